/*
 * Lets the user enter a text and choose its font, with the text box itself as the preview.
 * Settings give the first font, MakeFont turns the LOGFONT into a real one and Refresh shows it.
 * The size is kept in whole points in m_nPointSize, because the height in m_logFont changes its
 * unit inside MakeFont. OnOK stores the font for the next time.
 */
#include "output/dialogs/textingdlg.h"

#include <cstdio>

#include "afxdlgs.h"
#include "view/viewhost.h"

namespace {

AFX_DLGITEM Ctl(int id, AfxCtl kind, LPCTSTR text, int x, int y, int w, int h, DWORD style = 0) {
    return AfxDlgItem(id, kind, text, x, y, w, h, style);
}

// Text heights of a point size: the program's font scale.
constexpr double kPointsPerInch = 72.0;
constexpr double kFontScale = 1.399449;

template <class T>
T Setting(LPCTSTR key, T fallback) {
    // The fallback stays in place unless GetSetting writes a value.
    T value = fallback;
    GetViewHost().GetSetting(key, value);
    return value;
}

}  // namespace

AFX_DLGTEMPLATE TextingTemplate() {
    using D = CDTexting;
    AFX_DLGTEMPLATE t;
    t.id = D::IDD;
    t.caption = "Add text";
    t.size = CSize(240, 130);
    t.items = {
        Ctl(D::IDC_TEXT, AfxCtl::Edit, "", 7, 7, 170, 80,
            WS_TABSTOP | WS_BORDER | ES_MULTILINE | WS_VSCROLL),
        Ctl(-1, AfxCtl::Static, "Font:", 7, 94, 30, 8),
        Ctl(D::IDC_FONT, AfxCtl::Edit, "", 40, 92, 137, 12, ES_READONLY | WS_BORDER),
        Ctl(-1, AfxCtl::Static, "Size:", 7, 110, 30, 8),
        Ctl(D::IDC_SIZE, AfxCtl::Edit, "", 40, 108, 137, 12, ES_READONLY | WS_BORDER),
        Ctl(D::IDC_CHOOSE, AfxCtl::Button, "Font...", 183, 91, 50, 14, WS_TABSTOP),
        Ctl(IDOK, AfxCtl::Button, "OK", 183, 7, 50, 14, WS_TABSTOP | BS_DEFPUSHBUTTON),
        Ctl(IDCANCEL, AfxCtl::Button, "Cancel", 183, 24, 50, 14, WS_TABSTOP),
    };
    return t;
}

IMPLEMENT_DYNAMIC(CDTexting, CProgramDialog)

BEGIN_MESSAGE_MAP(CDTexting, CProgramDialog)
    ON_BN_CLICKED(IDC_CHOOSE, &CDTexting::OnChooseFont)
END_MESSAGE_MAP()

CDTexting::CDTexting(CWnd* parent) : CProgramDialog(IDD, parent) {
    if (!AfxGetResources().GetDialog(IDD)) AfxGetResources().AddDialog(TextingTemplate());
}

// 10 points give 10 * 25.4 / 72 / 1.399449 = 2.52, shown as "2.5 mm". With "in" the same size is
// 0.099, shown as "0.10 in". Units other than exactly "mm" get the inch figure under their own
// name.
CString CDTexting::SizeText(int pointSize, const CString& unit) {
    CString s;
    if (unit == "mm") s.Format("%.1lf mm", pointSize * 25.4 / kPointsPerInch / kFontScale);
    else s.Format("%.2lf %s", pointSize / kPointsPerInch / kFontScale, unit.GetString());
    return s;
}

// Expects lfHeight in tenths of a point and leaves it in logical units: 10 points go in as 100 and
// come out as -13 on a 96 dpi screen. Callers must therefore set lfHeight again before each call.
// The old font is deleted first, as a CFont holds one GDI object.
void CDTexting::MakeFont() {
    m_font.DeleteObject();
    m_font.CreatePointFontIndirect(&m_logFont);
    m_font.GetLogFont(&m_logFont);
}

BOOL CDTexting::OnInitDialog() {
    CProgramDialog::OnInitDialog();
    CenterWindow();
    m_nPointSize = Setting<int>("FontSize", 10);
    m_logFont = LOGFONT{};
    m_logFont.lfHeight = m_nPointSize * 10;
    m_logFont.lfWeight = Setting<int>("FontWeight", 400);
    m_logFont.lfItalic = static_cast<BYTE>(Setting<int>("FontItalic", 0) ? 1 : 0);
    // Longer face names are cut to 31 characters and the terminating null.
    std::snprintf(m_logFont.lfFaceName, LF_FACESIZE, "%s", Setting<CString>("Font", "Arial").GetString());
    MakeFont();
    // Has to come before Refresh, which reads the text back from the control and would otherwise
    // empty m_strText.
    SetDlgItemText(IDC_TEXT, m_strText);
    Refresh();
    return TRUE;
}

void CDTexting::Refresh() {
    GetDlgItemText(IDC_TEXT, m_strText);
    SetDlgItemText(IDC_FONT, m_logFont.lfFaceName);
    if (CWnd* text = GetDlgItem(IDC_TEXT)) {
        // The edit control uses the font without owning it. MakeFont has just deleted the previous
        // one, so the new one must be set, and m_font must live as long as it is in use.
        text->SetFont(&m_font);
        text->Invalidate();
    }
    SetDlgItemText(IDC_SIZE, SizeText(m_nPointSize, Setting<CString>("Unit", "mm")));
}

void CDTexting::OnChooseFont() {
    CFontDialog dlg(&m_logFont, CF_SCREENFONTS, nullptr, this);
    if (dlg.DoModal() != IDOK) return;
    dlg.GetCurrentFont(&m_logFont);
    // GetSize returns tenths of a point, and the division drops fractions: 105 becomes 10. The
    // height is then set back to tenths for MakeFont.
    m_nPointSize = dlg.GetSize() / 10;
    m_logFont.lfHeight = m_nPointSize * 10;
    MakeFont();
    Refresh();
}

void CDTexting::OnOK() {
    GetDlgItemText(IDC_TEXT, m_strText);
    m_font.DeleteObject();
    IViewHost& host = GetViewHost();
    // The size is stored in points, since lfHeight depends on the screen's resolution.
    host.StoreSetting("FontSize", m_nPointSize);
    host.StoreSetting("Font", CString(m_logFont.lfFaceName));
    host.StoreSetting("FontWeight", static_cast<int>(m_logFont.lfWeight));
    host.StoreSetting("FontItalic", m_logFont.lfItalic ? 1 : 0);
    CProgramDialog::OnOK();
}

// m_strText may already hold typed text from Refresh, so a caller should use it after IDOK only.
void CDTexting::OnCancel() {
    m_font.DeleteObject();
    CProgramDialog::OnCancel();
}
