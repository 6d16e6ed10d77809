// The shapes of code where the bytes alone mislead: sibling functions, a
// run of near-identical blocks, a table of siblings with its data grown,
// and an insertion and a removal close on either side of an operand. In
// none may --suggest make or keep a row that reads a wrong value, nor the
// report across versions show one as ok; a row that is refused says why.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "printers/cause_text.h"
#include "printers/printer.h"
#include "findings/findings.h"
#include "printers/text_format.h"
#include "tests/logic/cause_facts.h"
#include "fixtures/pe_image.h"
#include "fixtures/version_pair.h"

namespace {

GameImage imageOf(const std::vector<uint8_t> &bytes) { return {bytes.data(), static_cast<int32_t>(bytes.size())}; }

void put32(std::vector<uint8_t> &bytes, size_t at, uint32_t value) {
    for (size_t b = 0; b < 4; ++b) {
        bytes[at + b] = static_cast<uint8_t>(value >> (8 * b));
    }
}

// Two versions of a program, a table made for the first, and the value of
// each row in each version, as the address file should hold it.
struct Shape {
    std::vector<uint8_t> oldBytes;
    std::vector<uint8_t> newBytes;
    AddressTable table;
    uint32_t truth[2][ADDRESS_ROW_COUNT];
};

// A row of `length` bytes of `bytes` at `at` that reads the 4 bytes after
// them: the table's row `row`, with no patch.
void rowBefore(AddressTable &table, int32_t row, const std::vector<uint8_t> &bytes, size_t at, int32_t length) {
    AddressSignature &entry = table.rows[row];
    entry.length = length;
    std::copy(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at) + length, entry.signature);
    entry.kind = 0;
    entry.patchCount = 0;
    entry.addRow11 = false;
}

// Distinct words, none all ones, so that runs of the data are unique.
std::vector<uint8_t> distinctWords(size_t words, uint32_t seed) {
    std::vector<uint8_t> data(words * 4);
    uint32_t state = seed;
    for (size_t w = 0; w < words; ++w) {
        state = state * 1103515245u + 12345u;
        put32(data, 4 * w, (state >> 1) | 1);
    }
    return data;
}

// Where the siblings of the shapes stand, and their callee.
constexpr size_t SIBLINGS = 16384;
constexpr size_t CALLEE = 30000;
// Where the code of 40000 bytes and the data of 4 KiB of the siblings'
// versions are loaded.
PeImage siblingLayout() { return peImage(std::vector<uint8_t>(40000), std::vector<uint8_t>(4096), 0); }

// Two versions of sibling functions of 32 bytes, `count` of them at
// SIBLINGS in 40000 bytes of generated code, each `sibling(j)` with the
// displacement of a call to one callee at CALLEE in its 4 bytes from
// `call` on: in the new version 100 bytes inserted before them and 32
// between them and the callee, so that they moved by 100 and it by 132,
// the calls' displacements written anew, and each sibling's bytes at `at`
// then changed by `relink(bytes, at, j)`, as a linker writes them.
struct SiblingCode {
    std::vector<uint8_t> before;
    std::vector<uint8_t> after;
};
SiblingCode siblingCode(size_t count, size_t call, const std::function<std::vector<uint8_t>(size_t)> &sibling,
                        const std::function<void(std::vector<uint8_t> &, size_t, size_t)> &relink) {
    SiblingCode code = {generatedCode(40000, 11), {}};
    for (size_t j = 0; j < count; ++j) {
        const size_t at = SIBLINGS + 32 * j;
        std::vector<uint8_t> bytes = sibling(j);
        put32(bytes, call, static_cast<uint32_t>(CALLEE - (at + call + 4)));
        std::copy(bytes.begin(), bytes.end(), code.before.begin() + static_cast<long>(at));
    }
    const std::vector<uint8_t> callee = {0x55, 0x8b, 0xec, 0x33, 0xc0, 0x5d, 0xc3};
    std::copy(callee.begin(), callee.end(), code.before.begin() + CALLEE);
    code.after = code.before;
    const std::vector<uint8_t> more = generatedCode(132, 12);
    code.after.insert(code.after.begin() + 24000, more.begin() + 100, more.end());
    code.after.insert(code.after.begin() + 8000, more.begin(), more.begin() + 100);
    for (size_t j = 0; j < count; ++j) {
        const size_t at = SIBLINGS + 100 + 32 * j;
        put32(code.after, at + call, static_cast<uint32_t>(CALLEE + 132 - (at + call + 4)));
        relink(code.after, at, j);
    }
    return code;
}

// Siblings: 15 near-identical functions, each calling one callee and then
// loading its own global (mov ebx, [global]), each row the 7 bytes before
// its global: the call and its displacement. In the new version the
// siblings moved by 100 bytes and their callee by 132: every row's bytes,
// call displacement included, now stand once, at the next sibling, which
// loads the next global.
Shape siblings() {
    Shape shape;
    const std::vector<uint8_t> data = distinctWords(1024, 3);
    const uint32_t dataAddress = siblingLayout().dataAddress;
    const auto global = [&](size_t j) { return dataAddress + 0x40 * static_cast<uint32_t>(j); };
    const SiblingCode code = siblingCode(
        15, 4,
        [&](size_t j) {
            std::vector<uint8_t> sibling = {0x55, 0x8b, 0xec, 0xe8, 0,    0,    0,
                                            0,    0x8b, 0x1d, 0,    0,    0,    0,
                                            0x89, 0x5d, 0xfc, 0xc7, 0x45, 0xf8, static_cast<uint8_t>(j),
                                            0,    0,    0,    0x8b, 0xe5, 0x5d, 0xc3,
                                            0xcc, 0xcc, 0xcc, 0xcc};
            put32(sibling, 10, global(j));
            return sibling;
        },
        [](std::vector<uint8_t> &, size_t, size_t) {});
    const PeImage before = peImage(code.before, data, 0);
    shape.oldBytes = before.bytes;
    shape.newBytes = peImage(code.after, data, 0).bytes;
    shape.table = ADDRESS_TABLE;
    for (int32_t row = 0; row < ADDRESS_ROW_COUNT; ++row) {
        const size_t operand = before.codeOffset + SIBLINGS + 32 * static_cast<size_t>(row) + 10;
        rowBefore(shape.table, row, shape.oldBytes, operand - 7, 7);
        shape.truth[0][row] = shape.truth[1][row] = global(static_cast<size_t>(row));
    }
    return shape;
}

// Siblings with one callee: 16 functions alike but for their vtable, each
// `mov dword [esp], 4; call f; mov dword [eax], VTABLE`, each row the 15
// bytes before its vtable's address. In the new version the siblings moved
// by 100 bytes and their callee by 132, and the vtables, whose function
// pointers all changed, by one vtable back in the data: every sibling's 32
// bytes, call displacement and vtable address included, now stand once, at
// the next sibling, and no map of the data carries a vtable.
Shape siblingsWithOneCallee() {
    constexpr size_t VTABLES = 0x100;  // in the data; 16 of 0x40 bytes
    Shape shape;
    const PeImage layout = siblingLayout();
    const auto vtables = [&](std::vector<uint8_t> &data, uint32_t moved) {
        for (uint32_t w = 0; w < 16 * 16; ++w) {
            put32(data, VTABLES + 4 * w, layout.codeAddress + 1000 + 16 * w + moved);
        }
    };
    std::vector<uint8_t> data = distinctWords(1024, 3);
    vtables(data, 0);
    std::vector<uint8_t> newData = distinctWords(1024, 3);
    vtables(newData, 100);
    newData.erase(newData.begin() + 0x80, newData.begin() + 0xc0);
    newData.resize(data.size(), 0x5a);
    const auto vtable = [&](int64_t j) { return layout.dataAddress + static_cast<uint32_t>(VTABLES + 0x40 * j); };
    const SiblingCode code = siblingCode(
        16, 11,
        [&](size_t j) {
            std::vector<uint8_t> sibling = {0x55, 0x8b, 0xec, 0xc7, 0x04, 0x24, 0x04, 0,    0,    0,   0xe8,
                                            0,    0,    0,    0,    0xc7, 0x00, 0,    0,    0,    0,   0x5d,
                                            0xc3, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc};
            put32(sibling, 17, vtable(static_cast<int64_t>(j)));
            return sibling;
        },
        [&](std::vector<uint8_t> &bytes, size_t at, size_t j) {
            put32(bytes, at + 17, vtable(static_cast<int64_t>(j) - 1));
        });
    const PeImage before = peImage(code.before, data, 0);
    shape.oldBytes = before.bytes;
    shape.newBytes = peImage(code.after, newData, 0).bytes;
    shape.table = ADDRESS_TABLE;
    for (int32_t row = 0; row < ADDRESS_ROW_COUNT; ++row) {
        const size_t operand = before.codeOffset + SIBLINGS + 32 * static_cast<size_t>(row) + 17;
        rowBefore(shape.table, row, shape.oldBytes, operand - 15, 15);
        shape.truth[0][row] = vtable(row);
        shape.truth[1][row] = vtable(row - 1);
    }
    return shape;
}

// A table of 24 sibling functions (mov eax, [entry]), each reading its
// own entry of a table of data, and the new version with 4 more siblings
// and 4 more entries at the front of both: every sibling's bytes, its
// operand included, stand where they stood, and its code went 4 siblings
// on, where the entry its value named went. Each row is the 16 bytes
// before its operand, the previous sibling's operand among them. With the
// addresses left out the siblings read the same; as they stand, each reads
// as the one 4 before it: only the entries they refer to, carried by the
// map of data, tell where each went.
Shape tableGrown() {
    constexpr size_t TABLE = 12000;
    constexpr uint32_t ENTRIES = 256;  // the entries' start in the data
    Shape shape;
    const std::vector<uint8_t> code = generatedCode(30000, 21);
    std::vector<uint8_t> data = distinctWords(1024, 5);
    const uint32_t dataAddress = peImage(code, data, 0).dataAddress;
    const auto withTable = [&](int32_t siblings) {
        std::vector<uint8_t> bytes(code.begin(), code.begin() + TABLE);
        for (int32_t j = 0; j < siblings; ++j) {
            std::vector<uint8_t> sibling = {0x55, 0x8b, 0xec, 0xa1, 0, 0, 0, 0, 0x5d, 0xc3,
                                            0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc};
            put32(sibling, 4, dataAddress + ENTRIES + 4 * static_cast<uint32_t>(j));
            bytes.insert(bytes.end(), sibling.begin(), sibling.end());
        }
        bytes.insert(bytes.end(), code.begin() + TABLE, code.end());
        return bytes;
    };
    std::vector<uint8_t> newData = data;
    const std::vector<uint8_t> entries = distinctWords(4, 9);
    newData.insert(newData.begin() + static_cast<long>(ENTRIES), entries.begin(), entries.end());
    newData.resize(data.size());
    const PeImage before = peImage(withTable(24), data, 0);
    const PeImage after = peImage(withTable(28), newData, 0);
    shape.oldBytes = before.bytes;
    shape.newBytes = after.bytes;
    shape.table = ADDRESS_TABLE;
    for (int32_t row = 0; row < ADDRESS_ROW_COUNT; ++row) {
        const size_t operand = before.codeOffset + TABLE + 16 * static_cast<size_t>(row + 4) + 4;
        rowBefore(shape.table, row, shape.oldBytes, operand - 16, 16);
        const uint32_t entry = dataAddress + ENTRIES + 4 * static_cast<uint32_t>(row + 4);
        shape.truth[0][row] = entry;
        shape.truth[1][row] = entry + 16;
    }
    return shape;
}

