/*
 * Searches small hand-built images for byte patterns and checks both the position found and the
 * integer read from the bytes beside the first match. Tables of named cases go to findPattern
 * through positionOf, and to extractValue on images that put MARKER between known bytes. The kind
 * picks side and width: 0 to 4 read after the match, 5, 6, 8 and 9 before it, and other codes read
 * nothing and give 0. A missing match gives -1, as does an operand that is partly outside the
 * image. The last test checks the arithmetic from match to operand and back.
 */
#include "analysis/image_search.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

GameImage imageOf(const std::vector<uint8_t> &bytes) {
    // The result only borrows the vector's bytes, so the vector must outlive it and must not be
    // resized while the image is in use.
    return GameImage{bytes.data(), static_cast<int32_t>(bytes.size())};
}

// -1 when not found, else the match position.
long positionOf(const std::vector<uint8_t> &image, const std::vector<uint8_t> &pattern, int32_t length) {
    const uint8_t *match = findPattern(imageOf(image), pattern.data(), length);
    return match == nullptr ? -1 : match - image.data();
}

struct FindCase {
    const char *name;
    std::vector<uint8_t> image;
    std::vector<uint8_t> pattern;
    // Passed on its own instead of pattern.size(), so that a case can ask for 0, a negative count
    // or fewer bytes than the pattern holds.
    int32_t length;
    long expected;
};

TEST(FindPattern, Table) {
    const std::vector<uint8_t> ten = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    // The length 0 and -1 rows search for a byte that stands at position 0, so a search that took
    // them as a match there would show. In 1 1 1 1 2, the pattern 1 1 2 fails at 0 and 1 on its
    // third byte and matches at 2; resuming after the bytes already compared would miss it. In the
    // 00 row, a comparison that stopped at the first 00 would report 0 instead of 3.
    const FindCase cases[] = {
        {"length 0", ten, {0}, 0, -1},
        {"negative length", ten, {0}, -1, -1},
        {"length 0 in an empty image", {}, {0}, 0, -1},
        {"pattern longer than the image", {1, 2}, {1, 2, 3}, 3, -1},
        {"pattern equal to the whole image", {1, 2, 3}, {1, 2, 3}, 3, 0},
        {"pattern as long as the image, differing", {1, 2, 3}, {1, 2, 4}, 3, -1},
        {"ends on the last byte", ten, {7, 8, 9}, 3, 7},
        {"ends one byte before the last", ten, {6, 7, 8}, 3, 6},
        {"one byte, the image's last", ten, {9}, 1, 9},
        {"one byte, the image's first", ten, {0}, 1, 0},
        {"one-byte image", {5}, {5}, 1, 0},
        {"two-byte image, second byte", {4, 5}, {5}, 1, 1},
        {"several occurrences: the lowest", {9, 1, 2, 9, 1, 2, 1, 2}, {1, 2}, 2, 1},
        {"first byte matches often, rest later", {1, 1, 1, 1, 2}, {1, 1, 2}, 3, 2},
        {"only the first length bytes count", {3, 4, 0}, {3, 4, 7}, 2, 0},
        {"00 bytes compared in full", {0, 0, 1, 0, 0, 0, 2}, {0, 0, 0}, 3, 3},
        {"no match", ten, {3, 5}, 2, -1},
        {"empty image", {}, {1}, 1, -1},
    };
    for (const FindCase &c : cases) {
        EXPECT_EQ(positionOf(c.image, c.pattern, c.length), c.expected) << c.name;
    }
}

TEST(FindString, SearchesTheBytesBeforeTheFirstNul) {
    // The bytes 48 49 stand at 1 and again at 4, where 00 4a follows them. Searching for the text
    // up to its first NUL gives 1, while including the NUL or the 4a behind it would give 4.
    const std::vector<uint8_t> image = {0x10, 0x48, 0x49, 0x4b, 0x48, 0x49, 0x00, 0x4a};
    const char text[] = {0x48, 0x49, 0x00, 0x4a, 0x00};
    const uint8_t *match = findString(imageOf(image), text);
    ASSERT_NE(match, nullptr);
    EXPECT_EQ(match - image.data(), 1);
    EXPECT_EQ(findString(imageOf(image), ""), nullptr);
    EXPECT_EQ(findString(imageOf(image), "HIK"), image.data() + 1);
    EXPECT_EQ(findString(imageOf(image), "HIJ"), nullptr);
}

