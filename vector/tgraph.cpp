// The graphics context and its region-filling variant.
#include "vector/tgraph.h"

#include <algorithm>
#include <cmath>

#include "platform/gdi/dc.h"
#include "raster/geometry.h"
#include "raster/rasterpaint.h"
#include "raster/traster.h"

namespace {
constexpr double kTwoPi = 6.283185307179586;

// The limit 9.0e18 lies below the largest 64-bit value, about 9.22e18, so the conversion is
// defined; infinities and NaN give 0.
int64_t Trunc64(double v) {
    if (!std::isfinite(v)) return 0;
    return static_cast<int64_t>(std::clamp(v, -9.0e18, 9.0e18));
}
}  // namespace

CTGraph::CTGraph() = default;

CTGraph::CTGraph(CTRaster* raster) : m_pRaster(raster) {}

// Copies the drawing state but not the stack of pushed states. That stack is owned, and two
// contexts sharing it would both delete it.
CTGraph::CTGraph(const CTGraph& other) { CopyState(other); }

// Each pushed state owns the one below it, so this frees the whole stack. The DC, raster, pen and
// brush are only borrowed.
CTGraph::~CTGraph() { delete m_pPushed; }

void CTGraph::CopyState(const CTGraph& o) {
    m_pDC = o.m_pDC;
    m_pRaster = o.m_pRaster;
    m_nScaleX = o.m_nScaleX;
    m_nScaleY = o.m_nScaleY;
    m_nOffsetX = o.m_nOffsetX;
    m_nOffsetY = o.m_nOffsetY;
    m_dScaleX = o.m_dScaleX;
    m_dScaleY = o.m_dScaleY;
    m_bMetafile = o.m_bMetafile;
    m_bFill = o.m_bFill;
    m_pKeptPen = o.m_pKeptPen;
    m_pKeptBrush = o.m_pKeptBrush;
    m_pWnd = o.m_pWnd;
}

// The saved states form a linked list with the newest in front; the copy takes over the previous
// list as its tail.
void CTGraph::PushState() {
    auto* copy = new CTGraph(*this);
    copy->m_pPushed = m_pPushed;
    m_pPushed = copy;
}

void CTGraph::PopState() {
    if (!m_pPushed) return;
    CTGraph* top = m_pPushed;
    CopyState(*top);
    m_pPushed = top->m_pPushed;
    // The link is cut before the delete, since the destructor of top would otherwise free the
    // remaining stack too.
    top->m_pPushed = nullptr;
    delete top;
}

// Sets scales in world units per device unit so that the whole world rectangle fits, centred along
// the axis with room to spare. With aspect 1, a 2000 x 4000 world at the origin in a 100 x 100
// device is limited by height: the scale is 40, the width takes 50 pixels and the x offset is 25.
// A zero size or aspect leaves the previous mapping in place.
void CTGraph::FitWorldRect(int dl, int dt, int dr, int db, int wl, int wt, int wr, int wb, double a) {
    double W = static_cast<double>(wr) - wl, H = static_cast<double>(wb) - wt;
    double D = static_cast<double>(dr) - dl, E = static_cast<double>(db) - dt;
    if (a == 0 || W == 0 || H == 0 || D == 0 || E == 0) return;
    if (H / W / a > E / D) {
        m_dScaleY = H / E;
        m_dScaleX = m_dScaleY / a;
        m_nOffsetY = MvTrunc(dt - wt / m_dScaleY + 0.5);
        m_nOffsetX = MvTrunc((D - W / m_dScaleX) * 0.5 - wl / m_dScaleX + dl + 0.5);
    } else {
        m_dScaleX = W * a / D;
        m_dScaleY = m_dScaleX * a;
        m_nOffsetX = MvTrunc(dl - wl / m_dScaleX + 0.5);
        m_nOffsetY = MvTrunc((E - H / m_dScaleY) * 0.5 - wt / m_dScaleY + dt + 0.5);
    }
    m_nScaleX = MvTrunc(m_dScaleX + 0.5);
    m_nScaleY = MvTrunc(m_dScaleY + 0.5);
    // The integer scales are divisors in WorldToDevice, so a scale that rounds to 0 is raised to
    // 1.
    if (m_nScaleX == 0) m_nScaleX = 1;
    if (m_nScaleY == 0) m_nScaleY = 1;
}

