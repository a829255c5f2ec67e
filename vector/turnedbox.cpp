// The turned-box geometry, grips and bounds shared by the box kinds, and the
// base of the symbol and the metafile picture.
#include "vector/turnedbox.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "common/jvalue.h"
#include "raster/geometry.h"
#include "vector/curvecommon.h"
#include "vector/layer.h"
#include "common/lengthfmt.h"
#include "vector/tgraph.h"
#include "vector/vdb.h"
#include "vector/vglobals.h"

using curves::SatD;
using curves::SatI;
using curves::UppInt;

namespace {
// Rotations in this code are in tenths of a degree, 1800 to the half turn, so rotation / 1800.0 *
// kPi gives radians: 900 becomes kPi / 2.
constexpr double kPi = 3.14159265358979323846;

// p + a - b, each coordinate saturated.
CPoint Plus(CPoint p, CPoint a, CPoint b) {
    // The sum is formed in 64 bits, so it cannot overflow before SatI limits it. KeepRatio uses it
    // to find the fourth corner of a parallelogram from three.
    return CPoint(SatI(static_cast<long long>(p.x) + a.x - b.x), SatI(static_cast<long long>(p.y) + a.y - b.y));
}

// The crossing of the line p1-p2 with the line through p3 in the direction
// dir, rounded to the nearest unit; p2 for (nearly) parallel lines. The
// direction is kept exact: a direction point a short way off, rounded to
// whole units, would tilt the line, most of all at negative coordinates.
CPoint IntersectAlong(CPoint p1, CPoint p2, CPoint p3, double dir) {
    const double ax = static_cast<double>(p2.x) - p1.x, ay = static_cast<double>(p2.y) - p1.y;
    const double bx = std::cos(dir), by = std::sin(dir);
    const double len = std::hypot(ax, ay);
    const double den = ax * by - ay * bx;
    // The direction is a unit vector, so |den| / len is the sine of the angle between the lines.
    // Below 0.001 radian the crossing would lie far away or nowhere; testing len first keeps the
    // division from a zero length.
    if (len == 0 || std::fabs(den) / len < std::sin(0.001)) return p2;
    // s is the fraction of the way from p1 to p2. With p1 (0,0), p2 (10,0), p3 (4,7) and dir a
    // quarter turn, den is 10 and s is 0.4, which gives (4,0).
    const double s = ((static_cast<double>(p3.x) - p1.x) * by - (static_cast<double>(p3.y) - p1.y) * bx) / den;
    return CPoint(SatD(std::floor(p1.x + s * ax + 0.5)), SatD(std::floor(p1.y + s * ay + 0.5)));
}
}  // namespace

