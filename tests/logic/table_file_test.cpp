#include "files/table_file.h"
#include "printers/text_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "printers/printer.h"
#include "tests/logic/addrscan_harness.h"
#include "fixtures/signature_fixture.h"

namespace {

// The ordered form keeps members as they were read or added, where plain nlohmann::json sorts them
// by name. The tests compare dump() with literal text, and sorting would put "addend" before
// "position" in each patch.
typedef nlohmann::ordered_json Json;

// The text is copied by its iterators, not as a C string, so a NUL or 0xff byte inside it reaches
// the file. The cases with such bytes depend on that.
void writeText(const std::string &path, const std::string &text) {
    writeBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// Compares the whole signature slot, so the bytes after the row's length must agree as well.
// Patches are compared only up to patchCount; entries beyond it may differ.
bool sameRow(const AddressSignature &a, const AddressSignature &b) {
    // Key names are compared as pointers, not as text: a parsed row passes only if it holds the
    // built-in row's own pointer, and an equal copy of the name would fail.
    bool same = a.keyName == b.keyName && a.length == b.length && a.kind == b.kind && a.patchCount == b.patchCount &&
                a.addRow11 == b.addRow11 && std::memcmp(a.signature, b.signature, SIGNATURE_SLOT_SIZE) == 0;
    // A different patchCount has already made same false and keeps the loop from starting, so p is
    // an index in use in both rows.
    for (int32_t p = 0; p < a.patchCount && same; ++p) {
        same = a.patches[p].position == b.patches[p].position && a.patches[p].sourceRow == b.patches[p].sourceRow &&
               a.patches[p].width == b.patches[p].width && a.patches[p].addend == b.patches[p].addend;
    }
    return same;
}

TEST(TableFile, TheBuiltInTableDumpedReadsBackAsItIs) {
    const Outcome dumped = addrscan({"--dump-table"});
    EXPECT_EQ(dumped.exitCode, 0);
    // The dump must be the formatter's text byte for byte, with nothing printed around it, so that
    // redirected output is itself a usable table file.
    EXPECT_EQ(dumped.out, formatTableJson(ADDRESS_TABLE));
    const TableFile file = parseTableText(dumped.out);
    // Stops the test here if parsing failed, because the rows of a refused table say nothing;
    // file.problem gives the reason.
    ASSERT_EQ(file.status, 0) << file.problem;
    for (int32_t row = 0; row < ADDRESS_ROW_COUNT; ++row) {
        EXPECT_TRUE(sameRow(file.table.rows[row], ADDRESS_TABLE.rows[row])) << row;
    }
    // Row 4 as the file shows it: its patched bytes as stored.
    EXPECT_EQ(Json::parse(dumped.out)["rows"][4].dump(),
              R"({"key":"SWRS_ADDR_RCHARID","signature":"89 1d f0 6c 88 00 c7 05","kind":0,)"
              R"("patches":[{"position":2,"sourceRow":3,"width":4,"addend":0}],"addRow11":false})");

    // The same report, closest places and address file as the built-in table.
    const std::string table = testFile(".json");
    writeText(table, dumped.out);
    std::vector<uint8_t> image = sampleImage(8192, 1000);
    // One flipped bit in the third byte of row 9's occurrence, so the two tables are compared on
    // an image that does not match in full, not just on a clean one.
    image[sampleOffset(9) + 2] ^= 0x10;
    writeGame(image);
    const std::string game = gamePath();
    for (const char *mode : {"--near", "--ini", "--json"}) {
        const Outcome builtIn = addrscan({mode, game.c_str()});
        const Outcome fromFile = addrscan({"--table", table.c_str(), mode, game.c_str()});
        // The exit code is compared with the other run instead of a fixed number, so this holds
        // whatever each mode returns for the damaged image.
        EXPECT_EQ(fromFile.exitCode, builtIn.exitCode) << mode;
        EXPECT_EQ(fromFile.out, builtIn.out) << mode;
        EXPECT_EQ(fromFile.err, "") << mode;
    }
}

TEST(TableFile, AChangedRowIsUsed) {
    // Row 14 cut after its jump, "eb 03", reads the four bytes that follow
    // there: 89 5e 10 33. Hex in either case; other members of a row are
    // ignored.
    Json document = Json::parse(formatTableJson(ADDRESS_TABLE));
    document["rows"][14]["signature"] = "3B C3 7f 02 8B c3 89 46 10 EB 03";
    document["rows"][14]["comment"] = "tried after a patch";
    document["source"] = "addrscan --dump-table";
    const std::string table = testFile(".json");
    writeText(table, document.dump(2));
    writeGame(sampleImage(8192, 1000));
    const Outcome report = addrscan({"--table", table.c_str(), gamePath().c_str()});
    EXPECT_EQ(report.exitCode, 0) << report.err;
    EXPECT_EQ(lineOf(report.out, "SWRS_ADDR_WINCNTOFS"), "SWRS_ADDR_WINCNTOFS          1  0x000007e8  0x33105e89   ok");
    const std::string joined = "--table=" + table;
    const Outcome ini = addrscan({joined.c_str(), "--ini", gamePath().c_str()});
    EXPECT_NE(ini.out.find("SWRS_ADDR_WINCNTOFS = 0x33105e89\r\n"), std::string::npos);
    // And --dump-table writes the table in use, its comment with it.
    const Outcome dumped = addrscan({"--table", table.c_str(), "--dump-table"});
    EXPECT_EQ(Json::parse(dumped.out)["rows"][14]["signature"], "3b c3 7f 02 8b c3 89 46 10 eb 03");
    EXPECT_EQ(Json::parse(dumped.out)["rows"][14]["comment"], "tried after a patch");
    EXPECT_EQ(Json::parse(dumped.out)["rows"][13].count("comment"), 0u);
    // --suggest keeps it: on the row's line, above its C++, and in JSON.
    const Outcome suggested = addrscan({"--table", table.c_str(), "--suggest", gamePath().c_str()});
    EXPECT_NE(suggested.out.find("\n     comment: tried after a patch\n"), std::string::npos) << suggested.out;
    const Outcome json = addrscan({"--table", table.c_str(), "--json", "--suggest", gamePath().c_str()});
    EXPECT_EQ(Json::parse(json.out)["rows"][14]["comment"], "tried after a patch");
}

// A patch with an addend: read, used by the report and --ini, dumped as it
// was read; a patch without one reads as 0.
TEST(TableFile, APatchWithAnAddend) {
    // Row 4's occurrence holds row 3's value + 96 where its patch writes.
    std::vector<uint8_t> image = sampleImage(8192, 1000);
    // Values by row number for the patches of the written occurrence. Row 4 has one patch and it
    // takes its value from row 3, so the other entries can stay 0.
    ResolvedValue member[ADDRESS_ROW_COUNT] = {};
    member[3] = static_cast<ResolvedValue>(SAMPLE_OPERANDS[3] + 96);
    writeOccurrence(image, sampleOffset(4), 4, SAMPLE_OPERANDS[4], member);
    writeGame(image);
    const std::string game = gamePath();
    Json document = Json::parse(formatTableJson(ADDRESS_TABLE));
    document["rows"][4]["patches"][0]["addend"] = 96;
    // Row 7 has two patches and only the first loses its addend, which shows that the member is
    // optional for each patch on its own.
    document["rows"][7]["patches"][0].erase("addend");
    const std::string table = testFile(".json");
    writeText(table, document.dump(2));

    // The built-in table patches row 3's bare value into the signature, 96 less than the image
    // holds, so row 4 must fail. Without this check the next one could pass even if the addend
    // were ignored.
    EXPECT_EQ(lineOf(addrscan({game.c_str()}).out, "SWRS_ADDR_RCHARID"),
              "SWRS_ADDR_RCHARID            0  -           0xffffffff   not found");
    const Outcome report = addrscan({"--table", table.c_str(), game.c_str()});
    EXPECT_EQ(report.exitCode, 0) << report.out << report.err;
    // The third column is where the occurrence starts, and the last value is row 4's own operand.
    // The addend changes the bytes searched for; it is not added to the result.
    EXPECT_EQ(lineOf(report.out, "SWRS_ADDR_RCHARID"),
              "SWRS_ADDR_RCHARID            1  " + hexValue(static_cast<uint32_t>(sampleOffset(4))) +
                  "  0x00886d00   ok");
    const Outcome ini = addrscan({"--table", table.c_str(), "--ini", game.c_str()});
    EXPECT_NE(ini.out.find("SWRS_ADDR_RCHARID = 0x00886d00\r\n"), std::string::npos) << ini.out;

    const Outcome dumped = addrscan({"--table", table.c_str(), "--dump-table"});
    const Json rows = Json::parse(dumped.out)["rows"];
    EXPECT_EQ(rows[4]["patches"][0].dump(), R"({"position":2,"sourceRow":3,"width":4,"addend":96})");
    // The addend erased above is written out as 0, so a dump spells out the default.
    EXPECT_EQ(rows[7]["patches"][0].dump(), R"({"position":4,"sourceRow":0,"width":4,"addend":0})");
    const TableFile read = parseTableText(dumped.out);
    ASSERT_EQ(read.status, 0) << read.problem;
    EXPECT_EQ(read.table.rows[4].patches[0].addend, 96);
    // Dumping what was read from a dump gives the same text, so repeated rounds of reading and
    // writing lose nothing.
    EXPECT_EQ(formatTableJson(read.table), dumped.out);
}

TEST(TableFile, FilesThatBreakARuleAreRefusedNamingTheRowAndTheRule) {
    const std::string table = testFile(".json");
    const struct {
        const char *name;
        void (*change)(Json &rows);  // applied to the dumped table's rows
        const char *problem;
    } cases[] = {
        {"14 rows", [](Json &rows) { rows.erase(14); }, "\"rows\" has 14 rows, not 15"},
        {"a row that is no object", [](Json &rows) { rows[2] = 5; }, "row 2 (SWRS_ADDR_COMMMODE): is not an object"},
        {"no key", [](Json &rows) { rows[3].erase("key"); },
         "row 3 (SWRS_ADDR_LCHARID): \"key\" is missing; it must be \"SWRS_ADDR_LCHARID\""},
        {"rows out of order", [](Json &rows) { std::swap(rows[3], rows[5]); },
         "row 3 (SWRS_ADDR_LCHARID): \"key\" must be \"SWRS_ADDR_LCHARID\", the rows in row order"},
        {"no signature", [](Json &rows) { rows[3].erase("signature"); },
         "row 3 (SWRS_ADDR_LCHARID): \"signature\" is missing; it must be 1 to 30 bytes of hex, one space apart"},
        {"no kind", [](Json &rows) { rows[3].erase("kind"); },
         "row 3 (SWRS_ADDR_LCHARID): \"kind\" is missing; it must be a whole number from 0 to 9"},
        {"no addRow11", [](Json &rows) { rows[3].erase("addRow11"); },
         "row 3 (SWRS_ADDR_LCHARID): \"addRow11\" is missing; it must be true or false"},
        {"a comment that is no text", [](Json &rows) { rows[3]["comment"] = 5; },
         "row 3 (SWRS_ADDR_LCHARID): \"comment\" must be text"},
        {"no width", [](Json &rows) { rows[4]["patches"][0].erase("width"); },
         "row 4 (SWRS_ADDR_RCHARID): patch 1: \"width\" is missing; it must be 1 or 4"},
        {"no position", [](Json &rows) { rows[4]["patches"][0].erase("position"); },
         "row 4 (SWRS_ADDR_RCHARID): patch 1: \"position\" is missing; it must be a place for its 4 bytes within "
         "the signature's 8, counted from 0"},
        {"no sourceRow", [](Json &rows) { rows[4]["patches"][0].erase("sourceRow"); },
         "row 4 (SWRS_ADDR_RCHARID): patch 1: \"sourceRow\" is missing; it must be a lower row, from 0 to 3"},
        {"a hex digit that is none", [](Json &rows) { rows[3]["signature"] = "6a 02 6g 20 68"; },
         "row 3 (SWRS_ADDR_LCHARID): \"signature\" must be 1 to 30 bytes of hex, one space apart"},
        {"two spaces", [](Json &rows) { rows[3]["signature"] = "6a 02  6a 20 68"; },
         "row 3 (SWRS_ADDR_LCHARID): \"signature\" must be 1 to 30 bytes of hex, one space apart"},
        {"31 bytes",
         [](Json &rows) {
             std::string bytes = "00";
             for (int i = 1; i < 31; ++i) {
                 bytes += " 00";
             }
             rows[3]["signature"] = bytes;
         },
         "row 3 (SWRS_ADDR_LCHARID): \"signature\" must be 1 to 30 bytes of hex, one space apart"},
        {"no bytes", [](Json &rows) { rows[3]["signature"] = ""; },
         "row 3 (SWRS_ADDR_LCHARID): \"signature\" must be 1 to 30 bytes of hex, one space apart"},
        {"kind 10", [](Json &rows) { rows[3]["kind"] = 10; },
         "row 3 (SWRS_ADDR_LCHARID): \"kind\" must be a whole number from 0 to 9"},
        {"kind -1", [](Json &rows) { rows[3]["kind"] = -1; },
         "row 3 (SWRS_ADDR_LCHARID): \"kind\" must be a whole number from 0 to 9"},
        {"kind 0.5", [](Json &rows) { rows[3]["kind"] = 0.5; },
         "row 3 (SWRS_ADDR_LCHARID): \"kind\" must be a whole number from 0 to 9"},
        {"no patches", [](Json &rows) { rows[4].erase("patches"); },
         "row 4 (SWRS_ADDR_RCHARID): \"patches\" is missing; it must be a list of at most 2 patches"},
        {"three patches", [](Json &rows) { rows[7]["patches"].push_back(rows[7]["patches"][0]); },
         "row 7 (SWRS_ADDR_RCHAROFS): \"patches\" must be a list of at most 2 patches"},
        {"width 2", [](Json &rows) { rows[4]["patches"][0]["width"] = 2; },
         "row 4 (SWRS_ADDR_RCHARID): patch 1: \"width\" must be 1 or 4"},
        {"past the signature's end", [](Json &rows) { rows[4]["patches"][0]["position"] = 5; },
         "row 4 (SWRS_ADDR_RCHARID): patch 1: \"position\" must be a place for its 4 bytes within the signature's "
         "8, counted from 0"},
        {"from its own row", [](Json &rows) { rows[7]["patches"][1]["sourceRow"] = 7; },
         "row 7 (SWRS_ADDR_RCHAROFS): patch 2: \"sourceRow\" must be a lower row, from 0 to 6"},
        {"a patch in row 0", [](Json &rows) { rows[0]["patches"].push_back(rows[4]["patches"][0]); },
         "row 0 (SWRS_ADDR_PBATTLEMGR): patch 1: row 0 has no lower row to take a value from"},
        {"an addend of 0.5", [](Json &rows) { rows[4]["patches"][0]["addend"] = 0.5; },
         "row 4 (SWRS_ADDR_RCHARID): patch 1: \"addend\" must be a whole number from -65536 to 65536"},
        {"an addend as text", [](Json &rows) { rows[7]["patches"][1]["addend"] = "96"; },
         "row 7 (SWRS_ADDR_RCHAROFS): patch 2: \"addend\" must be a whole number from -65536 to 65536"},
        {"an addend of 65537", [](Json &rows) { rows[4]["patches"][0]["addend"] = 65537; },
         "row 4 (SWRS_ADDR_RCHARID): patch 1: \"addend\" must be a whole number from -65536 to 65536"},
        {"an addend of -65537", [](Json &rows) { rows[4]["patches"][0]["addend"] = -65537; },
         "row 4 (SWRS_ADDR_RCHARID): patch 1: \"addend\" must be a whole number from -65536 to 65536"},
        {"an addend past 64 bits", [](Json &rows) { rows[4]["patches"][0]["addend"] = Json::parse("1e30"); },
         "row 4 (SWRS_ADDR_RCHARID): patch 1: \"addend\" must be a whole number from -65536 to 65536"},
        {"a patch that is no object", [](Json &rows) { rows[4]["patches"][0] = "2 <- 3"; },
         "row 4 (SWRS_ADDR_RCHARID): patch 1 is not an object"},
        {"addRow11 on row 11", [](Json &rows) { rows[11]["addRow11"] = true; },
         "row 11 (SWRS_ADDR_NETUDPOFS): \"addRow11\" may be true only on rows after 11"},
        {"addRow11 as a number", [](Json &rows) { rows[12]["addRow11"] = 1; },
         "row 12 (SWRS_ADDR_ADRBEGOFS): \"addRow11\" must be true or false"},
    };
    writeGame(sampleImage(8192, 1000));
    for (const auto &c : cases) {
        Json document = Json::parse(formatTableJson(ADDRESS_TABLE));
        c.change(document["rows"]);
        writeText(table, document.dump());
        const Outcome result = addrscan({"--table", table.c_str(), gamePath().c_str()});
        EXPECT_EQ(result.exitCode, 65) << c.name;
        EXPECT_EQ(result.out, "") << c.name;
        EXPECT_EQ(result.err, "addrscan: " + table + ": " + c.problem + "\n") << c.name;
    }
    // Not a table, not JSON, no file.
    const struct {
        const char *text;
        int exitCode;
        const char *problem;
    } documents[] = {
        {"[]", 65, "no \"rows\": the table must be an object with a list of 15 rows"},
        {"{\"rows\": {}}", 65, "no \"rows\": the table must be an object with a list of 15 rows"},
        {"{\"rows\": [}", 65,
         "not JSON: parse error at line 1, column 11: syntax error while parsing value - unexpected '}'; expected "
         "'[', '{', or a literal"},
        {"", 65,
         "not JSON: parse error at line 1, column 1: syntax error while parsing value - unexpected end of input; "
         "expected '[', '{', or a literal"},
    };
    for (const auto &d : documents) {
        writeText(table, d.text);
        const Outcome result = addrscan({"--table", table.c_str(), "--dump-table"});
        EXPECT_EQ(result.exitCode, d.exitCode) << d.text;
        EXPECT_EQ(result.out, "") << d.text;
        EXPECT_EQ(result.err, "addrscan: " + table + ": " + d.problem + "\n") << d.text;
    }
    const Outcome missing = addrscan({"--table", "no-such-table.json", gamePath().c_str()});
    EXPECT_EQ(missing.exitCode, 66);
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.err, "addrscan: no-such-table.json: No such file or directory\n");
}

// Documents built to cost time or memory, or to be read two ways, are
// refused before anything is built from them.
TEST(TableFile, HostileDocumentsAreRefusedBeforeAnythingIsBuilt) {
    const std::string table = testFile(".json");
    // Serves as the base the cases cut and extend, and as the expected output of those that are
    // accepted. Dropping its first character, the opening brace, lets a case put its own member in
    // front of "rows".
    const std::string valid = formatTableJson(ADDRESS_TABLE);
    // The brackets balance, so this is well-formed JSON and depth is the only ground for refusing
    // it. The expected message says 33, not 100,000, because the check stops at the first level
    // past the limit.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    // The document's own object is level 1, so 31 lists inside it reach 32, which is still
    // accepted. One more bracket would reach 33.
    const std::string deepest = std::string(31, '[') + std::string(31, ']');  // the member's list: level 32
    // The size case pads a valid table with spaces to 16,777,217 bytes, one more than 16 MiB.
    // White space after a table is accepted in another case, so size alone is what refuses it.
    // Where a line number is expected, it is counted from the newlines in the dumped table, so the
    // cases hold if the table gets longer.
    const struct {
        const char *name;
        // A std::string and not a C string, because one case has a NUL byte in the middle and
        // would be cut short there.
        std::string text;
        int exitCode;
        std::string problem;
    } cases[] = {
        {"nested 100,000 levels before \"rows\"", "{\"x\": " + deep + ",\n" + valid.substr(1), 65,
         "nested 33 levels deep at line 1; a table nests at most 32"},
        {"nested 32 levels: read", "{\"x\": " + deepest + "," + valid.substr(1), 0, ""},
        {"nested too deep on a later line", valid.substr(0, valid.size() - 3) + ", \"x\": " + deep + "}\n", 65,
         "nested 33 levels deep at line " + std::to_string(std::count(valid.begin(), valid.end() - 3, '\n') + 1) +
             "; a table nests at most 32"},
        {"a NUL byte after the table", valid + std::string(1, '\0') + "anything", 65,
         "a NUL byte at line " + std::to_string(std::count(valid.begin(), valid.end(), '\n') + 1) +
             ", where only JSON text and, after it, white space may stand"},
        {"text after the table", "{\"rows\": []} x", 65,
         "not JSON: parse error at line 1, column 14: syntax error while parsing value - invalid literal; last read: "
         "'\"rows\": []} x'; expected end of input"},
        {"white space after the table: read", valid + " \r\n\t\n", 0, ""},
        {"a member given twice", "{\"rows\": [],\n \"rows\": " + valid.substr(valid.find('[')), 65,
         "member \"rows\" given twice, at line 2"},
        {"a member of a row given twice", "{\"rows\": [{\"key\": \"a\", \"key\": \"b\"}]}", 65,
         "member \"key\" given twice, at line 1"},
        {"a byte that is no UTF-8", "{\"rows\": \"\xff\"}", 65,
         "not JSON: parse error at line 1, column 11: syntax error while parsing value - invalid string: ill-formed "
         "UTF-8 byte; last read: '\"\\xff'"},
        {"larger than 16 MiB", valid + std::string((16 << 20) + 1 - valid.size(), ' '), 65,
         "larger than 16 MiB, which no table is"},
    };
    for (const auto &c : cases) {
        writeText(table, c.text);
        // --dump-table needs no game and prints what was understood, so accepted and refused
        // documents can be told apart by the output.
        const Outcome result = addrscan({"--table", table.c_str(), "--dump-table"});
        EXPECT_EQ(result.exitCode, c.exitCode) << c.name;
        EXPECT_EQ(result.err, c.exitCode == 0 ? "" : "addrscan: " + table + ": " + c.problem + "\n") << c.name;
        // The accepted document with the extra member "x" must dump as the plain table, so the
        // nested lists are checked and then dropped.
        EXPECT_EQ(result.out, c.exitCode == 0 ? valid : "") << c.name;
    }
#ifdef __linux__
    // A device with no end is read only as far as the limit.
    const Outcome zeros = addrscan({"--table", "/dev/zero", "--dump-table"});
    // The device yields only NUL bytes, yet the message is about size, so the length is judged
    // before the content.
    EXPECT_EQ(zeros.exitCode, 65);
    EXPECT_EQ(zeros.err, "addrscan: /dev/zero: larger than 16 MiB, which no table is\n");
#endif
}

}  // namespace
