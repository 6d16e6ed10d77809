/*
 * Scans one game image for the window probes and address signatures and turns the result into a
 * table, an exit code or the address file's bytes. runAddrscan parses the arguments, loads the
 * file and builds a GameImage over its buffer, which must outlive every use of that image.
 * scanImage then resolves all values once and builds each row's signature from them, and keeps
 * them in the report so that formatNearReport can build the same signatures again. The exit code
 * comes from the statuses of the address rows alone.
 */
#include "addrscan/scan.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "addressfile/address_file.h"
#include "addrscan/near.h"
#include "ovk_version.h"
#include "platform/text.h"
#include "platform/tool_io.h"

namespace {

// Drops the messages of resolveAddresses, so that the output holds only the table or the address
// file's bytes.
void ignoreReport(void *, const char *) {}

// The order of the tests matters. A row without a match has no value either, so the count is
// tested first; only then does a missing value mean that the signature matched but its operand
// reads as -1. That in turn outranks ambiguity: a first match holding -1 is reported as such even
// if later matches hold something else.
ScanStatus statusOf(int32_t matches, bool valueFound, bool valuesDiffer) {
    if (matches == 0) {
        return SCAN_NOT_FOUND;
    }
    if (!valueFound) {
        return SCAN_OPERAND_MINUS_ONE;
    }
    return valuesDiffer ? SCAN_AMBIGUOUS : SCAN_OK;
}

// True when two matches of the signature hold different values. Row 6's
// signature, for one, begins row 7's, so it matches twice with one value.
bool matchesDisagree(GameImage image, const uint8_t *signature, const AddressSignature &entry) {
    // Comparing each later match with the first is enough: if any two matches differ, at least one
    // of them differs from the first.
    const uint8_t *first = findPattern(image, signature, entry.length);
    if (first == nullptr) {
        return false;
    }
    const int64_t value = readValueBeside(image, first, entry.length, entry.kind);
    for (const uint8_t *match = first;;) {
        // The search resumes one byte past the start of the last match, not past its end, so
        // overlapping matches are compared too. After a match at 0x100 it goes on at 0x101, and as
        // the start moves forward each time, the loop ends.
        const int32_t next = static_cast<int32_t>(match - image.bytes) + 1;
        match = findPattern(GameImage{image.bytes + next, image.size - next}, signature, entry.length);
        if (match == nullptr) {
            return false;
        }
        // The value is read through the whole image, not the shortened one used for the search, so
        // offsets keep their meaning and bytes before the match stay in reach.
        if (readValueBeside(image, match, entry.length, entry.kind) != value) {
            return true;
        }
    }
}

// -1 stands for no match, because 0 is a valid offset; formatScanReport shows it as a dash.
int32_t offsetOf(GameImage image, const uint8_t *match) {
    return match == nullptr ? -1 : static_cast<int32_t>(match - image.bytes);
}

// The name as UTF-8; bytes that are no valid code page 932 are shown as \xNN.
std::string displayName(const WindowName &name) {
    std::string utf8;
    if (codePage932ToUtf8(name.bytes, name.length, &utf8)) {
        return utf8;
    }
    std::string escaped;
    for (int32_t i = 0; i < name.length; ++i) {
        // Room for a backslash, an x, two hex digits and the terminating zero.
        char hex[5];
        const uint8_t byte = name.bytes[i];
        // Printable ASCII stays as it is and the rest is escaped, so the bytes 41 81 come out as
        // A\x81.
        if (byte >= 0x20 && byte < 0x7f) {
            escaped += static_cast<char>(byte);
        } else {
            std::snprintf(hex, sizeof hex, "\\x%02x", byte);
            escaped += hex;
        }
    }
    return escaped;
}

const char HELP[] =
    "Usage: addrscan [--ini | --near] GAME.EXE\n"
    "\n"
    "Reports how the updater's window probes and address signatures match\n"
    "GAME.EXE, a copy of th123.exe.\n"
    "\n"
    "  addrscan GAME.EXE         one line per window probe and address row:\n"
    "                            its key, the number of matches of the probe\n"
    "                            or of the row's final (patched) signature,\n"
    "                            the offset of the first one, the value, and\n"
    "                            a status: ok, ambiguous (N matches), not\n"
    "                            found, or found with operand -1; several\n"
    "                            matches that all hold the same value are ok\n"
    "  addrscan --near GAME.EXE  the same table, then, for each address row\n"
    "                            that is not ok, up to three places where its\n"
    "                            final signature comes closest: best first,\n"
    "                            the offset, how many bytes agree, the\n"
    "                            signature and the image's bytes there, the\n"
    "                            bytes that differ marked ^^; only places\n"
    "                            where at least half of the bytes agree.\n"
    "                            Patched bytes hold the earlier rows' values\n"
    "  addrscan --ini GAME.EXE   writes to standard output exactly the bytes\n"
    "                            that ovkUpdater would write to SWRSAddr.ini\n"
    "  addrscan --help           shows this text\n"
    "  addrscan --version        shows the version\n"
    "\n"
    "The first match always wins, so a signature that matches twice yields\n"
    "whatever its first match holds.\n"
    "\n"
    "Exit codes (the fifteen address rows count; the window probes do not):\n"
    "  0   every row found, with one value: once, or at matches that agree\n"
    "  1   some row not found, or found with an operand of -1\n"
    "  2   none missing, but some row ambiguous: its matches hold\n"
    "      different values\n"
    "  64  bad usage\n"
    "  66  GAME.EXE cannot be read\n";

std::string statusText(const ScanLine &entry) {
    switch (entry.status) {
    case SCAN_OK:
        // Several matches with one value count as ok, but the number is still shown, so that a
        // maintainer sees the signature is not unique.
        return entry.matches > 1 ? "ok (" + std::to_string(entry.matches) + " matches, one value)" : "ok";
    case SCAN_AMBIGUOUS:
        return "ambiguous (" + std::to_string(entry.matches) + " matches)";
    case SCAN_NOT_FOUND:
        return "not found";
    case SCAN_OPERAND_MINUS_ONE:
        return "found with operand -1";
    }
    // Reached only when the status holds none of the four enumerators.
    return "";
}

// Reads what a stream holds, in pieces, for a file whose size cannot be
// told beforehand.
bool readPieces(FILE *stream, GameFile *file, std::string *reason) {
    size_t capacity = 0;
    size_t size = 0;
    uint8_t *buffer = nullptr;
    for (;;) {
        // A full buffer is grown before the next read, so fread is never asked for zero bytes and
        // a result of 0 can only mean the end or an error. The capacity starts at 1 MiB and
        // doubles: 3 MiB of input passes through 1, 2 and 4 MiB.
        if (size == capacity) {
            capacity = capacity == 0 ? 1 << 20 : capacity * 2;
            uint8_t *grown = static_cast<uint8_t *>(std::realloc(buffer, capacity));
            // A failed realloc leaves the old block allocated, so it has to be freed here.
            if (grown == nullptr) {
                std::free(buffer);
                *reason = "read error";
                return false;
            }
            buffer = grown;
        }
        const size_t read = std::fread(buffer + size, 1, capacity - size, stream);
        size += read;
        // Tested after each read, so an endless stream is given up once it passes the limit, and
        // the cast to int32_t below cannot overflow.
        if (size > INT32_MAX) {
            std::free(buffer);
            *reason = "larger than 2 GiB";
            return false;
        }
        if (read == 0) {
            break;
        }
    }
    // fread returns 0 both at the end and on an error; only ferror tells a complete file from a
    // broken one.
    if (std::ferror(stream) != 0) {
        std::free(buffer);
        *reason = "read error";
        return false;
    }
    // From here the record owns the buffer. Its size field holds the bytes read, which may be
    // fewer than were allocated.
    file->bytes.reset(buffer);
    file->size = static_cast<int32_t>(size);
    return true;
}

}  // namespace

