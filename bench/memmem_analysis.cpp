/*
 * Adapts memmem to PatternSearch: a hit is a pointer into the image, a miss null.
 */
#include "bench/memmem_analysis.h"

#include <cstring>

namespace {

const uint8_t *memmemFind(const void *, GameImage image, const uint8_t *pattern, int32_t length) {
    // memmem would match an empty pattern at the image's start, and a negative length would cast
    // to a huge size.
    if (length < 1) {
        return nullptr;
    }
    return static_cast<const uint8_t *>(
        memmem(image.bytes, static_cast<size_t>(image.size), pattern, static_cast<size_t>(length)));
}

}  // namespace

const PatternSearch MEMMEM_SEARCH = {memmemFind, nullptr};
