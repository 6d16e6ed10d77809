// The sentences of --suggest's causes and failures, word for word, from
// causes made here: the printers' side of what the engine's tests hold as
// facts.
#include "printers/cause_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/logic/cause_facts.h"

namespace {

// Indexed by the image number in a cause or failure: 0 is old, 1 is new. An image of -1 stands for
// none and has no name here.
const std::vector<std::string> NAMES = {"old", "new"};

// A cause in the new image against the old one.
template <typename Set>
Cause inNew(FailureCause code, Set set) {
    // Image 1 is the one the cause is about and image 0 the one it is held against, so these
    // sentences look for something in new that was taken from old.
    return causeWith(code, 1, 0, set);
}

// For codes whose sentence has no number to fill in, such as CAUSE_MAP_SILENT; it gives causeWith
// something to call.
const auto NO_FACTS = [](Cause &) {};

Cause guardAt(PlaceRuleName rule, int32_t placesNear, int32_t back = 2) {
    return inNew(CAUSE_GUARD, [=](Cause &c) {
        c.guard = GuardFacts{rule, 0x1234, 2, {0x38, 0x91, 0, 0}, placesNear, 16, back, 0, {}};
    });
}

TEST(CauseText, EveryCauseInWords) {
    const struct {
        Cause cause;
        const char *text;
    } cases[] = {
        {causeWith(CAUSE_KIND_WIDTH, -1, -1, [](Cause &c) { c.kind = 3; }),
         "its kind, 3, reads no 4-byte or 1-byte operand"},
        {inNew(CAUSE_AROUND_NOWHERE, [](Cause &c) { c.around.compared = 64; }),
         "nowhere do three quarters of the 64 bytes around the operand in old agree"},
        {inNew(CAUSE_AROUND_TWICE, [](Cause &c) { c.around = AroundFacts{64, 57, 0, 0}; }),
         "two places agree as well, with 57 of the 64 bytes around the operand in old"},
        {inNew(CAUSE_AROUND_CLOSE, [](Cause &c) { c.around = AroundFacts{64, 57, 56, 2}; }),
         "two places agree nearly as well, with 57 and 56 of the 64 bytes around the operand in old, a lead of "
         "less than 2"},
        {inNew(CAUSE_NO_ANCHOR, [](Cause &c) { c.anchors.tried = 118; }),
         "no anchor: none of the 118 runs of 6 bytes around the operand in old occurs once there and once in new"},
        {inNew(CAUSE_ANCHORS_FEW_VOTES, [](Cause &c) { c.anchors.votesNeeded = 2; }),
         "its anchors (runs of 6 bytes around the operand that occur once in old and once in new) give no place 2 "
         "votes"},
        {inNew(CAUSE_ANCHORS_SPLIT,
               [](Cause &c) {
                   c.anchors.place = 0x1237;
                   c.anchors.votes = 21;
                   c.anchors.nextPlace = 0x1234;
                   c.anchors.nextVotes = 15;
               }),
         "its anchors (runs of 6 bytes around the operand that occur once in old and once in new) split their "
         "votes: 0x00001237 has 21, 0x00001234 15"},
        {inNew(CAUSE_ANCHORS_FEW_BYTES,
               [](Cause &c) {
                   c.anchors.place = 0x1234;
                   c.anchors.votes = 5;
                   c.anchors.covered = 10;
               }),
         "its anchors (runs of 6 bytes around the operand that occur once in old and once in new) put it at "
         "0x00001234 with 5 votes, which cover only 10 bytes"},
        {guardAt(RULE_MAP, 0),
         "where its code went, 0x00001234, the 2 bytes of its instruction in old, 38 91, right before the "
         "operand, stand right before no place within 16 bytes"},
        {guardAt(RULE_AROUND, 2),
         "where the bytes around it agree best, 0x00001234, the 2 bytes of its instruction in old, 38 91, right "
         "before the operand, stand right before 2 places within 16 bytes"},
        {guardAt(RULE_ANCHORS, 2, 6),
         "where its anchors put it, 0x00001234, the 2 bytes of its instruction in old, 38 91, 6 bytes before the "
         "operand, stand as far before 2 places within 16 bytes"},
        // With the constant after a member's offset.
        {inNew(CAUSE_GUARD,
               [](Cause &c) {
                   c.guard = GuardFacts{RULE_MAP, 0x1234, 2, {0xc7, 0x43}, 0, 16, 2, 4, {0x01, 0, 0, 0}};
               }),
         "where its code went, 0x00001234, the 2 bytes of its instruction in old, c7 43, right before the operand, "
         "and the 4 right after it, 01 00 00 00, stand so around no place within 16 bytes"},
        {inNew(CAUSE_MAP_SILENT, NO_FACTS), "the map of old onto new does not tell where the operand went"},
        {inNew(CAUSE_RULES_DISAGREE, [](Cause &c) { c.rules = RulePlaces{0x1234, 0x2020, 0x1234}; }),
         "the map of old onto new puts it at 0x00001234, the bytes around the operand at 0x00002020, its anchors "
         "at 0x00001234"},
        {inNew(CAUSE_RULES_DISAGREE, [](Cause &c) { c.rules = RulePlaces{0x1234, -1, 0x1238}; }),
         "the map of old onto new puts it at 0x00001234, its anchors at 0x00001238"},
        {inNew(CAUSE_RULES_DISAGREE, [](Cause &c) { c.rules = RulePlaces{-1, 0x2020, 0x1234}; }),
         "the bytes around the operand in old put it at 0x00002020, its anchors at 0x00001234"},
        {inNew(CAUSE_VALUE_NAMES_ANOTHER, [](Cause &c) { c.value = ValueFacts{0x1234, 0x8855c4, 0x8855c0, 0x8855d0}; }),
         "its value at 0x00001234, 0x008855c4, names another variable: the one at 0x008855c0 in old went to "
         "0x008855d0"},
        {inNew(CAUSE_NOT_WHERE_CODE_WENT, [](Cause &c) { c.match = MatchFacts{0x1234, 0x1214}; }),
         "its match in new is not where its code went (0x00001234 against 0x00001214)"},
        {inNew(CAUSE_UNCONFIRMED, [](Cause &c) { c.rules = RulePlaces{0x2000, 0x1234, -1}; }),
         "nothing can check its value at 0x00002000, where the map puts the operand, and the other rules do not "
         "confirm it: the bytes around the operand give 0x00001234, its anchors no place"},
        {inNew(CAUSE_NEIGHBOUR_DIFFERS,
               [](Cause &c) {
                   c.neighbour = NeighbourFacts{NEIGHBOUR_CALL, 0x1230, 0x401000, 0x401084, 0x1250, true, 0x401074, 0, 0, 0};
               }),
         "the call at 0x00001230 in old to 0x00401000, which went to 0x00401084 in new, is not beside the operand "
         "there: at 0x00001250, as far from it, the code holds a call to 0x00401074"},
        {inNew(CAUSE_NEIGHBOUR_DIFFERS,
               [](Cause &c) {
                   c.neighbour = NeighbourFacts{NEIGHBOUR_ADDRESS, 0x1230, 0x8855c0, 0x8855d0, 0x1250, false, 0, 0, 0, 0};
               }),
         "the address 0x008855c0 held at 0x00001230 in old, which went to 0x008855d0 in new, is not beside the "
         "operand there: at 0x00001250, as far from it, the code holds no address"},
        {inNew(CAUSE_NEIGHBOUR_DIFFERS,
               [](Cause &c) {
                   c.neighbour = NeighbourFacts{NEIGHBOUR_CASE, 0x1230, 0, 0, 0x1250, true, 0, 3, 0x1100, 0x1268};
               }),
         "the operand lies in case 3 of a switch in old, which starts at 0x00001230; in new that switch's (at "
         "0x00001100) starts at 0x00001268, not at 0x00001250, as far before the place"},
        {causeWith(CAUSE_NEAR_NOWHERE, 0, 0, [](Cause &c) { c.around.compared = 18; }),
         "the row is ok in no image, and nowhere do three quarters of its 18 bytes agree"},
        {causeWith(CAUSE_NEAR_TWICE, 0, 0, [](Cause &c) { c.around = AroundFacts{18, 17, 0, 0}; }),
         "the row is ok in no image, and two places agree as well, with 17 of its 18 bytes"},
        {causeWith(CAUSE_NEAR_OUTSIDE, 0, 0, NO_FACTS),
         "the row is ok in no image, and its operand there would lie outside the image"},
        {causeWith(CAUSE_SIDE_NO_ROOM, 0, -1, [](Cause &c) { c.run.room = 0; }), "old has only 0 bytes there"},
        {inNew(CAUSE_SIDE_DIFFERS, [](Cause &c) { c.run.byte = 16; }),
         "the 16th byte from it differs between old and new"},
        {inNew(CAUSE_SIDE_DIFFERS, [](Cause &c) { c.run.byte = 1; }),
         "the 1st byte from it differs between old and new"},
        {inNew(CAUSE_SIDE_DIFFERS, [](Cause &c) { c.run.byte = 3; }),
         "the 3rd byte from it differs between old and new"},
        // The shorter runs occurred twice: where, in the image they did.
        {inNew(CAUSE_SIDE_DIFFERS,
               [](Cause &c) {
                   c.run.byte = 13;
                   c.run.shorterLength = 12;
                   c.run.shorterPlace = 0x2400;
                   c.run.shorterImage = 0;
               }),
         "the 13th byte from it differs between old and new, and the 12 bytes short of it occur more than once in "
         "old, also at 0x00002400"},
        {causeWith(CAUSE_SIDE_PATCHES, -1, -1,
                   [](Cause &c) {
                       c.run.patches = 3;
                       c.run.most = 2;
                   }),
         "it would need 3 patches, and a row has at most 2"},
        {causeWith(CAUSE_SIDE_TWICE, 0, -1, [](Cause &c) { c.run.length = 30; }),
         "its 30 bytes occur more than once in old"},
        {causeWith(CAUSE_SIDE_TWICE, 1, -1,
                   [](Cause &c) {
                       c.run.length = 9;
                       c.run.place = 0x3010;
                   }),
         "its 9 bytes occur more than once in new, also at 0x00003010"},
        {causeWith(CAUSE_SIDE_CROWDED, 0, -1,
                   [](Cause &c) {
                       c.run.length = 30;
                       c.run.most = 65536;
                   }),
         "its 30 bytes occur more than 65536 times in old"},
        {causeWith(CAUSE_MINUS_ONE, 1, -1,
                   [](Cause &c) {
                       c.value.place = 0x1234;
                       c.value.read = 0xffffffff;
                   }),
         "its operand there, at 0x00001234, reads -1, which the updater takes for a row not found"},
        {causeWith(CAUSE_SIDE_NEAR_COPY, 1, -1,
                   [](Cause &c) {
                       c.run.length = 6;
                       c.run.below = 8;
                   }),
         "its 6 bytes, fewer than 8, have a near copy in new: a place that differs in one byte only"},
        {causeWith(CAUSE_SIDE_NEAR_COPY, 1, -1,
                   [](Cause &c) {
                       c.run.length = 6;
                       c.run.below = 8;
                       c.run.place = 0x2400;
                   }),
         "its 6 bytes, fewer than 8, have a near copy in new at 0x00002400: a place that differs in one byte only"},
        {causeWith(CAUSE_SIDE_NEAR_COPY, 0, -1,
                   [](Cause &c) {
                       c.run.length = 30;
                       c.run.below = 31;
                   }),
         "its 30 bytes have a near copy in old: a place that differs in one byte only, which a row whose value "
         "nothing checks may have at no length"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(causeText(c.cause, NAMES), c.text) << c.cause;
    }
}

// A failure says its kind, where that is a place, and its causes in order.
TEST(CauseText, FailuresJoinTheirCauses) {
    const Cause silent = causeOf(CAUSE_MAP_SILENT, 1, 0);
    const Cause nowhere = inNew(CAUSE_AROUND_NOWHERE, [](Cause &c) { c.around.compared = 64; });
    const Cause differs = inNew(CAUSE_SIDE_DIFFERS, [](Cause &c) { c.run.byte = 3; });
    const Cause twice = causeWith(CAUSE_SIDE_TWICE, 0, -1, [](Cause &c) { c.run.length = 30; });
    const struct {
        RowFailure failure;
        const char *text;
    } cases[] = {
        {RowFailure{FAILURE_NONE, -1, {}}, ""},
        {RowFailure{FAILURE_KIND, -1, {causeWith(CAUSE_KIND_WIDTH, -1, -1, [](Cause &c) { c.kind = 7; })}},
         "its kind, 7, reads no 4-byte or 1-byte operand"},
        {RowFailure{FAILURE_NO_PLACE, 1, {silent, nowhere}},
         "no place in new: the map of old onto new does not tell where the operand went; nowhere do three "
         "quarters of the 64 bytes around the operand in old agree"},
        // Two rules that give one cause say it once.
        {RowFailure{FAILURE_NO_PLACE, 1, {silent, silent, nowhere}},
         "no place in new: the map of old onto new does not tell where the operand went; nowhere do three "
         "quarters of the 64 bytes around the operand in old agree"},
        {RowFailure{FAILURE_NO_RUN, -1, {differs, twice}},
         "no run of 5 to 30 bytes: before the operand, the 3rd byte from it differs between old and new; after it, "
         "its 30 bytes occur more than once in old"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(failureText(c.failure, NAMES), c.text);
    }
}

// What the check found wrong, row by row.
TEST(CauseText, CheckFailuresNameTheRowAndTheImage) {
    const struct {
        // The first number is a row of ADDRESS_TABLE, the second an image in NAMES. Rows 0, 2 and
        // 14 must stay where they are in the table, or the names expected here change. After the
        // kind of failure and the scan's result come the place read and the place expected, then
        // the value read and the value expected.
        CheckFailure failure;
        // The kind picks which pair is printed. CHECK_VALUE has the same place twice, 0x1234, and
        // so speaks of the values 0x8855c4 and 0x8855d4; CHECK_NOT_OK prints the scan's result and
        // no number.
        const char *text;
    } cases[] = {
        {CheckFailure{2, 0, CHECK_NOT_OK, SCAN_NOT_FOUND, 0, 0, 0, 0}, "SWRS_ADDR_COMMMODE on old: not found"},
        {CheckFailure{2, 1, CHECK_NOT_OK, SCAN_AMBIGUOUS, 0, 0, 0, 0}, "SWRS_ADDR_COMMMODE on new: ambiguous"},
        {CheckFailure{14, 1, CHECK_ELSEWHERE, SCAN_OK, 0x1234, 0x1235, 0, 0},
         "SWRS_ADDR_WINCNTOFS on new: reads 0x00001234, not its place 0x00001235"},
        {CheckFailure{14, 1, CHECK_NOT_MAPPED, SCAN_OK, 0x1234, 0x1240, 0, 0},
         "SWRS_ADDR_WINCNTOFS on new: reads 0x00001234, and its code went to 0x00001240"},
        {CheckFailure{0, 1, CHECK_VALUE, SCAN_OK, 0x1234, 0x1234, 0x8855c4, 0x8855d4},
         "SWRS_ADDR_PBATTLEMGR on new: reads 0x008855c4, and the variable its value named went to 0x008855d4"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(checkFailureText(c.failure, ADDRESS_TABLE, NAMES), c.text);
    }
}

// Why a line of a later image is moved, as both printers say it: where its
// match is and where its code went, or the variable its value named.
TEST(CauseText, MovedLines) {
    // Zeroed first, so that each sentence depends on the members set here and not on leftover
    // memory.
    ScanLine line = {};
    line.firstOffset = 0x1234;
    // A place that isn't -1 picks the sentence about the code, with the match's own offset beside
    // it.
    line.wentTo = 0x1214;
    EXPECT_EQ(movedText(line, ImageSections{}), "its match is at 0x00001234, its code went to 0x00001214");
    // With -1 there is no place to tell, and the text turns to the variable's new address. The
    // line is used again, so firstOffset is still 0x1234, but this sentence leaves it out.
    line.wentTo = -1;
    line.wentValue = 0x8855d4;
    EXPECT_EQ(movedText(line, ImageSections{}), "it reads another variable; the one its value named went to 0x008855d4");
}

}  // namespace
