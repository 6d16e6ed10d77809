#include "addrscan/addrscan.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "addressfile/address_file.h"
#include "addrscan/arguments.h"
#include "addrscan/help.h"
#include "report/exit_codes.h"
#include "files/game_file.h"
#include "printers/printer.h"
#include "findings/findings.h"
#include "files/table_file.h"
#include "printers/text_format.h"
#include "ovk_version.h"
#include "platform/tool_io.h"

namespace {

// Writes one line to standard error and gives the exit code.
ExitCode fail(FILE *err, const std::string &message, ExitCode code) {
    writeText(err, "addrscan: " + escapedText(message) + "\n");
    return code;
}

// Writes a mode's whole output, as text or (`raw`) as the exact bytes, and
// flushes it. Returns `code`, or EXIT_OUTPUT_FAILED with a line on standard
// error when any of it could not be written.
ExitCode emit(FILE *out, FILE *err, const std::string &output, bool raw, ExitCode code) {
    // Cleared so that a failed write does not report a stale error from an earlier call. If it is
    // still 0 after the failure, the reason is a plain "write error".
    errno = 0;
    const bool written =
        raw ? std::fwrite(output.data(), 1, output.size(), out) == output.size() : writeText(out, output);
    // The stream may be buffered, so a full disk can show up only at the flush. Without this check
    // lost output would still end in `code`.
    if (written && std::fflush(out) == 0) {
        return code;
    }
    const std::string reason = errno == 0 ? "write error" : std::strerror(errno);
    return fail(err, "cannot write the output: " + reason, EXIT_OUTPUT_FAILED);
}

// Writes --suggest's picture to the file named in UTF-8, whole; a regular
// file it could not write whole it removes (a device it leaves). Returns
// "" or what went wrong.
std::string writePicture(const char *path, const std::string &svg) {
    errno = 0;
    FILE *file = openForWriting(path);
    if (file == nullptr) {
        return std::strerror(errno);
    }
    const bool regular = regularFileSize(file) >= 0;
    const bool written = std::fwrite(svg.data(), 1, svg.size(), file) == svg.size();
    int error = errno;
    const bool closed = std::fclose(file) == 0;
    if (closed && written) {
        return "";
    }
    error = error != 0 ? error : errno;
    if (regular) {
        removeFile(path);
    }
    return error == 0 ? "write error" : std::strerror(error);
}

}  // namespace

int runAddrscan(int argc, const char *const *argv, FILE *out, FILE *err) {
    const CommandLine arguments = parseArguments(argc, argv);
    if (!arguments.error.empty()) {
        return fail(err, arguments.error + "; see addrscan --help", EXIT_USAGE);
    }
    if (arguments.command == COMMAND_HELP || arguments.command == COMMAND_SUMMARY) {
        return emit(out, err, arguments.command == COMMAND_HELP ? ADDRSCAN_HELP : ADDRSCAN_SUMMARY, false,
                    EXIT_ALL_FOUND);
    }
    if (arguments.command == COMMAND_VERSION) {
        return emit(out, err, "addrscan " OVK_VERSION "\n", false, EXIT_ALL_FOUND);
    }
    AddressTable table = ADDRESS_TABLE;
    RowComments comments;
    if (arguments.tablePath != nullptr) {
        const TableFile file = readTableFile(arguments.tablePath);
        if (file.status != EXIT_ALL_FOUND) {
            return fail(err, file.problem, file.status);
        }
        table = file.table;
        comments = file.comments;
    }
    if (arguments.command == COMMAND_DUMP_TABLE) {
        return emit(out, err, formatTableJson(table, comments), false, EXIT_ALL_FOUND);
    }
    std::vector<GameFile> files(arguments.files.size());
    std::vector<NamedImage> images;
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string name = arguments.files[i];
        const FileRead read = readWholeFile(arguments.files[i], MAX_GAME_FILE, &files[i]);
        if (read.status != READ_OK) {
            const ReadFailure failure = readFailure(name, read, "larger than 2 GiB", EXIT_NO_INPUT);
            return fail(err, failure.message, failure.code);
        }
        images.push_back(NamedImage{arguments.files[i], GameImage{files[i].bytes.get(), files[i].size}});
    }
    if (arguments.command == COMMAND_INI) {
        // Only the updater's own work, with its own search: no counting. The
        // exact bytes, never converted, whatever the output is.
        const GameImage image = images[0].image;
        const WindowNames names = findWindowNames(image, PLAIN_SEARCH);
        const AddressValues values = resolveAddresses(image, table, PLAIN_SEARCH, nullptr, nullptr).values;
        return emit(out, err, formatAddressFile(names, values, table), true, EXIT_ALL_FOUND);
    }
    const Analysis mode = arguments.command == COMMAND_SUGGEST ? ANALYSIS_SUGGEST
                          : arguments.command == COMMAND_NEAR  ? ANALYSIS_NEAR
                                                               : ANALYSIS_REPORT;
    Findings findings = analyse(mode, images, table, SuggestOptions{arguments.keep});
    findings.comments = comments;
    if (arguments.svgPath != nullptr) {
        const std::string problem = writePicture(arguments.svgPath, SVG_PRINTER.print(findings));
        if (!problem.empty()) {
            return fail(err, "cannot write " + std::string(arguments.svgPath) + ": " + problem, EXIT_OUTPUT_FAILED);
        }
    }
    const Printer &printer = arguments.json ? JSON_PRINTER : TEXT_PRINTER;
    return emit(out, err, printer.print(findings), false, findings.exitCode);
}