namespace TurnedRect {

CPoint Centre(int x1, int y1, int x2, int y2) {
    // The division truncates toward zero, so an odd sum loses its half: 0 and 5 give 2, -5 and 0
    // give -2.
    return CPoint(SatI((static_cast<long long>(x1) + x2) / 2), SatI((static_cast<long long>(y1) + y2) / 2));
}

// Turns one corner of the unturned box about its centre. The indices run round the box, (x1,y1),
// (x2,y1), (x2,y2), (x1,y2), so (i + 2) % 4 is the opposite corner and the other two are
// neighbours; DragCorner and KeepRatio depend on that order.
CPoint Corner(int x1, int y1, int x2, int y2, int rotation, int i) {
    const CPoint m = Centre(x1, y1, x2, y2);
    // Negated as a double: the most negative rotation a file may hold is no overflow.
    const double a = -static_cast<double>(rotation) / 1800.0 * kPi;
    switch (i) {
        case 0: return RotatePoint(CPoint(x1, y1), m, a);
        case 1: return RotatePoint(CPoint(x2, y1), m, a);
        case 2: return RotatePoint(CPoint(x2, y2), m, a);
        default: return RotatePoint(CPoint(x1, y2), m, a);
    }
}

void Corners(int x1, int y1, int x2, int y2, int rotation, CPoint c[4]) {
    for (int i = 0; i < 4; ++i) c[i] = Corner(x1, y1, x2, y2, rotation, i);
}

// Moves corner k, counted from 1, while the opposite corner stays put and the sides keep their
// directions. Any other k shifts the whole box. Dragging corner 3 of (0,0), (10,0), (10,6), (0,6)
// by (5,2) puts it at (15,8) and its neighbours at (0,8) and (15,0).
void DragCorner(CPoint c[4], int k, int dx, int dy) {
    if (k < 1 || k > 4) {
        for (int i = 0; i < 4; ++i) c[i] = curves::Shift(c[i], dx, dy);
        return;
    }
    const int i = k - 1;
    const CPoint o = c[(i + 2) % 4], n = c[(i + 1) % 4], p = c[(i + 3) % 4];
    const CPoint P = curves::Shift(c[i], dx, dy);
    const CPoint n2 = IntersectAlong(o, n, P, GetAngle(p, o));
    // The direction comes from the new neighbour n2, so this line must follow the one above. Where
    // the lines do not cross properly, IntersectAlong hands back the old neighbour.
    const CPoint p2 = IntersectAlong(o, p, P, GetAngle(n2, o));
    c[i] = P;
    c[(i + 1) % 4] = n2;
    c[(i + 3) % 4] = p2;
}

// The corner at the other end of the same width side: 0 pairs with 1, and 2 with 3.
// HeightNeighbour pairs 0 with 3, and 1 with 2.
int WidthNeighbour(int i) { return (i % 2 == 0) ? (i + 1) % 4 : (i + 3) % 4; }
int HeightNeighbour(int i) { return (i % 2 == 0) ? (i + 3) % 4 : (i + 1) % 4; }

// Shortens the side that is too long for ratio, width over height, by moving the dragged corner k;
// the opposite corner stays. A box of 30 by 10 with ratio 2 becomes 20 by 10, and one of 10 by 10
// becomes 10 by 5.
void KeepRatio(CPoint c[4], int k, double ratio) {
    // Written as a negation so that a NaN ratio is turned away along with zero and negative ones.
    if (k < 1 || k > 4 || !(ratio > 0)) return;
    const int i = k - 1;
    const int wi = WidthNeighbour(i), hi = HeightNeighbour(i);
    CPoint P = c[i], w = c[wi], h = c[hi];
    const CPoint o = c[(i + 2) % 4];
    const double dh = GetDistance(P, h);
    // A box without height counts as far too wide instead of dividing by zero.
    const double q = dh > 0 ? GetDistance(P, w) / dh : 1e300;
    if (q > ratio) {
        // The distance from w to o is the height, since w differs from the dragged corner in width
        // only. In the other branch the distance from h to o is likewise the width.
        P = GetPolarPoint(w, GetAngle(w, P), GetDistance(w, o) * ratio);
        h = Plus(P, o, w);
    } else {
        P = GetPolarPoint(h, GetAngle(h, P), GetDistance(h, o) / ratio);
        w = Plus(P, o, h);
    }
    c[i] = P;
    c[wi] = w;
    c[hi] = h;
}

// The inverse of Corner: turns two opposite corners back about the middle of their diagonal, with
// the angle's sign reversed. Sorting afterwards lets a corner be dragged past its opposite.
void FromCorners(const CPoint& tl, const CPoint& br, int rotation, int& x1, int& y1, int& x2, int& y2) {
    const CPoint m = GetPolarPoint(tl, GetAngle(tl, br), GetDistance(tl, br) * 0.5);
    const double a = rotation / 1800.0 * kPi;
    SortBox(RotatePoint(tl, m, a), RotatePoint(br, m, a), x1, y1, x2, y2);
}

// A positive angle lowers the rotation: 2700 turned by kPi / 2 points at kPi, 1800 tenths, and
// gives 3600 - 1800 = 1800. A measured angle of 0 gives 3600, not 0.
int TurnRotation(int rotation, double angle) {
    // Quantised through an integer point at distance 100.
    const CPoint q = GetPolarPoint(CPoint(0, 0), 2 * kPi - rotation / 1800.0 * kPi + angle, 100);
    return 3600 - MvTrunc(GetAngle(CPoint(0, 0), q) * 1800 / kPi + 0.5);
}

void PushOut(const CPoint c[4], double e, CPoint out[4]) {
    out[0] = GetPolarPoint(c[0], GetAngle(c[2], c[0]), e);
    out[1] = GetPolarPoint(c[1], GetAngle(c[3], c[1]), e);
    // Measured from the corner already pushed out, not from c[0]. If both corners coincide, the
    // second is then still pushed the opposite way and the outline opens up.
    out[2] = GetPolarPoint(c[2], GetAngle(out[0], c[2]), e);
    out[3] = GetPolarPoint(c[3], GetAngle(out[1], c[3]), e);
}

CRect Bounds(const CPoint c[4]) {
    CRect r(c[0].x, c[0].y, c[0].x, c[0].y);
    for (int i = 1; i < 4; ++i) {
        r.left = std::min(r.left, c[i].x);
        r.top = std::min(r.top, c[i].y);
        r.right = std::max(r.right, c[i].x);
        r.bottom = std::max(r.bottom, c[i].y);
    }
    return r;
}

// Each coordinate saturates by itself, so a box pushed against the integer limit loses size
// instead of wrapping round.
void ShiftBox(int& x1, int& y1, int& x2, int& y2, int dx, int dy) {
    x1 = SatI(static_cast<long long>(x1) + dx);
    y1 = SatI(static_cast<long long>(y1) + dy);
    x2 = SatI(static_cast<long long>(x2) + dx);
    y2 = SatI(static_cast<long long>(y2) + dy);
}

// Turns only the centre and shifts the box after it, so width and height stay exact. The box's own
// direction is left to TurnRotation.
void TurnCentre(int& x1, int& y1, int& x2, int& y2, int cx, int cy, double angle) {
    const CPoint m = Centre(x1, y1, x2, y2);
    const CPoint n = curves::Turn(m, cx, cy, angle);
    const long long dx = static_cast<long long>(n.x) - m.x, dy = static_cast<long long>(n.y) - m.y;
    x1 = SatI(x1 + dx);
    x2 = SatI(x2 + dx);
    y1 = SatI(y1 + dy);
    y2 = SatI(y2 + dy);
}

void ScaleBox(int cx, int cy, double fx, double fy, int& x1, int& y1, int& x2, int& y2) {
    auto sc = [](int c, int v, double f) {
        // The offset from the fixed point is scaled and truncated: c 100, v 105 and f 1.5 give 100
        // + 7 = 107. A negative factor mirrors the box, hence the sorting below.
        return SatI(c + static_cast<long long>(MvTrunc((static_cast<double>(v) - c) * f)));
    };
    SortBox(CPoint(sc(cx, x1, fx), sc(cy, y1, fy)), CPoint(sc(cx, x2, fx), sc(cy, y2, fy)), x1, y1, x2, y2);
}

// The points arrive by value, so the outputs may be the very variables they were built from.
void SortBox(CPoint a, CPoint b, int& x1, int& y1, int& x2, int& y2) {
    x1 = std::min(a.x, b.x);
    x2 = std::max(a.x, b.x);
    y1 = std::min(a.y, b.y);
    y2 = std::max(a.y, b.y);
}

void Outline(CTGraph* g, const CPoint c[4]) {
    if (!g) return;
    g->WMoveTo(c[0]);
    // Running to 4 returns to c[0] and closes the figure. A CTGraphFill passed as g therefore
    // collects five points.
    for (int i = 1; i <= 4; ++i) g->WLineTo(c[i % 4]);
}

void TurnedOutline(CTGraph* g, const CPoint c[4], int cx, int cy, double angle) {
    CPoint t[4];
    for (int i = 0; i < 4; ++i) t[i] = RotatePoint(c[i], CPoint(cx, cy), angle);
    Outline(g, t);
}

void DrawGrips(CEntity* e, CTGraph* g, const CPoint pts[4]) {
    for (int i = 0; i < 4; ++i) e->DrawGrip(g, pts[i].x, pts[i].y, e->m_nGrabbedGrip == i + 1 ? 9 : 1);
}

void GrowForGrips(RECT& r, const CEntity* e, int margin, long long limit) {
    // Grip numbers start at 1; 0 and negative values mean that no corner is grabbed. A selected
    // entity gets 2 extra steps and one with a grabbed grip 4, so margin 3 becomes 7 steps of
    // UppInt.
    const long long g = !e->m_bSelected ? 0 : (e->m_nGrabbedGrip >= 1 ? 4 : 2);
    const long long grow = std::clamp<long long>((margin + g) * UppInt(e->GetVdb()), -limit, limit);
    r.left = SatI(r.left - grow);
    r.top = SatI(r.top - grow);
    r.right = SatI(r.right + grow);
    r.bottom = SatI(r.bottom + grow);
}

void MarkHit(CEntity* e) {
    if (CQZVdb* vdb = e->GetVdb()) {
        vdb->m_bVertexSnap = 0;
        vdb->m_pCurrentEntity = e;
    }
}

void SnapToNearest(CEntity* e, CPoint p, const CPoint pts[4], int count, int distance) {
    e->m_ptSnap = p;
    // The first point in array order within distance wins, even if a later one is closer. Without
    // a match the snap stays at p.
    for (int i = 0; i < count; ++i)
        if (PointNearPoint(p, pts[i], distance)) {
            e->m_ptSnap = pts[i];
            break;
        }
    e->m_nGrabbedGrip = -1;
    if (CQZVdb* vdb = e->GetVdb()) {
        vdb->m_ptSnap = e->m_ptSnap;
        vdb->m_dMeasured = 0;
    }
}

BOOL HitGripPoints(CEntity* e, const CPoint pts[4], int x, int y, int t) {
    CQZVdb* vdb = e->GetVdb();
    const bool grabbed = e->m_nGrabbedGrip >= 1 && e->m_nGrabbedGrip <= 4;
    // An already grabbed grip gets a wider reach. With t 1 and a UppInt of 50 it is 250 instead of
    // 150; t of -1 is passed on unscaled.
    const int w = t == -1 ? -1 : SatI((static_cast<long long>(grabbed ? 4 : 2) + t) * UppInt(vdb));
    for (int i = 0; i < 4; ++i) {
        if (PointNearPoint(CPoint(x, y), pts[i], w)) {
            e->m_nGrabbedGrip = i + 1;
            e->m_ptSnap = pts[i];
            if (vdb) {
                vdb->m_ptSnap = pts[i];
                vdb->m_bVertexSnap = 0;
                vdb->m_pCurrentEntity = e;
            }
            return TRUE;
        }
    }
    // A miss turns a grabbed number into -1 but leaves 0 alone, because ConstrainCorner treats 0
    // as a case of its own.
    if (e->m_nGrabbedGrip != 0) e->m_nGrabbedGrip = -1;
    if (vdb) vdb->m_bVertexSnap = 0;
    return FALSE;
}

CQZVdb* WritePropsHead(CEntity* e, const CString& section, BOOL asAttribute, UINT type, CPoint a, CPoint b) {
    CQZVdb* vdb = e->GetVdb() ? e->GetVdb() : g_pActiveVdb;
    if (!vdb) return nullptr;
    // Bit 0 carries the attribute flag, so type must leave that bit clear for the two to be told
    // apart.
    vdb->WriteValue("Type", type | (asAttribute ? 1u : 0u), section);
    // The qualified call runs the base version even for a class that overrides it, so such an
    // override can come through here without calling itself.
    e->CEntity::WriteProps(section, asAttribute);
    vdb->WriteValue("Prop0", static_cast<POINT>(a));
    vdb->WriteValue("Prop1", static_cast<POINT>(b));
    return vdb;
}

// On a null result a and b are untouched, which lets ReadPropsBox keep the old box.
CQZVdb* ReadPropsHead(CEntity* e, const CString& section, CPoint& a, CPoint& b) {
    if (!e->CEntity::ReadProps(section)) return nullptr;
    CQZVdb* vdb = e->GetVdb() ? e->GetVdb() : g_pActiveVdb;
    if (!vdb) return nullptr;
    a = vdb->ReadPoint("Prop0", 0, 0);
    b = vdb->ReadPoint("Prop1", 0, 0);
    return vdb;
}

void WriteJsonHead(CEntity* e, CJObject* o, BOOL asAttribute, UINT type, int x1, int y1, int x2, int y2) {
    JsonSetNumber(o, "type", type | (asAttribute ? 1u : 0u));
    e->CEntity::WriteJson(o, asAttribute);
    JsonWriteRect(o, x1, y1, x2, y2);
}

void Describe(CEntity* e, const char* name, double scale, CString& text) {
    CQZVdb* vdb = e->GetVdb();
    CLayer* layer = vdb ? vdb->GetLayer(e->m_nLayer) : nullptr;
    RECT r;
    e->GetBoundRect(&r, 0);
    const int unit = GetVectorHost().GetDefUnit();
    const CString programUnit = GetVectorHost().GetUnit();
    // Integer division drops the fraction of a millimetre: 129999 units count as 12.
    const long long w = (static_cast<long long>(r.right) - r.left) / 10000;
    const long long h = (static_cast<long long>(r.bottom) - r.top) / 10000;
    CString ws = FormatLength(static_cast<double>(w) * scale, 2, TRUE, "", "", unit, programUnit);
    CString hs = FormatLength(static_cast<double>(h) * scale, 2, TRUE, "", "", unit, programUnit);
    CString head = VecLoadString(61454, "Object type: %s\nLayer: %s");
    CString size = VecLoadString(61455, "\nWidth: %s\nHeight: %s");
    // Only the %s of the resource formats are filled.
    const CString fills[4] = {CString(name), layer ? layer->GetName() : CString(), ws, hs};
    CString all = head + size;
    // Markers are replaced in a single pass, so a layer whose name contains %s is printed as it
    // stands and takes no other value's place.
    all.Replace("%s", "\x01");
    CString out;
    int f = 0;
    for (int i = 0; i < all.GetLength(); ++i) {
        if (all[i] == '\x01')
            out += f < 4 ? fills[f++] : CString();
        else
            out += all[i];
    }
    text = out;
}

// Accepts a number or a numeric string and scales it to world units: 1.23456 becomes 12346. Text
// without a number reads as 0. On FALSE, out keeps its value, which JsonReadRect relies on.
BOOL JsonCoordinate(CJValue* v, int& out) {
    if (!v) return FALSE;
    CJValueRef r = v->GetRef();
    double d;
    if (r.nType == CJValue::JNUMBER)
        d = *static_cast<const double*>(r.pValue);
    else if (r.nType == CJValue::JSTRING)
        d = std::atof(r.AsString());
    else
        return FALSE;
    out = MvTrunc(d * 10000 + 0.5);
    return TRUE;
}

void JsonReadRect(CJObject* o, int& x1, int& y1, int& x2, int& y2) {
    CJValue* pts = o->Get(CString("points"));
    if (!pts || pts->GetType() != CJValue::JARRAY) return;
    auto* arr = static_cast<CJArray*>(pts);
    // Starting from the current box means a missing or unusable coordinate keeps its old value.
    int v[4] = {x1, y1, x2, y2};
    for (int i = 0; i < 2; ++i) {
        CJValue* p = arr->GetAt(i);
        if (!p || p->GetType() != CJValue::JARRAY) continue;
        JsonCoordinate(static_cast<CJArray*>(p)->GetAt(0), v[2 * i]);
        JsonCoordinate(static_cast<CJArray*>(p)->GetAt(1), v[2 * i + 1]);
    }
    SortBox(CPoint(v[0], v[1]), CPoint(v[2], v[3]), x1, y1, x2, y2);
}

void JsonWriteRect(CJObject* o, int x1, int y1, int x2, int y2) {
    auto* pts = new CJArray();
    pts->Add(curves::JsonPoint(CPoint(x1, y1)));
    pts->Add(curves::JsonPoint(CPoint(x2, y2)));
    o->Set(CString("points"), pts);
}

// Reverses the sense of rotation for JSON, and serves for reading too: 900 gives 2700, and 2700
// gives 900. Results above 3600 are wrapped once, so -100 gives 3700 and then 100.
long long JsonAngleOf(long long rotation) {
    const long long a = 3600 - rotation;
    return a > 3600 ? a - 3600 : a;
}

}  // namespace TurnedRect

