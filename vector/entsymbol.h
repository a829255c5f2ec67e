// CEntitySymbols: one of the built-in outline symbols (symbols.h) placed in
// the drawing: a rectangle in world units turned about its centre, into which
// the outline is stretched and drawn with the entity's pen and fill.
//
// TurnedRect holds the rectangle geometry that the symbol and the metafile
// picture share: the four corners of a rectangle turned about its centre and
// the corner drag that keeps the opposite corner fixed.
#pragma once

#include "atltypes.h"
#include "vector/entity.h"

class CJValue;

namespace TurnedRect {
// TL, TR, BR, BL of (x1, y1)-(x2, y2) turned by -rotation/1800*pi about the
// centre ((x1 + x2) / 2, (y1 + y2) / 2).
void Corners(int x1, int y1, int x2, int y2, int rotation, CPoint c[4]);
// Corner k (1 TL .. 4 BL) moved by (dx, dy), the opposite corner fixed; the
// two neighbours follow along the rectangle's edge directions. c is updated.
void DragCorner(CPoint c[4], int k, int dx, int dy);
// The rectangle rebuilt from dragged corners TL and BR, turned back about
// their midpoint by rotation.
void FromCorners(const CPoint& tl, const CPoint& br, int rotation, int& x1, int& y1, int& x2, int& y2);
// The stored rotation after turning by angle (radians): kept in 1..3600.
int TurnRotation(int rotation, double angle);
// Outer polygon pushed out along the diagonals by e (order TL, TR, BR, BL).
void PushOut(const CPoint c[4], double e, CPoint out[4]);
// Proportional corner drag: after DragCorner, the dragged corner k is pulled
// in so that width / height = ratio (the longer side is cut).
void KeepRatio(CPoint c[4], int k, double ratio);
// Bounding box of the four corners.
CRect Bounds(const CPoint c[4]);
// The unturned box scaled about (cx, cy) and normalised (x1 <= x2, y1 <= y2).
void ScaleBox(int cx, int cy, double fx, double fy, int& x1, int& y1, int& x2, int& y2);
// Grip test of the four corners (grips 1..4): a hit grabs the corner and makes
// it the database's snap point; a miss releases a held grip to the body (-1).
BOOL HitCorners(CEntity* e, const CPoint c[4], int x, int y, int tolerance);
// "Object type ... Height" description with the kind's name.
void Describe(CEntity* e, const char* name, double scale, CString& text);
// A JSON coordinate (number or decimal string) in world units.
BOOL JsonCoordinate(CJValue* v, int& out);
// "points" [[x1, y1], [x2, y2]] in millimetres; read sorts x1 <= x2, y1 <= y2.
void JsonReadRect(CJObject* o, int& x1, int& y1, int& x2, int& y2);
void JsonWriteRect(CJObject* o, int x1, int y1, int x2, int y2);
// Angle of the JSON form (3600 - rotation, less 3600 above 3600) and back.
int JsonAngleOf(int rotation);
}  // namespace TurnedRect

class CEntitySymbols : public CEntity {
    DECLARE_SERIAL(CEntitySymbols)
public:
    CEntitySymbols() = default;
    CEntitySymbols(int x1, int y1, int x2, int y2, int symbol, int fillMode, COLORREF color, int layer,
                   COLORREF fillColor);

    void Corners(CPoint c[4]) const { TurnedRect::Corners(m_nX1, m_nY1, m_nX2, m_nY2, m_nRotation, c); }

    void Serialize(CArchive& ar) override;
    BOOL Draw(CTGraph* pGraph) override;
    BOOL DrawMoveFeedback(CTGraph* pGraph, int dx, int dy) override;
    BOOL DrawRotateFeedback(CTGraph* pGraph, int cx, int cy, double angle) override;
    void ConstrainOrtho(RECT& segment) override;
    DWORD HitTest(int x, int y, int tolerance, CTGraph* pGraph) override;
    BOOL HitGrip(int x, int y, int tolerance) override;
    RECT* GetBoundRect(RECT* pRect, int margin) override;
    BOOL IsSelected() override { return m_bSelected; }
    void SetSelected(int flag) override { SetSelectedShared(flag); }
    BOOL MoveBy(int dx, int dy) override;
    BOOL Rotate(int cx, int cy, double angle) override;
    BOOL Scale(int cx, int cy, double fx, double fy) override;
    POINT* GetStartPoint(POINT* p) override;
    POINT* GetMidPoint(POINT* p) override;
    POINT* GetEndPoint(POINT* p) override;
    BOOL ExportTo(CVecExport* pExport) override;
    CEntity* Clone() override;
    CEntity* CopyFrom(CEntity* pSource) override;
    void GetDescription(CString& text, double scale) override;
    BOOL WriteJson(CJObject* pObject, BOOL asAttribute) override;
    BOOL ReadJson(CJObject* pObject) override;
    BOOL WriteProps(const CString& section, BOOL asAttribute) override;
    BOOL ReadProps(const CString& section) override;

    int m_nX1 = 0, m_nY1 = 0, m_nX2 = 0, m_nY2 = 0;
    int m_nSymbol = 0;
    int m_nRotation = 0;
    int m_nSquare = 0;  // 0, 1 or 2: a corner drag keeps the rectangle square
    CRect m_rcSaved;    // empty: no pending corner drag
    CPoint m_ptFeedback[4];

private:
    void GrowExtent();
};

