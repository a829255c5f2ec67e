// Whole pages rendered through the PDF reader (the kit, in strips, blitted into
// a screen-compatible bitmap) beside pdftoppm and pdftocairo rendering the same
// pages to uncompressed files. The peers' start-up (the same tool on a tiny
// page at 1 dpi) is timed apart and taken off each run.
#include <cairo-pdf.h>
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <random>
#include <string>

#include "bench/benchratio.h"
#include "document/pdf/tpdf.h"
#include "tests/platform/pdfkit/pdfsheet.h"

namespace {

std::string g_scratch;
// Filled in by main. kRows holds pointers to these strings, so it can be set up before the paths
// are known.
std::string g_vector, g_scan, g_tiny;

constexpr double kMm = 72.0 / 25.4;

// An A0 page filled by one grey image at 150 dpi: a scanned sheet of lines on
// a slightly noisy background.
bool WriteScanPage(const std::string& path) {
    const double w = 841 * kMm, h = 1189 * kMm;
    // 4966 x 7021 pixels, cut down to whole numbers.
    const int iw = static_cast<int>(841 / 25.4 * 150), ih = static_cast<int>(1189 / 25.4 * 150);
    cairo_surface_t* img = cairo_image_surface_create(CAIRO_FORMAT_RGB24, iw, ih);
    unsigned char* px = cairo_image_surface_get_data(img);
    const int stride = cairo_image_surface_get_stride(img);
    // A fixed seed gives the same noise, and so the same page, on every run.
    std::mt19937 rng(3);
    for (int yy = 0; yy < ih; ++yy) {
        auto* row = reinterpret_cast<uint32_t*>(px + static_cast<size_t>(yy) * stride);
        for (int xx = 0; xx < iw; ++xx) {
            // Vertical lines three pixels wide every 97 pixels and horizontal lines two pixels
            // high every 131.
            const bool ink = (xx % 97) < 3 || (yy % 131) < 2;
            // Ink is 20 and the background 235 to 250, so the value fits a byte and can be put
            // into all three channels by shifting.
            const uint32_t v = ink ? 20 : 235 + (rng() & 15);
            row[xx] = v << 16 | v << 8 | v;
        }
    }
    // Tells cairo that the pixels were written behind its back, which it requires before it uses
    // the image again.
    cairo_surface_mark_dirty(img);
    cairo_surface_t* s = cairo_pdf_surface_create(path.c_str(), w, h);
    cairo_t* cr = cairo_create(s);
    // Stretches the image over the full page, about 0.48 points per pixel, which makes up for the
    // cut in the pixel counts.
    cairo_scale(cr, w / iw, h / ih);
    cairo_set_source_surface(cr, img, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    // The file is complete only after the finish, so a write error shows in the status that
    // follows.
    cairo_surface_finish(s);
    const bool ok = cairo_surface_status(s) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(s);
    cairo_surface_destroy(img);
    return ok;
}

// A page of one inch, a single pixel at 1 dpi, so a peer's run on it is almost nothing but
// start-up.
bool WriteTinyPage(const std::string& path) {
    cairo_surface_t* s = cairo_pdf_surface_create(path.c_str(), 72, 72);
    cairo_t* cr = cairo_create(s);
    cairo_rectangle(cr, 10, 10, 20, 20);
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_finish(s);
    const bool ok = cairo_surface_status(s) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(s);
    return ok;
}

void Ours(benchmark::State& state, const std::string* file, int dpi) {
    // Opened once before the loop, as is the bitmap, so the time covers RenderPage alone.
    CTPdf pdf(CString(file->c_str()));
    if (!pdf.IsOpened()) {
        state.SkipWithError("the file did not open");
        return;
    }
    const CSize e = pdf.GetPageExtent();
    // The page extent is in units of 254000 to the inch, so an extent of 254000 at 150 dpi gives
    // 150 pixels.
    const CRect device(0, 0, static_cast<int>(std::lround(e.cx / 254000.0 * dpi)),
                       static_cast<int>(std::lround(e.cy / 254000.0 * dpi)));
    HDC screen = ::GetDC(nullptr);
    CDC mem;
    CBitmap bitmap;
    mem.CreateCompatibleDC(CDC::FromHandle(screen));
    // Made compatible with the screen, not with mem: a new memory DC holds a monochrome bitmap,
    // and a bitmap compatible with it would be monochrome too.
    const bool ok = bitmap.CreateCompatibleBitmap(CDC::FromHandle(screen), device.Width(), device.Height());
    ::ReleaseDC(nullptr, screen);
    if (!ok) {
        state.SkipWithError("no bitmap of the page's size");
        return;
    }
    CBitmap* old = mem.SelectObject(&bitmap);
    for (auto _ : state) pdf.RenderPage(&mem, device, CRect(0, 0, e.cx, e.cy));
    // The bitmap is destroyed before mem, being declared after it, and must not be selected in a
    // DC at that time.
    mem.SelectObject(old);
}

std::string Quiet(const std::string& cmd) { return cmd + " >/dev/null 2>&1"; }

void Pdftoppm(benchmark::State& state, const std::string* file, int dpi) {
    const std::string r = std::to_string(dpi);
    // The first command is the job, the second the start-up on the tiny page. Paths stand in
    // single quotes so that the shell takes each as one word.
    TimePeer(state, Quiet("pdftoppm -r " + r + " '" + *file + "' '" + g_scratch + "/ppm'"),
             Quiet("pdftoppm -r 1 '" + g_tiny + "' '" + g_scratch + "/tinyppm'"), "pdftoppm failed or is not installed");
}

void Pdftocairo(benchmark::State& state, const std::string* file, int dpi) {
    const std::string r = std::to_string(dpi);
    // Compression is switched off so that the peer spends no time on packing its output.
    TimePeer(state,
             Quiet("pdftocairo -r " + r + " -tiff -tiffcompression none -singlefile '" + *file + "' '" + g_scratch +
                   "/cairo'"),
             Quiet("pdftocairo -r 1 -tiff -tiffcompression none -singlefile '" + g_tiny + "' '" + g_scratch +
                   "/tinycairo'"),
             "pdftocairo failed or is not installed");
}

struct Row {
    const char* name;
    const std::string* file;
    int dpi;
};
const Row kRows[] = {
    {"VectorA1_150", &g_vector, 150}, {"VectorA1_300", &g_vector, 300},
    {"ScanA0_150", &g_scan, 150},     {"ScanA0_300", &g_scan, 300},
};

}  // namespace

int main(int argc, char** argv) {
    return RatioMain(
        argc, argv,
        [] {
            g_scratch = MakeBenchScratch("mvpdf");
            if (g_scratch.empty()) return false;
            g_vector = g_scratch + "/vector_a1.pdf";
            g_scan = g_scratch + "/scan_a0.pdf";
            g_tiny = g_scratch + "/tiny.pdf";
            // Stops at the first page that cannot be written, before any benchmark is registered.
            if (!pdftest::WriteVectorSheet(g_vector, 20000) || !WriteScanPage(g_scan) || !WriteTinyPage(g_tiny)) return false;
            PrintBenchFile(g_vector, 20000, "lines");
            PrintBenchFile(g_scan, 1, "image");
            for (const Row& row : kRows) {
                const std::string n = row.name;
                // The part after the slash tells the engines apart, and the summary asks for the
                // medians by these same names. The rows give pointers to the file names, which
                // stay valid during the runs.
                benchmark::RegisterBenchmark((n + "/ours").c_str(), Ours, row.file, row.dpi)
                    ->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
                // Manual time, because the peer's figure is its run less its start-up, which no
                // clock around the loop could give.
                benchmark::RegisterBenchmark((n + "/pdftocairo").c_str(), Pdftocairo, row.file, row.dpi)
                    ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(5);
                benchmark::RegisterBenchmark((n + "/pdftoppm").c_str(), Pdftoppm, row.file, row.dpi)
                    ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(5);
            }
            return true;
        },
        [](const RatioReporter& r) {
            // Real time only: a peer's CPU time is spent in a child process and not counted.
            for (const Row& row : kRows) {
                const std::string n = row.name;
                for (const char* peer : {"pdftocairo", "pdftoppm"}) {
                    const double a = r.Median(n + "/ours"), b = r.Median(n + "/" + peer);
                    // A line is printed only when both sides have a time, so a tool that is not
                    // installed is left out and nothing is divided by zero.
                    if (a > 0 && b > 0)
                        std::printf("%-14s vs %-10s ours / peer = %5.2f  (%.0f ms / %.0f ms%s)\n", row.name, peer,
                                    a / b, a, b, std::string(peer) == "pdftocairo" ? "; goal at most 1.10" : "");
                }
            }
            std::system(("rm -rf '" + g_scratch + "'").c_str());
        });
}
