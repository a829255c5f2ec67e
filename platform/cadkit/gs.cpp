/*
 * Shows blocks of a drawing database on a device through views that each hold a camera. A device
 * walks each view's block into a sink that maps coordinates to pixels and draws with GDI; a 3D
 * model view first passes through a sink that turns points into eye coordinates. An OpenGL device
 * instead has its first view rendered off screen and copies the rows to the DC. The same walk can
 * gather the bounds of the points without drawing. Updates, tiles and bounds do nothing until the
 * device has a context with a database, which setting up the layout's views supplies.
 */
#include "platform/cadkit/gs.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "platform/cadkit/cadgeom.h"
#include "platform/cadkit/cadkit_impl.h"
#include "platform/cadkit/shx.h"
#include "platform/gdi/emf.h"
#include "platform/gdi/gdidefs.h"
#include "platform/imaging/imgkit.h"

// The rectangle of the device points drawn so far.
struct OdGsPointBounds {
    // Holds nothing of use until any is true.
    RECT r{};
    bool any = false;
    void add(const POINT& q) {
        // The first point sets both corners, because growing from the zeroed rectangle would pull
        // the origin in: (50,60) and (70,40) give 50,40,70,60 and not 0,0,70,60.
        if (!any) r = {q.x, q.y, q.x, q.y};
        else r = {std::min(r.left, q.x), std::min(r.top, q.y), std::max(r.right, q.x), std::max(r.bottom, q.y)};
        any = true;
    }
};

