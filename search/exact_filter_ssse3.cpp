// The exact search's filter on SSSE3: 16 lanes, one pshufb per lookup.
#include <immintrin.h>

#include "search/exact_kernel.h"

namespace {

struct Ssse3 {
    typedef __m128i Vector;
    static constexpr int32_t WIDTH = 16;
    // An aligned load: `t` must be on a 16-byte boundary, which the alignas in FilterTables gives.
    static Vector table(const uint8_t *t) { return _mm_load_si128(reinterpret_cast<const __m128i *>(t)); }
    static Vector load(const uint8_t *at) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(at)); }
    static Vector buckets(Vector table, Vector v) {
        return _mm_shuffle_epi8(table, _mm_and_si128(v, _mm_set1_epi8(0x0f)));
    }
    static Vector high(Vector v) { return _mm_and_si128(_mm_srli_epi16(v, 4), _mm_set1_epi8(0x0f)); }
    static Vector and_(Vector a, Vector b) { return _mm_and_si128(a, b); }
    static uint64_t nonZero(Vector v) {
        // The compare marks the zero lanes, in the low 16 bits only. Flipping just those keeps
        // bits 16 and up clear, where a plain inversion would name lanes past the vector: with
        // lanes 0 and 5 non-zero, 0xffde becomes 0x0021.
        return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128()))) ^ 0xffffu;
    }
    // `to` must be 16-byte aligned; the lane buffer in filterBlocks is aligned to 64.
    static void store(uint8_t *to, Vector v) { _mm_store_si128(reinterpret_cast<__m128i *>(to), v); }
};

}  // namespace

int32_t filterKernelSsse3(const uint8_t *image, const FilterTables &tables, int32_t begin, int32_t end,
                          FilterHit *out, int32_t capacity, int32_t *found) {
    return filterBlocks<Ssse3>(image, tables, begin, end, out, capacity, found);
}
