// The tool and operation dialogs as real windows over the host's window on a
// display: real input through the X server's test extension, the screen read
// back. The pen and eraser dialogs stand where they were asked to; the pen
// colours of a bitonal raster are black and white swatches; the size
// sliders dragged to their end show 2.0 as a length; a click on a rotation
// radio chooses it; F2 on a row of the rasterizing list opens its edit, and
// 4.999 typed there shows "5.00 mm".
#include <gtest/gtest.h>

#include <wx/wx.h>
#include <wx/combo.h>
#include <wx/listctrl.h>
#undef _T

#include <functional>
#include <memory>
#include <string>

#include "acadplugin/dialogs/plugindialogs.h"
#include "acadplugin/dialogs/tooldialogs.h"
#include "platform/acadhost/acwindow.h"
#include "platform/display/display.h"
#include "platform/mfc/win/winhooks.h"
#include "platform/winapi/userlocale.h"
#include "tests/acadplugin/plugintest.h"
#include "tests/platform/display/screenshot.h"
#include "tests/platform/display/xinput.h"

namespace {

const CString kPictures = MORVALEN_TEST_DATA "/../../res/vectorize";

HINSTANCE PluginModule() {
    static int tag;
    return reinterpret_cast<HINSTANCE>(&tag);
}

struct Area {
    int x, y, width, height;
};

bool Grab(const CRect& rc, screenshot::Shot* shot) {
    return screenshot::Grab(Area{rc.left, rc.top, rc.Width(), rc.Height()}, shot);
}

// The share of pixels two shots of one area have alike.
double Alike(const screenshot::Shot& a, const screenshot::Shot& b) {
    if (a.px.size() != b.px.size() || a.px.empty()) return 0;
    size_t same = 0;
    for (size_t i = 0; i < a.px.size(); ++i) same += a.px[i] == b.px[i];
    return double(same) / double(a.px.size());
}

// Where the toolkit shows a window on the screen.
CRect ScreenRect(CWnd* w) {
    wxWindow* n = w ? MorvalenDisplayWindow(w->m_hWnd) : nullptr;
    if (!n) return CRect();
    const wxPoint at = n->GetScreenPosition();
    const wxSize size = n->GetSize();
    return CRect(at.x, at.y, at.x + size.x, at.y + size.y);
}
CRect ScreenRect(CWnd& dlg, int id) { return ScreenRect(dlg.GetDlgItem(id)); }

void ClickAt(CPoint p) { xinput::Click(p.x, p.y); }

class ToolDialogsOnScreen : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        PluginScratch();   // the settings and temporary files of the test's own
        started = MorvalenDisplayStart(0, nullptr);
        if (!started) return;
        session = new CAcadSession;
        window = new CAcadHostWindow(*session);
        if (!window->Create(900, 640)) return;
        window->Wait(300);
        RegisterToolDialogResources(AfxGetModuleResources(PluginModule()), kPictures);
        dialogs = new CPluginDialogs;
    }
    static void TearDownTestSuite() {
        delete dialogs;
        if (window) window->Destroy();
        delete window;
        delete session;
        if (started) MorvalenDisplayStop();
    }
    void SetUp() override {
        ASSERT_TRUE(started) << "no display";
        ASSERT_TRUE(xinput::Available()) << "the X server has no test extension";
        ASSERT_NE(window->Frame(), nullptr);
        AfxClearModalDrivers();
        SetShort("LUNITS", 2);
    }
    void TearDown() override { AfxClearModalDrivers(); }

    static void SetShort(const char* name, int value) {
        resbuf rb;
        rb.restype = RTSHORT;
        rb.resval.rint = short(value);
        acedSetVar(name, &rb);
    }
    // Shows the dialog (made while the plug-in's resources were current) over
    // the host's window; the step gets it once it is on the screen. A dialog
    // the step left open is cancelled.
    static INT_PTR Run(CDialog& dlg, const std::function<void()>& step) {
        AfxPushModalDriver([&dlg, step](CWnd*) {
            window->Wait(600);
            step();
            window->Wait(300);
            if (dlg.m_hWnd && dlg.ContinueModal()) dlg.EndDialog(IDCANCEL);
            return false;
        });
        return dlg.DoModal();
    }
    template <class D>
    static std::unique_ptr<D> Make() {
        AfxSetResourceHandle(PluginModule());
        auto dlg = std::make_unique<D>(window->Frame());
        AfxSetResourceHandle(nullptr);
        return dlg;
    }

    static inline bool started = false;
    static inline CAcadSession* session = nullptr;
    static inline CAcadHostWindow* window = nullptr;
    static inline CPluginDialogs* dialogs = nullptr;
    const MorvalenNumberSeparators sep{".", ",", ""};
    ScopedLocaleOverride locale{&sep};
};

