// The straight line and arrow.
#include "vector/entline.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "vector/curvecommon.h"
#include "platform/gdi/dc.h"
#include "vector/entpoly.h"
#include "raster/geometry.h"
#include "common/jvalue.h"
#include "vector/layer.h"
#include "common/lengthfmt.h"
#include "vector/softcorner.h"
#include "vector/tgraph.h"
#include "vector/vdb.h"
#include "vector/vecexport.h"
#include "vector/vglobals.h"

// Implements a straight line, optionally with an arrow head at its end point, from drawing and
// picking to editing and storage. HitTest and HitGrip leave their result in m_ptSnap and
// m_nGrabbedGrip: the first is where SplitAtSnapPoint cuts, the second decides whether
// ConstrainOrtho, DrawMoveFeedback and MoveBy treat one end or the whole line. A grip value of 1
// is the start, 2 the end, and anything else means both. Plain lines that GetRunLayer accepts can
// be drawn together by DrawRun. Archive, JSON and property storage each write the two points and
// the arrow flag in their own form.
IMPLEMENT_SERIAL(CEntityLine, CObject, 1)
MORVALEN_ENTITY_KIND(CEntityLine, ENT_LINE)

using namespace curves;

// Serialization and Clone create the line this way and fill in the geometry afterwards.
CEntityLine::CEntityLine() { m_nStartGrip = m_nEndGrip = 1; }

CEntityLine::CEntityLine(int x1, int y1, int x2, int y2, COLORREF color, int layer, BOOL arrow)
    : m_ptStart(x1, y1), m_ptEnd(x2, y2), m_bArrow(arrow ? 1 : 0) {
    m_crColor = color;
    m_nLayer = static_cast<WORD>(layer);
    m_nStartGrip = m_nEndGrip = 1;
}

// Resets what belongs to a session rather than to the stored line. The corner pointers are only
// cleared, not deleted.
void CEntityLine::ClearState() {
    m_bSelected = FALSE;
    m_nGrabbedGrip = 0;
    m_nStartGrip = m_nEndGrip = 1;
    m_pStartCorner = m_pEndCorner = nullptr;
}

// The undo record is taken before the assignment so that it still sees the old point. SetEndPoint,
// SetColor, MoveBy, Rotate, Scale and Reverse keep the same order.
void CEntityLine::SetStartPoint(int x, int y) {
    RecordUndo();
    m_ptStart = CPoint(x, y);
}

void CEntityLine::SetEndPoint(int x, int y) {
    RecordUndo();
    m_ptEnd = CPoint(x, y);
}

// Widths up to 5 share the minimum of 30000. Above that the head grows with the line: width 6
// gives 36000 and width 10 gives 60000.
int CEntityLine::GetArrowLength() const { return 1000 * (m_nLineWidth > 5 ? 6 * m_nLineWidth : 30); }

