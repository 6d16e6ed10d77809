/*
 * Builds each output as a JSON tree in memory and turns it into text in one common step. Small
 * helpers make the parts that several documents share, the report lines and the table rows, so
 * these look the same wherever they appear. Lists about images are joined by index: the reports,
 * near rows and checks must be in the order of `images` and at least as long. Signatures and image
 * bytes are written through hexBytes.
 */
#include "addrscan/json_printer.h"

#include <nlohmann/json.hpp>

#include "addrscan/table_file.h"

namespace {

// The ordered variant keeps members in the order they are set; the plain nlohmann::json would sort
// them by name. The order of the assignments below is therefore the order in the output.
typedef nlohmann::ordered_json Json;

std::string dumpJson(const Json &document) {
    return document.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

// The report's lines as JSON: [{"key", "matches", "offset", "value",
// "status", and "reason" where it is "not found" or "operand -1"}, ...].
Json reportLinesJson(const ScanReport &report) {
    Json lines = Json::array();
    for (const ScanLine &line : report.lines) {
        Json entry;
        entry["key"] = line.keyName;
        entry["matches"] = line.matches;
        // A negative offset means there is no first match and is written as null, so the member is
        // present in each line.
        entry["offset"] = line.firstOffset < 0 ? Json() : Json(line.firstOffset);
        entry["value"] = line.value;
        entry["status"] = statusName(line.status);
        if (line.status == SCAN_NOT_FOUND || line.status == SCAN_OPERAND_MINUS_ONE) {
            entry["reason"] = outcomeName(line.outcome);
        }
        lines.push_back(entry);
    }
    return lines;
}

Json tableRowJson(const AddressSignature &row) {
    Json item;
    item["key"] = row.keyName;
    item["signature"] = hexBytes(row.signature, row.length);
    item["kind"] = row.kind;
    // Set before the loop so that a row without patches gives [] and not null.
    item["patches"] = Json::array();
    for (int32_t p = 0; p < row.patchCount; ++p) {
        item["patches"].push_back({{"position", row.patches[p].position},
                                   {"sourceRow", row.patches[p].sourceRow},
                                   {"width", row.patches[p].width},
                                   {"addend", row.patches[p].addend}});
    }
    item["addRow11"] = row.addRow11;
    return item;
}

// The report's members: "lines", and with `near` "near".
Json reportJson(GameImage image, const ScanReport &report, const std::vector<NearRow> *near) {
    Json document;
    document["lines"] = reportLinesJson(report);
    // A null `near` leaves the member out, while an empty list gives "near": [], so a reader can
    // tell "not asked" from "nothing to show".
    if (near != nullptr) {
        document["near"] = Json::array();
        for (const NearRow &row : *near) {
            Json entry;
            entry["key"] = report.lines[NAME_PROBE_COUNT + row.row].keyName;
            entry["status"] = statusName(report.lines[NAME_PROBE_COUNT + row.row].status);
            entry["length"] = row.length;
            entry["places"] = Json::array();
            for (const NearPlace &place : row.places) {
                // Reads row.length bytes at the place with no range check, so `image` must be the
                // one the places were found in.
                entry["places"].push_back({{"offset", place.offset},
                                           {"agree", place.agreeing},
                                           {"signature", hexBytes(row.signature, row.length)},
                                           {"image", hexBytes(image.bytes + place.offset, row.length)}});
            }
            document["near"].push_back(entry);
        }
    }
    return document;
}

}  // namespace

std::string formatReportJson(GameImage image, const ScanReport &report, const std::vector<NearRow> *near) {
    return dumpJson(reportJson(image, report, near));
}

std::string formatReportsJson(const std::vector<NamedImage> &images, const std::vector<ScanReport> &reports,
                              const std::vector<std::vector<NearRow>> *near) {
    Json document;
    document["images"] = Json::array();
    for (size_t i = 0; i < images.size(); ++i) {
        Json entry;
        entry["file"] = images[i].name;
        // Merges the members of the single report into the entry, behind "file", instead of
        // nesting them. That keeps an image here in the same form as a report of its own.
        entry.update(reportJson(images[i].image, reports[i], near != nullptr ? &(*near)[i] : nullptr));
        document["images"].push_back(entry);
    }
    return dumpJson(document);
}

std::string formatSuggestionJson(const Suggestion &suggestion, const std::vector<NamedImage> &images) {
    Json document;
    document["images"] = Json::array();
    for (size_t i = 0; i < images.size(); ++i) {
        document["images"].push_back({{"file", images[i].name}, {"lines", reportLinesJson(suggestion.check[i])}});
    }
    document["rows"] = Json::array();
    for (int32_t row = 0; row < ADDRESS_ROW_COUNT; ++row) {
        const SuggestedRow &suggested = suggestion.rows[row];
        // Starts from the members that formatTableJson writes, so the suggested rows keep the form
        // of a table file; the members added below are extra.
        Json item = tableRowJson(suggestion.table.rows[row]);
        item["row"] = row;
        item["outcome"] = suggestOutcomeName(suggested.outcome);
        if (suggested.outcome == SUGGEST_NONE) {
            item["reason"] = suggested.reason;
        }
        item["places"] = Json::array();
        for (const OperandPlace &place : suggested.places) {
            // A place that was not found becomes null and is not skipped, so the later ones keep
            // their position in the list.
            item["places"].push_back(place.found ? Json{{"offset", place.offset}, {"value", hexValue(place.value)}}
                                                 : Json());
        }
        document["rows"].push_back(item);
    }
    // True exactly when "failures" is empty, so the two members cannot contradict each other.
    document["check"] = suggestion.failures.empty();
    document["failures"] = suggestion.failures;
    return dumpJson(document);
}

std::string formatTableJson(const AddressTable &table) {
    Json document;
    document["rows"] = Json::array();
    // Rows are written in table order and without a number. The order matters, because a patch
    // names its source row by number.
    for (const AddressSignature &row : table.rows) {
        document["rows"].push_back(tableRowJson(row));
    }
    return dumpJson(document);
}
