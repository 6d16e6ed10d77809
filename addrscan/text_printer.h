// The text printer: the report, --near's places and --suggest's rows as a
// person reads them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "addrscan/report.h"
#include "addrscan/suggest.h"

// The report as a table, one line per probe and row.
std::string formatScanReport(const ScanReport &report);

// The reports of several images side by side: a line per probe and row,
// its key and, in a column per image, its value and status there; then a
// line per image with its exit code.
std::string formatScanReports(const std::vector<NamedImage> &images, const std::vector<ScanReport> &reports);

// The closest places as text: for each row, its places, or a line that says
// there is none; a line of its own when every row is ok. The heading names
// the image when `imageName` is not null.
std::string formatNearReport(GameImage image, const ScanReport &report, const std::vector<NearRow> &near,
                             const char *imageName);

// One place as the report shows it: its offset and the count, then the
// signature and the image's bytes there in hex, and a line that marks the
// bytes that differ with ^^.
std::string formatNearPlace(GameImage image, const uint8_t *pattern, int32_t length, NearPlace place);

// The suggestion as text: each row's outcome, length, kind and bytes (the
// patched ones in braces), the C++ initializers of the new rows, and the
// suggested table's report on each image with the check.
std::string formatSuggestion(const Suggestion &suggestion, const std::vector<NamedImage> &images);
