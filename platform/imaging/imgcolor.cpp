// Colour: depth conversion with palettes and dithering, grey scale,
// binarisation, halftoning, inversion and the intensity histogram.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/imaging/imgbits.h"
#include "platform/imaging/imgkit.h"
#include "platform/imaging/imgkit_impl.h"

namespace {

// Rebuilds a page's pixels at another depth, in grey or in black and white, and also flips or
// counts them. Source rows pass through one of two readers, ReadRow for colours or ReadGreyRow for
// intensities, using a 256-entry table worked out beforehand from the palette, so most later loops
// need not know the source depth. The converting methods fill a separate page, give it the
// source's resolution and row order, and move it over the source as the last step, so an early
// error return leaves the source as it was. Invert works in place. Error diffusion keeps two rows
// of errors that swap roles after each row.
const double kPi = 3.14159265358979323846;

// Colours of a palette page's indices (entries past the palette read as black;
// a page without palette reads as the grey ramp of its depth).
void IndexColours(const ImgPage& pg, COLORREF table[256]) {
    const int bpp = pg.BitsPerPixel();
    // Just the first 2^bpp entries are written, 16 for a 4-bit page, so callers clear the table
    // first if they go on to read all 256.
    const int n = 1 << std::min(bpp, 8);
    if (pg.PaletteCount() == 0) {
        RGBQUAD g[256];
        ImgGreyPalette(bpp, g);
        for (int i = 0; i < n; ++i) table[i] = imgk::QuadRef(g[i]);
        return;
    }
    for (int i = 0; i < n; ++i) table[i] = i < pg.PaletteCount() ? imgk::QuadRef(pg.Palette()[i]) : 0;
}

// Reads a row as COLORREFs.
void ReadRow(const ImgPage& pg, const COLORREF* table, int y, COLORREF* out) {
    // The table is used for depths up to 8 alone; deeper pages carry their colour in the pixel,
    // and callers may pass a table of zeros. Pixels of 24 and 32 bits are stored blue, green, red,
    // hence row[2] as the red argument.
    const BYTE* row = pg.RowPtr(y);
    const int w = pg.Width(), bpp = pg.BitsPerPixel();
    switch (bpp) {
    case 1:
        // The leftmost pixel sits in the top bit of its byte: x = 10 reads byte 1, shifted right
        // by 5.
        for (int x = 0; x < w; ++x) out[x] = table[(row[x >> 3] >> (7 - (x & 7))) & 1];
        break;
    case 4:
        for (int x = 0; x < w; ++x) out[x] = table[imgk::GetIndex(row, x, 4)];
        break;
    case 8:
        for (int x = 0; x < w; ++x) out[x] = table[row[x]];
        break;
    case 24:
        for (int x = 0; x < w; ++x, row += 3) out[x] = RGB(row[2], row[1], row[0]);
        break;
    case 32:
        for (int x = 0; x < w; ++x, row += 4) out[x] = RGB(row[2], row[1], row[0]);
        break;
    default:
        for (int x = 0; x < w; ++x) out[x] = imgk::GetDeep(row, x, bpp);
        break;
    }
}

// Intensity of every pixel of a row.
void ReadGreyRow(const ImgPage& pg, const BYTE* itable, int y, BYTE* out) {
    // Palette depths look the intensity up per index, while deeper pixels are weighed one by one
    // and leave itable unread, which is why GetHistogram can pass a dummy.
    const BYTE* row = pg.RowPtr(y);
    const int w = pg.Width(), bpp = pg.BitsPerPixel();
    switch (bpp) {
    case 1:
        for (int x = 0; x < w; ++x) out[x] = itable[(row[x >> 3] >> (7 - (x & 7))) & 1];
        break;
    case 4:
        for (int x = 0; x < w; ++x) out[x] = itable[imgk::GetIndex(row, x, 4)];
        break;
    case 8:
        for (int x = 0; x < w; ++x) out[x] = itable[row[x]];
        break;
    case 24:
        // The weights add up to 256, so the shift by 8 keeps white at 255, and the 128 rounds to
        // nearest. Pure red gives (255 * 77 + 128) >> 8 = 77.
        for (int x = 0; x < w; ++x, row += 3) out[x] = BYTE((row[2] * 77 + row[1] * 150 + row[0] * 29 + 128) >> 8);
        break;
    case 32:
        for (int x = 0; x < w; ++x, row += 4) out[x] = BYTE((row[2] * 77 + row[1] * 150 + row[0] * 29 + 128) >> 8);
        break;
    default:
        for (int x = 0; x < w; ++x) out[x] = BYTE(imgk::RefIntensity(imgk::GetDeep(row, x, bpp)));
        break;
    }
}

// Maps palette index to intensity, once per page instead of once per pixel. For depths above 8 the
// colours stay zero and the entries carry no information; ReadGreyRow does not look at them then.
void IntensityTable(const ImgPage& pg, BYTE itable[256]) {
    COLORREF t[256] = {};
    if (pg.BitsPerPixel() <= 8) IndexColours(pg, t);
    for (int i = 0; i < 256; ++i) itable[i] = BYTE(imgk::RefIntensity(t[i]));
}

void WriteIndex(BYTE* row, int x, int bpp, int v) { imgk::SetIndex(row, x, bpp, v); }

// Nearest palette entry by squared RGB distance, with a small exact cache.
class Nearest {
public:
    // The palette is kept by pointer, so it has to outlive this object and stay unchanged, or
    // cached answers would go stale. The start key 0xFFFFFFFF cannot equal a 24-bit colour, so an
    // unused slot never counts as a hit. Answers are stored as bytes, which limits n to 256.
    Nearest(const RGBQUAD* pal, int n) : m_pal(pal), m_n(n), m_keys(4096, 0xFFFFFFFFu), m_vals(4096, 0) {}
    int Find(COLORREF c) {
        uint32_t key = c & 0xFFFFFF;
        // The top 12 bits of the 32-bit product pick one of the 4096 slots. Two colours that share
        // a slot simply overwrite each other; the full key is compared, so a clash costs a new
        // search and not a wrong answer.
        uint32_t h = (key * 2654435761u) >> 20;
        if (m_keys[h] == key) return m_vals[h];
        int best = 0;
        int bd = 1 << 30;
        int r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
        for (int i = 0; i < m_n; ++i) {
            int dr = r - m_pal[i].rgbRed, dg = g - m_pal[i].rgbGreen, db = b - m_pal[i].rgbBlue;
            int d = dr * dr + dg * dg + db * db;
            // The strict comparison gives ties to the lower index, so of duplicate palette entries
            // the first one is used. The largest possible distance, 3 * 255 * 255 = 195075, is far
            // below the starting value.
            if (d < bd) {
                bd = d;
                best = i;
                if (d == 0) break;
            }
        }
        m_keys[h] = key;
        m_vals[h] = BYTE(best);
        return best;
    }

private:
    const RGBQUAD* m_pal;
    int m_n;
    std::vector<uint32_t> m_keys;
    std::vector<BYTE> m_vals;
};

// --- optimised palette (exact colours when few, else median cut) -----------

struct Box {
    // After a shrink that found pixels, the outermost cell planes on each axis are occupied. The
    // median cut relies on this to get two halves that both hold pixels.
    int lo[3], hi[3];  // inclusive 5-bit ranges (r, g, b)
    uint64_t count;
};

// Gathers a 15-bit histogram and a list of exact colours in a single pass over the page. If the
// list stays within maxColours it becomes the palette as it is; otherwise the histogram is cut
// into boxes and each box gives its mean colour. out needs room for maxColours entries, the return
// value is the number filled, and exactOut tells which way was taken.
int BuildPalette(const ImgPage& pg, int maxColours, RGBQUAD* out, bool* exactOut = nullptr) {
    const int w = pg.Width(), h = pg.Height();
    COLORREF table[256] = {};
    if (pg.BitsPerPixel() <= 8) IndexColours(pg, table);
    std::vector<COLORREF> row(static_cast<size_t>(w));
    std::vector<uint32_t> hist(32768, 0);
    std::vector<COLORREF> exact;
    bool fewColours = true;
    for (int y = 0; y < h; ++y) {
        ReadRow(pg, table, y, row.data());
        // Runs of one colour skip the linear search of the list. The start value lies outside the
        // 24-bit colours, so the first pixel of a row is looked up.
        COLORREF last = 0xFFFFFFFFu;
        for (int x = 0; x < w; ++x) {
            COLORREF c = row[x];
            hist[((GetRValue(c) >> 3) << 10) | ((GetGValue(c) >> 3) << 5) | (GetBValue(c) >> 3)]++;
            if (fewColours && c != last) {
                if (std::find(exact.begin(), exact.end(), c) == exact.end()) {
                    if (int(exact.size()) < maxColours) exact.push_back(c);
                    else fewColours = false;
                }
                last = c;
            }
        }
    }
    if (exactOut) *exactOut = fewColours;
    if (fewColours) {
        // Sorting makes the palette order depend on the colours alone and not on where they first
        // appear in the page. Blue is the highest byte of a COLORREF, so it sorts first, then
        // green, then red.
        std::sort(exact.begin(), exact.end());
        for (size_t i = 0; i < exact.size(); ++i)
            out[i] = RGBQUAD{GetBValue(exact[i]), GetGValue(exact[i]), GetRValue(exact[i]), 0};
        return int(exact.size());
    }
    auto idx = [](int r, int g, int b) { return (r << 10) | (g << 5) | b; };
    // Recounts a box and pulls its limits in to the occupied cells. A box without pixels keeps its
    // limits and gets a count of 0.
    auto shrink = [&](Box& bx) {
        int lo[3] = {31, 31, 31}, hi[3] = {0, 0, 0};
        uint64_t cnt = 0;
        for (int r = bx.lo[0]; r <= bx.hi[0]; ++r)
            for (int g = bx.lo[1]; g <= bx.hi[1]; ++g)
                for (int b = bx.lo[2]; b <= bx.hi[2]; ++b) {
                    uint32_t n = hist[size_t(idx(r, g, b))];
                    if (!n) continue;
                    cnt += n;
                    int v[3] = {r, g, b};
                    for (int k = 0; k < 3; ++k) {
                        lo[k] = std::min(lo[k], v[k]);
                        hi[k] = std::max(hi[k], v[k]);
                    }
                }
        bx.count = cnt;
        if (cnt) {
            std::memcpy(bx.lo, lo, sizeof(lo));
            std::memcpy(bx.hi, hi, sizeof(hi));
        }
    };
    std::vector<Box> boxes;
    boxes.push_back(Box{{0, 0, 0}, {31, 31, 31}, 0});
    shrink(boxes[0]);
    while (int(boxes.size()) < maxColours) {
        // Split the box with the most pixels that still spans more than one cell.
        int pick = -1;
        // Starting from 0 with a strict comparison leaves empty boxes out. If no box can be split,
        // pick stays -1 and the palette ends up shorter than maxColours.
        uint64_t best = 0;
        for (size_t i = 0; i < boxes.size(); ++i) {
            const Box& b = boxes[i];
            bool splittable = b.hi[0] > b.lo[0] || b.hi[1] > b.lo[1] || b.hi[2] > b.lo[2];
            if (splittable && b.count > best) {
                best = b.count;
                pick = int(i);
            }
        }
        if (pick < 0) break;
        Box b = boxes[size_t(pick)];
        // The longest side is cut; equal lengths favour red, then green.
        int axis = 0;
        for (int k = 1; k < 3; ++k)
            if (b.hi[k] - b.lo[k] > b.hi[axis] - b.lo[axis]) axis = k;
        // Median along the axis.
        std::vector<uint64_t> plane(32, 0);
        for (int r = b.lo[0]; r <= b.hi[0]; ++r)
            for (int g = b.lo[1]; g <= b.hi[1]; ++g)
                for (int bl = b.lo[2]; bl <= b.hi[2]; ++bl) {
                    int v[3] = {r, g, bl};
                    plane[size_t(v[axis])] += hist[size_t(idx(r, g, bl))];
                }
        uint64_t half = b.count / 2, run = 0;
        int cut = b.lo[axis];
        // The loop stops before the last plane, so cut + 1 is still inside the box and both halves
        // have a valid range. With planes 4, 5, 6 holding 10, 50 and 40 pixels, half is 50, the
        // running sum reaches 60 at plane 5, and the halves are 4..5 and 6..6.
        for (int v = b.lo[axis]; v < b.hi[axis]; ++v) {
            run += plane[size_t(v)];
            cut = v;
            if (run >= half) break;
        }
        Box a = b, c = b;
        a.hi[axis] = cut;
        c.lo[axis] = cut + 1;
        shrink(a);
        shrink(c);
        boxes[size_t(pick)] = a;
        boxes.push_back(c);
    }
    int n = 0;
    for (const Box& b : boxes) {
        if (!b.count) continue;
        uint64_t sr = 0, sg = 0, sb = 0;
        for (int r = b.lo[0]; r <= b.hi[0]; ++r)
            for (int g = b.lo[1]; g <= b.hi[1]; ++g)
                for (int bl = b.lo[2]; bl <= b.hi[2]; ++bl) {
                    uint64_t k = hist[size_t(idx(r, g, bl))];
                    // Copying the top bits into the low ones spreads 0..31 over the full 0..255:
                    // 31 becomes 248 | 7 = 255 and 16 becomes 128 | 4 = 132. A plain shift would
                    // turn white into 248.
                    sr += k * uint64_t((r << 3) | (r >> 2));
                    sg += k * uint64_t((g << 3) | (g >> 2));
                    sb += k * uint64_t((bl << 3) | (bl >> 2));
                }
        out[n++] = RGBQUAD{BYTE(sb / b.count), BYTE(sg / b.count), BYTE(sr / b.count), 0};
    }
    return n;
}

// One row of Floyd-Steinberg to a two-level grey palette, 1 bit a pixel:
// errors in 1/16, 7 to the right, 3, 5 and 1 to the row below, each pixel
// rounded by (e + 8) >> 4 and its error clamped to +-255; the upper level is
// taken above the middle of the two. above holds the errors this row
// receives (x = 0 .. w - 1), below gets those of the next row (x = -1 .. w).
// The error to the right is the only value carried from pixel to pixel, so
// the carried chain is kept short: the row's part of each pixel's sum is
// formed beside it, and the next row's three parts are summed in registers
// and written once.
void DitherRowToTwo(const BYTE* grey, int w, const RGBQUAD* pal, const int* above, int* below, BYTE* d) {
    // The two levels may come in either order, so the brighter index is worked out here instead of
    // being taken as 1.
    const int hiIdx = pal[1].rgbRed > pal[0].rgbRed ? 1 : 0;
    const int hiV = pal[hiIdx].rgbRed, loV = pal[1 - hiIdx].rgbRed;
    const int half = (hiV + loV) >> 1;  // 2v > hiV + loV exactly when v > half
    const unsigned hiBit = unsigned(hiIdx), loBit = unsigned(1 - hiIdx);
    int e = 0;           // the error of the pixel to the left
    int pendLeft = 0;    // the next row's sum at x - 1 without this pixel's 3e
    int pendHere = 0;    // the next row's sum at x so far
    auto pixel = [&](int x) {
        // With levels 0 and 255 and no errors from above, two pixels of grey 100 go as follows.
        // The first gives v = 100, not above 127, so it is low with e = 100. The second gives
        // (1600 + 8 + 700) >> 4 = 144, so it is high with e = -111.
        const int v = (int(grey[x]) * 16 + 8 + above[x] + 7 * e) >> 4;
        const bool hi = v > half;
        e = std::clamp(v - (hi ? hiV : loV), -255, 255);
        // Pixel x is the last one to add to x - 1 below, so that sum is final here. At x = 0 this
        // writes below[-1], so the caller's buffer needs a spare entry in front.
        below[x - 1] = pendLeft + 3 * e;
        pendLeft = pendHere + 5 * e;
        pendHere = e;
        return hi ? hiBit : loBit;
    };
    int x = 0;
    for (; x + 8 <= w; x += 8) {
        unsigned byte = 0;
        for (int k = 0; k < 8; ++k) byte = (byte << 1) | pixel(x + k);
        d[x >> 3] = BYTE(byte);
    }
    if (x < w) {
        unsigned byte = 0;
        const int rest = w - x;
        for (int k = 0; k < rest; ++k) byte = (byte << 1) | pixel(x + k);
        // The last pixels move up to the top of the byte: with w = 10, two remain and are shifted
        // left by 6.
        d[x >> 3] = BYTE(byte << (8 - rest));
    }
    // No pixel follows to flush the two pending sums, so they are written here. below[w] needs a
    // spare entry at the end. With these, every entry from -1 to w is overwritten and the caller
    // need not clear the row beforehand.
    below[w - 1] = pendLeft;
    below[w] = pendHere;
}

// An empty palette counts as grey. Only red is read as the level once this has returned true.
bool AllGrey(const RGBQUAD* p, int n) {
    for (int i = 0; i < n; ++i)
        if (p[i].rgbRed != p[i].rgbGreen || p[i].rgbGreen != p[i].rgbBlue) return false;
    return true;
}

// Makes a 1-bit page of w x h with palette black, white from a threshold test.
template <typename WhiteTest>
int MakeBinary(ImgPage& src, WhiteTest white) {
    const int w = src.Width(), h = src.Height();
    ImgPage out;
    int rc = out.Create(w, h, 1);
    if (rc != IMG_SUCCESS) return rc;
    if (!imgk::WorkFits(std::max<int64_t>(src.Width(), out.Width()), std::max<int64_t>(src.Height(), out.Height())))
        return IMG_ERR_MEMORY_TOO_LOW;
    RGBQUAD bw[2];
    ImgFixedPalette(1, bw);
    out.SetPalette(bw, 2);
    out.SetResolution(src.XResolution(), src.YResolution());
    BYTE itable[256];
    IntensityTable(src, itable);
    std::vector<BYTE> grey(static_cast<size_t>(w));
    for (int y = 0; y < h; ++y) {
        ReadGreyRow(src, itable, y, grey.data());
        BYTE* d = out.RowPtr(y);
        for (int x = 0; x < w; x += 8) {
            int n = std::min(8, w - x);
            unsigned byte = 0;
            for (int k = 0; k < n; ++k)
                if (white(x + k, y, grey[size_t(x + k)])) byte |= 0x80u >> k;
            d[x >> 3] = BYTE(byte);
        }
    }
    out.ChangeOrder(src.Order());
    src = std::move(out);
    return IMG_SUCCESS;
}

}  // namespace

