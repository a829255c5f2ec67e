// The vectoriser's road (trace, corner search, vector creation) on an A0 sheet
// at 400 dpi drawn by cairo, in the lines-and-arcs mode and in the Bezier
// mode, beside potrace_trace at its default parameters on the same bitmap.
// Counters: entities (paths for potrace) and the time of each stage.
//
// Run timing on its own core: taskset -c 1 build/bench/vectorize_outline/bench_vectorize_outline
#include <potracelib.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/benchratio.h"
#include "bench/vectorizeroad.h"
#include "common/tmemfile.h"
#include "raster/rasterclean.h"
#include "raster/traster.h"
#include "tests/vectorize/sheetgen.h"
#include "vector/entline.h"
#include "vector/vdb.h"
#include "vectorize/corners.h"
#include "vectorize/trace.h"
#include "vectorize/tracesettings.h"
#include "vectorize/vectorizehost.h"
#include "vectorize/vectorizer.h"

namespace {

const Sheet& BenchSheet() {
    static const Sheet sheet = DrawBenchSheet();
    return sheet;
}

CTRaster& SheetRaster() {
    static CTRaster* raster = RasterOfSheet(BenchSheet());
    return *raster;
}

void Road(benchmark::State& state, int polarcbez) {
    RegisterRasterTracer();
    RegisterVdbVectorizer();
    RegisterCurveKinds();
    CVSettings set;
    set.details = 10;
    set.nois = 5;
    set.lines = 20;
    set.maxradie = 100;
    set.polarcbez = polarcbez;
    StageClock clock;
    RoadCounts counts;
    if (!RunRoad(state, SheetRaster(), set, clock, counts)) return;
    const double n = double(state.iterations());
    const double corners = clock.Ms(kSearchingCornersId), vectors = clock.Ms(kCreatingVectorsId);
    state.counters["entities"] = counts.entities;
    state.counters["paths"] = double(counts.records);
    state.counters["trace_ms"] = (clock.Total() - corners - vectors) / n;
    state.counters["corners_ms"] = corners / n;
    state.counters["vectors_ms"] = vectors / n;
}

void BM_Road_LinesAndArcs(benchmark::State& state) { Road(state, 0); }
void BM_Road_Bezier(benchmark::State& state) { Road(state, 2); }

void BM_Potrace(benchmark::State& state) {
    const Sheet& s = BenchSheet();
    const int wordBits = int(8 * sizeof(potrace_word));
    const int dy = (s.width + wordBits - 1) / wordBits;
    std::vector<potrace_word> map(size_t(dy) * size_t(s.height), 0);
    // potrace's rows run bottom up, most significant bit first.
    for (int y = 0; y < s.height; ++y) {
        const uint8_t* row = &s.bits[size_t(y) * size_t(s.stride)];
        potrace_word* out = &map[size_t(s.height - 1 - y) * size_t(dy)];
        for (int b = 0; b < s.stride; ++b)
            out[b / int(sizeof(potrace_word))] |= potrace_word(row[b])
                                                  << (8 * (int(sizeof(potrace_word)) - 1 - b % int(sizeof(potrace_word))));
    }
    potrace_bitmap_t bm{s.width, s.height, dy, map.data()};
    potrace_param_t* param = potrace_param_default();
    size_t paths = 0;
    for (auto _ : state) {
        potrace_state_t* st = potrace_trace(param, &bm);
        if (!st || st->status != POTRACE_STATUS_OK) {
            state.SkipWithError("potrace failed");
            return;
        }
        paths = 0;
        for (potrace_path_t* p = st->plist; p; p = p->next) ++paths;
        potrace_state_free(st);
    }
    potrace_param_free(param);
    state.counters["paths"] = double(paths);
}

BENCHMARK(BM_Road_LinesAndArcs)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_Road_Bezier)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_Potrace)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

}  // namespace

int main(int argc, char** argv) {
    if (!RatioInitialize(&argc, argv)) return 1;
    BenchSheet();  // drawn once, before the timing
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("A0 400 dpi, lines and arcs vs potrace_trace", "BM_Road_LinesAndArcs", "BM_Potrace");
    reporter.PrintRatio("A0 400 dpi, Beziers vs potrace_trace", "BM_Road_Bezier", "BM_Potrace");
    benchmark::Shutdown();
    return 0;
}
