#include "search/image_map.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <thread>

#include "search/in_parts.h"

namespace {

uint64_t wordAt(const uint8_t *at, int32_t width) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    uint64_t word = 0;
    std::memcpy(&word, at, static_cast<size_t>(width));
    return word;
#else
    return readLittleEndian(at, width);
#endif
}

// A hash of the MAP_RUN bytes at `at`, well mixed in every bit.
uint64_t runHash(const uint8_t *at) {
    uint64_t h = wordAt(at, 8) * 0x9e3779b97f4a7c15u ^ wordAt(at + 8, 4) * 0xc2b2ae3d27d4eb4fu;
    h ^= h >> 29;
    h *= 0xbf58476d1ce4e5b9u;
    return h ^ h >> 32;
}

// One in how many runs may be anchors, for images of up to `size` bytes.
uint32_t sampleRate(int64_t size) {
    uint32_t rate = 1;
    while (rate < MAP_SPARSEST && size > MAP_EVERY_RUN * rate) {
        rate *= 2;
    }
    return rate;
}

// Whether the run at `at` is one that may be an anchor, by its content
// alone, so that both images choose the same runs: one in `rate` (a power
// of 2 up to 32), by a hash of its first four bytes (cheap to take at every
// offset; four zero bytes, frequent in code, are not chosen), and not a run
// of one byte value (padding, which occurs too often
// to anchor and would only crowd the samples).
bool chosen(uint32_t first, uint32_t rate) { return ((first ^ 0x2545f491u) * 0x9e3779b1u) >> 27 < 32 / rate; }

bool oneValue(const uint8_t *at) {
    const uint64_t same = 0x0101010101010101u * at[0];
    return wordAt(at, 8) == same && static_cast<uint32_t>(wordAt(at + 8, 4)) == static_cast<uint32_t>(same);
}

bool sampled(const uint8_t *at, uint32_t rate) {
    return chosen(static_cast<uint32_t>(wordAt(at, 4)), rate) && !oneValue(at);
}

// The buckets the samples are sorted into by their hash's top bits, so
// that each is sorted and joined on its own, in the cache and in parallel.
constexpr int32_t BUCKET_BITS = 12;
constexpr size_t BUCKETS = size_t{1} << BUCKET_BITS;

size_t bucketOf(uint64_t hash) { return static_cast<size_t>(hash >> (64 - BUCKET_BITS)); }

// A sample in its bucket: the 32 bits of its run's hash below those that
// chose the bucket, then a number of the sample's own (its index among the
// first image's samples, its offset in the second's), as one number that
// sorts by the hash.
uint64_t keyOf(uint64_t hash, uint32_t own) { return (hash >> (32 - BUCKET_BITS)) << 32 | own; }
uint32_t hashOf(uint64_t key) { return static_cast<uint32_t>(key >> 32); }
uint32_t ownOf(uint64_t key) { return static_cast<uint32_t>(key); }

int32_t threadsFor(int64_t work) {
    const unsigned cores = std::thread::hardware_concurrency();
    const int64_t most = std::min<int64_t>(cores == 0 ? 1 : cores, 8);
    return static_cast<int32_t>(std::max<int64_t>(1, std::min<int64_t>(most, work / (1 << 20))));
}


// The image's sampled runs: where each starts, in offset order, and their
// keys in buckets by hash (`start[b]` to `start[b+1]` of `keys`), holding
// the sample's index, or with `byOffset` its offset.
struct Samples {
    std::vector<int32_t> offsets;
    std::vector<uint64_t> keys;
    std::vector<size_t> start;
};

