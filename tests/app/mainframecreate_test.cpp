// The main frame's LoadFrame and OnCreate: the kit's options, the look,
// docking, MDI tabs, the status services on the ribbon status bar, the user
// images beside the program and the default user tools, started without a
// shell.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "app/mainframe.h"
#include "app/mainframeres.h"
#include "app/programdefault.h"
#include "app/splashwnd.h"
#include "app/statusservices.h"
#include "app/usertools.h"
#include "platform/winapi/dde.h"
#include "platform/winapi/globalmem.h"
#include "tests/app/settings_fixture.h"

namespace fs = std::filesystem;

namespace {

// Both the source of the images the kit is given at start and, in the user images test, the supply
// of a real picture to copy beside the program.
const std::string kImages = std::string(MORVALEN_BINARY_DIR) + "/res/ribbon";

// Gives each test fresh settings, its own status services, default kit options and an empty
// program folder, but does not make the frame. Tests call Load themselves, so they can first
// change the settings, add files or switch on user tools, all of which take effect only while the
// frame is being made.
class MainFrameCreation : public PrivateSettingsTest {
protected:
    // The base class has to run first, because the program folder is placed inside the private
    // configuration folder that it provides.
    void SetUp() override {
        PrivateSettingsTest::SetUp();
        CSplashWnd::EnableSplashScreen(FALSE);
        AddImagesFromFolder(kImages.c_str());
        settings = std::make_unique<CDefault>();
        // Zero turns nothing off, so every bar is made. One test below sets 4 before loading to
        // get a frame without the browser bar.
        settings->m_nDisableFunctions = 0;
        // The call hands back the services registered before, which TearDown puts back because the
        // fixture's own object dies with the test.
        previous = RegisterStatusServices(&status);
        // The options are shared by the whole process. Starting from defaults means that the
        // values a test reads were set by its own LoadFrame and not left over from an earlier
        // test.
        BCGPKitOptions() = CBCGPKitOptions();
        // The closing slash is needed: tests append a bare file name such as "UserImages.bmp"
        // directly to this string.
        folder = config_->Folder() + "/program/";
        fs::create_directories(folder);
    }
    // The frame goes first, while the status services and settings it uses still exist. The
    // settings are released only after that, as the frame holds a plain pointer to them.
    void TearDown() override {
        Destroy();
        RegisterStatusServices(previous);
        settings.reset();
        CSplashWnd::EnableSplashScreen(TRUE);
        PrivateSettingsTest::TearDown();
    }
    // Tests may call this midway to look at what remains after the frame, and TearDown then calls
    // it again; the null check makes the second call do nothing but empty the queue. The
    // application's main window pointer is cleared before the window is destroyed, so it never
    // points at a dead frame. There is no delete, because an MFC frame window deletes itself when
    // its window is destroyed.
    void Destroy() {
        app_->m_pMainWnd = nullptr;
        if (frame && frame->m_hWnd) frame->DestroyWindow();
        frame = nullptr;
        MSG m;
        // Leftover messages are removed without being dispatched, so none meant for the destroyed
        // window reaches the next test.
        while (::PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
        }
    }
    // Makes a CMainFrame, or takes over one passed in, which must come from new since the window
    // deletes itself later. Settings and program folder are assigned before LoadFrame because
    // OnCreate runs inside that call and needs them. The frame becomes the main window only if
    // loading worked.
    BOOL Load(CMainFrame* pFrame = nullptr) {
        frame = pFrame ? pFrame : new CMainFrame;
        frame->m_pSettings = settings.get();
        frame->m_strProgramFolder = folder.c_str();
        const BOOL ok = frame->LoadFrame(128);
        if (ok) app_->m_pMainWnd = frame;
        return ok;
    }
    // Not an owning pointer: it is valid from Load until Destroy, which sets it back to null.
    CMainFrame* frame = nullptr;
    std::unique_ptr<CDefault> settings;
    CStatusServices status;
    CStatusServices* previous = nullptr;
    std::string folder;
};

TEST_F(MainFrameCreation, LoadFrameSetsTheLookDockingTabsAndStatusServices) {
    ASSERT_TRUE(Load());
    const CBCGPKitOptions& options = BCGPKitOptions();
    EXPECT_EQ(options.nDropDownDelay, 200);
    EXPECT_TRUE(options.bAltCustomization);
    EXPECT_TRUE(options.bSmartDocking);
    EXPECT_EQ(CBCGPVisualManager::DefaultClass(), RUNTIME_CLASS(CBCGPVisualManager2013));
    EXPECT_EQ(CBCGPVisualManager2013::GetAccentColorRGB(), RGB(0, 148, 206));
    EXPECT_EQ(frame->m_Impl.m_dwDockAlign, DWORD(CBRS_ALIGN_ANY));
    EXPECT_TRUE(frame->m_bMDITabs);
    EXPECT_TRUE(frame->m_bMDITabbedGroups);
    EXPECT_TRUE(frame->m_mdiTabParams.m_bTabCustomTooltips);
    EXPECT_EQ(frame->m_bMDITabsOn, 1);
    EXPECT_TRUE(frame->m_bRibbonMode);
    EXPECT_EQ(frame->m_bFrameReady, 1);
    // The caption is the program's name while no document is open.
    EXPECT_STREQ(frame->m_strTitle.GetString(), "Morvalen 7");
    frame->OnUpdateFrameTitle(TRUE);
    CString caption;
    frame->GetWindowText(caption);
    EXPECT_STREQ(caption.GetString(), "Morvalen 7");
    // The status services write to the frame's status bar, whose page combo
    // starts empty; when the frame goes they write nowhere.
    EXPECT_EQ(status.GetStatusBar(), &frame->m_wndRibbonStatusBar);
    EXPECT_EQ(status.m_bReady, 1);
    ASSERT_NE(frame->m_pRibbonPageCombo, nullptr);
    EXPECT_EQ(frame->m_pRibbonPageCombo->GetCount(), 0);
    // Without "UserImages.bmp" beside the program there are no user images.
    EXPECT_EQ(options.pUserImages, nullptr);
    // Destroying the frame here, not in TearDown, lets the test see that the status services let
    // go of the status bar. They belong to the fixture and so outlive the frame.
    Destroy();
    EXPECT_EQ(status.GetStatusBar(), nullptr);
    EXPECT_EQ(status.m_bReady, 0);
}

// The frame's accelerator table comes with LoadFrame: the file and edit
// commands with Ctrl, Del and Esc alone; a letter alone stays a key.
class CKeyFrame : public CMainFrame {
public:
    // The command is noted before the base class handles it, so it counts whatever the frame then
    // does with it. Only the low word is kept, since the high word says where the command came
    // from.
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
        commands.push_back(LOWORD(wParam));
        return CMainFrame::OnCommand(wParam, lParam);
    }
    std::vector<UINT> commands;
};

