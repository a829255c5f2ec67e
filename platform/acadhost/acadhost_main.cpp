// acadhost [--load PLUGIN.so] [--script FILE] [--view WxH] [DRAWING.dxf]
// The CAD host of the plug-in. With a display it shows its window (frame,
// view, command line box) until the user closes it, or runs the script in it;
// without one it runs the script headless. At the end it prints the history
// and ends: 0, or 1 naming a bad line of the script. Without a display and
// without a script it ends with 2. Without --load it loads the plug-in
// MVACAD6_13_64.so beside it (unless that is registered to load on demand);
// --load '' loads none.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "platform/acadhost/acadhost.h"
#include "platform/acadhost/acheadless.h"
#include "platform/acadhost/acscript.h"
#include "platform/acadhost/acwindow.h"
#include "platform/display/display.h"
#include "platform/winapi/settingsstore.h"

namespace {

int usage() {
    std::fprintf(stderr, "usage: acadhost [--load PLUGIN.so] [--script FILE] [--view WxH] [DRAWING.dxf]\n");
    return 2;
}

std::string absolute(const std::string& path) {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(path, ec);
    return ec ? path : p.lexically_normal().string();
}

// Whether a demand-load record names the module for loading on command
// only: then it is loaded when one of its commands is typed, not at start.
bool DemandLoaded(const std::string& module) {
    auto store = CSettingsStore::ForCurrentUser();
    const std::string apps = "Software\\acadhost\\Applications";
    std::error_code ec;
    const std::string file = std::filesystem::weakly_canonical(module, ec).string();
    for (const std::string& name : store->EnumKeys(apps)) {
        std::string path;
        DWORD reason = 0;
        if (store->GetString(apps + "\\" + name, "Module", &path) &&
            std::filesystem::weakly_canonical(path, ec).string() == file &&
            store->GetInt(apps + "\\" + name, "LoadReason", &reason))
            return !(reason & AcadApp::kOnAutoCADStartup);
    }
    return false;
}

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
// The leak checker reads its options when the program starts, before it
// looks into the host's library, whose text code keeps fontconfig's caches
// out of the report: the suppressions used are not listed on standard error
// at exit, so scripts whose output is checked see only the host's.
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif

int main(int argc, char** argv) {
    std::string plugin, script, drawing;
    int viewW = 800, viewH = 600;
    bool pluginGiven = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--load" && i + 1 < argc) {
            plugin = argv[++i];
            pluginGiven = true;
        } else if (a == "--script" && i + 1 < argc) {
            script = argv[++i];
        } else if (a == "--view" && i + 1 < argc) {
            if (std::sscanf(argv[++i], "%dx%d", &viewW, &viewH) != 2 || viewW < 1 || viewH < 1 || viewW > 20000 ||
                viewH > 20000)
                return usage();
        } else if (!a.empty() && a[0] == '-') {
            return usage();
        } else if (drawing.empty()) {
            drawing = a;
        } else {
            return usage();
        }
    }
    const char* display = std::getenv("DISPLAY");
    const bool windowed = display && *display;
    if (script.empty() && !windowed) {
        std::fprintf(stderr, "acadhost: no display (DISPLAY is not set) and no --script\n");
        return 2;
    }
    std::string text;
    if (!script.empty()) {
        std::ifstream f(script, std::ios::binary);
        if (!f) {
            std::fprintf(stderr, "acadhost: cannot read the script %s\n", script.c_str());
            return 2;
        }
        std::ostringstream s;
        s << f.rdbuf();
        text = s.str();
        if (text.size() > (64u << 20)) {
            std::fprintf(stderr, "acadhost: the script %s is larger than 64 MiB\n", script.c_str());
            return 1;
        }
    }
    if (windowed && !MorvalenDisplayStart(argc, argv)) {
        std::fprintf(stderr, "acadhost: the display %s cannot be opened\n", display);
        return 2;
    }
    bool ok = true;
    std::string error;
    std::vector<std::string> history;
    {
        CAcadSession session;
        session.SetScreenSize(viewW, viewH);
        // The window first: what the modules do at their start may need its frame.
        std::unique_ptr<CAcadHostWindow> window;
        std::unique_ptr<CAcadHeadless> headless;
        if (windowed) {
            window = std::make_unique<CAcadHostWindow>(session);
            if (!window->Create(viewW, viewH)) {
                std::fprintf(stderr, "acadhost: the window cannot be made\n");
                return 2;
            }
        } else {
            // Without a display the frame and the application object are the
            // framework's objects alone.
            headless = std::make_unique<CAcadHeadless>(session);
            if (!headless->Create()) {
                std::fprintf(stderr, "acadhost: the frame cannot be made\n");
                return 2;
            }
        }
        session.LoadStartupModules();
        if (!pluginGiven) {
            // The plug-in beside the program, when it is there.
            std::error_code ec;
            std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
            std::filesystem::path beside = self.parent_path() / "MVACAD6_13_64.so";
            if (!ec && std::filesystem::exists(beside, ec) && !DemandLoaded(beside.string())) plugin = beside.string();
        }
        if (!drawing.empty()) session.OpenDocument(absolute(drawing));
        else session.OpenDocument("");
        if (!plugin.empty()) session.LoadModule(plugin[0] == '/' || !pluginGiven ? plugin : absolute(plugin), true);
        if (!script.empty()) {
            CAcadScript run(session, text);
            if (window) window->SetScriptRuns(true);
            ok = run.Run();
            error = run.Error();
        } else {
            window->Run();
        }
        session.Close();
        if (window) window->Destroy();
        if (headless) headless->Destroy();
        history = session.History();
    }
    if (windowed) MorvalenDisplayStop();
    for (const auto& line : history) std::cout << line << '\n';
    std::cout.flush();
    if (!ok) {
        std::fprintf(stderr, "acadhost: %s: %s\n", script.c_str(), error.c_str());
        return 1;
    }
    return 0;
}