// One pass over the image, in parts, finds the samples and counts each
// part's of each bucket; a second, over the samples, puts their keys where
// they go, bucket by bucket with the parts in order.
Samples sampledRuns(GameImage image, uint32_t rate, bool byOffset) {
    const int64_t runs = image.size - MAP_RUN + 1;
    Samples samples = {{}, {}, std::vector<size_t>(BUCKETS + 1, 0)};
    if (runs < 1) {
        return samples;
    }
    const int32_t parts = threadsFor(runs);
    std::vector<std::vector<int32_t>> found(static_cast<size_t>(parts));
    std::vector<std::vector<size_t>> counts(static_cast<size_t>(parts), std::vector<size_t>(BUCKETS, 0));
    inParts(parts, [&](int32_t part) {
        std::vector<int32_t> &mine = found[static_cast<size_t>(part)];
        std::vector<size_t> &count = counts[static_cast<size_t>(part)];
        const int64_t begin = runs * part / parts;
        const int64_t end = runs * (part + 1) / parts;
        // The runs chosen by their first four bytes, without a branch: in
        // blocks, each offset is written, and kept where it is chosen; the
        // test of a run of one byte value follows on those kept.
        constexpr int64_t BLOCK = 4096;
        int32_t block[BLOCK];
        mine.reserve(static_cast<size_t>((end - begin) / rate * 3 / 2));
        for (int64_t from = begin; from < end; from += BLOCK) {
            const int64_t until = std::min(end, from + BLOCK);
            size_t kept = 0;
            for (int64_t at = from; at < until; ++at) {
                block[kept] = static_cast<int32_t>(at);
                kept += chosen(static_cast<uint32_t>(wordAt(image.bytes + at, 4)), rate);
            }
            for (size_t k = 0; k < kept; ++k) {
                if (sampled(image.bytes + block[k], rate)) {
                    mine.push_back(block[k]);
                    ++count[bucketOf(runHash(image.bytes + block[k]))];
                }
            }
        }
    });
    std::vector<size_t> first(static_cast<size_t>(parts) + 1, 0);  // each part's first sample
    for (size_t part = 0; part < found.size(); ++part) {
        first[part + 1] = first[part] + found[part].size();
    }
    samples.offsets.reserve(first.back());
    for (const std::vector<int32_t> &part : found) {
        samples.offsets.insert(samples.offsets.end(), part.begin(), part.end());
    }
    found.clear();
    size_t at = 0;
    for (size_t b = 0; b < BUCKETS; ++b) {
        samples.start[b] = at;
        for (std::vector<size_t> &part : counts) {
            const size_t count = part[b];
            part[b] = at;
            at += count;
        }
    }
    samples.start[BUCKETS] = at;
    samples.keys.resize(at);
    inParts(parts, [&](int32_t part) {
        std::vector<size_t> &next = counts[static_cast<size_t>(part)];
        for (size_t index = first[static_cast<size_t>(part)]; index < first[static_cast<size_t>(part) + 1]; ++index) {
            const uint64_t hash = runHash(image.bytes + samples.offsets[index]);
            samples.keys[next[bucketOf(hash)]++] =
                keyOf(hash, byOffset ? static_cast<uint32_t>(samples.offsets[index]) : static_cast<uint32_t>(index));
        }
    });
    return samples;
}

// Sorts keys by their hash (their top 32 bits): four counting passes of a
// byte each, from the lowest, through `scratch`.
void sortByHash(uint64_t *keys, size_t count, std::vector<uint64_t> &scratch) {
    scratch.resize(count);
    uint64_t *from = keys;
    uint64_t *to = scratch.data();
    for (int32_t shift = 32; shift < 64; shift += 8) {
        size_t start[257] = {};
        for (size_t k = 0; k < count; ++k) {
            ++start[(from[k] >> shift & 0xff) + 1];
        }
        for (size_t d = 0; d < 256; ++d) {
            start[d + 1] += start[d];
        }
        for (size_t k = 0; k < count; ++k) {
            to[start[from[k] >> shift & 0xff]++] = from[k];
        }
        std::swap(from, to);
    }
    // After four passes the keys are back where they started.
}

// The runs that occur once in each image, as pairs of their offsets in
// order of the first's: each bucket sorted by hash and the two walked side
// by side; what each sample of the first pairs with is kept by its index,
// so that the pairs come out in its order, their bytes checked equal, so
// that a hash shared by other bytes makes no anchor.
std::vector<MapAnchor> uniqueInBoth(GameImage from, Samples &a, GameImage to, Samples &b) {
    std::vector<int32_t> partner(a.offsets.size(), -1);
    const int32_t parts = threadsFor(static_cast<int64_t>(a.keys.size()) * 16);
    inParts(parts, [&](int32_t part) {
        std::vector<uint64_t> scratch;
        for (size_t bucket = BUCKETS * part / parts; bucket < BUCKETS * (part + 1) / parts; ++bucket) {
            uint64_t *x = a.keys.data() + a.start[bucket];
            uint64_t *xEnd = a.keys.data() + a.start[bucket + 1];
            uint64_t *y = b.keys.data() + b.start[bucket];
            uint64_t *yEnd = b.keys.data() + b.start[bucket + 1];
            sortByHash(x, static_cast<size_t>(xEnd - x), scratch);
            sortByHash(y, static_cast<size_t>(yEnd - y), scratch);
            while (x != xEnd && y != yEnd) {
                const uint32_t hash = hashOf(*x);
                if (hash != hashOf(*y)) {
                    (hash < hashOf(*y) ? x : y) += 1;
                    continue;
                }
                const uint64_t *xRun = x;
                const uint64_t *yRun = y;
                while (x != xEnd && hashOf(*x) == hash) {
                    ++x;
                }
                while (y != yEnd && hashOf(*y) == hash) {
                    ++y;
                }
                if (x - xRun == 1 && y - yRun == 1) {
                    partner[ownOf(*xRun)] = static_cast<int32_t>(ownOf(*yRun));
                }
            }
        }
    });
    // The bytes are compared here, in the first image's order, where both
    // images are read mostly forward, each part of the samples on a thread
    // of its own.
    std::vector<std::vector<MapAnchor>> found(static_cast<size_t>(parts));
    inParts(parts, [&](int32_t part) {
        const size_t end = partner.size() * static_cast<size_t>(part + 1) / static_cast<size_t>(parts);
        for (size_t index = partner.size() * static_cast<size_t>(part) / static_cast<size_t>(parts); index < end;
             ++index) {
            const int32_t fromOffset = a.offsets[index];
            if (partner[index] >= 0 &&
                std::memcmp(from.bytes + fromOffset, to.bytes + partner[index], MAP_RUN) == 0) {
                found[static_cast<size_t>(part)].push_back(MapAnchor{fromOffset, partner[index], MAP_RUN});
            }
        }
    });
    std::vector<MapAnchor> pairs;
    for (const std::vector<MapAnchor> &part : found) {
        pairs.insert(pairs.end(), part.begin(), part.end());
    }
    return pairs;
}

