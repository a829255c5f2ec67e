// An owner-drawn drop-down list on the screen: the closed box's face and
// each row of the opened list show what the dialog draws for them, in rows
// of the height it gives, and a click on a row chooses it.
#include <gtest/gtest.h>

#include <wx/wx.h>
#include <wx/combo.h>
#undef _T

#include <vector>

#include "afxdlgs.h"
#include "platform/display/display.h"
#include "platform/mfc/win/winhooks.h"
#include "tests/platform/display/displaytest.h"
#include "tests/platform/display/screenshot.h"
#include "tests/platform/display/xinput.h"

namespace {

using screenshot::Grab;
using screenshot::Shot;

constexpr UINT kTemplate = 4790;
constexpr int IDC_SWATCHES = 1001;
constexpr int kRowHeight = 22;
const COLORREF kSwatches[] = {RGB(255, 0, 0), RGB(0, 0, 255), RGB(0, 160, 0)};

// Draws each row as a swatch of the colour in its data, inset by 3 pixels;
// notes what it was asked to draw.
class CSwatchDialog : public CDialog {
public:
    CSwatchDialog() : CDialog(kTemplate) {}
    struct Drawn {
        UINT type;
        int item;
        bool face;
    };
    std::vector<Drawn> drawn;
    int selChanges = 0;

protected:
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        auto* combo = static_cast<CComboBox*>(GetDlgItem(IDC_SWATCHES));
        for (int i = 0; i < 3; ++i) {
            CString text;
            text.Format("%d", i);
            combo->SetItemData(combo->AddString(text), kSwatches[i]);
        }
        combo->SetCurSel(1);
        return TRUE;
    }
    afx_msg void OnMeasureItem(int, LPMEASUREITEMSTRUCT mis) { mis->itemHeight = kRowHeight; }
    afx_msg void OnDrawItem(int, LPDRAWITEMSTRUCT dis) {
        drawn.push_back({dis->CtlType, static_cast<int>(dis->itemID), (dis->itemState & ODS_COMBOBOXEDIT) != 0});
        if (static_cast<int>(dis->itemID) < 0) return;
        CDC* dc = CDC::FromHandle(dis->hDC);
        CRect rc(dis->rcItem);
        rc.DeflateRect(3, 3);
        dc->FillSolidRect(&rc, static_cast<COLORREF>(dis->itemData));
    }
    afx_msg void OnSelChange() { ++selChanges; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CSwatchDialog, CDialog)
    ON_WM_MEASUREITEM()
    ON_WM_DRAWITEM()
    ON_CBN_SELCHANGE(IDC_SWATCHES, &CSwatchDialog::OnSelChange)
END_MESSAGE_MAP()

uint32_t Rgb(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }

// How many pixels of the shot have the colour.
size_t Count(const Shot& s, uint32_t rgb) {
    size_t n = 0;
    for (uint32_t p : s.px) n += p == rgb;
    return n;
}

wxRect ScreenRect(wxWindow* w) { return wxRect(w->GetScreenPosition(), w->GetSize()); }

class OwnerDrawnComboOnScreen : public DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        ASSERT_TRUE(xinput::Available());
        AFX_DLGTEMPLATE t;
        t.id = kTemplate;
        t.caption = "Swatches";
        t.size = CSize(160, 90);
        t.items = {AfxDlgItem(IDC_SWATCHES, AfxCtl::ComboBox, "", 10, 10, 80, 70,
                              WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS),
                   AfxDlgItem(IDOK, AfxCtl::Button, "OK", 100, 70, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP)};
        AfxGetResources().AddDialog(t);
        AfxClearModalDrivers();
    }
    void TearDown() override { AfxClearModalDrivers(); }
};

TEST_F(OwnerDrawnComboOnScreen, TheFaceAndTheOpenedRowsShowTheOwnersSwatchesAndAClickedRowIsChosen) {
    CSwatchDialog dlg;
    Shot faceBefore, list, faceAfter;
    wxRect listRect;
    int chosen = -1;
    AfxPushModalDriver([&](CWnd* d) {
        MorvalenDisplayPump(600);
        CWnd* ctl = d->GetDlgItem(IDC_SWATCHES);
        auto* combo = dynamic_cast<wxComboCtrl*>(MorvalenDisplayWindow(ctl->m_hWnd));
        if (!combo) {
            ADD_FAILURE() << "the owner-drawn list is no drop-down the owner draws";
            static_cast<CDialog*>(d)->EndDialog(IDCANCEL);
            return false;
        }
        EXPECT_TRUE(Grab(ScreenRect(combo), &faceBefore));
        const wxRect face = ScreenRect(combo);
        xinput::Click(face.x + face.width / 2, face.y + face.height / 2);
        MorvalenDisplayPump(600);
        if (wxWindow* popup = combo->GetPopupControl() ? combo->GetPopupControl()->GetControl() : nullptr) {
            listRect = ScreenRect(popup);
            EXPECT_TRUE(Grab(listRect, &list));
            // The third row.
            xinput::Click(listRect.x + listRect.width / 2, listRect.y + 2 * kRowHeight + kRowHeight / 2);
            MorvalenDisplayPump(600);
        }
        EXPECT_TRUE(Grab(ScreenRect(combo), &faceAfter));
        chosen = static_cast<CComboBox*>(ctl)->GetCurSel();
        static_cast<CDialog*>(d)->EndDialog(IDOK);
        return false;
    });
    dlg.DoModal();
    const uint32_t red = Rgb(kSwatches[0]), blue = Rgb(kSwatches[1]), green = Rgb(kSwatches[2]);

    // The face: the chosen row's swatch, and nothing of the others.
    EXPECT_GT(Count(faceBefore, blue), 100u);
    EXPECT_EQ(Count(faceBefore, red) + Count(faceBefore, green), 0u);

    // The opened list: one swatch per row, top to bottom, each the owner's
    // row height, with the inset's background between them.
    ASSERT_FALSE(list.px.empty()) << "the list did not open";
    struct Row {
        int top;
        uint32_t colour;
    } rows[] = {{0, red}, {kRowHeight, blue}, {2 * kRowHeight, green}};
    for (const Row& r : rows) {
        const int x = list.x + list.w / 2;
        EXPECT_EQ(list.At(x, list.y + r.top + kRowHeight / 2), r.colour) << "row at " << r.top;
        EXPECT_NE(list.At(x, list.y + r.top + 1), r.colour) << "row at " << r.top << " has no inset";
    }

    // The third row clicked: chosen, told to the dialog, drawn on the face.
    EXPECT_EQ(chosen, 2);
    EXPECT_EQ(dlg.selChanges, 1);
    EXPECT_GT(Count(faceAfter, green), 100u);
    EXPECT_EQ(Count(faceAfter, blue), 0u);

    // Every row and face drawn was asked for as a combo box's, the face marked.
    bool faceSeen = false, rowSeen = false;
    for (const auto& dr : dlg.drawn) {
        EXPECT_EQ(dr.type, static_cast<UINT>(ODT_COMBOBOX));
        (dr.face ? faceSeen : rowSeen) = true;
    }
    EXPECT_TRUE(faceSeen);
    EXPECT_TRUE(rowSeen);
}

}  // namespace
