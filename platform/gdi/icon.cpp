// Icons and cursors made at run time, kept by handle with their own pixels.
#include "platform/gdi/icon.h"

#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <mutex>

#include "platform/gdi/gdi_impl.h"

using namespace morvalen::gdi;

namespace {

// One icon or cursor: the AND mask (1 keeps the screen) and the XOR image
// (0x00RRGGBB), and whether it was made without a colour image.
struct IconRec {
    // The three vectors below each hold width * height entries once Add has run, row by row, so
    // pixel (x, y) is entry y * width + x in any of them.
    int width = 0, height = 0;
    POINT hot{};
    BOOL icon = TRUE;
    bool mono = false;
    std::vector<uint8_t> andMask;
    std::vector<DWORD> xorImage;
    // Compose derives this from the two planes unless the maker filled it in. The functions that
    // show an icon hand out this vector, while GetIconInfo rebuilds its bitmaps from the planes.
    std::vector<DWORD> pixels;   // the look, BGRA
};

// Maps handle values to records. The mutex guards both the map and the next id, so every function
// here that adds, finds or removes a record holds it while it does so.
struct IconTable {
    std::mutex m;
    std::map<uintptr_t, IconRec> recs;
    // Far from the ids the resource and system cursors are encoded with.
    uintptr_t next = 0x40000000;
};
// The table is built on the first call, and the language makes that first construction happen once
// even when several threads arrive together.
IconTable& Table() {
    static IconTable t;
    return t;
}

// Works out the drawn look from the two planes, which must already have the same length.
void Compose(IconRec& r) {
    r.pixels.resize(r.xorImage.size());
    for (size_t i = 0; i < r.xorImage.size(); ++i) {
        const DWORD c = r.xorImage[i] & 0xFFFFFFu;
        // Only mask 1 with black becomes transparent. Mask 1 with 0xFFFFFF, which inverts the
        // screen, becomes opaque white 0xFFFFFFFF, and mask 0 with black becomes opaque black
        // 0xFF000000.
        r.pixels[i] = r.andMask[i] && c == 0 ? 0 : c | 0xFF000000u;
    }
}

// Takes over the record and returns its new handle value. Composing comes before the lock, so
// other threads do not wait for the pixel loop.
uintptr_t Add(IconRec r) {
    // Pixels that are already there are kept, which is how AfxCreateIconFromPixels preserves
    // partial alpha that Compose could not reproduce.
    if (r.pixels.empty()) Compose(r);
    IconTable& t = Table();
    std::lock_guard<std::mutex> lock(t.m);
    const uintptr_t h = t.next;
    // Ids only move forward, 0x40000000, 0x40000010 and so on, so destroying an icon does not free
    // its value for the next one.
    t.next += 16;
    t.recs[h] = std::move(r);
    return h;
}

// Whether a pixel of a bitmap of any depth is set (not black).
bool IsSet(const Surface& s, int x, int y) {
    // At one bit per pixel the stored value decides by itself. At other depths the value is first
    // turned into a colour, and any non-black colour counts as set.
    const uint32_t v = s.Get(x, y);
    return s.bpp == 1 ? v != 0 : (s.ColorOf(v) & 0xFFFFFFu) != 0;
}

// Swaps the red and blue bytes, as a COLORREF holds red lowest: 0x00332211 becomes 0x00112233.
// Bits above the low 24 are dropped.
DWORD Bgr(COLORREF c) { return ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu); }

// A one-bit bitmap whose set pixels are those of plane, width x height.
HBITMAP MakeMono(int width, int height, const std::vector<uint8_t>& plane) {
    HBITMAP h = CreateBitmap(width, height, 1, 1, nullptr);
    Bitmap* b = BitmapOf(h);
    // The plane is read only after the bitmap is known to exist. The caller owns the returned
    // handle.
    if (!b) return nullptr;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) b->surf.Set(x, y, plane[static_cast<size_t>(y) * width + x] ? 1u : 0u);
    return h;
}

}  // namespace

