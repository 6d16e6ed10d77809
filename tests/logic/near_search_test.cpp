#include "search/near_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "search/exact_index.h"
#include "fixtures/signature_fixture.h"

namespace {

// Places as (offset, agreeing) pairs, for comparing.
typedef std::vector<std::pair<int32_t, int32_t>> Places;

void expectValuesEqual(const AddressValues &actual, const AddressValues &expected) {
    for (int32_t row = 0; row < ADDRESS_ROW_COUNT; ++row) {
        EXPECT_EQ(actual.values[row], expected.values[row]) << "row " << row;
    }
}

Places placesOf(const std::vector<NearPlace> &places) {
    Places pairs;
    for (const NearPlace &place : places) {
        pairs.emplace_back(place.offset, place.agreeing);
    }
    return pairs;
}

TEST(FindNearPlaces, BestFirstThenLowestOffset) {
    const uint8_t pattern[] = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80};
    std::vector<uint8_t> image(1024, 0xee);
    // Copies of the pattern with the given number of bytes changed.
    const auto place = [&](size_t offset, int changed) {
        std::copy(pattern, pattern + 8, image.begin() + static_cast<long>(offset));
        for (int i = 0; i < changed; ++i) {
            image[offset + 1 + static_cast<size_t>(i) * 2] ^= 0xff;
        }
    };
    place(100, 2);  // 6 of 8
    place(300, 2);  // 6 of 8
    place(500, 1);  // 7 of 8
    place(700, 3);  // 5 of 8: fourth best, left out
    place(900, 5);  // 3 of 8: under half
    EXPECT_EQ(placesOf(findNearPlaces(GameImage{image.data(), 1024}, pattern, 8)),
              (Places{{500, 7}, {100, 6}, {300, 6}}));
}

