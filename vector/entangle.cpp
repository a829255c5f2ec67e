// The angle dimension, and the helpers it shares with the building-height
// annotation.
#include "vector/entangle.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "vector/curvecommon.h"
#include "platform/gdi/dc.h"
#include "vector/enttext.h"
#include "raster/geometry.h"
#include "vector/tgraph.h"
#include "vector/vdb.h"
#include "vector/vglobals.h"

// Keeps an angle as three points, a vertex and two arm ends, and computes its value from them
// whenever it is needed, so no stored number can go stale. The value appears in a text label held
// in the entity's attribute list and found through an index; drawing rewrites its text after the
// points have changed. The number of the held grip (1 vertex, 2 first arm, 3 second arm) is set by
// hit testing and then decides what moving, move feedback and the ortho constraint act on. Methods
// that change the points record undo first and grow the extent afterwards.
IMPLEMENT_SERIAL(CEntityAngle, CObject, 1)
MORVALEN_ENTITY_KIND(CEntityAngle, ENT_ANGLE)

using namespace curves;

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr double kLabelDirection = 6.213372137099814;  // 356 degrees

RECT BoxOf(CPoint a, CPoint b) {
    return RECT{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}
}  // namespace

// --- shared helpers --------------------------------------------------------------

namespace annot {

// The radius is 0.3 of the mean arm length: arms of 100 and 200 give 150 * 0.3 = 45.
void DrawAngleArc(CTGraph* g, CPoint v, CPoint a, CPoint b) {
    const double r = (GetDistance(v, a) + GetDistance(v, b)) * 0.5 * 0.3;
    const int rho = MvTrunc(r + 0.5);
    const double aa = GetAngle(v, a), ab = GetAngle(v, b);
    const double d = GetAngleDiff(aa, ab);
    double from = aa, to = ab;
    // The order of the two ends decides which part of the circle is drawn. If turning from the
    // first arm by d arrives at the second, the ends are exchanged: directions 0.5 and 1.5 with d
    // = 1 meet the test, so the arc starts at 1.5. The 1e-6 absorbs rounding.
    if (GetAngleDiff(d + aa, ab) < 1e-6) {
        from = ab;
        to = aa;
    }
    const CPoint s = GetPolarPoint(v, from, r), e = GetPolarPoint(v, to, r);
    // The box with its corners exchanged, as the arc call takes it.
    g->WArc(SatI(static_cast<long long>(v.x) + rho), SatI(static_cast<long long>(v.y) + rho),
            SatI(static_cast<long long>(v.x) - rho), SatI(static_cast<long long>(v.y) - rho), s.x, s.y, e.x, e.y, 1);
}

CEntityText* NewLabel(CPoint at, const CString& text) {
    return new CEntityText(at.x, at.y, text, "Arial", 30, 400, TRUE, static_cast<COLORREF>(-1), 0);
}

// Returns null for an index outside the attribute list, so callers may pass an index that no
// longer fits.
CEntityText* LabelAt(CEntity* e, int index) {
    if (index < 0 || index >= e->GetAttributeCount()) return nullptr;
    return e->GetAttributeEntry(index).pText;
}

void SetLabelText(CEntityText* label, const CString& text) {
    // Unchanged text returns early, so repeated drawing does not set the label again.
    if (!label || label->GetText() == text) return;
    // Drawing keeps the label current; that is no edit of the user's.
    CUndoSuspender suspend;
    label->SetText(text);
}

CPoint SnapTo15(CPoint centre, CPoint p) {
    const double a = GetAngle(centre, p) * 180 / kPi;
    // Rounds to the nearest multiple of 15 degrees by adding half a step and truncating: 22 gives
    // 29.5 / 15, hence 15, while 23 gives 30.5 / 15, hence 30. The distance from the centre is
    // kept, so only the direction changes.
    const double s = std::trunc((a + 7.5) / 15) * 15;
    return GetPolarPoint(centre, s * kPi / 180, GetDistance(centre, p));
}

BOOL HitThreeGrips(CEntity* e, const CPoint pts[3], int x, int y, int tol) {
    CQZVdb* vdb = e->GetVdb();
    const long long pix = UppInt(vdb);
    // A tolerance of -1 is handed on unscaled. Otherwise it is widened by 2, or by 4 while a grip
    // is held, and scaled by the view's units: with tol 3 and pix 10 the reach is 50, or 70 for a
    // held grip, which makes a held grip harder to lose.
    const int d = tol == -1 ? -1 : SatI((static_cast<long long>(e->m_nGrabbedGrip > 0 ? 4 : 2) + tol) * pix);
    // The first match wins, so where points coincide the earlier one in pts is taken.
    for (int k = 0; k < 3; ++k) {
        if (!PointNearPoint(CPoint(x, y), pts[k], d)) continue;
        e->m_nGrabbedGrip = k + 1;
        e->m_ptSnap = pts[k];
        if (vdb) {
            vdb->m_ptSnap = pts[k];
            vdb->m_bVertexSnap = 1;
            vdb->m_pCurrentEntity = e;
        }
        return TRUE;
    }
    // A miss turns a held grip into -1, not 0. Both make MoveBy treat the entity as a whole, but
    // ConstrainOrtho passes only 0 to the base class.
    if (e->m_nGrabbedGrip != 0) e->m_nGrabbedGrip = -1;
    if (vdb) vdb->m_bVertexSnap = 0;
    return FALSE;
}

RECT BoundsWithLabels(CEntity* e, const RECT& own, int margin) {
    const long long pix = UppInt(e->GetVdb());
    long long m = margin;
    // A line width widens only a positive margin: width 3 with pix 10 adds 3 * 500 / 10 = 150.
    if (e->GetLineWidth() > 0 && m > 0) m += static_cast<long long>(e->GetLineWidth()) * 500 / pix;
    const int mi = SatI(m);
    RECT acc = own;
    RECT labels;
    // The qualified call bypasses virtual dispatch. A plain e->GetBoundRect would come back here
    // through CEntityAngle::GetBoundRect and recurse without end.
    e->CEntity::GetBoundRect(&labels, mi);
    // An all-zero rectangle counts as having no labels; merging it would stretch the box to the
    // origin.
    if (labels.left != 0 || labels.top != 0 || labels.right != 0 || labels.bottom != 0) {
        acc.left = std::min(acc.left, labels.left);
        acc.top = std::min(acc.top, labels.top);
        acc.right = std::max(acc.right, labels.right);
        acc.bottom = std::max(acc.bottom, labels.bottom);
    }
    InflateForSelection(acc, mi, 0, e->m_bSelected, e->m_nGrabbedGrip, e->GetVdb());
    return acc;
}

CString DegreesText(double radians) {
    char buf[64];
    // Rounds to whole degrees, so 45.4 shows as 45. The two escaped bytes are the degree sign in
    // UTF-8.
    std::snprintf(buf, sizeof buf, "%.0lf\xC2\xB0", radians * 180 / kPi);
    return CString(buf);
}

}  // namespace annot

