/*
 * Holds the signature bytes in ADDRESS_TABLE against files of assembled code, one per row, found
 * under ASSEMBLED_DIR. One test compares a row's signature byte by byte with the start of its
 * file; the other reads the bytes right after the signature as an operand and compares it with a
 * listed value. Both load through assembledRow and check the size before they index.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "analysis/address_table.h"

namespace {

std::vector<uint8_t> assembledRow(int row) {
    char name[32];
    std::snprintf(name, sizeof name, "/row%02d.bin", row);
    std::vector<uint8_t> bytes;
    // A file that does not open gives an empty vector, which the callers' size checks then report
    // with the row number.
    if (FILE *file = std::fopen((std::string(ASSEMBLED_DIR) + name).c_str(), "rb")) {
        int c;
        while ((c = std::fgetc(file)) != EOF) {
            bytes.push_back(static_cast<uint8_t>(c));
        }
        std::fclose(file);
    }
    return bytes;
}

TEST(SignatureAssembly, EveryRowIsItsInstructionsAsAssembled) {
    for (int row = 0; row < ADDRESS_ROW_COUNT; ++row) {
        const AddressSignature &entry = ADDRESS_TABLE.rows[row];
        const std::vector<uint8_t> assembled = assembledRow(row);
        ASSERT_GE(assembled.size(), static_cast<size_t>(entry.length)) << "row " << row;
        for (int i = 0; i < entry.length; ++i) {
            EXPECT_EQ(entry.signature[i], assembled[i]) << entry.keyName << " byte " << i;
        }
    }
}

TEST(SignatureAssembly, TheOperandFollowsWhereTheKindReadsIt) {
    // For kinds 0 and 4 the signature ends inside its last instruction, and
    // the assembled operand stands right after it: the sample operands in
    // the assembly source are the values the rows resolve to.
    const struct {
        int row;
        uint32_t operand;
    } cases[] = {{0, 0x008855c4}, {1, 0x00885680}, {3, 0x00886cf0}, {4, 0x00886d00}, {6, 0x0c},
                 {7, 0x10},       {8, 0x88},       {10, 0x38},      {11, 0x300},     {12, 0x308},
                 {13, 0x10},      {14, 0x194}};
    for (const auto &c : cases) {
        const AddressSignature &entry = ADDRESS_TABLE.rows[c.row];
        const std::vector<uint8_t> assembled = assembledRow(c.row);
        const int width = entry.kind == 4 ? 1 : 4;
        ASSERT_GE(assembled.size(), static_cast<size_t>(entry.length + width)) << c.row;
        uint32_t operand = 0;
        // The operand is little-endian, so the highest byte is shifted in first: c4 55 88 00 gives
        // 0x008855c4.
        for (int b = width - 1; b >= 0; --b) {
            operand = operand << 8 | assembled[static_cast<size_t>(entry.length + b)];
        }
        EXPECT_EQ(operand, c.operand) << entry.keyName;
    }
}

}  // namespace
