// The drawing comparison's choice dialog CDCompare (template 507, "Compare
// drawings"): every open drawing with a path is a row of a two-column radio
// list (CDoubleRadioListBox); one row is the original, another the revision.
// "Fix origin" (both drawings DWG in model space) renders both over their
// common model extents; "Manual adjustment..." compares after the user has
// aligned them by hand. Both buttons end the dialog with IDOK and the results
// set; with fewer than two drawings both are disabled.
#pragma once

#include <vector>

#include "common/dialogs/dlgcolor.h"
#include "platform/uikit/listbox.h"

class CQentXPDoc;

// Rows 16 pixels high with two radio columns, pixels 0..16 for the original
// and 40..56 for the revision, and the row's text (a path shortened in its
// middle) from x = 58. The row under the pointer is drawn on RGB(240, 240,
// 255), a radio under the pointer in its hot image. A press in a column makes
// its row the original (or the revision); when that row held the other role,
// the two rows swap. After a change the parent gets LBN_SELCHANGE.
class CDoubleRadioListBox : public CBCGPListBox {
    DECLARE_DYNAMIC(CDoubleRadioListBox)
public:
    static constexpr int kRowHeight = 16;
    static constexpr int kOriginalX = 0, kRevisionX = 40, kTextX = 58, kRadio = 16;
    // The revision column's left edge: kRevisionX, or further right where the
    // dialog's labels need the room; the text follows it as kTextX follows
    // kRevisionX.
    int m_nRevisionX = kRevisionX;
    static constexpr COLORREF kHotRow = 0xFFF0F0;   // RGB(240, 240, 255)
    static constexpr UINT kRadioBitmap = 518;

    CDoubleRadioListBox() = default;
    int m_nOriginal = 0;
    int m_nRevision = 1;
    // The column under the pointer: 0 original, 1 revision, -1 neither.
    int GetHotColumn() const { return m_nHotColumn; }
    // The radio column at x: 0, 1 or -1.
    int ColumnAt(int x) const;

    void MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct) override;
    void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;

protected:
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point) { OnLButtonDown(nFlags, point); }
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnMouseLeave();
    DECLARE_MESSAGE_MAP()

private:
    void InvalidateRadios(int row);
    // Image 0 empty, 1 chosen, 2 and 3 the same under the pointer (bitmap
    // 518 with magenta as the mask, or drawn here when it is missing).
    void LoadImages();
    CImageList m_images;
    int m_nHotColumn = -1;
};

class CDCompare : public CProgramDialog {
    DECLARE_DYNAMIC(CDCompare)
public:
    enum { IDD = 507 };
    enum { IDC_LIST = 1292, IDC_FIX_ORIGIN = 1159, IDC_MANUAL = 1257, IDC_ORIGINAL_LABEL = 1000, IDC_REVISION_LABEL = 1001 };

    // A drawing of the list: its path, and whether it holds a DWG drawing
    // whose current layout is model space.
    struct Entry {
        CQentXPDoc* doc = nullptr;
        CString path;
        BOOL modelSpaceDwg = FALSE;
    };
    // The documents of the application's first template that have a path.
    static std::vector<Entry> OpenDrawings();
    static BOOL IsModelSpaceDwg(CQentXPDoc* doc);

    // The list is filled from OpenDrawings; a caller may set it before DoModal.
    explicit CDCompare(CWnd* parent = nullptr);
    std::vector<Entry> m_entries;

    // Results after IDOK.
    CQentXPDoc* m_pOriginal = nullptr;
    CQentXPDoc* m_pRevision = nullptr;
    BOOL m_bFixOrigin = FALSE;
    BOOL m_bManual = FALSE;

    CDoubleRadioListBox& List() { return m_list; }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnListChange();
    afx_msg void OnFixOrigin();
    afx_msg void OnManual();
    DECLARE_MESSAGE_MAP()

private:
    // Enables and clears the buttons for the chosen rows.
    void UpdateChoice();
    void PlaceColumnLabels();
    void TakeRows();
    CDoubleRadioListBox m_list;
};

AFX_DLGTEMPLATE CompareTemplate();
