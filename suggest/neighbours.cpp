#include "suggest/neighbours.h"

#include <algorithm>

namespace {

// The first reference of `list` (in offset order) at or after `at`.
std::vector<CodeReference>::const_iterator firstFrom(const std::vector<CodeReference> &list, int64_t at) {
    return std::lower_bound(list.begin(), list.end(), at,
                            [](const CodeReference &r, int64_t offset) { return r.offset < offset; });
}

// Whether the operand `from`, where it lies in a case of a switch (at most
// NEIGHBOUR_REACH bytes after the nearest start of a case of any switch's
// table before it), lies as far into the same case of the same switch at
// `place` in the target: where the map carries that switch's instruction
// to one there. True where it does or nothing tells; else false with *why.
bool caseAgrees(const std::vector<SuggestImage> &versions, OperandIn from, size_t target, int64_t place, Cause *why) {
    const JumpTable *table = nullptr;
    int32_t index = -1;
    int64_t start = -1;
    const CodeFacts &code = versions[from.image].code;
    for (const JumpTable &jumps : code.jumpTables) {
        for (size_t i = 0; i < jumps.targets.size(); ++i) {
            const int64_t at = jumps.targets[i];
            if (at <= from.offset && at > start && from.offset - at <= NEIGHBOUR_REACH) {
                table = &jumps;
                index = static_cast<int32_t>(i);
                start = at;
            }
        }
    }
    // Only where the case runs on to the operand: a jump or a return
    // between them ends it, and the operand lies in other code.
    const auto end = std::upper_bound(code.ends.begin(), code.ends.end(), start);
    if (table != nullptr && end != code.ends.end() && *end <= from.offset) {
        table = nullptr;
    }
    if (table == nullptr) {
        return true;
    }
    // The switch there: the one whose table the table's address went to,
    // or else the one where the map puts its instruction.
    const std::vector<JumpTable> &theirs = versions[target].code.jumpTables;
    uint32_t carried = 0;
    auto there = theirs.end();
    if (carryAddress(versions, from.image, target, table->address, from.offset, &carried)) {
        there = std::find_if(theirs.begin(), theirs.end(), [&](const JumpTable &t) { return t.address == carried; });
    }
    int64_t field = 0;
    Cause unused;
    if (there == theirs.end() &&
        PLACE_RULES[RULE_MAP].find(versions, OperandIn{from.image, table->field, 4}, target, &field, &unused)) {
        there = std::find_if(theirs.begin(), theirs.end(), [&](const JumpTable &t) { return t.field == field; });
    }
    if (there == theirs.end()) {
        return true;
    }
    field = there->field;
    const int64_t at = place - (from.offset - start);
    const bool present = static_cast<size_t>(index) < there->targets.size();
    if (present && there->targets[static_cast<size_t>(index)] == at) {
        return true;
    }
    *why = causeFor(CAUSE_NEIGHBOUR_DIFFERS, target, from.image);
    why->neighbour.kind = NEIGHBOUR_CASE;
    why->neighbour.from = start;
    why->neighbour.at = at;
    why->neighbour.present = present;
    why->neighbour.index = index;
    why->neighbour.switchAt = field;
    why->neighbour.foundAt = present ? there->targets[static_cast<size_t>(index)] : 0;
    return false;
}

}  // namespace

bool neighboursAgree(const std::vector<SuggestImage> &versions, OperandIn from, size_t target, int64_t place,
                     Cause *why) {
    if (target == from.image) {
        return true;
    }
    const SuggestImage &source = versions[from.image];
    const SuggestImage &there = versions[target];
    // The code that runs on to the operand and on from it: inside its
    // function, between the jumps that always jump and the returns on
    // either side. A call in the next function, or in code that a jump
    // passes, tells nothing of it, and may stand farther or nearer in
    // another version (padding before a jump's target).
    const FunctionSpan function = functionAt(source.code.functions, from.offset);
    const std::vector<int64_t> &ends = source.code.ends;
    const auto nextEnd = std::upper_bound(ends.begin(), ends.end(), from.offset);
    const int64_t blockStart = nextEnd == ends.begin() ? -1 : *(nextEnd - 1);
    const int64_t blockEnd = nextEnd == ends.end() ? -1 : *nextEnd;
    const int64_t first = std::max({from.offset - NEIGHBOUR_REACH, function.start, blockStart});
    int64_t end = from.offset + from.width + NEIGHBOUR_REACH + 3;  // past the last 4 bytes that count
    for (const int64_t bound : {function.end, blockEnd}) {
        end = bound < 0 ? end : std::min(end, bound);
    }
    for (const bool call : {false, true}) {
        const std::vector<CodeReference> &list = call ? source.code.calls : source.code.references;
        const std::vector<CodeReference> &theirs = call ? there.code.calls : there.code.references;
        // The nearest one that ends before the operand, and the nearest that
        // starts after it.
        const auto after = firstFrom(list, from.offset + from.width);
        auto before = firstFrom(list, from.offset - 3);  // the first whose 4 bytes reach the operand
        std::vector<const CodeReference *> near;
        if (before != list.begin() && (--before)->offset >= first) {
            near.push_back(&*before);
        }
        if (after != list.end() && after->offset + 4 <= end) {
            near.push_back(&*after);
        }
        for (const CodeReference *neighbour : near) {
            uint32_t carried = 0;
            if (!carryAddress(versions, from.image, target, neighbour->address, from.offset, &carried)) {
                continue;
            }
            const int64_t at = place + (neighbour->offset - from.offset);
            const CodeReference *found = referenceAt(theirs, at);
            if (found != nullptr && found->address == carried) {
                continue;
            }
            // Code inserted or taken out between them is no evidence: it is
            // where fields are reordered and a store of another member takes
            // the operand's position.
            *why = causeFor(CAUSE_NEIGHBOUR_DIFFERS, target, from.image);
            why->neighbour.kind = call ? NEIGHBOUR_CALL : NEIGHBOUR_ADDRESS;
            why->neighbour.from = neighbour->offset;
            why->neighbour.value = neighbour->address;
            why->neighbour.carried = carried;
            why->neighbour.at = at;
            if (found != nullptr) {
                why->neighbour.present = true;
                why->neighbour.found = found->address;
            }
            return false;
        }
    }
    return caseAgrees(versions, from, target, place, why);
}

