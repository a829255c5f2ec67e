/*
 * Edits a working copy of a database's line types, each a name with a list of dash and gap
 * lengths, and writes it back on OK. A row number in the list box is also the index in
 * m_aLinetypes, so every handler that adds or removes an entry changes both. Selecting a row loads
 * its entry into the fields; typing there alters the preview, and OnSave stores the fields in the
 * entry. List rows and preview both get their dashed pen from CreateLinetypePen.
 */
#include "output/dialogs/linetypes.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "view/viewhost.h"

namespace {

using D = CDLinetypes;

AFX_DLGITEM Ctl(int id, AfxCtl kind, LPCTSTR text, int x, int y, int w, int h, DWORD style = 0, bool hidden = false) {
    return AfxDlgItem(id, kind, text, x, y, w, h, style, hidden);
}

constexpr COLORREF kPatternColour = RGB(0, 0, 255);
constexpr int kPatternWidth = 3;
constexpr int kListPatternMost = 99;
constexpr COLORREF kSelectedRow = RGB(204, 232, 255);

// The leading whole number of the text as atoi reads it, held to int's range;
// FALSE when the text does not start with one.
BOOL LeadingNumber(const char* p, int& value) {
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v') ++p;
    // The sign is skipped only to test for a digit; the conversion starts at p, so "-5" is read as
    // -5 and the caller can refuse it.
    const char* digits = (*p == '+' || *p == '-') ? p + 1 : p;
    // The cast matters because isdigit is undefined for negative char values other than EOF.
    if (!std::isdigit(static_cast<unsigned char>(*digits))) return FALSE;
    // Reading into 64 bits first lets a number such as 99999999999 be held at INT_MAX instead of
    // overflowing.
    const long long v = std::strtoll(p, nullptr, 10);
    value = static_cast<int>(v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : v);
    return TRUE;
}

}  // namespace

// Reads numbers separated by any of , . ; or : and stops at the first one that is missing, zero or
// negative. "50,20;10" gives 50, 20, 10, while "50,0,20" gives only 50. Null text, or text that
// does not start with a positive number, gives an empty list.
std::vector<int> ParseLinetypeSegments(const char* text) {
    std::vector<int> values;
    if (!text) return values;
    const char* p = text;
    while (*p && static_cast<int>(values.size()) < kMaxLinetypeSegments) {
        int v = 0;
        // A dash or gap cannot be empty or negative: either ends the list.
        if (!LeadingNumber(p, v) || v <= 0) break;
        values.push_back(v);
        // The search runs from the start of the number, so other characters before the separator
        // are passed over: "12mm,5" gives 12 and 5. A separator at the very end adds nothing.
        const char* next = std::strpbrk(p, ",.;:");
        if (!next || next[1] == '\0') break;
        p = next + 1;
    }
    return values;
}

// Writes the lengths with commas, a form that ParseLinetypeSegments reads back.
CString LinetypeSegmentsText(const CLinetype& linetype) {
    CString text;
    for (int i = 0; i < linetype.GetCount(); ++i) {
        CString v;
        v.Format(i ? ",%d" : "%d", linetype.m_aDashes[i]);
        text += v;
    }
    return text;
}

// Scales each length by 0.4 and rounds to the nearest whole unit: 50 becomes 20, 2 becomes 1 and 1
// becomes 0. Negative lengths count as 0, at most "most" values are used, and a null pointer gives
// an empty style.
std::vector<DWORD> LinetypePenStyle(const int* values, int count, int most) {
    std::vector<DWORD> style;
    for (int i = 0; values && i < count && i < most; ++i)
        style.push_back(static_cast<DWORD>(std::floor(std::max(0, values[i]) * 0.4 + 0.5)));
    return style;
}

// FALSE means that there is no pen to draw with, either because the style is empty or because the
// system refused it; callers then draw no line.
BOOL CreateLinetypePen(CPen& pen, const int* values, int count, int most) {
    const std::vector<DWORD> style = LinetypePenStyle(values, count, most);
    if (style.empty()) return FALSE;
    LOGBRUSH brush{BS_SOLID, kPatternColour, 0};
    // Flat end caps keep each dash at its own length; round or square caps would reach into the
    // gaps of a 3-unit-wide line.
    HPEN h = ::ExtCreatePen(PS_GEOMETRIC | PS_USERSTYLE | PS_ENDCAP_FLAT, kPatternWidth, &brush,
                            static_cast<DWORD>(style.size()), style.data());
    // Any handle the pen already holds is released first, since Attach expects an empty object.
    pen.DeleteObject();
    return h && pen.Attach(reinterpret_cast<HGDIOBJ>(h));
}

