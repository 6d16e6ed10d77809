// Why --suggest could not remake a row, as facts: what failed, in which
// image, against which other, at which places, with which counts. The
// printers say them (failure_text.h); the engine only records them.
#pragma once
#include <cstdint>
#include <vector>

// What one rule, or one side of the operand, found wrong. The members of
// Cause that each uses are named beside it.
enum FailureCause {
    // The row's kind reads no operand that a row can be made for: counts[0]
    // is the kind.
    CAUSE_KIND_WIDTH,
    // The bytes around the operand in `other` agree in no place of `image`
    // as much as three quarters of them: counts[0] bytes compared.
    CAUSE_AROUND_NOWHERE,
    // Two places of `image` agree as well with the bytes around the operand
    // in `other`: counts[0] of counts[1] bytes.
    CAUSE_AROUND_TWICE,
    // None of the counts[0] anchors around the operand in `other` occurs once
    // there and once in `image`.
    CAUSE_NO_ANCHOR,
    // The anchors that occur once in both give no place the votes it needs
    // (counts[0]).
    CAUSE_ANCHORS_FEW_VOTES,
    // The anchors split their votes: places[0] has counts[0], places[1]
    // counts[1], not half of it.
    CAUSE_ANCHORS_SPLIT,
    // The anchors put it at places[0] with counts[0] votes, which cover only
    // counts[1] bytes.
    CAUSE_ANCHORS_FEW_BYTES,
    // Where rule `rule` put it, places[0], the counts[0] bytes before the
    // operand in `other` (guard) stand right before counts[1] places (0 or
    // 2 and more) within counts[2] bytes.
    CAUSE_GUARD,
    // Two places of `image` agree nearly as well with the bytes around the
    // operand in `other`: counts[0] and counts[1] of counts[2] bytes, the
    // best leading by less than counts[3].
    CAUSE_AROUND_CLOSE,
    // The map of the first image (`other`) onto `image` does not tell where
    // the operand went: it lies where no anchors on both sides agree.
    CAUSE_MAP_SILENT,
    // The map runs from the first image only: the row is ok first in
    // `other`, which is not the first.
    CAUSE_MAP_NOT_FROM_FIRST,
    // The rules gave different places in `image`: places[0] the map's,
    // places[1] the bytes around the operand's, places[2] its anchors'; -1
    // for a rule that gave none.
    CAUSE_RULES_DISAGREE,
    // At places[0] in `image` the operand would be values[0], but the
    // variable at values[1] in `other` went to values[2]: another
    // variable's address.
    CAUSE_VALUE_NAMES_ANOTHER,
    // Its match in `image`, places[0], is not where the code of its match
    // in the first image (`other`) went, places[1]: the row is not kept.
    CAUSE_NOT_WHERE_CODE_WENT,
    // The row is ok in no image, and in `image` nowhere do three quarters of
    // its counts[0] bytes agree.
    CAUSE_NEAR_NOWHERE,
    // The row is ok in no image, and in `image` two places agree as well:
    // counts[0] of its counts[1] bytes.
    CAUSE_NEAR_TWICE,
    // The row is ok in no image, and in `image` its operand at its closest
    // place would lie outside the image.
    CAUSE_NEAR_OUTSIDE,
    // `image` has only counts[0] bytes on this side of the operand.
    CAUSE_SIDE_NO_ROOM,
    // The counts[0]th byte from the operand on this side differs between
    // `other` (the first image) and `image`.
    CAUSE_SIDE_DIFFERS,
    // The run would need counts[0] patches, more than a row may have
    // (counts[1]).
    CAUSE_SIDE_PATCHES,
    // The run of counts[0] bytes occurs more than once in `image`.
    CAUSE_SIDE_TWICE,
    // The run of counts[0] bytes occurs more than counts[1] times in `image`.
    CAUSE_SIDE_CROWDED,
    // The run of counts[0] bytes, shorter than counts[1], has a near copy in
    // `image`: another place that differs from it in one byte only, where
    // the code of a sibling stands.
    CAUSE_SIDE_NEAR_COPY,
};

// Which rule found a place: the rules of suggest_places.
enum PlaceRuleName {
    RULE_MAP,      // the map of the first image onto the other puts it where its code went
    RULE_AROUND,   // the bytes around the operand agree best
    RULE_ANCHORS,  // its anchors put it
};

// The most bytes a cause names.
constexpr int32_t CAUSE_BYTES = 4;

struct Cause {
    FailureCause code;
    int32_t image;  // the image it is about (an index into the images), or -1
    int32_t other;  // the image it was compared with, or -1
    PlaceRuleName rule;
    int64_t places[3];
    uint32_t values[3];
    int32_t counts[4];
    uint8_t bytes[CAUSE_BYTES];
};

// What kind of failure a row's is.
enum FailureKind {
    FAILURE_NONE,     // the row did not fail
    FAILURE_KIND,     // its kind reads no 4-byte or 1-byte operand: one cause
    FAILURE_NO_PLACE, // no place for its operand in `image`: the causes of the rules that tried
    FAILURE_NO_RUN,   // no run beside its operand: the cause before it, then the one after it
};

struct RowFailure {
    FailureKind kind;
    int32_t image;  // FAILURE_NO_PLACE: the image where there is no place
    std::vector<Cause> causes;
};

// A cause with its code and images, the rest zero.
Cause causeOf(FailureCause code, int32_t image, int32_t other);
