// Shell open through DDE in the framework: a command sent to the endpoint
// reaches the main window on the UI thread as WM_DDE_EXECUTE, the window's
// answer goes back to the sender, and misbehaving senders never stop the loop.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "afxdlgs.h"
#include "afxwin.h"
#include "platform/mfc/win/winhooks.h"
#include "platform/winapi/dde.h"
#include "platform/winapi/ddeendpoint.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kService = "ddeshelltest";

class TestApp : public CWinApp {
public:
    TestApp() : CWinApp("DDE test") { m_pszExeName = kService; }
    BOOL OnDDECommand(LPTSTR text) override {
        commands.emplace_back(text);
        threads.push_back(std::this_thread::get_id());
        if (whileRunning) whileRunning();
        return result;
    }
    std::function<void()> whileRunning;
    std::vector<std::string> commands;
    std::vector<std::thread::id> threads;
    BOOL result = TRUE;
};

// A main window that counts its timer ticks and may take DDE requests in its
// pre-translation, as the program's main frame does.
class MainFrame : public CFrameWnd {
public:
    BOOL PreTranslateMessage(MSG* msg) override {
        if (msg->message == WM_DDE_EXECUTE && intercept) {
            UINT_PTR lo = 0, hi = 0;
            UnpackDDElParam(WM_DDE_EXECUTE, msg->lParam, &lo, &hi);
            seen.emplace_back(static_cast<const char*>(GlobalLock(reinterpret_cast<HGLOBAL>(hi))));
            GlobalUnlock(reinterpret_cast<HGLOBAL>(hi));
            ::PostMessage(reinterpret_cast<HWND>(msg->wParam), WM_DDE_ACK, reinterpret_cast<WPARAM>(m_hWnd),
                          ReuseDDElParam(msg->lParam, WM_DDE_EXECUTE, WM_DDE_ACK, DDE_FACK, hi));
            return TRUE;
        }
        return CFrameWnd::PreTranslateMessage(msg);
    }
    afx_msg void OnTimer(UINT_PTR) { ++ticks; }
    bool intercept = false;
    std::vector<std::string> seen;
    int ticks = 0;
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(MainFrame, CFrameWnd)
    ON_WM_TIMER()
END_MESSAGE_MAP()

class DdeShell : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/mv-ddeshell-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root_ = tmpl;
        fs::create_directory(root_ + "/run");
        setenv("XDG_RUNTIME_DIR", (root_ + "/run").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root_ + "/config").c_str(), 1);
        app_ = std::make_unique<TestApp>();
    }
    void TearDown() override {
        app_->m_pMainWnd = nullptr;   // (a main window's end would post the quit message)
        if (frame_) frame_->DestroyWindow();   // (deletes itself)
        AfxPumpAll();
        app_.reset();
        unsetenv("XDG_RUNTIME_DIR");
        unsetenv("XDG_CONFIG_HOME");
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    void CreateMainWindow() {
        frame_ = new MainFrame;
        ASSERT_TRUE(frame_->Create(nullptr, "Main"));
        app_->m_pMainWnd = frame_;
    }
    // Runs the message loop's dispatching until the work is done.
    template <typename T> T PumpUntil(std::future<T>& work) {
        while (work.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
            if (!AfxPumpMessage()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return work.get();
    }
    DdeSendResult Send(const std::string& text, DWORD timeoutMs = 5000) {
        auto sent = std::async(std::launch::async, [text, timeoutMs] { return MorvalenDdeSend(kService, text, timeoutMs); });
        return PumpUntil(sent);
    }

    std::string root_;
    std::unique_ptr<TestApp> app_;
    MainFrame* frame_ = nullptr;
};

TEST_F(DdeShell, ACommandReachesTheMainWindowOnTheUiThreadAndItsAnswerReturns) {
    app_->EnableShellOpen();
    ASSERT_NE(app_->m_pDdeServer, nullptr);
    EXPECT_EQ(app_->m_pDdeServer->GetPath(), root_ + "/run/Qentara/ddeshelltest.dde");
    CreateMainWindow();
    EXPECT_EQ(Send("#Open(\"/tmp/a b.qzj\")"), DdeSendResult::Accepted);
    app_->result = FALSE;
    EXPECT_EQ(Send("#Nothing()"), DdeSendResult::Rejected);
    ASSERT_EQ(app_->commands.size(), 2u);
    EXPECT_EQ(app_->commands[0], "#Open(\"/tmp/a b.qzj\")");
    EXPECT_EQ(app_->commands[1], "#Nothing()");
    for (auto id : app_->threads) EXPECT_EQ(id, std::this_thread::get_id());
}

TEST_F(DdeShell, TheFrameRunsTextsOf519CharactersAndDropsLongerOnesUnanswered) {
    app_->EnableShellOpen();
    CreateMainWindow();
    const std::string text519 = "#Open(\"" + std::string(510, 'a') + "\")";
    ASSERT_EQ(text519.size(), 519u);
    EXPECT_EQ(Send(text519), DdeSendResult::Accepted);
    EXPECT_EQ(Send(text519 + "b", 500), DdeSendResult::NoAnswer);
    EXPECT_EQ(Send(std::string(kDdeMaxFrameText, 'c'), 500), DdeSendResult::NoAnswer);
    ASSERT_EQ(app_->commands.size(), 1u);
    EXPECT_EQ(app_->commands[0], text519);
}

TEST_F(DdeShell, BusyWhileTheFrameIsDisabledOrBeforeThereIsAMainWindow) {
    app_->EnableShellOpen();
    EXPECT_EQ(Send("#Open(\"early\")"), DdeSendResult::Busy);
    CreateMainWindow();
    frame_->EnableWindow(FALSE);   // a modal dialog is open
    EXPECT_EQ(Send("#Open(\"during\")"), DdeSendResult::Busy);
    frame_->EnableWindow(TRUE);
    EXPECT_EQ(Send("#Open(\"after\")"), DdeSendResult::Accepted);
    ASSERT_EQ(app_->commands.size(), 1u);
    EXPECT_EQ(app_->commands[0], "#Open(\"after\")");
}

// While a modal dialog is up, the framework's own loop or a native dialog
// that never runs the queue, a command is answered "busy" as it arrives, and
// one already queued when the dialog came up is answered "busy" too; neither
// runs once the dialog has closed. A command that shows a dialog itself is
// still answered as it ran.
TEST_F(DdeShell, CommandsDuringAModalDialogAreBusyAtOnceAndNeverRunAfterIt) {
    app_->EnableShellOpen();
    CreateMainWindow();
    struct Kind {
        const char* name;
        std::function<void(const std::function<void()>& whileUp)> run;
    };
    const Kind kinds[] = {
            {"message box",
             [](const std::function<void()>& whileUp) {
                 AfxSetMessageBoxHook([&](CWnd*, const CString&, const CString&, UINT) {
                     whileUp();
                     return IDOK;
                 });
                 AfxMessageBox("question");
                 AfxSetMessageBoxHook(nullptr);
             }},
            {"native file dialog",
             [](const std::function<void()>& whileUp) {
                 AfxSetCommonDialogHook([&](CCommonDialog*) {
                     whileUp();
                     return INT_PTR(IDCANCEL);
                 });
                 CFileDialog open(TRUE);
                 open.DoModal();
                 AfxSetCommonDialogHook(nullptr);
             }},
            {"own modal loop",
             [this](const std::function<void()>& whileUp) {
                 auto* dialog = new CFrameWnd;
                 ASSERT_TRUE(dialog->Create(nullptr, "Dialog", WS_OVERLAPPEDWINDOW, CRect(0, 0, 100, 100), frame_));
                 AfxPushModalDriver([&](CWnd* modal) {
                     whileUp();
                     modal->EndModalLoop(IDCANCEL);
                     return false;
                 });
                 dialog->RunModalLoop();
                 dialog->DestroyWindow();
             }},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        app_->commands.clear();
        // Sent before the dialog, still in the queue when it comes up.
        auto queued = std::async(std::launch::async, [] { return MorvalenDdeSend(kService, "#Open(\"queued\")", 5000); });
        MSG waiting{};
        for (int i = 0; i < 500 && !PeekMessage(&waiting, nullptr, WM_DDE_EXECUTE, WM_DDE_EXECUTE, PM_NOREMOVE); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_EQ(waiting.message, UINT(WM_DDE_EXECUTE));
        DdeSendResult queuedAnswer = DdeSendResult::NoAnswer, duringAnswer = DdeSendResult::NoAnswer;
        kind.run([&] {
            // Nobody runs the queue in here: the answers come from the endpoint.
            if (queued.wait_for(std::chrono::seconds(3)) == std::future_status::ready) queuedAnswer = queued.get();
            duringAnswer = MorvalenDdeSend(kService, "#Open(\"during\")", 3000);
        });
        EXPECT_EQ(queuedAnswer, DdeSendResult::Busy);
        EXPECT_EQ(duringAnswer, DdeSendResult::Busy);
        if (queued.valid()) queued.wait();
        const auto start = Clock::now();
        while (Clock::now() - start < std::chrono::milliseconds(200))
            if (!AfxPumpMessage()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_TRUE(app_->commands.empty()) << app_->commands.front();
        EXPECT_EQ(Send("#Open(\"after\")"), DdeSendResult::Accepted);
        EXPECT_EQ(app_->commands, std::vector<std::string>{"#Open(\"after\")"});
    }
    app_->commands.clear();
    app_->whileRunning = [] { AfxMessageBox("The file cannot be read."); };
    EXPECT_EQ(Send("#Open(\"broken\")"), DdeSendResult::Accepted);
    EXPECT_EQ(app_->commands, std::vector<std::string>{"#Open(\"broken\")"});
    app_->whileRunning = nullptr;
}

TEST_F(DdeShell, TheMainWindowsPreTranslationSeesTheRequestFirst) {
    app_->EnableShellOpen();
    CreateMainWindow();
    frame_->intercept = true;
    EXPECT_EQ(Send("#Print(\"x\")"), DdeSendResult::Accepted);
    ASSERT_EQ(frame_->seen.size(), 1u);
    EXPECT_EQ(frame_->seen[0], "#Print(\"x\")");
    EXPECT_TRUE(app_->commands.empty());   // the frame's own handling never ran
}

// While one client sends nothing, one stops inside its frame and one announces
// a frame far over the limit, the loop goes on: timers fire and another
// client's command is served.
TEST_F(DdeShell, SilentStalledAndOversizedClientsLeaveTheLoopRunning) {
    app_->EnableShellOpen();
    CreateMainWindow();
    frame_->SetTimer(1, 10);
    const std::string path = app_->m_pDdeServer->GetPath();
    auto connectRaw = [&] {
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
        EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        return fd;
    };
    int silent = connectRaw(), stalled = connectRaw(), oversized = connectRaw();
    const std::string part = MorvalenDdeFrame("#Open(\"never\")").substr(0, 7);
    send(stalled, part.data(), part.size(), MSG_NOSIGNAL);
    const char huge[4] = {0, 0, 0, 0x10};   // 256 MiB
    send(oversized, huge, 4, MSG_NOSIGNAL);

    const auto start = Clock::now();
    while (Clock::now() - start < std::chrono::milliseconds(300)) {
        if (!AfxPumpMessage()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_GE(frame_->ticks, 10);
    EXPECT_EQ(Send("#Open(\"served\")"), DdeSendResult::Accepted);
    pollfd p{oversized, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 2000), 1);
    char b[8];
    EXPECT_EQ(recv(oversized, b, sizeof b, 0), 0);   // closed, nothing answered
    const int before = frame_->ticks;
    const auto again = Clock::now();
    while (Clock::now() - again < std::chrono::milliseconds(100)) {
        if (!AfxPumpMessage()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_GT(frame_->ticks, before);
    close(silent);
    close(stalled);
    close(oversized);
    ASSERT_EQ(app_->commands.size(), 1u);
    EXPECT_EQ(app_->commands[0], "#Open(\"served\")");
}

// The first instance serves the endpoint; a second one runs without it, and
// what is sent still reaches the first.
TEST_F(DdeShell, ASecondInstanceRunsWithoutAnEndpoint) {
    CDdeServer first;
    std::vector<std::string> got;
    ASSERT_TRUE(first.Start(kService, [&](DWORD id, const std::string& t) {
        got.push_back(t);
        first.Answer(id, DdeAnswer::Accepted);
    }, nullptr));
    app_->EnableShellOpen();
    EXPECT_EQ(app_->m_pDdeServer, nullptr);
    EXPECT_TRUE(app_->m_bShellOpen);
    CreateMainWindow();
    EXPECT_EQ(Send("#Open(\"x\")"), DdeSendResult::Accepted);
    EXPECT_EQ(got, std::vector<std::string>{"#Open(\"x\")"});
    EXPECT_TRUE(app_->commands.empty());
}

TEST_F(DdeShell, TheEndpointEndsWithTheApplication) {
    app_->EnableShellOpen();
    ASSERT_NE(app_->m_pDdeServer, nullptr);
    const std::string path = app_->m_pDdeServer->GetPath();
    EXPECT_TRUE(fs::exists(path));
    app_.reset();
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(MorvalenDdeSend(kService, "#Exit()", 500), DdeSendResult::NoServer);
    app_ = std::make_unique<TestApp>();
    app_->EnableShellOpen();
    EXPECT_NE(app_->m_pDdeServer, nullptr);
}

// The program's application object is a global: it ends after the
// framework's own statics, with a client still connected.
TEST_F(DdeShell, AnApplicationEndingAtProcessExitClosesItsEndpoint) {
    const std::string path = root_ + "/run/Qentara/late.dde";
    pid_t pid = fork();
    if (pid == 0) {
        static TestApp late;   // made before the endpoint's first use, so it ends after that
        late.m_pszExeName = "late";
        late.EnableShellOpen();
        if (!late.m_pDdeServer) _exit(3);
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
        if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) _exit(4);
        const std::string f = MorvalenDdeFrame("#Exit()");
        send(fd, f.data(), f.size(), MSG_NOSIGNAL);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));   // handed over, never answered
        exit(0);
    }
    int status = -1;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_FALSE(fs::exists(path));
}

}  // namespace
