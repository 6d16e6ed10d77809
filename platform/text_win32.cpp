/*
 * Converts text between code page 932, UTF-16 and UTF-8 with the Win32 calls, which are run twice:
 * once to learn the size, once to fill a buffer of that size. Code page 932 reaches UTF-8 by way
 * of UTF-16.
 */
#include <windows.h>

#include <string>

#include "platform/text.h"
#include "platform/win32_text.h"

bool codePage932ToWide(const char *bytes, int32_t length, std::wstring *wide) {
    // MultiByteToWideChar fails on a length of 0, so without this case empty text would count as
    // invalid.
    if (length == 0) {
        wide->clear();
        return true;
    }
    const int units = MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, bytes, length, nullptr, 0);
    if (units <= 0) {
        return false;
    }
    wide->assign(static_cast<size_t>(units), L'\0');
    return MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, bytes, length, &(*wide)[0], units) == units;
}

bool codePage932ToUtf8(const uint8_t *bytes, int32_t length, std::string *utf8) {
    std::wstring wide;
    if (!codePage932ToWide(reinterpret_cast<const char *>(bytes), length, &wide)) {
        return false;
    }
    *utf8 = wideToUtf8(wide.data(), wide.size());
    return true;
}

std::string wideToUtf8(const wchar_t *text, size_t length) {
    const int units = static_cast<int>(length);
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, units, nullptr, 0, nullptr, nullptr);
    std::string out(size > 0 ? static_cast<size_t>(size) : 0, '\0');
    if (size > 0) {
        WideCharToMultiByte(CP_UTF8, 0, text, units, &out[0], size, nullptr, nullptr);
    }
    return out;
}

std::wstring utf8ToWide(const char *text, size_t length) {
    const int bytes = static_cast<int>(length);
    // No flag asks for strictness here, unlike in codePage932ToWide, so malformed UTF-8 does not
    // fail the call. A size of 0 gives an empty string.
    const int size = MultiByteToWideChar(CP_UTF8, 0, text, bytes, nullptr, 0);
    std::wstring out(size > 0 ? static_cast<size_t>(size) : 0, L'\0');
    if (size > 0) {
        MultiByteToWideChar(CP_UTF8, 0, text, bytes, &out[0], size);
    }
    return out;
}
