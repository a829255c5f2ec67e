// Page geometry on two drawing sheets, each beside Leptonica doing the same job
// on the same page in the same run:
// - 1-bit reduction to a quarter keeping ink: the kit's Resize FAVORBLACK and the
//   raster's own reduction (CTRaster::Resize) against pixReduceRankBinaryCascade
//   with two OR levels;
// - 1-bit rotation by 0.5 degree with the page enlarged to hold the picture
//   (CTRaster::Rotate) against pixRotate by shears with the same embedding;
// - 24-bit reduction to a quarter by area averaging (the kit's Resize RESAMPLE)
//   against pixScaleAreaMap (Leptonica holds colour in 32 bits a pixel).
// The sheets: A0 at 400 dpi (13244 x 18728) and A4 at 300 dpi (2480 x 3508).
// The repetitions of all benchmarks run interleaved; after the run the ratios
// ours / Leptonica are printed from the medians over the repetitions.
#include <benchmark/benchmark.h>
#include <leptonica/allheaders.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/leptpix.h"
#include "raster/traster.h"

namespace {

// The sizes and the resolution in dots per inch of one test sheet. Both sides of 1-bit and 24-bit
// work are drawn from the same entry, and the name becomes the last part of the benchmark names.
struct Sheet {
    const char* name;
    int w, h, dpi;
};
// Both sizes divide by 4 without remainder (13244 / 4 = 3311, 3508 / 4 = 877), so a reduction to a
// quarter has no partial blocks at the edges. The index into this table is the sheet number passed
// around below.
const Sheet kSheets[] = {{"A0-400dpi", 13244, 18728, 400}, {"A4-300dpi", 2480, 3508, 300}};
// Index 0 is white and index 1 black, so a set bit is ink.
const RGBQUAD kWhiteBlack[2] = {{255, 255, 255, 0}, {0, 0, 0, 0}};
// Radians, the unit both rotation calls take.
constexpr double kHalfDegree = 0.5 * 3.14159265358979323846 / 180;

// A drawing-like 1-bit page: frames and a grid of lines 1 to 6 pixels wide,
// slanted lines, and text-sized blobs.
void DrawSheet(ImgPage& pg, const Sheet& s) {
    pg.Create(s.w, s.h, 1);
    pg.SetResolution(s.dpi, s.dpi);
    pg.SetPalette(kWhiteBlack, 2);
    // Sets one pixel, leftmost pixel in the highest bit: x = 10 goes to byte 1 with mask 0x20.
    // Points off the page are dropped here, so the loops below may run over the edges. Bits are
    // only ever set, so overlapping shapes stay black.
    auto ink = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= s.w || y >= s.h) return;
        BYTE* row = pg.RowPtr(y);
        row[x >> 3] = BYTE(row[x >> 3] | (0x80 >> (x & 7)));
    };
    // A fixed seed gives the same page in each run, which keeps timings comparable. Adding or
    // reordering a draw from rng changes everything drawn after it.
    std::mt19937 rng(7);
    const int step = s.dpi;  // one line an inch
    // The thickness is drawn once per line, in the initialiser of the inner loop, and the line
    // grows downwards from y. On A0 the lines start at y = 200 and follow every 400 pixels.
    for (int y = step / 2; y < s.h; y += step)
        for (int t = 0, wd = 1 + int(rng() % 6); t < wd; ++t)
            for (int x = 0; x < s.w; ++x) ink(x, y + t);
    for (int x = step / 2; x < s.w; x += step)
        for (int t = 0, wd = 1 + int(rng() % 6); t < wd; ++t)
            for (int y = 0; y < s.h; ++y) ink(x + t, y);
    // Scales with the area, so both sheets are about equally dense: 620 lines on A0 and 21 on A4.
    // The product for A0, about 248 million, still fits an int; a much larger sheet would need a
    // wider type.
    const int lines = s.w * s.h / 400000;
    for (int i = 0; i < lines; ++i) {
        const int x0 = int(rng() % unsigned(s.w)), y0 = int(rng() % unsigned(s.h));
        // A direction in tenths of a degree over the full circle, turned into radians.
        const double a = double(rng() % 3600) / 3600 * 6.283185307179586;
        const int len = 200 + int(rng() % 2000);
        for (int t = 0; t < len; ++t) ink(x0 + int(t * std::cos(a)), y0 + int(t * std::sin(a)));
    }
    // By area again: 124016 blobs on A0, 4349 on A4.
    const int blobs = s.w * s.h / 2000;
    for (int i = 0; i < blobs; ++i) {
        const int x0 = int(rng() % unsigned(s.w)), y0 = int(rng() % unsigned(s.h));
        const int bw = 3 + int(rng() % 20), bh = 5 + int(rng() % 25);
        // The remainder test inks two of any five neighbouring pixels in a row, and y and i shift
        // the pattern. With y = 0 and i = 0, x = 0 and 3 are ink, while 1, 2 and 4 stay clear.
        // This leaves many short runs, as small text does.
        for (int y = 0; y < bh; ++y)
            for (int x = 0; x < bw; ++x)
                if ((x * 7 + y * 3 + i) % 5 < 2) ink(x0 + x, y0 + y);
    }
}

