#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "platform/tool_io.h"

std::vector<std::string> toolArguments(int argc, char **argv) { return std::vector<std::string>(argv, argv + argc); }

FILE *openForReading(const char *utf8Path) { return std::fopen(utf8Path, "rb"); }

FILE *openForWriting(const char *utf8Path) { return std::fopen(utf8Path, "wb"); }

bool removeFile(const char *utf8Path) { return std::remove(utf8Path) == 0; }

bool isDirectory(const char *utf8Path) {
    struct stat status;
    return stat(utf8Path, &status) == 0 && S_ISDIR(status.st_mode);
}

int64_t regularFileSize(FILE *file) {
    struct stat status;
    if (fstat(fileno(file), &status) != 0 || !S_ISREG(status.st_mode)) {
        return -1;
    }
    return static_cast<int64_t>(status.st_size);
}

namespace {

// A read of a mapped page that its file no longer holds: the only fault
// that a view of a regular file raises. Says so and ends the process, with
// nothing but calls that a signal handler may make.
void fileShrank(int) {
    static const char MESSAGE[] = "addrscan: a file became shorter while it was read\n";
    const ssize_t written = write(STDERR_FILENO, MESSAGE, sizeof MESSAGE - 1);
    (void)written;
    _exit(66);
}

}  // namespace

const uint8_t *mapForReading(FILE *file, int64_t size) {
    if (size <= 0 || static_cast<uint64_t>(size) > SIZE_MAX) {
        return nullptr;
    }
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = fileShrank;
    sigemptyset(&action.sa_mask);
    if (sigaction(SIGBUS, &action, nullptr) != 0) {
        return nullptr;
    }
    // The pages at once: one call, not a fault for each.
    void *view = mmap(nullptr, static_cast<size_t>(size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, fileno(file), 0);
    return view == MAP_FAILED ? nullptr : static_cast<const uint8_t *>(view);
}

void unmapView(const uint8_t *bytes, int64_t size) {
    munmap(const_cast<uint8_t *>(bytes), static_cast<size_t>(size));
}

bool writeText(FILE *stream, const std::string &utf8) {
    return std::fwrite(utf8.data(), 1, utf8.size(), stream) == utf8.size();
}

void setBinaryMode(FILE *) {}
