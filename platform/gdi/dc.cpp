// Device contexts: state, mapping, clipping, object selection and the shape
// calls, which build device paths and hand them to the renderer.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/gdi/emf.h"
#include "platform/gdi/gdi_impl.h"

namespace morvalen::gdi {

// Holds the state of device contexts and turns drawing calls into device-space paths, pixels or
// metafile records. A handle resolves to a Dc, whose DcState carries the selected objects,
// mapping, clip and current position; SaveDC and RestoreDC copy that state as a whole. Shape calls
// map their logical points through Transform and end in Shape, which adds to an open path bracket
// or calls RenderShape. With a recorder attached, calls also emit records, and poly shapes are
// drawn first because their records carry the bounds just measured. The clip is a list of
// rectangles in device units, so later mapping changes don't move it.
RecBuf& RecBuf::f32(float f) {
    uint32_t v;
    // memcpy takes over the bit pattern; a value cast would lose the fraction, and a pointer cast
    // would break the aliasing rules.
    std::memcpy(&v, &f, 4);
    return u32(v);
}

// Combines two transforms so that this one is applied first and b second. The order matters: a
// move by 10 followed by a doubling gives dx = 10 * 2 + 0 = 20, while the doubling followed by the
// move gives 10.
Xf Xf::Then(const Xf& b) const {
    Xf r;
    r.m11 = m11 * b.m11 + m12 * b.m21;
    r.m12 = m11 * b.m12 + m12 * b.m22;
    r.m21 = m21 * b.m11 + m22 * b.m21;
    r.m22 = m21 * b.m12 + m22 * b.m22;
    r.dx = dx * b.m11 + dy * b.m21 + b.dx;
    r.dy = dx * b.m12 + dy * b.m22 + b.dy;
    return r;
}

bool Xf::Invert(Xf& out) const {
    double det = m11 * m22 - m12 * m21;
    // Refuses a transform that flattens the plane or has no finite determinant, before anything is
    // written to out. out must not be this same object, because m11 is read again after out.m11
    // has been set.
    if (std::fabs(det) < 1e-12 || !std::isfinite(det)) return false;
    out.m11 = m22 / det;
    out.m12 = -m12 / det;
    out.m21 = -m21 / det;
    out.m22 = m11 / det;
    // The offsets are computed from the inverted matrix already in out, so they have to come last.
    out.dx = -(dx * out.m11 + dy * out.m21);
    out.dy = -(dx * out.m12 + dy * out.m22);
    return true;
}

// The square root of the area factor, a single mean scale for axes that may differ: 2 across and 8
// down give 4.
double Xf::Scale() const { return std::sqrt(std::fabs(m11 * m22 - m12 * m21)); }

Xf FromXFORM(const XFORM& x) { return {x.eM11, x.eM12, x.eM21, x.eM22, x.eDx, x.eDy}; }
XFORM ToXFORM(const Xf& x) {
    return {static_cast<FLOAT>(x.m11), static_cast<FLOAT>(x.m12), static_cast<FLOAT>(x.m21),
            static_cast<FLOAT>(x.m22), static_cast<FLOAT>(x.dx), static_cast<FLOAT>(x.dy)};
}

Dc::Dc(DcKind k) : GdiObject(k == DcKind::Memory ? OBJ_MEMDC : (k == DcKind::Metafile ? OBJ_ENHMETADC : OBJ_DC)),
                   kind(k) {
    // A new DC starts with stock objects, so drawing works before anything is selected. The bitmap
    // isn't set here, as only memory DCs get one, in CreateCompatibleDC.
    s.pen = reinterpret_cast<HPEN>(StockHandle(BLACK_PEN));
    s.brush = reinterpret_cast<HBRUSH>(StockHandle(WHITE_BRUSH));
    s.font = reinterpret_cast<HFONT>(StockHandle(SYSTEM_FONT));
    s.palette = reinterpret_cast<HPALETTE>(StockHandle(DEFAULT_PALETTE));
}

Dc::~Dc() {
    // Gives up this DC's count on its bitmap so that another DC can select it; the bitmap itself
    // isn't deleted.
    if (Bitmap* b = BitmapOf(s.bitmap)) --b->selected;
}

Dc* DcFromHandle(HDC h) {
    GdiObject* o = GdiObject::FromHandle(h);
    if (!o) return nullptr;
    // The type is checked before the downcast, because handles of pens, bitmaps and other objects
    // resolve to a GdiObject as well.
    DWORD t = o->Type();
    return (t == OBJ_DC || t == OBJ_MEMDC || t == OBJ_ENHMETADC) ? static_cast<Dc*>(o) : nullptr;
}

// Only a memory DC with a live bitmap has pixels to reach directly. Callers take null as the sign
// to go another way or to fail.
Surface* Dc::Target() {
    if (kind != DcKind::Memory) return nullptr;
    Bitmap* b = BitmapOf(s.bitmap);
    return b ? &b->surf : nullptr;
}

Pen* Dc::CurPen() {
    Pen* p = PenOf(s.pen);
    // The state keeps a handle, not a pointer, so a pen that no longer resolves falls back to the
    // stock pen. CurBrush and CurFont do the same.
    return p ? p : PenOf(reinterpret_cast<HPEN>(StockHandle(BLACK_PEN)));
}
Brush* Dc::CurBrush() {
    Brush* b = BrushOf(s.brush);
    return b ? b : BrushOf(reinterpret_cast<HBRUSH>(StockHandle(WHITE_BRUSH)));
}
Font* Dc::CurFont() {
    Font* f = FontOf(s.font);
    return f ? f : FontOf(reinterpret_cast<HFONT>(StockHandle(SYSTEM_FONT)));
}

Xf Dc::Transform() const {
    Xf page;
    if (s.mapMode == MM_TEXT) {
        // MM_TEXT leaves the extents out and only moves the picture: one unit is one pixel.
        page.dx = s.vpOrg.x - s.winOrg.x;
        page.dy = s.vpOrg.y - s.winOrg.y;
    } else {
        // A window extent of zero can't be divided by, so that axis counts as scale 1.
        double sx = s.winExt.cx ? static_cast<double>(s.vpExt.cx) / s.winExt.cx : 1.0;
        double sy = s.winExt.cy ? static_cast<double>(s.vpExt.cy) / s.winExt.cy : 1.0;
        page.m11 = sx;
        page.m22 = sy;
        // The window origin is scaled before it is subtracted, which puts winOrg exactly on vpOrg.
        // With winExt 1000, vpExt 500, winOrg 100 and vpOrg 0 the offset is -50, and x = 100 lands
        // on 0.
        page.dx = s.vpOrg.x - s.winOrg.x * sx;
        page.dy = s.vpOrg.y - s.winOrg.y * sy;
    }
    // The world transform comes first and the page mapping second, and it takes part only in the
    // advanced mode.
    if (s.graphicsMode == GM_ADVANCED) return s.world.Then(page);
    return page;
}

namespace {
LONG RoundCoord(double v) {
    if (!std::isfinite(v)) return 0;
    // Halves go up for both signs, 2.5 to 3 and -2.5 to -2, unlike std::round, which goes away
    // from zero. The limit of 2^29 leaves room to add or subtract two results within an int.
    v = std::floor(v + 0.5);
    const double lim = 1 << 29;
    return static_cast<LONG>(std::clamp(v, -lim, lim));
}
}  // namespace

POINT Dc::DevPt(int x, int y) const {
    double ox, oy;
    Transform().Apply(x, y, ox, oy);
    return {RoundCoord(ox), RoundCoord(oy)};
}

RECT Dc::DeviceBox() const {
    if (kind == DcKind::Memory) {
        Bitmap* b = BitmapOf(s.bitmap);
        return b ? RECT{0, 0, b->surf.width, b->surf.height} : RECT{0, 0, 0, 0};
    }
    // A metafile has no edges of its own, so its box is the whole range that RoundCoord can
    // return.
    if (kind == DcKind::Metafile) return {-(1 << 29), -(1 << 29), 1 << 29, 1 << 29};
    return {0, 0, devW, devH};
}

bool Dc::ClipContains(int x, int y) const {
    if (!s.clipped) return true;
    for (const RECT& r : s.clip)
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
    return false;
}

// Gives the smallest box round the clip rectangles, cut to the device. A point inside it can still
// lie between the pieces of a clip, which ClipContains settles.
RECT Dc::ClipBounds() const {
    RECT box = DeviceBox();
    if (!s.clipped) return box;
    RECT u{0, 0, 0, 0};
    bool any = false;
    for (const RECT& r : s.clip) {
        // Empty rectangles are skipped, since their coordinates would stretch the union over
        // places they don't cover.
        if (r.left >= r.right || r.top >= r.bottom) continue;
        if (!any) u = r;
        else {
            u.left = std::min(u.left, r.left);
            u.top = std::min(u.top, r.top);
            u.right = std::max(u.right, r.right);
            u.bottom = std::max(u.bottom, r.bottom);
        }
        any = true;
    }
    RECT out{std::max(u.left, box.left), std::max(u.top, box.top), std::min(u.right, box.right),
             std::min(u.bottom, box.bottom)};
    if (!any || out.left >= out.right || out.top >= out.bottom) return {0, 0, 0, 0};
    return out;
}

// ---- shape geometry ----

void AddEllipse(DevPath& p, const Xf& xf, double l, double t, double r, double b) {
    // Four Bezier quarters, starting at the right-hand point, going counter-clockwise on screen.
    const double k = 0.5522847498;
    double cx = (l + r) / 2, cy = (t + b) / 2, rx = (r - l) / 2, ry = (b - t) / 2;
    // Points 0, 3, 6, 9 and 12 lie on the ellipse and the pairs between them are control points;
    // the last point repeats the first.
    double pts[13][2] = {{cx + rx, cy},           {cx + rx, cy - ry * k}, {cx + rx * k, cy - ry},
                         {cx, cy - ry},           {cx - rx * k, cy - ry}, {cx - rx, cy - ry * k},
                         {cx - rx, cy},           {cx - rx, cy + ry * k}, {cx - rx * k, cy + ry},
                         {cx, cy + ry},           {cx + rx * k, cy + ry}, {cx + rx, cy + ry * k},
                         {cx + rx, cy}};
    for (int i = 0; i < 13; ++i) {
        double x, y;
        xf.Apply(pts[i][0], pts[i][1], x, y);
        // Kinds in a DevPath: 0 starts a figure, 1 is the end of a line, 2 is a Bezier point, and
        // 3 marks the point that closes the figure.
        p.push_back({x, y, static_cast<uint8_t>(i == 0 ? 0 : 2)});
    }
    p.back().kind = 3;
}

namespace {

void PushPt(DevPath& p, const Xf& xf, double x, double y, uint8_t kind) {
    double ox, oy;
    xf.Apply(x, y, ox, oy);
    p.push_back({ox, oy, kind});
}

// Arc of the ellipse in (l, t, r, b) from the radial through (x1, y1) to the one
// through (x2, y2), in the given direction; points in logical units, as a
// polyline of enough chords.
void ArcPoints(std::vector<std::pair<double, double>>& out, double l, double t, double r, double b, double x1,
               double y1, double x2, double y2, bool clockwise, double devScale) {
    double cx = (l + r) / 2, cy = (t + b) / 2, rx = std::fabs(r - l) / 2, ry = std::fabs(b - t) / 2;
    // Angles on screen, y down: counter-clockwise means decreasing screen angle.
    double a1 = std::atan2(y1 - cy, x1 - cx), a2 = std::atan2(y2 - cy, x2 - cx);
    // The raw difference can have either sign, so whole turns are added or taken off until it fits
    // the direction. From angle 0 to -pi/2 the counter-clockwise sweep is a quarter turn and the
    // clockwise one three quarters.
    double sweep;
    if (clockwise) {
        sweep = a2 - a1;
        while (sweep <= 0) sweep += 2 * M_PI;
    } else {
        sweep = a2 - a1;
        while (sweep >= 0) sweep -= 2 * M_PI;
    }
    // Equal radials mean the whole ellipse, not an empty arc. The test allows for rounding, which
    // could otherwise leave a sweep close to zero.
    if (std::fabs(a2 - a1) < 1e-12) sweep = clockwise ? 2 * M_PI : -2 * M_PI;
    double rad = std::max(rx, ry) * devScale;
    // The number of chords grows with the square root of the device radius, which keeps their
    // distance from the curve about even. A full circle of radius 100 takes ceil(6.283 * 10 * 1.5)
    // = 95.
    int n = static_cast<int>(std::clamp(std::ceil(std::fabs(sweep) * std::sqrt(std::max(rad, 1.0)) * 1.5), 8.0, 2048.0));
    for (int i = 0; i <= n; ++i) {
        double a = a1 + sweep * i / n;
        out.push_back({cx + rx * std::cos(a), cy + ry * std::sin(a)});
    }
}

// Does nothing without a recorder, so callers needn't test for one.
void Rec(Dc& dc, uint32_t type, const RecBuf& b) {
    if (dc.rec) dc.rec->Emit(type, b);
}

// A single point outside the signed 16-bit range forces the long record for the whole shape.
bool Fits16(const POINT* pts, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (pts[i].x < -32768 || pts[i].x > 32767 || pts[i].y < -32768 || pts[i].y > 32767) return false;
    return true;
}

// Poly records carry bounds, so they are recorded after the shape was measured.
void RecPoly(Dc& dc, uint32_t t32, uint32_t t16, const POINT* pts, size_t n) {
    if (!dc.rec) return;
    RecBuf b;
    // LastBounds belongs to the shape drawn last, so Shape must have run just before this.
    b.rect(dc.rec->LastBounds()).u32(static_cast<uint32_t>(n));
    bool small = Fits16(pts, n);
    for (size_t i = 0; i < n; ++i) {
        // The cast keeps the low 16 bits, so negative values survive: -1 is stored as 0xFFFF.
        if (small) b.u16(static_cast<uint16_t>(pts[i].x)).u16(static_cast<uint16_t>(pts[i].y));
        else b.i32(pts[i].x).i32(pts[i].y);
    }
    b.pad4();
    dc.rec->Emit(small ? t16 : t32, b);
}

void RecPolyPoly(Dc& dc, uint32_t t32, uint32_t t16, const POINT* pts, const DWORD* counts, size_t polys,
                 size_t total) {
    if (!dc.rec) return;
    RecBuf b;
    // The number of figures and the total come first, then the length of each figure, then the
    // points in one run.
    b.rect(dc.rec->LastBounds()).u32(static_cast<uint32_t>(polys)).u32(static_cast<uint32_t>(total));
    for (size_t i = 0; i < polys; ++i) b.u32(counts[i]);
    bool small = Fits16(pts, total);
    for (size_t i = 0; i < total; ++i) {
        if (small) b.u16(static_cast<uint16_t>(pts[i].x)).u16(static_cast<uint16_t>(pts[i].y));
        else b.i32(pts[i].x).i32(pts[i].y);
    }
    b.pad4();
    dc.rec->Emit(small ? t16 : t32, b);
}

// Hands a shape to the current path bracket or the renderer.
void Shape(Dc& dc, const DevPath* fill, const DevPath* outline, bool useBrush, bool usePen) {
    // Clears the bounds of earlier drawing, so that a record written afterwards sees this shape
    // alone.
    if (dc.rec) dc.rec->ResetLast();
    if (dc.inPath) {
        // Only one of the two goes into the path, otherwise the figure would be in it twice.
        // Nothing is drawn until the path is used.
        const DevPath* src = outline ? outline : fill;
        if (src) dc.path.insert(dc.path.end(), src->begin(), src->end());
        return;
    }
    RenderShape(dc, fill, outline, useBrush, usePen);
}

DevPath PolyPath(const Dc& dc, const POINT* pts, size_t n, bool close, bool continueFigure = false) {
    DevPath p;
    Xf xf = dc.Transform();
    for (size_t i = 0; i < n; ++i) {
        // The first point starts a new figure unless the caller is carrying on with an existing
        // one.
        PushPt(p, xf, pts[i].x, pts[i].y, static_cast<uint8_t>(i == 0 && !continueFigure ? 0 : 1));
    }
    if (close && !p.empty()) p.back().kind = 3;
    return p;
}

// GDI rectangles leave out the right and bottom edge in device space unless the
// transform turns them.
void DeviceRect(const Dc& dc, int l, int t, int r, int b, double& dl, double& dt, double& dr, double& db,
                bool& turned) {
    Xf xf = dc.Transform();
    turned = !xf.AxisAligned();
    double x1, y1, x2, y2;
    xf.Apply(l, t, x1, y1);
    xf.Apply(r, b, x2, y2);
    // A mirrored mapping swaps the corners, so min and max put the edges back in order. Only two
    // corners are mapped, so the result is good only while turned is false.
    dl = std::round(std::min(x1, x2));
    dr = std::round(std::max(x1, x2));
    dt = std::round(std::min(y1, y2));
    db = std::round(std::max(y1, y2));
}

}  // namespace

}  // namespace morvalen::gdi

