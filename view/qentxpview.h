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
class CPrintInfo;
class CQentXPDoc;
class CRaster;
class CRasterCache;
class CRgn;
class CScrollBar;
class CTGraph;
class CTPdf;
class CTool;
class IViewTabStrip;

// The view timers.
enum : UINT_PTR {
    kTimerStart = 1,    // 1000 ms once after the initial update
    kTimerIdle = 2,
    kTimerAfterPrint = 3,
    kTimerHover = 4,
};

// The label of the tab strip's only tab before a document fills it.
constexpr const char* kEmptyTab = "Empty";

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

// The zoom lock (1/10000 of the document extent on each side; empty: none):
// every view shows that part of its document.
extern CRect g_rcZoomLock;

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

// The 8 x 8 pattern of bitmap 139, the marching outline's (diagonal dashes),
// made once.
CBitmap* OutlinePattern();

// The inner border of a region, one pixel wide: the region less the region
// shrunk by one pixel on every side. FALSE when a region cannot be made.
BOOL RegionBorder(const CRgn& source, CRgn& border);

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
    // The paint of the document into any DC: the screen, the printer and its
    // preview, a raster page, the clipboard picture.
    void OnDraw(CDC* pDC) override;
    // A print preview started after the print job began stops at once.
    void OnPrepareDC(CDC* pDC, CPrintInfo* pInfo = nullptr) override;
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
    void ShiftFromPage(int oldPage, int how) override;
    void ClearZoomLock() override { m_rcZoomLock.SetRectEmpty(); }
    BOOL IsPageWheel() override { return m_bPageWheel != 0; }
    void ZoomAll() override { ZoomAll(TRUE); }
    // Repaints the whole client area at once.
    void RedrawNow() override;
    // The graphics context maps through the document's new raster.
    void OnRasterReplaced() override;
    // The lines tool's lines placed so far become entities.
    void CommitToolWork() override;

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
    // The largest side of the document's thumbnail.
    static constexpr int kThumbnailSize = 128;
    // A region of raster pixels as a new region of device pixels in target
    // (emptied first); with a preview DC the points are also brought from the
    // printer's to the screen's resolution. FALSE when there is nothing to
    // convert or no graphics context.
    BOOL RegionToDevice(CRgn* source, CRgn* target, CDC* previewDC = nullptr);
    // The marching outline of the raster selection: the inner border of the
    // selection outline region, one pixel wide, in the 8 x 8 pattern with its
    // origin at (offset, 0); successive offsets make it march.
    void DrawSelectionOutline(CDC* dc, int offset);
    // The world rectangle of the current metafile page (its device size times
    // its world units per pixel); empty without a metafile.
    CRect GetMetafileWorldRect() const;
    // The open PDF reader of a PDF document (kind 6), else null.
    CTPdf* GetPdfReader() const;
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
    IViewTabStrip* m_pTabStrip = nullptr;   // not owned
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

    // The reduced copies of a 1-bit raster page for strongly reduced paints
    // (owned, made at the first such paint); m_bRasterCache 0 paints every
    // time from the page.
    CRasterCache* m_pRasterCache = nullptr;
    BYTE m_bRasterCache = 1;
    // Mouse moves the balloon tip still survives.
    int m_nTipMoves = 0;

    // --- input, zoom and scroll (viewinput.cpp) ---------------------------------------
    // The balloon tip (closing the one shown): the program's tip at the cursor,
    // closed by the sixth mouse move after it.
    void ShowBalloonTip(const CString& text, BOOL textFlag, const CString& title, BOOL titleFlag, COLORREF text1,
                        COLORREF text2);
    // The right button's release as the main window's message pre-translation
    // sees it: unless a pan is under way (state 2) the armed pan ends and the
    // context menu is shown; TRUE when the release was taken.
    BOOL OnFrameRButtonUp(const MSG& msg);
    // Ends the hover highlight of the entity under the cursor.
    void EndHover();

    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
    afx_msg void OnRButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnRButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    afx_msg void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    // A render thread of the document's PDF reader finished a sharp render:
    // its device rectangle (lParam) is repainted without erasing.
    afx_msg LRESULT OnPdfRendered(WPARAM wParam, LPARAM lParam);

