/*
 * Turns finished scan results into text: each public function builds and returns a string and
 * prints nothing itself. formatScanReport lists one image in fixed columns, while
 * formatScanReports measures its cells before it lays the images side by side. statusText words
 * the status for both tables and for the near report, so a change there shows in all three.
 * formatSuggestion prints its rows through bytesWithPatches and embeds a formatScanReport per
 * image. Images, reports and checks are matched by index alone, so the caller must pass them in
 * the same order.
 */
#include "addrscan/text_printer.h"

#include <algorithm>
#include <cstdio>

#include "addrscan/cpp_printer.h"
#include "addrscan/table_file.h"

namespace {

// Why a row is not found, beside "not found": nothing for want of a match.
const char *outcomeDetail(RowOutcome outcome) {
    switch (outcome) {
    case ROW_OPERAND_OUTSIDE:
        return ": its operand lies outside the image";
    case ROW_ADJUSTMENT_NOT_FOUND:
        return ": row 11 is not found";
    default:
        return "";
    }
}

std::string statusText(const ScanLine &entry) {
    switch (entry.status) {
    case SCAN_OK:
        // Several matches still count as ok when they agree on one value: 3 of them give "ok (3
        // matches, one value)".
        return entry.matches > 1 ? "ok (" + std::to_string(entry.matches) + " matches, one value)" : "ok";
    case SCAN_AMBIGUOUS:
        return "ambiguous (" + std::to_string(entry.matches) + " matches)";
    case SCAN_NOT_FOUND:
        return "not found" + std::string(outcomeDetail(entry.outcome));
    case SCAN_OPERAND_MINUS_ONE:
        // The -1 can come from the operand itself or from the sum with row 11's value; the outcome
        // tells the two apart.
        return entry.outcome == ROW_SUM_MINUS_ONE ? "found, and -1 with row 11 added" : "found with operand -1";
    }
    return "";
}

// The row's bytes in hex, the patched ones in braces, a patch's addend
// after them: "89 1d {f0 6c 88 00} c7 05", "ff 15 {50 6d 88 00}+96".
std::string bytesWithPatches(const AddressSignature &row) {
    std::string text;
    for (int32_t i = 0; i < row.length; ++i) {
        std::string opens;
        std::string closes;
        // The patches are looked through again for each byte, so they need not be sorted by
        // position.
        for (int32_t p = 0; p < row.patchCount; ++p) {
            const SignaturePatch &patch = row.patches[p];
            opens += patch.position == i ? "{" : "";
            // A patch ends at position + width - 1: position 2 with width 4 opens before byte 2
            // and closes after byte 5, and one of width 1 opens and closes around the same byte.
            if (patch.position + patch.width - 1 == i) {
                // std::to_string brings its own minus sign, so a plus is put in for positive
                // addends alone: 96 gives }+96, -4 gives }-4 and 0 a bare brace.
                closes = "}" + (patch.addend > 0   ? "+" + std::to_string(patch.addend)
                                : patch.addend < 0 ? std::to_string(patch.addend)
                                                   : "");
            }
        }
        text += (i > 0 ? " " : "") + opens + hexBytes(row.signature + i, 1) + closes;
    }
    return text;
}

// The columns `text` takes in a terminal: one per code point, two for the
// wide forms of East Asian scripts, so that the columns of window names
// line up.
size_t displayWidth(const std::string &text) {
    size_t width = 0;
    for (size_t i = 0; i < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        const size_t length = lead < 0x80 ? 1 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
        // The mask strips the length marker from the lead byte. For e6 9d b1 the length is 3, the
        // mask 0x0f and the start value 6; the next two bytes add six bits each and make 0x6771, a
        // wide character of two columns.
        uint32_t code = length == 1 ? lead : lead & (0x7f >> length);
        // The bound on i + k keeps a sequence cut off at the end of the text from being read past
        // its last byte.
        for (size_t k = 1; k < length && i + k < text.size(); ++k) {
            code = code << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3f);
        }
        const bool wide = (code >= 0x1100 && code <= 0x115f) || (code >= 0x2e80 && code <= 0xa4cf) ||
                          (code >= 0xac00 && code <= 0xd7a3) || (code >= 0xf900 && code <= 0xfaff) ||
                          (code >= 0xfe30 && code <= 0xfe4f) || (code >= 0xff00 && code <= 0xff60) ||
                          (code >= 0xffe0 && code <= 0xffe6) || code >= 0x20000;
        width += wide ? 2 : 1;
        i += length;
    }
    return width;
}

