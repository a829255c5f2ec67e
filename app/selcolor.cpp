// The colour selection dialog.
#include "app/selcolor.h"

#include "afxdlgs.h"

namespace {

constexpr int IDC_BYLAYER = 1044, IDC_CUSTOM = 1045, IDC_SELECT = 3, IDC_SPIN = 1142, IDC_WIDTH = 1229,
              IDC_TRANSPARENT = 1159, IDC_LAYER_SWATCH = 1046, IDC_CUSTOM_SWATCH = 1047;

AFX_DLGITEM Ctl(int id, AfxCtl kind, LPCTSTR text, int x, int y, int w, int h, DWORD style = 0, bool hidden = false) {
    return AfxDlgItem(id, kind, text, x, y, w, h, style, hidden);
}

}  // namespace

// Builds the dialog layout in memory. The two radio buttons stand together with WS_GROUP on the
// first, and the select button opens the next group, so DDX_Radio numbers them 0 for by layer and
// 1 for custom. Reordering them would change what m_nChoice means. The two swatch statics are
// created hidden because OnPaint needs just their rectangles.
AFX_DLGTEMPLATE SelColorTemplate() {
    AFX_DLGTEMPLATE t;
    t.id = CSelColor::IDD;
    t.caption = "Properties for new entities";
    t.size = CSize(200, 110);
    t.items = {
        Ctl(IDC_STATIC, AfxCtl::GroupBox, "Color", 7, 7, 130, 56),
        Ctl(IDC_BYLAYER, AfxCtl::RadioButton, "Color by layer", 14, 20, 80, 10, WS_GROUP | WS_TABSTOP),
        Ctl(IDC_CUSTOM, AfxCtl::RadioButton, "Custom", 14, 34, 80, 10),
        Ctl(IDC_LAYER_SWATCH, AfxCtl::Static, "", 100, 19, 28, 12, 0, true),
        Ctl(IDC_CUSTOM_SWATCH, AfxCtl::Static, "", 100, 33, 28, 12, 0, true),
        Ctl(IDC_SELECT, AfxCtl::Button, "Select color...", 14, 46, 80, 14, WS_GROUP | WS_TABSTOP),
        Ctl(IDC_STATIC, AfxCtl::Static, "Line width:", 7, 72, 50, 8),
        Ctl(IDC_WIDTH, AfxCtl::Edit, "", 60, 70, 60, 14, ES_READONLY),
        Ctl(IDC_SPIN, AfxCtl::Spin, "", 120, 70, 10, 14),
        Ctl(IDC_TRANSPARENT, AfxCtl::CheckBox, "Transparent", 7, 90, 80, 10, WS_TABSTOP),
        Ctl(IDOK, AfxCtl::Button, "OK", 143, 7, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP),
        Ctl(IDCANCEL, AfxCtl::Button, "Cancel", 143, 25, 50, 14, WS_TABSTOP),
    };
    return t;
}

IMPLEMENT_DYNAMIC(CSelColor, CProgramDialog)

BEGIN_MESSAGE_MAP(CSelColor, CProgramDialog)
    ON_BN_CLICKED(IDC_BYLAYER, &CSelColor::OnByLayer)
    ON_BN_CLICKED(IDC_CUSTOM, &CSelColor::OnCustom)
    ON_BN_CLICKED(IDC_SELECT, &CSelColor::OnSelectColor)
    ON_NOTIFY(UDN_DELTAPOS, IDC_SPIN, &CSelColor::OnWidthDelta)
    ON_WM_PAINT()
END_MESSAGE_MAP()

CSelColor::CSelColor(CWnd* pParent) : CProgramDialog(IDD, pParent) {
    // The template is registered by the first dialog constructed; later ones find it under the
    // same id and skip the step.
    if (!AfxGetResources().GetDialog(IDD)) AfxGetResources().AddDialog(SelColorTemplate());
    EnableVisualManagerStyle();
}

CString CSelColor::WidthText(int nLineWidth) {
    // Widths count tenths of a millimetre, so 7 gives "0.7 mm", while 0 would otherwise read "0.0
    // mm".
    if (nLineWidth == 0) return "1 pixel";
    CString s;
    s.Format("%.1lf mm", nLineWidth / 10.0);
    return s;
}

