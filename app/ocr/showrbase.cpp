/*
 * Steps through the samples of a database, draws the current one and lets the user delete it or
 * give it another code. m_nCode and the 1-based m_nExample select the sample shown; m_nOrdinal is
 * the code's place among those with samples, so it has to move with m_nCode. The button handlers
 * fetch the controls with UpdateData, change this state and go through Refresh, which writes the
 * controls and invalidates the window for OnPaint. Deleting and saving under another code change
 * the database first, then let AfterRemoval choose what to show.
 */
#include "app/ocr/showrbase.h"

#include "app/ocr/rawocrdata.h"

namespace {

AFX_DLGITEM Ctl(int id, AfxCtl kind, LPCTSTR text, int x, int y, int w, int h, DWORD style = 0, bool hidden = false) {
    return AfxDlgItem(id, kind, text, x, y, w, h, style, hidden);
}

}  // namespace

AFX_DLGTEMPLATE ShowrbaseTemplate() {
    AFX_DLGTEMPLATE t;
    t.id = CDShowrbase::IDD;
    t.caption = "Edit raw database";
    t.size = CSize(236, 150);
    // The preview control is hidden: it only marks the rectangle in which OnPaint draws.
    t.items = {
        Ctl(CDShowrbase::IDC_PREVIEW, AfxCtl::Static, "", 7, 7, 90, 90, 0, true),
        Ctl(IDC_STATIC, AfxCtl::Static, "Character:", 106, 9, 40, 8),
        Ctl(CDShowrbase::IDC_CODE_COUNTER, AfxCtl::Static, "", 150, 9, 60, 8),
        Ctl(CDShowrbase::IDC_FIRST, AfxCtl::Button, "|<<", 106, 22, 26, 14, WS_TABSTOP),
        Ctl(CDShowrbase::IDC_PREVIOUS, AfxCtl::Button, "<", 134, 22, 26, 14, WS_TABSTOP),
        Ctl(CDShowrbase::IDC_NEXT, AfxCtl::Button, ">", 162, 22, 26, 14, WS_TABSTOP),
        Ctl(CDShowrbase::IDC_LAST, AfxCtl::Button, ">>|", 190, 22, 26, 14, WS_TABSTOP),
        Ctl(IDC_STATIC, AfxCtl::Static, "Code:", 106, 44, 40, 8),
        Ctl(CDShowrbase::IDC_CODE, AfxCtl::Edit, "", 150, 42, 40, 14, ES_READONLY),
        Ctl(IDC_STATIC, AfxCtl::Static, "Example:", 106, 62, 40, 8),
        Ctl(CDShowrbase::IDC_EXAMPLE_COUNTER, AfxCtl::Static, "", 150, 62, 60, 8),
        Ctl(CDShowrbase::IDC_PREVIOUS_EXAMPLE, AfxCtl::Button, "<", 106, 74, 26, 14, WS_TABSTOP),
        Ctl(CDShowrbase::IDC_NEXT_EXAMPLE, AfxCtl::Button, ">", 134, 74, 26, 14, WS_TABSTOP),
        Ctl(CDShowrbase::IDC_DELETE, AfxCtl::Button, "X", 162, 74, 26, 14, WS_TABSTOP),
        Ctl(IDC_STATIC, AfxCtl::Static, "As character:", 7, 106, 50, 8),
        Ctl(CDShowrbase::IDC_CHARACTER, AfxCtl::Edit, "", 60, 104, 30, 14, WS_TABSTOP),
        Ctl(CDShowrbase::IDC_SAVE_AS, AfxCtl::Button, "Save", 94, 104, 26, 14, WS_TABSTOP),
        Ctl(IDOK, AfxCtl::Button, "OK", 179, 129, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP),
    };
    return t;
}

IMPLEMENT_DYNAMIC(CDShowrbase, CProgramDialog)

BEGIN_MESSAGE_MAP(CDShowrbase, CProgramDialog)
    ON_WM_DESTROY()
    ON_WM_PAINT()
    ON_BN_CLICKED(IDC_FIRST, &CDShowrbase::OnFirst)
    ON_BN_CLICKED(IDC_PREVIOUS, &CDShowrbase::OnPrevious)
    ON_BN_CLICKED(IDC_NEXT, &CDShowrbase::OnNext)
    ON_BN_CLICKED(IDC_LAST, &CDShowrbase::OnLast)
    ON_BN_CLICKED(IDC_PREVIOUS_EXAMPLE, &CDShowrbase::OnPreviousExample)
    ON_BN_CLICKED(IDC_NEXT_EXAMPLE, &CDShowrbase::OnNextExample)
    ON_BN_CLICKED(IDC_DELETE, &CDShowrbase::OnDelete)
    ON_BN_CLICKED(IDC_SAVE_AS, &CDShowrbase::OnSaveAs)
