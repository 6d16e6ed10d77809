// The inner loop of the near search, one instruction set per source file:
// each file that includes this header defines its vector type's few
// operations and instantiates nearBlocks with them. Only plain records and
// intrinsics are used here, so that nothing built for one instruction set
// is shared with code that runs on a CPU without it.
#pragma once
#include <cstdint>

// Like MAX_QUERY_SPAN, which the kernels do not include.
constexpr int32_t KERNEL_MAX_SPAN = 72;

// A query as the kernels take it: its counted positions, the rarest byte
// in the image first, with their bytes; the first `innerCounted` of them
// are those counted alone too.
struct PreparedQuery {
    int32_t positions[KERNEL_MAX_SPAN];
    uint8_t bytes[KERNEL_MAX_SPAN];
    int32_t counted;
    int32_t innerCounted;
    int32_t span;
};

// An offset whose agreement reached the threshold that the kernel was given.
struct Candidate {
    int32_t offset;
    int32_t agreeing;
};

// Goes through the offsets from `begin`, in whole blocks that end by `end`,
// and writes to out[*found] onward, in offset order, every offset at which
// `threshold` or more of the counted bytes agree. Every byte that a query
// spans from an offset before `end` must lie in the image. Stops after a
// block once fewer than a block's lanes of `capacity` are left. With a null
// `out` it only adds their number to found[0], and never stops for room;
// and, when the query has inner positions, adds to found[1] the offsets at
// which all of those agree. Returns the first offset not gone through.
typedef int32_t (*NearKernel)(const uint8_t *image, const PreparedQuery &query, int32_t begin, int32_t end,
                              int32_t threshold, Candidate *out, int32_t capacity, int32_t *found);

int32_t nearKernelSse2(const uint8_t *image, const PreparedQuery &query, int32_t begin, int32_t end, int32_t threshold,
                       Candidate *out, int32_t capacity, int32_t *found);
int32_t nearKernelAvx2(const uint8_t *image, const PreparedQuery &query, int32_t begin, int32_t end, int32_t threshold,
                       Candidate *out, int32_t capacity, int32_t *found);
int32_t nearKernelAvx512(const uint8_t *image, const PreparedQuery &query, int32_t begin, int32_t end,
                         int32_t threshold, Candidate *out, int32_t capacity, int32_t *found);

// The vector kernel, over a set of lane operations `Lanes`:
//   Lanes::Vector          the vector type, of Lanes::WIDTH byte lanes
//   zero(), broadcast(b)   a vector of zeros, of the byte b
//   addAgreeing(c, at, b)  c plus one in each lane whose byte at `at` is b
//   atLeast(c, x)          a bit mask of the lanes whose count in c is at
//                          least that in x (counts 0 to 127), lowest lane
//                          lowest bit
//   store(to, c)           the counts, lane by lane
// It takes VECTORS vectors of offsets at a time, a block. Counting the
// rarest bytes first, most blocks have so few agreeing bytes after the
// first ones that none of their offsets can still reach the threshold:
// they are dropped there, with one well-predicted test. Only the vectors of
// the other blocks that still have an offset left are counted to the end.
template <typename Lanes, int32_t VECTORS>
int32_t nearBlocks(const uint8_t *image, const PreparedQuery &query, int32_t begin, int32_t end, int32_t threshold,
                   Candidate *out, int32_t capacity, int32_t *found) {
    typedef typename Lanes::Vector Vector;
    constexpr int32_t WIDTH = Lanes::WIDTH;
    constexpr int32_t BLOCK = VECTORS * WIDTH;
    const int32_t counted = query.counted;
    // After `first` bytes an offset can still reach the threshold only with
    // `needed` of them agreeing. Dropping there rather than at the earliest
    // moment possible costs a byte or two, and spares a mispredicted branch.
    int32_t first = counted - threshold + 2;
    first = first > counted ? counted : (first < 1 ? 1 : first);
    const bool counting = out == nullptr;
    if (counting && query.innerCounted > 0 && first > query.innerCounted) {
        // Nothing is dropped that the inner positions alone could keep.
        first = query.innerCounted;
    }
    const Vector needed = Lanes::broadcast(static_cast<uint8_t>(threshold - (counted - first)));
    Vector bytes[KERNEL_MAX_SPAN];
    for (int32_t i = 0; i < counted; ++i) {
        bytes[i] = Lanes::broadcast(query.bytes[i]);
    }
    alignas(64) uint8_t counts[WIDTH];
    int32_t offset = begin;
    // In 64 bits: an offset near the largest image plus a block does not fit 32.
    for (; int64_t{offset} + BLOCK <= end && (counting || *found + BLOCK <= capacity); offset += BLOCK) {
        const uint8_t *at = image + offset;
        Vector sums[VECTORS];
        for (int32_t v = 0; v < VECTORS; ++v) {
            sums[v] = Lanes::zero();
        }
        int32_t i = 0;
        for (; i < first; ++i) {
            for (int32_t v = 0; v < VECTORS; ++v) {
                sums[v] = Lanes::addAgreeing(sums[v], at + v * WIDTH + query.positions[i], bytes[i]);
            }
        }
        uint64_t alive[VECTORS];
        uint64_t anyAlive = 0;
        for (int32_t v = 0; v < VECTORS; ++v) {
            alive[v] = Lanes::atLeast(sums[v], needed);
            anyAlive |= alive[v];
        }
        if (anyAlive == 0) {
            continue;
        }
        const Vector enough = Lanes::broadcast(static_cast<uint8_t>(threshold));
        if (counting) {
            // Only how many: every vector counted to the end side by side,
            // which keeps the CPU's units busy where most offsets match.
            for (;; ++i) {
                if (i == query.innerCounted && i > 0) {
                    const Vector inner = Lanes::broadcast(static_cast<uint8_t>(i));
                    for (int32_t v = 0; v < VECTORS; ++v) {
                        found[1] += __builtin_popcountll(Lanes::atLeast(sums[v], inner));
                    }
                }
                if (i == counted) {
                    break;
                }
                for (int32_t v = 0; v < VECTORS; ++v) {
                    sums[v] = Lanes::addAgreeing(sums[v], at + v * WIDTH + query.positions[i], bytes[i]);
                }
            }
            for (int32_t v = 0; v < VECTORS; ++v) {
                found[0] += __builtin_popcountll(Lanes::atLeast(sums[v], enough));
            }
            continue;
        }
        for (int32_t v = 0; v < VECTORS; ++v) {
            if (alive[v] == 0) {
                continue;
            }
            Vector sum = sums[v];
            for (int32_t j = i; j < counted; ++j) {
                sum = Lanes::addAgreeing(sum, at + v * WIDTH + query.positions[j], bytes[j]);
            }
            const uint64_t lanes = Lanes::atLeast(sum, enough);
            if (lanes == 0) {
                continue;
            }
            Lanes::store(counts, sum);
            for (uint64_t left = lanes; left != 0; left &= left - 1) {
                const int32_t lane = __builtin_ctzll(left);
                out[(*found)++] = Candidate{offset + v * WIDTH + lane, counts[lane]};
            }
        }
    }
    return offset;
}
