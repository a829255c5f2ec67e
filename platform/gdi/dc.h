// The framework's drawing classes over the drawing API: CPen, CBrush, CFont,
// CBitmap, CPalette, CDC and CMetaFileDC.
//
// A wrapper owns its handle and deletes it with itself unless detached.
// CDC::SelectObject returns the object that was selected before: the wrapper
// it was selected through when that is known, otherwise a temporary wrapper
// owned by the CDC (valid until the CDC goes, never deleting the handle).
#pragma once

#include <vector>

#include "afxstr.h"
#include "atltypes.h"
#include "platform/gdi/crgn.h"
#include "platform/gdi/emf.h"
#include "platform/gdi/gdidefs.h"

// Turns handle-based drawing calls into C++ objects: small wrappers hold one pen, brush, font,
// bitmap or palette, and CDC forwards drawing to the handle in m_hDC. A wrapper is filled by a
// Create call, selected into a CDC, used by the drawing calls, and replaced by the previous object
// before it is destroyed. CDC keeps two pieces of state beside the handle: current_ points at
// wrappers selected through it, and temps_ holds wrappers it made itself. Restoring a saved DC
// state clears current_, because the handles in the DC then no longer match it. CMetaFileDC reuses
// the same drawing interface for recording.
class CPen : public CGdiObject {
public:
    CPen() = default;
    CPen(int style, int width, COLORREF color) { CreatePen(style, width, color); }
    // A constructor cannot report failure: if ExtCreatePen fails, the pen is left with a null
    // handle, so callers that care must test the handle. The styles array must hold styleCount
    // dash and gap lengths, and is needed just for a user-defined dash style.
    CPen(int style, int width, const LOGBRUSH* brush, int styleCount = 0, const DWORD* styles = nullptr) {
        m_hObject = reinterpret_cast<HGDIOBJ>(
            ::ExtCreatePen(static_cast<DWORD>(style), static_cast<DWORD>(width), brush, static_cast<DWORD>(styleCount), styles));
    }
    operator HPEN() const { return reinterpret_cast<HPEN>(m_hObject); }
    BOOL CreatePen(int style, int width, COLORREF color) { return Take(::CreatePen(style, width, color)); }
    BOOL CreatePenIndirect(const LOGPEN* lp) { return Take(::CreatePenIndirect(lp)); }
    // GetObject returns the number of bytes copied, so the comparison turns zero, its failure
    // value, into FALSE.
    BOOL GetLogPen(LOGPEN* lp) const { return ::GetObject(m_hObject, sizeof(LOGPEN), lp) != 0; }

private:
    // A wrapper takes a handle just once. If creation failed, or the wrapper already holds a pen,
    // the result is FALSE and m_hObject stays as it was, so code that creates a second pen in the
    // same object goes on using the first.
    BOOL Take(HPEN h) {
        if (!h || m_hObject) return FALSE;
        m_hObject = reinterpret_cast<HGDIOBJ>(h);
        return TRUE;
    }
};

class CBrush : public CGdiObject {
public:
    CBrush() = default;
    // Being explicit keeps a plain COLORREF, which is an integer, from silently turning into a
    // brush where a CBrush is expected.
    explicit CBrush(COLORREF color) { CreateSolidBrush(color); }
    CBrush(int hatch, COLORREF color) { CreateHatchBrush(hatch, color); }
    operator HBRUSH() const { return reinterpret_cast<HBRUSH>(m_hObject); }
    BOOL CreateSolidBrush(COLORREF c) { return Take(::CreateSolidBrush(c)); }
    BOOL CreateHatchBrush(int hatch, COLORREF c) { return Take(::CreateHatchBrush(hatch, c)); }
    // The parameter has the base type because CBitmap is declared further down. The cast does not
    // check the kind, so the object passed must really hold a bitmap.
    BOOL CreatePatternBrush(CGdiObject* bitmap) {
        return bitmap ? Take(::CreatePatternBrush(reinterpret_cast<HBITMAP>(bitmap->m_hObject))) : FALSE;
    }
    BOOL CreateBrushIndirect(const LOGBRUSH* lb) { return Take(::CreateBrushIndirect(lb)); }
    // GetStockObject returns objects of several kinds and the cast checks nothing, so index must
    // name a stock brush, not a stock pen or font.
    BOOL CreateStockObject(int index) { return Take(reinterpret_cast<HBRUSH>(::GetStockObject(index))); }
    BOOL GetLogBrush(LOGBRUSH* lb) const { return ::GetObject(m_hObject, sizeof(LOGBRUSH), lb) != 0; }

private:
    BOOL Take(HBRUSH h) {
        if (!h || m_hObject) return FALSE;
        m_hObject = reinterpret_cast<HGDIOBJ>(h);
        return TRUE;
    }
};

