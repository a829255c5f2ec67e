// CDC, CMetaFileDC, the wrapper helpers, and PNG files of bitmaps.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>

#include "platform/gdi/dc.h"
#include "platform/gdi/gdi_impl.h"

using namespace morvalen::gdi;

namespace {
// Keeps wrapper objects in step with raw device context and GDI handles, and moves bitmaps to and
// from PNG files. A CDC remembers in current_ the wrappers its caller selected and keeps
// short-lived ones for other handles in temps_ until the DC is deleted or destroyed. Wrap searches
// both, so a selection can hand back the previous object as the pointer the caller once gave.
// owned_ decides whether the destructor deletes the handle; a metafile context leaves it unset
// because it is closed instead. The PNG functions convert between cairo's premultiplied pixels and
// plain colour values.
enum { kPen, kBrush, kFont, kBitmap, kPalette };
}

CDC::~CDC() {
    DropTemps();
    // A wrapper made by FromHandle has owned_ false, so destroying it leaves the DC itself alive.
    if (owned_ && m_hDC) ::DeleteDC(m_hDC);
}

void CDC::DropTemps() {
    // Each wrapper is detached before it is deleted, so that its destructor doesn't delete a GDI
    // object the CDC never owned.
    for (auto* t : temps_) {
        t->Detach();
        delete t;
    }
    temps_.clear();
}

// Takes ownership of the handle. A second handle is refused, since overwriting m_hDC would lose
// the one already held.
BOOL CDC::Attach(HDC h) {
    if (!h || m_hDC) return FALSE;
    m_hDC = m_hAttribDC = h;
    owned_ = true;
    return TRUE;
}

// Hands the caller the handle together with the duty to delete it.
HDC CDC::Detach() {
    HDC h = m_hDC;
    m_hDC = m_hAttribDC = nullptr;
    owned_ = false;
    return h;
}

CDC* CDC::FromHandle(HDC h) {
    if (!h) return nullptr;
    // The map is per thread and owns the wrappers: a returned pointer lives until its DC handle
    // stops resolving and a later call sweeps it out.
    static thread_local std::map<HDC, std::unique_ptr<CDC>> map;
    // Drop wrappers of DCs that are gone.
    for (auto it = map.begin(); it != map.end();) {
        if (!DcFromHandle(it->first)) it = map.erase(it);
        else ++it;
    }
    auto& slot = map[h];
    if (!slot) {
        slot = std::make_unique<CDC>();
        slot->m_hDC = slot->m_hAttribDC = h;
        slot->owned_ = false;
    }
    return slot.get();
}

BOOL CDC::CreateCompatibleDC(CDC* dc) {
    if (m_hDC) return FALSE;
    HDC h = ::CreateCompatibleDC(dc ? dc->m_hDC : nullptr);
    if (!h) return FALSE;
    m_hDC = m_hAttribDC = h;
    owned_ = true;
    return TRUE;
}

// Lets go of the wrappers before the handle and then clears the members, so that the object can be
// filled again by CreateCompatibleDC or Attach.
BOOL CDC::DeleteDC() {
    if (!m_hDC) return FALSE;
    DropTemps();
    for (auto*& c : current_) c = nullptr;
    BOOL ok = ::DeleteDC(m_hDC);
    m_hDC = m_hAttribDC = nullptr;
    owned_ = false;
    return ok;
}

// Looks for the handle first in the object the caller last selected for this kind, then among the
// temporaries, and only then makes a new temporary of the class that fits the kind.
CGdiObject* CDC::Wrap(HGDIOBJ h, int kind) const {
    if (!h) return nullptr;
    if (current_[kind] && current_[kind]->m_hObject == h) return current_[kind];
    for (auto* t : temps_)
        if (t->m_hObject == h) return t;
    std::unique_ptr<CGdiObject> w;
    switch (kind) {
    case kPen: w = std::make_unique<CPen>(); break;
    case kBrush: w = std::make_unique<CBrush>(); break;
    case kFont: w = std::make_unique<CFont>(); break;
    case kBitmap: w = std::make_unique<CBitmap>(); break;
    default: w = std::make_unique<CPalette>(); break;
    }
    w->m_hObject = h;
    // temps_ now owns the wrapper and DropTemps frees it, so callers must not delete the result.
    temps_.push_back(w.get());
    return w.release();
}