// The longest chain of the pairs, in order of `from`, whose `to` rise:
// patience sorting, kept piles' tops and the pair before each.
std::vector<MapAnchor> longestChain(const std::vector<MapAnchor> &pairs) {
    std::vector<int32_t> tops;  // the pair that ends the best chain of each length
    std::vector<int32_t> before(pairs.size(), -1);
    for (size_t i = 0; i < pairs.size(); ++i) {
        const int32_t to = pairs[i].to;
        // Code mostly keeps its order: most pairs lengthen the longest chain.
        size_t length = tops.size();
        if (tops.empty() || pairs[static_cast<size_t>(tops.back())].to < to) {
            tops.push_back(static_cast<int32_t>(i));
        } else {
            length = static_cast<size_t>(
                std::lower_bound(tops.begin(), tops.end(), to,
                                 [&](int32_t top, int32_t value) { return pairs[static_cast<size_t>(top)].to < value; }) -
                tops.begin());
            tops[length] = static_cast<int32_t>(i);
        }
        before[i] = length == 0 ? -1 : tops[length - 1];
    }
    std::vector<MapAnchor> chain(tops.size());
    for (int32_t at = tops.empty() ? -1 : tops.back(), k = static_cast<int32_t>(tops.size()); at >= 0;
         at = before[static_cast<size_t>(at)]) {
        chain[static_cast<size_t>(--k)] = pairs[static_cast<size_t>(at)];
    }
    return chain;
}

// Whether the map cannot answer between two neighbouring anchors of the
// chain: they moved by different distances, or, where every run may be an
// anchor (`everyRun`), lie too far apart. In a larger image, anchors lie
// far apart where the samples chose no run, which is most of it: only where
// they moved apart, where the code changed, is the gap refined there.
bool needsRefining(const MapAnchor &left, const MapAnchor &right, bool everyRun) {
    return int64_t{right.to} - right.from != int64_t{left.to} - left.from ||
           (everyRun && (right.from - left.from > MAP_REACH || right.to - left.to > MAP_REACH));
}

// A run's hash and where it starts.
struct HashedRun {
    uint64_t hash;
    int32_t offset;
};

// A hash of the `length` bytes at `at`: MAP_RUN or KEY_RUN.
uint64_t hashOfRun(const uint8_t *at, int32_t length) {
    if (length == MAP_RUN) {
        return runHash(at);
    }
    uint64_t h = wordAt(at, 8) * 0x9e3779b97f4a7c15u;
    h ^= h >> 29;
    h *= 0xbf58476d1ce4e5b9u;
    return h ^ h >> 32;
}

// Whether the `length` bytes at `at` are all one value: padding.
bool allOneValue(const uint8_t *at, int32_t length) {
    return std::all_of(at, at + length, [&](uint8_t b) { return b == at[0]; });
}

// The runs of `length` bytes that start in [begin, end) of the image and
// end inside it, and are not of one byte value, those that occur once
// there, sorted by hash.
std::vector<HashedRun> onceIn(GameImage image, int64_t begin, int64_t end, int32_t length) {
    std::vector<HashedRun> runs;
    for (int64_t at = begin; at < end && at + length <= image.size; ++at) {
        if (!allOneValue(image.bytes + at, length)) {
            runs.push_back(HashedRun{hashOfRun(image.bytes + at, length), static_cast<int32_t>(at)});
        }
    }
    std::sort(runs.begin(), runs.end(), [](const HashedRun &x, const HashedRun &y) { return x.hash < y.hash; });
    std::vector<HashedRun> once;
    for (size_t i = 0; i < runs.size();) {
        size_t j = i + 1;
        while (j < runs.size() && runs[j].hash == runs[i].hash) {
            ++j;
        }
        if (j == i + 1) {
            once.push_back(runs[i]);
        }
        i = j;
    }
    return once;
}

// How a gap of the chain is refined: the anchors' length, the bytes a
// stretch of them must cover, the largest gap, the rounds, and whether a
// gap whose anchors lie far apart is refined though they moved alike.
struct Refining {
    int32_t length;
    int32_t stretch;
    int32_t largestGap;
    int32_t rounds;
    bool everyRun;
};