// An image of `before` bytes, the marker pattern ab cd, then `after` bytes.
std::vector<uint8_t> around(const std::vector<uint8_t> &before, const std::vector<uint8_t> &after) {
    // The marker starts at before.size(), so bytes read before the match are the tail of `before`
    // and those read after it are the head of `after`. Neither may contain ab cd ahead of the
    // marker, as the first match decides.
    std::vector<uint8_t> image = before;
    image.push_back(0xab);
    image.push_back(0xcd);
    image.insert(image.end(), after.begin(), after.end());
    return image;
}

// Must stay the two bytes that around() writes; the extractValue calls pass 2 or 0 as its length.
const uint8_t MARKER[] = {0xab, 0xcd};

struct ExtractCase {
    const char *name;
    std::vector<uint8_t> image;
    ExtractKind kind;
    // 64 bits wide, so that a sign-extended narrow value and a full eight-byte one compare without
    // loss.
    int64_t expected;
};

TEST(ExtractValue, EveryKindWidthAndSign) {
    const std::vector<uint8_t> eight = {1, 2, 3, 4, 5, 6, 7, 8};
    // Bytes are read lowest first and the sign comes from the top bit of the whole width: 80 00 00
    // 00 is 128 for kind 0, while the single byte 80 is -128 for kind 9, and 34 92 is 0x9234, or
    // -28108, for kind 8. The leading 99 in the first kind 5 row shows that the four bytes next to
    // the marker are read, not the first four of the image. A found operand can itself be -1, so
    // that result alone does not prove a missing match.
    const ExtractCase cases[] = {
        {"0: 32 bits after, little-endian", around({}, {0x78, 0x56, 0x34, 0x12, 0}), 0, 0x12345678},
        {"0: sign-extended", around({}, {0xf8, 0xff, 0xff, 0xff, 0}), 0, -8},
        {"0: ff ff ff ff is -1", around({}, {0xff, 0xff, 0xff, 0xff, 0}), 0, -1},
        {"0: 80 00 00 00 positive", around({}, {0x80, 0, 0, 0, 0}), 0, 0x80},
        {"1: 64 bits after", around({}, {1, 2, 3, 4, 5, 6, 7, 8, 0}), 1, 0x0807060504030201},
        {"1: top bit set, as read", around({}, {0, 0, 0, 0, 0, 0, 0, 0x80, 0}), 1, INT64_MIN},
        {"2: same as 0", around({}, {0xfe, 0xff, 0xff, 0x7f, 0}), 2, 0x7ffffffe},
        {"2: sign-extended", around({}, {0, 0, 0, 0x80, 0}), 2, INT32_MIN},
        {"3: 16 bits after", around({}, {0x34, 0x12, 0}), 3, 0x1234},
        {"3: fe ff is -2", around({}, {0xfe, 0xff, 0}), 3, -2},
        {"4: byte after", around({}, {0x7f, 0}), 4, 127},
        {"4: 90 is -112", around({}, {0x90, 0}), 4, -112},
        {"5: 32 bits before", around({0x99, 0x78, 0x56, 0x34, 0x12}, {0}), 5, 0x12345678},
        {"5: ff ff ff ff is -1", around({0xff, 0xff, 0xff, 0xff}, {0}), 5, -1},
        {"5: sign-extended", around({0x00, 0x00, 0x00, 0x80}, {0}), 5, INT32_MIN},
        {"6: 64 bits before", around(eight, {0}), 6, 0x0807060504030201},
        {"7: reads nothing", around({}, {0}), 7, 0},
        {"8: 16 bits before", around({0x34, 0x92}, {0}), 8, static_cast<int16_t>(0x9234)},
        {"9: byte before", around({0x05}, {0}), 9, 5},
        {"9: ff is -1", around({0xff}, {0}), 9, -1},
        {"9: 80 is -128", around({0x80}, {0}), 9, -128},
        {"10: outside the codes", around({}, {1, 2, 3, 4, 5, 6, 7, 8}), 10, 0},
        {"-1: outside the codes", around({}, {1, 2, 3, 4, 5, 6, 7, 8}), -1, 0},
        {"INT32_MIN: outside the codes", around({}, {1}), INT32_MIN, 0},
    };
    for (const ExtractCase &c : cases) {
        const GameImage image = imageOf(c.image);
        EXPECT_EQ(extractValue(image, MARKER, 2, c.kind), c.expected) << c.name;
    }
}

TEST(ExtractValue, NotFoundIsMinusOneForEveryKind) {
    const std::vector<uint8_t> image = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    // Kinds 7, 10 and -1 give 0 once the marker is found, so -1 for them here shows that a missing
    // match takes precedence over the kind. A length of 0 counts as no match too.
    const ExtractKind kinds[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, -1};
    for (ExtractKind kind : kinds) {
        EXPECT_EQ(extractValue(imageOf(image), MARKER, 2, kind), -1) << "kind " << kind;
        EXPECT_EQ(extractValue(imageOf(image), MARKER, 0, kind), -1) << "length 0, kind " << kind;
        EXPECT_EQ(extractValue(GameImage{nullptr, 0}, MARKER, 2, kind), -1) << "empty, kind " << kind;
    }
}

