// The UI kit's list box: an owner-drawn list (LBS_OWNERDRAWFIXED or
// LBS_OWNERDRAWVARIABLE in its style) that follows the mouse. The row under
// the pointer is the hot row; when it changes, the old and the new hot row
// are repainted (OnHotItemChanged), and leaving the window clears it. The
// rows are drawn by the subclass's DrawItem, which asks IsHotItem.
#pragma once

#include "afxcmn.h"

class CBCGPListBox : public CListBox {
    DECLARE_DYNAMIC(CBCGPListBox)
public:
    CBCGPListBox() = default;

    // The row under the pointer, -1 for none.
    int GetHotItem() const { return m_nHotItem; }
    BOOL IsHotItem(int nIndex) const { return nIndex >= 0 && nIndex == m_nHotItem; }
    // The hot row as if the pointer were at the point (client coordinates);
    // the mouse moves and leaves call it, tests and keyboard code may too.
    void TrackHotItem(CPoint point);
    void ClearHotItem();

protected:
    // The hot row changed from oldItem to newItem (either may be -1): both
    // rows are repainted.
    virtual void OnHotItemChanged(int oldItem, int newItem);
    void InvalidateItem(int nIndex);

    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnMouseLeave();
    DECLARE_MESSAGE_MAP()

    int m_nHotItem = -1;
    BOOL m_bTracking = FALSE;   // a leave notice is asked for
};