TEST_F(MainFrameCreation, LoadFrameGivesTheShortcutKeysTheirCommands) {
    auto* keys = new CKeyFrame;
    ASSERT_TRUE(Load(keys));
    ASSERT_NE(keys->m_hAccelTable, nullptr);
    keys->SetFocus();
    struct Case {
        UINT vk;
        bool ctrl;
        UINT command;   // 0: none
    } const cases[] = {
        {'N', true, 57600},       {'O', true, 57601},       {'S', true, 57603}, {'P', true, 57607},
        {'Z', true, 57643},       {'X', true, 57635},       {'C', true, 57634}, {'V', true, 57637},
        {VK_DELETE, false, 32773}, {VK_ESCAPE, false, 32814}, {'S', false, 0},   {VK_DELETE, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << c.vk << (c.ctrl ? " with Ctrl" : ""));
        keys->commands.clear();
        // Ctrl has to be down before the key message arrives, because the accelerator lookup reads
        // the key state at that moment. It is released after the key so that the next case starts
        // without it.
        AfxUserKeyState(VK_CONTROL, c.ctrl);
        AfxUserKey(keys, WM_KEYDOWN, c.vk);
        AfxUserKey(keys, WM_KEYUP, c.vk);
        AfxUserKeyState(VK_CONTROL, false);
        // Comparing the whole list also proves that the command came once: a second one on key up
        // would fail. Ctrl with S must give 57603, while S alone, like Ctrl with Del, must give
        // nothing.
        if (c.command) EXPECT_EQ(keys->commands, std::vector<UINT>{c.command});
        else EXPECT_TRUE(keys->commands.empty());
    }
}

