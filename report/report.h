// How a table's window probes and address signatures match a game image,
// as records: one line per probe and row, with the updater's own
// resolution, and the closest places of the rows that no longer match.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "report/exit_codes.h"
#include "report/instructions.h"
#include "analysis/address_table.h"
#include "search/data_map.h"
#include "search/near_search.h"

enum ScanStatus {
    SCAN_OK,                 // one match, or several that all hold the same value
    SCAN_AMBIGUOUS,          // several matches holding different values; the first wins
    SCAN_NOT_FOUND,          // NOT_FOUND for want of a match, an operand inside the image, or row 11's value
    SCAN_OPERAND_MINUS_ONE,  // an operand (or a sum with row 11's value) of -1
    // Of several images, in a later one: found, but not where the code of
    // its match in the first image went, or reading another variable than
    // the one its value there named.
    SCAN_MOVED,
    // Of several images, in a later one: found, but nothing proves that its
    // match is where the code of its match in the first image went (the
    // updater would read it all the same).
    SCAN_UNPROVEN,
};

// Why a line is unproven.
enum Unproven {
    UNPROVEN_MAP_SILENT,  // the map of the first image onto it does not tell where the first's match went
    UNPROVEN_GUARD,       // where it went, the bytes of its instruction stand as far before no one place
};

// The most matches of an ambiguous row that its line lists.
constexpr int32_t MAX_LISTED_MATCHES = 8;

// One match of an address row's final signature, and the operand beside it.
struct RowMatch {
    int32_t offset;
    Operand operand;
};

// One line of the report: a window probe or an address row.
struct ScanLine {
    const char *keyName;
    bool probe;           // a window probe; otherwise an address row
    int32_t matches;      // occurrences of the probe, or of the row's final signature
    int32_t firstOffset;  // -1 when there is none
    WindowName name;      // a probe's name at its first match; bytes null when there is none
    uint32_t value;       // a row's value as the address file holds it: all ones when not found
    ScanStatus status;
    RowOutcome outcome;   // of an address row: the resolver's
    // A row not found whose patch takes the value of a row that is not
    // found: that row (its filler, all ones, was searched for); else -1.
    int32_t sourceWithoutValue;
    // An ambiguous row's first matches, up to MAX_LISTED_MATCHES, each with
    // its operand; none where its matches are too many to list.
    std::vector<RowMatch> listed;
    // SCAN_MOVED: where its code went, as a match offset; or -1 where its
    // place is right and its value is not: then `wentValue`, the address
    // that the variable its value named in the first image went to.
    int64_t wentTo;
    uint32_t wentValue;
    Unproven unproven;  // SCAN_UNPROVEN: why
    // An address row found: the instruction that holds its operand, where
    // the report's instructions are decoded (ScanReport::decoded).
    OperandInstruction instruction;
};

struct ScanReport {
    ScanLine lines[NAME_PROBE_COUNT + ADDRESS_ROW_COUNT];
    AddressResolution resolution;  // as the updater resolves the table
    bool decoded;                  // the found rows' instructions are decoded (decodeReport)
};

struct ExactIndex;

// One image, and the name it is shown by.
struct NamedImage {
    std::string name;
    GameImage image;
};

// Runs the updater's analysis with `table` and counts every probe and final
// signature. The searches go through an index of the image made in one
// pass, which finds what findPattern finds.
ScanReport scanImage(GameImage image, const AddressTable &table);

// scanImage through an index already made of the image, which keeps the
// counts it makes for the next scan.
ScanReport scanIndexed(ExactIndex &index, const AddressTable &table);

// 0 when every address row is found with one value, 1 when one is missing
// (or found with an operand of -1), 2 when none is missing but one is
// ambiguous. The window probes are shown but do not count.
ExitCode scanExitCode(const ScanReport &report);

// The worst of the images' exit codes: 1 over 2 over 0.
ExitCode worstExitCode(const std::vector<ExitCode> &codes);

// Holds the lines of each image after the first to the first's, as the
// report across versions and the check of --suggest do: a row ok in both
// whose operand is not where the map of the first onto it
// (`carriers[i].map`) puts the first's, held to its guard, or whose value
// (in PE files) is not where `carriers[i]` carry the first's value, is
// SCAN_MOVED; one whose place the map cannot tell, SCAN_UNPROVEN.
// `carriers[0]` is not used.
void markAcross(std::vector<ScanReport> &reports, const std::vector<NamedImage> &images,
                const std::vector<ImageSections> &sections, const std::vector<Carriers> &carriers);

// Decodes the instruction of the operand of each address row found.
void decodeReport(ScanReport &report, GameImage image, const ImageSections &sections);

// A place where a row's final signature comes close, and the operand that
// the row's kind would read there.
struct NearMatch {
    NearPlace place;
    Operand operand;
    // The instructions over the signature's bytes there, where they are
    // decoded (decodeNearRows).
    Decoded code;
};

// The closest places of one address row that is not ok.
struct NearRow {
    int32_t row;
    uint8_t signature[SIGNATURE_SLOT_SIZE];  // its final signature, as searched
    // The bytes of a patch whose source row has no value: its filler, which
    // is neither compared nor counted.
    bool unknown[SIGNATURE_SLOT_SIZE];
    int32_t length;
    int32_t compared;  // the bytes compared: those that are not unknown
    std::vector<NearMatch> places;
};

// For every address row that is not ok, its final signature's closest
// places by the near rule of closestPlacesQuery, with its unknown bytes left
// out, all found in one pass over the image.
std::vector<NearRow> findNearRows(GameImage image, const AddressTable &table, const ScanReport &report);

// Decodes the instructions over each place's signature bytes.
void decodeNearRows(std::vector<NearRow> &rows, GameImage image, const ImageSections &sections);
