/*
 * Builds and runs the choice of one fill pattern from a column of radio buttons. The index travels
 * from the constructor into m_nPattern, through DDX_Radio to the buttons and back again, while
 * DrawPattern paints the picture beside each button. Button ids, names, icons and pictures all
 * share that index, so their order must match.
 */
#include "output/dialogs/hatchdlg.h"

#include <algorithm>

namespace {

constexpr const char* kNames[CDHatch::kPatterns] = {"&Solid",      "&Horizontal", "&Vertical",     "Diagonal &1",
                                                    "Diagonal &2", "&Cross",      "Diagonal cross"};

}  // namespace

AFX_DLGTEMPLATE HatchTemplate() {
    using D = CDHatch;
    AFX_DLGTEMPLATE t;
    t.id = D::IDD;
    t.caption = "Pattern";
    // With 7 patterns the height is 142: the rows fill 7 to 119, the buttons 121 to 135, and 7
    // units remain below.
    t.size = CSize(150, 16 * D::kPatterns + 30);
    for (int i = 0; i < D::kPatterns; ++i) {
        const int y = 7 + 16 * i;
        // WS_GROUP on the first radio button, and again on OK, bounds the group that DDX_Radio
        // counts through.
        DWORD style = BS_AUTORADIOBUTTON | (i == 0 ? WS_GROUP | WS_TABSTOP : 0);
        t.items.push_back(AfxDlgItem(D::IDC_SOLID + i, AfxCtl::RadioButton, kNames[i], 7, y + 2, 80, 10, style));
        t.items.push_back(AfxDlgItem(static_cast<int>(D::kIcons[i]), AfxCtl::Static, "", 92, y, 12, 12, kPaintedPlaceStyle));
    }
    const int y = 7 + 16 * D::kPatterns + 2;
    t.items.push_back(AfxDlgItem(IDOK, AfxCtl::Button, "OK", 39, y, 50, 14, WS_TABSTOP | BS_DEFPUSHBUTTON | WS_GROUP));
    t.items.push_back(AfxDlgItem(IDCANCEL, AfxCtl::Button, "Cancel", 93, y, 50, 14, WS_TABSTOP));
    return t;
}

IMPLEMENT_DYNAMIC(CDHatch, CProgramDialog)

CDHatch::CDHatch(int pattern, CWnd* parent) : CProgramDialog(IDD, parent), m_nPattern(pattern) {
    if (!AfxGetResources().GetDialog(IDD)) AfxGetResources().AddDialog(HatchTemplate());
}

void CDHatch::DoDataExchange(CDataExchange* pDX) {
    CProgramDialog::DoDataExchange(pDX);
    DDX_Radio(pDX, IDC_SOLID, m_nPattern);
}

BOOL CDHatch::OnInitDialog() {
    // An index outside the list shows the solid fill.
    if (m_nPattern < 0 || m_nPattern >= kPatterns) m_nPattern = 0;
    // The index must be in range before this call, which loads the buttons through DoDataExchange.
    CProgramDialog::OnInitDialog();
    for (int i = 0; i < kPatterns; ++i) {
        m_pictures[i].SubclassDlgItem(static_cast<int>(kIcons[i]), this);
        m_pictures[i].m_paint = [i](CDC& dc, const CRect& r) { DrawPattern(dc, r, i); };
    }
    return TRUE;
}

void CDHatch::DrawPattern(CDC& dc, const CRect& rect, int pattern) {
    dc.FillSolidRect(&rect, RGB(255, 255, 255));
    CRect inside = rect;
    inside.DeflateRect(1, 1);
    if (pattern <= 0) {
        dc.FillSolidRect(&inside, RGB(0, 0, 0));
    } else {
        CBrush hatch;
        // Pattern 1 gives style 0 (HS_HORIZONTAL) and 6 gives 5 (HS_DIAGCROSS); anything higher is
        // held at HS_DIAGCROSS.
        hatch.CreateHatchBrush(std::min(pattern - 1, HS_DIAGCROSS), RGB(0, 0, 0));
        const int mode = dc.SetBkMode(TRANSPARENT);
        dc.FillRect(&inside, &hatch);
        dc.SetBkMode(mode);
    }
    dc.Draw3dRect(&rect, RGB(0, 0, 0), RGB(0, 0, 0));
}
