// A report of how the probes and signatures match a game image: for the
// maintainers of the signature table, when the game changes.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <memory>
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
    AddressValues values;  // as the updater resolves them
};

// Runs the updater's analysis and counts every probe and final signature.
ScanReport scanImage(GameImage image);

// The report as a table, one line per probe and row.
std::string formatScanReport(const ScanReport &report);

// For every address row that is not ok, up to three places where its final
// signature comes closest in the image (see findNearPlaces), or a line that
// says there is none; a line of its own when every row is ok.
std::string formatNearReport(GameImage image, const ScanReport &report);

// 0 when every address row is found with one value, 1 when one is missing
// (or found with an operand of -1), 2 when none is missing but one is
// ambiguous. The window probes are shown but do not count.
int scanExitCode(const ScanReport &report);

// A game file's bytes, in a buffer from malloc that the record frees.
struct FreeBuffer {
    void operator()(uint8_t *bytes) const { std::free(bytes); }
};
struct GameFile {
    std::unique_ptr<uint8_t, FreeBuffer> bytes;
    int32_t size;
};

// Reads a whole file named in UTF-8: a regular file into one buffer of its
// size with one read, anything else (a pipe) in pieces. On failure returns
// false and sets *reason: the system's reason, "larger than 2 GiB", or
// "read error".
bool readGameFile(const char *path, GameFile *file, std::string *reason);

// The command line, in UTF-8: addrscan [--ini | --near] GAME.EXE, --help or
// --version. Writes the report to `out` and messages to `err` (through
// writeText, so a console shows them right). Returns the exit code: the
// above, 64 for bad usage, 66 for a file that cannot be read.
int runAddrscan(int argc, const char *const *argv, FILE *out, FILE *err);
