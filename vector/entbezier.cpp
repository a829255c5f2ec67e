// The cubic Bezier curve.
#include "vector/entbezier.h"

#include <algorithm>
#include <cmath>

#include "vector/curvecommon.h"
#include "vector/curvemath.h"
#include "vector/entityset.h"
#include "vector/entline.h"
#include "vector/entpoly.h"
#include "raster/geometry.h"
#include "common/jvalue.h"
#include "common/lengthfmt.h"
#include "vector/tgraph.h"
#include "vector/vdb.h"
#include "vector/vecexport.h"
#include "vector/vglobals.h"

// Keeps a cubic curve as four points, two ends with a handle each, and draws, hits, edits, splits,
// stores and breaks it into lines. Nothing is derived from the points, so edits and loads simply
// replace them. When IsStraight recognises the handles, hit tests, bounds, export and point lists
// work from the ends alone. HitTest and HitGrip store the grabbed grip and the snap point; moving,
// its feedback and the ortho constraint read the grip. SplitAtSnapPoint needs the snap point
// together with the curve parameter that HitTest stores, so HitTest has to run before it.
IMPLEMENT_SERIAL(CEntityBezier, CObject, 1)
MORVALEN_ENTITY_KIND(CEntityBezier, ENT_BEZIER)

using namespace curves;

CEntityBezier::CEntityBezier() { m_nStartGrip = m_nEndGrip = 1; }

CEntityBezier::CEntityBezier(double x0, double y0, double x1, double y1, double x2, double y2, double x3, double y3,
                             double scale, COLORREF color, int layer) {
    // Coordinates are scaled and then cut toward zero: 1.25 at scale 10 becomes 12, and -1.25
    // becomes -12.
    const double v[8] = {x0, y0, x1, y1, x2, y2, x3, y3};
    for (int i = 0; i < 4; ++i)
        m_p[i] = CPoint(SatD(std::trunc(v[2 * i] * scale)), SatD(std::trunc(v[2 * i + 1] * scale)));
    m_crColor = color;
    m_nLayer = static_cast<WORD>(layer);
    m_nStartGrip = m_nEndGrip = 1;
}

CEntityBezier::CEntityBezier(int x0, int y0, CPoint a, CPoint b, int x3, int y3, COLORREF color, int layer) {
    m_p[0] = CPoint(x0, y0);
    m_p[3] = CPoint(x3, y3);
    // Here a and b arrive as points for the curve to pass through, and FitBezier4 turns both in
    // place into handles, so they are stored after the call. SplitAtSnapPoint relies on this when
    // it passes points of the old curve.
    FitBezier4(m_p[0], a, b, m_p[3]);
    m_p[1] = a;
    m_p[2] = b;
    m_crColor = color;
    m_nLayer = static_cast<WORD>(layer);
    m_nStartGrip = m_nEndGrip = 1;
}

BOOL CEntityBezier::IsStraight() const { return IsStraightBezier(m_p[1], m_p[2]); }

void CEntityBezier::ClearState() {
    m_bSelected = FALSE;
    m_nGrabbedGrip = 0;
    m_nStartGrip = m_nEndGrip = 1;
}

// The parameter goes in steps of 0.01; the point is evaluated exactly and
// rounded once, so that truncation in every pass does not pull it off the curve.
CPoint CEntityBezier::GetPointAt(double t) const {
    // A parameter of 0.337 is evaluated at 0.33.
    const double u = std::trunc(t * 100) / 100;
    double qx[4], qy[4];
    for (int i = 0; i < 4; ++i) qx[i] = m_p[i].x, qy[i] = m_p[i].y;
    // Each pass blends neighbouring points until one is left in slot 0. The inner loop must run
    // upward, because slot i + 1 has to hold the value of the previous pass when slot i is
    // computed.
    for (int j = 2; j >= 0; --j)
        for (int i = 0; i <= j; ++i) {
            qx[i] = qx[i] * (1 - u) + qx[i + 1] * u;
            qy[i] = qy[i] * (1 - u) + qy[i + 1] * u;
        }
    return CPoint(SatD(std::floor(qx[0] + 0.5)), SatD(std::floor(qy[0] + 0.5)));
}

