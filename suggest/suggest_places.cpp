#include "suggest/suggest_places.h"

#include <algorithm>
#include <bitset>
#include <map>

#include "search/near_search.h"
#include "suggest/neighbours.h"

namespace {

// Three quarters of `count`, rounded up: the agreement a place needs.
int32_t threeQuarters(int32_t count) { return (3 * count + 3) / 4; }

// The operand of `width` bytes (1 or 4) at `offset`, as a row that reads
// it right after its match reads it.
Operand operandAt(GameImage image, int64_t offset, int32_t width) {
    return operandBeside(image, offset, 0, operandKind(width, true));
}

// One anchor: its bytes, and where it starts from the operand.
struct Anchor {
    uint64_t key;
    int32_t fromOperand;
};

// The anchors of the operand of `width` bytes at `operand`: every run that
// lies within ANCHOR_REACH bytes before it or after it, and in the image.
std::vector<Anchor> anchorsAround(GameImage image, int64_t operand, int32_t width) {
    std::vector<Anchor> anchors;
    const auto add = [&](int64_t from, int64_t to) {  // starts from `from`, ends by `to`
        for (int64_t start = std::max<int64_t>(from, 0); start + ANCHOR_LENGTH <= std::min<int64_t>(to, image.size);
             ++start) {
            anchors.push_back(Anchor{anchorKey(image.bytes + start), static_cast<int32_t>(start - operand)});
        }
    };
    add(operand - ANCHOR_REACH, operand);
    add(operand + width, operand + width + ANCHOR_REACH);
    return anchors;
}

// The first image where the row is ok: the one its places come from.
size_t sourceOf(const std::vector<OperandPlace> &places) {
    size_t source = 0;
    while (!places[source].found) {
        ++source;
    }
    return source;
}

// Counts the anchors that the row needs, in every image, unless they are
// counted already: then, with them, those of every later row that is ok
// in some image (whose place in another, or whose match where the map
// cannot tell, they may be asked for), so that one pass over each image
// serves them all while the rows stay as the report shows them.
void countAnchors(std::vector<SuggestImage> &versions, int32_t row, int32_t width,
                  const std::vector<OperandPlace> &places) {
    const size_t source = sourceOf(places);
    const std::vector<Anchor> own = anchorsAround(versions[source].named.image, places[source].offset, width);
    bool counted = true;
    for (const SuggestImage &version : versions) {
        for (const Anchor &anchor : own) {
            counted = counted && version.counts.count(anchor.key) > 0;
        }
    }
    if (counted) {
        return;
    }
    std::vector<uint64_t> keys;
    for (const Anchor &anchor : own) {
        keys.push_back(anchor.key);
    }
    for (int32_t later = row + 1; later < ADDRESS_ROW_COUNT; ++later) {
        bool anywhere = false;
        size_t from = 0;  // the first image where it is ok
        for (size_t i = versions.size(); i-- > 0;) {
            const bool ok = versions[i].report.lines[NAME_PROBE_COUNT + later].status == SCAN_OK;
            from = ok ? i : from;
            anywhere = anywhere || ok;
        }
        const Operand &operand = versions[from].report.resolution.rows[later].operand;
        if (anywhere) {
            for (const Anchor &anchor : anchorsAround(versions[from].named.image, operand.offset, operand.width)) {
                keys.push_back(anchor.key);
            }
        }
    }
    for (SuggestImage &version : versions) {
        const std::vector<AnchorCount> counts = countAnchors(version.named.image, keys);
        for (size_t k = 0; k < keys.size(); ++k) {
            version.counts[keys[k]] = counts[k];
        }
    }
}

// The place that the anchors of the source's operand vote for in the
// target: each that occurs once in both votes for the place it implies.
bool placeFromAnchors(const std::vector<SuggestImage> &versions, OperandIn from, size_t target, int64_t *place,
                      Cause *why) {
    const size_t source = from.image;
    const int64_t operand = from.offset;
    const int32_t width = from.width;
    struct Votes {
        int32_t votes;
        std::bitset<2 * ANCHOR_REACH + 4> covered;  // the source's bytes, from ANCHOR_REACH before the operand
    };
    std::map<int64_t, Votes> votes;
    const std::vector<Anchor> anchors = anchorsAround(versions[source].named.image, operand, width);
    for (const Anchor &anchor : anchors) {
        const AnchorCount there = versions[source].counts.at(anchor.key);
        const AnchorCount here = versions[target].counts.at(anchor.key);
        if (there.count == 1 && here.count == 1) {
            Votes &entry = votes[here.first - anchor.fromOperand];
            ++entry.votes;
            for (int32_t b = 0; b < ANCHOR_LENGTH; ++b) {
                entry.covered.set(static_cast<size_t>(anchor.fromOperand + b + ANCHOR_REACH));
            }
        }
    }
    if (votes.empty()) {
        *why = causeFor(CAUSE_NO_ANCHOR, target, source);
        why->anchors.tried = static_cast<int32_t>(anchors.size());
        return false;
    }
    // The place with the most votes (the lowest of equals), and the next.
    const auto fewer = [](const auto &a, const auto &b) { return a.second.votes < b.second.votes; };
    const auto best = std::max_element(votes.begin(), votes.end(), fewer);
    auto next = votes.end();
    for (auto it = votes.begin(); it != votes.end(); ++it) {
        if (it != best && (next == votes.end() || fewer(*next, *it))) {
            next = it;
        }
    }
    const int32_t most = best->second.votes;
    if (most < LEAST_VOTES) {
        *why = causeFor(CAUSE_ANCHORS_FEW_VOTES, target, source);
        why->anchors.votesNeeded = LEAST_VOTES;
        return false;
    }
    if (next != votes.end() && most < 2 * next->second.votes) {
        *why = causeFor(CAUSE_ANCHORS_SPLIT, target, source);
        why->anchors.place = best->first;
        why->anchors.nextPlace = next->first;
        why->anchors.votes = most;
        why->anchors.nextVotes = next->second.votes;
        return false;
    }
    if (static_cast<int32_t>(best->second.covered.count()) < LEAST_COVERED) {
        *why = causeFor(CAUSE_ANCHORS_FEW_BYTES, target, source);
        why->anchors.place = best->first;
        why->anchors.votes = most;
        why->anchors.covered = static_cast<int32_t>(best->second.covered.count());
        return false;
    }
    *place = best->first;
    return true;
}

// The place, in the target, where the bytes around the source's operand
// agree best: three quarters of them, and a lead of AROUND_LEAD bytes over
// any other place (so that a run of near-identical blocks gives none).
bool placeFromNeighbourhood(const std::vector<SuggestImage> &versions, OperandIn from, size_t target, int64_t *place,
                            Cause *why) {
    const size_t source = from.image;
    const int64_t at = from.offset;
    const int32_t width = from.width;
    const GameImage image = versions[source].named.image;
    const int32_t before = static_cast<int32_t>(std::min<int64_t>(NEIGHBOURHOOD, at));
    const int32_t after = static_cast<int32_t>(std::min<int64_t>(NEIGHBOURHOOD, image.size - at - width));
    NearQuery query = nearQuery(image.bytes + at - before, before + width + after, 1, 2);
    std::fill(query.counted + before, query.counted + before + width, false);
    const int32_t counted = before + after;
    const int32_t least = threeQuarters(counted);
    // The next place is looked for down to a lead's distance below the
    // least, so that a lead is known.
    query.minimum = std::max(1, least - AROUND_LEAD + 1);
    const std::vector<NearPlace> near = searchNear(versions[target].named.image, {query})[0].places;
    if (near.empty() || near[0].agreeing < least) {
        *why = causeFor(CAUSE_AROUND_NOWHERE, target, source);
        why->around.compared = counted;
        return false;
    }
    if (near.size() > 1 && near[1].agreeing == near[0].agreeing) {
        *why = causeFor(CAUSE_AROUND_TWICE, target, source);
        why->around.agree = near[0].agreeing;
        why->around.compared = counted;
        return false;
    }
    if (near.size() > 1 && near[0].agreeing - near[1].agreeing < AROUND_LEAD) {
        *why = causeFor(CAUSE_AROUND_CLOSE, target, source);
        why->around.agree = near[0].agreeing;
        why->around.nextAgree = near[1].agreeing;
        why->around.compared = counted;
        why->around.lead = AROUND_LEAD;
        return false;
    }
    *place = near[0].offset + before;
    return true;
}

// The place where the code of the source's operand went: the maps run
// from the first image onto each other, so from a later source the map
// onto it is read back to the first, and from there on to a later target.
bool placeFromMap(const std::vector<SuggestImage> &versions, OperandIn from, size_t target, int64_t *place,
                  Cause *why) {
    int64_t offset = from.offset;
    if ((from.image != 0 && !mapOffsetBack(versions[from.image].map, offset, &offset)) ||
        (target != 0 && !mapOffset(versions[target].map, offset, &offset))) {
        *why = causeFor(CAUSE_MAP_SILENT, target, from.image);
        return false;
    }
    *place = offset;
    return true;
}

// Holds a place in the target to the guard (search/image_map.h): the
// bytes of the source operand's instruction before its fields must stand
// as far before it; if they do not, *place moves to the one place within
// GUARD_REACH bytes where they do. `rule` names what found the place.
bool guarded(const std::vector<SuggestImage> &versions, OperandIn from, size_t target, PlaceRuleName rule,
             int64_t *place, Cause *why) {
    const SuggestImage &source = versions[from.image];
    const Guard guard = operandGuard(source.named.image, source.sections, from.offset, from.width);
    const int32_t places = guardPlace(guard, from.width, versions[target].named.image, place);
    if (places == 1) {
        return true;
    }
    *why = causeFor(CAUSE_GUARD, target, from.image);
    why->guard.rule = rule;
    why->guard.place = *place;
    why->guard.length = guard.length;
    why->guard.back = guard.back;
    why->guard.placesNear = places;
    why->guard.within = GUARD_REACH;
    std::copy(guard.bytes, guard.bytes + guard.length, why->guard.bytes);
    why->guard.afterLength = guard.afterLength;
    std::copy(guard.after, guard.after + guard.afterLength, why->guard.after);
    return false;
}

}  // namespace

