/*
 * Links a slider's integer position to a real value and keeps a text label beside the thumb. Init
 * stores the real range, finds the label window and records where the track lies; SetSliderRange
 * sets the integer range. On WM_PAINT the base class draws first, then PaintLabel works out text
 * and place from the current position and runs the owner callback. The position is thus the source
 * of the label: a text set without moving the thumb lasts only until the next painting, unless the
 * callback sets it again.
 */
#include "common/dialogs/buddyslider.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "common/dialogs/dialogshost.h"
#include "platform/mfc/win/wndstate.h"

IMPLEMENT_DYNAMIC(CBuddySlider, CSliderCtrl)

namespace {
// The cast cuts toward zero after the addition: 2.4 gives 2, 2.5 gives 3, and -0.7 gives 0.
int RoundHalfUp(double v) { return static_cast<int>(v + 0.5); }
}  // namespace

void CBuddySlider::Init(double realMin, double realMax, int decimals, BOOL lengthMode, LPCTSTR unit) {
    m_dRealMin = realMin;
    m_dRealMax = realMax;
    m_nDecimals = decimals < 0 ? 0 : decimals;
    m_bLength = lengthMode;
    m_strUnit = unit ? unit : "";
    m_bInit = TRUE;
    // The real range is already stored at this point, so GetValue and SetValue work for a slider
    // without a label too.
    if (Marked()) return;
    CWnd* parent = GetParent();
    CWnd* buddy = parent ? parent->GetNextDlgGroupItem(this, TRUE) : nullptr;
    // The group search wraps round, so a slider alone in its group gets itself back. Without this
    // test it would be hidden and written to as its own label.
    if (buddy == this) buddy = nullptr;
    m_hBuddy = buddy ? buddy->m_hWnd : nullptr;
    if (buddy) {
        // The unit must be read before the buddy's text is replaced by "0" below.
        if (m_strUnit == "Use.Predefined.Unit") {
            CString design;
            buddy->GetWindowText(design);
            m_strUnit = design.Left(254);
        }
        buddy->ShowWindow(SW_HIDE);
        buddy->SetWindowText("0");
    }
    // The track is kept in the parent's client coordinates, the ones MoveWindow takes for the
    // label. It is measured only here, so a slider that is moved or resized later needs another
    // Init. A horizontal slider from 20 to 120 gets a track from 30 to 110.
    CRect r;
    GetWindowRect(&r);
    if (parent) parent->ScreenToClient(&r);
    if (GetStyle() & TBS_VERT) {
        m_nTrackStart = r.top + 10;
        m_nTrackEnd = r.bottom - 10;
    } else {
        if (buddy) buddy->ModifyStyle(0, SS_CENTER);
        m_nLabelY = r.top;
        m_nTrackStart = r.left + 10;
        m_nTrackEnd = r.right - 10;
    }
}

void CBuddySlider::SetSliderRange(int minimum, int maximum, int lineSize, int pageSize) {
    m_bRangeSet = TRUE;
    SetLineSize(lineSize);
    // The division drops the remainder: a range of 0 to 100 gives a page of 16.
    SetPageSize(pageSize == -1 ? (maximum - minimum) / 6 : pageSize);
    SetRange(minimum, maximum, TRUE);
    Invalidate();
}

void CBuddySlider::SetOwner(BUDDYOWNERPROC callback, void* pArg) {
    m_pfnOwner = callback;
    m_pOwnerArg = pArg;
}

int CBuddySlider::PositionOf(double value) const {
    int lo = 0, hi = 0;
    GetRange(lo, hi);
    // Equal real ends would divide by zero, and a NaN or infinite value has no position; both give
    // the slider's minimum.
    if (m_dRealMax == m_dRealMin || !std::isfinite(value)) return lo;
    // A value far outside the real range stops at the slider's end (a position
    // the slider would take anyway), so that it fits an int.
    const double p = lo + (value - m_dRealMin) * (hi - lo) / (m_dRealMax - m_dRealMin);
    // The ends are sorted because clamp needs the lower bound first. With positions 0 to 100 for
    // reals 0 to 10, the value 2.5 gives 25, and 20 gives 200, which is held at 100.
    return RoundHalfUp(std::clamp(p, double(std::min(lo, hi)), double(std::max(lo, hi))));
}

