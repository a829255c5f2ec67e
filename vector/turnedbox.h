// The turned box: a rectangle in world units, (x1, y1)-(x2, y2) before
// turning, turned about its centre by -rotation / 1800 * pi.
//
// TurnedRect holds the geometry and the grip handling that the box kinds
// share: the symbol and the metafile picture (both CEntityTurnedBox below),
// the rectangle, and for the grips and bounds the ellipse, whose four grips
// are its edge middles.
//
// CEntityTurnedBox is the base of the symbol and the picture: the box, its
// rotation and the state of a pending corner drag. Its overrides are those of
// a box whose attributes take no part (the symbol's); the picture replaces
// the ones in which its attributes or its paper-frame flag take part and
// builds them from the same protected pieces.
#pragma once

#include "atltypes.h"
#include "vector/entity.h"

class CJObject;
class CJValue;
class CQZVdb;

namespace TurnedRect {
// Corner i (0 TL, 1 TR, 2 BR, 3 BL) of (x1, y1)-(x2, y2) turned by
// -rotation/1800*pi about the centre ((x1 + x2) / 2, (y1 + y2) / 2), the
// centre in integer division.
CPoint Corner(int x1, int y1, int x2, int y2, int rotation, int i);
// TL, TR, BR, BL.
void Corners(int x1, int y1, int x2, int y2, int rotation, CPoint c[4]);
// The centre of the unturned box, in integer division.
CPoint Centre(int x1, int y1, int x2, int y2);

// Corner k (1 TL .. 4 BL) moved by (dx, dy), the opposite corner fixed; the
// two neighbours follow along the rectangle's edge directions: each is the
// crossing of an edge through the fixed corner with the line through the
// dragged corner in the exact direction of the other edge. Any other k moves
// all four corners. c is updated.
void DragCorner(CPoint c[4], int k, int dx, int dy);
// Proportional corner drag: after DragCorner, the dragged corner k is pulled
// in so that width / height = ratio (the longer side is cut).
void KeepRatio(CPoint c[4], int k, double ratio);
// Index of the neighbour of corner index i (0..3) along the width edge and
// along the height edge.
int WidthNeighbour(int i);
int HeightNeighbour(int i);
// The rectangle rebuilt from dragged corners TL and BR, turned back about
// their midpoint by rotation; x1 <= x2, y1 <= y2.
void FromCorners(const CPoint& tl, const CPoint& br, int rotation, int& x1, int& y1, int& x2, int& y2);
// The stored rotation after turning by angle (radians): kept in 1..3600.
int TurnRotation(int rotation, double angle);
// Outer polygon pushed out along the diagonals by e (order TL, TR, BR, BL),
// BR and BL away from the pushed TL and TR.
void PushOut(const CPoint c[4], double e, CPoint out[4]);
// Bounding box of the four corners.
CRect Bounds(const CPoint c[4]);

// The box moved by (dx, dy), each value saturated.
void ShiftBox(int& x1, int& y1, int& x2, int& y2, int dx, int dy);
// The box moved with its centre, the centre turned about (cx, cy) by angle
// through its polar form.
void TurnCentre(int& x1, int& y1, int& x2, int& y2, int cx, int cy, double angle);
// The unturned box scaled about (cx, cy) and normalised (x1 <= x2, y1 <= y2).
void ScaleBox(int cx, int cy, double fx, double fy, int& x1, int& y1, int& x2, int& y2);
// The box of two corners, normalised.
void SortBox(CPoint a, CPoint b, int& x1, int& y1, int& x2, int& y2);

// The closed outline c[0] .. c[3] through the graph's world move and line
// operations; nothing without a graph.
void Outline(CTGraph* g, const CPoint c[4]);
// The outline of the corners turned about (cx, cy) by angle.
void TurnedOutline(CTGraph* g, const CPoint c[4], int cx, int cy, double angle);
// The four grips (grip k at pts[k - 1]): shape 9 for the grabbed one, else 1.
void DrawGrips(CEntity* e, CTGraph* g, const CPoint pts[4]);
// r grown on all sides by (margin + g) world pixels, g = 0 unselected, 2
// selected, 4 with a grabbed grip; the growth is bounded by +-limit.
void GrowForGrips(RECT& r, const CEntity* e, int margin, long long limit);

// A hit of e: the database's vertex snap off, e its current entity.
void MarkHit(CEntity* e);
// A hit on e's border band: the snap point is the first of the count points
// near p within distance, else p; the grip is released to the body (-1); the
// database takes the snap point and a measured value of 0.
void SnapToNearest(CEntity* e, CPoint p, const CPoint pts[4], int count, int distance);
// Grip test of four grip points (grips 1..4): a hit grabs the grip and makes
// it the database's snap point; a miss releases a held grip to the body (-1).
BOOL HitGripPoints(CEntity* e, const CPoint pts[4], int x, int y, int tolerance);

// The head of the property form: "Type" = type OR asAttribute, the base
// properties, "Prop0" = a and "Prop1" = b. The database written to, or null
// when there is none (then nothing is written).
CQZVdb* WritePropsHead(CEntity* e, const CString& section, BOOL asAttribute, UINT type, CPoint a, CPoint b);
// The base properties, then "Prop0" and "Prop1" (default 0;0) into a and b.
// The database read from, or null when the base properties fail.
CQZVdb* ReadPropsHead(CEntity* e, const CString& section, CPoint& a, CPoint& b);
// The head of the JSON form: "type" = type OR asAttribute, the base members
// and "points" of the box.
void WriteJsonHead(CEntity* e, CJObject* o, BOOL asAttribute, UINT type, int x1, int y1, int x2, int y2);

// "Object type ... Height" description with the kind's name.
void Describe(CEntity* e, const char* name, double scale, CString& text);
// A JSON coordinate (number or decimal string) in world units.
BOOL JsonCoordinate(CJValue* v, int& out);
// "points" [[x1, y1], [x2, y2]] in millimetres; read sorts x1 <= x2, y1 <= y2.
void JsonReadRect(CJObject* o, int& x1, int& y1, int& x2, int& y2);
void JsonWriteRect(CJObject* o, int x1, int y1, int x2, int y2);
// Angle of the JSON form (3600 - rotation, less 3600 above 3600), and the
// rotation of a JSON angle by the same rule.
long long JsonAngleOf(long long rotation);
}  // namespace TurnedRect