const PlaceRule PLACE_RULES[3] = {
    {RULE_MAP, placeFromMap},
    {RULE_AROUND, placeFromNeighbourhood},
    {RULE_ANCHORS, placeFromAnchors},
};

namespace {

// The place `rule` gives for the operand `from` in `target`, held to the
// guard: true with *place, or false with *why.
bool ruleGives(const std::vector<SuggestImage> &versions, const PlaceRule &rule, OperandIn from, size_t target,
               int64_t *place, Cause *why) {
    return rule.find(versions, from, target, place, why) && guarded(versions, from, target, rule.name, place, why);
}

// The member of `places` that holds `rule`'s place.
int64_t &placeOfRule(RulePlaces &places, PlaceRuleName rule) {
    return rule == RULE_MAP ? places.map : rule == RULE_AROUND ? places.around : places.anchors;
}

}  // namespace

Carriers carriersOf(const std::vector<SuggestImage> &versions, size_t target) {
    const SuggestImage &there = versions[target];
    return Carriers{&there.map,   &versions[0].sections, &there.sections,          &there.data,
                    &there.alike, versions[0].named.image, there.named.image};
}

bool carryAddress(const std::vector<SuggestImage> &versions, size_t source, size_t target, uint32_t address,
                  int64_t own, uint32_t *carried) {
    if (source == 0 && target != 0) {
        return carryReference(carriersOf(versions, target), address, own, carried);
    }
    int64_t offset = 0;
    Cause unused;
    return offsetOfAddress(versions[source].sections, address, &offset) &&
           placeFromMap(versions, OperandIn{source, offset, 1}, target, &offset, &unused) &&
           addressOfOffset(versions[target].sections, offset, carried);
}

