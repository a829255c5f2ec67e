// A CUPS scheduler of the test's own: cupsd in the foreground with every
// folder and its socket in a private temporary folder, and one queue on the
// cups-pdf driver made the default. Nothing of the machine's own scheduler is
// used or changed. Where cupsd or cups-pdf is missing (or the scheduler does
// not come up) Ok() is false and Reason() says why, for the test to skip.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

class LocalCupsd {
public:
    explicit LocalCupsd(const std::string& queue) {
        namespace fs = std::filesystem;
        const char* ppd = "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd";
        if (!fs::exists("/usr/sbin/cupsd") || !fs::exists("/usr/sbin/lpadmin")) {
            reason_ = "cupsd is not installed (Debian package cups)";
            return;
        }
        if (!fs::exists(ppd) || !fs::exists("/usr/lib/cups/backend/cups-pdf")) {
            reason_ = "cups-pdf is not installed (Debian package printer-driver-cups-pdf)";
            return;
        }
        char dir[] = "/tmp/mv-cupsd-XXXXXX";
        if (!mkdtemp(dir)) {
            reason_ = "no temporary folder";
            return;
        }
        dir_ = dir;
        for (const char* sub : {"spool", "cache", "state", "log", "tmp", "ppd"}) fs::create_directories(dir_ + "/" + sub);
        socket_ = dir_ + "/cups.sock";
        std::ofstream(dir_ + "/cupsd.conf") << "Listen " << socket_ << "\n"
                                             << "LogLevel warn\nWebInterface No\nBrowsing No\n"
                                             << "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                             << "<Location /admin>\n  Order allow,deny\n  Allow all\n</Location>\n"
                                             << "<Policy default>\n  <Limit All>\n    Order deny,allow\n"
                                             << "  </Limit>\n</Policy>\n";
        std::ofstream(dir_ + "/cups-files.conf") << "ServerRoot " << dir_ << "\nRequestRoot " << dir_ << "/spool\n"
                                                 << "CacheDir " << dir_ << "/cache\nStateDir " << dir_ << "/state\n"
                                                 << "TempDir " << dir_ << "/tmp\nAccessLog " << dir_
                                                 << "/log/access_log\nErrorLog " << dir_ << "/log/error_log\n"
                                                 << "PageLog " << dir_ << "/log/page_log\n";
        const std::string conf = dir_ + "/cupsd.conf", files = dir_ + "/cups-files.conf", log = dir_ + "/log/out";
        pid_ = fork();
        if (pid_ == 0) {
            // Only exec-safe calls in the child: its output goes to the log folder.
            const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (out < 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0) _exit(127);
            execl("/usr/sbin/cupsd", "cupsd", "-f", "-c", conf.c_str(), "-s", files.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        if (pid_ < 0) {
            reason_ = "cupsd could not be started";
            return;
        }
        const std::string env = "CUPS_SERVER='" + socket_ + "' ";
        bool up = false;
        for (int i = 0; i < 100 && !up; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            up = fs::exists(socket_) && Run(env + "lpstat -r") == 0;
        }
        if (!up) {
            reason_ = "the test's cupsd did not come up (see " + dir_ + "/log)";
            return;
        }
        if (Run(env + "/usr/sbin/lpadmin -p '" + queue + "' -E -v cups-pdf:/ -P " + ppd) != 0 ||
            Run(env + "/usr/sbin/lpadmin -d '" + queue + "'") != 0) {
            reason_ = "lpadmin could not make the cups-pdf queue";
            return;
        }
        ok_ = true;
    }
    ~LocalCupsd() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        if (!dir_.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(dir_, ec);
        }
    }
    LocalCupsd(const LocalCupsd&) = delete;
    LocalCupsd& operator=(const LocalCupsd&) = delete;

    bool Ok() const { return ok_; }
    const std::string& Reason() const { return reason_; }
    const std::string& Socket() const { return socket_; }

private:
    // Exit status of a quiet shell command.
    static int Run(const std::string& command) {
        const int status = std::system((command + " >/dev/null 2>&1").c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string dir_, socket_, reason_;
    pid_t pid_ = -1;
    bool ok_ = false;
};
