/*
 * Gathers one run's results into a record, with its per-image vectors in the order of the images,
 * so that one index fits sections, reports and exit codes alike. A suggest run fills the
 * suggestion and returns early; the other modes scan each image, compare the versions, then decode
 * what will be printed. The sections are read first because both paths decode with them.
 */
#include "addrscan/run.h"

#include "search/image_map.h"

RunRecord computeRun(RunMode mode, const std::vector<NamedImage> &images, const AddressTable &table,
                     SuggestOptions options) {
    RunRecord run = {mode, table, images, {}, {}, {}, {}, {}, EXIT_ALL_FOUND};
    for (const NamedImage &named : images) {
        run.sections.push_back(readSections(named.image));
    }
    if (mode == RUN_SUGGEST) {
        run.suggestion = suggestTable(table, images, options);
        decodeMadeRows(run.suggestion, images, run.sections);
        for (const ScanReport &report : run.suggestion.check) {
            run.exitCodes.push_back(scanExitCode(report));
        }
        run.exitCode = suggestExitCode(run.suggestion);
        // The reports and near places stay empty in this mode.
        return run;
    }
    for (const NamedImage &named : images) {
        run.reports.push_back(scanImage(named.image, table));
    }
    // Across versions, each later one against where the first's code went.
    if (images.size() > 1) {
        std::vector<ImageMap> maps(images.size());
        // maps[0] stays empty, since the first image is the one compared against; with three
        // images, maps[1] and maps[2] are built.
        for (size_t i = 1; i < images.size(); ++i) {
            maps[i] = buildImageMap(images[0].image, images[i].image);
        }
        markMoved(run.reports, images, run.sections, maps);
    }
    // What is printed is decoded: each found row's operand instruction, and
    // the code at each near place.
    for (size_t i = 0; i < images.size(); ++i) {
        run.exitCodes.push_back(scanExitCode(run.reports[i]));
        decodeReport(run.reports[i], images[i].image, run.sections[i]);
        if (mode == RUN_NEAR) {
            run.near.push_back(findNearRows(images[i].image, table, run.reports[i]));
            decodeNearRows(run.near.back(), images[i].image, run.sections[i]);
        }
    }
    run.exitCode = worstExitCode(run.exitCodes);
    return run;
}
