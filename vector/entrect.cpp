// The rectangle.
#include "vector/entrect.h"

#include <algorithm>

#include "vector/curvecommon.h"
#include "platform/gdi/dc.h"
#include "raster/geometry.h"
#include "common/jvalue.h"
#include "common/lengthfmt.h"
#include "platform/gdi/region.h"
#include "vector/tgraph.h"
#include "vector/turnedbox.h"
#include "vector/vdb.h"
#include "vector/vecexport.h"
#include "vector/vglobals.h"

// Keeps a rectangle as an unturned box plus a rotation and works out the turned corners afresh
// whenever it draws, hit-tests, exports or measures. During a corner drag ConstrainOrtho arms
// m_nSquare, DrawMoveFeedback stores the corners from DraggedCorners in m_aFeedback, and MoveBy
// turns those corners back into a box. Draw and HitTest drop the stored shape once past their
// first checks, so MoveBy has to come before them. The editing methods record undo before they
// touch the coordinates and grow the extent afterwards.
IMPLEMENT_SERIAL(CEntityRect, CObject, 1)
MORVALEN_ENTITY_KIND(CEntityRect, ENT_RECT)

using namespace curves;

namespace {
// The added 4 lifts the negative remainders of C++ into 0..3: Wrap(-1) is (-1 + 4) % 4 = 3.
// Callers can step back from index 0 without a check.
int Wrap(int i) { return ((i % 4) + 4) % 4; }

// Inside the polygon by the scan rule of an alternate-fill region.
bool InsidePolygon(const CPoint pts[4], CPoint p) {
    POINT q[4];
    for (int i = 0; i < 4; ++i) q[i] = pts[i];
    return morvalen::gdi::PointInPolygonRow(q, 4, ALTERNATE, p.x, p.y);
}
}  // namespace

CEntityRect::CEntityRect() { m_pStartCorner = m_pEndCorner = nullptr; }

CEntityRect::CEntityRect(int x1, int y1, int x2, int y2, int fillMode, COLORREF color, int layer, COLORREF fillColor)
    : m_x1(x1), m_y1(y1), m_x2(x2), m_y2(y2) {
    m_nFillMode = fillMode;
    m_crColor = color;
    m_nLayer = static_cast<WORD>(layer);
    m_crFill = fillColor;
    m_pStartCorner = m_pEndCorner = nullptr;
}

// Serialize calls this after loading, so that a loaded rectangle starts unselected, with no
// grabbed grip and no pending drag shape.
void CEntityRect::ClearState() {
    m_bSelected = FALSE;
    m_nGrabbedGrip = 0;
    m_pStartCorner = m_pEndCorner = nullptr;
    m_nSquare = 0;
    ForgetFeedback();
}

void CEntityRect::ForgetFeedback() {
    m_bSaved = FALSE;
    m_rcSaved.SetRectEmpty();
}

// k counts from 1, and Wrap takes values outside 1..4 too: 0 gives corner 4 and 5 gives corner 1.
CPoint CEntityRect::GetCorner(int k) const {
    return TurnedRect::Corner(m_x1, m_y1, m_x2, m_y2, m_nRotation, Wrap(k - 1));
}

void CEntityRect::GetCorners(CPoint c[4]) const { TurnedRect::Corners(m_x1, m_y1, m_x2, m_y2, m_nRotation, c); }

