/*
 * Turns mouse drags into changes of the document's raster selection. A press starts a rectangle or
 * a move, mouse moves advance m_ptCurrent and redraw the feedback, and the release works from the
 * last m_ptCurrent, not from its own position. The feedback is drawn in XOR, so a second drawing
 * with the same points takes it off; the points and m_pMoveRgn must not change between the two.
 * The drag stays in device pixels and is converted to raster pixels at the release. m_nMode holds
 * the drag under way and whether a selection exists, and mouse moves bring it into line with the
 * document.
 */
#include "view/tools/rasarrow.h"

#include <cmath>
#include <cstdlib>
#include <memory>

#include "document/qentxpdoc.h"
#include "platform/gdi/crgn.h"
#include "vector/tgraph.h"
#include "view/qentxpview.h"
#include "view/tools/rastools.h"
#include "view/viewhost.h"

IMPLEMENT_DYNCREATE(CRasArrowTool, CTool)

namespace {

// A move or a rectangle this many device pixels or less in both directions
// does nothing.
constexpr int kMinDrag = 3;

// The region stays the document's: callers may change it in place, but whoever deletes it must
// also clear the document's pointer. A null view or a view without a document counts as no
// selection.
CRgn* SelectionOf(CQentXPView* view) {
    CQentXPDoc* doc = view ? view->GetDocument() : nullptr;
    return doc ? doc->m_pRasterSel : nullptr;
}

// The frame's 8 x 8 pattern: a checkerboard of single pixels.
std::unique_ptr<CBitmap> MakeFramePattern() {
    BYTE packed[16] = {};   // rows are word-aligned
    // Two bytes are stored per row and the 8 pixels fill the first, hence the index 2 * y.
    // Neighbouring rows are inverses of each other, which makes the checkerboard.
    for (int y = 0; y < 8; ++y) packed[2 * y] = y % 2 ? 0xAA : 0x55;
    auto bmp = std::make_unique<CBitmap>();
    bmp->CreateBitmap(8, 8, 1, 1, packed);
    return bmp;
}

CString MenuText(UINT id, const char* fallback) {
    CString text;
    if (!GetViewHost().LoadString(id, text) || text.IsEmpty()) text = fallback;
    return text;
}

}  // namespace

void DeleteRasterSelection(CQentXPView* view) {
    CQentXPDoc* doc = view ? view->GetDocument() : nullptr;
    if (!doc || !doc->m_pRasterSel) return;
    // The box is read while the region still exists, and the pointer is cleared before the
    // repaint, so that the redraw finds no selection.
    CRect box;
    doc->m_pRasterSel->GetRgnBox(&box);
    delete doc->m_pRasterSel;
    doc->m_pRasterSel = nullptr;
    RepaintRasterPixels(view, box);
}

// GDI draws PS_DOT dotted only for pens up to one pixel wide, so the width must stay 0 or 1. The
// pen's black dots change nothing in XOR; the gaps make the band visible.
CRasArrowTool::CRasArrowTool()
    : m_pen(PS_DOT, 0, RGB(0, 0, 0)), m_cursor(kIconRasSelect, 8, 8, kIconRasAdd, kIconRasSubtract, kIconRasMove) {}

CRasArrowTool::~CRasArrowTool() {
    // A tool destroyed in the middle of a drag still holds the mouse capture taken at the press.
    if (m_nMode & (kBanding | kMoving)) ::ReleaseCapture();
    delete m_pMoveRgn;
}

BOOL CRasArrowTool::Begin(CQentXPView* view) {
    SetState(1);
    m_nMode = SelectionOf(view) ? kHasSelection : 0;
    return TRUE;
}

void CRasArrowTool::End(CQentXPView* view, int* next) {
    CTool::End(view, next);
    if (SelectionOf(view) && next && *next == kToolRasArrow) {
        DeleteRasterSelection(view);
        m_nMode = 0;
    }
}

void CRasArrowTool::SetToolCursor() { m_cursor.SetShape(m_nShape); }

void CRasArrowTool::DrawBand(CQentXPView* view) {
    if (!view || !view->m_hWnd) return;
    // The limit matches kMinDrag: a band that is visible is also one that the release accepts. The
    // test gives the same answer for the erasing call, so a band too small to be drawn is not
    // "erased" onto the screen either.
    if (std::abs(m_ptCurrent.x - m_ptAnchor.x) < 4 || std::abs(m_ptCurrent.y - m_ptAnchor.y) < 4) return;
    CClientDC dc(view);
    const int rop = dc.SetROP2(R2_XORPEN);
    // The dotted pen's gaps are drawn in the white background colour, so
    // that in XOR they invert what is under them.
    const int bkMode = dc.SetBkMode(OPAQUE);
    const COLORREF bk = dc.SetBkColor(RGB(255, 255, 255));
    CAppCursor::DrawFrame(&dc, &m_pen, m_ptAnchor.x, m_ptAnchor.y, m_ptCurrent.x, m_ptCurrent.y);
    dc.SetBkColor(bk);
    dc.SetBkMode(bkMode);
    dc.SetROP2(rop);
}

