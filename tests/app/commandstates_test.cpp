// The ribbon's command states as the main frame's idle update leaves them,
// through any sequence of opening, switching and closing documents: the
// states of one document must not linger into the next, nor those of the
// empty frame into the first document.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/mainframe.h"
#include "raster/craster.h"
#include "tests/app/programframe_fixture.h"
#include "vector/vdb.h"
#include "view/tools/tool.h"

namespace {

class CommandStates : public ProgramFrameTest {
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
    // A raster scan (kind 2) or a markup drawing without raster (kind 1), in
    // its own window, active.
    CQentXPDoc* Open(int kind, const char* title) {
        auto* doc = dynamic_cast<CQentXPDoc*>(tpl->CreateNewDocument());
        doc->SetTitle(title);
        doc->m_nKind = kind;
        doc->m_pVdb = new CQZVdb;
        if (kind == 2) doc->m_pRaster = new CRaster(300, 0, 64, 48, 0, 0);
        auto* child = dynamic_cast<CChildFrame*>(tpl->CreateNewFrame(doc, nullptr));
        EXPECT_NE(child, nullptr);
        if (child) tpl->InitialUpdateFrame(child, doc, TRUE);
        return doc;
    }
    static CQentXPView* ViewOf(CDocument* doc) {
        POSITION p = doc->GetFirstViewPosition();
        return dynamic_cast<CQentXPView*>(doc->GetNextView(p));
    }
    // One idle pass of the program, as after every batch of messages.
    void Idle() { app_->OnIdle(0); }
    // Whether every ribbon element of the command is enabled; -1 when the
    // elements disagree or there is none.
    int Enabled(UINT id) const {
        std::vector<CBCGPBaseRibbonElement*> elements;
        frame->m_wndRibbonBar.GetElementsByID(id, elements);
        if (elements.empty()) return -1;
        const bool on = !elements.front()->IsDisabled();
        for (auto* e : elements)
            if (!e->IsDisabled() != on) return -1;
        return on ? 1 : 0;
    }
    CMainFrame* frame = nullptr;
};

// The commands of the Start and Tools tabs, their state on a raster scan and
// on a markup drawing without raster or entities. Without a document every
// one is disabled.
struct StateCase {
    UINT id;
    const char* name;
    int onRaster;
    int onDrawing;
};
constexpr StateCase kCases[] = {
    {32795, "Select Area", 1, 1},
    {32820, "Layer", 1, 1},
    {10207, "Freehand", 1, 1},
    {33074, "Lines or Polylines", 1, 1},
    {32804, "Vector arc", 1, 1},
    {32805, "Vector bezier", 1, 1},
    {10212, "Rectangle (markup)", 1, 1},
    {32980, "Arrow", 1, 1},
    {32803, "Circle 3P", 1, 1},
    {32979, "Cloud", 1, 1},
    {32988, "Speech bubble", 1, 1},
    {32891, "Text", 1, 1},
    {32989, "Star 1", 1, 1},
    {32990, "Star 2", 1, 1},
    {32969, "Set Scale", 1, 1},
    {32965, "Check Scale", 1, 1},
    {32966, "Measure Length", 1, 1},
    {32983, "Auto", 1, 1},
    {32973, "Polygon", 1, 1},
    {32925, "Rectangle (measure)", 1, 1},
    {33197, "Height", 1, 1},
    {33199, "Check", 1, 1},
    {33203, "Angle", 1, 1},
    {32778, "Zoom Window", 1, 1},
    {32780, "Zoom All", 1, 1},
    {32777, "Filled objects", 1, 1},
    {32797, "Raster pen", 1, 0},
    {32799, "Raster lines", 1, 0},
    {32798, "Raster eraser", 1, 0},
    {32874, "Change size", 1, 0},
    {32793, "Vectorizing", 1, 0},
    {32919, "Character Recognition", 1, 0},
    {32886, "Horizontal", 0, 0},
    {32887, "Vertical", 0, 0},
    {32786, "Orthogonal", 0, 0},
    {33022, "Rasterize Objects", 0, 0},
    {33082, "3D Orbit", 0, 0},
};

TEST_F(CommandStates, EveryCommandFollowsTheActiveDocumentThroughOpenSwitchAndClose) {
    enum Column { kNone, kRaster, kDrawing };
    auto expect = [&](Column column, const std::string& step) {
        for (const StateCase& c : kCases) {
            const int want = column == kNone ? 0 : column == kRaster ? c.onRaster : c.onDrawing;
            EXPECT_EQ(Enabled(c.id), want) << c.name << " (" << c.id << ") " << step;
        }
    };
    // A start without a file.
    Idle();
    expect(kNone, "at a start without a file");
    Open(2, "scan.tif");
    Idle();
    expect(kRaster, "after opening a scan");
    Open(1, "plan.qzj");
    Idle();
    expect(kDrawing, "after opening a drawing");
    ASSERT_NE(frame->m_pMDITabs, nullptr);
    frame->m_pMDITabs->OnClickTab(0);
    Idle();
    expect(kRaster, "after switching back to the scan");
    frame->m_pMDITabs->OnClickTab(1);
    frame->m_pMDITabs->OnCloseTab(1);
    Idle();
    expect(kRaster, "after closing the drawing");
    frame->m_pMDITabs->OnCloseTab(0);
    Idle();
    ASSERT_EQ(tpl->GetFirstDocPosition(), nullptr);
    expect(kNone, "after closing the last document");
    Open(2, "scan.tif");
    Idle();
    expect(kRaster, "after opening the scan again");
}

// A click on a tool of the ribbon after a start without a file picks that
// tool in the view (a disabled button would leave the previous tool, and a
// drag on the page would zoom).
TEST_F(CommandStates, AToolButtonClickedAfterAStartWithoutAFilePicksItsTool) {
    Idle();
    CQentXPDoc* doc = Open(2, "scan.tif");
    Idle();
    CQentXPView* view = ViewOf(doc);
    ASSERT_NE(view, nullptr);
    struct Click {
        UINT id;
        int tool;
    };
    for (const Click& c : {Click{32925, 29}, Click{32966, 34}, Click{32973, 31}, Click{32795, 7}, Click{10212, 26}}) {
        frame->m_wndRibbonBar.ClickElement(c.id);
        Idle();
        EXPECT_EQ(view->GetTool()->GetToolId(), c.tool) << c.id;
        // The same button again goes back to the plain tool.
        frame->m_wndRibbonBar.ClickElement(c.id);
        Idle();
        EXPECT_EQ(view->GetTool()->GetToolId(), 0) << c.id;
    }
}

}  // namespace
