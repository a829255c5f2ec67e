#include "cadexchange/exportshapes.h"

#include <cmath>

#include "afxcoll.h"
#include "cadexchange/pentable.h"
#include "raster/geometry.h"
#include "vector/layer.h"
#include "vector/vdb.h"

namespace {
constexpr double kPi = 3.14159265358979323846;
// Rounding of the angles of whole-number points may make a half turn a hair
// longer; it stays one piece.
constexpr double kHalfTurnSlack = 1e-9;

// The two inner control points of one cubic approximating the arc from s to e
// about c with the signed sweep (radians, positive for growing angles in the
// coordinates given): the standard distance 4/3 tan(sweep / 4) along the end
// tangents, truncated to whole numbers.
void ArcPieceControls(CPoint s, CPoint e, CPoint c, double sweep, CPoint& control1, CPoint& control2) {
    const double k = 4.0 / 3.0 * std::tan(sweep / 4);
    const double sx = s.x - c.x, sy = s.y - c.y, ex = e.x - c.x, ey = e.y - c.y;
    control1 = CPoint(MvTrunc(s.x - k * sy), MvTrunc(s.y + k * sx));
    control2 = CPoint(MvTrunc(e.x + k * ey), MvTrunc(e.y - k * ex));
}

void Split(CPoint s, CPoint e, CPoint c, bool increasing, std::vector<BezierPiece>& out, int depth) {
    const double as = GetAngle(c, s), ae = GetAngle(c, e);
    const double from = increasing ? as : ae, to = increasing ? ae : as;
    double sweep = GetAngleDiff(from, to);
    if (GetAngleDiff(from + sweep, to) > 0.01) sweep = 2 * kPi - sweep;
    const double radius = GetDistance(c, s);
    if (sweep > kPi + kHalfTurnSlack && depth < 4) {
        const CPoint m = GetPolarPoint(c, from + sweep / 2, radius);
        Split(s, m, c, increasing, out, depth + 1);
        Split(m, e, c, increasing, out, depth + 1);
        return;
    }
    BezierPiece b{s, CPoint(), CPoint(), e};
    ArcPieceControls(s, e, c, increasing ? sweep : -sweep, b[1], b[2]);
    out.push_back(b);
}
} // namespace

std::vector<BezierPiece> SplitArcToBeziers(CPoint s, CPoint e, CPoint c, bool increasing) {
    std::vector<BezierPiece> out;
    Split(s, e, c, increasing, out, 0);
    return out;
}

int PenWidthForColor(COLORREF color, const CPenTable& pens) {
    const int index = CQZVdb::NearestColorIndex(color);
    return index > 0 ? pens.GetWidth(index - 1) * 100 : 0;
}

void CLayerColors::Set(const CMapWordToOb* layers) {
    m_colors.clear();
    if (!layers) return;
    for (POSITION p = layers->GetStartPosition(); p;) {
        WORD number = 0;
        CObject* o = nullptr;
        layers->GetNextAssoc(p, number, o);
        if (auto* l = dynamic_cast<CLayer*>(o)) m_colors[number] = l->GetColor();
    }
}

COLORREF CLayerColors::Resolve(COLORREF color, int layer) const {
    if (color != kLayerColor) return color;
    const auto it = m_colors.find(static_cast<WORD>(layer & 0xFFFF));
    return it == m_colors.end() ? RGB(0, 0, 0) : it->second;
}
