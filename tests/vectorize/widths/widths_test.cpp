// Traced line widths: strokes that cairo drew at known widths come out of the
// vectoriser with their widths, on the layers their width rules name, and keep
// both through the drawing file and the DXF export (read back by ezdxf).
#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "cadexchange/exportfilters.h"
#include "common/tmemfile.h"
#include "raster/traster.h"
#include "tests/cadexchange/exporttest.h"
#include "vector/entity.h"
#include "vector/entline.h"
#include "vector/entpoly.h"
#include "vector/layer.h"
#include "vector/vdb.h"
#include "vector/vglobals.h"
#include "vectorize/trace.h"
#include "vectorize/tracesettings.h"
#include "vectorize/vectorizer.h"

namespace {

constexpr int kDpi = 300;
constexpr double kMmPerPixel = 25.4 / kDpi;

// A stroke cairo draws: a polyline of that width with square-cut ends and
// mitred bends, or a ring.
struct Stroke {
    std::vector<std::pair<double, double>> points;  // pixels, rows down; one point and a radius: a ring
    double width;                                   // pixels
    double radius = 0;
    // The box the stroke's ink lies in.
    void Box(double& l, double& t, double& r, double& b) const {
        l = t = 1e9;
        r = b = -1e9;
        for (auto [x, y] : points) {
            l = std::min(l, x - radius), r = std::max(r, x + radius);
            t = std::min(t, y - radius), b = std::max(b, y + radius);
        }
        const double m = width / 2 + 4;
        l -= m, t -= m, r += m, b += m;
    }
};

std::unique_ptr<CTRaster> Draw(int w, int h, const std::vector<Stroke>& strokes) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
    cairo_t* cr = cairo_create(surface);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    for (const Stroke& s : strokes) {
        cairo_set_line_width(cr, s.width);
        if (s.radius > 0) {
            cairo_new_sub_path(cr);
            cairo_arc(cr, s.points[0].first, s.points[0].second, s.radius, 0, 2 * M_PI);
            cairo_close_path(cr);
        } else {
            cairo_move_to(cr, s.points[0].first, s.points[0].second);
            for (size_t i = 1; i < s.points.size(); ++i) cairo_line_to(cr, s.points[i].first, s.points[i].second);
        }
        cairo_stroke(cr);
    }
    cairo_surface_flush(surface);
    auto raster = std::make_unique<CTRaster>(kDpi, 0, w, h);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < h; ++y) {
        BYTE* row = raster->GetPage()->RowPtr(y);
        std::memset(row, 0, size_t((w + 7) / 8));
        for (int x = 0; x < w; ++x)
            if (data[size_t(y) * size_t(stride) + size_t(x)] > 127) row[x >> 3] |= BYTE(0x80 >> (x & 7));
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return raster;
}

// Centre-line tracing up to 3 mm wide lines, lines, arcs and circles (0) or
// polylines (1).
CVSettings CentreLineSet(int polarcbez) {
    CVSettings set;
    set.details = 10;
    set.nois = 5;
    set.lines = 20;
    set.lwidth = 30;
    set.polarcbez = polarcbez;
    set.minpath = 26;
    set.minlink = 26;
    set.compdist = 20;
    set.angdiff = 25;
    set.widthadapt = 1;
    set.maxradie = 100;
    return set;
}

std::unique_ptr<CQZVdb> Vectorise(CTRaster& raster, CVSettings& set) {
    RegisterRasterTracer();
    RegisterVdbVectorizer();
    RegisterCurveKinds();
    auto vdb = std::make_unique<CQZVdb>();
    std::unique_ptr<CMemFile> traced(RasterTrace(raster, nullptr, &set));
    EXPECT_TRUE(traced);
    if (!traced) return vdb;
    const CSize size = raster.GetSize();
    EXPECT_GT(vdb->Vectorize(traced.get(), &set, size.cy, size.cx), 0);
    return vdb;
}

std::vector<CEntity*> Entities(CQZVdb& vdb) {
    std::vector<CEntity*> out;
    CObList* list = vdb.GetEntityList();
    for (POSITION pos = list->GetHeadPosition(); pos;) out.push_back(static_cast<CEntity*>(list->GetNext(pos)));
    return out;
}

