// The three-point arc.
#include "vector/entarc.h"

#include <algorithm>
#include <cmath>

#include "vector/curvecommon.h"
#include "vector/curvemath.h"
#include "vector/entpoly.h"
#include "raster/geometry.h"
#include "common/jvalue.h"
#include "common/lengthfmt.h"
#include "vector/tgraph.h"
#include "vector/vdb.h"
#include "vector/vecexport.h"
#include "vector/vglobals.h"

// Keeps a circular arc through three points and covers its drawing, hit tests, grips, edits,
// splitting, export and storage. The three points are the master data: Recompute derives centre,
// radius, angles and direction from them after an edit or a load, and drawing, hit tests and
// bounds read those derived values. HitTest and HitGrip leave a snap point and a grabbed grip
// behind; moving, its feedback and the ortho constraint read the grip, and SplitAtSnapPoint reads
// the snap point, so a hit has to come first. Angle ranges are measured with growing angles, and a
// falling arc is handled as the same range seen from its end.
IMPLEMENT_SERIAL(CEntityArc, CObject, 1)
MORVALEN_ENTITY_KIND(CEntityArc, ENT_ARC)

using namespace curves;

namespace {
constexpr double kPi = 3.14159265358979323846;

// The angle travelled from a to b with growing angles.
double Travel(double from, double to) {
    // GetAngleDiff gives the smaller angle and does not say which way to turn, so the code adds it
    // to the start and compares. From 0 to 3pi/2 it is pi/2, which misses the target, so the
    // travel is 2pi - pi/2 = 3pi/2. Equal angles give 0, not a full turn.
    const double e = GetAngleDiff(from, to);
    return GetAngleDiff(from + e, to) > 0.01 ? 2 * kPi - e : e;
}
}  // namespace

CEntityArc::CEntityArc() { m_nStartGrip = m_nEndGrip = 1; }

CEntityArc::CEntityArc(int sx, int sy, CPoint through, int ex, int ey, COLORREF color, int layer)
    : m_ptStart(sx, sy), m_ptThrough(through), m_ptEnd(ex, ey) {
    m_crColor = color;
    m_nLayer = static_cast<WORD>(layer);
    m_nStartGrip = m_nEndGrip = 1;
    Recompute();
}

// The through point goes opposite the start because Recompute takes the middle of the two as the
// centre of a circle. The given centre and radius stay as passed until Recompute runs.
CEntityArc::CEntityArc(int sx, int sy, int cx, int cy, int radius, COLORREF color, int layer)
    : m_ptStart(sx, sy), m_ptEnd(sx, sy), m_ptCentre(cx, cy), m_nRadius(radius), m_nDirection(2) {
    m_crColor = color;
    m_nLayer = static_cast<WORD>(layer);
    m_nStartGrip = m_nEndGrip = 1;
    const double a = GetAngle(m_ptCentre, m_ptStart);
    m_ptThrough = GetPolarPoint(m_ptCentre, a + kPi, radius);
    m_dStartAngle = a;
    m_dEndAngle = a + 2 * kPi;
    // Brings the end angle back into one turn: a start at pi/2 gives 5pi/2 and drops to pi/2,
    // while a start at 0 keeps 2pi.
    if (m_dEndAngle > 2 * kPi) m_dEndAngle -= 2 * kPi;
}

void CEntityArc::Recompute() {
    if (m_ptStart == m_ptEnd) {
        // A full circle: the through point lies opposite the start, so the
        // centre is their middle (three-point geometry has no circle here).
        m_ptCentre = CPoint(SatI((static_cast<long long>(m_ptStart.x) + m_ptThrough.x) / 2),
                            SatI((static_cast<long long>(m_ptStart.y) + m_ptThrough.y) / 2));
        // A circle can run either way, so a 1 left by Reverse survives; the initial 0 becomes 2.
        if (m_nDirection != 1) m_nDirection = 2;
        m_dStartAngle = m_dEndAngle = GetAngle(m_ptCentre, m_ptStart);
        m_nRadius = SatD(std::trunc(GetDistance(m_ptCentre, m_ptStart)));
        return;
    }
    // This call fills in the centre as well as returning the direction, so it must precede the
    // angles and radius, which are measured from that centre.
    m_nDirection = ArcSweepPoints(m_ptStart, m_ptThrough, m_ptEnd, m_ptCentre);
    m_dStartAngle = GetAngle(m_ptCentre, m_ptStart);
    m_dEndAngle = GetAngle(m_ptCentre, m_ptEnd);
    m_nRadius = SatD(std::trunc(GetDistance(m_ptCentre, m_ptStart)));
}

