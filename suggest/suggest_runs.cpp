#include "suggest/suggest_runs.h"

#include <algorithm>
#include <array>

#include "search/near_search.h"

namespace {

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

Cause sideCause(FailureCause code, size_t image) { return causeOf(code, static_cast<int32_t>(image), -1); }

// Classifies the `length` bytes on one side of the operand.
SideBytes classifySide(const std::vector<GameImage> &images, const RowPlaces &row, const RunTerms &terms,
                       bool before, int32_t length) {
    const std::vector<Source> &sources = terms.sources;
    SideBytes side = {before, length, {}, {}, {}};
    // The window is the longest run: the shorter ones end at the operand
    // before it, and start at it after it.
    const Run window = {before, length, 0, {}};
    std::vector<int32_t> starts;
    for (size_t i = 0; i < images.size(); ++i) {
        starts.push_back(runStart(window, row.places[i], row.width));
    }
    const auto byteIn = [&](size_t i, int32_t w) { return images[i].bytes[starts[i] + w]; };
    // The 32-bit value of the four bytes from w on.
    const auto wordIn = [&](size_t i, int32_t w) {
        return static_cast<uint32_t>(readLittleEndian(images[i].bytes + starts[i] + w, 4));
    };
    side.fits.assign(static_cast<size_t>(length), std::vector<Fit>(sources.size(), Fit{false, false, 0}));
    for (int32_t w = 0; w < length; ++w) {
        for (size_t i = images.size(); i-- > 1;) {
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
            for (size_t i = 0; i < images.size(); ++i) {
                const uint32_t word = sourceWidth == 4 ? wordIn(i, w) : byteIn(i, w);
                same = same && word == (sourceWidth == 4 ? wordIn(0, w) : byteIn(0, w));
                plain = plain && word == (sources[s].values[i] & mask);
                moved = moved && word == sources[s].values[i] + addend;
            }
            const int32_t signedAddend = static_cast<int32_t>(addend);
            const bool addresses = std::all_of(sources[s].values.begin(), sources[s].values.end(),
                                               [](uint32_t value) { return value >= LOWEST_ADDRESS; });
            fit.plain = plain;
            // Where a map of data shows something between the value and the
            // bytes that moved otherwise, they are two objects.
            const bool oneObjectEverywhere =
                std::all_of(terms.data.begin(), terms.data.end(), [&](const DataMap *data) {
                    return data == nullptr || oneObject(*data, sources[s].values[0], sources[s].values[0] + addend);
                });
            fit.withAddend = sourceWidth == 4 && addresses && moved && !same && signedAddend != 0 &&
                             signedAddend >= -SUGGESTED_ADDEND && signedAddend <= SUGGESTED_ADDEND &&
                             oneObjectEverywhere;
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
// that fits with an addend. Returns true when every other byte is the same
// in every image and there are at most two patches, or false with what is
// wrong: the differing byte nearest the operand, or how many patches it
// would need.
bool readPatches(const SideBytes &side, const std::vector<Source> &sources, Run &run, Cause *why) {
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
        *why = sideCause(CAUSE_SIDE_DIFFERS, side.differingImage[nearest]);
        why->run.byte = side.before ? side.length - nearest : nearest + 1;
        why->other = 0;  // the first image, whose bytes the others' are held to
        return false;
    }
    if (found > MAX_PATCHES) {
        *why = sideCause(CAUSE_SIDE_PATCHES, 0);
        why->image = -1;
        why->run.patches = found;
        why->run.most = MAX_PATCHES;
        return false;
    }
    run.patchCount = found;
    return true;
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
int32_t listOccurrences(const std::vector<GameImage> &images, const RowPlaces &row, const Run &run,
                        std::vector<std::vector<int32_t>> &occurrences) {
    occurrences.assign(images.size(), {});
    for (size_t i = 0; i < images.size(); ++i) {
        const GameImage image = images[i];
        const int32_t start = runStart(run, row.places[i], row.width);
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
void narrowOccurrences(const std::vector<GameImage> &images, const RowPlaces &row, const Run &run,
                       std::vector<std::vector<int32_t>> &occurrences) {
    for (size_t i = 0; i < images.size(); ++i) {
        const GameImage image = images[i];
        const int32_t start = runStart(run, row.places[i], row.width);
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

}  // namespace

ExtractKind runKind(const Run &run, int32_t width) { return operandKind(width, run.before); }

int32_t runStart(const Run &run, const OperandPlace &place, int32_t width) {
    return static_cast<int32_t>(matchFor(place.offset, run.length, runKind(run, width)));
}

namespace {

// One side's search: its room, its bytes, and what the pass found.
struct SideSearch {
    bool before;
    int32_t longest;   // the longest run there is room for in every image
    size_t shortImage; // the image with the least room
    SideBytes side;
    int32_t hopeless;
    const SideLists *lists;
};

// The room on one side of the operand in every image: the longest run
// there is room for, and the image with the least.
int32_t roomOnSide(const std::vector<GameImage> &images, const RowPlaces &row, bool before, size_t *shortImage) {
    int32_t longest = LONGEST_RUN;
    *shortImage = 0;
    for (size_t i = 0; i < images.size(); ++i) {
        // Where a run of no bytes on this side would start: the room is
        // what lies between it and the image's end on that side.
        const int32_t edge = runStart(Run{before, 0, 0, {}}, row.places[i], row.width);
        const int32_t room = before ? edge : images[i].size - edge;
        if (room < longest) {
            longest = room;
            *shortImage = i;
        }
    }
    return longest;
}

// The near copies' query: every place where all of the run's bytes but one
// at most agree with it, counted.
NearQuery nearCopyQuery(const uint8_t *run, int32_t length) {
    NearQuery query = nearQuery(run, length, length - 1, KEEP_COUNT);
    return query;
}

// The run made on one side from the pass's lists: the shortest length whose
// run's patches readPatches accepts, that occurs once in every image and,
// below its margin (marginOf), has no near copy in any image.
bool runOnSide(const std::vector<GameImage> &images, const RowPlaces &row, const RunTerms &terms, SideSearch &search,
               std::vector<Run> &candidates, Cause *why) {
    const std::vector<Source> &sources = terms.sources;
    const int32_t longest = search.longest;
    const SideBytes &side = search.side;
    Run run;
    const auto longestRun = [&] {
        run = Run{search.before, longest, 0, {}};
        if (readPatches(side, sources, run, why)) {
            candidates.push_back(run);
        }
        return !candidates.empty();
    };
    // The shortest run's occurrences, as the pass listed them; where they
    // are too many, the first length whose occurrences list. A longer run
    // occurs only where a shorter one does, so the lengths that list are
    // those from one on: the longest that may be made is tried first (in
    // code of one repeated pattern none lists, and one pass says so), then
    // the first is found by halving, one pass over each image a length.
    const SideLists &lists = *search.lists;
    std::vector<std::vector<int32_t>> occurrences;
    run = Run{search.before, SHORTEST_RUN, 0, {}};
    const auto first = std::find(lists.crowded.begin(), lists.crowded.end(), true);
    if (first == lists.crowded.end()) {
        occurrences = lists.occurrences;
    } else if (longest == SHORTEST_RUN) {
        *why = sideCause(CAUSE_SIDE_CROWDED, static_cast<size_t>(first - lists.crowded.begin()));
        why->run.length = run.length;
        why->run.most = MAX_EVERY_PLACE;
        return false;
    } else {
        const int32_t last = std::min(longest, search.hopeless - 1);  // the longest worth listing
        run.length = last;
        const int32_t crowded = last > SHORTEST_RUN ? listOccurrences(images, row, run, occurrences) : 0;
        if (crowded >= 0 && last == longest) {
            *why = sideCause(CAUSE_SIDE_CROWDED, static_cast<size_t>(crowded));
            why->run.length = run.length;
            why->run.most = MAX_EVERY_PLACE;
            return false;
        }
        if (crowded >= 0) {
            run.length = std::max(search.hopeless, SHORTEST_RUN + 1);  // none worth making lists
        } else {
            int32_t low = SHORTEST_RUN + 1;  // the lengths below it are crowded; `last` lists
            std::vector<std::vector<int32_t>> shorter;
            for (int32_t high = last; low < high;) {
                run.length = (low + high) / 2;
                if (listOccurrences(images, row, run, shorter) < 0) {
                    high = run.length;
                    occurrences.swap(shorter);
                } else {
                    low = run.length + 1;
                }
            }
            run.length = low;
        }
    }
    // With the margin, every run that could be made from the shortest on,
    // up to the first as long as its margin or more: their near copies are
    // counted later, for all rows at once.
    // The last run that occurred twice: where a byte then differs, why no
    // shorter run was made.
    Cause twice = sideCause(CAUSE_SIDE_TWICE, 0);
    twice.run.length = 0;
    const auto withShorter = [&](bool made) {
        if (!made && why->code == CAUSE_SIDE_DIFFERS && twice.run.length > 0) {
            why->run.shorterLength = twice.run.length;
            why->run.shorterPlace = twice.run.place;
            why->run.shorterImage = twice.image;
        }
        return made;
    };
    for (const int32_t listed = run.length;; ++run.length) {
        if (run.length >= search.hopeless) {
            return candidates.empty() ? withShorter(longestRun()) : true;
        }
        if (run.length > listed) {
            narrowOccurrences(images, row, run, occurrences);
        }
        Cause failed;
        bool made = readPatches(side, sources, run, &failed);
        for (size_t i = 0; i < images.size() && made; ++i) {
            if (occurrences[i].size() != 1) {
                failed = sideCause(CAUSE_SIDE_TWICE, i);
                failed.run.length = run.length;
                // The other place: occurrences stand by a run's end before
                // the operand, by its start after it.
                const int32_t own = run.before ? row.places[i].offset : row.places[i].offset + row.width;
                for (const int32_t at : occurrences[i]) {
                    if (at != own) {
                        failed.run.place = run.before ? at - run.length : at;
                        break;
                    }
                }
                made = false;
                twice = failed;
            }
        }
        if (made) {
            candidates.push_back(run);
        } else if (candidates.empty()) {
            *why = failed;
        }
        if ((made && (!terms.margin || fixedBytes(run) >= marginOf(row))) || run.length == longest) {
            return withShorter(!candidates.empty());
        }
    }
}

}  // namespace

int32_t marginOf(const RowPlaces &row) {
    const bool address =
        row.width == 4 && std::all_of(row.places.begin(), row.places.end(),
                                      [](const OperandPlace &place) { return place.value >= LOWEST_ADDRESS; });
    return address ? MARGIN_LENGTH : OFFSET_MARGIN_LENGTH;
}

int32_t fixedBytes(const Run &run) {
    int32_t fixed = run.length;
    for (int32_t p = 0; p < run.patchCount; ++p) {
        fixed -= run.patches[p].width;
    }
    return fixed;
}

std::vector<RunLists> listRuns(const std::vector<GameImage> &images, const std::vector<RowPlaces> &rows) {
    std::vector<RunLists> lists(rows.size());
    // Per row and side, whether there is room for the shortest run.
    std::vector<std::array<bool, 2>> roomy(rows.size());
    for (size_t r = 0; r < rows.size(); ++r) {
        lists[r].row = rows[r];
        for (int32_t s = 0; s < 2; ++s) {
            size_t shortImage = 0;
            roomy[r][static_cast<size_t>(s)] = roomOnSide(images, rows[r], s == 0, &shortImage) >= SHORTEST_RUN;
            SideLists &side = lists[r].sides[s];
            side.occurrences.assign(images.size(), {});
            side.crowded.assign(images.size(), false);
        }
    }
    for (size_t i = 0; i < images.size(); ++i) {
        std::vector<NearQuery> queries;
        for (size_t r = 0; r < rows.size(); ++r) {
            for (int32_t s = 0; s < 2; ++s) {
                if (roomy[r][static_cast<size_t>(s)]) {
                    const Run run = {s == 0, SHORTEST_RUN, 0, {}};
                    const uint8_t *bytes = images[i].bytes + runStart(run, rows[r].places[i], rows[r].width);
                    queries.push_back(nearQuery(bytes, SHORTEST_RUN, SHORTEST_RUN, 0));
                }
            }
        }
        const std::vector<NearResult> results = searchNear(images[i], queries);
        size_t q = 0;
        for (size_t r = 0; r < rows.size(); ++r) {
            for (int32_t s = 0; s < 2; ++s) {
                if (!roomy[r][static_cast<size_t>(s)]) {
                    continue;
                }
                SideLists &side = lists[r].sides[s];
                side.crowded[i] = results[q].overflow;
                for (const NearPlace &place : results[q].places) {
                    side.occurrences[i].push_back(s == 0 ? place.offset + SHORTEST_RUN : place.offset);
                }
                ++q;
            }
        }
    }
    return lists;
}

std::vector<std::vector<int32_t>> countNearCopies(const std::vector<GameImage> &images,
                                                  const std::vector<RunAt> &runs) {
    std::vector<std::vector<int32_t>> counts(runs.size(), std::vector<int32_t>(images.size(), 0));
    for (size_t i = 0; i < images.size() && !runs.empty(); ++i) {
        std::vector<NearQuery> queries;
        for (const RunAt &at : runs) {
            const uint8_t *bytes = images[i].bytes + runStart(at.run, at.row.places[i], at.row.width);
            queries.push_back(nearCopyQuery(bytes, at.run.length));
        }
        const std::vector<NearResult> results = searchNear(images[i], queries);
        for (size_t r = 0; r < runs.size(); ++r) {
            counts[r][i] = results[r].count;
        }
    }
    return counts;
}

std::vector<Run> sameRunsFrom(const std::vector<GameImage> &images, const RowPlaces &row, const Run &run) {
    std::vector<Run> runs;
    size_t shortImage = 0;
    const int32_t longest = roomOnSide(images, row, run.before, &shortImage);
    if (run.patchCount > 0 || run.length > longest) {
        return runs;
    }
    const SideBytes side = classifySide(images, row, RunTerms{{}, false, {}}, run.before, longest);
    for (Run longer = run; longer.length <= longest; ++longer.length) {
        Cause unused;
        if (!readPatches(side, {}, longer, &unused)) {
            break;
        }
        runs.push_back(longer);
    }
    return runs;
}

std::vector<bool> standsOnlyByMovingBytes(const std::vector<GameImage> &masked, const std::vector<RunAt> &runs) {
    std::vector<bool> moving(runs.size(), false);
    for (size_t i = 0; i < masked.size() && !runs.empty(); ++i) {
        if (masked[i].size == 0) {
            continue;
        }
        std::vector<NearQuery> queries;
        for (const RunAt &at : runs) {
            const uint8_t *bytes = masked[i].bytes + runStart(at.run, at.row.places[i], at.row.width);
            queries.push_back(nearQuery(bytes, at.run.length, at.run.length, KEEP_COUNT));
        }
        const std::vector<NearResult> results = searchNear(masked[i], queries);
        for (size_t r = 0; r < runs.size(); ++r) {
            moving[r] = moving[r] || results[r].count > 1;
        }
    }
    return moving;
}

void locateNearCopies(const std::vector<GameImage> &images, const std::vector<RunAt> &runs,
                      const std::vector<Cause *> &causes) {
    for (size_t i = 0; i < images.size(); ++i) {
        std::vector<NearQuery> queries;
        std::vector<size_t> asked;
        for (size_t k = 0; k < runs.size(); ++k) {
            if (causes[k]->image == static_cast<int32_t>(i)) {
                const RunAt &at = runs[k];
                const uint8_t *bytes = images[i].bytes + runStart(at.run, at.row.places[i], at.row.width);
                queries.push_back(nearQuery(bytes, at.run.length, at.run.length - 1, MAX_KEPT_PLACES));
                asked.push_back(k);
            }
        }
        if (queries.empty()) {
            continue;
        }
        const std::vector<NearResult> results = searchNear(images[i], queries);
        for (size_t q = 0; q < asked.size(); ++q) {
            const RunAt &at = runs[asked[q]];
            // Best first: the run itself and its own matches agree whole.
            for (const NearPlace &place : results[q].places) {
                if (place.agreeing < at.run.length) {
                    causes[asked[q]]->run.place = place.offset;
                    break;
                }
            }
        }
    }
}

// Both sides are searched together: their room and bytes first, then the
// occurrences of the shortest runs on both sides, from `lists` (which
// listRuns made at these places), narrowed as a run grows. A run so short that it occurs too often to list occurs more than
// once: the lists start with the first length that is rarer. Runs that
// hold a byte no patch can cover are not looked for: what is wrong with
// them is what is wrong with the longest.
BothSides shortestRuns(const std::vector<GameImage> &images, const RowPlaces &row, const RunTerms &terms,
                       const RunLists &lists) {
    BothSides both;
    SideRun *runs[2] = {&both.before, &both.after};
    for (int32_t s = 0; s < 2; ++s) {
        SideSearch search = {s == 0, 0, 0, {}, 0, &lists.sides[s]};
        search.longest = roomOnSide(images, row, search.before, &search.shortImage);
        SideRun &result = *runs[s];
        if (search.longest < SHORTEST_RUN) {
            result.made = false;
            result.why = sideCause(CAUSE_SIDE_NO_ROOM, search.shortImage);
            result.why.run.room = search.longest;
            continue;
        }
        search.side = classifySide(images, row, terms, search.before, search.longest);
        search.hopeless = hopelessFrom(search.side, terms.sources);
        result.candidates.clear();
        result.made = runOnSide(images, row, terms, search, result.candidates, &result.why);
    }
    return both;
}
