#include "printers/cause_text.h"

#include <algorithm>

#include "suggest/suggest_runs.h"
#include "printers/text_format.h"
#include "printers/words.h"
#include "search/anchor_count.h"

namespace {

// "1st", "2nd", "3rd", "4th", ..., "11th", ..., "21st".
std::string ordinal(int32_t n) {
    const int32_t last = n % 10;
    // The tens digit is tested first because 11, 12 and 13 take "th" in every hundred: for 112,
    // 112 % 100 / 10 is 1, which gives "112th", while 122 gives 2 there and its last digit makes
    // it "122nd".
    const char *suffix = n % 100 / 10 == 1 ? "th" : last == 1 ? "st" : last == 2 ? "nd" : last == 3 ? "rd" : "th";
    return std::to_string(n) + suffix;
}

// A place in image `image`: its offset, and its address in a PE file; and
// the function it lies in, where `named` knows it.
std::string placeIn(const std::vector<ImageSections> &sections, int32_t image, int64_t offset,
                    const std::vector<ImageNames> &named = {}) {
    std::string text = image >= 0 && static_cast<size_t>(image) < sections.size()
                           ? offsetText(sections[static_cast<size_t>(image)], offset)
                           : hexValue(static_cast<uint32_t>(offset));
    const std::string function = image >= 0 && static_cast<size_t>(image) < named.size()
                                     ? functionText(named[static_cast<size_t>(image)], offset)
                                     : "";
    return function.empty() ? text : text + " " + function;
}

// What names the addresses of image `image`, or null.
const ImageNames *namesOf(const std::vector<ImageNames> &named, int32_t image) {
    return image >= 0 && static_cast<size_t>(image) < named.size() ? &named[static_cast<size_t>(image)] : nullptr;
}

std::string name(const std::vector<std::string> &names, int32_t image) {
    // An index outside the list gives "?", so a cause that names no image still yields a whole
    // sentence.
    return image >= 0 && static_cast<size_t>(image) < names.size() ? names[static_cast<size_t>(image)] : "?";
}

// What the anchors of a cause are: they are named so at the start of
// every cause of theirs but the first.
std::string anchorsOf(const Cause &cause, const std::vector<std::string> &names) {
    return "its anchors (runs of " + std::to_string(ANCHOR_LENGTH) + " bytes around the operand that occur once in " +
           name(names, cause.other) + " and once in " + name(names, cause.image) + ")";
}

// The words follow "where " and stand before a comma in the guard sentence, so a new rule needs a
// clause that fits there. A rule the switch does not list gives an empty string.
const char *ruleText(PlaceRuleName rule) {
    switch (rule) {
    case RULE_MAP:
        return "its code went";
    case RULE_AROUND:
        return "the bytes around it agree best";
    case RULE_ANCHORS:
        return "its anchors put it";
    }
    return "";
}

}  // namespace

