#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "addressfile/address_file.h"
#include "addrscan/scan.h"
#include "tests/logic/signature_fixture.h"

namespace {

struct Outcome {
    int exitCode;
    std::string out;
    std::string err;
};

std::string contentOf(FILE *file) {
    std::string text;
    std::rewind(file);
    int c;
    while ((c = std::fgetc(file)) != EOF) {
        text += static_cast<char>(c);
    }
    std::fclose(file);
    return text;
}

Outcome addrscan(std::vector<const char *> arguments) {
    arguments.insert(arguments.begin(), "addrscan");
    FILE *out = std::tmpfile();
    FILE *err = std::tmpfile();
    const int code = runAddrscan(static_cast<int>(arguments.size()), arguments.data(), out, err);
    return Outcome{code, contentOf(out), contentOf(err)};
}

// A game file of each test's own, as the tests may run in parallel.
std::string gamePath() {
    return std::string("addrscan-") + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".bin";
}

void writeGame(const std::vector<uint8_t> &bytes) {
    FILE *file = std::fopen(gamePath().c_str(), "wb");
    ASSERT_NE(file, nullptr);
    if (!bytes.empty()) {
        std::fwrite(bytes.data(), 1, bytes.size(), file);
    }
    std::fclose(file);
}

// The report line of a key.
std::string lineOf(const std::string &table, const std::string &key) {
    const size_t start = table.find("\n" + key + " ");
    if (start == std::string::npos) {
        return "";
    }
    return table.substr(start + 1, table.find('\n', start + 1) - start - 1);
}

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
    EXPECT_EQ(lineOf(result.out, "SWRS_ADDR_ADRBEGOFS"),
              "SWRS_ADDR_ADRBEGOFS          1  0x00000768  0x00000308   ok");
    for (int row = 0; row < ADDRESS_ROW_COUNT; ++row) {
        EXPECT_NE(lineOf(result.out, ADDRESS_SIGNATURES[row].keyName).find(" ok"), std::string::npos) << row;
    }
    // Row 6's signature also begins row 7's occurrence, with the same value.
    EXPECT_EQ(lineOf(result.out, "SWRS_ADDR_LCHAROFS"),
              "SWRS_ADDR_LCHAROFS           2  0x000005e8  0x0000000c   ok (2 matches, one value)");
    EXPECT_EQ(result.err, "");
}

TEST(Addrscan, StatusesAndExitCodes) {
    const std::string game = gamePath();
    const char *GAME = game.c_str();
    std::vector<uint8_t> ambiguous = sampleImage(8192, 1000);
    const ResolvedValue none[ADDRESS_ROW_COUNT] = {};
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
        {"an empty file, adjusted row", {}, 1, "SWRS_ADDR_ADRBEGOFS", "-           0xfffffffe   not found"},
        {"an empty file, window probe", {}, 1, "SWRS_WINDOW_TEXT", "-           (null)       not found"},
        // A lead byte with no trail byte is no code page 932: shown escaped.
        {"a name that is no code page 932", {'t', 'h', '1', '2', '3', '_', 0x81}, 1, "SWRS_WINDOW_CLASS",
         "0x00000000  th123_\\x81   ok"},
    };
    for (const auto &c : cases) {
        writeGame(c.image);
        const Outcome result = addrscan({GAME});
        EXPECT_EQ(result.exitCode, c.exitCode) << c.name;
        const std::string line = lineOf(result.out, c.key);
        EXPECT_NE(line.find(c.status), std::string::npos) << c.name << ": " << line;
    }
}

TEST(Addrscan, OperandOfMinusOneIsAFailure) {
    const std::string game = gamePath();
    const char *GAME = game.c_str();
    std::vector<uint8_t> image = sampleImage(8192, 1000);
    const ResolvedValue none[ADDRESS_ROW_COUNT] = {};
    writeOccurrence(image, 1000 + 128 + 64 * 3, 3, 0xffffffff, none);
    writeGame(image);
    const Outcome result = addrscan({GAME});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(lineOf(result.out, "SWRS_ADDR_LCHARID").find("0xffffffff   found with operand -1"), std::string::npos)
        << result.out;
}

TEST(Addrscan, IniWritesTheUpdatersBytes) {
    const std::string game = gamePath();
    const char *GAME = game.c_str();
    const std::vector<uint8_t> image = sampleImage(8192, 1000);
    writeGame(image);
    const Outcome result = addrscan({"--ini", GAME});
    EXPECT_EQ(result.exitCode, 0);
    const WindowNames names = findWindowNames(GameImage{image.data(), static_cast<int32_t>(image.size())});
    EXPECT_EQ(result.out, formatAddressFile(names, sampleValues()));
    writeGame({});
    const Outcome empty = addrscan({GAME, "--ini"});
    EXPECT_EQ(empty.exitCode, 0);
    EXPECT_EQ(empty.out.size(), 582u);
}

TEST(Addrscan, UsageAndUnreadableFiles) {
    const std::string game = gamePath();
    const char *GAME = game.c_str();
    writeGame({1, 2, 3});
    const struct {
        std::vector<const char *> arguments;
        int exitCode;
        const char *message;
    } cases[] = {
        {{}, 64, "addrscan: no game file given; see addrscan --help\n"},
        {{"--ini"}, 64, "addrscan: no game file given; see addrscan --help\n"},
        {{GAME, GAME}, 64, "addrscan: unexpected argument 'addrscan-UsageAndUnreadableFiles.bin'; see addrscan --help\n"},
        {{"--verbose", GAME}, 64, "addrscan: unexpected argument '--verbose'; see addrscan --help\n"},
        {{"no-such-game.exe"}, 66, "addrscan: no-such-game.exe: No such file or directory\n"},
    };
    for (const auto &c : cases) {
        const Outcome result = addrscan(c.arguments);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.message;
        EXPECT_EQ(result.err, c.message);
        EXPECT_EQ(result.out, "");
    }
    const Outcome help = addrscan({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("Usage: addrscan [--ini] GAME.EXE"), std::string::npos);
    EXPECT_NE(help.out.find("66  GAME.EXE cannot be read"), std::string::npos);
}

}  // namespace
