/*
 * Holds addrscan's text, JSON, address file, messages and exit codes to fixed expectations. A
 * typical test builds an image from the fixtures, changes a few bytes or adds an occurrence,
 * writes it under the running test's own name and runs the tool in this process through the
 * harness. The Linux tests that close or redirect the standard streams start the real program
 * through the shell instead. Expected offsets follow the fixture's layout, the occurrence of row r
 * at 1000 + 128 + 64 * r, so a change to that layout or to the report's columns shows in many
 * tests at once.
 */
#include "addrscan/addrscan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "addressfile/address_file.h"
#include "addrscan/arguments.h"
#include "addrscan/help.h"
#include "files/game_file.h"
#include "files/table_file.h"
#include "printers/printer.h"
#include "search/near_search.h"
#include "report/report.h"
#include "printers/text_format.h"
#include "tests/logic/addrscan_harness.h"
#include "fixtures/pe_image.h"
#include "fixtures/signature_fixture.h"
#include "fixtures/version_pair.h"

#ifdef __linux__
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>
#endif

namespace {

// The offsets are the fixture's own sums: the class name at 1000 (0x3e8), the title at 1032
// (0x408), row 0 at 1000 + 128 = 1128 (0x468) and row 12 at 1128 + 64 * 12 = 1896 (0x768).
TEST(Addrscan, EveryRowFoundOnce) {
    const std::string game = gamePath();
    const char *GAME = game.c_str();
    writeGame(sampleImage(8192, 1000));
    const Outcome result = addrscan({GAME});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(lineOf(result.out, "SWRS_WINDOW_CLASS"),
              "SWRS_WINDOW_CLASS            1  0x000003e8  th123_110a   ok");
    EXPECT_EQ(lineOf(result.out, "SWRS_WINDOW_TEXT"),
              "SWRS_WINDOW_TEXT             1  0x00000408  東方非想天則 ～ 超弩級ギニョルの謎を追え Ver1.10a ok");
    EXPECT_EQ(lineOf(result.out, "SWRS_ADDR_PBATTLEMGR"),
              "SWRS_ADDR_PBATTLEMGR         1  0x00000468  0x008855c4   ok");
    // Row 12's value is a sum: its own operand holds 8, and row 11's value, 0x300, is added to it,
    // which gives 0x308.
    EXPECT_EQ(lineOf(result.out, "SWRS_ADDR_ADRBEGOFS"),
              "SWRS_ADDR_ADRBEGOFS          1  0x00000768  0x00000308   ok");
    // A key without a line gives an empty string here, in which " ok" is not found either, so a
    // row left out of the report fails as well as one with another status.
    for (int row = 0; row < ADDRESS_ROW_COUNT; ++row) {
        EXPECT_NE(lineOf(result.out, ADDRESS_TABLE.rows[row].keyName).find(" ok"), std::string::npos) << row;
    }
    // Row 6's signature also begins row 7's occurrence, with the same value.
    EXPECT_EQ(lineOf(result.out, "SWRS_ADDR_LCHAROFS"),
              "SWRS_ADDR_LCHAROFS           2  0x000005e8  0x0000000c   ok (2 matches, one value)");
    EXPECT_EQ(result.err, "");
}

// An ambiguous row gives exit code 2, a missing one exit code 1. Each case checks one line of the
// report for a piece that spans several columns, spaces included, so the value and the status are
// held together.
TEST(Addrscan, StatusesAndExitCodes) {
    const std::string game = gamePath();
    const char *GAME = game.c_str();
    std::vector<uint8_t> ambiguous = sampleImage(8192, 1000);
    // The earlier rows' values, all 0 here. The added copy of row 3 still counts as a match, so
    // its bytes do not depend on them.
    const ResolvedValue none[ADDRESS_ROW_COUNT] = {};
    // Offset 6000 lies well past the last row's occurrence, at 2024, so the copy overwrites no
    // other row; its operand differs from the first match's 0x00886cf0, and two matches with one
    // value would have been ok.
    writeOccurrence(ambiguous, 6000, 3, 0x00999999, none);
    const struct {
        const char *name;
        std::vector<uint8_t> image;
        int exitCode;
        const char *key;
        const char *status;
    } cases[] = {
        {"a second match", ambiguous, 2, "SWRS_ADDR_LCHARID", "0x00886cf0   ambiguous (2 matches)"},
        {"an empty file", {}, 1, "SWRS_ADDR_LCHARID", "-           0xffffffff   not found"},
        {"an empty file, adjusted row", {}, 1, "SWRS_ADDR_ADRBEGOFS", "-           0xffffffff   not found"},
        {"an empty file, window probe", {}, 1, "SWRS_WINDOW_TEXT", "-           (null)       not found"},
        // A lead byte with no trail byte is no code page 932: shown escaped.
        {"a name that is no code page 932", {'t', 'h', '1', '2', '3', '_', 0x81}, 1, "SWRS_WINDOW_CLASS",
         "0x00000000  th123_\\x81   ok"},
    };
    // The cases share one file name: each write replaces the image of the case before, and the run
    // after it reads the new one.
    for (const auto &c : cases) {
        writeGame(c.image);
        const Outcome result = addrscan({GAME});
        EXPECT_EQ(result.exitCode, c.exitCode) << c.name;
        const std::string line = lineOf(result.out, c.key);
        EXPECT_NE(line.find(c.status), std::string::npos) << c.name << ": " << line;
    }
}

// An operand of 0xffffffff looks the same as the filler printed for a row that was not found. The
// status has to tell the two apart, and the exit code is 1 for both.
TEST(Addrscan, OperandOfMinusOneIsAFailure) {
    const std::string game = gamePath();
    const char *GAME = game.c_str();
    std::vector<uint8_t> image = sampleImage(8192, 1000);
    const ResolvedValue none[ADDRESS_ROW_COUNT] = {};
    // 1000 + 128 + 64 * 3 is row 3's own place, so this rewrites the occurrence instead of adding
    // one: the row keeps a single match and fails by its value alone.
    writeOccurrence(image, 1000 + 128 + 64 * 3, 3, 0xffffffff, none);
    writeGame(image);
    const Outcome result = addrscan({GAME});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(lineOf(result.out, "SWRS_ADDR_LCHARID").find("0xffffffff   found with operand -1"), std::string::npos)
        << result.out;
}

// Rows 12 and 13 are not found when their own search fails or row 11 is
// not found, in the text, in JSON and for --suggest.
TEST(Addrscan, AdjustedRowsFailWithTheirSearchOrWithRowEleven) {
    const std::string game = gamePath();
    const char *GAME = game.c_str();
    // The text joins the cause to the status, as in "not found: row 11 is not found", while JSON
    // keeps the status at "not found" and gives the cause as a reason of its own. Hence two
    // expectations for each row.
    const struct {
        const char *name;
        std::vector<int32_t> cleared;  // rows whose occurrence is wiped out
        const char *status12;
        const char *status13;
        const char *reason12;
        const char *reason13;
    } cases[] = {
        {"rows 12 and 13 missing", {12, 13}, "not found", "not found", "no match", "no match"},
        {"row 11 missing", {11}, "not found: row 11 is not found", "not found: row 11 is not found",
         "row 11 not found", "row 11 not found"},
    };
    for (const auto &c : cases) {
        // A new image for each case, so that the rows wiped out in one case are back in the next.
        std::vector<uint8_t> image = sampleImage(8192, 1000);
        for (const int32_t row : c.cleared) {
            // Occurrences start 64 bytes apart, so wiping 32 bytes from a row's start destroys its
            // signature and leaves the next row's occurrence as it was.
            std::fill_n(image.begin() + static_cast<std::ptrdiff_t>(sampleOffset(row)), 32, 0);
        }
        writeGame(image);
        const Outcome text = addrscan({GAME});
        EXPECT_EQ(text.exitCode, 1) << c.name;
        // The filler value and the spaces after it are part of the text searched for, so the
        // status must follow that value directly. In the second case rows 12 and 13 still match in
        // the image, yet no value may be shown, since the sum would lack row 11's part.
        EXPECT_NE(lineOf(text.out, "SWRS_ADDR_ADRBEGOFS").find("0xffffffff   " + std::string(c.status12)),
                  std::string::npos)
            << c.name << ": " << text.out;
        EXPECT_NE(lineOf(text.out, "SWRS_ADDR_TOADDROFS").find("0xffffffff   " + std::string(c.status13)),
                  std::string::npos)
            << c.name << ": " << text.out;
        const Outcome json = addrscan({"--json", GAME});
        EXPECT_EQ(json.exitCode, 1) << c.name;
        const nlohmann::json lines = nlohmann::json::parse(json.out)["lines"];
        EXPECT_EQ(lines[NAME_PROBE_COUNT + 12]["status"], "not found") << c.name;
        EXPECT_EQ(lines[NAME_PROBE_COUNT + 12]["reason"], c.reason12) << c.name;
        EXPECT_EQ(lines[NAME_PROBE_COUNT + 12]["value"], "0xffffffff") << c.name;
        EXPECT_EQ(lines[NAME_PROBE_COUNT + 13]["status"], "not found") << c.name;
        EXPECT_EQ(lines[NAME_PROBE_COUNT + 13]["reason"], c.reason13) << c.name;
        // A row that is not found is never kept.
        const Outcome suggest = addrscan({"--json", "--suggest", GAME});
        // The list of --suggest has no entries for the window names: here a row's number is its
        // index, without NAME_PROBE_COUNT.
        const nlohmann::json rows = nlohmann::json::parse(suggest.out)["rows"];
        for (const int32_t row : c.cleared) {
            EXPECT_NE(rows[row]["outcome"], "kept") << c.name << ", row " << row;
        }
        EXPECT_NE(rows[12]["outcome"], "kept") << c.name;
        EXPECT_NE(rows[13]["outcome"], "kept") << c.name;
    }
}

// The workbench's guide shows the usage text as --help prints it.
TEST(Addrscan, GuideShowsTheHelpText) {
    // The path climbs three folders from the test data to the docs. A file that cannot be read
    // gives an empty string, so the next check stops the test there, before the searches below
    // report something else.
    const std::string readme = readFile(std::string(TEST_DATA_DIR) + "/../../../docs/addrscan.md");
    ASSERT_FALSE(readme.empty());
    const Outcome help = addrscan({"--help"});
    // The code fences are part of the text searched for: the guide's block must hold the help from
    // its first byte to its last, with nothing added before or after it.
    EXPECT_NE(readme.find("```\n" + help.out + "```\n"), std::string::npos);
    // Its quick start shows the summary.
    const Outcome summary = addrscan({"-h"});
    EXPECT_NE(readme.find("```\n$ addrscan -h\n" + summary.out + "```\n"), std::string::npos);
}

// Every kind means what the help says of it: the help's table of kinds,
// read line by line, against the updater's resolver.
TEST(Addrscan, EveryKindReadsWhatTheHelpSays) {
    const std::string help = ADDRSCAN_HELP;
    const size_t table = help.find("\nKinds:");
    ASSERT_NE(table, std::string::npos);
    // A signature of 5 bytes at 20, in bytes that all differ and have
    // their top bit set, so that a signed read shows.
    constexpr int32_t M = 20;
    constexpr int32_t N = 5;
    std::vector<uint8_t> image(64);
    // The bytes run from 0x80 to 0xbf. The signature taken at 20 is therefore 94 95 96 97 98,
    // which occurs nowhere else, and the row has exactly one match.
    for (size_t i = 0; i < image.size(); ++i) {
        image[i] = static_cast<uint8_t>(0x80 | i);
    }
    // The heading's lines, then the table's, each indented.
    std::istringstream lines(help.substr(table + 1));
    std::string line;
    // Reads past the heading, whose lines are not indented, and stops with the table's first line
    // already in `line`; the loop below starts from it instead of reading another.
    while (std::getline(lines, line) && line.rfind("  ", 0) != 0) {
    }
    std::vector<int32_t> described;
    // The table ends at the first line that is not indented by two spaces. Each of its lines gives
    // one or more kinds and then what they read.
    for (; line.rfind("  ", 0) == 0; std::getline(lines, line)) {
        std::vector<int32_t> kinds;
        size_t at = 2;
        // Kinds are single digits. After one that is followed by ", " the next digit stands 3
        // characters on; after the last one a step of 1 leaves the loop at the spaces before the
        // meaning.
        while (at < line.size() && std::isdigit(static_cast<unsigned char>(line[at]))) {
            kinds.push_back(line[at] - '0');
            at += line.compare(at + 1, 2, ", ") == 0 ? 3 : 1;
        }
        const std::string meaning = line.substr(line.find_first_not_of(' ', at));
        for (const int32_t kind : kinds) {
            described.push_back(kind);
            // A fresh copy of the built-in table, so that one kind's row does not carry over to
            // the next. The value looked at is row 0's, and row 0 has no earlier row to depend on.
            AddressTable one = ADDRESS_TABLE;
            AddressSignature &row = one.rows[0];
            row.length = N;
            std::copy(image.begin() + M, image.begin() + M + N, row.signature);
            row.kind = kind;
            const ResolvedValue value =
                resolveAddresses(GameImage{image.data(), static_cast<int32_t>(image.size())}, one, PLAIN_SEARCH,
                                 nullptr, nullptr)
                    .values.values[0];
            // This kind has no width and no place to parse, so it is settled before the text is
            // taken apart.
            if (meaning == "nothing: the value is 0") {
                EXPECT_EQ(value, 0) << line;
                continue;
            }
            // "W bytes from M+N" or "W bytes from M-K", ", signed" or not.
            const int32_t width = std::stoi(meaning);
            const size_t from = meaning.find("from M");
            ASSERT_NE(from, std::string::npos) << line;
            // "from M" is 6 characters long, so the sign stands at from + 6 and a number after a
            // minus at from + 7. "M+N" gives 20 + 5 = 25, the byte after the match; "M-4" would
            // give 16.
            const int32_t start =
                meaning[from + 6] == '+' ? M + N : M - std::stoi(meaning.substr(from + 7));
            uint64_t bytes = 0;
            // Goes from the highest byte down, because the operand is little-endian: two bytes at
            // 25 are 0x99 and 0x9a and make 0x9a99.
            for (int32_t b = width - 1; b >= 0; --b) {
                bytes = bytes << 8 | image[static_cast<size_t>(start + b)];
            }
            const bool isSigned = meaning.find(", signed") != std::string::npos;
            uint32_t expected = static_cast<uint32_t>(bytes);
            // Fills the bytes above the operand with ones: a signed 0x9a99 becomes 0xffff9a99.
            // Four bytes have nothing above them, and shifting a 32-bit value by 32 would be
            // undefined, hence the check of the width.
            if (isSigned && width < 4) {
                expected |= ~0u << (8 * width);  // every byte here has its top bit set
            }
            EXPECT_EQ(static_cast<uint32_t>(value), expected) << line;
            // The help states the side twice, in the formula and in words. Both must agree: a
            // start past M is after the match, one below M before it.
            EXPECT_EQ(meaning.find(start > M ? "right after the match" : "right before the match") !=
                          std::string::npos,
                      true)
                << line;
        }
    }
    // Comparing the sorted list finds both a kind the help leaves out and one it describes twice.
    std::sort(described.begin(), described.end());
    EXPECT_EQ(described, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

// Rows that match far more often than the index keeps are counted without
// a list: the counts and whether the matches agree are those of a plain
// check of every match, near the image's ends too.
TEST(Addrscan, RowsThatMatchHundredsOfThousandsOfTimesAreCountedWhole) {
    // Bytes 1 to 7 over and over; a few places where a byte differs, so
    // that some operands do not agree; patterns near both ends.
    std::vector<uint8_t> bytes(700001);
    // The pattern has a period of 7, so a signature cut from it matches about every seventh
    // offset. The single byte 1, for one, stands at 0, 7, 14 and so on up to 700000: 100001
    // places.
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<uint8_t>(1 + i % 7);
    }
    bytes[350003] = 0x40;
    bytes[9] = 0x41;
    const GameImage image = {bytes.data(), static_cast<int32_t>(bytes.size())};
    AddressTable table = ADDRESS_TABLE;
    // The rows vary in length (1 to 6), in the byte of the pattern they start with and in kind;
    // the 15 rows go through all ten kinds, so reads before and after the match both meet the
    // image's ends.
    for (int32_t row = 0; row < ADDRESS_ROW_COUNT; ++row) {
        AddressSignature &entry = table.rows[row];
        entry.length = 1 + row % 6;
        for (int32_t i = 0; i < entry.length; ++i) {
            entry.signature[i] = static_cast<uint8_t>(1 + (row + i) % 7);
        }
        entry.kind = row % 10;
        // Without patches and without row 11's value added, a row's result depends on its own
        // signature and operand alone, which is what the plain check below works out.
        entry.patchCount = 0;
        entry.addRow11 = false;
    }
    const ScanReport report = scanImage(image, table);
    for (int32_t row = 0; row < ADDRESS_ROW_COUNT; ++row) {
        const AddressSignature &entry = table.rows[row];
        std::vector<int32_t> every;
        // The slow way on purpose: it compares at each offset up to the last one where the
        // signature still fits, and uses nothing of the tool's own search.
        for (int32_t offset = 0; offset + entry.length <= image.size; ++offset) {
            if (std::memcmp(image.bytes + offset, entry.signature, static_cast<size_t>(entry.length)) == 0) {
                every.push_back(offset);
            }
        }
        const ScanLine &line = report.lines[NAME_PROBE_COUNT + row];
        // Makes sure that the row really has more matches than are kept in a list; with fewer, the
        // test would pass without reaching the counting it is about. It also makes every[0] below
        // a valid element.
        ASSERT_GT(every.size(), static_cast<size_t>(MAX_EVERY_PLACE)) << row;
        EXPECT_EQ(line.matches, static_cast<int32_t>(every.size())) << row;
        bool agree = true;
        const Operand first = operandBeside(image, every[0], entry.length, entry.kind);
        for (const int32_t offset : every) {
            const Operand other = operandBeside(image, offset, entry.length, entry.kind);
            // An operand that runs over the image's edge disagrees with one that lies inside,
            // whatever its value, so `inside` is compared along with it.
            agree = agree && other.inside == first.inside && other.value == first.value;
        }
        const RowOutcome outcome = report.resolution.rows[row].outcome;
        // The outcome taken from the resolver comes first, and agreement matters only for a row
        // that was found. A row whose operand is -1 or cannot be read keeps that status however
        // much its other matches differ.
        const ScanStatus expected = outcome == ROW_FOUND ? (agree ? SCAN_OK : SCAN_AMBIGUOUS)
                                    : outcome == ROW_OPERAND_MINUS_ONE ? SCAN_OPERAND_MINUS_ONE
                                                                       : SCAN_NOT_FOUND;
        EXPECT_EQ(line.status, expected) << row << ", kind " << entry.kind;
    }
}

// The expected text is made by calling the name search and the file's formatter directly, so the
// option must add nothing of its own: no heading, no extra line end.
TEST(Addrscan, IniWritesTheUpdatersBytes) {
    const std::string game = gamePath();
    const char *GAME = game.c_str();
    const std::vector<uint8_t> image = sampleImage(8192, 1000);
    writeGame(image);
    const Outcome result = addrscan({"--ini", GAME});
    EXPECT_EQ(result.exitCode, 0);
    const WindowNames names =
        findWindowNames(GameImage{image.data(), static_cast<int32_t>(image.size())}, PLAIN_SEARCH);
    EXPECT_EQ(result.out, formatAddressFile(names, sampleValues()));
    writeGame({});
    // The option may also stand after the file name. An empty image still gives a complete file
    // and exit code 0, where the report on the same image gives 1: this mode writes the values and
    // does not judge them.
    const Outcome empty = addrscan({GAME, "--ini"});
    EXPECT_EQ(empty.exitCode, 0);
    EXPECT_EQ(empty.out.size(), 582u);
}

// Usage errors are 64 and inputs that cannot be read are 66. The messages are compared whole, so
// their wording is fixed here, with the system's own error texts in them. One of them contains
// this test's name, by way of its game file: renaming the test changes that message too.
TEST(Addrscan, UsageAndUnreadableFiles) {
    const std::string game = gamePath();
    // The arguments are bare pointers into `game`, which therefore has to outlive the table of
    // cases.
    const char *GAME = game.c_str();
    writeGame({1, 2, 3});
    const struct {
        std::vector<const char *> arguments;
        int exitCode;
        const char *message;
    } cases[] = {
        {{}, 64, "addrscan: no game file given; see addrscan --help\n"},
        {{"--ini"}, 64, "addrscan: no game file given; see addrscan --help\n"},
        {{"--ini", GAME, GAME}, 64, "addrscan: --ini takes one game file, not 2; see addrscan --help\n"},
        {{GAME, GAME, GAME, GAME, GAME, GAME, GAME, GAME, GAME},
         64,
         "addrscan: the report takes 1 to 8 images, not 9; see addrscan --help\n"},
        {{"--near", GAME, GAME, GAME, GAME, GAME, GAME, GAME, GAME, GAME},
         64,
         "addrscan: the report takes 1 to 8 images, not 9; see addrscan --help\n"},
        {{GAME, "no-such-game.exe"}, 66, "addrscan: no-such-game.exe: No such file or directory\n"},
        {{"--verbose", GAME}, 64, "addrscan: unexpected argument '--verbose'; see addrscan --help\n"},
        {{"no-such-game.exe"}, 66, "addrscan: no-such-game.exe: No such file or directory\n"},
        {{GAME, "--table"}, 64, "addrscan: --table needs a FILE; see addrscan --help\n"},
        {{"--table", "a.json", "--table", "b.json", GAME}, 64, "addrscan: '--table' given twice; see addrscan --help\n"},
        {{"--json", "--ini", GAME},
         64,
         "addrscan: --json goes with the report, --near and --suggest; --ini writes the file's bytes; see addrscan "
         "--help\n"},
        {{"--json", "--json", GAME}, 64, "addrscan: '--json' given twice; see addrscan --help\n"},
        {{""}, 64, "addrscan: an empty file name; see addrscan --help\n"},
        {{"--table", "", GAME}, 64, "addrscan: --table is given an empty file name; see addrscan --help\n"},
        {{"--table=", GAME}, 64, "addrscan: --table is given an empty file name; see addrscan --help\n"},
        {{"--table=a.json", "--table=b.json", GAME}, 64, "addrscan: '--table' given twice; see addrscan --help\n"},
        {{"--json=yes", GAME}, 64, "addrscan: '--json' takes no value; see addrscan --help\n"},
        {{"--near=3", GAME}, 64, "addrscan: '--near' takes no value; see addrscan --help\n"},
        {{"--verbose=1", GAME}, 64, "addrscan: unexpected argument '--verbose=1'; see addrscan --help\n"},
        {{"--table", "-", "-"}, 64, "addrscan: standard input ('-') can be read only once; see addrscan --help\n"},
        {{"--suggest", "-", "-"}, 64, "addrscan: standard input ('-') can be read only once; see addrscan --help\n"},
        {{"--", "--verbose"}, 66, "addrscan: --verbose: No such file or directory\n"},
        {{"."}, 66, "addrscan: .: is a directory\n"},
        {{"--table", ".", GAME}, 66, "addrscan: .: is a directory\n"},
        {{"--dump-table", GAME},
         64,
         "addrscan: unexpected argument 'addrscan-UsageAndUnreadableFiles.bin'; see addrscan --help\n"},
        {{"--dump-table", "--ini", GAME},
         64,
         "addrscan: '--dump-table' and '--ini' do not go together; see addrscan --help\n"},
        {{"--svg", "p.svg", GAME}, 64, "addrscan: --svg goes with --suggest only; see addrscan --help\n"},
        {{"--suggest", GAME, "--svg"}, 64, "addrscan: --svg needs a FILE; see addrscan --help\n"},
        {{"--suggest", "--svg=", GAME}, 64, "addrscan: --svg is given an empty file name; see addrscan --help\n"},
        {{"--suggest", "--svg", "a.svg", "--svg=b.svg", GAME},
         64,
         "addrscan: '--svg' given twice; see addrscan --help\n"},
        {{"--suggest", "--svg", "-", GAME},
         64,
         "addrscan: --svg writes a file, not standard output ('-'); see addrscan --help\n"},
        // A usage error comes before any file is read.
        {{"--table", "no-such-table.json", "--verbose", GAME},
         64,
         "addrscan: unexpected argument '--verbose'; see addrscan --help\n"},
    };
    // A failed run writes its one message to the error output and nothing to the standard output,
    // so a script reading the result never gets a part of a report.
    for (const auto &c : cases) {
        const Outcome result = addrscan(c.arguments);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.message;
        EXPECT_EQ(result.err, c.message);
        EXPECT_EQ(result.out, "");
    }
    const Outcome help = addrscan({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    // The help is long and its wording may change; these pieces are the ones it must keep, among
    // them the forms of use and two of the exit codes.
    for (const char *text : {"Usage: addrscan [--table FILE] [--json] [--near] GAME.EXE",
                             "addrscan [--table FILE] --dump-table", "addrscan --near GAME.EXE", "--table FILE",
                             "--json", "addrscan [--table FILE] [--json] --suggest [--keep] [--svg FILE]\n",
                             "--svg FILE, --svg=FILE",
                             "65  the table FILE is not such a table", "66  GAME.EXE, an IMAGE or the table FILE"}) {
        EXPECT_NE(help.out.find(text), std::string::npos) << text;
    }
    // -h: a summary of a screen, whose usage is the whole text's.
    const Outcome summary = addrscan({"-h"});
    EXPECT_EQ(summary.exitCode, 0);
    EXPECT_LE(std::count(summary.out.begin(), summary.out.end(), '\n'), 25) << summary.out;
    // The usage block ends at the first blank line; the + 1 keeps its last line end, so that the
    // comparison covers whole lines.
    const std::string usage = summary.out.substr(0, summary.out.find("\n\n") + 1);
    // rfind with position 0 tries that position alone, which makes it a test for a prefix: the
    // full help must begin with the summary's usage block.
    EXPECT_EQ(help.out.rfind(usage, 0), 0u) << usage;
    EXPECT_NE(summary.out.find("addrscan --help shows the whole\ntext.\n"), std::string::npos) << summary.out;
    EXPECT_LT(summary.out.size(), help.out.size() / 4);
    const Outcome version = addrscan({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    // OVK_TEST_VERSION is a string literal set by the build, joined to its neighbours when the
    // test is compiled.
    EXPECT_EQ(version.out, "addrscan " OVK_TEST_VERSION "\n");
}

TEST(Addrscan, NearGoesWithTheReportOnly) {
    const std::string game = gamePath();
    writeGame(sampleImage(8192, 1000));
    // Either order of --near and --ini is refused, and so is --near given twice.
    for (const std::vector<const char *> &arguments :
         {std::vector<const char *>{"--near", "--ini", game.c_str()}, {"--ini", "--near", game.c_str()},
          {"--near", "--near", game.c_str()}}) {
        const Outcome result = addrscan(arguments);
        EXPECT_EQ(result.exitCode, 64);
        EXPECT_EQ(result.out, "");
        // The right side is a C string, compared by its text. Equal options give the message for a
        // repeated one; two different ones are named in the order they were given, so swapping the
        // arguments swaps the names in the message.
        const std::string expected = std::string(arguments[0]) == arguments[1]
                                         ? "addrscan: '--near' given twice; see addrscan --help\n"
                                         : "addrscan: '" + std::string(arguments[0]) + "' and '" + arguments[1] +
                                               "' do not go together; see addrscan --help\n";
        EXPECT_EQ(result.err, expected);
    }
    // Every row ok: the table, and a line that says so.
    const Outcome ok = addrscan({"--near", game.c_str()});
    EXPECT_EQ(ok.exitCode, 0);
    // The report must stand unchanged in front of the added part, so the expectation is built from
    // a second run without the option.
    EXPECT_EQ(ok.out, addrscan({game.c_str()}).out +
                          "\nClosest places of the address rows that are not ok:\n"
                          "none: every address row is found with one value\n");
}

// The report's line of `key` in a JSON report.
nlohmann::json lineIn(const nlohmann::json &report, const std::string &key) {
    for (const nlohmann::json &line : report["lines"]) {
        if (line["key"] == key) {
            return line;
        }
    }
    return nlohmann::json();
}

// One image with a row of each sort: ok with one match, ok with two, ambiguous and not found. The
// expected lines are compared as whole objects, so a field too many fails as well as one missing.
TEST(AddrscanJson, TheReportHoldsTheFactsOfTheText) {
    std::vector<uint8_t> image = sampleImage(8192, 1000);
    const ResolvedValue none[ADDRESS_ROW_COUNT] = {};
    writeOccurrence(image, 6000, 3, 0x00999999, none);  // row 3 twice, with two values
    image[sampleOffset(14) + 5] ^= 0xff;                // row 14 gone
    writeGame(image);
    const std::string game = gamePath();
    const Outcome text = addrscan({game.c_str()});
    const Outcome json = addrscan({"--json", game.c_str()});
    EXPECT_EQ(json.exitCode, text.exitCode);
    // The image has an ambiguous row too, which alone would give 2; the missing row outranks it.
    EXPECT_EQ(json.exitCode, 1);
    EXPECT_EQ(json.err, "");
    // With exceptions switched off, text that is not JSON comes back as a discarded value, and the
    // next line can print what the tool wrote.
    const nlohmann::json report = nlohmann::json::parse(json.out, nullptr, false);
    ASSERT_FALSE(report.is_discarded()) << json.out;
    ASSERT_EQ(report["lines"].size(), 17u);
    EXPECT_FALSE(report.contains("near"));
    EXPECT_EQ(report["lines"][0]["key"], "SWRS_WINDOW_CLASS");
    EXPECT_EQ(report["lines"][2]["key"], "SWRS_ADDR_PBATTLEMGR");
    // The offsets of row 3 fit together: its signature is 5 bytes long, so the operand of the
    // match at 0x528 is at 0x52d and that of the one at 6000 at 6005. The instruction begins one
    // byte before the operand, at 0x52c, as the signature's last byte, 68, is the opcode of the
    // push.
    const struct {
        const char *key;
        nlohmann::json line;
    } cases[] = {
        {"SWRS_WINDOW_CLASS", {{"matches", 1}, {"offset", 1000}, {"value", "th123_110a"}, {"status", "ok"}}},
        {"SWRS_WINDOW_TEXT",
         {{"matches", 1},
          {"offset", 1032},
          {"value", "東方非想天則 ～ 超弩級ギニョルの謎を追え Ver1.10a"},
          {"status", "ok"}}},
        // Each match of an ambiguous row, with the value it holds.
        {"SWRS_ADDR_LCHARID",
         {{"matches", 2},
          {"offset", 0x528},
          {"value", "0x00886cf0"},
          {"number", 0x00886cf0},
          {"status", "ambiguous"},
          {"matchList",
           {{{"offset", 0x528}, {"operandOffset", 0x52d}, {"value", "0x00886cf0"}, {"number", 0x00886cf0}},
            {{"offset", 6000}, {"operandOffset", 6005}, {"value", "0x00999999"}, {"number", 0x00999999}}}},
          // The instruction that holds the first match's operand.
          {"instructions", {{{"offset", 0x52c}, {"bytes", "68 f0 6c 88 00"}, {"text", "push 0x886cf0"}}}},
          {"instructionsSure", true}}},
        {"SWRS_ADDR_LCHAROFS",
         {{"matches", 2},
          {"offset", 0x5e8},
          {"value", "0x0000000c"},
          {"number", 12},
          {"status", "ok"},
          {"instructions", {{{"offset", 0x5f1}, {"bytes", "8b 58 0c"}, {"text", "mov ebx, dword ptr [eax + 0xc]"}}}},
          {"instructionsSure", true}}},
        // A value not there is null as a number; the file's filler stays
        // the value.
        {"SWRS_ADDR_WINCNTOFS",
         {{"matches", 0},
          {"offset", nullptr},
          {"value", "0xffffffff"},
          {"number", nullptr},
          {"status", "not found"},
          {"reason", "no match"},
          {"code", "no_match"}}},
    };
    for (const auto &c : cases) {
        nlohmann::json expected = c.line;
        // The key is added here so that each case names it once.
        expected["key"] = c.key;
        nlohmann::json line = lineIn(report, c.key);
        EXPECT_EQ(line, expected) << c.key;
        // The same facts as the text's line.
        EXPECT_NE(lineOf(text.out, c.key).find(line["value"].get<std::string>()), std::string::npos) << c.key;
        // The window names have no number, and a row that was not found has null; for the others
        // the number and the printed value must be the same 32 bits.
        if (line.contains("number") && !line["number"].is_null()) {
            EXPECT_EQ(hexValue(line["number"].get<uint32_t>()), line["value"]) << c.key;
        }
    }
    // The instructions under the table, the operand's bytes in brackets.
    EXPECT_NE(text.out.find("\nThe instructions of the operands:\n"
                            "SWRS_ADDR_PBATTLEMGR   0x00000479  a3 [c4 55 88 00]"),
              std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("\nSWRS_ADDR_LCHARID      0x0000052c  68 [f0 6c 88 00]"), std::string::npos);
    EXPECT_NE(text.out.find("  push 0x886cf0\n"), std::string::npos);
    EXPECT_NE(text.out.find("\nSWRS_ADDR_LCHAROFS     0x000005f1  8b 58 [0c]"), std::string::npos);
    EXPECT_NE(text.out.find("\nSWRS_ADDR_COMMMODE     no instruction holds its operand whole\n"), std::string::npos);
    // Cut off at the heading, because the missing row's key does stand in the table above it.
    const std::string instructions = text.out.substr(text.out.find("The instructions of the operands:"));
    EXPECT_EQ(instructions.find("SWRS_ADDR_WINCNTOFS"), std::string::npos);  // not found: no instruction
    // The ambiguous row's second match under its line in the text.
    EXPECT_NE(text.out.find("SWRS_ADDR_LCHARID            2  0x00000528  0x00886cf0   ambiguous (2 matches)\n"
                            "                                0x00001770  0x00999999   match 2 of 2\n"),
              std::string::npos)
        << text.out;
    // The one shape for any number of images: the image's own entry beside.
    ASSERT_EQ(report["images"].size(), 1u);
    EXPECT_EQ(report["images"][0]["file"], game);
    EXPECT_EQ(report["images"][0]["exitCode"], 1);
    // With one image the lines appear twice, at the top and in the image's entry, and the two must
    // not drift apart.
    EXPECT_EQ(report["images"][0]["lines"], report["lines"]);
    EXPECT_EQ(report["exitCode"], 1);
}

// Two kinds of failure in one image: row 0 matches nowhere, and row 9 matches but reads -1. The
// entries under "near" are then held against the report's own list of lines.
TEST(AddrscanJson, NearAddsThePlacesOfTheRowsThatAreNotOk) {
    std::vector<uint8_t> image = sampleImage(8192, 1000);
    // Byte 7 of the signature is the third byte of a push's immediate, 0x688 in the intact row;
    // with 0x01 there the code reads push 0x10688, as the expected instructions below show.
    image[sampleOffset(0) + 7] = 0x01;  // row 0, one byte new
    const ResolvedValue none[ADDRESS_ROW_COUNT] = {};
    // The place is row 9's own, so its one match is rewritten. A byte of 0xff reads as -1 there.
    writeOccurrence(image, 1000 + 128 + 64 * 9, 9, 0xff, none);  // row 9 reads -1
    writeGame(image);
    const Outcome json = addrscan({"--near", "--json", gamePath().c_str()});
    EXPECT_EQ(json.exitCode, addrscan({"--near", gamePath().c_str()}).exitCode);
    const nlohmann::json report = nlohmann::json::parse(json.out, nullptr, false);
    ASSERT_FALSE(report.is_discarded()) << json.out;
    // One entry for each address row that is not ok, in row order.
    std::vector<std::string> notOk;
    // Starts after the window names, which are no address rows. The list is taken from the report
    // and not written out, since a broken row can also fail later rows that hold its value in
    // their patches.
    for (size_t i = NAME_PROBE_COUNT; i < report["lines"].size(); ++i) {
        if (report["lines"][i]["status"] != "ok") {
            notOk.push_back(report["lines"][i]["key"]);
        }
    }
    ASSERT_EQ(report["near"].size(), notOk.size());
    for (size_t i = 0; i < notOk.size(); ++i) {
        EXPECT_EQ(report["near"][i]["key"], notOk[i]);
    }
    // The whole entry, from numbers that follow from row 0: it starts at 1128, its 18 bytes put
    // the operand at 1146, one changed byte leaves 17 in agreement, and 0x008855c4 is 8934852. The
    // bytes around the operand are decoded in file order, the changed byte included.
    EXPECT_EQ(report["near"][0],
              nlohmann::json::parse(R"({"key": "SWRS_ADDR_PBATTLEMGR", "status": "not found", "length": 18,
                  "compared": 18,
                  "places": [{"offset": 1128, "operandOffset": 1146, "agree": 17,
                              "signature": "eb 02 33 c0 68 88 06 00 00 c7 44 24 14 ff ff ff ff a3",
                              "image": "eb 02 33 c0 68 88 06 01 00 c7 44 24 14 ff ff ff ff a3",
                              "value": "0x008855c4", "number": 8934852,
                              "instructions": [
                                {"offset": 1128, "bytes": "eb 02", "text": "jmp 0x46c"},
                                {"offset": 1130, "bytes": "33 c0", "text": "xor eax, eax"},
                                {"offset": 1132, "bytes": "68 88 06 01 00", "text": "push 0x10688"},
                                {"offset": 1137, "bytes": "c7 44 24 14 ff ff ff ff",
                                 "text": "mov dword ptr [esp + 0x14], 0xffffffff"},
                                {"offset": 1145, "bytes": "a3 c4 55 88 00", "text": "mov dword ptr [0x8855c4], eax"}],
                              "instructionsSure": false}]})"));
    EXPECT_EQ(lineIn(report, "SWRS_ADDR_LPROFOFS")["status"], "operand -1");
}

// In a PE file every offset is also shown as the address it is loaded at,
// as a disassembler shows it; a raw image keeps its offsets alone.
TEST(Addrscan, OffsetsInAPeFileAreShownAsAddressesToo) {
    std::vector<uint8_t> code = sampleImage(8192, 1000);
    // Makes row 14 fail by one byte, so that --near has a place to show and its address can be
    // checked too.
    code[sampleOffset(14) + 1] ^= 0x20;  // row 14, one byte changed
    const PeImage pe = peImage(code, std::vector<uint8_t>(512, 0x11), 4096);
    writeGame(pe.bytes);
    const Outcome text = addrscan({"--near", gamePath().c_str()});
    EXPECT_EQ(text.exitCode, 1);
    // An offset within the code, not within the file. Adding codeOffset gives the place in the
    // file, adding codeAddress the address when loaded: with .text at 0x00401000, row 0 at 0x468
    // is shown as 0x00401468.
    const uint32_t row0 = static_cast<uint32_t>(sampleOffset(0));
    // What the image is, then the table with its column of addresses.
    EXPECT_EQ(text.out.rfind(gamePath() + ": a 32-bit Windows image for x86 (PE32) at 0x00400000: .text at " +
                                 hexValue(pe.codeAddress) + " (code), .data at " + hexValue(pe.dataAddress) +
                                 ", .bss at " + hexValue(pe.bssAddress) +
                                 " (zeros)\n\nKEY                    MATCHES  ADDRESS                         VALUE"
                                 "        STATUS\n",
                             0),
              0u)
        << text.out;
    // With an address to show, it comes first and the file's offset follows in brackets; the value
    // and the status keep their form.
    EXPECT_EQ(lineOf(text.out, "SWRS_ADDR_PBATTLEMGR"),
              "SWRS_ADDR_PBATTLEMGR         1  " + hexValue(pe.codeAddress + row0) + " (offset " +
                  hexValue(pe.codeOffset + row0) + ")  0x008855c4   ok");
    const uint32_t row14 = static_cast<uint32_t>(sampleOffset(14));
    EXPECT_NE(text.out.find("SWRS_ADDR_WINCNTOFS (not found), 18 bytes:\n  " + hexValue(pe.codeAddress + row14) +
                            " (offset " + hexValue(pe.codeOffset + row14) + ")  17 of 18 bytes agree"),
              std::string::npos)
        << text.out;
    const nlohmann::json json = nlohmann::json::parse(addrscan({"--near", "--json", gamePath().c_str()}).out);
    // JSON keeps "offset" as the file's offset in any case and adds "address" beside it, so a
    // reader of offsets is not affected by the kind of file.
    EXPECT_EQ(json["lines"][NAME_PROBE_COUNT]["offset"], pe.codeOffset + row0);
    EXPECT_EQ(json["lines"][NAME_PROBE_COUNT]["address"], pe.codeAddress + row0);
    EXPECT_EQ(json["near"][0]["places"][0]["address"], pe.codeAddress + row14);
    // The same bytes as a raw image: offsets alone.
    writeGame(code);
    const nlohmann::json raw = nlohmann::json::parse(addrscan({"--json", gamePath().c_str()}).out);
    // The field is left out for a raw image, not set to null.
    EXPECT_FALSE(raw["lines"][NAME_PROBE_COUNT].contains("address"));
}

// Three versions: one whole, one without row 9, one with row 3 twice (its
// second match, later, holding another value).
std::vector<std::string> writeThreeVersions() {
    const std::vector<uint8_t> whole = sampleImage(8192, 1000);
    std::vector<uint8_t> missing = whole;
    missing[sampleOffset(9) + 3] ^= 0xff;
    std::vector<uint8_t> ambiguous = whole;
    const ResolvedValue none[ADDRESS_ROW_COUNT] = {};
    writeOccurrence(ambiguous, 6000, 3, 0x00999999, none);
    std::vector<std::string> paths;
    // The number in each name comes from the count of paths so far, which gives "-1.bin", "-2.bin"
    // and "-3.bin" after the test's own name.
    for (const auto &version : {whole, missing, ambiguous}) {
        paths.push_back(testFile(("-" + std::to_string(paths.size() + 1) + ".bin").c_str()));
        writeBytes(paths.back(), version);
    }
    return paths;
}

// A report across versions: a column per image, a line per image with
// its exit code, and the worst of them as the exit code.
// The instructions of the operands of the sample image's rows, as the
// report lists them under its table: those of the rows that read after
// their match, the immediates that follow being the image's zeros; none
// for the rows that read before it, where zeros stand. Where the zeros
// before a row decode in two steps, its start is uncertain, and in row 4's
// the wrong step has the most points. Without the line of `missing`, a row
// not found.
std::string sampleOperandInstructions(const char *missing = nullptr) {
    // One line per address row, in row order. An operand's bytes stand in brackets within its
    // instruction, and the text column is padded to line up, so each line has to match to the
    // space.
    const char *lines[] = {
        "SWRS_ADDR_PBATTLEMGR   0x00000479  a3 [c4 55 88 00]                 mov dword ptr [0x8855c4], eax\n",
        "SWRS_ADDR_PNETOBJECT   0x000004b4  c7 05 [80 56 88 00] 00 00 00 00  mov dword ptr [0x885680], 0   (its start "
        "is uncertain)\n",
        "SWRS_ADDR_COMMMODE     no instruction holds its operand whole\n",
        "SWRS_ADDR_LCHARID      0x0000052c  68 [f0 6c 88 00]                 push 0x886cf0\n",
        "SWRS_ADDR_RCHARID      0x0000056f  05 [00 6d 88 00]                 add eax, 0x886d00   (its start is "
        "uncertain)\n",
        "SWRS_ADDR_SCENEID      no instruction holds its operand whole\n",
        "SWRS_ADDR_LCHAROFS     0x000005f1  8b 58 [0c]                       mov ebx, dword ptr [eax + 0xc]\n",
        "SWRS_ADDR_RCHAROFS     0x00000636  8b 70 [10]                       mov esi, dword ptr [eax + 0x10]\n",
        "SWRS_ADDR_BTLMODEOFS   0x00000678  83 b8 [88 00 00 00] 00           cmp dword ptr [eax + 0x88], 0\n",
        "SWRS_ADDR_LPROFOFS     no instruction holds its operand whole\n",
        "SWRS_ADDR_RPROFOFS     0x000006f4  8d 48 [38]                       lea ecx, [eax + 0x38]\n",
        "SWRS_ADDR_NETUDPOFS    0x00000733  8d 8e [00 03 00 00]              lea ecx, [esi + 0x300]\n",
        "SWRS_ADDR_ADRBEGOFS    0x00000778  8b 8e [08 00 00 00]              mov ecx, dword ptr [esi + 8]\n",
        "SWRS_ADDR_TOADDROFS    0x000007ba  89 4f [10]                       mov dword ptr [edi + 0x10], ecx   (its "
        "start is uncertain)\n",
        "SWRS_ADDR_WINCNTOFS    0x000007f8  38 91 [94 01 00 00]              cmp byte ptr [ecx + 0x194], dl\n",
    };
    std::string text;
    for (const char *line : lines) {
        // A line is left out when it starts with the key in `missing`; null leaves the list whole.
        text += missing != nullptr && std::string(line).rfind(missing, 0) == 0 ? "" : line;
    }
    return text;
}

// What each image is, said once above the rest: a 32-bit x86 PE file with
// its base and sections; a 64-bit one, or one for another machine,
// searched as any file, its code never decoded as 32-bit x86; anything
// else no Windows image. No heading stands with nothing under it.
TEST(Addrscan, WhatEachImageIsIsSaidOnce) {
    const std::vector<uint8_t> code = sampleImage(8192, 1000);
    const PeImage pe = peImage(code, std::vector<uint8_t>(512, 0x11), 4096);
    // The variants start as copies of the 32-bit x86 file and differ from it in two header bytes
    // each, so a changed description can come from those bytes alone.
    std::vector<uint8_t> wide = pe.bytes;
    // The PE header starts at 0x40 in this fixture. Its signature takes 4 bytes and the file
    // header 20, which puts the optional header, and with it the magic, at + 24. Stored low byte
    // first, 0b 02 is 0x020b.
    wide[0x40 + 24] = 0x0b;  // the optional header's magic: PE32+
    wide[0x40 + 25] = 0x02;
    std::vector<uint8_t> arm = pe.bytes;
    // The machine is the first field after the 4 bytes of the signature; c4 01 is 0x01c4, the
    // number the description prints.
    arm[0x40 + 4] = 0xc4;  // the machine: ARM Thumb-2
    arm[0x40 + 5] = 0x01;
    const std::string text = "root:x:0:0:root:/root:/bin/bash\n";
    const std::vector<uint8_t> elf = {0x7f, 'E', 'L', 'F', 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // "raw" stands for both code and other bytes: whether instructions are shown is a separate
    // expectation, true for the raw sample image and false for the text, the ELF header and the
    // empty file.
    const struct {
        const char *name;
        std::vector<uint8_t> bytes;
        const char *says;    // after "NAME: "
        const char *format;  // its JSON "format"
        bool decoded;        // its operands' instructions shown
    } cases[] = {
        {"a PE32 file", pe.bytes, "a 32-bit Windows image for x86 (PE32) at 0x00400000: .text at 0x00401000 (code), "
                                  ".data at 0x00403000, .bss at 0x00404000 (zeros)", "pe32", true},
        {"a PE32+ file", wide, "a 64-bit Windows image (PE32+), searched as bytes: its instructions are not shown, and "
                               "its offsets are the file's", "pe32+", false},
        {"an ARM file", arm, "a 32-bit Windows image for another machine (0x01c4), searched as bytes: its "
                             "instructions are not shown, and its offsets are the file's", "pe32-other", false},
        {"bytes of code", code, "not a Windows image, searched as bytes; its offsets are the file's", "raw", true},
        {"a text", std::vector<uint8_t>(text.begin(), text.end()),
         "not a Windows image, searched as bytes; its offsets are the file's", "raw", false},
        {"an ELF header", elf, "not a Windows image, searched as bytes; its offsets are the file's", "raw", false},
        {"an empty file", {}, "not a Windows image, searched as bytes; its offsets are the file's", "raw", false},
    };
    const std::string game = gamePath();
    for (const auto &c : cases) {
        writeGame(c.bytes);
        // The empty string means the plain report; it must not be passed on, as the tool takes an
        // empty argument for an empty file name.
        for (const char *mode : {"", "--near"}) {
            std::vector<const char *> arguments = {game.c_str()};
            if (*mode != '\0') {
                arguments.insert(arguments.begin(), mode);
            }
            const Outcome result = addrscan(arguments);
            EXPECT_EQ(result.out.rfind(gamePath() + ": " + c.says + "\n\n", 0), 0u) << c.name << "\n" << result.out;
            // The search starts after the name and its ": ", so the description at the top is not
            // counted and a second one further down would be found.
            EXPECT_EQ(result.out.find(": a ", gamePath().size() + 2), std::string::npos) << c.name;  // once
            // Compares two truths: the heading must be there for an image that is decoded and
            // absent for one that is not, so it never stands over an empty list.
            EXPECT_EQ(result.out.find("The instructions of the operands:") != std::string::npos, c.decoded)
                << c.name << " " << mode << "\n" << result.out;
            // Decoded code shows as lines of hex and text under a place.
            EXPECT_EQ(result.out.find("    code       0x") != std::string::npos && !c.decoded, false) << c.name;
        }
        const Outcome json = addrscan({"--json", game.c_str()});
        EXPECT_EQ(nlohmann::json::parse(json.out)["images"][0]["format"], c.format) << c.name;
    }
    // Many images: a line for each, above the table.
    writeGame(pe.bytes);
    // The PE32+ copy as a second image: each file is described on a line of its own, in the order
    // given.
    const std::string second = testFile("-second.bin");
    writeBytes(second, wide);
    const Outcome both = addrscan({gamePath().c_str(), second.c_str()});
    EXPECT_EQ(both.out.rfind(gamePath() + ": a 32-bit Windows image for x86 (PE32)", 0), 0u) << both.out;
    EXPECT_NE(both.out.find("\n" + second + ": a 64-bit Windows image (PE32+)"), std::string::npos) << both.out;
}

TEST(AddrscanImages, AColumnPerImageAndTheWorstExitCode) {
    const std::vector<std::string> paths = writeThreeVersions();
    const Outcome result = addrscan({paths[0].c_str(), paths[1].c_str(), paths[2].c_str()});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "");
    // The lambda below pads by bytes. The keys, paths and values it gets are plain ASCII, where a
    // byte is a column; the line with the Japanese title is written out by hand instead.
    const std::string cell(52, ' ');  // the widest cell: the window title and "ok"
    // The key is padded to 24 columns and the first two cells to 52, while the last cell ends the
    // line without padding. A cell over 52 bytes would make substr throw. The paths are the
    // longest ones that come from outside the tool: this test's name makes them 49 characters.
    const auto line = [&](const char *key, const std::string &first, const std::string &second,
                          const std::string &third) {
        return std::string(key) + std::string(24 - std::strlen(key), ' ') + first + cell.substr(first.size()) +
               "  " + second + cell.substr(second.size()) + "  " + third + "\n";
    };
    std::string expected;
    for (const std::string &path : paths) {
        expected += path + ": not a Windows image, searched as bytes; its offsets are the file's\n";
    }
    // The parts come in a fixed order: the table, the matches of ambiguous rows with the image
    // named, the instructions image by image, and last a line per image with its exit code and
    // counts. 0x00001770 is 6000, where the second match of row 3 was written.
    expected += "\n" +
        line("KEY", paths[0], paths[1], paths[2]) + line("SWRS_WINDOW_CLASS", "th123_110a ok", "th123_110a ok",
                                                         "th123_110a ok") +
        "SWRS_WINDOW_TEXT        東方非想天則 ～ 超弩級ギニョルの謎を追え Ver1.10a ok  "
        "東方非想天則 ～ 超弩級ギニョルの謎を追え Ver1.10a ok  東方非想天則 ～ 超弩級ギニョルの謎を追え Ver1.10a ok\n" +
        line("SWRS_ADDR_PBATTLEMGR", "0x008855c4 ok", "0x008855c4 ok", "0x008855c4 ok") +
        line("SWRS_ADDR_PNETOBJECT", "0x00885680 ok", "0x00885680 ok", "0x00885680 ok") +
        line("SWRS_ADDR_COMMMODE", "0x00884f20 ok", "0x00884f20 ok", "0x00884f20 ok") +
        line("SWRS_ADDR_LCHARID", "0x00886cf0 ok", "0x00886cf0 ok", "0x00886cf0 ambiguous (2 matches)") +
        line("SWRS_ADDR_RCHARID", "0x00886d00 ok", "0x00886d00 ok", "0x00886d00 ok") +
        line("SWRS_ADDR_SCENEID", "0x008a0044 ok", "0x008a0044 ok", "0x008a0044 ok") +
        line("SWRS_ADDR_LCHAROFS", "0x0000000c ok (2 matches, one value)", "0x0000000c ok (2 matches, one value)",
             "0x0000000c ok (2 matches, one value)") +
        line("SWRS_ADDR_RCHAROFS", "0x00000010 ok", "0x00000010 ok", "0x00000010 ok") +
        line("SWRS_ADDR_BTLMODEOFS", "0x00000088 ok", "0x00000088 ok", "0x00000088 ok") +
        line("SWRS_ADDR_LPROFOFS", "0x00000004 ok", "0xffffffff not found", "0x00000004 ok") +
        line("SWRS_ADDR_RPROFOFS", "0x00000038 ok", "0x00000038 ok", "0x00000038 ok") +
        line("SWRS_ADDR_NETUDPOFS", "0x00000300 ok", "0x00000300 ok", "0x00000300 ok") +
        line("SWRS_ADDR_ADRBEGOFS", "0x00000308 ok", "0x00000308 ok", "0x00000308 ok") +
        line("SWRS_ADDR_TOADDROFS", "0x00000310 ok", "0x00000310 ok", "0x00000310 ok") +
        line("SWRS_ADDR_WINCNTOFS", "0x00000194 ok", "0x00000194 ok", "0x00000194 ok") + "\n" +
        "SWRS_ADDR_LCHARID in " + paths[2] + ", 2 matches:\n"
        "  0x00000528  0x00886cf0\n"
        "  0x00001770  0x00999999\n"
        "\nThe instructions of the operands in " + paths[0] + ":\n" + sampleOperandInstructions() +
        "\nThe instructions of the operands in " + paths[1] + ":\n" + sampleOperandInstructions("SWRS_ADDR_LPROFOFS") +
        "\nThe instructions of the operands in " + paths[2] + ":\n" + sampleOperandInstructions() + "\n" +
        paths[0] + ": exit code 0, every row found, with one value; 15 rows: 15 ok\n" + paths[1] +
        ": exit code 1, some row not found, or found with an operand of -1; 15 rows: 14 ok, 1 not found\n" + paths[2] +
        ": exit code 2, none missing, but some row ambiguous, moved or unproven; 15 rows: 14 ok, 1 ambiguous\n";
    EXPECT_EQ(result.out, expected);
    // The worst: 1 over 2 over 0, whatever the order.
    const struct {
        std::vector<size_t> versions;
        int exitCode;
    } orders[] = {{{0, 2}, 2}, {{2, 0}, 2}, {{0, 0}, 0}, {{2, 1, 0}, 1}, {{1, 2}, 1}};
    // The result is not the largest code: {1, 2} has images that end with 1 and 2, and gives 1.
    // The same image given twice is accepted as well.
    for (const auto &order : orders) {
        std::vector<const char *> arguments;
        for (const size_t v : order.versions) {
            arguments.push_back(paths[v].c_str());
        }
        EXPECT_EQ(addrscan(arguments).exitCode, order.exitCode) << order.versions.size() << " images";
    }
}

// With one image the report is a table of its own: an ambiguous row's other
// matches under its line, and the count of the rows after it.
TEST(AddrscanImages, OneImageGivesATableOfItsOwn) {
    const std::vector<std::string> paths = writeThreeVersions();
    const Outcome result = addrscan({paths[2].c_str()});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.out,
              paths[2] + ": not a Windows image, searched as bytes; its offsets are the file's\n\n"
              "KEY                    MATCHES  OFFSET      VALUE        STATUS\n"
              "SWRS_WINDOW_CLASS            1  0x000003e8  th123_110a   ok\n"
              "SWRS_WINDOW_TEXT             1  0x00000408  東方非想天則 ～ 超弩級ギニョルの謎を追え Ver1.10a ok\n"
              "SWRS_ADDR_PBATTLEMGR         1  0x00000468  0x008855c4   ok\n"
              "SWRS_ADDR_PNETOBJECT         1  0x000004a8  0x00885680   ok\n"
              "SWRS_ADDR_COMMMODE           1  0x000004e8  0x00884f20   ok\n"
              "SWRS_ADDR_LCHARID            2  0x00000528  0x00886cf0   ambiguous (2 matches)\n"
              "                                0x00001770  0x00999999   match 2 of 2\n"
              "SWRS_ADDR_RCHARID            1  0x00000568  0x00886d00   ok\n"
              "SWRS_ADDR_SCENEID            1  0x000005a8  0x008a0044   ok\n"
              "SWRS_ADDR_LCHAROFS           2  0x000005e8  0x0000000c   ok (2 matches, one value)\n"
              "SWRS_ADDR_RCHAROFS           1  0x00000628  0x00000010   ok\n"
              "SWRS_ADDR_BTLMODEOFS         1  0x00000668  0x00000088   ok\n"
              "SWRS_ADDR_LPROFOFS           1  0x000006a8  0x00000004   ok\n"
              "SWRS_ADDR_RPROFOFS           1  0x000006e8  0x00000038   ok\n"
              "SWRS_ADDR_NETUDPOFS          1  0x00000728  0x00000300   ok\n"
              "SWRS_ADDR_ADRBEGOFS          1  0x00000768  0x00000308   ok\n"
              "SWRS_ADDR_TOADDROFS          1  0x000007a8  0x00000310   ok\n"
              "SWRS_ADDR_WINCNTOFS          1  0x000007e8  0x00000194   ok\n"
              "\n"
              "The instructions of the operands:\n" +
                  sampleOperandInstructions() +
                  "\n"
                  "15 rows: 14 ok, 1 ambiguous\n");
    const Outcome json = addrscan({"--json", paths[2].c_str()});
    // Today's scripts read "lines" at the top, first.
    EXPECT_EQ(json.out.rfind("{\n  \"lines\": [", 0), 0u) << json.out;
}

// --json across versions: each image's file and its lines as the report of
// that image alone writes them; --near adds each image's places.
TEST(AddrscanImages, JsonAndNearPerImage) {
    const std::vector<std::string> paths = writeThreeVersions();
    // Both forms go through the same checks; "near" is expected in the second round and must be
    // absent in the first.
    for (const bool near : {false, true}) {
        std::vector<const char *> arguments = {"--json", paths[0].c_str(), paths[1].c_str(), paths[2].c_str()};
        if (near) {
            arguments.insert(arguments.begin(), "--near");
        }
        const Outcome json = addrscan(arguments);
        EXPECT_EQ(json.exitCode, 1);
        const nlohmann::json document = nlohmann::json::parse(json.out, nullptr, false);
        ASSERT_FALSE(document.is_discarded()) << json.out;
        // With several images the document has just two members, "images" and "exitCode". The
        // "lines" that one image also puts at the top are not there, since they would belong to no
        // image in particular.
        ASSERT_EQ(document.size(), 2u);
        ASSERT_EQ(document["images"].size(), 3u);
        EXPECT_EQ(document["exitCode"], 1);
        for (size_t i = 0; i < paths.size(); ++i) {
            const nlohmann::json &image = document["images"][i];
            EXPECT_EQ(image["file"], paths[i]);
            std::vector<const char *> alone = {"--json", paths[i].c_str()};
            if (near) {
                alone.insert(alone.begin(), "--near");
            }
            const nlohmann::json single = nlohmann::json::parse(addrscan(alone).out);
            // An image's entry must not depend on its neighbours: it equals the entry that a run
            // on that image alone gives, its exit code and places included.
            EXPECT_EQ(image, single["images"][0]) << paths[i];
            EXPECT_EQ(image["lines"], single["lines"]) << paths[i];
        }
        EXPECT_EQ(document["images"][1]["exitCode"], 1);
        EXPECT_EQ(document["images"][2]["exitCode"], 2);
        EXPECT_EQ(document["images"][1]["lines"][NAME_PROBE_COUNT + 9]["status"], "not found");
        EXPECT_EQ(document["images"][2]["lines"][NAME_PROBE_COUNT + 3]["status"], "ambiguous");
        // Without --near the member is missing; with it, an image whose rows are all ok has an
        // empty list, so a reader can tell "not asked" from "nothing to show".
        EXPECT_EQ(document["images"][0].contains("near"), near);
        if (near) {
            EXPECT_EQ(document["images"][0]["near"], nlohmann::json::array());
            EXPECT_EQ(document["images"][1]["near"][0]["key"], "SWRS_ADDR_LPROFOFS");
        }
    }
    // The text: each image's places under its name.
    const Outcome text = addrscan({"--near", paths[0].c_str(), paths[1].c_str(), paths[2].c_str()});
    EXPECT_EQ(text.exitCode, 1);
    // The expected block is taken from the run on the one image. Only its heading differs,
    // "Closest places of" against "Closest places in NAME of", so the block is cut after "Closest
    // places" and the name is put in between.
    const std::string alone = addrscan({"--near", paths[1].c_str()}).out;
    const std::string places = alone.substr(alone.find("\nClosest places of"));
    EXPECT_NE(text.out.find("\nClosest places in " + paths[1] + places.substr(std::strlen("\nClosest places"))),
              std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("\nClosest places in " + paths[0] +
                            " of the address rows that are not ok:\nnone: every address row is found with one value\n"
                            "\nClosest places in " + paths[1]),
              std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("\nClosest places in " + paths[2] +
                            " of the address rows that are not ok:\nSWRS_ADDR_LCHARID (ambiguous (2 matches)), 5 bytes:\n"),
              std::string::npos)
        << text.out;
}

#ifdef __linux__
// Every mode checks what it writes: a full disk or a closed output is exit
// 74 with one line, never a silent success.
TEST(Addrscan, OutputThatCannotBeWrittenIsExit74) {
    const std::string game = gamePath();
    writeGame(sampleImage(8192, 1000));
    const std::vector<std::vector<const char *>> modes = {
        {game.c_str()},          {"--near", game.c_str()},    {"--ini", game.c_str()},
        {"--json", game.c_str()}, {"--suggest", game.c_str()}, {"--dump-table"},
    };
    for (const std::vector<const char *> &mode : modes) {
        const std::string name = mode[0];
        // Writes to /dev/full fail with "No space left on device". The C library buffers output,
        // so the error may appear only when the buffer is flushed; a tool that did not check that
        // would report success.
        FILE *full = std::fopen("/dev/full", "w");
        ASSERT_NE(full, nullptr);
        const Outcome result = addrscanTo(full, mode);
        // addrscanTo leaves its output open, so the file is closed here.
        std::fclose(full);
        EXPECT_EQ(result.exitCode, 74) << name;
        EXPECT_EQ(result.err, "addrscan: cannot write the output: No space left on device\n") << name;

        // The real program with its standard output closed.
        std::string command = ADDRSCAN_PROGRAM;
        // Each argument is put in single quotes for the shell; the file names come from the test's
        // name and hold no quotes themselves.
        for (const char *argument : mode) {
            command += std::string(" '") + argument + "'";
        }
        const std::string errors = testFile(".err");
        // ">&-" closes the standard output for the new process only. Doing that in this process
        // would take away the test program's own output.
        const int status = std::system((command + " >&- 2>" + errors).c_str());
        // std::system returns a wait status, not an exit code; WEXITSTATUS means something only
        // after WIFEXITED has said that the process ended by itself.
        ASSERT_TRUE(WIFEXITED(status)) << name;
        EXPECT_EQ(WEXITSTATUS(status), 74) << name;
        FILE *file = std::fopen(errors.c_str(), "rb");
        ASSERT_NE(file, nullptr);
        char line[256] = {};
        // One byte of the buffer is left over, and the string is made with the count read, so the
        // comparison covers the error output from its first byte, and a second message after it
        // would show.
        const size_t read = std::fread(line, 1, sizeof line - 1, file);
        std::fclose(file);
        EXPECT_EQ(std::string(line, read), "addrscan: cannot write the output: Bad file descriptor\n") << name;
    }
}
#endif

#ifdef __linux__
// --suggest --svg FILE draws the picture there and prints what it prints
// without; a file it cannot write is exit 74, naming it, and a device is
// left as it is.
TEST(Addrscan, SuggestDrawsItsPictureIntoAFile) {
    GameVersion oldVersion;
    GameVersion newVersion;
    suggestTestPair(&oldVersion, &newVersion);
    // The names bind to the members of PairFiles in their order, the old path first and the new
    // one second.
    const auto [oldPath, newPath] = writePair(oldVersion.bytes, newVersion.bytes);
    const std::string picture = testFile(".svg");
    // Removes a picture left by an earlier run: what is read below must have been written by this
    // one.
    std::remove(picture.c_str());
    const Outcome plain = addrscan({"--suggest", oldPath.c_str(), newPath.c_str()});
    const Outcome drawn = addrscan({"--suggest", "--svg", picture.c_str(), oldPath.c_str(), newPath.c_str()});
    EXPECT_EQ(drawn.exitCode, plain.exitCode);
    EXPECT_EQ(drawn.out, plain.out);
    EXPECT_EQ(drawn.err, "");
    // The images carry the same paths as names that the command line gave, so that the picture
    // made here can equal the tool's byte for byte. They point into the two versions' bytes, which
    // stay alive to the end of the test.
    const std::vector<NamedImage> images = {
        NamedImage{oldPath, GameImage{oldVersion.bytes.data(), static_cast<int32_t>(oldVersion.bytes.size())}},
        NamedImage{newPath, GameImage{newVersion.bytes.data(), static_cast<int32_t>(newVersion.bytes.size())}}};
    EXPECT_EQ(readFile(picture), SVG_PRINTER.print(analyse(ANALYSIS_SUGGEST, images, ADDRESS_TABLE)));
    const struct {
        const char *path;
        const char *message;
    } failures[] = {
        {"/dev/full", "addrscan: cannot write /dev/full: No space left on device\n"},
        {"no-such-folder/p.svg", "addrscan: cannot write no-such-folder/p.svg: No such file or directory\n"},
    };
    // When the picture cannot be written, the suggestions are not printed either: the output stays
    // empty, and the message names the picture's path.
    for (const auto &failure : failures) {
        const Outcome result = addrscan({"--suggest", "--svg", failure.path, oldPath.c_str(), newPath.c_str()});
        EXPECT_EQ(result.exitCode, 74) << failure.path;
        EXPECT_EQ(result.err, failure.message);
        EXPECT_EQ(result.out, "");
    }
    struct stat status;
    ASSERT_EQ(stat("/dev/full", &status), 0);
    // A tool that wrote a new file and renamed it over the path would leave a regular file here.
    // The check is that /dev/full is still a character device.
    EXPECT_TRUE(S_ISCHR(status.st_mode));
}

// "-" reads the image, or the table, from standard input.
TEST(Addrscan, DashReadsStandardInput) {
    const std::string game = gamePath();
    const std::string table = testFile(".json");
    const std::string out = testFile(".out");
    writeGame(sampleImage(8192, 1000));
    // The built-in table goes out as JSON and comes back in through standard input, so the second
    // case also shows that the table read back gives the same address file.
    const Outcome dumped = addrscan({"--dump-table"});
    writeBytes(table, std::vector<uint8_t>(dumped.out.begin(), dumped.out.end()));
    const Outcome direct = addrscan({"--ini", game.c_str()});
    const std::string program = ADDRSCAN_PROGRAM;
    // The shell supplies the standard input, which is why the real program is run. Each result is
    // compared with a run in this process that was given the file by name.
    const struct {
        std::string command;
        std::string expected;
    } cases[] = {
        {program + " --ini - <" + game, direct.out},
        {program + " --table - --ini " + game + " <" + table, direct.out},
        {program + " --suggest --json - <" + game, addrscan({"--suggest", "--json", game.c_str()}).out},
    };
    for (const auto &c : cases) {
        // A status of 0 from std::system means that the program ended by itself with exit code 0.
        ASSERT_EQ(std::system((c.command + " >" + out).c_str()), 0) << c.command;
        FILE *file = std::fopen(out.c_str(), "rb");
        ASSERT_NE(file, nullptr);
        std::string written;
        char buffer[4096];
        for (size_t read; (read = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
            written.append(buffer, read);
        }
        std::fclose(file);
        // --suggest names the image "-".
        std::string expected = c.expected;
        // Replaces each mention of the file's name. The loop ends because "-" does not contain
        // that name, so every round leaves one mention fewer.
        for (size_t at; (at = expected.find(game)) != std::string::npos;) {
            expected.replace(at, game.size(), "-");
        }
        EXPECT_EQ(written, expected) << c.command;
    }
}
#endif

// The sizes lie at and around 1 MiB, and the last is 5 bytes over 3 MiB, so that an end inside a
// page and an end at its border are both read.
TEST(Addrscan, GameFilesAreReadWhole) {
    // Sizes around the pieces a pipe is read in, and an empty file.
    for (const size_t size : {size_t{0}, size_t{1}, size_t{(1 << 20) - 1}, size_t{1 << 20}, size_t{(3 << 20) + 5}}) {
        std::vector<uint8_t> bytes(size);
        for (size_t i = 0; i < size; ++i) {
            // i * 31 alone repeats after 256 bytes, which would make all pages of 4096 bytes
            // alike. Adding i >> 12 sets a page apart from its neighbours, so a page read twice or
            // left out shows.
            bytes[i] = static_cast<uint8_t>(i * 31 + (i >> 12));
        }
        writeGame(bytes);
        GameFile file;
        const FileRead read = readWholeFile(gamePath().c_str(), MAX_GAME_FILE, &file);
        ASSERT_EQ(read.status, READ_OK) << size << ": " << read.reason;
        ASSERT_EQ(file.size, static_cast<int32_t>(size));
        // Holds for the empty file too: a size of 0 still comes with a pointer that is not null.
        ASSERT_NE(file.bytes, nullptr);
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), file.bytes.get())) << size;
    }
    GameFile file;
    const FileRead missing = readWholeFile("no-such-game.exe", MAX_GAME_FILE, &file);
    EXPECT_EQ(missing.status, READ_FAILED);
    EXPECT_EQ(missing.reason, "No such file or directory");
    // A limit of its own: one byte more is too large.
    writeGame(std::vector<uint8_t>(100));
    // The limit is inclusive: 100 bytes pass with a limit of 100 and are refused with 99.
    EXPECT_EQ(readWholeFile(gamePath().c_str(), 99, &file).status, READ_TOO_LARGE);
    EXPECT_EQ(readWholeFile(gamePath().c_str(), 100, &file).status, READ_OK);
}

TEST(Addrscan, GameFileOver2GiBIsRefused) {
    // A sparse file of 3 GiB: its size is no signed 32-bit count.
    writeGame({});
    // 3 << 30 is 3221225472, above the largest signed 32-bit number, 2147483647. Extending the
    // empty file sets the size without writing the content, so the test stays quick.
    std::filesystem::resize_file(gamePath(), 3ull << 30);
    GameFile file;
    EXPECT_EQ(readWholeFile(gamePath().c_str(), MAX_GAME_FILE, &file).status, READ_TOO_LARGE);
    const Outcome result = addrscan({gamePath().c_str()});
    EXPECT_EQ(result.exitCode, 66);
    EXPECT_EQ(result.err, "addrscan: " + gamePath() + ": larger than 2 GiB\n");
    // Removed at once, so that no file of this apparent size is left for tools that copy or search
    // the folder.
    std::filesystem::remove(gamePath());
}

#ifdef __linux__
// The content must arrive whole although the size is not known beforehand: the reader has to go on
// until the writer closes its end.
TEST(Addrscan, GameFileFromAPipeIsReadInPieces) {
    // A pipe has no size to read at once: 3 MiB and a little, in pieces.
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    std::vector<uint8_t> bytes((3 << 20) + 17);
    for (size_t i = 0; i < bytes.size(); ++i) {
        // i * 7 repeats after 256 bytes; adding i >> 16 gives each of the 64 KiB blocks its own
        // shift, so blocks that are lost or swapped are noticed.
        bytes[i] = static_cast<uint8_t>(i * 7 + (i >> 16));
    }
    // The writing needs a thread of its own. A pipe holds far less than 3 MiB, so writing it all
    // before reading would block for good.
    std::thread writer([&] {
        size_t done = 0;
        while (done < bytes.size()) {
            // write may take fewer bytes than offered, so the loop continues from what was
            // accepted.
            const ssize_t wrote = write(ends[1], bytes.data() + done, bytes.size() - done);
            if (wrote <= 0) {
                break;
            }
            done += static_cast<size_t>(wrote);
        }
        // Closing the write end is what tells the reader that the data is over; left open, the
        // read below would never end.
        close(ends[1]);
    });
    GameFile file;
    // /dev/fd/N opens the pipe's read end by a path, which is what readWholeFile takes.
    const FileRead read = readWholeFile(("/dev/fd/" + std::to_string(ends[0])).c_str(), MAX_GAME_FILE, &file);
    // Joined before the checks: an ASSERT that fails returns from the test, and destroying a
    // thread that is still joinable ends the whole program.
    writer.join();
    close(ends[0]);
    ASSERT_EQ(read.status, READ_OK) << read.reason;
    ASSERT_EQ(file.size, static_cast<int32_t>(bytes.size()));
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), file.bytes.get()));
}