BOOL CEntityLine::Draw(CTGraph* g) {
    if (!IsSelectable(m_nLayer, 0)) return FALSE;
    // Without a graph the call only answers whether the line's layer lets it be drawn.
    if (!g) return TRUE;
    CPen* pen = nullptr;
    CBrush* brush = nullptr;
    SelectDrawTools(g, pen, brush);
    const double upp = Upp(m_pVdb);
    // A corner replaces the sharp end: its outgoing half is drawn first, then the straight part
    // starts at its second point. The explicit move sets the pen position whatever the corner
    // drawing left behind.
    if (m_pStartCorner) {
        m_pStartCorner->DrawOutgoingHalf(g, upp);
        g->WMoveTo(m_pStartCorner->m_ptSecond);
    } else {
        g->WMoveTo(m_ptStart);
    }
    if (m_pEndCorner) {
        // The straight part stops at the corner's first point, and the incoming half continues
        // from there.
        g->WLineTo(m_pEndCorner->m_ptFirst);
        m_pEndCorner->DrawIncomingHalf(g, upp);
    } else {
        g->WLineTo(m_ptEnd);
    }
    if (m_bArrow && g->m_pDC) {
        const double len = GetArrowLength();
        // The angle looks back from the tip to the start, so the two rear corners lie on the
        // line's side of the tip, equally far to either side.
        const double a = GetAngle(m_ptEnd, m_ptStart);
        const CPoint p1 = GetPolarPoint(m_ptEnd, a + 0.2617993877991494, len);
        const CPoint p2 = GetPolarPoint(m_ptEnd, a - 0.2617993877991494, len);
        POINT dev[4] = {g->WorldToDevice(p1), g->WorldToDevice(p2), g->WorldToDevice(m_ptEnd),
                        g->WorldToDevice(m_ptEnd)};
        // A color of -1 means that the line takes the color of its layer.
        const COLORREF c = m_crColor == static_cast<COLORREF>(-1) ? GetLayerColor(m_nLayer) : m_crColor;
        CBrush head(c);
        CBrush* old = g->m_pDC->SelectObject(&head);
        g->m_pDC->Polygon(dev, 4);
        // The local brush must leave the device context before it is destroyed at the end of this
        // block.
        if (old) g->m_pDC->SelectObject(old);
    }
    RestoreDrawTools(g, pen, brush);
    if (m_bSelected) {
        // Adding 8 marks the grabbed grip: style 1 is passed as 9.
        DrawGrip(g, m_ptStart.x, m_ptStart.y, m_nStartGrip + (m_nGrabbedGrip == 1 ? 8 : 0));
        DrawGrip(g, m_ptEnd.x, m_ptEnd.y, m_nEndGrip + (m_nGrabbedGrip == 2 ? 8 : 0));
    }
    return TRUE;
}

// Returns the layer when the line's look depends on nothing else, otherwise -1. Selection, an
// arrow, corners, attributes or a color, width or linetype of its own all rule it out, since
// DrawRun sets up the tools once and draws bare segments.
int CEntityLine::GetRunLayer() const {
    if (m_bSelected || !m_bFrame || m_bTransparent || m_bArrow || m_pStartCorner || m_pEndCorner ||
        m_crColor != static_cast<COLORREF>(-1) || m_nLineWidth > 0 || m_nLinetype > 0 || m_nFillMode >= -1 ||
        !m_aAttribs.IsEmpty())
        return -1;
    if (m_pVdb && m_pVdb->m_bSegmentPick) return -1;
    return IsSelectable(m_nLayer, 0) ? m_nLayer : -1;
}

// The lines must all have the same non-negative result from GetRunLayer.
void CEntityLine::DrawRun(CTGraph* g, CEntityLine* const* lines, size_t count) {
    if (!g || !g->m_pDC || count == 0) return;
    // Every line of the run selects the same tools: the first one's serve all.
    CPen* pen = nullptr;
    CBrush* brush = nullptr;
    lines[0]->SelectDrawTools(g, pen, brush);
    std::vector<POINT> points(count * 2);
    std::vector<DWORD> counts(count, 2);
    for (size_t i = 0; i < count; ++i) {
        points[2 * i] = g->WorldToDevice(lines[i]->m_ptStart);
        points[2 * i + 1] = g->WorldToDevice(lines[i]->m_ptEnd);
    }
    ::PolyPolyline(g->m_pDC->GetSafeHdc(), points.data(), counts.data(), static_cast<DWORD>(count));
    // PolyPolyline does not change the current position, so it is moved to the last end point,
    // where single line drawing would have left it.
    g->m_pDC->MoveTo(points.back());
    lines[0]->RestoreDrawTools(g, pen, brush);
}

BOOL CEntityLine::DrawMoveFeedback(CTGraph* g, int dx, int dy) {
    CPoint a = m_ptStart, b = m_ptEnd;
    // Applies the same grip rule as MoveBy, so the preview matches the final move. The stored
    // points stay unchanged.
    if (m_nGrabbedGrip != 2) a = Shift(a, dx, dy);
    if (m_nGrabbedGrip != 1) b = Shift(b, dx, dy);
    g->WMoveTo(a);
    g->WLineTo(b);
    return TRUE;
}

