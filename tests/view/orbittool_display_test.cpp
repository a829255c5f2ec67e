// The 3D orbit tool in a real window on a display: the view shows the model
// through OpenGL, a real drag turns it and a real wheel notch zooms about the
// point under the pointer, read back from the screen.
#include <cmath>
#include <cstdlib>
#include <memory>

#include "cadexchange/ddentity.h"
#include "cadexchange/tdwg.h"
#include "raster/craster.h"
#include "tests/view/viewtest.h"
#include "vector/vdb.h"
#include "view/tools/orbittool.h"
// (the X headers last: their macros would rename the project's names)
#include "tests/view/screeninput.h"

namespace {

class StopDisplay : public ::testing::Environment {
    void TearDown() override { MorvalenDisplayStop(); }
};
[[maybe_unused]] ::testing::Environment* const g_stopDisplay = ::testing::AddGlobalTestEnvironment(new StopDisplay);

using screenshot::Shot;

// The centre of the pixels of a colour (0xRRGGBB) in client coordinates;
// (-1, -1) when there are none.
CPoint Centre(const Shot& s, uint32_t colour) {
    double sx = 0, sy = 0;
    int n = 0;
    for (int y = 0; y < s.h; ++y)
        for (int x = 0; x < s.w; ++x)
            if (s.px[size_t(y) * size_t(s.w) + size_t(x)] == colour) sx += x, sy += y, ++n;
    return n ? CPoint(int(std::lround(sx / n)), int(std::lround(sy / n))) : CPoint(-1, -1);
}

class OrbitOnScreen : public ScreenInputTest {
protected:
    void SetUp() override {
        ScreenInputTest::SetUp();
        ASSERT_TRUE(xinput::Available()) << "the X server has no test extension";
        doc.m_bAutoDelete = FALSE;
        doc.m_pVdb = new CQZVdb;
        doc.m_pRaster = new CRaster(800, 600, 254);
        // A 100 x 40 frame with a red cross at (20, 10) and a blue one at (80, 30).
        auto* dwg = new CTDwg(CString(), CString(), nullptr, CString(), FALSE);
        auto line = [dwg](double x1, double y1, double x2, double y2, COLORREF c) {
            CDDLine(dwg, x1, y1, 0, x2, y2, 0, OdDbObjectId{}, c, OdDbObjectId{});
        };
        const double p[5][2] = {{0, 0}, {100, 0}, {100, 40}, {0, 40}, {0, 0}};
        for (int i = 0; i < 4; ++i) line(p[i][0], p[i][1], p[i + 1][0], p[i + 1][1], RGB(0, 0, 0));
        for (auto [x, y, c] : {std::tuple{20.0, 10.0, RGB(255, 0, 0)}, {80.0, 30.0, RGB(0, 0, 255)}}) {
            line(x - 2, y, x + 2, y, c);
            line(x, y - 2, x, y + 2, c);
        }
        doc.m_pDwg = dwg;
        doc.m_nKind = 3;
        ShowView(doc, frame);
        if (HasFatalFailure()) return;
        view->SetTool(kToolOrbit);
        ASSERT_EQ(view->GetTool()->GetToolId(), kToolOrbit);
        view->RedrawNow();
    }
    void TearDown() override {
        xinput::MoveTo(1275, 1019);
        if (frame && ::IsWindow(frame->m_hWnd)) frame->DestroyWindow();
        MorvalenDisplayPump(300);
    }
    void Wheel(bool away) {
        XTestFakeButtonEvent(xinput::Connection(), away ? 4 : 5, True, CurrentTime);
        XTestFakeButtonEvent(xinput::Connection(), away ? 4 : 5, False, CurrentTime);
        XSync(xinput::Connection(), False);
    }
    CTestViewHost host;
    ScopedViewHost hostScope{&host};
    CQentXPDoc doc;
    CFrameWnd* frame = nullptr;
};

TEST_F(OrbitOnScreen, ARealDragTurnsTheModelAndAWheelNotchZoomsAboutThePointer) {
    const Shot plan = Screen();
    const CPoint red = Centre(plan, 0xFF0000), blue = Centre(plan, 0x0000FF);
    ASSERT_GE(red.x, 0) << "the model is drawn through OpenGL";
    ASSERT_GE(blue.x, 0);
    // The wheel over the red cross: it stays, the blue one moves away.
    MoveTo(red);
    Wheel(true);
    Shot zoomed;
    CPoint blue2;
    ASSERT_TRUE(WaitFor([&] {
        zoomed = Screen();
        blue2 = Centre(zoomed, 0x0000FF);
        return blue2 != blue;
    }));
    const CPoint red2 = Centre(zoomed, 0xFF0000);
    EXPECT_LE(std::abs(red2.x - red.x), 1);
    EXPECT_LE(std::abs(red2.y - red.y), 1);
    EXPECT_NEAR(std::hypot(blue2.x - red2.x, blue2.y - red2.y) / std::hypot(blue.x - red.x, blue.y - red.y), 1.1,
                0.02);
    // A drag to the right from the centre turns the model about the
    // screen's vertical by about 0.46 radians: its widths shrink to cos of it.
    MoveTo(CPoint(400, 300));
    Button(true);
    for (int i = 1; i <= 6; ++i) MoveTo(CPoint(400 + 15 * i, 300));
    Button(false);
    const Shot turned = Screen();
    const CPoint red3 = Centre(turned, 0xFF0000), blue3 = Centre(turned, 0x0000FF);
    ASSERT_GE(red3.x, 0);
    ASSERT_GE(blue3.x, 0);
    EXPECT_NEAR(double(blue3.x - red3.x) / (blue2.x - red2.x), std::cos(0.46), 0.03);
    EXPECT_NEAR(double(blue3.y - red3.y) / (blue2.y - red2.y), 1.0, 0.05);
    EXPECT_EQ(static_cast<C3DOrbitTool*>(view->GetTool())->IsOrbiting(), FALSE);
}

}  // namespace