bool readGameFile(const char *path, GameFile *file, std::string *reason) {
    FILE *stream = openForReading(path);
    // errno is turned into text at once, before another library call can change it.
    if (stream == nullptr) {
        *reason = std::strerror(errno);
        return false;
    }
    const int64_t size = regularFileSize(stream);
    bool read = false;
    if (size > INT32_MAX) {
        *reason = "larger than 2 GiB";
    } else if (size < 0) {
        // A negative size marks a stream whose length is not known beforehand, such as a pipe.
        read = readPieces(stream, file, reason);
    } else {
        // One allocation of the file's size (one byte more, so that an empty
        // file has a buffer too) and one read.
        uint8_t *buffer = static_cast<uint8_t *>(std::malloc(static_cast<size_t>(size) + 1));
        // A short read counts as a failure, so a file that shrinks after its size was taken is not
        // accepted in part.
        if (buffer != nullptr && std::fread(buffer, 1, static_cast<size_t>(size), stream) == static_cast<size_t>(size)) {
            file->bytes.reset(buffer);
            file->size = static_cast<int32_t>(size);
            read = true;
        } else {
            // Also reached when malloc failed; free does nothing with a null pointer.
            std::free(buffer);
            *reason = "read error";
        }
    }
    std::fclose(stream);
    return read;
}

