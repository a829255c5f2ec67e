/*
 * Paints a grid of headed columns and text rows, and edits cells through one edit box that is
 * moved over the cell in question. Presses and keys lead to EditItem, which records the cell's
 * indices and shows the box; EndEditItem clears them, stores the text if it is accepted and
 * notifies the parent. An edit row of -1 means that no edit is open. Painting and the placing of
 * the box both take their rectangles from GetCellRect, and HitTest adds up the same column widths
 * and row heights, so the three agree.
 */
#include "platform/uikit/gridctrl.h"

#include <algorithm>

namespace {

constexpr UINT kVkF2 = 0x71;
constexpr UINT kEditId = 1;
constexpr COLORREF kLines = RGB(208, 208, 208);
constexpr COLORREF kSelected = RGB(204, 232, 255);

}  // namespace

CBCGPGridRow::CBCGPGridRow(int columns) {
    for (int i = 0; i < columns; ++i) m_items.push_back(std::make_unique<CBCGPGridItem>());
}

CBCGPGridItem* CBCGPGridRow::GetItem(int column) const {
    return column >= 0 && column < GetItemCount() ? m_items[static_cast<size_t>(column)].get() : nullptr;
}

BEGIN_MESSAGE_MAP(CGridInPlaceEdit, CEdit)
    ON_WM_KILLFOCUS()
END_MESSAGE_MAP()

BOOL CGridInPlaceEdit::PreTranslateMessage(MSG* pMsg) {
    if (m_pGrid && pMsg->message == WM_KEYDOWN && pMsg->hwnd == m_hWnd &&
        (pMsg->wParam == VK_RETURN || pMsg->wParam == VK_ESCAPE)) {
        // The edit must end before the focus moves: SetFocus makes the box lose the focus, and its
        // OnKillFocus would otherwise keep the text that Escape is meant to drop.
        m_pGrid->EndEditItem(pMsg->wParam == VK_RETURN);
        m_pGrid->SetFocus();
        return TRUE;
    }
    return CEdit::PreTranslateMessage(pMsg);
}

void CGridInPlaceEdit::OnKillFocus(CWnd* pNewWnd) {
    CEdit::OnKillFocus(pNewWnd);
    if (m_pGrid) m_pGrid->EndEditItem(TRUE);
}

IMPLEMENT_DYNAMIC(CBCGPGridCtrl, CWnd)

BEGIN_MESSAGE_MAP(CBCGPGridCtrl, CWnd)
    ON_WM_PAINT()
    ON_WM_LBUTTONDOWN()
    ON_WM_KEYDOWN()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CBCGPGridCtrl::~CBCGPGridCtrl() {
    // The window goes while this class and its edit box still exist, so that OnDestroy below still
    // runs for it.
    if (m_hWnd) DestroyWindow();
}

BOOL CBCGPGridCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    if (!CWnd::Create(nullptr, "", dwStyle | WS_CHILD, rect, pParentWnd, nID)) return FALSE;
    // The grid takes its font before the box is made, because the box copies the grid's font
    // setting.
    if (pParentWnd && pParentWnd->GetFont()) SetFont(pParentWnd->GetFont(), FALSE);
    m_edit.m_pGrid = this;
    // The box starts without WS_VISIBLE and with a placeholder size; EditItem places and shows it.
    if (!m_edit.Create(WS_CHILD | WS_BORDER | ES_AUTOHSCROLL, CRect(0, 0, 10, 10), this, kEditId)) return FALSE;
    if (GetFont()) m_edit.SetFont(GetFont(), FALSE);
    return TRUE;
}

BOOL CBCGPGridCtrl::PreTranslateMessage(MSG* pMsg) {
    if (pMsg->message == WM_KEYDOWN && pMsg->hwnd == m_hWnd && pMsg->wParam == VK_RETURN && !IsEditing() &&
        FirstEditable(m_nCurSel) >= 0) {
        EditItem(m_nCurSel, FirstEditable(m_nCurSel));
        return TRUE;
    }
    return CWnd::PreTranslateMessage(pMsg);
}

void CBCGPGridCtrl::OnDestroy() {
    m_nEditRow = m_nEditColumn = -1;
    // With the pointer cleared, a focus loss of the box during destruction no longer reaches the
    // grid.
    m_edit.m_pGrid = nullptr;
    CWnd::OnDestroy();
}

