// --suggest: each row judged and remade in row order, the margin against
// near copies held for all rows at once, and the check of what was made.
#include "suggest/suggest.h"

#include <algorithm>
#include <iterator>

#include "suggest/suggest_runs.h"
#include "report/instructions.h"
#include "search/exact_index.h"

namespace {

// The earlier rows that are kept, shortened or new, with a 4-byte or
// 1-byte operand and a value in every image: what a new row's patches may
// take.
std::vector<Source> sourcesBefore(const Suggestion &suggestion, const std::vector<SuggestImage> &versions,
                                  int32_t row) {
    std::vector<Source> sources;
    for (int32_t q = 0; q < row; ++q) {
        const int32_t width = valueLayout(suggestion.table.rows[q].kind).width;
        if (suggestion.rows[q].outcome == SUGGEST_NONE || (width != 4 && width != 1)) {
            continue;
        }
        Source source = {q, width, {}};
        for (const SuggestImage &version : versions) {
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

// The maps of data of the first image onto each other, for the addends of
// patches: null for the first.
std::vector<const DataMap *> dataMaps(const std::vector<SuggestImage> &versions) {
    std::vector<const DataMap *> maps;
    for (size_t i = 0; i < versions.size(); ++i) {
        maps.push_back(i == 0 ? nullptr : &versions[i].data);
    }
    return maps;
}

// The images of the versions.
std::vector<GameImage> imagesOf(const std::vector<SuggestImage> &versions) {
    std::vector<GameImage> images;
    for (const SuggestImage &version : versions) {
        images.push_back(version.named.image);
    }
    return images;
}

// The images as the map read them, their moving bytes zeroed; empty for
// an image with nothing decoded.
std::vector<GameImage> maskedImagesOf(const std::vector<SuggestImage> &versions) {
    std::vector<GameImage> masked;
    for (const SuggestImage &version : versions) {
        const std::vector<uint8_t> &bytes = version.code.bytes;
        masked.push_back(GameImage{bytes.data(), static_cast<int32_t>(bytes.size())});
    }
    return masked;
}

bool samePlaces(const std::vector<OperandPlace> &a, const std::vector<OperandPlace> &b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const OperandPlace &x, const OperandPlace &y) {
        return x.found == y.found && x.offset == y.offset;
    });
}

// A row made, whose run may yet have to give way to a longer one: the
// margin against near copies is held to once every row is made, for all
// rows at once.
struct Made {
    AddressSignature original;  // the row as it was before
    RowPlaces row;
    // Each side's runs that could be made, shortest first, before the
    // operand and after it; and the ones still in question there: from
    // `low` to `high`, of those shorter than its margin. A run of one
    // side that has no near copy has a longer one with none, and one that
    // has a near copy a shorter one with one: the first with none lies in
    // that range, or is the one at `high`.
    std::vector<Run> sides[2];
    size_t low[2];
    size_t high[2];
    // Where the near copies were, per side, for a row that has none left,
    // and the runs that had them.
    Cause nearCopy[2];
    RunAt nearRun[2];
    // For a row ok in every image: its matches in each, as it was (a row
    // whose matches agree stands at each of them, and they are no near
    // copies of it).
    std::vector<int32_t> matches;
    // Its own bytes as a run, where they have a near copy: which image.
    RunAt own;
    Cause ownCopy;
};

// Whether no byte of `run` at the row's places moves with other code, in
// any image, as the map reads them; false where an image has nothing
// decoded.
bool holdsNoMovingByte(const std::vector<SuggestImage> &versions, const RowPlaces &row, const Run &run) {
    for (size_t i = 0; i < versions.size(); ++i) {
        const std::vector<uint8_t> &masked = versions[i].code.bytes;
        if (masked.empty()) {
            return false;
        }
        const size_t start = static_cast<size_t>(runStart(run, row.places[i], row.width));
        if (!std::equal(masked.begin() + static_cast<std::ptrdiff_t>(start),
                        masked.begin() + static_cast<std::ptrdiff_t>(start + static_cast<size_t>(run.length)),
                        versions[i].named.image.bytes + start)) {
            return false;
        }
    }
    return true;
}

// The run of the two sides whose first choice there is at `index`: of one
// that holds no byte that moves with other code and one that does, the
// first, for a release later moves those bytes as the callee or the
// variable moves, and the run no longer holds; else the shorter (before
// the operand on a tie). Null where neither side has one.
const Run *bestOf(const std::vector<SuggestImage> &versions, const Made &made, const size_t index[2]) {
    const Run *best = nullptr;
    bool bestSteady = false;
    for (int32_t s = 0; s < 2; ++s) {
        const std::vector<Run> &runs = made.sides[s];
        if (index[s] >= runs.size()) {
            continue;
        }
        const bool steady = holdsNoMovingByte(versions, made.row, runs[index[s]]);
        if (best == nullptr || (steady && !bestSteady) ||
            (steady == bestSteady && runs[index[s]].length < best->length)) {
            best = &runs[index[s]];
            bestSteady = steady;
        }
    }
    return best;
}

// `entry` as the table's row `row`, and in every image's index, where the
// check and the rows after it search for it.
void putRow(Suggestion &suggestion, std::vector<SuggestImage> &versions, int32_t row, const AddressSignature &entry) {
    suggestion.table.rows[row] = entry;
    for (SuggestImage &version : versions) {
        addToIndex(version.index, entry);
    }
}

// The row of `run` at the row's places: the first image's bytes there.
AddressSignature rowOf(const std::vector<SuggestImage> &versions, const Run &run, const RowPlaces &row,
                       const AddressSignature &current) {
    AddressSignature made = {current.keyName, {}, run.length,      runKind(run, row.width),
                             run.patchCount,  {}, current.addRow11};
    const uint8_t *start = versions[0].named.image.bytes + runStart(run, row.places[0], row.width);
    std::copy(start, start + run.length, made.signature);
    std::copy(run.patches, run.patches + run.patchCount, made.patches);
    return made;
}

// What rowFromRuns makes: the row, or why there is none; and the choices
// that the margin may yet make for it.
struct FromRuns {
    bool made;
    AddressSignature row;
    RowFailure failure;
    Made making;
};

// The row made of the better of the two sides' runs (bestOf), at the
// row's places; with `terms.margin`, `making` holds its
// choices. The runs' lists are `listed` where it was made at these places,
// else made anew.
FromRuns rowFromRuns(const std::vector<SuggestImage> &versions, const RowPlaces &row, const RunTerms &terms,
                     const RunLists *listed, const AddressSignature &current) {
    const std::vector<GameImage> images = imagesOf(versions);
    const RunLists lists =
        listed != nullptr && listed->row.width == row.width && samePlaces(listed->row.places, row.places)
            ? *listed
            : listRuns(images, {row})[0];
    const BothSides both = shortestRuns(images, row, terms, lists);
    FromRuns result = {false, {}, RowFailure{FAILURE_NONE, -1, {}}, {}};
    if (!both.before.made && !both.after.made) {
        result.failure = RowFailure{FAILURE_NO_RUN, -1, {both.before.why, both.after.why}};
        return result;
    }
    Made &making = result.making;
    making = Made{current, row, {both.before.candidates, both.after.candidates}, {0, 0}, {0, 0},
                  {both.before.why, both.after.why}, {}, {}, {}, {}};
    for (int32_t s = 0; s < 2; ++s) {
        const std::vector<Run> &runs = making.sides[s];
        while (making.high[s] < runs.size() && fixedBytes(runs[making.high[s]]) < marginOf(row)) {
            ++making.high[s];
        }
    }
    const size_t first[2] = {0, 0};
    result.made = true;
    result.row = rowOf(versions, *bestOf(versions, making, first), row, current);
    return result;
}

// A row of the table as a run beside its operand of `width` bytes: true
// with *run where its kind reads right after or right before its match.
bool runOfRow(const AddressSignature &entry, int32_t width, Run *run) {
    const bool before = entry.kind == runKind(Run{true, 0, 0, {}}, width);
    if (!before && entry.kind != runKind(Run{false, 0, 0, {}}, width)) {
        return false;
    }
    *run = Run{before, entry.length, entry.patchCount, {}};
    std::copy(entry.patches, entry.patches + entry.patchCount, run->patches);
    return true;
}

// A row kept or shortened as it was, as a run beside its operand, where
// its bytes but its patches are fewer than its margin: what must have no
// near copy but at its matches. False for any other row.
bool ownRun(const Made &row, SuggestOutcome outcome, RunAt *at) {
    Run run;
    if ((outcome != SUGGEST_KEPT && outcome != SUGGEST_SHORTENED) || row.row.places.empty() ||
        !runOfRow(row.original, row.row.width, &run)) {
        return false;
    }
    *at = RunAt{row.row, run};
    return fixedBytes(run) < marginOf(row.row);
}

// Which of `runs` in question (`asked`), those without patches of rows
// whose value is checked, stand once in every image with the bytes that
// move with other code left out (`masked`): their near copies differ from
// them in a byte that does not move, code that differs, which the next
// release does not make the same by moving code. None where an image has
// nothing decoded.
std::vector<bool> steadyRuns(const std::vector<GameImage> &masked, const std::vector<RunAt> &runs,
                             const std::vector<bool> &asked) {
    std::vector<bool> steady(runs.size(), false);
    if (std::any_of(masked.begin(), masked.end(), [](const GameImage &image) { return image.size == 0; })) {
        return steady;
    }
    std::vector<RunAt> checked;
    std::vector<size_t> of;  // each checked run's index in `runs`
    for (size_t q = 0; q < runs.size(); ++q) {
        if (asked[q] && runs[q].run.patchCount == 0 && marginOf(runs[q].row) == MARGIN_LENGTH) {
            checked.push_back(runs[q]);
            of.push_back(q);
        }
    }
    const std::vector<bool> moving = standsOnlyByMovingBytes(masked, checked);
    for (size_t k = 0; k < checked.size(); ++k) {
        steady[of[k]] = !moving[k];
    }
    return steady;
}

// Holds every made row whose run is shorter than its margin to the
// margin, and every kept or shortened row whose own bytes have a near
// copy below it: the run must have no near copy in any image, or be one
// whose near copies all differ from it in a byte that does not move
// (steadyRuns). Each side's first such run is found by halving, the
// longest in question first (where it is not, neither is a shorter one:
// a shorter run has every copy that a longer one has), one pass over each
// image a round for all rows in question, until none is. Then the
// better of the two sides is taken (bestOf); a row that ends no shorter
// than it was is lengthened where its own bytes had a near copy and else
// stays as it was, and a new row with no run left is none: those rows are
// returned.
std::vector<int32_t> holdToMargin(Suggestion &suggestion, std::vector<SuggestImage> &versions,
                                  std::vector<Made> &making) {
    std::vector<int32_t> madeNone;
    const std::vector<GameImage> images = imagesOf(versions);
    const std::vector<GameImage> masked = maskedImagesOf(versions);
    // Whether a kept or shortened row's own bytes have a near copy: asked
    // in the first round, beside the longest runs of its sides, which count
    // only where they do.
    std::vector<bool> nearCopied(ADDRESS_ROW_COUNT, false);
    std::vector<bool> made(ADDRESS_ROW_COUNT, false);
    for (int32_t row = 0; row < ADDRESS_ROW_COUNT; ++row) {
        const SuggestOutcome outcome = suggestion.rows[row].outcome;
        made[static_cast<size_t>(row)] = outcome == SUGGEST_NEW || outcome == SUGGEST_SHORTENED;
    }
    for (bool first = true;; first = false) {
        // The run in question on each side of each row, and which it is.
        struct Asked {
            int32_t row;
            int32_t side;   // -1 for the row's own bytes
            size_t middle;  // the run in question: its index on that side
        };
        std::vector<RunAt> runs;
        std::vector<Asked> asked;
        for (int32_t row = 0; row < ADDRESS_ROW_COUNT; ++row) {
            const Made &row_ = making[static_cast<size_t>(row)];
            RunAt own;
            const bool askOwn = first && ownRun(row_, suggestion.rows[row].outcome, &own);
            if (askOwn) {
                runs.push_back(own);
                asked.push_back(Asked{row, -1, 0});
            }
            const bool inQuestion = made[static_cast<size_t>(row)] || askOwn;
            for (int32_t s = 0; s < 2 && inQuestion; ++s) {
                if (row_.low[s] < row_.high[s]) {
                    const size_t middle = first ? row_.high[s] - 1 : (row_.low[s] + row_.high[s]) / 2;
                    runs.push_back(RunAt{row_.row, row_.sides[s][middle]});
                    asked.push_back(Asked{row, s, middle});
                }
            }
        }
        if (runs.empty()) {
            break;
        }
        const std::vector<std::vector<int32_t>> counts = countNearCopies(images, runs);
        std::vector<bool> sides(asked.size(), false);
        for (size_t q = 0; q < asked.size(); ++q) {
            sides[q] = asked[q].side >= 0;
        }
        const std::vector<bool> steady = steadyRuns(masked, runs, sides);
        for (size_t q = 0; q < runs.size(); ++q) {
            const size_t row = static_cast<size_t>(asked[q].row);
            if (asked[q].side < 0) {
                const std::vector<int32_t> &matches = making[row].matches;
                for (size_t i = 0; i < counts[q].size(); ++i) {
                    if (!nearCopied[row] && counts[q][i] > matches[i]) {
                        making[row].own = runs[q];
                        Cause &copy = making[row].ownCopy;
                        copy = causeOf(CAUSE_SIDE_NEAR_COPY, static_cast<int32_t>(i), -1);
                        copy.run.length = fixedBytes(runs[q].run);
                        copy.run.below = marginOf(runs[q].row);
                    }
                    nearCopied[row] = nearCopied[row] || counts[q][i] > matches[i];
                }
                // A kept row whose bytes have one is held to the margin too.
                made[row] = made[row] || nearCopied[row];
            }
        }
        for (size_t q = 0; q < runs.size(); ++q) {
            Made &row_ = making[static_cast<size_t>(asked[q].row)];
            const int32_t s = asked[q].side;
            if (s < 0 || !made[static_cast<size_t>(asked[q].row)]) {
                continue;
            }
            const size_t middle = asked[q].middle;
            const auto copy = steady[q] ? counts[q].end()
                                        : std::find_if(counts[q].begin(), counts[q].end(),
                                                       [](int32_t count) { return count != 1; });
            if (copy == counts[q].end()) {
                row_.high[s] = middle;
            } else {
                row_.low[s] = middle + 1;
                Cause &near = row_.nearCopy[s];
                near = causeOf(CAUSE_SIDE_NEAR_COPY, static_cast<int32_t>(copy - counts[q].begin()), -1);
                near.run.length = fixedBytes(row_.sides[s][middle]);
                near.run.below = marginOf(row_.row);
                row_.nearRun[s] = RunAt{row_.row, row_.sides[s][middle]};
            }
        }
    }
    for (int32_t row = 0; row < ADDRESS_ROW_COUNT; ++row) {
        const Made &row_ = making[static_cast<size_t>(row)];
        SuggestedRow &result = suggestion.rows[row];
        if (!made[static_cast<size_t>(row)] ||
            (result.outcome != SUGGEST_KEPT && row_.low[0] == 0 && row_.low[1] == 0)) {
            continue;  // the first choice stands
        }
        const Run *run = bestOf(versions, row_, row_.low);
        AddressSignature final = row_.original;
        if (run == nullptr) {
            if (result.outcome == SUGGEST_NEW) {
                result.outcome = SUGGEST_NONE;
                result.failure = RowFailure{FAILURE_NO_RUN, -1, {row_.nearCopy[0], row_.nearCopy[1]}};
                madeNone.push_back(row);
            } else {
                result.outcome = SUGGEST_KEPT;
            }
        } else {
            final = rowOf(versions, *run, row_.row, row_.original);
            if (result.outcome != SUGGEST_NEW && final.length >= row_.original.length) {
                if (nearCopied[static_cast<size_t>(row)]) {
                    result.outcome = SUGGEST_LENGTHENED;
                } else {
                    final = row_.original;
                    result.outcome = SUGGEST_KEPT;
                }
            }
        }
        putRow(suggestion, versions, row, final);
    }
    // Where the near copies stand that lengthened a row or left it none.
    std::vector<RunAt> copied;
    std::vector<Cause *> causes;
    for (int32_t row = 0; row < ADDRESS_ROW_COUNT; ++row) {
        SuggestedRow &result = suggestion.rows[row];
        Made &row_ = making[static_cast<size_t>(row)];
        if (result.outcome == SUGGEST_LENGTHENED) {
            result.nearCopy = row_.ownCopy;
            copied.push_back(row_.own);
            causes.push_back(&result.nearCopy);
        }
        if (std::find(madeNone.begin(), madeNone.end(), row) != madeNone.end()) {
            for (int32_t s = 0; s < 2; ++s) {
                if (result.failure.causes[static_cast<size_t>(s)].code == CAUSE_SIDE_NEAR_COPY) {
                    copied.push_back(row_.nearRun[s]);
                    causes.push_back(&result.failure.causes[static_cast<size_t>(s)]);
                }
            }
        }
    }
    locateNearCopies(images, copied, causes);
    return madeNone;
}

// Holds every shortened row to bytes that do not move: where its run
// stands once in an image only by the bytes that move with other code
// (standsOnlyByMovingBytes), it is remade as the shortest longer run on
// its side that stands once without them, if that is shorter than the row
// was, and else kept as it was. The next release moves those bytes, and
// such a run then stands at a sibling; the row's own bytes were longer.
void holdShortenedToSteadyBytes(Suggestion &suggestion, std::vector<SuggestImage> &versions,
                                const std::vector<Made> &making) {
    const std::vector<GameImage> images = imagesOf(versions);
    std::vector<RunAt> runs;
    std::vector<int32_t> runRow;  // the row of each run
    for (int32_t row = 0; row < ADDRESS_ROW_COUNT; ++row) {
        const RowPlaces &places = making[static_cast<size_t>(row)].row;
        Run run;
        if (suggestion.rows[row].outcome != SUGGEST_SHORTENED ||
            !runOfRow(suggestion.table.rows[row], places.width, &run)) {
            continue;
        }
        for (const Run &longer : sameRunsFrom(images, places, run)) {
            runs.push_back(RunAt{places, longer});
            runRow.push_back(row);
        }
    }
    const std::vector<bool> moving = standsOnlyByMovingBytes(maskedImagesOf(versions), runs);
    for (size_t q = 0; q < runs.size();) {
        const int32_t row = runRow[q];
        size_t end = q;
        while (end < runs.size() && runRow[end] == row) {
            ++end;
        }
        if (moving[q]) {
            const Made &made = making[static_cast<size_t>(row)];
            size_t steady = q;
            while (steady < end && moving[steady]) {
                ++steady;
            }
            AddressSignature final = made.original;
            if (steady < end && runs[steady].run.length < made.original.length) {
                final = rowOf(versions, runs[steady].run, made.row, made.original);
            } else {
                suggestion.rows[row].outcome = SUGGEST_KEPT;
            }
            putRow(suggestion, versions, row, final);
        }
        q = end;
    }
}

// Holds the row's match in each image after the first where it is ok to
// the same code as there (matchHolds): where it is not, the image's place
// is taken back, for the rules to find, and the reason returned.
std::vector<Cause> refusals(std::vector<SuggestImage> &versions, int32_t row, const AddressSignature &entry,
                            std::vector<OperandPlace> &places) {
    std::vector<Cause> causes;
    // Whether the row is ok in an earlier image: the first where it is, the
    // source of its places, is held to nothing.
    bool sourceSeen = false;
    for (size_t i = 0; i < versions.size(); ++i) {
        Cause why;
        if (places[i].found && sourceSeen && !matchHolds(versions, row, places, i, entry.length, entry.kind, &why)) {
            causes.push_back(why);
            places[i].found = false;
        }
        sourceSeen = sourceSeen || places[i].found;
    }
    return causes;
}

// Judges one row, with the earlier rows as suggested; on a new or shortened
// row, puts it into the table and the indexes.
void suggestRow(Suggestion &suggestion, std::vector<SuggestImage> &versions, int32_t row, SuggestOptions options,
                const RunLists *listed, Made *making) {
    const AddressSignature current = suggestion.table.rows[row];
    SuggestedRow &result = suggestion.rows[row];
    result.places.assign(versions.size(), OperandPlace{false, 0, 0});
    result.oldLength = current.length;
    result.failure = RowFailure{FAILURE_NONE, -1, {}};
    result.notKept.clear();
    result.guessed = false;
    result.nearCopy = causeOf(CAUSE_SIDE_NEAR_COPY, -1, -1);
    result.was.clear();
    const int32_t width = valueLayout(current.kind).width;
    bool everywhere = true;
    bool anywhere = false;
    std::vector<int32_t> matches(versions.size(), 0);
    for (size_t i = 0; i < versions.size(); ++i) {
        versions[i].report = scanIndexed(versions[i].index, suggestion.table);
        const ScanLine &line = versions[i].report.lines[NAME_PROBE_COUNT + row];
        matches[i] = line.matches;
        result.was.push_back(line.status);
        if (line.status == SCAN_OK) {
            const Operand &operand = versions[i].report.resolution.rows[row].operand;
            result.places[i] =
                OperandPlace{true, static_cast<int32_t>(operand.offset), static_cast<uint32_t>(operand.value)};
        }
        everywhere = everywhere && line.status == SCAN_OK;
        anywhere = anywhere || line.status == SCAN_OK;
    }
    // Kept means the same code: where its code went, reading the variable
    // its value named. A row ok in some images only is held so too, in each
    // of them, before its places there are taken from its matches.
    // What held it to where its code went refused, said for a row ok
    // everywhere and for one made anew alike.
    const std::vector<Cause> refused = refusals(versions, row, current, result.places);
    result.notKept = refused;
    everywhere = everywhere && refused.empty();
    const auto put = [&](const AddressSignature &made, SuggestOutcome outcome) {
        putRow(suggestion, versions, row, made);
        result.outcome = outcome;
    };
    const std::vector<Source> sources = sourcesBefore(suggestion, versions, row);
    if (everywhere) {
        result.outcome = SUGGEST_KEPT;
        // A row that no run can be made for, or none shorter, stays.
        if (!options.keep && (width == 4 || width == 1)) {
            const FromRuns runs =
                rowFromRuns(versions, RowPlaces{result.places, width}, RunTerms{sources, true, dataMaps(versions)},
                            listed, current);
            if (runs.made) {
                // A row no shorter stays as it is, unless the margin finds
                // a near copy of its own bytes (holdToMargin).
                *making = runs.making;
                making->matches = matches;
            }
            if (runs.made && runs.row.length < current.length) {
                put(runs.row, SUGGEST_SHORTENED);
            }
        }
        return;
    }
    result.outcome = SUGGEST_NONE;
    if (width != 4 && width != 1) {
        result.failure = RowFailure{FAILURE_KIND, -1, {causeOf(CAUSE_KIND_WIDTH, -1, -1)}};
        result.failure.causes[0].kind = current.kind;
        return;
    }
    result.guessed = !anywhere;
    result.failure = anywhere ? placesAround(versions, row, width, result.places)
                              : placesFromNearPlaces(versions, suggestion.table, row, result.places);
    if (result.failure.kind != FAILURE_NONE) {
        return;
    }
    // A row that reads -1 anywhere is no row: the updater takes it for one
    // not found, and the check would fail on it.
    for (size_t i = 0; i < result.places.size(); ++i) {
        if (result.places[i].found && result.places[i].value == UINT32_MAX) {
            Cause cause = causeOf(CAUSE_MINUS_ONE, static_cast<int32_t>(i), -1);
            cause.value.place = result.places[i].offset;
            cause.value.read = result.places[i].value;
            result.failure = RowFailure{FAILURE_NO_PLACE, static_cast<int32_t>(i), {cause}};
            return;
        }
    }
    const FromRuns runs =
        rowFromRuns(versions, RowPlaces{result.places, width}, RunTerms{sources, !options.keep, dataMaps(versions)},
                    listed, current);
    if (runs.made) {
        *making = runs.making;
        put(runs.row, SUGGEST_NEW);
    } else {
        result.failure = runs.failure;
    }
}

// Whether a row of `table` takes a patch from row `source`.
bool patchSource(const AddressTable &table, int32_t source) {
    return std::any_of(std::begin(table.rows), std::end(table.rows), [&](const AddressSignature &row) {
        return std::any_of(row.patches, row.patches + row.patchCount,
                           [&](const SignaturePatch &patch) { return patch.sourceRow == source; });
    });
}

}  // namespace

std::vector<SuggestImage> prepareImages(const std::vector<NamedImage> &images, const AddressTable &table) {
    std::vector<SuggestImage> versions;
    for (const NamedImage &named : images) {
        versions.push_back(SuggestImage{
            named, buildExactIndex(named.image, table), {}, {}, readSections(named.image), ImageMap{}, {}, {}, {}, {}});
    }
    std::vector<GameImage> bytes;
    std::vector<ImageSections> sections;
    for (const SuggestImage &version : versions) {
        bytes.push_back(version.named.image);
        sections.push_back(version.sections);
    }
    VersionMaps maps = mapVersions(bytes, sections);
    for (size_t i = 0; i < versions.size(); ++i) {
        versions[i].map = std::move(maps.maps[i]);
        versions[i].data = std::move(maps.data[i]);
        versions[i].alike = std::move(maps.named[i]);
        versions[i].code = std::move(maps.code[i]);
        versions[i].imports = std::move(maps.imports[i]);
    }
    return versions;
}

Suggestion suggestTable(const AddressTable &current, const std::vector<NamedImage> &images, SuggestOptions options) {
    std::vector<SuggestImage> versions = prepareImages(images, current);
    // The runs of the rows that work in every image as they stand, which
    // are remade short at those places, listed for them all in one pass
    // over each image.
    std::vector<RowPlaces> working;
    std::vector<int32_t> listedAs(ADDRESS_ROW_COUNT, -1);
    if (!options.keep) {
        std::vector<ScanReport> reports;
        for (SuggestImage &version : versions) {
            reports.push_back(scanIndexed(version.index, current));
        }
        for (int32_t row = 0; row < ADDRESS_ROW_COUNT; ++row) {
            RowPlaces places = {{}, valueLayout(current.rows[row].kind).width};
            for (const ScanReport &report : reports) {
                if (report.lines[NAME_PROBE_COUNT + row].status == SCAN_OK) {
                    const Operand &operand = report.resolution.rows[row].operand;
                    places.places.push_back(OperandPlace{true, static_cast<int32_t>(operand.offset), 0});
                }
            }
            if (places.places.size() == versions.size() && (places.width == 4 || places.width == 1)) {
                listedAs[static_cast<size_t>(row)] = static_cast<int32_t>(working.size());
                working.push_back(places);
            }
        }
    }
    const std::vector<RunLists> lists = listRuns(imagesOf(versions), working);
    // A row that the margin makes none keeps its bytes as they were: no row
    // may hold its value as a patch, which that row would not find. Where a
    // row does, the rows are judged again from the start with that row none
    // as it ended, until no row does (each time one more row is settled).
    std::vector<bool> settled(ADDRESS_ROW_COUNT, false);
    std::vector<SuggestedRow> settledAs(ADDRESS_ROW_COUNT);
    for (;;) {
        Suggestion suggestion = {current, {}, {}, {}, {}, {}, {}, {}};
        std::vector<Made> made(ADDRESS_ROW_COUNT);
        for (int32_t row = 0; row < ADDRESS_ROW_COUNT; ++row) {
            if (settled[static_cast<size_t>(row)]) {
                suggestion.rows[row] = settledAs[static_cast<size_t>(row)];
                continue;
            }
            const int32_t listed = listedAs[static_cast<size_t>(row)];
            suggestRow(suggestion, versions, row, options, listed < 0 ? nullptr : &lists[static_cast<size_t>(listed)],
                       &made[static_cast<size_t>(row)]);
        }
        const std::vector<int32_t> madeNone =
            options.keep ? std::vector<int32_t>{} : holdToMargin(suggestion, versions, made);
        if (!options.keep) {
            holdShortenedToSteadyBytes(suggestion, versions, made);
        }
        bool again = false;
        for (const int32_t none : madeNone) {
            if (patchSource(suggestion.table, none)) {
                settled[static_cast<size_t>(none)] = true;
                settledAs[static_cast<size_t>(none)] = suggestion.rows[none];
                again = true;
            }
        }
        if (!again) {
            checkSuggestion(suggestion, versions);
            for (const SuggestImage &version : versions) {
                suggestion.functions.push_back(version.code.functions);
                suggestion.stretches.push_back(toldStretches(version.map));
            }
            return suggestion;
        }
    }
}

// The check cannot fail on what suggestTable makes: a kept, shortened or
// lengthened row was ok on every image with the rows before it as made,
// where its code went, and rows after it do not change its search; a new
// row's bytes are, in each image, that image's bytes at its place (its
// patches hold that image's values of the rows they take them from), which
// occur there once, its places passed the same checks, and none reads -1.
// It is made all the same, as the report makes it, so that what is printed
// has been run.
void checkSuggestion(Suggestion &suggestion, std::vector<SuggestImage> &versions) {
    suggestion.check.clear();
    suggestion.failures.clear();
    suggestion.givenUp.clear();
    suggestion.checked = CheckCounts{0, 0, 0, 0};
    for (const SuggestedRow &row : suggestion.rows) {
        suggestion.checked.rows += row.outcome != SUGGEST_NONE;
    }
    std::vector<ScanReport> reports;
    std::vector<NamedImage> images;
    std::vector<ImageSections> sections;
    std::vector<Carriers> carriers(versions.size());
    for (size_t i = 0; i < versions.size(); ++i) {
        reports.push_back(scanIndexed(versions[i].index, suggestion.table));
        images.push_back(versions[i].named);
        sections.push_back(versions[i].sections);
        carriers[i] = i == 0 ? Carriers{} : carriersOf(versions, i);
    }
    // As the report across versions holds them: a row given up whose bytes
    // still match where nothing proves its code went is not ok there.
    markAcross(reports, images, sections, carriers);
    for (size_t i = 0; i < versions.size(); ++i) {
        const ScanReport &report = reports[i];
        for (int32_t row = 0; row < ADDRESS_ROW_COUNT; ++row) {
            const SuggestedRow &suggested = suggestion.rows[row];
            const ScanLine &line = report.lines[NAME_PROBE_COUNT + row];
            if (suggested.outcome == SUGGEST_NONE) {
                if (line.status == SCAN_MOVED || line.status == SCAN_UNPROVEN) {
                    suggestion.givenUp.push_back(GivenUpMatch{row, static_cast<int32_t>(i), line.status});
                }
                continue;
            }
            const Operand &operand = report.resolution.rows[row].operand;
            const uint32_t value = static_cast<uint32_t>(operand.value);
            const int32_t image = static_cast<int32_t>(i);
            CheckFailure failure = {row, image, CHECK_NOT_OK, line.status, operand.offset,
                                    suggested.places[i].offset, value, 0};
            if (line.status != SCAN_OK) {
                suggestion.failures.push_back(failure);
                continue;
            }
            if (operand.offset != suggested.places[i].offset) {
                failure.problem = CHECK_ELSEWHERE;
                suggestion.failures.push_back(failure);
                continue;
            }
            if (i == 0) {
                continue;
            }
            ++suggestion.checked.laterPlaces;
            int64_t went = 0;
            const int64_t first = reports[0].resolution.rows[row].operand.offset;
            if (whereCodeWent(versions, i, first, operand.width, &went)) {
                ++suggestion.checked.mapped;
                if (went != operand.offset) {
                    failure.problem = CHECK_NOT_MAPPED;
                    failure.place = went;
                    suggestion.failures.push_back(failure);
                    continue;
                }
            }
            Cause why;
            bool checked = false;
            const Operand &firstOperand = reports[0].resolution.rows[row].operand;
            const bool holds = operand.width != 4 ||
                               valueNamesItsVariable(
                                   versions, ValueIn{0, firstOperand.offset, static_cast<uint32_t>(firstOperand.value)},
                                   ValueIn{i, operand.offset, value}, &checked, &why);
            suggestion.checked.valuesChecked += checked;
            if (!holds) {
                failure.problem = CHECK_VALUE;
                failure.expected = why.value.wentTo;
                suggestion.failures.push_back(failure);
            }
        }
    }
    suggestion.check = reports;
}

bool remade(SuggestOutcome outcome) {
    return outcome == SUGGEST_SHORTENED || outcome == SUGGEST_LENGTHENED || outcome == SUGGEST_NEW;
}

ExitCode suggestExitCode(const Suggestion &suggestion) {
    for (const SuggestedRow &row : suggestion.rows) {
        if (row.outcome == SUGGEST_NONE) {
            return EXIT_SOME_NOT_FOUND;
        }
    }
    return suggestion.failures.empty() ? EXIT_ALL_FOUND : EXIT_SOME_NOT_FOUND;
}

void decodeMadeRows(Suggestion &suggestion, const std::vector<NamedImage> &images,
                    const std::vector<ImageSections> &sections) {
    for (int32_t row = 0; row < ADDRESS_ROW_COUNT; ++row) {
        SuggestedRow &made = suggestion.rows[row];
        if (!remade(made.outcome) || made.places.empty() || !made.places[0].found) {
            continue;
        }
        const AddressSignature &entry = suggestion.table.rows[row];
        const int64_t operand = made.places[0].offset;
        const int64_t match = matchFor(operand, entry.length, entry.kind);
        const int32_t width = valueLayout(entry.kind).width;
        made.code = decodeCovering(images[0].image, sections[0], std::min(match, operand),
                                   std::max(match + entry.length, operand + width));
    }
}