// The code with 100 bytes of other code (`seed`) inserted at 8000, cut
// to its length: the new version of code that moved on by 100 there.
std::vector<uint8_t> movedOn(std::vector<uint8_t> code, uint32_t seed) {
    const size_t size = code.size();
    const std::vector<uint8_t> more = generatedCode(100, seed);
    code.insert(code.begin() + 8000, more.begin(), more.end());
    code.resize(size);
    return code;
}

// Two versions of code, in PE files with their data: row r the 16 bytes
// before the operand at `operand(r)` of the old code, which reads
// `truth(0, r)` there and `truth(1, r)` in the new version.
Shape rowsBefore(const std::vector<uint8_t> &code, const std::vector<uint8_t> &newCode,
                 const std::vector<uint8_t> &data, const std::vector<uint8_t> &newData,
                 const std::function<size_t(size_t)> &operand, const std::function<uint32_t(int, size_t)> &truth) {
    Shape shape;
    const PeImage before = peImage(code, data, 0);
    shape.oldBytes = before.bytes;
    shape.newBytes = peImage(newCode, newData, 0).bytes;
    shape.table = ADDRESS_TABLE;
    for (int32_t row = 0; row < ADDRESS_ROW_COUNT; ++row) {
        const size_t j = static_cast<size_t>(row);
        rowBefore(shape.table, row, shape.oldBytes, before.codeOffset + operand(j) - 16, 16);
        shape.truth[0][row] = truth(0, j);
        shape.truth[1][row] = truth(1, j);
    }
    return shape;
}

// `count` siblings at SIBLINGS in 40000 bytes of generated code (`seed`),
// each `sibling(j)`, all of one length, with the address `address(j)` in
// its 4 bytes at `at`, and the data `data`: in the new version 100 bytes
// (`seed` + 1) inserted before them, and the data `newData`. Row r is the
// 16 bytes before the address of sibling `firstRow` + r, which reads it in
// both.
Shape siblingsOfOneAddressEach(const std::function<std::vector<uint8_t>(size_t)> &sibling, size_t at, size_t count,
                               size_t firstRow, const std::function<uint32_t(size_t)> &address, uint32_t seed,
                               const std::vector<uint8_t> &data, const std::vector<uint8_t> &newData) {
    std::vector<uint8_t> code = generatedCode(40000, seed);
    const size_t size = sibling(0).size();
    for (size_t j = 0; j < count; ++j) {
        std::vector<uint8_t> bytes = sibling(j);
        put32(bytes, at, address(j));
        std::copy(bytes.begin(), bytes.end(), code.begin() + static_cast<long>(SIBLINGS + size * j));
    }
    const std::vector<uint8_t> newCode = movedOn(code, seed + 1);
    return rowsBefore(
        code, newCode, data, newData, [&](size_t j) { return SIBLINGS + size * (firstRow + j) + at; },
        [&](int, size_t j) { return address(firstRow + j); });
}

// Bytes padded with int3 to `size`.
std::vector<uint8_t> padded(std::vector<uint8_t> bytes, size_t size) {
    bytes.resize(size, 0xcc);
    return bytes;
}

// Siblings that differ only in the variable each touches: 80 functions
// `push ebp; mov ebp, esp; mov eax, [global]; pop ebp; ret`, each its own
// global, and in the new version 100 bytes of code inserted before them,
// the globals where they were. Each row is the 16 bytes before the global
// of one of the 15 in the middle, farther than the map's reach from the
// code around them, the previous sibling's global among them: ok in both
// versions. With the addresses left out the siblings read the same, and
// only what they refer to tells where each went.
Shape siblingsOfOneGlobalEach() {
    const PeImage layout = siblingLayout();
    const std::vector<uint8_t> data = distinctWords(1024, 7);
    return siblingsOfOneAddressEach(
        [](size_t) { return padded({0x55, 0x8b, 0xec, 0xa1, 0, 0, 0, 0, 0x5d, 0xc3}, 16); }, 4, 80, 32,
        [&](size_t j) { return layout.dataAddress + 0x40 * static_cast<uint32_t>(j); }, 31, data, data);
}

// 256 siblings of 16 bytes, each storing its own vtable (mov eax, [esp+4];
// mov dword ptr [eax], vtable; ret), as constructors do, and the vtables,
// 16 bytes each, holding addresses in the code, which nothing else refers
// to: in the new version 100 bytes inserted before the siblings, and every
// address in the vtables 100 on. Without what they refer to, the siblings
// read the same: the map finds no anchor among them. Each row is the 16
// bytes before a vtable's address in a sibling amid them.
Shape siblingsThatStoreTheirVtables() {
    const PeImage layout = siblingLayout();
    std::vector<uint8_t> data(4096);
    std::vector<uint8_t> newData(4096);
    uint32_t state = 53;
    for (size_t w = 0; w < data.size() / 4; ++w) {
        state = state * 1103515245u + 12345u;
        const uint32_t target = layout.codeAddress + 9000 + (state >> 8) % 30000;
        put32(data, 4 * w, target);
        put32(newData, 4 * w, target + 100);
    }
    return siblingsOfOneAddressEach(
        [](size_t) { return padded({0x8b, 0x44, 0x24, 0x04, 0xc7, 0x00, 0, 0, 0, 0, 0xc3}, 16); }, 6, 256, 120,
        [&](size_t j) { return layout.dataAddress + 16 * static_cast<uint32_t>(j); }, 51, data, newData);
}

// 20 siblings of 32 bytes, each `push j; 8 nops; push offset string_j;
// mov eax, [global_j]; ret` and int3 padding, whose strings lie 0x101
// apart; in the new version 100 bytes inserted before them, the data as it
// was. Each row is the 16 bytes before a global's address, `push j` among
// them: ok in both. The 5 bytes before the operand, the string's address
// and `mov eax`, stand once too, but only by the address, which moves with
// the data in the next release. With `storedAfter`, `mov [other_j], eax`
// stands before the `ret`: an address on the other side too.
Shape siblingsApartByAnAddressOnly(bool storedAfter) {
    const PeImage layout = siblingLayout();
    const auto global = [&](size_t j) { return layout.dataAddress + 0x2000 + 4 * static_cast<uint32_t>(j); };
    const std::vector<uint8_t> data = distinctWords(4096, 73);
    return siblingsOfOneAddressEach(
        [&](size_t j) {
            std::vector<uint8_t> bytes = {0x6a, static_cast<uint8_t>(j), 0x90, 0x90, 0x90, 0x90, 0x90, 0x90,
                                          0x90, 0x90, 0x68, 0, 0, 0, 0, 0xa1, 0, 0, 0, 0};
            put32(bytes, 11, layout.dataAddress + 0x101 * static_cast<uint32_t>(j));
            if (storedAfter) {
                bytes.insert(bytes.end(), {0xa3, 0, 0, 0, 0});
                put32(bytes, 21, layout.dataAddress + 0x2100 + 4 * static_cast<uint32_t>(j));
            }
            bytes.push_back(0xc3);
            return padded(bytes, 32);
        },
        16, 20, 2, global, 71, data, data);
}

// 15 siblings of 16 bytes, each `mov al, 1; nop; mov ecx, [esi + 4j];
// mov eax, [global_j]; mov al, 1; ret` and int3 padding; in the new
// version 100 bytes inserted before them, and both `mov al, 1` there
// `mov al, 2`. Each row is the 16 bytes before a global's address. Only
// the 5 bytes before it are the same in both versions, and each
// sibling's differ from its neighbour's in the byte of `[esi + 4j]`,
// which does not move with other code. Or, not `steady`, each
// `mov al, 1; mov ecx, [pointer_j]; mov eax, [global_j]; mov al, 1;
// ret`: the 7 bytes before the global are the same in both, and differ
// from the neighbour's in a byte of `pointer_j`, an address.
Shape siblingsApartByOneByte(bool steady) {
    const PeImage layout = siblingLayout();
    const auto global = [&](size_t j) { return layout.dataAddress + 0x100 + 4 * static_cast<uint32_t>(j); };
    const auto pointer = [&](size_t j) { return layout.dataAddress + 0x200 + 4 * static_cast<uint32_t>(j); };
    const size_t operand = steady ? 7 : 9;  // where the global stands in a sibling
    const auto write = [&](std::vector<uint8_t> &code, uint8_t al) {
        for (size_t j = 0; j < ADDRESS_ROW_COUNT; ++j) {
            std::vector<uint8_t> bytes =
                steady ? std::vector<uint8_t>{0xb0, al, 0x90, 0x8b, 0x4e, static_cast<uint8_t>(4 * j), 0xa1}
                       : std::vector<uint8_t>{0xb0, al, 0x8b, 0x0d, 0, 0, 0, 0, 0xa1};
            if (!steady) {
                put32(bytes, 4, pointer(j));
            }
            bytes.insert(bytes.end(), {0, 0, 0, 0, 0xb0, al, 0xc3});
            put32(bytes, operand, global(j));
            bytes = padded(bytes, 16);
            std::copy(bytes.begin(), bytes.end(), code.begin() + static_cast<long>(SIBLINGS + 16 * j));
        }
    };
    std::vector<uint8_t> code = generatedCode(40000, 83);
    write(code, 1);
    std::vector<uint8_t> newCode = code;
    write(newCode, 2);
    newCode = movedOn(newCode, 84);
    const std::vector<uint8_t> data = distinctWords(1024, 85);
    return rowsBefore(
        code, newCode, data, data, [&](size_t j) { return SIBLINGS + 16 * j + operand; },
        [&](int, size_t j) { return global(j); });
}

