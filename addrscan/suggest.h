// The table's rows remade by the tool, for every version of the game it is
// given at once. Rows are taken in row order, each judged with the earlier
// rows as suggested: a row that works in every image is kept as it is;
// one that does not is replaced by the shortest run of bytes next to its
// operand that is the same in every image (but where it holds an image's
// own value of an earlier row: a patch) and occurs once in each; and where
// there is no such run, or no place for the operand, the row stays as it
// was, with the reason.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "addrscan/report.h"

enum SuggestOutcome { SUGGEST_KEPT, SUGGEST_NEW, SUGGEST_NONE };

// Where a row's operand is in one image, and the value read there (before
// rows 12 and 13 add row 11's).
struct OperandPlace {
    bool found;
    int32_t offset;
    uint32_t value;
};

struct SuggestedRow {
    SuggestOutcome outcome;
    std::string reason;                // for SUGGEST_NONE: which image defeats which rule
    std::vector<OperandPlace> places;  // one per image
};

struct Suggestion {
    // Kept and new rows, and the current row where there is none.
    AddressTable table;
    SuggestedRow rows[ADDRESS_ROW_COUNT];
    // The suggested table's report on each image, and what it finds wrong:
    // a kept or new row that is not ok there or does not read its place.
    std::vector<ScanReport> check;
    std::vector<std::string> failures;
};

// Remakes the rows of `current` for all of `images` (1 or more).
Suggestion suggestTable(const AddressTable &current, const std::vector<NamedImage> &images);

// Runs the suggested table on every image, through its index (one per
// image, indexed for that table), as the report does: sets `check` to the
// reports and `failures` to a line for each kept or new row that is not ok
// there or does not read its place.
void checkSuggestion(Suggestion &suggestion, const std::vector<NamedImage> &images, std::vector<ExactIndex> &indexes);

// 0 when every row is kept or new and the check holds, else 1.
ExitCode suggestExitCode(const Suggestion &suggestion);

// "kept", "new" or "none".
const char *suggestOutcomeName(SuggestOutcome outcome);
