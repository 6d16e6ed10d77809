// A signature table as a JSON file, for trying changed rows without a
// rebuild:
//   {"rows": [{"key": "SWRS_ADDR_PBATTLEMGR", "signature": "eb 02 ... a3",
//              "kind": 0, "patches": [], "addRow11": false}, ...]}
// Fifteen rows in row order with the table's key names; the signature 1 to
// 30 bytes of lower-case hex one space apart, the bytes at patched
// positions as stored; the kind 0 to 9; at most two patches, each
// {"position", "sourceRow", "width", "addend"} within the signature, from a
// lower row, of width 1 or 4, the addend (0 when left out) a whole number
// from -65536 to 65536; addRow11 true only after row 11; a row may carry a
// "comment", any text, which --suggest and --dump-table keep. Other
// members are ignored.
#pragma once
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "report/exit_codes.h"
#include "analysis/address_table.h"

// The deepest a table file nests (it needs 4) and the largest it may be:
// the limits that keep any file from costing much time or memory.
constexpr int32_t MAX_TABLE_DEPTH = 32;
constexpr int64_t MAX_TABLE_FILE = 16 << 20;

// The comments of a table file's rows, "" for a row without one.
struct RowComments {
    std::string text[ADDRESS_ROW_COUNT];
};

// A table read from a file, or why none could be.
struct TableFile {
    ExitCode status;      // EXIT_ALL_FOUND (0) when read, EXIT_BAD_DATA, EXIT_NO_INPUT or EXIT_NO_MEMORY
    AddressTable table;   // with the built-in key names
    std::string problem;  // for a status other than 0: what is wrong, and in which row
    RowComments comments;
};

// Reads the table from JSON text.
TableFile parseTableText(const std::string &text);

// Reads the table from a file named in UTF-8 ("-": standard input); a
// problem names the file.
TableFile readTableFile(const char *path);

// The table as a table file, ready to be read back (--dump-table), each
// row's comment with it.
std::string formatTableJson(const AddressTable &table, const RowComments &comments = {});

// One row as a table file's member: {"key", "signature", "kind",
// "patches", "addRow11"}, and "comment" where `comment` is not empty;
// --suggest's JSON rows start from it.
typedef nlohmann::ordered_json TableJson;
TableJson tableRowJson(const AddressSignature &row, const std::string &comment = "");

// Bytes as the table file writes a signature, lower-case hex one space
// apart ("eb 02 33"); the reports show bytes so too.
std::string hexBytes(const uint8_t *bytes, int32_t length);
