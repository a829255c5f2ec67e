// The new-job dialog.
#include "app/newjob.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "app/regvalue.h"
#include "common/dialogs/dialogshost.h"
#include "common/dialogs/lengthddx.h"
#include "common/tregvalue.h"
#include "platform/winapi/userlocale.h"
#include "raster/dialogs/papersize.h"

namespace {

constexpr int IDC_WORKSPACE = 1098, IDC_WIDTH = 1000, IDC_HEIGHT = 1002, IDC_GROUP = 1013, IDC_RASTER = 1004,
              IDC_DEPTH = 1284, IDC_DPI = 1203, IDC_SIZETEXT = 1007, IDC_DPI_LABEL = 1012, IDC_HEIGHT_LABEL = 1307,
              IDC_WIDTH_LABEL = 1308, IDC_GRIP = 59936;

// Anchor codes of the layout table; any other value is the id of a control.
constexpr int kBorder = 1, kKeep = 2, kProportional = 4;

// One control's anchors: each side holds an anchor code or the id of the neighbour from which the
// gap on that side is measured.
struct AnchorRow {
    int id, left, top, right, bottom;
};
// The order of the rows matters. The right side of IDC_DPI_LABEL is tied to IDC_DPI, and
// RepositionControls finds a neighbour only among the controls it has already placed in the same
// pass, so the neighbour's row has to come first.
constexpr AnchorRow kLayout[13] = {
    {IDOK, 2, 1, 1, 2},           {IDCANCEL, 2, 1, 1, 2},      {IDC_WORKSPACE, 1, 1, 4, 2},
    {IDC_HEIGHT_LABEL, 1, 4, 2, 2}, {IDC_HEIGHT, 1, 4, 4, 2},  {IDC_WIDTH_LABEL, 1, 4, 2, 2},
    {IDC_WIDTH, 1, 4, 4, 2},      {IDC_RASTER, 1, 4, 2, 2},    {IDC_GROUP, 1, 4, 1, 1},
    {IDC_DEPTH, 1, 4, 4, 2},      {IDC_DPI, 4, 4, 1, 2},       {IDC_DPI_LABEL, 2, 4, IDC_DPI, 2},
    {IDC_SIZETEXT, 1, 2, 1, 1},
};

// The list texts name the shorter side first for the metric formats and the height first for the others.
const char* const kFormatTexts[kPaperSizeCount] = {
    "A5  (148 x 210 mm)",        "A4  (210 x 297 mm)",           "A4S  (297 x 210 mm)",
    "A3  (297 x 420 mm)",        "A3L  (297 x 594 mm)",          "A3LL  (297 x 841 mm)",
    "A3LLL  (297 x 1189 mm)",    "A2  (420 x 594 mm)",           "A2S  (594 x 420 mm)",
    "A2L  (420 x 841 mm)",       "A2LL  (420 x 1189 mm)",        "A1  (594 x 841 mm)",
    "A1L  (594 x 1189 mm)",      "A0  (841 x 1189 mm)",          "B5  (182 x 257 mm)",
    "B4  (257 x 364 mm)",        "Letter  (11 x 8 1/2 in.)",     "Legal  (14 x 8 1/2 in.)",
    "Executive  (10 1/2 x 7 1/4 in.)", "ANSI A (8 1/2 x 11 in.)", "ANSI B (11 x 17 in.)",
    "ANSI C (17 x 22 in.)",      "ANSI D (22 x 34 in.)",         "ANSI E (34 x 44 in.)",
    "ANSI F (28 x 40 in.)",      "ARCH A (9 x 12 in.)",          "ARCH B (12 x 18 in.)",
    "ARCH C (18 x 24 in.)",      "ARCH D (24 x 36 in.)",         "ARCH E (36 x 48 in.)",
    "ARCH E1 (30 x 42 in.)",
};

// m_nDepth is the index into this list and into kBytesPerPixel, so the two must keep the same
// order and length.
const char* const kDepths[6] = {"1 - bit, black/white", "4 - bit, color",  "8 - bit, color",
                                "8 - bit, gray scale",  "24- bit, color",  "32- bit, color"};
constexpr double kBytesPerPixel[6] = {1.0 / 8, 1.0 / 2, 1, 1, 3, 4};
const char* const kDpis[10] = {"50", "96", "100", "150", "200", "250", "300", "400", "500", "600"};

// An inch has 254000 world units, so this divided by a size in world units gives the highest whole
// dpi at which that size still rounds to at most 65535 pixels.
constexpr long long kMaxPixelsTimesUnits = 16645890000LL;   // 65535 x 254000

AFX_DLGITEM Ctl(int id, AfxCtl kind, LPCTSTR text, int x, int y, int w, int h, DWORD style = 0) {
    return AfxDlgItem(id, kind, text, x, y, w, h, style);
}

// Rounds to the nearest pixel in whole numbers: 2970000 units (297 mm) at 300 dpi give (1782000000
// + 254000) / 508000 = 3508. The doubled product passes the range of an int at higher values,
// hence long long.
long long Pixels(long long dpi, long long units) { return (dpi * units * 2 + 254000) / (2 * 254000); }

// A world size from millimetres when it lies in 1 .. 499999999.
bool TakeSize(double mm, int* units) {
    // Adding 0.5 rounds to the nearest unit: 210 mm becomes 2100000, while 0.00004 mm gives 0.9
    // and is refused.
    const double w = mm * 10000 + 0.5;
    // The negated test also refuses a NaN. On refusal *units keeps its value, which is how
    // Recalculate falls back to the last accepted size.
    if (!(w >= 1 && w < 500000000)) return false;
    *units = static_cast<int>(w);
    return true;
}

CString WholeNumber(double value) {
    char plain[64];
    std::snprintf(plain, sizeof plain, "%.6f", value);
    const MorvalenNumberSeparators sep = MorvalenUserNumberSeparators();
    // The format holds bare pointers into sep, so sep has to live until GetNumberFormat returns.
    // The fields ask for no decimals, a leading zero and groups of three digits; if the call
    // fails, the plain text with its six decimals is shown.
    NUMBERFMT fmt{0, 1, 3, const_cast<LPSTR>(sep.decimal.c_str()), const_cast<LPSTR>(sep.thousand.c_str()), 1};
    char shown[96];
    return GetNumberFormat(LOCALE_USER_DEFAULT, 0, plain, &fmt, shown, sizeof shown) > 0 ? CString(shown)
                                                                                        : CString(plain);
}

// Writes the form that ParsePlacement reads back; a change here needs the same change there.
CString RectText(const CRect& r) {
    CString s;
    s.Format("%d,%d,%d,%d", r.left, r.top, r.right, r.bottom);
    return s;
}

CSize PrimaryScreen() {
    MONITORINFO mi;
    if (GetMonitorInfo(MonitorFromPoint(CPoint(0, 0), MONITOR_DEFAULTTOPRIMARY), &mi)) return CRect(mi.rcMonitor).Size();
    return CSize(1920, 1080);
}

}  // namespace

