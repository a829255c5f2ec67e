// Shapes and styles shared by the export writers: arcs as cubic Beziers, the
// line width of a colour, and the colours of the layers.
#pragma once

#include <array>
#include <map>
#include <vector>

#include "atltypes.h"
#include "wintypes.h"

class CMapWordToOb;
class CPenTable;

// One cubic Bezier: start, two control points, end.
using BezierPiece = std::array<CPoint, 4>;

// The arc from s to e about c as pieces of at most half a turn, s first;
// increasing: the arc runs with growing angle (atan2 of the offset from c in
// the coordinates given). A sweep above half a turn is halved at its middle
// point, and so on, so 270 degrees give two pieces of 135.
std::vector<BezierPiece> SplitArcToBeziers(CPoint s, CPoint e, CPoint c, bool increasing);

// Line width of a colour in world units: the width of the pen before the
// colour's nearest palette entry (pen = index - 1) x 100; entry 0 (white) has
// no pen and gives 0.
int PenWidthForColor(COLORREF color, const CPenTable& pens);

// The colours of the layers of the layer map (CLayer by 16-bit number).
class CLayerColors {
public:
    void Set(const CMapWordToOb* layers);
    // The colour, or for -1 the colour of the layer (its low 16 bits); a layer
    // not in the map gives black.
    COLORREF Resolve(COLORREF color, int layer) const;

private:
    std::map<WORD, COLORREF> m_colors;
};

constexpr COLORREF kLayerColor = static_cast<COLORREF>(-1);