TEST_F(MainFrameCreation, TheFrameEndsOnePixelWiderThanItWasMade) {
    // The plain frame of the same resource, made the same way.
    auto* plain = new CMDIFrameWnd;
    ASSERT_TRUE(plain->LoadFrame(128));
    CRect made;
    plain->GetWindowRect(&made);
    plain->DestroyWindow();
    ASSERT_TRUE(Load());
    CRect loaded;
    frame->GetWindowRect(&loaded);
    // The plain frame serves as the baseline, so no fixed size is assumed: if it came out 800
    // wide, the main frame must be 801 wide at the same height.
    EXPECT_EQ(loaded.Width(), made.Width() + 1);
    EXPECT_EQ(loaded.Height(), made.Height());
}

TEST_F(MainFrameCreation, UserImagesBesideTheProgramAreTheKitsUntilTheFrameGoes) {
    // A 32 x 16 image strip (the kit reads the picture whatever its name says).
    const std::string png = kImages + "/" + fs::path(*fs::directory_iterator(kImages)).filename().string();
    // The copy must be in place before Load, as the frame looks for the picture while it is being
    // made.
    fs::copy_file(png, folder + "UserImages.bmp");
    ASSERT_TRUE(Load());
    // The kit holds the address of a member of the frame, not a copy. That is why the pointer must
    // be null again once the frame is destroyed.
    EXPECT_EQ(BCGPKitOptions().pUserImages, &frame->m_UserImages);
    EXPECT_TRUE(frame->m_UserImages.IsValid());
    Destroy();
    EXPECT_EQ(BCGPKitOptions().pUserImages, nullptr);
}

TEST_F(MainFrameCreation, DefaultUserToolsComeOnlyWhenTheKitHasNone) {
    {
        // User tools off: nothing is made and nothing fails.
        ASSERT_TRUE(Load());
        Destroy();
    }
    CBCGPWorkspace workspace;
    // The two default tools take the first ids of the range 32937 to 32946, hence the 32937 and
    // 32938 expected below.
    ASSERT_TRUE(workspace.EnableUserTools(32936, 32937, 32946, RUNTIME_CLASS(CLaunchedUserTool)));
    ASSERT_TRUE(Load());
    const auto& tools = BCGPGetUserToolsManager()->GetUserTools();
    ASSERT_EQ(tools.size(), 2u);
    EXPECT_EQ(std::string(tools[0]->m_strLabel), "File manager");
    EXPECT_EQ(tools[0]->m_uiCmdId, 32937u);
    // Searching backwards from position 0 can match only at the very start, so a result of 0 means
    // that the text begins with the prefix.
    EXPECT_EQ(std::string(tools[1]->m_strArguments).rfind("https://", 0), 0u);
    EXPECT_EQ(tools[1]->m_uiCmdId, 32938u);
    for (CBCGPUserTool* t : tools) {
        // The kit creates the tools from the runtime class given to EnableUserTools, and this
        // checks that they really are of that class.
        EXPECT_NE(dynamic_cast<CLaunchedUserTool*>(t), nullptr);
        EXPECT_EQ(std::string(t->m_strCommand), "xdg-open");
    }
    // A second frame finds the tools and adds none.
    Destroy();
    ASSERT_TRUE(Load());
    EXPECT_EQ(BCGPGetUserToolsManager()->GetUserTools().size(), 2u);
}

TEST(UserTools, TheDocumentFolderArgumentIsTheDocumentsFolderOrHome) {
    const char* home = std::getenv("HOME");
    // An unset HOME and an empty one both count as no home, and the root folder is expected
    // instead.
    const std::string h = home && *home ? home : "/";
    CLaunchedUserTool tool;
    tool.m_strCommand = "xdg-open";
    struct Case {
        const char* argument;
        const char* document;
        std::vector<std::string> want;
    };
    // The cases cover a file name with a space and a semicolon, which goes away with the name and
    // leaves "/data/scans"; a file in the root, whose folder is "/" and not empty; and no document
    // or a name without a folder, which both give the home folder. An argument without the
    // placeholder passes unchanged. An empty argument adds no element at all, so the program is
    // not handed an empty string.
    for (const Case& c : {Case{"$(DocumentFolder)", "/data/scans/a b;c.tif", {"xdg-open", "/data/scans"}},
                          Case{"$(DocumentFolder)", "/a.tif", {"xdg-open", "/"}},
                          Case{"$(DocumentFolder)", "", {"xdg-open", h}},
                          Case{"$(DocumentFolder)", "Unnamed-1", {"xdg-open", h}},
                          Case{"https://x.example/", "/data/a.tif", {"xdg-open", "https://x.example/"}},
                          Case{"", "/data/a.tif", {"xdg-open"}}}) {
        tool.m_strArguments = c.argument;
        EXPECT_EQ(tool.Arguments(c.document), c.want) << c.argument << " / " << c.document;
    }
}