// The anchors of one gap of the chain, between `left` and `right`: the runs
// that occur once in the gap of each image (as a diff matches lines within
// a gap that are unique there), of them the longest chain; and of that,
// the anchors in stretches of neighbours that moved by one distance and
// together cover `terms.stretch` bytes. A shorter stretch is too often a
// function's end matched with another's, where padding of another length
// follows.
std::vector<MapAnchor> gapAnchors(GameImage from, GameImage to, const MapAnchor &left, const MapAnchor &right,
                                  const Refining &terms) {
    const int32_t length = terms.length;
    const std::vector<HashedRun> a = onceIn(from, int64_t{left.from} + 1, right.from, length);
    const std::vector<HashedRun> b = onceIn(to, int64_t{left.to} + 1, right.to, length);
    std::vector<MapAnchor> pairs;
    for (size_t i = 0, j = 0; i < a.size() && j < b.size();) {
        if (a[i].hash != b[j].hash) {
            (a[i].hash < b[j].hash ? i : j) += 1;
            continue;
        }
        if (std::memcmp(from.bytes + a[i].offset, to.bytes + b[j].offset, static_cast<size_t>(length)) == 0) {
            pairs.push_back(MapAnchor{a[i].offset, b[j].offset, length});
        }
        ++i;
        ++j;
    }
    std::sort(pairs.begin(), pairs.end(), [](const MapAnchor &x, const MapAnchor &y) { return x.from < y.from; });
    const std::vector<MapAnchor> chain = longestChain(pairs);
    std::vector<MapAnchor> kept;
    for (size_t first = 0; first < chain.size();) {
        size_t last = first;
        const auto shift = [&](size_t i) { return int64_t{chain[i].to} - chain[i].from; };
        while (last + 1 < chain.size() && shift(last + 1) == shift(first) &&
               chain[last + 1].from <= chain[last].from + length) {
            ++last;
        }
        if (chain[last].from + length - chain[first].from >= terms.stretch) {
            kept.insert(kept.end(), chain.begin() + static_cast<long>(first),
                        chain.begin() + static_cast<long>(last) + 1);
        }
        first = last + 1;
    }
    return kept;
}

// The chain refined in every gap where the map cannot answer, of at most
// `terms.largestGap` bytes on each side: `terms.rounds` rounds, each on
// the gaps that the one before left.
std::vector<MapAnchor> refined(GameImage from, GameImage to, const Refining &terms, std::vector<MapAnchor> chain) {
    for (int32_t round = 0; round < terms.rounds; ++round) {
        std::vector<MapAnchor> next;
        next.reserve(chain.size());
        bool grew = false;
        for (size_t i = 0; i < chain.size(); ++i) {
            next.push_back(chain[i]);
            if (i + 1 == chain.size() || !needsRefining(chain[i], chain[i + 1], terms.everyRun) ||
                chain[i + 1].from - chain[i].from > terms.largestGap ||
                chain[i + 1].to - chain[i].to > terms.largestGap) {
                continue;
            }
            const std::vector<MapAnchor> gap = gapAnchors(from, to, chain[i], chain[i + 1], terms);
            next.insert(next.end(), gap.begin(), gap.end());
            grew = grew || !gap.empty();
        }
        chain.swap(next);
        if (!grew) {
            break;
        }
    }
    return chain;
}

// The offsets from the anchor `left` of the chain on (in the side `from`),
// up to the next anchor's, that the map tells, all moved by left's shift:
// those inside it, unless the next overlaps it there on either side, where
// the two tell different things; and, where the next moved by as much,
// those within MAP_REACH of both.
struct Told {
    int64_t insideEnd;   // from left's start up to here
    int64_t reachStart;  // and from here
    int64_t reachEnd;    // up to here
};

Told toldAfter(const MapAnchor &left, const MapAnchor *next, int32_t MapAnchor::*from, int32_t MapAnchor::*to) {
    const int64_t start = left.*from;
    const int64_t shift = int64_t{left.*to} - start;
    Told told = {start + left.length, 0, 0};
    if (next == nullptr) {
        return told;
    }
    told.insideEnd = std::min({told.insideEnd, int64_t{next->*from}, int64_t{next->*to} - shift});
    if (int64_t{next->*to} - next->*from == shift) {
        told.reachStart = std::max(start, int64_t{next->*from} - MAP_REACH);
        told.reachEnd = std::min(int64_t{next->*from}, start + MAP_REACH + 1);
    }
    return told;
}

// The stretches the chain tells, rising, each as long as it goes on with
// one distance.
std::vector<MapStretch> chainStretches(const std::vector<MapAnchor> &chain) {
    std::vector<MapStretch> stretches;
    const auto add = [&](int64_t start, int64_t end, int64_t shift) {
        if (start >= end) {
            return;
        }
        if (!stretches.empty()) {
            MapStretch &last = stretches.back();
            if (last.from + last.length == start && int64_t{last.to} - last.from == shift) {
                last.length = static_cast<int32_t>(end - last.from);
                return;
            }
        }
        stretches.push_back(MapStretch{static_cast<int32_t>(start), static_cast<int32_t>(start + shift),
                                       static_cast<int32_t>(end - start)});
    };
    for (size_t i = 0; i < chain.size(); ++i) {
        const MapAnchor &left = chain[i];
        const Told told =
            toldAfter(left, i + 1 < chain.size() ? &chain[i + 1] : nullptr, &MapAnchor::from, &MapAnchor::to);
        const int64_t shift = int64_t{left.to} - left.from;
        // The two parts, in order; where they overlap or touch, as one.
        if (told.reachStart < told.reachEnd && told.reachStart <= told.insideEnd) {
            add(left.from, std::max(told.insideEnd, told.reachEnd), shift);
        } else {
            add(left.from, told.insideEnd, shift);
            add(told.reachStart, told.reachEnd, shift);
        }
    }
    return stretches;
}

