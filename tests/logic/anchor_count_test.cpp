#include "search/anchor_count.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// The count and first start of a run, from a check of every offset.
AnchorCount countEverywhere(const std::vector<uint8_t> &image, const uint8_t *run) {
    AnchorCount count = {0, -1};
    for (size_t at = 0; at + ANCHOR_LENGTH <= image.size(); ++at) {
        if (std::memcmp(&image[at], run, ANCHOR_LENGTH) == 0) {
            count.first = count.count == 0 ? static_cast<int64_t>(at) : count.first;
            count.count += count.count < 2;
        }
    }
    return count;
}

// Every run of a small image, and some that are not in it, counted in one
// pass: as a check of every offset counts them, at both ends, overlapping
// and given twice.
TEST(CountRuns, EveryRunAsACheckOfEveryOffset) {
    std::vector<uint8_t> image;
    uint32_t state = 7;
    for (int i = 0; i < 3000; ++i) {
        state = state * 1103515245u + 12345u;
        image.push_back(static_cast<uint8_t>((state >> 16) % 5));  // few values: many repeats
    }
    image.insert(image.end(), 20, 0xaa);  // overlapping occurrences at the end
    std::vector<std::vector<uint8_t>> runs;
    for (size_t at = 0; at + ANCHOR_LENGTH <= image.size(); at += 7) {
        runs.emplace_back(image.begin() + static_cast<long>(at), image.begin() + static_cast<long>(at + ANCHOR_LENGTH));
    }
    runs.push_back({image.end() - ANCHOR_LENGTH, image.end()});
    runs.push_back({9, 9, 9, 9, 9, 9});                // nowhere
    runs.push_back({0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 9});  // a prefix that is there, a run that is not
    runs.push_back(runs.front());                       // given twice
    std::vector<uint64_t> keys;
    for (const std::vector<uint8_t> &run : runs) {
        keys.push_back(anchorKey(run.data()));
    }
    // In any number of parts, the same: parts of a few hundred bytes
    // each, where runs and their first starts fall across the parts' ends.
    for (const int32_t parts : {1, 2, 3, 7, 8}) {
        const std::vector<AnchorCount> counts =
            countAnchorsInParts(GameImage{image.data(), static_cast<int32_t>(image.size())}, keys, parts);
        ASSERT_EQ(counts.size(), runs.size());
        int32_t once = 0;
        for (size_t k = 0; k < runs.size(); ++k) {
            const AnchorCount expected = countEverywhere(image, runs[k].data());
            EXPECT_EQ(counts[k].count, expected.count) << k << " in " << parts << " parts";
            EXPECT_EQ(counts[k].first, expected.first) << k << " in " << parts << " parts";
            once += expected.count == 1;
        }
        EXPECT_GT(once, 10);  // the check sees runs that occur once, and more
        EXPECT_EQ(counts[runs.size() - 3].count, 0);
    }
}

TEST(CountRuns, ImagesShorterThanARun) {
    const uint8_t bytes[] = {1, 2, 3, 4, 5, 6};
    const std::vector<uint64_t> keys = {anchorKey(bytes)};
    for (int32_t size = 0; size <= ANCHOR_LENGTH; ++size) {
        const std::vector<AnchorCount> counts = countAnchors(GameImage{bytes, size}, keys);
        EXPECT_EQ(counts[0].count, size == ANCHOR_LENGTH ? 1 : 0) << size;
        EXPECT_EQ(counts[0].first, size == ANCHOR_LENGTH ? 0 : -1) << size;
    }
    EXPECT_TRUE(countAnchors(GameImage{bytes, 6}, {}).empty());
}

}  // namespace
