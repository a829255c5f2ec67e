// The comparison of two 1-bit A0 sheets at 300 dpi (9933 x 14043 pixels), the
// revision with some lines moved, beside Leptonica on the same pixels:
// - the four combines of the comparison (CTRaster::Combine: XOR, AND, AND,
//   XOR) against pixXor, pixAnd, pixAnd, pixXor;
// - the whole CompareDrawings (the combines, the three pictures coded into
//   metafiles and the legend) against the same four Leptonica calls.
// The rasters are copied afresh outside the timing for every iteration. After
// the run the ratios ours / Leptonica are printed from the medians.
#include <benchmark/benchmark.h>
#include <leptonica/allheaders.h>

#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "bench/benchratio.h"
#include "document/dochost.h"
#include "output/comparedrawings.h"
#include "platform/gdi/dc.h"
#include "raster/traster.h"

namespace {

constexpr int kW = 9933, kH = 14043;

// A drawing-like sheet: a grid of lines an inch apart and random boxes;
// shift moves every fourth vertical line by that many pixels.
std::unique_ptr<CTRaster> Sheet(int shift) {
    auto r = std::make_unique<CTRaster>(300, 0, kW, kH);
    HDC hdc = r->GetDC();
    CDC dc;
    dc.Attach(hdc);
    std::mt19937 rng(11);
    for (int y = 150, k = 0; y < kH; y += 300, ++k) dc.FillSolidRect(0, y, kW, 1 + k % 4, RGB(0, 0, 0));
    for (int x = 150, k = 0; x < kW; x += 300, ++k) dc.FillSolidRect(x + (k % 4 == 0 ? shift : 0), 0, 1 + k % 3, kH, RGB(0, 0, 0));
    for (int i = 0; i < 3000; ++i)
        dc.FillSolidRect(int(rng() % kW), int(rng() % kH), 5 + int(rng() % 60), 3 + int(rng() % 20), RGB(0, 0, 0));
    dc.Detach();
    r->ReleaseDC();
    return r;
}

// The same pixels for Leptonica (bit 1 is ink in both).
PIX* ToPix(CTRaster& r) {
    PIX* p = pixCreate(kW, kH, 1);
    l_uint32* data = pixGetData(p);
    const int wpl = pixGetWpl(p), bytes = r.GetBytesPerLine();
    std::vector<BYTE> row(static_cast<size_t>(bytes));
    for (int y = 0; y < kH; ++y) {
        r.GetRow(y, row.data());
        for (int wd = 0; wd < wpl; ++wd) {
            l_uint32 v = 0;
            for (int b = 0; b < 4; ++b) {
                const int k = wd * 4 + b;
                v = (v << 8) | (k < (kW + 7) / 8 ? row[size_t(k)] : 0);
            }
            data[size_t(y) * size_t(wpl) + size_t(wd)] = v;
        }
    }
    return p;
}

struct Inputs {
    std::unique_ptr<CTRaster> original = Sheet(0), revision = Sheet(3);
    PIX* o = ToPix(*original);
    PIX* r = ToPix(*revision);
};
Inputs& In() {
    static Inputs in;
    return in;
}

void OursCombines(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        CTRaster o, r, a, b;
        o.Copy(In().original.get());
        r.Copy(In().revision.get());
        a.Copy(&o);
        b.Copy(&o);
        state.ResumeTiming();
        b.Combine(0, 0, kW, kH, &r, 0, 0, ImgCombineOp::Xor);
        o.Combine(0, 0, kW, kH, &b, 0, 0, ImgCombineOp::And);
        r.Combine(0, 0, kW, kH, &b, 0, 0, ImgCombineOp::And);
        a.Combine(0, 0, kW, kH, &o, 0, 0, ImgCombineOp::Xor);
        benchmark::DoNotOptimize(a.GetPixelColor(1, 1));
    }
}

void OursCompareDrawings(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        CTRaster o, r;
        o.Copy(In().original.get());
        r.Copy(In().revision.get());
        state.ResumeTiming();
        std::unique_ptr<CDocPackage> result(CompareDrawings(&o, &r, kW, kH, 300, nullptr));
        if (!result) state.SkipWithError("no comparison");
        state.PauseTiming();
        result.reset();
        state.ResumeTiming();
    }
}

void PeerCombines(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        PIX* o = pixCopy(nullptr, In().o);
        PIX* r = pixCopy(nullptr, In().r);
        state.ResumeTiming();
        PIX* differ = pixXor(nullptr, o, r);
        PIX* deleted = pixAnd(nullptr, o, differ);
        PIX* added = pixAnd(nullptr, r, differ);
        PIX* unchanged = pixXor(nullptr, o, deleted);
        benchmark::DoNotOptimize(pixGetData(unchanged));
        state.PauseTiming();
        for (PIX* p : {o, r, differ, deleted, added, unchanged}) pixDestroy(&p);
        state.ResumeTiming();
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (!RatioInitialize(&argc, argv)) return 1;
    In();
    using Fn = void (*)(benchmark::State&);
    const std::pair<const char*, Fn> runs[] = {
        {"ours/combines", OursCombines}, {"ours/CompareDrawings", OursCompareDrawings}, {"peer/pixXor+pixAnd", PeerCombines}};
    for (const auto& [name, fn] : runs)
        benchmark::RegisterBenchmark(name, fn)->Iterations(3)->Repetitions(5)->Unit(benchmark::kMillisecond);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nA0 at 300 dpi, ratio ours / Leptonica:\n");
    reporter.PrintRatio("four combines", "ours/combines", "peer/pixXor+pixAnd");
    reporter.PrintRatio("CompareDrawings (combines, pictures, legend)", "ours/CompareDrawings", "peer/pixXor+pixAnd");
    benchmark::Shutdown();
    return 0;
}
