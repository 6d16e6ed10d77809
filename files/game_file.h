// Reading a file whole: a game image, or a table file. A regular file is
// mapped into memory where the system allows, read into a buffer where not.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "report/exit_codes.h"

// Releases a file's bytes: a view of `mappedSize` bytes, or, when it is 0,
// a buffer from malloc.
struct ReleaseBytes {
    int64_t mappedSize = 0;
    void operator()(const uint8_t *bytes) const;
};

// A file's bytes, read-only, which the record releases.
struct GameFile {
    std::unique_ptr<const uint8_t, ReleaseBytes> bytes;
    int32_t size;
};

// The largest game file: its size must fit a GameImage.
constexpr int64_t MAX_GAME_FILE = INT32_MAX;

enum ReadStatus {
    READ_OK,
    READ_FAILED,     // it cannot be opened or read: `reason` says why
    READ_TOO_LARGE,  // it holds more than the limit
    READ_NO_MEMORY,  // its `size` bytes (or, from a pipe, more) cannot be held
};

struct FileRead {
    ReadStatus status;
    std::string reason;  // for READ_FAILED: the system's reason, "is a directory" or "read error"
    int64_t size;        // for READ_NO_MEMORY: the bytes that could not be held
};

// Reads a whole file named in UTF-8, "-" being standard input, of at most
// `limit` bytes (MAX_GAME_FILE or less): a regular file mapped, or where it
// cannot be mapped (an empty one, or no address space for it) into one
// buffer of its size with one read; anything else (a pipe) in pieces.
FileRead readWholeFile(const char *path, int64_t limit, GameFile *file);

// Why the file `name` could not be read, as the line that stops addrscan
// and its exit code: "NAME: REASON" (66) for READ_FAILED, "not enough
// memory to read NAME (N bytes)" (71) for READ_NO_MEMORY, and for
// READ_TOO_LARGE "NAME: " and `tooLarge`, with `tooLargeCode`.
struct ReadFailure {
    ExitCode code;
    std::string message;
};
ReadFailure readFailure(const std::string &name, const FileRead &read, const std::string &tooLarge,
                        ExitCode tooLargeCode);
