// Segmentation of a synthetic A4 page at 300 dpi full of text: glyphkit's
// scanners (from the page's TIFF file to the page model) beside Tesseract's
// page layout analysis of the same pixels (blocks, lines and words found,
// nothing recognised; no language data needed). Prints the time ratio, ours /
// Tesseract, from the medians over the repetitions.
#include <benchmark/benchmark.h>
#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>

#include "bench/benchratio.h"
#include "glyphkit/scan/glyphtiff.h"
#include "glyphkit/scan/scan.h"

namespace {

constexpr int kWidth = 2480, kHeight = 3508;  // A4 at 300 dpi
constexpr int kCell = 4;                      // font pixel: characters of 20 x 28 pixels

// Glyph rows of a 5 x 7 font.
const char* const kGlyphs[][7] = {
    {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."},
    {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"},
    {"####.", "....#", "....#", ".###.", "....#", "....#", "####."},
    {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."},
    {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."},
    {"..#..", ".#.#.", "#...#", "#...#", "#####", "#...#", "#...#"},
    {"#####", "#....", "#....", "####.", "#....", "#....", "#####"},
    {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"},
    {"#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"},
    {"#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"},
};

// The page: two columns of text, words of 2 to 8 letters, a line every 44 pixels.
struct TextPage {
    CGlyphBilevelImage image;
    int characters = 0;

    TextPage() {
        image.width = kWidth;
        image.height = kHeight;
        image.dpi = 300;
        // All bits start at 0, which is white; Glyph only sets bits.
        image.bits.assign(image.Stride() * kHeight, 0);
        // The fixed seed, with plain remainders instead of a library distribution, gives the same
        // page on every run and platform.
        std::mt19937 rng(7);
        // Left and right limits of the two columns in pixels. Each column gets 73 lines, the last
        // at y = 3318.
        const int columns[2][2] = {{150, 1200}, {1300, 2330}};
        for (const auto& col : columns)
            for (int y = 150; y + 7 * kCell < kHeight - 150; y += 44) {
                int x = col[0];
                while (true) {
                    // A letter advances 24 pixels, 20 of ink and one empty cell. At x = 1100 in
                    // the first column a word of four ends at 1196 and fits; one of five would
                    // reach 1220, past 1200, and ends the line. Such breaks leave a ragged right
                    // edge.
                    const int letters = 2 + int(rng() % 7);
                    if (x + letters * 24 > col[1]) break;
                    for (int l = 0; l < letters; ++l, x += 24) Glyph(kGlyphs[rng() % 10], x, y);
                    // Together with the empty cell after the last letter this leaves 24 white
                    // pixels between words, against 4 between letters.
                    x += 20;
                }
            }
    }
    // Paints each '#' as a block of 4 x 4 pixels, the leftmost pixel of a byte in its highest bit:
    // x = 150 falls in byte 18 with mask 0x02. Nothing is clipped, so the caller must keep the
    // glyph inside the image.
    void Glyph(const char* const rows[7], int x, int y) {
        ++characters;
        for (int r = 0; r < 7; ++r)
            for (int c = 0; c < 5; ++c)
                if (rows[r][c] == '#')
                    for (int yy = y + r * kCell; yy < y + (r + 1) * kCell; ++yy)
                        for (int xx = x + c * kCell; xx < x + (c + 1) * kCell; ++xx)
                            image.bits[image.Stride() * size_t(yy) + size_t(xx / 8)] |= BYTE(0x80 >> (xx % 8));
    }
};

// Drawn on the first call and then shared, so both benchmarks work on the same pixels.
const TextPage& Page() {
    static const TextPage page;
    return page;
}

// The first call writes the file and later ones return the path, including main's when it deletes
// the file. The process id keeps runs side by side apart. A failed write is only reported; the
// path comes back all the same.
const std::string& PageFile() {
    static const std::string path = [] {
        std::string p = "/tmp/glyph_segment_bench_" + std::to_string(::getpid()) + ".tif";
        CString error;
        if (!GlyphWriteBilevelTiffFile(p.c_str(), Page().image, error)) std::fprintf(stderr, "%s\n", error.GetString());
        return p;
    }();
    return path;
}

void BM_GlyphkitBaseline(benchmark::State& state) {
    // Asking for the path here draws and writes the page before the timing starts.
    CString path(PageFile().c_str());
    int words = 0;
    for (auto _ : state) {
        CScan scan(&path, 0);
        std::unique_ptr<CSegmentedPage> page(scan.Scan(60, 10, 1, nullptr, nullptr));
        // Reset in each pass, so the counter gives the words of one page, not a sum. A null page
        // skips the loop below and leaves 0.
        words = 0;
        for (POSITION pa = page ? page->GetHeadPositionTextArea() : nullptr; pa;) {
            CTextArea* a = page->GetNextTextArea(pa);
            for (POSITION pr = a->GetHeadPositionRow(); pr;) words += a->GetNextRow(pr)->GetCountWord();
        }
        benchmark::DoNotOptimize(words);
    }
    state.counters["words"] = words;
    state.counters["characters"] = Page().characters;
}

// Page layout analysis only (PSM auto without recognition).
void BM_TesseractLayout(benchmark::State& state) {
    const CGlyphBilevelImage& img = Page().image;
    Pix* pix = pixCreate(img.width, img.height, 1);  // 1 = black
    for (int y = 0; y < img.height; ++y) {
        // Leptonica rows are whole 32-bit words: 2480 pixels take 78 words, 312 bytes.
        // SET_DATA_BYTE places each byte by the machine's byte order, which a plain memory copy
        // would get wrong on a little-endian one.
        l_uint32* line = pixGetData(pix) + y * pixGetWpl(pix);
        for (size_t i = 0; i < img.Stride(); ++i) SET_DATA_BYTE(line, i, img.bits[img.Stride() * size_t(y) + i]);
    }
    // The raw pixels carry no resolution, so it is given here to match the 300 dpi of the TIFF.
    pixSetResolution(pix, 300, 300);
    tesseract::TessBaseAPI api;
    api.InitForAnalysePage();
    api.SetPageSegMode(tesseract::PSM_AUTO_ONLY);
    int words = 0;
    for (auto _ : state) {
        // Setting the image again drops the previous result, so each pass does the whole analysis.
        api.SetImage(pix);
        std::unique_ptr<tesseract::PageIterator> it(api.AnalyseLayout());
        words = 0;
        // The iterator already stands on the first word, so the count comes before the step. A
        // page without any layout gives a null iterator and 0 words.
        if (it) do {
                ++words;
            } while (it->Next(tesseract::RIL_WORD));
        benchmark::DoNotOptimize(words);
    }
    state.counters["words"] = words;
    api.End();
    pixDestroy(&pix);
}

// Each of the five repetitions runs for at least two seconds, which steadies the medians behind
// the ratio.
BENCHMARK(BM_GlyphkitBaseline)->Unit(benchmark::kMillisecond)->MinTime(2.0)->Repetitions(5);
BENCHMARK(BM_TesseractLayout)->Unit(benchmark::kMillisecond)->MinTime(2.0)->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
    if (!RatioInitialize(&argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("glyphkit segmentation vs Tesseract layout:", "BM_GlyphkitBaseline", "BM_TesseractLayout");
    ::unlink(PageFile().c_str());
    benchmark::Shutdown();
    return 0;
}