// --- colour-resolution conversion -------------------------------------------

int ImgPage::ColorRes(int bits, int flags, const RGBQUAD* palette, int colors) {
    return imgk::Guarded([&]() -> int {
        if (!Pixels()) return IMG_ERR_NO_BITMAP;
        if (!imgk::ValidDepth(bits)) return IMG_ERR_IMAGE_TYPE;
        const int w = m_width, h = m_height;
        COLORREF table[256] = {};
        if (m_bpp <= 8) IndexColours(*this, table);

        ImgPage out;
        int rc = out.Create(w, h, bits);
        if (rc != IMG_SUCCESS) return rc;
        if (!imgk::WorkFits(std::max<int64_t>(m_width, out.Width()), std::max<int64_t>(m_height, out.Height())))
            return IMG_ERR_MEMORY_TOO_LOW;
        out.SetResolution(m_xdpi, m_ydpi);
        std::vector<COLORREF> row(static_cast<size_t>(w));

        // An x step of d is used for 24 bits, whereas SetDeep gets the row start and x.
        if (bits > 8) {
            for (int y = 0; y < h; ++y) {
                ReadRow(*this, table, y, row.data());
                BYTE* d = out.RowPtr(y);
                if (bits == 24) {
                    for (int x = 0; x < w; ++x, d += 3) {
                        d[0] = GetBValue(row[x]);
                        d[1] = GetGValue(row[x]);
                        d[2] = GetRValue(row[x]);
                    }
                } else {
                    for (int x = 0; x < w; ++x) imgk::SetDeep(d, x, bits, row[x]);
                }
            }
            out.ChangeOrder(m_order);
            *this = std::move(out);
            return IMG_SUCCESS;
        }

        // Target palette.
        RGBQUAD pal[256];
        int n = 0;
        const int maxN = 1 << bits;
        if (palette) {
            // With colors at 0 or below, a full palette of 2^bits entries is read from the
            // caller's pointer, so it has to be that long.
            n = colors > 0 ? colors : maxN;
            if (n > maxN) return IMG_ERR_INV_PARAMETER;
            std::memcpy(pal, palette, size_t(n) * sizeof(RGBQUAD));
        } else if (flags & IMG_CRF_FIXEDPALETTE) {
            n = ImgFixedPalette(bits, pal);
        } else if (m_bpp <= 8 && m_colors > 0 && m_colors <= maxN) {
            n = m_colors;
            std::memcpy(pal, m_palette, size_t(n) * sizeof(RGBQUAD));
        } else if (bits == 1) {
            // Two colours: the picture's own when it has only two, else black and white.
            bool exact = false;
            n = BuildPalette(*this, 2, pal, &exact);
            // A picture of a single colour, or two colours of equal intensity, gives no usable
            // light and dark pair, so it falls back to the fixed palette.
            if (!exact || n != 2 || imgk::RefIntensity(imgk::QuadRef(pal[0])) == imgk::RefIntensity(imgk::QuadRef(pal[1])))
                n = ImgFixedPalette(1, pal);
            else if (n == 2 && !(imgk::RefIntensity(imgk::QuadRef(pal[0])) < imgk::RefIntensity(imgk::QuadRef(pal[1]))))
                std::swap(pal[0], pal[1]);
        } else {
            n = BuildPalette(*this, maxN, pal);
            if (n == 0) n = ImgFixedPalette(bits, pal);
        }
        out.SetPalette(pal, n);
        const bool dither = (flags & IMG_CRF_FLOYDSTEINDITHER) != 0;

        // Palette source without dithering: one lookup per index.
        if (m_bpp <= 8 && !dither) {
            // At most 256 searches replace one per pixel. Indices past the source palette go to
            // the entry nearest to black, as table holds 0 for them.
            Nearest nearest(pal, n);
            int map[256];
            for (int i = 0; i < (1 << m_bpp); ++i) map[i] = nearest.Find(table[i]);
            for (int y = 0; y < h; ++y) {
                const BYTE* s = RowPtr(y);
                BYTE* d = out.RowPtr(y);
                for (int x = 0; x < w; ++x) WriteIndex(d, x, bits, map[imgk::GetIndex(s, x, m_bpp)]);
            }
            out.ChangeOrder(m_order);
            *this = std::move(out);
            return IMG_SUCCESS;
        }

        // Any source comes this way when the target palette is grey, colour pictures too: the
        // pixel is first reduced to its intensity and the level is then picked from a 256-entry
        // table.
        if (AllGrey(pal, n)) {
            // Grey palette: work on intensities.
            int lut[256];
            for (int v = 0; v < 256; ++v) {
                int best = 0, bd = 1 << 30;
                for (int i = 0; i < n; ++i) {
                    int d = std::abs(v - int(pal[i].rgbRed));
                    // Equal distances keep the lower index: between levels 0 and 2, the value 1
                    // takes whichever comes first in the palette.
                    if (d < bd) {
                        bd = d;
                        best = i;
                    }
                }
                lut[v] = best;
            }
            BYTE itable[256];
            IntensityTable(*this, itable);
            std::vector<BYTE> grey(static_cast<size_t>(w));
            // The two extra entries stand for x = -1 and x = w, where the edge pixels drop their
            // errors. This spares the inner loops any edge tests, and the pointers passed on start
            // at + 1.
            std::vector<int> err0(size_t(w) + 2, 0), err1(size_t(w) + 2, 0);
            for (int y = 0; y < h; ++y) {
                ReadGreyRow(*this, itable, y, grey.data());
                BYTE* d = out.RowPtr(y);
                if (!dither) {
                    if (bits == 1) {
                        for (int x = 0; x < w; x += 8) {
                            int cnt = std::min(8, w - x);
                            unsigned byte = 0;
                            for (int k = 0; k < cnt; ++k) byte |= unsigned(lut[grey[size_t(x + k)]]) << (7 - k);
                            d[x >> 3] = BYTE(byte);
                        }
                    } else {
                        for (int x = 0; x < w; ++x) WriteIndex(d, x, bits, lut[grey[size_t(x)]]);
                    }
                    continue;
                }
                if (bits == 1 && n == 2) {
                    DitherRowToTwo(grey.data(), w, pal, err0.data() + 1, err1.data() + 1, d);
                    // The errors just written become the input of the next row. The old input
                    // needs no clearing because the next call overwrites it in full.
                    std::swap(err0, err1);
                    continue;
                }
                // Floyd-Steinberg, errors in 1/16. The error for the next pixel is
                // carried in a register; the next row's errors are written once each.
                int* e0 = err0.data() + 1;
                int* e1 = err1.data() + 1;
                // These two entries are added to before anything is assigned to them, so they must
                // be cleared. The later ones are first set by the plain assignment to e1[x + 1],
                // which discards what an earlier row left there.
                e1[-1] = 0;
                e1[0] = 0;
                int carry = e0[0];
                int palv[256];
                for (int i = 0; i < n; ++i) palv[i] = pal[i].rgbRed;
                unsigned byte = 0;
                // Two levels: a comparison instead of table look-ups keeps the
                // pixel-to-pixel dependency short.
                const bool two = n == 2;
                // The remainder by n keeps the index inside a palette of one entry, where both
                // levels become palv[0].
                const int hiIdx = palv[1 % n] > palv[0] ? 1 : 0;
                const int hiV = palv[hiIdx], loV = palv[(1 - hiIdx) % n], mid2 = hiV + loV;
                for (int x = 0; x < w; ++x) {
                    int v = int(grey[size_t(x)]) + ((carry + 8) >> 4);
                    int idx, e;
                    if (two) {
                        bool hi = 2 * v > mid2;
                        idx = hi ? hiIdx : 1 - hiIdx;
                        e = std::clamp(v - (hi ? hiV : loV), -255, 255);
                    } else {
                        // Diffused errors can push v outside 0..255, so the table index is
                        // clamped. The error itself is taken from the unclamped v, which passes
                        // the excess on to the neighbours.
                        idx = lut[std::clamp(v, 0, 255)];
                        e = std::clamp(v - palv[idx], -255, 255);
                    }
                    // Joins the error from the row above for the next pixel with 7/16 of this one.
                    // At x = w - 1 it reads the spare entry e0[w], and the result is not used.
                    carry = e0[x + 1] + e * 7;
                    e1[x - 1] += e * 3;
                    e1[x] += e * 5;
                    e1[x + 1] = e;
                    if (bits == 1) {
                        byte = (byte << 1) | unsigned(idx);
                        if ((x & 7) == 7) {
                            d[x >> 3] = BYTE(byte);
                            byte = 0;
                        }
                    } else {
                        WriteIndex(d, x, bits, idx);
                    }
                }
                if (bits == 1 && (w & 7)) d[w >> 3] = BYTE(byte << (8 - (w & 7)));
                std::swap(err0, err1);
            }
            out.ChangeOrder(m_order);
            *this = std::move(out);
            return IMG_SUCCESS;
        }

        // Colour palette.
        Nearest nearest(pal, n);
        // Three errors per pixel in the order red, green, blue, with one spare pixel at either
        // end.
        std::vector<int> err0((size_t(w) + 2) * 3, 0), err1((size_t(w) + 2) * 3, 0);
        for (int y = 0; y < h; ++y) {
            ReadRow(*this, table, y, row.data());
            BYTE* d = out.RowPtr(y);
            if (!dither) {
                for (int x = 0; x < w; ++x) WriteIndex(d, x, bits, nearest.Find(row[size_t(x)]));
                continue;
            }
            // Here all shares for the next row are added with +=, so what is left from two rows
            // back has to be cleared first.
            std::fill(err1.begin(), err1.end(), 0);
            int* e0 = err0.data() + 3;
            int* e1 = err1.data() + 3;
            for (int x = 0; x < w; ++x) {
                COLORREF c = row[size_t(x)];
                // The division drops the fraction towards zero: an error of -20 gives -1, where
                // the shift in the grey loop would round down.
                int v[3] = {int(GetRValue(c)) + e0[x * 3] / 16, int(GetGValue(c)) + e0[x * 3 + 1] / 16,
                            int(GetBValue(c)) + e0[x * 3 + 2] / 16};
                int cv[3] = {std::clamp(v[0], 0, 255), std::clamp(v[1], 0, 255), std::clamp(v[2], 0, 255)};
                // The search gets the clamped colour, since RGB takes bytes, while the errors
                // below are taken from the unclamped v so that overshoot is not lost.
                int idx = nearest.Find(RGB(cv[0], cv[1], cv[2]));
                int pv[3] = {pal[idx].rgbRed, pal[idx].rgbGreen, pal[idx].rgbBlue};
                for (int k = 0; k < 3; ++k) {
                    int e = std::clamp(v[k] - pv[k], -255, 255);
                    e0[(x + 1) * 3 + k] += e * 7;
                    e1[(x - 1) * 3 + k] += e * 3;
                    e1[x * 3 + k] += e * 5;
                    e1[(x + 1) * 3 + k] += e;
                }
                WriteIndex(d, x, bits, idx);
            }
            std::swap(err0, err1);
        }
        out.ChangeOrder(m_order);
        *this = std::move(out);
        return IMG_SUCCESS;
    });
}

