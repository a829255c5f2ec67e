// The plug-in host's drawing view repainting an A0 scan (1 bit, 400 dpi,
// 13 244 x 18 724 pixels, the sheet of bench/benchsheet.h) held in memory by
// its image definition, into a 1920 x 1200 view: the whole sheet (zoom-all)
// and one pan step from there (a twentieth of the view, back and forth).
// Beside it cairo painting the same scan as an A1 mask with the FAST filter,
// and the main program's view of the same scan. After the runs the ratios
// (ours / peer, medians over the repetitions) and the times are printed, with
// whether a zoom-all repaint meets the goal of one frame (16 to 30 ms).
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "bench/benchratio.h"
#include "bench/benchview.h"
#include "platform/acadhost/acadhost.h"
#include "platform/acadhost/acraster.h"
#include "platform/acadhost/atil.h"
#include "platform/cadkit/cadkit.h"
#include "platform/gdi/dc.h"
#include "platform/imaging/imgkit.h"

namespace {

constexpr int kW = 13244, kH = 18724, kDpi = 400;
constexpr int kViewW = 1920, kViewH = 1200;
constexpr double kMmPerPixel = 25.4 / kDpi;

const ImgPage& Sheet() {
    static ImgPage* page = [] {
        auto* p = new ImgPage;
        p->Create(kW, kH, 1);
        RGBQUAD pal[2] = {{255, 255, 255, 0}, {0, 0, 0, 0}};
        p->SetPalette(pal, 2);
        DrawBenchSheet(*p, kW, kH);
        return p;
    }();
    return *page;
}

// The host with a drawing of one IMAGE covering the sheet (the definition
// names a small TIFF; the sheet is assigned to its image in memory), its view
// painted into a 32-bit bitmap of 1920 x 1200.
struct HostView {
    std::string scratch = MakeBenchScratch("acadhost-view");
    CAcadSession session;
    CDC dc;
    CBitmap bmp;
    HostView() {
        auto small = std::make_unique<ImgPage>();
        small->Create(8, 8, 1);
        RGBQUAD pal[2] = {{255, 255, 255, 0}, {0, 0, 0, 0}};
        small->SetPalette(pal, 2);
        ImgPageList list;
        list.Insert(std::move(small));
        ImgSaveFile((scratch + "/sheet.tif").c_str(), list, 29, 0, 0);
        OdDbHostAppServices services;
        OdDbDatabasePtr od = services.createDatabase(true);
        OdDbImageDef def;
        def.id = "1F0";
        def.name = "sheet";
        def.file = scratch + "/sheet.tif";
        def.widthPixels = kW;
        def.heightPixels = kH;
        od->imageDefs.push_back(def);
        OdDbEntity img;
        img.type = OdDbType::Image;
        img.points = {{0, 0, 0}, {kMmPerPixel, 0, 0}, {0, kMmPerPixel, 0}};
        img.scaleX = kW;
        img.scaleY = kH;
        img.imageDef = def.id;
        img.imageFile = def.file;
        img.imageDisplay = 1 | 2;
        od->blocks[size_t(od->modelSpace())].entities.push_back(img);
        od->writeFile(scratch + "/sheet.dxf", 1, 27, false);
        session.SetScreenSize(kViewW, kViewH);
        AcApDocument* doc = session.OpenDocument(scratch + "/sheet.dxf");
        if (!doc) return;
        acDocManager->lockDocument(doc);
        for (const AcDbObjectId& id : doc->database()->entities()) {
            AcDbRasterImage* image = nullptr;
            if (acdbOpenObject(image, id, AcDb::kForRead) != Acad::eOk) continue;
            AcDbObjectId defId = image->imageDefId();
            image->close();
            AcDbRasterImageDef* d = nullptr;
            if (acdbOpenObject(d, defId, AcDb::kForWrite) != Acad::eOk) continue;
            if (d->load() == Acad::eOk) {
                ImgPage copy;
                copy.Create(kW, kH, 1);
                copy.SetPalette(pal, 2);
                for (int y = 0; y < kH; ++y) std::copy_n(Sheet().RowPtr(y), (kW + 7) / 8, copy.RowPtr(y));
                *d->openImage() = *Atil::Image::fromPage(std::move(copy));
                d->closeImage();
            }
            d->close();
        }
        acDocManager->unlockDocument(doc);
        session.ZoomExtents();
        dc.CreateCompatibleDC(nullptr);
        bmp.CreateBitmap(kViewW, kViewH, 1, 32, nullptr);
        dc.SelectObject(&bmp);
    }
    ~HostView() {
        session.Close();
        std::error_code ec;
        std::filesystem::remove_all(scratch, ec);
    }
    void Paint() { session.PaintView(dc.GetSafeHdc(), kViewW, kViewH); }
};

HostView& Host() {
    static HostView* h = new HostView;
    return *h;
}

void BM_ZoomAll_Acadhost(benchmark::State& state) {
    HostView& h = Host();
    h.session.ZoomExtents();
    h.Paint();
    for (auto _ : state) h.Paint();
}
BENCHMARK(BM_ZoomAll_Acadhost)->Unit(benchmark::kMillisecond)->Repetitions(5);

// One pan step at zoom-all: the view moves by a twentieth of its width
// (back and forth) and repaints whole.
void BM_PanStep_Acadhost(benchmark::State& state) {
    HostView& h = Host();
    h.session.ZoomExtents();
    const AcGePoint3d c = h.session.ViewCentre();
    const double step = h.session.ViewSize() * kViewW / kViewH / 20;
    int n = 0;
    for (auto _ : state) {
        h.session.SetView({c.x + ((n++ & 1) ? step : 0), c.y, 0}, h.session.ViewSize());
        h.Paint();
    }
    h.session.ZoomExtents();
}
BENCHMARK(BM_PanStep_Acadhost)->Unit(benchmark::kMillisecond)->Repetitions(5);

// --- the main program's view -------------------------------------------------------

struct MainView : BenchDrawing {
    CDC dc;
    CBitmap bmp;
    MainView() : BenchDrawing(kW, kH, kDpi, {}, kViewW, kViewH) {
        dc.CreateCompatibleDC(nullptr);
        bmp.CreateBitmap(kViewW, kViewH, 1, 32, nullptr);
        dc.SelectObject(&bmp);
        view->OnDraw(&dc);
    }
    void Paint() { view->OnDraw(&dc); }
};

MainView& Main() {
    static MainView* m = new MainView;
    return *m;
}

void BM_ZoomAll_MainView(benchmark::State& state) {
    MainView& m = Main();
    m.view->ZoomAll(FALSE);
    m.Paint();  // the reduced copies are made once, as on the first repaint
    for (auto _ : state) m.Paint();
}
BENCHMARK(BM_ZoomAll_MainView)->Unit(benchmark::kMillisecond)->Repetitions(5);

void BM_PanStep_MainView(benchmark::State& state) {
    MainView& m = Main();
    m.view->ZoomAll(FALSE);
    m.Paint();
    const CRect all = m.view->m_rcVisible;
    const int step = all.Width() / 20;
    int n = 0;
    for (auto _ : state) {
        CRect r = all;
        if (n++ & 1) r.OffsetRect(step, 0);
        m.view->m_rcVisible = r;
        m.view->UpdateScrollBars(FALSE);
        m.Paint();
    }
}
BENCHMARK(BM_PanStep_MainView)->Unit(benchmark::kMillisecond)->Repetitions(5);

// --- the peer: cairo ----------------------------------------------------------------

cairo_surface_t* Mask() {
    static cairo_surface_t* mask = BenchMaskOf(Sheet(), kW, kH);
    return mask;
}

// The scan scaled by pixelsPerDevice (page pixels per device pixel) with its
// pixel (ox, oy) at the view's origin.
void CairoPaint(cairo_t* cr, double pixelsPerDevice, double ox, double oy) {
    cairo_save(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_scale(cr, 1 / pixelsPerDevice, 1 / pixelsPerDevice);
    cairo_translate(cr, -ox, -oy);
    cairo_pattern_t* p = cairo_pattern_create_for_surface(Mask());
    cairo_pattern_set_filter(p, CAIRO_FILTER_FAST);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_mask(cr, p);
    cairo_pattern_destroy(p);
    cairo_restore(cr);
}

struct CairoView {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kViewW, kViewH);
    cairo_t* cr = cairo_create(surface);
    ~CairoView() {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
};

void BM_ZoomAll_Cairo(benchmark::State& state) {
    CairoView v;
    const double ppd = double(kH) / kViewH;
    const double ox = -(kViewW * ppd - kW) / 2;
    for (auto _ : state) {
        CairoPaint(v.cr, ppd, ox, 0);
        cairo_surface_flush(v.surface);
    }
}
BENCHMARK(BM_ZoomAll_Cairo)->Unit(benchmark::kMillisecond)->Repetitions(5);

void BM_PanStep_Cairo(benchmark::State& state) {
    CairoView v;
    const double ppd = double(kH) / kViewH;
    const double ox = -(kViewW * ppd - kW) / 2;
    int n = 0;
    for (auto _ : state) {
        CairoPaint(v.cr, ppd, ox + ((n++ & 1) ? kViewW * ppd / 20 : 0), 0);
        cairo_surface_flush(v.surface);
    }
}
BENCHMARK(BM_PanStep_Cairo)->Unit(benchmark::kMillisecond)->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
    if (!RatioInitialize(&argc, argv)) return 1;
    Host();  // the drawing, its image in memory and the view, made once outside the timings
    Main();
    Mask();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("A0 scan, host view zoom-all vs cairo:", "BM_ZoomAll_Acadhost", "BM_ZoomAll_Cairo");
    reporter.PrintRatio("A0 scan, host view pan step vs cairo:", "BM_PanStep_Acadhost", "BM_PanStep_Cairo");
    reporter.PrintRatio("A0 scan, host view zoom-all vs the main view:", "BM_ZoomAll_Acadhost", "BM_ZoomAll_MainView");
    reporter.PrintRatio("A0 scan, host view pan step vs the main view:", "BM_PanStep_Acadhost", "BM_PanStep_MainView");
    const double zoomAll = reporter.Median("BM_ZoomAll_Acadhost");
    std::printf("times (ms): host zoom-all %.1f, pan step %.1f; cairo %.1f, %.1f; main view %.1f, %.1f\n", zoomAll,
                reporter.Median("BM_PanStep_Acadhost"), reporter.Median("BM_ZoomAll_Cairo"),
                reporter.Median("BM_PanStep_Cairo"), reporter.Median("BM_ZoomAll_MainView"),
                reporter.Median("BM_PanStep_MainView"));
    if (zoomAll > 0)
        std::printf("host zoom-all repaint %.1f ms: the goal of 16 to 30 ms is %s\n", zoomAll,
                    zoomAll <= 30 ? "met" : "not met");
    benchmark::Shutdown();
    return 0;
}
