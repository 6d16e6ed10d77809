// Text conversion for the Windows calls that take wide text: code page 932
// and UTF-8 to UTF-16 and back.
#pragma once
#include <cstdint>
#include <string>

// Converts code page 932 bytes to UTF-16. Returns false when they are not
// valid code page 932.
bool codePage932ToWide(const char *bytes, int32_t length, std::wstring *wide);

// UTF-16 to UTF-8, and UTF-8 to UTF-16; invalid units become U+FFFD.
std::string wideToUtf8(const wchar_t *text, size_t length);
std::wstring utf8ToWide(const char *text, size_t length);
