// The ellipse.
#include "vector/entellipse.h"

#include <algorithm>
#include <cmath>

#include "vector/curvecommon.h"
#include "platform/gdi/dc.h"
#include "raster/geometry.h"
#include "common/jvalue.h"
#include "vector/tgraph.h"
#include "vector/turnedbox.h"
#include "vector/vdb.h"
#include "vector/vecexport.h"
#include "vector/vglobals.h"

// Keeps an axis-parallel ellipse as the four edges of its rectangle and computes grips, Beziers
// and the hit region from them. In a drag, HitGrip picks the edge, ConstrainOrtho may switch on
// the circle constraint, and DrawMoveFeedback draws the dragged rectangle and remembers it in
// m_rcFeedback. MoveBy then commits that remembered rectangle instead of applying its own offsets.
// Draw and HitTest discard it and the constraint, so they must not run between the last feedback
// and the MoveBy that should use it. Edges may be stored reversed after Scale, and code that needs
// them in order sorts a copy.
IMPLEMENT_SERIAL(CEntityEllipse, CObject, 1)
MORVALEN_ENTITY_KIND(CEntityEllipse, ENT_ELLIPSE)

using namespace curves;

bool PointInEllipseRegion(long long l, long long t, long long r, long long b, long long x, long long y) {
    if (l > r) std::swap(l, r);
    if (t > b) std::swap(t, b);
    const double L = static_cast<double>(l), T = static_cast<double>(t);
    const double R = static_cast<double>(r) - 1, B = static_cast<double>(b) - 1;
    // A box one pixel wide or high has no area left after the right and bottom edges are taken
    // off. Leaving here also keeps ry above zero for the division below.
    if (R <= L || B <= T) return false;
    if (y < t || y >= b - 1) return false;
    const double rx = (R - L) / 2, ry = (B - T) / 2;
    // The row is tested at its centre line. In a box 0, 0, 10, 10 the half axes are 4.5, and row 0
    // lies 4 from the middle, which gives dx of about 2.06.
    const double dy = std::fabs(static_cast<double>(y) + 0.5 - (T + ry));
    const double q = 1 - (dy / ry) * (dy / ry);
    if (q <= 0) return false;
    const double dx = rx * std::sqrt(q);
    const double xa = L + rx - dx, xb = R - rx + dx;
    // A pixel belongs to the row when its centre lies between xa and xb, with the end left out.
    // For row 0 of that box, xa is 2.44 and xb is 6.56, so pixels 2 to 6 are inside.
    const double first = std::ceil(xa - 0.5), end = std::ceil(xb - 0.5);
    const double px = static_cast<double>(x);
    return first <= px && px < end;
}

namespace {
// Working in 64 bits keeps b - a from overflowing. The division cuts towards a, so Half(0, 5) is 2
// but Half(5, 0) is 3.
long long Half(long long a, long long b) { return a + (b - a) / 2; }
}  // namespace

CEntityEllipse::CEntityEllipse() = default;

// The corners are stored as given, without sorting.
CEntityEllipse::CEntityEllipse(int left, int top, int right, int bottom, int fillMode, COLORREF color, int layer,
                               COLORREF fillColor)
    : m_nLeft(left), m_nTop(top), m_nRight(right), m_nBottom(bottom) {
    m_nFillMode = fillMode;
    m_crColor = color;
    m_nLayer = static_cast<WORD>(layer);
    m_crFill = fillColor;
}

void CEntityEllipse::ClearState() {
    m_bSelected = FALSE;
    m_nGrabbedGrip = 0;
    m_nCircle = 0;
    ForgetFeedback();
}

// The remembered rectangle belongs to one drag. If it survived into the next, MoveBy would commit
// an outdated shape.
void CEntityEllipse::ForgetFeedback() {
    m_bFeedback = FALSE;
    m_rcFeedback.SetRectEmpty();
}

void CEntityEllipse::GetGripPoints(CPoint out[4]) const {
    for (int k = 0; k < 4; ++k) out[k] = GetGripPoint(k + 1);
}