void CBuddySlider::SetText(LPCTSTR text, BOOL move) {
    if (CWnd* buddy = GetBuddy()) buddy->SetWindowText(text ? text : "");
    // Without a buddy the text moves nothing, whereas SetValue still moves the thumb.
    if (!move || Marked() || !m_hBuddy) return;
    // strtod stops at the first character that does not fit, so "12.5 mm" reads as 12.5.
    SetPos(PositionOf(std::strtod(text ? text : "", nullptr)));
    Invalidate();
}

void CBuddySlider::SetValue(double value) {
    // The thumb follows the value itself: the shown text may be in inches or
    // in the user's number format, which reading it back would get wrong.
    SetText(FormatValue(value), FALSE);
    if (Marked()) return;
    SetPos(PositionOf(value));
    Invalidate();
}

// Gives the value of the position, not the one last passed to SetValue. With positions 0 to 100
// for reals 0 to 1, SetValue(0.333) puts the thumb at 33 and this returns 0.33. An empty slider
// range gives the real minimum instead of dividing by zero.
double CBuddySlider::GetValue() const {
    int lo = 0, hi = 0;
    GetRange(lo, hi);
    const double f = hi == lo ? 0.0 : double(GetPos() - lo) / double(hi - lo);
    return m_dRealMin + (m_dRealMax - m_dRealMin) * f;
}

CString CBuddySlider::GetText() const {
    CString s;
    if (CWnd* buddy = GetBuddy()) buddy->GetWindowText(s);
    return s.Left(255);
}

CString CBuddySlider::FormatValue(double value) const {
    // In length mode the host adds the unit and m_strUnit is not used. Otherwise 1.5 with two
    // decimals and the unit "%" becomes "1.50%".
    if (m_bLength) return GetDialogsHost().FormatLength(value, m_nDecimals);
    CString s;
    s.Format("%.*lf%s", m_nDecimals, value, m_strUnit.GetString());
    return s;
}

void CBuddySlider::PaintLabel() {
    // A slider painted before its owner set it up gets 0 to 100 for both ranges. Each flag is
    // tested alone, so setting up one half keeps it.
    if (!Marked()) {
        if (!m_bInit) Init(0.0, 100.0, 0, FALSE, "");
        if (!m_bRangeSet) SetSliderRange(0, 100, 1, -1);
    }
    CWnd* buddy = Marked() ? nullptr : GetBuddy();
    if (buddy) {
        int lo = 0, hi = 0;
        GetRange(lo, hi);
        const double f = hi == lo ? 0.0 : double(GetPos() - lo) / double(hi - lo);
        const CString text = FormatValue(m_dRealMin + (m_dRealMax - m_dRealMin) * f);
        CString now;
        buddy->GetWindowText(now);
        // Writing only a changed text spares the label a redraw at each painting of the slider.
        if (now != text) buddy->SetWindowText(text);
        buddy->ShowWindow(SW_SHOW);
        // A track from 30 to 110 with the thumb at a quarter gives 50. The point is passed as both
        // x and y, and PlaceLabel uses the one along the slider's axis.
        const double p = m_nTrackStart + (m_nTrackEnd - m_nTrackStart) * f;
        PlaceLabel(buddy, text, p, p);
    }
    // Runs after the label is set and placed, so a text written by the owner stays until the next
    // painting. The label's window is tested again afterwards, since the callback may destroy it.
    if (m_pfnOwner) m_pfnOwner(m_pOwnerArg);
    // The owner may have changed the text (a mark before the value): the
    // label takes the width of what it shows, about the same middle.
    if (buddy && ::IsWindow(buddy->m_hWnd)) {
        CString shown;
        buddy->GetWindowText(shown);
        CRect own;
        buddy->GetWindowRect(&own);
        if (CWnd* parent = GetParent()) parent->ScreenToClient(&own);
        // Only a text wider than the label moves it again; a shorter one keeps the present width.
        // The y passed below is not used for a horizontal slider.
        if (TextSize(buddy, shown).cx > own.Width() && !(GetStyle() & TBS_VERT))
            PlaceLabel(buddy, shown, own.CenterPoint().x, 0.0);
    }
}