// --- the base of the symbol and the picture -----------------------------------------------------

BOOL CEntityTurnedBox::DrawRotateFeedback(CTGraph* g, int cx, int cy, double angle) {
    CPoint c[4];
    Corners(c);
    TurnedRect::TurnedOutline(g, c, cx, cy, angle);
    return TRUE;
}

BOOL CEntityTurnedBox::HitGrip(int x, int y, int t) {
    CPoint c[4];
    Corners(c);
    return TurnedRect::HitGripPoints(this, c, x, y, t);
}

RECT* CEntityTurnedBox::GetBoundRect(RECT* pRect, int margin) { return BoxBounds(pRect, margin, nullptr); }

BOOL CEntityTurnedBox::MoveBy(int dx, int dy) {
    // Must come before the box changes, while the old coordinates still stand; GrowExtent follows
    // once the new ones are in place.
    RecordUndo();
    MoveBox(dx, dy);
    curves::GrowExtent(this);
    return TRUE;
}

BOOL CEntityTurnedBox::Rotate(int cx, int cy, double angle) {
    RecordUndo();
    TurnBox(cx, cy, angle);
    curves::GrowExtent(this);
    return TRUE;
}

BOOL CEntityTurnedBox::Scale(int cx, int cy, double fx, double fy) {
    RecordUndo();
    // Only the unturned coordinates are scaled, so on a turned box fx stretches its own width,
    // whatever way that points, and the rotation stays.
    TurnedRect::ScaleBox(cx, cy, fx, fy, m_nX1, m_nY1, m_nX2, m_nY2);
    curves::GrowExtent(this);
    return TRUE;
}