HICON CreateIconIndirect(const ICONINFO* info) {
    if (!info) return nullptr;
    const Bitmap* mask = BitmapOf(info->hbmMask);
    if (!mask) return nullptr;
    const Bitmap* colour = info->hbmColor ? BitmapOf(info->hbmColor) : nullptr;
    // A colour handle that does not resolve is refused. Going on would treat the icon as
    // monochrome and halve the height of its mask.
    if (info->hbmColor && !colour) return nullptr;
    IconRec r;
    r.icon = info->fIcon;
    r.mono = colour == nullptr;
    r.width = mask->surf.width;
    // Without a colour bitmap the mask holds two planes, one above the other: a 32 x 64 mask gives
    // a 32 x 32 icon. An odd last row is ignored, and a height of 1 gives 0 and is refused below.
    r.height = r.mono ? mask->surf.height / 2 : mask->surf.height;
    if (r.height <= 0) return nullptr;
    // The loop reads both bitmaps at the same coordinates, so their sizes must match exactly.
    if (colour && (colour->surf.width != r.width || colour->surf.height != r.height)) return nullptr;
    const size_t n = static_cast<size_t>(r.width) * r.height;
    r.andMask.resize(n);
    r.xorImage.resize(n);
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x) {
            const size_t i = static_cast<size_t>(y) * r.width + x;
            r.andMask[i] = IsSet(mask->surf, x, y) ? 1 : 0;
            if (colour) r.xorImage[i] = Bgr(colour->surf.ColorOf(colour->surf.Get(x, y)));
            else r.xorImage[i] = IsSet(mask->surf, x, y + r.height) ? 0xFFFFFFu : 0u;
        }
    // An icon's hot spot is its centre.
    r.hot = info->fIcon ? POINT{r.width / 2, r.height / 2}
                        : POINT{static_cast<LONG>(info->xHotspot), static_cast<LONG>(info->yHotspot)};
    return reinterpret_cast<HICON>(Add(std::move(r)));
}

// Works for cursors as well, since both kinds live in the same table. On an unknown handle the
// caller's structure is left untouched.
BOOL GetIconInfo(HICON icon, ICONINFO* info) {
    if (!info) return FALSE;
    IconRec r;
    {
        IconTable& t = Table();
        std::lock_guard<std::mutex> lock(t.m);
        auto it = t.recs.find(reinterpret_cast<uintptr_t>(icon));
        if (it == t.recs.end()) return FALSE;
        // The record is copied so that the bitmaps can be made after the lock is released, and a
        // concurrent DestroyIcon cannot pull the planes away meanwhile.
        r = it->second;
    }
    info->fIcon = r.icon;
    info->xHotspot = static_cast<DWORD>(r.hot.x);
    info->yHotspot = static_cast<DWORD>(r.hot.y);
    info->hbmColor = nullptr;
    if (r.mono) {
        // AND plane above the XOR plane.
        std::vector<uint8_t> both(r.andMask);
        // Appending the XOR plane gives 2 * width * height entries, the layout CreateIconIndirect
        // splits again. Any non-black colour becomes a set bit.
        for (DWORD c : r.xorImage) both.push_back(c ? 1 : 0);
        info->hbmMask = MakeMono(r.width, 2 * r.height, both);
        return info->hbmMask != nullptr;
    }
    info->hbmMask = MakeMono(r.width, r.height, r.andMask);
    info->hbmColor = CreateBitmap(r.width, r.height, 1, 32, nullptr);
    if (Bitmap* b = BitmapOf(info->hbmColor)) {
        for (int y = 0; y < r.height; ++y)
            for (int x = 0; x < r.width; ++x) b->surf.Set(x, y, r.xorImage[static_cast<size_t>(y) * r.width + x]);
    }
    // Success needs both bitmaps. If just one was made it is deleted and both fields are cleared,
    // so the caller has nothing to free after FALSE.
    if (info->hbmMask && info->hbmColor) return TRUE;
    if (info->hbmMask) DeleteObject(info->hbmMask);
    if (info->hbmColor) DeleteObject(info->hbmColor);
    info->hbmMask = info->hbmColor = nullptr;
    return FALSE;
}

HCURSOR CreateCursor(HINSTANCE, int xHotspot, int yHotspot, int width, int height, const void* andPlane,
                     const void* xorPlane) {
    if (width <= 0 || height <= 0 || width > 256 || height > 256 || !andPlane || !xorPlane) return nullptr;
    // Bytes per row, rounded up to whole 16-bit words: width 16 gives 2, width 17 gives 4.
    const size_t row = ((static_cast<size_t>(width) + 15) / 16) * 2;
    const auto* a = static_cast<const uint8_t*>(andPlane);
    const auto* b = static_cast<const uint8_t*>(xorPlane);
    IconRec r;
    r.icon = FALSE;
    r.mono = true;
    r.width = width;
    r.height = height;
    r.hot = POINT{xHotspot, yHotspot};
    const size_t n = static_cast<size_t>(width) * height;
    r.andMask.resize(n);
    r.xorImage.resize(n);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The top bit of each byte is the leftmost pixel. For x = 10 this is byte 1 of the row
            // with bit 0x20.
            const size_t at = row * y + (x >> 3);
            const uint8_t bit = static_cast<uint8_t>(0x80u >> (x & 7));
            const size_t i = static_cast<size_t>(y) * width + x;
            r.andMask[i] = (a[at] & bit) ? 1 : 0;
            r.xorImage[i] = (b[at] & bit) ? 0xFFFFFFu : 0u;
        }
    return reinterpret_cast<HCURSOR>(Add(std::move(r)));
}

BOOL DestroyIcon(HICON icon) {
    IconTable& t = Table();
    std::lock_guard<std::mutex> lock(t.m);
    // Erasing frees the pixels too, so a pointer obtained from AfxGetIconPixels ends here. An
    // unknown or already destroyed handle gives FALSE.
    return t.recs.erase(reinterpret_cast<uintptr_t>(icon)) ? TRUE : FALSE;
}

