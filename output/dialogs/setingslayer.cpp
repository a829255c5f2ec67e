/*
 * Edits one layer rule on a working copy of its values. OnInitDialog takes upto, width and colour
 * from the rule into members, the sliders and the colour dialog change only these, and OnOK writes
 * them back. The layer name is kept apart from the rule and returns through m_strName.
 * EditLayerRule wraps the whole exchange for the vectorisation dialogs.
 */
#include "output/dialogs/setingslayer.h"

#include <algorithm>

#include "vectorize/tracesettings.h"

namespace {

using D = CDSetingsLayer;

AFX_DLGITEM Ctl(int id, AfxCtl kind, LPCTSTR text, int x, int y, int w, int h, DWORD style = 0) {
    return AfxDlgItem(id, kind, text, x, y, w, h, style);
}

// Slider positions are hundredths, so 200 is the 2.00 at the right end.
constexpr int kSliderMax = 200;

}  // namespace

AFX_DLGTEMPLATE SetingsLayerTemplate() {
    AFX_DLGTEMPLATE t;
    t.id = D::IDD;
    t.caption = "Edit layer";
    t.size = CSize(220, 132);
    t.items = {
        Ctl(IDC_STATIC, AfxCtl::Static, "Name:", 7, 9, 50, 8),
        Ctl(D::IDC_NAME, AfxCtl::Edit, "", 60, 7, 153, 14, WS_TABSTOP | ES_AUTOHSCROLL),
        Ctl(IDC_STATIC, AfxCtl::Static, "Up to:", 7, 28, 50, 8),
        Ctl(D::IDC_UPTO_TEXT, AfxCtl::Static, "", 60, 28, 60, 8),
        Ctl(D::IDC_UPTO, AfxCtl::Slider, "", 7, 38, 206, 14, WS_TABSTOP),
        Ctl(IDC_STATIC, AfxCtl::Static, "Line width:", 7, 56, 50, 8),
        Ctl(D::IDC_WIDTH_TEXT, AfxCtl::Static, "", 60, 56, 60, 8),
        Ctl(D::IDC_WIDTH, AfxCtl::Slider, "", 7, 66, 206, 14, WS_TABSTOP),
        Ctl(IDC_STATIC, AfxCtl::Static, "Color:", 7, 91, 30, 8),
        AfxDlgItem(D::IDC_SWATCH, AfxCtl::Static, "", 40, 88, 30, 14, kPaintedPlaceStyle),
        Ctl(D::IDC_CHANGE_COLOR, AfxCtl::Button, "Change color...", 77, 88, 70, 14, WS_TABSTOP),
        Ctl(IDOK, AfxCtl::Button, "OK", 109, 111, 50, 14, WS_TABSTOP | BS_DEFPUSHBUTTON),
        Ctl(IDCANCEL, AfxCtl::Button, "Cancel", 163, 111, 50, 14, WS_TABSTOP),
    };
    return t;
}

IMPLEMENT_DYNAMIC(CDSetingsLayer, CProgramDialog)

BEGIN_MESSAGE_MAP(CDSetingsLayer, CProgramDialog)
    ON_BN_CLICKED(IDC_CHANGE_COLOR, &CDSetingsLayer::OnChangeColor)
END_MESSAGE_MAP()

CDSetingsLayer::CDSetingsLayer(CWnd* parent) : CProgramDialog(IDD, parent) {
    if (!AfxGetResources().GetDialog(IDD)) AfxGetResources().AddDialog(SetingsLayerTemplate());
}

void CDSetingsLayer::DoDataExchange(CDataExchange* pDX) {
    CProgramDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_NAME, m_strName);
    DDX_Slider(pDX, IDC_UPTO, m_nUpto);
    DDX_Slider(pDX, IDC_WIDTH, m_nWidth);
}

BOOL CDSetingsLayer::OnInitDialog() {
    CProgramDialog::OnInitDialog();
    if (m_pLayer) {
        // Values outside the slider range are brought to its nearest end, and OK stores them that
        // way: an upto of 350 opens as 200. Without a rule the members keep their zeros.
        m_nUpto = std::clamp(m_pLayer->upto, 0, kSliderMax);
        m_nWidth = std::clamp(m_pLayer->width, 0, kSliderMax);
        m_color = static_cast<COLORREF>(m_pLayer->color);
    }
    for (CBuddySlider* s : {&m_upto, &m_width}) {
        // Attaches the object to the template's control; this has to come first, because the calls
        // below act on that window.
        s->SubclassDlgItem(s == &m_upto ? IDC_UPTO : IDC_WIDTH, this);
        s->Init(0.0, 2.0, 2, TRUE, "");
        s->SetSliderRange(0, kSliderMax, 1);
    }
    m_swatch.SubclassDlgItem(IDC_SWATCH, this);
    // The colour is read at paint time, so a change needs nothing but a repaint. Capturing this is
    // sound because the swatch is a member of the dialog.
    m_swatch.m_paint = [this](CDC& dc, const CRect& r) { DrawColorSwatch(dc, r, m_color); };
    // Loaded after the ranges are set, because a trackbar limits positions to its current range,
    // by default 0 to 100: a value of 150 would be cut.
    UpdateData(FALSE);
    return TRUE;
}

void CDSetingsLayer::OnChangeColor() {
    CColorDialog dlg(m_color, CC_FULLOPEN, this);
    if (dlg.DoModal() != IDOK) return;
    // Only the working colour changes here; the rule gets it in OnOK, so Cancel still discards it.
    m_color = dlg.GetColor();
    m_swatch.Invalidate();
}

void CDSetingsLayer::OnOK() {
    if (!UpdateData(TRUE)) return;
    // A rule needs a layer name: the dialog stays open without one.
    if (m_strName.IsEmpty()) return;
    if (m_pLayer) {
        m_pLayer->upto = m_nUpto;
        m_pLayer->width = m_nWidth;
        m_pLayer->color = static_cast<int>(m_color);
    }
    CProgramDialog::OnOK();
}

// The dialog writes to the rule directly through the pointer, while the name is copied back here.
// On FALSE both are unchanged.
BOOL CSetingsLayerEditor::EditLayerRule(CWnd* pParent, CString& name, CVLayer& rule) {
    CDSetingsLayer dlg(pParent);
    dlg.m_strName = name;
    dlg.m_pLayer = &rule;
    if (dlg.DoModal() != IDOK) return FALSE;
    name = dlg.m_strName;
    return TRUE;
}
