// The raster tools on an A0 scan at 400 dpi (13244 x 18724 pixels, 1 bit)
// shown one raster pixel to one device pixel in a headless view:
// - one raster snap per mouse move (the scratch image of 20 x (aperture + 1)
//   pixels rendered, traced, vectorised and searched) at apertures 5 and 10,
//   beside potrace tracing the same scratch image, rendered the same way;
// - an eraser stroke of 100 mouse steps (patches saved, pixels painted and
//   views repainted per step), its time per step against a 16 ms frame.
//
// Run timing on its own core: taskset -c 1 build/bench/raster_tools/bench_raster_tools
#include <potracelib.h>

#include <cstring>
#include <memory>
#include <vector>

#include "bench/benchratio.h"
#include "document/dochost.h"
#include "document/qentxpdoc.h"
#include "raster/craster.h"
#include "tests/vectorize/sheetgen.h"
#include "vector/tgraph.h"
#include "vector/undo.h"
#include "vector/vdb.h"
#include "vector/vglobals.h"
#include "vectorize/trace.h"
#include "vectorize/vectorizer.h"
#include "view/qentxpview.h"
#include "view/tools/cursors.h"
#include "view/tools/rastools.h"
#include "view/tools/tool.h"
#include "view/viewhost.h"

// A view that counts the world rectangles it is asked to repaint.
class CBenchView : public CQentXPView {
    DECLARE_DYNCREATE(CBenchView)
public:
    void OnUpdate(CView* sender, LPARAM hint, CObject* object) override {
        if (dynamic_cast<CWorldRectHint*>(object)) ++repaints;
        CQentXPView::OnUpdate(sender, hint, object);
    }
    long long repaints = 0;
};
IMPLEMENT_DYNCREATE(CBenchView, CQentXPView)