BOOL DestroyCursor(HCURSOR cursor) { return DestroyIcon(reinterpret_cast<HICON>(cursor)); }

HICON AfxCreateIconFromPixels(int width, int height, const std::vector<DWORD>& bgra) {
    // The vector must hold exactly one entry per pixel, since no row padding is allowed for.
    if (width <= 0 || height <= 0 || bgra.size() != static_cast<size_t>(width) * height) return nullptr;
    IconRec r;
    r.width = width;
    r.height = height;
    r.hot = POINT{width / 2, height / 2};
    r.andMask.resize(bgra.size());
    r.xorImage.resize(bgra.size());
    for (size_t i = 0; i < bgra.size(); ++i) {
        // Alpha 128 is opaque and 127 is not. The planes hold one bit of transparency, so the
        // pixels below the limit get mask 1 and black, the pair that leaves the screen alone.
        const bool opaque = (bgra[i] >> 24) >= 128;
        r.andMask[i] = opaque ? 0 : 1;
        r.xorImage[i] = opaque ? bgra[i] & 0xFFFFFFu : 0u;
    }
    r.pixels = bgra;   // partly transparent pixels keep their alpha where the icon is drawn
    return reinterpret_cast<HICON>(Add(std::move(r)));
}

HICON AfxCreateIconFromPng(LPCSTR path) {
    if (!path || !*path) return nullptr;
    cairo_surface_t* img = cairo_image_surface_create_from_png(path);
    if (cairo_surface_status(img) != CAIRO_STATUS_SUCCESS) {
        // On failure cairo returns a surface in an error state and not null, so it is still
        // released.
        cairo_surface_destroy(img);
        return nullptr;
    }
    cairo_surface_flush(img);
    const int w = cairo_image_surface_get_width(img), h = cairo_image_surface_get_height(img);
    const int stride = cairo_image_surface_get_stride(img);
    const uint8_t* data = cairo_image_surface_get_data(img);
    const bool alpha = cairo_image_surface_get_format(img) == CAIRO_FORMAT_ARGB32;
    std::vector<DWORD> px(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        // Rows are found by the stride, which cairo may make longer than w * 4 bytes.
        const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
        for (int x = 0; x < w; ++x) {
            uint32_t p = row[x];
            // Without an alpha channel the top byte of a pixel is undefined in cairo, so it is
            // replaced by full opacity.
            const uint32_t a = alpha ? p >> 24 : 255u;
            if (a > 0 && a < 255) {   // cairo keeps the colour multiplied by the alpha
                // Divides the alpha out again, rounding to nearest: alpha 128 with a stored 64
                // gives (64 * 255 + 64) / 128 = 128. The limit of 255 stops a channel from
                // spilling into its neighbour.
                auto un = [a](uint32_t c) { return std::min<uint32_t>(255u, (c * 255u + a / 2) / a); };
                p = (un((p >> 16) & 255u) << 16) | (un((p >> 8) & 255u) << 8) | un(p & 255u);
            }
            px[static_cast<size_t>(y) * w + x] = (a << 24) | (p & 0xFFFFFFu);
        }
    }
    cairo_surface_destroy(img);
    return AfxCreateIconFromPixels(w, h, px);
}

BOOL AfxGetIconImage(HICON icon, AFX_ICONIMAGE* out) {
    if (!out) return FALSE;
    IconTable& t = Table();
    std::lock_guard<std::mutex> lock(t.m);
    auto it = t.recs.find(reinterpret_cast<uintptr_t>(icon));
    if (it == t.recs.end()) return FALSE;
    out->width = it->second.width;
    out->height = it->second.height;
    out->hot = it->second.hot;
    out->icon = it->second.icon;
    // Copies the pixels while the lock is held, so the result stays usable after the icon is
    // destroyed.
    out->pixels = it->second.pixels;
    return TRUE;
}

BOOL AfxIsMadeIcon(const void* handle) {
    IconTable& t = Table();
    std::lock_guard<std::mutex> lock(t.m);
    return t.recs.count(reinterpret_cast<uintptr_t>(handle)) ? TRUE : FALSE;
}

// Returns a pointer into the table and not a copy. Adding or erasing other icons does not move a
// std::map element, but the lock ends with this call, so the caller must keep the icon alive while
// it reads.
const std::vector<DWORD>* AfxGetIconPixels(HICON icon, SIZE* size) {
    IconTable& t = Table();
    std::lock_guard<std::mutex> lock(t.m);
    auto it = t.recs.find(reinterpret_cast<uintptr_t>(icon));
    if (it == t.recs.end()) return nullptr;
    if (size) *size = SIZE{it->second.width, it->second.height};
    // (the record stays where it is until the icon is destroyed)
    return &it->second.pixels;
}
