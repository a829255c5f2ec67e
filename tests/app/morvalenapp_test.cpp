// The assembled program's application object with the program's main frame.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>

#include "app/aboutdlg.h"
#include "app/mainframe.h"
#include "app/morvalenapp.h"
#include "app/prevfiledia.h"
#include "app/programdefault.h"
#include "app/tooltips.h"
#include "document/dochost.h"
#include "platform/mfc/win/winhooks.h"
#include "raster/craster.h"
#include "raster/dialogs/rasteropshost.h"
#include "raster/rasterhost.h"
#include "tests/app/dialogs_fixture.h"
#include "tests/app/programframe_fixture.h"
#include "vector/vdb.h"
#include "vector/vglobals.h"
#include "view/viewhost.h"

namespace {

// The view's tools start the selection summary over through the
// application: the main frame's summary takes its reset values, and without
// a main frame nothing happens.
TEST(MorvalenApp, ASelectionResetGivesTheMainFramesSummaryItsResetValues) {
    CMorvalenApp app;
    app.ResetSelectionInfo(); // no main frame yet
    CMainFrame frame;         // no window needed
    CDocument doc;
    frame.m_selection.pDoc = &doc;
    frame.m_selection.nLayer = 3;
    frame.m_selection.clrColor = RGB(1, 2, 3);
    frame.m_selection.clrFillColor = RGB(4, 5, 6);
    frame.m_selection.nFillMode = 2;
    frame.m_selection.nLineType = 4;
    frame.m_selection.bFrame = FALSE;
    frame.m_selection.bOwnColor = 1;
    frame.m_selection.bFilled = 1;
    frame.m_selection.nLineWidth = 5;
    frame.m_selection.bTransparent = TRUE;
    frame.m_selection.bArea = 1;
    app.m_pMainWnd = &frame;
    app.ResetSelectionInfo();
    app.m_pMainWnd = nullptr;
    const CSelectionInfo& s = frame.m_selection;
    EXPECT_EQ(s.pDoc, nullptr);
    EXPECT_EQ(s.nLayer, 0xFFFF);
    EXPECT_EQ(s.clrColor, COLORREF(0xFF0000));
    EXPECT_EQ(s.clrFillColor, COLORREF(0xFF0000));
    EXPECT_EQ(s.nFillMode, -3);
    EXPECT_EQ(s.nLineType, -1);
    EXPECT_TRUE(s.bFrame);
    EXPECT_EQ(s.bOwnColor, 0);
    EXPECT_EQ(s.bFilled, 0);
    EXPECT_EQ(s.nLineWidth, 0);
    EXPECT_FALSE(s.bTransparent);
    EXPECT_EQ(s.bArea, 0);
}

// The About command (57664) runs the About dialog modally.
TEST(MorvalenApp, TheAboutCommandRunsTheAboutDialog) {
    CMorvalenApp app;
    AfxClearModalDrivers();
    CWnd* seen = nullptr;
    AfxPushModalDriver([&](CWnd* modal) {
        seen = modal;
        EXPECT_NE(dynamic_cast<CAboutDlg*>(modal), nullptr);
        return false;   // headless and nobody acts: the dialog closes
    });
    EXPECT_TRUE(app.OnCmdMsg(ID_APP_ABOUT, CN_COMMAND, nullptr, nullptr));
    EXPECT_NE(seen, nullptr);
    AfxClearModalDrivers();
}

// Start-up's steps of the program: the associations dialog in its start-up
// mode (the first start shows the proposals) and the open dialog with its
// preview, with the framework's flags and filter.
class ProgramStartSteps : public AppDialogTest {
protected:
    struct App : CMorvalenApp {
        using CMorvalenApp::CheckFileAssociations;
        using CMorvalenApp::CreateOpenDialog;
    };
};

TEST_F(ProgramStartSteps, TheFirstStartShowsTheProposalsAndTheOpenDialogHasItsPreview) {
    App app;
    app.SetRegistryKey("Qentara");
    app.m_pDefault = new CDefault;
    int rows = -1;
    DriveModal({[&](CWnd* d) {
        rows = static_cast<CListBox*>(d->GetDlgItem(1255))->GetCount();
        Click(d, IDCANCEL);
    }});
    app.CheckFileAssociations(FALSE);
    EXPECT_EQ(rows, 5);
    EXPECT_EQ(app.m_pDefault->m_nAssocInited, 1);
    // A later start only checks: nothing is shown (nothing was registered).
    rows = -1;
    DriveModal({[&](CWnd*) { rows = 0; }});
    app.CheckFileAssociations(TRUE);
    EXPECT_EQ(rows, -1) << "the check mode showed the dialog";
    AfxClearModalDrivers();

    AfxGetResources().AddString(131, "Drawings (*.tif;*.dxf)|*.tif;*.dxf|");
    std::unique_ptr<CFileDialog> open(app.CreateOpenDialog());
    auto* preview = dynamic_cast<CPrevFileDia*>(open.get());
    ASSERT_NE(preview, nullptr);
    const DWORD flags = OFN_HIDEREADONLY | OFN_ALLOWMULTISELECT | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
    EXPECT_EQ(preview->m_ofn.Flags & flags, flags);
    ASSERT_FALSE(preview->m_filters.empty());
    EXPECT_EQ(preview->m_filters[0].patterns, "*.tif;*.dxf");
    EXPECT_FALSE(preview->m_sizePane.cx == 0);
    open.reset();
    delete app.m_pDefault;
    app.m_pDefault = nullptr;
}

// Every command the ribbon and the program's menus offer reaches a handler
// of the program (the frame, the active view or the application); the help
// button only opens its menu.
class ProgramCommands : public ProgramFrameTest {
protected:
    void SetUp() override {
        ProgramFrameTest::SetUp();
        frame = new CMainFrame;
        frame->m_pSettings = settings.get();
        ASSERT_TRUE(frame->LoadFrame(128));
        app_->m_pMainWnd = frame;
    }
    void TearDown() override {
        for (POSITION p = tpl->GetFirstDocPosition(); p; p = tpl->GetFirstDocPosition())
            tpl->GetNextDoc(p)->OnCloseDocument();
        app_->m_pMainWnd = nullptr;
        if (frame->m_hWnd) frame->DestroyWindow();
        AfxPumpAll();
        ProgramFrameTest::TearDown();
    }
    CMainFrame* frame = nullptr;
};

TEST_F(ProgramCommands, EveryCommandOfTheRibbonReachesAHandler) {
    auto* doc = dynamic_cast<CQentXPDoc*>(tpl->CreateNewDocument());
    doc->m_nKind = 2;
    doc->m_pVdb = new CQZVdb;
    doc->m_pRaster = new CRaster(300, 0, 64, 48, 0, 0);
    auto* child = dynamic_cast<CChildFrame*>(tpl->CreateNewFrame(doc, nullptr));
    ASSERT_NE(child, nullptr);
    tpl->InitialUpdateFrame(child, doc, TRUE);
    child->MDIActivate();
    std::set<UINT> ids;
    frame->m_wndRibbonBar.ForEachElement([&](CBCGPBaseRibbonElement* e) {
        if (e->m_nID != 0) ids.insert(e->m_nID);
    });
    ASSERT_GT(ids.size(), 100u);
    // The help button's menu, the view's context menu and the fill patterns.
    std::function<void(const std::vector<AFX_MENUITEM>&)> add = [&](const std::vector<AFX_MENUITEM>& items) {
        for (const AFX_MENUITEM& item : items) {
            if (item.id != 0) ids.insert(item.id);
            add(item.popup);
        }
    };
    for (UINT menu : {607u, 142u, 612u}) {
        const std::vector<AFX_MENUITEM>* items = AfxGetResources().GetMenu(menu);
        ASSERT_NE(items, nullptr) << menu;
        add(*items);
    }
    std::vector<UINT> unhandled;
    for (UINT id : ids) {
        AFX_CMDHANDLERINFO info{};
        if (!frame->OnCmdMsg(id, CN_COMMAND, nullptr, &info)) unhandled.push_back(id);
    }
    // 33191: the help button, whose menu carries the commands.
    EXPECT_EQ(unhandled, std::vector<UINT>{33191});
}

// The view's tip through the program's view host: "Object information" with
// the entity's description below it, at the cursor, a balloon; a tip without
// a title keeps all the lines of its text.
TEST(BalloonTip, TheProgramsViewHostShowsTheViewsTipTitleAboveTheText) {
    CAppHosts hosts;
    CQentXPDoc doc;
    doc.m_bAutoDelete = FALSE;
    auto* frame = new CFrameWnd;
    ASSERT_TRUE(frame->Create(nullptr, "View", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 600, 400)));
    CCreateContext ctx;
    ctx.m_pNewViewClass = RUNTIME_CLASS(CQentXPView);
    ctx.m_pCurrentDoc = &doc;
    auto* view = dynamic_cast<CQentXPView*>(frame->CreateView(&ctx));
    ASSERT_NE(view, nullptr);
    SetCursorPos(200, 150);
    const CString text = "Line\nLength: 25.00 mm";
    std::unique_ptr<CObject> shown(
            GetViewHost().ShowBalloonTip(view, text, TRUE, "Object information", TRUE, COLORREF(-1), COLORREF(-1)));
    auto* tip = dynamic_cast<CBalloonTip*>(shown.get());
    ASSERT_NE(tip, nullptr) << "the program shows no tip";
    EXPECT_TRUE(tip->IsWindowVisible());
    EXPECT_EQ(tip->GetTipStyle() & TTS_BALLOON, static_cast<DWORD>(TTS_BALLOON));
    EXPECT_STREQ(tip->GetLabel(), "Object information");
    EXPECT_STREQ(tip->GetDescription(), text);
    EXPECT_EQ(tip->m_nTitleIcon, 1u);
    CRect at;
    tip->GetWindowRect(&at);
    EXPECT_EQ(at.TopLeft(), CPoint(200, 170)) << "below the cursor";
    const int titled = at.Height();

