// Drawing: the window, arcs and circles, curves, rectangles and wedges,
// polygon mode and fills, encoded polylines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "cadexchange/hpgl/hpgl_impl.h"
#include "tests/cadexchange/hpgl/hpgltest.h"

using morvalen::hpgl::Converter;
using namespace hpgltest;

namespace {

struct Direct {
    TempFolder folder;
    Converter c{"plot", nullptr, nullptr, nullptr, false, false};
    explicit Direct(const std::string& bytes) {
        c.SetInput(std::vector<uint8_t>(bytes.begin(), bytes.end()));
        c.StartState();
        c.RunInstructions();
    }
};

constexpr double kUnit = 0.025 / 25.4 * 600;  // device units per plotter unit

// PE's encoding of a whole number: the sign in the lowest bit, then digits
// of 6 (8-bit) or 5 (7-bit) bits, lowest first, the last one marked.
std::string Encode(long v, bool sevenBit) {
    unsigned long n = static_cast<unsigned long>(v < 0 ? -v : v) * 2 + (v < 0);
    int bits = sevenBit ? 5 : 6;
    unsigned long base = 1ul << bits;
    std::string out;
    while (n >= base) {
        out.push_back(static_cast<char>(63 + (n % base)));
        n /= base;
    }
    out.push_back(static_cast<char>((sevenBit ? 95 : 191) + n));
    return out;
}

}  // namespace

TEST(HpglDraw, WindowClipsAndTheNextLineStartsAtTheTarget) {
    TempFolder f;
    Result r = Convert(f, "IN;IW0,0,1000,1000;PU-1000,500;PD2000,500;PD0,0;");
    ASSERT_EQ(r.pages.size(), 1u);
    std::vector<Page::Seg> drawn;
    for (const auto& s : r.pages[0].Lines())
        if (s.x0 != s.x1 || s.y0 != s.y1) drawn.push_back(s);
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_NEAR(std::abs(drawn[0].x1 - drawn[0].x0), 1000 * kUnit, 2) << "only the part inside the window";
    EXPECT_EQ(drawn[0].y0, drawn[0].y1);
    // From (2000, 500) to (0, 0): it enters the window at (1000, 250).
    EXPECT_NEAR(std::abs(drawn[1].y1 - drawn[1].y0), 250 * kUnit, 2);
    EXPECT_NEAR(std::abs(drawn[1].x1 - drawn[1].x0), 1000 * kUnit, 2);
    // A line wholly outside is not drawn; the window follows later scaling.
    Result out = Convert(f, "IN;IW0,0,1000,1000;PU2000,2000;PD3000,2000;PU;PA0,0;PD10,10;");
    ASSERT_EQ(out.pages.size(), 1u);
    for (const auto& s : out.pages[0].Lines()) EXPECT_LE(std::abs(s.x1 - s.x0), 10 * kUnit + 1);
}

TEST(HpglDraw, ArcsMoveWithThePenUpAndEndOnTheCircle) {
    Direct up("PA1000,0;AA0,0,90;");
    EXPECT_EQ(up.c.PenX(), 0);
    EXPECT_EQ(up.c.PenY(), 1000000);
    EXPECT_FALSE(up.c.PageDrawn());
    Direct down("PA1000,0;PD;AA0,0,90;");
    EXPECT_NEAR(down.c.PenX(), 0, 2);
    EXPECT_NEAR(down.c.PenY(), 1000000, 2);
    EXPECT_TRUE(down.c.PageDrawn());
    // A steep radius keeps its length: the pen stays on its circle.
    Direct steep("PA100,1000;AA0,0,0;");
    EXPECT_NEAR(std::hypot(double(steep.c.PenX()), double(steep.c.PenY())), std::hypot(100000.0, 1000000.0), 2000);
    Direct rel("PA1000,0;PD;AR-1000,0,-90;");
    EXPECT_NEAR(rel.c.PenY(), -1000000, 2);
    // In polygon mode an arc from 350 degrees through 30 degrees adds its chords,
    // crossing 0 degrees, not one chord from start to end.
    Direct poly("PU985,-174;PM0;PD;AA0,0,30;PM2;");
    const auto& buf = poly.c.PolygonBuffer();
    std::vector<double> lengths;
    for (size_t i = 0; i + 1 < buf.size(); i += 2)
        if (!(buf[i + 1].z > 0)) lengths.push_back(std::hypot(buf[i + 1].x - buf[i].x, buf[i + 1].y - buf[i].y));
    ASSERT_FALSE(lengths.empty());
    lengths.pop_back();  // PM2's closing edge
    EXPECT_GE(lengths.size(), 41u);
    EXPECT_LE(lengths.size(), 44u);
    double longest = *std::max_element(lengths.begin(), lengths.end());
    EXPECT_LT(longest, 25 * 2 * M_PI / 500 * 1.1) << "no edge longer than a 0.72 degree chord of the 25 mm circle";
}

