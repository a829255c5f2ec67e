// The built-in symbols. The outlines are this program's own data, built from
// simple shapes in logical units of about 0..16000, as the symbol library
// stores them: a round seal (417 points), an oval badge (165 points), an
// arrow (11 points) and a cross-shaped stamp (29 points).
#include "vector/symbols.h"

#include <algorithm>
#include <cmath>

#include "platform/gdi/dc.h"
#include "raster/geometry.h"
#include "vector/vecexport.h"

namespace {
constexpr double kPi = 3.14159265358979323846;

void AddPoint(CSymbolOutline& o, double x, double y) {
    POINT p{static_cast<LONG>(std::lround(x)), static_cast<LONG>(std::lround(y))};
    o.points.push_back(p);
}

// n points on an ellipse about (cx, cy).
void Ellipse(CSymbolOutline& o, int n, double cx, double cy, double rx, double ry) {
    // The first point is not repeated at the end; the polygon call and the export loop close the
    // outline themselves.
    for (int i = 0; i < n; ++i) {
        const double a = 2 * kPi * i / n;
        AddPoint(o, cx + rx * std::cos(a), cy + ry * std::sin(a));
    }
}

// Widens the starting bounds of the struct. An outline without points keeps its maximum below its
// minimum, which MapSymbol refuses.
void Bounds(CSymbolOutline& o) {
    for (const POINT& p : o.points) {
        o.minX = std::min(o.minX, p.x);
        o.minY = std::min(o.minY, p.y);
        o.maxX = std::max(o.maxX, p.x);
        o.maxY = std::max(o.maxY, p.y);
    }
}
}  // namespace

CSymbols::CSymbols() {
    // 0: round seal, a circle with a slightly wavy rim.
    for (int i = 0; i < 417; ++i) {
        const double a = 2 * kPi * i / 417;
        // The radius swings between 7900 and 8000, 24 times round the rim, so the coordinates stay
        // within 20 to 16020.
        const double r = 7950 + 50 * std::cos(a * 24);
        AddPoint(m_outlines[0], 8020 + r * std::cos(a), 8020 + r * std::sin(a));
    }
    // 1: oval badge.
    Ellipse(m_outlines[1], 165, 8020, 5020, 8000, 5000);
    // 2: arrow pointing right (closed shaft and head).
    const double arrow[11][2] = {{11, 4000},     {9000, 4000},  {9000, 11},    {16000, 6000}, {9000, 12000},
                                 {9000, 8000},   {11, 8000},    {11, 7000},    {3000, 6000},  {11, 5000},
                                 {11, 4500}};
    for (const auto& p : arrow) AddPoint(m_outlines[2], p[0], p[1]);
    // 3: cross-shaped stamp: a plus sign whose arm ends are notched.
    const double cross[29][2] = {
        {5000, 20},     {11000, 20},    {11000, 5000},  {16000, 5000},  {16000, 7000},  {15000, 8000},
        {16000, 9000},  {16000, 11000}, {11000, 11000}, {11000, 16000}, {9000, 16000},  {8000, 15000},
        {7000, 16000},  {5000, 16000},  {5000, 11000},  {20, 11000},    {20, 9000},     {1000, 8000},
        {20, 7000},     {20, 5000},     {5000, 5000},   {5000, 3000},   {6000, 2000},   {7000, 3000},
        {8000, 2000},   {9000, 3000},   {10000, 2000},  {6500, 1000},   {5000, 1000}};
    for (const auto& p : cross) AddPoint(m_outlines[3], p[0], p[1]);
    // Has to come after all points are added, since nothing updates the bounds later.
    for (auto& o : m_outlines) Bounds(o);
}

const CSymbolOutline* CSymbols::GetOutline(int index) const {
    if (index < 0 || index >= kCount || m_outlines[index].points.empty()) return nullptr;
    return &m_outlines[index];
}

// Scales the outline by the ratio of the rectangle to the bounds, then turns each point. A
// rectangle with right less than left gives a negative scale and so a mirrored symbol. The output
// is cleared first, so a refused symbol leaves no old points behind.
BOOL CSymbols::MapSymbol(int index, int left, int top, int right, int bottom, int angle,
                         std::vector<POINT>& out) const {
    out.clear();
    const CSymbolOutline* o = GetOutline(index);
    if (!o || o->maxX <= o->minX || o->maxY <= o->minY) return FALSE;
    const double sx = (static_cast<double>(right) - left) / (o->maxX - o->minX);
    const double sy = (static_cast<double>(bottom) - top) / (o->maxY - o->minY);
    // Tenths of a degree become radians with the sign reversed: 900 gives minus a quarter turn.
    const double u = -angle / 1800.0 * kPi;
    // The middle of the bounds goes through the same scale and shift as the points, so the symbol
    // turns about its own middle. For the arrow the middle is (16000 + 11) / 2 = 8005 in x, by
    // integer division.
    const CPoint c(MvTrunc(((o->maxX + o->minX) / 2) * sx + left + 0.5),
                   MvTrunc(((o->maxY + o->minY) / 2) * sy + top + 0.5));
    out.reserve(o->points.size());
    for (const POINT& p : o->points) {
        CPoint q(MvTrunc(p.x * sx + left + 0.5), MvTrunc(p.y * sy + top + 0.5));
        // Unturned symbols skip the rotation and keep the exactly scaled points.
        if (angle != 0) q = RotatePoint(q, c, u);
        out.push_back(q);
    }
    return TRUE;
}

void CSymbols::DrawSymbol(CDC* dc, int index, int left, int top, int right, int bottom, int angle) const {
    std::vector<POINT> pts;
    if (!dc || !MapSymbol(index, left, top, right, bottom, angle, pts)) return;
    // Polygon joins the last point to the first and fills with the current brush, so the open
    // point list is enough.
    dc->Polygon(pts.data(), static_cast<int>(pts.size()));
}

BOOL CSymbols::ExportSymbol(CVecExport* w, int index, int left, int top, int right, int bottom, int angle,
                            COLORREF color, int layer) const {
    std::vector<POINT> pts;
    if (!w || !MapSymbol(index, left, top, right, bottom, angle, pts)) return FALSE;
    if (!w->BeginPolyline(TRUE, FALSE, nullptr, color, layer)) return FALSE;
    const size_t n = pts.size();
    // Starts at 1 and wraps with i % n, so the last line returns to the first point: the arrow's
    // 11 points give 11 lines.
    for (size_t i = 1; i <= n; ++i) {
        const POINT& a = pts[i - 1];
        const POINT& b = pts[i % n];
        if (!w->Line(a.x, a.y, b.x, b.y, color, layer)) return FALSE;
    }
    return w->EndPolyline();
}

// The library is built on the first call and its outlines do not change afterwards, so callers may
// keep pointers from GetOutline.
CSymbols& GetSymbols() {
    static CSymbols symbols;
    return symbols;
}