// Rows that read the constant of `cmp eax, imm32` (3d), whose instruction
// has no ModR/M of its own: in the new version 100 bytes inserted before
// them, and the instruction before each, `mov eax, [ebx]` (8b 03), became
// `mov eax, [eax]` (8b 00). Each row is the 12 bytes before its constant,
// that instruction among them: found in neither version but the first.
Shape anotherModRMBefore() {
    Shape shape;
    std::vector<uint8_t> code = generatedCode(40000, 41);
    const auto site = [](size_t row) { return 12000 + 1000 * row; };
    const auto constant = [](size_t row) { return 0x1234500u + 0x11u * static_cast<uint32_t>(row); };
    // Each at the start of a function of its own, after padding.
    constexpr size_t MOV = 14;  // where `mov eax, [ebx]` stands in it
    for (size_t row = 0; row < ADDRESS_ROW_COUNT; ++row) {
        std::vector<uint8_t> bytes = {0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc,
                                      0x55, 0x8b, 0xec, 0x83, 0xec, static_cast<uint8_t>(4 * row + 4),
                                      0x8b, 0x03, 0x3d, 0,    0,    0,    0,    0x74,
                                      0x05};
        put32(bytes, MOV + 3, constant(row));
        std::copy(bytes.begin(), bytes.end(), code.begin() + static_cast<long>(site(row)));
    }
    std::vector<uint8_t> newCode = code;
    for (size_t row = 0; row < ADDRESS_ROW_COUNT; ++row) {
        newCode[site(row) + MOV + 1] = 0x00;
    }
    newCode = movedOn(newCode, 42);
    const PeImage before = peImage(code, std::vector<uint8_t>(4096), 0);
    shape.oldBytes = before.bytes;
    shape.newBytes = peImage(newCode, std::vector<uint8_t>(4096), 0).bytes;
    shape.table = ADDRESS_TABLE;
    for (int32_t row = 0; row < ADDRESS_ROW_COUNT; ++row) {
        const size_t operand = before.codeOffset + site(static_cast<size_t>(row)) + MOV + 3;
        rowBefore(shape.table, row, shape.oldBytes, operand - 12, 12);
        shape.truth[0][row] = shape.truth[1][row] = constant(static_cast<size_t>(row));
    }
    return shape;
}

// Calls through the thunks of an import table (`jmp dword ptr [slot]`,
// each then `mov al, k`: bytes that tell only its place in the table), and
// in the new version a new import inserted before the called ones, its
// thunk and slot with them: each later thunk moved by 8 bytes and its
// slot by 4, and the thunk now at each old place jumps through the import
// before. 15 functions, where they were, `call thunk; mov [global], eax`,
// each calling its own import; each row the 12 bytes before its global,
// the call among them.
Shape callsThroughThunks(size_t newFirstCalled = 7) {
    constexpr size_t THUNKS = 30000;
    constexpr uint32_t IMPORTS = 0x800;  // where the import tables stand in the data
    Shape shape;
    const PeImage layout = siblingLayout();
    std::vector<std::string> oldNames;
    for (int32_t k = 0; k < 21; ++k) {
        oldNames.push_back("Function" + std::to_string(k));
    }
    std::vector<std::string> newNames = oldNames;
    newNames.insert(newNames.begin() + 5, "Inserted");
    const ImportTables oldTables = importTables(layout.dataAddress + IMPORTS, {{"KERNEL32.dll", oldNames}});
    const ImportTables newTables = importTables(layout.dataAddress + IMPORTS, {{"KERNEL32.dll", newNames}});
    const auto withThunks = [&](const ImportTables &tables, std::vector<uint8_t> &code, std::vector<uint8_t> &data) {
        for (size_t k = 0; k < tables.slots.size(); ++k) {
            std::vector<uint8_t> thunk = {0xff, 0x25, 0, 0, 0, 0, 0xb0, static_cast<uint8_t>(k)};
            put32(thunk, 2, tables.slots[k]);
            std::copy(thunk.begin(), thunk.end(), code.begin() + static_cast<long>(THUNKS + 8 * k));
        }
        std::copy(tables.bytes.begin(), tables.bytes.end(), data.begin() + IMPORTS);
    };
    const auto global = [&](size_t j) { return layout.dataAddress + 0x40 * static_cast<uint32_t>(j); };
    const auto site = [](size_t j) { return 12000 + 1000 * j; };
    const auto withCalls = [&](std::vector<uint8_t> &code, size_t firstCalled) {
        for (size_t j = 0; j < ADDRESS_ROW_COUNT; ++j) {
            std::vector<uint8_t> function = {0x55, 0x8b, 0xec, 0xe8, 0, 0, 0, 0, 0xa3, 0, 0, 0, 0, 0x5d, 0xc3};
            put32(function, 4, static_cast<uint32_t>(THUNKS + 8 * (firstCalled + j) - (site(j) + 8)));
            put32(function, 9, global(j));
            std::copy(function.begin(), function.end(), code.begin() + static_cast<long>(site(j)));
        }
    };
    std::vector<uint8_t> code = generatedCode(40000, 51);
    std::vector<uint8_t> newCode = code;
    std::vector<uint8_t> data = distinctWords(1024, 13);
    std::vector<uint8_t> newData = data;
    withThunks(oldTables, code, data);
    withThunks(newTables, newCode, newData);
    withCalls(code, 6);                  // Function6 on
    withCalls(newCode, newFirstCalled);  // the same, after the inserted one
    const PeImage before = peImage(code, data, 0, layout.dataAddress + IMPORTS);
    shape.oldBytes = before.bytes;
    shape.newBytes = peImage(newCode, newData, 0, layout.dataAddress + IMPORTS).bytes;
    shape.table = ADDRESS_TABLE;
    for (int32_t row = 0; row < ADDRESS_ROW_COUNT; ++row) {
        const size_t operand = before.codeOffset + site(static_cast<size_t>(row)) + 9;
        rowBefore(shape.table, row, shape.oldBytes, operand - 12, 12);
        shape.truth[0][row] = shape.truth[1][row] = global(static_cast<size_t>(row));
    }
    return shape;
}

// Functions `push ebp; mov ebp, esp; mov eax, [global]; pop ebp; ret`,
// each followed by another, which calls a function: in the new version
// 100 bytes of code inserted before them, and each function after calls
// another function. Each row is the 12 bytes before its global: ok in
// both versions, where its code went. The call after it is another
// function's (the functions after are called from elsewhere).
Shape aCallInTheNextFunction() {
    constexpr size_t CALLEES = 35000;
    constexpr size_t CALLERS = 36000;
    Shape shape;
    const PeImage layout = siblingLayout();
    const auto global = [&](size_t j) { return layout.dataAddress + 0x40 * static_cast<uint32_t>(j); };
    const auto site = [](size_t j) { return 12000 + 1000 * j; };
    const auto rel = [](size_t from, size_t to) { return static_cast<uint32_t>(to - (from + 4)); };
    const auto write = [&](std::vector<uint8_t> &code, size_t shift) {
        for (size_t j = 0; j < ADDRESS_ROW_COUNT; ++j) {
            std::vector<uint8_t> pair = {0x55, 0x8b, 0xec, 0xa1, 0, 0, 0, 0, 0x5d, 0xc3, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc,
                                         0x55, 0x8b, 0xec, 0xe8, 0, 0, 0, 0, 0x5d, 0xc3, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc};
            put32(pair, 4, global(j));
            put32(pair, 20, rel(site(j) + 20, CALLEES + 16 * (j + shift)));
            std::copy(pair.begin(), pair.end(), code.begin() + static_cast<long>(site(j)));
            std::vector<uint8_t> call = {0xe8, 0, 0, 0, 0};
            put32(call, 1, rel(CALLERS + 5 * j + 1, site(j) + 16));
            std::copy(call.begin(), call.end(), code.begin() + static_cast<long>(CALLERS + 5 * j));
        }
        // Padding before the callers, where the sweep falls into step.
        std::fill(code.begin() + CALLERS - 16, code.begin() + CALLERS, 0xcc);
        for (size_t k = 0; k <= ADDRESS_ROW_COUNT; ++k) {
            const std::vector<uint8_t> callee = {0x55, 0x8b, 0xec, 0x33, 0xc0, 0x5d, 0xc3, 0xcc,
                                                 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc};
            std::copy(callee.begin(), callee.end(), code.begin() + static_cast<long>(CALLEES + 16 * k));
        }
    };
    std::vector<uint8_t> code = generatedCode(40000, 61);
    std::vector<uint8_t> newCode = code;
    write(code, 0);
    write(newCode, 1);
    newCode = movedOn(newCode, 62);
    const PeImage before = peImage(code, std::vector<uint8_t>(4096), 0);
    shape.oldBytes = before.bytes;
    shape.newBytes = peImage(newCode, std::vector<uint8_t>(4096), 0).bytes;
    shape.table = ADDRESS_TABLE;
    for (int32_t row = 0; row < ADDRESS_ROW_COUNT; ++row) {
        const size_t operand = before.codeOffset + site(static_cast<size_t>(row)) + 4;
        rowBefore(shape.table, row, shape.oldBytes, operand - 12, 12);
        shape.truth[0][row] = shape.truth[1][row] = global(static_cast<size_t>(row));
    }
    return shape;
}

// Functions laid out in code as a compiler does: the first at 12000 bytes
// into generated code, each after padding (where a sweep of the code falls
// into step) and before 200 bytes of code of its own, then `extra`, then
// code whose calls stay in it, to 40000 bytes in all (or more); where each
// function and `extra` start.
struct LaidOut {
    std::vector<uint8_t> code;
    std::vector<size_t> sites;
    size_t extra;
};

LaidOut layOut(const std::vector<std::vector<uint8_t>> &functions, const std::vector<uint8_t> &extra) {
    constexpr size_t FIRST = 12000;
    const std::vector<uint8_t> padding(16, 0xcc);
    LaidOut laid;
    laid.code = generatedCode(FIRST, 81);
    for (size_t j = 0; j < functions.size(); ++j) {
        laid.code.insert(laid.code.end(), padding.begin(), padding.end());
        laid.sites.push_back(laid.code.size());
        laid.code.insert(laid.code.end(), functions[j].begin(), functions[j].end());
        const std::vector<uint8_t> after = generatedCode(200, static_cast<uint32_t>(300 + j));
        laid.code.insert(laid.code.end(), after.begin(), after.end());
    }
    laid.code.insert(laid.code.end(), padding.begin(), padding.end());
    laid.extra = laid.code.size();
    laid.code.insert(laid.code.end(), extra.begin(), extra.end());
    const std::vector<uint8_t> tail = generatedCode(laid.code.size() < 40000 ? 40000 - laid.code.size() : 16, 82);
    laid.code.insert(laid.code.end(), tail.begin(), tail.end());
    return laid;
}

