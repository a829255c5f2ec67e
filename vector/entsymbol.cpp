// The symbol entity and the turned-rectangle geometry it shares with the
// metafile picture.
#include "vector/entsymbol.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/gdi/dc.h"
#include "raster/geometry.h"
#include "common/jvalue.h"
#include "vector/layer.h"
#include "common/lengthfmt.h"
#include "vector/symbols.h"
#include "vector/tgraph.h"
#include "vector/vdb.h"
#include "vector/vecexport.h"
#include "vector/vglobals.h"

// Provides the geometry of a turned rectangle and, built on it, an entity that shows a numbered
// symbol inside such a rectangle. The TurnedRect functions turn a box and its rotation into four
// corners, let a corner be dragged, and bring the result back to a sorted box. In a drag,
// ConstrainOrtho may ask for equal sides, DrawMoveFeedback keeps the shown corners, and MoveBy
// applies them. A non-empty m_rcSaved is the sign that such corners are waiting; Draw and HitTest
// empty it. Sums of coordinates are taken in 64 bits and saturated to the int range.
IMPLEMENT_SERIAL(CEntitySymbols, CObject, 1)
MORVALEN_ENTITY_KIND(CEntitySymbols, ENT_SYMBOLS)

namespace {
constexpr double kPi = 3.14159265358979323846;
// Without a drawing, or with a scale that is not positive, 5000 units stand for a pixel, so
// tolerances keep a usable size.
int UnitsPerPixel(const CQZVdb* vdb) { return (vdb && vdb->m_nUnitsPerPixel > 0) ? vdb->m_nUnitsPerPixel : 5000; }
int Sat(long long v) { return static_cast<int>(std::clamp<long long>(v, INT32_MIN, INT32_MAX)); }
// p + a - b completes a parallelogram: KeepRatio uses it to find the fourth corner from three
// others.
CPoint Plus(CPoint p, CPoint a, CPoint b) { return CPoint(Sat(static_cast<long long>(p.x) + a.x - b.x), Sat(static_cast<long long>(p.y) + a.y - b.y)); }
}  // namespace

// --- shared geometry -------------------------------------------------------------------------------