void CEntityArc::ClearState() {
    m_bSelected = FALSE;
    m_nGrabbedGrip = 0;
    m_nStartGrip = m_nEndGrip = 1;
}

// Swaps the ends of a falling arc, so callers test angles one way round. Falling from pi/2 to 0
// yields m = 0 and o = pi/2. A travel across angle 0 shows as m greater than o.
void CEntityArc::Window(double& m, double& o) const {
    m = m_nDirection == 2 ? m_dStartAngle : m_dEndAngle;
    o = m_nDirection == 2 ? m_dEndAngle : m_dStartAngle;
}

double CEntityArc::GetSweepAngle() const {
    const double a = GetAngle(m_ptCentre, m_ptStart), b = GetAngle(m_ptCentre, m_ptEnd);
    return m_nDirection == 2 ? Travel(a, b) : -Travel(b, a);
}

// t runs from 0 at the start to 1 at the end. A falling arc is walked from its end, hence 1 - t:
// from pi/2 down to 0, t = 0.25 becomes 0.75 and lands on 3pi/8. The angles are measured from the
// points, so SplitAtSnapPoint can use temporary arcs whose stored angles are not set.
CPoint CEntityArc::GetPointAt(double t) const {
    const double a = GetAngle(m_ptCentre, m_ptStart), b = GetAngle(m_ptCentre, m_ptEnd);
    const double f = m_nDirection == 2 ? a : b;
    const double s = m_nDirection == 2 ? Travel(a, b) : Travel(b, a);
    const double tt = m_nDirection == 2 ? t : 1 - t;
    return GetPolarPoint(m_ptCentre, f + tt * s, m_nRadius);
}

BOOL CEntityArc::Draw(CTGraph* g) {
    // A null graph turns the call into a plain test of whether the layer lets the arc be shown.
    if (!IsSelectable(m_nLayer, 0)) return FALSE;
    if (!g) return TRUE;
    CPen* pen = nullptr;
    CBrush* brush = nullptr;
    SelectDrawTools(g, pen, brush);
    g->WArcPolyline(m_ptCentre.x, m_ptCentre.y, m_nRadius, m_ptStart.x, m_ptStart.y, m_ptEnd.x, m_ptEnd.y, m_nDirection,
                    Upp(m_pVdb));
    RestoreDrawTools(g, pen, brush);
    if (m_bSelected) {
        CTGraph copy(*g);
        DrawGrip(&copy, m_ptStart.x, m_ptStart.y, m_nStartGrip + (m_nGrabbedGrip == 1 ? 8 : 0));
        DrawGrip(&copy, m_ptThrough.x, m_ptThrough.y, 4);
        DrawGrip(&copy, m_ptEnd.x, m_ptEnd.y, m_nEndGrip + (m_nGrabbedGrip == 3 ? 8 : 0));
    }
    return TRUE;
}

namespace {
// Works from the points passed in, so trial positions can be shown without changing the entity.
void StrokeArc(CTGraph* g, CPoint s, CPoint t, CPoint e, double upp) {
    CPoint c;
    const int dir = ArcSweepPoints(s, t, e, c);
    g->WArcPolyline(c.x, c.y, SatD(std::trunc(GetDistance(c, s))), s.x, s.y, e.x, e.y, dir, upp);
}
}  // namespace