void CEntityRect::DraggedCorners(int dx, int dy, CPoint out[4]) const {
    GetCorners(out);
    const int g = m_nGrabbedGrip;
    // The grabbed corner follows the pointer, the opposite one stays, and the
    // two sides through the fixed corner keep their lines.
    TurnedRect::DragCorner(out, g, dx, dy);
    // Without a grabbed corner DragCorner has shifted the four corners together, so the sides kept
    // their lengths and there is nothing to square.
    if (g < 1 || g > 4 || !m_nSquare) return;
    const int k = g - 1, o = Wrap(k + 2);
    // A square: the shorter side through the fixed corner stays and sets the
    // length of the other two sides.
    const int n1 = Wrap(o + 1), n2 = Wrap(o - 1);
    // Example: corner 1 is dragged, so o is corner 3, n1 corner 4 and n2 corner 2. With l1 = 3000
    // and l2 = 5000 the side to corner 4 stays, and corners 1 and 2 move in until their sides are
    // 3000 long.
    const double l1 = GetDistance(out[o], out[n1]), l2 = GetDistance(out[o], out[n2]);
    bool keepN1;
    if (l1 < l2)
        keepN1 = true;
    else if (l2 < l1)
        keepN1 = false;
    else
        keepN1 = (o % 2) == 1;  // equal: the side parallel to corner 1 -> corner 4 stays
    const double s = std::min(l1, l2);
    const int kept = keepN1 ? n1 : n2, other = keepN1 ? n2 : n1;
    // The new corner is measured along the old direction from the kept neighbour, so out[k] must
    // still hold the dragged position when GetAngle reads it.
    out[k] = GetPolarPoint(out[kept], GetAngle(out[kept], out[k]), s);
    out[other] = GetPolarPoint(out[o], GetAngle(out[o], out[other]), s);
}

BOOL CEntityRect::Draw(CTGraph* g) {
    if (!IsSelectable(m_nLayer, 0)) return FALSE;
    // A redraw ends the drag even when g is null, so a later MoveBy goes by its arguments again.
    // On a layer that is not selectable the method has already returned and the drag state stays.
    m_nSquare = 0;
    ForgetFeedback();
    if (!g) return TRUE;
    CPoint c[4];
    GetCorners(c);
    CPen* pen = nullptr;
    CBrush* brush = nullptr;
    SelectDrawTools(g, pen, brush);
    if (g->m_pDC) {
        POINT dev[4];
        for (int i = 0; i < 4; ++i) dev[i] = g->WorldToDevice(c[i]);
        g->m_pDC->Polygon(dev, 4);
    }
    RestoreDrawTools(g, pen, brush);
    if (m_bSelected) TurnedRect::DrawGrips(this, g, c);
    return TRUE;
}

BOOL CEntityRect::DrawMoveFeedback(CTGraph* g, int dx, int dy) {
    CPoint f[4];
    DraggedCorners(dx, dy, f);
    TurnedRect::Outline(g, f);
    m_bSaved = TRUE;
    m_rcSaved.SetRect(m_x1, m_y1, m_x2, m_y2);
    for (int i = 0; i < 4; ++i) m_aFeedback[i] = f[i];
    // DraggedCorners squares on any nonzero value, so one request covers two feedbacks: 2 squares
    // and drops to 1, 1 squares and drops to 0, and the third is free unless ConstrainOrtho asks
    // again. The countdown must follow the DraggedCorners call.
    m_nSquare = m_nSquare == 2 ? 1 : 0;
    return TRUE;
}

BOOL CEntityRect::DrawRotateFeedback(CTGraph* g, int cx, int cy, double angle) {
    CPoint c[4];
    GetCorners(c);
    TurnedRect::TurnedOutline(g, c, cx, cy, angle);
    return TRUE;
}

void CEntityRect::ConstrainOrtho(RECT& s) {
    // With a corner grabbed the segment is left as it is, because the constraint is applied later
    // to the corners by DraggedCorners.
    if (m_nGrabbedGrip >= 1 && m_nGrabbedGrip <= 4) {
        m_nSquare = 2;
        return;
    }
    CEntity::ConstrainOrtho(s);
    m_nSquare = 0;
}

