// One use of addrscan: the analysis asked for, run over every image.
#include "findings/findings.h"

#include "report/instructions.h"

Findings analyse(Analysis mode, const std::vector<NamedImage> &images, const AddressTable &table,
                 SuggestOptions options) {
    Findings findings = {mode, table, {}, images, {}, {}, {}, {}, {}, {}, {}, EXIT_ALL_FOUND};
    for (const NamedImage &named : images) {
        findings.sections.push_back(readSections(named.image));
        findings.imports.push_back(readImports(named.image, findings.sections.back()));
    }
    findings.functions.resize(images.size());
    if (mode == ANALYSIS_SUGGEST) {
        findings.suggestion = suggestTable(table, images, options);
        findings.functions = findings.suggestion.functions;
        decodeMadeRows(findings.suggestion, images, findings.sections);
        for (const ScanReport &report : findings.suggestion.check) {
            findings.exitCodes.push_back(scanExitCode(report));
        }
        findings.exitCode = suggestExitCode(findings.suggestion);
        return findings;
    }
    for (const NamedImage &named : images) {
        findings.reports.push_back(scanImage(named.image, table));
    }
    // Across versions, each later one against where the first's code went,
    // by the maps that --suggest makes, so that a row it makes is proven
    // here too.
    if (images.size() > 1) {
        std::vector<GameImage> bytes;
        for (const NamedImage &named : images) {
            bytes.push_back(named.image);
        }
        const VersionMaps maps = mapVersions(bytes, findings.sections);
        for (size_t i = 0; i < images.size(); ++i) {
            findings.functions[i] = maps.code[i].functions;
        }
        std::vector<Carriers> carriers(images.size());
        for (size_t i = 1; i < images.size(); ++i) {
            carriers[i] = Carriers{&maps.maps[i], &findings.sections[0], &findings.sections[i], &maps.data[i],
                                   &maps.named[i], images[0].image,      images[i].image};
        }
        markAcross(findings.reports, images, findings.sections, carriers);
    }
    // What is printed is decoded: each found row's operand instruction, and
    // the code at each near place.
    for (size_t i = 0; i < images.size(); ++i) {
        findings.exitCodes.push_back(scanExitCode(findings.reports[i]));
        decodeReport(findings.reports[i], images[i].image, findings.sections[i]);
        if (mode == ANALYSIS_NEAR) {
            findings.near.push_back(findNearRows(images[i].image, table, findings.reports[i]));
            decodeNearRows(findings.near.back(), images[i].image, findings.sections[i]);
        }
    }
    findings.exitCode = worstExitCode(findings.exitCodes);
    return findings;
}