AFX_DLGTEMPLATE NewJobTemplate() {
    AFX_DLGTEMPLATE t;
    t.id = CNewJob::IDD;
    t.caption = "Create new";
    t.size = CSize(262, 140);
    // The sizing border lets the user resize the dialog, which is what brings OnSize and the
    // anchor table into play.
    t.style |= WS_THICKFRAME;
    t.items = {
        Ctl(IDC_WORKSPACE, AfxCtl::ComboBox, "", 7, 7, 180, 150, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP),
        Ctl(IDC_WIDTH_LABEL, AfxCtl::Static, "Width:", 7, 29, 40, 8),
        Ctl(IDC_WIDTH, AfxCtl::Edit, "", 50, 27, 70, 14, ES_AUTOHSCROLL | WS_TABSTOP),
        Ctl(IDC_HEIGHT_LABEL, AfxCtl::Static, "Height:", 7, 47, 40, 8),
        Ctl(IDC_HEIGHT, AfxCtl::Edit, "", 50, 45, 70, 14, ES_AUTOHSCROLL | WS_TABSTOP),
        Ctl(IDC_GROUP, AfxCtl::GroupBox, "", 7, 64, 248, 68),
        Ctl(IDC_RASTER, AfxCtl::CheckBox, "&Raster", 14, 74, 60, 10, WS_TABSTOP),
        Ctl(IDC_DEPTH, AfxCtl::ComboBox, "", 14, 88, 120, 100, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP),
        Ctl(IDC_DPI_LABEL, AfxCtl::Static, "Dpi:", 150, 90, 20, 8),
        Ctl(IDC_DPI, AfxCtl::ComboBox, "", 175, 88, 72, 100, CBS_DROPDOWN | WS_VSCROLL | WS_TABSTOP),
        Ctl(IDC_SIZETEXT, AfxCtl::Static, "", 14, 112, 234, 10),
        Ctl(IDOK, AfxCtl::Button, "OK", 205, 7, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP),
        Ctl(IDCANCEL, AfxCtl::Button, "Cancel", 205, 25, 50, 14, WS_TABSTOP),
    };
    return t;
}

