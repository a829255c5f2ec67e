// The open dialog's thumbnail, 240 pixels, of an A0 scan at 400 dpi (a Group
// 4 TIFF) and of a PDF page, through MakePreviewBitmap beside vipsthumbnail
// and pdftoppm -scale-to 240 making the same thumbnails. The peers' start-up
// (the same tool on a tiny file) is timed apart and taken off each run.
#include <memory>
#include <string>
#include <vector>

#include "app/prevfiledia.h"
#include "bench/benchratio.h"
#include "platform/gdi/dc.h"
#include "raster/traster.h"
#include "tests/platform/pdfkit/pdfsheet.h"

namespace {

std::string g_scratch, g_scan, g_tinyScan, g_pdf, g_tinyPdf;

// A 1-bit page of w x h at dpi with a grid of lines, saved as a Group 4 TIFF.
bool WriteScan(const std::string& path, int w, int h, int dpi) {
    const int stride = (w + 7) / 8;
    std::vector<BYTE> rows(static_cast<size_t>(stride) * h, 0);
    for (int y = 0; y < h; ++y) {
        BYTE* row = rows.data() + static_cast<size_t>(y) * stride;
        if (y % 211 < 3) {
            for (int i = 0; i < stride; ++i) row[i] = 0xFF;
            continue;
        }
        for (int x = 0; x < w; x += 157) row[x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
    }
    const RGBQUAD palette[2] = {{255, 255, 255, 0}, {0, 0, 0, 0}};
    CTRaster r(rows.data(), static_cast<int>(rows.size()), 1, w, h, dpi, palette, 153, 0, 0);
    return r.SaveFile(path.c_str(), 29, nullptr, FALSE, "");
}

void Ours(benchmark::State& state, const std::string* file) {
    for (auto _ : state) {
        std::unique_ptr<CBitmap> b(MakePreviewBitmap(file->c_str(), 240));
        if (!b) {
            state.SkipWithError("no thumbnail");
            return;
        }
    }
}

std::string Quiet(const std::string& cmd) { return cmd + " >/dev/null 2>&1"; }

void Vips(benchmark::State& state) {
    TimePeer(state, Quiet("vipsthumbnail '" + g_scan + "' -s 240 -o '" + g_scratch + "/vips.png'"),
             Quiet("vipsthumbnail '" + g_tinyScan + "' -s 240 -o '" + g_scratch + "/tinyvips.png'"),
             "vipsthumbnail failed or is not installed");
}

void Pdftoppm(benchmark::State& state) {
    TimePeer(state, Quiet("pdftoppm -scale-to 240 -singlefile '" + g_pdf + "' '" + g_scratch + "/ppm'"),
             Quiet("pdftoppm -scale-to 240 -singlefile '" + g_tinyPdf + "' '" + g_scratch + "/tinyppm'"),
             "pdftoppm failed or is not installed");
}

}  // namespace

int main(int argc, char** argv) {
    return RatioMain(
        argc, argv,
        [] {
            g_scratch = MakeBenchScratch("mvpreview");
            if (g_scratch.empty()) return false;
            g_scan = g_scratch + "/scan_a0_400.tif";
            g_tinyScan = g_scratch + "/tiny.tif";
            g_pdf = g_scratch + "/sheet.pdf";
            g_tinyPdf = g_scratch + "/tiny.pdf";
            // A0 (841 x 1189 mm) at 400 dpi.
            if (!WriteScan(g_scan, 13244, 18725, 400) || !WriteScan(g_tinyScan, 64, 64, 400)) return false;
            if (!pdftest::WriteVectorSheet(g_pdf, 20000) || !pdftest::WriteVectorSheet(g_tinyPdf, 1)) return false;
            PrintBenchFile(g_scan, 1, "page");
            PrintBenchFile(g_pdf, 20000, "lines");
            benchmark::RegisterBenchmark("ScanA0_400/ours", Ours, &g_scan)
                ->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
            benchmark::RegisterBenchmark("ScanA0_400/vipsthumbnail", Vips)
                ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(5);
            benchmark::RegisterBenchmark("PdfPage/ours", Ours, &g_pdf)
                ->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
            benchmark::RegisterBenchmark("PdfPage/pdftoppm", Pdftoppm)
                ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(5);
            return true;
        },
        [](const RatioReporter& r) {
            // Real time only: a peer's CPU time is spent in a child process.
            const struct {
                const char* what;
                const char* ours;
                const char* peer;
            } rows[] = {{"A0 400 dpi G4 TIFF, 240 px vs vipsthumbnail", "ScanA0_400/ours", "ScanA0_400/vipsthumbnail"},
                        {"PDF page, 240 px vs pdftoppm -scale-to 240", "PdfPage/ours", "PdfPage/pdftoppm"}};
            for (const auto& row : rows) {
                const double a = r.Median(row.ours), b = r.Median(row.peer);
                if (a > 0 && b > 0)
                    std::printf("%-46s ours / peer = %5.2f  (%.0f ms / %.0f ms)\n", row.what, a / b, a, b);
            }
            std::system(("rm -rf '" + g_scratch + "'").c_str());
        });
}
