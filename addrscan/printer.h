// The printers of addrscan: each says a whole run's record in one output
// format, and decides itself how to show one image or several. A new format
// is one more Printer, in a file of its own.
#pragma once
#include <string>

#include "addrscan/run.h"

struct Printer {
    // The output for the whole run.
    std::string (*print)(const RunRecord &run);
};

// Text for a person: text_printer.cpp.
extern const Printer TEXT_PRINTER;
// One JSON document for a script, written through nlohmann-json, which no
// other room sees: json_printer.cpp.
extern const Printer JSON_PRINTER;

// The table as a table file, ready to be read back (--dump-table).
std::string formatTableJson(const AddressTable &table);