BOOL CEntityLine::DrawRotateFeedback(CTGraph* g, int cx, int cy, double angle) {
    g->WMoveTo(Turn(m_ptStart, cx, cy, angle));
    g->WLineTo(Turn(m_ptEnd, cx, cy, angle));
    return TRUE;
}

void CEntityLine::ConstrainOrtho(RECT& s) {
    if (m_nGrabbedGrip == 1 || m_nGrabbedGrip == 2) {
        // While an end is dragged, the direction that counts runs from the opposite end to the
        // cursor. With the start grabbed on a line from (0,0) to (100,0) and the cursor at
        // (10,90), the base rule gets a segment from (100,0) to (10,90).
        const CPoint fixed = m_nGrabbedGrip == 1 ? m_ptEnd : m_ptStart;
        const CPoint first = m_nGrabbedGrip == 1 ? m_ptStart : m_ptEnd;
        RECT t{fixed.x, fixed.y, s.right, s.bottom};
        CEntity::ConstrainOrtho(t);
        // The caller's segment begins at the grabbed end again, so its difference is the offset
        // that end has to move.
        s.left = first.x;
        s.top = first.y;
        s.right = t.right;
        s.bottom = t.bottom;
        return;
    }
    CEntity::ConstrainOrtho(s);
}

// Returns the result of the distance test, or 0xFFFFFFFF for a miss. A miss returns before the
// snap point or the database is touched, so the previous hit stays.
DWORD CEntityLine::HitTest(int x, int y, int tol, CTGraph* g) {
    const int pix = UppInt(m_pVdb);
    // Half the line width is added to the tolerance so that a thick line can be picked at its
    // edge. Width 4 at pix 100 adds 20, turning 5 into 25. The product is formed in 64 bits.
    if (m_nLineWidth >= 1 && tol >= 1) tol = SatI(static_cast<long long>(tol) + m_nLineWidth * 500LL / pix);
    const CPoint p(x, y);
    int r;
    if (g)
        r = PointNearSegment(g->WorldToDevice(p), g->WorldToDevice(m_ptStart), g->WorldToDevice(m_ptEnd), tol);
    else
        r = PointNearSegmentLarge(p, m_ptStart, m_ptEnd, std::abs(tol));
    if (r == -1) return 0xFFFFFFFFu;
    // The foot of the perpendicular is the default snap point. An end point replaces it below when
    // it is near enough.
    m_ptSnap = ProjectPointOnLine(p, m_ptStart, m_ptEnd);
    if (g) {
        // The end point test works in world units. A tolerance of 3 at pix 100 becomes 300, while
        // a negative one such as -250 is already a world distance and becomes 250.
        const int t = tol >= 0 ? SatI(static_cast<long long>(tol) * pix) : -tol;
        if (PointNearPoint(p, m_ptStart, t))
            m_ptSnap = m_ptStart;
        else if (PointNearPoint(p, m_ptEnd, t))
            m_ptSnap = m_ptEnd;
    }
    if (m_pVdb) {
        m_pVdb->m_ptSnap = m_ptSnap;
        // The exact comparison works because snapping to an end copies its coordinates.
        m_pVdb->m_bVertexSnap = (m_ptSnap == m_ptStart || m_ptSnap == m_ptEnd) ? 1 : 0;
        m_pVdb->m_pCurrentEntity = this;
        m_pVdb->m_dMeasured = GetAngle(m_ptStart, m_ptEnd);
    }
    // The body was hit, not a grip, so -1 makes the next move carry both ends.
    m_nGrabbedGrip = -1;
    return static_cast<DWORD>(r);
}

