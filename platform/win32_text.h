// Code page 932 to UTF-16, for the Windows calls that take wide text.
#pragma once
#include <cstdint>
#include <string>

// Converts code page 932 bytes to UTF-16. Returns false when they are not
// valid code page 932.
bool codePage932ToWide(const char *bytes, int32_t length, std::wstring *wide);
