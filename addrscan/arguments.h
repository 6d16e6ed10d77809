// addrscan's command line: which command, with which options and files.
#pragma once
#include <string>
#include <vector>

// What addrscan is asked to do.
enum Command {
    COMMAND_REPORT,      // the report of each image
    COMMAND_NEAR,        // --near: the report and the closest places
    COMMAND_INI,         // --ini: the address file's bytes
    COMMAND_SUGGEST,     // --suggest: the table remade
    COMMAND_DUMP_TABLE,  // --dump-table: the table as JSON
    COMMAND_HELP,        // --help
    COMMAND_SUMMARY,     // -h: the help's summary
    COMMAND_VERSION,     // --version
};

// The most images the report, --near and --suggest take.
constexpr size_t MAX_IMAGES = 8;

struct CommandLine {
    Command command;
    bool json;
    bool keep;                        // --suggest keeps the rows that work as they are
    const char *tablePath;            // null: the built-in table
    const char *svgPath;              // --suggest also draws its picture there; null: none
    std::vector<const char *> files;  // the game images
    std::string error;                // not empty: bad usage, and what is wrong
};

// Reads the command line, in UTF-8, the program's name first.
CommandLine parseArguments(int argc, const char *const *argv);
