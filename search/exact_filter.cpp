#include "search/exact_filter.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>

#include "search/byte_frequencies.h"
#include "search/exact_kernel.h"
#include "search/in_parts.h"

namespace {

constexpr int32_t BUCKETS = 8;
// Room for the hits of one kernel call.
constexpr int32_t HITS = 4096;

// A pattern as the filter takes it: the offset in it of the filter's first
// byte, and its bucket.
struct Prepared {
    int32_t shift;
    int32_t bucket;
};

// Whether the pattern's byte at `position` is one the filter can test.
bool testable(const ExactPattern &pattern, int32_t position) {
    return position < pattern.length && pattern.fixed[position];
}

// Where in the pattern the filter's bytes go: the FILTER_BYTES from the
// offset at which their fixed bytes are the rarest together in the image (a
// byte not fixed, or past the pattern's end, lets every byte through, as
// the commonest would); the earliest on a tie.
int32_t filterShift(const ExactPattern &pattern, const uint32_t *frequency) {
    uint64_t total = 1;
    for (int32_t b = 0; b < 256; ++b) {
        total += frequency[b];
    }
    int32_t best = 0;
    double bestCost = 0;
    for (int32_t shift = 0; shift < pattern.length; ++shift) {
        double cost = 0;
        for (int32_t k = 0; k < FILTER_BYTES; ++k) {
            const int32_t position = shift + k;
            cost += std::log(static_cast<double>(testable(pattern, position)
                                                     ? frequency[pattern.bytes[position]] + 1
                                                     : total));
        }
        if (shift == 0 || cost < bestCost) {
            best = shift;
            bestCost = cost;
        }
    }
    return best;
}

// The filter's tables for the patterns that are not done.
FilterTables tablesFor(const std::vector<ExactPattern> &patterns, const std::vector<Prepared> &prepared,
                       const std::vector<bool> &done) {
    FilterTables tables = {};
    for (size_t p = 0; p < patterns.size(); ++p) {
        if (done[p]) {
            continue;
        }
        const uint8_t bit = static_cast<uint8_t>(1u << prepared[p].bucket);
        for (int32_t k = 0; k < FILTER_BYTES; ++k) {
            const int32_t position = prepared[p].shift + k;
            if (!testable(patterns[p], position)) {
                for (int32_t n = 0; n < 16; ++n) {
                    tables.lo[k][n] |= bit;
                    tables.hi[k][n] |= bit;
                }
                continue;
            }
            const uint8_t byte = patterns[p].bytes[position];
            tables.lo[k][byte & 15] |= bit;
            tables.hi[k][byte >> 4] |= bit;
        }
    }
    return tables;
}

// The plain kernel, with the contract of FilterKernel, one offset at a time.
int32_t plainFilter(const uint8_t *image, const FilterTables &tables, int32_t begin, int32_t end, FilterHit *out,
                    int32_t capacity, int32_t *found) {
    int32_t offset = begin;
    for (; offset < end && *found < capacity; ++offset) {
        uint8_t left = 0xff;
        for (int32_t k = 0; k < FILTER_BYTES && left != 0; ++k) {
            const uint8_t byte = image[offset + k];
            left &= tables.lo[k][byte & 15] & tables.hi[k][byte >> 4];
        }
        if (left != 0) {
            out[(*found)++] = FilterHit{offset, left};
        }
    }
    return offset;
}

FilterKernel kernelFor(ExactPath path) {
    switch (path) {
#ifdef OVK_NEAR_VECTORS
    case EXACT_SSSE3:
        return filterKernelSsse3;
    case EXACT_AVX2:
        return filterKernelAvx2;
    case EXACT_AVX512:
        return filterKernelAvx512;
#endif
    default:
        return plainFilter;
    }
}

bool agreesAt(const uint8_t *at, const ExactPattern &pattern) {
    for (int32_t i = 0; i < pattern.length; ++i) {
        if (pattern.fixed[i] && at[i] != pattern.bytes[i]) {
            return false;
        }
    }
    return true;
}

// One part's search: the filter's offsets from `begin` to `end`, each
// pattern's places where its filter offset lies there. `taken` counts
// each pattern's places over every part, so that a pattern with too many
// is given up in every part as soon as the parts together find them.
struct PartSearch {
    GameImage image;
    const std::vector<ExactPattern> *patterns;
    const std::vector<Prepared> *prepared;
    std::atomic<int32_t> *taken;
    std::vector<std::vector<int32_t>> places;  // each pattern's, in this part
    std::vector<bool> done;  // overflowed: no more places are taken
    FilterTables tables;
};

// Takes the place of pattern `p` whose filter offset is `offset`, where it
// agrees; a pattern whose places over all parts pass MAX_EVERY_PLACE is
// done (its places are no longer kept), and a bucket whose patterns are
// all done leaves the tables.
void tryAt(PartSearch &search, size_t p, int64_t offset) {
    const ExactPattern &pattern = (*search.patterns)[p];
    const int64_t start = offset - (*search.prepared)[p].shift;
    if (search.done[p] || start < 0 || start + pattern.length > search.image.size ||
        !agreesAt(search.image.bytes + start, pattern)) {
        return;
    }
    std::vector<int32_t> &places = search.places[p];
    if (search.taken[p].fetch_add(1, std::memory_order_relaxed) >= MAX_EVERY_PLACE) {
        places.clear();
        search.done[p] = true;
        search.tables = tablesFor(*search.patterns, *search.prepared, search.done);
        return;
    }
    places.push_back(static_cast<int32_t>(start));
}

void searchPart(FilterKernel kernel, PartSearch &search, int64_t begin, int64_t end) {
    const std::vector<Prepared> &prepared = *search.prepared;
    // The kernels read the FILTER_BYTES - 1 bytes after each offset; the
    // offsets closer to the image's end are tried one by one.
    const int64_t filtered = std::min<int64_t>(end, int64_t{search.image.size} - (FILTER_BYTES - 1));
    FilterHit hits[HITS];
    int64_t offset = begin;
    while (offset < filtered) {
        int32_t found = 0;
        int64_t next = kernel(search.image.bytes, search.tables, static_cast<int32_t>(offset),
                              static_cast<int32_t>(filtered), hits, HITS, &found);
        if (next == offset && found == 0) {
            // Fewer offsets left than a vector has.
            next = plainFilter(search.image.bytes, search.tables, static_cast<int32_t>(offset),
                               static_cast<int32_t>(filtered), hits, HITS, &found);
        }
        for (int32_t h = 0; h < found; ++h) {
            for (size_t p = 0; p < prepared.size(); ++p) {
                if (hits[h].buckets & (1u << prepared[p].bucket)) {
                    tryAt(search, p, hits[h].offset);
                }
            }
        }
        offset = next;
    }
    for (offset = std::max(offset, begin); offset < end; ++offset) {
        for (size_t p = 0; p < prepared.size(); ++p) {
            tryAt(search, p, offset);
        }
    }
}

}  // namespace

