#include <sys/stat.h>

#include "platform/tool_io.h"

std::vector<std::string> toolArguments(int argc, char **argv) { return std::vector<std::string>(argv, argv + argc); }

FILE *openForReading(const char *utf8Path) { return std::fopen(utf8Path, "rb"); }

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

bool writeText(FILE *stream, const std::string &utf8) {
    return std::fwrite(utf8.data(), 1, utf8.size(), stream) == utf8.size();
}

void setBinaryMode(FILE *) {}
