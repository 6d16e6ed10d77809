// The x86 instructions over the bytes a maintainer reads: the one that holds
// a row's operand, and those that cover a signature's bytes, decoded as
// 32-bit code by Capstone. Only addrscan decodes; the updater never does.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "analysis/image_search.h"
#include "search/data_map.h"
#include "search/image_imports.h"
#include "search/image_map.h"
#include "search/image_sections.h"

// The longest x86 instruction.
constexpr int32_t MAX_INSTRUCTION = 15;

// One instruction of an image.
struct Instruction {
    int64_t offset;                  // of its first byte in the image
    uint32_t address;                // where it is loaded: in a PE file its virtual address, else its offset
    int32_t length;                  // 1 to MAX_INSTRUCTION
    uint8_t bytes[MAX_INSTRUCTION];
    std::string text;                // Intel syntax, "mov ecx, dword ptr [0x8855c4]"; "(bad)" for no instruction
};

// The instructions over a stretch of an image.
struct Decoded {
    std::vector<Instruction> instructions;
    // Decoding from each of several points before the stretch met at the
    // first instruction's start; otherwise that start is the one most of
    // them reached, and may be wrong.
    bool sure;
};

// The instructions that cover the bytes from `from` up to `to` of the image
// (a part of it where it ends), the first one where decoding from points up
// to 96 bytes before `from` (not before the start of its section in a PE
// file) reaches it. None where `from` is not before `to`.
Decoded decodeCovering(GameImage image, const ImageSections &sections, int64_t from, int64_t to);

// The instruction that holds the `width` bytes at `operand` as its
// displacement or its immediate, whole.
struct OperandInstruction {
    bool found;  // false where no instruction holds them so
    bool sure;   // the instruction's start is where decoding from before it met
    Instruction instruction;
};

// The instruction of an operand: of the starts that decoding from the
// points before it reaches, the one the most reach whose instruction holds
// the operand whole (sure where every point reaches it); else the nearest
// of the 14 bytes before it where such an instruction starts (not sure).
OperandInstruction operandInstruction(GameImage image, const ImageSections &sections, int64_t operand,
                                      int32_t width);

// The guard of an operand (search/image_map.h): the bytes of its
// instruction before its displacement or immediate, as far before it as
// they stand; where no instruction holds it, the bytes right before it.
Guard operandGuard(GameImage image, const ImageSections &sections, int64_t operand, int32_t width);

// A table of jumps that a switch indexes (`jmp dword ptr [table+reg*4]`):
// where the instruction's 4-byte displacement stands, the table's address,
// and where each of its entries jumps, as file offsets, in index order
// (the entries read while they jump into code, at most MAX_JUMP_TABLE).
constexpr int32_t MAX_JUMP_TABLE = 1024;
struct JumpTable {
    int64_t field;
    uint32_t address;
    std::vector<int64_t> targets;
};

// What an image's code is and refers to, from one sweep of each code
// section of a PE file, from its start, by Capstone (a byte that decodes
// to nothing passed over):
//   - a copy of the image in which the bytes that change when other code
//     or data moves are zero: the 4-byte displacement of every relative
//     call, jump and branch, and every 4-byte displacement or immediate
//     that holds an address inside the image. Two pieces of code that
//     differ only there (siblings that call one function, or store their
//     own table's address) read the same in it;
//   - the addresses the code holds, the calls it makes, its switches'
//     tables, where its functions start (the calls' targets in code), its
//     thunks (`jmp dword ptr [slot]`: where each starts, and its slot), and
//     where the code cannot run on into the next instruction.
// Nothing, where the image is no PE file: it is read as it is.
struct CodeFacts {
    std::vector<uint8_t> bytes;             // the moving bytes zeroed; none where nothing was decoded
    std::vector<CodeReference> references;  // the addresses zeroed, in offset order
    std::vector<CodeReference> calls;       // the relative calls: each displacement's place, the address called
    std::vector<JumpTable> jumpTables;      // in offset order
    std::vector<int64_t> functions;         // where functions start, in order
    std::vector<CodeReference> thunks;      // where each starts, and the slot it jumps through, in offset order
    std::vector<int64_t> ends;              // right after each jump that always jumps and each return, in order
};
CodeFacts decodeCode(GameImage image, const ImageSections &sections);

// The function that the byte at `offset` lies in, by `functions` (in
// order): its start and where the next starts (-1 for either where there
// is none).
struct FunctionSpan {
    int64_t start;
    int64_t end;
};
FunctionSpan functionAt(const std::vector<int64_t> &functions, int64_t offset);

// The images as the map reads them, one for each of two images: their
// moving bytes zeroed, and every address and call's target that the code
// holds written in its 4 bytes, the first image's where `carriers` carry
// them into the second (zero where they cannot), the second's as they are.
std::vector<uint8_t> keyBytes(const CodeFacts &code, const Carriers *carriers);

// The maps of the first image onto each later one (none at [0]): each made
// of the two images without their moving bytes (all of them as they are
// where one is no PE file), and where both are PE files refined by their
// keys; each with the gaps that went as they were told (equalGaps), in PE
// files those whose code refers to what went there; and where the things
// that the first's code refers to went there (the map of data, the imports
// and thunks named alike); and, for every image, what its code is and
// refers to (its bytes as the map read them) and its imports. Each image
// is decoded once.
struct VersionMaps {
    std::vector<ImageMap> maps;
    std::vector<DataMap> data;
    std::vector<std::unordered_map<uint32_t, uint32_t>> named;
    std::vector<CodeFacts> code;
    std::vector<std::vector<ImportSlot>> imports;
};
VersionMaps mapVersions(const std::vector<GameImage> &images, const std::vector<ImageSections> &sections);
