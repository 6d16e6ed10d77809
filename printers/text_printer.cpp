// The text printer: the report, --near's places and --suggest's rows as a
// person reads them.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "printers/cpp_printer.h"
#include "printers/cause_text.h"
#include "printers/printer.h"
#include "printers/text_format.h"
#include "printers/words.h"

namespace {

// A probe's name, or a row's value.
std::string valueText(const ScanLine &line) { return line.probe ? windowNameText(line.name) : hexValue(line.value); }

// Why a row is not found, beside "not found": nothing for want of a match
// of its own.
std::string outcomeDetail(const ScanLine &line, const AddressTable &table) {
    if (line.sourceWithoutValue >= 0) {
        return ": " + sourceWithoutValueText(line, table);
    }
    switch (line.outcome) {
    case ROW_OPERAND_OUTSIDE:
        return ": its operand lies outside the image";
    case ROW_ADJUSTMENT_NOT_FOUND:
        return ": row 11 is not found";
    default:
        return "";
    }
}

// A line's status; offsets in an image with `sections`.
std::string statusText(const ScanLine &line, const AddressTable &table, const ImageSections &sections,
                       const ImageNames *names = nullptr) {
    const std::string word = statusWord(line.status);
    switch (line.status) {
    case SCAN_OK:
        return line.matches > 1 ? word + " (" + std::to_string(line.matches) + " matches, one value)" : word;
    case SCAN_AMBIGUOUS:
        return word + " (" + std::to_string(line.matches) + " matches)";
    case SCAN_NOT_FOUND:
        return word + outcomeDetail(line, table);
    case SCAN_OPERAND_MINUS_ONE:
        return line.outcome == ROW_SUM_MINUS_ONE ? "found, and -1 with row 11 added" : statusCountWord(line.status);
    case SCAN_MOVED:
        return word + ": " + movedText(line, sections, names);
    case SCAN_UNPROVEN:
        return word + ": " + unprovenText(line);
    }
    return "";
}

// The value that an operand gives, as the address file would hold it.
std::string operandText(const Operand &operand) {
    return operand.inside ? hexValue(static_cast<uint32_t>(operand.value)) : "nothing: it lies outside the image";
}

// "15 rows: 12 ok, 1 ambiguous, 2 not found": the address rows by status,
// the statuses that no row has left out.
std::string countLine(const ScanReport &report) {
    int32_t counts[SCAN_UNPROVEN + 1] = {};
    for (int32_t row = 0; row < ADDRESS_ROW_COUNT; ++row) {
        ++counts[report.lines[NAME_PROBE_COUNT + row].status];
    }
    std::string line = std::to_string(ADDRESS_ROW_COUNT) + " rows:";
    const char *separator = " ";
    for (int32_t status = 0; status <= SCAN_UNPROVEN; ++status) {
        if (counts[status] > 0) {
            line += separator + std::to_string(counts[status]) + " " + statusCountWord(static_cast<ScanStatus>(status));
            separator = ", ";
        }
    }
    return line;
}

// What an exit code of the report means.
const char *exitMeaning(ExitCode code) {
    switch (code) {
    case EXIT_ALL_FOUND:
        return "every row found, with one value";
    case EXIT_SOME_NOT_FOUND:
        return "some row not found, or found with an operand of -1";
    case EXIT_SOME_AMBIGUOUS:
        return "none missing, but some row ambiguous, moved or unproven";
    default:
        return "";
    }
}

// The row's bytes in hex, the patched ones in braces, a patch's addend
// after them: "89 1d {f0 6c 88 00} c7 05", "ff 15 {50 6d 88 00}+96".
std::string bytesWithPatches(const AddressSignature &row) {
    std::string text;
    for (int32_t i = 0; i < row.length; ++i) {
        std::string opens;
        std::string closes;
        for (int32_t p = 0; p < row.patchCount; ++p) {
            const SignaturePatch &patch = row.patches[p];
            opens += patch.position == i ? "{" : "";
            if (patch.position + patch.width - 1 == i) {
                closes = "}" + (patch.addend > 0   ? "+" + std::to_string(patch.addend)
                                : patch.addend < 0 ? std::to_string(patch.addend)
                                                   : "");
            }
        }
        text += (i > 0 ? " " : "") + opens + hexBytes(row.signature + i, 1) + closes;
    }
    return text;
}

// An instruction's text, the import it refers to after it.
std::string namedText(const Instruction &instruction, const ImageNames &names) {
    const std::string name = instructionName(names, instruction);
    return name.empty() ? instruction.text : instruction.text + "   (" + name + ")";
}

// The instructions of the operands of one image's rows that are found: a
// line each, its key, then its instruction with the operand's bytes in
// brackets, or that no instruction holds the operand whole.
std::string operandInstructionsText(const ScanReport &report, const ImageNames &names) {
    std::vector<Instruction> code;
    std::vector<std::string> heads;
    std::vector<std::pair<int64_t, int64_t>> operands;
    for (int32_t row = 0; row < ADDRESS_ROW_COUNT; ++row) {
        const ScanLine &line = report.lines[NAME_PROBE_COUNT + row];
        if (line.instruction.found) {
            Instruction instruction = line.instruction.instruction;
            instruction.text = namedText(instruction, names);
            instruction.text += line.instruction.sure ? "" : "   (its start is uncertain)";
            code.push_back(instruction);
            heads.push_back(padded(line.keyName, 22) + " ");
            const Operand &operand = report.resolution.rows[row].operand;
            operands.emplace_back(operand.offset, operand.offset + operand.width);
        }
    }
    const std::string held = instructionLines(code, heads, [&](int64_t at) {
        return std::any_of(operands.begin(), operands.end(),
                           [at](const std::pair<int64_t, int64_t> &o) { return at >= o.first && at < o.second; });
    });
    std::string out;
    size_t next = 0;  // the next line of `held`
    for (int32_t row = 0; row < ADDRESS_ROW_COUNT; ++row) {
        const ScanLine &line = report.lines[NAME_PROBE_COUNT + row];
        if (line.instruction.found) {
            const size_t end = held.find('\n', next) + 1;
            out += held.substr(next, end - next);
            next = end;
        } else if (line.matches > 0) {
            out += padded(line.keyName, 22) + " no instruction holds its operand whole\n";
        }
    }
    return out;
}

// The instructions of a row made, after each of `heads`, its operand (in
// the first image) in brackets and its run's bytes in angle brackets.
std::string madeRowCode(const SuggestedRow &made, const AddressSignature &entry, const std::string &head,
                        const ImageNames &names) {
    std::vector<Instruction> code = made.code.instructions;
    if (code.empty()) {
        return "";
    }
    for (Instruction &instruction : code) {
        instruction.text = namedText(instruction, names);
    }
    if (!made.code.sure) {
        code[0].text += "   (its start is uncertain)";
    }
    const int64_t operand = made.places[0].offset;
    const int32_t width = valueLayout(entry.kind).width;
    const int64_t match = matchFor(operand, entry.length, entry.kind);
    return instructionLines(
        code, {head}, [&](int64_t offset) { return offset >= operand && offset < operand + width; }, nullptr,
        [&](int64_t offset) { return offset >= match && offset < match + entry.length; });
}

// The report of one image as a table, one line per probe and row, an
// ambiguous row's other matches under it; then the instructions of the
// rows' operands, where they are decoded, and the count of the rows.
std::string reportTable(const ScanReport &report, const AddressTable &table, const ImageSections &sections,
                        const ImageNames &names) {
    // A PE file's offsets are shown as addresses first, in a wider column.
    const int width = sections.pe ? 30 : 10;
    std::string out;
    char line[512];
    std::snprintf(line, sizeof line, "%-22s %7s  %-*s  %-12s %s\n", "KEY", "MATCHES", width,
                  sections.pe ? "ADDRESS" : "OFFSET", "VALUE", "STATUS");
    out += line;
    for (const ScanLine &entry : report.lines) {
        const std::string offset = entry.firstOffset < 0 ? "-" : offsetText(sections, entry.firstOffset);
        std::snprintf(line, sizeof line, "%-22s %7d  %-*s  ", entry.keyName, static_cast<int>(entry.matches), width,
                      offset.c_str());
        out += line;
        const std::string value = valueText(entry);
        out += value;
        out += std::string(value.size() < 12 ? 12 - value.size() : 0, ' ');
        out += " " + statusText(entry, table, sections, &names) + "\n";
        const std::string indent(32, ' ');
        for (size_t m = 1; m < entry.listed.size(); ++m) {
            const std::string at = offsetText(sections, entry.listed[m].offset);
            out += indent + at + std::string(at.size() < static_cast<size_t>(width) ? width - at.size() : 0, ' ') +
                   "  " + operandText(entry.listed[m].operand) + "   match " + std::to_string(m + 1) + " of " +
                   std::to_string(entry.matches) + "\n";
        }
        if (!entry.listed.empty() && static_cast<int32_t>(entry.listed.size()) < entry.matches) {
            out += indent + "and " + std::to_string(entry.matches - entry.listed.size()) + " more matches\n";
        }
    }
    const std::string instructions =
        report.decoded && mayBeX86(sections) ? operandInstructionsText(report, names) : "";
    if (!instructions.empty()) {
        out += "\nThe instructions of the operands:\n" + instructions;
    }
    return out + "\n" + countLine(report) + "\n";
}

// The reports of several images side by side: a line per probe and row,
// its key and, in a column per image, its value and status there; the
// matches of the ambiguous rows; then a line per image with its exit code
// and the count of its rows.
std::string reportTables(const Findings &findings, const AddressTable &table) {
    constexpr size_t LINES = NAME_PROBE_COUNT + ADDRESS_ROW_COUNT;
    const std::vector<NamedImage> &images = findings.images;
    const std::vector<ImageNames> named = namesOf(findings);
    // cells[i][l]: image i's value and status on line l.
    std::vector<std::vector<std::string>> cells(images.size());
    std::vector<size_t> widths(images.size());
    for (size_t i = 0; i < images.size(); ++i) {
        widths[i] = displayWidth(images[i].name);
        for (const ScanLine &line : findings.reports[i].lines) {
            cells[i].push_back(valueText(line) + " " + statusText(line, table, findings.sections[i], &named[i]));
            widths[i] = std::max(widths[i], displayWidth(cells[i].back()));
        }
    }
    const auto tableLine = [&](const std::string &key, const std::vector<std::string> &columns) {
        std::string text = padded(key, 22);
        for (size_t i = 0; i < columns.size(); ++i) {
            text += "  " + (i + 1 < columns.size() ? padded(columns[i], widths[i]) : columns[i]);
        }
        return text + "\n";
    };
    std::vector<std::string> names;
    for (const NamedImage &image : images) {
        names.push_back(image.name);
    }
    std::string out = tableLine("KEY", names);
    for (size_t l = 0; l < LINES; ++l) {
        std::vector<std::string> columns;
        for (size_t i = 0; i < images.size(); ++i) {
            columns.push_back(cells[i][l]);
        }
        out += tableLine(findings.reports[0].lines[l].keyName, columns);
    }
    for (size_t i = 0; i < images.size(); ++i) {
        for (const ScanLine &line : findings.reports[i].lines) {
            if (line.listed.empty()) {
                continue;
            }
            out += "\n" + std::string(line.keyName) + " in " + images[i].name + ", " + std::to_string(line.matches) +
                   " matches:\n";
            for (const RowMatch &match : line.listed) {
                out += "  " + offsetText(findings.sections[i], match.offset) + "  " + operandText(match.operand) + "\n";
            }
            if (static_cast<int32_t>(line.listed.size()) < line.matches) {
                out += "  and " + std::to_string(line.matches - line.listed.size()) + " more\n";
            }
        }
    }
    for (size_t i = 0; i < images.size(); ++i) {
        const std::string instructions = findings.reports[i].decoded && mayBeX86(findings.sections[i])
                                             ? operandInstructionsText(findings.reports[i], named[i])
                                             : "";
        if (!instructions.empty()) {
            out += "\nThe instructions of the operands in " + images[i].name + ":\n" + instructions;
        }
    }
    out += "\n";
    for (size_t i = 0; i < images.size(); ++i) {
        const ExitCode code = findings.exitCodes[i];
        out += images[i].name + ": exit code " + std::to_string(code) + ", " + exitMeaning(code) + "; " +
               countLine(findings.reports[i]) + "\n";
    }
    return out;
}

// One place as --near shows it: its offset, how many of the compared bytes
// agree and the value the row would read there, then the signature and the
// image's bytes there in hex, unknown bytes as ??, and a line that marks
// the compared bytes that differ with ^^.
std::string nearPlaceText(GameImage image, const ImageSections &sections, const NearRow &row, const NearMatch &match,
                          const ImageNames &names) {
    const std::string head = "  " + offsetText(sections, match.place.offset) + "  " +
                             std::to_string(match.place.agreeing) + " of " + std::to_string(row.compared) +
                             " bytes agree, would read ";
    const uint8_t *at = image.bytes + match.place.offset;
    const std::string signature = hexBytesKnown(row.signature, row.unknown, row.length);
    std::string marks = "              ";
    for (int32_t i = 0; i < row.length; ++i) {
        marks += row.unknown[i] || at[i] == row.signature[i] ? "   " : " ^^";
    }
    while (!marks.empty() && marks.back() == ' ') {
        marks.pop_back();
    }
    std::string out = head + operandText(match.operand) + "\n" + "    signature  " + signature + "\n" +
                      "    image      " + hexBytes(at, row.length) + "\n" + marks + "\n";
    // The instructions there, the operand in brackets and the differing
    // bytes marked.
    std::vector<Instruction> code = match.code.instructions;
    if (code.empty()) {
        return out;
    }
    for (Instruction &instruction : code) {
        instruction.text = namedText(instruction, names);
    }
    if (!match.code.sure) {
        code[0].text += "   (its start is uncertain)";
    }
    std::vector<std::string> heads(code.size(), std::string(15, ' '));
    heads[0] = "    code       ";
    const int64_t place = match.place.offset;
    const Operand &operand = match.operand;
    return out + instructionLines(
                     code, heads,
                     [&](int64_t offset) {
                         return operand.width > 0 && offset >= operand.offset && offset < operand.offset + operand.width;
                     },
                     [&](int64_t offset) {
                         const int64_t i = offset - place;
                         return i >= 0 && i < row.length && !row.unknown[i] && at[i] != row.signature[i];
                     });
}

// The closest places of one image's rows that are not ok; a line of its
// own when every row is ok. The heading names the image when `imageName`
// is not null.
std::string nearText(GameImage image, const ImageSections &sections, const ScanReport &report,
                     const std::vector<NearRow> &near, const AddressTable &table, const char *imageName,
                     const ImageNames &names) {
    std::string out = "\nClosest places" + (imageName != nullptr ? " in " + std::string(imageName) : std::string()) +
                      " of the address rows that are not ok:\n";
    for (const NearRow &row : near) {
        const ScanLine &line = report.lines[NAME_PROBE_COUNT + row.row];
        const int32_t unknown = row.length - row.compared;
        out += std::string(line.keyName) + " (" + statusText(line, table, sections, &names) + "), " +
               std::to_string(row.length) +
               " bytes" + (unknown > 0 ? ", " + std::to_string(unknown) + " of them unknown" : "") + ":\n";
        for (const NearMatch &place : row.places) {
            out += nearPlaceText(image, sections, row, place, names);
        }
        if (row.places.empty()) {
            out += "  no place where at least half of the " + std::to_string(row.compared) + " bytes" +
                   (unknown > 0 ? " compared" : "") + " agree\n";
        }
    }
    if (near.empty()) {
        out += "none: every address row is found with one value\n";
    }
    return out;
}

// "in old.bin", "in both images", "in all 3 images".
std::string inImages(const std::vector<NamedImage> &images) {
    return images.size() == 1   ? "in " + images[0].name
           : images.size() == 2 ? std::string("in both images")
                                : "in all " + std::to_string(images.size()) + " images";
}

// "old.bin", "old.bin and new.bin", "a.bin, b.bin and c.bin".
std::string listed(const std::vector<std::string> &names) {
    std::string text;
    for (size_t i = 0; i < names.size(); ++i) {
        text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    }
    return text;
}

// Where a row given up still matches in an image, and why that is not its
// code: "in new.bin at 0x00001234, where nothing proves its code went (the
// map does not tell where that went)".
std::string givenUpText(const GivenUpMatch &match, const Suggestion &suggestion, const std::vector<std::string> &names,
                        const std::vector<ImageSections> &sections, const std::vector<ImageNames> &named) {
    const size_t image = static_cast<size_t>(match.image);
    const ScanLine &line = suggestion.check[image].lines[NAME_PROBE_COUNT + match.row];
    return "in " + names[image] + " at " + offsetText(sections[image], line.firstOffset) + ", " +
           (match.status == SCAN_UNPROVEN ? unprovenText(line)
                                          : "moved: " + movedText(line, sections[image], &named[image]));
}

// The C++ string literal of `text`: its quotes and backslashes escaped.
std::string quoted(const std::string &text) {
    std::string out = "\"";
    for (const char c : text) {
        out += c == '"' || c == '\\' ? std::string("\\") + c : std::string(1, c);
    }
    return out + "\"";
}

// The line that counts the rows by outcome, and says what the check held
// the rows that were made to, or that it fails; then, for several images,
// what became of the value check.
std::string checkLines(const Suggestion &suggestion, const std::vector<NamedImage> &images,
                       const std::vector<ImageSections> &sections, const std::vector<std::string> &names,
                       const std::vector<ImageNames> &named) {
    int32_t counts[SUGGEST_NONE + 1] = {};
    for (const SuggestedRow &row : suggestion.rows) {
        ++counts[row.outcome];
    }
    std::string out = std::to_string(ADDRESS_ROW_COUNT) + " rows:";
    const char *separator = " ";
    for (const SuggestOutcome outcome :
         {SUGGEST_SHORTENED, SUGGEST_LENGTHENED, SUGGEST_NEW, SUGGEST_KEPT, SUGGEST_NONE}) {
        if (counts[outcome] > 0) {
            out += separator + std::to_string(counts[outcome]) + " " + suggestOutcomeWord(outcome);
            separator = ", ";
        }
    }
    const CheckCounts &checked = suggestion.checked;
    std::string givenUp;
    for (const GivenUpMatch &match : suggestion.givenUp) {
        givenUp += "  " + std::string(suggestion.table.rows[match.row].keyName) + " " +
                   givenUpText(match, suggestion, names, sections, named) + "; the updater would read " +
                   hexValue(suggestion.check[static_cast<size_t>(match.image)].lines[NAME_PROBE_COUNT + match.row].value) +
                   "\n";
    }
    if (!givenUp.empty()) {
        givenUp = "Rows given up that still match, where the updater would read them:\n" + givenUp;
    }
    if (!suggestion.failures.empty()) {
        out += "; the check fails:\n";
        for (const CheckFailure &failure : suggestion.failures) {
            out += "  " + checkFailureText(failure, suggestion.table, names, sections) + "\n";
        }
        return out + givenUp;
    }
    if (checked.rows == 0) {
        return out + "; no row is made, so nothing is checked\n" + givenUp;
    }
    const std::string each = checked.rows == 1 ? "the one made reads " : "each reads ";
    if (images.size() == 1) {
        return out + "; " + each + "its place " + inImages(images) + "\n" + givenUp;
    }
    if (checked.mapped == checked.laterPlaces) {
        out += "; " + each + "where its code went " + inImages(images) + "\n";
    } else {
        out += "; " + each + "its place " + inImages(images) + ", where its code went in the " +
               std::to_string(checked.mapped) + " of its " + std::to_string(checked.laterPlaces) +
               " places after " + images[0].name + " that the map tells\n";
    }
    std::vector<std::string> raw;
    for (size_t i = 0; i < images.size(); ++i) {
        if (!sections[i].pe) {
            raw.push_back(images[i].name);
        }
    }
    if (!raw.empty()) {
        out += "Values: not checked, for " + listed(raw) + (raw.size() == 1 ? " is no PE file" : " are no PE files") +
               ", with no sections to find a variable in\n";
    } else {
        out += "Values: " + std::to_string(checked.valuesChecked) +
               " of those places read a variable's address that the map follows, each where that variable went\n";
    }
    return out + givenUp;
}

// The suggestion as text: each row's outcome, length, kind and bytes (the
// patched ones in braces), with what became of it, the C++ initializers of
// the rows to paste, the suggested table's report on each image, the count
// of the rows by outcome and the check.
std::string suggestionText(const Suggestion &suggestion, const std::vector<NamedImage> &images,
                           const std::vector<ImageSections> &sections, const RowComments &comments,
                           const std::vector<ImageNames> &named) {
    // A comment as one line of text.
    const auto commentOf = [&](int32_t row) {
        std::string text = escapedText(comments.text[row]);
        std::replace_if(text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
        return text;
    };
    std::vector<std::string> names;
    for (const NamedImage &image : images) {
        names.push_back(image.name);
    }
    std::string out = "Rows for " + std::to_string(images.size()) + (images.size() == 1 ? " image:" : " images:");
    for (size_t i = 0; i < images.size(); ++i) {
        out += (i > 0 ? ", " : " ") + images[i].name;
    }
    // The outcome column is as wide as its longest word.
    size_t outcomeWidth = std::strlen("OUTCOME");
    bool allNew = true;  // every row to paste is new
    for (const SuggestedRow &suggested : suggestion.rows) {
        outcomeWidth = std::max(outcomeWidth, std::strlen(suggestOutcomeWord(suggested.outcome)));
        allNew = allNew && (suggested.outcome == SUGGEST_NEW || !remade(suggested.outcome));
    }
    out += "\n\nROW  KEY                    " + padded("OUTCOME", outcomeWidth) + "  LENGTH  KIND  BYTES\n";
    for (int32_t row = 0; row < ADDRESS_ROW_COUNT; ++row) {
        const AddressSignature &entry = suggestion.table.rows[row];
        const SuggestedRow &suggested = suggestion.rows[row];
        char head[128];
        std::snprintf(head, sizeof head, "%3d  %-22s %-*s  %6d  %4d  ", static_cast<int>(row), entry.keyName,
                      static_cast<int>(outcomeWidth), suggestOutcomeWord(suggested.outcome),
                      static_cast<int>(entry.length), static_cast<int>(entry.kind));
        out += head + bytesWithPatches(entry) + "\n";
        if (!comments.text[row].empty()) {
            out += "     comment: " + commentOf(row) + "\n";
        }
        // The row as it was, where it was not ok: each status once, with
        // the images it had it in.
        std::string was;
        for (size_t i = 0; i < suggested.was.size(); ++i) {
            const ScanStatus status = suggested.was[i];
            if (status == SCAN_OK || std::find(suggested.was.begin(), suggested.was.begin() + static_cast<long>(i),
                                               status) != suggested.was.begin() + static_cast<long>(i)) {
                continue;
            }
            std::vector<std::string> in;
            for (size_t j = i; j < suggested.was.size(); ++j) {
                if (suggested.was[j] == status) {
                    in.push_back(names[j]);
                }
            }
            was += (was.empty() ? "" : "; ") + std::string(statusWord(status)) + " in " + listed(in);
        }
        if (!was.empty()) {
            out += "     as it was: " + was + "\n";
        }
        // Each cause once: a refusal the failure says again is left to it.
        std::vector<std::string> said;
        if (suggested.outcome == SUGGEST_NONE) {
            for (const Cause &cause : suggested.failure.causes) {
                said.push_back(causeText(cause, names, sections, named));
            }
        }
        for (const Cause &cause : suggested.notKept) {
            const std::string text = causeText(cause, names, sections, named);
            if (std::find(said.begin(), said.end(), text) == said.end()) {
                out += "     not kept: " + text + "\n";
                said.push_back(text);
            }
        }
        if (suggested.outcome == SUGGEST_SHORTENED) {
            out += "     shortened from " + std::to_string(suggested.oldLength) + " bytes\n";
        } else if (suggested.outcome == SUGGEST_LENGTHENED) {
            const Cause &copy = suggested.nearCopy;
            out += "     lengthened from " + std::to_string(suggested.oldLength) + " bytes, which have a near copy" +
                   (copy.image >= 0 && copy.run.place >= 0
                        ? " in " + names[static_cast<size_t>(copy.image)] + " at " +
                              offsetText(sections[static_cast<size_t>(copy.image)], copy.run.place)
                        : "") +
                   ": a place that differs in one byte only\n";
        } else if (suggested.outcome == SUGGEST_NONE) {
            out += "     " + failureText(suggested.failure, names, sections, named) + "\n";
            for (const GivenUpMatch &match : suggestion.givenUp) {
                if (match.row == row) {
                    out += "     its bytes still match " + givenUpText(match, suggestion, names, sections, named) +
                           "; the updater would read it there\n";
                }
            }
        } else if (suggested.guessed) {
            out += "     its place is a guess: the row is ok in no image, and its closest place is taken\n";
        }
        out += madeRowCode(suggested, entry, "     ", named[0]);
    }
    bool any = false;
    for (int32_t row = 0; row < ADDRESS_ROW_COUNT; ++row) {
        const SuggestedRow &suggested = suggestion.rows[row];
        const auto givenUp = std::find_if(suggestion.givenUp.begin(), suggestion.givenUp.end(),
                                          [&](const GivenUpMatch &match) { return match.row == row; });
        if (!remade(suggested.outcome) && givenUp == suggestion.givenUp.end()) {
            continue;
        }
        // Where every row to paste is new the heading says so; otherwise
        // a comment above each says what it is.
        if (!any) {
            out += allNew ? "\nThe new rows, to paste into analysis/address_table.cpp:\n"
                          : "\nThe rows made, to paste into analysis/address_table.cpp:\n";
            any = true;
        }
        // A row given up that still matches does not ship unnoticed: its
        // line stops the build, with why.
        if (givenUp != suggestion.givenUp.end()) {
            out += "#error " +
                   quoted(std::string(suggestion.table.rows[row].keyName) + " is given up, and its bytes still match " +
                          givenUpText(*givenUp, suggestion, names, sections, named)) +
                   "\n";
            continue;
        }
        if (!allNew) {
            out += suggested.outcome == SUGGEST_NEW
                       ? "    // new\n"
                       : "    // " + std::string(suggestOutcomeWord(suggested.outcome)) + " from " +
                             std::to_string(suggested.oldLength) + " to " +
                             std::to_string(suggestion.table.rows[row].length) + " bytes\n";
        }
        if (!comments.text[row].empty()) {
            out += "    // " + commentOf(row) + "\n";
        }
        out += madeRowCode(suggested, suggestion.table.rows[row], "    // ", named[0]);
        out += rowInitializer(suggestion.table.rows[row]);
    }
    for (size_t i = 0; i < images.size(); ++i) {
        out += "\nThe suggested table on " + images[i].name + ":\n" +
               reportTable(suggestion.check[i], suggestion.table, sections[i], named[i]);
    }
    return out + "\n" + checkLines(suggestion, images, sections, names, named);
}

std::string printText(const Findings &findings) {
    const AddressTable &table = findings.table;
    // What each image is, once, above all.
    std::string out;
    for (size_t i = 0; i < findings.images.size(); ++i) {
        out += imageLine(findings.images[i].name, findings.sections[i]) + "\n";
    }
    out += "\n";
    const std::vector<ImageNames> named = namesOf(findings);
    if (findings.analysis == ANALYSIS_SUGGEST) {
        return out + suggestionText(findings.suggestion, findings.images, findings.sections, findings.comments, named);
    }
    const bool near = findings.analysis == ANALYSIS_NEAR;
    if (findings.images.size() == 1) {
        return out + reportTable(findings.reports[0], table, findings.sections[0], named[0]) +
               (near ? nearText(findings.images[0].image, findings.sections[0], findings.reports[0], findings.near[0],
                                table, nullptr, named[0])
                     : "");
    }
    out += reportTables(findings, table);
    for (size_t i = 0; near && i < findings.images.size(); ++i) {
        out += nearText(findings.images[i].image, findings.sections[i], findings.reports[i], findings.near[i], table,
                        findings.images[i].name.c_str(), named[i]);
    }
    return out;
}

}  // namespace

const Printer TEXT_PRINTER = {printText};

std::vector<ImageNames> namesOf(const Findings &findings) {
    std::vector<ImageNames> names;
    for (size_t i = 0; i < findings.images.size(); ++i) {
        names.push_back(ImageNames{findings.images[i].image, &findings.sections[i],
                                   i < findings.imports.size() ? &findings.imports[i] : nullptr,
                                   i < findings.functions.size() ? &findings.functions[i] : nullptr});
    }
    return names;
}
