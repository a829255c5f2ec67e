// The program's tooltip and the balloon tip on a real display: the picture
// the main window supplies, the tip's background and the balloon shown at the
// cursor, read back from the screen.
#include <gtest/gtest.h>

#include <wx/wx.h>
#undef _T

#include <vector>

#include "afxwin.h"
#include "app/tooltips.h"
#include "platform/display/display.h"
#include "tests/platform/display/displaytest.h"
#include "tests/platform/display/screenshot.h"
#include "tests/platform/display/xinput.h"

namespace {

constexpr uint32_t kPictureRgb = 0x2050D0;
constexpr uint32_t kTipRgb = 0xFFFFE1;   // the tip's background, RGB(255, 255, 225)

class StopDisplay : public ::testing::Environment {
    void TearDown() override { MorvalenDisplayStop(); }
};
[[maybe_unused]] ::testing::Environment* const g_stopDisplay = ::testing::AddGlobalTestEnvironment(new StopDisplay);

// The main window: a frame with a 40 x 30 picture for command 33191.
class CPictureFrame : public CFrameWnd, public CTooltipImageSource {
public:
    CPictureFrame() {
        picture.m_images.Create(40, 30, ILC_COLOR32, 1, 0);
        std::vector<uint32_t> px(40 * 30, 0xFF000000u | kPictureRgb);
        CBitmap bmp;
        bmp.CreateBitmap(40, 30, 1, 32, px.data());
        picture.m_images.Add(&bmp, static_cast<COLORREF>(0xFFFFFFFF));
        picture.SetImageSize(CSize(40, 30));
    }
    CBCGPToolBarImages* GetTooltipImage(UINT nCmdID, BOOL bTab) override {
        return nCmdID == 33191 && !bTab ? &picture : nullptr;
    }
    CBCGPToolBarImages picture;
};

class TipsOnScreen : public DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        frame = new CPictureFrame;
        ASSERT_TRUE(frame->Create(nullptr, "Morvalen", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(100, 100, 700, 500)));
        app.m_pMainWnd = frame;
        ASSERT_TRUE(ribbon.Create(frame));
        CBCGPRibbonCategory* home = ribbon.AddCategory("&Start", 0, 0);
        home->AddPanel("Help")->Add(new CBCGPRibbonButton(33191, "Help"));
        ribbon.SetActiveCategory(home);
        MorvalenDisplayPump(500);
    }
    void TearDown() override {
        app.m_pMainWnd = nullptr;
        if (::IsWindow(frame->m_hWnd)) frame->DestroyWindow();
        MorvalenDisplayPump(200);
    }
    // The tip's place on the screen, or an empty rectangle.
    static wxRect Place(CWnd* tip) {
        wxWindow* native = MorvalenDisplayWindow(tip->m_hWnd);
        return native && native->IsShown() ? wxRect(native->GetScreenPosition(), native->GetSize()) : wxRect();
    }
    static uint32_t Pixel(const wxRect& r, int dx, int dy) {
        screenshot::Shot shot;
        if (!screenshot::Grab(r, &shot)) return 0xFFFFFFFF;
        return shot.At(r.x + dx, r.y + dy);
    }
    CWinApp app{"Morvalen 7"};
    CPictureFrame* frame = nullptr;   // deletes itself when destroyed
    CBCGPRibbonBar ribbon;
};

TEST_F(TipsOnScreen, TheHelpButtonsTipShowsThePictureAtItsOwnSize) {
    CMyToolTipCtrl tip;
    ASSERT_TRUE(tip.Create(&ribbon));
    tip.SetWindowText("Help");
    tip.SetDescription("Opens the help page");
    // The display lays the button out and gives the model its rectangle.
    const CRect place = ribbon.FindByID(33191)->m_rect;
    ASSERT_FALSE(place.IsRectEmpty());
    CPoint p = place.CenterPoint();
    ribbon.ClientToScreen(&p);
    SetCursorPos(p.x, p.y);
    tip.Popup(p);
    MorvalenDisplayPump(500);
    EXPECT_EQ(tip.GetCommand(), 33191u);
    const wxRect r = Place(&tip);
    ASSERT_FALSE(r.IsEmpty());
    EXPECT_GE(r.height, 30 + 2 * CBCGPToolTipCtrl::kMargin);
    const int m = CBCGPToolTipCtrl::kMargin;
    EXPECT_EQ(Pixel(r, m, m), kPictureRgb) << "the picture's corner";
    EXPECT_EQ(Pixel(r, m + 39, m + 29), kPictureRgb) << "its far corner";
    EXPECT_EQ(Pixel(r, m + 20, m + 31), kTipRgb) << "below it the tip";
    tip.Hide();
    MorvalenDisplayPump(300);
    EXPECT_TRUE(Place(&tip).IsEmpty());
    tip.DestroyWindow();
}

