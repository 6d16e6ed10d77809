// An exact search made fast for the patterns of one table. One pass of the
// near search finds, for each window probe and for each row's signature,
// every place where its bytes agree, leaving out the bytes that patches
// write. A search for a pattern that one of them fits then looks at those
// places only: the report's many searches cost about one scan of the image.
#pragma once
#include <cstdint>
#include <vector>

#include "search/exact_filter.h"
#include "search/near_search.h"
#include "analysis/address_table.h"

// The places of one probe or row: where its fixed bytes agree.
struct IndexEntry {
    uint8_t bytes[MAX_QUERY_SPAN];
    bool fixed[MAX_QUERY_SPAN];
    int32_t length;
    std::vector<int32_t> places;  // ascending
};

// The counts of a pattern too common to index.
struct CountedPattern {
    NearQuery query;
    NearResult result;  // its count and inner count
};

struct ExactIndex {
    GameImage image;
    std::vector<IndexEntry> entries;
    std::vector<CountedPattern> counted;  // as countPlaces made them
};

// What an index of `table` searches for: the two window probes, then each
// row's bytes that no patch writes (a row with none is left out), with no
// places yet.
std::vector<IndexEntry> tableEntries(const AddressTable &table);

// The fixed bytes of each entry as patterns for findExact.
std::vector<ExactPattern> entryPatterns(const std::vector<IndexEntry> &entries);

// Indexes the image for the two window probes and the rows of `table`. A
// row whose bytes are all patched, or whose places are too many to keep,
// gets no entry, and its searches scan the image as findPattern does.
ExactIndex buildExactIndex(GameImage image, const AddressTable &table);

// Indexes the image for one more row, such as one that --suggest made.
void addToIndex(ExactIndex &index, const AddressSignature &row);

// A PatternSearch over the index, for its image: what findPattern finds.
PatternSearch indexedSearch(const ExactIndex &index);

// The counts of each query, which must keep KEEP_COUNT: those counted
// before from the index, the others in one pass over the image, kept there.
std::vector<NearResult> countPlaces(ExactIndex &index, const std::vector<NearQuery> &queries);

// Every start position of an exact match, ascending, overlapping ones
// too, from the index; false, with none, when the index has no entry that the
// pattern fits (it has too many places to keep).
bool indexedMatches(const ExactIndex &index, const uint8_t *pattern, int32_t length, std::vector<int32_t> *matches);