TEST_F(ToolDialogsOnScreen, ThePenAndEraserDialogsStandAtTheClickPointAndTakeTheTypedWidth) {
    for (bool pen : {false, true}) {
        SCOPED_TRACE(pen ? "pen" : "eraser");
        std::unique_ptr<CDErasPen> dlg;
        if (pen) dlg = Make<CDRasPen>();
        else dlg = Make<CDErasPen>();
        const CPoint at = pen ? CPoint(420, 260) : CPoint(260, 180);
        dlg->m_nX = at.x;
        dlg->m_nY = at.y;
        dlg->m_nDpi = 300;
        dlg->m_nWidth = 4;
        if (pen) static_cast<CDRasPen&>(*dlg).m_nColorCount = 2;
        window->Wait(500);   // the host's window painted again where a dialog stood
        // The host's window where the dialog will stand, and beside it.
        const CRect where(at.x, at.y, at.x + 140, at.y + 60), beside(at.x - 60, at.y, at.x - 10, at.y + 60);
        screenshot::Shot before, besideBefore;
        ASSERT_TRUE(Grab(where, &before));
        ASSERT_TRUE(Grab(beside, &besideBefore));
        double covered = 1, besideKept = 0;
        CRect rc;
        std::string opened, typed;
        bool lengthRedrawn = false;
        const INT_PTR result = Run(*dlg, [&] {
            rc = ScreenRect(dlg.get());
            screenshot::Shot now, besideNow;
            Grab(where, &now);
            Grab(beside, &besideNow);
            covered = Alike(before, now);
            besideKept = Alike(besideBefore, besideNow);
            CString s;
            dlg->GetDlgItemText(CDErasPen::IDC_MM, s);
            opened = s.GetString();
            const CRect mm = ScreenRect(*dlg, CDErasPen::IDC_MM);
            screenshot::Shot mmBefore, mmAfter;
            Grab(mm, &mmBefore);
            // The width has the focus: its text goes, "10" comes.
            for (int i = 0; i < 3; ++i) xinput::Key(XK_BackSpace);
            xinput::Key(XK_Delete);
            xinput::Type("10");
            window->Wait(400);
            dlg->GetDlgItemText(CDErasPen::IDC_MM, s);
            typed = s.GetString();
            Grab(mm, &mmAfter);
            lengthRedrawn = Alike(mmBefore, mmAfter) < 1.0;
            ClickAt(ScreenRect(*dlg, IDOK).CenterPoint());
        });
        EXPECT_EQ(result, IDOK);
        EXPECT_EQ(rc.TopLeft(), at);
        EXPECT_LT(covered, 0.5) << "the dialog is not on the screen where it was asked";
        EXPECT_GT(besideKept, 0.95);
        EXPECT_EQ(opened, "0.34 mm");
        EXPECT_EQ(typed, "0.85 mm");
        EXPECT_TRUE(lengthRedrawn);
        EXPECT_EQ(dlg->m_nWidth, 10);
    }
}