// --- grey ------------------------------------------------------------------

int ImgPage::GrayScale(int bits) {
    return imgk::Guarded([&]() -> int {
        if (!Pixels()) return IMG_ERR_NO_BITMAP;
        if (bits != 1 && bits != 4 && bits != 8) return IMG_ERR_IMAGE_TYPE;
        const int w = m_width, h = m_height;
        ImgPage out;
        int rc = out.Create(w, h, bits);
        if (rc != IMG_SUCCESS) return rc;
        if (!imgk::WorkFits(std::max<int64_t>(m_width, out.Width()), std::max<int64_t>(m_height, out.Height())))
            return IMG_ERR_MEMORY_TOO_LOW;
        RGBQUAD g[256];
        int n = ImgGreyPalette(bits, g);
        out.SetPalette(g, n);
        out.SetResolution(m_xdpi, m_ydpi);
        BYTE itable[256];
        IntensityTable(*this, itable);
        std::vector<BYTE> grey(static_cast<size_t>(w));
        for (int y = 0; y < h; ++y) {
            ReadGreyRow(*this, itable, y, grey.data());
            BYTE* d = out.RowPtr(y);
            if (bits == 8) {
                // At 8 bits the intensity itself serves as the index into the grey palette.
                std::memcpy(d, grey.data(), size_t(w));
            } else {
                // Scales 0..255 to 0..n - 1, rounded to nearest. With n = 16, grey 100 gives (1500
                // + 127) / 255 = 6. With n = 2 the step lies between 127, which gives 0, and 128,
                // which gives 1.
                for (int x = 0; x < w; ++x) WriteIndex(d, x, bits, (grey[size_t(x)] * (n - 1) + 127) / 255);
            }
        }
        out.ChangeOrder(m_order);
        *this = std::move(out);
        return IMG_SUCCESS;
    });
}

