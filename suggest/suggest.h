// The table's rows remade by the tool, for every version of the game it is
// given at once: the rows and their check. Rows are taken in row order,
// each judged with the earlier rows as suggested. A row that works in
// every image, reading where its code went and the variable its value
// named, is remade short: the shortest run of bytes next to its operand
// (suggest_runs), or kept as it is where that is no shorter or asked for.
// One that does not is remade at its place in each image (suggest_places);
// and where there is no such run, or no place for the operand, the row
// stays as it was, with the failure.
#pragma once
#include <cstdint>
#include <vector>

#include "suggest/failures.h"
#include "report/report.h"
#include "suggest/suggest_places.h"

enum SuggestOutcome {
    SUGGEST_KEPT,        // ok in every image, where its code went: kept as it is
    SUGGEST_SHORTENED,   // the same, remade as a shorter run at the same places
    SUGGEST_LENGTHENED,  // the same, whose bytes have a near copy: remade as a run no shorter that has none
    SUGGEST_NEW,         // made anew from the bytes beside its operand
    SUGGEST_NONE,        // not made: the row stays as it was, with its failure
};

// How --suggest remakes rows.
struct SuggestOptions {
    // As rows were remade before they were remade short: a row that works
    // in every image stays byte for byte, as it is, and a new row's run
    // needs no margin against near copies.
    bool keep;
};

struct SuggestedRow {
    SuggestOutcome outcome;
    int32_t oldLength;                 // the row's length before: what a shortened or lengthened row was
    RowFailure failure;                // for SUGGEST_NONE: which image defeats which rule
    // Why a row that works in every image was not kept: its match, or its
    // value, in an image where its code did not go.
    std::vector<Cause> notKept;
    std::vector<OperandPlace> places;  // one per image
    // The places are a guess: the row is ok in no image, and they are its
    // closest places by the near rule.
    bool guessed;
    // A row remade: the instructions over its run and its operand
    // in the first image, where they are decoded (decodeMadeRows).
    Decoded code;
    // A lengthened row: its bytes as they were, which have a near copy
    // (CAUSE_SIDE_NEAR_COPY: in which image, and where).
    Cause nearCopy;
    // The row as it was, its status in each image (where it is not ok, why
    // a new row was made).
    std::vector<ScanStatus> was;
};

// Whether a row with this outcome was remade from the bytes beside its
// operand: shortened, lengthened or new.
bool remade(SuggestOutcome outcome);

// What the check finds wrong with a row made, on one image.
enum CheckProblem {
    CHECK_NOT_OK,      // its line there has `status`, not ok
    CHECK_ELSEWHERE,   // it reads the operand at `reads`, not at its place (`place`)
    CHECK_NOT_MAPPED,  // it reads at `reads`, and its code went to `place`
    CHECK_VALUE,       // it reads `value`, and the variable it named went to `expected`
};

struct CheckFailure {
    int32_t row;
    int32_t image;
    CheckProblem problem;
    ScanStatus status;
    int64_t reads;
    int64_t place;
    uint32_t value;
    uint32_t expected;
};

// What the check held each row to, besides its place.
struct CheckCounts {
    int32_t rows;           // the kept, shortened and new rows, checked
    int32_t laterPlaces;    // their places in the images after the first
    int32_t mapped;         // of those, where the map told where the code went
    int32_t valuesChecked;  // of those, where the value is a variable's address the map follows
};

// A row given up whose bytes still match in an image, where nothing
// proves its code went (SCAN_UNPROVEN) or where its code did not go or it
// reads another variable (SCAN_MOVED): the updater would read it there.
struct GivenUpMatch {
    int32_t row;
    int32_t image;
    ScanStatus status;
};

struct Suggestion {
    // Kept, shortened and new rows, and the current row where there is none.
    AddressTable table;
    SuggestedRow rows[ADDRESS_ROW_COUNT];
    // The suggested table's report on each image, what it finds wrong, and
    // what it held the rows to.
    std::vector<ScanReport> check;
    std::vector<CheckFailure> failures;
    CheckCounts checked;
    // The rows given up that still match, unproven or moved, by row and
    // image.
    std::vector<GivenUpMatch> givenUp;
    // Where each image's functions start, as its code was decoded.
    std::vector<std::vector<int64_t>> functions;
    // Where the map of the first image onto each tells where its bytes
    // went (none for the first).
    std::vector<std::vector<MapStretch>> stretches;
};

// The images as --suggest works on them: each indexed for `table`, with its
// sections, and, after the first, the map of the first onto it.
std::vector<SuggestImage> prepareImages(const std::vector<NamedImage> &images, const AddressTable &table);

// Remakes the rows of `current` for all of `images` (1 or more). No row
// made holds a patch from a row that ends none.
Suggestion suggestTable(const AddressTable &current, const std::vector<NamedImage> &images, SuggestOptions options);

// Runs the suggested table on every version, through its index (which must
// hold every row of the table), as the report across versions does
// (markAcross): sets `check` to the reports, `failures` to a record for
// each kept, shortened or new row that is not ok there, does not read its
// place, does not read where its code went (where the map tells) or reads
// another variable's address, and `givenUp` to each row that is none and
// moved or unproven there.
void checkSuggestion(Suggestion &suggestion, std::vector<SuggestImage> &versions);

// Decodes, for each new and shortened row, the instructions over its run
// and its operand in the first image.
void decodeMadeRows(Suggestion &suggestion, const std::vector<NamedImage> &images,
                    const std::vector<ImageSections> &sections);

// 0 when every row is kept, shortened or new and the check holds, else 1.
// (A row given up that still matches unproven is none: 1.)
ExitCode suggestExitCode(const Suggestion &suggestion);
