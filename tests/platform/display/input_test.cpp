// The sample frame and dialog driven with real input (pointer and keys sent
// through the X server) and checked on the screen read back: the ribbon's
// tabs and minimise arrow, the dialog keys in a native control, the focus
// after a failed validation and the check box label.
#include <gtest/gtest.h>

#include <wx/wx.h>
#include <wx/ribbon/bar.h>
#include <wx/ribbon/page.h>
#undef _T

#include "tests/platform/display/displaytest.h"
#include "tests/platform/display/screenshot.h"
#include "tests/platform/display/xinput.h"
#include "platform/mfc/win/winhooks.h"

#include <functional>
#include <memory>
#include <string>

#include "platform/display/display.h"
#include "platform/display/sample.h"

namespace {

using screenshot::Grab;
using screenshot::Ink;
using screenshot::Shot;

// The toolkit's own layout of its ribbon bar: the tab rectangles, the
// minimise arrow and the tab row's height, in the bar's coordinates.
struct RibbonLayout : wxRibbonBar {
    static wxRect Tab(wxRibbonBar* b, size_t i) { return (b->*(&RibbonLayout::m_pages)).Item(i).rect; }
    static wxRect Arrow(wxRibbonBar* b) { return b->*(&RibbonLayout::m_toggle_button_rect); }
    static int TabRowHeight(wxRibbonBar* b) { return b->*(&RibbonLayout::m_tab_height); }
};

wxRect ScreenRect(wxWindow* w) { return wxRect(w->GetScreenPosition(), w->GetSize()); }
void ClickAt(wxWindow* w, const wxRect& r) {
    wxPoint o = w->GetScreenPosition();
    xinput::Click(o.x + r.x + r.width / 2, o.y + r.y + r.height / 2);
}
void ClickOn(wxWindow* w) { ClickAt(w, wxRect(wxPoint(0, 0), w->GetSize())); }
// The pointer rests outside every window, so that nothing is drawn hovered.
void PointerAway() { xinput::MoveTo(1275, 1019); }
uint32_t Rgb(COLORREF c) { return (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c); }

class InputTest : public DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        ASSERT_TRUE(xinput::Available()) << "the X server has no test extension";
    }
};

// The sample frame on the screen, closed at the end.
class SampleFrameTest : public InputTest {
protected:
    void SetUp() override {
        InputTest::SetUp();
        app = std::make_unique<CSampleApp>();
        ASSERT_TRUE(app->InitInstance());
        MorvalenDisplayPump(1500);
        frame = app->Frame();
        ribbon = dynamic_cast<wxRibbonBar*>(MorvalenDisplayWindow(frame->m_wndRibbon.m_hWnd));
        ASSERT_NE(ribbon, nullptr);
        ASSERT_EQ(ribbon->GetPageCount(), 2u);
        POSITION dp = app->m_templates.front()->GetFirstDocPosition();
        CDocument* doc = app->m_templates.front()->GetNextDoc(dp);
        POSITION vp = doc->GetFirstViewPosition();
        view = MorvalenDisplayWindow(doc->GetNextView(vp)->m_hWnd);
        ASSERT_NE(view, nullptr);
    }
    void TearDown() override {
        if (frame) frame->DestroyWindow();
        MorvalenDisplayPump(300);
        MSG m;
        while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
        }
    }
    Shot TabRow() {
        PointerAway();
        MorvalenDisplayPump(300);
        Shot s;
        wxRect r = ScreenRect(ribbon);
        EXPECT_TRUE(Grab(wxRect(r.x, r.y, r.width, RibbonLayout::TabRowHeight(ribbon)), &s));
        return s;
    }
    std::unique_ptr<CSampleApp> app;
    CSampleMainFrame* frame = nullptr;
    wxRibbonBar* ribbon = nullptr;
    wxWindow* view = nullptr;
};