class CFont : public CGdiObject {
public:
    operator HFONT() const { return reinterpret_cast<HFONT>(m_hObject); }
    BOOL CreateFontIndirect(const LOGFONT* lf) { return Take(::CreateFontIndirect(lf)); }
    BOOL CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic, BYTE underline,
                    BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision, BYTE quality,
                    BYTE pitchAndFamily, LPCTSTR face) {
        return Take(::CreateFont(height, width, escapement, orientation, weight, italic, underline, strikeOut, charSet,
                                 outPrecision, clipPrecision, quality, pitchAndFamily, face));
    }
    // Height in tenths of a point at the DC's (default: screen) resolution.
    BOOL CreatePointFont(int pointSize, LPCTSTR face, class CDC* dc = nullptr);
    BOOL CreatePointFontIndirect(const LOGFONT* lf, class CDC* dc = nullptr);
    // Returns the byte count from GetObject rather than a BOOL; zero means failure, and lf should
    // then not be used.
    int GetLogFont(LOGFONT* lf) const { return ::GetObject(m_hObject, sizeof(LOGFONT), lf); }

private:
    BOOL Take(HFONT h) {
        if (!h || m_hObject) return FALSE;
        m_hObject = reinterpret_cast<HGDIOBJ>(h);
        return TRUE;
    }
};

class CBitmap : public CGdiObject {
public:
    operator HBITMAP() const { return reinterpret_cast<HBITMAP>(m_hObject); }
    BOOL CreateBitmap(int w, int h, UINT planes, UINT bpp, const void* bits) {
        return Take(::CreateBitmap(w, h, planes, bpp, bits));
    }
    BOOL CreateCompatibleBitmap(class CDC* dc, int w, int h);
    int GetBitmap(BITMAP* bm) const { return ::GetObject(m_hObject, sizeof(BITMAP), bm); }
    // count is in bytes, not pixels: a 10 x 10 bitmap at 32 bits per pixel needs 10 * 10 * 4 =
    // 400. The result is the number of bytes copied, zero on failure.
    DWORD GetBitmapBits(DWORD count, void* bits) const {
        return static_cast<DWORD>(::GetBitmapBits(*this, static_cast<LONG>(count), bits));
    }
    DWORD SetBitmapBits(DWORD count, const void* bits) { return static_cast<DWORD>(::SetBitmapBits(*this, count, bits)); }
    // Gives the size in pixels from the BITMAP record, not the 0.1 mm dimension that can be
    // attached to a bitmap separately. bm starts zeroed, so an empty wrapper or a failed query
    // gives (0, 0).
    CSize GetBitmapDimension() const {
        BITMAP bm{};
        GetBitmap(&bm);
        return CSize(bm.bmWidth, bm.bmHeight);
    }
    static CBitmap* FromHandle(HBITMAP h);

private:
    BOOL Take(HBITMAP h) {
        if (!h || m_hObject) return FALSE;
        m_hObject = reinterpret_cast<HGDIOBJ>(h);
        return TRUE;
    }
};