std::string LayerName(CQZVdb& vdb, CEntity* e) {
    CLayer* l = vdb.GetLayer(e->GetLayer());
    return l ? std::string(l->GetName().GetString()) : std::string();
}

// What the file forms must keep of an entity: kind, layer, width, and the
// widths of a polyline's segments.
using Facts = std::tuple<UINT, std::string, int, std::vector<int>>;
std::vector<Facts> FactsOf(CQZVdb& vdb) {
    std::vector<Facts> out;
    for (CEntity* e : Entities(vdb)) {
        std::vector<int> segments;
        if (auto* p = dynamic_cast<CEntityPolyline*>(e))
            for (int i = 0; i < p->GetSegmentCount(); ++i) segments.push_back(p->Segment(i)->GetLineWidth());
        out.emplace_back(e->GetTypeCode(), LayerName(vdb, e), e->GetLineWidth(), segments);
    }
    return out;
}

class TracedWidths : public ::testing::Test {
protected:
    void SetUp() override {
        g_nUndoSuspend = 0;
        previous = RegisterExportFilters();
    }
    void TearDown() override { SetVectorHost(previous); }

    // Saved as a drawing file and read back.
    std::vector<Facts> ThroughTheFile(CQZVdb& vdb) {
        const std::string path = folder.Path("traced.QZJ");
        EXPECT_TRUE(vdb.Save("traced", path.c_str(), TRUE, FALSE));
        CQZVdb back;
        EXPECT_TRUE(back.Load(path.c_str()));
        return FactsOf(back);
    }
    // Exported as DXF R14 (export code 7): ezdxf's kind, layer and constant
    // width (mm, -1 for a kind without one) of every entity, sorted.
    std::vector<std::string> ThroughDxf(CQZVdb& vdb) {
        const std::string path = folder.Path("traced.dxf"), script = folder.Path("widths.py");
        EXPECT_TRUE(vdb.Export(nullptr, path.c_str(), 7));
        exporttest::WriteBytes(script,
                               "import sys, ezdxf\n"
                               "for e in ezdxf.readfile(sys.argv[1]).modelspace():\n"
                               "    w = e.dxf.const_width if e.dxftype() == 'LWPOLYLINE' else -1\n"
                               "    print(e.dxftype(), e.dxf.layer, '%.2f' % w)\n");
        std::string out;
        EXPECT_EQ(exporttest::RunTool("/usr/bin/python3 '" + script + "' '" + path + "'", out), 0) << out;
        std::vector<std::string> lines = exporttest::Lines(out);
        lines.erase(std::remove(lines.begin(), lines.end(), std::string()), lines.end());
        std::sort(lines.begin(), lines.end());
        return lines;
    }
    // What the DXF must hold for the database: an entity with a width is a
    // polyline of that constant width.
    static std::vector<std::string> DxfWanted(CQZVdb& vdb) {
        std::vector<std::string> out;
        for (CEntity* e : Entities(vdb)) {
            const UINT kind = e->GetTypeCode();
            const char* name = kind == 2 ? "LINE" : kind == 4 ? "ARC" : kind == 8 ? "CIRCLE" : "LWPOLYLINE";
            char line[200];
            if (e->GetLineWidth() > 0 || kind == 32)
                std::snprintf(line, sizeof line, "LWPOLYLINE %s %.2f", LayerName(vdb, e).c_str(),
                              e->GetLineWidth() / 10.0);
            else
                std::snprintf(line, sizeof line, "%s %s -1.00", name, LayerName(vdb, e).c_str());
            out.push_back(line);
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    exporttest::ScratchFolder folder;
    IVectorHost* previous = nullptr;
};

TEST_F(TracedWidths, WidthRulesSendLinesToTheirLayersWithTheirWidthsThroughTheFileAndDxf) {
    // Rules at 0.25, 0.5 and 1 mm, each taking the traced widths up to
    // halfway to the next; the entities carry the rule's width in their own
    // unit (1/10 mm, to the nearest).
    struct Rule {
        const char* layer;
        int upto, width, entityWidth;
    } rules[] = {{"thin", 35, 25, 3}, {"medium", 75, 50, 5}, {"thick", 150, 100, 10}};
    CVSettings set = CentreLineSet(0);
    set.laysep = 1;
    for (const Rule& r : rules) set.SetLayer(r.layer, r.upto, r.width, 0x0000FF);

    // Lines of 3, 6 and 12 pixels (0.25, 0.51 and 1.02 mm) across, down and at
    // 30 degrees, a 6-pixel ring, and a 24-pixel line wider than every rule.
    struct Case {
        Stroke stroke;
        int rule;  // -1: no rule
    };
    std::vector<Case> cases;
    const double widths[3] = {3, 6, 12};
    for (int i = 0; i < 3; ++i) {
        cases.push_back({{{{100, 100 + 100 * i}, {700, 100 + 100 * i}}, widths[i]}, i});
        cases.push_back({{{{850 + 100 * i, 100}, {850 + 100 * i, 700}}, widths[i]}, i});
        cases.push_back({{{{100, 650 + 100 * i}, {100 + 500 * std::cos(M_PI / 6), 400 + 100 * i}}, widths[i]}, i});
    }
    cases.push_back({{{{1300, 250}}, 6, 100}, 1});
    cases.push_back({{{{100, 1100}, {900, 1100}}, 24}, -1});
    std::vector<Stroke> strokes;
    for (const Case& c : cases) strokes.push_back(c.stroke);
    auto raster = Draw(1500, 1250, strokes);
    std::unique_ptr<CQZVdb> vdb = Vectorise(*raster, set);
    const std::string layer0 = vdb->GetLayer(0)->GetName().GetString();

    const double s = 254000.0 / kDpi;
    std::vector<int> found(cases.size(), 0);
    int stray = 0;
    for (CEntity* e : Entities(*vdb)) {
        CRect box;
        e->GetBoundRect(&box, 0);
        size_t k = 0;
        for (; k < cases.size(); ++k) {
            double l, t, r, b;
            cases[k].stroke.Box(l, t, r, b);
            if (box.left / s >= l && box.right / s <= r && box.top / s >= t && box.bottom / s <= b) break;
        }
        if (k == cases.size()) {
            ++stray;
            continue;
        }
        ++found[k];
        const Case& c = cases[k];
        SCOPED_TRACE(testing::Message() << "stroke " << k << " of width " << c.stroke.width);
        if (c.rule >= 0) {
            EXPECT_EQ(LayerName(*vdb, e), rules[c.rule].layer);
            EXPECT_EQ(e->GetLineWidth(), rules[c.rule].entityWidth);
        } else {
            // Wider than every rule: layer 0 with the traced width, within a
            // pixel of the drawn one and the rounding to 1/10 mm.
            EXPECT_EQ(LayerName(*vdb, e), layer0);
            EXPECT_NEAR(e->GetLineWidth() / 10.0, c.stroke.width * kMmPerPixel, kMmPerPixel + 0.05);
        }
    }
    EXPECT_EQ(stray, 0);
    for (size_t k = 0; k < cases.size(); ++k) EXPECT_GE(found[k], 1) << "stroke " << k;

    const std::vector<Facts> facts = FactsOf(*vdb);
    EXPECT_EQ(ThroughTheFile(*vdb), facts);
    EXPECT_EQ(ThroughDxf(*vdb), DxfWanted(*vdb));
}

TEST_F(TracedWidths, PolylinesAndTheirSegmentsCarryTheTracedWidth) {
    // A 7-pixel bent stroke (0.59 mm) becomes a polyline, a straight one a
    // line; without rules both carry the traced width, 0.6 mm.
    CVSettings set = CentreLineSet(1);
    auto raster = Draw(900, 900, {{{{100, 100}, {600, 100}, {600, 500}}, 7}, {{{100, 750}, {700, 750}}, 7}});
    std::unique_ptr<CQZVdb> vdb = Vectorise(*raster, set);
    const std::vector<Facts> facts = FactsOf(*vdb);
    int polylines = 0;
    for (const auto& [kind, layer, width, segments] : facts) {
        EXPECT_EQ(width, 6) << kind;
        if (kind != 32) continue;
        ++polylines;
        EXPECT_GE(segments.size(), 2u);
        for (int w : segments) EXPECT_EQ(w, 6);
    }
    EXPECT_GE(polylines, 1);
    EXPECT_EQ(ThroughTheFile(*vdb), facts);
    EXPECT_EQ(ThroughDxf(*vdb), DxfWanted(*vdb));
}

}  // namespace
