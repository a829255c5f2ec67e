// Despeckle and fill holes on two drawings, an A0 sheet at 400 dpi (13244 x
// 18728 pixels, 1 bit) and an A4 sheet at 300 dpi (2480 x 3508), each beside
// Leptonica doing the nearest job on the same page:
// - despeckle (specks under 5 pixels: 0.3 mm at 400 dpi, 0.4 mm at 300 dpi)
//   against pixSelectBySize keeping the 8-connected components at least 5
//   pixels wide or high;
// - fill holes (0.2 mm, radius 2 at 400 dpi, 1 at 300 dpi) against
//   pixHolesByFilling and against a closing with a 5 x 5 brick (the gap closing
//   nearest to ours).
// The pages: lines of several widths, their gaps, and scattered specks, the A4
// sheet with the A0 sheet's density. After the runs the ratios (ours /
// Leptonica, medians over the repetitions) are printed.
#include <benchmark/benchmark.h>
#include <leptonica/allheaders.h>

#include <cstdio>
#include <random>
#include <string>

#include "bench/benchratio.h"
#include "bench/leptpix.h"
#include "raster/rasterclean.h"
#include "vectorize/trace.h"

namespace {

struct Sheet {
    const char* name;
    int w, h, dpi;
    int despeckleSize;  // 1/10 mm: 5 pixels
};
const Sheet kSheets[] = {{"A0 400 dpi", 13244, 18728, 400, 3}, {"A4 300 dpi", 2480, 3508, 300, 4}};
const int kA0Pixels = 13244 * 18728;

void Ink(CTRaster& r, const Sheet& sh, int x, int y, bool on) {
    if (x < 0 || y < 0 || x >= sh.w || y >= sh.h) return;
    BYTE* row = r.GetPage()->RowPtr(y);
    const BYTE bit = BYTE(0x80 >> (x & 7));
    row[x >> 3] = on ? BYTE(row[x >> 3] | bit) : BYTE(row[x >> 3] & ~bit);
}

const CTRaster& Drawing(int sheet) {
    static CTRaster* pages[2] = {};
    if (pages[sheet]) return *pages[sheet];
    const Sheet& sh = kSheets[sheet];
    CTRaster& r = *(pages[sheet] = new CTRaster(sh.dpi, 0, sh.w, sh.h));
    const double share = double(sh.w) * sh.h / kA0Pixels;  // of the A0 sheet's lines and specks
    const int lines = int(400 * share + 0.5), specks = int(300000 * share + 0.5);
    // Line positions and lengths scale with the width (A0: 4000, 2000 and 9000).
    const int fromRange = sh.w * 4000 / 13244, minLength = sh.w * 2000 / 13244, lengthRange = sh.w * 9000 / 13244;
    std::mt19937 rng(3);
    // A grid of lines 2 to 8 pixels wide with single-pixel gaps.
    for (int i = 0; i < lines; ++i) {
        const int w = 2 + int(rng() % 7);
        const bool horizontal = i % 2;
        const int at = int(rng() % unsigned(horizontal ? sh.h : sh.w));
        const int from = int(rng() % unsigned(fromRange)), len = minLength + int(rng() % unsigned(lengthRange));
        for (int t = from; t < from + len; ++t)
            for (int k = 0; k < w; ++k) {
                const bool gap = (t % 97) == 0 && k == w / 2;
                if (horizontal)
                    Ink(r, sh, t, at + k, !gap);
                else
                    Ink(r, sh, at + k, t, !gap);
            }
    }
    // Specks of 1 to 4 pixels square.
    for (int i = 0; i < specks; ++i) {
        const int x = int(rng() % unsigned(sh.w)), y = int(rng() % unsigned(sh.h)), s = 1 + int(rng() % 4);
        for (int dy = 0; dy < s; ++dy)
            for (int dx = 0; dx < s; ++dx) Ink(r, sh, x + dx, y + dy, true);
    }
    return r;
}

PIX* DrawingPix(int sheet) {
    static PIX* pix[2] = {};
    if (pix[sheet]) return pix[sheet];
    const CTRaster& r = Drawing(sheet);
    return pix[sheet] = MonoPix(*r.GetPage());
}

// A fresh copy of the sheet, outside the timing.
void Fresh(benchmark::State& state, CTRaster& r, int sheet) {
    state.PauseTiming();
    r.Copy(const_cast<CTRaster*>(&Drawing(sheet)));
    state.ResumeTiming();
}

void BM_Despeckle_Morvalen(benchmark::State& state) {
    const int sheet = int(state.range(0));
    state.SetLabel(kSheets[sheet].name);
    RegisterRasterTracer();
    CVSettings settings;
    for (auto _ : state) {
        CTRaster r;
        Fresh(state, r, sheet);
        RasterDespeckle(r, TRUE, kSheets[sheet].despeckleSize, nullptr, &settings);
        benchmark::DoNotOptimize(r.GetPage()->RowPtr(0));
    }
}

void BM_Despeckle_Leptonica(benchmark::State& state) {
    const int sheet = int(state.range(0));
    state.SetLabel(kSheets[sheet].name);
    PIX* src = DrawingPix(sheet);
    for (auto _ : state) {
        l_int32 changed = 0;
        PIX* out = pixSelectBySize(src, 5, 5, 8, L_SELECT_IF_EITHER, L_SELECT_IF_GTE, &changed);
        benchmark::DoNotOptimize(out);
        pixDestroy(&out);
    }
}

void BM_FillHoles_Morvalen(benchmark::State& state) {
    const int sheet = int(state.range(0));
    state.SetLabel(kSheets[sheet].name);
    for (auto _ : state) {
        CTRaster r;
        Fresh(state, r, sheet);
        RasterFillHoles(r, 2, nullptr);
        benchmark::DoNotOptimize(r.GetPage()->RowPtr(0));
    }
}

void BM_FillHoles_LeptonicaHolesByFilling(benchmark::State& state) {
    const int sheet = int(state.range(0));
    state.SetLabel(kSheets[sheet].name);
    PIX* src = DrawingPix(sheet);
    for (auto _ : state) {
        PIX* out = pixHolesByFilling(src, 4);
        benchmark::DoNotOptimize(out);
        pixDestroy(&out);
    }
}

void BM_FillHoles_LeptonicaCloseBrick(benchmark::State& state) {
    const int sheet = int(state.range(0));
    state.SetLabel(kSheets[sheet].name);
    PIX* src = DrawingPix(sheet);
    for (auto _ : state) {
        PIX* out = pixCloseBrick(nullptr, src, 5, 5);
        benchmark::DoNotOptimize(out);
        pixDestroy(&out);
    }
}

// Each sheet as argument 0 (A0) and 1 (A4); the A4 runs are short, so they
// repeat more often within one repetition.
void Sheets(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)->Repetitions(5);
}
BENCHMARK(BM_Despeckle_Morvalen)->Apply(Sheets)->Args({0})->Iterations(2);
BENCHMARK(BM_Despeckle_Morvalen)->Apply(Sheets)->Args({1})->Iterations(20);
BENCHMARK(BM_Despeckle_Leptonica)->Apply(Sheets)->Args({0})->Iterations(2);
BENCHMARK(BM_Despeckle_Leptonica)->Apply(Sheets)->Args({1})->Iterations(20);
BENCHMARK(BM_FillHoles_Morvalen)->Apply(Sheets)->Args({0})->Iterations(2);
BENCHMARK(BM_FillHoles_Morvalen)->Apply(Sheets)->Args({1})->Iterations(20);
BENCHMARK(BM_FillHoles_LeptonicaHolesByFilling)->Apply(Sheets)->Args({0})->Iterations(2);
BENCHMARK(BM_FillHoles_LeptonicaHolesByFilling)->Apply(Sheets)->Args({1})->Iterations(20);
BENCHMARK(BM_FillHoles_LeptonicaCloseBrick)->Apply(Sheets)->Args({0})->Iterations(2);
BENCHMARK(BM_FillHoles_LeptonicaCloseBrick)->Apply(Sheets)->Args({1})->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
    if (!RatioInitialize(&argc, argv)) return 1;
    for (int sheet = 0; sheet < 2; ++sheet) DrawingPix(sheet);  // built once, outside the timings
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (int sheet = 0; sheet < 2; ++sheet) {
        const std::string a = "/" + std::to_string(sheet) + "/";
        const std::string on = std::string(" (") + kSheets[sheet].name + "):";
        reporter.PrintRatio(("despeckle vs pixSelectBySize" + on).c_str(), "BM_Despeckle_Morvalen" + a,
                            "BM_Despeckle_Leptonica" + a);
        reporter.PrintRatio(("fill holes vs pixHolesByFilling" + on).c_str(), "BM_FillHoles_Morvalen" + a,
                            "BM_FillHoles_LeptonicaHolesByFilling" + a);
        reporter.PrintRatio(("fill holes vs pixCloseBrick 5x5" + on).c_str(), "BM_FillHoles_Morvalen" + a,
                            "BM_FillHoles_LeptonicaCloseBrick" + a);
    }
    benchmark::Shutdown();
    return 0;
}
