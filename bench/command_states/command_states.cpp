// The view's commands on a vector drawing of 100 000 line segments over an
// A1 page (841 x 594 mm, 300 dpi, no pixels): CopyRegionToClipboard of the
// whole page, the picture that Copy and Cut put beside the data (a metafile
// recorded at 300 dpi, put on the clipboard), beside cairo recording the same
// segments into a recording surface of the same size. After the runs the
// ratio (ours / peer, medians over the repetitions) is printed.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <vector>

#include "bench/benchratio.h"
#include "bench/benchsegments.h"
#include "document/qentxpdoc.h"
#include "platform/gdi/crgn.h"
#include "platform/winapi/clipboard.h"
#include "raster/craster.h"
#include "vector/tgraph.h"
#include "vector/vdb.h"
#include "vector/vglobals.h"
#include "view/qentxpview.h"
#include "winapi.h"

namespace {

constexpr int kDpi = 300;
constexpr int kW = 9933, kH = 7016;   // A1 at 300 dpi
constexpr int kSegments = 100000;
constexpr double kWorldPerPixel = 254000.0 / kDpi;

using Segment = BenchSegment;

const std::vector<Segment>& Segments() {
    static const std::vector<Segment> s =
        RandomSegments(kSegments, int(kW * kWorldPerPixel), int(kH * kWorldPerPixel), 3);
    return s;
}

// The vector document in a headless view, its raster selection the whole page.
struct Fixture {
    CQentXPDoc doc;
    CFrameWnd* frame = nullptr;
    CQentXPView* view = nullptr;
    Fixture() {
        SuspendUndo();
        doc.m_bAutoDelete = FALSE;
        doc.m_nKind = 1;
        doc.m_pRaster = new CRaster(kW, kH, kDpi);
        doc.m_pVdb = new CQZVdb;
        for (const Segment& s : Segments()) doc.m_pVdb->AddLine(s.x1, s.y1, s.x2, s.y2, FALSE, nullptr);
        frame = new CFrameWnd;
        frame->Create(nullptr, "View", WS_OVERLAPPEDWINDOW, CRect(0, 0, 1380, 900));
        CCreateContext ctx;
        ctx.m_pNewViewClass = RUNTIME_CLASS(CQentXPView);
        ctx.m_pCurrentDoc = &doc;
        view = dynamic_cast<CQentXPView*>(frame->CreateView(&ctx));
        view->MoveWindow(0, 0, 1280, 800, FALSE);
        view->OnActivateView(TRUE, view, nullptr);
        view->m_bFirstPaint = 0;
        view->RedrawNow();
        doc.m_pRasterSel = new CRgn;
        doc.m_pRasterSel->CreateRectRgn(0, 0, kW, kH);
    }
};

Fixture& TheView() {
    static Fixture* f = new Fixture;
    return *f;
}

void BM_CopyRegionA1_Morvalen(benchmark::State& state) {
    Fixture& f = TheView();
    for (auto _ : state)
        if (!f.view->CopyRegionToClipboard()) {
            state.SkipWithError("the picture did not reach the clipboard");
            break;
        }
}
BENCHMARK(BM_CopyRegionA1_Morvalen)->Unit(benchmark::kMillisecond)->Repetitions(5);

// cairo records the same segments, each stroked as the view strokes an
// entity, into a recording surface of the picture's size at 300 dpi.
void BM_CopyRegionA1_Cairo(benchmark::State& state) {
    const double s = 1 / kWorldPerPixel;
    for (auto _ : state) {
        cairo_rectangle_t extents{0, 0, double(kW), double(kH)};
        cairo_surface_t* surface = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, &extents);
        cairo_t* cr = cairo_create(surface);
        cairo_set_line_width(cr, 1);
        cairo_set_source_rgb(cr, 1, 0, 0);
        for (const Segment& g : Segments()) {
            cairo_move_to(cr, g.x1 * s, g.y1 * s);
            cairo_line_to(cr, g.x2 * s, g.y2 * s);
            cairo_stroke(cr);
        }
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        cairo_surface_destroy(surface);
    }
}
BENCHMARK(BM_CopyRegionA1_Cairo)->Unit(benchmark::kMillisecond)->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
    if (!RatioInitialize(&argc, argv)) return 1;
    TheView();   // the database and the view, made once outside the timings
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("CopyRegionToClipboard, A1, 100 000 segments:", "BM_CopyRegionA1_Morvalen",
                        "BM_CopyRegionA1_Cairo");
    return 0;
}
