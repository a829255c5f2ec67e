// The vectoriser on a mechanical drawing that cairo drew at 300 and 400 dpi,
// on both roads (centre-line and outline), against the geometry it was drawn
// with: straight strokes and edges one line each along the drawn line,
// circles one circle each, no entity away from the ink, line ends where the
// drawn ones are, the dots of colons and full stops kept, and the traced
// widths of the centre-line road within a pixel of the drawn ones (and the
// rounding to the entity's 1/10 mm width field). One table of
// counts; every row must reach the goals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/tmemfile.h"
#include "raster/rasterclean.h"
#include "raster/traster.h"
#include "tests/vectorize/entitysamples.h"
#include "tests/vectorize/sheetgen.h"
#include "vector/entcircle.h"
#include "vector/entline.h"
#include "vector/vdb.h"
#include "vectorize/curvefit.h"
#include "vectorize/trace.h"
#include "vectorize/tracesettings.h"
#include "vectorize/vectorizer.h"

namespace {

double SegmentDistance(SheetPoint p, SheetPoint a, SheetPoint b) {
    const double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
    const double t = l2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / l2, 0.0, 1.0) : 0;
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}
double LineDistance(SheetPoint p, SheetPoint a, SheetPoint b) {
    const double dx = b.x - a.x, dy = b.y - a.y, l = std::hypot(dx, dy);
    return std::fabs((p.x - a.x) * dy - (p.y - a.y) * dx) / l;
}
double PolylineDistance(SheetPoint p, const std::vector<SheetPoint>& line) {
    double best = 1e18;
    for (size_t i = 0; i + 1 < line.size(); ++i) best = std::min(best, SegmentDistance(p, line[i], line[i + 1]));
    return best;
}
double Distance(SheetPoint a, SheetPoint b) { return std::hypot(a.x - b.x, a.y - b.y); }
double Length(const std::vector<SheetPoint>& pts) {
    double l = 0;
    for (size_t i = 1; i < pts.size(); ++i) l += Distance(pts[i], pts[i - 1]);
    return l;
}

// The factory set "<Morvalen>" at details 10 (f + 1 = 2.5 pixels at 300 dpi);
// lwidth 0 for the outline road.
CVSettings DrawingSet(int dpi, bool centreline) {
    CVSettings s;
    s.details = 10;
    s.nois = 2;
    s.lines = 20;
    s.lwidth = centreline ? 12 : 0;
    s.dpi = dpi;
    s.minpath = 26;
    s.minlink = 26;
    s.compdist = 20;
    s.angdiff = 25;
    s.widthadapt = 1;
    s.maxradie = 100;
    return s;
}

// Distance from a point to the nearest ink pixel (its square), searched
// within radius; radius + 1 when there is none.
double InkDistance(const Sheet& sheet, SheetPoint p, double radius) {
    double best = radius + 1;
    const int r = int(std::ceil(radius)) + 1;
    const int px = int(std::floor(p.x)), py = int(std::floor(p.y));
    for (int y = std::max(0, py - r); y <= std::min(sheet.height - 1, py + r); ++y)
        for (int x = std::max(0, px - r); x <= std::min(sheet.width - 1, px + r); ++x) {
            if (!sheet.Ink(x, y)) continue;
            const double dx = std::max({x - p.x, 0.0, p.x - (x + 1)}), dy = std::max({y - p.y, 0.0, p.y - (y + 1)});
            best = std::min(best, std::hypot(dx, dy));
        }
    return best;
}

struct Row {
    int dpi = 0;
    bool centreline = false;
    int entities = 0;
    int straight = 0, straightOk = 0;
    int circles = 0, circlesOk = 0;
    int far = 0;
    double largest = 0;
    int ends = 0, endsOk = 0;
    int dots = 0, dotsKept = 0;
    int widths = 0, widthsOk = 0;
    int touching = 0;  // strokes marked alone whose ink reaches other ink
};

