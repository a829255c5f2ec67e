/*
 * Places a raster by means of a frame that the user drags and then confirms with a click outside
 * it. The frame is kept in pixels of the document's current raster, and the view's graphics
 * context converts it for hit tests, painting and repaint areas. A tool for a new or loaded raster
 * swaps a placeholder into the document at Begin, so that there is a pixel grid to drag on. Commit
 * then fills the placeholder, or End puts the previous raster back. Commit empties the frame on
 * success, which tells End that nothing is left to undo. Across a zoom, frame and rasters travel
 * in a kept tool stored with the view, except for a clipboard paste.
 */
#include "view/tools/pastetool.h"

#include <algorithm>
#include <cmath>

#include "afxdlgs.h"
#include "common/dialogs/filepath.h"
#include "document/qentxpdoc.h"
#include "platform/gdi/crgn.h"
#include "raster/craster.h"
#include "raster/dialogs/rastersize.h"
#include "vector/tgraph.h"
#include "vector/undo.h"
#include "view/qentxpview.h"
#include "view/tools/rastools.h"
#include "view/viewhost.h"

// The base has run-time type information but cannot be made by class name. The four tools can, so
// each needs a constructor without arguments.
IMPLEMENT_DYNAMIC(CPlaceTool, CTool)
IMPLEMENT_DYNCREATE(CEditPasteTool, CPlaceTool)
IMPLEMENT_DYNCREATE(CInfRasterTool, CPlaceTool)
IMPLEMENT_DYNCREATE(CInfBefRasterTool, CPlaceTool)
IMPLEMENT_DYNCREATE(CMoveRasterTool, CPlaceTool)

namespace {

constexpr UINT kIdsPasteTransparently = 17825, kIdsOpenFilter = 17743;

// The fallback is used both when the string cannot be loaded and when it loads empty, so a menu
// item or a file filter does not end up blank.
CString Text(UINT id, LPCTSTR fallback) {
    CString text;
    if (!GetViewHost().LoadString(id, text) || text.IsEmpty()) text = fallback;
    return text;
}

CTRaster* DocRaster(CQentXPView* view) {
    CQentXPDoc* doc = view ? view->GetDocument() : nullptr;
    return doc ? doc->m_pRaster : nullptr;
}

// The document's raster becomes raster (owned by the document); every view's
// graphics context maps through it. Returns the old one, now the caller's.
CRaster* ReplaceRaster(CQentXPDoc* doc, CRaster* raster) {
    // The contexts hold plain pointers to the raster, so they have to be switched together with
    // the document. One left behind would point to a raster that the caller may delete next.
    // Raster may be null, which leaves the document without one.
    CRaster* old = doc->m_pRaster;
    doc->m_pRaster = raster;
    if (raster) raster->m_pOwnerDoc = doc;
    for (POSITION pos = doc->GetFirstViewPosition(); pos;)
        if (auto* v = dynamic_cast<CQentXPView*>(doc->GetNextView(pos)))
            if (v->m_pGraph) v->m_pGraph->m_pRaster = raster;
    return old;
}

// The raster the frame has been placed on is the document's now: its owner,
// the modified flag, the raster layer on, every view repainted.
void Adopt(CQentXPView* view) {
    CQentXPDoc* doc = view->GetDocument();
    if (doc->m_pRaster) doc->m_pRaster->m_pOwnerDoc = doc;
    doc->SetModifiedFlag(TRUE);
    // Switched on for this view; the other views keep their own setting and are just repainted.
    view->m_bShowRaster = 1;
    // The qualified call runs the base class version directly, past any override in the document
    // class.
    doc->CDocument::UpdateAllViews(nullptr);
}

// The brush of the frame: a small checker of black and white.
void MakeFrameBrush(CBrush& brush) {
    // CreateBitmap expects scan lines aligned to a WORD, so each row of 8 pixels takes a whole
    // WORD.
    static const WORD pattern[8] = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};
    CBitmap bitmap;
    // The brush does not need the bitmap once it is made, so the local bitmap may go. Solid black
    // stands in if either step fails.
    if (bitmap.CreateBitmap(8, 8, 1, 1, pattern) && brush.CreatePatternBrush(&bitmap)) return;
    brush.CreateSolidBrush(RGB(0, 0, 0));
}

} // namespace

