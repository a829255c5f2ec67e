// The kit's own readers and writers: BMP, PCX (and its multi-page form DCX),
// PNM, TARGA, and the reader of CALS Type 1 files.
#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "platform/imaging/imgfile_impl.h"
#include "platform/imaging/imgkit_impl.h"

namespace imgf {
namespace {

// Index 0 is white and index 1 black, which is what the bits mean in a PBM file, so PnmRead can
// copy P4 rows without inverting them.
const RGBQUAD kWhiteBlack[2] = {{255, 255, 255, 0}, {0, 0, 0, 0}};

// For files that bring no colours of their own. The length of the ramp follows the page's depth,
// so NewPage must have set up the page before this is called.
int SetGreyPalette(ImgPage& p) {
    RGBQUAD g[256];
    int n = ImgGreyPalette(p.BitsPerPixel(), g);
    return p.SetPalette(g, n);
}

// Palette entries of a page for writing (a grey ramp when it has none).
int PaletteOf(const ImgPage& p, RGBQUAD* out) {
    // The caller's array must hold 256 entries, enough for the deepest palette page. The writers
    // call this for pages of up to 8 bits and use the returned count as the number of valid
    // entries.
    if (p.PaletteCount() > 0) {
        std::memcpy(out, p.Palette(), sizeof(RGBQUAD) * size_t(p.PaletteCount()));
        return p.PaletteCount();
    }
    return ImgGreyPalette(p.BitsPerPixel(), out);
}

// --- BMP ------------------------------------------------------------------

struct BmpHead {
    uint32_t offBits = 0, hsize = 0, compression = 0, clrUsed = 0;
    int32_t w = 0, h = 0;
    unsigned bpp = 0;
    bool topDown = false, core = false;
    int xdpi = 0, ydpi = 0;
    uint32_t masks[3] = {0, 0, 0};
    // Format code that BmpInfo reports: 14 for the 12-byte header, 74 for the 64-byte one, 84 for
    // run-length data under other headers, else 6. BmpSave picks its header and compression by the
    // same codes.
    int format = 6;
};

// Reads and checks the headers without touching pixels. BmpInfo and BmpLoad both start here, and
// BmpRead relies on the checks: positive size, known depth, a compression that fits the depth and
// a pixel offset inside the file.
int BmpParse(Span s, BmpHead& b) {
    // 26 bytes are the 14-byte file header plus the smallest info header of 12, so the fixed reads
    // for that header stay inside the span.
    if (s.n < 26) return Fail(IMG_ERR_FILE_READ, "BMP header cut short");
    b.offBits = s.Le32(10);
    b.hsize = s.Le32(14);
    if (b.hsize == 12) {
        b.core = true;
        b.w = int32_t(s.Le16(18));
        b.h = int32_t(s.Le16(20));
        b.bpp = s.Le16(24);
        b.format = 14;
    } else if (b.hsize >= 40 && b.hsize <= 124 && s.Has(14, b.hsize)) {
        b.w = int32_t(s.Le32(18));
        b.h = int32_t(s.Le32(22));
        b.bpp = s.Le16(28);
        b.compression = s.Le32(30);
        // The field is signed in the file. A value above 0x7FFFFFFF is a negative one and counts
        // as no resolution.
        b.xdpi = DpiFromPpm(s.Le32(38) > 0x7FFFFFFF ? 0 : s.Le32(38));
        b.ydpi = DpiFromPpm(s.Le32(42) > 0x7FFFFFFF ? 0 : s.Le32(42));
        b.clrUsed = s.Le32(46);
        if (b.hsize == 64) {
            b.format = 74;
            // Has to come before the mask test below, which would otherwise take compression 3
            // under a 64-byte header for colour masks.
            if (b.compression > 2) return Fail(IMG_ERR_FILE_FORMAT, "OS/2 BMP compression %u is not supported", b.compression);
        } else {
            b.format = b.compression == 1 || b.compression == 2 ? 84 : 6;
        }
        if (b.compression == 3 || b.compression == 6) {
            // Headers of 52 bytes or more hold the masks themselves, at offset 54 of the file.
            // Shorter ones have them right behind: a 40-byte header ends at 14 + 40 = 54 too. Red,
            // green and blue are read; an alpha mask is not.
            const size_t mo = b.hsize >= 52 ? 54 : 14 + b.hsize;
            if (!s.Has(mo, 12)) return Fail(IMG_ERR_FILE_READ, "BMP colour masks cut short");
            for (int i = 0; i < 3; ++i) b.masks[i] = s.Le32(mo + size_t(i) * 4);
        } else if (b.compression > 2) {
            return Fail(IMG_ERR_FILE_FORMAT, "BMP compression %u is not supported", b.compression);
        }
    } else {
        return Fail(IMG_ERR_FILE_FORMAT, "BMP header of %u bytes", b.hsize);
    }
    if (b.h < 0) {
        // INT32_MIN has no positive counterpart, so negating it would overflow. It must be refused
        // before the sign is dropped.
        if (b.h == INT32_MIN) return Fail(IMG_ERR_FILE_READ, "BMP height");
        b.topDown = true;
        b.h = -b.h;
    }
    if (b.w <= 0 || b.h <= 0) return Fail(IMG_ERR_FILE_READ, "BMP of %d x %d pixels", b.w, b.h);
    if (b.bpp != 1 && b.bpp != 4 && b.bpp != 8 && b.bpp != 16 && b.bpp != 24 && b.bpp != 32)
        return Fail(IMG_ERR_FILE_FORMAT, "BMP of %u bits per pixel", b.bpp);
    // The decoder depends on these pairs: RLE8 writes whole indexes, RLE4 splits bytes into
    // nibbles, and the masks are applied to 16 or 32 bit values.
    if ((b.compression == 1 && b.bpp != 8) || (b.compression == 2 && b.bpp != 4) ||
        ((b.compression == 3 || b.compression == 6) && b.bpp != 16 && b.bpp != 32))
        return Fail(IMG_ERR_FILE_READ, "BMP compression %u with %u bits", b.compression, b.bpp);
    if ((b.compression == 1 || b.compression == 2) && b.topDown) return Fail(IMG_ERR_FILE_READ, "top-down RLE BMP");
    // Keeps s.n - offBits in BmpRead from wrapping around, as both are unsigned.
    if (b.offBits >= s.n) return Fail(IMG_ERR_FILE_READ, "BMP pixel data offset %u beyond the file", b.offBits);
    return IMG_SUCCESS;
}

// Pixels with colour masks are unpacked to 24 bits, because a page has no place for masks. BmpInfo
// and BmpRead both ask here, so the reported depth is the depth of the loaded page.
int PageBits(const BmpHead& b) { return (b.compression == 3 || b.compression == 6) ? 24 : int(b.bpp); }

// Scales the bits under a mask to 0..255 with rounding. For mask 0x7C00 and value 0x4000 the shift
// is 10, max is 31 and the field 16, giving (16 * 255 + 15) / 31 = 132. A full field gives 255.
// The product is taken in 64 bits because a wide mask would overflow 32. A zero mask returns
// early, as the search for its lowest set bit would not end.
int ExtractMask(uint32_t v, uint32_t m) {
    if (!m) return 0;
    int shift = 0;
    while (!((m >> shift) & 1)) ++shift;
    uint32_t max = m >> shift;
    return int((uint64_t((v & m) >> shift) * 255 + max / 2) / max);
}

// Fills a new page from a head that BmpParse has accepted. The palette is set first, then the
// pixels go one of three ways: run-length decoding, a straight row copy, or unpacking through the
// masks.
int BmpRead(Span s, ImgPage& page, const BmpHead& b) {
    int rc = NewPage(page, b.w, b.h, PageBits(b));
    if (rc != IMG_SUCCESS) return rc;
    page.SetResolution(b.xdpi, b.ydpi);
    if (b.bpp <= 8) {
        const int max = 1 << b.bpp;
        // A colour count of 0, or one too large for the depth, means a full palette: 2, 16 or 256
        // entries.
        int n = b.clrUsed && b.clrUsed < uint32_t(max) ? int(b.clrUsed) : max;
        const size_t po = 14 + b.hsize + ((b.compression == 3 || b.compression == 6) && b.hsize < 52 ? 12 : 0);
        // The 12-byte header goes with 3-byte palette entries, the others with 4-byte ones. With a
        // 40-byte header and pixels at offset 118, (118 - 54) / 4 leaves at most 16 entries, even
        // if the head asks for 256.
        const size_t es = b.core ? 3 : 4;
        // Palettes that run into the pixels or past the end are cut to what is there.
        size_t avail = (std::min<size_t>(b.offBits, s.n) > po) ? (std::min<size_t>(b.offBits, s.n) - po) / es : 0;
        n = int(std::min<size_t>(size_t(n), avail));
        if (n == 0) return Fail(IMG_ERR_FILE_READ, "BMP palette missing");
        RGBQUAD pal[256];
        for (int i = 0; i < n; ++i) {
            const size_t o = po + size_t(i) * es;
            pal[i] = RGBQUAD{BYTE(s.U8(o)), BYTE(s.U8(o + 1)), BYTE(s.U8(o + 2)), 0};
        }
        page.SetPalette(pal, n);
    }
    const size_t off = b.offBits;
    if (b.compression == 1 || b.compression == 2) {
        // RLE8 / RLE4, bottom-up; pixels not covered stay index 0.
        const int bits = int(b.bpp);
        size_t i = off;
        int x = 0, y = 0;  // y counts stored rows from the bottom
        // Pixels outside the page are dropped but x still advances, so an overlong run cannot
        // write past the row and later jumps count from the right column.
        auto put = [&](int v) {
            if (x < b.w && y < b.h) imgk::SetIndex(page.RowPtr(b.h - 1 - y), x, bits, v);
            ++x;
        };
        bool ended = false;
        while (y < b.h) {
            // Codes come in pairs of bytes. Running out before the last row or an end mark is an
            // error, although the rows decoded so far are already in the page.
            if (i + 1 >= s.n) return Fail(IMG_ERR_FILE_READ, "BMP RLE data cut short");
            unsigned cnt = s.p[i], val = s.p[i + 1];
            i += 2;
            if (cnt > 0) {
                // In RLE4 the value byte holds two indexes that take turns, high nibble first:
                // count 5 with 0x12 gives 1 2 1 2 1.
                for (unsigned k = 0; k < cnt; ++k) put(bits == 8 ? int(val) : int(k & 1 ? val & 15 : val >> 4));
                continue;
            }
            // A zero count makes the second byte a command: 0 ends the row, 1 ends the picture, 2
            // moves by the two bytes that follow, and 3 or more is the number of literal pixels.
            if (val == 0) { x = 0; ++y; continue; }
            if (val == 1) { ended = true; break; }
            if (val == 2) {
                if (i + 1 >= s.n) return Fail(IMG_ERR_FILE_READ, "BMP RLE data cut short");
                // The move is relative to the current position and goes towards the top of the
                // picture. A y that lands past the last row ends the loop.
                x += s.p[i];
                y += s.p[i + 1];
                i += 2;
                continue;
            }
            const size_t bytes = bits == 8 ? val : (val + 1) / 2;
            if (!s.Has(i, bytes)) return Fail(IMG_ERR_FILE_READ, "BMP RLE data cut short");
            for (unsigned k = 0; k < val; ++k) put(bits == 8 ? s.p[i + k] : (k & 1 ? s.p[i + k / 2] & 15 : s.p[i + k / 2] >> 4));
            // Literal data is padded to an even length: 5 pixels of RLE4 take 3 bytes and 4 are
            // skipped. A missing pad byte at the very end of the file moves i past s.n, which the
            // next length test catches.
            i += (bytes + 1) & ~size_t(1);
        }
        (void)ended;  // all rows decoded, with or without the end mark
        return IMG_SUCCESS;
    }
    const uint64_t stride = ImgBytesPerLine(b.w, int(b.bpp));
    // Dividing the bytes that remain avoids a product of height and stride that might overflow.
    // The test for a zero stride has to come first because of that division.
    if (stride == 0 || uint64_t(b.h) > (s.n - off) / stride)
        return Fail(IMG_ERR_FILE_READ, "BMP pixel data cut short (%llu bytes for %d rows)", (unsigned long long)(s.n - off), b.h);
    for (int r = 0; r < b.h; ++r) {
        const BYTE* src = s.p + off + size_t(stride) * size_t(r);
        BYTE* dst = page.RowPtr(b.topDown ? r : b.h - 1 - r);
        // With equal depths the file's rows, padded by ImgBytesPerLine, are copied whole. A 32-bit
        // page keeps its fourth byte at 0, as SetDeep does, so whatever the file has there is
        // cleared.
        if (PageBits(b) == int(b.bpp)) {
            std::memcpy(dst, src, size_t(stride));
            if (b.bpp == 32)
                for (int x = 0; x < b.w; ++x) dst[x * 4 + 3] = 0;
        } else {
            for (int x = 0; x < b.w; ++x) {
                // The value is put together from bytes in little-endian order, since the masks
                // refer to the whole 16 or 32 bit number. The masks are stored red, green, blue
                // while the page wants blue first, hence 2, 1, 0.
                uint32_t v = b.bpp == 16 ? uint32_t(src[x * 2] | (src[x * 2 + 1] << 8))
                                         : uint32_t(src[x * 4]) | (uint32_t(src[x * 4 + 1]) << 8) |
                                               (uint32_t(src[x * 4 + 2]) << 16) | (uint32_t(src[x * 4 + 3]) << 24);
                dst[x * 3] = BYTE(ExtractMask(v, b.masks[2]));
                dst[x * 3 + 1] = BYTE(ExtractMask(v, b.masks[1]));
                dst[x * 3 + 2] = BYTE(ExtractMask(v, b.masks[0]));
            }
        }
    }
    return IMG_SUCCESS;
}

// Writes one row as run pairs followed by the end-of-row code 0 0; BmpSave adds the end mark after
// the last row. Literal stretches are not used, so a lone pixel costs two bytes. A run of 300
// equal pixels becomes 255 and 45.
void RleRow(Out& o, const ImgPage& p, int y, int bits) {
    const BYTE* row = p.RowPtr(y);
    int x = 0;
    while (x < p.Width()) {
        const int v = imgk::GetIndex(row, x, bits);
        int run = 1;
        while (x + run < p.Width() && run < 255 && imgk::GetIndex(row, x + run, bits) == v) ++run;
        o.U8(unsigned(run));
        // For RLE4 both nibbles carry the same index, so the reader's alternation repeats one
        // colour: index 3 is written as 0x33.
        o.U8(bits == 8 ? unsigned(v) : unsigned((v << 4) | v));
        x += run;
    }
    o.U8(0);
    o.U8(0);
}

// --- PCX ------------------------------------------------------------------

struct PcxHead {
    int bpp = 0, planes = 0, w = 0, h = 0, bpl = 0, xdpi = 0, ydpi = 0, bits = 0;
};

// Checks the 128-byte header and chooses the page depth in bits. PcxRead indexes its line buffer
// on the strength of these checks. In a DCX file the span must be that of a single page.
int PcxParse(Span s, PcxHead& h) {
    if (s.n < 128) return Fail(IMG_ERR_FILE_READ, "PCX header cut short");
    h.bpp = int(s.U8(3));
    h.planes = int(s.U8(65));
    const int xmin = int(s.Le16(4)), ymin = int(s.Le16(6)), xmax = int(s.Le16(8)), ymax = int(s.Le16(10));
    // The header stores the corners, both inclusive: 0 to 639 is a width of 640. Swapped corners
    // give a size of 0 or less and are refused below.
    h.w = xmax - xmin + 1;
    h.h = ymax - ymin + 1;
    h.bpl = int(s.Le16(66));
    h.xdpi = int(s.Le16(12));
    h.ydpi = int(s.Le16(14));
    if (h.w <= 0 || h.h <= 0) return Fail(IMG_ERR_FILE_READ, "PCX of %d x %d pixels", h.w, h.h);
    // 1-bit planes, two to four of them, and single planes of 2 or 4 bits all become 4-bit palette
    // pages. With four 8-bit planes the fourth is decoded but not used.
    if (h.bpp == 1 && h.planes == 1) h.bits = 1;
    else if ((h.bpp == 1 && h.planes >= 2 && h.planes <= 4) || ((h.bpp == 2 || h.bpp == 4) && h.planes == 1)) h.bits = 4;
    else if (h.bpp == 8 && h.planes == 1) h.bits = 8;
    else if (h.bpp == 8 && (h.planes == 3 || h.planes == 4)) h.bits = 24;
    else return Fail(IMG_ERR_FILE_FORMAT, "PCX of %d bits in %d planes", h.bpp, h.planes);
    // Ensures that each plane's line covers the full width, so the unpacking loops in PcxRead stay
    // inside the buffer. 10 pixels of 1 bit need at least 2 bytes.
    if (int64_t(h.bpl) * 8 < int64_t(h.w) * h.bpp) return Fail(IMG_ERR_FILE_READ, "PCX line of %d bytes is too short", h.bpl);
    return IMG_SUCCESS;
}

// Unpacks one row at a time into a buffer that holds the planes of the row one after the other,
// h.bpl bytes each, then converts it to the page's layout. Palettes come last.
int PcxRead(Span s, ImgPage& page, const PcxHead& h) {
    int rc = NewPage(page, h.w, h.h, h.bits);
    if (rc != IMG_SUCCESS) return rc;
    page.SetResolution(h.xdpi, h.ydpi);
    const size_t lineBytes = size_t(h.bpl) * size_t(h.planes);
    std::vector<BYTE> line(lineBytes);
    size_t i = 128;
    size_t end = s.n;
    // A 256-colour palette sits in the last 769 bytes: a 0x0C byte and 768 bytes of RGB. Moving
    // end keeps the pixel decoder out of it, and end != s.n later tells that a palette was found.
    if (h.bits == 8 && s.n >= 128 + 769 && s.p[s.n - 769] == 0x0C) end = s.n - 769;
    for (int y = 0; y < h.h; ++y) {
        size_t k = 0;
        while (k < lineBytes) {
            if (i >= end) return Fail(IMG_ERR_FILE_READ, "PCX data cut short at row %d", y);
            BYTE b = s.p[i++];
            size_t cnt = 1;
            // Two high bits set mark a run, with the count in the low six bits: 0xC5 0x07 gives
            // five bytes of 7. Other bytes stand for themselves. A count of 0 writes nothing.
            if ((b & 0xC0) == 0xC0) {
                cnt = b & 0x3F;
                if (i >= end) return Fail(IMG_ERR_FILE_READ, "PCX data cut short at row %d", y);
                b = s.p[i++];
            }
            // A run may pass from one plane to the next, but what goes beyond the end of the row
            // is dropped, so every row starts with a fresh code.
            for (; cnt > 0 && k < lineBytes; --cnt) line[k++] = b;
        }
        BYTE* row = page.RowPtr(y);
        const BYTE* l = line.data();
        if (h.bits == 24) {
            for (int x = 0; x < h.w; ++x) {
                // The planes come as red, green, blue, while the page stores blue first.
                row[x * 3 + 2] = l[x];
                row[x * 3 + 1] = l[size_t(h.bpl) + size_t(x)];
                row[x * 3] = l[size_t(h.bpl) * 2 + size_t(x)];
            }
        } else if (h.bits == 4 && h.bpp == 1) {
            for (int x = 0; x < h.w; ++x) {
                int v = 0;
                // Plane number pl supplies bit pl of the index: a pixel set in planes 0 and 2 gets
                // index 5. Within a byte the leftmost pixel is the highest bit.
                for (int pl = 0; pl < h.planes; ++pl) v |= ((l[size_t(pl) * size_t(h.bpl) + size_t(x >> 3)] >> (7 - (x & 7))) & 1) << pl;
                imgk::SetIndex(row, x, 4, v);
            }
        } else if (h.bits == 4 && h.bpp == 2) {
            // Four pixels to a byte, leftmost in the top bits: x = 5 is in byte 1, shifted down by
            // 4. The indexes 0..3 go into a 4-bit page.
            for (int x = 0; x < h.w; ++x) imgk::SetIndex(row, x, 4, (l[size_t(x >> 2)] >> (6 - 2 * (x & 3))) & 3);
        } else {
            // Copies just the bytes that hold pixels, because h.bpl comes from the file and may be
            // longer than the page's row.
            std::memcpy(row, l, imgk::UsedRowBytes(h.w, h.bits));
        }
    }
    RGBQUAD pal[256];
    if (h.bits == 8) {
        if (end != s.n) {
            for (int c = 0; c < 256; ++c) {
                const size_t o = s.n - 768 + size_t(c) * 3;
                pal[c] = RGBQUAD{s.p[o + 2], s.p[o + 1], s.p[o], 0};
            }
            page.SetPalette(pal, 256);
        } else {
            SetGreyPalette(page);
        }
    } else if (h.bits <= 4) {
        const int n = h.bits == 1 ? 2 : 16;
        bool set = false;
        for (int c = 0; c < n; ++c) {
            const size_t o = 16 + size_t(c) * 3;
            pal[c] = RGBQUAD{s.p[o + 2], s.p[o + 1], s.p[o], 0};
            if (s.p[o] || s.p[o + 1] || s.p[o + 2]) set = true;
        }
        // A header palette left at zeros would show a black picture. It is replaced by black and
        // white for 1 bit and by the fixed 16 colours for 4 bits; one non-zero byte among the
        // entries looked at is enough to keep the file's palette.
        if (!set) {
            if (h.bits == 1) {
                pal[0] = RGBQUAD{0, 0, 0, 0};
                pal[1] = RGBQUAD{255, 255, 255, 0};
            } else {
                ImgFixedPalette(4, pal);
            }
        }
        page.SetPalette(pal, n);
    }
    return IMG_SUCCESS;
}

// Counterpart of the decoder in PcxRead. A run is at most 63 bytes, as its count has six bits, and
// a single byte of 0xC0 or more needs a count of 1 so that it is not read as one. 5 5 5 0xC1
// becomes 0xC3 5 0xC1 0xC1.
void PcxRle(Out& o, const BYTE* d, size_t n) {
    size_t i = 0;
    while (i < n) {
        BYTE v = d[i];
        size_t run = 1;
        while (i + run < n && run < 63 && d[i + run] == v) ++run;
        if (run > 1 || (v & 0xC0) == 0xC0) o.U8(0xC0 | unsigned(run));
        o.U8(v);
        i += run;
    }
}

// Appends one complete PCX image to out, which may already hold the page table and earlier pages
// of a multi-page file. Positions are therefore counted from start and not from the beginning of
// out.
int PcxWriteOne(const ImgPage& p, std::vector<BYTE>& out) {
    Out o{out};
    const int bits = p.BitsPerPixel();
    // 4-bit pages are split into four 1-bit planes and 24-bit pages into three 8-bit ones; 1 and 8
    // bits stay in a single plane.
    const int bpp = bits == 4 ? 1 : bits == 24 ? 8 : bits;
    const int planes = bits == 4 ? 4 : bits == 24 ? 3 : 1;
    if (p.Width() > 65535 || p.Height() > 65535) return Fail(IMG_ERR_FILE_WRITE, "PCX images are at most 65535 pixels");
    int bpl = int((int64_t(p.Width()) * bpp + 7) / 8);
    // Line lengths are rounded up to an even number: 17 pixels of 1 bit need 3 bytes and get 4.
    bpl += bpl & 1;
    const size_t start = out.size();
    o.U8(0x0A); o.U8(5); o.U8(1); o.U8(unsigned(bpp));
    o.Le16(0); o.Le16(0); o.Le16(unsigned(p.Width() - 1)); o.Le16(unsigned(p.Height() - 1));
    o.Le16(unsigned(std::clamp(p.XResolution(), 0, 65535)));
    o.Le16(unsigned(std::clamp(p.YResolution(), 0, 65535)));
    RGBQUAD pal[256];
    const int n = bits <= 8 ? PaletteOf(p, pal) : 0;
    for (int c = 0; c < 16; ++c) {
        if (bits <= 4 && c < n) { o.U8(pal[c].rgbRed); o.U8(pal[c].rgbGreen); o.U8(pal[c].rgbBlue); }
        else o.Fill(0, 3);
    }
    o.U8(0); o.U8(unsigned(planes)); o.Le16(unsigned(bpl)); o.Le16(bits == 8 ? 2 : 1);
    // Fills up the 128-byte header. 70 bytes are written by now, so 58 zeros follow.
    o.Fill(0, 128 - (out.size() - start));
    std::vector<BYTE> line(size_t(bpl) * size_t(planes));
    for (int y = 0; y < p.Height(); ++y) {
        // The plane bits below are set with OR, so the last row's bits have to go first. This also
        // makes the padding byte zero.
        std::fill(line.begin(), line.end(), BYTE(0));
        const BYTE* row = p.RowPtr(y);
        if (bits == 24) {
            for (int x = 0; x < p.Width(); ++x) {
                line[size_t(x)] = row[x * 3 + 2];
                line[size_t(bpl) + size_t(x)] = row[x * 3 + 1];
                line[size_t(bpl) * 2 + size_t(x)] = row[x * 3];
            }
        } else if (bits == 4) {
            for (int x = 0; x < p.Width(); ++x) {
                int v = imgk::GetIndex(row, x, 4);
                for (int pl = 0; pl < 4; ++pl)
                    if ((v >> pl) & 1) line[size_t(pl) * size_t(bpl) + size_t(x >> 3)] |= BYTE(0x80 >> (x & 7));
            }
        } else {
            std::memcpy(line.data(), row, imgk::UsedRowBytes(p.Width(), bits));
        }
        // Each plane is coded by itself, so a run does not cross from one plane or row into the
        // next.
        for (int pl = 0; pl < planes; ++pl) PcxRle(o, line.data() + size_t(pl) * size_t(bpl), size_t(bpl));
    }
    if (bits == 8) {
        // The marker and 256 entries make up exactly the 769 bytes that PcxRead looks for at the
        // end. Short palettes are therefore filled up with black.
        o.U8(0x0C);
        for (int c = 0; c < 256; ++c) {
            if (c < n) { o.U8(pal[c].rgbRed); o.U8(pal[c].rgbGreen); o.U8(pal[c].rgbBlue); }
            else o.Fill(0, 3);
        }
    }
    return IMG_SUCCESS;
}

const uint32_t kDcxMagic = 0x3ADE68B1;

// Pages of a DCX file as spans; empty when the table is bad.
int DcxPages(Span s, std::vector<Span>& pages) {
    std::vector<uint32_t> offs;
    // The table has room for 1024 offsets and a zero ends it, which leaves 1023 pages. An offset
    // below 8 would lie within the magic number and the first table entry.
    for (size_t i = 0; i < 1023; ++i) {
        if (!s.Has(4 + i * 4, 4)) return Fail(IMG_ERR_FILE_READ, "DCX page table cut short");
        uint32_t o = s.Le32(4 + i * 4);
        if (o == 0) break;
        if (o >= s.n || o < 8) return Fail(IMG_ERR_FILE_READ, "DCX page offset %u beyond the file", o);
        offs.push_back(o);
    }
    if (offs.empty()) return Fail(IMG_ERR_FILE_READ, "DCX without pages");
    for (size_t i = 0; i < offs.size(); ++i) {
        // A page ends at the nearest larger offset, since the table need not be sorted: with 5000
        // and 4100, the first page runs to the end of the file and the second to 5000. The end
        // matters because PcxRead looks for the palette there.
        size_t end = s.n;
        for (uint32_t o : offs)
            if (o > offs[i] && o < end) end = o;
        pages.push_back(Span{s.p + offs[i], end - offs[i]});
    }
    return IMG_SUCCESS;
}

// --- PNM ------------------------------------------------------------------

struct PnmReader {
    Span s;
    // Starts behind the two characters of the signature. PnmRead sets another start when it goes
    // on reading text pixels.
    size_t i = 2;
    bool Skip() {
        for (;;) {
            while (i < s.n && isspace(s.p[i])) ++i;
            // A comment runs to the end of its line. The loop then goes round again, because
            // blanks or another comment may follow.
            if (i < s.n && s.p[i] == '#') {
                while (i < s.n && s.p[i] != '\n' && s.p[i] != '\r') ++i;
                continue;
            }
            return i < s.n;
        }
    }
    // Next decimal number (at most 9 digits); -1 when there is none.
    long Num() {
        if (!Skip() || !isdigit(s.p[i])) return -1;
        long v = 0;
        int digits = 0;
        while (i < s.n && isdigit(s.p[i])) {
            // Nine digits keep the value below 2^31, so it fits a long of 32 bits.
            if (++digits > 9) return -1;
            v = v * 10 + (s.p[i++] - '0');
        }
        return v;
    }
    // One ASCII bit of P1 (digits may touch).
    int Bit() {
        if (!Skip()) return -1;
        char c = char(s.p[i++]);
        return c == '0' ? 0 : c == '1' ? 1 : -1;
    }
};

struct PnmHead {
    int kind = 0;  // 1..6
    long w = 0, h = 0, maxval = 1;
    size_t data = 0;
};

// Needs a span that passed IsPnm, which limits the kind to 1..6; the kind is not checked again
// here, and PnmInfo uses it as an index.
int PnmParse(Span s, PnmHead& h) {
    if (s.n < 3) return Fail(IMG_ERR_FILE_READ, "PNM header cut short");
    h.kind = s.p[1] - '0';
    PnmReader r{s};
    h.w = r.Num();
    h.h = r.Num();
    // Bitmaps have no maximum value in their header. Theirs stays at 1, which passes the range
    // test below.
    if (h.kind != 1 && h.kind != 4) h.maxval = r.Num();
    if (h.w <= 0 || h.h <= 0 || h.w > 0x7FFFFFFF || h.h > 0x7FFFFFFF)
        return Fail(IMG_ERR_FILE_READ, "PNM size %ld x %ld", h.w, h.h);
    if (h.maxval <= 0 || h.maxval > 65535) return Fail(IMG_ERR_FILE_READ, "PNM maximum value %ld", h.maxval);
    if (r.i >= s.n) return Fail(IMG_ERR_FILE_READ, "PNM without pixels");
    h.data = r.i + 1;  // one white-space byte ends the header
    return IMG_SUCCESS;
}

// Three ways to the pixels: P4 rows are copied as packed bits, P5 and P6 are read as binary
// samples after one check of the whole length, and the text kinds are parsed number by number.
int PnmRead(Span s, ImgPage& page, const PnmHead& h) {
    const int bits = h.kind == 1 || h.kind == 4 ? 1 : h.kind == 2 || h.kind == 5 ? 8 : 24;
    const int w = int(h.w), hh = int(h.h);
    int rc = NewPage(page, w, hh, bits);
    if (rc != IMG_SUCCESS) return rc;
    page.SetResolution(0, 0);
    if (bits == 1) page.SetPalette(kWhiteBlack, 2);
    else if (bits == 8) SetGreyPalette(page);
    const int samples = bits == 24 ? 3 : 1;
    // Samples above the maximum are clamped before scaling to 0..255. With a maximum of 15, sample
    // 7 becomes 7 * 255 / 15 = 119 and 20 becomes 255.
    auto scale = [&](long v) { return BYTE(std::min<long>(v, h.maxval) * 255 / h.maxval); };
    if (h.kind == 4) {
        const size_t rb = (size_t(w) + 7) / 8;
        // Rows in the file end at a whole byte, without the padding of page rows, so they are
        // copied one by one. h.data can be just past the end, and the min keeps the subtraction
        // from wrapping.
        if (uint64_t(rb) * uint64_t(hh) > s.n - std::min(s.n, h.data)) return Fail(IMG_ERR_FILE_READ, "PBM data cut short");
        for (int y = 0; y < hh; ++y) std::memcpy(page.RowPtr(y), s.p + h.data + rb * size_t(y), rb);
        return IMG_SUCCESS;
    }
    if (h.kind == 5 || h.kind == 6) {
        const size_t bps = h.maxval > 255 ? 2 : 1;
        // Sizes have at most nine digits, so the product with up to 6 bytes a pixel fits into 64
        // bits.
        const uint64_t need = uint64_t(w) * uint64_t(hh) * samples * bps;
        if (need > s.n - std::min(s.n, h.data)) return Fail(IMG_ERR_FILE_READ, "PNM data cut short");
        const BYTE* d = s.p + h.data;
        if (bps == 1) {
            // One byte a sample: copied as it is at maximum 255, else through a
            // table of the scaled values.
            BYTE table[256];
            for (int v = 0; v < 256; ++v) table[v] = scale(v);
            const bool same = h.maxval == 255;
            const size_t rowBytes = size_t(w) * size_t(samples);
            for (int y = 0; y < hh; ++y, d += rowBytes) {
                BYTE* row = page.RowPtr(y);
                if (samples == 1) {
                    if (same) {
                        std::memcpy(row, d, rowBytes);
                    } else {
                        for (size_t x = 0; x < rowBytes; ++x) row[x] = table[d[x]];
                    }
                    continue;
                }
                for (size_t x = 0; x < rowBytes; x += 3) {  // RGB in the file, BGR in the page
                    row[x] = table[d[x + 2]];
                    row[x + 1] = table[d[x + 1]];
                    row[x + 2] = table[d[x]];
                }
            }
            return IMG_SUCCESS;
        }
        for (int y = 0; y < hh; ++y) {
            BYTE* row = page.RowPtr(y);
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < samples; ++c) {
                    // Two-byte samples have the high byte first. They are scaled down to 8 bits:
                    // 0x8000 at a maximum of 65535 gives 127.
                    const long v = long((d[0] << 8) | d[1]);
                    d += 2;
                    // The file has red first, the page blue first, so sample 0 goes to byte 2 of
                    // the pixel.
                    row[x * samples + (samples == 3 ? 2 - c : 0)] = scale(v);
                }
        }
        return IMG_SUCCESS;
    }
    // Starts one byte back, at the character that ended the header. It may be the start of a
    // comment, which the reader has to see from its '#'.
    PnmReader r{s, h.data - 1};
    for (int y = 0; y < hh; ++y) {
        BYTE* row = page.RowPtr(y);
        for (int x = 0; x < w; ++x) {
            if (h.kind == 1) {
                int b = r.Bit();
                if (b < 0) return Fail(IMG_ERR_FILE_READ, "PBM data cut short");
                imgk::SetIndex(row, x, 1, b);
                continue;
            }
            for (int c = 0; c < samples; ++c) {
                long v = r.Num();
                if (v < 0) return Fail(IMG_ERR_FILE_READ, "PNM data cut short");
                row[x * samples + (samples == 3 ? 2 - c : 0)] = scale(v);
            }
        }
    }
    return IMG_SUCCESS;
}

// --- TGA ------------------------------------------------------------------

struct TgaHead {
    unsigned idLen = 0, cmapType = 0, type = 0, cmapFirst = 0, cmapLen = 0, cmapDepth = 0, bpp = 0, desc = 0;
    int w = 0, h = 0;
};

// Serves as the file test as well, since there is no signature to look for at the start. IsTga
// accepts what this accepts, so loosening a check can make other files pass as TARGA.
bool TgaParse(Span s, TgaHead& t) {
    if (s.n < 18) return false;
    t.idLen = s.U8(0);
    t.cmapType = s.U8(1);
    t.type = s.U8(2);
    t.cmapFirst = s.Le16(3);
    t.cmapLen = s.Le16(5);
    t.cmapDepth = s.U8(7);
    t.w = int(s.Le16(12));
    t.h = int(s.Le16(14));
    t.bpp = s.U8(16);
    t.desc = s.U8(17);
    // Types 9, 10 and 11 are the run-length forms of 1, 2 and 3, and the low three bits map them
    // to the same base: 1 palette, 2 true colour, 3 grey.
    const unsigned base = t.type & 7;
    if (t.type != 1 && t.type != 2 && t.type != 3 && t.type != 9 && t.type != 10 && t.type != 11) return false;
    if (t.cmapType > 1 || (base == 1) != (t.cmapType == 1)) return false;
    if (t.w == 0 || t.h == 0) return false;
    if (base == 1 && (t.bpp != 8 || (t.cmapDepth != 15 && t.cmapDepth != 16 && t.cmapDepth != 24 && t.cmapDepth != 32)))
        return false;
    if (base == 2 && t.bpp != 15 && t.bpp != 16 && t.bpp != 24 && t.bpp != 32) return false;
    if (base == 3 && t.bpp != 8) return false;
    if (t.desc & 0xC0) return false;
    return true;
}

// Plain and run-length files share one pixel loop. It walks the pixels in file order, gets a
// pointer v to the next value, and then places it according to the orientation bits.
int TgaRead(Span s, ImgPage& page, const TgaHead& t) {
    const unsigned base = t.type & 7;
    // 15-bit colours use two bytes like 16-bit ones, so both become a 16-bit page.
    const int bits = base == 2 ? (t.bpp == 15 ? 16 : int(t.bpp)) : 8;
    int rc = NewPage(page, t.w, t.h, bits);
    if (rc != IMG_SUCCESS) return rc;
    page.SetResolution(0, 0);
    size_t i = 18 + t.idLen;
    if (base == 1) {
        // The map may start at an index other than 0. First index and length together must fit the
        // 256 entries of pal; entries below the first stay black.
        if (t.cmapFirst + t.cmapLen > 256) return Fail(IMG_ERR_FILE_READ, "TARGA colour map of %u entries", t.cmapFirst + t.cmapLen);
        const size_t es = (t.cmapDepth + 7) / 8;
        if (!s.Has(i, es * t.cmapLen)) return Fail(IMG_ERR_FILE_READ, "TARGA colour map cut short");
        RGBQUAD pal[256] = {};
        for (unsigned c = 0; c < t.cmapLen; ++c) {
            const BYTE* e = s.p + i + c * es;
            RGBQUAD& q = pal[t.cmapFirst + c];
            if (es == 2) {
                unsigned v = e[0] | (e[1] << 8);
                // 5-bit channels are stretched to 0..255: 16 becomes 16 * 255 / 31 = 131.
                q = RGBQUAD{BYTE(((v & 31) * 255) / 31), BYTE((((v >> 5) & 31) * 255) / 31), BYTE((((v >> 10) & 31) * 255) / 31), 0};
            } else {
                q = RGBQUAD{e[0], e[1], e[2], 0};
            }
        }
        page.SetPalette(pal, std::max<int>(1, int(t.cmapFirst + t.cmapLen)));
        i += es * t.cmapLen;
    } else if (t.cmapType == 1) {
        i += size_t((t.cmapDepth + 7) / 8) * t.cmapLen;
    }
    if (base == 3) SetGreyPalette(page);
    const size_t px = (t.bpp + 7) / 8;
    // Without bit 0x20 the first row in the file is the bottom one. Bit 0x10 mirrors the columns.
    const bool topDown = t.desc & 0x20, rightToLeft = t.desc & 0x10;
    const bool rle = t.type >= 9;
    // The packet state lives outside the row loop because a packet may continue into the next row.
    unsigned packet = 0;
    bool run = false;
    BYTE runVal[4] = {0, 0, 0, 0};
    for (int r = 0; r < t.h; ++r) {
        BYTE* row = page.RowPtr(topDown ? r : t.h - 1 - r);
        for (int c = 0; c < t.w; ++c) {
            const BYTE* v;
            if (rle) {
                if (packet == 0) {
                    if (i >= s.n) return Fail(IMG_ERR_FILE_READ, "TARGA data cut short");
                    BYTE hdr = s.p[i++];
                    run = hdr & 0x80;
                    // The low seven bits hold the count less one: 0x83 is a run of 4 pixels, 0x03
                    // is 4 literal ones. The value of a run is read once, here; literal values are
                    // read pixel by pixel below.
                    packet = (hdr & 0x7F) + 1u;
                    if (run) {
                        if (!s.Has(i, px)) return Fail(IMG_ERR_FILE_READ, "TARGA data cut short");
                        std::memcpy(runVal, s.p + i, px);
                        i += px;
                    }
                }
                --packet;
                if (run) {
                    v = runVal;
                } else {
                    if (!s.Has(i, px)) return Fail(IMG_ERR_FILE_READ, "TARGA data cut short");
                    v = s.p + i;
                    i += px;
                }
            } else {
                if (!s.Has(i, px)) return Fail(IMG_ERR_FILE_READ, "TARGA data cut short");
                v = s.p + i;
                i += px;
            }
            const int x = rightToLeft ? t.w - 1 - c : c;
            // The top bit of a 16-bit pixel and the fourth byte of a 32-bit one are no part of the
            // colour and are cleared.
            if (bits == 8) row[x] = v[0];
            else if (bits == 16) { row[x * 2] = v[0]; row[x * 2 + 1] = BYTE(v[1] & 0x7F); }
            else if (bits == 24) { row[x * 3] = v[0]; row[x * 3 + 1] = v[1]; row[x * 3 + 2] = v[2]; }
            else { row[x * 4] = v[0]; row[x * 4 + 1] = v[1]; row[x * 4 + 2] = v[2]; row[x * 4 + 3] = 0; }
        }
    }
    return IMG_SUCCESS;
}

// --- CALS Type 1 ------------------------------------------------------------

const struct { size_t off; const char* key; } kCalsKeys[] = {
    {0, "srcdocid:"}, {128, "dstdocid:"}, {256, "txtfilid:"}, {384, "figid:"},   {512, "srcgph:"}, {640, "doccls:"},
    {768, "rtype:"},  {896, "rorient:"},  {1024, "rpelcnt:"}, {1152, "rdensty:"}, {1280, "notes:"}};

// Number after the key of a record (skipping blanks), or -1.
long CalsNumber(Span s, size_t off, size_t keyLen, size_t* next = nullptr) {
    // A record is 128 bytes long and the search stays inside it. The span itself is not checked,
    // so the callers need a file of at least 2048 bytes, which IsCals asks for. next is set on
    // success only, to the position behind the last digit.
    size_t i = off + keyLen, end = off + 128;
    while (i < end && s.p[i] == ' ') ++i;
    if (i >= end || !isdigit(s.p[i])) return -1;
    long v = 0;
    int digits = 0;
    while (i < end && isdigit(s.p[i])) {
        if (++digits > 9) return -1;
        v = v * 10 + (s.p[i++] - '0');
    }
    if (next) *next = i;
    return v;
}

// Reads type, size and density from their records. The size is two numbers with a comma between
// them, such as "rpelcnt: 1728,2200", giving w = 1728 and h = 2200.
int CalsParse(Span s, int& w, int& h, int& dpi) {
    if (CalsNumber(s, 768, 6) != 1) return Fail(IMG_ERR_FILE_FORMAT, "CALS raster type other than 1");
    size_t i = 0;
    long pw = CalsNumber(s, 1024, 8, &i);
    if (pw <= 0 || i >= 1024 + 128 || s.p[i] != ',') return Fail(IMG_ERR_FILE_READ, "CALS pixel count record");
    long ph = -1;
    {
        size_t j = i + 1;
        while (j < 1152 && s.p[j] == ' ') ++j;
        long v = 0;
        int digits = 0;
        // Stops at the tenth digit, which makes the number too long, and ph then stays at -1. This
        // keeps the sum from growing without limit.
        while (j < 1152 && isdigit(s.p[j]) && digits < 10) { v = v * 10 + (s.p[j++] - '0'); ++digits; }
        if (digits > 0 && digits <= 9) ph = v;
    }
    if (ph <= 0) return Fail(IMG_ERR_FILE_READ, "CALS pixel count record");
    w = int(pw);
    h = int(ph);
    long d = CalsNumber(s, 1152, 8);
    // The density is optional: a missing, zero or implausibly large value gives 0 and does not
    // fail the file.
    dpi = d > 0 && d < 100000 ? int(d) : 0;
    return IMG_SUCCESS;
}

}  // namespace

