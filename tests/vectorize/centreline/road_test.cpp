// The centre-line road from raster to entities: the width a line carries, the
// layers it lands on, and the node cases of the join pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/tmemfile.h"
#include "raster/rasterclean.h"
#include "tests/raster/cleantest.h"
#include "tests/vectorize/centreline/centretest.h"
#include "vector/entcircle.h"
#include "vector/entline.h"
#include "vector/layer.h"
#include "vector/vdb.h"
#include "vector/vglobals.h"
#include "vectorize/centreline.h"
#include "vectorize/curvefit.h"
#include "vectorize/trace.h"
#include "vectorize/vectorizer.h"

namespace {

class Road : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterRasterTracer();
        RegisterVdbVectorizer();
        RegisterCurveKinds();
    }
    // Traces and vectorises; the entities.
    std::vector<CEntity*> Vectorize(CTRaster& r, CVSettings& set) { return Vectorize(vdb, r, set); }
    static std::vector<CEntity*> Vectorize(CQZVdb& vdb, CTRaster& r, CVSettings& set) {
        std::unique_ptr<CMemFile> traced(RasterTrace(r, nullptr, &set));
        EXPECT_TRUE(traced);
        if (!traced) return {};
        EXPECT_GT(vdb.Vectorize(traced.get(), &set, r.GetSize().cy, r.GetSize().cx), 0);
        std::vector<CEntity*> out;
        CObList* list = vdb.GetEntityList();
        for (POSITION pos = list->GetHeadPosition(); pos;) out.push_back(static_cast<CEntity*>(list->GetNext(pos)));
        return out;
    }
    static CString LayerName(CQZVdb& vdb, const CEntity* e) {
        CLayer* layer = vdb.GetLayer(e->m_nLayer);
        return layer ? layer->GetName() : CString("?");
    }
    CQZVdb vdb;
};

// A straight stroke with square-cut ends is one open centre-line record and
// one line entity on the drawn centre line from end to end, of the width its
// record's k gives ((2k + 1) pixels at s / 100 each).
//
// The skeleton follows the pixel centres of the drawn line, so the entity
// must too: a line whose ink covers whole rows or columns lies on the middle
// of them, half a pixel inside its outline's corners, not on a corner row.
// At a thick line's cut the distance ridge runs from the middle of the cut
// into both of its corners and the skeleton keeps one of those diagonals:
// the entity may stop short of a cut by about half the width, where the
// ridge along the middle ends, but not bend aside.
TEST_F(Road, StraightStrokeIsOneLineOnItsCentreLine) {
    struct Case {
        const char* name;
        double x0, y0, x1, y1;  // the drawn centre line, pixels, y down
        double width;
        double aside;  // how far the entity's ends may lie off the drawn centre line
        int k;         // the record's half width, and no node on it; -1 not checked
        int wd = 0;    // the entities' width, 1/100 mm; 0 not checked
    };
    const Case cases[] = {
        // Rows 40..44: the middle is y = 42.5; 2k + 1 = 7 px is 59 / 100 mm.
        {"across, 5 px", 50, 42.5, 350, 42.5, 5, 1.0, 3, 59},
        {"across, 1 px", 30, 40.5, 330, 40.5, 1, 0.25, -1},
        {"across, 3 px", 30, 40.5, 330, 40.5, 3, 0.25, -1},
        {"down, 1 px", 60.5, 20, 60.5, 180, 1, 0.25, -1},
        {"down, 3 px", 60.5, 20, 60.5, 180, 3, 0.25, -1},
        // Its square ends turn the skeleton's last steps a pixel aside.
        {"slanted, 3 px", 40, 30, 340, 170, 3, 0.25, -1},
        {"across, 9 px", 40, 60.5, 340, 60.5, 9, 1.0, -1},
        {"down, 7 px", 100.5, 20, 100.5, 280, 7, 1.0, -1},
        {"shallow, 9 px", 40, 80, 340, 170, 9, 1.0, -1},
        {"steep, 7 px", 60, 20, 180, 280, 7, 1.0, -1},
        {"falling, 9 px", 40, 250, 330, 60, 9, 1.0, -1},
        {"falling steeply, 5 px", 100, 280, 190, 30, 5, 1.0, -1},
    };
    const double s = 254000.0 / 300;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CVSettings set = MorvalenSet(300);
        CTRaster traced(300, 0, 400, 300);
        StrokeLine(traced, c.x0, c.y0, c.x1, c.y1, c.width);
        const auto rec = Centrelines(TraceThrough(traced, set));
        ASSERT_EQ(rec.size(), 1u);
        EXPECT_EQ(rec[0].type & 1, 0);  // open
        if (c.k >= 0) {
            EXPECT_EQ(rec[0].type & 7, 0);  // no node either
            EXPECT_EQ(rec[0].HalfWidth(), c.k);
        }

        CQZVdb fresh;
        CTRaster r(300, 0, 400, 300);
        StrokeLine(r, c.x0, c.y0, c.x1, c.y1, c.width);
        const auto entities = Vectorize(fresh, r, set);
        ASSERT_EQ(entities.size(), 1u);
        auto* line = dynamic_cast<CEntityLine*>(entities[0]);
        ASSERT_TRUE(line);
        // The width the vector creation gave the line's entities (1/100 mm).
        EXPECT_EQ(GetVectorState().width, int((2 * rec[0].HalfWidth() + 1) * (s / 100)));
        if (c.wd) {
            EXPECT_EQ(GetVectorState().width, c.wd);
        }
        const double dx = c.x1 - c.x0, dy = c.y1 - c.y0, len = std::hypot(dx, dy);
        double at[2];  // along the drawn line, pixels from its start
        int i = 0;
        for (CPoint p : {line->m_ptStart, line->m_ptEnd}) {
            const double x = p.x / s - c.x0, y = p.y / s - c.y0;
            EXPECT_LE(std::fabs(x * dy - y * dx) / len, c.aside) << "aside at " << p.x / s << ", " << p.y / s;
            at[i++] = (x * dx + y * dy) / len;
        }
        // The last pixel centres lie half a pixel inside the cuts.
        if (at[0] > at[1]) std::swap(at[0], at[1]);
        EXPECT_GE(at[0], -1.0);
        EXPECT_LE(at[0], c.width / 2 + 1.5);
        EXPECT_LE(at[1], len + 1);
        EXPECT_GE(at[1], len - c.width / 2 - 1.5);
    }
}