// --- CPlaceTool -------------------------------------------------------------------------------

CPlaceTool::~CPlaceTool() {
    // The memory DC goes before the preview bitmap, since GDI does not delete a bitmap that is
    // still selected into a DC.
    ReleaseMouse();
    m_pMemDC.reset();
}

// Gives up the capture only if this view still holds it, so that a capture taken by another window
// meanwhile is left alone. The drag ends in either case, and calling this twice does no harm.
void CPlaceTool::ReleaseMouse() {
    if (m_bDrag && m_pView && m_pView->m_hWnd && ::GetCapture() == m_pView->m_hWnd) ::ReleaseCapture();
    m_bDrag = 0;
}

// m_nCursor is nonzero while the mouse is over the frame or dragging it. If the tool's own cursor
// cannot be loaded, the system's move cursor takes its place.
void CPlaceTool::SetToolCursor() {
    HCURSOR cursor = m_nCursor ? ::LoadCursor(AfxGetResourceHandle(), MAKEINTRESOURCE(kCursorPlace)) : nullptr;
    ::SetCursor(cursor ? cursor : ::LoadCursor(nullptr, m_nCursor ? IDC_SIZEALL : IDC_ARROW));
}

// Gives a null rectangle when there is no raster to convert through or the frame is all zeros;
// callers test for that rather than for a missing view.
CRect CPlaceTool::FrameDevice(CQentXPView* view) const {
    if (!view || !view->m_pGraph || !view->m_pGraph->m_pRaster || m_rcFrame.IsRectNull()) return CRect();
    CRect r(view->m_pGraph->PixelToDevice(m_rcFrame.left, m_rcFrame.top),
            view->m_pGraph->PixelToDevice(m_rcFrame.right, m_rcFrame.bottom));
    // The conversion may turn an axis round, so the corners are put in order before widths and hit
    // tests are taken from them.
    r.NormalizeRect();
    return r;
}

CRect CPlaceTool::FrameWorld(CQentXPView* view) const {
    CRect d = FrameDevice(view);
    if (d.IsRectNull()) return CRect();
    // One device pixel more on each side allows for rounding, so that a repaint of the result
    // covers the whole outline.
    d.InflateRect(1, 1);
    CRect w(view->m_pGraph->DeviceToWorld(d.left, d.top), view->m_pGraph->DeviceToWorld(d.right, d.bottom));
    w.NormalizeRect();
    return w;
}

void CPlaceTool::TakeFrameFrom(const CPlaceTool& kept) { m_rcFrame = kept.m_rcFrame; }

// m_bReplaced is kept apart from m_pPrevious because the document may have had no raster: then
// m_pPrevious is null although a placeholder must still be taken out.
void CPlaceTool::ReplaceDocRaster(CQentXPView* view, CRaster* raster) {
    m_pPrevious.reset(ReplaceRaster(view->GetDocument(), raster));
    m_bReplaced = TRUE;
}

void CPlaceTool::RestorePrevious(CQentXPView* view) {
    if (!m_bReplaced || !view || !view->GetDocument()) return;
    // release() hands the old raster back to the document, and the placeholder that comes out is
    // deleted. The flag makes a second call do nothing.
    delete ReplaceRaster(view->GetDocument(), m_pPrevious.release());
    m_bReplaced = FALSE;
}

// The obligation to restore moves along with the raster. Clearing the flag in the giver keeps two
// tools from both putting a raster back.
void CPlaceTool::TakePreviousFrom(CPlaceTool& kept) {
    m_pPrevious = std::move(kept.m_pPrevious);
    m_bReplaced = kept.m_bReplaced;
    kept.m_bReplaced = FALSE;
}

