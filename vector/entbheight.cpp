// The building-height annotation.
#include "vector/entbheight.h"

#include <algorithm>
#include <cmath>

#include "vector/curvecommon.h"
#include "platform/gdi/dc.h"
#include "vector/entangle.h"
#include "vector/enttext.h"
#include "raster/geometry.h"
#include "common/lengthfmt.h"
#include "vector/tgraph.h"
#include "vector/vdb.h"
#include "vector/vglobals.h"

// Keeps three points as the only stored geometry and derives the level lines, label texts and
// bounds from them on each use. The two texts are attributes of the entity, reached through
// indices that are looked up again after loading or when a label is not found. HitTest or HitGrip
// must run before a drag, because the grip number it leaves (1 roof, 2 top, 3 base, 0 none)
// decides what ConstrainOrtho, DrawMoveFeedback and MoveBy act on. Moves leave the label texts
// alone; the next Draw recomputes them.
IMPLEMENT_SERIAL(CEntityBuildHeight, CObject, 1)
MORVALEN_ENTITY_KIND(CEntityBuildHeight, ENT_BUILDHEIGHT)

using namespace curves;

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr double kAngleLabelDirection = 5.585053606381854;  // 320 degrees

// Accepts the corners in either order, since each side is taken by min or max on its own.
RECT BoxOf(CPoint a, CPoint b) {
    return RECT{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}
}  // namespace

CEntityBuildHeight::CEntityBuildHeight() = default;

// The texts set here are placeholders: the first Draw on a selectable layer replaces 45 degrees
// and 4000 mm with measured values. The points must be set before the labels are made, as the
// label positions are computed from them.
CEntityBuildHeight::CEntityBuildHeight(int rx, int ry, int tx, int ty, int bx, int by, COLORREF color, int layer)
    : m_ptRoof(rx, ry), m_ptTop(tx, ty), m_ptBase(bx, by) {
    m_crColor = color;
    m_nLayer = static_cast<WORD>(layer);
    m_nAngleLabel =
        AddAttribute(annot::NewLabel(AngleLabelPoint(), VecLoadString(61465, "A=") + "45\xC2\xB0"), FALSE, TRUE);
    m_nHeightLabel = AddAttribute(annot::NewLabel(HeightLabelPoint(), VecLoadString(61466, "H=") + "4000 mm"), FALSE,
                                  TRUE);
}

// A grip left over from earlier would make the next MoveBy drag one point instead of the whole
// annotation.
void CEntityBuildHeight::ClearState() {
    m_bSelected = FALSE;
    m_nGrabbedGrip = 0;
}

double CEntityBuildHeight::SlopeLength() const { return GetDistance(m_ptRoof, m_ptTop); }

// The distance grows with the slope: a slope 900 long puts the label 300 from the top point.
CPoint CEntityBuildHeight::AngleLabelPoint() const {
    return GetPolarPoint(m_ptTop, kAngleLabelDirection, SlopeLength() / 3);
}

// Starts halfway between base and top, then goes a quarter of the slope length along direction 0:
// 250 for a slope of 1000. Being tied to the midpoint is why a drag of the top or base moves this
// label by half the distance.
CPoint CEntityBuildHeight::HeightLabelPoint() const {
    const CPoint m = GetPolarPoint(m_ptBase, GetAngle(m_ptBase, m_ptTop), GetDistance(m_ptBase, m_ptTop) * 0.5);
    return GetPolarPoint(m, 0, SlopeLength() * 0.25);
}

CEntityText* CEntityBuildHeight::GetAngleLabel() const {
    return annot::LabelAt(const_cast<CEntityBuildHeight*>(this), m_nAngleLabel);
}

CEntityText* CEntityBuildHeight::GetHeightLabel() const {
    return annot::LabelAt(const_cast<CEntityBuildHeight*>(this), m_nHeightLabel);
}

// Folds the direction from top to roof into the acute angle with the horizontal, so the result is
// the same whichever way the roof falls: 153, 207 and 333 degrees all give 27.
void CEntityBuildHeight::GetLabelTexts(CString& angle, CString& height) const {
    double b = GetAngle(m_ptTop, m_ptRoof);
    if (b > 3 * kPi / 2)
        b = 2 * kPi - b;
    else if (b > kPi)
        b = b - kPi;
    else if (b > kPi / 2)
        b = kPi - b;
    angle = annot::DegreesText(b);
    // The height at the scale of the document's current page; 1 outside a
    // document.
    double scale = 1.0;
    // A page number out of range, or a page of another type, also leaves the scale at 1.
    if (m_pVdb && m_pVdb->m_pDoc) {
        const int page = m_pVdb->m_pDoc->GetCurrentPage();
        if (page >= 0 && page < m_pVdb->m_aPages.GetSize())
            if (auto* p = dynamic_cast<CQZVPage*>(m_pVdb->m_aPages[page])) scale = p->m_dScale;
    }
    // Measures the straight distance between top and base, not just its vertical part. Points
    // 60000 apart pass 6 at scale 1 and 300 at scale 50.
    height = FormatLength(GetDistance(m_ptTop, m_ptBase) / 10000 * scale, 0, TRUE, "", "", GetVectorHost().GetDefUnit(),
                          GetVectorHost().GetUnit());
}

