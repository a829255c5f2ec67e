// The program's tooltip control (pictures from the main window, descriptions
// by label, tabs in labels, 20 s) and the balloon tip.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/tooltips.h"
#include "platform/gdi/dc.h"

namespace {

// An off-screen 32-bit bitmap selected into a memory context.
struct Canvas {
    // The bitmap starts all white, so a pixel of another colour read back later was put there by
    // the drawing under test. The bitmap selected before is kept for the destructor.
    Canvas(int w, int h) : w(w), h(h) {
        dc.CreateCompatibleDC(nullptr);
        std::vector<uint32_t> px(static_cast<size_t>(w) * h, 0xFFFFFFFFu);
        bmp.CreateBitmap(w, h, 1, 32, px.data());
        old = dc.SelectObject(&bmp);
    }
    // Members are destroyed in reverse order, bmp before dc. Without this step the bitmap would
    // still be selected in the context when it is deleted.
    ~Canvas() { dc.SelectObject(old); }
    // Copies the whole bitmap on each call and picks one pixel, rows stored top to bottom: in a
    // canvas 300 wide, At(5, 2) reads index 2 * 300 + 5 = 605. The mask drops the top byte, so
    // expected colours are written as 0xRRGGBB. There is no range check: x must be below w and y
    // below h.
    uint32_t At(int x, int y) {
        std::vector<uint32_t> px(static_cast<size_t>(w) * h);
        bmp.GetBitmapBits(static_cast<DWORD>(px.size() * 4), px.data());
        return px[static_cast<size_t>(y) * w + x] & 0xFFFFFF;
    }
    int w, h;
    CDC dc;
    CBitmap bmp;
    CBitmap* old = nullptr;
};

// The main window: a frame that supplies a 48 x 40 picture for command 33191.
class CPictureFrame : public CFrameWnd, public CTooltipImageSource {
public:
    CPictureFrame() {
        // Bitmap, image list and image size must all agree on 48 x 40; the tests take this size
        // both as the tip's icon size and as the extent of the blue pixels.
        picture.m_images.Create(48, 40, ILC_COLOR32, 1, 0);
        std::vector<uint32_t> px(48 * 40, 0xFF0000FFu);   // blue (BGRA)
        CBitmap bmp;
        bmp.CreateBitmap(48, 40, 1, 32, px.data());
        picture.m_images.Add(&bmp, static_cast<COLORREF>(0xFFFFFFFF));
        picture.SetImageSize(CSize(48, 40));
    }
    // The pointer returned leads into this frame, so it is good only while the frame lives. Any
    // other command, and any request for a tab, gets null, which leaves the tip without a picture.
    CBCGPToolBarImages* GetTooltipImage(UINT nCmdID, BOOL bTab) override {
        asked.push_back(nCmdID);
        return nCmdID == 33191 && !bTab ? &picture : nullptr;
    }
    CBCGPToolBarImages picture;
    std::vector<UINT> asked;
};

class Tooltips : public ::testing::Test {
protected:
    void SetUp() override {
        frame = new CPictureFrame;
        ASSERT_TRUE(frame->Create(nullptr, "main", WS_OVERLAPPEDWINDOW, CRect(0, 0, 600, 400)));
        // The tip gets its pictures through the application's main window, so this must be set
        // before a test calls OnShow.
        app.m_pMainWnd = frame;
        ASSERT_TRUE(ribbon.Create(frame));
        CBCGPRibbonCategory* home = ribbon.AddCategory("&Start", 0, 0);
        CBCGPRibbonPanel* panel = home->AddPanel("Help");
        auto* help = new CBCGPRibbonButton(33191, "Help");
        // The rectangles are set by hand, so hit tests do not depend on a layout. Right and bottom
        // edges are exclusive: this button covers x 10 to 41, the next one 50 to 81, and the gap
        // between belongs to neither.
        help->m_rect = CRect(10, 30, 42, 62);
        panel->Add(help);
        auto* other = new CBCGPRibbonButton(57603, "Open");
        other->m_rect = CRect(50, 30, 82, 62);
        panel->Add(other);
        ribbon.SetActiveCategory(home);
    }
    void TearDown() override {
        // Cleared first, so that the application does not keep a pointer to a frame that deletes
        // itself in DestroyWindow. For the same reason the frame is not deleted here.
        app.m_pMainWnd = nullptr;
        if (::IsWindow(frame->m_hWnd)) frame->DestroyWindow();
        AfxPumpAll();
    }
    // Takes client coordinates of the ribbon and moves the real cursor there. Call it before
    // OnShow, which works out the command from the cursor's position at that moment.
    void PointAt(CPoint client) {
        ribbon.ClientToScreen(&client);
        SetCursorPos(client.x, client.y);
    }
    CWinApp app{"Morvalen 7"};
    CPictureFrame* frame = nullptr;   // deletes itself when destroyed
    CBCGPRibbonBar ribbon;
};

TEST(ToolTipDescriptions, AddDescriptionTakesTheLabelAfterTheFirstLineFeed) {
    struct Case {
        const char* text;
        BOOL ok;
        const char* label;
        const char* description;
    };
    // The text before the first line feed is the description, all the rest is the label, further
    // line feeds included. An empty description is still stored; a text without a line feed is
    // refused and stores nothing.
    for (const Case& c : {Case{"Select the file filter\nSelect filter", TRUE, "Select filter", "Select the file filter"},
                          Case{"first\nsecond\nthird", TRUE, "second\nthird", "first"},
                          Case{"\nBare", TRUE, "Bare", ""},
                          Case{"no line feed", FALSE, nullptr, nullptr},
                          Case{"", FALSE, nullptr, nullptr}}) {
        CMyToolTipCtrl tip;
        EXPECT_EQ(tip.AddDescription(c.text), c.ok) << c.text;
        if (!c.ok) {
            EXPECT_TRUE(tip.m_descriptions.empty()) << c.text;
            // A refused text has null for its label and description, so the lookup below must not
            // be reached.
            continue;
        }
        ASSERT_EQ(tip.m_descriptions.size(), 1u);
        EXPECT_STREQ(tip.FindDescription(c.label), c.description);
    }
}

TEST_F(Tooltips, OverARibbonButtonThePictureShowsAtItsOwnSize) {
    CMyToolTipCtrl tip;
    ASSERT_TRUE(tip.Create(&ribbon));
    // Create tells the kind of parent apart: exactly one of the two pointers is set, and OnShow
    // looks for the command in that bar.
    EXPECT_EQ(tip.m_pRibbonBar, &ribbon);
    EXPECT_EQ(tip.m_pToolBar, nullptr);
    EXPECT_EQ(tip.GetDelayTime(TTDT_AUTOPOP), 20000);
    tip.SetWindowText("Help");
    PointAt(CPoint(20, 40));
    tip.OnShow();
    EXPECT_EQ(tip.GetCommand(), 33191u);
    EXPECT_EQ(tip.GetIconSize(), CSize(48, 40));
    Canvas c(300, 120);
    const CSize size = tip.Draw(&c.dc, FALSE);
    // The picture needs its 40 rows plus a margin above and below; the label may make the tip
    // higher, hence no exact value.
    EXPECT_GE(size.cy, 40 + 2 * CBCGPToolTipCtrl::kMargin);
    const int m = CBCGPToolTipCtrl::kMargin;
    // With its corner at (m, m), the unscaled picture fills columns m to m + 47 and rows m to m +
    // 39. The last check reads column m + 49, which a stretched picture would have coloured.
    EXPECT_EQ(c.At(m, m), 0x0000FFu) << "the picture's first pixel";
    EXPECT_EQ(c.At(m + 47, m + 39), 0x0000FFu) << "its last pixel";
    EXPECT_NE(c.At(m + 48 + 1, m + 39), 0x0000FFu) << "nothing past its width";

    // Another button has no picture: the kit's default (none); off every
    // element the command is 0.
    PointAt(CPoint(60, 40));
    // The same tip is shown again, so command and icon size must be worked out anew at each
    // OnShow; values left from the Help button would fail here.
    tip.OnShow();
    EXPECT_EQ(tip.GetCommand(), 57603u);
    EXPECT_EQ(tip.GetIconSize(), CSize(0, 0));
    PointAt(CPoint(300, 10));
    tip.OnShow();
    EXPECT_EQ(tip.GetCommand(), 0u);
    tip.DestroyWindow();
}

TEST_F(Tooltips, OnAToolbarTheHitButtonsCommand) {
    CBCGPToolBar bar;
    ASSERT_TRUE(bar.CreateEx(frame));
    // Commands and rectangles belong together by index; the middle entry has command 0 and is 6
    // pixels wide.
    bar.m_buttons = {33106, 0, 33107};
    bar.m_rects = {CRect(0, 0, 20, 20), CRect(20, 0, 26, 20), CRect(26, 0, 46, 20)};
    CMyToolTipCtrl tip;
    ASSERT_TRUE(tip.Create(&bar));
    EXPECT_EQ(tip.m_pToolBar, &bar);
    EXPECT_EQ(tip.m_pRibbonBar, nullptr);
    // x = 22 falls in the middle entry (20 to 25) and x = 60 lies beyond the last rectangle, which
    // ends at 46. Both give 0, so the command alone does not tell these two cases apart.
    for (const auto& [x, cmd] : std::vector<std::pair<int, UINT>>{{5, 33106}, {22, 0}, {30, 33107}, {60, 0}}) {
        CPoint p(x, 10);
        bar.ClientToScreen(&p);
        SetCursorPos(p.x, p.y);
        tip.OnShow();
        EXPECT_EQ(tip.GetCommand(), cmd) << x;
    }
    tip.DestroyWindow();
}

TEST(ToolTipLabel, TabsBecomeFourBlanksAndTheLabelIsBoldWithADescription) {
    struct Case {
        const char* in;
        const char* out;
    };
    for (const Case& c : {Case{"word\tX", "word    X"}, Case{"\t\t", "        "}, Case{"plain", "plain"}})
        EXPECT_STREQ(CMyToolTipCtrl::ShownLabel(c.in), c.out);

    CWnd owner;
    ASSERT_TRUE(owner.CreateEx(0, nullptr, "owner", WS_OVERLAPPEDWINDOW, CRect(0, 0, 200, 100), nullptr, 0));
    CMyToolTipCtrl tip;
    ASSERT_TRUE(tip.Create(&owner));
    Canvas c(400, 200);
    tip.SetWindowText("word\tX");
    CFont* old = c.dc.SelectObject(tip.GetRegularFont());
    const CSize plain = c.dc.GetTextExtent(CString("word    X"));
    // The font returned here is the regular one and is not kept: old must go on holding the
    // context's original font for the restore below.
    c.dc.SelectObject(tip.GetBoldFont());
    const CSize bold = c.dc.GetTextExtent(CString("word    X"));
    c.dc.SelectObject(old);
    // If both fonts gave the same width, the comparisons below could not tell a bold label from a
    // regular one.
    ASSERT_GT(bold.cx, plain.cx);
    EXPECT_EQ(tip.OnDrawLabel(&c.dc, CRect(0, 0, 400, 200), TRUE), plain) << "no description: regular";
    // A description found by the label makes it bold.
    tip.AddDescription("Types a tab\nword\tX");
    // The description was added under the label with its tab, as in the window text, while the
    // size is that of the text with four blanks.
    EXPECT_EQ(tip.OnDrawLabel(&c.dc, CRect(0, 0, 400, 200), TRUE), bold);
    EXPECT_STREQ(tip.ShownDescription(), "Types a tab");
    EXPECT_GT(tip.OnDrawDescription(&c.dc, CRect(0, 0, 400, 200), TRUE).cy, 0);
    // Shown again for a label without one: regular and no description.
    tip.SetWindowText("plain");
    c.dc.SelectObject(tip.GetRegularFont());
    const CSize plainWord = c.dc.GetTextExtent(CString("plain"));
    c.dc.SelectObject(old);
    EXPECT_EQ(tip.OnDrawLabel(&c.dc, CRect(0, 0, 400, 200), TRUE), plainWord);
    EXPECT_EQ(tip.OnDrawDescription(&c.dc, CRect(0, 0, 400, 200), TRUE), CSize(0, 0));
    // Back to the label that has a description, so that only the switched-off parameter can make
    // it regular again.
    tip.SetWindowText("word\tX");
    // Bold labels switched off by the kit's parameters.
    CBCGPToolTipParams params;
    params.m_bBoldLabel = FALSE;
    tip.SetParams(&params);
    EXPECT_EQ(tip.OnDrawLabel(&c.dc, CRect(0, 0, 400, 200), TRUE), plain);
    // A label with a line feed wraps into the rectangle: two lines.
    tip.SetWindowText("one\ntwo");
    const CSize two = tip.OnDrawLabel(&c.dc, CRect(0, 0, 400, 200), TRUE);
    // Bold is off and this label has no description, so the regular line height applies; one pixel
    // of rounding is allowed.
    EXPECT_GE(two.cy, 2 * plain.cy - 1);
    tip.DestroyWindow();
    owner.DestroyWindow();
}

TEST(ToolTipDescription, WrappedToTheKitsWidthOrKeptInItsLines) {
    CWnd owner;
    ASSERT_TRUE(owner.CreateEx(0, nullptr, "owner", WS_OVERLAPPEDWINDOW, CRect(0, 0, 200, 100), nullptr, 0));
    CMyToolTipCtrl tip;
    ASSERT_TRUE(tip.Create(&owner));
    Canvas c(400, 400);
    CFont* old = c.dc.SelectObject(tip.GetRegularFont());
    // The height of one line in the regular font, the unit for the line counts below.
    const int line = c.dc.GetTextExtent(CString("Ag")).cy;
    c.dc.SelectObject(old);
    CBCGPToolTipParams params;
    params.m_nMaxDescrWidth = 120;
    tip.SetParams(&params);
    tip.SetDescription("a description long enough to need several lines at this width");
    CSize s = tip.OnDrawDescription(&c.dc, CRect(0, 0, 400, 400), TRUE);
    EXPECT_EQ(s.cx, 120);
    EXPECT_GE(s.cy, 3 * line);
    tip.SetDescription("first\nsecond");
    s = tip.OnDrawDescription(&c.dc, CRect(0, 0, 400, 400), TRUE);
    // The width is the full 120 even for two short lines; the height is exactly two lines, so the
    // line feed is kept and nothing else wraps.
    EXPECT_EQ(s.cx, 120);
    EXPECT_EQ(s.cy, 2 * line);
    params.m_bDrawDescription = FALSE;
    tip.SetParams(&params);
    // The description is still set, but with drawing switched off it takes up no room at all.
    EXPECT_EQ(tip.OnDrawDescription(&c.dc, CRect(0, 0, 400, 400), TRUE), CSize(0, 0));
    tip.DestroyWindow();
    owner.DestroyWindow();
}

TEST(BalloonTip, FlagsGiveBalloonNoFadeOrPlainAndTheTipShowsAtOnce) {
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, "view", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(100, 100, 500, 400), nullptr, 0));
    SetCursorPos(150, 150);
    struct Case {
        DWORD flags, style;
    };
    // The flags are bits: 1 adds the balloon, 2 adds both no-animation and no-fade, and 3 gives
    // the two together. TTS_ALWAYSTIP is there in every case.
    for (const Case& c : {Case{1, TTS_ALWAYSTIP | TTS_BALLOON}, Case{2, TTS_ALWAYSTIP | TTS_NOANIMATE | TTS_NOFADE},
                          Case{0, TTS_ALWAYSTIP}, Case{3, TTS_ALWAYSTIP | TTS_BALLOON | TTS_NOANIMATE | TTS_NOFADE}}) {
        CBalloonTip tip(&parent, c.flags, "Point outside the drawing");
        EXPECT_EQ(tip.GetTipStyle(), c.style) << c.flags;
        EXPECT_EQ(tip.GetMaxTipWidth(), 32767);
        EXPECT_EQ(tip.GetDelayTime(TTDT_AUTOPOP), 30000);
        EXPECT_EQ(tip.GetDelayTime(TTDT_INITIAL), 50);
        // No messages are pumped since the constructor ran, so it must show the tip itself rather
        // than leave that to the 50 ms initial delay.
        EXPECT_TRUE(tip.IsWindowVisible()) << "shown at once";
        EXPECT_STREQ(tip.GetLabel(), "Point outside the drawing");
        EXPECT_TRUE(tip.m_strTitle.IsEmpty());
    }
    // Background comes before text colour in the arguments; the six different components would
    // show a swap.
    CBalloonTip titled(&parent, 1, "text", "Title", 2, RGB(1, 2, 3), RGB(4, 5, 6));
    EXPECT_STREQ(titled.m_strTitle, "Title");
    EXPECT_EQ(titled.m_nTitleIcon, 2u);
    EXPECT_EQ(titled.m_clrBack, RGB(1, 2, 3));
    EXPECT_EQ(titled.m_clrText, RGB(4, 5, 6));
    CBalloonTip plainColours(&parent, 0, "text", "", 0);
    EXPECT_EQ(plainColours.m_clrBack, RGB(255, 255, 225)) << "-1 keeps the default";
    parent.DestroyWindow();
}

TEST(ToolTipStartup, TheKitCanMakeTheControlFromItsClass) {
    // Creation by runtime class takes no arguments, so the control needs a default constructor and
    // dynamic creation support. The caller owns the object, and deleting it through CObject works
    // because that destructor is virtual.
    CObject* made = RUNTIME_CLASS(CMyToolTipCtrl)->CreateObject();
    EXPECT_NE(dynamic_cast<CMyToolTipCtrl*>(made), nullptr);
    delete made;
}

}  // namespace
