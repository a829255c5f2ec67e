// CDLinetypes: the modal "Edit line types" dialog (template 619) over the line
// types of a vector database. It works on a copy: "New" adds "New" (then
// "New (2)", ...) with 50, 50; "Delete" drops the selected one; "Save"
// (beside the fields) renames and re-patterns the selected one from the
// description and the segments text; "Save as default" stores the copy as
// the program's default line types at once. The database changes only on OK
// (the default button "Save"): the deletions first, in their order, then
// every line type of the copy at its index. The list (CMyListBox) draws each
// line type's pattern beside its name; the dialog draws the selected one's
// pattern, as typed, along the preview strip.
#pragma once

#include <vector>

#include "common/dialogs/dlgcolor.h"
#include "output/dialogs/swatch.h"
#include "platform/uikit/listbox.h"
#include "vector/vdb.h"

using CLinetypeArray = CArray<CLinetype, const CLinetype&>;

constexpr int kMaxLinetypeSegments = 100;

// The values of a segments text: whole numbers in 1/10 mm, each ended by the
// first ",", ".", ";" or ":" after it (leading blanks skipped). A 0, a negative
// number or a text that does not start with a number ends the list without
// being taken; at most kMaxLinetypeSegments values.
std::vector<int> ParseLinetypeSegments(const char* text);
// The values written "%d" and joined by "," without blanks.
CString LinetypeSegmentsText(const CLinetype& linetype);
// The dash and gap lengths in pixels of at most `most` values: 0.4 pixel per
// 1/10 mm, to the nearest whole pixel (halves up).
std::vector<DWORD> LinetypePenStyle(const int* values, int count, int most);
// The pattern pen of the values: geometric, 3 pixels wide, flat ends, solid
// blue (0, 0, 255), dashed by LinetypePenStyle. FALSE without values.
BOOL CreateLinetypePen(CPen& pen, const int* values, int count, int most);

// Draws the working array's line types: the pattern in the left two thirds of
// a row, the name (shortened with an ellipsis) in the last third.
class CMyListBox : public CBCGPListBox {
public:
    static constexpr int kItemHeight = 25;
    const CLinetypeArray* m_pLinetypes = nullptr;

    void MeasureItem(LPMEASUREITEMSTRUCT mis) override;
    void DrawItem(LPDRAWITEMSTRUCT dis) override;

protected:
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    DECLARE_MESSAGE_MAP()
};

class CDLinetypes : public CProgramDialog {
    DECLARE_DYNAMIC(CDLinetypes)
public:
    enum { IDD = 619 };
    enum {
        IDC_PREVIEW = 1324, IDC_LIST = 1325, IDC_NEW = 1326, IDC_DELETE = 1327, IDC_DESCRIPTION = 1328,
        IDC_SEGMENTS = 1141, IDC_SAVE = 1329, IDC_SAVE_DEFAULT = 1330
    };
    enum { IDS_NAME_EXISTS = 20 };

    explicit CDLinetypes(CQZVdb* vdb, CWnd* parent = nullptr);

    CQZVdb* m_pVdb;
    CLinetypeArray m_aLinetypes;  // the working copy: index = list row = database index
    std::vector<int> m_deleted;   // database indices in the order of deletion
    CString m_strDescription, m_strSegments;
    CMyListBox m_list;

    // The preview strip (1324), which draws the selected line type's pattern
    // as typed from its left to its right end along its top; the line's ends
    // in the strip's client coordinates.
    CPaintedPlace m_preview;
    void GetPreviewLine(CPoint& from, CPoint& to);

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnSelchangeList();
    afx_msg void OnChangeSegments();
    afx_msg void OnNew();
    afx_msg void OnDelete();
    afx_msg void OnSave();
    afx_msg void OnSaveDefault();
    DECLARE_MESSAGE_MAP()

private:
    void ShowSelected();
    void PaintPreview(CDC& dc);
    void Repaint();
    // Database line types still in the working array: its first rows.
    int m_nFromDatabase = 0;
};

AFX_DLGTEMPLATE LinetypesTemplate();
