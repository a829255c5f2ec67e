// Rounded corners between two lines.
#include "vector/softcorner.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "afxarch.h"
#include "afxexcept.h"
#include "vector/entline.h"
#include "raster/geometry.h"
#include "vector/tgraph.h"

namespace {
constexpr double kPi = 3.14159265358979323846;

// Clamped while still a double, because converting a value outside the int range is undefined.
int Sat(double v) { return static_cast<int>(std::clamp(v, -2147483648.0, 2147483647.0)); }

CPoint Turn(CPoint p, int cx, int cy, double angle) {
    const CPoint c(cx, cy);
    return GetPolarPoint(c, GetAngle(c, p) + angle, GetDistance(c, p));
}

bool IsCurve(CEntity* e) {
    const UINT code = e ? e->GetTypeCode() : 0;
    return code == ENT_ARC || code == ENT_BEZIER;
}
}  // namespace

// Shifts both lines sideways by the radius towards the inside of the turn; the shifted lines cross
// at the arc's centre, and its projections onto the original lines are the tangent points.
void CSoftCorner::Compute(CEntity* a, CEntity* b, int r) {
    if (r != -1) m_nRadius = r;
    auto* la = dynamic_cast<CEntityLine*>(a);
    auto* lb = dynamic_cast<CEntityLine*>(b);
    if (!la || !lb) {
        // Pairs that include an arc or Bezier curve get a sharp corner at the start of b. Other
        // unsuitable pairs leave the points as they were.
        if ((la || IsCurve(a)) && (lb || IsCurve(b))) {
            m_nRadius = 0;
            POINT p;
            b->GetStartPoint(&p);
            m_ptFirst = m_ptMiddle = m_ptSecond = CPoint(p);
        }
        return;
    }
    if (m_nRadius == 0) {
        m_ptFirst = m_ptMiddle = m_ptSecond = lb->m_ptStart;
        return;
    }
    const double alpha = GetAngle(la->m_ptStart, la->m_ptEnd);
    const double beta = GetAngle(lb->m_ptStart, lb->m_ptEnd);
    m_nTurn = GetAngleDirection(alpha, beta);
    if (m_nTurn != 0) {
        // Turn 2 shifts by 90 degrees and turn 1 by 270, so the centre lies on the side the path
        // bends to. The radius is stored in 1/100 mm and a unit is 1/100 of that: 500 (5 mm)
        // becomes 50000 units.
        const double off = m_nTurn == 2 ? kPi / 2 : 3 * kPi / 2;
        const double d = static_cast<double>(m_nRadius) * 100;
        const CPoint p1 = GetPolarPoint(la->m_ptStart, alpha + off, d);
        const CPoint p2 = GetPolarPoint(la->m_ptEnd, alpha + off, d);
        const CPoint p3 = GetPolarPoint(lb->m_ptStart, beta + off, d);
        const CPoint p4 = GetPolarPoint(lb->m_ptEnd, beta + off, d);
        const CPoint centre = IntersectLines(p1, p2, p3, p4);
        const CPoint t1 = ProjectPointOnLine(centre, la->m_ptStart, la->m_ptEnd);
        const CPoint t2 = ProjectPointOnLine(centre, lb->m_ptStart, lb->m_ptEnd);
        // Both tangent points must lie on their segments, within 10 units. A radius too large for
        // a short line fails here and the points collapse onto the vertex, but m_nRadius is kept,
        // so a later Compute with -1 can fit it again.
        if (PointNearSegmentLarge(t1, la->m_ptStart, la->m_ptEnd, 10) != -1 &&
            PointNearSegmentLarge(t2, lb->m_ptStart, lb->m_ptEnd, 10) != -1) {
            m_ptCentre = centre;
            m_ptFirst = t1;
            m_ptSecond = t2;
            // The vertex lies on the bisector seen from the centre, so this point halves the arc
            // between the two lines.
            m_ptMiddle = GetPolarPoint(centre, GetAngle(centre, la->m_ptEnd), d);
            return;
        }
    }
    m_ptFirst = m_ptMiddle = m_ptSecond = la->m_ptEnd;
}

void CSoftCorner::DrawIncomingHalf(CTGraph* g, double upp) const {
    // Equal tangent points are the mark of a collapsed corner, which has no arc to draw.
    if (!g || m_nRadius == 0 || m_ptSecond == m_ptFirst) return;
    g->WArcPolyline(m_ptCentre.x, m_ptCentre.y, m_nRadius * 100, m_ptFirst.x, m_ptFirst.y, m_ptMiddle.x, m_ptMiddle.y,
                    m_nTurn, upp);
}

void CSoftCorner::DrawOutgoingHalf(CTGraph* g, double upp) const {
    if (!g || m_nRadius == 0 || m_ptSecond == m_ptFirst) return;
    g->WArcPolyline(m_ptCentre.x, m_ptCentre.y, m_nRadius * 100, m_ptMiddle.x, m_ptMiddle.y, m_ptSecond.x,
                    m_ptSecond.y, m_nTurn, upp);
}

void CSoftCorner::Offset(int dx, int dy) {
    for (CPoint* p : {&m_ptCentre, &m_ptFirst, &m_ptMiddle, &m_ptSecond})
        *p = CPoint(Sat(static_cast<double>(p->x) + dx), Sat(static_cast<double>(p->y) + dy));
}

void CSoftCorner::Rotate(int cx, int cy, double angle) {
    for (CPoint* p : {&m_ptCentre, &m_ptFirst, &m_ptMiddle, &m_ptSecond}) *p = Turn(*p, cx, cy, angle);
}

void CSoftCorner::Scale(int ox, int oy, double fx, double fy) {
    for (CPoint* p : {&m_ptCentre, &m_ptFirst, &m_ptMiddle, &m_ptSecond})
        *p = CPoint(Sat(ox + std::trunc((static_cast<double>(p->x) - ox) * fx)),
                    Sat(oy + std::trunc((static_cast<double>(p->y) - oy) * fy)));
    // The radius is measured again from the scaled points, not multiplied: a tangent point now
    // 100000 units from the centre gives 1000.
    m_nRadius = Sat(std::trunc(GetDistance(m_ptCentre, m_ptFirst) / 100));
}

// Stores 40 bytes: the radius, four points as pairs of int, and the turn. Read has to follow the
// same order.
void CSoftCorner::Write(CArchive& ar) const {
    ar << m_nRadius;
    for (const CPoint* p : {&m_ptCentre, &m_ptFirst, &m_ptMiddle, &m_ptSecond}) {
        int xy[2] = {p->x, p->y};
        ar.Write(xy, sizeof xy);
    }
    ar << m_nTurn;
}

void CSoftCorner::Read(CArchive& ar) {
    ar >> m_nRadius;
    for (CPoint* p : {&m_ptCentre, &m_ptFirst, &m_ptMiddle, &m_ptSecond}) {
        int xy[2];
        if (ar.Read(xy, sizeof xy) != sizeof xy)
            AfxThrowArchiveException(CArchiveException::endOfFile, ar.m_strFileName);
        *p = CPoint(xy[0], xy[1]);
    }
    ar >> m_nTurn;
    // A damaged file keeps its corner, drawn without an arc: the turn sense is
    // 0 (none), 1 or 2, and the radius in 1/100 mm must stay an int when
    // scaled to units.
    if (m_nTurn < 0 || m_nTurn > 2) m_nTurn = 0;
    // The upper limit is 21474836; times 100 that is 2147483600, just inside int for the drawing
    // methods.
    m_nRadius = std::clamp(m_nRadius, 0, INT_MAX / 100);
}
