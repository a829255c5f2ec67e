// The AutoCAD export writer on 100 000 entities (lines, arcs and texts in
// turn) and 1 000 closed polylines of four lines, exported to DXF 2000 with
// its preview, beside ezdxf adding the same entities to a new R2000 drawing
// and saving it (the interpreter's start and import timed apart and taken
// off). The peer runs as a child process; run the program pinned to one core
// (taskset -c 1), which the child inherits.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "afxcoll.h"
#include "bench/benchratio.h"
#include "cadexchange/vecexportautocad.h"
#include "vector/layer.h"

namespace {

// MakeScript fills both strings before the benchmarks run. The folder takes the script and both
// exported drawings, and main removes it after printing their sizes.
std::string g_dir;
std::string g_script;

constexpr int kEntities = 100000;
constexpr int kPolylines = 1000;
// Coordinates stay in int: the furthest grid column starts at 399 * 10 * 10 000 = 39 900 000, far
// below the limit of 32 bits.
constexpr int kMM = 10000;  // document units

bool MakeScript() {
    g_dir = MakeBenchScratch("bench-dxfw-");
    if (g_dir.empty()) return false;
    g_script = g_dir + "/write.py";
    // Python's percent signs are doubled below because the script passes through printf, which
    // fills in the two counts. The script counts y down from 1000 where Body counts it up from 0:
    // entity 0 runs from (0, 1000) to (8, 994) there and from (0, 0) to (8, 6) mm in Body.
    FILE* f = std::fopen(g_script.c_str(), "w");
    if (!f) {
        std::perror(g_script.c_str());
        return false;
    }
    // The same drawing units as ours: millimetres, y upwards.
    std::fprintf(f,
                 "import ezdxf, sys\n"
                 "doc = ezdxf.new('R2000')\n"
                 "msp = doc.modelspace()\n"
                 "for i in range(8): doc.layers.add('L%%d' %% i, color=i + 1)\n"
                 "for i in range(%d):\n"
                 "    x = (i %% 400) * 10.0; y = 1000.0 - (i // 400) * 10.0; a = {'layer': 'L%%d' %% (i %% 8)}\n"
                 "    k = i %% 3\n"
                 "    if k == 0: msp.add_line((x, y), (x + 8, y - 6), dxfattribs=a)\n"
                 "    elif k == 1: msp.add_arc((x + 4, y), 4, 0, 90, dxfattribs=a)\n"
                 "    else: msp.add_text('T%%d' %% i, dxfattribs=dict(a, height=2.4, insert=(x, y), style='Standard'))\n"
                 "for i in range(%d):\n"
                 "    x = (i %% 100) * 40.0; y = 1000.0 - (i // 100) * 40.0\n"
                 "    msp.add_lwpolyline([(x, y), (x + 30, y), (x + 30, y - 20), (x, y - 20)], close=True, dxfattribs={'layer': 'L0'})\n"
                 "doc.saveas(sys.argv[1])\n",
                 kEntities, kPolylines);
    std::fclose(f);
    return true;
}

// Wall time of one shell command, which blocks until the child ends. A nonzero status gives -1, a
// value no real duration can have, so callers test for a negative result.
double Seconds(const std::string& cmd) {
    auto t0 = std::chrono::steady_clock::now();
    int rc = std::system(cmd.c_str());
    auto t1 = std::chrono::steady_clock::now();
    if (rc != 0) return -1;
    return std::chrono::duration<double>(t1 - t0).count();
}

// Feeds the exporter the entities that the script gives ezdxf, in the same order and on the same
// layers. The kind follows i % 3, which makes 33 334 lines and 33 333 each of arcs and texts. It
// returns TRUE so that it can stand in the caller's chain of && calls.
BOOL Body(CVecExport& x) {
    for (int i = 0; i < kEntities; ++i) {
        const int px = (i % 400) * 10 * kMM, py = (i / 400) * 10 * kMM;
        const int layer = i % 8;
        switch (i % 3) {
            case 0: x.Line(px, py, px + 8 * kMM, py + 6 * kMM, COLORREF(-1), layer); break;
            // A quarter circle of 4 mm radius given by two end points and the centre. For i = 1,
            // px is 10 mm: the ends are (18, 0) and (14, -4) and the centre is (14, 0), matching
            // the script's arc from 0 to 90 degrees.
            case 1: x.Arc(px + 8 * kMM, py, px + 4 * kMM, py - 4 * kMM, px + 4 * kMM, py, 1, COLORREF(-1), layer); break;
            default: {
                char t[16];
                // The longest label is T99998, seven bytes with its terminator, so 16 are enough.
                std::snprintf(t, sizeof t, "T%d", i);
                x.Text(px, py, t, "Arial", 10, 0, 400, FALSE, COLORREF(-1), layer);
            }
        }
    }
    for (int i = 0; i < kPolylines; ++i) {
        const int px = (i % 100) * 40 * kMM, py = (i / 100) * 40 * kMM;
        // The four lines that follow run end to end and the last returns to the start, where the
        // script passes four corners and close=True.
        x.BeginPolyline(TRUE, FALSE, nullptr, COLORREF(-1), 0);
        x.Line(px, py, px + 30 * kMM, py, COLORREF(-1), 0);
        x.Line(px + 30 * kMM, py, px + 30 * kMM, py + 20 * kMM, COLORREF(-1), 0);
        x.Line(px + 30 * kMM, py + 20 * kMM, px, py + 20 * kMM, COLORREF(-1), 0);
        x.Line(px, py + 20 * kMM, px, py, COLORREF(-1), 0);
        x.EndPolyline();
    }
    return TRUE;
}

void BM_Export_Morvalen(benchmark::State& state) {
    CMapWordToOb layers;
    // Keys 0 to 7 are the layer numbers that Body passes, so the map must cover every value of i %
    // 8. It is filled before the loop and stays out of the time.
    for (WORD i = 0; i < 8; ++i) {
        CString name;
        name.Format("L%d", i);
        layers.SetAt(i, new CLayer(name, RGB(255, 0, 0), 1));
    }
    const std::string path = g_dir + "/ours.dxf";
    for (auto _ : state) {
        auto x = std::make_unique<CVecExportAutoCAD>(1, 23);
        // The order matters: header and layers go in before the entities, and Close ends the file.
        // The first call that fails stops the chain and marks the run as failed.
        BOOL ok = x->Open(path.c_str(), path.c_str()) && x->WriteHeader(0, 0, 4000 * kMM, 1000 * kMM) && x->SetLayers(&layers) &&
                  Body(*x) && x->Close();
        if (!ok) state.SkipWithError("export failed");
    }
    // The map holds bare pointers and does not delete what they point to, so the layers are freed
    // here, after the last export has used them. GetNextAssoc moves p on and makes it null after
    // the last pair.
    for (POSITION p = layers.GetStartPosition(); p;) {
        WORD k = 0;
        CObject* o = nullptr;
        layers.GetNextAssoc(p, k, o);
        delete o;
    }
}
BENCHMARK(BM_Export_Morvalen)->Unit(benchmark::kMillisecond)->Repetitions(5)->Iterations(1)->UseRealTime();

void BM_Write_Ezdxf(benchmark::State& state) {
    const std::string start = "/usr/bin/python3 -c 'import ezdxf'";
    const std::string write = "/usr/bin/python3 '" + g_script + "' '" + g_dir + "/peer.dxf'";
    double cpu = 0;  // the writes' CPU time less the starts'
    for (auto _ : state) {
        const double c0 = ChildCpuSeconds();
        const double s = Seconds(start);
        const double c1 = ChildCpuSeconds();
        const double w = Seconds(write);
        // The write's CPU time less the start's. With readings of 10.0, 10.4 and 13.4 s, the start
        // took 0.4 and the write 3.0, so 2.6 is added.
        cpu += ChildCpuSeconds() - c1 - (c1 - c0);
        if (s < 0 || w < 0) state.SkipWithError("ezdxf failed");
        // Start and write are timed in the same iteration, so both meet similar machine load. The
        // floor of one microsecond keeps noise from giving a zero or negative time.
        state.SetIterationTime(std::max(w - s, 1e-6));
    }
    CountChildCpu(state, cpu);
}
BENCHMARK(BM_Write_Ezdxf)->Unit(benchmark::kMillisecond)->Repetitions(5)->Iterations(1)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
    if (!RatioInitialize(&argc, argv)) return 1;
    if (!MakeScript()) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("Export to DXF 2000 vs ezdxf:", "BM_Export_Morvalen", "BM_Write_Ezdxf");
    // The error_code form does not throw when a file is absent, as after a failed or filtered-out
    // benchmark; that file is left out of the report. Adding 1 to the name skips its slash.
    for (const char* name : {"/ours.dxf", "/peer.dxf"}) {
        std::error_code ec;
        auto size = std::filesystem::file_size(g_dir + name, ec);
        if (!ec) std::printf("%s: %lld bytes\n", name + 1, static_cast<long long>(size));
    }
    std::filesystem::remove_all(g_dir);
    benchmark::Shutdown();
    return 0;
}