bool IsBmp(Span s) { return s.n >= 18 && s.p[0] == 'B' && s.p[1] == 'M'; }
// Accepts both forms, the multi-page file by its magic number and the single page by its header
// bytes. PcxInfo and PcxLoad test the magic number again to tell them apart.
bool IsPcx(Span s) {
    if (s.n >= 8 && s.Le32(0) == kDcxMagic) return true;
    return s.n >= 128 && s.p[0] == 0x0A && s.p[1] <= 5 && s.p[2] == 1 && (s.p[3] == 1 || s.p[3] == 2 || s.p[3] == 4 || s.p[3] == 8);
}
bool IsPnm(Span s) { return s.n >= 3 && s.p[0] == 'P' && s.p[1] >= '1' && s.p[1] <= '6' && isspace(s.p[2]); }
bool IsTga(Span s) {
    TgaHead t;
    return TgaParse(s, t);
}
// All eleven record keys must stand at their fixed places. The length test comes first, since the
// comparisons reach beyond offset 1280.
bool IsCals(Span s) {
    if (s.n < 2048) return false;
    for (const auto& k : kCalsKeys)
        if (std::memcmp(s.p + k.off, k.key, std::strlen(k.key)) != 0) return false;
    return true;
}

// Looks at the headers only, so a file with damaged or missing pixels can still be described here
// and fail later in BmpLoad.
int BmpInfo(Span s, ImgFileInfo& info) {
    BmpHead b;
    int rc = BmpParse(s, b);
    if (rc != IMG_SUCCESS) return rc;
    info = ImgFileInfo{b.format, 1, b.w, b.h, PageBits(b), b.xdpi, b.ydpi, s.n};
    return IMG_SUCCESS;
}