BOOL CPlaceTool::OnMouseMove(CQentXPView* view, int x, int y, UINT) {
    m_pView = view;
    m_nCursor = kCursorPlace;
    if (!view || !view->m_pGraph || !view->m_pGraph->m_pRaster) return TRUE;
    if (m_bDrag) {
        // Movement is measured in raster pixels, so the frame moves by whole pixels. When zoomed
        // in so that one raster pixel covers 8 device pixels, a mouse step inside that pixel gives
        // a zero delta and no repaint.
        const CPoint p = view->m_pGraph->DeviceToPixel(x, y, FALSE);
        const CPoint delta = p - m_ptLast;
        m_ptLast = p;
        if (delta != CPoint(0, 0)) MoveFrame(view, delta);
    } else if (!FrameDevice(view).PtInRect(CPoint(x, y))) {
        m_nCursor = 0;
    }
    return TRUE;
}

void CPlaceTool::MoveFrame(CQentXPView* view, CPoint delta) {
    // The area is taken before and after the shift and joined, so one repaint both clears the old
    // place and draws the new one.
    CRect changed = FrameWorld(view);
    m_rcFrame.OffsetRect(delta);
    changed.UnionRect(changed, FrameWorld(view));
    CWorldRectHint hint(changed);
    view->OnUpdate(nullptr, 0, &hint);
}

BOOL CPlaceTool::OnLButtonDown(CQentXPView* view, int x, int y, UINT) {
    m_pView = view;
    if (!view || !view->m_pGraph || !view->m_pGraph->m_pRaster) return TRUE;
    // A press starts a drag only if an earlier mouse move found the frame under the cursor.
    // Otherwise it counts as the confirming click and goes to Commit.
    if (m_nCursor && FrameDevice(view).PtInRect(CPoint(x, y))) {
        m_bDrag = 1;
        m_ptLast = view->m_pGraph->DeviceToPixel(x, y, FALSE);
        if (view->m_hWnd) view->SetCapture();
        return TRUE;
    }
    if (m_rcFrame.IsRectNull()) return FALSE;
    return Commit(view);
}

BOOL CPlaceTool::OnLButtonUp(CQentXPView*, int, int, UINT) {
    ReleaseMouse();
    return TRUE;
}

// Renders the raster once at the frame's present size on screen, so that a paint is just a blit.
// FALSE leaves no preview behind, and DrawPreview then shows the outline alone.
BOOL CPlaceTool::MakePreview(CQentXPView* view, CTRaster* raster) {
    // The DC is released first because the old bitmap is still selected into it.
    m_pMemDC.reset();
    m_pPreview.reset();
    const CRect d = FrameDevice(view);
    if (!raster || d.Width() <= 0 || d.Height() <= 0) return FALSE;
    HBITMAP bitmap = raster->MakeBitmap(d.Width(), d.Height());
    if (!bitmap) return FALSE;
    m_pPreview = std::make_unique<CBitmap>();
    m_pPreview->Attach(reinterpret_cast<HGDIOBJ>(bitmap));
    m_szPreview = d.Size();
    m_pMemDC = std::make_unique<CDC>();
    // Without a window the DC is that of the whole screen, which serves equally well as a model
    // for the memory DC.
    CClientDC screen(view && view->m_hWnd ? view : nullptr);
    if (!m_pMemDC->CreateCompatibleDC(&screen)) {
        m_pMemDC.reset();
        m_pPreview.reset();
        return FALSE;
    }
    m_pMemDC->SelectObject(m_pPreview.get());
    return TRUE;
}

// Draws nothing here: it notes the visible area with which DrawZoomedPreview later compares.
void CPlaceTool::HideFeedback(CQentXPView* view) {
    if (view) m_rcSavedVisible = view->m_rcVisible;
}

