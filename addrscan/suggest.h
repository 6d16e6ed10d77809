// The table's rows remade by the tool, for every version of the game it is
// given at once: the rows and their check. Rows are taken in row order,
// each judged with the earlier rows as suggested: a row that works in every
// image is kept as it is; one that does not is replaced by the shortest run
// of bytes next to its operand (suggest_runs) at its place in each image
// (suggest_places); and where there is no such run, or no place for the
// operand, the row stays as it was, with the failure.
#pragma once
#include <cstdint>
#include <vector>

#include "addrscan/failures.h"
#include "addrscan/report.h"
#include "addrscan/suggest_places.h"

enum SuggestOutcome {
    SUGGEST_KEPT,  // ok in every image: kept as it is
    SUGGEST_NEW,   // made anew from the bytes beside its operand
    SUGGEST_NONE,  // not made: the row stays as it was, with its failure
};

struct SuggestedRow {
    SuggestOutcome outcome;
    RowFailure failure;                // for SUGGEST_NONE: which image defeats which rule
    std::vector<OperandPlace> places;  // one per image
    // The places are a guess: the row is ok in no image, and they are its
    // closest places by the near rule.
    bool guessed;
};

// What the check finds wrong with a kept or new row on one image.
enum CheckProblem {
    CHECK_NOT_OK,     // its line there has `status`, not ok
    CHECK_ELSEWHERE,  // it reads the operand at `reads`, not at its place
};

struct CheckFailure {
    int32_t row;
    int32_t image;
    CheckProblem problem;
    ScanStatus status;
    int64_t reads;
    int64_t place;
};

struct Suggestion {
    // Kept and new rows, and the current row where there is none.
    AddressTable table;
    SuggestedRow rows[ADDRESS_ROW_COUNT];
    // The suggested table's report on each image, and what it finds wrong.
    std::vector<ScanReport> check;
    std::vector<CheckFailure> failures;
};

// Remakes the rows of `current` for all of `images` (1 or more).
Suggestion suggestTable(const AddressTable &current, const std::vector<NamedImage> &images);

// Runs the suggested table on every image, through its index (one per
// image, indexed for that table), as the report does: sets `check` to the
// reports and `failures` to a record for each kept or new row that is not
// ok there or does not read its place.
void checkSuggestion(Suggestion &suggestion, const std::vector<NamedImage> &images, std::vector<ExactIndex> &indexes);

// 0 when every row is kept or new and the check holds, else 1.
ExitCode suggestExitCode(const Suggestion &suggestion);

// "kept", "new" or "none".
const char *suggestOutcomeName(SuggestOutcome outcome);
