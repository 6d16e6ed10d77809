#include "search/exact_filter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/version_pair.h"

namespace {

GameImage imageOf(const std::vector<uint8_t> &bytes) { return {bytes.data(), static_cast<int32_t>(bytes.size())}; }

// The pattern of `length` bytes of the image at `at`, with the bytes at
// `loose` left out.
ExactPattern patternAt(const std::vector<uint8_t> &image, size_t at, int32_t length,
                       const std::vector<int32_t> &loose = {}) {
    ExactPattern pattern = {};
    pattern.length = length;
    for (int32_t i = 0; i < length; ++i) {
        pattern.bytes[i] = image[at + static_cast<size_t>(i)];
        pattern.fixed[i] = true;
    }
    for (const int32_t i : loose) {
        pattern.fixed[i] = false;
        pattern.bytes[i] = 0xff;  // what a patch's filler would hold
    }
    return pattern;
}

ExactPattern patternOf(const std::vector<uint8_t> &bytes) { return patternAt(bytes, 0, static_cast<int32_t>(bytes.size())); }

// The places by a test of every offset.
ExactPlaces everyOffset(const std::vector<uint8_t> &image, const ExactPattern &pattern) {
    ExactPlaces result = {{}, false};
    for (int64_t start = 0; start + pattern.length <= static_cast<int64_t>(image.size()); ++start) {
        bool agrees = true;
        for (int32_t i = 0; i < pattern.length && agrees; ++i) {
            agrees = !pattern.fixed[i] || image[static_cast<size_t>(start + i)] == pattern.bytes[i];
        }
        if (agrees) {
            if (static_cast<int32_t>(result.places.size()) == MAX_EVERY_PLACE) {
                result.overflow = true;
                result.places.clear();
                break;
            }
            result.places.push_back(static_cast<int32_t>(start));
        }
    }
    return result;
}

// Every path, in 1 to 8 parts, finds every pattern's places as a test of
// every offset does: patterns from real code with bytes left out, short
// ones that match often, ones at the image's two ends, longer than it,
// with their filter bytes all left out but one, and ones that match more
// often than a list holds.
TEST(ExactFilter, EveryPathFindsWhatEveryOffsetHolds) {
    const std::vector<uint8_t> code = generatedCode(96 << 10, 7);
    std::vector<uint8_t> zeros(200000, 0);
    zeros[150000] = 1;
    const struct {
        const char *name;
        const std::vector<uint8_t> *image;
        std::vector<ExactPattern> patterns;
    } cases[] = {
        {"rows of real code",
         &code,
         {patternAt(code, 1000, 18), patternAt(code, 5000, 14, {2, 3, 4, 5}), patternAt(code, 20000, 5),
          patternAt(code, 40000, 16, {0, 1, 2, 3, 10}), patternAt(code, 60000, 8, {3}),
          patternAt(code, 70001, 30, {4, 5, 6, 7, 20, 21, 22, 23}), patternAt(code, 80000, 12),
          patternAt(code, 90000, 6, {0, 1, 2, 3}), patternAt(code, 12345, 11), patternAt(code, 33333, 9, {1}),
          patternAt(code, 44444, 7), patternAt(code, 55555, 13, {6}), patternAt(code, 66666, 17),
          patternAt(code, 77777, 10, {0}), patternAt(code, 88888, 20), patternAt(code, 99, 72, {0, 71}),
          patternAt(code, 23456, 4)}},
        {"short and frequent",
         &code,
         {patternAt(code, 100, 1), patternAt(code, 200, 2), patternAt(code, 300, 3), patternAt(code, 400, 2, {0}),
          patternOf({0x8b}), patternOf({0x00, 0x00})}},
        {"at the ends",
         &code,
         {patternAt(code, 0, 9), patternAt(code, code.size() - 9, 9), patternAt(code, code.size() - 1, 1),
          patternAt(code, code.size() - 2, 2, {0}), patternAt(code, 0, 1)}},
        {"longer than the image", &code, {patternAt(code, 0, 72)}},
        {"more places than a list holds",
         &zeros,
         {patternOf({0x00}), patternOf({0x00, 0x00, 0x00}), patternOf({0x00, 0x01}), patternOf({0x01, 0x00}),
          patternAt(zeros, 149990, 20)}},
    };
    const std::vector<uint8_t> tiny = {0x8b, 0x45};
    for (const auto &c : cases) {
        std::vector<ExactPlaces> expected;
        for (const ExactPattern &pattern : c.patterns) {
            expected.push_back(everyOffset(*c.image, pattern));
        }
        for (const ExactPath path : availableExactPaths()) {
            for (const int32_t parts : {1, 2, 3, 8}) {
                const std::vector<ExactPlaces> found = findExactInParts(path, imageOf(*c.image), c.patterns, parts);
                ASSERT_EQ(found.size(), c.patterns.size());
                for (size_t p = 0; p < found.size(); ++p) {
                    const std::string where = std::string(c.name) + ", pattern " + std::to_string(p) + ", " +
                                              exactPathName(path) + ", " + std::to_string(parts) + " parts";
                    EXPECT_EQ(found[p].overflow, expected[p].overflow) << where;
                    EXPECT_EQ(found[p].places, expected[p].places) << where;
                }
            }
        }
    }
    // An image shorter than a vector, and an empty one.
    for (const ExactPath path : availableExactPaths()) {
        const std::vector<ExactPlaces> found =
            findExactInParts(path, imageOf(tiny), {patternOf({0x45}), patternOf({0x8b, 0x45, 0x00})}, 2);
        EXPECT_EQ(found[0].places, std::vector<int32_t>{1}) << exactPathName(path);
        EXPECT_TRUE(found[1].places.empty()) << exactPathName(path);
        EXPECT_TRUE(findExactInParts(path, GameImage{nullptr, 0}, {patternOf({0x45})}, 1)[0].places.empty());
    }
}

}  // namespace
