// Arbitrary bytes as a game image: find the window names, resolve the
// addresses, format the address file, resolve again through addrscan's
// index, and find the closest places of the rows not found on every path,
// checking what must always hold.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "addressfile/address_file.h"
#include "search/exact_index.h"
#include "search/near_search.h"
#include "analysis/address_table.h"

namespace {

void recordReport(void *context, const char *keyName) {
    static_cast<std::vector<std::string> *>(context)->push_back(keyName);
}

void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

int32_t agreeingAt(GameImage image, int32_t offset, const uint8_t *pattern, int32_t length) {
    int32_t agreeing = 0;
    for (int32_t i = 0; i < length; ++i) {
        agreeing += image.bytes[offset + i] == pattern[i];
    }
    return agreeing;
}

// The closest places of a pattern against a count at every offset, on
// every path: in the image, best first, equal counts by offset, at least
// half agreeing, and the first as good as the best anywhere; and every
// path gives the same places.
void checkNearPlaces(GameImage image, const uint8_t *pattern, int32_t length) {
    const NearQuery query = closestPlacesQuery(pattern, nullptr, length);
    int32_t best = -1;
    for (int32_t offset = 0; offset + length <= image.size; ++offset) {
        const int32_t agreeing = agreeingAt(image, offset, pattern, length);
        best = agreeing > best ? agreeing : best;
    }
    std::vector<NearPlace> first;
    for (const NearPath path : availableNearPaths()) {
        const std::vector<NearPlace> places = searchNearWith(path, image, {query})[0].places;
        check(places.size() <= MAX_KEPT_PLACES);
        for (size_t i = 0; i < places.size(); ++i) {
            const NearPlace &place = places[i];
            check(place.offset >= 0 && place.offset + length <= image.size);
            check(place.agreeing == agreeingAt(image, place.offset, pattern, length));
            check(2 * place.agreeing >= length);
            if (i > 0) {
                const NearPlace &before = places[i - 1];
                check(before.agreeing > place.agreeing ||
                      (before.agreeing == place.agreeing && before.offset < place.offset));
            }
        }
        check(places.empty() ? 2 * best < length : places[0].agreeing == best);
        if (path == NEAR_PLAIN) {
            first = places;
        }
        check(places.size() == first.size());
        for (size_t i = 0; i < places.size(); ++i) {
            check(places[i].offset == first[i].offset && places[i].agreeing == first[i].agreeing);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > INT32_MAX) {
        return 0;
    }
    // An exactly sized copy, so that AddressSanitizer sees any read past it.
    std::vector<uint8_t> copy(data, data + size);
    const GameImage image = {copy.empty() ? nullptr : copy.data(), static_cast<int32_t>(size)};

    const WindowNames names = findWindowNames(image, PLAIN_SEARCH);
    size_t nameBytes = 0;
    size_t lineFeeds = 0;
    for (const WindowName &name : names.names) {
        if (name.bytes == nullptr) {
            nameBytes += 6;  // "(null)"
            continue;
        }
        check(name.bytes >= image.bytes && name.length >= 0 && name.bytes + name.length <= image.bytes + image.size);
        check(std::memchr(name.bytes, 0, static_cast<size_t>(name.length)) == nullptr);
        nameBytes += static_cast<size_t>(name.length);
        for (int32_t i = 0; i < name.length; ++i) {
            lineFeeds += name.bytes[i] == '\n';
        }
    }

    std::vector<std::string> reports;
    const AddressValues values = resolveAddresses(image, ADDRESS_TABLE, PLAIN_SEARCH, recordReport, &reports).values;
    // Reported exactly the rows left NOT_FOUND, in row order.
    std::vector<std::string> notFound;
    for (int32_t row = 0; row < ADDRESS_ROW_COUNT; ++row) {
        if (values.values[row] == NOT_FOUND) {
            notFound.push_back(ADDRESS_TABLE.rows[row].keyName);
        }
    }
    check(reports == notFound);

    // addrscan's report searches through an index of the image: it finds
    // what findPattern finds.
    const ExactIndex index = buildExactIndex(image, ADDRESS_TABLE);
    const WindowNames indexedNames = findWindowNames(image, indexedSearch(index));
    const AddressValues indexedValues =
        resolveAddresses(image, ADDRESS_TABLE, indexedSearch(index), nullptr, nullptr).values;
    for (int32_t probe = 0; probe < NAME_PROBE_COUNT; ++probe) {
        check(indexedNames.names[probe].bytes == names.names[probe].bytes);
    }
    check(std::memcmp(&indexedValues, &values, sizeof values) == 0);

    // The closest places of one row per input, chosen by its size: the
    // count at every offset is slow, and the analysis is the main subject.
    const int32_t nearRow = static_cast<int32_t>(size % ADDRESS_ROW_COUNT);
    if (values.values[nearRow] == NOT_FOUND) {
        uint8_t signature[SIGNATURE_SLOT_SIZE];
        patchedSignature(ADDRESS_TABLE, nearRow, values, signature);
        checkNearPlaces(image, signature, ADDRESS_TABLE.rows[nearRow].length);
    }

    const std::string file = formatAddressFile(names, values);
    // The fixed part is 570 bytes with two empty names; "(null)" counted above.
    check(file.size() == 570 + nameBytes + lineFeeds);
    return 0;
}
