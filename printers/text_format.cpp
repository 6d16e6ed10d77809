#include "printers/text_format.h"

#include <algorithm>
#include <cstdio>

#include "platform/text.h"

namespace {

// The code point of the valid UTF-8 sequence of `length` bytes at `text`.
uint32_t codePointAt(const unsigned char *text, size_t length) {
    // The shift leaves the payload bits of the lead byte: 0x1f for two bytes, 0x0f for three, 0x07
    // for four. So e3 81 82 gives 3, then 0xc1, then 0x3042.
    uint32_t code = length == 1 ? text[0] : text[0] & (0x7f >> length);
    for (size_t k = 1; k < length; ++k) {
        code = code << 6 | (text[k] & 0x3f);
    }
    return code;
}

// The range that ends at 0xff60 stops just before the half-width katakana, which take one column.
bool isWide(uint32_t code) {
    return (code >= 0x1100 && code <= 0x115f) || (code >= 0x2e80 && code <= 0xa4cf) ||
           (code >= 0xac00 && code <= 0xd7a3) || (code >= 0xf900 && code <= 0xfaff) ||
           (code >= 0xfe30 && code <= 0xfe4f) || (code >= 0xff00 && code <= 0xff60) ||
           (code >= 0xffe0 && code <= 0xffe6) || code >= 0x20000;
}

}  // namespace

std::string hexBytesKnown(const uint8_t *bytes, const bool *unknown, int32_t length) {
    std::string text;
    for (int32_t i = 0; i < length; ++i) {
        text += (i > 0 ? " " : "") + (unknown[i] ? std::string("??") : hexBytes(bytes + i, 1));
    }
    return text;
}

std::string hexValue(uint32_t value) {
    char text[11];
    std::snprintf(text, sizeof text, "0x%08x", static_cast<unsigned>(value));
    return text;
}

std::string offsetText(const ImageSections &sections, int64_t offset) {
    uint32_t address = 0;
    // Only the low 32 bits of the offset are shown.
    const std::string text = hexValue(static_cast<uint32_t>(offset));
    return addressOfOffset(sections, offset, &address) ? hexValue(address) + " (offset " + text + ")" : text;
}

std::string windowNameText(const WindowName &name) {
    if (name.bytes == nullptr) {
        return "(null)";
    }
    std::string utf8;
    if (codePage932ToUtf8(name.bytes, name.length, &utf8)) {
        return utf8;
    }
    // One failed conversion escapes the whole name byte by byte, so the double-byte characters in
    // it that are valid lose their form too: 83 41 becomes \x83A.
    std::string escaped;
    for (int32_t i = 0; i < name.length; ++i) {
        const uint8_t byte = name.bytes[i];
        if (byte >= 0x20 && byte < 0x7f) {
            escaped += static_cast<char>(byte);
        } else {
            escaped += "\\x" + hexBytes(&byte, 1);
        }
    }
    return escaped;
}

// `left` must be at least 1, as the lead byte is read before any check.
size_t utf8SequenceAt(const unsigned char *text, size_t left) {
    const unsigned char lead = text[0];
    if (lead < 0x80) {
        return 1;
    }
    // c0 and c1 could only start overlong forms, and f5 and above would pass U+10FFFF.
    const size_t length = lead >= 0xc2 && lead <= 0xdf ? 2 : lead >= 0xe0 && lead <= 0xef ? 3
                          : lead >= 0xf0 && lead <= 0xf4                                  ? 4
                                                                                          : 0;
    if (length == 0 || length > left) {
        return 0;
    }
    for (size_t i = 1; i < length; ++i) {
        if ((text[i] & 0xc0) != 0x80) {
            return 0;
        }
    }
    const unsigned char second = text[1];
    // In order: overlong below U+0800, surrogates, overlong below U+10000, past U+10FFFF.
    if ((lead == 0xe0 && second < 0xa0) || (lead == 0xed && second > 0x9f) || (lead == 0xf0 && second < 0x90) ||
        (lead == 0xf4 && second > 0x8f)) {
        return 0;
    }
    return length;
}

std::string escapedText(const std::string &text) {
    std::string escaped;
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(text.data());
    for (size_t i = 0; i < text.size();) {
        const size_t length = utf8SequenceAt(bytes + i, text.size() - i);
        if (length == 0) {
            escaped += "\\x" + hexBytes(bytes + i, 1);
            // Steps over one byte only, so that a valid character right after a broken lead byte
            // is kept.
            ++i;
        } else {
            escaped.append(text, i, length);
            i += length;
        }
    }
    return escaped;
}

size_t displayWidth(const std::string &text) {
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(text.data());
    size_t width = 0;
    for (size_t i = 0; i < text.size();) {
        const size_t length = utf8SequenceAt(bytes + i, text.size() - i);
        width += length != 0 && isWide(codePointAt(bytes + i, length)) ? 2 : 1;
        i += length == 0 ? 1 : length;
    }
    return width;
}

std::string padded(const std::string &text, size_t width) {
    const size_t used = displayWidth(text);
    // Text already wider than `width` is returned whole; the comparison keeps the unsigned
    // subtraction from wrapping.
    return text + std::string(used < width ? width - used : 0, ' ');
}

