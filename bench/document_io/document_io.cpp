// The document's file on a big drawing: an A0 scan at 400 dpi, 1 bit (stored
// as CCITT Group 4 inside the container), with 100 000 line entities.
// - save: CQentXPDoc::OnSaveDocument of the whole document (the XML with the
//   embedded raster, the zip around it, the synced replace of the file);
// - open: CQentXPDoc::OnOpenDocument of that file (unpack, parse, entities,
//   raster decode);
// - parse: the XML text of the container's entry parsed by CTXml beside
//   pugixml's load_buffer of the same text, the ratio printed at the end.
// The repetitions run interleaved in random order (benchratio.h).
#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "bench/benchratio.h"
#include "common/txml.h"
#include "document/privatefolder.h"
#include "document/qentxpdoc.h"
#include "raster/craster.h"
#include "vector/entline.h"
#include "vector/vdb.h"

namespace {

constexpr int kCount = 100000;
constexpr int kDpi = 400;
constexpr int kWidth = 13244, kHeight = 18725;  // A0 portrait at 400 dpi
constexpr int kRepetitions = 5;

CPrivateFolder& Folder() {
    static CPrivateFolder folder;
    folder.Ensure();
    return folder;
}
std::string SourcePath() { return Folder().Path() + "/drawing.qzj"; }

// The scan: a frame and a grid of thin lines with some hatching, so that the
// Group 4 coder has real runs to code.
CRaster* MakeScan() {
    auto* raster = new CRaster(kDpi, 0, kWidth, kHeight, 0, 0);
    HDC dc = raster->GetDC();
    HPEN pen = CreatePen(PS_SOLID, 4, 0);
    HPEN old = SelectObject(dc, pen);
    for (int x = 200; x < kWidth - 200; x += 400) {
        MoveToEx(dc, x, 200, nullptr);
        LineTo(dc, x, kHeight - 200);
    }
    for (int y = 200; y < kHeight - 200; y += 400) {
        MoveToEx(dc, 200, y, nullptr);
        LineTo(dc, kWidth - 200, y);
    }
    for (int d = 0; d < 6000; d += 40) {
        MoveToEx(dc, 1000 + d, 1000, nullptr);
        LineTo(dc, 1000, 1000 + d);
    }
    SelectObject(dc, old);
    DeleteObject(pen);
    raster->ReleaseDC();
    return raster;
}

CQentXPDoc& Document() {
    static CQentXPDoc* doc = [] {
        RegisterCurveKinds();
        auto* d = new CQentXPDoc;
        d->m_bAutoDelete = FALSE;
        auto* vdb = new CQZVdb;
        vdb->m_aPages.Add(new CQZVPage(1.0, 0, -1.0, 0, 0, 0));
        std::mt19937 rng(7);
        const int w = static_cast<int>(static_cast<long long>(kWidth) * 254000 / kDpi);
        const int h = static_cast<int>(static_cast<long long>(kHeight) * 254000 / kDpi);
        std::uniform_int_distribution<int> x(0, w), y(0, h), dd(-200000, 200000);
        for (int i = 0; i < kCount; ++i) {
            const int x1 = x(rng), y1 = y(rng);
            vdb->AddEntity(new CEntityLine(x1, y1, x1 + dd(rng), y1 + dd(rng), COLORREF(rng() & 0xFFFFFF),
                                           int(rng() % 3), BOOL(rng() % 8 == 0)),
                           nullptr);
        }
        d->TakeVectorDatabase(vdb);
        delete d->m_pRaster;
        d->m_pRaster = MakeScan();
        d->m_nKind = 2;
        return d;
    }();
    return *doc;
}

// The XML text of the container's entry.
const CString& EntryText() {
    static const CString* text = [] {
        CPrivateFolder scratch;
        const CString file = ExtractFirstEntry(SourcePath().c_str(), scratch);
        auto* t = new CString;
        if (file.IsEmpty() || !CTXml::ReadTextFile(file, *t)) {
            std::fprintf(stderr, "the container's entry cannot be read\n");
            std::exit(1);
        }
        return t;
    }();
    return *text;
}

void BM_Save(benchmark::State& state) {
    const std::string path = Folder().Path() + "/saved.qzj";
    for (auto _ : state)
        if (!Document().OnSaveDocument(path.c_str())) state.SkipWithError("cannot save");
    state.SetBytesProcessed(state.iterations() * int64_t(std::filesystem::file_size(path)));
}
BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(kRepetitions);

void BM_Open(benchmark::State& state) {
    for (auto _ : state) {
        auto doc = std::make_unique<CQentXPDoc>();
        doc->m_bAutoDelete = FALSE;
        if (!doc->OnOpenDocument(SourcePath().c_str()) || doc->m_pVdb->m_pEntities->GetCount() != kCount)
            state.SkipWithError("the document did not open whole");
        state.PauseTiming();
        doc.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Open)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(kRepetitions);

void BM_Parse_Morvalen(benchmark::State& state) {
    const CString& text = EntryText();
    for (auto _ : state) {
        CTXml xml;
        if (!xml.SetDoc(text)) state.SkipWithError("not well-formed");
        benchmark::DoNotOptimize(xml.GetDocFlags());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(text.GetLength()));
}
BENCHMARK(BM_Parse_Morvalen)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(kRepetitions);

void BM_Parse_Pugixml(benchmark::State& state) {
    const CString& text = EntryText();
    for (auto _ : state) {
        pugi::xml_document doc;
        if (!doc.load_buffer(text.GetString(), static_cast<size_t>(text.GetLength())))
            state.SkipWithError("pugixml cannot parse the text");
        benchmark::DoNotOptimize(doc.first_child());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(text.GetLength()));
}
BENCHMARK(BM_Parse_Pugixml)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(kRepetitions);

}  // namespace

int main(int argc, char** argv) {
    if (!RatioInitialize(&argc, argv)) return 1;
    // The source document, outside the timings.
    if (!Document().OnSaveDocument(SourcePath().c_str())) {
        std::fprintf(stderr, "cannot write %s\n", SourcePath().c_str());
        return 1;
    }
    std::printf("file: %lld bytes, XML entry %d bytes, %d line entities, raster %d x %d at %d dpi\n",
                static_cast<long long>(std::filesystem::file_size(SourcePath())), EntryText().GetLength(), kCount,
                kWidth, kHeight, kDpi);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("XML parse of the container's text vs pugixml:", "BM_Parse_Morvalen", "BM_Parse_Pugixml");
    std::printf("save %.0f ms, open %.0f ms (medians)\n", reporter.Median("BM_Save"), reporter.Median("BM_Open"));
    Folder().Remove();
    benchmark::Shutdown();
    return 0;
}
