// The picture of --suggest, in SVG: for each image after the first, a dot
// plot of where the first image's code went in it. Along the bottom the
// first image's code, up the side the later one's; the stretches where the
// map tells where the bytes went are lines (a diagonal where nothing
// moved), the stretches of the first where it is silent are shaded, and
// each row is a mark at its place in both, coloured by its outcome, whose
// <title> names it (a browser shows it on hovering). A row with a place in
// one image only stands in a lane beside that image's axis; one with none
// in a lane of its own.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "printers/printer.h"
#include "printers/words.h"

namespace {

constexpr double PLOT = 600;    // the side of a plot, in pixels
constexpr double LEFT = 132;    // room for the later image's axis
constexpr double TOP = 48;      // the panel's title
constexpr double BELOW = 104;   // the first image's axis and the lanes under it
constexpr double RIGHT = 30;
constexpr double LANE = 16;     // how far the lanes of rows placed in one image only lie from the plot
constexpr double MARK = 4;      // the radius of a row's mark
constexpr double LEGEND = 84;   // the legend, under the panels
// The most points of the map's stretches one plot draws (the longest
// stretches first), which holds the picture to a few hundred KiB whatever
// the images are.
constexpr size_t MOST_POINTS = 16000;

struct OutcomeColor {
    SuggestOutcome outcome;
    const char *color;
};

constexpr OutcomeColor OUTCOME_COLORS[] = {
    {SUGGEST_KEPT, "#7f7f7f"},       {SUGGEST_SHORTENED, "#1f77b4"}, {SUGGEST_LENGTHENED, "#9467bd"},
    {SUGGEST_NEW, "#2ca02c"},        {SUGGEST_NONE, "#d62728"},
};
constexpr const char *STRETCH_COLOR = "#000000";
constexpr const char *SILENT_COLOR = "#fbd5cf";

const char *colorOf(SuggestOutcome outcome) {
    for (const OutcomeColor &entry : OUTCOME_COLORS) {
        if (entry.outcome == outcome) {
            return entry.color;
        }
    }
    return "#000000";
}

// A coordinate, to a tenth of a pixel ("12.5"; "12" for 12.0).
std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    std::string out = text;
    if (out.size() > 2 && out.compare(out.size() - 2, 2, ".0") == 0) {
        out.resize(out.size() - 2);
    }
    return out == "-0" ? "0" : out;
}

// Text for an SVG document: valid UTF-8 (escapedText), the characters XML
// gives a meaning escaped, and control characters as '?'.
std::string xmlText(const std::string &text) {
    std::string out;
    for (const char c : escapedText(text)) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += static_cast<unsigned char>(c) < 0x20 ? '?' : c;
        }
    }
    return out;
}

// The offsets an axis shows, [low, high): from the first code section's
// bytes in the file to the last's, or the whole file where there are none.
struct Axis {
    int64_t low;
    int64_t high;
};

Axis axisOf(const ImageSections &sections, int32_t size) {
    Axis axis = {size, 0};
    for (const ImageSection &section : sections.sections) {
        if (section.code && section.rawSize > 0 && section.rawOffset < static_cast<uint32_t>(size)) {
            axis.low = std::min<int64_t>(axis.low, section.rawOffset);
            axis.high = std::max<int64_t>(axis.high, std::min<int64_t>(int64_t{section.rawOffset} + section.rawSize, size));
        }
    }
    if (axis.low >= axis.high) {
        axis = Axis{0, std::max<int64_t>(size, 1)};
    }
    return axis;
}

bool onAxis(const Axis &axis, int64_t offset) { return offset >= axis.low && offset < axis.high; }

// How far along the plot an offset lies, in pixels.
double along(const Axis &axis, int64_t offset) {
    return static_cast<double>(offset - axis.low) / static_cast<double>(axis.high - axis.low) * PLOT;
}

// An offset as an axis labels it: its address in a PE file, else itself;
// an axis's end, just past its last byte, as that byte's and one.
std::string axisLabel(const ImageSections &sections, int64_t offset, bool end = false) {
    uint32_t address = 0;
    const int64_t at = end ? offset - 1 : offset;
    return hexValue(sections.pe && addressOfOffset(sections, at, &address) ? address + end
                                                                           : static_cast<uint32_t>(offset));
}