TEST(HpglDraw, CirclesWithThePenUpAndEllipsesUnderUnequalScales) {
    TempFolder f;
    Result r = Convert(f, "IN;PA1000,1000;CI500;");
    ASSERT_EQ(r.error, 0);
    auto arcs = r.pages[0].Of(EMR_ARC);
    ASSERT_EQ(arcs.size(), 1u);
    EXPECT_TRUE(r.pages[0].Lines().empty());
    EXPECT_NEAR(std::abs(arcs[0]->I(16) - arcs[0]->I(8)), 1000 * kUnit, 2);
    EXPECT_NEAR(std::abs(arcs[0]->I(20) - arcs[0]->I(12)), 1000 * kUnit, 2);
    Result e = Convert(f, "IN;IP0,0,4000,2000;SC0,100,0,100;PA50,50;CI10;");
    auto ea = e.pages[0].Of(EMR_ARC);
    ASSERT_EQ(ea.size(), 1u);
    EXPECT_NEAR(std::abs(ea[0]->I(16) - ea[0]->I(8)), 800 * kUnit, 2);
    EXPECT_NEAR(std::abs(ea[0]->I(20) - ea[0]->I(12)), 400 * kUnit, 2);
}

TEST(HpglDraw, CurvesRectanglesAndWedges) {
    TempFolder f;
    struct Case {
        const char* what;
        const char* text;
        size_t lines;
    };
    const Case cases[] = {
        {"a Bezier curve is 5 chords", "IN;PD;BZ0,1000,1000,1000,1000,0;", 5},
        {"two curves", "IN;PD;BZ0,1000,1000,1000,1000,0,1000,-1000,2000,-1000,2000,0;", 10},
        {"an outlined rectangle", "IN;PU100,100;EA500,700;", 4},
        {"a relative outlined rectangle", "IN;PU100,100;ER400,600;", 4},
        {"a wedge of 18 chords", "IN;PU1000,1000;EW100,0,90;", 20},
        {"a wedge whose sweep is no multiple of the chord", "IN;PU1000,1000;EW100,0,92,10;", 12},
        {"a chord of 0 counts as 5", "IN;PU1000,1000;EW100,0,90,0;", 20},
    };
    for (const Case& k : cases) {
        Result r = Convert(f, k.text);
        ASSERT_EQ(r.pages.size(), 1u) << k.what;
        size_t n = 0;
        for (const auto& s : r.pages[0].Lines()) n += s.x0 != s.x1 || s.y0 != s.y1;
        EXPECT_EQ(n, k.lines) << k.what;
    }
    EXPECT_EQ(Convert(f, "IN;PU1000,1000;WG100,0,90,200;").error, 13) << "a chord above 120 degrees draws nothing";
    EXPECT_EQ(Convert(f, "IN;PU1000,1000;EW100,0,90,121;").error, 13);
    Result wg = Convert(f, "IN;PU1000,1000;WG100,0,90;");
    ASSERT_EQ(wg.pages.size(), 1u);
    ASSERT_EQ(wg.pages[0].Of(EMR_POLYGON).size(), 1u);
    EXPECT_EQ(wg.pages[0].Of(EMR_POLYGON)[0]->U(24), 21u) << "centre, 19 points on the circle, centre";
}

