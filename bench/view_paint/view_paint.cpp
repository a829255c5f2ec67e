// The view's paint of an A0 scan (1 bit, 400 dpi, 13 244 x 18 724 pixels,
// a drawing sheet of frame, grid, blocks and lettering-like specks) with
// 100 000 and 400 000 line segments of markup (a vectorised A0 sheet has
// about 400 000 entities), into a 1920 x 1200 view: the whole page
// (zoom-all), 1:1, and one pan step at 1:1 (a twentieth of the view). Each
// beside cairo doing the same work into a surface of the same size: the
// scan's reduced copy (made once, as the view makes its copies on the first
// repaint) painted at zoom-all, the scan itself at 1:1, the segments over it
// as one stroked path. After the runs the ratios (ours / peer, medians over
// the repetitions) are printed, and each frame time of ours beside its goal
// on one core (zoom-all within 30 ms, 1:1 and a pan step within 16 ms).
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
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
constexpr int kCounts[] = {100000, 400000};
constexpr double kWorldPerPixel = 254000.0 / kDpi;

using Segment = BenchSegment;

const std::vector<Segment>& Segments(int count) {
    static const std::vector<Segment> few =
        RandomSegments(kCounts[0], int(kW * kWorldPerPixel), int(kH * kWorldPerPixel), 2);
    static const std::vector<Segment> many =
        RandomSegments(kCounts[1], int(kW * kWorldPerPixel), int(kH * kWorldPerPixel), 2);
    return count == kCounts[0] ? few : many;
}

