/*
 * Holds the built-in probes and signature table and runs such tables over an image.
 * resolveAddresses walks the rows in order: patchedSignature fills a working copy with values
 * found earlier, the caller's search finds its first match, and operandBeside reads the number
 * next to it. Each final value is stored before the next row starts, because later rows may take
 * it into their patches or, when marked addRow11, into their sum. A patch must therefore name a
 * lower row, and a row with addRow11 must come after row 11. findWindowNames works apart from this
 * and returns views into the image, which must outlive them.
 */
#include "analysis/address_table.h"

#include <cstring>

// The title probe is code page 932: 東方非想天則 ～ 超弩級ギニョルの謎を追え Ver
const NameProbe NAME_PROBES[NAME_PROBE_COUNT] = {
    {"SWRS_WINDOW_CLASS", "th123_"},
    {"SWRS_WINDOW_TEXT",
     "\x93\x8c\x95\xfb\x94\xf1\x91\x7a\x93\x56\x91\xa5\x20\x81\x60\x20\x92\xb4\x9c\x57\x8b\x89"
     "\x83\x4d\x83\x6a\x83\x87\x83\x8b\x82\xcc\x93\xe4\x82\xf0\x92\xc7\x82\xa6\x20\x56\x65\x72"},
};

// Bytes at patched positions hold the stored values; the patches always
// overwrite them before the row's search.
const AddressTable ADDRESS_TABLE = {{
    {"SWRS_ADDR_PBATTLEMGR",
     {0xeb, 0x02, 0x33, 0xc0, 0x68, 0x88, 0x06, 0x00, 0x00, 0xc7, 0x44, 0x24, 0x14, 0xff, 0xff, 0xff, 0xff, 0xa3},
     18, 0, 0, {}, false},
    {"SWRS_ADDR_PNETOBJECT",
     {0x85, 0xc9, 0x74, 0x12, 0x8b, 0x11, 0x8b, 0x02, 0x6a, 0x01, 0xff, 0xd0, 0xc7, 0x05},
     14, 0, 0, {}, false},
    {"SWRS_ADDR_COMMMODE",
     {0x83, 0xec, 0x08, 0x83, 0xf8, 0x08, 0x0f, 0x94, 0xc1, 0x83, 0xc0, 0xff, 0x83, 0xf8, 0x07, 0xc6, 0x05},
     17, 5, 0, {}, false},
    {"SWRS_ADDR_LCHARID",
     {0x6a, 0x02, 0x6a, 0x20, 0x68},
     5, 0, 0, {}, false},
    {"SWRS_ADDR_RCHARID",
     {0x89, 0x1d, 0xf0, 0x6c, 0x88, 0x00, 0xc7, 0x05},
     8, 0, 1, {{2, 3, 4}}, false},
    {"SWRS_ADDR_SCENEID",
     {0x8b, 0x52, 0x10, 0x50, 0xff, 0xd2, 0xa1},
     7, 5, 0, {}, false},
    {"SWRS_ADDR_LCHAROFS",
     {0x83, 0xec, 0x08, 0xa1, 0xc4, 0x55, 0x88, 0x00, 0x53, 0x8b, 0x58},
     11, 4, 1, {{4, 0, 4}}, false},
    {"SWRS_ADDR_RCHAROFS",
     {0x83, 0xec, 0x08, 0xa1, 0xc4, 0x55, 0x88, 0x00, 0x53, 0x8b, 0x58, 0x0c, 0x55, 0x56, 0x8b, 0x70},
     16, 4, 2, {{4, 0, 4}, {11, 6, 1}}, false},
    {"SWRS_ADDR_BTLMODEOFS",
     {0xff, 0xd2, 0x85, 0xc0, 0x7e, 0x05, 0x83, 0xf8, 0x02, 0x7e, 0x27, 0xa1, 0xc4, 0x55, 0x88, 0x00, 0x83, 0xb8},
     18, 0, 1, {{12, 0, 4}}, false},
    {"SWRS_ADDR_LPROFOFS",
     {0x8d, 0x50, 0x01, 0x8a, 0x08, 0x83, 0xc0, 0x01, 0x84, 0xc9, 0x75, 0xf7, 0x2b, 0xc2, 0x85, 0xc0},
     16, 9, 0, {}, false},
    {"SWRS_ADDR_RPROFOFS",
     {0x01, 0x75, 0x61, 0xa1, 0x80, 0x56, 0x88, 0x00, 0x85, 0xc0, 0x74, 0x0f, 0x8d, 0x48},
     14, 4, 1, {{4, 1, 4}}, false},
    {"SWRS_ADDR_NETUDPOFS",
     {0x56, 0x8b, 0x35, 0x80, 0x56, 0x88, 0x00, 0x85, 0xf6, 0x74, 0x49, 0x8d, 0x8e},
     13, 0, 1, {{3, 1, 4}}, false},
    {"SWRS_ADDR_ADRBEGOFS",
     {0x33, 0xff, 0x33, 0xdb, 0xeb, 0x0a, 0x8d, 0xa4, 0x24, 0x00, 0x00, 0x00, 0x00, 0x8d, 0x49, 0x00, 0x8b, 0x8e},
     18, 0, 0, {}, true},
    {"SWRS_ADDR_TOADDROFS",
     {0x8b, 0x97, 0xa4, 0x00, 0x00, 0x00, 0x8b, 0x87, 0xa8, 0x00, 0x00, 0x00, 0x8d, 0x9f, 0xa0, 0x00, 0x00, 0x00,
      0x89, 0x4f},
     20, 4, 0, {}, true},
    {"SWRS_ADDR_WINCNTOFS",
     {0x3b, 0xc3, 0x7f, 0x02, 0x8b, 0xc3, 0x89, 0x46, 0x10, 0xeb, 0x03, 0x89, 0x5e, 0x10, 0x33, 0xd2, 0x38, 0x91},
     18, 0, 0, {}, false},
}};