TEST_F(SampleFrameTest, TabRowStaysAfterAClickOnTheSecondTabAndBack) {
    Shot before = TabRow();
    ASSERT_GT(Ink(before), 200u) << "no tab row on the screen";

    ClickAt(ribbon, RibbonLayout::Tab(ribbon, 1));
    MorvalenDisplayPump(500);
    EXPECT_EQ(ribbon->GetActivePage(), 1);
    EXPECT_EQ(CString(frame->m_wndRibbon.GetActiveCategory()->GetName()), "&Tools");
    ClickAt(ribbon, RibbonLayout::Tab(ribbon, 0));
    MorvalenDisplayPump(500);
    EXPECT_EQ(ribbon->GetActivePage(), 0);
    EXPECT_EQ(CString(frame->m_wndRibbon.GetActiveCategory()->GetName()), "&Start");

    // The same tab is active again: the tabs look as they did, no panel covers
    // them. (The toolkit draws the arrow and the help button at the right end
    // a little differently once the pointer has crossed the bar, so they are
    // only checked to be there.)
    Shot after = TabRow();
    ASSERT_EQ(after.px.size(), before.px.size());
    const int buttons = RibbonLayout::Arrow(ribbon).x;
    size_t differ = 0;
    for (int y = 0; y < before.h; ++y)
        for (int x = 0; x < buttons; ++x) differ += before.px[static_cast<size_t>(y) * before.w + x] != after.px[static_cast<size_t>(y) * after.w + x];
    EXPECT_EQ(differ, 0u) << "the tabs changed after switching tabs and back";
    auto buttonInk = [&](const Shot& s) {
        Shot part;
        part.x = buttons;
        part.w = s.w - buttons;
        part.h = s.h;
        for (int y = 0; y < s.h; ++y)
            for (int x = buttons; x < s.w; ++x) part.px.push_back(s.px[static_cast<size_t>(y) * s.w + x]);
        return Ink(part);
    };
    EXPECT_GT(buttonInk(before), 100u);
    EXPECT_GT(buttonInk(after), 100u) << "the minimise arrow and the help button are gone";
    EXPECT_GE(ribbon->GetPage(0)->GetPosition().y, RibbonLayout::TabRowHeight(ribbon)) << "the page lies over the tab row";
}

TEST_F(SampleFrameTest, MinimiseArrowCollapsesThePanelsAndTheViewTakesTheirPlace) {
    const int tabRow = RibbonLayout::TabRowHeight(ribbon);
    const int expanded = ribbon->GetSize().y;
    ASSERT_GT(expanded, tabRow + 20);
    wxRect band = ScreenRect(ribbon);

    ClickAt(ribbon, RibbonLayout::Arrow(ribbon));
    MorvalenDisplayPump(600);
    PointerAway();
    MorvalenDisplayPump(300);
    CRect r;
    frame->m_wndRibbon.GetWindowRect(&r);
    EXPECT_EQ(r.Height(), tabRow) << "the ribbon window kept its height";
    EXPECT_EQ(ScreenRect(view).y, band.y + tabRow) << "the view did not move up";
    // Where the panels were, the screen shows the view's raster.
    Shot below;
    ASSERT_TRUE(Grab(wxRect(band.x, band.y + tabRow, 4 * kSampleSquare, 4 * kSampleSquare), &below));
    wxPoint vo = view->GetScreenPosition();
    int wrong = 0;
    for (int y = below.y + 2; y < below.y + below.h; y += 4)
        for (int x = below.x + 2; x < below.x + below.w; x += 4)
            if (below.At(x, y) != Rgb(SampleRasterColour(x - vo.x, y - vo.y))) ++wrong;
    EXPECT_EQ(wrong, 0) << "the panels are still on the screen";

    // The arrow again: the panels come back and the view moves down.
    ClickAt(ribbon, RibbonLayout::Arrow(ribbon));
    MorvalenDisplayPump(600);
    frame->m_wndRibbon.GetWindowRect(&r);
    EXPECT_EQ(r.Height(), expanded);
    EXPECT_EQ(ScreenRect(view).y, band.y + expanded);
}