void CRasArrowTool::DrawMoveFrame(CQentXPView* view) {
    if (!view || !view->m_hWnd || !m_pMoveRgn) return;
    const CPoint d = m_ptCurrent - m_ptAnchor;
    // One direction beyond the limit is enough here: an offset of (5, 0) shows the frame, (3, 3)
    // does not.
    if (std::abs(d.x) <= kMinDrag && std::abs(d.y) <= kMinDrag) return;
    CRgn moved, frame;
    // CopyRgn needs an existing region as its target, hence the empty one made first.
    if (!moved.CreateRectRgn(0, 0, 0, 0)) return;
    moved.CopyRgn(m_pMoveRgn);
    moved.OffsetRgn(d);
    if (!RegionBorder(moved, frame)) return;
    // The bitmap is made once and kept for later calls; the brush is made from it per call.
    static std::unique_ptr<CBitmap> pattern(MakeFramePattern());
    CBrush brush;
    if (!brush.CreatePatternBrush(pattern.get())) return;
    CClientDC dc(view);
    const int rop = dc.SetROP2(R2_XORPEN);
    dc.FillRgn(&frame, &brush);
    dc.SetROP2(rop);
}

BOOL CRasArrowTool::OnLButtonDown(CQentXPView* view, int x, int y, UINT flags) {
    EraseFeedback(view);
    // m_bInside comes from the last mouse move, so the press does what the cursor shape announced.
    // ChooseShape leaves it 0 while Shift or Ctrl is down, so a press with a key starts a
    // rectangle even inside the selection.
    if (m_bInside && SelectionOf(view)) {
        m_nMode |= kMoving;
        m_ptAnchor = m_ptCurrent = CPoint(x, y);
        delete m_pMoveRgn;
        m_pMoveRgn = new CRgn;
        // The outline is converted once at the press, and the drag then only offsets copies of it.
        // If the conversion fails, the move is called off.
        if (!view->RegionToDevice(SelectionOf(view), m_pMoveRgn)) {
            delete m_pMoveRgn;
            m_pMoveRgn = nullptr;
            m_nMode &= BYTE(~kMoving);
        }
    } else {
        if (SelectionOf(view) && !(flags & (MK_SHIFT | MK_CONTROL))) {
            DeleteRasterSelection(view);
            m_nMode &= BYTE(~kHasSelection);
        }
        m_nMode |= kBanding;
        m_ptAnchor = m_ptCurrent = CPoint(x, y);
    }
    if (view && view->m_hWnd) view->SetCapture();
    return TRUE;
}

void CRasArrowTool::ChooseShape(CQentXPView* view, int x, int y, UINT flags) {
    CRgn* sel = SelectionOf(view);
    int shape = 1;
    if (!sel) shape = 1;
    else if (flags & MK_SHIFT) shape = 2;
    else if (flags & MK_CONTROL) shape = 3;
    else if (view->m_pGraph && sel->PtInRegion(view->m_pGraph->DeviceToPixel(x, y, FALSE))) {
        shape = 4;
        m_bInside = 1;
    }
    m_nShape = shape;
    m_cursor.SetShape(shape);
}

BOOL CRasArrowTool::OnMouseMove(CQentXPView* view, int x, int y, UINT flags) {
    CTool::OnMouseMove(view, x, y, flags);
    m_bInside = 0;
    if (!view) return TRUE;
    const BOOL has = SelectionOf(view) != nullptr;
    // The selection can come or go without this tool. The whole mode is assigned, not just the
    // bit, so a selection that vanishes also ends a drag. A first rectangle has neither the bit
    // nor a selection and passes both tests untouched.
    if (!has && (m_nMode & kHasSelection)) m_nMode = 0;
    else if (has && !(m_nMode & kHasSelection)) m_nMode = kHasSelection;
    CTGraph* graph = view->m_pGraph;
    if (!graph) return TRUE;
    if (!(m_nMode & kBanding)) GetViewHost().SetCoordinates(view, graph->DeviceToWorld(x, y));
    if (m_nMode & kBanding) {
        // The old band goes before m_ptCurrent changes, then the new one is drawn.
        DrawBand(view);
        m_ptCurrent = CPoint(x, y);
        DrawBand(view);
        const CPoint a = graph->DeviceToWorld(m_ptAnchor), b = graph->DeviceToWorld(m_ptCurrent);
        const double dx = b.x - a.x, dy = b.y - a.y;
        // The readout shows the signed sides and the diagonal in world units: sides of 30 and -40
        // give 50.
        GetViewHost().SetReadout(view, CPoint(int(dx), int(dy)), int(std::lround(std::sqrt(dx * dx + dy * dy))));
    } else if (m_nMode & kMoving) {
        DrawMoveFrame(view);
        m_ptCurrent = CPoint(x, y);
        DrawMoveFrame(view);
    } else {
        ChooseShape(view, x, y, flags);
    }
    return TRUE;
}

