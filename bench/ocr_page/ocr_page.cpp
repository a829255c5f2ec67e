// Pages of drawing text (title block lines, dimensions, part lists) drawn at
// 300 dpi in the five drawing fonts at 2.5, 3.5 and 5 mm, read by our road
// (the sheet's start page with the program's default net, single characters
// allowed) and by Tesseract 5 (language "eng", automatic page segmentation,
// one thread). Prints per font and height the characters right of all
// characters for both engines (rows matched by box overlap), the time of the
// pages, and the time to load the default net beside Tesseract's start-up.
#include <allheaders.h>
#include <tesseract/baseapi.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "afxwin.h"
#include "app/programdefault.h"
#include "bench/benchratio.h"
#include "document/qentxpdoc.h"
#include "glyphkit/net/net.h"
#include "raster/craster.h"
#include "tests/app/ocr/ocrtrial.h"
#include "vector/tgraph.h"
#include "vector/vdb.h"

namespace {

// Each face gets a page of its own in Prepare, and its name is the first half of the group names
// under which main looks up the counts.
const char* const kFaces[] = {"osifont", "Liberation Sans", "DejaVu Sans", "DejaVu Sans Mono", "Liberation Mono"};
// Millimetres, printed with %g in the group names, so 5.0 gives "osifont 5 mm".
const double kHeights[] = {2.5, 3.5, 5.0};

const std::vector<std::string>& Strings() {
    // UTF-8 bytes. Some literals are split because a hex escape takes every hex digit that
    // follows: "\xB10" would be read as one number, so "\xB1" ends its literal before "0.1".
    static const std::vector<std::string> s = {
        "DRG No 4711-03",     "SCALE 1:50",          "SHEET 2 OF 4",        "\xC3\x98 25 \xC2\xB1" "0.1",
        "TITLE GEAR HOUSING", "DRAWN BY KL 2024-03-18", "CHECKED 17/06",    "MATERIAL S235JR",
        "TOLERANCE ISO 2768-m", "R0.5 TYP",           "WELD 45\xC2\xB0",     "30 HOLES \xC3\x98" "8 H7",
        "1 BOLT M8x20 4",     "2 NUT M8 8",          "3 WASHER 8.4 8",      "4 PLATE 120x80x10 1",
        "Ra 3.2 (40) = 2x20", "REV C; 15% WEIGHT",
    };
    return s;
}

// graph is built from the raster that doc holds. Members are destroyed in reverse order, so graph
// goes before doc, and the two must stay declared in this order.
struct Page {
    std::string face;
    OcrGenPage gen;
    std::unique_ptr<CQentXPDoc> doc;
    std::unique_ptr<CTGraph> graph;
    std::vector<OcrReadRow> ours, peer;
};

struct Trial {
    std::string scratch;
    std::unique_ptr<CWinApp> app;
    std::vector<Page> pages;
    std::unique_ptr<CDefault> settings;
    bool ok = false;
};

// The benchmark functions receive only a State, so they reach the pages and the settings through
// this one object. Prepare fills it, the runs leave their rows in it, and main counts and empties
// it.
Trial& TheTrial() {
    static Trial t;
    return t;
}

std::unique_ptr<CQentXPDoc> Document(const OcrGenPage& page) {
    auto doc = std::make_unique<CQentXPDoc>();
    // The unique_ptr owns the document, so the document must not also delete itself.
    doc->m_bAutoDelete = FALSE;
    doc->m_pVdb = new CQZVdb;
    doc->m_pRaster = page.MakeRaster();
    doc->m_nKind = 2;
    return doc;
}

// The scratch folder holds the settings and the temporary files.
bool Prepare() {
    Trial& t = TheTrial();
    t.scratch = MakeBenchScratch("mvocrpage");
    if (t.scratch.empty()) return false;
    for (const char* d : {"config", "tmp"}) std::filesystem::create_directory(t.scratch + "/" + d);
    // Both variables have to be set before the application and the settings are created below, or
    // those would look in the user's own folders.
    setenv("XDG_CONFIG_HOME", (t.scratch + "/config").c_str(), 1);
    setenv("TMPDIR", (t.scratch + "/tmp").c_str(), 1);
    if (!std::filesystem::exists(MORVALEN_DEFNET)) {
        std::fprintf(stderr, "the default net %s is missing\n", MORVALEN_DEFNET);
        return false;
    }
    t.app = std::make_unique<CWinApp>("Morvalen 7");
    t.app->SetRegistryKey("Qentara");
    t.settings = std::make_unique<CDefault>();
    // Part list rows such as "2 NUT M8 8" hold words of one character, which would be lost if
    // single characters were not allowed.
    t.settings->m_nOCRScanSingel = 1;
    t.settings->m_strOCRDefNet = MORVALEN_DEFNET;
    for (const char* face : kFaces) {
        std::vector<OcrGenGroup> groups;
        for (double h : kHeights) {
            char name[64];
            // The name is the key of the group. main builds it again with the same format, so a
            // change here must be made there too, or the lookup finds nothing and prints 0/0.
            std::snprintf(name, sizeof name, "%s %g mm", face, h);
            groups.push_back({name, face, h, false});
        }
        Page p;
        p.face = face;
        p.gen = GenerateOcrPage(groups, Strings(), 2480);
        p.doc = Document(p.gen);
        p.graph = std::make_unique<CTGraph>(p.doc->m_pRaster);
        // The move hands over the pointers only. Document, raster and graph keep their addresses,
        // also when the vector grows.
        t.pages.push_back(std::move(p));
    }
    t.ok = true;
    return true;
}

void BM_OursPages(benchmark::State& state) {
    Trial& t = TheTrial();
    if (!t.ok) {
        state.SkipWithError("no trial pages");
        return;
    }
    for (auto _ : state)
        for (Page& p : t.pages) p.ours = OcrReadThroughPage1(p.doc.get(), p.graph.get(), *t.settings);
}

// Loading the model and building the bitmaps happen before the loop, so the time covers
// recognition and the collecting of rows, as BM_TesseractInit measures the start separately.
void BM_TesseractPages(benchmark::State& state) {
    Trial& t = TheTrial();
    tesseract::TessBaseAPI api;
    if (api.Init(nullptr, "eng") != 0) {
        state.SkipWithError("Tesseract has no \"eng\" data");
        return;
    }
    api.SetPageSegMode(tesseract::PSM_AUTO);
    std::vector<Pix*> pix;
    for (const Page& p : t.pages) {
        Pix* x = pixCreate(p.gen.width, p.gen.height, 1);  // 1 = black
        for (int y = 0; y < p.gen.height; ++y)
            for (int i = 0; i < p.gen.width; ++i)
                if (p.gen.ink[static_cast<size_t>(y) * p.gen.width + i]) pixSetPixel(x, i, y, 1);
        // Gives Tesseract the true resolution, which it would otherwise have to estimate from the
        // picture.
        pixSetResolution(x, 300, 300);
        pix.push_back(x);
    }
    for (auto _ : state) {
        for (size_t k = 0; k < t.pages.size(); ++k) {
            api.SetImage(pix[k]);
            api.Recognize(nullptr);
            auto& out = t.pages[k].peer;
            // Without this a second repetition would add its rows to those of the first, and the
            // count would see every row twice.
            out.clear();
            // The caller owns the iterator, and it is null when there is no result; the page then
            // keeps an empty list.
            std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
            if (it) do {
                    int l, tp, r, b;
                    // In a do-while loop, continue jumps to the condition, so Next still moves on
                    // and a line without a box cannot hang the loop.
                    if (!it->BoundingBox(tesseract::RIL_TEXTLINE, &l, &tp, &r, &b)) continue;
                    // The text comes as a new[] array that the caller frees, hence the array form
                    // of unique_ptr. Line ends and blanks at its end are cut off below so that
                    // they do not count as characters.
                    std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
                    std::string s = text ? text.get() : "";
                    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
                    out.push_back({CRect(l, tp, r, b), s});
                } while (it->Next(tesseract::RIL_TEXTLINE));
        }
    }
    api.End();
    // pixDestroy wants the address of the pointer and sets it to null, so the loop takes
    // references.
    for (Pix*& x : pix) pixDestroy(&x);
}

// What the start of a recognition pays for its net, beside what Tesseract
// pays to start with its English model.
void BM_OursLoadNet(benchmark::State& state) {
    for (auto _ : state) {
        // The net is built and destroyed in every iteration, so both are in the time. Using
        // IsValid keeps the compiler from dropping the work.
        CNet net{CString(MORVALEN_DEFNET)};
        benchmark::DoNotOptimize(net.IsValid());
    }
}

void BM_TesseractInit(benchmark::State& state) {
    for (auto _ : state) {
        tesseract::TessBaseAPI api;
        benchmark::DoNotOptimize(api.Init(nullptr, "eng"));
        api.End();
    }
}

// One pass over the pages per repetition; the summary uses the medians of the three.
BENCHMARK(BM_OursPages)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_TesseractPages)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_OursLoadNet)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5);
BENCHMARK(BM_TesseractInit)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
    // Tesseract on one thread, as our road runs (its OpenMP threads only
    // contend on a shared machine).
    setenv("OMP_THREAD_LIMIT", "1", 0);
    if (!RatioInitialize(&argc, argv)) return 1;
    if (!Prepare()) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    Trial& t = TheTrial();
    std::printf("\nOCR pages at 300 dpi, %zu rows of drawing text per font and height; single characters allowed\n",
                Strings().size());
    std::printf("%-26s %16s %16s %7s\n", "font and height", "ours", "Tesseract", "ratio");
    for (const Page& p : t.pages) {
        const auto ours = OcrCountCharacters(p.gen, p.ours), peer = OcrCountCharacters(p.gen, p.peer);
        for (double h : kHeights) {
            char name[64];
            std::snprintf(name, sizeof name, "%s %g mm", p.face.c_str(), h);
            // A group that is missing from the result counts as 0 of 0.
            const OcrGroupCount a = ours.count(name) ? ours.at(name) : OcrGroupCount{};
            const OcrGroupCount b = peer.count(name) ? peer.at(name) : OcrGroupCount{};
            // 45 right of 50 gives 100.0 * 45 / 50 = 90 %. The tests for zero avoid a division by
            // zero here and in the ratio, where 90 % against 80 % prints 1.125.
            const double fa = a.total ? 100.0 * a.right / a.total : 0, fb = b.total ? 100.0 * b.right / b.total : 0;
            std::printf("%-26s %4d/%-4d %5.1f %% %4d/%-4d %5.1f %% %7.3f\n", name, a.right, a.total, fa, b.right, b.total,
                        fb, fb > 0 ? fa / fb : 0.0);
        }
    }
    std::printf("time of the %zu pages: ours %.0f ms, Tesseract %.0f ms\n", t.pages.size(),
                reporter.Median("BM_OursPages"), reporter.Median("BM_TesseractPages"));
    reporter.PrintRatio("pages read, ours vs Tesseract:", "BM_OursPages", "BM_TesseractPages");
    std::printf("loading the default net: %.1f ms (goal: at most 200 ms)\n", reporter.Median("BM_OursLoadNet"));
    reporter.PrintRatio("start, our net vs Tesseract's model:", "BM_OursLoadNet", "BM_TesseractInit");
    // The application was made first and goes last, after the settings and pages that were created
    // under it. The folder is removed once they are gone, and the error code keeps a failed
    // removal from throwing.
    t.settings.reset();
    t.pages.clear();
    t.app.reset();
    std::error_code ec;
    std::filesystem::remove_all(t.scratch, ec);
    benchmark::Shutdown();
    return 0;
}