int BmpLoad(Span s, ImgPageList& pages, const LoadArgs& args) {
    if (!args.Wants(0)) return Fail(IMG_ERR_INV_RANGE, "a BMP file has one page");
    BmpHead b;
    int rc = BmpParse(s, b);
    if (rc != IMG_SUCCESS) return rc;
    ImgPage page;
    rc = BmpRead(s, page, b);
    // Report comes before Append because the page is moved into the list. A non-success code from
    // either becomes the result, and after a failed Report the page is not added.
    if (rc == IMG_SUCCESS) rc = Report(args, page, 0, 0, page.Height());
    if (rc == IMG_SUCCESS) rc = Append(pages, std::move(page));
    return rc;
}

// Needs an empty out, as the file size is patched at fixed places in the end. A run-length file
// needs a 4 or 8 bit page, since the compression field is 1 for 8 bits and 2 otherwise.
int BmpSave(const ImgPage& p, int format, std::vector<BYTE>& out) {
    Out o{out};
    const int bits = p.BitsPerPixel();
    const bool core = format == 14, os2 = format == 74, rle = format == 84;
    if (core && (p.Width() > 65535 || p.Height() > 65535)) return Fail(IMG_ERR_FILE_WRITE, "OS/2 BMP version 1 holds at most 65535 pixels");
    RGBQUAD pal[256];
    const int n = bits <= 8 ? PaletteOf(p, pal) : 0;
    const uint32_t hsize = core ? 12 : os2 ? 64 : 40;
    const uint32_t palBytes = uint32_t(n) * (core ? 3 : 4);
    const uint32_t off = 14 + hsize + palBytes;
    const uint64_t stride = ImgBytesPerLine(p.Width(), bits);
    o.U8('B'); o.U8('M');
    o.Le32(0);  // file size, filled in below
    o.Le32(0);
    o.Le32(off);
    o.Le32(hsize);
    if (core) {
        o.Le16(unsigned(p.Width())); o.Le16(unsigned(p.Height())); o.Le16(1); o.Le16(unsigned(bits));
    } else {
        o.Le32(uint32_t(p.Width())); o.Le32(uint32_t(p.Height())); o.Le16(1); o.Le16(unsigned(bits));
        o.Le32(rle ? (bits == 8 ? 1u : 2u) : 0u);
        o.Le32(rle ? 0 : uint32_t(std::min<uint64_t>(stride * uint64_t(p.Height()), 0xFFFFFFFFu)));
        o.Le32(PpmFromDpi(p.XResolution()));
        // A page with no vertical resolution gets the horizontal one.
        o.Le32(PpmFromDpi(p.YResolution() > 0 ? p.YResolution() : p.XResolution()));
        o.Le32(uint32_t(n)); o.Le32(0);
        // The fields so far make up 40 bytes; 24 zeros bring the header to the 64 bytes announced
        // in hsize.
        if (os2) o.Fill(0, 24);
    }
    for (int i = 0; i < n; ++i) {
        o.U8(pal[i].rgbBlue); o.U8(pal[i].rgbGreen); o.U8(pal[i].rgbRed);
        if (!core) o.U8(0);
    }
    if (rle) {
        // Rows go out from the bottom up, as the positive height in the header says.
        for (int y = p.Height() - 1; y >= 0; --y) RleRow(o, p, y, bits);
        o.U8(0); o.U8(1);
    } else {
        for (int y = p.Height() - 1; y >= 0; --y) o.Bytes(p.RowPtr(y), size_t(stride));
    }
    // The size field has 32 bits. Larger files get the highest value instead of one that has
    // wrapped around.
    const uint32_t size = uint32_t(std::min<size_t>(out.size(), 0xFFFFFFFFu));
    out[2] = BYTE(size); out[3] = BYTE(size >> 8); out[4] = BYTE(size >> 16); out[5] = BYTE(size >> 24);
    return IMG_SUCCESS;
}

