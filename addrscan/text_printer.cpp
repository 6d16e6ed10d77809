#include "addrscan/text_printer.h"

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
        return entry.matches > 1 ? "ok (" + std::to_string(entry.matches) + " matches, one value)" : "ok";
    case SCAN_AMBIGUOUS:
        return "ambiguous (" + std::to_string(entry.matches) + " matches)";
    case SCAN_NOT_FOUND:
        return "not found" + std::string(outcomeDetail(entry.outcome));
    case SCAN_OPERAND_MINUS_ONE:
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

}  // namespace

std::string formatScanReport(const ScanReport &report) {
    std::string out;
    char line[512];
    std::snprintf(line, sizeof line, "%-22s %7s  %-10s  %-12s %s\n", "KEY", "MATCHES", "OFFSET", "VALUE", "STATUS");
    out += line;
    for (const ScanLine &entry : report.lines) {
        const std::string offset = entry.firstOffset < 0 ? "-" : hexValue(static_cast<uint32_t>(entry.firstOffset));
        std::snprintf(line, sizeof line, "%-22s %7d  %-10s  ", entry.keyName, static_cast<int>(entry.matches),
                      offset.c_str());
        out += line;
        out += entry.value;
        out += std::string(entry.value.size() < 12 ? 12 - entry.value.size() : 0, ' ');
        out += " " + statusText(entry) + "\n";
    }
    return out;
}

std::string formatNearPlace(GameImage image, const uint8_t *pattern, int32_t length, NearPlace place) {
    char head[64];
    std::snprintf(head, sizeof head, "  0x%08x  %d of %d bytes agree\n", static_cast<unsigned>(place.offset),
                  static_cast<int>(place.agreeing), static_cast<int>(length));
    const uint8_t *at = image.bytes + place.offset;
    std::string marks = "              ";
    for (int32_t i = 0; i < length; ++i) {
        marks += at[i] == pattern[i] ? "   " : " ^^";
    }
    while (!marks.empty() && marks.back() == ' ') {
        marks.pop_back();
    }
    return head + ("    signature  " + hexBytes(pattern, length)) + "\n" + "    image      " + hexBytes(at, length) +
           "\n" + marks + "\n";
}

std::string formatNearReport(GameImage image, const ScanReport &report, const std::vector<NearRow> &near) {
    std::string out = "\nClosest places of the address rows that are not ok:\n";
    for (const NearRow &row : near) {
        const ScanLine &line = report.lines[NAME_PROBE_COUNT + row.row];
        out += std::string(line.keyName) + " (" + statusText(line) + "), " + std::to_string(row.length) + " bytes:\n";
        for (const NearPlace &place : row.places) {
            out += formatNearPlace(image, row.signature, row.length, place);
        }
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