namespace {
}  // namespace

// Fills the lines in a fixed order, the probes first and then the address rows, so row r is at
// NAME_PROBE_COUNT + r. scanExitCode and formatNearReport rely on that layout.
ScanReport scanImage(GameImage image) {
    ScanReport report = {};
    const WindowNames names = findWindowNames(image);
    for (int32_t probe = 0; probe < NAME_PROBE_COUNT; ++probe) {
        const char *text = NAME_PROBES[probe].text;
        const uint8_t *bytes = reinterpret_cast<const uint8_t *>(text);
        const int32_t length = static_cast<int32_t>(std::strlen(text));
        ScanLine &line = report.lines[probe];
        line.keyName = NAME_PROBES[probe].keyName;
        line.matches = countPattern(image, bytes, length);
        line.firstOffset = offsetOf(image, names.names[probe].bytes);
        line.value = names.names[probe].bytes == nullptr ? "(null)" : displayName(names.names[probe]);
        // A window name is the text at its first match: another match is
        // another text.
        line.status = statusOf(line.matches, true, line.matches > 1);
    }
    // Has to come before the row loop: a signature may contain patched bytes that hold other rows'
    // values, so what is counted below is the signature with those values filled in.
    const AddressValues values = resolveAddresses(image, ignoreReport, nullptr);
    report.values = values;
    for (int32_t row = 0; row < ADDRESS_ROW_COUNT; ++row) {
        const AddressSignature &entry = ADDRESS_SIGNATURES[row];
        uint8_t signature[SIGNATURE_SLOT_SIZE];
        patchedSignature(row, values, signature);
        ScanLine &line = report.lines[NAME_PROBE_COUNT + row];
        line.keyName = entry.keyName;
        line.matches = countPattern(image, signature, entry.length);
        line.firstOffset = offsetOf(image, findPattern(image, signature, entry.length));
        char hex[16];
        // The value is printed as its unsigned 32 bits, so -1 appears as 0xffffffff.
        std::snprintf(hex, sizeof hex, "0x%08x", static_cast<unsigned>(static_cast<uint32_t>(values.values[row])));
        line.value = hex;
        line.status = statusOf(line.matches, values.values[row] != NOT_FOUND,
                               matchesDisagree(image, signature, entry));
    }
    return report;
}

std::string formatScanReport(const ScanReport &report) {
    std::string out;
    char line[512];
    std::snprintf(line, sizeof line, "%-22s %7s  %-10s  %-12s %s\n", "KEY", "MATCHES", "OFFSET", "VALUE", "STATUS");
    out += line;
    for (const ScanLine &entry : report.lines) {
        char offset[16] = "-";
        if (entry.firstOffset >= 0) {
            std::snprintf(offset, sizeof offset, "0x%08x", static_cast<unsigned>(entry.firstOffset));
        }
        const std::string status = statusText(entry);
        std::snprintf(line, sizeof line, "%-22s %7d  %-10s  ", entry.keyName, static_cast<int>(entry.matches), offset);
        out += line;
        // The value is appended outside the fixed line buffer, as a window name can have any
        // length.
        out += entry.value;
        // Pads to 12 bytes; a 10-character hex value gets two spaces. The test keeps the unsigned
        // subtraction from wrapping around for longer values.
        out += std::string(entry.value.size() < 12 ? 12 - entry.value.size() : 0, ' ');
        out += " " + status + "\n";
    }
    return out;
}

