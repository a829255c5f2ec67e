// The circle.
#include "vector/entcircle.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "vector/curvecommon.h"
#include "vector/curvemath.h"
#include "vector/entarc.h"
#include "raster/geometry.h"
#include "common/jvalue.h"
#include "common/lengthfmt.h"
#include "vector/tgraph.h"
#include "vector/vdb.h"
#include "vector/vecexport.h"
#include "vector/vglobals.h"

// Models a full circle as a centre and a radius in world units and derives the drawn arc, rim
// grip, bounds, hit distance and stored forms from those two values. HitTest and HitGrip come
// first in a drag: they leave their result in m_nGrabbedGrip and m_ptSnap. The drag feedback and
// MoveBy then read m_nGrabbedGrip, where 1 changes the radius and another value shifts the centre.
// Edits call RecordUndo before they touch the geometry and GrowExtent afterwards.
IMPLEMENT_SERIAL(CEntityCircle, CObject, 1)
MORVALEN_ENTITY_KIND(CEntityCircle, ENT_CIRCLE)

using namespace curves;

namespace {
constexpr double kPi = 3.14159265358979323846;

// A length in millimetres (number or text) in world units, rounded to the
// nearest unit.
BOOL JsonMillimetres(CJObject* o, LPCTSTR key, int& out) {
    CJValue* v = o ? o->Get(CString(key)) : nullptr;
    if (!v) return FALSE;
    CJValueRef r = v->GetRef();
    double d;
    if (r.nType == CJValue::JNUMBER)
        d = *static_cast<const double*>(r.pValue);
    else if (r.nType == CJValue::JSTRING)
        d = std::atof(r.AsString());
    else
        return FALSE;
    // atof turns text such as "inf" or "nan" into a non-finite value, which must not reach the
    // integer conversion. On this and the other failures out keeps its old value.
    if (!std::isfinite(d)) return FALSE;
    // One millimetre is 10000 units: 1.23456 gives 12345.6, plus 0.5 and floored is 12346.
    out = SatD(std::floor(d * 10000 + 0.5));
    return TRUE;
}

// A full circle through the graph's arc call.
void StrokeCircle(CTGraph* g, CPoint c, int r) {
    const long long x = c.x, y = c.y;
    // Start and end are the same rim point, so the arc runs all the way round. Centre (100, 50)
    // with r 30 gives the box 70, 20, 130, 80 and both ends at (130, 50).
    g->WArc(SatI(x - r), SatI(y - r), SatI(x + r), SatI(y + r), SatI(x + r), c.y, SatI(x + r), c.y, 1);
}
}  // namespace

CEntityCircle::CEntityCircle() = default;

// Fractions are cut towards zero, so 10.9 becomes 10 and -10.9 becomes -10. The filled flag maps
// to fill mode -1 (solid) or -2 (unfilled).
CEntityCircle::CEntityCircle(double cx, double cy, double radius, BOOL filled, COLORREF color, int layer,
                             COLORREF fillColor)
    : m_ptCentre(SatD(std::trunc(cx)), SatD(std::trunc(cy))), m_nRadius(SatD(std::trunc(radius))) {
    m_nFillMode = filled ? -1 : -2;
    m_crColor = color;
    m_nLayer = static_cast<WORD>(layer);
    m_crFill = fillColor;
}

CEntityCircle::CEntityCircle(int x1, int y1, CPoint second, int x3, int y3, int fillMode, COLORREF color, int layer) {
    CPoint through = second;
    // This call is made for the centre it leaves in m_ptCentre. The radius is then measured from
    // that centre to the first point, so it has to follow.
    ArcSweepPoints(CPoint(x1, y1), through, CPoint(x3, y3), m_ptCentre);
    m_nRadius = SatD(std::trunc(GetDistance(m_ptCentre, CPoint(x1, y1))));
    m_nFillMode = fillMode;
    m_crColor = color;
    m_nLayer = static_cast<WORD>(layer);
    m_crFill = RGB(255, 255, 255);
}

// Selection and grip are not part of the stored data, so Serialize resets them after loading.
void CEntityCircle::ClearState() {
    m_bSelected = FALSE;
    m_nGrabbedGrip = 0;
}

// The sum is made in 64 bits because a centre near the int limit plus the radius would overflow an
// int.
CPoint CEntityCircle::GetRimPoint() const { return CPoint(SatI(static_cast<long long>(m_ptCentre.x) + m_nRadius), m_ptCentre.y); }