BOOL CEntityArc::DrawMoveFeedback(CTGraph* g, int dx, int dy) {
    CPoint s = m_ptStart, t = m_ptThrough, e = m_ptEnd;
    const int gg = m_nGrabbedGrip;
    // Grip 1, 2 or 3 moves that point alone; 0 and -1 move the whole arc. MoveBy applies the same
    // rule, and the two must stay in step or the result would differ from the preview.
    if (gg == 1 || gg < 1 || gg > 3) s = Shift(s, dx, dy);
    if (gg == 2 || gg < 1 || gg > 3) t = Shift(t, dx, dy);
    if (gg == 3 || gg < 1 || gg > 3) e = Shift(e, dx, dy);
    StrokeArc(g, s, t, e, Upp(m_pVdb));
    return TRUE;
}

BOOL CEntityArc::DrawRotateFeedback(CTGraph* g, int cx, int cy, double angle) {
    StrokeArc(g, Turn(m_ptStart, cx, cy, angle), Turn(m_ptThrough, cx, cy, angle), Turn(m_ptEnd, cx, cy, angle),
              Upp(m_pVdb));
    return TRUE;
}

void CEntityArc::ConstrainOrtho(RECT& s) {
    if (m_nGrabbedGrip == 1 || m_nGrabbedGrip == 3) {
        // A dragged end stays on the present circle: the cursor is pulled along its ray from the
        // centre. With centre (0, 0) and start (100, 0), a cursor at (0, 250) becomes (0, 100).
        const CPoint p = GetPolarPoint(m_ptCentre, GetAngle(m_ptCentre, CPoint(s.right, s.bottom)),
                                       GetDistance(m_ptCentre, m_ptStart));
        s.right = p.x;
        s.bottom = p.y;
        return;
    }
    if (m_nGrabbedGrip == 2) return;
    CEntity::ConstrainOrtho(s);
}

DWORD CEntityArc::HitTest(int x, int y, int tol, CTGraph* g) {
    // World units per pixel. Without a graph the tolerance and the result count in world units.
    const long long u = g ? UppInt(m_pVdb) : 1;
    const long long T = static_cast<long long>(tol) * u;
    const CPoint p(x, y);
    const long long d = static_cast<long long>(std::trunc(GetDistance(m_ptCentre, p)));
    const long long off = std::llabs(d - m_nRadius);
    if (off > T) return 0xFFFFFFFFu;
    const double l = GetAngle(m_ptCentre, p);
    double m, o;
    Window(m, o);
    // The tolerance as an angle, so a point just past an end still counts: T = 50 at radius 1000
    // gives 0.05. The check avoids dividing by a zero radius.
    const double tau = m_nRadius > 0 ? static_cast<double>(T) / m_nRadius : 0;
    // Covers a plain range, a range across angle 0, and a full circle, whose ends coincide. With m
    // = 3pi/2 and o = pi/2, a point at angle 0.1 fails the first part and passes the second
    // through l < o + tau.
    const bool on = (o > m && m - tau < l && l < o + tau) || (o < m && (l > m - tau || l < o + tau)) ||
                    GetAngleDiff(m, o) < 0.001;
    if (!on) return 0xFFFFFFFFu;
    const int t = SatI(T);
    // With a graph, an end within tolerance takes the snap; otherwise the point is projected onto
    // the circle along its ray.
    if (g && PointNearPoint(p, m_ptStart, t))
        m_ptSnap = m_ptStart;
    else if (g && PointNearPoint(p, m_ptEnd, t))
        m_ptSnap = m_ptEnd;
    else
        m_ptSnap = GetPolarPoint(m_ptCentre, GetAngle(m_ptCentre, p), m_nRadius);
    // Marks a hit on the body, so a following MoveBy moves the whole arc.
    m_nGrabbedGrip = -1;
    if (m_pVdb) {
        m_pVdb->m_ptSnap = m_ptSnap;
        m_pVdb->m_bVertexSnap = (m_ptSnap == m_ptStart || m_ptSnap == m_ptEnd) ? 1 : 0;
        m_pVdb->m_pCurrentEntity = this;
        const double gdir = m_nDirection == 2 ? GetAngle(m_ptSnap, m_ptCentre) : GetAngle(m_ptCentre, m_ptSnap);
        m_pVdb->m_dMeasured = GetAngleDiff(gdir + kPi / 2, 0);
    }
    // The cap keeps a hit distinct from 0xFFFFFFFF, which means a miss.
    return static_cast<DWORD>(std::min<long long>(off / u, 99999998));
}

