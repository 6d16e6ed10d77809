// memmem_ini GAME.EXE: what addrscan --ini does (one read of the file, the
// analysis, the address file's bytes to standard output), with memmem as
// the search. Timed against addrscan --ini as a whole process.
#include <cstdio>
#include <cstdlib>

#include "addressfile/address_file.h"
#include "analysis/address_table.h"
#include "bench/memmem_analysis.h"

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fputs("usage: memmem_ini GAME.EXE\n", stderr);
        return 64;
    }
    FILE *file = std::fopen(argv[1], "rb");
    if (file == nullptr || std::fseek(file, 0, SEEK_END) != 0) {
        return 66;
    }
    const long size = std::ftell(file);
    std::fseek(file, 0, SEEK_SET);
    uint8_t *bytes = static_cast<uint8_t *>(std::malloc(static_cast<size_t>(size) + 1));
    if (bytes == nullptr || std::fread(bytes, 1, static_cast<size_t>(size), file) != static_cast<size_t>(size)) {
        return 66;
    }
    std::fclose(file);
    const GameImage image = {bytes, static_cast<int32_t>(size)};
    const std::string content =
        formatAddressFile(findWindowNames(image, MEMMEM_SEARCH),
                          resolveAddresses(image, ADDRESS_TABLE, MEMMEM_SEARCH, nullptr, nullptr).values);
    std::fwrite(content.data(), 1, content.size(), stdout);
    std::free(bytes);
    return 0;
}
