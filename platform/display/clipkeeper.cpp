// The process that keeps a picture on the X clipboard after the process that
// copied it has ended.
//
// The copying process forks twice: the first child starts a new session, makes
// the keeper and ends at once, so that the keeper is nobody's child and leaves
// no zombie behind. The keeper holds none of its parent's descriptors (they may
// be pipes that another program reads to their end), opens the display itself
// (the parent has not opened it, so nothing of a toolkit is shared across the
// fork) and answers through a pipe whether it holds the contents.
#include <fcntl.h>
#include <gtk/gtk.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/display/display.h"
#include "platform/display/display_impl.h"
// (the X header last: its macros would rename the program's own names)
#include <X11/Xlib.h>

namespace {

// The keeper's answer on the pipe.
constexpr char kHeld = '1';
constexpr char kFailed = '0';
// The descriptor of the answer pipe in the keeper.
constexpr int kAnswerFd = 3;

bool HasDisplay() {
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}

bool Answer(char c) {
    ssize_t n;
    while ((n = write(kAnswerFd, &c, 1)) < 0 && errno == EINTR) {}
    return n == 1;
}

// The display went away: nothing is left to serve, and nothing of the
// copying process's exit handling may run here.
int DisplayLost(Display*) { _exit(0); }

[[noreturn]] void RunKeeper(int answer, int argc, char** argv, const std::function<bool()>& put) {
    // A parent that stopped waiting has closed its end: then the keeper ends.
    signal(SIGPIPE, SIG_IGN);
    const int moved = fcntl(answer, F_DUPFD, kAnswerFd + 1);
    if (moved < 0) _exit(1);
    const int null = open("/dev/null", O_RDWR);
    if (null < 0) _exit(1);
    for (int fd = 0; fd <= 2; ++fd) dup2(null, fd);
    if (dup2(moved, kAnswerFd) != kAnswerFd) _exit(1);
    close_range(kAnswerFd + 1, ~0u, 0);
    if (chdir("/") != 0) _exit(1);

    const bool held = MorvalenDisplayStart(argc, argv) && put() && displaykit::ClipboardBridgeOwns();
    if (!held) {
        Answer(kFailed);
        _exit(1);
    }
    XSetIOErrorHandler(&DisplayLost);
    // A manager that has its copy takes the clipboard over once this
    // process's window is gone.
    if (displaykit::StoreClipboardWithManager()) _exit(Answer(kHeld) ? 0 : 1);
    if (!Answer(kHeld)) _exit(1);
    close(kAnswerFd);
    // Serves the clipboard until another program takes it.
    while (displaykit::ClipboardBridgeOwns()) g_main_context_iteration(nullptr, TRUE);
    _exit(0);
}

} // namespace

bool MorvalenClipboardReadOwner() { return displaykit::ReadClipboardOwnerFormats(); }

bool MorvalenClipboardKeepDetached(int argc, char** argv, const std::function<bool()>& put, DWORD timeoutMs) {
    if (!HasDisplay() || !put) return false;
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return false;
    const pid_t first = fork();
    if (first < 0) {
        close(pipeFds[0]);
        close(pipeFds[1]);
        return false;
    }
    if (first == 0) {
        close(pipeFds[0]);
        setsid();
        const pid_t keeper = fork();
        if (keeper == 0) RunKeeper(pipeFds[1], argc, argv, put);
        _exit(keeper < 0 ? 1 : 0);
    }
    close(pipeFds[1]);
    int status = 0;
    while (waitpid(first, &status, 0) < 0 && errno == EINTR) {}
    char got = kFailed;
    pollfd p{pipeFds[0], POLLIN, 0};
    int ready;
    while ((ready = poll(&p, 1, int(timeoutMs))) < 0 && errno == EINTR) {}
    if (ready == 1 && read(pipeFds[0], &got, 1) != 1) got = kFailed;
    close(pipeFds[0]);
    return got == kHeld;
}