// A colour drawing: tinted paper, coloured lines and a shaded block.
void ColourSheet(ImgPage& pg, const Sheet& s) {
    pg.Create(s.w, s.h, 24);
    pg.SetResolution(s.dpi, s.dpi);
    // A small linear generator with a fixed start; unsigned overflow simply wraps, so the paper
    // grain is repeatable.
    uint32_t noise = 11;
    for (int y = 0; y < s.h; ++y) {
        BYTE* row = pg.RowPtr(y);
        for (int x = 0; x < s.w; ++x) {
            BYTE* p = row + size_t(x) * 3;
            noise = noise * 1664525u + 1013904223u;
            // The top three bits give 0 to 7, so the brightest sum below is 247 + 7 = 254 and no
            // channel wraps round.
            const BYTE n = BYTE(noise >> 29);
            p[0] = BYTE(240 + n);
            p[1] = BYTE(244 + n);
            p[2] = BYTE(247 + n);
            if (x > s.w / 3 && x < s.w / 2 && y > s.h / 3 && y < s.h / 2) {
                p[0] = BYTE(x * 255 / s.w);
                p[1] = BYTE(y * 255 / s.h);
                p[2] = BYTE((x + y) & 0xFF);
            }
        }
        // Drawn after the paper and the block, so the lines cross both: rows 0 to 2 of every 200
        // on A0, of every 150 on A4.
        if (y % (s.dpi / 2) < 3)
            for (int x = 0; x < s.w; ++x) {
                BYTE* p = row + size_t(x) * 3;
                p[0] = 160, p[1] = 40, p[2] = 20;
            }
    }
}

// One sheet in both libraries' forms, the PIX holding the same picture as the page beside it. The
// benchmarks only read these; each works on its own copy or output.
struct Pages {
    ImgPage mono, colour;
    PIX* monoPix = nullptr;
    PIX* colourPix = nullptr;
};

// Repacks three bytes a pixel into Leptonica's 32-bit words, red in the top byte, then green and
// blue. The page stores blue first, hence s[2] goes to the top. The caller owns the result.
PIX* ColourPix(const ImgPage& pg) {
    PIX* p = pixCreate(pg.Width(), pg.Height(), 32);
    l_uint32* data = pixGetData(p);
    const int wpl = pixGetWpl(p);
    for (int y = 0; y < pg.Height(); ++y) {
        const BYTE* row = pg.RowPtr(y);
        // The stride counts 32-bit words, not bytes, and is added to a word pointer.
        l_uint32* d = data + size_t(y) * size_t(wpl);
        for (int x = 0; x < pg.Width(); ++x) {
            const BYTE* s = row + size_t(x) * 3;
            d[x] = (l_uint32(s[2]) << 24) | (l_uint32(s[1]) << 16) | (l_uint32(s[0]) << 8);
        }
    }
    return p;
}

// Built on first use, outside the timings.
Pages& SheetPages(int i) {
    static Pages pages[2];
    Pages& p = pages[i];
    // A null monoPix marks a sheet not yet built, so each sheet is drawn once and then shared by
    // its benchmarks.
    if (!p.monoPix) {
        DrawSheet(p.mono, kSheets[i]);
        ColourSheet(p.colour, kSheets[i]);
        p.monoPix = MonoPix(p.mono);
        p.colourPix = ColourPix(p.colour);
    }
    return p;
}