using namespace morvalen::gdi;

HDC CreateCompatibleDC(HDC ref) {
    auto* d = new Dc(DcKind::Memory);
    Dc* r = DcFromHandle(ref);
    // The resolution is taken over from a reference that isn't a memory DC; a null or memory
    // reference leaves the new DC's defaults.
    if (r && r->kind != DcKind::Memory) {
        d->dpiX = r->dpiX;
        d->dpiY = r->dpiY;
    }
    // A fresh memory DC holds a 1 x 1 monochrome bitmap.
    HBITMAP mono = CreateBitmap(1, 1, 1, 1, nullptr);
    d->s.bitmap = mono;
    // The default bitmap is counted as selected, so that the decrement on a later selection or in
    // the destructor balances.
    if (Bitmap* b = BitmapOf(mono)) ++b->selected;
    return d->Handle<HDC>();
}

HDC GetDC(HWND wnd) {
    // One shared DC serves every window and is made on first use. State set on it is still there
    // for the next caller, and ReleaseDC has nothing to undo.
    static Dc* screen = new Dc(DcKind::Info);
    return screen->Handle<HDC>();
}

int ReleaseDC(HWND, HDC) { return 1; }

HDC MorvalenCreateInfoDC(int width, int height, int dpi) {
    // The resolution is a divisor in GetDeviceCaps, so zero must not get in.
    if (width < 1 || height < 1 || dpi < 1) return nullptr;
    auto* d = new Dc(DcKind::Info);
    d->devW = width;
    d->devH = height;
    d->dpiX = d->dpiY = dpi;
    return d->Handle<HDC>();
}

BOOL DeleteDC(HDC h) {
    Dc* d = DcFromHandle(h);
    if (!d) return FALSE;
    if (d->kind == DcKind::Info) {
        // The screen's DC stays; information DCs made by MorvalenCreateInfoDC go.
        if (h != GetDC(nullptr)) delete d;
        return TRUE;
    }
    // The default bitmap of a memory DC belongs to the DC.
    Bitmap* b = BitmapOf(d->s.bitmap);
    bool own = b && b->surf.width == 1 && b->surf.height == 1 && b->selected == 1 && d->saved.empty();
    HBITMAP bh = d->s.bitmap;
    delete d;
    // The bitmap can go only after the DC, whose destructor takes the selection count from 1 to 0.
    if (own && b->selected == 0) DeleteObject(bh);
    return TRUE;
}

