// Driving programs on a display from outside, as a user does: tools run to
// their end (xdotool for the X input), programs started to run beside the
// test, and top-level windows waited for by name.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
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

// Starts the program with the arguments beside the test, its output in
// files of dir; its process id, 0 when it could not start.
inline pid_t StartProgram(const std::vector<std::string>& args, const fs::path& dir) {
    std::vector<std::string> all = args;
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string out = (dir / (fs::path(args[0]).filename().string() + ".stdout")).string();
    const std::string err = (dir / (fs::path(args[0]).filename().string() + ".stderr")).string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = 0;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

} // namespace xdotest
