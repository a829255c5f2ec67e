// The DGN host on a 100 000-element design written by "ogr2ogr -f DGN":
// Open (tight extents included) beside "ogrinfo -ro -al -q", which reads and
// lists every element, and a 300 dpi metafile of the model beside
// gdal_rasterize drawing every element into a 300 dpi raster of the same
// size; each tool's start ("--version") is timed apart and taken off. The
// peers run as child processes; run the program pinned to one core
// (taskset -c 1), which the children inherit.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/benchratio.h"
#include "cadexchange/ctdgn.h"

namespace {

std::string g_dir;
std::string g_file;

constexpr int kElements = 100000;

bool MakeFile() {
    g_dir = MakeBenchScratch("bench-dgn-");
    if (g_dir.empty()) return false;
    g_file = g_dir + "/big.dgn";
    std::string json = g_dir + "/big.geojson";
    FILE* f = std::fopen(json.c_str(), "w");
    if (!f) {
        std::perror(json.c_str());
        return false;
    }
    std::fprintf(f, "{\"type\":\"FeatureCollection\",\"features\":[\n");
    for (int i = 0; i < kElements; ++i) {
        double x = (i % 400) * 10.0, y = (i / 400) * 10.0;
        int level = 1 + i % 8, colour = i % 16;
        std::fprintf(f, "%s{\"type\":\"Feature\",\"properties\":{\"Level\":%d,\"ColorIndex\":%d", i ? ",\n" : "",
                     level, colour);
        switch (i % 3) {
        case 0:
            std::fprintf(f, "},\"geometry\":{\"type\":\"LineString\",\"coordinates\":[[%g,%g],[%g,%g]]}}", x, y,
                         x + 8, y + 6);
            break;
        case 1:
            std::fprintf(f,
                         "},\"geometry\":{\"type\":\"LineString\",\"coordinates\":[[%g,%g],[%g,%g],[%g,%g],[%g,%g]]}}",
                         x, y, x + 5, y, x + 5, y + 5, x, y + 5);
            break;
        default:
            std::fprintf(f, ",\"Text\":\"T%d\"},\"geometry\":{\"type\":\"Point\",\"coordinates\":[%g,%g]}}", i, x, y);
            break;
        }
    }
    std::fprintf(f, "]}\n");
    std::fclose(f);
    std::string cmd = "ogr2ogr -f DGN '" + g_file + "' '" + json + "' -dsco MASTER_UNIT_NAME=mm >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) {
        std::fprintf(stderr, "ogr2ogr could not write the design\n");
        return false;
    }
    return true;
}

void BM_Open_Morvalen(benchmark::State& state) {
    for (auto _ : state) {
        CTDgn dgn(g_file.c_str(), "", nullptr, "");
        if (!dgn.IsLoaded()) state.SkipWithError("not loaded");
        benchmark::DoNotOptimize(dgn.ModelScale(0));
    }
}
BENCHMARK(BM_Open_Morvalen)->Unit(benchmark::kMillisecond)->Repetitions(5)->Iterations(1)->UseRealTime();

void BM_Render300_Morvalen(benchmark::State& state) {
    CTDgn dgn(g_file.c_str(), "", nullptr, "");
    // 4000 units wide at 1/10 mm a unit: a 400 mm picture at 300 dpi.
    dgn.FitToSize(4000000, 0);
    for (auto _ : state) {
        HENHMETAFILE emf = dgn.CreateEmf(0, 0, CRect(0, 0, 0, 0), 300);
        if (!emf) state.SkipWithError("no metafile");
        DeleteEnhMetaFile(emf);
    }
}
BENCHMARK(BM_Render300_Morvalen)->Unit(benchmark::kMillisecond)->Repetitions(5)->Iterations(1)->UseRealTime();

void BM_Ogrinfo(benchmark::State& state) {
    TimePeer(state, "ogrinfo -ro -al -q '" + g_file + "' >/dev/null 2>&1", "ogrinfo --version >/dev/null 2>&1",
             "ogrinfo failed");
}
BENCHMARK(BM_Ogrinfo)->Unit(benchmark::kMillisecond)->Repetitions(5)->Iterations(1)->UseManualTime();

// The model (4000 x 2500 units of 1/10 mm) as a 400 mm wide raster at 300 dpi.
void BM_Rasterize300(benchmark::State& state) {
    TimePeer(state,
             "rm -f '" + g_dir + "/rasterized.tif' && gdal_rasterize -q -burn 255 -ts 4724 2953 -ot Byte -of GTiff '" +
                 g_file + "' '" + g_dir + "/rasterized.tif' >/dev/null 2>&1",
             "gdal_rasterize --version >/dev/null 2>&1", "gdal_rasterize failed");
}
BENCHMARK(BM_Rasterize300)->Unit(benchmark::kMillisecond)->Repetitions(5)->Iterations(1)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
    return RatioMain(
        argc, argv,
        [] {
            if (!MakeFile()) return false;
            PrintBenchFile(g_file, kElements, "elements");
            return true;
        },
        [](const RatioReporter& reporter) {
            reporter.PrintRatio("Open (tight extents included) vs ogrinfo:", "BM_Open_Morvalen", "BM_Ogrinfo");
            reporter.PrintRatio("300 dpi render vs gdal_rasterize:", "BM_Render300_Morvalen", "BM_Rasterize300");
            std::filesystem::remove_all(g_dir);
        });
}
