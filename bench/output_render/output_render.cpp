// The print of an A0 scan (1 bit, 400 dpi, 13 244 x 18 724 pixels) with
// 100 000 line segments of markup, at 1:1: to a PDF file printer whose paper
// (850 x 600 mm, no margins) takes the drawing on two pages, and to a raster
// file of A0 at 300 dpi in black and white (Group 4 TIFF). Beside them the
// same jobs done plainly: cairo drawing the scan as a mask and the segments
// as one path onto two PDF pages, and cairo drawing them into a 1-bit image
// that libtiff writes as Group 4. The times and the ratios (ours / peer,
// medians over the repetitions) are printed.
#include <benchmark/benchmark.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <tiffio.h>

#include <cstdio>
#include <string>
#include <vector>

#include "afxprint.h"
#include "bench/benchratio.h"
#include "bench/benchview.h"
#include "document/qentxpdoc.h"
#include "platform/gdi/printers.h"
#include "platform/mfc/win/winhooks.h"
#include "raster/craster.h"
#include "vector/vdb.h"
#include "vector/vglobals.h"
#include "view/qentxpview.h"
#include "view/viewhost.h"

namespace {

constexpr int kW = 13244, kH = 18724, kDpi = 400, kTiffDpi = 300;
constexpr int kSegments = 100000;
// World units are 1/10000 mm, 254000 to the inch, so one scan pixel at 400 dpi is 635 units.
constexpr double kWorldPerPixel = 254000.0 / kDpi;
constexpr int kPaperW = 85000, kPaperH = 60000; // 1/100 mm
// PDF points per millimetre, about 2.835.
constexpr double kPtPerMm = 72 / 25.4;

std::string g_dir;

// Made once and used by both sides, so they draw the same segments. The bounds are the scan's size
// in world units: 13244 * 635 = 8409940 by 18724 * 635 = 11889740, which fits an int.
const std::vector<BenchSegment>& Segments() {
    static const std::vector<BenchSegment> s =
            RandomSegments(kSegments, int(kW * kWorldPerPixel), int(kH * kWorldPerPixel), 2);
    return s;
}

// Row 0 of the paper table is A0 portrait.
struct PaperHost : IViewHost {
    // The size is in world units, 841 x 1189 mm. Only index 0 is answered, the value that ToRaster
    // puts into m_nRasterSize.
    BOOL GetPaperSize(int index, CSize& size) override {
        if (index != 0) return FALSE;
        size = CSize(8410000, 11890000);
        return TRUE;
    }
};

// A base of its own, listed before BenchDrawing in Fixture: bases are constructed in that order,
// so the view host is set before the document and the view come into being.
struct Host {
    PaperHost host;
    Host() { SetViewHost(&host); }
};

struct Fixture : Host, BenchDrawing {
    Fixture() : BenchDrawing(kW, kH, kDpi, Segments(), 1000, 800) {
        doc.SetTitle("a0.tif");
        view->RedrawNow();
        // The PDF file printer on the two-page paper; its file is named here.
        PRINTERDEVICE printer;
        printer.name = kPdfFilePrinter;
        printer.port = kFilePort;
        printer.target = PrintTarget::Pdf;
        printer.paperWidth = kPaperW;
        printer.paperHeight = kPaperH;
        // Without margins the 850 mm of paper width hold the 841 mm of the drawing, and its 1189
        // mm of height need two pages of 600 mm.
        printer.margins = RECT{0, 0, 0, 0};
        printer.dpi = kTiffDpi;
        AfxSetAppPrinter(printer);
        const std::string pdf = g_dir + "/ours.pdf";
        // Answers the file dialog in place of a user. The path is captured by value because the
        // hook lives on after this constructor returns. Other common dialogs are cancelled.
        AfxSetCommonDialogHook([pdf](CCommonDialog* d) -> INT_PTR {
            auto* f = dynamic_cast<CFileDialog*>(d);
            if (!f) return IDCANCEL;
            f->m_selected = {pdf.c_str()};
            return IDOK;
        });
        // A message box would stop the run until somebody answered it, so its text goes to stderr
        // and it is answered with OK.
        AfxSetMessageBoxHook([](CWnd*, const CString& text, const CString&, UINT) {
            std::fprintf(stderr, "%s\n", text.GetString());
            return IDOK;
        });
    }
    // Starts from fresh settings, so nothing that ToRaster set earlier is left over. Turning the
    // fit off keeps the print at 1:1.
    void ToPrinter() {
        view->m_print = CPrintSettings();
        view->m_print.m_bFit = 0;
    }
    void ToRaster() {
        ToPrinter();
        CPrintSettings& p = view->m_print;
        // Calls ToPrinter first, above, so the raster print has the same 1:1 scale and only the
        // fields from here on differ.
        p.m_strRasterName = (g_dir + "/ours.tif").c_str();
        p.m_nRasterSize = 0;
        p.m_nRasterDpi = kTiffDpi;
        p.m_nRasterColor = 0;
        p.m_nRasterFormat = -1;
        p.m_bRasterOpen = 0;
    }
};

Fixture& TheView() {
    // Never deleted, so the view and the document are not torn down among the static objects at
    // exit.
    static Fixture* f = new Fixture;
    return *f;
}

void BM_PdfTwoPages_Morvalen(benchmark::State& state) {
    Fixture& f = TheView();
    // The view is shared with the TIFF benchmark, so each benchmark sets its own print settings,
    // before the timing starts.
    f.ToPrinter();
    for (auto _ : state)
        if (!f.view->PrintToPrinter()) state.SkipWithError("the print failed");
}
// Wall clock time, so that waiting for the disk and work on other threads count alike for ours and
// for the peer.
BENCHMARK(BM_PdfTwoPages_Morvalen)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseRealTime();

void BM_TiffG4_Morvalen(benchmark::State& state) {
    Fixture& f = TheView();
    f.ToRaster();
    for (auto _ : state)
        if (!f.view->PrintToRasterFiles()) state.SkipWithError("the print failed");
}
BENCHMARK(BM_TiffG4_Morvalen)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseRealTime();

// --- the peers -----------------------------------------------------------------------

cairo_surface_t* Mask() {
    // Built from the page in our own document, so both sides print the same pixels.
    static cairo_surface_t* mask = BenchMaskOf(*TheView().doc.m_pRaster->GetPage(), kW, kH);
    return mask;
}

// The scan and the segments in device units of unitsPerPixel per scan pixel.
void CairoDraw(cairo_t* cr, double unitsPerPixel) {
    // The scale is for the scan only. It is undone before the segments are drawn, as it would also
    // change their line width.
    cairo_save(cr);
    cairo_scale(cr, unitsPerPixel, unitsPerPixel);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_mask_surface(cr, Mask(), 0, 0);
    cairo_restore(cr);
    // From world units straight to device units. For the PDF 0.18 / 635 takes 254000 units to 72
    // points; for the 300 dpi image 0.75 / 635 takes them to 300 pixels.
    const double s = unitsPerPixel / kWorldPerPixel;
    for (const BenchSegment& g : Segments()) {
        cairo_move_to(cr, g.x1 * s, g.y1 * s);
        cairo_line_to(cr, g.x2 * s, g.y2 * s);
    }
    // One device unit: a point in the PDF, a pixel in the image. The single stroke below draws the
    // whole path of segments.
    cairo_set_line_width(cr, 1);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_stroke(cr);
}

void BM_PdfTwoPages_Cairo(benchmark::State& state) {
    const std::string path = g_dir + "/peer.pdf";
    // In points, about 2409.4 x 1700.8.
    const double w = kPaperW / 100.0 * kPtPerMm, h = kPaperH / 100.0 * kPtPerMm;
    const double ptPerPixel = 72.0 / kDpi;
    for (auto _ : state) {
        cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), w, h);
        cairo_t* cr = cairo_create(surface);
        for (int page = 0; page < 2; ++page) {
            cairo_save(cr);
            // The second page moves the drawing up by one paper height. The scan is 18724 * 0.18 =
            // 3370.3 points high, and two pages hold 3401.6.
            cairo_translate(cr, 0, -page * h);
            CairoDraw(cr, ptPerPixel);
            cairo_restore(cr);
            cairo_show_page(cr);
        }
        cairo_destroy(cr);
        // Finishing writes out the rest of the file, so the status is asked only afterwards, and
        // the surface is released last.
        cairo_surface_finish(surface);
        if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) state.SkipWithError("cairo failed");
        cairo_surface_destroy(surface);
    }
}
BENCHMARK(BM_PdfTwoPages_Cairo)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseRealTime();

