// One run of addrscan's report, --near or --suggest, as a record of all it
// found: what a printer says.
#pragma once
#include <vector>

#include "addrscan/report.h"
#include "addrscan/suggest.h"
#include "search/image_sections.h"

enum RunMode {
    RUN_REPORT,   // the report of each image
    RUN_NEAR,     // the report, and the closest places of the rows that are not ok
    RUN_SUGGEST,  // the rows remade for every image, and the check
};

struct RunRecord {
    RunMode mode;
    AddressTable table;  // the table run (for --suggest, the one it started from)
    std::vector<NamedImage> images;
    std::vector<ImageSections> sections;     // one per image: none for a raw image
    std::vector<ScanReport> reports;         // RUN_REPORT and RUN_NEAR: one per image
    std::vector<std::vector<NearRow>> near;  // RUN_NEAR: one per image
    Suggestion suggestion;                   // RUN_SUGGEST
    // Per image: the exit code of its report, or of the suggested table's
    // report there; and the run's own.
    std::vector<ExitCode> exitCodes;
    ExitCode exitCode;
};

// Runs `mode` with `table` over the images (1 or more); --suggest with
// `options`.
RunRecord computeRun(RunMode mode, const std::vector<NamedImage> &images, const AddressTable &table,
                     SuggestOptions options = SuggestOptions{false});
