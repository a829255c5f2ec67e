// Raster editing hot paths on an A0 drawing (9933 x 14043 pixels at 300 dpi,
// 1 bit): pen strokes as a raster tool paints them, the polygon region of a
// stroke, and the ink-keeping 1-bit reduction to a quarter.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "platform/gdi/crgn.h"
#include "platform/gdi/region.h"
#include "raster/traster.h"

namespace {

const int kW = 9933, kH = 14043;

CTRaster& Page() {
    static CTRaster r(300, 0, kW, kH);
    return r;
}

void BM_PenLineTo(benchmark::State& state) {
    CTRaster& r = Page();
    r.SetPenColor(0);
    r.SetPenWidth(static_cast<int>(state.range(0)));
    int i = 0;
    for (auto _ : state) {
        r.SetPenPos(100 + (i % 50) * 180, 200);
        r.PenLineTo(900 + (i % 50) * 180, 13000);  // a long diagonal stroke
        ++i;
    }
}
BENCHMARK(BM_PenLineTo)->Arg(1)->Arg(5)->Arg(40)->Unit(benchmark::kMillisecond);

void BM_PolygonRegion(benchmark::State& state) {
    // A star of 40 points over the whole page, winding fill.
    std::vector<POINT> pts;
    for (int k = 0; k < 40; ++k) {
        const double a = k * 3.14159265358979 * 2 * 17 / 40;
        pts.push_back(POINT{LONG(kW / 2 + kW / 2 * std::cos(a)), LONG(kH / 2 + kH / 2 * std::sin(a))});
    }
    for (auto _ : state) {
        HRGN h = CreatePolygonRgn(pts.data(), int(pts.size()), WINDING);
        benchmark::DoNotOptimize(h);
        DeleteObject(h);
    }
}
BENCHMARK(BM_PolygonRegion)->Unit(benchmark::kMillisecond);

void BM_MonoReduceQuarter(benchmark::State& state) {
    CTRaster& src = Page();
    for (auto _ : state) {
        state.PauseTiming();
        CTRaster r;
        r.Copy(&src);
        state.ResumeTiming();
        r.Resize(kW / 4, kH / 4, 0);
        benchmark::DoNotOptimize(r.GetSize());
    }
}
BENCHMARK(BM_MonoReduceQuarter)->Unit(benchmark::kMillisecond);

}  // namespace
