// The acadhost program's window on a display, driven only from outside:
// xdotool gives the user's input, the screen is read back, and the history
// the program prints when its window is closed tells the view's centre and
// size. Started on the sample drawing its view shows the drawing's raster
// where the drawing puts it; the wheel zooms at the pointer (the point
// under it stays), a middle drag pans; "zoom" with points typed into the
// command line box zooms, Escape cancels it, Enter on the empty line repeats
// it; a plug-in's toolbar docks at the bottom, floats when dragged out by its
// gripper and docks again when its small window is dragged back. A script run
// in the window clicks points in the view and works a plug-in's dialog.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/imaging/imgkit.h"
#include "tests/platform/display/screenshot.h"
#include "tests/platform/display/xinput.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kViewW = 800, kViewH = 600;
// The command line box's row lies this far below the view's top (its
// history rows above it).
constexpr int kBoxRow = kViewH + 83;

struct Area {
    int x, y, width, height;
};

std::string ReadAll(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// Runs a program to its end; its exit code (-1 when it did not end normally).
int RunTool(std::vector<std::string> args, std::string* out = nullptr) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    char templ[] = "/tmp/acadhost-run-XXXXXX";
    int fd = mkstemp(templ);
    if (fd < 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fd, 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int rc = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    close(fd);
    if (out) *out = ReadAll(templ);
    unlink(templ);
    return rc;
}

int Xdo(std::vector<std::string> args, std::string* out = nullptr) {
    args.insert(args.begin(), "xdotool");
    return RunTool(args, out);
}

size_t Dark(const screenshot::Shot& s) {
    size_t n = 0;
    for (uint32_t p : s.px)
        if (((p >> 16) & 0xFF) < 96 && ((p >> 8) & 0xFF) < 96 && (p & 0xFF) < 96) ++n;
    return n;
}

// The share of pixels two shots have alike.
double Alike(const screenshot::Shot& a, const screenshot::Shot& b) {
    if (a.px.size() != b.px.size() || a.px.empty()) return 0;
    size_t same = 0;
    for (size_t i = 0; i < a.px.size(); ++i) same += a.px[i] == b.px[i];
    return double(same) / double(a.px.size());
}

// The view centre and size the history names after each "viewctr" and
// "viewsize" asked, in order.
struct ViewState {
    double x = 0, y = 0, size = 0;
};
std::vector<ViewState> ViewStates(const std::string& history) {
    std::vector<ViewState> out;
    std::istringstream in(history);
    ViewState cur;
    for (std::string line; std::getline(in, line);) {
        const std::string ctr = "Enter new value for VIEWCTR <", size = "Enter new value for VIEWSIZE <";
        if (line.rfind(ctr, 0) == 0) {
            std::sscanf(line.c_str() + ctr.size(), "%lf,%lf", &cur.x, &cur.y);
        } else if (line.rfind(size, 0) == 0) {
            cur.size = std::atof(line.c_str() + size.size());
            out.push_back(cur);
        }
    }
    return out;
}

// The drawing point under a view pixel's middle.
std::pair<double, double> Under(const ViewState& v, double px, double py) {
    const double unit = v.size / kViewH;
    return {v.x + (px + 0.5 - kViewW / 2.0) * unit, v.y - (py + 0.5 - kViewH / 2.0) * unit};
}

class AcadhostWindow : public ::testing::Test {
protected:
    void SetUp() override {
        if (!xinput::Available()) GTEST_SKIP() << "no display";
        std::string version;
        ASSERT_EQ(Xdo({"version"}, &version), 0) << "xdotool is not installed (scripts/install-deps installs it)";
        char templ[] = "/tmp/acadhost-window-XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        dir = templ;
        setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
        setenv("GSETTINGS_BACKEND", "memory", 1);
    }
    void TearDown() override {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        if (wm > 0) {
            kill(wm, SIGTERM);
            waitpid(wm, nullptr, 0);
        }
        std::error_code ec;
        if (!dir.empty()) fs::remove_all(dir, ec);
    }
    static std::string Program() { return std::string(MORVALEN_BINARY_DIR) + "/platform/acadhost/acadhost"; }
    static std::string Module() {
        return std::string(MORVALEN_BINARY_DIR) + "/tests/platform/acadhost/libacadhost_testmodule_ok.so";
    }
    // A window manager (its close is Alt+F4), up once it names itself on the root.
    bool StartWindowManager() {
        char name[] = "openbox", opt[] = "--sm-disable";
        char* argv[] = {name, opt, nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp(&wm, argv[0], &actions, nullptr, argv, environ) != 0) wm = 0;
        posix_spawn_file_actions_destroy(&actions);
        Display* d = XOpenDisplay(nullptr);
        const Atom check = d ? XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False) : None;
        bool ready = false;
        for (int i = 0; d && wm > 0 && i < 100 && !ready; ++i) {
            std::this_thread::sleep_for(100ms);
            Atom type = None;
            int format = 0;
            unsigned long n = 0, left = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, AnyPropertyType, &type, &format, &n,
                                   &left, &data) == Success)
                ready = n == 1;
            if (data) XFree(data);
        }
        if (d) XCloseDisplay(d);
        return ready;
    }
    // Starts the program on the sample drawing and waits for its view to show.
    void Start(std::vector<std::string> extra = {}) {
        std::vector<std::string> args{Program(), "--view", std::to_string(kViewW) + "x" + std::to_string(kViewH)};
        // Not the plug-in built beside the program: only the module a test names.
        if (std::find(extra.begin(), extra.end(), "--load") == extra.end()) extra.insert(extra.begin(), {"--load", ""});
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back(MORVALEN_ACAD_SAMPLE);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, (dir / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, (dir / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        for (int i = 0; i < 150 && frame.empty(); ++i) {
            std::string ids;
            if (Xdo({"search", "--onlyvisible", "--name", "^acadhost$"}, &ids) == 0 && !ids.empty())
                frame = ids.substr(0, ids.find('\n'));
            else std::this_thread::sleep_for(100ms);
        }
        ASSERT_FALSE(frame.empty()) << "no window; " << Stderr();
        for (int i = 0; i < 50; ++i) {
            int x = -1, y = -1;
            Position(frame, &x, &y);
            view = {x, y, kViewW, kViewH};
            screenshot::Shot s;
            if (x >= 0 && screenshot::Grab(view, &s) && Dark(s) > 1000) break;
            std::this_thread::sleep_for(100ms);
        }
        std::this_thread::sleep_for(500ms);
    }
    // A line typed into the command line box, ended by Enter (or by the key).
    void Type(const std::string& text, const char* key = "Return") {
        Xdo({"mousemove", std::to_string(view.x + 400), std::to_string(view.y + kBoxRow), "click", "1"});
        if (!text.empty()) Xdo({"type", "--delay", "10", text});
        Xdo({"key", key});
        std::this_thread::sleep_for(300ms);
    }
    // Asks the view's centre and size, for the history.
    void AskView() {
        Type("viewctr");
        Type("");
        Type("viewsize");
        Type("");
    }
    // A shot of the view once it stays the same for a moment.
    screenshot::Shot Settled() {
        screenshot::Shot last;
        screenshot::Grab(view, &last);
        for (int i = 0; i < 20; ++i) {
            std::this_thread::sleep_for(250ms);
            screenshot::Shot now;
            screenshot::Grab(view, &now);
            if (now.px == last.px) return now;
            last = now;
        }
        return last;
    }
    // A shot of the view once it differs from before (a loaded machine may
    // take a while) and then stays the same.
    screenshot::Shot Changed(const screenshot::Shot& before) {
        for (int i = 0; i < 100; ++i) {
            screenshot::Shot now;
            screenshot::Grab(view, &now);
            if (now.px != before.px) break;
            std::this_thread::sleep_for(100ms);
        }
        return Settled();
    }
    // Waits until the condition holds, up to ten seconds.
    template <class F>
    static bool Eventually(F f) {
        for (int i = 0; i < 100; ++i) {
            if (f()) return true;
            std::this_thread::sleep_for(100ms);
        }
        return f();
    }
    // Closes the window as the user does (Alt+F4 through the window manager)
    // and returns what the program printed; it ends with 0.
    std::string Close() {
        Xdo({"windowactivate", "--sync", frame});
        Xdo({"key", "alt+F4"});
        std::optional<int> code;
        for (int i = 0; i < 150 && !code; ++i) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            else std::this_thread::sleep_for(100ms);
        }
        EXPECT_TRUE(code.has_value()) << "the close left the program running";
        if (code) pid = 0;
        EXPECT_EQ(code.value_or(-1), 0) << Stderr();
        return ReadAll(dir / "stdout");
    }
    std::string Stderr() const { return ReadAll(dir / "stderr"); }
    static std::string Shown(const std::string& name) {
        std::string ids;
        Xdo({"search", "--onlyvisible", "--name", "^" + name + "$"}, &ids);
        return ids.substr(0, ids.find('\n'));
    }
    static std::string Geometry(const std::string& window, const std::string& key) {
        std::string geometry;
        Xdo({"getwindowgeometry", "--shell", window}, &geometry);
        std::istringstream in(geometry);
        for (std::string line; std::getline(in, line);)
            if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
        return {};
    }
    static int Height(const std::string& window) { return std::atoi(Geometry(window, "HEIGHT").c_str()); }
    // Where the window's inside lies on the screen (a window manager's frame
    // around it left out).
    static void Position(const std::string& window, int* x, int* y) {
        *x = *y = -1;
        Display* d = XOpenDisplay(nullptr);
        if (!d) return;
        ::Window child = 0;
        XTranslateCoordinates(d, ::Window(std::strtoul(window.c_str(), nullptr, 10)), DefaultRootWindow(d), 0, 0, x, y,
                              &child);
        XCloseDisplay(d);
    }

    fs::path dir;
    pid_t pid = 0, wm = 0;
    std::string frame;
    Area view{0, 0, kViewW, kViewH};
};