// Grips follow the point order: 1 is the start, 2 its handle, 3 the handle of the end and 4 the
// end. Any other value, such as 0 or -1, falls to the start side.
CPoint CEntityBezier::GetGrabbedEnd() const { return m_nGrabbedGrip == 3 || m_nGrabbedGrip == 4 ? m_p[3] : m_p[0]; }
CPoint CEntityBezier::GetGrabbedHandle() const {
    return m_nGrabbedGrip == 3 || m_nGrabbedGrip == 4 ? m_p[2] : m_p[1];
}

// Gives the shift that turns the handle at an end to the angle while keeping its length. With the
// end at (0, 0), the handle at (30, 40) and angle 0, the handle belongs at (50, 0), so the shift
// is (20, -40). The point must equal an end exactly, otherwise the shift is zero; if both ends
// coincide, the start wins.
CPoint CEntityBezier::GetHandleOffset(CPoint point, double angle) const {
    if (point == m_p[0]) {
        const CPoint q = GetPolarPoint(m_p[0], angle, GetDistance(m_p[0], m_p[1]));
        return CPoint(q.x - m_p[1].x, q.y - m_p[1].y);
    }
    if (point == m_p[3]) {
        const CPoint q = GetPolarPoint(m_p[3], angle, GetDistance(m_p[3], m_p[2]));
        return CPoint(q.x - m_p[2].x, q.y - m_p[2].y);
    }
    return CPoint(0, 0);
}

void CEntityBezier::SwapGripWithHandle() {
    // Trades 1 with 2 and 3 with 4; with no grip grabbed, nothing changes.
    static const int map[5] = {0, 2, 1, 4, 3};
    if (m_nGrabbedGrip >= 1 && m_nGrabbedGrip <= 4) m_nGrabbedGrip = map[m_nGrabbedGrip];
}

void CEntityBezier::Moved(int dx, int dy, CPoint out[4]) const {
    const int g = m_nGrabbedGrip;
    // A dragged end takes its handle along, which keeps the direction of the curve there; a handle
    // moves alone. Outside 1 to 4 all points move. MoveBy and DrawMoveFeedback share this rule, so
    // the preview matches the result.
    const bool sel[4] = {g == 1, g == 1 || g == 2, g == 3 || g == 4, g == 4};
    const bool all = g < 1 || g > 4;
    for (int i = 0; i < 4; ++i) out[i] = (all || sel[i]) ? Shift(m_p[i], dx, dy) : m_p[i];
}

BOOL CEntityBezier::Draw(CTGraph* g) {
    if (!IsSelectable(m_nLayer, 0)) return FALSE;
    if (!g) return TRUE;
    CPen* pen = nullptr;
    CBrush* brush = nullptr;
    SelectDrawTools(g, pen, brush);
    DrawBezierPolyline(g, m_p[0], m_p[1], m_p[2], m_p[3], UppInt(m_pVdb));
    RestoreDrawTools(g, pen, brush);
    if (m_bSelected) {
        CTGraph copy(*g);
        // The line to a handle appears for the grabbed side alone, in step with HitGrip, which
        // accepts a handle just on that side.
        const bool startSide = m_nGrabbedGrip == 1 || m_nGrabbedGrip == 2;
        const bool endSide = m_nGrabbedGrip == 3 || m_nGrabbedGrip == 4;
        DrawGrip(&copy, m_p[0].x, m_p[0].y, m_nStartGrip + (startSide ? 8 : 0));
        if (startSide) DrawControlLine(&copy, m_p[0], m_p[1]);
        if (endSide) DrawControlLine(&copy, m_p[3], m_p[2]);
        DrawGrip(&copy, m_p[3].x, m_p[3].y, m_nEndGrip + (endSide ? 8 : 0));
    }
    return TRUE;
}

