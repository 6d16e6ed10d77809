#include "printers/words.h"

const char *statusWord(ScanStatus status) {
    switch (status) {
    case SCAN_OK:
        return "ok";
    case SCAN_AMBIGUOUS:
        return "ambiguous";
    case SCAN_NOT_FOUND:
        return "not found";
    case SCAN_OPERAND_MINUS_ONE:
        return "operand -1";
    case SCAN_MOVED:
        return "moved";
    case SCAN_UNPROVEN:
        return "unproven";
    }
    return "";
}

const char *statusCountWord(ScanStatus status) {
    // Only this status needs other words in a count; the rest pass through, so a change in
    // statusWord shows here too.
    return status == SCAN_OPERAND_MINUS_ONE ? "found with operand -1" : statusWord(status);
}

const char *outcomeWord(RowOutcome outcome) {
    switch (outcome) {
    case ROW_FOUND:
        return "found";
    case ROW_NO_MATCH:
        return "no match";
    case ROW_OPERAND_OUTSIDE:
        return "operand outside the image";
    case ROW_OPERAND_MINUS_ONE:
        return "operand -1";
    case ROW_ADJUSTMENT_NOT_FOUND:
        return "row 11 not found";
    // rowStatus folds this outcome into SCAN_OPERAND_MINUS_ONE, so such a row has status "operand
    // -1" but reason "sum -1".
    case ROW_SUM_MINUS_ONE:
        return "sum -1";
    }
    return "";
}

// Has the same cases as outcomeWord but separate strings, so rewording the text for people leaves
// scripts unaffected.
const char *outcomeCode(RowOutcome outcome) {
    switch (outcome) {
    case ROW_FOUND:
        return "found";
    case ROW_NO_MATCH:
        return "no_match";
    case ROW_OPERAND_OUTSIDE:
        return "operand_outside";
    case ROW_OPERAND_MINUS_ONE:
        return "operand_minus_one";
    case ROW_ADJUSTMENT_NOT_FOUND:
        return "row_11_not_found";
    case ROW_SUM_MINUS_ONE:
        return "sum_minus_one";
    }
    return "";
}

const char *suggestOutcomeWord(SuggestOutcome outcome) {
    switch (outcome) {
    case SUGGEST_KEPT:
        return "kept";
    case SUGGEST_SHORTENED:
        return "shortened";
    case SUGGEST_LENGTHENED:
        return "lengthened";
    case SUGGEST_NEW:
        return "new";
    // A real outcome with a word of its own, distinct from the empty string below.
    case SUGGEST_NONE:
        return "none";
    }
    return "";
}

const char *failureKindCode(FailureKind kind) {
    switch (kind) {
    case FAILURE_NONE:
        return "none";
    case FAILURE_KIND:
        return "kind";
    case FAILURE_NO_PLACE:
        return "no_place";
    case FAILURE_NO_RUN:
        return "no_run";
    }
    return "";
}

// The codes can't be worked out from the enumerator names: CAUSE_SIDE_DIFFERS gives
// "byte_differs", while CAUSE_GUARD gives "guard". Scripts compare these strings, so renaming an
// enumerator must leave its string alone.
const char *causeCode(FailureCause code) {
    switch (code) {
    case CAUSE_KIND_WIDTH:
        return "kind_width";
    case CAUSE_AROUND_NOWHERE:
        return "around_nowhere";
    case CAUSE_AROUND_TWICE:
        return "around_twice";
    case CAUSE_NO_ANCHOR:
        return "no_anchor";
    case CAUSE_ANCHORS_FEW_VOTES:
        return "anchors_few_votes";
    case CAUSE_ANCHORS_SPLIT:
        return "anchors_split";
    case CAUSE_ANCHORS_FEW_BYTES:
        return "anchors_few_bytes";
    case CAUSE_GUARD:
        return "guard";
    case CAUSE_AROUND_CLOSE:
        return "around_close";
    case CAUSE_MAP_SILENT:
        return "map_silent";
    case CAUSE_RULES_DISAGREE:
        return "rules_disagree";
    case CAUSE_VALUE_NAMES_ANOTHER:
        return "value_names_another";
    case CAUSE_NOT_WHERE_CODE_WENT:
        return "not_where_code_went";
    case CAUSE_UNCONFIRMED:
        return "unconfirmed";
    case CAUSE_NEIGHBOUR_DIFFERS:
        return "neighbour_differs";
    case CAUSE_SIDE_NEAR_COPY:
        return "near_copy";
    case CAUSE_NEAR_NOWHERE:
        return "near_nowhere";
    case CAUSE_MINUS_ONE:
        return "minus_one";
    case CAUSE_NEAR_TWICE:
        return "near_twice";
    case CAUSE_NEAR_OUTSIDE:
        return "near_outside";
    case CAUSE_SIDE_NO_ROOM:
        return "no_room";
    case CAUSE_SIDE_DIFFERS:
        return "byte_differs";
    case CAUSE_SIDE_PATCHES:
        return "too_many_patches";
    case CAUSE_SIDE_TWICE:
        return "occurs_twice";
    case CAUSE_SIDE_CROWDED:
        return "occurs_too_often";
    }
    return "";
}

const char *ruleCode(PlaceRuleName rule) {
    switch (rule) {
    case RULE_MAP:
        return "map";
    case RULE_AROUND:
        return "around";
    case RULE_ANCHORS:
        return "anchors";
    }
    return "";
}

const char *neighbourCode(NeighbourKind kind) {
    switch (kind) {
    case NEIGHBOUR_ADDRESS:
        return "address";
    case NEIGHBOUR_CALL:
        return "call";
    case NEIGHBOUR_CASE:
        return "case";
    }
    return "";
}
