// Reduced display of an A0 drawing (9933 x 14043 pixels at 300 dpi, 1 bit,
// with a grid of lines): the raster's own greying scaler beside the drawing
// layer's averaging stretch of the same page into a view-sized bitmap, and a
// large colour page through the scaler.
#include <benchmark/benchmark.h>

#include "platform/gdi/dc.h"
#include "raster/rasterpaint.h"
#include "raster/traster.h"

namespace {

const int kW = 9933, kH = 14043;

CTRaster& MonoPage() {
    static CTRaster* r = [] {
        auto* p = new CTRaster(300, 0, kW, kH);
        ImgPage* pg = p->GetPage();
        for (int y = 0; y < kH; y += 150)
            for (int x = 0; x < kW; ++x) pg->PutPixelColor(x, y, IMG_PALETTE_INDEX | 1);
        for (int x = 0; x < kW; x += 150)
            for (int y = 0; y < kH; ++y) pg->PutPixelColor(x, y, IMG_PALETTE_INDEX | 1);
        return p;
    }();
    return *r;
}

struct View {
    CDC dc;
    CBitmap bmp;
    CBitmap* old;
    View(int w, int h) {
        dc.CreateCompatibleDC(nullptr);
        bmp.CreateBitmap(w, h, 1, 32, nullptr);
        old = dc.SelectObject(&bmp);
    }
    ~View() { dc.SelectObject(old); }
};

void BM_OwnScalerMono(benchmark::State& state) {
    CTRaster& r = MonoPage();
    const int w = static_cast<int>(state.range(0)), h = w * kH / kW;
    View v(w, h);
    for (auto _ : state) PaintRasterScaled(&r, &v.dc, CRect(0, 0, w, h), CRect(0, 0, kW, kH));
}
BENCHMARK(BM_OwnScalerMono)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);

// The peer: the drawing layer's averaging stretch of the same page.
void BM_HalftoneStretchMono(benchmark::State& state) {
    CTRaster& r = MonoPage();
    const int w = static_cast<int>(state.range(0)), h = w * kH / kW;
    View v(w, h);
    ImgBuffer buf = r.GetPage()->Buffer();
    struct {
        BITMAPINFOHEADER h;
        RGBQUAD c[2];
    } bmi{{sizeof(BITMAPINFOHEADER), buf.width, -buf.height, 1, 1, BI_RGB, 0, 0, 0, 2, 0},
          {{255, 255, 255, 0}, {0, 0, 0, 0}}};
    SetStretchBltMode(v.dc.m_hDC, HALFTONE);
    for (auto _ : state)
        StretchDIBits(v.dc.m_hDC, 0, 0, w, h, 0, 0, kW, kH, buf.bits, reinterpret_cast<BITMAPINFO*>(&bmi),
                      DIB_RGB_COLORS, SRCCOPY);
}
BENCHMARK(BM_HalftoneStretchMono)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_OwnScalerLargeColour(benchmark::State& state) {
    static CTRaster* r = [] {
        auto* p = new CTRaster(300, 3, 6000, 4500);
        ImgPage* pg = p->GetPage();
        for (int y = 0; y < 4500; y += 40)
            for (int x = 0; x < 6000; ++x) pg->PutPixelColor(x, y, RGB(200, 30, 30));
        return p;
    }();
    View v(1000, 750);
    for (auto _ : state) PaintRasterScaled(r, &v.dc, CRect(0, 0, 1000, 750), CRect(0, 0, 6000, 4500));
}
BENCHMARK(BM_OwnScalerLargeColour)->Unit(benchmark::kMillisecond);

}  // namespace