CPoint CEntityEllipse::GetGripPoint(int k) const {
    switch (k) {
        case 1: return CPoint(SatI(Half(m_nLeft, m_nRight)), m_nTop);
        case 2: return CPoint(m_nRight, SatI(Half(m_nTop, m_nBottom)));
        case 3: return CPoint(SatI(Half(m_nLeft, m_nRight)), m_nBottom);
        // Grip 4, and also a number outside 1 to 4, gives the left middle.
        default: return CPoint(m_nLeft, SatI(Half(m_nTop, m_nBottom)));
    }
}

void CEntityEllipse::GetBezierPoints(POINT out[13]) const {
    // A quarter ellipse as a cubic: the inner points lie on the tangents at
    // kappa times the half axis from the ends.
    constexpr double kKappa = 0.5522847498307936;
    // Computed in double, so the sums cannot overflow and an odd width keeps its half unit.
    const double cx = (static_cast<double>(m_nLeft) + m_nRight) / 2, cy = (static_cast<double>(m_nTop) + m_nBottom) / 2;
    const double rx = (static_cast<double>(m_nRight) - m_nLeft) / 2, ry = (static_cast<double>(m_nBottom) - m_nTop) / 2;
    auto pt = [](double x, double y) { return POINT{SatD(std::floor(x + 0.5)), SatD(std::floor(y + 0.5))}; };
    // Neighbouring curves share these rounded end points, so they meet exactly and the path
    // closes. For 0, 0, 200, 100 the first curve runs from (200, 50) by (200, 78) and (155, 100)
    // to (100, 100).
    const POINT right{m_nRight, SatD(std::floor(cy + 0.5))}, bottom{SatD(std::floor(cx + 0.5)), m_nBottom};
    const POINT left{m_nLeft, right.y}, top{bottom.x, m_nTop};
    out[0] = right;
    out[1] = pt(m_nRight, cy + kKappa * ry);
    out[2] = pt(cx + kKappa * rx, m_nBottom);
    out[3] = bottom;
    out[4] = pt(cx - kKappa * rx, m_nBottom);
    out[5] = pt(m_nLeft, cy + kKappa * ry);
    out[6] = left;
    out[7] = pt(m_nLeft, cy - kKappa * ry);
    out[8] = pt(cx - kKappa * rx, m_nTop);
    out[9] = top;
    out[10] = pt(cx + kKappa * rx, m_nTop);
    out[11] = pt(m_nRight, cy - kKappa * ry);
    out[12] = right;
}

BOOL CEntityEllipse::Draw(CTGraph* g) {
    if (!IsSelectable(m_nLayer, 0)) return FALSE;
    // A regular redraw ends the drag state: neither the constraint nor the remembered rectangle
    // outlives it.
    m_nCircle = 0;
    ForgetFeedback();
    if (!g) return TRUE;
    CPen* pen = nullptr;
    CBrush* brush = nullptr;
    SelectDrawTools(g, pen, brush);
    if (g->m_pDC) {
        const CPoint a = g->WorldToDevice(m_nLeft, m_nTop), b = g->WorldToDevice(m_nRight, m_nBottom);
        g->m_pDC->Ellipse(a.x, a.y, b.x, b.y);
    }
    // Runs even when there is no device context, because SelectDrawTools creates pen and brush in
    // that case too.
    RestoreDrawTools(g, pen, brush);
    if (m_bSelected) {
        CPoint grips[4];
        GetGripPoints(grips);
        TurnedRect::DrawGrips(this, g, grips);
    }
    return TRUE;
}

// Works from the stored edges and not from the last feedback, so dx and dy are the total offset
// since the drag began. The result may be reversed when an edge passes its opposite; MoveBy sorts
// it.
CRect CEntityEllipse::DraggedRect(int dx, int dy) const {
    long long l = m_nLeft, t = m_nTop, r = m_nRight, b = m_nBottom;
    const bool circle = m_nCircle != 0;
    // Middles are taken before an edge moves, so the circle grows evenly about the old axis.
    // Dragging the right edge of 0, 0, 100, 60 by 20 gives width 120, and top and bottom become
    // -30 and 90.
    const long long midX = (static_cast<long long>(m_nLeft) + m_nRight) / 2;
    const long long midY = (static_cast<long long>(m_nTop) + m_nBottom) / 2;
    auto squareByHeight = [&] {
        const long long h = b - t;
        l = midX - h / 2;
        r = l + h;
    };
    auto squareByWidth = [&] {
        const long long w = r - l;
        t = midY - w / 2;
        b = t + w;
    };
    switch (m_nGrabbedGrip) {
        case 1:
            t += dy;
            if (circle) squareByHeight();
            break;
        case 2:
            r += dx;
            if (circle) squareByWidth();
            break;
        case 3:
            b += dy;
            if (circle) squareByHeight();
            break;
        case 4:
            l += dx;
            if (circle) squareByWidth();
            break;
        // Without a grabbed edge (0 or -1) the whole rectangle shifts.
        default:
            l += dx;
            r += dx;
            t += dy;
            b += dy;
            break;
    }
    return CRect(SatI(l), SatI(t), SatI(r), SatI(b));
}