END_MESSAGE_MAP()

CDShowrbase::CDShowrbase(CRawOCRData* database, CWnd* parent) : CProgramDialog(IDD, parent), m_pDatabase(database) {
    if (!AfxGetResources().GetDialog(IDD)) AfxGetResources().AddDialog(ShowrbaseTemplate());
    RegisterOcrResources();
    EnableVisualManagerStyle();
}

void CDShowrbase::DoDataExchange(CDataExchange* pDX) {
    CProgramDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_CODE_COUNTER, m_strCodeCounter);
    DDX_Text(pDX, IDC_EXAMPLE_COUNTER, m_strExampleCounter);
    DDX_Text(pDX, IDC_CODE, m_nCode);
    DDX_Text(pDX, IDC_CHARACTER, m_strCharacter);
    // The code comes back from the edit control, so a value outside 0 to 254 becomes 0 before it
    // is used.
    if (pDX->m_bSaveAndValidate && (m_nCode < 0 || m_nCode >= CRawOCRData::kCodes)) m_nCode = 0;
}

BOOL CDShowrbase::OnInitDialog() {
    CProgramDialog::OnInitDialog();
    const struct {
        int id;
        UINT image;
    } images[6] = {{IDC_FIRST, 130},    {IDC_PREVIOUS, 30009}, {IDC_NEXT, 30008},
                   {IDC_LAST, 133},     {IDC_DELETE, 30007},   {IDC_SAVE_AS, 30002}};
    for (int i = 0; i < 6; ++i) {
        CString path;
        // Without its image a button keeps its text.
        if (!AfxGetResources().GetImagePath(images[i].image, &path)) continue;
        // The member owns the bitmap, because the button only borrows the handle and needs it for
        // as long as it is shown.
        if (!m_images[i].Attach(reinterpret_cast<HGDIOBJ>(ReadBitmapPng(path)))) continue;
        if (auto* b = static_cast<CButton*>(GetDlgItem(images[i].id))) b->SetBitmap(m_images[i]);
    }
    for (int id : {IDC_PREVIOUS_EXAMPLE, IDC_NEXT_EXAMPLE})
        if (auto* b = static_cast<CButton*>(GetDlgItem(id)))
            b->SetBitmap(id == IDC_PREVIOUS_EXAMPLE ? m_images[1] : m_images[2]);
    m_tips.Create(this);
    // Ordinal 0 stands before the first code, so with samples present OnNext steps to ordinal 1
    // and searches from code 1, as OnFirst does.
    m_nOrdinal = 0;
    m_nExample = 1;
    OnNext();
    return TRUE;
}

BOOL CDShowrbase::PreTranslateMessage(MSG* pMsg) {
    m_tips.Relay(pMsg);
    return CProgramDialog::PreTranslateMessage(pMsg);
}

// Tries each code once, starting with the given one and wrapping: from 250, with samples only
// under 65, it tests 250 to 254 and then 0 to 65.
int CDShowrbase::UpFrom(int code) const {
    for (int n = 0; n < CRawOCRData::kCodes; ++n) {
        const int c = (code + n) % CRawOCRData::kCodes;
        if (m_pDatabase->GetSampleCount(c) > 0) return c;
    }
    return -1;
}

void CDShowrbase::Refresh() {
    m_strCodeCounter.Format("%d of %d", m_nOrdinal, m_pDatabase->GetCodeCount());
    m_strExampleCounter.Format("%d of %d", m_nExample, m_pDatabase->GetSampleCount(m_nCode));
    SetDlgItemText(IDC_CODE_COUNTER, m_strCodeCounter);
    SetDlgItemText(IDC_EXAMPLE_COUNTER, m_strExampleCounter);
    // This also replaces a character that was typed but not saved.
    m_strCharacter = OcrCodeText(m_nCode);
    UpdateData(FALSE);
    Invalidate(FALSE);
}

void CDShowrbase::OnFirst() {
    UpdateData(TRUE);
    m_nOrdinal = 1;
    const int c = UpFrom(1);
    m_nCode = c < 0 ? 0 : c;
    m_nExample = 1;
    Refresh();
}

void CDShowrbase::OnPrevious() {
    UpdateData(TRUE);
    // At ordinal 1 the code is not stepped down. Otherwise one step and the scan below find the
    // next lower code: with samples under 65, 66 and 70, code 70 at ordinal 3 becomes 69, then 66
    // at ordinal 2.
    if (m_nOrdinal > 1) {
        --m_nCode;
        --m_nOrdinal;
    }
    int c = m_nCode;
    while (c >= 0 && m_pDatabase->GetSampleCount(c) == 0) --c;
    if (c < 0) {
        // The lowest code just lost its last sample: the lowest code that
        // still has samples is shown as the first.
        c = UpFrom(0);
        m_nOrdinal = 1;
    }
    m_nCode = c < 0 ? 0 : c;
    m_nExample = 1;
    Refresh();
}