// The thinning wears a skeleton down from a square-cut end by about the half
// width, and an unmarked end by one pixel more: the free ends are lengthened
// again, so a line ends within a pixel of where its ink ends, plus that one
// pixel.
TEST_F(Road, AStraightLineEndsWhereItsInkEnds) {
    const double s = 254000.0 / 300;
    for (int w : {1, 2, 3, 4, 5, 7, 9})
        for (bool down : {false, true}) {
            SCOPED_TRACE(std::to_string(w) + (down ? " pixels, down" : " pixels, across"));
            // Whole rows or columns of ink from 40 to 250 along the line.
            const double middle = 100 + (w % 2 ? 0.5 : 0.0);
            CQZVdb fresh;
            CTRaster r(300, 0, 300, 300);
            if (down)
                FillBox(r, 100 - w / 2, 40, w, 210);
            else
                FillBox(r, 40, 100 - w / 2, 210, w);
            CVSettings set = MorvalenSet(300);
            const auto entities = Vectorize(fresh, r, set);
            ASSERT_EQ(entities.size(), 1u);
            auto* line = dynamic_cast<CEntityLine*>(entities[0]);
            ASSERT_TRUE(line);
            double ends[2] = {(down ? line->m_ptStart.y : line->m_ptStart.x) / s,
                              (down ? line->m_ptEnd.y : line->m_ptEnd.x) / s};
            if (ends[0] > ends[1]) std::swap(ends[0], ends[1]);
            EXPECT_NEAR(ends[0], 40, 2);
            EXPECT_NEAR(ends[1], 250, 2);
            EXPECT_NEAR((down ? line->m_ptStart.x : line->m_ptStart.y) / s, middle, 0.6);
        }
}

