// The view in a real window on a display: the sample drawing painted where
// the view maps it (the raster's ink, the page frame), read back from the
// screen, and a real wheel turn sent through the X server zooming about the
// cursor.
#include <gtest/gtest.h>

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

}  // namespace