TEST_F(MainFrameCreation, AToolsCommandStartsItsProgramWithOneArgumentAndNoShell) {
    // A stand-in xdg-open on PATH writes the arguments it got, one a line.
    const std::string bin = config_->Folder() + "/bin";
    fs::create_directories(bin);
    const std::string log = config_->Folder() + "/args";
    {
        // The inner scope closes the file, so the script is fully written before it is made
        // executable and run.
        std::ofstream script(bin + "/xdg-open");
        // The quoted "$@" keeps each argument whole, so an argument that had been split would show
        // up in the log as several lines.
        script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << log << "'\n";
    }
    ::chmod((bin + "/xdg-open").c_str(), 0755);
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (bin + ":" + path).c_str(), 1);
    CBCGPWorkspace workspace;
    ASSERT_TRUE(workspace.EnableUserTools(32936, 32937, 32946, RUNTIME_CLASS(CLaunchedUserTool)));
    ASSERT_TRUE(Load());
    CBCGPUserTool* pTool = BCGPGetUserToolsManager()->FindTool(32938);
    ASSERT_NE(pTool, nullptr);
    // A shell would split this at the spaces, end the command at the semicolon and replace $(id).
    // Arriving in the log as one unchanged line shows that it was passed as a single argument with
    // no shell between.
    pTool->m_strArguments = "https://x.example/?a=1;touch /tmp/x $(id)";
    frame->SendMessage(WM_COMMAND, 32938, 0);
    setenv("PATH", path.c_str(), 1);
    std::ifstream in(log);
    std::stringstream ss;
    ss << in.rdbuf();
    EXPECT_EQ(ss.str(), "https://x.example/?a=1;touch /tmp/x $(id)\n");
}

}  // namespace

