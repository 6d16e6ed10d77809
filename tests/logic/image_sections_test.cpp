#include "search/image_sections.h"
#include "search/image_imports.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/signature_fixture.h"

namespace {

std::vector<uint8_t> readBytes(const std::string &path) {
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The addresses of the sample's symbols, as nm gives them.
std::map<std::string, uint32_t> symbols() {
    std::ifstream file(std::string(PE_SAMPLE_DIR) + "/pe_sample.nm");
    std::map<std::string, uint32_t> found;
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream fields(line);
        std::string address;
        std::string type;
        std::string name;
        if (fields >> address >> type >> name) {
            found[name] = static_cast<uint32_t>(std::stoul(address, nullptr, 16));
        }
    }
    return found;
}

uint32_t wordAt(const std::vector<uint8_t> &bytes, int64_t at) {
    return static_cast<uint32_t>(readLittleEndian(bytes.data() + at, 4));
}

GameImage imageOf(const std::vector<uint8_t> &bytes) { return {bytes.data(), static_cast<int32_t>(bytes.size())}; }

// The program as MinGW-w64 builds it: the addresses of its initialised
// globals lie in the file where their values stand, and back; the zeroed
// ones have no bytes in the file.
TEST(ImageSections, AddressesOfARealProgramAreWhereItsSymbolsSay) {
    const std::vector<uint8_t> bytes = readBytes(std::string(PE_SAMPLE_DIR) + "/pe_sample.exe");
    ASSERT_GT(bytes.size(), 1024u);
    const std::map<std::string, uint32_t> named = symbols();
    ASSERT_EQ(named.count("_marker"), 1u);
    ASSERT_EQ(named.count("_zeroed"), 1u);
    const ImageSections sections = readSections(imageOf(bytes));
    ASSERT_TRUE(sections.pe);
    EXPECT_EQ(sections.imageBase, 0x400000u);
    std::vector<std::string> names;
    for (const ImageSection &section : sections.sections) {
        names.push_back(section.name);
    }
    EXPECT_EQ(names[0], ".text");
    EXPECT_NE(std::find(names.begin(), names.end(), ".bss"), names.end());
    const struct {
        const char *symbol;
        uint32_t value;
    } initialised[] = {{"_marker", 0x5eca11ed}, {"_second", 0x0dd0c0de}};
    for (const auto &c : initialised) {
        int64_t offset = -1;
        ASSERT_TRUE(offsetOfAddress(sections, named.at(c.symbol), &offset)) << c.symbol;
        EXPECT_EQ(wordAt(bytes, offset), c.value) << c.symbol;
        uint32_t back = 0;
        EXPECT_TRUE(addressOfOffset(sections, offset, &back)) << c.symbol;
        EXPECT_EQ(back, named.at(c.symbol)) << c.symbol;
    }
    int64_t offset = -1;
    EXPECT_FALSE(offsetOfAddress(sections, named.at("_zeroed"), &offset));
    // main's code, and the headers, which are loaded at the image base.
    ASSERT_TRUE(offsetOfAddress(sections, named.at("_main"), &offset));
    EXPECT_LT(offset, static_cast<int64_t>(bytes.size()));
    uint32_t address = 0;
    EXPECT_TRUE(addressOfOffset(sections, 0x40, &address));
    EXPECT_EQ(address, 0x400040u);
    EXPECT_FALSE(offsetOfAddress(sections, 0x1000, &offset));
    EXPECT_FALSE(addressOfOffset(sections, static_cast<int64_t>(bytes.size()) + 16, &address));
}

// Bytes that are no PE file have no sections; a PE file cut short is read
// no further than it goes.
TEST(ImageSections, OtherBytesAndCutFilesHaveNone) {
    const std::vector<uint8_t> raw = sampleImage(8192, 1000);
    EXPECT_FALSE(readSections(imageOf(raw)).pe);
    EXPECT_FALSE(readSections(GameImage{nullptr, 0}).pe);
    uint32_t address = 0;
    int64_t offset = 0;
    EXPECT_FALSE(addressOfOffset(readSections(imageOf(raw)), 0, &address));
    EXPECT_FALSE(offsetOfAddress(readSections(imageOf(raw)), 0x400000, &offset));
    const std::vector<uint8_t> whole = readBytes(std::string(PE_SAMPLE_DIR) + "/pe_sample.exe");
    const ImageSections full = readSections(imageOf(whole));
    for (size_t size = 0; size < 2048; size += 7) {
        const std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<long>(size));
        const ImageSections sections = readSections(imageOf(cut));
        // Either no PE file, or the whole table with no bytes past the cut.
        if (sections.pe) {
            EXPECT_EQ(sections.sections.size(), full.sections.size()) << size;
            for (const ImageSection &section : sections.sections) {
                EXPECT_LE(int64_t{section.rawOffset} + section.rawSize, static_cast<int64_t>(std::max<size_t>(size, section.rawOffset)))
                    << size;
            }
        }
    }
    EXPECT_EQ(readSections(imageOf(raw)).format, FORMAT_RAW);
    EXPECT_EQ(full.format, FORMAT_PE32_X86);
    EXPECT_EQ(full.machine, 0x14cu);
}