int PcxInfo(Span s, ImgFileInfo& info) {
    std::vector<Span> pages;
    if (s.Le32(0) == kDcxMagic) {
        int rc = DcxPages(s, pages);
        if (rc != IMG_SUCCESS) return rc;
    } else {
        pages.push_back(s);
    }
    // Size, depth and resolution are those of the first page; later pages of a multi-page file may
    // differ. The page count is the number of table entries.
    PcxHead h;
    int rc = PcxParse(pages[0], h);
    if (rc != IMG_SUCCESS) return rc;
    info = ImgFileInfo{1, int(pages.size()), h.w, h.h, h.bits, h.xdpi, h.ydpi, s.n};
    return IMG_SUCCESS;
}

int PcxLoad(Span s, ImgPageList& pages, const LoadArgs& args) {
    std::vector<Span> spans;
    if (s.Le32(0) == kDcxMagic) {
        int rc = DcxPages(s, spans);
        if (rc != IMG_SUCCESS) return rc;
    } else {
        spans.push_back(s);
    }
    for (size_t i = 0; i < spans.size(); ++i) {
        if (!args.Wants(int(i))) continue;
        PcxHead h;
        int rc = PcxParse(spans[i], h);
        ImgPage page;
        if (rc == IMG_SUCCESS) rc = PcxRead(spans[i], page, h);
        if (rc == IMG_SUCCESS) rc = Report(args, page, int(i), 0, page.Height());
        if (rc == IMG_SUCCESS) rc = Append(pages, std::move(page));
        // Stops at the first bad page. Pages before it have already been moved to the caller's
        // list and stay there.
        if (rc != IMG_SUCCESS) return rc;
    }
    return pages.Count() ? IMG_SUCCESS : Fail(IMG_ERR_INV_RANGE, "no such page");
}

