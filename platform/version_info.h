// The strings of a program's version resource, read from its bytes, so that
// the updater can tell a copy of itself by the product it names. No Windows
// header is needed, so the reading is tested on every system.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// The value of the string `key` in the bytes of a version resource (an
// RT_VERSION resource: VS_VERSIONINFO, its StringFileInfo and their string
// tables), from the first table that holds it; empty where none holds it or
// the bytes are no such resource. Reads nothing outside the `size` bytes.
std::u16string versionResourceString(const uint8_t *bytes, size_t size, const std::u16string &key);
