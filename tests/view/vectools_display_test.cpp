// The selection band, the move-side cursors and the freehand stroke on a
// real display, driven with real pointer input through the X server and read
// back from the screen.
#include <algorithm>

#include "raster/craster.h"
#include "tests/view/viewtest.h"
#include "vector/entityset.h"
#include "vector/entline.h"
#include "vector/entpoly.h"
#include "vector/tgraph.h"
#include "vector/undo.h"
#include "vector/vdb.h"
#include "vector/vglobals.h"
#include "view/tools/cursors.h"
#include "view/tools/vecarrow.h"
#include "view/tools/vecmarkup.h"
// (the X headers last: their macros would rename the project's names)
#include "tests/view/screeninput.h"

namespace {

constexpr int kMm = 10000;   // one device pixel shows one millimetre

class VecToolsOnScreen : public ScreenInputTest {
protected:
    void SetUp() override {
        ScreenInputTest::SetUp();
        ASSERT_TRUE(xinput::Available()) << "the X server has no test extension";
        doc.m_bAutoDelete = FALSE;
        doc.m_pVdb = new CQZVdb;
        doc.m_pRaster = new CRaster(800, 600, 254);
        doc.m_nKind = 1;
        g_pActiveDoc = &doc;
        ShowView(doc, frame);
        if (HasFatalFailure()) return;
        ASSERT_NE(view->m_pGraph, nullptr);
        view->m_rcVisible = CRect(0, 0, 800 * kMm, 600 * kMm);
        view->UpdateScrollBars(FALSE);
        view->RedrawNow();
        MorvalenDisplayPump(300);
    }
    void TearDown() override {
        xinput::MoveTo(1275, 1019);
        if (frame && ::IsWindow(frame->m_hWnd)) frame->DestroyWindow();
        MorvalenDisplayPump(300);
        ClearUndoList(&doc);
        g_pActiveDoc = nullptr;
    }
    // The screen after a full repaint of the view without any feedback.
    Shot Repainted() {
        view->RedrawNow();
        MorvalenDisplayPump(200);
        return Screen();
    }
    CPoint Dev(int xmm, int ymm) const { return view->m_pGraph->WorldToDevice(xmm * kMm, ymm * kMm); }
    CTestViewHost host;
    ScopedViewHost hostScope{&host};
    CQentXPDoc doc;
    CFrameWnd* frame = nullptr;
};

TEST_F(VecToolsOnScreen, ABandDraggedWithRealInputSelectsWhatLiesInsideAndLeavesNoXorPixel) {
    CQZVdb* vdb = doc.m_pVdb;
    POSITION inside = vdb->AddLine(200 * kMm, 200 * kMm, 300 * kMm, 200 * kMm, FALSE, nullptr);
    POSITION across = vdb->AddLine(250 * kMm, 300 * kMm, 600 * kMm, 300 * kMm, FALSE, nullptr);
    view->SetTool(kToolVecArrow);
    const Shot before = Repainted();
    const CPoint a = Dev(150, 150), b = Dev(400, 350);
    MoveTo(a);
    Button(true);
    for (int i = 1; i <= 4; ++i) MoveTo(a + CSize((b.x - a.x) * i / 4, (b.y - a.y) * i / 4));
    const std::vector<CPoint> band = Differences(before, Screen());
    EXPECT_GT(band.size(), 100u) << "the band is on the screen while dragging";
    Button(false);
    ASSERT_NE(vdb->GetSelection(), nullptr);
    EXPECT_EQ(vdb->GetSelection()->GetCount(), 1);
    EXPECT_TRUE(vdb->GetSelection()->IsMember(inside));
    EXPECT_FALSE(vdb->GetSelection()->IsMember(across));
    // What is on the screen now is what a full repaint shows: no band pixel
    // is left behind.
    const Shot after = Screen();
    EXPECT_TRUE(Differences(after, Repainted()).empty());
    EXPECT_FALSE(Differences(before, after).empty()) << "the selected line shows its highlight";
}

// Move-side mode by real clicks on a square polyline: over a horizontal side
// the server shows the vertical double arrow, over a vertical side the
// horizontal one, both at their hot spot (15, 15).
TEST_F(VecToolsOnScreen, MoveSideShowsTheDoubleArrowAcrossTheSideUnderTheCursor) {
    ASSERT_GT(RegisterToolCursorIcons(MORVALEN_TEST_DATA "/../../res/cursors"), 0);
    CQZVdb* vdb = doc.m_pVdb;
    vdb->BeginPolyline(1, -2, 0, static_cast<COLORREF>(-1), 0xFFFF, 0, static_cast<COLORREF>(-1), 0, 0);
    const CPoint c[4] = {{100, 100}, {300, 100}, {300, 300}, {100, 300}};
    for (int i = 0; i < 4; ++i)
        vdb->AddEntity(new CEntityLine(c[i].x * kMm, c[i].y * kMm, c[(i + 1) % 4].x * kMm, c[(i + 1) % 4].y * kMm,
                                       static_cast<COLORREF>(-1), 0, 0),
                       nullptr);
    vdb->EndPolyline();
    view->SetTool(kToolVecArrow);
    Repainted();
    const CPoint top = Dev(200, 100), right = Dev(300, 200);
    for (int click = 0; click < 2; ++click) { // select, then switch move-side on
        MoveTo(top);
        Button(true);
        Button(false);
        MorvalenDisplayPump(700); // apart, not a double click
    }
    ASSERT_TRUE(vdb->m_bSegmentPick);
    // The spread of the cursor's opaque pixels across and along x.
    auto spread = [](const ServerCursor& s, bool alongX) {
        int lo = 99, hi = -1;
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x)
                if ((s.px[static_cast<size_t>(y) * s.width + x] >> 24) != 0) {
                    lo = std::min(lo, alongX ? x : y);
                    hi = std::max(hi, alongX ? x : y);
                }
        return hi - lo;
    };
    struct Case {
        CPoint at, wiggle;
        bool vertical; // the arrow shown
    } cases[] = {{top, {202, 100}, true}, {right, {300, 202}, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.vertical ? "over the top side" : "over the right side");
        MoveTo(k.at);
        MoveTo(Dev(k.wiggle.x, k.wiggle.y));
        ServerCursor shown;
        const auto ready = [&] {
            return ReadServerCursor(&shown) && shown.xhot == 15 && shown.yhot == 15 &&
                   (spread(shown, false) > spread(shown, true)) == k.vertical;
        };
        EXPECT_TRUE(WaitFor(ready));
        ASSERT_EQ(shown.width, 32);
        EXPECT_GT(std::max(spread(shown, true), spread(shown, false)), 18); // a long double arrow
    }
}