// The document in a view of 1920 x 1200, painted into a 32-bit bitmap.
struct Fixture : BenchDrawing {
    CDC dc;
    CBitmap bmp;
    explicit Fixture(int count) : BenchDrawing(kW, kH, kDpi, Segments(count), kViewW, kViewH) {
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

Fixture& TheView(int count) {
    static Fixture* few = nullptr;
    static Fixture* many = nullptr;
    Fixture*& f = count == kCounts[0] ? few : many;
    if (!f) f = new Fixture(count);
    return *f;
}

void BM_ZoomAll_Morvalen(benchmark::State& state) {
    Fixture& f = TheView(int(state.range(0)));
    f.ZoomAll();
    f.Paint();   // the reduced copies are made once, as on the first repaint
    for (auto _ : state) f.Paint();
}
BENCHMARK(BM_ZoomAll_Morvalen)->Arg(kCounts[0])->Arg(kCounts[1])->Unit(benchmark::kMillisecond)->Repetitions(5);

// The same without the vector layer: the scan's share of the repaint.
void BM_ZoomAllScanOnly_Morvalen(benchmark::State& state) {
    Fixture& f = TheView(int(state.range(0)));
    f.ZoomAll();
    f.view->m_bShowVector = 0;
    f.view->m_nHiddenVectorCount = INT_MAX;
    f.Paint();
    for (auto _ : state) f.Paint();
    f.view->m_bShowVector = 1;
}
BENCHMARK(BM_ZoomAllScanOnly_Morvalen)->Arg(kCounts[0])->Unit(benchmark::kMillisecond)->Repetitions(5);

void BM_OneToOne_Morvalen(benchmark::State& state) {
    Fixture& f = TheView(int(state.range(0)));
    f.OneToOne();
    for (auto _ : state) f.Paint();
}
BENCHMARK(BM_OneToOne_Morvalen)->Arg(kCounts[0])->Arg(kCounts[1])->Unit(benchmark::kMillisecond)->Repetitions(5);

// One pan step: the view moves by a twentieth of its width (back and forth)
// and repaints whole, as the right-button pan does.
void BM_PanStep_Morvalen(benchmark::State& state) {
    Fixture& f = TheView(int(state.range(0)));
    const int step = int(kViewW / 20 * kWorldPerPixel);
    int n = 0;
    for (auto _ : state) {
        f.OneToOne((n++ & 1) ? step : 0);
        f.Paint();
    }
}
BENCHMARK(BM_PanStep_Morvalen)->Arg(kCounts[0])->Arg(kCounts[1])->Unit(benchmark::kMillisecond)->Repetitions(5);

// --- the peer ------------------------------------------------------------------------

cairo_surface_t* Mask() {
    static cairo_surface_t* mask = BenchMaskOf(*TheView(kCounts[0]).doc.m_pRaster->GetPage(), kW, kH);
    return mask;
}

// Zoom-all: page pixels per device pixel, and the page's left edge in the view.
constexpr double kZoomAllPpd = double(kH) / kViewH;
const double kZoomAllLeft = (kViewW - kW / kZoomAllPpd) / 2;

// The scan reduced to the zoom-all scale, black on white, made once.
cairo_surface_t* Reduced() {
    static cairo_surface_t* copy = [] {
        const int w = int(kW / kZoomAllPpd + 1), h = kViewH;
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
        cairo_t* cr = cairo_create(s);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        cairo_scale(cr, 1 / kZoomAllPpd, 1 / kZoomAllPpd);
        cairo_pattern_t* p = cairo_pattern_create_for_surface(Mask());
        cairo_pattern_set_filter(p, CAIRO_FILTER_GOOD);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_mask(cr, p);
        cairo_pattern_destroy(p);
        cairo_destroy(cr);
        return s;
    }();
    return copy;
}

// The segments in device pixels (world / worldPerDevice - origin), one pixel
// wide and not antialiased, as the view's pens draw them.
void StrokeSegments(cairo_t* cr, int count, double worldPerDevice, double ox, double oy) {
    cairo_save(cr);
    cairo_new_path(cr);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    const double s = 1 / worldPerDevice;
    for (const Segment& g : Segments(count)) {
        cairo_move_to(cr, g.x1 * s - ox, g.y1 * s - oy);
        cairo_line_to(cr, g.x2 * s - ox, g.y2 * s - oy);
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
    void White() {
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
    }
};

void BM_ZoomAll_Cairo(benchmark::State& state) {
    CairoView v;
    const int count = int(state.range(0));
    for (auto _ : state) {
        v.White();
        cairo_set_source_surface(v.cr, Reduced(), std::round(kZoomAllLeft), 0);
        cairo_paint(v.cr);
        StrokeSegments(v.cr, count, kZoomAllPpd * kWorldPerPixel, -kZoomAllLeft, 0);
        cairo_surface_flush(v.surface);
    }
}
BENCHMARK(BM_ZoomAll_Cairo)->Arg(kCounts[0])->Arg(kCounts[1])->Unit(benchmark::kMillisecond)->Repetitions(5);

// 1:1 with the page pixel (ox, oy) at the view's origin: the scan's pixels
// as they are, the segments over them.
void OneToOneCairo(CairoView& v, int count, int ox, int oy) {
    v.White();
    cairo_save(v.cr);
    cairo_translate(v.cr, -ox, -oy);
    cairo_set_source_rgb(v.cr, 0, 0, 0);
    cairo_mask_surface(v.cr, Mask(), 0, 0);
    cairo_restore(v.cr);
    StrokeSegments(v.cr, count, kWorldPerPixel, ox, oy);
    cairo_surface_flush(v.surface);
}

void BM_OneToOne_Cairo(benchmark::State& state) {
    CairoView v;
    const int count = int(state.range(0));
    for (auto _ : state) OneToOneCairo(v, count, kW / 2 - kViewW / 2, kH / 2 - kViewH / 2);
}
BENCHMARK(BM_OneToOne_Cairo)->Arg(kCounts[0])->Arg(kCounts[1])->Unit(benchmark::kMillisecond)->Repetitions(5);

void BM_PanStep_Cairo(benchmark::State& state) {
    CairoView v;
    const int count = int(state.range(0));
    int n = 0;
    for (auto _ : state)
        OneToOneCairo(v, count, kW / 2 - kViewW / 2 + ((n++ & 1) ? kViewW / 20 : 0), kH / 2 - kViewH / 2);
}
BENCHMARK(BM_PanStep_Cairo)->Arg(kCounts[0])->Arg(kCounts[1])->Unit(benchmark::kMillisecond)->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
    if (!RatioInitialize(&argc, argv)) return 1;
    // The scans, the databases and the views, made once outside the timings.
    for (int count : kCounts) TheView(count);
    Reduced();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    struct Frame {
        const char* what;
        const char* ours;
        const char* peer;
        double goal;   // ms
    };
    const Frame frames[] = {{"zoom-all", "BM_ZoomAll_Morvalen/", "BM_ZoomAll_Cairo/", 30},
                            {"1:1", "BM_OneToOne_Morvalen/", "BM_OneToOne_Cairo/", 16},
                            {"pan step", "BM_PanStep_Morvalen/", "BM_PanStep_Cairo/", 16}};
    for (int count : kCounts)
        for (const Frame& f : frames) {
            const std::string arg = std::to_string(count) + "/";
            const std::string what = "A0 scan + " + std::to_string(count) + " segments, " + f.what + " vs cairo:";
            reporter.PrintRatio(what.c_str(), f.ours + arg, f.peer + arg);
        }
    std::printf("zoom-all repaint of the scan alone: %.1f ms\n",
                reporter.Median("BM_ZoomAllScanOnly_Morvalen/"));
    for (int count : kCounts)
        for (const Frame& f : frames) {
            const std::string name = f.ours + std::to_string(count) + "/";
            const double real = reporter.Median(name), cpu = reporter.Median(name, true);
            if (real <= 0) continue;
            std::printf("%d segments, %s: %.1f ms (CPU %.1f ms), goal %.0f ms on one core: %s\n", count, f.what,
                        real, cpu, f.goal, cpu <= f.goal ? "met" : "not met");
        }
    benchmark::Shutdown();
    return 0;
}
