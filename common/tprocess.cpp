/*
 * Starts programs and follows each through a process descriptor, which polls as readable once the
 * program has ended. Start fills the CProcessInfo that the waiting and stopping calls take, and
 * Close must come last, since it collects the child and gives up the descriptor. Stop includes
 * that Close.
 */
#include "common/tprocess.h"

#include <cerrno>
#include <csignal>
#include <thread>

#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "winapi.h"

extern char** environ;

namespace {

int PidfdOpen(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
    errno = ENOSYS;
    return -1;
#endif
}

// Signalling through the descriptor reaches the very process it was opened for, even if its number
// has since been reused.
int PidfdSignal(int fd, int sig) {
#ifdef SYS_pidfd_send_signal
    return static_cast<int>(syscall(SYS_pidfd_send_signal, fd, sig, nullptr, 0));
#else
    errno = ENOSYS;
    return -1;
#endif
}

DWORD ErrorOf(int err) {
    switch (err) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM: return ERROR_ACCESS_DENIED;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    default: return ERROR_GEN_FAILURE;
    }
}

// Collects the child; blocks until it has ended.
void Reap(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace

BOOL CTProcess::Start(LPCTSTR pszCommandLine, CProcessInfo& pi) {
    return Start(MorvalenSplitCommandLine(pszCommandLine), pi);
}

BOOL CTProcess::Start(const std::vector<std::string>& argv, CProcessInfo& pi) {
    pi = CProcessInfo();
    m_dwLastError = 0;
    // The program must be named by a path with a slash; a bare name is refused, as PATH is not
    // searched.
    if (argv.empty() || argv[0].find('/') == std::string::npos) {
        m_dwLastError = ERROR_FILE_NOT_FOUND;
        return FALSE;
    }
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only standard input, output and error reach the program: descriptors
    // the host opened without close-on-exec stay with the host.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // Blocked and ignored signals are inherited by a started program. Without this reset, a host
    // that blocks or ignores SIGTERM would make the polite request in Stop useless.
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t child = 0;
    int r = posix_spawn(&child, args[0], &actions, &attr, args.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (r != 0) {
        m_dwLastError = ErrorOf(r);
        return FALSE;
    }
    // An ended child stays a zombie until collected, so the descriptor can
    // always be had.
    int fd = PidfdOpen(child);
    // A child without a descriptor could be neither waited for nor stopped here, so it is killed
    // and collected before failure is reported.
    if (fd < 0) {
        m_dwLastError = ErrorOf(errno);
        kill(child, SIGKILL);
        Reap(child);
        return FALSE;
    }
    pi.nProcess = fd;
    pi.dwProcessId = static_cast<DWORD>(child);
    pi.dwThreadId = static_cast<DWORD>(child);
    return TRUE;
}

BOOL CTProcess::WaitForEnd(const CProcessInfo& pi, DWORD dwMs) {
    if (pi.nProcess < 0) return TRUE;
    const ULONGLONG begin = GetTickCount64();
    // Waits in slices of at most a second, with the rest computed from the start tick so that
    // interruptions do not lengthen the wait. For 2500 ms the slices are about 1000, 1000 and 500;
    // for 0 there is a single check.
    for (;;) {
        pollfd p{pi.nProcess, POLLIN, 0};
        DWORD left = 0;
        if (dwMs == INFINITE) {
            left = 1000;
        } else {
            ULONGLONG spent = GetTickCount64() - begin;
            left = spent >= dwMs ? 0 : static_cast<DWORD>(dwMs - spent);
        }
        int r = poll(&p, 1, static_cast<int>(left > 1000 ? 1000 : left));
        if (r > 0) return TRUE;
        if (r < 0 && errno != EINTR) return TRUE;   // no process behind the descriptor
        if (left == 0 && dwMs != INFINITE) return FALSE;
    }
}

BOOL CTProcess::IsRunning(const CProcessInfo& pi) {
    if (pi.nProcess < 0) return FALSE;
    return WaitForEnd(pi, 0) ? FALSE : TRUE;
}

// Takes up to dwGrace plus one second: SIGTERM first, then SIGKILL if the program is still there.
void CTProcess::Stop(CProcessInfo& pi, DWORD dwGrace) {
    if (IsRunning(pi)) {
        PidfdSignal(pi.nProcess, SIGTERM);
        if (!WaitForEnd(pi, dwGrace)) {
            PidfdSignal(pi.nProcess, SIGKILL);
            WaitForEnd(pi, 1000);
        }
    }
    Close(pi);
}

// The descriptor is closed after the check because IsRunning polls it. The thread gets its own
// copy of the process number, since pi is reset before the program may end.
void CTProcess::Close(CProcessInfo& pi) {
    if (pi.nProcess >= 0) {
        const pid_t pid = static_cast<pid_t>(pi.dwProcessId);
        if (!IsRunning(pi)) {
            Reap(pid);
        } else {
            // The process outlives its information; it is collected when it
            // ends so that it does not stay a zombie.
            std::thread([pid] { Reap(pid); }).detach();
        }
        close(pi.nProcess);
    }
    pi = CProcessInfo();
}
