// A report of how the probes and signatures match a game image: for the
// maintainers of the signature table, when the game changes.
#pragma once
#include <cstdio>
#include <string>

#include "analysis/address_table.h"

// SCAN_OK: one match, or several that all hold the same value.
// SCAN_AMBIGUOUS: several matches holding different values; the first wins.
enum ScanStatus { SCAN_OK, SCAN_AMBIGUOUS, SCAN_NOT_FOUND, SCAN_OPERAND_MINUS_ONE };

// One line of the report: a window probe or an address row.
struct ScanLine {
    const char *keyName;
    int32_t matches;       // occurrences of the probe, or of the row's final signature
    int32_t firstOffset;   // -1 when there is none
    std::string value;     // the name as UTF-8, or the value as 0x%08x
    ScanStatus status;
};

struct ScanReport {
    ScanLine lines[NAME_PROBE_COUNT + ADDRESS_ROW_COUNT];
};

// Runs the updater's analysis and counts every probe and final signature.
ScanReport scanImage(GameImage image);

// The report as a table, one line per probe and row.
std::string formatScanReport(const ScanReport &report);

// 0 when every address row is found with one value, 1 when one is missing
// (or found with an operand of -1), 2 when none is missing but one is
// ambiguous. The window probes are shown but do not count.
int scanExitCode(const ScanReport &report);

// The command line: addrscan [--ini] GAME.EXE, or --help. Returns the exit
// code: the above, 64 for bad usage, 66 for a file that cannot be read.
int runAddrscan(int argc, const char *const *argv, FILE *out, FILE *err);