// A single page is written as a plain PCX file and several get a page table in front. out must be
// empty then, because the table entries are patched at fixed positions.
int PcxSave(const std::vector<const ImgPage*>& pages, std::vector<BYTE>& out) {
    if (pages.size() == 1) return PcxWriteOne(*pages[0], out);
    if (pages.size() > 1023) return Fail(IMG_ERR_FILE_WRITE, "a multi-page PCX file holds at most 1023 pages");
    Out o{out};
    o.Le32(kDcxMagic);
    // Reserves 1024 table entries, so the first page starts at 4 + 4096 = 4100. With at most 1023
    // pages, at least one zero is left to end the table.
    o.Fill(0, 4 * 1024);
    for (size_t i = 0; i < pages.size(); ++i) {
        const size_t at = out.size();
        if (at > 0xFFFFFFFFu) return Fail(IMG_ERR_FILE_WRITE, "multi-page PCX file too large");
        out[4 + i * 4] = BYTE(at); out[5 + i * 4] = BYTE(at >> 8); out[6 + i * 4] = BYTE(at >> 16); out[7 + i * 4] = BYTE(at >> 24);
        int rc = PcxWriteOne(*pages[i], out);
        if (rc != IMG_SUCCESS) return rc;
    }
    return IMG_SUCCESS;
}

