// How often short runs of bytes occur in an image: many runs at once, in
// one pass, as --suggest needs to tell which bytes around an operand are
// unique in each version.
#pragma once
#include <cstdint>
#include <vector>

#include "analysis/image_search.h"

// The length of a counted run.
constexpr int32_t ANCHOR_LENGTH = 6;

// A run's bytes as one number, its first byte the lowest: the key that
// countAnchors takes. `bytes` holds ANCHOR_LENGTH bytes.
uint64_t anchorKey(const uint8_t *bytes);

// Where a run occurs: `count` is 0, 1, or 2 for twice or more; `first` is
// its first start, or -1.
struct AnchorCount {
    int32_t count;
    int64_t first;
};

// The count of each run of `keys` (a key given twice is counted the same
// both times), from one pass over the image, in parts of at least a MiB,
// one for each of the CPU's threads, up to 8.
std::vector<AnchorCount> countAnchors(GameImage image, const std::vector<uint64_t> &keys);

// countAnchors with the image cut into `parts` parts (1 or more), the first
// counted on the calling thread and each other on a thread of its own: the
// same counts for any number.
std::vector<AnchorCount> countAnchorsInParts(GameImage image, const std::vector<uint64_t> &keys, int32_t parts);
