// The clipboard requests of the built MVV6 on a real X display (this test's
// own), with a private settings store and temporary folder: the picture a
// copy request leaves on the clipboard, read with xclip after the server has
// ended, and a PNG that xclip puts there, pasted into the raster.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/rasterrequest.h"
#include "raster/traster.h"
#include "tests/app/apptest.h"
#include "tests/app/requesttest.h"
// (the X header last: its macros would rename the program's own names)
#include <X11/Xlib.h>

namespace {

namespace fs = std::filesystem;
using namespace requesttest;

// The children of this process that have not been reaped.
std::string Children() {
    std::string all;
    for (const auto& task : fs::directory_iterator("/proc/self/task"))
        all += apptest::ReadAll(task.path() / "children");
    return all;
}

int Shell(const std::string& cmd) {
    const int st = std::system(cmd.c_str());
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

int g_badWindows = 0;
int CountError(Display*, XErrorEvent* e) {
    if (e->error_code == BadWindow) ++g_badWindows;
    return 0;
}

// Waits up to 5 s for an event of the type to the window.
bool WaitForEvent(Display* d, Window w, int type, XEvent& e) {
    for (int i = 0; i < 500; ++i) {
        if (XCheckTypedWindowEvent(d, w, type, &e)) return true;
        usleep(10000);
    }
    return false;
}

// A clipboard manager of this test, run in a child process until it is
// killed: it owns CLIPBOARD_MANAGER; asked to save the clipboard
// (SAVE_TARGETS) it fetches the owner's PNG and answers; once the owner has
// gone it takes the clipboard over and serves that PNG. Writes one byte to
// ready once it owns CLIPBOARD_MANAGER.
[[noreturn]] void RunClipboardManager(int ready) {
    Display* d = XOpenDisplay(nullptr);
    if (!d) _exit(1);
    const Atom manager = XInternAtom(d, "CLIPBOARD_MANAGER", False);
    const Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
    const Atom save = XInternAtom(d, "SAVE_TARGETS", False);
    const Atom targets = XInternAtom(d, "TARGETS", False);
    const Atom png = XInternAtom(d, "image/png", False);
    const Atom fetched = XInternAtom(d, "MV_TEST_FETCHED", False);
    const Atom atom = XInternAtom(d, "ATOM", False);
    const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(d, manager, w, CurrentTime);
    if (XGetSelectionOwner(d, manager) != w || write(ready, "1", 1) != 1) _exit(1);
    close(ready);
    std::vector<unsigned char> saved;
    bool owning = false;
    for (;;) {
        if (!owning && !saved.empty() && XGetSelectionOwner(d, clipboard) == None) {
            XSetSelectionOwner(d, clipboard, w, CurrentTime);
            owning = XGetSelectionOwner(d, clipboard) == w;
        }
        XEvent e;
        if (!XCheckTypedWindowEvent(d, w, SelectionRequest, &e)) {
            usleep(10000);
            continue;
        }
        const XSelectionRequestEvent& q = e.xselectionrequest;
        XSelectionEvent answer{};
        answer.type = SelectionNotify;
        answer.display = d;
        answer.requestor = q.requestor;
        answer.selection = q.selection;
        answer.target = q.target;
        answer.time = q.time;
        const Atom property = q.property != None ? q.property : q.target;
        if (q.selection == manager && q.target == save) {
            XConvertSelection(d, clipboard, png, fetched, w, CurrentTime);
            XEvent n;
            if (WaitForEvent(d, w, SelectionNotify, n) && n.xselection.property == fetched) {
                Atom type;
                int format;
                unsigned long count, after;
                unsigned char* data = nullptr;
                if (XGetWindowProperty(d, w, fetched, 0, 1 << 24, True, AnyPropertyType, &type, &format, &count, &after,
                                       &data) == Success &&
                    type == png && format == 8)
                    saved.assign(data, data + count);
                if (data) XFree(data);
            }
            answer.property = saved.empty() ? None : property;
        } else if (q.selection == clipboard && owning && q.target == targets) {
            const Atom list[] = {targets, png};
            XChangeProperty(d, q.requestor, property, atom, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(list), 2);
            answer.property = property;
        } else if (q.selection == clipboard && owning && q.target == png) {
            XChangeProperty(d, q.requestor, property, png, 8, PropModeReplace, saved.data(), int(saved.size()));
            answer.property = property;
        }
        XSendEvent(d, q.requestor, False, 0, reinterpret_cast<XEvent*>(&answer));
        XFlush(d);
    }
}

class RequestClipboard : public testing::Test {
protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        ASSERT_TRUE(display && *display) << "runs on a display of its own (on-own-display)";
        const std::string name = display;
        env_ = std::make_unique<apptest::PrivateEnv>();
        setenv("DISPLAY", name.c_str(), 1);
        x_ = XOpenDisplay(nullptr);
        ASSERT_NE(x_, nullptr);
        // Every window mapped on the display from now on is reported.
        XSelectInput(x_, DefaultRootWindow(x_), SubstructureNotifyMask);
        XSync(x_, False);
        fs::create_directories(env_->Store().parent_path());
        std::ofstream(env_->Store())
                << "MorvalenSettings 1\nkey \"Software\\\\Qentara\\\\Morvalen 7\\\\ProgramDefault\"\n"
                   "value \"Unit\" sz \"inch\"\n";
        store_ = apptest::ReadAll(env_->Store());
    }
    void TearDown() override {
        if (!x_) return;
        // Request mode only reads the store, leaves nothing in TMPDIR and maps no window.
        EXPECT_EQ(apptest::ReadAll(env_->Store()), store_);
        EXPECT_TRUE(fs::is_empty(env_->Tmp()));
        EXPECT_EQ(MappedSinceSetUp(), 0);
        XCloseDisplay(x_);
    }
    BOOL Send(CRasterRequest& r) {
        const BOOL ok = SendRasterRequest(r, apptest::ProgramPath("MVV6").c_str());
        EXPECT_TRUE(GetLastRasterRequestError().IsEmpty()) << GetLastRasterRequestError().GetString();
        return ok;
    }
    int MappedSinceSetUp() {
        int mapped = 0;
        XSync(x_, False);
        while (XPending(x_)) {
            XEvent e;
            XNextEvent(x_, &e);
            if (e.type == MapNotify) ++mapped;
        }
        return mapped;
    }
    Window ClipboardOwner() { return XGetSelectionOwner(x_, XInternAtom(x_, "CLIPBOARD", False)); }
    bool WindowExists(Window w) {
        g_badWindows = 0;
        XErrorHandler old = XSetErrorHandler(&CountError);
        XWindowAttributes a;
        XGetWindowAttributes(x_, w, &a);
        XSync(x_, False);
        XSetErrorHandler(old);
        return g_badWindows == 0;
    }
    // Until the clipboard's owner is another than before (at most 5 s).
    Window NewOwner(Window before) {
        for (int i = 0; i < 250; ++i) {
            const Window w = ClipboardOwner();
            if (w != None && w != before) return w;
            usleep(20000);
        }
        return None;
    }
    // Puts a file on the clipboard with xclip, which serves it in the background.
    Window PutWithXclip(const fs::path& file, const char* target) {
        const Window before = ClipboardOwner();
        EXPECT_EQ(Shell("xclip -selection clipboard -t " + std::string(target) + " -i " + file.string()), 0);
        return NewOwner(before);
    }
    fs::path File(const char* name) const { return env_->Files() / name; }

    std::unique_ptr<apptest::PrivateEnv> env_;
    Display* x_ = nullptr;
    std::string store_;
};

TEST_F(RequestClipboard, CopyLeavesTheRegionsBoxOnTheClipboardAfterTheServerHasEnded) {
    // Ink in the region's upper part, in its lower part, and outside its box.
    const std::string page =
            WritePage(File("page.tif"), 200, 150, 300, {{30, 40, 50, 60}, {100, 90, 110, 100}, {150, 120, 170, 140}});
    const std::string before = apptest::ReadAll(page);
    CRasterRequest r(CRasterRequest::CopyRegion);
    r.m_strRaster = page.c_str();
    // An L of two rectangles: its box is (20, 30) to (120, 110).
    r.m_region = RegionBytes({{20, 30, 80, 70}, {20, 70, 120, 110}});
    ASSERT_TRUE(Send(r));
    EXPECT_TRUE(r.m_region.empty());
    EXPECT_EQ(apptest::ReadAll(page), before);
    // The server has ended and been reaped; what serves the picture is no
    // child of this process.
    EXPECT_EQ(Children(), "");
    const Window keeper = ClipboardOwner();
    ASSERT_NE(keeper, None);

    const fs::path png = File("copied.png");
    EXPECT_EQ(Shell("xclip -selection clipboard -t TARGETS -o > " + File("targets").string()), 0);
    const std::string targets = apptest::ReadAll(File("targets"));
    EXPECT_NE(targets.find("image/png"), std::string::npos) << targets;
    EXPECT_NE(targets.find("image/bmp"), std::string::npos) << targets;
    ASSERT_EQ(Shell("xclip -selection clipboard -t image/png -o > " + png.string()), 0);
    EXPECT_EQ(apptest::ReadAll(png).substr(1, 3), "PNG");
    auto picture = Load(png.string());
    ASSERT_TRUE(picture->IsLoaded());
    EXPECT_EQ(picture->GetSize(), CSize(100, 80));
    struct Probe {
        int x, y;
        bool ink;
    } probes[] = {{15, 15, true}, {85, 65, true}, {2, 2, false}, {50, 30, false}, {99, 79, false}};
    for (const Probe& p : probes) EXPECT_EQ(IsInk(*picture, p.x, p.y), p.ink) << p.x << ", " << p.y;

    // Another program takes the clipboard: the keeper lets go and ends, its
    // window with it.
    std::ofstream(File("text")) << "other";
    ASSERT_NE(PutWithXclip(File("text"), "UTF8_STRING"), None);
    bool gone = false;
    for (int i = 0; i < 250 && !(gone = !WindowExists(keeper)); ++i) usleep(20000);
    EXPECT_TRUE(gone);
}

TEST_F(RequestClipboard, ARunningClipboardManagerIsHandedTheCopyAndTakesTheClipboardOver) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t manager = fork();
    if (manager == 0) {
        close(ready[0]);
        RunClipboardManager(ready[1]);
    }
    close(ready[1]);
    char c = 0;
    const bool started = read(ready[0], &c, 1) == 1;
    close(ready[0]);
    const Window managerWindow = XGetSelectionOwner(x_, XInternAtom(x_, "CLIPBOARD_MANAGER", False));
    if (started) {
        // Without a region: the whole page.
        const std::string page = WritePage(File("page.tif"), 64, 48, 300, {{8, 8, 24, 24}});
        CRasterRequest r(CRasterRequest::CopyRegion);
        r.m_strRaster = page.c_str();
        EXPECT_TRUE(Send(r));
        // The process that copied has handed the picture over and ended.
        bool handed = false;
        for (int i = 0; i < 250 && !(handed = ClipboardOwner() == managerWindow); ++i) usleep(20000);
        EXPECT_TRUE(handed);
        const fs::path png = File("managed.png");
        EXPECT_EQ(Shell("xclip -selection clipboard -t image/png -o > " + png.string()), 0);
        auto picture = Load(png.string());
        EXPECT_EQ(picture->GetSize(), CSize(64, 48));
        EXPECT_TRUE(IsInk(*picture, 10, 10));
        EXPECT_FALSE(IsInk(*picture, 40, 40));
    }
    kill(manager, SIGKILL);
    waitpid(manager, nullptr, 0);
    ASSERT_TRUE(started);
    EXPECT_EQ(Children(), "");
}

