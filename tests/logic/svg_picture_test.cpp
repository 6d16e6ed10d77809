// --suggest's picture, drawn by a real SVG renderer (rsvg-convert) and read
// back as pixels (libpng): it draws, every row's mark is there in its
// outcome's colour with the row's key and outcome in its title, the map's
// silent stretches are shaded, and it stays small for the largest images.
#include <png.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "findings/findings.h"
#include "fixtures/version_pair.h"
#include "printers/printer.h"
#include "printers/words.h"
#include "tests/logic/addrscan_harness.h"

namespace {

struct Pixels {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgb;
};

// The picture drawn by rsvg-convert, as pixels; none where it could not.
Pixels drawn(const std::string &svg, const char *name) {
    const std::string svgPath = testFile((std::string("-") + name + ".svg").c_str());
    const std::string pngPath = testFile((std::string("-") + name + ".png").c_str());
    writeBytes(svgPath, std::vector<uint8_t>(svg.begin(), svg.end()));
    std::remove(pngPath.c_str());
    Pixels pixels;
    if (std::system((std::string(RSVG_CONVERT) + " -o '" + pngPath + "' '" + svgPath + "'").c_str()) != 0) {
        return pixels;
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, pngPath.c_str()) == 0) {
        return pixels;
    }
    image.format = PNG_FORMAT_RGB;
    pixels.rgb.resize(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, pixels.rgb.data(), 0, nullptr) == 0) {
        return Pixels{};
    }
    pixels.width = static_cast<int32_t>(image.width);
    pixels.height = static_cast<int32_t>(image.height);
    return pixels;
}

// Whether the pixel at (x, y) has the colour "#rrggbb", give or take
// `slack` in each channel.
bool hasColor(const Pixels &pixels, double x, double y, const std::string &color, int slack = 8) {
    const int32_t px = static_cast<int32_t>(std::floor(x));
    const int32_t py = static_cast<int32_t>(std::floor(y));
    if (px < 0 || py < 0 || px >= pixels.width || py >= pixels.height) {
        return false;
    }
    const uint8_t *at = &pixels.rgb[(static_cast<size_t>(py) * static_cast<size_t>(pixels.width) + px) * 3];
    for (int c = 0; c < 3; ++c) {
        const int expected = std::stoi(color.substr(1 + 2 * static_cast<size_t>(c), 2), nullptr, 16);
        if (std::abs(at[c] - expected) > slack) {
            return false;
        }
    }
    return true;
}

struct Mark {
    double x;
    double y;
    double radius;
    std::string color;
    std::string title;
};

// The marks of the picture, in the order drawn.
std::vector<Mark> marksOf(const std::string &svg) {
    const std::regex circle(
        "<circle cx=\"([0-9.]+)\" cy=\"([0-9.]+)\" r=\"([0-9.]+)\" fill=\"(#[0-9a-f]{6})\"[^>]*><title>([^<]*)</title>");
    std::vector<Mark> marks;
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), circle); it != std::sregex_iterator(); ++it) {
        marks.push_back(Mark{std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), (*it)[4], (*it)[5]});
    }
    return marks;
}

// A pair whose rows stand far apart across the code, the map silenced
// around row 4's operand in the new version.
void spreadPair(GameVersion *oldVersion, GameVersion *newVersion) {
    constexpr size_t CODE = 192 << 10;
    constexpr size_t INSERTED = 5000;
    versionPair(generatedCode(CODE + INSERTED, 123), INSERTED, 4 << 10, 12 << 10, oldVersion, newVersion);
    silenceMap(*newVersion, operandOf(4, newVersion->rows[4]));
}

std::vector<NamedImage> namedPair(const GameVersion &oldVersion, const GameVersion &newVersion) {
    return {NamedImage{"old.bin", GameImage{oldVersion.bytes.data(), static_cast<int32_t>(oldVersion.bytes.size())}},
            NamedImage{"new.bin", GameImage{newVersion.bytes.data(), static_cast<int32_t>(newVersion.bytes.size())}}};
}

