// Pixel helpers shared by the kit's sources (not part of the public API).
#pragma once

#include <cstring>
#include <new>
#include <stdexcept>

#include "platform/imaging/imgkit.h"

namespace imgk {

inline bool ValidDepth(int bpp) {
    return bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32;
}

// Packed 0x00RRGGBB-free colour: we keep colours as COLORREF (0x00BBGGRR).
inline COLORREF MakeRef(BYTE r, BYTE g, BYTE b) { return RGB(r, g, b); }

inline COLORREF QuadRef(const RGBQUAD& q) { return RGB(q.rgbRed, q.rgbGreen, q.rgbBlue); }

inline int GetIndex(const BYTE* row, int x, int bpp) {
    switch (bpp) {
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 4: return (x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4);
    default: return row[x];
    }
}

inline void SetIndex(BYTE* row, int x, int bpp, int v) {
    switch (bpp) {
    case 1: {
        BYTE m = static_cast<BYTE>(0x80 >> (x & 7));
        if (v & 1) row[x >> 3] |= m; else row[x >> 3] &= static_cast<BYTE>(~m);
        break;
    }
    case 4:
        if (x & 1) row[x >> 1] = static_cast<BYTE>((row[x >> 1] & 0xF0) | (v & 0x0F));
        else row[x >> 1] = static_cast<BYTE>((row[x >> 1] & 0x0F) | ((v & 0x0F) << 4));
        break;
    default: row[x] = static_cast<BYTE>(v); break;
    }
}

// Colour of a pixel of a deep page (16, 24, 32 bits) as COLORREF.
inline COLORREF GetDeep(const BYTE* row, int x, int bpp) {
    if (bpp == 24) {
        const BYTE* p = row + x * 3;
        return RGB(p[2], p[1], p[0]);
    }
    if (bpp == 32) {
        const BYTE* p = row + x * 4;
        return RGB(p[2], p[1], p[0]);
    }
    const BYTE* p = row + x * 2;
    unsigned w = p[0] | (p[1] << 8);
    unsigned r = (w >> 10) & 31, g = (w >> 5) & 31, b = w & 31;
    return RGB((r << 3) | (r >> 2), (g << 3) | (g >> 2), (b << 3) | (b >> 2));
}

inline void SetDeep(BYTE* row, int x, int bpp, COLORREF c) {
    BYTE r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
    if (bpp == 24) {
        BYTE* p = row + x * 3;
        p[0] = b; p[1] = g; p[2] = r;
    } else if (bpp == 32) {
        BYTE* p = row + x * 4;
        p[0] = b; p[1] = g; p[2] = r; p[3] = 0;
    } else {
        unsigned w = ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
        BYTE* p = row + x * 2;
        p[0] = static_cast<BYTE>(w & 0xFF);
        p[1] = static_cast<BYTE>(w >> 8);
    }
}

// Colour of any pixel as COLORREF (palette pages through their palette; an
// index beyond the palette reads as black).
inline COLORREF GetRef(const ImgPage& pg, const BYTE* row, int x) {
    int bpp = pg.BitsPerPixel();
    if (bpp > 8) return GetDeep(row, x, bpp);
    int i = GetIndex(row, x, bpp);
    if (i < pg.PaletteCount()) return QuadRef(pg.Palette()[i]);
    return 0;
}

inline int RefIntensity(COLORREF c) { return ImgIntensity(GetRValue(c), GetGValue(c), GetBValue(c)); }

// Index of the palette entry an ink pixel (the darker of a two-entry palette) uses.
int InkIndex(const ImgPage& pg);

// Raw pixel value to write for a colour value (index or packed deep value).
// Returns false when the value cannot be used on the page.
bool ResolveValue(const ImgPage& pg, COLORREF value, COLORREF* out);

// Copies one pixel of 2, 3 or 4 bytes.
inline void CopyPix(BYTE* d, const BYTE* s, size_t bpx) {
    switch (bpx) {
    case 4: d[3] = s[3]; [[fallthrough]];
    case 3: d[2] = s[2]; [[fallthrough]];
    case 2: d[1] = s[1]; [[fallthrough]];
    default: d[0] = s[0];
    }
}

// Row length in bytes actually used by the pixels (without padding).
inline size_t UsedRowBytes(int width, int bpp) {
    return (static_cast<size_t>(width) * static_cast<size_t>(bpp) + 7) / 8;
}

// Copies count bits from src (starting at bit sbit) to dst (starting at bit
// dbit), MSB-first bit order, with an operation.
void BitBlt1(BYTE* dst, int64_t dbit, const BYTE* src, int64_t sbit, int64_t count, ImgCombineOp op);

// Fingerprint of a 1-bit picture, fed its rows from the top: the bits of the
// width's pixels of each row, padding left out. Every step is invertible in
// the state and in the data word, so a change within one 8-byte word always
// changes the value; other changes go unnoticed with a chance near 2^-64.
class PixelFingerprint {
public:
    PixelFingerprint(int width, int height);
    void Row(const BYTE* row);
    uint64_t Value() const;

private:
    size_t m_bytes;
    BYTE m_lastMask;
    uint64_t m_state;
};

}  // namespace imgk

// The kit's own access to a page's members.
struct ImgPageAccess {
    // Keeps strip as the page's G4 source with the fingerprint of the picture
    // it decodes to, taken while the rows were decoded.
    static void KeepG4(ImgPage& page, std::vector<BYTE> strip, uint64_t fingerprint);
    // Makes a 1-bit top-down page with reserved (white) rows an undecoded
    // one: strip, or the strip at..at + size of file (which the page then
    // holds), is its picture, decoded on first use (ImgPage::Decode).
    static void KeepUndecodedG4(ImgPage& page, std::vector<BYTE> strip);
    static void KeepUndecodedG4(ImgPage& page, std::shared_ptr<const std::vector<BYTE>> file, size_t at,
                                size_t size);
    // The length of the kept strip when it is a part of a file the page
    // holds; 0 when the page holds a strip of its own or none.
    static size_t HoldsFile(const ImgPage& page);
    // Makes the kept strip the page's own copy, so that the file can go.
    static void LetGoOfFile(ImgPage& page);

private:
    static void KeepUndecoded(ImgPage& page, ImgPage::G4Kept kept);
};

namespace imgk {

// Decodes a one-strip Group 4 picture of the page's size into the page's
// rows, as libtiff decodes such a strip in a file, with the fingerprint of
// the picture. IMG_SUCCESS when every row decoded cleanly; otherwise a
// negative code and *damage says which rows did not ("k of h rows did not
// decode cleanly (decoder's message)"); rows after one the decoder cannot
// get past are left as they were.
int DecodeG4Rows(const BYTE* data, size_t size, ImgPage& page, uint64_t* fingerprint, std::string* damage);

// Work buffers of an operation grow with the width (a few words per column)
// and the height (a row pointer per row); they stay within the page cap.
inline bool WorkFits(int64_t w, int64_t h) {
    return uint64_t(w) * 48 + uint64_t(h) * 16 <= ImgGetMaxPageBytes();
}

// Runs an operation's body; a failed work-buffer allocation becomes a code.
template <typename F>
int Guarded(F&& body) {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return IMG_ERR_MEMORY_TOO_LOW;
    } catch (const std::length_error&) {
        return IMG_ERR_MEMORY_TOO_LOW;
    }
}

}  // namespace imgk