int PnmInfo(Span s, ImgFileInfo& info) {
    PnmHead h;
    int rc = PnmParse(s, h);
    if (rc != IMG_SUCCESS) return rc;
    // Format codes by kind, P1 to P6. The order is uneven because the text form of a kind has the
    // even code and the binary form the odd one after it; PnmSave maps the codes back.
    static const int codes[7] = {0, 102, 104, 106, 103, 105, 107};
    const int bits = h.kind == 1 || h.kind == 4 ? 1 : h.kind == 2 || h.kind == 5 ? 8 : 24;
    info = ImgFileInfo{codes[h.kind], 1, int(h.w), int(h.h), bits, 0, 0, s.n};
    return IMG_SUCCESS;
}

int PnmLoad(Span s, ImgPageList& pages, const LoadArgs& args) {
    if (!args.Wants(0)) return Fail(IMG_ERR_INV_RANGE, "a PNM file has one page");
    PnmHead h;
    int rc = PnmParse(s, h);
    ImgPage page;
    if (rc == IMG_SUCCESS) rc = PnmRead(s, page, h);
    if (rc == IMG_SUCCESS) rc = Report(args, page, 0, 0, page.Height());
    if (rc == IMG_SUCCESS) rc = Append(pages, std::move(page));
    return rc;
}

