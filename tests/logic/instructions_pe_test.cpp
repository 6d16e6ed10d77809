// The decoder on a real program, built by MinGW-w64 as the game is, held to
// the GNU disassembler's reading of the same code.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "findings/findings.h"
#include "printers/printer.h"
#include "report/instructions.h"
#include "search/image_imports.h"

#include <nlohmann/json.hpp>

namespace {

std::vector<uint8_t> readBytes(const std::string &path) {
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// One instruction as the disassembler lists it.
struct Listed {
    uint32_t address;
    std::vector<uint8_t> bytes;
};

std::vector<Listed> listedCode() {
    std::ifstream file(std::string(PE_SAMPLE_DIR) + "/pe_sample.code");
    std::vector<Listed> code;
    for (std::string line; std::getline(file, line);) {
        std::istringstream fields(line);
        Listed listed = {};
        fields >> std::hex >> listed.address;
        for (unsigned byte; fields >> std::hex >> byte;) {
            listed.bytes.push_back(static_cast<uint8_t>(byte));
        }
        code.push_back(listed);
    }
    return code;
}

// Where decoding from before an instruction is sure of its start, it is
// the disassembler's instruction, byte for byte; and it is sure nearly
// everywhere. An instruction that ends in four bytes holding an address in
// the program is the one that holds them as its operand.
TEST(InstructionsOnARealProgram, SureStartsAreTheDisassemblersAndOperandsHaveTheirInstruction) {
    const std::vector<uint8_t> bytes = readBytes(std::string(PE_SAMPLE_DIR) + "/pe_sample.exe");
    const GameImage image = {bytes.data(), static_cast<int32_t>(bytes.size())};
    const ImageSections sections = readSections(image);
    ASSERT_TRUE(sections.pe);
    const std::vector<Listed> code = listedCode();
    ASSERT_GT(code.size(), 1000u);
    size_t sure = 0;
    size_t operands = 0;
    for (const Listed &listed : code) {
        int64_t offset = 0;
        ASSERT_TRUE(offsetOfAddress(sections, listed.address, &offset));
        const Decoded decoded = decodeCovering(image, sections, offset, offset + 1);
        ASSERT_FALSE(decoded.instructions.empty());
        const Instruction &first = decoded.instructions[0];
        if (decoded.sure) {
            ++sure;
            EXPECT_EQ(first.offset, offset) << std::hex << listed.address;
            EXPECT_EQ(first.address, listed.address);
            ASSERT_EQ(first.length, static_cast<int32_t>(listed.bytes.size())) << std::hex << listed.address;
            EXPECT_TRUE(std::equal(listed.bytes.begin(), listed.bytes.end(), first.bytes)) << std::hex << listed.address;
        }
        const size_t length = listed.bytes.size();
        if (length < 5) {
            continue;
        }
        uint32_t value = 0;
        for (size_t b = 0; b < 4; ++b) {
            value |= static_cast<uint32_t>(listed.bytes[length - 4 + b]) << (8 * b);
        }
        int64_t inside = 0;
        if (!offsetOfAddress(sections, value, &inside)) {
            continue;
        }
        ++operands;
        const OperandInstruction held = operandInstruction(image, sections, offset + static_cast<int64_t>(length) - 4, 4);
        EXPECT_TRUE(held.found) << std::hex << listed.address;
        EXPECT_EQ(held.instruction.offset, offset) << std::hex << listed.address << ": " << held.instruction.text;
    }
    EXPECT_GE(sure, code.size() * 95 / 100);
    EXPECT_GT(operands, 50u);
}

// What the code is and refers to, decoded once: every thunk the
// disassembler lists (jmp through an import's slot) is one, with its slot;
// every call's target in the code is where a function starts, the
// program's main among them. In the report an instruction that refers to
// an import says which, in the text and in JSON.
TEST(InstructionsOnARealProgram, ThunksAndFunctionsAreTheProgramsAndImportsAreNamed) {
    const std::vector<uint8_t> bytes = readBytes(std::string(PE_SAMPLE_DIR) + "/pe_sample.exe");
    const GameImage image = {bytes.data(), static_cast<int32_t>(bytes.size())};
    const ImageSections sections = readSections(image);
    const std::vector<ImportSlot> imports = readImports(image, sections);
    const CodeFacts facts = decodeCode(image, sections);
    // The disassembler's thunks: ff 25 and a slot of an import.
    std::vector<int64_t> thunks;
    for (const Listed &listed : listedCode()) {
        if (listed.bytes.size() == 6 && listed.bytes[0] == 0xff && listed.bytes[1] == 0x25) {
            const uint32_t slot = static_cast<uint32_t>(readLittleEndian(listed.bytes.data() + 2, 4));
            if (importAt(imports, slot) != nullptr) {
                int64_t offset = 0;
                ASSERT_TRUE(offsetOfAddress(sections, listed.address, &offset));
                thunks.push_back(offset);
            }
        }
    }
    ASSERT_GT(thunks.size(), 10u);
    std::vector<int64_t> found;
    for (const CodeReference &thunk : facts.thunks) {
        if (importAt(imports, thunk.address) != nullptr) {
            found.push_back(thunk.offset);
        }
    }
    EXPECT_EQ(found, thunks);
    std::ifstream nm(std::string(PE_SAMPLE_DIR) + "/pe_sample.nm");
    uint32_t mainAddress = 0;
    for (std::string line; std::getline(nm, line);) {
        if (line.size() > 11 && line.substr(line.size() - 6) == " _main") {
            mainAddress = static_cast<uint32_t>(std::stoul(line.substr(0, 8), nullptr, 16));
        }
    }
    int64_t mainOffset = 0;
    ASSERT_TRUE(offsetOfAddress(sections, mainAddress, &mainOffset));
    EXPECT_TRUE(std::binary_search(facts.functions.begin(), facts.functions.end(), mainOffset));
    // A row whose operand is the first thunk's slot: its instruction, named.
    AddressTable table = ADDRESS_TABLE;
    AddressSignature &row = table.rows[0];
    row.length = 8;
    std::copy(bytes.begin() + thunks[1] - 6, bytes.begin() + thunks[1] + 2, row.signature);
    row.kind = 0;
    row.patchCount = 0;
    const uint32_t slot = static_cast<uint32_t>(readLittleEndian(bytes.data() + thunks[1] + 2, 4));
    const std::string name = importName(*importAt(imports, slot));
    const Findings report = analyse(ANALYSIS_REPORT, {{"sample", image}}, table);
    const std::string text = TEXT_PRINTER.print(report);
    char operand[16];
    std::snprintf(operand, sizeof operand, "%#x", static_cast<unsigned>(slot));
    EXPECT_NE(text.find(std::string("]  jmp dword ptr [") + operand + "]   (" + name + ")\n"), std::string::npos)
        << name << "\n" << text;
    const nlohmann::json json = nlohmann::json::parse(JSON_PRINTER.print(report));
    EXPECT_EQ(json["lines"][2]["instructions"][0]["import"], name);
}

}  // namespace