namespace {

// The application records the DDE commands it runs; a window records the
// answers.
class CRecordingApp : public CWinApp {
public:
    CRecordingApp() : CWinApp("Morvalen 7") {}
    // TRUE reports the command as handled, which goes with the DDE_FACK answer the test expects
    // for commands that run.
    BOOL OnDDECommand(LPTSTR command) override {
        commands.push_back(command);
        return TRUE;
    }
    std::vector<std::string> commands;
};

class CAckWindow : public CWnd {
public:
    // The answer to an execute message carries a status and the handle of the command block. The
    // sender allocated that block and gets it back this way, so it is freed here, once per command
    // sent.
    LRESULT OnAck(WPARAM, LPARAM lParam) {
        UINT_PTR status = 0, data = 0;
        UnpackDDElParam(WM_DDE_ACK, lParam, &status, &data);
        answers.push_back(static_cast<WORD>(status));
        if (data) GlobalFree(reinterpret_cast<HGLOBAL>(data));
        return 0;
    }
    std::vector<WORD> answers;
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CAckWindow, CWnd)
    ON_MESSAGE(WM_DDE_ACK, &CAckWindow::OnAck)
END_MESSAGE_MAP()

TEST(MainFrameDde, CommandsUpTo519CharactersRunLongerOnesAreRejectedAndAModalDialogMakesThemBusy) {
    ScopedConfigHome config;
    CRecordingApp app;
    app.SetRegistryKey("Qentara");
    CSplashWnd::EnableSplashScreen(FALSE);
    AddImagesFromFolder(kImages.c_str());
    CDefault settings;
    auto* frame = new CMainFrame;
    frame->m_pSettings = &settings;
    ASSERT_TRUE(frame->LoadFrame(128));
    app.m_pMainWnd = frame;
    CAckWindow sender;
    ASSERT_TRUE(sender.Create(nullptr, "", WS_CHILD, CRect(0, 0, 1, 1), frame, 77));
    struct Case {
        size_t length;
        bool enabled;
        WORD answer;
        bool runs;
    };
    // At 519 characters a command takes 520 with its terminating null and still runs; one
    // character more is refused. The short command at the end shows that the frame accepts
    // commands again after having been busy.
    for (const Case& c : {Case{519, true, DDE_FACK, true}, Case{520, true, 0, false}, Case{4000, true, 0, false},
                          Case{519, false, DDE_FBUSY, false}, Case{12, true, DDE_FACK, true}}) {
        std::string command = "#Open(\"";
        // The opening part has 7 characters and the closing part 2, so a length of 519 needs 510
        // filler letters and a length of 12 needs 3. A length below 9 cannot be built this way.
        command += std::string(c.length - command.size() - 2, 'a') + "\")";
        ASSERT_EQ(command.size(), c.length);
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, command.size() + 1);
        std::memcpy(GlobalLock(block), command.c_str(), command.size() + 1);
        GlobalUnlock(block);
        // A modal dialog disables its owner window, so disabling the frame gives the same state
        // without opening a dialog.
        frame->EnableWindow(c.enabled);
        MSG msg{};
        msg.hwnd = frame->m_hWnd;
        msg.message = WM_DDE_EXECUTE;
        msg.wParam = reinterpret_cast<WPARAM>(sender.m_hWnd);
        msg.lParam = PackDDElParam(WM_DDE_EXECUTE, 0, reinterpret_cast<UINT_PTR>(block));
        app.commands.clear();
        sender.answers.clear();
        // The message is handed straight to the frame's PreTranslateMessage and not put in the
        // queue. TRUE is expected even for refused commands, since the frame has dealt with those
        // as well.
        EXPECT_TRUE(frame->PreTranslateMessage(&msg));
        // The answer waits in the queue for the sender window, so the messages are dispatched
        // here, unlike in the clean-up loops, before the answers are compared.
        MSG m;
        while (::PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessage(&m);
        // An answer of 0 has neither the accepted nor the busy flag and so means a plain refusal.
        // A single entry also shows that each command is answered exactly once.
        EXPECT_EQ(sender.answers, std::vector<WORD>{c.answer}) << c.length << ' ' << c.enabled;
        EXPECT_EQ(app.commands, c.runs ? std::vector<std::string>{command} : std::vector<std::string>{}) << c.length;
    }
    frame->EnableWindow(TRUE);
    app.m_pMainWnd = nullptr;
    // The frame is destroyed explicitly while the local settings and the sender object still
    // exist, since it points to the one and is the parent window of the other.
    frame->DestroyWindow();
    MSG m;
    while (::PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
    CSplashWnd::EnableSplashScreen(TRUE);
}

}  // namespace

namespace {

TEST_F(MainFrameCreation, ABarToggledFromHiddenBecomesAnAutoHideTabAtTheLeftAndTheNextToggleRemovesIt) {
    ASSERT_TRUE(Load());
    // Asks the frame for a command's state as a menu or ribbon would, and returns whether it is
    // enabled and its check mark. It reads the fixture's current frame at each call, so it still
    // works after the frame has been replaced further down.
    auto state = [&](UINT id) {
        CCmdUIState ui;
        ui.m_nID = id;
        ui.DoUpdate(frame, TRUE);
        return std::make_pair(ui.m_bEnabled != FALSE, ui.m_nCheck);
    };
    for (UINT id : {CMainFrame::kBrowserBarId, CMainFrame::kSymbolBarId, CMainFrame::kPaperBarId}) {
        CBCGPDockingControlBar* bar = frame->ToggledBar(id);
        ASSERT_NE(bar, nullptr);
        // Hidden: neither shown nor auto-hidden.
        bar->SetAutoHideMode(FALSE, CBRS_ALIGN_LEFT);
        // Together with switching auto-hide off, this puts the bar in a known hidden state,
        // whatever state the frame gave it on loading.
        bar->ShowControlBar(FALSE, FALSE, FALSE);
        EXPECT_EQ(state(id), std::make_pair(true, 0)) << id;
        frame->SendMessage(WM_COMMAND, id, 0);
        EXPECT_TRUE(bar->IsAutoHideMode()) << id;
        EXPECT_EQ(bar->DockedSide(), DWORD(CBRS_ALIGN_LEFT)) << id;
        EXPECT_EQ(state(id), std::make_pair(true, 1)) << id;
        // The second toggle must undo both parts: the bar leaves auto-hide mode and also does not
        // turn into a visible docked bar.
        frame->SendMessage(WM_COMMAND, id, 0);
        EXPECT_FALSE(bar->IsAutoHideMode()) << id;
        EXPECT_FALSE(bar->GetStyle() & WS_VISIBLE) << id;
        EXPECT_EQ(state(id), std::make_pair(true, 0)) << id;
    }
    // A bar that was never made ("DisableFunctions") is disabled.
    Destroy();
    // The setting is read while the bars are made, so it is changed between destroying the old
    // frame and loading a new one.
    settings->m_nDisableFunctions = 4;
    ASSERT_TRUE(Load());
    EXPECT_EQ(state(CMainFrame::kBrowserBarId), std::make_pair(false, 0));
}

TEST_F(MainFrameCreation, StatusRowHidesAndShowsTheStatusBar) {
    ASSERT_TRUE(Load());
    // Returns the check mark of the status bar command, and on each call also checks that the
    // command is enabled, both while the bar is shown and while it is hidden.
    auto checked = [&] {
        CCmdUIState ui;
        ui.m_nID = 59393;
        ui.DoUpdate(frame, TRUE);
        EXPECT_TRUE(ui.m_bEnabled);
        return ui.m_nCheck;
    };
    EXPECT_EQ(checked(), 1);
    frame->SendMessage(WM_COMMAND, 59393, 0);
    // The style bit tells the bar's own state, whereas IsWindowVisible would also depend on
    // whether the parent frame is shown.
    EXPECT_FALSE(frame->m_wndRibbonStatusBar.GetStyle() & WS_VISIBLE);
    EXPECT_EQ(checked(), 0);
    frame->SendMessage(WM_COMMAND, 59393, 0);
    EXPECT_TRUE(frame->m_wndRibbonStatusBar.GetStyle() & WS_VISIBLE);
    EXPECT_EQ(checked(), 1);
}

}  // namespace

namespace {

// A window that records the characters and keys it gets.
class CKeyRecorder : public CWnd {
public:
    // The prefixes "char" and "key" keep typed characters apart from key presses, so the test can
    // tell which kind of message the frame sent.
    void OnChar(UINT nChar, UINT, UINT) { keys.push_back("char " + std::string(1, static_cast<char>(nChar))); }
    void OnKeyDown(UINT nChar, UINT, UINT) { keys.push_back("key " + std::to_string(nChar)); }
    std::vector<std::string> keys;
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CKeyRecorder, CWnd)
    ON_WM_CHAR()
    ON_WM_KEYDOWN()
END_MESSAGE_MAP()

TEST_F(MainFrameCreation, KeyCommandsTypeIntoTheFocusedPageComboInsteadOfRunning) {
    ASSERT_TRUE(Load());
    CWnd combo;
    CKeyRecorder edit;
    // Plain windows take the places of the combo and its edit field, nested as status bar, combo,
    // edit, with the focus on the innermost one.
    ASSERT_TRUE(combo.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 40, 20), &frame->m_wndRibbonStatusBar, 388));
    ASSERT_TRUE(edit.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 30, 20), &combo, 1001));
    edit.SetFocus();
    for (UINT id : {33060u, 33058u, 135u, 32773u}) frame->SendMessage(WM_COMMAND, id, 0);
    // Three of the commands arrive as the letters z, s and p, in the order sent. Delete has no
    // letter to type, so it must arrive as a key press.
    EXPECT_EQ(edit.keys, (std::vector<std::string>{"char z", "char s", "char p", "key " + std::to_string(VK_DELETE)}));
    // Without the focus there, nothing is typed.
    ::SetFocus(nullptr);
    edit.keys.clear();
    for (UINT id : {33060u, 33058u, 135u, 32773u}) frame->SendMessage(WM_COMMAND, id, 0);
    EXPECT_TRUE(edit.keys.empty());
    // Without a document the commands are disabled.
    for (UINT id : {33060u, 33058u, 135u, 32773u}) {
        CCmdUIState ui;
        ui.m_nID = id;
        ui.DoUpdate(frame, TRUE);
        EXPECT_FALSE(ui.m_bEnabled) << id;
    }
    // The inner window goes before its parent, and both go before the test body ends, because
    // these are local objects and the frame is destroyed only later in TearDown.
    edit.DestroyWindow();
    combo.DestroyWindow();
}

}  // namespace