BOOL CEntityLine::HitGrip(int x, int y, int tol) {
    const int pix = UppInt(m_pVdb);
    // A grip that is already grabbed gets a wider reach. At pix 100 with tolerance 1 it is 500
    // instead of 300. The value -1 is passed on unscaled.
    const int d = tol == -1 ? -1 : SatI((static_cast<long long>(m_nGrabbedGrip > 0 ? 4 : 2) + tol) * pix);
    const CPoint p(x, y);
    int grip = 0;
    // The start wins when both ends are within reach.
    if (PointNearPoint(p, m_ptStart, d))
        grip = 1;
    else if (PointNearPoint(p, m_ptEnd, d))
        grip = 2;
    if (grip) {
        m_ptSnap = grip == 1 ? m_ptStart : m_ptEnd;
        m_nGrabbedGrip = grip;
        if (m_pVdb) {
            m_pVdb->m_ptSnap = m_ptSnap;
            m_pVdb->m_bVertexSnap = 1;
            m_pVdb->m_pCurrentEntity = this;
        }
        return TRUE;
    }
    // A miss turns an earlier grab into -1, so the next move shifts the whole line. A line without
    // any grab stays at 0.
    if (m_nGrabbedGrip != 0) m_nGrabbedGrip = -1;
    if (m_pVdb) m_pVdb->m_bVertexSnap = 0;
    return FALSE;
}

RECT* CEntityLine::GetBoundRect(RECT* pRect, int margin) {
    CRect r(std::min(m_ptStart.x, m_ptEnd.x), std::min(m_ptStart.y, m_ptEnd.y), std::max(m_ptStart.x, m_ptEnd.x),
            std::max(m_ptStart.y, m_ptEnd.y));
    // Keeps the rectangle from being empty: a horizontal line from (0,50) to (200,50) gets bottom
    // 51 before the selection margin is added.
    if (r.right == r.left) r.right = SatI(r.right + 1LL);
    if (r.bottom == r.top) r.bottom = SatI(r.bottom + 1LL);
    *pRect = r;
    InflateForSelection(*pRect, margin, m_nLineWidth, m_bSelected, m_nGrabbedGrip, m_pVdb);
    return pRect;
}

void CEntityLine::SetSelected(int flag) { SetSelectedShared(flag); }

POINT* CEntityLine::GetSnapPoint(POINT* p) {
    *p = m_ptSnap;
    return p;
}

void CEntityLine::SetColor(COLORREF color) {
    RecordUndo();
    m_crColor = color;
}

BOOL CEntityLine::MoveBy(int dx, int dy) {
    RecordUndo();
    if (m_nGrabbedGrip != 2) m_ptStart = Shift(m_ptStart, dx, dy);
    if (m_nGrabbedGrip != 1) m_ptEnd = Shift(m_ptEnd, dx, dy);
    // Comes after the points are assigned, because the extent has to take in the line's new place.
    GrowExtent(this);
    return TRUE;
}

// A grabbed grip has no effect here: both ends turn together, and the same holds for Scale.
BOOL CEntityLine::Rotate(int cx, int cy, double angle) {
    RecordUndo();
    m_ptStart = Turn(m_ptStart, cx, cy, angle);
    m_ptEnd = Turn(m_ptEnd, cx, cy, angle);
    GrowExtent(this);
    return TRUE;
}

BOOL CEntityLine::Scale(int ox, int oy, double fx, double fy) {
    RecordUndo();
    m_ptStart = ScalePoint(m_ptStart, ox, oy, fx, fy);
    m_ptEnd = ScalePoint(m_ptEnd, ox, oy, fx, fy);
    GrowExtent(this);
    return TRUE;
}

POINT* CEntityLine::GetStartPoint(POINT* p) {
    *p = m_ptStart;
    return p;
}

// Goes half the length from the start along the line's direction, so a line of no length gives its
// start point.
POINT* CEntityLine::GetMidPoint(POINT* p) {
    *p = GetPolarPoint(m_ptStart, GetAngle(m_ptStart, m_ptEnd), GetDistance(m_ptStart, m_ptEnd) * 0.5);
    return p;
}

