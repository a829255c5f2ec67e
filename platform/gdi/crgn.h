// CRgn: the framework's owner of one region handle.
#pragma once

#include "platform/gdi/region.h"

// Wraps one region handle so that region calls can be made as methods. The create methods go
// through Take, which accepts a handle only while the object is empty, so a region already held
// must be given up before another create. The other methods pass the held handle to the region API
// and need a successful create first.
class CRgn : public CGdiObject {
public:
    CRgn() = default;

    operator HRGN() const { return reinterpret_cast<HRGN>(m_hObject); }

    BOOL CreateRectRgn(int x1, int y1, int x2, int y2) { return Take(::CreateRectRgn(x1, y1, x2, y2)); }
    BOOL CreateRectRgnIndirect(const RECT* r) { return Take(::CreateRectRgnIndirect(r)); }
    BOOL CreateEllipticRgn(int x1, int y1, int x2, int y2) { return Take(::CreateEllipticRgn(x1, y1, x2, y2)); }
    BOOL CreateEllipticRgnIndirect(const RECT* r) { return Take(::CreateEllipticRgnIndirect(r)); }
    BOOL CreatePolygonRgn(const POINT* pts, int count, int mode) {
        return Take(::CreatePolygonRgn(pts, count, mode));
    }
    BOOL CreateRoundRectRgn(int x1, int y1, int x2, int y2, int x3, int y3) {
        return Take(::CreateRoundRectRgn(x1, y1, x2, y2, x3, y3));
    }
    BOOL CreateFromData(const XFORM* xform, int count, const RGNDATA* data) {
        // A negative count would turn into a huge DWORD, so it is refused before the cast.
        return count < 0 ? FALSE : Take(::ExtCreateRegion(xform, static_cast<DWORD>(count), data));
    }

    void SetRectRgn(int x1, int y1, int x2, int y2) { ::SetRectRgn(*this, x1, y1, x2, y2); }
    void SetRectRgn(const RECT* r) { if (r) ::SetRectRgn(*this, r->left, r->top, r->right, r->bottom); }
    int CombineRgn(const CRgn* a, const CRgn* b, int mode) {
        // A null source is passed on as a null handle; RGN_COPY, for one, reads only the first
        // source.
        return ::CombineRgn(*this, a ? HRGN(*a) : nullptr, b ? HRGN(*b) : nullptr, mode);
    }
    // This object must already hold a region, because combining writes into an existing region and
    // creates none.
    int CopyRgn(const CRgn* src) { return CombineRgn(src, nullptr, RGN_COPY); }
    // Comparing with a null pointer gives FALSE instead of reading through it.
    BOOL EqualRgn(const CRgn* other) const { return other ? ::EqualRgn(*this, *other) : FALSE; }
    int OffsetRgn(int x, int y) { return ::OffsetRgn(*this, x, y); }
    int OffsetRgn(POINT p) { return ::OffsetRgn(*this, p.x, p.y); }
    int GetRgnBox(LPRECT r) const { return ::GetRgnBox(*this, r); }
    BOOL PtInRegion(int x, int y) const { return ::PtInRegion(*this, x, y); }
    BOOL PtInRegion(POINT p) const { return ::PtInRegion(*this, p.x, p.y); }
    BOOL RectInRegion(const RECT* r) const { return ::RectInRegion(*this, r); }
    int GetRegionData(LPRGNDATA data, int count) const {
        return count < 0 ? 0 : static_cast<int>(::GetRegionData(*this, static_cast<DWORD>(count), data));
    }

private:
    // A create call on a CRgn that already holds a region fails, as in the
    // framework; the new handle is then deleted.
    BOOL Take(HRGN h) {
        if (!h) return FALSE;
        if (m_hObject) {
            ::DeleteObject(h);
            return FALSE;
        }
        m_hObject = reinterpret_cast<HGDIOBJ>(h);
        return TRUE;
    }
};
