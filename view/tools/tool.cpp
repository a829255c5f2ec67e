/*
 * Makes tools from their numbers and supplies the default behaviour they inherit: the step state
 * with its prompt, the looking glass, the snap mark and the Shift constraint. A mouse move drives
 * most of it, first removing the old snap mark, then updating the glass and the snap cursor, and
 * last showing the step's prompt again. The glass region and the snap cursor are owned by the
 * tool, and the view's magnifier flag is cleared together with the glass. The snap mark is XOR
 * feedback, so its last position is kept to draw it a second time and so remove it.
 */
#include "view/tools/tool.h"

#include <cstdlib>

#include "document/qentxpdoc.h"
#include "platform/gdi/crgn.h"
#include "view/qentxpview.h"
#include "view/tools/cursors.h"
#include "view/tools/fixmantool.h"
#include "view/tools/navtools.h"
#include "view/tools/orbittool.h"
#include "view/tools/pastetool.h"
#include "view/tools/rasadjust.h"
#include "view/tools/rasarrow.h"
#include "view/tools/rastools.h"
#include "view/tools/straighten.h"
#include "view/tools/vecarea.h"
#include "view/tools/vecarrow.h"
#include "view/tools/vecdraw.h"
#include "view/tools/vecmarkup.h"
#include "view/tools/vecpoly.h"
#include "view/tools/vecrotate.h"
#include "view/tools/vectext.h"
#include "view/viewhost.h"

IMPLEMENT_DYNCREATE(CTool, CObject)

CTool::CTool() { SetPrompt(CString(), TRUE); }

// Frees the region without repainting the window; EraseFeedback, which End calls, is what takes
// the glass off the screen. After it the pointer is null and the delete does nothing.
CTool::~CTool() {
    delete m_pGlassRgn;
    delete m_pSnapCursor;
    m_ptLastSnapMark = CPoint(0, 0);
}

// The result is a new object that the caller owns, and it is never null, since unlisted numbers
// end in the default branch. A class that serves several numbers is given the number, or a 0 or 1,
// to tell its variants apart.
CTool* CTool::CreateTool(int number) {
    switch (number) {
    case kToolZoom:
        return new CZoomGlasTool;
    case kToolPan:
        return new CPanTool;
    case kToolRasArrow:
        return new CRasArrowTool;
    case kToolRasPen:
        return new CRasPenTool;
    case kToolRasLine:
        return new CRasLineTool;
    case kToolRasErase:
        return new CRasErasTool;
    // The vector selection, drawing and markup tools.
    case kToolVecArrow:
        return new CVecArrowTool;
    case kToolVecLine:
        return new CVecLineTool;
    case kToolVecCircle:
        return new CVecCircleTool;
    case kToolVecArc:
        return new CVecArcTool;
    case kToolVecBezier:
        return new CVecBezierTool;
    case kToolMarkupCircle:
        return new CVecCircleToolDC;
    case kToolMarkupLine:
        return new CVecLineToolDC;
    case kToolMarkupRect:
        return new CVecRectToolDC;
    case kToolFreehand:
        return new CVecFreeTool;
    case kToolMarkupArrow:
        return new CVecLinearrowTool;
    case kToolFirstSymbol:
    case kToolFirstSymbol + 1:
    case kToolFirstSymbol + 2:
    case kToolLastSymbol:
        return new CVecSymbolTool(number);
    // Polygons, areas and measuring.
    case kToolPolygon:
    case kToolPolyArea:
    case kToolPolyMeasure:
    case kToolLength:
    case kToolLines:
        return new CVecPolyTool(number);
    case kToolRectArea:
        return new CVecRectAreaTool(0);
    case kToolRectMeasure:
        return new CVecRectAreaTool(1);
    case kToolAreaPoint:
        return new CVecAreaPointTool;
    // Turning.
    case kToolVertical:
        return new CVerticalTool;
    case kToolVecRotate:
        return new CVecRotateTool;
    // Text and scale.
    case kToolTexting:
        return new CTextingTool;
    case kToolSetScale:
        return new CSetScaleTool(kToolSetScale);
    // Placing, turning, calibrating and straightening.
    case kToolEditPaste:
        return new CEditPasteTool;
    case kToolOrbit:
        return new C3DOrbitTool;
    case kToolFixMan:
        return new CFixManTool;
    case kToolInsertNewRaster:
        return new CInfRasterTool;
    case kToolInsertRasterFile:
        return new CInfBefRasterTool;
    case kToolMoveRaster:
        return new CMoveRasterTool;
    case kToolRasRotate:
        return new CRasRotateTool;
    case kToolRasCalibrate:
        return new CRasCallibrate;
    case kToolHorizontal:
        return new CHorizontalTool;
    case kToolOrtho:
        return new COrthoTool;
    default:
        return new CTool;
    }
}

BOOL CTool::Begin(CQentXPView*) {
    // A state other than 0 is what lets OnMouseMove update the looking glass.
    SetState(1);
    return TRUE;
}

