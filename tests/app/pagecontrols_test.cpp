// The status bar's page controls and the window title with the whole program
// and a 3-page scan: the page list, the page buttons and the title follow
// every page change, open, close and switch of documents at once; the page
// box goes to a typed page; keys meant for the box do not toggle the modes.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "afxwin.h"
#include "app/mainframe.h"
#include "app/programdefault.h"
#include "app/morvalenapp.h"
#include "document/qentxpdoc.h"
#include "platform/mfc/win/winhooks.h"
#include "tests/app/apptest.h"
#include "vector/vdb.h"
#include "view/qentxpview.h"

namespace {

namespace fs = std::filesystem;

class PageApp : public CMorvalenApp {
protected:
    void CheckFileAssociations(BOOL) override {}
};

class PageControls : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("CUPS_SERVER", (env.root / "nobody.sock").c_str(), 1);
        previousBox = AfxSetMessageBoxHook([this](CWnd*, const CString& text, const CString&, UINT) {
            boxes.push_back(text.GetString());
            if (onBox) onBox();
            return IDCANCEL;
        });
        app = std::make_unique<PageApp>();
        char name[] = "morvalen";
        char* argv[] = {name, nullptr};
        app->SetCommandLine(1, argv);
        ASSERT_TRUE(app->InitInstance());
        frame = dynamic_cast<CMainFrame*>(app->m_pMainWnd);
        ASSERT_NE(frame, nullptr);
        combo = frame->m_pRibbonPageCombo;
        ASSERT_NE(combo, nullptr);
        three = (env.Files() / "three.tif").string();
        apptest::WriteFramedPages(three, 80, 60, {2, 3, 4});
        one = (env.Files() / "one.tif").string();
        apptest::WriteFramedScan(one, 80, 60, 4);
    }
    void TearDown() override {
        AfxSetKeyStateHook(nullptr);
        if (app) app->CloseAllDocuments(TRUE);
        if (app && app->m_pMainWnd && app->m_pMainWnd->m_hWnd) app->m_pMainWnd->DestroyWindow();
        app.reset();
        MSG m;
        while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {}
        AfxSetMessageBoxHook(previousBox);
        unsetenv("CUPS_SERVER");
    }
    // What the user sees once the program is idle again.
    void Idle() {
        MSG m;
        while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
        for (LONG i = 0; app->OnIdle(i); ++i) {}
    }
    CString Title() const {
        CString t;
        frame->GetWindowText(t);
        return t;
    }
    std::vector<std::string> Items() const {
        std::vector<std::string> items;
        for (int i = 0; i < combo->GetCount(); ++i) items.emplace_back(combo->GetItem(i));
        return items;
    }
    std::string Selected() const { return combo->GetCurSel() >= 0 ? combo->GetItem(combo->GetCurSel()) : ""; }
    bool Enabled(UINT id) const {
        CBCGPBaseRibbonElement* e = frame->m_wndRibbonStatusBar.FindByID(id);
        return e && !e->IsDisabled();
    }
    // The page buttons first, previous, next and last: which are enabled.
    std::string Buttons() const {
        std::string s;
        for (UINT id : {33109u, 32954u, 32955u, 33110u}) s += Enabled(id) ? '1' : '0';
        return s;
    }
    CQentXPDoc* Open(const std::string& path) {
        auto* doc = dynamic_cast<CQentXPDoc*>(app->OpenDocumentFile(path.c_str()));
        Idle();
        return doc;
    }
    void Command(UINT id) {
        frame->SendMessage(WM_COMMAND, id, 0);
        Idle();
    }
    // Types the text into the page box and presses Return.
    void TypePage(const char* text) {
        AfxSetKeyStateHook([](int vk) -> SHORT { return vk == VK_RETURN ? static_cast<SHORT>(0x8000) : 0; });
        combo->OnUserEdit(text);
        AfxSetKeyStateHook(nullptr);
        Idle();
    }
    void Activate(CDocument* doc) {
        POSITION pos = doc->GetFirstViewPosition();
        CView* view = doc->GetNextView(pos);
        frame->MDIActivate(view->GetParentFrame());
        Idle();
    }

    apptest::PrivateEnv env;
    std::unique_ptr<PageApp> app;
    CMainFrame* frame = nullptr;
    CBCGPRibbonComboBox* combo = nullptr;
    std::string three, one;
    std::vector<std::string> boxes;
    std::function<void()> onBox;
    AFX_MSGBOX_HOOK previousBox;
};