BOOL CEntityEllipse::DrawMoveFeedback(CTGraph* g, int dx, int dy) {
    const CRect r = DraggedRect(dx, dy);
    if (g && g->m_pDC) {
        const CPoint a = g->WorldToDevice(r.left, r.top), b = g->WorldToDevice(r.right, r.bottom);
        CBrush* old = g->m_pDC->GetCurrentBrush();
        // The null brush leaves the interior open, so the preview is an outline; the previous
        // brush is put back afterwards.
        g->m_pDC->SelectStockObject(NULL_BRUSH);
        g->m_pDC->Ellipse(a.x, a.y, b.x, b.y);
        if (old) g->m_pDC->SelectObject(old);
    }
    // Stored even without a graph, so MoveBy commits exactly this shape, circle constraint
    // included.
    m_rcFeedback = r;
    m_bFeedback = TRUE;
    // The constraint runs out by itself: 2 becomes 1, which DraggedRect still treats as on, and
    // then 0. ConstrainOrtho has to be called again to keep it alive.
    m_nCircle = m_nCircle == 2 ? 1 : 0;
    return TRUE;
}

void CEntityEllipse::ConstrainOrtho(RECT& s) {
    const bool grabbed = m_nGrabbedGrip >= 1 && m_nGrabbedGrip <= 4;
    // With a grabbed edge the segment stays as it is, and the constraint acts on the shape instead
    // of the direction.
    if (!grabbed) CEntity::ConstrainOrtho(s);
    m_nCircle = grabbed ? 2 : 0;
}

DWORD CEntityEllipse::HitTest(int x, int y, int tol, CTGraph* g) {
    m_nCircle = 0;
    ForgetFeedback();
    const long long u = g ? UppInt(m_pVdb) : 1;
    CPoint a(m_nLeft, m_nTop), b(m_nRight, m_nBottom), p(x, y);
    // With a graph the test runs in device coordinates, so the tolerance is in pixels; without one
    // it runs in world units.
    if (g) {
        a = g->WorldToDevice(a);
        b = g->WorldToDevice(b);
        p = g->WorldToDevice(p);
    }
    // A mirrored rectangle or the mapping to the device can reverse the corners, and growing the
    // box outwards needs them in order.
    long long l = std::min(a.x, b.x), t = std::min(a.y, b.y), r = std::max(a.x, b.x), bt = std::max(a.y, b.y);
    const long long T = std::clamp(tol, -100000000, 100000000);
    auto inside = [&](long long grow) { return PointInEllipseRegion(l - grow, t - grow, r + grow, bt + grow, p.x, p.y); };
    if (!inside(T)) return 0xFFFFFFFFu;
    // Placed after the miss test and before the inside test, so band hits and inside hits are both
    // recorded.
    TurnedRect::MarkHit(this);
    // The ellipse shrunk by the tolerance.
    if (inside(-T)) return 99999999;
    // In the band: how many one-unit growths of the inner ellipse leave the
    // pointer outside (a larger ellipse holds every smaller one).
    long long k = 2 * T;
    if (T > 0) {
        // A binary search for the smallest growth that takes the pointer in. With T = 3 and a
        // pointer first inside at growth 4, it tries 3, 5 and 4 and ends with k = 3.
        long long lo = 1, hi = 2 * T;
        if (inside(-T + hi)) {
            while (lo < hi) {
                const long long mid = lo + (hi - lo) / 2;
                if (inside(-T + mid))
                    hi = mid;
                else
                    lo = mid + 1;
            }
            k = lo - 1;
        }
    }
    // Without a graph the snap point is the pointer itself.
    CPoint grips[4];
    GetGripPoints(grips);
    TurnedRect::SnapToNearest(this, CPoint(x, y), grips, g ? 4 : 0, SatI(static_cast<long long>(tol) * u));
    // The cap keeps a band hit below 99999999, the value for an inside hit.
    return static_cast<DWORD>(std::clamp<long long>(k * u, 0, 99999998));
}

