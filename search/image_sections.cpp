#include "search/image_sections.h"

#include <cstring>

namespace {

// A little-endian number of `width` bytes at `at`, where it lies inside.
bool numberAt(GameImage image, int64_t at, int32_t width, uint32_t *value) {
    // `at` is 64-bit, so an offset field as large as 0xffffffff read from the file stays positive
    // here and fails the bound.
    if (at < 0 || at + width > image.size) {
        return false;
    }
    *value = static_cast<uint32_t>(readLittleEndian(image.bytes + at, width));
    return true;
}

constexpr uint32_t PE32_MAGIC = 0x10b;
constexpr uint32_t PE64_MAGIC = 0x20b;
constexpr uint32_t MACHINE_I386 = 0x14c;
constexpr int64_t SECTION_HEADER = 40;

}  // namespace

bool mayBeX86(const ImageSections &sections) {
    return sections.format == FORMAT_RAW || sections.format == FORMAT_PE32_X86;
}

ImageSections readSections(GameImage image) {
    ImageSections none = {false, 0, 0, {}, FORMAT_RAW, 0, 0};
    uint32_t header = 0;
    uint32_t signature = 0;
    if (image.size < 2 || image.bytes[0] != 'M' || image.bytes[1] != 'Z' || !numberAt(image, 0x3c, 4, &header) ||
        !numberAt(image, header, 4, &signature) || signature != 0x00004550) {  // "PE\0\0"
        return none;
    }
    const int64_t coff = int64_t{header} + 4;
    uint32_t count = 0;
    uint32_t optionalSize = 0;
    uint32_t magic = 0;
    uint32_t machine = 0;
    ImageSections result = {true, 0, 0, {}, FORMAT_PE32_X86, 0, 0};
    const int64_t optional = coff + 20;
    if (!numberAt(image, coff, 2, &machine) || !numberAt(image, coff + 2, 2, &count) ||
        !numberAt(image, coff + 16, 2, &optionalSize) || !numberAt(image, optional, 2, &magic)) {
        return none;
    }
    // A 64-bit file, or one for another machine, is no code of 32-bit x86:
    // its bytes are searched as any file's, and said to be what they are.
    if (magic == PE64_MAGIC || (magic == PE32_MAGIC && machine != MACHINE_I386)) {
        none.format = magic == PE64_MAGIC ? FORMAT_PE64 : FORMAT_PE32_OTHER;
        none.machine = machine;
        return none;
    }
    result.machine = machine;
    if (magic != PE32_MAGIC || !numberAt(image, optional + 28, 4, &result.imageBase) ||
        !numberAt(image, optional + 60, 4, &result.headerSize)) {
        return none;
    }
    // The import directory, the second of the data directories, where the
    // header has it.
    uint32_t directories = 0;
    uint32_t imports = 0;
    if (optionalSize >= 112 && numberAt(image, optional + 92, 4, &directories) && directories >= 2 &&
        numberAt(image, optional + 104, 4, &imports) && imports != 0) {
        result.importDirectory = result.imageBase + imports;
    }
    const int64_t table = optional + optionalSize;
    for (uint32_t s = 0; s < count; ++s) {
        const int64_t at = table + SECTION_HEADER * s;
        ImageSection section = {};
        uint32_t relative = 0;
        uint32_t characteristics = 0;
        if (at + SECTION_HEADER > image.size || !numberAt(image, at + 8, 4, &section.virtualSize) ||
            !numberAt(image, at + 12, 4, &relative) || !numberAt(image, at + 16, 4, &section.rawSize) ||
            !numberAt(image, at + 20, 4, &section.rawOffset) || !numberAt(image, at + 36, 4, &characteristics)) {
            return none;
        }
        // IMAGE_SCN_CNT_CODE, IMAGE_SCN_MEM_EXECUTE
        section.code = (characteristics & (0x00000020u | 0x20000000u)) != 0;
        std::memcpy(section.name, image.bytes + at, 8);
        section.address = result.imageBase + relative;
        // Only the bytes that the file holds, and that the section loads.
        if (section.virtualSize != 0 && section.rawSize > section.virtualSize) {
            section.rawSize = section.virtualSize;
        }
        if (section.rawOffset > static_cast<uint32_t>(image.size)) {
            section.rawSize = 0;
        } else if (section.rawSize > static_cast<uint32_t>(image.size) - section.rawOffset) {
            section.rawSize = static_cast<uint32_t>(image.size) - section.rawOffset;
        }
        result.sections.push_back(section);
    }
    return result;
}

bool addressOfOffset(const ImageSections &sections, int64_t offset, uint32_t *address) {
    if (!sections.pe || offset < 0) {
        return false;
    }
    for (const ImageSection &section : sections.sections) {
        if (offset >= section.rawOffset && offset - section.rawOffset < section.rawSize) {
            *address = section.address + static_cast<uint32_t>(offset - section.rawOffset);
            return true;
        }
    }
    // Sections are tried first, so an offset that both cover gets the section's address.
    if (offset < sections.headerSize) {
        *address = sections.imageBase + static_cast<uint32_t>(offset);
        return true;
    }
    return false;
}

// Header addresses from addressOfOffset don't convert back here, since only sections are searched.
bool offsetOfAddress(const ImageSections &sections, uint32_t address, int64_t *offset) {
    if (!sections.pe) {
        return false;
    }
    for (const ImageSection &section : sections.sections) {
        // Comparing the distance avoids a sum that could pass 32 bits. With a section at 0x401000
        // and raw offset 0x400, 0x401010 gives 0x410.
        if (address >= section.address && address - section.address < section.rawSize) {
            *offset = int64_t{section.rawOffset} + (address - section.address);
            return true;
        }
    }
    return false;
}