IMPLEMENT_DYNAMIC(CNewJob, CProgramDialog)

BEGIN_MESSAGE_MAP(CNewJob, CProgramDialog)
    ON_BN_CLICKED(IDC_RASTER, &CNewJob::OnRaster)
    ON_CBN_SELCHANGE(IDC_WORKSPACE, &CNewJob::OnFormat)
    ON_CBN_SELCHANGE(IDC_DEPTH, &CNewJob::OnChanged)
    ON_CBN_SELCHANGE(IDC_DPI, &CNewJob::OnChanged)
    ON_CBN_KILLFOCUS(IDC_DPI, &CNewJob::OnChanged)
    ON_EN_KILLFOCUS(IDC_WIDTH, &CNewJob::OnChanged)
    ON_EN_KILLFOCUS(IDC_HEIGHT, &CNewJob::OnChanged)
    ON_WM_SIZE()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CNewJob::CNewJob(CWnd* pParent) : CProgramDialog(IDD, pParent) {
    // A template already registered under this id is kept, so the built-in one serves only when
    // there is none.
    if (!AfxGetResources().GetDialog(IDD)) AfxGetResources().AddDialog(NewJobTemplate());
    EnableVisualManagerStyle();
}

CString CNewJob::FormatText(int index) {
    return index >= 0 && index < kPaperSizeCount ? CString(kFormatTexts[index]) : CString();
}

CString CNewJob::PlacementKey() { return GetAppKeyPath("EasySize\\CNewJob"); }

namespace {
// The key of a control's placement: the dialog's key and the control id.
CString ControlKey(int id) {
    CString key;
    key.Format("%s\\%d", CNewJob::PlacementKey().GetString(), id);
    return key;
}
}  // namespace

BOOL CNewJob::ParsePlacement(LPCTSTR text, CSize screen, CRect* pRect) {
    if (!text) return FALSE;
    long v[4];
    const char* p = text;
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            if (*p != ',') return FALSE;
            ++p;
        }
        const char* start = p;
        if (*p == '-') ++p;
        // At least one digit must follow the optional minus, so blanks, a plus sign or a lone "-"
        // are refused.
        if (*p < '0' || *p > '9') return FALSE;
        long n = 0;
        for (; *p >= '0' && *p <= '9'; ++p) {
            n = n * 10 + (*p - '0');
            // Testing after each digit keeps n from overflowing: it is at most 1000000 before the
            // next step and so never passes 10000009.
            if (n > 1000000) return FALSE;
        }
        v[i] = *start == '-' ? -n : n;
    }
    if (*p != '\0') return FALSE;
    const long w = v[2] - v[0], h = v[3] - v[1];
    // "100,80,500,400" gives 400 x 320 and passes, whereas equal or swapped edges fail. *pRect is
    // written only after this last test, so a refused text leaves the caller's rectangle as it
    // was.
    if (w <= 0 || h <= 0 || w > 8L * screen.cx || h > 8L * screen.cy) return FALSE;
    *pRect = CRect(static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]), static_cast<int>(v[3]));
    return TRUE;
}