int GetDeviceCaps(HDC h, int index) {
    Dc* d = DcFromHandle(h);
    if (!d) return 0;
    int w = d->devW, hgt = d->devH, bpp = d->devBpp;
    // A memory DC is as large and as deep as the bitmap in it, so these answers change with the
    // selection.
    if (d->kind == DcKind::Memory) {
        if (Surface* s = d->Target()) {
            w = s->width;
            hgt = s->height;
            bpp = s->bpp;
        }
    }
    // A metafile has no pixels of its own and answers with the sizes of the reference device,
    // which the recorder keeps.
    if (d->kind == DcKind::Metafile) {
        w = d->rec->refW;
        hgt = d->rec->refH;
    }
    switch (index) {
    case DRIVERVERSION: return 0x4000;
    case TECHNOLOGY:
        return d->kind == DcKind::Print ? DT_RASPRINTER : (d->kind == DcKind::Metafile ? DT_METAFILE : DT_RASDISPLAY);
    // Pixels become millimetres, rounded to nearest: 800 pixels at 96 dpi are 211.67 mm and give
    // 212.
    case HORZSIZE: return d->kind == DcKind::Metafile ? d->rec->refMmW : static_cast<int>(w * 25.4 / d->dpiX + 0.5);
    case VERTSIZE: return d->kind == DcKind::Metafile ? d->rec->refMmH : static_cast<int>(hgt * 25.4 / d->dpiY + 0.5);
    case HORZRES: return w;
    case VERTRES: return hgt;
    case BITSPIXEL: return bpp;
    case PLANES: return 1;
    // Up to 8 bits the count is a power of two, 256 for 8 bits; deeper devices answer -1.
    case NUMCOLORS: return bpp <= 8 ? (1 << bpp) : -1;
    case SIZEPALETTE: return bpp <= 8 ? (1 << bpp) : 0;
    case ASPECTX:
    case ASPECTY: return 36;
    case ASPECTXY: return 51;
    case LOGPIXELSX: return d->dpiX;
    case LOGPIXELSY: return d->dpiY;
    case RASTERCAPS: return RC_BITBLT | RC_BITMAP64 | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT | RC_STRETCHDIB;
    case PHYSICALWIDTH: return d->kind == DcKind::Print ? d->physW : 0;
    case PHYSICALHEIGHT: return d->kind == DcKind::Print ? d->physH : 0;
    case PHYSICALOFFSETX: return d->kind == DcKind::Print ? d->offX : 0;
    case PHYSICALOFFSETY: return d->kind == DcKind::Print ? d->offY : 0;
    default: return 0;
    }
}

BOOL IsPrintingDC(HDC h) {
    Dc* d = DcFromHandle(h);
    // A DC marked as a preview counts as printing too, whatever its kind.
    return d && (d->kind == DcKind::Print || d->preview);
}
void SetPrintPreviewDC(HDC h, BOOL preview) {
    if (Dc* d = DcFromHandle(h)) d->preview = preview != 0;
}
BOOL IsPrintPreviewDC(HDC h) {
    Dc* d = DcFromHandle(h);
    return d && d->preview;
}

namespace {
// Shared by pens, brushes and fonts; slot names the DcState member to change. A null, dead or
// wrongly typed handle returns null and leaves the old object selected.
template <typename H> H SelectGeneric(HDC h, H obj, H DcState::*slot, DWORD type) {
    Dc* d = DcFromHandle(h);
    if (!d || !obj) return nullptr;
    GdiObject* o = AnyObjectOf(obj);
    // Pens come in two types, plain and extended, and both fit the pen slot.
    if (!o || (o->Type() != type && !(type == OBJ_PEN && o->Type() == OBJ_EXTPEN))) return nullptr;
    H old = d->s.*slot;
    if (d->rec) d->rec->Select(*d, obj);
    d->s.*slot = obj;
    return old;
}
}  // namespace

HPEN SelectObject(HDC h, HPEN pen) { return SelectGeneric(h, pen, &DcState::pen, OBJ_PEN); }
HBRUSH SelectObject(HDC h, HBRUSH brush) { return SelectGeneric(h, brush, &DcState::brush, OBJ_BRUSH); }
HFONT SelectObject(HDC h, HFONT font) { return SelectGeneric(h, font, &DcState::font, OBJ_FONT); }

HBITMAP SelectObject(HDC h, HBITMAP bitmap) {
    Dc* d = DcFromHandle(h);
    Bitmap* b = BitmapOf(bitmap);
    if (!d || !b || d->kind != DcKind::Memory) return nullptr;
    if (b->selected > 0 && d->s.bitmap != bitmap) return nullptr;  // a bitmap lives in one DC at a time
    HBITMAP old = d->s.bitmap;
    // The old bitmap is counted down before the new one is counted up, so selecting the bitmap
    // that is already there ends with an unchanged count.
    if (Bitmap* ob = BitmapOf(old)) --ob->selected;
    ++b->selected;
    d->s.bitmap = bitmap;
    // Saved states keep their own bitmap handles; drop the clip, which no longer fits.
    d->s.clipped = false;
    d->s.clip.clear();
    return old;
}

HGDIOBJ SelectObject(HDC h, HGDIOBJ obj) {
    GdiObject* o = AnyObjectOf(obj);
    if (!o) return nullptr;
    switch (o->Type()) {
    case OBJ_PEN:
    case OBJ_EXTPEN: return reinterpret_cast<HGDIOBJ>(SelectObject(h, reinterpret_cast<HPEN>(obj)));
    case OBJ_BRUSH: return reinterpret_cast<HGDIOBJ>(SelectObject(h, reinterpret_cast<HBRUSH>(obj)));
    case OBJ_FONT: return reinterpret_cast<HGDIOBJ>(SelectObject(h, reinterpret_cast<HFONT>(obj)));
    case OBJ_BITMAP: return reinterpret_cast<HGDIOBJ>(SelectObject(h, reinterpret_cast<HBITMAP>(obj)));
    // A region becomes the clip, and the result is its complexity code dressed as a handle, so it
    // must not be selected back or deleted.
    case OBJ_REGION: {
        int r = SelectClipRgn(h, reinterpret_cast<HRGN>(obj));
        return reinterpret_cast<HGDIOBJ>(static_cast<intptr_t>(r));
    }
    default: return nullptr;
    }
}

// The background flag makes no difference here.
HPALETTE SelectPalette(HDC h, HPALETTE pal, BOOL) {
    Dc* d = DcFromHandle(h);
    if (!d || !PaletteOf(pal)) return nullptr;
    HPALETTE old = d->s.palette;
    d->s.palette = pal;
    return old;
}

UINT RealizePalette(HDC h) {
    Dc* d = DcFromHandle(h);
    Palette* p = d ? PaletteOf(d->s.palette) : nullptr;
    // Reports the palette's full size; no entries are mapped.
    return p ? static_cast<UINT>(p->entries.size()) : GDI_ERROR;
}

HGDIOBJ GetCurrentObject(HDC h, UINT type) {
    Dc* d = DcFromHandle(h);
    if (!d) return nullptr;
    switch (type) {
    case OBJ_PEN: return reinterpret_cast<HGDIOBJ>(d->s.pen);
    case OBJ_BRUSH: return reinterpret_cast<HGDIOBJ>(d->s.brush);
    case OBJ_FONT: return reinterpret_cast<HGDIOBJ>(d->s.font);
    case OBJ_BITMAP: return reinterpret_cast<HGDIOBJ>(d->s.bitmap);
    case OBJ_PAL: return reinterpret_cast<HGDIOBJ>(d->s.palette);
    default: return nullptr;
    }
}

int SaveDC(HDC h) {
    Dc* d = DcFromHandle(h);
    if (!d) return 0;
    Rec(*d, EMR_SAVEDC, RecBuf{});
    // The whole state is copied, bitmap handle included, without raising the bitmap's selection
    // count. The level returned counts from 1 and is what RestoreDC accepts.
    d->saved.push_back(d->s);
    return static_cast<int>(d->saved.size());
}

BOOL RestoreDC(HDC h, int which) {
    Dc* d = DcFromHandle(h);
    if (!d) return FALSE;
    int n = static_cast<int>(d->saved.size());
    // A negative number counts back from the newest: with three saved states, -1 is level 3 and -3
    // is level 1. A positive number is the level itself, and zero fails the range test.
    int target = which < 0 ? n + which + 1 : which;  // level to return to (1-based)
    if (target < 1 || target > n) return FALSE;
    // The record holds the relative form: going to level 1 of 3 is written as 1 - 3 - 1 = -3.
    Rec(*d, EMR_RESTOREDC, RecBuf().i32(which < 0 ? which : target - n - 1));
    HBITMAP before = d->s.bitmap;
    d->s = d->saved[static_cast<size_t>(target - 1)];
    // The restored level is dropped together with the newer ones, so a saved state can be used
    // once.
    d->saved.resize(static_cast<size_t>(target - 1));
    if (before != d->s.bitmap) {
        Bitmap* nb = BitmapOf(d->s.bitmap);
        // The saved bitmap returns only if it still exists and no DC holds it; otherwise the
        // current one stays, so that a bitmap isn't in two DCs at once. The counts are moved here
        // because SaveDC didn't touch them.
        if (nb && (nb->selected == 0)) {
            if (Bitmap* ob = BitmapOf(before)) --ob->selected;
            ++nb->selected;
        } else {
            d->s.bitmap = before;
        }
    }
    return TRUE;
}

