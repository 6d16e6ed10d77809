#include "report/instructions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/pe_image.h"
#include "fixtures/signature_fixture.h"
#include "fixtures/version_pair.h"

namespace {

GameImage imageOf(const std::vector<uint8_t> &bytes) { return {bytes.data(), static_cast<int32_t>(bytes.size())}; }

std::string hexOf(const uint8_t *bytes, int32_t length) {
    std::string text;
    for (int32_t i = 0; i < length; ++i) {
        static const char DIGITS[] = "0123456789abcdef";
        text += (i > 0 ? " " : "") + std::string(1, DIGITS[bytes[i] >> 4]) + DIGITS[bytes[i] & 15];
    }
    return text;
}

// Every row of the built-in table as the fixtures write it, alone at the
// start of an image, its operand beside it and zeros after: the instruction
// that holds its operand. Those of the rows that read after their match end
// their signature (the instructions the assembler check writes), with the
// zeros as their immediates; those that read before it stand before the
// signature's first instruction, where no instruction holds them.
TEST(Instructions, EveryRowsOperandInstruction) {
    const struct {
        int32_t row;
        const char *bytes;  // "" where no instruction holds the operand
        const char *text;
    } cases[] = {
        {0, "a3 c4 55 88 00", "mov dword ptr [0x8855c4], eax"},
        {1, "c7 05 80 56 88 00 00 00 00 00", "mov dword ptr [0x885680], 0"},
        {2, "", ""},
        {3, "68 f0 6c 88 00", "push 0x886cf0"},
        {4, "c7 05 00 6d 88 00 00 00 00 00", "mov dword ptr [0x886d00], 0"},
        {5, "", ""},
        {6, "8b 58 0c", "mov ebx, dword ptr [eax + 0xc]"},
        {7, "8b 70 10", "mov esi, dword ptr [eax + 0x10]"},
        {8, "83 b8 88 00 00 00 00", "cmp dword ptr [eax + 0x88], 0"},
        {9, "", ""},
        {10, "8d 48 38", "lea ecx, [eax + 0x38]"},
        {11, "8d 8e 00 03 00 00", "lea ecx, [esi + 0x300]"},
        {12, "8b 8e 08 00 00 00", "mov ecx, dword ptr [esi + 8]"},
        {13, "89 4f 10", "mov dword ptr [edi + 0x10], ecx"},
        {14, "38 91 94 01 00 00", "cmp byte ptr [ecx + 0x194], dl"},
    };
    ResolvedValue sources[ADDRESS_ROW_COUNT];
    for (int32_t row = 0; row < ADDRESS_ROW_COUNT; ++row) {
        sources[row] = static_cast<ResolvedValue>(SAMPLE_OPERANDS[row]);
    }
    for (const auto &c : cases) {
        const AddressSignature &row = ADDRESS_TABLE.rows[c.row];
        const ValueLayout layout = valueLayout(row.kind);
        const size_t match = layout.after ? 0 : static_cast<size_t>(layout.width);
        std::vector<uint8_t> bytes(match + static_cast<size_t>(row.length) + 4 + 16, 0);
        writeOccurrence(bytes, match, c.row, SAMPLE_OPERANDS[c.row], sources);
        const int64_t operand = static_cast<int64_t>(match) + layout.offset + (layout.after ? row.length : 0);
        const OperandInstruction found = operandInstruction(imageOf(bytes), ImageSections{}, operand, layout.width);
        EXPECT_EQ(found.found, c.bytes[0] != '\0') << row.keyName << ": " << found.instruction.text;
        if (!found.found) {
            continue;
        }
        EXPECT_EQ(hexOf(found.instruction.bytes, found.instruction.length), c.bytes) << row.keyName;
        EXPECT_EQ(found.instruction.text, c.text) << row.keyName;
        EXPECT_EQ(found.instruction.address, static_cast<uint32_t>(found.instruction.offset)) << row.keyName;
        EXPECT_TRUE(found.sure) << row.keyName;  // decoded from the signature's first byte
    }
}

// The stretches where decoding says what it could not know: in a run of
// one byte value that starts a five-byte instruction (b8, mov eax, imm32)
// every start is as good as another, and the points before it fall into
// five steps; a byte that starts no instruction is one "(bad)" byte; and
// a stretch of nothing, or past the image, has no instructions.
TEST(Instructions, WhatDecodingCannotKnowIsSaid) {
    const std::vector<uint8_t> moves(512, 0xb8);
    const Decoded unsure = decodeCovering(imageOf(moves), ImageSections{}, 300, 310);
    EXPECT_FALSE(unsure.sure);
    ASSERT_FALSE(unsure.instructions.empty());
    EXPECT_EQ(unsure.instructions[0].text, "mov eax, 0xb8b8b8b8");
    EXPECT_LE(unsure.instructions[0].offset, 300);
    EXPECT_GT(unsure.instructions[0].offset + 5, 300);

    const std::vector<uint8_t> bad = {0x90, 0x0f, 0x04, 0x90};  // nop, 0f (no instruction), add al, 0x90
    const Decoded withBad = decodeCovering(imageOf(bad), ImageSections{}, 0, 4);
    ASSERT_EQ(withBad.instructions.size(), 3u);
    EXPECT_EQ(withBad.instructions[1].text, "(bad)");
    EXPECT_EQ(withBad.instructions[1].length, 1);
    EXPECT_EQ(withBad.instructions[2].text, "add al, 0x90");

    EXPECT_TRUE(decodeCovering(imageOf(bad), ImageSections{}, 2, 2).instructions.empty());
    EXPECT_TRUE(decodeCovering(imageOf(bad), ImageSections{}, 4, 9).instructions.empty());
    EXPECT_TRUE(decodeCovering(GameImage{nullptr, 0}, ImageSections{}, 0, 1).instructions.empty());
    // An instruction cut by the image's end decodes as far as it goes.
    const std::vector<uint8_t> cut = {0x90, 0xb8, 0x01, 0x02};
    const Decoded end = decodeCovering(imageOf(cut), ImageSections{}, 1, 4);
    ASSERT_FALSE(end.instructions.empty());
    EXPECT_EQ(end.instructions[0].text, "(bad)");
    EXPECT_FALSE(operandInstruction(imageOf(cut), ImageSections{}, 2, 4).found);
}

// 5120 siblings of 16 bytes, each loading its own global (mov eax,
// [global]; ret), 80 KiB of them, more than the keys refine: in the new
// version two of them amid the others changed places. Without what they
// refer to, all read the same, and the bytes between the code on their two
// sides are the same in both versions; but the two that changed places
// load, there, what the other loaded, and the map is silent over them.
TEST(MapVersions, SiblingsThatChangedPlacesAreNoCodeThatWentAsItWas) {
    constexpr size_t START = 50000;
    constexpr size_t COUNT = 5120;
    constexpr size_t SWAPPED = 2600;  // with the one after it
    const std::vector<uint8_t> data = generatedCode(COUNT * 4, 61);
    const uint32_t dataAddress = peImage(std::vector<uint8_t>(200000), data, 0).dataAddress;
    std::vector<uint8_t> code = generatedCode(200000, 62);
    const auto sibling = [&](size_t j) {
        std::vector<uint8_t> bytes = {0xa1, 0, 0, 0, 0, 0xc3};
        bytes.resize(16, 0xcc);
        const uint32_t global = dataAddress + 4 * static_cast<uint32_t>(j);
        for (size_t b = 0; b < 4; ++b) {
            bytes[1 + b] = static_cast<uint8_t>(global >> (8 * b));
        }
        return bytes;
    };
    for (size_t j = 0; j < COUNT; ++j) {
        const std::vector<uint8_t> bytes = sibling(j);
        std::copy(bytes.begin(), bytes.end(), code.begin() + static_cast<long>(START + 16 * j));
    }
    std::vector<uint8_t> newCode = code;
    for (const size_t j : {SWAPPED, SWAPPED + 1}) {
        const std::vector<uint8_t> bytes = sibling(j == SWAPPED ? SWAPPED + 1 : SWAPPED);
        std::copy(bytes.begin(), bytes.end(), newCode.begin() + static_cast<long>(START + 16 * j));
    }
    const PeImage before = peImage(code, data, 0);
    const PeImage after = peImage(newCode, data, 0);
    const std::vector<GameImage> images = {imageOf(before.bytes), imageOf(after.bytes)};
    const VersionMaps maps = mapVersions(images, {readSections(images[0]), readSections(images[1])});
    const int64_t first = before.codeOffset + START + 16 * SWAPPED;
    for (int64_t x = first; x < first + 32; ++x) {
        int64_t mapped = -1;
        if (mapOffset(maps.maps[1], x, &mapped)) {
            EXPECT_EQ(mapped, x < first + 16 ? x + 16 : x - 16) << x - first;
        }
    }
}

}  // namespace