POINT* CEntityTurnedBox::CornerTo(POINT* p, int i) const {
    *p = TurnedRect::Corner(m_nX1, m_nY1, m_nX2, m_nY2, m_nRotation, i);
    return p;
}

POINT* CEntityTurnedBox::GetStartPoint(POINT* p) { return CornerTo(p, 0); }
POINT* CEntityTurnedBox::GetMidPoint(POINT* p) { return CornerTo(p, 1); }
POINT* CEntityTurnedBox::GetEndPoint(POINT* p) { return CornerTo(p, 2); }

void CEntityTurnedBox::ConstrainCorner(RECT& s, int& state) {
    if (m_nGrabbedGrip == 0) {
        CEntity::ConstrainOrtho(s);
        return;
    }
    // State 2 announces a corner drag. KeepFeedback turns 2 into 1 and anything else into 0.
    state = m_nGrabbedGrip >= 1 ? 2 : 0;
}

void CEntityTurnedBox::ForgetDrag(int& state) {
    state = 0;
    // MoveBox takes an empty m_rcSaved to mean that no drag is pending and goes back to shifting
    // by dx and dy.
    m_rcSaved.SetRectEmpty();
}

void CEntityTurnedBox::KeepFeedback(CTGraph* g, const CPoint c[4], int& state) {
    TurnedRect::Outline(g, c);
    m_rcSaved.SetRect(m_nX1, m_nY1, m_nX2, m_nY2);
    // A box of no width or height still marks a pending drag.
    if (m_rcSaved.IsRectEmpty()) m_rcSaved.SetRect(m_nX1, m_nY1, m_nX1 + 1, m_nY1 + 1);
    // MoveBox rebuilds the box from these corners, so they must be stored together with m_rcSaved.
    for (int i = 0; i < 4; ++i) m_ptFeedback[i] = c[i];
    state = state == 2 ? 1 : 0;
}

