// Morvalen: the application object runs the program (app/morvalenapp.h) on
// the display. Its template 129 makes the program's document
// (document/qentxpdoc.h) in a child frame of the main window.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "afx.h"
#include "afxwin.h"
#include "app/ddecommand.h"
#include "app/morvalenapp.h"
#include "app/ocr/ocrcommand.h"
#include "app/ocr/ocrcommon.h"
#include "app/requesthandler.h"
#include "common/sysutil.h"
#include "platform/display/display.h"
#include "platform/display/screenpick.h"

namespace {

bool HasDisplay() {
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}

// The display of the request server's clipboard requests: started only for
// them, showing no window.
class CRequestDisplay : public IRequestDisplay {
public:
    CRequestDisplay(int argc, char** argv, bool& started) : m_argc(argc), m_argv(argv), m_started(started) {}
    BOOL KeepOnClipboard(const std::function<BOOL()>& put) override {
        if (m_started) return FALSE;
        return MorvalenClipboardKeepDetached(m_argc, m_argv, [&] { return put() != FALSE; }, kKeepTimeoutMs);
    }
    BOOL ReadClipboard() override {
        if (!m_started) m_started = HasDisplay() && MorvalenDisplayStart(m_argc, m_argv);
        return m_started && MorvalenClipboardReadOwner();
    }

private:
    // The keeper starts a display of its own before it answers.
    static constexpr DWORD kKeepTimeoutMs = 20000;
    int m_argc;
    char** m_argv;
    bool& m_started;
};

class CProgramApp : public CMorvalenApp {
public:
    CProgramApp(int argc, char** argv) : m_argc(argc), m_argv(argv) {}
    ~CProgramApp() override {
        if (m_bDisplay) MorvalenDisplayStop();
    }
    BOOL ReadScreenPixel(const POINT& screen, COLORREF& colour) override { return MorvalenScreenPixel(screen, &colour); }
    void HoldPointerFor(CWnd* window, BOOL hold) override {
        if (hold && window && window->m_hWnd) MorvalenHoldPointer(window->m_hWnd);
        else MorvalenReleasePointer();
    }

protected:
    // The text-recognition sheet of the view's OCR command, with its bitmaps.
    void RegisterProgramDialogs() override {
        RegisterOcrSheet(m_pDefault);
        RegisterOcrBitmaps(GetModuleFolderFile("ocr"));
    }
    IRequestDisplay* GetRequestDisplay() override { return &m_requestDisplay; }
    BOOL StartDisplay() override {
        m_bDisplay = MorvalenDisplayStart(m_argc, m_argv);
        if (!m_bDisplay)
            std::fputs("morvalen: no display: set DISPLAY (or WAYLAND_DISPLAY) to a running display, or start it under "
                       "xvfb-run\n",
                       stderr);
        return m_bDisplay;
    }

private:
    int m_argc;
    char** m_argv;
    bool m_bDisplay = false;
    CRequestDisplay m_requestDisplay{m_argc, m_argv, m_bDisplay};
};

// How long a running program may take to answer an offered file.
constexpr unsigned kOfferTimeoutMs = 10000;

}  // namespace

int main(int argc, char** argv) {
    // The desktop's open verb: "-dde" before the files. A running program of
    // this user takes them over its endpoint; what it does not take, this
    // process opens itself.
    std::vector<std::string> left;
    const bool offer = argc >= 2 && std::string(argv[1]) == "-dde";
    if (offer) {
        std::error_code ec;
        const std::string service = std::filesystem::read_symlink("/proc/self/exe", ec).filename().string();
        CDdeOffer offered = OfferFilesToRunningProgram(ec || service.empty() ? std::string("morvalen") : service,
                                                       std::vector<std::string>(argv + 2, argv + argc), kOfferTimeoutMs);
        // The running program has a dialog up: a second program would open
        // a second window beside it; nothing of this start is opened.
        if (!offered.busy.empty()) {
            for (const std::vector<std::string>* some : {&offered.left, &offered.busy})
                for (const std::string& file : *some)
                    std::fprintf(stderr, "morvalen: the running program is busy (a dialog is open): %s was not opened\n",
                                 file.c_str());
            return 1;
        }
        left = std::move(offered.left);
        if (argc > 2 && left.empty()) return 0;
    }
    std::vector<char*> args{argv[0]};
    if (offer)
        for (std::string& file : left) args.push_back(file.data());
    else
        args.insert(args.end(), argv + 1, argv + argc);
    args.push_back(nullptr);
    const int n = static_cast<int>(args.size()) - 1;
    CProgramApp app(n, args.data());
    app.SetCommandLine(n, args.data());
    return AfxWinMain(&app);
}