TEST_F(AcadhostWindow, TheViewShowsTheRasterTheWheelZoomsAtThePointerAndAMiddleDragPans) {
    ASSERT_TRUE(StartWindowManager()) << "no window manager (scripts/install-deps installs openbox)";
    Start();
    const screenshot::Shot first = Settled();
    EXPECT_GT(Dark(first), 3000u) << "the drawing is not shown";
    AskView();

    // Two notches of the wheel up at a point away from the middle.
    const int px = 200, py = 150;
    Xdo({"mousemove", std::to_string(view.x + px), std::to_string(view.y + py), "click", "4", "sleep", "0.2", "click", "4"});
    const screenshot::Shot zoomed = Changed(first);
    EXPECT_LT(Alike(first, zoomed), 0.95) << "the wheel changed nothing on screen";
    AskView();

    // A middle drag 100 pixels right and 50 down.
    std::vector<std::string> drag{"mousemove", std::to_string(view.x + 400), std::to_string(view.y + 300), "mousedown", "2"};
    for (int i = 1; i <= 10; ++i)
        drag.insert(drag.end(), {"mousemove", std::to_string(view.x + 400 + 10 * i), std::to_string(view.y + 300 + 5 * i),
                                 "sleep", "0.03"});
    drag.insert(drag.end(), {"mouseup", "2"});
    Xdo(drag);
    const screenshot::Shot panned = Changed(zoomed);
    EXPECT_LT(Alike(zoomed, panned), 0.95) << "the drag changed nothing on screen";
    AskView();

    const std::string history = Close();
    const std::vector<ViewState> v = ViewStates(history);
    ASSERT_EQ(v.size(), 3u) << history;
    // The raster where the drawing puts it: each dark view pixel lies on ink
    // of the sample's TIFF (1:1 millimetres at 200 dpi from the origin), and
    // most pixels over dense ink are dark (the frame of an unloaded image
    // alone would not be).
    {
        ImgPage tiff;
        ASSERT_EQ(ImgLoadFilePage(MORVALEN_ACAD_SAMPLE_TIFF, 0, 0, tiff), IMG_SUCCESS);
        std::vector<char> black(size_t(tiff.Width()) * size_t(tiff.Height()));
        for (int j = 0; j < tiff.Height(); ++j)
            for (int i = 0; i < tiff.Width(); ++i) {
                COLORREF c = tiff.GetPixelColor(i, j);
                if (c & IMG_PALETTE_INDEX) {
                    const RGBQUAD q = tiff.Palette()[c & 0xFF];
                    c = RGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
                }
                black[size_t(j) * size_t(tiff.Width()) + size_t(i)] = GetRValue(c) + GetGValue(c) + GetBValue(c) < 384;
            }
        const double perMm = 200 / 25.4, unit = v[0].size / kViewH;
        size_t dark = 0, onInk = 0, dense = 0, denseDark = 0;
        for (int y = 2; y < kViewH - 2; ++y)
            for (int x = 2; x < kViewW - 2; ++x) {
                const auto [mx, my] = Under(v[0], x, y);
                // The TIFF pixels this view pixel and its neighbours cover.
                const int tx = int(std::floor(mx * perMm)), ty = int(std::floor((tiff.Height() / perMm - my) * perMm));
                const int reach = int(std::ceil(unit * perMm * 1.5));
                int ink = 0, all = 0;
                for (int j = ty - reach; j <= ty + reach; ++j)
                    for (int i = tx - reach; i <= tx + reach; ++i) {
                        if (i < 0 || j < 0 || i >= tiff.Width() || j >= tiff.Height()) continue;
                        ++all;
                        ink += black[size_t(j) * size_t(tiff.Width()) + size_t(i)];
                    }
                const uint32_t p = first.At(view.x + x, view.y + y);
                const bool isDark = ((p >> 16) & 0xFF) < 96 && ((p >> 8) & 0xFF) < 96 && (p & 0xFF) < 96;
                if (isDark) {
                    ++dark;
                    onInk += ink > 0;
                }
                if (all > 0 && ink * 2 > all) {
                    ++dense;
                    denseDark += isDark;
                }
            }
        ASSERT_GT(dark, 0u);
        EXPECT_GT(double(onInk) / dark, 0.97) << "dark pixels where the raster has no ink";
        ASSERT_GT(dense, 100u);
        EXPECT_GT(double(denseDark) / dense, 0.8) << "the raster's ink is not shown";
    }
    EXPECT_NEAR(v[1].size, v[0].size / (1.25 * 1.25), 1e-6 * v[0].size) << "two notches zoom in by 1.25 each";
    const auto [bx, by] = Under(v[0], px, py);
    const auto [ax, ay] = Under(v[1], px, py);
    EXPECT_NEAR(ax, bx, 1e-6 * v[0].size) << "the point under the pointer moved";
    EXPECT_NEAR(ay, by, 1e-6 * v[0].size) << "the point under the pointer moved";
    const double unit = v[1].size / kViewH;
    EXPECT_NEAR(v[2].size, v[1].size, 1e-9 * v[1].size);
    EXPECT_NEAR(v[2].x, v[1].x - 100 * unit, 1e-6 * v[1].size) << "the drawing does not follow the drag";
    EXPECT_NEAR(v[2].y, v[1].y + 50 * unit, 1e-6 * v[1].size) << "the drawing does not follow the drag";
    EXPECT_EQ(Stderr(), "");
}

