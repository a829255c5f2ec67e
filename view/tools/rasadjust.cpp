/*
 * Turns or rescales a document's raster by a figure of a centre and two arm ends that the user
 * drags over the view. CArmControl keeps the points in world units, hit-tests and draws them in
 * device pixels and, after a change, calls the virtual AfterDrag, where CRotFri derives an angle
 * and CCalibCross has its tool compute scale factors. The two tools forward mouse input to their
 * figure, and a balloon shows the result. The rotation figure hangs on the view and so outlives a
 * zoom detour, while the calibration tool passes its points on in a hand-over object.
 * StartRotation and CalibrateRaster make the undo record first and then change the raster.
 */
#include "view/tools/rasadjust.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "afxcmn.h"
#include "common/lengthfmt.h"
#include "document/qentxpdoc.h"
#include "document/rasterdialogdoc.h"
#include "raster/craster.h"
#include "raster/dialogs/rasterops.h"
#include "raster/geometry.h"
#include "vector/tgraph.h"
#include "vector/undo.h"
#include "view/qentxpview.h"
#include "view/tools/rastools.h"
#include "view/viewhost.h"

IMPLEMENT_DYNAMIC(CArmControl, CObject)
IMPLEMENT_DYNAMIC(CRotFri, CArmControl)
IMPLEMENT_DYNCREATE(CRasRotateTool, CTool)
IMPLEMENT_DYNCREATE(CRasCallibrate, CTool)

namespace {

constexpr double kPi = 3.14159265358979323846;
// Lengths and ratios below this count as zero in ComputeResult, which keeps them out of a
// division.
constexpr double kTiny = 0.000001;
constexpr UINT kIdsHandleTip = 33046, kIdsResultTitle = 127, kIdsRotationAngle = 478;
constexpr UINT kIdsStartRotation = 17809, kIdsStartCalibration = 469, kIdsCalibrationResult = 126;
constexpr UINT kIdsTrueLength = 33066, kIdsTrueLength2 = 33065;
constexpr UINT kTipCentre = 10, kTipFirst = 11, kTipSecond = 12;
// Device pixels, turned into world units by GetBoundRect. The cross needs the wide margin because
// its edit boxes reach about 31 pixels beyond the middle of an arm.
constexpr int kRotationMargin = 5, kCrossMargin = 60;
// Size of the edit boxes in pixels. The frame in CCalibCross::DrawMore is written out in literals
// that fit these values, so change both together.
constexpr int kBoxWidth = 60, kBoxHeight = 12;

// The fallback serves when the string fails to load and also when it loads empty.
CString Text(UINT id, LPCTSTR fallback) {
    CString text;
    if (!GetViewHost().LoadString(id, text) || text.IsEmpty()) text = fallback;
    return text;
}

// PtInRect leaves out the right and bottom edges, so half = 4 accepts offsets from -4 to +3, a
// square of 8 x 8 pixels.
CRect Square(CPoint p, int half) { return CRect(p.x - half, p.y - half, p.x + half, p.y + half); }

// This view repaints the world rectangle.
void RepaintHere(CQentXPView* view, const CRect& world) {
    // CWorldRectHint goes straight to this view's OnUpdate, so other views of the document are not
    // told. A null view or an empty rectangle is ignored.
    if (!view || world.IsRectEmpty()) return;
    CWorldRectHint hint(world);
    view->OnUpdate(nullptr, 0, &hint);
}

// Both items go in at position 0, the separator first, so the command ends up above it and both
// stand above what the menu already held.
void InsertOnTop(CMenu* menu, UINT command, const CString& text) {
    if (!menu) return;
    menu->InsertMenu(0, MF_BYPOSITION | MF_SEPARATOR);
    menu->InsertMenu(0, MF_BYPOSITION | MF_STRING, command, text);
}

// The raster of a document whose raster can be edited.
CTRaster* EditableRaster(CQentXPView* view) {
    // Null stands for no view, a raster that can't be edited, no document or no raster, so callers
    // need just this one test.
    if (!view || !CanEditRaster(view)) return nullptr;
    CQentXPDoc* doc = view->GetDocument();
    return doc ? doc->m_pRaster : nullptr;
}

} // namespace

double SignedArmAngle(double a1, double a2) {
    const double d = GetAngleDiff(a1, a2);
    return GetAngleDiff(d + a2, a1) < 0.0001 ? -d : d;
}

// --- CArmControl ----------------------------------------------------------------------------

CArmControl::CArmControl(CQentXPView* view, COLORREF rest, int margin)
    : m_pView(view), m_crRest(rest), m_nMargin(margin) {}

// Gives the mouse back if the figure is deleted in the middle of a drag, but leaves a capture held
// by another window alone.
CArmControl::~CArmControl() {
    if (m_pDrag && m_pView && ::GetCapture() == m_pView->m_hWnd) ::ReleaseCapture();
}

const CTGraph* CArmControl::Graph() const { return m_pView ? m_pView->m_pGraph : nullptr; }

CPoint CArmControl::Device(CPoint world) const {
    const CTGraph* g = Graph();
    return g ? g->WorldToDevice(world) : world;
}