CPen* CDC::SelectObject(CPen* pen) {
    if (!pen) return nullptr;
    HPEN old = ::SelectObject(m_hDC, HPEN(*pen));
    if (!old) return nullptr;
    // Wrap must run before current_ changes. Here current_[kPen] still names the previously
    // selected pen, so its handle matches and the caller gets the same CPen back. The other
    // overloads keep this order too.
    auto* r = static_cast<CPen*>(Wrap(reinterpret_cast<HGDIOBJ>(old), kPen));
    current_[kPen] = pen;
    return r;
}

CBrush* CDC::SelectObject(CBrush* brush) {
    if (!brush) return nullptr;
    HBRUSH old = ::SelectObject(m_hDC, HBRUSH(*brush));
    if (!old) return nullptr;
    auto* r = static_cast<CBrush*>(Wrap(reinterpret_cast<HGDIOBJ>(old), kBrush));
    current_[kBrush] = brush;
    return r;
}

CFont* CDC::SelectObject(CFont* font) {
    if (!font) return nullptr;
    HFONT old = ::SelectObject(m_hDC, HFONT(*font));
    if (!old) return nullptr;
    auto* r = static_cast<CFont*>(Wrap(reinterpret_cast<HGDIOBJ>(old), kFont));
    current_[kFont] = font;
    return r;
}

CBitmap* CDC::SelectObject(CBitmap* bitmap) {
    if (!bitmap) return nullptr;
    HBITMAP old = ::SelectObject(m_hDC, HBITMAP(*bitmap));
    if (!old) return nullptr;
    auto* r = static_cast<CBitmap*>(Wrap(reinterpret_cast<HGDIOBJ>(old), kBitmap));
    current_[kBitmap] = bitmap;
    return r;
}

CGdiObject* CDC::SelectStockObject(int index) {
    HGDIOBJ h = ::GetStockObject(index);
    if (!h) return nullptr;
    // The kind follows from the order of the stock indexes: WHITE_BRUSH passes the first test,
    // BLACK_PEN fails it but passes the second, and SYSTEM_FONT falls through to the font kind.
    int kind = index <= NULL_BRUSH ? kBrush : (index <= NULL_PEN ? kPen : (index == DEFAULT_PALETTE ? kPalette : kFont));
    // Palettes need SelectPalette, because the general SelectObject has no case for them.
    if (kind == kPalette) return Wrap(reinterpret_cast<HGDIOBJ>(::SelectPalette(m_hDC, reinterpret_cast<HPALETTE>(h), FALSE)), kPalette);
    HGDIOBJ old = ::SelectObject(m_hDC, h);
    CGdiObject* r = Wrap(old, kind);
    current_[kind] = Wrap(h, kind);
    return r;
}

CPalette* CDC::SelectPalette(CPalette* pal, BOOL background) {
    if (!pal) return nullptr;
    HPALETTE old = ::SelectPalette(m_hDC, HPALETTE(*pal), background);
    if (!old) return nullptr;
    auto* r = static_cast<CPalette*>(Wrap(reinterpret_cast<HGDIOBJ>(old), kPalette));
    current_[kPalette] = pal;
    return r;
}

// Asks the DC for its handle instead of relying on current_, so a selection made through the raw
// API is seen too.
CPen* CDC::GetCurrentPen() const { return static_cast<CPen*>(Wrap(::GetCurrentObject(m_hDC, OBJ_PEN), kPen)); }
CBrush* CDC::GetCurrentBrush() const {
    return static_cast<CBrush*>(Wrap(::GetCurrentObject(m_hDC, OBJ_BRUSH), kBrush));
}
CFont* CDC::GetCurrentFont() const { return static_cast<CFont*>(Wrap(::GetCurrentObject(m_hDC, OBJ_FONT), kFont)); }
CBitmap* CDC::GetCurrentBitmap() const {
    return static_cast<CBitmap*>(Wrap(::GetCurrentObject(m_hDC, OBJ_BITMAP), kBitmap));
}