// --- the angle dimension -----------------------------------------------------------

CEntityAngle::CEntityAngle() = default;

CEntityAngle::CEntityAngle(int vx, int vy, int ax, int ay, int bx, int by, COLORREF color, int layer)
    : m_ptVertex(vx, vy), m_ptArm1(ax, ay), m_ptArm2(bx, by) {
    m_crColor = color;
    m_nLayer = static_cast<WORD>(layer);
    m_nLineWidth = 3;
    const CPoint at = GetPolarPoint(m_ptVertex, kLabelDirection, GetDistance(m_ptVertex, m_ptArm1) * 0.5);
    // The 45 is a placeholder that ignores the points passed in; RefreshLabel replaces it with the
    // measured angle at the first draw.
    m_nLabel = AddAttribute(annot::NewLabel(at, VecLoadString(61465, "A=") + "45\xC2\xB0"), FALSE, TRUE);
}

void CEntityAngle::ClearState() {
    m_bSelected = FALSE;
    m_nGrabbedGrip = 0;
}

double CEntityAngle::GetAngleValue() const {
    return GetAngleDiff(GetAngle(m_ptVertex, m_ptArm1), GetAngle(m_ptVertex, m_ptArm2));
}

CString CEntityAngle::GetAngleText() const { return annot::DegreesText(GetAngleValue()); }