class CPalette : public CGdiObject {
public:
    operator HPALETTE() const { return reinterpret_cast<HPALETTE>(m_hObject); }
    // Follows the same rule as Take in the other wrappers: a null result or an already filled
    // wrapper gives FALSE and leaves m_hObject unchanged.
    BOOL CreatePalette(const LOGPALETTE* lp) {
        HPALETTE h = ::CreatePalette(lp);
        if (!h || m_hObject) return FALSE;
        m_hObject = reinterpret_cast<HGDIOBJ>(h);
        return TRUE;
    }
    UINT GetPaletteEntries(UINT start, UINT n, PALETTEENTRY* e) const { return ::GetPaletteEntries(*this, start, n, e); }
    UINT SetPaletteEntries(UINT start, UINT n, const PALETTEENTRY* e) { return ::SetPaletteEntries(*this, start, n, e); }
    // With a null buffer GetPaletteEntries copies nothing and returns the size of the palette,
    // which is how the count is obtained.
    int GetEntryCount() const { return static_cast<int>(::GetPaletteEntries(*this, 0, 0, nullptr)); }
};

class CDC {
public:
    CDC() = default;
    virtual ~CDC();
    // A copy would share m_hDC and the wrappers in temps_, leaving two objects that both believe
    // they own them.
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    HDC m_hDC = nullptr;
    // The inline methods below, queries included, go to m_hDC; setting this handle alone does not
    // change what they read.
    HDC m_hAttribDC = nullptr;
    BOOL m_bPrinting = FALSE;

    operator HDC() const { return m_hDC; }
    HDC GetSafeHdc() const { return m_hDC; }
    BOOL Attach(HDC h);
    HDC Detach();
    // A CDC that does not own h, valid while h lives (kept per handle).
    static CDC* FromHandle(HDC h);

    BOOL CreateCompatibleDC(CDC* dc);
    BOOL DeleteDC();
    // Either source is enough. Clearing m_bPrinting does not make this FALSE while the platform
    // still reports the handle as a printing DC.
    BOOL IsPrinting() const { return m_bPrinting || ::IsPrintingDC(m_hDC); }
    BOOL IsPrintPreview() const { return ::IsPrintPreviewDC(m_hDC); }
    int GetDeviceCaps(int index) const { return ::GetDeviceCaps(m_hDC, index); }

    int SaveDC() { return ::SaveDC(m_hDC); }
    // The objects selected before come back into the DC: the wrappers of
    // what was selected since (often on the caller's stack) are forgotten.
    BOOL RestoreDC(int saved) {
        // The result is kept first because the wrappers are forgotten even if the restore fails.
        // For example, SaveDC returns 1, a stack pen is selected and RestoreDC(1) follows:
        // current_[0] becomes null, so the next pen selection cannot hand back a pointer to the
        // dead stack object.
        const BOOL ok = ::RestoreDC(m_hDC, saved);
        for (auto*& c : current_) c = nullptr;
        return ok;
    }

    // Keep the returned pointer and select it back before the new pen is destroyed, since a
    // drawing object must not be deleted while a DC has it selected. A bare nullptr does not
    // compile here, as the pointer overloads match it equally well.
    CPen* SelectObject(CPen* pen);
    CBrush* SelectObject(CBrush* brush);
    CFont* SelectObject(CFont* font);
    CBitmap* SelectObject(CBitmap* bitmap);
    // Unlike its siblings this returns the kind of the resulting clip region, not the previous
    // object, so there is nothing to select back. The DC clips with a copy, so rgn may be
    // destroyed afterwards; null removes the clip region.
    int SelectObject(CRgn* rgn) { return ::SelectClipRgn(m_hDC, rgn ? HRGN(*rgn) : nullptr); }
    CGdiObject* SelectStockObject(int index);
    // Selecting a palette does not yet map its colours; RealizePalette has to follow before
    // drawing relies on them.
    CPalette* SelectPalette(CPalette* pal, BOOL background);
    UINT RealizePalette() { return ::RealizePalette(m_hDC); }
    CPen* GetCurrentPen() const;
    CBrush* GetCurrentBrush() const;
    CFont* GetCurrentFont() const;
    CBitmap* GetCurrentBitmap() const;