DWORD CEntityRect::HitTest(int x, int y, int tol, CTGraph* g) {
    if (!g) return 0xFFFFFFFFu;
    m_nSquare = 0;
    ForgetFeedback();
    // r is half the thickness of the band around the outline that counts as an edge hit. A line
    // width of 2 adds 2000 to the tolerance reach.
    const double r = static_cast<double>(m_nLineWidth) * 1000 + static_cast<double>(tol) * Upp(m_pVdb);
    CPoint c[4], outer[4], inner[4], dev[4];
    GetCorners(c);
    // Each corner moves out along its diagonal, away from the opposite corner, so the sides of a
    // square shift by about 0.7 r.
    for (int k = 0; k < 4; ++k) outer[k] = GetPolarPoint(c[k], GetAngle(c[Wrap(k + 2)], c[k]), r);
    const CPoint p(x, y);
    const CPoint pd = g->WorldToDevice(p);
    for (int k = 0; k < 4; ++k) dev[k] = g->WorldToDevice(outer[k]);
    if (!InsidePolygon(dev, pd)) return 0xFFFFFFFFu;
    TurnedRect::MarkHit(this);
    // Going back 2 r from the outer corner passes the true corner and ends r inside it. A point
    // inside outer but not inside inner lies on the edge band.
    for (int k = 0; k < 4; ++k) inner[k] = GetPolarPoint(outer[k], GetAngle(outer[k], outer[Wrap(k + 2)]), 2 * r);
    for (int k = 0; k < 4; ++k) dev[k] = g->WorldToDevice(inner[k]);
    if (InsidePolygon(dev, pd)) return 99999999;
    const int ri = SatD(r);
    TurnedRect::SnapToNearest(this, p, c, 4, ri);
    // The upper limit is one below 99999999, so an edge hit cannot be mistaken for the interior
    // result above.
    return static_cast<DWORD>(std::clamp(ri, 0, 99999998));
}

BOOL CEntityRect::HitGrip(int x, int y, int tol) {
    CPoint c[4];
    GetCorners(c);
    return TurnedRect::HitGripPoints(this, c, x, y, tol);
}

RECT* CEntityRect::GetBoundRect(RECT* pRect, int margin) {
    CPoint c[4];
    GetCorners(c);
    *pRect = TurnedRect::Bounds(c);
    TurnedRect::GrowForGrips(*pRect, this, margin, 1000000000LL);
    return pRect;
}

void CEntityRect::SetSelected(int flag) { SetSelectedShared(flag); }

POINT* CEntityRect::GetSnapPoint(POINT* p) {
    *p = m_ptSnap;
    return p;
}

BOOL CEntityRect::MoveBy(int dx, int dy) {
    // Undo is recorded first, while the old box is still in place.
    RecordUndo();
    if (!m_bSaved)
        TurnedRect::ShiftBox(m_x1, m_y1, m_x2, m_y2, dx, dy);
    else  // the shape shown last, its corners 1 and 3 turned back about their middle
        TurnedRect::FromCorners(m_aFeedback[0], m_aFeedback[2], m_nRotation, m_x1, m_y1, m_x2, m_y2);
    GrowExtent(this);
    return TRUE;
}

BOOL CEntityRect::Rotate(int cx, int cy, double angle) {
    RecordUndo();
    TurnedRect::TurnCentre(m_x1, m_y1, m_x2, m_y2, cx, cy, angle);
    // The box was moved without being turned; the change of direction goes into m_nRotation alone.
    m_nRotation = TurnedRect::TurnRotation(m_nRotation, angle);
    GrowExtent(this);
    return TRUE;
}

BOOL CEntityRect::Scale(int ox, int oy, double fx, double fy) {
    RecordUndo();
    // The factors act on the unturned box and the rotation stays, so unequal factors stretch the
    // sides along their own directions and the shape remains a rectangle.
    const CPoint a = ScalePoint(CPoint(m_x1, m_y1), ox, oy, fx, fy);
    const CPoint b = ScalePoint(CPoint(m_x2, m_y2), ox, oy, fx, fy);
    m_x1 = a.x;
    m_y1 = a.y;
    m_x2 = b.x;
    m_y2 = b.y;
    GrowExtent(this);
    return TRUE;
}

