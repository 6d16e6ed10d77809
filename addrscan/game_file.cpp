/*
 * Loads a whole file into one malloc buffer and hands it to the caller's record. A size known
 * beforehand allows a single read, while a stream without one fills a growing buffer. Both ways
 * refuse more than INT32_MAX bytes, because the record holds its size as int32_t. The record is
 * changed only on success.
 */
#include "addrscan/game_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/tool_io.h"

namespace {

// Reads what a stream holds, in pieces, for a file whose size cannot be
// told beforehand.
bool readPieces(FILE *stream, GameFile *file, std::string *reason) {
    size_t capacity = 0;
    size_t size = 0;
    uint8_t *buffer = nullptr;
    for (;;) {
        // A full buffer must grow before the read: asking fread for 0 bytes returns 0, which would
        // look like the end of the file.
        if (size == capacity) {
            capacity = capacity == 0 ? 1 << 20 : capacity * 2;
            uint8_t *grown = static_cast<uint8_t *>(std::realloc(buffer, capacity));
            // When realloc fails the old buffer is still allocated, so it has to be freed here.
            if (grown == nullptr) {
                std::free(buffer);
                *reason = "read error";
                return false;
            }
            buffer = grown;
        }
        const size_t read = std::fread(buffer + size, 1, capacity - size, stream);
        size += read;
        // Checked after each read, before the next doubling, so the capacity stops at 2 GiB: a
        // buffer filled to 2147483648 bytes is already refused.
        if (size > INT32_MAX) {
            std::free(buffer);
            *reason = "larger than 2 GiB";
            return false;
        }
        if (read == 0) {
            break;
        }
    }
    // fread returns 0 at the end and on an error alike; only ferror tells a complete file from a
    // broken one.
    if (std::ferror(stream) != 0) {
        std::free(buffer);
        *reason = "read error";
        return false;
    }
    file->bytes.reset(buffer);
    file->size = static_cast<int32_t>(size);
    return true;
}

}  // namespace

bool readGameFile(const char *path, GameFile *file, std::string *reason) {
    FILE *stream = openForReading(path);
    if (stream == nullptr) {
        *reason = std::strerror(errno);
        return false;
    }
    const int64_t size = regularFileSize(stream);
    bool read = false;
    if (size > INT32_MAX) {
        *reason = "larger than 2 GiB";
    } else if (size < 0) {
        read = readPieces(stream, file, reason);
    } else {
        // One allocation of the file's size (one byte more, so that an empty
        // file has a buffer too) and one read.
        uint8_t *buffer = static_cast<uint8_t *>(std::malloc(static_cast<size_t>(size) + 1));
        // A file that gives fewer bytes than its size said counts as failed, so a partly filled
        // buffer is not handed on.
        if (buffer != nullptr &&
            std::fread(buffer, 1, static_cast<size_t>(size), stream) == static_cast<size_t>(size)) {
            file->bytes.reset(buffer);
            file->size = static_cast<int32_t>(size);
            read = true;
        } else {
            std::free(buffer);
            *reason = "read error";
        }
    }
    std::fclose(stream);
    return read;
}