BOOL CEntityArc::HitGrip(int x, int y, int tol) {
    const int pix = UppInt(m_pVdb);
    // The reach is wider once a grip is grabbed: tolerance 3 at 10 units per pixel gives (4 + 3) *
    // 10 = 70 instead of 50.
    const int d = tol == -1 ? -1 : SatI((static_cast<long long>(m_nGrabbedGrip > 0 ? 4 : 2) + tol) * pix);
    const CPoint p(x, y);
    int grip = 0, snap = 0;
    CPoint at;
    // The order settles ties: on a full circle start and end coincide, so grip 1 is grabbed there
    // and never 3.
    if (PointNearPoint(p, m_ptStart, d))
        grip = 1, snap = 1, at = m_ptStart;
    else if (PointNearPoint(p, m_ptThrough, d))
        grip = 2, snap = 0, at = m_ptThrough;
    else if (PointNearPoint(p, m_ptEnd, d))
        grip = 3, snap = 1, at = m_ptEnd;
    if (grip) {
        m_ptSnap = at;
        m_nGrabbedGrip = grip;
        if (m_pVdb) {
            m_pVdb->m_ptSnap = at;
            m_pVdb->m_bVertexSnap = snap;
            m_pVdb->m_pCurrentEntity = this;
        }
        return TRUE;
    }
    if (m_nGrabbedGrip != 0) m_nGrabbedGrip = -1;
    if (m_pVdb) m_pVdb->m_bVertexSnap = 0;
    return FALSE;
}

RECT* CEntityArc::GetBoundRect(RECT* pRect, int margin) {
    const long long pix = UppInt(m_pVdb);
    const long long g = !m_bSelected ? 0 : (m_nGrabbedGrip > 0 ? 4 : 2);
    const long long grow = std::clamp<long long>((margin + g) * pix, -1000000000LL, 1000000000LL);
    const long long cx = m_ptCentre.x, cy = m_ptCentre.y, r = m_nRadius;
    CRect rc;
    if (m_ptStart == m_ptEnd) {
        rc.SetRect(SatI(cx - r - grow), SatI(cy - r - grow), SatI(cx + r + grow), SatI(cy + r + grow));
        *pRect = rc;
        return pRect;
    }
    RECT acc{std::min(m_ptStart.x, m_ptEnd.x), std::min(m_ptStart.y, m_ptEnd.y), std::max(m_ptStart.x, m_ptEnd.x),
             std::max(m_ptStart.y, m_ptEnd.y)};
    UniteBounds(acc, RECT{m_ptThrough.x, m_ptThrough.y, SatI(m_ptThrough.x + 1LL), SatI(m_ptThrough.y + 1LL)});
    acc = RECT{SatI(acc.left - grow), SatI(acc.top - grow), SatI(acc.right + grow), SatI(acc.bottom + grow)};
    double m, o;
    Window(m, o);
    // Tells whether the arc runs through an axis direction. The ends can miss the bulge: from pi/4
    // to 3pi/4 the extreme at pi/2 lies outside their box and has to be added. An end exactly on
    // an axis is in the box already, so strict comparisons suffice.
    auto passes = [&](double a) { return (m < o && m < a && a < o) || (m > o && (m < a || o > a)); };
    if (m > o) UniteBounds(acc, RECT{SatI(cx + r), SatI(cy), SatI(cx + r + 1), SatI(cy + 1)});
    if (passes(kPi / 2)) UniteBounds(acc, RECT{SatI(cx), SatI(cy + r), SatI(cx + 1), SatI(cy + r + 1)});
    if (passes(kPi)) UniteBounds(acc, RECT{SatI(cx - r - 1), SatI(cy - 1), SatI(cx - r), SatI(cy)});
    if (passes(4.71238898038469)) UniteBounds(acc, RECT{SatI(cx - 1), SatI(cy - r - 1), SatI(cx), SatI(cy - r)});
    *pRect = acc;
    return pRect;
}