// Our operations work in place: each iteration starts from a fresh copy, made
// outside the timing.
void Fresh(benchmark::State& state, ImgPage& work, const ImgPage& src) {
    // The copy is needed because the previous iteration left work reduced or rotated; without it
    // the next one would start from that smaller or larger page.
    state.PauseTiming();
    if (work.CopyFrom(src) != IMG_SUCCESS) state.SkipWithError("no memory for the page");
    state.ResumeTiming();
}

void QuarterMonoKit(benchmark::State& state, int sheet) {
    const ImgPage& src = SheetPages(sheet).mono;
    ImgPage work;
    for (auto _ : state) {
        Fresh(state, work, src);
        if (work.Resize(src.Width() / 4, src.Height() / 4, IMG_SIZE_FAVORBLACK) != IMG_SUCCESS)
            state.SkipWithError("resize failed");
        benchmark::DoNotOptimize(work.Buffer().bits);
    }
}

void QuarterMonoRaster(benchmark::State& state, int sheet) {
    const ImgPage& src = SheetPages(sheet).mono;
    // The 1 x 1 page is only a holder: Fresh puts the sheet into it before each operation.
    CTRaster work(src.XResolution(), 0, 1, 1);
    for (auto _ : state) {
        Fresh(state, *work.GetPage(), src);
        // The raster's own call reports success as 1, not as IMG_SUCCESS.
        if (work.Resize(src.Width() / 4, src.Height() / 4, 0) != 1) state.SkipWithError("resize failed");
        benchmark::DoNotOptimize(work.GetPage()->Buffer().bits);
    }
}

void QuarterMonoLeptonica(benchmark::State& state, int sheet) {
    PIX* src = SheetPages(sheet).monoPix;
    for (auto _ : state) {
        // Each level 1 halves the page and keeps a pixel if at least one of its four is ink; the
        // zeros end the cascade. After two levels one ink pixel in a 4 x 4 block is enough to make
        // the result black.
        PIX* out = pixReduceRankBinaryCascade(src, 1, 1, 0, 0);
        benchmark::DoNotOptimize(out);
        // The output is allocated and released inside the timing, so the peer's figure includes
        // both.
        pixDestroy(&out);
    }
}

void RotateMonoOurs(benchmark::State& state, int sheet) {
    const ImgPage& src = SheetPages(sheet).mono;
    CTRaster work(src.XResolution(), 0, 1, 1);
    for (auto _ : state) {
        Fresh(state, *work.GetPage(), src);
        work.Rotate(kHalfDegree);
        benchmark::DoNotOptimize(work.GetPage()->Buffer().bits);
    }
}

void RotateMonoLeptonica(benchmark::State& state, int sheet) {
    PIX* src = SheetPages(sheet).monoPix;
    const int w = pixGetWidth(src), h = pixGetHeight(src);
    for (auto _ : state) {
        // Passing the original width and height asks for the enlarged page; zeros would keep the
        // size and cut the corners.
        PIX* out = pixRotate(src, float(kHalfDegree), L_ROTATE_SHEAR, L_BRING_IN_WHITE, w, h);
        benchmark::DoNotOptimize(out);
        pixDestroy(&out);
    }
}

void QuarterColourKit(benchmark::State& state, int sheet) {
    const ImgPage& src = SheetPages(sheet).colour;
    ImgPage work;
    for (auto _ : state) {
        Fresh(state, work, src);
        if (work.Resize(src.Width() / 4, src.Height() / 4, IMG_SIZE_RESAMPLE) != IMG_SUCCESS)
            state.SkipWithError("resize failed");
        benchmark::DoNotOptimize(work.Buffer().bits);
    }
}

void QuarterColourLeptonica(benchmark::State& state, int sheet) {
    PIX* src = SheetPages(sheet).colourPix;
    for (auto _ : state) {
        PIX* out = pixScaleAreaMap(src, 0.25f, 0.25f);
        benchmark::DoNotOptimize(out);
        pixDestroy(&out);
    }
}