BOOL CEntityBezier::DrawMoveFeedback(CTGraph* g, int dx, int dy) {
    CPoint q[4];
    Moved(dx, dy, q);
    if (m_nGrabbedGrip == 1 || m_nGrabbedGrip == 2) {
        g->WMoveTo(q[1]);
        g->WLineTo(q[0]);
    }
    DrawBezierPolyline(g, q[0], q[1], q[2], q[3], UppInt(m_pVdb));
    // Continues from the pen position that the curve leaves at its end, so it has to follow the
    // curve. The line of the start handle comes before the curve for the same reason.
    if (m_nGrabbedGrip == 3 || m_nGrabbedGrip == 4) g->WLineTo(q[2]);
    return TRUE;
}

BOOL CEntityBezier::DrawRotateFeedback(CTGraph* g, int cx, int cy, double angle) {
    CPoint q[4];
    for (int i = 0; i < 4; ++i) q[i] = Turn(m_p[i], cx, cy, angle);
    DrawBezierPolyline(g, q[0], q[1], q[2], q[3], UppInt(m_pVdb));
    return TRUE;
}

void CEntityBezier::ConstrainOrtho(RECT& s) {
    // A dragged handle slides along its line through the end, so its length changes but the
    // direction of the curve at that end does not.
    if (m_nGrabbedGrip == 2 || m_nGrabbedGrip == 3) {
        const CPoint p = m_nGrabbedGrip == 2 ? ProjectPointOnLine(CPoint(s.right, s.bottom), m_p[0], m_p[1])
                                             : ProjectPointOnLine(CPoint(s.right, s.bottom), m_p[3], m_p[2]);
        s.right = p.x;
        s.bottom = p.y;
        return;
    }
    CEntity::ConstrainOrtho(s);
}

DWORD CEntityBezier::HitTest(int x, int y, int tol, CTGraph* g) {
    const CPoint world(x, y);
    const CPoint P = g ? g->WorldToDevice(world) : world;
    // With a graph the test runs on device points and the tolerance is in pixels; without one it
    // runs in world units over 20 segments.
    const int n = g ? BezierSegmentCount(m_p[0], m_p[1], m_p[2], m_p[3], UppInt(m_pVdb)) : 20;
    const bool straight = IsStraight();
    CPoint prev = m_p[0], end;
    int hit = -1, step = 0;
    for (int i = 1; i <= n; ++i) {
        // The last segment ends on the stored end point, so no rounding gap is left there. A
        // straight curve is one segment.
        end = (i == n || straight) ? m_p[3] : BezierStepPoint(m_p, i, n);
        const int r = g ? PointNearSegment(P, g->WorldToDevice(prev), g->WorldToDevice(end), tol)
                        : PointNearSegmentLarge(P, prev, end, tol);
        if (r != -1) {
            // The first segment in reach wins, even if a later one is nearer. The code after the
            // loop reads prev, end and step as this pass left them.
            hit = r;
            step = i;
            break;
        }
        if (straight) break;
        prev = end;
    }
    if (hit == -1) return 0xFFFFFFFFu;
    const int t = SatI(static_cast<long long>(tol) * UppInt(m_pVdb));
    if (g && PointNearPoint(world, m_p[0], t)) {
        m_ptSnap = m_p[0];
        m_dHitParam = 0;
    } else if (g && PointNearPoint(world, m_p[3], t)) {
        m_ptSnap = m_p[3];
        m_dHitParam = 1;
    } else {
        const CPoint F = ProjectPointOnLine(world, prev, end);
        const double len = GetDistance(prev, end);
        // Position of the foot along the segment in whole tenths. When the foot lies before prev,
        // both ends see it in the same direction and prev sees it opposite to end; the value then
        // turns negative.
        double R = len > 0 ? std::trunc(GetDistance(prev, F) / len * 10) : 0;
        if (GetAngleDiff(GetAngle(prev, F), GetAngle(end, F)) < 1 &&
            GetAngleDiff(GetAngle(prev, F), GetAngle(prev, end)) > 1)
            R = -R;
        const int nn = straight ? 1 : n;
        // Turns segment and tenths into a curve parameter: the third of 20 segments with R = 4
        // gives (2 * 10 + 4) / 200 = 0.12.
        double tt = ((step - 1) * 10 + R) / (nn * 10.0);
        if (straight) tt = R / 10.0;
        double qx[4], qy[4];
        for (int i = 0; i < 4; ++i) {
            // The handles of a straight curve are no real positions, so the ends stand in for them
            // and the result stays on the line.
            const CPoint c = straight ? (i < 2 ? m_p[0] : m_p[3]) : m_p[i];
            qx[i] = c.x, qy[i] = c.y;
        }
        for (int j = 2; j >= 0; --j)
            for (int i = 0; i <= j; ++i) {
                qx[i] = (1 - tt) * qx[i] + tt * qx[i + 1];
                qy[i] = (1 - tt) * qy[i] + tt * qy[i + 1];
            }
        m_ptSnap = CPoint(SatD(std::trunc(qx[0])), SatD(std::trunc(qy[0])));
        // Belongs with m_ptSnap: SplitAtSnapPoint takes the joint from one and the curve parameter
        // from the other.
        m_dHitParam = tt;
    }
    m_nGrabbedGrip = -1;
    if (m_pVdb) {
        m_pVdb->m_ptSnap = m_ptSnap;
        m_pVdb->m_bVertexSnap = (m_ptSnap == m_p[0] || m_ptSnap == m_p[3]) ? 1 : 0;
        m_pVdb->m_pCurrentEntity = this;
        m_pVdb->m_dMeasured = GetAngle(prev, end);
    }
    return static_cast<DWORD>(hit);
}