// At a slanted line's square cut the skeleton forks short of the cut into
// its two corners (about the half width inside, more at a slant than across
// an axis), and the spurs into the corners go as noise: the line must still
// go on to its cut, along its own line, not stop at the fork nor lean
// towards the corner that one of the spurs went to. Lines of the widths and
// angles of a drawing, 150 pixels at 300 dpi; each end within the two
// pixels of a centre-line end and within a pixel of the drawn line. A line a
// pixel wide has no cut to fork at, but the thinning must not wear its
// bridged diagonal down from the lower end either, slanting either way.
TEST_F(Road, SlantedLinesEndAtTheirSquareCuts) {
    struct Case {
        int dpi;
        double degrees;
        std::vector<int> widths;
    };
    const Case cases[] = {
        {300, 45, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {400, 45, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {300, 135, {1, 2, 3}},
        {300, 20, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {400, 20, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
    };
    for (const Case& c : cases)
        for (int w : c.widths) {
            SCOPED_TRACE(std::to_string(w) + " px at " + std::to_string(int(c.degrees)) + " degrees, " +
                         std::to_string(c.dpi) + " dpi");
            const double s = 254000.0 / c.dpi, half = 75.0 * c.dpi / 300;
            const double a = c.degrees * 3.14159265358979323846 / 180;
            const double dx = half * std::cos(a), dy = -half * std::sin(a);
            const double x0 = 150 - dx, y0 = 150 - dy, x1 = 150 + dx, y1 = 150 + dy;
            CQZVdb fresh;
            CTRaster r(c.dpi, 0, 300, 300);
            StrokeLine(r, x0, y0, x1, y1, w);
            CVSettings set = MorvalenSet(c.dpi);
            set.details = 10;
            const auto entities = Vectorize(fresh, r, set);
            ASSERT_EQ(entities.size(), 1u);
            auto* line = dynamic_cast<CEntityLine*>(entities[0]);
            ASSERT_TRUE(line);
            const double len = 2 * half;
            for (CPoint p : {line->m_ptStart, line->m_ptEnd}) {
                const double x = p.x / s, y = p.y / s;
                EXPECT_LE(std::fabs((x - x0) * (y1 - y0) - (y - y0) * (x1 - x0)) / len, 1.0)
                        << "aside at " << x << ", " << y;
                EXPECT_LE(std::min(std::hypot(x - x0, y - y0), std::hypot(x - x1, y - y1)), 2.0)
                        << "short at " << x << ", " << y;
            }
        }
}

// Where a line turns a corner the skeleton cuts it by a pixel or more: the
// lines on either side must still meet at the drawn corner, in an open
// record (an L, a U) as in a closed one whose start lies at a corner (a
// frame).
TEST_F(Road, LinesTurningACornerMeetAtTheCorner) {
    const double s = 254000.0 / 300;
    struct Case {
        const char* name;
        bool top, left, right, bottom;
        int lines;
    };
    const Case cases[] = {
        {"L", true, true, false, false, 2},
        {"U", true, true, true, false, 3},
        {"frame", true, true, true, true, 4},
    };
    for (const Case& c : cases)
        for (int w : {3, 5, 7}) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(w) + " px");
            // Centre lines on the pixel rows and columns 50 and 250.
            CQZVdb fresh;
            CTRaster r(300, 0, 300, 300);
            const int h = w / 2;
            if (c.top) FillBox(r, 50 - h, 50 - h, 200 + w, w);
            if (c.bottom) FillBox(r, 50 - h, 250 - h, 200 + w, w);
            if (c.left) FillBox(r, 50 - h, 50 - h, w, 200 + w);
            if (c.right) FillBox(r, 250 - h, 50 - h, w, 200 + w);
            CVSettings set = MorvalenSet(300);
            const auto entities = Vectorize(fresh, r, set);
            ASSERT_EQ(int(entities.size()), c.lines);
            for (CEntity* e : entities) {
                auto* line = dynamic_cast<CEntityLine*>(e);
                ASSERT_TRUE(line);
                for (CPoint p : {line->m_ptStart, line->m_ptEnd})
                    for (double cx : {50.5, 250.5})
                        for (double cy : {50.5, 250.5}) {
                            // Where two sides meet.
                            const bool across = cy < 100 ? c.top : c.bottom, down = cx < 100 ? c.left : c.right;
                            if (across && down && std::hypot(p.x / s - cx, p.y / s - cy) < 6) {
                                EXPECT_NEAR(p.x / s, cx, 0.75) << "corner " << cx << ", " << cy;
                                EXPECT_NEAR(p.y / s, cy, 0.75) << "corner " << cx << ", " << cy;
                            }
                        }
            }
        }
}

// The thinning wears a dot down to one pixel and the noise length (10 steps
// at 300 dpi) is longer than any centre-line a dot leaves; the dots of a
// colon must still come out, as the outline road keeps them, while specks of
// a pixel or two go.
TEST_F(Road, DotsAreKeptAndSpecksGo) {
    const double s = 254000.0 / 300;
    struct Case {
        int w, h;
        bool kept;
    };
    for (const Case c : {Case{5, 5, true}, Case{5, 6, true}, Case{4, 4, true}, Case{3, 3, true}, Case{7, 7, true},
                         Case{1, 1, false}, Case{2, 2, false}, Case{2, 1, false}}) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        CQZVdb fresh;
        CTRaster r(300, 0, 100, 100);
        FillBox(r, 50, 50, c.w, c.h);
        CVSettings set = MorvalenSet(300);
        std::unique_ptr<CMemFile> traced(RasterTrace(r, nullptr, &set));
        ASSERT_TRUE(traced);
        fresh.Vectorize(traced.get(), &set, 100, 100);
        CObList* list = fresh.GetEntityList();
        ASSERT_EQ(list->GetCount(), c.kept ? 1 : 0);
        if (!c.kept) continue;
        // On the dot, within a pixel.
        auto* line = dynamic_cast<CEntityLine*>(static_cast<CEntity*>(list->GetHead()));
        ASSERT_TRUE(line);
        for (CPoint p : {line->m_ptStart, line->m_ptEnd}) {
            EXPECT_NEAR(p.x / s, 50 + c.w / 2.0, c.w / 2.0 + 1);
            EXPECT_NEAR(p.y / s, 50 + c.h / 2.0, c.h / 2.0 + 1);
        }
    }
}

// The distance the width is traced with counts chessboard steps, which
// reach farther across a slanted line than across an axis-parallel one: a
// line's traced width must not shrink with its angle. Allowed: the odd
// widths 2k - 1 (a pixel) and half a step of the entity's 1/10 mm field.
TEST_F(Road, SlantedLinesKeepTheirTracedWidth) {
    const double tenth = 300 / 254.0;  // pixels of 1/10 mm
    for (double w : {6.0, 8.0})
        for (double degrees : {0.0, 45.0}) {
            SCOPED_TRACE(std::to_string(int(w)) + " px at " + std::to_string(int(degrees)));
            CQZVdb fresh;
            CTRaster r(300, 0, 300, 300);
            const double a = degrees * 3.14159265358979323846 / 180, dx = 100 * std::cos(a), dy = 100 * std::sin(a);
            StrokeLine(r, 150 - dx, 150 + dy, 150 + dx, 150 - dy, w);
            CVSettings set = MorvalenSet(300);
            const auto entities = Vectorize(fresh, r, set);
            ASSERT_EQ(entities.size(), 1u);
            EXPECT_NEAR(entities[0]->GetLineWidth() * tenth, w, 1 + tenth / 2);
        }
}

// A ring a few pixels wide is one closed centre-line and must be one circle
// on its drawn centre circle, not a chain of arcs, at details 10.
TEST_F(Road, ThinRingsAreOneCircle) {
    struct Case {
        double radius, width, cx, cy;
    };
    // The two first rings' skeletons wander enough that a circle through a
    // few of their points misses others by more than the details allow.
    const Case cases[] = {
        {35, 2, 100.5, 100.3}, {50, 3, 100.25, 100.15}, {40, 3, 100, 100},
        {30, 1, 100.3, 99.6},  {60, 5, 100, 100},       {70, 7, 100.2, 100.7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("radius " + std::to_string(c.radius) + ", width " + std::to_string(c.width) + " at " +
                     std::to_string(c.cx) + ", " + std::to_string(c.cy));
        CQZVdb fresh;
        CTRaster r(300, 0, 200, 200);
        StrokeCircle(r, c.cx, c.cy, c.radius, c.width);
        CVSettings set = MorvalenSet(300);
        set.details = 10;
        const auto entities = Vectorize(fresh, r, set);
        EXPECT_EQ(entities.size(), 1u);
        if (entities.empty()) continue;
        const auto* circle = dynamic_cast<const CEntityCircle*>(entities[0]);
        EXPECT_TRUE(circle) << "kind " << entities[0]->GetTypeCode();
        if (!circle) continue;
        const double s = 254000.0 / 300;
        EXPECT_NEAR(circle->m_nRadius / s, c.radius, 1);
        EXPECT_NEAR(circle->m_ptCentre.x / s, c.cx, 1);
        EXPECT_NEAR(circle->m_ptCentre.y / s, c.cy, 1);  // world y runs down the rows
    }
}

// The traced width comes from the ink's runs through the line, not from
// the whole-pixel distance k: every width at every angle, and a ring's, is
// within a pixel of the drawn one (and half a step of the entity's 1/10 mm
// field), where (2k - 1) pixels across the slant reach only a few widths.
TEST_F(Road, TracedWidthsFollowTheDrawnWidthAtEveryAngle) {
    const double tenth = 300 / 254.0;  // pixels of 1/10 mm
    for (int w = 2; w <= 9; ++w) {
        for (double degrees : {20.0, 45.0, 70.0}) {
            SCOPED_TRACE(std::to_string(w) + " px at " + std::to_string(int(degrees)));
            CQZVdb fresh;
            CTRaster r(300, 0, 300, 300);
            const double a = degrees * 3.14159265358979323846 / 180, dx = 100 * std::cos(a), dy = 100 * std::sin(a);
            StrokeLine(r, 150 - dx, 150 + dy, 150 + dx, 150 - dy, w);
            CVSettings set = MorvalenSet(300);
            set.details = 10;
            const auto entities = Vectorize(fresh, r, set);
            ASSERT_EQ(entities.size(), 1u);
            EXPECT_NEAR(entities[0]->GetLineWidth() * tenth, w, 1 + tenth / 2);
        }
        SCOPED_TRACE("a ring " + std::to_string(w) + " px wide");
        CQZVdb fresh;
        CTRaster r(300, 0, 200, 200);
        StrokeCircle(r, 100.3, 99.6, 60, w);
        CVSettings set = MorvalenSet(300);
        set.details = 10;
        const auto entities = Vectorize(fresh, r, set);
        ASSERT_EQ(entities.size(), 1u);
        EXPECT_NEAR(entities[0]->GetLineWidth() * tenth, w, 1 + tenth / 2);
    }
}

TEST_F(Road, LayersFollowTheTracedWidth) {
    // The fitting adapts to (2k + 1) pixels at 8.47 / 100 mm: 3 px -> k 2 ->
    // 42; 7 px -> k 4 -> 76; 9 px -> k 5 -> 93, or to the rule's width. The
    // rules compare the traced 2k - 1 pixels (3 px 25, 7 px 59, 9 px 76), and
    // the entities carry the rule's width, or the traced one without a rule,
    // in 1/10 mm.
    struct Case {
        int thickness;  // pixels drawn
        bool oneRule;   // only a rule "Thin" up to 45 instead of the set's rules
        const char* layer;
        int width;      // 1/100 mm the vector creation fits with
        int lineWidth;  // 1/10 mm the entities carry
    };
    const Case cases[] = {
        {3, false, "1 meter", 20, 2},
        {7, false, "5 meter", 50, 5},
        {9, true, "", 93, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.thickness);
        CQZVdb fresh;
        CTRaster r(300, 0, 300, 60);
        FillBox(r, 20, 20, 250, c.thickness);
        CVSettings set = ContourSet(300);
        if (c.oneRule) {
            set.RemoveAllLayers();
            set.SetLayer("Thin", 45, 10, 255);
        }
        const auto entities = Vectorize(fresh, r, set);
        ASSERT_EQ(entities.size(), 1u);
        if (*c.layer)
            EXPECT_EQ(LayerName(fresh, entities[0]), CString(c.layer));
        else
            EXPECT_EQ(entities[0]->m_nLayer, 0);
        EXPECT_EQ(GetVectorState().width, c.width);
        EXPECT_EQ(entities[0]->GetLineWidth(), c.lineWidth);
    }
}

}  // namespace
