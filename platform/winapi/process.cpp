// Child processes behind process handles.
#include "platform/winapi/kernelobj.h"
#include "winapi.h"

#include <csignal>
#include <cstring>
#include <mutex>
#include <thread>

#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

// Starts child processes with posix_spawn and puts each behind a handle that can be waited on,
// asked for an exit code and killed. CreateProcess splits a command line into arguments,
// CreateProcessFromArgv takes them ready-made, and both end in Spawn, which wraps the new pid in a
// ProcessObject. Wait, ExitCode and Terminate learn of the child's end through ReapLocked, since
// the system hands out an exit status only once; the result is then cached under lock_.
extern char** environ;

namespace morvalen::winapi {
namespace {

// Where the headers lack the call number this fails with ENOSYS. The negative result stays in
// pidfd_ and makes Wait sleep in short steps and Terminate use kill().
int PidfdOpen(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
    errno = ENOSYS;
    return -1;
#endif
}

int PidfdSendSignal(int pidfd, int sig) {
#ifdef SYS_pidfd_send_signal
    return static_cast<int>(syscall(SYS_pidfd_send_signal, pidfd, sig, nullptr, 0));
#else
    errno = ENOSYS;
    return -1;
#endif
}

class ProcessObject : public KernelObject {
public:
    explicit ProcessObject(pid_t pid) : pid_(pid), pidfd_(PidfdOpen(pid)) {}

    ~ProcessObject() override {
        std::lock_guard<std::mutex> g(lock_);
        if (!exited_ && !ReapLocked(false)) {
            // The child outlives its last handle; a helper thread collects it
            // when it ends so that it does not stay a zombie.
            pid_t pid = pid_;
            std::thread([pid] {
                int status;
                while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
                }
            }).detach();
        }
        if (pidfd_ >= 0) close(pidfd_);
    }

    // Tests the child before the time, so a wait of 0 ms still reports a child that has ended.
    // lock_ is not held while sleeping, so Terminate and ExitCode can run during a long wait.
    DWORD Wait(DWORD ms) override {
        Deadline deadline(ms);
        for (;;) {
            {
                std::lock_guard<std::mutex> g(lock_);
                if (exited_ || ReapLocked(false)) return WAIT_OBJECT_0;
            }
            DWORD left = deadline.Remaining();
            if (left == 0) return WAIT_TIMEOUT;
            if (pidfd_ >= 0) {
                pollfd p{pidfd_, POLLIN, 0};
                // A pidfd becomes readable when its process ends, which cuts the poll short. A
                // wait of 2500 ms on a running child takes slices of 1000, 1000 and about 500;
                // INFINITE repeats slices of 1000.
                int slice = left == INFINITE || left > 1000 ? 1000 : static_cast<int>(left);
                poll(&p, 1, slice);
            } else {
                Sleep(left > 5 ? 5 : left);
            }
        }
    }

    DWORD ExitCode() {
        std::lock_guard<std::mutex> g(lock_);
        // Codes derived from a wait status stay below STILL_ACTIVE (259); only a code given to
        // Terminate can look the same as a running child.
        if (!exited_ && !ReapLocked(false)) return STILL_ACTIVE;
        return exitCode_;
    }

    BOOL Terminate(UINT code) {
        std::lock_guard<std::mutex> g(lock_);
        // Reaping frees the pid for reuse, so an ended child must be ruled out, under the same
        // lock_, before kill() is given the number.
        if (exited_ || ReapLocked(false)) {
            t_lastError = ERROR_ACCESS_DENIED;   // as on the platform for an ended process
            return FALSE;
        }
        int r = pidfd_ >= 0 ? PidfdSendSignal(pidfd_, SIGKILL) : kill(pid_, SIGKILL);
        if (r != 0) {
            SetErrorFromErrno(errno);
            return FALSE;
        }
        // The signal has been sent, but the child may not be gone yet. ReapLocked needs the code
        // later, as a killed child has no exit status.
        terminated_ = true;
        terminateCode_ = code;
        return TRUE;
    }

    DWORD Pid() const { return static_cast<DWORD>(pid_); }

private:
    // Collects the child's status when it has ended; true then.
    bool ReapLocked(bool block) {
        int status = 0;
        pid_t r;
        while ((r = waitpid(pid_, &status, block ? 0 : WNOHANG)) < 0 && errno == EINTR) {
        }
        if (r == 0) return false;
        exited_ = true;
        if (r < 0) {
            exitCode_ = terminated_ ? terminateCode_ : 0;   // collected elsewhere: status unknown
        } else if (terminated_ && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) {
            // Only a death by SIGKILL takes this code: a child that ended by itself before the
            // signal took effect keeps its own status.
            exitCode_ = terminateCode_;
        } else if (WIFEXITED(status)) {
            exitCode_ = static_cast<DWORD>(WEXITSTATUS(status));
        } else if (WIFSIGNALED(status)) {
            exitCode_ = 128u + static_cast<DWORD>(WTERMSIG(status));
        }
        return true;
    }