BOOL CEntityBezier::HitGrip(int x, int y, int tol) {
    const int pix = UppInt(m_pVdb);
    const int d = tol == -1 ? -1 : SatI((static_cast<long long>(m_nGrabbedGrip > 0 ? 4 : 2) + tol) * pix);
    const CPoint p(x, y);
    const bool startSide = m_nGrabbedGrip == 1 || m_nGrabbedGrip == 2;
    const bool endSide = m_nGrabbedGrip == 3 || m_nGrabbedGrip == 4;
    int grip = 0, snap = 0;
    // A handle is tried before the end it belongs to, so it can still be grabbed when it lies on
    // that end.
    if (startSide && PointNearPoint(p, m_p[1], d))
        grip = 2, snap = 0;
    else if (PointNearPoint(p, m_p[0], d))
        grip = 1, snap = 1;
    else if (endSide && PointNearPoint(p, m_p[2], d))
        grip = 3, snap = 0;
    else if (PointNearPoint(p, m_p[3], d))
        grip = 4, snap = 1;
    if (grip) {
        m_nGrabbedGrip = grip;
        m_ptSnap = m_p[grip - 1];
        if (m_pVdb) {
            m_pVdb->m_ptSnap = m_ptSnap;
            m_pVdb->m_bVertexSnap = snap;
            m_pVdb->m_pCurrentEntity = this;
        }
        return TRUE;
    }
    if (m_nGrabbedGrip != 0) m_nGrabbedGrip = -1;
    if (m_pVdb) m_pVdb->m_bVertexSnap = 0;
    return FALSE;
}

RECT* CEntityBezier::GetBoundRect(RECT* pRect, int margin) {
    // A cubic curve stays inside the hull of its four points, so a box around ends and handles
    // covers it, though it may be larger than needed.
    RECT acc{std::min(m_p[0].x, m_p[3].x), std::min(m_p[0].y, m_p[3].y), std::max(m_p[0].x, m_p[3].x),
             std::max(m_p[0].y, m_p[3].y)};
    // A straight curve has no control polygon beyond its ends.
    if (!IsStraight())
        UniteBounds(acc, RECT{std::min(m_p[1].x, m_p[2].x), std::min(m_p[1].y, m_p[2].y), std::max(m_p[1].x, m_p[2].x),
                              std::max(m_p[1].y, m_p[2].y)});
    const long long pix = UppInt(m_pVdb);
    const long long g = !m_bSelected ? 0 : (m_nGrabbedGrip > 0 ? 4 : 2);
    // Room for the grips of a selected curve: margin 2 at 5 units per pixel gives 10, or 20 when
    // selected and 30 with a grip grabbed.
    const long long grow = std::clamp<long long>((margin + g) * pix, -1000000000LL, 1000000000LL);
    *pRect = RECT{SatI(acc.left - grow), SatI(acc.top - grow), SatI(acc.right + grow), SatI(acc.bottom + grow)};
    return pRect;
}

