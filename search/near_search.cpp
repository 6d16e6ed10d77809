#include "search/near_search.h"

#include <algorithm>
#include <cstring>
#include <thread>

#include "search/byte_frequencies.h"
#include "search/in_parts.h"
#include "search/near_kernel.h"

static_assert(KERNEL_MAX_SPAN == MAX_QUERY_SPAN, "the kernels take every query");

namespace {

// The offsets of one chunk: with every query's bytes of one chunk in the
// first-level cache, the image is read from memory once for all queries.
constexpr int32_t CHUNK = 16384;
// Room for the candidates of one kernel call.
constexpr int32_t CANDIDATES = 1024;

PreparedQuery prepare(const NearQuery &query, const uint32_t *frequency) {
    PreparedQuery prepared = {};
    prepared.span = query.span;
    // The inner positions first, then the others.
    const bool counting = query.keep == KEEP_COUNT;
    for (const bool inner : {true, false}) {
        for (int32_t i = 0; i < query.span; ++i) {
            if (query.counted[i] && (counting && query.inner[i]) == inner) {
                prepared.positions[prepared.counted++] = i;
            }
        }
        if (inner) {
            prepared.innerCounted = prepared.counted;
        }
    }
    // Rarest first: they rule out the most offsets. Ties by position, so
    // that the order is the same on every run.
    const auto rarer = [&](int32_t a, int32_t b) { return frequency[query.bytes[a]] < frequency[query.bytes[b]]; };
    std::stable_sort(prepared.positions, prepared.positions + prepared.innerCounted, rarer);
    std::stable_sort(prepared.positions + prepared.innerCounted, prepared.positions + prepared.counted, rarer);
    for (int32_t i = 0; i < prepared.counted; ++i) {
        prepared.bytes[i] = query.bytes[prepared.positions[i]];
    }
    return prepared;
}

// The plain kernel, with the contract of NearKernel, one offset at a time:
// it stops counting an offset once too many bytes disagree.
int32_t plainKernel(const uint8_t *image, const PreparedQuery &query, int32_t begin, int32_t end, int32_t threshold,
                    Candidate *out, int32_t capacity, int32_t *found) {
    const int32_t allowedMisses = query.counted - threshold;
    int32_t offset = begin;
    for (; offset < end && (out == nullptr || *found < capacity); ++offset) {
        const uint8_t *at = image + offset;
        if (out == nullptr && query.innerCounted > 0) {
            int32_t inner = 0;
            while (inner < query.innerCounted && at[query.positions[inner]] == query.bytes[inner]) {
                ++inner;
            }
            found[1] += inner == query.innerCounted;
        }
        int32_t misses = 0;
        for (int32_t i = 0; i < query.counted && misses <= allowedMisses; ++i) {
            misses += at[query.positions[i]] != query.bytes[i];
        }
        if (misses > allowedMisses) {
            continue;
        }
        if (out == nullptr) {
            ++found[0];
        } else {
            out[(*found)++] = Candidate{offset, query.counted - misses};
        }
    }
    return offset;
}

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
// The plain path's lanes: the eight bytes of a 64-bit word, compared with
// the word operations of any CPU whose words are little-endian, so that
// byte j of a word is the offset j after the word's start.
struct Words {
    typedef uint64_t Vector;
    static constexpr int32_t WIDTH = 8;
    static constexpr uint64_t LOW = 0x7f7f7f7f7f7f7f7full;
    static constexpr uint64_t HIGH = 0x8080808080808080ull;
    static Vector zero() { return 0; }
    static Vector broadcast(uint8_t byte) { return byte * 0x0101010101010101ull; }
    static Vector addAgreeing(Vector counts, const uint8_t *at, Vector byte) {
        uint64_t word;
        std::memcpy(&word, at, sizeof word);
        const uint64_t differ = word ^ byte;
        // The top bit of each byte that is not zero, with no carry between
        // bytes.
        const uint64_t nonZero = ((differ & LOW) + LOW) | differ;
        return counts + ((~nonZero & HIGH) >> 7);
    }
    static uint64_t atLeast(Vector counts, Vector least) {
        // Counts and the least are below 128, so no byte borrows.
        const uint64_t enough = ((counts | HIGH) - least) & HIGH;
        // Gathers the eight top bits into lane bits 0 to 7.
        return ((enough >> 7) * 0x0102040810204080ull) >> 56;
    }
    static void store(uint8_t *to, Vector counts) { std::memcpy(to, &counts, sizeof counts); }
};

int32_t wordKernel(const uint8_t *image, const PreparedQuery &query, int32_t begin, int32_t end, int32_t threshold,
                   Candidate *out, int32_t capacity, int32_t *found) {
    return nearBlocks<Words, 8>(image, query, begin, end, threshold, out, capacity, found);
}
#else
// Words of another byte order hold the offsets the other way round: one
// offset at a time there.
const NearKernel wordKernel = plainKernel;
#endif

NearKernel kernelOf(NearPath path) {
    switch (path) {
#ifdef OVK_NEAR_VECTORS
    case NEAR_SSE2:
        return nearKernelSse2;
    case NEAR_AVX2:
        return nearKernelAvx2;
    case NEAR_AVX512:
        return nearKernelAvx512;
#endif
    default:
        return wordKernel;
    }
}

// What one query has kept so far, with the rules of NearResult.
struct Keeper {
    int32_t minimum;
    int32_t keep;
    int32_t counted;
    NearResult result;
    bool done;
};

// The agreement a place needs now: once `keep` places are kept, it must
// beat the last of them, since a later offset loses a tie.
int32_t threshold(const Keeper &keeper) {
    if (keeper.keep <= 0 || static_cast<int32_t>(keeper.result.places.size()) < keeper.keep) {
        return keeper.minimum;
    }
    return keeper.result.places.back().agreeing + 1;
}

// Takes the candidates of one kernel call, in offset order. The kernel was
// given a threshold that can only have risen since.
void take(Keeper &keeper, const Candidate *candidates, int32_t count) {
    std::vector<NearPlace> &places = keeper.result.places;
    for (int32_t i = 0; i < count && !keeper.done; ++i) {
        const Candidate &candidate = candidates[i];
        if (candidate.agreeing < threshold(keeper)) {
            continue;
        }
        if (keeper.keep == 0) {
            if (static_cast<int32_t>(places.size()) == MAX_EVERY_PLACE) {
                keeper.result.overflow = true;
                keeper.done = true;
                break;
            }
            places.push_back(NearPlace{candidate.offset, candidate.agreeing});
            continue;
        }
        if (static_cast<int32_t>(places.size()) == keeper.keep) {
            places.pop_back();
        }
        // Behind every place with as many agreeing bytes or more.
        auto at = std::upper_bound(places.begin(), places.end(), candidate.agreeing,
                                   [](int32_t agreeing, const NearPlace &place) { return agreeing > place.agreeing; });
        places.insert(at, NearPlace{candidate.offset, candidate.agreeing});
    }
    if (threshold(keeper) > keeper.counted) {
        keeper.done = true;  // nothing more can get in
    }
}

// Goes through the chunks of offsets from `begin` to `end` for every query
// that is not done: the search of one part of the image, whose places
// `keepers` keep.
void searchChunks(NearKernel kernel, GameImage image, const std::vector<NearQuery> &queries,
                  const std::vector<PreparedQuery> &prepared, std::vector<Keeper> &keepers, int64_t begin,
                  int64_t end) {
    Candidate candidates[CANDIDATES];
    // Offsets as 64-bit integers where they are added to, so that an image
    // of any size the type holds is gone through to its end.
    for (int64_t chunk = begin; chunk < end; chunk += CHUNK) {
        for (size_t q = 0; q < queries.size(); ++q) {
            Keeper &keeper = keepers[q];
            const int32_t last =
                static_cast<int32_t>(std::min<int64_t>(chunk + CHUNK, int64_t{image.size} - queries[q].span + 1));
            if (keeper.keep == KEEP_COUNT && !keeper.done) {
                // Counted in the kernels, every offset of the chunk at once.
                int32_t found[2] = {0, 0};
                const int32_t next = kernel(image.bytes, prepared[q], static_cast<int32_t>(chunk), last,
                                            keeper.minimum, nullptr, 0, found);
                plainKernel(image.bytes, prepared[q], next, last, keeper.minimum, nullptr, 0, found);
                keeper.result.count += found[0];
                keeper.result.innerCount += found[1];
                continue;
            }
            for (int32_t offset = static_cast<int32_t>(chunk); offset < last && !keeper.done;) {
                int32_t found = 0;
                int32_t next =
                    kernel(image.bytes, prepared[q], offset, last, threshold(keeper), candidates, CANDIDATES, &found);
                if (next == offset && found == 0) {
                    // Fewer offsets left than a block has.
                    next = plainKernel(image.bytes, prepared[q], offset, last, threshold(keeper), candidates,
                                       CANDIDATES, &found);
                }
                take(keeper, candidates, found);
                offset = next;
            }
        }
    }
}

// Adds to `into` the result of the part after it, for a query that keeps
// `keep`, with the rules of NearResult: counts add up; every place follows
// in offset order, up to the limit; the best of both, where an earlier
// part's place wins a tie, as a lower offset does.
void joinPart(NearResult &into, const NearResult &after, int32_t keep) {
    into.count += after.count;
    into.innerCount += after.innerCount;
    into.overflow = into.overflow || after.overflow;
    std::vector<NearPlace> &places = into.places;
    places.insert(places.end(), after.places.begin(), after.places.end());
    if (keep == 0) {
        if (places.size() > static_cast<size_t>(MAX_EVERY_PLACE)) {
            places.resize(MAX_EVERY_PLACE);
            into.overflow = true;
        }
    } else if (keep > 0) {
        std::stable_sort(places.begin(), places.end(),
                         [](const NearPlace &a, const NearPlace &b) { return a.agreeing > b.agreeing; });
        places.resize(std::min(places.size(), static_cast<size_t>(keep)));
    }
}

}  // namespace