POINT* CEntityRect::GetStartPoint(POINT* p) {
    *p = GetCorner(1);
    return p;
}
// This is corner 2, between the corners given as start and end, and not the middle of a side or of
// the box.
POINT* CEntityRect::GetMidPoint(POINT* p) {
    *p = GetCorner(2);
    return p;
}
POINT* CEntityRect::GetEndPoint(POINT* p) {
    *p = GetCorner(3);
    return p;
}

BOOL CEntityRect::ExportTo(CVecExport* x) {
    if (!x) return TRUE;
    // Fill mode -2 exports in the line colour, other modes in the fill colour.
    const COLORREF c = m_nFillMode == -2 ? m_crColor : m_crFill;
    CPoint k[4];
    GetCorners(k);
    if (!x->BeginPolyline(TRUE, FALSE, nullptr, c, m_nLayer)) return FALSE;
    for (int i = 0; i < 4; ++i) {
        const CPoint& a = k[i];
        // The modulo closes the outline: the fourth line runs from corner 4 back to corner 1.
        const CPoint& b = k[(i + 1) % 4];
        if (!x->Line(a.x, a.y, b.x, b.y, c, m_nLayer)) return FALSE;
    }
    return x->EndPolyline();
}

CEntity* CEntityRect::Clone() { return (new CEntityRect())->CopyFrom(this); }

CEntity* CEntityRect::CopyFrom(CEntity* pSource) {
    // Geometry and drag state are copied when the source is another rectangle; CopyBase below runs
    // for other sources too. A copy taken during a drag carries the kept corners, so its MoveBy
    // applies the same shape.
    if (auto* s = dynamic_cast<CEntityRect*>(pSource); s && s != this) {
        m_x1 = s->m_x1;
        m_y1 = s->m_y1;
        m_x2 = s->m_x2;
        m_y2 = s->m_y2;
        m_nRotation = s->m_nRotation;
        m_nGrabbedGrip = s->m_nGrabbedGrip;
        m_ptSnap = s->m_ptSnap;
        m_bSaved = s->m_bSaved;
        m_rcSaved = s->m_rcSaved;
        for (int i = 0; i < 4; ++i) m_aFeedback[i] = s->m_aFeedback[i];
    }
    CopyBase(pSource);
    return this;
}

void CEntityRect::GetDescription(CString& text, double scale) {
    RECT r;
    GetBoundRect(&r, 0);
    CPoint c[4];
    GetCorners(c);
    const int unit = GetVectorHost().GetDefUnit();
    const CString programUnit = GetVectorHost().GetUnit();
    auto fmt = [&](double v, LPCTSTR suffix) { return FormatLength(v, 2, TRUE, "", suffix, unit, programUnit); };
    // Width and height are those of the upright bounds of the turned shape, not its side lengths.
    // The division is on integers, so an extent of 125999 counts as 12 before scaling.
    const CString w = fmt(static_cast<double>((static_cast<long long>(r.right) - r.left) / 10000) * scale, "");
    const CString h = fmt(static_cast<double>((static_cast<long long>(r.bottom) - r.top) / 10000) * scale, "");
    const CString l = fmt(GetPolylineLength(c, 4, TRUE) / 10000.0 * scale, "");
    // The divisors 1000000 and 100 together make 10000 squared. A box of 100000 by 50000 gives
    // 5000, then 50, before the division for the unit.
    const CString a = fmt(GetPolygonArea(c, 4) / 1000000.0 * scale * scale / 100 / MillimetresPerUnit(unit), "\xC2\xB2");
    const CString format = VecLoadString(61454, "Object type: %s\nLayer: %s") +
                           VecLoadString(61455, "\nWidth: %s\nHeight: %s") + VecLoadString(61458, "\nPerimeter: %s") +
                           VecLoadString(61459, "\nArea: %s");
    // The values fill the format in order, so this list must follow the order of the joined
    // strings.
    text = FillFormat(format, {VecLoadString(61463, "Rectangle"), LayerName(this), w, h, l, a});
}