// One panel: the first image against image `later`.
struct Panel {
    double left;  // where it starts across the picture
    Axis x;
    Axis y;
    size_t later;  // 0 where there is only one image
};

double xOf(const Panel &panel, int64_t offset) { return panel.left + LEFT + along(panel.x, offset); }
double yOf(const Panel &panel, int64_t offset) { return TOP + PLOT - along(panel.y, offset); }

// The columns of the plot where the map is silent over more than half the
// first image's bytes, as shaded bands.
std::string silentBands(const Panel &panel, const std::vector<MapStretch> &stretches) {
    const int32_t columns = static_cast<int32_t>(PLOT);
    std::vector<double> told(static_cast<size_t>(columns), 0);
    const double perColumn = static_cast<double>(panel.x.high - panel.x.low) / columns;
    for (const MapStretch &stretch : stretches) {
        const double start = static_cast<double>(std::max<int64_t>(stretch.from, panel.x.low) - panel.x.low);
        const double end =
            static_cast<double>(std::min<int64_t>(int64_t{stretch.from} + stretch.length, panel.x.high) - panel.x.low);
        if (start >= end) {
            continue;
        }
        const int32_t last = std::min(columns - 1, static_cast<int32_t>(end / perColumn));
        for (int32_t column = std::min(columns - 1, static_cast<int32_t>(start / perColumn)); column <= last;
             ++column) {
            const double low = std::max(start, column * perColumn);
            const double high = column == last ? end : std::min(end, (column + 1) * perColumn);
            told[static_cast<size_t>(column)] += std::max(0.0, high - low);
        }
    }
    std::string out;
    for (int32_t column = 0; column < columns;) {
        if (told[static_cast<size_t>(column)] * 2 >= perColumn) {
            ++column;
            continue;
        }
        int32_t end = column;
        while (end < columns && told[static_cast<size_t>(end)] * 2 < perColumn) {
            ++end;
        }
        out += "<rect x=\"" + number(panel.left + LEFT + column) + "\" y=\"" + number(TOP) + "\" width=\"" +
               number(end - column) + "\" height=\"" + number(PLOT) + "\" fill=\"" + SILENT_COLOR + "\"/>\n";
        column = end;
    }
    return out;
}

