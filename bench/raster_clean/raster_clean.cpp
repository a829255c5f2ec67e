// Despeckle and fill holes on an A0 drawing at 400 dpi (13244 x 18728 pixels,
// 1 bit), each beside Leptonica doing the nearest job on the same page:
// - despeckle (specks under 0.3 mm, 5 pixels) against pixSelectBySize keeping
//   the 8-connected components at least 5 pixels wide or high;
// - fill holes (0.2 mm, radius 2) against pixHolesByFilling and against a
//   closing with a 5 x 5 brick (the gap closing nearest to ours).
// The page: lines of several widths, their gaps, and scattered specks.
// After the run the ratios (ours / Leptonica) are printed.
#include <benchmark/benchmark.h>
#include <leptonica/allheaders.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>

#include "raster/rasterclean.h"
#include "vectorize/trace.h"

namespace {

const int kW = 13244, kH = 18728, kDpi = 400;

void Ink(CTRaster& r, int x, int y, bool on) {
    if (x < 0 || y < 0 || x >= kW || y >= kH) return;
    BYTE* row = r.GetPage()->RowPtr(y);
    const BYTE bit = BYTE(0x80 >> (x & 7));
    row[x >> 3] = on ? BYTE(row[x >> 3] | bit) : BYTE(row[x >> 3] & ~bit);
}

const CTRaster& Drawing() {
    static CTRaster page(kDpi, 0, kW, kH);
    static bool drawn = [] {
        CTRaster& r = page;
        std::mt19937 rng(3);
        // A grid of lines 2 to 8 pixels wide with single-pixel gaps.
        for (int i = 0; i < 400; ++i) {
            const int w = 2 + int(rng() % 7);
            const bool horizontal = i % 2;
            const int at = int(rng() % (horizontal ? kH : kW));
            const int from = int(rng() % 4000), len = 2000 + int(rng() % 9000);
            for (int t = from; t < from + len; ++t)
                for (int k = 0; k < w; ++k) {
                    const bool gap = (t % 97) == 0 && k == w / 2;
                    if (horizontal)
                        Ink(r, t, at + k, !gap);
                    else
                        Ink(r, at + k, t, !gap);
                }
        }
        // Specks of 1 to 4 pixels square.
        for (int i = 0; i < 300000; ++i) {
            const int x = int(rng() % kW), y = int(rng() % kH), s = 1 + int(rng() % 4);
            for (int dy = 0; dy < s; ++dy)
                for (int dx = 0; dx < s; ++dx) Ink(r, x + dx, y + dy, true);
        }
        return true;
    }();
    (void)drawn;
    return page;
}

PIX* DrawingPix() {
    static PIX* pix = [] {
        const CTRaster& r = Drawing();
        PIX* p = pixCreate(kW, kH, 1);
        l_uint32* data = pixGetData(p);
        const int wpl = pixGetWpl(p);
        for (int y = 0; y < kH; ++y) {
            const BYTE* row = r.GetPage()->RowPtr(y);
            const int bytes = (kW + 7) / 8;
            for (int wd = 0; wd < wpl; ++wd) {
                l_uint32 v = 0;
                for (int b = 0; b < 4; ++b) {
                    const int k = wd * 4 + b;
                    v = (v << 8) | (k < bytes ? row[k] : 0);
                }
                data[size_t(y) * size_t(wpl) + size_t(wd)] = v;
            }
        }
        return p;
    }();
    return pix;
}

void BM_Despeckle_Morvalen(benchmark::State& state) {
    RegisterRasterTracer();
    CVSettings settings;
    for (auto _ : state) {
        state.PauseTiming();
        CTRaster r;
        r.Copy(const_cast<CTRaster*>(&Drawing()));
        state.ResumeTiming();
        RasterDespeckle(r, TRUE, 3, nullptr, &settings);
        benchmark::DoNotOptimize(r.GetPage()->RowPtr(0));
    }
}
BENCHMARK(BM_Despeckle_Morvalen)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Despeckle_Leptonica(benchmark::State& state) {
    PIX* src = DrawingPix();
    for (auto _ : state) {
        l_int32 changed = 0;
        PIX* out = pixSelectBySize(src, 5, 5, 8, L_SELECT_IF_EITHER, L_SELECT_IF_GTE, &changed);
        benchmark::DoNotOptimize(out);
        pixDestroy(&out);
    }
}
BENCHMARK(BM_Despeckle_Leptonica)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FillHoles_Morvalen(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        CTRaster r;
        r.Copy(const_cast<CTRaster*>(&Drawing()));
        state.ResumeTiming();
        RasterFillHoles(r, 2, nullptr);
        benchmark::DoNotOptimize(r.GetPage()->RowPtr(0));
    }
}
BENCHMARK(BM_FillHoles_Morvalen)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FillHoles_LeptonicaHolesByFilling(benchmark::State& state) {
    PIX* src = DrawingPix();
    for (auto _ : state) {
        PIX* out = pixHolesByFilling(src, 4);
        benchmark::DoNotOptimize(out);
        pixDestroy(&out);
    }
}
BENCHMARK(BM_FillHoles_LeptonicaHolesByFilling)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FillHoles_LeptonicaCloseBrick(benchmark::State& state) {
    PIX* src = DrawingPix();
    for (auto _ : state) {
        PIX* out = pixCloseBrick(nullptr, src, 5, 5);
        benchmark::DoNotOptimize(out);
        pixDestroy(&out);
    }
}
BENCHMARK(BM_FillHoles_LeptonicaCloseBrick)->Unit(benchmark::kMillisecond)->Iterations(3);

// Collects the times of the runs to print the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> ms;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && r.iterations > 0)
                ms[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Drawing();  // built once, outside the timings
    DrawingPix();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto find = [&](const char* prefix) {
        for (const auto& [name, t] : reporter.ms)
            if (name.rfind(prefix, 0) == 0) return t;
        return 0.0;
    };
    auto ratio = [&](const char* what, const char* ours, const char* peer) {
        const double a = find(ours), b = find(peer);
        if (a > 0 && b > 0) std::printf("%-34s ours / Leptonica = %.2f\n", what, a / b);
    };
    ratio("despeckle vs pixSelectBySize:", "BM_Despeckle_Morvalen", "BM_Despeckle_Leptonica");
    ratio("fill holes vs pixHolesByFilling:", "BM_FillHoles_Morvalen", "BM_FillHoles_LeptonicaHolesByFilling");
    ratio("fill holes vs pixCloseBrick 5x5:", "BM_FillHoles_Morvalen", "BM_FillHoles_LeptonicaCloseBrick");
    benchmark::Shutdown();
    return 0;
}