void CEntityTurnedBox::DrawSelection(CTGraph* g, CPen* pen, CBrush* brush) {
    CPoint c[4];
    Corners(c);
    if (m_bSelected) TurnedRect::Outline(g, c);
    // Runs whether selected or not, after the outline that still needs the entity's pen and before
    // the grips.
    RestoreDrawTools(g, pen, brush);
    if (m_bSelected) TurnedRect::DrawGrips(this, g, c);
}

// Tests the whole inside of the widened box in device pixels, not just its edge. The three arrays
// are filled for the caller even on a miss; g must not be null.
BOOL CEntityTurnedBox::HitOutline(int x, int y, int tolerance, CTGraph* g, CPoint c[4], CPoint o[4], CPoint dev[4]) {
    Corners(c);
    TurnedRect::PushOut(c, static_cast<double>(tolerance) * UppInt(m_pVdb), o);
    for (int i = 0; i < 4; ++i) dev[i] = g->WorldToDevice(o[i]);
    const CPoint p = g->WorldToDevice(x, y);
    if (!PointInPolygon(dev, 4, p.x, p.y)) return FALSE;
    TurnedRect::MarkHit(this);
    return TRUE;
}

RECT* CEntityTurnedBox::BoxBounds(RECT* pRect, int margin, const RECT* extra) {
    CPoint c[4];
    Corners(c);
    CRect r = TurnedRect::Bounds(c);
    // An all-zero rectangle is left out, as uniting with it would stretch the bounds to the
    // origin. The growth afterwards covers extra too, and its limit of 100000000 units is 10 m.
    if (extra && !CRect(*extra).IsRectNull()) UniteBounds(r, *extra);
    TurnedRect::GrowForGrips(r, this, margin, 100000000);
    *pRect = r;
    return pRect;
}

