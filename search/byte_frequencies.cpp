/*
 * Tallies byte values into the caller's 256 counters, cleared first, from a whole small image or
 * evenly spaced pieces.
 */
#include "search/byte_frequencies.h"

#include <algorithm>

void sampleFrequencies(GameImage image, uint32_t *frequency) {
    std::fill(frequency, frequency + 256, 0u);
    constexpr int32_t PIECES = 64;
    constexpr int32_t PIECE = 4096;
    if (image.size <= PIECES * PIECE) {
        for (int32_t i = 0; i < image.size; ++i) {
            ++frequency[image.bytes[i]];
        }
        return;
    }
    // Dividing by PIECES - 1 keeps the last piece inside the image: 1000000 bytes give stride
    // 15808, and piece 63 ends at 1000000.
    const int64_t stride = (static_cast<int64_t>(image.size) - PIECE) / (PIECES - 1);
    for (int32_t piece = 0; piece < PIECES; ++piece) {
        const uint8_t *at = image.bytes + piece * stride;
        for (int32_t i = 0; i < PIECE; ++i) {
            ++frequency[at[i]];
        }
    }
}