// Two functions to compare and the names they are registered under. The names must match those
// asked of the reporter, as the ratio is looked up by name.
struct Pair {
    const char* what;
    void (*ours)(benchmark::State&, int);
    const char* oursName;
    void (*peer)(benchmark::State&, int);
    const char* peerName;
};
const Pair kPairs[] = {
    {"1-bit quarter, kit Resize FAVORBLACK", QuarterMonoKit, "quarter1/kit", QuarterMonoLeptonica,
     "quarter1/pixReduceRankBinaryCascade"},
    {"1-bit quarter, CTRaster::Resize", QuarterMonoRaster, "quarter1/raster", QuarterMonoLeptonica,
     "quarter1/pixReduceRankBinaryCascade"},
    {"1-bit rotation by 0.5 degree", RotateMonoOurs, "rotate1/raster", RotateMonoLeptonica, "rotate1/pixRotate-shear"},
    {"24-bit quarter, kit Resize RESAMPLE", QuarterColourKit, "quarter24/kit", QuarterColourLeptonica,
     "quarter24/pixScaleAreaMap"},
};

// Used both to register a benchmark and to find its times, so the two cannot drift apart.
std::string Name(const char* op, int sheet) { return std::string(op) + "/" + kSheets[sheet].name; }

// Keeps every repetition's time of every benchmark.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, std::vector<double>> ms;
    // Takes single repetitions only: aggregate rows such as the mean would distort the median, and
    // failed runs have no valid time. The key is the registered name without the suffixes the
    // library adds for iterations and repetitions. The base class still prints the usual table.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && r.iterations > 0 && !r.error_occurred)
                ms[r.run_name.function_name].push_back(r.GetAdjustedRealTime());
        ConsoleReporter::ReportRuns(runs);
    }
    // Returns 0 for a name without times, for instance one filtered out on the command line. Seven
    // repetitions give the fourth value in order; an even count gives the mean of the middle two.
    double Median(const std::string& name) const {
        auto it = ms.find(name);
        if (it == ms.end() || it->second.empty()) return 0;
        std::vector<double> v = it->second;
        std::sort(v.begin(), v.end());
        const size_t n = v.size();
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    }
};

}  // namespace

int main(int argc, char** argv) {
    // Interleaved repetitions by default: a neighbour's load hits both sides alike.
    std::vector<char*> args(argv, argv + argc);
    // Writable arrays, since the argument list holds plain char pointers.
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    static char repetitions[] = "--benchmark_repetitions=7";
    bool hasRepetitions = false;
    for (int i = 1; i < argc; ++i)
        hasRepetitions |= std::strncmp(argv[i], "--benchmark_repetitions", 23) == 0;
    // Placed right after the program name, ahead of the user's flags, so that a setting given by
    // the user is read later and wins.
    args.insert(args.begin() + 1, interleave);
    if (!hasRepetitions) args.insert(args.begin() + 1, repetitions);
    int n = int(args.size());
    // Takes the flags it knows out of args and lowers n; whatever remains is reported as unknown
    // and ends the program.
    benchmark::Initialize(&n, args.data());
    if (benchmark::ReportUnrecognizedArguments(n, args.data())) return 1;

    std::vector<std::string> registered;
    for (int sheet = 0; sheet < 2; ++sheet) {
        // Fixed counts, so each repetition does equal work. A0 has about 28 times the pixels of A4
        // and gets fewer rounds.
        const int iterations = sheet == 0 ? 2 : 20;
        for (const Pair& p : kPairs)
            for (auto [fn, op] : {std::pair{p.ours, p.oursName}, std::pair{p.peer, p.peerName}}) {
                const std::string name = Name(op, sheet);
                // The Leptonica reduction is the peer in two pairs. It is registered once per
                // sheet, and both ratios read the same times.
                if (std::find(registered.begin(), registered.end(), name) != registered.end()) continue;
                registered.push_back(name);
                benchmark::RegisterBenchmark(name.c_str(), fn, sheet)
                    ->Iterations(iterations)
                    ->Unit(benchmark::kMillisecond);
            }
    }
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nratio ours / Leptonica (median over repetitions):\n");
    for (int sheet = 0; sheet < 2; ++sheet)
        for (const Pair& p : kPairs) {
            // A pair is printed only when both sides have times, which also keeps the division
            // from a zero. A ratio below 1 means ours is faster.
            const double a = reporter.Median(Name(p.oursName, sheet)), b = reporter.Median(Name(p.peerName, sheet));
            if (a > 0 && b > 0)
                std::printf("  %-10s %-38s %8.2f ms / %8.2f ms = %5.2f\n", kSheets[sheet].name, p.what, a, b, a / b);
        }
    benchmark::Shutdown();
    return 0;
}
