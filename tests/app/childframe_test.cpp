// The document window: its style, always maximised, the decorated title that
// leaves the document's title alone, and the page tabs whose first notice is
// ignored.
#include <gtest/gtest.h>

#include "app/childframe.h"
#include "app/mainframe.h"
#include "app/programdefault.h"
#include "app/splashwnd.h"
#include "platform/mfc/win/winhooks.h"
#include "document/qentxpdoc.h"
#include "view/qentxpview.h"

namespace {

// Pages are counted from zero inside and shown from one, so current 1 of 3 reads "(2-3)". The page
// part appears only when there is more than one page, and the marker for a modified document comes
// before it.
TEST(ChildFrameTitle, TheSuffixShowsTheMarkerAndThePagesOfSeveral) {
    struct Case {
        BOOL modified;
        int current, count;
        const char* want;
    };
    // Current 9 of 10 gives " (10-10)", the last page. A count of 1 or 0 leaves the page part out,
    // so an unmodified document then gets an empty suffix and a modified one just " *".
    for (const Case& c : {Case{TRUE, 1, 3, " * (2-3)"}, Case{FALSE, 1, 3, " (2-3)"}, Case{FALSE, 0, 1, ""},
                          Case{TRUE, 0, 1, " *"}, Case{FALSE, 9, 10, " (10-10)"}, Case{FALSE, 0, 0, ""}})
        EXPECT_EQ(std::string(CChildFrame::TitleSuffix(c.modified, c.current, c.count)), c.want)
            << c.modified << ' ' << c.current << ' ' << c.count;
}

// The program's main window, answering a press in its windows as told (0:
// the framework's answer).
class CAnsweringMain : public CMDIFrameWnd {
public:
    // Zero can stand for "not set" because the MA_ codes start at 1, so it never hides a real
    // answer.
    int answer = 0;
    afx_msg int OnMouseActivate(CWnd* pDesktopWnd, UINT nHitTest, UINT message) {
        return answer ? answer : CMDIFrameWnd::OnMouseActivate(pDesktopWnd, nHitTest, message);
    }
    DECLARE_MESSAGE_MAP()
};
// OnMouseActivate is reached through the message map and not as a virtual function. Without this
// entry the framework's own handler would run and the answer set by a test would have no effect.
BEGIN_MESSAGE_MAP(CAnsweringMain, CMDIFrameWnd)
    ON_WM_MOUSEACTIVATE()
END_MESSAGE_MAP()

class ChildFrame : public ::testing::Test {
protected:
    // The application object comes first because the window and the template are registered with
    // it. The main window is made with new and not deleted here, since MFC frame windows delete
    // themselves once they are destroyed.
    void SetUp() override {
        app = std::make_unique<CWinApp>("Morvalen 7");
        main = new CAnsweringMain;
        ASSERT_TRUE(main->Create(nullptr, "Morvalen", WS_OVERLAPPEDWINDOW, CRect(0, 0, 1000, 700)));
        app->m_pMainWnd = main;
        // The template ties document, child frame and view together, so the tests get the real
        // classes through the framework's own creation path. AddDocTemplate hands it to the
        // application, which is why TearDown does not delete it.
        tpl = new CMultiDocTemplate(129, RUNTIME_CLASS(CQentXPDoc), RUNTIME_CLASS(CChildFrame), RUNTIME_CLASS(CQentXPView));
        app->AddDocTemplate(tpl);
    }
    // The main window pointer is cleared before the window is destroyed, because MFC takes the end
    // of the main window as the end of the program and posts a quit message. The application goes
    // last, after its windows.
    void TearDown() override {
        app->m_pMainWnd = nullptr;
        if (main->m_hWnd) main->DestroyWindow();
        MSG m;
        // Messages still queued are removed without being dispatched, so none of them reaches a
        // window of the next test.
        while (::PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
        }
        app.reset();
    }
    // A document in its own child frame, shown with the show command.
    CChildFrame* Open(CQentXPDoc*& pDoc, int nCmdShow = SW_SHOWNORMAL) {
        // The document is handed back through the reference even when no frame could be made, in
        // which case the function returns null. Callers check the frame before they use either.
        pDoc = dynamic_cast<CQentXPDoc*>(tpl->CreateNewDocument());
        pDoc->SetTitle("plan");
        auto* pFrame = dynamic_cast<CChildFrame*>(tpl->CreateNewFrame(pDoc, nullptr));
        if (!pFrame) return nullptr;
        // With FALSE the frame is not made visible here, so ActivateFrame below is the step where
        // the wanted show command takes effect.
        tpl->InitialUpdateFrame(pFrame, pDoc, FALSE);
        pFrame->ActivateFrame(nCmdShow);
        return pFrame;
    }
    static std::string Text(CWnd* w) {
        CString s;
        w->GetWindowText(s);
        return s.GetString();
    }
    std::unique_ptr<CWinApp> app;
    CMDIFrameWnd* main = nullptr;   // a CAnsweringMain unless a test puts another
    CMultiDocTemplate* tpl = nullptr;
};

// Each show command gets a fresh document and frame, closed at the end of its pass, so no state of
// one command carries over to the next.
TEST_F(ChildFrame, AnyShowCommandEndsMaximisedWithTheStyleAndTheViewsTab) {
    for (int show : {SW_SHOWNORMAL, SW_RESTORE, SW_SHOWMINIMIZED, SW_SHOW}) {
        CQentXPDoc* pDoc = nullptr;
        CChildFrame* pFrame = Open(pDoc, show);
        ASSERT_NE(pFrame, nullptr);
        EXPECT_TRUE(pFrame->m_bMaximized) << show;
        // WS_VISIBLE is masked out on both sides because it changes with showing the window, while
        // the other style bits have to match exactly.
        EXPECT_EQ(pFrame->GetStyle() & ~WS_VISIBLE, CChildFrame::kStyle & ~WS_VISIBLE) << show;
        ASSERT_TRUE(pFrame->m_wndPageTabs.m_hWnd);
        EXPECT_EQ(pFrame->m_wndPageTabs.m_style, CBCGPTabWnd::STYLE_FLAT_SHARED_HORZ_SCROLL);
        EXPECT_EQ(pFrame->m_wndPageTabs.m_location, CBCGPTabWnd::LOCATION_BOTTOM);
        EXPECT_EQ(pFrame->m_wndPageTabs.m_nTabBorderSize, 0);
        ASSERT_EQ(pFrame->m_wndPageTabs.GetTabsNum(), 1);
        EXPECT_EQ(pFrame->m_wndPageTabs.GetTabWnd(0), pFrame->GetActiveView());
        // Open gives the document no content, and the tab of such a document reads "Empty"
        // although its title is "plan".
        EXPECT_EQ(std::string(pFrame->m_wndPageTabs.GetTabLabel(0)), "Empty");
        // A second activation adds no second tab for the view.
        pFrame->ActivateFrame();
        EXPECT_EQ(pFrame->m_wndPageTabs.GetTabsNum(), 1);
        pDoc->OnCloseDocument();
    }
}

// The suffix belongs to the window text alone. Both texts are checked after every update, because
// a decorated document title would gather another suffix each time.
TEST_F(ChildFrame, TheTitleIsDecoratedWhileTheDocumentsTitleStaysPlain) {
    CQentXPDoc* pDoc = nullptr;
    CChildFrame* pFrame = Open(pDoc);
    ASSERT_NE(pFrame, nullptr);
    struct Case {
        BOOL modified;
        int current, count;
        const char* want;
    };
    for (const Case& c : {Case{TRUE, 1, 3, "plan * (2-3)"}, Case{FALSE, 1, 3, "plan (2-3)"}, Case{FALSE, 0, 1, "plan"}}) {
        pDoc->m_nCurPage = c.current;
        pDoc->m_nPageCount = c.count;
        // The qualified name calls the base class directly, so only the flag changes and no
        // override in CQentXPDoc takes part.
        pDoc->CDocument::SetModifiedFlag(c.modified);
        pFrame->OnUpdateFrameTitle(TRUE);
        EXPECT_EQ(Text(pFrame), c.want);
        EXPECT_EQ(std::string(pDoc->GetTitle()), "plan");
    }
    // Closing: the title is left as it is.
    pFrame->m_bClosing = 1;
    pDoc->m_nPageCount = 5;
    pFrame->OnUpdateFrameTitle(TRUE);
    EXPECT_EQ(Text(pFrame), "plan");
    pFrame->m_bClosing = 0;
    pDoc->OnCloseDocument();
}

TEST_F(ChildFrame, TheFirstTabNoticeIsIgnoredAndLaterOnesAreTaken) {
    CQentXPDoc* pDoc = nullptr;
    CChildFrame* pFrame = Open(pDoc);
    // The value -9 is what the member holds before any notice is taken. Opening has already used
    // up the ignored notice, so the changes of tab below must all be recorded.
    ASSERT_NE(pFrame, nullptr);
    // The view's own tab gave the first notice.
    EXPECT_EQ(pFrame->m_nCurrentTab, -9);
    CWnd a, b;
    ASSERT_TRUE(a.Create(nullptr, "", WS_CHILD, CRect(0, 0, 1, 1), pFrame, 10));
    ASSERT_TRUE(b.Create(nullptr, "", WS_CHILD, CRect(0, 0, 1, 1), pFrame, 11));
    // The view's tab has index 0, so these two get 1 and 2 while their labels read "2" and "3".
    pFrame->m_wndPageTabs.AddTab(&a, "2");
    pFrame->m_wndPageTabs.AddTab(&b, "3");
    EXPECT_TRUE(pFrame->m_wndPageTabs.SetActiveTab(2));
    EXPECT_EQ(pFrame->m_nCurrentTab, 2);
    EXPECT_TRUE(pFrame->m_wndPageTabs.SetActiveTab(0));
    EXPECT_EQ(pFrame->m_nCurrentTab, 0);
    // The higher index goes first, so that index 1 still means the tab of a. Both tabs are removed
    // before their windows are destroyed, and so the tab control never refers to a window that is
    // gone.
    pFrame->m_wndPageTabs.RemoveTab(2);
    pFrame->m_wndPageTabs.RemoveTab(1);
    a.DestroyWindow();
    b.DestroyWindow();
    pDoc->OnCloseDocument();
}

}  // namespace