void CEntityArc::SetSelected(int flag) {
    m_bSelected = flag;
    // Any change of selection drops the grabbed grip, so the next MoveBy acts on the whole arc
    // unless HitGrip grabs one again.
    m_nGrabbedGrip = 0;
}

POINT* CEntityArc::GetSnapPoint(POINT* p) {
    *p = m_ptSnap;
    return p;
}

BOOL CEntityArc::MoveBy(int dx, int dy) {
    RecordUndo();
    const int gg = m_nGrabbedGrip;
    const bool all = gg < 1 || gg > 3;
    if (all || gg == 1) m_ptStart = Shift(m_ptStart, dx, dy);
    if (all || gg == 2) m_ptThrough = Shift(m_ptThrough, dx, dy);
    if (all || gg == 3) m_ptEnd = Shift(m_ptEnd, dx, dy);
    // The same shift leaves radius and angles valid, whereas Recompute would halve and truncate
    // the coordinates again. Dragging one end off the other opens a circle into an arc; dropping
    // it exactly on the other closes the arc.
    if (all && m_ptStart == m_ptEnd)
        m_ptCentre = Shift(m_ptCentre, dx, dy);  // a full circle keeps its shape
    else
        Recompute();
    GrowExtent(this);
    return TRUE;
}

BOOL CEntityArc::Rotate(int cx, int cy, double angle) {
    RecordUndo();
    m_ptStart = Turn(m_ptStart, cx, cy, angle);
    m_ptThrough = Turn(m_ptThrough, cx, cy, angle);
    m_ptEnd = Turn(m_ptEnd, cx, cy, angle);
    Recompute();
    GrowExtent(this);
    return TRUE;
}

BOOL CEntityArc::Scale(int cx, int cy, double fx, double fy) {
    RecordUndo();
    // Three scaled points define a new circle, so unequal factors give another circular arc and
    // not an ellipse.
    m_ptStart = ScalePoint(m_ptStart, cx, cy, fx, fy);
    m_ptThrough = ScalePoint(m_ptThrough, cx, cy, fx, fy);
    m_ptEnd = ScalePoint(m_ptEnd, cx, cy, fx, fy);
    Recompute();
    GrowExtent(this);
    return TRUE;
}

POINT* CEntityArc::GetStartPoint(POINT* p) {
    *p = m_ptStart;
    return p;
}
POINT* CEntityArc::GetMidPoint(POINT* p) {
    *p = m_ptThrough;
    return p;
}
POINT* CEntityArc::GetEndPoint(POINT* p) {
    *p = m_ptEnd;
    return p;
}

BOOL CEntityArc::ExportTo(CVecExport* x) {
    if (!x) return TRUE;
    // Arc takes colour and layer but no width, so the width is set first.
    x->SetLineWidth(m_nLineWidth);
    return x->Arc(m_ptStart.x, m_ptStart.y, m_ptEnd.x, m_ptEnd.y, m_ptCentre.x, m_ptCentre.y, m_nDirection, m_crColor,
                  m_nLayer);
}