WindowNames findWindowNames(GameImage image, PatternSearch search) {
    // Zeroed at the start, so a probe without a match keeps its null bytes pointer.
    WindowNames result = {};
    for (int32_t probe = 0; probe < NAME_PROBE_COUNT; ++probe) {
        const char *text = NAME_PROBES[probe].text;
        // The probe is searched without its closing NUL, so it also matches a name that merely
        // begins with it.
        const uint8_t *match = search.find(search.context, image, reinterpret_cast<const uint8_t *>(text),
                                           static_cast<int32_t>(std::strlen(text)));
        if (match != nullptr) {
            result.names[probe] = windowNameAt(image, match);
        }
    }
    return result;
}

WindowName windowNameAt(GameImage image, const uint8_t *match) {
    // match must point into the image; the count then runs from it to the image's end and keeps
    // memchr within those bytes.
    const int32_t available = static_cast<int32_t>(image.bytes + image.size - match);
    const void *nul = std::memchr(match, 0, static_cast<size_t>(available));
    // The NUL is not counted: th123_ab and a NUL give a length of 8.
    return WindowName{match,
                      nul == nullptr ? available : static_cast<int32_t>(static_cast<const uint8_t *>(nul) - match)};
}

void patchedSignature(const AddressTable &table, int32_t row, const AddressValues &values, uint8_t *signature) {
    const AddressSignature &entry = table.rows[row];
    // The whole slot is copied, bytes past entry.length included, so the caller's buffer needs
    // room for all 30 bytes.
    std::memcpy(signature, entry.signature, SIGNATURE_SLOT_SIZE);
    for (int32_t i = 0; i < entry.patchCount; ++i) {
        const SignaturePatch &patch = entry.patches[i];
        const ResolvedValue value = values.values[patch.sourceRow];
        // The sum is unsigned because it may wrap, which a signed one must not. A found 0x00886d50
        // with addend 96 becomes 0x00886db0, while NOT_FOUND skips the addend so that its bytes
        // stay ff.
        const uint32_t source = value == NOT_FOUND ? UINT32_MAX
                                                   : static_cast<uint32_t>(value) + static_cast<uint32_t>(patch.addend);
        for (int32_t b = 0; b < patch.width; ++b) {
            // The lowest byte goes first, as in the image: 0x00886db0 is written as b0 6d 88 00,
            // or as b0 alone at width 1.
            signature[patch.position + b] = static_cast<uint8_t>(source >> (8 * b));
        }
    }
}

AddressResolution resolveAddresses(GameImage image, const AddressTable &table, PatternSearch search,
                                   ReportFailedItem report, void *context) {
    AddressResolution result = {};
    for (int32_t row = 0; row < ADDRESS_ROW_COUNT; ++row) {
        const AddressSignature &entry = table.rows[row];
        RowFacts &facts = result.rows[row];
        // A fresh working copy of the stored bytes, patched with the final
        // values of the earlier rows.
        patchedSignature(table, row, result.values, facts.signature);
        const uint8_t *match = search.find(search.context, image, facts.signature, entry.length);
        facts.matchOffset = match == nullptr ? -1 : static_cast<int32_t>(match - image.bytes);
        facts.operand = match == nullptr ? Operand{-1, 0, false, 0}
                                         : operandBeside(image, facts.matchOffset, entry.length, entry.kind);
        // Only the low 32 bits of the operand are kept.
        uint32_t value = static_cast<uint32_t>(facts.operand.value);
        // The order of these tests matters. An operand outside the image has the value 0 and would
        // pass for a found zero if inside were not tested ahead of the value. A kind that reads
        // nothing counts as inside and gives a found 0.
        facts.outcome = match == nullptr               ? ROW_NO_MATCH
                        : !facts.operand.inside        ? ROW_OPERAND_OUTSIDE
                        : value == UINT32_MAX          ? ROW_OPERAND_MINUS_ONE
                                                       : ROW_FOUND;
        // A row that has already failed keeps its own outcome and gets no sum.
        if (entry.addRow11 && facts.outcome == ROW_FOUND) {
            const ResolvedValue adjustment = result.values.values[ADJUSTMENT_SOURCE_ROW];
            // Two's-complement addition that wraps at 32 bits.
            value += static_cast<uint32_t>(adjustment);
            // Row 11 is tested before the sum, because adding its -1 to an operand of 5 would give
            // a plausible 4. A sum of -1 cannot count as found, since that value means NOT_FOUND.
            facts.outcome = adjustment == NOT_FOUND ? ROW_ADJUSTMENT_NOT_FOUND
                            : value == UINT32_MAX   ? ROW_SUM_MINUS_ONE
                                                    : ROW_FOUND;
        }
        facts.value = facts.outcome == ROW_FOUND ? static_cast<ResolvedValue>(value) : NOT_FOUND;
        // Failures are stored too, so that a later patch writes ff bytes rather than the zeros
        // that result began with.
        result.values.values[row] = facts.value;
        if (facts.value == NOT_FOUND && report != nullptr) {
            report(context, entry.keyName);
        }
    }
    return result;
}