TEST(Addrscan, GameFileThatShrinksWhileMappedEndsTheRunWithExitCode66) {
    // Another process cuts the file while the tool reads its view: the
    // lost pages fault, and the run ends as an unreadable input would,
    // with a line that says why, not with a crash.
    writeGame(std::vector<uint8_t>(1 << 20, 0x5a));
    // EXPECT_EXIT runs the block in a child process, so the exit there does not end the tests. It
    // asks for exit code 66 and for an error output that is this one line. The file is cut to 4096
    // bytes, so the first page stays readable and the later ones are gone.
    EXPECT_EXIT(
        {
            GameFile file;
            if (readWholeFile(gamePath().c_str(), MAX_GAME_FILE, &file).status != READ_OK) {
                // The codes 1, 2 and 3 each differ from 66: 1 means that the file was not read at
                // all, 2 and 3 that the loop came to its end without a fault.
                std::_Exit(1);
            }
            std::filesystem::resize_file(gamePath(), 4096);
            uint32_t sum = 0;
            for (int32_t i = 0; i < file.size; i += 4096) {
                // Touches one byte in each step of 4096. The sum goes into the exit code, so that
                // the compiler cannot drop the reads as unused.
                sum += file.bytes.get()[i];
            }
            std::_Exit(sum == 0 ? 2 : 3);
        },
        ::testing::ExitedWithCode(66), "^addrscan: a file became shorter while it was read\n$");
}
#endif

