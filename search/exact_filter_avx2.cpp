// The exact search's filter on AVX2: 32 lanes; the shuffle looks up within
// each half, so every table is in both.
#include <immintrin.h>

#include "search/exact_kernel.h"

namespace {

struct Avx2 {
    typedef __m256i Vector;
    static constexpr int32_t WIDTH = 32;
    // The load is an aligned one, so `t` must lie on a 16-byte boundary, as the rows of
    // FilterTables do.
    static Vector table(const uint8_t *t) {
        return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i *>(t)));
    }
    static Vector load(const uint8_t *at) { return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(at)); }
    // Without the mask, a byte with its top bit set, such as 0xc3, would get zero from the shuffle
    // instead of entry 3.
    static Vector buckets(Vector table, Vector v) {
        return _mm256_shuffle_epi8(table, _mm256_and_si256(v, _mm256_set1_epi8(0x0f)));
    }
    static Vector high(Vector v) { return _mm256_and_si256(_mm256_srli_epi16(v, 4), _mm256_set1_epi8(0x0f)); }
    static Vector and_(Vector a, Vector b) { return _mm256_and_si256(a, b); }
    static uint64_t nonZero(Vector v) {
        // The cast must come before the widening: with lane 31 non-zero the inverted mask is a
        // negative int, and its sign would set bits 32 to 63, lanes that do not exist.
        return static_cast<uint32_t>(~_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, _mm256_setzero_si256())));
    }
    static void store(uint8_t *to, Vector v) { _mm256_store_si256(reinterpret_cast<__m256i *>(to), v); }
};

}  // namespace

int32_t filterKernelAvx2(const uint8_t *image, const FilterTables &tables, int32_t begin, int32_t end,
                         FilterHit *out, int32_t capacity, int32_t *found) {
    return filterBlocks<Avx2>(image, tables, begin, end, out, capacity, found);
}