TEST(ExtractValue, BytesOutsideTheImageGiveMinusOne) {
    // Each image ends (or starts) one byte short of what the kind reads.
    // The copies are exactly sized heap blocks, so AddressSanitizer catches
    // any read past either end.
    const ExtractCase cases[] = {
        {"0: 3 bytes after", around({}, {1, 2, 3}), 0, -1},
        {"1: 7 bytes after", around({}, {1, 2, 3, 4, 5, 6, 7}), 1, -1},
        {"2: 1 byte after", around({}, {1}), 2, -1},
        {"3: 1 byte after", around({}, {1}), 3, -1},
        {"5: 3 bytes before", around({1, 2, 3}, {}), 5, -1},
        {"6: 7 bytes before", around({1, 2, 3, 4, 5, 6, 7}, {}), 6, -1},
        {"8: 1 byte before", around({1}, {}), 8, -1},
        {"9: match at 0", around({}, {1}), 9, -1},
        // The same reads with exactly enough bytes succeed.
        {"0: 4 bytes after, ending on the last byte", around({}, {1, 0, 0, 0}), 0, 1},
        {"4: the image's last byte", around({}, {0x9c}), 4, -100},
        {"5: match at 4", around({0x10, 0, 0, 0}, {}), 5, 16},
        {"6: match at 8", around({1, 0, 0, 0, 0, 0, 0, 0}, {}), 6, 1},
        {"8: match at 2", around({0xff, 0x7f}, {}), 8, 0x7fff},
        {"9: match at 1", around({0x22}, {}), 9, 0x22},
    };
    for (const ExtractCase &c : cases) {
        // A vector may have more capacity than size, above all after the push_back calls in
        // around(), so a read just past its end could still land in memory it owns.
        std::unique_ptr<uint8_t[]> exact(new uint8_t[c.image.size()]);
        std::memcpy(exact.get(), c.image.data(), c.image.size());
        const GameImage image = {exact.get(), static_cast<int32_t>(c.image.size())};
        EXPECT_EQ(extractValue(image, MARKER, 2, c.kind), c.expected) << c.name;
    }
}

TEST(ExtractValue, ReadsBesideTheFirstMatchOnly) {
    // Kind 4 reads the byte after the match: 01 behind the marker at 0, where the marker at 3
    // would give 2.
    const std::vector<uint8_t> image = {0xab, 0xcd, 0x01, 0xab, 0xcd, 0x02, 0x00};
    EXPECT_EQ(extractValue(imageOf(image), MARKER, 2, 4), 1);
}

// Where each kind reads, and the way back from that place to the match.
TEST(OperandBeside, PlaceWidthAndTheWayBack) {
    const std::vector<uint8_t> image(32, 0);
    const struct {
        ExtractKind kind;
        int64_t offset;  // for a match of 3 bytes at 10
        int32_t width;
    } cases[] = {{0, 13, 4}, {1, 13, 8}, {2, 13, 4}, {3, 13, 2}, {4, 13, 1}, {5, 6, 4},
                 {6, 2, 8},  {8, 8, 2},  {9, 9, 1}};
    for (const auto &c : cases) {
        // The match is given as a position, so the zeros need not contain a pattern. A kind that
        // reads after it starts at 10 + 3 = 13; one that reads before it starts at 10 less its
        // width, as 10 - 8 = 2 for kind 6. The widest reads cover 2 to 9 and 13 to 20, within the
        // 32 bytes, so `inside` holds for each row.
        const Operand operand = operandBeside(imageOf(image), 10, 3, c.kind);
        EXPECT_EQ(operand.offset, c.offset) << c.kind;
        EXPECT_EQ(operand.width, c.width) << c.kind;
        EXPECT_TRUE(operand.inside) << c.kind;
        EXPECT_EQ(matchFor(operand.offset, 3, c.kind), 10) << c.kind;
    }
    for (const ExtractKind none : {7, 10, -1}) {
        EXPECT_EQ(operandBeside(imageOf(image), 10, 3, none).width, 0) << none;
    }
    // Kinds 0 and 2 both read four bytes after the match; going from width and side back to a kind
    // gives 0.
    EXPECT_EQ(operandKind(4, true), 0);
    EXPECT_EQ(operandKind(1, true), 4);
    EXPECT_EQ(operandKind(4, false), 5);
    EXPECT_EQ(operandKind(1, false), 9);
}

}  // namespace