// Whether the ink 8-connected to the middle of the stroke's centre line stays
// within the stroke's own box (its centre line widened by half its width and
// a pixel): a stroke marked alone must touch no other ink.
bool StaysAlone(const Sheet& sheet, const SheetStroke& st) {
    double left = 1e18, top = 1e18, right = -1e18, bottom = -1e18;
    for (SheetPoint p : st.centre)
        left = std::min(left, p.x), right = std::max(right, p.x), top = std::min(top, p.y),
        bottom = std::max(bottom, p.y);
    const double m = st.width / 2 + 1;
    left -= m, top -= m, right += m, bottom += m;
    const SheetPoint mid = st.centre.size() == 2 ? SheetPoint{(st.centre[0].x + st.centre[1].x) / 2,
                                                              (st.centre[0].y + st.centre[1].y) / 2}
                                                 : st.centre[st.centre.size() / 2];
    std::vector<std::pair<int, int>> todo{{int(std::floor(mid.x)), int(std::floor(mid.y))}};
    if (!sheet.Ink(todo[0].first, todo[0].second)) return true;  // nothing to follow
    std::vector<bool> seen(size_t(sheet.width) * size_t(sheet.height));
    seen[size_t(todo[0].second) * size_t(sheet.width) + size_t(todo[0].first)] = true;
    while (!todo.empty()) {
        const auto [x, y] = todo.back();
        todo.pop_back();
        if (x < left || x + 1 > right || y < top || y + 1 > bottom) return false;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int nx = x + dx, ny = y + dy;
                if (nx < 0 || ny < 0 || nx >= sheet.width || ny >= sheet.height || !sheet.Ink(nx, ny)) continue;
                const size_t i = size_t(ny) * size_t(sheet.width) + size_t(nx);
                if (!seen[i]) seen[i] = true, todo.push_back({nx, ny});
            }
    }
    return true;
}

// The traced entity and its samples.
struct Traced {
    CEntity* e;
    std::vector<SheetPoint> pts;
    double length;
};

// The entities longer than 2 near that lie, every sample, within near of the
// polyline (and on its side, when given).
template <class Side = bool (*)(SheetPoint)>
std::vector<const Traced*> Along(
        const std::vector<Traced>& all, const std::vector<SheetPoint>& line, double near,
        Side side = [](SheetPoint) { return true; }) {
    double left = 1e18, top = 1e18, right = -1e18, bottom = -1e18;
    for (SheetPoint p : line)
        left = std::min(left, p.x), right = std::max(right, p.x), top = std::min(top, p.y),
        bottom = std::max(bottom, p.y);
    std::vector<const Traced*> out;
    for (const Traced& t : all) {
        if (t.length <= 2 * near || t.pts.empty()) continue;
        const SheetPoint a = t.pts.front();
        if (a.x < left - near || a.x > right + near || a.y < top - near || a.y > bottom + near) continue;
        bool on = true;
        for (SheetPoint p : t.pts)
            if (PolylineDistance(p, line) > near || !side(p)) {
                on = false;
                break;
            }
        if (on) out.push_back(&t);
    }
    return out;
}

