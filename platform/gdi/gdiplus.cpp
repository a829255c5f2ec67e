// Metafile drawing through a GDI+-style Graphics object.
#include "gdiplus.h"

#include <algorithm>
#include <cmath>

#include "platform/gdi/gdi_impl.h"

namespace Gdiplus {

using morvalen::gdi::FromXFORM;
using morvalen::gdi::ToXFORM;
using morvalen::gdi::Xf;

Status GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput*, void*) {
    if (!token) return InvalidParameter;
    *token = 1;
    return Ok;
}

namespace {
UINT g_nShutdowns = 0;
}  // namespace

// Releases nothing; it only advances the counter that GdiplusShutdownCount reports.
void GdiplusShutdown(ULONG_PTR) { ++g_nShutdowns; }

UINT GdiplusShutdownCount() { return g_nShutdowns; }

Status Graphics::SetPageUnit(Unit unit) {
    if (unit != UnitPixel && unit != UnitDisplay && unit != UnitWorld) return NotImplemented;
    unit_ = unit;
    return Ok;
}

Status Graphics::ResetTransform() {
    m_ = {1, 0, 0, 1, 0, 0};
    return Ok;
}

// Prepend applies the new step before the existing matrix, append after it. With a scale of 2 in
// place, moving by 10 takes x = 1 to 22 when prepended and to 12 when appended.
Status Graphics::Combine(const XFORM& op, MatrixOrder order) {
    Xf a = FromXFORM(op), m = FromXFORM(m_);
    m_ = ToXFORM(order == MatrixOrderPrepend ? a.Then(m) : m.Then(a));
    return Ok;
}

Status Graphics::TranslateTransform(REAL dx, REAL dy, MatrixOrder order) {
    return Combine({1, 0, 0, 1, dx, dy}, order);
}

Status Graphics::RotateTransform(REAL angle, MatrixOrder order) {
    double r = angle * M_PI / 180.0;
    auto c = static_cast<REAL>(std::cos(r)), s = static_cast<REAL>(std::sin(r));
    return Combine({c, s, -s, c, 0, 0}, order);
}

Status Graphics::ScaleTransform(REAL sx, REAL sy, MatrixOrder order) { return Combine({sx, 0, 0, sy, 0, 0}, order); }

Status Graphics::DrawImage(Image* image, const RectF& rect) {
    auto* mf = dynamic_cast<Metafile*>(image);
    if (!mf || !mf->Handle() || !dc_) return InvalidParameter;
    morvalen::gdi::Dc* d = morvalen::gdi::DcFromHandle(dc_);
    if (!d) return InvalidParameter;
    // The picture fills the rectangle in the Graphics' coordinates: map the
    // rectangle (0, 0, w, h) with a world transform so that fractions stay.
    double w = std::fabs(rect.Width), h = std::fabs(rect.Height);
    if (w < 1e-6 || h < 1e-6) return Ok;
    // The player takes an integer RECT, so the size is rounded up and the scale below makes up the
    // difference: a width of 10.5 plays into 11 units scaled by 10.5 / 11. A negative size flips
    // the scale's sign and mirrors the picture.
    int iw = std::max<int>(1, morvalen::gdi::Lim(std::ceil(w))), ih = std::max<int>(1, morvalen::gdi::Lim(std::ceil(h)));
    Xf place{w / iw * (rect.Width < 0 ? -1 : 1), 0, 0, h / ih * (rect.Height < 0 ? -1 : 1), rect.X, rect.Y};
    // Device pixels: undo the DC's page mapping, which the caller set to MM_TEXT.
    Xf page = d->Transform();
    if (d->s.graphicsMode == GM_ADVANCED) {
        Xf inv;
        if (!d->s.world.Invert(inv)) return GenericError;
        // In advanced mode the DC's transform includes its world part; applying the inverse world
        // first cancels it and leaves the page mapping.
        page = inv.Then(page);
    }
    Xf pageInv;
    if (!page.Invert(pageInv)) return GenericError;
    Xf total = place.Then(FromXFORM(m_)).Then(pageInv);
    // Must precede the mode and transform changes, since RestoreDC undoes both. GM_ADVANCED has to
    // be set before SetWorldTransform, which fails without it.
    int saved = SaveDC(dc_);
    int gm = SetGraphicsMode(dc_, GM_ADVANCED);
    XFORM x = ToXFORM(total);
    Status st = GenericError;
    if (SetWorldTransform(dc_, &x)) {
        RECT r{0, 0, iw, ih};
        st = PlayEnhMetaFile(dc_, mf->Handle(), &r) ? Ok : GenericError;
    }
    RestoreDC(dc_, saved);
    (void)gm;
    return st;
}

}  // namespace Gdiplus