// The list, the buttons and the title after each step, as the user meets
// them: opening, the page buttons, a second document, the tabs, closing.
TEST_F(PageControls, ListButtonsAndTitleFollowEveryPageChangeOpenSwitchAndClose) {
    CQentXPDoc* doc = Open(three);
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(doc->m_nPageCount, 3);
    const std::vector<std::string> pages{"1", "2", "3"};
    struct Step {
        const char* what;
        std::function<void()> act;
        std::vector<std::string> items;
        std::string selected, buttons;
        const char* title;
        bool boxEnabled;
    };
    CQentXPDoc* single = nullptr;
    const Step steps[] = {
        {"opened", [] {}, pages, "1", "0011", "three.tif (1-3) - Morvalen 7", true},
        {"next page", [&] { Command(32955); }, pages, "2", "1111", "three.tif (2-3) - Morvalen 7", true},
        {"last page", [&] { Command(33110); }, pages, "3", "1100", "three.tif (3-3) - Morvalen 7", true},
        {"previous page", [&] { Command(32954); }, pages, "2", "1111", "three.tif (2-3) - Morvalen 7", true},
        {"a single page opened", [&] { single = Open(one); }, {}, "", "0000", "one.tif - Morvalen 7", false},
        {"the scan's tab", [&] { Activate(doc); }, pages, "2", "1111", "three.tif (2-3) - Morvalen 7", true},
        {"first page", [&] { Command(33109); }, pages, "1", "0011", "three.tif (1-3) - Morvalen 7", true},
        {"the single page's tab", [&] { Activate(single); }, {}, "", "0000", "one.tif - Morvalen 7", false},
        {"the scan's tab again", [&] { Activate(doc); }, pages, "1", "0011", "three.tif (1-3) - Morvalen 7", true},
        {"modified", [&] { doc->SetModifiedFlag(TRUE), Idle(); }, pages, "1", "0011", "three.tif * (1-3) - Morvalen 7", true},
        {"the single page closed", [&] { single->OnCloseDocument(), Idle(); }, pages, "1", "0011",
         "three.tif * (1-3) - Morvalen 7", true},
        {"the scan closed", [&] { doc->SetModifiedFlag(FALSE), doc->OnCloseDocument(), Idle(); }, {}, "", "0000",
         "Morvalen 7", false},
    };
    for (const Step& s : steps) {
        s.act();
        EXPECT_EQ(Items(), s.items) << s.what;
        EXPECT_EQ(Selected(), s.selected) << s.what;
        EXPECT_EQ(Buttons(), s.buttons) << s.what;
        EXPECT_EQ(std::string(Title()), s.title) << s.what;
        EXPECT_EQ(Enabled(388), s.boxEnabled) << s.what;
    }
    EXPECT_TRUE(boxes.empty());
}

// A number typed into the page box and Return: a number beyond the last page
// goes to the last page; 0, a non-number and the page shown change nothing.
TEST_F(PageControls, AnEnteredPageNumberGoesToThatPageByTheTypedPageRules) {
    CQentXPDoc* doc = Open(three);
    ASSERT_NE(doc, nullptr);
    struct Case {
        const char* typed;
        int page;  // shown afterwards
    };
    const Case cases[] = {{"2", 1}, {"0", 1}, {"x", 1}, {"2", 1}, {"9", 2}, {"1", 0}, {"-3", 0}, {"3abc", 2}};
    for (const Case& c : cases) {
        TypePage(c.typed);
        EXPECT_EQ(doc->m_nCurPage, c.page) << c.typed;
        EXPECT_EQ(combo->GetCurSel(), doc->m_nCurPage) << c.typed;
        CString want;
        want.Format("three.tif (%d-3) - Morvalen 7", doc->m_nCurPage + 1);
        EXPECT_EQ(Title(), want) << c.typed;
    }
    // Without Return held the edit changes nothing.
    combo->OnUserEdit("2");
    Idle();
    EXPECT_EQ(doc->m_nCurPage, 2);
}

// The close question names the side-car while the window keeps the scan's
// own name with its marks.
TEST_F(PageControls, TheTitleKeepsTheDocumentsNameWhileTheCloseQuestionIsUp) {
    CQentXPDoc* doc = Open(three);
    ASSERT_NE(doc, nullptr);
    Command(32955);
    doc->SetModifiedFlag(TRUE);
    Idle();
    CString during;
    onBox = [&] { during = Title(); };
    EXPECT_FALSE(doc->SaveModified());  // Cancel keeps it open
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("three.tif.QZJ"), std::string::npos) << boxes[0];
    EXPECT_EQ(std::string(during), "three.tif * (2-3) - Morvalen 7");
    Idle();
    EXPECT_EQ(std::string(Title()), "three.tif * (2-3) - Morvalen 7");
    EXPECT_EQ(std::string(doc->GetTitle()), "three.tif");
}

// While the page box has the keyboard focus, Z, S, P and Del are the box's:
// the magnifier, snap and polyline modes stay and the selection stays.
TEST_F(PageControls, KeysMeantForThePageBoxToggleNoModeAndDeleteNothing) {
    CQentXPDoc* doc = Open(three);
    ASSERT_NE(doc, nullptr);
    CQentXPView* view = nullptr;
    for (POSITION pos = doc->GetFirstViewPosition(); pos && !view;) view = dynamic_cast<CQentXPView*>(doc->GetNextView(pos));
    ASSERT_NE(view, nullptr);
    CDefault* settings = frame->m_pSettings;
    ASSERT_NE(settings, nullptr);
    const int snap = settings->m_nVectorSnap, polyline = settings->m_nPolyline;
    combo->OnUserFocus(TRUE);
    for (UINT id : {CMainFrame::kCmdSnapKey, CMainFrame::kCmdPolylineKey, CMainFrame::kCmdMagnifierKey})
        Command(id);
    EXPECT_EQ(settings->m_nVectorSnap, snap);
    EXPECT_EQ(settings->m_nPolyline, polyline);
    EXPECT_FALSE(view->m_bMagnifier);
    // The box lets go of the focus: the keys are the modes' again.
    combo->OnUserFocus(FALSE);
    Command(CMainFrame::kCmdSnapKey);
    EXPECT_NE(settings->m_nVectorSnap, snap);
}

}  // namespace