// The pairs that the chain, a subsequence of them in the same order, left
// out.
std::vector<MapAnchor> leftOut(const std::vector<MapAnchor> &pairs, const std::vector<MapAnchor> &chain) {
    std::vector<MapAnchor> rest;
    size_t c = 0;
    for (const MapAnchor &pair : pairs) {
        if (c < chain.size() && chain[c].from == pair.from && chain[c].to == pair.to) {
            ++c;
        } else {
            rest.push_back(pair);
        }
    }
    return rest;
}

// Where the chain tells, on each side: the starts of its stretches there,
// rising, each one's end, and the image's size.
struct Ground {
    std::vector<int64_t> starts[2];
    std::vector<int64_t> ends[2];
    int64_t size[2];
};

Ground groundOf(const std::vector<MapAnchor> &chain, int64_t fromSize, int64_t toSize) {
    std::vector<MapStretch> told = chainStretches(chain);
    Ground ground = {{}, {}, {fromSize, toSize}};
    for (int side = 0; side < 2; ++side) {
        if (side == 1) {
            std::sort(told.begin(), told.end(), [](const MapStretch &x, const MapStretch &y) { return x.to < y.to; });
        }
        for (const MapStretch &t : told) {
            ground.starts[side].push_back(side == 0 ? t.from : t.to);
            ground.ends[side].push_back(int64_t{side == 0 ? t.from : t.to} + t.length);
        }
    }
    return ground;
}

// The gap of the chain's ground that [start, end) lies in on one side: its
// number (the stretches told before it) and its bounds, or a number of -1
// where the chain tells some of those bytes.
struct GapOf {
    int64_t number;
    int64_t start;
    int64_t end;
};

GapOf gapOf(const Ground &ground, int side, int64_t start, int64_t end) {
    const std::vector<int64_t> &starts = ground.starts[side];
    const std::vector<int64_t> &ends = ground.ends[side];
    const size_t before = static_cast<size_t>(std::upper_bound(starts.begin(), starts.end(), end - 1) - starts.begin());
    if (before > 0 && ends[before - 1] > start) {
        return GapOf{-1, 0, 0};
    }
    return GapOf{static_cast<int64_t>(before), before > 0 ? ends[before - 1] : 0,
                 before < starts.size() ? starts[before] : ground.size[side]};
}

// The stretches over which anchors of one distance, each within MAP_REACH
// of the next and in one gap of the chain's ground on each side, cover
// MAP_MOVED bytes or more: first of each distance alone, so that stray
// anchors fall away; then of those left, in their order, so that a block
// that moved with changes inside it becomes pieces one after the other,
// each ending where the next begins.
std::vector<MapStretch> movedTogether(const std::vector<MapAnchor> &anchors, const Ground &ground) {
    struct Placed {
        MapAnchor anchor;
        int64_t shift;
        int64_t from;  // the gap it lies in on each side
        int64_t to;
    };
    std::vector<Placed> placed;
    for (const MapAnchor &a : anchors) {
        const GapOf from = gapOf(ground, 0, a.from, int64_t{a.from} + a.length);
        const GapOf to = gapOf(ground, 1, a.to, int64_t{a.to} + a.length);
        if (from.number >= 0 && to.number >= 0) {
            placed.push_back(Placed{a, int64_t{a.to} - a.from, from.number, to.number});
        }
    }
    // The runs of `placed` that go together, each as [first, last], and
    // the end of what they cover.
    const auto together = [&](const auto &take) {
        for (size_t first = 0; first < placed.size();) {
            const Placed &head = placed[first];
            int64_t end = int64_t{head.anchor.from} + head.anchor.length;
            size_t last = first;
            while (last + 1 < placed.size() && placed[last + 1].shift == head.shift &&
                   placed[last + 1].from == head.from && placed[last + 1].to == head.to &&
                   placed[last + 1].anchor.from - end <= MAP_REACH) {
                ++last;
                end = std::max(end, int64_t{placed[last].anchor.from} + placed[last].anchor.length);
            }
            take(first, last, end);
            first = last + 1;
        }
    };
    std::sort(placed.begin(), placed.end(), [](const Placed &x, const Placed &y) {
        return x.shift != y.shift ? x.shift < y.shift : x.anchor.from < y.anchor.from;
    });
    std::vector<Placed> sound;
    together([&](size_t first, size_t last, int64_t end) {
        if (end - placed[first].anchor.from >= MAP_MOVED) {
            sound.insert(sound.end(), placed.begin() + static_cast<long>(first),
                         placed.begin() + static_cast<long>(last) + 1);
        }
    });
    placed.swap(sound);
    std::sort(placed.begin(), placed.end(),
              [](const Placed &x, const Placed &y) { return x.anchor.from < y.anchor.from; });
    // Where two pieces overlap, their anchors tell different things: the
    // bytes there are neither's.
    std::vector<MapStretch> stretches;
    int64_t lastEnd = INT64_MIN;  // where the piece before ends, as its anchors cover
    together([&](size_t first, size_t last, int64_t end) {
        const MapAnchor &head = placed[first].anchor;
        const int64_t start = std::max(int64_t{head.from}, lastEnd);
        lastEnd = end;
        if (last + 1 < placed.size()) {
            end = std::min(end, int64_t{placed[last + 1].anchor.from});
        }
        if (end - start >= MAP_MOVED) {
            stretches.push_back(MapStretch{static_cast<int32_t>(start), static_cast<int32_t>(start + head.to - head.from),
                                           static_cast<int32_t>(end - start)});
        }
    });
    return stretches;
}