CSize CBuddySlider::TextSize(CWnd* buddy, const CString& text) {
    CSize size(0, 0);
    if (CDC* dc = GetDC()) {
        // The slider's own device context does the measuring, so the label's font is selected into
        // it and the former font put back before the release.
        CFont* font = buddy->GetFont();
        CFont* old = font ? dc->SelectObject(font) : nullptr;
        size = dc->GetTextExtent(text);
        if (old) dc->SelectObject(old);
        ReleaseDC(dc);
    }
    // On a display the label is drawn in the display's font.
    if (const int need = AfxTextNeed(AfxTextPart::Plain, text); need > 0) size.cx = need;
    return size;
}

void CBuddySlider::PlaceLabel(CWnd* buddy, const CString& text, double x, double y) {
    const CSize size = TextSize(buddy, text);
    CWnd* parent = GetParent();
    // A vertical slider's label keeps its left edge and only follows the thumb up and down.
    if (GetStyle() & TBS_VERT) {
        CRect own;
        buddy->GetWindowRect(&own);
        if (parent) parent->ScreenToClient(&own);
        buddy->MoveWindow(own.left, RoundHalfUp(y - size.cy / 2.0), size.cx, size.cy);
        return;
    }
    // The label's bottom sits on the slider's top edge. The right edge comes from the rounded left
    // one plus the width, so rounding cannot change the width: x 50 and width 25 give 38 to 63.
    CRect r(RoundHalfUp(x - size.cx / 2.0), m_nLabelY - size.cy, 0, m_nLabelY);
    r.right = r.left + size.cx;
    // The value never covers a caption of its row: it moves to the right of
    // the caption's text.
    if (parent && parent->m_hWnd)
        for (HWND h : AfxGetWndState(parent->m_hWnd)->children) {
            // Only visible, left-aligned static controls with text count as captions; the low five
            // bits of the style hold the static's type.
            AFX_WNDSTATE* st = AfxGetWndState(h);
            if (h == buddy->m_hWnd || !st || st->kind != AfxCtl::Static || st->text.IsEmpty() || !(st->style & WS_VISIBLE) ||
                (st->style & 0x1F) != SS_LEFT)
                continue;
            if (st->rect.bottom <= r.top || st->rect.top >= r.bottom) continue;
            // The text may be narrower than its control, so the shorter width counts, plus a gap
            // of 4. A caption at 10, 100 wide with a text of 40, ends at 54; a label at 50 to 75
            // moves to 54 to 79.
            const int end = st->rect.left + std::min<int>(st->rect.Width(), TextSize(CWnd::FromHandle(h), st->text).cx) + 4;
            if (r.left < end && r.right > st->rect.left) r.OffsetRect(end - r.left, 0);
        }
    // ... and stays inside its dialog.
    if (parent && parent->m_hWnd) {
        CRect client;
        parent->GetClientRect(&client);
        // The left edge is corrected last, so a label wider than the dialog shows its beginning.
        if (r.right > client.right) r.OffsetRect(client.right - r.right, 0);
        if (r.left < client.left) r.OffsetRect(client.left - r.left, 0);
    }
    buddy->MoveWindow(r.left, r.top, r.Width(), r.Height());
}

LRESULT CBuddySlider::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    const LRESULT r = CSliderCtrl::WindowProc(message, wParam, lParam);
    // The handle is tested because handling the message may have destroyed the window.
    if (message == WM_PAINT && m_hWnd) PaintLabel();
    return r;
}
