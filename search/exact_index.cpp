/*
 * Answers exact byte searches from stored offsets instead of reading the image again. Probe texts
 * and table rows become entries, findExact fills in their places in one pass, and an entry with
 * too many places is dropped. A lookup takes the first entry of its length whose fixed bytes the
 * pattern has, then compares the whole pattern at each stored place. Where no entry fits,
 * indexedFind scans the image and indexedMatches returns false. Near-search counts are kept apart,
 * in index.counted, and grow as countPlaces meets new queries.
 */
#include "search/exact_index.h"

#include <algorithm>
#include <cstring>


namespace {

// The entry whose fixed bytes the pattern has, or null.
const IndexEntry *entryFor(const ExactIndex &index, const uint8_t *pattern, int32_t length) {
    // The first entry that fits is enough: its places were found from its fixed bytes alone, so
    // they include every place of the full pattern.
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

// Does no bounds check: offset + length must lie within the image, which holds for places of an
// entry of the same length.
bool matchesAt(GameImage image, int32_t offset, const uint8_t *pattern, int32_t length) {
    return std::memcmp(image.bytes + offset, pattern, static_cast<size_t>(length)) == 0;
}

const uint8_t *indexedFind(const void *context, GameImage image, const uint8_t *pattern, int32_t length) {
    const ExactIndex &index = *static_cast<const ExactIndex *>(context);
    // Stored offsets mean something only in the indexed image, which is recognised by its pointer
    // and size, not by comparing contents.
    const IndexEntry *entry =
        image.bytes == index.image.bytes && image.size == index.image.size ? entryFor(index, pattern, length) : nullptr;
    if (entry == nullptr) {
        return findPattern(image, pattern, length);
    }
    for (const int32_t offset : entry->places) {
        if (matchesAt(image, offset, pattern, length)) {
            return image.bytes + offset;
        }
    }
    return nullptr;
}

// The entry of the bytes of `pattern` that are fixed, with no places yet.
IndexEntry fixedBytesEntry(const uint8_t *pattern, const bool *fixed, int32_t length) {
    IndexEntry entry = {};
    entry.length = length;
    for (int32_t i = 0; i < length; ++i) {
        entry.bytes[i] = pattern[i];
        entry.fixed[i] = fixed[i];
    }
    return entry;
}

// The entry of a row: its bytes that no patch writes. False when it has
// none.
bool rowEntry(const AddressSignature &row, IndexEntry *entry) {
    bool fixed[MAX_QUERY_SPAN];
    std::fill(fixed, fixed + MAX_QUERY_SPAN, true);
    // A row of 6 bytes with a patch of width 4 at position 2 keeps only bytes 0 and 1 fixed. Each
    // patch must end within MAX_QUERY_SPAN, the size of the array.
    for (int32_t p = 0; p < row.patchCount; ++p) {
        std::fill(fixed + row.patches[p].position, fixed + row.patches[p].position + row.patches[p].width, false);
    }
    *entry = fixedBytesEntry(row.signature, fixed, row.length);
    return std::find(fixed, fixed + row.length, true) != fixed + row.length;
}

// Searches the image for the entries' fixed bytes, all in one pass, and
// keeps the entries whose places are not too many.
void addEntries(ExactIndex &index, std::vector<IndexEntry> &entries) {
    std::vector<ExactPlaces> results = findExact(index.image, entryPatterns(entries));
    for (size_t i = 0; i < entries.size(); ++i) {
        // An overflowed result has no places, so keeping its entry would make searches report the
        // pattern as absent; without it they fall back.
        if (results[i].overflow) {
            continue;
        }
        entries[i].places = std::move(results[i].places);
        index.entries.push_back(std::move(entries[i]));
    }
}

// True when two queries look for the same bytes in the same way.
bool sameQuery(const NearQuery &a, const NearQuery &b) {
    if (a.span != b.span || a.minimum != b.minimum || a.keep != b.keep) {
        return false;
    }
    for (int32_t i = 0; i < a.span; ++i) {
        // Bytes that neither query counts may differ without making the queries different.
        if (a.counted[i] != b.counted[i] || (a.counted[i] && (a.bytes[i] != b.bytes[i] || a.inner[i] != b.inner[i]))) {
            return false;
        }
    }
    return true;
}

// The place in index.counted of a query counted before, or -1.
int32_t countedBefore(const ExactIndex &index, const NearQuery &query) {
    for (size_t i = 0; i < index.counted.size(); ++i) {
        if (sameQuery(index.counted[i].query, query)) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

}  // namespace

std::vector<NearResult> countPlaces(ExactIndex &index, const std::vector<NearQuery> &queries) {
    // Rows of one table often search for the same bytes: each is counted once.
    std::vector<NearQuery> fresh;
    // Gathers each unknown query once: for A, B, A with B counted earlier, only A is searched, and
    // three results are still returned.
    for (const NearQuery &query : queries) {
        bool known = countedBefore(index, query) >= 0;
        for (size_t j = 0; j < fresh.size() && !known; ++j) {
            known = sameQuery(fresh[j], query);
        }
        if (!known) {
            fresh.push_back(query);
        }
    }
    const std::vector<NearResult> results = fresh.empty() ? std::vector<NearResult>() : searchNear(index.image, fresh);
    for (size_t i = 0; i < fresh.size(); ++i) {
        // This must come before the results are gathered: the lookup below then finds every query,
        // and its -1 never becomes an index.
        index.counted.push_back(CountedPattern{fresh[i], results[i]});
    }
    std::vector<NearResult> counts;
    for (const NearQuery &query : queries) {
        counts.push_back(index.counted[static_cast<size_t>(countedBefore(index, query))].result);
    }
    return counts;
}

std::vector<ExactPattern> entryPatterns(const std::vector<IndexEntry> &entries) {
    std::vector<ExactPattern> patterns;
    for (const IndexEntry &entry : entries) {
        ExactPattern pattern = {};
        pattern.length = entry.length;
        std::copy(entry.bytes, entry.bytes + entry.length, pattern.bytes);
        std::copy(entry.fixed, entry.fixed + entry.length, pattern.fixed);
        patterns.push_back(pattern);
    }
    return patterns;
}

std::vector<IndexEntry> tableEntries(const AddressTable &table) {
    std::vector<IndexEntry> entries;
    bool fixed[MAX_QUERY_SPAN];
    std::fill(fixed, fixed + MAX_QUERY_SPAN, true);
    for (const NameProbe &probe : NAME_PROBES) {
        // The text's ending zero is not part of the pattern, and the length must not exceed
        // MAX_QUERY_SPAN.
        const int32_t length = static_cast<int32_t>(std::strlen(probe.text));
        entries.push_back(fixedBytesEntry(reinterpret_cast<const uint8_t *>(probe.text), fixed, length));
    }
    for (const AddressSignature &row : table.rows) {
        IndexEntry entry;
        if (rowEntry(row, &entry)) {
            entries.push_back(entry);
        }
    }
    return entries;
}

ExactIndex buildExactIndex(GameImage image, const AddressTable &table) {
    ExactIndex index = {image, {}, {}};
    std::vector<IndexEntry> entries = tableEntries(table);
    addEntries(index, entries);
    return index;
}

void addToIndex(ExactIndex &index, const AddressSignature &row) {
    std::vector<IndexEntry> entries(1);
    if (rowEntry(row, &entries[0])) {
        addEntries(index, entries);
    }
}

// The search holds a pointer to `index`, which must therefore outlive it and stay where it is;
// rows added later are seen.
PatternSearch indexedSearch(const ExactIndex &index) { return PatternSearch{indexedFind, &index}; }

// True with no matches means that the pattern is not in the image; false means only that the index
// cannot tell, so the caller has to search another way.
bool indexedMatches(const ExactIndex &index, const uint8_t *pattern, int32_t length, std::vector<int32_t> *matches) {
    matches->clear();
    const IndexEntry *entry = entryFor(index, pattern, length);
    if (entry == nullptr) {
        return false;
    }
    for (const int32_t offset : entry->places) {
        if (matchesAt(index.image, offset, pattern, length)) {
            matches->push_back(offset);
        }
    }
    return true;
}