bool valueNamesItsVariable(const std::vector<SuggestImage> &versions, ValueIn source, ValueIn target, bool *checked,
                           Cause *why) {
    uint32_t expected = 0;
    *checked = source.image == 0 && target.image != 0 &&
               carryAddress(versions, source.image, target.image, source.value, source.place, &expected);
    if (!*checked || target.value == expected) {
        return true;
    }
    *why = causeFor(CAUSE_VALUE_NAMES_ANOTHER, target.image, source.image);
    why->value.place = target.place;
    why->value.read = target.value;
    why->value.variable = source.value;
    why->value.wentTo = expected;
    return false;
}

bool whereCodeWent(const std::vector<SuggestImage> &versions, size_t target, int64_t operand, int32_t width,
                   int64_t *place) {
    Cause why;
    return target != 0 && ruleGives(versions, PLACE_RULES[RULE_MAP], OperandIn{0, operand, width}, target, place, &why);
}

namespace {

// Whether the rules but the map, at `others` (-1 for one that gave none or
// was not asked), confirm the map's place `place` for the operand of
// `source` in `target`: one puts it there, and none elsewhere; otherwise
// false with *why.
bool confirmed(RulePlaces others, size_t source, size_t target, int64_t place, Cause *why) {
    const bool there = others.around == place || others.anchors == place;
    const bool elsewhere =
        (others.around >= 0 && others.around != place) || (others.anchors >= 0 && others.anchors != place);
    if (there && !elsewhere) {
        return true;
    }
    *why = causeFor(CAUSE_UNCONFIRMED, target, source);
    why->rules = others;
    why->rules.map = place;
    return false;
}

}  // namespace