// The place is row 0's own, 0x468, with 17 of its 18 bytes in agreement. The value shown is what
// the operand there holds, although the row counts as not found. The marks stand under byte 7, the
// one that was changed.
TEST(AddrscanNear, OneChangedBytePointsAtItsPlace) {
    std::vector<uint8_t> image = sampleImage(8192, 1000);
    // Row 0 as a patch might change it: one byte of its signature is new.
    image[sampleOffset(0) + 7] = 0x01;
    writeGame(image);
    const Outcome result = addrscan({"--near", gamePath().c_str()});
    EXPECT_EQ(result.exitCode, 1);
    const std::string expected =
        "SWRS_ADDR_PBATTLEMGR (not found), 18 bytes:\n"
        "  0x00000468  17 of 18 bytes agree, would read 0x008855c4\n"
        "    signature  eb 02 33 c0 68 88 06 00 00 c7 44 24 14 ff ff ff ff a3\n"
        "    image      eb 02 33 c0 68 88 06 01 00 c7 44 24 14 ff ff ff ff a3\n"
        "                                    ^^\n";
    EXPECT_NE(result.out.find("\nClosest places of the address rows that are not ok:\n" + expected), std::string::npos)
        << result.out;
    // The table comes first, as without --near.
    EXPECT_EQ(result.out.find(addrscan({gamePath().c_str()}).out), 0u);
}

