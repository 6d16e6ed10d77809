#include "search/image_map.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "fixtures/version_pair.h"

namespace {

GameImage imageOf(const std::vector<uint8_t> &bytes) { return {bytes.data(), static_cast<int32_t>(bytes.size())}; }

struct Edit {
    const char *name;
    std::vector<uint8_t> from;
    std::vector<uint8_t> to;
    // Where an old offset truly went, or -1 where it went nowhere (its
    // byte was removed, where a byte of the same value may stand).
    std::function<int64_t(int64_t)> truth;
    // Old offsets the map must answer for.
    std::vector<int64_t> answered;
    // Old offsets the map must be silent for.
    std::vector<int64_t> silent;
};

// Every answer the map gives is where the code went; the offsets named
// are answered, or not.
TEST(ImageMap, AnswersOnlyWhereTheCodeWent) {
    const std::vector<uint8_t> code = generatedCode(64 << 10, 5);
    const auto with = [&](const std::function<void(std::vector<uint8_t> &)> &change) {
        std::vector<uint8_t> bytes = code;
        change(bytes);
        return bytes;
    };
    const std::vector<uint8_t> filler = generatedCode(4096, 9);
    const auto insert = [&](std::vector<uint8_t> &bytes, size_t at, size_t count) {
        bytes.insert(bytes.begin() + static_cast<long>(at), filler.begin(), filler.begin() + static_cast<long>(count));
    };
    const auto erase = [](std::vector<uint8_t> &bytes, size_t at, size_t count) {
        bytes.erase(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + count));
    };
    // A block of 2 KiB at 20 KiB moved behind the code up to 40 KiB.
    std::vector<uint8_t> moved(code.begin(), code.begin() + (20 << 10));
    moved.insert(moved.end(), code.begin() + (22 << 10), code.begin() + (40 << 10));
    moved.insert(moved.end(), code.begin() + (20 << 10), code.begin() + (22 << 10));
    moved.insert(moved.end(), code.begin() + (40 << 10), code.end());
    // The same block moved, with 4 bytes inserted 600 bytes into it and 4
    // removed 900 bytes into it: three pieces, the middle one 4 bytes
    // farther on.
    std::vector<uint8_t> block(code.begin() + (20 << 10), code.begin() + (22 << 10));
    block.erase(block.begin() + 900, block.begin() + 904);
    block.insert(block.begin() + 600, {0x0f, 0x1f, 0x40, 0x00});
    std::vector<uint8_t> movedChanged(code.begin(), code.begin() + (20 << 10));
    movedChanged.insert(movedChanged.end(), code.begin() + (22 << 10), code.begin() + (40 << 10));
    movedChanged.insert(movedChanged.end(), block.begin(), block.end());
    movedChanged.insert(movedChanged.end(), code.begin() + (40 << 10), code.end());
    // A block of 3 KiB at 20 KiB moved behind the code up to 40 KiB, with 4
    // bytes inserted 750, 1500 and 2250 bytes into it, so that no piece
    // alone fills a third of it, and its 64 bytes at 1100 and the 64 after
    // them swapped: pieces that cross the others. Where each of its bytes
    // went is kept as it is laid out.
    std::vector<uint8_t> pieces(code.begin(), code.begin() + (20 << 10));
    pieces.insert(pieces.end(), code.begin() + (23 << 10), code.begin() + (40 << 10));
    std::vector<int64_t> pieceWent(3 << 10, -1);
    const auto put = [&](int64_t from, int64_t count) {
        for (int64_t k = 0; k < count; ++k) {
            pieceWent[static_cast<size_t>(from + k)] = static_cast<int64_t>(pieces.size());
            pieces.push_back(code[static_cast<size_t>((20 << 10) + from + k)]);
        }
    };
    const auto pad = [&] { pieces.insert(pieces.end(), {0x0f, 0x1f, 0x40, 0x00}); };
    put(0, 750);
    pad();
    put(750, 350);
    put(1164, 64);
    put(1100, 64);
    put(1228, 272);
    pad();
    put(1500, 750);
    pad();
    put(2250, 822);
    pieces.insert(pieces.end(), code.begin() + (40 << 10), code.end());
    // The code laid out anew from its stretches, each (start, length), and
    // where each old offset went.
    struct LaidOut {
        std::vector<uint8_t> bytes;
        std::function<int64_t(int64_t)> went;
    };
    const auto laidOut = [&](const std::vector<std::pair<int64_t, int64_t>> &stretches) {
        LaidOut out;
        std::vector<int64_t> at;  // each stretch's start in the new layout
        for (const auto &[start, length] : stretches) {
            at.push_back(static_cast<int64_t>(out.bytes.size()));
            out.bytes.insert(out.bytes.end(), code.begin() + static_cast<std::ptrdiff_t>(start),
                             code.begin() + static_cast<std::ptrdiff_t>(start + length));
        }
        out.went = [stretches, at](int64_t x) {
            for (size_t k = 0; k < stretches.size(); ++k) {
                if (x >= stretches[k].first && x < stretches[k].first + stretches[k].second) {
                    return at[k] + x - stretches[k].first;
                }
            }
            return int64_t{-1};
        };
        return out;
    };
    // The blocks of 1 KiB at 8, 20, 32 and 44 KiB gathered at 52 KiB, as
    // functions are when their source is reordered: each fills the gap it
    // left, but only a quarter of the one it came to. And the other way:
    // the four quarters of 4 KiB at 8 KiB scattered to 20, 32, 44 and
    // 56 KiB.
    const LaidOut gathered = laidOut({{0, 8 << 10},
                                      {9 << 10, 11 << 10},
                                      {21 << 10, 11 << 10},
                                      {33 << 10, 11 << 10},
                                      {45 << 10, 11 << 10},
                                      {8 << 10, 1 << 10},
                                      {20 << 10, 1 << 10},
                                      {32 << 10, 1 << 10},
                                      {44 << 10, 1 << 10},
                                      {56 << 10, 8 << 10}});
    const LaidOut scattered = laidOut({{0, 8 << 10},
                                       {12 << 10, 8 << 10},
                                       {8 << 10, 1 << 10},
                                       {20 << 10, 12 << 10},
                                       {9 << 10, 1 << 10},
                                       {32 << 10, 12 << 10},
                                       {10 << 10, 1 << 10},
                                       {44 << 10, 12 << 10},
                                       {11 << 10, 1 << 10},
                                       {56 << 10, 8 << 10}});
    // The blocks of 1 KiB at `at` and right after it swapped.
    const auto swappedAt = [&](size_t at) {
        std::vector<uint8_t> bytes = code;
        std::copy(code.begin() + static_cast<long>(at), code.begin() + static_cast<long>(at + 1024),
                  bytes.begin() + static_cast<long>(at + 1024));
        std::copy(code.begin() + static_cast<long>(at + 1024), code.begin() + static_cast<long>(at + 2048),
                  bytes.begin() + static_cast<long>(at));
        return bytes;
    };
    // The code at 10 KiB to 14 KiB and at 20 KiB to 24 KiB replaced by
    // other code, amid which, at 22 KiB, stand again the 64 bytes from
    // 12 KiB: as an instance of a template stands amid its siblings.
    std::vector<uint8_t> recurring = code;
    const std::vector<uint8_t> other = generatedCode(8192, 13);
    std::copy(other.begin(), other.begin() + 4096, recurring.begin() + (10 << 10));
    std::copy(other.begin() + 4096, other.end(), recurring.begin() + (20 << 10));
    std::copy(code.begin() + (12 << 10), code.begin() + (12 << 10) + 64, recurring.begin() + (22 << 10));
    // 4 KiB of one block of 64 bytes written 64 times at 30 KiB, as
    // siblings alike but for what they refer to read without it: no run
    // of it occurs once. In the new version 100 bytes are inserted at
    // 10 KiB, and in another one byte amid the blocks changed too.
    std::vector<uint8_t> alike = code;
    for (size_t k = 0; k < 64; ++k) {
        std::copy(code.begin() + 1000, code.begin() + 1064, alike.begin() + static_cast<long>((30 << 10) + 64 * k));
    }
    std::vector<uint8_t> alikeLater = alike;
    insert(alikeLater, 10 << 10, 100);
    std::vector<uint8_t> alikeChanged = alikeLater;
    alikeChanged[(32 << 10) + 100] ^= 0x40;
    // A block of 3 KiB written twice, at 10 KiB and at 30 KiB, in both.
    std::vector<uint8_t> repeated = code;
    std::copy(code.begin() + (10 << 10), code.begin() + (13 << 10), repeated.begin() + (30 << 10));
    const std::vector<Edit> edits = {
        {"the same bytes", code, code, [](int64_t x) { return x; }, {500, 1000, 40000, (64 << 10) - 1000}, {}},
        {"100 bytes inserted at 30000", code, with([&](auto &b) { insert(b, 30000, 100); }),
         [](int64_t x) { return x < 30000 ? x : x + 100; }, {1000, 29000, 31000, 60000}, {}},
        {"100 bytes removed at 30000", code, with([&](auto &b) { erase(b, 30000, 100); }),
         [](int64_t x) { return x < 30000 ? x : x >= 30100 ? x - 100 : -1; }, {1000, 29000, 31000, 60000},
         {30050}},
        // Between the two edits the code stands 3 bytes on: with anchors
        // between them, 200 bytes apart, the map says so.
        {"3 bytes inserted at 30000 and removed at 30200", code,
         with([&](auto &b) {
             insert(b, 30000, 3);
             erase(b, 30203, 3);
         }),
         [](int64_t x) { return x < 30000 || x >= 30203 ? x : x < 30200 ? x + 3 : -1; },
         {1000, 29000, 31000, 30100}, {}},
        // 8 bytes apart, no anchor fits between them: the anchors on both
        // sides moved by nothing, and the bytes between are answered so,
        // 3 bytes short of where they went, for the guard of a place to
        // correct.
        {"3 bytes inserted at 30000 and removed at 30008", code,
         with([&](auto &b) {
             insert(b, 30000, 3);
             erase(b, 30011, 3);
         }),
         [](int64_t x) { return x < 30000 || x >= 30011 ? x : x < 30008 ? x + 3 : -1; },
         {1000, 29000, 31000, 30004}, {}},
        // The chain keeps the longer part in its order; the block that
        // moved past it is told apart.
        {"a block moved past others", code, moved,
         [](int64_t x) {
             return x < (20 << 10) || x >= (40 << 10) ? x : x < (22 << 10) ? x + (18 << 10) : x - (2 << 10);
         },
         {1000, 21 << 10, 30000, 50000}, {}},
        {"a block moved past others, changed inside", code, movedChanged,
         [](int64_t x) {
             if (x < (20 << 10) || x >= (40 << 10)) {
                 return x;
             }
             if (x >= (22 << 10)) {
                 return x - (2 << 10);
             }
             const int64_t k = x - (20 << 10);
             return k >= 900 && k < 904 ? -1 : (38 << 10) + k + (k >= 600 && k < 900 ? 4 : 0);
         },
         {(20 << 10) + 300, (20 << 10) + 750, (20 << 10) + 1500}, {}},
        {"a block moved past others in pieces, two of them crossing", code, pieces,
         [&](int64_t x) {
             return x < (20 << 10) ? x
                    : x < (23 << 10) ? pieceWent[static_cast<size_t>(x - (20 << 10))]
                    : x < (40 << 10) ? x - (3 << 10)
                                     : x + 12;
         },
         {(20 << 10) + 300, (20 << 10) + 1800, (20 << 10) + 2600}, {}},
        {"blocks gathered from four places into one", code, gathered.bytes, gathered.went,
         {(8 << 10) + 512, (20 << 10) + 512, (32 << 10) + 512, (44 << 10) + 512}, {}},
        {"a block scattered to four places", code, scattered.bytes, scattered.went,
         {(8 << 10) + 512, (9 << 10) + 512, (10 << 10) + 512, (11 << 10) + 512}, {}},
        // Two neighbours that changed places, as functions do when their
        // source is reordered: each is told where it went.
        {"two blocks of 1 KiB swapped", code, swappedAt(10 << 10),
         [](int64_t x) {
             return x < (10 << 10) || x >= (12 << 10) ? x : x < (11 << 10) ? x + (1 << 10) : x - (1 << 10);
         },
         {(10 << 10) + 512, (11 << 10) + 512}, {}},
        {"the first two blocks of 1 KiB swapped", code, swappedAt(0),
         [](int64_t x) { return x >= (2 << 10) ? x : x < (1 << 10) ? x + (1 << 10) : x - (1 << 10); },
         {512, (1 << 10) + 512}, {}},
        // A short piece alike amid a long stretch that changed is no move.
        {"64 bytes of changed code found again amid other changed code", code, recurring,
         [](int64_t x) { return (x >= (10 << 10) && x < (14 << 10)) || (x >= (20 << 10) && x < (24 << 10)) ? -1 : x; },
         {1000, 30000}, {(12 << 10) + 32}},
        // Between the anchors on its two sides, which moved alike, the
        // bytes are the same: they went as they were. Where one of them
        // changed, the map tells only within reach of the anchors.
        {"alike blocks that went as they were", alike, alikeLater,
         [](int64_t x) { return x < (10 << 10) ? x : x + 100; }, {(32 << 10) + 7}, {}},
        {"alike blocks, one byte amid them changed", alike, alikeChanged,
         [](int64_t x) { return x < (10 << 10) ? x : x + 100; }, {1000, 40000}, {(31 << 10), (33 << 10)}},
        // Its runs occur twice in each image, but once between the
        // anchors on its two sides, and are anchors there.
        {"code written twice", repeated, repeated, [](int64_t x) { return x; },
         {5000, 20000, (30 << 10) + 1536, (10 << 10) + 1536}, {}},
        {"a shorter image", code, std::vector<uint8_t>(code.begin(), code.begin() + (32 << 10)),
         [](int64_t x) { return x < (32 << 10) ? x : -1; }, {1000, 30000}, {40000}},
        {"an empty image", code, {}, [](int64_t) { return -1; }, {}, {0, 1000}},
        {"from an empty image", {}, code, [](int64_t) { return -1; }, {}, {0}},
    };
    for (const Edit &edit : edits) {
        const ImageMap built = buildImageMap(imageOf(edit.from), imageOf(edit.to));
        const ImageMap map =
            withEqualGaps(built, equalGaps(built, imageOf(edit.from), imageOf(edit.to)),
                          static_cast<int64_t>(edit.from.size()), static_cast<int64_t>(edit.to.size()));
        int64_t answers = 0;
        int64_t somewhere = 0;  // the offsets whose code went somewhere
        for (int64_t x = 0; x < static_cast<int64_t>(edit.from.size()); ++x) {
            somewhere += edit.truth(x) >= 0;
            int64_t mapped = -1;
            if (!mapOffset(map, x, &mapped)) {
                continue;
            }
            ++answers;
            // The map read the other way takes it back.
            int64_t back = -1;
            ASSERT_TRUE(mapOffsetBack(map, mapped, &back)) << edit.name << ", offset " << x;
            ASSERT_EQ(back, x) << edit.name << ", offset " << x;
            const int64_t truth = edit.truth(x);
            if (std::string(edit.name).find("removed at 30008") != std::string::npos && x >= 30000 && x < 30008) {
                EXPECT_EQ(mapped, x) << edit.name << ", offset " << x;
                continue;
            }
            if (truth >= 0) {
                ASSERT_EQ(mapped, truth) << edit.name << ", offset " << x;
            }
        }
        for (const int64_t x : edit.answered) {
            int64_t mapped = -1;
            EXPECT_TRUE(mapOffset(map, x, &mapped)) << edit.name << ", offset " << x;
        }
        for (const int64_t x : edit.silent) {
            int64_t mapped = -1;
            EXPECT_FALSE(mapOffset(map, x, &mapped)) << edit.name << ", offset " << x << " -> " << mapped;
        }
        // The chain rises on both sides.
        for (size_t i = 1; i < map.chain.size(); ++i) {
            EXPECT_LT(map.chain[i - 1].from, map.chain[i].from) << edit.name;
            EXPECT_LT(map.chain[i - 1].to, map.chain[i].to) << edit.name;
        }
        // Nearly every offset whose code went somewhere is answered.
        EXPECT_GE(answers, somewhere * 9 / 10) << edit.name;
        // Its stretches are where it answers, each as far as one distance
        // goes on.
        const std::vector<MapStretch> stretches = toldStretches(map);
        size_t s = 0;
        for (int64_t x = 0; x < static_cast<int64_t>(edit.from.size()); ++x) {
            while (s < stretches.size() && stretches[s].from + stretches[s].length <= x) {
                ++s;
            }
            const bool inside = s < stretches.size() && stretches[s].from <= x;
            int64_t mapped = -1;
            ASSERT_EQ(mapOffset(map, x, &mapped), inside) << edit.name << ", offset " << x;
            if (inside) {
                ASSERT_EQ(mapped, x - stretches[s].from + stretches[s].to) << edit.name << ", offset " << x;
            }
        }
        for (size_t i = 1; i < stretches.size(); ++i) {
            const MapStretch &last = stretches[i - 1];
            EXPECT_TRUE(last.from + last.length < stretches[i].from ||
                        (last.from + last.length == stretches[i].from && last.to - last.from != stretches[i].to - stretches[i].from))
                << edit.name;
        }
    }
}

}  // namespace
