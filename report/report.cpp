// The report: a table run over one image through its index, the closest
// places of the rows that are not ok, and the lines moved across versions.
#include "report/report.h"

#include <algorithm>
#include <cstring>

#include "search/exact_index.h"
#include "search/image_map.h"
#include "search/image_sections.h"

namespace {

// The status of a row from its resolution and whether its matches agree.
ScanStatus rowStatus(RowOutcome outcome, bool valuesDiffer) {
    switch (outcome) {
    case ROW_FOUND:
        return valuesDiffer ? SCAN_AMBIGUOUS : SCAN_OK;
    case ROW_OPERAND_MINUS_ONE:
    case ROW_SUM_MINUS_ONE:
        return SCAN_OPERAND_MINUS_ONE;
    default:
        return SCAN_NOT_FOUND;
    }
}

// True when two of the matches hold different operands. Row 6's signature,
// for one, begins row 7's, so it matches twice with one value.
bool matchesDisagree(GameImage image, const std::vector<int32_t> &matches, const AddressSignature &entry) {
    const Operand first = operandBeside(image, matches[0], entry.length, entry.kind);
    for (const int32_t offset : matches) {
        const Operand other = operandBeside(image, offset, entry.length, entry.kind);
        if (first.inside != other.inside || first.value != other.value) {
            return true;
        }
    }
    return false;
}

// The count of a row too common to index: its signature and, beside it,
// its first match's operand bytes where they lie inside, the signature's
// bytes counted alone too (as the inner count). Sets *lead to how far the
// query starts before the match.
NearQuery rowCountQuery(GameImage image, const AddressSignature &entry, const RowFacts &facts, int64_t *lead) {
    const Operand &operand = facts.operand;
    const bool withOperand = operand.inside && operand.width > 0;
    const int64_t match = facts.matchOffset;
    const int64_t start = withOperand ? std::min<int64_t>(match, operand.offset) : match;
    const int64_t end =
        withOperand ? std::max<int64_t>(match + entry.length, operand.offset + operand.width) : match + entry.length;
    NearQuery query = nearQuery(image.bytes + start, static_cast<int32_t>(end - start), 1, KEEP_COUNT);
    query.minimum = 0;
    for (int32_t i = 0; i < query.span; ++i) {
        const int64_t at = start + i;
        query.inner[i] = at >= match && at < match + entry.length;
        query.counted[i] =
            query.inner[i] || (withOperand && at >= operand.offset && at < operand.offset + operand.width);
        query.minimum += query.counted[i];
    }
    *lead = match - start;
    return query;
}

// The matches of a signature that a query spanning `lead` bytes before it
// and `trail` after it leaves out: those too near an end of the image.
int32_t matchesNearEnds(GameImage image, const uint8_t *signature, int32_t length, int64_t lead, int64_t trail) {
    int32_t matches = 0;
    const int64_t lastStart = int64_t{image.size} - length;
    const auto matchesAt = [&](int64_t at) {
        return std::memcmp(image.bytes + at, signature, static_cast<size_t>(length)) == 0;
    };
    for (int64_t at = 0; at < lead && at <= lastStart; ++at) {
        matches += matchesAt(at);
    }
    for (int64_t at = std::max<int64_t>(lead, lastStart - trail + 1); at <= lastStart; ++at) {
        matches += matchesAt(at);
    }
    return matches;
}

// The row of a patch of `entry` whose source row has no value, or -1.
int32_t sourceWithoutValue(const AddressSignature &entry, const AddressValues &values) {
    for (int32_t p = 0; p < entry.patchCount; ++p) {
        if (values.values[entry.patches[p].sourceRow] == NOT_FOUND) {
            return entry.patches[p].sourceRow;
        }
    }
    return -1;
}

}  // namespace

ScanReport scanImage(GameImage image, const AddressTable &table) {
    ExactIndex index = buildExactIndex(image, table);
    return scanIndexed(index, table);
}