CEntityText* CEntityAngle::GetLabel() const { return annot::LabelAt(const_cast<CEntityAngle*>(this), m_nLabel); }

// Takes attribute 0 as the label if there is one and otherwise creates it, placed half the first
// arm's length from the vertex. An existing label keeps its position and text.
void CEntityAngle::EnsureLabel() {
    if (annot::LabelAt(this, 0)) {
        m_nLabel = 0;
        return;
    }
    const CPoint at = GetPolarPoint(m_ptVertex, kLabelDirection, GetDistance(m_ptVertex, m_ptArm1) * 0.5);
    m_nLabel = AddAttribute(annot::NewLabel(at, VecLoadString(61465, "A=") + GetAngleText()), FALSE, TRUE);
}

void CEntityAngle::RefreshLabel() {
    if (!GetLabel()) EnsureLabel();
    annot::SetLabelText(GetLabel(), VecLoadString(61465, "A=") + GetAngleText());
}

BOOL CEntityAngle::Draw(CTGraph* g) {
    if (!IsSelectable(m_nLayer, 0)) return FALSE;
    // Without a graph nothing is painted, but the label text is still brought up to date.
    if (!g) {
        RefreshLabel();
        return TRUE;
    }
    CPen* pen = nullptr;
    CBrush* brush = nullptr;
    SelectDrawTools(g, pen, brush);
    g->WMoveTo(m_ptArm1);
    g->WLineTo(m_ptVertex);
    g->WLineTo(m_ptArm2);
    RestoreDrawTools(g, pen, brush);
    const CPoint pts[3] = {m_ptVertex, m_ptArm1, m_ptArm2};
    // A grip state of 0 or -1 matches no k + 1, so all three are then drawn in the normal style.
    for (int k = 0; k < 3; ++k) DrawGrip(g, pts[k].x, pts[k].y, m_nGrabbedGrip == k + 1 ? 9 : 1);
    CPen blue(PS_SOLID, 0, RGB(0, 0, 255));
    CPen* old = g->m_pDC ? g->m_pDC->SelectObject(&blue) : nullptr;
    g->WMoveTo(GetPolarPoint(m_ptVertex, GetAngle(m_ptVertex, m_ptArm1), GetDistance(m_ptVertex, m_ptArm1) * 0.2));
    annot::DrawAngleArc(g, m_ptVertex, m_ptArm1, m_ptArm2);
    // The old pen must go back before blue is destroyed at the end of the function, since a GDI
    // pen must not be deleted while selected in a device context.
    if (g->m_pDC && old) g->m_pDC->SelectObject(old);
    RefreshLabel();
    CEntity::Draw(g);
    return TRUE;
}

// A held arm end redraws just its own arm and the arc; a held vertex redraws both arms, as both
// change. The stored points stay untouched until MoveBy.
BOOL CEntityAngle::DrawMoveFeedback(CTGraph* g, int dx, int dy) {
    switch (m_nGrabbedGrip) {
        case 1: {
            const CPoint v = Shift(m_ptVertex, dx, dy);
            g->WMoveTo(m_ptArm1);
            g->WLineTo(v);
            g->WLineTo(m_ptArm2);
            annot::DrawAngleArc(g, v, m_ptArm1, m_ptArm2);
            return TRUE;
        }
        case 2: {
            const CPoint a = Shift(m_ptArm1, dx, dy);
            g->WMoveTo(m_ptVertex);
            g->WLineTo(a);
            annot::DrawAngleArc(g, m_ptVertex, a, m_ptArm2);
            return TRUE;
        }
        case 3: {
            const CPoint b = Shift(m_ptArm2, dx, dy);
            g->WMoveTo(m_ptVertex);
            g->WLineTo(b);
            annot::DrawAngleArc(g, m_ptVertex, m_ptArm1, b);
            return TRUE;
        }
        default:
            break;
    }
    if (!CEntity::DrawMoveFeedback(g, dx, dy)) return TRUE;  // a selected label moves alone
    const CPoint v = Shift(m_ptVertex, dx, dy), a = Shift(m_ptArm1, dx, dy), b = Shift(m_ptArm2, dx, dy);
    g->WMoveTo(a);
    g->WLineTo(v);
    g->WLineTo(b);
    annot::DrawAngleArc(g, v, a, b);
    return TRUE;
}