namespace {

TEST_F(ChildFrame, APressInTheFrameMakesItsViewActiveUnlessTheAnswerIsNotToActivate) {
    CQentXPDoc* pDoc = nullptr;
    CChildFrame* pFrame = Open(pDoc);
    ASSERT_NE(pFrame, nullptr);
    CView* pView = pFrame->GetActiveView();
    ASSERT_NE(pView, nullptr);
    // The cast holds because SetUp made this main window and the test does not replace it.
    auto* answering = static_cast<CAnsweringMain*>(main);
    struct Case {
        int answer;
        bool active;
    };
    // MA_ACTIVATEANDEAT swallows the click but still activates, so the view becomes active. Both
    // MA_NOACTIVATE codes must leave the frame without an active view.
    for (const Case& c : {Case{0, true}, Case{MA_ACTIVATEANDEAT, true}, Case{MA_NOACTIVATE, false},
                          Case{MA_NOACTIVATEANDEAT, false}}) {
        // The active view is cleared in every pass, so that only the press of this pass can bring
        // it back.
        pFrame->SetActiveView(nullptr);
        answering->answer = c.answer;
        AfxUserMouse(pView, WM_LBUTTONDOWN, CPoint(20, 20));
        AfxUserMouse(pView, WM_LBUTTONUP, CPoint(20, 20));
        EXPECT_EQ(pFrame->GetActiveView() == pView, c.active) << c.answer;
    }
    // The frame itself asks too (a press on its page tabs' row).
    pFrame->SetActiveView(nullptr);
    answering->answer = 0;
    // WM_MOUSEACTIVATE carries the top-level window in wParam, and the hit test and the mouse
    // message in the two halves of lParam. It is sent straight to the frame, so the view has no
    // part in the answer.
    EXPECT_EQ(pFrame->SendMessage(WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(main->m_hWnd), MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN)),
              MA_ACTIVATE);
    EXPECT_EQ(pFrame->GetActiveView(), pView);
}

