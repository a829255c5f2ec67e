/*
 * Maps an integer slider position linearly onto a real range and mirrors the result in a buddy
 * control and an optional double. Init sets the value range and text format, SetSliderRange the
 * positions. Both end in UpdateBuddy, as SetValue does; it reads the position back through
 * GetValue, so text and target follow the position, not the value passed in.
 */
#include "raster/dialogs/rasteropsslider.h"

#include <algorithm>
#include <cmath>

#include "common/lengthfmt.h"
#include "raster/dialogs/rasteropshost.h"

IMPLEMENT_DYNAMIC(CRasterOpsSlider, CSliderCtrl)

void CRasterOpsSlider::Init(double minimum, double maximum, int decimals, BOOL lengthMode, LPCTSTR unit) {
    m_dMin = minimum;
    m_dMax = maximum;
    m_nDecimals = decimals < 0 ? 0 : decimals;
    m_bLength = lengthMode;
    m_strUnit = unit ? unit : "";
    UpdateBuddy();
}

void CRasterOpsSlider::SetSliderRange(int minimum, int maximum, int lineSize, int pageSize) {
    SetRange(minimum, maximum);
    SetLineSize(lineSize);
    SetPageSize(pageSize < 0 ? std::max(1, (maximum - minimum) / 6) : pageSize);
    UpdateBuddy();
}

double CRasterOpsSlider::GetValue() const {
    int lo = 0, hi = 0;
    GetRange(lo, hi);
    // An empty slider range would divide by zero, so it yields the minimum.
    if (hi == lo) return m_dMin;
    return m_dMin + double(GetPos() - lo) * (m_dMax - m_dMin) / double(hi - lo);
}

void CRasterOpsSlider::SetValue(double value) {
    int lo = 0, hi = 0;
    GetRange(lo, hi);
    if (m_dMax != m_dMin && std::isfinite(value)) {
        // With values 0..2 on positions 0..20, 0.83 gives 8.3, lands on position 8 and is shown as
        // 0.8.
        const double p = lo + (value - m_dMin) * double(hi - lo) / (m_dMax - m_dMin);
        SetPos(static_cast<int>(std::lround(std::fmin(std::fmax(p, lo), hi))));
    }
    UpdateBuddy();
}

CString CRasterOpsSlider::FormatValue(double value) const {
    if (m_bLength) return FormatLength(value, m_nDecimals, TRUE, "", "", -1, GetRasterDialogsHost().GetUnit());
    CString s;
    s.Format("%.*f", m_nDecimals, value);
    if (!m_strUnit.IsEmpty()) s += m_strUnit;
    return s;
}

CString CRasterOpsSlider::GetText() const {
    CString s;
    if (CWnd* b = GetBuddyWnd()) b->GetWindowText(s);
    return s.GetLength() > 256 ? s.Left(256) : s;
}

// The target is kept as a bare pointer and must outlive the slider's updates.
void CRasterOpsSlider::SetOwner(double* target, CWnd* owner) {
    m_pTarget = target;
    m_hOwner = owner ? owner->m_hWnd : nullptr;
}

void CRasterOpsSlider::UpdateBuddy() {
    // Init may run before the control has a window: its fields are kept and nothing is shown.
    if (!m_hWnd) return;
    const double v = GetValue();
    if (CWnd* b = GetBuddyWnd()) {
        const CString text = FormatValue(v);
        CString now;
        b->GetWindowText(now);
        if (now != text) b->SetWindowText(text);
    }
    if (m_pTarget) *m_pTarget = v;
}

LRESULT CRasterOpsSlider::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_USER) return GetPos();
    return CSliderCtrl::WindowProc(message, wParam, lParam);
}
