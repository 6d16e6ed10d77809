// A signature table as a JSON file, for trying changed rows without a
// rebuild:
//   {"rows": [{"key": "SWRS_ADDR_PBATTLEMGR", "signature": "eb 02 ... a3",
//              "kind": 0, "patches": [], "addRow11": false}, ...]}
// Fifteen rows in row order with the table's key names; the signature 1 to
// 30 bytes of lower-case hex one space apart, the bytes at patched
// positions as stored; the kind 0 to 9; at most two patches, each
// {"position", "sourceRow", "width", "addend"} within the signature, from a
// lower row, of width 1 or 4, the addend (0 when left out) a whole number
// from -65536 to 65536; addRow11 true only after row 11. Other members are
// ignored.
#pragma once
#include <string>

#include "addrscan/exit_codes.h"
#include "analysis/address_table.h"

// The deepest a table file nests (it needs 4) and the largest it may be:
// the limits that keep any file from costing much time or memory.
constexpr int32_t MAX_TABLE_DEPTH = 32;
constexpr int64_t MAX_TABLE_FILE = 16 << 20;

// A table read from a file, or why none could be.
struct TableFile {
    ExitCode status;      // EXIT_ALL_FOUND (0) when read, EXIT_BAD_DATA, EXIT_NO_INPUT or EXIT_NO_MEMORY
    AddressTable table;   // with the built-in key names
    std::string problem;  // for a status other than 0: what is wrong, and in which row
};

// Reads the table from JSON text.
TableFile parseTableText(const std::string &text);

// Reads the table from a file named in UTF-8 ("-": standard input); a
// problem names the file.
TableFile readTableFile(const char *path);
