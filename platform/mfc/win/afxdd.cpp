// Dialog data exchange and validation. A failed conversion or range check
// shows the framework's message through the message-box hook, puts the focus
// back on the control (its text selected) and stops the exchange, so that the
// dialog stays open.
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "afxdlgs.h"
#include "platform/mfc/win/wndstate.h"

// Moves values between a dialog's controls and program variables, and checks ranges and lengths.
// The flag m_bSaveAndValidate gives the direction: TRUE reads the controls into the variables,
// FALSE writes the variables to the controls. The DDX functions look their control up through
// PrepareCtrl or PrepareEditCtrl, which note its id. The DDV functions and Fail rely on that note,
// so a DDV call belongs directly after the DDX call of its control. A failed check goes through
// Complain and then Fail, which throws, so the rest of the exchange is skipped.
int AfxShowMessageBox(CWnd* owner, const CString& text, const CString& caption, UINT type);

CDataExchange::CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate) : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd) {}

// Throws when there is no dialog or no such control, so callers use the returned handle without
// testing it.
HWND CDataExchange::PrepareCtrl(int nIDC) {
    CWnd* c = m_pDlgWnd ? m_pDlgWnd->GetDlgItem(nIDC) : nullptr;
    if (!c) {
        fprintf(stderr, "dialog data exchange: no control %d\n", nIDC);
        AfxThrowNotSupportedException();
    }
    // Noted once the control is known to exist; Fail and DDV_MaxChars find the control again by
    // this id.
    m_idLastControl = static_cast<UINT>(nIDC);
    m_bEditLastControl = FALSE;
    return c->m_hWnd;
}
HWND CDataExchange::PrepareEditCtrl(int nIDC) {
    HWND h = PrepareCtrl(nIDC);
    // Must come after PrepareCtrl, which clears the flag.
    m_bEditLastControl = TRUE;
    return h;
}
// Does not return: it throws in both directions, so callers can assign the parsed value after it
// without an else. The focus moves only while saving, and an id of 0 means that no control was
// prepared yet.
void CDataExchange::Fail() {
    if (m_bSaveAndValidate && m_idLastControl) {
        CWnd* c = m_pDlgWnd->GetDlgItem(static_cast<int>(m_idLastControl));
        if (c) {
            // The text is selected before the focus moves, so that the display
            // shows the selection in the focused control.
            if (m_bEditLastControl)
                if (auto* e = dynamic_cast<CEdit*>(c)) e->SetSel(0, -1);
            c->SetFocus();
        }
    }
    AfxThrowUserException();
}