BOOL CEntityCircle::Draw(CTGraph* g) {
    if (!IsSelectable(m_nLayer, 0)) return FALSE;
    // A null graph turns the call into a pure visibility query: TRUE means the circle would be
    // drawn.
    if (!g) return TRUE;
    const bool fill = m_nFillMode >= -1 && g->m_bFill && g->m_pDC;
    CPen* pen = nullptr;
    CBrush* brush = nullptr;
    if (fill) {
        // The outline is collected as a polygon and filled as a region.
        auto collector = std::make_unique<CTGraphFill>(*g);
        // Tools go into the collector, not into g, and must be restored on that same graph. Fill
        // has to run before the restore, which deletes the brush made for this circle.
        SelectDrawTools(collector.get(), pen, brush);
        StrokeCircle(collector.get(), m_ptCentre, m_nRadius);
        collector->Fill();
        RestoreDrawTools(collector.get(), pen, brush);
    } else {
        SelectDrawTools(g, pen, brush);
        StrokeCircle(g, m_ptCentre, m_nRadius);
        RestoreDrawTools(g, pen, brush);
    }
    if (m_bSelected) {
        const CPoint rim = GetRimPoint();
        // Shape 9 is the larger square, marking the rim grip as grabbed; shape 1 is the small one.
        DrawGrip(g, rim.x, rim.y, m_nGrabbedGrip == 1 ? 9 : 1);
    }
    return TRUE;
}

BOOL CEntityCircle::DrawMoveFeedback(CTGraph* g, int dx, int dy) {
    if (m_nGrabbedGrip == 1) {
        // The same formula as in MoveBy, so the preview matches the result. With centre (0, 0) and
        // radius 100, a drag by (0, 100) puts the rim point at (100, 100), and the distance 141.42
        // becomes radius 141.
        const int r = SatD(std::trunc(GetDistance(m_ptCentre, Shift(GetRimPoint(), dx, dy))));
        StrokeCircle(g, m_ptCentre, r);
    } else {
        StrokeCircle(g, Shift(m_ptCentre, dx, dy), m_nRadius);
    }
    return TRUE;
}

BOOL CEntityCircle::DrawRotateFeedback(CTGraph* g, int cx, int cy, double angle) {
    StrokeCircle(g, Turn(m_ptCentre, cx, cy, angle), m_nRadius);
    return TRUE;
}

void CEntityCircle::ConstrainOrtho(RECT& s) {
    // A radius drag depends on the distance from the centre alone, so its direction is left free.
    if (m_nGrabbedGrip == 1) return;
    CEntity::ConstrainOrtho(s);
}

DWORD CEntityCircle::HitTest(int x, int y, int tol, CTGraph* g) {
    // With a graph the tolerance is scaled by UppInt; without one it counts in world units.
    const long long u = g ? UppInt(m_pVdb) : 1;
    const CPoint p(x, y);
    const long long d = static_cast<long long>(std::trunc(GetDistance(m_ptCentre, p)));
    const long long off = std::llabs(d - m_nRadius);
    if (off > static_cast<long long>(tol) * u) {
        // Beyond the band, outside is a miss. Inside still counts as a hit, even for an unfilled
        // circle, but with a value larger than a rim hit can return.
        if (d >= m_nRadius) return 0xFFFFFFFFu;
        if (m_pVdb) {
            m_pVdb->m_bVertexSnap = 0;
            m_pVdb->m_pCurrentEntity = this;
        }
        return 99999999;
    }
    // The pointer is projected along its radius onto the rim, so the snap point lies on the
    // outline even when the pointer is a little off it.
    m_ptSnap = GetPolarPoint(m_ptCentre, GetAngle(m_ptCentre, p), m_nRadius);
    // -1 stands for a hit on the rim away from the grip; a following MoveBy then shifts the whole
    // circle.
    m_nGrabbedGrip = -1;
    if (m_pVdb) {
        m_pVdb->m_ptSnap = m_ptSnap;
        m_pVdb->m_bVertexSnap = 0;
        m_pVdb->m_pCurrentEntity = this;
        // The measured value is the tangent's direction at the snap point: the radius angle plus a
        // quarter turn.
        m_pVdb->m_dMeasured = GetAngleDiff(GetAngle(m_ptCentre, m_ptSnap) + kPi / 2, 0);
    }
    // An offset of 12000 at 5000 units gives 2. The cap stays one below the value for an inside
    // hit, so the two cannot be confused.
    return static_cast<DWORD>(std::min<long long>(off / u, 99999998));
}

BOOL CEntityCircle::HitGrip(int x, int y, int tol) {
    const long long pix = UppInt(m_pVdb);
    // The reach is the grip's drawn half size, 2 or 4 when grabbed, plus the tolerance: 3 at 5000
    // units gives (2 + 3) * 5000 = 25000. A tolerance of -1 is passed on unscaled.
    const int d = tol == -1 ? -1 : SatI((static_cast<long long>(m_nGrabbedGrip > 0 ? 4 : 2) + tol) * pix);
    const CPoint rim = GetRimPoint();
    if (PointNearPoint(CPoint(x, y), rim, d)) {
        m_nGrabbedGrip = 1;
        m_ptSnap = rim;
        if (m_pVdb) {
            m_pVdb->m_ptSnap = rim;
            m_pVdb->m_bVertexSnap = 0;
            m_pVdb->m_pCurrentEntity = this;
        }
        return TRUE;
    }
    // After a miss a grabbed grip falls back to -1, while 0 stays 0.
    if (m_nGrabbedGrip != 0) m_nGrabbedGrip = -1;
    if (m_pVdb) m_pVdb->m_bVertexSnap = 0;
    return FALSE;
}

