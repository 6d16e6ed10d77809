#include "search/anchor_count.h"

#include <cstddef>
#include <algorithm>
#include <cstring>
#include <thread>

#include "search/in_parts.h"

namespace {

// A slot of the table of keys: the key with its top bit set, or 0 for none.
constexpr uint64_t TAKEN = uint64_t{1} << 63;

size_t slotOf(uint64_t key, int32_t bits) {
    return static_cast<size_t>((key * 0x9e3779b97f4a7c15u) >> (64 - bits));
}

// The filter: one bit for each hash of four bytes of a run, in a table that
// stays in the first-level cache; the image is sampled at every
// SAMPLE_STEP-th offset, which a run's four bytes at one of its first
// SAMPLE_STEP offsets always meet.
constexpr int32_t FILTER_BITS = 18;
constexpr int32_t SAMPLE_STEP = ANCHOR_LENGTH - 4 + 1;

uint32_t filterBit(uint32_t firstFour) { return (firstFour * 0x9e3779b1u) >> (32 - FILTER_BITS); }

constexpr uint64_t RUN_MASK = (uint64_t{1} << (8 * ANCHOR_LENGTH)) - 1;

// The most parts an image is counted in at once, and the fewest bytes a
// part is made for.
constexpr int64_t MAX_COUNT_PARTS = 8;
constexpr int64_t COUNT_PART_BYTES = 1 << 20;

// The eight bytes at `at` as a number, the first the lowest, as anchorKey
// reads a run.
uint64_t wordAt(const uint8_t *at) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    uint64_t word;
    std::memcpy(&word, at, sizeof word);
    return word;
#else
    return readLittleEndian(at, 8);
#endif
}

}  // namespace

uint64_t anchorKey(const uint8_t *bytes) { return readLittleEndian(bytes, ANCHOR_LENGTH); }

std::vector<AnchorCount> countAnchors(GameImage image, const std::vector<uint64_t> &keys) {
    const unsigned cores = std::thread::hardware_concurrency();
    return countAnchorsInParts(
        image, keys,
        static_cast<int32_t>(std::max<int64_t>(
            1, std::min<int64_t>({cores == 0 ? 1 : cores, MAX_COUNT_PARTS, image.size / COUNT_PART_BYTES}))));
}

std::vector<AnchorCount> countAnchorsInParts(GameImage image, const std::vector<uint64_t> &keys, int32_t parts) {
    // An open-addressed table at most half full, and a filter that turns
    // most of the image away before the table: an occurrence of a run
    // holds, at one of its offsets 0 to 2, four of its bytes that start at
    // a multiple of 3 in the image. So the filter holds the four bytes at
    // each of those offsets of every run, and the image is probed at every
    // third offset only, each hit standing for the three starts before it.
    int32_t bits = 6;
    while ((size_t{1} << bits) < 2 * keys.size()) {
        ++bits;
    }
    std::vector<uint64_t> slots(size_t{1} << bits, 0);
    std::vector<AnchorCount> counts(slots.size(), AnchorCount{0, -1});
    std::vector<uint64_t> filter((size_t{1} << FILTER_BITS) / 64, 0);
    const size_t mask = slots.size() - 1;
    std::vector<size_t> slotOfKey;  // where each key's count is kept
    slotOfKey.reserve(keys.size());
    for (const uint64_t key : keys) {
        size_t slot = slotOf(key, bits);
        while (slots[slot] != 0 && slots[slot] != (key | TAKEN)) {
            slot = (slot + 1) & mask;
        }
        slots[slot] = key | TAKEN;
        slotOfKey.push_back(slot);
        for (int32_t offset = 0; offset < SAMPLE_STEP; ++offset) {
            const uint32_t bit = filterBit(static_cast<uint32_t>(key >> (8 * offset)));
            filter[bit >> 6] |= uint64_t{1} << (bit & 63);
        }
    }
    const uint8_t *bytes = image.bytes;
    const int64_t size = image.size;
    // The image in parts of whole samples, each counted on a thread of its
    // own into counts of its own: a start belongs to one sample only, the
    // first at or after it, so that the parts' counts add up.
    const int64_t samples = size < 4 ? 0 : (size - 4) / SAMPLE_STEP + 1;
    parts = std::max(parts, 1);
    std::vector<std::vector<AnchorCount>> partCounts(static_cast<size_t>(parts), counts);
    const auto countPart = [&](int32_t part) {
        std::vector<AnchorCount> &mine = partCounts[static_cast<size_t>(part)];
        const int64_t end = samples * (part + 1) / parts * SAMPLE_STEP;
        for (int64_t sample = samples * part / parts * SAMPLE_STEP; sample < end; sample += SAMPLE_STEP) {
            const uint32_t bit = filterBit(static_cast<uint32_t>(bytes[sample]) |
                                           static_cast<uint32_t>(bytes[sample + 1]) << 8 |
                                           static_cast<uint32_t>(bytes[sample + 2]) << 16 |
                                           static_cast<uint32_t>(bytes[sample + 3]) << 24);
            if ((filter[bit >> 6] >> (bit & 63) & 1) == 0) {
                continue;
            }
            // The starts this sample stands for, in ascending order, their
            // keys read off one word where all of them lie in the image.
            const int64_t lowest = sample - (SAMPLE_STEP - 1);
            const bool whole = lowest >= 0 && lowest + 8 <= size;
            const uint64_t word = whole ? wordAt(bytes + lowest) : 0;
            for (int64_t at = lowest; at <= sample; ++at) {
                if (at < 0 || at + ANCHOR_LENGTH > size) {
                    continue;
                }
                const uint64_t key = whole ? (word >> (8 * (at - lowest))) & RUN_MASK : anchorKey(bytes + at);
                for (size_t slot = slotOf(key, bits); slots[slot] != 0; slot = (slot + 1) & mask) {
                    if (slots[slot] == (key | TAKEN)) {
                        AnchorCount &count = mine[slot];
                        count.first = count.count == 0 ? at : count.first;
                        count.count += count.count < 2;
                        break;
                    }
                }
            }
        }
    };
    inParts(parts, countPart);
    // The parts joined in order: counts added up, to 2 at most, and the
    // first start of the first part that has one.
    for (const std::vector<AnchorCount> &part : partCounts) {
        for (size_t slot = 0; slot < counts.size(); ++slot) {
            AnchorCount &count = counts[slot];
            count.first = count.count == 0 ? part[slot].first : count.first;
            count.count = std::min(2, count.count + part[slot].count);
        }
    }
    std::vector<AnchorCount> result;
    result.reserve(keys.size());
    for (const size_t slot : slotOfKey) {
        result.push_back(counts[slot]);
    }
    return result;
}
