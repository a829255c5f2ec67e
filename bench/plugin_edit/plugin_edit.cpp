// What the plug-in's invert and despeckle commands cost on an A0 scan (1 bit,
// 400 dpi, the sheet of bench/benchsheet.h) shown in a drawing: the wrapper
// writes its copy as a TIFF, the built MVV6 is started for the request, and
// the edited file is read back and committed into the drawing. Beside it the
// main program's request handler doing the same edit in-process on the same
// file (load, edit, save; its program's start is not counted). The ratios (ours / peer) and both times are
// printed; the goal is at most 1.3.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "acadplugin/acraster.h"
#include "acadplugin/arxapp.h"
#include "acadplugin/request/requestclient.h"
#include "bench/benchratio.h"
#include "bench/benchsheet.h"
#include "platform/acadhost/acadhost.h"
#include "platform/acadhost/acraster.h"
#include "platform/imaging/imgkit.h"

namespace {

namespace fs = std::filesystem;

constexpr int kW = 13244, kH = 18724, kDpi = 400;
constexpr int kSpeck = 10;  // 1/10 mm

std::string g_scratch;

std::string SheetFile() { return g_scratch + "/sheet.tif"; }

bool WriteSheet() {
    auto page = std::make_unique<ImgPage>();
    if (page->Create(kW, kH, 1) != IMG_SUCCESS) return false;
    RGBQUAD pal[2] = {{255, 255, 255, 0}, {0, 0, 0, 0}};
    page->SetPalette(pal, 2);
    DrawBenchSheet(*page, kW, kH);
    page->SetResolution(kDpi, kDpi);
    ImgPageList list;
    list.Insert(std::move(page));
    return ImgSaveFile(SheetFile().c_str(), list, 29, 0, 0) == IMG_SUCCESS;
}

// A drawing with one image of the sheet, its wrapper as the select tool makes it.
struct Drawing {
    CAcadSession session;
    AcApDocument* doc = nullptr;
    std::unique_ptr<CAcraster> raster;
    bool Open() {
        doc = session.OpenDocument("");
        g_pArxApp = new CArxApp;
        SetRequestServerPath(MORVALEN_MVV6);
        AcDbDatabase* db = doc->database();
        acDocManager->lockDocument(doc);
        AcDbObjectId dictId;
        AcDbRasterImageDef::createImageDictionary(db, dictId);
        AcDbDictionary* dict = nullptr;
        if (acdbOpenObject(dict, dictId, AcDb::kForWrite) != Acad::eOk) return false;
        auto* def = new AcDbRasterImageDef;
        def->setSourceFileName(SheetFile().c_str());
        const bool loaded = def->load() == Acad::eOk;
        AcDbObjectId defId;
        dict->setAt("SHEET", def, defId);
        def->close();
        dict->close();
        auto* img = new AcDbRasterImage;
        img->setImageDefId(defId);
        AcDbObjectId id;
        db->appendAcDbEntity(img, id);
        img->setOrientation({0, 0, 0}, {kW * 25.4 / kDpi, 0, 0}, {0, kH * 25.4 / kDpi, 0});
        img->close();
        acDocManager->unlockDocument(doc);
        ads_name name{0, 0};
        acdbGetAdsName(name, id);
        raster = std::make_unique<CAcraster>(name);
        return loaded && raster->GetImage();
    }
    ~Drawing() {
        raster.reset();
        delete g_pArxApp;
        g_pArxApp = nullptr;
        session.Close();
    }
};
Drawing* g_drawing = nullptr;

void Ours(benchmark::State& state, bool invert) {
    CAcraster& r = *g_drawing->raster;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const BOOL ok = invert ? r.Invert() : r.DespeckleOrFill(1, kSpeck, FALSE);
        if (ok) r.ReplaceImage(FALSE);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        if (!ok) {
            state.SkipWithError("the request was not served");
            return;
        }
    }
}

void Peer(benchmark::State& state, bool invert) {
    const std::string work = g_scratch + "/peer.tif";
    const std::string cmd = std::string(MORVALEN_EDIT_HANDLER) + (invert ? " invert '" : " despeckle '") + work +
                            "' " + std::to_string(kSpeck) + " 2>/dev/null";
    for (auto _ : state) {
        fs::copy_file(SheetFile(), work, fs::copy_options::overwrite_existing);
        double seconds = -1;
        if (FILE* p = popen(cmd.c_str(), "r")) {
            if (std::fscanf(p, "%lf", &seconds) != 1) seconds = -1;
            if (pclose(p) != 0) seconds = -1;
        }
        if (seconds < 0) {
            state.SkipWithError("the handler failed");
            return;
        }
        state.SetIterationTime(std::max(seconds, 1e-6));
    }
}

void PrintTimes(const RatioReporter& rep, const char* what, const std::string& ours, const std::string& peer) {
    const double a = rep.Median(ours), b = rep.Median(peer);
    if (a > 0 && b > 0)
        std::printf("%-12s on A0 400 dpi: ours %7.1f ms, handler %7.1f ms, ours / peer = %5.2f (goal 1.30: %s)\n", what, a, b, a / b,
                    a / b <= 1.3 ? "met" : "missed");
}

}  // namespace

int main(int argc, char** argv) {
    if (!RatioInitialize(&argc, argv)) return 1;
    g_scratch = MakeBenchScratch("mvplugedit");
    if (g_scratch.empty()) return 1;
    // The host, the plug-in and the started program keep their files in the scratch folder.
    setenv("XDG_CONFIG_HOME", g_scratch.c_str(), 1);
    setenv("TMPDIR", g_scratch.c_str(), 1);
    const std::string runtime = g_scratch + "/runtime";
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    unsetenv("DISPLAY");
    if (!WriteSheet()) {
        std::fprintf(stderr, "the A0 sheet could not be written\n");
        return 1;
    }
    PrintBenchFile(SheetFile(), 1, "page");
    auto drawing = std::make_unique<Drawing>();
    if (!drawing->Open()) {
        std::fprintf(stderr, "the drawing with the sheet could not be made\n");
        return 1;
    }
    g_drawing = drawing.get();
    using Fn = void (*)(benchmark::State&);
    const std::pair<const char*, Fn> runs[] = {
        {"InvertA0/ours", [](benchmark::State& s) { Ours(s, true); }},
        {"InvertA0/handler", [](benchmark::State& s) { Peer(s, true); }},
        {"DespeckleA0/ours", [](benchmark::State& s) { Ours(s, false); }},
        {"DespeckleA0/handler", [](benchmark::State& s) { Peer(s, false); }},
    };
    for (const auto& [name, fn] : runs)
        benchmark::RegisterBenchmark(name, fn)->Unit(benchmark::kMillisecond)->UseManualTime()->Repetitions(5)->Iterations(1);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Real time only: the handler's CPU time is spent in its own process.
    PrintTimes(reporter, "QENT_INVERT", "InvertA0/ours", "InvertA0/handler");
    PrintTimes(reporter, "QENT_DESPEC", "DespeckleA0/ours", "DespeckleA0/handler");
    g_drawing = nullptr;
    drawing.reset();
    std::error_code ec;
    fs::remove_all(g_scratch, ec);
    benchmark::Shutdown();
    return 0;
}