// Two versions of laid-out functions as PE files, each row the 12 bytes
// before the byte at `operand` into the old version's function of its
// number, read as a signed offset: `oldTruth` there, `newTruth` in the new
// version.
Shape offsetRows(const LaidOut &old, const LaidOut &grown, size_t operand, uint32_t oldTruth, uint32_t newTruth) {
    const PeImage before = peImage(old.code, std::vector<uint8_t>(4096), 0);
    Shape shape;
    shape.oldBytes = before.bytes;
    shape.newBytes = peImage(grown.code, std::vector<uint8_t>(4096), 0).bytes;
    shape.table = ADDRESS_TABLE;
    for (int32_t row = 0; row < ADDRESS_ROW_COUNT; ++row) {
        const size_t at = before.codeOffset + old.sites[static_cast<size_t>(row)] + operand;
        rowBefore(shape.table, row, shape.oldBytes, at - 12, 12);
        shape.table.rows[row].kind = 4;  // the byte after the match, signed
        shape.truth[0][row] = oldTruth;
        shape.truth[1][row] = newTruth;
    }
    return shape;
}

// 8 times `mov eax, imm32`, the immediates from `seed`: code of a
// function's own.
std::vector<uint8_t> ownCode(uint32_t seed) {
    const std::vector<uint8_t> words = distinctWords(8, seed);
    std::vector<uint8_t> code;
    for (size_t w = 0; w < 8; ++w) {
        code.push_back(0xb8);
        code.insert(code.end(), words.begin() + static_cast<long>(4 * w), words.begin() + static_cast<long>(4 * w + 4));
    }
    return code;
}

// A loop that sets up a list in each of the shards of an array, 15 such
// functions, each after 40 bytes of code of its own in each version,
// `push ebp; mov ebp, esp; push ebx; call f(j); lea eax, [ebx+0xc]; mov
// [ebx+0x3c], esi; add ebx, 0x40; mov dword [ebx-0xc], j+1; mov
// [ebx-0x28], eax; mov [ebx-0x24], eax; sub edi, 1; jae (to the add); pop
// ebx; pop ebp; ret`. In the new version each shard holds a second list:
// the first is set up before the `add` (`mov [ebx+0x18], eax; mov
// [ebx+0x1c], eax`), and the second's stores (`mov [ebx-0x2c], eax; mov
// [ebx-0x28], eax`) stand where the first's stood. Each row reads the
// offset of the first list's last store, its 1 byte, from the 12 bytes
// before it: 0xdc (-0x24), then 0x1c. Where its bytes stood, the code now
// stores the other list's member, and the call before it stands 9 bytes
// farther.
Shape aStoreOfAnotherMemberWhereTheOperandStood() {
    constexpr size_t OWN = 40;              // the function's own code, before the call
    constexpr size_t OPERAND = OWN + 30;    // where the operand stands in an old function
    const auto rel = [](size_t from, size_t to) { return static_cast<uint32_t>(to - (from + 4)); };
    const auto build = [&](bool grown) {
        std::vector<std::vector<uint8_t>> functions;
        std::vector<uint8_t> callees;
        for (size_t j = 0; j < ADDRESS_ROW_COUNT; ++j) {
            const uint8_t k = static_cast<uint8_t>(j + 1);
            std::vector<uint8_t> function = ownCode(static_cast<uint32_t>(grown ? 200 + j : 100 + j));
            const std::vector<uint8_t> start = {0x55, 0x8b, 0xec, 0x53, 0xe8, 0, 0, 0, 0, 0x8d, 0x43, 0x0c};
            function.insert(function.end(), start.begin(), start.end());
            const std::vector<uint8_t> middle =
                grown ? std::vector<uint8_t>{0x89, 0x73, 0x6c, 0x89, 0x43, 0x18, 0x89, 0x43, 0x1c, 0x8d,
                                             0x43, 0x38, 0x83, 0xc3, 0x70, 0xc7, 0x43, 0xf4, k,    0,
                                             0,    0,    0x89, 0x43, 0xd4, 0x89, 0x43, 0xd8}
                      : std::vector<uint8_t>{0x89, 0x73, 0x3c, 0x83, 0xc3, 0x40, 0xc7, 0x43, 0xf4, k,
                                             0,    0,    0,    0x89, 0x43, 0xd8, 0x89, 0x43, 0xdc};
            function.insert(function.end(), middle.begin(), middle.end());
            const std::vector<uint8_t> end = {0x83, 0xef, 0x01, 0x0f, 0x83, 0, 0, 0, 0, 0x5b, 0x5d, 0xc3};
            const size_t jae = function.size() + 5;
            function.insert(function.end(), end.begin(), end.end());
            // The loop runs from the `add` on: its jump the same in both.
            put32(function, jae, rel(jae, OWN + 12 + (grown ? 12 : 3)));
            functions.push_back(function);
            const std::vector<uint8_t> body = {0x55, 0x8b, 0xec, 0xb8, k,    0,    0,    0,
                                               0x5d, 0xc3, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc};
            callees.insert(callees.end(), body.begin(), body.end());
        }
        LaidOut laid = layOut(functions, callees);
        for (size_t j = 0; j < ADDRESS_ROW_COUNT; ++j) {
            const size_t call = laid.sites[j] + OWN + 5;
            put32(laid.code, call, rel(call, laid.extra + 16 * j));
        }
        return laid;
    };
    return offsetRows(build(false), build(true), OPERAND, 0xffffffdc, 0x1c);
}

// Constructors that set up a member each, 15 of them, each after code of
// its own: `push ebp; mov ebp, esp; mov dword [ebx+0x20], 0x10+j; mov
// dword [ebx+0x24], 1; pop ebp; ret`. In the new version a member was
// inserted before the second: `mov dword [ebx+0x24], 0x200000; mov dword
// [ebx+0x28], 1`. Each row reads the offset of the store of 1 from the 12
// bytes before it: 0x24, then 0x28. Its bytes, the offset among them,
// still stand once in the new version, at the new member's store, which
// stores another constant.
Shape aMemberInsertedBeforeTheOperand() {
    constexpr size_t OWN = 40;
    constexpr size_t OPERAND = OWN + 3 + 7 + 2;  // the second store's displacement
    const auto build = [&](bool grown) {
        std::vector<std::vector<uint8_t>> functions;
        for (size_t j = 0; j < ADDRESS_ROW_COUNT; ++j) {
            std::vector<uint8_t> function = ownCode(static_cast<uint32_t>(grown ? 400 + j : 500 + j));
            const std::vector<uint8_t> first = {0x55, 0x8b, 0xec, 0xc7, 0x43, 0x20, static_cast<uint8_t>(0x10 + j),
                                                0,    0,    0};
            function.insert(function.end(), first.begin(), first.end());
            if (grown) {
                const std::vector<uint8_t> inserted = {0xc7, 0x43, 0x24, 0x00, 0x00, 0x20, 0x00};
                function.insert(function.end(), inserted.begin(), inserted.end());
            }
            const std::vector<uint8_t> second = {0xc7, 0x43, static_cast<uint8_t>(grown ? 0x28 : 0x24), 1, 0, 0, 0,
                                                 0x5d, 0xc3};
            function.insert(function.end(), second.begin(), second.end());
            functions.push_back(function);
        }
        return layOut(functions, {});
    };
    return offsetRows(build(false), build(true), OPERAND, 0x24, 0x28);
}

// Functions that read globals, 15 of them, each after calling through a
// slot of its own (`call dword ptr [slot]; mov eax, [ebp+8]; mov eax,
// [global]`), and in the new version 0x40 bytes of data inserted before
// them all, which moved on by as much. Row 9's slot is a member of row 0's
// global, 8 bytes into it, and the byte right after its own global
// changed, so that its run is made before it. Two other functions read a
// variable 4 bytes into row 0's global, which in the new version `apart`
// moves 0x200 bytes on: then the map of data shows the global and the
// bytes 8 into it apart. Each row is the 16 bytes before its global.
Shape aMemberOfAGlobal(bool apart) {
    constexpr uint32_t FIRST = 0x80;  // where row 0's global stands in the data
    const PeImage layout = siblingLayout();
    const auto site = [](size_t j) { return 12000 + 1000 * j; };
    const auto global = [&](size_t j, uint32_t moved) {
        return layout.dataAddress + FIRST + moved + (j == 0 ? 0 : 0x100 + 0x10 * static_cast<uint32_t>(j));
    };
    const auto slot = [&](size_t j, uint32_t moved) {
        return j == 9 ? global(0, moved) + 8 : layout.dataAddress + 0x300 + moved + 4 * static_cast<uint32_t>(j);
    };
    constexpr size_t OPERAND = 22;  // where each function's global stands in it
    const auto write = [&](std::vector<uint8_t> &code, uint32_t moved, uint32_t between) {
        for (size_t j = 0; j < ADDRESS_ROW_COUNT; ++j) {
            std::vector<uint8_t> function = {0xcc, 0xcc, 0xcc, 0xcc, 0x55, 0x8b, 0xec, 0xb8,
                                             static_cast<uint8_t>(j), 0, 0, 0, 0xff, 0x15, 0, 0,
                                             0, 0, 0x8b, 0x45, 0x08, 0xa1, 0, 0,
                                             0, 0, 0x5d, 0xc3};
            put32(function, 14, slot(j, moved));
            put32(function, OPERAND, global(j, moved));
            std::copy(function.begin(), function.end(), code.begin() + static_cast<long>(site(j)));
        }
        for (const size_t at : {30000, 31000}) {
            std::vector<uint8_t> reads = {0xcc, 0xcc, 0xcc, 0xcc, 0x55, 0x8b, 0xec, 0xa1, 0, 0, 0, 0, 0x5d, 0xc3};
            put32(reads, 8, global(0, moved) + between);
            std::copy(reads.begin(), reads.end(), code.begin() + static_cast<long>(at));
        }
    };
    std::vector<uint8_t> code = generatedCode(40000, 71);
    std::vector<uint8_t> newCode = code;
    write(code, 0, 4);
    write(newCode, 0x40, apart ? 0x200 : 4);
    newCode[site(9) + OPERAND + 4] ^= 0x01;
    const std::vector<uint8_t> data = distinctWords(1024, 17);
    std::vector<uint8_t> newData = data;
    const std::vector<uint8_t> inserted = distinctWords(16, 18);
    newData.insert(newData.begin() + FIRST, inserted.begin(), inserted.end());
    newData.resize(data.size());
    return rowsBefore(
        code, newCode, data, newData, [&](size_t j) { return site(j) + OPERAND; },
        [&](int version, size_t j) { return global(j, version == 0 ? 0 : 0x40); });
}

