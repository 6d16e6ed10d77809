// The imports of a PE file, as its import directory names them: each slot
// of the import address table, which the loader fills with the address of
// a function of a DLL, and that function. Code calls an import through its
// slot (`call dword ptr [slot]`) or through a thunk that jumps through it
// (`jmp dword ptr [slot]`); a slot names the same import in every version
// of a program, wherever the linker put it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "analysis/image_search.h"
#include "search/image_sections.h"

// The most slots read, and the longest name: far more than any program
// imports, so that a damaged directory costs little.
constexpr int32_t MAX_IMPORT_SLOTS = 1 << 16;
constexpr int32_t MAX_IMPORT_NAME = 255;

struct ImportSlot {
    uint32_t address;  // of the slot's 4 bytes, where the image is loaded
    std::string dll;   // as the directory spells it: "KERNEL32.dll"
    std::string name;  // the function, or "#N" for one imported by its ordinal N
};

// The slots of a 32-bit x86 PE file, in address order; none for any other
// image, or where it has no import directory. A descriptor or a name that
// lies outside the file's bytes ends the reading there. Reads nothing
// outside the image.
std::vector<ImportSlot> readImports(GameImage image, const ImageSections &sections);

// The slot whose 4 bytes start at `address`, or null.
const ImportSlot *importAt(const std::vector<ImportSlot> &slots, uint32_t address);

// An import as a person reads it: "KERNEL32.dll!SetUnhandledExceptionFilter".
std::string importName(const ImportSlot &slot);