    std::mutex lock_;
    pid_t pid_;
    int pidfd_;
    // Does not go back to false. Once it is set, waitpid is not called for pid_ again, since the
    // number may belong to another process.
    bool exited_ = false;
    bool terminated_ = false;
    DWORD exitCode_ = 0;
    DWORD terminateCode_ = 0;
};

// Returns a handle the caller must close, or null with t_lastError set. program is what runs,
// argv[0] only the name the child sees. A null env passes on this process's environment, while an
// empty one gives the child no variables.
HANDLE Spawn(const std::vector<std::string>& argv, const char* program, bool searchPath,
             const std::vector<std::string>* env, LPCSTR cwd, DWORD* pid) {
    if (argv.empty() || !program || !*program) {
        t_lastError = ERROR_INVALID_PARAMETER;
        return nullptr;
    }
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> envp;
    if (env) {
        for (const std::string& e : *env) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (cwd && *cwd) posix_spawn_file_actions_addchdir_np(&actions, cwd);
    pid_t child = 0;
    char** e = env ? envp.data() : environ;
    int r = searchPath ? posix_spawnp(&child, program, &actions, nullptr, args.data(), e)
                       : posix_spawn(&child, program, &actions, nullptr, args.data(), e);
    posix_spawn_file_actions_destroy(&actions);
    if (r != 0) {
        // posix_spawn returns the error number itself rather than reporting through errno.
        SetErrorFromErrno(r);
        return nullptr;
    }
    if (pid) *pid = static_cast<DWORD>(child);
    t_lastError = ERROR_SUCCESS;
    return AddHandle(std::make_shared<ProcessObject>(child));
}

}  // namespace
}  // namespace morvalen::winapi

using namespace morvalen::winapi;

// Splits at spaces and tabs outside quotes. A null or blank line gives no arguments, but an empty
// pair of quotes gives an empty one, so a "" b yields three. A quote left open runs to the end of
// the line.
std::vector<std::string> MorvalenSplitCommandLine(LPCSTR lpCommandLine) {
    std::vector<std::string> out;
    if (!lpCommandLine) return out;
    const char* p = lpCommandLine;
    for (;;) {
        while (*p == ' ' || *p == '\t') ++p;
        if (!*p) break;
        std::string arg;
        bool quoted = false;
        while (*p && (quoted || (*p != ' ' && *p != '\t'))) {
            if (*p == '\\') {
                size_t n = 0;
                while (*p == '\\') {
                    ++n;
                    ++p;
                }
                if (*p == '"') {
                    // Backslashes are special only before a quote, where each pair stands for one.
                    // Three and a quote give one backslash and a literal quote; two and a quote
                    // give one backslash, and the quote stays at p to switch quoting in the next
                    // round.
                    arg.append(n / 2, '\\');
                    if (n % 2) {
                        arg += '"';
                        ++p;
                    }
                } else {
                    arg.append(n, '\\');
                }
            } else if (*p == '"') {
                if (quoted && p[1] == '"') {   // "" inside quotes is one quote
                    arg += '"';
                    p += 2;
                } else {
                    quoted = !quoted;
                    ++p;
                }
            } else {
                arg += *p++;
            }
        }
        out.push_back(std::move(arg));
    }
    return out;
}

// A given application name runs as it stands, without a PATH search, and the command line only
// supplies arguments. Otherwise the first argument names the program, searched in PATH when it has
// no slash.
BOOL CreateProcess(LPCSTR lpApplicationName, LPSTR lpCommandLine, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES, BOOL,
                   DWORD, LPVOID lpEnvironment, LPCSTR lpCurrentDirectory, LPSTARTUPINFO,
                   LPPROCESS_INFORMATION lpProcessInformation) {
    std::vector<std::string> argv = MorvalenSplitCommandLine(lpCommandLine);
    std::string program;
    bool search = false;
    if (lpApplicationName && *lpApplicationName) {
        program = lpApplicationName;
        if (argv.empty()) argv.push_back(program);
    } else if (!argv.empty()) {
        program = argv[0];
        search = program.find('/') == std::string::npos;
    } else {
        t_lastError = ERROR_INVALID_PARAMETER;
        return FALSE;
    }
    std::vector<std::string> env;
    if (lpEnvironment) {
        for (const char* e = static_cast<const char*>(lpEnvironment); *e; e += strlen(e) + 1) env.emplace_back(e);
    }
    DWORD pid = 0;
    HANDLE h = Spawn(argv, program.c_str(), search, lpEnvironment ? &env : nullptr, lpCurrentDirectory, &pid);
    if (!h) return FALSE;
    if (lpProcessInformation) {
        lpProcessInformation->hProcess = h;
        // There is no thread object: hThread is a second handle to the same process object, and
        // the caller has to close both.
        lpProcessInformation->hThread = AddHandle(LookupHandle(h));
        lpProcessInformation->dwProcessId = pid;
        lpProcessInformation->dwThreadId = pid;
    } else {
        CloseHandle(h);
    }
    t_lastError = ERROR_SUCCESS;
    return TRUE;
}

HANDLE CreateProcessFromArgv(const std::vector<std::string>& argv, DWORD* pdwProcessId, LPCSTR lpCurrentDirectory) {
    if (argv.empty()) {
        t_lastError = ERROR_INVALID_PARAMETER;
        return nullptr;
    }
    bool search = argv[0].find('/') == std::string::npos;
    return Spawn(argv, argv[0].c_str(), search, nullptr, lpCurrentDirectory, pdwProcessId);
}

BOOL GetExitCodeProcess(HANDLE hProcess, LPDWORD lpExitCode) {
    auto p = LookupHandleAs<ProcessObject>(hProcess);
    if (!p || !lpExitCode) {
        t_lastError = p ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE;
        return FALSE;
    }
    *lpExitCode = p->ExitCode();
    return TRUE;
}

BOOL TerminateProcess(HANDLE hProcess, UINT uExitCode) {
    auto p = LookupHandleAs<ProcessObject>(hProcess);
    if (!p) {
        t_lastError = ERROR_INVALID_HANDLE;
        return FALSE;
    }
    return p->Terminate(uExitCode);
}

DWORD GetProcessId(HANDLE hProcess) {
    auto p = LookupHandleAs<ProcessObject>(hProcess);
    if (!p) {
        t_lastError = ERROR_INVALID_HANDLE;
        return 0;
    }
    return p->Pid();
}
