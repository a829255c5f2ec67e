// The centre-line road from raster to entities on the A0 sheet at 400 dpi of
// bench/vectorize_outline, with the set "<Morvalen>" (lwidth 12: W = 10),
// beside the outline road on the same sheet and beside Leptonica's
// pixThinConnected, which thins the same bitmap to a skeleton bitmap only.
// Counters: entities, skeleton nodes, centre-line records and the time of
// each stage. The goal: the whole centre-line road at or below the thinning.
//
// Run timing on its own core: taskset -c 1 build/bench/vectorize_centreline/bench_vectorize_centreline
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "bench/benchratio.h"
#include "bench/vectorizeroad.h"
#include "bench/leptpix.h"
#include "common/tmemfile.h"
#include "raster/rasterclean.h"
#include "raster/traster.h"
#include "tests/vectorize/sheetgen.h"
#include "vector/entline.h"
#include "vector/vdb.h"
#include "vectorize/centreline.h"
#include "vectorize/corners.h"
#include "vectorize/trace.h"
#include "vectorize/tracesettings.h"
#include "vectorize/vectorizehost.h"
#include "vectorize/vectorizer.h"

namespace {

CTRaster& SheetRaster() {
    static CTRaster* raster = RasterOfSheet(DrawBenchSheet());
    return *raster;
}

// "<Morvalen>", or the outline set of the outline road's benchmark.
CVSettings RoadSet(bool centreline) {
    CVSettings set;
    set.details = centreline ? 35 : 10;
    set.nois = centreline ? 2 : 5;
    set.lines = 20;
    set.lwidth = centreline ? 12 : 0;
    set.segs = 3;
    set.minpath = 26;
    set.minlink = 26;
    set.compdist = 20;
    set.angdiff = 25;
    set.widthadapt = centreline ? 1 : 0;
    set.maxradie = 100;
    return set;
}

void Road(benchmark::State& state, bool centreline) {
    RegisterRasterTracer();
    RegisterVdbVectorizer();
    RegisterCurveKinds();
    CVSettings set = RoadSet(centreline);
    StageClock clock;
    RoadCounts counts;
    if (!RunRoad(state, SheetRaster(), set, clock, counts)) return;
    const double n = double(state.iterations());
    auto stage = [&](UINT id) { return clock.Ms(id) / n; };
    state.counters["entities"] = counts.entities;
    state.counters["records"] = double(counts.records);
    state.counters["corners_ms"] = stage(kSearchingCornersId);
    state.counters["vectors_ms"] = stage(kCreatingVectorsId);
    if (centreline) {
        state.counters["nodes"] = double(LastCentrelineCounts().nodes);
        state.counters["scan_ms"] = stage(kCreatingContoursId);
        state.counters["areas_ms"] = stage(kJoiningContoursId);
        state.counters["assembly_ms"] = stage(kJoiningCentrelinesId);
        state.counters["join_ms"] = stage(kJoiningIntersectionsId);
        state.counters["collect_ms"] = stage(kCollectingLinesId);
    } else {
        state.counters["trace_ms"] = stage(kCreatingContoursId) + stage(kJoiningContoursId);
    }
}

void BM_Centreline(benchmark::State& state) { Road(state, true); }
void BM_Outline(benchmark::State& state) { Road(state, false); }

void BM_LeptonicaThinConnected(benchmark::State& state) {
    PIX* pix = MonoPix(*SheetRaster().GetPage());
    for (auto _ : state) {
        PIX* thin = pixThinConnected(pix, L_THIN_FG, 4, 0);
        if (!thin) {
            state.SkipWithError("pixThinConnected failed");
            break;
        }
        state.PauseTiming();
        pixDestroy(&thin);
        state.ResumeTiming();
    }
    pixDestroy(&pix);
}

BENCHMARK(BM_Centreline)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_Outline)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
// Several minutes a run on the A0 sheet (its filled areas take hundreds of passes): one run.
BENCHMARK(BM_LeptonicaThinConnected)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(1);

}  // namespace

int main(int argc, char** argv) {
    if (!RatioInitialize(&argc, argv)) return 1;
    SheetRaster();  // drawn once, before the timing
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("A0 400 dpi, centre-line road vs outline road", "BM_Centreline", "BM_Outline");
    reporter.PrintRatio("A0 400 dpi, centre-line road vs pixThinConnected", "BM_Centreline",
                        "BM_LeptonicaThinConnected");
    const double ours = reporter.Median("BM_Centreline"), thin = reporter.Median("BM_LeptonicaThinConnected");
    if (ours > 0 && thin > 0)
        std::printf("goal (the whole centre-line road at or below the thinning alone): %s\n",
                    ours <= thin ? "met" : "not met");
    benchmark::Shutdown();
    return 0;
}