// Fits the world rectangle, then widens it until the ink rectangle lands inside the device, and
// returns TRUE if it was widened. The caller's world rectangle is changed. Ink empty in both
// directions is ignored; a mere horizontal or vertical line still counts.
BOOL CTGraph::FitWorldRectKeepingInk(const RECT& device, RECT& world, const RECT& ink, double aspect) {
    const CRect d(device);
    auto fit = [&] { FitWorldRect(d.left, d.top, d.right, d.bottom, world.left, world.top, world.right, world.bottom, aspect); };
    fit();
    if (ink.right <= ink.left && ink.bottom <= ink.top) return FALSE;
    BOOL grown = FALSE;
    // The conversion truncates with a rounded scale: the pixels are measured,
    // not predicted, and a few rounds settle them.
    for (int round = 0; round < 8; ++round) {
        const CPoint lt = WorldToDevice(ink.left, ink.top), rb = WorldToDevice(ink.right, ink.bottom);
        const long long left = std::max<long long>(0, d.left - lt.x), top = std::max<long long>(0, d.top - lt.y);
        // The last visible column is d.right - 1. With d.right at 100, ink ending at 103 is 4
        // pixels over, and at a scale of 40 the world grows by 160 units on that side.
        const long long right = std::max<long long>(0, rb.x - (d.right - 1LL));
        const long long bottom = std::max<long long>(0, rb.y - (d.bottom - 1LL));
        if (left + top + right + bottom == 0) break;
        auto sat = [](long long v) { return static_cast<LONG>(std::clamp<long long>(v, INT32_MIN, INT32_MAX)); };
        world.left = sat(world.left - left * m_nScaleX);
        world.right = sat(world.right + right * m_nScaleX);
        world.top = sat(world.top - top * m_nScaleY);
        world.bottom = sat(world.bottom + bottom * m_nScaleY);
        fit();
        grown = TRUE;
    }
    return grown;
}

// Integer division with the rounded scale, truncating towards zero: at scale 40, 399 gives 9, and
// both -39 and 39 give 0.
CPoint CTGraph::WorldToDevice(int x, int y) const {
    return CPoint(x / m_nScaleX + m_nOffsetX, y / m_nScaleY + m_nOffsetY);
}

// Gives the world position of a device coordinate with the same rounded scale, but not the
// original point: 399 went to 9, and 9 comes back as 360. The product is formed in 64 bits and
// clamped to int.
CPoint CTGraph::DeviceToWorld(int x, int y) const {
    auto f = [](int64_t v, int s, int o) {
        return static_cast<int>(std::clamp<int64_t>((v - o) * s, INT32_MIN, INT32_MAX));
    };
    return CPoint(f(x, m_nScaleX, m_nOffsetX), f(y, m_nScaleY, m_nOffsetY));
}

CPoint CTGraph::WorldToDeviceExact(int x, int y) const {
    return CPoint(MvTrunc(x / m_dScaleX + m_nOffsetX + 0.5), MvTrunc(y / m_dScaleY + m_nOffsetY + 0.5));
}

CPoint CTGraph::DeviceToWorldExact(int x, int y) const {
    return CPoint(MvTrunc((static_cast<double>(x) - m_nOffsetX) * m_dScaleX + 0.5),
                  MvTrunc((static_cast<double>(y) - m_nOffsetY) * m_dScaleY + 0.5));
}

// An inch is 254000 units, so at 254 dpi a raster pixel is 1000 units wide. A raster with a
// positive resolution has to be set.
CPoint CTGraph::PixelToWorld(int px, int py) const {
    double u = 254000.0 / m_pRaster->GetDpi();
    CPoint pos = m_pRaster->GetPosition();
    return CPoint(pos.x + MvTrunc(px * u + 0.5), pos.y + MvTrunc(py * u + 0.5));
}

