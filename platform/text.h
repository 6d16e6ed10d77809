// Text conversion that needs the operating system's tables.
#pragma once
#include <cstdint>
#include <string>

// Converts code page 932 (Shift-JIS) bytes to UTF-8. Returns false, with
// *utf8 unchanged, when the bytes are not valid code page 932.
bool codePage932ToUtf8(const uint8_t *bytes, int32_t length, std::string *utf8);
