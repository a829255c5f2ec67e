// The main frame's commands with documents open: the update rules of the
// frame's commands as a table, the key commands' modes and looking glass,
// the view's context menu, the document tabs' tooltips, the docking bars'
// toolbar reset, the empty background, the update dialog, the windows
// dialog and the help commands.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/apphosts.h"
#include "app/childframe.h"
#include "app/dupdate.h"
#include "app/mainframe.h"
#include "app/mainframeres.h"
#include "app/programdefault.h"
#include "app/splashwnd.h"
#include "app/statusservices.h"
#include "common/tregvalue.h"
#include "document/dochost.h"
#include "document/qentxpdoc.h"
#include "platform/gdi/dc.h"
#include "platform/mfc/win/winhooks.h"
#include "platform/uikit/windowsdlg.h"
#include "raster/craster.h"
#include "tests/app/programframe_fixture.h"
#include "tests/app/settings_fixture.h"
#include "tests/platform/gdi/offscreen.h"
#include "vector/entityset.h"
#include "vector/vdb.h"
#include "vector/vglobals.h"
#include "view/qentxpview.h"
#include "view/tools/tool.h"
#include "view/viewhost.h"

namespace {

const std::string kImages = std::string(MORVALEN_BINARY_DIR) + "/res/ribbon";

// A view that records the right button's releases it gets and the command
// "Properties..." when it reaches it.
class CRecordingView : public CQentXPView {
    DECLARE_DYNCREATE(CRecordingView)
public:
    void OnRButtonUp(UINT nFlags, CPoint point) {
        releases.push_back(point);
        CQentXPView::OnRButtonUp(nFlags, point);
    }
    void OnProperties() { ++properties; }
    std::vector<CPoint> releases;
    int properties = 0;
    DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(CRecordingView, CQentXPView)
BEGIN_MESSAGE_MAP(CRecordingView, CQentXPView)
ON_WM_RBUTTONUP()
ON_COMMAND(32809, &CRecordingView::OnProperties)
END_MESSAGE_MAP()

// A tool of a chosen number and step that accepts the context menu or not
// and records what it was given.
class CMenuTool : public CTool {
public:
    CMenuTool(int id, UINT state, BOOL accepts) : m_nId(id), m_bAccepts(accepts) { m_nState = state; }
    int GetToolId() override { return m_nId; }
    BOOL OnContextMenu(CQentXPView*, int x, int y, UINT, CMenu* menu) override {
        asked.emplace_back(x, y);
        if (menu) menu->RemoveMenu(57637, MF_BYCOMMAND); // the tool trims Paste
        return m_bAccepts;
    }
    BOOL OnMouseMove(CQentXPView*, int x, int y, UINT flags) override {
        moves.emplace_back(x, y);
        moveFlags.push_back(flags);
        return TRUE;
    }
    int m_nId;
    BOOL m_bAccepts;
    std::vector<CPoint> asked, moves;
    std::vector<UINT> moveFlags;
};

class FrameCommands : public PrivateSettingsTest {
protected:
    void SetUp() override {
        PrivateSettingsTest::SetUp();
        CSplashWnd::EnableSplashScreen(FALSE);
        AddImagesFromFolder(kImages.c_str());
        // The program's hosts: the view reaches the frame through them.
        hosts = std::make_unique<CAppHosts>();
        settings = std::make_unique<CDefault>();
        settings->m_nDisableFunctions = 0;
        settings->m_nPolyline = 0;
        settings->m_nVectorSnap = 0;
        previous = RegisterStatusServices(&status);
        tpl = new CMultiDocTemplate(129, RUNTIME_CLASS(CQentXPDoc), RUNTIME_CLASS(CChildFrame),
                                    RUNTIME_CLASS(CRecordingView));
        app_->AddDocTemplate(tpl);
        frame = new CMainFrame;
        frame->m_pSettings = settings.get();
        ASSERT_TRUE(frame->LoadFrame(128));
        app_->m_pMainWnd = frame;
        workspace.InitContextMenuManager();
    }
    void TearDown() override {
        AfxSetPopupMenuHook(nullptr);
        AfxSetMessageBoxHook(nullptr);
        AfxClearModalDrivers();
        for (CDocument* d : OpenDocuments()) {
            d->SetModifiedFlag(FALSE);
            d->OnCloseDocument();
        }
        app_->m_pMainWnd = nullptr;
        if (frame->m_hWnd) frame->DestroyWindow();
        Pump();
        RegisterStatusServices(previous);
        hosts.reset();
        CSplashWnd::EnableSplashScreen(TRUE);
        PrivateSettingsTest::TearDown();
    }
    static void Pump() {
        MSG m;
        while (::PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
            ::DispatchMessage(&m);
        }
    }
    std::vector<CDocument*> OpenDocuments() {
        std::vector<CDocument*> docs;
        for (POSITION p = tpl->GetFirstDocPosition(); p;) docs.push_back(tpl->GetNextDoc(p));
        return docs;
    }
    // A document of the kind in its own maximised window; kind 2 holds a
    // raster of pixels (none when empty), kind 1 a vector database.
    CQentXPDoc* Open(int kind, const char* title = "plan", bool emptyRaster = false) {
        auto* doc = dynamic_cast<CQentXPDoc*>(tpl->CreateNewDocument());
        doc->SetTitle(title);
        doc->m_nKind = kind;
        if (kind != 0 && !doc->m_pVdb) doc->m_pVdb = new CQZVdb;
        if (kind == 2) doc->m_pRaster = emptyRaster ? new CRaster : new CRaster(300, 0, 64, 48, 0, 0);
        auto* child = dynamic_cast<CChildFrame*>(tpl->CreateNewFrame(doc, nullptr));
        tpl->InitialUpdateFrame(child, doc, TRUE);
        // Painted once, so that the view maps the mouse.
        if (CQentXPView* view = ViewOf(doc); view && kind != 0) {
            view->m_bFirstPaint = 0;
            view->m_bSuspended = 0;
            COffscreen out(800, 600);
            view->OnDraw(out.DC());
        }
        return doc;
    }
    static CRecordingView* ViewOf(CDocument* doc) {
        POSITION p = doc->GetFirstViewPosition();
        return dynamic_cast<CRecordingView*>(doc->GetNextView(p));
    }
    static CMenuTool* GiveTool(CQentXPView* view, int id, UINT state, BOOL accepts = TRUE) {
        delete view->m_pTool;
        auto* tool = new CMenuTool(id, state, accepts);
        view->m_pTool = tool;
        return tool;
    }
    // (enabled, check) as the frame's update handlers leave them.
    std::pair<bool, int> State(UINT id) { return CommandState(frame, id); }