CPoint CTGraph::WorldToPixel(int x, int y, BOOL clamp) const {
    double u = 254000.0 / m_pRaster->GetDpi();
    CPoint pos = m_pRaster->GetPosition();
    CPoint p(MvTrunc((static_cast<double>(x) - pos.x) / u + 0.5), MvTrunc((static_cast<double>(y) - pos.y) / u + 0.5));
    if (clamp) {
        CSize size = m_pRaster->GetSize();
        // The upper limit is the size itself, one past the last pixel, so a clamped result can
        // serve as the exclusive end of a range.
        p.x = std::clamp<LONG>(p.x, 0, size.cx);
        p.y = std::clamp<LONG>(p.y, 0, size.cy);
    }
    return p;
}

// Device units per raster pixel: 1000 units per pixel at a scale of 40 give 25.
double CTGraph::GetPixelZoom() const { return 254000.0 / m_pRaster->GetDpi() / m_nScaleX; }

// FillRect leaves out the right and bottom edges, and one more unit is subtracted here. A pixel
// spanning 0 to 25 is painted from 0 to 23, so a thin line stays free between neighbouring pixels.
void CTGraph::FillPixel(int px, int py, COLORREF color) {
    CPoint a = PixelToDevice(px, py), b = PixelToDevice(px + 1, py + 1);
    CRect r(a.x, a.y, b.x - 1, b.y - 1);
    CBrush brush(color);
    m_pDC->FillRect(&r, &brush);
}

void CTGraph::FillPixelSolid(int px, int py, COLORREF color) {
    CPoint a = PixelToDevice(px, py), b = PixelToDevice(px + 1, py + 1);
    CRect r(a.x, a.y, b.x - 1, b.y - 1);
    m_pDC->FillSolidRect(&r, color);
}

namespace {
// The context's conversions for the raster painter, with the painted raster
// standing in for the context's own.
class GraphRasterTarget : public CRasterDrawTarget {
public:
    // Overwrites the raster of the context it is given, which is why DrawRaster hands it a copy.
    GraphRasterTarget(CTGraph& graph, CTRaster* raster) : g_(graph) { g_.m_pRaster = raster; }
    CDC* GetTargetDC() const override { return g_.m_pDC; }
    CPoint WorldToRasterPixel(int x, int y, BOOL clamp) const override { return g_.WorldToPixel(x, y, clamp); }
    CPoint RasterPixelToDevice(int px, int py) const override { return g_.PixelToDevice(px, py); }
    double GetRasterPixelZoom() const override { return g_.GetPixelZoom(); }
    void FillRasterPixel(int px, int py, COLORREF c) override { g_.FillPixel(px, py, c); }
    void FillRasterPixelSolid(int px, int py, COLORREF c) override { g_.FillPixelSolid(px, py, c); }

private:
    CTGraph& g_;
};
}  // namespace

void CTGraph::DrawRaster(CTRaster* raster, int x1, int y1, int x2, int y2) {
    if (!raster || !m_pDC || raster->GetDpi() <= 0) return;
    // The drawing runs on a copy, so this context keeps its own raster. The resolution was checked
    // above because the pixel conversions divide by it.
    CTGraph g(*this);
    GraphRasterTarget target(g, raster);
    DrawRasterWorld(raster, target, x1, y1, x2, y2);
}

// Puts the remembered pen and brush back and forgets them, so a second call selects nothing.
void CTGraph::RestorePenBrush() {
    if (m_pKeptPen) m_pDC->SelectObject(m_pKeptPen);
    if (m_pKeptBrush) m_pDC->SelectObject(m_pKeptBrush);
    m_pKeptPen = nullptr;
    m_pKeptBrush = nullptr;
}

