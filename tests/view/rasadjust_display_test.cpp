// The calibration tool on a real display: its length boxes are native edit
// boxes at the middles of the arms, and typing a length into one and
// tabbing away changes the result the balloon shows.
#include <string>

#include "afxcmn.h"
#include "platform/mfc/win/winhooks.h"
#include "raster/craster.h"
#include "raster/dialogs/rasterops.h"
#include "tests/view/viewtest.h"
#include "vector/tgraph.h"
#include "vector/vdb.h"
#include "view/tools/rasadjust.h"
// (the X headers last: their macros would rename the project's names)
#include "tests/view/screeninput.h"

namespace {

class StopDisplay : public ::testing::Environment {
    void TearDown() override { MorvalenDisplayStop(); }
};
[[maybe_unused]] ::testing::Environment* const g_stopDisplay = ::testing::AddGlobalTestEnvironment(new StopDisplay);

class CalibrationOnScreen : public ScreenInputTest {
protected:
    void SetUp() override {
        ScreenInputTest::SetUp();
        ASSERT_TRUE(xinput::Available()) << "the X server has no test extension";
        RegisterRasterOpsResources();
        doc.m_bAutoDelete = FALSE;
        doc.m_pVdb = new CQZVdb;
        doc.m_pRaster = new CRaster(200, 0, 800, 600, 0, 0);
        doc.m_nKind = 2;
        ShowView(doc, frame);
        if (HasFatalFailure()) return;
        ASSERT_NE(view->m_pGraph, nullptr);
        origin = native->GetScreenPosition();
    }
    void TearDown() override {
        AfxClearModalDrivers();
        xinput::MoveTo(1275, 1019);
        if (frame && ::IsWindow(frame->m_hWnd)) frame->DestroyWindow();
        MorvalenDisplayPump(300);
    }
    CTestViewHost host;
    ScopedViewHost hostScope{&host};
    CQentXPDoc doc;
    CFrameWnd* frame = nullptr;
};

TEST_F(CalibrationOnScreen, TheBoxesAreNativeEditsAtTheArmsAndATypedLengthChangesTheResult) {
    AfxPushModalDriver([](CWnd* d) {
        AfxUserClick(d->GetDlgItem(IDOK));
        return false;
    });
    view->SetTool(kToolRasCalibrate);
    auto* tool = dynamic_cast<CRasCallibrate*>(view->GetTool());
    ASSERT_NE(tool, nullptr);
    view->RedrawNow();
    MorvalenDisplayPump(300);
    CCalibCross* cross = tool->GetCross();
    const CPoint c = view->m_pGraph->WorldToDevice(cross->m_ptC);
    for (int arm : {0, 1}) {
        SCOPED_TRACE(arm);
        wxWindow* box = MorvalenDisplayWindow(tool->GetBox(arm)->m_hWnd);
        ASSERT_NE(box, nullptr);
        EXPECT_NE(dynamic_cast<wxTextCtrl*>(box), nullptr) << "a native edit box";
        EXPECT_TRUE(box->IsShownOnScreen());
        const CPoint end = view->m_pGraph->WorldToDevice(arm ? cross->m_ptB : cross->m_ptA);
        const wxRect r = box->GetScreenRect();
        EXPECT_NEAR(r.x + r.width / 2 - origin.x, (c.x + end.x) / 2, 3);
        EXPECT_NEAR(r.y + r.height / 2 - origin.y, (c.y + end.y) / 2, 3);
    }
    const std::string before = tool->GetCross()->m_balloon.GetText().GetString();
    ASSERT_NE(before.find("Adjustment in Y: 100.0%"), std::string::npos) << before;

    // The frame active, as a window manager makes it after the dialog (the
    // virtual display has none), then a click into the first (upright) arm's
    // box and its old text replaced by 50.
    static_cast<wxTopLevelWindow*>(MorvalenDisplayWindow(frame->m_hWnd))->Raise();
    MorvalenDisplayPump(300);
    wxWindow* first = MorvalenDisplayWindow(tool->GetBox(0)->m_hWnd);
    const wxRect r = first->GetScreenRect();
    xinput::MoveTo(r.x + r.width / 2, r.y + r.height / 2);
    MorvalenDisplayPump(200);
    xinput::Click(r.x + r.width / 2, r.y + r.height / 2);
    MorvalenDisplayPump(300);
    ASSERT_EQ(wxWindow::FindFocus(), first);
    xinput::Key(XK_End);
    for (int i = 0; i < 16; ++i) xinput::Key(XK_BackSpace);
    xinput::Type("50");
    MorvalenDisplayPump(200);
    xinput::Key(XK_Tab);
    ASSERT_TRUE(WaitFor([&] { return tool->GetCross()->m_balloon.GetText().GetString() != before; }))
            << "the balloon kept " << before;
    const std::string after = tool->GetCross()->m_balloon.GetText().GetString();
    EXPECT_NE(after.find("Adjustment in X: 100.0%"), std::string::npos) << after;
    EXPECT_EQ(after.find("Adjustment in Y: 100.0%"), std::string::npos) << after;
    CString shown;
    tool->GetBox(0)->GetWindowText(shown);
    EXPECT_EQ(shown, "50.00 mm");
    EXPECT_EQ(tool->GetTrueLength(0), 500000);
}

} // namespace