// The stretches that lie, on each side, in one gap of the chain's ground
// and fill a MAP_MOVED_SHARE of it, alone or with the other pieces of one
// block, and that no other of them overlaps, rising in `from`. A block
// that fills its share of the gap on one side alone fills it on the other
// side too where, there, it and the other blocks in that gap that each
// fill their share on their first side do: code gathered from several
// places into one, as functions are when their source is reordered, or
// scattered from one place to several.
// The most pieces of one pair of gaps weighed together; a pair with more
// has each judged alone.
constexpr size_t MOVED_PIECES = 4096;

std::vector<MapStretch> onOwnGround(const std::vector<MapStretch> &moved, const Ground &ground) {
    std::vector<bool> dropped(moved.size(), false);
    // The stretches by the gaps they lie in on the two sides. Those of one
    // pair of gaps that rise in both images one after the other are the
    // pieces of one block that moved with changes inside it, and fill the
    // share together; others each alone.
    std::map<std::pair<int64_t, int64_t>, std::vector<size_t>> byGaps;
    std::vector<GapOf> gaps[2];
    for (size_t i = 0; i < moved.size(); ++i) {
        const MapStretch &m = moved[i];
        for (int side = 0; side < 2; ++side) {
            const int64_t start = side == 0 ? m.from : m.to;
            gaps[side].push_back(gapOf(ground, side, start, start + m.length));
        }
        if (gaps[0][i].number < 0 || gaps[1][i].number < 0) {
            dropped[i] = true;
        } else {
            byGaps[{gaps[0][i].number, gaps[1][i].number}].push_back(i);
        }
    }
    const auto fills = [&](size_t i, int side, int64_t covered) {
        return covered >= (gaps[side][i].end - gaps[side][i].start) / MAP_MOVED_SHARE;
    };
    // What each stretch covers, as one of its block or alone, and whether
    // it is the one that stands for what it covers.
    std::vector<int64_t> covers(moved.size(), 0);
    std::vector<bool> counted(moved.size(), false);
    for (auto &entry : byGaps) {
        std::vector<size_t> &group = entry.second;
        std::sort(group.begin(), group.end(), [&](size_t x, size_t y) { return moved[x].from < moved[y].from; });
        // Of the pieces, those that rise in both images one after the other
        // and cover the most (pieces that cross them are each alone): for
        // each, the most that such pieces ending with it cover.
        const size_t count = group.size() <= MOVED_PIECES ? group.size() : 0;
        std::vector<int64_t> most(count, 0);
        std::vector<size_t> before(count, SIZE_MAX);
        size_t best = 0;
        for (size_t k = 0; k < count; ++k) {
            const MapStretch &m = moved[group[k]];
            most[k] = m.length;
            for (size_t j = 0; j < k; ++j) {
                const MapStretch &p = moved[group[j]];
                if (p.from + int64_t{p.length} <= m.from && p.to + int64_t{p.length} <= m.to &&
                    most[j] + m.length > most[k]) {
                    most[k] = most[j] + m.length;
                    before[k] = j;
                }
            }
            best = most[k] > most[best] ? k : best;
        }
        std::vector<bool> inBlock(group.size(), false);
        for (size_t k = best; count > 0 && k != SIZE_MAX; k = before[k]) {
            inBlock[k] = true;
        }
        for (size_t k = 0; k < group.size(); ++k) {
            covers[group[k]] = inBlock[k] ? most[best] : moved[group[k]].length;
            counted[group[k]] = !inBlock[k] || k == best;
        }
    }
    // On each side, what the blocks in each gap cover that fill their share
    // on the other side alone, each block once (by its last piece).
    std::map<int64_t, int64_t> gathered[2];
    for (size_t i = 0; i < moved.size(); ++i) {
        if (!counted[i] || dropped[i]) {
            continue;
        }
        for (int side = 0; side < 2; ++side) {
            if (fills(i, 1 - side, covers[i])) {
                gathered[side][gaps[side][i].number] += covers[i];
            }
        }
    }
    for (size_t i = 0; i < moved.size(); ++i) {
        if (dropped[i]) {
            continue;
        }
        const bool alone[2] = {fills(i, 0, covers[i]), fills(i, 1, covers[i])};
        const auto together = [&](int side) { return fills(i, side, gathered[side][gaps[side][i].number]); };
        dropped[i] = !((alone[0] && (alone[1] || together(1))) || (alone[1] && together(0)));
    }
    // A stretch that meets another on either side is dropped with it.
    for (int32_t MapStretch::*side : {&MapStretch::from, &MapStretch::to}) {
        std::vector<size_t> order(moved.size());
        for (size_t i = 0; i < order.size(); ++i) {
            order[i] = i;
        }
        std::sort(order.begin(), order.end(), [&](size_t x, size_t y) { return moved[x].*side < moved[y].*side; });
        int64_t reach = INT64_MIN;  // the end of the stretch reaching farthest so far
        size_t farthest = 0;
        for (const size_t i : order) {
            const int64_t start = moved[i].*side;
            if (start < reach) {
                dropped[i] = true;
                dropped[farthest] = true;
            }
            if (start + moved[i].length > reach) {
                reach = start + moved[i].length;
                farthest = i;
            }
        }
    }
    std::vector<MapStretch> kept;
    for (size_t i = 0; i < moved.size(); ++i) {
        if (!dropped[i]) {
            kept.push_back(moved[i]);
        }
    }
    std::sort(kept.begin(), kept.end(), [](const MapStretch &x, const MapStretch &y) { return x.from < y.from; });
    return kept;
}

}  // namespace

