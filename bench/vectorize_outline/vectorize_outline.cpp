// The vectoriser's road (trace, corner search, vector creation) on an A0 sheet
// at 400 dpi drawn by cairo, in the lines-and-arcs mode and in the Bezier
// mode, beside potrace_trace at its default parameters on the same bitmap.
// Counters: entities (paths for potrace) and the time of each stage.
// The whole commands, too, as processes on the same sheet: mvvectorize from
// the G4 TIFF to its JSON beside `potrace -b svg` from the PBM to its SVG,
// each with its peak memory (the child's maximum resident set).
//
// Run timing on its own core: taskset -c 1 build/bench/vectorize_outline/bench_vectorize_outline
#include <potracelib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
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

std::string g_scratch;
std::map<std::string, double> g_peakMb;   // the largest peak of each command's runs

void Command(benchmark::State& state, const std::string& name, const std::vector<std::string>& args) {
    double peak = 0;
    const double cpu = ChildCpuSeconds();
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        rusage use{};
        const int rc = SpawnQuiet(args, false, &use);
        peak = double(use.ru_maxrss) / 1024.0;
        const auto t1 = std::chrono::steady_clock::now();
        if (rc != 0) {
            state.SkipWithError((name + " failed or is not installed").c_str());
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        g_peakMb[name] = std::max(g_peakMb[name], peak);
    }
    CountChildCpu(state, ChildCpuSeconds() - cpu);
    state.counters["peak_MB"] = peak;
}

void BM_Command_Mvvectorize(benchmark::State& state) {
    Command(state, "mvvectorize",
            {MORVALEN_MVVECTORIZE, "-p", "10 5 20 0 0 0 0 0 0 0 0 0 0 100 0", g_scratch + "/sheet.tif",
             g_scratch + "/sheet.json"});
}

void BM_Command_Potrace(benchmark::State& state) {
    Command(state, "potrace", {"potrace", "-b", "svg", "-o", g_scratch + "/sheet.svg", g_scratch + "/sheet.pbm"});
}

// The sheet as a P4 bitmap: rows top-down, 1 = black, most significant bit first.
bool WriteSheetPbm(const Sheet& s, const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    out << "P4\n" << s.width << ' ' << s.height << '\n';
    const size_t row = size_t(s.width + 7) / 8;
    for (int y = 0; y < s.height; ++y)
        out.write(reinterpret_cast<const char*>(&s.bits[size_t(y) * size_t(s.stride)]), std::streamsize(row));
    return bool(out);
}

BENCHMARK(BM_Road_LinesAndArcs)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_Road_Bezier)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_Potrace)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_Command_Mvvectorize)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(3);
BENCHMARK(BM_Command_Potrace)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(3);

}  // namespace

int main(int argc, char** argv) {
    if (!RatioInitialize(&argc, argv)) return 1;
    g_scratch = MakeBenchScratch("mvoutline");
    // Drawn once, before the timing; the commands read it from files.
    if (g_scratch.empty() || !WriteSheetTiff(BenchSheet(), g_scratch + "/sheet.tif") ||
        !WriteSheetPbm(BenchSheet(), g_scratch + "/sheet.pbm"))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("A0 400 dpi, lines and arcs vs potrace_trace", "BM_Road_LinesAndArcs", "BM_Potrace");
    reporter.PrintRatio("A0 400 dpi, Beziers vs potrace_trace", "BM_Road_Bezier", "BM_Potrace");
    const double ours = reporter.Median("BM_Command_Mvvectorize"), peer = reporter.Median("BM_Command_Potrace");
    if (ours > 0 && peer > 0)
        std::printf("%-46s ours / peer = %5.2f, real time (goal at most 0.5)\n",
                    "A0 400 dpi, mvvectorize vs potrace -b svg", ours / peer);
    if (g_peakMb["mvvectorize"] > 0 && g_peakMb["potrace"] > 0)
        std::printf("%-46s ours / peer = %5.2f, peak memory (%.0f MB and %.0f MB; goal at most 0.5)\n",
                    "A0 400 dpi, mvvectorize vs potrace -b svg", g_peakMb["mvvectorize"] / g_peakMb["potrace"],
                    g_peakMb["mvvectorize"], g_peakMb["potrace"]);
    std::system(("rm -rf '" + g_scratch + "'").c_str());
    benchmark::Shutdown();
    return 0;
}
