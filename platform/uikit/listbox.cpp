/*
 * Turns mouse moves and leaves into a hot row index and invalidates just the two rows affected by
 * a change.
 */
#include "platform/uikit/listbox.h"

IMPLEMENT_DYNAMIC(CBCGPListBox, CListBox)

BEGIN_MESSAGE_MAP(CBCGPListBox, CListBox)
    ON_WM_MOUSEMOVE()
    ON_WM_MOUSELEAVE()
END_MESSAGE_MAP()

void CBCGPListBox::TrackHotItem(CPoint point) {
    BOOL outside = FALSE;
    const UINT row = ItemFromPoint(point, outside);
    const int hot = outside ? -1 : static_cast<int>(row);
    if (hot == m_nHotItem) return;
    const int old = m_nHotItem;
    // Stored before the notification, so an override of OnHotItemChanged already gets the new
    // answer from IsHotItem.
    m_nHotItem = hot;
    OnHotItemChanged(old, hot);
}

void CBCGPListBox::ClearHotItem() {
    m_bTracking = FALSE;
    if (m_nHotItem < 0) return;
    const int old = m_nHotItem;
    m_nHotItem = -1;
    OnHotItemChanged(old, -1);
}

void CBCGPListBox::OnHotItemChanged(int oldItem, int newItem) {
    InvalidateItem(oldItem);
    InvalidateItem(newItem);
}

void CBCGPListBox::InvalidateItem(int nIndex) {
    CRect row;
    if (nIndex >= 0 && m_hWnd && GetItemRect(nIndex, &row) != LB_ERR) InvalidateRect(&row, FALSE);
}

void CBCGPListBox::OnMouseMove(UINT, CPoint point) {
    // A leave request is used up by its notice; ClearHotItem resets the flag so that the next move
    // asks again.
    if (!m_bTracking && m_hWnd) {
        TRACKMOUSEEVENT tme;
        tme.dwFlags = TME_LEAVE;
        tme.hwndTrack = m_hWnd;
        m_bTracking = TrackMouseEvent(&tme);
    }
    TrackHotItem(point);
}

void CBCGPListBox::OnMouseLeave() { ClearHotItem(); }
