// The objects tab on a real display, driven with real clicks on the view:
// the frame's 100 ms timer shows the tab when a click selects an object and
// hides it when a click clears the selection; the tab, in front when the
// selection went, comes back in front when the selection returns with the
// next click and behind the tab in front when two clicks pass. The view
// keeps its place on the screen while the tab comes and goes.
#include <gtest/gtest.h>

#include <wx/ribbon/bar.h>
#include <wx/wx.h>
#undef _T

#include <functional>
#include <memory>
#include <string>

#include "app/mainframe.h"
#include "platform/display/display.h"
#include "raster/craster.h"
#include "tests/app/programframe_fixture.h"
#include "tests/platform/display/displaytest.h"
#include "tests/platform/display/xinput.h"
#include "vector/entityset.h"
#include "vector/entline.h"
#include "vector/tgraph.h"
#include "vector/vdb.h"
#include "view/qentxpview.h"
#include "view/tools/tool.h"

namespace {

class StopDisplay : public ::testing::Environment {
    void TearDown() override { MorvalenDisplayStop(); }
};
[[maybe_unused]] ::testing::Environment* const g_stopDisplay = ::testing::AddGlobalTestEnvironment(new StopDisplay);

class ObjectsTabOnScreen : public ProgramFrameTest {
protected:
    static void SetUpTestSuite() { Started() = MorvalenDisplayStart(0, nullptr); }
    static bool& Started() {
        static bool started = false;
        return started;
    }
    void SetUp() override {
        ASSERT_TRUE(Started()) << "no display: run under xvfb-run";
        ASSERT_TRUE(xinput::Available());
        ProgramFrameTest::SetUp();
        frame = new CMainFrame;
        frame->m_pSettings = settings.get();
        ASSERT_TRUE(frame->Create(nullptr, "Morvalen", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(20, 20, 1220, 820)));
        app_->m_pMainWnd = frame;
        frame->RecalcLayout();
        doc = dynamic_cast<CQentXPDoc*>(tpl->CreateNewDocument());
        doc->SetTitle("objects");
        doc->m_nKind = 1;
        if (!doc->m_pVdb) doc->m_pVdb = new CQZVdb;
        // A vector document's page: a raster without pixels of its size.
        doc->m_pRaster = new CRaster(1400, 800, 300);
        doc->m_pRaster->m_pOwnerDoc = doc;
        // Two long lines far apart: a click on the lower one selects it, a
        // click half way between them selects nothing.
        doc->m_pVdb->AddEntity(new CEntityLine(0, 0, 1000000, 0, RGB(0, 0, 0), 0, FALSE), nullptr);
        doc->m_pVdb->AddEntity(new CEntityLine(0, 600000, 1000000, 600000, RGB(0, 0, 0), 0, FALSE), nullptr);
        auto* child = dynamic_cast<CChildFrame*>(tpl->CreateNewFrame(doc, nullptr));
        ASSERT_NE(child, nullptr);
        tpl->InitialUpdateFrame(child, doc, TRUE);
        child->MDIMaximize();
        POSITION p = doc->GetFirstViewPosition();
        view = dynamic_cast<CQentXPView*>(doc->GetNextView(p));
        ASSERT_NE(view, nullptr);
        // Drawn at once (as the active view of a loaded document is).
        view->m_bFirstPaint = 0;
        view->m_bSuspended = 0;
        view->Invalidate();
        Pump(800);
        view->ZoomAll();
        view->Invalidate();
        delete view->m_pTool;
        view->m_pTool = CTool::CreateTool(1); // vector selection
        ASSERT_NE(view->m_pTool, nullptr);
        Pump(800);
        ASSERT_NE(view->m_pGraph, nullptr);
        ribbon = dynamic_cast<wxRibbonBar*>(MorvalenDisplayWindow(frame->m_wndRibbonBar.m_hWnd));
        ASSERT_NE(ribbon, nullptr);
    }
    void TearDown() override {
        xinput::MoveTo(1275, 1019);
        if (doc) {
            doc->SetModifiedFlag(FALSE);
            doc->OnCloseDocument();
        }
        app_->m_pMainWnd = nullptr;
        if (frame && frame->m_hWnd) frame->DestroyWindow();
        MorvalenDisplayPump(300);
        MSG m;
        while (::PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {}
        ProgramFrameTest::TearDown();
    }
    void Pump(DWORD ms) {
        MorvalenDisplayPump(ms);
        app_->OnIdle(0);
        MorvalenDisplayPump(50);
    }
    // A real click on the world point of the view, then time for a few ticks.
    void ClickWorld(int x, int y) {
        const CPoint device = view->m_pGraph->WorldToDevice(x, y);
        const wxPoint origin = MorvalenDisplayWindow(view->m_hWnd)->GetScreenPosition();
        xinput::Click(origin.x + device.x, origin.y + device.y, 60);
        Pump(600);
    }
    void ClickObject() { ClickWorld(500000, 0); }
    void ClickEmpty() { ClickWorld(500000, 300000); }
    bool Selected() const {
        CEntitySet* set = doc->m_pVdb->GetSelection();
        return set && set->GetCount() > 0;
    }
    // What the screen's ribbon shows: whether the tab "Objects" is there and
    // which tab is in front.
    bool ObjectsTabOnRibbon() const {
        for (size_t i = 0; i < ribbon->GetPageCount(); ++i)
            if (ribbon->GetPage(static_cast<int>(i))->GetLabel() == "Objects" && ribbon->IsPageShown(i)) return true;
        return false;
    }
    std::string FrontTab() const {
        const int active = ribbon->GetActivePage();
        return active >= 0 ? ribbon->GetPage(active)->GetLabel().ToStdString() : "";
    }

    CMainFrame* frame = nullptr; // deletes itself when destroyed
    CQentXPDoc* doc = nullptr;
    CQentXPView* view = nullptr;
    wxRibbonBar* ribbon = nullptr;
};

TEST_F(ObjectsTabOnScreen, TheTabFollowsTheSelectionAndComesBackInFrontWithinOneClick) {
    struct Case {
        int clicksBefore; // clicks on empty space before the object is clicked again
        bool inFront;
    };
    for (const Case c : {Case{0, true}, Case{1, false}}) {
        ClickObject();
        ASSERT_TRUE(Selected()) << c.clicksBefore;
        EXPECT_TRUE(ObjectsTabOnRibbon()) << c.clicksBefore;
        const std::string other = FrontTab();
        EXPECT_NE(other, "Objects") << "a first selection leaves the tab behind";
        // The tab brought to the front, as a click on it does.
        frame->m_wndRibbonBar.SetActiveCategory(frame->m_pContextTab);
        Pump(400);
        ASSERT_EQ(FrontTab(), "Objects");

        ClickEmpty();
        ASSERT_FALSE(Selected()) << c.clicksBefore;
        EXPECT_FALSE(ObjectsTabOnRibbon()) << c.clicksBefore;
        EXPECT_EQ(frame->m_nContextCounter, 2);
        for (int i = 0; i < c.clicksBefore; ++i) ClickEmpty();
        ClickObject();
        ASSERT_TRUE(Selected()) << c.clicksBefore;
        EXPECT_TRUE(ObjectsTabOnRibbon()) << c.clicksBefore;
        EXPECT_EQ(FrontTab() == "Objects", c.inFront) << c.clicksBefore << " click(s) passed; in front: " << FrontTab();
        if (!c.inFront) {
            EXPECT_EQ(FrontTab(), other);
        }

        // Cleared with another tab in front: the tab hides and stays behind
        // when the next selection comes.
        frame->m_wndRibbonBar.SetActiveCategory(frame->m_wndRibbonBar.GetCategory(0));
        Pump(300);
        ClickEmpty();
        ASSERT_FALSE(Selected());
        EXPECT_FALSE(ObjectsTabOnRibbon());
        EXPECT_EQ(frame->m_nContextCounter, 0);
    }
}

TEST_F(ObjectsTabOnScreen, TheViewKeepsItsPlaceOnTheScreenWhileTheTabComesAndGoes) {
    wxWindow* native = MorvalenDisplayWindow(view->m_hWnd);
    ASSERT_NE(native, nullptr);
    const wxRect place = native->GetScreenRect();
    CRect bar;
    frame->m_wndRibbonBar.GetWindowRect(&bar);
    struct Step {
        const char* what;
        std::function<void()> act;
        bool tab;
    };
    const Step steps[] = {
        {"selected", [&] { ClickObject(); }, true},
        {"the tab in front", [&] { frame->m_wndRibbonBar.SetActiveCategory(frame->m_pContextTab); Pump(400); }, true},
        {"cleared", [&] { ClickEmpty(); }, false},
        {"selected again", [&] { ClickObject(); }, true},
        {"cleared behind another tab", [&] {
             frame->m_wndRibbonBar.SetActiveCategory(frame->m_wndRibbonBar.GetCategory(0));
             Pump(300);
             ClickEmpty();
         }, false},
    };
    for (const Step& s : steps) {
        s.act();
        ASSERT_EQ(ObjectsTabOnRibbon(), s.tab) << s.what;
        const wxRect now = native->GetScreenRect();
        EXPECT_EQ(now.GetPosition(), place.GetPosition()) << s.what;
        EXPECT_EQ(now.GetSize(), place.GetSize()) << s.what;
        CRect r;
        frame->m_wndRibbonBar.GetWindowRect(&r);
        EXPECT_EQ(r.Height(), bar.Height()) << s.what;
    }
}

} // namespace
