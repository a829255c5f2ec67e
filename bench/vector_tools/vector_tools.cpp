// The vector tools on A0 sheets:
// - the room growth of the area-by-point tool in one room of an A0 plan at
//   400 dpi (18 724 x 13 244 pixels, rooms of about 3 000 x 2 600 pixels with
//   walls 24 pixels thick) beside Leptonica's pixSeedfillBinary filling the
//   same room from the same seed in the plan's white pixels;
// - one mouse move of the selection tool while it drags 1 000 selected of
//   100 000 lines on an A0 sheet shown whole in a headless view (the XOR
//   outline erased and drawn again), against a 16 ms frame.
#include <benchmark/benchmark.h>
#include <leptonica/allheaders.h>

#include <cstdio>
#include <memory>

#include "bench/benchratio.h"
#include "bench/leptpix.h"
#include "document/qentxpdoc.h"
#include "raster/craster.h"
#include "raster/traster.h"
#include "vector/entityset.h"
#include "vector/tgraph.h"
#include "vector/vdb.h"
#include "vector/vglobals.h"
#include "view/qentxpview.h"
#include "view/tools/vecarea.h"
#include "view/tools/vecarrow.h"

namespace {

constexpr int kW = 18724, kH = 13244, kDpi = 400;
constexpr int kWall = 24, kRoomsX = 6, kRoomsY = 5;
const CPoint kSeed(kW / kRoomsX + 900, kH / kRoomsY + 700);  // inside the second room of the second row

struct Plan {
    std::unique_ptr<CTRaster> raster;
    PIX* white = nullptr;  // 1 where the plan is white: the fill's mask
    PIX* seed = nullptr;   // the one seed pixel
};

const Plan& ThePlan() {
    static Plan plan = [] {
        Plan p;
        p.raster = std::make_unique<CTRaster>(kDpi, 0, kW, kH);
        HDC hdc = p.raster->GetDC();
        CDC* dc = CDC::FromHandle(hdc);
        dc->FillSolidRect(CRect(0, 0, kW, kH), RGB(255, 255, 255));
        const COLORREF black = RGB(0, 0, 0);
        for (int i = 0; i <= kRoomsX; ++i) {
            const int x = std::min(kW - kWall, i * kW / kRoomsX);
            dc->FillSolidRect(CRect(x, 0, x + kWall, kH), black);
        }
        for (int j = 0; j <= kRoomsY; ++j) {
            const int y = std::min(kH - kWall, j * kH / kRoomsY);
            dc->FillSolidRect(CRect(0, y, kW, y + kWall), black);
        }
        p.raster->ReleaseDC();
        PIX* ink = MonoPix(*p.raster->GetPage());
        p.white = pixInvert(nullptr, ink);
        pixDestroy(&ink);
        p.seed = pixCreate(kW, kH, 1);
        pixSetPixel(p.seed, kSeed.x, kSeed.y, 1);
        return p;
    }();
    return plan;
}

void BM_GrowRoom_Morvalen(benchmark::State& state) {
    const Plan& p = ThePlan();
    CRect room;
    for (auto _ : state) {
        room = GrowRoom(*p.raster, kSeed);
        benchmark::DoNotOptimize(room);
    }
    state.counters["room_w"] = room.Width();
    state.counters["room_h"] = room.Height();
}

void BM_GrowRoom_LeptonicaSeedfill(benchmark::State& state) {
    const Plan& p = ThePlan();
    for (auto _ : state) {
        PIX* filled = pixSeedfillBinary(nullptr, p.seed, p.white, 4);
        benchmark::DoNotOptimize(filled);
        pixDestroy(&filled);
    }
}

// An A0 sheet (1189 x 841 mm) of 100 000 lines of 5 mm: 1 000 of them in a
// 100 x 100 mm square in its middle, the rest spread over the sheet around it.
constexpr int kMm = 10000;
constexpr int kSheetW = 1189 * kMm, kSheetH = 841 * kMm;
constexpr int kLines = 100000, kSelected = 1000;
constexpr int kClientW = 1200, kClientH = 900;
constexpr double kFrameMs = 16.0;

struct DragScene {
    CQentXPDoc doc;
    CFrameWnd* frame = nullptr;
    CQentXPView* view = nullptr;
    CPoint grab;  // device point on a selected line
};

DragScene& TheDragScene() {
    static DragScene* scene = [] {
        auto* s = new DragScene;
        s->doc.m_bAutoDelete = FALSE;
        s->doc.m_pVdb = new CQZVdb;
        // A white 300 dpi A0 page behind the vectors.
        s->doc.m_pRaster = new CRaster(300, 0, 14043, 9933, 0, 0);
        s->doc.m_nKind = 1;
        g_pActiveDoc = &s->doc;
        CQZVdb* vdb = s->doc.m_pVdb;
        vdb->MakeActive();
        const CRect square(545 * kMm, 370 * kMm, 645 * kMm, 470 * kMm);
        // The selected ones: a 40 x 25 grid of short slanted lines in the square.
        for (int i = 0; i < kSelected; ++i) {
            const int x = square.left + (i % 40) * 24000 + 1000, y = square.top + (i / 40) * 38000 + 1000;
            vdb->AddLine(x, y, x + 3 * kMm, y + 4 * kMm, FALSE, nullptr);
        }
        // The others on a grid over the sheet, leaving the square free.
        int placed = 0;
        for (int k = 0; placed < kLines - kSelected; ++k) {
            const int x = (k % 400) * (kSheetW / 400) + 2000, y = (k / 400) * (kSheetH / 260) + 2000;
            if (square.PtInRect(CPoint(x, y)) || square.PtInRect(CPoint(x + 3 * kMm, y + 4 * kMm))) continue;
            vdb->AddLine(x, y, x + 3 * kMm, y + 4 * kMm, FALSE, nullptr);
            ++placed;
        }
        s->frame = new CFrameWnd;
        s->frame->Create(nullptr, "Bench", WS_OVERLAPPEDWINDOW, CRect(0, 0, kClientW + 100, kClientH + 100));
        CCreateContext ctx;
        ctx.m_pNewViewClass = RUNTIME_CLASS(CQentXPView);
        ctx.m_pCurrentDoc = &s->doc;
        s->view = dynamic_cast<CQentXPView*>(s->frame->CreateView(&ctx));
        s->view->MoveWindow(0, 0, kClientW, kClientH, FALSE);
        s->view->OnActivateView(TRUE, s->view, nullptr);
        s->view->m_bFirstPaint = 0;
        s->view->RedrawNow();
        s->view->m_rcVisible = CRect(0, 0, kSheetW, kSheetH);
        s->view->UpdateScrollBars(FALSE);
        s->view->RedrawNow();
        CEntitySet* sel = vdb->SelectInRect(square, 0);
        vdb->GetSelection() = sel;
        if (sel) sel->SetSelected(TRUE);
        const int x = square.left + 1000, y = square.top + 1000;
        s->grab = s->view->m_pGraph->WorldToDevice(x + 3 * kMm / 2, y + 4 * kMm / 2);
        return s;
    }();
    return *scene;
}

void BM_SelectionDragMove(benchmark::State& state) {
    DragScene& s = TheDragScene();
    CEntitySet* sel = s.doc.m_pVdb->GetSelection();
    if (!sel || sel->GetCount() != kSelected) {
        state.SkipWithError("the selection does not hold the 1 000 lines");
        return;
    }
    CVecArrowTool tool;
    tool.m_pView = s.view;
    tool.OnLButtonDown(s.view, s.grab.x, s.grab.y, MK_LBUTTON);
    if (!(tool.GetDragFlags() & CVecArrowTool::kButtonDown)) {
        state.SkipWithError("the press did not grab the selection");
        return;
    }
    int i = 0;
    for (auto _ : state) {
        ++i;
        tool.OnMouseMove(s.view, s.grab.x + (i % 60), s.grab.y + (i % 40), MK_LBUTTON);
    }
    state.counters["selected"] = double(sel->GetCount());
    // Released where it was pressed: nothing moves, the next run starts alike.
    tool.OnMouseMove(s.view, s.grab.x, s.grab.y, MK_LBUTTON);
    tool.OnLButtonUp(s.view, s.grab.x, s.grab.y, 0);
}

BENCHMARK(BM_SelectionDragMove)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_GrowRoom_Morvalen)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(5);
BENCHMARK(BM_GrowRoom_LeptonicaSeedfill)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
    if (!RatioInitialize(&argc, argv)) return 1;
    ThePlan();  // built once, outside the timings
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("room growth vs pixSeedfillBinary (A0, 400 dpi):", "BM_GrowRoom_Morvalen",
                        "BM_GrowRoom_LeptonicaSeedfill");
    const double ms = reporter.Median("BM_SelectionDragMove");
    if (ms > 0)
        std::printf("%-46s %.3f ms a move, %.0f %% of a %.0f ms frame\n", "selection drag, 1 000 of 100 000 lines", ms,
                    100 * ms / kFrameMs, kFrameMs);
    benchmark::Shutdown();
    return 0;
}