// The suggest tests' pair as a shape: rows 12 and 13 add row 11's value.
Shape pairShape(const GameVersion &oldVersion, const GameVersion &newVersion) {
    Shape shape = {oldVersion.bytes, newVersion.bytes, ADDRESS_TABLE, {}};
    const GameVersion *versions[2] = {&oldVersion, &newVersion};
    for (int32_t v = 0; v < 2; ++v) {
        for (int32_t row = 0; row < ADDRESS_ROW_COUNT; ++row) {
            const uint32_t operand = versions[v]->operands[row];
            const uint32_t value = valueLayout(ADDRESS_TABLE.rows[row].kind).width == 1
                                       ? static_cast<uint32_t>(static_cast<int8_t>(operand))
                                       : operand;
            shape.truth[v][row] = value + (ADDRESS_TABLE.rows[row].addRow11 ? versions[v]->operands[11] : 0);
        }
    }
    return shape;
}

// The suggest tests' pair, with row 14's code where no anchor of the map
// reaches in the new version, and the old version's code around its
// operand copied whole elsewhere there, with another member's offset: its
// bytes match once, at the copy, where nothing proves its code went. With
// `farByte`, the copy's row has one byte changed, far from the operand.
Shape aCopyWhereTheMapIsSilent(bool farByte = false) {
    GameVersion oldVersion;
    GameVersion newVersion;
    suggestTestPair(&oldVersion, &newVersion);
    const size_t operand = operandOf(14, newVersion.rows[14]);
    const size_t oldOperand = operandOf(14, oldVersion.rows[14]);
    silenceMap(newVersion, operand);
    constexpr size_t COPY = 0x2000 + 96;
    std::copy(oldVersion.bytes.begin() + static_cast<long>(oldOperand - 96),
              oldVersion.bytes.begin() + static_cast<long>(oldOperand + 96), newVersion.bytes.begin() + COPY - 96);
    put32(newVersion.bytes, COPY, oldVersion.operands[14] + 4);
    if (farByte) {
        newVersion.bytes[COPY - 17] ^= 0x20;
    }
    return pairShape(oldVersion, newVersion);
}

// The suggest tests' pair, with row 14's code where no anchor of the map
// reaches, and the bytes around its operand, as far as its anchors reach,
// copied elsewhere in the new version; at the real place one byte more
// changed than in the copy, so that the copy leads it by one byte.
Shape oneByteLead() {
    GameVersion oldVersion;
    GameVersion newVersion;
    suggestTestPair(&oldVersion, &newVersion);
    const size_t operand = operandOf(14, newVersion.rows[14]);
    silenceMap(newVersion, operand);
    std::copy(newVersion.bytes.begin() + static_cast<long>(operand - 96),
              newVersion.bytes.begin() + static_cast<long>(operand + 96), newVersion.bytes.begin() + 0x2000);
    newVersion.bytes[operand - 20] ^= 0x01;
    return pairShape(oldVersion, newVersion);
}

// The suggest tests' pair, with 3 bytes inserted 6 bytes before row 14's
// operand and 3 removed right after it: between the two, where no anchor
// fits, the map says the code stayed, 3 bytes short of where it went.
Shape netZero() {
    GameVersion oldVersion;
    GameVersion newVersion;
    suggestTestPair(&oldVersion, &newVersion);
    const size_t operand = operandOf(14, newVersion.rows[14]);
    std::vector<uint8_t> &bytes = newVersion.bytes;
    bytes.erase(bytes.begin() + static_cast<long>(operand + 4), bytes.begin() + static_cast<long>(operand + 7));
    bytes.insert(bytes.begin() + static_cast<long>(operand - 6), {0x8b, 0x45, 0xf8});
    return pairShape(oldVersion, newVersion);
}

// The copy where the map is silent, its row with one byte changed far
// from the operand: the bytes around the operand and its anchors both put
// it at the copy.
Shape bytesAloneAtACopy() { return aCopyWhereTheMapIsSilent(true); }

// The suggest tests' pair, row 14 as its last 5 bytes (so that it is ok in
// both versions), and in the new version every second byte changed within
// 64 bytes on each side of its operand but for those 5: the map still
// tells, from farther out, and nothing else.
Shape onlyTheMapTells() {
    GameVersion oldVersion;
    GameVersion newVersion;
    suggestTestPair(&oldVersion, &newVersion);
    const size_t operand = operandOf(14, newVersion.rows[14]);
    for (size_t k = 0; k < 64; k += 2) {
        newVersion.bytes[operand + 4 + k] ^= 0x01;
        if (k + 6 <= 64) {
            newVersion.bytes[operand - 6 - k] ^= 0x01;
        }
    }
    Shape shape = pairShape(oldVersion, newVersion);
    rowBefore(shape.table, 14, shape.oldBytes, operandOf(14, oldVersion.rows[14]) - 5, 5);
    return shape;
}

// Siblings that read the members of one structure, a member inserted at
// its front: 16 functions `push ebp; mov ebp, esp; push esi; mov esi,
// [ebp+8]; call f(j); mov eax, [esi+4j]; mov ecx, [esi+4j+64]; ...`, each
// calling a callee of its own, each row the 5 bytes after the first
// member's offset, read as a byte. In the new version the siblings moved
// by 100 bytes, their callees by 140, and every sibling reads the members
// after the ones it read: the bytes of each sibling, its offsets included,
// now stand at the sibling before it, where each row is ok, and the map,
// the bytes around and the anchors, which hold the offsets, go there too.
// Only the call beside the operand, to another callee there, tells.
constexpr size_t OWN_CALLEES = 30000;
Shape siblingsOfAGrownStructure() {
    Shape shape;
    std::vector<uint8_t> code = generatedCode(40000, 21);
    const auto sibling = [](size_t j) { return SIBLINGS + 32 * j; };
    const auto callee = [](size_t j) { return OWN_CALLEES + 16 * j; };
    const auto write = [&](std::vector<uint8_t> &bytes, size_t at, size_t calls, uint8_t member) {
        std::vector<uint8_t> function = {0x55, 0x8b, 0xec, 0x56, 0x8b, 0x75, 0x08, 0xe8, 0, 0, 0, 0, 0x8b, 0x46,
                                         member, 0x8b, 0x4e, static_cast<uint8_t>(member + 64), 0x5e, 0x5d, 0xc3};
        function.resize(32, 0xcc);
        put32(function, 8, static_cast<uint32_t>(calls - (at + 12)));
        std::copy(function.begin(), function.end(), bytes.begin() + static_cast<long>(at));
    };
    for (size_t j = 0; j < 16; ++j) {
        std::vector<uint8_t> function = {0x55, 0x8b, 0xec, 0xb8, static_cast<uint8_t>(j), 0, 0, 0, 0x5d, 0xc3};
        function.resize(16, 0xcc);
        std::copy(function.begin(), function.end(), code.begin() + static_cast<long>(callee(j)));
        write(code, sibling(j), callee(j), static_cast<uint8_t>(4 * j));
    }
    std::vector<uint8_t> newCode = code;
    const std::vector<uint8_t> more = generatedCode(140, 22);
    newCode.insert(newCode.begin() + 24000, more.begin() + 100, more.end());
    newCode.insert(newCode.begin() + 8000, more.begin(), more.begin() + 100);
    for (size_t j = 0; j < 16; ++j) {
        write(newCode, sibling(j) + 100, callee(j) + 140, static_cast<uint8_t>(4 * j + 4));
    }
    const PeImage before = peImage(code, std::vector<uint8_t>(4096), 0);
    shape.oldBytes = before.bytes;
    shape.newBytes = peImage(newCode, std::vector<uint8_t>(4096), 0).bytes;
    shape.table = ADDRESS_TABLE;
    for (int32_t row = 0; row < ADDRESS_ROW_COUNT; ++row) {
        const size_t j = static_cast<size_t>(row) + 1;
        rowBefore(shape.table, row, shape.oldBytes, before.codeOffset + sibling(j) + 15, 5);
        shape.table.rows[row].kind = operandKind(1, false);
        shape.truth[0][row] = static_cast<uint32_t>(4 * j);
        shape.truth[1][row] = static_cast<uint32_t>(4 * j + 4);
    }
    return shape;
}

// A switch whose 17 cases compile alike, `mov eax, [esp+4]; mov eax,
// [eax+0x100+4i]; mov ecx, [eax+0x140+4i]; ret`, reached through a table
// of jumps in the data, each row the 6 bytes after the first member's
// offset, read as the 4 bytes before them. In the new version the code
// moved by 100 bytes, the table's entries with it, and every case reads
// the members after the ones it read: the bytes of each case, its offsets
// included, now stand at the case before it, where each row is ok, and
// the map, the bytes around and the anchors go there too. Only the table
// tells: that is another case.
constexpr size_t CASES = SIBLINGS;
Shape aSwitchOfAlikeCases() {
    Shape shape;
    std::vector<uint8_t> code = generatedCode(40000, 31);
    const PeImage layout = siblingLayout();
    const uint32_t table = layout.dataAddress + 0x100;
    const auto write = [&](std::vector<uint8_t> &bytes, std::vector<uint8_t> &data, size_t moved, uint32_t grown) {
        std::vector<uint8_t> jump = {0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc,
                                     0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xff, 0x24, 0x85, 0,    0,    0};
        jump.resize(32, 0xcc);
        put32(jump, 19, table);
        std::copy(jump.begin(), jump.end(), bytes.begin() + static_cast<long>(CASES + moved - 32));
        for (uint32_t i = 0; i < 17; ++i) {
            std::vector<uint8_t> block = {0x8b, 0x44, 0x24, 0x04, 0x8b, 0x80, 0, 0, 0, 0, 0x8b, 0x88, 0, 0, 0, 0, 0xc3};
            put32(block, 6, 0x100 + 4 * i + grown);
            put32(block, 12, 0x140 + 4 * i + grown);
            block.resize(32, 0xcc);
            const size_t at = CASES + moved + 32 * i;
            std::copy(block.begin(), block.end(), bytes.begin() + static_cast<long>(at));
            put32(data, 0x100 + 4 * i, layout.codeAddress + static_cast<uint32_t>(at));
        }
    };
    std::vector<uint8_t> data = distinctWords(1024, 5);
    write(code, data, 0, 0);
    std::vector<uint8_t> newCode = movedOn(code, 32);
    std::vector<uint8_t> newData = data;
    write(newCode, newData, 100, 4);
    const PeImage before = peImage(code, data, 0);
    shape.oldBytes = before.bytes;
    shape.newBytes = peImage(newCode, newData, 0).bytes;
    shape.table = ADDRESS_TABLE;
    for (int32_t row = 0; row < ADDRESS_ROW_COUNT; ++row) {
        const uint32_t i = static_cast<uint32_t>(row) + 1;
        rowBefore(shape.table, row, shape.oldBytes, before.codeOffset + CASES + 32 * i + 10, 6);
        shape.table.rows[row].kind = operandKind(4, false);
        shape.truth[0][row] = 0x100 + 4 * i;
        shape.truth[1][row] = 0x100 + 4 * i + 4;
    }
    return shape;
}