BEGIN_MESSAGE_MAP(CMyListBox, CBCGPListBox)
    ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

void CMyListBox::MeasureItem(LPMEASUREITEMSTRUCT mis) { mis->itemHeight = kItemHeight; }

void CMyListBox::DrawItem(LPDRAWITEMSTRUCT dis) {
    CDC* dc = CDC::FromHandle(dis->hDC);
    const CRect r(dis->rcItem);
    const int i = static_cast<int>(dis->itemID);
    dc->FillSolidRect(&r, (dis->itemState & ODS_SELECTED) ? kSelectedRow : GetSysColor(COLOR_WINDOW));
    // An empty list box asks for item -1, so the range check comes after the background is filled
    // and before the array is read.
    if (!m_pLinetypes || i < 0 || i >= m_pLinetypes->GetSize()) return;
    const CLinetype& lt = (*m_pLinetypes)[i];
    // The pattern gets the left two thirds and the name the rest. The division comes first, so a
    // width of 200 splits at 132.
    const int split = r.left + r.Width() / 3 * 2;
    const int y = r.top + r.Height() / 2;
    CPen pen;
    if (CreateLinetypePen(pen, lt.m_aDashes.GetData(), lt.GetCount(), kListPatternMost)) {
        CPen* old = dc->SelectObject(&pen);
        dc->MoveTo(r.left + 5, y);
        dc->LineTo(split - 10, y);
        // The pen must leave the device context before it is destroyed at the end of this
        // function.
        dc->SelectObject(old);
    }
    CRect name(split, r.top, r.right, r.bottom);
    const int mode = dc->SetBkMode(TRANSPARENT);
    const COLORREF text = dc->SetTextColor(GetSysColor(COLOR_WINDOWTEXT));
    dc->DrawText(lt.m_strName, &name, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
    dc->SetTextColor(text);
    dc->SetBkMode(mode);
}

void CMyListBox::OnLButtonDown(UINT flags, CPoint point) {
    CBCGPListBox::OnLButtonDown(flags, point);
    // The base class has moved the selection by now; repainting every row also clears the
    // highlight from the old one.
    Invalidate();
}

// The list style has no LBS_SORT, because sorting would break the match between rows and
// m_aLinetypes. Two buttons read "Save": IDC_SAVE stores the fields in the selected entry, while
// IDOK writes all entries to the database and closes.
AFX_DLGTEMPLATE LinetypesTemplate() {
    AFX_DLGTEMPLATE t;
    t.id = D::IDD;
    t.caption = "Edit line types";
    t.size = CSize(290, 214);
    t.items = {
        Ctl(D::IDC_LIST, AfxCtl::ListBox, "", 7, 7, 200, 110,
            WS_TABSTOP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS),
        Ctl(D::IDC_NEW, AfxCtl::Button, "New", 214, 7, 69, 14, WS_TABSTOP),
        Ctl(D::IDC_DELETE, AfxCtl::Button, "Delete", 214, 25, 69, 14, WS_TABSTOP),
        Ctl(D::IDC_SAVE_DEFAULT, AfxCtl::Button, "Save as default", 214, 103, 69, 14, WS_TABSTOP),
        Ctl(IDC_STATIC, AfxCtl::Static, "Description:", 7, 126, 80, 8),
        Ctl(D::IDC_DESCRIPTION, AfxCtl::Edit, "", 90, 124, 117, 14, WS_TABSTOP | ES_AUTOHSCROLL),
        Ctl(IDC_STATIC, AfxCtl::Static, "Segments in 1/10mm:", 7, 145, 80, 8),
        Ctl(D::IDC_SEGMENTS, AfxCtl::Edit, "", 90, 143, 117, 14, WS_TABSTOP | ES_AUTOHSCROLL),
        Ctl(D::IDC_SAVE, AfxCtl::Button, "Save", 214, 133, 69, 14, WS_TABSTOP),
        Ctl(IDC_STATIC, AfxCtl::Static,
            "The first value specifies the length of the first dash, the second value specifies the length of the "
            "first space, and so on.",
            7, 161, 276, 16),
        // The preview runs along this strip's top edge.
        Ctl(D::IDC_PREVIEW, AfxCtl::Static, "", 7, 181, 200, 4, kPaintedPlaceStyle),
        Ctl(IDOK, AfxCtl::Button, "Save", 179, 193, 50, 14, WS_TABSTOP | BS_DEFPUSHBUTTON),
        Ctl(IDCANCEL, AfxCtl::Button, "Cancel", 233, 193, 50, 14, WS_TABSTOP),
    };
    return t;
}

IMPLEMENT_DYNAMIC(CDLinetypes, CProgramDialog)

BEGIN_MESSAGE_MAP(CDLinetypes, CProgramDialog)
    ON_LBN_SELCHANGE(IDC_LIST, &CDLinetypes::OnSelchangeList)
    ON_EN_CHANGE(IDC_SEGMENTS, &CDLinetypes::OnChangeSegments)
    ON_BN_CLICKED(IDC_NEW, &CDLinetypes::OnNew)
    ON_BN_CLICKED(IDC_DELETE, &CDLinetypes::OnDelete)
    ON_BN_CLICKED(IDC_SAVE, &CDLinetypes::OnSave)
    ON_BN_CLICKED(IDC_SAVE_DEFAULT, &CDLinetypes::OnSaveDefault)
END_MESSAGE_MAP()

CDLinetypes::CDLinetypes(CQZVdb* vdb, CWnd* parent) : CProgramDialog(IDD, parent), m_pVdb(vdb) {
    if (!AfxGetResources().GetDialog(IDD)) AfxGetResources().AddDialog(LinetypesTemplate());
    if (m_pVdb)
        for (INT_PTR i = 0; i < m_pVdb->m_aLinetypes.GetSize(); ++i)
            m_aLinetypes.Add(m_pVdb->GetLinetype(static_cast<int>(i)));
    // The first m_nFromDatabase entries came from the database and new ones are added after them,
    // so comparing an index with this count tells the two kinds apart.
    m_nFromDatabase = static_cast<int>(m_aLinetypes.GetSize());
    m_list.m_pLinetypes = &m_aLinetypes;
}

void CDLinetypes::DoDataExchange(CDataExchange* pDX) {
    CProgramDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_LIST, m_list);
    DDX_Control(pDX, IDC_PREVIEW, m_preview);
    DDX_Text(pDX, IDC_DESCRIPTION, m_strDescription);
    DDX_Text(pDX, IDC_SEGMENTS, m_strSegments);
}