// Makes a setter that stores the value without a range check, records it and returns the old one,
// or 0 for a bad handle.
#define MORVALEN_SETTER(name, field, type, rec)               \
    type name(HDC h, type v) {                                \
        Dc* d = DcFromHandle(h);                              \
        if (!d) return 0;                                     \
        type old = static_cast<type>(d->s.field);             \
        d->s.field = v;                                       \
        Rec(*d, rec, RecBuf().u32(static_cast<uint32_t>(v))); \
        return old;                                           \
    }
MORVALEN_SETTER(SetTextAlign, textAlign, UINT, EMR_SETTEXTALIGN)

COLORREF SetTextColor(HDC h, COLORREF c) {
    Dc* d = DcFromHandle(h);
    if (!d) return CLR_INVALID;
    COLORREF old = d->s.text;
    // Keeps red, green and blue and drops the top byte, as SetBkColor does too. A stored colour
    // can therefore never be mistaken for CLR_INVALID.
    d->s.text = c & 0xFFFFFF;
    Rec(*d, EMR_SETTEXTCOLOR, RecBuf().u32(d->s.text));
    return old;
}
COLORREF GetTextColor(HDC h) {
    Dc* d = DcFromHandle(h);
    return d ? d->s.text : CLR_INVALID;
}
COLORREF SetBkColor(HDC h, COLORREF c) {
    Dc* d = DcFromHandle(h);
    if (!d) return CLR_INVALID;
    COLORREF old = d->s.bk;
    d->s.bk = c & 0xFFFFFF;
    Rec(*d, EMR_SETBKCOLOR, RecBuf().u32(d->s.bk));
    return old;
}
COLORREF GetBkColor(HDC h) {
    Dc* d = DcFromHandle(h);
    return d ? d->s.bk : CLR_INVALID;
}

namespace {
int SetInt(HDC h, int DcState::*field, int v, int lo, int hi, uint32_t rec) {
    Dc* d = DcFromHandle(h);
    // Both limits are inclusive. A value outside them returns 0 and touches neither the state nor
    // the recording.
    if (!d || v < lo || v > hi) return 0;
    int old = d->s.*field;
    d->s.*field = v;
    Rec(*d, rec, RecBuf().u32(static_cast<uint32_t>(v)));
    return old;
}
int GetInt(HDC h, int DcState::*field) {
    Dc* d = DcFromHandle(h);
    return d ? d->s.*field : 0;
}
}  // namespace

int SetBkMode(HDC h, int m) { return SetInt(h, &DcState::bkMode, m, TRANSPARENT, OPAQUE, EMR_SETBKMODE); }
int GetBkMode(HDC h) { return GetInt(h, &DcState::bkMode); }
UINT GetTextAlign(HDC h) {
    Dc* d = DcFromHandle(h);
    return d ? d->s.textAlign : GDI_ERROR;
}
int SetROP2(HDC h, int r) { return SetInt(h, &DcState::rop2, r, R2_BLACK, R2_WHITE, EMR_SETROP2); }
int GetROP2(HDC h) { return GetInt(h, &DcState::rop2); }
int SetPolyFillMode(HDC h, int m) { return SetInt(h, &DcState::fillMode, m, ALTERNATE, WINDING, EMR_SETPOLYFILLMODE); }
int GetPolyFillMode(HDC h) { return GetInt(h, &DcState::fillMode); }
int SetStretchBltMode(HDC h, int m) {
    return SetInt(h, &DcState::stretchMode, m, BLACKONWHITE, HALFTONE, EMR_SETSTRETCHBLTMODE);
}
int GetStretchBltMode(HDC h) { return GetInt(h, &DcState::stretchMode); }
int SetArcDirection(HDC h, int dir) {
    return SetInt(h, &DcState::arcDir, dir, AD_COUNTERCLOCKWISE, AD_CLOCKWISE, EMR_SETARCDIRECTION);
}

BOOL SetBrushOrgEx(HDC h, int x, int y, LPPOINT old) {
    Dc* d = DcFromHandle(h);
    if (!d) return FALSE;
    if (old) *old = d->s.brushOrg;
    d->s.brushOrg = {x, y};
    Rec(*d, EMR_SETBRUSHORGEX, RecBuf().i32(x).i32(y));
    return TRUE;
}

int SetMapMode(HDC h, int mode) {
    Dc* d = DcFromHandle(h);
    if (!d || mode < MM_TEXT || mode > MM_ANISOTROPIC) return 0;
    int old = d->s.mapMode;
    d->s.mapMode = mode;
    Rec(*d, EMR_SETMAPMODE, RecBuf().u32(static_cast<uint32_t>(mode)));
    int hres = GetDeviceCaps(h, HORZRES), vres = GetDeviceCaps(h, VERTRES);
    // A very small device can round to 0 mm; at least 1 keeps the window extent from becoming
    // zero.
    int hmm = std::max(1, GetDeviceCaps(h, HORZSIZE)), vmm = std::max(1, GetDeviceCaps(h, VERTSIZE));
    auto metric = [&](double perMm) {
        // The window spans the device's size in the chosen unit and the viewport its pixels, with
        // y negated so that it grows upward. For 800 pixels and 212 mm, MM_LOMETRIC maps 2120
        // units to 800 pixels.
        d->s.winExt = {static_cast<LONG>(hmm * perMm), static_cast<LONG>(vmm * perMm)};
        d->s.vpExt = {hres, -vres};
    };
    switch (mode) {
    case MM_TEXT: d->s.winExt = d->s.vpExt = {1, 1}; break;
    case MM_LOMETRIC: metric(10); break;
    case MM_HIMETRIC: metric(100); break;
    case MM_LOENGLISH: metric(100 / 25.4); break;
    case MM_HIENGLISH: metric(1000 / 25.4); break;
    case MM_TWIPS: metric(1440 / 25.4); break;
    // Isotropic mapping starts from tenths of a millimetre until the caller sets extents, while
    // MM_ANISOTROPIC falls to the default and keeps the extents it finds.
    case MM_ISOTROPIC: metric(10); break;
    default: break;
    }
    return old;
}
int GetMapMode(HDC h) { return GetInt(h, &DcState::mapMode); }

namespace {
BOOL SetPointField(HDC h, POINT DcState::*f, int x, int y, LPPOINT old, uint32_t rec) {
    Dc* d = DcFromHandle(h);
    if (!d) return FALSE;
    if (old) *old = d->s.*f;
    d->s.*f = {x, y};
    Rec(*d, rec, RecBuf().i32(x).i32(y));
    return TRUE;
}
void AdjustIsotropic(Dc& d) {
    if (d.s.mapMode != MM_ISOTROPIC || !d.s.winExt.cx || !d.s.winExt.cy) return;
    double sx = std::fabs(static_cast<double>(d.s.vpExt.cx) / d.s.winExt.cx);
    double sy = std::fabs(static_cast<double>(d.s.vpExt.cy) / d.s.winExt.cy);
    // The axis with the larger scale is shrunk, so the picture stays within the viewport asked
    // for. A window of 100 x 100 with a viewport of 200 x 100 ends with a viewport of 100 x 100.
    if (sx > sy) {
        LONG v = static_cast<LONG>(std::lround(d.s.vpExt.cx * sy / sx));
        // An extent rounded to zero would collapse the axis, so it becomes 1 with the old sign,
        // which keeps the axis direction.
        d.s.vpExt.cx = v ? v : (d.s.vpExt.cx < 0 ? -1 : 1);
    } else if (sy > sx) {
        LONG v = static_cast<LONG>(std::lround(d.s.vpExt.cy * sx / sy));
        d.s.vpExt.cy = v ? v : (d.s.vpExt.cy < 0 ? -1 : 1);
    }
}
BOOL SetExtField(HDC h, SIZE DcState::*f, int x, int y, LPSIZE old, uint32_t rec) {
    Dc* d = DcFromHandle(h);
    if (!d) return FALSE;
    if (old) *old = d->s.*f;
    // The other mapping modes fix their own extents, so the request is ignored but still reported
    // as a success.
    if (d->s.mapMode != MM_ISOTROPIC && d->s.mapMode != MM_ANISOTROPIC) return TRUE;
    if (x == 0 || y == 0) return FALSE;
    d->s.*f = {x, y};
    Rec(*d, rec, RecBuf().i32(x).i32(y));
    // Runs after a change of either extent, since both enter the scale.
    AdjustIsotropic(*d);
    return TRUE;
}
}  // namespace

BOOL SetWindowOrgEx(HDC h, int x, int y, LPPOINT old) {
    return SetPointField(h, &DcState::winOrg, x, y, old, EMR_SETWINDOWORGEX);
}
BOOL SetViewportOrgEx(HDC h, int x, int y, LPPOINT old) {
    return SetPointField(h, &DcState::vpOrg, x, y, old, EMR_SETVIEWPORTORGEX);
}
BOOL SetWindowExtEx(HDC h, int x, int y, LPSIZE old) {
    return SetExtField(h, &DcState::winExt, x, y, old, EMR_SETWINDOWEXTEX);
}
BOOL SetViewportExtEx(HDC h, int x, int y, LPSIZE old) {
    return SetExtField(h, &DcState::vpExt, x, y, old, EMR_SETVIEWPORTEXTEX);
}
BOOL OffsetViewportOrgEx(HDC h, int dx, int dy, LPPOINT old) {
    Dc* d = DcFromHandle(h);
    // Goes through the setter, so a metafile gets the resulting absolute origin and not the
    // offset.
    return d ? SetViewportOrgEx(h, d->s.vpOrg.x + dx, d->s.vpOrg.y + dy, old) : FALSE;
}
BOOL OffsetWindowOrgEx(HDC h, int dx, int dy, LPPOINT old) {
    Dc* d = DcFromHandle(h);
    return d ? SetWindowOrgEx(h, d->s.winOrg.x + dx, d->s.winOrg.y + dy, old) : FALSE;
}
BOOL GetWindowOrgEx(HDC h, LPPOINT p) {
    Dc* d = DcFromHandle(h);
    if (!d || !p) return FALSE;
    *p = d->s.winOrg;
    return TRUE;
}
BOOL GetViewportOrgEx(HDC h, LPPOINT p) {
    Dc* d = DcFromHandle(h);
    if (!d || !p) return FALSE;
    *p = d->s.vpOrg;
    return TRUE;
}
BOOL GetWindowExtEx(HDC h, LPSIZE s) {
    Dc* d = DcFromHandle(h);
    if (!d || !s) return FALSE;
    *s = d->s.winExt;
    return TRUE;
}
BOOL GetViewportExtEx(HDC h, LPSIZE s) {
    Dc* d = DcFromHandle(h);
    if (!d || !s) return FALSE;
    *s = d->s.vpExt;
    return TRUE;
}

