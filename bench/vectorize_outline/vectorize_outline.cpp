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

using Clock = std::chrono::steady_clock;

const Sheet& BenchSheet() {
    static const Sheet sheet = DrawBenchSheet();
    return sheet;
}

CTRaster& SheetRaster() {
    static CTRaster* raster = [] {
        const Sheet& s = BenchSheet();
        auto* r = new CTRaster(s.dpi, 0, s.width, s.height);
        for (int y = 0; y < s.height; ++y)
            std::memcpy(r->GetPage()->RowPtr(y), &s.bits[size_t(y) * size_t(s.stride)], size_t(s.stride));
        return r;
    }();
    return *raster;
}

// The stages announce themselves by their status texts; the host keeps the
// time spent in each.
class StageClock : public IVectorizeHost {
public:
    bool HasMainFrame() override { return true; }
    void SetStatusTextId(UINT id) override {
        const int stage = id == kSearchingCornersId ? 1 : id == kCreatingVectorsId ? 2 : 0;
        Switch(stage);
    }
    void Switch(int stage) {
        const Clock::time_point now = Clock::now();
        if (m_stage >= 0) ms[m_stage] += std::chrono::duration<double, std::milli>(now - m_since).count();
        m_stage = stage;
        m_since = now;
    }
    double ms[3] = {0, 0, 0};

private:
    int m_stage = -1;
    Clock::time_point m_since;
};

void Road(benchmark::State& state, int polarcbez) {
    RegisterRasterTracer();
    RegisterVdbVectorizer();
    RegisterCurveKinds();
    CTRaster& raster = SheetRaster();
    CVSettings set;
    set.details = 10;
    set.nois = 5;
    set.lines = 20;
    set.maxradie = 100;
    set.polarcbez = polarcbez;
    StageClock clock;
    ScopedVectorizeHost host(&clock);
    int entities = 0;
    size_t paths = 0;
    for (auto _ : state) {
        std::unique_ptr<CMemFile> traced(RasterTrace(raster, nullptr, &set));
        if (!traced) {
            state.SkipWithError("trace failed");
            return;
        }
        auto vdb = std::make_unique<CQZVdb>();
        entities = vdb->Vectorize(traced.get(), &set, raster.GetSize().cy, raster.GetSize().cx);
        clock.Switch(-1);
        paths = 0;
        for (ULONGLONG pos = 0; pos + 16 <= traced->GetLength(); ++paths) {
            int32_t n;
            std::memcpy(&n, traced->GetBuffer() + pos + 12, 4);
            pos += 16 + ULONGLONG(n);
        }
        state.PauseTiming();  // the database is freed outside the timing
        vdb.reset();
        state.ResumeTiming();
    }
    const double n = double(state.iterations());
    state.counters["entities"] = entities;
    state.counters["paths"] = double(paths);
    state.counters["trace_ms"] = clock.ms[0] / n;
    state.counters["corners_ms"] = clock.ms[1] / n;
    state.counters["vectors_ms"] = clock.ms[2] / n;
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