RECT* CEntityCircle::GetBoundRect(RECT* pRect, int margin) {
    const long long pix = UppInt(m_pVdb);
    long long m = margin;
    // Half the line width, 500 units per tenth of a millimetre, is converted to pixels because the
    // margin is in pixels. Width 20 at 5000 units adds 2. A zero margin asks for the bare
    // geometry.
    if (m_nLineWidth > 0 && m > 0) m += static_cast<long long>(m_nLineWidth) * 500 / pix;
    const long long g = !m_bSelected ? 0 : (m_nGrabbedGrip > 0 ? 4 : 2);
    const long long grow = std::clamp<long long>((m + g) * pix, -1000000000LL, 1000000000LL) + m_nRadius;
    pRect->left = SatI(m_ptCentre.x - grow);
    pRect->top = SatI(m_ptCentre.y - grow);
    pRect->right = SatI(m_ptCentre.x + grow);
    pRect->bottom = SatI(m_ptCentre.y + grow);
    return pRect;
}

void CEntityCircle::SetSelected(int flag) {
    m_bSelected = flag;
    m_nGrabbedGrip = 0;
}

POINT* CEntityCircle::GetSnapPoint(POINT* p) {
    *p = m_ptSnap;
    return p;
}

BOOL CEntityCircle::MoveBy(int dx, int dy) {
    RecordUndo();
    if (m_nGrabbedGrip == 1)
        m_nRadius = SatD(std::trunc(GetDistance(m_ptCentre, Shift(GetRimPoint(), dx, dy))));
    else
        m_ptCentre = Shift(m_ptCentre, dx, dy);
    GrowExtent(this);
    return TRUE;
}

BOOL CEntityCircle::Rotate(int cx, int cy, double angle) {
    RecordUndo();
    m_ptCentre = Turn(m_ptCentre, cx, cy, angle);
    GrowExtent(this);
    return TRUE;
}

// Unequal factors still give a circle: radius 100 with factors 2 and 1 becomes 3 * 100 * 0.5 =
// 150.
BOOL CEntityCircle::Scale(int ox, int oy, double fx, double fy) {
    RecordUndo();
    m_ptCentre = ScalePoint(m_ptCentre, ox, oy, fx, fy);
    // The mean of the two factors' sizes: a mirror (a factor of -1) keeps
    // the radius instead of turning it negative or to nothing.
    m_nRadius = SatD(std::trunc((std::fabs(fx) + std::fabs(fy)) * m_nRadius * 0.5));
    GrowExtent(this);
    return TRUE;
}

POINT* CEntityCircle::GetStartPoint(POINT* p) {
    *p = GetRimPoint();
    return p;
}
// The opposite end of the diameter, half a circumference away from the shared start and end point.
POINT* CEntityCircle::GetMidPoint(POINT* p) {
    *p = CPoint(SatI(static_cast<long long>(m_ptCentre.x) - m_nRadius), m_ptCentre.y);
    return p;
}
POINT* CEntityCircle::GetEndPoint(POINT* p) {
    *p = GetRimPoint();
    return p;
}

BOOL CEntityCircle::ExportTo(CVecExport* x) {
    if (!x) return TRUE;
    x->SetLineWidth(m_nLineWidth);
    // Solid and hatched circles are filled; -2 (unfilled) and -3 (not fillable) are not.
    const bool filled = m_nFillMode >= -1;
    return x->Circle(m_ptCentre.x, m_ptCentre.y, m_nRadius, filled, filled ? m_crFill : m_crColor, m_nLayer);
}

CEntity* CEntityCircle::SplitAtSnapPoint() {
    // The new arc begins at m_ptSnap, so a hit test must have set that point before. The circle
    // itself stays unchanged, and the caller receives the arc to place or delete.
    auto* arc = new CEntityArc(m_ptSnap.x, m_ptSnap.y, m_ptCentre.x, m_ptCentre.y, m_nRadius, m_crColor, m_nLayer);
    arc->SetVdb(m_pVdb);
    arc->SetSelected(1);
    return arc;
}

CEntity* CEntityCircle::Clone() {
    auto* c = new CEntityCircle();
    c->CopyFrom(this);
    return c;
}

