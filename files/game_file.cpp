/*
 * Loads a file or standard input whole into a GameFile, and turns a load that failed into a
 * message with an exit code. A regular file's size is held against the limit first; then the file
 * is mapped or, failing that, read into one malloc buffer. A stream whose size is unknown fills a
 * growing buffer instead. Whichever route is taken, the bytes go to a unique_ptr whose deleter
 * carries the mapped size, so the holder need not know where they came from. The GameFile is
 * written only on success.
 */
#include "files/game_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/tool_io.h"

namespace {

FileRead failed(const std::string &reason) { return FileRead{READ_FAILED, reason, 0}; }

// Reads what a stream holds, in pieces, for a file whose size cannot be
// told beforehand, up to one byte past `limit`.
FileRead readPieces(FILE *stream, int64_t limit, GameFile *file) {
    size_t capacity = 0;
    size_t size = 0;
    uint8_t *buffer = nullptr;
    for (;;) {
        if (size == capacity) {
            // Never more than one byte past the limit: enough to tell it.
            const size_t most = static_cast<size_t>(limit) + 1;
            // Starts at 1 MiB and doubles, cut to the limit plus one: for a 16 MiB limit the sizes
            // run 1, 2, 4, 8, 16 MiB, then 16 MiB and one byte. A buffer filled at that last size
            // fails the limit test below, so fread is never asked for 0 bytes, which would look
            // like the end.
            capacity = capacity == 0 ? size_t{1} << 20 : capacity * 2;
            capacity = capacity < most ? capacity : most;
            uint8_t *grown = static_cast<uint8_t *>(std::realloc(buffer, capacity));
            if (grown == nullptr) {
                // A realloc that fails leaves the old block allocated, so it is released here.
                std::free(buffer);
                return FileRead{READ_NO_MEMORY, "", static_cast<int64_t>(capacity)};
            }
            buffer = grown;
        }
        const size_t read = std::fread(buffer + size, 1, capacity - size, stream);
        size += read;
        if (static_cast<int64_t>(size) > limit) {
            std::free(buffer);
            return FileRead{READ_TOO_LARGE, "", static_cast<int64_t>(size)};
        }
        // A short read does not end the loop, only an empty one, which means either the end or an
        // error; ferror tells them apart.
        if (read == 0) {
            break;
        }
    }
    if (std::ferror(stream) != 0) {
        std::free(buffer);
        return failed("read error");
    }
    file->bytes = std::unique_ptr<const uint8_t, ReleaseBytes>(buffer, ReleaseBytes{0});
    file->size = static_cast<int32_t>(size);
    return FileRead{READ_OK, "", static_cast<int64_t>(size)};
}

}  // namespace

void ReleaseBytes::operator()(const uint8_t *bytes) const {
    // The stored size doubles as the tag: 0 can mean malloc because an empty file is never kept as
    // a view with a size above 0.
    if (mappedSize > 0) {
        unmapView(bytes, mappedSize);
    } else {
        std::free(const_cast<uint8_t *>(bytes));
    }
}

ReadFailure readFailure(const std::string &name, const FileRead &read, const std::string &tooLarge,
                        ExitCode tooLargeCode) {
    switch (read.status) {
    case READ_OK:
        break;
    case READ_FAILED:
        return ReadFailure{EXIT_NO_INPUT, name + ": " + read.reason};
    case READ_TOO_LARGE:
        return ReadFailure{tooLargeCode, name + ": " + tooLarge};
    case READ_NO_MEMORY:
        return ReadFailure{EXIT_NO_MEMORY,
                           "not enough memory to read " + name + " (" + std::to_string(read.size) + " bytes)"};
    }
    // Reached only for READ_OK, which yields no message.
    return ReadFailure{EXIT_ALL_FOUND, ""};
}

FileRead readWholeFile(const char *path, int64_t limit, GameFile *file) {
    const bool standardInput = std::strcmp(path, "-") == 0;
    if (!standardInput && isDirectory(path)) {
        return failed("is a directory");
    }
    FILE *stream = standardInput ? stdin : openForReading(path);
    if (stream == nullptr) {
        return failed(std::strerror(errno));
    }
    // Set before the first read, so that no line-end translation changes the bytes or their count.
    if (standardInput) {
        setBinaryMode(stream);
    }
    const int64_t size = regularFileSize(stream);
    FileRead result = {READ_OK, "", size};
    if (size > limit) {
        result.status = READ_TOO_LARGE;
    } else if (size < 0) {
        result = readPieces(stream, limit, file);
    } else if (const uint8_t *view = mapForReading(stream, size)) {
        file->bytes = std::unique_ptr<const uint8_t, ReleaseBytes>(view, ReleaseBytes{size});
        file->size = static_cast<int32_t>(size);
    } else {
        // One allocation of the file's size (one byte more, so that an empty
        // file has a buffer too) and one read.
        uint8_t *buffer = static_cast<uint8_t *>(std::malloc(static_cast<size_t>(size) + 1));
        if (buffer == nullptr) {
            // `result.size` still holds the file's size, which readFailure quotes in its message.
            result.status = READ_NO_MEMORY;
        } else if (std::fread(buffer, 1, static_cast<size_t>(size), stream) == static_cast<size_t>(size)) {
            file->bytes = std::unique_ptr<const uint8_t, ReleaseBytes>(buffer, ReleaseBytes{0});
            file->size = static_cast<int32_t>(size);
        } else {
            std::free(buffer);
            result = failed("read error");
        }
    }
    if (!standardInput) {
        std::fclose(stream);
    }
    return result;
}
