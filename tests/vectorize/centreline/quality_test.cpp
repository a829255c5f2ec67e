// The centre-line road against an independent reference: strokes that cairo
// drew, with the centre lines and widths it drew them with. Every entity must
// lie near a drawn centre line, nearly all of the drawn length must have an
// entity near it, straight strokes must come out as one line each and circles
// as one circle, and the traced widths must follow the (2k + 1) rule.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "common/tmemfile.h"
#include "raster/rasterclean.h"
#include "raster/traster.h"
#include "tests/vectorize/centreline/centretest.h"
#include "tests/vectorize/entitysamples.h"
#include "tests/vectorize/sheetgen.h"
#include "vector/vdb.h"
#include "vectorize/curvefit.h"
#include "vectorize/trace.h"
#include "vectorize/vectorizer.h"

namespace {

double DistanceToPolyline(SheetPoint p, const std::vector<SheetPoint>& line) {
    double best = 1e18;
    for (size_t i = 0; i + 1 < line.size(); ++i) {
        const SheetPoint a = line[i], b = line[i + 1];
        const double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
        const double t = l2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / l2, 0.0, 1.0) : 0;
        best = std::min(best, std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy)));
    }
    return best;
}

double Length(const std::vector<SheetPoint>& pts) {
    double l = 0;
    for (size_t i = 1; i < pts.size(); ++i) l += std::hypot(pts[i].x - pts[i - 1].x, pts[i].y - pts[i - 1].y);
    return l;
}

struct Box {
    double left = 1e18, top = 1e18, right = -1e18, bottom = -1e18;
    void Add(SheetPoint p) {
        left = std::min(left, p.x), right = std::max(right, p.x);
        top = std::min(top, p.y), bottom = std::max(bottom, p.y);
    }
    bool Inside(const Box& outer, double margin) const {
        return left >= outer.left - margin && right <= outer.right + margin && top >= outer.top - margin &&
               bottom <= outer.bottom + margin;
    }
};

