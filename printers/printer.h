// The printers of addrscan: each says the findings of one use of addrscan
// in one output format, and decides itself how to show one image or several. A new format
// is one more Printer, in a file of its own.
#pragma once
#include <string>

#include "findings/findings.h"
#include "printers/text_format.h"

struct Printer {
    // The whole output.
    std::string (*print)(const Findings &findings);
};

// Text for a person: text_printer.cpp.
extern const Printer TEXT_PRINTER;
// One JSON document for a script, written through nlohmann-json:
// json_printer.cpp.
extern const Printer JSON_PRINTER;

// --suggest's picture, an SVG document: where the first image's code went
// in each later one, and each row's place and outcome: svg_printer.cpp.
extern const Printer SVG_PRINTER;

// What names each image's addresses and places, for the printers.
std::vector<ImageNames> namesOf(const Findings &findings);
