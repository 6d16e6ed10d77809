// One run of addrscan's report, --near or --suggest, as a record of all it
// found: what a printer says.
#pragma once
#include <vector>

#include "files/table_file.h"
#include "report/report.h"
#include "suggest/suggest.h"
#include "search/image_imports.h"
#include "search/image_sections.h"

enum Analysis {
    ANALYSIS_REPORT,   // the report of each image
    ANALYSIS_NEAR,     // the report, and the closest places of the rows that are not ok
    ANALYSIS_SUGGEST,  // the rows remade for every image, and the check
};

struct Findings {
    Analysis analysis;
    AddressTable table;  // the table run (for --suggest, the one it started from)
    RowComments comments;  // its rows' comments, from its file
    std::vector<NamedImage> images;
    std::vector<ImageSections> sections;     // one per image: none for a raw image
    std::vector<std::vector<ImportSlot>> imports;  // one per image
    // One per image: where its functions start, where its code was decoded
    // whole (several images, and --suggest); none otherwise.
    std::vector<std::vector<int64_t>> functions;
    std::vector<ScanReport> reports;         // ANALYSIS_REPORT and ANALYSIS_NEAR: one per image
    std::vector<std::vector<NearRow>> near;  // ANALYSIS_NEAR: one per image
    Suggestion suggestion;                   // ANALYSIS_SUGGEST
    // Per image: the exit code of its report, or of the suggested table's
    // report there; and the run's own.
    std::vector<ExitCode> exitCodes;
    ExitCode exitCode;
};

// Runs `mode` with `table` over the images (1 or more); --suggest with
// `options`.
Findings analyse(Analysis mode, const std::vector<NamedImage> &images, const AddressTable &table,
                 SuggestOptions options = SuggestOptions{false});