// Turns the order of the bits round by swapping halves, then pairs, then neighbours: 0x13 becomes
// 0x31, 0xC4 and at last 0xC8.
unsigned char Reversed(unsigned char b) {
    b = static_cast<unsigned char>((b & 0xF0) >> 4 | (b & 0x0F) << 4);
    b = static_cast<unsigned char>((b & 0xCC) >> 2 | (b & 0x33) << 2);
    return static_cast<unsigned char>((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

void BM_TiffG4_CairoLibtiff(benchmark::State& state) {
    const std::string path = g_dir + "/peer.tif";
    // A0 in pixels at 300 dpi, rounded to the nearest: 9933 x 14043.
    const int w = int(8410000 / 254000.0 * kTiffDpi + 0.5), h = int(11890000 / 254000.0 * kTiffDpi + 0.5);
    for (auto _ : state) {
        cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_A1, w, h);
        cairo_t* cr = cairo_create(image);
        // A pixel of one bit is either set or not, so there are no grey edges to compute.
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
        CairoDraw(cr, double(kTiffDpi) / kDpi);
        cairo_destroy(cr);
        // Drawing must be completed before the pixels are read directly from memory below.
        cairo_surface_flush(image);
        TIFF* tif = TIFFOpen(path.c_str(), "w");
        if (!tif) {
            state.SkipWithError("libtiff failed");
            cairo_surface_destroy(image);
            break;
        }
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
        // The image starts cleared and black drawing sets bits, so 1 means black here, and no
        // inversion is needed.
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        // The whole image is one strip, so the Group 4 coding does not start afresh anywhere
        // within it.
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, h);
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, float(kTiffDpi));
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, float(kTiffDpi));
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        const unsigned char* bits = cairo_image_surface_get_data(image);
        const int stride = cairo_image_surface_get_stride(image);
        // The file's rows end at the last needed byte, while cairo pads its rows to four bytes:
        // for 9933 pixels 1242 bytes against a stride of 1244.
        std::vector<unsigned char> row(size_t((w + 7) / 8));
        for (int y = 0; y < h; ++y) {
            // cairo keeps the first pixel in the low bit, TIFF in the high one.
            for (size_t i = 0; i < row.size(); ++i) row[i] = Reversed(bits[size_t(y) * stride + i]);
            TIFFWriteScanline(tif, row.data(), uint32_t(y), 0);
        }
        TIFFClose(tif);
        cairo_surface_destroy(image);
    }
}
BENCHMARK(BM_TiffG4_CairoLibtiff)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    return RatioMain(
            argc, argv,
            [] {
                g_dir = MakeBenchScratch("output_render");
                if (g_dir.empty()) return false;
                // Points CUPS at a socket that nobody serves, so the machine's printers play no
                // part. It has to be set before the view is made.
                setenv("CUPS_SERVER", (g_dir + "/nobody.sock").c_str(), 1);
                TheView(); // the scan, the database and the view, made once outside the timings
                Mask();
                return true;
            },
            [](const RatioReporter& r) {
                PrintBenchFile(g_dir + "/ours.pdf", 2, "pages");
                PrintBenchFile(g_dir + "/peer.pdf", 2, "pages");
                PrintBenchFile(g_dir + "/ours.tif", 1, "page");
                PrintBenchFile(g_dir + "/peer.tif", 1, "page");
                std::printf("two-page PDF: ours %.0f ms, peer %.0f ms\n", r.Median("BM_PdfTwoPages_Morvalen"),
                            r.Median("BM_PdfTwoPages_Cairo"));
                std::printf("300 dpi G4 TIFF: ours %.0f ms, peer %.0f ms\n", r.Median("BM_TiffG4_Morvalen"),
                            r.Median("BM_TiffG4_CairoLibtiff"));
                r.PrintRatio("A0 + 100 000 segments, two-page PDF vs cairo:", "BM_PdfTwoPages_Morvalen",
                             "BM_PdfTwoPages_Cairo");
                r.PrintRatio("A0 + 100 000 segments, 300 dpi G4 vs cairo+libtiff:", "BM_TiffG4_Morvalen",
                             "BM_TiffG4_CairoLibtiff");
                // Comes last, because the output files are listed above and lie in this folder.
                std::system(("rm -rf '" + g_dir + "'").c_str());
            });
}
