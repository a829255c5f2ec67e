// The program on a display, driven only by xdotool: a file dragged from
// another program (a drop source built for the tests) onto the main window
// opens there; dropped elsewhere it does not.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "platform/winapi/settingsstore.h"
#include "tests/app/apptest.h"
#include "tests/app/xdotool.h"
#include "tests/platform/display/xinput.h"
#include "vector/entrect.h"
#include "vector/vdb.h"
#include "vector/vglobals.h"

namespace {

namespace fs = std::filesystem;
using xdotest::WaitForWindow;
using xdotest::Xdo;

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

class DesktopDrop : public ::testing::Test {
protected:
    void SetUp() override {
        if (!xinput::Available()) GTEST_SKIP() << "no display";
        std::string version;
        ASSERT_EQ(Xdo({"version"}, &version), 0) << "xdotool is not installed (scripts/install-deps installs it)";
        const char* display = std::getenv("DISPLAY");
        const std::string saved = display ? display : "";
        env = std::make_unique<apptest::PrivateEnv>();
        setenv("DISPLAY", saved.c_str(), 1);
        // Not the first start: the file types dialog does not ask.
        CSettingsStore::ForCurrentUser()->SetInt("Software\\Qentara\\Morvalen 7\\ProgramDefault", "AssocInited", 1);
        // The toolkit keeps its own settings in memory (no desktop bus here).
        setenv("GSETTINGS_BACKEND", "memory", 1);
        files = env->root / "files";
        fs::create_directories(files);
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
    void TearDown() override {
        for (pid_t p : {source, program})
            if (p > 0) {
                kill(p, SIGTERM);
                waitpid(p, nullptr, 0);
            }
        env.reset();
        unsetenv("GSETTINGS_BACKEND");
    }
    std::unique_ptr<apptest::PrivateEnv> env;
    fs::path files;
    pid_t program = 0, source = 0;
};

} // namespace

TEST_F(DesktopDrop, AFileFromAnotherProgramOpensOnTheFrameButNotElsewhere) {
    program = xdotest::StartProgram({apptest::ProgramPath().string()}, env->root);
    ASSERT_GT(program, 0);
    const std::string frame = WaitForWindow("^Morvalen", 30);
    ASSERT_FALSE(frame.empty()) << "the main window did not come";
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const Geometry main = GeometryOf(frame);
    ASSERT_GT(main.w, 300);

    // Dropped on the desktop beside the windows: nothing opens.
    source = xdotest::StartProgram({MORVALEN_DROP_SOURCE, (files / "elsewhere.qzj").string()}, env->root);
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
    kill(source, SIGTERM);
    waitpid(source, nullptr, 0);

    // Dropped on the main window: it opens there.
    source = xdotest::StartProgram({MORVALEN_DROP_SOURCE, (files / "dropped.qzj").string()}, env->root);
    ASSERT_FALSE(WaitForWindow("^Drop source$", 20).empty());
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    DragFromSourceTo(from, moved.x + moved.w / 2, moved.y + moved.h / 2);
    EXPECT_FALSE(WaitForWindow("dropped", 15).empty()) << "the dropped file did not open";
    EXPECT_TRUE(WaitForWindow("elsewhere", 1).empty());
}
