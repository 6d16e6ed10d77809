// The near search's kernel on AVX-512BW: 64 lanes, compared into masks.
#include <immintrin.h>

#include "search/near_kernel.h"

namespace {

// Unlike a full-width vector compare, a comparison here yields one mask bit per lane, which
// addAgreeing and atLeast use directly.
struct Avx512 {
    typedef __m512i Vector;
    static constexpr int32_t WIDTH = 64;
    static Vector zero() { return _mm512_setzero_si512(); }
    static Vector broadcast(uint8_t byte) { return _mm512_set1_epi8(static_cast<char>(byte)); }
    // The masked add takes unequal lanes from its first argument, so their counts stay as they
    // were.
    static Vector addAgreeing(Vector counts, const uint8_t *at, Vector byte) {
        const __mmask64 equal = _mm512_cmpeq_epi8_mask(_mm512_loadu_si512(at), byte);
        return _mm512_mask_add_epi8(counts, equal, counts, _mm512_set1_epi8(1));
    }
    // This compare is unsigned and includes equality, so `least` needs no lowering by 1; the 64
    // lanes fill the whole result.
    static uint64_t atLeast(Vector counts, Vector least) { return _mm512_cmpge_epu8_mask(counts, least); }
    // `to` must be 64-byte aligned, or the store faults.
    static void store(uint8_t *to, Vector counts) { _mm512_store_si512(to, counts); }
};

constexpr int32_t VECTORS_PER_BLOCK = 8;

}  // namespace

// Executes AVX-512BW instructions, so the CPU must support them.
int32_t nearKernelAvx512(const uint8_t *image, const PreparedQuery &query, int32_t begin, int32_t end,
                         int32_t threshold, Candidate *out, int32_t capacity, int32_t *found) {
    return nearBlocks<Avx512, VECTORS_PER_BLOCK>(image, query, begin, end, threshold, out, capacity, found);
}