// The sample dialog run modally; the step gets the dialog once it is on the
// screen. A dialog the step left open is closed with kStillOpen.
constexpr INT_PTR kStillOpen = 999;
INT_PTR RunSampleDialog(CSampleDialog& dlg, const std::function<void(CWnd*)>& step) {
    AfxPushModalDriver([&](CWnd* d) {
        MorvalenDisplayPump(800);
        step(d);
        MorvalenDisplayPump(400);
        if (d->m_hWnd && d->ContinueModal()) static_cast<CDialog*>(d)->EndDialog(static_cast<int>(kStillOpen));
        return false;
    });
    return dlg.DoModal();
}
wxWindow* Control(CWnd* d, int id) { return MorvalenDisplayWindow(d->GetDlgItem(id)->m_hWnd); }

class SampleDialogTest : public InputTest {
protected:
    void SetUp() override {
        InputTest::SetUp();
        RegisterSampleResources();
    }
    CSampleApp app;   // the application whose name the message boxes carry
};

TEST_F(SampleDialogTest, DialogKeysWorkWhileTheFocusIsInTheEdit) {
    struct Case {
        KeySym key;
        INT_PTR result;
    } cases[] = {{XK_Escape, IDCANCEL}, {XK_Return, IDOK}};
    for (const Case& c : cases) {
        CSampleDialog dlg;
        bool editFocused = false;
        size_t inkOpen = 0, inkAfter = 0;
        wxRect place;
        INT_PTR result = RunSampleDialog(dlg, [&](CWnd* d) {
            wxWindow* edit = Control(d, IDC_SAMPLE_SCALE);
            ClickOn(edit);
            MorvalenDisplayPump(300);
            editFocused = wxWindow::FindFocus() == edit;
            place = ScreenRect(MorvalenDisplayWindow(d->m_hWnd));
            Shot s;
            if (Grab(place, &s)) inkOpen = Ink(s);
            xinput::Key(c.key);
        });
        MorvalenDisplayPump(300);
        Shot s;
        if (Grab(place, &s)) inkAfter = Ink(s);
        EXPECT_TRUE(editFocused) << "the click did not put the focus in the edit";
        EXPECT_EQ(result, c.result) << "key " << XKeysymToString(c.key);
        EXPECT_GT(inkOpen, 800u);
        EXPECT_LT(inkAfter, inkOpen / 10) << "the dialog is still on the screen after " << XKeysymToString(c.key);
        EXPECT_DOUBLE_EQ(dlg.m_scale, 1.5);
    }
}

TEST_F(SampleDialogTest, TypingGoesIntoTheFieldThatFailedValidation) {
    CSampleDialog dlg;
    bool messageShown = false;
    CString typed;
    wxWindow* focus = nullptr;
    wxWindow* edit = nullptr;
    INT_PTR result = RunSampleDialog(dlg, [&](CWnd* d) {
        edit = Control(d, IDC_SAMPLE_SCALE);
        ClickOn(edit);
        MorvalenDisplayPump(200);
        xinput::Key(XK_End);
        for (int i = 0; i < 3; ++i) xinput::Key(XK_BackSpace);
        xinput::Type("0");
        MorvalenDisplayPump(300);
        // The native message box about the range is answered with Return once it is shown.
        wxTimer answer;
        answer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            if (!messageShown && xinput::TopLevelShown("Morvalen 7")) {
                messageShown = true;
                xinput::Key(XK_Return);
            }
        });
        answer.Start(100);
        ClickOn(Control(d, IDOK));
        for (int i = 0; i < 50 && !messageShown; ++i) MorvalenDisplayPump(100);
        answer.Stop();
        MorvalenDisplayPump(500);
        focus = wxWindow::FindFocus();
        xinput::Type("2.5");
        MorvalenDisplayPump(300);
        d->GetDlgItem(IDC_SAMPLE_SCALE)->GetWindowText(typed);
    });
    EXPECT_TRUE(messageShown) << "no message about the range";
    EXPECT_EQ(result, kStillOpen) << "the dialog closed on a scale of 0";
    EXPECT_EQ(focus, edit) << "the focus is not in the field that failed";
    EXPECT_EQ(std::string(typed.GetString()), "2.5") << "the typed text did not replace the refused one";
}