BOOL CEntityEllipse::HitGrip(int x, int y, int tol) {
    CPoint grips[4];
    GetGripPoints(grips);
    return TurnedRect::HitGripPoints(this, grips, x, y, tol);
}

RECT* CEntityEllipse::GetBoundRect(RECT* pRect, int margin) {
    // A mirrored rectangle (right left of left) still bounds the same area.
    TurnedRect::SortBox(CPoint(m_nLeft, m_nTop), CPoint(m_nRight, m_nBottom), pRect->left, pRect->top, pRect->right,
                        pRect->bottom);
    TurnedRect::GrowForGrips(*pRect, this, margin, 1000000000LL);
    return pRect;
}

void CEntityEllipse::SetSelected(int flag) {
    m_bSelected = flag;
    m_nGrabbedGrip = 0;
}

POINT* CEntityEllipse::GetSnapPoint(POINT* p) {
    *p = m_ptSnap;
    return p;
}

BOOL CEntityEllipse::MoveBy(int dx, int dy) {
    RecordUndo();
    CRect r;
    // With a remembered feedback dx and dy are not used. The other branch serves moves made
    // without a preview and knows no circle constraint.
    if (m_bFeedback) {
        r = m_rcFeedback;
    } else {
        r.SetRect(m_nLeft, m_nTop, m_nRight, m_nBottom);
        switch (m_nGrabbedGrip) {
            case 1: r.top = SatI(static_cast<long long>(r.top) + dy); break;
            case 2: r.right = SatI(static_cast<long long>(r.right) + dx); break;
            case 3: r.bottom = SatI(static_cast<long long>(r.bottom) + dy); break;
            case 4: r.left = SatI(static_cast<long long>(r.left) + dx); break;
            default: TurnedRect::ShiftBox(r.left, r.top, r.right, r.bottom, dx, dy); break;
        }
    }
    // Dragging an edge past its opposite reverses the rectangle. Right 50 moved by -80 with left 0
    // is stored as left -30 and right 0.
    TurnedRect::SortBox(r.TopLeft(), r.BottomRight(), m_nLeft, m_nTop, m_nRight, m_nBottom);
    GrowExtent(this);
    return TRUE;
}

BOOL CEntityEllipse::Rotate(int cx, int cy, double angle) {
    RecordUndo();
    // The shape can hold no tilted axes, so a rotation turns the centre and keeps width and
    // height.
    TurnedRect::TurnCentre(m_nLeft, m_nTop, m_nRight, m_nBottom, cx, cy, angle);
    GrowExtent(this);
    return TRUE;
}

// The corners are not sorted here: mirroring 10 to 30 about 0 leaves left at -10 and right at -30.
BOOL CEntityEllipse::Scale(int ox, int oy, double fx, double fy) {
    RecordUndo();
    const CPoint a = ScalePoint(CPoint(m_nLeft, m_nTop), ox, oy, fx, fy);
    const CPoint b = ScalePoint(CPoint(m_nRight, m_nBottom), ox, oy, fx, fy);
    m_nLeft = a.x;
    m_nTop = a.y;
    m_nRight = b.x;
    m_nBottom = b.y;
    GrowExtent(this);
    return TRUE;
}

// Start, middle and end are the left, top and right grips, so together they follow the upper half
// of the outline.
POINT* CEntityEllipse::GetStartPoint(POINT* p) {
    *p = GetGripPoint(4);
    return p;
}
POINT* CEntityEllipse::GetMidPoint(POINT* p) {
    *p = GetGripPoint(1);
    return p;
}
POINT* CEntityEllipse::GetEndPoint(POINT* p) {
    *p = GetGripPoint(2);
    return p;
}