std::string causeText(const Cause &c, const std::vector<std::string> &names,
                      const std::vector<ImageSections> &sections, const std::vector<ImageNames> &named) {
    const auto place = [&](int64_t offset) { return placeIn(sections, c.image, offset, named); };
    const auto placeInOther = [&](int64_t offset) { return placeIn(sections, c.other, offset, named); };
    const std::string aroundIn = " bytes around the operand in " + name(names, c.other);
    switch (c.code) {
    case CAUSE_KIND_WIDTH:
        return "its kind, " + std::to_string(c.kind) + ", reads no 4-byte or 1-byte operand";
    case CAUSE_AROUND_NOWHERE:
        return "nowhere do three quarters of the " + std::to_string(c.around.compared) + aroundIn + " agree";
    case CAUSE_AROUND_TWICE:
        return "two places agree as well, with " + std::to_string(c.around.agree) + " of the " +
               std::to_string(c.around.compared) + aroundIn;
    case CAUSE_NO_ANCHOR:
        return "no anchor: none of the " + std::to_string(c.anchors.tried) + " runs of " +
               std::to_string(ANCHOR_LENGTH) + " bytes around the operand in " + name(names, c.other) +
               " occurs once there and once in " + name(names, c.image);
    case CAUSE_ANCHORS_FEW_VOTES:
        return anchorsOf(c, names) + " give no place " + std::to_string(c.anchors.votesNeeded) + " votes";
    case CAUSE_ANCHORS_SPLIT:
        return anchorsOf(c, names) + " split their votes: " + place(c.anchors.place) + " has " +
               std::to_string(c.anchors.votes) + ", " + place(c.anchors.nextPlace) + " " +
               std::to_string(c.anchors.nextVotes);
    case CAUSE_ANCHORS_FEW_BYTES:
        return anchorsOf(c, names) + " put it at " + place(c.anchors.place) + " with " +
               std::to_string(c.anchors.votes) + " votes, which cover only " + std::to_string(c.anchors.covered) +
               " bytes";
    case CAUSE_GUARD: {
        const bool right = c.guard.back == c.guard.length;
        std::string text = std::string("where ") + ruleText(c.guard.rule) + ", " + place(c.guard.place) + ", the " +
                           std::to_string(c.guard.length) + " bytes of its instruction in " + name(names, c.other) +
                           ", " + hexBytes(c.guard.bytes, c.guard.length) + ", " +
                           (right ? std::string("right before the operand")
                                  : std::to_string(c.guard.back) + " bytes before the operand");
        if (c.guard.afterLength > 0) {
            text += ", and the " + std::to_string(c.guard.afterLength) + " right after it, " +
                    hexBytes(c.guard.after, c.guard.afterLength) + ", stand so around ";
        } else {
            text += right ? ", stand right before " : ", stand as far before ";
        }
        return text + (c.guard.placesNear == 0 ? "no place" : std::to_string(c.guard.placesNear) + " places") +
               " within " + std::to_string(c.guard.within) + " bytes";
    }
    case CAUSE_AROUND_CLOSE:
        return "two places agree nearly as well, with " + std::to_string(c.around.agree) + " and " +
               std::to_string(c.around.nextAgree) + " of the " + std::to_string(c.around.compared) + aroundIn +
               ", a lead of less than " + std::to_string(c.around.lead);
    case CAUSE_MAP_SILENT:
        return "the map of " + name(names, c.other) + " onto " + name(names, c.image) +
               " does not tell where the operand went";
    case CAUSE_RULES_DISAGREE: {
        if (c.rules.map < 0) {
            return "the bytes around the operand in " + name(names, c.other) + " put it at " + place(c.rules.around) +
                   ", its anchors at " + place(c.rules.anchors);
        }
        std::string text = "the map of " + name(names, c.other) + " onto " + name(names, c.image) + " puts it at " +
                           place(c.rules.map);
        if (c.rules.around >= 0) {
            text += ", the bytes around the operand at " + place(c.rules.around);
        }
        if (c.rules.anchors >= 0) {
            text += ", its anchors at " + place(c.rules.anchors);
        }
        return text;
    }
    case CAUSE_VALUE_NAMES_ANOTHER:
        return "its value at " + place(c.value.place) + ", " + hexValue(c.value.read) +
               ", names another variable: the one at " + hexValue(c.value.variable) + " in " + name(names, c.other) +
               " went to " + hexValue(c.value.wentTo);
    case CAUSE_NOT_WHERE_CODE_WENT:
        return "its match in " + name(names, c.image) + " is not where its code went (" + place(c.match.match) +
               " against " + place(c.match.codeWentTo) + ")";
    case CAUSE_UNCONFIRMED: {
        const auto gives = [&](int64_t at) { return at < 0 ? std::string("no place") : place(at); };
        return "nothing can check its value at " + place(c.rules.map) +
               ", where the map puts the operand, and the other rules do not confirm it: the bytes around the "
               "operand give " +
               gives(c.rules.around) + ", its anchors " + gives(c.rules.anchors);
    }
    case CAUSE_NEIGHBOUR_DIFFERS: {
        const NeighbourFacts &n = c.neighbour;
        if (n.kind == NEIGHBOUR_CASE) {
            return "the operand lies in case " + std::to_string(n.index) + " of a switch in " + name(names, c.other) +
                   ", which starts at " + placeIn(sections, c.other, n.from) + "; in " + name(names, c.image) +
                   " that switch's (at " +
                   place(n.switchAt) + ") " +
                   (n.present ? "starts at " + place(n.foundAt) : "has no case " + std::to_string(n.index)) +
                   ", not at " + place(n.at) + ", as far before the place";
        }
        const bool call = n.kind == NEIGHBOUR_CALL;
        const ImageNames *other = namesOf(named, c.other);
        const ImageNames *image = namesOf(named, c.image);
        const std::string what = call ? "the call at " + placeInOther(n.from) + " in " + name(names, c.other) +
                                            " to " + namedValue(other, n.value)
                                      : "the address " + namedValue(other, n.value) + " held at " +
                                            placeInOther(n.from) + " in " + name(names, c.other);
        return what + ", which went to " + namedValue(image, n.carried) + " in " + name(names, c.image) +
               ", is not beside the operand there: at " + place(n.at) + ", as far from it, the code holds " +
               (n.present ? (call ? "a call to " : "an address ") + namedValue(image, n.found)
                          : std::string(call ? "no call" : "no address"));
    }
    case CAUSE_SIDE_NEAR_COPY: {
        const std::string copy = "a near copy in " + name(names, c.image) + (c.run.place >= 0 ? " at " + place(c.run.place) : "");
        if (c.run.below > LONGEST_RUN) {
            return "its " + std::to_string(c.run.length) + " bytes have " + copy +
                   ": a place that differs in one byte only, which a row whose value nothing checks may have at "
                   "no length";
        }
        return "its " + std::to_string(c.run.length) + " bytes, fewer than " + std::to_string(c.run.below) +
               ", have " + copy + ": a place that differs in one byte only";
    }
    case CAUSE_NEAR_NOWHERE:
        return "the row is ok in no image, and nowhere do three quarters of its " + std::to_string(c.around.compared) +
               " bytes agree";
    case CAUSE_MINUS_ONE:
        return "its operand there, at " + place(c.value.place) +
               ", reads -1, which the updater takes for a row not found";
    case CAUSE_NEAR_TWICE:
        return "the row is ok in no image, and two places agree as well, with " + std::to_string(c.around.agree) +
               " of its " + std::to_string(c.around.compared) + " bytes";
    case CAUSE_NEAR_OUTSIDE:
        return "the row is ok in no image, and its operand there would lie outside the image";
    case CAUSE_SIDE_NO_ROOM:
        return name(names, c.image) + " has only " + std::to_string(c.run.room) + " bytes there";
    case CAUSE_SIDE_DIFFERS: {
        std::string text = "the " + ordinal(c.run.byte) + " byte from it differs between " + name(names, c.other) +
                           " and " + name(names, c.image);
        if (c.run.shorterLength > 0) {
            text += ", and the " + std::to_string(c.run.shorterLength) + " bytes short of it occur more than once in " +
                    name(names, c.run.shorterImage);
            if (c.run.shorterPlace >= 0) {
                text += ", also at " + placeIn(sections, c.run.shorterImage, c.run.shorterPlace, named);
            }
        }
        return text;
    }
    case CAUSE_SIDE_PATCHES:
        return "it would need " + std::to_string(c.run.patches) + " patches, and a row has at most " +
               std::to_string(c.run.most);
    case CAUSE_SIDE_TWICE:
        return "its " + std::to_string(c.run.length) + " bytes occur more than once in " + name(names, c.image) +
               (c.run.place >= 0 ? ", also at " + place(c.run.place) : "");
    case CAUSE_SIDE_CROWDED:
        return "its " + std::to_string(c.run.length) + " bytes occur more than " + std::to_string(c.run.most) +
               " times in " + name(names, c.image);
    }
    return "";
}

