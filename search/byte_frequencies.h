// How often each byte value occurs in an image, estimated from a sample:
// the searches take the rarest bytes of a pattern first.
#pragma once
#include <cstdint>

#include "analysis/image_search.h"

// How often each byte value occurs in a sample of the image, into
// frequency[0..255]: 64 pieces of 4 KiB spread over it, or all of a smaller
// image.
void sampleFrequencies(GameImage image, uint32_t *frequency);
