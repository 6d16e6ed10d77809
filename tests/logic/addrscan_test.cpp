#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "addressfile/address_file.h"
#include "addrscan/near.h"
#include "addrscan/scan.h"
#include "tests/logic/signature_fixture.h"

#ifdef __linux__
#include <unistd.h>

#include <thread>
#endif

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
    EXPECT_NE(help.out.find("Usage: addrscan [--ini | --near] GAME.EXE"), std::string::npos);
    EXPECT_NE(help.out.find("addrscan --near GAME.EXE"), std::string::npos);
    EXPECT_NE(help.out.find("66  GAME.EXE cannot be read"), std::string::npos);
    const Outcome version = addrscan({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "addrscan " OVK_TEST_VERSION "\n");
}

TEST(Addrscan, NearGoesWithTheReportOnly) {
    const std::string game = gamePath();
    writeGame(sampleImage(8192, 1000));
    for (const std::vector<const char *> &arguments :
         {std::vector<const char *>{"--near", "--ini", game.c_str()}, {"--ini", "--near", game.c_str()},
          {"--near", "--near", game.c_str()}}) {
        const Outcome result = addrscan(arguments);
        EXPECT_EQ(result.exitCode, 64);
        EXPECT_EQ(result.out, "");
        EXPECT_NE(result.err.find("unexpected argument '--"), std::string::npos) << result.err;
    }
    // Every row ok: the table, and a line that says so.
    const Outcome ok = addrscan({"--near", game.c_str()});
    EXPECT_EQ(ok.exitCode, 0);
    EXPECT_EQ(ok.out, addrscan({game.c_str()}).out +
                          "\nClosest places of the address rows that are not ok:\n"
                          "none: every address row is found with one value\n");
}

TEST(Addrscan, GameFilesAreReadWhole) {
    // Sizes around the pieces a pipe is read in, and an empty file.
    for (const size_t size : {size_t{0}, size_t{1}, size_t{(1 << 20) - 1}, size_t{1 << 20}, size_t{(3 << 20) + 5}}) {
        std::vector<uint8_t> bytes(size);
        for (size_t i = 0; i < size; ++i) {
            bytes[i] = static_cast<uint8_t>(i * 31 + (i >> 12));
        }
        writeGame(bytes);
        GameFile file;
        std::string reason;
        ASSERT_TRUE(readGameFile(gamePath().c_str(), &file, &reason)) << size << ": " << reason;
        ASSERT_EQ(file.size, static_cast<int32_t>(size));
        ASSERT_NE(file.bytes, nullptr);
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), file.bytes.get())) << size;
    }
    GameFile file;
    std::string reason;
    EXPECT_FALSE(readGameFile("no-such-game.exe", &file, &reason));
    EXPECT_EQ(reason, "No such file or directory");
}

TEST(Addrscan, GameFileOver2GiBIsRefused) {
    // A sparse file of 3 GiB: its size is no signed 32-bit count.
    writeGame({});
    std::filesystem::resize_file(gamePath(), 3ull << 30);
    GameFile file;
    std::string reason;
    EXPECT_FALSE(readGameFile(gamePath().c_str(), &file, &reason));
    EXPECT_EQ(reason, "larger than 2 GiB");
    const Outcome result = addrscan({gamePath().c_str()});
    EXPECT_EQ(result.exitCode, 66);
    EXPECT_EQ(result.err, "addrscan: " + gamePath() + ": larger than 2 GiB\n");
    std::filesystem::remove(gamePath());
}

#ifdef __linux__
TEST(Addrscan, GameFileFromAPipeIsReadInPieces) {
    // A pipe has no size to read at once: 3 MiB and a little, in pieces.
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    std::vector<uint8_t> bytes((3 << 20) + 17);
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<uint8_t>(i * 7 + (i >> 16));
    }
    std::thread writer([&] {
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t wrote = write(ends[1], bytes.data() + done, bytes.size() - done);
            if (wrote <= 0) {
                break;
            }
            done += static_cast<size_t>(wrote);
        }
        close(ends[1]);
    });
    GameFile file;
    std::string reason;
    const bool read = readGameFile(("/dev/fd/" + std::to_string(ends[0])).c_str(), &file, &reason);
    writer.join();
    close(ends[0]);
    ASSERT_TRUE(read) << reason;
    ASSERT_EQ(file.size, static_cast<int32_t>(bytes.size()));
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), file.bytes.get()));
}
#endif


// The offset in sampleImage(8192, 1000) at which a row's occurrence starts.
size_t sampleOffset(int32_t row) { return 1000 + 128 + 64 * static_cast<size_t>(row); }


TEST(FindNearPlaces, BestFirstThenLowestOffset) {
    const uint8_t pattern[] = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80};
    std::vector<uint8_t> image(1024, 0xee);
    // Copies of the pattern with the given number of bytes changed.
    const auto place = [&](size_t offset, int changed) {
        std::copy(pattern, pattern + 8, image.begin() + static_cast<long>(offset));
        for (int i = 0; i < changed; ++i) {
            image[offset + 1 + static_cast<size_t>(i) * 2] ^= 0xff;
        }
    };
    place(100, 2);  // 6 of 8
    place(300, 2);  // 6 of 8
    place(500, 1);  // 7 of 8
    place(700, 3);  // 5 of 8: fourth best, left out
    place(900, 5);  // 3 of 8: under half
    const NearPlaces near = findNearPlaces(GameImage{image.data(), 1024}, pattern, 8);
    ASSERT_EQ(near.count, 3);
    EXPECT_EQ(near.places[0].offset, 500);
    EXPECT_EQ(near.places[0].agreeing, 7);
    EXPECT_EQ(near.places[1].offset, 100);
    EXPECT_EQ(near.places[1].agreeing, 6);
    EXPECT_EQ(near.places[2].offset, 300);
    EXPECT_EQ(near.places[2].agreeing, 6);
}

