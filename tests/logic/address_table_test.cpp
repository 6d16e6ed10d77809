/*
 * Checks the table of signatures and the two searches over an image, resolveAddresses and
 * findWindowNames. Many tests write occurrences of chosen rows into a zeroed buffer with
 * writeOccurrence, run resolve on it, and compare the values, the facts of each row and the keys
 * reported. Rows are resolved in order, and a row's value may be patched into the signature of a
 * later one. The sources array handed to writeOccurrence therefore has to hold what the resolver
 * will have found by then; otherwise the bytes in the image differ from those searched for.
 */
#include "analysis/address_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/signature_fixture.h"

namespace {

// The report callback that resolve passes; context has to be a pointer to a vector of strings. The
// key is stored as a string of its own, so the caller's pointer is not kept.
void recordReport(void *context, const char *keyName) {
    static_cast<std::vector<std::string> *>(context)->push_back(keyName);
}

// The outcome of one run, held after resolve has freed its copy of the image. The reports are in
// the order of the callbacks, so both a missing report and one out of order show.
struct Resolution {
    AddressValues values;
    std::vector<RowFacts> facts;
    std::vector<std::string> reports;
};

Resolution resolve(const std::vector<uint8_t> &bytes) {
    // An exactly sized copy, so that a read past the image's end is caught.
    std::unique_ptr<uint8_t[]> copy(new uint8_t[bytes.empty() ? 1 : bytes.size()]);
    std::copy(bytes.begin(), bytes.end(), copy.get());
    Resolution result;
    const AddressResolution resolution = resolveAddresses(
        GameImage{copy.get(), static_cast<int32_t>(bytes.size())}, ADDRESS_TABLE, PLAIN_SEARCH, recordReport,
        &result.reports);
    result.values = resolution.values;
    result.facts.assign(resolution.rows, resolution.rows + ADDRESS_ROW_COUNT);
    return result;
}

std::vector<std::string> keysOf(std::initializer_list<int> rows) {
    std::vector<std::string> keys;
    for (int row : rows) {
        keys.push_back(ADDRESS_TABLE.rows[row].keyName);
    }
    return keys;
}

void expectValues(const AddressValues &actual, const AddressValues &expected) {
    for (int row = 0; row < ADDRESS_ROW_COUNT; ++row) {
        EXPECT_EQ(actual.values[row], expected.values[row]) << "row " << row;
    }
}

// Holds the table to its rules. A patch may only take its value from an earlier row, because rows
// are resolved from 0 upward, and it must lie wholly inside the signature's length. The slot bytes
// past that length stay zero, and only rows 12 and 13 add row 11's value.
TEST(AddressTable, ShapeOfEveryRow) {
    for (int row = 0; row < ADDRESS_ROW_COUNT; ++row) {
        const AddressSignature &entry = ADDRESS_TABLE.rows[row];
        EXPECT_GE(entry.length, 5) << row;
        EXPECT_LE(entry.length, 20) << row;
        for (int i = entry.length; i < SIGNATURE_SLOT_SIZE; ++i) {
            EXPECT_EQ(entry.signature[i], 0) << "row " << row << " slot byte " << i;
        }
        for (int i = 0; i < entry.patchCount; ++i) {
            EXPECT_LT(entry.patches[i].sourceRow, row);
            EXPECT_LE(entry.patches[i].position + entry.patches[i].width, entry.length);
        }
        EXPECT_EQ(entry.addRow11, row == 12 || row == 13) << row;
    }
    EXPECT_EQ(std::strlen(NAME_PROBES[0].text), 6u);
    EXPECT_EQ(std::strlen(NAME_PROBES[1].text), 44u);
}

TEST(ResolveAddresses, EveryRowFound) {
    const Resolution r = resolve(sampleImage(4096, 100));
    expectValues(r.values, sampleValues());
    EXPECT_TRUE(r.reports.empty());
}

// With no bytes to search, even the rows that depend on others end as ROW_NO_MATCH with match
// offset -1: the failure of a row's own search counts before that of its source.
TEST(ResolveAddresses, EmptyImageReportsEveryRowInOrder) {
    const Resolution r = resolve({});
    EXPECT_EQ(r.reports, keysOf({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}));
    for (int row = 0; row < ADDRESS_ROW_COUNT; ++row) {
        EXPECT_EQ(r.values.values[row], NOT_FOUND) << row;
        EXPECT_EQ(r.facts[row].outcome, ROW_NO_MATCH) << row;
        EXPECT_EQ(r.facts[row].matchOffset, -1) << row;
    }
}

TEST(ResolveAddresses, RowZeroFailingPatchesAllOnesIntoRowsSixToEight) {
    // These are the values that the resolver will hold when it searches the later rows. With
    // NOT_FOUND for row 0, the bytes patched from it are written as ff ff ff ff. Occurrences start
    // 64 bytes apart, row 1 at 128 and row 14 at 960, so none overlaps the next.
    ResolvedValue sources[ADDRESS_ROW_COUNT];
    for (int row = 0; row < ADDRESS_ROW_COUNT; ++row) {
        sources[row] = static_cast<ResolvedValue>(SAMPLE_OPERANDS[row]);
    }
    sources[0] = NOT_FOUND;
    sources[6] = 0x0c;
    // Without row 0 in the image: rows 6 to 8 are found only where their
    // patched bytes read ff ff ff ff.
    std::vector<uint8_t> image(2048, 0);
    for (int row = 1; row < ADDRESS_ROW_COUNT; ++row) {
        writeOccurrence(image, 64 + 64 * static_cast<size_t>(row), row, SAMPLE_OPERANDS[row], sources);
    }
    Resolution r = resolve(image);
    AddressValues expected = sampleValues();
    expected.values[0] = NOT_FOUND;
    expectValues(r.values, expected);
    EXPECT_EQ(r.reports, keysOf({0}));

    // With the rows written for row 0's true address instead, they all fail.
    sources[0] = static_cast<ResolvedValue>(SAMPLE_OPERANDS[0]);
    std::vector<uint8_t> other(2048, 0);
    for (int row = 1; row < ADDRESS_ROW_COUNT; ++row) {
        writeOccurrence(other, 64 + 64 * static_cast<size_t>(row), row, SAMPLE_OPERANDS[row], sources);
    }
    r = resolve(other);
    // Rows 6 to 8 now hold row 0's true address in the image, but they are searched with ff ff ff
    // ff, as row 0 has no match. The failure stays with the rows patched from row 0; the others
    // are still found.
    EXPECT_EQ(r.reports, keysOf({0, 6, 7, 8}));
}

TEST(ResolveAddresses, RowSixLowByteIsCarriedIntoRowSeven) {
    struct Case {
        uint32_t rowSixOperand;  // written after row 6's signature
        uint8_t rowSevenByte11;  // what row 7's occurrence holds at byte 11
        bool rowSixInImage;
        bool rowSevenFound;
    };
    const Case cases[] = {
        {0x0c, 0x0c, true, true},
        {0x9c, 0x9c, true, true},   // sign-extended to ffffff9c; its low byte is 9c
        {0x0c, 0x0d, true, false},  // row 7 is searched with row 6's byte, not the table's
        {0, 0xff, false, true},     // row 6 missing: ff at byte 11
    };
    for (const Case &c : cases) {
        ResolvedValue sources[ADDRESS_ROW_COUNT] = {static_cast<ResolvedValue>(SAMPLE_OPERANDS[0])};
        // Row 6's signature also begins row 7's occurrence, so byte 11 of row 7 sits where row 6
        // reads its operand. With row 6 left out, its search matches at 160 and reads ff, which is
        // -1 and counts as not found; row 7 is then searched with ff at byte 11 and is found.
        sources[6] = c.rowSevenByte11 == 0xff ? NOT_FOUND : static_cast<int8_t>(c.rowSevenByte11);
        std::vector<uint8_t> image(512, 0);
        writeOccurrence(image, 16, 0, SAMPLE_OPERANDS[0], sources);
        if (c.rowSixInImage) {
            // Placed before row 7's occurrence so that this match is the first. In the third case
            // row 6 then reads 0c from here, not 0d from row 7's bytes, and row 7, searched with
            // 0c, is not found.
            writeOccurrence(image, 96, 6, c.rowSixOperand, sources);
        }
        writeOccurrence(image, 160, 7, 0x10, sources);
        const Resolution r = resolve(image);
        EXPECT_EQ(r.values.values[6], c.rowSixInImage ? static_cast<int8_t>(c.rowSixOperand) : NOT_FOUND);
        EXPECT_EQ(r.values.values[7], c.rowSevenFound ? 0x10 : NOT_FOUND) << int(c.rowSevenByte11);
    }
}

TEST(ResolveAddresses, RowThreeFailingPatchesAllOnesIntoRowFour) {
    ResolvedValue sources[ADDRESS_ROW_COUNT] = {};
    sources[3] = NOT_FOUND;
    std::vector<uint8_t> image(256, 0);
    writeOccurrence(image, 32, 4, 0x00886d00, sources);
    const Resolution r = resolve(image);
    EXPECT_EQ(r.values.values[3], NOT_FOUND);
    EXPECT_EQ(r.values.values[4], 0x00886d00);
}

// A patch's addend is added to a found source value, wrapping at 32 bits;
// a source that is not found still writes all ones.
TEST(ResolveAddresses, APatchAddsItsAddendToAFoundValueOnly) {
    // With row 3 at 0x00886cf0 and an addend of 96, or 0x60, row 4 is searched with 0x00886d50.
    // NOT_FOUND is no number to add to: with an addend of -1 the field still reads 0xffffffff, not
    // 0xfffffffe.
    const struct {
        ResolvedValue source;  // row 3's value
        int32_t addend;
        uint32_t written;  // what row 4's bytes 2 to 5 hold when searched
    } cases[] = {
        {0x00886cf0, 0, 0x00886cf0},
        {0x00886cf0, 96, 0x00886d50},
        {0x00886cf0, -65536, 0x00876cf0},
        {static_cast<ResolvedValue>(0xffffffc0), 96, 0x00000020},  // wraps
        {NOT_FOUND, 96, 0xffffffff},
        {NOT_FOUND, -1, 0xffffffff},
    };
    for (const auto &c : cases) {
        AddressTable table = ADDRESS_TABLE;
        table.rows[4].patches[0].addend = c.addend;
        AddressValues values = {};
        values.values[3] = c.source;
        uint8_t signature[SIGNATURE_SLOT_SIZE];
        patchedSignature(table, 4, values, signature);
        uint32_t written = 0;
        // The patched field is little-endian: the loop starts at byte 5, the highest, and goes
        // down to byte 2, so 50 6d 88 00 gives 0x00886d50.
        for (int b = 3; b >= 0; --b) {
            written = written << 8 | signature[2 + b];
        }
        EXPECT_EQ(written, c.written) << c.source << " + " << c.addend;
        // The rest of the row as stored.
        EXPECT_EQ(std::memcmp(signature, ADDRESS_TABLE.rows[4].signature, 2), 0);
        EXPECT_EQ(std::memcmp(signature + 6, ADDRESS_TABLE.rows[4].signature + 6, 2), 0);
    }
    // In the resolver: row 4 found where its bytes hold row 3's value + 96.
    const std::vector<uint8_t> image = sampleImage(4096, 512);
    // Row 4 of the sample image starts at 512 + 128 + 64 * 4 = 896. Its four patched bytes are
    // rewritten for row 3's value plus 96, while row 3 itself stays as it was, so the plain table
    // must miss row 4 and the table with the addend must find it.
    ResolvedValue moved[ADDRESS_ROW_COUNT] = {};
    moved[3] = static_cast<ResolvedValue>(SAMPLE_OPERANDS[3] + 96);
    std::vector<uint8_t> member = image;  // row 4 written anew at its place
    writeOccurrence(member, 512 + 128 + 64 * 4, 4, SAMPLE_OPERANDS[4], moved);
    AddressTable table = ADDRESS_TABLE;
    table.rows[4].patches[0].addend = 96;
    for (const bool withAddend : {false, true}) {
        const AddressResolution r =
            resolveAddresses(GameImage{member.data(), static_cast<int32_t>(member.size())},
                             withAddend ? table : ADDRESS_TABLE, PLAIN_SEARCH, nullptr, nullptr);
        EXPECT_EQ(r.values.values[4], withAddend ? static_cast<ResolvedValue>(SAMPLE_OPERANDS[4]) : NOT_FOUND);
        EXPECT_EQ(r.values.values[3], static_cast<ResolvedValue>(SAMPLE_OPERANDS[3]));
    }
}

// Rows 12 and 13 add row 11's value only when both are found.
TEST(ResolveAddresses, RowElevenAdjustsRowsTwelveAndThirteen) {
    // Row 12 is written either at 160, before row 13, or at 400, after it, where the image can be
    // cut short behind it without touching row 13 at 240.
    constexpr size_t ROW_12_AT = 160;
    constexpr size_t ROW_12_AT_THE_END = 400;
    constexpr size_t ROW_13_AT = 240;
    struct Expected {
        ResolvedValue value;
        RowOutcome outcome;
        int32_t matchOffset;
        bool operandInside;
        int64_t operand;
    };
    struct Case {
        const char *name;
        bool row11Found;
        uint32_t row11;
        bool ownFound;
        uint32_t own12;
        uint32_t own13;
        bool row12EndsTheImage;  // with only 2 of its operand's 4 bytes
        Expected row12;
        Expected row13;
    };
    const int32_t at12 = static_cast<int32_t>(ROW_12_AT);
    const int32_t at13 = static_cast<int32_t>(ROW_13_AT);
    // Row 11's value 1 and an own operand of -2 add up to -1, which is the marker of a row not
    // found, so the sum is given up under an outcome of its own. 0x7fffffff + 1 wraps to
    // INT32_MIN, which is an ordinary value.
    const Case cases[] = {
        {"both found", true, 0x300, true, 0x08, 0x10, false,
         {0x308, ROW_FOUND, at12, true, 0x08}, {0x310, ROW_FOUND, at13, true, 0x10}},
        {"own search fails, row 11 found", true, 0x300, false, 0, 0, false,
         {NOT_FOUND, ROW_NO_MATCH, -1, false, 0}, {NOT_FOUND, ROW_NO_MATCH, -1, false, 0}},
        {"own search fails, row 11 is 0", true, 0, false, 0, 0, false,
         {NOT_FOUND, ROW_NO_MATCH, -1, false, 0}, {NOT_FOUND, ROW_NO_MATCH, -1, false, 0}},
        {"row 11 fails, own found", false, 0, true, 0x08, 0x10, false,
         {NOT_FOUND, ROW_ADJUSTMENT_NOT_FOUND, at12, true, 0x08},
         {NOT_FOUND, ROW_ADJUSTMENT_NOT_FOUND, at13, true, 0x10}},
        {"both fail", false, 0, false, 0, 0, false,
         {NOT_FOUND, ROW_NO_MATCH, -1, false, 0}, {NOT_FOUND, ROW_NO_MATCH, -1, false, 0}},
        {"row 12's match ends the image", true, 0x300, true, 0x08, 0x10, true,
         {NOT_FOUND, ROW_OPERAND_OUTSIDE, static_cast<int32_t>(ROW_12_AT_THE_END), false, 0},
         {0x310, ROW_FOUND, at13, true, 0x10}},
        {"own operand -1", true, 0x300, true, 0xffffffff, 0xff, false,
         {NOT_FOUND, ROW_OPERAND_MINUS_ONE, at12, true, -1}, {NOT_FOUND, ROW_OPERAND_MINUS_ONE, at13, true, -1}},
        {"the sum is -1", true, 1, true, 0xfffffffe, 0xfe, false,
         {NOT_FOUND, ROW_SUM_MINUS_ONE, at12, true, -2}, {NOT_FOUND, ROW_SUM_MINUS_ONE, at13, true, -2}},
        {"the sum wraps at 32 bits", true, 0x7fffffff, true, 0x01, 0x01, false,
         {INT32_MIN, ROW_FOUND, at12, true, 1}, {INT32_MIN, ROW_FOUND, at13, true, 1}},
    };
    for (const Case &c : cases) {
        // Row 1 is put in both the image and the sources, so that any bytes patched from it agree
        // with those searched for.
        ResolvedValue sources[ADDRESS_ROW_COUNT] = {};
        sources[1] = static_cast<ResolvedValue>(SAMPLE_OPERANDS[1]);
        std::vector<uint8_t> image(1024, 0);
        writeOccurrence(image, 16, 1, SAMPLE_OPERANDS[1], sources);
        if (c.row11Found) {
            writeOccurrence(image, 80, 11, c.row11, sources);
        }
        if (c.ownFound) {
            writeOccurrence(image, ROW_13_AT, 13, c.own13, sources);
            if (c.row12EndsTheImage) {
                writeOccurrence(image, ROW_12_AT_THE_END, 12, c.own12, sources);
                // The occurrence is written whole, then the image is cut two bytes into the
                // four-byte operand. The signature still matches, so the outcome is
                // ROW_OPERAND_OUTSIDE with a match offset of 400, not ROW_NO_MATCH.
                image.resize(ROW_12_AT_THE_END + static_cast<size_t>(ADDRESS_TABLE.rows[12].length) + 2);
            } else {
                writeOccurrence(image, ROW_12_AT, 12, c.own12, sources);
            }
        }
        const Resolution r = resolve(image);
        for (int row : {12, 13}) {
            const Expected &e = row == 12 ? c.row12 : c.row13;
            const RowFacts &facts = r.facts[row];
            const std::string which = std::string(c.name) + ", row " + std::to_string(row);
            EXPECT_EQ(r.values.values[row], e.value) << which;
            EXPECT_EQ(facts.value, e.value) << which;
            EXPECT_EQ(facts.outcome, e.outcome) << which;
            EXPECT_EQ(facts.matchOffset, e.matchOffset) << which;
            if (e.matchOffset >= 0) {
                // Both read a 32-bit or 8-bit operand right after the match.
                EXPECT_EQ(facts.operand.offset, e.matchOffset + ADDRESS_TABLE.rows[row].length) << which;
                EXPECT_EQ(facts.operand.width, row == 12 ? 4 : 1) << which;
                EXPECT_EQ(facts.operand.inside, e.operandInside) << which;
                EXPECT_EQ(facts.operand.value, e.operand) << which;
            }
            EXPECT_EQ(std::count(r.reports.begin(), r.reports.end(), ADDRESS_TABLE.rows[row].keyName),
                      e.value == NOT_FOUND ? 1 : 0)
                << which;
        }
    }
}

TEST(ResolveAddresses, FirstOccurrenceWins) {
    ResolvedValue sources[ADDRESS_ROW_COUNT] = {};
    std::vector<uint8_t> image(512, 0);
    writeOccurrence(image, 300, 3, 0x00111111, sources);
    writeOccurrence(image, 40, 3, 0x00222222, sources);
    writeOccurrence(image, 200, 3, 0x00333333, sources);
    // The copies are written at 300, 40 and 200, so the order of writing differs from the order in
    // the image; the one at the lowest offset counts.
    EXPECT_EQ(resolve(image).values.values[3], 0x00222222);
}

TEST(ResolveAddresses, FoundOperandOfMinusOneCountsAsNotFound) {
    ResolvedValue sources[ADDRESS_ROW_COUNT] = {};
    sources[3] = NOT_FOUND;
    std::vector<uint8_t> image(512, 0);
    writeOccurrence(image, 40, 3, 0xffffffff, sources);  // 32-bit operand
    writeOccurrence(image, 100, 4, 0x00886d00, sources);  // searched with ff ff ff ff
    writeOccurrence(image, 200, 9, 0xff, sources);        // 8-bit operand before the match
    // Row 3 has a match, but the operand it reads equals NOT_FOUND, so it is reported and patched
    // into row 4 just as if it had no match. Row 9's single byte ff is widened with its sign to
    // the same -1.
    const Resolution r = resolve(image);
    EXPECT_EQ(r.values.values[3], NOT_FOUND);
    EXPECT_EQ(r.values.values[4], 0x00886d00);
    EXPECT_EQ(r.values.values[9], NOT_FOUND);
    EXPECT_EQ(std::count(r.reports.begin(), r.reports.end(), ADDRESS_TABLE.rows[3].keyName), 1);
    EXPECT_EQ(std::count(r.reports.begin(), r.reports.end(), ADDRESS_TABLE.rows[9].keyName), 1);
}

TEST(ResolveAddresses, EachReportComesBeforeTheNextRowIsSearched) {
    // The report for row 0 writes row 1's occurrence into the image; row 1
    // is found only if its search comes after that report.
    struct Context {
        std::vector<uint8_t> image;
        std::vector<std::string> reports;
    } context;
    context.image.assign(256, 0);
    // Has no captures, so it can be passed as a plain function like recordReport; all state goes
    // through opaque. Only the first report, that of row 0, changes the image. The vector must not
    // grow there, as the GameImage already holds its data pointer.
    const auto report = [](void *opaque, const char *keyName) {
        Context *c = static_cast<Context *>(opaque);
        if (c->reports.empty()) {
            const ResolvedValue sources[ADDRESS_ROW_COUNT] = {};
            writeOccurrence(c->image, 64, 1, 0x00885680, sources);
        }
        c->reports.push_back(keyName);
    };
    const AddressValues values =
        resolveAddresses(GameImage{context.image.data(), static_cast<int32_t>(context.image.size())}, ADDRESS_TABLE,
                         PLAIN_SEARCH, report, &context)
                                        .values;
    EXPECT_EQ(values.values[1], 0x00885680);
    EXPECT_EQ(context.reports.front(), ADDRESS_TABLE.rows[0].keyName);
    EXPECT_EQ(std::count(context.reports.begin(), context.reports.end(), ADDRESS_TABLE.rows[1].keyName), 0);
}

// The two expected texts are compared only where the search returned a name, so for a name not
// expected they stay empty and the flags do the check.
struct NameCase {
    const char *name;
    std::string image;  // bytes, NULs included
    std::string expectedClass;
    std::string expectedTitle;
    bool classFound;
    bool titleFound;
};

// A name runs from the start of its probe to the next NUL or the image's end. In the third case
// the probe starts at byte 4 of 10 and the name is its six bytes alone.
TEST(FindWindowNames, Table) {
    const std::string title = NAME_PROBES[1].text;
    const NameCase cases[] = {
        {"both, ended by NUL", std::string("xx") + '\0' + "th123_beta" + '\0' + "zz" + title + " 1.10" + '\0' + "q",
         "th123_beta", title + " 1.10", true, true},
        {"no NUL after the match: to the image's end", "abc" + title + "1.10a", "", title + "1.10a", false, true},
        {"probe ends on the last byte", "....th123_", "th123_", "", true, false},
        {"first occurrence wins", std::string("th123_a") + '\0' + "th123_b" + '\0', "th123_a", "", true, false},
        {"nothing", std::string(16, '\0'), "", "", false, false},
        {"empty", "", "", "", false, false},
    };
    for (const NameCase &c : cases) {
        // An exactly sized copy, so a read past the image's end is caught.
        std::unique_ptr<uint8_t[]> bytes(new uint8_t[c.image.size() + (c.image.empty() ? 1 : 0)]);
        std::memcpy(bytes.get(), c.image.data(), c.image.size());
        const WindowNames names =
            findWindowNames(GameImage{bytes.get(), static_cast<int32_t>(c.image.size())}, PLAIN_SEARCH);
        const WindowName &cls = names.names[0];
        const WindowName &text = names.names[1];
        EXPECT_EQ(cls.bytes != nullptr, c.classFound) << c.name;
        EXPECT_EQ(text.bytes != nullptr, c.titleFound) << c.name;
        if (cls.bytes != nullptr) {
            EXPECT_EQ(std::string(reinterpret_cast<const char *>(cls.bytes), cls.length), c.expectedClass) << c.name;
        }
        if (text.bytes != nullptr) {
            EXPECT_EQ(std::string(reinterpret_cast<const char *>(text.bytes), text.length), c.expectedTitle)
                << c.name;
        }
    }
}

}  // namespace