int CBCGPGridCtrl::InsertColumn(int nPos, LPCTSTR heading, int width) {
    // With three columns, position -1 becomes 0 and position 99 becomes 3, which appends.
    nPos = std::clamp(nPos, 0, GetColumnCount());
    m_columns.insert(m_columns.begin() + nPos, Column{heading, std::max(0, width)});
    if (m_hWnd) Invalidate();
    return nPos;
}

int CBCGPGridCtrl::GetColumnWidth(int column) const {
    return column >= 0 && column < GetColumnCount() ? m_columns[static_cast<size_t>(column)].width : 0;
}

CString CBCGPGridCtrl::GetColumnName(int column) const {
    return column >= 0 && column < GetColumnCount() ? m_columns[static_cast<size_t>(column)].heading : CString();
}

int CBCGPGridCtrl::AddRow(CBCGPGridRow* row, BOOL redraw) {
    if (!row) return -1;
    // The unique_ptr takes over the raw pointer, so the caller must neither delete the row nor add
    // it twice.
    m_rows.emplace_back(row);
    if (redraw && m_hWnd) Invalidate();
    return GetRowCount() - 1;
}

void CBCGPGridCtrl::RemoveAll() {
    EndEditItem(FALSE);
    m_rows.clear();
    m_nCurSel = -1;
    if (m_hWnd) Invalidate();
}

CBCGPGridRow* CBCGPGridCtrl::GetRow(int row) const {
    return row >= 0 && row < GetRowCount() ? m_rows[static_cast<size_t>(row)].get() : nullptr;
}

void CBCGPGridCtrl::SetCurSel(int row) {
    // An index outside the rows clears the selection.
    m_nCurSel = row >= 0 && row < GetRowCount() ? row : -1;
    if (m_hWnd) Invalidate();
}

CRect CBCGPGridCtrl::GetCellRect(int row, int column) const {
    if (!GetRow(row) || column < 0 || column >= GetColumnCount()) return CRect();
    int left = 0;
    for (int c = 0; c < column; ++c) left += m_columns[static_cast<size_t>(c)].width;
    // Row 2 starts at 20 + 2 * 18 = 56 and ends at 74.
    const int top = kHeaderHeight + row * kRowHeight;
    return CRect(left, top, left + m_columns[static_cast<size_t>(column)].width, top + kRowHeight);
}

BOOL CBCGPGridCtrl::HitTest(CPoint point, int& row, int& column) const {
    row = column = -1;
    // The header is ruled out before the division, which rounds towards zero: y = 10 would give
    // (10 - 20) / 18 = 0 and pass for row 0.
    if (point.y < kHeaderHeight || point.x < 0) return FALSE;
    const int r = (point.y - kHeaderHeight) / kRowHeight;
    if (r >= GetRowCount()) return FALSE;
    int left = 0;
    for (int c = 0; c < GetColumnCount(); ++c) {
        const int right = left + m_columns[static_cast<size_t>(c)].width;
        // The right edge belongs to the next column: with widths 50 and 80, x = 50 is in column 1.
        // A column of width 0 is never hit.
        if (point.x < right) {
            row = r;
            column = c;
            return TRUE;
        }
        left = right;
    }
    return FALSE;
}

// The result -1 can go straight to EditItem, which refuses it because GetItem gives null for it.
int CBCGPGridCtrl::FirstEditable(int row) const {
    const CBCGPGridRow* r = GetRow(row);
    for (int c = 0; r && c < r->GetItemCount(); ++c)
        if (r->GetItem(c)->IsAllowEdit()) return c;
    return -1;
}

BOOL CBCGPGridCtrl::EditItem(int row, int column) {
    const CBCGPGridRow* r = GetRow(row);
    CBCGPGridItem* item = r ? r->GetItem(column) : nullptr;
    if (!item || !item->IsAllowEdit() || !m_hWnd) return FALSE;
    // The open edit has to end before the indices change, since EndEditItem stores the text in the
    // cell they name.
    EndEditItem(TRUE);
    SetCurSel(row);
    m_nEditRow = row;
    m_nEditColumn = column;
    m_edit.SetWindowText(item->GetValue());
    m_edit.MoveWindow(GetCellRect(row, column));
    m_edit.ShowWindow(SW_SHOW);
    m_edit.SetFocus();
    // Selects the whole text, so that typing replaces it.
    m_edit.SetSel(0, -1);
    return TRUE;
}

