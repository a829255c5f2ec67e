// Combining a rectangle of one page into another.
#include <algorithm>
#include <cstring>

#include "platform/imaging/imgkit.h"
#include "platform/imaging/imgkit_impl.h"

int ImgCombine(ImgPage& dst, int dx, int dy, int width, int height, const ImgPage& src, int sx, int sy,
               ImgCombineOp op) {
    if (!dst.IsAllocated() || !src.IsAllocated()) return IMG_ERR_NO_BITMAP;
    if (dst.BitsPerPixel() != src.BitsPerPixel()) return IMG_ERR_IMAGE_TYPE;
    if (width <= 0 || height <= 0) return IMG_ERR_INV_PARAMETER;
    // Clip in 64 bits so that no coordinate sum overflows.
    int64_t x0 = dx, y0 = dy, w = width, h = height, u0 = sx, v0 = sy;
    auto clip = [&](int64_t& a, int64_t& b, int64_t& len, int64_t limA, int64_t limB) {
        if (a < 0) { b -= a; len += a; a = 0; }
        if (b < 0) { a -= b; len += b; b = 0; }
        len = std::min(len, limA - a);
        len = std::min(len, limB - b);
    };
    clip(x0, u0, w, dst.Width(), src.Width());
    clip(y0, v0, h, dst.Height(), src.Height());
    if (w <= 0 || h <= 0) return IMG_ERR_INV_PARAMETER;

    // The same page as source and destination: work from a copy of the source part.
    const ImgPage* s = &src;
    ImgPage tmp;
    if (&src == &dst) {
        int rc = tmp.CopyRectFrom(src, RECT{LONG(u0), LONG(v0), LONG(u0 + w), LONG(v0 + h)});
        if (rc != IMG_SUCCESS) return rc;
        s = &tmp;
        u0 = 0;
        v0 = 0;
    }
    const int bpp = dst.BitsPerPixel();
    for (int64_t r = 0; r < h; ++r) {
        BYTE* d = dst.RowPtr(int(y0 + r));
        const BYTE* q = s->RowPtr(int(v0 + r));
        imgk::BitBlt1(d, x0 * bpp, q, u0 * bpp, w * bpp, op);
    }
    return IMG_SUCCESS;
}