void CPlaceTool::DrawZoomedPreview(CDC* dc, CQentXPView* view, CTRaster* source) {
    if (m_rcFrame.IsRectEmpty() || !view) return;
    // A zoom changes one of these sizes and the preview is rendered again. Plain scrolling changes
    // neither, so the bitmap is reused.
    if (view->m_rcVisible.Size() != m_rcSavedVisible.Size() || FrameDevice(view).Size() != m_szPreview) {
        MakePreview(view, source);
        m_rcSavedVisible = view->m_rcVisible;
    }
    // With SRCAND white preview pixels leave the picture below as it is, and black ones come out
    // black.
    DrawPreview(dc, view, SRCAND);
}

void CPlaceTool::DrawPreview(CDC* dc, CQentXPView* view, DWORD rop) {
    const CRect d = FrameDevice(view);
    if (!dc || d.IsRectEmpty()) return;
    if (m_pMemDC && m_pPreview)
        dc->StretchBlt(d.left, d.top, d.Width(), d.Height(), m_pMemDC.get(), 0, 0, m_szPreview.cx, m_szPreview.cy, rop);
    CBrush brush;
    MakeFrameBrush(brush);
    dc->FrameRect(&d, &brush);
    CRect inner = d;
    inner.DeflateRect(1, 1);
    if (!inner.IsRectEmpty()) dc->FrameRect(&inner, &brush);
}

// --- CEditPasteTool ---------------------------------------------------------------------------

CEditPasteTool::CEditPasteTool() = default;

CEditPasteTool::~CEditPasteTool() = default;

BOOL CEditPasteTool::Begin(CQentXPView* view) {
    CTool::Begin(view);
    m_pView = view;
    m_bDrag = 0;
    CTRaster* target = DocRaster(view);
    auto raster = std::make_unique<CRaster>(CRasterSource::Clipboard);
    if (!raster->IsLoaded()) return FALSE;
    m_pRaster = std::move(raster);
    // With no usable raster to paste into, the tool starts without a frame and the clipboard
    // raster is merely held.
    if (!target || !view->m_pGraph || !view->m_pGraph->m_pRaster || target->GetDpi() <= 0) return TRUE;
    // Brought to the target's colour depth before the preview is made, so that the preview shows
    // the converted pixels.
    if (m_pRaster->GetBitsPerPixel() != target->GetBitsPerPixel())
        m_pRaster->ChangeColorDepth(target->GetBitsPerPixel(), nullptr, 0, FALSE, FALSE, FALSE);
    const int dpi = m_pRaster->GetDpi();
    // Keeps the physical size: 600 x 400 pixels at 150 dpi going into a 300 dpi raster give ratio
    // 2 and a frame of 1200 x 800. An unknown resolution counts as equal.
    const double ratio = dpi > 0 ? double(target->GetDpi()) / dpi : 1.0;
    CRect client(0, 0, 0, 0);
    if (view->m_hWnd) view->GetClientRect(&client);
    const CPoint c = view->m_pGraph->DeviceToPixel(client.CenterPoint().x, client.CenterPoint().y, FALSE);
    const CSize size = m_pRaster->GetSize();
    // At least one pixel, or a tiny clip would lose its frame: 3 pixels at ratio 0.24 give 0.72,
    // which is cut to 0 and raised to 1.
    const int w = std::max(1, static_cast<int>(std::trunc(size.cx * ratio)));
    const int h = std::max(1, static_cast<int>(std::trunc(size.cy * ratio)));
    // The frame starts with its corner at the middle of the window and is then shifted by half its
    // size. With the middle at x = 1000 and a width of 1200 it runs from 400 to 1600.
    m_rcFrame = CRect(c.x, c.y, c.x + w, c.y + h);
    m_rcFrame.OffsetRect(-w / 2, -h / 2);
    if (!MakePreview(view, m_pRaster.get())) return FALSE;
    CWorldRectHint hint(FrameWorld(view));
    view->OnUpdate(nullptr, 0, &hint);
    // Transparency is offered for 1 bit targets only, as in the context menu, so it is turned off
    // for deeper ones.
    if (target->GetBitsPerPixel() > 1) m_bTransparent = 0;
    m_nCursor = 0;
    return TRUE;
}

