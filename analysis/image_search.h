// Byte search in a game image and the reading of an integer beside a match.
#pragma once
#include <cstdint>

// The bytes of the game executable as read from disk, and their count.
struct GameImage {
    const uint8_t *bytes;
    int32_t size;
};

// A signed 32-bit value resolved from the image; written as its unsigned bits.
typedef int32_t ResolvedValue;

// The result of a failed search (all 32 bits set).
constexpr ResolvedValue NOT_FOUND = -1;

// Where beside a match a value is read, how wide it is, and whether it is
// sign-extended:
//   0, 2: 32 bits after the match      5: 32 bits before the match
//   1:    64 bits after the match      6: 64 bits before the match
//   3:    16 bits after the match      8: 16 bits before the match
//   4:     8 bits after the match      9:  8 bits before the match
//   7 and any other code: reads nothing and gives 0.
// Little-endian; 8, 16 and 32-bit values are sign-extended.
typedef int32_t ExtractKind;

// The `width` bytes (1 to 8) at `bytes` as a little-endian number.
uint64_t readLittleEndian(const uint8_t *bytes, int32_t width);

// Returns the lowest position at which the pattern's first `length` bytes
// occur in the image, or null. A length below 1 never matches.
const uint8_t *findPattern(GameImage image, const uint8_t *pattern, int32_t length);

// An exact search with findPattern's results: the lowest position at which
// the pattern's first `length` bytes occur in the image, or null. It may be
// faster than findPattern for the patterns it was prepared for; `context`
// is its own.
struct PatternSearch {
    const uint8_t *(*find)(const void *context, GameImage image, const uint8_t *pattern, int32_t length);
    const void *context;
};

// findPattern, as a PatternSearch: the updater's own search.
extern const PatternSearch PLAIN_SEARCH;

// findPattern with the bytes of `text` before its first NUL; an empty text
// never matches.
const uint8_t *findString(GameImage image, const char *text);

// Where `kind` reads its value beside a match of `length` bytes at position
// m: `width` bytes (0: none) from m + offset, plus the length when `after`.
struct ValueLayout {
    int32_t offset;
    int32_t width;
    bool after;
};

// The layout of `kind`; one of width 0 for a code outside 0 to 9 and for 7.
ValueLayout valueLayout(ExtractKind kind);

// The kind that reads a signed operand of `width` bytes (4 or 1) right
// after the match (`after`) or right before it: 0, 4, 5 or 9.
ExtractKind operandKind(int32_t width, bool after);

// An operand beside a match, as a kind reads it.
struct Operand {
    int64_t offset;  // the position of its first byte; may lie outside the image
    int32_t width;   // bytes read; 0 for a kind that reads nothing
    bool inside;     // every byte it reads lies in the image (always, for width 0)
    int64_t value;   // little-endian, sign-extended below 8 bytes; 0 when not inside or width 0
};

// The operand that `kind` reads beside a match of `length` bytes at
// position `match` of the image.
Operand operandBeside(GameImage image, int64_t match, int32_t length, ExtractKind kind);

// The match position at which a pattern of `length` bytes read with `kind`
// has its operand at `operandOffset`: the inverse of operandBeside.
int64_t matchFor(int64_t operandOffset, int32_t length, ExtractKind kind);

// Finds the pattern with findPattern and reads the operand that `kind`
// names beside its first match: -1 when the pattern is not found or the
// operand's bytes are not all inside the image.
int64_t extractValue(GameImage image, const uint8_t *pattern, int32_t length, ExtractKind kind);
