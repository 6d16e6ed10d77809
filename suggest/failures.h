// Why --suggest could not remake a row, as facts: what failed, in which
// image, against which other, at which places, with which counts. The
// printers say them (printers/cause_text.h); the engine only records them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// What one rule, or one side of the operand, found wrong. Each cause's
// facts stand in the member of Cause named beside it.
enum FailureCause {
    // The row's kind reads no operand that a row can be made for: `kind`.
    CAUSE_KIND_WIDTH,
    // The bytes around the operand in `other` agree in no place of `image`
    // as much as three quarters of them: around.compared.
    CAUSE_AROUND_NOWHERE,
    // Two places of `image` agree as well with the bytes around the operand
    // in `other`: around.agree of around.compared.
    CAUSE_AROUND_TWICE,
    // None of the anchors.tried anchors around the operand in `other`
    // occurs once there and once in `image`.
    CAUSE_NO_ANCHOR,
    // The anchors that occur once in both give no place the votes it needs
    // (anchors.votesNeeded).
    CAUSE_ANCHORS_FEW_VOTES,
    // The anchors split their votes: anchors.place has anchors.votes,
    // anchors.nextPlace anchors.nextVotes, not half of it.
    CAUSE_ANCHORS_SPLIT,
    // The anchors put it at anchors.place with anchors.votes votes, which
    // cover only anchors.covered bytes.
    CAUSE_ANCHORS_FEW_BYTES,
    // Where guard.rule put it, guard.place, the guard.length bytes of the
    // operand's instruction before its fields in `other` (guard.bytes),
    // guard.back bytes before the operand, and its guard.afterLength bytes
    // right after it (guard.after), stand so around guard.placesNear
    // places (0, or 2 and more) within guard.within bytes.
    CAUSE_GUARD,
    // Two places of `image` agree nearly as well with the bytes around the
    // operand in `other`: around.agree and around.nextAgree of
    // around.compared bytes, the best leading by less than around.lead.
    CAUSE_AROUND_CLOSE,
    // The map of the first image onto `image`, read from `other`, does not
    // tell where the operand went: it lies where no anchors on both sides
    // agree.
    CAUSE_MAP_SILENT,
    // The rules gave different places in `image`: rules.map, rules.around
    // and rules.anchors, -1 for a rule that gave none.
    CAUSE_RULES_DISAGREE,
    // At value.place in `image` the operand would be value.read, but the
    // variable at value.variable in `other` went to value.wentTo: another
    // variable's address.
    CAUSE_VALUE_NAMES_ANOTHER,
    // Its match in `image`, match.match, is not where the code of its match
    // in the first image (`other`) went, match.codeWentTo: the row is not
    // kept.
    CAUSE_NOT_WHERE_CODE_WENT,
    // Nothing can check the value at rules.map in `image`, where the map
    // puts the operand of `other`, and the other rules do not confirm it:
    // the bytes around the operand put it at rules.around, its anchors at
    // rules.anchors (-1 for a rule that gives no place); one must give
    // rules.map, and neither another place.
    CAUSE_UNCONFIRMED,
    // A neighbour of the operand in `other` (of neighbour.kind) at
    // neighbour.from holds neighbour.value, which went to neighbour.carried
    // in `image`; at neighbour.at there, as far from the operand's place,
    // the code holds neighbour.found (neighbour.present), or no such
    // reference. For a switch's case: case neighbour.index starts at
    // neighbour.from in `other`, and of the switch at neighbour.switchAt in
    // `image` it starts at neighbour.foundAt (neighbour.present), not at
    // neighbour.at, as far from the place.
    CAUSE_NEIGHBOUR_DIFFERS,
    // The row is ok in no image, and in `image` nowhere do three quarters of
    // its around.compared bytes agree.
    CAUSE_NEAR_NOWHERE,
    // The row is ok in no image, and in `image` two places agree as well:
    // around.agree of its around.compared bytes.
    CAUSE_NEAR_TWICE,
    // The row is ok in no image, and in `image` its operand at its closest
    // place would lie outside the image.
    CAUSE_NEAR_OUTSIDE,
    // The operand at value.place in `image` reads -1 (value.read), which
    // the updater takes for a row not found.
    CAUSE_MINUS_ONE,
    // `image` has only run.room bytes on this side of the operand.
    CAUSE_SIDE_NO_ROOM,
    // The run.byte-th byte from the operand on this side differs between
    // `other` (the first image) and `image`; the shorter runs occur more
    // than once (run.shorterLength bytes also at run.shorterPlace of image
    // run.shorterImage), where that is why none is made.
    CAUSE_SIDE_DIFFERS,
    // The run would need run.patches patches, more than a row may have
    // (run.most).
    CAUSE_SIDE_PATCHES,
    // The run of run.length bytes occurs more than once in `image`, also at
    // run.place.
    CAUSE_SIDE_TWICE,
    // The run of run.length bytes occurs more than run.most times in
    // `image`.
    CAUSE_SIDE_CROWDED,
    // The run of run.length bytes but its patches, fewer than run.below
    // (longer than any run for a row whose value nothing checks), has a
    // near copy in `image` (at run.place, where known): another place that
    // differs from it in one byte only, where the code of a sibling stands.
    CAUSE_SIDE_NEAR_COPY,
};

// Which rule found a place: the rules of suggest_places.
enum PlaceRuleName {
    RULE_MAP,      // the map of the first image onto the other puts it where its code went
    RULE_AROUND,   // the bytes around the operand agree best
    RULE_ANCHORS,  // its anchors put it
};

