// One generated page of drawing text (six font groups, 300 dpi) read by our
// road — segmentation and classification through the sheet's start page,
// with a net trained on osifont 3.5 mm through its training page — and by
// Tesseract 5 (language "eng", automatic page segmentation). Prints, per
// group and engine, the character accuracy (1 - edit distance / reference
// length, rows matched by box overlap) and the time of a page.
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
#include "raster/craster.h"
#include "tests/app/ocr/ocrtrial.h"
#include "vector/tgraph.h"
#include "vector/vdb.h"

namespace {

struct Trial {
    std::string scratch;
    std::unique_ptr<CWinApp> app;
    OcrGenPage page;
    std::unique_ptr<CQentXPDoc> doc;
    std::unique_ptr<CTGraph> graph;
    std::unique_ptr<CDefault> settings;
    std::vector<OcrReadRow> ours, peer;
    bool ok = false;
};

Trial& TheTrial() {
    static Trial t;
    return t;
}

std::unique_ptr<CQentXPDoc> Document(const OcrGenPage& page) {
    auto doc = std::make_unique<CQentXPDoc>();
    doc->m_bAutoDelete = FALSE;
    doc->m_pVdb = new CQZVdb;
    doc->m_pRaster = page.MakeRaster();
    doc->m_nKind = 2;
    return doc;
}

// The scratch folder holds the settings, the temporary files, the sample
// database and the net.
bool Prepare() {
    Trial& t = TheTrial();
    t.scratch = MakeBenchScratch("mvocrpage");
    if (t.scratch.empty()) return false;
    for (const char* d : {"config", "tmp"}) std::filesystem::create_directory(t.scratch + "/" + d);
    setenv("XDG_CONFIG_HOME", (t.scratch + "/config").c_str(), 1);
    setenv("TMPDIR", (t.scratch + "/tmp").c_str(), 1);
    t.app = std::make_unique<CWinApp>("Morvalen 7");
    t.app->SetRegistryKey("Qentara");
    t.settings = std::make_unique<CDefault>();
    t.settings->m_nOCRScanSingel = 1;
    const OcrGenPage training = GenerateOcrPage({OcrTrialGroups()[0]}, 15, 2480);
    auto trainingDoc = Document(training);
    CTGraph trainingGraph(trainingDoc->m_pRaster);
    const std::string failure = OcrTrainThroughPage3(trainingDoc.get(), &trainingGraph, *t.settings, training,
                                                     t.scratch + "/osifont.rdb", t.scratch + "/osifont.ndb");
    if (!failure.empty()) {
        std::fprintf(stderr, "training failed: %s\n", failure.c_str());
        return false;
    }
    t.settings->m_strOCRDefNet = (t.scratch + "/osifont.ndb").c_str();
    t.page = GenerateOcrPage(OcrTrialGroups(), 15, 2480);
    t.doc = Document(t.page);
    t.graph = std::make_unique<CTGraph>(t.doc->m_pRaster);
    t.ok = true;
    return true;
}

void BM_OursPage(benchmark::State& state) {
    Trial& t = TheTrial();
    if (!t.ok) {
        state.SkipWithError("no trial page");
        return;
    }
    for (auto _ : state) t.ours = OcrReadThroughPage1(t.doc.get(), t.graph.get(), *t.settings);
}

void BM_TesseractPage(benchmark::State& state) {
    Trial& t = TheTrial();
    Pix* pix = pixCreate(t.page.width, t.page.height, 1);  // 1 = black
    for (int y = 0; y < t.page.height; ++y)
        for (int x = 0; x < t.page.width; ++x)
            if (t.page.ink[static_cast<size_t>(y) * t.page.width + x]) pixSetPixel(pix, x, y, 1);
    pixSetResolution(pix, 300, 300);
    tesseract::TessBaseAPI api;
    if (api.Init(nullptr, "eng") != 0) {
        state.SkipWithError("Tesseract has no \"eng\" data");
        pixDestroy(&pix);
        return;
    }
    api.SetPageSegMode(tesseract::PSM_AUTO);
    for (auto _ : state) {
        api.SetImage(pix);
        api.Recognize(nullptr);
        t.peer.clear();
        std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
        if (it) do {
                int l, tp, r, b;
                if (!it->BoundingBox(tesseract::RIL_TEXTLINE, &l, &tp, &r, &b)) continue;
                std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
                std::string s = text ? text.get() : "";
                while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
                t.peer.push_back({CRect(l, tp, r, b), s});
            } while (it->Next(tesseract::RIL_TEXTLINE));
    }
    api.End();
    pixDestroy(&pix);
}

BENCHMARK(BM_OursPage)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_TesseractPage)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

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
    const auto ours = OcrScoreRows(t.page, t.ours), peer = OcrScoreRows(t.page, t.peer);
    std::printf("\nOCR page, %d x %d px at 300 dpi, %zu rows; our net trained on osifont 3.5 mm\n", t.page.width,
                t.page.height, t.page.rows.size());
    std::printf("%-26s %-10s %6s %9s\n", "group", "engine", "rows", "accuracy");
    for (const auto& g : OcrTrialGroups()) {
        for (const auto* side : {&ours, &peer}) {
            const auto it = side->find(g.name);
            if (it == side->end()) continue;
            std::printf("%-26s %-10s %2d/%-3d %8.1f %%\n", g.name.c_str(), side == &ours ? "ours" : "Tesseract",
                        it->second.matched, it->second.rows, 100 * it->second.accuracy);
        }
    }
    std::printf("time of a page: ours %.0f ms, Tesseract %.0f ms\n", reporter.Median("BM_OursPage"),
                reporter.Median("BM_TesseractPage"));
    reporter.PrintRatio("page read, ours vs Tesseract:", "BM_OursPage", "BM_TesseractPage");
    t.settings.reset();
    t.graph.reset();
    t.doc.reset();
    t.app.reset();
    std::error_code ec;
    std::filesystem::remove_all(t.scratch, ec);
    benchmark::Shutdown();
    return 0;
}
