/*
 * Carries the recognition settings between the program settings and the controls of one sheet
 * page. The constructor copies them into members, DoDataExchange moves the members to and from the
 * controls, and OnOK writes them back and saves. The members are the page's working state: page 3
 * reads them directly for its scan, and they hold valid values from construction on, even if the
 * page window is never created.
 */
#include "app/ocr/ocrpage2.h"

#include "app/ocr/ocrsheet.h"
#include "app/programdefault.h"

namespace {

AFX_DLGITEM Ctl(int id, AfxCtl kind, LPCTSTR text, int x, int y, int w, int h, DWORD style = 0, bool hidden = false) {
    return AfxDlgItem(id, kind, text, x, y, w, h, style, hidden);
}

using P = CDOcrPropertyPage2;

}  // namespace

AFX_DLGTEMPLATE OcrPage2Template() {
    AFX_DLGTEMPLATE t;
    t.id = P::IDD;
    t.caption = "Settings";
    t.size = CSize(300, 210);
    t.items = {
        Ctl(IDC_STATIC, AfxCtl::GroupBox, "Active network", 7, 7, 286, 34),
        Ctl(P::IDC_NET_FILE, AfxCtl::Edit, "", 14, 20, 246, 14, ES_READONLY | ES_AUTOHSCROLL),
        Ctl(P::IDC_BROWSE, AfxCtl::Button, "...", 264, 20, 22, 14, WS_TABSTOP),
        Ctl(P::IDC_SINGLE, AfxCtl::CheckBox, "Allow single character", 7, 50, 120, 10, WS_TABSTOP),
        Ctl(IDC_STATIC, AfxCtl::GroupBox, "Tolerance during text recognition", 7, 66, 286, 40),
        Ctl(IDC_STATIC, AfxCtl::Static, "", 14, 78, 40, 8),
        Ctl(P::IDC_TOLERANCE, AfxCtl::Slider, "", 14, 88, 272, 14, WS_TABSTOP),
        Ctl(IDC_STATIC, AfxCtl::GroupBox, "Text height during text recognition", 7, 112, 286, 80),
        Ctl(IDC_STATIC, AfxCtl::Static, "From:", 14, 126, 24, 8),
        Ctl(IDC_STATIC, AfxCtl::Static, "", 40, 126, 60, 8),
        Ctl(P::IDC_FROM, AfxCtl::Slider, "", 14, 136, 272, 14, WS_TABSTOP),
        Ctl(IDC_STATIC, AfxCtl::Static, "To:", 14, 156, 24, 8),
        Ctl(IDC_STATIC, AfxCtl::Static, "", 40, 156, 60, 8),
        Ctl(P::IDC_TO, AfxCtl::Slider, "", 14, 166, 272, 14, WS_TABSTOP),
    };
    return t;
}

IMPLEMENT_DYNAMIC(CDOcrPropertyPage2, CBCGPPropertyPage)

BEGIN_MESSAGE_MAP(CDOcrPropertyPage2, CBCGPPropertyPage)
    ON_WM_DESTROY()
    ON_WM_HSCROLL()
    ON_BN_CLICKED(IDC_BROWSE, &CDOcrPropertyPage2::OnBrowse)
END_MESSAGE_MAP()

CDOcrPropertyPage2::CDOcrPropertyPage2(CDOcrPropertySheet* sheet) : CBCGPPropertyPage(IDD), m_pSheet(sheet) {
    if (!AfxGetResources().GetDialog(IDD)) AfxGetResources().AddDialog(OcrPage2Template());
    m_strCaption = "Settings";
    const CDefault& s = sheet->Settings();
    m_strNetFile = s.m_strOCRDefNet;
    m_nSmallest = s.m_nOCRScanMin;
    m_nLargest = s.m_nOCRScanMax;
    m_bAllowSingle = s.m_nOCRScanSingel;
    m_nTolerance = s.m_nOCRTollerans;
}

