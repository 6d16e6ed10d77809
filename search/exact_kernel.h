// The inner loop of the exact search, one instruction set per source file: a
// packed filter over three bytes of each pattern, in the manner of Teddy
// (Hyperscan's, and the Rust aho-corasick crate's). The patterns are
// spread over 8 buckets; for each of the three bytes, two tables of 16
// entries give, by the byte's low and by its high four bits, the buckets
// whose pattern may have that byte there. A byte shuffle looks both up for
// a whole vector of offsets at once, and an offset whose three bytes leave
// a bucket in all six lookups is a candidate, checked byte for byte after.
// Only plain records and intrinsics are used here, so that nothing built
// for one instruction set is shared with code that runs on a CPU without
// it.
#pragma once
#include <cstdint>

// The bytes of a pattern that the filter looks at, counted from the offset
// it is tried at.
constexpr int32_t FILTER_BYTES = 3;

// For the filter's k-th byte: bit b of lo[k][n] is set when bucket b has a
// pattern whose k-th byte may have n as its low four bits, and of hi[k][n]
// the same for the high four bits.
struct FilterTables {
    alignas(16) uint8_t lo[FILTER_BYTES][16];
    alignas(16) uint8_t hi[FILTER_BYTES][16];
};

// An offset that the filter lets through, and the buckets it leaves.
struct FilterHit {
    int32_t offset;
    uint8_t buckets;
};

// Goes through the offsets from `begin` in whole vectors that end by `end`,
// reading the FILTER_BYTES - 1 bytes after each vector too (they must lie
// in the image), and writes to out[*found] onward, in offset order, every
// offset that leaves a bucket. Stops after a vector once fewer than a
// vector's lanes of `capacity` are left. Returns the first offset not gone
// through.
typedef int32_t (*FilterKernel)(const uint8_t *image, const FilterTables &tables, int32_t begin, int32_t end,
                                FilterHit *out, int32_t capacity, int32_t *found);

int32_t filterKernelSsse3(const uint8_t *image, const FilterTables &tables, int32_t begin, int32_t end,
                          FilterHit *out, int32_t capacity, int32_t *found);
int32_t filterKernelAvx2(const uint8_t *image, const FilterTables &tables, int32_t begin, int32_t end,
                         FilterHit *out, int32_t capacity, int32_t *found);
int32_t filterKernelAvx512(const uint8_t *image, const FilterTables &tables, int32_t begin, int32_t end,
                           FilterHit *out, int32_t capacity, int32_t *found);

// The vector kernel, over a set of lane operations `Lanes`:
//   Lanes::Vector, WIDTH    the vector type, of WIDTH byte lanes
//   table(t)                the 16 bytes at t, in every 16 lanes
//   load(at)                WIDTH bytes from `at`
//   buckets(table, v)       each lane's entry of `table` by the low four
//                           bits of v's lane, as a byte shuffle does
//   high(v)                 each lane's high four bits, in its low ones
//   and_(a, b)             the lanes of both, bit by bit
//   nonZero(v)              a bit mask of the lanes that are not zero,
//                           lowest lane lowest bit
//   store(to, v)            the lanes, lane by lane
template <typename Lanes>
int32_t filterBlocks(const uint8_t *image, const FilterTables &tables, int32_t begin, int32_t end, FilterHit *out,
                     int32_t capacity, int32_t *found) {
    typedef typename Lanes::Vector Vector;
    constexpr int32_t WIDTH = Lanes::WIDTH;
    Vector lo[FILTER_BYTES];
    Vector hi[FILTER_BYTES];
    for (int32_t k = 0; k < FILTER_BYTES; ++k) {
        lo[k] = Lanes::table(tables.lo[k]);
        hi[k] = Lanes::table(tables.hi[k]);
    }
    alignas(64) uint8_t lanes[WIDTH];
    int32_t offset = begin;
    for (; offset + WIDTH <= end && *found + WIDTH <= capacity; offset += WIDTH) {
        Vector left = Lanes::and_(Lanes::buckets(lo[0], Lanes::load(image + offset)),
                                  Lanes::buckets(hi[0], Lanes::high(Lanes::load(image + offset))));
        for (int32_t k = 1; k < FILTER_BYTES; ++k) {
            const Vector bytes = Lanes::load(image + offset + k);
            left = Lanes::and_(left, Lanes::and_(Lanes::buckets(lo[k], bytes),
                                                 Lanes::buckets(hi[k], Lanes::high(bytes))));
        }
        uint64_t mask = Lanes::nonZero(left);
        if (mask == 0) {
            continue;
        }
        Lanes::store(lanes, left);
        for (; mask != 0; mask &= mask - 1) {
            const int32_t lane = __builtin_ctzll(mask);
            out[(*found)++] = FilterHit{offset + lane, lanes[lane]};
        }
    }
    return offset;
}