std::vector<ExactPath> availableExactPaths() {
    std::vector<ExactPath> paths = {EXACT_PLAIN};
#ifdef OVK_NEAR_VECTORS
    if (__builtin_cpu_supports("ssse3")) {
        paths.push_back(EXACT_SSSE3);
    }
    if (__builtin_cpu_supports("avx2")) {
        paths.push_back(EXACT_AVX2);
    }
    if (__builtin_cpu_supports("avx512bw")) {
        paths.push_back(EXACT_AVX512);
    }
#endif
    return paths;
}

const char *exactPathName(ExactPath path) {
    switch (path) {
    case EXACT_SSSE3:
        return "ssse3";
    case EXACT_AVX2:
        return "avx2";
    case EXACT_AVX512:
        return "avx512";
    default:
        return "plain";
    }
}

std::vector<ExactPlaces> findExactInParts(ExactPath path, GameImage image, const std::vector<ExactPattern> &patterns,
                                          int32_t parts) {
    std::vector<ExactPlaces> results(patterns.size(), ExactPlaces{{}, false});
    if (patterns.empty() || image.size <= 0) {
        return results;
    }
    uint32_t frequency[256];
    sampleFrequencies(image, frequency);
    // The patterns, strongest filter first, in groups of neighbours: those
    // whose filter bytes are not all fixed share buckets with each other.
    std::vector<Prepared> prepared(patterns.size());
    std::vector<std::pair<int32_t, size_t>> order;  // loose filter bytes, pattern
    for (size_t p = 0; p < patterns.size(); ++p) {
        prepared[p].shift = filterShift(patterns[p], frequency);
        int32_t loose = 0;
        for (int32_t k = 0; k < FILTER_BYTES; ++k) {
            loose += !testable(patterns[p], prepared[p].shift + k);
        }
        order.emplace_back(loose, p);
    }
    // Sorted as pairs: by loose bytes, then by pattern, as a stable sort.
    std::sort(order.begin(), order.end());
    for (size_t i = 0; i < order.size(); ++i) {
        prepared[order[i].second].bucket = static_cast<int32_t>(i * BUCKETS / order.size());
    }
    // Parts of the filter's offsets, whole blocks of 64, each searched with
    // tables and places of its own; joined in order as one pass keeps them.
    const FilterKernel kernel = kernelFor(path);
    const int64_t blocks = (int64_t{image.size} + 63) / 64;
    parts = static_cast<int32_t>(std::max<int64_t>(1, std::min<int64_t>(parts, blocks)));
    const std::vector<bool> none(patterns.size(), false);
    std::unique_ptr<std::atomic<int32_t>[]> taken(new std::atomic<int32_t>[patterns.size()]);
    for (size_t p = 0; p < patterns.size(); ++p) {
        taken[p].store(0, std::memory_order_relaxed);
    }
    std::vector<PartSearch> searches(static_cast<size_t>(parts),
                                     PartSearch{image, &patterns, &prepared, taken.get(),
                                                std::vector<std::vector<int32_t>>(patterns.size()), none,
                                                tablesFor(patterns, prepared, none)});
    inParts(parts, [&](int32_t part) {
        searchPart(kernel, searches[static_cast<size_t>(part)], std::min<int64_t>(blocks * part / parts * 64, image.size),
                   std::min<int64_t>(blocks * (part + 1) / parts * 64, image.size));
    });
    // More than MAX_EVERY_PLACE over all parts exactly when some part
    // counted past it.
    for (size_t p = 0; p < patterns.size(); ++p) {
        ExactPlaces &into = results[p];
        into.overflow = taken[p].load(std::memory_order_relaxed) > MAX_EVERY_PLACE;
        for (size_t part = 0; part < searches.size() && !into.overflow; ++part) {
            const std::vector<int32_t> &places = searches[part].places[p];
            into.places.insert(into.places.end(), places.begin(), places.end());
        }
    }
    return results;
}

std::vector<ExactPlaces> findExact(GameImage image, const std::vector<ExactPattern> &patterns) {
    return findExactInParts(availableExactPaths().back(), image, patterns, nearParts(image));
}
