// addrscan's command line and its usage text.
#pragma once
#include <string>
#include <vector>

enum ScanMode { MODE_REPORT, MODE_NEAR, MODE_INI, MODE_SUGGEST, MODE_DUMP_TABLE, MODE_HELP, MODE_VERSION };

// The most images the report, --near and --suggest take.
constexpr size_t MAX_IMAGES = 8;

struct ScanArguments {
    ScanMode mode;
    bool json;
    bool keep;                        // --suggest keeps the rows that work as they are
    const char *tablePath;            // null: the built-in table
    std::vector<const char *> files;  // the game images
    std::string error;                // not empty: bad usage, and what is wrong
};

// Reads the command line, in UTF-8, the program's name first.
ScanArguments parseArguments(int argc, const char *const *argv);

// What addrscan --help shows.
extern const char ADDRSCAN_HELP[];
