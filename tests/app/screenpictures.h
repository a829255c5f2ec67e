// The program's pictures found on the screen: the display tests load the same
// PNG files the program loads (MORVALEN_RIBBON_IMAGES, the build's rendering of
// the picture table) and look for them in a screen shot, as the toolkit draws
// them: unscaled, over whatever background the control has there (a gradient
// in a ribbon panel's button, a pressed shade), enabled as they are or greyed
// and faded when disabled.
#pragma once

#include <wx/image.h>
#undef _T

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/platform/display/screenshot.h"

namespace screenpictures {

// A picture as the program loads it: its colours enabled and greyed, its
// transparency, and for each pixel the clear ones whose screen colours are
// the backgrounds that pixel may be drawn over.
struct Picture {
    int w = 0, h = 0;
    std::vector<uint32_t> on, off;  // as shown enabled and greyed
    std::vector<unsigned char> alpha;
    std::vector<std::array<size_t, 4>> back;  // the clear pixels showing its background (npos: no more)
    size_t ink = 0;            // the pixels at least half opaque
};

constexpr size_t npos = std::numeric_limits<size_t>::max();

// A PNG file of the program's.
inline bool LoadPng(const std::string& path, wxImage* out) {
    static const bool handlers = [] {
        wxImage::AddHandler(new wxPNGHandler);
        return true;
    }();
    (void)handlers;
    return out->LoadFile(path, wxBITMAP_TYPE_PNG);
}

// The picture of an image as the program shows it (its mask, if any, as
// its transparency).
inline Picture PictureFrom(wxImage img) {
    if (img.HasMask() && !img.HasAlpha()) img.InitAlpha();
    // A disabled button shows its picture grey and faded (the display's own).
    const wxImage grey = img.ConvertToDisabled();
    Picture t;
    t.w = img.GetWidth();
    t.h = img.GetHeight();
    for (int y = 0; y < t.h; ++y)
        for (int x = 0; x < t.w; ++x) {
            t.on.push_back((uint32_t(img.GetRed(x, y)) << 16) | (uint32_t(img.GetGreen(x, y)) << 8) | img.GetBlue(x, y));
            t.off.push_back((uint32_t(grey.GetRed(x, y)) << 16) | (uint32_t(grey.GetGreen(x, y)) << 8) | grey.GetBlue(x, y));
            t.alpha.push_back(img.HasAlpha() ? img.GetAlpha(x, y) : 255);
        }
    // The background a pixel is drawn over: the screen at the picture's edges
    // in its row and its column where clear there (the bars' backgrounds run
    // from top to bottom; a focus line may run along one edge), else at the
    // nearest clear pixel.
    auto clear = [&](int x, int y) { return t.alpha[size_t(y) * size_t(t.w) + size_t(x)] == 0; };
    auto index = [&](int x, int y) { return size_t(y) * size_t(t.w) + size_t(x); };
    for (int y = 0; y < t.h; ++y)
        for (int x = 0; x < t.w; ++x) {
            t.ink += t.alpha[index(x, y)] >= 128;
            std::array<size_t, 4> backs{npos, npos, npos, npos};
            size_t n = 0;
            for (auto [bx, by] : {std::pair{0, y}, std::pair{t.w - 1, y}, std::pair{x, 0}, std::pair{x, t.h - 1}})
                if (clear(bx, by)) backs[n++] = index(bx, by);
            if (n == 0) {
                long bestDistance = std::numeric_limits<long>::max();
                for (int by = 0; by < t.h; ++by)
                    for (int bx = 0; bx < t.w; ++bx) {
                        const long d = long(bx - x) * (bx - x) + long(by - y) * (by - y);
                        if (clear(bx, by) && d < bestDistance) bestDistance = d, backs[0] = index(bx, by);
                    }
            }
            t.back.push_back(backs);
        }
    return t;
}

// The picture of the program's image file "<id>.png"; empty when missing.
inline const Picture& PictureOf(unsigned image) {
    static std::map<unsigned, Picture> pictures;
    auto [it, added] = pictures.try_emplace(image);
    if (!added) return it->second;
    wxImage img;
    if (LoadPng(std::string(MORVALEN_RIBBON_IMAGES) + "/" + std::to_string(image) + ".png", &img))
        it->second = PictureFrom(img);
    return it->second;
}

inline bool Near(uint32_t a, uint32_t b) {
    for (int shift : {0, 8, 16})
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 12) return false;
    return true;
}

// The picture's pixel over the background colour.
inline uint32_t Over(uint32_t top, unsigned alpha, uint32_t back) {
    uint32_t out = 0;
    for (int shift : {0, 8, 16})
        out |= ((((top >> shift) & 0xFF) * alpha + ((back >> shift) & 0xFF) * (255 - alpha) + 127) / 255) << shift;
    return out;
}

// The screen centre of the picture's pixels (px: its colours enabled or
// greyed) in the shot; nullopt when absent. Each pixel must show the picture
// over a background the picture's edges show in its row or column; share: the part of the
// picture's ink, and of its other pixels, that may differ (a pressed shade).
// The ink counts on its own, so that a thin picture faded by the display
// does not pass for itself on the strength of its clear pixels.
inline std::optional<POINT> Find(const screenshot::Shot& s, const Picture& t, const std::vector<uint32_t>& px,
                                 double share = 0.01) {
    if (px.empty()) return std::nullopt;
    const int w = t.w, h = t.h;
    size_t anchor = 0;
    for (size_t i = 0; i < px.size(); ++i)
        if (t.alpha[i] > t.alpha[anchor]) anchor = i;
    const size_t allowedInk = size_t(double(t.ink) * share);
    const size_t allowedRest = size_t(double(px.size() - t.ink) * share);
    auto at = [&](int x, int y, size_t i) { return s.px[size_t(y + int(i / size_t(w))) * s.w + x + int(i % size_t(w))]; };
    // 1: shown over one of its backgrounds, standing out from each; 0: shown,
    // but alike one of them; -1: not shown.
    auto shown = [&](int x, int y, size_t i) {
        const uint32_t screen = at(x, y, i);
        if (t.back[i][0] == npos) return Near(screen, px[i]) ? 1 : -1;
        bool matched = false, alike = false;
        for (size_t b : t.back[i]) {
            if (b == npos) break;
            const uint32_t back = at(x, y, b), want = Over(px[i], t.alpha[i], back);
            matched = matched || Near(screen, want);
            alike = alike || Near(want, back);
        }
        return !matched ? -1 : alike ? 0 : 1;
    };
    for (int y = 0; y + h <= s.h; ++y)
        for (int x = 0; x + w <= s.w; ++x) {
            // The anchor first: most positions fail there.
            if (shown(x, y, anchor) < 0) continue;
            size_t inkMisses = 0, restMisses = 0, standOut = 0;
            for (size_t i = 0; i < px.size() && inkMisses <= allowedInk && restMisses <= allowedRest; ++i) {
                const int k = shown(x, y, i);
                if (k < 0) ++(t.alpha[i] >= 128 ? inkMisses : restMisses);
                else standOut += t.alpha[i] >= 128 && k > 0;
            }
            // A plain area of the ink's colour shows every pixel alike: a
            // good part of the ink must stand out from the background it is
            // drawn over (a check box's white inside on a white list need not).
            if (inkMisses <= allowedInk && restMisses <= allowedRest && 4 * standOut >= t.ink)
                return POINT{s.x + x + w / 2, s.y + y + h / 2};
        }
    return std::nullopt;
}

}  // namespace screenpictures