void CTool::End(CQentXPView* view, int*) {
    EraseFeedback(view);
    ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
}

void CTool::SetToolCursor() { ::SetCursor(::LoadCursor(nullptr, IDC_ARROW)); }

BOOL CTool::OnLButtonDown(CQentXPView* view, int, int, UINT) {
    EraseFeedback(view);
    return TRUE;
}

BOOL CTool::OnContextMenu(CQentXPView*, int, int, UINT, CMenu* menu) {
    // GetToolId is virtual, so only tools that answer with the plain number lose the command; the
    // others keep it.
    if (menu && GetToolId() == kToolPlain) menu->RemoveMenu(kCmdToolProperties, MF_BYCOMMAND);
    return TRUE;
}

BOOL CTool::OnMouseMove(CQentXPView* view, int x, int y, UINT flags) {
    // This must be set before DrawSnapMark is called, which draws on m_pView and does nothing
    // without it.
    m_pView = view;
    CQentXPDoc* doc = view ? view->GetDocument() : nullptr;
    if (!doc || doc->m_nKind == 0) return TRUE;
    // The mark goes before the glass is redrawn: XOR restores the pixels only if nothing has
    // painted over them in between.
    DrawSnapMark(-1, -1);
    if (m_nState != 0 && view->m_bMagnifier) UpdateGlass(view, x, y, flags);
    if (m_pSnapCursor && !m_pSnapCursor->IsSuppressed()) {
        int vectorSnap = 0;
        GetViewHost().GetSetting("VectorSnap", vectorSnap);
        // The aperture is shown only with vector snapping on and no glass open; otherwise the
        // radius is 0.
        const int radius = vectorSnap && !m_pGlassRgn ? GetViewHost().GetAperture() : 0;
        m_pSnapCursor->SetAperture(radius, RGB(0, 0, 255));
    }
    // The prompt of the step replaces any other status text.
    SetPrompt(m_strPrompt, TRUE);
    return TRUE;
}

BOOL CTool::OnProperties(CQentXPView* view) {
    if (view) GetViewHost().ShowToolProperties(view, 0);
    return TRUE;
}

void CTool::EraseFeedback(CQentXPView* view) {
    if (m_pGlassRgn) {
        // RDW_UPDATENOW makes the window repaint before the call returns, so the region can be
        // deleted right after it.
        if (view && view->m_hWnd) view->RedrawWindow(nullptr, m_pGlassRgn, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        delete m_pGlassRgn;
        m_pGlassRgn = nullptr;
    }
    if (view) view->m_bMagnifier = 0;
}

void CTool::SetState(UINT state) {
    m_nState = state;
    // This drops the prompt of the step before, so a tool with its own text for the new step has
    // to call SetPrompt after SetState.
    SetPrompt(CString(), TRUE);
}

CString CTool::IdlePrompt() {
    CString text;
    if (!GetViewHost().LoadString(kIdsIdlePrompt, text) || text.IsEmpty()) text = "For help, press F1";
    return text;
}

void CTool::SetPrompt(const CString& text, BOOL show) {
    // An empty text is replaced here, so the stored prompt can be shown again on each mouse move
    // without blanking the status bar.
    m_strPrompt = text.IsEmpty() ? IdlePrompt() : text;
    if (show) GetViewHost().SetStatusText(m_strPrompt);
}

CPoint CTool::OrthoPoint(CPoint start, CPoint end, UINT flags) {
    if (!(flags & MK_SHIFT)) return end;
    // The subtraction is done in 64 bits because world coordinates far apart, such as -2000000000
    // and 2000000000, differ by more than a 32-bit long holds. With start (10, 10) and end (40,
    // 30), dx is 30 and dy 20, so the result is (40, 10); with end (40, 40) the tie goes to the
    // vertical and gives (10, 40).
    const long long dx = std::llabs(static_cast<long long>(end.x) - start.x);
    const long long dy = std::llabs(static_cast<long long>(end.y) - start.y);
    return dy >= dx ? CPoint(start.x, end.y) : CPoint(end.x, start.y);
}

void CTool::DrawSnapMark(int x, int y) {
    if (!m_pView || !m_pView->m_hWnd) return;
    if (x == -1 && y == -1) {
        // Removal fetches the stored position and clears it, then draws the same frame again. A
        // mark at (50, 60) covers 48 to 52 by 58 to 62 and vanishes at the second XOR. A further
        // removal finds (0, 0) and returns below, so it cannot bring the mark back.
        x = m_ptLastSnapMark.x;
        y = m_ptLastSnapMark.y;
        m_ptLastSnapMark = CPoint(0, 0);
    } else {
        m_ptLastSnapMark = CPoint(x, y);
    }
    if (x == 0 && y == 0) return;
    CClientDC dc(m_pView);
    const int rop = dc.SetROP2(R2_XORPEN);
    CPen pen(PS_SOLID, 0, RGB(0, 255, 255));
    CAppCursor::DrawFrame(&dc, &pen, x - 2, y - 2, x + 2, y + 2);
    dc.SetROP2(rop);
}
