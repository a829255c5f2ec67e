// Group 4 output beside libtiff, on an A0 sheet at 400 dpi (13244 x 18728
// pixels) and an A4 sheet at 300 dpi (2480 x 3508), 1 bit, drawn like a scanned
// technical drawing (frame, title block, lines of several widths, circles,
// hatching, lettering, scanner specks):
// - G4 save: CTRaster::SaveFile as TIFF CCITT Group 4 against libtiff writing
//   the same page to a file as one G4 strip, in this process;
// - PDF of ten G4 pages: the program's PDF save as a whole process
//   (raster_g4_pdf opens the ten-page G4 TIFF and saves it as PDF) against
//   tiff2pdf converting the same file, which copies the G4 strips.
// Two rows explain the PDF ratio: the open alone (in this process; the pages
// stay undecoded until they are used, and the PDF takes their strips) and the
// check of a decoded page's kept strip against its pixels, which the PDF of
// pages that were looked at pays. Files go to a scratch folder in /dev/shm
// where it exists, so that the disk does not take part. Every benchmark runs several repetitions, interleaved at
// random; at the end the ratios ours / peer of the median times are printed
// (bench/benchratio.h), with the ratios of the file sizes.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/benchratio.h"
#include "raster/traster.h"

extern char** environ;

namespace {

struct Sheet {
    const char* name;
    int w, h, dpi;
};
const Sheet kSheets[] = {{"A0_400dpi", 13244, 18728, 400}, {"A4_300dpi", 2480, 3508, 300}};
const int kPdfPages = 10;

std::string g_scratch;

std::string Scratch(const std::string& name) { return g_scratch + "/" + name; }

long long FileSize(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? (long long)st.st_size : -1;
}

// --- the drawing ------------------------------------------------------------

class Pen {
public:
    Pen(ImgPage& page) : m_page(page), m_w(page.Width()), m_h(page.Height()) {}
    // Pixels x0 .. x1 - 1 of row y.
    void Span(int y, int x0, int x1) {
        if (y < 0 || y >= m_h) return;
        x0 = std::max(x0, 0);
        x1 = std::min(x1, m_w);
        BYTE* row = m_page.RowPtr(y);
        for (int x = x0; x < x1; ++x) row[x >> 3] = BYTE(row[x >> 3] | (0x80 >> (x & 7)));
    }
    void Box(int x0, int y0, int x1, int y1) {
        for (int y = y0; y < y1; ++y) Span(y, x0, x1);
    }
    // A line of width w with a square nib.
    void Line(double x0, double y0, double x1, double y1, int w) {
        const double len = std::hypot(x1 - x0, y1 - y0);
        const int steps = std::max(1, int(len));
        for (int i = 0; i <= steps; ++i) {
            const int x = int(x0 + (x1 - x0) * i / steps), y = int(y0 + (y1 - y0) * i / steps);
            Box(x - w / 2, y - w / 2, x - w / 2 + w, y - w / 2 + w);
        }
    }
    void Ring(double cx, double cy, double r, int w) {
        for (int y = int(cy - r - w); y <= int(cy + r + w); ++y) {
            const double dy = y - cy, ro = r + w / 2.0, ri = r - w / 2.0;
            if (std::fabs(dy) > ro) continue;
            const double xo = std::sqrt(ro * ro - dy * dy);
            const double xi = std::fabs(dy) < ri ? std::sqrt(ri * ri - dy * dy) : 0;
            Span(y, int(cx - xo), int(cx - xi) + 1);
            Span(y, int(cx + xi), int(cx + xo) + 1);
        }
    }

private:
    ImgPage& m_page;
    int m_w, m_h;
};

// A 1-bit page drawn from seed; sizes scale with the resolution, counts with the area.
std::unique_ptr<CTRaster> Drawing(const Sheet& s, unsigned seed) {
    auto r = std::make_unique<CTRaster>(s.dpi, 0, s.w, s.h);
    Pen pen(*r->GetPage());
    std::mt19937 rng(seed);
    auto uni = [&](int lo, int hi) { return lo + int(rng() % unsigned(hi - lo + 1)); };
    const double mm = s.dpi / 25.4, area = double(s.w) * s.h / (13244.0 * 18728.0);
    auto count = [&](int atA0) { return std::max(1, int(atA0 * area)); };
    const int thin = std::max(2, int(0.25 * mm + 0.5)), thick = std::max(3, int(0.5 * mm + 0.5));
    // Frame and title block.
    const int m = int(10 * mm);
    for (int k = 0; k < 2; ++k) {
        const int in = m + k * int(5 * mm), w = k ? thick : thin;
        pen.Box(in, in, s.w - in, in + w);
        pen.Box(in, s.h - in - w, s.w - in, s.h - in);
        pen.Box(in, in, in + w, s.h - in);
        pen.Box(s.w - in - w, in, s.w - in, s.h - in);
    }
    const int tbW = int(180 * mm), tbH = int(60 * mm), tbX = s.w - m - int(5 * mm) - tbW,
              tbY = s.h - m - int(5 * mm) - tbH;
    for (int i = 0; i <= 6; ++i) pen.Box(tbX, tbY + i * tbH / 6, tbX + tbW, tbY + i * tbH / 6 + thin);
    for (int i = 0; i <= 3; ++i) pen.Box(tbX + i * tbW / 3, tbY, tbX + i * tbW / 3 + thin, tbY + tbH);
    // Straight lines, mostly along the axes, some slanted.
    for (int i = 0, n = count(900); i < n; ++i) {
        const int w = uni(0, 3) ? thin : thick;
        const int x = uni(m, s.w - m), y = uni(m, s.h - m), len = uni(int(10 * mm), int(400 * mm));
        const int kind = uni(0, 9);
        if (kind < 4)
            pen.Line(x, y, std::min(x + len, s.w - m), y, w);
        else if (kind < 8)
            pen.Line(x, y, x, std::min(y + len, s.h - m), w);
        else {
            const double a = uni(0, 359) * M_PI / 180;
            pen.Line(x, y, x + len * std::cos(a), y + len * std::sin(a), w);
        }
    }
    // Circles and holes.
    for (int i = 0, n = count(250); i < n; ++i)
        pen.Ring(uni(m, s.w - m), uni(m, s.h - m), uni(int(2 * mm), int(120 * mm)), uni(0, 2) ? thin : thick);
    // Hatched areas at 45 degrees, 3 mm apart.
    for (int i = 0, n = count(40); i < n; ++i) {
        const int x0 = uni(m, s.w - int(100 * mm)), y0 = uni(m, s.h - int(100 * mm));
        const int side = uni(int(20 * mm), int(90 * mm));
        for (int d = 0; d < 2 * side; d += int(3 * mm)) {
            const int a = std::min(d, side), b = d - a;
            pen.Line(x0 + a, y0 + b, x0 + b, y0 + a, thin);
        }
    }
    // Lettering: words of 2.5 mm capitals made of strokes, in rows.
    const int ch = int(2.5 * mm), cw = ch * 2 / 3;
    std::vector<std::vector<int>> glyphs(26);
    for (auto& g : glyphs)
        for (int k = 0, n = uni(2, 4); k < n; ++k)
            for (int c = 0; c < 4; ++c) g.push_back(uni(0, 4));
    for (int i = 0, n = count(1500); i < n; ++i) {
        int x = uni(m, s.w - m - 60 * cw);
        const int y = uni(m, s.h - m - ch);
        for (int wd = 0, words = uni(1, 6); wd < words; ++wd) {
            for (int c = 0, letters = uni(2, 9); c < letters; ++c, x += cw + cw / 3) {
                const std::vector<int>& g = glyphs[size_t(uni(0, 25))];
                for (size_t k = 0; k + 3 < g.size(); k += 4)
                    pen.Line(x + g[k] * cw / 4, y + g[k + 1] * ch / 4, x + g[k + 2] * cw / 4, y + g[k + 3] * ch / 4,
                             thin);
            }
            x += 2 * cw;
        }
    }
    // Scanner specks of one to three pixels.
    for (int i = 0, n = count(20000); i < n; ++i) {
        const int x = uni(0, s.w - 1), y = uni(0, s.h - 1), k = uni(1, 3);
        pen.Box(x, y, x + k, y + k);
    }
    return r;
}

const CTRaster& SheetPage(int sheet) {
    static std::map<int, std::unique_ptr<CTRaster>> pages;
    auto& p = pages[sheet];
    if (!p) p = Drawing(kSheets[sheet], 7);
    return *p;
}

// --- G4 save ----------------------------------------------------------------

void G4SaveOurs(benchmark::State& state, int sheet) {
    CTRaster& r = const_cast<CTRaster&>(SheetPage(sheet));
    const std::string path = Scratch(std::string("ours_") + kSheets[sheet].name + ".tif");
    for (auto _ : state)
        if (!r.SaveFile(CString(path.c_str()), 29, nullptr, FALSE, CString())) state.SkipWithError("save failed");
    state.counters["bytes"] = double(FileSize(path));
}

// Adds page to a TIFF file through libtiff as one G4 strip, with the tags
// the program's writer gives a page of count.
bool AddG4Page(TIFF* t, const ImgPage& page, int index, int count) {
    const int w = page.Width(), h = page.Height();
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(w));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(h));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_T6OPTIONS, 0);
    if (count > 1) {
        TIFFSetField(t, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        TIFFSetField(t, TIFFTAG_PAGENUMBER, uint16_t(index), uint16_t(count));
    }
    TIFFSetField(t, TIFFTAG_XRESOLUTION, float(page.XResolution()));
    TIFFSetField(t, TIFFTAG_YRESOLUTION, float(page.YResolution()));
    TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, uint32_t(h));
    bool ok = true;
    for (int y = 0; y < h && ok; ++y) ok = TIFFWriteScanline(t, const_cast<BYTE*>(page.RowPtr(y)), uint32_t(y), 0) >= 0;
    return ok && TIFFWriteDirectory(t);
}