// Needs the view's window and does nothing without it. The three handle tips get no rectangle
// here; Draw sets them at each paint.
void CArmControl::CreateTips(const CString& balloonText) {
    if (!m_pView || !m_pView->m_hWnd) return;
    const CString handle = Text(kIdsHandleTip, "Move this handle to a suitable position");
    if (m_tips.Create(m_pView, FALSE))
        for (UINT id : {kTipCentre, kTipFirst, kTipSecond}) m_tips.AddTool(id, handle);
    if (m_balloon.Create(m_pView, TRUE)) {
        m_balloon.SetTitle(kTipIconInfo, Text(kIdsResultTitle, "Result with the current values"));
        m_balloon.SetText(balloonText);
    }
}

// Going through AfterDrag keeps the derived values and the balloon in step with the points. Code
// that sets the points directly has to refresh these itself.
void CArmControl::SetPoints(CPoint c, CPoint a, CPoint b) {
    m_ptC = c;
    m_ptA = a;
    m_ptB = b;
    AfterDrag();
}

// World rectangle covering all that the figure paints, used for hit-testing and for repainting. It
// must be taken before the points change or the control is deleted, or the old drawing stays on
// screen.
CRect CArmControl::GetBoundRect() const {
    CRect r(std::min({m_ptC.x, m_ptA.x, m_ptB.x}), std::min({m_ptC.y, m_ptA.y, m_ptB.y}),
            std::max({m_ptC.x, m_ptA.x, m_ptB.x}), std::max({m_ptC.y, m_ptA.y, m_ptB.y}));
    if (const CTGraph* g = Graph()) {
        // The margin is the distance between two converted pixels, so it follows the zoom and the
        // view's origin cancels out. The absolute values allow for an axis that runs the other
        // way.
        const CPoint o = g->DeviceToWorld(0, 0), m = g->DeviceToWorld(m_nMargin, m_nMargin);
        r.InflateRect(std::abs(m.x - o.x), std::abs(m.y - o.y));
    }
    // The rotation arc has half the shorter arm as its radius and can bulge outside the box of the
    // three points. Arms of 1000 and 600 give a square reaching 301 to each side of the centre.
    const double shorter = std::min(GetDistance(m_ptC, m_ptA), GetDistance(m_ptC, m_ptB));
    const int half = static_cast<int>(shorter / 2) + 1;
    r.UnionRect(r, Square(m_ptC, half));
    return r;
}

// Takes device pixels. The whole bounding box counts as the body, not just the lines, and where
// handles overlap the centre wins, then the first arm. A hidden second arm has no handle.
int CArmControl::HitTest(CPoint p) const {
    const CRect world = GetBoundRect();
    CRect box(Device(world.TopLeft()), Device(world.BottomRight()));
    // World and device axes may run in opposite directions, and PtInRect fails on a rectangle with
    // swapped edges.
    box.NormalizeRect();
    if (!box.PtInRect(p)) return kArmNone;
    if (Square(Device(m_ptC), 4).PtInRect(p)) return kArmCentre;
    if (Square(Device(m_ptA), 4).PtInRect(p)) return kArmFirst;
    if (ShowsSecondArm() && Square(Device(m_ptB), 4).PtInRect(p)) return kArmSecond;
    return kArmBody;
}

void CArmControl::SetToolCursor(CTool* tool) const {
    if (tool && tool->m_pSnapCursor) tool->m_pSnapCursor->SetShape(m_nCursorShape);
}

BOOL CArmControl::OnLButtonDown(CTool* tool, int x, int y, UINT flags) {
    tool->EraseFeedback(m_pView);
    m_nHitPart = HitTest(CPoint(x, y));
    if (m_nHitPart != kArmNone) {
        if (m_pView->m_hWnd) m_pView->SetCapture();
        // The part is picked by the raw pixel, but the drag starts from the snapped world point.
        // Start and end are equal at first, so DrawFeedback draws nothing until the mouse moves.
        const CPoint p = tool->GetSnapPoint(m_pView, x, y, flags, TRUE);
        m_pDrag = std::make_unique<CDrag>(CDrag{p, p});
    }
    return TRUE;
}

BOOL CArmControl::OnMouseMove(CTool* tool, int x, int y, UINT flags) {
    // Relies on the handle codes starting at kArmCentre, with the body and none below it.
    const BOOL handle = m_pDrag && m_nHitPart >= kArmCentre;
    if (tool->m_pSnapCursor) tool->m_pSnapCursor->SuppressAperture(!handle);
    if (!m_pDrag) {
        const int hit = HitTest(CPoint(x, y));
        m_nCursorShape = hit == kArmBody && !tool->m_pGlassRgn ? 1 : 2;
        // The balloon is popped once the mouse leaves a small square around its last resting
        // place, and a new square is laid around the current position. Jitter of a few pixels does
        // not disturb it.
        if (!m_rcHover.PtInRect(CPoint(x, y))) {
            m_balloon.Pop();
            m_rcHover = Square(CPoint(x, y), 6);
        }
        m_balloon.Activate(hit == kArmBody);
        return TRUE;
    }
    const BOOL glass = tool->m_pGlassRgn != nullptr;
    // The feedback is XOR, so the old shape has to be drawn again while the drag still holds the
    // old end. Changing the end first would leave the old lines on screen.
    if (!glass) DrawFeedback();
    CPoint end = tool->GetSnapPoint(m_pView, x, y, flags, FALSE);
    if (glass) {
        m_pDrag->end = end;
        return TRUE;
    }
    if (flags & MK_SHIFT) {
        // With Shift, an arm end is aligned to the centre, while the body and the centre are
        // aligned to where the drag began.
        const CPoint ref = m_nHitPart == kArmBody || m_nHitPart == kArmCentre ? m_pDrag->start : m_ptC;
        end = CTool::OrthoPoint(ref, end, MK_SHIFT);
    }
    m_pDrag->end = end;
    DrawFeedback();
    return TRUE;
}

