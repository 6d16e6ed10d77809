#include "addrscan/suggest.h"

#include <algorithm>

#include "addrscan/suggest_runs.h"
#include "search/exact_index.h"

namespace {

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
    result.failure = RowFailure{FAILURE_NONE, -1, {}};
    result.guessed = false;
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
        result.failure = RowFailure{FAILURE_KIND, -1, {causeOf(CAUSE_KIND_WIDTH, -1, -1)}};
        result.failure.causes[0].counts[0] = current.kind;
        return;
    }
    result.guessed = !anywhere;
    result.failure = anywhere ? placesAround(versions, row, width, result.places)
                              : placesFromNearPlaces(versions, suggestion.table, row, result.places);
    if (result.failure.kind != FAILURE_NONE) {
        return;
    }
    const std::vector<Source> sources = sourcesBefore(suggestion, versions, row);
    std::vector<GameImage> images;
    for (const Version &version : versions) {
        images.push_back(version.named.image);
    }
    Run before;
    Run after;
    Cause beforeWhy;
    Cause afterWhy;
    const bool beforeMade = shortestRun(images, result.places, width, sources, true, &before, &beforeWhy);
    const bool afterMade = shortestRun(images, result.places, width, sources, false, &after, &afterWhy);
    if (!beforeMade && !afterMade) {
        result.failure = RowFailure{FAILURE_NO_RUN, -1, {beforeWhy, afterWhy}};
        return;
    }
    // The shorter side, and before it on a tie.
    const Run &run = beforeMade && (!afterMade || before.length <= after.length) ? before : after;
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
            const int64_t reads = report.resolution.rows[row].operand.offset;
            const int32_t image = static_cast<int32_t>(i);
            if (line.status != SCAN_OK) {
                suggestion.failures.push_back(CheckFailure{row, image, CHECK_NOT_OK, line.status, 0, 0});
            } else if (reads != suggested.places[i].offset) {
                suggestion.failures.push_back(
                    CheckFailure{row, image, CHECK_ELSEWHERE, line.status, reads, suggested.places[i].offset});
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