TEST_F(ChildFrame, TheTabIconIsTheFileTypesIconAskedOnceAndTheWindowsOwnWithoutContent) {
    std::vector<std::pair<std::string, int>> asked;
    bool typeHasIcon = true;
    // The hook records each question and captures locals by reference, so it has to be taken out
    // before the test returns.
    AfxSetFileIconHook([&](const CString& path, int size) -> HICON {
        asked.push_back({path.GetString(), size});
        return typeHasIcon ? AfxCreateIconFromPixels(16, 16, std::vector<DWORD>(256, 0xFF0000FFu)) : nullptr;
    });
    HICON own = AfxCreateIconFromPixels(16, 16, std::vector<DWORD>(256, 0xFFFF0000u));
    CQentXPDoc* pDoc = nullptr;
    CChildFrame* pFrame = Open(pDoc);
    ASSERT_NE(pFrame, nullptr);
    pFrame->SetIcon(own, FALSE);
    // An empty document (kind 0) shows the window's own icon; the desktop is not asked.
    EXPECT_EQ(pFrame->GetFrameIcon(), own);
    EXPECT_TRUE(asked.empty());
    // With content: the small icon of the file's type, asked once.
    pDoc->m_nKind = 2;
    pDoc->SetPathName("/drawings/plan.tif", FALSE);
    HICON type = pFrame->GetFrameIcon();
    EXPECT_NE(type, nullptr);
    EXPECT_NE(type, own);
    EXPECT_EQ(pFrame->GetFrameIcon(), type);
    // GetFrameIcon has run twice with content by now, yet the list holds one question. The icon is
    // therefore kept after the first answer.
    EXPECT_EQ(asked, (std::vector<std::pair<std::string, int>>{{"/drawings/plan.tif", 16}}));
    // A type without an icon shows the window's own.
    CQentXPDoc* pOther = nullptr;
    CChildFrame* pOtherFrame = Open(pOther);
    ASSERT_NE(pOtherFrame, nullptr);
    pOtherFrame->SetIcon(own, FALSE);
    pOther->m_nKind = 1;
    pOther->SetPathName("/drawings/plan.unknown", FALSE);
    // From here the hook answers null. The second frame has not asked yet, so it cannot show an
    // icon it kept from before.
    typeHasIcon = false;
    EXPECT_EQ(pOtherFrame->GetFrameIcon(), own);
    AfxSetFileIconHook(nullptr);
    // Both frames live on until TearDown, so they give up the icon handle before it is destroyed.
    pFrame->SetIcon(nullptr, FALSE);
    pOtherFrame->SetIcon(nullptr, FALSE);
    DestroyIcon(own);
}

