// The rectangle.
#include "vector/entrect.h"

#include <algorithm>
#include <cmath>

#include "vector/curvecommon.h"
#include "platform/gdi/dc.h"
#include "raster/geometry.h"
#include "common/jvalue.h"
#include "common/lengthfmt.h"
#include "platform/gdi/region.h"
#include "vector/tgraph.h"
#include "vector/vdb.h"
#include "vector/vecexport.h"
#include "vector/vglobals.h"

IMPLEMENT_SERIAL(CEntityRect, CObject, 1)
MORVALEN_ENTITY_KIND(CEntityRect, ENT_RECT)

using namespace curves;

namespace {
constexpr double kPi = 3.14159265358979323846;

int Wrap(int i) { return ((i % 4) + 4) % 4; }

// The crossing of the line p1-p2 with the line through p3 in the direction
// dir, rounded to the nearest unit; p2 for (nearly) parallel lines. The
// direction is kept exact: a direction point a short way off, rounded to
// whole units, would tilt the line, most of all at negative coordinates.
CPoint IntersectAlong(CPoint p1, CPoint p2, CPoint p3, double dir) {
    const double ax = static_cast<double>(p2.x) - p1.x, ay = static_cast<double>(p2.y) - p1.y;
    const double bx = std::cos(dir), by = std::sin(dir);
    const double len = std::hypot(ax, ay);
    const double den = ax * by - ay * bx;
    if (len == 0 || std::fabs(den) / len < std::sin(0.001)) return p2;
    const double s = ((static_cast<double>(p3.x) - p1.x) * by - (static_cast<double>(p3.y) - p1.y) * bx) / den;
    return CPoint(SatD(std::floor(p1.x + s * ax + 0.5)), SatD(std::floor(p1.y + s * ay + 0.5)));
}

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

CPoint CEntityRect::GetCorner(int k) const {
    const CPoint c(SatI((static_cast<long long>(m_x1) + m_x2) / 2), SatI((static_cast<long long>(m_y1) + m_y2) / 2));
    const double a = -static_cast<double>(m_nRotation) / 1800.0 * kPi;
    switch (Wrap(k - 1)) {
        case 0: return RotatePoint(CPoint(m_x1, m_y1), c, a);
        case 1: return RotatePoint(CPoint(m_x2, m_y1), c, a);
        case 2: return RotatePoint(CPoint(m_x2, m_y2), c, a);
        default: return RotatePoint(CPoint(m_x1, m_y2), c, a);
    }
}

void CEntityRect::GetCorners(CPoint c[4]) const {
    for (int k = 0; k < 4; ++k) c[k] = GetCorner(k + 1);
}

void CEntityRect::DraggedCorners(int dx, int dy, CPoint out[4]) const {
    CPoint c[4];
    GetCorners(c);
    const int g = m_nGrabbedGrip;
    if (g < 1 || g > 4) {
        for (int i = 0; i < 4; ++i) out[i] = Shift(c[i], dx, dy);
        return;
    }
    for (int i = 0; i < 4; ++i) out[i] = c[i];
    const int k = g - 1, o = Wrap(k + 2), next = Wrap(k + 1), prev = Wrap(k - 1);
    // The grabbed corner follows the pointer, the opposite one stays, and the
    // two sides through the fixed corner keep their lines.
    out[k] = Shift(c[k], dx, dy);
    out[next] = IntersectAlong(c[o], c[next], out[k], GetAngle(c[prev], c[o]));
    out[prev] = IntersectAlong(c[o], c[prev], out[k], GetAngle(out[next], c[o]));
    if (!m_nSquare) return;
    // A square: the shorter side through the fixed corner stays and sets the
    // length of the other two sides.
    const int n1 = Wrap(o + 1), n2 = Wrap(o - 1);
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
    out[k] = GetPolarPoint(out[kept], GetAngle(out[kept], out[k]), s);
    out[other] = GetPolarPoint(out[o], GetAngle(out[o], out[other]), s);
}

BOOL CEntityRect::Draw(CTGraph* g) {
    if (!IsSelectable(m_nLayer, 0)) return FALSE;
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
    if (m_bSelected)
        for (int i = 0; i < 4; ++i) DrawGrip(g, c[i].x, c[i].y, m_nGrabbedGrip == i + 1 ? 9 : 1);
    return TRUE;
}

BOOL CEntityRect::DrawMoveFeedback(CTGraph* g, int dx, int dy) {
    CPoint f[4];
    DraggedCorners(dx, dy, f);
    if (g) {
        g->WMoveTo(f[0]);
        for (int i = 1; i <= 4; ++i) g->WLineTo(f[i % 4]);
    }
    m_bSaved = TRUE;
    m_rcSaved.SetRect(m_x1, m_y1, m_x2, m_y2);
    for (int i = 0; i < 4; ++i) m_aFeedback[i] = f[i];
    m_nSquare = m_nSquare == 2 ? 1 : 0;
    return TRUE;
}

BOOL CEntityRect::DrawRotateFeedback(CTGraph* g, int cx, int cy, double angle) {
    CPoint c[4];
    GetCorners(c);
    const CPoint centre(cx, cy);
    for (CPoint& p : c) p = RotatePoint(p, centre, angle);
    g->WMoveTo(c[0]);
    for (int i = 1; i <= 4; ++i) g->WLineTo(c[i % 4]);
    return TRUE;
}

void CEntityRect::ConstrainOrtho(RECT& s) {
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
    const double r = static_cast<double>(m_nLineWidth) * 1000 + static_cast<double>(tol) * Upp(m_pVdb);
    CPoint c[4], outer[4], inner[4], dev[4];
    GetCorners(c);
    for (int k = 0; k < 4; ++k) outer[k] = GetPolarPoint(c[k], GetAngle(c[Wrap(k + 2)], c[k]), r);
    const CPoint p(x, y);
    const CPoint pd = g->WorldToDevice(p);
    for (int k = 0; k < 4; ++k) dev[k] = g->WorldToDevice(outer[k]);
    if (!InsidePolygon(dev, pd)) return 0xFFFFFFFFu;
    if (m_pVdb) {
        m_pVdb->m_bVertexSnap = 0;
        m_pVdb->m_pCurrentEntity = this;
    }
    for (int k = 0; k < 4; ++k) inner[k] = GetPolarPoint(outer[k], GetAngle(outer[k], outer[Wrap(k + 2)]), 2 * r);
    for (int k = 0; k < 4; ++k) dev[k] = g->WorldToDevice(inner[k]);
    if (InsidePolygon(dev, pd)) return 99999999;
    const int ri = SatD(r);
    m_ptSnap = p;
    for (int k = 0; k < 4; ++k)
        if (PointNearPoint(p, c[k], ri)) {
            m_ptSnap = c[k];
            break;
        }
    m_nGrabbedGrip = -1;
    if (m_pVdb) {
        m_pVdb->m_ptSnap = m_ptSnap;
        m_pVdb->m_dMeasured = 0;
    }
    return static_cast<DWORD>(std::clamp(ri, 0, 99999998));
}

BOOL CEntityRect::HitGrip(int x, int y, int tol) {
    const long long pix = UppInt(m_pVdb);
    const bool grabbed = m_nGrabbedGrip >= 1 && m_nGrabbedGrip <= 4;
    const int d = tol == -1 ? -1 : SatI((static_cast<long long>(grabbed ? 4 : 2) + tol) * pix);
    const CPoint p(x, y);
    for (int k = 1; k <= 4; ++k) {
        const CPoint c = GetCorner(k);
        if (!PointNearPoint(p, c, d)) continue;
        m_nGrabbedGrip = k;
        m_ptSnap = c;
        if (m_pVdb) {
            m_pVdb->m_ptSnap = c;
            m_pVdb->m_bVertexSnap = 0;
            m_pVdb->m_pCurrentEntity = this;
        }
        return TRUE;
    }
    if (m_nGrabbedGrip != 0) m_nGrabbedGrip = -1;
    if (m_pVdb) m_pVdb->m_bVertexSnap = 0;
    return FALSE;
}

RECT* CEntityRect::GetBoundRect(RECT* pRect, int margin) {
    CPoint c[4];
    GetCorners(c);
    long long l = c[0].x, t = c[0].y, r = c[0].x, b = c[0].y;
    for (int i = 1; i < 4; ++i) {
        l = std::min<long long>(l, c[i].x);
        t = std::min<long long>(t, c[i].y);
        r = std::max<long long>(r, c[i].x);
        b = std::max<long long>(b, c[i].y);
    }
    const long long g = !m_bSelected ? 0 : (m_nGrabbedGrip >= 1 ? 4 : 2);
    const long long grow = std::clamp<long long>((margin + g) * UppInt(m_pVdb), -1000000000LL, 1000000000LL);
    pRect->left = SatI(l - grow);
    pRect->top = SatI(t - grow);
    pRect->right = SatI(r + grow);
    pRect->bottom = SatI(b + grow);
    return pRect;
}

void CEntityRect::SetSelected(int flag) { SetSelectedShared(flag); }

POINT* CEntityRect::GetSnapPoint(POINT* p) {
    *p = m_ptSnap;
    return p;
}

BOOL CEntityRect::MoveBy(int dx, int dy) {
    RecordUndo();
    if (!m_bSaved) {
        m_x1 = SatI(static_cast<long long>(m_x1) + dx);
        m_x2 = SatI(static_cast<long long>(m_x2) + dx);
        m_y1 = SatI(static_cast<long long>(m_y1) + dy);
        m_y2 = SatI(static_cast<long long>(m_y2) + dy);
    } else {
        // The shape shown last: its corners 1 and 3 turned back into the
        // rectangle's own frame about their middle.
        const CPoint& f1 = m_aFeedback[0];
        const CPoint& f3 = m_aFeedback[2];
        const CPoint m = GetPolarPoint(f1, GetAngle(f1, f3), GetDistance(f1, f3) * 0.5);
        const double back = m_nRotation / 1800.0 * kPi;
        const CPoint a = RotatePoint(f1, m, back), b = RotatePoint(f3, m, back);
        m_x1 = std::min(a.x, b.x);
        m_x2 = std::max(a.x, b.x);
        m_y1 = std::min(a.y, b.y);
        m_y2 = std::max(a.y, b.y);
    }
    GrowExtent(this);
    return TRUE;
}

BOOL CEntityRect::Rotate(int cx, int cy, double angle) {
    RecordUndo();
    const CPoint m(SatI((static_cast<long long>(m_x1) + m_x2) / 2), SatI((static_cast<long long>(m_y1) + m_y2) / 2));
    const CPoint n = Turn(m, cx, cy, angle);
    const long long ddx = static_cast<long long>(n.x) - m.x, ddy = static_cast<long long>(n.y) - m.y;
    m_x1 = SatI(m_x1 + ddx);
    m_x2 = SatI(m_x2 + ddx);
    m_y1 = SatI(m_y1 + ddy);
    m_y2 = SatI(m_y2 + ddy);
    // The new turn, quantised through an integer point at distance 100.
    const CPoint p = GetPolarPoint(CPoint(0, 0), 2 * kPi - m_nRotation / 1800.0 * kPi + angle, 100);
    const double b = GetAngle(CPoint(0, 0), p);
    m_nRotation = 3600 - MvTrunc(b * 1800 / kPi + 0.5);
    GrowExtent(this);
    return TRUE;
}

BOOL CEntityRect::Scale(int ox, int oy, double fx, double fy) {
    RecordUndo();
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
    const COLORREF c = m_nFillMode == -2 ? m_crColor : m_crFill;
    CPoint k[4];
    GetCorners(k);
    if (!x->BeginPolyline(1, 0, nullptr, c, m_nLayer)) return FALSE;
    for (int i = 0; i < 4; ++i) {
        const CPoint& a = k[i];
        const CPoint& b = k[(i + 1) % 4];
        if (!x->Line(a.x, a.y, b.x, b.y, c, m_nLayer)) return FALSE;
    }
    return x->EndPolyline();
}

CEntity* CEntityRect::Clone() {
    auto* r = new CEntityRect();
    r->CopyFrom(this);
    return r;
}

CEntity* CEntityRect::CopyFrom(CEntity* pSource) {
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
    const CString w = fmt(static_cast<double>((static_cast<long long>(r.right) - r.left) / 10000) * scale, "");
    const CString h = fmt(static_cast<double>((static_cast<long long>(r.bottom) - r.top) / 10000) * scale, "");
    const CString l = fmt(GetPolylineLength(c, 4, TRUE) / 10000.0 * scale, "");
    const CString a = fmt(GetPolygonArea(c, 4) / 1000000.0 * scale * scale / 100 / MillimetresPerUnit(unit), "\xC2\xB2");
    const CString format = VecLoadString(61454, "Object type: %s\nLayer: %s") +
                           VecLoadString(61455, "\nWidth: %s\nHeight: %s") + VecLoadString(61458, "\nPerimeter: %s") +
                           VecLoadString(61459, "\nArea: %s");
    text = FillFormat(format, {VecLoadString(61463, "Rectangle"), LayerName(this), w, h, l, a});
}

int CEntityRect::GetPoints(CArray<CPoint, CPoint>& points) {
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
    JsonSetNumber(o, "type", static_cast<int>(ENT_RECT) | (asAttribute ? 1 : 0));
    CEntity::WriteJson(o, asAttribute);
    auto* pts = new CJArray();
    pts->Add(JsonPoint(CPoint(m_x1, m_y1)));
    pts->Add(JsonPoint(CPoint(m_x2, m_y2)));
    o->Set(CString("points"), pts);
    long long angle = 3600LL - m_nRotation;
    if (angle > 3600) angle -= 3600;
    JsonSetNumber(o, "angle", static_cast<double>(angle));
    return TRUE;
}

BOOL CEntityRect::ReadJson(CJObject* o) {
    if (!CEntity::ReadJson(o)) return FALSE;
    CArray<CPoint, CPoint> pts;
    JsonReadPoints(o, pts);
    // Without both corners the rectangle keeps its geometry.
    if (pts.GetSize() < 2) return FALSE;
    m_x1 = std::min(pts[0].x, pts[1].x);
    m_x2 = std::max(pts[0].x, pts[1].x);
    m_y1 = std::min(pts[0].y, pts[1].y);
    m_y2 = std::max(pts[0].y, pts[1].y);
    int angle = 0;
    if (JsonGetInt(o, "angle", angle)) {
        long long rotation = 3600LL - angle;
        if (rotation > 3600) rotation -= 3600;
        m_nRotation = SatI(rotation);
    }
    return TRUE;
}

BOOL CEntityRect::WriteProps(const CString& section, BOOL asAttribute) {
    CQZVdb* vdb = m_pVdb ? m_pVdb : g_pActiveVdb;
    if (!vdb) return FALSE;
    vdb->WriteValue("Type", static_cast<UINT>(static_cast<int>(ENT_RECT) | (asAttribute ? 1 : 0)), section);
    CEntity::WriteProps(section, asAttribute);
    vdb->WriteValue("Prop0", POINT{m_x1, m_y1});
    vdb->WriteValue("Prop1", POINT{m_x2, m_y2});
    vdb->WriteValue("Prop2", m_nRotation);
    return TRUE;
}

BOOL CEntityRect::ReadProps(const CString& section) {
    if (!CEntity::ReadProps(section)) return FALSE;
    CQZVdb* vdb = m_pVdb ? m_pVdb : g_pActiveVdb;
    if (!vdb) return FALSE;
    const CPoint a = vdb->ReadPoint("Prop0", 0, 0), b = vdb->ReadPoint("Prop1", 0, 0);
    m_x1 = a.x;
    m_y1 = a.y;
    m_x2 = b.x;
    m_y2 = b.y;
    m_nRotation = vdb->ReadInt("Prop2", 0);
    m_pStartCorner = m_pEndCorner = nullptr;
    return TRUE;
}