// `text` and spaces after it up to `width` columns.
std::string padded(const std::string &text, size_t width) {
    const size_t used = displayWidth(text);
    // Text wider than the column comes back whole; the test also keeps the unsigned subtraction
    // from wrapping to a huge count.
    return text + std::string(used < width ? width - used : 0, ' ');
}

// What an exit code of the report means.
const char *exitMeaning(ExitCode code) {
    switch (code) {
    case EXIT_ALL_FOUND:
        return "every row found, with one value";
    case EXIT_SOME_NOT_FOUND:
        return "some row not found, or found with an operand of -1";
    case EXIT_SOME_AMBIGUOUS:
        return "none missing, but some row ambiguous";
    default:
        return "";
    }
}

}  // namespace

// Needs at least one image, and for each image a report of LINES lines in the same order, because
// the key names are taken from the first report.
std::string formatScanReports(const std::vector<NamedImage> &images, const std::vector<ScanReport> &reports) {
    constexpr size_t LINES = NAME_PROBE_COUNT + ADDRESS_ROW_COUNT;
    // cells[i][l]: image i's value and status on line l.
    std::vector<std::vector<std::string>> cells(images.size());
    std::vector<size_t> widths(images.size());
    for (size_t i = 0; i < images.size(); ++i) {
        // The name is the column's heading, so its width is the least the column can have.
        widths[i] = displayWidth(images[i].name);
        for (const ScanLine &line : reports[i].lines) {
            cells[i].push_back(line.value + " " + statusText(line));
            widths[i] = std::max(widths[i], displayWidth(cells[i].back()));
        }
    }
    // Reads the widths by reference, so it may be called only once they are final. The last column
    // stays unpadded, which adds no trailing blanks to the line.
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
        out += tableLine(reports[0].lines[l].keyName, columns);
    }
    out += "\n";
    for (size_t i = 0; i < images.size(); ++i) {
        const ExitCode code = scanExitCode(reports[i]);
        out += images[i].name + ": exit code " + std::to_string(code) + ", " + exitMeaning(code) + "\n";
    }
    return out;
}

std::string formatScanReport(const ScanReport &report) {
    std::string out;
    char line[512];
    std::snprintf(line, sizeof line, "%-22s %7s  %-10s  %-12s %s\n", "KEY", "MATCHES", "OFFSET", "VALUE", "STATUS");
    out += line;
    for (const ScanLine &entry : report.lines) {
        // A negative offset stands for no match and must be caught before the cast, which would
        // turn -1 into 0xffffffff.
        const std::string offset = entry.firstOffset < 0 ? "-" : hexValue(static_cast<uint32_t>(entry.firstOffset));
        std::snprintf(line, sizeof line, "%-22s %7d  %-10s  ", entry.keyName, static_cast<int>(entry.matches),
                      offset.c_str());
        out += line;
        // Appended outside the line buffer, so that a long value is not cut at 511 characters.
        out += entry.value;
        // Fills up to the 12 columns of the VALUE heading; a longer value gets no fill and pushes
        // its status to the right.
        out += std::string(entry.value.size() < 12 ? 12 - entry.value.size() : 0, ' ');
        out += " " + statusText(entry) + "\n";
    }
    return out;
}

