// The vectorisation dialogs as real windows, driven with real input (the X
// server's test extension) and checked on the screen read back: the trace
// settings sheet with its page pane, and the start dialog's colour list and
// its preview of the selected colour alone.
#include <gtest/gtest.h>

#include <wx/listctrl.h>
#include <wx/wx.h>
#undef _T

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/display/display.h"
#include "platform/gdi/uifont.h"
#include "platform/mfc/win/winhooks.h"
#include "platform/mfc/win/wndstate.h"
#include "raster/craster.h"
#include "tests/platform/display/dialogtest.h"
#include "tests/platform/display/screenshot.h"
#include "tests/platform/display/xinput.h"
#include "vectorize/dialogs/startvec.h"
#include "vectorize/dialogs/vsettingsdlg.h"
#include "vectorize/tracesettings.h"

namespace {

using screenshot::Grab;
using screenshot::Shot;

class VDialogsOnScreen : public DialogOnScreen {
protected:
    void SetUp() override {
        DialogOnScreen::SetUp();
        RegisterVectorizeBitmaps(MORVALEN_TEST_DATA "/../../res/vectorize");
    }
};

bool Greenish(uint32_t p) { return ((p >> 16) & 0xFF) < 0x40 && ((p >> 8) & 0xFF) > 0xC0 && (p & 0xFF) < 0x40; }
bool Reddish(uint32_t p) { return ((p >> 16) & 0xFF) > 0xC0 && ((p >> 8) & 0xFF) < 0x40 && (p & 0xFF) < 0x40; }
bool Bluish(uint32_t p) { return ((p >> 16) & 0xFF) < 0x40 && ((p >> 8) & 0xFF) < 0x40 && (p & 0xFF) > 0xC0; }
size_t CountIf(const Shot& s, bool (*f)(uint32_t)) { return static_cast<size_t>(std::count_if(s.px.begin(), s.px.end(), f)); }

TEST_F(VDialogsOnScreen, TheSheetShowsItsThreePageNamesAndARealClickAddsARule) {
    CVSettings set;
    set.InitDefaults();
    set.laysep = 1;
    set.RemoveAllLayers();
    CVSettingsDlg sheet;
    *sheet.m_pSettings = set;
    CString names[3];
    size_t darkInPane = 0;
    int rowsAfterClick = -1;
    Run(
        sheet,
        [&](CWnd* d) {
            ASSERT_NE(MorvalenDisplayWindow(d->m_hWnd), nullptr);
            CPropertySheetNavPane* pane = sheet.GetNavigationPane();
            ASSERT_NE(pane, nullptr);
            const wxRect r = ScreenRect(pane);
            ASSERT_GT(r.width, 0);
            Shot s;
            ASSERT_TRUE(Grab(r, &s));
            for (uint32_t p : s.px) darkInPane += ((p >> 16) & 0xFF) < 0x60 && ((p >> 8) & 0xFF) < 0x60 && (p & 0xFF) < 0x60;
            for (int i = 0; i < 3; ++i) {
                ASSERT_NE(pane->GetButton(i), nullptr);
                pane->GetButton(i)->GetWindowText(names[i]);
            }
            sheet.SetActivePage(2);
            MorvalenDisplayPump(300);
            const wxRect b = ScreenRect(sheet.m_page3.GetDlgItem(CVSettingsDlg3::IDC_NEW));
            xinput::Click(b.x + b.width / 2, b.y + b.height / 2);
            MorvalenDisplayPump(400);
            rowsAfterClick = sheet.m_page3.m_list.GetItemCount();
        },
        [&](CWnd*) { sheet.PressCancel(); });
    EXPECT_EQ(names[0], "Settings");
    EXPECT_EQ(names[1], "Adjustments");
    EXPECT_EQ(names[2], "Layer separation");
    EXPECT_GT(darkInPane, 20u) << "the pane's page names are drawn";
    EXPECT_EQ(rowsAfterClick, 1);
}

// The texts of every native control under h whose toolkit wants more width
// than it has (its best size), with the needs.
void NativesTooNarrow(HWND h, std::vector<std::string>* out) {
    AFX_WNDSTATE* st = AfxGetWndState(h);
    if (!st || !(st->style & WS_VISIBLE)) return;
    wxWindow* w = MorvalenDisplayWindow(h);
    const bool text = dynamic_cast<wxButton*>(w) || dynamic_cast<wxCheckBox*>(w) || dynamic_cast<wxRadioButton*>(w) ||
                      dynamic_cast<wxStaticText*>(w);
    if (w && text && !w->GetLabel().empty()) {
        // The label in the control's own font, and what the layout allows beside it.
        wxClientDC dc(w);
        dc.SetFont(w->GetFont());
        const int label = dc.GetMultiLineTextExtent(w->GetLabel()).x;
        const AfxTextPart part = AfxTextPartOf(h);
        const int chrome = AfxTextNeed(part, "x") - AfxTextNeed(AfxTextPart::Plain, "x");
        if (label + chrome > w->GetSize().x)
            out->push_back(w->GetLabel().utf8_string() + " needs " + std::to_string(label + chrome) + ", has " +
                           std::to_string(w->GetSize().x));
    }
    for (HWND c : st->children) NativesTooNarrow(c, out);
}

TEST_F(VDialogsOnScreen, TheDisplayMeasuresTextsAsTheLayoutDoesAndEveryPageShowsItsTextsWhole) {
    // The layout's measure is the display's: the same font, base units and widths.
    CWndBackend* display = AfxGetBackend();
    ASSERT_NE(display, nullptr);
    const CString font = display->DialogFont();
    ASSERT_FALSE(font.IsEmpty());
    EXPECT_EQ(UiDialogBaseUnits(font), display->DialogBaseUnits()) << font.GetString();
    wxScreenDC dc;
    dc.SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
    for (const char* t : {"Layer separation", "Intersection distance:", ">100 mm", "Restore factory settings..."})
        EXPECT_NEAR(UiTextExtent(font, t).cx, dc.GetTextExtent(wxString::FromUTF8(t)).x, 1) << t;

    CVSettings set;
    set.InitDefaults();
    set.laysep = 1;
    CVSettingsDlg sheet;
    *sheet.m_pSettings = set;
    std::vector<std::string> narrow;
    Run(
        sheet,
        [&](CWnd* d) {
            for (int page = 0; page < 3; ++page) {
                sheet.SetActivePage(page);
                MorvalenDisplayPump(200);
                if (page == 1) {
                    AfxUserScroll(sheet.m_page2.GetDlgItem(CVSettingsDlg2::IDC_MAXRADIE), 100);
                    sheet.m_page2.m_sliders[2].Invalidate();
                    MorvalenDisplayPump(200);
                }
                NativesTooNarrow(d->m_hWnd, &narrow);
            }
        },
        [&](CWnd*) { sheet.PressCancel(); });
    std::string all;
    for (const std::string& n : narrow) all += n + "\n";
    EXPECT_EQ(all, "");
}

// Pixels of clear colour (the page icons'), not the greys of buttons, pane and text.
bool Coloured(uint32_t p) {
    const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    return std::max({r, g, b}) - std::min({r, g, b}) > 0x50;
}

TEST_F(VDialogsOnScreen, TheNavigationPaneShowsThePageIconsAndARealClickShowsThePage) {
    CVSettingsDlg sheet;
    wxRect pane, page2, page1Before;
    size_t colouredPerButton[3] = {0, 0, 0};
    int activeAfterClick = -1;
    bool page1Shown = true, page2Shown = false;
    Run(
        sheet,
        [&](CWnd*) {
            CPropertySheetNavPane* nav = sheet.GetNavigationPane();
            ASSERT_NE(nav, nullptr);
            pane = ScreenRect(nav);
            page1Before = ScreenRect(&sheet.m_page1);
            for (int i = 0; i < 3; ++i) {
                ASSERT_NE(nav->GetButton(i), nullptr);
                Shot s;
                ASSERT_TRUE(Grab(ScreenRect(nav->GetButton(i)), &s));
                colouredPerButton[i] = CountIf(s, Coloured);
            }
            const wxRect b = ScreenRect(nav->GetButton(1));
            xinput::Click(b.x + b.width / 2, b.y + b.height - 8);
            MorvalenDisplayPump(400);
            activeAfterClick = sheet.GetActiveIndex();
            wxWindow* n1 = MorvalenDisplayWindow(sheet.m_page1.m_hWnd);
            wxWindow* n2 = MorvalenDisplayWindow(sheet.m_page2.m_hWnd);
            page1Shown = n1 && n1->IsShownOnScreen();
            page2Shown = n2 && n2->IsShownOnScreen();
            page2 = ScreenRect(&sheet.m_page2);
        },
        [&](CWnd*) { sheet.PressCancel(); });
    // The sheet's 100 pixels, or as wide as the widest page name needs.
    EXPECT_EQ(pane.width, std::max(100, AfxTextNeed(AfxTextPart::PushButton, "Layer separation")));
    EXPECT_GE(page1Before.x, pane.GetRight()) << "the page is right of the pane";
    for (int i = 0; i < 3; ++i) EXPECT_GT(colouredPerButton[i], 40u) << "button " << i << " shows its icon";
    EXPECT_EQ(activeAfterClick, 1);
    EXPECT_FALSE(page1Shown);
    EXPECT_TRUE(page2Shown);
    EXPECT_EQ(page2.GetTopLeft(), page1Before.GetTopLeft());
}

// 8 bits: white paper, a large red block on the left, a smaller blue one on the right.
std::unique_ptr<CRaster> RedAndBlue() {
    auto r = std::make_unique<CRaster>(300, 2, 300, 200, 0, 0);
    std::vector<RGBQUAD> pal(256, RGBQUAD{255, 255, 255, 0});
    pal[1] = {0, 0, 255, 0};  // red
    pal[2] = {255, 0, 0, 0};  // blue
    r->GetPage()->SetPalette(pal.data(), 256);
    for (int y = 0; y < 200; ++y) {
        BYTE* row = r->GetPage()->RowPtr(y);
        std::fill_n(row, 300, 0);
        if (y >= 20 && y < 180) std::fill_n(row + 20, 120, 1);
        if (y >= 60 && y < 140) std::fill_n(row + 200, 60, 2);
    }
    return r;
}

TEST_F(VDialogsOnScreen, TheStartDialogPreviewsOnlyTheSelectedColour) {
    auto r = RedAndBlue();
    CVSettings set;
    CDStartvec dlg({r.get(), &set, nullptr});
    size_t redFirst = 0, blueFirst = 0, redSecond = 0, blueSecond = 0;
    int items = 0;
    Run(
        dlg,
        [&](CWnd* d) {
            items = dlg.m_list.GetItemCount();
            const wxRect shot = ScreenRect(d->GetDlgItem(CDStartvec::IDC_PREVIEW));
            ASSERT_GT(shot.width, 0);
            d->Invalidate();
            MorvalenDisplayPump(300);
            Shot s;
            ASSERT_TRUE(Grab(shot, &s));
            redFirst = CountIf(s, Reddish);
            blueFirst = CountIf(s, Bluish);
            // A real click on the second item's text.
            wxListCtrl* native = dynamic_cast<wxListCtrl*>(MorvalenDisplayWindow(dlg.m_list.m_hWnd));
            ASSERT_NE(native, nullptr);
            wxRect second;
            ASSERT_TRUE(native->GetItemRect(1, second));
            const wxPoint at = native->ClientToScreen(wxPoint(second.x + 30, second.y + second.height / 2));
            xinput::Click(at.x, at.y);
            MorvalenDisplayPump(500);
            ASSERT_TRUE(Grab(shot, &s));
            redSecond = CountIf(s, Reddish);
            blueSecond = CountIf(s, Bluish);
        },
        [&](CWnd* d) { d->SendMessage(WM_COMMAND, IDCANCEL); });
    EXPECT_EQ(items, 2);
    EXPECT_GT(redFirst, 500u) << "item 1, red, previewed";
    EXPECT_EQ(blueFirst, 0u);
    EXPECT_GT(blueSecond, 200u) << "item 2, blue, previewed after the click";
    EXPECT_EQ(redSecond, 0u);
}

// The preview's frame, with the colour selected and without: a sunken edge
// around the picture's box that shows on all four sides against what is
// around it, and no other line anywhere in the preview.
TEST_F(VDialogsOnScreen, TheStartDialogPreviewFramesThePictureOnAllFourSidesAndDrawsNoOtherLine) {
    auto r = RedAndBlue();
    CVSettings set;
    CDStartvec dlg({r.get(), &set, nullptr});
    std::string found;
    Run(
        dlg,
        [&](CWnd* d) {
            for (int selected : {0, -1}) {
                dlg.m_nSelected = selected;
                d->GetDlgItem(CDStartvec::IDC_PREVIEW)->Invalidate();
                MorvalenDisplayPump(300);
                // The preview and 3 pixels of the dialog around it.
                const wxRect area = ScreenRect(d->GetDlgItem(CDStartvec::IDC_PREVIEW)).Inflate(3);
                Shot s;
                ASSERT_TRUE(Grab(area, &s));
                CRect preview = dlg.PreviewRect(), frame = preview, src;
                if (selected >= 0) dlg.PreviewLayout(&frame, &src);
                preview.OffsetRect(3, 3);
                frame.OffsetRect(3, 3);
                const std::string what = selected >= 0 ? "with a colour: " : "without a colour: ";
                const auto at = [&](int x, int y) { return s.px[static_cast<size_t>(y) * s.w + x]; };
                // Each side's edge against the pixel beside it outside the frame.
                struct Side {
                    const char* name;
                    int x0, y0, dx, dy, n, ox, oy;
                } sides[] = {
                    {"top", frame.left + 2, frame.top, 1, 0, frame.Width() - 4, 0, -1},
                    {"bottom", frame.left + 2, frame.bottom - 1, 1, 0, frame.Width() - 4, 0, 1},
                    {"left", frame.left, frame.top + 2, 0, 1, frame.Height() - 4, -1, 0},
                    {"right", frame.right - 1, frame.top + 2, 0, 1, frame.Height() - 4, 1, 0},
                };
                for (const Side& side : sides) {
                    int same = 0;
                    for (int k = 0; k < side.n; ++k) {
                        const int x = side.x0 + k * side.dx, y = side.y0 + k * side.dy;
                        same += at(x, y) == at(x + side.ox, y + side.oy);
                    }
                    if (same > side.n / 10) found += what + side.name + " edge does not show\n";
                }
                // Outside the frame the preview is one colour.
                std::set<uint32_t> around;
                for (int y = preview.top; y < preview.bottom; ++y)
                    for (int x = preview.left; x < preview.right; ++x)
                        if (!frame.PtInRect(CPoint(x, y))) around.insert(at(x, y));
                if (around.size() > 1) found += what + std::to_string(around.size()) + " colours around the frame\n";
            }
        },
        [&](CWnd* d) { d->SendMessage(WM_COMMAND, IDCANCEL); });
    EXPECT_EQ(found, "");
}

// The native list of a list control, and the screen rectangle of a part
// (wxLIST_RECT_BOUNDS, _ICON, _LABEL) of one of its rows.
wxListCtrl* NativeList(CListCtrl& list) { return dynamic_cast<wxListCtrl*>(MorvalenDisplayWindow(list.m_hWnd)); }
wxRect RowPart(wxListCtrl* native, int row, int code) {
    wxRect r;
    if (!native || !native->GetItemRect(row, r, code)) return wxRect();
    return wxRect(native->ClientToScreen(r.GetTopLeft()), r.GetSize());
}

// Where the shot shows image n of the list (every opaque pixel of the image
// in its colour): the screen point of the image's centre; (-1, -1) when nowhere.
wxPoint FindImage(const Shot& s, const CImageList& list, int n) {
    const std::vector<DWORD>* px = list.GetImagePixels(n);
    if (!px) return wxPoint(-1, -1);
    for (int dy = 0; dy + list.m_cy <= s.h; ++dy)
        for (int dx = 0; dx + list.m_cx <= s.w; ++dx) {
            bool all = true;
            for (int y = 0; y < list.m_cy && all; ++y)
                for (int x = 0; x < list.m_cx && all; ++x) {
                    const DWORD p = (*px)[static_cast<size_t>(y) * list.m_cx + x];
                    all = (p >> 24) == 0 || s.px[static_cast<size_t>(y + dy) * s.w + x + dx] == (p & 0xFFFFFF);
                }
            if (all) return wxPoint(s.x + dx + list.m_cx / 2, s.y + dy + list.m_cy / 2);
        }
    return wxPoint(-1, -1);
}

// The start dialog's colour list on the screen: each row's swatch in its
// colour; a real click on a row's state image unchecks that colour, its
// picture changes, the selection stays, and Start leaves the colour out.
TEST_F(VDialogsOnScreen, TheColourListShowsTheSwatchesAndAClickOnAStateImageLeavesThatColourOut) {
    auto r = RedAndBlue();
    CVSettings set;
    CDStartvec dlg({r.get(), &set, nullptr});
    size_t red[2] = {0, 0}, blue[2] = {0, 0};
    int stateBefore[2] = {-1, -1}, stateAfter[2] = {-1, -1};
    BOOL checkedAfter[2] = {TRUE, TRUE};
    int selectedAfter = -1, nativeSelectedAfter = -1, answer = 0;
    AfxPushModalDriver([&](CWnd* d) {
        MorvalenDisplayPump(700);
        wxListCtrl* native = NativeList(dlg.m_list);
        EXPECT_NE(native, nullptr);
        if (!native || native->GetItemCount() != 2) return false;
        // The state image the row shows at its left on the screen (0
        // unchecked, 1 checked, -1 neither), and where.
        wxPoint at[2];
        auto stateOf = [&](int row) {
            const wxRect b = RowPart(native, row, wxLIST_RECT_BOUNDS);
            Shot s;
            EXPECT_TRUE(Grab(wxRect(b.x, b.y, 24, b.height), &s));
            const CImageList* states = dlg.m_list.GetImageList(LVSIL_STATE);
            for (int n = 0; states && n < 2; ++n)
                if ((at[row] = FindImage(s, *states, n)).x >= 0) return n;
            return -1;
        };
        for (int row = 0; row < 2; ++row) {
            Shot s;
            EXPECT_TRUE(Grab(RowPart(native, row, wxLIST_RECT_BOUNDS), &s));
            red[row] = CountIf(s, Reddish);
            blue[row] = CountIf(s, Bluish);
            stateBefore[row] = stateOf(row);
        }
        if (at[1].x < 0) return false;
        xinput::Click(at[1].x, at[1].y);
        MorvalenDisplayPump(400);
        for (int row = 0; row < 2; ++row) {
            stateAfter[row] = stateOf(row);
            checkedAfter[row] = dlg.m_list.GetCheck(row);
        }
        selectedAfter = dlg.m_nSelected;
        nativeSelectedAfter = static_cast<int>(native->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED));
        const wxRect start = ScreenRect(d->GetDlgItem(IDOK));
        xinput::Click(start.x + start.width / 2, start.y + start.height / 2);
        MorvalenDisplayPump(400);
        if (dlg.m_colors.IsEmpty()) d->SendMessage(WM_COMMAND, IDCANCEL);  // Start did not end it
        return false;
    });
    answer = static_cast<int>(dlg.DoModal());
    EXPECT_GT(red[0], 60u) << "row 1 shows a red swatch";
    EXPECT_EQ(blue[0], 0u);
    EXPECT_GT(blue[1], 60u) << "row 2 shows a blue swatch";
    EXPECT_EQ(red[1], 0u);
    EXPECT_EQ(stateBefore[0], 1) << "checked";
    EXPECT_EQ(stateBefore[1], 1) << "checked";
    EXPECT_TRUE(checkedAfter[0]);
    EXPECT_FALSE(checkedAfter[1]);
    EXPECT_EQ(stateAfter[0], 1);
    EXPECT_EQ(stateAfter[1], 0) << "row 2 shows the unchecked image";
    EXPECT_EQ(selectedAfter, 0) << "the state image's click selects nothing";
    EXPECT_EQ(nativeSelectedAfter, 0);
    EXPECT_EQ(answer, IDOK);
    ASSERT_EQ(dlg.m_colors.GetCount(), 1);
    void* index = nullptr;
    EXPECT_TRUE(dlg.m_colors.Lookup("Color nr:1", index));
}

