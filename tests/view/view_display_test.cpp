// The view in a real window on a display: the sample drawing painted where
// the view maps it (the raster's ink, the page frame), read back from the
// screen, and a real wheel turn sent through the X server zooming about the
// cursor; its scroll bars beside the client area, a drag of a thumb and a
// click in a trough scrolling the drawing, a bar that cannot scroll greyed.
#include <gtest/gtest.h>

#include <wx/scrolbar.h>
#include <wx/wx.h>
#undef _T

#include <memory>

#include "raster/craster.h"
#include "vector/tgraph.h"
#include "vector/vdb.h"
// (the X headers last: their macros would rename the program's own names)
#include "tests/view/viewonscreen.h"

namespace {

class StopDisplay : public ::testing::Environment {
    void TearDown() override { MorvalenDisplayStop(); }
};
[[maybe_unused]] ::testing::Environment* const g_stopDisplay = ::testing::AddGlobalTestEnvironment(new StopDisplay);

constexpr uint32_t kFrameRgb = 0xC6C6C6;

class SampleViewOnScreen : public DocViewOnScreen {
protected:
    void SetUp() override {
        DocViewOnScreen::SetUp();
        ASSERT_TRUE(xinput::Available()) << "the X server has no test extension";
        doc.m_bAutoDelete = FALSE;
        ASSERT_TRUE(doc.OnOpenDocument(MORVALEN_SAMPLE)) << MORVALEN_SAMPLE;
        ASSERT_NE(doc.m_pRaster, nullptr);
        ASSERT_TRUE(doc.m_pRaster->IsLoaded());
        ShowDocument("Sample");
    }
    // The view's client area on the screen, the pointer away from the view.
    screenshot::Shot Grab() {
        xinput::MoveTo(1275, 1019);
        MorvalenDisplayPump(300);
        return DocViewOnScreen::Grab();
    }
    CRect DevicePage() {
        const CRect w = view->GetRasterWorldRect();
        CRect r(view->m_pGraph->WorldToDevice(w.left, w.top), view->m_pGraph->WorldToDevice(w.right, w.bottom));
        r.NormalizeRect();
        return r;
    }
};

TEST_F(SampleViewOnScreen, TheSampleShowsItsInkAndItsPageFrameWhereTheViewPutThem) {
    // Somewhat zoomed out, so that the frame lies inside the window.
    CRect around = view->GetRasterWorldRect();
    around.InflateRect(around.Width() / 8, around.Height() / 8);
    view->m_rcVisible = around;
    view->UpdateScrollBars(FALSE);
    view->RedrawNow();
    const screenshot::Shot shot = Grab();
    const wxPoint o = native->GetScreenPosition();
    const CRect page = DevicePage();
    CRect client;
    view->GetClientRect(&client);
    ASSERT_GT(page.left, 3);
    ASSERT_LT(page.right, client.right - 3);
    // The grey frame 2 pixels outside the page on all four sides.
    const CPoint mid = page.CenterPoint();
    const CPoint frameAt[] = {{page.left - 2, mid.y}, {page.right + 1, mid.y}, {mid.x, page.top - 2},
                              {mid.x, page.bottom + 1}};
    for (const CPoint& p : frameAt) EXPECT_EQ(shot.At(o.x + p.x, o.y + p.y), kFrameRgb) << p.x << ", " << p.y;
    // The raster's ink: where a device pixel covers mostly ink the screen is
    // dark, where it covers none of it (and no markup) it is white.
    int dark = 0, inked = 0, blank = 0, white = 0;
    CRaster* raster = doc.m_pRaster;
    for (int y = page.top + 1; y < page.bottom - 1; y += 3)
        for (int x = page.left + 1; x < page.right - 1; x += 3) {
            const CPoint a = view->m_pGraph->DeviceToPixel(x, y, TRUE), b = view->m_pGraph->DeviceToPixel(x + 1, y + 1, TRUE);
            int ink = 0, all = 0;
            for (int py = a.y; py < b.y; ++py)
                for (int px = a.x; px < b.x; ++px, ++all) ink += raster->GetPixelColor(px, py) == RGB(0, 0, 0);
            if (all == 0) continue;
            const uint32_t seen = shot.At(o.x + x, o.y + y);
            if (ink * 2 > all) {
                ++inked;
                dark += ((seen >> 8) & 0xFF) < 0x90;
            } else if (ink == 0) {
                ++blank;
                white += seen == 0xFFFFFF;
            }
        }
    ASSERT_GT(inked, 20) << "the sample holds no ink where it was looked for";
    EXPECT_GE(dark, inked * 9 / 10) << dark << " of " << inked;
    EXPECT_GE(white, blank * 9 / 10) << white << " of " << blank;
    // Outside the frame the empty background.
    EXPECT_EQ(shot.At(o.x + 1, o.y + 1), 0xF0F0F0u);
}

TEST_F(SampleViewOnScreen, ARealWheelTurnZoomsAboutTheCursor) {
    view->ZoomAll(TRUE);
    MorvalenDisplayPump(300);
    const screenshot::Shot before = Grab();
    const CRect visible = view->m_rcVisible;
    const wxPoint o = native->GetScreenPosition();
    const CPoint at(300, 200);
    const CPoint world = view->m_pGraph->DeviceToWorld(at.x, at.y);
    WheelAt(o.x + at.x, o.y + at.y, true);
    MorvalenDisplayPump(600);
    EXPECT_EQ(view->m_rcVisible.Width(), visible.Width() - 2 * static_cast<int>(visible.Width() * 0.1));
    const CPoint now = view->m_pGraph->DeviceToWorld(at.x, at.y);
    EXPECT_NEAR(now.x, world.x, 2 * view->m_pGraph->m_nScaleX);
    EXPECT_NEAR(now.y, world.y, 2 * view->m_pGraph->m_nScaleY);
    const screenshot::Shot after = Grab();
    size_t differ = 0;
    for (size_t i = 0; i < before.px.size() && i < after.px.size(); ++i) differ += before.px[i] != after.px[i];
    EXPECT_GT(differ, before.px.size() / 20) << "the screen did not change";
    // And back: a backward turn widens the view again.
    WheelAt(o.x + at.x, o.y + at.y, false);
    MorvalenDisplayPump(600);
    EXPECT_GT(view->m_rcVisible.Width(), visible.Width() - 2 * static_cast<int>(visible.Width() * 0.1));
}

// The native bar the view shows for SB_HORZ or SB_VERT (null when none).
wxScrollBar* NativeBar(wxWindow* native, int bar) {
    for (wxWindow* c : native->GetChildren())
        if (auto* sb = dynamic_cast<wxScrollBar*>(c); sb && sb->IsVertical() == (bar == SB_VERT)) return sb;
    return nullptr;
}

// The share of the pixels of b that show what a showed moved by (dx, dy).
double MovedAlike(const screenshot::Shot& a, const screenshot::Shot& b, int dx, int dy) {
    size_t same = 0, all = 0;
    for (int y = std::max(0, dy); y < b.h && y - dy < a.h; ++y)
        for (int x = std::max(0, dx); x < b.w && x - dx < a.w; ++x, ++all)
            same += b.px[size_t(y) * b.w + x] == a.px[size_t(y - dy) * a.w + (x - dx)];
    return all ? double(same) / double(all) : 0;
}

TEST_F(SampleViewOnScreen, TheScrollBarsStandBesideTheViewAndAThumbDraggedOrATroughClickedScrollsTheDrawing) {
    // A quarter of the page in the middle: both bars can scroll.
    const CRect page = view->GetRasterWorldRect();
    view->m_rcVisible = CRect(page.left + page.Width() * 3 / 8, page.top + page.Height() * 3 / 8,
                              page.left + page.Width() * 5 / 8, page.top + page.Height() * 5 / 8);
    view->UpdateScrollBars(FALSE);
    view->RedrawNow();
    MorvalenDisplayPump(300);
    wxScrollBar* bars[2] = {NativeBar(native, SB_HORZ), NativeBar(native, SB_VERT)};
    for (int bar : {SB_HORZ, SB_VERT}) {
        ASSERT_NE(bars[bar], nullptr) << bar;
        EXPECT_TRUE(bars[bar]->IsShownOnScreen()) << bar;
        EXPECT_TRUE(bars[bar]->IsEnabled()) << bar;
        // Where the framework says the bar is, beside the client area.
        SCROLLBARINFO sbi;
        ASSERT_TRUE(view->GetScrollBarInfo(bar == SB_HORZ ? OBJID_HSCROLL : OBJID_VSCROLL, &sbi));
        const CRect want(sbi.rcScrollBar);
        const wxRect got = bars[bar]->GetScreenRect();
        EXPECT_EQ(CRect(got.x, got.y, got.x + got.width, got.y + got.height), want) << bar;
        EXPECT_GT(want.Width(), 0);
        EXPECT_GT(want.Height(), 0);
    }
    CRect client;
    view->GetClientRect(&client);
    EXPECT_EQ(client.Width(), native->GetSize().x - bars[SB_VERT]->GetSize().x);
    EXPECT_EQ(client.Height(), native->GetSize().y - bars[SB_HORZ]->GetSize().y);

    // The vertical thumb pressed where it is shown and dragged down: the
    // drawing moves up by the distance the view moved.
    const screenshot::Shot before = Grab();
    const CRect visible = view->m_rcVisible;
    SCROLLINFO si{};
    si.fMask = SIF_ALL;
    view->GetScrollInfo(SB_VERT, &si);
    const wxRect vr = bars[SB_VERT]->GetScreenRect();
    const double range = si.nMax - si.nMin + 1;
    const int thumbY = vr.y + int(vr.height * (si.nPos - si.nMin + si.nPage / 2.0) / range);
    Display* d = xinput::Connection();
    xinput::MoveTo(vr.x + vr.width / 2, thumbY);
    MorvalenDisplayPump(100);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XSync(d, False);
    MorvalenDisplayPump(100);
    for (int i = 1; i <= 8; ++i) {
        xinput::MoveTo(vr.x + vr.width / 2, thumbY + 5 * i);
        MorvalenDisplayPump(40);
    }
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XSync(d, False);
    MorvalenDisplayPump(300);
    ASSERT_GT(view->m_rcVisible.top, visible.top) << "the drag did not scroll";
    EXPECT_EQ(view->m_rcVisible.left, visible.left);
    EXPECT_EQ(view->m_rcVisible.Height(), visible.Height());
    // The thumb stays where it was let go, and the framework has it there too.
    view->GetScrollInfo(SB_VERT, &si);
    EXPECT_NEAR(bars[SB_VERT]->GetThumbPosition(), si.nPos - si.nMin, 1);
    const screenshot::Shot dragged = Grab();
    const int dy = static_cast<int>(std::lround(double(view->m_rcVisible.top - visible.top) / view->m_pGraph->m_nScaleY));
    ASSERT_GT(dy, 0);
    EXPECT_GT(MovedAlike(before, dragged, 0, -dy), 0.97) << "the drawing did not move up by " << dy;
    EXPECT_LT(MovedAlike(before, dragged, 0, 0), 0.97) << "the drawing stayed";

    // A click in the horizontal trough right of the thumb scrolls right.
    const CRect across = view->m_rcVisible;
    const wxRect hr = bars[SB_HORZ]->GetScreenRect();
    xinput::Click(hr.x + hr.width - 20, hr.y + hr.height / 2);
    MorvalenDisplayPump(400);
    EXPECT_GT(view->m_rcVisible.left, across.left) << "the click did not scroll";
    EXPECT_EQ(view->m_rcVisible.top, across.top);

    // Far out the view shows more than the bars' range: they stay, greyed,
    // and a click on them changes nothing.
    CRect far = page;
    far.InflateRect(page.Width() * 3, page.Height() * 3);
    view->m_rcVisible = far;
    view->UpdateScrollBars(FALSE);
    view->RedrawNow();
    MorvalenDisplayPump(300);
    const CRect out = view->m_rcVisible;
    for (int bar : {SB_HORZ, SB_VERT}) {
        EXPECT_TRUE(bars[bar]->IsShownOnScreen()) << bar;
        EXPECT_FALSE(bars[bar]->IsEnabled()) << bar;
        const wxRect r = bars[bar]->GetScreenRect();
        xinput::Click(r.x + r.width - 4, r.y + r.height - 4);
        MorvalenDisplayPump(300);
        EXPECT_EQ(view->m_rcVisible, out) << bar;
    }
}

}  // namespace