int SetGraphicsMode(HDC h, int mode) {
    Dc* d = DcFromHandle(h);
    if (!d || (mode != GM_COMPATIBLE && mode != GM_ADVANCED)) return 0;
    int old = d->s.graphicsMode;
    // Going back to the compatible mode needs the identity transform.
    if (mode == GM_COMPATIBLE && (d->s.world.m11 != 1 || d->s.world.m12 != 0 || d->s.world.m21 != 0 ||
                                  d->s.world.m22 != 1 || d->s.world.dx != 0 || d->s.world.dy != 0))
        return 0;
    d->s.graphicsMode = mode;
    return old;
}
int GetGraphicsMode(HDC h) { return GetInt(h, &DcState::graphicsMode); }

namespace {
bool FiniteXform(const XFORM& x) {
    return std::isfinite(x.eM11) && std::isfinite(x.eM12) && std::isfinite(x.eM21) && std::isfinite(x.eM22) &&
           std::isfinite(x.eDx) && std::isfinite(x.eDy);
}
RecBuf XformBuf(const XFORM& x) {
    RecBuf b;
    b.f32(x.eM11).f32(x.eM12).f32(x.eM21).f32(x.eM22).f32(x.eDx).f32(x.eDy);
    return b;
}
}  // namespace

BOOL SetWorldTransform(HDC h, const XFORM* xf) {
    Dc* d = DcFromHandle(h);
    if (!d || !xf || d->s.graphicsMode != GM_ADVANCED || !FiniteXform(*xf)) return FALSE;
    Xf nx = FromXFORM(*xf), inv;
    // The inverse itself isn't kept. DPtoLP and GetClipBox need one to exist, so a transform
    // without it is refused before the state changes.
    if (!nx.Invert(inv)) return FALSE;
    d->s.world = nx;
    Rec(*d, EMR_SETWORLDTRANSFORM, XformBuf(*xf));
    return TRUE;
}

BOOL ModifyWorldTransform(HDC h, const XFORM* xf, DWORD mode) {
    Dc* d = DcFromHandle(h);
    if (!d || d->s.graphicsMode != GM_ADVANCED) return FALSE;
    XFORM x = xf ? *xf : XFORM{1, 0, 0, 1, 0, 0};
    if (!FiniteXform(x)) return FALSE;
    Xf m = FromXFORM(x), r, inv;
    switch (mode) {
    case MWT_IDENTITY: r = Xf{}; break;
    // Left multiplication applies the new transform before the current one, right multiplication
    // after it.
    case MWT_LEFTMULTIPLY: r = m.Then(d->s.world); break;
    case MWT_RIGHTMULTIPLY: r = d->s.world.Then(m); break;
    case MWT_SET: r = m; break;
    default: return FALSE;
    }
    // The product is tested and not just the new factor, because two small but usable scales can
    // multiply to one that can't be inverted.
    if (!r.Invert(inv)) return FALSE;
    d->s.world = r;
    if (d->rec) {
        RecBuf b = XformBuf(x);
        // The record holds the factor and the mode, not the product, so playback repeats the same
        // step on its own world transform.
        b.u32(mode);
        d->rec->Emit(EMR_MODIFYWORLDTRANSFORM, b);
    }
    return TRUE;
}

BOOL GetWorldTransform(HDC h, XFORM* xf) {
    Dc* d = DcFromHandle(h);
    if (!d || !xf) return FALSE;
    *xf = ToXFORM(d->s.world);
    return TRUE;
}

BOOL LPtoDP(HDC h, LPPOINT pts, int count) {
    Dc* d = DcFromHandle(h);
    if (!d || (!pts && count > 0)) return FALSE;
    for (int i = 0; i < count; ++i) pts[i] = d->DevPt(pts[i].x, pts[i].y);
    return TRUE;
}

BOOL DPtoLP(HDC h, LPPOINT pts, int count) {
    Dc* d = DcFromHandle(h);
    Xf inv;
    // These checks come before the loop, so a failed call leaves the points untouched.
    if (!d || (!pts && count > 0) || !d->Transform().Invert(inv)) return FALSE;
    for (int i = 0; i < count; ++i) {
        double x, y;
        inv.Apply(pts[i].x, pts[i].y, x, y);
        pts[i] = {Lim(std::round(x)), Lim(std::round(y))};
    }
    return TRUE;
}

// ---- clipping ----

namespace {
int ClipKind(const Dc& d) {
    // Having no clip counts as one simple region. Empty rectangles aren't counted, so a clip made
    // only of them is a null region.
    if (!d.s.clipped) return SIMPLEREGION;
    size_t n = 0;
    for (const RECT& r : d.s.clip)
        if (r.left < r.right && r.top < r.bottom) ++n;
    return n == 0 ? NULLREGION : (n == 1 ? SIMPLEREGION : COMPLEXREGION);
}
}  // namespace

int SelectClipRgn(HDC h, HRGN rgn) {
    Dc* d = DcFromHandle(h);
    if (!d) return ERROR;
    if (!rgn) {
        d->s.clipped = false;
        d->s.clip.clear();
        // Zero bytes of region data together with RGN_COPY stand for removing the clip.
        if (d->rec) d->rec->Emit(EMR_EXTSELECTCLIPRGN, RecBuf().u32(0).u32(RGN_COPY));
        return SIMPLEREGION;
    }
    Region* r = RegionFromHandle(rgn);
    if (!r) return ERROR;
    d->s.clipped = true;
    // The rectangles are copied and taken as device units, so the caller may change or delete the
    // region afterwards.
    d->s.clip = r->Rects();
    if (d->rec) {
        RecBuf b;
        const auto& rects = r->Rects();
        RECT box = r->Box();
        // The size is a 32 byte header plus 16 bytes for each rectangle, 80 for three. The header
        // that follows repeats its own length and gives the size of the rectangles alone.
        b.u32(static_cast<uint32_t>(32 + 16 * rects.size())).u32(RGN_COPY);
        b.u32(32).u32(RDH_RECTANGLES).u32(static_cast<uint32_t>(rects.size()))
            .u32(static_cast<uint32_t>(16 * rects.size())).rect(box);
        for (const RECT& x : rects) b.rect(x);
        d->rec->Emit(EMR_EXTSELECTCLIPRGN, b);
    }
    return ClipKind(*d);
}

namespace {
RECT LogicalToDeviceBox(const Dc& d, int l, int t, int r, int b) {
    Xf xf = d.Transform();
    double xs[4], ys[4];
    xf.Apply(l, t, xs[0], ys[0]);
    xf.Apply(r, t, xs[1], ys[1]);
    xf.Apply(r, b, xs[2], ys[2]);
    xf.Apply(l, b, xs[3], ys[3]);
    // Under a rotation any of the four corners can be the outermost, so the box is taken over all
    // of them.
    double x0 = *std::min_element(xs, xs + 4), x1 = *std::max_element(xs, xs + 4);
    double y0 = *std::min_element(ys, ys + 4), y1 = *std::max_element(ys, ys + 4);
    return {RoundCoord(x0), RoundCoord(y0), RoundCoord(x1), RoundCoord(y1)};
}
}  // namespace

int IntersectClipRect(HDC h, int l, int t, int r, int b) {
    Dc* d = DcFromHandle(h);
    if (!d) return ERROR;
    Rec(*d, EMR_INTERSECTCLIPRECT, RecBuf().rect({l, t, r, b}));
    RECT dr = LogicalToDeviceBox(*d, l, t, r, b);
    if (!d->s.clipped) {
        d->s.clipped = true;
        // The rectangle isn't cut to the device here; ClipBounds does that when it is asked.
        d->s.clip = {dr};
    } else {
        std::vector<RECT> out;
        for (const RECT& c : d->s.clip) {
            RECT x{std::max(c.left, dr.left), std::max(c.top, dr.top), std::min(c.right, dr.right),
                   std::min(c.bottom, dr.bottom)};
            if (x.left < x.right && x.top < x.bottom) out.push_back(x);
        }
        // If no piece overlaps, the list ends empty while clipped stays true, which shuts out
        // every point instead of letting every point through.
        d->s.clip = std::move(out);
    }
    return ClipKind(*d);
}

