// The program on a display, driven only by xdotool: a file dragged from
// another program (a drop source built for the tests) onto the main window
// opens there; dropped elsewhere it does not. A symbol dragged from the
// symbol bar onto the view is seen under the pointer on its way and lands
// where the button comes up; two files selected in the browser's list and
// dragged onto the view both open. The browser's toolbar shows its filter,
// and a filter typed into it narrows the list that its Open button opens.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <thread>

#include "platform/gdi/emf.h"
#include "platform/gdi/uifont.h"
#include "platform/winapi/settingsstore.h"
#include "tests/app/apptest.h"
#include "tests/app/programrun.h"
#include "tests/app/xdotool.h"
#include "tests/platform/display/screenshot.h"
#include "tests/platform/display/xinput.h"
#include "vector/entrect.h"
#include "vector/vdb.h"
#include "vector/vglobals.h"

namespace {

namespace fs = std::filesystem;
using xdotest::WaitForWindow;
using xdotest::Xdo;

constexpr const char* kSettings = "Software\\Qentara\\Morvalen 7\\ProgramDefault";

struct Geometry {
    int x = 0, y = 0, w = 0, h = 0;
};

// The window's place on the screen (xdotool's shell form).
Geometry GeometryOf(const std::string& id) {
    std::string out;
    Geometry g;
    if (Xdo({"getwindowgeometry", "--shell", id}, &out) != 0) return g;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq);
        const int value = std::atoi(line.c_str() + eq + 1);
        if (key == "X") g.x = value;
        if (key == "Y") g.y = value;
        if (key == "WIDTH") g.w = value;
        if (key == "HEIGHT") g.h = value;
    }
    return g;
}

// Presses in the source window and drags in steps to the screen point,
// where the button comes up.
void DragFromSourceTo(const Geometry& source, int toX, int toY) {
    const int fromX = source.x + source.w / 2, fromY = source.y + source.h / 2;
    Xdo({"mousemove", std::to_string(fromX), std::to_string(fromY)});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Xdo({"mousedown", "1"});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (int i = 1; i <= 12; ++i) {
        Xdo({"mousemove", std::to_string(fromX + (toX - fromX) * i / 12),
             std::to_string(fromY + (toY - fromY) * i / 12)});
        std::this_thread::sleep_for(std::chrono::milliseconds(80));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Xdo({"mouseup", "1"});
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
}

// The program's private settings and folders on the test's display, and a
// folder of files for it.
class OnDisplay : public programrun::ProgramOnDisplay {
protected:
    void SetUp() override {
        ProgramOnDisplay::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        files = env->root / "files";
        fs::create_directories(files);
    }
    fs::path files;
};

class DesktopDrop : public OnDisplay {
protected:
    void SetUp() override {
        OnDisplay::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        for (const char* name : {"dropped.qzj", "elsewhere.qzj"}) {
            CQZVdb* active = g_pActiveVdb;
            {
                CQZVdb db;
                db.AddEntity(new CEntityRect(0, 0, 500000, 500000, 0, 0, 0, 0), nullptr);
                ASSERT_TRUE(db.Save(name, (files / name).string().c_str(), TRUE, FALSE));
            }
            g_pActiveVdb = active;
        }
    }
};

} // namespace

TEST_F(DesktopDrop, AFileFromAnotherProgramOpensOnTheFrameButNotElsewhere) {
    Start({});
    const std::string frame = WaitForWindow("^Morvalen", 30);
    ASSERT_FALSE(frame.empty()) << "the main window did not come";
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const Geometry main = GeometryOf(frame);
    ASSERT_GT(main.w, 300);

    // Dropped on the desktop beside the windows: nothing opens.
    pid_t source = StartOther({MORVALEN_DROP_SOURCE, (files / "elsewhere.qzj").string()});
    const std::string sourceWindow = WaitForWindow("^Drop source$", 20);
    ASSERT_FALSE(sourceWindow.empty());
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const Geometry from = GeometryOf(sourceWindow);
    Xdo({"windowmove", frame, "300", "200"});
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    const Geometry moved = GeometryOf(frame);
    DragFromSourceTo(from, from.x + from.w / 2, std::max(from.y + from.h + 60, 20));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_TRUE(WaitForWindow("elsewhere", 1).empty());
    StopOther(source);

    // Dropped on the main window: it opens there.
    source = StartOther({MORVALEN_DROP_SOURCE, (files / "dropped.qzj").string()});
    ASSERT_FALSE(WaitForWindow("^Drop source$", 20).empty());
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    DragFromSourceTo(from, moved.x + moved.w / 2, moved.y + moved.h / 2);
    EXPECT_FALSE(WaitForWindow("dropped", 15).empty()) << "the dropped file did not open";
    EXPECT_TRUE(WaitForWindow("elsewhere", 1).empty());
}