void CNewJob::DoDataExchange(CDataExchange* pDX) {
    CProgramDialog::DoDataExchange(pDX);
    DDX_Check(pDX, IDC_RASTER, m_bRaster);
    DDX_Text(pDX, IDC_SIZETEXT, m_strSize);
    DDX_CBIndex(pDX, IDC_WORKSPACE, m_nFormat);
    DDX_CBIndex(pDX, IDC_DEPTH, m_nDepth);
    DDX_Length(pDX, IDC_WIDTH, m_dWidth);
    DDX_LengthShow(pDX, m_dWidth, 1);
    DDX_Length(pDX, IDC_HEIGHT, m_dHeight);
    DDX_LengthShow(pDX, m_dHeight, 1);
    // The dpi box takes typed values as well as list items, so its value is exchanged by hand
    // instead of by index.
    auto* dpi = static_cast<CComboBox*>(GetDlgItem(IDC_DPI));
    if (!dpi) return;
    if (pDX->m_bSaveAndValidate) {
        CString text;
        // During CBN_SELCHANGE the edit part may still show the previous text, so a selected item
        // is read from the list and the window text counts only when nothing is selected.
        if (dpi->GetCurSel() >= 0) dpi->GetLBText(dpi->GetCurSel(), text);
        else dpi->GetWindowText(text);
        // (strtoll and the clamp keep a long run of digits from overflowing the int)
        m_nDpi = static_cast<int>(std::clamp(std::strtoll(text.GetString(), nullptr, 10), 20LL, 10000LL));
    } else {
        CString text;
        text.Format("%d", m_nDpi);
        const int item = dpi->FindStringExact(-1, text);
        // For a value outside the list, such as 437, item is -1 and this clears the selection. A
        // selection left standing would make the next save read the old list item. The text is set
        // afterwards because clearing the selection also empties the edit part.
        dpi->SetCurSel(item);
        if (item < 0) dpi->SetWindowText(text);
    }
}

BOOL CNewJob::OnInitDialog() {
    RestorePlacement();
    GetDialogsHost().EnsureDialogOnScreen(this);
    // The anchors are recorded from the restored places, so this must follow RestorePlacement;
    // otherwise the first resize would throw the controls back to distances that no longer apply.
    RepositionControls(TRUE);
    CRect client;
    GetClientRect(&client);
    m_grip.Create(WS_CHILD | WS_VISIBLE | SBS_SIZEBOX | SBS_SIZEGRIP | SBS_SIZEBOXBOTTOMRIGHTALIGN, client, this,
                  IDC_GRIP);
    CProgramDialog::OnInitDialog();
    CenterWindow();
    if (auto* list = static_cast<CComboBox*>(GetDlgItem(IDC_WORKSPACE)))
        for (const char* text : kFormatTexts) list->AddString(text);
    if (auto* list = static_cast<CComboBox*>(GetDlgItem(IDC_DEPTH)))
        for (const char* text : kDepths) list->AddString(text);
    if (auto* list = static_cast<CComboBox*>(GetDlgItem(IDC_DPI)))
        for (const char* text : kDpis) list->AddString(text);
    m_bRaster = TRUE;
    m_nDpi = 300;
    // Index 3 is A3, both in the list texts and in the paper size table.
    m_nFormat = 3;
    // The leading :: is needed because the class has its own GetPaperSize, which takes no argument
    // and would hide the global one.
    m_nWidth = ::GetPaperSize(3)->width;
    m_nHeight = ::GetPaperSize(3)->height;
    m_dWidth = m_nWidth / 10000.0;
    m_dHeight = m_nHeight / 10000.0;
    m_nDepth = 0;
    // The lists are full by now, so the indices can be selected. The members must reach the
    // controls before OnRaster, which starts by reading the controls back and would overwrite
    // them.
    UpdateData(FALSE);
    OnRaster();
    return TRUE;
}

