// The centre-line road from raster to entities: the width a line carries, the
// layers it lands on, and the node cases of the join pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <utility>

#include "common/tmemfile.h"
#include "raster/rasterclean.h"
#include "tests/raster/cleantest.h"
#include "tests/vectorize/centreline/centretest.h"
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