    std::unique_ptr<CAppHosts> hosts;
    std::unique_ptr<CDefault> settings;
    CStatusServices status;
    CStatusServices* previous = nullptr;
    CMultiDocTemplate* tpl = nullptr;
    CMainFrame* frame = nullptr;
    CBCGPWorkspace workspace;
};

// Update rules -------------------------------------------------------------------------

TEST_F(FrameCommands, TheKeyCommandsFollowTheViewsDocumentAndTool) {
    constexpr UINT P = 135, S = 33058, Z = 33060, DEL = 32773;
    struct Case {
        const char* what;
        int kind;         // -1: no document
        int tool;         // the current tool's number
        UINT state;       // its step
        bool selection;   // the vector database holds a selection set
        bool emptyRaster; // kind 2 without pixels
        int polyline, snap, magnifier;
        std::map<UINT, std::pair<bool, int>> want; // (enabled, check); check -1: left as it was
    };
    const Case cases[] = {
            {"no document",
             -1,
             1,
             0,
             false,
             false,
             1,
             1,
             0,
             {{P, {false, -1}}, {S, {false, -1}}, {Z, {false, -1}}, {DEL, {false, -1}}}},
            {"a document without content",
             0,
             1,
             0,
             false,
             false,
             1,
             1,
             0,
             {{P, {false, -1}}, {S, {false, -1}}, {Z, {false, -1}}, {DEL, {false, -1}}}},
            {"vector, modes off, tool at rest",
             1,
             1,
             0,
             false,
             false,
             0,
             0,
             0,
             {{P, {true, 0}}, {S, {true, 0}}, {Z, {false, 0}}, {DEL, {false, -1}}}},
            {"vector, modes on, a tool in a step",
             1,
             4,
             1,
             false,
             false,
             1,
             1,
             0,
             {{P, {true, 1}}, {S, {true, 1}}, {Z, {true, 0}}, {DEL, {false, -1}}}},
            {"the glass wanted",
             1,
             4,
             2,
             false,
             false,
             0,
             1,
             1,
             {{P, {true, 0}}, {S, {true, 1}}, {Z, {true, 1}}, {DEL, {false, -1}}}},
            {"vector selection tool with a selection", 1, 1, 0, true, false, 0, 0, 0, {{DEL, {true, -1}}}},
            {"another tool with a selection", 1, 4, 0, true, false, 0, 0, 0, {{DEL, {false, -1}}}},
            {"raster selection on a raster", 2, 7, 0, false, false, 0, 0, 0, {{DEL, {true, -1}}}},
            {"raster selection on a raster without pixels", 2, 7, 0, false, true, 0, 0, 0, {{DEL, {false, -1}}}},
            {"raster selection on a vector document", 1, 7, 0, false, false, 0, 0, 0, {{DEL, {false, -1}}}},
            {"vector selection on a raster without a selection", 2, 1, 0, false, false, 0, 0, 0, {{DEL, {false, -1}}}},
    };
    for (const Case& c : cases) {
        settings->m_nPolyline = c.polyline;
        settings->m_nVectorSnap = c.snap;
        CQentXPDoc* doc = c.kind >= 0 ? Open(c.kind, "plan", c.emptyRaster) : nullptr;
        if (doc) {
            CQentXPView* view = ViewOf(doc);
            GiveTool(view, c.tool, c.state);
            view->m_bMagnifier = c.magnifier;
            if (c.selection) doc->m_pVdb->GetSelection() = new CEntitySet(doc->m_pVdb->GetEntityList());
        }
        for (const auto& [id, want] : c.want) EXPECT_EQ(State(id), want) << c.what << ", " << id;
        if (doc) doc->OnCloseDocument();
    }
}

TEST_F(FrameCommands, TheDocumentsTheBarsAndTheAlwaysEnabledIds) {
    // Previous and next by the active document's place among three.
    std::vector<CQentXPDoc*> docs;
    for (const char* t : {"a", "b", "c"}) docs.push_back(Open(1, t));
    struct DocCase {
        int active;
        bool previous, next;
    };
    for (const DocCase& c : {DocCase{0, false, true}, DocCase{1, true, true}, DocCase{2, true, false}}) {
        ViewOf(docs[c.active])->GetParentFrame()->ActivateFrame();
        EXPECT_EQ(State(389).first, c.previous) << c.active;
        EXPECT_EQ(State(390).first, c.next) << c.active;
    }
    // Compare drawing: two of the open documents have files.
    EXPECT_FALSE(State(33101).first) << "three documents without files";
    docs[0]->SetPathName("/drawings/a.tif", FALSE);
    EXPECT_FALSE(State(33101).first) << "one document with a file";
    docs[2]->SetPathName("/drawings/c.tif", FALSE);
    EXPECT_TRUE(State(33101).first) << "two documents with files";
    // The bars: checked while docked and shown or auto-hidden.
    struct BarCase {
        const char* what;
        bool autoHide, shown;
        int check;
    };
    for (UINT id : {CMainFrame::kBrowserBarId, CMainFrame::kSymbolBarId, CMainFrame::kPaperBarId})
        for (const BarCase& c : {BarCase{"auto-hidden", true, false, 1}, BarCase{"shown", false, true, 1},
                                 BarCase{"hidden", false, false, 0}}) {
            CBCGPDockingControlBar* bar = frame->ToggledBar(id);
            bar->SetAutoHideMode(c.autoHide, CBRS_ALIGN_LEFT);
            bar->ShowControlBar(c.shown, FALSE, FALSE);
            EXPECT_EQ(State(id), std::make_pair(true, c.check)) << id << ' ' << c.what;
        }
    // Enabled whatever the state, also with no document.
    for (CQentXPDoc* d : docs) d->OnCloseDocument();
    for (UINT id : {33108u, 33115u, 33118u, 33119u, 33122u, 33123u, 33134u, 33161u, 33162u, 33163u, 33164u,
                    33165u, 33166u, 33167u, 33184u, 33191u, 33207u, 33212u, 32817u, 32818u, 32819u})
        EXPECT_TRUE(State(id).first) << id;
}

// The key commands ------------------------------------------------------------------

TEST_F(FrameCommands, PAndSFlipTheirModesAndZOpensAndClosesTheGlass) {
    CQentXPDoc* doc = Open(1);
    CRecordingView* view = ViewOf(doc);
    CMenuTool* tool = GiveTool(view, 4, 1);
    ::SetFocus(nullptr);
    frame->SendMessage(WM_COMMAND, 135, 0);
    EXPECT_EQ(settings->m_nPolyline, 1);
    EXPECT_EQ(CWnd::GetFocus(), view) << "the view takes the focus";
    frame->SendMessage(WM_COMMAND, 135, 0);
    EXPECT_EQ(settings->m_nPolyline, 0);
    frame->SendMessage(WM_COMMAND, 33058, 0);
    EXPECT_EQ(settings->m_nVectorSnap, 1);
    EXPECT_EQ(settings->m_nPolyline, 0);
    // Z: the flag set and the tool given a move at the cursor without keys.
    CPoint cursor(300, 200);
    view->ClientToScreen(&cursor);
    ::SetCursorPos(cursor.x, cursor.y);
    frame->SendMessage(WM_COMMAND, 33060, 0);
    EXPECT_EQ(view->m_bMagnifier, 1);
    ASSERT_EQ(tool->moves.size(), 1u);
    EXPECT_EQ(tool->moves[0], CPoint(300, 200));
    EXPECT_EQ(tool->moveFlags[0], 0u);
    // Again: the glass closes (the flag goes), no further move.
    frame->SendMessage(WM_COMMAND, 33060, 0);
    EXPECT_EQ(view->m_bMagnifier, 0);
    EXPECT_EQ(tool->moves.size(), 1u);
    // The view's own keys run the frame's commands through the program's
    // view host.
    view->SendMessage(WM_KEYDOWN, 'P', 0);
    EXPECT_EQ(settings->m_nPolyline, 1);
    view->SendMessage(WM_KEYDOWN, 'S', 0);
    EXPECT_EQ(settings->m_nVectorSnap, 0);
}

// The view's context menu --------------------------------------------------------------

TEST_F(FrameCommands, TheContextMenuShowsOnlyWhenTheToolAcceptsItAndTheViewStillGetsTheRelease) {
    std::vector<std::vector<UINT>> shown;
    std::vector<CPoint> where;
    UINT choose = 0;
    AfxSetPopupMenuHook([&](const CMenu& menu, CPoint pt, CWnd* owner) -> UINT {
        std::vector<UINT> ids;
        for (const auto& it : menu.Items()) ids.push_back(it.flags & MF_SEPARATOR ? 0 : it.id);
        shown.push_back(ids);
        where.push_back(pt);
        EXPECT_EQ(owner, frame);
        return choose;
    });
    CQentXPDoc* doc = Open(2);
    CRecordingView* view = ViewOf(doc);
    struct Case {
        const char* what;
        BOOL accepts;
        bool pan;    // the button dragged far enough to pan first
        UINT chosen; // the command picked from the menu
        bool menu;
    };
    const Case cases[] = {
            {"the tool accepts", TRUE, false, 0, true},
            {"the tool declines", FALSE, false, 0, false},
            {"a pan ends without a menu", TRUE, true, 0, false},
            {"Properties... chosen", TRUE, false, 32809, true},
    };
    for (const Case& c : cases) {
        CMenuTool* tool = GiveTool(view, 4, 0, c.accepts);
        shown.clear();
        where.clear();
        view->releases.clear();
        view->properties = 0;
        choose = c.chosen;
        // The button as the message loop delivers it.
        view->PostMessage(WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(200, 150));
        if (c.pan) view->PostMessage(WM_MOUSEMOVE, MK_RBUTTON, MAKELPARAM(260, 190));
        const CPoint end = c.pan ? CPoint(260, 190) : CPoint(200, 150);
        view->PostMessage(WM_RBUTTONUP, 0, MAKELPARAM(end.x, end.y));
        while (AfxPumpMessage()) {}
        EXPECT_EQ(view->releases, std::vector<CPoint>{end}) << c.what;
        EXPECT_EQ(shown.size(), c.menu ? 1u : 0u) << c.what;
        EXPECT_EQ(tool->asked.size(), c.pan ? 0u : 1u) << c.what;
        if (!tool->asked.empty()) {
            EXPECT_EQ(tool->asked[0], end) << c.what;
        }
        if (c.menu && !shown.empty()) {
            // Menu 142 as the tool trimmed it, at the release's screen point.
            EXPECT_EQ(shown[0], (std::vector<UINT>{57635, 57634, 32773, 0, 32809})) << c.what;
            CPoint screen(end);
            view->ClientToScreen(&screen);
            EXPECT_EQ(where[0], screen) << c.what;
        }
        EXPECT_EQ(view->properties, c.chosen == 32809 ? 1 : 0) << c.what;
        EXPECT_EQ(view->m_nPanState, 0) << c.what;
        EXPECT_EQ(CWnd::GetCapture(), nullptr) << c.what;
    }
}

// The document tabs' tooltips ------------------------------------------------------------

TEST_F(FrameCommands, ATabsTooltipIsTheNameOfTheLastDocumentItsLabelStartsWith) {
    CQentXPDoc* a = Open(1, "a");
    a->m_strPathName = "/data/Plan.tif";
    CQentXPDoc* b = Open(1, "b");
    b->m_strPathName = "/data/plan.tif.qzj";
    CQentXPDoc* untitled = Open(1, "c");
    untitled->m_strPathName.Empty();
    CBCGPTabWnd tabs;
    ASSERT_TRUE(tabs.Create(CBCGPTabWnd::STYLE_3D, CRect(0, 0, 300, 20), frame, 5000));
    CWnd pages[3];
    const char* labels[] = {"PLAN.TIF * (2-3)", "plan.tif.QZJ *", "other.tif"};
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(pages[i].Create(nullptr, nullptr, WS_CHILD, CRect(0, 0, 10, 10), &tabs, 100 + i));
        tabs.AddTab(&pages[i], labels[i]);
    }
    struct Case {
        int tab;
        const char* text;
        CQentXPDoc* doc;
    };
    // The second document's name is longer and comes later: it wins where
    // both match.
    for (const Case& c : {Case{0, "PLAN.TIF", a}, Case{1, "plan.tif.QZJ", b}, Case{2, "", nullptr}}) {
        CBCGPTabToolTipInfo info;
        info.m_pTabWnd = &tabs;
        info.m_nTabIndex = c.tab;
        tabs.GetToolTipCtrl().SetDescription("");
        EXPECT_EQ(frame->SendMessage(BCGM_ON_GET_TAB_TOOLTIP, 0, reinterpret_cast<LPARAM>(&info)), TRUE);
        EXPECT_EQ(std::string(info.m_strText), c.text) << c.tab;
        EXPECT_EQ(frame->m_pTabTooltipDoc, c.doc) << c.tab;
        EXPECT_EQ(frame->m_nTabTooltipIndex, c.doc ? c.tab : -1) << c.tab;
        EXPECT_EQ(tabs.GetToolTipCtrl().GetDescription(), c.doc ? c.doc->GetInfoText(TRUE) : CString()) << c.tab;
    }
    // The second document first: the shorter name of the later one wins.
    CBCGPTabToolTipInfo info;
    info.m_pTabWnd = &tabs;
    info.m_nTabIndex = 1;
    a->m_strPathName = "/data/plan.tif.qzj";
    b->m_strPathName = "/data/Plan.tif";
    frame->SendMessage(BCGM_ON_GET_TAB_TOOLTIP, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(std::string(info.m_strText), "plan.tif");
    EXPECT_EQ(frame->m_pTabTooltipDoc, b);
    // Tab -1 changes nothing.
    info.m_nTabIndex = -1;
    info.m_strText = "kept";
    EXPECT_EQ(frame->SendMessage(BCGM_ON_GET_TAB_TOOLTIP, 0, reinterpret_cast<LPARAM>(&info)), TRUE);
    EXPECT_EQ(std::string(info.m_strText), "kept");
    EXPECT_EQ(frame->m_pTabTooltipDoc, b);
    tabs.DestroyWindow();
}

// The frame's MDI tabs: one per document window in the order opened, with
// its decorated caption and frame icon; a click activates the window and
// shows it alone, the close box closes it, the tip comes from the frame.
TEST_F(FrameCommands, TheMdiTabsFollowTheDocumentWindowsAndActivateAndCloseThem) {
    CQentXPDoc* a = Open(2, "a.tif");
    a->m_strPathName = "/data/a.tif";
    CQentXPDoc* b = Open(1, "b.qzj");
    b->m_strPathName = "/data/b.qzj";
    b->SetModifiedFlag(TRUE);
    frame->OnIdleUpdateCmdUI();
    ASSERT_NE(frame->m_pMDITabs, nullptr);
    CBCGPMDITabs& tabs = *frame->m_pMDITabs;
    ASSERT_EQ(tabs.GetTabsNum(), 2);
    EXPECT_STREQ(tabs.GetTabLabel(0).GetString(), "a.tif");
    EXPECT_STREQ(tabs.GetTabLabel(1).GetString(), "b.qzj *");
    auto* childA = dynamic_cast<CChildFrame*>(tabs.GetTabWnd(0));
    auto* childB = dynamic_cast<CChildFrame*>(tabs.GetTabWnd(1));
    ASSERT_TRUE(childA && childB);
    EXPECT_EQ(tabs.GetTabHicon(0), childA->GetFrameIcon());
    EXPECT_EQ(tabs.GetActiveTab(), 1);
    EXPECT_FALSE(childA->GetStyle() & WS_VISIBLE);
    EXPECT_TRUE(childB->GetStyle() & WS_VISIBLE);
    // The row lies above the client area.
    CRect row, client;
    tabs.GetWindowRect(&row);
    frame->m_wndMDIClient.GetWindowRect(&client);
    EXPECT_EQ(row.bottom, client.top);
    EXPECT_EQ(row.Height(), CBCGPTabWnd::kRowHeight);

    // A click on the first tab activates its window, which alone shows.
    tabs.OnClickTab(0);
    EXPECT_EQ(frame->MDIGetActive(), childA);
    EXPECT_EQ(tabs.GetActiveTab(), 0);
    EXPECT_TRUE(childA->GetStyle() & WS_VISIBLE);
    EXPECT_FALSE(childB->GetStyle() & WS_VISIBLE);
    // The tip is the frame's: the file name and the document's information.
    CString text, description;
    ASSERT_TRUE(tabs.GetTabTooltip(1, &text, &description));
    EXPECT_STREQ(text.GetString(), "b.qzj");
    EXPECT_EQ(description, b->GetInfoText(TRUE));
    EXPECT_EQ(frame->m_pTabTooltipDoc, b);
    // Modified later, the tab follows the caption on the next idle pass.
    a->SetModifiedFlag(TRUE);
    frame->OnIdleUpdateCmdUI();
    EXPECT_STREQ(tabs.GetTabLabel(0).GetString(), "a.tif *");

    // The close box of an unmodified window closes it; a modified one asks
    // first, and No closes it without saving.
    b->SetModifiedFlag(FALSE);
    frame->OnIdleUpdateCmdUI();
    tabs.OnCloseTab(1);
    EXPECT_EQ(OpenDocuments(), std::vector<CDocument*>{a});
    ASSERT_EQ(tabs.GetTabsNum(), 1);
    int asked = 0;
    AfxSetMessageBoxHook([&](CWnd*, const CString&, const CString&, UINT) {
        ++asked;
        return IDNO;
    });
    tabs.OnCloseTab(0);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(OpenDocuments().empty());
    EXPECT_EQ(tabs.GetTabsNum(), 0);
}

// The docking bars' toolbars -------------------------------------------------------------

TEST_F(FrameCommands, ResetToolbarsGetTheirBoxes) {
    AfxGetResources().AddMenu(156, {AFX_MENUITEM{32871, "", {}}, AFX_MENUITEM{}, AFX_MENUITEM{33107, "", {}},
                                    AFX_MENUITEM{33108, "", {}}});
    AfxGetResources().AddMenu(535, {AFX_MENUITEM{33119, "", {}}, AFX_MENUITEM{33118, "", {}}});
    CBCGPToolBar& browser = frame->m_wndBrowserBar.m_wndToolBar;
    CBCGPToolBar& symbols = frame->m_wndSymbolBar.m_wndToolBar;
    // Loading a toolbar asks its frame for the boxes, as a reset does.
    ASSERT_TRUE(browser.LoadToolBar(156));
    ASSERT_TRUE(symbols.LoadToolBar(535));
    EXPECT_NE(browser.GetControl(33107), nullptr);
    EXPECT_NE(symbols.GetControl(33118), nullptr);
    browser.m_controls.clear();
    symbols.m_controls.clear();
    // Another toolbar's reset changes nothing.
    EXPECT_EQ(frame->SendMessage(BCGM_RESETTOOLBAR, 359, 0), 0);
    EXPECT_EQ(browser.GetControl(33107), nullptr);
    EXPECT_EQ(frame->SendMessage(BCGM_RESETTOOLBAR, 156, 0), 0);
    auto* filter = dynamic_cast<CBCGPToolbarComboBoxButton*>(browser.GetControl(33107));
    auto* pause = dynamic_cast<CBCGPToolbarComboBoxButton*>(browser.GetControl(33108));
    ASSERT_NE(filter, nullptr);
    ASSERT_NE(pause, nullptr);
    EXPECT_EQ(filter->m_dwStyle, DWORD(CBS_DROPDOWN));
    EXPECT_EQ(filter->m_nWidth, 58);
    EXPECT_EQ(filter->m_iImage, 1);
    EXPECT_EQ(pause->m_dwStyle, DWORD(CBS_DROPDOWNLIST));
    EXPECT_EQ(pause->m_nWidth, 40);
    EXPECT_EQ(pause->m_iImage, 2);
    EXPECT_TRUE(CBCGPToolbarComboBoxButton::FlatMode());
    EXPECT_EQ(symbols.GetControl(33118), nullptr);
    EXPECT_EQ(frame->SendMessage(BCGM_RESETTOOLBAR, 535, 0), 0);
    auto* name = dynamic_cast<CBCGPToolbarEditBoxButton*>(symbols.GetControl(33118));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->m_dwStyle, DWORD(ES_READONLY));
    EXPECT_EQ(name->m_nWidth, 180);
    EXPECT_EQ(name->m_iImage, 1);
    // The toolbars' menus are not there in ribbon mode.
    EXPECT_EQ(frame->SendMessage(BCGM_TOOLBARMENU, 0, 0), 0);
}

// The empty background --------------------------------------------------------------------

TEST_F(FrameCommands, TheEmptyBackgroundIsAGradientWithTheLogoInTheMiddle) {
    COffscreen out(200, 100);
    CBitmap cache;
    // Without bitmaps 155 and 623 (unreadable here) only the gradient: light at the top.
    CString pattern, mark;
    AfxGetResources().GetImagePath(155, &pattern);
    AfxGetResources().GetImagePath(623, &mark);
    AfxGetResources().AddImage(155, "/nonexistent/155.png");
    AfxGetResources().AddImage(623, "/nonexistent/623.png");
    CMainFrame::DrawEmptyBackground(out.DC(), cache, CRect(0, 0, 200, 100), TRUE);
    EXPECT_EQ(out.DC()->GetPixel(100, 0), RGB(0xFE, 0xFE, 0xFE));
    EXPECT_EQ(out.DC()->GetPixel(100, 99), RGB(0xF0, 0xF0, 0xF0));
    EXPECT_EQ(out.DC()->GetPixel(100, 50), out.DC()->GetPixel(3, 50)) << "one colour per row";
    HGDIOBJ first = cache.m_hObject;
    ASSERT_NE(first, nullptr);
    // The same size is drawn from the cache; another makes it again.
    CMainFrame::DrawEmptyBackground(out.DC(), cache, CRect(0, 0, 200, 100), TRUE);
    EXPECT_EQ(cache.m_hObject, first);
    // A logo (an image of the program, its white left out) in the centre.
    CString path;
    ASSERT_TRUE(AfxGetResources().GetImagePath(20142, &path));
    AfxGetResources().AddImage(623, path);
    HBITMAP logo = ReadBitmapPng(path);
    ASSERT_NE(logo, nullptr);
    BITMAP bm{};
    ::GetObject(logo, sizeof bm, &bm);
    COffscreen img(bm.bmWidth, bm.bmHeight);
    CDC src;
    src.CreateCompatibleDC(img.DC());
    CBitmap lb;
    lb.Attach(reinterpret_cast<HGDIOBJ>(logo));
    CBitmap* old = src.SelectObject(&lb);
    CMainFrame::DrawEmptyBackground(out.DC(), cache, CRect(0, 0, 120, 80), TRUE);
    int logoPixels = 0, whiteKept = 0;
    for (int y = 0; y < bm.bmHeight; ++y)
        for (int x = 0; x < bm.bmWidth; ++x) {
            const COLORREF c = src.GetPixel(x, y);
            const COLORREF d = out.DC()->GetPixel(60 - bm.bmWidth / 2 + x, 40 - bm.bmHeight / 2 + y);
            if (c == RGB(255, 255, 255))
                whiteKept += d == c;
            else
                logoPixels += d == c;
        }
    src.SelectObject(old);
    EXPECT_GT(logoPixels, 0);
    EXPECT_EQ(whiteKept, 0) << "white is transparent";
    // Without the logo flag the middle is the gradient.
    CBitmap plain;
    CMainFrame::DrawEmptyBackground(out.DC(), plain, CRect(0, 0, 120, 80), FALSE);
    EXPECT_EQ(out.DC()->GetPixel(60, 40), out.DC()->GetPixel(2, 40));
    // The empty MDI client is painted with it.
    COffscreen client(300, 200);
    frame->m_wndMDIClient.SendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(client.DC()->GetSafeHdc()), 0);
    EXPECT_EQ(client.DC()->GetPixel(1, 0), RGB(0xFE, 0xFE, 0xFE));
    EXPECT_NE(frame->m_bmpBackground.m_hObject, nullptr);
    AfxGetResources().AddImage(155, pattern);
    AfxGetResources().AddImage(623, mark);
}