void CNewJob::OnRaster() {
    UpdateData(TRUE);
    for (int id : {IDC_DEPTH, IDC_DPI, IDC_SIZETEXT, IDC_DPI_LABEL})
        if (CWnd* w = GetDlgItem(id)) w->EnableWindow(m_bRaster);
    if (m_bRaster) {
        Recalculate();
    } else {
        // Recalculate leaves m_strSize alone when there is no raster, so the old pixel text has to
        // be cleared here.
        m_strSize.Empty();
        UpdateData(FALSE);
    }
}

void CNewJob::OnFormat() {
    UpdateData(TRUE);
    // Without a valid format index there is no entry, and the present size stays.
    if (const PaperSize* p = ::GetPaperSize(m_nFormat)) {
        m_nWidth = p->width;
        m_nHeight = p->height;
        m_dWidth = m_nWidth / 10000.0;
        m_dHeight = m_nHeight / 10000.0;
    }
    // Recalculate begins by reading the controls, so the format's size must be in the edit fields
    // first or it would be lost.
    UpdateData(FALSE);
    Recalculate();
}

// Serves picked and typed values alike. Typed ones arrive when the focus leaves the field, so a
// half-typed number is not rewritten under the user's hands.
void CNewJob::OnChanged() { Recalculate(); }

void CNewJob::Recalculate() {
    UpdateData(TRUE);
    // A size out of range leaves m_nWidth or m_nHeight as it was, and the lines after this put
    // that last accepted value back into the shown millimetres.
    TakeSize(m_dWidth, &m_nWidth);
    TakeSize(m_dHeight, &m_nHeight);
    m_dWidth = m_nWidth / 10000.0;
    m_dHeight = m_nHeight / 10000.0;
    if (m_bRaster && m_nWidth > 0 && m_nHeight > 0) {
        long long dpi = m_nDpi;
        long long px = Pixels(dpi, m_nWidth);
        // At 10000 dpi a width of 6000000 units (600 mm) would need 236220 pixels; the dpi falls
        // to 16645890000 / 6000000 = 2774 and the width becomes 65528 pixels. Even the largest
        // accepted size leaves 33 dpi, so the result never reaches 0.
        if (px > 65535) {
            dpi = kMaxPixelsTimesUnits / m_nWidth;
            px = Pixels(dpi, m_nWidth);
        }
        long long py = Pixels(dpi, m_nHeight);
        // The height is tested with the dpi the width has left. If it lowers the dpi again, the
        // width is counted anew; it can only shrink, so it needs no second test.
        if (py > 65535) {
            dpi = kMaxPixelsTimesUnits / m_nHeight;
            py = Pixels(dpi, m_nHeight);
            px = Pixels(dpi, m_nWidth);
        }
        m_nDpi = static_cast<int>(dpi);
        // A depth list without a selection gives -1, which must not index the table.
        const int depth = std::clamp(m_nDepth, 0, 5);
        // 3508 x 4961 pixels at 1 bit take 17403188 / 8 / 1024, shown as 2124 Kb with the user's
        // separators.
        const double kb = static_cast<double>(px) * static_cast<double>(py) * kBytesPerPixel[depth] / 1024.0;
        m_strSize.Format("%lld x %lld pixel, %sKb", px, py, WholeNumber(kb).GetString());
    }
    UpdateData(FALSE);
}

// Enter can press OK while a field still has the focus, so the typed value is taken and limited
// here. Recalculate has already read the controls, hence EndDialog directly.
void CNewJob::OnOK() {
    Recalculate();
    EndDialog(IDOK);
}