// The rules list of the sheet's third page: each rule's swatch in its colour;
// F2 and typing rename a rule, Return ending the edit (not the sheet); a name
// another rule has is refused and the row keeps its name; Escape cancels the
// edit and the sheet stays.
TEST_F(VDialogsOnScreen, TheRuleListShowsTheColoursAndF2WithTypingRenamesARule) {
    CVSettingsDlg sheet;
    sheet.m_pSettings->InitDefaults();
    sheet.m_pSettings->laysep = 1;
    sheet.m_pSettings->RemoveAllLayers();
    sheet.m_pSettings->SetLayer("thin", 10, 10, 0x0000FF);   // red
    sheet.m_pSettings->SetLayer("thick", 50, 40, 0x00FF00);  // green
    size_t red[2] = {0, 0}, green[2] = {0, 0};
    bool editorShown = false;
    std::vector<std::string> rowsAfter[3], rulesAfter[3];
    bool openAfter[3] = {false, false, false};
    auto rows = [&](wxListCtrl* native) {
        std::vector<std::string> out;
        for (long i = 0; native && i < native->GetItemCount(); ++i) out.push_back(native->GetItemText(i).ToStdString());
        return out;
    };
    auto rules = [&] {
        std::vector<std::string> out;
        for (const auto& [name, rule] : sheet.m_pSettings->layers) out.push_back(name.GetString());
        std::sort(out.begin(), out.end());
        return out;
    };
    Run(
        sheet,
        [&](CWnd* d) {
            sheet.SetActivePage(2);
            MorvalenDisplayPump(400);
            wxListCtrl* native = NativeList(sheet.m_page3.m_list);
            ASSERT_NE(native, nullptr);
            ASSERT_EQ(native->GetItemCount(), 2);
            for (int row = 0; row < 2; ++row) {
                Shot s;
                ASSERT_TRUE(Grab(RowPart(native, row, wxLIST_RECT_BOUNDS), &s));
                red[row] = CountIf(s, Reddish);
                green[row] = CountIf(s, Greenish);
            }
            // The second row chosen by a click on its text, then F2 and a new name.
            const wxRect label = RowPart(native, 1, wxLIST_RECT_BOUNDS);
            auto edit = [&](const std::string& text, KeySym end) {
                xinput::Click(label.x + label.width / 4, label.y + label.height / 2);
                MorvalenDisplayPump(300);
                xinput::Key(XK_F2);
                MorvalenDisplayPump(300);
                editorShown = editorShown || native->GetEditControl() != nullptr;
                xinput::Type(text);
                xinput::Key(end);
                MorvalenDisplayPump(300);
            };
            const std::pair<std::string, KeySym> steps[3] = {{"Walls", XK_Return}, {"thin", XK_Return}, {"x", XK_Escape}};
            for (int i = 0; i < 3; ++i) {
                edit(steps[i].first, steps[i].second);
                native = NativeList(sheet.m_page3.m_list);
                rowsAfter[i] = rows(native);
                rulesAfter[i] = rules();
                openAfter[i] = d->m_hWnd && d->IsWindowVisible();
            }
        },
        [&](CWnd*) { sheet.PressCancel(); });
    EXPECT_GT(red[0], 60u) << "the thin rule's swatch is red";
    EXPECT_EQ(green[0], 0u);
    EXPECT_GT(green[1], 60u) << "the thick rule's swatch is green";
    EXPECT_EQ(red[1], 0u);
    EXPECT_TRUE(editorShown);
    const std::vector<std::string> renamed{"thin", "Walls"}, renamedRules{"Walls", "thin"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(rowsAfter[i], renamed) << "step " << i;
        EXPECT_EQ(rulesAfter[i], renamedRules) << "step " << i;
        EXPECT_TRUE(openAfter[i]) << "step " << i << ": the sheet stays open";
    }
}

}  // namespace
