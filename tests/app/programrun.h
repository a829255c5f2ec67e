// The built program started on the test's display as a user starts it: with
// a private settings store and folders (apptest::PrivateEnv) on the display
// the test was given, not at its first start (the file types dialog does not
// ask), and the toolkit keeping its own settings in memory (no desktop bus
// here). The program's output goes to "stdout" and "stderr" in the private
// folder; whatever the test started ends with it.
#pragma once

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/winapi/settingsstore.h"
#include "tests/app/apptest.h"
#include "tests/app/xdotool.h"
#include "tests/platform/display/xinput.h"

namespace programrun {

class ProgramOnDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        if (!xinput::Available()) GTEST_SKIP() << "no display";
        std::string version;
        ASSERT_EQ(xdotest::Xdo({"version"}, &version), 0) << "xdotool is not installed (scripts/install-deps installs it)";
        // The private environment clears the display; the program is started
        // on the test's own (and the old value comes back with the folder).
        const char* display = std::getenv("DISPLAY");
        const std::string saved = display ? display : "";
        env = std::make_unique<apptest::PrivateEnv>();
        setenv("DISPLAY", saved.c_str(), 1);
        CSettingsStore::ForCurrentUser()->SetInt("Software\\Qentara\\Morvalen 7\\ProgramDefault", "AssocInited", 1);
        setenv("GSETTINGS_BACKEND", "memory", 1);
    }
    void TearDown() override {
        Stop();
        for (pid_t p : others_) End(p);
        others_.clear();
        unsetenv("GSETTINGS_BACKEND");
        env.reset();
    }

    // Starts the program with the arguments (pid; the test fails when it
    // cannot start).
    void Start(const std::vector<std::string>& args) {
        std::vector<std::string> all{apptest::ProgramPath().string()};
        all.insert(all.end(), args.begin(), args.end());
        pid = xdotest::StartProgram(all, env->root / "stdout", env->root / "stderr");
        ASSERT_GT(pid, 0) << all[0];
    }
    // Ends the program if it still runs.
    void Stop() {
        End(pid);
        pid = 0;
    }
    // The program's exit code once it ended by itself within the time; empty
    // when it still runs.
    std::optional<int> WaitForEnd(int seconds) {
        for (int i = 0; i < seconds * 10; ++i) {
            int status = 0;
            if (pid > 0 && waitpid(pid, &status, WNOHANG) == pid) {
                pid = 0;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return std::nullopt;
    }
    std::string Stderr() const { return apptest::ReadAll(env->root / "stderr"); }

    // Another program started beside it (its output in files of the private
    // folder named after it); 0 when it could not start.
    pid_t StartOther(const std::vector<std::string>& args) {
        const pid_t p = xdotest::StartProgram(args, env->root);
        if (p > 0) others_.push_back(p);
        return p;
    }
    // Ends one of the others before the test ends.
    void StopOther(pid_t p) {
        auto it = std::find(others_.begin(), others_.end(), p);
        if (it == others_.end()) return;
        others_.erase(it);
        End(p);
    }

    std::unique_ptr<apptest::PrivateEnv> env;
    pid_t pid = 0;

private:
    static void End(pid_t p) {
        if (p <= 0) return;
        kill(p, SIGTERM);
        waitpid(p, nullptr, 0);
    }
    std::vector<pid_t> others_;
};

}  // namespace programrun
