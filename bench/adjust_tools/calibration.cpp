// The calibration run on a 1-bit A0 scan at 400 dpi (13244 x 18728 pixels),
// with factors 1.013 in x and 0.987 in y: ours keeps the whole page as the
// undo record and resamples the raster to the new size (CalibrateRaster);
// Leptonica scales the same page with pixScale. The repetitions run
// interleaved; the ratio ours / Leptonica is printed from the medians.
#include <benchmark/benchmark.h>
#include <leptonica/allheaders.h>

#include <cmath>
#include <random>

#include "bench/benchratio.h"
#include "bench/leptpix.h"
#include "document/qentxpdoc.h"
#include "raster/craster.h"
#include "vector/undo.h"
#include "vector/vglobals.h"
#include "view/tools/rasadjust.h"

namespace {

constexpr int kWidth = 13244, kHeight = 18728, kDpi = 400;
constexpr double kFx = 1.013, kFy = 0.987;
const RGBQUAD kWhiteBlack[2] = {{255, 255, 255, 0}, {0, 0, 0, 0}};

// A scanned drawing: a grid of lines 1 to 6 pixels wide one inch apart,
// slanted lines and text-sized blobs.
void DrawScan(ImgPage& pg) {
    pg.Create(kWidth, kHeight, 1);
    pg.SetResolution(kDpi, kDpi);
    pg.SetPalette(kWhiteBlack, 2);
    auto ink = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= kWidth || y >= kHeight) return;
        BYTE* row = pg.RowPtr(y);
        row[x >> 3] = BYTE(row[x >> 3] | (0x80 >> (x & 7)));
    };
    std::mt19937 rng(43);
    for (int y = kDpi / 2; y < kHeight; y += kDpi)
        for (int t = 0, wd = 1 + int(rng() % 6); t < wd; ++t)
            for (int x = 0; x < kWidth; ++x) ink(x, y + t);
    for (int x = kDpi / 2; x < kWidth; x += kDpi)
        for (int t = 0, wd = 1 + int(rng() % 6); t < wd; ++t)
            for (int y = 0; y < kHeight; ++y) ink(x + t, y);
    for (int i = 0; i < kWidth * kHeight / 400000; ++i) {
        const int x0 = int(rng() % unsigned(kWidth)), y0 = int(rng() % unsigned(kHeight));
        const double a = double(rng() % 3600) / 3600 * 6.283185307179586;
        const int len = 200 + int(rng() % 2000);
        for (int t = 0; t < len; ++t) ink(x0 + int(t * std::cos(a)), y0 + int(t * std::sin(a)));
    }
    for (int i = 0; i < kWidth * kHeight / 2000; ++i) {
        const int x0 = int(rng() % unsigned(kWidth)), y0 = int(rng() % unsigned(kHeight));
        const int bw = 3 + int(rng() % 20), bh = 5 + int(rng() % 25);
        for (int y = 0; y < bh; ++y)
            for (int x = 0; x < bw; ++x)
                if ((x * 7 + y * 3 + i) % 5 < 2) ink(x0 + x, y0 + y);
    }
}

struct Scan {
    ImgPage page;
    PIX* pix = nullptr;
};

// Made on first use, outside the timings.
Scan& TheScan() {
    static Scan scan;
    if (!scan.pix) {
        DrawScan(scan.page);
        scan.pix = MonoPix(scan.page);
    }
    return scan;
}

void CalibrationOurs(benchmark::State& state) {
    const Scan& scan = TheScan();
    CQentXPDoc doc;
    doc.m_bAutoDelete = FALSE;
    g_pActiveDoc = &doc;
    CRaster raster(kDpi, 0, 1, 1, 0, 0);
    const CSize size = CalibratedSize(CSize(kWidth, kHeight), kFx, kFy);
    for (auto _ : state) {
        state.PauseTiming();
        ClearUndoList(&doc);
        if (raster.GetPage()->CopyFrom(scan.page) != IMG_SUCCESS) state.SkipWithError("no memory for the page");
        state.ResumeTiming();
        if (!CalibrateRaster(&raster, size)) state.SkipWithError("the calibration failed");
        benchmark::DoNotOptimize(raster.GetPage()->Buffer().bits);
    }
    ClearUndoList(&doc);
    g_pActiveDoc = nullptr;
}

void CalibrationLeptonica(benchmark::State& state) {
    PIX* src = TheScan().pix;
    for (auto _ : state) {
        PIX* out = pixScale(src, float(kFx), float(kFy));
        benchmark::DoNotOptimize(out);
        pixDestroy(&out);
    }
}

} // namespace

BENCHMARK(CalibrationOurs)
        ->Name("calibration/ours-A0-400dpi")
        ->Iterations(2)
        ->Repetitions(5)
        ->Unit(benchmark::kMillisecond);
BENCHMARK(CalibrationLeptonica)
        ->Name("calibration/pixScale-A0-400dpi")
        ->Iterations(2)
        ->Repetitions(5)
        ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    if (!RatioInitialize(&argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("calibration run of a 1-bit A0 400 dpi scan (1.013 x 0.987)", "calibration/ours",
                        "calibration/pixScale");
    benchmark::Shutdown();
    return 0;
}