// The frame's dialogs and help ------------------------------------------------------------

TEST_F(FrameCommands, SearchForUpdatesRunsTheUpdateDialogForProduct404Modally) {
    // No service answers here.
    CTRegValue host(HKEY_CURRENT_USER, "Software\\Qentara\\Morvalen 7", "UpdateHost");
    host.SetString("127.0.0.1:9");
    ASSERT_TRUE(host.Write());
    std::vector<int> products;
    AfxPushModalDriver([&](CWnd* modal) {
        if (auto* dlg = dynamic_cast<CDUpdate*>(modal))
            products.push_back(dlg->m_nProductCode * 10 + dlg->m_nLanguageCode);
        EXPECT_FALSE(frame->IsWindowEnabled()) << "modal";
        return false;
    });
    frame->SendMessage(WM_COMMAND, 33130, 0);
    EXPECT_EQ(products, std::vector<int>{4041});
    EXPECT_TRUE(State(33130).first);
}

TEST_F(FrameCommands, TheWindowsDialogListsTheDocumentWindowsActivatesAndClosesThroughTheCloseBox) {
    std::vector<CQentXPDoc*> docs;
    for (const char* t : {"first", "second", "third"}) docs.push_back(Open(1, t));
    docs[2]->SetModifiedFlag(TRUE);
    auto click = [](CWnd* dlg, int id) { dlg->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); };
    auto titles = [](CBCGPWindowsManagerDlg* dlg) {
        std::vector<std::string> out;
        for (int i = 0; i < dlg->GetList()->GetCount(); ++i) {
            CString s;
            dlg->GetList()->GetText(i, s);
            out.push_back(s.GetString());
        }
        return out;
    };
    // Selects the listed windows whose titles pass the test, the others not.
    auto select = [&](CBCGPWindowsManagerDlg* dlg, const std::function<bool(const std::string&)>& chosen) {
        const std::vector<std::string> listed = titles(dlg);
        for (size_t i = 0; i < listed.size(); ++i) dlg->GetList()->SetSel(static_cast<int>(i), chosen(listed[i]));
    };
    // Activate the first.
    std::vector<std::string> listed;
    AfxPushModalDriver([&](CWnd* modal) {
        auto* dlg = dynamic_cast<CBCGPWindowsManagerDlg*>(modal);
        if (!dlg) return false;
        listed = titles(dlg);
        select(dlg, [](const std::string& t) { return t == "first"; });
        click(dlg, CBCGPWindowsManagerDlg::IDC_WINDOWS_ACTIVATE);
        return true;
    });
    frame->SendMessage(WM_COMMAND, 32949, 0);
    EXPECT_EQ(listed, (std::vector<std::string>{"third *", "second", "first"})) << "the active first";
    EXPECT_EQ(frame->MDIGetActive(), ViewOf(docs[0])->GetParentFrame());
    // Close the second and the modified third: the third asks, and Cancel
    // keeps it open; the dialog then lists what is left.
    std::vector<std::string> asked;
    AfxSetMessageBoxHook([&](CWnd*, const CString& text, const CString&, UINT) {
        asked.push_back(text.GetString());
        return IDCANCEL;
    });
    std::vector<std::string> left;
    AfxPushModalDriver([&](CWnd* modal) {
        auto* dlg = dynamic_cast<CBCGPWindowsManagerDlg*>(modal);
        if (!dlg) return false;
        select(dlg, [](const std::string& t) { return t != "first"; });
        click(dlg, CBCGPWindowsManagerDlg::IDC_WINDOWS_CLOSE);
        left = titles(dlg);
        return false;
    });
    frame->SendMessage(WM_COMMAND, 32949, 0);
    EXPECT_EQ(asked.size(), 1u) << "only the modified document asks";
    EXPECT_EQ(left, (std::vector<std::string>{"first", "third *"}));
    EXPECT_EQ(OpenDocuments().size(), 2u);
}

