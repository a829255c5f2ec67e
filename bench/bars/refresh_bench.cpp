// One tick of the objects tab's refresh (the main frame's timer 4003) over a
// selection of 100 000 equal members, so that no question of the summary is
// closed early and every member is looked at, with the tab's combos and
// gallery filled; beside it a plain loop that reads the same attributes of
// the same members and compares them with the first member's. After the runs
// the ratio (ours / peer, medians over the repetitions) is printed.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/childframe.h"
#include "app/mainframe.h"
#include "app/morvalenapp.h"
#include "app/programdefault.h"
#include "app/splashwnd.h"
#include "bench/benchratio.h"
#include "document/qentxpdoc.h"
#include "vector/entityset.h"
#include "vector/entrect.h"
#include "vector/vdb.h"
#include "vector/vglobals.h"
#include "view/qentxpview.h"

namespace {

constexpr int kMembers = 100000;

// The program's frame with one vector document whose whole drawing is selected.
struct Fixture {
    std::string scratch;
    std::unique_ptr<CMorvalenApp> app;
    CDefault settings;
    CMultiDocTemplate* tpl = nullptr;
    CMainFrame* frame = nullptr;
    CQentXPDoc* doc = nullptr;
    bool ready = false;

    Fixture() {
        // The frame's settings go to a scratch store, not the user's.
        scratch = MakeBenchScratch("mvrefresh");
        if (scratch.empty()) return;
        setenv("XDG_CONFIG_HOME", scratch.c_str(), 1);
        SuspendUndo();
        app = std::make_unique<CMorvalenApp>();
        app->SetRegistryKey("Qentara");
        CSplashWnd::EnableSplashScreen(FALSE);
        settings.m_nDisableFunctions = 0x1C;
        tpl = new CMultiDocTemplate(129, RUNTIME_CLASS(CQentXPDoc), RUNTIME_CLASS(CChildFrame),
                                    RUNTIME_CLASS(CQentXPView));
        app->AddDocTemplate(tpl);
        frame = new CMainFrame;
        frame->m_pSettings = &settings;
        if (!frame->LoadFrame(128)) return;
        app->m_pMainWnd = frame;
        doc = dynamic_cast<CQentXPDoc*>(tpl->CreateNewDocument());
        doc->m_nKind = 1;
        if (!doc->m_pVdb) doc->m_pVdb = new CQZVdb;
        for (int i = 0; i < kMembers; ++i) {
            const int x = (i % 1000) * 20000, y = (i / 1000) * 20000;
            auto* r = new CEntityRect(x, y, x + 10000, y + 10000, -1, RGB(200, 0, 0), 0, RGB(0, 200, 0));
            r->m_nLineWidth = 3;
            doc->m_pVdb->Select(doc->m_pVdb->AddEntity(r, nullptr), FALSE);
        }
        auto* child = dynamic_cast<CChildFrame*>(tpl->CreateNewFrame(doc, nullptr));
        if (!child) return;
        tpl->InitialUpdateFrame(child, doc, TRUE);
        ready = doc->m_pVdb->GetSelection() && doc->m_pVdb->GetSelection()->GetCount() == kMembers;
    }
    // The fixture is never destroyed (the frame's windows outlive main): the
    // program's end removes the scratch store.
    void RemoveScratch() {
        if (!scratch.empty()) std::filesystem::remove_all(scratch);
        scratch.clear();
    }
};

Fixture& TheFrame() {
    static Fixture* f = new Fixture; // kept to the end: the frame's windows outlive main
    return *f;
}

void BM_RefreshTick_Morvalen(benchmark::State& state) {
    Fixture& f = TheFrame();
    for (auto _ : state) {
        // A summary that is not current: the tick computes it and fills the tab.
        f.frame->m_selection.Reset();
        f.frame->SendMessage(WM_TIMER, CMainFrame::kContextTimer, 0);
        if (f.frame->m_selection.pDoc != f.doc) {
            state.SkipWithError("the tick did not compute the summary");
            break;
        }
    }
}
BENCHMARK(BM_RefreshTick_Morvalen)->Unit(benchmark::kMillisecond)->Repetitions(7);

// The peer: the attributes of every member read and compared with the first
// member's in one plain loop over the selection's members.
void BM_RefreshTick_PlainLoop(benchmark::State& state) {
    Fixture& f = TheFrame();
    CEntitySet& set = *f.doc->m_pVdb->GetSelection();
    for (auto _ : state) {
        int differ = 0;
        CEntity* first = nullptr;
        for (POSITION node = set.m_pMembers->GetHeadPosition(); node;) {
            auto* e = static_cast<CEntity*>(set.m_pList->GetAt(static_cast<POSITION>(set.m_pMembers->GetNext(node))));
            if (!first) {
                first = e;
                continue;
            }
            differ += e->GetLayer() != first->GetLayer();
            differ += e->GetColor() != first->GetColor();
            differ += e->GetFillMode() != first->GetFillMode();
            differ += e->GetFillColor() != first->GetFillColor();
            differ += e->GetLineWidth() != first->GetLineWidth();
            differ += e->GetTransparent() != first->GetTransparent();
            differ += e->GetFrame() != first->GetFrame();
            differ += e->GetLinetype() != first->GetLinetype();
        }
        benchmark::DoNotOptimize(differ);
    }
}
BENCHMARK(BM_RefreshTick_PlainLoop)->Unit(benchmark::kMillisecond)->Repetitions(7);

} // namespace

int main(int argc, char** argv) {
    return RatioMain(
            argc, argv,
            [] {
                if (TheFrame().ready) return true;
                std::fprintf(stderr, "the frame with the selection could not be made\n");
                TheFrame().RemoveScratch();
                return false;
            },
            [](const RatioReporter& r) {
                r.PrintRatio("Objects tab tick, 100 000 equal members:", "BM_RefreshTick_Morvalen",
                             "BM_RefreshTick_PlainLoop");
                TheFrame().RemoveScratch();
            });
}
