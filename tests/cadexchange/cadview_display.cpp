// Under a display: a pointer move sent through the X server's test extension
// while a long render of a drawing runs into a real view aborts the render,
// and the view's camera is as before.
#include <gtest/gtest.h>

#include <wx/wx.h>
#undef _T

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "cadexchange/tdwg.h"
#include "platform/display/display.h"
#include "platform/display/sample.h"
#include "tests/platform/cadkit/cadkittest.h"
#include "tests/platform/display/displaytest.h"
#include "tests/platform/display/xinput.h"

namespace {

class StopDisplay : public ::testing::Environment {
    void TearDown() override { MorvalenDisplayStop(); }
};
[[maybe_unused]] ::testing::Environment* const g_stopDisplay = ::testing::AddGlobalTestEnvironment(new StopDisplay);

// A drawing of n short lines in a grid.
std::string BigDrawing(int n) {
    std::string t = "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1015\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n";
    char buf[160];
    for (int i = 0; i < n; ++i) {
        double x = (i % 500) * 2.0, y = (i / 500) * 2.0;
        std::snprintf(buf, sizeof buf, "0\nLINE\n8\n0\n10\n%g\n20\n%g\n11\n%g\n21\n%g\n", x, y, x + 1.5, y + 1.2);
        t += buf;
    }
    return t + "0\nENDSEC\n0\nEOF\n";
}

void Drain() {
    MSG m;
    while (::PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
}

class CadViewDisplayTest : public DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        ASSERT_TRUE(xinput::Available()) << "the X server has no test extension";
        app = std::make_unique<CSampleApp>();
        ASSERT_TRUE(app->InitInstance());
        MorvalenDisplayPump(1500);
        POSITION dp = app->m_templates.front()->GetFirstDocPosition();
        CDocument* doc = app->m_templates.front()->GetNextDoc(dp);
        POSITION vp = doc->GetFirstViewPosition();
        view = doc->GetNextView(vp);
        native = MorvalenDisplayWindow(view->m_hWnd);
        ASSERT_NE(native, nullptr);
    }
    void TearDown() override {
        if (app && app->Frame()) app->Frame()->DestroyWindow();
        MorvalenDisplayPump(300);
        Drain();
    }
    std::unique_ptr<CSampleApp> app;
    CView* view = nullptr;
    wxWindow* native = nullptr;
};

double Ms(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

TEST_F(CadViewDisplayTest, APointerMoveAbortsALongRender) {
    std::string path = CadkitScratch() + "/big.dxf";
    WriteWholeFile(path, BigDrawing(200000));
    CTDwg dwg(path.c_str(), "", nullptr, "", FALSE);
    ASSERT_TRUE(dwg.IsOpen());
    dwg.SetRenderCallBack(new CDDRenderCallBack);
    ASSERT_TRUE(dwg.CreateDevice(0, FALSE));
    OdGsView* v = dwg.GetDevice()->viewAt(0);
    const OdGePoint3d target = v->target();
    const double field = v->fieldWidth();

    wxPoint o = native->GetScreenPosition();
    wxSize s = native->GetSize();
    ASSERT_GT(s.x, 40);
    ASSERT_GT(s.y, 40);
    // The pointer rests in the view; the toolkit has handled that move.
    xinput::MoveTo(o.x + s.x / 2, o.y + s.y / 2);
    MorvalenDisplayPump(300);
    Drain();

    CClientDC dc(view);
    CRect rc(0, 0, s.x, s.y);
    auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(dwg.Render(&dc, rc, C3DRect{}, 0)) << dwg.GetErrorText().GetString();
    const double whole = Ms(t0);

    // A real move while the render runs: the toolkit gets it only afterwards.
    xinput::MoveTo(o.x + s.x / 3, o.y + s.y / 3);
    t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(dwg.Render(&dc, rc, C3DRect{}, 0.2));
    const double aborted = Ms(t0);
    EXPECT_EQ(dwg.GetErrorText(), "Render aborted by user");
    EXPECT_LT(aborted, whole / 2) << "whole " << whole << " ms, aborted " << aborted << " ms";
    EXPECT_EQ(v->target(), target);
    EXPECT_DOUBLE_EQ(v->fieldWidth(), field);
    // The move is still there for the view.
    MSG m;
    EXPECT_TRUE(::PeekMessage(&m, nullptr, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_NOREMOVE));
    MorvalenDisplayPump(300);
    Drain();
    // With nothing waiting the render runs through.
    EXPECT_TRUE(dwg.Render(&dc, rc, C3DRect{}, 0));
}

}  // namespace
