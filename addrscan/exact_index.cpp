/*
 * Answers exact pattern searches from lists of places found beforehand in one image. The index is
 * built from the name probes and the table rows, leaving out the bytes that patches fill in, with
 * one searchNear call for all of them. A lookup picks the entry whose fixed bytes the pattern has
 * and compares the full pattern at that entry's places only. Where no entry serves, or the image
 * is another one, findPattern searches instead.
 */
#include "addrscan/exact_index.h"

#include <cstring>

namespace {

// The entry whose fixed bytes the pattern has, or null.
const IndexEntry *entryFor(const ExactIndex &index, const uint8_t *pattern, int32_t length) {
    // The first entry that fits will do even if several do: its places are those where its fixed
    // bytes stand, and a full match of the pattern has these bytes too, so it is among them.
    for (const IndexEntry &entry : index.entries) {
        if (entry.length != length) {
            continue;
        }
        bool fits = true;
        for (int32_t i = 0; i < length && fits; ++i) {
            fits = !entry.fixed[i] || entry.bytes[i] == pattern[i];
        }
        if (fits) {
            return &entry;
        }
    }
    return nullptr;
}

// Does no range check: the offset must leave `length` bytes in the image, which holds for places
// found with a span of the same length.
bool matchesAt(GameImage image, int32_t offset, const uint8_t *pattern, int32_t length) {
    return std::memcmp(image.bytes + offset, pattern, static_cast<size_t>(length)) == 0;
}

const uint8_t *indexedFind(const void *context, GameImage image, const uint8_t *pattern, int32_t length) {
    const ExactIndex &index = *static_cast<const ExactIndex *>(context);
    // Places are offsets into the indexed image, so the entry is used only for the same buffer and
    // size. A part of that image, for example, goes to findPattern.
    const IndexEntry *entry =
        image.bytes == index.image.bytes && image.size == index.image.size ? entryFor(index, pattern, length) : nullptr;
    if (entry == nullptr) {
        return findPattern(image, pattern, length);
    }
    // The first match in list order is returned, so the places must be in ascending order for this
    // to be the lowest match.
    for (const int32_t offset : entry->places) {
        if (matchesAt(image, offset, pattern, length)) {
            return image.bytes + offset;
        }
    }
    return nullptr;
}

// A query for the bytes of `pattern` that are fixed, for every place.
NearQuery fixedBytesQuery(const uint8_t *pattern, const bool *fixed, int32_t length, IndexEntry *entry) {
    NearQuery query = {};
    query.span = length;
    query.keep = 0;
    entry->length = length;
    for (int32_t i = 0; i < length; ++i) {
        query.bytes[i] = entry->bytes[i] = pattern[i];
        query.counted[i] = entry->fixed[i] = fixed[i];
        // Adds 1 for each fixed byte, so the minimum demands that all of them agree. A signature
        // of 10 bytes with one patch of 4 gets a minimum of 6.
        query.minimum += fixed[i];
    }
    return query;
}

}  // namespace

ExactIndex buildExactIndex(GameImage image, const AddressTable &table) {
    ExactIndex index = {image, {}};
    std::vector<NearQuery> queries;
    std::vector<IndexEntry> entries;
    bool fixed[MAX_QUERY_SPAN];
    for (const NameProbe &probe : NAME_PROBES) {
        const int32_t length = static_cast<int32_t>(std::strlen(probe.text));
        std::fill(fixed, fixed + MAX_QUERY_SPAN, true);
        entries.emplace_back();
        queries.push_back(
            fixedBytesQuery(reinterpret_cast<const uint8_t *>(probe.text), fixed, length, &entries.back()));
    }
    for (const AddressSignature &row : table.rows) {
        std::fill(fixed, fixed + MAX_QUERY_SPAN, true);
        // Clears the bytes that patches overwrite, since their values are not known yet: position
        // 2 and width 4 clear fixed[2] to fixed[5].
        for (int32_t p = 0; p < row.patchCount; ++p) {
            std::fill(fixed + row.patches[p].position, fixed + row.patches[p].position + row.patches[p].width, false);
        }
        entries.emplace_back();
        queries.push_back(fixedBytesQuery(row.signature, fixed, row.length, &entries.back()));
        // With no fixed byte the minimum is 0 and every offset would fit. Query and entry are
        // removed together, because results are matched to entries by index below.
        if (queries.back().minimum == 0) {
            queries.pop_back();
            entries.pop_back();
        }
    }
    std::vector<NearResult> results = searchNear(image, queries);
    for (size_t i = 0; i < entries.size(); ++i) {
        // An overflowing result may lack places, and a lookup trusts its entry to be complete.
        // Without an entry the pattern is searched for with findPattern.
        if (results[i].overflow) {
            continue;
        }
        for (const NearPlace &place : results[i].places) {
            entries[i].places.push_back(place.offset);
        }
        index.entries.push_back(std::move(entries[i]));
    }
    return index;
}

// The search holds the address of `index`, which must stay alive and in place as long as the
// search is used.
PatternSearch indexedSearch(const ExactIndex &index) { return PatternSearch{indexedFind, &index}; }

std::vector<int32_t> everyMatch(const ExactIndex &index, const uint8_t *pattern, int32_t length) {
    std::vector<int32_t> matches;
    const IndexEntry *entry = entryFor(index, pattern, length);
    if (entry != nullptr) {
        for (const int32_t offset : entry->places) {
            if (matchesAt(index.image, offset, pattern, length)) {
                matches.push_back(offset);
            }
        }
        return matches;
    }
    GameImage rest = index.image;
    while (const uint8_t *match = findPattern(rest, pattern, length)) {
        matches.push_back(static_cast<int32_t>(match - index.image.bytes));
        // Goes on one byte after the start of the match, not after its end, so overlapping matches
        // count: "aa" in "aaa" gives offsets 0 and 1.
        const int32_t advance = static_cast<int32_t>(match - rest.bytes) + 1;
        rest.bytes += advance;
        rest.size -= advance;
    }
    return matches;
}