TEST_F(AcadhostWindow, ZoomWithTypedPointsEscapeCancelsAndEnterRepeats) {
    ASSERT_TRUE(StartWindowManager()) << "no window manager (scripts/install-deps installs openbox)";
    Start();
    const screenshot::Shot all = Settled();
    // Escape at the second corner: nothing happens.
    Type("zoom");
    Type("20,20");
    Type("", "Escape");
    const screenshot::Shot cancelled = Settled();
    EXPECT_GT(Alike(all, cancelled), 0.999) << "the cancelled zoom changed the view";
    // The window of the plate's lower left: larger on screen.
    Type("zoom");
    Type("20,20");
    Type("120,90");
    const screenshot::Shot window = Changed(all);
    EXPECT_LT(Alike(all, window), 0.97) << "the zoom window did not change the view";
    // Enter on the empty line zooms again: a window 10 units up and right.
    Type("");
    Type("30,30");
    Type("130,100");
    const screenshot::Shot moved = Changed(window);
    EXPECT_LT(Alike(window, moved), 0.97) << "the repeated zoom did not change the view";
    AskView();

    const std::string history = Close();
    EXPECT_NE(history.find("Specify opposite corner: *Cancel*\n"), std::string::npos) << history;
    EXPECT_NE(history.find("Command: \nSpecify corner of window or [Extents/Window]: 30,30\n"), std::string::npos)
        << "Enter did not repeat the zoom:\n" << history;
    const std::vector<ViewState> v = ViewStates(history);
    ASSERT_EQ(v.size(), 1u) << history;
    EXPECT_NEAR(v[0].x, 80, 1e-6);
    EXPECT_NEAR(v[0].y, 65, 1e-6);
    // 100 x 70 units in an 800 x 600 view: the width decides.
    EXPECT_NEAR(v[0].size, 100.0 * kViewH / kViewW, 1e-6);
    EXPECT_EQ(Stderr(), "");
}