void CDC::FillSolidRect(LPCRECT r, COLORREF c) {
    if (!r) return;
    // Drawn with the background colour and an opaque ExtTextOut, as the framework does.
    COLORREF old = ::SetBkColor(m_hDC, c);
    ::ExtTextOut(m_hDC, 0, 0, ETO_OPAQUE, r, "", 0, nullptr);
    ::SetBkColor(m_hDC, old);
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF c) {
    RECT r{x, y, x + cx, y + cy};
    FillSolidRect(&r, c);
}

void CDC::Draw3dRect(LPCRECT r, COLORREF tl, COLORREF br) {
    Draw3dRect(r->left, r->top, r->right - r->left, r->bottom - r->top, tl, br);
}

void CDC::Draw3dRect(int x, int y, int cx, int cy, COLORREF tl, COLORREF br) {
    // The top and left strips stop one short of the far corners, which leaves the upper right and
    // lower left pixels to br.
    FillSolidRect(x, y, cx - 1, 1, tl);
    FillSolidRect(x, y, 1, cy - 1, tl);
    // A width of -1 gives a rectangle from x + cx back to x + cx - 1, the last column inside the
    // box: column 9 for x = 0 and cx = 10.
    FillSolidRect(x + cx, y, -1, cy, br);
    FillSolidRect(x, y + cy, cx, -1, br);
}

BOOL CFont::CreatePointFont(int pointSize, LPCTSTR face, CDC* dc) {
    LOGFONT lf{};
    // The size is in tenths of a point and goes in unconverted; CreatePointFontIndirect turns it
    // into logical units.
    lf.lfHeight = pointSize;
    if (face) std::snprintf(lf.lfFaceName, LF_FACESIZE, "%s", face);
    return CreatePointFontIndirect(&lf, dc);
}

BOOL CFont::CreatePointFontIndirect(const LOGFONT* lf, CDC* dc) {
    if (!lf) return FALSE;
    LOGFONT l = *lf;
    HDC h = dc ? dc->m_hDC : ::GetDC(nullptr);
    int dpi = ::GetDeviceCaps(h, LOGPIXELSY);
    // An inch has 720 tenths of a point, so 120 (12 points) at 96 dpi gives 120 * 96 / 720 = 16
    // pixels.
    POINT pt{0, static_cast<LONG>(std::lround(l.lfHeight * dpi / 720.0))};
    POINT org{0, 0};
    ::DPtoLP(h, &pt, 1);
    ::DPtoLP(h, &org, 1);
    // Subtracting the converted origin removes the DC's offsets and leaves a pure length. A
    // negative height asks for character height instead of cell height, and labs covers mappings
    // where y points up.
    l.lfHeight = -std::labs(pt.y - org.y);
    return CreateFontIndirect(&l);
}

BOOL CBitmap::CreateCompatibleBitmap(CDC* dc, int w, int h) {
    return Take(::CreateCompatibleBitmap(dc ? dc->m_hDC : ::GetDC(nullptr), w, h));
}

CBitmap* CBitmap::FromHandle(HBITMAP h) {
    if (!h) return nullptr;
    static thread_local std::map<HBITMAP, std::unique_ptr<CBitmap>> map;
    auto& slot = map[h];
    if (!slot) {
        slot = std::make_unique<CBitmap>();
        slot->m_hObject = reinterpret_cast<HGDIOBJ>(h);
    }
    return slot.get();
}

BOOL CMetaFileDC::CreateEnhanced(CDC* ref, LPCTSTR file, LPCRECT frame, LPCTSTR description) {
    if (m_hDC) return FALSE;
    HDC h = ::CreateEnhMetaFile(ref ? ref->m_hDC : nullptr, file, frame, description);
    if (!h) return FALSE;
    m_hDC = m_hAttribDC = h;
    owned_ = false;  // closed, not deleted
    return TRUE;
}

// The caller owns the returned metafile handle, and the object is then free for another recording.
HENHMETAFILE CMetaFileDC::CloseEnhanced() {
    if (!m_hDC) return nullptr;
    HENHMETAFILE e = ::CloseEnhMetaFile(m_hDC);
    m_hDC = m_hAttribDC = nullptr;
    return e;
}