namespace {
// Only shows the message. The caller must follow it with Fail to stop the exchange.
void Complain(CDataExchange* pDX, const CString& text) {
    CWinApp* app = AfxGetApp();
    AfxShowMessageBox(pDX->m_pDlgWnd, text, app ? app->m_strAppName : CString(), MB_ICONEXCLAMATION | MB_OK);
}

// Prepares the control before reading it, so that a later Fail puts the focus on the right one;
// edit decides whether its text gets selected too.
CString ControlText(CDataExchange* pDX, int nIDC, bool edit) {
    HWND h = edit ? pDX->PrepareEditCtrl(nIDC) : pDX->PrepareCtrl(nIDC);
    CString s;
    CWnd::FromHandle(h)->GetWindowText(s);
    return s;
}
void SetControlText(CDataExchange* pDX, int nIDC, const CString& s) {
    HWND h = pDX->PrepareEditCtrl(nIDC);
    CWnd::FromHandle(h)->SetWindowText(s);
}

// Accepts a text only if all of it is one decimal number, blanks around it aside: " 12 " gives 12,
// while "12a" stops at the 'a' and fails. *out is left alone on failure.
bool ParseLong(const CString& text, long long* out) {
    CString t(text);
    t.Trim();
    if (t.IsEmpty()) return false;
    // strtoll reports overflow through errno but does not clear it on success, so an old error
    // would otherwise reject a good number.
    errno = 0;
    char* end = nullptr;
    long long v = strtoll(t, &end, 10);
    if (errno || !end || *end) return false;
    *out = v;
    return true;
}
bool ParseULong(const CString& text, unsigned long long* out) {
    CString t(text);
    t.Trim();
    // strtoull accepts a minus sign and wraps the value, so "-1" would come back as the largest
    // number; it is refused before the conversion.
    if (t.IsEmpty() || t[0] == '-') return false;
    errno = 0;
    char* end = nullptr;
    unsigned long long v = strtoull(t, &end, 10);
    if (errno || !end || *end) return false;
    *out = v;
    return true;
}
bool ParseDouble(const CString& text, double* out) {
    CString t(text);
    t.Trim();
    if (t.IsEmpty()) return false;
    errno = 0;
    char* end = nullptr;
    double v = strtod(t, &end);
    // strtod also reads "inf" and "nan" as complete numbers; the finite test turns them away.
    if (errno == ERANGE || !end || *end || !std::isfinite(v)) return false;
    *out = v;
    return true;
}

// Parses at full width and compares with the limits of T before narrowing. For a short, 40000
// parses but is above 32767 and brings up the message. The variable keeps its old value then,
// because Fail throws before the assignment.
template <typename T>
void TextSigned(CDataExchange* pDX, int nIDC, T& value) {
    if (pDX->m_bSaveAndValidate) {
        long long v = 0;
        if (!ParseLong(ControlText(pDX, nIDC, true), &v) || v < static_cast<long long>(std::numeric_limits<T>::min()) ||
            v > static_cast<long long>(std::numeric_limits<T>::max())) {
            Complain(pDX, AFX_IDP_PARSE_INT);
            pDX->Fail();
        }
        value = static_cast<T>(v);
    } else {
        CString s;
        s.Format("%lld", static_cast<long long>(value));
        SetControlText(pDX, nIDC, s);
    }
}
// Same scheme as TextSigned with one upper limit: for a BYTE, 255 passes and 256 is refused.
template <typename T>
void TextUnsigned(CDataExchange* pDX, int nIDC, T& value) {
    if (pDX->m_bSaveAndValidate) {
        unsigned long long v = 0;
        if (!ParseULong(ControlText(pDX, nIDC, true), &v) || v > static_cast<unsigned long long>(std::numeric_limits<T>::max())) {
            Complain(pDX, AFX_IDP_PARSE_UINT);
            pDX->Fail();
        }
        value = static_cast<T>(v);
    } else {
        CString s;
        s.Format("%llu", static_cast<unsigned long long>(value));
        SetControlText(pDX, nIDC, s);
    }
}

// The digits are significant digits, not decimals. Callers pass what the type holds reliably, so a
// double 0.1 shows as 0.1 and not as 0.10000000000000001.
CString FormatReal(double v, int digits) {
    CString s;
    s.Format("%.*g", digits, v);
    return s;
}

// fmt must hold two "%s" markers, the first for lo and the second for hi. The second is searched
// for in the part behind the first, so the inserted text of lo is not scanned. Ends in Fail and
// does not return.
void RangeFail(CDataExchange* pDX, LPCTSTR fmt, const CString& lo, const CString& hi) {
    CString msg;
    CString f(fmt);
    int a = f.Find("%s");
    msg = f.Left(a) + lo;
    CString rest = f.Mid(a + 2);
    int b = rest.Find("%s");
    msg += rest.Left(b) + hi + rest.Mid(b + 2);
    Complain(pDX, msg);
    pDX->Fail();
}
}  // namespace

void DDX_Text(CDataExchange* pDX, int nIDC, int& v) { TextSigned(pDX, nIDC, v); }
void DDX_Text(CDataExchange* pDX, int nIDC, long& v) { TextSigned(pDX, nIDC, v); }
void DDX_Text(CDataExchange* pDX, int nIDC, short& v) { TextSigned(pDX, nIDC, v); }
void DDX_Text(CDataExchange* pDX, int nIDC, UINT& v) { TextUnsigned(pDX, nIDC, v); }
void DDX_Text(CDataExchange* pDX, int nIDC, BYTE& v) { TextUnsigned(pDX, nIDC, v); }
void DDX_Text(CDataExchange* pDX, int nIDC, double& value) {
    if (pDX->m_bSaveAndValidate) {
        double v = 0;
        if (!ParseDouble(ControlText(pDX, nIDC, true), &v)) {
            Complain(pDX, AFX_IDP_PARSE_REAL);
            pDX->Fail();
        }
        value = v;
    } else {
        SetControlText(pDX, nIDC, FormatReal(value, DBL_DIG));
    }
}
void DDX_Text(CDataExchange* pDX, int nIDC, float& value) {
    if (pDX->m_bSaveAndValidate) {
        double v = 0;
        // The range is tested while the value is still a double: 1e39 parses, but exceeds the
        // float maximum of about 3.4e38 and must not reach the cast.
        if (!ParseDouble(ControlText(pDX, nIDC, true), &v) || std::fabs(v) > FLT_MAX) {
            Complain(pDX, AFX_IDP_PARSE_REAL);
            pDX->Fail();
        }
        value = static_cast<float>(v);
    } else {
        // With the digits of a double, a float 0.1 would show as 0.100000001490116.
        SetControlText(pDX, nIDC, FormatReal(value, FLT_DIG));
    }
}
// The text is taken as it stands, without trimming, and no content is refused.
void DDX_Text(CDataExchange* pDX, int nIDC, CString& value) {
    if (pDX->m_bSaveAndValidate) value = ControlText(pDX, nIDC, true);
    else SetControlText(pDX, nIDC, value);
}

