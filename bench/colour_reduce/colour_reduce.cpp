// The 24 -> 1 bit conversion of a colour A0 sheet at 300 dpi (9933 x 14043),
// black and white palette, beside Leptonica doing the same job on the same
// pixels in the same run:
// - Floyd-Steinberg dithering (ImgPage::ColorRes with IMG_CRF_FLOYDSTEINDITHER)
//   against pixConvertRGBToGray and pixDitherToBinary;
// - beside it the dithering alone of a grey page made beforehand
//   (pixDitherToBinary), for comparison: ours starts from the colour page;
// - a plain threshold (IMG_CRF_NODITHER) against pixConvertRGBToGray and
//   pixThresholdToBinary at the middle grey.
// Ours converts in place, so each iteration starts from a fresh copy made
// outside the timing; Leptonica's results are freed outside it. After the run
// the ratios ours / Leptonica of the medians are printed.
#include <benchmark/benchmark.h>
#include <leptonica/allheaders.h>

#include <cstdio>

#include "bench/benchratio.h"
#include "platform/imaging/imgkit.h"

namespace {

constexpr int kW = 9933, kH = 14043;
const RGBQUAD kWhiteBlack[2] = {{255, 255, 255, 0}, {0, 0, 0, 0}};

// A scanned colour drawing: tinted, noisy paper, coloured lines every half
// inch, a shaded block of every colour and a grey ramp.
const ImgPage& Sheet() {
    static ImgPage pg;
    if (pg.IsAllocated()) return pg;
    if (pg.Create(kW, kH, 24) != IMG_SUCCESS) return pg;
    pg.SetResolution(300, 300);
    uint32_t noise = 11;
    for (int y = 0; y < kH; ++y) {
        BYTE* row = pg.RowPtr(y);
        for (int x = 0; x < kW; ++x) {
            BYTE* p = row + size_t(x) * 3;
            noise = noise * 1664525u + 1013904223u;
            const BYTE n = BYTE(noise >> 28);
            p[0] = BYTE(225 + n);
            p[1] = BYTE(232 + n);
            p[2] = BYTE(236 + n);
            if (x > kW / 3 && x < kW / 2 && y > kH / 3 && y < kH / 2) {
                p[0] = BYTE(x * 255 / kW);
                p[1] = BYTE(y * 255 / kH);
                p[2] = BYTE((x + y) & 0xFF);
            } else if (y > kH * 2 / 3 && y < kH * 3 / 4) {
                p[0] = p[1] = p[2] = BYTE(x * 255 / kW);
            }
        }
        if (y % 150 < 3)
            for (int x = 0; x < kW; ++x) {
                BYTE* p = row + size_t(x) * 3;
                p[0] = 160, p[1] = 40, p[2] = 20;
            }
    }
    return pg;
}

// The same pixels in Leptonica's 32-bit RGB.
PIX* SheetPix() {
    static PIX* p = [] {
        const ImgPage& pg = Sheet();
        PIX* pix = pixCreate(kW, kH, 32);
        l_uint32* data = pixGetData(pix);
        const int wpl = pixGetWpl(pix);
        for (int y = 0; y < kH; ++y) {
            const BYTE* row = pg.RowPtr(y);
            l_uint32* d = data + size_t(y) * size_t(wpl);
            for (int x = 0; x < kW; ++x) {
                const BYTE* s = row + size_t(x) * 3;
                d[x] = (l_uint32(s[2]) << 24) | (l_uint32(s[1]) << 16) | (l_uint32(s[0]) << 8);
            }
        }
        return pix;
    }();
    return p;
}

void Ours(benchmark::State& state, int flags) {
    ImgPage work;
    for (auto _ : state) {
        state.PauseTiming();
        if (work.CopyFrom(Sheet()) != IMG_SUCCESS) state.SkipWithError("no memory for the page");
        state.ResumeTiming();
        if (work.ColorRes(1, flags, kWhiteBlack, 2) != IMG_SUCCESS) state.SkipWithError("conversion failed");
        benchmark::DoNotOptimize(work.Buffer().bits);
    }
}

void Peer(benchmark::State& state, bool dither) {
    for (auto _ : state) {
        PIX* grey = pixConvertRGBToGray(SheetPix(), 0.30f, 0.59f, 0.11f);
        PIX* mono = dither ? pixDitherToBinary(grey) : pixThresholdToBinary(grey, 128);
        benchmark::DoNotOptimize(pixGetData(mono));
        state.PauseTiming();
        pixDestroy(&grey);
        pixDestroy(&mono);
        state.ResumeTiming();
    }
}

void BM_DitherGreyOnly_Leptonica(benchmark::State& state) {
    static PIX* const grey = pixConvertRGBToGray(SheetPix(), 0.30f, 0.59f, 0.11f);
    for (auto _ : state) {
        PIX* mono = pixDitherToBinary(grey);
        benchmark::DoNotOptimize(pixGetData(mono));
        state.PauseTiming();
        pixDestroy(&mono);
        state.ResumeTiming();
    }
}
void BM_Dither_Ours(benchmark::State& state) { Ours(state, IMG_CRF_FLOYDSTEINDITHER); }
void BM_Dither_Leptonica(benchmark::State& state) { Peer(state, true); }
void BM_Threshold_Ours(benchmark::State& state) { Ours(state, IMG_CRF_NODITHER); }
void BM_Threshold_Leptonica(benchmark::State& state) { Peer(state, false); }

}  // namespace

BENCHMARK(BM_Dither_Ours)->Iterations(2)->Repetitions(7)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Dither_Leptonica)->Iterations(2)->Repetitions(7)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DitherGreyOnly_Leptonica)->Iterations(2)->Repetitions(7)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Threshold_Ours)->Iterations(2)->Repetitions(7)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Threshold_Leptonica)->Iterations(2)->Repetitions(7)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    return RatioMain(
        argc, argv,
        [] {
            SheetPix();  // the pages, made once outside the timings
            return Sheet().IsAllocated();
        },
        [](const RatioReporter& r) {
            std::printf("\nA0 at 300 dpi, 24 -> 1 bit, ratio ours / Leptonica:\n");
            r.PrintRatio("Floyd-Steinberg dithering", "BM_Dither_Ours", "BM_Dither_Leptonica");
            r.PrintRatio("  against the dithering of a ready grey page", "BM_Dither_Ours", "BM_DitherGreyOnly_Leptonica");
            r.PrintRatio("threshold, no dithering", "BM_Threshold_Ours", "BM_Threshold_Leptonica");
        });
}