// The caller must ensure that place.offset + length does not pass the end of the image, since the
// bytes are read here without a bounds test.
std::string formatNearPlace(GameImage image, const uint8_t *pattern, int32_t length, NearPlace place) {
    char head[64];
    std::snprintf(head, sizeof head, "  0x%08x  %d of %d bytes agree\n", static_cast<unsigned>(place.offset),
                  static_cast<int>(place.agreeing), static_cast<int>(length));
    const uint8_t *at = image.bytes + place.offset;
    // Starts one column short of the hex text, because each byte adds three characters: a
    // separating blank, then two marks or blanks under its digits. Byte 2 is thus marked at
    // columns 21 and 22, counted from 0.
    std::string marks = "              ";
    for (int32_t i = 0; i < length; ++i) {
        marks += at[i] == pattern[i] ? "   " : " ^^";
    }
    // If every byte agrees, nothing is left of the marks and an empty line is written.
    while (!marks.empty() && marks.back() == ' ') {
        marks.pop_back();
    }
    // The parentheses make a std::string first: head is a char array and cannot be added to a
    // literal.
    return head + ("    signature  " + hexBytes(pattern, length)) + "\n" + "    image      " + hexBytes(at, length) +
           "\n" + marks + "\n";
}

std::string formatNearReport(GameImage image, const ScanReport &report, const std::vector<NearRow> &near,
                             const char *imageName) {
    std::string out = "\nClosest places" + (imageName != nullptr ? " in " + std::string(imageName) : std::string()) +
                      " of the address rows that are not ok:\n";
    for (const NearRow &row : near) {
        // The report lists the name probes ahead of the address rows, so row 4 stands at index 6.
        const ScanLine &line = report.lines[NAME_PROBE_COUNT + row.row];
        out += std::string(line.keyName) + " (" + statusText(line) + "), " + std::to_string(row.length) + " bytes:\n";
        for (const NearPlace &place : row.places) {
            out += formatNearPlace(image, row.signature, row.length, place);
        }
        // Places are not filtered here, so the half named in this text must agree with the limit
        // used to collect them.
        if (row.places.empty()) {
            out += "  no place where at least half of the " + std::to_string(row.length) + " bytes agree\n";
        }
    }
    if (near.empty()) {
        out += "none: every address row is found with one value\n";
    }
    return out;
}

std::string formatSuggestion(const Suggestion &suggestion, const std::vector<NamedImage> &images) {
    std::string out = "Rows for " + std::to_string(images.size()) + (images.size() == 1 ? " image:" : " images:");
    for (size_t i = 0; i < images.size(); ++i) {
        out += (i > 0 ? ", " : " ") + images[i].name;
    }
    out += "\n\nROW  KEY                    OUTCOME  LENGTH  KIND  BYTES\n";
    for (int32_t row = 0; row < ADDRESS_ROW_COUNT; ++row) {
        const AddressSignature &entry = suggestion.table.rows[row];
        char head[128];
        std::snprintf(head, sizeof head, "%3d  %-22s %-7s  %6d  %4d  ", static_cast<int>(row), entry.keyName,
                      suggestOutcomeName(suggestion.rows[row].outcome), static_cast<int>(entry.length),
                      static_cast<int>(entry.kind));
        out += head + bytesWithPatches(entry) + "\n";
        if (suggestion.rows[row].outcome == SUGGEST_NONE) {
            out += "     " + suggestion.rows[row].reason + "\n";
        }
    }
    // The heading is held back until the first new row turns up, so a suggestion without new rows
    // shows no empty section.
    bool anyNew = false;
    for (int32_t row = 0; row < ADDRESS_ROW_COUNT; ++row) {
        if (suggestion.rows[row].outcome == SUGGEST_NEW) {
            if (!anyNew) {
                out += "\nThe new rows, to paste into analysis/address_table.cpp:\n";
                anyNew = true;
            }
            out += rowInitializer(suggestion.table.rows[row]);
        }
    }
    for (size_t i = 0; i < images.size(); ++i) {
        out += "\nThe suggested table on " + images[i].name + ":\n" + formatScanReport(suggestion.check[i]);
    }
    // The verdict rests on the failure list alone; nothing is checked again here.
    if (suggestion.failures.empty()) {
        out += "\nCheck: every kept and new row is ok on every image and reads its place there.\n";
    } else {
        out += "\nCheck failed:\n";
        for (const std::string &failure : suggestion.failures) {
            out += "  " + failure + "\n";
        }
    }
    return out;
}
