// Screen read-back for the tests that run real windows under a display:
// the pixels of a screen rectangle from the X server, as 0xRRGGBB.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

namespace screenshot {

struct Shot {
    int x = 0, y = 0, w = 0, h = 0;
    std::vector<uint32_t> px;  // 0xRRGGBB
    uint32_t At(int sx, int sy) const { return px[static_cast<size_t>(sy - y) * w + (sx - x)]; }
};

// The screen contents of a rectangle (anything with x, y, width, height).
template <class Rect>
bool Grab(const Rect& r, Shot* out) {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return false;
    XImage* img = XGetImage(d, DefaultRootWindow(d), r.x, r.y, static_cast<unsigned>(r.width),
                            static_cast<unsigned>(r.height), AllPlanes, ZPixmap);
    if (!img) {
        XCloseDisplay(d);
        return false;
    }
    out->x = r.x;
    out->y = r.y;
    out->w = r.width;
    out->h = r.height;
    out->px.resize(static_cast<size_t>(r.width) * r.height);
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x) {
            unsigned long p = XGetPixel(img, x, y);
            uint32_t rr = static_cast<uint32_t>((p & img->red_mask) >> __builtin_ctzl(img->red_mask));
            uint32_t gg = static_cast<uint32_t>((p & img->green_mask) >> __builtin_ctzl(img->green_mask));
            uint32_t bb = static_cast<uint32_t>((p & img->blue_mask) >> __builtin_ctzl(img->blue_mask));
            out->px[static_cast<size_t>(y) * r.width + x] = (rr << 16) | (gg << 8) | bb;
        }
    XDestroyImage(img);
    XCloseDisplay(d);
    return true;
}

// Pixels that differ from the most common colour of the shot.
inline size_t Ink(const Shot& s) {
    std::map<uint32_t, size_t> count;
    for (uint32_t p : s.px) ++count[p];
    size_t most = 0;
    for (auto& [c, n] : count) most = std::max(most, n);
    return s.px.size() - most;
}

}  // namespace screenshot