BOOL CArmControl::OnLButtonUp(CTool* tool, int, int, UINT) {
    tool->EraseFeedback(m_pView);
    if (m_nHitPart == kArmNone || !m_pDrag) return TRUE;
    // Removes the last XOR shape, which must happen before the points below change, as the shape
    // is computed from them.
    DrawFeedback();
    if (m_pView->m_hWnd && ::GetCapture() == m_pView->m_hWnd) ::ReleaseCapture();
    const CRect before = GetBoundRect();
    const CPoint shift = m_pDrag->end - m_pDrag->start;
    switch (m_nHitPart) {
        // The body moves all three points by the shift. A handle takes the snapped end itself, so
        // it lands exactly on the snap point even if it was grabbed a few pixels off.
        case kArmBody:
            m_ptC += shift;
            m_ptA += shift;
            m_ptB += shift;
            break;
        case kArmCentre:
            m_ptC = m_pDrag->end;
            break;
        case kArmFirst:
            m_ptA = m_pDrag->end;
            break;
        default:
            m_ptB = m_pDrag->end;
            break;
    }
    // Runs after the points are final and before the repaint, since drawing uses what it derives,
    // such as the direction of the rotation arc.
    AfterDrag();
    m_pDrag.reset();
    m_nHitPart = kArmNone;
    CRect changed;
    changed.UnionRect(before, GetBoundRect());
    RepaintHere(m_pView, changed);
    return TRUE;
}

// Takes device points and draws with the pen and raster operation the caller selected. Feedback
// passes FALSE for rest, so DrawMore, which for the cross also moves and fills the edit boxes,
// stays out of the XOR drawing.
void CArmControl::DrawShape(CDC& dc, CPoint c, CPoint a, CPoint b, BOOL rest) {
    dc.MoveTo(c.x - 5, c.y);
    dc.LineTo(c.x + 5, c.y);
    dc.MoveTo(c.x, c.y - 5);
    dc.LineTo(c.x, c.y + 5);
    const POINT diamond[] = {{c.x - 4, c.y}, {c.x, c.y - 4}, {c.x + 4, c.y}, {c.x, c.y + 4}, {c.x - 4, c.y}};
    dc.Polyline(diamond, 5);
    dc.MoveTo(a);
    dc.LineTo(c);
    if (ShowsSecondArm()) dc.LineTo(b);
    if (rest) DrawMore(dc, c, a, b);
}

void CArmControl::Draw(CDC* dc) {
    if (!dc || !Graph()) return;
    CPen pen(PS_SOLID, 0, m_crRest);
    CPen* old = dc->SelectObject(&pen);
    const CPoint c = Device(m_ptC), a = Device(m_ptA), b = Device(m_ptB);
    DrawShape(*dc, c, a, b, TRUE);
    dc->SelectObject(old);
    // Zooming and scrolling move the handles in device pixels, so the tip rectangles are set anew
    // at each paint. The empty rectangle switches off the tip of a hidden arm.
    m_tips.SetToolRect(kTipCentre, Square(c, 3));
    m_tips.SetToolRect(kTipFirst, Square(a, 3));
    m_tips.SetToolRect(kTipSecond, ShowsSecondArm() ? Square(b, 3) : CRect());
}

// Draws the dragged shape in white XOR, so a second call with the same drag removes it. A shift of
// zero draws nothing, which keeps the pairs of calls balanced. For the centre it shows the arms
// from their ends to the new centre, for an arm end just that arm.
void CArmControl::DrawFeedback() {
    if (!m_pDrag || !m_pView || !m_pView->m_hWnd || !Graph()) return;
    const CPoint shift = m_pDrag->end - m_pDrag->start;
    if (std::abs(shift.x) < 1 && std::abs(shift.y) < 1) return;
    CClientDC dc(m_pView);
    CPen pen(PS_SOLID, 0, RGB(255, 255, 255));
    CPen* old = dc.SelectObject(&pen);
    const int rop = dc.SetROP2(R2_XORPEN);
    const CPoint end = Device(m_pDrag->end);
    switch (m_nHitPart) {
        case kArmBody:
            DrawShape(dc, Device(m_ptC + shift), Device(m_ptA + shift), Device(m_ptB + shift), FALSE);
            break;
        case kArmCentre:
            dc.MoveTo(Device(m_ptA));
            dc.LineTo(end);
            if (ShowsSecondArm()) dc.LineTo(Device(m_ptB));
            break;
        default:
            dc.MoveTo(Device(m_ptC));
            dc.LineTo(end);
            break;
    }
    dc.SetROP2(rop);
    dc.SelectObject(old);
}

void CArmControl::RelayEvent(const MSG* msg) {
    m_tips.Relay(msg);
    m_balloon.Relay(msg);
}

