// The database's typed constructors: each builds one entity in the current
// colour and layer and inserts it as a new, current entity with an undo record
// (a polyline being built stays current).
#include "vector/entarc.h"
#include "vector/entbezier.h"
#include "vector/entcircle.h"
#include "vector/entellipse.h"
#include "vector/entline.h"
#include "vector/entpoly.h"
#include "vector/layer.h"
#include "vector/entrect.h"
#include "vector/entsymbol.h"
#include "vector/entwmf.h"
#include "vector/undo.h"
#include "vector/vdb.h"
#include "vector/vglobals.h"

// Builds new entities and puts them into the database's list. The Add methods share one path: make
// the database active, mark it modified, construct the entity from the coordinates and the current
// layer, and hand it to InsertNew, which attaches it, grows the extent, inserts it and records the
// undo step. A polyline takes a longer path: BeginPolyline lists it empty and sets
// m_bPolylineBuilding, and EndPolyline later keeps it or replaces it by its one segment. The two
// calls belong together, since the flag stops InsertNew from changing the current entity in
// between.
POSITION CQZVdb::InsertNew(CEntity* e, POSITION after) {
    e->SetVdb(this);
    // While a polyline is built it stays current, so that it keeps taking
    // the segments and EndPolyline finds it; the new entity stands beside it.
    if (!m_bPolylineBuilding) m_pCurrentEntity = e;
    GrowExtent(e);
    POSITION pos = after ? m_pEntities->InsertAfter(after, e) : m_pEntities->AddTail(e);
    // Made after the insertion, because the record is given the new list position.
    if (IsUndoRecording()) new CUndoVecAdd(m_pEntities, pos);
    return pos;
}

namespace {
// The value -1 stands for "no colour given". RGB() leaves the top byte zero, so no real colour
// equals it; black (0) is kept as passed.
COLORREF OrCurrent(COLORREF color, COLORREF current) { return color == static_cast<COLORREF>(-1) ? current : color; }
}  // namespace

POSITION CQZVdb::AddLine(int x1, int y1, int x2, int y2, BOOL arrow, POSITION after) {
    MakeActive();
    SetModified(TRUE);
    return InsertNew(new CEntityLine(x1, y1, x2, y2, m_crCurColor, m_nCurLayer, arrow), after);
}

POSITION CQZVdb::AddArc(int sx, int sy, int tx, int ty, int ex, int ey, POSITION after) {
    MakeActive();
    SetModified(TRUE);
    return InsertNew(new CEntityArc(sx, sy, CPoint(tx, ty), ex, ey, m_crCurColor, m_nCurLayer), after);
}

POSITION CQZVdb::AddCircle(int x1, int y1, int x2, int y2, int x3, int y3, POSITION after) {
    MakeActive();
    SetModified(TRUE);
    return InsertNew(new CEntityCircle(x1, y1, CPoint(x2, y2), x3, y3, -2, m_crCurColor, m_nCurLayer), after);
}

POSITION CQZVdb::AddBezier(int x0, int y0, int x1, int y1, int x2, int y2, int x3, int y3, POSITION after) {
    MakeActive();
    SetModified(TRUE);
    return InsertNew(new CEntityBezier(x0, y0, CPoint(x1, y1), CPoint(x2, y2), x3, y3, m_crCurColor, m_nCurLayer),
                     after);
}

POSITION CQZVdb::AddEllipse(int x1, int y1, int x2, int y2, POSITION after, COLORREF color, int fillMode,
                            COLORREF fillColor) {
    MakeActive();
    SetModified(TRUE);
    // Only color falls back to the current one; fillColor reaches the entity as passed, whereas
    // BeginPolyline replaces a -1.
    return InsertNew(
        new CEntityEllipse(x1, y1, x2, y2, fillMode, OrCurrent(color, m_crCurColor), m_nCurLayer, fillColor), after);
}

POSITION CQZVdb::AddRect(int left, int top, int right, int bottom, POSITION after, COLORREF color, int fillMode,
                         COLORREF fillColor) {
    MakeActive();
    SetModified(TRUE);
    return InsertNew(
        new CEntityRect(left, top, right, bottom, fillMode, OrCurrent(color, m_crCurColor), m_nCurLayer, fillColor),
        after);
}

POSITION CQZVdb::AddSymbol(int left, int top, int right, int bottom, int symbol, POSITION after, COLORREF color,
                           int fillMode, COLORREF fillColor) {
    MakeActive();
    SetModified(TRUE);
    return InsertNew(new CEntitySymbols(left, top, right, bottom, symbol, fillMode, OrCurrent(color, m_crCurColor),
                                        m_nCurLayer, fillColor),
                     after);
}

POSITION CQZVdb::AddWmfEntity(int x, int y, HENHMETAFILE emf, POSITION after) {
    MakeActive();
    SetModified(TRUE);
    return InsertNew(new CEntityWmf(x, y, emf, m_nCurLayer), after);
}

void CQZVdb::BeginPolyline(int closed, int fillMode, int, COLORREF color, int layer, int cornerRadius,
                           COLORREF fillColor, int freehand, int area) {
    MakeActive();
    SetModified(TRUE);
    color = OrCurrent(color, m_crCurColor);
    if (layer == 0xFFFF) layer = m_nCurLayer;
    // The default fill is the colour of the current layer, even when the caller named another
    // layer; it is 0 (black) when the current layer is not found.
    if (fillColor == static_cast<COLORREF>(-1)) {
        CLayer* current = GetLayer(m_nCurLayer);
        fillColor = current ? current->GetColor() : 0;
    }
    auto* p = new CEntityPolyline(closed, fillMode, color, layer, fillColor, freehand, area);
    p->SetVdb(this);
    m_pCurrentEntity = p;
    // Bypasses InsertNew: an empty polyline has no extent to add, and its undo record waits for
    // EndPolyline.
    m_pEntities->AddTail(p);
    m_bPolylineBuilding = 1;
    m_bSmoothSegment = 0;
    m_nCornerRadius = cornerRadius;
}

void CQZVdb::EndPolyline() {
    NoteChange();
    // Cleared ahead of the early returns, so building ends even when the current entity is no
    // polyline or is not in the list.
    m_bPolylineBuilding = 0;
    auto* p = dynamic_cast<CEntityPolyline*>(m_pCurrentEntity);
    if (!p) return;
    // Other entities may have been added behind the polyline while it was built, so it need not be
    // the tail.
    POSITION pos = FindFromTail(p);
    if (!pos) return;
    if (p->GetSegmentCount() > 1) {
        p->UpdateClosingCorner();
        if (IsUndoRecording()) new CUndoVecAdd(m_pEntities, pos);
        return;
    }
    // With fewer than two segments the polyline goes. Its segment is detached first so that it
    // outlives the delete, and the list entry and current pointer are cleared before the object is
    // freed.
    CEntity* single = p->DetachSingleSegment();
    m_pEntities->RemoveAt(pos);
    m_pCurrentEntity = nullptr;
    delete p;
    if (single) AddEntity(single, nullptr);
}
