#include "search/data_map.h"

#include <algorithm>
#include <cstring>

namespace {

// Whether the instruction of `a` in `from` and that of `b` in `to` start
// as far before their addresses and have the same bytes, their moving
// bytes zeroed; where either is not known, only the address's place counts.
bool sameInstruction(GameImage from, const CodeReference &a, GameImage to, const CodeReference &b) {
    if (a.length == 0 || b.length == 0) {
        return true;
    }
    const int64_t start = a.offset - a.before;
    const int64_t there = b.offset - b.before;
    return a.before == b.before && a.length == b.length && start >= 0 && there >= 0 &&
           start + a.length <= from.size && there + b.length <= to.size &&
           std::memcmp(from.bytes + start, to.bytes + there, static_cast<size_t>(a.length)) == 0;
}

int64_t shiftOf(const DataPair &pair) { return int64_t{pair.to} - pair.from; }

// The first pair at or after `address`.
std::vector<DataPair>::const_iterator pairFrom(const DataMap &data, uint32_t address) {
    return std::lower_bound(data.pairs.begin(), data.pairs.end(), address,
                            [](const DataPair &p, uint32_t value) { return p.from < value; });
}

// Whether a pair stands for evidence about an address other than the one
// that the reference at `own` holds: a pair that only `own` voted for is
// none.
bool evidence(const DataPair &pair, int64_t own) { return pair.votes > 1 || pair.voter != own; }

}  // namespace

DataMap mapData(const ImageMap &map, GameImage from, GameImage to, const std::vector<CodeReference> &fromReferences,
                const std::vector<CodeReference> &toReferences) {
    struct Vote {
        uint32_t from;
        uint32_t to;
        int64_t voter;
    };
    std::vector<Vote> votes;
    for (const CodeReference &reference : fromReferences) {
        int64_t place = 0;
        if (!mapOffset(map, reference.offset, &place)) {
            continue;
        }
        const CodeReference *there = referenceAt(toReferences, place);
        if (there != nullptr && sameInstruction(from, reference, to, *there)) {
            votes.push_back(Vote{reference.address, there->address, reference.offset});
        }
    }
    std::sort(votes.begin(), votes.end(), [](const Vote &a, const Vote &b) {
        return a.from != b.from ? a.from < b.from : a.voter < b.voter;
    });
    DataMap data;
    for (size_t i = 0; i < votes.size();) {
        size_t j = i;
        bool agree = true;
        while (j < votes.size() && votes[j].from == votes[i].from) {
            agree = agree && votes[j].to == votes[i].to;
            ++j;
        }
        if (agree) {
            data.pairs.push_back(DataPair{votes[i].from, votes[i].to, static_cast<int32_t>(j - i), votes[i].voter});
        }
        i = j;
    }
    return data;
}

bool carryData(const DataMap &data, uint32_t address, int64_t own, uint32_t *carried) {
    const auto at = pairFrom(data, address);
    if (at != data.pairs.end() && at->from == address) {
        if (evidence(*at, own)) {
            *carried = at->to;
            return true;
        }
    }
    // The nearest pairs on each side that are evidence.
    auto after = at;
    while (after != data.pairs.end() && (after->from == address || !evidence(*after, own))) {
        ++after;
    }
    auto before = at;
    while (before != data.pairs.begin() && !evidence(*(before - 1), own)) {
        --before;
    }
    if (before == data.pairs.begin() || after == data.pairs.end()) {
        return false;
    }
    const DataPair &low = *(before - 1);
    const DataPair &high = *after;
    if (address - low.from > DATA_REACH || high.from - address > DATA_REACH || shiftOf(low) != shiftOf(high)) {
        return false;
    }
    *carried = static_cast<uint32_t>(address + shiftOf(low));
    return true;
}

bool oneObject(const DataMap &data, uint32_t a, uint32_t b) {
    const uint32_t low = std::min(a, b);
    const uint32_t high = std::max(a, b);
    // From the nearest pair at or before the lower, within reach, to the
    // last at or before the higher.
    auto it = pairFrom(data, low);
    if (it == data.pairs.end() || it->from != low) {
        if (it != data.pairs.begin() && low - (it - 1)->from <= DATA_REACH) {
            --it;
        }
    }
    if (it == data.pairs.end() || it->from > high) {
        return true;
    }
    const int64_t shift = shiftOf(*it);
    for (; it != data.pairs.end() && it->from <= high; ++it) {
        if (shiftOf(*it) != shift) {
            return false;
        }
    }
    return true;
}

