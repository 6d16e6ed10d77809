#include "tests/logic/version_pair.h"

#include <cstdio>
#include <cstring>

#include "tests/logic/signature_fixture.h"

namespace {

#ifdef _WIN32
#define WINE_DLLS "Z:/usr/lib/i386-linux-gnu/wine/i386-windows/"
#else
#define WINE_DLLS "/usr/lib/i386-linux-gnu/wine/i386-windows/"
#endif

const char *const CODE_SOURCES[] = {
    WINE_DLLS "wined3d.dll", WINE_DLLS "mshtml.dll",        WINE_DLLS "shell32.dll",
    WINE_DLLS "msxml3.dll",  WINE_DLLS "windowscodecs.dll",
};

// Patches read the values of earlier rows; rows 12 and 13 are adjusted
// only after their search, so their raw operands are what is written.
void valuesOf(const uint32_t *operands, ResolvedValue *values) {
    for (int32_t row = 0; row < ADDRESS_ROW_COUNT; ++row) {
        values[row] = static_cast<ResolvedValue>(operands[row]);
    }
}

// Breaks every accidental occurrence, in `code`, of the window probes and
// of the rows' signatures patched with either set of operands, by changing
// its first byte: so that only the occurrences written later are found.
void scrubSignatures(std::vector<uint8_t> &code, const uint32_t *operands, const uint32_t *otherOperands) {
    std::vector<std::vector<uint8_t>> patterns;
    for (const NameProbe &probe : NAME_PROBES) {
        patterns.emplace_back(probe.text, probe.text + std::strlen(probe.text));
    }
    for (const uint32_t *set : {operands, otherOperands}) {
        AddressValues values;
        valuesOf(set, values.values);
        for (int32_t row = 0; row < ADDRESS_ROW_COUNT; ++row) {
            uint8_t signature[SIGNATURE_SLOT_SIZE];
            patchedSignature(ADDRESS_TABLE, row, values, signature);
            patterns.emplace_back(signature, signature + ADDRESS_TABLE.rows[row].length);
        }
    }
    for (bool changed = true; changed;) {
        changed = false;
        for (const std::vector<uint8_t> &pattern : patterns) {
            const GameImage image = {code.data(), static_cast<int32_t>(code.size())};
            while (const uint8_t *match = findPattern(image, pattern.data(), static_cast<int32_t>(pattern.size()))) {
                code[static_cast<size_t>(match - code.data())] ^= 0x55;
                changed = true;
            }
        }
    }
}

// Writes the window names at `names` and every row's occurrence at
// rows[row] into `bytes`, with `operands` (and the rows patched from them
// written with those values).
void writeVersion(std::vector<uint8_t> &bytes, size_t names, const size_t *rows, const uint32_t *operands) {
    std::memcpy(&bytes[names], SAMPLE_CLASS, std::strlen(SAMPLE_CLASS) + 1);
    std::memcpy(&bytes[names + 32], SAMPLE_TITLE, std::strlen(SAMPLE_TITLE) + 1);
    ResolvedValue sources[ADDRESS_ROW_COUNT];
    valuesOf(operands, sources);
    for (int32_t row = 0; row < ADDRESS_ROW_COUNT; ++row) {
        writeOccurrence(bytes, rows[row], row, operands[row], sources);
    }
}

}  // namespace

std::vector<uint8_t> realCode(size_t size, size_t skip, std::string *source) {
    std::vector<uint8_t> bytes(size);
    size_t filled = 0;
    source->clear();
    for (const char *path : CODE_SOURCES) {
        if (filled == size) {
            break;
        }
        if (FILE *file = std::fopen(path, "rb")) {
            std::fseek(file, filled == 0 ? static_cast<long>(skip) : 0, SEEK_SET);
            const size_t read = std::fread(bytes.data() + filled, 1, size - filled, file);
            std::fclose(file);
            if (read > 0) {
                *source += (source->empty() ? "" : " + ") + std::string(std::strrchr(path, '/') + 1);
                filled += read;
            }
        }
    }
    if (filled == size) {
        return bytes;
    }
    *source = "generated";
    const uint8_t common[] = {0x8b, 0x89, 0x83, 0x85, 0xc7, 0xe8, 0xff, 0x00, 0x74, 0x75, 0x50, 0x51, 0x56, 0x57};
    uint32_t state = 12345;
    for (uint8_t &byte : bytes) {
        state = state * 1103515245u + 12345u;
        const uint32_t r = state >> 16;
        byte = (r & 3) ? common[r % sizeof common] : static_cast<uint8_t>(r >> 4);
    }
    return bytes;
}

size_t operandOf(int32_t row, size_t occurrence) {
    const AddressSignature &entry = ADDRESS_TABLE.rows[row];
    const ValueLayout layout = valueLayout(entry.kind);
    return occurrence + static_cast<size_t>(layout.offset + (layout.after ? entry.length : 0));
}

void versionPair(std::vector<uint8_t> code, size_t inserted, size_t start, size_t spacing, GameVersion *oldVersion,
                 GameVersion *newVersion) {
    uint32_t moved[ADDRESS_ROW_COUNT];
    std::memcpy(moved, SAMPLE_OPERANDS, sizeof moved);
    moved[0] = 0x008a55c4;
    moved[1] = 0x008a5680;
    scrubSignatures(code, SAMPLE_OPERANDS, moved);
    const size_t size = code.size() - inserted;

    GameVersion &before = *oldVersion;
    before.bytes.assign(code.begin(), code.begin() + static_cast<long>(size));
    std::memcpy(before.operands, SAMPLE_OPERANDS, sizeof before.operands);
    for (int32_t row = 0; row < ADDRESS_ROW_COUNT; ++row) {
        before.rows[row] = start + 256 + spacing * static_cast<size_t>(row);
    }
    writeVersion(before.bytes, start, before.rows, before.operands);

    GameVersion &after = *newVersion;
    after.bytes.assign(code.begin() + static_cast<long>(size), code.end());
    after.bytes.insert(after.bytes.end(), code.begin(), code.begin() + static_cast<long>(size));
    std::memcpy(after.operands, moved, sizeof after.operands);
    for (int32_t row = 0; row < ADDRESS_ROW_COUNT; ++row) {
        after.rows[row] = inserted + before.rows[row];
    }
    writeVersion(after.bytes, inserted + start, after.rows, after.operands);
    // Far from the operand: the signature's start where the operand follows
    // it, its end where the operand comes first.
    for (const int32_t row : BROKEN_ROWS) {
        const AddressSignature &entry = ADDRESS_TABLE.rows[row];
        const bool operandFirst = !valueLayout(entry.kind).after;
        after.bytes[after.rows[row] + static_cast<size_t>(operandFirst ? entry.length - 2 : 1)] ^= 0x20;
    }
    // A second occurrence of row 3, in the inserted code.
    const ResolvedValue none[ADDRESS_ROW_COUNT] = {};
    writeOccurrence(after.bytes, inserted / 2, 3, DECOY_OPERAND, none);
}

void suggestTestPair(GameVersion *oldVersion, GameVersion *newVersion, std::string *source) {
    constexpr size_t CODE = 192 << 10;
    constexpr size_t INSERTED = 5000;
    versionPair(realCode(CODE + INSERTED, 4096, source), INSERTED, 96 << 10, 1024, oldVersion, newVersion);
}