CMetaFileDC::~CMetaFileDC() {
    if (m_hDC) {
        // Nobody has received the handle of a recording that is still open here, so the metafile
        // is closed and deleted at once.
        HENHMETAFILE e = ::CloseEnhMetaFile(m_hDC);
        ::DeleteEnhMetaFile(e);
        m_hDC = nullptr;
    }
}

BOOL WriteBitmapPng(HBITMAP bitmap, LPCSTR path) {
    Bitmap* b = BitmapOf(bitmap);
    if (!b || !path) return FALSE;
    morvalen::winapi::AtomicFile out;
    if (!out.Open(path)) return FALSE;
    cairo_surface_t* img = SurfaceToCairo(b->surf);
    bool ok = cairo_surface_write_to_png_stream(img, WriteToAtomicFile, &out) == CAIRO_STATUS_SUCCESS;
    // Commit is reached only when cairo has written the whole stream without an error.
    ok = ok && out.Commit();
    cairo_surface_destroy(img);
    return ok ? TRUE : FALSE;
}

BOOL ReadPngPixels(LPCSTR path, std::vector<DWORD>* px, int* w, int* h) {
    if (!path || !px || !w || !h) return FALSE;
    cairo_surface_t* img = cairo_image_surface_create_from_png(path);
    // cairo returns a surface object even when loading fails, with the error in its status, so
    // this exit destroys it too.
    if (cairo_surface_status(img) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(img);
        return FALSE;
    }
    cairo_surface_flush(img);
    *w = cairo_image_surface_get_width(img);
    *h = cairo_image_surface_get_height(img);
    const uint8_t* data = cairo_image_surface_get_data(img);
    const int stride = cairo_image_surface_get_stride(img);
    px->assign(static_cast<size_t>(*w) * static_cast<size_t>(*h), 0);
    for (int y = 0; y < *h; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
        for (int x = 0; x < *w; ++x) {
            // cairo keeps the colour premultiplied by its alpha.
            const uint32_t p = row[x], a = p >> 24;
            uint32_t out = 0;
            if (a == 255) out = p;
            else if (a > 0) {
                // Undoes the premultiplication, rounding to nearest: with a = 128 a stored 64
                // becomes (64 * 255 + 64) / 128 = 128. The min keeps a channel larger than its
                // alpha from spilling into the next one.
                auto un = [&](int shift) { return std::min<uint32_t>(255, (((p >> shift) & 0xFF) * 255 + a / 2) / a) << shift; };
                out = (a << 24) | un(16) | un(8) | un(0);
            }
            (*px)[static_cast<size_t>(y) * *w + x] = out;
        }
    }
    cairo_surface_destroy(img);
    return TRUE;
}

HBITMAP ReadBitmapPng(LPCSTR path) {
    if (!path) return nullptr;
    cairo_surface_t* img = cairo_image_surface_create_from_png(path);
    if (cairo_surface_status(img) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(img);
        return nullptr;
    }
    int w = cairo_image_surface_get_width(img), h = cairo_image_surface_get_height(img);
    BITMAPINFO bmi{};
    // The negative height asks for a top-down bitmap, the same row order as cairo's picture.
    bmi.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP hb = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (hb) {
        cairo_surface_flush(img);
        const uint8_t* data = cairo_image_surface_get_data(img);
        int stride = cairo_image_surface_get_stride(img);
        Surface& s = BitmapOf(hb)->surf;
        for (int y = 0; y < h; ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
            for (int x = 0; x < w; ++x) {
                // A bitmap has no transparency of its own: what the picture
                // leaves transparent is white (cairo's colour is premultiplied).
                const uint32_t p = row[x], a = p >> 24;
                uint32_t rgb = p & 0xFFFFFFu;
                // Adds the share of white that shows through: with a = 128 a stored 64 becomes 64
                // + 127 = 191, and a = 0 gives 255. No channel carries into the next, because a
                // premultiplied value is at most a.
                if (a < 255)
                    for (int shift : {0, 8, 16}) rgb += (255 - a) << shift;
                s.Set(x, y, rgb);
            }
        }
    }
    cairo_surface_destroy(img);
    return hb;
}