    // A plain tip of the same text: both lines in the label.
    shown.reset(GetViewHost().ShowBalloonTip(view, text, 2, "", FALSE, COLORREF(-1), COLORREF(-1)));
    tip = dynamic_cast<CBalloonTip*>(shown.get());
    ASSERT_NE(tip, nullptr);
    EXPECT_STREQ(tip->GetLabel(), text);
    tip->GetWindowRect(&at);
    CClientDC dc(tip);
    CFont* old = dc.SelectObject(tip->GetRegularFont());
    const int line = dc.GetTextExtent("Line").cy;
    dc.SelectObject(old);
    EXPECT_GE(at.Height(), 2 * line) << "the second line was lost";
    EXPECT_GT(titled, at.Height() - line) << "the titled tip lost its text";
    shown.reset();
    frame->DestroyWindow();
}

// The raster dialogs' changes through the program's raster host: one Undo
// of the document brings the page back; nothing is recorded while undo is
// suspended.
TEST(ProgramHosts, ARasterDialogsChangeIsUndoneByTheDocumentsUndo) {
    CAppHosts hosts;
    CQentXPDoc doc;
    doc.m_bAutoDelete = FALSE;
    doc.m_pVdb = new CQZVdb;
    doc.m_pRaster = new CRaster(100, 0, 40, 30, 0, 0);
    doc.m_nKind = 2;
    g_pActiveDoc = &doc;
    const COLORREF white = doc.m_pRaster->GetPixelColor(5, 5);
    GetRasterHost().RecordRasterEdit(doc.m_pRaster);
    doc.m_pRaster->Invert();
    ASSERT_NE(doc.m_pRaster->GetPixelColor(5, 5), white);
    ASSERT_NE(doc.UndoHead(), nullptr) << "the change was not recorded";
    doc.UndoLast(FALSE);
    EXPECT_EQ(doc.m_pRaster->GetPixelColor(5, 5), white);
    EXPECT_EQ(doc.UndoHead(), nullptr);
    {
        CUndoSuspender suspended;
        GetRasterHost().RecordRasterEdit(doc.m_pRaster);
    }
    EXPECT_EQ(doc.UndoHead(), nullptr);
    g_pActiveDoc = nullptr;
}

