// Starting, waiting for and stopping child processes.
#include "winapi.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Starts a helper program and follows its handle through running, ended and terminated. A child
// comes either from an argument vector or from a single command line; it is waited for, and then
// its exit code is read. That order matters, because the code reads STILL_ACTIVE until the child
// has ended. The last test covers the splitting of a command line without starting anything.
TEST(Process, ExitCodeAfterWait) {
    DWORD pid = 0;
    HANDLE h = CreateProcessFromArgv({WINAPI_TEST_HELPER, "exit", "7"}, &pid);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GetProcessId(h), pid);
    EXPECT_EQ(WaitForSingleObject(h, 20000), DWORD(WAIT_OBJECT_0));
    EXPECT_EQ(WaitForSingleObject(h, 0), DWORD(WAIT_OBJECT_0));   // stays signalled
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(h, &code));
    EXPECT_EQ(code, 7u);
    EXPECT_TRUE(CloseHandle(h));
}

TEST(Process, TimeoutThenTerminate) {
    HANDLE h = CreateProcessFromArgv({WINAPI_TEST_HELPER, "sleep", "30000"});
    ASSERT_NE(h, nullptr);
    // The child sleeps for 30 seconds, so a wait of 50 ms runs out well before it could end by
    // itself.
    EXPECT_EQ(WaitForSingleObject(h, 50), DWORD(WAIT_TIMEOUT));
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(h, &code));
    EXPECT_EQ(code, DWORD(STILL_ACTIVE));
    EXPECT_TRUE(TerminateProcess(h, 42));
    // Waiting before reading the code makes sure the termination has taken effect.
    EXPECT_EQ(WaitForSingleObject(h, 20000), DWORD(WAIT_OBJECT_0));
    EXPECT_TRUE(GetExitCodeProcess(h, &code));
    EXPECT_EQ(code, 42u);
    EXPECT_FALSE(TerminateProcess(h, 1));   // already ended
    CloseHandle(h);
}

TEST(Process, CreateProcessWithCommandLine) {
    // The quotes keep a helper path with spaces together as one argument.
    std::string line = std::string("\"") + WINAPI_TEST_HELPER + "\" exit 3";
    // CreateProcess takes a writable, zero-terminated buffer, hence the copy and the added zero.
    std::vector<char> buffer(line.begin(), line.end());
    buffer.push_back('\0');
    STARTUPINFO si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcess(nullptr, buffer.data(), nullptr, nullptr, TRUE, CREATE_NEW_CONSOLE, nullptr, nullptr,
                              &si, &pi));
    EXPECT_NE(pi.dwProcessId, 0u);
    // The thread handle is signalled when the child ends, just like the process handle; each needs
    // its own close.
    EXPECT_EQ(WaitForSingleObject(pi.hThread, 20000), DWORD(WAIT_OBJECT_0));
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
    EXPECT_EQ(code, 3u);
    EXPECT_TRUE(CloseHandle(pi.hThread));
    EXPECT_TRUE(CloseHandle(pi.hProcess));
}

TEST(Process, MissingProgramFails) {
    std::string line = "/nonexistent/morvalen-helper 1";
    std::vector<char> buffer(line.begin(), line.end());
    buffer.push_back('\0');
    PROCESS_INFORMATION pi{};
    EXPECT_FALSE(CreateProcess(nullptr, buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(CreateProcessFromArgv({}), nullptr);
}

// A backslash is special only in front of a quote: a\\b keeps both, \" is a plain quote, and two
// before a closing quote give one. Inside quotes a doubled quote stands for one. An empty pair of
// quotes is an empty argument, while an empty line has none.
TEST(Process, CommandLineSplitsAsOnThePlatform) {
    struct Case {
        const char* line;
        std::vector<std::string> args;
    } cases[] = {
        {"\"C:\\Program Files\\MVV6.exe\" 12", {"C:\\Program Files\\MVV6.exe", "12"}},
        {"  a   b\tc  ", {"a", "b", "c"}},
        {"a\\\\b \\\"q\\\"", {"a\\\\b", "\"q\""}},
        {"\"a\\\\\" b", {"a\\", "b"}},
        {"\"\"", {""}},
        {"x\"y z\"w", {"xy zw"}},
        {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(MorvalenSplitCommandLine(c.line), c.args) << c.line;
}

}  // namespace