// The two rows fail for different reasons: row 3 because its bytes changed, row 4 because a value
// it needs is missing, although its own bytes are intact in the image.
TEST(AddrscanNear, PatchedBytesOfARowWithNoValueAreUnknown) {
    // Row 3 broken: row 4's signature is patched with row 3's value, which
    // is not found. Its line says so; its four patched bytes hold nothing
    // known, are shown as ?? and are not compared, so that filler in the
    // image (row 0's ff ff ff ff) counts as no agreement.
    std::vector<uint8_t> image = sampleImage(8192, 1000);
    image[sampleOffset(3) + 1] = 0x03;
    writeGame(image);
    const Outcome result = addrscan({"--near", gamePath().c_str()});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(lineOf(result.out, "SWRS_ADDR_RCHARID"),
              "SWRS_ADDR_RCHARID            0  -           0xffffffff   not found: its patch from row 3 "
              "(SWRS_ADDR_LCHARID) has no value");
    // Of the 8 bytes 4 are unknown, so agreement is counted out of 4. The first place is the row's
    // own, 0x568, with 4 of 4. The second has 2 of 4, which is exactly half and thus just enough
    // to be shown; the operand after it is the one row 1 reads.
    const std::string expected =
        "SWRS_ADDR_RCHARID (not found: its patch from row 3 (SWRS_ADDR_LCHARID) has no value), 8 bytes, 4 of them "
        "unknown:\n"
        "  0x00000568  4 of 4 bytes agree, would read 0x00886d00\n"
        "    signature  89 1d ?? ?? ?? ?? c7 05\n"
        "    image      89 1d f0 6c 88 00 c7 05\n"
        "\n"
        "    code       0x00000567  00 89 1d f0 6c 88  add byte ptr [ecx - 0x77930fe3], cl   (its start is uncertain)\n"
        "               0x0000056d  00 c7              add bh, al\n"
        "               0x0000056f  05 [00 6d 88 00]   add eax, 0x886d00\n"
        "  0x000004ae  2 of 4 bytes agree, would read 0x00885680\n"
        "    signature  89 1d ?? ?? ?? ?? c7 05\n"
        "    image      8b 02 6a 01 ff d0 c7 05\n"
        "               ^^ ^^\n"
        "    code       0x000004ae  8b 02                            mov eax, dword ptr [edx]   (its start is uncertain)\n"
        "                           ^^ ^^\n"
        "               0x000004b0  6a 01                            push 1\n"
        "               0x000004b2  ff d0                            call eax\n"
        "               0x000004b4  c7 05 [80 56 88 00] 00 00 00 00  mov dword ptr [0x885680], 0\n";
    EXPECT_NE(result.out.find(expected), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("SWRS_ADDR_LCHARID (not found), 5 bytes:\n"
                              "  0x00000528  4 of 5 bytes agree, would read 0x00886cf0\n"),
              std::string::npos)
        << result.out;
    // The same in JSON: the cause, and the unknown bytes left out.
    const nlohmann::json document = nlohmann::json::parse(addrscan({"--near", "--json", gamePath().c_str()}).out);
    const nlohmann::json line = document["lines"][NAME_PROBE_COUNT + 4];
    EXPECT_EQ(line["code"], "patch_source_not_found");
    EXPECT_EQ(line["sourceRow"], 3);
    EXPECT_EQ(line["reason"], "its patch from row 3 (SWRS_ADDR_LCHARID) has no value");
    // Rows that are not ok are listed in row order, so row 3 is entry 0 and row 4 entry 1.
    const nlohmann::json near = document["near"][1];
    EXPECT_EQ(near["key"], "SWRS_ADDR_RCHARID");
    EXPECT_EQ(near["compared"], 4);
    EXPECT_EQ(near["places"][0]["signature"], "89 1d ?? ?? ?? ?? c7 05");
    EXPECT_EQ(near["places"][0]["agree"], 4);
}

