#include "addrscan/addrscan.h"

#include <string>
#include <vector>

#include "addressfile/address_file.h"
#include "addrscan/arguments.h"
#include "addrscan/game_file.h"
#include "addrscan/report.h"
#include "addrscan/suggest.h"
#include "addrscan/table_file.h"
#include "ovk_version.h"
#include "platform/tool_io.h"

int runAddrscan(int argc, const char *const *argv, FILE *out, FILE *err) {
    const ScanArguments arguments = parseArguments(argc, argv);
    if (!arguments.error.empty()) {
        writeText(err, "addrscan: " + arguments.error + "; see addrscan --help\n");
        return 64;
    }
    if (arguments.mode == MODE_HELP) {
        writeText(out, ADDRSCAN_HELP);
        return 0;
    }
    if (arguments.mode == MODE_VERSION) {
        writeText(out, "addrscan " OVK_VERSION "\n");
        return 0;
    }
    AddressTable table = ADDRESS_TABLE;
    if (arguments.tablePath != nullptr) {
        const TableFile file = readTableFile(arguments.tablePath);
        if (file.status != 0) {
            writeText(err, std::string("addrscan: ") + arguments.tablePath + ": " + file.problem + "\n");
            return file.status;
        }
        table = file.table;
    }
    if (arguments.mode == MODE_DUMP_TABLE) {
        writeText(out, formatTableJson(table));
        return 0;
    }
    std::vector<GameFile> files(arguments.files.size());
    std::vector<NamedImage> images;
    for (size_t i = 0; i < files.size(); ++i) {
        std::string reason;
        if (!readGameFile(arguments.files[i], &files[i], &reason)) {
            writeText(err, std::string("addrscan: ") + arguments.files[i] + ": " + reason + "\n");
            return 66;
        }
        images.push_back(NamedImage{arguments.files[i], GameImage{files[i].bytes.get(), files[i].size}});
    }
    if (arguments.mode == MODE_SUGGEST) {
        const Suggestion suggestion = suggestTable(table, images);
        writeText(out,
                  arguments.json ? formatSuggestionJson(suggestion, images) : formatSuggestion(suggestion, images));
        return suggestExitCode(suggestion);
    }
    const GameImage image = images[0].image;
    if (arguments.mode == MODE_INI) {
        // Only the updater's own work, with its own search: no counting. The
        // exact bytes, never converted, whatever the output is.
        const WindowNames names = findWindowNames(image, PLAIN_SEARCH);
        const AddressValues values = resolveAddresses(image, table, PLAIN_SEARCH, nullptr, nullptr).values;
        const std::string content = formatAddressFile(names, values);
        std::fwrite(content.data(), 1, content.size(), out);
        return 0;
    }
    const ScanReport report = scanImage(image, table);
    const bool near = arguments.mode == MODE_NEAR;
    const std::vector<NearRow> nearRows = near ? findNearRows(image, table, report) : std::vector<NearRow>();
    if (arguments.json) {
        writeText(out, formatReportJson(image, report, near ? &nearRows : nullptr));
    } else {
        writeText(out, formatScanReport(report) + (near ? formatNearReport(image, report, nearRows) : ""));
    }
    return scanExitCode(report);
}