void CEditPasteTool::End(CQentXPView* view, int* next) {
    CTool::End(view, next);
    ReleaseMouse();
    if (!view) return;
    view->m_nPrevTool = kToolPlain;
    // The area has to be worked out while the frame still exists. After a Commit the frame is
    // already empty and no repaint follows.
    const CRect shown = FrameWorld(view);
    m_rcFrame.SetRectEmpty();
    if (!shown.IsRectEmpty()) {
        CWorldRectHint hint(shown);
        view->OnUpdate(nullptr, 0, &hint);
    }
}

BOOL CEditPasteTool::OnContextMenu(CQentXPView* view, int, int, UINT, CMenu* menu) {
    CTRaster* target = DocRaster(view);
    if (menu && target && target->GetBitsPerPixel() == 1) {
        // Both entries go in at position 0, so the separator is inserted first and ends up below
        // the command.
        menu->InsertMenu(0, MF_BYPOSITION | MF_SEPARATOR);
        menu->InsertMenu(0, MF_BYPOSITION | MF_STRING | (m_bTransparent ? MF_CHECKED : MF_UNCHECKED),
                         kCmdPasteTransparent, Text(kIdsPasteTransparently, "Paste transparently"));
    }
    return TRUE;
}

void CEditPasteTool::OnDraw(CDC* dc, CQentXPView* view) {
    if (m_rcFrame.IsRectEmpty()) return;
    DrawPreview(dc, view, m_bTransparent ? SRCAND : SRCCOPY);
}

BOOL CEditPasteTool::Commit(CQentXPView* view) {
    CWaitCursor wait;
    CTRaster* target = DocRaster(view);
    if (!target || !m_pRaster) return FALSE;
    BOOL ok = TRUE;
    // The pixels are resampled here to the size the frame has had since Begin; until now only the
    // preview was scaled.
    if (m_pRaster->GetSize() != m_rcFrame.Size())
        ok = m_pRaster->Resize(m_rcFrame.Width(), m_rcFrame.Height(), IMG_SIZE_RESAMPLE) >= 0;
    if (ok && m_pRaster->GetDpi() != target->GetDpi()) m_pRaster->SetDpi(target->GetDpi(), TRUE);
    CRect patch = m_rcFrame;
    patch.InflateRect(1, 1);
    CRgn region;
    region.CreateRectRgnIndirect(&patch);
    // The undo record is made before Paste, while the target still has its old pixels. Its region
    // is the frame plus one pixel on each side.
    new CUndoRasEdit(target, &region);
    if (ok) target->Paste(m_pRaster.get(), m_rcFrame.left, m_rcFrame.top, m_bTransparent);
    const CRect shown = FrameWorld(view);
    m_rcFrame.SetRectEmpty();
    RepaintWorldRect(view, shown);
    return FALSE;
}

// --- CInfRasterTool ---------------------------------------------------------------------------

CInfRasterTool::CInfRasterTool() = default;

// Takes up a kept tool after a zoom, or else asks for size, resolution and colours. Cancelling or
// an unusable size returns before the document is touched.
BOOL CInfRasterTool::Begin(CQentXPView* view) {
    CTool::Begin(view);
    m_pView = view;
    CQentXPDoc* doc = view ? view->GetDocument() : nullptr;
    if (!doc) return FALSE;
    std::unique_ptr<CTool> kept(view->TakeHandOver(RUNTIME_CLASS(CInfRasterTool)));
    if (auto* handed = dynamic_cast<CInfRasterTool*>(kept.get())) {
        TakeFrameFrom(*handed);
        m_nDpi = handed->m_nDpi;
        m_nColors = handed->m_nColors;
        TakePreviousFrom(*handed);
    } else {
        CDNewRaster dialog(view);
        if (dialog.DoModal() != IDOK) return FALSE;
        const CSize pixels = dialog.GetPixelSize();
        if (pixels.cx <= 0 || pixels.cy <= 0 || dialog.m_nDpi <= 0) return FALSE;
        m_nDpi = dialog.m_nDpi;
        m_nColors = dialog.m_nColors;
        m_rcFrame = CRect(0, 0, pixels.cx, pixels.cy);
        // The placeholder gives the graphics context a raster of the right size and resolution to
        // map the frame through. It stays in the document and is filled by Commit.
        ReplaceDocRaster(view, new CRaster(pixels.cx, pixels.cy, m_nDpi));
    }
    DrawGrid(view);
    return TRUE;
}

