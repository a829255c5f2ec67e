// The UI kit's grid: a header row and rows of cells in columns, drawn by the
// grid itself. A cell that allows editing is edited in place: a press on it
// (or F2 or Enter on the selected row) opens an edit box over it; Enter or
// leaving the box keeps the typed value, Escape drops it. Up and Down move
// the selected row. The parent hears of a kept value through
// WM_COMMAND (GRID_VALUECHANGED, the grid's id).
#pragma once

#include <memory>
#include <vector>

#include "afxcmn.h"

#define GRID_VALUECHANGED 0x0400

class CBCGPGridItem {
public:
    explicit CBCGPGridItem(LPCTSTR value = "") : m_strValue(value) {}
    const CString& GetValue() const { return m_strValue; }
    void SetValue(LPCTSTR value) { m_strValue = value; }
    void AllowEdit(BOOL allow = TRUE) { m_bAllowEdit = allow; }
    BOOL IsAllowEdit() const { return m_bAllowEdit; }

private:
    CString m_strValue;
    BOOL m_bAllowEdit = TRUE;
};

class CBCGPGridRow {
public:
    explicit CBCGPGridRow(int columns);
    // Null for a column the row does not have.
    CBCGPGridItem* GetItem(int column) const;
    int GetItemCount() const { return static_cast<int>(m_items.size()); }

private:
    std::vector<std::unique_ptr<CBCGPGridItem>> m_items;
};

class CBCGPGridCtrl;

// The edit box over the cell being edited; it tells the grid when editing ends.
class CGridInPlaceEdit : public CEdit {
public:
    CBCGPGridCtrl* m_pGrid = nullptr;
    // Enter and Escape end the edit before a dialog around takes them.
    BOOL PreTranslateMessage(MSG* pMsg) override;

protected:
    afx_msg void OnKillFocus(CWnd* pNewWnd);
    DECLARE_MESSAGE_MAP()
};

class CBCGPGridCtrl : public CWnd {
    DECLARE_DYNAMIC(CBCGPGridCtrl)
public:
    CBCGPGridCtrl() = default;
    ~CBCGPGridCtrl() override;

    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    // Enter on the selected row opens its first editable cell rather than
    // pressing a dialog's default button.
    BOOL PreTranslateMessage(MSG* pMsg) override;

    // Columns: heading and width in pixels; the new column's index.
    int InsertColumn(int nPos, LPCTSTR heading, int width);
    int GetColumnCount() const { return static_cast<int>(m_columns.size()); }
    int GetColumnWidth(int column) const;
    CString GetColumnName(int column) const;

    // A row of as many cells as there are columns; the grid owns it once added.
    CBCGPGridRow* CreateRow() const { return new CBCGPGridRow(GetColumnCount()); }
    int AddRow(CBCGPGridRow* row, BOOL redraw = TRUE);
    void RemoveAll();
    int GetRowCount() const { return static_cast<int>(m_rows.size()); }
    CBCGPGridRow* GetRow(int row) const;

    int GetCurSel() const { return m_nCurSel; }
    void SetCurSel(int row);

    // Opens the edit box over the cell; FALSE when the cell does not exist or
    // allows no editing. An edit already open ends first, keeping its value.
    BOOL EditItem(int row, int column);
    // Ends an open edit, keeping (accept) or dropping the typed value.
    void EndEditItem(BOOL accept = TRUE);
    BOOL IsEditing() const { return m_nEditRow >= 0; }
    CEdit* GetInPlaceEdit() { return IsEditing() ? &m_edit : nullptr; }

    int GetHeaderHeight() const { return kHeaderHeight; }
    int GetRowHeight() const { return kRowHeight; }
    // The cell's rectangle in client coordinates (empty for none).
    CRect GetCellRect(int row, int column) const;
    // The cell under the client point; FALSE for the header or outside the cells.
    BOOL HitTest(CPoint point, int& row, int& column) const;

protected:
    afx_msg void OnPaint();
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    static constexpr int kHeaderHeight = 20, kRowHeight = 18;
    struct Column {
        CString heading;
        int width;
    };
    int FirstEditable(int row) const;
    std::vector<Column> m_columns;
    std::vector<std::unique_ptr<CBCGPGridRow>> m_rows;
    int m_nCurSel = -1;
    int m_nEditRow = -1, m_nEditColumn = -1;
    BOOL m_bEnding = FALSE;
    CGridInPlaceEdit m_edit;
};
