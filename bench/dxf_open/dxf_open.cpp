// The DXF host on a 100 000-entity drawing written by ezdxf: Open with the
// model layout computed, and a 300 dpi metafile of the model, beside
// ezdxf.readfile (the interpreter's start and import taken off) and
// "ogrinfo -ro -al -so". The peers run as child processes; run the program
// pinned to one core (taskset -c 1), which the children inherit.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/benchratio.h"
#include "cadexchange/tdwg.h"

namespace {

// MakeFile fills both strings, and it has to succeed before a benchmark body runs, since each of
// them reads g_file. The folder holds the script and the drawing, and main's closing callback
// deletes it whole.
std::string g_dir;
std::string g_file;

constexpr int kEntities = 100000;

bool MakeFile() {
    g_dir = MakeBenchScratch("bench-dxf-");
    if (g_dir.empty()) return false;
    g_file = g_dir + "/big.dxf";
    std::string script = g_dir + "/make.py";
    FILE* f = std::fopen(script.c_str(), "w");
    if (!f) {
        std::perror(script.c_str());
        return false;
    }
    // The text is a printf format, so each percent sign meant for Python is doubled and only the
    // entity count is filled in. Entities stand on a grid of 400 to a row, with the kind taken
    // from i % 5 and the layer from i % 8: i = 401 gives x = 10, y = 10, a circle round (14, 14)
    // on L1. Each of the five kinds comes 20 000 times.
    std::fprintf(f,
                 "import ezdxf, math, sys\n"
                 "doc = ezdxf.new('R2000')\n"
                 "msp = doc.modelspace()\n"
                 "for i in range(8): doc.layers.add('L%%d' %% i, color=i + 1)\n"
                 "n = %d\n"
                 "for i in range(n):\n"
                 "    x = (i %% 400) * 10.0; y = (i // 400) * 10.0; a = {'layer': 'L%%d' %% (i %% 8)}\n"
                 "    k = i %% 5\n"
                 "    if k == 0: msp.add_line((x, y), (x + 8, y + 6), dxfattribs=a)\n"
                 "    elif k == 1: msp.add_circle((x + 4, y + 4), 3, dxfattribs=a)\n"
                 "    elif k == 2: msp.add_arc((x + 4, y + 4), 3, 10, 200, dxfattribs=a)\n"
                 "    elif k == 3: msp.add_lwpolyline([(x, y), (x + 5, y), (x + 5, y + 5, 0, 0, 0.4), (x, y + 5)], format='xyseb', dxfattribs=a)\n"
                 "    else: msp.add_text('T%%d' %% i, dxfattribs=dict(a, height=2, insert=(x, y)))\n"
                 "doc.saveas(sys.argv[1])\n",
                 kEntities);
    // Closing flushes the buffered text; the interpreter started next would otherwise read a
    // cut-off script.
    std::fclose(f);
    std::string cmd = "/usr/bin/python3 '" + script + "' '" + g_file + "'";
    if (std::system(cmd.c_str()) != 0) {
        std::fprintf(stderr, "ezdxf could not write the file\n");
        return false;
    }
    return true;
}

void BM_Open_Morvalen(benchmark::State& state) {
    for (auto _ : state) {
        // The object is built and destroyed inside the loop, so the time holds the reading, the
        // layout and the release of the drawing.
        CTDwg dwg(g_file.c_str(), "", nullptr, "", FALSE);
        dwg.InitLayout(0);
        if (!dwg.IsOpen()) state.SkipWithError("not opened");
        benchmark::DoNotOptimize(dwg.LayoutScale(0));
    }
}
BENCHMARK(BM_Open_Morvalen)->Unit(benchmark::kMillisecond)->Repetitions(5)->Iterations(1)->UseRealTime();

void BM_Render300_Morvalen(benchmark::State& state) {
    // Opening and layout stay outside the loop; only making and deleting the metafile are timed.
    CTDwg dwg(g_file.c_str(), "", nullptr, "", FALSE);
    dwg.InitLayout(0);
    // 400 units wide at 1/10 mm a unit: a 400 mm picture at 300 dpi.
    dwg.FitToSize(4000000, 0);
    for (auto _ : state) {
        HENHMETAFILE emf = dwg.CreateEmf(0, 0, CRect(0, 0, 0, 0), 300, 0);
        if (!emf) state.SkipWithError("no metafile");
        DeleteEnhMetaFile(emf);
    }
}
BENCHMARK(BM_Render300_Morvalen)->Unit(benchmark::kMillisecond)->Repetitions(5)->Iterations(1)->UseRealTime();

void BM_Readfile_Ezdxf(benchmark::State& state) {
    // The shell's single quotes enclose the Python code, so the path inside takes double quotes
    // and must contain neither kind.
    TimePeer(state, "/usr/bin/python3 -c 'import ezdxf; ezdxf.readfile(\"" + g_file + "\")'",
             "/usr/bin/python3 -c 'import ezdxf'", "ezdxf failed");
}
// The work happens in a child process, so the benchmark takes the time reported to it by hand
// instead of its own clock.
BENCHMARK(BM_Readfile_Ezdxf)->Unit(benchmark::kMillisecond)->Repetitions(5)->Iterations(1)->UseManualTime();

void BM_Ogrinfo(benchmark::State& state) {
    TimePeer(state, "ogrinfo -ro -al -so '" + g_file + "' >/dev/null 2>&1", "", "ogrinfo failed");
}
BENCHMARK(BM_Ogrinfo)->Unit(benchmark::kMillisecond)->Repetitions(5)->Iterations(1)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
    return RatioMain(
        argc, argv,
        [] {
            if (!MakeFile()) return false;
            PrintBenchFile(g_file, kEntities, "entities");
            return true;
        },
        [](const RatioReporter& reporter) {
            reporter.PrintRatio("Open with the model layout vs ogrinfo:", "BM_Open_Morvalen", "BM_Ogrinfo");
            reporter.PrintRatio("Open with the model layout vs ezdxf.readfile:", "BM_Open_Morvalen", "BM_Readfile_Ezdxf");
            // The names must match the registered functions. This ratio sets drawing an already
            // open file against reading one, so it does not compare like with like as the two
            // above do.
            reporter.PrintRatio("300 dpi render vs ezdxf.readfile:", "BM_Render300_Morvalen", "BM_Readfile_Ezdxf");
            std::filesystem::remove_all(g_dir);
        });
}