namespace TurnedRect {

void Corners(int x1, int y1, int x2, int y2, int rotation, CPoint c[4]) {
    // The centre is summed in 64 bits because x1 + x2 can exceed an int. The halving drops a
    // fraction, so an odd sum puts the centre half a unit off.
    const CPoint m(Sat((static_cast<long long>(x1) + x2) / 2), Sat((static_cast<long long>(y1) + y2) / 2));
    // Rotation is in tenths of a degree and turns the opposite way to the angle: 900 becomes
    // -pi/2. FromCorners uses the positive sign to undo this.
    const double a = -rotation / 1800.0 * kPi;
    c[0] = RotatePoint(CPoint(x1, y1), m, a);
    c[1] = RotatePoint(CPoint(x2, y1), m, a);
    c[2] = RotatePoint(CPoint(x2, y2), m, a);
    c[3] = RotatePoint(CPoint(x1, y2), m, a);
}

void DragCorner(CPoint c[4], int k, int dx, int dy) {
    // Grip 0 (none) and -1 (hit away from the corners) both end here and move the whole shape.
    if (k < 1 || k > 4) {
        for (int i = 0; i < 4; ++i) c[i] = CPoint(Sat(static_cast<long long>(c[i].x) + dx), Sat(static_cast<long long>(c[i].y) + dy));
        return;
    }
    const int i = k - 1;
    // o is the fixed corner opposite the dragged one; n and p are the two neighbours.
    const CPoint o = c[(i + 2) % 4], n = c[(i + 1) % 4], p = c[(i + 3) % 4];
    const CPoint P(Sat(static_cast<long long>(c[i].x) + dx), Sat(static_cast<long long>(c[i].y) + dy));
    // The neighbour slides along its own side line until it meets the line through P parallel to
    // the other fixed side; the 100 only gives that line a second point. Example: box
    // (0,0)-(1000,500), corner 3 dragged by (200,100). P is (1200,600), corner 4 becomes (0,600)
    // and corner 2 becomes (1200,0).
    const CPoint n2 = IntersectLines(o, n, P, GetPolarPoint(P, GetAngle(p, o), 100));
    const CPoint p2 = IntersectLines(o, p, P, GetPolarPoint(P, GetAngle(n2, o), 100));
    c[i] = P;
    c[(i + 1) % 4] = n2;
    c[(i + 3) % 4] = p2;
}

void KeepRatio(CPoint c[4], int k, double ratio) {
    // Written as a negated comparison so that a NaN ratio is turned away along with zero and
    // negative ones.
    if (k < 1 || k > 4 || !(ratio > 0)) return;
    const int i = k - 1;
    // The neighbour along the width edge and the one along the height edge.
    const int wi = (i % 2 == 0) ? (i + 1) % 4 : (i + 3) % 4;
    const int hi = (i % 2 == 0) ? (i + 3) % 4 : (i + 1) % 4;
    CPoint P = c[i], w = c[wi], h = c[hi];
    const CPoint o = c[(i + 2) % 4];
    const double dh = GetDistance(P, h);
    // A height of zero counts as far too wide, which avoids dividing by zero.
    const double q = dh > 0 ? GetDistance(P, w) / dh : 1e300;
    if (q > ratio) {
        // Too wide: the height edge from w to o stays and the width is cut to height times ratio.
        // With ratio 1, 600 by 400 becomes 400 by 400.
        P = GetPolarPoint(w, GetAngle(w, P), GetDistance(w, o) * ratio);
        h = Plus(P, o, w);
    } else {
        // Too tall: the width edge from h to o stays and the height is cut to width over ratio.
        // With ratio 2, 300 by 300 becomes 300 by 150. Both branches shrink the box and leave o
        // where it is.
        P = GetPolarPoint(h, GetAngle(h, P), GetDistance(h, o) / ratio);
        w = Plus(P, o, h);
    }
    c[i] = P;
    c[wi] = w;
    c[hi] = h;
}

void FromCorners(const CPoint& tl, const CPoint& br, int rotation, int& x1, int& y1, int& x2, int& y2) {
    // Corners 1 and 3 lie opposite each other, so their middle is the centre of the box. Turning
    // both back about it undoes Corners for the same rotation.
    const CPoint m = GetPolarPoint(tl, GetAngle(tl, br), GetDistance(tl, br) * 0.5);
    const double a = rotation / 1800.0 * kPi;
    const CPoint b = RotatePoint(br, m, a), t = RotatePoint(tl, m, a);
    // A corner dragged past the fixed one swaps sides; sorting keeps x1 <= x2 and y1 <= y2.
    x1 = std::min(t.x, b.x);
    x2 = std::max(t.x, b.x);
    y1 = std::min(t.y, b.y);
    y2 = std::max(t.y, b.y);
}

int TurnRotation(int rotation, double angle) {
    // Rotation counts against the angle, so it is converted to an angle, turned, and read back
    // from a point. From rotation 0 a turn of pi/2 gives 3600 - 900 = 2700, which Corners applies
    // as -3 pi/2, the same direction as pi/2.
    const CPoint q = GetPolarPoint(CPoint(0, 0), 2 * kPi - rotation / 1800.0 * kPi + angle, 100);
    return 3600 - MvTrunc(GetAngle(CPoint(0, 0), q) * 1800 / kPi + 0.5);
}

void PushOut(const CPoint c[4], double e, CPoint out[4]) {
    out[0] = GetPolarPoint(c[0], GetAngle(c[2], c[0]), e);
    out[1] = GetPolarPoint(c[1], GetAngle(c[3], c[1]), e);
    // Corners 3 and 4 take their direction from the corners already pushed out. Should corners 1
    // and 3 coincide, there is still a distance to measure the angle from when e is positive.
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

void Describe(CEntity* e, const char* name, double scale, CString& text) {
    CQZVdb* vdb = e->GetVdb();
    CLayer* layer = vdb ? vdb->GetLayer(e->m_nLayer) : nullptr;
    RECT r;
    e->GetBoundRect(&r, 0);
    const int unit = GetVectorHost().GetDefUnit();
    const CString programUnit = GetVectorHost().GetUnit();
    // Integer division drops the part below 10000 units before the scale is applied.
    const long long w = (static_cast<long long>(r.right) - r.left) / 10000;
    const long long h = (static_cast<long long>(r.bottom) - r.top) / 10000;
    CString ws = FormatLength(static_cast<double>(w) * scale, 2, TRUE, "", "", unit, programUnit);
    CString hs = FormatLength(static_cast<double>(h) * scale, 2, TRUE, "", "", unit, programUnit);
    CString head = VecLoadString(61454, "Object type: %s\nLayer: %s");
    CString size = VecLoadString(61455, "\nWidth: %s\nHeight: %s");
    // Only the %s of the resource formats are filled.
    const CString fills[4] = {CString(name), layer ? layer->GetName() : CString(), ws, hs};
    CString all = head + size;
    // The placeholders are swapped for a single marker character before any value goes in, so a
    // layer name that contains %s is copied as plain text. Placeholders beyond the fourth become
    // empty.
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

// Accepts a number or a numeric string and leaves out untouched for a missing value or another
// type. One unit in JSON is 10000 internal units: 1.23456 becomes 12346.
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
    // Starting from the present box lets a missing or unreadable coordinate keep its old value.
    int v[4] = {x1, y1, x2, y2};
    for (int i = 0; i < 2; ++i) {
        CJValue* p = arr->GetAt(i);
        if (!p || p->GetType() != CJValue::JARRAY) continue;
        JsonCoordinate(static_cast<CJArray*>(p)->GetAt(0), v[2 * i]);
        JsonCoordinate(static_cast<CJArray*>(p)->GetAt(1), v[2 * i + 1]);
    }
    x1 = std::min(v[0], v[2]);
    x2 = std::max(v[0], v[2]);
    y1 = std::min(v[1], v[3]);
    y2 = std::max(v[1], v[3]);
}

void JsonWriteRect(CJObject* o, int x1, int y1, int x2, int y2) {
    // The new values are handed on to their containers through Add and Set; nothing here deletes
    // them.
    auto* a = new CJArray();
    a->Add(new CJNumber(x1 / 10000.0));
    a->Add(new CJNumber(y1 / 10000.0));
    auto* b = new CJArray();
    b->Add(new CJNumber(x2 / 10000.0));
    b->Add(new CJNumber(y2 / 10000.0));
    auto* pts = new CJArray();
    pts->Add(a);
    pts->Add(b);
    o->Set(CString("points"), pts);
}

int JsonAngleOf(int rotation) {
    // Applying this twice gives back a rotation between 0 and 3600: 900 becomes 2700 and then 900
    // again. Rotation 0 is given as 3600, which turns back into 0.
    const int a = 3600 - rotation;
    return a > 3600 ? a - 3600 : a;
}

void ScaleBox(int cx, int cy, double fx, double fy, int& x1, int& y1, int& x2, int& y2) {
    auto sc = [](int c, int v, double f) { return Sat(c + static_cast<long long>(MvTrunc((static_cast<double>(v) - c) * f))); };
    const int a = sc(cx, x1, fx), b = sc(cx, x2, fx), c = sc(cy, y1, fy), d = sc(cy, y2, fy);
    // A negative factor mirrors the box and reverses its edges. With cx = 100 and fx = -1, edges
    // 200 and 400 become 0 and -200, stored as x1 = -200 and x2 = 0.
    x1 = std::min(a, b);
    x2 = std::max(a, b);
    y1 = std::min(c, d);
    y2 = std::max(c, d);
}

}  // namespace TurnedRect

// --- the symbol entity -------------------------------------------------------------------------------

CEntitySymbols::CEntitySymbols(int x1, int y1, int x2, int y2, int symbol, int fillMode, COLORREF color, int layer,
                               COLORREF fillColor)
    : m_nX1(std::min(x1, x2)), m_nY1(std::min(y1, y2)), m_nX2(std::max(x1, x2)), m_nY2(std::max(y1, y2)),
      m_nSymbol(symbol) {
    m_nFillMode = fillMode;
    m_crColor = color;
    m_nLayer = static_cast<WORD>(layer);
    m_crFill = fillColor;
    // Empty means that no feedback shape is waiting, so MoveBy shifts by its arguments.
    m_rcSaved.SetRectEmpty();
}

// Called after a change of geometry so that the drawing's extent takes in the new bounds; an
// entity without a drawing has nothing to update.
void CEntitySymbols::GrowExtent() {
    if (!m_pVdb) return;
    RECT r;
    GetBoundRect(&r, 0);
    m_pVdb->UniteExtent(r);
}

BOOL CEntitySymbols::Draw(CTGraph* g) {
    if (!IsSelectable(m_nLayer, 0)) return FALSE;
    m_nSquare = 0;
    m_rcSaved.SetRectEmpty();
    if (!g || !g->m_pDC) return TRUE;
    const CPoint d1 = g->WorldToDevice(m_nX1, m_nY1), d2 = g->WorldToDevice(m_nX2, m_nY2);
    CPen* pen = nullptr;
    CBrush* brush = nullptr;
    SelectDrawTools(g, pen, brush);
    // The symbol gets the device points of the unturned box and the rotation separately, so the
    // turn is left to DrawSymbol.
    GetSymbols().DrawSymbol(g->m_pDC, m_nSymbol, d1.x, d1.y, d2.x, d2.y, m_nRotation);
    CPoint c[4];
    Corners(c);
    if (m_bSelected) {
        g->WMoveTo(c[0]);
        // Going to i = 4 with the modulo brings the line back to corner 1 and closes the outline.
        for (int i = 1; i <= 4; ++i) g->WLineTo(c[i % 4]);
    }
    RestoreDrawTools(g, pen, brush);
    if (m_bSelected)
        for (int i = 0; i < 4; ++i) DrawGrip(g, c[i].x, c[i].y, m_nGrabbedGrip == i + 1 ? 9 : 1);
    return TRUE;
}

BOOL CEntitySymbols::DrawMoveFeedback(CTGraph* g, int dx, int dy) {
    CPoint c[4];
    Corners(c);
    const int k = m_nGrabbedGrip;
    TurnedRect::DragCorner(c, k, dx, dy);
    // A ratio of 1 makes the dragged box square. Any nonzero request counts, so it holds for two
    // feedbacks while the value runs 2, 1, 0.
    if (k >= 1 && k <= 4 && m_nSquare != 0) TurnedRect::KeepRatio(c, k, 1.0);
    if (g) {
        g->WMoveTo(c[0]);
        for (int i = 1; i <= 4; ++i) g->WLineTo(c[i % 4]);
    }
    m_rcSaved.SetRect(m_nX1, m_nY1, m_nX2, m_nY2);
    // MoveBy takes an empty rectangle as no feedback. A symbol of zero width or height would look
    // like that, so a box of 1 by 1 stands in for it; the shape itself comes from m_ptFeedback.
    if (m_rcSaved.IsRectEmpty()) m_rcSaved.SetRect(m_nX1, m_nY1, m_nX1 + 1, m_nY1 + 1);
    for (int i = 0; i < 4; ++i) m_ptFeedback[i] = c[i];
    m_nSquare = m_nSquare == 2 ? 1 : 0;
    return TRUE;
}

BOOL CEntitySymbols::DrawRotateFeedback(CTGraph* g, int cx, int cy, double angle) {
    CPoint c[4];
    Corners(c);
    for (CPoint& p : c) p = RotatePoint(p, CPoint(cx, cy), angle);
    if (g) {
        g->WMoveTo(c[0]);
        for (int i = 1; i <= 4; ++i) g->WLineTo(c[i % 4]);
    }
    return TRUE;
}

void CEntitySymbols::ConstrainOrtho(RECT& s) {
    if (m_nGrabbedGrip == 0) {
        CEntity::ConstrainOrtho(s);
        return;
    }
    // A grip of -1 clears the request and leaves the segment alone; the base constraint applies
    // just for grip 0.
    m_nSquare = m_nGrabbedGrip >= 1 ? 2 : 0;
}

DWORD CEntitySymbols::HitTest(int x, int y, int tolerance, CTGraph* g) {
    if (!g) return 0xFFFFFFFFu;
    m_nSquare = 0;
    m_rcSaved.SetRectEmpty();
    const double e = static_cast<double>(tolerance) * UnitsPerPixel(m_pVdb);
    CPoint c[4], o[4];
    Corners(c);
    TurnedRect::PushOut(c, e, o);
    CPoint dev[4];
    for (int i = 0; i < 4; ++i) dev[i] = g->WorldToDevice(o[i]);
    const CPoint p = g->WorldToDevice(x, y);
    // The outer test uses device coordinates, while the inner one below compares in drawing
    // coordinates.
    if (!PointInPolygon(dev, 4, p.x, p.y)) return 0xFFFFFFFFu;
    if (m_pVdb) {
        m_pVdb->m_bVertexSnap = 0;
        m_pVdb->m_pCurrentEntity = this;
    }
    CPoint in[4];
    // The inner area is cut off the pushed-out diagonals, first a quarter from corners 1 and 2,
    // then a quarter of what remains from corners 3 and 4. On a diagonal of 800 the cuts are 200
    // and 150.
    in[0] = GetPolarPoint(o[0], GetAngle(o[0], o[2]), GetDistance(o[0], o[2]) * 0.25);
    in[1] = GetPolarPoint(o[1], GetAngle(o[1], o[3]), GetDistance(o[1], o[3]) * 0.25);
    in[2] = GetPolarPoint(o[2], GetAngle(o[2], in[0]), GetDistance(o[2], in[0]) * 0.25);
    in[3] = GetPolarPoint(o[3], GetAngle(o[3], in[1]), GetDistance(o[3], in[1]) * 0.25);
    if (PointInPolygon(in, 4, x, y)) return 99999999u;
    // The pointer position is the snap point unless a corner lies within the tolerance; the first
    // such corner in order wins.
    m_ptSnap = CPoint(x, y);
    for (int i = 0; i < 4; ++i)
        if (PointNearPoint(CPoint(x, y), c[i], static_cast<int>(e))) {
            m_ptSnap = c[i];
            break;
        }
    m_nGrabbedGrip = -1;
    if (m_pVdb) {
        m_pVdb->m_ptSnap = m_ptSnap;
        m_pVdb->m_dMeasured = 0;
    }
    // The result is an eighth of width plus height in device units, rounded: 80 by 40 gives 15.
    return static_cast<DWORD>(MvTrunc((GetDistance(dev[0], dev[3]) * 0.25 + GetDistance(dev[0], dev[1]) * 0.25) * 0.5 + 0.5));
}

BOOL TurnedRect::HitCorners(CEntity* e, const CPoint c[4], int x, int y, int t) {
    CQZVdb* vdb = e->m_pVdb;
    // The reach is 2 pixels plus t, or 4 plus t while a corner is grabbed, which makes the held
    // corner easier to hit again. At 5000 units per pixel and t = 3 this is 25000 or 35000. A t of
    // -1 is passed on unscaled.
    const int w = t == -1 ? -1 : Sat(static_cast<long long>((e->m_nGrabbedGrip > 0 ? 4 : 2) + t) * UnitsPerPixel(vdb));
    for (int i = 0; i < 4; ++i) {
        if (PointNearPoint(CPoint(x, y), c[i], w)) {
            e->m_nGrabbedGrip = i + 1;
            e->m_ptSnap = c[i];
            if (vdb) {
                vdb->m_ptSnap = c[i];
                vdb->m_bVertexSnap = 0;
                vdb->m_pCurrentEntity = e;
            }
            return TRUE;
        }
    }
    // After a miss a grabbed corner becomes -1, so a following drag moves the whole shape; 0 stays
    // 0.
    if (e->m_nGrabbedGrip != 0) e->m_nGrabbedGrip = -1;
    if (vdb) vdb->m_bVertexSnap = 0;
    return FALSE;
}

BOOL CEntitySymbols::HitGrip(int x, int y, int t) {
    CPoint c[4];
    Corners(c);
    return TurnedRect::HitCorners(this, c, x, y, t);
}

RECT* CEntitySymbols::GetBoundRect(RECT* pRect, int margin) {
    CPoint c[4];
    Corners(c);
    CRect r = TurnedRect::Bounds(c);
    const int g = m_bSelected ? (m_nGrabbedGrip > 0 ? 4 : 2) : 0;
    // Grips are sized in pixels, so their allowance is added to the margin before scaling. The
    // clamp limits the growth to 100000000 units either way.
    const int grow = Sat(std::clamp<long long>(static_cast<long long>(margin + g) * UnitsPerPixel(m_pVdb), -100000000, 100000000));
    r.SetRect(Sat(static_cast<long long>(r.left) - grow), Sat(static_cast<long long>(r.top) - grow),
              Sat(static_cast<long long>(r.right) + grow), Sat(static_cast<long long>(r.bottom) + grow));
    *pRect = r;
    return pRect;
}

BOOL CEntitySymbols::MoveBy(int dx, int dy) {
    RecordUndo();
    if (m_rcSaved.IsRectEmpty()) {
        m_nX1 = Sat(static_cast<long long>(m_nX1) + dx);
        m_nY1 = Sat(static_cast<long long>(m_nY1) + dy);
        m_nX2 = Sat(static_cast<long long>(m_nX2) + dx);
        m_nY2 = Sat(static_cast<long long>(m_nY2) + dy);
    } else {
        // The arguments are ignored here: the shape last shown is applied, so the result matches
        // what the user saw.
        TurnedRect::FromCorners(m_ptFeedback[0], m_ptFeedback[2], m_nRotation, m_nX1, m_nY1, m_nX2, m_nY2);
    }
    GrowExtent();
    return TRUE;
}

BOOL CEntitySymbols::Rotate(int cx, int cy, double angle) {
    RecordUndo();
    const CPoint m(Sat((static_cast<long long>(m_nX1) + m_nX2) / 2), Sat((static_cast<long long>(m_nY1) + m_nY2) / 2));
    const CPoint c(cx, cy);
    // The centre travels around the turning point and the box is shifted by the same amount, so
    // its size does not change through rounding. The direction is kept in m_nRotation.
    const CPoint m2 = GetPolarPoint(c, GetAngle(c, m) + angle, GetDistance(c, m));
    const long long dx = static_cast<long long>(m2.x) - m.x, dy = static_cast<long long>(m2.y) - m.y;
    m_nX1 = Sat(m_nX1 + dx);
    m_nX2 = Sat(m_nX2 + dx);
    m_nY1 = Sat(m_nY1 + dy);
    m_nY2 = Sat(m_nY2 + dy);
    m_nRotation = TurnedRect::TurnRotation(m_nRotation, angle);
    GrowExtent();
    return TRUE;
}

BOOL CEntitySymbols::Scale(int cx, int cy, double fx, double fy) {
    RecordUndo();
    TurnedRect::ScaleBox(cx, cy, fx, fy, m_nX1, m_nY1, m_nX2, m_nY2);
    GrowExtent();
    return TRUE;
}

POINT* CEntitySymbols::GetStartPoint(POINT* p) {
    CPoint c[4];
    Corners(c);
    *p = c[0];
    return p;
}
POINT* CEntitySymbols::GetMidPoint(POINT* p) {
    CPoint c[4];
    Corners(c);
    *p = c[1];
    return p;
}
POINT* CEntitySymbols::GetEndPoint(POINT* p) {
    CPoint c[4];
    Corners(c);
    *p = c[2];
    return p;
}

BOOL CEntitySymbols::ExportTo(CVecExport* w) {
    const COLORREF color = m_nFillMode == -2 ? m_crColor : m_crFill;
    return GetSymbols().ExportSymbol(w, m_nSymbol, m_nX1, m_nY1, m_nX2, m_nY2, m_nRotation, color, m_nLayer);
}

CEntity* CEntitySymbols::Clone() {
    auto* s = new CEntitySymbols();
    s->CopyFrom(this);
    return s;
}

CEntity* CEntitySymbols::CopyFrom(CEntity* pSource) {
    auto* s = dynamic_cast<CEntitySymbols*>(pSource);
    // A source of another kind, or the object itself, skips the symbol's own fields, but CopyBase
    // still runs.
    if (s && s != this) {
        m_nX1 = s->m_nX1;
        m_nY1 = s->m_nY1;
        m_nX2 = s->m_nX2;
        m_nY2 = s->m_nY2;
        m_nSymbol = s->m_nSymbol;
        m_nRotation = s->m_nRotation;
        m_nGrabbedGrip = s->m_nGrabbedGrip;
        m_ptSnap = s->m_ptSnap;
        m_rcSaved = s->m_rcSaved;
        for (int i = 0; i < 4; ++i) m_ptFeedback[i] = s->m_ptFeedback[i];
    }
    CopyBase(pSource);
    return this;
}

void CEntitySymbols::GetDescription(CString& text, double scale) { TurnedRect::Describe(this, "Symbol", scale, text); }

void CEntitySymbols::Serialize(CArchive& ar) {
    CEntity::Serialize(ar);
    if (ar.IsStoring()) {
        ar << m_nX1 << m_nY1 << m_nX2 << m_nY2 << m_nSymbol << m_nRotation;
        return;
    }
    int v[6];
    // The six integers are read as one block, in the order in which the storing branch writes
    // them. A short read throws before any symbol field is changed.
    if (ar.Read(v, sizeof v) != sizeof v) AfxThrowArchiveException(CArchiveException::endOfFile, ar.m_strFileName);
    m_nX1 = std::min(v[0], v[2]);
    m_nX2 = std::max(v[0], v[2]);
    m_nY1 = std::min(v[1], v[3]);
    m_nY2 = std::max(v[1], v[3]);
    m_nSymbol = v[4];
    m_nRotation = v[5];
    m_bSelected = FALSE;
    m_nGrabbedGrip = 0;
    m_bHasSelAttrib = FALSE;
}

BOOL CEntitySymbols::WriteJson(CJObject* o, BOOL asAttribute) {
    // The lowest bit of the type marks an attribute; WriteProps uses the same form.
    JsonSetNumber(o, "type", static_cast<int>(ENT_SYMBOLS) | (asAttribute ? 1 : 0));
    CEntity::WriteJson(o, asAttribute);
    TurnedRect::JsonWriteRect(o, m_nX1, m_nY1, m_nX2, m_nY2);
    JsonSetNumber(o, "symbol", m_nSymbol);
    JsonSetNumber(o, "angle", TurnedRect::JsonAngleOf(m_nRotation));
    return TRUE;
}

BOOL CEntitySymbols::ReadJson(CJObject* o) {
    if (!CEntity::ReadJson(o)) return FALSE;
    TurnedRect::JsonReadRect(o, m_nX1, m_nY1, m_nX2, m_nY2);
    int n;
    // The clamp keeps 3600 - n well inside the int range for extreme input. Keys that are missing
    // leave angle and symbol as they were.
    if (JsonGetInt(o, "angle", n)) m_nRotation = TurnedRect::JsonAngleOf(std::clamp(n, -7200, 7200));
    if (JsonGetInt(o, "symbol", n)) m_nSymbol = n;
    return TRUE;
}

BOOL CEntitySymbols::WriteProps(const CString& section, BOOL asAttribute) {
    CQZVdb* vdb = m_pVdb ? m_pVdb : g_pActiveVdb;
    if (!vdb) return FALSE;
    vdb->WriteValue("Type", static_cast<UINT>(static_cast<int>(ENT_SYMBOLS) | (asAttribute ? 1 : 0)), section);
    CEntity::WriteProps(section, asAttribute);
    vdb->WriteValue("Prop0", POINT{m_nX1, m_nY1});
    vdb->WriteValue("Prop1", POINT{m_nX2, m_nY2});
    vdb->WriteValue("Prop2", m_nSymbol);
    vdb->WriteValue("Prop3", m_nRotation);
    return TRUE;
}

BOOL CEntitySymbols::ReadProps(const CString& section) {
    if (!CEntity::ReadProps(section)) return FALSE;
    CQZVdb* vdb = m_pVdb ? m_pVdb : g_pActiveVdb;
    const CPoint a = vdb->ReadPoint("Prop0", 0, 0), b = vdb->ReadPoint("Prop1", 0, 0);
    // Stored points may come in any order; sorting restores x1 <= x2 and y1 <= y2, as the
    // constructor does.
    m_nX1 = std::min(a.x, b.x);
    m_nX2 = std::max(a.x, b.x);
    m_nY1 = std::min(a.y, b.y);
    m_nY2 = std::max(a.y, b.y);
    m_nSymbol = vdb->ReadInt("Prop2", 0);
    m_nRotation = vdb->ReadInt("Prop3", 0);
    m_bSelected = FALSE;
    m_nGrabbedGrip = 0;
    return TRUE;
}
