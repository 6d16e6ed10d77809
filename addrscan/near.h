// Where a signature that no longer matches comes closest in a game image:
// for the maintainers, when a game patch moves or changes the code.
#pragma once
#include <cstdint>
#include <string>

#include "analysis/image_search.h"

// A start position and how many of the signature's bytes agree there.
struct NearPlace {
    int32_t offset;
    int32_t agreeing;
};

constexpr int32_t MAX_NEAR_PLACES = 3;

struct NearPlaces {
    int32_t count;
    NearPlace places[MAX_NEAR_PLACES];
};

// Returns up to three start positions, of those where the whole pattern
// lies inside the image, at which most of its bytes agree with the image's,
// best first and, for equal counts, lowest offset first. Only places where
// at least half of the bytes agree are kept; none for a length below 1.
NearPlaces findNearPlaces(GameImage image, const uint8_t *pattern, int32_t length);

// One place as the report shows it: its offset and the count, then the
// signature and the image's bytes there in hex, and a line that marks the
// bytes that differ with ^^.
std::string formatNearPlace(GameImage image, const uint8_t *pattern, int32_t length, NearPlace place);