Row Measure(int dpi, bool centreline) {
    const Sheet sheet = DrawDrawingSheet(dpi);
    if (std::getenv("DRAWING_TIFF"))  // for a look at the sheet
        WriteSheetTiff(sheet, std::string(std::getenv("DRAWING_TIFF")) + std::to_string(dpi) + ".tif");
    CTRaster raster(sheet.dpi, 0, sheet.width, sheet.height);
    for (int y = 0; y < sheet.height; ++y)
        std::memcpy(raster.GetPage()->RowPtr(y), &sheet.bits[size_t(y) * size_t(sheet.stride)], size_t(sheet.stride));
    RegisterRasterTracer();
    RegisterVdbVectorizer();
    RegisterCurveKinds();
    CVSettings set = DrawingSet(sheet.dpi, centreline);
    Row row;
    row.dpi = dpi;
    row.centreline = centreline;
    std::unique_ptr<CMemFile> traced(RasterTrace(raster, nullptr, &set));
    if (!traced) return row;
    CQZVdb vdb;
    row.entities = vdb.Vectorize(traced.get(), &set, sheet.height, sheet.width);
    const double s = 254000.0 / sheet.dpi;
    const double near = FitTolerance(set.details, set.dpi) + 1;
    const bool debug = std::getenv("QUALITY_DEBUG") != nullptr;
    const char* road = centreline ? "centre-line" : "outline";
    // A traced width may be a pixel off and half a step of the entity's
    // 1/10 mm width field more (see the widths below).
    const double widthNear = 1 + dpi / 254.0 / 2;

    for (const SheetStroke& st : sheet.strokes)
        if (st.alone && !StaysAlone(sheet, st)) {
            ++row.touching;
            if (debug)
                std::printf("%s %d: the stroke from %.0f,%.0f touches other ink\n", road, dpi, st.centre.front().x,
                            st.centre.front().y);
        }

    std::vector<Traced> all;
    CObList* list = vdb.GetEntityList();
    for (POSITION pos = list->GetHeadPosition(); pos;) {
        CEntity* e = static_cast<CEntity*>(list->GetNext(pos));
        std::vector<SheetPoint> pts = Samples(e, s);
        const double l = Length(pts);
        all.push_back(Traced{e, std::move(pts), l});
    }

    if (debug)
        for (const Traced& t : all)
            if (auto* c = dynamic_cast<CEntityCircle*>(t.e); c && c->m_nRadius / s < 12)
                std::printf("%s %d: small circle at %.1f,%.1f r %.1f\n", road, dpi, c->m_ptCentre.x / s,
                            c->m_ptCentre.y / s, c->m_nRadius / s);
    // No entity farther than f + 1 from the ink: on the centre-line road from
    // the ink itself, on the outline road from the outlines drawn.
    Grid outlines;
    for (const SheetShape& shape : sheet.shapes)
        for (const auto& poly : shape.outlines)
            for (size_t i = 0; i < poly.size(); ++i) outlines.AddSegment(poly[i], poly[(i + 1) % poly.size()]);
    for (const Traced& t : all) {
        double worst = 0;
        for (SheetPoint p : t.pts)
            worst = std::max(worst, centreline ? InkDistance(sheet, p, 2 * near) : outlines.Nearest(p, 2 * near));
        row.largest = std::max(row.largest, worst);
        if (worst > near) {
            ++row.far;
            if (debug && !t.pts.empty())
                std::printf("%s %d: far kind %u from %.0f,%.0f to %.0f,%.0f, %.2f px\n", road, dpi, t.e->GetTypeCode(),
                            t.pts.front().x, t.pts.front().y, t.pts.back().x, t.pts.back().y, worst);
        }
    }

    // The straight pieces of 50 pixels or more: on the centre-line road the
    // strokes' centre lines, on the outline road the straight edges of the ink.
    // An edge's entities lie on its side of the ink's middle.
    std::vector<SheetEdge> straight;
    if (centreline) {
        for (const SheetStroke& st : sheet.strokes)
            if (st.kind == SheetStroke::Line)
                straight.push_back(SheetEdge{st.centre.front(), st.centre.back(), st.width});
    } else {
        straight = sheet.edges;
    }
    for (const SheetEdge& edge : straight) {
        const SheetPoint a = edge.a, b = edge.b;
        if (Distance(a, b) < 50) continue;
        ++row.straight;
        const double len = Distance(a, b), rx = -(b.y - a.y) / len, ry = (b.x - a.x) / len;
        auto side = [&](SheetPoint p) {
            return centreline || (p.x - a.x) * rx + (p.y - a.y) * ry < edge.depth / 2;
        };
        const std::vector<const Traced*> along = Along(all, {a, b}, near, side);
        const auto* line = along.size() == 1 ? dynamic_cast<CEntityLine*>(along[0]->e) : nullptr;
        bool ok = line != nullptr;
        if (ok)
            for (SheetPoint p : along[0]->pts) ok = ok && LineDistance(p, a, b) <= 1;
        row.straightOk += ok;
        if (!ok && debug) {
            std::printf("%s %d: straight %.1f,%.1f to %.1f,%.1f:", road, dpi, a.x, a.y, b.x, b.y);
            for (const Traced* t : along) std::printf(" kind %u (%.0f px)", t->e->GetTypeCode(), t->length);
            std::printf("\n");
        }
        if (!line) continue;
        // Its traced width within a pixel of the drawn width. The entity
        // holds it in whole 1/10 mm (1.18 pixels at 300 dpi, 1.57 at 400):
        // the rounding to that field adds up to half of such a step.
        if (centreline) {
            const double traced = line->GetLineWidth() * dpi / 254.0;
            ++row.widths;
            row.widthsOk += std::fabs(traced - edge.depth) <= widthNear;
            if (std::fabs(traced - edge.depth) > widthNear && debug)
                std::printf("%s %d: width of %.1f,%.1f to %.1f,%.1f %.2f px, drawn %.0f\n", road, dpi, a.x, a.y, b.x,
                            b.y, traced, edge.depth);
        }
        // Its ends: each within 1 pixel of a drawn end (centre-lines 2).
        const SheetPoint p{line->m_ptStart.x / s, line->m_ptStart.y / s}, q{line->m_ptEnd.x / s, line->m_ptEnd.y / s};
        const double ends = Distance(p, a) + Distance(q, b) < Distance(p, b) + Distance(q, a)
                                    ? std::max(Distance(p, a), Distance(q, b))
                                    : std::max(Distance(p, b), Distance(q, a));
        ++row.ends;
        // A centre-line may end one pixel more inside: the thinning trims
        // an unmarked end by a pixel.
        const double endsNear = centreline ? 2 : 1;
        row.endsOk += ends <= endsNear;
        if (ends > endsNear && debug)
            std::printf("%s %d: ends of %.1f,%.1f to %.1f,%.1f off by %.2f px\n", road, dpi, a.x, a.y, b.x, b.y, ends);
    }

    // Circles alone: one circle each within 1 pixel of radius and centre; on
    // the outline road the two edges of the ring.
    for (const SheetStroke& st : sheet.strokes) {
        if (st.kind != SheetStroke::Circle || !st.alone) continue;
        SheetPoint c{0, 0};
        for (size_t i = 0; i + 1 < st.centre.size(); ++i) c.x += st.centre[i].x, c.y += st.centre[i].y;
        c.x /= double(st.centre.size() - 1), c.y /= double(st.centre.size() - 1);
        const double r = Distance(c, st.centre.front());
        std::vector<double> radii =
                centreline ? std::vector<double>{r} : std::vector<double>{r - st.width / 2, r + st.width / 2};
        for (double rr : radii) {
            ++row.circles;
            std::vector<SheetPoint> ring;
            for (int i = 0; i <= 256; ++i)
                ring.push_back(
                        {c.x + rr * std::cos(2 * kSamplePi * i / 256), c.y + rr * std::sin(2 * kSamplePi * i / 256)});
            // On the outline road each edge's entities lie on its side of the
            // ring's middle.
            auto side = [&](SheetPoint p) { return centreline || (Distance(p, c) > r) == (rr > r); };
            const std::vector<const Traced*> along = Along(all, ring, near, side);
            const auto* circle = along.size() == 1 ? dynamic_cast<CEntityCircle*>(along[0]->e) : nullptr;
            const bool ok = circle && std::fabs(circle->m_nRadius / s - rr) <= 1 &&
                            Distance({circle->m_ptCentre.x / s, circle->m_ptCentre.y / s}, c) <= 1;
            row.circlesOk += ok;
            if (circle && centreline) {
                const double traced = circle->GetLineWidth() * dpi / 254.0;
                ++row.widths;
                row.widthsOk += std::fabs(traced - st.width) <= widthNear;
                if (std::fabs(traced - st.width) > widthNear && debug)
                    std::printf("%s %d: width of the circle at %.1f,%.1f %.2f px, drawn %.0f\n", road, dpi, c.x, c.y,
                                traced, st.width);
            }
            if (!ok && debug) {
                std::printf("%s %d: circle at %.1f,%.1f r %.1f:", road, dpi, c.x, c.y, rr);
                for (const Traced* t : along) std::printf(" kind %u (%.0f px)", t->e->GetTypeCode(), t->length);
                if (circle)
                    std::printf(" r %.2f at %.2f,%.2f", circle->m_nRadius / s, circle->m_ptCentre.x / s,
                                circle->m_ptCentre.y / s);
                std::printf("\n");
            }
        }
    }

    // Dots of the texts (small outlines with ink at their middle): some
    // entity passes within a pixel of each.
    for (const SheetShape& shape : sheet.shapes) {
        if (shape.kind != SheetShape::Text) continue;
        const double em = (shape.bottom - shape.top) / 1.2;
        for (const auto& poly : shape.outlines) {
            double left = 1e18, top = 1e18, right = -1e18, bottom = -1e18;
            for (SheetPoint p : poly)
                left = std::min(left, p.x), right = std::max(right, p.x), top = std::min(top, p.y),
                bottom = std::max(bottom, p.y);
            if (right - left > 0.16 * em || bottom - top > 0.16 * em) continue;
            if (!sheet.Ink(int((left + right) / 2), int((top + bottom) / 2))) continue;
            ++row.dots;
            bool kept = false;
            for (const Traced& t : all)
                for (SheetPoint p : t.pts)
                    kept = kept || (p.x >= left - 1 && p.x <= right + 1 && p.y >= top - 1 && p.y <= bottom + 1);
            row.dotsKept += kept;
            if (!kept && debug) std::printf("%s %d: dot at %.0f,%.0f dropped\n", road, dpi, left, top);
        }
    }
    return row;
}

