// The real program on a display, driven only from outside: xdotool sends the
// X input, the screen is read back, nothing calls into the program.
// Started on a 1-bit scan made here (white with a black frame) with the pen as
// the first tool, its window shows the ribbon, the status bar and the scan; a
// drag across the view draws a line, Ctrl+S writes the side-car beside the
// scan (the scan unchanged), the window manager's close ends the program, and
// started on the side-car it shows the line in the same place. A second run
// opens the sample through Ctrl+O and the open dialog and saves it through the
// key tips Alt, F, A and the save dialog. A right click in the view shows the
// tool's menu at the click; two documents are two tabs above the view, and a
// click on a tab shows its document. A minimised ribbon panel opens whole on
// each click and closes when one of its commands runs. Ctrl+P prints the
// drawing to a PDF through the print dialog. A page number typed into the
// status bar's page box shows that page of a 3-page scan. The pointer on
// ribbon buttons shows their tips and their prompts in the status bar. Select
// Area shows its own cursor over the view. The start vectorization dialog's
// colour list shows its check boxes, and a click unchecks one.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "platform/winapi/settingsstore.h"
#include "tests/app/apptest.h"
#include "tests/app/programrun.h"
#include "tests/app/screenpictures.h"
#include "tests/app/xdotool.h"
#include "tests/platform/display/screenshot.h"
#include "tests/platform/display/xinput.h"

#include <X11/extensions/Xfixes.h>

#include <optional>
#include <sstream>

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Area {
    int x, y, width, height;
};

using apptest::WriteFramedScan;

size_t Dark(const screenshot::Shot& s) {
    size_t n = 0;
    for (uint32_t p : s.px)
        if (((p >> 16) & 0xFF) < 64 && ((p >> 8) & 0xFF) < 64 && (p & 0xFF) < 64) ++n;
    return n;
}

bool Grab(const Area& a, screenshot::Shot* shot) { return screenshot::Grab(a, shot); }

// The dark pixels of a shot that are dark in the other too, against those of
// the first.
double DarkKept(const screenshot::Shot& first, const screenshot::Shot& then) {
    auto dark = [](uint32_t p) { return ((p >> 16) & 0xFF) < 64 && ((p >> 8) & 0xFF) < 64 && (p & 0xFF) < 64; };
    size_t was = 0, kept = 0;
    for (size_t i = 0; i < first.px.size() && i < then.px.size(); ++i)
        if (dark(first.px[i])) {
            ++was;
            if (dark(then.px[i])) ++kept;
        }
    return was ? double(kept) / double(was) : 0;
}

// The share of pixels two shots of one area have alike.
double Alike(const screenshot::Shot& a, const screenshot::Shot& b) {
    if (a.px.size() != b.px.size() || a.px.empty()) return 0;
    size_t same = 0;
    for (size_t i = 0; i < a.px.size(); ++i) same += a.px[i] == b.px[i];
    return double(same) / double(a.px.size());
}

using xdotest::RunTool;
using xdotest::WaitForWindow;
using xdotest::Xdo;
using xdotest::ShownWindows;
using xdotest::WaitForFile;
using xdotest::WindowManager;

std::string Sha256(const fs::path& file) {
    std::string out;
    RunTool({"sha256sum", file.string()}, &out);
    return out.substr(0, out.find(' '));
}

// The cursor the server shows now, as ARGB.
struct Cursor {
    int width = 0, height = 0, xhot = 0, yhot = 0;
    std::vector<uint32_t> px;
};

bool ReadCursor(Cursor* out) {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return false;
    int event = 0, error = 0;
    XFixesCursorImage* img = XFixesQueryExtension(d, &event, &error) ? XFixesGetCursorImage(d) : nullptr;
    if (img) {
        out->width = img->width;
        out->height = img->height;
        out->xhot = img->xhot;
        out->yhot = img->yhot;
        out->px.clear();
        for (size_t i = 0; i < size_t(img->width) * size_t(img->height); ++i) out->px.push_back(uint32_t(img->pixels[i]));
        XFree(img);
    }
    XCloseDisplay(d);
    return img != nullptr;
}

