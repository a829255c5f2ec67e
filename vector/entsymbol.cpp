// The symbol entity.
#include "vector/entsymbol.h"

#include "platform/gdi/dc.h"
#include "raster/geometry.h"
#include "common/jvalue.h"
#include "vector/curvecommon.h"
#include "vector/symbols.h"
#include "vector/tgraph.h"
#include "vector/vdb.h"
#include "vector/vecexport.h"
#include "vector/vglobals.h"

IMPLEMENT_SERIAL(CEntitySymbols, CObject, 1)
MORVALEN_ENTITY_KIND(CEntitySymbols, ENT_SYMBOLS)

CEntitySymbols::CEntitySymbols(int x1, int y1, int x2, int y2, int symbol, int fillMode, COLORREF color, int layer,
                               COLORREF fillColor)
    : m_nSymbol(symbol) {
    SetBox(CPoint(x1, y1), CPoint(x2, y2));
    m_nFillMode = fillMode;
    m_crColor = color;
    m_nLayer = static_cast<WORD>(layer);
    m_crFill = fillColor;
}

BOOL CEntitySymbols::Draw(CTGraph* g) {
    if (!IsSelectable(m_nLayer, 0)) return FALSE;
    ForgetDrag(m_nSquare);
    if (!g || !g->m_pDC) return TRUE;
    const CPoint d1 = g->WorldToDevice(m_nX1, m_nY1), d2 = g->WorldToDevice(m_nX2, m_nY2);
    CPen* pen = nullptr;
    CBrush* brush = nullptr;
    SelectDrawTools(g, pen, brush);
    GetSymbols().DrawSymbol(g->m_pDC, m_nSymbol, d1.x, d1.y, d2.x, d2.y, m_nRotation);
    DrawSelection(g, pen, brush);
    return TRUE;
}

BOOL CEntitySymbols::DrawMoveFeedback(CTGraph* g, int dx, int dy) {
    CPoint c[4];
    Corners(c);
    const int k = m_nGrabbedGrip;
    TurnedRect::DragCorner(c, k, dx, dy);
    if (k >= 1 && k <= 4 && m_nSquare != 0) TurnedRect::KeepRatio(c, k, 1.0);
    KeepFeedback(g, c, m_nSquare);
    return TRUE;
}

DWORD CEntitySymbols::HitTest(int x, int y, int tolerance, CTGraph* g) {
    if (!g) return 0xFFFFFFFFu;
    ForgetDrag(m_nSquare);
    CPoint c[4], o[4], dev[4];
    if (!HitOutline(x, y, tolerance, g, c, o, dev)) return 0xFFFFFFFFu;
    // The inside: each pushed corner a quarter of the way towards the
    // opposite one, BR and BL towards the moved TL and TR.
    CPoint in[4];
    in[0] = GetPolarPoint(o[0], GetAngle(o[0], o[2]), GetDistance(o[0], o[2]) * 0.25);
    in[1] = GetPolarPoint(o[1], GetAngle(o[1], o[3]), GetDistance(o[1], o[3]) * 0.25);
    in[2] = GetPolarPoint(o[2], GetAngle(o[2], in[0]), GetDistance(o[2], in[0]) * 0.25);
    in[3] = GetPolarPoint(o[3], GetAngle(o[3], in[1]), GetDistance(o[3], in[1]) * 0.25);
    if (PointInPolygon(in, 4, x, y)) return 99999999u;
    const double e = static_cast<double>(tolerance) * curves::UppInt(m_pVdb);
    TurnedRect::SnapToNearest(this, CPoint(x, y), c, 4, curves::SatD(e));
    return static_cast<DWORD>(MvTrunc((GetDistance(dev[0], dev[3]) * 0.25 + GetDistance(dev[0], dev[1]) * 0.25) * 0.5 + 0.5));
}

BOOL CEntitySymbols::ExportTo(CVecExport* w) {
    const COLORREF color = m_nFillMode == -2 ? m_crColor : m_crFill;
    return GetSymbols().ExportSymbol(w, m_nSymbol, m_nX1, m_nY1, m_nX2, m_nY2, m_nRotation, color, m_nLayer);
}

CEntity* CEntitySymbols::Clone() { return (new CEntitySymbols())->CopyFrom(this); }

CEntity* CEntitySymbols::CopyFrom(CEntity* pSource) {
    if (auto* s = dynamic_cast<CEntitySymbols*>(pSource); s && s != this) {
        CopyBox(*s);
        m_nSymbol = s->m_nSymbol;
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
    if (ar.Read(v, sizeof v) != sizeof v) AfxThrowArchiveException(CArchiveException::endOfFile, ar.m_strFileName);
    SetBox(CPoint(v[0], v[1]), CPoint(v[2], v[3]));
    m_nSymbol = v[4];
    m_nRotation = v[5];
    m_bSelected = FALSE;
    m_nGrabbedGrip = 0;
    m_bHasSelAttrib = FALSE;
}

BOOL CEntitySymbols::WriteJson(CJObject* o, BOOL asAttribute) {
    TurnedRect::WriteJsonHead(this, o, asAttribute, ENT_SYMBOLS, m_nX1, m_nY1, m_nX2, m_nY2);
    JsonSetNumber(o, "symbol", m_nSymbol);
    JsonSetNumber(o, "angle", static_cast<double>(TurnedRect::JsonAngleOf(m_nRotation)));
    return TRUE;
}

BOOL CEntitySymbols::ReadJson(CJObject* o) {
    if (!CEntity::ReadJson(o)) return FALSE;
    ReadJsonBox(o);
    int n;
    if (JsonGetInt(o, "symbol", n)) m_nSymbol = n;
    return TRUE;
}

BOOL CEntitySymbols::WriteProps(const CString& section, BOOL asAttribute) {
    CQZVdb* vdb = WritePropsBox(section, asAttribute, ENT_SYMBOLS);
    if (!vdb) return FALSE;
    vdb->WriteValue("Prop2", m_nSymbol);
    vdb->WriteValue("Prop3", m_nRotation);
    return TRUE;
}

BOOL CEntitySymbols::ReadProps(const CString& section) {
    CQZVdb* vdb = ReadPropsBox(section);
    if (!vdb) return FALSE;
    m_nSymbol = vdb->ReadInt("Prop2", 0);
    m_nRotation = vdb->ReadInt("Prop3", 0);
    m_bSelected = FALSE;
    m_nGrabbedGrip = 0;
    return TRUE;
}
