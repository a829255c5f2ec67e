// Page operations of the imaging kit on an A0 drawing (9933 x 14043 pixels at
// 300 dpi), 1 bit and 24 bits: rotate by half a degree, resize to a quarter,
// 24 -> 1 bit conversion and an XOR combine of the whole page.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>

#include "platform/imaging/imgkit.h"

namespace {

const int kW = 9933, kH = 14043;
const RGBQUAD kWhiteBlack[2] = {{255, 255, 255, 0}, {0, 0, 0, 0}};

// A drawing-like page: white with a grid of thin lines and some text-sized blobs.
const ImgPage& Drawing(int bpp) {
    // One page per depth, drawn at the first request and then shared, so callers get it as const
    // and change only copies.
    static ImgPage pages[2];
    ImgPage& pg = pages[bpp == 1 ? 0 : 1];
    if (pg.IsAllocated()) return pg;
    if (pg.Create(kW, kH, bpp) != IMG_SUCCESS) return pg;
    pg.SetResolution(300, 300);
    if (bpp == 1) pg.SetPalette(kWhiteBlack, 2);
    // On the 1-bit page colours are given as palette indexes, 0 for white and 1 for black; on the
    // 24-bit page as RGB.
    pg.Fill(bpp == 1 ? (IMG_PALETTE_INDEX | 0) : RGB(255, 255, 255));
    const COLORREF ink = bpp == 1 ? (IMG_PALETTE_INDEX | 1) : RGB(20, 40, 160);
    for (int y = 0; y < kH; y += 250) {
        pg.SetRgnRect(RECT{0, y, kW, y + 3}, ImgRgnMode::Set);
        pg.Fill(ink);
    }
    for (int x = 0; x < kW; x += 250) {
        pg.SetRgnRect(RECT{x, 0, x + 3, kH}, ImgRgnMode::Set);
        pg.Fill(ink);
    }
    std::mt19937 rng(1);
    for (int i = 0; i < 4000; ++i) {
        // The margin of 40 keeps every 30 x 40 ellipse wholly on the page.
        int x = int(rng() % (kW - 40)), y = int(rng() % (kH - 40));
        pg.SetRgnEllipse(RECT{x, y, x + 30, y + 40}, ImgRgnMode::Set);
        pg.Fill(ink);
    }
    // The last ellipse is still the region here; a later fill would be confined to it.
    pg.FreeRgn();
    return pg;
}

void Prepare(benchmark::State& state, ImgPage& work, int bpp) {
    // The operations change the page in place, so each iteration needs an untouched copy, made
    // with the clock stopped.
    state.PauseTiming();
    if (work.CopyFrom(Drawing(bpp)) != IMG_SUCCESS) state.SkipWithError("no memory for the page");
    state.ResumeTiming();
}

void BM_Rotate(benchmark::State& state) {
    const int bpp = int(state.range(0));
    ImgPage work;
    for (auto _ : state) {
        Prepare(state, work, bpp);
        // The angle is in hundredths of a degree.
        int rc = work.Rotate(50, IMG_ROTATE_RESIZE | IMG_ROTATE_RESAMPLE, RGB(255, 255, 255));
        if (rc != IMG_SUCCESS) state.SkipWithError("rotate failed");
        benchmark::DoNotOptimize(work.Buffer().bits);
    }
}

void BM_ResizeQuarter(benchmark::State& state) {
    const int bpp = int(state.range(0));
    ImgPage work;
    for (auto _ : state) {
        Prepare(state, work, bpp);
        // Averaging would need grey levels, which a 1-bit page lacks, so there thin ink is kept
        // instead.
        int flags = bpp == 1 ? IMG_SIZE_FAVORBLACK : IMG_SIZE_RESAMPLE;
        // Integer division gives 2483 x 3510, slightly less than an exact quarter, so the scale is
        // not exactly 4.
        int rc = work.Resize(kW / 4, kH / 4, flags);
        if (rc != IMG_SUCCESS) state.SkipWithError("resize failed");
        benchmark::DoNotOptimize(work.Buffer().bits);
    }
}

void BM_ConvertTo1Bit(benchmark::State& state) {
    const bool dither = state.range(0) != 0;
    ImgPage work;
    for (auto _ : state) {
        Prepare(state, work, 24);
        // The target palette fixes the result's order: index 0 white, index 1 black.
        int rc = work.ColorRes(1, dither ? IMG_CRF_FLOYDSTEINDITHER : IMG_CRF_NODITHER, kWhiteBlack, 2);
        if (rc != IMG_SUCCESS) state.SkipWithError("conversion failed");
        benchmark::DoNotOptimize(work.Buffer().bits);
    }
}

void BM_Halftone45(benchmark::State& state) {
    ImgPage work;
    for (auto _ : state) {
        Prepare(state, work, 24);
        if (work.Halftone(4500) != IMG_SUCCESS) state.SkipWithError("halftone failed");
        benchmark::DoNotOptimize(work.Buffer().bits);
    }
}

void BM_CombineXor(benchmark::State& state) {
    const int bpp = int(state.range(0));
    const int shift = int(state.range(1));  // 0: byte-aligned, else a bit offset
    ImgPage work;
    // One copy before the loop is enough: the source is not changed, and a second XOR with the
    // same source at the same place restores the page.
    work.CopyFrom(Drawing(bpp));
    const ImgPage& src = Drawing(bpp);
    for (auto _ : state) {
        int rc = ImgCombine(work, shift, 0, kW, kH, src, 0, 0, ImgCombineOp::Xor);
        if (rc != IMG_SUCCESS) state.SkipWithError("combine failed");
        benchmark::DoNotOptimize(work.Buffer().bits);
    }
}

}  // namespace

// The argument is the depth in bits per pixel.
BENCHMARK(BM_Rotate)->Arg(1)->Arg(24)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResizeQuarter)->Arg(1)->Arg(24)->Iterations(1)->Unit(benchmark::kMillisecond);
// Here the argument switches dithering: 0 off, 1 on.
BENCHMARK(BM_ConvertTo1Bit)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Halftone45)->Iterations(1)->Unit(benchmark::kMillisecond);
// Depth, then horizontal shift. A shift of 3 on the 1-bit page makes each source byte straddle two
// target bytes, while 0 lets whole bytes line up.
BENCHMARK(BM_CombineXor)->Args({1, 0})->Args({1, 3})->Args({24, 0})->Iterations(1)->Unit(benchmark::kMillisecond);