TEST(CentrelineQuality, EntitiesFollowTheCentreLinesCairoDrew) {
    const Sheet sheet = DrawCentrelineSheet();
    CTRaster raster(sheet.dpi, 0, sheet.width, sheet.height);
    for (int y = 0; y < sheet.height; ++y)
        std::memcpy(raster.GetPage()->RowPtr(y), &sheet.bits[size_t(y) * size_t(sheet.stride)], size_t(sheet.stride));
    RegisterRasterTracer();
    RegisterVdbVectorizer();
    RegisterCurveKinds();
    CVSettings set = MorvalenSet(sheet.dpi);
    set.details = 10;
    // An intersection distance above the widest line (14 px): the two nodes
    // where 9 px lines cross are one.
    set.minlink = 60;
    set.nois = 5;
    std::unique_ptr<CMemFile> traced(RasterTrace(raster, nullptr, &set));
    ASSERT_TRUE(traced);
    const auto records = Centrelines(Records(*traced));
    CQZVdb vdb;
    const int count = vdb.Vectorize(traced.get(), &set, sheet.height, sheet.width);
    ASSERT_GT(count, 0);
    const double s = 254000.0 / sheet.dpi;
    const double near = FitTolerance(set.details, set.dpi) + 1;

    Grid centres, ends;
    for (const SheetStroke& st : sheet.strokes) {
        for (size_t i = 0; i + 1 < st.centre.size(); ++i) centres.AddSegment(st.centre[i], st.centre[i + 1]);
        if (st.kind != SheetStroke::Circle)
            for (SheetPoint p : {st.centre.front(), st.centre.back()}) ends.AddSegment(p, p);
    }
    // Near a stroke's end (where a skeleton bent into a corner of a square
    // cut would lie w / 2 aside): told apart in the figures printed.
    auto atEnd = [&](SheetPoint p) { return ends.Nearest(p, 8) <= 7; };

    std::vector<CEntity*> entities;
    CObList* list = vdb.GetEntityList();
    for (POSITION pos = list->GetHeadPosition(); pos;) entities.push_back(static_cast<CEntity*>(list->GetNext(pos)));
    ASSERT_EQ(int(entities.size()), count);

    // Every entity near a drawn centre line.
    std::vector<std::vector<SheetPoint>> samples;
    std::vector<Box> boxes;
    Grid drawn;
    double sum = 0, largest = 0;
    size_t n = 0;
    int far = 0, farInside = 0;
    std::map<UINT, int> kinds;
    for (CEntity* e : entities) {
        ++kinds[e->GetTypeCode()];
        samples.push_back(Samples(e, s));
        const auto& pts = samples.back();
        boxes.emplace_back();
        double worst = 0, worstInside = 0;
        for (size_t i = 0; i < pts.size(); ++i) {
            boxes.back().Add(pts[i]);
            const double d = centres.Nearest(pts[i], 2 * near);
            worst = std::max(worst, d);
            if (!atEnd(pts[i])) worstInside = std::max(worstInside, d);
            sum += d;
            ++n;
            if (i) drawn.AddSegment(pts[i - 1], pts[i]);
        }
        largest = std::max(largest, worst);
        farInside += worstInside > near;
        if (worst > near) {
            ++far;
            if (std::getenv("QUALITY_DEBUG"))  // where, for a look at the sheet
                std::printf("far: kind %u from %.0f,%.0f to %.0f,%.0f, %.2f px\n", e->GetTypeCode(), pts.front().x,
                            pts.front().y, pts.back().x, pts.back().y, worst);
        }
    }
    std::printf("%d of %d entities farther than f + 1 somewhere, %d of them also away from the stroke ends\n", far,
                count, farInside);
    EXPECT_EQ(far, 0) << "entities farther than f + 1 from every drawn centre line";
    EXPECT_LE(largest, near);

    // The drawn length that has an entity near it.
    double length = 0, covered = 0;
    for (const SheetStroke& st : sheet.strokes)
        for (size_t i = 0; i + 1 < st.centre.size(); ++i)
            AddCoverage(drawn, st.centre[i], st.centre[i + 1], near, length, covered);
    EXPECT_GE(covered / length, 0.97);

    // Straight strokes one line each, circles one circle each: the entities
    // longer than 2 (f + 1) that lie along the stroke.
    int straight = 0, circles = 0, badStraight = 0, badCircles = 0;
    for (const SheetStroke& st : sheet.strokes) {
        if (st.kind == SheetStroke::Arc) continue;
        Box box;
        for (SheetPoint p : st.centre) box.Add(p);
        std::map<UINT, int> along;
        for (size_t i = 0; i < entities.size(); ++i) {
            if (!boxes[i].Inside(box, near) || Length(samples[i]) <= 2 * near) continue;
            bool on = true;
            for (SheetPoint p : samples[i])
                if (DistanceToPolyline(p, st.centre) > near) {
                    on = false;
                    break;
                }
            if (on) ++along[entities[i]->GetTypeCode()];
        }
        if (st.kind == SheetStroke::Line) {
            ++straight;
            if (along != std::map<UINT, int>{{2, 1}}) {
                ++badStraight;
                if (!std::getenv("QUALITY_DEBUG")) continue;
                std::printf("line %.0f,%.0f to %.0f,%.0f (%.0f px):", st.centre[0].x, st.centre[0].y, st.centre[1].x,
                            st.centre[1].y, st.width);
                for (auto [kind, c] : along) std::printf(" %d of kind %u", c, kind);
                std::printf("\n");
            }
        } else {
            ++circles;
            badCircles += along != std::map<UINT, int>{{8, 1}};
        }
    }
    std::printf("%d of %d straight strokes are one line along them\n", straight - badStraight, straight);
    EXPECT_EQ(badStraight, 0) << "of " << straight << " straight strokes";
    EXPECT_EQ(badCircles, 0) << "of " << circles << " circles";

    // The traced width of the lines along the axes: 2k + 1 = w + 2.
    const int u = 254000 / sheet.dpi;
    int axisLines = 0, badWidths = 0;
    for (const SheetStroke& st : sheet.strokes) {
        if (!st.axis) continue;
        ++axisLines;
        int k = -1;
        for (const Record& r : records) {
            const auto path = PathOf(r, u, sheet.height);
            if (path.size() < 100) continue;
            bool on = true;
            for (const PathPoint& p : path)
                if (DistanceToPolyline({p.x, p.y}, st.centre) > near) {
                    on = false;
                    break;
                }
            if (on) k = r.HalfWidth();
        }
        if (2 * k + 1 != int(st.width) + 2) {
            ++badWidths;
            std::printf("axis line %.0f px wide reads k = %d\n", st.width, k);
        }
    }
    EXPECT_GT(axisLines, 5);
    EXPECT_EQ(badWidths, 0);

    const double mm = 25.4 / sheet.dpi;
    std::printf("centre-line quality: %d entities (%d lines, %d arcs, %d circles, %d others), %zu strokes; drawn length "
                "covered %.2f %%; error mean %.4f mm, largest %.4f mm (f + 1 = %.4f mm)\n",
                count, kinds[2], kinds[4], kinds[8], count - kinds[2] - kinds[4] - kinds[8], sheet.strokes.size(),
                100 * covered / length, sum / double(n) * mm, largest * mm, near * mm);
}

}  // namespace
