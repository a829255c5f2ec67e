// The vector XML form of drawings of 25 000 and 100 000 line entities (about
// 9 and 37 MB, written by the program's own writer), read and written beside
// pugixml on the same file:
// - read: the file loaded into a CTXml and every entity made and filled by its
//   property reader, as the document's loader does it, against pugixml's
//   load_file of the file (parse into its tree); beside it the load alone,
//   the entities alone (from a loaded CTXml) and the making of as many empty
//   entities;
// - write: the Save of the document, against pugixml's save_file of the same
//   document (one element per line, no indentation, as ours writes it); ours
//   also syncs the file to the disk before it replaces the old one. Beside it
//   the whole write: every entity's property writer into a new CTXml, then
//   its Save.
// Each runs in repetitions, all interleaved in random order; after the run the
// ratios ours / pugixml of the medians are printed.
#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "common/txml.h"
#include "vector/entity.h"
#include "vector/entline.h"
#include "vector/vdb.h"
#include "vector/vglobals.h"

namespace {

constexpr int kCounts[] = {25000, 100000};
constexpr int kW = 8410000, kH = 11890000;  // A0 in world units
constexpr int kRepetitions = 7;

std::string TempPath(const char* name) {
    return (std::filesystem::temp_directory_path() / name).string();
}

std::string SourcePath(int count) {
    return TempPath(("morvalen_bench_vector_xml_" + std::to_string(count) + ".xml").c_str());
}

// Each benchmark runs at both counts, one iteration a repetition.
void Sizes(benchmark::internal::Benchmark* b) {
    for (int count : kCounts) b->Arg(count);
    b->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(kRepetitions);
}

// The benchmark's count of entities and its file.
int Count(const benchmark::State& state) { return int(state.range(0)); }
std::string Source(const benchmark::State& state) { return SourcePath(Count(state)); }

// The drawing: lines of mixed colours, widths, layers and arrows.
CQZVdb& Drawing(int count) {
    static std::map<int, CQZVdb*> made;
    CQZVdb*& vdb = made[count];
    if (!vdb) vdb = [count] {
        RegisterCurveKinds();
        g_pActiveDoc = nullptr;
        auto* db = new CQZVdb();
        std::mt19937 rng(5);
        std::uniform_int_distribution<int> x(0, kW), y(0, kH), d(-200000, 200000);
        for (int i = 0; i < count; ++i) {
            const int x1 = x(rng), y1 = y(rng);
            auto* e = new CEntityLine(x1, y1, x1 + d(rng), y1 + d(rng), COLORREF(rng() & 0xFFFFFF), int(rng() % 4),
                                      BOOL(rng() % 8 == 0));
            e->m_nLineWidth = int(rng() % 7);
            db->AddEntity(e, nullptr);
        }
        return db;
    }();
    return *vdb;
}

// The writer of the document's vector XML: the top element, a header value,
// then one "Entity" per entity holding its property form.
void WriteXml(CQZVdb& db, CTXml& xml) {
    db.m_pXml = &xml;
    xml.AddElem("QZJ");
    xml.SetAttrib("version", 65);
    xml.IntoElem();
    db.WriteValue("Status", UINT(db.m_nStatus));
    db.WriteValue("CurLayer", int(db.m_nCurLayer));
    db.WriteValue("CurColor", UINT(db.m_crCurColor));
    xml.AddElem("Entities");
    xml.IntoElem();
    POSITION pos = nullptr;
    int k = 0;
    for (CEntity* e = db.GetFirstEntity(pos); e; e = pos ? db.GetNextEntity(pos) : nullptr, ++k) {
        xml.AddElem("Entity");
        xml.IntoElem();
        CString section;
        section.Format("Ent%d", k);
        e->WriteProps(section, FALSE);
        xml.OutOfElem();
    }
    xml.OutOfElem();
    xml.OutOfElem();
    db.m_pXml = nullptr;
}

// The loader's entity part: each "Entity" with a non-zero "Type" becomes an
// entity of that kind, reads its properties and is appended to the list.
int ReadXml(CQZVdb& db, CTXml& xml) {
    int n = 0;
    db.m_pXml = &xml;
    xml.ResetMainPos();
    if (xml.FindElem("QZJ") && xml.IntoElem()) {
        db.m_nStatus = db.ReadInt("Status", 0);
        db.m_nCurLayer = short(db.ReadInt("CurLayer", 0));
        db.m_crCurColor = db.ReadUInt("CurColor", 0xFFFFFFFFu);
        xml.ResetMainPos();
        if (xml.FindElem("Entities") && xml.IntoElem()) {
            while (xml.FindElem("Entity")) {
                xml.IntoElem();
                if (CEntity* e = CQZVdb::CreateEntity(UINT(db.ReadInt("Type", 0)))) {
                    e->SetVdb(&db);
                    e->ReadProps("");
                    db.GetEntityList()->AddTail(e);
                    RECT r;
                    db.UniteExtent(*e->GetBoundRect(&r, 0));
                    ++n;
                }
                xml.OutOfElem();
            }
            xml.OutOfElem();
        }
        xml.OutOfElem();
    }
    db.m_pXml = nullptr;
    return n;
}

void MakeSourceFile(int count) {
    CTXml xml;
    WriteXml(Drawing(count), xml);
    if (!xml.Save(SourcePath(count).c_str())) {
        std::fprintf(stderr, "cannot write %s\n", SourcePath(count).c_str());
        std::exit(1);
    }
}

void BM_Read_Morvalen(benchmark::State& state) {
    for (auto _ : state) {
        auto db = std::make_unique<CQZVdb>();
        CTXml xml(Source(state).c_str());
        const int n = ReadXml(*db, xml);
        if (n != Count(state)) state.SkipWithError("the read did not give every entity");
        state.PauseTiming();
        db.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(std::filesystem::file_size(Source(state))));
}
BENCHMARK(BM_Read_Morvalen)->Apply(Sizes);

// Only the load into the CTXml and its index, for comparison.
void BM_ReadParseOnly_Morvalen(benchmark::State& state) {
    for (auto _ : state) {
        CTXml xml(Source(state).c_str());
        if (!xml.IsWellFormed()) state.SkipWithError("not well-formed");
        benchmark::DoNotOptimize(xml.GetDocFlags());
    }
}
BENCHMARK(BM_ReadParseOnly_Morvalen)->Apply(Sizes);

// Only the entities made from a loaded CTXml, for comparison.
void BM_ReadEntitiesOnly_Morvalen(benchmark::State& state) {
    CTXml xml(Source(state).c_str());
    for (auto _ : state) {
        auto db = std::make_unique<CQZVdb>();
        if (ReadXml(*db, xml) != Count(state)) state.SkipWithError("the read did not give every entity");
        state.PauseTiming();
        db.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ReadEntitiesOnly_Morvalen)->Apply(Sizes);

// Only the making of as many empty line entities, for comparison.
void BM_ReadMakeOnly_Morvalen(benchmark::State& state) {
    for (auto _ : state) {
        auto db = std::make_unique<CQZVdb>();
        for (int i = 0; i < Count(state); ++i) {
            CEntity* e = CQZVdb::CreateEntity(2);
            e->SetVdb(db.get());
            db->GetEntityList()->AddTail(e);
        }
        state.PauseTiming();
        db.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ReadMakeOnly_Morvalen)->Apply(Sizes);

void BM_Read_Pugixml(benchmark::State& state) {
    for (auto _ : state) {
        pugi::xml_document doc;
        if (!doc.load_file(Source(state).c_str())) state.SkipWithError("pugixml cannot read the file");
        benchmark::DoNotOptimize(doc.first_child());
    }
}
BENCHMARK(BM_Read_Pugixml)->Apply(Sizes);

void BM_Write_Morvalen(benchmark::State& state) {
    const std::string path = TempPath("morvalen_bench_vector_xml_out.xml");
    for (auto _ : state) {
        CTXml xml;
        WriteXml(Drawing(Count(state)), xml);
        if (!xml.Save(path.c_str())) state.SkipWithError("cannot save");
    }
    std::filesystem::remove(path);
}
BENCHMARK(BM_Write_Morvalen)->Apply(Sizes);

// Only the Save of the built document, for comparison.
void BM_WriteSaveOnly_Morvalen(benchmark::State& state) {
    const std::string path = TempPath("morvalen_bench_vector_xml_out.xml");
    CTXml xml;
    WriteXml(Drawing(Count(state)), xml);
    for (auto _ : state)
        if (!xml.Save(path.c_str())) state.SkipWithError("cannot save");
    std::filesystem::remove(path);
}
BENCHMARK(BM_WriteSaveOnly_Morvalen)->Apply(Sizes);

void BM_Write_Pugixml(benchmark::State& state) {
    const std::string path = TempPath("morvalen_bench_vector_xml_peer.xml");
    pugi::xml_document doc;
    doc.load_file(Source(state).c_str());
    for (auto _ : state)
        if (!doc.save_file(path.c_str(), "", pugi::format_indent, pugi::encoding_utf8))
            state.SkipWithError("pugixml cannot save");
    std::filesystem::remove(path);
}
BENCHMARK(BM_Write_Pugixml)->Apply(Sizes);

// Keeps the median of each benchmark's repetitions.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> median;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
                median[r.run_name.function_name + "/" + r.run_name.args] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    // The repetitions of all benchmarks run interleaved in random order, so that
    // a change in the machine's load falls on ours and the peer's alike.
    std::vector<char*> args(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave.data());
    argc = int(args.size());
    argv = args.data();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    for (int count : kCounts) {
        MakeSourceFile(count);  // outside the timings
        std::printf("file: %s, %lld bytes, %d line entities\n", SourcePath(count).c_str(),
                    static_cast<long long>(std::filesystem::file_size(SourcePath(count))), count);
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (int count : kCounts) {
        const std::string n = "/" + std::to_string(count);
        auto ratio = [&](const char* what, const char* ours, const char* peer) {
            auto a = reporter.median.find(ours + n), b = reporter.median.find(peer + n);
            if (a != reporter.median.end() && b != reporter.median.end() && b->second > 0)
                std::printf("%-40s ours / pugixml = %.2f (medians %.1f / %.1f ms)\n", what, a->second / b->second,
                            a->second, b->second);
        };
        std::printf("%d line entities:\n", count);
        ratio("read (load and entities) vs load_file:", "BM_Read_Morvalen", "BM_Read_Pugixml");
        ratio("  load alone vs load_file:", "BM_ReadParseOnly_Morvalen", "BM_Read_Pugixml");
        ratio("write (save) vs save_file:", "BM_WriteSaveOnly_Morvalen", "BM_Write_Pugixml");
        ratio("  entities and save vs save_file:", "BM_Write_Morvalen", "BM_Write_Pugixml");
        std::filesystem::remove(SourcePath(count));
    }
    benchmark::Shutdown();
    return 0;
}