// States run from 0 to 2; a value outside that range is written as 0. The cast is unchecked, so
// nIDC must name a button.
void DDX_Check(CDataExchange* pDX, int nIDC, int& value) {
    HWND h = pDX->PrepareCtrl(nIDC);
    auto* b = static_cast<CButton*>(CWnd::FromHandle(h));
    if (pDX->m_bSaveAndValidate) value = b->GetCheck();
    else b->SetCheck(value < 0 || value > 2 ? 0 : value);
}

// nIDC names the first button of a group, and value is the zero-based position among its radio
// buttons, -1 for none checked. With children radio, static, radio and then a WS_GROUP control, a
// check on the second radio gives 1: the static is passed over without counting.
void DDX_Radio(CDataExchange* pDX, int nIDC, int& value) {
    HWND h = pDX->PrepareCtrl(nIDC);
    AFX_WNDSTATE* ps = pDX->m_pDlgWnd->State();
    auto& ch = ps->children;
    size_t i = 0;
    while (i < ch.size() && ch[i] != h) ++i;
    // A negative value doubles as "nothing found yet" in the loop, so the first checked button
    // wins.
    if (pDX->m_bSaveAndValidate) value = -1;
    int index = 0;
    for (size_t j = i; j < ch.size(); ++j) {
        AFX_WNDSTATE* s = AfxGetWndState(ch[j]);
        // The first button may carry WS_GROUP itself, so the style ends the group only from the
        // next child on.
        if (j > i && (s->style & WS_GROUP)) break;
        if (s->kind != AfxCtl::RadioButton) continue;
        auto* b = static_cast<CButton*>(CWnd::FromHandle(ch[j]));
        if (pDX->m_bSaveAndValidate) {
            if (b->GetCheck() && value < 0) value = index;
        } else {
            // Each button of the group is written, so a value of -1 clears them all.
            b->SetCheck(index == value ? 1 : 0);
        }
        ++index;
    }
}

void DDX_CBIndex(CDataExchange* pDX, int nIDC, int& index) {
    auto* c = static_cast<CComboBox*>(CWnd::FromHandle(pDX->PrepareCtrl(nIDC)));
    if (pDX->m_bSaveAndValidate) index = c->GetCurSel();
    else c->SetCurSel(index);
}
void DDX_CBString(CDataExchange* pDX, int nIDC, CString& value) {
    auto* c = static_cast<CComboBox*>(CWnd::FromHandle(pDX->PrepareCtrl(nIDC)));
    if (pDX->m_bSaveAndValidate) {
        c->GetWindowText(value);
    } else if (c->SelectString(-1, value) < 0) {
        c->SetWindowText(value);
    }
}
// Unlike DDX_CBString, the item must match the whole text; otherwise the text goes into the
// control itself.
void DDX_CBStringExact(CDataExchange* pDX, int nIDC, CString& value) {
    auto* c = static_cast<CComboBox*>(CWnd::FromHandle(pDX->PrepareCtrl(nIDC)));
    if (pDX->m_bSaveAndValidate) {
        c->GetWindowText(value);
    } else {
        int i = c->FindStringExact(-1, value);
        if (i >= 0) c->SetCurSel(i);
        else c->SetWindowText(value);
    }
}
void DDX_LBIndex(CDataExchange* pDX, int nIDC, int& index) {
    auto* c = static_cast<CListBox*>(CWnd::FromHandle(pDX->PrepareCtrl(nIDC)));
    if (pDX->m_bSaveAndValidate) index = c->GetCurSel();
    else c->SetCurSel(index);
}
// Without a selection the variable is emptied rather than left with its old text.
void DDX_LBString(CDataExchange* pDX, int nIDC, CString& value) {
    auto* c = static_cast<CListBox*>(CWnd::FromHandle(pDX->PrepareCtrl(nIDC)));
    if (pDX->m_bSaveAndValidate) {
        int i = c->GetCurSel();
        if (i >= 0) c->GetText(i, value);
        else value.Empty();
    } else {
        c->SelectString(-1, value);
    }
}
void DDX_Slider(CDataExchange* pDX, int nIDC, int& value) {
    auto* c = static_cast<CSliderCtrl*>(CWnd::FromHandle(pDX->PrepareCtrl(nIDC)));
    if (pDX->m_bSaveAndValidate) value = c->GetPos();
    else c->SetPos(value);
}
void DDX_Scroll(CDataExchange* pDX, int nIDC, int& value) {
    auto* c = static_cast<CScrollBar*>(CWnd::FromHandle(pDX->PrepareCtrl(nIDC)));
    if (pDX->m_bSaveAndValidate) value = c->GetScrollPos();
    else c->SetScrollPos(value);
}
// Attaches rControl to the window once, in either direction. Later exchanges find the handle set
// and return at once, leaving the last-control note unchanged.
void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl) {
    if (rControl.m_hWnd) return;
    HWND h = pDX->PrepareCtrl(nIDC);
    rControl.SubclassWindow(h);
}

