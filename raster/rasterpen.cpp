// The pen of CTRaster: dots and thick lines painted through page regions.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "raster/geometry.h"
#include "platform/gdi/region.h"
#include "raster/traster.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Coordinates of pen shapes are kept well inside the 32-bit range.
constexpr int64_t kCoordLimit = int64_t(1) << 30;

LONG ClampCoord(int64_t v) { return LONG(std::clamp(v, -kCoordLimit, kCoordLimit)); }

// The rounded rectangle of the pen around a point: w pixels wide.
void PenDot(morvalen::gdi::Region& rgn, CPoint p, int w, int corner) {
    const int64_t l = int64_t(p.x) - w / 2, t = int64_t(p.y) - w / 2;
    rgn.SetRoundRect(ClampCoord(l), ClampCoord(t), ClampCoord(l + w + 1), ClampCoord(t + w + 1), corner, corner);
}

// Clips a polygon to a rectangle (Sutherland-Hodgman), rounding new vertices.
std::vector<POINT> ClipPolygon(const std::vector<POINT>& in, double l, double t, double r, double b) {
    struct P {
        double x, y;
    };
    std::vector<P> pts;
    for (const POINT& p : in) pts.push_back({double(p.x), double(p.y)});
    auto clip = [&](auto inside, auto cross) {
        std::vector<P> out;
        for (size_t i = 0; i < pts.size(); ++i) {
            const P a = pts[i], c = pts[(i + 1) % pts.size()];
            const bool ia = inside(a), ic = inside(c);
            if (ia) out.push_back(a);
            if (ia != ic) out.push_back(cross(a, c));
        }
        pts = std::move(out);
    };
    auto atX = [](double x) {
        return [x](P a, P c) { return P{x, a.y + (c.y - a.y) * (x - a.x) / (c.x - a.x)}; };
    };
    auto atY = [](double y) {
        return [y](P a, P c) { return P{a.x + (c.x - a.x) * (y - a.y) / (c.y - a.y), y}; };
    };
    clip([l](P p) { return p.x >= l; }, atX(l));
    clip([r](P p) { return p.x <= r; }, atX(r));
    clip([t](P p) { return p.y >= t; }, atY(t));
    clip([b](P p) { return p.y <= b; }, atY(b));
    std::vector<POINT> out;
    for (const P& p : pts) out.push_back(POINT{MvRound(p.x), MvRound(p.y)});
    return out;
}

}  // namespace

COLORREF CTRaster::SetPenColor(COLORREF color) {
    const COLORREF old = m_crPen;
    const int count = GetColorCount(TRUE);
    if (!m_pPage || m_pPage->BitsPerPixel() > 8 || count <= 0) {
        m_crPen = color;
        return old;
    }
    int best = 0, bestDist = 10000;
    for (int i = 0; i < count; ++i) {
        const RGBQUAD& q = m_pPage->Palette()[i];
        const int d = std::abs(int(q.rgbRed) - int(GetRValue(color))) +
                      std::abs(int(q.rgbGreen) - int(GetGValue(color))) +
                      std::abs(int(q.rgbBlue) - int(GetBValue(color)));
        if (d < bestDist) {
            bestDist = d;
            best = i;
        }
    }
    m_nPenIndex = static_cast<BYTE>(best);
    const RGBQUAD& q = m_pPage->Palette()[best];
    m_crPen = RGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
    return old;
}

int CTRaster::SetPenWidth(int width) {
    const int old = m_nPenWidth;
    m_nPenWidth = width;
    return old;
}

void CTRaster::SetPenPos(int x, int y) { m_ptLastPen = CPoint(x, y); }

namespace {

// A pen wider than the page and its surroundings paints the same pixels as one
// that just covers them; the width is also kept within what a region can hold.
int PaintWidth(int width, const ImgPage& page) {
    const int64_t cover = 2 * (int64_t(page.Width()) + page.Height()) + 4;
    return int(std::clamp<int64_t>(width, 0, std::min<int64_t>(cover, morvalen::gdi::kMaxPolygonRows - 2)));
}

// Paints a region into the page with the pen's colour value.
int PaintRegion(ImgPage& page, const morvalen::gdi::Region& rgn, COLORREF value) {
    const auto& rects = rgn.Rects();
    int rc = page.SetRgnRects(rects.data(), static_cast<int>(rects.size()), ImgRgnMode::Set);
    if (rc == IMG_SUCCESS) rc = page.Fill(value);
    page.FreeRgn();
    return rc;
}

}  // namespace

void CTRaster::PenMoveTo(int x, int y) {
    if (!IsLoaded()) return;
    const int w = PaintWidth(m_nPenWidth, *m_pPage);
    morvalen::gdi::Region rgn;
    PenDot(rgn, CPoint(x, y), w, MvTrunc(w / 1.5 + 0.5));
    const COLORREF value = m_pPage->BitsPerPixel() <= 8 ? (IMG_PALETTE_INDEX | m_nPenIndex) : m_crPen;
    const int rc = PaintRegion(*m_pPage, rgn, value);
    if (rc != IMG_SUCCESS) SetError(rc);
    m_ptLastPen = CPoint(x, y);
    SetModified(TRUE);
}

void CTRaster::PenLineTo(int x, int y) {
    if (!IsLoaded()) return;
    const int w = PaintWidth(m_nPenWidth, *m_pPage);
    const CPoint l = m_ptLastPen, n(x, y);
    morvalen::gdi::Region rgn, part;
    PenDot(rgn, l, w, w / 2);

    const double r = w * 0.5;
    const double a = GetAngle(l, n) + kPi / 2, b = GetAngle(n, l) + kPi / 2;
    std::vector<POINT> poly = {GetPolarPoint(l, a, r), GetPolarPoint(n, a, r), GetPolarPoint(n, b, r),
                               GetPolarPoint(l, b, r)};
    int64_t ymin = INT64_MAX, ymax = INT64_MIN;
    for (const POINT& p : poly) {
        ymin = std::min<int64_t>(ymin, p.y);
        ymax = std::max<int64_t>(ymax, p.y);
    }
    // A band longer than a region can hold is cut to the page and a margin
    // first; the pixels on the page are the same.
    if (ymax - ymin > morvalen::gdi::kMaxPolygonRows / 2) {
        const double m = w + 4.0;
        poly = ClipPolygon(poly, -m, -m, m_pPage->Width() + m, m_pPage->Height() + m);
    }
    if (poly.size() >= 3 && part.SetPolygon(poly.data(), int(poly.size()), WINDING)) rgn.Combine(rgn, &part, RGN_OR);
    PenDot(part, n, w, w / 2);
    rgn.Combine(rgn, &part, RGN_OR);

    const COLORREF value = m_pPage->BitsPerPixel() <= 8 ? (IMG_PALETTE_INDEX | m_nPenIndex) : m_crPen;
    const int rc = PaintRegion(*m_pPage, rgn, value);
    if (rc != IMG_SUCCESS) SetError(rc);
    m_ptLastPen = n;
    SetModified(TRUE);
}
