// addrscan: how a signature table matches a game executable, for the
// maintainers of the table when the game changes.
#pragma once
#include <cstdio>

// Runs addrscan with its command line, in UTF-8. Writes the output to `out`
// and messages to `err` (through writeText, so a console shows them right).
// Returns the exit code: that of the report or of --suggest, 64 for bad
// usage, 65 for a table file that is no table, 66 for a file that cannot be
// read.
int runAddrscan(int argc, const char *const *argv, FILE *out, FILE *err);