// The two ends of the listing: a row with nothing to show gets a line that says so, and an
// ambiguous row gets its matches, each in full agreement, with the value that tells them apart.
TEST(AddrscanNear, RowWithNoPlaceNearEnoughAndAmbiguousRows) {
    // An empty image: nothing is near; a second match of row 3 with another
    // value: its two places, both exact.
    writeGame({});
    const Outcome empty = addrscan({"--near", gamePath().c_str()});
    EXPECT_EQ(empty.exitCode, 1);
    EXPECT_NE(empty.out.find("SWRS_ADDR_WINCNTOFS (not found), 18 bytes:\n"
                             "  no place where at least half of the 18 bytes agree\n"),
              std::string::npos)
        << empty.out;

    std::vector<uint8_t> image = sampleImage(8192, 1000);
    const ResolvedValue none[ADDRESS_ROW_COUNT] = {};
    writeOccurrence(image, 6000, 3, 0x00999999, none);
    writeGame(image);
    const Outcome ambiguous = addrscan({"--near", gamePath().c_str()});
    EXPECT_EQ(ambiguous.exitCode, 2);
    // Each match, with the value it reads.
    EXPECT_NE(ambiguous.out.find("SWRS_ADDR_LCHARID (ambiguous (2 matches)), 5 bytes:\n"
                                 "  0x00000528  5 of 5 bytes agree, would read 0x00886cf0\n"),
              std::string::npos)
        << ambiguous.out;
    EXPECT_NE(ambiguous.out.find("  0x00001770  5 of 5 bytes agree, would read 0x00999999\n"), std::string::npos)
        << ambiguous.out;
}

