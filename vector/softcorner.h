// CSoftCorner: the rounding arc at a polyline vertex where two straight
// segments meet. The two lines that meet there each draw one half of it.
#pragma once

#include "afx.h"
#include "wintypes.h"

class CArchive;
class CEntity;
class CTGraph;

class CSoftCorner {
public:
    explicit CSoftCorner(int radius = 0) : m_nRadius(radius) {}
    virtual ~CSoftCorner() = default;

    // Fits the rounding between a (ending at the vertex) and b (starting
    // there); r -1 keeps the radius. Points collapse onto the vertex when no
    // rounding fits or the radius is 0; other pairs than two lines get radius 0.
    void Compute(CEntity* a, CEntity* b, int r);
    // The arc from the first tangent point to the middle point.
    void DrawIncomingHalf(CTGraph* pGraph, double unitsPerPixel) const;
    // The arc from the middle point to the second tangent point.
    void DrawOutgoingHalf(CTGraph* pGraph, double unitsPerPixel) const;
    void Offset(int dx, int dy);
    void Rotate(int cx, int cy, double angle);
    void Scale(int ox, int oy, double fx, double fy);
    // Radius, centre, first tangent, middle, second tangent, turn sense.
    void Write(CArchive& ar) const;
    void Read(CArchive& ar);

    int m_nRadius = 0;  // 1/100 mm
    CPoint m_ptCentre;
    CPoint m_ptFirst;
    CPoint m_ptMiddle;
    CPoint m_ptSecond;
    int m_nTurn = 0;
};