// The line reaches nine tenths of the slope length towards the roof side and one tenth the other
// way. With the roof to the right and a slope of 1000, it runs from 100 left of p to 900 right of
// it. A roof straight above or below the top counts as lying to the left.
void CEntityBuildHeight::GetLevelLine(CPoint p, CPoint& from, CPoint& to) const {
    const double l = SlopeLength();
    const bool roofRight = m_ptTop.x < m_ptRoof.x;
    const double alpha = roofRight ? kPi : 0, beta = roofRight ? 0 : kPi;
    from = GetPolarPoint(p, alpha, MvTrunc(l * 0.1 + 0.5));
    to = GetPolarPoint(p, beta, MvTrunc(l * 0.9 + 0.5));
}

// Relies on attribute order: the angle text is first, the height text second. When both are
// missing, the angle label must be added first to keep that order.
void CEntityBuildHeight::EnsureLabels() {
    m_nAngleLabel = annot::LabelAt(this, 0) ? 0 : -1;
    m_nHeightLabel = annot::LabelAt(this, 1) ? 1 : -1;
    if (m_nAngleLabel == 0 && m_nHeightLabel == 1) return;
    CString angle, height;
    GetLabelTexts(angle, height);
    if (m_nAngleLabel < 0)
        m_nAngleLabel = AddAttribute(annot::NewLabel(AngleLabelPoint(), VecLoadString(61465, "A=") + angle), FALSE, TRUE);
    if (m_nHeightLabel < 0)
        m_nHeightLabel =
            AddAttribute(annot::NewLabel(HeightLabelPoint(), VecLoadString(61466, "H=") + height), FALSE, TRUE);
}

// The labels are fetched again after EnsureLabels, because it may have changed the indices.
void CEntityBuildHeight::RefreshLabels() {
    if (!GetAngleLabel() || !GetHeightLabel()) EnsureLabels();
    CString angle, height;
    GetLabelTexts(angle, height);
    annot::SetLabelText(GetAngleLabel(), VecLoadString(61465, "A=") + angle);
    annot::SetLabelText(GetHeightLabel(), VecLoadString(61466, "H=") + height);
}

BOOL CEntityBuildHeight::Draw(CTGraph* g) {
    if (!IsSelectable(m_nLayer, 0)) return FALSE;
    // Without a graph the call only brings the texts up to date.
    if (!g) {
        RefreshLabels();
        return TRUE;
    }
    CPen* pen = nullptr;
    CBrush* brush = nullptr;
    SelectDrawTools(g, pen, brush);
    g->WMoveTo(m_ptRoof);
    g->WLineTo(m_ptTop);
    g->WLineTo(m_ptBase);
    RestoreDrawTools(g, pen, brush);
    const CPoint pts[3] = {m_ptRoof, m_ptTop, m_ptBase};
    for (int k = 0; k < 3; ++k) DrawGrip(g, pts[k].x, pts[k].y, m_nGrabbedGrip == k + 1 ? 9 : 1);
    CPen blue(PS_SOLID, 1, RGB(0, 0, 255));
    // The old pen has to go back before this function returns, since the blue pen is destroyed
    // here and GDI must not still have it selected.
    CPen* old = g->m_pDC ? g->m_pDC->SelectObject(&blue) : nullptr;
    for (const CPoint& p : {m_ptTop, m_ptBase}) {
        CPoint a, b;
        GetLevelLine(p, a, b);
        g->WMoveTo(a);
        g->WLineTo(b);
    }
    if (g->m_pDC && old) g->m_pDC->SelectObject(old);
    // Comes before the base class draws, so that labels drawn there show the current values.
    RefreshLabels();
    CEntity::Draw(g);
    return TRUE;
}