TEST_F(SampleDialogTest, CheckBoxLabelIsDrawnWhole) {
    CSampleDialog dlg;
    int drawn = 0, needed = 0;
    RunSampleDialog(dlg, [&](CWnd* d) {
        wxWindow* box = Control(d, IDC_SAMPLE_ONLY);
        wxClientDC dc(box);
        dc.SetFont(box->GetFont());
        needed = dc.GetTextExtent(box->GetLabel()).x;
        // The box's row from its left edge to the dialog's right edge.
        PointerAway();
        MorvalenDisplayPump(200);
        wxRect r = ScreenRect(box);
        wxWindow* top = MorvalenDisplayWindow(d->m_hWnd);
        int right = top->GetScreenPosition().x + top->GetClientSize().x;
        Shot s;
        ASSERT_TRUE(Grab(wxRect(r.x, r.y, right - r.x, r.height), &s));
        uint32_t background = s.At(r.x, r.y);
        auto inked = [&](int x) {
            for (int y = s.y; y < s.y + s.h; ++y)
                if (s.At(x, y) != background) return true;
            return false;
        };
        // Indicator, gap, then the label up to its last inked column.
        int x = s.x;
        while (x < s.x + s.w && !inked(x)) ++x;
        while (x < s.x + s.w && inked(x)) ++x;
        while (x < s.x + s.w && !inked(x)) ++x;
        int first = x, last = x;
        for (; x < s.x + s.w; ++x)
            if (inked(x)) last = x;
        drawn = last - first + 1;
        AfxUserClick(d->GetDlgItem(IDCANCEL));
    });
    ASSERT_GT(needed, 50);
    EXPECT_GE(drawn, needed - 3) << "the label \"Only selected area\" is cut: " << drawn << " of " << needed << " pixels drawn";
}

// A shortcut whose Ctrl is let go before the program gets to the key still
// counts: the key's handling sees the modifiers of its own event, not the
// keyboard of the moment (where Ctrl is up again).
class ShortcutTest : public SampleFrameTest {
protected:
    void SetUp() override {
        AfxGetResources().AddAccelerators(IDR_SAMPLE_MAIN, {ACCEL{FVIRTKEY | FCONTROL, 'N', ID_FILE_NEW}});
        SampleFrameTest::SetUp();
    }
    void TearDown() override {
        SampleFrameTest::TearDown();
        AfxGetResources().AddAccelerators(IDR_SAMPLE_MAIN, {});
    }
    int Documents() const {
        int n = 0;
        CDocTemplate* t = app->m_templates.front();
        for (POSITION p = t->GetFirstDocPosition(); p;) n += t->GetNextDoc(p) != nullptr;
        return n;
    }
};

TEST_F(ShortcutTest, CtrlLetGoBeforeTheKeyIsHandledStillMakesTheShortcut) {
    ClickOn(view);
    MorvalenDisplayPump(300);
    ASSERT_EQ(Documents(), 1);
    Display* d = xinput::Connection();
    const KeyCode ctrl = XKeysymToKeycode(d, XK_Control_L), n = XKeysymToKeycode(d, XK_n);
    // All four reach the server before the program handles the first.
    XTestFakeKeyEvent(d, ctrl, True, CurrentTime);
    XTestFakeKeyEvent(d, n, True, CurrentTime);
    XTestFakeKeyEvent(d, n, False, CurrentTime);
    XTestFakeKeyEvent(d, ctrl, False, CurrentTime);
    XSync(d, False);
    MorvalenDisplayPump(800);
    EXPECT_EQ(Documents(), 2) << "Ctrl+N made no new document";
    // N alone is no shortcut.
    xinput::Key(XK_n);
    MorvalenDisplayPump(500);
    EXPECT_EQ(Documents(), 2);
}

}  // namespace