// --- CRotFri --------------------------------------------------------------------------------

CRotFri::CRotFri(CQentXPView* view) : CArmControl(view, RGB(255, 0, 0), kRotationMargin) {
    CRect client(0, 0, 0, 0);
    if (view && view->m_hWnd) view->GetClientRect(&client);
    // A client area of 1200 x 800 gives w2 = 600 and h2 = 400, which puts the centre at (500,
    // 400), the first end at (650, 300) and the second at (700, 400). Without a window all three
    // fall on one point.
    const int w2 = client.Width() / 2, h2 = client.Height() / 2;
    if (const CTGraph* g = Graph()) {
        m_ptC = g->DeviceToWorld(w2 - w2 / 6, h2);
        m_ptA = g->DeviceToWorld(w2 + w2 / 12, h2 - w2 / 6);
        m_ptB = g->DeviceToWorld(w2 + w2 / 6, h2);
    }
    // Has to precede the Draw below, because m_bNegative decides which way the arc runs.
    AfterDrag();
    CreateTips(AngleText());
    if (view && view->m_hWnd) {
        CClientDC dc(view);
        Draw(&dc);
    }
}

// Radians, measured between the directions of the two arms, so the lengths of the arms don't
// matter.
double CRotFri::GetRotation() const { return SignedArmAngle(GetAngle(m_ptC, m_ptA), GetAngle(m_ptC, m_ptB)); }

CString CRotFri::AngleText() const {
    CString text;
    // The loaded string is used as the format, so a translation must keep exactly one
    // floating-point field.
    text.Format(Text(kIdsRotationAngle, "Rotation angle: %.1lf degree"), GetRotation() * 180 / kPi);
    return text;
}

void CRotFri::AfterDrag() {
    m_bNegative = GetRotation() < 0 ? 1 : 0;
    m_balloon.SetText(AngleText());
}

void CRotFri::OnContextMenu(CMenu* menu) {
    InsertOnTop(menu, kCmdStartRotation, Text(kIdsStartRotation, "Start the rotation"));
}

void CRotFri::DrawMore(CDC& dc, CPoint c, CPoint a, CPoint b) {
    // Works in device pixels. Below a radius of one pixel there is no arc and no arrowhead.
    const double r = std::min(GetDistance(c, a), GetDistance(c, b)) / 2;
    if (r < 1) return;
    const double toA = GetAngle(c, a), toB = GetAngle(c, b);
    const CPoint p1 = GetPolarPoint(c, toA, r), p2 = GetPolarPoint(c, toB, r);
    const CRect square = Square(c, static_cast<int>(r) + 1);
    double heads[2];
    if (m_bNegative) {
        // Arc runs counterclockwise from its first point to its second by default, so the sign of
        // the angle decides which arm comes first.
        dc.Arc(&square, p1, p2);
        heads[0] = toB + kPi / 4;
        heads[1] = toB + 3 * kPi / 4;
    } else {
        dc.Arc(&square, p2, p1);
        heads[0] = toB + 5 * kPi / 4;
        heads[1] = toB + 7 * kPi / 4;
    }
    // The two strokes of the arrowhead start where the arc meets the second arm and lie 45 degrees
    // to either side of the tangent. For toB = 0 and a negative angle they point at 45 and 135
    // degrees, around the tangent at 90.
    for (double h : heads) {
        dc.MoveTo(p2);
        dc.LineTo(GetPolarPoint(p2, h, 5));
    }
}

// --- CRasRotateTool -------------------------------------------------------------------------

CRasRotateTool::CRasRotateTool() = default;

// Null for a null view, for no control and for a control of another type.
CRotFri* RotationControlOf(CQentXPView* view) { return view ? dynamic_cast<CRotFri*>(view->m_pRotControl) : nullptr; }

CRotFri* CRasRotateTool::GetControl() const { return RotationControlOf(m_pOwner); }

BOOL CRasRotateTool::Begin(CQentXPView* view) {
    if (!EditableRaster(view) || !view->m_pGraph) return FALSE;
    SetState(1);
    m_pOwner = view;
    if (!m_pSnapCursor) m_pSnapCursor = new CColorCursor(kIconArmBody, 11, 11, kIconArmOther);
    // Coming back from the zoom tool, the view still holds the figure as the user left it, so it
    // is kept instead of being put back to its starting place.
    if (view->m_nRotState != 0 && RotationControlOf(view)) return TRUE;
    view->m_nRotValue = 4;
    view->m_nRotState = kRotModeFree;
    delete view->m_pRotControl;
    view->m_pRotControl = new CRotFri(view);
    return TRUE;
}

void CRasRotateTool::End(CQentXPView* view, int* next) {
    CTool::End(view, next);
    // A zoom detour leaves the state and the control in the view, where Begin finds them again.
    if (!view || (next && *next == kToolZoom)) return;
    if (!next || *next != kToolRasRotate) view->m_nPrevTool = kToolPlain;
    view->m_nRotState = 0;
    view->m_nRotValue = -1;
    if (CRotFri* control = RotationControlOf(view)) {
        // The box is read while the control exists, and the repaint waits until the view's pointer
        // is null, so painting can't reach the deleted control.
        const CRect box = control->GetBoundRect();
        delete control;
        view->m_pRotControl = nullptr;
        RepaintHere(view, box);
    }
}

