// The view's paint of an A0 scan (1 bit, 400 dpi, 13 244 x 18 724 pixels,
// a drawing sheet of frame, grid, blocks and lettering-like specks) with
// 100 000 line segments of markup, into a 1920 x 1200 view: the whole page
// (zoom-all), 1:1, and one pan step at 1:1 (a twentieth of the view). Each
// beside cairo drawing the same into a surface of the same size: the scan as
// an A1 mask scaled with the FAST filter, the segments as one stroked path.
// After the runs the ratios (ours / peer, medians over the repetitions) are
// printed, with whether a zoom-all repaint meets the goal of one frame
// (16 to 30 ms).
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <climits>
#include <cstdio>
#include <random>
#include <vector>

#include "bench/benchratio.h"
#include "bench/benchview.h"
#include "document/qentxpdoc.h"
#include "platform/gdi/dc.h"
#include "raster/craster.h"
#include "vector/tgraph.h"
#include "vector/vdb.h"
#include "vector/vglobals.h"
#include "view/qentxpview.h"

namespace {

constexpr int kW = 13244, kH = 18724, kDpi = 400;
constexpr int kViewW = 1920, kViewH = 1200;
constexpr int kSegments = 100000;
constexpr double kWorldPerPixel = 254000.0 / kDpi;

using Segment = BenchSegment;

const std::vector<Segment>& Segments() {
    static const std::vector<Segment> s =
        RandomSegments(kSegments, int(kW * kWorldPerPixel), int(kH * kWorldPerPixel), 2);
    return s;
}

// The document in a view of 1920 x 1200, painted into a 32-bit bitmap.
struct Fixture : BenchDrawing {
    CDC dc;
    CBitmap bmp;
    Fixture() : BenchDrawing(kW, kH, kDpi, Segments(), kViewW, kViewH) {
        dc.CreateCompatibleDC(nullptr);
        bmp.CreateBitmap(kViewW, kViewH, 1, 32, nullptr);
        dc.SelectObject(&bmp);
        view->OnDraw(&dc);   // the graphics context, zoomed to the whole document
    }
    void ZoomAll() { view->ZoomAll(FALSE); }
    // 1:1 about the middle of the page: one device pixel per raster pixel.
    void OneToOne(int shiftX = 0) {
        const int cx = int(kW / 2 * kWorldPerPixel) + shiftX, cy = int(kH / 2 * kWorldPerPixel);
        const int hw = int(kViewW / 2 * kWorldPerPixel), hh = int(kViewH / 2 * kWorldPerPixel);
        view->m_rcVisible.SetRect(cx - hw, cy - hh, cx + hw, cy + hh);
        view->UpdateScrollBars(FALSE);
    }
    void Paint() { view->OnDraw(&dc); }
};

Fixture& TheView() {
    static Fixture* f = new Fixture;
    return *f;
}

void BM_ZoomAll_Morvalen(benchmark::State& state) {
    Fixture& f = TheView();
    f.ZoomAll();
    f.Paint();   // the reduced copies are made once, as on the first repaint
    for (auto _ : state) f.Paint();
}
BENCHMARK(BM_ZoomAll_Morvalen)->Unit(benchmark::kMillisecond)->Repetitions(5);

// The same without the vector layer: the scan's share of the repaint.
void BM_ZoomAllScanOnly_Morvalen(benchmark::State& state) {
    Fixture& f = TheView();
    f.ZoomAll();
    f.view->m_bShowVector = 0;
    f.view->m_nHiddenVectorCount = INT_MAX;
    f.Paint();
    for (auto _ : state) f.Paint();
    f.view->m_bShowVector = 1;
}
BENCHMARK(BM_ZoomAllScanOnly_Morvalen)->Unit(benchmark::kMillisecond)->Repetitions(5);

void BM_OneToOne_Morvalen(benchmark::State& state) {
    Fixture& f = TheView();
    f.OneToOne();
    for (auto _ : state) f.Paint();
}
BENCHMARK(BM_OneToOne_Morvalen)->Unit(benchmark::kMillisecond)->Repetitions(5);

// One pan step: the view moves by a twentieth of its width (back and forth)
// and repaints whole, as the right-button pan does.
void BM_PanStep_Morvalen(benchmark::State& state) {
    Fixture& f = TheView();
    const int step = int(kViewW / 20 * kWorldPerPixel);
    int n = 0;
    for (auto _ : state) {
        f.OneToOne((n++ & 1) ? step : 0);
        f.Paint();
    }
}
BENCHMARK(BM_PanStep_Morvalen)->Unit(benchmark::kMillisecond)->Repetitions(5);

// --- the peer ------------------------------------------------------------------------

cairo_surface_t* Mask() {
    static cairo_surface_t* mask = BenchMaskOf(*TheView().doc.m_pRaster->GetPage(), kW, kH);
    return mask;
}

// The scan scaled by pixelsPerDevice (page pixels per device pixel) with its
// pixel (ox, oy) at the view's origin, and the segments over it.
void CairoPaint(cairo_t* cr, double pixelsPerDevice, double ox, double oy) {
    cairo_save(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_scale(cr, 1 / pixelsPerDevice, 1 / pixelsPerDevice);
    cairo_translate(cr, -ox, -oy);
    cairo_pattern_t* p = cairo_pattern_create_for_surface(Mask());
    cairo_pattern_set_filter(p, CAIRO_FILTER_FAST);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_mask(cr, p);
    cairo_pattern_destroy(p);
    cairo_restore(cr);
    cairo_save(cr);
    const double s = 1 / (pixelsPerDevice * kWorldPerPixel);
    for (const Segment& g : Segments()) {
        cairo_move_to(cr, g.x1 * s - ox / pixelsPerDevice, g.y1 * s - oy / pixelsPerDevice);
        cairo_line_to(cr, g.x2 * s - ox / pixelsPerDevice, g.y2 * s - oy / pixelsPerDevice);
    }
    cairo_set_line_width(cr, 1);
    cairo_set_source_rgb(cr, 1, 0, 0);
    cairo_stroke(cr);
    cairo_restore(cr);
}

struct CairoView {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kViewW, kViewH);
    cairo_t* cr = cairo_create(surface);
    ~CairoView() {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
};

void BM_ZoomAll_Cairo(benchmark::State& state) {
    CairoView v;
    const double ppd = double(kH) / kViewH;
    const double ox = -(kViewW * ppd - kW) / 2;
    for (auto _ : state) {
        CairoPaint(v.cr, ppd, ox, 0);
        cairo_surface_flush(v.surface);
    }
}
BENCHMARK(BM_ZoomAll_Cairo)->Unit(benchmark::kMillisecond)->Repetitions(5);

void BM_OneToOne_Cairo(benchmark::State& state) {
    CairoView v;
    for (auto _ : state) {
        CairoPaint(v.cr, 1, kW / 2 - kViewW / 2, kH / 2 - kViewH / 2);
        cairo_surface_flush(v.surface);
    }
}
BENCHMARK(BM_OneToOne_Cairo)->Unit(benchmark::kMillisecond)->Repetitions(5);

void BM_PanStep_Cairo(benchmark::State& state) {
    CairoView v;
    int n = 0;
    for (auto _ : state) {
        CairoPaint(v.cr, 1, kW / 2 - kViewW / 2 + ((n++ & 1) ? kViewW / 20 : 0), kH / 2 - kViewH / 2);
        cairo_surface_flush(v.surface);
    }
}
BENCHMARK(BM_PanStep_Cairo)->Unit(benchmark::kMillisecond)->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
    if (!RatioInitialize(&argc, argv)) return 1;
    TheView();   // the scan, the database and the view, made once outside the timings
    Mask();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("A0 scan + 100 000 segments, zoom-all vs cairo:", "BM_ZoomAll_Morvalen", "BM_ZoomAll_Cairo");
    reporter.PrintRatio("A0 scan + 100 000 segments, 1:1 vs cairo:", "BM_OneToOne_Morvalen", "BM_OneToOne_Cairo");
    reporter.PrintRatio("A0 scan + 100 000 segments, pan step vs cairo:", "BM_PanStep_Morvalen", "BM_PanStep_Cairo");
    const double zoomAll = reporter.Median("BM_ZoomAll_Morvalen");
    std::printf("zoom-all repaint of the scan alone: %.1f ms\n", reporter.Median("BM_ZoomAllScanOnly_Morvalen"));
    if (zoomAll > 0)
        std::printf("zoom-all repaint %.1f ms: the goal of 16 to 30 ms is %s\n", zoomAll,
                    zoomAll <= 30 ? "met" : "not met");
    benchmark::Shutdown();
    return 0;
}
