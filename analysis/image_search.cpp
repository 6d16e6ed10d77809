/*
 * Finds byte patterns in an image and reads the integer beside a match. findPattern does the
 * searching, and findString, PLAIN_SEARCH and extractValue go through it. operandBeside turns a
 * kind into a position by way of valueLayout, tests the bounds, then reads and sign-extends the
 * bytes; matchFor does the same position arithmetic backwards. Nothing here keeps state between
 * calls.
 */
#include "analysis/image_search.h"

#include <cstring>

const uint8_t *findPattern(GameImage image, const uint8_t *pattern, int32_t length) {
    // Also guards the lines below: pattern[0] needs a byte to read, and lastStart must not fall
    // before the image.
    if (length < 1 || image.size < length) {
        return nullptr;
    }
    // Every start position from 0 to size - length inclusive is a candidate;
    // memchr finds the next one whose first byte matches, and the rest of
    // the pattern is compared as one block.
    const uint8_t *cursor = image.bytes;
    const uint8_t *lastStart = image.bytes + (image.size - length);
    const uint8_t first = pattern[0];
    const size_t rest = static_cast<size_t>(length) - 1;
    while (cursor <= lastStart) {
        // The + 1 makes lastStart itself a candidate; beyond it the rest of the pattern would not
        // fit.
        const void *hit = std::memchr(cursor, first, static_cast<size_t>(lastStart - cursor) + 1);
        if (hit == nullptr) {
            return nullptr;
        }
        const uint8_t *candidate = static_cast<const uint8_t *>(hit);
        if (rest == 0 || std::memcmp(candidate + 1, pattern + 1, rest) == 0) {
            return candidate;
        }
        // Moves on by one byte, not by the pattern's length, so overlapping occurrences are not
        // skipped.
        cursor = candidate + 1;
    }
    return nullptr;
}

namespace {

const uint8_t *plainFind(const void *, GameImage image, const uint8_t *pattern, int32_t length) {
    return findPattern(image, pattern, length);
}

}  // namespace

const PatternSearch PLAIN_SEARCH = {plainFind, nullptr};

const uint8_t *findString(GameImage image, const char *text) {
    const size_t length = std::strlen(text);
    if (length > INT32_MAX) {
        return nullptr;
    }
    return findPattern(image, reinterpret_cast<const uint8_t *>(text), static_cast<int32_t>(length));
}

uint64_t readLittleEndian(const uint8_t *bytes, int32_t width) {
    uint64_t value = 0;
    // Runs from the highest byte down, so f0 6c 88 00 becomes 0x00886cf0.
    for (int32_t i = width - 1; i >= 0; --i) {
        value = (value << 8) | bytes[i];
    }
    return value;
}

namespace {

// Indexed by ExtractKind 0 to 9.
constexpr ValueLayout VALUE_LAYOUTS[10] = {
    {0, 4, true}, {0, 8, true}, {0, 4, true}, {0, 2, true}, {0, 1, true},
    {-4, 4, false}, {-8, 8, false}, {0, 0, false}, {-2, 2, false}, {-1, 1, false},
};

int64_t signExtend(uint64_t value, int32_t width) {
    if (width >= 8) {
        return static_cast<int64_t>(value);
    }
    // Moves the sign bit up to bit 63, and the right shift copies it back down: at width 1 the
    // shift is 56 and 0xf0 becomes -16.
    const int shift = 64 - 8 * width;
    return static_cast<int64_t>(value << shift) >> shift;
}

}  // namespace

ValueLayout valueLayout(ExtractKind kind) {
    return kind < 0 || kind > 9 ? ValueLayout{0, 0, false} : VALUE_LAYOUTS[kind];
}

ExtractKind operandKind(int32_t width, bool after) {
    if (after) {
        return width == 4 ? 0 : 4;
    }
    return width == 4 ? 5 : 9;
}

Operand operandBeside(GameImage image, int64_t match, int32_t length, ExtractKind kind) {
    const ValueLayout layout = valueLayout(kind);
    // Positions as 64-bit integers, so that the bounds test cannot overflow.
    Operand operand = {match + layout.offset + (layout.after ? length : 0), layout.width, true, 0};
    // A kind that reads nothing stays inside with value 0, wherever its position lies.
    if (layout.width == 0) {
        return operand;
    }
    operand.inside = operand.offset >= 0 && operand.offset + layout.width <= image.size;
    if (operand.inside) {
        operand.value = signExtend(readLittleEndian(image.bytes + operand.offset, layout.width), layout.width);
    }
    return operand;
}

int64_t matchFor(int64_t operandOffset, int32_t length, ExtractKind kind) {
    const ValueLayout layout = valueLayout(kind);
    // With length 8, kind 5 puts the operand of match 100 at 96 and kind 0 at 108; both lead back
    // to 100 here.
    return operandOffset - layout.offset - (layout.after ? length : 0);
}

int64_t extractValue(GameImage image, const uint8_t *pattern, int32_t length, ExtractKind kind) {
    const uint8_t *match = findPattern(image, pattern, length);
    if (match == nullptr) {
        return -1;
    }
    const Operand operand = operandBeside(image, match - image.bytes, length, kind);
    // An operand that is itself -1 gives the same result as a failure.
    return operand.inside ? operand.value : -1;
}