BOOL CEntityBuildHeight::DrawMoveFeedback(CTGraph* g, int dx, int dy) {
    auto level = [&](CPoint p) {
        CPoint a, b;
        GetLevelLine(p, a, b);
        g->WMoveTo(a);
        g->WLineTo(b);
    };
    switch (m_nGrabbedGrip) {
        case 1:
            g->WMoveTo(m_ptTop);
            g->WLineTo(Shift(m_ptRoof, dx, dy));
            return TRUE;
        // Only dy counts. Roof and top shift together, which keeps the slope's length and angle,
        // so the level line computed from the unmoved points still fits the shifted top.
        case 2: {
            const CPoint top = Shift(m_ptTop, 0, dy);
            g->WMoveTo(Shift(m_ptRoof, 0, dy));
            g->WLineTo(top);
            g->WLineTo(m_ptBase);
            level(top);
            if (CEntityText* a = GetAngleLabel()) a->DrawMoveFeedback(g, 0, dy);
            // The midpoint between top and base moves half as far as the dragged end; integer
            // division drops the odd unit, so a dy of 5 moves the label by 2.
            if (CEntityText* h = GetHeightLabel()) h->DrawMoveFeedback(g, 0, dy / 2);
            return TRUE;
        }
        case 3: {
            const CPoint base = Shift(m_ptBase, 0, dy);
            g->WMoveTo(m_ptTop);
            g->WLineTo(base);
            level(base);
            if (CEntityText* h = GetHeightLabel()) h->DrawMoveFeedback(g, 0, dy / 2);
            return TRUE;
        }
        default:
            break;
    }
    if (!CEntity::DrawMoveFeedback(g, dx, dy)) return TRUE;  // a selected label moves alone
    const CPoint r = Shift(m_ptRoof, dx, dy), t = Shift(m_ptTop, dx, dy), b = Shift(m_ptBase, dx, dy);
    g->WMoveTo(r);
    g->WLineTo(t);
    g->WLineTo(b);
    level(t);
    level(b);
    return TRUE;
}

// Snaps the roof around the top point and writes the result back as the end of the segment. Grips
// 2 and 3 need no constraint, as their drags use dy alone.
void CEntityBuildHeight::ConstrainOrtho(RECT& s) {
    if (m_nGrabbedGrip == 1) {
        const CPoint p = annot::SnapTo15(m_ptTop, CPoint(s.right, s.bottom));
        s.right = p.x;
        s.bottom = p.y;
        return;
    }
    if (m_nGrabbedGrip == 0) CEntity::ConstrainOrtho(s);
}

// The return value comes from the bounds check and the base class test; a grip match only records
// the snap point and grip. If no point matches, the previous grip and snap point stay as they
// were.
DWORD CEntityBuildHeight::HitTest(int x, int y, int tol, CTGraph* g) {
    if (!g) return 0xFFFFFFFFu;
    RECT b;
    GetBoundRect(&b, tol);
    if (x < b.left || x > b.right || y < b.top || y > b.bottom) return 0xFFFFFFFFu;
    const CPoint p(x, y);
    // A negative tolerance is used by its absolute value, unscaled; a positive one is multiplied
    // by UppInt. With UppInt at 20, -50 gives 50 and 3 gives 60. Widening to long long keeps the
    // negation and the product from overflowing before SatI.
    const int t = tol < 0 ? SatI(-static_cast<long long>(tol)) : SatI(static_cast<long long>(tol) * UppInt(m_pVdb));
    const CPoint pts[3] = {m_ptRoof, m_ptTop, m_ptBase};
    int match = 0;
    // The first match wins, so where points coincide the roof is preferred to the top, and the top
    // to the base.
    for (int k = 0; k < 3 && !match; ++k)
        if (PointNearPoint(p, pts[k], t)) {
            m_ptSnap = pts[k];
            m_nGrabbedGrip = k + 1;
            match = k + 1;
        }
    if (m_pVdb) {
        m_pVdb->m_bVertexSnap = match ? 1 : 0;
        m_pVdb->m_ptSnap = m_ptSnap;
        m_pVdb->m_pCurrentEntity = this;
        m_pVdb->m_dMeasured = GetAngle(m_ptRoof, m_ptTop);
    }
    return CEntity::HitTest(x, y, tol, g) == 0 ? 0 : 1000000;
}

BOOL CEntityBuildHeight::HitGrip(int x, int y, int tol) {
    const CPoint pts[3] = {m_ptRoof, m_ptTop, m_ptBase};
    return annot::HitThreeGrips(this, pts, x, y, tol);
}

RECT* CEntityBuildHeight::GetBoundRect(RECT* pRect, int margin) {
    RECT own = BoxOf(m_ptRoof, m_ptBase);
    const double l = SlopeLength();
    const bool roofRight = m_ptTop.x < m_ptRoof.x;
    const CPoint baseEnd = GetPolarPoint(m_ptBase, roofRight ? 0 : kPi, MvTrunc(l * 0.9 + 0.5));
    const CPoint topEnd = GetPolarPoint(m_ptTop, roofRight ? kPi : 0, MvTrunc(l * 0.1 + 0.5));
    // Uses the long end at the base and the short end at the top, which lie on opposite sides. As
    // level lines are horizontal, the top end also brings the height of the top point into the
    // box.
    const RECT lines = BoxOf(baseEnd, topEnd);
    own.left = std::min(own.left, lines.left);
    own.top = std::min(own.top, lines.top);
    own.right = std::max(own.right, lines.right);
    own.bottom = std::max(own.bottom, lines.bottom);
    *pRect = annot::BoundsWithLabels(this, own, margin);
    return pRect;
}

