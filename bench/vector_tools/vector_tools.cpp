// The room growth of the area-by-point tool in one room of an A0 plan at
// 400 dpi (18 724 x 13 244 pixels, rooms of about 3 000 x 2 600 pixels with
// walls 24 pixels thick) beside Leptonica's pixSeedfillBinary filling the
// same room from the same seed in the plan's white pixels.
#include <benchmark/benchmark.h>
#include <leptonica/allheaders.h>

#include <cstdio>
#include <memory>

#include "bench/benchratio.h"
#include "bench/leptpix.h"
#include "raster/traster.h"
#include "view/tools/vecarea.h"

namespace {

constexpr int kW = 18724, kH = 13244, kDpi = 400;
constexpr int kWall = 24, kRoomsX = 6, kRoomsY = 5;
const CPoint kSeed(kW / kRoomsX + 900, kH / kRoomsY + 700);  // inside the second room of the second row

struct Plan {
    std::unique_ptr<CTRaster> raster;
    PIX* white = nullptr;  // 1 where the plan is white: the fill's mask
    PIX* seed = nullptr;   // the one seed pixel
};

const Plan& ThePlan() {
    static Plan plan = [] {
        Plan p;
        p.raster = std::make_unique<CTRaster>(kDpi, 0, kW, kH);
        HDC hdc = p.raster->GetDC();
        CDC* dc = CDC::FromHandle(hdc);
        dc->FillSolidRect(CRect(0, 0, kW, kH), RGB(255, 255, 255));
        const COLORREF black = RGB(0, 0, 0);
        for (int i = 0; i <= kRoomsX; ++i) {
            const int x = std::min(kW - kWall, i * kW / kRoomsX);
            dc->FillSolidRect(CRect(x, 0, x + kWall, kH), black);
        }
        for (int j = 0; j <= kRoomsY; ++j) {
            const int y = std::min(kH - kWall, j * kH / kRoomsY);
            dc->FillSolidRect(CRect(0, y, kW, y + kWall), black);
        }
        p.raster->ReleaseDC();
        PIX* ink = MonoPix(*p.raster->GetPage());
        p.white = pixInvert(nullptr, ink);
        pixDestroy(&ink);
        p.seed = pixCreate(kW, kH, 1);
        pixSetPixel(p.seed, kSeed.x, kSeed.y, 1);
        return p;
    }();
    return plan;
}

void BM_GrowRoom_Morvalen(benchmark::State& state) {
    const Plan& p = ThePlan();
    CRect room;
    for (auto _ : state) {
        room = GrowRoom(*p.raster, kSeed);
        benchmark::DoNotOptimize(room);
    }
    state.counters["room_w"] = room.Width();
    state.counters["room_h"] = room.Height();
}

void BM_GrowRoom_LeptonicaSeedfill(benchmark::State& state) {
    const Plan& p = ThePlan();
    for (auto _ : state) {
        PIX* filled = pixSeedfillBinary(nullptr, p.seed, p.white, 4);
        benchmark::DoNotOptimize(filled);
        pixDestroy(&filled);
    }
}

BENCHMARK(BM_GrowRoom_Morvalen)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(5);
BENCHMARK(BM_GrowRoom_LeptonicaSeedfill)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
    if (!RatioInitialize(&argc, argv)) return 1;
    ThePlan();  // built once, outside the timings
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("room growth vs pixSeedfillBinary (A0, 400 dpi):", "BM_GrowRoom_Morvalen",
                        "BM_GrowRoom_LeptonicaSeedfill");
    benchmark::Shutdown();
    return 0;
}
