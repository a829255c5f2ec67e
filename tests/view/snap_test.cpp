// The Shift constraint of a second point and the snap mark.
#include "raster/craster.h"
#include "tests/view/viewtest.h"
#include "vector/vdb.h"

namespace {

// Two parts of CTool are checked without mouse input. OrthoPoint is a plain calculation run over a
// table of end points, while DrawSnapMark is judged by the point the tool remembers after each
// call. Only the second needs a view, which Open builds over a document with a raster and a vector
// database.
TEST(OrthoPointTest, ShiftPutsTheEndOnTheVerticalOrHorizontalThroughTheStart) {
    struct Case {
        const char* name;
        CPoint end;
        UINT flags;
        // From the start (100, 100), the end (103, 130) has deltas 3 and 30, so x becomes 100;
        // (130, 97) has 30 and 3, so y does. In the last case the x delta is -2147483747, which a
        // 32-bit int cannot hold.
        CPoint expected;
    } cases[] = {
        {"no Shift: unchanged", {110, 90}, MK_CONTROL, {110, 90}},
        {"equal deltas: vertical", {110, 90}, MK_SHIFT, {100, 90}},
        {"steeper: vertical", {103, 130}, MK_SHIFT, {100, 130}},
        {"flatter: horizontal", {130, 97}, MK_SHIFT | MK_LBUTTON, {130, 100}},
        {"to the left and down: horizontal", {60, 110}, MK_SHIFT, {60, 100}},
        {"the start itself", {100, 100}, MK_SHIFT, {100, 100}},
        {"deltas beyond 32 bits", {-2147483647, 2147483647}, MK_SHIFT, {-2147483647, 100}},
    };
    for (const Case& c : cases) EXPECT_EQ(CTool::OrthoPoint(CPoint(100, 100), c.end, c.flags), c.expected) << c.name;
}

class SnapMarkTest : public ViewTest {
protected:
    void TearDown() override {
        // Destroyed while the document member still exists, as the view is attached to it.
        if (frame && ::IsWindow(frame->m_hWnd)) frame->DestroyWindow();
    }
    CQentXPView* Open() {
        // The document is a member of the fixture, so it must not delete itself when its last view
        // closes.
        doc.m_bAutoDelete = FALSE;
        doc.m_pVdb = new CQZVdb;
        doc.m_pRaster = new CRaster(300, 0, 200, 150, 0, 0);
        doc.m_nKind = 2;
        frame = new CFrameWnd;
        EXPECT_TRUE(frame->Create(nullptr, "View", WS_OVERLAPPEDWINDOW, CRect(0, 0, 500, 400)));
        CCreateContext ctx;
        ctx.m_pNewViewClass = RUNTIME_CLASS(CQentXPView);
        ctx.m_pCurrentDoc = &doc;
        view = dynamic_cast<CQentXPView*>(frame->CreateView(&ctx));
        EXPECT_NE(view, nullptr);
        view->MoveWindow(0, 0, 400, 300, FALSE);
        return view;
    }
    CQentXPDoc doc;
    CFrameWnd* frame = nullptr;
    CQentXPView* view = nullptr;
};

TEST_F(SnapMarkTest, TheMarkIsRememberedUntilRemovedAndNeverDrawnAtTheOrigin) {
    CTool tool;
    tool.DrawSnapMark(30, 40);   // no view yet: nothing
    // (0, 0) stands for no mark, so a mark at the origin cannot be told from none.
    EXPECT_EQ(tool.m_ptLastSnapMark, CPoint(0, 0));
    tool.m_pView = Open();
    tool.DrawSnapMark(30, 40);
    EXPECT_EQ(tool.m_ptLastSnapMark, CPoint(30, 40));
    tool.DrawSnapMark(-1, -1);
    EXPECT_EQ(tool.m_ptLastSnapMark, CPoint(0, 0));
    tool.DrawSnapMark(0, 0);
    EXPECT_EQ(tool.m_ptLastSnapMark, CPoint(0, 0));
    tool.DrawSnapMark(-1, -1);   // removing no mark draws nothing
    EXPECT_EQ(tool.m_ptLastSnapMark, CPoint(0, 0));
}

}  // namespace