void CInfRasterTool::End(CQentXPView* view, int* next) {
    CTool::End(view, next);
    ReleaseMouse();
    if (!view) return;
    // The grid is erased first, while frame and raster still give the position at which it was
    // drawn.
    if (m_bGrid) DrawGrid(view);
    if (m_rcFrame.IsRectEmpty()) return;
    // For a zoom the placeholder stays in the document, and the kept tool takes over the duty to
    // restore the previous raster.
    if (next && *next == kToolZoom) {
        auto* kept = new CInfRasterTool;
        kept->TakeFrameFrom(*this);
        kept->m_nDpi = m_nDpi;
        kept->m_nColors = m_nColors;
        kept->TakePreviousFrom(*this);
        view->StoreHandOver(kept);
        return;
    }
    view->m_nPrevTool = kToolPlain;
    RestorePrevious(view);
}

// Draws or erases the grid: XOR with a white pen inverts the pixels, so a second pass at the same
// place brings them back. m_bGrid tells which of the two is due, and it does not change when
// nothing can be drawn.
void CInfRasterTool::DrawGrid(CQentXPView* view) {
    const CRect d = FrameDevice(view);
    if (!view || !view->m_hWnd || d.IsRectNull()) return;
    m_bGrid = m_bGrid ? 0 : 1;
    CClientDC dc(view);
    CPen pen(PS_SOLID, 0, RGB(255, 255, 255));
    CPen* old = dc.SelectObject(&pen);
    const int rop = dc.SetROP2(R2_XORPEN);
    // The integer step leaves the remainder to the last cell: a width of 205 gives steps of 20,
    // inner lines up to 180 and the edge at 205. That is why the right and bottom edges are drawn
    // separately.
    const int dx = d.Width() / 10, dy = d.Height() / 10;
    for (int i = 0; i < 10; ++i) {
        dc.MoveTo(d.left, d.top + i * dy);
        dc.LineTo(d.right, d.top + i * dy);
        dc.MoveTo(d.left + i * dx, d.top);
        dc.LineTo(d.left + i * dx, d.bottom);
    }
    dc.MoveTo(d.left, d.bottom);
    dc.LineTo(d.right, d.bottom);
    dc.MoveTo(d.right, d.top);
    dc.LineTo(d.right, d.bottom);
    dc.SetROP2(rop);
    dc.SelectObject(old);
}

void CInfRasterTool::ShowFeedback(CQentXPView* view) {
    if (!m_bGrid) DrawGrid(view);
}

void CInfRasterTool::HideFeedback(CQentXPView* view) {
    if (m_bGrid) DrawGrid(view);
}

// The grid must be erased before the frame shifts; afterwards the XOR would hit other pixels and
// leave the old lines standing.
void CInfRasterTool::MoveFrame(CQentXPView* view, CPoint delta) {
    HideFeedback(view);
    m_rcFrame.OffsetRect(delta);
    ShowFeedback(view);
}

// Makes sure that the grid is on screen before the base moves the frame, in case it was hidden in
// between.
BOOL CInfRasterTool::OnMouseMove(CQentXPView* view, int x, int y, UINT flags) {
    ShowFeedback(view);
    return CPlaceTool::OnMouseMove(view, x, y, flags);
}

BOOL CInfRasterTool::OnLButtonDown(CQentXPView* view, int x, int y, UINT flags) {
    ShowFeedback(view);
    return CPlaceTool::OnLButtonDown(view, x, y, flags);
}

BOOL CInfRasterTool::OnLButtonUp(CQentXPView* view, int x, int y, UINT flags) {
    ShowFeedback(view);
    return CPlaceTool::OnLButtonUp(view, x, y, flags);
}

