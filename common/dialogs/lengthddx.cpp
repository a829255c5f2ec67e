/*
 * Moves lengths between edit controls and millimetre values, converting when the program unit is
 * not "mm". DDX_Length prepares the control in both directions but reads it only when saving;
 * DDX_LengthShow writes only when loading. The latter finds its control through m_idLastControl,
 * so no other control may be prepared between the two calls.
 */
#include "common/dialogs/lengthddx.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/dialogs/dialogshost.h"
#include "platform/winapi/userlocale.h"

namespace {
bool Marked(HWND h) {
    CWnd* w = CWnd::FromHandle(h);
    return w && (w->GetExStyle() & WS_EX_TRANSPARENT) != 0;
}
}  // namespace

BOOL IsUnitMillimetre() { return GetDialogsHost().GetUnit() == "mm"; }

void DDX_Length(CDataExchange* pDX, int nIDC, double& millimetres) {
    HWND h = pDX->PrepareEditCtrl(nIDC);
    if (!pDX->m_bSaveAndValidate) return;
    CWnd* edit = CWnd::FromHandle(h);
    if (!edit) return;
    CString text;
    edit->GetWindowText(text);
    // strtod needs the C form, so the user's separators are translated first.
    const std::string plain = MorvalenUserNumberToC(text.Left(253).GetString());
    double v = std::strtod(plain.c_str(), nullptr);
    // strtod also accepts "inf" and "nan" and overflows to infinity; all of these become 0.
    if (!std::isfinite(v)) v = 0;
    // A typed 2 in inches is stored as 50.8; a marked control already holds millimetres.
    if (!IsUnitMillimetre() && !Marked(h)) v *= 25.4;
    millimetres = v;
}

void DDX_LengthShow(CDataExchange* pDX, double millimetres, int decimals) {
    if (pDX->m_bSaveAndValidate) return;
    HWND h = nullptr;
    pDX->m_pDlgWnd->GetDlgItem(static_cast<int>(pDX->m_idLastControl), &h);
    CWnd* edit = CWnd::FromHandle(h);
    if (!edit) return;
    double value = std::isfinite(millimetres) ? millimetres : 0.0;
    CString suffix;
    if (!Marked(h)) {
        if (IsUnitMillimetre()) {
            suffix = " mm";
        } else {
            suffix = "\"";
            // With one decimal asked for, 25.4 mm shows as 1.000".
            value /= 25.4;
            decimals += 2;
        }
    }
    // GetNumberFormat takes at most 9 decimals, so the limit comes after the two added for inches.
    decimals = decimals < 0 ? 0 : decimals > 9 ? 9 : decimals;
    // This call only measures, as a large double can have hundreds of digits. "%f" writes six
    // decimals, so further ones show as zeros.
    const int n = std::snprintf(nullptr, 0, "%f", value);
    std::vector<char> plain(static_cast<size_t>(n) + 1);
    std::snprintf(plain.data(), plain.size(), "%f", value);
    const MorvalenNumberSeparators sep = MorvalenUserNumberSeparators();
    NUMBERFMT fmt{static_cast<UINT>(decimals), 1, 3, const_cast<LPSTR>(sep.decimal.c_str()),
                  const_cast<LPSTR>(sep.thousand.c_str()), 1};
    // With no buffer the call returns the length needed, including the final null. If it fails,
    // the control shows the suffix alone.
    const int need = GetNumberFormat(LOCALE_USER_DEFAULT, 0, plain.data(), &fmt, nullptr, 0);
    std::vector<char> shown(static_cast<size_t>(need > 0 ? need : 1), '\0');
    if (need > 0) GetNumberFormat(LOCALE_USER_DEFAULT, 0, plain.data(), &fmt, shown.data(), need);
    edit->SetWindowText(CString(shown.data()) + suffix);
}
