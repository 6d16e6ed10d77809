// Writes the pair of versions that the suggest tests use, as files:
//   make_version_pair OLD NEW
#include <cstdio>
#include <string>

#include "fixtures/version_pair.h"

namespace {

bool writeFile(const char *path, const std::vector<uint8_t> &bytes) {
    FILE *file = std::fopen(path, "wb");
    if (file == nullptr) {
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fputs("usage: make_version_pair OLD NEW\n", stderr);
        return 64;
    }
    GameVersion oldVersion;
    GameVersion newVersion;
    suggestTestPair(&oldVersion, &newVersion);
    return writeFile(argv[1], oldVersion.bytes) && writeFile(argv[2], newVersion.bytes) ? 0 : 74;
}
