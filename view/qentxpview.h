// CQentXPView: the one view of every document window. It owns the graphics
// context that maps world units (1/10000 mm) to device pixels, the visible
// world rectangle, the zoom history, the current tool and the tools'
// hand-over object, and copies of the print and PDF output settings. It
// implements the document's view interface (IDocView).
//
// A view is created suspended: it draws nothing until its first activation,
// and ResetView returns it to that state.
#pragma once

#include <map>

#include "afxtempl.h"
#include "afxwin.h"
#include "document/dochost.h"
#include "view/printsettings.h"

class CEntity;
class CPaperFrame;
class CQentXPDoc;
class CRgn;
class CTGraph;
class CTool;

// The view timers.
enum : UINT_PTR {
    kTimerStart = 1,    // 1000 ms once after the initial update
    kTimerIdle = 2,
    kTimerAfterPrint = 3,
    kTimerHover = 4,
};

// World units per scroll-bar unit.
constexpr int kScrollUnit = 1024;
// The visible rectangle is at most this many times the document extent's
// larger side wide and high, and never more than kMaxVisibleSize.
constexpr int kMaxZoomOut = 64;
constexpr long long kMaxVisibleSize = 1LL << 30;

// One step of the zoom history: an earlier visible rectangle.
struct CZoomNode {
    CRect rect;
    CZoomNode* next = nullptr;
};

// Set while a view draws; a paint that starts meanwhile returns at once.
extern BYTE g_bDrawingInProgress;
// Sets the drawing flag for its lifetime.
class CHere {
public:
    CHere() { g_bDrawingInProgress = 1; }
    ~CHere() { g_bDrawingInProgress = 0; }
    CHere(const CHere&) = delete;
    CHere& operator=(const CHere&) = delete;
};

class CQentXPView : public CView, public IDocView {
    DECLARE_DYNCREATE(CQentXPView)
public:
    CQentXPView();
    ~CQentXPView() override;
    CQentXPView(const CQentXPView&) = delete;
    CQentXPView& operator=(const CQentXPView&) = delete;

    CQentXPDoc* GetDocument() const;

