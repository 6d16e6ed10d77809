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

// What an image is, as its headers say.
enum ImageFormat {
    FORMAT_RAW,         // no PE file: its offsets are the file's
    FORMAT_PE32_X86,    // a 32-bit PE file for x86, whose section table is read
    FORMAT_PE32_OTHER,  // a 32-bit PE file for another machine (`machine`), read as any file
    FORMAT_PE64,        // a 64-bit PE file (PE32+), read as any file
};

struct ImageSections {
    bool pe;             // a 32-bit x86 PE file whose section table could be read
    uint32_t imageBase;  // where its headers are loaded
    uint32_t headerSize; // the bytes of the headers, loaded at the image base
    std::vector<ImageSection> sections;
    ImageFormat format;
    uint32_t machine;          // a PE file's machine: 0x14c for x86
    uint32_t importDirectory;  // where its import directory is loaded; 0 for none
};

// Whether the image's code may be 32-bit x86: a 32-bit x86 PE file, or
// bytes that are no PE file at all. A 64-bit file, or one for another
// machine, is never decoded as 32-bit x86.
bool mayBeX86(const ImageSections &sections);

// The section table of a 32-bit x86 PE file; `pe` false, and no sections,
// for any other bytes, `format` saying what they are (a PE32+ file, or a
// PE32 file for another machine, whose code is no 32-bit x86). Reads
// nothing outside the image.
ImageSections readSections(GameImage image);

// The virtual address at which the byte at file offset `offset` is loaded:
// true where it lies in the headers or in a section's bytes from the file.
bool addressOfOffset(const ImageSections &sections, int64_t offset, uint32_t *address);

// The file offset of the byte loaded at `address`: true where the address
// lies in a section's bytes from the file (not in the zeros after them,
// nor outside every section).
bool offsetOfAddress(const ImageSections &sections, uint32_t address, int64_t *offset);