ImageMap buildImageMap(GameImage from, GameImage to) {
    Samples a;
    Samples b;
    const uint32_t rate = sampleRate(std::max(from.size, to.size));
    std::thread other([&] { b = sampledRuns(to, rate, true); });
    a = sampledRuns(from, rate, false);
    other.join();
    const Refining terms = {MAP_RUN, MAP_GAP_STRETCH, MAP_GAP, MAP_REFINE, rate == 1};
    const std::vector<MapAnchor> pairs = uniqueInBoth(from, a, to, b);
    const std::vector<MapAnchor> longest = longestChain(pairs);
    std::vector<MapAnchor> chain = refined(from, to, terms, longest);
    const Ground ground = groundOf(chain, from.size, to.size);
    std::vector<MapStretch> moved = onOwnGround(movedTogether(leftOut(pairs, longest), ground), ground);
    return ImageMap{std::move(chain), std::move(moved)};
}

ImageMap refineByKeys(const ImageMap &map, GameImage fromKeys, GameImage toKeys) {
    const Refining terms = {KEY_RUN, KEY_STRETCH, KEY_GAP, KEY_REFINE, true};
    std::vector<MapAnchor> chain = refined(fromKeys, toKeys, terms, map.chain);
    std::vector<MapStretch> moved = onOwnGround(map.moved, groundOf(chain, fromKeys.size, toKeys.size));
    return ImageMap{std::move(chain), std::move(moved)};
}

std::vector<MapStretch> equalGaps(const ImageMap &map, GameImage from, GameImage to) {
    std::vector<MapStretch> gaps;
    const std::vector<MapAnchor> &chain = map.chain;
    for (size_t i = 0; i + 1 < chain.size(); ++i) {
        const MapAnchor &left = chain[i];
        const MapAnchor &right = chain[i + 1];
        const int64_t shift = int64_t{left.to} - left.from;
        const int64_t end = int64_t{left.from} + left.length;
        if (int64_t{right.to} - right.from != shift || right.from - left.from <= MAP_REACH || right.from <= end ||
            std::memcmp(from.bytes + end, to.bytes + end + shift, static_cast<size_t>(right.from - end)) != 0) {
            continue;
        }
        gaps.push_back(MapStretch{static_cast<int32_t>(end), static_cast<int32_t>(end + shift),
                                  static_cast<int32_t>(right.from - end)});
    }
    return gaps;
}

ImageMap withEqualGaps(ImageMap map, const std::vector<MapStretch> &gaps, int64_t fromSize, int64_t toSize) {
    if (gaps.empty()) {
        return map;
    }
    std::vector<MapAnchor> &chain = map.chain;
    size_t g = 0;
    for (MapAnchor &anchor : chain) {
        while (g < gaps.size() && gaps[g].from < anchor.from + anchor.length) {
            ++g;
        }
        if (g < gaps.size() && gaps[g].from == anchor.from + anchor.length && gaps[g].to == anchor.to + anchor.length) {
            anchor.length += gaps[g].length;
        }
    }
    if (!map.moved.empty()) {
        map.moved = onOwnGround(map.moved, groundOf(chain, fromSize, toSize));
    }
    return map;
}