// The page must already have the depth of the format: 1 bit for 102 and 103, 8 bits for 104 and
// 105, and 24 bits for 106 and 107, since the pixels are read straight in that layout.
int PnmSave(const ImgPage& p, int format, std::vector<BYTE>& out) {
    Out o{out};
    const bool ascii = format == 102 || format == 104 || format == 106;
    const int kind = format == 102 ? 1 : format == 103 ? 4 : format == 104 ? 2 : format == 105 ? 5 : format == 106 ? 3 : 6;
    char head[64];
    int len = kind == 1 || kind == 4 ? snprintf(head, sizeof head, "P%d\n%d %d\n", kind, p.Width(), p.Height())
                                     : snprintf(head, sizeof head, "P%d\n%d %d\n255\n", kind, p.Width(), p.Height());
    o.Bytes(head, size_t(len));
    const int w = p.Width();
    // Bit 1 is black in PBM: the lighter palette entry becomes 0.
    bool invert = false;
    if (kind == 1 || kind == 4) {
        const RGBQUAD* q = p.Palette();
        invert = p.PaletteCount() >= 2 && ImgIntensity(q[0].rgbRed, q[0].rgbGreen, q[0].rgbBlue) <
                                              ImgIntensity(q[1].rgbRed, q[1].rgbGreen, q[1].rgbBlue);
    }
    RGBQUAD pal[256];
    const int n = p.BitsPerPixel() <= 8 ? PaletteOf(p, pal) : 0;
    for (int y = 0; y < p.Height(); ++y) {
        const BYTE* row = p.RowPtr(y);
        if (kind == 4) {
            for (size_t i = 0; i < (size_t(w) + 7) / 8; ++i) {
                BYTE b = invert ? BYTE(~row[i]) : row[i];
                // Clears the unused bits of the last byte, which the inversion may have set. At a
                // width of 10, 2 bits are used and the mask is 0xC0.
                if (i == (size_t(w) - 1) / 8 && (w & 7)) b &= BYTE(0xFF << (8 - (w & 7)));
                o.U8(b);
            }
            continue;
        }
        int col = 0;
        for (int x = 0; x < w; ++x) {
            int vals[3];
            int cnt = 1;
            if (kind == 1 || kind == 4) vals[0] = imgk::GetIndex(row, x, 1) ^ (invert ? 1 : 0);
            else if (kind == 2 || kind == 5) {
                int i = row[x];
                // Grey files have no palette, so the intensity of the index's colour is written.
                // An index beyond the palette becomes 0.
                vals[0] = i < n ? ImgIntensity(pal[i].rgbRed, pal[i].rgbGreen, pal[i].rgbBlue) : 0;
            } else {
                vals[0] = row[x * 3 + 2]; vals[1] = row[x * 3 + 1]; vals[2] = row[x * 3]; cnt = 3;
            }
            for (int c = 0; c < cnt; ++c) {
                if (!ascii) { o.U8(unsigned(vals[c])); continue; }
                char num[8];
                // P1 digits may touch, while larger numbers need the blank between them.
                int l = snprintf(num, sizeof num, kind == 1 ? "%d" : "%d ", vals[c]);
                o.Bytes(num, size_t(l));
                col += l;
                // Keeps text lines short. With samples like "255 " the break comes after 16 of
                // them, at 64 characters.
                if (col > 60) { o.U8('\n'); col = 0; }
            }
        }
        if (ascii) o.U8('\n');
    }
    return IMG_SUCCESS;
}