TEST_F(VecToolsOnScreen, ARealFreehandStrokeShowsThePolyline) {
    view->SetTool(kToolFreehand);
    const Shot before = Repainted();
    const CPoint path[] = {{200, 200}, {240, 220}, {280, 200}, {320, 240}, {360, 200}};
    MoveTo(path[0]);
    Button(true);
    for (size_t i = 1; i < std::size(path); ++i) MoveTo(path[i]);
    Button(false);
    CObList* list = doc.m_pVdb->GetEntityList();
    ASSERT_EQ(list->GetCount(), 1);
    auto* poly = dynamic_cast<CEntityPolyline*>(list->GetHead());
    ASSERT_NE(poly, nullptr);
    EXPECT_TRUE(poly->m_bFreehand);
    EXPECT_EQ(poly->GetSegmentCount(), int(std::size(path)) - 1);
    // The stroke shows after the repaint, along its path.
    const Shot after = Screen();
    EXPECT_TRUE(Differences(after, Repainted()).empty());
    const std::vector<CPoint> drawn = Differences(before, after);
    ASSERT_GT(drawn.size(), 100u);
    for (const CPoint& p : drawn) {
        ASSERT_GE(p.x, 196);
        ASSERT_LE(p.x, 364);
        ASSERT_GE(p.y, 196);
        ASSERT_LE(p.y, 244);
    }
}

}  // namespace