bool matchHolds(std::vector<SuggestImage> &versions, int32_t row, const std::vector<OperandPlace> &places,
                size_t target, int32_t length, ExtractKind kind, Cause *why) {
    const int32_t width = valueLayout(kind).width;
    const int64_t operand = places[target].offset;
    const size_t source = sourceOf(places);
    const OperandIn first = {source, places[source].offset, width};
    int64_t went = 0;
    if (!ruleGives(versions, PLACE_RULES[RULE_MAP], first, target, &went, why)) {
        return false;
    }
    if (went != operand) {
        *why = causeFor(CAUSE_NOT_WHERE_CODE_WENT, target, source);
        why->match.match = matchFor(operand, length, kind);
        why->match.codeWentTo = matchFor(went, length, kind);
        return false;
    }
    if (!neighboursAgree(versions, first, target, operand, why)) {
        return false;
    }
    bool checked = false;
    if (width == 4 && !valueNamesItsVariable(versions, ValueIn{source, places[source].offset, places[source].value},
                                             ValueIn{target, operand, places[target].value}, &checked, why)) {
        return false;
    }
    if (checked) {
        return true;
    }
    // The anchors first, counted for the later rows in the same pass; the
    // bytes around it, a search of the whole image, only where they do not
    // put it there.
    countAnchors(versions, row, width, places);
    RulePlaces others = {-1, -1, -1};
    for (const PlaceRuleName name : {RULE_ANCHORS, RULE_AROUND}) {
        Cause unused;
        int64_t place = -1;
        if (ruleGives(versions, PLACE_RULES[name], first, target, &place, &unused)) {
            if (name == RULE_ANCHORS && place == operand) {
                return true;
            }
            placeOfRule(others, name) = place;
        }
    }
    return confirmed(others, source, target, operand, why);
}