bool WriteG4WithLibtiff(const ImgPage& page, const std::string& path) {
    TIFF* t = TIFFOpen(path.c_str(), "w");
    if (!t) return false;
    const bool ok = AddG4Page(t, page, 0, 1);
    TIFFClose(t);
    return ok;
}

void G4SaveLibtiff(benchmark::State& state, int sheet) {
    const ImgPage& page = *SheetPage(sheet).GetPage();
    const std::string path = Scratch(std::string("libtiff_") + kSheets[sheet].name + ".tif");
    for (auto _ : state)
        if (!WriteG4WithLibtiff(page, path)) state.SkipWithError("libtiff failed");
    state.counters["bytes"] = double(FileSize(path));
}

// --- PDF of ten G4 pages, whole processes -------------------------------------

// The ten-page G4 TIFF of a sheet, each page drawn from its own seed.
std::string TenPageTiff(int sheet) {
    const std::string path = Scratch(std::string("pages_") + kSheets[sheet].name + ".tif");
    if (FileSize(path) > 0) return path;
    TIFF* t = TIFFOpen(path.c_str(), "w");
    if (!t) return std::string();
    for (int i = 0; i < kPdfPages; ++i)
        AddG4Page(t, *Drawing(kSheets[sheet], 100 + unsigned(i))->GetPage(), i, kPdfPages);
    TIFFClose(t);
    return path;
}