// The colour reduction's screen picker reads the screen through the
// program's screen read, as the view's tools do.
TEST(ProgramHosts, TheRasterDialogsReadTheScreenThroughTheProgram) {
    struct App : CMorvalenApp {
        BOOL ReadScreenPixel(const POINT& screen, COLORREF& colour) override {
            colour = RGB(screen.x, screen.y, 7);
            return TRUE;
        }
    } app;
    CAppHosts hosts;
    COLORREF picked = 0;
    ASSERT_TRUE(GetRasterDialogsHost().GetScreenColor(POINT{10, 20}, &picked));
    EXPECT_EQ(picked, RGB(10, 20, 7));
}

// The foreign readers' settings and their question for a missing file go
// through the program: the settings' text values, and the open dialog at the
// missing name (only with a main window).
TEST(ProgramHosts, TheReadersTakeTheProgramsFoldersAndAskForAMissingFileInTheOpenDialog) {
    CMorvalenApp app;
    CAppHosts hosts;
    CDefault settings;
    settings.m_strSHXLib = "/fonts/shx/";
    app.m_pDefault = &settings;
    IDocumentHost& host = GetDocumentHost();
    EXPECT_STREQ(host.GetProfileString("SHXLib", ""), "/fonts/shx/");
    EXPECT_STREQ(host.GetProfileString("NoSuchKey", "fallback"), "fallback");

    CString offered;
    AfxSetCommonDialogHook([&](CCommonDialog* d) -> INT_PTR {
        auto* open = dynamic_cast<CFileDialog*>(d);
        if (!open) return IDCANCEL;
        offered = open->m_strFileName;
        open->m_strFileName = "/found/romans.shx";
        return IDOK;
    });
    EXPECT_TRUE(host.ChooseFile("romans.shx", "Shape files (*.shx)|*.shx||").IsEmpty()) << "no main window";
    CFrameWnd* frame = new CFrameWnd;
    ASSERT_TRUE(frame->Create(nullptr, "Main", WS_OVERLAPPEDWINDOW, CRect(0, 0, 300, 200)));
    app.m_pMainWnd = frame;
    EXPECT_STREQ(host.ChooseFile("romans.shx", "Shape files (*.shx)|*.shx||"), "/found/romans.shx");
    EXPECT_STREQ(offered, "romans.shx");
    AfxSetCommonDialogHook(nullptr);
    app.m_pMainWnd = nullptr;
    frame->DestroyWindow();
    app.m_pDefault = nullptr;
}

// The document's "save the crop and open the next" switches the browser's
// "Close previous" on through the program.
TEST_F(ProgramCommands, TheDocumentsClosePreviousSwitchReachesTheBrowser) {
    frame->m_wndBrowserBar.m_bClosePrevious = FALSE;
    GetDocumentHost().SetClosePreviousOnOpen(TRUE);
    EXPECT_TRUE(frame->m_wndBrowserBar.m_bClosePrevious);
}

// A raster error drops one key press waiting for the main window, no more.
TEST_F(ProgramCommands, ARasterErrorDropsOneWaitingKeyPressOfTheMainWindow) {
    frame->PostMessage(WM_KEYDOWN, 'I', 0);
    frame->PostMessage(WM_KEYDOWN, 'J', 0);
    GetRasterHost().RemovePendingKeyDown();
    MSG msg;
    ASSERT_TRUE(::PeekMessage(&msg, frame->m_hWnd, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE));
    EXPECT_EQ(msg.wParam, WPARAM('J'));
    EXPECT_FALSE(::PeekMessage(&msg, frame->m_hWnd, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE));
}

} // namespace