void CEntityBezier::SetSelected(int flag) {
    m_bSelected = flag;
    m_nGrabbedGrip = 0;
}

POINT* CEntityBezier::GetSnapPoint(POINT* p) {
    *p = m_ptSnap;
    return p;
}

BOOL CEntityBezier::MoveBy(int dx, int dy) {
    RecordUndo();
    CPoint q[4];
    // The new points are worked out in full from the old ones before any is replaced.
    Moved(dx, dy, q);
    for (int i = 0; i < 4; ++i) m_p[i] = q[i];
    GrowExtent(this);
    return TRUE;
}

BOOL CEntityBezier::Rotate(int cx, int cy, double angle) {
    RecordUndo();
    // Asked once before the loop, since turning the first handle could change the answer halfway.
    // The handles of a straight curve are left alone, because IsStraight judges by them.
    const bool straight = IsStraight();
    for (int i = 0; i < 4; ++i)
        if (!straight || i == 0 || i == 3) m_p[i] = Turn(m_p[i], cx, cy, angle);
    GrowExtent(this);
    return TRUE;
}

BOOL CEntityBezier::Scale(int cx, int cy, double fx, double fy) {
    RecordUndo();
    // Same rule as in Rotate: a straight curve must keep its handles unchanged to remain straight.
    const bool straight = IsStraight();
    for (int i = 0; i < 4; ++i)
        if (!straight || i == 0 || i == 3) m_p[i] = ScalePoint(m_p[i], cx, cy, fx, fy);
    GrowExtent(this);
    return TRUE;
}

POINT* CEntityBezier::GetStartPoint(POINT* p) {
    *p = m_p[0];
    return p;
}
// For a real curve this is the point at parameter 0.5, which need not be half of the length. The
// sums use long long because two int coordinates could overflow.
POINT* CEntityBezier::GetMidPoint(POINT* p) {
    *p = IsStraight() ? CPoint(SatI((static_cast<long long>(m_p[0].x) + m_p[3].x) / 2),
                               SatI((static_cast<long long>(m_p[0].y) + m_p[3].y) / 2))
                      : GetPointAt(0.5);
    return p;
}
POINT* CEntityBezier::GetEndPoint(POINT* p) {
    *p = m_p[3];
    return p;
}

BOOL CEntityBezier::ExportTo(CVecExport* x) {
    if (!x) return TRUE;
    x->SetLineWidth(m_nLineWidth);
    // A straight curve goes out as a line, since its handles must not reach the exporter as
    // control points.
    if (IsStraight()) return x->Line(m_p[0].x, m_p[0].y, m_p[3].x, m_p[3].y, m_crColor, m_nLayer);
    POINT pts[4] = {m_p[0], m_p[1], m_p[2], m_p[3]};
    return x->Bezier(pts, m_crColor, m_nLayer);
}

CEntity* CEntityBezier::SplitAtSnapPoint() {
    // At an end one part would have no length, so there is nothing to split.
    if (m_ptSnap == m_p[0] || m_ptSnap == m_p[3]) return nullptr;
    const double t = m_dHitParam;
    auto* poly = new CEntityPolyline(0, 0, m_crColor, m_nLayer, static_cast<COLORREF>(-1), 0, 0);
    poly->SetVdb(m_pVdb);
    // Each part is fitted again through two points at thirds of its range, so it follows the old
    // curve closely but not exactly. With t = 0.5 the first part uses 1/6 and 1/3 and the second
    // 2/3 and 5/6, which GetPointAt cuts to 0.16, 0.33, 0.66 and 0.83.
    auto* a = new CEntityBezier(m_p[0].x, m_p[0].y, GetPointAt(t / 3), GetPointAt(t / 3 * 2), m_ptSnap.x, m_ptSnap.y,
                                m_crColor, m_nLayer);
    auto* b = new CEntityBezier(m_ptSnap.x, m_ptSnap.y, GetPointAt(t + (1 - t) / 3), GetPointAt(t + (1 - t) / 3 * 2),
                                m_p[3].x, m_p[3].y, m_crColor, m_nLayer);
    a->SetVdb(m_pVdb);
    b->SetVdb(m_pVdb);
    poly->AddSegment(a, 0, 0);
    poly->AddSegment(b, 1, 0);
    // Grab the joint and make it smooth, so both handles there lie on one line.
    poly->HitGrip(m_ptSnap.x, m_ptSnap.y, 0);
    poly->SetSoftCorner(1);
    poly->SetSelected(1);
    return poly;
}