class CEntityTurnedBox : public CEntity {
public:
    void Corners(CPoint c[4]) const { TurnedRect::Corners(m_nX1, m_nY1, m_nX2, m_nY2, m_nRotation, c); }
    CPoint GetCentre() const { return TurnedRect::Centre(m_nX1, m_nY1, m_nX2, m_nY2); }

    BOOL DrawRotateFeedback(CTGraph* pGraph, int cx, int cy, double angle) override;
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

    int m_nX1 = 0, m_nY1 = 0, m_nX2 = 0, m_nY2 = 0;
    int m_nRotation = 0;
    CRect m_rcSaved;  // empty: no pending corner drag
    CPoint m_ptFeedback[4];

protected:
    CEntityTurnedBox() = default;

    // A kind's drag state (0, 1 or 2) goes with the next three: ConstrainOrtho
    // sets 2 for a grabbed corner, each feedback step takes 2 to 1 and 1 to 0,
    // drawing and hit tests set 0.
    // ConstrainOrtho: the base rule without a grabbed grip (0); otherwise the
    // state 2 for a corner and 0 for the body (-1).
    void ConstrainCorner(RECT& segment, int& state);
    // The state 0 and no pending corner drag (drawing and hit tests).
    void ForgetDrag(int& state);
    // The end of a corner-drag feedback: the outline of c drawn, the box and c
    // kept for MoveBy, the state taken one step on.
    void KeepFeedback(CTGraph* pGraph, const CPoint c[4], int& state);

    // The selection frame after the kind's drawing with pen and brush: the
    // outline when selected, the tools restored, then the grips.
    void DrawSelection(CTGraph* pGraph, CPen* pPen, CBrush* pBrush);
    // Whether the device point of (x, y) lies in the corners c pushed out by
    // tolerance pixels (o, in world units, and dev, in device points); a hit
    // is marked on the database.
    BOOL HitOutline(int x, int y, int tolerance, CTGraph* pGraph, CPoint c[4], CPoint o[4], CPoint dev[4]);
    // The bounds of the corners, united with extra when it is given and not
    // all zero, grown for the margin and the grips.
    RECT* BoxBounds(RECT* pRect, int margin, const RECT* extra);

    // A plain move, or after a corner drag the box rebuilt from the corners
    // the feedback showed.
    void MoveBox(int dx, int dy);
    // The box moved with its centre turned about (cx, cy); the rotation turned.
    void TurnBox(int cx, int cy, double angle);
    // The box normalised from two corners (file forms).
    void SetBox(CPoint a, CPoint b) { TurnedRect::SortBox(a, b, m_nX1, m_nY1, m_nX2, m_nY2); }
    // "points" and "angle" of the JSON form; the angle is bounded to
    // -7200..7200 first.
    void ReadJsonBox(CJObject* pObject);
    // The head of the property form (TurnedRect::WritePropsHead) with the box.
    CQZVdb* WritePropsBox(const CString& section, BOOL asAttribute, UINT type);
    // The base properties and the box, normalised; the database read from,
    // or null when the base properties fail.
    CQZVdb* ReadPropsBox(const CString& section);
    // The box, the rotation, the grip, the snap point and the pending drag.
    void CopyBox(const CEntityTurnedBox& source);

private:
    // Corner i (0 TL .. 3 BL) into p.
    POINT* CornerTo(POINT* p, int i) const;
};
