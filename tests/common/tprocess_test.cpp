// Starting and stopping a program by its path.
#include "common/tprocess.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "winapi.h"

namespace {

// Checks how CTProcess starts, watches and stops a child, using the process table as an
// independent witness. Signal 0 delivers nothing and only probes the pid; ESRCH means no such
// process. A zombie still has its pid, so Gone becomes true only once the child has been both
// ended and collected.
bool Gone(DWORD pid) { return kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH; }

TEST(CTProcess, AProgramIsStartedOnlyByItsPath) {
    char plain[] = "/tmp/mv-tprocess-test-XXXXXX";   // a file that is no program
    // mkstemp creates the file with mode 0600, so it exists but has no execute bit, which is what
    // yields ERROR_ACCESS_DENIED rather than ERROR_FILE_NOT_FOUND.
    const int fd = mkstemp(plain);
    ASSERT_GE(fd, 0);
    close(fd);
    struct Case {
        std::vector<std::string> argv;
        BOOL started;
        DWORD error;
    } cases[] = {
        {{"/bin/true"}, TRUE, 0},
        {{"true"}, FALSE, ERROR_FILE_NOT_FOUND},   // found in PATH, but never looked up there
        {{"/nonexistent/MVV6", "123"}, FALSE, ERROR_FILE_NOT_FOUND},
        {{plain}, FALSE, ERROR_ACCESS_DENIED},
        {{}, FALSE, ERROR_FILE_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argv.empty() ? "" : c.argv[0]);
        CTProcess runner;
        CProcessInfo pi;
        EXPECT_EQ(runner.Start(c.argv, pi), c.started);
        EXPECT_EQ(runner.m_dwLastError, c.error);
        if (!c.started) {
            EXPECT_EQ(pi.nProcess, -1);
            EXPECT_EQ(pi.dwProcessId, 0u);
            continue;
        }
        EXPECT_TRUE(CTProcess::WaitForEnd(pi, 5000));
        EXPECT_FALSE(CTProcess::IsRunning(pi));
        // The pid is copied first, so the check after Close does not depend on what Close leaves
        // in pi.
        const DWORD pid = pi.dwProcessId;
        CTProcess::Close(pi);
        EXPECT_TRUE(Gone(pid)) << "collected, no zombie left";
    }
    unlink(plain);
}

TEST(CTProcess, StopAsksToQuitAndKillsAProgramThatStaysAfterTheGrace) {
    struct Case {
        const char* script;
        bool killed;   // still there after the grace
    } cases[] = {
        {"exec sleep 30", false},
        {"trap '' TERM; while :; do sleep 0.05; done", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        CTProcess runner;
        CProcessInfo pi;
        // With exec, sleep takes over the shell's pid and so receives the quit request itself. The
        // other script ignores TERM and loops, so only the kill after the 400 ms grace ends it.
        ASSERT_TRUE(runner.Start({"/bin/sh", "-c", c.script}, pi));
        Sleep(100);   // the shell has set its trap
        EXPECT_TRUE(CTProcess::IsRunning(pi));
        const DWORD pid = pi.dwProcessId;
        const ULONGLONG begin = GetTickCount64();
        CTProcess::Stop(pi, 400);
        const ULONGLONG spent = GetTickCount64() - begin;
        EXPECT_TRUE(Gone(pid));
        EXPECT_EQ(pi.nProcess, -1);
        if (c.killed) {
            EXPECT_GE(spent, 400u);
        } else {
            EXPECT_LT(spent, 400u);
        }
    }
    CProcessInfo empty;
    EXPECT_FALSE(CTProcess::IsRunning(empty));
    CTProcess::Stop(empty);   // nothing to do
}

}  // namespace