protected:
    // The tool for a number (CTool::CreateTool); tests give their own tools.
    virtual CTool* NewTool(int n);
    // The paper head of a printed sheet (when the print settings ask for it)
    // and the watermark (printing only).
    virtual void OnDrawPaperHead(CDC* dc);
    virtual void OnDrawWatermark(CDC* dc, const CRect& world) {}
    // The hover information of timer 4.
    virtual void OnHoverTimer();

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
    // The raster layer: from the reduced copies when they serve the paint,
    // else through the graphics context.
    void DrawRasterLayer(CRaster* raster, const CRect& world);
    // The printing clip of the update rectangle (what to print, the
    // clipboard picture's selection, the print area).
    void SetPrintClip(CDC* dc, CRect& update);
    // The document's thumbnail from the painted client area.
    void MakeThumbnail(CDC* dc, const CRect& client);
    // The DWG document's tabs: "Model" and one per paper layout.
    void FillDwgTabs(IViewTabStrip& tabs);
    // One scroll handler on one axis.
    void Scroll(BOOL horizontal, UINT code);
    // The page-mode wheel: a page up or down at the ends, else a line.
    void PageWheel(BOOL forward);
    // The page surroundings on the screen: the empty background around the
    // page's device rectangle where the update rectangle leaves it, and the
    // grey frame 2 pixels outside the page.
    void PaintPageSurroundings(CDC* dc, const CRect& page, const CRect& update);
    // The layer of a drawing host (DWG or DGN) whose current layout or model
    // `index` covers `page` (world): its surroundings on the screen, the clip to
    // the page, the print switches while printing. TRUE when it painted the
    // background.
    template <class Host>
    BOOL DrawCadLayer(Host& host, CDC* dc, const CRect& update, const CRect& world, const CRect& page, int index,
                      int maxPenWidth, BOOL printSwitches);
    // Sets the scroll range and position of one bar from the extent's sides.
    void SetScrollFromExtent(int bar, int low, int high);
    // Range, page and position of one bar of wnd (UpdateScrollBars).
    static void SetScrollModel(CWnd* wnd, int bar, const CRect& extent, const CRect& visible, long long clientWorld);
    DECLARE_MESSAGE_MAP()

    // --- clipboard and deletion (viewclip.cpp) ---------------------------------------
public:
    // The edit commands of tool 7 (the raster selection region) and tool 1
    // (the vector selection); Cut removes only what the clipboard took.
    afx_msg void OnEditCopy();
    afx_msg void OnEditCut();
    afx_msg void OnEditPaste();
    afx_msg void OnEditDelete();
    afx_msg void OnEditSelectAll();
    afx_msg void OnEditInvertSelection();
    // Puts the picture of the document's raster selection region on the
    // clipboard beside what is there: a metafile described "LUV5", drawn at
    // 300 dpi, W x H pixels for the region's world size. FALSE when there is
    // no region or the clipboard did not take it.
    BOOL CopyRegionToClipboard();

    // --- rendering to raster and PDF, printing (viewrender.cpp) ----------------------
public:
    // What RenderToRaster draws: the pixel size, the dpi, the world rectangle
    // (all 0: the whole drawing) and the bits per pixel (8: drawn at 24 bits,
    // then reduced).
    struct CRenderTarget {
        int width = 0, height = 0, dpi = 0;
        RECT world{0, 0, 0, 0};
        int bits = 24;
    };
    // The largest page raster SavePagesAsRaster makes, in pixels; a larger
    // page is drawn at a lower dpi.
    static constexpr long long kMaxPagePixels = 1LL << 28;
    // The world rectangle drawn into a new raster the caller owns; null when
    // the raster cannot be made or gives no drawing surface.
    CRaster* RenderToRaster(const CRenderTarget& target);
    // Every page (or the current one; or the raster selection's area) drawn
    // onto page-sized rasters and saved as one PDF file. FALSE when nothing
    // was written; the reason has been shown.
    BOOL SavePagesAsRaster(const CString& path, BOOL areaOnly);
    afx_msg void OnSaveAsPdf();
    afx_msg void OnSendAsMail();
    // The print loop (viewprint.cpp): the sheets of the print area, one tile
    // a sheet; printed to a raster target when the print settings name a file.
    void OnBeginPrinting(CDC* pDC, CPrintInfo* pInfo) override;
    void OnPrint(CDC* pDC, CPrintInfo* pInfo) override;
    void OnEndPrinting(CDC* pDC, CPrintInfo* pInfo) override;
    // The grid of the print area for the printer DC (null: the raster target's
    // paper); m_nTileCols x m_nTileRows sheets (at most INT_MAX each).
    void ComputePrintTiles(CDC* pDC);
    // The world rectangle of what to print: 0 the document extent (with pen
    // widths when asked), 1 the visible rectangle, 2 the paper frame or the
    // raster selection (the document without either).
    CRect GetPrintArea(int what, BOOL withPenWidths);
    // The sheets printed into rasters and saved under the raster target name
    // (at the last document of a batch). FALSE when nothing was saved.
    BOOL PrintToRasterFiles();
    // The sheet grid in 64 bits, of the last ComputePrintTiles.
    long long m_nTileCount = 1;

    // --- printing commands and the preview (viewprintcmds.cpp, printpreview.cpp) ----------
    // The print dialog on the view's settings, then the print (to the printer
    // or the raster target), or the preview when the dialog asked for it.
    afx_msg void OnFilePrint();
    // Prints with the settings as they are (no dialog).
    afx_msg void OnFilePrintDirect();
    afx_msg void OnFilePrintPreview();
    // The print dialog for every open document, then each printed in turn.
    afx_msg void OnFilePrintAll();
    // The print loop's preparation: the print DC on the application's printer
    // (a file printer asks for its file first); FALSE when there is none.
    BOOL OnPreparePrinting(CPrintInfo* pInfo) override;
    // With an argument the print dialog; else the raster target when one is
    // named, else the printer.
    void PrintDocument(CObject* pArg);
    // The print with the settings as they are: the raster target when one is
    // named, else the printer. FALSE when nothing was printed or saved.
    BOOL PrintDocumentNow();
    // The sheets on the application's printer, "n / N" in the status bar and
    // Escape polled before each; FALSE when nothing was printed (a failure, as
    // the printer or its scheduler tells it, has been shown).
    BOOL PrintToPrinter();
    // The preview of the raster target's sheets; OK there prints.
    void PreviewToFile();
    // The paper head on a sheet of sheetWidth x sheetHeight device pixels:
    // file name, scale, text, date and the scale bar in a white framed box.
    void DrawPaperHead(CDC* pDC, int sheetWidth, int sheetHeight);
    // While a preview runs: the DC whose sheet it shows (the printer's) and the
    // sheet's rectangle in the preview's pixels; the preview window itself.
    CDC* m_pAttribDC = nullptr;            // not owned
    CRect m_rcPreviewSheet;
    // The device rectangle of the sheet OnPrint draws.
    CRect m_rcSheet;
    // The document drawn off screen into dc through graph as a printed sheet
    // of size pixels, showing world (what: the print settings' what-to-print).
    void DrawOffScreen(CDC* dc, CTGraph* graph, const CRect& world, CSize size, int what);
    // The vectors and markup drawn through graph in colour, each of their
    // non-white pixels made black on the 1-bit page (light markup is ink).
    void InkVectorsOnto(CRaster* page, const CTGraph& graph, const CRect& world, int what);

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

    // --- the tool, mode and edit commands and their states (viewcommands.cpp, viewstates.cpp)