TEST(HpglDraw, PolygonModeMakesOnePolyPolygonOfTheSubpaths) {
    TempFolder f;
    Result r = Convert(f, "IN;PA0,0;PM0;PD1000,0,1000,1000,0,1000;PM1;PU200,200;PD800,200,800,800,200,800;PM2;FP;");
    ASSERT_EQ(r.error, 0);
    auto pp = r.pages[0].Of(EMR_POLYPOLYGON);
    ASSERT_EQ(pp.size(), 1u);
    EXPECT_EQ(pp[0]->U(24), 2u);
    EXPECT_EQ(pp[0]->U(32), 5u);
    EXPECT_EQ(pp[0]->U(36), 5u);
    // Alternate filling leaves the inner square a hole.
    Picture pic = Play(r.pages[0].bits, 100);
    ASSERT_GT(pic.width, 0);
    EXPECT_TRUE(pic.At(pic.width / 10, pic.height / 2));
    EXPECT_FALSE(pic.At(pic.width / 2, pic.height / 2));
    // EP outlines the same subpaths; before any PM it draws nothing.
    Result ep = Convert(f, "IN;PA0,0;PM0;PD1000,0,1000,1000;PM2;EP;");
    ASSERT_EQ(ep.pages.size(), 1u);
    EXPECT_EQ(ep.pages[0].Lines().size(), 3u);
    EXPECT_EQ(Convert(f, "IN;PA0,0;EP;").error, 13);
    EXPECT_EQ(Convert(f, "IN;PA0,0;FP;").error, 13);
}

TEST(HpglDraw, EdgesMadeWithThePenUpBoundTheFillButAreNotEdged) {
    TempFolder f;
    struct Case {
        const char* plot;
        size_t lines;  // what EP draws
    };
    const Case cases[] = {
        // An open path: PU before PM2 makes the closing edge a pen-up one.
        {"IN;PA0,0;PM0;PD;PA1000,0,1000,1000,0,1000;PU;PM2;EP;", 3},
        // A pen-up move inside the polygon: the path goes on after it.
        {"IN;PA0,0;PM0;PD;PA1000,0;PU;PA1000,1000;PD;PA0,1000;PM2;EP;", 3},
        // PM2 with the pen down closes the path with a drawn edge.
        {"IN;PA0,0;PM0;PD;PA1000,0,1000,1000,0,1000;PM2;PU;EP;", 4},
        // Only pen-up edges: nothing to stroke.
        {"IN;PA0,0;PM0;PA1000,0,1000,1000;PM2;EP;", 0},
    };
    for (const Case& c : cases) {
        Result r = Convert(f, c.plot);
        size_t lines = 0;
        for (const Page& p : r.pages)
            for (const auto& s : p.Lines()) lines += s.x0 != s.x1 || s.y0 != s.y1;
        EXPECT_EQ(lines, c.lines) << c.plot;
        for (const Page& p : r.pages)
            for (const auto& s : p.Lines())
                EXPECT_FALSE(s.x0 != s.x1 && s.y0 != s.y1) << c.plot << ": a diagonal";
    }
    // FP fills the whole polygon, its pen-up edges included.
    Result fill = Convert(f, "IN;PA0,0;PM0;PD;PA1000,0,1000,1000;PU;PA0,1000;PM2;FP;");
    ASSERT_EQ(fill.pages.size(), 1u);
    auto polygons = fill.pages[0].Of(EMR_POLYGON);
    ASSERT_EQ(polygons.size(), 1u);
    EXPECT_EQ(polygons[0]->U(24), 5u) << "four corners and the start again";
}

