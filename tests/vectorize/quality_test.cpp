// The vectoriser against an independent reference: a sheet that cairo drew,
// with the outlines it drew. Every entity must lie near an outline, nearly all
// of the outline length must have an entity near it, and the simple shapes
// must come out as their own kinds of entity.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "common/tmemfile.h"
#include "raster/rasterclean.h"
#include "raster/traster.h"
#include "tests/vectorize/entitysamples.h"
#include "tests/vectorize/sheetgen.h"
#include "vector/entarc.h"
#include "vector/entbezier.h"
#include "vector/entcircle.h"
#include "vector/entline.h"
#include "vector/vdb.h"
#include "vectorize/curvefit.h"
#include "vectorize/trace.h"
#include "vectorize/tracesettings.h"
#include "vectorize/vectorizer.h"

namespace {

// Checks both directions: samples of each entity are measured against the cairo outlines, then the
// outlines against the drawn entities. The first pass alone would accept a result that lost half
// the sheet, the second alone one full of stray lines.
TEST(Quality, EntitiesFollowTheOutlinesCairoDrew) {
    const Sheet sheet = DrawQualitySheet();
    CTRaster raster(sheet.dpi, 0, sheet.width, sheet.height);
    // Copies row by row because source and raster each have their own row addressing. Each raster
    // row must hold at least stride bytes. The size_t casts keep the offset product out of int
    // arithmetic.
    for (int y = 0; y < sheet.height; ++y)
        std::memcpy(raster.GetPage()->RowPtr(y), &sheet.bits[size_t(y) * size_t(sheet.stride)], size_t(sheet.stride));
    RegisterRasterTracer();
    RegisterVdbVectorizer();
    RegisterCurveKinds();
    CVSettings set;
    set.details = 10;
    set.nois = 5;
    set.lines = 20;
    set.maxradie = 100;
    std::unique_ptr<CMemFile> traced(RasterTrace(raster, nullptr, &set));
    ASSERT_TRUE(traced);
    CQZVdb vdb;
    const int count = vdb.Vectorize(traced.get(), &set, sheet.height, sheet.width);
    // With no entities the distance check below would pass on nothing and the mean would divide by
    // zero samples, so stop here.
    ASSERT_GT(count, 0);
    // Entity units per pixel, at 254000 units to the inch: a 254 dpi sheet gives 1000. Dividing
    // entity coordinates by s gives pixels, the unit of the outlines and of near.
    const double s = 254000.0 / sheet.dpi;
    const double near = FitTolerance(set.details, set.dpi) + 1;  // f + 1 = 2.5 pixels

    Grid outlines;
    for (const SheetShape& shape : sheet.shapes)
        for (const auto& poly : shape.outlines)
            for (size_t i = 0; i < poly.size(); ++i) outlines.AddSegment(poly[i], poly[(i + 1) % poly.size()]);

    std::vector<CEntity*> entities;
    CObList* list = vdb.GetEntityList();
    // GetNext returns the current element and moves pos on; pos turns null after the last one.
    for (POSITION pos = list->GetHeadPosition(); pos;) entities.push_back(static_cast<CEntity*>(list->GetNext(pos)));
    ASSERT_EQ(int(entities.size()), count);

    Grid drawn;
    double sum = 0, largest = 0;
    size_t samples = 0;
    int far = 0;
    std::map<UINT, int> kinds;
    for (CEntity* e : entities) {
        ++kinds[e->GetTypeCode()];
        const std::vector<SheetPoint> pts = Samples(e, s);
        double worst = 0;
        for (size_t i = 0; i < pts.size(); ++i) {
            const double d = outlines.Nearest(pts[i], 2 * near);
            worst = std::max(worst, d);
            sum += d;
            ++samples;
            // Consecutive samples become the segments for the coverage check; the first sample has
            // no predecessor.
            if (i) drawn.AddSegment(pts[i - 1], pts[i]);
        }
        largest = std::max(largest, worst);
        // One stray sample is enough to count the whole entity as far.
        if (worst > near) {
            ++far;
            if (std::getenv("QUALITY_DEBUG") && !pts.empty())  // where, for a look at the sheet
                std::printf("far %u at %.0f,%.0f to %.0f,%.0f worst %.2f n %zu\n", e->GetTypeCode(), pts[0].x, pts[0].y,
                            pts.back().x, pts.back().y, worst, pts.size());
        }
    }
    EXPECT_EQ(far, 0) << "entities farther than f + 1 from every outline";

    // Totals over all outlines, so a small shape missed entirely may still fit in the 2 %
    // allowance.
    double length = 0, covered = 0;
    for (const SheetShape& shape : sheet.shapes)
        for (const auto& poly : shape.outlines)
            for (size_t i = 0; i < poly.size(); ++i)
                AddCoverage(drawn, poly[i], poly[(i + 1) % poly.size()], near, length, covered);
    EXPECT_GE(covered / length, 0.98);

    // The simple shapes, by the entities inside their boxes.
    int discs = 0, rings = 0, rects = 0, badDiscs = 0, badRings = 0, badRects = 0;
    for (const SheetShape& shape : sheet.shapes) {
        std::map<UINT, int> inside;
        for (CEntity* e : entities) {
            CRect box;
            e->GetBoundRect(&box, 0);
            // The whole box must fit, with 3 pixels of slack: a shape spanning 100 to 200 accepts
            // 97 to 203.
            if (box.left / s >= shape.left - 3 && box.right / s <= shape.right + 3 && box.top / s >= shape.top - 3 &&
                box.bottom / s <= shape.bottom + 3)
                ++inside[e->GetTypeCode()];
        }
        // Comparing whole maps rejects extras too: a disc giving one circle and a stray line
        // yields {2:1, 8:1}, not {8:1}. The comma keeps both updates under the if.
        if (shape.kind == SheetShape::Disc) ++discs, badDiscs += inside != std::map<UINT, int>{{8, 1}};
        if (shape.kind == SheetShape::Ring) ++rings, badRings += inside != std::map<UINT, int>{{8, 2}};
        if (shape.kind == SheetShape::Rect) ++rects, badRects += inside != std::map<UINT, int>{{2, 4}};
    }
    EXPECT_EQ(badDiscs, 0) << "of " << discs << " discs";
    EXPECT_EQ(badRings, 0) << "of " << rings << " rings";
    EXPECT_EQ(badRects, 0) << "of " << rects << " rectangles";

    const double mm = 25.4 / sheet.dpi;
    // Indexing kinds adds a zero for a kind that never occurred, so it prints as 0.
    std::printf("quality: %d entities (%d lines, %d arcs, %d circles), %zu shapes; outline covered %.2f %%; "
                "error mean %.4f mm, largest %.4f mm (f + 1 = %.4f mm)\n",
                count, kinds[2], kinds[4], kinds[8], sheet.shapes.size(), 100 * covered / length,
                sum / double(samples) * mm, largest * mm, near * mm);
}

}  // namespace