// Works in two passes that share m_layout. Recording turns each control's present place into
// distances and ratios; moving rebuilds the places from these for the new client size. Since the
// record is not changed while moving, repeated resizing adds up no rounding errors.
void CNewJob::RepositionControls(BOOL bRecord) {
    CRect client;
    GetClientRect(&client);
    if (bRecord) {
        m_layout.clear();
        m_recordedClient = client.Size();
        for (const AnchorRow& row : kLayout) {
            CWnd* w = GetDlgItem(row.id);
            if (!w) continue;
            CRect r;
            w->GetWindowRect(&r);
            ScreenToClient(&r);
            Anchor a{row.id, row.left, row.top, row.right, row.bottom};
            a.ratioW = client.Width() ? double(r.Width()) / client.Width() : 0;
            a.ratioH = client.Height() ? double(r.Height()) / client.Height() : 0;
            // What is stored depends on the code: the coordinate itself for a border or
            // proportional side, the control's own width or height for a kept one, and the gap to
            // the neighbour for a control id. The moving pass must read nearX and nearY by the
            // same code.
            auto nearOf = [&](int code, int coord, int size, bool horizontal) {
                if (code == kBorder || code == kProportional) return coord;
                if (code == kKeep) return size;
                CRect k;
                if (CWnd* other = GetDlgItem(code)) {
                    other->GetWindowRect(&k);
                    ScreenToClient(&k);
                }
                return horizontal ? r.left - k.right : r.top - k.bottom;
            };
            // The counterpart for the right and bottom sides, where a border side stores its
            // distance from the client's far edge: with a client 400 wide and a right edge at 390
            // it is 10, so at a width of 500 the edge goes to 490.
            auto farOf = [&](int code, int distance, int size, bool horizontal) {
                if (code == kBorder || code == kProportional) return distance;
                if (code == kKeep) return size;
                CRect k;
                if (CWnd* other = GetDlgItem(code)) {
                    other->GetWindowRect(&k);
                    ScreenToClient(&k);
                }
                return horizontal ? k.left - r.right : k.top - r.bottom;
            };
            a.nearX = nearOf(row.left, r.left, r.Width(), true);
            a.nearY = nearOf(row.top, r.top, r.Height(), false);
            a.farX = farOf(row.right, client.right - r.right, r.Width(), true);
            a.farY = farOf(row.bottom, client.bottom - r.bottom, r.Height(), false);
            m_layout.push_back(a);
        }
        return;
    }
    const int cw = client.Width(), ch = client.Height();
    // The moves are deferred, so a neighbour's window still reports its old place during this
    // loop; its new rectangle is looked up here instead.
    std::map<int, CRect> placed;
    HDWP moves = BeginDeferWindowPos(14);
    for (const Anchor& a : m_layout) {
        CWnd* w = GetDlgItem(a.id);
        if (!w) continue;
        // The sizes a proportional control takes, as its recorded share of the client: a ratio of
        // 0.5 gives 250 at a width of 500.
        const int p = static_cast<int>(cw * a.ratioW), q = static_cast<int>(ch * a.ratioH);
        CRect r;
        // Horizontally.
        if (a.left == kBorder && a.right == kBorder) {
            r.left = a.nearX;
            r.right = cw - a.farX;
        } else if (a.left == kBorder && a.right == kKeep) {
            r.left = a.nearX;
            r.right = r.left + a.farX;
        } else if (a.left == kBorder && a.right == kProportional) {
            r.left = a.nearX;
            r.right = r.left + p;
        } else if (a.left == kKeep && a.right == kBorder) {
            r.right = cw - a.farX;
            r.left = r.right - a.nearX;
        } else if (a.left == kProportional && a.right == kBorder) {
            r.right = cw - a.farX;
            r.left = r.right - p;
        } else if (a.left == kKeep && placed.count(a.right)) {
            // The control keeps its width and stays at the recorded gap left of its neighbour's
            // new left edge.
            r.right = placed[a.right].left - a.farX;
            r.left = r.right - a.nearX;
        } else {
            // A pair of codes without a rule leaves the control where it is and out of placed, so
            // that no neighbour can be tied to it either.
            continue;
        }
        // Vertically.
        if (a.top == kBorder && a.bottom == kBorder) {
            r.top = a.nearY;
            r.bottom = ch - a.farY;
        } else if (a.top == kBorder && a.bottom == kKeep) {
            r.top = a.nearY;
            r.bottom = r.top + a.farY;
        } else if (a.top == kKeep && a.bottom == kBorder) {
            r.bottom = ch - a.farY;
            r.top = r.bottom - a.nearY;
        } else if (a.top == kProportional && a.bottom == kKeep) {
            // The top edge moves with the client's height while the control keeps its own:
            // recorded at 60 in a client 280 high, it goes to 90 at a height of 420.
            r.top = m_recordedClient.cy ? static_cast<int>(double(a.nearY) * ch / m_recordedClient.cy) : a.nearY;
            r.bottom = r.top + a.farY;
        } else if (a.top == kProportional && a.bottom == kBorder) {
            r.bottom = ch - a.farY;
            r.top = r.bottom - q;
        } else {
            continue;
        }
        placed[a.id] = r;
        // An empty rectangle is not applied to the window, yet it stays in placed for the controls
        // tied to it.
        if (r.Width() != 0 && r.Height() != 0)
            moves = DeferWindowPos(moves, w->m_hWnd, nullptr, r.left, r.top, r.Width(), r.Height(), SWP_NOZORDER);
    }
    EndDeferWindowPos(moves);
    Invalidate();
    UpdateWindow();
}

