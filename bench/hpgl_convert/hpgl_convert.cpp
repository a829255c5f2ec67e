// The HP-GL reader beside hp2xx on two HP-GL/1 plots that this program
// writes:
// - 100 000 vectors: 200 pen-down polylines of 500 short segments each,
//   wandering over an A3 sheet in four pens, like the lines of a technical
//   drawing;
// - 200 000 long lines (a 5 MB file): single pen-down segments between random
//   points of the sheet, in four pens, where a line's cost must follow its
//   pixels, not its bounding box.
// - ours: ConvertHpglToEmf on the file (pages recorded, rewritten and written),
//   then each page file read and played into a 1-bit bitmap at 300 dpi;
// - hp2xx: `hp2xx -q -t -m pbm -d 300` on the same file as a whole process,
//   writing its PBM (its PNG encoder would dominate the time).
// Files go to a scratch folder in /dev/shm where it exists. Every benchmark
// runs several repetitions, interleaved at random; the ratio ours / hp2xx of
// the median real times is printed at the end (bench/benchratio.h).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/benchratio.h"
#include "cadexchange/hpgl/hpgl.h"
#include "platform/gdi/dc.h"

extern char** environ;

namespace {

std::string g_scratch, g_plot, g_longPlot;

std::string MakePlot() {
    std::mt19937 rng(17);
    std::uniform_int_distribution<int> start(2000, 14000), step(-120, 120);
    std::string s = "IN;IP0,0,16800,11880;";
    for (int line = 0; line < 200; ++line) {
        int x = start(rng), y = start(rng) * 11880 / 16800;
        s += "SP" + std::to_string(1 + line % 4) + ";PU" + std::to_string(x) + "," + std::to_string(y) + ";PD";
        for (int i = 0; i < 500; ++i) {
            x = std::clamp(x + step(rng), 0, 16800);
            y = std::clamp(y + step(rng), 0, 11880);
            s += (i ? "," : "") + std::to_string(x) + "," + std::to_string(y);
        }
        s += ";";
    }
    s += "PU;SP0;";
    return s;
}

std::string MakeLongPlot() {
    std::mt19937 rng(29);
    std::uniform_int_distribution<int> x(0, 16800), y(0, 11880);
    std::string s = "IN;IP0,0,16800,11880;";
    for (int line = 0; line < 200000; ++line) {
        if (line % 1000 == 0) s += "SP" + std::to_string(1 + line / 1000 % 4) + ";";
        s += "PU" + std::to_string(x(rng)) + "," + std::to_string(y(rng)) + ";PD" + std::to_string(x(rng)) + "," +
             std::to_string(y(rng)) + ";";
    }
    s += "PU;SP0;";
    return s;
}

// One conversion and the play of its pages; the ink pixels drawn.
long ConvertAndPlay(const std::string& plot) {
    int error = 0;
    CStringArray* pages = ConvertHpglToEmf(CString(plot.c_str()), &error, nullptr, nullptr, nullptr, 0, 0);
    if (!pages) return -1;
    long ink = 0;
    for (INT_PTR i = 0; i < pages->GetSize(); ++i) {
        const char* path = static_cast<LPCTSTR>(pages->GetAt(i));
        HENHMETAFILE emf = GetEnhMetaFile(path);
        ENHMETAHEADER h{};
        GetEnhMetaFileHeader(emf, sizeof h, &h);
        int w = static_cast<int>(int64_t{h.rclFrame.right} * 300 / 2540) + 1;
        int hh = static_cast<int>(int64_t{h.rclFrame.bottom} * 300 / 2540) + 1;
        HDC dc = CreateCompatibleDC(nullptr);
        HBITMAP bmp = CreateBitmap(w, hh, 1, 1, nullptr);
        HBITMAP old = SelectObject(dc, bmp);
        RECT all{0, 0, w, hh};
        FillRect(dc, &all, reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        PlayEnhMetaFile(dc, emf, &all);
        ink += GetPixel(dc, w / 2, hh / 2) == 0;
        SelectObject(dc, old);
        DeleteObject(bmp);
        DeleteDC(dc);
        DeleteEnhMetaFile(emf);
        unlink(path);
    }
    delete pages;
    return ink;
}

void Ours(benchmark::State& state, const std::string* plot) {
    for (auto _ : state) benchmark::DoNotOptimize(ConvertAndPlay(*plot));
}

void Hp2xx(benchmark::State& state, const std::string* plot) {
    std::string out = g_scratch + "/hp2xx.pbm";
    for (auto _ : state) {
        if (SpawnQuiet({"hp2xx", "-q", "-t", "-m", "pbm", "-d", "300", "-f", out, *plot}) != 0) {
            state.SkipWithError("hp2xx failed or is not installed");
            return;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (!RatioInitialize(&argc, argv)) return 1;
    g_scratch = MakeBenchScratch("mvhpgl");
    if (g_scratch.empty()) return 1;
    setenv("TMPDIR", g_scratch.c_str(), 1);  // the page files go there too
    g_plot = g_scratch + "/plot.plt";
    std::ofstream(g_plot, std::ios::binary) << MakePlot();
    g_longPlot = g_scratch + "/long.plt";
    std::ofstream(g_longPlot, std::ios::binary) << MakeLongPlot();
    benchmark::RegisterBenchmark("HpglConvert100k/ours", Ours, &g_plot)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
    benchmark::RegisterBenchmark("HpglConvert100k/hp2xx", Hp2xx, &g_plot)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
    benchmark::RegisterBenchmark("HpglLongLines200k/ours", Ours, &g_longPlot)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);
    benchmark::RegisterBenchmark("HpglLongLines200k/hp2xx", Hp2xx, &g_longPlot)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const struct {
        const char *name, *label;
    } rows[] = {{"HpglConvert100k", "HP-GL 100 000 vectors to 300 dpi vs hp2xx"},
                {"HpglLongLines200k", "HP-GL 200 000 long lines to 300 dpi vs hp2xx"}};
    for (const auto& row : rows) {
        const std::string ours = std::string(row.name) + "/ours", peer = std::string(row.name) + "/hp2xx";
        const double a = reporter.Median(ours), b = reporter.Median(peer);
        if (a > 0 && b > 0)
            std::printf("%-46s ours / peer = %5.2f, real time  (medians of %zu and %zu runs; goal at most 1)\n",
                        row.label, a / b, reporter.Runs(ours), reporter.Runs(peer));
    }
    std::system(("rm -rf '" + g_scratch + "'").c_str());
    benchmark::Shutdown();
    return 0;
}
