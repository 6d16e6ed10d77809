// Arbitrary bytes as a table file: read it; for a table it accepts, check
// the format's rules and that --dump-table writes what reads back the same;
// then run the report, --near and --suggest on two small images made from
// the input, checking what must always hold.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "printers/printer.h"
#include "report/report.h"
#include "suggest/suggest.h"
#include "files/table_file.h"
#include "analysis/address_table.h"

namespace {

void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

bool sameRow(const AddressSignature &a, const AddressSignature &b) {
    bool same = std::strcmp(a.keyName, b.keyName) == 0 && a.length == b.length && a.kind == b.kind &&
                a.patchCount == b.patchCount && a.addRow11 == b.addRow11 &&
                std::memcmp(a.signature, b.signature, static_cast<size_t>(a.length)) == 0;
    for (int32_t p = 0; p < a.patchCount && same; ++p) {
        same = a.patches[p].position == b.patches[p].position && a.patches[p].sourceRow == b.patches[p].sourceRow &&
               a.patches[p].width == b.patches[p].width && a.patches[p].addend == b.patches[p].addend;
    }
    return same;
}

// The format's rules, as the table file's description states them.
void checkRules(const AddressTable &table) {
    for (int32_t r = 0; r < ADDRESS_ROW_COUNT; ++r) {
        const AddressSignature &row = table.rows[r];
        check(std::strcmp(row.keyName, ADDRESS_TABLE.rows[r].keyName) == 0);
        check(row.length >= 1 && row.length <= SIGNATURE_SLOT_SIZE);
        check(row.kind >= 0 && row.kind <= 9);
        check(row.patchCount >= 0 && row.patchCount <= MAX_PATCHES);
        for (int32_t p = 0; p < row.patchCount; ++p) {
            const SignaturePatch &patch = row.patches[p];
            check(patch.width == 1 || patch.width == 4);
            check(patch.position >= 0 && patch.position + patch.width <= row.length);
            check(patch.sourceRow >= 0 && patch.sourceRow < r);
            check(patch.addend >= -MAX_PATCH_ADDEND && patch.addend <= MAX_PATCH_ADDEND);
        }
        check(!row.addRow11 || r > ADJUSTMENT_SOURCE_ROW);
    }
}

// The report's lines agree with the resolver's facts.
void checkReport(GameImage image, const AddressTable &table, const ScanReport &report) {
    const AddressResolution resolution = resolveAddresses(image, table, PLAIN_SEARCH, nullptr, nullptr);
    for (int32_t r = 0; r < ADDRESS_ROW_COUNT; ++r) {
        const ScanLine &line = report.lines[NAME_PROBE_COUNT + r];
        const RowFacts &facts = resolution.rows[r];
        check(report.resolution.rows[r].value == facts.value);
        check(line.firstOffset == facts.matchOffset);
        check((line.matches == 0) == (facts.matchOffset < 0));
        // Found: ok or ambiguous, or, in a later image, moved or unproven.
        const bool found = line.status == SCAN_OK || line.status == SCAN_AMBIGUOUS || line.status == SCAN_MOVED ||
                           line.status == SCAN_UNPROVEN;
        check(found == (facts.outcome == ROW_FOUND));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    const TableFile file = parseTableText(text);
    if (file.status != EXIT_ALL_FOUND) {
        check(file.status == EXIT_BAD_DATA && !file.problem.empty());
        return 0;
    }
    checkRules(file.table);
    const std::string dumped = formatTableJson(file.table);
    const TableFile again = parseTableText(dumped);
    check(again.status == EXIT_ALL_FOUND);
    for (int32_t r = 0; r < ADDRESS_ROW_COUNT; ++r) {
        check(sameRow(again.table.rows[r], file.table.rows[r]));
    }
    check(formatTableJson(again.table) == dumped);

    // Two images: the input itself, and the table's signatures one after
    // the other, each followed by four bytes of the input, so that rows
    // match and read operands.
    std::vector<uint8_t> signatures;
    for (int32_t r = 0; r < ADDRESS_ROW_COUNT; ++r) {
        const AddressSignature &row = file.table.rows[r];
        signatures.insert(signatures.end(), row.signature, row.signature + row.length);
        for (size_t i = 0; i < 4; ++i) {
            signatures.push_back(size == 0 ? 0 : data[(static_cast<size_t>(r) * 4 + i) % size]);
        }
    }
    const std::vector<NamedImage> images = {
        {"input", GameImage{data, static_cast<int32_t>(size)}},
        {"signatures", GameImage{signatures.data(), static_cast<int32_t>(signatures.size())}},
    };
    // The report and --near of both images, through the printers.
    const Findings near = analyse(ANALYSIS_NEAR, images, file.table);
    for (size_t i = 0; i < images.size(); ++i) {
        const ScanReport &report = near.reports[i];
        checkReport(images[i].image, file.table, report);
        for (const NearRow &row : near.near[i]) {
            check(report.lines[NAME_PROBE_COUNT + row.row].status != SCAN_OK);
            check(row.places.size() <= static_cast<size_t>(MAX_KEPT_PLACES));
        }
    }
    check(!TEXT_PRINTER.print(near).empty());
    check(!JSON_PRINTER.print(near).empty());
    const Findings suggested = analyse(ANALYSIS_SUGGEST, images, file.table);
    const Suggestion &suggestion = suggested.suggestion;
    for (int32_t r = 0; r < ADDRESS_ROW_COUNT; ++r) {
        check(suggestion.rows[r].places.size() == images.size());
        check((suggestion.rows[r].outcome == SUGGEST_NONE) == (suggestion.rows[r].failure.kind != FAILURE_NONE));
        check(suggestion.rows[r].outcome != SUGGEST_NONE || !suggestion.rows[r].failure.causes.empty());
    }
    // What --suggest prints reads back as a table.
    check(parseTableText(JSON_PRINTER.print(suggested)).status == EXIT_ALL_FOUND);
    check(!TEXT_PRINTER.print(suggested).empty());
    return 0;
}