void CSelColor::DoDataExchange(CDataExchange* pDX) {
    CProgramDialog::DoDataExchange(pDX);
    DDX_Radio(pDX, IDC_BYLAYER, m_nChoice);
    DDX_Check(pDX, IDC_TRANSPARENT, m_bTransparent);
    DDX_Text(pDX, IDC_WIDTH, m_strWidth);
}

BOOL CSelColor::OnInitDialog() {
    CProgramDialog::OnInitDialog();
    CenterWindow();
    // With the by-layer value the custom colour starts as the layer's, so the swatch and the
    // colour dialog open on a real colour instead of -1.
    if (m_color == static_cast<COLORREF>(-1)) {
        m_nChoice = 0;
        m_custom = m_layerColor;
    } else {
        m_nChoice = 1;
        m_custom = m_color;
    }
    if (CWnd* select = GetDlgItem(IDC_SELECT)) select->EnableWindow(m_nChoice == 1);
    // The public value itself is clamped, so -1 becomes 0 and 80 becomes 50 before the spin
    // control and the text use it.
    if (m_nLineWidth < 0) m_nLineWidth = 0;
    if (m_nLineWidth > 50) m_nLineWidth = 50;
    if (auto* spin = static_cast<CSpinButtonCtrl*>(GetDlgItem(IDC_SPIN))) {
        // The range is set first because the control keeps its position within the range in force.
        spin->SetRange(0, 50);
        spin->SetPos(m_nLineWidth);
    }
    m_strWidth = WidthText(m_nLineWidth);
    // The base OnInitDialog ran before the choice and the text were set, so they are sent to the
    // controls here.
    UpdateData(FALSE);
    return TRUE;
}

void CSelColor::OnByLayer() {
    m_nChoice = 0;
    if (CWnd* select = GetDlgItem(IDC_SELECT)) select->EnableWindow(FALSE);
}

void CSelColor::OnCustom() {
    m_nChoice = 1;
    if (CWnd* select = GetDlgItem(IDC_SELECT)) select->EnableWindow(TRUE);
}

void CSelColor::OnSelectColor() {
    CColorDialog dlg(m_custom, CC_RGBINIT, this);
    if (dlg.DoModal() != IDOK) return;
    m_custom = dlg.GetColor();
    // The custom swatch is drawn by OnPaint, so the new colour needs a repaint to appear.
    Invalidate();
}

void CSelColor::OnWidthDelta(NMHDR* pNMHDR, LRESULT* pResult) {
    auto* nm = reinterpret_cast<NMUPDOWN*>(pNMHDR);
    // iPos is still the old position in this notification: at 50 a step of +1 gives 51 and is
    // refused.
    const int to = nm->iPos + nm->iDelta;
    if (to < 0 || to > 50) {
        *pResult = 1;   // refused: the control keeps its position
        return;
    }
    *pResult = 0;
    m_nLineWidth = to;
    m_strWidth = WidthText(to);
    SetDlgItemText(IDC_WIDTH, m_strWidth);
}

void CSelColor::OnPaint() {
    CPaintDC dc(this);
    const struct {
        int id;
        COLORREF color;
    } swatches[2] = {{IDC_LAYER_SWATCH, m_layerColor}, {IDC_CUSTOM_SWATCH, m_custom}};
    for (const auto& s : swatches) {
        CWnd* w = GetDlgItem(s.id);
        if (!w) continue;
        CRect r;
        // GetWindowRect answers in screen coordinates, but the paint DC draws in client
        // coordinates.
        w->GetWindowRect(&r);
        ScreenToClient(&r);
        dc.Draw3dRect(&r, GetSysColor(COLOR_3DSHADOW), GetSysColor(COLOR_3DHILIGHT));
        r.DeflateRect(1, 1);
        dc.FillSolidRect(&r, s.color);
    }
}

void CSelColor::OnOK() {
    UpdateData(TRUE);
    // By layer is stored as -1, whatever colour m_custom still holds.
    m_color = m_nChoice == 1 ? m_custom : static_cast<COLORREF>(-1);
    EndDialog(IDOK);
}
