// One redraw of the 3D orbit tool: a model of 100 000 line segments in 3D,
// read from a DXF file written by ezdxf, turned a little about its target and
// drawn through the OpenGL device at 1920 x 1200 into a memory DC (what the
// view's paint does while the tool is current), beside plain cairo stroking
// the same segments, projected through the same camera, onto an image of
// that size. Run it pinned to one core (taskset -c 1); Mesa's llvmpipe then
// renders with one thread too (LP_NUM_THREADS is set to 1 unless given).
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/benchratio.h"
#include "cadexchange/ddviewstate.h"
#include "cadexchange/tdwg.h"

namespace {

constexpr int kSegments = 100000;
constexpr int kW = 1920, kH = 1200;

struct Segment {
    double a[3], b[3];
};

std::string g_dir, g_file;
std::vector<Segment> g_segments;

// The same segments in memory and in the file: random directions and
// lengths of up to 40 units inside a 1000 x 1000 x 300 box.
bool MakeModel() {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> at(0, 1000), height(0, 300), step(-20, 20);
    for (int i = 0; i < kSegments; ++i) {
        Segment s{{at(rng), at(rng), height(rng)}, {}};
        for (int k = 0; k < 3; ++k) s.b[k] = s.a[k] + step(rng);
        g_segments.push_back(s);
    }
    g_dir = MakeBenchScratch("bench-orbit-");
    if (g_dir.empty()) return false;
    const std::string points = g_dir + "/segments.txt", script = g_dir + "/make.py";
    g_file = g_dir + "/model.dxf";
    FILE* f = std::fopen(points.c_str(), "w");
    if (!f) return false;
    for (const Segment& s : g_segments)
        std::fprintf(f, "%.17g %.17g %.17g %.17g %.17g %.17g\n", s.a[0], s.a[1], s.a[2], s.b[0], s.b[1], s.b[2]);
    std::fclose(f);
    f = std::fopen(script.c_str(), "w");
    if (!f) return false;
    std::fprintf(f,
                 "import ezdxf, sys\n"
                 "doc = ezdxf.new('R2000')\n"
                 "msp = doc.modelspace()\n"
                 "for line in open(sys.argv[1]):\n"
                 "    v = [float(t) for t in line.split()]\n"
                 "    msp.add_line(v[0:3], v[3:6], dxfattribs={'color': 7})\n"
                 "doc.saveas(sys.argv[2])\n");
    std::fclose(f);
    const std::string cmd = "/usr/bin/python3 '" + script + "' '" + points + "' '" + g_file + "'";
    if (std::system(cmd.c_str()) != 0) {
        std::fprintf(stderr, "ezdxf could not write the model\n");
        return false;
    }
    return true;
}

// The camera both sides draw through: looking down at the model from the
// south-west, the whole box in the field.
void SetCamera(OdGsView& view) {
    view.setView({-500, -500, 1200}, {500, 500, 150}, {0, 0, 1}, 1600, 1000, false);
    view.setMode(OdGsView::kWireframe);
}

void BM_OrbitRedraw_Morvalen(benchmark::State& state) {
    CTDwg dwg(g_file.c_str(), "", nullptr, "", FALSE);
    CDDViewState camera(&dwg, TRUE);
    if (!camera.m_pView) {
        state.SkipWithError("no OpenGL device");
        return;
    }
    camera.m_bOwnsOpenGL = FALSE;
    SetCamera(*camera.m_pView);
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bmp = CreateCompatibleBitmap(screen, kW, kH);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(bmp));
    for (auto _ : state) {
        camera.m_pView->orbit(0.01, 0.02);
        camera.GetFromView();
        if (!dwg.Draw3D(dc, 0, 0, kW, kH)) state.SkipWithError("the drawing failed");
    }
    SelectObject(dc, old);
    DeleteObject(reinterpret_cast<HGDIOBJ>(bmp));
    DeleteDC(dc);
}
BENCHMARK(BM_OrbitRedraw_Morvalen)->Unit(benchmark::kMillisecond)->Repetitions(5)->UseRealTime();

// Plain cairo: each segment projected through the camera (parallel, the
// field fitted into the image) and stroked one pixel wide.
void BM_OrbitRedraw_Cairo(benchmark::State& state) {
    OdGsView view;
    SetCamera(view);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kW, kH);
    cairo_t* cr = cairo_create(surface);
    cairo_set_line_width(cr, 1);
    for (auto _ : state) {
        view.orbit(0.01, 0.02);
        const OdGePoint3d p = view.position(), t = view.target(), u = view.upVector();
        double back[3] = {p.x - t.x, p.y - t.y, p.z - t.z};
        const double bl = std::sqrt(back[0] * back[0] + back[1] * back[1] + back[2] * back[2]);
        for (double& v : back) v /= bl;
        double right[3] = {u.y * back[2] - u.z * back[1], u.z * back[0] - u.x * back[2], u.x * back[1] - u.y * back[0]};
        const double rl = std::sqrt(right[0] * right[0] + right[1] * right[1] + right[2] * right[2]);
        for (double& v : right) v /= rl;
        const double up[3] = {back[1] * right[2] - back[2] * right[1], back[2] * right[0] - back[0] * right[2],
                              back[0] * right[1] - back[1] * right[0]};
        const double s = std::min(kW / view.fieldWidth(), kH / view.fieldHeight());
        auto x = [&](const double* q) {
            return kW / 2.0 + ((q[0] - t.x) * right[0] + (q[1] - t.y) * right[1] + (q[2] - t.z) * right[2]) * s;
        };
        auto y = [&](const double* q) {
            return kH / 2.0 - ((q[0] - t.x) * up[0] + (q[1] - t.y) * up[1] + (q[2] - t.z) * up[2]) * s;
        };
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        for (const Segment& g : g_segments) {
            cairo_move_to(cr, x(g.a), y(g.a));
            cairo_line_to(cr, x(g.b), y(g.b));
            cairo_stroke(cr);
        }
        cairo_surface_flush(surface);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}
BENCHMARK(BM_OrbitRedraw_Cairo)->Unit(benchmark::kMillisecond)->Repetitions(5)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    setenv("LP_NUM_THREADS", "1", 0);
    return RatioMain(
        argc, argv,
        [] {
            if (!MakeModel()) return false;
            PrintBenchFile(g_file, kSegments, "segments");
            return true;
        },
        [](const RatioReporter& reporter) {
            reporter.PrintRatio("Orbit redraw 1920 x 1200 vs cairo:", "BM_OrbitRedraw_Morvalen", "BM_OrbitRedraw_Cairo");
            std::filesystem::remove_all(g_dir);
        });
}