std::string instructionLines(const std::vector<Instruction> &code, const std::vector<std::string> &heads,
                             const std::function<bool(int64_t)> &inOperand,
                             const std::function<bool(int64_t)> &differs,
                             const std::function<bool(int64_t)> &inRun) {
    // Each one's bytes, and where each byte's two digits stand in them.
    std::vector<std::string> bytes(code.size());
    std::vector<std::vector<size_t>> columns(code.size());
    size_t widest = 0;
    const auto marked = [&](int64_t at) { return inOperand && inOperand(at); };
    const auto run = [&](int64_t at) { return inRun && inRun(at); };
    for (size_t k = 0; k < code.size(); ++k) {
        const Instruction &instruction = code[k];
        std::string &text = bytes[k];
        for (int32_t b = 0; b < instruction.length; ++b) {
            const int64_t at = instruction.offset + b;
            const bool first = b == 0;
            const bool last = b + 1 == instruction.length;
            text += b > 0 ? " " : "";
            text += run(at) && (first || !run(at - 1)) ? "<" : "";
            text += marked(at) && (first || !marked(at - 1)) ? "[" : "";
            columns[k].push_back(text.size());
            text += hexBytes(instruction.bytes + b, 1);
            text += marked(at) && (last || !marked(at + 1)) ? "]" : "";
            text += run(at) && (last || !run(at + 1)) ? ">" : "";
        }
        widest = std::max(widest, text.size());
    }
    std::string out;
    for (size_t k = 0; k < code.size(); ++k) {
        const Instruction &instruction = code[k];
        const std::string head = (heads.size() == 1 ? heads[0] : heads[k]) + hexValue(instruction.address) + "  ";
        out += head + padded(bytes[k], widest) + "  " + instruction.text + "\n";
        std::string marks;
        for (int32_t b = 0; differs && b < instruction.length; ++b) {
            if (differs(instruction.offset + b)) {
                marks.resize(columns[k][static_cast<size_t>(b)], ' ');
                marks += "^^";
            }
        }
        if (!marks.empty()) {
            out += std::string(displayWidth(head), ' ') + marks + "\n";
        }
    }
    return out;
}

std::string imageLine(const std::string &name, const ImageSections &sections) {
    char machine[16];
    std::snprintf(machine, sizeof machine, "0x%04x", static_cast<unsigned>(sections.machine));
    switch (sections.format) {
    case FORMAT_RAW:
        return name + ": not a Windows image, searched as bytes; its offsets are the file's";
    case FORMAT_PE64:
        return name + ": a 64-bit Windows image (PE32+), searched as bytes: its instructions are not shown, and "
                      "its offsets are the file's";
    case FORMAT_PE32_OTHER:
        return name + ": a 32-bit Windows image for another machine (" + machine +
               "), searched as bytes: its instructions are not shown, and its offsets are the file's";
    case FORMAT_PE32_X86:
        break;
    }
    std::string line = name + ": a 32-bit Windows image for x86 (PE32) at " + hexValue(sections.imageBase);
    const char *separator = ": ";
    for (const ImageSection &section : sections.sections) {
        line += separator + escapedText(std::string(section.name, strnlen(section.name, 8))) + " at " +
                hexValue(section.address) +
                (section.code ? " (code)" : section.rawSize == 0 ? " (zeros)" : "");
        separator = ", ";
    }
    return line;
}

namespace {

// The slot that the thunk at `address` jumps through, where one starts
// there.
const ImportSlot *thunkAt(const ImageNames &names, uint32_t address) {
    int64_t offset = 0;
    if (names.sections == nullptr || names.imports == nullptr ||
        !offsetOfAddress(*names.sections, address, &offset) || offset + 6 > names.image.size ||
        names.image.bytes[offset] != 0xff || names.image.bytes[offset + 1] != 0x25) {
        return nullptr;
    }
    return importAt(*names.imports, static_cast<uint32_t>(readLittleEndian(names.image.bytes + offset + 2, 4)));
}

}  // namespace

std::string addressName(const ImageNames &names, uint32_t address) {
    if (names.imports == nullptr) {
        return "";
    }
    if (const ImportSlot *slot = importAt(*names.imports, address)) {
        return escapedText(importName(*slot));
    }
    if (const ImportSlot *slot = thunkAt(names, address)) {
        return escapedText(importName(*slot)) + "'s thunk";
    }
    return "";
}

std::string namedValue(const ImageNames *names, uint32_t address) {
    const std::string name = names == nullptr ? "" : addressName(*names, address);
    return hexValue(address) + (name.empty() ? "" : " (" + name + ")");
}

std::string instructionName(const ImageNames &names, const Instruction &instruction) {
    if (names.imports == nullptr) {
        return "";
    }
    // A relative call or jump, to a thunk.
    if ((instruction.bytes[0] == 0xe8 || instruction.bytes[0] == 0xe9) && instruction.length == 5) {
        const uint32_t target = instruction.address + 5 +
                                static_cast<uint32_t>(readLittleEndian(instruction.bytes + 1, 4));
        if (const ImportSlot *slot = thunkAt(names, target)) {
            return escapedText(importName(*slot));
        }
    }
    // Four bytes that hold a slot's address.
    for (int32_t at = 1; at + 4 <= instruction.length; ++at) {
        if (const ImportSlot *slot =
                importAt(*names.imports, static_cast<uint32_t>(readLittleEndian(instruction.bytes + at, 4)))) {
            return escapedText(importName(*slot));
        }
    }
    return "";
}

bool functionStart(const ImageNames &names, int64_t offset, uint32_t *start) {
    if (names.functions == nullptr || names.sections == nullptr) {
        return false;
    }
    const int64_t begins = functionAt(*names.functions, offset).start;
    return begins >= 0 && addressOfOffset(*names.sections, begins, start);
}

std::string functionText(const ImageNames &names, int64_t offset) {
    uint32_t start = 0;
    return functionStart(names, offset, &start) ? "in the function at " + hexValue(start) : "";
}