CEntity* CEntityBezier::Reverse() {
    RecordUndo();
    // Ends and handles are swapped together, which keeps the shape and turns the direction of
    // travel.
    std::swap(m_p[0], m_p[3]);
    std::swap(m_p[1], m_p[2]);
    return this;
}

CEntity* CEntityBezier::Clone() {
    auto* b = new CEntityBezier();
    b->CopyFrom(this);
    return b;
}

CEntity* CEntityBezier::CopyFrom(CEntity* pSource) {
    if (auto* s = dynamic_cast<CEntityBezier*>(pSource); s && s != this) {
        // The hit parameter travels with the snap point, so a copy can be split at the same place.
        for (int i = 0; i < 4; ++i) m_p[i] = s->m_p[i];
        m_nGrabbedGrip = s->m_nGrabbedGrip;
        m_ptSnap = s->m_ptSnap;
        m_dHitParam = s->m_dHitParam;
    }
    CopyBase(pSource);
    return this;
}

// Replaces the curve in its drawing by up to n lines and returns their number. It returns 0 and
// changes nothing when the curve has no drawing or is not found in it. Without toLines the base
// class does the work.
int CEntityBezier::Explode(BOOL toLines, int n) {
    if (!toLines) return CEntity::Explode(toLines, n);
    CQZVdb* vdb = m_pVdb;
    if (!vdb) return 0;
    POSITION me = vdb->FindEntity(this);
    if (!me) return 0;
    CArray<CPoint, CPoint> pts;
    pts.Add(m_p[0]);
    // With n = 4 this adds the points at 1/4, 2/4 and 3/4, giving four lines. A straight curve or
    // n below 2 gives a single line.
    if (!IsStraight() && n >= 2)
        for (int i = 1; i < n; ++i) pts.Add(BezierStepPoint(m_p, i, n));
    pts.Add(m_p[3]);
    int count = 0;
    for (INT_PTR i = 0; i + 1 < pts.GetSize(); ++i) {
        auto* l = new CEntityLine(pts[i].x, pts[i].y, pts[i + 1].x, pts[i + 1].y, m_crColor, m_nLayer, FALSE);
        POSITION pos = vdb->AddEntity(l, nullptr);
        vdb->Select(pos, FALSE);
        ++count;
    }
    // Taken out of the selection first, because the selection would otherwise keep a pointer to a
    // curve that the next call may delete. No member may be touched after that call; the returned
    // count is a local.
    if (vdb->m_pSelection) vdb->m_pSelection->Remove(this);
    vdb->RemoveEntity(me);  // may delete this curve
    return count;
}

void CEntityBezier::GetDescription(CString& text, double scale) {
    RECT r;
    GetBoundRect(&r, 0);
    CArray<CPoint, CPoint> pts;
    GetPoints(pts);
    const int unit = GetVectorHost().GetDefUnit();
    const CString programUnit = GetVectorHost().GetUnit();
    auto mm = [&](double v) { return FormatLength(v, 2, TRUE, "", "", unit, programUnit); };
    const CString w = mm(static_cast<double>((static_cast<long long>(r.right) - r.left) / 10000) * scale);
    const CString h = mm(static_cast<double>((static_cast<long long>(r.bottom) - r.top) / 10000) * scale);
    // Summed over the chords from GetPoints, so for a bent curve it falls slightly short of the
    // true length.
    const CString l = mm(GetPolylineLength(pts.GetData(), static_cast<int>(pts.GetSize()), FALSE) / 10000 * scale);
    CString format = VecLoadString(61454, "Object type: %s\nLayer: %s") +
                     VecLoadString(61455, "\nWidth: %s\nHeight: %s") + VecLoadString(61457, "\nLength: %s");
    text = FillFormat(format, {CString("Bezier"), LayerName(this), w, h, l});
}