void CRasRotateTool::SetToolCursor() {
    if (CRotFri* control = GetControl()) control->SetToolCursor(this);
}

BOOL CRasRotateTool::OnLButtonDown(CQentXPView* view, int x, int y, UINT flags) {
    CRotFri* control = RotationControlOf(view);
    return control ? control->OnLButtonDown(this, x, y, flags) : TRUE;
}

BOOL CRasRotateTool::OnLButtonUp(CQentXPView* view, int x, int y, UINT flags) {
    CRotFri* control = RotationControlOf(view);
    return control ? control->OnLButtonUp(this, x, y, flags) : TRUE;
}

BOOL CRasRotateTool::OnContextMenu(CQentXPView* view, int, int, UINT, CMenu* menu) {
    if (CRotFri* control = RotationControlOf(view)) control->OnContextMenu(menu);
    return TRUE;
}

BOOL CRasRotateTool::OnMouseMove(CQentXPView* view, int x, int y, UINT flags) {
    CTool::OnMouseMove(view, x, y, flags);
    CRotFri* control = RotationControlOf(view);
    return control ? control->OnMouseMove(this, x, y, flags) : TRUE;
}

BOOL CRasRotateTool::RelayEvent(MSG* msg) {
    if (CRotFri* control = GetControl()) control->RelayEvent(msg);
    return TRUE;
}

// Carries out the rotation the figure shows; FALSE without a figure or a raster. The angle and the
// box are read before the control is deleted, and the control is gone before SetTool changes the
// tool, so an End of the rotation tool finds nothing left to remove.
BOOL StartRotation(CQentXPView* view) {
    CRotFri* control = RotationControlOf(view);
    CQentXPDoc* doc = view ? view->GetDocument() : nullptr;
    if (!control || !doc || !doc->m_pRaster) return FALSE;
    // Has to come before Rotate, so that the record is made from the unturned raster.
    new CUndoRasEdit(doc->m_pRaster, nullptr);
    CRect repaint = control->GetBoundRect();
    const double angle = control->GetRotation();
    repaint.UnionRect(repaint, view->GetRasterWorldRect());
    view->m_nRotState = 0;
    view->m_nRotValue = -1;
    delete control;
    view->m_pRotControl = nullptr;
    view->SetTool(kToolPlain);
    doc->m_pRaster->Rotate(angle);
    doc->SetModifiedFlag(TRUE);
    // Rotation changes the area the raster covers, so the repaint joins the figure, the old area
    // and the new one.
    repaint.UnionRect(repaint, view->GetRasterWorldRect());
    RepaintHere(view, repaint);
    return TRUE;
}

// --- the calibration cross ------------------------------------------------------------------

CCalibCross::CCalibCross(CQentXPView* view, CRasCallibrate* tool)
    : CArmControl(view, RGB(0, 0, 255), kCrossMargin), m_pTool(tool) {}

void CCalibCross::CreateTipsFor(const CString& firstBox, const CString& secondBox) {
    // This text is a filler: Begin calls ComputeResult right afterwards, which replaces it. The
    // edit boxes must exist by now, as their tips are attached to the windows.
    CreateTips("Dymmy");
    m_tips.AddWindowTool(m_pTool->GetBox(0), firstBox);
    m_tips.AddWindowTool(m_pTool->GetBox(1), secondBox);
}

// Dragging changes the measured lengths while the typed true lengths stay, and the ratio of the
// two is the calibration.
void CCalibCross::AfterDrag() { m_pTool->ComputeResult(); }

