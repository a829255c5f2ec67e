// Reduced display of an A0 drawing (9933 x 14043 pixels at 300 dpi, 1 bit,
// with a grid of lines): the raster's own greying scaler beside the drawing
// layer's averaging stretch of the same page into a view-sized bitmap, the
// whole page fitted into a 1920 x 1200 view beside cairo painting it with its
// FAST filter (nearest pixel, so thin lines drop out where ours turn grey),
// and a large colour page through the scaler. After the runs the ratios (ours /
// peer, medians over the repetitions) are printed.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <string>

#include "bench/benchratio.h"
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
BENCHMARK(BM_OwnScalerMono)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond)->Repetitions(5);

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
BENCHMARK(BM_HalftoneStretchMono)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond)->Repetitions(5);

// The whole page fitted into a 1920 x 1200 view, centred.
const int kViewW = 1920, kViewH = 1200;
CRect FittedPage() {
    const int w = int(int64_t(kViewH) * kW / kH);
    return CRect((kViewW - w) / 2, 0, (kViewW - w) / 2 + w, kViewH);
}

void BM_ViewA0_Morvalen(benchmark::State& state) {
    CTRaster& r = MonoPage();
    View v(kViewW, kViewH);
    const CRect dst = FittedPage();
    for (auto _ : state) PaintRasterScaled(&r, &v.dc, dst, CRect(0, 0, kW, kH));
}
BENCHMARK(BM_ViewA0_Morvalen)->Unit(benchmark::kMillisecond)->Repetitions(5);

// The peer: the page as a cairo A1 mask (bits in cairo's order, made once)
// painted black through the FAST filter onto a white view.
void BM_ViewA0_CairoFast(benchmark::State& state) {
    static cairo_surface_t* mask = [] {
        cairo_surface_t* m = cairo_image_surface_create(CAIRO_FORMAT_A1, kW, kH);
        cairo_surface_flush(m);
        unsigned char* bits = cairo_image_surface_get_data(m);
        const int stride = cairo_image_surface_get_stride(m);
        const ImgPage* pg = MonoPage().GetPage();
        for (int y = 0; y < kH; ++y) {
            const BYTE* row = pg->RowPtr(y);
            uint32_t* out = reinterpret_cast<uint32_t*>(bits + size_t(stride) * size_t(y));
            for (int x = 0; x < kW; ++x)
                if ((row[x >> 3] >> (7 - (x & 7))) & 1) out[x >> 5] |= uint32_t(1) << (x & 31);
        }
        cairo_surface_mark_dirty(m);
        return m;
    }();
    cairo_surface_t* view = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kViewW, kViewH);
    cairo_t* cr = cairo_create(view);
    const CRect dst = FittedPage();
    for (auto _ : state) {
        cairo_save(cr);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        cairo_translate(cr, dst.left, dst.top);
        cairo_scale(cr, double(dst.Width()) / kW, double(dst.Height()) / kH);
        cairo_pattern_t* p = cairo_pattern_create_for_surface(mask);
        cairo_pattern_set_filter(p, CAIRO_FILTER_FAST);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_mask(cr, p);
        cairo_pattern_destroy(p);
        cairo_restore(cr);
        cairo_surface_flush(view);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(view);
}
BENCHMARK(BM_ViewA0_CairoFast)->Unit(benchmark::kMillisecond)->Repetitions(5);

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
BENCHMARK(BM_OwnScalerLargeColour)->Unit(benchmark::kMillisecond)->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
    if (!RatioInitialize(&argc, argv)) return 1;
    MonoPage();  // built once, outside the timings
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("A0 page into a 1920 x 1200 view vs cairo FAST:", "BM_ViewA0_Morvalen", "BM_ViewA0_CairoFast");
    for (const char* w : {"500", "1000", "2000"})
        reporter.PrintRatio((std::string("A0 page ") + w + " wide vs halftone stretch:").c_str(),
                            std::string("BM_OwnScalerMono/") + w + "/", std::string("BM_HalftoneStretchMono/") + w + "/");
    benchmark::Shutdown();
    return 0;
}
