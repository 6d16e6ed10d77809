// Game images built from 32-bit x86 code, and a second version of one as a
// game patch would make it: for the tests (from code that the build makes
// itself, the same on every machine) and the benchmark of addrscan
// --suggest.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "analysis/address_table.h"

// `size` bytes of 32-bit x86 code as a compiler lays it out: functions of
// pushes, loads and stores of stack slots, fields and global variables,
// compares, jumps and calls, padded with int3; every instruction whole.
// The same `seed` gives the same bytes.
std::vector<uint8_t> generatedCode(size_t size, uint32_t seed);

// One version: its bytes, where each row's occurrence starts, and the
// operand written beside it.
struct GameVersion {
    std::vector<uint8_t> bytes;
    size_t rows[ADDRESS_ROW_COUNT];
    uint32_t operands[ADDRESS_ROW_COUNT];
};

// The rows that the new version of versionPair breaks, each by one byte of
// its signature away from its operand.
constexpr int32_t BROKEN_ROWS[] = {2, 9, 14};
// The operand that the second occurrence of row 3 holds.
constexpr uint32_t DECOY_OPERAND = 0x00777777;

// Two versions of one game from `code`: the old one, `code` with the names
// at `start` and the rows from `start` + 256 on, `spacing` bytes apart,
// with SAMPLE_OPERANDS; the new one as a patch makes it:
//   - `inserted` bytes of other code in front of everything;
//   - the variables of rows 0 and 1 moved, the rows patched with them
//     written with their new addresses;
//   - one byte of the signature changed in each of BROKEN_ROWS;
//   - a second occurrence of row 3's signature, with DECOY_OPERAND, in
//     front of the real one.
// `code` holds the old version's bytes and, behind them, the inserted ones.
void versionPair(std::vector<uint8_t> code, size_t inserted, size_t start, size_t spacing, GameVersion *oldVersion,
                 GameVersion *newVersion);

// The pair of the suggest tests: versionPair over 192 KiB of generated
// code, 5000 bytes inserted, the names at 96 KiB and the rows 1 KiB apart.
void suggestTestPair(GameVersion *oldVersion, GameVersion *newVersion);

// Where the operand of a row's occurrence at `occurrence` lies.
size_t operandOf(int32_t row, size_t occurrence);