TEST(DrawingQuality, BothRoadsKeepTheDrawnGeometryAtBothResolutions) {
    std::vector<Row> rows;
    for (int dpi : {300, 400})
        for (bool centreline : {true, false}) rows.push_back(Measure(dpi, centreline));
    std::printf("road          dpi  entities  one line   circles  far (largest px)  ends     dots     width\n");
    for (const Row& r : rows) {
        // Outlines carry no traced width.
        char widths[32] = "  -";
        if (r.centreline) std::snprintf(widths, sizeof widths, "%3d/%-3d", r.widthsOk, r.widths);
        std::printf("%-12s  %3d  %8d  %4d/%-4d  %3d/%-3d  %3d (%5.2f)       %4d/%-4d %3d/%-3d  %s\n",
                    r.centreline ? "centre-line" : "outline", r.dpi, r.entities, r.straightOk, r.straight, r.circlesOk,
                    r.circles, r.far, r.largest, r.endsOk, r.ends, r.dotsKept, r.dots, widths);
    }
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.centreline ? "centre-line " : "outline ") + std::to_string(r.dpi) + " dpi");
        EXPECT_EQ(r.touching, 0) << "strokes of the drawing marked alone that touch other ink";
        EXPECT_GT(r.entities, 0);
        EXPECT_GT(r.straight, 40);
        EXPECT_EQ(r.straightOk, r.straight) << "straight strokes that are not one line along the drawn line";
        EXPECT_GT(r.circles, 8);
        EXPECT_EQ(r.circlesOk, r.circles) << "circles that are not one circle within 1 pixel";
        EXPECT_EQ(r.far, 0) << "entities farther than f + 1 from the ink";
        EXPECT_EQ(r.endsOk, r.ends) << "line ends farther from the drawn ends than 1 pixel (centre-lines 2)";
        EXPECT_GT(r.dots, 20);
        EXPECT_EQ(r.dotsKept, r.dots) << "dots dropped";
        if (r.centreline) {
            EXPECT_GT(r.widths, 30);
        }
        EXPECT_EQ(r.widthsOk, r.widths)
                << "traced widths more than 1 pixel and half a 1/10 mm step from the drawn widths";
    }
}

}  // namespace