int ExcludeClipRect(HDC h, int l, int t, int r, int b) {
    Dc* d = DcFromHandle(h);
    if (!d) return ERROR;
    Rec(*d, EMR_EXCLUDECLIPRECT, RecBuf().rect({l, t, r, b}));
    RECT dr = LogicalToDeviceBox(*d, l, t, r, b);
    // Without a clip, the whole device box is the area to cut from.
    std::vector<RECT> in = d->s.clipped ? d->s.clip : std::vector<RECT>{d->DeviceBox()};
    std::vector<RECT> out;
    for (const RECT& c : in) {
        RECT x{std::max(c.left, dr.left), std::max(c.top, dr.top), std::min(c.right, dr.right),
               std::min(c.bottom, dr.bottom)};
        if (x.left >= x.right || x.top >= x.bottom) {
            out.push_back(c);
            continue;
        }
        // Up to four pieces of c are left round the hole: full-width bands above and below, and
        // side pieces only as high as the hole, so that none overlap. A 10 x 10 box with a hole
        // from 3 to 6 leaves rows 0 to 3, two sides in rows 3 to 6, and rows 6 to 10.
        if (c.top < x.top) out.push_back({c.left, c.top, c.right, x.top});
        if (c.left < x.left) out.push_back({c.left, x.top, x.left, x.bottom});
        if (x.right < c.right) out.push_back({x.right, x.top, c.right, x.bottom});
        if (x.bottom < c.bottom) out.push_back({c.left, x.bottom, c.right, c.bottom});
    }
    d->s.clipped = true;
    d->s.clip = std::move(out);
    return ClipKind(*d);
}

int GetClipRgn(HDC h, HRGN rgn) {
    Dc* d = DcFromHandle(h);
    Region* r = RegionFromHandle(rgn);
    if (!d || !r) return -1;
    // 0 means that there is no clip and leaves the caller's region as it was; 1 means that it was
    // filled, in device units.
    if (!d->s.clipped) return 0;
    return r->SetRects(d->s.clip.data(), d->s.clip.size()) ? 1 : -1;
}

int GetClipBox(HDC h, LPRECT r) {
    Dc* d = DcFromHandle(h);
    if (!d || !r) return ERROR;
    RECT box = d->ClipBounds();
    Xf inv;
    if (!d->Transform().Invert(inv)) return ERROR;
    double x0, y0, x1, y1;
    // The bounds are device units and go back through the inverse transform; min and max then put
    // the edges in order where an axis is mirrored.
    inv.Apply(box.left, box.top, x0, y0);
    inv.Apply(box.right, box.bottom, x1, y1);
    *r = {Lim(std::round(std::min(x0, x1))), Lim(std::round(std::min(y0, y1))), Lim(std::round(std::max(x0, x1))),
          Lim(std::round(std::max(y0, y1)))};
    return ClipKind(*d);
}

// ---- lines and shapes ----

BOOL MoveToEx(HDC h, int x, int y, LPPOINT old) {
    Dc* d = DcFromHandle(h);
    if (!d) return FALSE;
    if (old) *old = d->s.cur;
    d->s.cur = {x, y};
    Rec(*d, EMR_MOVETOEX, RecBuf().i32(x).i32(y));
    // Inside a bracket, a move also starts a new figure in the path.
    if (d->inPath) {
        double ox, oy;
        d->Dev(x, y, ox, oy);
        d->path.push_back({ox, oy, 0});
    }
    return TRUE;
}

BOOL GetCurrentPositionEx(HDC h, LPPOINT p) {
    Dc* d = DcFromHandle(h);
    if (!d || !p) return FALSE;
    *p = d->s.cur;
    return TRUE;
}

BOOL LineTo(HDC h, int x, int y) {
    Dc* d = DcFromHandle(h);
    if (!d) return FALSE;
    POINT pts[2] = {d->s.cur, {x, y}};
    if (d->rec) d->rec->EmitPoint(EMR_LINETO, x, y);
    if (d->inPath) {
        double ox, oy;
        d->Dev(x, y, ox, oy);
        // A path can't begin with the end of a line, so the current position goes in first as the
        // start of the figure.
        if (d->path.empty()) {
            double sx, sy;
            d->Dev(pts[0].x, pts[0].y, sx, sy);
            d->path.push_back({sx, sy, 0});
        }
        d->path.push_back({ox, oy, 1});
    } else {
        // The same points PolyPath gives, in a path the DC keeps, so that a
        // run of LineTo calls allocates nothing.
        Xf xf = d->Transform();
        DevPath& p = d->segment;
        p.resize(2);
        xf.Apply(pts[0].x, pts[0].y, p[0].x, p[0].y);
        xf.Apply(pts[1].x, pts[1].y, p[1].x, p[1].y);
        p[0].kind = 0;
        p[1].kind = 1;
        Shape(*d, nullptr, &p, false, true);
    }
    d->s.cur = {x, y};
    return TRUE;
}

BOOL Polyline(HDC h, const POINT* pts, int count) {
    Dc* d = DcFromHandle(h);
    if (!d || !pts || count < 2) return FALSE;
    DevPath p = PolyPath(*d, pts, static_cast<size_t>(count), false);
    Shape(*d, nullptr, &p, false, true);
    RecPoly(*d, EMR_POLYLINE, EMR_POLYLINE16, pts, static_cast<size_t>(count));
    return TRUE;
}

BOOL PolylineTo(HDC h, const POINT* pts, DWORD count) {
    Dc* d = DcFromHandle(h);
    if (!d || !pts || count < 1) return FALSE;
    // The line starts at the current position, which isn't among the caller's points.
    std::vector<POINT> all{d->s.cur};
    all.insert(all.end(), pts, pts + count);
    DevPath p = PolyPath(*d, all.data(), all.size(), false);
    // A path under way already has its starting point. Without the extra start the new lines carry
    // on the same figure instead of opening another.
    if (d->inPath && !d->path.empty()) p.erase(p.begin());
    Shape(*d, nullptr, &p, false, true);
    // Only the caller's points are recorded, since playback keeps a current position of its own.
    RecPoly(*d, EMR_POLYLINETO, EMR_POLYLINETO16, pts, count);
    d->s.cur = pts[count - 1];
    return TRUE;
}

BOOL Polygon(HDC h, const POINT* pts, int count) {
    Dc* d = DcFromHandle(h);
    if (!d || !pts || count < 2) return FALSE;
    DevPath p = PolyPath(*d, pts, static_cast<size_t>(count), true);
    Shape(*d, &p, &p, true, true);
    RecPoly(*d, EMR_POLYGON, EMR_POLYGON16, pts, static_cast<size_t>(count));
    return TRUE;
}

BOOL PolyPolygon(HDC h, const POINT* pts, const INT* counts, int polys) {
    Dc* d = DcFromHandle(h);
    if (!d || !pts || !counts || polys < 1) return FALSE;
    DevPath p;
    size_t total = 0;
    std::vector<DWORD> cnt;
    for (int i = 0; i < polys; ++i) {
        // The polygons are gathered first and go out in a single Shape call, so a bad count
        // returns before anything is drawn or recorded. One call also lets the fill mode act where
        // polygons overlap.
        if (counts[i] < 2) return FALSE;
        DevPath q = PolyPath(*d, pts + total, static_cast<size_t>(counts[i]), true);
        p.insert(p.end(), q.begin(), q.end());
        total += static_cast<size_t>(counts[i]);
        cnt.push_back(static_cast<DWORD>(counts[i]));
    }
    Shape(*d, &p, &p, true, true);
    RecPolyPoly(*d, EMR_POLYPOLYGON, EMR_POLYPOLYGON16, pts, cnt.data(), cnt.size(), total);
    return TRUE;
}

BOOL PolyPolyline(HDC h, const POINT* pts, const DWORD* counts, DWORD polys) {
    Dc* d = DcFromHandle(h);
    if (!d || !pts || !counts || polys < 1) return FALSE;
    DevPath p;
    size_t total = 0;
    for (DWORD i = 0; i < polys; ++i) {
        if (counts[i] < 2) return FALSE;
        // pts is one run of points and total is where the current line begins in it: counts of 3
        // and 2 give starts of 0 and 3.
        DevPath q = PolyPath(*d, pts + total, counts[i], false);
        p.insert(p.end(), q.begin(), q.end());
        total += counts[i];
    }
    Shape(*d, nullptr, &p, false, true);
    RecPolyPoly(*d, EMR_POLYPOLYLINE, EMR_POLYPOLYLINE16, pts, counts, polys, total);
    return TRUE;
}

namespace {
// With fromCurrent the curve starts at the current position and pts holds only Bezier points;
// otherwise pts[0] is the start. The points after the start come in threes, two controls and an
// end.
DevPath BezierPath(const Dc& d, const POINT* pts, size_t n, bool fromCurrent) {
    DevPath p;
    Xf xf = d.Transform();
    size_t i = 0;
    if (fromCurrent) {
        PushPt(p, xf, d.s.cur.x, d.s.cur.y, 0);
    } else {
        PushPt(p, xf, pts[0].x, pts[0].y, 0);
        i = 1;
    }
    for (; i < n; ++i) PushPt(p, xf, pts[i].x, pts[i].y, 2);
    return p;
}
}  // namespace

BOOL PolyBezier(HDC h, const POINT* pts, DWORD count) {
    Dc* d = DcFromHandle(h);
    // One start plus three points for each curve makes 4, 7, 10 and so on. The test against 4
    // comes first, so count - 1 can't wrap round at zero.
    if (!d || !pts || count < 4 || (count - 1) % 3 != 0) return FALSE;
    DevPath p = BezierPath(*d, pts, count, false);
    Shape(*d, nullptr, &p, false, true);
    RecPoly(*d, EMR_POLYBEZIER, EMR_POLYBEZIER16, pts, count);
    return TRUE;
}

BOOL PolyBezierTo(HDC h, const POINT* pts, DWORD count) {
    Dc* d = DcFromHandle(h);
    // The current position serves as the start, so the count is a plain multiple of three.
    if (!d || !pts || count < 3 || count % 3 != 0) return FALSE;
    DevPath p = BezierPath(*d, pts, count, true);
    if (d->inPath && !d->path.empty()) p.erase(p.begin());
    Shape(*d, nullptr, &p, false, true);
    RecPoly(*d, EMR_POLYBEZIERTO, EMR_POLYBEZIERTO16, pts, count);
    d->s.cur = pts[count - 1];
    return TRUE;
}

