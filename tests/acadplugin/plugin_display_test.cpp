// The plug-in in the acadhost program's window on a display of its own,
// driven from outside as a user does (xdotool) and read back from the
// screen: the settings dialog's "Load Morvalen on demand" and OK store load
// reason 4, its "Hide toolbar" hides the toolbar docked at the frame's
// bottom; the splash picture at the load, gone after two seconds; the about
// box of QENT_ABOUT, closed by its OK.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/winapi/settingsstore.h"
#include "tests/platform/display/screenshot.h"
#include "tests/platform/display/xinput.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kViewW = 640, kViewH = 400;

struct Area {
    int x, y, width, height;
};

std::string ReadAll(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

int Xdo(std::vector<std::string> args, std::string* out = nullptr) {
    args.insert(args.begin(), "xdotool");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    char templ[] = "/tmp/acadplugin-xdo-XXXXXX";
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

double Alike(const screenshot::Shot& a, const screenshot::Shot& b) {
    if (a.px.size() != b.px.size() || a.px.empty()) return 0;
    size_t same = 0;
    for (size_t i = 0; i < a.px.size(); ++i) same += a.px[i] == b.px[i];
    return double(same) / double(a.px.size());
}

template <class F>
bool Eventually(F f, int tenths = 100) {
    for (int i = 0; i < tenths; ++i) {
        if (f()) return true;
        std::this_thread::sleep_for(100ms);
    }
    return f();
}

class PluginWindow : public ::testing::Test {
protected:
    void SetUp() override {
        if (!xinput::Available()) GTEST_SKIP() << "no display";
        std::string version;
        ASSERT_EQ(Xdo({"version"}, &version), 0) << "xdotool is not installed (scripts/install-deps installs it)";
        char templ[] = "/tmp/acadplugin-window-XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        dir = templ;
        fs::create_directories(dir / "tmp");
        setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
        setenv("TMPDIR", (dir / "tmp").c_str(), 1);
        setenv("GSETTINGS_BACKEND", "memory", 1);
    }
    void TearDown() override {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        std::error_code ec;
        if (!dir.empty()) fs::remove_all(dir, ec);
    }
    // The program with the plug-in beside it, on a new drawing.
    void Start() {
        std::vector<std::string> args{std::string(MORVALEN_BINARY_DIR) + "/platform/acadhost/acadhost", "--view",
                                      std::to_string(kViewW) + "x" + std::to_string(kViewH)};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, (dir / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, (dir / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        ASSERT_TRUE(Eventually([&] { return !(frame = Shown("acadhost")).empty(); }, 150)) << Stderr();
        std::this_thread::sleep_for(500ms);
    }
    std::string Stderr() const { return ReadAll(dir / "stderr"); }
    static std::string Shown(const std::string& name) {
        std::string ids;
        Xdo({"search", "--onlyvisible", "--name", "^" + name + "$"}, &ids);
        return ids.substr(0, ids.find('\n'));
    }
    static Area Geometry(const std::string& window) {
        std::string g;
        Xdo({"getwindowgeometry", "--shell", window}, &g);
        Area a{0, 0, 0, 0};
        std::istringstream in(g);
        for (std::string line; std::getline(in, line);) {
            auto value = [&](const char* key) { return std::atoi(line.substr(std::strlen(key) + 1).c_str()); };
            if (line.rfind("X=", 0) == 0) a.x = value("X");
            else if (line.rfind("Y=", 0) == 0) a.y = value("Y");
            else if (line.rfind("WIDTH=", 0) == 0) a.width = value("WIDTH");
            else if (line.rfind("HEIGHT=", 0) == 0) a.height = value("HEIGHT");
        }
        return a;
    }
    static void Click(int x, int y) {
        Xdo({"mousemove", std::to_string(x), std::to_string(y), "click", "1"});
        std::this_thread::sleep_for(200ms);
    }
    // A click on a point of a dialog given in dialog units of its template
    // (its window spans the template's size).
    static void ClickUnits(const std::string& dialog, int duW, int duH, int x, int y) {
        Area g = Geometry(dialog);
        Click(g.x + x * g.width / duW, g.y + y * g.height / duH);
    }
    // Types a line into the command line box (its row lies right above the
    // bottom dock bar, which holds the plug-in's toolbar).
    void Type(const std::string& text) {
        Area g = Geometry(frame);
        Click(g.x + g.width / 2, g.y + g.height - 40);
        Xdo({"type", "--delay", "10", text});
        Xdo({"key", "Return"});
        std::this_thread::sleep_for(300ms);
    }
    // The frame's bottom strip, where a docked bar lies.
    screenshot::Shot Bottom() const {
        Area g = Geometry(frame);
        screenshot::Shot s;
        screenshot::Grab(Area{g.x, g.y + g.height - 26, 200, 26}, &s);
        return s;
    }
    DWORD LoadReason() const {
        CSettingsStore store((dir / "config" / "Qentara" / "registry.txt").string());
        DWORD reason = 0;
        store.GetInt("Software\\acadhost\\Applications\\MVACAD6", "LoadReason", &reason);
        return reason;
    }
    fs::path dir;
    pid_t pid = 0;
    std::string frame;
};

TEST_F(PluginWindow, SettingsLoadOnDemandStoresFourAndHideToolbarHidesTheDockedBar) {
    Start();
    EXPECT_TRUE(Eventually([&] { return LoadReason() == 6; })) << Stderr();
    const screenshot::Shot docked = Bottom();
    EXPECT_GT(screenshot::Ink(docked), 20u) << "no toolbar at the frame's bottom";

    // Settings: "Load Morvalen on demand", OK.
    Type("qent_prop");
    std::string dialog;
    ASSERT_TRUE(Eventually([&] { return !(dialog = Shown("Settings")).empty(); })) << Stderr();
    ClickUnits(dialog, 186, 94, 15, 29);  // the radio button's circle
    ClickUnits(dialog, 186, 94, 97, 81);  // OK
    EXPECT_TRUE(Eventually([&] { return Shown("Settings").empty(); })) << "the dialog stayed";
    EXPECT_TRUE(Eventually([&] { return LoadReason() == 4; })) << LoadReason();
    EXPECT_GT(Alike(docked, Bottom()), 0.99) << "the toolbar changed";

    // Settings again: "Hide toolbar", OK; the bar goes from the frame's bottom.
    Type("qent_prop");
    ASSERT_TRUE(Eventually([&] { return !(dialog = Shown("Settings")).empty(); }));
    ClickUnits(dialog, 186, 94, 15, 49);  // the check box
    ClickUnits(dialog, 186, 94, 97, 81);
    EXPECT_TRUE(Eventually([&] { return Shown("Settings").empty(); }));
    EXPECT_TRUE(Eventually([&] { return Alike(docked, Bottom()) < 0.9; })) << "the toolbar is still shown";
    EXPECT_EQ(LoadReason(), 4u);
    EXPECT_EQ(Stderr(), "");
}

// The product picture: its dark blue ground at the top left corner, the
// drawing sheet's near white inside it.
bool MarkAt(int left, int top) {
    screenshot::Shot ground, sheet;
    if (!screenshot::Grab(Area{left + 10, top + 10, 1, 1}, &ground) ||
        !screenshot::Grab(Area{left + 200, top + 60, 1, 1}, &sheet))
        return false;
    const uint32_t g = ground.px[0], w = sheet.px[0];
    const bool navy = ((g >> 16) & 0xFF) < 30 && ((g >> 8) & 0xFF) > 30 && ((g >> 8) & 0xFF) < 75 &&
                      (g & 0xFF) > 80 && (g & 0xFF) < 125;
    const bool white = ((w >> 16) & 0xFF) > 230 && ((w >> 8) & 0xFF) > 230 && (w & 0xFF) > 230;
    return navy && white;
}

TEST_F(PluginWindow, TheSplashPictureShowsAtTheLoadAndGoesAfterTwoSeconds) {
    Start();
    // Centred on the 1280 x 1024 screen.
    const int left = (1280 - 501) / 2, top = (1024 - 381) / 2;
    const auto shown = std::chrono::steady_clock::now();
    EXPECT_TRUE(Eventually([&] { return MarkAt(left, top); }, 15)) << "no splash picture";
    EXPECT_TRUE(Eventually([&] { return !MarkAt(left, top); }, 50)) << "the splash stayed";
    EXPECT_GE(std::chrono::steady_clock::now() - shown, 1500ms);
    EXPECT_EQ(Stderr(), "");
}

TEST_F(PluginWindow, QentAboutShowsTheAboutBoxAndItsOkClosesIt) {
    Start();
    std::this_thread::sleep_for(2500ms);  // the splash gone
    std::string before;
    Xdo({"search", "--onlyvisible", "--name", ".*"}, &before);
    Type("qent_about");
    std::string about;
    ASSERT_TRUE(Eventually([&] {
        std::string now;
        Xdo({"search", "--onlyvisible", "--name", ".*"}, &now);
        std::istringstream in(now);
        for (std::string id; std::getline(in, id);)
            if (before.find(id) == std::string::npos && Geometry(id).width > 300) about = id;
        return !about.empty();
    })) << Stderr();
    const Area g = Geometry(about);
    EXPECT_TRUE(Eventually([&] { return MarkAt(g.x, g.y); }, 30)) << "no picture in the about box";
    ClickUnits(about, 334, 306, 17, 245);  // OK
    EXPECT_TRUE(Eventually([&] { return !MarkAt(g.x, g.y); })) << "the about box stayed";
    EXPECT_EQ(Stderr(), "");
}

}  // namespace