int CEntityBezier::GetPoints(CArray<CPoint, CPoint>& points) {
    points.Add(m_p[0]);
    // Counts the start; the loop adds 19 and the return adds the end, so a curve gives 21 points
    // and a straight one 2. Points are appended to what the array already holds.
    int count = 1;
    if (!IsStraight())
        for (int i = 1; i <= 19; ++i, ++count) points.Add(BezierStepPoint(m_p, i, 20));
    points.Add(m_p[3]);
    return count + 1;
}

void CEntityBezier::Serialize(CArchive& ar) {
    CEntity::Serialize(ar);
    if (ar.IsStoring()) {
        for (const CPoint& p : m_p) WritePointBlock(ar, p);
        return;
    }
    CPoint q[4];
    // Read into a local array first, so a read that throws leaves the four points untouched.
    // Schemas below 40 keep colour and layer behind the points, so those follow.
    for (CPoint& p : q) p = ReadPointBlock(ar);
    if (g_nSchemaVersion < 40) {
        int color;
        WORD layer;
        ar >> color >> layer;
        m_crColor = static_cast<COLORREF>(color);
        m_nLayer = layer;
    }
    for (int i = 0; i < 4; ++i) m_p[i] = q[i];
    ClearState();
}

BOOL CEntityBezier::WriteJson(CJObject* o, BOOL asAttribute) {
    JsonSetNumber(o, "type", static_cast<int>(ENT_BEZIER) | (asAttribute ? 1 : 0));
    CEntity::WriteJson(o, asAttribute);
    auto* pts = new CJArray();
    // JSON lists the end before its handle, so the order is 0, 1, 3, 2. The archive and the
    // properties use plain index order.
    for (int i : {0, 1, 3, 2}) pts->Add(JsonPoint(m_p[i]));
    o->Set(CString("points"), pts);
    return TRUE;
}

BOOL CEntityBezier::ReadJson(CJObject* o) {
    if (!CEntity::ReadJson(o)) return FALSE;
    CArray<CPoint, CPoint> pts;
    JsonReadPoints(o, pts);
    // Undoes the JSON order: the third entry is the end and the fourth its handle. With fewer than
    // four points the curve keeps its geometry.
    if (pts.GetSize() >= 4) {
        m_p[0] = pts[0];
        m_p[1] = pts[1];
        m_p[3] = pts[2];
        m_p[2] = pts[3];
    }
    return TRUE;
}

BOOL CEntityBezier::WriteProps(const CString& section, BOOL asAttribute) {
    CQZVdb* vdb = m_pVdb ? m_pVdb : g_pActiveVdb;
    if (!vdb) return FALSE;
    vdb->WriteValue("Type", static_cast<UINT>(static_cast<int>(ENT_BEZIER) | (asAttribute ? 1 : 0)), section);
    CEntity::WriteProps(section, asAttribute);
    const char* keys[4] = {"Prop0", "Prop1", "Prop2", "Prop3"};
    // No section is passed here, so these writes come after the calls that name it.
    for (int i = 0; i < 4; ++i) vdb->WriteValue(keys[i], POINT{m_p[i].x, m_p[i].y});
    return TRUE;
}

BOOL CEntityBezier::ReadProps(const CString& section) {
    if (!CEntity::ReadProps(section)) return FALSE;
    CQZVdb* vdb = m_pVdb ? m_pVdb : g_pActiveVdb;
    if (!vdb) return FALSE;
    const char* keys[4] = {"Prop0", "Prop1", "Prop2", "Prop3"};
    // The points are taken as stored control points and are not fitted again, and with nothing
    // derived from them no further step is needed.
    for (int i = 0; i < 4; ++i) m_p[i] = vdb->ReadPoint(keys[i], 0, 0);
    return TRUE;
}