BOOL CDLinetypes::OnInitDialog() {
    CProgramDialog::OnInitDialog();
    m_preview.m_paint = [this](CDC& dc, const CRect& r) {
        dc.FillSolidRect(&r, GetDialogBackgroundColor());
        PaintPreview(dc);
    };
    for (const CLinetype& lt : m_aLinetypes) m_list.AddString(lt.m_strName);
    if (m_list.GetCount() > 0) {
        m_list.SetCurSel(0);
        ShowSelected();
    }
    return TRUE;
}

// Loads the stored entry into the fields, so typing that was not saved is lost when another row is
// selected.
void CDLinetypes::ShowSelected() {
    const int sel = m_list.GetCurSel();
    if (sel < 0 || sel >= m_aLinetypes.GetSize()) return;
    m_strDescription = m_aLinetypes[sel].m_strName;
    m_strSegments = LinetypeSegmentsText(m_aLinetypes[sel]);
    UpdateData(FALSE);
    Repaint();
}

void CDLinetypes::Repaint() {
    Invalidate();
    // The preview is a window of its own and is invalidated separately, once it exists.
    if (m_preview.m_hWnd) m_preview.Invalidate();
}

void CDLinetypes::OnSelchangeList() { ShowSelected(); }

void CDLinetypes::OnChangeSegments() {
    UpdateData(TRUE);
    Repaint();
}

void CDLinetypes::OnNew() {
    CLinetype lt;
    lt.m_strName = "New";
    // Tries "New", then "New (2)", "New (3)" and so on until the name is free.
    for (int n = 2; HasLinetype(m_aLinetypes, lt.m_strName); ++n) lt.m_strName.Format("New (%d)", n);
    // A dash and a gap of 50 tenths of a millimetre, 5 mm each.
    lt.m_aDashes.Add(50);
    lt.m_aDashes.Add(50);
    // The array grows before the list box does, so that a row being drawn finds its entry.
    m_aLinetypes.Add(lt);
    m_list.AddString(lt.m_strName);
    Repaint();
}