// Cuts at the snap point of the last hit and gives null at an end, where one part would have no
// length. The arc itself is not changed; the result is a new polyline.
CEntity* CEntityArc::SplitAtSnapPoint() {
    if (m_ptSnap == m_ptStart || m_ptSnap == m_ptEnd) return nullptr;
    // Finds a through point in the middle of one part by lending a temporary arc this centre,
    // radius and direction. An arc from 0 to pi/2 split at pi/4 gets pi/8 and 3pi/8, so both parts
    // are rebuilt on the old circle, within rounding.
    auto middle = [&](CPoint a, CPoint b) {
        CEntityArc part;
        part.m_ptStart = a;
        part.m_ptEnd = b;
        part.m_ptCentre = m_ptCentre;
        part.m_nRadius = m_nRadius;
        part.m_nDirection = m_nDirection;
        return part.GetPointAt(0.5);
    };
    auto* poly = new CEntityPolyline(0, 0, m_crColor, m_nLayer, static_cast<COLORREF>(-1), 0, 0);
    poly->SetVdb(m_pVdb);
    auto* a = new CEntityArc(m_ptStart.x, m_ptStart.y, middle(m_ptStart, m_ptSnap), m_ptSnap.x, m_ptSnap.y, m_crColor,
                             m_nLayer);
    auto* b = new CEntityArc(m_ptSnap.x, m_ptSnap.y, middle(m_ptSnap, m_ptEnd), m_ptEnd.x, m_ptEnd.y, m_crColor,
                             m_nLayer);
    a->SetVdb(m_pVdb);
    b->SetVdb(m_pVdb);
    poly->AddSegment(a, 0, 0);
    poly->AddSegment(b, 0, 0);
    poly->SetSelected(1);
    return poly;
}

CEntity* CEntityArc::Reverse() {
    RecordUndo();
    std::swap(m_ptStart, m_ptEnd);
    // With the angles swapped and the direction flipped, Window returns the same range as before.
    // Centre, radius and through point still hold, so no Recompute is needed.
    std::swap(m_dStartAngle, m_dEndAngle);
    m_nDirection = m_nDirection == 2 ? 1 : 2;
    return this;
}

CEntity* CEntityArc::Clone() {
    auto* a = new CEntityArc();
    a->CopyFrom(this);
    return a;
}

CEntity* CEntityArc::CopyFrom(CEntity* pSource) {
    if (auto* s = dynamic_cast<CEntityArc*>(pSource); s && s != this) {
        // Derived values are copied and not recomputed, so a circle built from an explicit radius
        // keeps it.
        m_ptStart = s->m_ptStart;
        m_ptThrough = s->m_ptThrough;
        m_ptEnd = s->m_ptEnd;
        m_ptCentre = s->m_ptCentre;
        m_dStartAngle = s->m_dStartAngle;
        m_dEndAngle = s->m_dEndAngle;
        m_nRadius = s->m_nRadius;
        m_nDirection = s->m_nDirection;
        m_nGrabbedGrip = s->m_nGrabbedGrip;
        m_ptSnap = s->m_ptSnap;
    }
    CopyBase(pSource);
    return this;
}

int CEntityArc::GetPoints(CArray<CPoint, CPoint>& points) {
    const double f = GetAngle(m_ptCentre, m_ptStart);
    double s = m_nDirection == 2 ? Travel(f, GetAngle(m_ptCentre, m_ptEnd)) : Travel(GetAngle(m_ptCentre, m_ptEnd), f);
    // Travel returns 0 when the ends coincide, which would collapse a circle into one point. It
    // gets a full turn instead, 18 degrees a step.
    if (s < 0.001 && m_ptStart != m_ptCentre) s = 2 * kPi;
    const double sign = m_nDirection == 2 ? 1 : -1;
    points.Add(m_ptStart);
    for (int k = 1; k <= 19; ++k) points.Add(GetPolarPoint(m_ptCentre, f + sign * k * s / 20, m_nRadius));
    points.Add(m_ptEnd);
    return 21;
}