TEST_F(ToolDialogsOnScreen, ThePenColoursOfABitonalRasterAreBlackAndWhiteSwatchesAndAClickedOneIsTheResult) {
    auto dlg = Make<CDRasPen>();
    dlg->m_nX = 300;
    dlg->m_nY = 200;
    dlg->m_nDpi = 300;
    dlg->m_nWidth = 4;
    dlg->m_nColorCount = 2;
    dlg->m_nColor = 0;
    screenshot::Shot faceBefore, list, faceAfter;
    const INT_PTR result = Run(*dlg, [&] {
        CWnd* ctl = dlg->GetDlgItem(CDRasPen::IDC_COLOR);
        auto* combo = dynamic_cast<wxComboCtrl*>(MorvalenDisplayWindow(ctl->m_hWnd));
        if (!combo) {
            ADD_FAILURE() << "the colour list is not drawn by the dialog";
            return;
        }
        const CRect face = ScreenRect(ctl);
        Grab(face, &faceBefore);
        ClickAt(face.CenterPoint());
        window->Wait(500);
        wxWindow* popup = combo->GetPopupControl() ? combo->GetPopupControl()->GetControl() : nullptr;
        if (!popup || !popup->IsShownOnScreen()) {
            ADD_FAILURE() << "the colour list did not open";
            return;
        }
        const wxRect rows(popup->GetScreenPosition(), popup->GetSize());
        Grab(CRect(rows.x, rows.y, rows.x + rows.width, rows.y + rows.height), &list);
        ClickAt(CPoint(rows.x + rows.width / 2, rows.y + CDRasPen::kItemHeight + CDRasPen::kItemHeight / 2));
        window->Wait(400);
        Grab(face, &faceAfter);
        ClickAt(ScreenRect(*dlg, IDOK).CenterPoint());
    });
    auto black = [](const screenshot::Shot& s) {
        size_t n = 0;
        for (uint32_t p : s.px) n += p == 0x000000;
        return n;
    };
    EXPECT_EQ(result, IDOK);
    // Entry 0 on the face: a black swatch, not the digit's few dark pixels.
    EXPECT_GT(black(faceBefore), 150u);
    // The opened list: a black row, then a white one.
    ASSERT_FALSE(list.px.empty());
    const int x = list.x + list.w / 2;
    EXPECT_EQ(list.At(x, list.y + CDRasPen::kItemHeight / 2), 0x000000u);
    EXPECT_EQ(list.At(x, list.y + CDRasPen::kItemHeight + CDRasPen::kItemHeight / 2), 0xFFFFFFu);
    // White chosen: the face shows no black, the dialog gives entry 1.
    EXPECT_EQ(black(faceAfter), 0u);
    EXPECT_EQ(dlg->m_nColor, 1);
}

TEST_F(ToolDialogsOnScreen, TheSizeSlidersDraggedToTheirEndShowTwoAsALength) {
    for (bool fill : {false, true}) {
        SCOPED_TRACE(fill ? "fill" : "despeckle");
        std::unique_ptr<CDDespecle> dlg;
        if (fill) dlg = Make<CDFill>();
        else dlg = Make<CDDespecle>();
        std::string label;
        int pos = 0;
        bool labelRedrawn = false;
        const INT_PTR result = Run(*dlg, [&] {
            const CRect slider = ScreenRect(*dlg, CDDespecle::IDC_SLIDER);
            CRect value = ScreenRect(*dlg, CDDespecle::IDC_VALUE);
            const CRect labelRow(slider.left, value.top, slider.right, value.bottom);
            screenshot::Shot before, after;
            Grab(labelRow, &before);
            // From the thumb in the middle (10 of 1..20) to past the right end.
            const CPoint thumb(slider.left + slider.Width() / 2, slider.CenterPoint().y);
            Display* x = xinput::Connection();
            XTestFakeMotionEvent(x, -1, thumb.x, thumb.y, CurrentTime);
            XSync(x, False);
            window->Wait(100);
            XTestFakeButtonEvent(x, 1, True, CurrentTime);
            XSync(x, False);
            window->Wait(100);
            for (int i = 1; i <= 6; ++i) {
                XTestFakeMotionEvent(x, -1, thumb.x + (slider.right + 40 - thumb.x) * i / 6, thumb.y, CurrentTime);
                XSync(x, False);
                window->Wait(60);
            }
            XTestFakeButtonEvent(x, 1, False, CurrentTime);
            XSync(x, False);
            window->Wait(400);
            pos = dlg->m_slider.GetPos();
            CString s;
            dlg->GetDlgItemText(CDDespecle::IDC_VALUE, s);
            label = s.GetString();
            Grab(labelRow, &after);
            labelRedrawn = Alike(before, after) < 1.0;
            ClickAt(ScreenRect(*dlg, IDOK).CenterPoint());
        });
        EXPECT_EQ(result, IDOK);
        EXPECT_EQ(pos, 20);
        EXPECT_EQ(label, "2.0 mm");
        EXPECT_TRUE(labelRedrawn);
        EXPECT_EQ(dlg->m_nSize, 20);
    }
}

