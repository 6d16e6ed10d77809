// The near search's kernel on SSE2: 16 lanes.
#include <emmintrin.h>

#include "search/near_kernel.h"

namespace {

struct Sse2 {
    typedef __m128i Vector;
    static constexpr int32_t WIDTH = 16;
    static Vector zero() { return _mm_setzero_si128(); }
    static Vector broadcast(uint8_t byte) { return _mm_set1_epi8(static_cast<char>(byte)); }
    static Vector addAgreeing(Vector counts, const uint8_t *at, Vector byte) {
        // Equal lanes compare as -1.
        return _mm_sub_epi8(counts, _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(at)), byte));
    }
    // The compare is signed and strictly greater, hence `least` minus 1: for a least of 36, a
    // count of 36 passes against 35 and 35 does not. Counts must stay at 127 or below, since 128
    // would read as -128; one count per pattern byte reaches at most MAX_QUERY_SPAN, 72.
    static uint64_t atLeast(Vector counts, Vector least) {
        return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpgt_epi8(counts, _mm_sub_epi8(least, _mm_set1_epi8(1)))));
    }
    // `to` must be 16-byte aligned, unlike the address addAgreeing loads from.
    static void store(uint8_t *to, Vector counts) { _mm_store_si128(reinterpret_cast<__m128i *>(to), counts); }
};

constexpr int32_t VECTORS_PER_BLOCK = 8;

}  // namespace

int32_t nearKernelSse2(const uint8_t *image, const PreparedQuery &query, int32_t begin, int32_t end, int32_t threshold,
                       Candidate *out, int32_t capacity, int32_t *found) {
    return nearBlocks<Sse2, VECTORS_PER_BLOCK>(image, query, begin, end, threshold, out, capacity, found);
}