bool HaveTiff2pdf() { return SpawnQuiet({"sh", "-c", "command -v tiff2pdf"}, true) == 0; }

void PdfOurs(benchmark::State& state, int sheet) {
    const std::string in = TenPageTiff(sheet), out = Scratch(std::string("ours_") + kSheets[sheet].name + ".pdf");
    const double cpu = ChildCpuSeconds();
    for (auto _ : state)
        if (SpawnQuiet({MORVALEN_G4_PDF, in, out}, true) != 0) state.SkipWithError("raster_g4_pdf failed");
    CountChildCpu(state, ChildCpuSeconds() - cpu);
    state.counters["bytes"] = double(FileSize(out));
}

// What the PDF writer spends on a decoded page to learn that its kept strip
// still stands for it: a fingerprint of the pixels.
void G4SourceCheck(benchmark::State& state, int sheet) {
    ImgPage page;
    std::vector<BYTE> strip;
    if (page.CopyFrom(*SheetPage(sheet).GetPage()) != IMG_SUCCESS || ImgEncodeG4(page, strip) != IMG_SUCCESS) {
        state.SkipWithError("no page");
        return;
    }
    page.KeepG4Source(std::move(strip));
    for (auto _ : state)
        if (!page.G4Source()) state.SkipWithError("the strip was dropped");
}