    COLORREF SetTextColor(COLORREF c) { return ::SetTextColor(m_hDC, c); }
    COLORREF GetTextColor() const { return ::GetTextColor(m_hDC); }
    COLORREF SetBkColor(COLORREF c) { return ::SetBkColor(m_hDC, c); }
    COLORREF GetBkColor() const { return ::GetBkColor(m_hDC); }
    int SetBkMode(int m) { return ::SetBkMode(m_hDC, m); }
    int GetBkMode() const { return ::GetBkMode(m_hDC); }
    UINT SetTextAlign(UINT a) { return ::SetTextAlign(m_hDC, a); }
    int SetROP2(int r) { return ::SetROP2(m_hDC, r); }
    int GetROP2() const { return ::GetROP2(m_hDC); }
    int SetPolyFillMode(int m) { return ::SetPolyFillMode(m_hDC, m); }
    int SetStretchBltMode(int m) { return ::SetStretchBltMode(m_hDC, m); }
    int SetArcDirection(int d) { return ::SetArcDirection(m_hDC, d); }
    // This and the similar setters below return the previous value. The local is zeroed first, so
    // a failed call yields zeros, which cannot be told from a real previous value of zero.
    CPoint SetBrushOrg(int x, int y) {
        POINT p{};
        ::SetBrushOrgEx(m_hDC, x, y, &p);
        return p;
    }

    int SetMapMode(int m) { return ::SetMapMode(m_hDC, m); }
    int GetMapMode() const { return ::GetMapMode(m_hDC); }
    CPoint SetWindowOrg(int x, int y) {
        POINT p{};
        ::SetWindowOrgEx(m_hDC, x, y, &p);
        return p;
    }
    CPoint SetWindowOrg(POINT p) { return SetWindowOrg(p.x, p.y); }
    CPoint SetViewportOrg(int x, int y) {
        POINT p{};
        ::SetViewportOrgEx(m_hDC, x, y, &p);
        return p;
    }
    CPoint SetViewportOrg(POINT p) { return SetViewportOrg(p.x, p.y); }
    // Moves relative to the present origin and returns the one before the move: from (10, 10), an
    // offset of (5, 0) leads to (15, 10) and returns (10, 10).
    CPoint OffsetViewportOrg(int dx, int dy) {
        POINT p{};
        ::OffsetViewportOrgEx(m_hDC, dx, dy, &p);
        return p;
    }
    // Extents count just in the isotropic and anisotropic map modes, so call SetMapMode first; in
    // the isotropic mode set the window extent before the viewport extent. With a window extent of
    // 1000 and a viewport extent of 200, logical 500 lands 100 device units from the origin.
    CSize SetWindowExt(int x, int y) {
        SIZE s{};
        ::SetWindowExtEx(m_hDC, x, y, &s);
        return s;
    }
    CSize SetViewportExt(int x, int y) {
        SIZE s{};
        ::SetViewportExtEx(m_hDC, x, y, &s);
        return s;
    }
    CPoint GetWindowOrg() const {
        POINT p{};
        ::GetWindowOrgEx(m_hDC, &p);
        return p;
    }
    CPoint GetViewportOrg() const {
        POINT p{};
        ::GetViewportOrgEx(m_hDC, &p);
        return p;
    }
    int SetGraphicsMode(int m) { return ::SetGraphicsMode(m_hDC, m); }
    // Needs SetGraphicsMode(GM_ADVANCED) beforehand; in the compatible mode the call fails and the
    // old transform stays.
    BOOL SetWorldTransform(const XFORM* x) { return ::SetWorldTransform(m_hDC, x); }
    BOOL ModifyWorldTransform(const XFORM* x, DWORD mode) { return ::ModifyWorldTransform(m_hDC, x, mode); }
    BOOL GetWorldTransform(XFORM* x) const { return ::GetWorldTransform(m_hDC, x); }
    void LPtoDP(LPPOINT pts, int n = 1) const { ::LPtoDP(m_hDC, pts, n); }
    // Treats the RECT as two consecutive points, (left, top) and (right, bottom), hence the count
    // of 2. The result is not normalized: in a map mode whose y axis points up, top and bottom can
    // come out in reverse order.
    void LPtoDP(LPRECT r) const { ::LPtoDP(m_hDC, reinterpret_cast<LPPOINT>(r), 2); }
    void DPtoLP(LPPOINT pts, int n = 1) const { ::DPtoLP(m_hDC, pts, n); }
    void DPtoLP(LPRECT r) const { ::DPtoLP(m_hDC, reinterpret_cast<LPPOINT>(r), 2); }

