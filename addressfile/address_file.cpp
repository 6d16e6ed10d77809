#include "addressfile/address_file.h"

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

std::string formatAddressFile(const WindowNames &names, const AddressValues &values) {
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
        appendText(out, ADDRESS_SIGNATURES[row].keyName);
        appendText(out, " = ");
        appendHex32(out, static_cast<uint32_t>(values.values[row]));
        appendText(out, "\n");
    }
    return out;
}

int writeAddressFile(const Platform &platform, const WindowNames &names, const AddressValues &values) {
    const std::string content = formatAddressFile(names, values);
    return platform.replaceFile(platform.context, ADDRESS_FILE_NAME, content.data(), content.size());
}
