// Driving programs on a display from outside, as a user does: tools run to
// their end (xdotool for the X input), programs started to run beside the
// test, top-level windows waited for by name, paths typed into the native file
// dialogs, and a window manager on the display.
#pragma once

#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/app/apptest.h"

extern char** environ;

namespace xdotest {

namespace fs = std::filesystem;

// Programs found on PATH, run to their end.
using apptest::RunTool;

// xdotool with the arguments: the X input of a user.
inline int Xdo(std::vector<std::string> args, std::string* out = nullptr) {
    args.insert(args.begin(), "xdotool");
    return RunTool(args, out);
}

// The id of the first top-level window whose name matches the pattern,
// waited for up to the given time; empty when none came.
inline std::string WaitForWindow(const std::string& pattern, int seconds) {
    for (int i = 0; i <= seconds * 10; ++i) {
        std::string ids;
        if (Xdo({"search", "--onlyvisible", "--name", pattern}, &ids) == 0 && !ids.empty())
            return ids.substr(0, ids.find('\n'));
        if (i < seconds * 10) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return {};
}

// Starts the program with the arguments beside the test, its standard output
// and error in the files; its process id, 0 when it could not start.
inline pid_t StartProgram(const std::vector<std::string>& args, const fs::path& out, const fs::path& err) {
    std::vector<std::string> all = args;
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = 0;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// The same with the output in files of dir named after the program.
inline pid_t StartProgram(const std::vector<std::string>& args, const fs::path& dir) {
    const std::string name = fs::path(args[0]).filename().string();
    return StartProgram(args, dir / (name + ".stdout"), dir / (name + ".stderr"));
}

// The names of the windows shown, for a failure's message.
inline std::string ShownWindows() {
    std::string ids, names;
    Xdo({"search", "--onlyvisible", "--name", "."}, &ids);
    std::istringstream in(ids);
    for (std::string id; std::getline(in, id);) {
        std::string name;
        Xdo({"getwindowname", id}, &name);
        names += " [" + name.substr(0, name.find('\n')) + "]";
    }
    return "shown:" + names;
}

// Waits until the file is there and not empty, then a little longer for its
// writer to finish.
inline bool WaitForFile(const fs::path& file, int seconds) {
    for (int i = 0; i < seconds * 10; ++i) {
        std::error_code ec;
        if (fs::exists(file) && fs::file_size(file, ec) > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// Types the path into the native file dialog of the title and confirms it.
// On a loaded machine the dialog may not take keys yet, or its name
// completion takes the Return: while the dialog stays, the path goes into its
// location field again. FALSE when the dialog does not close.
inline bool EnterPath(const char* title, const std::string& path, bool selectAll) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500 + 1000 * attempt));
        // Keys go to the dialog: the pointer over it and the focus on it
        // (without a window manager nobody else sees to that).
        const std::string id = WaitForWindow(title, attempt == 0 ? 2 : 0);
        if (id.empty()) return attempt > 0; // it closed late
        Xdo({"mousemove", "--window", id, "60", "60"});
        Xdo({"windowfocus", "--sync", id});
        if (attempt > 0 && Xdo({"key", "ctrl+l"}) != 0) return false;
        if ((selectAll || attempt > 0) && Xdo({"key", "ctrl+a"}) != 0) return false;
        if (Xdo({"type", "--delay", "0", path}) != 0) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(300 + 700 * attempt));
        if (Xdo({"key", "Return"}) != 0) return false;
        for (int i = 0; i < 50 && !WaitForWindow(title, 0).empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (WaitForWindow(title, 0).empty()) return true;
    }
    return false;
}

// A window manager on the display while the object lives (its close is the
// user's close box and Alt+F4).
class WindowManager {
public:
    WindowManager() {
        char name[] = "openbox";
        char opt[] = "--sm-disable";
        char* argv[] = {name, opt, nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv, environ) != 0) pid_ = 0;
        posix_spawn_file_actions_destroy(&actions);
        // It runs once it names itself on the root window.
        Display* d = XOpenDisplay(nullptr);
        const Atom check = d ? XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False) : None;
        for (int i = 0; d && pid_ > 0 && i < 100 && !ready_; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            Atom type = None;
            int format = 0;
            unsigned long n = 0, left = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, AnyPropertyType, &type, &format, &n,
                                   &left, &data) == Success)
                ready_ = n == 1;
            if (data) XFree(data);
        }
        if (d) XCloseDisplay(d);
        // Give it the time to frame the windows already there.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    ~WindowManager() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;
    bool Ready() const { return ready_; }

private:
    pid_t pid_ = 0;
    bool ready_ = false;
};

} // namespace xdotest
