#include <windows.h>

#include <string>

#include "platform/text.h"

bool codePage932ToUtf8(const uint8_t *bytes, int32_t length, std::string *utf8) {
    if (length == 0) {
        utf8->clear();
        return true;
    }
    const char *text = reinterpret_cast<const char *>(bytes);
    const int units = MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, text, length, nullptr, 0);
    if (units <= 0) {
        return false;
    }
    std::wstring wide(static_cast<size_t>(units), L'\0');
    MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, text, length, &wide[0], units);
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), units, nullptr, 0, nullptr, nullptr);
    utf8->assign(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), units, &(*utf8)[0], size, nullptr, nullptr);
    return true;
}