void CTGraph::MoveTo(int x, int y) { m_pDC->MoveTo(x, y); }
void CTGraph::LineTo(int x, int y) { m_pDC->LineTo(x, y); }
void CTGraph::WMoveTo(int x, int y) { MoveTo(WorldToDevice(x, y)); }
void CTGraph::WLineTo(int x, int y) { LineTo(WorldToDevice(x, y)); }

// Plans an arc from s to e in the sense of growing angle: start angle, sweep and number of chords.
CTGraph::ArcPlan CTGraph::PlanArc(CPoint c, CPoint s, CPoint e, int radius, double resolution) {
    ArcPlan p;
    p.a1 = GetAngle(c, s);
    double a2 = GetAngle(c, e);
    p.sweep = GetAngleDiff(p.a1, a2);
    // The difference of two angles does not tell which way round. If start plus sweep misses the
    // end angle, the arc is the longer one: from 0 to 270 degrees the difference is 90, so the
    // sweep becomes 270.
    if (GetAngleDiff(p.sweep + p.a1, a2) > 0.01) p.sweep = kTwoPi - p.sweep;
    // Start and end in the same direction mean a full circle, unless the start is the centre and
    // has no direction at all.
    if (s != c && p.sweep < 0.001) p.sweep = kTwoPi;
    // Chords are about ten resolution steps long. Radius 50000, a quarter turn and resolution 100
    // give 78.54 + 0.5, so 79 chords. There are at least 2, also for resolution 0, and at most
    // 1048576.
    double n = resolution != 0 ? radius * p.sweep / resolution / 10 + 0.5 : 2;
    p.n = static_cast<int>(std::clamp<int64_t>(Trunc64(n), 2, 1 << 20));
    return p;
}

void CTGraph::WArcPolyline(int cx, int cy, int radius, int sx, int sy, int ex, int ey, int direction,
                           double resolution) {
    CPoint c(cx, cy), s(sx, sy), e(ex, ey);
    // PlanArc only knows growing angles, so direction 1 is drawn from its far end.
    if (direction == 1) std::swap(s, e);
    ArcPlan p = PlanArc(c, s, e, radius, resolution);
    double step = p.sweep / p.n, angle = p.a1;
    WMoveTo(s);
    for (int i = 1; i < p.n; ++i) {
        angle += step;
        WLineTo(GetPolarPoint(c, angle, radius));
    }
    // The last point is the given end itself, not a computed one, so rounding leaves no gap to the
    // next line.
    WLineTo(e);
}

void CTGraph::WArc(int left, int top, int right, int bottom, int x1, int y1, int x2, int y2, int direction) {
    CPoint lt = WorldToDevice(left, top), rb = WorldToDevice(right, bottom);
    CPoint p1 = WorldToDevice(x1, y1), p2 = WorldToDevice(x2, y2);
    // Arc has one fixed sense from its first point to its second, so the other direction is had by
    // exchanging them. Here that is direction 2, while WArcPolyline exchanges for 1.
    if (direction == 2) std::swap(p1, p2);
    m_pDC->Arc(lt.x, lt.y, rb.x, rb.y, p1.x, p1.y, p2.x, p2.y);
}

// ---- CTGraphFill ----

CTGraphFill::~CTGraphFill() { delete m_pRgn; }

// Limits the collected outline points to plus or minus 32767 on both axes.
void CTGraphFill::Append(int x, int y) {
    auto clamp = [](int v) { return std::clamp(v, -32767, 32767); };
    m_points.push_back({clamp(x), clamp(y)});
}

void CTGraphFill::WArcPolyline(int cx, int cy, int radius, int sx, int sy, int ex, int ey, int direction,
                               double resolution) {
    CPoint c(cx, cy), s(sx, sy), e(ex, ey);
    if (direction != 1) {
        CTGraph::WArcPolyline(cx, cy, radius, sx, sy, ex, ey, direction, resolution);
        return;
    }
    // Same sweep as the exchanged points, walked backwards from the given
    // start, so that the outline keeps the caller's order.
    ArcPlan p = PlanArc(c, e, s, radius, resolution);
    // The plan starts at e, so a1 + sweep is the angle of s; stepping down from there leads back
    // to e.
    double step = p.sweep / p.n, angle = p.a1 + p.sweep;
    WMoveTo(s);
    for (int i = 1; i < p.n; ++i) {
        angle -= step;
        WLineTo(GetPolarPoint(c, angle, radius));
    }
    WLineTo(e);
}

