// The fixed knowledge of th123.exe: two window-name probes, fifteen address
// signatures, and the procedures that run them over a game image.
#pragma once
#include <cstdint>

#include "analysis/image_search.h"

constexpr int32_t NAME_PROBE_COUNT = 2;
constexpr int32_t ADDRESS_ROW_COUNT = 15;
constexpr int32_t SIGNATURE_SLOT_SIZE = 30;
constexpr int32_t MAX_PATCHES = 2;
constexpr int32_t MAX_PATCH_ADDEND = 65536;
// Row whose value is added to the rows marked addRow11 after their search.
constexpr int32_t ADJUSTMENT_SOURCE_ROW = 11;

// One text probe: the address-file key and the bytes a window name starts with.
struct NameProbe {
    const char *keyName;
    const char *text;
};

// Writes an earlier row's value into a signature before it is searched:
// width 4 writes all four bytes, least significant first; width 1 the low byte.
// A found value has `addend` added first, wrapping at 32 bits, so that a row
// can hold a member of the variable the source row finds; a NOT_FOUND value
// is written as it is, all ones.
struct SignaturePatch {
    int32_t position;
    int32_t sourceRow;
    int32_t width;
    int32_t addend = 0;  // from -MAX_PATCH_ADDEND to MAX_PATCH_ADDEND; 0 in the built-in table
};

// One row of the address signature table.
struct AddressSignature {
    const char *keyName;
    uint8_t signature[SIGNATURE_SLOT_SIZE];
    int32_t length;
    ExtractKind kind;
    int32_t patchCount;
    SignaturePatch patches[MAX_PATCHES];
    bool addRow11;
};

// A whole address signature table: the updater's own, or one that a
// maintainer tries with addrscan.
struct AddressTable {
    AddressSignature rows[ADDRESS_ROW_COUNT];
};

extern const NameProbe NAME_PROBES[NAME_PROBE_COUNT];
// The table the updater resolves with.
extern const AddressTable ADDRESS_TABLE;

// A window name: a view into the image from the probe's match up to, not
// including, the first NUL after it, or to the image's last byte when no NUL
// follows. `bytes` is null when the probe did not match.
struct WindowName {
    const uint8_t *bytes;
    int32_t length;
};

// The class name (probe 0) and the window title (probe 1).
struct WindowNames {
    WindowName names[NAME_PROBE_COUNT];
};

// The fifteen values in row order.
struct AddressValues {
    ResolvedValue values[ADDRESS_ROW_COUNT];
};

// Why a row's value is NOT_FOUND, or ROW_FOUND.
enum RowOutcome {
    ROW_FOUND,
    ROW_NO_MATCH,              // its signature does not occur
    ROW_OPERAND_OUTSIDE,       // the operand beside its first match is not all inside the image
    ROW_OPERAND_MINUS_ONE,     // the operand's low 32 bits are all ones
    ROW_ADJUSTMENT_NOT_FOUND,  // a row that adds row 11's value, while row 11 is not found
    ROW_SUM_MINUS_ONE,         // its operand plus row 11's value is -1
};

// What resolving one row found, beside its value.
struct RowFacts {
    ResolvedValue value;                     // the final value, as the address file holds it
    RowOutcome outcome;                      // ROW_FOUND exactly when value is not NOT_FOUND
    uint8_t signature[SIGNATURE_SLOT_SIZE];  // as searched, its patches filled in
    int32_t matchOffset;                     // the first match, or -1 for none
    Operand operand;                         // beside the first match; meaningless without one
};

// The values in row order, and what each row's resolution found.
struct AddressResolution {
    AddressValues values;
    RowFacts rows[ADDRESS_ROW_COUNT];
};

// Called once for each row whose final value is NOT_FOUND, in row order,
// before the next row is searched.
typedef void (*ReportFailedItem)(void *context, const char *keyName);

// The window name that starts at `match`, a probe's match in the image.
WindowName windowNameAt(GameImage image, const uint8_t *match);

// Runs both probes over the image with `search`; reports nothing.
WindowNames findWindowNames(GameImage image, PatternSearch search);

// Writes row `row` of `table` into `signature` (SIGNATURE_SLOT_SIZE bytes)
// with its patches filled from `values`, the values of the earlier rows,
// each found value plus its patch's addend.
void patchedSignature(const AddressTable &table, int32_t row, const AddressValues &values, uint8_t *signature);

// Resolves the fifteen rows of `table` in order, each with its patches
// filled from the earlier rows' values, each found with `search` and its
// operand read beside the first match. A row that adds row 11's value is
// NOT_FOUND when its own search fails or row 11 is NOT_FOUND; otherwise it
// holds the 32-bit sum. Reports every row left NOT_FOUND (a value of -1
// is one), before the next row is searched. `report` may be null.
AddressResolution resolveAddresses(GameImage image, const AddressTable &table, PatternSearch search,
                                   ReportFailedItem report, void *context);
