// Points and boxes of drawing space: C3DPoint (x, y, z) and C3DRect (the
// minimum corner, then the maximum corner). Shared by the CAD hosts, the raster
// request protocol and the document.
#pragma once

#include <cmath>

#include "wintypes.h"

struct C3DPoint {
    double x = 0, y = 0, z = 0;
    bool operator==(const C3DPoint&) const = default;

    // Direction from this point to (tx, ty) in the x-y plane, in [0, 2 pi):
    // exactly 0 or pi for a horizontal direction, pi/2 or 3 pi/2 for a vertical
    // one, 0 for equal points.
    double AngleTo(double tx, double ty) const {
        const double dx = tx - x, dy = ty - y;
        if (dx == 0 && dy == 0) return 0;
        if (dy == 0) return dx > 0 ? 0 : M_PI;
        if (dx == 0) return dy > 0 ? M_PI / 2 : 3 * M_PI / 2;
        double a = std::atan2(dy, dx);
        return a < 0 ? a + 2 * M_PI : a;
    }
};

struct C3DRect {
    C3DPoint p1, p2;  // minimum x, y, z; maximum x, y, z
    bool operator==(const C3DRect&) const = default;

    // All six values below 1e-4 in absolute value.
    BOOL IsNull() const {
        return std::fabs(p1.x) < 1e-4 && std::fabs(p1.y) < 1e-4 && std::fabs(p1.z) < 1e-4 && std::fabs(p2.x) < 1e-4 &&
               std::fabs(p2.y) < 1e-4 && std::fabs(p2.z) < 1e-4;
    }
    // Grows the box to hold the other one; returns the box.
    C3DRect& Union(double minX, double minY, double minZ, double maxX, double maxY, double maxZ) {
        p1 = {std::fmin(p1.x, minX), std::fmin(p1.y, minY), std::fmin(p1.z, minZ)};
        p2 = {std::fmax(p2.x, maxX), std::fmax(p2.y, maxY), std::fmax(p2.z, maxZ)};
        return *this;
    }
    // Half the diagonal from the minimum corner along the diagonal's
    // direction; z 0.
    C3DPoint Centre() const {
        const double half = std::hypot(p2.x - p1.x, p2.y - p1.y) / 2;
        const double a = p1.AngleTo(p2.x, p2.y);
        return {p1.x + half * std::cos(a), p1.y + half * std::sin(a), 0};
    }
};