// Both limits are allowed values, and nothing is checked while loading. After the usual DDX call
// the variable already holds the refused number when this fails.
void DDV_MinMaxInt(CDataExchange* pDX, int v, int lo, int hi) {
    if (!pDX->m_bSaveAndValidate || (v >= lo && v <= hi)) return;
    CString a, b;
    a.Format("%d", lo);
    b.Format("%d", hi);
    RangeFail(pDX, AFX_IDP_PARSE_INT_RANGE, a, b);
}
void DDV_MinMaxLong(CDataExchange* pDX, long v, long lo, long hi) {
    if (!pDX->m_bSaveAndValidate || (v >= lo && v <= hi)) return;
    CString a, b;
    a.Format("%ld", lo);
    b.Format("%ld", hi);
    RangeFail(pDX, AFX_IDP_PARSE_INT_RANGE, a, b);
}
void DDV_MinMaxShort(CDataExchange* pDX, short v, short lo, short hi) { DDV_MinMaxInt(pDX, v, lo, hi); }
void DDV_MinMaxUInt(CDataExchange* pDX, UINT v, UINT lo, UINT hi) {
    if (!pDX->m_bSaveAndValidate || (v >= lo && v <= hi)) return;
    CString a, b;
    a.Format("%u", lo);
    b.Format("%u", hi);
    RangeFail(pDX, AFX_IDP_PARSE_INT_RANGE, a, b);
}
void DDV_MinMaxDWord(CDataExchange* pDX, DWORD v, DWORD lo, DWORD hi) { DDV_MinMaxUInt(pDX, v, lo, hi); }
void DDV_MinMaxByte(CDataExchange* pDX, BYTE v, BYTE lo, BYTE hi) { DDV_MinMaxUInt(pDX, v, lo, hi); }
void DDV_MinMaxSlider(CDataExchange* pDX, DWORD v, DWORD lo, DWORD hi) { DDV_MinMaxUInt(pDX, v, lo, hi); }
// A NaN fails both comparisons and so counts as out of range.
void DDV_MinMaxDouble(CDataExchange* pDX, double const& v, double lo, double hi) {
    if (!pDX->m_bSaveAndValidate || (v >= lo && v <= hi)) return;
    RangeFail(pDX, AFX_IDP_PARSE_REAL_RANGE, FormatReal(lo, DBL_DIG), FormatReal(hi, DBL_DIG));
}
void DDV_MinMaxFloat(CDataExchange* pDX, float const& v, float lo, float hi) {
    if (!pDX->m_bSaveAndValidate || (v >= lo && v <= hi)) return;
    RangeFail(pDX, AFX_IDP_PARSE_REAL_RANGE, FormatReal(lo, FLT_DIG), FormatReal(hi, FLT_DIG));
}
// While loading, it limits typing in the edit control prepared last; other kinds of control are
// passed over by the cast. While saving, it checks the length, and exactly n characters still
// pass.
void DDV_MaxChars(CDataExchange* pDX, CString const& v, int n) {
    if (!pDX->m_bSaveAndValidate) {
        if (pDX->m_idLastControl)
            if (auto* e = dynamic_cast<CEdit*>(pDX->m_pDlgWnd->GetDlgItem(static_cast<int>(pDX->m_idLastControl)))) e->SetLimitText(static_cast<UINT>(n));
        return;
    }
    if (v.GetLength() <= n) return;
    CString a;
    a.Format("%d", n);
    CString msg(AFX_IDP_PARSE_STRING_SIZE);
    msg.Replace("%s", a);
    Complain(pDX, msg);
    pDX->Fail();
}