// Painting also places the edit boxes: each is centred on the middle of its arm, so they follow
// drags, zooming and scrolling. Without windows just the frames are drawn.
void CCalibCross::DrawMore(CDC& dc, CPoint c, CPoint a, CPoint b) {
    CPen red(PS_SOLID, 0, RGB(255, 0, 0));
    CPen* old = dc.SelectObject(&red);
    for (int arm = 0; arm < 2; ++arm) {
        CEdit* box = m_pTool->GetBox(arm);
        if (arm == 1 && m_bSimple) {
            if (box && box->m_hWnd) box->ShowWindow(SW_HIDE);
            continue;
        }
        const CPoint end = arm ? b : a;
        const CPoint m = GetPolarPoint(c, GetAngle(c, end), GetDistance(c, end) / 2);
        if (box && box->m_hWnd) {
            box->SetWindowPos(nullptr, m.x - kBoxWidth / 2, m.y - kBoxHeight / 2, 0, 0,
                              SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            if (!(box->GetStyle() & WS_VISIBLE)) box->ShowWindow(SW_SHOWNOACTIVATE);
            // The text of the box being typed into stays as typed.
            if (::GetFocus() != box->m_hWnd) {
                const CString text = m_pTool->LengthText(m_pTool->GetTrueLength(arm));
                CString shown;
                box->GetWindowText(shown);
                // Setting the text makes the box redraw itself, so it is done just when the text
                // differs.
                if (shown != text) box->SetWindowText(text);
            }
        }
        // One pixel outside the box: the box covers -30 to +29 across and -6 to +5 down from the
        // middle, the frame runs at -31, +30, -7 and +6.
        const POINT frame[] = {{m.x - 31, m.y - 7},
                               {m.x + 30, m.y - 7},
                               {m.x + 30, m.y + 6},
                               {m.x - 31, m.y + 6},
                               {m.x - 31, m.y - 7}};
        dc.Polyline(frame, 5);
    }
    dc.SelectObject(old);
}

// --- CRasCallibrate -------------------------------------------------------------------------

CRasCallibrate::CRasCallibrate() = default;

// End merely hides the boxes; their windows are destroyed here, while the CEdit objects still
// exist.
CRasCallibrate::~CRasCallibrate() {
    for (CEdit* box : {m_pFirstBox.get(), m_pSecondBox.get()})
        if (box && box->m_hWnd && ::IsWindow(box->m_hWnd)) box->DestroyWindow();
}

// Always finite and above zero, since ReadLength divides by it. A missing or unusable scale counts
// as 1.
double CRasCallibrate::PageScale() const {
    CQentXPDoc* doc = m_pOwner ? m_pOwner->GetDocument() : nullptr;
    const double* scale = doc ? doc->GetPageScale() : nullptr;
    return scale && std::isfinite(*scale) && *scale > 0 ? *scale : 1.0;
}

int CRasCallibrate::Unit() const {
    const int unit = GetRasterDialogsHost().GetDefUnit();
    return unit >= 0 && unit <= 7 ? unit : 0;
}

// At scale 1 a millimetre is 10000 world units: 250000 becomes 25 mm, or 50 mm at a page scale of
// 2. ReadLength is the inverse.
CString CRasCallibrate::LengthText(int worldLength) const {
    return FormatLength(worldLength / 10000.0 * PageScale(), 2, TRUE, "", "", Unit(), "mm");
}

BOOL CRasCallibrate::Begin(CQentXPView* view) {
    if (!EditableRaster(view) || !view->m_pGraph) return FALSE;
    m_pOwner = view;
    // A hand-over from End means a return from zooming. This pointer owns it until its values are
    // copied below.
    std::unique_ptr<CTool> kept(view->TakeHandOver(RUNTIME_CLASS(CRasCallibrate)));
    auto* handed = dynamic_cast<CRasCallibrate*>(kept.get());
    if (!m_pSnapCursor) m_pSnapCursor = new CColorCursor(kIconArmBody, 11, 11, kIconArmOther);
    m_pSnapCursor->SuppressAperture(TRUE);
    SetState(1);
    m_pCross = std::make_unique<CCalibCross>(view, this);
    m_pCross->m_nCursorShape = 1;
    // The points are set directly, not through SetPoints, so the result is computed once, below,
    // when the true lengths are in place too.
    if (handed) {
        m_pCross->m_ptC = handed->m_ptKeptC;
        m_pCross->m_ptA = handed->m_ptKeptA;
        m_pCross->m_ptB = handed->m_ptKeptB;
        m_pCross->m_bSimple = handed->m_bKeptSimple;
        m_nTrueFirst = handed->m_nTrueFirst;
        m_nTrueSecond = handed->m_nTrueSecond;
    } else {
        CRect client(0, 0, 0, 0);
        if (view->m_hWnd) view->GetClientRect(&client);
        const int w2 = client.Width() / 2, h2 = client.Height() / 2;
        const CTGraph* g = view->m_pGraph;
        // For a client area of 1200 x 800 the centre is at (500, 400), the first end at (500, 200)
        // and the second at (700, 400), a right angle with arms of 200 pixels.
        m_pCross->m_ptC = g->DeviceToWorld(w2 - w2 / 6, h2);
        m_pCross->m_ptA = g->DeviceToWorld(w2 - w2 / 6, h2 - w2 / 3);
        m_pCross->m_ptB = g->DeviceToWorld(w2 + w2 / 6, h2);
        // The true lengths start as the measured ones, so both factors start at about 100%.
        m_nTrueSecond = static_cast<int>(std::lround(GetDistance(m_pCross->m_ptC, m_pCross->m_ptB)));
        m_nTrueFirst = static_cast<int>(std::lround(GetDistance(m_pCross->m_ptC, m_pCross->m_ptA)));
    }
    kept.reset();

    if (view->m_hWnd) {
        if (!m_pBoxFont) {
            m_pBoxFont = std::make_unique<CFont>();
            m_pBoxFont->CreatePointFont(80, "Sans");
        }
        const CString tip = Text(kIdsTrueLength, "Set the true length in selected unit");
        const CString tip2 = Text(kIdsTrueLength2, "Set the true length in selected unit");
        m_pFirstBox = std::make_unique<CEdit>();
        m_pSecondBox = std::make_unique<CEdit>();
        m_pFirstBox->Create(WS_CHILD | WS_VISIBLE | ES_CENTER, CRect(0, 0, kBoxWidth, kBoxHeight), view,
                            kIdFirstArmBox);
        m_pSecondBox->Create(WS_CHILD | WS_VISIBLE | ES_CENTER, CRect(0, 0, kBoxWidth, kBoxHeight), view,
                             kIdSecondArmBox);
        for (CEdit* box : {m_pFirstBox.get(), m_pSecondBox.get()})
            if (box->m_hWnd) box->SetFont(m_pBoxFont.get());
        m_dTypedFirst = m_dTypedSecond = 0;
        m_pCross->CreateTipsFor(tip, tip2);
    }
    ComputeResult();
    if (view->m_hWnd) {
        CClientDC dc(view);
        // Drawn at once, so that the cross and its boxes are in place before the dialog below
        // opens.
        OnDraw(&dc, view);
    }
    // After a zoom detour the dialog's answers are already known, so it is not shown again.
    if (handed) return TRUE;

    CRasterDialogDoc dialogDoc(view->GetDocument());
    CDCallibrate dialog(&dialogDoc, view);
    if (dialog.DoModal() != IDOK) return FALSE;
    const CRect before = m_pCross->GetBoundRect();
    // Type 1 calibrates with one arm. The second end is folded onto the centre so that it no
    // longer widens the bounding box, which is why the old box was taken first.
    if (dialog.m_nType == 1) {
        m_pCross->m_bSimple = TRUE;
        m_pCross->m_ptB = m_pCross->m_ptC;
        if (m_pSecondBox && m_pSecondBox->m_hWnd) m_pSecondBox->ShowWindow(SW_HIDE);
    }
    // The scale or the unit may have changed: the result and the boxes anew.
    ComputeResult();
    CRect changed;
    changed.UnionRect(before, m_pCross->GetBoundRect());
    RepaintHere(view, changed);
    return TRUE;
}

void CRasCallibrate::End(CQentXPView* view, int* next) {
    CTool::End(view, next);
    if (!m_pCross) return;
    if (view && next && *next == kToolZoom) {
        // The hand-over is a bare tool object carrying the points, the mode and the true lengths,
        // without windows or a cross. World units keep them valid at another zoom.
        auto* kept = new CRasCallibrate;
        kept->m_ptKeptC = m_pCross->m_ptC;
        kept->m_ptKeptA = m_pCross->m_ptA;
        kept->m_ptKeptB = m_pCross->m_ptB;
        kept->m_bKeptSimple = m_pCross->m_bSimple;
        kept->m_nTrueFirst = m_nTrueFirst;
        kept->m_nTrueSecond = m_nTrueSecond;
        kept->m_bKept = TRUE;
        view->StoreHandOver(kept);
    }
    for (CEdit* box : {m_pFirstBox.get(), m_pSecondBox.get()})
        if (box && box->m_hWnd) box->ShowWindow(SW_HIDE);
    RepaintHere(view, m_pCross->GetBoundRect());
}

void CRasCallibrate::SetToolCursor() {
    if (m_pCross) m_pCross->SetToolCursor(this);
}

BOOL CRasCallibrate::OnLButtonDown(CQentXPView*, int x, int y, UINT flags) {
    return m_pCross ? m_pCross->OnLButtonDown(this, x, y, flags) : TRUE;
}

BOOL CRasCallibrate::OnLButtonUp(CQentXPView*, int x, int y, UINT flags) {
    return m_pCross ? m_pCross->OnLButtonUp(this, x, y, flags) : TRUE;
}

BOOL CRasCallibrate::OnContextMenu(CQentXPView* view, int, int, UINT, CMenu* menu) {
    EraseFeedback(view);
    InsertOnTop(menu, kCmdStartCalibration, Text(kIdsStartCalibration, "Start the calibration"));
    return TRUE;
}

BOOL CRasCallibrate::OnMouseMove(CQentXPView* view, int x, int y, UINT flags) {
    CTool::OnMouseMove(view, x, y, flags);
    return m_pCross ? m_pCross->OnMouseMove(this, x, y, flags) : TRUE;
}

void CRasCallibrate::OnDraw(CDC* dc, CQentXPView*) {
    if (m_pCross) m_pCross->Draw(dc);
}

BOOL CRasCallibrate::RelayEvent(MSG* msg) {
    if (!m_pCross || !msg) return TRUE;
    m_pCross->RelayEvent(msg);
    // Tab leaves a box for the other one (or the view with one box).
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_TAB) {
        CEdit* first = m_pFirstBox.get();
        CEdit* second = m_pSecondBox.get();
        if (first && second && (msg->hwnd == first->m_hWnd || msg->hwnd == second->m_hWnd)) {
            CWnd* to = msg->hwnd == first->m_hWnd ? static_cast<CWnd*>(second) : static_cast<CWnd*>(first);
            // With one arm the second box is hidden, so the focus goes to the view.
            if (IsSimple()) to = m_pOwner;
            if (to) to->SetFocus();
            // Blanks the message, so the Tab isn't handled a second time further on.
            msg->message = WM_NULL;
        }
    }
    return TRUE;
}