TEST(SvgPicture, ItDrawsAndEveryRowsMarkIsThere) {
    GameVersion oldVersion;
    GameVersion newVersion;
    spreadPair(&oldVersion, &newVersion);
    const Findings findings = analyse(ANALYSIS_SUGGEST, namedPair(oldVersion, newVersion), ADDRESS_TABLE);
    const std::string svg = SVG_PRINTER.print(findings);
    const Pixels pixels = drawn(svg, "pair");
    ASSERT_GT(pixels.width, 0) << "rsvg-convert drew nothing";
    // The first plot's frame.
    std::smatch frameMatch;
    ASSERT_TRUE(std::regex_search(svg, frameMatch,
                                  std::regex("<rect x=\"([0-9.]+)\" y=\"([0-9.]+)\" width=\"([0-9.]+)\" height=\"[0-9.]+\" "
                                             "fill=\"none\" stroke=\"#000000\"/>")));
    const double left = std::stod(frameMatch[1]);
    const double top = std::stod(frameMatch[2]);
    const double side = std::stod(frameMatch[3]);
    const auto xOf = [&](double offset) { return left + offset * side / static_cast<double>(oldVersion.bytes.size()); };
    const auto yOf = [&](double offset) {
        return top + side - offset * side / static_cast<double>(newVersion.bytes.size());
    };
    const std::vector<Mark> marks = marksOf(svg);
    // One mark a row (the legend's have no title).
    ASSERT_EQ(marks.size(), static_cast<size_t>(ADDRESS_ROW_COUNT)) << svg;
    for (int32_t row = 0; row < ADDRESS_ROW_COUNT; ++row) {
        const Mark &mark = marks[static_cast<size_t>(row)];
        const SuggestedRow &suggested = findings.suggestion.rows[row];
        EXPECT_EQ(mark.title.rfind(std::string(ADDRESS_TABLE.rows[row].keyName) + ": " +
                                       suggestOutcomeWord(suggested.outcome) + " (row " + std::to_string(row) + ")",
                                   0),
                  0u)
            << mark.title;
        // At its place in both images, where it has them.
        if (suggested.places[0].found && suggested.places[1].found) {
            EXPECT_NEAR(mark.x, xOf(suggested.places[0].offset), 0.1) << mark.title;
            EXPECT_NEAR(mark.y, yOf(suggested.places[1].offset), 0.1) << mark.title;
        }
        // Drawn in its outcome's colour, unless a mark drawn later covers it.
        bool covered = false;
        for (size_t later = static_cast<size_t>(row) + 1; later < marks.size(); ++later) {
            covered = covered || std::hypot(marks[later].x - mark.x, marks[later].y - mark.y) < mark.radius + 2;
        }
        if (!covered) {
            EXPECT_TRUE(hasColor(pixels, mark.x, mark.y, mark.color)) << mark.title;
        }
    }
    // The outcomes differ in colour: a new row and a shortened one at least.
    EXPECT_EQ(findings.suggestion.rows[2].outcome, SUGGEST_NEW);
    EXPECT_NE(marks[2].color, marks[0].color);
    // Where the map was silenced, a shaded band, above the diagonal.
    const double silent = xOf(static_cast<double>(operandOf(4, oldVersion.rows[4])));
    const std::regex band("<rect x=\"([0-9.]+)\" y=\"[0-9.]+\" width=\"([0-9.]+)\" height=\"[0-9.]+\" fill=\"(#[0-9a-f]{6})\"/>");
    bool shaded = false;
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), band); it != std::sregex_iterator(); ++it) {
        const double start = std::stod((*it)[1]);
        const double end = start + std::stod((*it)[2]);
        if (silent >= start - 1 && silent <= end + 1) {
            shaded = hasColor(pixels, (start + end) / 2, top + 10, (*it)[3]);
        }
    }
    EXPECT_TRUE(shaded) << svg;
    // And where it tells, its line (smoothed at its edges): dark pixels
    // along the diagonal, where the new version's bytes stand 5000 on.
    const double from = static_cast<double>(oldVersion.bytes.size()) / 2;
    const double x = xOf(from);
    const double y = yOf(from + 5000);
    bool line = false;
    for (int dy = -2; dy <= 2; ++dy) {
        line = line || hasColor(pixels, x, y + dy, "#000000", 96);
    }
    EXPECT_TRUE(line);
}

// Two images of 64 MiB whose map is scattered everywhere: the picture
// stays within a few hundred KiB, and still draws.
TEST(SvgPicture, StaysSmallForTheLargestImages) {
    Findings findings = {};
    findings.analysis = ANALYSIS_SUGGEST;
    findings.table = ADDRESS_TABLE;
    constexpr int32_t SIZE = 64 << 20;
    findings.images = {NamedImage{"a.exe", GameImage{nullptr, SIZE}}, NamedImage{"b.exe", GameImage{nullptr, SIZE}}};
    findings.sections.resize(2);
    findings.suggestion.table = ADDRESS_TABLE;
    findings.suggestion.stretches.resize(2);
    uint32_t random = 1;
    for (int32_t from = 0; from + 64 < SIZE; from += 64) {
        random = random * 1103515245 + 12345;
        const int32_t to = static_cast<int32_t>((random >> 4) % static_cast<uint32_t>(SIZE - 64));
        findings.suggestion.stretches[1].push_back(MapStretch{from, to, 32});
    }
    for (SuggestedRow &row : findings.suggestion.rows) {
        row.places = {OperandPlace{true, 1 << 20, 0}, OperandPlace{true, 2 << 20, 0}};
    }
    const std::string svg = SVG_PRINTER.print(findings);
    EXPECT_LE(svg.size(), 300u << 10);
    EXPECT_NE(svg.find(" of its shortest stretches not drawn)"), std::string::npos);
    EXPECT_GT(drawn(svg, "large").width, 0);
}

}  // namespace
