#include "addrscan/near.h"

#include <cstdio>

namespace {

// Puts a place into the list, which stays ordered best first; a later
// offset with an equal count goes behind the earlier ones.
void keep(NearPlaces &near, NearPlace place) {
    int32_t at = near.count < MAX_NEAR_PLACES ? near.count : MAX_NEAR_PLACES - 1;
    if (near.count < MAX_NEAR_PLACES) {
        ++near.count;
    }
    while (at > 0 && near.places[at - 1].agreeing < place.agreeing) {
        near.places[at] = near.places[at - 1];
        --at;
    }
    near.places[at] = place;
}

void appendHexByte(std::string &out, uint8_t byte) {
    out += "0123456789abcdef"[byte >> 4];
    out += "0123456789abcdef"[byte & 0xf];
}

}  // namespace

NearPlaces findNearPlaces(GameImage image, const uint8_t *pattern, int32_t length) {
    NearPlaces near = {};
    if (length < 1 || image.size < length) {
        return near;
    }
    // At least half must agree: so many bytes may differ at most.
    const int32_t halfUp = (length + 1) / 2;
    for (int32_t offset = 0; offset <= image.size - length; ++offset) {
        // Once three are kept, a place must beat the third to get in.
        const int32_t needed = near.count < MAX_NEAR_PLACES ? halfUp : near.places[MAX_NEAR_PLACES - 1].agreeing + 1;
        if (needed > length) {
            break;  // three exact matches already: nothing can beat them
        }
        const int32_t allowedMisses = length - needed;
        const uint8_t *at = image.bytes + offset;
        int32_t misses = 0;
        for (int32_t i = 0; i < length && misses <= allowedMisses; ++i) {
            misses += at[i] != pattern[i];
        }
        if (misses <= allowedMisses) {
            keep(near, NearPlace{offset, length - misses});
        }
    }
    return near;
}

std::string formatNearPlace(GameImage image, const uint8_t *pattern, int32_t length, NearPlace place) {
    char head[64];
    std::snprintf(head, sizeof head, "  0x%08x  %d of %d bytes agree\n", static_cast<unsigned>(place.offset),
                  static_cast<int>(place.agreeing), static_cast<int>(length));
    std::string signature = "    signature ";
    std::string found = "    image     ";
    std::string marks = "              ";
    const uint8_t *at = image.bytes + place.offset;
    for (int32_t i = 0; i < length; ++i) {
        signature += ' ';
        appendHexByte(signature, pattern[i]);
        found += ' ';
        appendHexByte(found, at[i]);
        marks += at[i] == pattern[i] ? "   " : " ^^";
    }
    while (!marks.empty() && marks.back() == ' ') {
        marks.pop_back();
    }
    return head + signature + "\n" + found + "\n" + marks + "\n";
}
