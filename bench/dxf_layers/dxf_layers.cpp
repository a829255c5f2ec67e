// The DXF host on an R12 drawing of 100 000 layers with a line on each: Open
// with the model layout computed, beside "ogrinfo -ro -al -so" (a child
// process; run the program pinned to one core, taskset -c 1, which the child
// inherits). Every entity names its layer, so the time shows how layers are
// found by name.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/benchratio.h"
#include "cadexchange/tdwg.h"

namespace {

std::string g_dir;
std::string g_file;

constexpr int kLayers = 100000;

bool MakeFile() {
    g_dir = MakeBenchScratch("bench-dxflayers-");
    if (g_dir.empty()) return false;
    g_file = g_dir + "/layers.dxf";
    FILE* f = std::fopen(g_file.c_str(), "w");
    if (!f) {
        std::perror(g_file.c_str());
        return false;
    }
    std::fprintf(f, "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1009\n0\nENDSEC\n");
    std::fprintf(f, "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n70\n%d\n", kLayers + 1);
    std::fprintf(f, "0\nLAYER\n2\n0\n70\n0\n62\n7\n6\nCONTINUOUS\n");
    for (int i = 0; i < kLayers; ++i)
        std::fprintf(f, "0\nLAYER\n2\nLayer_%06d\n70\n0\n62\n%d\n6\nCONTINUOUS\n", i, i % 255 + 1);
    std::fprintf(f, "0\nENDTAB\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n");
    for (int i = 0; i < kLayers; ++i) {
        const double x = (i % 400) * 10.0, y = (i / 400) * 10.0;
        std::fprintf(f, "0\nLINE\n8\nLayer_%06d\n10\n%g\n20\n%g\n30\n0\n11\n%g\n21\n%g\n31\n0\n", i, x, y, x + 8,
                     y + 6);
    }
    std::fprintf(f, "0\nENDSEC\n0\nEOF\n");
    return std::fclose(f) == 0;
}

void BM_Open_Morvalen(benchmark::State& state) {
    for (auto _ : state) {
        CTDwg dwg(g_file.c_str(), "", nullptr, "", FALSE);
        dwg.InitLayout(0);
        if (!dwg.IsOpen()) state.SkipWithError("not opened");
        benchmark::DoNotOptimize(dwg.LayoutScale(0));
    }
}
BENCHMARK(BM_Open_Morvalen)->Unit(benchmark::kMillisecond)->Repetitions(5)->Iterations(1)->UseRealTime();

void BM_Ogrinfo(benchmark::State& state) {
    TimePeer(state, "ogrinfo -ro -al -so '" + g_file + "' >/dev/null 2>&1", "", "ogrinfo failed");
}
BENCHMARK(BM_Ogrinfo)->Unit(benchmark::kMillisecond)->Repetitions(5)->Iterations(1)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
    return RatioMain(
        argc, argv,
        [] {
            if (!MakeFile()) return false;
            PrintBenchFile(g_file, kLayers, "layers");
            return true;
        },
        [](const RatioReporter& reporter) {
            reporter.PrintRatio("Open with the model layout vs ogrinfo:", "BM_Open_Morvalen", "BM_Ogrinfo");
            std::filesystem::remove_all(g_dir);
        });
}