NearQuery nearQuery(const uint8_t *pattern, int32_t length, int32_t minimum, int32_t keep) {
    NearQuery query = {};
    query.span = length;
    for (int32_t i = 0; i < length; ++i) {
        query.bytes[i] = pattern[i];
        query.counted[i] = true;
    }
    query.minimum = minimum;
    query.keep = keep;
    return query;
}

std::vector<NearPath> availableNearPaths() {
    std::vector<NearPath> paths = {NEAR_PLAIN};
#ifdef OVK_NEAR_VECTORS
    if (__builtin_cpu_supports("sse2")) {
        paths.push_back(NEAR_SSE2);
    }
    if (__builtin_cpu_supports("avx2")) {
        paths.push_back(NEAR_AVX2);
    }
    if (__builtin_cpu_supports("avx512bw")) {
        paths.push_back(NEAR_AVX512);
    }
#endif
    return paths;
}

const char *nearPathName(NearPath path) {
    switch (path) {
    case NEAR_SSE2:
        return "sse2";
    case NEAR_AVX2:
        return "avx2";
    case NEAR_AVX512:
        return "avx512";
    default:
        return "plain";
    }
}

std::vector<NearResult> searchNearInParts(NearPath path, GameImage image, const std::vector<NearQuery> &queries,
                                          int32_t parts) {
    const NearKernel kernel = kernelOf(path);
    uint32_t frequency[256];
    sampleFrequencies(image, frequency);
    std::vector<PreparedQuery> prepared;
    std::vector<Keeper> keepers;
    int32_t mostOffsets = 0;
    for (const NearQuery &query : queries) {
        // A query that cannot match is done before it starts.
        const bool spans = query.span >= 1 && query.span <= MAX_QUERY_SPAN;
        prepared.push_back(spans ? prepare(query, frequency) : PreparedQuery{});
        const int32_t counted = prepared.back().counted;
        const int32_t offsets = spans ? image.size - query.span + 1 : 0;
        mostOffsets = std::max(mostOffsets, offsets);
        const bool done = offsets < 1 || query.minimum < 1 || query.minimum > counted || query.keep < KEEP_COUNT ||
                          query.keep > MAX_KEPT_PLACES;
        keepers.push_back(Keeper{query.minimum, query.keep, counted, NearResult{{}, false, 0, 0}, done});
    }
    // Whole chunks to each part, as evenly as they go; the parts after the
    // first on threads of their own, each with keepers of its own.
    const int64_t chunks = (int64_t{mostOffsets} + CHUNK - 1) / CHUNK;
    parts = static_cast<int32_t>(std::max<int64_t>(1, std::min<int64_t>({parts, chunks, MAX_NEAR_PARTS})));
    std::vector<std::vector<Keeper>> partKeepers(static_cast<size_t>(parts), keepers);
    const auto searchPart = [&](int32_t part) {
        searchChunks(kernel, image, queries, prepared, partKeepers[static_cast<size_t>(part)],
                     chunks * part / parts * CHUNK, std::min<int64_t>(chunks * (part + 1) / parts * CHUNK, mostOffsets));
    };
    inParts(parts, searchPart);
    std::vector<NearResult> results;
    for (size_t q = 0; q < queries.size(); ++q) {
        NearResult result = std::move(partKeepers[0][q].result);
        for (int32_t part = 1; part < parts; ++part) {
            joinPart(result, partKeepers[static_cast<size_t>(part)][q].result, queries[q].keep);
        }
        results.push_back(std::move(result));
    }
    return results;
}

