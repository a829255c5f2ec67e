// Linked into every display test: a test fails when the toolkit prints a
// warning or a critical message to standard error while it runs
// ("Gtk-WARNING **", "Gtk-CRITICAL **", "GLib-GObject-WARNING **", ...), or
// a debug line of wxWidgets ("12:00:00: Debug: ClientToScreen cannot work
// when toplevel window is not shown": a call the window cannot answer).
// Standard error goes through a pipe; a thread copies every line to the real
// standard error and keeps the warning lines. At the end of each test (and of
// each test suite, for its set-up and tear-down) the lines written so far are
// read to the end and any warning among them is a failure.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

class StderrWatch {
public:
    StderrWatch() {
        int fds[2];
        original_ = dup(STDERR_FILENO);
        if (original_ < 0 || pipe(fds) != 0) return;
        if (dup2(fds[1], STDERR_FILENO) < 0) {
            close(fds[0]);
            close(fds[1]);
            return;
        }
        close(fds[1]);
        std::thread([this, in = fds[0]] { Read(in); }).detach();
        active_ = true;
    }

    // The warning lines written since the last call. Waits until the reader
    // has seen everything written before the call: a mark written behind it
    // comes out of the pipe after it.
    std::vector<std::string> Take() {
        if (!active_) return {};
        unsigned long want;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            want = ++marksSent_;
        }
        // (written without the lock: the reader may need it to empty a full pipe)
        std::string mark = Mark(want);
        if (write(STDERR_FILENO, mark.data(), mark.size()) != static_cast<ssize_t>(mark.size())) return {};
        std::unique_lock<std::mutex> lock(mutex_);
        seen_.wait(lock, [&] { return marksSeen_ >= want; });
        return std::exchange(warnings_, {});
    }

private:
    static bool IsWarning(const std::string& line) {
        return line.find("-WARNING **") != std::string::npos || line.find("-CRITICAL **") != std::string::npos ||
               line.rfind("Debug: ", 0) == 0 || line.find(": Debug: ") != std::string::npos;
    }
    static std::string Mark(unsigned long n) { return "\x01stderr-watch-mark " + std::to_string(n) + "\n"; }

    void Read(int in) {
        std::string line;
        char buf[4096];
        for (;;) {
            ssize_t n = read(in, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;
            for (ssize_t i = 0; i < n; ++i) {
                line += buf[i];
                if (buf[i] == '\n') Line(line);
            }
        }
    }

    // A whole line; a mark may end a line that another writer had begun, which
    // then goes on after it.
    void Line(std::string& line) {
        size_t at = line.find("\x01stderr-watch-mark ");
        if (at != std::string::npos) {
            unsigned long n = std::stoul(line.substr(at + 19));
            line.erase(at);
            std::lock_guard<std::mutex> lock(mutex_);
            marksSeen_ = n;
            seen_.notify_all();
            return;
        }
        for (size_t done = 0; done < line.size();) {
            ssize_t w = write(original_, line.data() + done, line.size() - done);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) break;
            done += static_cast<size_t>(w);
        }
        if (IsWarning(line)) {
            std::lock_guard<std::mutex> lock(mutex_);
            warnings_.push_back(line);
        }
        line.clear();
    }

    bool active_ = false;
    int original_ = -1;
    std::mutex mutex_;
    std::condition_variable seen_;
    unsigned long marksSent_ = 0, marksSeen_ = 0;
    std::vector<std::string> warnings_;
};

StderrWatch& Watch() {
    static StderrWatch w;
    return w;
}

void FailOnWarnings(const char* where) {
    std::vector<std::string> lines = Watch().Take();
    if (lines.empty()) return;
    std::string all;
    for (auto& l : lines) all += l;
    ADD_FAILURE() << lines.size() << " toolkit warning(s) on standard error " << where << ":\n" << all;
}

class WarningsFailTests : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override { FailOnWarnings("during the test"); }
    void OnTestSuiteEnd(const ::testing::TestSuite&) override { FailOnWarnings("in the test suite's set-up or tear-down"); }
};

// Before main: standard error is watched before the toolkit starts.
[[maybe_unused]] const bool g_registered = [] {
    Watch();
    ::testing::UnitTest::GetInstance()->listeners().Append(new WarningsFailTests);
    return true;
}();

}  // namespace
