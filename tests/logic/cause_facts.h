// Causes as facts for the engine's tests: each built with its code's facts
// and compared member by member, so that an engine test holds what was
// found, not how a printer words it.
#pragma once
#include <algorithm>
#include <ostream>
#include <tuple>

#include "printers/words.h"
#include "suggest/failures.h"

// Every member of Cause, compared: a member added to Cause is added here.
inline bool operator==(const Cause &a, const Cause &b) {
    const auto guard = [](const GuardFacts &g) {
        return std::make_tuple(g.rule, g.place, g.length, g.placesNear, g.within, g.back);
    };
    const auto neighbour = [](const NeighbourFacts &n) {
        return std::make_tuple(n.kind, n.from, n.value, n.carried, n.at, n.present, n.found, n.index, n.switchAt,
                               n.foundAt);
    };
    return a.code == b.code && a.image == b.image && a.other == b.other && a.kind == b.kind &&
           a.around.compared == b.around.compared && a.around.agree == b.around.agree &&
           a.around.nextAgree == b.around.nextAgree && a.around.lead == b.around.lead &&
           a.anchors.tried == b.anchors.tried && a.anchors.votesNeeded == b.anchors.votesNeeded &&
           a.anchors.place == b.anchors.place && a.anchors.votes == b.anchors.votes &&
           a.anchors.covered == b.anchors.covered && a.anchors.nextPlace == b.anchors.nextPlace &&
           a.anchors.nextVotes == b.anchors.nextVotes && guard(a.guard) == guard(b.guard) &&
           std::equal(a.guard.bytes, a.guard.bytes + a.guard.length, b.guard.bytes) &&
           a.guard.afterLength == b.guard.afterLength &&
           std::equal(a.guard.after, a.guard.after + a.guard.afterLength, b.guard.after) && a.rules.map == b.rules.map &&
           a.rules.around == b.rules.around && a.rules.anchors == b.rules.anchors && a.value.place == b.value.place &&
           a.value.read == b.value.read && a.value.variable == b.value.variable && a.value.wentTo == b.value.wentTo &&
           a.match.match == b.match.match && a.match.codeWentTo == b.match.codeWentTo &&
           neighbour(a.neighbour) == neighbour(b.neighbour) && a.run.length == b.run.length && a.run.room == b.run.room && a.run.byte == b.run.byte &&
           a.run.patches == b.run.patches && a.run.most == b.run.most && a.run.below == b.run.below &&
           a.run.place == b.run.place && a.run.shorterLength == b.run.shorterLength &&
           a.run.shorterPlace == b.run.shorterPlace && a.run.shorterImage == b.run.shorterImage;
}

// Every member, for a failing test's message.
inline std::ostream &operator<<(std::ostream &out, const Cause &c) {
    out << causeCode(c.code) << " image " << c.image << " other " << c.other << " kind " << c.kind << " around {"
        << c.around.compared << " " << c.around.agree << " " << c.around.nextAgree << " " << c.around.lead
        << "} anchors {" << c.anchors.tried << " " << c.anchors.votesNeeded << " " << c.anchors.place << " "
        << c.anchors.votes << " " << c.anchors.covered << " " << c.anchors.nextPlace << " " << c.anchors.nextVotes
        << "} guard {" << ruleCode(c.guard.rule) << " " << c.guard.place << " " << c.guard.length << " "
        << c.guard.placesNear << " " << c.guard.within << " " << c.guard.back << "} rules {" << c.rules.map << " " << c.rules.around << " "
        << c.rules.anchors << "} value {" << c.value.place << " " << c.value.read << " " << c.value.variable << " "
        << c.value.wentTo << "} match {" << c.match.match << " " << c.match.codeWentTo << "} neighbour {" << neighbourCode(c.neighbour.kind)
        << " " << c.neighbour.from << " " << c.neighbour.value << " " << c.neighbour.carried << " " << c.neighbour.at
        << " " << c.neighbour.present << " " << c.neighbour.found << " " << c.neighbour.index << " "
        << c.neighbour.switchAt << " " << c.neighbour.foundAt << "} run {" << c.run.length
        << " " << c.run.room << " " << c.run.byte << " " << c.run.patches << " " << c.run.most << " " << c.run.below
        << " " << c.run.place << " " << c.run.shorterLength << " " << c.run.shorterPlace << " " << c.run.shorterImage
        << "}";
    return out;
}

// A cause of `code` about `image` against `other`, its facts set by `set`.
template <typename Set>
Cause causeWith(FailureCause code, int32_t image, int32_t other, Set set) {
    // The facts that `set` doesn't write stay as causeOf left them. `set` must take the cause by
    // reference, or its changes would be lost with its copy.
    Cause cause = causeOf(code, image, other);
    set(cause);
    return cause;
}
