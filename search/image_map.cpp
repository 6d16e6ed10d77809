#include "search/image_map.h"

#include <algorithm>
#include <cstring>
#include <thread>

namespace {

// A sampled run: the 32 bits of its hash below those that choose its
// bucket, and where it starts.
struct Sample {
    uint32_t hash;
    int32_t offset;
};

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

// The buckets the samples are sorted into by their hash's top bits, so
// that each is sorted and joined on its own, in the cache and in parallel.
constexpr int32_t BUCKET_BITS = 10;
constexpr size_t BUCKETS = size_t{1} << BUCKET_BITS;

size_t bucketOf(uint64_t hash) { return static_cast<size_t>(hash >> (64 - BUCKET_BITS)); }
uint32_t sampleHash(uint64_t hash) { return static_cast<uint32_t>(hash >> (32 - BUCKET_BITS)); }

int32_t threadsFor(int64_t work) {
    const unsigned cores = std::thread::hardware_concurrency();
    const int64_t most = std::min<int64_t>(cores == 0 ? 1 : cores, 8);
    return static_cast<int32_t>(std::max<int64_t>(1, std::min<int64_t>(most, work / (1 << 20))));
}

// Runs `work(part)` for parts 0 to parts - 1, the first on this thread.
template <typename Work>
void inParts(int32_t parts, Work work) {
    std::vector<std::thread> threads;
    for (int32_t part = 1; part < parts; ++part) {
        threads.emplace_back(work, part);
    }
    work(0);
    for (std::thread &thread : threads) {
        thread.join();
    }
}

// The image's sampled runs, in buckets by hash: `start[b]` to `start[b+1]`
// of `samples` hold bucket b, in offset order.
struct Buckets {
    std::vector<Sample> samples;
    std::vector<size_t> start;
};

// Two passes over the image, each in parts: one counts each part's samples
// of each bucket, the other writes them where they go, so that they are
// held once.
Buckets sampledRuns(GameImage image) {
    const int64_t runs = image.size - MAP_RUN + 1;
    Buckets buckets = {{}, std::vector<size_t>(BUCKETS + 1, 0)};
    if (runs < 1) {
        return buckets;
    }
    const int32_t parts = threadsFor(runs);
    const auto eachSample = [&](int32_t part, auto visit) {
        const int64_t end = runs * (part + 1) / parts;
        for (int64_t at = runs * part / parts; at < end; ++at) {
            const uint64_t hash = runHash(image.bytes + at);
            if (hash % MAP_SAMPLE == 0) {
                visit(hash, at);
            }
        }
    };
    std::vector<std::vector<size_t>> counts(static_cast<size_t>(parts), std::vector<size_t>(BUCKETS, 0));
    inParts(parts, [&](int32_t part) {
        std::vector<size_t> &mine = counts[static_cast<size_t>(part)];
        eachSample(part, [&](uint64_t hash, int64_t) { ++mine[bucketOf(hash)]; });
    });
    // Where each part's samples of each bucket start: bucket by bucket, the
    // parts in order, so that a bucket stays in offset order.
    size_t at = 0;
    for (size_t b = 0; b < BUCKETS; ++b) {
        buckets.start[b] = at;
        for (std::vector<size_t> &part : counts) {
            const size_t count = part[b];
            part[b] = at;
            at += count;
        }
    }
    buckets.start[BUCKETS] = at;
    buckets.samples.resize(at);
    inParts(parts, [&](int32_t part) {
        std::vector<size_t> &next = counts[static_cast<size_t>(part)];
        eachSample(part, [&](uint64_t hash, int64_t offset) {
            buckets.samples[next[bucketOf(hash)]++] = Sample{sampleHash(hash), static_cast<int32_t>(offset)};
        });
    });
    return buckets;
}

// The runs that occur once in each image, as pairs of their offsets: each
// bucket sorted by hash and the two walked side by side, equal bytes
// checked, so that a hash shared by other bytes makes no anchor.
std::vector<MapAnchor> uniqueInBoth(GameImage from, Buckets &a, GameImage to, Buckets &b) {
    const int32_t parts = threadsFor(static_cast<int64_t>(a.samples.size()) * 16);
    std::vector<std::vector<MapAnchor>> found(static_cast<size_t>(parts));
    inParts(parts, [&](int32_t part) {
        const auto byHash = [](const Sample &x, const Sample &y) { return x.hash < y.hash; };
        for (size_t bucket = BUCKETS * part / parts; bucket < BUCKETS * (part + 1) / parts; ++bucket) {
            Sample *x = a.samples.data() + a.start[bucket];
            Sample *xEnd = a.samples.data() + a.start[bucket + 1];
            Sample *y = b.samples.data() + b.start[bucket];
            Sample *yEnd = b.samples.data() + b.start[bucket + 1];
            std::sort(x, xEnd, byHash);
            std::sort(y, yEnd, byHash);
            while (x != xEnd && y != yEnd) {
                if (x->hash != y->hash) {
                    (x->hash < y->hash ? x : y) += 1;
                    continue;
                }
                const uint64_t hash = x->hash;
                const Sample *xRun = x;
                const Sample *yRun = y;
                while (x != xEnd && x->hash == hash) {
                    ++x;
                }
                while (y != yEnd && y->hash == hash) {
                    ++y;
                }
                if (x - xRun == 1 && y - yRun == 1 &&
                    std::memcmp(from.bytes + xRun->offset, to.bytes + yRun->offset, MAP_RUN) == 0) {
                    found[static_cast<size_t>(part)].push_back(MapAnchor{xRun->offset, yRun->offset});
                }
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
std::vector<MapAnchor> longestChain(std::vector<MapAnchor> pairs) {
    std::sort(pairs.begin(), pairs.end(), [](const MapAnchor &x, const MapAnchor &y) { return x.from < y.from; });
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

}  // namespace

ImageMap buildImageMap(GameImage from, GameImage to) {
    Buckets a;
    Buckets b;
    std::thread other([&] { b = sampledRuns(to); });
    a = sampledRuns(from);
    other.join();
    return ImageMap{longestChain(uniqueInBoth(from, a, to, b))};
}

bool mapOffset(const ImageMap &map, int64_t offset, int64_t *mapped) {
    const std::vector<MapAnchor> &chain = map.chain;
    // The first anchor after the offset, and the one before it.
    const auto after = std::upper_bound(chain.begin(), chain.end(), offset,
                                        [](int64_t value, const MapAnchor &anchor) { return value < anchor.from; });
    if (after == chain.begin()) {
        return false;
    }
    const MapAnchor &left = *(after - 1);
    const int64_t shift = int64_t{left.to} - left.from;
    if (offset < int64_t{left.from} + MAP_RUN) {
        *mapped = offset + shift;
        return true;
    }
    if (after == chain.end() || offset - left.from > MAP_REACH || after->from - offset > MAP_REACH ||
        int64_t{after->to} - after->from != shift) {
        return false;
    }
    *mapped = offset + shift;
    return true;
}

bool mapAddress(const ImageMap &map, const ImageSections &fromSections, const ImageSections &toSections,
                uint32_t address, uint32_t *mapped) {
    int64_t from = 0;
    int64_t to = 0;
    return offsetOfAddress(fromSections, address, &from) && mapOffset(map, from, &to) &&
           addressOfOffset(toSections, to, mapped);
}