TEST_F(RequestClipboard, PasteTakesAPngOfAnotherProgramAtThePoint) {
    // 40 x 30, white with a black 10 x 10 square at (10, 5), written by
    // ImageMagick and served by xclip.
    const fs::path png = File("other.png");
    ASSERT_EQ(Shell("convert -size 40x30 xc:white -fill black -draw 'rectangle 10,5 19,14' " + png.string()), 0);
    ASSERT_NE(PutWithXclip(png, "image/png"), None);
    struct Case {
        bool transparent;
        bool inkUnderWhiteKept;
    } cases[] = {{true, true}, {false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.transparent ? "transparent" : "opaque");
        // Ink where the picture's white falls, and outside the picture.
        const std::string page = WritePage(File("page.tif"), 200, 150, 300, {{55, 60, 65, 68}, {150, 120, 160, 130}});
        CRasterRequest r(CRasterRequest::PasteRaster);
        r.m_strRaster = page.c_str();
        r.m_nX = 50;
        r.m_nY = 40;
        r.m_bTransparent = c.transparent;
        ASSERT_TRUE(Send(r));
        EXPECT_EQ(Children(), "");
        auto back = Load(page);
        EXPECT_EQ(back->GetSize(), CSize(200, 150));
        EXPECT_EQ(back->GetBitsPerPixel(), 1);
        EXPECT_TRUE(IsInk(*back, 60, 45)); // the square's corner at (X + 10, Y + 5)
        EXPECT_TRUE(IsInk(*back, 69, 54));
        EXPECT_FALSE(IsInk(*back, 70, 50));
        EXPECT_FALSE(IsInk(*back, 59, 50));
        EXPECT_EQ(IsInk(*back, 60, 64), c.inkUnderWhiteKept);
        EXPECT_TRUE(IsInk(*back, 155, 125));
        EXPECT_FALSE(IsInk(*back, 30, 30));
    }
}

} // namespace
