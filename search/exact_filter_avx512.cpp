// The exact search's filter on AVX-512BW: 64 lanes; the shuffle looks up
// within each quarter, so every table is in all four.
#include <immintrin.h>

#include "search/exact_kernel.h"

namespace {

struct Avx512 {
    typedef __m512i Vector;
    static constexpr int32_t WIDTH = 64;
    static Vector table(const uint8_t *t) {
        alignas(64) uint8_t four[64];
        // The 16 entries repeat through the vector, so four[35] is t[3]; `four` is aligned to 64
        // bytes because the load below requires it.
        for (int32_t i = 0; i < 64; ++i) {
            four[i] = t[i % 16];
        }
        return _mm512_load_si512(four);
    }
    static Vector load(const uint8_t *at) { return _mm512_loadu_si512(at); }
    static Vector buckets(Vector table, Vector v) {
        return _mm512_shuffle_epi8(table, _mm512_and_si512(v, _mm512_set1_epi8(0x0f)));
    }
    // The shift works on 16-bit pairs, so bits of the upper byte slide into the lower one: bytes
    // 0x12, 0x34 become 0x41, 0x03, and the mask leaves 0x01, 0x03.
    static Vector high(Vector v) { return _mm512_and_si512(_mm512_srli_epi16(v, 4), _mm512_set1_epi8(0x0f)); }
    static Vector and_(Vector a, Vector b) { return _mm512_and_si512(a, b); }
    // The test sets a bit where a lane is not zero, so nothing is inverted, and all 64 bits of the
    // result are lanes.
    static uint64_t nonZero(Vector v) { return _mm512_test_epi8_mask(v, v); }
    static void store(uint8_t *to, Vector v) { _mm512_store_si512(to, v); }
};

}  // namespace

int32_t filterKernelAvx512(const uint8_t *image, const FilterTables &tables, int32_t begin, int32_t end,
                           FilterHit *out, int32_t capacity, int32_t *found) {
    return filterBlocks<Avx512>(image, tables, begin, end, out, capacity, found);
}