// Takes over what was typed in one box. Text that gives no positive, finite length in range leaves
// the old length, and the box is rewritten either way, so it shows the value in force.
void CRasCallibrate::ReadLength(int arm) {
    CEdit* box = GetBox(arm);
    if (!box || !box->m_hWnd) return;
    CString text;
    box->GetWindowText(text);
    double t = 0;
    ParseLengthText(t, text, FALSE, "mm");
    int& trueLength = arm ? m_nTrueSecond : m_nTrueFirst;
    if (std::isfinite(t) && t > 0) {
        // From the user's unit to world units: 2.5 in a unit of 10 mm gives 250000 at page scale 1
        // and 125000 at scale 2.
        const double world = t * 10000 / PageScale() * MillimetresPerUnit(Unit());
        // Keeps the rounded value at 1 or more and within an int.
        if (world >= 1 && world < 2147483647.0) {
            (arm ? m_dTypedSecond : m_dTypedFirst) = t;
            trueLength = static_cast<int>(std::lround(world));
        }
    }
    box->SetWindowText(LengthText(trueLength));
    ComputeResult();
}

// Derives the factors, the new pixel size and the balloon text from the arms and the true lengths.
// It must run after a change to any of them, and does nothing before the cross exists.
void CRasCallibrate::ComputeResult() {
    if (!m_pCross) return;
    const CPoint c = m_pCross->m_ptC, a = m_pCross->m_ptA, b = m_pCross->m_ptB;
    if (m_pCross->m_bSimple) {
        // One arm gives one factor for both axes: 200000 measured and 210000 true make 1.05. An
        // arm without length changes nothing.
        const double measured = GetDistance(c, a);
        m_dFx = m_dFy = measured >= kTiny ? m_nTrueFirst / measured : 1.0;
    } else {
        // Where the ends would lie if the arms had their true lengths in the same directions. The
        // factors compare the extents along each axis, so slanted arms count for both.
        const CPoint tb = GetPolarPoint(c, GetAngle(c, b), m_nTrueSecond);
        const CPoint ta = GetPolarPoint(c, GetAngle(c, a), m_nTrueFirst);
        auto factor = [](double measuredA, double trueA, double measuredB, double trueB) {
            auto ratio = [](double n, double d) { return n < kTiny || d < kTiny ? 0.0 : n / d; };
            const double gA = ratio(trueA, measuredA), gB = ratio(trueB, measuredB);
            double f;
            // An arm with no extent along this axis has ratio 0, so the sum is simply the other
            // arm's ratio.
            if (gA < kTiny || gB < kTiny) {
                f = gA + gB;
            } else {
                // With both arms usable, the longer one weighs more. Extents of 100 measured and
                // 110 true against 300 and 300 have weights 105 and 300, giving 105/405 * 1.1 +
                // 300/405 * 1.0, about 1.026.
                const double wA = (measuredA + trueA) / 2, wB = (measuredB + trueB) / 2;
                f = wA / (wA + wB) * gA + wB / (wA + wB) * gB;
            }
            // No arm along the axis: the axis keeps its size.
            return f < kTiny ? 1.0 : f;
        };
        m_dFx = factor(std::abs(a.x - c.x), std::abs(ta.x - c.x), std::abs(b.x - c.x), std::abs(tb.x - c.x));
        m_dFy = factor(std::abs(a.y - c.y), std::abs(ta.y - c.y), std::abs(b.y - c.y), std::abs(tb.y - c.y));
    }
    CQentXPDoc* doc = m_pOwner ? m_pOwner->GetDocument() : nullptr;
    CTRaster* raster = doc ? doc->m_pRaster : nullptr;
    const CSize size = raster ? raster->GetSize() : CSize(0, 0);
    const int dpi = raster && raster->GetDpi() > 0 ? raster->GetDpi() : 0;
    m_szNew = CalibratedSize(size, m_dFx, m_dFy);
    const CString unit = GetRasterDialogsHost().GetUnit();
    auto length = [&](int pixels) {
        // Pixels to millimetres: 600 pixels at 300 dpi are 50.8 mm. A dash stands in when the
        // resolution is unknown.
        return dpi ? FormatLength(pixels / double(dpi) * 25.4, 1, TRUE, "", "", -1, unit) : CString("-");
    };
    CString text;
    // The string is the format, so a translation must keep the fields in this order: two numbers,
    // two strings, two integers.
    text.Format(Text(kIdsCalibrationResult,
                     "Adjustment in X: %.1lf%%\nAdjustment in Y: %.1lf%%\nNew document size:\n"
                     "    Width: %s\n    Height: %s\nNew raster size:\n    Width: %d pixels\n"
                     "    Height: %d pixels"),
                m_dFx * 100, m_dFy * 100, length(m_szNew.cx).GetString(), length(m_szNew.cy).GetString(), m_szNew.cx,
                m_szNew.cy);
    m_pCross->m_balloon.SetText(text);
}

BOOL CRasCallibrate::RunCalibration(CQentXPView* view) {
    CTRaster* raster = EditableRaster(view);
    if (!raster) return FALSE;
    // Recomputed here so that the size matches the raster and lengths of this moment.
    ComputeResult();
    return CalibrateRaster(raster, m_szNew);
}

CSize CalibratedSize(CSize size, double fx, double fy) {
    auto scaled = [](int n, double f) {
        const double v = n * f + 0.5;
        if (!(v >= 1)) return 1;
        return v >= 2147483647.0 ? 2147483647 : static_cast<int>(v);
    };
    return CSize(scaled(size.cx, fx), scaled(size.cy, fy));
}

BOOL CalibrateRaster(CTRaster* raster, CSize size) {
    if (!raster || !raster->IsLoaded()) return FALSE;
    // Made before the size is compared, so a calibration that changes nothing also creates a
    // record and returns TRUE.
    new CUndoRasEdit(raster, nullptr);
    if (size == raster->GetSize()) return TRUE;
    return raster->Resize(size.cx, size.cy, IMG_SIZE_RESAMPLE) >= 0;
}
