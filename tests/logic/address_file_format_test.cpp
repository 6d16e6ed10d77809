/*
 * Checks the text that formatAddressFile makes from two window names and one value per row. Each
 * test builds its input by hand, with viewOf for the names and valuesOf for the values, and
 * compares the returned string, in whole or in part. The expected sizes come from one sum: 570
 * fixed bytes, the bytes of both names, and one more for each LF in them. A name whose bytes are
 * null is written as (null), which counts six.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "addressfile/address_file.h"

namespace {

std::string readFile(const std::string &path) {
    std::string content;
    if (FILE *file = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
            content.append(buffer, n);
        }
        std::fclose(file);
    }
    return content;
}

// The result points into text and owns nothing, so text must outlive it. An empty string still
// gives a pointer that is not null, so its name is written as nothing, not as (null).
WindowName viewOf(const std::string &text) {
    return WindowName{reinterpret_cast<const uint8_t *>(text.data()), static_cast<int32_t>(text.size())};
}

// Fills rows from 0 in list order; rows past the end of the list stay 0. The list must not be
// longer than the array.
AddressValues valuesOf(std::initializer_list<ResolvedValue> list) {
    AddressValues values = {};
    int row = 0;
    for (ResolvedValue v : list) {
        values.values[row++] = v;
    }
    return values;
}

const WindowNames NO_NAMES = {};

TEST(FormatAddressFile, MatchesTheGoldenFileByteForByte) {
    // The title holds 表, ソ and 能, whose second bytes are 0x5C.
    const std::string title =
        "\x93\x8c\x95\xfb\x94\xf1\x91\x7a\x93\x56\x91\xa5\x20\x81\x60\x20\x92\xb4\x9c\x57\x8b\x89\x83\x4d\x83\x6a"
        "\x83\x87\x83\x8b\x82\xcc\x93\xe4\x82\xf0\x92\xc7\x82\xa6\x20\x56\x65\x72"
        "1.10a \x95\x5c\x83\x5c\x94\x5c";
    const std::string cls = "th123_xyz";
    const WindowNames names = {{viewOf(cls), viewOf(title)}};
    const AddressValues values =
        valuesOf({0x00a1b2c0, 0x00a1b3d4, 0x00a1c010, 0x00a1d020, 0x00a1d024, 0x00a1e000, 0xc, 0x10, 0x88, 4, 0x38,
                  0x300, 0x308, 0x310, NOT_FOUND});
    const std::string golden = readFile(TEST_DATA_DIR "/golden_SWRSAddr.ini");
    // 570 fixed bytes + 9 of class + 56 of title = 635. A golden file that cannot be opened reads
    // as an empty string and stops the test here.
    ASSERT_EQ(golden.size(), 635u);
    EXPECT_EQ(formatAddressFile(names, values), golden);
}

TEST(FormatAddressFile, ValuesAsUnsignedLowerCaseHex) {
    const AddressValues values = valuesOf({0, 1, 2147483647, -8, -1, INT32_MIN, 0xabcdef});
    const std::string file = formatAddressFile(NO_NAMES, values);
    const char *expected[] = {
        "SWRS_ADDR_PBATTLEMGR = 0x00000000\r\n", "SWRS_ADDR_PNETOBJECT = 0x00000001\r\n",
        "SWRS_ADDR_COMMMODE = 0x7fffffff\r\n",   "SWRS_ADDR_LCHARID = 0xfffffff8\r\n",
        "SWRS_ADDR_RCHARID = 0xffffffff\r\n",    "SWRS_ADDR_SCENEID = 0x80000000\r\n",
        "SWRS_ADDR_LCHAROFS = 0x00abcdef\r\n",
    };
    for (const char *line : expected) {
        EXPECT_NE(file.find(line), std::string::npos) << line;
    }
}

TEST(FormatAddressFile, NeitherNameFound) {
    const std::string file = formatAddressFile(NO_NAMES, AddressValues{});
    EXPECT_EQ(file.size(), 582u);
    EXPECT_EQ(file.substr(0, 80),
              "[SWRSName]\r\nSWRS_WINDOW_CLASS=(null)\r\nSWRS_WINDOW_TEXT=(null)\r\n\r\n[SWRSAddress]\r\n");
    EXPECT_EQ(file.substr(file.size() - 34), "SWRS_ADDR_WINCNTOFS = 0x00000000\r\n");
}

TEST(FormatAddressFile, SizeIs570PlusNameBytesPlusOnePerLf) {
    struct Case {
        std::string cls;
        std::string title;
        size_t lfs;
    };
    const Case cases[] = {
        {"th123_", "T", 0},
        {"th123_a\nb", "x\ny\n", 3},
        {"th123_\r", "\r\n", 1},
        {std::string("th123_") + std::string(1000, 'z'), "", 0},
    };
    // The second case: 570 + 9 + 4 + 3 = 586, as its three LFs each gain a CR. In the third, the
    // lone CR adds nothing beyond itself and the LF of the title's CR LF counts once more: 570 + 7
    // + 2 + 1 = 580.
    for (const Case &c : cases) {
        const WindowNames names = {{viewOf(c.cls), viewOf(c.title)}};
        EXPECT_EQ(formatAddressFile(names, AddressValues{}).size(), 570 + c.cls.size() + c.title.size() + c.lfs);
    }
}

TEST(FormatAddressFile, LfInANameBecomesCrLfAndCrStays) {
    const std::string cls = "th123_a\nb";
    const std::string title = "c\rd";
    const WindowNames names = {{viewOf(cls), viewOf(title)}};
    const std::string file = formatAddressFile(names, AddressValues{});
    EXPECT_EQ(file.substr(0, 64), "[SWRSName]\r\nSWRS_WINDOW_CLASS=th123_a\r\nb\r\nSWRS_WINDOW_TEXT=c\rd\r\n");
}

TEST(FormatAddressFile, NameIsExactlyItsViewEvenWithoutNul) {
    // A view into a larger buffer: bytes past its length are not written.
    const std::string buffer = "th123_abcXYZ";
    const WindowNames names = {{WindowName{reinterpret_cast<const uint8_t *>(buffer.data()), 9}, WindowName{}}};
    const std::string file = formatAddressFile(names, AddressValues{});
    EXPECT_NE(file.find("SWRS_WINDOW_CLASS=th123_abc\r\nSWRS_WINDOW_TEXT=(null)\r\n"), std::string::npos);
}

}  // namespace
