#include "addrscan/suggest.h"

#include <algorithm>
#include <bitset>
#include <cstdio>
#include <map>
#include <unordered_map>

#include "addrscan/table_file.h"
#include "search/exact_index.h"
#include "search/near_search.h"
#include "search/run_count.h"

namespace {

// The bytes on each side of an operand that find its place in another
// image, and the shortest and longest run a new row may have.
constexpr int32_t NEIGHBOURHOOD = 32;
constexpr int32_t SHORTEST_RUN = 5;
constexpr int32_t LONGEST_RUN = SIGNATURE_SLOT_SIZE;
// The largest addend a new row's patch may take: a member of a variable
// lies within this of its address.
constexpr int32_t SUGGESTED_ADDEND = 4096;

// Anchors: the runs of COUNTED_RUN bytes within ANCHOR_REACH bytes on each
// side of an operand. A place needs the votes of at least LEAST_VOTES of
// them, covering at least LEAST_COVERED bytes, and twice the votes of any
// other place.
constexpr int32_t ANCHOR_REACH = 64;
constexpr int32_t LEAST_VOTES = 2;
constexpr int32_t LEAST_COVERED = 12;
// The guard: the bytes right before an operand (its instruction's opcode
// and ModR/M, for most rows), looked for this far from a place.
constexpr int32_t GUARD_LENGTH = 2;
constexpr int32_t GUARD_REACH = 16;

// Three quarters of `count`, rounded up: the agreement a place needs.
int32_t threeQuarters(int32_t count) { return (3 * count + 3) / 4; }

// The operand of `width` bytes (1 or 4) at `offset`, as a row that reads
// it right after its match reads it.
Operand operandAt(GameImage image, int64_t offset, int32_t width) {
    return operandBeside(image, offset, 0, operandKind(width, true));
}

// One image while rows are suggested: its index grows by each new row.
struct Version {
    NamedImage named;
    ExactIndex index;
    ScanReport report;                              // of the table as suggested so far
    std::unordered_map<uint64_t, RunCount> counts;  // of the anchors counted so far
};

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
        for (int64_t start = std::max<int64_t>(from, 0); start + COUNTED_RUN <= std::min<int64_t>(to, image.size);
             ++start) {
            anchors.push_back(Anchor{runKey(image.bytes + start), static_cast<int32_t>(start - operand)});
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
// in one image and not in another, so that one pass over each image
// serves them all while the rows stay as the report shows them.
void countAnchors(std::vector<Version> &versions, int32_t row, int32_t width, const std::vector<OperandPlace> &places) {
    const size_t source = sourceOf(places);
    const std::vector<Anchor> own =
        anchorsAround(versions[source].named.image, places[source].offset, width);
    bool counted = true;
    for (const Version &version : versions) {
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
        bool everywhere = true;
        size_t from = 0;  // the first image where it is ok
        for (size_t i = versions.size(); i-- > 0;) {
            const bool ok = versions[i].report.lines[NAME_PROBE_COUNT + later].status == SCAN_OK;
            from = ok ? i : from;
            anywhere = anywhere || ok;
            everywhere = everywhere && ok;
        }
        const Operand &operand = versions[from].report.resolution.rows[later].operand;
        if (anywhere && !everywhere && (operand.width == 4 || operand.width == 1)) {
            for (const Anchor &anchor : anchorsAround(versions[from].named.image, operand.offset, operand.width)) {
                keys.push_back(anchor.key);
            }
        }
    }
    for (Version &version : versions) {
        const std::vector<RunCount> counts = countRuns(version.named.image, keys);
        for (size_t k = 0; k < keys.size(); ++k) {
            version.counts[keys[k]] = counts[k];
        }
    }
}

// The place that the anchors of the source's operand vote for in the
// target: each that occurs once in both votes for the place it implies.
// Returns "" and sets *place, or why there is none.
std::string placeFromAnchors(const Version &source, int64_t operand, int32_t width, const Version &target,
                             int64_t *place) {
    struct Votes {
        int32_t votes;
        std::bitset<2 * ANCHOR_REACH + 4> covered;  // the source's bytes, from ANCHOR_REACH before the operand
    };
    std::map<int64_t, Votes> votes;
    const std::vector<Anchor> anchors = anchorsAround(source.named.image, operand, width);
    for (const Anchor &anchor : anchors) {
        const RunCount there = source.counts.at(anchor.key);
        const RunCount here = target.counts.at(anchor.key);
        if (there.count == 1 && here.count == 1) {
            Votes &entry = votes[here.first - anchor.fromOperand];
            ++entry.votes;
            for (int32_t b = 0; b < COUNTED_RUN; ++b) {
                entry.covered.set(static_cast<size_t>(anchor.fromOperand + b + ANCHOR_REACH));
            }
        }
    }
    const std::string which = "its anchors (runs of " + std::to_string(COUNTED_RUN) +
                              " bytes around the operand that occur once in " + source.named.name + " and once in " +
                              target.named.name + ")";
    if (votes.empty()) {
        return "no anchor: none of the " + std::to_string(anchors.size()) + " runs of " +
               std::to_string(COUNTED_RUN) + " bytes around the operand in " + source.named.name +
               " occurs once there and once in " + target.named.name;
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
        return which + " give no place " + std::to_string(LEAST_VOTES) + " votes";
    }
    if (next != votes.end() && most < 2 * next->second.votes) {
        return which + " split their votes: " + hexValue(static_cast<uint32_t>(best->first)) + " has " +
               std::to_string(most) + ", " + hexValue(static_cast<uint32_t>(next->first)) + " " +
               std::to_string(next->second.votes);
    }
    if (static_cast<int32_t>(best->second.covered.count()) < LEAST_COVERED) {
        return which + " put it at " + hexValue(static_cast<uint32_t>(best->first)) + " with " +
               std::to_string(most) + " votes, which cover only " + std::to_string(best->second.covered.count()) +
               " bytes";
    }
    *place = best->first;
    return "";
}

// Holds a place in the target to the guard: the GUARD_LENGTH bytes right
// before the operand in the source must stand right before it; if they do
// not, *place moves to the one place within GUARD_REACH bytes where they
// do. `rule` names what found the place. Returns "" or why there is none.
std::string guarded(const Version &source, int64_t operand, int32_t width, const Version &target,
                    const std::string &rule, int64_t *place) {
    const GameImage from = source.named.image;
    const GameImage image = target.named.image;
    const int64_t length = std::min<int64_t>(GUARD_LENGTH, operand);
    const uint8_t *guard = from.bytes + operand - length;
    const auto standsBefore = [&](int64_t at) {
        return at - length >= 0 && at + width <= image.size &&
               std::equal(guard, guard + length, image.bytes + at - length);
    };
    if (standsBefore(*place)) {
        return "";
    }
    std::vector<int64_t> near;
    for (int64_t at = *place - GUARD_REACH; at <= *place + GUARD_REACH; ++at) {
        if (standsBefore(at)) {
            near.push_back(at);
        }
    }
    if (near.size() == 1) {
        *place = near[0];
        return "";
    }
    return "where " + rule + ", " + hexValue(static_cast<uint32_t>(*place)) + ", the " + std::to_string(length) +
           " bytes before the operand in " + source.named.name + ", " +
           hexBytes(guard, static_cast<int32_t>(length)) + ", stand right before " +
           (near.empty() ? "no place" : std::to_string(near.size()) + " places") + " within " +
           std::to_string(GUARD_REACH) + " bytes";
}

// The place, in `target`, where the bytes around the source's operand
// agree best: three quarters of them, and no other place as well. Returns
// "" and sets *place, or why there is none.
std::string placeFromNeighbourhood(const Version &source, int64_t at, int32_t width, const Version &target,
                                   int64_t *place) {
    const GameImage from = source.named.image;
    const int32_t before = static_cast<int32_t>(std::min<int64_t>(NEIGHBOURHOOD, at));
    const int32_t after = static_cast<int32_t>(std::min<int64_t>(NEIGHBOURHOOD, from.size - at - width));
    NearQuery query = nearQuery(from.bytes + at - before, before + width + after, 1, 2);
    std::fill(query.counted + before, query.counted + before + width, false);
    const int32_t counted = before + after;
    query.minimum = threeQuarters(counted);
    const std::vector<NearPlace> near = searchNear(target.named.image, {query})[0].places;
    const std::string around = std::to_string(counted) + " bytes around the operand in " + source.named.name;
    if (near.empty()) {
        return "nowhere do three quarters of the " + around + " agree";
    }
    if (near.size() > 1 && near[1].agreeing == near[0].agreeing) {
        return "two places agree as well, with " + std::to_string(near[0].agreeing) + " of the " + around;
    }
    *place = near[0].offset + before;
    return "";
}

// The places of a row that is ok on at least one image: there where it
// reads its value; elsewhere where the bytes around the operand in the
// first such image agree best, and where its anchors put it, each held to
// the guard. Where both rules give a place they must agree; otherwise the
// one that gives a place is taken. Returns "" or why there is none.
std::string placesAround(std::vector<Version> &versions, int32_t row, int32_t width,
                         std::vector<OperandPlace> &places) {
    countAnchors(versions, row, width, places);
    const size_t source = sourceOf(places);
    const Version &from = versions[source];
    const int64_t at = places[source].offset;
    for (size_t i = 0; i < versions.size(); ++i) {
        if (places[i].found) {
            continue;
        }
        const Version &target = versions[i];
        int64_t near = -1;
        std::string nearWhy = placeFromNeighbourhood(from, at, width, target, &near);
        if (nearWhy.empty()) {
            nearWhy = guarded(from, at, width, target, "the bytes around it agree best", &near);
        }
        int64_t voted = -1;
        std::string votedWhy = placeFromAnchors(from, at, width, target, &voted);
        if (votedWhy.empty()) {
            votedWhy = guarded(from, at, width, target, "its anchors put it", &voted);
        }
        const std::string where = "no place in " + target.named.name + ": ";
        if (nearWhy.empty() && votedWhy.empty() && near != voted) {
            return where + "the bytes around the operand in " + from.named.name + " put it at " +
                   hexValue(static_cast<uint32_t>(near)) + ", its anchors at " + hexValue(static_cast<uint32_t>(voted));
        }
        if (!nearWhy.empty() && !votedWhy.empty()) {
            return where + nearWhy + "; " + votedWhy;
        }
        const int64_t place = nearWhy.empty() ? near : voted;
        places[i] = OperandPlace{true, static_cast<int32_t>(place),
                                 static_cast<uint32_t>(operandAt(target.named.image, place, width).value)};
    }
    return "";
}

// The places of a row that is ok on no image: its own closest place in each
// (as --near finds it), accepted on the same terms. Returns "" or why not.
std::string placesFromNearPlaces(const std::vector<Version> &versions, const AddressTable &table, int32_t row,
                                 std::vector<OperandPlace> &places) {
    const AddressSignature &entry = table.rows[row];
    for (size_t i = 0; i < versions.size(); ++i) {
        const GameImage image = versions[i].named.image;
        const uint8_t *signature = versions[i].report.resolution.rows[row].signature;
        const std::vector<NearPlace> near = findNearPlaces(image, signature, entry.length);
        const std::string where = "no place in " + versions[i].named.name + ": the row is ok in no image, and ";
        if (near.empty() || near[0].agreeing < threeQuarters(entry.length)) {
            return where + "nowhere do three quarters of its " + std::to_string(entry.length) + " bytes agree";
        }
        if (near.size() > 1 && near[1].agreeing == near[0].agreeing) {
            return where + "two places agree as well, with " + std::to_string(near[0].agreeing) + " of its " +
                   std::to_string(entry.length) + " bytes";
        }
        const Operand operand = operandBeside(image, near[0].offset, entry.length, entry.kind);
        if (!operand.inside) {
            return where + "its operand there would lie outside the image";
        }
        places[i] = OperandPlace{true, static_cast<int32_t>(operand.offset), static_cast<uint32_t>(operand.value)};
    }
    return "";
}

// An earlier row whose value a new row's bytes may hold: its operand's
// width and its value in each image.
struct Source {
    int32_t row;
    int32_t width;
    std::vector<uint32_t> values;
};

// One side of the operand: a run of `length` bytes right before it or
// right after it, in every image.
struct Run {
    bool before;
    int32_t length;
    int32_t patchCount;
    SignaturePatch patches[MAX_PATCHES];
};

// The kind of a row made of the run: it reads the operand after the run
// when the run comes before it.
ExtractKind runKind(const Run &run, int32_t width) { return operandKind(width, run.before); }

// Where the run starts: the match of a row made of it.
int32_t runStart(const Run &run, const OperandPlace &place, int32_t width) {
    return static_cast<int32_t>(matchFor(place.offset, run.length, runKind(run, width)));
}

// "1st", "2nd", "3rd", "4th", ..., "11th", ..., "21st".
std::string ordinal(int32_t n) {
    const int32_t last = n % 10;
    const char *suffix = n % 100 / 10 == 1 ? "th" : last == 1 ? "st" : last == 2 ? "nd" : last == 3 ? "rd" : "th";
    return std::to_string(n) + suffix;
}

// How an earlier row's value fits the bytes from one byte of a side on:
// as it is in every image, or (four bytes only) plus one addend, the same
// in every image, where the bytes change between the images.
struct Fit {
    bool plain;
    bool withAddend;
    int32_t addend;
};

// The bytes of one side of the operand, up to the longest run there,
// classified once in every image: the same in all, or differing (and in
// which image first), and how each earlier row's value fits from each.
struct SideBytes {
    bool before;
    int32_t length;                      // of the window: the longest run on this side
    bool differs[LONGEST_RUN];           // from the first image's, in some image
    size_t differingImage[LONGEST_RUN];  // the first image where it does
    std::vector<std::vector<Fit>> fits;  // [byte][source]
};

// Classifies the `length` bytes on one side of the operand.
SideBytes classifySide(const std::vector<Version> &versions, const std::vector<OperandPlace> &places, int32_t width,
                       const std::vector<Source> &sources, bool before, int32_t length) {
    SideBytes side = {before, length, {}, {}, {}};
    // The window is the longest run: the shorter ones end at the operand
    // before it, and start at it after it.
    const Run window = {before, length, 0, {}};
    std::vector<int32_t> starts;
    for (size_t i = 0; i < versions.size(); ++i) {
        starts.push_back(runStart(window, places[i], width));
    }
    const auto byteIn = [&](size_t i, int32_t w) { return versions[i].named.image.bytes[starts[i] + w]; };
    // The 32-bit value of the four bytes from w on.
    const auto wordIn = [&](size_t i, int32_t w) {
        return static_cast<uint32_t>(readLittleEndian(versions[i].named.image.bytes + starts[i] + w, 4));
    };
    side.fits.assign(static_cast<size_t>(length), std::vector<Fit>(sources.size(), Fit{false, false, 0}));
    for (int32_t w = 0; w < length; ++w) {
        for (size_t i = versions.size(); i-- > 1;) {
            if (byteIn(i, w) != byteIn(0, w)) {
                side.differs[w] = true;
                side.differingImage[w] = i;
            }
        }
        for (size_t s = 0; s < sources.size(); ++s) {
            const int32_t sourceWidth = sources[s].width;
            if (w + sourceWidth > length) {
                continue;
            }
            Fit &fit = side.fits[static_cast<size_t>(w)][s];
            const uint32_t mask = sourceWidth == 4 ? UINT32_MAX : 0xff;
            // The difference the bytes hold from the value, in the first image.
            const uint32_t addend = sourceWidth == 4 ? wordIn(0, w) - sources[s].values[0] : 0;
            bool same = true;   // the bytes, in every image
            bool plain = true;  // the value
            bool moved = true;  // the value plus the first image's addend
            for (size_t i = 0; i < versions.size(); ++i) {
                const uint32_t word = sourceWidth == 4 ? wordIn(i, w) : byteIn(i, w);
                same = same && word == (sourceWidth == 4 ? wordIn(0, w) : byteIn(0, w));
                plain = plain && word == (sources[s].values[i] & mask);
                moved = moved && word == sources[s].values[i] + addend;
            }
            const int32_t signedAddend = static_cast<int32_t>(addend);
            fit.plain = plain;
            fit.withAddend = sourceWidth == 4 && moved && !same && signedAddend != 0 &&
                             signedAddend >= -SUGGESTED_ADDEND && signedAddend <= SUGGESTED_ADDEND;
            fit.addend = fit.withAddend ? signedAddend : 0;
        }
    }
    return side;
}

// Reads the patches of the run of `run.length` bytes off the side's
// classification, from the run's first byte on: four bytes that hold, in
// every image, its value of an earlier row with a 4-byte operand; four
// bytes that change between the images and hold in each that value plus
// one addend, the same in all; a byte that differs between the images and
// holds in each the low byte of an earlier 1-byte row's value. The first
// source that fits plainly wins, four bytes before one; then the first
// that fits with an addend. Returns "" when every other byte is the same
// in every image and there are at most two patches, or what is wrong: the
// differing byte nearest the operand, or how many patches it would need.
std::string readPatches(const SideBytes &side, const std::vector<Version> &versions,
                        const std::vector<Source> &sources, Run &run) {
    const int32_t begin = side.before ? side.length - run.length : 0;
    const int32_t end = side.before ? side.length : run.length;
    int32_t found = 0;
    int32_t nearest = -1;  // the differing byte with no patch nearest the operand
    for (int32_t w = begin; w < end;) {
        int32_t patched = 0;
        for (int32_t pass = 0; pass < 2 && patched == 0; ++pass) {
            for (size_t s = 0; s < sources.size() && patched == 0; ++s) {
                // Four bytes of a value are its own; one byte is, only where
                // it changes with the value.
                const int32_t sourceWidth = sources[s].width;
                const Fit &fit = side.fits[static_cast<size_t>(w)][s];
                const bool fits =
                    pass == 0 ? fit.plain && (sourceWidth == 4 || side.differs[w]) : fit.withAddend;
                if (w + sourceWidth <= end && fits) {
                    if (found < MAX_PATCHES) {
                        run.patches[found] =
                            SignaturePatch{w - begin, sources[s].row, sourceWidth, pass == 0 ? 0 : fit.addend};
                    }
                    ++found;
                    patched = sourceWidth;
                }
            }
        }
        if (patched > 0) {
            w += patched;
            continue;
        }
        if (side.differs[w]) {
            nearest = w;
            if (!side.before) {
                break;  // after the operand, the first is the nearest
            }
        }
        ++w;
    }
    run.patchCount = 0;
    if (nearest >= 0) {
        const int32_t fromOperand = side.before ? side.length - nearest : nearest + 1;
        return "the " + ordinal(fromOperand) + " byte from it differs between " + versions[0].named.name + " and " +
               versions[side.differingImage[nearest]].named.name;
    }
    if (found > MAX_PATCHES) {
        return "it would need " + std::to_string(found) + " patches, and a row has at most 2";
    }
    run.patchCount = found;
    return "";
}

// The shortest run on the side that holds a byte no patch can cover: one
// that differs between the images where no earlier row's value fits, from
// it or from the three bytes before it. Every longer run holds it too, so
// none from that length on can be made. Past the window when there is none.
int32_t hopelessFrom(const SideBytes &side, const std::vector<Source> &sources) {
    int32_t hopeless = side.length + 1;
    for (int32_t w = 0; w < side.length; ++w) {
        bool coverable = !side.differs[w];
        for (size_t s = 0; s < sources.size() && !coverable; ++s) {
            for (int32_t from = std::max(0, w - sources[s].width + 1); from <= w && !coverable; ++from) {
                const Fit &fit = side.fits[static_cast<size_t>(from)][s];
                coverable = fit.plain || fit.withAddend;
            }
        }
        if (!coverable) {
            hopeless = std::min(hopeless, side.before ? side.length - w : w + 1);
        }
    }
    return hopeless;
}

// Lists, per image, where the run of `run.length` bytes as it stands there
// occurs: by the end of each occurrence before the operand, by its start
// after it. Returns the image where there are too many to list, or -1.
int32_t listOccurrences(const std::vector<Version> &versions, const std::vector<OperandPlace> &places, int32_t width,
                        const Run &run, std::vector<std::vector<int32_t>> &occurrences) {
    occurrences.assign(versions.size(), {});
    for (size_t i = 0; i < versions.size(); ++i) {
        const GameImage image = versions[i].named.image;
        const int32_t start = runStart(run, places[i], width);
        const NearResult every = searchNear(image, {nearQuery(image.bytes + start, run.length, run.length, 0)})[0];
        if (every.overflow) {
            return static_cast<int32_t>(i);
        }
        for (const NearPlace &place : every.places) {
            occurrences[i].push_back(run.before ? place.offset + run.length : place.offset);
        }
    }
    return -1;
}

// Keeps, per image, the occurrences that still hold the run now one byte
// longer, at its end away from the operand.
void narrowOccurrences(const std::vector<Version> &versions, const std::vector<OperandPlace> &places, int32_t width,
                       const Run &run, std::vector<std::vector<int32_t>> &occurrences) {
    for (size_t i = 0; i < versions.size(); ++i) {
        const GameImage image = versions[i].named.image;
        const int32_t start = runStart(run, places[i], width);
        const uint8_t added = image.bytes[run.before ? start : start + run.length - 1];
        std::vector<int32_t> kept;
        for (const int32_t at : occurrences[i]) {
            const int64_t next =
                run.before ? static_cast<int64_t>(at) - run.length : static_cast<int64_t>(at) + run.length - 1;
            if (next >= 0 && next < image.size && image.bytes[next] == added) {
                kept.push_back(at);
            }
        }
        occurrences[i] = kept;
    }
}

// The shortest run on one side, from SHORTEST_RUN to LONGEST_RUN bytes,
// whose patches readPatches accepts and whose bytes occur once in every
// image. The side's bytes are classified once; the places where the
// shortest run occurs are found once, in one pass over each image, and
// narrowed as the run grows. A run so short that it occurs too often to
// list occurs more than once: the lists start with the first length that
// is rarer. Runs that hold a byte no patch can cover are not looked for.
// Returns "" or, for the longest run, what is wrong (for runs too common
// to list up to the longest, that).
std::string shortestRun(const std::vector<Version> &versions, const std::vector<OperandPlace> &places, int32_t width,
                        const std::vector<Source> &sources, bool before, Run &run) {
    int32_t longest = LONGEST_RUN;
    size_t shortImage = 0;
    for (size_t i = 0; i < versions.size(); ++i) {
        // Where a run of no bytes on this side would start: the room is
        // what lies between it and the image's end on that side.
        const int32_t edge = runStart(Run{before, 0, 0, {}}, places[i], width);
        const int32_t room = before ? edge : versions[i].named.image.size - edge;
        if (room < longest) {
            longest = room;
            shortImage = i;
        }
    }
    if (longest < SHORTEST_RUN) {
        return versions[shortImage].named.name + " has only " + std::to_string(longest) + " bytes there";
    }
    const SideBytes side = classifySide(versions, places, width, sources, before, longest);
    // From the hopeless length on, what is wrong is what is wrong with the
    // longest run: its bytes are not looked for.
    const int32_t hopeless = hopelessFrom(side, sources);
    const auto longestRun = [&] {
        run = Run{before, longest, 0, {}};
        return readPatches(side, versions, sources, run);
    };
    std::vector<std::vector<int32_t>> occurrences;
    run = Run{before, SHORTEST_RUN, 0, {}};
    for (int32_t crowded; run.length < hopeless &&
                          (crowded = listOccurrences(versions, places, width, run, occurrences)) >= 0;
         ++run.length) {
        if (run.length == longest) {
            return "its " + std::to_string(run.length) + " bytes occur more than " + std::to_string(MAX_EVERY_PLACE) +
                   " times in " + versions[static_cast<size_t>(crowded)].named.name;
        }
    }
    for (const int32_t listed = run.length;; ++run.length) {
        if (run.length >= hopeless) {
            return longestRun();
        }
        if (run.length > listed) {
            narrowOccurrences(versions, places, width, run, occurrences);
        }
        std::string why = readPatches(side, versions, sources, run);
        for (size_t i = 0; i < versions.size() && why.empty(); ++i) {
            if (occurrences[i].size() != 1) {
                why = "its " + std::to_string(run.length) + " bytes occur more than once in " + versions[i].named.name;
            }
        }
        if (why.empty() || run.length == longest) {
            return why;
        }
    }
}

// The earlier rows that are kept or new, with a 4-byte or 1-byte operand
// and a value in every image: what a new row's patches may take.
std::vector<Source> sourcesBefore(const Suggestion &suggestion, const std::vector<Version> &versions, int32_t row) {
    std::vector<Source> sources;
    for (int32_t q = 0; q < row; ++q) {
        const int32_t width = valueLayout(suggestion.table.rows[q].kind).width;
        if (suggestion.rows[q].outcome == SUGGEST_NONE || (width != 4 && width != 1)) {
            continue;
        }
        Source source = {q, width, {}};
        for (const Version &version : versions) {
            const ResolvedValue value = version.report.resolution.values.values[q];
            if (value == NOT_FOUND) {
                break;
            }
            source.values.push_back(static_cast<uint32_t>(value));
        }
        if (source.values.size() == versions.size()) {
            sources.push_back(source);
        }
    }
    // A value's four bytes before a single byte that may be its low one.
    std::stable_sort(sources.begin(), sources.end(),
                     [](const Source &a, const Source &b) { return a.width > b.width; });
    return sources;
}

// Judges one row, with the earlier rows as suggested; on a new row, puts
// it into the table and the indexes.
void suggestRow(Suggestion &suggestion, std::vector<Version> &versions, int32_t row) {
    const AddressSignature current = suggestion.table.rows[row];
    SuggestedRow &result = suggestion.rows[row];
    result.places.assign(versions.size(), OperandPlace{false, 0, 0});
    const int32_t width = valueLayout(current.kind).width;
    bool everywhere = true;
    bool anywhere = false;
    for (size_t i = 0; i < versions.size(); ++i) {
        versions[i].report = scanIndexed(versions[i].index, suggestion.table);
        const ScanLine &line = versions[i].report.lines[NAME_PROBE_COUNT + row];
        if (line.status == SCAN_OK) {
            const Operand &operand = versions[i].report.resolution.rows[row].operand;
            result.places[i] =
                OperandPlace{true, static_cast<int32_t>(operand.offset), static_cast<uint32_t>(operand.value)};
        }
        everywhere = everywhere && line.status == SCAN_OK;
        anywhere = anywhere || line.status == SCAN_OK;
    }
    if (everywhere) {
        result.outcome = SUGGEST_KEPT;
        return;
    }
    result.outcome = SUGGEST_NONE;
    if (width != 4 && width != 1) {
        result.reason = "its kind, " + std::to_string(current.kind) + ", reads no 4-byte or 1-byte operand";
        return;
    }
    result.reason = anywhere ? placesAround(versions, row, width, result.places)
                             : placesFromNearPlaces(versions, suggestion.table, row, result.places);
    if (!result.reason.empty()) {
        return;
    }
    const std::vector<Source> sources = sourcesBefore(suggestion, versions, row);
    Run before;
    Run after;
    const std::string beforeWhy = shortestRun(versions, result.places, width, sources, true, before);
    const std::string afterWhy = shortestRun(versions, result.places, width, sources, false, after);
    if (!beforeWhy.empty() && !afterWhy.empty()) {
        result.reason = "no run of " + std::to_string(SHORTEST_RUN) + " to " + std::to_string(LONGEST_RUN) +
                        " bytes: before the operand, " + beforeWhy + "; after it, " + afterWhy;
        return;
    }
    // The shorter side, and before it on a tie.
    const Run &run = beforeWhy.empty() && (!afterWhy.empty() || before.length <= after.length) ? before : after;
    AddressSignature made = {current.keyName, {}, run.length, 0, run.patchCount, {}, current.addRow11};
    made.kind = runKind(run, width);
    const GameImage first = versions[0].named.image;
    std::copy(first.bytes + runStart(run, result.places[0], width),
              first.bytes + runStart(run, result.places[0], width) + run.length, made.signature);
    std::copy(run.patches, run.patches + run.patchCount, made.patches);
    suggestion.table.rows[row] = made;
    result.outcome = SUGGEST_NEW;
    for (Version &version : versions) {
        addToIndex(version.index, made);
    }
}

}  // namespace

Suggestion suggestTable(const AddressTable &current, const std::vector<NamedImage> &images) {
    Suggestion suggestion = {current, {}, {}, {}};
    std::vector<Version> versions;
    for (const NamedImage &named : images) {
        versions.push_back(Version{named, buildExactIndex(named.image, current), {}, {}});
    }
    for (int32_t row = 0; row < ADDRESS_ROW_COUNT; ++row) {
        suggestRow(suggestion, versions, row);
    }
    std::vector<ExactIndex> indexes;
    for (Version &version : versions) {
        indexes.push_back(std::move(version.index));
    }
    checkSuggestion(suggestion, images, indexes);
    return suggestion;
}

// The check cannot fail on what suggestTable makes: a kept row was ok on
// every image with the rows before it as made, and rows after it do not
// change its search; a new row's bytes are, in each image, that image's
// bytes at its place (its patches hold that image's values of the rows
// they take them from), which occur there once. It is made all the same,
// as the report makes it, so that what is printed has been run.
void checkSuggestion(Suggestion &suggestion, const std::vector<NamedImage> &images, std::vector<ExactIndex> &indexes) {
    suggestion.check.clear();
    suggestion.failures.clear();
    for (size_t i = 0; i < images.size(); ++i) {
        const ScanReport report = scanIndexed(indexes[i], suggestion.table);
        for (int32_t row = 0; row < ADDRESS_ROW_COUNT; ++row) {
            const SuggestedRow &suggested = suggestion.rows[row];
            const ScanLine &line = report.lines[NAME_PROBE_COUNT + row];
            if (suggested.outcome == SUGGEST_NONE) {
                continue;
            }
            const std::string which = std::string(line.keyName) + " on " + images[i].name + ": ";
            if (line.status != SCAN_OK) {
                suggestion.failures.push_back(which + statusName(line.status));
            } else if (report.resolution.rows[row].operand.offset != suggested.places[i].offset) {
                suggestion.failures.push_back(
                    which + "reads " + hexValue(static_cast<uint32_t>(report.resolution.rows[row].operand.offset)) +
                    ", not its place " + hexValue(static_cast<uint32_t>(suggested.places[i].offset)));
            }
        }
        suggestion.check.push_back(report);
    }
}

const char *suggestOutcomeName(SuggestOutcome outcome) {
    switch (outcome) {
    case SUGGEST_KEPT:
        return "kept";
    case SUGGEST_NEW:
        return "new";
    case SUGGEST_NONE:
        return "none";
    }
    return "";
}

ExitCode suggestExitCode(const Suggestion &suggestion) {
    for (const SuggestedRow &row : suggestion.rows) {
        if (row.outcome == SUGGEST_NONE) {
            return EXIT_SOME_NOT_FOUND;
        }
    }
    return suggestion.failures.empty() ? EXIT_ALL_FOUND : EXIT_SOME_NOT_FOUND;
}