// For palette pages the palette decides and the pixels are not read, so a coloured entry that no
// pixel uses still makes the answer false. Deeper pages are scanned until the first pixel with
// unequal channels.
bool ImgPage::IsGrayScale() const {
    if (!Pixels()) return false;
    if (m_bpp <= 8) {
        if (m_colors == 0) return true;  // read as the grey ramp of the depth
        return AllGrey(m_palette, m_colors);
    }
    for (int y = 0; y < m_height; ++y) {
        const BYTE* row = RowPtr(y);
        for (int x = 0; x < m_width; ++x) {
            COLORREF c = imgk::GetDeep(row, x, m_bpp);
            if (GetRValue(c) != GetGValue(c) || GetGValue(c) != GetBValue(c)) return false;
        }
    }
    return true;
}

// --- binarisation and halftoning --------------------------------------------

int ImgPage::AdaptiveBinarize() {
    return imgk::Guarded([&]() -> int {
        if (!Pixels()) return IMG_ERR_NO_BITMAP;
        const int w = m_width, h = m_height;
        // Local mean over a square window; a pixel is black when clearly darker
        // than its surroundings or dark in itself.
        const int r = std::clamp(std::min(w, h) / 32, 7, 127);
        if (!imgk::WorkFits(w, h)) return IMG_ERR_MEMORY_TOO_LOW;
        uint64_t planeBytes = uint64_t(w) * uint64_t(h);
        if (planeBytes > ImgGetMaxPageBytes()) return IMG_ERR_MEMORY_TOO_LOW;
        std::vector<BYTE> plane;
        std::vector<uint32_t> colSum;
        try {
            plane.resize(size_t(planeBytes));
            colSum.assign(size_t(w), 0);
        } catch (...) {
            return IMG_ERR_MEMORY_TOO_LOW;
        }
        BYTE itable[256];
        IntensityTable(*this, itable);
        for (int y = 0; y < h; ++y) ReadGreyRow(*this, itable, y, plane.data() + size_t(y) * size_t(w));

        ImgPage out;
        int rc = out.Create(w, h, 1);
        if (rc != IMG_SUCCESS) return rc;
        if (!imgk::WorkFits(std::max<int64_t>(m_width, out.Width()), std::max<int64_t>(m_height, out.Height())))
            return IMG_ERR_MEMORY_TOO_LOW;
        RGBQUAD bw[2];
        ImgFixedPalette(1, bw);
        out.SetPalette(bw, 2);
        out.SetResolution(m_xdpi, m_ydpi);
        // Column sums over rows [y - r, y + r].
        for (int y = 0; y <= std::min(r, h - 1); ++y)
            for (int x = 0; x < w; ++x) colSum[size_t(x)] += plane[size_t(y) * size_t(w) + size_t(x)];
        for (int y = 0; y < h; ++y) {
            if (y > 0) {
                // With r = 7, moving to y = 10 adds row 17 and drops row 2, leaving rows 3 to 17.
                // Rows outside the page are skipped both ways, so the sum matches the count in
                // rows.
                int add = y + r, sub = y - r - 1;
                if (add < h)
                    for (int x = 0; x < w; ++x) colSum[size_t(x)] += plane[size_t(add) * size_t(w) + size_t(x)];
                if (sub >= 0)
                    for (int x = 0; x < w; ++x) colSum[size_t(x)] -= plane[size_t(sub) * size_t(w) + size_t(x)];
            }
            const uint64_t rows = uint64_t(std::min(y + r, h - 1) - std::max(y - r, 0) + 1);
            const BYTE* g = plane.data() + size_t(y) * size_t(w);
            BYTE* d = out.RowPtr(y);
            uint64_t run = 0;
            for (int x = 0; x <= std::min(r, w - 1); ++x) run += colSum[size_t(x)];
            for (int x = 0; x < w; ++x) {
                if (x > 0) {
                    int add = x + r, sub = x - r - 1;
                    if (add < w) run += colSum[size_t(add)];
                    if (sub >= 0) run -= colSum[size_t(sub)];
                }
                // Near the edges the window is cut off, and the mean is taken over the columns and
                // rows that are really there.
                uint64_t cols = uint64_t(std::min(x + r, w - 1) - std::max(x - r, 0) + 1);
                uint64_t v = g[x];
                // black when v < 0.85 * mean or v < 64
                bool black = v < 64 || v * 100 * rows * cols < run * 85;
                // Black is left as the zero bit, so this depends on the new page starting out
                // cleared.
                if (!black) d[x >> 3] |= BYTE(0x80 >> (x & 7));
            }
        }
        out.ChangeOrder(m_order);
        *this = std::move(out);
        return IMG_SUCCESS;
    });
}

