// A user's first minutes with the real program, driven only from outside under
// a window manager: xdotool sends the keys and clicks, the screen is read back,
// nothing calls into the program. Each test runs twice: started without a
// file, the 3-page scan comes through Ctrl+O and the open dialog; started on
// the scan, it is there at once. Both starts give the same command states.
//
// A command's button is found on the screen by its picture (the file the
// program loads), and the picture tells its state: as it is (enabled) or
// greyed and faded (disabled).
//
// Started on a drawing written by ezdxf, the length tool measures a line of
// it, and its dialog's value is read off the screen with Tesseract; a pen
// line drawn over it, saved as a container beside it and opened again lies on
// the same drawing points.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/winapi/settingsstore.h"
#include "tests/app/apptest.h"
#include "tests/app/programrun.h"
#include "tests/app/screenpictures.h"
#include "tests/app/xdotool.h"
#include "tests/platform/display/screenshot.h"
#include "tests/platform/display/xinput.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using screenpictures::Find;
using screenpictures::Picture;
using screenpictures::PictureOf;
using screenshot::Grab;
using screenshot::Shot;
using xdotest::EnterPath;
using xdotest::ShownWindows;
using xdotest::WaitForFile;
using xdotest::WaitForWindow;
using xdotest::WindowManager;
using xdotest::Xdo;

struct Area {
    int x, y, width, height;
};

// The main window as the window manager places it (at the top left, 1025 x
// 768): its ribbon's panels (the bar keeps the height of its highest page),
// the view inside its scroll bars, the tab row above the view and the status
// bar. The buttons, the page box, the scroll bars and the tabs are found on
// the screen within these.
constexpr Area kRibbon{0, 46, 1025, 118};
// The ribbon with the panel a minimised panel's button opens below it.
constexpr Area kRibbonAndPopup{0, 46, 1025, 360};
constexpr Area kView{75, 192, 930, 550};
// The view with its scroll bars, up to the window's right edge and the status bar.
constexpr Area kViewAndBars{67, 192, 958, 570};
constexpr Area kTabRow{70, 162, 700, 30};
constexpr Area kStatusBar{0, 758, 1025, 30};
// The status bar's prompt: its left part, left of the page buttons.
constexpr Area kPrompt{2, 762, 480, 22};
// The tab row above the ribbon: the quick access buttons, the tabs and, at
// its right, Help.
constexpr Area kTopRow{0, 22, 1000, 24};
constexpr int kScreenW = 1280;
constexpr int kStartTabX = 221, kToolsTabX = 277, kTabY = 33;
// The picture of a minimised panel's button ("Raster Editing" on tab Start,
// "Conversion Tools" on tab Tools).
constexpr unsigned kMinimisedPanelImage = 20022;
// Where the pointer rests out of the way: the screen right of the window.
constexpr int kAwayX = 1200, kAwayY = 900;

bool IsDark(uint32_t p) { return ((p >> 16) & 0xFF) < 64 && ((p >> 8) & 0xFF) < 64 && (p & 0xFF) < 64; }

size_t Dark(const Shot& s) {
    size_t n = 0;
    for (uint32_t p : s.px) n += IsDark(p);
    return n;
}

// The share of pixels two shots of one area have alike.
double Alike(const Shot& a, const Shot& b) {
    if (a.px.size() != b.px.size() || a.px.empty()) return 0;
    size_t same = 0;
    for (size_t i = 0; i < a.px.size(); ++i) same += a.px[i] == b.px[i];
    return double(same) / double(a.px.size());
}

Shot ShotOf(const Area& a) {
    Shot s;
    Grab(a, &s);
    return s;
}

