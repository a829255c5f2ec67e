// The kept picture of a database's plain drawing.
#include "vector/vdbcache.h"

#include <algorithm>
#include <utility>

namespace {
// The 32-bit bitmap a memory DC draws into, when the rectangle lies in it and
// no clip region but the rectangle limits the drawing; null otherwise.
HBITMAP PlainTarget(CDC* target, const RECT& device) {
    if (target->GetDeviceCaps(BITSPIXEL) != 32) return nullptr;
    auto bitmap = reinterpret_cast<HBITMAP>(::GetCurrentObject(target->GetSafeHdc(), OBJ_BITMAP));
    BITMAP bm{};
    if (!bitmap || !::GetObject(bitmap, sizeof bm, &bm) || bm.bmBitsPixel != 32) return nullptr;
    // Show computes pixel indices from this rectangle without further checks, so it must lie
    // wholly inside. Right and bottom are exclusive: 100 is allowed in a bitmap 100 wide.
    if (device.left < 0 || device.top < 0 || device.right > bm.bmWidth || device.bottom > bm.bmHeight) return nullptr;
    // GetClipRgn copies into an existing region, so an empty one is made for it.
    HRGN clip = ::CreateRectRgn(0, 0, 0, 0);
    const int kind = ::GetClipRgn(target->GetSafeHdc(), clip);
    // GetClipRgn gives 0 for no clip region, 1 for one and -1 on error; an error leaves plain
    // false.
    bool plain = kind == 0;
    if (kind == 1) {
        HRGN box = ::CreateRectRgn(device.left, device.top, device.right, device.bottom);
        plain = ::EqualRgn(clip, box) != FALSE;
        ::DeleteObject(box);
    }
    ::DeleteObject(clip);
    return plain ? bitmap : nullptr;
}
}  // namespace

bool CVdbPaintCache::CanShowOn(CDC* target, const RECT& device) { return PlainTarget(target, device) != nullptr; }

bool CVdbPaintCache::Show(CDC* target) const {
    const RECT& d = m_key.device;
    const int w = d.right - d.left, h = d.bottom - d.top;
    // The kept pixels are copied into the target's bitmap in place.
    if (HBITMAP bitmap = PlainTarget(target, d)) {
        BITMAP bm{};
        ::GetObject(bitmap, sizeof bm, &bm);
        const size_t stride = static_cast<size_t>(bm.bmWidthBytes) / 4;
        // GetBitmapBits and SetBitmapBits work from the start of the bitmap, so the whole of it is
        // read, patched and written back.
        std::vector<uint32_t> bits(stride * static_cast<size_t>(bm.bmHeight));
        const LONG bytes = static_cast<LONG>(bits.size() * 4);
        if (::GetBitmapBits(bitmap, bytes, bits.data()) == bytes) {
            for (int y = 0; y < h; ++y) {
                // With stride 100, left 10 and top 5, row y = 2 starts at index (5 + 2) * 100 + 10
                // = 710 here, but at 2 * w in the kept arrays.
                uint32_t* row = bits.data() + (static_cast<size_t>(d.top) + y) * stride + d.left;
                const uint32_t* colour = m_pixels.data() + static_cast<size_t>(y) * w;
                const uint8_t* drawn = m_drawn.data() + static_cast<size_t>(y) * w;
                for (int x = 0; x < w; ++x)
                    if (drawn[x]) row[x] = colour[x];
            }
            return ::SetBitmapBits(bitmap, static_cast<DWORD>(bytes), bits.data()) == bytes;
        }
    }
    return false;
}

BOOL CVdbPaintCache::Make(CDC* target, const Key& key, const std::function<void(CDC*)>& draw) {
    // Dropped first, so that after a failed rendering Holds does not accept the old picture.
    m_bValid = false;
    const RECT& d = key.device;
    const int w = d.right - d.left, h = d.bottom - d.top;
    if (w <= 0 || h <= 0) return FALSE;
    const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
    std::vector<uint32_t> black(n), white(n);
    auto render = [&](COLORREF background, std::vector<uint32_t>& bits) {
        CBitmap bitmap;
        CDC dc;
        if (!bitmap.CreateBitmap(w, h, 1, 32, nullptr) || !dc.CreateCompatibleDC(target)) return false;
        CBitmap* old = dc.SelectObject(&bitmap);
        dc.FillSolidRect(0, 0, w, h, background);
        // Moves the target's pixel (d.left, d.top) to (0, 0) of the small bitmap. The fill above
        // runs before this, in the bitmap's own coordinates.
        dc.SetViewportOrg(-d.left, -d.top);
        draw(&dc);
        dc.SetViewportOrg(0, 0);
        // A bitmap still selected into a DC cannot be deleted, so it is taken out before both
        // objects are destroyed.
        dc.SelectObject(old);
        return ::GetBitmapBits(bitmap, static_cast<LONG>(n * 4), bits.data()) == static_cast<LONG>(n * 4);
    };
    if (!render(RGB(0, 0, 0), black) || !render(RGB(255, 255, 255), white)) return FALSE;
    // A pixel the drawing set is alike over both backgrounds.
    m_drawn.assign(n, 0);
    // A red line is red in both renderings and gives 1; an untouched pixel is black in one and
    // white in the other and gives 0. Inverted pixels differ too, so they count as not drawn.
    for (size_t i = 0; i < n; ++i) m_drawn[i] = black[i] == white[i] ? 1 : 0;
    m_pixels = std::move(black);
    m_key = key;
    m_bValid = true;
    // The picture stays valid even if showing it fails; FALSE then only says that nothing
    // appeared.
    return Show(target) ? TRUE : FALSE;
}
