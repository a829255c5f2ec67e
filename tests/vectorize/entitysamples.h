// Nearest-distance queries against drawn lines and points along entities,
// for the vectoriser's quality tests.
#pragma once

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "tests/vectorize/sheetgen.h"
#include "vector/entarc.h"
#include "vector/entbezier.h"
#include "vector/entcircle.h"
#include "vector/entline.h"

// Measures in pixels how near entities and drawn lines lie to each other. Grid files segments by
// cell so that a query looks at the cells around its point instead of at the whole sheet. Samples
// turns an entity's world coordinates into pixel points, and AddCoverage walks a segment in short
// pieces and asks a Grid which of them have something near. Segments must be added before the
// queries that should find them.
constexpr double kSamplePi = 3.14159265358979323846;

// Points (or segments) in cells of 8 pixels for nearest-distance queries.
class Grid {
public:
    static constexpr double kCell = 8;
    void AddSegment(SheetPoint a, SheetPoint b) {
        const int i = int(m_segs.size());
        m_segs.push_back({a, b});
        // The whole bounding box is filed, including cells a slanted segment does not cross.
        // Nearest may measure one segment several times, which leaves a minimum unchanged.
        for (int cy = Cell(std::min(a.y, b.y)); cy <= Cell(std::max(a.y, b.y)); ++cy)
            for (int cx = Cell(std::min(a.x, b.x)); cx <= Cell(std::max(a.x, b.x)); ++cx) m_cells[Key(cx, cy)].push_back(i);
    }
    // The distance to the nearest segment within radius (radius + 1 when none).
    double Nearest(SheetPoint p, double radius) const {
        // A segment just beyond radius can give a result between radius and radius + 1, so a
        // caller tests for <= radius.
        double best = radius + 1;
        // Rounded up to reach far enough from a point at its cell's border: radius 10 gives r = 2,
        // a block of 5 by 5 cells.
        const int r = int(std::ceil(radius / kCell));
        for (int cy = Cell(p.y) - r; cy <= Cell(p.y) + r; ++cy)
            for (int cx = Cell(p.x) - r; cx <= Cell(p.x) + r; ++cx) {
                auto it = m_cells.find(Key(cx, cy));
                if (it == m_cells.end()) continue;
                for (int i : it->second) best = std::min(best, Distance(p, m_segs[size_t(i)]));
            }
        return best;
    }

private:
    struct Seg {
        SheetPoint a, b;
    };
    // Floor keeps negative coordinates apart: -3 falls in cell -1, where truncation would put it
    // in cell 0.
    static int Cell(double v) { return int(std::floor(v / kCell)); }
    // Widened before multiplying, since the product passes the int range from x = 2148.
    static long long Key(int x, int y) { return (long long)x * 1000003LL + y; }
    static double Distance(SheetPoint p, const Seg& s) {
        const double dx = s.b.x - s.a.x, dy = s.b.y - s.a.y, l2 = dx * dx + dy * dy;
        // A segment without length counts as the point a. The clamp keeps the foot on the segment:
        // from (13, 4) to (0, 0)-(10, 0), t is 1.3, cut to 1, and the distance is 5.
        double t = l2 > 0 ? ((p.x - s.a.x) * dx + (p.y - s.a.y) * dy) / l2 : 0;
        t = std::clamp(t, 0.0, 1.0);
        return std::hypot(p.x - (s.a.x + t * dx), p.y - (s.a.y + t * dy));
    }
    std::vector<Seg> m_segs;
    std::unordered_map<long long, std::vector<int>> m_cells;
};

// Points along an entity, about half a pixel apart, in pixels.
inline std::vector<SheetPoint> Samples(CEntity* e, double s) {
    std::vector<SheetPoint> out;
    auto px = [s](CPoint p) { return SheetPoint{p.x / s, p.y / s}; };
    auto along = [&](SheetPoint a, SheetPoint b) {
        const int n = std::max(1, int(std::hypot(b.x - a.x, b.y - a.y) * 2));
        for (int i = 0; i <= n; ++i) out.push_back({a.x + (b.x - a.x) * i / n, a.y + (b.y - a.y) * i / n});
    };
    if (auto* l = dynamic_cast<CEntityLine*>(e)) {
        along(px(l->m_ptStart), px(l->m_ptEnd));
    } else if (auto* c = dynamic_cast<CEntityCircle*>(e)) {
        const SheetPoint m = px(c->m_ptCentre);
        const double r = c->m_nRadius / s;
        const int n = std::max(8, int(2 * kSamplePi * r * 2));
        // Stops before i = n, which would repeat the first point.
        for (int i = 0; i < n; ++i) out.push_back({m.x + r * std::cos(2 * kSamplePi * i / n), m.y + r * std::sin(2 * kSamplePi * i / n)});
    } else if (auto* a = dynamic_cast<CEntityArc*>(e)) {
        const SheetPoint m = px(a->m_ptCentre), p0 = px(a->m_ptStart), pt = px(a->m_ptThrough), p1 = px(a->m_ptEnd);
        auto ang = [&](SheetPoint p) { return std::atan2(p.y - m.y, p.x - m.x); };
        auto mod = [](double v) { return std::fmod(std::fmod(v, 2 * kSamplePi) + 2 * kSamplePi, 2 * kSamplePi); };
        const double a0 = ang(p0), sweep = mod(ang(p1) - a0);
        // With start at 0, end at 180 and through at 270 degrees, sweep is 180 and the through
        // point lies outside it, so total becomes -180 and the samples run the other way round.
        const bool ccw = mod(ang(pt) - a0) <= sweep;
        const double total = ccw ? sweep : -(2 * kSamplePi - sweep);
        const double r = std::hypot(p0.x - m.x, p0.y - m.y);
        const int n = std::max(4, int(std::fabs(total) * r * 2));
        for (int i = 0; i <= n; ++i)
            out.push_back({m.x + r * std::cos(a0 + total * i / n), m.y + r * std::sin(a0 + total * i / n)});
    } else if (auto* b = dynamic_cast<CEntityBezier*>(e)) {
        for (int i = 0; i <= 200; ++i) out.push_back(px(b->GetPointAt(i / 200.0)));
    }
    // Empty for an entity of another kind.
    return out;
}

// Adds the length of the segment a b to length, and to covered the part of it
// (in pieces of about a pixel) that has a point of drawn within near.
inline void AddCoverage(const Grid& drawn, SheetPoint a, SheetPoint b, double near, double& length, double& covered) {
    const double l = std::hypot(b.x - a.x, b.y - a.y);
    // A length of 10.6 gives 10 pieces of 1.06, each judged by its middle. The sums are added to,
    // so the caller sets them to zero first.
    const int n = std::max(1, int(l));
    for (int k = 0; k < n; ++k) {
        const SheetPoint p{a.x + (b.x - a.x) * (k + 0.5) / n, a.y + (b.y - a.y) * (k + 0.5) / n};
        length += l / n;
        if (drawn.Nearest(p, near) <= near) covered += l / n;
    }
}