void CDOcrPropertyPage2::DoDataExchange(CDataExchange* pDX) {
    CBCGPPropertyPage::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_NET_FILE, m_strNetFile);
    DDX_Check(pDX, IDC_SINGLE, m_bAllowSingle);
    // The height sliders are exchanged as raw positions in tenths of a millimetre, so 15 means 1.5
    // mm.
    DDX_Slider(pDX, IDC_FROM, m_nSmallest);
    DDX_Slider(pDX, IDC_TOLERANCE, m_nTolerance);
    DDX_Slider(pDX, IDC_TO, m_nLargest);
}

BOOL CDOcrPropertyPage2::OnInitDialog() {
    CBCGPPropertyPage::OnInitDialog();
    m_tips.Create(this);
    CString path;
    // The bitmap is a member because the button only refers to it, so it has to live as long as
    // the control. Without an image the button keeps its template text.
    if (AfxGetResources().GetImagePath(30001, &path) && m_browseImage.Attach(reinterpret_cast<HGDIOBJ>(ReadBitmapPng(path))))
        if (auto* b = static_cast<CButton*>(GetDlgItem(IDC_BROWSE))) b->SetBitmap(m_browseImage);
    m_tolerance.SubclassDlgItem(IDC_TOLERANCE, this);
    m_tolerance.Init(0.0, 100.0, 0, FALSE, "%");
    m_tolerance.SetSliderRange(0, 100, 1);
    for (CBuddySlider* h : {&m_from, &m_to}) {
        h->SubclassDlgItem(h == &m_from ? IDC_FROM : IDC_TO, this);
        h->Init(1.0, 20.0, 1, TRUE, "");
        // Positions 10 to 200 match 1.0 to 20.0, one step being 0.1 mm.
        h->SetSliderRange(10, 200, 1);
    }
    // The positions are set after the ranges, since a slider clamps a position to the range it has
    // at that moment: with the default 0 to 100, a height of 150 would become 100.
    UpdateData(FALSE);
    return TRUE;
}

BOOL CDOcrPropertyPage2::PreTranslateMessage(MSG* pMsg) {
    m_tips.Relay(pMsg);
    return CBCGPPropertyPage::PreTranslateMessage(pMsg);
}

void CDOcrPropertyPage2::OnHScroll(UINT, UINT, CScrollBar* bar) {
    const int id = bar ? bar->GetDlgCtrlID() : 0;
    // "From" never above "To": the other slider follows.
    if (id == IDC_FROM && m_from.GetPos() > m_to.GetPos()) m_to.SetPos(m_from.GetPos());
    // With "From" at 30, dragging "To" down to 20 pulls "From" to 20. Only the sliders move here;
    // the members follow at the next UpdateData(TRUE).
    if (id == IDC_TO && m_to.GetPos() < m_from.GetPos()) m_from.SetPos(m_to.GetPos());
}

void CDOcrPropertyPage2::OnBrowse() {
    // Reads the sliders and the check box first, because the UpdateData(FALSE) below writes every
    // member back and would otherwise undo unsaved changes.
    UpdateData(TRUE);
    CFileDialog dlg(TRUE, "ndb", nullptr, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY, "Net DataBase (*.ndb)|*.ndb||", this);
    if (dlg.DoModal() != IDOK) return;
    m_strNetFile = dlg.GetPathName();
    UpdateData(FALSE);
}

// Writes the members as they stand and does not read the controls itself, so a data exchange must
// have run before. MFC does one in OnKillActive ahead of OnOK.
void CDOcrPropertyPage2::OnOK() {
    CDefault& s = m_pSheet->Settings();
    s.m_strOCRDefNet = m_strNetFile;
    s.m_nOCRScanMin = m_nSmallest;
    s.m_nOCRScanMax = m_nLargest;
    s.m_nOCRScanSingel = m_bAllowSingle;
    s.m_nOCRTollerans = m_nTolerance;
    s.Save();
    CBCGPPropertyPage::OnOK();
}

void CDOcrPropertyPage2::OnDestroy() {
    m_tips.Destroy();
    CBCGPPropertyPage::OnDestroy();
}
