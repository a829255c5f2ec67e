// The CPU an idle view takes per second: an A0 scan (1 bit, 400 dpi,
// 13 244 x 18 724 pixels) in a 1920 x 1200 view showing the whole page, with
// a raster selection of half the sheet whose outline the idle steps march
// (every 50 ms, phases 1 to 8, as the program's idle processing sends them,
// the loop waking every 20 ms as the view's timer makes it), beside the same
// view without a selection. Each repetition is one second of idling; its
// CPU time is the process's (the toolkit's work included). With DISPLAY set
// (xvfb-run -a) the view is a real window on the display, which is where an
// animation step costs: without one only the view's own drawing is timed.
// After the runs the ratio (ours / peer) is printed, and the share of a core
// the selection costs above the view without one, against the goal of 5 %.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "bench/benchratio.h"
#include "bench/benchview.h"
#include "document/qentxpdoc.h"
#include "platform/display/display.h"
#include "view/qentxpview.h"

namespace {

constexpr int kW = 13244, kH = 18724, kDpi = 400;
constexpr int kViewW = 1920, kViewH = 1200;

bool g_display = false;

struct Fixture : BenchDrawing {
    Fixture() : BenchDrawing(kW, kH, kDpi, {}, kViewW, kViewH) {
        frame->ShowWindow(SW_SHOW);
        view->ZoomAll(FALSE);
        view->RedrawNow();
    }
    // The selection of the middle half of the sheet, or none; the view shows
    // the change before the idling starts.
    void Select(bool on) {
        delete doc.m_pRasterSel;
        doc.m_pRasterSel = nullptr;
        if (on) {
            doc.m_pRasterSel = new CRgn;
            doc.m_pRasterSel->CreateRectRgn(kW / 4, kH / 4, kW * 3 / 4, kH * 3 / 4);
        }
        view->Invalidate(FALSE);
        view->RedrawNow();
        Idle(std::chrono::milliseconds(200));
    }
    // The program's idle processing for the time: the loop wakes for input
    // or after 20 ms, and every 50 ms the views get the next animation step.
    void Idle(std::chrono::milliseconds span) {
        using Clock = std::chrono::steady_clock;
        const auto end = Clock::now() + span;
        auto next = Clock::now();
        while (Clock::now() < end) {
            if (Clock::now() >= next) {
                int animated = 0;
                doc.CDocument::UpdateAllViews(reinterpret_cast<CView*>(&animated), phase_ + 1, nullptr);
                phase_ = (phase_ + 1) % 8;
                next += std::chrono::milliseconds(50);
            }
            if (g_display) {
                MorvalenDisplayPump(20);
            } else {
                while (AfxPumpMessage()) {
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
    }

private:
    int phase_ = 0;
};

Fixture& TheView() {
    static Fixture* f = new Fixture;
    return *f;
}

void IdleSeconds(benchmark::State& state, bool selection) {
    Fixture& f = TheView();
    f.Select(selection);
    for (auto _ : state) f.Idle(std::chrono::seconds(1));
}

void BM_IdleWithSelection_Morvalen(benchmark::State& state) { IdleSeconds(state, true); }
BENCHMARK(BM_IdleWithSelection_Morvalen)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()
    ->Iterations(1)->Repetitions(5);

// The peer: the same view idling without a selection.
void BM_IdleWithoutSelection(benchmark::State& state) { IdleSeconds(state, false); }
BENCHMARK(BM_IdleWithoutSelection)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()
    ->Iterations(1)->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
    const char* display = std::getenv("DISPLAY");
    g_display = display && *display && MorvalenDisplayStart(argc, argv);
    std::printf("%s\n", g_display ? "the view is a window on the display"
                                  : "no display: only the view's own drawing is timed (run under xvfb-run -a)");
    TheView();   // the scan and the view, made once outside the timings
    const int rc = RatioMain(argc, argv, [] { return true; }, [](const RatioReporter& reporter) {
        reporter.PrintRatio("A0 scan, idle with a selection vs without:", "BM_IdleWithSelection_Morvalen",
                            "BM_IdleWithoutSelection");
        // CPU milliseconds per second of idling: tenths of a per cent of a core.
        const double with = reporter.Median("BM_IdleWithSelection_Morvalen", true);
        const double without = reporter.Median("BM_IdleWithoutSelection", true);
        if (with > 0 && without > 0) {
            const double share = (with - without) / 10.0;
            std::printf("the selection costs %.1f %% of a core above the idle view (%.1f %% against %.1f %%): the goal "
                        "of at most 5 %% is %s\n",
                        share, with / 10.0, without / 10.0, share <= 5.0 ? "met" : "not met");
        }
    });
    if (g_display) MorvalenDisplayStop();
    return rc;
}