std::vector<NamedImage> imagesOf(const Shape &shape) {
    return {{"old", imageOf(shape.oldBytes)}, {"new", imageOf(shape.newBytes)}};
}

// What a row resolves to in each version, as the updater resolves `table`.
AddressValues valuesIn(const std::vector<uint8_t> &bytes, const AddressTable &table) {
    return resolveAddresses(imageOf(bytes), table, PLAIN_SEARCH, nullptr, nullptr).values;
}

// No row that the suggested table finds reads what it does not truly
// read; the rows it cannot prove are none.
void expectNoWrongValue(const Shape &shape, const Suggestion &suggestion, const char *name) {
    const std::vector<uint8_t> *versions[2] = {&shape.oldBytes, &shape.newBytes};
    for (int32_t v = 0; v < 2; ++v) {
        const AddressValues values = valuesIn(*versions[v], suggestion.table);
        for (int32_t row = 0; row < ADDRESS_ROW_COUNT; ++row) {
            if (suggestion.rows[row].outcome == SUGGEST_NONE) {
                continue;
            }
            EXPECT_EQ(static_cast<uint32_t>(values.values[row]), shape.truth[v][row])
                << name << ", row " << row << " in version " << v;
        }
    }
    EXPECT_TRUE(suggestion.failures.empty()) << name;
}

// The shape suggested both ways, remade and with --keep, each checked to
// read no wrong value, then held to `check`.
void forBothWays(const Shape &shape, const std::function<void(const Suggestion &, bool keep)> &check) {
    for (const bool keep : {false, true}) {
        const Suggestion suggestion = suggestTable(shape.table, imagesOf(shape), SuggestOptions{keep});
        expectNoWrongValue(shape, suggestion, keep ? "kept" : "remade");
        check(suggestion, keep);
    }
}

// Every row of the shape made anew in `suggestion`, none reading a wrong
// value, each at its place in the old version and `moved` bytes on in the
// new one.
void expectEveryRowNewIn(const Shape &shape, const Suggestion &suggestion, int64_t moved) {
    expectNoWrongValue(shape, suggestion, "made");
    for (int32_t row = 0; row < ADDRESS_ROW_COUNT; ++row) {
        const SuggestedRow &suggested = suggestion.rows[row];
        EXPECT_EQ(suggested.outcome, SUGGEST_NEW) << row << ": " << failureText(suggested.failure, {"old", "new"});
        ASSERT_EQ(suggested.places.size(), 2u);
        EXPECT_EQ(suggested.places[1].offset, suggested.places[0].offset + moved) << row;
    }
}

// The same of the shape suggested anew.
void expectEveryRowNewAt(const Shape &shape, int64_t moved) {
    expectEveryRowNewIn(shape, suggestTable(shape.table, imagesOf(shape), SuggestOptions{false}), moved);
}

// Every row of the shape kept or shortened, both ways, none reading a
// wrong value, each `moved` bytes on in the new version.
void expectEveryRowKeptAt(const Shape &shape, int64_t moved) {
    forBothWays(shape, [&](const Suggestion &suggestion, bool) {
        for (int32_t row = 0; row < ADDRESS_ROW_COUNT; ++row) {
            const SuggestedRow &suggested = suggestion.rows[row];
            EXPECT_TRUE(suggested.outcome == SUGGEST_KEPT || suggested.outcome == SUGGEST_SHORTENED)
                << row << " " << suggestOutcomeWord(suggested.outcome) << ": "
                << failureText(suggested.failure, {"old", "new"});
            EXPECT_TRUE(suggested.notKept.empty()) << row;
            ASSERT_EQ(suggested.places.size(), 2u);
            EXPECT_EQ(suggested.places[1].offset, suggested.places[0].offset + moved) << row;
        }
    });
}

// A moved line of the report across versions as both printers show it:
// moved, with one reason in both, its code, and where its code went.
void expectMovedLine(const Findings &report, int32_t row, const char *code, int64_t wentTo) {
    const char *key = report.table.rows[row].keyName;
    const std::string text = TEXT_PRINTER.print(report);
    EXPECT_NE(text.find(std::string(key) + " "), std::string::npos);
    const nlohmann::json json = nlohmann::json::parse(JSON_PRINTER.print(report));
    const nlohmann::json &line = json["images"][1]["lines"][NAME_PROBE_COUNT + row];
    EXPECT_EQ(line["key"], key);
    EXPECT_EQ(line["status"], "moved");
    EXPECT_NE(text.find(" moved: " + line["reason"].get<std::string>() + "\n"), std::string::npos) << text;
    EXPECT_EQ(line["code"], code);
    EXPECT_EQ(line["wentTo"], wentTo < 0 ? nlohmann::json() : nlohmann::json(wentTo));
    EXPECT_EQ(json["exitCode"], report.exitCode);
}

TEST(SuggestShapes, SiblingsAreRemadeWhereTheirCodeWent) {
    const Shape shape = siblings();
    // The table works on the old version, and on the new one every row but
    // the last reads the next sibling's global: ok by its bytes alone.
    const AddressValues before = valuesIn(shape.oldBytes, shape.table);
    const AddressValues wrong = valuesIn(shape.newBytes, shape.table);
    for (int32_t row = 0; row < ADDRESS_ROW_COUNT; ++row) {
        EXPECT_EQ(static_cast<uint32_t>(before.values[row]), shape.truth[0][row]) << row;
        if (row < 14) {
            EXPECT_EQ(static_cast<uint32_t>(wrong.values[row]), shape.truth[1][row + 1]) << row;
        }
    }
    forBothWays(shape, [&](const Suggestion &suggestion, bool keep) {
        // Not kept, and why: its match is not where the map puts its code.
        const SuggestedRow &row3 = suggestion.rows[3];
        const RowFacts first =
            resolveAddresses(imageOf(shape.newBytes), shape.table, PLAIN_SEARCH, nullptr, nullptr).rows[3];
        EXPECT_EQ(row3.notKept, std::vector<Cause>{causeWith(CAUSE_NOT_WHERE_CODE_WENT, 1, 0, [&](Cause &c) {
                      c.match = MatchFacts{first.matchOffset, first.matchOffset - 32};
                  })});
        int32_t made = 0;
        for (const SuggestedRow &row : suggestion.rows) {
            made += row.outcome == SUGGEST_NEW;
        }
        EXPECT_EQ(made, 15) << keep;
    });
    // The report across versions: moved, never ok.
    const Findings report = analyse(ANALYSIS_REPORT, imagesOf(shape), shape.table);
    for (int32_t row = 0; row < 14; ++row) {
        EXPECT_EQ(report.reports[1].lines[NAME_PROBE_COUNT + row].status, SCAN_MOVED) << row;
    }
    EXPECT_EQ(report.reports[1].lines[NAME_PROBE_COUNT + 14].status, SCAN_NOT_FOUND);
    EXPECT_EQ(report.exitCode, EXIT_SOME_NOT_FOUND);
    const ScanLine &line = report.reports[1].lines[NAME_PROBE_COUNT + 2];
    EXPECT_EQ(line.wentTo, line.firstOffset - 32);
    expectMovedLine(report, 2, "not_where_code_went", line.wentTo);
}

// The bytes that move with other code and data are no evidence: with them
// left out, the siblings read the same, and the map follows the code
// around them, which moved by 100 bytes, to each sibling's own place; no
// row is kept or made at the next sibling, where its bytes stand whole.
TEST(SuggestShapes, SiblingsWithOneCalleeAreNoPlace) {
    const Shape shape = siblingsWithOneCallee();
    const AddressValues wrong = valuesIn(shape.newBytes, shape.table);
    for (int32_t row = 0; row < ADDRESS_ROW_COUNT; ++row) {
        EXPECT_EQ(static_cast<uint32_t>(wrong.values[row]), shape.truth[0][row]) << row;
    }
    forBothWays(shape, [&](const Suggestion &suggestion, bool) {
        const AddressResolution matches =
            resolveAddresses(imageOf(shape.newBytes), shape.table, PLAIN_SEARCH, nullptr, nullptr);
        for (int32_t row = 0; row < ADDRESS_ROW_COUNT; ++row) {
            const int64_t match = matches.rows[row].matchOffset;
            const Cause elsewhere =
                causeWith(CAUSE_NOT_WHERE_CODE_WENT, 1, 0, [&](Cause &c) { c.match = MatchFacts{match, match - 32}; });
            EXPECT_EQ(suggestion.rows[row].notKept, std::vector<Cause>{elsewhere}) << row;
            // Nor is it made at its own place: no run holds there (the
            // call's displacement changed), or the bytes around it and its
            // anchors, which agree better with the next sibling, disagree
            // with the map.
            EXPECT_EQ(suggestion.rows[row].outcome, SUGGEST_NONE) << row;
        }
    });
}