TEST(HpglDraw, ShadedFillsAndTransparency) {
    TempFolder f;
    struct Case {
        const char* text;
        COLORREF brush;
        bool masked;
    };
    const Case cases[] = {
        {"IN;SP2;FT10,30;RA1000,1000;", RGB(255, 178, 178), true},
        {"IN;SP2;FT10,30;TR0;RA1000,1000;", RGB(255, 178, 178), false},
        {"IN;SP2;FT10,30;TR1;RA1000,1000;", RGB(255, 178, 178), true},
        {"IN;SP2;FT;RA1000,1000;", RGB(255, 0, 0), false},
        {"IN;SP5;FT10;RR1000,1000;", RGB(127, 127, 255), true},
        {"IN;SP2;FT3,5,45;RA1000,1000;", RGB(255, 0, 0), false},
    };
    for (const Case& k : cases) {
        Result r = Convert(f, k.text);
        ASSERT_EQ(r.pages.size(), 1u) << k.text;
        const Page& p = r.pages[0];
        auto brushes = p.Of(EMR_CREATEBRUSHINDIRECT);
        ASSERT_EQ(brushes.size(), 1u) << k.text;
        EXPECT_EQ(brushes[0]->U(16), k.brush) << k.text;
        // The raster operation in force when the polygon is recorded.
        int rop = R2_COPYPEN;
        for (const Record& rec : p.records) {
            if (rec.type == EMR_SETROP2) rop = rec.I(8);
            if (rec.type == EMR_POLYGON) break;
        }
        EXPECT_EQ(rop == R2_MASKPEN, k.masked) << k.text;
    }
    // Masking keeps what lies below: a black line under a light fill stays black.
    Result over = Convert(f, "IN;SP1;PU0,500;PD1000,500;SP2;FT10,30;PU0,0;RA1000,1000;");
    ASSERT_EQ(over.pages.size(), 1u);
    int mid = static_cast<int>(500 * kUnit);
    EXPECT_EQ(PlayColourAt(over.pages[0].bits, mid, mid), RGB(0, 0, 0));
    EXPECT_EQ(PlayColourAt(over.pages[0].bits, mid, mid / 2), RGB(255, 178, 178));
    Result copied = Convert(f, "IN;SP1;PU0,500;PD1000,500;SP2;FT10,30;TR0;PU0,0;RA1000,1000;");
    EXPECT_EQ(PlayColourAt(copied.pages[0].bits, mid, mid), RGB(255, 178, 178));
}

TEST(HpglDraw, EncodedPolylinesGiveThePointsOfPaAndPr) {
    TempFolder f;
    Result plain = Convert(f, "IN;PU100,200;PD;PR300,-50,-20,400;PU;PA900,900;PD;PR10,10;");
    auto want = plain.pages.at(0).Lines();
    // 8-bit, 7-bit, and with 2 fractional bits (the numbers 4 times larger).
    for (int variant = 0; variant < 3; ++variant) {
        bool seven = variant == 1;
        int scale = variant == 2 ? 4 : 1;
        auto e = [&](long v) { return Encode(v * scale, seven); };
        std::string pe = std::string("IN;PE") + (seven ? "7" : "") + (variant == 2 ? ">" + Encode(2, seven) : "") +
                         "<" + e(100) + e(200) + e(300) + e(-50) + e(-20) + e(400) + "<=" + e(900) + e(900) + e(10) +
                         e(10) + ";";
        Result r = Convert(f, pe);
        ASSERT_EQ(r.pages.size(), 1u) << variant;
        auto got = r.pages[0].Lines();
        ASSERT_EQ(got.size(), want.size()) << variant;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].x0, want[i].x0) << variant << " segment " << i;
            EXPECT_EQ(got[i].y1, want[i].y1) << variant << " segment " << i;
            EXPECT_EQ(got[i].x1, want[i].x1) << variant << " segment " << i;
        }
    }
    // A pen selection inside PE.
    Direct pen("PE:" + Encode(3, false) + ";");
    EXPECT_EQ(pen.c.CurrentPen(), 3);
}