BOOL CRasArrowTool::OnLButtonUp(CQentXPView* view, int, int, UINT flags) {
    ::ReleaseCapture();
    CQentXPDoc* doc = view ? view->GetDocument() : nullptr;
    CTGraph* graph = view ? view->m_pGraph : nullptr;
    if (m_nMode & kBanding) {
        // Takes the last band off the screen while both points still have the values it was drawn
        // with.
        DrawBand(view);
        m_nMode &= BYTE(~kBanding);
        CRect band(m_ptAnchor, m_ptCurrent);
        if (doc && graph && std::abs(band.Width()) > kMinDrag && std::abs(band.Height()) > kMinDrag) {
            band.NormalizeRect();
            const CPoint a = graph->DeviceToPixel(band.left, band.top, FALSE);
            const CPoint b = graph->DeviceToPixel(band.right, band.bottom, FALSE);
            CRect pixels(a, b);
            pixels.NormalizeRect();
            CRgn rect;
            rect.CreateRectRgnIndirect(&pixels);
            CRect before;
            if (doc->m_pRasterSel) {
                doc->m_pRasterSel->GetRgnBox(&before);
                // The flags are those of the release. Without Shift the rectangle is cut out of
                // the existing region.
                doc->m_pRasterSel->CombineRgn(doc->m_pRasterSel, &rect, (flags & MK_SHIFT) ? RGN_OR : RGN_DIFF);
            } else {
                doc->m_pRasterSel = new CRgn;
                doc->m_pRasterSel->CreateRectRgnIndirect(&pixels);
            }
            CRect after;
            // Besides a full subtraction, a new rectangle can end here: at a high zoom both
            // corners may fall in one raster pixel, which gives an empty region.
            if (doc->m_pRasterSel->GetRgnBox(&after) == NULLREGION) {
                // All of it taken away: no selection is left.
                delete doc->m_pRasterSel;
                doc->m_pRasterSel = nullptr;
                RepaintRasterPixels(view, before);
                m_nMode &= BYTE(~kHasSelection);
            } else {
                RepaintRasterPixels(view, before.IsRectEmpty() ? after : (before | after));
                m_nMode |= kHasSelection;
            }
        }
    }
    if (m_nMode & kMoving) {
        // Must come before m_pMoveRgn is offset below, since the frame is built from the unmoved
        // region plus the drag offset.
        DrawMoveFrame(view);
        m_nMode &= BYTE(~kMoving);
        const CPoint d = m_ptCurrent - m_ptAnchor;
        if (m_pMoveRgn && doc && doc->m_pRasterSel && graph &&
            (std::abs(d.x) > kMinDrag || std::abs(d.y) > kMinDrag)) {
            CRect a, b;
            m_pMoveRgn->GetRgnBox(&a);
            m_pMoveRgn->OffsetRgn(d);
            m_pMoveRgn->GetRgnBox(&b);
            // The repaint covers the old and the new place, with 2 device pixels more for the
            // frame's edge.
            CRect both = a | b;
            both.InflateRect(2, 2);
            // Both ends are converted and then subtracted, so the origin of the view cancels out.
            // With 2 device pixels to a raster pixel, a drag from x = 10 to x = 30 shifts the
            // region by 10.
            const CPoint shift = graph->DeviceToPixel(m_ptCurrent.x, m_ptCurrent.y, FALSE) -
                                 graph->DeviceToPixel(m_ptAnchor.x, m_ptAnchor.y, FALSE);
            doc->m_pRasterSel->OffsetRgn(shift);
            RepaintWorldRect(view, CRect(graph->DeviceToWorld(both.left, both.top),
                                     graph->DeviceToWorld(both.right, both.bottom)));
        }
        delete m_pMoveRgn;
        m_pMoveRgn = nullptr;
    }
    return TRUE;
}

BOOL CRasArrowTool::OnContextMenu(CQentXPView* view, int, int, UINT, CMenu* menu) {
    if (!menu) return TRUE;
    const BOOL selection = SelectionOf(view) != nullptr;
    UINT formatAt = 4;
    if (!selection) {
        menu->RemoveMenu(kCmdToolProperties, MF_BYCOMMAND);
    } else if (CanEditRaster(view)) {
        int autoCrop = 0;
        GetViewHost().GetSetting("AutoCrop", autoCrop);
        UINT fillAt = 4;
        if (autoCrop) {
            // Both go in at position 0, so AutoCrop ends up above the separator. They push the
            // other items down by two, which is why the fill command moves from 4 to 6 and the
            // format command from 5 to 7.
            menu->InsertMenu(0, MF_BYPOSITION | MF_SEPARATOR);
            menu->InsertMenu(0, MF_BYPOSITION | MF_STRING, kCmdAutoCrop, "AutoCrop");
            fillAt = 6;
        }
        menu->InsertMenu(fillAt, MF_BYPOSITION | MF_STRING, kCmdAreaFill, MenuText(kIdsAreaFill, "Fill..."));
        formatAt = fillAt + 1;
    }
    menu->InsertMenu(formatAt, MF_BYPOSITION | MF_STRING, kCmdSelectionFormat,
                     MenuText(kIdsSelectionFormat, "Select format..."));
    return TRUE;
}

BOOL CRasArrowTool::OnProperties(CQentXPView* view) {
    if (view) GetViewHost().ShowToolProperties(view, 0);
    return TRUE;
}
