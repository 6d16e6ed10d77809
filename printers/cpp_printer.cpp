/*
 * Writes one table row as a C++ initializer, its values in the order the row's fields are listed,
 * with all signature bytes in hex.
 */
#include "printers/cpp_printer.h"

#include "printers/text_format.h"

std::string rowInitializer(const AddressSignature &row) {
    std::string text = std::string("    {\"") + row.keyName + "\",\n     {";
    for (int32_t i = 0; i < row.length; ++i) {
        // Breaks the line before every 18th byte after the first: with 20 bytes, 0 to 17 share a
        // line and 18 and 19 go on the next.
        text += (i == 0 ? "" : i % 18 == 0 ? ",\n      " : ", ") + std::string("0x") + hexBytes(row.signature + i, 1);
    }
    text += "},\n     " + std::to_string(row.length) + ", " + std::to_string(row.kind) + ", " +
            std::to_string(row.patchCount) + ", {";
    for (int32_t p = 0; p < row.patchCount; ++p) {
        const SignaturePatch &patch = row.patches[p];
        text += std::string(p > 0 ? ", " : "") + "{" + std::to_string(patch.position) + ", " +
                std::to_string(patch.sourceRow) + ", " + std::to_string(patch.width) +
                (patch.addend != 0 ? ", " + std::to_string(patch.addend) : "") + "}";
    }
    return text + "}, " + (row.addRow11 ? "true" : "false") + "},\n";
}
