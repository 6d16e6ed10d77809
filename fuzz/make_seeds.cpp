// Writes a few small images holding the probes and signatures, as seeds
// for the image fuzzer, and table files like those of the tests, as seeds
// for the table fuzzer:  make_seeds IMAGES TABLES
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "printers/printer.h"
#include "files/table_file.h"
#include "fixtures/signature_fixture.h"

namespace {

void writeText(const std::string &path, const std::string &text) {
    if (FILE *file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
    }
}

void writeSeed(const std::string &path, const std::vector<uint8_t> &bytes) {
    if (FILE *file = std::fopen(path.c_str(), "wb")) {
        // An empty vector's data() may be null, so fwrite is skipped then; the seed file is still
        // created, with no bytes in it.
        if (!bytes.empty()) {
            std::fwrite(bytes.data(), 1, bytes.size(), file);
        }
        std::fclose(file);
    }
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_seeds IMAGES TABLES\n");
        return 64;
    }
    const std::string folder = argv[1];
    writeSeed(folder + "/complete", sampleImage(1200, 0));
    std::vector<uint8_t> cut = sampleImage(1200, 0);
    cut.resize(700);  // the names and the first rows only
    writeSeed(folder + "/first-rows", cut);
    // strlen stops short of the terminating NUL, and a line feed ends the bytes instead, so the
    // seed holds both strings back to back without a single zero byte.
    std::vector<uint8_t> names(SAMPLE_TITLE, SAMPLE_TITLE + std::strlen(SAMPLE_TITLE));
    names.insert(names.end(), SAMPLE_CLASS, SAMPLE_CLASS + std::strlen(SAMPLE_CLASS));
    names.push_back('\n');
    writeSeed(folder + "/names-without-nul", names);

    const std::string tables = argv[2];
    writeText(tables + "/built-in.json", formatTableJson(ADDRESS_TABLE));
    // Edits a copy, so that ADDRESS_TABLE is still unchanged when `shortest` is copied from it
    // below.
    AddressTable changed = ADDRESS_TABLE;
    changed.rows[3].length = 1;
    changed.rows[3].kind = 5;
    changed.rows[9].patchCount = 2;
    changed.rows[9].patches[0] = SignaturePatch{0, 6, 1};
    changed.rows[9].patches[1] = SignaturePatch{4, 1, 4, -96};
    changed.rows[4].patches[0].addend = 65536;
    changed.rows[14].addRow11 = true;
    writeText(tables + "/changed.json", formatTableJson(changed));
    AddressTable shortest = ADDRESS_TABLE;
    for (AddressSignature &row : shortest.rows) {
        row.length = 1;
        // A patch has to end within its row (position + width <= length), so no 4-byte patch fits
        // a row of one byte; with no patches left, the shortened rows cannot break that rule.
        row.patchCount = 0;
    }
    writeText(tables + "/one-byte-rows.json", formatTableJson(shortest));
    // Balanced JSON with arrays nested 40 deep, which takes the parser far below the depth of a
    // table.
    writeText(tables + "/deep.json", "{\"x\": " + std::string(40, '[') + std::string(40, ']') + "}");
    writeText(tables + "/twice.json", "{\"rows\": [], \"rows\": []}");
    return 0;
}