namespace {

// Counts the update calls of all devices in the process, those that return early included.
std::atomic<long long> g_updates{0};

// The direction in the drawing plane, z dropped. A vector along z has no length there and becomes
// +y instead of being divided by zero.
OdGePoint3d unit2(OdGePoint3d v) {
    double l = std::hypot(v.x, v.y);
    if (l < 1e-300) return {0, 1, 0};
    return {v.x / l, v.y / l, 0};
}

OdGePoint3d sub3(const OdGePoint3d& a, const OdGePoint3d& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double dot3(const OdGePoint3d& a, const OdGePoint3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
OdGePoint3d cross3(const OdGePoint3d& a, const OdGePoint3d& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// The fallback also covers a length that is NaN or whose square overflows, so callers can go on
// with a usable axis.
OdGePoint3d unit3(const OdGePoint3d& v, const OdGePoint3d& fallback) {
    double l = std::sqrt(dot3(v, v));
    return l > 1e-300 && std::isfinite(l) ? OdGePoint3d{v.x / l, v.y / l, v.z / l} : fallback;
}

// The eye axes of a camera: right, up and back (towards the camera).
void eyeAxes(const OdGePoint3d& position, const OdGePoint3d& target, const OdGePoint3d& upVector, OdGePoint3d& right,
             OdGePoint3d& up, OdGePoint3d& back) {
    // Eye and target at one point look down z; an up vector parallel to the view gives a zero
    // cross product and so the x axis. An eye straight above its target with up (0,1,0) gives back
    // (0,0,1), right (1,0,0) and up (0,1,0).
    back = unit3(sub3(position, target), {0, 0, 1});
    right = unit3(cross3(upVector, back), {1, 0, 0});
    // Worked out from the other two axes, so a given up vector that leans along the view direction
    // is straightened.
    up = cross3(back, right);
}

// A 3D view drawn by a 2D renderer: every point in the eye coordinates of
// the camera (a parallel projection), the depth kept in z.
class ProjectingSink : public OdGiSink {
public:
    // The axes are taken once, here; a camera changed during the walk is not followed.
    ProjectingSink(OdGiSink& inner, const OdGsView& view) : m_in(inner) {
        m_t = view.target();
        eyeAxes(view.position(), view.target(), view.upVector(), m_r, m_u, m_b);
    }
    void traits(const OdGiTraits& t) override { m_in.traits(t); }
    void polyline(const std::vector<OdGePoint3d>& pts, bool closed) override { m_in.polyline(eye(pts), closed); }
    void fill(const std::vector<std::vector<OdGePoint3d>>& loops) override {
        std::vector<std::vector<OdGePoint3d>> out;
        for (const auto& l : loops) out.push_back(eye(l));
        m_in.fill(out);
    }
    void text(const OdGiText& t) override {
        OdGiText p = t;
        // The plane z = 0 of the text into the eye plane.
        OdGePoint3d o = eye(OdGePoint3d{0, 0, 0});
        // The matrix holds the image of x, the image of y, then the origin. A unit step along
        // world x lands at (m_r.x, m_u.x) in the eye plane, and the text's own placement is
        // applied before this.
        OdGeMatrix2d a{m_r.x, m_u.x, m_r.y, m_u.y, o.x, o.y};
        p.toWorld = a * t.toWorld;
        m_in.text(p);
    }
    void image(const OdDbEntity& e, const OdGePoint3d& o, const OdGePoint3d& u, const OdGePoint3d& v) override {
        m_in.image(e, eye(o), dir(u), dir(v));
    }
    void picture(const std::vector<unsigned char>& ole, const OdGePoint3d& a, const OdGePoint3d& b) override {
        m_in.picture(ole, eye(a), eye(b));
    }
    void openDrawable(size_t index) override { m_in.openDrawable(index); }
    // The eye axes have unit length, so the projection stretches nothing and the inner sink's
    // tolerance holds for world units as well.
    double deviation() const override { return m_in.deviation(); }
    bool wantsDashes() const override { return m_in.wantsDashes(); }
    double textAdvance(const OdGiText& t) override { return m_in.textAdvance(t); }

private:
    OdGePoint3d eye(const OdGePoint3d& p) const {
        // Measured from the target, which therefore lands on (0,0), the point that eyeToDevice
        // puts in the middle of the device.
        OdGePoint3d d = sub3(p, m_t);
        return {dot3(d, m_r), dot3(d, m_u), dot3(d, m_b)};
    }
    // Edge vectors are turned but not moved: subtracting the target, as for a point, would shift
    // the far corners of a picture.
    OdGePoint3d dir(const OdGePoint3d& v) const { return {dot3(v, m_r), dot3(v, m_u), 0}; }
    std::vector<OdGePoint3d> eye(const std::vector<OdGePoint3d>& pts) const {
        std::vector<OdGePoint3d> out;
        out.reserve(pts.size());
        for (const auto& p : pts) out.push_back(eye(p));
        return out;
    }
    // Held by reference, so the inner sink must outlive this one.
    OdGiSink& m_in;
    OdGePoint3d m_t, m_r, m_u, m_b;
};

// The 256 colours of the colour index: 1..9 fixed, 10..249 hues in steps of
// 15 degrees at five brightness levels, full and half saturation; 250..255 greys.
std::vector<COLORREF> makePalette(bool light) {
    std::vector<COLORREF> p(256);
    const COLORREF fixed[10] = {RGB(0, 0, 0),     RGB(255, 0, 0),     RGB(255, 255, 0), RGB(0, 255, 0),
                                RGB(0, 255, 255), RGB(0, 0, 255),     RGB(255, 0, 255), RGB(255, 255, 255),
                                RGB(65, 65, 65),  RGB(128, 128, 128)};
    for (int i = 0; i < 10; ++i) p[size_t(i)] = fixed[i];
    const double levels[5] = {1.0, 0.65, 0.5, 0.3, 0.15};
    for (int i = 10; i < 250; ++i) {
        // Index 30 has hue 30, full brightness and saturation and gives 255,128,0; index 35 has
        // the same hue at level 0.5 and half saturation and gives 128,96,64.
        double hue = double((i / 10) - 1) * 15.0;
        // The last digit chooses the shade: half of it picks the level, and odd digits have half
        // saturation.
        int k = i % 10;
        double v = levels[k / 2];
        double sat = (k % 2) ? 0.5 : 1.0;
        double h = hue / 60.0;
        int sector = int(h) % 6;
        double f = h - std::floor(h);
        // Across a sector of 60 degrees one channel stays at v and one at the low value pp, while
        // the third falls along q or rises along t.
        double pp = v * (1 - sat), q = v * (1 - sat * f), t = v * (1 - sat * (1 - f));
        double r = 0, g = 0, b = 0;
        switch (sector) {
        case 0: r = v, g = t, b = pp; break;
        case 1: r = q, g = v, b = pp; break;
        case 2: r = pp, g = v, b = t; break;
        case 3: r = pp, g = q, b = v; break;
        case 4: r = t, g = pp, b = v; break;
        default: r = v, g = pp, b = q; break;
        }
        p[size_t(i)] = RGB(int(r * 255 + 0.5), int(g * 255 + 0.5), int(b * 255 + 0.5));
    }
    const int greys[6] = {51, 80, 105, 130, 190, 255};
    for (int i = 0; i < 6; ++i) p[size_t(250 + i)] = RGB(greys[i], greys[i], greys[i]);
    // White on a light background could not be seen, so colour 7 turns black there, while entry 0
    // turns white.
    if (light) p[7] = RGB(0, 0, 0);
    p[0] = light ? RGB(255, 255, 255) : RGB(0, 0, 0);
    return p;
}

// The pen and brush in use on one DC, made anew only when colour or width changes. The objects the
// DC had at first are kept aside and selected again at the end, so the DC goes back to its owner
// without handles that are about to be deleted.
struct DcObjects {
    HDC dc;
    HPEN pen = nullptr;
    HBRUSH brush = nullptr;
    HPEN oldPen = nullptr;
    HBRUSH oldBrush = nullptr;
    // RGB leaves the top byte 0, so this value equals no colour made with it and the first request
    // creates a pen. Setting it again later forces a new one.
    COLORREF penColour = 0xFFFFFFFF;
    int penWidth = -1;
    COLORREF brushColour = 0xFFFFFFFF;
    explicit DcObjects(HDC d) : dc(d) {}
    ~DcObjects() {
        // The first objects go back before the deletions, as GDI does not delete an object that is
        // still selected.
        if (oldPen) ::SelectObject(dc, oldPen);
        if (oldBrush) ::SelectObject(dc, oldBrush);
        if (pen) ::DeleteObject(pen);
        if (brush) ::DeleteObject(brush);
    }
    void usePen(COLORREF c, int w) {
        if (c == penColour && w == penWidth) return;
        HPEN p = ::CreatePen(PS_SOLID, w, c);
        HPEN old = ::SelectObject(dc, p);
        // Only the first pen replaced belongs to the DC; those replaced later were made here and
        // are deleted.
        if (!oldPen) oldPen = old;
        // The old pen goes only now that the new one has taken its place in the DC.
        if (pen) ::DeleteObject(pen);
        pen = p;
        penColour = c;
        penWidth = w;
    }
    // Follows the same order as usePen: create, select, keep the DC's own brush the first time,
    // then delete the previous one.
    void useBrush(COLORREF c) {
        if (c == brushColour) return;
        HBRUSH b = ::CreateSolidBrush(c);
        HBRUSH old = ::SelectObject(dc, b);
        if (!oldBrush) oldBrush = old;
        if (brush) ::DeleteObject(brush);
        brush = b;
        brushColour = c;
    }
};

// Draws what a block walk sends, with m_m taking the incoming coordinates to pixels. The colour
// and width from traits hold until the next call of it. With bounds set, lines, fills and shape
// text add their points there and nothing is painted. A viewport is drawn by a second sink of this
// class that shares the caches, the DC objects and the background flag.
class GdiSink : public OdGiSink {
public:
    // The background flag and the DC objects belong to the caller and must outlive the sink.
    GdiSink(OdGsDevice& dev, const OdGsView& view, OdGiContextForDbDatabase* ctx, const OdDbDatabase& db,
            const OdGeMatrix2d& toDevice, bool& backgroundDone, DcObjects& objs)
        : m_dev(dev), m_view(view), m_ctx(ctx), m_db(db), m_m(toDevice), m_bgDone(backgroundDone), m_o(objs) {
        m_rect = dev.rect();
        m_dc = dev.windowHDC();
        int dpi = m_dc ? ::GetDeviceCaps(m_dc, LOGPIXELSX) : 0;
        // Pixels for a hundredth of a millimetre, 2540 of them making an inch, with 96 dpi assumed
        // when there is no DC. At 96 dpi a weight of 100 is 3.78 and is drawn 4 pixels wide.
        m_lwScale = view.lineweightToDcScale() > 0 ? view.lineweightToDcScale() : (dpi > 0 ? dpi : 96) / 2540.0;
        m_plotStyles = ctx && ctx->plotStyleType() != OdPlotStyleType::None;
        double s = toDevice.scale();
        // A quarter of a pixel in incoming units: at 10 pixels a unit curves may stray by 0.025.
        m_dev_ = s > 0 ? 0.25 / s : 0;
    }

    void traits(const OdGiTraits& t) override {
        COLORREF c;
        // The true colour has red in its high byte, a COLORREF in its low one, so the channels are
        // taken apart: 0xFF8000 becomes RGB(255,128,0).
        if (t.trueColor >= 0) c = RGB((t.trueColor >> 16) & 255, (t.trueColor >> 8) & 255, t.trueColor & 255);
        else c = colourOf(t.color);
        // Negative weights are no widths of their own and are drawn as 25, a quarter of a
        // millimetre.
        int lw = t.lineWeight >= 0 ? t.lineWeight : 25;
        if (m_plotStyles) {
            OdPsPlotStyleData d;
            // The style is looked up by colour index even when a true colour was given, and may
            // replace both the colour and the weight.
            m_ctx->plotStyle(t.color, d);
            if (d.colorOverride) c = d.color;
            // The style's weight is in millimetres: 0.35 becomes 35.
            if (d.lineWeight >= 0) lw = odToInt(d.lineWeight * 100 + 0.5);
        }
        m_colour = c;
        // Width 0 asks GDI for a pen one pixel wide. With weights shown, the width is at least 1
        // and at most 1000 pixels.
        m_width = m_db.lineWeightDisplay ? std::clamp(odToInt(lw * m_lwScale + 0.5), 1, 1000) : 0;
    }

    // Points are gathered into bounds instead of drawn (see
    // OdGsDevice::updatePointBounds).
    void gatherInto(OdGsPointBounds* bounds) { m_bounds = bounds; }
    // Dashes matter for what is seen, so they are not asked for while bounds are gathered.
    bool wantsDashes() const override { return !m_bounds; }

    void polyline(const std::vector<OdGePoint3d>& pts, bool closed) override {
        if (pts.empty()) return;
        m_pts.clear();
        LONG minX = INT32_MAX, maxX = INT32_MIN, minY = INT32_MAX, maxY = INT32_MIN;
        for (const auto& p : pts) {
            OdGePoint3d d = m_m.apply(p);
            // Written as a negation so that NaN fails too. One such point drops the whole line, as
            // its pixel might not fit a LONG.
            if (!(std::fabs(d.x) < 1e8 && std::fabs(d.y) < 1e8)) return;
            POINT q{LONG(std::lround(d.x)), LONG(std::lround(d.y))};
            // Neighbouring points on the same pixel add nothing to the line; a tiny circle may
            // shrink to a single point here.
            if (!m_pts.empty() && q.x == m_pts.back().x && q.y == m_pts.back().y) continue;
            m_pts.push_back(q);
            minX = std::min(minX, q.x), maxX = std::max(maxX, q.x), minY = std::min(minY, q.y), maxY = std::max(maxY, q.y);
        }
        int half = m_width / 2 + 1;
        // Lines wholly outside are left out of the bounds as well as the drawing. The margin keeps
        // a thick line whose edge still reaches in: a width of 9 gives 5 pixels.
        if (maxX < m_rect.left - half || minX > m_rect.right + half || maxY < m_rect.top - half ||
            minY > m_rect.bottom + half)
            return;
        // Two points need no closing, since the way back would retrace the same segment.
        if (closed && m_pts.size() > 2) m_pts.push_back(m_pts.front());
        // GDI needs two points and leaves out the last pixel of a line, so a dot is a step of one
        // pixel to the right.
        if (m_pts.size() == 1) m_pts.push_back({m_pts[0].x + 1, m_pts[0].y});
        // Comes before background, so gathering paints nothing.
        if (gathered()) return;
        background();
        m_o.usePen(m_colour, m_width);
        ::Polyline(m_dc, m_pts.data(), int(m_pts.size()));
    }

    // All loops go into a single PolyPolygon with alternate filling, which leaves a hole where one
    // loop lies inside another; drawn one by one, the inner loop would cover it.
    void fill(const std::vector<std::vector<OdGePoint3d>>& loops) override {
        m_pts.clear();
        std::vector<INT> counts;
        for (const auto& l : loops) {
            size_t before = m_pts.size();
            for (const auto& p : l) {
                OdGePoint3d d = m_m.apply(p);
                if (!(std::fabs(d.x) < 1e8 && std::fabs(d.y) < 1e8)) return;
                m_pts.push_back({LONG(std::lround(d.x)), LONG(std::lround(d.y))});
            }
            // The points of a loop that is too short are taken out again. GDI cuts the array up by
            // the counts alone, so leftovers would shift each later loop.
            if (m_pts.size() - before < 2) m_pts.resize(before);
            else counts.push_back(INT(m_pts.size() - before));
        }
        if (counts.empty() || gathered()) return;
        background();
        // The outline has the fill's colour, so the shape gets no border of another colour.
        m_o.usePen(m_colour, 0);
        m_o.useBrush(m_colour);
        ::SetPolyFillMode(m_dc, ALTERNATE);
        ::PolyPolygon(m_dc, m_pts.data(), counts.data(), int(counts.size()));
    }

    void text(const OdGiText& t) override {
        if (t.text.empty()) return;
        OdGeMatrix2d d = m_m * t.toWorld;
        // Text space has a height of 1, so the length of the image of its y axis is the height in
        // pixels. Text under half a pixel, absurdly large or NaN is skipped.
        double hPix = std::hypot(d.c, d.d);
        if (!(hPix >= 0.5) || hPix > 1e6) return;
        std::shared_ptr<OdShxFont> font = shapeFontOf(t);
        if (font) {
            shxText(*font, t, d);
            return;
        }
        // TrueType through the graphics layer's fonts (drawn as text, no points).
        if (m_bounds) return;
        // Device y runs down while GDI's escapement turns anticlockwise, hence the minus sign.
        // Text running straight up the screen has a = 0 and b below 0, which gives a quarter turn,
        // or 900 tenths of a degree.
        double angle = std::atan2(-d.b, d.a);
        HFONT f = trueTypeOf(t, -int(hPix + 0.5), int(std::lround(angle * 1800 / M_PI)));
        if (!f) return;
        background();
        // The old font is kept so that it can be selected back before f is deleted.
        HFONT old = ::SelectObject(m_dc, f);
        ::SetTextColor(m_dc, m_colour);
        ::SetBkMode(m_dc, TRANSPARENT);
        // GDI aligns sideways only, from the baseline; vertical alignment is done by moving the
        // point.
        UINT align = TA_BASELINE | (t.hAlign == 1 || t.hAlign == 4 ? TA_CENTER : t.hAlign == 2 ? TA_RIGHT : TA_LEFT);
        ::SetTextAlign(m_dc, align);
        // A shift in text heights, applied before the transform so that it follows turned text.
        // For upright text 20 pixels high, vAlign 3 puts the baseline 20 pixels below the point.
        double dy = t.vAlign == 2 ? -0.5 : t.vAlign == 3 ? -1.0 : t.vAlign == 1 ? 0.2 : 0;
        OdGePoint3d at = d.apply({0, dy, 0});
        ::ExtTextOut(m_dc, int(std::lround(at.x)), int(std::lround(at.y)), 0, nullptr, t.text.c_str(),
                     UINT(t.text.size()), nullptr);
        ::SelectObject(m_dc, old);
        ::DeleteObject(f);
    }

    // The advance as drawn: the shape font's strokes, or the TrueType face
    // measured at 256 pixels to the height.
    double textAdvance(const OdGiText& t) override {
        // The result is in text heights, whichever font is used, so callers multiply by the
        // height.
        if (t.text.empty()) return 0;
        if (std::shared_ptr<OdShxFont> font = shapeFontOf(t)) {
            std::vector<std::vector<OdGePoint3d>> strokes;
            // Only the returned advance is wanted; the strokes are thrown away.
            return font->strokeText(t.text, strokes);
        }
        // Measured large because GDI answers in whole pixels: one pixel is then 1/256 of the
        // height. A width of 640 gives 2.5.
        constexpr int kEm = 256;
        HFONT f = trueTypeOf(t, -kEm, 0);
        if (!f) return OdGiSink::textAdvance(t);
        // Without a device DC a memory DC serves for measuring, and only that one is deleted
        // below.
        HDC dc = m_dc ? m_dc : ::CreateCompatibleDC(nullptr);
        HFONT old = ::SelectObject(dc, f);
        SIZE size{};
        const bool measured = ::GetTextExtentPoint32(dc, t.text.c_str(), int(t.text.size()), &size);
        ::SelectObject(dc, old);
        if (dc != m_dc) ::DeleteDC(dc);
        ::DeleteObject(f);
        return measured ? double(size.cx) / kEm : OdGiSink::textAdvance(t);
    }

    void image(const OdDbEntity& e, const OdGePoint3d& o, const OdGePoint3d& u, const OdGePoint3d& v) override {
        // The corners run round the picture from its origin. The order counts: frame[1] is the end
        // of u and frame[3] the end of v when the mapping is worked out below.
        std::vector<OdGePoint3d> frame{o, {o.x + u.x, o.y + u.y, 0}, {o.x + u.x + v.x, o.y + u.y + v.y, 0},
                                       {o.x + v.x, o.y + v.y, 0}};
        // The host's pixels of the definition when it holds them, else the file.
        const ImgPage* page = nullptr;
        // A host that answers true settles the matter: the file is not tried even when the page it
        // gives is null, and the frame is drawn.
        const bool held = m_ctx && m_ctx->imagePixels(e.imageDef, page);
        if (!held) page = imageOf(e.imageFile);
        if (!page || !(e.imageDisplay & 1)) {
            // A picture that is hidden, not loaded or cannot be read shows its frame.
            polyline(frame, true);
            return;
        }
        // A picture that can be shown adds nothing to the bounds; only a frame drawn in its place
        // does.
        if (m_bounds) return;
        // Pictures along the axes are stretched onto the frame's box on the device.
        double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
        for (const auto& p : frame) {
            OdGePoint3d d = m_m.apply(p);
            x0 = std::min(x0, d.x), y0 = std::min(y0, d.y), x1 = std::max(x1, d.x), y1 = std::max(y1, d.y);
        }
        // The negated test refuses NaN along with pictures less than a pixel wide or high.
        if (!(x1 - x0 >= 1 && y1 - y0 >= 1) || x1 - x0 > 1e6 || y1 - y0 > 1e6) return;
        // Keeps the rounded positions below within the range of an int.
        if (!(std::fabs(x0) < 1e7 && std::fabs(y0) < 1e7)) return;
        // BITMAPINFO itself has room for one colour only, so the buffer is made for a header and a
        // full table of 256.
        std::vector<unsigned char> info(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD));
        auto* bmi = reinterpret_cast<BITMAPINFO*>(info.data());
        bmi->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bmi->bmiHeader.biWidth = page->Width();
        bool topDown = page->Order() == ImgOrder::TopDown;
        // A negative height tells GDI that the first row in memory is the top one.
        bmi->bmiHeader.biHeight = topDown ? -page->Height() : page->Height();
        bmi->bmiHeader.biPlanes = 1;
        bmi->bmiHeader.biBitCount = WORD(page->BitsPerPixel());
        bmi->bmiHeader.biCompression = BI_RGB;
        int colours = page->BitsPerPixel() <= 8 ? page->PaletteCount() : 0;
        bmi->bmiHeader.biClrUsed = DWORD(colours);
        for (int i = 0; i < colours && i < 256; ++i) bmi->bmiColors[i] = page->Palette()[i];
        // GDI wants the row that comes first in the DIB: the top row when top-down, else the
        // bottom one.
        const BYTE* bits = page->RowPtr(topDown ? 0 : page->Height() - 1);
        if (!bits) return;
        // A transparent black-and-white picture drops its white: ANDed onto
        // what lies under it, only its black shows.
        DWORD rop = SRCCOPY;
        if ((e.imageDisplay & 8) && page->BitsPerPixel() == 1 && colours == 2) {
            auto grey = [](const RGBQUAD& q) { return q.rgbRed == q.rgbGreen && q.rgbGreen == q.rgbBlue; };
            const RGBQUAD& a = bmi->bmiColors[0];
            const RGBQUAD& b = bmi->bmiColors[1];
            // Both entries must be pure black or white. ANDing white keeps what is below and black
            // clears it, but another grey would mix its bits into the colours there.
            if (grey(a) && grey(b) && (a.rgbRed == 0 || a.rgbRed == 255) && (b.rgbRed == 0 || b.rgbRed == 255))
                rop = SRCAND;
        }
        background();
        const OdGePoint3d a = m_m.apply(o), b = m_m.apply(frame[1]), c = m_m.apply(frame[3]);
        const double ux = b.x - a.x, uy = b.y - a.y, vx = c.x - a.x, vy = c.y - a.y;
        // With less than half a pixel of slant the picture counts as upright, and a plain stretch
        // onto the box will do.
        if (std::fabs(uy) < 0.5 && std::fabs(vx) < 0.5) {
            const int dx = int(std::lround(x0)), dy = int(std::lround(y0));
            const int dw = int(std::lround(x1 - x0)), dh = int(std::lround(y1 - y0));
            // A 1-bit page is reduced here, the visible part only, kept by
            // the host for its pixels in memory.
            if (odStretchMonoPage(m_dc, *page, dx, dy, dw, dh, rop, held ? m_ctx->imageReductions(e.imageDef) : nullptr))
                return;
            ::StretchDIBits(m_dc, dx, dy, dw, dh, 0, 0, page->Width(), page->Height(), bits, bmi, DIB_RGB_COLORS, rop);
            return;
        }
        // A turned or slanted picture: its pixels mapped onto the frame
        // through the world transform (column x along u, row y from the top
        // row at origin + v down to the bottom row at the origin).
        const double w = page->Width(), h = page->Height();
        // For 100 by 50 pixels with a = (300,400), u = (0,-200) and v = (-100,0) on the device,
        // this is {0,-2,2,0,200,400}. Pixel corner (0,0) goes to (200,400), the end of v, and
        // (0,50) to (300,400), the origin.
        const XFORM onto{FLOAT(ux / w),  FLOAT(uy / w),   FLOAT(-vx / h),
                         FLOAT(-vy / h), FLOAT(a.x + vx), FLOAT(a.y + vy)};
        // The mode and transform are the DC's own and are put back after the picture, or later
        // drawing would be mapped through it.
        const int oldMode = ::GetGraphicsMode(m_dc);
        XFORM old{1, 0, 0, 1, 0, 0};
        ::GetWorldTransform(m_dc, &old);
        // GDI takes world transforms only in advanced mode.
        if (oldMode == GM_ADVANCED || ::SetGraphicsMode(m_dc, GM_ADVANCED)) {
            // Multiplied from the left, the picture's mapping comes first and then any transform
            // the DC already had.
            if (::ModifyWorldTransform(m_dc, &onto, MWT_LEFTMULTIPLY))
                ::StretchDIBits(m_dc, 0, 0, page->Width(), page->Height(), 0, 0, page->Width(), page->Height(), bits,
                                bmi, DIB_RGB_COLORS, rop);
            ::SetWorldTransform(m_dc, &old);
            // Follows the restored transform, because GDI refuses to leave advanced mode while a
            // transform other than the identity is set.
            if (oldMode != GM_ADVANCED) ::SetGraphicsMode(m_dc, oldMode);
        }
    }

    void picture(const std::vector<unsigned char>& ole, const OdGePoint3d& a, const OdGePoint3d& b) override {
        OdGePoint3d p = m_m.apply(a), q = m_m.apply(b);
        double x0 = std::min(p.x, q.x), x1 = std::max(p.x, q.x), y0 = std::min(p.y, q.y), y1 = std::max(p.y, q.y);
        if (!(x1 - x0 >= 1 && y1 - y0 >= 1) || x1 - x0 > 1e6 || y1 - y0 > 1e6) return;
        if (!(std::fabs(x0) < 1e7 && std::fabs(y0) < 1e7)) return;
        std::vector<unsigned char> emf;
        HENHMETAFILE h = nullptr;
        // Also read while bounds are gathered, since an unreadable picture adds its frame to them.
        // The size limit keeps the byte count within a UINT.
        if (odOleReadPicture(ole.data(), ole.size(), emf) && emf.size() < (size_t(1) << 30))
            h = ::SetEnhMetaFileBits(UINT(emf.size()), emf.data());
        if (!h) {
            // A picture that cannot be read shows its frame.
            std::vector<OdGePoint3d> frame{a, {b.x, a.y, 0}, b, {a.x, b.y, 0}};
            polyline(frame, true);
            return;
        }
        // The metafile was needed only to learn that it can be read, but the handle must still be
        // freed.
        if (m_bounds) {
            ::DeleteEnhMetaFile(h);
            return;
        }
        background();
        RECT r{int(std::lround(x0)), int(std::lround(y0)), int(std::lround(x1)), int(std::lround(y1))};
        ::PlayEnhMetaFile(m_dc, h, &r);
        ::DeleteEnhMetaFile(h);
    }

    // Looks a picture up by the name given in the drawing, and loads it the first time. Failures
    // are kept as null, so a missing file is not searched for again by this sink or those sharing
    // its cache. The page belongs to the cache; callers must not delete it.
    const ImgPage* imageOf(const std::string& file) {
        auto it = m_images->find(file);
        if (it != m_images->end()) return it->second.get();
        std::unique_ptr<ImgPage> page;
        // Without a context the name itself is taken as the path.
        std::string path = m_ctx ? m_ctx->findFileForDrawing(file, kEmbeddedImageFile) : file;
        if (!path.empty()) {
            page = std::make_unique<ImgPage>();
            if (ImgLoadFilePage(path.c_str(), 0, 0, *page) != IMG_SUCCESS || !page->IsAllocated()) page.reset();
        }
        const ImgPage* p = page.get();
        (*m_images)[file] = std::move(page);
        return p;
    }

    void viewport(const OdDbEntity& vp, const OdGeMatrix2d& m) override {
        // Both heights go into the scale below, one as its divisor, so zero, negative and NaN
        // heights are turned away here.
        if (vp.viewportId == 1 || vp.flags <= 0 || !(vp.viewHeight > 0) || !(vp.height > 0)) return;
        int model = m_db.modelSpace();
        // Viewports are opened from the outermost walk alone; one met while model space is drawn
        // through another would start the same walk again.
        if (model < 0 || m_depth > 0) return;
        OdGePoint3d c = vp.points[0];
        // Opposite corners on the device; since y is turned over there, the smaller and larger
        // values are sorted out for the clip.
        OdGePoint3d a = (m_m * m).apply({c.x - vp.width / 2, c.y - vp.height / 2, 0});
        OdGePoint3d b = (m_m * m).apply({c.x + vp.width / 2, c.y + vp.height / 2, 0});
        RECT clip{odToInt(std::min(a.x, b.x)), odToInt(std::min(a.y, b.y)), odToInt(std::max(a.x, b.x)),
                  odToInt(std::max(a.y, b.y))};
        // Paper units for one model unit: a viewport 100 high that shows 5000 units has 0.02.
        double s = vp.height / vp.viewHeight;
        const OdGePoint3d& vc = vp.points[1];
        // Read from right to left: the view centre goes to the origin, the model is scaled and
        // turned, then moved to the viewport's centre on the paper.
        OdGeMatrix2d modelToPaper = OdGeMatrix2d::translation(c.x, c.y) * OdGeMatrix2d::rotation(vp.rotation * M_PI / 180) *
                                    OdGeMatrix2d::scaling(s, s) * OdGeMatrix2d::translation(-vc.x, -vc.y);
        // Gathering touches no DC state, so the clip is saved, set and restored only when drawing.
        int saved = m_bounds ? 0 : ::SaveDC(m_dc);
        if (!m_bounds) ::IntersectClipRect(m_dc, clip.left, clip.top, clip.right, clip.bottom);
        ++m_depth;
        GdiSink inner(m_dev, m_view, m_ctx, m_db, m_m * m * modelToPaper, m_bgDone, m_o);
        // A depth above 0 stops nested viewports and keeps the inner walk's indexes from the host.
        inner.m_depth = m_depth;
        // The caches are shared, so a font or picture used in several viewports is loaded once.
        inner.m_fonts = m_fonts;
        inner.m_namedFonts = m_namedFonts;
        inner.m_images = m_images;
        inner.m_bounds = m_bounds;
        odWalkBlock(m_db, model, OdGeMatrix2d{}, inner);
        --m_depth;
        if (!m_bounds) ::RestoreDC(m_dc, saved);
        m_o.penColour = m_o.brushColour = 0xFFFFFFFF;  // the DC's objects were restored
        m_o.penWidth = -1;
    }

    void openDrawable(size_t index) override {
        // Indexes seen inside a viewport count the entities of model space, not those of the outer
        // block, and are not passed on.
        if (m_ctx && m_depth == 0) m_ctx->openDrawable(index);
    }

    double deviation() const override { return m_dev_; }

private:
    // True when the points of m_pts went into the bounds (nothing is drawn).
    bool gathered() {
        if (!m_bounds) return false;
        for (const POINT& q : m_pts) m_bounds->add(q);
        return true;
    }
    COLORREF colourOf(int aci) const {
        const auto& pal = m_dev.palette();
        // Index 0, indexes from 256 up and those beyond a short palette come out black.
        if (aci >= 1 && aci < 256 && size_t(aci) < pal.size()) return pal[size_t(aci)];
        return RGB(0, 0, 0);
    }
    // Runs just before something is drawn, so a walk that draws nothing leaves the DC as it was.
    // The flag is shared by all sinks of an update, and so only the first call fills. It changes
    // pen and brush: callers must choose theirs afterwards.
    void background() {
        if (m_bgDone) return;
        m_bgDone = true;
        m_o.usePen(m_dev.backgroundColor(), 0);
        m_o.useBrush(m_dev.backgroundColor());
        ::Rectangle(m_dc, m_rect.left, m_rect.top, m_rect.right - 1, m_rect.bottom - 1);
    }
    // The face is guessed from the style's font file without folder and extension:
    // fonts/simple.ttf gives simple.
    std::string faceOf(int style) const {
        if (style < 0 || size_t(style) >= m_db.textStyles.size()) return "Liberation Sans";
        std::string f = m_db.textStyles[size_t(style)].fontFile;
        size_t s = f.find_last_of("/\\");
        if (s != std::string::npos) f = f.substr(s + 1);
        size_t dot = f.rfind('.');
        if (dot != std::string::npos) f = f.substr(0, dot);
        return f.empty() ? "Liberation Sans" : f;
    }
    // Null stands for a style without a shape font, and is cached too, which sends its text to the
    // TrueType branch.
    std::shared_ptr<OdShxFont> fontOf(int style) {
        auto it = m_fonts->find(style);
        if (it != m_fonts->end()) return it->second;
        std::shared_ptr<OdShxFont> font;
        if (m_ctx) {
            // A style index outside the table falls back to the font txt.
            std::string name = style >= 0 && size_t(style) < m_db.textStyles.size()
                                   ? m_db.textStyles[size_t(style)].fontFile : std::string("txt");
            std::string lower = cadkit::upperAscii(name);
            // Compared in upper case, so the extension may be written either way; it decides which
            // kind of file the host is asked for.
            bool ttf = lower.size() > 3 && lower.compare(lower.size() - 3, 3, "TTF") == 0;
            std::string path = m_ctx->findFileForDrawing(name, ttf ? kTrueTypeFontFile : kFontFile);
            std::string up = cadkit::upperAscii(path);
            // The file found may differ from the name asked for, so its own extension is tested
            // before it is read as a shape font.
            if (!path.empty() && !(up.size() > 3 && up.compare(up.size() - 3, 3, "TTF") == 0))
                font = odLoadShxFont(path);
        }
        (*m_fonts)[style] = font;
        return font;
    }
    // The shape font a text is drawn with: the one it names (a shape file
    // found for the drawing), else its style's; null for TrueType.
    std::shared_ptr<OdShxFont> shapeFontOf(const OdGiText& t) {
        if (t.font.empty()) return fontOf(t.style);
        // A font named as something other than a shape file is a TrueType face, so the style is
        // not consulted.
        if (!t.shapeFont) return nullptr;
        auto it = m_namedFonts->find(t.font);
        if (it != m_namedFonts->end()) return it->second;
        std::shared_ptr<OdShxFont> font;
        if (m_ctx) {
            std::string name = t.font;
            std::string up = cadkit::upperAscii(name);
            // Names without a dot get the usual extension before the search.
            if (up.find('.') == std::string::npos) name += ".shx";
            std::string path = m_ctx->findFileForDrawing(name, kFontFile);
            std::string upPath = cadkit::upperAscii(path);
            if (!path.empty() && !(upPath.size() > 3 && upPath.compare(upPath.size() - 3, 3, "TTF") == 0))
                font = odLoadShxFont(path);
        }
        (*m_namedFonts)[t.font] = font;
        return font;
    }
    // The TrueType font of a text at the pixel height (negative: the em) and
    // escapement (tenths of a degree): its own face, weight and slant, else
    // its style's face. The caller deletes it.
    HFONT trueTypeOf(const OdGiText& t, int height, int escapement) const {
        // A shape font's name is no TrueType face, so text that ends up here with one takes its
        // style's face.
        std::string face = t.font.empty() || t.shapeFont ? faceOf(t.style) : t.font;
        return ::CreateFont(height, 0, escapement, 0, t.bold ? FW_BOLD : FW_NORMAL, t.italic ? 1 : 0, 0, 0, 0, 0, 0, 0,
                            0, face.c_str());
    }
    // Strokes come in text units with the baseline at y = 0. The alignment shift is made in those
    // units before d maps them to pixels, so it follows turned and slanted text.
    void shxText(const OdShxFont& font, const OdGiText& t, const OdGeMatrix2d& d) {
        std::vector<std::vector<OdGePoint3d>> strokes;
        double advance = font.strokeText(t.text, strokes);
        // Centred text with an advance of 4 starts at -2, right-aligned text at -4.
        double x0 = t.hAlign == 1 || t.hAlign == 4 ? -advance / 2 : t.hAlign == 2 ? -advance : 0;
        double y0 = t.vAlign == 2 ? -0.5 : t.vAlign == 3 ? -1.0 : 0;
        OdGeMatrix2d shift = d * OdGeMatrix2d::translation(x0, y0);
        OdGeMatrix2d inv = m_m;  // strokes are in text units: map them to device directly
        (void)inv;
        for (auto& s : strokes) {
            m_pts.clear();
            for (const auto& p : s) {
                OdGePoint3d q = shift.apply(p);
                m_pts.push_back({LONG(std::lround(q.x)), LONG(std::lround(q.y))});
            }
            // A stroke with fewer than two points cannot be drawn as a line; when bounds are
            // gathered the points go there and the next stroke follows.
            if (m_pts.size() < 2 || gathered()) continue;
            background();
            m_o.usePen(m_colour, m_width);
            ::Polyline(m_dc, m_pts.data(), int(m_pts.size()));
        }
    }

public:
    // Shape fonts by style index, null included. Shared pointers let the sink of a viewport fill
    // and use the same map.
    std::shared_ptr<std::map<int, std::shared_ptr<OdShxFont>>> m_fonts =
        std::make_shared<std::map<int, std::shared_ptr<OdShxFont>>>();
    std::shared_ptr<std::map<std::string, std::shared_ptr<OdShxFont>>> m_namedFonts =
        std::make_shared<std::map<std::string, std::shared_ptr<OdShxFont>>>();
    // Owns the pages loaded from files; those held by the host are not put here.
    std::shared_ptr<std::map<std::string, std::unique_ptr<ImgPage>>> m_images =
        std::make_shared<std::map<std::string, std::unique_ptr<ImgPage>>>();

private:
    OdGsDevice& m_dev;
    const OdGsView& m_view;
    OdGiContextForDbDatabase* m_ctx;
    const OdDbDatabase& m_db;
    // Incoming coordinates to device pixels; inside a viewport it contains the viewport's scale
    // and turn too.
    OdGeMatrix2d m_m;
    bool& m_bgDone;
    DcObjects& m_o;
    RECT m_rect;
    HDC m_dc;
    double m_lwScale;
    bool m_plotStyles;
    double m_dev_;
    COLORREF m_colour = 0;
    int m_width = 0;
    // 0 in the outermost walk, above 0 inside a viewport.
    int m_depth = 0;
    // A buffer emptied and filled again by each drawing call, which saves allocating one for each
    // line.
    std::vector<POINT> m_pts;
    // Null means draw; otherwise points are added here. The caller owns it.
    OdGsPointBounds* m_bounds = nullptr;
};

}  // namespace

// --- views ------------------------------------------------------------------

void OdGsView::setView(const OdGePoint3d& position, const OdGePoint3d& target, const OdGePoint3d& up, double fw,
                       double fh, bool perspective) {
    m_position = position;
    m_target = target;
    m_up = unit3(up, {0, 1, 0});
    // Zero, negative and NaN sizes become a tiny field, since the device scale divides by it.
    m_fieldWidth = fw > 0 ? fw : 1e-9;
    m_fieldHeight = fh > 0 ? fh : 1e-9;
    m_perspective = perspective;
}

// Moves eye and target by the same amount along the view's own axes, so the viewing direction and
// distance stay as they are.
void OdGsView::dolly(double dx, double dy, double dz) {
    if (is3d()) {
        OdGePoint3d r, u, b;
        eyeAxes(m_position, m_target, m_up, r, u, b);
        OdGePoint3d m{r.x * dx + u.x * dy + b.x * dz, r.y * dx + u.y * dy + b.y * dz, r.z * dx + u.z * dy + b.z * dz};
        m_position = {m_position.x + m.x, m_position.y + m.y, m_position.z + m.z};
        m_target = {m_target.x + m.x, m_target.y + m.y, m_target.z + m.z};
        return;
    }
    OdGePoint3d u = unit2(m_up);
    // Right is up turned clockwise by a quarter: up (0,1) gives (1,0), and up (1,0) gives (0,-1).
    OdGePoint3d r{u.y, -u.x, 0};
    double mx = r.x * dx + u.x * dy, my = r.y * dx + u.y * dy;
    m_position = {m_position.x + mx, m_position.y + my, m_position.z + dz};
    m_target = {m_target.x + mx, m_target.y + my, m_target.z + dz};
}

// Flat means looking straight down z. A view from below counts as 3D, while the perspective flag
// has no say here.
bool OdGsView::is3d() const {
    OdGePoint3d b = unit3(sub3(m_position, m_target), {0, 0, 1});
    return !(std::fabs(b.x) < 1e-9 && std::fabs(b.y) < 1e-9 && b.z > 0);
}

OdGeMatrix2d OdGsView::eyeToDevice() const {
    RECT rc = m_device ? m_device->rect() : RECT{0, 0, 1, 1};
    double w = double(rc.right - rc.left), h = double(rc.bottom - rc.top);
    // The smaller ratio lets the whole field fit: a field of 100 by 100 on 800 by 600 pixels gets
    // 6 pixels a unit, with room left at the sides.
    double s = std::min(w / m_fieldWidth, h / m_fieldHeight);
    // Covers an empty rectangle, whose scale of 0 would collapse the drawing to a point.
    if (!(s > 0) || !std::isfinite(s)) s = 1;
    // Eye (0,0) goes to the centre of the rectangle, and y is turned over because device rows run
    // down.
    return OdGeMatrix2d::translation((rc.left + rc.right) / 2.0, (rc.top + rc.bottom) / 2.0) *
           OdGeMatrix2d::scaling(s, -s);
}

void odViewportCamera(const OdDbViewport& vp, OdGsView& view) {
    const OdGePoint3d& d = vp.direction;
    bool plan = std::fabs(d.x) < 1e-12 && std::fabs(d.y) < 1e-12 && d.z > 0 && !vp.perspective;
    // The y axis turned anticlockwise by the twist in radians: a quarter turn gives (-1,0).
    OdGePoint3d twisted{-std::sin(vp.twist), std::cos(vp.twist), 0};
    if (plan) {
        // A plan view looks at the viewport's centre from one unit above; the distance does not
        // matter without perspective.
        view.setView({vp.centre.x, vp.centre.y, 1}, {vp.centre.x, vp.centre.y, 0}, twisted, vp.width, vp.height);
    } else {
        OdGePoint3d back = unit3(d, {0, 0, 1});
        // The plan's up when looking along z; else world z, square to the direction.
        OdGePoint3d up = std::fabs(back.z) < 0.999 ? OdGePoint3d{0, 0, 1} : twisted;
        // Takes away the part of up that lies along the view. For back (0.6,0,0.8) and world z, k
        // is 0.8 and up becomes (-0.48,0,0.36), which setView scales to (-0.8,0,0.6).
        double k = dot3(up, back);
        up = {up.x - k * back.x, up.y - k * back.y, up.z - k * back.z};
        const OdGePoint3d& t = vp.target;
        view.setView({t.x + d.x, t.y + d.y, t.z + d.z}, t, up, vp.width, vp.height, vp.perspective);
    }
    // Clamped first, so a stored number out of range becomes the nearest mode.
    view.setMode(OdGsView::RenderMode(std::clamp(vp.renderMode, 0, 4)));
}

// A factor of 2 halves the field and so doubles what is seen. Zero, negative and non-finite
// factors leave the view alone.
void OdGsView::zoom(double factor) {
    if (!(factor > 0) || !std::isfinite(factor)) return;
    m_fieldWidth /= factor;
    m_fieldHeight /= factor;
}

namespace {
// v turned by a about the unit axis k (Rodrigues' rotation).
OdGePoint3d turned(const OdGePoint3d& v, const OdGePoint3d& k, double a) {
    // The part of v along k stays and the rest turns anticlockwise seen from the tip of k: x
    // turned about z by a quarter gives y. k must have unit length.
    double cs = std::cos(a), sn = std::sin(a);
    OdGePoint3d kv = cross3(k, v);
    double kd = dot3(k, v) * (1 - cs);
    return {v.x * cs + kv.x * sn + k.x * kd, v.y * cs + kv.y * sn + k.y * kd, v.z * cs + kv.z * sn + k.z * kd};
}
}  // namespace

// A positive angle turns up anticlockwise as the camera sees it, so the picture seems to turn
// clockwise.
void OdGsView::roll(double a) {
    // About the viewing direction.
    m_up = turned(m_up, unit3(sub3(m_position, m_target), {0, 0, 1}), a);
}

void OdGsView::orbit(double xAngle, double yAngle) {
    OdGePoint3d r, u, b;
    eyeAxes(m_position, m_target, m_up, r, u, b);
    // Taken relative to the target, so the turns keep the distance and leave the target in place.
    OdGePoint3d eye = sub3(m_position, m_target);
    // Rising: the eye turns about the right axis towards up.
    eye = turned(eye, r, -xAngle);
    // Up rises by the same angle, which keeps it square to the eye. From (0,0,10) with up y, a
    // rise of a quarter turn puts the eye at (0,10,0) and up at (0,0,-1).
    OdGePoint3d up = turned(u, r, -xAngle);
    // Going right: about the (new) up axis, the eye towards the right.
    eye = turned(eye, up, yAngle);
    m_position = {m_target.x + eye.x, m_target.y + eye.y, m_target.z + eye.z};
    m_up = up;
}

// Goes back from eye to world in the drawing plane, undoing the first half of worldToDevice; any
// tilt of the view is ignored.
OdGeMatrix2d OdGsView::eyeToWorld() const {
    OdGePoint3d u = unit2(m_up);
    OdGePoint3d r{u.y, -u.x, 0};
    // eye x along r, eye y along u.
    return {r.x, r.y, u.x, u.y, m_target.x, m_target.y};
}

OdGeMatrix2d OdGsView::worldToDevice() const {
    OdGePoint3d u = unit2(m_up);
    OdGePoint3d r{u.y, -u.x, 0};
    // Subtracts the target, then measures along right and up. With target (10,0), up y, a field of
    // 100 by 100 and 200 by 200 pixels at the origin, world (60,0) is eye (50,0) and lands on
    // pixel (200,100).
    OdGeMatrix2d worldToEye = OdGeMatrix2d{r.x, u.x, r.y, u.y, 0, 0} * OdGeMatrix2d::translation(-m_target.x, -m_target.y);
    RECT rc = m_device ? m_device->rect() : RECT{0, 0, 1, 1};
    double w = double(rc.right - rc.left), h = double(rc.bottom - rc.top);
    double s = std::min(w / m_fieldWidth, h / m_fieldHeight);
    if (!(s > 0) || !std::isfinite(s)) s = 1;
    return OdGeMatrix2d::translation((rc.left + rc.right) / 2.0, (rc.top + rc.bottom) / 2.0) *
           OdGeMatrix2d::scaling(s, -s) * worldToEye;
}

// Returns false, with ext untouched, when there is no database or the block has no extents.
bool OdGsView::viewExtents(OdGeExtents3d& ext) const {
    if (!m_device || !m_device->m_context || !m_device->m_context->database()) return false;
    const OdDbDatabase& db = *m_device->m_context->database();
    OdGeExtents3d w = db.blockExtents(m_block);
    if (!w.isValid()) return false;
    ext = odViewExtents(w, m_position, m_target, m_up);
    return true;
}

// Projects the eight corners of the box onto the eye axes, measured from the target. The result
// encloses the model but may be larger than it: a unit square turned by 45 degrees comes out about
// 1.414 wide.
OdGeExtents3d odViewExtents(const OdGeExtents3d& w, const OdGePoint3d& position, const OdGePoint3d& target,
                            const OdGePoint3d& upVector) {
    auto sub = [](const OdGePoint3d& a, const OdGePoint3d& b) { return OdGePoint3d{a.x - b.x, a.y - b.y, a.z - b.z}; };
    auto cross = [](const OdGePoint3d& a, const OdGePoint3d& b) {
        return OdGePoint3d{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    };
    auto dot = [](const OdGePoint3d& a, const OdGePoint3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
    auto unit = [&](OdGePoint3d v) {
        double l = std::sqrt(dot(v, v));
        return l > 0 ? OdGePoint3d{v.x / l, v.y / l, v.z / l} : OdGePoint3d{};
    };
    OdGePoint3d back = unit(sub(position, target));
    // The local unit returns a zero vector for one without length, and that is what the two
    // fallbacks look for.
    if (dot(back, back) == 0) back = {0, 0, 1};
    OdGePoint3d right = unit(cross(upVector, back));
    if (dot(right, right) == 0) right = {1, 0, 0};
    OdGePoint3d up = cross(back, right);
    OdGeExtents3d ext;
    for (double x : {w.min.x, w.max.x})
        for (double y : {w.min.y, w.max.y})
            for (double z : {w.min.z, w.max.z}) {
                OdGePoint3d d = sub({x, y, z}, target);
                ext.add(OdGePoint3d{dot(d, right), dot(d, up), dot(d, back)});
            }
    return ext;
}

// --- devices ------------------------------------------------------------------

bool OdGsDevice::boolProperty(const std::string& name) const {
    // A property that was never set reads as false.
    auto it = m_bools.find(name);
    return it != m_bools.end() && it->second;
}

// Replaces the whole palette, so colours must point to at least count entries.
void OdGsDevice::setLogicalPalette(const COLORREF* colours, int count) { m_palette.assign(colours, colours + count); }

long long OdGsDevice::updateCount() { return g_updates.load(); }

// Renders a part of the first view, the tile given in pixels from the top left of the full image.
// Without a database or a view bgr stays empty; a failed render is thrown as OdError.
void OdGsDevice::renderTile(const RECT& tile, std::vector<unsigned char>& bgr) {
    bgr.clear();
    if (!m_context || !m_context->database() || m_views.empty()) return;
    if (m_palette.empty()) {
        const COLORREF* p = odcmAcadLightPalette();
        m_palette.assign(p, p + 256);
    }
    const OdGsView& v = *m_views[0];
    OdGsCamera cam{v.m_position, v.m_target, v.m_up, v.m_fieldWidth, v.m_fieldHeight, v.m_perspective};
    // The rectangle may be given with y upwards, so its sizes are taken without sign.
    int w = std::abs(m_rect.right - m_rect.left), h = std::abs(m_rect.bottom - m_rect.top);
    std::string error;
    if (!odGlRender(*m_context->database(), v.m_block, cam, v.m_mode, m_palette, m_background, w, h, tile, bgr, error))
        throw OdError(error);
}

void OdGsDevice::update() {
    // Counted before the checks, so an update that draws nothing counts too.
    ++g_updates;
    if (!m_hdc || !m_context || !m_context->database()) return;
    if (m_palette.empty()) {
        const COLORREF* p = odcmAcadLightPalette();
        m_palette.assign(p, p + 256);
    }
    if (m_openGL && !m_views.empty()) {
        // Rectangles given with y upwards are turned round.
        RECT r{std::min(m_rect.left, m_rect.right), std::min(m_rect.top, m_rect.bottom),
               std::max(m_rect.left, m_rect.right), std::max(m_rect.top, m_rect.bottom)};
        int w = r.right - r.left, h = r.bottom - r.top;
        // Left here because the renderer refuses an empty tile, and renderTile would throw.
        if (w <= 0 || h <= 0) return;
        std::vector<unsigned char> bgr;
        renderTile(RECT{0, 0, w, h}, bgr);
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bi.bmiHeader.biWidth = w;
        // A positive height means that the bottom row comes first, as in the rows the renderer
        // returns.
        bi.bmiHeader.biHeight = h;
        bi.bmiHeader.biPlanes = 1;
        // GDI expects rows of 24-bit pixels padded to 4 bytes, which the renderer's stride
        // provides: 5 pixels take 16 bytes.
        bi.bmiHeader.biBitCount = 24;
        bi.bmiHeader.biCompression = BI_RGB;
        ::SetDIBitsToDevice(m_hdc, r.left, r.top, DWORD(w), DWORD(h), 0, 0, 0, UINT(h), bgr.data(), &bi,
                            DIB_RGB_COLORS);
        return;
    }
    walkViews(nullptr);
}

void OdGsDevice::walkViews(OdGsPointBounds* gather) {
    const OdDbDatabase& db = *m_context->database();
    // One flag for all the views, so that a later view does not wipe out an earlier one.
    bool background = false;
    for (auto& v : m_views) {
        // Made before the sink that refers to it and destroyed after it, when the DC gets its own
        // pen and brush back.
        DcObjects objs(m_hdc);
        // The matrix has to match the branch below: a projected view arrives in eye coordinates
        // already, and worldToDevice would apply the camera twice. Paper is drawn flat.
        GdiSink sink(*this, *v, m_context, db, v->is3d() && !v->m_paper ? v->eyeToDevice() : v->worldToDevice(),
                     background, objs);
        sink.gatherInto(gather);
        if (v->is3d() && !v->m_paper) {
            ProjectingSink eye(sink, *v);
            odWalkBlock(db, v->m_block, OdGeMatrix2d{}, eye);
            continue;
        }
        odWalkBlock(db, v->m_block, OdGeMatrix2d{}, sink);
    }
}

// Asks for no DC, unlike update, as a gathering sink stops short of the drawing calls. When no
// point was met it returns false and leaves bounds alone.
bool OdGsDevice::updatePointBounds(RECT& bounds) {
    if (!m_context || !m_context->database()) return false;
    if (m_palette.empty()) {
        const COLORREF* p = odcmAcadLightPalette();
        m_palette.assign(p, p + 256);
    }
    OdGsPointBounds b;
    walkViews(&b);
    if (b.any) bounds = b.r;
    return b.any;
}

OdGsDevicePtr OdGsModule::createDevice() const {
    auto d = std::make_shared<OdGsDevice>();
    d->m_openGL = m_openGL;
    return d;
}

OdGsDevicePtr OdGsModule::createBitmapDevice() const { return createDevice(); }

OdGsDevicePtr OdDbGsManager::setupActiveLayoutViews(const OdGsDevicePtr& device, OdGiContextForDbDatabase* ctx) {
    if (!device || !ctx || !ctx->database()) return nullptr;
    OdDbDatabase& db = *ctx->database();
    // Kept as a plain pointer, so the context must live as long as the device uses it.
    device->m_context = ctx;
    // Setting up again replaces the views, so pointers to the earlier ones are no longer valid.
    device->m_views.clear();
    auto view = std::make_unique<OdGsView>();
    view->m_device = device.get();
    int li = db.findLayout(db.currentLayout);
    const OdDbLayout* layout = li >= 0 ? &db.layouts[size_t(li)] : nullptr;
    // Model space is also shown when the current layout cannot be found.
    bool model = !layout || cadkit::equalNoCase(layout->name, "Model");
    if (model) {
        view->m_block = db.modelSpace();
        // The search does not stop at the first match, so the last viewport of that name is used.
        const OdDbViewport* vp = nullptr;
        for (const auto& v : db.viewports)
            if (cadkit::upperAscii(v.name) == "*ACTIVE") vp = &v;
        // Declared outside the branch because vp may point to it until the camera has been set.
        OdDbViewport def;
        if (!vp) {
            def.name = "*ACTIVE";
            db.zoomExtents(def);
            vp = &def;
        }
        odViewportCamera(*vp, *view);
    } else {
        view->m_block = layout->block;
        // Makes walkViews draw the sheet flat.
        view->m_paper = true;
        OdGePoint3d a = layout->limMin, b = layout->limMax;
        // Limits without a width or height cannot set a scale; the block's extents take their
        // place, and a unit square if the block is empty as well.
        if (std::fabs(b.x - a.x) < 1e-9 || std::fabs(b.y - a.y) < 1e-9) {
            OdGeExtents3d e = db.blockExtents(layout->block);
            if (e.isValid()) a = e.min, b = e.max;
            else a = {0, 0, 0}, b = {1, 1, 0};
        }
        OdGePoint3d c{(a.x + b.x) / 2, (a.y + b.y) / 2, 0};
        // Looks straight down at the middle of the sheet with y up, the field being its full size.
        view->setView({c.x, c.y, 1}, c, {0, 1, 0}, std::max(b.x - a.x, 1e-9), std::max(b.y - a.y, 1e-9));
    }
    device->m_views.push_back(std::move(view));
    return device;
}

const COLORREF* odcmAcadLightPalette() {
    // Built at the first call and kept for the life of the process, so the pointer stays good and
    // has 256 colours behind it.
    static const std::vector<COLORREF> p = makePalette(true);
    return p.data();
}

const COLORREF* odcmAcadDarkPalette() {
    static const std::vector<COLORREF> p = makePalette(false);
    return p.data();
}

// Names must match exactly, case included. The flag passed on decides whether devices render with
// OpenGL or GDI, and an unknown name gives null.
std::shared_ptr<OdGsModule> odrxLoadModule(const std::string& name, bool silent) {
    if (name == "WinGDI.txv") return std::make_shared<OdGsModule>(false);
    if (name == "WinOpenGL.txv" || name == "WinOpenGL.gs") return std::make_shared<OdGsModule>(true);
    return nullptr;
}