void CEntityArc::GetDescription(CString& text, double scale) {
    RECT r;
    GetBoundRect(&r, 0);
    CArray<CPoint, CPoint> pts;
    GetPoints(pts);
    const int unit = GetVectorHost().GetDefUnit();
    const CString programUnit = GetVectorHost().GetUnit();
    auto mm = [&](double v) { return FormatLength(v, 2, TRUE, "", "", unit, programUnit); };
    const CString w = mm(static_cast<double>((static_cast<long long>(r.right) - r.left) / 10000) * scale);
    const CString h = mm(static_cast<double>((static_cast<long long>(r.bottom) - r.top) / 10000) * scale);
    // The length is summed over the 20 chords from GetPoints, so it falls slightly short of the
    // true arc.
    const CString l = mm(GetPolylineLength(pts.GetData(), static_cast<int>(pts.GetSize()), FALSE) / 10000 * scale);
    const CString rad = mm(static_cast<double>(m_nRadius / 10000) * scale);
    CString format = VecLoadString(61454, "Object type: %s\nLayer: %s") + VecLoadString(61455, "\nWidth: %s\nHeight: %s") +
                     VecLoadString(61457, "\nLength: %s") + VecLoadString(61460, "\nRadius: %s");
    text = FillFormat(format, {VecLoadString(61461, "Arc"), LayerName(this), w, h, l, rad});
}

void CEntityArc::Serialize(CArchive& ar) {
    CEntity::Serialize(ar);
    if (ar.IsStoring()) {
        WritePointBlock(ar, m_ptStart);
        WritePointBlock(ar, m_ptThrough);
        WritePointBlock(ar, m_ptEnd);
        return;
    }
    // Separate declarators are evaluated left to right, so the blocks come back in the order
    // written. Schemas below 40 keep colour and layer after the points, so those can be read just
    // after all three.
    const CPoint s = ReadPointBlock(ar), t = ReadPointBlock(ar), e = ReadPointBlock(ar);
    if (g_nSchemaVersion < 40) {
        int color;
        WORD layer;
        ar >> color >> layer;
        m_crColor = static_cast<COLORREF>(color);
        m_nLayer = layer;
    }
    m_ptStart = s;
    m_ptThrough = t;
    m_ptEnd = e;
    Recompute();
    ClearState();
}

BOOL CEntityArc::WriteJson(CJObject* o, BOOL asAttribute) {
    JsonSetNumber(o, "type", static_cast<int>(ENT_ARC) | (asAttribute ? 1 : 0));
    CEntity::WriteJson(o, asAttribute);
    auto* pts = new CJArray();
    pts->Add(JsonPoint(m_ptStart));
    pts->Add(JsonPoint(m_ptThrough));
    pts->Add(JsonPoint(m_ptEnd));
    o->Set(CString("points"), pts);
    return TRUE;
}

BOOL CEntityArc::ReadJson(CJObject* o) {
    if (!CEntity::ReadJson(o)) return FALSE;
    CArray<CPoint, CPoint> pts;
    JsonReadPoints(o, pts);
    // Without three points the arc keeps its geometry.
    if (pts.GetSize() >= 3) {
        m_ptStart = pts[0];
        m_ptThrough = pts[1];
        m_ptEnd = pts[2];
        Recompute();
    }
    return TRUE;
}

BOOL CEntityArc::WriteProps(const CString& section, BOOL asAttribute) {
    CQZVdb* vdb = m_pVdb ? m_pVdb : g_pActiveVdb;
    if (!vdb) return FALSE;
    vdb->WriteValue("Type", static_cast<UINT>(static_cast<int>(ENT_ARC) | (asAttribute ? 1 : 0)), section);
    CEntity::WriteProps(section, asAttribute);
    // The point keys pass no section, so they come after the calls that name it.
    vdb->WriteValue("Prop0", POINT{m_ptStart.x, m_ptStart.y});
    vdb->WriteValue("Prop1", POINT{m_ptThrough.x, m_ptThrough.y});
    vdb->WriteValue("Prop2", POINT{m_ptEnd.x, m_ptEnd.y});
    return TRUE;
}

BOOL CEntityArc::ReadProps(const CString& section) {
    if (!CEntity::ReadProps(section)) return FALSE;
    CQZVdb* vdb = m_pVdb ? m_pVdb : g_pActiveVdb;
    if (!vdb) return FALSE;
    m_ptStart = vdb->ReadPoint("Prop0", 0, 0);
    m_ptThrough = vdb->ReadPoint("Prop1", 0, 0);
    m_ptEnd = vdb->ReadPoint("Prop2", 0, 0);
    Recompute();
    return TRUE;
}