RowFailure placesAround(std::vector<SuggestImage> &versions, int32_t row, int32_t width,
                        std::vector<OperandPlace> &places) {
    countAnchors(versions, row, width, places);
    const size_t source = sourceOf(places);
    const OperandIn from = {source, places[source].offset, width};
    for (size_t i = 0; i < versions.size(); ++i) {
        if (places[i].found) {
            continue;
        }
        // Each rule's place, held to the guard, or why it gives none.
        constexpr size_t RULES = sizeof PLACE_RULES / sizeof PLACE_RULES[0];
        int64_t found[RULES];
        bool gives[RULES];
        Cause why[RULES];
        for (size_t r = 0; r < RULES; ++r) {
            found[r] = -1;
            gives[r] = ruleGives(versions, PLACE_RULES[r], from, i, &found[r], &why[r]);
        }
        RowFailure failure = {FAILURE_NO_PLACE, static_cast<int32_t>(i), {}};
        int64_t first = -1;  // the first place a rule gives
        bool disagree = false;
        for (size_t r = 0; r < RULES; ++r) {
            disagree = disagree || (gives[r] && first >= 0 && found[r] != first);
            first = gives[r] && first < 0 ? found[r] : first;
        }
        const bool any = first >= 0;
        Cause rules = causeFor(CAUSE_RULES_DISAGREE, i, source);
        for (size_t r = 0; r < RULES; ++r) {
            placeOfRule(rules.rules, PLACE_RULES[r].name) = gives[r] ? found[r] : -1;
        }
        // The bytes around and the anchors alone prove nothing: they can
        // agree with a sibling. The map must tell.
        if (!gives[RULE_MAP]) {
            if (disagree) {
                failure.causes.push_back(rules);
            } else if (!any) {
                failure.causes.assign(why, why + RULES);
            } else {
                failure.causes.push_back(why[RULE_MAP]);
            }
            return failure;
        }
        const int64_t place = found[RULE_MAP];
        const uint32_t value = static_cast<uint32_t>(operandAt(versions[i].named.image, place, width).value);
        bool checked = false;
        Cause wrong;
        if (!neighboursAgree(versions, from, i, place, &wrong)) {
            failure.causes.push_back(wrong);
            return failure;
        }
        if (width == 4 && !valueNamesItsVariable(versions, ValueIn{source, from.offset, places[source].value},
                                                 ValueIn{i, place, value}, &checked, &wrong)) {
            failure.causes.push_back(wrong);
            return failure;
        }
        // A value checked is the proof. The bytes around and the anchors
        // read the addresses as they stand, and may agree better with code
        // that holds the old address: a sibling that now reads another
        // variable.
        RulePlaces others = {-1, -1, -1};
        for (size_t r = 0; r < RULES; ++r) {
            if (PLACE_RULES[r].name != RULE_MAP) {
                placeOfRule(others, PLACE_RULES[r].name) = gives[r] ? found[r] : -1;
            }
        }
        if (!checked && disagree) {
            failure.causes.push_back(rules);
            return failure;
        }
        if (!checked && !confirmed(others, source, i, place, &wrong)) {
            failure.causes.push_back(wrong);
            return failure;
        }
        places[i] = OperandPlace{true, static_cast<int32_t>(place), value};
    }
    return RowFailure{FAILURE_NONE, -1, {}};
}

RowFailure placesFromNearPlaces(const std::vector<SuggestImage> &versions, const AddressTable &table, int32_t row,
                                std::vector<OperandPlace> &places) {
    const AddressSignature &entry = table.rows[row];
    for (size_t i = 0; i < versions.size(); ++i) {
        const GameImage image = versions[i].named.image;
        const uint8_t *signature = versions[i].report.resolution.rows[row].signature;
        const std::vector<NearPlace> near = findNearPlaces(image, signature, entry.length);
        RowFailure failure = {FAILURE_NO_PLACE, static_cast<int32_t>(i), {causeFor(CAUSE_NEAR_NOWHERE, i, i)}};
        Cause &why = failure.causes[0];
        why.around.compared = entry.length;
        if (near.empty() || near[0].agreeing < threeQuarters(entry.length)) {
            return failure;
        }
        if (near.size() > 1 && near[1].agreeing == near[0].agreeing) {
            why.code = CAUSE_NEAR_TWICE;
            why.around.agree = near[0].agreeing;
            return failure;
        }
        const Operand operand = operandBeside(image, near[0].offset, entry.length, entry.kind);
        if (!operand.inside) {
            why = causeFor(CAUSE_NEAR_OUTSIDE, i, i);
            return failure;
        }
        places[i] = OperandPlace{true, static_cast<int32_t>(operand.offset), static_cast<uint32_t>(operand.value)};
    }
    // Each later image's place must be where the first's code went.
    const int32_t width = valueLayout(entry.kind).width;
    for (size_t i = 1; i < versions.size(); ++i) {
        RowFailure failure = {FAILURE_NO_PLACE, static_cast<int32_t>(i), {Cause{}}};
        int64_t went = -1;
        if (!ruleGives(versions, PLACE_RULES[RULE_MAP], OperandIn{0, places[0].offset, width}, i, &went,
                       &failure.causes[0])) {
            return failure;
        }
        if (went != places[i].offset) {
            Cause &why = failure.causes[0];
            why = causeFor(CAUSE_RULES_DISAGREE, i, 0);
            why.rules = RulePlaces{went, places[i].offset, -1};
            return failure;
        }
        if (!neighboursAgree(versions, OperandIn{0, places[0].offset, width}, i, went, &failure.causes[0])) {
            return failure;
        }
    }
    return RowFailure{FAILURE_NONE, -1, {}};
}