ScanReport scanIndexed(ExactIndex &index, const AddressTable &table) {
    ScanReport report = {};
    const GameImage image = index.image;
    const PatternSearch search = indexedSearch(index);
    const WindowNames names = findWindowNames(image, search);
    // Matches too many for the index to keep are counted in one pass over
    // the image for all such lines, with no list of them. For a row, one
    // query counts the matches that also hold the first match's operand
    // bytes, and as its inner count the matches themselves: their operands
    // agree when the two are equal.
    std::vector<NearQuery> counts;
    std::vector<int32_t> countedLines;
    std::vector<int32_t> matches;
    for (int32_t probe = 0; probe < NAME_PROBE_COUNT; ++probe) {
        const char *text = NAME_PROBES[probe].text;
        const int32_t length = static_cast<int32_t>(std::strlen(text));
        ScanLine &line = report.lines[probe];
        line.keyName = NAME_PROBES[probe].keyName;
        line.probe = true;
        line.firstOffset =
            names.names[probe].bytes == nullptr ? -1 : static_cast<int32_t>(names.names[probe].bytes - image.bytes);
        line.name = names.names[probe];
        line.sourceWithoutValue = -1;
        line.matches = line.firstOffset < 0 ? 0 : 1;
        if (line.firstOffset >= 0 && indexedMatches(index, reinterpret_cast<const uint8_t *>(text), length, &matches)) {
            line.matches = static_cast<int32_t>(matches.size());
        } else if (line.firstOffset >= 0) {
            counts.push_back(nearQuery(reinterpret_cast<const uint8_t *>(text), length, length, KEEP_COUNT));
            countedLines.push_back(probe);
        }
    }
    report.resolution = resolveAddresses(image, table, search, nullptr, nullptr);
    std::vector<bool> disagree(ADDRESS_ROW_COUNT, false);
    // For each counted row, the start of its query before its match.
    std::vector<int64_t> lead(ADDRESS_ROW_COUNT, 0);
    for (int32_t row = 0; row < ADDRESS_ROW_COUNT; ++row) {
        const AddressSignature &entry = table.rows[row];
        const RowFacts &facts = report.resolution.rows[row];
        ScanLine &line = report.lines[NAME_PROBE_COUNT + row];
        line.keyName = entry.keyName;
        line.firstOffset = facts.matchOffset;
        line.value = static_cast<uint32_t>(facts.value);
        line.outcome = facts.outcome;
        line.matches = facts.matchOffset < 0 ? 0 : 1;
        line.sourceWithoutValue =
            facts.outcome == ROW_FOUND ? -1 : sourceWithoutValue(entry, report.resolution.values);
        if (facts.matchOffset < 0) {
            continue;
        }
        if (indexedMatches(index, facts.signature, entry.length, &matches)) {
            line.matches = static_cast<int32_t>(matches.size());
            disagree[row] = matchesDisagree(image, matches, entry);
            for (size_t m = 0; disagree[row] && m < matches.size() && m < MAX_LISTED_MATCHES; ++m) {
                line.listed.push_back(
                    RowMatch{matches[m], operandBeside(image, matches[m], entry.length, entry.kind)});
            }
            continue;
        }
        counts.push_back(rowCountQuery(image, entry, facts, &lead[row]));
        countedLines.push_back(NAME_PROBE_COUNT + row);
    }
    const std::vector<NearResult> counted = countPlaces(index, counts);
    for (size_t i = 0; i < counts.size(); ++i) {
        const int32_t lineIndex = countedLines[i];
        if (lineIndex < NAME_PROBE_COUNT) {
            report.lines[lineIndex].matches = counted[i].count;
            continue;
        }
        const int32_t row = lineIndex - NAME_PROBE_COUNT;
        const int32_t length = table.rows[row].length;
        // The inner count leaves out the matches too near an end of the
        // image for the query to span: whose operand is not inside.
        const int32_t nearEnds = matchesNearEnds(image, report.resolution.rows[row].signature, length, lead[row],
                                                 counts[i].span - lead[row] - length);
        report.lines[lineIndex].matches = counted[i].innerCount + nearEnds;
        disagree[row] = counted[i].count != report.lines[lineIndex].matches;
    }
    for (int32_t probe = 0; probe < NAME_PROBE_COUNT; ++probe) {
        // A window name is the text at its first match: another match is
        // another text.
        ScanLine &line = report.lines[probe];
        line.status = line.matches == 0 ? SCAN_NOT_FOUND : line.matches > 1 ? SCAN_AMBIGUOUS : SCAN_OK;
        line.outcome = line.matches == 0 ? ROW_NO_MATCH : ROW_FOUND;
    }
    for (int32_t row = 0; row < ADDRESS_ROW_COUNT; ++row) {
        ScanLine &line = report.lines[NAME_PROBE_COUNT + row];
        line.status = rowStatus(line.outcome, disagree[row]);
    }
    return report;
}