int scanExitCode(const ScanReport &report) {
    bool ambiguous = false;
    for (int32_t row = 0; row < ADDRESS_ROW_COUNT; ++row) {
        const ScanStatus status = report.lines[NAME_PROBE_COUNT + row].status;
        if (status == SCAN_NOT_FOUND || status == SCAN_OPERAND_MINUS_ONE) {
            return 1;
        }
        // Ambiguity is only remembered, because a later missing row outranks it: row 2 ambiguous
        // and row 9 not found gives 1, not 2.
        ambiguous = ambiguous || status == SCAN_AMBIGUOUS;
    }
    return ambiguous ? 2 : 0;
}

// Expects the report that scanImage made of this same image, since it takes both the statuses and
// the values for the patched bytes from it.
std::string formatNearReport(GameImage image, const ScanReport &report) {
    std::string out = "\nClosest places of the address rows that are not ok:\n";
    bool any = false;
    for (int32_t row = 0; row < ADDRESS_ROW_COUNT; ++row) {
        const ScanLine &line = report.lines[NAME_PROBE_COUNT + row];
        if (line.status == SCAN_OK) {
            continue;
        }
        any = true;
        const int32_t length = ADDRESS_SIGNATURES[row].length;
        uint8_t signature[SIGNATURE_SLOT_SIZE];
        patchedSignature(row, report.values, signature);
        out += std::string(line.keyName) + " (" + statusText(line) + "), " + std::to_string(length) + " bytes:\n";
        const NearPlaces near = findNearPlaces(image, signature, length);
        for (int32_t i = 0; i < near.count; ++i) {
            out += formatNearPlace(image, signature, length, near.places[i]);
        }
        if (near.count == 0) {
            out += "  no place where at least half of the " + std::to_string(length) + " bytes agree\n";
        }
    }
    if (!any) {
        out += "none: every address row is found with one value\n";
    }
    return out;
}

int runAddrscan(int argc, const char *const *argv, FILE *out, FILE *err) {
    bool ini = false;
    bool near = false;
    const char *path = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            writeText(out, HELP);
            return 0;
        }
        if (argument == "--version") {
            writeText(out, "addrscan " OVK_VERSION "\n");
            return 0;
        }
        // --ini and --near exclude each other, and neither may be repeated. A second one fails
        // these tests, is refused as a path for its leading dash, and ends as a usage error.
        if (argument == "--ini" && !ini && !near) {
            ini = true;
        } else if (argument == "--near" && !near && !ini) {
            near = true;
        } else if (path == nullptr && (argument.empty() || argument[0] != '-')) {
            path = argv[i];
        } else {
            writeText(err, "addrscan: unexpected argument '" + argument + "'; see addrscan --help\n");
            return 64;
        }
    }
    if (path == nullptr) {
        writeText(err, "addrscan: no game file given; see addrscan --help\n");
        return 64;
    }
    GameFile file;
    std::string reason;
    if (!readGameFile(path, &file, &reason)) {
        writeText(err, std::string("addrscan: ") + path + ": " + reason + "\n");
        return 66;
    }
    // Only borrows the buffer, which file frees when this function returns.
    const GameImage image = {file.bytes.get(), file.size};
    if (ini) {
        // Only the updater's own work: no counting. The exact bytes, never
        // converted, whatever the output is.
        const WindowNames names = findWindowNames(image);
        const AddressValues values = resolveAddresses(image, ignoreReport, nullptr);
        const std::string content = formatAddressFile(names, values);
        std::fwrite(content.data(), 1, content.size(), out);
        return 0;
    }
    const ScanReport report = scanImage(image);
    std::string text = formatScanReport(report);
    if (near) {
        text += formatNearReport(image, report);
    }
    writeText(out, text);
    // --near adds text but leaves the exit code as it is without it.
    return scanExitCode(report);
}
