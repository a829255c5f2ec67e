// Multiline texts drawn from their formatting codes: lines, heights, fonts,
// colours, strokes and stacked fractions where ezdxf lays them out, in the
// widths the sink measures.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/cadkit/cadgeom.h"
#include "platform/cadkit/cadkit.h"
#include "platform/cadkit/gs.h"
#include "platform/gdi/gdidefs.h"
#include "tests/platform/cadkit/cadkittest.h"

namespace {

// Records what the walker draws; every character advances half its height.
class RecordingSink : public OdGiSink {
public:
    struct Drawn {
        std::string text;
        double x, y, height; // the baseline's start in world units, the height
        std::string font;
        bool shapeFont, bold, italic;
        int color;
    };
    void traits(const OdGiTraits& t) override { color = t.trueColor >= 0 ? t.trueColor : t.color; }
    void polyline(const std::vector<OdGePoint3d>& pts, bool) override { lines.push_back(pts); }
    void fill(const std::vector<std::vector<OdGePoint3d>>&) override {}
    void text(const OdGiText& t) override {
        OdGePoint3d o = t.toWorld.apply({0, 0, 0}), up = t.toWorld.apply({0, 1, 0});
        texts.push_back(
                {t.text, o.x, o.y, std::hypot(up.x - o.x, up.y - o.y), t.font, t.shapeFont, t.bold, t.italic, color});
    }
    double textAdvance(const OdGiText& t) override { return 0.5 * double(t.text.size()); }
    std::vector<Drawn> texts;
    std::vector<std::vector<OdGePoint3d>> lines;
    int color = 0;
};

RecordingSink Draw(const std::string& value, double height, int attach = 1) {
    DxfText t;
    t.Header("AC1015");
    t.Section("ENTITIES");
    t.Add(0, "MTEXT").Add(8, "0").Add(62, "7").Add(10, "0").Add(20, "0").Add(40, std::to_string(height));
    t.Add(71, std::to_string(attach)).Add(1, value);
    t.End();
    RecordingSink sink;
    auto db = t.Read(true);
    EXPECT_TRUE(db);
    if (db) odWalkBlock(*db, db->modelSpace(), OdGeMatrix2d{}, sink);
    return sink;
}

struct Expected {
    std::string text;
    double x, y, height;
};

TEST(CadkitMText, LinesHeightsAndStacksLieWhereEzdxfLaysThemOut) {
    const double L = 1.667; // baseline to baseline, in line heights
    struct Case {
        const char* name;
        std::string value;
        double height;
        int attach;
        std::vector<Expected> texts;
        std::vector<std::vector<double>> lines; // x0, y0, x1, y1 of the lines drawn
    };
    const Case cases[] = {
            {"two paragraphs",
             "Line one\\PLine two",
             2,
             1,
             {{"Line one", 0, -2, 2}, {"Line two", 0, -2 - L * 2, 2}},
             {}},
            {"an empty paragraph keeps its line", "A\\P\\PB", 2, 1, {{"A", 0, -2, 2}, {"B", 0, -2 - 2 * L * 2, 2}}, {}},
            {"a run twice as high sets the line's height; both sit on its bottom",
             "{\\H2x;Big}small",
             2,
             1,
             {{"Big", 0, -4, 4}, {"small", 3 * 0.5 * 4, -4, 2}},
             {}},
            {"an absolute height, then the next line as high as its own text",
             "\\H3;Tall\\P{\\H1;low}",
             2,
             1,
             {{"Tall", 0, -3, 3}, {"low", 0, -L * 3 - 1, 1}},
             {}},
            {"a run in the middle and one at the top of a high line",
             "{\\H3x;X}{\\A1;m}{\\A2;t}",
             1,
             1,
             {{"X", 0, -3, 3}, {"m", 1.5, -2, 1}, {"t", 2, -1, 1}},
             {}},
            {"a fraction with a line: over and under, centred, 1.2 times as high",
             "1\\S12/3;",
             2,
             1,
             {{"1", 0, -4.8, 2}, {"12", 1, -2, 2}, {"3", 1.5, -4.8, 2}},
             {{1, -2.4, 3, -2.4}}},
            {"a tolerance stack without a line",
             "5\\S+0.1^-0.2;",
             1,
             1,
             {{"5", 0, -2.4, 1}, {"+0.1", 0.5, -1, 1}, {"-0.2", 0.5, -2.4, 1}},
             {}},
            {"a slanted fraction side by side", "\\S1#4;", 2, 1, {{"1", 0, -2, 2}, {"4", 1, -4, 2}}, {{0, -3, 2, -1}}},
            {"escaped stack characters stay in their part",
             "\\S a\\/b/c;",
             1,
             1,
             {{" a/b", 0, -1, 1}, {"c", 0.75, -2.4, 1}},
             {{0, -1.2, 2, -1.2}}},
            {"centred in the middle",
             "ab\\Pabcd",
             2,
             5,
             {{"ab", -1, (2 + L * 2) / 2 - 2, 2}, {"abcd", -2, (2 + L * 2) / 2 - 2 - L * 2, 2}},
             {}},
            {"right at the bottom", "ab", 2, 9, {{"ab", -2, 0, 2}}, {}},
            {"underline, strike through and overline a fifth off the box",
             "\\Lab\\l\\Kc\\k\\Od",
             5,
             1,
             {{"ab", 0, -5, 5}, {"c", 5, -5, 5}, {"d", 7.5, -5, 5}},
             {{0, -6, 5, -6}, {5, -2.5, 7.5, -2.5}, {7.5, 1, 10, 1}}},
            {"codes, escapes and characters",
             "a\\\\b\\{c\\}\\~%%d\\U+00B1",
             1,
             1,
             {{"a\\b{c} \xC2\xB0\xC2\xB1", 0, -1, 1}},
             {}},
            {"a width factor widens the run", "{\\W2;ab}c", 1, 1, {{"ab", 0, -1, 1}, {"c", 2, -1, 1}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingSink s = Draw(c.value, c.height, c.attach);
        ASSERT_EQ(s.texts.size(), c.texts.size());
        for (size_t i = 0; i < c.texts.size(); ++i) {
            SCOPED_TRACE(c.texts[i].text);
            EXPECT_EQ(s.texts[i].text, c.texts[i].text);
            EXPECT_NEAR(s.texts[i].x, c.texts[i].x, 1e-9);
            EXPECT_NEAR(s.texts[i].y, c.texts[i].y, 1e-9);
            EXPECT_NEAR(s.texts[i].height, c.texts[i].height, 1e-9);
        }
        ASSERT_EQ(s.lines.size(), c.lines.size());
        for (size_t i = 0; i < c.lines.size(); ++i) {
            EXPECT_NEAR(s.lines[i][0].x, c.lines[i][0], 1e-9) << i;
            EXPECT_NEAR(s.lines[i][0].y, c.lines[i][1], 1e-9) << i;
            EXPECT_NEAR(s.lines[i][1].x, c.lines[i][2], 1e-9) << i;
            EXPECT_NEAR(s.lines[i][1].y, c.lines[i][3], 1e-9) << i;
        }
    }
}

TEST(CadkitMText, FontsAndColoursOfRunsReachTheSinkAndEndWithTheirGroups) {
    RecordingSink s =
            Draw("{\\fLiberation Serif|b1|i1|c0|p18;Bold}{\\Fromans|c0;shape}{\\C1;red}"
                 "{\\c16711680;blue}plain\\fDejaVu Sans|b0|i0;face",
                 1);
    struct Run {
        const char* text;
        const char* font;
        bool shapeFont, bold, italic;
        int color;
    };
    const Run runs[] = {
            {"Bold", "Liberation Serif", false, true, true, 7},
            {"shape", "romans", true, false, false, 7},
            {"red", "", false, false, false, 1},
            {"blue", "", false, false, false, 0x0000FF}, // blue in the code's high byte
            {"plain", "", false, false, false, 7},
            {"face", "DejaVu Sans", false, false, false, 7},
    };
    ASSERT_EQ(s.texts.size(), std::size(runs));
    for (size_t i = 0; i < std::size(runs); ++i) {
        SCOPED_TRACE(runs[i].text);
        EXPECT_EQ(s.texts[i].text, runs[i].text);
        EXPECT_EQ(s.texts[i].font, runs[i].font);
        EXPECT_EQ(s.texts[i].shapeFont, runs[i].shapeFont);
        EXPECT_EQ(s.texts[i].bold, runs[i].bold);
        EXPECT_EQ(s.texts[i].italic, runs[i].italic);
        EXPECT_EQ(s.texts[i].color, runs[i].color);
    }
    EXPECT_EQ(s.color, 7); // the entity's own colour after the text
}

// Codes cut off at the end, nested without end or with values no text can
// have draw what they can and nothing that is not finite.
TEST(CadkitMText, CutAndHostileCodesDrawOnlyFiniteText) {
    for (const std::string& value :
         {std::string("\\H"), std::string("\\H1e308x;\\H1e308x;big"), std::string("\\S"), std::string("\\S1/"),
          std::string("\\U+"), std::string("\\f"), std::string("{{{{{{a"), std::string("}}}b"),
          std::string("\\Q1e9;slant"), std::string("\\W-0;\\H0;zero"), std::string(20000, '{') + "deep",
          std::string("\\")}) {
        SCOPED_TRACE(value.substr(0, 40));
        RecordingSink s = Draw(value, 2);
        for (const auto& t : s.texts) {
            EXPECT_TRUE(std::isfinite(t.x) && std::isfinite(t.y) && std::isfinite(t.height) && t.height > 0);
        }
        for (const auto& l : s.lines)
            for (const auto& p : l) EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
    }
}

// The ink of a multiline text drawn by the drawing library's screen device on
// a white 400 x 120 bitmap, 20 pixels a unit, the text's insertion point at
// pixel (10, 10): the count of dark pixels of every pixel column and row.
struct Ink {
    std::vector<int> columns = std::vector<int>(400), rows = std::vector<int>(120);
    int total = 0;
    // The first and last columns with ink.
    int Left() const {
        for (size_t x = 0; x < columns.size(); ++x)
            if (columns[x]) return int(x);
        return -1;
    }
    int Right() const {
        for (size_t x = columns.size(); x-- > 0;)
            if (columns[x]) return int(x);
        return -1;
    }
};

Ink Render(const std::string& value, double height) {
    DxfText t;
    t.Header("AC1015");
    t.Section("ENTITIES");
    t.Add(0, "MTEXT").Add(8, "0").Add(62, "7").Add(10, "0").Add(20, "0").Add(40, std::to_string(height));
    t.Add(71, "1").Add(1, value);
    t.End();
    Ink ink;
    auto db = t.Read(true);
    EXPECT_TRUE(db);
    if (!db) return ink;
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bmp = CreateCompatibleBitmap(screen, 400, 120);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(bmp));
    RECT all{0, 0, 400, 120};
    FillRect(dc, &all, reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    {
        OdGiContextForDbDatabase ctx;
        ctx.setDatabase(db);
        OdGsDevicePtr dev = OdDbGsManager::setupActiveLayoutViews(odrxLoadModule("WinGDI.txv")->createDevice(), &ctx);
        EXPECT_TRUE(dev);
        if (dev) {
            dev->setBackgroundColor(RGB(255, 255, 255));
            dev->setWindowHDC(dc);
            dev->onSize(RECT{0, 0, 400, 120});
            // The world (-0.5, -5.5) .. (19.5, 0.5).
            dev->viewAt(0)->setView({9.5, -2.5, 1}, {9.5, -2.5, 0}, {0, 1, 0}, 20, 6);
            dev->update();
        }
    }
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 400; ++x) {
            COLORREF c = GetPixel(dc, x, y);
            if (GetRValue(c) + GetGValue(c) + GetBValue(c) < 384) {
                ++ink.columns[size_t(x)], ++ink.rows[size_t(y)], ++ink.total;
            }
        }
    SelectObject(dc, old);
    DeleteObject(reinterpret_cast<HGDIOBJ>(bmp));
    DeleteDC(dc);
    return ink;
}

// Runs go side by side in the widths the screen draws them: a text cut into
// runs draws as the one text; a bold face draws more ink than the regular
// one; a fraction draws its parts over and under its line.
TEST(CadkitMText, RunsOnTheScreenJoinInTheirDrawnWidths) {
    const std::string face = "\\fLiberation Sans|b0|i0|c0|p34;";
    const Ink whole = Render(face + "Wide AVA text", 1.5);
    ASSERT_GT(whole.total, 200);
    for (const std::string& cut :
         {face + "{Wide }AVA{ text}", face + "Wide {\\H1x;AVA} text", face + "W{i}d{e AVA t}ext"}) {
        SCOPED_TRACE(cut);
        const Ink runs = Render(cut, 1.5);
        // Each run starts on a whole pixel, and pairs of letters across a cut
        // lose their kerning: a few pixels off at most (widths of 0.6 a
        // character put the end 14 pixels off here).
        EXPECT_NEAR(runs.Left(), whole.Left(), 1);
        EXPECT_NEAR(runs.Right(), whole.Right(), 3) << "the runs do not join as the text";
        EXPECT_NEAR(runs.total, whole.total, whole.total / 20);
    }
    const Ink regular = Render("{\\fLiberation Sans|b0|i0;WWW}", 2);
    const Ink bold = Render("{\\fLiberation Sans|b1|i0;WWW}", 2);
    EXPECT_GT(bold.total, regular.total * 11 / 10);

    // "12" over "3", 2 units high each: rows 10 .. 106 hold the fraction,
    // its line near row 58 as wide as "12".
    const Ink fraction = Render(face + "\\S12/3;", 2);
    int lineRow = 0;
    for (int y = 50; y < 66; ++y)
        if (fraction.rows[size_t(y)] > fraction.rows[size_t(lineRow)]) lineRow = y;
    EXPECT_NEAR(lineRow, 58, 2);
    int above = 0, below = 0;
    for (int y = 10; y < 50; ++y) above += fraction.rows[size_t(y)];
    for (int y = 66; y < 106; ++y) below += fraction.rows[size_t(y)];
    EXPECT_GT(above, 100);
    EXPECT_GT(below, 50);
}

} // namespace