int TgaInfo(Span s, ImgFileInfo& info) {
    TgaHead t;
    if (!TgaParse(s, t)) return Fail(IMG_ERR_FILE_FORMAT, "not a TARGA file");
    const unsigned base = t.type & 7;
    info = ImgFileInfo{t.type >= 9 ? 262 : 4, 1, t.w, t.h, base == 2 ? (t.bpp == 15 ? 16 : int(t.bpp)) : 8, 0, 0, s.n};
    return IMG_SUCCESS;
}

int TgaLoad(Span s, ImgPageList& pages, const LoadArgs& args) {
    if (!args.Wants(0)) return Fail(IMG_ERR_INV_RANGE, "a TARGA file has one page");
    TgaHead t;
    if (!TgaParse(s, t)) return Fail(IMG_ERR_FILE_FORMAT, "not a TARGA file");
    ImgPage page;
    int rc = TgaRead(s, page, t);
    if (rc == IMG_SUCCESS) rc = Report(args, page, 0, 0, page.Height());
    if (rc == IMG_SUCCESS) rc = Append(pages, std::move(page));
    return rc;
}

// 8-bit pages are written with their palette as a colour map, greys included. The page must have
// at least 8 bits, because px is bits / 8.
int TgaSave(const ImgPage& p, int format, std::vector<BYTE>& out) {
    if (p.Width() > 65535 || p.Height() > 65535) return Fail(IMG_ERR_FILE_WRITE, "TARGA images are at most 65535 pixels");
    Out o{out};
    const int bits = p.BitsPerPixel();
    const bool rle = format == 262;
    RGBQUAD pal[256];
    const int n = bits == 8 ? PaletteOf(p, pal) : 0;
    o.U8(0);
    o.U8(bits == 8 ? 1 : 0);
    o.U8(bits == 8 ? (rle ? 9 : 1) : (rle ? 10 : 2));
    o.Le16(0); o.Le16(unsigned(n)); o.U8(bits == 8 ? 24 : 0);
    o.Le16(0); o.Le16(0); o.Le16(unsigned(p.Width())); o.Le16(unsigned(p.Height()));
    // 0x20 declares the top row first, so rows are written in page order and TgaRead puts them
    // back the same way.
    o.U8(unsigned(bits)); o.U8(0x20);
    for (int i = 0; i < n; ++i) { o.U8(pal[i].rgbBlue); o.U8(pal[i].rgbGreen); o.U8(pal[i].rgbRed); }
    const size_t px = size_t(bits / 8);
    for (int y = 0; y < p.Height(); ++y) {
        const BYTE* row = p.RowPtr(y);
        if (!rle) { o.Bytes(row, px * size_t(p.Width())); continue; }
        int x = 0;
        const int w = p.Width();
        auto same = [&](int a, int b) { return std::memcmp(row + size_t(a) * px, row + size_t(b) * px, px) == 0; };
        while (x < w) {
            // Packets start anew with each row and hold up to 128 pixels, because the count less
            // one has to fit in seven bits.
            int run = 1;
            while (x + run < w && run < 128 && same(x, x + run)) ++run;
            if (run > 1) {
                o.U8(0x80 | unsigned(run - 1));
                o.Bytes(row + size_t(x) * px, px);
                x += run;
                continue;
            }
            int raw = 1;
            while (x + raw < w && raw < 128 && !(x + raw + 1 < w && same(x + raw, x + raw + 1))) ++raw;
            o.U8(unsigned(raw - 1));
            o.Bytes(row + size_t(x) * px, px * size_t(raw));
            x += raw;
        }
    }
    return IMG_SUCCESS;
}

int CalsInfo(Span s, ImgFileInfo& info) {
    int w, h, dpi;
    int rc = CalsParse(s, w, h, dpi);
    if (rc != IMG_SUCCESS) return rc;
    info = ImgFileInfo{50, 1, w, h, 1, dpi, dpi, s.n};
    return IMG_SUCCESS;
}

int CalsLoad(Span s, ImgPageList& pages, const LoadArgs& args) {
    if (!args.Wants(0)) return Fail(IMG_ERR_INV_RANGE, "a CALS file has one page");
    int w, h, dpi;
    int rc = CalsParse(s, w, h, dpi);
    if (rc != IMG_SUCCESS) return rc;
    // IsCals accepts a file that ends right behind its 2048 header bytes. It can be described but
    // has nothing to decode.
    if (s.n <= 2048) return Fail(IMG_ERR_FILE_READ, "CALS file without image data");
    ImgPage page;
    rc = ImgDecodeG4(s.p + 2048, s.n - 2048, w, h, page, nullptr, h / 100);
    if (rc != IMG_SUCCESS) return rc;
    page.SetResolution(dpi, dpi);
    rc = Report(args, page, 0, 0, h);
    if (rc == IMG_SUCCESS) rc = Append(pages, std::move(page));
    return rc;
}

}  // namespace imgf