BOOL CEntityAngle::DrawRotateFeedback(CTGraph* g, int cx, int cy, double angle) {
    const CPoint c(cx, cy);
    const CPoint v = RotatePoint(m_ptVertex, c, angle), a = RotatePoint(m_ptArm1, c, angle),
                 b = RotatePoint(m_ptArm2, c, angle);
    g->WMoveTo(a);
    g->WLineTo(v);
    g->WLineTo(b);
    annot::DrawAngleArc(g, v, a, b);
    CEntity::DrawRotateFeedback(g, cx, cy, angle);
    return TRUE;
}

// The right and bottom of s are the moving point, which is replaced by its snapped position around
// the vertex. A held vertex (1) and the state -1 leave s as it is.
void CEntityAngle::ConstrainOrtho(RECT& s) {
    if (m_nGrabbedGrip == 2 || m_nGrabbedGrip == 3) {
        const CPoint p = annot::SnapTo15(m_ptVertex, CPoint(s.right, s.bottom));
        s.right = p.x;
        s.bottom = p.y;
        return;
    }
    if (m_nGrabbedGrip == 0) CEntity::ConstrainOrtho(s);
}

// Returns 0xFFFFFFFF without a graph or outside the bounding box, 0 when the base class reports 0,
// and 1000000 for other points inside the box. It also has side effects: the snap point becomes
// the tested point or the grip it meets, and a grip that is met becomes the held one.
DWORD CEntityAngle::HitTest(int x, int y, int tol, CTGraph* g) {
    if (!g) return 0xFFFFFFFFu;
    RECT b;
    GetBoundRect(&b, tol);
    if (x < b.left || x > b.right || y < b.top || y > b.bottom) return 0xFFFFFFFFu;
    const CPoint p(x, y);
    m_ptSnap = p;
    if (m_pVdb) m_pVdb->m_bVertexSnap = 0;
    // A negative tolerance is used by its size without scaling, so -50 means 50; others are
    // multiplied by the view's units, so 3 with a factor of 10 means 30.
    const int t = tol < 0 ? SatI(-static_cast<long long>(tol)) : SatI(static_cast<long long>(tol) * UppInt(m_pVdb));
    const CPoint pts[3] = {m_ptVertex, m_ptArm1, m_ptArm2};
    for (int k = 0; k < 3; ++k)
        if (PointNearPoint(p, pts[k], t)) {
            m_ptSnap = pts[k];
            m_nGrabbedGrip = k + 1;
            break;
        }
    if (m_pVdb) {
        m_pVdb->m_ptSnap = m_ptSnap;
        m_pVdb->m_pCurrentEntity = this;
        m_pVdb->m_dMeasured = GetAngle(m_ptVertex, m_ptArm1);
    }
    return CEntity::HitTest(x, y, tol, g) == 0 ? 0 : 1000000;
}

BOOL CEntityAngle::HitGrip(int x, int y, int tol) {
    const CPoint pts[3] = {m_ptVertex, m_ptArm1, m_ptArm2};
    return annot::HitThreeGrips(this, pts, x, y, tol);
}

RECT* CEntityAngle::GetBoundRect(RECT* pRect, int margin) {
    RECT own = BoxOf(m_ptVertex, m_ptArm1);
    const RECT second = BoxOf(m_ptVertex, m_ptArm2);
    own.left = std::min(own.left, second.left);
    own.top = std::min(own.top, second.top);
    own.right = std::max(own.right, second.right);
    own.bottom = std::max(own.bottom, second.bottom);
    *pRect = annot::BoundsWithLabels(this, own, margin);
    return pRect;
}

void CEntityAngle::SetSelected(int flag) { SetSelectedShared(flag); }

POINT* CEntityAngle::GetSnapPoint(POINT* p) {
    *p = m_ptSnap;
    return p;
}