TEST_F(FrameCommands, TheHelpCommandsOpenTheHelp) {
    // The help page is not beside the test program: each command reports it.
    std::vector<std::string> boxes;
    AfxSetMessageBoxHook([&](CWnd*, const CString& text, const CString&, UINT) {
        boxes.push_back(text.GetString());
        return IDOK;
    });
    for (UINT id : {57667u, 57671u, 57670u, 57669u}) frame->SendMessage(WM_COMMAND, id, 0);
    EXPECT_EQ(frame->SendMessage(BCGM_CUSTOMIZEHELP, 0, 0), 0);
    EXPECT_EQ(boxes, std::vector<std::string>(5, "The help file could not be opened."));
}

} // namespace

namespace {

// The frame's side of the lower layers' hosts: the view's read-outs and
// active view, the document's read-outs and information pane, the key flags.
TEST_F(FrameCommands, TheHostsReachTheStatusBarAndTheActiveViewThroughTheFrame) {
    CQentXPDoc* doc = Open(1);
    CQentXPView* view = ViewOf(doc);
    status.m_bReady = 1;
    auto pane = [&](UINT id) {
        CBCGPBaseRibbonElement* e = frame->m_wndRibbonStatusBar.FindByID(id);
        return e ? std::string(e->GetText()) : std::string("(none)");
    };
    IViewHost& viewHost = GetViewHost();
    EXPECT_EQ(viewHost.GetActiveView(), view);
    viewHost.SetCoordinates(view, CPoint(123456, 20000));
    EXPECT_NE(pane(CStatusServices::kCoordinatesPane).find("12.3"), std::string::npos);
    EXPECT_EQ(pane(CStatusServices::kCoordinatesPane).find('<'), std::string::npos) << "two values";
    viewHost.SetReadout(view, CPoint(30000, 40000), 50000);
    EXPECT_NE(pane(CStatusServices::kCoordinatesPane).find("<5.0"), std::string::npos) << "three values";
    viewHost.SetCurrentLayer("Walls");
    EXPECT_EQ(pane(CStatusServices::kLayerPane), "Walls");
    status.SetStatusText("busy");
    // The document's closing read-outs clear them all.
    IDocFrame* docFrame = GetDocumentHost().GetFrame();
    ASSERT_NE(docFrame, nullptr);
    docFrame->ClearReadouts();
    EXPECT_EQ(pane(CStatusServices::kCoordinatesPane), "");
    EXPECT_EQ(pane(CStatusServices::kLayerPane), "");
    EXPECT_EQ(pane(CStatusServices::kInfoPane), "");
    // A path shortened to a width: leading folders give way to "...".
    const CString path = "/home/user/drawings/2026/plan.tif";
    struct Case {
        int width;
        const char* want;
    };
    const int full = docFrame->MeasureText(path);
    ASSERT_GT(full, 0);
    for (const Case& c : {Case{full, "/home/user/drawings/2026/plan.tif"},
                          Case{docFrame->MeasureText(".../2026/plan.tif"), ".../2026/plan.tif"}, Case{1, "plan.tif"}})
        EXPECT_EQ(std::string(docFrame->CompactPath(path, c.width)), c.want) << c.width;
    // Shift and Ctrl as the vector model asks for them.
    std::map<int, bool> down;
    AfxSetKeyStateHook([&](int vk) -> SHORT { return down[vk] ? static_cast<SHORT>(0x8000) : 0; });
    EXPECT_EQ(GetVectorHost().GetKeyFlags(), 0u);
    down[VK_CONTROL] = true;
    EXPECT_EQ(GetVectorHost().GetKeyFlags(), UINT(MK_CONTROL));
    down[VK_SHIFT] = true;
    EXPECT_EQ(GetVectorHost().GetKeyFlags(), UINT(MK_CONTROL | MK_SHIFT));
    AfxSetKeyStateHook(nullptr);
    // Without a main window the view shows nothing as active.
    app_->m_pMainWnd = nullptr;
    EXPECT_EQ(viewHost.GetActiveView(), nullptr);
    app_->m_pMainWnd = frame;
}

} // namespace