std::string failureText(const RowFailure &failure, const std::vector<std::string> &names,
                        const std::vector<ImageSections> &sections, const std::vector<ImageNames> &named) {
    switch (failure.kind) {
    case FAILURE_NONE:
        return "";
    case FAILURE_KIND:
        return causeText(failure.causes[0], names, sections, named);
    case FAILURE_NO_PLACE: {
        // Each cause once, though two rules give it.
        std::vector<std::string> said;
        for (const Cause &cause : failure.causes) {
            const std::string text = causeText(cause, names, sections, named);
            if (std::find(said.begin(), said.end(), text) == said.end()) {
                said.push_back(text);
            }
        }
        std::string text = "no place in " + name(names, failure.image) + ": ";
        for (size_t i = 0; i < said.size(); ++i) {
            text += (i > 0 ? "; " : "") + said[i];
        }
        return text;
    }
    case FAILURE_NO_RUN:
        return "no run of " + std::to_string(SHORTEST_RUN) + " to " + std::to_string(LONGEST_RUN) +
               " bytes: before the operand, " + causeText(failure.causes[0], names, sections, named) +
               "; after it, " + causeText(failure.causes[1], names, sections, named);
    }
    return "";
}

std::string checkFailureText(const CheckFailure &failure, const AddressTable &table,
                             const std::vector<std::string> &names, const std::vector<ImageSections> &sections) {
    const auto place = [&](int64_t offset) { return placeIn(sections, failure.image, offset); };
    // The row number indexes the table directly, so the table must be the one the failure was
    // found with. A problem without a case below returns this prefix alone.
    const std::string which = std::string(table.rows[failure.row].keyName) + " on " + name(names, failure.image) + ": ";
    switch (failure.problem) {
    case CHECK_NOT_OK:
        return which + statusWord(failure.status);
    case CHECK_ELSEWHERE:
        return which + "reads " + place(failure.reads) + ", not its place " + place(failure.place);
    case CHECK_NOT_MAPPED:
        return which + "reads " + place(failure.reads) + ", and its code went to " + place(failure.place);
    case CHECK_VALUE:
        return which + "reads " + hexValue(failure.value) + ", and the variable its value named went to " +
               hexValue(failure.expected);
    }
    return which;
}

std::string sourceWithoutValueText(const ScanLine &line, const AddressTable &table) {
    // Call this only for a line whose sourceWithoutValue is not negative, since it is used as an
    // index into the rows; reportLinesJson tests that first.
    return "its patch from row " + std::to_string(line.sourceWithoutValue) + " (" +
           table.rows[line.sourceWithoutValue].keyName + ") has no value";
}

std::string unprovenText(const ScanLine &line) {
    return line.unproven == UNPROVEN_MAP_SILENT
               ? "nothing proves its match is where its code went: the map does not tell where that went"
               : "nothing proves its match is where its code went: there, the bytes of its instruction stand before "
                 "no one place";
}

std::string movedText(const ScanLine &line, const ImageSections &sections, const ImageNames *names) {
    const auto at = [&](int64_t offset) {
        const std::string function = names == nullptr ? "" : functionText(*names, offset);
        return offsetText(sections, offset) + (function.empty() ? "" : " " + function);
    };
    return line.wentTo >= 0 ? "its match is at " + at(line.firstOffset) + ", its code went to " + at(line.wentTo)
                            : "it reads another variable; the one its value named went to " + hexValue(line.wentValue);
}