namespace {

// The symbol's fill, RGB(30, 110, 220), as the screen reads it back.
constexpr uint32_t kSymbolColour = 0x1E6EDC;
// The accent line on top of the active document's tab.
constexpr uint32_t kTabAccent = 0x0094CE;

struct Area {
    int x = 0, y = 0, width = 0, height = 0;
};

Area Around(int x, int y, int half) { return {x - half, y - half, 2 * half, 2 * half}; }

bool Near(uint32_t p, uint32_t colour, int tolerance) {
    for (int shift : {16, 8, 0})
        if (std::abs(int((p >> shift) & 0xFF) - int((colour >> shift) & 0xFF)) > tolerance) return false;
    return true;
}

// The pixels of one colour in a screen area: how many, and their centre.
struct Ink {
    size_t n = 0;
    double x = 0, y = 0;
};

Ink InkOf(const Area& a, uint32_t colour, int tolerance = 24) {
    Ink ink;
    screenshot::Shot s;
    if (!screenshot::Grab(a, &s)) return ink;
    for (int y = 0; y < s.h; ++y)
        for (int x = 0; x < s.w; ++x)
            if (Near(s.px[static_cast<size_t>(y) * s.w + x], colour, tolerance)) {
                ++ink.n;
                ink.x += s.x + x;
                ink.y += s.y + y;
            }
    if (ink.n) ink.x /= double(ink.n), ink.y /= double(ink.n);
    return ink;
}

// Waits until the area shows at least n pixels of the colour, then until
// their count stays the same for a moment; what was seen last.
Ink WaitForInk(const Area& a, uint32_t colour, size_t n, int seconds, int tolerance = 24) {
    Ink ink = InkOf(a, colour, tolerance);
    for (int i = 0; i < seconds * 20 && ink.n < n; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ink = InkOf(a, colour, tolerance);
    }
    for (int i = 0; i < 20 && ink.n >= n; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const Ink now = InkOf(a, colour, tolerance);
        if (now.n == ink.n) break;
        ink = now;
    }
    return ink;
}

// The row and left end of the accent line on top of the active document's
// tab in the tab row below the ribbon; -1, -1 without.
std::pair<int, int> ActiveTab(const Geometry& main) {
    for (int y = main.y + 120; y < main.y + 180; ++y) {
        screenshot::Shot s;
        if (!screenshot::Grab(Area{main.x + 60, y, 940, 1}, &s)) break;
        for (int x = 0; x < s.w; ++x)
            if (s.px[static_cast<size_t>(x)] == kTabAccent) return {y, s.x + x};
    }
    return {-1, -1};
}

std::string NameOf(const std::string& window) {
    std::string name;
    Xdo({"getwindowname", window}, &name);
    return name.substr(0, name.find('\n'));
}

// Waits until the window's name is the text.
bool WaitForName(const std::string& window, const std::string& name, int seconds) {
    for (int i = 0; i < seconds * 10; ++i) {
        if (NameOf(window) == name) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return NameOf(window) == name;
}

// Presses the left button at the point and moves to the other in steps,
// the button kept down.
void PressAndMove(int fromX, int fromY, int toX, int toY) {
    Xdo({"mousemove", std::to_string(fromX), std::to_string(fromY)});
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    Xdo({"mousedown", "1"});
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    for (int i = 1; i <= 16; ++i) {
        Xdo({"mousemove", std::to_string(fromX + (toX - fromX) * i / 16),
             std::to_string(fromY + (toY - fromY) * i / 16)});
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
}

// The main window on a framed scan; the symbol bar's library a folder of one
// symbol (a square of one colour), the browser's folder two scans listed
// through the filter "*.tif".
class BarDrag : public OnDisplay {
protected:
    void SetUp() override {
        OnDisplay::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        const fs::path symbols = files / "symbols", browse = files / "browse";
        fs::create_directories(symbols);
        fs::create_directories(browse);
        HDC dc = CreateEnhMetaFile(nullptr, (symbols / "square.emf").string().c_str(), nullptr, nullptr);
        ASSERT_NE(dc, nullptr);
        HBRUSH brush = CreateSolidBrush(RGB(30, 110, 220));
        const RECT r{0, 0, 100, 100};
        FillRect(dc, &r, brush);
        DeleteObject(brush);
        HENHMETAFILE emf = CloseEnhMetaFile(dc);
        ASSERT_NE(emf, nullptr);
        DeleteEnhMetaFile(emf);
        apptest::WriteFramedScan(browse / "first.tif", 400, 300, 4);
        apptest::WriteFramedScan(browse / "second.tif", 300, 400, 4);
        const fs::path scan = files / "scan.tif";
        apptest::WriteFramedScan(scan, 800, 600, 6);
        const auto store = CSettingsStore::ForCurrentUser();
        store->SetString(kSettings, "SymbolPath", symbols.string() + "/");
        store->SetString(kSettings, "FileBrowserPath", browse.string() + "/");
        store->SetString(kSettings, "FileBrowserFilter", "*.tif");

        Start({scan.string()});
        if (HasFatalFailure()) return;
        frame = WaitForWindow("^scan.tif - Morvalen", 30);
        ASSERT_FALSE(frame.empty()) << "the main window did not come";
        main = GeometryOf(frame);
        ASSERT_GT(main.w, 900);
        ASSERT_GT(main.h, 700);
        // The scan's dark frame drawn in the view.
        ASSERT_GE(WaitForInk(Area{main.x + 100, main.y + 140, 860, 600}, 0x000000, 2000, 20, 63).n, 2000u)
                << "the view does not show the scan";
        dropX = main.x + 650;
        dropY = main.y + 450;
    }
    // Slides a bar out of its tab at the window's left edge: 0 the explorer,
    // 2 the symbols (the tabs stand side by side, 22 pixels wide each).
    void OpenBar(int tab) {
        const int strip = 22;
        Xdo({"mousemove", std::to_string(main.x + tab * strip + strip / 2), std::to_string(main.y + main.h / 2),
             "sleep", "0.2", "click", "1"});
    }

    std::string frame;
    Geometry main;
    // A point of the view well right of the slid-out bars.
    int dropX = 0, dropY = 0;
};

} // namespace

TEST_F(BarDrag, ASymbolDraggedOntoTheViewFollowsThePointerAndLandsWhereReleased) {
    const Area aroundDrop = Around(dropX, dropY, 120);
    ASSERT_EQ(InkOf(aroundDrop, kSymbolColour).n, 0u);
    OpenBar(2);
    const Ink picture = WaitForInk(Area{main.x + 44, main.y + 100, 300, main.h - 100}, kSymbolColour, 3000, 10);
    ASSERT_GE(picture.n, 3000u) << "the symbol bar shows no picture of the symbol";

    PressAndMove(int(picture.x), int(picture.y), dropX, dropY);
    // The button still down: the symbol's picture is under the pointer, its
    // middle on the pointer.
    const Ink overlay = WaitForInk(aroundDrop, kSymbolColour, 3000, 5);
    Xdo({"mouseup", "1"});
    EXPECT_GE(overlay.n, 3000u) << "the drag's picture is not seen under the pointer";
    EXPECT_NEAR(overlay.x, dropX, 3);
    EXPECT_NEAR(overlay.y, dropY, 3);

    // Released: the drawing holds the symbol, its middle where the button
    // came up, and stays there when the pointer goes on.
    EXPECT_TRUE(WaitForName(frame, "scan.tif * - Morvalen 7", 10)) << "the drop did not change the drawing";
    const int awayX = main.x + 380, awayY = main.y + 220;
    Xdo({"mousemove", std::to_string(awayX), std::to_string(awayY)});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // The whole symbol lies inside (it is drawn larger than its picture).
    const Ink inserted = WaitForInk(Around(dropX, dropY, 250), kSymbolColour, 1000, 10);
    EXPECT_GE(inserted.n, 1000u) << "no symbol where the button came up";
    EXPECT_NEAR(inserted.x, dropX, 3);
    EXPECT_NEAR(inserted.y, dropY, 3);
    EXPECT_EQ(InkOf(Around(awayX, awayY, 50), kSymbolColour).n, 0u) << "the drag's picture stayed";
}

TEST_F(BarDrag, TwoFilesSelectedInTheBrowserAndDraggedOntoTheViewBothOpen) {
    const std::pair<int, int> scanTab = ActiveTab(main);
    ASSERT_GE(scanTab.first, 0) << "no tab row";
    OpenBar(0);
    // The list's first row is selected after the fill: the selection's band
    // on a column right of the tree's labels.
    const int column = main.x + 220;
    auto selectedRows = [&] {
        std::vector<std::pair<int, int>> bands;
        screenshot::Shot s;
        if (!screenshot::Grab(Area{column, main.y + 130, 1, main.h - 160}, &s)) return bands;
        for (int y = 0; y < s.h; ++y) {
            const uint32_t p = s.px[static_cast<size_t>(y)];
            if (!((p & 0xFF) > 160 && ((p >> 16) & 0xFF) < 120)) continue;
            if (!bands.empty() && bands.back().second == s.y + y - 1)
                bands.back().second = s.y + y;
            else
                bands.emplace_back(s.y + y, s.y + y);
        }
        return bands;
    };
    std::vector<std::pair<int, int>> rows = selectedRows();
    for (int i = 0; i < 100 && rows.size() != 1; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        rows = selectedRows();
    }
    ASSERT_EQ(rows.size(), 1u) << "no selected first row in the browser's list";
    const auto [top, bottom] = rows.front();
    const int height = bottom - top + 1;
    ASSERT_GT(height, 10);
    const int second = bottom + 1 + height / 2;

    // Ctrl and a click on the second row: both rows selected.
    Xdo({"mousemove", std::to_string(column), std::to_string(second), "sleep", "0.2", "keydown", "ctrl", "click", "1",
         "keyup", "ctrl"});
    for (int i = 0; i < 50; ++i) {
        rows = selectedRows();
        if (!rows.empty() && rows.front().first <= top && rows.back().second >= bottom + height - 2) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_FALSE(rows.empty());
    ASSERT_LE(rows.front().first, top) << "the Ctrl+click took the first row out of the selection";
    ASSERT_GE(rows.back().second, bottom + height - 2) << "the Ctrl+click did not select the second row";

    // Dragged from the second row onto the view (after a pause, so that the
    // press makes no double click): both open, the second the active
    // document, the first in the tab left of it.
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    PressAndMove(column, second, dropX, dropY);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Xdo({"mouseup", "1"});
    EXPECT_TRUE(WaitForName(frame, "second.tif - Morvalen 7", 20)) << "the second file did not open: " << NameOf(frame);
    // The active tab moves right of the scan's once the tab row is painted.
    std::pair<int, int> now = ActiveTab(main);
    for (int i = 0; i < 100 && now.second <= scanTab.second + 40; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        now = ActiveTab(main);
    }
    const auto [row, accent] = now;
    ASSERT_GT(accent, scanTab.second + 40) << "the tab row shows no new active tab";
    Xdo({"mousemove", std::to_string(accent - 40), std::to_string(row + 11), "sleep", "0.2", "click", "1"});
    EXPECT_TRUE(WaitForName(frame, "first.tif - Morvalen 7", 10)) << "the first file did not open: " << NameOf(frame);
}

TEST_F(BarDrag, TheBrowsersToolbarShowsItsFilterAndATypedFilterNarrowsWhatOpenOpens) {
    OpenBar(0);
    // The bar lies right of the three tabs; its toolbar starts where the
    // white folder tree ends: the first row of a run of 25 that are not white
    // down a column through the "Open" button (the tree's rows are lower).
    const int barLeft = main.x + 3 * 22, openX = barLeft + 20;
    auto toolbarTop = [&] {
        screenshot::Shot s;
        if (!screenshot::Grab(Area{openX, main.y + 140, 1, main.h - 200}, &s)) return -1;
        int run = 0;
        for (int y = 0; y < s.h; ++y) {
            run = Near(s.px[static_cast<size_t>(y)], 0xFFFFFF, 3) ? 0 : run + 1;
            if (run == 25) return s.y + y - 24;
        }
        return -1;
    };
    int top = -1;
    for (int i = 0; i < 100 && top < 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        top = toolbarTop();
    }
    ASSERT_GT(top, main.y + 140) << "no toolbar below the folder tree";
    // The buttons are as wide as their labels in the display's font with a
    // push button's frame (20 pixels); "Open" and "Close previous" come
    // before the filter box.
    const auto width = [](const char* label) { return std::max(24, static_cast<int>(UiTextExtent(kUiDefaultFont, label).cx) + 20); };
    const int open = width("Open"), closePrevious = width("Close previous");
    const int boxLeft = barLeft + 1 + open + closePrevious;
    const Area boxText{boxLeft + 4, top + 6, 44, 22};
    EXPECT_GE(WaitForInk(boxText, 0x000000, 8, 10, 90).n, 8u) << "the filter box does not show its filter";

    // The second row: "Previous", "Next", a gap of 6, "Stop" and "Start".
    // With no show running Stop is greyed, Start is not.
    const int row2 = top + 34, stopLeft = barLeft + 1 + width("Previous") + width("Next") + 6;
    EXPECT_GE(InkOf(Area{stopLeft + width("Stop") + 8, row2 + 8, 30, 18}, 0x000000, 60).n, 8u) << "Start is not shown enabled";
    EXPECT_EQ(InkOf(Area{stopLeft + 6, row2 + 8, width("Stop") - 12, 18}, 0x000000, 60).n, 0u) << "Stop is not shown disabled";

    // "Close previous" stays down once clicked: its face darkens.
    const Area closeFace{barLeft + 1 + open + 4, top + 4, closePrevious - 8, 26};
    auto shaded = [&] {
        screenshot::Shot s;
        size_t n = 0;
        if (screenshot::Grab(closeFace, &s))
            for (uint32_t p : s.px) n += Near(p, 0xFFFFFF, 30) ? 0 : 1;
        return n;
    };
    const size_t up = shaded();
    Xdo({"mousemove", std::to_string(barLeft + 1 + open + closePrevious / 2), std::to_string(top + 17), "sleep", "0.2", "click", "1",
         "mousemove", std::to_string(main.x + 700), std::to_string(main.y + 500)});
    size_t down = shaded();
    for (int i = 0; i < 30 && down < up + 1000; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        down = shaded();
    }
    EXPECT_GE(down, up + 1000) << "Close previous does not show that it is on";
    // Still down once the bar's state was asked again.
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    EXPECT_GE(shaded(), up + 1000) << "Close previous came up again";

    // A filter typed into the box: the list holds the second scan only, and
    // Open opens it (the first row, selected after each fill).
    Xdo({"mousemove", std::to_string(boxLeft + 30), std::to_string(top + 17), "sleep", "0.2", "click", "1", "sleep",
         "0.3", "key", "ctrl+a", "type", "--delay", "80", "second*"});
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    Xdo({"mousemove", std::to_string(openX), std::to_string(top + 17), "sleep", "0.2", "click", "1"});
    EXPECT_TRUE(WaitForName(frame, "second.tif - Morvalen 7", 20))
            << "Open did not open the filtered file: " << NameOf(frame);
}