CEntity* CEntityCircle::CopyFrom(CEntity* pSource) {
    // Geometry is taken from another circle, while CopyBase runs for a source of a different kind
    // too. CopyBase reads through the pointer, so the source must not be null.
    if (auto* s = dynamic_cast<CEntityCircle*>(pSource); s && s != this) {
        m_ptCentre = s->m_ptCentre;
        m_nRadius = s->m_nRadius;
        m_nGrabbedGrip = s->m_nGrabbedGrip;
        m_ptSnap = s->m_ptSnap;
    }
    CopyBase(pSource);
    return this;
}

void CEntityCircle::GetDescription(CString& text, double scale) {
    const int unit = GetVectorHost().GetDefUnit();
    const CString programUnit = GetVectorHost().GetUnit();
    auto mm = [&](double v) { return FormatLength(v, 2, TRUE, "", "", unit, programUnit); };
    // 2LL doubles the radius in 64 bits. A radius of 10000 units gives about 6.28 mm before the
    // scale is applied.
    const CString perimeter = mm(static_cast<double>(2LL * m_nRadius) * kPi / 10000 * scale);
    const CString radius = mm(static_cast<double>(m_nRadius / 10000) * scale);
    const CString format = VecLoadString(61454, "Object type: %s\nLayer: %s") +
                           VecLoadString(61458, "\nPerimeter: %s") + VecLoadString(61460, "\nRadius: %s");
    text = FillFormat(format, {VecLoadString(61462, "Circle"), LayerName(this), perimeter, radius});
}

void CEntityCircle::Serialize(CArchive& ar) {
    CEntity::Serialize(ar);
    if (ar.IsStoring()) {
        WritePointBlock(ar, m_ptCentre);
        ar << m_nRadius;
        return;
    }
    const CPoint c = ReadPointBlock(ar);
    int radius;
    ar >> radius;
    // In schemas before 40 these four values follow the radius and must be read in this order, or
    // the next object starts at the wrong place. Transparency and frame are not among them, so
    // they get fixed values.
    if (g_nSchemaVersion < 40) {
        int color, filled, fill;
        WORD layer;
        ar >> color >> filled >> fill >> layer;
        m_crColor = static_cast<COLORREF>(color);
        m_nFillMode = filled ? -1 : -2;
        m_crFill = static_cast<COLORREF>(fill);
        m_nLayer = layer;
        m_bTransparent = FALSE;
        m_bFrame = TRUE;
    }
    m_ptCentre = c;
    m_nRadius = radius;
    ClearState();
}

BOOL CEntityCircle::WriteJson(CJObject* o, BOOL asAttribute) {
    JsonSetNumber(o, "type", static_cast<int>(ENT_CIRCLE) | (asAttribute ? 1 : 0));
    CEntity::WriteJson(o, asAttribute);
    auto* pts = new CJArray();
    pts->Add(JsonPoint(m_ptCentre));
    o->Set(CString("points"), pts);
    // The inverse of JsonMillimetres: 12345 units are written as 1.2345 and read back as 12345.
    JsonSetNumber(o, "radius", m_nRadius / 10000.0);
    return TRUE;
}

BOOL CEntityCircle::ReadJson(CJObject* o) {
    if (!CEntity::ReadJson(o)) return FALSE;
    CArray<CPoint, CPoint> pts;
    JsonReadPoints(o, pts);
    // Without a centre the circle keeps its geometry; without a radius, or
    // with a negative one, it keeps its radius.
    if (pts.GetSize() < 1) return FALSE;
    m_ptCentre = pts[0];
    int radius = 0;
    // The radius goes through a local so that a refused value does not reach the member; the new
    // centre is already set by then.
    if (!JsonMillimetres(o, "radius", radius) || radius < 0) return FALSE;
    m_nRadius = radius;
    return TRUE;
}

BOOL CEntityCircle::WriteProps(const CString& section, BOOL asAttribute) {
    CQZVdb* vdb = m_pVdb ? m_pVdb : g_pActiveVdb;
    if (!vdb) return FALSE;
    vdb->WriteValue("Type", static_cast<UINT>(static_cast<int>(ENT_CIRCLE) | (asAttribute ? 1 : 0)), section);
    CEntity::WriteProps(section, asAttribute);
    vdb->WriteValue("Prop0", POINT{m_ptCentre.x, m_ptCentre.y});
    // Unlike the JSON form, the properties hold the radius in world units.
    vdb->WriteValue("Prop1", m_nRadius);
    return TRUE;
}

BOOL CEntityCircle::ReadProps(const CString& section) {
    if (!CEntity::ReadProps(section)) return FALSE;
    CQZVdb* vdb = m_pVdb ? m_pVdb : g_pActiveVdb;
    if (!vdb) return FALSE;
    m_ptCentre = vdb->ReadPoint("Prop0", 0, 0);
    m_nRadius = vdb->ReadInt("Prop1", 10000);
    return TRUE;
}