BOOL CInfRasterTool::Commit(CQentXPView* view) {
    CWaitCursor wait;
    HideFeedback(view);
    ReleaseMouse();
    CTRaster* raster = DocRaster(view);
    if (!raster) return FALSE;
    // The world position is read through the placeholder's present mapping, so it must be taken
    // before Create changes the raster.
    const CPoint p = view->m_pGraph->PixelToWorld(m_rcFrame.left, m_rcFrame.top);
    // On failure the frame and m_bReplaced stay as they are, so End still brings the previous
    // raster back.
    if (!raster->Create(m_nDpi, m_nColors, m_rcFrame.Width(), m_rcFrame.Height(), TRUE, p.x, p.y)) return FALSE;
    // From here on the change is final: the previous raster is freed, and the empty frame keeps
    // End from restoring anything.
    m_pPrevious.reset();
    m_bReplaced = FALSE;
    m_rcFrame.SetRectEmpty();
    Adopt(view);
    return FALSE;
}

// --- CInfBefRasterTool ------------------------------------------------------------------------

CInfBefRasterTool::CInfBefRasterTool() = default;

CInfBefRasterTool::~CInfBefRasterTool() = default;

BOOL CInfBefRasterTool::Begin(CQentXPView* view) {
    CTool::Begin(view);
    m_pView = view;
    CQentXPDoc* doc = view ? view->GetDocument() : nullptr;
    if (!doc) return FALSE;
    std::unique_ptr<CTool> kept(view->TakeHandOver(RUNTIME_CLASS(CInfBefRasterTool)));
    if (auto* handed = dynamic_cast<CInfBefRasterTool*>(kept.get())) {
        TakeFrameFrom(*handed);
        m_pLoaded = std::move(handed->m_pLoaded);
        TakePreviousFrom(*handed);
    } else {
        // A path set beforehand skips the file dialog.
        CString path = m_strPath;
        if (path.IsEmpty()) {
            CFileDialogEx dialog(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST,
                                 Text(kIdsOpenFilter,
                                      "All (*.*)|*.*|TIFF (*.tif)|*.tif|CALS (*.cal)|*.cal|BMP "
                                      "(*.bmp)|*.bmp|PCX (*.pcx)|*.pcx|JPEG (*.jpg)|*.jpg|Photo CD "
                                      "(*.pcd)|*.pcd||"),
                                 view);
            if (dialog.DoModal() != IDOK) return FALSE;
            path = dialog.GetPathName();
        }
        CWaitCursor wait;
        auto loaded = std::make_unique<CRaster>(path, nullptr, 0, 0, FALSE);
        if (!loaded->IsLoaded() || loaded->GetDpi() <= 0) return FALSE;
        m_pLoaded = std::move(loaded);
        const CSize size = m_pLoaded->GetSize();
        m_rcFrame = CRect(0, 0, size.cx, size.cy);
        // The placeholder has the size and resolution of the loaded raster, so the frame covers it
        // exactly. The loaded pixels stay with the tool until Commit copies them.
        ReplaceDocRaster(view, new CRaster(size.cx, size.cy, m_pLoaded->GetDpi()));
    }
    // Made anew after a zoom too, because the kept tool hands over the raster but not its preview.
    MakePreview(view, m_pLoaded.get());
    if (view->m_hWnd) m_rcSavedVisible = view->m_rcVisible;
    CWorldRectHint hint(FrameWorld(view));
    view->OnUpdate(nullptr, 0, &hint);
    return TRUE;
}

void CInfBefRasterTool::End(CQentXPView* view, int* next) {
    CTool::End(view, next);
    ReleaseMouse();
    if (!view || m_rcFrame.IsRectEmpty()) return;
    if (next && *next == kToolZoom) {
        auto* kept = new CInfBefRasterTool;
        kept->TakeFrameFrom(*this);
        kept->m_pLoaded = std::move(m_pLoaded);
        kept->TakePreviousFrom(*this);
        view->StoreHandOver(kept);
        return;
    }
    view->m_nPrevTool = kToolPlain;
    // Must come before RestorePrevious, which takes away the raster that the frame is converted
    // through.
    const CRect shown = FrameWorld(view);
    m_rcFrame.SetRectEmpty();
    RestorePrevious(view);
    CWorldRectHint hint(shown);
    view->OnUpdate(nullptr, 0, &hint);
}