BOOL CEntityEllipse::ExportTo(CVecExport* x) {
    if (!x) return TRUE;
    // As four Beziers of one closed path: every writer draws those, while the
    // ellipse call of the interface is written by none.
    const bool filled = m_nFillMode >= -1;  // -2 unfilled, -3 not fillable
    const COLORREF c = filled ? m_crFill : m_crColor;
    POINT pts[13];
    GetBezierPoints(pts);
    // The path must be open before the curves are added. A failure of the writer ends the export
    // with FALSE, without closing the path.
    if (!x->BeginPolyline(TRUE, filled, nullptr, c, m_nLayer)) return FALSE;
    // Curve i takes points 3i to 3i + 3, so its last point is the first of the next; the fourth
    // uses points 9 to 12.
    for (int i = 0; i < 4; ++i)
        if (!x->Bezier(pts + 3 * i, c, m_nLayer)) return FALSE;
    return x->EndPolyline();
}

CEntity* CEntityEllipse::Clone() { return (new CEntityEllipse())->CopyFrom(this); }

// The circle constraint and the remembered feedback are not copied, since they belong to a drag on
// the source.
CEntity* CEntityEllipse::CopyFrom(CEntity* pSource) {
    if (auto* s = dynamic_cast<CEntityEllipse*>(pSource); s && s != this) {
        m_nLeft = s->m_nLeft;
        m_nTop = s->m_nTop;
        m_nRight = s->m_nRight;
        m_nBottom = s->m_nBottom;
        m_nGrabbedGrip = s->m_nGrabbedGrip;
        m_ptSnap = s->m_ptSnap;
    }
    CopyBase(pSource);
    return this;
}

void CEntityEllipse::Serialize(CArchive& ar) {
    CEntity::Serialize(ar);
    if (ar.IsStoring()) {
        WritePointBlock(ar, CPoint(m_nLeft, m_nTop));
        WritePointBlock(ar, CPoint(m_nRight, m_nBottom));
        return;
    }
    // The top left corner comes first, in the order the storing branch wrote them.
    const CPoint a = ReadPointBlock(ar), b = ReadPointBlock(ar);
    if (g_nSchemaVersion < 40) {
        int color, fillMode, fill;
        WORD layer;
        ar >> color >> fillMode >> fill >> layer;
        m_crColor = static_cast<COLORREF>(color);
        m_nFillMode = fillMode;
        m_crFill = static_cast<COLORREF>(fill);
        m_nLayer = layer;
    }
    m_nLeft = a.x;
    m_nTop = a.y;
    m_nRight = b.x;
    m_nBottom = b.y;
    ClearState();
}

BOOL CEntityEllipse::WriteJson(CJObject* o, BOOL asAttribute) {
    TurnedRect::WriteJsonHead(this, o, asAttribute, ENT_ELLIPSE, m_nLeft, m_nTop, m_nRight, m_nBottom);
    return TRUE;
}

BOOL CEntityEllipse::ReadJson(CJObject* o) {
    if (!CEntity::ReadJson(o)) return FALSE;
    CArray<CPoint, CPoint> pts;
    JsonReadPoints(o, pts);
    // Without both corners the ellipse keeps its rectangle.
    if (pts.GetSize() < 2) return FALSE;
    // Sorting lets the two points be opposite corners in either order.
    TurnedRect::SortBox(pts[0], pts[1], m_nLeft, m_nTop, m_nRight, m_nBottom);
    return TRUE;
}

BOOL CEntityEllipse::WriteProps(const CString& section, BOOL asAttribute) {
    return TurnedRect::WritePropsHead(this, section, asAttribute, ENT_ELLIPSE, CPoint(m_nLeft, m_nTop),
                                      CPoint(m_nRight, m_nBottom)) != nullptr;
}

BOOL CEntityEllipse::ReadProps(const CString& section) {
    CPoint a, b;
    // The corners are read into locals, so a failed read leaves the edges unchanged.
    if (!TurnedRect::ReadPropsHead(this, section, a, b)) return FALSE;
    m_nLeft = a.x;
    m_nTop = a.y;
    m_nRight = b.x;
    m_nBottom = b.y;
    return TRUE;
}
