// The word of each value of the engine's enums, for the text and the JSON
// printers alike, and the code that scripts read in the JSON output. Each
// word is written here once; a printer that shows one asks for it here.
#pragma once

#include "report/report.h"
#include "suggest/failures.h"
#include "suggest/suggest.h"

// A line's status as the JSON "status" says it, and as a check failure
// names it: "ok", "ambiguous", "not found", "operand -1", "moved" or
// "unproven".
const char *statusWord(ScanStatus status);

// A status as the count of the rows by status says it ("12 ok, 2 not
// found"): as statusWord, but "found with operand -1".
const char *statusCountWord(ScanStatus status);

// "found", "no match", "operand outside the image", "operand -1", "row 11
// not found" or "sum -1": the "reason" of a line that is not found.
const char *outcomeWord(RowOutcome outcome);

// The code of a line's reason for scripts: "found", "no_match",
// "operand_outside", "operand_minus_one", "row_11_not_found" or
// "sum_minus_one".
const char *outcomeCode(RowOutcome outcome);

// "kept", "shortened", "lengthened", "new" or "none".
const char *suggestOutcomeWord(SuggestOutcome outcome);

// The code of a failure's kind ("none", "kind", "no_place", "no_run"), and
// of a cause ("around_nowhere", ...), for scripts.
const char *failureKindCode(FailureKind kind);
const char *causeCode(FailureCause code);

// The code of a place rule: "map", "around" or "anchors".
const char *ruleCode(PlaceRuleName rule);

// The code of an operand's neighbour: "address", "call" or "case".
const char *neighbourCode(NeighbourKind kind);