TEST(FindNearPlaces, Table) {
    const uint8_t pattern[] = {1, 2, 3, 4, 5};
    const struct {
        const char *name;
        std::vector<uint8_t> image;
        int32_t length;
        std::vector<std::pair<int32_t, int32_t>> expected;  // offset, agreeing
    } cases[] = {
        {"exact matches, first three", {1, 2, 3, 4, 5, 1, 2, 3, 4, 5, 1, 2, 3, 4, 5, 1, 2, 3, 4, 5}, 5,
         {{0, 5}, {5, 5}, {10, 5}}},
        // 3 of 5 is at least half; 2 of 5 is not.
        {"half rounded up", {1, 2, 3, 0, 0, 0, 0, 0, 4, 5}, 5, {{0, 3}}},
        {"under half", {1, 2, 0, 0, 0, 0, 0, 0, 0, 0}, 5, {}},
        // Only where the whole pattern lies inside the image.
        {"at the very end", {0, 0, 0, 1, 2, 3, 4, 5}, 5, {{3, 5}}},
        {"cut off by the end", {0, 0, 0, 0, 1, 2, 3, 4}, 5, {}},
        {"image shorter than the pattern", {1, 2, 3, 4}, 5, {}},
        {"one byte", {9, 1, 9, 1}, 1, {{1, 1}, {3, 1}}},
        {"no pattern", {1, 2, 3}, 0, {}},
    };
    for (const auto &c : cases) {
        const NearPlaces near =
            findNearPlaces(GameImage{c.image.data(), static_cast<int32_t>(c.image.size())}, pattern, c.length);
        std::vector<std::pair<int32_t, int32_t>> found;
        for (int32_t i = 0; i < near.count; ++i) {
            found.emplace_back(near.places[i].offset, near.places[i].agreeing);
        }
        EXPECT_EQ(found, c.expected) << c.name;
    }
}

TEST(AddrscanNear, OneChangedBytePointsAtItsPlace) {
    std::vector<uint8_t> image = sampleImage(8192, 1000);
    // Row 0 as a patch might change it: one byte of its signature is new.
    image[sampleOffset(0) + 7] = 0x01;
    writeGame(image);
    const Outcome result = addrscan({"--near", gamePath().c_str()});
    EXPECT_EQ(result.exitCode, 1);
    const std::string expected =
        "SWRS_ADDR_PBATTLEMGR (not found), 18 bytes:\n"
        "  0x00000468  17 of 18 bytes agree\n"
        "    signature  eb 02 33 c0 68 88 06 00 00 c7 44 24 14 ff ff ff ff a3\n"
        "    image      eb 02 33 c0 68 88 06 01 00 c7 44 24 14 ff ff ff ff a3\n"
        "                                    ^^\n";
    EXPECT_NE(result.out.find("\nClosest places of the address rows that are not ok:\n" + expected), std::string::npos)
        << result.out;
    // The table comes first, as without --near.
    EXPECT_EQ(result.out.find(addrscan({gamePath().c_str()}).out), 0u);
}

TEST(AddrscanNear, PatchedBytesHoldTheEarlierRowsFailedValue) {
    // Row 3 broken: row 4's signature is patched with row 3's value, which
    // is now 0xffffffff; at row 4's place its four patched bytes differ.
    std::vector<uint8_t> image = sampleImage(8192, 1000);
    image[sampleOffset(3) + 1] = 0x03;
    writeGame(image);
    const Outcome result = addrscan({"--near", gamePath().c_str()});
    EXPECT_EQ(result.exitCode, 1);
    // Row 0's ff ff ff ff agree as well, and lie lower in the image.
    const std::string expected =
        "SWRS_ADDR_RCHARID (not found), 8 bytes:\n"
        "  0x00000473  4 of 8 bytes agree\n"
        "    signature  89 1d ff ff ff ff c7 05\n"
        "    image      24 14 ff ff ff ff a3 c4\n"
        "               ^^ ^^             ^^ ^^\n"
        "  0x00000568  4 of 8 bytes agree\n"
        "    signature  89 1d ff ff ff ff c7 05\n"
        "    image      89 1d f0 6c 88 00 c7 05\n"
        "                     ^^ ^^ ^^ ^^\n";
    EXPECT_NE(result.out.find(expected), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("SWRS_ADDR_LCHARID (not found), 5 bytes:\n  0x00000528  4 of 5 bytes agree\n"),
              std::string::npos)
        << result.out;
}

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
    EXPECT_NE(ambiguous.out.find("SWRS_ADDR_LCHARID (ambiguous (2 matches)), 5 bytes:\n"
                                 "  0x00000528  5 of 5 bytes agree\n"),
              std::string::npos)
        << ambiguous.out;
    EXPECT_NE(ambiguous.out.find("  0x00001770  5 of 5 bytes agree\n"), std::string::npos) << ambiguous.out;
}

}  // namespace
