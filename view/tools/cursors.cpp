/*
 * Builds the tools' cursors from icon and bitmap resources and draws the snap square into them. In
 * both classes the constructor makes cursors without a square, and SetAperture builds new ones
 * from the resources when the radius, or in CColorCursor the colour, changes. CColorCursor passes
 * its shapes through MakeCursor, which borrows CAppCursor::DrawFrame, while CAppCursor works out
 * two monochrome bit planes pixel by pixel. Each object owns its cursor handles, so a handle
 * fetched earlier is dead once SetAperture has rebuilt.
 */
#include "view/tools/cursors.h"

#include <filesystem>
#include <string>

namespace {

// A memory context compatible with the screen with a bitmap selected; the
// bitmap is put back out of the context when it goes (the bitmap is not owned).
class CSelectedBitmap {
public:
    explicit CSelectedBitmap(HBITMAP bitmap) {
        m_dc.CreateCompatibleDC(nullptr);
        // GDI cannot delete a bitmap while it is selected into a context, so this object has to go
        // before the bitmap does.
        m_old = ::SelectObject(m_dc.m_hDC, bitmap);
    }
    ~CSelectedBitmap() { ::SelectObject(m_dc.m_hDC, m_old); }
    CSelectedBitmap(const CSelectedBitmap&) = delete;
    CSelectedBitmap& operator=(const CSelectedBitmap&) = delete;
    CDC* DC() { return &m_dc; }

private:
    CDC m_dc;
    HBITMAP m_old = nullptr;
};

// Radius 5 at the hot spot (13, 8) gives 8, 3, 18, 13. DrawFrame also draws the right and bottom
// coordinates, so the square is 11 pixels wide with the hot spot in its middle.
CRect Aperture(int hotX, int hotY, int radius) { return CRect(hotX - radius, hotY - radius, hotX + radius, hotY + radius); }

}  // namespace

int RegisterToolCursorIcons(const CString& folder) {
    int found = 0;
    auto add = [&](UINT first, UINT last) {
        for (UINT id = first; id <= last; ++id) {
            const std::filesystem::path file = std::filesystem::path(folder.GetString()) / (std::to_string(id) + ".png");
            std::error_code ec;
            // The error_code overload does not throw: a missing file or folder is skipped and the
            // range goes on.
            if (!std::filesystem::is_regular_file(file, ec)) continue;
            AfxGetResources().AddImage(id, file.string().c_str());
            ++found;
        }
    };
    add(kFirstToolIcon, kLastToolIcon);
    add(kFirstToolIcon2, kLastToolIcon2);
    add(kOrthoBitmap, kOrthoBitmap);
    add(kFirstToolBitmap, kLastToolBitmap);
    add(kFirstSideBitmap, kLastSideBitmap);
    return found;
}

// --- CColorCursor ------------------------------------------------------------------------

CColorCursor::CColorCursor(UINT icon1, int hotX, int hotY, UINT icon2, UINT icon3, UINT icon4)
    : m_nIcons{icon1, icon2, icon3, icon4}, m_nHotX(hotX), m_nHotY(hotY) {
    m_hShapes[0] = MakeCursor(icon1, hotX, hotY, 0, 0);
    for (int i = 1; i < 4; ++i)
        if (m_nIcons[i]) m_hShapes[i] = MakeCursor(m_nIcons[i], hotX, hotY, 0, 0);
    m_hCurrent = m_hShapes[0];
}

CColorCursor::~CColorCursor() { DestroyShapes(); }

void CColorCursor::DestroyShapes() {
    for (HCURSOR& shape : m_hShapes) {
        if (shape) ::DestroyCursor(shape);
        shape = nullptr;
    }
}

HCURSOR CColorCursor::SetShape(int n) {
    // With icons {371, 0, 0, 0}, SetShape(3) finds m_hShapes[2] null and takes m_hShapes[0]
    // instead.
    if (n == 1) m_hCurrent = m_hShapes[0];
    else if (n >= 2 && n <= 4) m_hCurrent = m_hShapes[n - 1] ? m_hShapes[n - 1] : m_hShapes[0];
    return ::SetCursor(m_hCurrent);
}

void CColorCursor::SetAperture(int radius, COLORREF colour) {
    if (radius == m_nRadius && colour == m_crAperture) return;
    // The current shape is remembered by number, 1 to 4, because DestroyShapes clears the handles
    // it is compared with. 0 means there was none and leads to shape 1.
    int current = 0;
    for (int i = 0; i < 4; ++i)
        if (m_hCurrent && m_hCurrent == m_hShapes[i]) current = i + 1;
    DestroyShapes();
    m_hShapes[0] = MakeCursor(m_nIcons[0], m_nHotX, m_nHotY, radius, colour);
    for (int i = 1; i < 4; ++i)
        if (m_nIcons[i]) m_hShapes[i] = MakeCursor(m_nIcons[i], m_nHotX, m_nHotY, radius, colour);
    // The old handles are gone: the current shape is the rebuilt one.
    m_hCurrent = current ? m_hShapes[current - 1] : m_hShapes[0];
    SetShape(current);
    m_nRadius = radius;
    m_crAperture = colour;
    m_bSuppressed = 0;
}

void CColorCursor::SuppressAperture(BOOL flag) {
    const BYTE want = flag ? 1 : 0;
    if (want == m_bSuppressed) return;
    // A rebuild in SetAperture clears the flag, so the flag is written after it. Ending the
    // suppression does not bring the square back; the next SetAperture with a radius does.
    SetAperture(0, 0);
    m_bSuppressed = want;
}

