// The near search's kernel on AVX2: 32 lanes.
#include <immintrin.h>

#include "search/near_kernel.h"

namespace {

// Static operations that nearBlocks is instantiated with; each of the 32 byte lanes holds its own
// count.
struct Avx2 {
    typedef __m256i Vector;
    static constexpr int32_t WIDTH = 32;
    static Vector zero() { return _mm256_setzero_si256(); }
    static Vector broadcast(uint8_t byte) { return _mm256_set1_epi8(static_cast<char>(byte)); }
    // The load is unaligned, so `at` may be any image address with 32 readable bytes.
    static Vector addAgreeing(Vector counts, const uint8_t *at, Vector byte) {
        // Equal lanes compare as -1.
        return _mm256_sub_epi8(counts,
                               _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(at)), byte));
    }
    // Bit i stands for lane i. With only lane 31 set the movemask is a negative int; the cast to
    // uint32_t keeps it 0x80000000, where plain widening would also set the upper 32 bits.
    static uint64_t atLeast(Vector counts, Vector least) {
        return static_cast<uint32_t>(
            _mm256_movemask_epi8(_mm256_cmpgt_epi8(counts, _mm256_sub_epi8(least, _mm256_set1_epi8(1)))));
    }
    // An aligned store: it faults unless `to` is a multiple of 32.
    static void store(uint8_t *to, Vector counts) { _mm256_store_si256(reinterpret_cast<__m256i *>(to), counts); }
};

constexpr int32_t VECTORS_PER_BLOCK = 8;

}  // namespace

int32_t nearKernelAvx2(const uint8_t *image, const PreparedQuery &query, int32_t begin, int32_t end, int32_t threshold,
                       Candidate *out, int32_t capacity, int32_t *found) {
    return nearBlocks<Avx2, VECTORS_PER_BLOCK>(image, query, begin, end, threshold, out, capacity, found);
}