// The typed number counts from one and the result from zero, with -1 for "stay". With three pages
// and current 1, "3" gives 2, while "2" is the page already shown and gives -1.
TEST(PageCombo, OnlyAPositiveNumberOtherThanTheCurrentPageGoesToAPage) {
    struct Case {
        const char* text;
        int current, count, want;
    };
    // Numbers past the end stop at the last page, so "9" of three pages gives 2. Text after the
    // number is ignored, so "2 of 3" gives 1. Without pages there is no target at all.
    for (const Case& c : {Case{"0", 0, 3, -1}, Case{"abc", 0, 3, -1}, Case{"", 0, 3, -1}, Case{"-2", 1, 3, -1},
                          Case{"2", 1, 3, -1}, Case{"3", 1, 3, 2}, Case{"1", 1, 3, 0}, Case{"9", 0, 3, 2},
                          Case{"2 of 3", 0, 3, 1}, Case{"4", 0, 0, -1}})
        EXPECT_EQ(CMainFrame::TypedPageTarget(c.text, c.current, c.count), c.want) << '"' << c.text << '"';
}

// Previous and next document by the active window's place among the open ones.
TEST_F(ChildFrame, PreviousAndNextDocumentFollowThePositionOfTheActiveOne) {
    app->m_pMainWnd = nullptr;
    main->DestroyWindow();
    CSplashWnd::EnableSplashScreen(FALSE);
    // The frame keeps a pointer to these settings, so it must be destroyed within this test,
    // before they go out of scope.
    CDefault settings;
    auto* frame = new CMainFrame;
    frame->m_pSettings = &settings;
    ASSERT_TRUE(frame->LoadFrame(128));
    main = frame;
    app->m_pMainWnd = frame;
    // Asks the frame for a command's state as an update of the user interface would. TRUE makes a
    // command without a handler count as disabled.
    auto state = [&](UINT id) {
        CCmdUIState ui;
        ui.m_nID = id;
        ui.DoUpdate(frame, TRUE);
        return ui.m_bEnabled != FALSE;
    };
    EXPECT_FALSE(state(389));
    EXPECT_FALSE(state(390));
    std::vector<CQentXPDoc*> docs(3);
    std::vector<CChildFrame*> frames;
    // The documents are opened in order, so an index into frames is also the place of that
    // document among the open ones.
    for (CQentXPDoc*& d : docs) frames.push_back(Open(d));
    struct Case {
        int active;
        bool previous, next;
    };
    for (const Case& c : {Case{0, false, true}, Case{1, true, true}, Case{2, true, false}}) {
        frames[c.active]->ActivateFrame();
        EXPECT_EQ(state(389), c.previous) << c.active;
        EXPECT_EQ(state(390), c.next) << c.active;
    }
    docs[2]->OnCloseDocument();
    docs[1]->OnCloseDocument();
    // One document left: neither.
    EXPECT_FALSE(state(389));
    EXPECT_FALSE(state(390));
    docs[0]->OnCloseDocument();
    // The frame goes while the settings it was made with are still there
    // (its docking bars write theirs back when they are destroyed).
    app->m_pMainWnd = nullptr;
    frame->DestroyWindow();
    // TearDown reads the window handle through main, which would dangle after the frame above is
    // gone, so a new plain main window takes its place.
    main = new CAnsweringMain;
    ASSERT_TRUE(main->Create(nullptr, "Morvalen", WS_OVERLAPPEDWINDOW, CRect(0, 0, 1000, 700)));
    CSplashWnd::EnableSplashScreen(TRUE);
}

}  // namespace