HCURSOR CColorCursor::MakeCursor(UINT iconId, int hotX, int hotY, int radius, COLORREF colour) {
    HICON icon = ::LoadIcon(AfxGetInstanceHandle(), MAKEINTRESOURCE(iconId));
    if (!icon) return nullptr;
    ICONINFO info{};
    // GetIconInfo hands out copies of the mask and colour bitmaps. They belong to this method,
    // which may draw into them and has to delete them once the cursor is made.
    const BOOL got = ::GetIconInfo(icon, &info);
    ::DestroyIcon(icon);
    if (!got) return nullptr;
    info.xHotspot = static_cast<DWORD>(hotX);
    info.yHotspot = static_cast<DWORD>(hotY);
    info.fIcon = FALSE;
    if (radius != 0) {
        const CRect r = Aperture(hotX, hotY, radius);
        CPen pen(PS_SOLID, 0, colour);
        for (HBITMAP target : {info.hbmMask, info.hbmColor}) {
            if (!target) continue;
            CSelectedBitmap sel(target);
            CAppCursor::DrawFrame(sel.DC(), &pen, r.left, r.top, r.right, r.bottom);
        }
    }
    HICON made = ::CreateIconIndirect(&info);
    if (info.hbmMask) ::DeleteObject(info.hbmMask);
    if (info.hbmColor) ::DeleteObject(info.hbmColor);
    return reinterpret_cast<HCURSOR>(made);
}

// --- CAppCursor --------------------------------------------------------------------------

CAppCursor::CAppCursor(UINT bitmapId, COLORREF transparent, int hotX, int hotY)
    : m_nBitmap(bitmapId), m_crTransparent(transparent), m_nHotX(hotX), m_nHotY(hotY) {
    // m_nLastAperture starts at -1, so radius 0 counts as a change and the first cursor is built.
    SetAperture(0, 0, TRUE);
}

CAppCursor::~CAppCursor() {
    if (m_hCursor) ::DestroyCursor(m_hCursor);
}

HCURSOR CAppCursor::Show() { return ::SetCursor(m_hCursor); }

void CAppCursor::DrawFrame(CDC* dc, CPen* pen, int left, int top, int right, int bottom) {
    CPen* old = dc->SelectObject(pen);
    dc->MoveTo(left, top);
    dc->LineTo(right, top);
    dc->LineTo(right, bottom);
    dc->LineTo(left, bottom);
    dc->LineTo(left, top);
    dc->SelectObject(old);
}

void CAppCursor::SetAperture(int radius, UINT badgeId, BOOL show) {
    if (radius == m_nLastAperture) return;
    CBitmap picture;
    if (!picture.Attach(reinterpret_cast<HGDIOBJ>(AfxLoadBitmap(m_nBitmap)))) return;   // no picture: no cursor
    CSelectedBitmap source(picture);
    if (badgeId) {
        CBitmap badge;
        if (badge.Attach(reinterpret_cast<HGDIOBJ>(AfxLoadBitmap(badgeId)))) {
            CSelectedBitmap from(badge);
            // Copied before the pixels are read, so the badge goes through the same transparency
            // test as the picture.
            source.DC()->BitBlt(kBadgeX, 0, kBadgeWidth, kBadgeHeight, from.DC(), 0, 0, SRCCOPY);
        }
    }
    CBitmap andMask, xorImage;
    andMask.CreateBitmap(kSize, kSize, 1, 1, nullptr);
    xorImage.CreateBitmap(kSize, kSize, 1, 1, nullptr);
    {
        CSelectedBitmap mask(andMask), image(xorImage);
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                // AND bit 1 with XOR bit 0 keeps the screen pixel; AND bit 0 shows the XOR bit,
                // black for 0 and white for 1. The image has one bit per pixel, so SetPixel turns
                // other colours into the nearer of the two.
                const COLORREF c = source.DC()->GetPixel(x, y);
                if (c == m_crTransparent) {
                    mask.DC()->SetPixel(x, y, RGB(255, 255, 255));
                    image.DC()->SetPixel(x, y, RGB(0, 0, 0));
                } else {
                    mask.DC()->SetPixel(x, y, RGB(0, 0, 0));
                    image.DC()->SetPixel(x, y, c);
                }
            }
        if (radius != 0) {
            // A black square with a white one just outside: visible on light
            // and on dark drawings.
            CRect r = Aperture(m_nHotX, m_nHotY, radius);
            CPen black(PS_SOLID, 0, RGB(0, 0, 0)), white(PS_SOLID, 0, RGB(255, 255, 255));
            DrawFrame(image.DC(), &black, r.left, r.top, r.right, r.bottom);
            DrawFrame(mask.DC(), &black, r.left, r.top, r.right, r.bottom);
            r.InflateRect(1, 1);
            DrawFrame(image.DC(), &white, r.left, r.top, r.right, r.bottom);
            DrawFrame(mask.DC(), &black, r.left, r.top, r.right, r.bottom);
        }
    }
    // 32 pixels take 4 bytes a row, so 32 rows fill 128 bytes without padding. The block above has
    // ended, which took both bitmaps out of their contexts before they are read.
    BYTE andBits[kSize * kSize / 8] = {}, xorBits[kSize * kSize / 8] = {};
    andMask.GetBitmapBits(sizeof andBits, andBits);
    xorImage.GetBitmapBits(sizeof xorBits, xorBits);
    HCURSOR made = ::CreateCursor(AfxGetInstanceHandle(), m_nHotX, m_nHotY, kSize, kSize, andBits, xorBits);
    // Set before the old cursor is destroyed, so that the one on the screen is not the one being
    // deleted.
    if (show) ::SetCursor(made);
    if (m_hCursor) ::DestroyCursor(m_hCursor);
    m_hCursor = made;
    m_nLastAperture = radius;
}