// The part of the process that opens the file and, at its end, frees the
// pages (which are not decoded: nothing uses their pixels).
void PdfOursOpenOnly(benchmark::State& state, int sheet) {
    const std::string in = TenPageTiff(sheet);
    for (auto _ : state) {
        CTRaster r(CString(in.c_str()), nullptr, 0, 0, FALSE);
        if (r.GetPageCount() != kPdfPages) state.SkipWithError("open failed");
    }
}

void PdfTiff2pdf(benchmark::State& state, int sheet) {
    if (!HaveTiff2pdf()) {
        state.SkipWithError("tiff2pdf is not installed (libtiff-tools)");
        return;
    }
    const std::string in = TenPageTiff(sheet), out = Scratch(std::string("tiff2pdf_") + kSheets[sheet].name + ".pdf");
    const double cpu = ChildCpuSeconds();
    for (auto _ : state)
        if (SpawnQuiet({"tiff2pdf", "-o", out, in}, true) != 0) state.SkipWithError("tiff2pdf failed");
    CountChildCpu(state, ChildCpuSeconds() - cpu);
    state.counters["bytes"] = double(FileSize(out));
}

double SizeRatio(const std::string& ours, const std::string& peer) {
    const long long a = FileSize(Scratch(ours)), b = FileSize(Scratch(peer));
    return a > 0 && b > 0 ? double(a) / double(b) : 0;
}

} // namespace

int main(int argc, char** argv) {
    if (!RatioInitialize(&argc, argv)) return 1;
    g_scratch = MakeBenchScratch("mvg4");
    if (g_scratch.empty()) return 1;

    for (int s = 0; s < int(std::size(kSheets)); ++s) {
        const std::string sheet = kSheets[s].name;
        auto add = [&](const std::string& name, void (*fn)(benchmark::State&, int)) {
            benchmark::RegisterBenchmark(name.c_str(), fn, s)
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime()
                    ->Repetitions(5);
        };
        add("G4Save/" + sheet + "/ours", G4SaveOurs);
        add("G4Save/" + sheet + "/libtiff", G4SaveLibtiff);
        add("Pdf10Pages/" + sheet + "/ours", PdfOurs);
        add("Pdf10Pages/" + sheet + "/tiff2pdf", PdfTiff2pdf);
        add("Pdf10Pages/" + sheet + "/open_in_process", PdfOursOpenOnly);
        add("G4SourceCheck/" + sheet, G4SourceCheck);
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The processes' CPU time is not this process's: their ratios are of real time only.
    auto process = [&](const std::string& what, const std::string& ours, const std::string& peer) {
        const double a = reporter.Median(ours), b = reporter.Median(peer);
        if (a > 0 && b > 0)
            std::printf("%-46s ours / peer = %5.2f, real time  (medians of %zu and %zu runs)\n", what.c_str(), a / b,
                        reporter.Runs(ours), reporter.Runs(peer));
    };
    auto size = [](const std::string& what, double ratio) {
        if (ratio > 0) std::printf("%-46s ours / peer = %5.3f\n", what.c_str(), ratio);
    };
    for (const Sheet& s : kSheets) {
        const std::string sheet = s.name, g = "G4Save/" + sheet + "/", p = "Pdf10Pages/" + sheet + "/";
        reporter.PrintRatio(("G4 save " + sheet + " vs libtiff").c_str(), g + "ours/", g + "libtiff/");
        size("  file size", SizeRatio("ours_" + sheet + ".tif", "libtiff_" + sheet + ".tif"));
        process("PDF of 10 G4 pages " + sheet + " vs tiff2pdf", p + "ours/", p + "tiff2pdf/");
        size("  file size", SizeRatio("ours_" + sheet + ".pdf", "tiff2pdf_" + sheet + ".pdf"));
        process("  of it the open and free alone (in process)", p + "open_in_process/", p + "tiff2pdf/");
        const double check = reporter.Median("G4SourceCheck/" + sheet + "/");
        if (check > 0) std::printf("%-46s %.2f ms a page\n", "  kept strip checked against the pixels", check);
    }
    std::system(("rm -rf '" + g_scratch + "'").c_str());
    benchmark::Shutdown();
    return 0;
}
