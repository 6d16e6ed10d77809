// addrscan: how a signature table matches a game executable, for the
// maintainers of the table when the game changes.
#pragma once
#include <cstdio>

// Runs addrscan with its command line, in UTF-8. Writes the output to `out`
// and flushes it, and messages to `err` (through writeText, so a console
// shows them right). Returns an ExitCode: that of the report or of
// --suggest, or what stopped it.
int runAddrscan(int argc, const char *const *argv, FILE *out, FILE *err);