void CBCGPGridCtrl::EndEditItem(BOOL accept) {
    // Hiding the box takes its focus away, which ends the edit once more.
    if (!IsEditing() || m_bEnding) return;
    m_bEnding = TRUE;
    const int row = m_nEditRow, column = m_nEditColumn;
    // The indices are copied and cleared first, so IsEditing is already false while the value is
    // stored.
    m_nEditRow = m_nEditColumn = -1;
    CBCGPGridItem* item = GetRow(row) ? GetRow(row)->GetItem(column) : nullptr;
    BOOL changed = FALSE;
    if (accept && item && m_edit.m_hWnd) {
        CString text;
        m_edit.GetWindowText(text);
        // Compared before SetValue overwrites the old value; accepting unchanged text sends no
        // notification.
        changed = text != item->GetValue();
        item->SetValue(text);
    }
    if (m_edit.m_hWnd) m_edit.ShowWindow(SW_HIDE);
    m_bEnding = FALSE;
    Invalidate();
    // Sent last, when the edit is closed and the value stored, so the parent's handler reads the
    // new value and can open another edit.
    if (changed && GetParent())
        GetParent()->SendMessage(WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), GRID_VALUECHANGED),
                                 reinterpret_cast<LPARAM>(m_hWnd));
}

void CBCGPGridCtrl::OnLButtonDown(UINT nFlags, CPoint point) {
    // Taking the focus from an open box already ends its edit, keeping the text.
    SetFocus();
    int row = -1, column = -1;
    if (!HitTest(point, row, column)) {
        EndEditItem(TRUE);
        return;
    }
    SetCurSel(row);
    // A press on a cell that allows no editing still selects its row; EditItem then returns before
    // ending an open edit, so that is done here.
    if (!EditItem(row, column)) EndEditItem(TRUE);
}

void CBCGPGridCtrl::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
    if (nChar == VK_UP && m_nCurSel > 0) SetCurSel(m_nCurSel - 1);
    else if (nChar == VK_DOWN && m_nCurSel + 1 < GetRowCount()) SetCurSel(m_nCurSel + 1);
    else if ((nChar == kVkF2 || nChar == VK_RETURN) && m_nCurSel >= 0) EditItem(m_nCurSel, FirstEditable(m_nCurSel));
    else CWnd::OnKeyDown(nChar, nRepCnt, nFlags);
}

void CBCGPGridCtrl::OnPaint() {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    dc.FillSolidRect(&client, GetSysColor(COLOR_WINDOW));
    CFont* old = GetFont() ? dc.SelectObject(GetFont()) : nullptr;
    const int mode = dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(GetSysColor(COLOR_WINDOWTEXT));
    CPen lines(PS_SOLID, 1, kLines);
    // The old pen is selected back at the end, because the local pen is destroyed before the
    // device context.
    CPen* oldPen = dc.SelectObject(&lines);
    int left = 0;
    for (int c = 0; c < GetColumnCount(); ++c) {
        const Column& col = m_columns[static_cast<size_t>(c)];
        CRect head(left, 0, left + col.width, kHeaderHeight);
        dc.FillSolidRect(&head, GetSysColor(COLOR_BTNFACE));
        dc.Draw3dRect(&head, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW));
        head.DeflateRect(4, 0);
        dc.DrawText(col.heading, &head, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
        left += col.width;
    }
    for (int r = 0; r < GetRowCount(); ++r) {
        for (int c = 0; c < GetColumnCount(); ++c) {
            CRect cell = GetCellRect(r, c);
            if (r == m_nCurSel) dc.FillSolidRect(&cell, kSelected);
            dc.MoveTo(cell.left, cell.bottom - 1);
            dc.LineTo(cell.right, cell.bottom - 1);
            dc.MoveTo(cell.right - 1, cell.top);
            dc.LineTo(cell.right - 1, cell.bottom);
            // The edit box covers this cell, so its text is left out while its background and
            // lines are still drawn.
            if (r == m_nEditRow && c == m_nEditColumn) continue;
            cell.DeflateRect(4, 0, 4, 1);
            dc.DrawText(m_rows[static_cast<size_t>(r)]->GetItem(c)->GetValue(), &cell,
                        DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
        }
    }
    dc.SelectObject(oldPen);
    dc.SetBkMode(mode);
    if (old) dc.SelectObject(old);
}
