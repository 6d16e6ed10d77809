// Where the things that one image's code refers to went in the next
// version: its variables and constants, by the code that refers to them
// (the map of data); its imports, by their names; its functions, by where
// their code went. The map of code (search/image_map.h) can carry an
// address only where the data's own bytes moved as they were; the map of
// data carries variables in zeroed sections, vtables and tables of
// pointers whose bytes changed, and tells whether two addresses are one
// object.
#pragma once
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "search/image_imports.h"
#include "search/image_map.h"
#include "search/image_sections.h"

// The farthest a paired address may lie from an address without pairs of
// its own that it carries, on each side.
constexpr uint32_t DATA_REACH = 4096;

// One address of the first image's data and where the references of its
// code say it went.
struct DataPair {
    uint32_t from;
    uint32_t to;
    int32_t votes;  // the references that agree
    int64_t voter;  // where the first of them stands: a reference is no evidence for itself
};

// The pairs, in order of `from`, of the addresses whose references all
// agree; an address that two references carry apart has none.
struct DataMap {
    std::vector<DataPair> pairs;
};

// The map of data of `from` onto `to` (the two images with their moving
// bytes zeroed, and the addresses their code holds, in offset order): each
// reference of the first whose place the map of code tells, where a
// reference of the second stands whose instruction starts as far before
// it and has the same bytes (its moving bytes zeroed), votes for the
// address there.
DataMap mapData(const ImageMap &map, GameImage from, GameImage to, const std::vector<CodeReference> &fromReferences,
                const std::vector<CodeReference> &toReferences);

// Where the data map carries `address`: its pair, unless its only vote is
// the reference at `own` (-1 for none); else, where it has no pair, by the
// shift of its nearest pairs on both sides, each within DATA_REACH, where
// the two agree (data that moved as a block). True with *carried.
bool carryData(const DataMap &data, uint32_t address, int64_t own, uint32_t *carried);

// Whether `a` and `b` of the first image may be one object: the pairs
// from the nearest at or before the lower (within DATA_REACH) to the last
// at or before the higher all moved by one distance. Where something
// between them moved otherwise, they are two. An addend of a row's patch
// joins one object only.
bool oneObject(const DataMap &data, uint32_t a, uint32_t b);

// The addresses that two images name alike, each of the first to the
// second's: each import slot to the slot of the same import, and each
// thunk (`jmp dword ptr [slot]`, where it starts and its slot) to the
// thunk that jumps through the slot of the same import; to 0 where the
// second has no such slot or thunk, or two.
std::unordered_map<uint32_t, uint32_t> namedAlike(const std::vector<ImportSlot> &fromImports,
                                                  const std::vector<CodeReference> &fromThunks,
                                                  const ImageSections &fromSections,
                                                  const std::vector<ImportSlot> &toImports,
                                                  const std::vector<CodeReference> &toThunks,
                                                  const ImageSections &toSections);

// What carries the references of one image into another.
struct Carriers {
    const ImageMap *map;
    const ImageSections *fromSections;
    const ImageSections *toSections;
    const DataMap *data;
    const std::unordered_map<uint32_t, uint32_t> *named;
    GameImage from;  // the two images, whose data bytes a carried address is held to
    GameImage to;
};

// Where an address that the code of the first image holds at `own` (-1
// for none) went in the second: by its name where it is an import or a
// thunk; else by its pair in the data map; else by the data map's
// neighbours, where the 4 bytes there are the same in both images or both
// are zeros with no bytes in the file; or by the map of code where the
// address is a byte of the file. Two that tell must agree: the bytes of an
// array whose entries a release put in another order mislead the map of
// code. True with *carried.
bool carryReference(const Carriers &carriers, uint32_t address, int64_t own, uint32_t *carried);
