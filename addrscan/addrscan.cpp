#include "addrscan/addrscan.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "addressfile/address_file.h"
#include "addrscan/arguments.h"
#include "addrscan/exit_codes.h"
#include "addrscan/game_file.h"
#include "addrscan/json_printer.h"
#include "addrscan/report.h"
#include "addrscan/suggest.h"
#include "addrscan/table_file.h"
#include "addrscan/text_printer.h"
#include "ovk_version.h"
#include "platform/tool_io.h"

namespace {

// The length of the UTF-8 sequence at `text`, or 0 when it is none: a lead
// byte, its continuation bytes, no overlong form, no surrogate, nothing past
// U+10FFFF.
size_t utf8SequenceAt(const unsigned char *text, size_t left) {
    const unsigned char lead = text[0];
    if (lead < 0x80) {
        return 1;
    }
    const size_t length = lead >= 0xc2 && lead <= 0xdf ? 2 : lead >= 0xe0 && lead <= 0xef ? 3
                          : lead >= 0xf0 && lead <= 0xf4                                  ? 4
                                                                                          : 0;
    if (length == 0 || length > left) {
        return 0;
    }
    for (size_t i = 1; i < length; ++i) {
        if ((text[i] & 0xc0) != 0x80) {
            return 0;
        }
    }
    const unsigned char second = text[1];
    if ((lead == 0xe0 && second < 0xa0) || (lead == 0xed && second > 0x9f) || (lead == 0xf0 && second < 0x90) ||
        (lead == 0xf4 && second > 0x8f)) {
        return 0;
    }
    return length;
}

// The message with every byte that is no part of valid UTF-8 shown as \xNN,
// so that a line on standard error is always text.
std::string escapedText(const std::string &message) {
    std::string text;
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(message.data());
    for (size_t i = 0; i < message.size();) {
        const size_t length = utf8SequenceAt(bytes + i, message.size() - i);
        if (length == 0) {
            static const char HEX[] = "0123456789abcdef";
            text += std::string("\\x") + HEX[bytes[i] >> 4] + HEX[bytes[i] & 0xf];
            ++i;
        } else {
            text.append(message, i, length);
            i += length;
        }
    }
    return text;
}

// Writes one line to standard error and gives the exit code.
ExitCode fail(FILE *err, const std::string &message, ExitCode code) {
    writeText(err, "addrscan: " + escapedText(message) + "\n");
    return code;
}

// Writes a mode's whole output, as text or (`raw`) as the exact bytes, and
// flushes it. Returns `code`, or EXIT_OUTPUT_FAILED with a line on standard
// error when any of it could not be written.
ExitCode emit(FILE *out, FILE *err, const std::string &output, bool raw, ExitCode code) {
    errno = 0;
    const bool written =
        raw ? std::fwrite(output.data(), 1, output.size(), out) == output.size() : writeText(out, output);
    if (written && std::fflush(out) == 0) {
        return code;
    }
    const std::string reason = errno == 0 ? "write error" : std::strerror(errno);
    return fail(err, "cannot write the output: " + reason, EXIT_OUTPUT_FAILED);
}

}  // namespace

int runAddrscan(int argc, const char *const *argv, FILE *out, FILE *err) {
    const ScanArguments arguments = parseArguments(argc, argv);
    if (!arguments.error.empty()) {
        return fail(err, arguments.error + "; see addrscan --help", EXIT_USAGE);
    }
    if (arguments.mode == MODE_HELP) {
        return emit(out, err, ADDRSCAN_HELP, false, EXIT_ALL_FOUND);
    }
    if (arguments.mode == MODE_VERSION) {
        return emit(out, err, "addrscan " OVK_VERSION "\n", false, EXIT_ALL_FOUND);
    }
    AddressTable table = ADDRESS_TABLE;
    if (arguments.tablePath != nullptr) {
        const TableFile file = readTableFile(arguments.tablePath);
        if (file.status != EXIT_ALL_FOUND) {
            return fail(err, file.problem, file.status);
        }
        table = file.table;
    }
    if (arguments.mode == MODE_DUMP_TABLE) {
        return emit(out, err, formatTableJson(table), false, EXIT_ALL_FOUND);
    }
    std::vector<GameFile> files(arguments.files.size());
    std::vector<NamedImage> images;
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string name = arguments.files[i];
        const FileRead read = readWholeFile(arguments.files[i], MAX_GAME_FILE, &files[i]);
        switch (read.status) {
        case READ_OK:
            break;
        case READ_FAILED:
            return fail(err, name + ": " + read.reason, EXIT_NO_INPUT);
        case READ_TOO_LARGE:
            return fail(err, name + ": larger than 2 GiB", EXIT_NO_INPUT);
        case READ_NO_MEMORY:
            return fail(err, noMemoryMessage(name, read.size), EXIT_NO_MEMORY);
        }
        images.push_back(NamedImage{arguments.files[i], GameImage{files[i].bytes.get(), files[i].size}});
    }
    if (arguments.mode == MODE_SUGGEST) {
        const Suggestion suggestion = suggestTable(table, images);
        return emit(out, err,
                    arguments.json ? formatSuggestionJson(suggestion, images) : formatSuggestion(suggestion, images),
                    false, suggestExitCode(suggestion));
    }
    if (arguments.mode == MODE_INI) {
        // Only the updater's own work, with its own search: no counting. The
        // exact bytes, never converted, whatever the output is.
        const GameImage image = images[0].image;
        const WindowNames names = findWindowNames(image, PLAIN_SEARCH);
        const AddressValues values = resolveAddresses(image, table, PLAIN_SEARCH, nullptr, nullptr).values;
        return emit(out, err, formatAddressFile(names, values), true, EXIT_ALL_FOUND);
    }
    const bool near = arguments.mode == MODE_NEAR;
    std::vector<ScanReport> reports;
    std::vector<std::vector<NearRow>> nearRows;
    std::vector<ExitCode> codes;
    for (const NamedImage &named : images) {
        reports.push_back(scanImage(named.image, table));
        codes.push_back(scanExitCode(reports.back()));
        nearRows.push_back(near ? findNearRows(named.image, table, reports.back()) : std::vector<NearRow>());
    }
    std::string output;
    if (images.size() == 1) {
        // One image: the report as it has always been written.
        const GameImage image = images[0].image;
        output = arguments.json ? formatReportJson(image, reports[0], near ? &nearRows[0] : nullptr)
                                : formatScanReport(reports[0]) +
                                      (near ? formatNearReport(image, reports[0], nearRows[0], nullptr) : "");
    } else if (arguments.json) {
        output = formatReportsJson(images, reports, near ? &nearRows : nullptr);
    } else {
        output = formatScanReports(images, reports);
        for (size_t i = 0; near && i < images.size(); ++i) {
            output += formatNearReport(images[i].image, reports[i], nearRows[i], images[i].name.c_str());
        }
    }
    return emit(out, err, output, false, worstExitCode(codes));
}