    // The region is taken in device units, whereas IntersectClipRect and ExcludeClipRect take
    // logical ones, so the two kinds of coordinates must not be mixed under a mapping or moved
    // origin.
    int SelectClipRgn(CRgn* rgn) { return ::SelectClipRgn(m_hDC, rgn ? HRGN(*rgn) : nullptr); }
    int IntersectClipRect(int l, int t, int r, int b) { return ::IntersectClipRect(m_hDC, l, t, r, b); }
    int IntersectClipRect(LPCRECT r) { return ::IntersectClipRect(m_hDC, r->left, r->top, r->right, r->bottom); }
    int ExcludeClipRect(int l, int t, int r, int b) { return ::ExcludeClipRect(m_hDC, l, t, r, b); }
    int GetClipBox(LPRECT r) const { return ::GetClipBox(m_hDC, r); }

    CPoint MoveTo(int x, int y) {
        POINT p{};
        ::MoveToEx(m_hDC, x, y, &p);
        return p;
    }
    CPoint MoveTo(POINT p) { return MoveTo(p.x, p.y); }
    // The end point itself is not drawn: from (0, 0), LineTo(10, 0) with a one-pixel pen paints x
    // from 0 to 9. The current position still moves to the end point.
    BOOL LineTo(int x, int y) { return ::LineTo(m_hDC, x, y); }
    BOOL LineTo(POINT p) { return ::LineTo(m_hDC, p.x, p.y); }
    CPoint GetCurrentPosition() const {
        POINT p{};
        ::GetCurrentPositionEx(m_hDC, &p);
        return p;
    }
    BOOL Polyline(const POINT* pts, int n) { return ::Polyline(m_hDC, pts, n); }
    BOOL Polygon(const POINT* pts, int n) { return ::Polygon(m_hDC, pts, n); }
    // counts holds polys entries and pts holds their sum: counts of 4 and 3 require 7 points,
    // stored one polygon after the other.
    BOOL PolyPolygon(const POINT* pts, const INT* counts, int polys) { return ::PolyPolygon(m_hDC, pts, counts, polys); }
    // n must be three times the number of curves plus one, since each curve starts at the end of
    // the one before: two curves take 7 points.
    BOOL PolyBezier(const POINT* pts, int n) { return ::PolyBezier(m_hDC, pts, static_cast<DWORD>(n)); }
    BOOL Rectangle(int l, int t, int r, int b) { return ::Rectangle(m_hDC, l, t, r, b); }
    BOOL Rectangle(LPCRECT r) { return ::Rectangle(m_hDC, r->left, r->top, r->right, r->bottom); }
    BOOL Ellipse(int l, int t, int r, int b) { return ::Ellipse(m_hDC, l, t, r, b); }
    BOOL Ellipse(LPCRECT r) { return ::Ellipse(m_hDC, r->left, r->top, r->right, r->bottom); }
    BOOL RoundRect(int l, int t, int r, int b, int w, int h) { return ::RoundRect(m_hDC, l, t, r, b, w, h); }
    BOOL RoundRect(LPCRECT r, POINT corner) {
        return ::RoundRect(m_hDC, r->left, r->top, r->right, r->bottom, corner.x, corner.y);
    }
    // The two points merely give directions from the centre of the bounding box and need not lie
    // on the ellipse. The arc runs from the first to the second in the direction chosen by
    // SetArcDirection.
    BOOL Arc(int l, int t, int r, int b, int x1, int y1, int x2, int y2) {
        return ::Arc(m_hDC, l, t, r, b, x1, y1, x2, y2);
    }
    BOOL Arc(LPCRECT r, POINT a, POINT b) { return Arc(r->left, r->top, r->right, r->bottom, a.x, a.y, b.x, b.y); }
    BOOL Pie(int l, int t, int r, int b, int x1, int y1, int x2, int y2) {
        return ::Pie(m_hDC, l, t, r, b, x1, y1, x2, y2);
    }
    BOOL Chord(int l, int t, int r, int b, int x1, int y1, int x2, int y2) {
        return ::Chord(m_hDC, l, t, r, b, x1, y1, x2, y2);
    }
    // The explicit HBRUSH conversion gives both branches of the conditional a handle type; a null
    // wrapper is passed on as a null handle.
    void FillRect(LPCRECT r, CBrush* brush) { ::FillRect(m_hDC, r, brush ? HBRUSH(*brush) : nullptr); }
    void FrameRect(LPCRECT r, CBrush* brush) { ::FrameRect(m_hDC, r, brush ? HBRUSH(*brush) : nullptr); }
    void InvertRect(LPCRECT r) { ::InvertRect(m_hDC, r); }
    void FillSolidRect(LPCRECT r, COLORREF c);
    void FillSolidRect(int x, int y, int cx, int cy, COLORREF c);
    void Draw3dRect(LPCRECT r, COLORREF topLeft, COLORREF bottomRight);
    void Draw3dRect(int x, int y, int cx, int cy, COLORREF topLeft, COLORREF bottomRight);
    // Both pointers are dereferenced at once and must not be null, while FrameRgn answers FALSE
    // for null.
    BOOL FillRgn(CRgn* rgn, CBrush* brush) { return ::FillRgn(m_hDC, *rgn, *brush); }
    BOOL FrameRgn(CRgn* rgn, CBrush* brush, int width, int height) {
        return rgn && brush ? ::FrameRgn(m_hDC, *rgn, *brush, width, height) : FALSE;
    }
    BOOL PaintRgn(CRgn* rgn) { return ::PaintRgn(m_hDC, *rgn); }
    COLORREF SetPixel(int x, int y, COLORREF c) { return ::SetPixel(m_hDC, x, y, c); }
    COLORREF SetPixel(POINT p, COLORREF c) { return ::SetPixel(m_hDC, p.x, p.y, c); }
    COLORREF GetPixel(int x, int y) const { return ::GetPixel(m_hDC, x, y); }

