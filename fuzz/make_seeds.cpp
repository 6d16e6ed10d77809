// Writes a few small images holding the probes and signatures, as seeds
// for the fuzzer:  make_seeds FOLDER
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/logic/signature_fixture.h"

namespace {

void writeSeed(const std::string &path, const std::vector<uint8_t> &bytes) {
    if (FILE *file = std::fopen(path.c_str(), "wb")) {
        if (!bytes.empty()) {
            std::fwrite(bytes.data(), 1, bytes.size(), file);
        }
        std::fclose(file);
    }
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds FOLDER\n");
        return 64;
    }
    const std::string folder = argv[1];
    writeSeed(folder + "/complete", sampleImage(1200, 0));
    std::vector<uint8_t> cut = sampleImage(1200, 0);
    cut.resize(700);  // the names and the first rows only
    writeSeed(folder + "/first-rows", cut);
    std::vector<uint8_t> names(SAMPLE_TITLE, SAMPLE_TITLE + std::strlen(SAMPLE_TITLE));
    names.insert(names.end(), SAMPLE_CLASS, SAMPLE_CLASS + std::strlen(SAMPLE_CLASS));
    names.push_back('\n');
    writeSeed(folder + "/names-without-nul", names);
    return 0;
}