POINT* CEntityLine::GetEndPoint(POINT* p) {
    *p = m_ptEnd;
    return p;
}

BOOL CEntityLine::ExportTo(CVecExport* pExport) {
    // A missing exporter counts as success.
    if (!pExport) return TRUE;
    // The width is set on the exporter beforehand because the call below does not carry it. The
    // color goes out as stored, even as -1, together with the layer.
    pExport->SetLineWidth(m_nLineWidth);
    return pExport->Line(m_ptStart.x, m_ptStart.y, m_ptEnd.x, m_ptEnd.y, m_crColor, m_nLayer);
}

// Relies on the snap point of an earlier hit. A cut at (40,0) on a line from (0,0) to (100,0)
// gives a selected polyline with segments of 40 and 60, while this line stays unchanged.
CEntity* CEntityLine::SplitAtSnapPoint() {
    // Cutting at an end would produce a segment of no length.
    if (m_ptSnap == m_ptStart || m_ptSnap == m_ptEnd) return nullptr;
    auto* poly = new CEntityPolyline(0, 0, m_crColor, m_nLayer, static_cast<COLORREF>(-1), 0, 0);
    poly->SetVdb(m_pVdb);
    auto* a = new CEntityLine(m_ptStart.x, m_ptStart.y, m_ptSnap.x, m_ptSnap.y, m_crColor, m_nLayer, FALSE);
    auto* b = new CEntityLine(m_ptSnap.x, m_ptSnap.y, m_ptEnd.x, m_ptEnd.y, m_crColor, m_nLayer, FALSE);
    a->SetVdb(m_pVdb);
    b->SetVdb(m_pVdb);
    poly->AddSegment(a, 0, 0);
    poly->AddSegment(b, 0, 0);
    poly->SetSelected(1);
    return poly;
}

CEntity* CEntityLine::Reverse() {
    RecordUndo();
    // An arrow head is drawn at the end point, so it changes sides with the swap.
    std::swap(m_ptStart, m_ptEnd);
    return this;
}

CEntity* CEntityLine::Clone() {
    auto* l = new CEntityLine();
    l->CopyFrom(this);
    return l;
}

CEntity* CEntityLine::CopyFrom(CEntity* pSource) {
    // A source of another kind contributes only the base attributes, and the geometry stays as it
    // is.
    if (auto* s = dynamic_cast<CEntityLine*>(pSource); s && s != this) {
        m_ptStart = s->m_ptStart;
        m_ptEnd = s->m_ptEnd;
        m_bArrow = s->m_bArrow;
        m_nGrabbedGrip = s->m_nGrabbedGrip;
        m_ptSnap = s->m_ptSnap;
    }
    CopyBase(pSource);
    return this;
}

void CEntityLine::GetDescription(CString& text, double scale) {
    RECT r;
    GetBoundRect(&r, 0);
    const int unit = GetVectorHost().GetDefUnit();
    const CString programUnit = GetVectorHost().GetUnit();
    CString head = VecLoadString(61454, "Object type: %s\nLayer: %s");
    CString size = VecLoadString(61455, "\nWidth: %s\nHeight: %s");
    CString len = VecLoadString(61457, "\nLength: %s");
    // Subtracting in 64 bits avoids overflow for far apart edges. The whole-number division also
    // drops the single unit that GetBoundRect adds to a flat line, as 1 / 10000 is 0.
    CString w = FormatLength(static_cast<double>((static_cast<long long>(r.right) - r.left) / 10000) * scale, 2, TRUE,
                             "", "", unit, programUnit);
    CString h = FormatLength(static_cast<double>((static_cast<long long>(r.bottom) - r.top) / 10000) * scale, 2, TRUE,
                             "", "", unit, programUnit);
    CString l = FormatLength(GetDistance(m_ptStart, m_ptEnd) / 10000.0 * scale, 2, TRUE, "", "", unit, programUnit);
    // The values must follow the order of the placeholders in the joined text: kind, layer, width,
    // height, length.
    text = FillFormat(head + size + len, {m_bArrow ? CString("Arrow") : CString("Line"), LayerName(this), w, h, l});
}