namespace {

// The host calls the frame and the view serve: the print preview is the
// view's own (it draws for a preview while its print job runs), the status
// bar takes no input while a preview shows, the view's report of the
// vectorisation set's name is kept, and the e-mail save writes the pages as
// one PDF through the document's view.
TEST_F(FrameCommands, ThePreviewTheStatusBarTheSettingAndTheMailSaveReachTheFrameAndTheView) {
    CQentXPDoc* doc = Open(2);
    CQentXPView* view = ViewOf(doc);
    IViewHost& viewHost = GetViewHost();
    EXPECT_FALSE(viewHost.IsPrintPreview(view));
    view->m_nPreview = 1;
    EXPECT_TRUE(viewHost.IsPrintPreview(view));
    view->m_nPreview = 0;
    EXPECT_FALSE(viewHost.IsPrintPreview(nullptr));

    ASSERT_TRUE(frame->m_wndRibbonStatusBar.m_hWnd);
    viewHost.EnableStatusBar(FALSE);
    EXPECT_FALSE(frame->m_wndRibbonStatusBar.IsWindowEnabled());
    viewHost.EnableStatusBar(TRUE);
    EXPECT_TRUE(frame->m_wndRibbonStatusBar.IsWindowEnabled());

    viewHost.SetCurrentSetting("Fine lines");
    EXPECT_EQ(std::string(status.m_strLastSetting), "Fine lines");

    const std::string pdf = std::string(config_->Folder()) + "/plan.pdf";
    doc->m_bExporting = true;
    EXPECT_TRUE(doc->DoSave(pdf.c_str(), FALSE));
    EXPECT_FALSE(doc->DoSave("", FALSE)) << "no file to write is no success";
    doc->m_bExporting = false;
    std::ifstream in(pdf, std::ios::binary);
    std::string head(5, '\0');
    in.read(head.data(), 5);
    EXPECT_EQ(head, "%PDF-");
}

// Resizing the frame publishes the active document's pages again once it
// has published them; a document that has not is left alone.
TEST_F(FrameCommands, ResizingRepublishesThePagesOfTheActiveDocument) {
    CQentXPDoc* doc = Open(1);
    doc->m_nPageCount = 3;
    doc->m_nCurPage = 1;
    CBCGPRibbonComboBox* combo = frame->m_pRibbonPageCombo;
    ASSERT_NE(combo, nullptr);
    auto resize = [&] {
        CRect r;
        frame->GetWindowRect(&r);
        frame->MoveWindow(r.left, r.top, r.Width() + 10, r.Height(), FALSE);
    };
    g_pActiveDoc = nullptr;
    status.FillPageCombo(0);
    resize();
    EXPECT_EQ(combo->GetCount(), 0) << "not published before";
    doc->UpdateFramePages();
    EXPECT_EQ(combo->GetCount(), 3);
    status.FillPageCombo(0);
    resize();
    EXPECT_EQ(combo->GetCount(), 3);
    EXPECT_EQ(combo->GetCurSel(), 1) << "the current page selected";
}

// The view fills its document window's page tabs through the program's
// hosts: one tab per layout, all showing the view, filled once; the row
// takes its height from the bottom of the view, hides and shows again, and a
// tab shows its page.
TEST_F(FrameCommands, TheViewFillsThePageTabsOfItsWindowOncePerLayout) {
    auto* doc = dynamic_cast<CQentXPDoc*>(tpl->CreateNewDocument());
    doc->SetTitle("plan");
    doc->m_mapLayouts[0].strName = "Model";
    doc->m_mapLayouts[1].strName = "Layout1";
    auto* child = dynamic_cast<CChildFrame*>(tpl->CreateNewFrame(doc, nullptr));
    ASSERT_NE(child, nullptr);
    tpl->InitialUpdateFrame(child, doc, TRUE);
    CQentXPView* view = ViewOf(doc);
    ASSERT_NE(view, nullptr);
    CBCGPTabWnd& tabs = child->m_wndPageTabs;
    ASSERT_EQ(tabs.GetTabsNum(), 2);
    EXPECT_EQ(std::string(tabs.GetTabLabel(0)), "Model");
    EXPECT_EQ(std::string(tabs.GetTabLabel(1)), "Layout1");
    EXPECT_EQ(tabs.GetTabWnd(1), view);
    EXPECT_TRUE(tabs.IsRowShown());
    CRect client, inView;
    child->GetClientRect(&client);
    view->GetWindowRect(&inView);
    child->ScreenToClient(&inView);
    EXPECT_EQ(inView.bottom, client.bottom + 3 - CBCGPTabWnd::kRowHeight);
    // Hidden (as while the print preview shows) the view takes the whole
    // window; shown again the row is back.
    ASSERT_NE(view->m_pTabStrip, nullptr);
    auto viewBottom = [&] {
        view->GetWindowRect(&inView);
        child->ScreenToClient(&inView);
        return inView.bottom;
    };
    view->m_pTabStrip->Show(FALSE);
    EXPECT_FALSE(tabs.IsRowShown());
    EXPECT_FALSE(tabs.GetStyle() & WS_VISIBLE);
    EXPECT_EQ(viewBottom(), client.bottom);
    view->m_pTabStrip->Show(TRUE);
    EXPECT_TRUE(tabs.IsRowShown());
    EXPECT_EQ(viewBottom(), client.bottom + 3 - CBCGPTabWnd::kRowHeight);
    child->SetActiveView(nullptr);
    child->SetActiveView(view);
    EXPECT_EQ(tabs.GetTabsNum(), 2);
    EXPECT_TRUE(tabs.SetActiveTab(1));
    EXPECT_EQ(child->m_nCurrentTab, 1);
}

} // namespace