void CEntityBuildHeight::SetSelected(int flag) { SetSelectedShared(flag); }

POINT* CEntityBuildHeight::GetSnapPoint(POINT* p) {
    *p = m_ptSnap;
    return p;
}

// Must change the points just as DrawMoveFeedback previews them. The undo snapshot is taken before
// anything moves.
BOOL CEntityBuildHeight::MoveBy(int dx, int dy) {
    RecordUndo();
    switch (m_nGrabbedGrip) {
        case 1: m_ptRoof = Shift(m_ptRoof, dx, dy); break;
        case 2: {
            m_ptRoof = Shift(m_ptRoof, 0, dy);
            m_ptTop = Shift(m_ptTop, 0, dy);
            // Lasts to the end of this case, so the label moves below add no undo steps of their
            // own.
            CUndoSuspender suspend;  // this entity's snapshot holds its labels
            if (CEntityText* a = GetAngleLabel()) a->MoveBy(0, dy);
            if (CEntityText* h = GetHeightLabel()) h->MoveBy(0, dy / 2);
            break;
        }
        case 3: {
            m_ptBase = Shift(m_ptBase, 0, dy);
            CUndoSuspender suspend;
            if (CEntityText* h = GetHeightLabel()) h->MoveBy(0, dy / 2);
            break;
        }
        default:
            // A false result means a selected label took the move, and the three points must stay.
            if (CEntity::MoveBy(dx, dy)) {
                m_ptRoof = Shift(m_ptRoof, dx, dy);
                m_ptTop = Shift(m_ptTop, dx, dy);
                m_ptBase = Shift(m_ptBase, dx, dy);
            }
            break;
    }
    GrowExtent(this);
    return TRUE;
}

CEntity* CEntityBuildHeight::Clone() {
    auto* b = new CEntityBuildHeight();
    b->CopyFrom(this);
    return b;
}

// Another entity type, or the object itself, leaves the points untouched but still goes through
// CopyBase. The labels are copied as indices, not pointers, so the copy looks them up in its own
// attributes.
CEntity* CEntityBuildHeight::CopyFrom(CEntity* pSource) {
    if (auto* s = dynamic_cast<CEntityBuildHeight*>(pSource); s && s != this) {
        m_ptRoof = s->m_ptRoof;
        m_ptTop = s->m_ptTop;
        m_ptBase = s->m_ptBase;
        m_nAngleLabel = s->m_nAngleLabel;
        m_nHeightLabel = s->m_nHeightLabel;
        m_nGrabbedGrip = s->m_nGrabbedGrip;
        m_ptSnap = s->m_ptSnap;
    }
    CopyBase(pSource);
    return this;
}

// Ignores the scale argument; the height uses the scale of the current page, as the label does.
void CEntityBuildHeight::GetDescription(CString& text, double) {
    CString angle, height;
    GetLabelTexts(angle, height);
    const CString format = VecLoadString(61454, "Object type: %s\nLayer: %s") +
                           VecLoadString(61467, "\nRoof angle: %s\nBuilding Height: %s");
    text = FillFormat(format, {CString("BuildHeight"), LayerName(this), angle, height});
}

int CEntityBuildHeight::GetPoints(CArray<CPoint, CPoint>& points) {
    points.Add(m_ptRoof);
    points.Add(m_ptTop);
    points.Add(m_ptBase);
    return 3;
}

// Points are stored as roof, top, base after the base class data. The label indices are not
// stored.
void CEntityBuildHeight::Serialize(CArchive& ar) {
    CEntity::Serialize(ar);
    if (ar.IsStoring()) {
        WritePointBlock(ar, m_ptRoof);
        WritePointBlock(ar, m_ptTop);
        WritePointBlock(ar, m_ptBase);
        return;
    }
    // The declarators are evaluated left to right, which keeps the reads in the order of writing;
    // as arguments of one call they would have no fixed order.
    const CPoint r = ReadPointBlock(ar), t = ReadPointBlock(ar), b = ReadPointBlock(ar);
    m_ptRoof = r;
    m_ptTop = t;
    m_ptBase = b;
    ClearState();
    // Has to come last: a label made here takes its position and text from the points just read.
    EnsureLabels();
}