    // Drawing between BeginPath and EndPath is collected instead of painted. The fill and stroke
    // calls work on the finished path and discard it, so painting both interior and outline takes
    // StrokeAndFillPath, not FillPath followed by StrokePath.
    BOOL BeginPath() { return ::BeginPath(m_hDC); }
    BOOL EndPath() { return ::EndPath(m_hDC); }
    BOOL FillPath() { return ::FillPath(m_hDC); }
    BOOL StrokePath() { return ::StrokePath(m_hDC); }
    BOOL StrokeAndFillPath() { return ::StrokeAndFillPath(m_hDC); }

    // The length comes from the string, so a zero character inside it does not cut the text short.
    // Lengths here count characters, not bytes.
    BOOL TextOut(int x, int y, const CString& s) { return ::TextOut(m_hDC, x, y, s, s.GetLength()); }
    BOOL TextOut(int x, int y, LPCTSTR s, int n) { return ::TextOut(m_hDC, x, y, s, n); }
    BOOL ExtTextOut(int x, int y, UINT opts, LPCRECT r, const CString& s, const INT* dx = nullptr) {
        return ::ExtTextOut(m_hDC, x, y, opts, r, s, static_cast<UINT>(s.GetLength()), dx);
    }
    // With DT_CALCRECT in format nothing is drawn; r is adjusted to fit the text instead, so it
    // serves as input and output.
    int DrawText(const CString& s, LPRECT r, UINT format) { return ::DrawText(m_hDC, s, s.GetLength(), r, format); }
    int DrawText(LPCTSTR s, int n, LPRECT r, UINT format) { return ::DrawText(m_hDC, s, n, r, format); }
    CSize GetTextExtent(const CString& s) const {
        SIZE z{};
        ::GetTextExtentPoint32(m_hDC, s, s.GetLength(), &z);
        return z;
    }
    CSize GetTextExtent(LPCTSTR s, int n) const {
        SIZE z{};
        ::GetTextExtentPoint32(m_hDC, s, n, &z);
        return z;
    }
    BOOL GetTextMetrics(LPTEXTMETRIC tm) const { return ::GetTextMetrics(m_hDC, tm); }