void CDLinetypes::OnDelete() {
    UpdateData(TRUE);
    const int sel = m_list.GetCurSel();
    if (sel < 0 || sel >= m_aLinetypes.GetSize()) return;
    // Only a line type the database has is removed from it on OK; one made
    // here since opening has nothing there to remove.
    if (sel < m_nFromDatabase) {
        // The index counts in the list as earlier deletions left it. With A, B, C, deleting B and
        // then C records 1 and 1, so the order of m_deleted must be kept.
        m_deleted.push_back(sel);
        --m_nFromDatabase;
    }
    m_aLinetypes.RemoveAt(sel);
    m_list.DeleteString(static_cast<UINT>(sel));
    const int count = m_list.GetCount();
    if (count == 0) {
        m_strDescription.Empty();
        m_strSegments.Empty();
        UpdateData(FALSE);
        Repaint();
        return;
    }
    // Selects the entry that moved into the freed row, or the new last one: deleting row 3 of 4
    // selects row 2.
    m_list.SetCurSel(sel < count ? sel : count - 1);
    ShowSelected();
}

void CDLinetypes::OnSave() {
    UpdateData(TRUE);
    const int sel = m_list.GetCurSel();
    if (sel < 0 || sel >= m_aLinetypes.GetSize()) return;
    CLinetype& lt = m_aLinetypes[sel];
    // An entry may keep its own name; only a changed name is checked against the others.
    if (m_strDescription != lt.m_strName && HasLinetype(m_aLinetypes, m_strDescription)) {
        AfxMessageBox(AfxLoadStringOr(IDS_NAME_EXISTS, "A line type with that name already exsist"));
        return;
    }
    const std::vector<int> values = ParseLinetypeSegments(m_strSegments);
    // Without one valid length the entry keeps its old name and its old dashes.
    if (values.empty()) return;
    lt.m_strName = m_strDescription;
    lt.m_aDashes.RemoveAll();
    for (int v : values) lt.m_aDashes.Add(v);
    // The row's text follows the name, the selection stays.
    m_list.DeleteString(static_cast<UINT>(sel));
    m_list.InsertString(sel, lt.m_strName);
    // Deleting the row dropped the selection, and ShowSelected needs it to find the entry.
    m_list.SetCurSel(sel);
    m_list.Invalidate();
    ShowSelected();
}

// Stores the working copy as it stands, including changes not yet confirmed with OK; a later
// Cancel does not take the setting back.
void CDLinetypes::OnSaveDefault() {
    GetViewHost().StoreSetting("Linetypes", LinetypesXml(m_aLinetypes));
    GetViewHost().SaveSettings();
}

void CDLinetypes::OnOK() {
    if (m_pVdb) {
        // Removals are replayed in the order they were made and before any entry is written, since
        // their indexes refer to the old numbering. With A, B, C in the database, deleting B and
        // adding N removes 1, then sets 0 to A, 1 to C and 2 to N.
        for (int index : m_deleted) m_pVdb->RemoveLinetype(index);
        for (INT_PTR i = 0; i < m_aLinetypes.GetSize(); ++i) m_pVdb->SetLinetype(static_cast<int>(i), m_aLinetypes[i]);
    }
    CProgramDialog::OnOK();
}

void CDLinetypes::GetPreviewLine(CPoint& from, CPoint& to) {
    CRect r;
    if (m_preview.m_hWnd) m_preview.GetClientRect(&r);
    // A 3-pixel pen centred on the strip's first row but one stays inside it.
    from = CPoint(r.left, r.top + 1);
    to = CPoint(r.right, r.top + 1);
}

void CDLinetypes::PaintPreview(CDC& dc) {
    if (m_list.GetCurSel() < 0) return;
    // Takes the segments from the edit field, not from the stored entry, so the preview follows
    // typing before it is saved.
    UpdateData(TRUE);
    const std::vector<int> values = ParseLinetypeSegments(m_strSegments);
    CPen pen;
    if (!CreateLinetypePen(pen, values.data(), static_cast<int>(values.size()), kMaxLinetypeSegments)) return;
    CPoint from, to;
    GetPreviewLine(from, to);
    CPen* old = dc.SelectObject(&pen);
    dc.MoveTo(from);
    dc.LineTo(to);
    dc.SelectObject(old);
}