void CDShowrbase::OnNext() {
    UpdateData(TRUE);
    // At the last ordinal the search starts at the current code and finds it again. With samples
    // under 65 and 70, code 65 becomes 66 and the search goes on to 70. A step from 254 gives 255,
    // which the modulo below turns into 0.
    if (m_nOrdinal < m_pDatabase->GetCodeCount()) {
        ++m_nCode;
        ++m_nOrdinal;
    }
    const int c = UpFrom(m_nCode % CRawOCRData::kCodes);
    m_nCode = c < 0 ? 0 : c;
    m_nExample = 1;
    Refresh();
}

void CDShowrbase::OnLast() {
    UpdateData(TRUE);
    m_nOrdinal = m_pDatabase->GetCodeCount();
    // The scan stops at 0 at the latest, so an empty database shows code 0.
    int c = CRawOCRData::kCodes - 1;
    while (c > 0 && m_pDatabase->GetSampleCount(c) == 0) --c;
    m_nCode = c;
    m_nExample = 1;
    Refresh();
}

void CDShowrbase::OnPreviousExample() {
    UpdateData(TRUE);
    if (m_nExample > 1) --m_nExample;
    Refresh();
}

void CDShowrbase::OnNextExample() {
    UpdateData(TRUE);
    if (m_nExample < m_pDatabase->GetSampleCount(m_nCode)) ++m_nExample;
    Refresh();
}

// The samples behind the removed one have already moved up a place. After deleting 3 of 5 this
// shows 2 of 4; after deleting 1 of 5 the example stays 1, which is now the former second sample.
void CDShowrbase::AfterRemoval() {
    if (m_pDatabase->GetSampleCount(m_nCode) > 0) {
        OnPreviousExample();
        if (m_nExample > m_pDatabase->GetSampleCount(m_nCode)) {
            m_nExample = m_pDatabase->GetSampleCount(m_nCode);
            Refresh();
        }
    } else {
        OnPrevious();
    }
}

void CDShowrbase::OnDelete() {
    UpdateData(TRUE);
    m_pDatabase->RemoveSample(m_nCode, m_nExample - 1);
    if (m_pDatabase->GetTotalCount() == 0) {
        EndDialog(IDOK);
        return;
    }
    AfterRemoval();
}

void CDShowrbase::OnSaveAs() {
    UpdateData(TRUE);
    if (m_strCharacter.IsEmpty()) return;
    const int code = OcrTextCode(m_strCharacter);
    // Refused before the database is touched, since ChangeSampleCode erases the sample before it
    // adds it under the new code.
    if (code < 0) {
        MessageBeep(MB_ICONWARNING);
        return;
    }
    m_pDatabase->ChangeSampleCode(m_nCode, m_nExample - 1, code);
    AfterRemoval();
}

void CDShowrbase::OnPaint() {
    // Created before any return, because its construction validates the window; without that,
    // WM_PAINT would keep coming.
    CPaintDC dc(this);
    CWnd* marker = GetDlgItem(IDC_PREVIEW);
    if (!marker) return;
    CRect r;
    marker->GetWindowRect(&r);
    ScreenToClient(&r);
    dc.Draw3dRect(&r, GetSysColor(COLOR_3DSHADOW), GetSysColor(COLOR_3DHILIGHT));
    r.DeflateRect(1, 1);
    unsigned char bits[400];
    if (!m_pDatabase->GetSample(m_nCode, m_nExample - 1, nullptr, bits)) return;
    CBitmap sample;
    // CreateBitmap expects rows padded to 16 bits: 50 pixels take 4 words, or 8 bytes, and 50 rows
    // make the 400 bytes of a sample.
    sample.CreateBitmap(50, 50, 1, 1, bits);
    CDC mem;
    mem.CreateCompatibleDC(&dc);
    CBitmap* old = mem.SelectObject(&sample);
    // When a monochrome bitmap is copied to a colour context, 0 bits take the text colour and 1
    // bits the background colour: black ink on white paper.
    dc.SetTextColor(RGB(0, 0, 0));
    dc.SetBkColor(RGB(255, 255, 255));
    dc.StretchBlt(r.left, r.top, r.Width(), r.Height(), &mem, 0, 0, 50, 50, SRCCOPY);
    mem.SelectObject(old);
}

void CDShowrbase::OnDestroy() {
    m_tips.Destroy();
    CProgramDialog::OnDestroy();
}