public:
    // The tool a tool-choosing command picks; -1 for other commands.
    static int ToolOfCommand(UINT id);
    // The command ids whose states UpdateCommandState answers.
    static const UINT* StateCommandIds(int* count);
    // Whether a document is shown and of which abilities (see the states).
    BOOL IsRasterEditable() const;
    // The state of one command (enabled, checked); a few switch the tool.
    void UpdateCommandState(CCmdUI* ui);
    afx_msg void OnChooseTool(UINT id);
    afx_msg void OnToolProperties();
    afx_msg void OnAperture();
    afx_msg void OnPolyBack();
    afx_msg void OnPolyEnd();
    afx_msg void OnPolyClose();
    afx_msg void OnWheelMode();
    afx_msg void OnOrbit();
    // The orbit tool's render modes (33083 wire frame, 33084 hidden lines
    // removed, 33085 shaded) and its projection (33086); nothing under
    // another tool.
    afx_msg void OnOrbitWireframe();
    afx_msg void OnOrbitHide();
    afx_msg void OnOrbitShade();
    afx_msg void OnOrbitPerspective();
    afx_msg void OnStandardView(UINT id);
    afx_msg void OnVectorize();
    afx_msg void OnShowDrawing();
    afx_msg void OnShowDwg();
    afx_msg void OnShowRaster();
    afx_msg void OnShowVectors();
    afx_msg void OnFilled();
    afx_msg void OnOnlySelected();
    afx_msg void OnLockZoom();
    afx_msg void OnFirstPage();
    afx_msg void OnLastPage();
    afx_msg void OnNextPage();
    afx_msg void OnPrevPage();
    afx_msg void OnZoomWidth();
    afx_msg void OnEscape();
    afx_msg void OnAreaMode(UINT id);
    afx_msg void OnPointArea();
    afx_msg void OnFontXrefMapping();
    afx_msg void OnMoveSide();
    afx_msg void OnLayerList();
    afx_msg void OnOcr();
    afx_msg void OnRotateLeft();
    afx_msg void OnRotateRight();
    afx_msg void OnDocumentScale();
    afx_msg void OnAreaFillColor();
    afx_msg void OnSelectionFormat();
    afx_msg void OnBringToTop();
    afx_msg void OnBuildingHeightMarkup();
    afx_msg void OnAvailabilityTool();
    afx_msg void OnAngleMarkup();
    afx_msg void OnRasterizeEntities();
    // The states of the commands of StateCommandIds come from
    // UpdateCommandState; everything else is routed on as usual.
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    // "Area +15" / "Area -15": +1, 0 or -1; no tool reads it yet.
    int m_nAreaMode = 0;

    // --- the adjustment tools' commands (viewadjust.cpp) -------------------------------
    // "Start the rotation" of the rotation control.
    afx_msg void OnStartRotation();
    // "Start the calibration": the calibration tool's run, then tool 0 and
    // every view repainted.
    afx_msg void OnStartCalibration();
    // "Paste transparently": the paste tool's transparent flag toggled.
    afx_msg void OnPasteTransparent();
    // A calibration box lost the focus: its length is read.
    afx_msg void OnFirstArmLength();
    afx_msg void OnSecondArmLength();
    // "Properties..." of the document (viewinfo.cpp).
    afx_msg void OnDocumentProperties();

private:
    // Repaints the world rectangle in this view at once (with erase).
    void RepaintWorldNow(const CRect& world);
    // Adds a markup entity, repaints it and leaves it for vector editing.
    void AddMarkupForEditing(CEntity* entity);
    // Rotates the document by the angle (radians) with a wait cursor.
    void RotateBy(double angle);
};