// The map's stretches as one path: each a line from where its first byte
// went to where its last did, on a grid of half a pixel, a line that goes
// on where the last ended drawn on from it, and a stretch shorter than a
// pixel a dot, each dot once. `left` counts the stretches not drawn.
std::string stretchPath(const Panel &panel, const std::vector<MapStretch> &stretches, size_t *left) {
    struct Segment {
        double x0, y0, x1, y1;
    };
    const auto grid = [](double value) { return std::round(value * 2) / 2; };
    std::vector<Segment> segments;
    for (const MapStretch &stretch : stretches) {
        const int64_t shift = int64_t{stretch.to} - stretch.from;
        const int64_t start = std::max({int64_t{stretch.from}, panel.x.low, panel.y.low - shift});
        const int64_t end = std::min({int64_t{stretch.from} + stretch.length, panel.x.high, panel.y.high - shift});
        if (start < end) {
            segments.push_back(Segment{grid(xOf(panel, start)), grid(yOf(panel, start + shift)), grid(xOf(panel, end)),
                                       grid(yOf(panel, end + shift))});
        }
    }
    // Dots once each.
    std::set<std::pair<double, double>> dots;
    std::vector<Segment> drawn;
    for (const Segment &segment : segments) {
        if (segment.x0 == segment.x1 && segment.y0 == segment.y1 && !dots.insert({segment.x0, segment.y0}).second) {
            continue;
        }
        drawn.push_back(segment);
    }
    *left = 0;
    if (drawn.size() > MOST_POINTS) {
        std::vector<size_t> order(drawn.size());
        for (size_t i = 0; i < order.size(); ++i) {
            order[i] = i;
        }
        const auto length = [&](size_t i) { return std::hypot(drawn[i].x1 - drawn[i].x0, drawn[i].y1 - drawn[i].y0); };
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return length(a) > length(b); });
        // All those longer than the last that fits; of those as long, some
        // from all over, evenly.
        const double shortest = length(order[MOST_POINTS - 1]);
        const auto tie = std::find_if(order.begin(), order.end(), [&](size_t i) { return length(i) <= shortest; });
        const auto ties = std::find_if(tie, order.end(), [&](size_t i) { return length(i) < shortest; });
        const size_t longer = static_cast<size_t>(tie - order.begin());
        const size_t tied = static_cast<size_t>(ties - tie);
        const size_t wanted = MOST_POINTS - longer;
        std::vector<size_t> kept(order.begin(), tie);
        for (size_t k = 0; k < wanted; ++k) {
            kept.push_back(*(tie + static_cast<long>(k * tied / wanted)));
        }
        order.swap(kept);
        std::sort(order.begin(), order.end());
        std::vector<Segment> longest;
        for (const size_t i : order) {
            longest.push_back(drawn[i]);
        }
        *left = drawn.size() - MOST_POINTS;
        drawn.swap(longest);
    }
    std::string path;
    bool any = false;
    double lastX = 0;
    double lastY = 0;
    for (const Segment &segment : drawn) {
        // A line begun anew, a dot too; one drawn on, where it goes on.
        const bool anew = !any || segment.x0 != lastX || segment.y0 != lastY;
        if (anew) {
            path += "M" + number(segment.x0) + " " + number(segment.y0);
        }
        if (anew && segment.x1 == segment.x0 && segment.y1 == segment.y0) {
            path += "h0";
        } else if (anew || segment.x1 != lastX || segment.y1 != lastY) {
            path += "L" + number(segment.x1) + " " + number(segment.y1);
        }
        any = true;
        lastX = segment.x1;
        lastY = segment.y1;
    }
    if (!any) {
        return "";
    }
    return "<path d=\"" + path + "\" fill=\"none\" stroke=\"" + STRETCH_COLOR +
           "\" stroke-width=\"1.5\" stroke-linecap=\"round\" stroke-linejoin=\"round\"/>\n";
}

// The axes: the plot's frame, each image's name, and its code's ends and
// code sections by address.
std::string axes(const Panel &panel, const Findings &findings) {
    const double left = panel.left + LEFT;
    std::string out = "<rect x=\"" + number(left) + "\" y=\"" + number(TOP) + "\" width=\"" + number(PLOT) +
                      "\" height=\"" + number(PLOT) + "\" fill=\"none\" stroke=\"#000000\"/>\n";
    const auto tickX = [&](int64_t offset, const std::string &label, const char *anchor) {
        const double x = xOf(panel, offset);
        out += "<line x1=\"" + number(x) + "\" y1=\"" + number(TOP + PLOT) + "\" x2=\"" + number(x) + "\" y2=\"" +
               number(TOP + PLOT + 5) + "\" stroke=\"#000000\"/>\n<text x=\"" + number(x) + "\" y=\"" +
               number(TOP + PLOT + LANE + 22) + "\" text-anchor=\"" + anchor + "\">" + xmlText(label) + "</text>\n";
    };
    const auto tickY = [&](int64_t offset, const std::string &label) {
        const double y = yOf(panel, offset);
        out += "<line x1=\"" + number(left - 5) + "\" y1=\"" + number(y) + "\" x2=\"" + number(left) + "\" y2=\"" +
               number(y) + "\" stroke=\"#000000\"/>\n<text x=\"" + number(left - LANE - 8) + "\" y=\"" +
               number(y + 4) + "\" text-anchor=\"end\">" + xmlText(label) + "</text>\n";
    };
    // Its ends, and its quarters between.
    const auto quarter = [](const Axis &axis, int64_t q) { return axis.low + (axis.high - axis.low) * q / 4; };
    const ImageSections &first = findings.sections[0];
    tickX(panel.x.low, axisLabel(first, panel.x.low), "start");
    for (int64_t q = 1; q < 4; ++q) {
        tickX(quarter(panel.x, q), axisLabel(first, quarter(panel.x, q)), "middle");
    }
    tickX(panel.x.high, axisLabel(first, panel.x.high, true), "end");
    out += "<text x=\"" + number(left + PLOT / 2) + "\" y=\"" + number(TOP + PLOT + LANE + 44) +
           "\" text-anchor=\"middle\">" + xmlText(findings.images[0].name) + ", its code</text>\n";
    if (panel.later == 0) {
        return out;
    }
    const ImageSections &later = findings.sections[panel.later];
    tickY(panel.y.low, axisLabel(later, panel.y.low));
    for (int64_t q = 1; q < 4; ++q) {
        tickY(quarter(panel.y, q), axisLabel(later, quarter(panel.y, q)));
    }
    tickY(panel.y.high, axisLabel(later, panel.y.high, true));
    out += "<text transform=\"translate(" + number(panel.left + 16) + " " + number(TOP + PLOT / 2) +
           ") rotate(-90)\" text-anchor=\"middle\">" + xmlText(findings.images[panel.later].name) +
           ", its code</text>\n";
    return out;
}