TEST(FindNearPlaces, Table) {
    const uint8_t pattern[] = {1, 2, 3, 4, 5};
    const struct {
        const char *name;
        std::vector<uint8_t> image;
        int32_t length;
        Places expected;
    } cases[] = {
        {"exact matches, first three",
         {1, 2, 3, 4, 5, 1, 2, 3, 4, 5, 1, 2, 3, 4, 5, 1, 2, 3, 4, 5},
         5,
         {{0, 5}, {5, 5}, {10, 5}}},
        // 3 of 5 is at least half; 2 of 5 is not.
        {"half rounded up", {1, 2, 3, 0, 0, 0, 0, 0, 4, 5}, 5, {{0, 3}}},
        {"under half", {1, 2, 0, 0, 0, 0, 0, 0, 0, 0}, 5, {}},
        // Only where the whole pattern lies inside the image.
        {"at the very end", {0, 0, 0, 1, 2, 3, 4, 5}, 5, {{3, 5}}},
        {"cut off by the end", {0, 0, 0, 0, 1, 2, 3, 4}, 5, {}},
        {"image shorter than the pattern", {1, 2, 3, 4}, 5, {}},
        {"one byte", {9, 1, 9, 1}, 1, {{1, 1}, {3, 1}}},
        {"no pattern", {1, 2, 3}, 0, {}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(placesOf(findNearPlaces(GameImage{c.image.data(), static_cast<int32_t>(c.image.size())}, pattern,
                                          c.length)),
                  c.expected)
            << c.name;
    }
}

// The places of a query by its definition, from a count at every offset:
// what every path must give.
NearResult countedEverywhere(GameImage image, const NearQuery &query) {
    NearResult result = {{}, false, 0, 0};
    int32_t counted = 0;
    for (int32_t i = 0; i < query.span && i < MAX_QUERY_SPAN; ++i) {
        counted += query.counted[i];
    }
    if (query.span < 1 || query.span > MAX_QUERY_SPAN || query.minimum < 1 || query.minimum > counted ||
        query.keep < KEEP_COUNT || query.keep > MAX_KEPT_PLACES) {
        return result;
    }
    for (int32_t offset = 0; offset + query.span <= image.size; ++offset) {
        int32_t agreeing = 0;
        bool inner = query.keep == KEEP_COUNT;
        for (int32_t i = 0; i < query.span; ++i) {
            agreeing += query.counted[i] && image.bytes[offset + i] == query.bytes[i];
            inner = inner && !(query.counted[i] && query.inner[i] && image.bytes[offset + i] != query.bytes[i]);
        }
        bool anyInner = false;
        for (int32_t i = 0; i < query.span; ++i) {
            anyInner = anyInner || (query.counted[i] && query.inner[i]);
        }
        result.innerCount += inner && anyInner;
        if (agreeing >= query.minimum) {
            result.places.push_back(NearPlace{offset, agreeing});
        }
    }
    if (query.keep == KEEP_COUNT) {
        result.count = static_cast<int32_t>(result.places.size());
        result.places.clear();
        return result;
    }
    if (query.keep == 0) {
        if (result.places.size() > static_cast<size_t>(MAX_EVERY_PLACE)) {
            result.places.resize(MAX_EVERY_PLACE);
            result.overflow = true;
        }
        return result;
    }
    std::stable_sort(result.places.begin(), result.places.end(),
                     [](const NearPlace &a, const NearPlace &b) { return a.agreeing > b.agreeing; });
    result.places.resize(std::min(result.places.size(), static_cast<size_t>(query.keep)));
    return result;
}

// Bytes with x86's skew towards a few opcodes, from a fixed seed, so that
// bytes agree often enough to matter.
std::vector<uint8_t> codeLikeBytes(size_t size, uint32_t seed) {
    const uint8_t common[] = {0x8b, 0x89, 0x83, 0x85, 0xc7, 0xe8, 0xff, 0x00, 0x74, 0x75, 0x50, 0x56};
    std::vector<uint8_t> bytes(size);
    for (uint8_t &byte : bytes) {
        seed = seed * 1103515245u + 12345u;
        const uint32_t r = seed >> 16;
        byte = (r & 3) ? common[r % sizeof common] : static_cast<uint8_t>(r >> 4);
    }
    return bytes;
}

// Queries of every kind the tool makes, taken from the image itself so that
// they have places to find: a broken signature, a short one with many ties,
// one with uncounted (patched) bytes kept everywhere, a neighbourhood of 68
// bytes around an operand, a single byte, and common bytes kept everywhere.
std::vector<NearQuery> queriesFor(const std::vector<uint8_t> &image) {
    std::vector<uint8_t> source = codeLikeBytes(80, 7);
    const size_t from = image.size() > 200 ? image.size() / 3 : 0;
    std::copy(image.begin() + static_cast<long>(from),
              image.begin() + static_cast<long>(from + std::min<size_t>(80, image.size() - from)), source.begin());
    std::vector<NearQuery> queries;
    queries.push_back(nearQuery(source.data(), 18, 9, 3));
    queries.back().bytes[5] ^= 0x40;
    queries.push_back(nearQuery(source.data() + 3, 5, 3, 3));
    queries.push_back(nearQuery(source.data(), 18, 14, 0));
    for (const int32_t i : {2, 3, 4, 5}) {
        queries.back().counted[i] = false;
    }
    queries.push_back(nearQuery(source.data(), 68, 48, 2));
    for (const int32_t i : {32, 33, 34, 35}) {
        queries.back().counted[i] = false;
    }
    queries.push_back(nearQuery(source.data() + 9, 1, 1, 3));
    const uint8_t common[] = {0x8b, 0x8b, 0x00};
    queries.push_back(nearQuery(common, 3, 2, 0));
    // Counts: of an exact pattern with bytes left out, and of common bytes.
    queries.push_back(nearQuery(source.data(), 12, 10, KEEP_COUNT));
    queries.back().counted[3] = queries.back().counted[7] = false;
    queries.push_back(nearQuery(common, 2, 2, KEEP_COUNT));
    queries.push_back(nearQuery(common + 1, 1, 1, KEEP_COUNT));
    // A row's count: its signature, within it one byte left out, and its
    // operand bytes after it, the signature's bytes counted alone too.
    queries.push_back(nearQuery(source.data() + 20, 9, 8, KEEP_COUNT));
    queries.back().counted[2] = false;
    std::fill(queries.back().inner, queries.back().inner + 5, true);
    // The same, with only part of the signature agreeing required.
    queries.push_back(queries.back());
    queries.back().minimum = 6;
    // A single common byte alone, before others.
    queries.push_back(nearQuery(source.data() + 30, 4, 4, KEEP_COUNT));
    queries.back().inner[3] = true;
    return queries;
}

TEST(NearSearch, EveryPathGivesThePlacesOfACountAtEveryOffset) {
    // Sizes around the lanes of a block (8 to 512 offsets) and a chunk
    // (16384), where a path's blocks end and its tail begins.
    const size_t sizes[] = {0, 1, 17, 63, 64, 65, 129, 511, 512, 513, 1000, 16383, 16384, 16385, 33468, 70001};
    const std::vector<NearPath> paths = availableNearPaths();
    std::printf("paths:");
    for (const NearPath path : paths) {
        std::printf(" %s", nearPathName(path));
    }
    std::printf("\n");
    for (const size_t size : sizes) {
        const std::vector<uint8_t> bytes = codeLikeBytes(size, static_cast<uint32_t>(size));
        const GameImage image = {bytes.data(), static_cast<int32_t>(size)};
        const std::vector<NearQuery> queries = queriesFor(bytes);
        for (const NearPath path : paths) {
            const std::vector<NearResult> results = searchNearWith(path, image, queries);
            ASSERT_EQ(results.size(), queries.size());
            for (size_t q = 0; q < queries.size(); ++q) {
                const NearResult expected = countedEverywhere(image, queries[q]);
                EXPECT_EQ(placesOf(results[q].places), placesOf(expected.places))
                    << nearPathName(path) << ", size " << size << ", query " << q;
                EXPECT_EQ(results[q].overflow, expected.overflow) << nearPathName(path) << ", size " << size;
                EXPECT_EQ(results[q].count, expected.count)
                    << nearPathName(path) << ", size " << size << ", query " << q;
                EXPECT_EQ(results[q].innerCount, expected.innerCount)
                    << nearPathName(path) << ", size " << size << ", query " << q;
            }
        }
    }
}

TEST(NearSearch, EveryPlaceIsKeptUpToALimit) {
    // 70000 places of a zero byte: the first MAX_EVERY_PLACE, and the
    // overflow told.
    const std::vector<uint8_t> zeros(70000, 0);
    const uint8_t zero = 0;
    for (const NearPath path : availableNearPaths()) {
        const std::vector<NearResult> results =
            searchNearWith(path, GameImage{zeros.data(), 70000}, {nearQuery(&zero, 1, 1, 0)});
        EXPECT_TRUE(results[0].overflow) << nearPathName(path);
        ASSERT_EQ(results[0].places.size(), static_cast<size_t>(MAX_EVERY_PLACE)) << nearPathName(path);
        EXPECT_EQ(results[0].places.back().offset, MAX_EVERY_PLACE - 1) << nearPathName(path);
        // Counted, they are all told, and none is kept.
        const NearResult counted =
            searchNearWith(path, GameImage{zeros.data(), 70000}, {nearQuery(&zero, 1, 1, KEEP_COUNT)})[0];
        EXPECT_EQ(counted.count, 70000) << nearPathName(path);
        EXPECT_TRUE(counted.places.empty()) << nearPathName(path);
    }
}

TEST(NearSearch, AnyNumberOfPartsGivesThePlacesOfOne) {
    // Images of 2, 3 (the last short) and 5 chunks cut into 2 to 8 parts:
    // places kept across a cut, ties to the earlier part, counts summed.
    for (const size_t size : {32768, 33468, 70001}) {
        const std::vector<uint8_t> bytes = codeLikeBytes(size, static_cast<uint32_t>(size) + 1);
        const GameImage image = {bytes.data(), static_cast<int32_t>(size)};
        const std::vector<NearQuery> queries = queriesFor(bytes);
        std::vector<NearResult> expectedResults;
        for (const NearQuery &query : queries) {
            expectedResults.push_back(countedEverywhere(image, query));
        }
        for (const NearPath path : availableNearPaths()) {
            for (const int32_t parts : {2, 3, 5, 8}) {
                const std::vector<NearResult> results = searchNearInParts(path, image, queries, parts);
                for (size_t q = 0; q < queries.size(); ++q) {
                    const NearResult &expected = expectedResults[q];
                    const std::string where = std::string(nearPathName(path)) + ", size " + std::to_string(size) +
                                              ", " + std::to_string(parts) + " parts, query " + std::to_string(q);
                    EXPECT_EQ(placesOf(results[q].places), placesOf(expected.places)) << where;
                    EXPECT_EQ(results[q].count, expected.count) << where;
                    EXPECT_EQ(results[q].innerCount, expected.innerCount) << where;
                }
            }
        }
    }
    // Every place up to the limit, when the parts find more between them.
    const std::vector<uint8_t> zeros(70000, 0);
    const uint8_t zero = 0;
    const NearResult every =
        searchNearInParts(NEAR_PLAIN, GameImage{zeros.data(), 70000}, {nearQuery(&zero, 1, 1, 0)}, 5)[0];
    EXPECT_TRUE(every.overflow);
    ASSERT_EQ(every.places.size(), static_cast<size_t>(MAX_EVERY_PLACE));
    EXPECT_EQ(every.places.back().offset, MAX_EVERY_PLACE - 1);
}

TEST(NearSearch, APartForEachThreadOfLargeImagesOnly) {
    const std::vector<uint8_t> bytes(static_cast<size_t>(NEAR_PART_BYTES) * 3, 0);
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    EXPECT_EQ(nearParts(GameImage{bytes.data(), NEAR_PART_BYTES - 1}), 1);
    EXPECT_EQ(nearParts(GameImage{bytes.data(), static_cast<int32_t>(bytes.size())}),
              static_cast<int32_t>(std::min(threads, 3u)));
}

TEST(NearSearch, QueriesThatCannotMatchFindNothingAndSpoilNoOther) {
    const std::vector<uint8_t> bytes = codeLikeBytes(5000, 3);
    const GameImage image = {bytes.data(), 5000};
    const NearQuery good = nearQuery(bytes.data() + 100, 10, 10, 3);
    NearQuery noneCounted = good;
    std::fill(noneCounted.counted, noneCounted.counted + MAX_QUERY_SPAN, false);
    NearQuery tooMany = good;
    tooMany.minimum = 11;
    NearQuery noMinimum = good;
    noMinimum.minimum = 0;
    NearQuery keepsTooMany = good;
    keepsTooMany.keep = MAX_KEPT_PLACES + 1;
    NearQuery tooLong = good;
    tooLong.span = MAX_QUERY_SPAN + 1;
    const std::vector<uint8_t> small(9, 0);
    for (const NearPath path : availableNearPaths()) {
        const std::vector<NearResult> results =
            searchNearWith(path, image, {noneCounted, tooMany, good, noMinimum, keepsTooMany, tooLong});
        for (const size_t q : {0, 1, 3, 4, 5}) {
            EXPECT_TRUE(results[q].places.empty()) << nearPathName(path) << ", query " << q;
        }
        EXPECT_EQ(placesOf(results[2].places), (Places{{100, 10}})) << nearPathName(path);
        // A pattern longer than the image.
        EXPECT_TRUE(searchNearWith(path, GameImage{small.data(), 9}, {good})[0].places.empty());
    }
}

// resolveAddresses with `search`, reporting nothing.
AddressValues resolveWith(GameImage image, const AddressTable &table, PatternSearch search) {
    return resolveAddresses(image, table, search, nullptr, nullptr).values;
}

TEST(ExactIndex, FindsWhatFindPatternFinds) {
    // The sample rows, a second occurrence of row 3 with another operand,
    // row 4's bytes around another value (its fixed bytes agree, its patched
    // ones do not), and row 14 cut off by the image's end.
    std::vector<uint8_t> bytes = sampleImage(12000, 1000);
    const ResolvedValue none[ADDRESS_ROW_COUNT] = {};
    writeOccurrence(bytes, 6000, 3, 0x00999999, none);
    writeOccurrence(bytes, 7000, 4, 0x1234, none);
    writeOccurrence(bytes, 8000, 4, 0x1234, none);
    const AddressSignature &last = ADDRESS_TABLE.rows[14];
    std::copy(last.signature, last.signature + last.length - 3, bytes.end() - (last.length - 3));
    // A table whose row 4 is nothing but its patch: no entry, a plain scan.
    AddressTable patchedOnly = ADDRESS_TABLE;
    patchedOnly.rows[4].length = 4;
    patchedOnly.rows[4].patches[0].position = 0;
    for (const AddressTable *table : {&ADDRESS_TABLE, const_cast<const AddressTable *>(&patchedOnly)}) {
        const GameImage image = {bytes.data(), static_cast<int32_t>(bytes.size())};
        const ExactIndex index = buildExactIndex(image, *table);
        const AddressValues values = resolveWith(image, *table, PLAIN_SEARCH);
        expectValuesEqual(resolveWith(image, *table, indexedSearch(index)), values);
        std::vector<std::vector<uint8_t>> patterns;
        for (const NameProbe &probe : NAME_PROBES) {
            patterns.emplace_back(probe.text, probe.text + std::strlen(probe.text));
        }
        for (int32_t row = 0; row < ADDRESS_ROW_COUNT; ++row) {
            uint8_t signature[SIGNATURE_SLOT_SIZE];
            patchedSignature(*table, row, values, signature);
            patterns.emplace_back(signature, signature + table->rows[row].length);
            // The same fixed bytes around other values.
            signature[table->rows[row].patchCount > 0 ? table->rows[row].patches[0].position : 0] ^= 0x5a;
            patterns.emplace_back(signature, signature + table->rows[row].length);
        }
        for (size_t p = 0; p < patterns.size(); ++p) {
            const std::vector<uint8_t> &pattern = patterns[p];
            const int32_t length = static_cast<int32_t>(pattern.size());
            const PatternSearch search = indexedSearch(index);
            EXPECT_EQ(search.find(search.context, image, pattern.data(), length),
                      findPattern(image, pattern.data(), length));
            // The probes and the built-in rows' own signatures are indexed; a
            // changed one where it keeps the fixed bytes.
            std::vector<int32_t> matches;
            const bool own = p < NAME_PROBE_COUNT || (p - NAME_PROBE_COUNT) % 2 == 0;
            if (!indexedMatches(index, pattern.data(), length, &matches)) {
                EXPECT_FALSE(own && table == &ADDRESS_TABLE) << p;
                continue;
            }
            int32_t count = 0;
            for (int32_t offset = 0; offset + length <= image.size; ++offset) {
                count += std::memcmp(image.bytes + offset, pattern.data(), pattern.size()) == 0;
            }
            EXPECT_EQ(static_cast<int32_t>(matches.size()), count);
            EXPECT_TRUE(std::is_sorted(matches.begin(), matches.end()));
            for (const int32_t offset : matches) {
                EXPECT_EQ(std::memcmp(bytes.data() + offset, pattern.data(), pattern.size()), 0);
            }
        }
        // Another image than the one indexed is scanned as it is.
        const std::vector<uint8_t> other = sampleImage(9000, 3000);
        const GameImage otherImage = {other.data(), static_cast<int32_t>(other.size())};
        expectValuesEqual(resolveWith(otherImage, *table, indexedSearch(index)),
                          resolveWith(otherImage, *table, PLAIN_SEARCH));
    }
}

}  // namespace
