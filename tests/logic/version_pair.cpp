#include "tests/logic/version_pair.h"

#include <cstdio>
#include <cstring>

#include "tests/logic/signature_fixture.h"

namespace {

// A small generator of numbers, the same everywhere.
struct Numbers {
    uint32_t state;
    uint32_t next() {
        state = state * 1103515245u + 12345u;
        return state >> 8;
    }
    uint32_t below(uint32_t n) { return next() % n; }
};

void put32(std::vector<uint8_t> &code, uint32_t value) {
    for (int32_t b = 0; b < 4; ++b) {
        code.push_back(static_cast<uint8_t>(value >> (8 * b)));
    }
}

// One instruction of a function body, as MSVC emits them most: its bytes
// appended to `code`. Registers, stack slots, fields and globals come from
// small sets, so that the same instructions recur as in real code.
void instruction(std::vector<uint8_t> &code, Numbers &numbers) {
    static const uint8_t REGISTERS[] = {0, 1, 2, 3, 6, 7};  // eax ecx edx ebx esi edi
    const uint8_t r = REGISTERS[numbers.below(6)];
    const uint8_t s = REGISTERS[numbers.below(6)];
    const uint8_t slot = static_cast<uint8_t>(0xfc - 4 * numbers.below(12));  // [ebp-4] to [ebp-48]
    const uint8_t field = static_cast<uint8_t>(4 * numbers.below(40));
    const uint32_t global = 0x00880000u + 4 * numbers.below(2048);
    switch (numbers.below(20)) {
    case 0:  // mov r, [ebp+slot]
        code.insert(code.end(), {0x8b, static_cast<uint8_t>(0x45 | r << 3), slot});
        break;
    case 1:  // mov [ebp+slot], r
        code.insert(code.end(), {0x89, static_cast<uint8_t>(0x45 | r << 3), slot});
        break;
    case 2:  // mov r, [s+field]
        code.insert(code.end(), {0x8b, static_cast<uint8_t>(0x40 | r << 3 | s), field});
        break;
    case 3:  // mov [s+field], r
        code.insert(code.end(), {0x89, static_cast<uint8_t>(0x40 | r << 3 | s), field});
        break;
    case 4:  // mov eax, [global] / mov [global], eax
        code.push_back(numbers.below(2) == 0 ? 0xa1 : 0xa3);
        put32(code, global);
        break;
    case 5:  // mov r, [global]
        code.insert(code.end(), {0x8b, static_cast<uint8_t>(0x05 | r << 3)});
        put32(code, global);
        break;
    case 6:  // push r
        code.push_back(static_cast<uint8_t>(0x50 | r));
        break;
    case 7:  // push imm8 / push imm32
        if (numbers.below(2) == 0) {
            code.insert(code.end(), {0x6a, static_cast<uint8_t>(numbers.below(16))});
        } else {
            code.push_back(0x68);
            put32(code, global + 0x1000);
        }
        break;
    case 8:  // call rel32
        code.push_back(0xe8);
        put32(code, numbers.next() % 0x40000 - 0x20000);
        break;
    case 9:  // test r, r; je/jne short
        code.insert(code.end(), {0x85, static_cast<uint8_t>(0xc0 | r << 3 | r),
                                 static_cast<uint8_t>(0x74 + numbers.below(2)), static_cast<uint8_t>(numbers.below(64))});
        break;
    case 10:  // cmp r, imm8; jcc short
        code.insert(code.end(), {0x83, static_cast<uint8_t>(0xf8 | r), static_cast<uint8_t>(numbers.below(16)),
                                 static_cast<uint8_t>(0x72 + numbers.below(14)), static_cast<uint8_t>(numbers.below(64))});
        break;
    case 11:  // xor r, r
        code.insert(code.end(), {0x33, static_cast<uint8_t>(0xc0 | r << 3 | r)});
        break;
    case 12:  // lea r, [s+field]
        code.insert(code.end(), {0x8d, static_cast<uint8_t>(0x40 | r << 3 | s), field});
        break;
    case 13:  // mov r, s
        code.insert(code.end(), {0x8b, static_cast<uint8_t>(0xc0 | r << 3 | s)});
        break;
    case 14:  // add / sub esp, imm8
        code.insert(code.end(), {0x83, static_cast<uint8_t>(numbers.below(2) == 0 ? 0xc4 : 0xec),
                                 static_cast<uint8_t>(4 * numbers.below(8))});
        break;
    case 15:  // mov r, imm32
        code.push_back(static_cast<uint8_t>(0xb8 | r));
        put32(code, numbers.below(4) == 0 ? global : numbers.below(256));
        break;
    case 16:  // call [s+field] (a virtual call)
        code.insert(code.end(), {0xff, static_cast<uint8_t>(0x50 | s), field});
        break;
    case 17:  // mov dword ptr [s+field], imm32
        code.insert(code.end(), {0xc7, static_cast<uint8_t>(0x40 | s), field});
        put32(code, numbers.below(2) == 0 ? 0 : numbers.below(1024));
        break;
    case 18:  // movzx r, byte ptr [s+field]
        code.insert(code.end(), {0x0f, 0xb6, static_cast<uint8_t>(0x40 | r << 3 | s), field});
        break;
    default:  // jmp short
        code.insert(code.end(), {0xeb, static_cast<uint8_t>(numbers.below(128))});
        break;
    }
}

}  // namespace

std::vector<uint8_t> generatedCode(size_t size, uint32_t seed) {
    Numbers numbers = {seed};
    std::vector<uint8_t> code;
    code.reserve(size + 256);
    while (code.size() < size) {
        // A function: the frame, a body, the epilogue, padding to 16 bytes.
        code.insert(code.end(), {0x55, 0x8b, 0xec});  // push ebp; mov ebp, esp
        code.insert(code.end(), {0x83, 0xec, static_cast<uint8_t>(4 * (1 + numbers.below(12)))});
        for (uint32_t i = 4 + numbers.below(40); i > 0; --i) {
            instruction(code, numbers);
        }
        code.insert(code.end(), {0x8b, 0xe5, 0x5d, 0xc3});  // mov esp, ebp; pop ebp; ret
        while (code.size() % 16 != 0) {
            code.push_back(0xcc);
        }
    }
    code.resize(size);
    return code;
}

namespace {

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

size_t operandOf(int32_t row, size_t occurrence) {
    // Where the analysis reads it; an empty image, since only the place is asked.
    const AddressSignature &entry = ADDRESS_TABLE.rows[row];
    return static_cast<size_t>(
        operandBeside(GameImage{nullptr, 0}, static_cast<int64_t>(occurrence), entry.length, entry.kind).offset);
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

void suggestTestPair(GameVersion *oldVersion, GameVersion *newVersion) {
    constexpr size_t CODE = 192 << 10;
    constexpr size_t INSERTED = 5000;
    versionPair(generatedCode(CODE + INSERTED, 123), INSERTED, 96 << 10, 1024, oldVersion, newVersion);
}