TEST_F(AcadhostWindow, AScriptsClicksInTheViewAnswerPointsAndItsDialogLinesWorkARealDialog) {
    // The script runs in the window: its clicks are pointer input in view
    // pixels, queued (a plug-in's message hook takes the first before the
    // view sees it), and a plug-in's dialog is a real one on the screen.
    const fs::path script = dir / "clicks.scr";
    std::ofstream(script) << "viewctr\n\nviewsize\n\nqent_view\nzoom\n!click 30 40\n!click 100 120\n"
                             "!click 500 420 shift\nviewctr\n\nviewsize\n\n"
                             "qent_dlg\n!set 102 typed by the script\n!set 104 1\n!press OK\n";
    std::string out;
    ASSERT_EQ(RunTool({Program(), "--view", "800x600", "--load", Module(), "--script", script.string(), MORVALEN_ACAD_SAMPLE},
                      &out),
              0)
        << out;
    const std::vector<ViewState> v = ViewStates(out);
    ASSERT_EQ(v.size(), 2u) << out;
    const auto [ax, ay] = Under(v[0], 100, 120);
    const auto [bx, by] = Under(v[0], 500, 420);
    EXPECT_NEAR(v[1].x, (ax + bx) / 2, 1e-6 * v[0].size) << out;
    EXPECT_NEAR(v[1].y, (ay + by) / 2, 1e-6 * v[0].size) << out;
    EXPECT_NEAR(v[1].size, std::max(ay - by, (bx - ax) * kViewH / kViewW), 1e-6 * v[0].size) << out;
    EXPECT_NE(out.find("view: 800x600 in the active child\n"), std::string::npos) << out;
    EXPECT_NE(out.find("hook: press 30,40 on the view\n"), std::string::npos) << out;
    EXPECT_NE(out.find("dlg: 1 typed by the script 1\n"), std::string::npos) << out;
}

