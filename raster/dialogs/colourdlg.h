// The colour separation dialog ("Color separation", dialog 103): the
// raster's colours as a strip of bars cut into groups, edited with the mouse,
// the context menu and the group-count slider; a preview in the drawing view;
// OK reduces the raster to the group colours (model: colourgroups.h).
//
// Strip coordinates: x from the strip bitmap's left edge (the scroll position
// added), y from the top of the strip area, which is the strip control's
// client area inset by 1 pixel.
#pragma once

#include <vector>

#include "raster/dialogs/colourgroups.h"
#include "raster/dialogs/rasteropshost.h"
#include "raster/dialogs/rasteropsslider.h"
#include "platform/uikit/uikit.h"

enum : UINT {
    IDD_COLOR_SEPARATION = 103,
    IDR_COLOR_MENU = 143,
    ID_COLOR_INSERT_DELIMITER = 32920,
    IDS_COLOR_CONVERT = 17823,
    IDC_COLOR_CURSOR_COLOR = 153,
    IDC_COLOR_CURSOR_GROUP = 9818,
    IDC_COLOR_CURSOR_DELIMITER = 254,
    IDC_COLOR_CURSOR_HEADER = 255,
    IDC_COLOR_CURSOR_PICK = 435,
};
enum : int {
    IDC_COLOR_STRIP = 1003,
    IDC_COLOR_GROUPS = 1011,
    IDC_COLOR_GROUPS_TEXT = 1012,
    IDC_COLOR_SCROLL = 1175,
    IDC_COLOR_RED = 1181,
    IDC_COLOR_GREEN = 1182,
    IDC_COLOR_BLUE = 1183,
    IDC_COLOR_SHOW = 1186,
    IDC_COLOR_PREVIEW = 1159,
};

void RegisterColourResources();

class CColorDlg;

// The strip control: shows the dialog's strip bitmap and hands the mouse to
// the dialog in the dialog's coordinates.
class CColorStrip : public CStatic {
    DECLARE_DYNAMIC(CColorStrip)
public:
    CColorDlg* m_pDlg = nullptr;

protected:
    afx_msg void OnPaint();
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnRButtonUp(UINT nFlags, CPoint point);
    void Forward(UINT message, UINT nFlags, CPoint point);
    DECLARE_MESSAGE_MAP()
};

class CColorDlg : public CBCGPDialog {
    DECLARE_DYNAMIC(CColorDlg)
public:
    enum HitKind { HitNone = 0, HitColor = 1, HitGroupArea = 2, HitDelimiter = 3, HitHeader = 4 };

    CColorDlg(IRasterOpsDoc* pDoc, CWnd* pParent = nullptr);
    ~CColorDlg() override;

    // Asks to convert a raster of more than 8 bits first (Cancel: nothing
    // happens and the dialog is not shown), then runs the dialog.
    INT_PTR DoModal() override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

    // What lies under a point of the dialog's client area; only: one kind
    // only; dropTarget: colour cells count over the strip's full height.
    int HitTest(CPoint point, int* index, int only = HitNone, BOOL dropTarget = FALSE) const;
    // The rank a drop at a dialog point aims at; -1 when it is refused.
    int DropRank(CPoint point) const;
    // Dialog client point of a strip point (for tests and the strip control).
    CPoint StripToClient(CPoint strip) const;

    CColorGroups& Groups() { return m_groups; }
    int GetCellWidth() const { return m_nCell; }
    int GetTotalWidth() const { return m_nTotal; }
    int GetScrollPos() const { return m_nScroll; }
    const std::vector<CRect>& CellRects() const { return m_cells; }
    const std::vector<CRect>& DelimiterRects() const { return m_delims; }
    int GetHighlighted() const { return m_nHighlight; }
    // Paints the strip area into a DC of the strip control.
    void PaintStrip(CDC* pDC);

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    // The window part of regrouping: the highlight taken off before, then
    // the slider, the layout and the strip drawn again.
    void Regroup();
    void Layout();
    void DrawStrip();
    void WritePreview(BOOL preview);
    void RemoveHighlight();
    void Highlight(int kind, int index);
    void ScrollTo(int pos);
    void ScrollToPicked();
    // A drag point kept within 5 pixels of the strip's top and bottom, a
    // dragged delimiter between its neighbours.
    CPoint ClampDrag(CPoint point) const;
    void Refused() { MessageBeep(0); }
    CWnd* Strip() const { return GetDlgItem(IDC_COLOR_STRIP); }
    CSize StripSize() const;
    // The capture that picks colours outside the dialog, with the pointer
    // held on the whole screen while it lasts.
    void TakeCapture();
    void DropCapture();

    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnRButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnMouseLeave();
    afx_msg void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    afx_msg void OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

    IRasterOpsDoc* m_pDoc;
    CTRaster* m_pRaster = nullptr;
    CColorGroups m_groups;
    CColorStrip m_strip;
    CRasterOpsSlider m_slider;
    RGBQUAD m_highlightSaved[256]{};
    BOOL m_bDocWasModified = FALSE, m_bRasterWasModified = FALSE;
    BOOL m_bPointerHeld = FALSE; // the host holds the pointer for the dialog

    // Strip layout and drawing.
    CBitmap m_bmStrip;
    CSize m_bmSize;
    std::vector<CRect> m_cells, m_delims;
    int m_nCell = 12, m_nTotal = 0, m_nScroll = 0, m_nScrollMax = 0;

    // Mouse.
    BOOL m_bDrag = FALSE;
    int m_nDragKind = HitNone, m_nDragIndex = -1;
    CPoint m_ptDrag;
    int m_nHoverKind = HitNone, m_nHoverIndex = -1;
    int m_nHighlightKind = HitNone, m_nHighlight = -1;
    BOOL m_bBlink = FALSE;
    CPoint m_ptRight;
    BOOL m_bPreview = FALSE;
    int m_nPreviewApplied = 0;   // -1 forces the next tick to write the palette
};