// --near on the suggest tests' new version, byte for byte as the
// workbench's guide's example and the Windows build (its test holds
// addrscan.exe to the same file) show it: the report with the instructions of the operands, and each
// closest place with its code.
TEST(AddrscanNear, TheInstructionsOfTheNewVersion) {
    GameVersion oldVersion;
    GameVersion newVersion;
    // The fixture makes both versions in one call; only the new one is written and searched here.
    suggestTestPair(&oldVersion, &newVersion);
    writeGame(newVersion.bytes);
    const Outcome result = addrscan({"--near", gamePath().c_str()});
    EXPECT_EQ(result.exitCode, 1);
    // What the image is, named as it was given, then the rest as the file.
    const std::string first = gamePath() + ": not a Windows image, searched as bytes; its offsets are the file's\n\n";
    // The first lines are checked apart because they hold this test's file name, which the stored
    // example does not. The ASSERT comes before the cut below, which relies on that prefix being
    // there.
    ASSERT_EQ(result.out.rfind(first, 0), 0u) << result.out;
    EXPECT_EQ(result.out.substr(first.size()), readFile(TEST_DATA_DIR "/near-instructions.txt"));
}

// A row whose signature holds a call: where the call's displacement changed,
// --near's place shows the call with the changed byte marked, and where it
// now leads.
TEST(AddrscanNear, AChangedCallDisplacementReadsAsOne) {
    GameVersion oldVersion;
    GameVersion newVersion;
    suggestTestPair(&oldVersion, &newVersion);
    std::vector<uint8_t> bytes = oldVersion.bytes;
    // The first call of the generated code with 12 bytes after it: row 14
    // becomes the call and the 7 bytes after it, reading the 4 after those.
    size_t call = 0x2000;
    // e8 is the opcode of a near call with a 4-byte displacement. The search begins at 0x2000 and
    // relies on the fixture holding such a call from there on.
    while (bytes[call] != 0xe8) {
        ++call;
    }
    AddressTable table = ADDRESS_TABLE;
    AddressSignature &row = table.rows[14];
    // 12 bytes are the 5 of the call and the 7 after it, so the displacement is part of the
    // signature and a change to it breaks the match.
    row.length = 12;
    std::copy(bytes.begin() + static_cast<long>(call), bytes.begin() + static_cast<long>(call + 12), row.signature);
    row.kind = 0;
    // Patches of the built-in row would overwrite parts of the new signature with other rows'
    // values.
    row.patchCount = 0;
    const std::string tablePath = testFile(".json");
    // The changed table reaches the tool as a file, the way a user's own table does.
    const std::string json = formatTableJson(table);
    writeBytes(tablePath, std::vector<uint8_t>(json.begin(), json.end()));
    // Taken before the byte is changed, so that the new target can be worked out from the old
    // displacement.
    const int32_t displacement = static_cast<int32_t>(readLittleEndian(&bytes[call + 1], 4));
    bytes[call + 1] ^= 0x10;  // the call now leads 16 bytes away
    writeGame(bytes);
    const Outcome result = addrscan({"--near", "--table", tablePath.c_str(), gamePath().c_str()});
    const std::string place = result.out.substr(result.out.find("SWRS_ADDR_WINCNTOFS (not found)"));
    // A call's target counts from the instruction after it, hence call + 5. The changed byte is
    // the lowest of the displacement, so flipping 0x10 in the byte and in the whole number is the
    // same. Unsigned arithmetic wraps, which also gives the right target for a call that leads
    // backwards.
    const uint32_t target = static_cast<uint32_t>(call + 5 + static_cast<uint32_t>(displacement ^ 0x10));
    char expected[96];
    std::snprintf(expected, sizeof expected, "call 0x%x\n", target);
    const size_t line = place.find(expected);
    ASSERT_NE(line, std::string::npos) << place;
    // The line under the call marks its second byte, the displacement's first.
    const size_t start = place.rfind("\n", line) + 1;
    const size_t bytesAt = place.find("e8 ", start);
    const size_t next = place.find("\n", line) + 1;
    const std::string marks = place.substr(next, place.find("\n", next) - next);
    // The bytes begin at column bytesAt - start. "e8 " takes 3 characters, so the displacement's
    // first byte, the one that changed, and the marks under it stand 3 further on. The whole line
    // is compared, so a mark under another byte would fail.
    EXPECT_EQ(marks, std::string(bytesAt - start + 3, ' ') + "^^") << place;
}

}  // namespace

