// Resizable dialogs: a size grip in the bottom right corner, controls that
// follow the dialog's edges or their neighbours by a layout table, and the
// window and control rectangles kept in the registry under
// "...\EasySize\<class name>" between openings.
#pragma once

#include "afxwin.h"
#include "platform/uikit/uikit.h"

// Anchor values of a layout row's side. Any other value names a control by
// its low 24 bits: its facing edge, or its centre with kAnchorCentre.
constexpr int kAnchorBorder = 1;         // the client edge on that side, at a fixed distance
constexpr int kAnchorKeep = 2;           // the opposite side at the opening size
constexpr int kAnchorProportional = 4;   // the opposite side at the size ratio of the client
constexpr int kAnchorCentre = 0x10000000;
constexpr int kAnchorIdMask = 0x00FFFFFF;
// Options of a row.
constexpr BYTE kLayoutCentreH = 0x10;
constexpr BYTE kLayoutCentreV = 0x20;

// One row of a layout table; a row with id 0 ends the table. The distances
// and ratios are recorded when the dialog opens.
struct CLayoutRow {
    int id;
    int left, top, right, bottom;   // anchors
    BYTE options;
    int dLeft = 0, dTop = 0, dRight = 0, dBottom = 0;
    double ratioW = 0, ratioH = 0;
};

// The far side of a control (its right, or its bottom with vertical):
// anchor 1 gives extent - distance; 2 and 4 nearSide + distance (the size
// handed in); a control anchor that control's left (top) edge, or its centre,
// - distance. A control anchor naming no control counts as the client edge.
int GetLayoutAnchor(CWnd* pDialog, BOOL bVertical, int nearSide, int anchor, int distance, int clientExtent);

// Records the distances and ratios of every row whose control exists, from
// the current client and control rectangles.
void InitLayout(CWnd* pDialog, CLayoutRow* pRows);
// Moves the rows' controls for the current client size: every move of the
// pass is deferred and made together at the end; a row anchored to a control
// of an earlier row follows that control's new place (so one resize gives
// the final layout), to any other control its place before the pass. Then
// the dialog is repainted.
void RunLayout(CWnd* pDialog, CLayoutRow* pRows);

// "%d,%d,%d,%d" (left, top, right, bottom) and back. Parsing takes exactly
// four integers within +-1000000 with a positive width and height.
CString LayoutRectText(const CRect& r);
BOOL ParseLayoutRect(LPCTSTR text, CRect* pRect);

// The registry key of a dialog class: "Software\<key>\<profile>\EasySize\<class>".
CString EasySizeKey(LPCTSTR className);
// Moves the dialog and then each row's existing control to the rectangles
// stored for the class; an empty or unreadable value leaves that one alone.
void RestoreLayoutRects(CWnd* pDialog, LPCTSTR className, const CLayoutRow* pRows);
// Stores the window rectangle (screen) and each existing control's (client).
void SaveLayoutRects(CWnd* pDialog, LPCTSTR className, const CLayoutRow* pRows);

// When no corner of the window lies on a monitor, centres the window in the
// work area of the monitor it touches most, else of the nearest one, with
// its left and top at least 0. The window keeps its size.
void EnsureDialogOnScreen(CWnd* pDialog);
// The same for a rectangle: where the window goes (the rectangle itself when
// a corner is on a monitor).
CRect PlaceOnScreen(const CRect& window);

// The size grip: a size-box scroll bar (id 59936) painting six 2 x 2 squares
// in RGB(69, 93, 128) and no background.
class CESGripper : public CScrollBar {
public:
    enum { IDC_GRIPPER = 59936 };
    static constexpr COLORREF kColour = RGB(69, 93, 128);
    // Made in the bottom right corner of the parent's client area.
    BOOL Create(CWnd* pParent);
    // Back to the bottom right corner, keeping its size.
    void MoveToCorner();
    // The six squares drawn into a device context at (x, y).
    static void PaintSquares(CDC* pDC, int x, int y);

protected:
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    DECLARE_MESSAGE_MAP()
};

// A dialog of the program with the resizable layout: the class gives its
// table and its key name; opening restores, keeps it on a monitor, records
// the layout and makes the grip; resizing lays out; closing stores.
class CResizableDialog : public CBCGPDialog {
    DECLARE_DYNAMIC(CResizableDialog)
public:
    CResizableDialog(UINT nIDTemplate, CWnd* pParent) : CBCGPDialog(nIDTemplate, pParent) {}

protected:
    virtual CLayoutRow* LayoutTable() = 0;
    virtual LPCTSTR LayoutKeyName() const = 0;
    BOOL OnInitDialog() override;
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

    CESGripper m_grip;
    bool m_bLayoutReady = false;
};
