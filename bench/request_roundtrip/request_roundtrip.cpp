// The invert request of the CAD plug-in, end to end: an A0 1-bit sheet at
// 400 dpi as a Group 4 TIFF, inverted in place by the built MVV6 started by
// the plug-in's client (start, load, invert, save, reply), against
// ImageMagick's "convert in.tif -negate -compress Group4 out.tif" in the same
// run. Both are whole processes: the ratio is of real time. convert runs under
// a resource policy of the benchmark's own (MAGICK_CONFIGURE_PATH), since the
// distribution's caps an image at 16K pixels a side, below an A0 sheet's
// 18725 rows at 400 dpi, and convert would refuse the sheet.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

#include "bench/benchratio.h"
#include "common/rasterrequest.h"
#include "platform/gdi/crgn.h"
#include "raster/traster.h"

namespace {

namespace fs = std::filesystem;

// The real ImageMagick (a stand-in may sit earlier on PATH).
constexpr const char* kConvert = "/usr/bin/convert";
std::string g_scratch;

std::string Sheet() { return g_scratch + "/a0.tif"; }

// A folder holding the resource policy convert runs under: sides, area and
// memory large enough for the A0 sheet; MAGICK_CONFIGURE_PATH names it, so
// that ImageMagick takes it before the system's policy.
bool WriteMagickPolicy() {
    const std::string dir = g_scratch + "/magick";
    std::error_code e;
    fs::create_directories(dir, e);
    FILE* f = std::fopen((dir + "/policy.xml").c_str(), "w");
    if (!f) return false;
    std::fputs("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<policymap>\n"
               "  <policy domain=\"resource\" name=\"width\" value=\"64KP\"/>\n"
               "  <policy domain=\"resource\" name=\"height\" value=\"64KP\"/>\n"
               "  <policy domain=\"resource\" name=\"area\" value=\"1GP\"/>\n"
               "  <policy domain=\"resource\" name=\"memory\" value=\"2GiB\"/>\n"
               "  <policy domain=\"resource\" name=\"map\" value=\"4GiB\"/>\n"
               "  <policy domain=\"resource\" name=\"disk\" value=\"8GiB\"/>\n"
               "</policymap>\n",
               f);
    const bool ok = std::fclose(f) == 0;
    return ok && setenv("MAGICK_CONFIGURE_PATH", dir.c_str(), 1) == 0;
}

// A0 at 400 dpi with a grid of lines and a few filled blocks.
bool WriteSheet() {
    const int w = 13244, h = 18725;
    CTRaster page(400, 0, w, h);
    for (int x = 200; x < w; x += 400) {
        CRgn r;
        r.CreateRectRgn(x, 0, x + 4, h);
        page.FillRegion(&r, RGB(0, 0, 0));
    }
    for (int y = 200; y < h; y += 400) {
        CRgn r;
        r.CreateRectRgn(0, y, w, y + 4);
        page.FillRegion(&r, RGB(0, 0, 0));
    }
    for (int k = 0; k < 20; ++k) {
        CRgn r;
        r.CreateRectRgn(500 + 600 * k, 900 * k, 800 + 600 * k, 900 * k + 300);
        page.FillRegion(&r, RGB(0, 0, 0));
    }
    return page.SaveFile(Sheet().c_str(), -1, nullptr, FALSE, CString());
}

void Ours(benchmark::State& state) {
    const std::string work = g_scratch + "/ours.tif";
    for (auto _ : state) {
        fs::copy_file(Sheet(), work, fs::copy_options::overwrite_existing);
        CRasterRequest r(CRasterRequest::Invert);
        r.m_strRaster = work.c_str();
        const auto t0 = std::chrono::steady_clock::now();
        const BOOL ok = SendRasterRequest(r, MORVALEN_MVV6);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        if (!ok) {
            state.SkipWithError("the request was not served");
            return;
        }
    }
}

void Convert(benchmark::State& state) {
    if (!fs::exists(kConvert)) {
        state.SkipWithError("ImageMagick's convert is not installed (imagemagick)");
        return;
    }
    const std::string cmd = std::string(kConvert) + " '" + Sheet() + "' -negate -compress Group4 '" + g_scratch +
                            "/convert.tif' >/dev/null 2>&1";
    TimePeer(state, cmd, "", "convert failed on the sheet");
}

} // namespace

int main(int argc, char** argv) {
    if (!RatioInitialize(&argc, argv)) return 1;
    g_scratch = MakeBenchScratch("mvreq");
    if (g_scratch.empty()) return 1;
    // The program runs with a private settings store and temporary folder.
    setenv("XDG_CONFIG_HOME", g_scratch.c_str(), 1);
    setenv("TMPDIR", g_scratch.c_str(), 1);
    unsetenv("DISPLAY");
    if (!WriteMagickPolicy()) {
        std::fprintf(stderr, "the resource policy for convert could not be written\n");
        return 1;
    }
    if (!WriteSheet()) {
        std::fprintf(stderr, "the A0 sheet could not be written\n");
        return 1;
    }
    PrintBenchFile(Sheet(), 1, "page");
    using Fn = void (*)(benchmark::State&);
    const std::pair<const char*, Fn> runs[] = {{"InvertA0/ours", Ours}, {"InvertA0/convert", Convert}};
    for (const auto& [name, fn] : runs)
        benchmark::RegisterBenchmark(name, fn)->Unit(benchmark::kMillisecond)->UseManualTime()->Repetitions(5);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double a = reporter.Median("InvertA0/ours"), b = reporter.Median("InvertA0/convert");
    if (a > 0 && b > 0)
        std::printf("%-46s ours / peer = %5.2f, real time  (medians of %zu and %zu runs)\n",
                    "invert request on A0 400 dpi vs convert", a / b, reporter.Runs("InvertA0/ours"),
                    reporter.Runs("InvertA0/convert"));
    std::system(("rm -rf '" + g_scratch + "'").c_str());
    benchmark::Shutdown();
    return 0;
}