// The most bytes a guard holds.
constexpr int32_t CAUSE_BYTES = 8;

// The bytes around the operand in `other`, held to places of `image`.
struct AroundFacts {
    int32_t compared;   // the bytes compared
    int32_t agree;      // of them, those that agree at the best place
    int32_t nextAgree;  // and at the next best
    int32_t lead;       // the lead in agreeing bytes the best needs
};

// The anchors around the operand: runs that occur once in both images.
struct AnchorFacts {
    int32_t tried;        // the anchors around the operand in `other`
    int32_t votesNeeded;  // the votes a place needs
    int64_t place;        // the place with the most votes, in `image`
    int32_t votes;        // its votes
    int32_t covered;      // the bytes its votes cover
    int64_t nextPlace;    // the place with the next most
    int32_t nextVotes;    // its votes
};

// The guard: the bytes of the operand's instruction before its fields in
// `other`, looked for as far before the operand near where a rule put it.
struct GuardFacts {
    PlaceRuleName rule;
    int64_t place;               // where the rule put it, in `image`
    int32_t length;              // the guard's bytes
    uint8_t bytes[CAUSE_BYTES];  // and what they are
    int32_t placesNear;          // how many places within `within` they stand before
    int32_t within;
    int32_t back;                // how far before the operand its first byte stands
    int32_t afterLength;         // the bytes of the instruction right after the operand, held too
    uint8_t after[CAUSE_BYTES];
};

// Each rule's place in `image`, -1 for a rule that gave none.
struct RulePlaces {
    int64_t map;
    int64_t around;
    int64_t anchors;
};

// The value of the operand at a place, against the variable it named.
struct ValueFacts {
    int64_t place;      // in `image`
    uint32_t read;      // the value there
    uint32_t variable;  // the address its value names in `other`
    uint32_t wentTo;    // where that variable went in `image`
};

// What a neighbour of an operand is.
enum NeighbourKind {
    NEIGHBOUR_ADDRESS,  // an address that an instruction holds whole
    NEIGHBOUR_CALL,     // a relative call, and the address it calls
    NEIGHBOUR_CASE,     // the start of the case of a switch's table that the operand lies in
};

// A neighbour of the operand against what stands as far from its place.
struct NeighbourFacts {
    NeighbourKind kind;
    int64_t from;      // where its 4 bytes stand in `other`; a case: where it starts
    uint32_t value;    // the address there
    uint32_t carried;  // where that address went in `image`
    int64_t at;        // as far from the place in `image`
    bool present;      // whether the code holds such a reference there; a case: whether the switch has it
    uint32_t found;    // and its address
    int32_t index;     // a case: its index in the table
    int64_t switchAt;  // a case: where the switch's displacement stands in `image`
    int64_t foundAt;   // a case: where it starts there
};

// A match of the row against where its code went.
struct MatchFacts {
    int64_t match;       // its match in `image`
    int64_t codeWentTo;  // where the code of its match in `other` went, as a match
};

// A run of bytes on one side of the operand.
struct RunFacts {
    int32_t length;   // its bytes
    int32_t room;     // the bytes `image` has on this side
    int32_t byte;     // which byte from the operand differs, counted from 1
    int32_t patches;  // the patches it would need
    int32_t most;     // the most patches a row has, or the most places listed
    int32_t below;    // the length below which a run must have no near copy
    int64_t place;    // where it also stands, or its near copy, in `image`; -1 where not known
    // Where a byte differs: the longest shorter run, which occurs twice,
    // its bytes and where it also stands, in image `shorterImage` (-1 for
    // none).
    int32_t shorterLength;
    int64_t shorterPlace;
    int32_t shorterImage;
};

// One cause, with the facts of its code; the members of other codes are
// zero.
struct Cause {
    FailureCause code;
    int32_t image;  // the image it is about (an index into the images), or -1
    int32_t other;  // the image it was compared with, or -1
    int32_t kind;   // CAUSE_KIND_WIDTH: the row's kind
    AroundFacts around;
    AnchorFacts anchors;
    GuardFacts guard;
    RulePlaces rules;
    ValueFacts value;
    MatchFacts match;
    NeighbourFacts neighbour;
    RunFacts run;
};

// What kind of failure a row's is.
enum FailureKind {
    FAILURE_NONE,      // the row did not fail
    FAILURE_KIND,      // its kind reads no 4-byte or 1-byte operand: one cause
    FAILURE_NO_PLACE,  // no place for its operand in `image`: the causes of the rules that tried
    FAILURE_NO_RUN,    // no run beside its operand: the cause before it, then the one after it
};

struct RowFailure {
    FailureKind kind;
    int32_t image;  // FAILURE_NO_PLACE: the image where there is no place
    std::vector<Cause> causes;
};

// A cause with its code and images, the rest zero (and no place of a run
// known).
inline Cause causeOf(FailureCause code, int32_t image, int32_t other) {
    Cause cause = {};
    cause.code = code;
    cause.image = image;
    cause.other = other;
    cause.run.place = -1;
    cause.run.shorterPlace = -1;
    cause.run.shorterImage = -1;
    return cause;
}

// The same, for images given as indexes into the versions.
inline Cause causeFor(FailureCause code, size_t image, size_t other) {
    return causeOf(code, static_cast<int32_t>(image), static_cast<int32_t>(other));
}