namespace {

constexpr int kClientW = 1200, kClientH = 900;
constexpr int kStrokeSteps = 100;
constexpr double kFrameMs = 16.0;

class CBenchHost : public IViewHost {
public:
    BOOL GetSetting(LPCTSTR key, int& value) override {
        if (std::strcmp(key, "VectorSnap") == 0) value = 1;
        else if (std::strcmp(key, "SnapAperture") == 0) value = aperture;
        else if (std::strcmp(key, "EraseToolPixel") == 0) value = 9;
        else return FALSE;
        return TRUE;
    }
    int aperture = 10;
};
CBenchHost g_host;

// A snapping tool: it has a snap cursor.
class CSnapTool : public CTool {
public:
    CSnapTool() {
        m_pSnapCursor = new CColorCursor(kFirstToolIcon, 0, 0);
        SetState(1);
    }
};

struct Scene {
    CQentXPDoc doc;
    CFrameWnd* frame = nullptr;
    CBenchView* view = nullptr;
};

Scene& TheScene() {
    static Scene* scene = [] {
        SetViewHost(&g_host);
        RegisterRasterTracer();
        RegisterVdbVectorizer();
        const Sheet sheet = DrawBenchSheet();
        auto* s = new Scene;
        s->doc.m_bAutoDelete = FALSE;
        s->doc.m_pVdb = new CQZVdb;
        s->doc.m_pRaster = new CRaster(sheet.dpi, 0, sheet.width, sheet.height, 0, 0);
        for (int y = 0; y < sheet.height; ++y)
            std::memcpy(s->doc.m_pRaster->GetPage()->RowPtr(y), &sheet.bits[size_t(y) * size_t(sheet.stride)],
                        size_t(sheet.stride));
        s->doc.m_pRaster->NoteChange();
        s->doc.m_nKind = 2;
        g_pActiveDoc = &s->doc;
        s->frame = new CFrameWnd;
        s->frame->Create(nullptr, "Bench", WS_OVERLAPPEDWINDOW, CRect(0, 0, kClientW + 100, kClientH + 100));
        CCreateContext ctx;
        ctx.m_pNewViewClass = RUNTIME_CLASS(CBenchView);
        ctx.m_pCurrentDoc = &s->doc;
        s->view = dynamic_cast<CBenchView*>(s->frame->CreateView(&ctx));
        s->view->MoveWindow(0, 0, kClientW, kClientH, FALSE);
        s->view->OnActivateView(TRUE, s->view, nullptr);
        s->view->m_bFirstPaint = 0;
        s->view->RedrawNow();
        // One raster pixel per device pixel, over the middle of the sheet.
        const double unit = 254000.0 / sheet.dpi;
        const int x0 = sheet.width / 2 - kClientW / 2, y0 = sheet.height / 2 - kClientH / 2;
        s->view->m_rcVisible = CRect(int(x0 * unit), int(y0 * unit), int((x0 + kClientW) * unit),
                                     int((y0 + kClientH) * unit));
        s->view->UpdateScrollBars(FALSE);
        return s;
    }();
    return *scene;
}

// The mouse positions of the moves: a walk over the client area.
CPoint MovePosition(int i) { return CPoint(40 + (i * 37) % (kClientW - 80), 40 + (i * 53) % (kClientH - 80)); }

void BM_RasterSnap(benchmark::State& state) {
    Scene& s = TheScene();
    g_host.aperture = int(state.range(0));
    ResetCurrentAperture();
    CSnapTool tool;
    tool.m_pView = s.view;
    int i = 0, found = 0;
    for (auto _ : state) {
        const CPoint p = MovePosition(i++);
        benchmark::DoNotOptimize(tool.SnapToRaster(s.view, p.x, p.y, FALSE));
        found += tool.m_nSnapKind == 4;
    }
    state.counters["snapped_share"] = double(found) / double(i);
}
BENCHMARK(BM_RasterSnap)->Arg(5)->Arg(10)->Unit(benchmark::kMillisecond)->Repetitions(5);

// The same scratch image, rendered the same way, traced by potrace.
void BM_PotraceScratch(benchmark::State& state) {
    Scene& s = TheScene();
    const int a = int(state.range(0));
    const int n = 20 * (a + 1);
    const int wordBits = int(8 * sizeof(potrace_word));
    const int dy = (n + wordBits - 1) / wordBits;
    std::vector<potrace_word> map(size_t(dy) * size_t(n));
    std::vector<BYTE> row;
    potrace_param_t* param = potrace_param_default();
    CTGraph* g = s.view->m_pGraph;
    int i = 0;
    size_t paths = 0;   // over all moves
    for (auto _ : state) {
        const CPoint p = MovePosition(i++);
        const CPoint wa = g->DeviceToWorld(p.x - (a + 1), p.y - (a + 1));
        const CPoint wb = g->DeviceToWorld(p.x + a + 1, p.y + a + 1);
        CRaster scratch(300, 0, n, n, 0, 0);
        CDC* dc = CDC::FromHandle(scratch.GetDC());
        const CRect image(0, 0, n, n);
        dc->FillSolidRect(&image, RGB(255, 255, 255));
        s.doc.m_pRaster->Paint(dc, image, CRect(g->WorldToPixel(wa.x, wa.y, TRUE), g->WorldToPixel(wb.x, wb.y, TRUE)));
        scratch.ReleaseDC();
        row.resize(size_t(scratch.GetBytesPerLine()));
        std::fill(map.begin(), map.end(), potrace_word(0));
        for (int y = 0; y < n; ++y) {   // potrace's rows run bottom up, most significant bit first
            scratch.GetRow(y, row.data());
            potrace_word* out = &map[size_t(n - 1 - y) * size_t(dy)];
            for (int b = 0; b < (n + 7) / 8; ++b)
                out[b / int(sizeof(potrace_word))] |= potrace_word(row[size_t(b)])
                                                      << (8 * (int(sizeof(potrace_word)) - 1 - b % int(sizeof(potrace_word))));
        }
        potrace_bitmap_t bm{n, n, dy, map.data()};
        potrace_state_t* st = potrace_trace(param, &bm);
        if (!st || st->status != POTRACE_STATUS_OK) {
            state.SkipWithError("potrace failed");
            break;
        }
        for (potrace_path_t* q = st->plist; q; q = q->next) ++paths;
        potrace_state_free(st);
    }
    potrace_param_free(param);
    state.counters["paths_per_move"] = i > 0 ? double(paths) / i : 0.0;
}
BENCHMARK(BM_PotraceScratch)->Arg(5)->Arg(10)->Unit(benchmark::kMillisecond)->Repetitions(5);

void BM_EraserStroke(benchmark::State& state) {
    Scene& s = TheScene();
    ResetRasterToolValues();
    s.view->SetTool(kToolRasErase);
    CTool* eraser = s.view->GetTool();
    long long patches = 0, repaints = 0, changed = 0;
    // The rows the stroke can reach, to count the pixels it changed.
    const CPoint lo = s.view->m_pGraph->DeviceToPixel(180, 160, TRUE);
    const CPoint hi = s.view->m_pGraph->DeviceToPixel(920, 250, TRUE);
    auto rows = [&] {
        std::vector<std::vector<BYTE>> out;
        for (int y = lo.y; y <= hi.y; ++y) {
            out.emplace_back(size_t(s.doc.m_pRaster->GetBytesPerLine()));
            s.doc.m_pRaster->GetRow(y, out.back().data());
        }
        return out;
    };
    for (auto _ : state) {
        state.PauseTiming();
        const std::vector<std::vector<BYTE>> was = rows();
        state.ResumeTiming();
        const long long before = s.view->repaints;
        CPoint p(200, 200);
        eraser->OnMouseMove(s.view, p.x, p.y, 0);
        eraser->OnLButtonDown(s.view, p.x, p.y, MK_LBUTTON);
        for (int k = 1; k < kStrokeSteps - 1; ++k) {
            p.Offset(7, (k % 9) - 4);
            eraser->OnMouseMove(s.view, p.x, p.y, MK_LBUTTON);
        }
        eraser->OnLButtonUp(s.view, p.x, p.y, 0);
        state.PauseTiming();
        repaints = s.view->repaints - before;
        const std::vector<std::vector<BYTE>> now = rows();
        changed = 0;
        for (size_t r = 0; r < was.size(); ++r)
            for (int x = lo.x; x <= hi.x; ++x)
                changed += ((was[r][size_t(x >> 3)] ^ now[r][size_t(x >> 3)]) >> (7 - (x & 7))) & 1;
        patches = 0;
        for (CUndo* u = s.doc.m_pUndo; u; u = u->m_pNext) patches += u->IsGroup() ? 0 : 1;
        UndoLast(&s.doc, FALSE);   // the scan as it was, for the next stroke
        state.ResumeTiming();
    }
    s.view->SetTool(kToolPlain);
    state.counters["patches"] = double(patches);
    state.counters["repaints"] = double(repaints);
    state.counters["pixels_changed"] = double(changed);
}
BENCHMARK(BM_EraserStroke)->Unit(benchmark::kMillisecond)->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
    if (!RatioInitialize(&argc, argv)) return 1;
    TheScene();   // the scan drawn and shown once, before the timing
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("raster snap per move, aperture 5, vs potrace", "BM_RasterSnap/5", "BM_PotraceScratch/5");
    reporter.PrintRatio("raster snap per move, aperture 10, vs potrace", "BM_RasterSnap/10", "BM_PotraceScratch/10");
    for (const char* name : {"BM_RasterSnap/5", "BM_RasterSnap/10"})
        if (const double ms = reporter.Median(name); ms > 0)
            std::printf("%-46s %.3f ms a move, %.0f %% of a %.0f ms frame\n", name, ms, 100 * ms / kFrameMs, kFrameMs);
    if (const double ms = reporter.Median("BM_EraserStroke"); ms > 0)
        std::printf("%-46s %.3f ms a step, %.0f %% of a %.0f ms frame\n", "eraser stroke of 100 steps", ms / kStrokeSteps,
                    100 * ms / kStrokeSteps / kFrameMs, kFrameMs);
    benchmark::Shutdown();
    return 0;
}
