// One pass of every command state the view gives (the framework asks them at
// idle time, for the menus and for the ribbon) over a vector document of
// 100 000 line segments in a 1920 x 1200 view, with a vector selection and
// vector editing current. The goal is one pass within 1 ms; the counter
// "ours/1ms" is the mean pass time over that goal (below 1 meets it).
#include <benchmark/benchmark.h>

#include <chrono>
#include <random>

#include "document/qentxpdoc.h"
#include "raster/craster.h"
#include "vector/entityset.h"
#include "vector/vdb.h"
#include "vector/vglobals.h"
#include "view/qentxpview.h"

namespace {

constexpr int kEntities = 100000;
constexpr int kViewW = 1920, kViewH = 1200;

struct StatesFixture {
    CQentXPDoc doc;
    CFrameWnd* frame = nullptr;
    CQentXPView* view = nullptr;
    StatesFixture() {
        SuspendUndo();
        doc.m_bAutoDelete = FALSE;
        doc.m_nKind = 1;
        doc.m_pVdb = new CQZVdb;
        doc.m_pRaster = new CRaster(8410, 5940, 254);
        std::mt19937 rng(7);
        std::uniform_int_distribution<int> x(0, 84100000), y(0, 59400000), d(-200000, 200000);
        for (int i = 0; i < kEntities; ++i) {
            const int x1 = x(rng), y1 = y(rng);
            doc.m_pVdb->AddLine(x1, y1, x1 + d(rng), y1 + d(rng), FALSE, nullptr);
        }
        // A tenth of the sheet selected.
        if (CEntitySet* selection = doc.m_pVdb->SelectInRect(CRect(0, 0, 8410000, 5940000), 0)) {
            selection->SetSelected(TRUE);
            doc.m_pVdb->GetSelection() = selection;
        }
        frame = new CFrameWnd;
        frame->Create(nullptr, "View", WS_OVERLAPPEDWINDOW, CRect(0, 0, kViewW + 100, kViewH + 100));
        CCreateContext ctx;
        ctx.m_pNewViewClass = RUNTIME_CLASS(CQentXPView);
        ctx.m_pCurrentDoc = &doc;
        view = dynamic_cast<CQentXPView*>(frame->CreateView(&ctx));
        view->MoveWindow(0, 0, kViewW, kViewH, FALSE);
        view->OnActivateView(TRUE, view, nullptr);
        view->SetTool(1);
    }
};

void BM_CommandStates(benchmark::State& state) {
    static StatesFixture* f = new StatesFixture;
    int count = 0;
    const UINT* ids = CQentXPView::StateCommandIds(&count);
    double seconds = 0;
    long long passes = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < count; ++i) {
            CCmdUIState ui;
            ui.m_nID = ids[i];
            f->view->OnCmdMsg(ids[i], CN_UPDATE_COMMAND_UI, &ui, nullptr);
            benchmark::DoNotOptimize(ui.m_bEnabled);
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        ++passes;
    }
    state.counters["commands"] = count;
    if (passes > 0) state.counters["ours/1ms"] = seconds / double(passes) / 1e-3;
}
BENCHMARK(BM_CommandStates)->Unit(benchmark::kMicrosecond)->Repetitions(5);

}  // namespace