TEST_F(AcadhostWindow, APlugInsToolbarDocksAtTheBottomFloatsWhenDraggedOutAndDocksAgain) {
    // No window manager: the frame lies where the program put it, and the
    // small window of a floating bar is moved by its own caption.
    Start({"--load", Module()});
    const int height = Height(frame);
    ASSERT_GE(height, kViewH + 60);
    // The frame's bottom left corner: the command line box's prompt, or a
    // docked bar's gripper and first button.
    const Area bottom{view.x, view.y + height - 26, 40, 26};
    auto strip = [&] {
        screenshot::Shot s;
        screenshot::Grab(bottom, &s);
        return s;
    };
    const screenshot::Shot without = strip();
    Type("qent_bar");
    Eventually([&] { return Alike(without, strip()) < 0.9; });
    std::this_thread::sleep_for(300ms);
    const screenshot::Shot with = strip();
    EXPECT_LT(Alike(without, with), 0.9) << "no bar shown at the frame's bottom";
    {
        screenshot::Shot grip;
        screenshot::Grab(Area{bottom.x, bottom.y, 12, 26}, &grip);
        EXPECT_GT(screenshot::Ink(grip), 4u) << "no gripper at the bar's left";
    }
    EXPECT_EQ(Height(frame), height) << "the frame changed its size";

    auto drag = [&](int x0, int y0, int x1, int y1) {
        std::vector<std::string> a{"mousemove", std::to_string(x0), std::to_string(y0), "mousedown", "1"};
        for (int i = 1; i <= 12; ++i)
            a.insert(a.end(), {"mousemove", std::to_string(x0 + (x1 - x0) * i / 12), std::to_string(y0 + (y1 - y0) * i / 12),
                               "sleep", "0.03"});
        a.insert(a.end(), {"mouseup", "1"});
        Xdo(a);
        std::this_thread::sleep_for(600ms);
    };
    // Dragged out by its gripper into the view: a small window of its own.
    const int gx = bottom.x + 4, gy = bottom.y + 13;
    drag(gx, gy, view.x + 300, view.y + 200);
    Eventually([&] { return !Shown("Test bar").empty(); });
    const std::string small = Shown("Test bar");
    ASSERT_FALSE(small.empty()) << "the bar does not float";
    EXPECT_TRUE(Eventually([&] { return Alike(without, strip()) > 0.99; })) << "the bar's row stayed";
    int sx = 0, sy = 0;
    Position(small, &sx, &sy);
    EXPECT_NEAR(sx, view.x + 300 - (gx - bottom.x), 8) << "the small window is not where the bar was let go";
    EXPECT_NEAR(sy, view.y + 200 - 13, 12);

    // Its small window dragged by the caption to the frame's bottom edge: docked again.
    drag(sx + 10, sy + 6, view.x + 200, view.y + height - 8);
    EXPECT_TRUE(Eventually([&] { return Shown("Test bar").empty(); })) << "still floating";
    Eventually([&] { return Alike(with, strip()) > 0.99; });
    EXPECT_GT(Alike(with, strip()), 0.99) << "not docked at the bottom again";
    EXPECT_EQ(Stderr(), "");
}

}  // namespace
