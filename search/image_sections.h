// Where an image's bytes stand when the program is loaded: the section
// table of a 32-bit PE file (a Windows executable such as th123.exe), so
// that a file offset can be told as the virtual address a disassembler
// shows, and an address that the code holds can be found in the file. An
// image that is no PE file (the tests' raw images) has no sections.
#pragma once
#include <cstdint>
#include <vector>

#include "analysis/image_search.h"

// One section: its bytes from the file, `rawSize` of them at `rawOffset`,
// are loaded at `address`, which spans `virtualSize` bytes in memory (the
// rest zeros, as for a .bss).
struct ImageSection {
    char name[9];
    uint32_t address;  // the image base plus the section's relative address
    uint32_t virtualSize;
    uint32_t rawOffset;
    uint32_t rawSize;
    bool code;  // it holds code, or may be run
};

struct ImageSections {
    bool pe;             // a 32-bit PE file whose section table could be read
    uint32_t imageBase;  // where its headers are loaded
    uint32_t headerSize; // the bytes of the headers, loaded at the image base
    std::vector<ImageSection> sections;
};

// The section table of a PE32 file; `pe` false, and no sections, for any
// other bytes (a PE32+ file too). Reads nothing outside the image.
ImageSections readSections(GameImage image);

// The virtual address at which the byte at file offset `offset` is loaded:
// true where it lies in the headers or in a section's bytes from the file.
bool addressOfOffset(const ImageSections &sections, int64_t offset, uint32_t *address);

// The file offset of the byte loaded at `address`: true where the address
// lies in a section's bytes from the file (not in the zeros after them,
// nor outside every section).
bool offsetOfAddress(const ImageSections &sections, uint32_t address, int64_t *offset);