namespace {

// mapOffset from the side `from` of the anchors onto the side `to`.
bool mapAcross(const ImageMap &map, int32_t MapAnchor::*from, int32_t MapAnchor::*to, int64_t offset, int64_t *mapped) {
    const std::vector<MapAnchor> &chain = map.chain;
    // The first anchor after the offset, and the one before it.
    const auto after = std::upper_bound(chain.begin(), chain.end(), offset,
                                        [&](int64_t value, const MapAnchor &anchor) { return value < anchor.*from; });
    if (after != chain.begin()) {
        const MapAnchor &left = *(after - 1);
        const Told told = toldAfter(left, after == chain.end() ? nullptr : &*after, from, to);
        if (offset < told.insideEnd || (offset >= told.reachStart && offset < told.reachEnd)) {
            *mapped = offset + (int64_t{left.*to} - left.*from);
            return true;
        }
    }
    // Code that moved past other code: rising in `from`, and few, so that
    // the other way each is read.
    const std::vector<MapStretch> &moved = map.moved;
    const bool forth = from == &MapAnchor::from;
    const auto inside = [&](const MapStretch &s) {
        const int64_t start = forth ? s.from : s.to;
        return offset >= start && offset < start + s.length;
    };
    const MapStretch *found = nullptr;
    if (forth) {
        const auto next = std::upper_bound(moved.begin(), moved.end(), offset,
                                           [](int64_t value, const MapStretch &s) { return value < s.from; });
        found = next != moved.begin() && inside(*(next - 1)) ? &*(next - 1) : nullptr;
    } else {
        const auto it = std::find_if(moved.begin(), moved.end(), inside);
        found = it == moved.end() ? nullptr : &*it;
    }
    if (found == nullptr) {
        return false;
    }
    *mapped = offset + (forth ? int64_t{found->to} - found->from : int64_t{found->from} - found->to);
    return true;
}

}  // namespace

bool mapOffset(const ImageMap &map, int64_t offset, int64_t *mapped) {
    return mapAcross(map, &MapAnchor::from, &MapAnchor::to, offset, mapped);
}

bool mapOffsetBack(const ImageMap &map, int64_t offset, int64_t *mapped) {
    return mapAcross(map, &MapAnchor::to, &MapAnchor::from, offset, mapped);
}

std::vector<MapStretch> toldStretches(const ImageMap &map) {
    std::vector<MapStretch> all = chainStretches(map.chain);
    all.insert(all.end(), map.moved.begin(), map.moved.end());
    std::sort(all.begin(), all.end(), [](const MapStretch &x, const MapStretch &y) { return x.from < y.from; });
    // A moved stretch that touches a told one of its distance goes on with it.
    std::vector<MapStretch> stretches;
    for (const MapStretch &s : all) {
        if (!stretches.empty()) {
            MapStretch &last = stretches.back();
            if (last.from + last.length == s.from && last.to - last.from == s.to - s.from) {
                last.length += s.length;
                continue;
            }
        }
        stretches.push_back(s);
    }
    return stretches;
}

bool mapAddress(const ImageMap &map, const ImageSections &fromSections, const ImageSections &toSections,
                uint32_t address, uint32_t *mapped) {
    int64_t from = 0;
    int64_t to = 0;
    return offsetOfAddress(fromSections, address, &from) && mapOffset(map, from, &to) &&
           addressOfOffset(toSections, to, mapped);
}

const CodeReference *referenceAt(const std::vector<CodeReference> &list, int64_t at) {
    const auto it = std::lower_bound(list.begin(), list.end(), at,
                                     [](const CodeReference &r, int64_t offset) { return r.offset < offset; });
    return it != list.end() && it->offset == at ? &*it : nullptr;
}

Guard bytesBefore(GameImage image, int64_t operand) {
    Guard guard = {};
    guard.length = static_cast<int32_t>(std::min<int64_t>(GUARD_LENGTH, std::max<int64_t>(operand, 0)));
    guard.back = guard.length;
    std::copy(image.bytes + operand - guard.length, image.bytes + operand, guard.bytes);
    return guard;
}

int32_t guardPlace(const Guard &guard, int32_t width, GameImage to, int64_t *place) {
    const auto standsBefore = [&](int64_t at) {
        return at - guard.back >= 0 && at + width + guard.afterLength <= to.size &&
               std::equal(guard.bytes, guard.bytes + guard.length, to.bytes + at - guard.back) &&
               std::equal(guard.after, guard.after + guard.afterLength, to.bytes + at + width);
    };
    if (standsBefore(*place)) {
        return 1;
    }
    int32_t count = 0;
    int64_t only = -1;
    for (int64_t at = *place - GUARD_REACH; at <= *place + GUARD_REACH; ++at) {
        if (standsBefore(at)) {
            ++count;
            only = at;
        }
    }
    // One byte alone stands by chance within the reach: it moves nothing.
    if (count == 1 && guard.length < 2) {
        return 0;
    }
    if (count == 1) {
        *place = only;
    }
    return count;
}

bool mapOperand(const ImageMap &map, const Guard &guard, GameImage to, int64_t operand, int32_t width,
                int64_t *place) {
    return mapOffset(map, operand, place) && guardPlace(guard, width, to, place) == 1;
}