// angle is in hundredths of a degree, 4500 for 45 degrees. The page coordinates are rotated by it
// and looked up in a repeating threshold cell.
int ImgPage::Halftone(int angle) {
    return imgk::Guarded([&]() -> int {
        if (!Pixels()) return IMG_ERR_NO_BITMAP;
        // 8 x 8 clustered-dot cell: thresholds fall from the cell centre outwards.
        struct Cell {
            BYTE t[8][8];
        };
        // Built on the first call and shared by later ones, which works because the angle is
        // applied to the coordinates and not to the cell.
        static const Cell cellTable = [] {
            struct Spot {
                double v;
                int x, y;
            };
            std::vector<Spot> spots;
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x)
                    spots.push_back({std::cos(2 * kPi * (x + 0.5) / 8) + std::cos(2 * kPi * (y + 0.5) / 8), x, y});
            // The cosine sum is lowest in the middle of the cell and highest at its corners, so
            // the ranks run from the middle outwards and white grows from there as the grey rises.
            std::stable_sort(spots.begin(), spots.end(), [](const Spot& a, const Spot& b) { return a.v < b.v; });
            Cell c{};
            // Rank k gets threshold 4k + 2, from 2 to 254. Grey 0 is thus black throughout and 255
            // white throughout, while 128 passes ranks 0 to 31, half of the 64.
            for (int k = 0; k < 64; ++k) c.t[spots[size_t(k)].y][spots[size_t(k)].x] = BYTE(((k * 2 + 1) * 256) / 128);
            return c;
        }();
        const auto& cell = cellTable.t;
        const double th = (angle % 36000) / 100.0 * kPi / 180.0;
        const int64_t FP = 1 << 16;
        // Cosine and sine in 16.16 fixed point, 46341 for 45 degrees, so that a step to the next
        // pixel takes one addition and one subtraction.
        const int64_t ic = std::llround(std::cos(th) * FP), is = std::llround(std::sin(th) * FP);
        int curY = -1;
        int64_t u = 0, v = 0;
        return MakeBinary(*this, [&](int x, int y, BYTE grey) {
            // Each row starts from exact products; within a row the steps assume that x grows by
            // one from call to call.
            if (y != curY || x == 0) {
                curY = y;
                u = int64_t(x) * ic + int64_t(y) * is;
                v = -int64_t(x) * is + int64_t(y) * ic;
            } else {
                u += ic;
                v -= is;
            }
            // The shift drops the fraction and the mask repeats the cell every 8 units. Negative
            // coordinates wrap as well: v = -46341 shifts to -1, which the mask turns into 7.
            int cx = int((u >> 16) & 7), cy = int((v >> 16) & 7);
            // White where the pixel is lighter than the cell's threshold.
            return grey >= cell[cy][cx];
        });
    });
}