// Replaces the arc by chords so that its points can become part of the outline. The radius comes
// from the width alone, so the box is taken as that of a circle.
void CTGraphFill::WArc(int left, int top, int right, int bottom, int x1, int y1, int x2, int y2, int direction) {
    int cx = static_cast<int>((static_cast<int64_t>(left) + right) / 2);
    int cy = static_cast<int>((static_cast<int64_t>(top) + bottom) / 2);
    int radius = static_cast<int>((static_cast<int64_t>(right) - left) / 2);
    // World units per device unit, measured over ten units: at scale 40 this is 400 / 10 = 40.
    double resolution = (DeviceToWorld(10, 10).x - DeviceToWorld(0, 0).x) / 10.0;
    WArcPolyline(cx, cy, radius, x1, y1, x2, y2, direction, resolution);
}

// Paints the collected area, then draws its outline over it. The region is built on the first call
// and kept, so later calls paint the same region again.
void CTGraphFill::Fill() {
    if (!m_pDC || m_points.empty()) return;
    if (!m_pRgn) {
        m_pRgn = new CRgn();
        if (m_counts.empty()) {
            m_pRgn->CreatePolygonRgn(m_points.data(), static_cast<int>(m_points.size()), ALTERNATE);
        } else {
            // Even-odd filling of several polygons is the exclusive-or of their regions.
            m_pRgn->CreateRectRgn(0, 0, 0, 0);
            // The target region starts out empty and must exist before CombineRgn can write to it.
            // The counts split the point list in order; one that is not positive or runs past the
            // points ends the loop.
            size_t at = 0;
            for (int n : m_counts) {
                if (n <= 0 || at + static_cast<size_t>(n) > m_points.size()) break;
                CRgn one;
                if (one.CreatePolygonRgn(m_points.data() + at, n, ALTERNATE)) m_pRgn->CombineRgn(m_pRgn, &one, RGN_XOR);
                at += static_cast<size_t>(n);
            }
        }
        // Cuts the region to the drawing surface plus one pixel all round. A metafile has no pixel
        // surface of its own, so its region stays whole.
        if (!m_bMetafile && m_pRgn->GetSafeHandle()) {
            int w = 0, h = 0;
            BITMAP bm{};
            CBitmap* bmp = m_pDC->GetCurrentBitmap();
            if (bmp && bmp->GetSafeHandle() && !m_pDC->IsPrintPreview() && bmp->GetBitmap(&bm)) {
                w = bm.bmWidth;
                h = bm.bmHeight;
            }
            // A new memory context holds a 1 x 1 bitmap, which says nothing about the surface; the
            // device resolution is used instead.
            if (w < 2 || h < 2) {
                w = m_pDC->GetDeviceCaps(HORZRES);
                h = m_pDC->GetDeviceCaps(VERTRES);
            }
            CRgn extent;
            extent.CreateRectRgn(-1, -1, w + 1, h + 1);
            m_pRgn->CombineRgn(m_pRgn, &extent, RGN_AND);
        }
    }
    if (m_pRgn->GetSafeHandle()) m_pDC->PaintRgn(m_pRgn);
    // Without counts all points form one polygon. Its count is entered only now, because the
    // region code above tells the two cases apart by the empty list.
    if (m_counts.empty()) m_counts.push_back(static_cast<int>(m_points.size()));
    size_t at = 0;
    for (int n : m_counts) {
        if (n <= 0 || at + static_cast<size_t>(n) > m_points.size()) break;
        m_pDC->MoveTo(m_points[at]);
        for (int i = 1; i < n; ++i) m_pDC->LineTo(m_points[at + static_cast<size_t>(i)]);
        at += static_cast<size_t>(n);
    }
}
