// The JSON printer: the report, --near's places and --suggest's rows as
// JSON documents, written through nlohmann-json (which only this printer
// and the table file's room see); the documents' shapes are described in
// docs/json-output.md.
#include <algorithm>
#include <cstring>
#include <tuple>
#include <nlohmann/json.hpp>

#include "files/table_file.h"
#include "printers/cause_text.h"
#include "printers/printer.h"
#include "printers/text_format.h"
#include "printers/words.h"

namespace {

// The ordered variant keeps keys in the order they are first assigned, so the order of the
// assignments below is the order in the output. Assigning to a key again, as is done for "number"
// and "reason", changes its value and leaves its position.
typedef nlohmann::ordered_json Json;

std::string dumpJson(const Json &document) {
    // Indents by two spaces and leaves non-ASCII characters as UTF-8. The replace handler writes
    // U+FFFD for bytes that are not valid UTF-8, such as in an odd file name; the library's
    // default would throw, and an exception ends this program.
    return document.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

// Beside an "offset" in a PE file, the "address" it is loaded at.
void putAddress(Json &entry, const ImageSections &sections, int64_t offset) {
    uint32_t address = 0;
    // When the offset has no address the key is left out, not set to null, so a script must test
    // whether "address" is there.
    if (addressOfOffset(sections, offset, &address)) {
        entry["address"] = address;
    }
}

// A value the address file would hold: as the report writes it, and as a
// number.
void putValue(Json &entry, uint32_t value) {
    // Both forms are written together; where the number would mislead, the caller sets "number" to
    // null afterwards.
    entry["value"] = hexValue(value);
    entry["number"] = value;
}

// Instructions, each with its address in a PE file, and the import it
// refers to where it refers to one.
Json instructionsJson(const std::vector<Instruction> &code, const ImageNames &names) {
    Json list = Json::array();
    for (const Instruction &instruction : code) {
        Json entry;
        if (names.sections->pe) {
            entry["address"] = instruction.address;
        }
        entry["offset"] = instruction.offset;
        entry["bytes"] = hexBytes(instruction.bytes, instruction.length);
        entry["text"] = instruction.text;
        const std::string name = instructionName(names, instruction);
        if (!name.empty()) {
            entry["import"] = name;
        }
        list.push_back(entry);
    }
    return list;
}

// Decoded instructions as their "instructions" and "instructionsSure".
void putCode(Json &entry, const std::vector<Instruction> &code, bool sure, const ImageNames &names) {
    entry["instructions"] = instructionsJson(code, names);
    entry["instructionsSure"] = sure;
}

// Beside a place in code, the "function" it lies in, where it is known.
void putFunction(Json &entry, const ImageNames &names, int64_t offset) {
    uint32_t start = 0;
    if (functionStart(names, offset, &start)) {
        entry["function"] = start;
    }
}

// The code of a line's reason, for scripts.
const char *reasonCode(const ScanLine &line) {
    // Tested before the outcome because a patch without a source value explains the failure more
    // closely. reportLinesJson replaces its "reason" under the same condition, which keeps code
    // and sentence about the same thing.
    if (line.sourceWithoutValue >= 0) {
        return "patch_source_not_found";
    }
    return outcomeCode(line.outcome);
}

// The report's lines.
Json reportLinesJson(const ScanReport &report, const AddressTable &table, const ImageNames &names) {
    const ImageSections &sections = *names.sections;
    Json lines = Json::array();
    for (const ScanLine &line : report.lines) {
        Json entry;
        entry["key"] = line.keyName;
        entry["matches"] = line.matches;
        entry["offset"] = line.firstOffset < 0 ? Json() : Json(line.firstOffset);
        putAddress(entry, sections, line.firstOffset);
        if (line.probe) {
            entry["value"] = line.name.bytes == nullptr ? Json() : Json(windowNameText(line.name));
        } else {
            putValue(entry, line.value);
            if (line.status == SCAN_NOT_FOUND || line.status == SCAN_OPERAND_MINUS_ONE) {
                entry["number"] = Json();
            }
        }
        entry["status"] = statusWord(line.status);
        if (line.status == SCAN_NOT_FOUND || line.status == SCAN_OPERAND_MINUS_ONE) {
            entry["reason"] = outcomeWord(line.outcome);
            entry["code"] = reasonCode(line);
            if (line.sourceWithoutValue >= 0) {
                entry["reason"] = sourceWithoutValueText(line, table);
                entry["sourceRow"] = line.sourceWithoutValue;
            }
        }
        if (line.status == SCAN_UNPROVEN) {
            entry["reason"] = unprovenText(line);
            entry["code"] = line.unproven == UNPROVEN_MAP_SILENT ? "map_silent" : "guard";
        }
        if (line.status == SCAN_MOVED) {
            entry["reason"] = movedText(line, sections, &names);
            entry["code"] = line.wentTo >= 0 ? "not_where_code_went" : "value_names_another";
            entry["wentTo"] = line.wentTo >= 0 ? Json(line.wentTo) : Json();
            if (line.wentTo < 0) {
                entry["wentValue"] = hexValue(line.wentValue);
            }
        }
        if (!line.listed.empty()) {
            entry["matchList"] = Json::array();
            for (const RowMatch &match : line.listed) {
                Json listed;
                listed["offset"] = match.offset;
                putAddress(listed, sections, match.offset);
                listed["operandOffset"] = match.operand.offset;
                if (match.operand.inside) {
                    putValue(listed, static_cast<uint32_t>(match.operand.value));
                } else {
                    listed["value"] = Json();
                    listed["number"] = Json();
                }
                entry["matchList"].push_back(listed);
            }
        }
        if (report.decoded && !line.probe && line.matches > 0) {
            const OperandInstruction &held = line.instruction;
            putCode(entry, held.found ? std::vector<Instruction>{held.instruction} : std::vector<Instruction>{},
                    held.sure, names);
        }
        lines.push_back(entry);
    }
    return lines;
}

// --near's places of one image.
Json nearJson(GameImage image, const ImageNames &names, const ScanReport &report, const std::vector<NearRow> &near) {
    const ImageSections &sections = *names.sections;
    Json rows = Json::array();
    for (const NearRow &row : near) {
        Json entry;
        entry["key"] = report.lines[NAME_PROBE_COUNT + row.row].keyName;
        entry["status"] = statusWord(report.lines[NAME_PROBE_COUNT + row.row].status);
        entry["length"] = row.length;
        entry["compared"] = row.compared;
        const std::string signature = hexBytesKnown(row.signature, row.unknown, row.length);
        entry["places"] = Json::array();
        for (const NearMatch &place : row.places) {
            Json item;
            item["offset"] = place.place.offset;
            putAddress(item, sections, place.place.offset);
            item["operandOffset"] = place.operand.offset;
            item["agree"] = place.place.agreeing;
            item["signature"] = signature;
            item["image"] = hexBytes(image.bytes + place.place.offset, row.length);
            if (place.operand.inside) {
                putValue(item, static_cast<uint32_t>(place.operand.value));
            } else {
                item["value"] = Json();
                item["number"] = Json();
            }
            putCode(item, place.code.instructions, place.code.sure, names);
            entry["places"].push_back(item);
        }
        rows.push_back(entry);
    }
    return rows;
}

// What an image is: "format" ("pe32", "pe32+", "pe32-other" or "raw"),
// and for a PE file its "machine"; for a 32-bit x86 one its "imageBase"
// and "sections".
void putFormat(Json &entry, const ImageSections &sections) {
    static const char *const FORMATS[] = {"raw", "pe32", "pe32-other", "pe32+"};
    entry["format"] = FORMATS[sections.format];
    if (sections.format != FORMAT_RAW) {
        entry["machine"] = sections.machine;
    }
    if (!sections.pe) {
        return;
    }
    entry["imageBase"] = hexValue(sections.imageBase);
    entry["sections"] = Json::array();
    for (const ImageSection &section : sections.sections) {
        entry["sections"].push_back({{"name", std::string(section.name, strnlen(section.name, 8))},
                                     {"address", hexValue(section.address)},
                                     {"size", section.virtualSize},
                                     {"offset", section.rawOffset},
                                     {"bytes", section.rawSize},
                                     {"code", section.code}});
    }
}

// An image: its file, what it is, its exit code and the lines of
// `report`, the run of `table` there.
Json imageEntry(const Findings &findings, size_t i, const ScanReport &report, const AddressTable &table,
                const ImageNames &names) {
    Json entry;
    entry["file"] = findings.images[i].name;
    putFormat(entry, findings.sections[i]);
    entry["exitCode"] = findings.exitCodes[i];
    entry["lines"] = reportLinesJson(report, table, names);
    return entry;
}

// One image's report.
Json imageJson(const Findings &findings, size_t i) {
    const std::vector<ImageNames> named = namesOf(findings);
    Json entry = imageEntry(findings, i, findings.reports[i], findings.table, named[i]);
    if (findings.analysis == ANALYSIS_NEAR) {
        entry["near"] = nearJson(findings.images[i].image, named[i], findings.reports[i], findings.near[i]);
    }
    return entry;
}

// A cause of a failure, with its facts named.
Json causeJson(const Cause &c, const std::vector<std::string> &names, const std::vector<ImageNames> &named) {
    const auto nameOf = [&](int32_t image) { return image < 0 ? Json() : Json(names[static_cast<size_t>(image)]); };
    Json cause;
    cause["code"] = causeCode(c.code);
    cause["image"] = nameOf(c.image);
    cause["against"] = nameOf(c.other);
    const auto placeOrNull = [](int64_t place) { return place < 0 ? Json() : Json(place); };
    switch (c.code) {
    case CAUSE_KIND_WIDTH:
        cause["kind"] = c.kind;
        break;
    case CAUSE_MINUS_ONE:
        cause["place"] = c.value.place;
        break;
    case CAUSE_AROUND_NOWHERE:
    case CAUSE_NEAR_NOWHERE:
        cause["bytes"] = c.around.compared;
        break;
    case CAUSE_AROUND_TWICE:
    case CAUSE_NEAR_TWICE:
        cause["agree"] = c.around.agree;
        cause["bytes"] = c.around.compared;
        break;
    case CAUSE_NO_ANCHOR:
        cause["anchors"] = c.anchors.tried;
        break;
    case CAUSE_ANCHORS_FEW_VOTES:
        cause["votesNeeded"] = c.anchors.votesNeeded;
        break;
    case CAUSE_ANCHORS_SPLIT:
        cause["place"] = c.anchors.place;
        cause["votes"] = c.anchors.votes;
        cause["nextPlace"] = c.anchors.nextPlace;
        cause["nextVotes"] = c.anchors.nextVotes;
        break;
    case CAUSE_ANCHORS_FEW_BYTES:
        cause["place"] = c.anchors.place;
        cause["votes"] = c.anchors.votes;
        cause["covered"] = c.anchors.covered;
        break;
    case CAUSE_GUARD:
        cause["rule"] = ruleCode(c.guard.rule);
        cause["place"] = c.guard.place;
        cause["guard"] = hexBytes(c.guard.bytes, c.guard.length);
        cause["after"] = hexBytes(c.guard.after, c.guard.afterLength);
        cause["back"] = c.guard.back;
        cause["placesNear"] = c.guard.placesNear;
        cause["within"] = c.guard.within;
        break;
    case CAUSE_AROUND_CLOSE:
        cause["agree"] = c.around.agree;
        cause["nextAgree"] = c.around.nextAgree;
        cause["bytes"] = c.around.compared;
        cause["lead"] = c.around.lead;
        break;
    case CAUSE_MAP_SILENT:
    case CAUSE_NEAR_OUTSIDE:
        break;
    case CAUSE_RULES_DISAGREE:
        cause["mapPlace"] = placeOrNull(c.rules.map);
        cause["aroundPlace"] = placeOrNull(c.rules.around);
        cause["anchorsPlace"] = placeOrNull(c.rules.anchors);
        break;
    case CAUSE_VALUE_NAMES_ANOTHER:
        cause["place"] = c.value.place;
        cause["value"] = hexValue(c.value.read);
        cause["variable"] = hexValue(c.value.variable);
        cause["wentTo"] = hexValue(c.value.wentTo);
        break;
    case CAUSE_NOT_WHERE_CODE_WENT:
        cause["match"] = c.match.match;
        cause["codeWentTo"] = c.match.codeWentTo;
        break;
    case CAUSE_UNCONFIRMED:
        cause["place"] = c.rules.map;
        cause["aroundPlace"] = placeOrNull(c.rules.around);
        cause["anchorsPlace"] = placeOrNull(c.rules.anchors);
        break;
    case CAUSE_NEIGHBOUR_DIFFERS:
        cause["neighbour"] = neighbourCode(c.neighbour.kind);
        cause["from"] = c.neighbour.from;
        cause["at"] = c.neighbour.at;
        if (c.neighbour.kind == NEIGHBOUR_CASE) {
            cause["case"] = c.neighbour.index;
            cause["switchAt"] = c.neighbour.switchAt;
            cause["foundAt"] = c.neighbour.present ? Json(c.neighbour.foundAt) : Json();
            break;
        }
        cause["value"] = hexValue(c.neighbour.value);
        cause["wentTo"] = hexValue(c.neighbour.carried);
        cause["found"] = c.neighbour.present ? Json(hexValue(c.neighbour.found)) : Json();
        // The imports they name, where they name one.
        for (const auto &[member, image, address] :
             {std::make_tuple("valueName", c.other, c.neighbour.value),
              std::make_tuple("wentToName", c.image, c.neighbour.carried),
              std::make_tuple("foundName", c.image, c.neighbour.present ? c.neighbour.found : 0u)}) {
            const std::string name = image >= 0 && static_cast<size_t>(image) < named.size() && address != 0
                                         ? addressName(named[static_cast<size_t>(image)], address)
                                         : "";
            if (!name.empty()) {
                cause[member] = name;
            }
        }
        break;
    case CAUSE_SIDE_NEAR_COPY:
        cause["length"] = c.run.length;
        cause["below"] = c.run.below;
        cause["place"] = placeOrNull(c.run.place);
        break;
    case CAUSE_SIDE_NO_ROOM:
        cause["room"] = c.run.room;
        break;
    case CAUSE_SIDE_DIFFERS:
        cause["byte"] = c.run.byte;
        // The shorter runs that occur twice, where that is why none is made.
        if (c.run.shorterLength > 0) {
            cause["shorter"] = {{"length", c.run.shorterLength},
                                {"image", nameOf(c.run.shorterImage)},
                                {"place", placeOrNull(c.run.shorterPlace)}};
        }
        break;
    case CAUSE_SIDE_PATCHES:
        cause["patches"] = c.run.patches;
        cause["most"] = c.run.most;
        break;
    case CAUSE_SIDE_TWICE:
        cause["length"] = c.run.length;
        cause["place"] = placeOrNull(c.run.place);
        break;
    case CAUSE_SIDE_CROWDED:
        cause["length"] = c.run.length;
        cause["most"] = c.run.most;
        break;
    }
    return cause;
}

// --suggest's document, which --table reads back.
Json suggestionJson(const Findings &findings) {
    const Suggestion &suggestion = findings.suggestion;
    const std::vector<ImageNames> named = namesOf(findings);
    std::vector<std::string> names;
    for (const NamedImage &image : findings.images) {
        names.push_back(image.name);
    }
    Json document;
    document["images"] = Json::array();
    for (size_t i = 0; i < findings.images.size(); ++i) {
        document["images"].push_back(imageEntry(findings, i, suggestion.check[i], suggestion.table, named[i]));
    }
    document["rows"] = Json::array();
    for (int32_t row = 0; row < ADDRESS_ROW_COUNT; ++row) {
        const SuggestedRow &suggested = suggestion.rows[row];
        Json item = tableRowJson(suggestion.table.rows[row], findings.comments.text[row]);
        item["row"] = row;
        item["outcome"] = suggestOutcomeWord(suggested.outcome);
        if (suggested.outcome == SUGGEST_SHORTENED || suggested.outcome == SUGGEST_LENGTHENED) {
            item["oldLength"] = suggested.oldLength;
        }
        // The near copy that lengthened it, where it stands.
        if (suggested.outcome == SUGGEST_LENGTHENED && suggested.nearCopy.image >= 0) {
            item["nearCopy"] = causeJson(suggested.nearCopy, names, named);
        }
        // The row as it was: its status in each image.
        item["was"] = Json::array();
        for (const ScanStatus status : suggested.was) {
            item["was"].push_back(statusWord(status));
        }
        if (!suggested.notKept.empty()) {
            item["notKept"] = Json::array();
            for (const Cause &cause : suggested.notKept) {
                item["notKept"].push_back(causeJson(cause, names, named));
            }
        }
        if (suggested.outcome == SUGGEST_NONE) {
            item["reason"] = failureText(suggested.failure, names, findings.sections, named);
            item["code"] = failureKindCode(suggested.failure.kind);
            item["causes"] = Json::array();
            for (size_t k = 0; k < suggested.failure.causes.size(); ++k) {
                Json cause = causeJson(suggested.failure.causes[k], names, named);
                // No run: the first cause is the side before the operand's.
                if (suggested.failure.kind == FAILURE_NO_RUN) {
                    cause["side"] = k == 0 ? "before" : "after";
                }
                item["causes"].push_back(cause);
            }
            // Where its bytes still match, which the updater would read.
            item["stillMatches"] = Json::array();
            for (const GivenUpMatch &match : suggestion.givenUp) {
                if (match.row != row) {
                    continue;
                }
                const size_t image = static_cast<size_t>(match.image);
                const ScanLine &line = suggestion.check[image].lines[NAME_PROBE_COUNT + row];
                Json entry;
                entry["image"] = names[image];
                entry["offset"] = line.firstOffset;
                putAddress(entry, findings.sections[image], line.firstOffset);
                putValue(entry, line.value);
                entry["status"] = statusWord(line.status);
                item["stillMatches"].push_back(entry);
            }
        }
        item["guessed"] = suggested.guessed;
        if (remade(suggested.outcome)) {
            putCode(item, suggested.code.instructions, suggested.code.sure, named[0]);
        }
        item["places"] = Json::array();
        for (size_t i = 0; i < suggested.places.size(); ++i) {
            const OperandPlace &place = suggested.places[i];
            Json entry;
            if (place.found) {
                entry["offset"] = place.offset;
                putAddress(entry, findings.sections[i], place.offset);
                entry["operandOffset"] = place.offset;
                putValue(entry, place.value);
                putFunction(entry, named[i], place.offset);
            }
            item["places"].push_back(entry);
        }
        document["rows"].push_back(item);
    }
    document["exitCode"] = findings.exitCode;
    document["check"] = suggestion.failures.empty();
    document["checked"] = {{"rows", suggestion.checked.rows},
                           {"laterPlaces", suggestion.checked.laterPlaces},
                           {"mapped", suggestion.checked.mapped},
                           {"valuesChecked", suggestion.checked.valuesChecked}};
    document["failures"] = Json::array();
    for (const CheckFailure &failure : suggestion.failures) {
        document["failures"].push_back(checkFailureText(failure, suggestion.table, names, findings.sections));
    }
    return document;
}

std::string printJson(const Findings &findings) {
    if (findings.analysis == ANALYSIS_SUGGEST) {
        return dumpJson(suggestionJson(findings));
    }
    // One image: its members at the top, as before there were several, and
    // "images" beside them, the one shape for any number.
    Json document;
    if (findings.images.size() == 1) {
        document["lines"] = reportLinesJson(findings.reports[0], findings.table, namesOf(findings)[0]);
        if (findings.analysis == ANALYSIS_NEAR) {
            document["near"] =
                nearJson(findings.images[0].image, namesOf(findings)[0], findings.reports[0], findings.near[0]);
        }
    }
    document["images"] = Json::array();
    for (size_t i = 0; i < findings.images.size(); ++i) {
        document["images"].push_back(imageJson(findings, i));
    }
    document["exitCode"] = findings.exitCode;
    return dumpJson(document);
}

}  // namespace

// printJson is local to this namespace, so other code reaches it through this object.
const Printer JSON_PRINTER = {printJson};
