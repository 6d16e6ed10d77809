#include "addressfile/address_file.h"

#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

const char16_t ADDRESS_FILE_NAME[] = u"SWRSAddr.ini";

namespace {

// Appends text as a text-mode stream would write it: LF becomes CR LF.
void appendText(std::string &out, const char *bytes, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        if (bytes[i] == '\n') {
            out += '\r';
        }
        out += bytes[i];
    }
}

void appendText(std::string &out, const char *text) { appendText(out, text, std::char_traits<char>::length(text)); }

// Appends the value as "0x" and eight lower-case hexadecimal digits.
void appendHex32(std::string &out, uint32_t value) {
    out += "0x";
    for (int shift = 28; shift >= 0; shift -= 4) {
        out += "0123456789abcdef"[(value >> shift) & 0xf];
    }
}

}  // namespace

std::string formatAddressFile(const WindowNames &names, const AddressValues &values, const AddressTable &table) {
    std::string out;
    appendText(out, "[SWRSName]\n");
    for (int32_t probe = 0; probe < NAME_PROBE_COUNT; ++probe) {
        const WindowName &name = names.names[probe];
        appendText(out, NAME_PROBES[probe].keyName);
        appendText(out, "=");
        if (name.bytes == nullptr) {
            appendText(out, "(null)");
        } else {
            appendText(out, reinterpret_cast<const char *>(name.bytes), static_cast<size_t>(name.length));
        }
        appendText(out, "\n");
    }
    appendText(out, "\n[SWRSAddress]\n");
    for (int32_t row = 0; row < ADDRESS_ROW_COUNT; ++row) {
        appendText(out, table.rows[row].keyName);
        appendText(out, " = ");
        appendHex32(out, static_cast<uint32_t>(values.values[row]));
        appendText(out, "\n");
    }
    return out;
}

bool fileHolds(const Platform &platform, const char16_t *path, const std::string &content) {
    // A file of another size differs, and is not read.
    if (platform.fileSize(platform.context, path) != static_cast<int64_t>(content.size())) {
        return false;
    }
    uint8_t *bytes = nullptr;
    int32_t size = 0;
    if (platform.loadFile(platform.context, path, &bytes, &size) != LOAD_OK) {
        return false;
    }
    const bool same =
        static_cast<size_t>(size) == content.size() && std::memcmp(bytes, content.data(), content.size()) == 0;
    std::free(bytes);
    return same;
}

int writeAddressFile(const Platform &platform, const WindowNames &names, const AddressValues &values) {
    const std::string content = formatAddressFile(names, values);
    // Most runs find the file as they would write it: it is left untouched,
    // so that a read-only file or a folder that cannot be written is no
    // failure then. Only a temporary that a killed run left is cleared.
    if (fileHolds(platform, ADDRESS_FILE_NAME, content)) {
        platform.removeLeftovers(platform.context, ADDRESS_FILE_NAME);
        return 0;
    }
    return platform.replaceFile(platform.context, ADDRESS_FILE_NAME, content.data(), content.size());
}