int CEntityRect::GetPoints(CArray<CPoint, CPoint>& points) {
    // The corners are appended to whatever points already holds; the result counts the added ones.
    for (int k = 1; k <= 4; ++k) points.Add(GetCorner(k));
    return 4;
}

void CEntityRect::Serialize(CArchive& ar) {
    CEntity::Serialize(ar);
    if (ar.IsStoring()) {
        WritePointBlock(ar, CPoint(m_x1, m_y1));
        WritePointBlock(ar, CPoint(m_x2, m_y2));
        ar << m_nRotation;
        return;
    }
    const CPoint a = ReadPointBlock(ar), b = ReadPointBlock(ar);
    int rotation = 0;
    // Data from schema versions below 40 holds no rotation and has colour, fill mode, fill colour
    // and layer after the two points. Reading these fields in another order would put the archive
    // out of step.
    if (g_nSchemaVersion >= 40) {
        ar >> rotation;
    } else {
        int color, fillMode, fill;
        WORD layer;
        ar >> color >> fillMode >> fill >> layer;
        m_crColor = static_cast<COLORREF>(color);
        m_nFillMode = fillMode;
        m_crFill = static_cast<COLORREF>(fill);
        m_nLayer = layer;
    }
    m_x1 = a.x;
    m_y1 = a.y;
    m_x2 = b.x;
    m_y2 = b.y;
    m_nRotation = rotation;
    ClearState();
}

BOOL CEntityRect::WriteJson(CJObject* o, BOOL asAttribute) {
    TurnedRect::WriteJsonHead(this, o, asAttribute, ENT_RECT, m_x1, m_y1, m_x2, m_y2);
    // The stored angle runs the other way round: rotation 900 is written as 2700, and ReadJson
    // turns it back with the same function.
    JsonSetNumber(o, "angle", static_cast<double>(TurnedRect::JsonAngleOf(m_nRotation)));
    return TRUE;
}

BOOL CEntityRect::ReadJson(CJObject* o) {
    if (!CEntity::ReadJson(o)) return FALSE;
    CArray<CPoint, CPoint> pts;
    JsonReadPoints(o, pts);
    // Without both corners the rectangle keeps its geometry.
    if (pts.GetSize() < 2) return FALSE;
    TurnedRect::SortBox(pts[0], pts[1], m_x1, m_y1, m_x2, m_y2);
    int angle = 0;
    // A missing angle leaves the present rotation alone.
    if (JsonGetInt(o, "angle", angle)) m_nRotation = SatI(TurnedRect::JsonAngleOf(angle));
    return TRUE;
}

BOOL CEntityRect::WriteProps(const CString& section, BOOL asAttribute) {
    CQZVdb* vdb =
            TurnedRect::WritePropsHead(this, section, asAttribute, ENT_RECT, CPoint(m_x1, m_y1), CPoint(m_x2, m_y2));
    if (!vdb) return FALSE;
    // Prop2 is the rotation here, whereas the symbol entity keeps its symbol number there and its
    // rotation in Prop3.
    vdb->WriteValue("Prop2", m_nRotation);
    return TRUE;
}

BOOL CEntityRect::ReadProps(const CString& section) {
    CPoint a, b;
    CQZVdb* vdb = TurnedRect::ReadPropsHead(this, section, a, b);
    if (!vdb) return FALSE;
    m_x1 = a.x;
    m_y1 = a.y;
    m_x2 = b.x;
    m_y2 = b.y;
    m_nRotation = vdb->ReadInt("Prop2", 0);
    m_pStartCorner = m_pEndCorner = nullptr;
    return TRUE;
}
