#include "addrscan/run.h"

RunRecord computeRun(RunMode mode, const std::vector<NamedImage> &images, const AddressTable &table,
                     SuggestOptions options) {
    RunRecord run = {mode, table, images, {}, {}, {}, {}, {}, EXIT_ALL_FOUND};
    for (const NamedImage &named : images) {
        run.sections.push_back(readSections(named.image));
    }
    if (mode == RUN_SUGGEST) {
        run.suggestion = suggestTable(table, images, options);
        for (const ScanReport &report : run.suggestion.check) {
            run.exitCodes.push_back(scanExitCode(report));
        }
        run.exitCode = suggestExitCode(run.suggestion);
        return run;
    }
    for (const NamedImage &named : images) {
        run.reports.push_back(scanImage(named.image, table));
        run.exitCodes.push_back(scanExitCode(run.reports.back()));
        if (mode == RUN_NEAR) {
            run.near.push_back(findNearRows(named.image, table, run.reports.back()));
        }
    }
    run.exitCode = worstExitCode(run.exitCodes);
    return run;
}
