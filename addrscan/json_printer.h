// The JSON printer: the report, --near's places, --suggest's rows and the
// table as JSON documents, written through nlohmann-json, which no other
// printer sees.
#pragma once
#include <string>
#include <vector>

#include "addrscan/report.h"
#include "addrscan/suggest.h"

// The report as one JSON document: {"lines": [...]}, and with `near`
// (may be null) "near": [...] as well.
std::string formatReportJson(GameImage image, const ScanReport &report, const std::vector<NearRow> *near);

// The reports of several images as one document: {"images": [{"file",
// "lines"}, ...]}, each image as formatReportJson writes it, with "near"
// from `near` (one per image; may be null).
std::string formatReportsJson(const std::vector<NamedImage> &images, const std::vector<ScanReport> &reports,
                              const std::vector<std::vector<NearRow>> *near);

// The suggestion as JSON: {"images": [{"file", "lines"}], "rows": [...],
// "check", "failures"}; each row holds the table file's members, so that
// --table reads it back, and "row", "outcome", "reason" and "places".
std::string formatSuggestionJson(const Suggestion &suggestion, const std::vector<NamedImage> &images);

// The table as a file, ready to be read back.
std::string formatTableJson(const AddressTable &table);