BOOL Rectangle(HDC h, int l, int t, int r, int b) {
    Dc* d = DcFromHandle(h);
    if (!d) return FALSE;
    DevPath fill, line;
    bool turned;
    double dl, dt, dr, db;
    DeviceRect(*d, l, t, r, b, dl, dt, dr, db, turned);
    if (turned) {
        // A turned rectangle no longer follows pixel rows and columns, so it is drawn as a polygon
        // through its four mapped corners.
        POINT pts[4] = {{l, t}, {r, t}, {r, b}, {l, b}};
        fill = PolyPath(*d, pts, 4, true);
        line = fill;
    } else {
        bool noPen = d->CurPen()->Kind() == PS_NULL;
        // The outline runs through the last pixel inside; without a pen the
        // fill also stops one pixel short of the right and bottom.
        double fr = dr - 1, fb = db - 1;
        fill = {{dl, dt, 0}, {fr, dt, 1}, {fr, fb, 1}, {dl, fb, 3}};
        // With a pen the fill reaches the full edges. For device edges 0 and 10 the outline runs
        // to 9 and the fill to 10; with a null pen the fill ends at 9.
        if (!noPen) fill = {{dl, dt, 0}, {dr, dt, 1}, {dr, db, 1}, {dl, db, 3}};
        line = {{dl, dt, 0}, {fr, dt, 1}, {fr, fb, 1}, {dl, fb, 1}, {dl, dt, 1}};
        // A path gets the box's full edges as a closed figure. Shape stores the outline in a
        // bracket, so line is the one to change.
        if (d->inPath) line = {{dl, dt, 0}, {dr, dt, 1}, {dr, db, 1}, {dl, db, 3}};
    }
    Shape(*d, &fill, &line, true, true);
    Rec(*d, EMR_RECTANGLE, RecBuf().rect({l, t, r, b}));
    return TRUE;
}

BOOL Ellipse(HDC h, int l, int t, int r, int b) {
    Dc* d = DcFromHandle(h);
    if (!d) return FALSE;
    Xf xf = d->Transform();
    DevPath fill, line;
    if (xf.AxisAligned()) {
        // Outline through pixel centres of the box less its right and bottom edge.
        double dl, dt, dr, db;
        bool turned;
        DeviceRect(*d, l, t, r, b, dl, dt, dr, db, turned);
        // DeviceRect has already mapped the box, so the identity transform is passed to keep it
        // from being mapped twice.
        AddEllipse(line, Xf{}, dl, dt, dr - 1, db - 1);
        AddEllipse(fill, Xf{}, dl, dt, dr, db);
    } else {
        AddEllipse(line, xf, l, t, r, b);
        fill = line;
    }
    Shape(*d, &fill, &line, true, true);
    Rec(*d, EMR_ELLIPSE, RecBuf().rect({l, t, r, b}));
    return TRUE;
}

BOOL RoundRect(HDC h, int l, int t, int r, int b, int w, int ht) {
    Dc* d = DcFromHandle(h);
    if (!d) return FALSE;
    // The corner sizes below need a width and a height that aren't negative.
    if (r < l) std::swap(l, r);
    if (b < t) std::swap(t, b);
    // The outline runs inside the box like Rectangle's: through the last
    // pixel inside, the corners quarter ellipses of at most the box's size.
    const double right = r - 1, bottom = b - 1;
    // A corner larger than the box is cut to it: w = 20 on a box 10 wide gives rx = 5.
    const double rx = std::min(std::abs(w), r - l) / 2.0, ry = std::min(std::abs(ht), b - t) / 2.0;
    std::vector<POINT> pts;
    constexpr int kSteps = 8;   // segments per corner
    // The centres run upper right, upper left, lower left, lower right. Each corner starts where
    // the one before ended, at 0, 90, 180 and 270 degrees, and the minus before the sine makes the
    // angles run counter-clockwise with y pointing down, so the pieces join into one outline.
    const double cx[4] = {right - rx, l + rx, l + rx, right - rx};
    const double cy[4] = {t + ry, t + ry, bottom - ry, bottom - ry};
    for (int corner = 0; corner < 4; ++corner) {
        for (int k = 0; k <= kSteps; ++k) {
            const double a = (corner * 90.0 + k * 90.0 / kSteps) * 3.14159265358979323846 / 180.0;
            pts.push_back({static_cast<LONG>(std::lround(cx[corner] + rx * std::cos(a))),
                           static_cast<LONG>(std::lround(cy[corner] - ry * std::sin(a)))});
        }
    }
    // Rounding puts neighbouring steps of a small corner on the same point, and these repeats are
    // removed. With w and ht both 0, just the four corners of the box are left.
    pts.erase(std::unique(pts.begin(), pts.end(), [](const POINT& p, const POINT& q) { return p.x == q.x && p.y == q.y; }),
              pts.end());
    DevPath fill = PolyPath(*d, pts.data(), pts.size(), true);
    DevPath line = fill;
    Shape(*d, &fill, &line, true, true);
    Rec(*d, EMR_ROUNDRECT, RecBuf().rect({l, t, r, b}).i32(w).i32(ht));
    return TRUE;
}

namespace {
// kind is 0 for an open arc, 1 for a pie and 2 for a chord; only the last two are closed and
// filled.
BOOL ArcShape(HDC h, int l, int t, int r, int b, int x1, int y1, int x2, int y2, int kind, uint32_t rec) {
    Dc* d = DcFromHandle(h);
    if (!d) return FALSE;
    Xf xf = d->Transform();
    double right = r, bottom = b;
    if (xf.AxisAligned() && !d->inPath) {
        // Same box convention as Ellipse: the outline stays inside.
        double sx = xf.m11 != 0 ? 1.0 / xf.m11 : 1.0, sy = xf.m22 != 0 ? 1.0 / xf.m22 : 1.0;
        // sx and sy are one device pixel in logical units, so at a scale of 2 the right edge moves
        // in by 0.5.
        right = r - sx;
        bottom = b - sy;
    }
    // Screen orientation decides the direction; a mirrored transform flips it.
    bool flip = (xf.m11 * xf.m22 - xf.m12 * xf.m21) < 0;
    // In a metric mode, where y is negated, the determinant is negative, so AD_COUNTERCLOCKWISE
    // asks ArcPoints for a clockwise sweep in logical units.
    bool clockwise = (d->s.arcDir == AD_CLOCKWISE) != flip;
    std::vector<std::pair<double, double>> pts;
    ArcPoints(pts, l, t, right, bottom, x1, y1, x2, y2, clockwise, xf.Scale());
    DevPath line;
    for (size_t i = 0; i < pts.size(); ++i) PushPt(line, xf, pts[i].first, pts[i].second, i == 0 ? 0 : 1);
    if (kind == 1) {  // pie: back through the centre
        PushPt(line, xf, (l + right) / 2, (t + bottom) / 2, 1);
    }
    if (kind != 0) {
        // The outline ends with an ordinary line back to its start, while the fill copy made below
        // marks that same point as the closing one.
        line.push_back(line.front());
        line.back().kind = 1;
    }
    DevPath fill = line;
    if (!fill.empty()) fill.back().kind = 3;
    Shape(*d, kind ? &fill : nullptr, &line, kind != 0, true);
    Rec(*d, rec, RecBuf().rect({l, t, r, b}).i32(x1).i32(y1).i32(x2).i32(y2));
    return TRUE;
}
}  // namespace

BOOL Arc(HDC h, int l, int t, int r, int b, int x1, int y1, int x2, int y2) {
    return ArcShape(h, l, t, r, b, x1, y1, x2, y2, 0, EMR_ARC);
}
BOOL Pie(HDC h, int l, int t, int r, int b, int x1, int y1, int x2, int y2) {
    return ArcShape(h, l, t, r, b, x1, y1, x2, y2, 1, EMR_PIE);
}
BOOL Chord(HDC h, int l, int t, int r, int b, int x1, int y1, int x2, int y2) {
    return ArcShape(h, l, t, r, b, x1, y1, x2, y2, 2, EMR_CHORD);
}

// FillRect, FrameRect and InvertRect are recorded as what they draw with, as
// the platform does: a brush selection and a rectangle or bit-block record.
namespace {
// Returns false when nothing is being recorded, which tells FillRect to draw directly. A pattern
// copy paints with the selected brush, so the given brush is selected in the recording before the
// record is written.
bool RecordRectWithBrush(Dc& d, const RECT& r, HBRUSH brush, DWORD rop) {
    if (!d.rec) return false;
    HBRUSH oldBrush = d.s.brush;
    HPEN oldPen = d.s.pen;
    d.rec->Select(d, brush);
    RecBuf b;
    RECT devb = LogicalToDeviceBox(d, r.left, r.top, r.right, r.bottom);
    if (devb.right <= devb.left || devb.bottom <= devb.top) return true;
    // These bounds name the last pixel inside, so the exclusive right and bottom edges lose one: a
    // box from 0 to 10 is noted as 0 to 9.
    d.rec->AddBounds(devb.left, devb.top, devb.right - 1, devb.bottom - 1);
    b.rect({devb.left, devb.top, devb.right - 1, devb.bottom - 1});
    b.i32(r.left).i32(r.top).i32(r.right - r.left).i32(r.bottom - r.top).u32(rop);
    // There is no source bitmap: its origin is zero, its transform the identity, and the fields
    // after them are zero as well.
    b.i32(0).i32(0).f32(1).f32(0).f32(0).f32(1).f32(0).f32(0);
    b.u32(0).u32(0).u32(0).u32(0).u32(0).u32(0);
    d.rec->Emit(EMR_BITBLT, b);
    d.rec->Select(d, oldBrush);
    (void)oldPen;
    return true;
}
}  // namespace