// --- inversion and histogram -------------------------------------------------

int ImgPage::Invert() {
    if (!Pixels()) return IMG_ERR_NO_BITMAP;
    const size_t total = m_stride * size_t(m_height);
    uint64_t* p = reinterpret_cast<uint64_t*>(m_bits);
    size_t words = total / 8;
    for (size_t i = 0; i < words; ++i) p[i] = ~p[i];
    // Finishes the up to 7 bytes that do not fill a 64-bit word.
    for (size_t i = words * 8; i < total; ++i) m_bits[i] = BYTE(~m_bits[i]);
    return IMG_SUCCESS;
}

// Palette pages are counted by index and translated to intensities at the end, one table look-up
// per index instead of one per pixel. The array is cleared after the checks, so a page without
// pixels leaves the caller's values as they were.
int ImgPage::GetHistogram(DWORD histogram[256]) const {
    return imgk::Guarded([&]() -> int {
        if (!histogram) return IMG_ERR_INV_PARAMETER;
        if (!Pixels()) return IMG_ERR_NO_BITMAP;
        std::memset(histogram, 0, 256 * sizeof(DWORD));
        const int w = m_width;
        if (m_bpp <= 8) {
            BYTE itable[256];
            IntensityTable(*this, itable);
            uint64_t counts[256] = {};
            if (m_bpp == 1) {
                const size_t whole = size_t(w) / 8;
                const int rest = w & 7;
                uint64_t ones = 0;
                for (int y = 0; y < m_height; ++y) {
                    const BYTE* row = RowPtr(y);
                    ones += ImgBitCountBytes(row, whole);
                    // Masks out the bits to the right of the picture so that they are not counted:
                    // with 3 pixels left the mask is 0xE0.
                    if (rest) ones += ImgBitCount(BYTE(row[whole] & BYTE(0xFF << (8 - rest))));
                }
                counts[1] = ones;
                // The zeros follow by subtraction, so they need no pass of their own.
                counts[0] = uint64_t(w) * uint64_t(m_height) - ones;
            } else {
                for (int y = 0; y < m_height; ++y) {
                    const BYTE* row = RowPtr(y);
                    for (int x = 0; x < w; ++x) counts[imgk::GetIndex(row, x, m_bpp)]++;
                }
            }
            // Added and not assigned, because several indices may share one intensity.
            for (int i = 0; i < (1 << m_bpp); ++i) histogram[itable[i]] += DWORD(counts[i]);
            return IMG_SUCCESS;
        }
        BYTE dummy[256] = {};
        std::vector<BYTE> grey(static_cast<size_t>(w));
        for (int y = 0; y < m_height; ++y) {
            ReadGreyRow(*this, dummy, y, grey.data());
            for (int x = 0; x < w; ++x) histogram[grey[size_t(x)]]++;
        }
        return IMG_SUCCESS;
    });
}