void markAcross(std::vector<ScanReport> &reports, const std::vector<NamedImage> &images,
                const std::vector<ImageSections> &sections, const std::vector<Carriers> &carriers) {
    const ScanReport &first = reports[0];
    for (size_t i = 1; i < reports.size(); ++i) {
        for (int32_t row = 0; row < ADDRESS_ROW_COUNT; ++row) {
            ScanLine &line = reports[i].lines[NAME_PROBE_COUNT + row];
            if (line.status != SCAN_OK || first.lines[NAME_PROBE_COUNT + row].status != SCAN_OK) {
                continue;
            }
            const RowFacts &before = first.resolution.rows[row];
            const RowFacts &now = reports[i].resolution.rows[row];
            const int32_t width = now.operand.width;
            if (width == 0) {
                continue;
            }
            int64_t went = 0;
            if (!mapOffset(*carriers[i].map, before.operand.offset, &went)) {
                line.status = SCAN_UNPROVEN;
                line.unproven = UNPROVEN_MAP_SILENT;
                continue;
            }
            const Guard guard = operandGuard(images[0].image, sections[0], before.operand.offset, width);
            if (guardPlace(guard, width, images[i].image, &went) != 1) {
                line.status = SCAN_UNPROVEN;
                line.unproven = UNPROVEN_GUARD;
                continue;
            }
            if (went != now.operand.offset) {
                line.status = SCAN_MOVED;
                line.wentTo = now.matchOffset + (went - now.operand.offset);
                continue;
            }
            uint32_t variable = 0;
            const uint32_t value = static_cast<uint32_t>(before.operand.value);
            // A value that names a place of the first image, loaded.
            const bool inside = std::any_of(
                sections[0].sections.begin(), sections[0].sections.end(),
                [&](const ImageSection &s) { return value >= s.address && value - s.address < s.virtualSize; });
            if (width == 4 && sections[0].pe && sections[i].pe && inside &&
                carryReference(carriers[i], value, before.operand.offset, &variable) &&
                variable != static_cast<uint32_t>(now.operand.value)) {
                line.status = SCAN_MOVED;
                line.wentTo = -1;
                line.wentValue = variable;
            }
        }
    }
}

ExitCode scanExitCode(const ScanReport &report) {
    bool ambiguous = false;
    for (int32_t row = 0; row < ADDRESS_ROW_COUNT; ++row) {
        const ScanStatus status = report.lines[NAME_PROBE_COUNT + row].status;
        if (status == SCAN_NOT_FOUND || status == SCAN_OPERAND_MINUS_ONE) {
            return EXIT_SOME_NOT_FOUND;
        }
        ambiguous = ambiguous || status == SCAN_AMBIGUOUS || status == SCAN_MOVED || status == SCAN_UNPROVEN;
    }
    return ambiguous ? EXIT_SOME_AMBIGUOUS : EXIT_ALL_FOUND;
}

ExitCode worstExitCode(const std::vector<ExitCode> &codes) {
    ExitCode worst = EXIT_ALL_FOUND;
    for (const ExitCode code : codes) {
        worst = code == EXIT_SOME_NOT_FOUND || worst == EXIT_SOME_NOT_FOUND ? EXIT_SOME_NOT_FOUND
                : code == EXIT_SOME_AMBIGUOUS                                ? EXIT_SOME_AMBIGUOUS
                                                                             : worst;
    }
    return worst;
}

std::vector<NearRow> findNearRows(GameImage image, const AddressTable &table, const ScanReport &report) {
    std::vector<NearRow> rows;
    std::vector<NearQuery> queries;
    for (int32_t row = 0; row < ADDRESS_ROW_COUNT; ++row) {
        if (report.lines[NAME_PROBE_COUNT + row].status == SCAN_OK) {
            continue;
        }
        const AddressSignature &entry = table.rows[row];
        NearRow near = {row, {}, {}, entry.length, entry.length, {}};
        std::memcpy(near.signature, report.resolution.rows[row].signature, SIGNATURE_SLOT_SIZE);
        for (int32_t p = 0; p < entry.patchCount; ++p) {
            const SignaturePatch &patch = entry.patches[p];
            if (report.resolution.values.values[patch.sourceRow] == NOT_FOUND) {
                std::fill(near.unknown + patch.position, near.unknown + patch.position + patch.width, true);
            }
        }
        bool compared[SIGNATURE_SLOT_SIZE];
        for (int32_t i = 0; i < SIGNATURE_SLOT_SIZE; ++i) {
            compared[i] = !near.unknown[i];
            near.compared -= i < near.length && near.unknown[i];
        }
        queries.push_back(closestPlacesQuery(near.signature, compared, near.length));
        rows.push_back(near);
    }
    const std::vector<NearResult> results = searchNear(image, queries);
    for (size_t i = 0; i < rows.size(); ++i) {
        const AddressSignature &entry = table.rows[rows[i].row];
        for (const NearPlace &place : results[i].places) {
            rows[i].places.push_back(NearMatch{place, operandBeside(image, place.offset, entry.length, entry.kind), {}});
        }
    }
    return rows;
}

void decodeReport(ScanReport &report, GameImage image, const ImageSections &sections) {
    for (int32_t row = 0; row < ADDRESS_ROW_COUNT; ++row) {
        ScanLine &line = report.lines[NAME_PROBE_COUNT + row];
        const Operand &operand = report.resolution.rows[row].operand;
        if (line.matches > 0 && operand.inside && operand.width > 0) {
            line.instruction = operandInstruction(image, sections, operand.offset, operand.width);
        }
    }
    report.decoded = true;
}

void decodeNearRows(std::vector<NearRow> &rows, GameImage image, const ImageSections &sections) {
    for (NearRow &row : rows) {
        for (NearMatch &match : row.places) {
            match.code = decodeCovering(image, sections, match.place.offset, int64_t{match.place.offset} + row.length);
        }
    }
}