std::unordered_map<uint32_t, uint32_t> namedAlike(const std::vector<ImportSlot> &fromImports,
                                                  const std::vector<CodeReference> &fromThunks,
                                                  const ImageSections &fromSections,
                                                  const std::vector<ImportSlot> &toImports,
                                                  const std::vector<CodeReference> &toThunks,
                                                  const ImageSections &toSections) {
    std::unordered_map<uint32_t, uint32_t> named;
    // The second image's slots by name, and its thunks by the slot; a name
    // or a slot that stands twice names nothing.
    std::unordered_map<std::string, uint32_t> slotOf;
    for (const ImportSlot &slot : toImports) {
        const auto entry = slotOf.emplace(importName(slot), slot.address);
        if (!entry.second) {
            entry.first->second = 0;
        }
    }
    const auto thunksBySlot = [](const std::vector<CodeReference> &thunks, const ImageSections &sections) {
        std::unordered_map<uint32_t, uint32_t> by;
        for (const CodeReference &thunk : thunks) {
            uint32_t start = 0;
            if (addressOfOffset(sections, thunk.offset, &start)) {
                const auto entry = by.emplace(thunk.address, start);
                if (!entry.second) {
                    entry.first->second = 0;
                }
            }
        }
        return by;
    };
    const std::unordered_map<uint32_t, uint32_t> fromThunk = thunksBySlot(fromThunks, fromSections);
    const std::unordered_map<uint32_t, uint32_t> toThunk = thunksBySlot(toThunks, toSections);
    // A slot or a thunk of the first that the second has no match for is
    // kept as 0: it names nothing there.
    for (const ImportSlot &slot : fromImports) {
        const auto there = slotOf.find(importName(slot));
        const uint32_t to = there == slotOf.end() ? 0 : there->second;
        named[slot.address] = to;
        const auto mine = fromThunk.find(slot.address);
        if (mine == fromThunk.end() || mine->second == 0) {
            continue;
        }
        const auto theirs = to == 0 ? toThunk.end() : toThunk.find(to);
        named[mine->second] = theirs == toThunk.end() ? 0 : theirs->second;
    }
    return named;
}

bool carryReference(const Carriers &carriers, uint32_t address, int64_t own, uint32_t *carried) {
    // A slot or a thunk of an import that the other image lacks names
    // nothing there.
    const auto named = carriers.named->find(address);
    if (named != carriers.named->end()) {
        *carried = named->second;
        return named->second != 0;
    }
    uint32_t byCode = 0;
    const bool code = mapAddress(*carriers.map, *carriers.fromSections, *carriers.toSections, address, &byCode);
    const auto pair = pairFrom(*carriers.data, address);
    const bool paired = pair != carriers.data->pairs.end() && pair->from == address && evidence(*pair, own);
    if (paired) {
        *carried = pair->to;
        return !code || pair->to == byCode;
    }
    // Code moves by where its own code went, not as the data near it.
    const bool inCode = std::any_of(
        carriers.fromSections->sections.begin(), carriers.fromSections->sections.end(),
        [&](const ImageSection &s) { return s.code && address >= s.address && address - s.address < s.virtualSize; });
    // Data without a pair of its own goes as its neighbours went, where
    // the 4 bytes there are the same in both images or both are zeros with
    // no bytes in the file; the map of the bytes alone, which the bytes of
    // an array whose entries a release put in another order mislead, must
    // agree with them where they tell.
    uint32_t near = 0;
    const bool neighbours = !inCode && carryData(*carriers.data, address, own, &near);
    if (code) {
        *carried = byCode;
        return !neighbours || near == byCode;
    }
    int64_t from = 0;
    int64_t there = 0;
    const bool fromBytes = offsetOfAddress(*carriers.fromSections, address, &from) && from + 4 <= carriers.from.size;
    const bool toBytes = neighbours && offsetOfAddress(*carriers.toSections, near, &there) && there + 4 <= carriers.to.size;
    if (!neighbours || fromBytes != toBytes ||
        (fromBytes && std::memcmp(carriers.from.bytes + from, carriers.to.bytes + there, 4) != 0)) {
        return false;
    }
    *carried = near;
    return true;
}