// A PE32+ (64-bit) file, and a PE32 file for another machine, are not read
// as 32-bit x86: what they are is said, and nothing else.
TEST(ImageSections, OtherMachinesAreSaidAndNotRead) {
    const std::vector<uint8_t> whole = readBytes(std::string(PE_SAMPLE_DIR) + "/pe_sample.exe");
    const uint32_t header = wordAt(whole, 0x3c);
    std::vector<uint8_t> wide = whole;
    wide[header + 24] = 0x0b;
    wide[header + 25] = 0x02;
    const ImageSections w = readSections(imageOf(wide));
    EXPECT_FALSE(w.pe);
    EXPECT_TRUE(w.sections.empty());
    EXPECT_EQ(w.format, FORMAT_PE64);
    std::vector<uint8_t> arm = whole;
    arm[header + 4] = 0xc4;  // IMAGE_FILE_MACHINE_ARMNT
    arm[header + 5] = 0x01;
    const ImageSections a = readSections(imageOf(arm));
    EXPECT_FALSE(a.pe);
    EXPECT_EQ(a.format, FORMAT_PE32_OTHER);
    EXPECT_EQ(a.machine, 0x1c4u);
    EXPECT_TRUE(readImports(imageOf(arm), a).empty());
}

// The imports of the program as MinGW-w64 builds it: every slot of its
// import address table, with its DLL and function, as the GNU
// disassembler reads the import tables.
TEST(ImageImports, ARealProgramsSlotsAreNamedAsTheDisassemblerNamesThem) {
    const std::vector<uint8_t> bytes = readBytes(std::string(PE_SAMPLE_DIR) + "/pe_sample.exe");
    const ImageSections sections = readSections(imageOf(bytes));
    std::map<uint32_t, std::string> expected;
    std::ifstream file(std::string(PE_SAMPLE_DIR) + "/pe_sample.imports");
    std::string first;
    uint32_t index = 0;
    std::string name;
    while (file >> first >> index >> name) {
        expected[sections.imageBase + static_cast<uint32_t>(std::stoul(first, nullptr, 16)) + 4 * index] = name;
    }
    ASSERT_GT(expected.size(), 10u);
    ASSERT_NE(std::find_if(expected.begin(), expected.end(),
                           [](const auto &e) { return e.second == "KERNEL32.dll!SetUnhandledExceptionFilter"; }),
              expected.end());
    const std::vector<ImportSlot> slots = readImports(imageOf(bytes), sections);
    std::map<uint32_t, std::string> read;
    for (const ImportSlot &slot : slots) {
        read[slot.address] = importName(slot);
    }
    EXPECT_EQ(read, expected);
    const ImportSlot *one = importAt(slots, expected.begin()->first);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(importName(*one), expected.begin()->second);
    EXPECT_EQ(importAt(slots, expected.begin()->first + 1), nullptr);
    // Cut anywhere, the file gives some of them, as they are, and reads
    // nothing outside itself.
    for (size_t size = 0; size < bytes.size(); size += 61) {
        const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<long>(size));
        for (const ImportSlot &slot : readImports(imageOf(cut), readSections(imageOf(cut)))) {
            ASSERT_EQ(expected.count(slot.address), 1u) << size;
            EXPECT_EQ(importName(slot), expected.at(slot.address)) << size;
        }
    }
}

}  // namespace