int CEntityLine::GetPoints(CArray<CPoint, CPoint>& points) {
    points.Add(m_ptStart);
    points.Add(m_ptEnd);
    return 2;
}

// The reading order must mirror the writing order, as the archive has no field names.
void CEntityLine::Serialize(CArchive& ar) {
    CEntity::Serialize(ar);
    if (ar.IsStoring()) {
        WritePointBlock(ar, m_ptStart);
        WritePointBlock(ar, m_ptEnd);
        ar << m_bArrow;
        return;
    }
    m_ptStart = ReadPointBlock(ar);
    m_ptEnd = ReadPointBlock(ar);
    // Streams before version 40 hold a color and a layer at this place and know no arrow. These
    // values replace whatever the base class read.
    if (g_nSchemaVersion >= 40) {
        ar >> m_bArrow;
    } else {
        int color;
        WORD layer;
        ar >> color >> layer;
        m_crColor = static_cast<COLORREF>(color);
        m_nLayer = layer;
        m_bArrow = 0;
    }
    ClearState();
}

BOOL CEntityLine::WriteJson(CJObject* o, BOOL asAttribute) {
    // An arrow is written as a type of its own, 0x8000, and the lowest bit marks an attribute.
    JsonSetNumber(o, "type", (m_bArrow ? 0x8000 : static_cast<int>(ENT_LINE)) | (asAttribute ? 1 : 0));
    CEntity::WriteJson(o, asAttribute);
    auto* pts = new CJArray();
    pts->Add(JsonPoint(m_ptStart));
    pts->Add(JsonPoint(m_ptEnd));
    o->Set(CString("points"), pts);
    return TRUE;
}

BOOL CEntityLine::ReadJson(CJObject* o) {
    if (!CEntity::ReadJson(o)) return FALSE;
    int type = 0;
    if (JsonGetInt(o, "type", type)) m_bArrow = (type & 0x8000) ? 1 : 0;
    CArray<CPoint, CPoint> pts;
    JsonReadPoints(o, pts);
    // Missing points leave the present ends alone, and a single point sets only the start.
    if (pts.GetSize() > 0) m_ptStart = pts[0];
    if (pts.GetSize() > 1) m_ptEnd = pts[1];
    return TRUE;
}

BOOL CEntityLine::WriteProps(const CString& section, BOOL asAttribute) {
    // A line outside a database uses the active one. With neither, nothing is written.
    CQZVdb* vdb = m_pVdb ? m_pVdb : g_pActiveVdb;
    if (!vdb) return FALSE;
    vdb->WriteValue("Type", static_cast<UINT>(static_cast<int>(ENT_LINE) | (asAttribute ? 1 : 0)), section);
    CEntity::WriteProps(section, asAttribute);
    vdb->WriteValue("Prop0", POINT{m_ptStart.x, m_ptStart.y});
    vdb->WriteValue("Prop1", POINT{m_ptEnd.x, m_ptEnd.y});
    // The type value above is the same for lines and arrows, so the flag needs its own key, unlike
    // in the JSON form.
    vdb->WriteValue("Prop2", m_bArrow);
    return TRUE;
}

BOOL CEntityLine::ReadProps(const CString& section) {
    if (!CEntity::ReadProps(section)) return FALSE;
    CQZVdb* vdb = m_pVdb ? m_pVdb : g_pActiveVdb;
    if (!vdb) return FALSE;
    // The keys must stay the same as those in WriteProps.
    m_ptStart = vdb->ReadPoint("Prop0", 0, 0);
    m_ptEnd = vdb->ReadPoint("Prop1", 0, 0);
    m_bArrow = vdb->ReadInt("Prop2", 0);
    return TRUE;
}
