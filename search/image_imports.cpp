#include "search/image_imports.h"

#include <algorithm>

namespace {

// The 4 bytes at `address` of the loaded image, where the file holds them.
bool wordAt(GameImage image, const ImageSections &sections, uint32_t address, uint32_t *value) {
    int64_t offset = 0;
    if (!offsetOfAddress(sections, address, &offset) || offset + 4 > image.size) {
        return false;
    }
    *value = static_cast<uint32_t>(readLittleEndian(image.bytes + offset, 4));
    return true;
}

// The text that ends with a zero byte at `address`, of at most
// MAX_IMPORT_NAME bytes, where the file holds it whole.
bool textAt(GameImage image, const ImageSections &sections, uint32_t address, std::string *text) {
    int64_t offset = 0;
    if (!offsetOfAddress(sections, address, &offset)) {
        return false;
    }
    const int64_t end = std::min<int64_t>(image.size, offset + MAX_IMPORT_NAME + 1);
    const uint8_t *start = image.bytes + offset;
    const uint8_t *zero = std::find(start, image.bytes + end, 0);
    if (zero == image.bytes + end || zero == start) {
        return false;
    }
    text->assign(start, zero);
    return true;
}

constexpr uint32_t DESCRIPTOR = 20;
// The most DLLs read: far more than any program imports from.
constexpr uint32_t MAX_DLLS = 4096;
constexpr uint32_t BY_ORDINAL = 0x80000000u;

}  // namespace

std::vector<ImportSlot> readImports(GameImage image, const ImageSections &sections) {
    std::vector<ImportSlot> slots;
    if (!sections.pe || sections.importDirectory == 0) {
        return slots;
    }
    // Each descriptor: the table of names (or 0, then the slots hold them
    // before loading), a time stamp, a forwarder chain, the DLL's name and
    // the slots; all relative to the image base. An empty one ends them.
    for (uint32_t d = 0, at = sections.importDirectory; d < MAX_DLLS; ++d, at += DESCRIPTOR) {
        uint32_t names = 0;
        uint32_t dllName = 0;
        uint32_t first = 0;
        std::string dll;
        if (!wordAt(image, sections, at, &names) || !wordAt(image, sections, at + 12, &dllName) ||
            !wordAt(image, sections, at + 16, &first) || first == 0 ||
            !textAt(image, sections, sections.imageBase + dllName, &dll)) {
            break;
        }
        const uint32_t table = sections.imageBase + (names != 0 ? names : first);
        for (uint32_t k = 0;; ++k) {
            uint32_t entry = 0;
            if (static_cast<int32_t>(slots.size()) >= MAX_IMPORT_SLOTS ||
                !wordAt(image, sections, table + 4 * k, &entry) || entry == 0) {
                break;
            }
            ImportSlot slot = {sections.imageBase + first + 4 * k, dll, {}};
            if ((entry & BY_ORDINAL) != 0) {
                slot.name = "#" + std::to_string(entry & 0xffff);
            } else if (!textAt(image, sections, sections.imageBase + entry + 2, &slot.name)) {
                break;  // past the hint, the name
            }
            slots.push_back(slot);
        }
        if (static_cast<int32_t>(slots.size()) >= MAX_IMPORT_SLOTS) {
            break;
        }
    }
    std::sort(slots.begin(), slots.end(), [](const ImportSlot &a, const ImportSlot &b) { return a.address < b.address; });
    return slots;
}

const ImportSlot *importAt(const std::vector<ImportSlot> &slots, uint32_t address) {
    const auto it = std::lower_bound(slots.begin(), slots.end(), address,
                                     [](const ImportSlot &slot, uint32_t value) { return slot.address < value; });
    return it != slots.end() && it->address == address ? &*it : nullptr;
}

std::string importName(const ImportSlot &slot) { return slot.dll + "!" + slot.name; }