// Row `row`'s mark in the panel: where it is, and its title.
struct Mark {
    double x;
    double y;
    std::string title;
};

Mark markOf(const Panel &panel, const Findings &findings, int32_t row, int32_t *nowhere) {
    const Suggestion &suggestion = findings.suggestion;
    const SuggestedRow &suggested = suggestion.rows[row];
    const auto placeIn = [&](size_t image, const Axis &axis, int64_t *offset) {
        if (image >= suggested.places.size() || !suggested.places[image].found ||
            !onAxis(axis, suggested.places[image].offset)) {
            return false;
        }
        *offset = suggested.places[image].offset;
        return true;
    };
    int64_t a = 0;
    int64_t b = 0;
    const bool inFirst = placeIn(0, panel.x, &a);
    const bool inLater = panel.later > 0 && placeIn(panel.later, panel.y, &b);
    std::string title = std::string(suggestion.table.rows[row].keyName) + ": " + suggestOutcomeWord(suggested.outcome) +
                        " (row " + std::to_string(row) + ")";
    const auto where = [&](size_t image, bool found, int64_t offset) {
        title += std::string("; ") + (found ? "in " : "no place in ") + findings.images[image].name +
                 (found ? " at " + offsetText(findings.sections[image], offset) : "");
    };
    where(0, inFirst, a);
    if (panel.later > 0) {
        where(panel.later, inLater, b);
        for (const GivenUpMatch &match : suggestion.givenUp) {
            if (match.row == row && static_cast<size_t>(match.image) == panel.later) {
                title += std::string("; given up, and its bytes still match there (") + statusWord(match.status) + ")";
            }
        }
    }
    if (inFirst && inLater) {
        return Mark{xOf(panel, a), yOf(panel, b), title};
    }
    if (inFirst) {
        return Mark{xOf(panel, a), TOP + PLOT + LANE, title};
    }
    if (inLater) {
        return Mark{panel.left + LEFT - LANE, yOf(panel, b), title};
    }
    const double x = panel.left + LEFT + 130 + 12 * (*nowhere)++;
    return Mark{x, TOP + PLOT + BELOW - 22, title};
}

std::string panelSvg(const Panel &panel, const Findings &findings, size_t *left) {
    const Suggestion &suggestion = findings.suggestion;
    const std::vector<MapStretch> none;
    const std::vector<MapStretch> &stretches =
        panel.later < suggestion.stretches.size() ? suggestion.stretches[panel.later] : none;
    const std::string first = findings.images[0].name;
    const std::string title = panel.later > 0
                                  ? "Where the code of " + first + " went in " + findings.images[panel.later].name
                                  : "The rows in " + first + ": one image, mapped onto none";
    std::string out = "<g>\n<text x=\"" + number(panel.left + LEFT) + "\" y=\"" + number(TOP - 18) +
                      "\" font-size=\"15\">" + xmlText(title) + "</text>\n";
    *left = 0;
    if (panel.later > 0) {
        out += silentBands(panel, stretches) + stretchPath(panel, stretches, left);
    }
    out += axes(panel, findings);
    int32_t nowhere = 0;
    std::string marks;
    for (int32_t row = 0; row < ADDRESS_ROW_COUNT; ++row) {
        const Mark mark = markOf(panel, findings, row, &nowhere);
        marks += "<circle cx=\"" + number(mark.x) + "\" cy=\"" + number(mark.y) + "\" r=\"" + number(MARK) +
                 "\" fill=\"" + colorOf(suggestion.rows[row].outcome) +
                 "\" stroke=\"#ffffff\" stroke-width=\"1\"><title>" + xmlText(mark.title) + "</title></circle>\n";
    }
    if (nowhere > 0) {
        out += "<text x=\"" + number(panel.left + LEFT) + "\" y=\"" + number(TOP + PLOT + BELOW - 18) +
               "\">placed in neither:</text>\n";
    }
    return out + marks + "</g>\n";
}