void CEntityTurnedBox::MoveBox(int dx, int dy) {
    // With a corner drag pending, dx and dy are ignored and the box is taken from opposite
    // feedback corners 0 and 2.
    if (m_rcSaved.IsRectEmpty())
        TurnedRect::ShiftBox(m_nX1, m_nY1, m_nX2, m_nY2, dx, dy);
    else
        TurnedRect::FromCorners(m_ptFeedback[0], m_ptFeedback[2], m_nRotation, m_nX1, m_nY1, m_nX2, m_nY2);
}

void CEntityTurnedBox::TurnBox(int cx, int cy, double angle) {
    TurnedRect::TurnCentre(m_nX1, m_nY1, m_nX2, m_nY2, cx, cy, angle);
    // TurnRotation is coarse, so the stored box can differ by a fraction of a degree from the
    // outline DrawRotateFeedback showed.
    m_nRotation = TurnedRect::TurnRotation(m_nRotation, angle);
}

void CEntityTurnedBox::ReadJsonBox(CJObject* o) {
    TurnedRect::JsonReadRect(o, m_nX1, m_nY1, m_nX2, m_nY2);
    int n;
    // Without an angle the rotation stays. The clamp keeps the result between -3600 and 7200.
    if (JsonGetInt(o, "angle", n)) m_nRotation = static_cast<int>(TurnedRect::JsonAngleOf(std::clamp(n, -7200, 7200)));
}

CQZVdb* CEntityTurnedBox::WritePropsBox(const CString& section, BOOL asAttribute, UINT type) {
    return TurnedRect::WritePropsHead(this, section, asAttribute, type, CPoint(m_nX1, m_nY1), CPoint(m_nX2, m_nY2));
}

CQZVdb* CEntityTurnedBox::ReadPropsBox(const CString& section) {
    CPoint a, b;
    CQZVdb* vdb = TurnedRect::ReadPropsHead(this, section, a, b);
    if (vdb) SetBox(a, b);
    return vdb;
}

void CEntityTurnedBox::CopyBox(const CEntityTurnedBox& s) {
    m_nX1 = s.m_nX1;
    m_nY1 = s.m_nY1;
    m_nX2 = s.m_nX2;
    m_nY2 = s.m_nY2;
    m_nRotation = s.m_nRotation;
    m_nGrabbedGrip = s.m_nGrabbedGrip;
    m_ptSnap = s.m_ptSnap;
    // The pending drag is copied as a whole: m_rcSaved without its feedback corners would make
    // MoveBox on the copy use stale points.
    m_rcSaved = s.m_rcSaved;
    for (int i = 0; i < 4; ++i) m_ptFeedback[i] = s.m_ptFeedback[i];
}