TEST(SuggestShapes, ATableGrownInCodeAndDataIsToldByTheValuesOnly) {
    const Shape shape = tableGrown();
    forBothWays(shape, [&](const Suggestion &suggestion, bool) {
        const AddressResolution matches =
            resolveAddresses(imageOf(shape.newBytes), shape.table, PLAIN_SEARCH, nullptr, nullptr);
        for (int32_t row = 0; row < ADDRESS_ROW_COUNT; ++row) {
            const SuggestedRow &suggested = suggestion.rows[row];
            EXPECT_EQ(suggested.outcome, SUGGEST_NONE) << row;
            // The map, which reads what the code refers to, follows each
            // sibling 4 siblings on; its old bytes stand at the old place.
            const int64_t match = matches.rows[row].matchOffset;
            EXPECT_EQ(suggested.notKept, std::vector<Cause>{causeWith(CAUSE_NOT_WHERE_CODE_WENT, 1, 0, [&](Cause &c) {
                          c.match = MatchFacts{match, match + 64};
                      })})
                << row;
            // There no run holds: the bytes on both sides hold the entries
            // of the siblings beside it, which moved, and the shorter runs
            // stand at every sibling alike (the first that has them: the
            // second before it, the first after it).
            const int64_t first = static_cast<int64_t>(peImage(std::vector<uint8_t>(1), {}, 0).codeOffset) + 12000 + 4;
            EXPECT_EQ(suggested.failure.kind, FAILURE_NO_RUN) << row;
            EXPECT_EQ(suggested.failure.causes,
                      (std::vector<Cause>{causeWith(CAUSE_SIDE_DIFFERS, 1, 0,
                                                    [&](Cause &c) {
                                                        c.run.byte = 16;
                                                        c.run.shorterLength = 15;
                                                        c.run.shorterPlace = first + 16 - 15;
                                                        c.run.shorterImage = 0;
                                                    }),
                                          causeWith(CAUSE_SIDE_DIFFERS, 1, 0, [&](Cause &c) {
                                              c.run.byte = 13;
                                              c.run.shorterLength = 12;
                                              c.run.shorterPlace = first + 4;
                                              c.run.shorterImage = 0;
                                          })}))
                << row;
        }
    });
    // The report across versions: moved, never ok; the map, which reads
    // what the code refers to, tells where each went.
    const Findings report = analyse(ANALYSIS_REPORT, imagesOf(shape), shape.table);
    for (int32_t row = 0; row < ADDRESS_ROW_COUNT; ++row) {
        const ScanLine &line = report.reports[1].lines[NAME_PROBE_COUNT + row];
        EXPECT_EQ(line.status, SCAN_MOVED) << row;
        EXPECT_EQ(line.wentTo, line.firstOffset + 64) << row;
    }
    EXPECT_EQ(report.exitCode, EXIT_SOME_AMBIGUOUS);
    const ScanLine &fifth = report.reports[1].lines[NAME_PROBE_COUNT + 5];
    expectMovedLine(report, 5, "not_where_code_went", fifth.firstOffset + 64);
    // Given up, each row still matches where its code did not go: said in
    // the check's report, counted, and stopping a build it is pasted into.
    const Findings made = analyse(ANALYSIS_SUGGEST, imagesOf(shape), shape.table);
    ASSERT_EQ(made.suggestion.givenUp.size(), static_cast<size_t>(ADDRESS_ROW_COUNT));
    for (int32_t row = 0; row < ADDRESS_ROW_COUNT; ++row) {
        EXPECT_EQ(made.suggestion.check[1].lines[NAME_PROBE_COUNT + row].status, SCAN_MOVED) << row;
        EXPECT_EQ(made.suggestion.givenUp[static_cast<size_t>(row)].row, row);
        EXPECT_EQ(made.suggestion.givenUp[static_cast<size_t>(row)].image, 1);
    }
    EXPECT_EQ(made.exitCodes[1], EXIT_SOME_AMBIGUOUS);
    const std::string text = TEXT_PRINTER.print(made);
    const std::string key = shape.table.rows[5].keyName;
    EXPECT_NE(text.find("\n#error \"" + key + " is given up, and its bytes still match in new at "), std::string::npos)
        << text;
    EXPECT_NE(text.find("     its bytes still match in new at "), std::string::npos);
    EXPECT_NE(text.find("Rows given up that still match, where the updater would read them:\n  " +
                        std::string(shape.table.rows[0].keyName) + " in new at "),
              std::string::npos);
    const nlohmann::json json = nlohmann::json::parse(JSON_PRINTER.print(made));
    EXPECT_EQ(json["rows"][5]["stillMatches"][0]["image"], "new");
    EXPECT_EQ(json["rows"][5]["stillMatches"][0]["status"], "moved");
}

// The map reads what the code refers to: siblings alike but for their
// globals go where their globals say, and their rows are kept there.
TEST(SuggestShapes, SiblingsThatDifferInTheirGlobalsAreKeptWhereTheyWent) {
    expectEveryRowKeptAt(siblingsOfOneGlobalEach(), 100);
}

// Siblings alike but for the vtables they store, which nothing else
// refers to, went as they were between the code on their two sides: the
// rows are kept where they went.
TEST(SuggestShapes, SiblingsThatWentAsTheyWereAreKeptWhereTheyWent) {
    expectEveryRowKeptAt(siblingsThatStoreTheirVtables(), 100);
}

// A row is not shortened to a run that stands once only by bytes that
// move with other code. Where the other side has a run that holds none of
// them (`ret`, the padding and the next sibling's `push j + 1`), the row
// is remade there; where that side holds an address too, it is remade as
// the shortest run on its side that stands once without them, `push j`
// among its bytes.
TEST(SuggestShapes, ARowIsNotShortenedToBytesThatMove) {
    for (const bool storedAfter : {false, true}) {
        const Shape shape = siblingsApartByAnAddressOnly(storedAfter);
        const Suggestion suggestion = suggestTable(shape.table, imagesOf(shape), SuggestOptions{false});
        expectNoWrongValue(shape, suggestion, storedAfter ? "stored after" : "ret after");
        for (int32_t row = 0; row < ADDRESS_ROW_COUNT; ++row) {
            const SuggestedRow &suggested = suggestion.rows[row];
            EXPECT_EQ(suggested.outcome, SUGGEST_SHORTENED)
                << storedAfter << " " << row << " " << suggestOutcomeWord(suggested.outcome);
            const AddressSignature &made = suggestion.table.rows[row];
            if (storedAfter) {
                EXPECT_EQ(made.length, 15) << row;
                EXPECT_EQ(made.signature[0], static_cast<uint8_t>(2 + row)) << row;
            } else {
                EXPECT_EQ(made.length, 14) << row;
                EXPECT_EQ(made.signature[0], 0xc3) << row;
                EXPECT_EQ(made.signature[13], static_cast<uint8_t>(3 + row)) << row;
            }
        }
    }
}

// A near copy that differs from a row's run in a byte that does not move
// is other code, which the next release does not make the same by moving
// code: the 5 bytes of each sibling's run are its row. One that differs
// in an address is a sibling that the next release may make exact when
// the data moves: each row is none, its bytes before the operand near
// copies at every length below the margin.
TEST(SuggestShapes, ANearCopyInASteadyByteIsNoMargin) {
    const Shape steady = siblingsApartByOneByte(true);
    const Suggestion made = suggestTable(steady.table, imagesOf(steady), SuggestOptions{false});
    expectEveryRowNewIn(steady, made, 100);
    for (int32_t row = 0; row < ADDRESS_ROW_COUNT; ++row) {
        EXPECT_EQ(made.table.rows[row].length, 5) << row;
    }
    const Shape moving = siblingsApartByOneByte(false);
    const Suggestion refused = suggestTable(moving.table, imagesOf(moving), SuggestOptions{false});
    expectNoWrongValue(moving, refused, "an address apart");
    for (int32_t row = 0; row < ADDRESS_ROW_COUNT; ++row) {
        const SuggestedRow &suggested = refused.rows[row];
        ASSERT_EQ(suggested.outcome, SUGGEST_NONE) << row << " " << suggestOutcomeWord(suggested.outcome);
        ASSERT_EQ(suggested.failure.kind, FAILURE_NO_RUN) << row;
        EXPECT_EQ(suggested.failure.causes[0].code, CAUSE_SIDE_NEAR_COPY) << row;
    }
}

// The guard is the operand's own instruction: a changed instruction before
// `cmp eax, imm32` leaves its place where the map puts it.
TEST(SuggestShapes, TheInstructionBeforeIsNoPartOfTheGuard) { expectEveryRowNewAt(anotherModRMBefore(), 100); }

// A call through a thunk goes where the thunk of the same import went,
// whatever the thunks' bytes say: the rows are made where their code went.
TEST(SuggestShapes, AThunkIsNamedByItsImport) { expectEveryRowNewAt(callsThroughThunks(), 0); }

// A call through the thunk of another import is no place, said by the
// imports' names, in the text and in JSON.
TEST(SuggestShapes, ACallOfAnotherImportIsSaidByItsName) {
    const Shape shape = callsThroughThunks(6);  // each calls the import before the one it called
    const Findings made = analyse(ANALYSIS_SUGGEST, imagesOf(shape), shape.table);
    ASSERT_EQ(made.suggestion.rows[0].outcome, SUGGEST_NONE);
    ASSERT_EQ(made.suggestion.rows[0].failure.causes[0].code, CAUSE_NEIGHBOUR_DIFFERS);
    const std::string text = TEXT_PRINTER.print(made);
    EXPECT_NE(text.find(" (KERNEL32.dll!Function6's thunk), which went to "), std::string::npos) << text;
    EXPECT_NE(text.find(" (KERNEL32.dll!Function6's thunk) in new, is not beside the operand there: at "),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("the code holds a call to 0x"), std::string::npos);
    EXPECT_NE(text.find(" (KERNEL32.dll!Function5's thunk)\n"), std::string::npos) << text;
    const nlohmann::json json = nlohmann::json::parse(JSON_PRINTER.print(made));
    const nlohmann::json &cause = json["rows"][0]["causes"][0];
    EXPECT_EQ(cause["valueName"], "KERNEL32.dll!Function6's thunk");
    EXPECT_EQ(cause["wentToName"], "KERNEL32.dll!Function6's thunk");
    EXPECT_EQ(cause["foundName"], "KERNEL32.dll!Function5's thunk");
}

// A call of the next function tells nothing of the operand's: the rows
// are kept where their code went.
TEST(SuggestShapes, ACallInTheNextFunctionIsNoNeighbour) {
    const Shape shape = aCallInTheNextFunction();
    const Suggestion suggestion = suggestTable(shape.table, imagesOf(shape), SuggestOptions{true});
    expectNoWrongValue(shape, suggestion, "kept");
    for (int32_t row = 0; row < ADDRESS_ROW_COUNT; ++row) {
        const SuggestedRow &suggested = suggestion.rows[row];
        EXPECT_EQ(suggested.outcome, SUGGEST_KEPT) << row << ": " << failureText(suggested.failure, {"old", "new"});
        EXPECT_TRUE(suggested.notKept.empty()) << row;
    }
}

// Code inserted between the operand and the call before it: where the
// operand's bytes stood, a store of another member. The call, now farther,
// is no evidence that the operand stands there: no row reads the other
// member.
TEST(SuggestShapes, AStoreOfAnotherMemberWhereTheOperandStoodIsNoPlace) {
    const Shape shape = aStoreOfAnotherMemberWhereTheOperandStood();
    forBothWays(shape, [&](const Suggestion &suggestion, bool) {
        for (int32_t row = 0; row < ADDRESS_ROW_COUNT; ++row) {
            const SuggestedRow &suggested = suggestion.rows[row];
            ASSERT_EQ(suggested.outcome, SUGGEST_NONE) << row;
            EXPECT_EQ(suggested.failure.causes[0].code, CAUSE_NEIGHBOUR_DIFFERS)
                << row << ": " << failureText(suggested.failure, {"old", "new"});
        }
    });
}

// A member inserted before the operand's: where the row's bytes, its
// offset among them, still stand, the store of another constant. The
// store of its own constant, the same instruction but its offset, stands
// right after: that is where its code went, and the row is remade there.
TEST(SuggestShapes, TheConstantAfterAMembersOffsetIsPartOfTheGuard) {
    const Shape shape = aMemberInsertedBeforeTheOperand();
    forBothWays(shape, [&](const Suggestion &suggestion, bool) {
        for (int32_t row = 0; row < ADDRESS_ROW_COUNT; ++row) {
            const SuggestedRow &suggested = suggestion.rows[row];
            EXPECT_EQ(suggested.outcome, SUGGEST_NEW) << row;
            ASSERT_FALSE(suggested.notKept.empty()) << row;
            EXPECT_EQ(suggested.notKept[0].code, CAUSE_NOT_WHERE_CODE_WENT) << row;
        }
    });
}

