// The real program on a display, driven only from outside: started on a
// 1-bit scan made here (white with a black frame) with the pen as the first
// tool, its window shows the ribbon, the status bar and the scan; a drag
// across the view draws a line and Ctrl+S writes the side-car beside the
// scan. Input is X input (XTest), the result is
// read back from the screen.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "platform/winapi/settingsstore.h"
#include "tests/app/apptest.h"
#include "tests/platform/display/screenshot.h"
#include "tests/platform/display/xinput.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Area {
    int x, y, width, height;
};

// An uncompressed 1-bit TIFF (0 is white), w x h, with a black frame of
// `border` pixels.
void WriteFramedScan(const fs::path& path, int w, int h, int border) {
    const int rowBytes = (w + 7) / 8;
    std::vector<uint8_t> bits(static_cast<size_t>(rowBytes) * h, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (x < border || y < border || x >= w - border || y >= h - border)
                bits[static_cast<size_t>(y) * rowBytes + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    std::vector<uint8_t> out{'I', 'I', 42, 0};
    auto u16 = [&](uint32_t v) { out.push_back(v & 0xFF), out.push_back((v >> 8) & 0xFF); };
    auto u32 = [&](uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
    const uint32_t dataAt = 8, ifdAt = dataAt + static_cast<uint32_t>(bits.size()) + 16;
    u32(ifdAt);
    out.insert(out.end(), bits.begin(), bits.end());
    // The resolution (300 / 1) twice.
    u32(300), u32(1), u32(300), u32(1);
    struct Entry {
        uint16_t tag, type;
        uint32_t count, value;
    };
    const Entry entries[] = {{256, 4, 1, uint32_t(w)},   {257, 4, 1, uint32_t(h)},  {258, 3, 1, 1},
                             {259, 3, 1, 1},             {262, 3, 1, 0},            {273, 4, 1, dataAt},
                             {277, 3, 1, 1},             {278, 4, 1, uint32_t(h)},  {279, 4, 1, uint32_t(bits.size())},
                             {282, 5, 1, ifdAt - 16},    {283, 5, 1, ifdAt - 8},    {296, 3, 1, 2}};
    u16(sizeof(entries) / sizeof(entries[0]));
    for (const Entry& e : entries) {
        u16(e.tag), u16(e.type), u32(e.count);
        if (e.type == 3) u16(e.value), u16(0);
        else u32(e.value);
    }
    u32(0);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
}

size_t Dark(const screenshot::Shot& s) {
    size_t n = 0;
    for (uint32_t p : s.px)
        if (((p >> 16) & 0xFF) < 64 && ((p >> 8) & 0xFF) < 64 && (p & 0xFF) < 64) ++n;
    return n;
}

bool Grab(const Area& a, screenshot::Shot* shot) { return screenshot::Grab(a, shot); }

class Program : public ::testing::Test {
protected:
    void SetUp() override {
        if (!xinput::Available()) GTEST_SKIP() << "no display";
        const char* display = std::getenv("DISPLAY");
        savedDisplay = display ? display : "";
        env = std::make_unique<apptest::PrivateEnv>();
        setenv("DISPLAY", savedDisplay.c_str(), 1);
    }
    void TearDown() override {
        if (pid > 0) {
            kill(pid, SIGTERM);
            int status = 0;
            waitpid(pid, &status, 0);
        }
        env.reset();
        if (!savedDisplay.empty()) setenv("DISPLAY", savedDisplay.c_str(), 1);
    }
    void Start(const std::vector<std::string>& args) {
        std::vector<std::string> all{apptest::ProgramPath().string()};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, (env->root / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, (env->root / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
    }
    // Waits until the area holds at least n dark pixels.
    bool WaitForDark(const Area& a, size_t n, int seconds) {
        for (int i = 0; i < seconds * 10; ++i) {
            screenshot::Shot s;
            if (Grab(a, &s) && Dark(s) >= n) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    std::unique_ptr<apptest::PrivateEnv> env;
    std::string savedDisplay;
    pid_t pid = 0;
};

TEST_F(Program, TheMainWindowShowsTheScanAndThePenDrawsOnIt) {
    // The pen is the first tool of every opened drawing.
    CSettingsStore::ForCurrentUser()->SetInt("Software\\Qentara\\Morvalen 7\\ProgramDefault", "InitialTool", 9);
    const fs::path scan = env->Files() / "framed.tif";
    WriteFramedScan(scan, 800, 600, 6);
    Start({scan.string()});
    // The ribbon's tab row and the status bar: the window's top and bottom
    // rows are drawn (the empty screen is black).
    const Area ribbon{0, 0, 700, 120};
    ASSERT_TRUE(WaitForDark(ribbon, 0, 1));
    bool shown = false;
    for (int i = 0; i < 200 && !shown; ++i) {
        screenshot::Shot s;
        shown = Grab(ribbon, &s) && s.px.size() - Dark(s) > 20000;
        if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(shown) << "no main window";
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    // The scan: its black frame lies in the view below the ribbon, whose
    // inside is white.
    const Area view{60, 140, 640, 560};
    screenshot::Shot before;
    ASSERT_TRUE(Grab(view, &before));
    EXPECT_GT(Dark(before), 300u) << "the scan's frame is not shown";
    const Area band{200, 400, 300, 40};
    screenshot::Shot bandBefore;
    ASSERT_TRUE(Grab(band, &bandBefore));
    EXPECT_EQ(Dark(bandBefore), 0u);
    // A drag across the middle of the scan with the pen.
    Display* d = xinput::Connection();
    ASSERT_NE(d, nullptr);
    XTestFakeMotionEvent(d, -1, 220, 420, CurrentTime);
    XSync(d, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XSync(d, False);
    for (int x = 220; x <= 480; x += 10) {
        XTestFakeMotionEvent(d, -1, x, 420, CurrentTime);
        XSync(d, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XSync(d, False);
    EXPECT_TRUE(WaitForDark(band, 100, 5)) << "the drag drew no line";
    // Ctrl+S saves the markup beside the scan.
    const KeyCode ctrl = XKeysymToKeycode(d, XK_Control_L), s = XKeysymToKeycode(d, XK_s);
    XTestFakeKeyEvent(d, ctrl, True, CurrentTime);
    XTestFakeKeyEvent(d, s, True, CurrentTime);
    XTestFakeKeyEvent(d, s, False, CurrentTime);
    XSync(d, False);
    const fs::path sideCar = env->Files() / "framed.tif.QZJ";
    bool saved = false;
    for (int i = 0; i < 50 && !saved; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        saved = fs::exists(sideCar);
    }
    XTestFakeKeyEvent(d, ctrl, False, CurrentTime);
    XSync(d, False);
    EXPECT_TRUE(saved) << "Ctrl+S wrote no " << sideCar;
}

}  // namespace