    // --- CView -------------------------------------------------------------------------
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    // The current tool sees every message first; a refusal returns the view
    // to its previous tool before the message is handled.
    BOOL PreTranslateMessage(MSG* pMsg) override;
    void OnInitialUpdate() override;
    void OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView) override;
    void OnDraw(CDC* pDC) override;
    // A CWorldRectHint repaints its world rectangle (on a raster document
    // widened to whole raster pixels) plus one device pixel; no hint object
    // and hint 1..8 is the idle animation: the sender is then a pointer to an
    // int flag, set to 1 when the view animated; anything else repaints all.
    void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;

    // --- IDocView ----------------------------------------------------------------------
    void ResetView() override;
    BOOL IsInPreview() override { return m_nPreview != 0; }
    BOOL RememberPageRect(int page) override;
    BOOL RestorePageRect(int page) override;
    void ClearZoomLock() override { m_rcZoomLock.SetRectEmpty(); }
    BOOL IsPageWheel() override { return m_bPageWheel != 0; }
    void ZoomAll() override { ZoomAll(TRUE); }
    // Repaints the whole client area at once.
    void RedrawNow() override;

    // The whole document: the paste tool (19) is left for tool 0, the zoom
    // history goes, the visible rectangle becomes the document extent (kept
    // when that is empty); with bRedraw the view repaints at once. The tool's
    // feedback is hidden before and shown after.
    void ZoomAll(BOOL bRedraw);

    // --- tools -------------------------------------------------------------------------
    // The one way the current tool changes (see the tool framework).
    void SetTool(int n);
    CTool* GetTool() const { return m_pTool; }
    int GetPrevTool() const { return m_nPrevTool; }
    // The hand-over object: a tool left for the zoom tool stores a tool of its
    // own class holding its unfinished work (an earlier one is deleted); the
    // next tool of exactly that class takes it in its Begin.
    void StoreHandOver(CTool* tool);
    CTool* TakeHandOver(const CRuntimeClass* toolClass);
    const CTool* PeekHandOver() const { return m_pHandOver; }

    // --- drawing -----------------------------------------------------------------------
    // The colour of the frame around a page on the screen.
    static constexpr COLORREF kPageFrameColor = RGB(0xC6, 0xC6, 0xC6);
    // The world rectangle of the raster page (0, 0) .. its size at its dpi,
    // moved by the raster's position; empty without a raster or dpi.
    CRect GetRasterWorldRect() const;
    // The world rectangle widened to whole pixels of a raster of dpi: the
    // low sides down, the high sides up to the next pixel border.
    static CRect WidenToRasterPixels(const RECT& world, int dpi);
    // Whether the document shows a raster page: kind 2, or kind 1 with a
    // loaded raster and no DWG layouts.
    BOOL IsRasterDocument() const;

    // --- extent and scrolling ----------------------------------------------------------
    // Fits the visible rectangle into the client area (with widen first
    // inflated by 5 % on every side, then the rectangle the client really
    // shows), refreshes the document extent and sets the scroll bars: units
    // of 1024 world units, range [(2 low - high), (2 high - low)] of the
    // extent, page the client's world size (range + 2 when the client shows
    // more than the range), position at the visible centre less half a page.
    void UpdateScrollBars(BOOL bWiden);
    // The union of the shown background page and the vector extent (the
    // database's extent, then the visible rectangle, when that is empty);
    // also stored as m_rcDocExtent.
    CRect GetDocumentExtent(BOOL bInflate);

    // --- members (declaration order of the view's table) ------------------------------
    BYTE m_bKeepFrame = 0;
    CPaperFrame* m_pPaperFrame = nullptr;   // owned
    int m_nHiddenVectorCount = 0xFFFFF;
    CRect m_rcVisible;                      // world
    std::map<int, CRect> m_mapPageRects;    // visible rectangle per page left
    CRect m_rcDocExtent;
    double m_dPixelAspect = 1.0;
    CTGraph* m_pGraph = nullptr;            // owned
    CZoomNode* m_pZoomHistory = nullptr;    // owned
    CRgn* m_pSelOutline = nullptr;          // owned
    int m_bShowRaster = 1, m_bShowVector = 1, m_bShowCad = 1, m_bShowWmf = 1, m_bShowPdf = 1;
    int m_bFilled = 1;                      // "Filled"
    int m_bMagnifier = 0;
    CRect m_rcZoomLock;                     // 1/10000 of the extent
    CEntity* m_pHoverEntity = nullptr;      // not owned
    CBitmap m_bmBackground;
    CRect m_rcRasterPage;                   // pixels
    CObject* m_pPreviewDlg = nullptr;       // not owned
    CTool* m_pTool = nullptr;               // owned; never null
    int m_nPrevTool = 0;
    CTool* m_pHandOver = nullptr;           // owned
    UINT m_nLastMouseFlags = 0;
    CPoint m_ptHover;
    CPoint m_ptHoverAnchor;
    int m_nRotState = 0;
    CObject* m_pRotControl = nullptr;       // owned: the free-rotation control
    int m_nRotValue = -1;
    CObject* m_pBalloonTip = nullptr;       // owned
    BYTE m_bSuspended = 1;                  // OnDraw draws nothing
    BYTE m_bEmptyView = 0;                  // OnDraw paints only the empty background
    BYTE m_bCustomPaper = 0;
    CWnd* m_pTabStrip = nullptr;            // not owned
    int m_nPreview = 0;
    BYTE m_bPageWheel = 0;
    CPdfOutputSettings m_pdf;
    int m_nPanState = 0;                    // 0 none, 1 armed, 2 panning
    CSize m_szPrintOverride;
    CPoint m_ptPan;
    CObject* m_pPanCursor = nullptr;        // owned
    CRect m_rcPrintArea;                    // world
    int m_nTileWidth = 0, m_nTileHeight = 0, m_nTileOrgX = 0, m_nTileOrgY = 0;
    int m_nTileCols = 0, m_nTileRows = 0;
    CRect m_rcSavedVisible;
    int m_nSavedPage = 0;
    CArray<int, int> m_aTilesPerPage;
    int m_nFirstPage = 0, m_nPreparedPage = 0;
    int m_bPrintingStarted = 0;
    BYTE m_bFirstPaint = 0;                 // 1: the first paint only invalidates
    CPrintSettings m_print;

protected:
    // The tool for a number (CTool::CreateTool); tests give their own tools.
    virtual CTool* NewTool(int n);

    // The tool first; then, unless the turn is 20 or less, a zoom by 10 % on
    // every side about the world point under the cursor (pt in screen
    // coordinates). Zooming out stops at the largest visible size.
    afx_msg BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt);
    afx_msg BOOL OnEraseBkgnd(CDC* pDC) { return TRUE; }
    // The context menu is shown by the main frame when the right button is
    // released over the view.
    afx_msg void OnContextMenu(CWnd* pWnd, CPoint pos) {}

private:
    void DeleteZoomHistory();
    // The page surroundings on the screen: the empty background around the
    // page's device rectangle where the update rectangle leaves it, and the
    // grey frame 2 pixels outside the page.
    void PaintPageSurroundings(CDC* dc, const CRect& page, const CRect& update);
    // Sets the scroll range and position of one bar from the extent's sides.
    void SetScrollFromExtent(int bar, int low, int high);
    // Range, page and position of one bar of wnd (UpdateScrollBars).
    static void SetScrollModel(CWnd* wnd, int bar, const CRect& extent, const CRect& visible, long long clientWorld);
    DECLARE_MESSAGE_MAP()

    // --- the zoom and pan commands (viewzoomcmds.cpp) ---------------------------------
public:
    // Back to the rectangle on top of the zoom history; with an empty history
    // 10 % wider on every side, up to the largest visible size. The paste
    // tool is left for the plain tool.
    afx_msg void OnZoomOut();
    afx_msg void OnZoomAll() { ZoomAll(TRUE); }
    // The pan tool, or back to the previous tool when the pan tool is current.
    afx_msg void OnPan();
    // Puts the visible rectangle in front of the zoom history.
    void PushZoomHistory();
    // The largest width and height of the visible rectangle: a fixed multiple
    // of the document extent, within the int32 range.
    long long GetLargestVisibleSize();
};