int FillRect(HDC h, const RECT* r, HBRUSH brush) {
    Dc* d = DcFromHandle(h);
    Brush* br = BrushOf(brush);
    if (!d || !r || !br) return 0;
    if (RecordRectWithBrush(*d, *r, brush, PATCOPY)) return 1;
    RECT dr = LogicalToDeviceBox(*d, r->left, r->top, r->right, r->bottom);
    // Copies the brush whatever mix mode is set, unlike FillRgn and PaintRgn.
    RenderRectFill(*d, dr, br, R2_COPYPEN);
    return 1;
}

int FrameRect(HDC h, const RECT* r, HBRUSH brush) {
    Dc* d = DcFromHandle(h);
    if (!d || !r || !BrushOf(brush) || r->right <= r->left || r->bottom <= r->top) return 0;
    // The top and bottom strips run the full width and the sides leave out those two rows, so
    // corners aren't drawn twice. The frame is one logical unit thick.
    RECT parts[4] = {{r->left, r->top, r->right, r->top + 1},
                     {r->left, r->bottom - 1, r->right, r->bottom},
                     {r->left, r->top + 1, r->left + 1, r->bottom - 1},
                     {r->right - 1, r->top + 1, r->right, r->bottom - 1}};
    for (const RECT& p : parts)
        if (p.left < p.right && p.top < p.bottom) FillRect(h, &p, brush);
    return 1;
}

BOOL InvertRect(HDC h, const RECT* r) {
    Dc* d = DcFromHandle(h);
    if (!d || !r) return FALSE;
    // DSTINVERT uses no brush and flips what is there, so the same call a second time restores the
    // picture.
    return PatBlt(h, r->left, r->top, r->right - r->left, r->bottom - r->top, DSTINVERT);
}

BOOL FillRgn(HDC h, HRGN rgn, HBRUSH brush) {
    Dc* d = DcFromHandle(h);
    Region* r = RegionFromHandle(rgn);
    Brush* br = BrushOf(brush);
    if (!d || !r || !br) return FALSE;
    // Region coordinates are logical units. The fill mixes with what is
    // there by the DC's mix mode, as PaintRgn's does (an XOR frame drawn
    // twice is gone).
    for (const RECT& x : r->Rects()) {
        RECT lr = x;
        if (d->rec) RecordRectWithBrush(*d, lr, brush, PATCOPY);
        else RenderRectFill(*d, LogicalToDeviceBox(*d, lr.left, lr.top, lr.right, lr.bottom), br, d->s.rop2);
    }
    return TRUE;
}

BOOL FrameRgn(HDC h, HRGN rgn, HBRUSH brush, int width, int height) {
    // The arguments are checked before the two work regions are made, so this exit has nothing to
    // free.
    if (!DcFromHandle(h) || !RegionFromHandle(rgn) || !BrushOf(brush) || width < 1 || height < 1) return FALSE;
    // The inside is what stays of the region when it is moved by the frame's
    // width to the left and to the right and by its height up and down; the
    // frame is the region without it.
    HRGN inside = CreateRectRgn(0, 0, 0, 0), moved = CreateRectRgn(0, 0, 0, 0);
    CombineRgn(inside, rgn, nullptr, RGN_COPY);
    // For a 10 x 10 square and a width of 2, the two sideways copies cover columns -2 to 8 and 2
    // to 12, which leaves columns 2 to 8 as the inside.
    const POINT shifts[4] = {{-width, 0}, {width, 0}, {0, -height}, {0, height}};
    for (const POINT& d : shifts) {
        CombineRgn(moved, rgn, nullptr, RGN_COPY);
        OffsetRgn(moved, d.x, d.y);
        CombineRgn(inside, inside, moved, RGN_AND);
    }
    CombineRgn(moved, rgn, inside, RGN_DIFF);
    // The result is held until both work regions are deleted, so a failed fill frees them too.
    BOOL ok = FillRgn(h, moved, brush);
    DeleteObject(inside);
    DeleteObject(moved);
    return ok;
}

BOOL PaintRgn(HDC h, HRGN rgn) {
    Dc* d = DcFromHandle(h);
    Region* r = RegionFromHandle(rgn);
    if (!d || !r) return FALSE;
    Brush* br = d->CurBrush();
    for (const RECT& x : r->Rects()) {
        // The recording gets the selected handle, while direct drawing uses the brush from
        // CurBrush, which is the stock one if the handle no longer resolves.
        if (d->rec) RecordRectWithBrush(*d, x, d->s.brush, PATCOPY);
        else RenderRectFill(*d, LogicalToDeviceBox(*d, x.left, x.top, x.right, x.bottom), br, d->s.rop2);
    }
    return TRUE;
}

COLORREF SetPixel(HDC h, int x, int y, COLORREF c) {
    Dc* d = DcFromHandle(h);
    if (!d) return CLR_INVALID;
    if (d->rec) {
        d->rec->Emit(EMR_SETPIXELV, RecBuf().i32(x).i32(y).u32(c & 0xFFFFFF));
        POINT p = d->DevPt(x, y);
        d->rec->AddBounds(p.x, p.y, p.x + 1, p.y + 1);
        return c & 0xFFFFFF;
    }
    POINT p = d->DevPt(x, y);
    if (Surface* s = d->Target()) {
        if (p.x < 0 || p.y < 0 || p.x >= s->width || p.y >= s->height || !d->ClipContains(p.x, p.y))
            return CLR_INVALID;
        // The colour goes into the surface's own pixel format and back, so the caller gets the
        // colour really stored, which can differ from c on a bitmap of low depth.
        uint32_t v = s->ValueOf(c);
        s->Set(p.x, p.y, v);
        return s->ColorOf(v);
    }
    // Without a surface, vec gets the pixel as a filled rectangle of 1 x 1.
    if (d->vec) {
        Brush tmp;
        tmp.color = c & 0xFFFFFF;
        RenderRectFill(*d, {p.x, p.y, p.x + 1, p.y + 1}, &tmp, R2_COPYPEN);
        return c & 0xFFFFFF;
    }
    return CLR_INVALID;
}

COLORREF GetPixel(HDC h, int x, int y) {
    Dc* d = DcFromHandle(h);
    Surface* s = d ? d->Target() : nullptr;
    // Only a DC with a surface can be read back; elsewhere the answer is CLR_INVALID, as it is for
    // points outside the bitmap or the clip.
    if (!s) return CLR_INVALID;
    POINT p = d->DevPt(x, y);
    if (p.x < 0 || p.y < 0 || p.x >= s->width || p.y >= s->height || !d->ClipContains(p.x, p.y))
        return CLR_INVALID;
    return s->ColorOf(s->Get(p.x, p.y));
}

// ---- paths ----

BOOL BeginPath(HDC h) {
    Dc* d = DcFromHandle(h);
    if (!d) return FALSE;
    d->inPath = true;
    d->pathDone = false;
    // A new bracket starts empty, so an open or finished path that nobody used is lost here.
    d->path.clear();
    Rec(*d, EMR_BEGINPATH, RecBuf{});
    return TRUE;
}

BOOL EndPath(HDC h) {
    Dc* d = DcFromHandle(h);
    if (!d || !d->inPath) return FALSE;
    d->inPath = false;
    // From here on shapes are drawn directly again, while the collected path waits for UsePath.
    d->pathDone = true;
    Rec(*d, EMR_ENDPATH, RecBuf{});
    return TRUE;
}

BOOL AbortPath(HDC h) {
    Dc* d = DcFromHandle(h);
    if (!d) return FALSE;
    d->inPath = false;
    d->pathDone = false;
    d->path.clear();
    Rec(*d, EMR_ABORTPATH, RecBuf{});
    return TRUE;
}

BOOL CloseFigure(HDC h) {
    Dc* d = DcFromHandle(h);
    if (!d || !d->inPath) return FALSE;
    // The last point so far becomes the closing one. With an empty path there is nothing to mark,
    // yet the call succeeds.
    if (!d->path.empty()) d->path.back().kind = 3;
    Rec(*d, EMR_CLOSEFIGURE, RecBuf{});
    return TRUE;
}

namespace {
BOOL UsePath(HDC h, bool fill, bool stroke, uint32_t rec) {
    Dc* d = DcFromHandle(h);
    // The path must have been finished by EndPath; an open bracket isn't enough.
    if (!d || !d->pathDone) return FALSE;
    // The path is used up: once it is moved out and pathDone is cleared, a second fill or stroke
    // fails until another bracket has been ended.
    DevPath p = std::move(d->path);
    d->path.clear();
    d->pathDone = false;
    // Figures are closed in a copy, so that a stroke without a fill keeps its open figures open.
    DevPath closed = p;
    if (fill && !closed.empty()) {
        // Filling closes every open figure.
        for (size_t i = 0; i + 1 < closed.size(); ++i)
            if (closed[i + 1].kind == 0 && closed[i].kind != 3) closed[i].kind = 3;
        // The loop closes a figure when it sees the next one start, which leaves the last figure
        // to be closed here.
        closed.back().kind = 3;
    }
    // Reset, rendering and record must stay in this order, because the record carries the bounds
    // of this one drawing.
    if (d->rec) d->rec->ResetLast();
    RenderShape(*d, fill ? &closed : nullptr, stroke ? (fill ? &closed : &p) : nullptr, fill, stroke);
    if (d->rec) d->rec->Emit(rec, RecBuf().rect(d->rec->LastBounds()));
    return TRUE;
}
}  // namespace

BOOL FillPath(HDC h) { return UsePath(h, true, false, EMR_FILLPATH); }
BOOL StrokePath(HDC h) { return UsePath(h, false, true, EMR_STROKEPATH); }
BOOL StrokeAndFillPath(HDC h) { return UsePath(h, true, true, EMR_STROKEANDFILLPATH); }
