// The exact search of the report's index: every place where a pattern's
// fixed bytes agree (a patch's bytes are left out), for many patterns in
// one pass over the image, through a packed filter over three bytes of each
// (search/exact_kernel.h) with the widest instructions the CPU has, each
// candidate then checked byte for byte. Every path gives the same places.
#pragma once
#include <cstdint>
#include <vector>

#include "search/near_search.h"

// One pattern: `length` bytes (1 to MAX_QUERY_SPAN), those not `fixed` left
// out; at least one is fixed.
struct ExactPattern {
    uint8_t bytes[MAX_QUERY_SPAN];
    bool fixed[MAX_QUERY_SPAN];
    int32_t length;
};

// Where one pattern agrees: every start offset in order, unless there are
// more than MAX_EVERY_PLACE (then `overflow`, and no places: the search
// stops taking them once the parts together pass the limit).
struct ExactPlaces {
    std::vector<int32_t> places;
    bool overflow;
};

// The instruction sets the filter can use.
enum ExactPath {
    EXACT_PLAIN,   // one offset at a time, anywhere
    EXACT_SSSE3,   // 16 offsets a step
    EXACT_AVX2,    // 32 offsets a step
    EXACT_AVX512,  // 64 offsets a step (AVX-512BW)
};

// The paths this build has and this CPU runs, plain first and the fastest
// last.
std::vector<ExactPath> availableExactPaths();

// "plain", "ssse3", "avx2" or "avx512".
const char *exactPathName(ExactPath path);

// The places of every pattern in one pass over the image on `path`, which
// must be one of availableExactPaths(), in at most `parts` parts, each but
// the first on a thread of its own: the same results for any number.
// Results in pattern order.
std::vector<ExactPlaces> findExactInParts(ExactPath path, GameImage image, const std::vector<ExactPattern> &patterns,
                                          int32_t parts);

// findExactInParts on the fastest path, in as many parts as the near search
// cuts the image into.
std::vector<ExactPlaces> findExact(GameImage image, const std::vector<ExactPattern> &patterns);
