// Where a row's operand is in each image that --suggest is given: the place
// rules. In an image where the row is ok, where it reads its value (a
// later image's match held first to where the first image's code went:
// matchHolds); in one where it is not, the rules of PLACE_RULES, from the
// first image where it is ok, each held to a guard, the map's answer
// needed and, for a value nothing checks, another rule's; where the row is
// ok in no image, its closest place by the near rule, where the map puts
// the first's. Every place is held to the operand's neighbours too
// (suggest/neighbours.h). A wrong place would make a row that reads a
// wrong value, so where the rules are not sure there is none, with the
// causes.
#pragma once
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "suggest/failures.h"
#include "report/instructions.h"
#include "report/report.h"
#include "search/exact_index.h"
#include "search/image_map.h"
#include "search/image_sections.h"
#include "search/anchor_count.h"

// Where a row's operand is in one image, and the value read there (before
// rows 12 and 13 add row 11's).
struct OperandPlace {
    bool found;
    int32_t offset;
    uint32_t value;
};

// One image while rows are suggested: its index grows by each new row.
struct SuggestImage {
    NamedImage named;
    ExactIndex index;
    ScanReport report;                              // of the table as suggested so far
    std::unordered_map<uint64_t, AnchorCount> counts;  // of the anchors counted so far
    ImageSections sections;                         // none for a raw image
    ImageMap map;                                   // of the first image onto this one; none for the first
    // Where the data that the first image's code refers to went here, and
    // the imports and thunks named alike (search/data_map.h); none for the
    // first.
    DataMap data;
    std::unordered_map<uint32_t, uint32_t> alike;
    // What its code is and refers to (decodeCode, its bytes as the map read
    // them), and its imports; none for a raw image.
    CodeFacts code;
    std::vector<ImportSlot> imports;
};

// The bytes on each side of an operand that find its place in another
// image by the bytes around it, and the lead in agreeing bytes that the
// best place needs over the next.
constexpr int32_t NEIGHBOURHOOD = 32;
constexpr int32_t AROUND_LEAD = 2;
// Anchors: the runs of ANCHOR_LENGTH bytes within ANCHOR_REACH bytes on each
// side of an operand. A place needs the votes of at least LEAST_VOTES of
// them, covering at least LEAST_COVERED bytes, and twice the votes of any
// other place.
constexpr int32_t ANCHOR_REACH = 64;
constexpr int32_t LEAST_VOTES = 2;
constexpr int32_t LEAST_COVERED = 12;

// An operand in one of the images: which image (an index into the
// versions), where, and how many bytes wide.
struct OperandIn {
    size_t image;
    int64_t offset;
    int32_t width;
};

// A value read at a place of one of the images.
struct ValueIn {
    size_t image;
    int64_t place;
    uint32_t value;
};

// A rule that finds where the operand `from` stands in the image `target`:
// true with *place set, or false with *why.
struct PlaceRule {
    PlaceRuleName name;
    bool (*find)(const std::vector<SuggestImage> &versions, OperandIn from, size_t target, int64_t *place, Cause *why);
};

// The rules, in the order of PlaceRuleName (PLACE_RULES[RULE_MAP] is the
// map's): the map of the first image onto the other, the bytes around the
// operand, its anchors. Every rule that gives a place must give the same,
// or there is none.
extern const PlaceRule PLACE_RULES[3];

// Where the address `address`, held by the code of image `source` at
// `own` (-1 for none), went in `target`: from the first image, where its
// import, its pair in the map of data or the map of code carry it
// (carryReference); from a later one, where the map carries the byte it
// names (both images PE files, in a section's bytes from the file; the map
// read back to the first). True with *carried.
bool carryAddress(const std::vector<SuggestImage> &versions, size_t source, size_t target, uint32_t address,
                  int64_t own, uint32_t *carried);

// What carries the first image's references into image `target` (after
// the first).
Carriers carriersOf(const std::vector<SuggestImage> &versions, size_t target);

// The value check of a 4-byte operand that reads `target.value` at
// `target.place` and `source.value` in the source image: where the
// source's value is the address of a variable in a section with bytes in
// the file (both images PE files, the source the first image), it is
// carried to the target (carryAddress), and the target's value must be
// that address.
// Returns true when it passes or cannot be made (*checked false then), or
// false with *why.
bool valueNamesItsVariable(const std::vector<SuggestImage> &versions, ValueIn source, ValueIn target, bool *checked,
                           Cause *why);

// Where the operand of `width` bytes at `operand` in the first image went
// in image `target`: where the map of the first onto it puts it, held to
// the guard. True with *place, or false where the map cannot tell or the
// guard finds no one place.
bool whereCodeWent(const std::vector<SuggestImage> &versions, size_t target, int64_t operand, int32_t width,
                   int64_t *place);

// Whether the match of row `row` in image `target`, its operand at
// places[target] (read with `kind` beside a match of `length` bytes), is
// the same code as in the first image where the row is ok (its source,
// before `target`): where the map puts the source's operand, held to the
// guard, and reading the variable its value named there; where nothing can
// check its value (an offset, a byte, data the map cannot carry), the
// bytes around the operand or its anchors put it there too, and neither
// elsewhere (counting the anchors it needs). Otherwise false with *why.
bool matchHolds(std::vector<SuggestImage> &versions, int32_t row, const std::vector<OperandPlace> &places,
                size_t target, int32_t length, ExtractKind kind, Cause *why);

// The places of row `row`, ok in at least one image (places[i].found there):
// in every other image, where the map puts it and no rule elsewhere, each
// place held to the guard and to the value check, or, where nothing can
// check its value, confirmed by the bytes around it or its anchors. Counts
// the anchors it needs first, with those of the later rows, in one pass
// over each image. Returns a failure of kind FAILURE_NONE, or
// FAILURE_NO_PLACE with the causes.
RowFailure placesAround(std::vector<SuggestImage> &versions, int32_t row, int32_t width,
                        std::vector<OperandPlace> &places);

// The places of a row that is ok in no image: its own closest place in each
// by the near rule, accepted on the terms of the bytes around it: three
// quarters agreeing and no other place as good; and, in each later image,
// where the map puts the first image's place, held to the guard.
RowFailure placesFromNearPlaces(const std::vector<SuggestImage> &versions, const AddressTable &table, int32_t row,
                                std::vector<OperandPlace> &places);