BOOL CEntityAngle::MoveBy(int dx, int dy) {
    RecordUndo();
    switch (m_nGrabbedGrip) {
        case 1: m_ptVertex = Shift(m_ptVertex, dx, dy); break;
        case 2: m_ptArm1 = Shift(m_ptArm1, dx, dy); break;
        case 3: m_ptArm2 = Shift(m_ptArm2, dx, dy); break;
        default:
            // The base class returns FALSE when a selected label moves alone; the three points
            // must then stay where they are.
            if (CEntity::MoveBy(dx, dy)) {
                m_ptVertex = Shift(m_ptVertex, dx, dy);
                m_ptArm1 = Shift(m_ptArm1, dx, dy);
                m_ptArm2 = Shift(m_ptArm2, dx, dy);
            }
            break;
    }
    GrowExtent(this);
    return TRUE;
}

BOOL CEntityAngle::Rotate(int cx, int cy, double angle) {
    RecordUndo();
    const CPoint c(cx, cy);
    m_ptVertex = RotatePoint(m_ptVertex, c, angle);
    m_ptArm1 = RotatePoint(m_ptArm1, c, angle);
    m_ptArm2 = RotatePoint(m_ptArm2, c, angle);
    CEntity::Rotate(cx, cy, angle);
    GrowExtent(this);
    return TRUE;
}

BOOL CEntityAngle::Scale(int ox, int oy, double fx, double fy) {
    RecordUndo();
    // One factor for both axes keeps the angle.
    const CPoint o(ox, oy);
    // Only fx reaches the points; fy is merely passed to the base class. Separate factors would
    // bend the angle: an arm to (100, 100) scaled by 2 and 1 would end at (200, 100), turning 45
    // degrees into about 27.
    m_ptVertex = InterpolatePoint(m_ptVertex, o, fx);
    m_ptArm1 = InterpolatePoint(m_ptArm1, o, fx);
    m_ptArm2 = InterpolatePoint(m_ptArm2, o, fx);
    CEntity::Scale(ox, oy, fx, fy);
    GrowExtent(this);
    return TRUE;
}

CEntity* CEntityAngle::Clone() {
    auto* a = new CEntityAngle();
    a->CopyFrom(this);
    return a;
}

// A source of another type, or the object itself, skips the angle's own fields and goes straight
// to CopyBase. The label is copied here as an index only, so it has meaning only together with the
// attribute list.
CEntity* CEntityAngle::CopyFrom(CEntity* pSource) {
    if (auto* s = dynamic_cast<CEntityAngle*>(pSource); s && s != this) {
        m_ptVertex = s->m_ptVertex;
        m_ptArm1 = s->m_ptArm1;
        m_ptArm2 = s->m_ptArm2;
        m_nLabel = s->m_nLabel;
        m_nGrabbedGrip = s->m_nGrabbedGrip;
        m_ptSnap = s->m_ptSnap;
    }
    CopyBase(pSource);
    return this;
}

void CEntityAngle::GetDescription(CString& text, double) {
    const CString format = VecLoadString(61454, "Object type: %s\nLayer: %s") + "\n%s: %s";
    const CString kind = VecLoadString(61464, "Angle");
    // The kind fills two places, the object type and the caption before the value. The arguments
    // must stay in the order of the four %s.
    text = FillFormat(format, {kind, LayerName(this), kind, GetAngleText()});
}

int CEntityAngle::GetPoints(CArray<CPoint, CPoint>& points) {
    points.Add(m_ptVertex);
    points.Add(m_ptArm1);
    points.Add(m_ptArm2);
    return 3;
}

void CEntityAngle::Serialize(CArchive& ar) {
    CEntity::Serialize(ar);
    if (ar.IsStoring()) {
        WritePointBlock(ar, m_ptVertex);
        WritePointBlock(ar, m_ptArm1);
        WritePointBlock(ar, m_ptArm2);
        return;
    }
    // The points are read in the order they were written, and all of them before any is assigned,
    // so a read that throws midway leaves the old points in place.
    const CPoint v = ReadPointBlock(ar), a = ReadPointBlock(ar), b = ReadPointBlock(ar);
    m_ptVertex = v;
    m_ptArm1 = a;
    m_ptArm2 = b;
    ClearState();
    // The label index is not written with the points, so it is found again here. This must follow
    // the assignments above, because a newly made label takes its position and text from the
    // points.
    EnsureLabel();
}