// The legend: each outcome's colour and its count, the map's lines and its
// silent bands, and what was left undrawn.
std::string legend(const Findings &findings, double top, size_t left) {
    std::string out;
    double x = LEFT;
    for (const OutcomeColor &entry : OUTCOME_COLORS) {
        int32_t count = 0;
        for (const SuggestedRow &row : findings.suggestion.rows) {
            count += row.outcome == entry.outcome;
        }
        out += "<circle cx=\"" + number(x) + "\" cy=\"" + number(top) + "\" r=\"" + number(MARK + 1) + "\" fill=\"" +
               entry.color + "\"/>\n<text x=\"" + number(x + 10) + "\" y=\"" + number(top + 4) + "\">" +
               suggestOutcomeWord(entry.outcome) + " (" + std::to_string(count) + ")</text>\n";
        x += 120;
    }
    const double second = top + 24;
    out += "<line x1=\"" + number(LEFT - 6) + "\" y1=\"" + number(second) + "\" x2=\"" + number(LEFT + 14) +
           "\" y2=\"" + number(second - 10) + "\" stroke=\"" + STRETCH_COLOR + "\" stroke-width=\"1.5\"/>\n<text x=\"" +
           number(LEFT + 22) + "\" y=\"" + number(second) + "\">where the map tells where the code went</text>\n";
    out += "<rect x=\"" + number(LEFT + 300) + "\" y=\"" + number(second - 10) + "\" width=\"20\" height=\"12\" fill=\"" +
           SILENT_COLOR + "\"/>\n<text x=\"" + number(LEFT + 328) + "\" y=\"" + number(second) +
           "\">where it is silent</text>\n";
    if (left > 0) {
        out += "<text x=\"" + number(LEFT - 6) + "\" y=\"" + number(second + 22) + "\">(" + std::to_string(left) +
               " of its shortest stretches not drawn)</text>\n";
    }
    return out;
}

std::string svgPrint(const Findings &findings) {
    const size_t later = findings.images.size() > 1 ? findings.images.size() - 1 : 1;
    const double panelWidth = LEFT + PLOT + RIGHT;
    const double width = panelWidth * static_cast<double>(later);
    const double height = TOP + PLOT + BELOW + LEGEND;
    std::string names;
    for (const NamedImage &image : findings.images) {
        names += (names.empty() ? "" : ", ") + image.name;
    }
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
                      number(width) + "\" height=\"" + number(height) + "\" viewBox=\"0 0 " + number(width) + " " +
                      number(height) + "\" font-family=\"sans-serif\" font-size=\"12\">\n<title>addrscan --suggest: " +
                      xmlText(names) + "</title>\n<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
    const Axis first = axisOf(findings.sections[0], findings.images[0].image.size);
    size_t left = 0;
    for (size_t k = 0; k < later; ++k) {
        const size_t image = findings.images.size() > 1 ? k + 1 : 0;
        const Axis y = image > 0 ? axisOf(findings.sections[image], findings.images[image].image.size) : first;
        size_t undrawn = 0;
        out += panelSvg(Panel{panelWidth * static_cast<double>(k), first, y, image}, findings, &undrawn);
        left += undrawn;
    }
    return out + legend(findings, TOP + PLOT + BELOW + 16, left) + "</svg>\n";
}

}  // namespace

const Printer SVG_PRINTER = {svgPrint};
