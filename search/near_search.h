// Where patterns come closest in a game image: for each pattern, the start
// offsets at which most of its counted bytes agree with the image's. Many
// patterns are looked for in one pass over the image, with the widest
// vector instructions the CPU has; every path gives the same places.
#pragma once
#include <cstdint>
#include <vector>

#include "analysis/image_search.h"

// The most bytes a pattern may span.
constexpr int32_t MAX_QUERY_SPAN = 72;
// The most best places a search keeps for one pattern.
constexpr int32_t MAX_KEPT_PLACES = 3;
// The most places a search that keeps every place holds for one pattern.
constexpr int32_t MAX_EVERY_PLACE = 1 << 16;
// A query's `keep` that counts its places, however many, and keeps none.
constexpr int32_t KEEP_COUNT = -1;

// A start offset and how many of the counted bytes agree there.
struct NearPlace {
    int32_t offset;
    int32_t agreeing;
};

// One pattern to look for.
struct NearQuery {
    uint8_t bytes[MAX_QUERY_SPAN];
    bool counted[MAX_QUERY_SPAN];  // the bytes that are compared; the others may hold anything
    int32_t span;                  // 1 to MAX_QUERY_SPAN: offsets are tried where all these bytes lie in the image
    int32_t minimum;               // the fewest agreeing bytes a place needs, 1 or more
    int32_t keep;                  // 1 to MAX_KEPT_PLACES best places; 0 for every place; KEEP_COUNT
    bool inner[MAX_QUERY_SPAN];    // with KEEP_COUNT: counted bytes whose agreement is also counted alone
};

// The places of one query: with `keep`, best first and, for equal counts,
// lowest offset first; with keep 0, every place in offset order, unless
// there are more than MAX_EVERY_PLACE (then `overflow`, and the list is cut);
// with KEEP_COUNT, none, and their `count`, and in `innerCount` the offsets
// (of those where the query spans the image) at which all `inner` bytes
// agree.
struct NearResult {
    std::vector<NearPlace> places;
    bool overflow;
    int32_t count;
    int32_t innerCount;
};

// A query that compares every byte of `pattern` and keeps the best `keep`
// places (0: every place) where at least `minimum` agree.
NearQuery nearQuery(const uint8_t *pattern, int32_t length, int32_t minimum, int32_t keep);

// The instruction sets the search can use. Plain C++ runs anywhere.
enum NearPath { NEAR_PLAIN, NEAR_SSE2, NEAR_AVX2, NEAR_AVX512 };

// The paths this build has and this CPU runs, plain first and the fastest
// last.
std::vector<NearPath> availableNearPaths();

// "plain", "sse2", "avx2" or "avx512".
const char *nearPathName(NearPath path);

// The most parts an image is searched in at once, and the fewest bytes of
// image a part is made for.
constexpr int32_t MAX_NEAR_PARTS = 8;
constexpr int32_t NEAR_PART_BYTES = 1 << 20;

// Finds the places of every query in one pass over the image, on `path`,
// which must be one of availableNearPaths(), with the image cut into at
// most `parts` parts of whole chunks, the first searched on the calling
// thread and each other on a thread of its own: the same results for any
// number. Results in query order.
std::vector<NearResult> searchNearInParts(NearPath path, GameImage image, const std::vector<NearQuery> &queries,
                                          int32_t parts);

// How many parts searchNearWith cuts the image into: one for each of the
// CPU's threads, up to MAX_NEAR_PARTS, where each part has at least
// NEAR_PART_BYTES bytes.
int32_t nearParts(GameImage image);

// searchNearInParts in nearParts(image) parts.
std::vector<NearResult> searchNearWith(NearPath path, GameImage image, const std::vector<NearQuery> &queries);

// searchNearWith on the fastest available path.
std::vector<NearResult> searchNear(GameImage image, const std::vector<NearQuery> &queries);

// The near rule: the best MAX_KEPT_PLACES places of a pattern of `length`
// bytes (1 to MAX_QUERY_SPAN) where at least half of the bytes it compares
// agree, half rounded up. `compared` (null: every byte) leaves out the bytes
// that hold nothing known; a query that compares no byte finds nothing.
NearQuery closestPlacesQuery(const uint8_t *pattern, const bool *compared, int32_t length);

// The places of a pattern by the near rule, every byte compared. None for a
// length below 1.
std::vector<NearPlace> findNearPlaces(GameImage image, const uint8_t *pattern, int32_t length);