void CNewJob::OnSize(UINT nType, int cx, int cy) {
    CProgramDialog::OnSize(nType, cx, cy);
    // Size messages also come while the dialog is being created and restored, before any anchors
    // are recorded; there is nothing to move then.
    if (!GetWindow(GW_CHILD) || m_layout.empty()) return;
    if (nType != SIZE_RESTORED && nType != SIZE_MAXIMIZED && nType != SIZE_MAXSHOW) return;
    RepositionControls(FALSE);
    // The grip has no row in kLayout, so it is put into the bottom right corner here in its own
    // size.
    if (m_grip.m_hWnd) {
        CRect client, grip;
        GetClientRect(&client);
        m_grip.GetWindowRect(&grip);
        m_grip.MoveWindow(client.right - grip.Width(), client.bottom - grip.Height(), grip.Width(), grip.Height());
    }
}

void CNewJob::RestorePlacement() {
    const CSize screen = PrimaryScreen();
    CRect r;
    CTRegValue dialog(HKEY_CURRENT_USER, PlacementKey(), "", "");
    // A text that ParsePlacement refuses leaves the template's place. The dialog goes first, then
    // its controls, whose stored rectangles are relative to the client area.
    if (ParsePlacement(dialog.m_strValue, screen, &r)) MoveWindow(&r, FALSE);
    for (const AnchorRow& row : kLayout) {
        CWnd* w = GetDlgItem(row.id);
        if (!w) continue;
        CTRegValue control(HKEY_CURRENT_USER, ControlKey(row.id), "", "");
        if (ParsePlacement(control.m_strValue, screen, &r)) w->MoveWindow(&r, FALSE);
    }
}

void CNewJob::SavePlacement() {
    CRect r;
    GetWindowRect(&r);
    CTRegValue dialog(HKEY_CURRENT_USER, PlacementKey(), "", "");
    dialog.SetString(RectText(r));
    dialog.Write();
    for (const AnchorRow& row : kLayout) {
        CWnd* w = GetDlgItem(row.id);
        if (!w) continue;
        w->GetWindowRect(&r);
        // Controls are stored in client coordinates and the dialog in screen coordinates, as
        // RestorePlacement hands them to MoveWindow.
        ScreenToClient(&r);
        CTRegValue control(HKEY_CURRENT_USER, ControlKey(row.id), "", "");
        control.SetString(RectText(r));
        control.Write();
    }
}

void CNewJob::OnDestroy() {
    // During WM_DESTROY the child windows still exist, so their places can be read; this has to
    // come before the base class finishes.
    SavePlacement();
    CProgramDialog::OnDestroy();
}