    // src may be null for raster operations that use no source, such as PATCOPY or BLACKNESS.
    BOOL BitBlt(int x, int y, int w, int h, CDC* src, int sx, int sy, DWORD rop) {
        return ::BitBlt(m_hDC, x, y, w, h, src ? src->m_hDC : nullptr, sx, sy, rop);
    }
    // When the sizes differ, the stretch mode of this destination DC, set by SetStretchBltMode,
    // decides how pixels are combined or repeated.
    BOOL StretchBlt(int x, int y, int w, int h, CDC* src, int sx, int sy, int sw, int sh, DWORD rop) {
        return ::StretchBlt(m_hDC, x, y, w, h, src ? src->m_hDC : nullptr, sx, sy, sw, sh, rop);
    }
    BOOL PatBlt(int x, int y, int w, int h, DWORD rop) { return ::PatBlt(m_hDC, x, y, w, h, rop); }
    BOOL PlayMetaFile(HENHMETAFILE emf, LPCRECT bounds) { return ::PlayEnhMetaFile(m_hDC, emf, bounds); }

    // A print job runs StartDoc, then StartPage and EndPage around each page, then EndDoc;
    // AbortDoc ends it early instead. StartDoc and StartPage report failure with zero or less, so
    // test for a positive result.
    int StartDoc(const DOCINFO* di) { return ::StartDoc(m_hDC, di); }
    int StartPage() { return ::StartPage(m_hDC); }
    int EndPage() { return ::EndPage(m_hDC); }
    int EndDoc() { return ::EndDoc(m_hDC); }
    int AbortDoc() { return ::AbortDoc(m_hDC); }

protected:
    // Protected so that CMetaFileDC can reach it, while the selection tracking below stays private
    // to CDC.
    bool owned_ = false;

private:
    template <typename W> W* Track(W* now, HGDIOBJ old);
    CGdiObject* Wrap(HGDIOBJ h, int kind) const;
    void DropTemps();
    // Mutable because Wrap is const yet has to record the wrappers it makes.
    mutable std::vector<CGdiObject*> temps_;   // owned: wrappers made by Wrap
    // Not owned: entries point at wrappers belonging to others, so one left here after its wrapper
    // dies would dangle. The slot order is fixed, and regions have no slot because the DC keeps
    // none selected.
    mutable CGdiObject* current_[5] = {};  // pen, brush, font, bitmap, palette
};

// Records drawing instead of showing it: CreateEnhanced opens the recording, the inherited CDC
// methods fill it, and CloseEnhanced ends it and yields a handle that PlayMetaFile can replay. A
// frame 21000 wide and 29700 high means 210 x 297 mm.
class CMetaFileDC : public CDC {
public:
    // frame in 0.01 mm; description "application\0title\0\0" or null.
    BOOL CreateEnhanced(CDC* ref, LPCTSTR file, LPCRECT frame, LPCTSTR description);
    HENHMETAFILE CloseEnhanced();
    ~CMetaFileDC() override;
};

// PNG files of bitmaps (test fixtures, debugging); the file is written under a
// temporary name beside its target first.
BOOL WriteBitmapPng(HBITMAP bitmap, LPCSTR path);
// A 32-bit DIB section of the picture, or null.
HBITMAP ReadBitmapPng(LPCSTR path);
// The picture's pixels as 0xAARRGGBB with their own (not premultiplied)
// alpha, row after row; false when the file cannot be read.
BOOL ReadPngPixels(LPCSTR path, std::vector<DWORD>* px, int* w, int* h);