int32_t nearParts(GameImage image) {
    const unsigned cores = std::thread::hardware_concurrency();
    const int64_t parts = std::min<int64_t>({cores == 0 ? 1 : cores, MAX_NEAR_PARTS, image.size / NEAR_PART_BYTES});
    return static_cast<int32_t>(std::max<int64_t>(parts, 1));
}

std::vector<NearResult> searchNearWith(NearPath path, GameImage image, const std::vector<NearQuery> &queries) {
    return searchNearInParts(path, image, queries, nearParts(image));
}

std::vector<NearResult> searchNear(GameImage image, const std::vector<NearQuery> &queries) {
    return searchNearWith(availableNearPaths().back(), image, queries);
}

NearQuery closestPlacesQuery(const uint8_t *pattern, const bool *compared, int32_t length) {
    NearQuery query = nearQuery(pattern, length, 1, MAX_KEPT_PLACES);
    int32_t counted = 0;
    for (int32_t i = 0; i < query.span; ++i) {
        query.counted[i] = compared == nullptr || compared[i];
        counted += query.counted[i];
    }
    // No byte compared: a minimum of 0, which finds nothing.
    query.minimum = (counted + 1) / 2;
    return query;
}

std::vector<NearPlace> findNearPlaces(GameImage image, const uint8_t *pattern, int32_t length) {
    if (length < 1 || length > MAX_QUERY_SPAN) {
        return {};
    }
    return searchNear(image, {closestPlacesQuery(pattern, nullptr, length)})[0].places;
}
