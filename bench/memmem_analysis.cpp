#include "bench/memmem_analysis.h"

#include <cstring>

namespace {

const uint8_t *memmemFind(GameImage image, const uint8_t *pattern, size_t length) {
    return static_cast<const uint8_t *>(memmem(image.bytes, static_cast<size_t>(image.size), pattern, length));
}

}  // namespace

WindowNames memmemWindowNames(GameImage image) {
    WindowNames result = {};
    for (int32_t probe = 0; probe < NAME_PROBE_COUNT; ++probe) {
        const char *text = NAME_PROBES[probe].text;
        const uint8_t *match = memmemFind(image, reinterpret_cast<const uint8_t *>(text), std::strlen(text));
        if (match != nullptr) {
            result.names[probe] = windowNameAt(image, match);
        }
    }
    return result;
}

AddressValues memmemResolveAddresses(GameImage image) {
    AddressValues result = {};
    for (int32_t row = 0; row < ADDRESS_ROW_COUNT; ++row) {
        const AddressSignature &entry = ADDRESS_SIGNATURES[row];
        uint8_t working[SIGNATURE_SLOT_SIZE];
        patchedSignature(row, result, working);
        const uint8_t *match = memmemFind(image, working, static_cast<size_t>(entry.length));
        uint32_t value = match == nullptr ? static_cast<uint32_t>(NOT_FOUND)
                                          : static_cast<uint32_t>(readValueBeside(image, match, entry.length, entry.kind));
        if (entry.addRow11) {
            value += static_cast<uint32_t>(result.values[ADJUSTMENT_SOURCE_ROW]);
        }
        result.values[row] = static_cast<ResolvedValue>(value);
    }
    return result;
}