// A row given up whose bytes still match where the map is silent: not ok
// there in the check's report or the report across versions, counted, and
// no line to paste but one that stops the build.
TEST(SuggestShapes, AGivenUpRowThatStillMatchesIsUnproven) {
    const Shape shape = aCopyWhereTheMapIsSilent();
    const Findings made = analyse(ANALYSIS_SUGGEST, imagesOf(shape), shape.table);
    ASSERT_EQ(made.suggestion.rows[14].outcome, SUGGEST_NONE);
    EXPECT_EQ(made.suggestion.rows[14].failure.causes, std::vector<Cause>{causeOf(CAUSE_MAP_SILENT, 1, 0)});
    const ScanLine &line = made.suggestion.check[1].lines[NAME_PROBE_COUNT + 14];
    EXPECT_EQ(line.status, SCAN_UNPROVEN);
    EXPECT_EQ(line.unproven, UNPROVEN_MAP_SILENT);
    EXPECT_EQ(line.value, shape.truth[0][14] + 4);  // another member, which the updater would read
    ASSERT_EQ(made.suggestion.givenUp.size(), 1u);
    EXPECT_EQ(made.exitCodes[1], EXIT_SOME_AMBIGUOUS);
    EXPECT_EQ(made.exitCode, EXIT_SOME_NOT_FOUND);
    const std::string text = TEXT_PRINTER.print(made);
    EXPECT_NE(text.find("\n#error \"SWRS_ADDR_WINCNTOFS is given up, and its bytes still match in new at " +
                        hexValue(static_cast<uint32_t>(line.firstOffset)) +
                        ", nothing proves its match is where its code went: the map does not tell where that "
                        "went\"\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(" unproven: nothing proves its match is where its code went"), std::string::npos);
    // The report across versions says so too.
    const Findings report = analyse(ANALYSIS_REPORT, imagesOf(shape), shape.table);
    EXPECT_EQ(report.reports[1].lines[NAME_PROBE_COUNT + 14].status, SCAN_UNPROVEN);
    const nlohmann::json json = nlohmann::json::parse(JSON_PRINTER.print(report));
    EXPECT_EQ(json["images"][1]["lines"][NAME_PROBE_COUNT + 14]["status"], "unproven");
    EXPECT_EQ(json["images"][1]["lines"][NAME_PROBE_COUNT + 14]["code"], "map_silent");
}

// An addend joins one object only: row 9's bytes hold row 0's global plus
// 8 in both versions, a patch with an addend; but where the map of data
// shows something between the two move otherwise, they are two variables,
// and there is no patch.
TEST(SuggestShapes, AnAddendJoinsOneObjectOnly) {
    for (const bool apart : {false, true}) {
        const Shape shape = aMemberOfAGlobal(apart);
        const Suggestion suggestion = suggestTable(shape.table, imagesOf(shape), SuggestOptions{false});
        expectNoWrongValue(shape, suggestion, apart ? "apart" : "one");
        const SuggestedRow &row9 = suggestion.rows[9];
        if (!apart) {
            ASSERT_EQ(row9.outcome, SUGGEST_NEW) << failureText(row9.failure, {"old", "new"});
            const AddressSignature &made = suggestion.table.rows[9];
            ASSERT_EQ(made.patchCount, 1);
            EXPECT_EQ(made.patches[0].sourceRow, 0);
            EXPECT_EQ(made.patches[0].addend, 8);
            continue;
        }
        // Without the patch, only the runs short of the member's changing
        // byte are left, and their 7 bytes stand at every function but for
        // the slot's.
        ASSERT_EQ(row9.outcome, SUGGEST_NONE);
        ASSERT_EQ(row9.failure.kind, FAILURE_NO_RUN);
        EXPECT_EQ(row9.failure.causes[0].code, CAUSE_SIDE_NEAR_COPY);
        EXPECT_EQ(row9.failure.causes[0].run.length, 7);
    }
}

// Where the map follows bytes that hold what changed (a member's offset)
// to the wrong sibling, the neighbours refuse it: the call before the
// operand there calls another function than the one the call before it
// called, carried by the map.
TEST(SuggestShapes, AnotherCalleeBesideTheOperandIsNoPlace) {
    const Shape shape = siblingsOfAGrownStructure();
    const PeImage layout = peImage(std::vector<uint8_t>(40000), std::vector<uint8_t>(4096), 0);
    forBothWays(shape, [&](const Suggestion &suggestion, bool) {
        for (int32_t row = 0; row < ADDRESS_ROW_COUNT; ++row) {
            const SuggestedRow &suggested = suggestion.rows[row];
            const size_t j = static_cast<size_t>(row) + 1;
            // Its call's displacement, and where the map put the operand:
            // at the sibling before it, 32 bytes back from where it went.
            const int64_t call = layout.codeOffset + SIBLINGS + 32 * j + 8;
            const int64_t there = call + 100 - 32;
            const Cause otherCallee = causeWith(CAUSE_NEIGHBOUR_DIFFERS, 1, 0, [&](Cause &c) {
                const uint32_t calls = layout.codeAddress + static_cast<uint32_t>(OWN_CALLEES + 16 * j);
                c.neighbour = NeighbourFacts{NEIGHBOUR_CALL, call, calls, calls + 140, there, true, calls + 140 - 16,
                                             0, 0, 0};
            });
            EXPECT_EQ(suggested.notKept, std::vector<Cause>{otherCallee}) << row;
            ASSERT_EQ(suggested.outcome, SUGGEST_NONE) << row;
            EXPECT_EQ(suggested.failure.kind, FAILURE_NO_PLACE) << row;
            EXPECT_EQ(suggested.failure.causes, std::vector<Cause>{otherCallee}) << row;
        }
    });
}

// A switch's cases that compile alike, whose offsets moved on by one
// member: the map follows the bytes to the case before; the table of
// jumps says that is another case.
TEST(SuggestShapes, AnotherCaseOfASwitchIsNoPlace) {
    const Shape shape = aSwitchOfAlikeCases();
    const PeImage layout = siblingLayout();
    forBothWays(shape, [&](const Suggestion &suggestion, bool) {
        for (int32_t row = 0; row < ADDRESS_ROW_COUNT; ++row) {
            const SuggestedRow &suggested = suggestion.rows[row];
            const int64_t start = layout.codeOffset + CASES + 32 * (row + 1);
            // The switch's own instruction, whose table's address the map
            // carries as it is, lies in the function before the cases (a
            // function of the code around starts at CASES, where its calls
            // call it): no neighbour of theirs.
            const int64_t field = layout.codeOffset + CASES - 32 + 19;
            const Cause anotherCase = causeWith(CAUSE_NEIGHBOUR_DIFFERS, 1, 0, [&](Cause &c) {
                c.neighbour.kind = NEIGHBOUR_CASE;
                c.neighbour.from = start;
                c.neighbour.at = start + 100 - 32;
                c.neighbour.present = true;
                c.neighbour.index = row + 1;
                c.neighbour.switchAt = field + 100;
                c.neighbour.foundAt = start + 100;
            });
            EXPECT_EQ(suggested.notKept, std::vector<Cause>{anotherCase}) << row;
            ASSERT_EQ(suggested.outcome, SUGGEST_NONE) << row;
            EXPECT_EQ(suggested.failure.causes, std::vector<Cause>{anotherCase}) << row;
        }
    });
}

TEST(SuggestShapes, ALeadOfOneByteIsNoPlace) {
    const Shape shape = oneByteLead();
    forBothWays(shape, [&](const Suggestion &suggestion, bool) {
        ASSERT_EQ(suggestion.rows[14].outcome, SUGGEST_NONE);
        const RowFailure &failure = suggestion.rows[14].failure;
        EXPECT_EQ(failure.kind, FAILURE_NO_PLACE);
        EXPECT_EQ(failure.image, 1);
        EXPECT_EQ(failure.causes, (std::vector<Cause>{causeOf(CAUSE_MAP_SILENT, 1, 0),
                                                      causeWith(CAUSE_AROUND_CLOSE, 1, 0,
                                                                [](Cause &c) {
                                                                    c.around = AroundFacts{64, 57, 56, 2};
                                                                }),
                                                      causeWith(CAUSE_ANCHORS_FEW_VOTES, 1, 0,
                                                                [](Cause &c) { c.anchors.votesNeeded = 2; })}));
    });
}

TEST(SuggestShapes, ANetZeroEditIsHeldToTheGuard) {
    const Shape shape = netZero();
    forBothWays(shape, [&](const Suggestion &suggestion, bool) {
        EXPECT_EQ(suggestion.rows[14].outcome, SUGGEST_NEW);
    });
}

// Where the map cannot tell, the bytes around an operand and its anchors
// agreeing are still no place: they agree with a copy, where the operand
// is another member's offset, which no value check can refuse.
TEST(SuggestShapes, TheBytesAloneAreNoPlaceForAnOffset) {
    const Shape shape = bytesAloneAtACopy();
    forBothWays(shape, [&](const Suggestion &suggestion, bool) {
        ASSERT_EQ(suggestion.rows[14].outcome, SUGGEST_NONE);
        const RowFailure &failure = suggestion.rows[14].failure;
        EXPECT_EQ(failure.kind, FAILURE_NO_PLACE);
        EXPECT_EQ(failure.causes, std::vector<Cause>{causeOf(CAUSE_MAP_SILENT, 1, 0)});
    });
}

// A row ok in both versions, where the map puts its code, is not kept
// when its value is an offset and no other rule puts it there; nor made.
TEST(SuggestShapes, AnOffsetThatOnlyTheMapPlacesIsNotKept) {
    const Shape shape = onlyTheMapTells();
    GameVersion oldVersion;
    GameVersion newVersion;
    suggestTestPair(&oldVersion, &newVersion);
    const int64_t operand = static_cast<int64_t>(operandOf(14, newVersion.rows[14]));
    const Cause unconfirmed = causeWith(CAUSE_UNCONFIRMED, 1, 0, [&](Cause &c) { c.rules = {operand, -1, -1}; });
    forBothWays(shape, [&](const Suggestion &suggestion, bool) {
        const SuggestedRow &row = suggestion.rows[14];
        EXPECT_EQ(row.outcome, SUGGEST_NONE);
        EXPECT_EQ(row.notKept, std::vector<Cause>{unconfirmed});
        EXPECT_EQ(row.failure.causes, std::vector<Cause>{unconfirmed});
    });
}

}  // namespace
