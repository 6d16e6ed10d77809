// addrscan's exit codes: its own three for the report, and those of the
// BSD sysexits for what stops it.
#pragma once

enum ExitCode {
    EXIT_ALL_FOUND = 0,       // every row found with one value (--suggest: every row made, the check holds)
    EXIT_SOME_NOT_FOUND = 1,  // some row not found (--suggest: some row none, or the check fails)
    EXIT_SOME_AMBIGUOUS = 2,  // none missing, but some row's matches hold different values
    EXIT_USAGE = 64,          // EX_USAGE: bad usage
    EXIT_BAD_DATA = 65,       // EX_DATAERR: a table file that is no table
    EXIT_NO_INPUT = 66,       // EX_NOINPUT: a file that cannot be read
    EXIT_NO_MEMORY = 71,      // EX_OSERR: a file that cannot be held in memory
    EXIT_OUTPUT_FAILED = 74,  // EX_IOERR: the output could not be written
};
