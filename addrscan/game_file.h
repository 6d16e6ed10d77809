// Reading a file whole: a game image, or a table file.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

// A file's bytes, in a buffer from malloc that the record frees.
struct FreeBuffer {
    void operator()(uint8_t *bytes) const { std::free(bytes); }
};
struct GameFile {
    std::unique_ptr<uint8_t, FreeBuffer> bytes;
    int32_t size;
};

// Reads a whole file named in UTF-8: a regular file into one buffer of its
// size with one read, anything else (a pipe) in pieces. On failure returns
// false and sets *reason: the system's reason, "larger than 2 GiB", or
// "read error".
bool readGameFile(const char *path, GameFile *file, std::string *reason);