// The rows of a shot that hold text-dark pixels, as bands of neighbouring rows.
std::vector<std::pair<int, int>> InkBands(const Shot& s) {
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

// --- The ribbon's images on the screen ---

enum class State { Enabled, Disabled, Absent };

const char* Name(State s) { return s == State::Enabled ? "enabled" : s == State::Disabled ? "disabled" : "not shown"; }

struct Shown {
    State state = State::Absent;
    POINT at{0, 0};
};

// The state a button of these images shows in the shot, and where.
Shown Read(const Shot& s, std::initializer_list<unsigned> images) {
    for (unsigned image : images) {
        if (image == 0) continue;
        const Picture& t = PictureOf(image);
        if (auto p = Find(s, t, t.on)) return {State::Enabled, *p};
        if (auto p = Find(s, t, t.off)) return {State::Disabled, *p};
    }
    return {};
}

// --- The commands of the Start and Tools tabs ---

enum class Tab { Start, Tools };
constexpr bool E = true, D = false;

struct Command {
    unsigned id;
    const char* label;
    Tab tab;
    bool inMinimisedPanel;  // "Raster Editing" or "Conversion Tools" at this width
    unsigned large, small;  // images (large 0: a small button only)
    bool enabled;           // with the 1-bit scan open, nothing selected, no markup
};

// Each command's state by its rule, with the 3-page 1-bit scan open as the
// only document, on its first page, unchanged, no selection and no markup.
const Command kCommands[] = {
    // Start, "Edit": nothing to undo, nothing selected, nothing to paste.
    {57643, "Undo", Tab::Start, false, 20146, 20147, D},
    {57635, "Cut", Tab::Start, false, 0, 20030, D},
    {57634, "Copy", Tab::Start, false, 0, 20025, D},
    {57637, "Paste", Tab::Start, false, 0, 20096, D},
    {32795, "Select Area", Tab::Start, false, 20136, 20137, E},
    // "View": no zoom lock; a raster, no markup.
    {32778, "Zoom Window", Tab::Start, false, 20201, 20202, E},
    {32780, "Zoom All", Tab::Start, false, 20196, 20197, E},
    {32779, "Zoom out", Tab::Start, false, 0, 20199, E},
    {32995, "Zoom width", Tab::Start, false, 0, 20200, E},
    {32825, "Pan", Tab::Start, false, 0, 20095, E},
    {32777, "Filled objects", Tab::Start, false, 0, 20069, E},
    {32776, "Vectors and Markup", Tab::Start, false, 0, 20187, D},
    {32952, "Rotate CCW", Tab::Start, false, 0, 20128, E},
    {32986, "Lock zoom", Tab::Start, false, 0, 20083, E},
    {32950, "Drawing", Tab::Start, false, 0, 20184, E},
    {32953, "Rotate CW", Tab::Start, false, 0, 20129, E},
    {32820, "Layer", Tab::Start, false, 20153, 20154, E},
    // "Vector Editing": the markup tools; Select needs markup or a metafile to paste.
    {32800, "Select", Tab::Start, false, 20017, 20019, D},
    {10207, "Freehand", Tab::Start, false, 0, 20173, E},
    {33074, "Lines or Polylines", Tab::Start, false, 0, 20171, E},
    {32804, "Vector arc", Tab::Start, false, 0, 20161, E},
    {32805, "Vector bezier", Tab::Start, false, 0, 20166, E},
    {10212, "Rectangle", Tab::Start, false, 0, 20176, E},
    {32980, "Arrow", Tab::Start, false, 0, 20165, E},
    {32803, "Circle 3P", Tab::Start, false, 0, 20168, E},
    {32979, "Cloud", Tab::Start, false, 0, 20177, E},
    {32988, "Speech bubble", Tab::Start, false, 0, 20178, E},
    {32891, "Text", Tab::Start, false, 0, 20182, E},
    {32989, "Star 1", Tab::Start, false, 0, 20179, E},
    {32990, "Star 2", Tab::Start, false, 0, 20180, E},
    // "Raster Editing": an editable raster; Crop needs a selection, rasterising markup.
    {32797, "Raster pen", Tab::Start, true, 0, 20125, E},
    {32799, "Raster lines", Tab::Start, true, 0, 20124, E},
    {32798, "Raster eraser", Tab::Start, true, 0, 20118, E},
    {32783, "Invert", Tab::Start, true, 0, 20123, E},
    {32829, "Flip vertically", Tab::Start, true, 0, 20122, E},
    {32828, "Flip horizontally", Tab::Start, true, 0, 20121, E},
    {32892, "Pixel depth", Tab::Start, true, 0, 20126, E},
    {32874, "Change size", Tab::Start, true, 0, 20127, E},
    {32888, "Crop", Tab::Start, true, 0, 20113, D},
    {33022, "Rasterize Objects", Tab::Start, true, 20174, 20175, D},
    // "3D Dwg": only for a drawing with a model.
    {33082, "3D Orbit", Tab::Start, false, 20007, 20008, D},
    {33083, "Wireframe", Tab::Start, false, 0, 20015, D},
    {33084, "Hide", Tab::Start, false, 0, 20003, D},
    {33085, "Shade", Tab::Start, false, 0, 20012, D},
    {33086, "Perspective", Tab::Start, false, 0, 20009, D},
    {33099, "Top", Tab::Start, false, 0, 20014, D},
    {33098, "Bottom", Tab::Start, false, 0, 20001, D},
    {33096, "Front", Tab::Start, false, 0, 20002, D},
    {33097, "Back", Tab::Start, false, 0, 20000, D},
    {33094, "Left", Tab::Start, false, 0, 20004, D},
    {33095, "Right", Tab::Start, false, 0, 20010, D},
    {33128, "Left, upper", Tab::Start, false, 0, 20006, D},
    {33126, "Right, upper", Tab::Start, false, 0, 20005, D},
    {33124, "Left, bottom", Tab::Start, false, 0, 20013, D},
    {33125, "Right, bottom", Tab::Start, false, 0, 20011, D},
    // Tools, "Dimension": the measuring tools with a document.
    {32969, "Set Scale", Tab::Tools, false, 20049, 20050, E},
    {32965, "Check Scale", Tab::Tools, false, 20041, 20042, E},
    {32966, "Measure Length", Tab::Tools, false, 20043, 20044, E},
    {32983, "Auto", Tab::Tools, false, 0, 20162, E},
    {32973, "Polygon", Tab::Tools, false, 0, 20163, E},
    {32925, "Rectangle (area)", Tab::Tools, false, 0, 20164, E},
    {33197, "Height", Tab::Tools, false, 0, 20036, E},
    {33199, "Check", Tab::Tools, false, 0, 20038, E},
    {33203, "Angle", Tab::Tools, false, 0, 20034, E},
    // "Utilities": drawings only; Compare needs two documents with files.
    {32881, "DWG Size", Tab::Tools, false, 20151, 20152, D},
    {335, "DWG Font/X-ref", Tab::Tools, false, 20159, 20160, D},
    {33101, "Compare", Tab::Tools, false, 20149, 20150, D},
    // "Conversion Tools": an editable 1-bit raster; the adjustments need markup.
    {32793, "Vectorizing", Tab::Tools, true, 20157, 20158, E},
    {32786, "Orthogonal", Tab::Tools, true, 0, 20172, D},
    {32886, "Horizontal adjustment", Tab::Tools, true, 0, 20170, D},
    {32887, "Vertical adjustment", Tab::Tools, true, 0, 20183, D},
    {32919, "Character Recognition", Tab::Tools, true, 20155, 20156, E},
    {32875, "Despeckle", Tab::Tools, true, 20116, 20117, E},
    {32850, "Fill Holes", Tab::Tools, true, 20119, 20120, E},
    {33037, "Deskew", Tab::Tools, true, 20114, 20115, E},
    {33038, "Callibrate", Tab::Tools, true, 20109, 20110, E},
    {33027, "Color Separation", Tab::Tools, true, 20111, 20112, D},
};

const Command& CommandOf(unsigned id) {
    for (const Command& c : kCommands)
        if (c.id == id) return c;
    ADD_FAILURE() << "no command " << id << " in the table";
    return kCommands[0];
}

// The status bar's page buttons: enabled when their picture shows as it is
// (the toolkit draws a disabled one faded).
constexpr unsigned kFirstPage = 20070, kPreviousPage = 20104, kNextPage = 20092, kLastPage = 20065;

// The 3-page scan: each page has a black frame; page 1 a black block with
// small white holes at the left, page 2 a black block at the right, page 3 a
// black bar along the bottom.
constexpr int kScanW = 800, kScanH = 600;
bool Frame(int x, int y) { return x < 6 || y < 6 || x >= kScanW - 6 || y >= kScanH - 6; }
bool PageOne(int x, int y) {
    const bool block = x >= 100 && x < 300 && y >= 100 && y < 300;
    const bool hole = x >= 120 && x < 280 && y >= 120 && y < 280 && (x - 120) % 20 < 3 && (y - 120) % 20 < 3;
    return Frame(x, y) || (block && !hole);
}
bool PageTwo(int x, int y) { return Frame(x, y) || (x >= 450 && x < 700 && y >= 100 && y < 300); }
bool PageThree(int x, int y) { return Frame(x, y) || (x >= 100 && x < 700 && y >= 450 && y < 520); }
// Page 1's block inside its edges on the screen, where its holes show.
constexpr Area kBlockInside{268, 290, 170, 170};

enum class Begin { WithoutFile, WithFile };

// The program on the display under a window manager, with a private settings
// store, and the helpers that drive it and read its screen.
class OnScreen : public programrun::ProgramOnDisplay {
protected:
    void SetUp() override {
        ProgramOnDisplay::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        wm_ = std::make_unique<WindowManager>();
        ASSERT_TRUE(wm_->Ready()) << "no window manager (scripts/install-deps installs openbox)";
    }
    void TearDown() override {
        Stop();
        wm_.reset();
        ProgramOnDisplay::TearDown();
    }
    // The main window's ribbon is drawn (the empty screen is black), then
    // its first paint settles.
    bool WaitForMainWindow() {
        bool shown = false;
        // Up to a minute: on two loaded cores a start on a drawing has taken
        // more than twenty seconds to draw its ribbon.
        for (int i = 0; i < 600 && !shown; ++i) {
            const Shot s = ShotOf(kRibbon);
            shown = !s.px.empty() && s.px.size() - Dark(s) > 40000;
            if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (shown) Settled(kRibbon);
        window_ = WaitForWindow("Morvalen 7", 10);
        return shown && !window_.empty();
    }
    bool WaitForDark(const Area& a, size_t n, int seconds) {
        for (int i = 0; i < seconds * 10; ++i) {
            if (Dark(ShotOf(a)) >= n) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    // Waits until a shot of the area stays the same for half a second.
    Shot Settled(const Area& a, int seconds = 10) {
        Shot last = ShotOf(a);
        for (int i = 0; i < seconds * 4; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
            Shot now = ShotOf(a);
            if (now.px == last.px) {
                std::this_thread::sleep_for(std::chrono::milliseconds(250));
                Shot again = ShotOf(a);
                if (again.px == now.px) return again;
                now = again;
            }
            last = now;
        }
        return last;
    }
    // Waits until the area differs from the shot.
    bool WaitForChange(const Area& a, const Shot& from, double alike, int seconds) {
        for (int i = 0; i < seconds * 10; ++i) {
            if (Alike(from, ShotOf(a)) < alike) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    std::string Title() {
        std::string name;
        Xdo({"getwindowname", window_}, &name);
        return name.substr(0, name.find('\n'));
    }
    bool WaitForTitle(const std::string& part, int seconds) {
        for (int i = 0; i < seconds * 10; ++i) {
            if (Title().find(part) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    void ClickAt(int x, int y, int button = 1) {
        Xdo({"mousemove", std::to_string(x), std::to_string(y), "sleep", "0.2", "click", std::to_string(button)});
    }
    void ShowTab(Tab tab) {
        ClickAt(tab == Tab::Start ? kStartTabX : kToolsTabX, kTabY);
        Xdo({"mousemove", std::to_string(kAwayX), std::to_string(kAwayY)});
        Settled(kRibbon);
    }
    // The states the buttons of the tab show, with the minimised panel opened
    // (and closed again) for its commands.
    std::map<unsigned, Shown> ReadTab(Tab tab) {
        ShowTab(tab);
        std::map<unsigned, Shown> shown;
        const Shot ribbon = ShotOf(kRibbon);
        for (const Command& c : kCommands)
            if (c.tab == tab && !c.inMinimisedPanel) shown[c.id] = Read(ribbon, {c.large, c.small});
        OpenPanel(tab);
        const Shot panel = ShotOf(kRibbonAndPopup);
        for (const Command& c : kCommands)
            if (c.tab == tab && c.inMinimisedPanel) shown[c.id] = Read(panel, {c.large, c.small});
        ClosePanel();
        return shown;
    }
    // Opens the tab's minimised panel below the ribbon; FALSE when it shows none.
    bool OpenPanel(Tab tab) {
        const Shot before = ShotOf(kRibbonAndPopup);
        const Picture& icon = PictureOf(kMinimisedPanelImage);
        const std::optional<POINT> button = Find(ShotOf(kRibbon), icon, icon.on);
        if (!button) {
            ADD_FAILURE() << "the tab shows no minimised panel";
            return false;
        }
        ClickAt(button->x, button->y);
        Xdo({"mousemove", std::to_string(kAwayX), std::to_string(kAwayY)});
        if (!WaitForChange(kRibbonAndPopup, before, 0.98, 5)) return false;
        // Its buttons show once it is painted (until then it is black).
        for (int i = 0; i < 50; ++i) {
            const Shot s = Settled(kRibbonAndPopup, 2);
            for (const Command& c : kCommands)
                if (c.tab == tab && c.inMinimisedPanel && Read(s, {c.large, c.small}).state != State::Absent) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        ADD_FAILURE() << "the minimised panel opened but shows none of its buttons";
        return false;
    }
    void ClosePanel() {
        Xdo({"key", "Escape"});
        Settled(kRibbonAndPopup, 3);
    }
    // Where the command's button shows (with its panel opened when it is in a
    // minimised one); nullopt when it is not there enabled.
    std::optional<POINT> EnabledButton(unsigned id) {
        const Command& c = CommandOf(id);
        ShowTab(c.tab);
        if (c.inMinimisedPanel && !OpenPanel(c.tab)) return std::nullopt;
        const Shown s = Read(ShotOf(c.inMinimisedPanel ? kRibbonAndPopup : kRibbon), {c.large, c.small});
        if (s.state != State::Enabled) {
            if (c.inMinimisedPanel) ClosePanel();
            return std::nullopt;
        }
        return s.at;
    }
    // The commands whose buttons do not show the state of the table, one a line.
    std::string Mismatches(bool allDisabled) {
        std::map<unsigned, Shown> shown = ReadTab(Tab::Start);
        for (auto& [id, s] : ReadTab(Tab::Tools)) shown[id] = s;
        std::string out;
        for (const Command& c : kCommands) {
            const State want = allDisabled || !c.enabled ? State::Disabled : State::Enabled;
            if (shown[c.id].state != want)
                out += std::string("\n  ") + c.label + " (" + std::to_string(c.id) + "): shows " + Name(shown[c.id].state) +
                       ", its rule says " + Name(want);
        }
        return out;
    }
    // The status bar's page button: enabled (its picture as it is), and where.
    std::optional<POINT> PageButton(unsigned image) {
        const Picture& t = PictureOf(image);
        // The button just clicked shows its pressed shade over part of the
        // picture; a disabled one shows it faded, every pixel paler.
        return Find(ShotOf(kStatusBar), t, t.on, 0.25);
    }
    // Whether the page button comes to show the state within a few seconds
    // (the bar follows a page change when the program is next idle).
    bool PageButtonIs(unsigned image, bool enabled) {
        for (int i = 0; i < 30; ++i) {
            if (PageButton(image).has_value() == enabled) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    // The white edit field of the page box left of the Next page button at
    // next: the longest white run along a row above its digits.
    std::optional<Area> PageField(POINT next) {
        const Picture& t = PictureOf(kNextPage);
        const Area row{next.x - t.w / 2 - 120, next.y - t.h / 2 + 2, 120, 1};
        const Shot s = ShotOf(row);
        int best = 0, bestEnd = 0;
        for (int x = 0, run = 0; x < s.w; ++x) {
            run = s.px[size_t(x)] == 0xFFFFFF ? run + 1 : 0;
            if (run > best) best = run, bestEnd = x;
        }
        if (best < 15) return std::nullopt;
        return Area{row.x + bestEnd - best + 1, next.y - 9, best, 18};
    }
    // Where a tip's pale yellow box shows below the point; nullopt when none.
    static std::optional<Area> TipBox(POINT at) {
        constexpr uint32_t kTipBackground = 0xFFFFE1;
        const int left = std::max(0, int(at.x) - 300);
        const Area a{left, int(at.y) + 4, std::min(700, kScreenW - left), 220};
        const Shot s = ShotOf(a);
        int x0 = s.w, y0 = s.h, x1 = -1, y1 = -1;
        size_t n = 0;
        for (int y = 0; y < s.h; ++y)
            for (int x = 0; x < s.w; ++x)
                if (s.px[size_t(y) * s.w + x] == kTipBackground) {
                    ++n;
                    x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
                }
        if (n < 300) return std::nullopt;
        return Area{a.x + x0, a.y + y0, x1 - x0 + 1, y1 - y0 + 1};
    }
    // The tip that shows below the point within the seconds, painted whole;
    // nullopt when none shows.
    std::optional<Shot> TipBelow(POINT at, int seconds) {
        for (int i = 0; i < seconds * 10; ++i) {
            if (i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
            const std::optional<Area> box = TipBox(at);
            if (!box) continue;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            const Shot first = ShotOf(*box);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            const Shot again = ShotOf(*box);
            if (again.px == first.px) return again;
        }
        return std::nullopt;
    }
    // Whether below the point no tip shows, or none within the seconds.
    bool NoTipBelow(POINT at, int seconds) {
        for (int i = 0; i < seconds * 10; ++i) {
            if (!TipBox(at)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

private:
    std::unique_ptr<WindowManager> wm_;
    std::string window_;
};

class FirstMinutes : public OnScreen, public ::testing::WithParamInterface<Begin> {
protected:
    void SetUp() override {
        OnScreen::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        scan = env->Files() / "scan.tif";
        apptest::WriteScanPages(scan, kScanW, kScanH, {PageOne, PageTwo, PageThree});
        Start(GetParam() == Begin::WithFile ? std::vector<std::string>{scan.string()} : std::vector<std::string>{});
        ASSERT_TRUE(WaitForMainWindow()) << "no main window; " << ShownWindows();
        if (GetParam() == Begin::WithoutFile) {
            ASSERT_TRUE(OpenThroughTheDialog()) << ShownWindows();
        }
        ASSERT_TRUE(WaitForDark(kView, 3000, 20)) << "the scan is not shown";
        ASSERT_TRUE(WaitForTitle("scan.tif", 10)) << "title " << Title();
        Xdo({"mousemove", std::to_string(kAwayX), std::to_string(kAwayY)});
    }
    // Ctrl+O, the scan's path typed into the open dialog.
    bool OpenThroughTheDialog() {
        if (Xdo({"key", "ctrl+o"}) != 0 || WaitForWindow("^Open$", 10).empty()) {
            ADD_FAILURE() << "Ctrl+O opened no dialog";
            return false;
        }
        return EnterPath("^Open$", scan.string(), false);
    }

    fs::path scan;
};

std::string BeginName(const ::testing::TestParamInfo<Begin>& info) {
    return info.param == Begin::WithoutFile ? "StartedWithoutAFile" : "StartedWithTheScan";
}

TEST_P(FirstMinutes, EveryStartAndToolsCommandShowsTheStateItsRuleGives) {
    const std::string wrong = Mismatches(false);
    EXPECT_TRUE(wrong.empty()) << "commands not in their state:" << wrong;
}

TEST_P(FirstMinutes, ARectangleIsDrawnAndALengthIsMeasured) {
    // Rectangle of the markup tools, then a drag in a blank part of page 1.
    const std::optional<POINT> rectangle = EnabledButton(10212);
    ASSERT_TRUE(rectangle) << "Rectangle is not enabled";
    ClickAt(rectangle->x, rectangle->y);
    const Area blank{540, 330, 240, 200};
    const Shot before = Settled(blank, 3);
    ASSERT_EQ(Dark(before), 0u) << "the place of the rectangle is not blank";
    std::vector<std::string> drag{"mousemove", "560", "350", "sleep", "0.2", "mousedown", "1"};
    for (int i = 1; i <= 20; ++i)
        drag.insert(drag.end(), {"mousemove", std::to_string(560 + 10 * i), std::to_string(350 + 8 * i), "sleep", "0.02"});
    drag.insert(drag.end(), {"mouseup", "1"});
    ASSERT_EQ(Xdo(drag), 0);
    Xdo({"mousemove", std::to_string(kAwayX), std::to_string(kAwayY)});
    // Its outline is a thin line: a small share of the area.
    EXPECT_TRUE(WaitForChange(blank, before, 0.995, 5)) << "the drag drew no rectangle";

    // Measure Length: two clicks, then "Exit" of the right-click menu shows
    // the length.
    const std::optional<POINT> measure = EnabledButton(32966);
    ASSERT_TRUE(measure) << "Measure Length is not enabled";
    ClickAt(measure->x, measure->y);
    ClickAt(500, 620);
    ClickAt(800, 620);
    ClickAt(800, 620, 3);
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    Xdo({"key", "Down"});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Xdo({"key", "Return"});
    const std::string length = WaitForWindow("^Length$", 10);
    EXPECT_FALSE(length.empty()) << "no length shown; " << ShownWindows();
    if (!length.empty()) Xdo({"key", "--window", length, "Return"});
}

TEST_P(FirstMinutes, FillHolesRunsThroughItsDialogAndThenCtrlSSavesWithoutAClick) {
    const Shot holes = Settled(kBlockInside, 3);
    ASSERT_GT(holes.px.size() - Dark(holes), 100u) << "the holes of page 1 are not shown";
    const std::optional<POINT> fill = EnabledButton(32850);
    ASSERT_TRUE(fill) << "Fill Holes is not enabled";
    ClickAt(fill->x, fill->y);
    const std::string dialog = WaitForWindow("^Fill holes$", 10);
    ASSERT_FALSE(dialog.empty()) << "Fill Holes opened no dialog; " << ShownWindows();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    Xdo({"key", "Return"});
    for (int i = 0; i < 50 && !WaitForWindow("^Fill holes$", 0).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(WaitForWindow("^Fill holes$", 0).empty()) << "the dialog stayed";
    // The holes are a small share of the block: wait until they are gone.
    bool filled = false;
    for (int i = 0; i < 100 && !filled; ++i) {
        const Shot now = ShotOf(kBlockInside);
        filled = now.px.size() - Dark(now) < 20;
        if (!filled) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(filled) << "the holes were not filled";
    EXPECT_TRUE(WaitForTitle("*", 5)) << "the title shows no change: " << Title();

    // No click: the keys go where the dialog left the focus.
    const std::string sum = apptest::ReadAll(scan);
    ASSERT_EQ(Xdo({"key", "ctrl+s"}), 0);
    const fs::path sideCar = env->Files() / "scan.tif.QZJ";
    bool saved = false;
    for (int i = 0; i < 100 && !saved; ++i) {
        saved = fs::exists(sideCar) || apptest::ReadAll(scan) != sum || WaitForWindow("Save", 0).size();
        if (!saved) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(saved) << "Ctrl+S after the dialog saved nothing; title " << Title() << "; " << ShownWindows();
}

TEST_P(FirstMinutes, NextPageAndATypedPageNumberMoveTheListTheButtonsAndTheTitleTogether) {
    const Shot view1 = Settled(kView, 3);
    EXPECT_NE(Title().find("(1-3)"), std::string::npos) << Title();
    EXPECT_TRUE(PageButtonIs(kFirstPage, false)) << "First page is enabled on page 1";
    EXPECT_TRUE(PageButtonIs(kPreviousPage, false)) << "Previous page is enabled on page 1";
    const std::optional<POINT> next = PageButton(kNextPage);
    ASSERT_TRUE(next) << "Next page is not enabled on page 1 of 3";
    EXPECT_TRUE(PageButtonIs(kLastPage, true)) << "Last page is not enabled on page 1 of 3";
    // The page box's edit field, left of its drop-down button, between
    // Previous and Next.
    const std::optional<Area> field = PageField(*next);
    ASSERT_TRUE(field) << "no page box left of Next page";
    const Area box = *field;
    const Shot box1 = Settled(box, 3);
    EXPECT_GT(InkBands(box1).size(), 0u) << "the page box shows no number";

    ClickAt(next->x, next->y);
    Xdo({"mousemove", std::to_string(kAwayX), std::to_string(kAwayY)});
    EXPECT_TRUE(WaitForTitle("(2-3)", 5)) << "Next page: title " << Title();
    EXPECT_TRUE(WaitForChange(kView, view1, 0.98, 5)) << "Next page: the view still shows page 1";
    const Shot view2 = Settled(kView, 3);
    const Shot box2 = Settled(box, 3);
    EXPECT_LT(Alike(box1, box2), 0.99) << "Next page: the page box still shows 1";
    EXPECT_TRUE(PageButtonIs(kFirstPage, true)) << "Next page: First page is not enabled on page 2";
    EXPECT_TRUE(PageButtonIs(kPreviousPage, true)) << "Next page: Previous page is not enabled on page 2";
    EXPECT_TRUE(PageButtonIs(kNextPage, true)) << "Next page: Next page is not enabled on page 2 of 3";

    // "3" typed into the page box and Enter.
    ClickAt(box.x + box.width / 2, box.y + box.height / 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Xdo({"key", "ctrl+a"});
    Xdo({"type", "3"});
    Xdo({"key", "Return"});
    Xdo({"mousemove", std::to_string(kAwayX), std::to_string(kAwayY)});
    const bool third = WaitForTitle("(3-3)", 5);
    EXPECT_TRUE(third) << "typed 3: title " << Title();
    EXPECT_TRUE(WaitForChange(kView, view2, 0.98, 5)) << "typed 3: the view still shows page 2";
    const Shot box3 = Settled(box, 3);
    EXPECT_LT(Alike(box2, box3), 0.99) << "typed 3: the page box still shows 2";
    EXPECT_LT(Alike(box1, box3), 0.99) << "typed 3: the page box shows 1";
    EXPECT_TRUE(PageButtonIs(kNextPage, false)) << "typed 3: Next page is enabled on the last page";
    EXPECT_TRUE(PageButtonIs(kLastPage, false)) << "typed 3: Last page is enabled on the last page";
    EXPECT_TRUE(PageButtonIs(kFirstPage, true)) << "typed 3: First page is not enabled on page 3";
    if (!third) Xdo({"key", "Escape"});

    // First page brings all back as on page 1; a typed 2 shows as Next did.
    if (const std::optional<POINT> first = PageButton(kFirstPage)) {
        ClickAt(first->x, first->y);
        Xdo({"mousemove", std::to_string(kAwayX), std::to_string(kAwayY)});
        EXPECT_TRUE(WaitForTitle("(1-3)", 5)) << "First page: title " << Title();
        EXPECT_GT(Alike(box1, Settled(box, 3)), 0.97) << "First page: the page box does not show 1";
        ClickAt(box.x + box.width / 2, box.y + box.height / 2);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        Xdo({"key", "ctrl+a"});
        Xdo({"type", "2"});
        Xdo({"key", "Return"});
        Xdo({"mousemove", std::to_string(kAwayX), std::to_string(kAwayY)});
        EXPECT_TRUE(WaitForTitle("(2-3)", 5)) << "typed 2: title " << Title();
        EXPECT_GT(Alike(box2, Settled(box, 3)), 0.97) << "typed 2: the page box does not show what Next showed";
        EXPECT_GT(Alike(view2, Settled(kView, 3)), 0.98) << "typed 2: the view does not show page 2";
    }
}

TEST_P(FirstMinutes, ClosingTheLastTabLeavesCtrlOWorkingAtOnceAndTheScanOpensWithTheSameStates) {
    // The active tab carries the accent line on its top; its close box is at its right.
    constexpr uint32_t kAccent = 0x0094CE;
    int top = -1, right = -1;
    for (int i = 0; i < 50 && top < 0; ++i) {
        if (i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const Shot row = ShotOf(kTabRow);
        for (int y = 0; y < row.h && top < 0; ++y)
            for (int x = 0; x < row.w; ++x)
                if (row.px[size_t(y) * row.w + x] == kAccent) {
                    if (top < 0) top = y;
                    right = x;
                }
    }
    ASSERT_GE(top, 0) << "no tab above the view";
    ClickAt(kTabRow.x + right - 14, kTabRow.y + top + 9);
    Xdo({"mousemove", std::to_string(kAwayX), std::to_string(kAwayY)});
    bool closed = false;
    for (int i = 0; i < 50 && !closed; ++i) {
        closed = Dark(ShotOf(kView)) < 100;
        if (!closed) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(closed) << "the tab's close box left the scan; " << ShownWindows();
    EXPECT_TRUE(WaitForTitle("Morvalen 7", 3));
    EXPECT_EQ(Title().find("scan"), std::string::npos) << Title();
    const std::string none = Mismatches(true);
    EXPECT_TRUE(none.empty()) << "commands enabled without a document:" << none;

    // No click: Ctrl+O opens the dialog at once.
    ASSERT_EQ(Xdo({"key", "ctrl+o"}), 0);
    if (WaitForWindow("^Open$", 5).empty()) {
        ADD_FAILURE() << "Ctrl+O after closing the last tab opened no dialog; " << ShownWindows();
        // The user clicks the empty window and tries again.
        ClickAt(500, 450);
        ASSERT_EQ(Xdo({"key", "ctrl+o"}), 0);
        ASSERT_FALSE(WaitForWindow("^Open$", 10).empty()) << "Ctrl+O opened no dialog even after a click";
    }
    ASSERT_TRUE(EnterPath("^Open$", scan.string(), false)) << "the open dialog stayed; " << ShownWindows();
    ASSERT_TRUE(WaitForDark(kView, 3000, 20)) << "the scan opened again is not shown";
    Xdo({"mousemove", std::to_string(kAwayX), std::to_string(kAwayY)});
    const std::string wrong = Mismatches(false);
    EXPECT_TRUE(wrong.empty()) << "opened again, commands not in their state:" << wrong;
}

// Save of the quick access buttons, Zoom Window of the "View" panel and Help
// at the right of the tab row: each shows its tip (a title and a text line)
// below it; the status bar shows the prompts of Save and Help, and none for
// Zoom Window, whose command string has no description.
TEST_P(FirstMinutes, HoveringThreeRibbonButtonsShowsTheirTipsAndTheirPrompts) {
    ShowTab(Tab::Start);
    const Picture& save = PictureOf(20133);
    const std::optional<POINT> saveAt = Find(ShotOf(kTopRow), save, save.on);
    const Shown zoom = Read(ShotOf(kRibbon), {20201, 20202});
    // Help is the label at the right of the row, left of the minimise arrow.
    std::optional<POINT> helpAt;
    {
        const Area right{kTopRow.x + kTopRow.width - 100, kTopRow.y, 100, kTopRow.height};
        const Shot s = ShotOf(right);
        long sx = 0, sy = 0, n = 0;
        for (int y = 0; y < s.h; ++y)
            for (int x = 0; x < s.w; ++x)
                if (IsDark(s.px[size_t(y) * s.w + x])) sx += x, sy += y, ++n;
        if (n > 10) helpAt = POINT{right.x + int(sx / n), right.y + int(sy / n)};
    }
    ASSERT_TRUE(saveAt) << "no Save among the quick access buttons";
    ASSERT_EQ(zoom.state, State::Enabled) << "no Zoom Window";
    ASSERT_TRUE(helpAt) << "no Help at the right of the tab row";
    struct Case {
        const char* name;
        POINT at;
        size_t lines;  // of the tip: its title, and its text when it has one
        bool prompt;
    };
    const Case cases[] = {{"Save", *saveAt, 2, true}, {"Zoom Window", zoom.at, 1, false}, {"Help", *helpAt, 2, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Xdo({"mousemove", std::to_string(kAwayX), std::to_string(kAwayY)});
        EXPECT_TRUE(NoTipBelow(c.at, 3)) << "a tip shows before the pointer is there";
        Xdo({"mousemove", std::to_string(c.at.x - 3), std::to_string(c.at.y - 3), "sleep", "0.1", "mousemove",
             std::to_string(c.at.x), std::to_string(c.at.y)});
        const std::optional<Shot> tip = TipBelow(c.at, 5);
        EXPECT_TRUE(tip) << "no tip shows";
        if (tip) {
            EXPECT_GE(InkBands(*tip).size(), c.lines) << "the tip lacks its title or its text";
        }
        // The status bar's prompt while the pointer stays: it takes the
        // place of the idle message.
        Xdo({"mousemove", std::to_string(kAwayX), std::to_string(kAwayY)});
        const Shot idle = Settled(kPrompt, 3);
        EXPECT_GT(InkBands(idle).size(), 0u) << "no idle message";
        Xdo({"mousemove", std::to_string(c.at.x - 3), std::to_string(c.at.y), "sleep", "0.1", "mousemove",
             std::to_string(c.at.x), std::to_string(c.at.y)});
        EXPECT_TRUE(WaitForChange(kPrompt, idle, 0.995, 4)) << "the idle message stays";
        const Shot shown = Settled(kPrompt, 3);
        if (c.prompt) {
            EXPECT_GT(InkBands(shown).size(), 0u) << "the status bar shows no prompt";
        } else {
            EXPECT_EQ(InkBands(shown).size(), 0u) << "the status bar shows a prompt";
        }
    }
    Xdo({"mousemove", std::to_string(kAwayX), std::to_string(kAwayY)});
}

// A scroll bar's thumb along a line of pixels: the run of one colour that
// differs from the line's most common colour (its trough); its first and
// last index, or nullopt.
std::optional<std::pair<int, int>> Thumb(const std::vector<uint32_t>& line) {
    std::map<uint32_t, size_t> count;
    for (uint32_t p : line) ++count[p];
    uint32_t trough = 0;
    size_t most = 0;
    for (auto& [c, n] : count)
        if (n > most) most = n, trough = c;
    if (most < line.size() * 3 / 10) return std::nullopt;
    int first = -1, last = -1;
    for (int i = 0; i < int(line.size()); ++i)
        if (line[size_t(i)] != trough && !IsDark(line[size_t(i)])) {
            if (first < 0) first = i;
            else if (last != i - 1) break;
            last = i;
        }
    if (first < 0 || last - first < 10 || last - first > int(line.size()) * 9 / 10) return std::nullopt;
    return std::make_pair(first, last);
}

TEST_P(FirstMinutes, TheScrollBarsOfTheZoomedViewScrollIt) {
    // Zoom Window on a small rectangle of page 1: the drawing is larger than the view.
    const std::optional<POINT> zoom = EnabledButton(32778);
    ASSERT_TRUE(zoom) << "Zoom Window is not enabled";
    ClickAt(zoom->x, zoom->y);
    const Shot whole = Settled(kView, 3);
    Xdo({"mousemove", "300", "300", "sleep", "0.2", "mousedown", "1", "sleep", "0.1", "mousemove", "350", "340", "sleep",
         "0.1", "mousemove", "450", "420", "sleep", "0.1", "mouseup", "1"});
    Xdo({"mousemove", std::to_string(kAwayX), std::to_string(kAwayY)});
    ASSERT_TRUE(WaitForChange(kView, whole, 0.95, 5)) << "the zoom did not change the view";
    Settled(kView, 3);

    // The vertical bar at the window's right edge, the horizontal one above
    // the status bar: looked for from there inwards.
    const Area right{kViewAndBars.x + kViewAndBars.width - 40, kView.y, 40, kView.height};
    const Area bottom{kView.x, kViewAndBars.y + kViewAndBars.height - 40, kView.width, 40};
    struct Bar {
        bool vertical;
        int at;                   // the column or row of the screen
        std::pair<int, int> thumb;  // along it, from the area's start
    };
    auto find = [&](bool vertical) -> std::optional<Bar> {
        const Area a = vertical ? right : bottom;
        const Shot s = ShotOf(a);
        for (int i = (vertical ? s.w : s.h) - 3; i >= 0; --i) {
            std::vector<uint32_t> line;
            if (vertical)
                for (int y = 0; y < s.h; ++y) line.push_back(s.px[size_t(y) * s.w + i]);
            else
                line.assign(s.px.begin() + long(i) * s.w, s.px.begin() + long(i + 1) * s.w);
            if (auto t = Thumb(line)) return Bar{vertical, (vertical ? a.x : a.y) + i, *t};
        }
        return std::nullopt;
    };
    for (bool vertical : {true, false}) {
        SCOPED_TRACE(vertical ? "vertical bar" : "horizontal bar");
        const std::optional<Bar> bar = find(vertical);
        EXPECT_TRUE(bar) << "the view shows no scroll bar with a thumb";
        if (!bar) continue;
        const Shot before = Settled(kView, 3);
        const int along = (vertical ? kView.y : kView.x) + (bar->thumb.first + bar->thumb.second) / 2;
        const int x = vertical ? bar->at : along, y = vertical ? along : bar->at;
        // A short drag, then back, so that the other bar scrolls over the
        // block's edge too (beyond it the drawing is blank).
        auto drag = [&](int fromX, int fromY, int dx, int dy) {
            Xdo({"mousemove", std::to_string(fromX), std::to_string(fromY), "sleep", "0.2", "mousedown", "1", "sleep",
                 "0.1", "mousemove", std::to_string(fromX + dx / 2), std::to_string(fromY + dy / 2), "sleep", "0.1",
                 "mousemove", std::to_string(fromX + dx), std::to_string(fromY + dy), "sleep", "0.2", "mouseup", "1"});
            Xdo({"mousemove", std::to_string(kAwayX), std::to_string(kAwayY)});
        };
        const int dx = vertical ? 0 : 30, dy = vertical ? 30 : 0;
        drag(x, y, dx, dy);
        EXPECT_TRUE(WaitForChange(kView, before, 0.9, 5)) << "dragging the thumb did not scroll the drawing";
        const std::optional<Bar> moved = find(vertical);
        EXPECT_TRUE(moved && moved->thumb.first > bar->thumb.first) << "the thumb did not move";
        if (!moved) continue;
        const int back = (vertical ? kView.y : kView.x) + (moved->thumb.first + moved->thumb.second) / 2;
        drag(vertical ? moved->at : back, vertical ? back : moved->at, -dx, -dy);
        Settled(kView, 3);
    }
}

INSTANTIATE_TEST_SUITE_P(Starts, FirstMinutes, ::testing::Values(Begin::WithoutFile, Begin::WithFile), BeginName);

// The text Tesseract reads in the shot, scaled up three times (the dialog's
// font is small for it); empty when it cannot run.
std::string ReadText(const Shot& s, const fs::path& dir) {
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    wxImage img(s.w, s.h);
    for (int y = 0; y < s.h; ++y)
        for (int x = 0; x < s.w; ++x) {
            const uint32_t p = s.px[size_t(y) * s.w + x];
            img.SetRGB(x, y, (p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
        }
    img.Rescale(s.w * 3, s.h * 3, wxIMAGE_QUALITY_BICUBIC);
    const fs::path png = dir / "read.png";
    if (!img.SaveFile(png.string(), wxBITMAP_TYPE_PNG)) return {};
    std::string text;
    if (apptest::RunTool({"tesseract", png.string(), "stdout"}, &text, dir) != 0) return {};
    return text;
}

// The first decimal number of the text ("100.01", or "100,01"); nullopt without.
std::optional<double> FirstNumber(const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) continue;
        size_t end = i;
        while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
        if (end + 1 < text.size() && (text[end] == '.' || text[end] == ',') &&
            std::isdigit(static_cast<unsigned char>(text[end + 1]))) {
            std::string number = text.substr(i, end - i) + ".";
            for (++end; end < text.size() && std::isdigit(static_cast<unsigned char>(text[end])); ++end) number += text[end];
            return std::stod(number);
        }
        i = end;
    }
    return std::nullopt;
}

// The view up to its scroll bars: the drawing shown whole reaches its top
// and bottom rows.
constexpr Area kDrawingView{67, 180, 900, 575};

// A drawing written by ezdxf (R2000): a frame of 100 x 70 units and a line of
// 100 across its middle, opened at the program's start.
class CadDrawing : public OnScreen {
protected:
    void SetUp() override {
        OnScreen::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        std::string version;
        ASSERT_EQ(apptest::RunTool({"tesseract", "--version"}, &version), 0)
            << "tesseract is not installed (scripts/install-deps installs it)";
        drawing = env->Files() / "drawing.dxf";
        ASSERT_EQ(apptest::RunTool({"/usr/bin/python3", "-c",
                                    "import ezdxf, sys\n"
                                    "doc = ezdxf.new('R2000')\n"
                                    "msp = doc.modelspace()\n"
                                    "msp.add_lwpolyline([(0, 0), (100, 0), (100, 70), (0, 70)], close=True)\n"
                                    "msp.add_line((0, 35), (100, 35))\n"
                                    "doc.saveas(sys.argv[1])\n",
                                    drawing.string()}),
                  0)
            << "ezdxf wrote no drawing (scripts/install-deps installs python3-ezdxf)";
        Start({drawing.string()});
        ASSERT_TRUE(WaitForMainWindow()) << "no main window; " << ShownWindows();
        ASSERT_TRUE(WaitForTitle("drawing.dxf", 20)) << "title " << Title();
        // The frame and the line: three long rows.
        ASSERT_TRUE(WaitForDark(kDrawingView, 2000, 20)) << "the drawing is not shown";
        Xdo({"mousemove", std::to_string(kAwayX), std::to_string(kAwayY)});
    }
    fs::path drawing;
};

// The screen rows of the long dark runs of the view, each with the first
// and last column of its longest run: for the drawing shown whole, three (the
// frame's top, the line, the frame's bottom).
struct ScreenRun {
    int y = -1, first = -1, last = -1;
};
std::vector<ScreenRun> LongRuns(const Shot& view) {
    std::vector<ScreenRun> runs;
    for (int y = 0; y < view.h; ++y) {
        int best = 0, bestEnd = 0;
        for (int x = 0, run = 0; x < view.w; ++x) {
            run = IsDark(view.px[size_t(y) * view.w + x]) ? run + 1 : 0;
            if (run > best) best = run, bestEnd = x;
        }
        if (best < view.w / 3) continue;
        // One row of each: a line one pixel thick, or the upper row of a thicker one.
        if (!runs.empty() && runs.back().y == view.y + y - 1) continue;
        runs.push_back({view.y + y, view.x + bestEnd - best + 1, view.x + bestEnd});
    }
    return runs;
}

// The screen row and the first and last column of the drawing's middle line.
std::optional<ScreenRun> MiddleLine(const Shot& view) {
    const std::vector<ScreenRun> runs = LongRuns(view);
    if (runs.size() != 3) return std::nullopt;
    return runs[1];
}

// With Snap on (its key S), the length tool of the Tools tab clicked near the
// ends of the line and ended by "Exit" of its right-click menu shows the
// line's 100 units (millimetres at 1 : 1) in the Length dialog, read off the
// screen. The clicks are two pixels inside the ends: the snap takes them onto
// the ends, without it the length would be short by half a millimetre.
TEST_F(CadDrawing, TheLengthToolOnTheEndsOfAHundredUnitLineShowsAHundredInItsDialog) {
    const std::optional<ScreenRun> line = MiddleLine(Settled(kDrawingView, 5));
    ASSERT_TRUE(line) << "the view shows no frame with a line across it";
    ASSERT_GT(line->last - line->first, 300) << "the line is too short on the screen";

    const Shot bar = Settled(kStatusBar, 3);
    ASSERT_EQ(Xdo({"key", "s"}), 0);
    ASSERT_TRUE(WaitForChange(kStatusBar, bar, 0.9999, 5)) << "S did not tick Snap in the status bar";

    const std::optional<POINT> measure = EnabledButton(32966);
    ASSERT_TRUE(measure) << "Measure Length is not enabled";
    ClickAt(measure->x, measure->y);
    const int y = line->y, x1 = line->first + 2, x2 = line->last - 2;
    auto clickNear = [&](int x, int fromX) {
        Xdo({"mousemove", std::to_string(fromX), std::to_string(y - 20), "sleep", "0.2", "mousemove", std::to_string(x),
             std::to_string(y), "sleep", "0.3", "click", "1"});
    };
    clickNear(x1, x1 + 40);
    clickNear(x2, x2 - 40);
    // The menu opens below the click and right of it, over the view's corner.
    const Area menuArea{x2 + 2, y + 2, 150, 200};
    const Shot before = Settled(menuArea, 3);
    ClickAt(x2, y, 3);
    ASSERT_TRUE(WaitForChange(menuArea, before, 0.8, 10)) << "the right click showed no menu; " << ShownWindows();
    Settled(menuArea, 3);
    // "Exit" is its first item.
    Xdo({"key", "Down"});
    Xdo({"key", "Return"});
    const std::string dialog = WaitForWindow("^Length$", 15);
    ASSERT_FALSE(dialog.empty()) << "\"Exit\" showed no Length dialog; " << ShownWindows();

    std::string geometry;
    Xdo({"getwindowgeometry", "--shell", dialog}, &geometry);
    Area box{0, 0, 0, 0};
    std::istringstream in(geometry);
    for (std::string l; std::getline(in, l);) {
        const size_t eq = l.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = l.substr(0, eq);
        const int value = std::atoi(l.c_str() + eq + 1);
        if (key == "X") box.x = value;
        if (key == "Y") box.y = value;
        if (key == "WIDTH") box.width = value;
        if (key == "HEIGHT") box.height = value;
    }
    ASSERT_GT(box.width, 100) << geometry;
    ASSERT_GT(box.height, 40) << geometry;
    // Read once it is painted; a label drawn late is read again.
    std::string text;
    std::optional<double> length;
    for (int i = 0; i < 10 && !length; ++i) {
        if (i) std::this_thread::sleep_for(std::chrono::milliseconds(300));
        text = ReadText(Settled(box, 3), env->Tmp());
        if (text.find("Length") != std::string::npos) length = FirstNumber(text);
    }
    ASSERT_TRUE(length) << "no length read in the dialog: \"" << text << "\"";
    EXPECT_NEAR(*length, 100.0, 0.05) << "the dialog reads \"" << text << "\"";
    EXPECT_NE(text.find("millimeter"), std::string::npos) << "the dialog reads \"" << text << "\"";

    // The dialog has the focus: Return is its OK.
    Xdo({"key", "Return"});
    for (int i = 0; i < 50 && !WaitForWindow("^Length$", 0).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(WaitForWindow("^Length$", 0).empty()) << "the Length dialog stayed after Return";
    EXPECT_EQ(Stderr(), "") << "the program wrote to standard error";
}

// The drawing's frame on the screen: its left, right, top and bottom
// columns and rows, from the long runs of the drawing shown whole.
struct FrameOnScreen {
    int left, right, top, bottom;
    // A screen point in the drawing's units (the frame is 100 x 70, its
    // lower left corner at 0, 0).
    std::pair<double, double> ToDrawing(int x, int y) const {
        return {100.0 * (x - left) / (right - left), 70.0 * (bottom - y) / (bottom - top)};
    }
    POINT ToScreen(double x, double y) const {
        return {int(std::lround(left + x / 100.0 * (right - left))),
                int(std::lround(bottom - y / 70.0 * (bottom - top)))};
    }
};
std::optional<FrameOnScreen> FrameOf(const Shot& view) {
    const std::vector<ScreenRun> runs = LongRuns(view);
    if (runs.size() != 3) return std::nullopt;
    return FrameOnScreen{runs[0].first, runs[0].last, runs[0].y, runs[2].y};
}

// Markup ink: a coloured pixel (the drawing is black on white, the markup
// layer's colour is not grey).
bool IsColoured(uint32_t p) {
    const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    return std::max({r, g, b}) - std::min({r, g, b}) > 60;
}

// The coloured pixels of the view from just above the frame down (above it
// the tab row shows the document's icon), relative to the frame's top left
// corner.
std::vector<std::pair<int, int>> ColouredInFrame(const Shot& view, const FrameOnScreen& f) {
    std::vector<std::pair<int, int>> at;
    for (int y = std::max(0, f.top - 3 - view.y); y < view.h; ++y)
        for (int x = 0; x < view.w; ++x)
            if (IsColoured(view.px[size_t(y) * view.w + x])) at.emplace_back(view.x + x - f.left, view.y + y - f.top);
    return at;
}

// What is wrong with the markup shown against a pen line from the frame's
// upper left corner (0, 70) to its centre (50, 35): empty when the coloured
// pixels lie along it within a drawing unit and reach both of its ends.
std::string PenLineFaults(const std::vector<std::pair<int, int>>& coloured, const FrameOnScreen& f) {
    constexpr double kX0 = 0, kY0 = 70, kX1 = 50, kY1 = 35, kNear = 1.0;
    if (coloured.size() < 200) return "the markup shows " + std::to_string(coloured.size()) + " coloured pixels";
    auto distance = [](double px, double py, double x0, double y0, double x1, double y1) {
        const double dx = x1 - x0, dy = y1 - y0;
        const double t = std::clamp(((px - x0) * dx + (py - y0) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
        return std::hypot(px - (x0 + t * dx), py - (y0 + t * dy));
    };
    double fromStart = 1e9, fromEnd = 1e9;
    size_t off = 0;
    std::pair<double, double> farthest{};
    double worst = 0;
    for (auto [x, y] : coloured) {
        const auto [dx, dy] = f.ToDrawing(x + f.left, y + f.top);
        const double d = distance(dx, dy, kX0, kY0, kX1, kY1);
        if (d > kNear) ++off;
        if (d > worst) worst = d, farthest = {dx, dy};
        fromStart = std::min(fromStart, std::hypot(dx - kX0, dy - kY0));
        fromEnd = std::min(fromEnd, std::hypot(dx - kX1, dy - kY1));
    }
    std::ostringstream out;
    if (off)
        out << off << " of " << coloured.size() << " coloured pixels lie off the line, up to " << worst << " units (at "
            << farthest.first << ", " << farthest.second << "); ";
    if (fromStart > kNear) out << "nothing within a unit of the corner (nearest " << fromStart << "); ";
    if (fromEnd > kNear) out << "nothing within a unit of the centre (nearest " << fromEnd << "); ";
    return out.str();
}

// The share of the first set's pixels the second holds too, or a neighbour
// of (the line drawn again from its stored points may fall a pixel
// aside: an eighth of a drawing unit here).
double Kept(const std::vector<std::pair<int, int>>& first, std::vector<std::pair<int, int>> then) {
    if (first.empty()) return 0;
    std::sort(then.begin(), then.end());
    size_t kept = 0;
    for (auto [x, y] : first) {
        bool near = false;
        for (int dy = -1; dy <= 1 && !near; ++dy)
            for (int dx = -1; dx <= 1 && !near; ++dx)
                near = std::binary_search(then.begin(), then.end(), std::pair{x + dx, y + dy});
        kept += near;
    }
    return double(kept) / double(first.size());
}

// A pen line drawn over the drawing from its frame's upper left corner to its
// centre is saved through File, Save As (its key tips) as a container beside
// the drawing, the document is closed through File, Close, and the container
// opened through the open dialog shows the drawing as before with the line on
// the same drawing points, read back from the screen in the frame's units.
TEST_F(CadDrawing, APenLineSavedAsAContainerBesideTheDrawingLiesOnTheSamePointsWhenItIsOpened) {
    std::string dxfSum;
    ASSERT_EQ(apptest::RunTool({"sha256sum", drawing.string()}, &dxfSum), 0);
    const std::optional<FrameOnScreen> frame = FrameOf(Settled(kDrawingView, 5));
    ASSERT_TRUE(frame) << "the view shows no frame with a line across it";
    ASSERT_GT(frame->right - frame->left, 300) << "the frame is too small on the screen";

    const std::optional<POINT> pen = EnabledButton(10207);
    ASSERT_TRUE(pen) << "Freehand is not enabled over the drawing";
    ClickAt(pen->x, pen->y);
    const POINT from = frame->ToScreen(0, 70), to = frame->ToScreen(50, 35);
    std::vector<std::string> drag{
            "mousemove", std::to_string(from.x), std::to_string(from.y), "sleep", "0.2", "mousedown", "1"};
    for (int i = 1; i <= 40; ++i)
        drag.insert(drag.end(), {"mousemove", std::to_string(from.x + (to.x - from.x) * i / 40),
                                 std::to_string(from.y + (to.y - from.y) * i / 40), "sleep", "0.02"});
    drag.insert(drag.end(),
                {"mouseup", "1", "sleep", "0.3", "mousemove", std::to_string(kAwayX), std::to_string(kAwayY)});
    ASSERT_EQ(Xdo(drag), 0);
    ASSERT_TRUE(WaitForTitle("*", 5)) << "the drag did not change the document; title " << Title();
    const Shot drawn = Settled(kDrawingView, 5);
    ASSERT_TRUE(FrameOf(drawn)) << "the frame is no longer shown whole";
    const std::vector<std::pair<int, int>> line = ColouredInFrame(drawn, *frame);
    ASSERT_EQ(PenLineFaults(line, *frame), "") << "as drawn";

    // The main window has the keys again after each dialog (the window
    // manager gives them back); it is activated all the same.
    const std::string main = WaitForWindow("drawing.dxf", 5);
    ASSERT_FALSE(main.empty()) << ShownWindows();
    auto keys = [&](std::initializer_list<const char*> sequence) {
        Xdo({"windowactivate", "--sync", main});
        for (const char* key : sequence) {
            Xdo({"key", key});
            std::this_thread::sleep_for(std::chrono::milliseconds(700));
        }
    };

    // Save As offers the drawing's own type: the name typed with the
    // container's extension asks which one is meant, and Yes (its default)
    // takes the container.
    const fs::path container = env->Files() / "drawing.qzj";
    keys({"alt", "f", "a"});
    ASSERT_FALSE(WaitForWindow("^Save As$", 10).empty()) << "Alt, F, A opened no save dialog; " << ShownWindows();
    ASSERT_TRUE(EnterPath("^Save As$", container.string(), true)) << "the save dialog stayed; " << ShownWindows();
    const std::string question = WaitForWindow("^Morvalen 7$", 10);
    ASSERT_FALSE(question.empty()) << "no question which type is meant; " << ShownWindows();
    Xdo({"windowactivate", "--sync", question});
    Xdo({"key", "Return"});
    ASSERT_TRUE(WaitForFile(container, 10)) << "Save As wrote no " << container << "; " << ShownWindows();
    EXPECT_EQ(apptest::RunTool({"unzip", "-tq", container.string()}), 0) << "the container is no sound zip";
    std::string sumAfter;
    apptest::RunTool({"sha256sum", drawing.string()}, &sumAfter);
    EXPECT_EQ(sumAfter, dxfSum) << "saving the container changed the drawing";

    // File, Close: the view is empty.
    keys({"alt", "f", "c"});
    bool closed = false;
    for (int i = 0; i < 100 && !closed; ++i) {
        closed = Title() == "Morvalen 7" && LongRuns(ShotOf(kDrawingView)).empty();
        if (!closed) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(closed) << "File, Close left the document; title " << Title() << "; " << ShownWindows();

    // Ctrl+O and the container's path in the open dialog.
    keys({"ctrl+o"});
    ASSERT_FALSE(WaitForWindow("^Open$", 10).empty()) << "Ctrl+O opened no dialog; " << ShownWindows();
    ASSERT_TRUE(EnterPath("^Open$", container.string(), false)) << "the open dialog stayed; " << ShownWindows();
    ASSERT_TRUE(WaitForTitle("drawing.qzj", 20)) << "title " << Title() << "; " << ShownWindows();
    ASSERT_TRUE(WaitForDark(kDrawingView, 2000, 20)) << "the container shows no drawing";
    Xdo({"mousemove", std::to_string(kAwayX), std::to_string(kAwayY)});
    const Shot opened = Settled(kDrawingView, 5);
    const std::optional<FrameOnScreen> again = FrameOf(opened);
    ASSERT_TRUE(again) << "the container shows no frame with a line across it";
    // The drawing is shown as it was: the same frame in the same place.
    EXPECT_NEAR(again->left, frame->left, 1);
    EXPECT_NEAR(again->right, frame->right, 1);
    EXPECT_NEAR(again->top, frame->top, 1);
    EXPECT_NEAR(again->bottom, frame->bottom, 1);
    const std::vector<std::pair<int, int>> reopened = ColouredInFrame(opened, *again);
    EXPECT_EQ(PenLineFaults(reopened, *again), "") << "opened again";
    EXPECT_GT(Kept(line, reopened), 0.9) << "the line moved";
    EXPECT_GT(Kept(reopened, line), 0.9) << "the line moved";
    EXPECT_EQ(Stderr(), "") << "the program wrote to standard error";
}

}  // namespace