class Program : public programrun::ProgramOnDisplay {
protected:
    // Waits until the area holds at least n dark pixels.
    bool WaitForDark(const Area& a, size_t n, int seconds) {
        for (int i = 0; i < seconds * 10; ++i) {
            screenshot::Shot s;
            if (Grab(a, &s) && Dark(s) >= n) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    bool EnterPath(const char* title, const std::string& path, bool selectAll) {
        return xdotest::EnterPath(title, path, selectAll);
    }
    // Waits for the main window: the ribbon's tab row and the window's top
    // rows are drawn (the empty screen is black); then for its first paint.
    bool WaitForMainWindow() {
        bool shown = false;
        for (int i = 0; i < 200 && !shown; ++i) {
            screenshot::Shot s;
            shown = Grab(kRibbon, &s) && s.px.size() - Dark(s) > 20000;
            if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        return shown;
    }
    // Waits until a shot of the area stays the same for half a second.
    screenshot::Shot Settled(const Area& a, int seconds = 10) {
        screenshot::Shot last;
        Grab(a, &last);
        for (int i = 0; i < seconds * 2; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            screenshot::Shot now;
            Grab(a, &now);
            if (now.px == last.px) return now;
            last = now;
        }
        return last;
    }
    static constexpr Area kRibbon{0, 0, 700, 120};
    // The view below the ribbon.
    static constexpr Area kView{60, 140, 640, 560};
};

TEST_F(Program, TheScanTakesAPenLineIsSavedBesideItClosesAndOpensAgainWithTheLine) {
    // The pen is the first tool of every opened drawing.
    CSettingsStore::ForCurrentUser()->SetInt("Software\\Qentara\\Morvalen 7\\ProgramDefault", "InitialTool", 9);
    const fs::path scan = env->Files() / "framed.tif";
    WriteFramedScan(scan, 800, 600, 6);
    const std::string scanSum = Sha256(scan);
    ASSERT_EQ(scanSum.size(), 64u);
    Start({scan.string()});
    ASSERT_TRUE(WaitForMainWindow()) << "no main window";
    ASSERT_EQ(env->TempFiles().size(), 1u) << "the temporary file of the running program";
    // The scan: its black frame lies in the view, whose inside is white.
    screenshot::Shot before;
    ASSERT_TRUE(Grab(kView, &before));
    EXPECT_GT(Dark(before), 300u) << "the scan's frame is not shown";
    const Area band{200, 400, 300, 40};
    screenshot::Shot bandBefore;
    ASSERT_TRUE(Grab(band, &bandBefore));
    EXPECT_EQ(Dark(bandBefore), 0u);
    // A drag across the middle of the scan with the pen.
    std::vector<std::string> drag{"mousemove", "220", "420", "sleep", "0.2", "mousedown", "1"};
    for (int x = 230; x <= 480; x += 10)
        drag.insert(drag.end(), {"mousemove", std::to_string(x), "420", "sleep", "0.02"});
    drag.insert(drag.end(), {"mouseup", "1"});
    ASSERT_EQ(Xdo(drag), 0);
    ASSERT_TRUE(WaitForDark(band, 100, 5)) << "the drag drew no line";
    const screenshot::Shot line = Settled(band);

    // Ctrl+S saves the markup beside the scan: a zip an independent reader
    // takes, and the scan itself unchanged. (xdotool lets go of Ctrl at once:
    // the key counts with the Ctrl it was pressed with.)
    ASSERT_EQ(Xdo({"key", "ctrl+s"}), 0);
    const fs::path sideCar = env->Files() / "framed.tif.QZJ";
    ASSERT_TRUE(WaitForFile(sideCar, 5)) << "Ctrl+S wrote no " << sideCar;
    EXPECT_EQ(RunTool({"unzip", "-tq", sideCar.string()}), 0) << "the side-car is no sound zip";
    EXPECT_EQ(Sha256(scan), scanSum) << "saving changed the scan";

    // The window manager's close (Alt+F4 on the active window) ends the
    // program with 0 and takes its temporary file with it.
    {
        WindowManager wm;
        ASSERT_TRUE(wm.Ready()) << "no window manager (scripts/install-deps installs openbox)";
        const std::string window = WaitForWindow("framed", 10);
        ASSERT_FALSE(window.empty()) << "the main window has no name with the document's";
        EXPECT_EQ(Xdo({"windowactivate", "--sync", window}), 0);
        EXPECT_EQ(Xdo({"key", "alt+F4"}), 0);
        const std::optional<int> code = WaitForEnd(15);
        ASSERT_TRUE(code.has_value()) << "the close left the program running";
        EXPECT_EQ(*code, 0) << Stderr();
        EXPECT_TRUE(env->TempFiles().empty()) << "the temporary file outlived the program";
    }

    // Started on the side-car, the scan shows with the line where it was.
    Start({sideCar.string()});
    ASSERT_TRUE(WaitForMainWindow()) << "no main window for the side-car";
    ASSERT_TRUE(WaitForDark(band, 100, 10)) << "the line is not shown";
    const screenshot::Shot again = Settled(band);
    EXPECT_GT(DarkKept(line, again), 0.9) << "the line moved";
    EXPECT_GT(DarkKept(again, line), 0.9) << "the line moved";
    screenshot::Shot frame;
    ASSERT_TRUE(Grab(kView, &frame));
    EXPECT_GT(DarkKept(before, frame), 0.9) << "the scan's frame moved";
}

TEST_F(Program, TheSampleOpensThroughTheOpenDialogAndIsSavedAsThroughTheKeyTips) {
    const fs::path sample = env->Files() / "sample.qzj";
    fs::copy_file(MORVALEN_SAMPLE, sample);
    const fs::path saved = env->Files() / "a.qzj";
    Start({});
    ASSERT_TRUE(WaitForMainWindow()) << "no main window";
    screenshot::Shot empty;
    ASSERT_TRUE(Grab(kView, &empty));
    // The keyboard goes where the pointer is (there is no window manager).
    ASSERT_EQ(Xdo({"mousemove", "400", "400"}), 0);

    // Ctrl+O and the native dialog: the path typed into its location field.
    ASSERT_EQ(Xdo({"key", "ctrl+o"}), 0);
    ASSERT_FALSE(WaitForWindow("^Open$", 10).empty()) << "Ctrl+O opened no dialog; " << ShownWindows();
    ASSERT_TRUE(EnterPath("^Open$", sample.string(), false)) << "the open dialog stayed; " << ShownWindows();
    // A program kept busy by a loaded machine can leave the screen as it was
    // for longer than the settling takes: the drawing's ink comes first.
    EXPECT_TRUE(WaitForDark(kView, 2000, 20)) << "the sample's drawing is not shown";
    const screenshot::Shot opened = Settled(kView);
    EXPECT_LT(Alike(empty, opened), 0.98) << "the sample is not shown";
    EXPECT_GT(Dark(opened), 500u) << "the sample's drawing is not shown";

    // Alt shows the key tips, F opens the backstage view, A its Save As.
    ASSERT_EQ(Xdo({"key", "alt"}), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_EQ(Xdo({"key", "f"}), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    ASSERT_EQ(Xdo({"key", "a"}), 0);
    ASSERT_FALSE(WaitForWindow("^Save As$", 10).empty()) << "Alt, F, A opened no save dialog; " << ShownWindows();
    // The name field holds the proposed name: the typed path replaces it.
    ASSERT_TRUE(EnterPath("^Save As$", saved.string(), true)) << "the save dialog stayed; " << ShownWindows();
    ASSERT_TRUE(WaitForFile(saved, 10)) << "Save As wrote no " << saved;
    EXPECT_EQ(RunTool({"unzip", "-tq", saved.string()}), 0) << "a.qzj is no sound zip";
    // The saved container holds the sample's raster and its markup.
    std::string inSample, inSaved;
    ASSERT_EQ(RunTool({"unzip", "-p", sample.string()}, &inSample), 0);
    ASSERT_EQ(RunTool({"unzip", "-p", saved.string()}, &inSaved), 0);
    auto count = [](const std::string& text, const std::string& what) {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count(inSaved, "<Entity>"), count(inSample, "<Entity>"));
    EXPECT_EQ(count(inSaved, "<Raster "), 1u);
    Stop();

    // Opened again, a.qzj shows what the sample showed.
    Start({saved.string()});
    ASSERT_TRUE(WaitForMainWindow()) << "no main window for a.qzj";
    EXPECT_TRUE(WaitForDark(kView, 2000, 20)) << "a.qzj shows no drawing";
    const screenshot::Shot reopened = Settled(kView);
    EXPECT_GT(Alike(opened, reopened), 0.99) << "a.qzj does not show the sample";
}

// The rows of a shot that hold dark pixels, as bands of neighbouring rows:
// the lines of text a menu shows.
std::vector<std::pair<int, int>> InkBands(const screenshot::Shot& s) {
    std::vector<std::pair<int, int>> bands;
    for (int y = 0; y < s.h; ++y) {
        bool ink = false;
        for (int x = 0; x < s.w && !ink; ++x) {
            const uint32_t p = s.px[static_cast<size_t>(y) * s.w + x];
            ink = ((p >> 16) & 0xFF) < 100 && ((p >> 8) & 0xFF) < 100 && (p & 0xFF) < 100;
        }
        if (!ink) continue;
        if (!bands.empty() && bands.back().second == y - 1) bands.back().second = y;
        else bands.emplace_back(y, y);
    }
    return bands;
}

// The leftmost column of a shot with a dark pixel; -1 for none.
int FirstInkColumn(const screenshot::Shot& s) {
    for (int x = 0; x < s.w; ++x)
        for (int y = 0; y < s.h; ++y) {
            const uint32_t p = s.px[static_cast<size_t>(y) * s.w + x];
            if (((p >> 16) & 0xFF) < 100 && ((p >> 8) & 0xFF) < 100 && (p & 0xFF) < 100) return x;
        }
    return -1;
}

TEST_F(Program, ARightClickInTheViewShowsTheToolsMenuAtTheClick) {
    // The zoom tool (every drawing's first tool here) offers its own items
    // above the edit commands.
    CSettingsStore::ForCurrentUser()->SetInt("Software\\Qentara\\Morvalen 7\\ProgramDefault", "InitialTool", 13);
    const fs::path sample = env->Files() / "sample.qzj";
    fs::copy_file(MORVALEN_SAMPLE, sample);
    Start({sample.string()});
    ASSERT_TRUE(WaitForMainWindow()) << "no main window";
    const screenshot::Shot shown = Settled(kView);
    // A blank part of the drawing, well right of the window's middle, so
    // that a menu placed at a fraction of the click's x would show apart.
    const int x = 690, y = 240;
    const Area below{x, y, 120, 180}, left{x * 3 / 4 - 30, y, 120, 180};
    screenshot::Shot blank, leftBefore;
    ASSERT_TRUE(Grab(below, &blank));
    ASSERT_TRUE(Grab(left, &leftBefore));
    ASSERT_EQ(Dark(blank), 0u) << "the place of the click is not blank";

    ASSERT_EQ(Xdo({"mousemove", std::to_string(x), std::to_string(y), "sleep", "0.3", "click", "3"}), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    const screenshot::Shot menu = Settled(below, 3);
    // Its items' text, one line each, starts at the click: Zoom out, Zoom
    // all, Pan (the edit commands are greyed without a selection).
    const std::vector<std::pair<int, int>> lines = InkBands(menu);
    EXPECT_GE(lines.size(), 3u) << "no menu's lines of text below the click";
    EXPECT_LE(lines.size(), 8u);
    for (const auto& [top, bottom] : lines) EXPECT_LE(bottom - top, 16) << "a line of text is too high";
    const int column = FirstInkColumn(menu);
    EXPECT_GE(column, 0);
    EXPECT_LT(column, 50) << "the menu's text does not start at the click";
    screenshot::Shot leftDuring;
    ASSERT_TRUE(Grab(left, &leftDuring));
    EXPECT_GT(Alike(leftBefore, leftDuring), 0.99) << "something showed left of the click";

    // Down marks the first item, Return runs it: the drawing is zoomed out.
    ASSERT_EQ(Xdo({"key", "Down"}), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(Xdo({"key", "Return"}), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const screenshot::Shot zoomed = Settled(kView);
    EXPECT_LT(Alike(shown, zoomed), 0.97) << "the menu's first item did not zoom out";
    screenshot::Shot gone;
    ASSERT_TRUE(Grab(below, &gone));
    EXPECT_LT(InkBands(gone).size(), 3u) << "the menu stayed";
}

// The columns of the screen row y (from x0 to x1) whose pixel has the colour.
std::pair<int, int> RunOf(uint32_t colour, int y, int x0, int x1) {
    screenshot::Shot s;
    if (!screenshot::Grab(Area{x0, y, x1 - x0, 1}, &s)) return {-1, -1};
    int first = -1, last = -1;
    for (int x = 0; x < s.w; ++x)
        if (s.px[static_cast<size_t>(x)] == colour) {
            if (first < 0) first = x0 + x;
            last = x0 + x;
        }
    return {first, last};
}

TEST_F(Program, TheDocumentsAreTabsWithTheirTitlesAndAClickOnATabActivatesItsDocument) {
    const fs::path scan = env->Files() / "framed.tif";
    WriteFramedScan(scan, 800, 600, 6);
    const fs::path sample = env->Files() / "sample.qzj";
    fs::copy_file(MORVALEN_SAMPLE, sample);
    Start({scan.string() + ";" + sample.string()});
    ASSERT_TRUE(WaitForMainWindow()) << "no main window";
    const std::string window = WaitForWindow("Morvalen", 10);
    ASSERT_FALSE(window.empty());
    auto caption = [&] {
        std::string name;
        Xdo({"getwindowname", window}, &name);
        return name.substr(0, name.find('\n'));
    };
    EXPECT_EQ(caption(), "sample.qzj - Morvalen 7") << "the last opened document is not the active one";

    // The tab row below the ribbon: the active tab, the sample's, carries the
    // accent line on its top.
    constexpr uint32_t kAccent = 0x0094CE;
    int row = -1;
    std::pair<int, int> active{-1, -1};
    for (int y = 120; y < 180 && row < 0; ++y)
        if ((active = RunOf(kAccent, y, 60, 1000)).first >= 0) row = y;
    ASSERT_GE(row, 0) << "no tab row";
    const int middle = row + 11;
    // Its label: dark text inside the tab.
    screenshot::Shot label;
    ASSERT_TRUE(Grab(Area{active.first, row + 4, active.second - active.first, 16}, &label));
    EXPECT_GT(Dark(label), 40u) << "the active tab shows no label";
    // The scan's tab lies left of it; a click there makes the scan active.
    ASSERT_GT(active.first, 100);
    const int scanTab = active.first - 40;
    const screenshot::Shot sampleView = Settled(kView);
    ASSERT_EQ(Xdo({"mousemove", std::to_string(scanTab), std::to_string(middle), "sleep", "0.2", "click", "1"}), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    EXPECT_EQ(caption(), "framed.tif - Morvalen 7") << "the click did not activate the scan";
    const std::pair<int, int> now = RunOf(kAccent, row, 60, 1000);
    EXPECT_GE(now.first, 0);
    EXPECT_LT(now.second, active.first) << "the clicked tab is not the active one";
    EXPECT_LE(now.first, scanTab);
    EXPECT_GE(now.second, scanTab);
    const screenshot::Shot scanView = Settled(kView);
    EXPECT_LT(Alike(sampleView, scanView), 0.9) << "the view still shows the sample";

    // Back to the sample through its tab, right of the scan's.
    ASSERT_EQ(Xdo({"mousemove", std::to_string(now.second + 40), std::to_string(middle), "sleep", "0.2", "click", "1"}), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    EXPECT_EQ(caption(), "sample.qzj - Morvalen 7");
    EXPECT_GT(Alike(sampleView, Settled(kView)), 0.98) << "the view does not show the sample again";
}

// A 3-page scan: "2" typed into the status bar's page box and Return show the
// second page (its frame is much wider than the first's) and the caption
// reads "(2-3)".
TEST_F(Program, APageNumberTypedIntoThePageBoxShowsThatPageAndTheTitleFollows) {
    const fs::path scan = env->Files() / "three.tif";
    apptest::WriteFramedPages(scan, 800, 600, {6, 60, 6});
    Start({scan.string()});
    ASSERT_TRUE(WaitForMainWindow()) << "no main window";
    const std::string window = WaitForWindow("Morvalen", 10);
    ASSERT_FALSE(window.empty());
    auto caption = [&] {
        std::string name;
        Xdo({"getwindowname", window}, &name);
        return name.substr(0, name.find('\n'));
    };
    EXPECT_EQ(caption(), "three.tif (1-3) - Morvalen 7");
    ASSERT_TRUE(WaitForDark(kView, 300, 10)) << "the first page is not shown";
    const size_t first = Dark(Settled(kView));
    // The page box's edit field: the one wide white field in the status
    // bar's row at the window's bottom.
    std::string geometry;
    ASSERT_EQ(Xdo({"getwindowgeometry", "--shell", window}, &geometry), 0);
    auto value = [&](const std::string& key) {
        const size_t at = geometry.find(key + "=");
        return at == std::string::npos ? -1 : std::atoi(geometry.c_str() + at + key.size() + 1);
    };
    const int width = value("WIDTH"), height = value("HEIGHT");
    ASSERT_GT(width, 0);
    ASSERT_GT(height, 0);
    int fieldX = -1, fieldY = -1;
    for (int y = height - 4; y > height - 40 && fieldX < 0; --y) {
        screenshot::Shot row;
        if (!Grab(Area{0, y, width, 1}, &row)) continue;
        for (int x = 0, run = 0; x < row.w && fieldX < 0; ++x) {
            run = (row.px[static_cast<size_t>(x)] & 0xFFFFFF) == 0xFFFFFF ? run + 1 : 0;
            if (run == 25) fieldX = x - 12, fieldY = y;
        }
    }
    ASSERT_GE(fieldX, 0) << "no page box in the status bar";
    ASSERT_EQ(Xdo({"mousemove", std::to_string(fieldX), std::to_string(fieldY), "sleep", "0.2", "click", "1"}), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(Xdo({"key", "ctrl+a"}), 0);
    ASSERT_EQ(Xdo({"type", "2"}), 0);
    ASSERT_EQ(Xdo({"key", "Return"}), 0);
    std::string now;
    for (int i = 0; i < 50 && (now = caption()) != "three.tif (2-3) - Morvalen 7"; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(now, "three.tif (2-3) - Morvalen 7");
    EXPECT_TRUE(WaitForDark(kView, first * 3, 10)) << "the second page's wide frame is not shown";
    EXPECT_EQ(Stderr(), "");
}

// A drawing with a paper layout, written by ezdxf: the view shows the model's
// lines and, below the view, a row of page tabs whose first, "Model", is
// active; a click on the second makes it the active tab and shows the layout.
TEST_F(Program, ADrawingsLayoutsAreTabsBelowTheViewAndATabShowsItsLayout) {
    const fs::path dxf = env->Files() / "plan.dxf";
    ASSERT_EQ(RunTool({"/usr/bin/python3", "-c",
                       "import ezdxf,sys\nd=ezdxf.new('R2010')\nm=d.modelspace()\nm.add_line((0,0),(100,50))\n"
                       "m.add_circle((50,25),20)\nd.layouts.get('Layout1').add_line((0,0),(200,100))\nd.saveas(sys.argv[1])",
                       dxf.string()}),
              0)
        << "ezdxf could not write the drawing";
    Start({dxf.string()});
    ASSERT_TRUE(WaitForMainWindow()) << "no main window";
    EXPECT_TRUE(WaitForDark(kView, 300, 10)) << "the model's lines are not drawn";
    // The page tabs: the active one carries the accent line along its bottom.
    constexpr uint32_t kAccent = 0x0094CE;
    int row = -1;
    std::pair<int, int> active{-1, -1};
    for (int y = 767; y > 600 && row < 0; --y)
        if ((active = RunOf(kAccent, y, 60, 600)).first >= 0) row = y;
    ASSERT_GE(row, 0) << "no page tabs below the view";
    EXPECT_LT(active.first, 120) << "the first tab is not the active one";
    const screenshot::Shot model = Settled(kView);
    const int middle = row - 10;
    ASSERT_EQ(Xdo({"mousemove", std::to_string(active.second + 30), std::to_string(middle), "sleep", "0.2", "click", "1"}), 0);
    std::pair<int, int> now = active;
    for (int i = 0; i < 50 && now.first <= active.second; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        now = RunOf(kAccent, row, 60, 600);
    }
    EXPECT_GT(now.first, active.second) << "the clicked tab is not the active one";
    // (the same view settled twice is alike in every pixel; the layout's
    // paper over a mostly white ground leaves about a tenth different)
    EXPECT_LT(Alike(model, Settled(kView)), 0.95) << "the view still shows the model";
}

}  // namespace

namespace {

// The desktop's open verb while the program runs: a second start with
// "-dde" and a file hands the file to the first and ends with 0; the first
// shows it.
TEST_F(Program, ASecondStartWithDdeAndAFileEndsAtOnceAndTheFirstShowsIt) {
    Start({});
    ASSERT_TRUE(WaitForMainWindow()) << "no main window";
    screenshot::Shot empty;
    ASSERT_TRUE(Grab(kView, &empty));
    const size_t darkBefore = Dark(empty);
    const fs::path scan = env->Files() / "handed over.tif";
    WriteFramedScan(scan, 800, 600, 6);
    const fs::path second = env->root / "second";
    fs::create_directory(second);
    const apptest::Outcome run = apptest::RunProgram(second, {"-dde", scan.string()});
    EXPECT_EQ(run.status, 0) << run.err;
    // Only the first program runs: its view shows the scan's frame.
    EXPECT_TRUE(WaitForDark(kView, darkBefore + 300, 10)) << "the first program does not show the file; "
                                                         << ShownWindows();
    EXPECT_FALSE(WaitForEnd(1).has_value());
}

// The main windows of the program shown now.
size_t MainWindowCount() {
    std::string ids;
    Xdo({"search", "--onlyvisible", "--name", "Morvalen"}, &ids);
    size_t n = 0;
    std::istringstream in(ids);
    for (std::string id; std::getline(in, id);) n += !id.empty();
    return n;
}

// The open verb while File, Open is up (a native dialog: the program's queue
// does not run meanwhile): the second start hears "busy" at once, says so and
// ends without a window of its own; the first does not open the file when
// the dialog closes. Offered again after that, the file opens once.
TEST_F(Program, TheOpenVerbDuringTheOpenDialogIsBusyAtOnceAndTheFileOpensOnlyWhenOfferedAgain) {
    WindowManager wm;
    ASSERT_TRUE(wm.Ready()) << "no window manager (scripts/install-deps installs openbox)";
    Start({});
    ASSERT_TRUE(WaitForMainWindow()) << "no main window";
    const std::string frame = WaitForWindow("Morvalen", 10);
    ASSERT_FALSE(frame.empty()) << ShownWindows();
    screenshot::Shot empty;
    ASSERT_TRUE(Grab(kView, &empty));
    const size_t darkBefore = Dark(empty);
    const fs::path scan = env->Files() / "offered.tif";
    WriteFramedScan(scan, 800, 600, 6);
    const fs::path second = env->root / "second";
    fs::create_directory(second);

    ASSERT_EQ(Xdo({"windowactivate", "--sync", frame}), 0);
    ASSERT_EQ(Xdo({"key", "ctrl+o"}), 0);
    const std::string dialog = WaitForWindow("^Open$", 10);
    ASSERT_FALSE(dialog.empty()) << "Ctrl+O opened no dialog; " << ShownWindows();
    const auto sent = std::chrono::steady_clock::now();
    const apptest::Outcome busy = apptest::RunProgram(second, {"-dde", scan.string()});
    const auto took = std::chrono::steady_clock::now() - sent;
    EXPECT_EQ(busy.status, 1) << busy.err;
    EXPECT_NE(busy.err.find("busy"), std::string::npos) << busy.err;
    EXPECT_NE(busy.err.find("offered.tif"), std::string::npos) << busy.err;
    // The answer comes at once, not after the ten seconds an offer may wait.
    EXPECT_LT(took, std::chrono::seconds(3));
    EXPECT_EQ(MainWindowCount(), 1u) << ShownWindows();

    // Escape closes the dialog; the command that came meanwhile stays undone.
    ASSERT_EQ(Xdo({"windowactivate", "--sync", dialog}), 0);
    ASSERT_EQ(Xdo({"key", "Escape"}), 0);
    for (int i = 0; i < 50 && !WaitForWindow("^Open$", 0).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(WaitForWindow("^Open$", 0).empty()) << "the open dialog stayed; " << ShownWindows();
    EXPECT_FALSE(WaitForDark(kView, darkBefore + 300, 3)) << "the busy command ran after the dialog";
    EXPECT_TRUE(WaitForWindow("offered", 0).empty()) << ShownWindows();

    // Offered now, the first program takes it and shows it in its one window.
    const apptest::Outcome taken = apptest::RunProgram(second, {"-dde", scan.string()});
    EXPECT_EQ(taken.status, 0) << taken.err;
    EXPECT_FALSE(WaitForWindow("^offered.tif", 10).empty()) << "the file did not open; " << ShownWindows();
    EXPECT_TRUE(WaitForDark(kView, darkBefore + 300, 10)) << "the first program does not show the file";
    EXPECT_EQ(MainWindowCount(), 1u) << ShownWindows();
    EXPECT_FALSE(WaitForEnd(1).has_value());
}

// A ribbon panel too narrow for the window shows as one button whose click
// opens the panel below it; each click opens it whole, and running one of its
// commands closes it, as Escape does.
TEST_F(Program, AMinimisedPanelOpensWholeEachTimeAndClosesWhenOneOfItsCommandsRunsOrOnEscape) {
    const fs::path scan = env->Files() / "framed.tif";
    WriteFramedScan(scan, 800, 600, 6);
    Start({scan.string()});
    ASSERT_TRUE(WaitForMainWindow()) << "no main window";
    // The raster panel of the start tab, minimised at this window's width: a
    // button with the panel's picture in the ribbon; its open form shows the
    // picture of "Invert" below the ribbon.
    auto find = [](const Area& a, unsigned image) -> std::optional<POINT> {
        screenshot::Shot s;
        if (!Grab(a, &s)) return std::nullopt;
        const screenpictures::Picture& p = screenpictures::PictureOf(image);
        return screenpictures::Find(s, p, p.on);
    };
    constexpr unsigned kPanelPicture = 20022, kInvertPicture = 20123;
    const Area ribbon{0, 20, 1025, 140};
    const std::optional<POINT> panel = find(ribbon, kPanelPicture);
    ASSERT_TRUE(panel) << "no minimised panel";
    const Area below{300, 128, 700, 120};
    auto invertIcon = [&] { return find(below, kInvertPicture); };
    auto waitFor = [&](bool shown) {
        for (int i = 0; i < 50; ++i) {
            if (invertIcon().has_value() == shown) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    };
    ASSERT_TRUE(waitFor(false)) << "the panel shows open before any click";
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const POINT at = *panel;
        ASSERT_EQ(Xdo({"mousemove", std::to_string(at.x), std::to_string(at.y), "sleep", "0.2", "click", "1"}), 0);
        ASSERT_TRUE(waitFor(true)) << "the panel did not open whole";
        if (round == 2) {
            ASSERT_EQ(Xdo({"key", "Escape"}), 0);
            EXPECT_TRUE(waitFor(false)) << "the panel stayed open after Escape";
            break;
        }
        const POINT icon = *invertIcon();
        ASSERT_EQ(Xdo({"mousemove", std::to_string(icon.x), std::to_string(icon.y), "sleep", "0.2", "click", "1"}), 0);
        EXPECT_TRUE(waitFor(false)) << "the panel stayed open after its command";
    }
    // Closed, it is the button again, also after a tab switch back and forth.
    for (const char* tab : {"277", "221"})
        ASSERT_EQ(Xdo({"mousemove", tab, "12", "sleep", "0.2", "click", "1", "sleep", "0.5"}), 0);
    EXPECT_TRUE(find(ribbon, kPanelPicture)) << "the minimised panel came out whole";
}

// Select Area chosen on the ribbon, the pointer over the view shows the raster
// selection's own cursor: the picture the program loads for it, pixel for
// pixel, with its hot spot at the arrow's tip.
TEST_F(Program, SelectAreaShowsItsOwnCursorOverTheView) {
    const fs::path scan = env->Files() / "framed.tif";
    WriteFramedScan(scan, 800, 600, 6);
    Start({scan.string()});
    ASSERT_TRUE(WaitForMainWindow()) << "no main window";
    wxImage look;
    ASSERT_TRUE(screenpictures::LoadPng((apptest::ProgramPath().parent_path() / "cursors" / "372.png").string(), &look));
    ASSERT_TRUE(look.HasAlpha());
    // The share of the cursor's pixels that show the picture (opaque where it
    // is, each colour within a few steps).
    auto likeness = [&](const Cursor& c) {
        if (c.width != look.GetWidth() || c.height != look.GetHeight()) return 0.0;
        size_t same = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                const uint32_t p = c.px[size_t(y) * size_t(c.width) + size_t(x)];
                const bool opaque = (p >> 24) > 127, wanted = look.GetAlpha(x, y) > 127;
                same += opaque == wanted &&
                        (!opaque || screenpictures::Near(p & 0xFFFFFF, (uint32_t(look.GetRed(x, y)) << 16) |
                                                                           (uint32_t(look.GetGreen(x, y)) << 8) |
                                                                           look.GetBlue(x, y)));
            }
        return double(same) / double(c.px.size());
    };
    const Area view{400, 300, 1, 1};
    auto cursorOverView = [&] {
        Xdo({"mousemove", std::to_string(view.x), std::to_string(view.y), "sleep", "0.2", "mousemove",
             std::to_string(view.x + 5), std::to_string(view.y + 5), "sleep", "0.3"});
        Cursor c;
        EXPECT_TRUE(ReadCursor(&c)) << "the server shows no cursor";
        return c;
    };
    EXPECT_LT(likeness(cursorOverView()), 0.9) << "the first tool already shows the selection's cursor";

    screenshot::Shot ribbon;
    ASSERT_TRUE(Grab(Area{0, 0, 1025, 170}, &ribbon));
    // Its button in the ribbon (large or small as the width gives); the
    // quick access button above the tabs shows the small picture too.
    std::optional<POINT> at;
    for (unsigned image : {20136u, 20137u}) {
        const screenpictures::Picture& button = screenpictures::PictureOf(image);
        if (!at) at = screenpictures::Find(ribbon, button, button.on);
    }
    ASSERT_TRUE(at) << "no Select Area on the ribbon";
    ASSERT_EQ(Xdo({"mousemove", std::to_string(at->x), std::to_string(at->y), "sleep", "0.2", "click", "1"}), 0);
    const Cursor shown = cursorOverView();
    EXPECT_GE(likeness(shown), 0.99) << "the cursor over the view is not the selection's picture";
    EXPECT_EQ(shown.xhot, 8);
    EXPECT_EQ(shown.yhot, 8);
}

// Vectorizing on a colour scan (from the Tools tab's minimised Conversion
// Tools panel) opens the start dialog, whose colour list shows each colour
// with its check box, checked; a click on the second check box shows it
// unchecked, the first stays checked.
TEST_F(Program, TheStartVectorizationListShowsCheckBoxesAndAClickUnchecksThatColour) {
    const fs::path scan = env->Files() / "colours.tif";
    std::string out;
    ASSERT_EQ(RunTool({"convert", "-size", "400x300", "xc:white", "-fill", "red", "-draw", "rectangle 40,40 150,150", "-fill",
                       "blue", "-draw", "rectangle 220,40 330,150", "-type", "Palette", scan.string()},
                      &out),
              0)
        << out;
    Start({scan.string()});
    ASSERT_TRUE(WaitForMainWindow()) << "no main window";
    auto find = [](const Area& a, const screenpictures::Picture& p) -> std::optional<POINT> {
        screenshot::Shot s;
        if (!Grab(a, &s)) return std::nullopt;
        return screenpictures::Find(s, p, p.on);
    };
    auto waitFor = [&](const Area& a, const screenpictures::Picture& p) {
        for (int i = 0; i < 50; ++i) {
            if (auto at = find(a, p)) return at;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return std::optional<POINT>{};
    };
    auto click = [](POINT at) {
        return Xdo({"mousemove", std::to_string(at.x), std::to_string(at.y), "sleep", "0.2", "click", "1"});
    };
    const Area ribbon{0, 20, 1025, 140}, popup{0, 20, 1025, 300};
    ASSERT_EQ(click(POINT{277, 12}), 0);
    const std::optional<POINT> panel = waitFor(ribbon, screenpictures::PictureOf(20022));
    ASSERT_TRUE(panel) << "no minimised Conversion Tools panel";
    ASSERT_EQ(click(*panel), 0);
    const std::optional<POINT> vectorize = waitFor(popup, screenpictures::PictureOf(20157));
    ASSERT_TRUE(vectorize) << "the panel shows no Vectorizing";
    ASSERT_EQ(click(*vectorize), 0);
    const std::string dialog = WaitForWindow("^Start vectorization$", 10);
    ASSERT_FALSE(dialog.empty()) << "Vectorizing opened no start dialog; " << ShownWindows();

    // The list's state images as the program loads them: unchecked, checked,
    // cyan where clear.
    wxImage states;
    ASSERT_TRUE(
        screenpictures::LoadPng((apptest::ProgramPath().parent_path() / "vectorize" / "223.png").string(), &states));
    states.SetMaskColour(0, 255, 255);
    const screenpictures::Picture unchecked = screenpictures::PictureFrom(states.GetSubImage(wxRect(0, 0, 16, 16)));
    const screenpictures::Picture checked = screenpictures::PictureFrom(states.GetSubImage(wxRect(16, 0, 16, 16)));
    const Area screen{0, 0, 1280, 1024};
    const std::optional<POINT> first = waitFor(screen, checked);
    ASSERT_TRUE(first) << "the colour list shows no check box";
    // The second row's check box below the first.
    const Area below{int(first->x) - 12, int(first->y) + 8, 24, 40};
    const std::optional<POINT> second = find(below, checked);
    ASSERT_TRUE(second) << "the second colour shows no check box";
    EXPECT_FALSE(find(screen, unchecked)) << "a colour starts unchecked";

    ASSERT_EQ(click(*second), 0);
    const Area secondBox{int(second->x) - 10, int(second->y) - 10, 20, 20};
    EXPECT_TRUE(waitFor(secondBox, unchecked)) << "the clicked check box does not show unchecked";
    EXPECT_FALSE(find(secondBox, checked));
    const Area firstBox{int(first->x) - 10, int(first->y) - 10, 20, 20};
    EXPECT_TRUE(find(firstBox, checked)) << "the first colour's check box changed too";

    ASSERT_EQ(Xdo({"key", "Escape"}), 0);
    for (int i = 0; i < 50 && !WaitForWindow("^Start vectorization$", 0).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(WaitForWindow("^Start vectorization$", 0).empty()) << "Escape did not close the dialog";
}

// Ctrl+P opens the print dialog on the drawing; its Print button, on the
// program's print-to-file printer, asks where and writes the drawing as a
// one-page PDF.
TEST_F(Program, CtrlPOpensThePrintDialogAndPrintWritesTheDrawingToAPdf) {
    const fs::path sample = env->Files() / "sample.qzj";
    fs::copy_file(MORVALEN_SAMPLE, sample);
    const fs::path printed = env->Files() / "printed.pdf";
    Start({sample.string()});
    ASSERT_TRUE(WaitForMainWindow()) << "no main window";
    ASSERT_EQ(Xdo({"mousemove", "400", "400"}), 0);
    ASSERT_EQ(Xdo({"key", "ctrl+p"}), 0);
    ASSERT_FALSE(WaitForWindow("^Print$", 10).empty()) << "Ctrl+P opened no print dialog; " << ShownWindows();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_EQ(Xdo({"key", "Return"}), 0);
    ASSERT_FALSE(WaitForWindow("^Save As$", 10).empty()) << "Print asked for no file; " << ShownWindows();
    ASSERT_TRUE(EnterPath("^Save As$", printed.string(), true)) << "the save dialog stayed; " << ShownWindows();
    ASSERT_TRUE(WaitForFile(printed, 20)) << "printing wrote no " << printed << "; " << ShownWindows() << [&] {
        std::string files = "; files:";
        for (const auto& f : fs::directory_iterator(env->Files())) files += " " + f.path().filename().string();
        return files + "; stderr: " + Stderr();
    }();
    std::string info;
    ASSERT_EQ(RunTool({"pdfinfo", printed.string()}, &info), 0) << info;
    EXPECT_NE(info.find("Pages:           1"), std::string::npos) << info;
    // The sheet carries the drawing's ink.
    const fs::path page = env->Files() / "page";
    ASSERT_EQ(RunTool({"pdftoppm", "-r", "30", "-gray", "-singlefile", printed.string(), page.string()}), 0);
    const std::string pgm = apptest::ReadAll(page.string() + ".pgm");
    // The pixels follow the header's three lines ("P5", the size, 255).
    size_t start = 0;
    for (int line = 0; line < 3 && start != std::string::npos; ++line) start = pgm.find('\n', start) + 1;
    size_t dark = 0;
    for (size_t i = start; i < pgm.size(); ++i) dark += static_cast<unsigned char>(pgm[i]) < 128;
    EXPECT_GT(dark, 200u) << "the printed sheet is blank";
}

}  // namespace

// Started without a file, the pointer resting on three ribbon buttons (Save
// in the quick access toolbar, the disabled Zoom Window of the "View" panel,
// Help at the right of the tab row) shows a tip below each, each its own;
// the status bar's information pane shows the prompts of Save and Help
// (Zoom Window has none) and the idle message once the pointer is on the
// empty client area. Nothing is written to standard error meanwhile.
TEST_F(Program, TheRibbonsButtonsShowTheirTipsAndPromptsUnderThePointer) {
    Start({});
    ASSERT_TRUE(WaitForMainWindow()) << "no main window";
    constexpr uint32_t kTipRgb = 0xFFFFE1;
    const Area info{4, 744, 480, 20};
    // A tip's pixels below the point: its background and what it shows.
    auto tipBelow = [](int x, int y, screenshot::Shot* shot) {
        const int left = std::max(0, x - 120);
        const Area a{left, y + 10, std::min(480, 1280 - left), 90};
        if (!Grab(a, shot)) return size_t{0};
        size_t n = 0;
        for (uint32_t p : shot->px) n += p == kTipRgb;
        return n;
    };
    auto infoInk = [&] {
        screenshot::Shot s;
        return Grab(info, &s) ? screenshot::Ink(s) : size_t{0};
    };
    ASSERT_EQ(Xdo({"mousemove", "600", "400"}), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    struct Case {
        const char* name;
        int x, y;
        bool prompt;
    };
    const Case cases[] = {{"Save", 57, 13, true}, {"Zoom Window", 192, 75, false}, {"Help", 960, 12, true}};
    for (const Case& c : cases) {
        screenshot::Shot before;
        EXPECT_LT(tipBelow(c.x, c.y, &before), 100u) << "a tip shows before the pointer is on " << c.name;
    }
    std::vector<screenshot::Shot> tips;
    for (const Case& c : cases) {
        ASSERT_EQ(Xdo({"mousemove", std::to_string(c.x - 2), std::to_string(c.y - 2), "sleep", "0.1", "mousemove",
                       std::to_string(c.x), std::to_string(c.y)}),
                  0);
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        screenshot::Shot tip;
        EXPECT_GT(tipBelow(c.x, c.y, &tip), 300u) << "no tip below " << c.name;
        EXPECT_GT(Dark(tip), 20u) << "the tip of " << c.name << " shows no text";
        tips.push_back(tip);
        if (c.prompt) {
            EXPECT_GT(infoInk(), 30u) << "no prompt for " << c.name;
        } else {
            EXPECT_EQ(infoInk(), 0u) << "the pane kept a prompt on " << c.name;
        }
    }
    EXPECT_LT(Alike(tips[0], tips[2]), 0.95) << "Save and Help show the same tip";
    // On the empty client area: no tip, the idle message.
    ASSERT_EQ(Xdo({"mousemove", "600", "400"}), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    screenshot::Shot gone;
    EXPECT_LT(tipBelow(960, 12, &gone), 100u) << "the tip stayed";
    EXPECT_GT(infoInk(), 30u) << "no idle message";
    Stop();
    EXPECT_EQ(Stderr(), "") << "the program wrote to standard error";
}