void CInfBefRasterTool::OnDraw(CDC* dc, CQentXPView* view) { DrawZoomedPreview(dc, view, m_pLoaded.get()); }

BOOL CInfBefRasterTool::Commit(CQentXPView* view) {
    CWaitCursor wait;
    CTRaster* raster = DocRaster(view);
    if (!raster || !m_pLoaded) return FALSE;
    const CPoint p = view->m_pGraph->PixelToWorld(m_rcFrame.left, m_rcFrame.top);
    // If the copy fails, frame and previous raster are kept, and End undoes the swap.
    if (!raster->CopyAt(m_pLoaded.get(), p.x, p.y)) return FALSE;
    m_pPrevious.reset();
    m_bReplaced = FALSE;
    m_rcFrame.SetRectEmpty();
    Adopt(view);
    return FALSE;
}

// --- CMoveRasterTool --------------------------------------------------------------------------

CMoveRasterTool::CMoveRasterTool() = default;

BOOL CMoveRasterTool::Begin(CQentXPView* view) {
    CTool::Begin(view);
    m_pView = view;
    CTRaster* raster = DocRaster(view);
    if (!raster || !raster->IsLoaded() || !view->m_pGraph) return FALSE;
    std::unique_ptr<CTool> kept(view->TakeHandOver(RUNTIME_CLASS(CMoveRasterTool)));
    if (auto* handed = dynamic_cast<CMoveRasterTool*>(kept.get())) {
        // The frame is enough here: this tool works on the document's own raster and replaces
        // nothing.
        TakeFrameFrom(*handed);
    } else {
        const CSize size = raster->GetSize();
        m_rcFrame = CRect(0, 0, size.cx, size.cy);
    }
    MakePreview(view, raster);
    m_rcSavedVisible = view->m_rcVisible;
    CWorldRectHint hint(FrameWorld(view));
    view->OnUpdate(nullptr, 0, &hint);
    return TRUE;
}

void CMoveRasterTool::End(CQentXPView* view, int* next) {
    CTool::End(view, next);
    ReleaseMouse();
    if (!view || m_rcFrame.IsRectEmpty()) return;
    if (next && *next == kToolZoom) {
        auto* kept = new CMoveRasterTool;
        kept->TakeFrameFrom(*this);
        view->StoreHandOver(kept);
        return;
    }
    // When the same tool is chosen again, the remembered previous tool is left as it was.
    if (!next || *next != kToolMoveRaster) view->m_nPrevTool = kToolPlain;
    const CRect shown = FrameWorld(view);
    m_rcFrame.SetRectEmpty();
    CWorldRectHint hint(shown);
    view->OnUpdate(nullptr, 0, &hint);
}

void CMoveRasterTool::OnDraw(CDC* dc, CQentXPView* view) { DrawZoomedPreview(dc, view, DocRaster(view)); }

BOOL CMoveRasterTool::Commit(CQentXPView* view) {
    CWaitCursor wait;
    CTRaster* raster = DocRaster(view);
    if (!raster) return FALSE;
    // The frame's corner is measured on the raster where it lies now. Dragged to pixel (100, 50),
    // it moves the raster to the world point which that pixel has at present, so this comes before
    // SetPosition.
    const CPoint p = view->m_pGraph->PixelToWorld(m_rcFrame.left, m_rcFrame.top);
    raster->SetPosition(p.x, p.y);
    view->GetDocument()->SetModifiedFlag(TRUE);
    // Emptied before the views repaint, so that OnDraw no longer lays the preview over the moved
    // raster.
    m_rcFrame.SetRectEmpty();
    view->GetDocument()->CDocument::UpdateAllViews(nullptr);
    return FALSE;
}