TEST_F(ToolDialogsOnScreen, AClickOnARotationRadioChoosesIt) {
    struct Case {
        int radio, choice;
    };
    for (Case c : {Case{CDrotate::IDC_FREE, 3}, Case{CDrotate::IDC_180, 2}, Case{CDrotate::IDC_MINUS_90, 1}}) {
        SCOPED_TRACE(c.radio);
        auto dlg = Make<CDrotate>();
        int first = -1, clicked = -1;
        const INT_PTR result = Run(*dlg, [&] {
            first = static_cast<CButton*>(dlg->GetDlgItem(CDrotate::IDC_90))->GetCheck();
            const CRect radio = ScreenRect(*dlg, c.radio);
            ClickAt(CPoint(radio.left + 6, radio.CenterPoint().y));
            window->Wait(300);
            clicked = static_cast<CButton*>(dlg->GetDlgItem(c.radio))->GetCheck();
            // Without a selection the check stays off, whatever the click.
            const CRect check = ScreenRect(*dlg, CDrotate::IDC_ONLY_SELECTED);
            ClickAt(CPoint(check.left + 6, check.CenterPoint().y));
            window->Wait(200);
            ClickAt(ScreenRect(*dlg, IDOK).CenterPoint());
        });
        EXPECT_EQ(result, IDOK);
        EXPECT_EQ(first, 1);
        EXPECT_EQ(clicked, 1);
        EXPECT_EQ(dlg->m_nChoice, c.choice);
        EXPECT_FALSE(dlg->m_bOnlySelected);
    }
}

TEST_F(ToolDialogsOnScreen, FTwoOnARasterizingRowEditsItAndTheRowShowsTheKeptWidth) {
    auto dlg = Make<CDRasterize>();
    std::string row;
    bool rowRedrawn = false;
    int kept = 0;
    Run(*dlg, [&] {
        // Row 1 where the toolkit shows it.
        auto* native = dynamic_cast<wxListCtrl*>(MorvalenDisplayWindow(dlg->m_list.m_hWnd));
        ASSERT_NE(native, nullptr);
        wxRect label;
        ASSERT_TRUE(native->GetItemRect(1, label, wxLIST_RECT_LABEL));
        const wxPoint origin = native->ClientToScreen(label.GetTopLeft());
        const CRect item(origin.x, origin.y, origin.x + label.width, origin.y + label.height);
        screenshot::Shot before, after;
        Grab(item, &before);
        ClickAt(item.CenterPoint());
        window->Wait(300);
        xinput::Key(XK_F2);
        window->Wait(400);
        // The edit holds the row's text, all of it selected: typing replaces it.
        xinput::Type("4.999");
        window->Wait(200);
        xinput::Key(XK_Return);
        window->Wait(500);
        row = dlg->m_list.GetItemText(1, 0).GetString();
        kept = dlg->GetPenTable().m_nWidth[1];
        Grab(item, &after);
        rowRedrawn = Alike(before, after) < 1.0;
        ClickAt(ScreenRect(*dlg, IDCANCEL).CenterPoint());
    });
    EXPECT_EQ(row, "5.00 mm");
    EXPECT_EQ(kept, 500);
    EXPECT_TRUE(rowRedrawn);
}

}  // namespace