// The pointer resting on the Help button at the right of the tab row: the
// display shows the tooltip class the kit was given, with the picture.
TEST_F(TipsOnScreen, HoveringTheHelpButtonShowsItsTipWithThePicture) {
    CBCGPTooltipManager::Get().SetTooltipParams(BCGP_TOOLTIP_TYPE_ALL, RUNTIME_CLASS(CMyToolTipCtrl));
    auto* help = new CBCGPRibbonButton(33191, "Help");
    help->SetToolTipText("Help and updates");
    help->SetDescription("Search for help and new updates for the program");
    ribbon.AddToTabs(help);
    // The bar as wide as the frame, so that the right end of its tab row shows.
    CRect client, band;
    frame->GetClientRect(&client);
    ribbon.GetWindowRect(&band);
    ribbon.SetWindowPos(nullptr, 0, 0, client.Width(), band.Height(), SWP_NOMOVE | SWP_NOZORDER);
    MorvalenDisplayPump(500);
    const MorvalenRibbonParts parts = MorvalenDisplayRibbonParts(ribbon.m_hWnd);
    ASSERT_EQ(parts.rowRight.size(), 1u);
    wxWindow* button = parts.rowRight[0].second;
    const wxPoint o = button->GetScreenPosition();
    xinput::MoveTo(o.x + 4, o.y + 4);
    xinput::MoveTo(o.x + button->GetSize().x / 2, o.y + button->GetSize().y / 2);
    MorvalenDisplayPump(1000);
    CWnd* tip = MorvalenDisplayRibbonParts(ribbon.m_hWnd).tooltip;
    ASSERT_NE(tip, nullptr) << "no tip on hover";
    auto* mine = dynamic_cast<CMyToolTipCtrl*>(tip);
    ASSERT_NE(mine, nullptr) << "the tip is not of the class the kit was given";
    EXPECT_EQ(mine->GetCommand(), 33191u);
    EXPECT_EQ(mine->GetLabel(), "Help and updates");
    const wxRect r = Place(tip);
    ASSERT_FALSE(r.IsEmpty());
    const int m = CBCGPToolTipCtrl::kMargin;
    EXPECT_EQ(Pixel(r, m + 1, m + 1), kPictureRgb) << "the picture";
    EXPECT_EQ(Pixel(r, m + 38, m + 28), kPictureRgb);
    // Away from the button the tip goes.
    xinput::MoveTo(1275, 1019);
    MorvalenDisplayPump(400);
    EXPECT_EQ(MorvalenDisplayRibbonParts(ribbon.m_hWnd).tooltip, nullptr);
    CBCGPTooltipManager::Get().Reset();
}

TEST_F(TipsOnScreen, TheBalloonShowsAtOnceAtTheCursor) {
    CPoint p(300, 250);
    SetCursorPos(p.x, p.y);
    CBalloonTip balloon(frame, CBalloonTip::kBalloon, "Point outside the drawing", "", 0, RGB(200, 230, 255));
    MorvalenDisplayPump(500);
    const wxRect r = Place(&balloon);
    ASSERT_FALSE(r.IsEmpty());
    EXPECT_NEAR(r.x, p.x, 2);
    EXPECT_GT(r.y, p.y);
    EXPECT_GT(r.width, 40);
    EXPECT_EQ(Pixel(r, 2, 2), 0xC8E6FFu) << "its own background";
}

}  // namespace
