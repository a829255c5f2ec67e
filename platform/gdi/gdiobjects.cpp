// Pens, brushes, fonts, palettes, bitmaps and the stock objects.
#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/gdi/gdi_impl.h"

namespace morvalen::gdi {

// Sizes and zeroes the pixel store. Every check comes before the first assignment, so a refused
// call leaves the surface as it was. Rows are padded to 4 bytes: 10 pixels at 24 bpp are 240 bits,
// (240 + 31) / 32 = 8 words, so the stride is 32 for 30 bytes of pixels.
bool Surface::Init(int w, int h, int depth) {
    if (w <= 0 || h <= 0 || w > (1 << 20) || h > (1 << 20)) return false;
    if (depth != 1 && depth != 4 && depth != 8 && depth != 16 && depth != 24 && depth != 32) return false;
    size_t st = ((static_cast<size_t>(w) * depth + 31) / 32) * 4;
    if (st * static_cast<size_t>(h) > (size_t{1} << 31)) return false;
    width = w;
    height = h;
    bpp = depth;
    stride = st;
    bits.assign(st * h, 0);
    colors.clear();
    // Only 1 bpp gets a default table, black then white. For 4 and 8 bpp the table stays empty
    // until the caller fills it.
    if (depth == 1) colors = {{0, 0, 0, 0}, {255, 255, 255, 0}};
    return true;
}

// Returns the raw stored value, a table index at 8 bpp and below. There is no range check on x.
// Pixel 0 sits in the highest bits of its byte: at 1 bpp, x = 10 reads byte 1 shifted right by 5.
uint32_t Surface::Get(int x, int y) const {
    const uint8_t* r = Row(y);
    switch (bpp) {
    case 1: return (r[x >> 3] >> (7 - (x & 7))) & 1u;
    case 4: return (r[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xFu;
    case 8: return r[x];
    case 16: return static_cast<uint32_t>(r[2 * x] | (r[2 * x + 1] << 8));
    case 24: return static_cast<uint32_t>(r[3 * x] | (r[3 * x + 1] << 8) | (r[3 * x + 2] << 16));
    default: {
        uint32_t v;
        std::memcpy(&v, r + 4 * static_cast<size_t>(x), 4);
        return v;
    }
    }
}

// Mirror of Get. Below 8 bpp several pixels share a byte, so the neighbours' bits are masked and
// kept; surplus high bits of v are dropped.
void Surface::Set(int x, int y, uint32_t v) {
    uint8_t* r = Row(y);
    switch (bpp) {
    case 1: {
        uint8_t m = static_cast<uint8_t>(0x80u >> (x & 7));
        if (v & 1) r[x >> 3] |= m; else r[x >> 3] &= static_cast<uint8_t>(~m);
        break;
    }
    case 4:
        if (x & 1) r[x >> 1] = static_cast<uint8_t>((r[x >> 1] & 0xF0) | (v & 0xF));
        else r[x >> 1] = static_cast<uint8_t>((r[x >> 1] & 0x0F) | ((v & 0xF) << 4));
        break;
    case 8: r[x] = static_cast<uint8_t>(v); break;
    case 16: r[2 * x] = static_cast<uint8_t>(v); r[2 * x + 1] = static_cast<uint8_t>(v >> 8); break;
    case 24:
        r[3 * x] = static_cast<uint8_t>(v);
        r[3 * x + 1] = static_cast<uint8_t>(v >> 8);
        r[3 * x + 2] = static_cast<uint8_t>(v >> 16);
        break;
    default: std::memcpy(r + 4 * static_cast<size_t>(x), &v, 4); break;
    }
}

// Turns a COLORREF into the value Set stores. COLORREF keeps red in the low byte while 24 and 32
// bpp pixels keep blue there, hence the swap. 16 bpp is 5-5-5: RGB(255, 128, 8) gives 31 << 10 |
// 16 << 5 | 1 = 0x7E01.
uint32_t Surface::ValueOf(COLORREF c) const {
    int r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
    if (bpp == 16) return static_cast<uint32_t>(((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
    if (bpp > 16) return static_cast<uint32_t>(b | (g << 8) | (r << 16));
    // A table may hold more entries than the depth can address, so the search stops at 1 << bpp; a
    // higher index would be cut off by Set.
    size_t n = std::min(colors.size(), size_t{1} << bpp);
    if (n == 0) return (r + g + b) >= 384 ? Mask() : 0;
    uint32_t best = 0;
    long bestD = std::numeric_limits<long>::max();
    // Nearest entry by squared RGB distance. The strict comparison keeps the lowest index among
    // equals, and an exact match ends the search early.
    for (size_t i = 0; i < n; ++i) {
        long dr = r - colors[i].rgbRed, dg = g - colors[i].rgbGreen, db = b - colors[i].rgbBlue;
        long d = dr * dr + dg * dg + db * db;
        if (d < bestD) {
            bestD = d;
            best = static_cast<uint32_t>(i);
            if (d == 0) break;
        }
    }
    return best;
}

COLORREF Surface::ColorOf(uint32_t v) const {
    if (bpp == 16) {
        int r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
        // The top bits are repeated in the low ones so that the full range is reached: 31 becomes
        // 248 | 7 = 255, and 16 becomes 128 | 4 = 132. Shifting 132 right by 3 gives 16 again, so
        // ValueOf restores the same pixel.
        return RGB((r << 3) | (r >> 2), (g << 3) | (g >> 2), (b << 3) | (b >> 2));
    }
    if (bpp > 16) return RGB((v >> 16) & 255, (v >> 8) & 255, v & 255);
    // An index past the end of the table reads as white, or as black when it is 0, instead of
    // running off the array.
    if (v < colors.size()) return RGB(colors[v].rgbRed, colors[v].rgbGreen, colors[v].rgbBlue);
    return v ? 0xFFFFFF : 0;
}

namespace {

struct StockSet {
    HGDIOBJ tags[20];
    GdiObject* objs[20] = {};
};

// Only the addresses of these bytes matter. Each one serves as the handle of the stock object with
// the same index, so a stock handle is recognised by a range check and is not a pointer to a
// GdiObject.
char g_stockTag[20];

// Built on first use and kept for the life of the process. Slots that are not filled below stay
// null, and StockHandle reports those as having no handle.
StockSet& Stock() {
    static StockSet* set = [] {
        auto* s = new StockSet();
        auto brush = [](COLORREF c, UINT style) {
            auto* b = new Brush();
            b->style = style;
            b->color = c;
            return b;
        };
        auto pen = [](COLORREF c, DWORD style) {
            auto* p = new Pen();
            p->style = style;
            p->color = c;
            return p;
        };
        s->objs[WHITE_BRUSH] = brush(0xFFFFFF, BS_SOLID);
        s->objs[LTGRAY_BRUSH] = brush(0xC0C0C0, BS_SOLID);
        s->objs[GRAY_BRUSH] = brush(0x808080, BS_SOLID);
        s->objs[DKGRAY_BRUSH] = brush(0x404040, BS_SOLID);
        s->objs[BLACK_BRUSH] = brush(0, BS_SOLID);
        s->objs[NULL_BRUSH] = brush(0, BS_NULL);
        s->objs[WHITE_PEN] = pen(0xFFFFFF, PS_SOLID);
        s->objs[BLACK_PEN] = pen(0, PS_SOLID);
        s->objs[NULL_PEN] = pen(0, PS_NULL);
        for (int i : {OEM_FIXED_FONT, ANSI_FIXED_FONT, ANSI_VAR_FONT, SYSTEM_FONT, DEVICE_DEFAULT_FONT,
                      SYSTEM_FIXED_FONT, DEFAULT_GUI_FONT}) {
            auto* f = new Font();
            bool fixed = i == OEM_FIXED_FONT || i == ANSI_FIXED_FONT || i == SYSTEM_FIXED_FONT;
            // By the LOGFONT convention a negative height measures the characters and a positive
            // one the whole cell, internal leading included.
            f->lf.lfHeight = (i == DEFAULT_GUI_FONT) ? -11 : 16;
            f->lf.lfWeight = (i == SYSTEM_FONT) ? FW_BOLD : FW_NORMAL;
            std::strcpy(f->lf.lfFaceName, fixed ? "Liberation Mono" : "Liberation Sans");
            s->objs[i] = f;
        }
        auto* pal = new Palette();
        static const BYTE base[20][3] = {
            {0, 0, 0}, {128, 0, 0}, {0, 128, 0}, {128, 128, 0}, {0, 0, 128}, {128, 0, 128}, {0, 128, 128},
            {192, 192, 192}, {192, 220, 192}, {166, 202, 240}, {255, 251, 240}, {160, 160, 164},
            {128, 128, 128}, {255, 0, 0}, {0, 255, 0}, {255, 255, 0}, {0, 0, 255}, {255, 0, 255},
            {0, 255, 255}, {255, 255, 255}};
        for (auto& e : base) pal->entries.push_back({e[0], e[1], e[2], 0});
        s->objs[DEFAULT_PALETTE] = pal;
        for (int i = 0; i < 20; ++i) s->tags[i] = reinterpret_cast<HGDIOBJ>(&g_stockTag[i]);
        return s;
    }();
    return *set;
}

// Common lookup behind the typed accessors. The cast to T is not checked by the compiler, so the
// type passed in has to be the OBJ_* value that belongs to T. Stock handles must be caught before
// FromHandle, because they point into g_stockTag rather than at an object.
template <typename T> T* Resolve(const void* h, DWORD type) {
    if (!h) return nullptr;
    auto* tag = static_cast<const char*>(h);
    if (tag >= g_stockTag && tag < g_stockTag + 20) {
        GdiObject* o = Stock().objs[tag - g_stockTag];
        return (o && o->Type() == type) ? static_cast<T*>(o) : nullptr;
    }
    return static_cast<T*>(GdiObject::FromHandle(h, type));
}

}  // namespace

HGDIOBJ StockHandle(int index) {
    // The range test has to come first, as it guards the array access that follows it.
    if (index < 0 || index >= 20 || !Stock().objs[index]) return nullptr;
    return Stock().tags[index];
}

// Gives -1 for anything outside the tag array, null included. SetPaletteEntries relies on this to
// keep the shared default palette unchanged.
int StockIndexOf(const void* h) {
    auto* tag = static_cast<const char*>(h);
    if (tag >= g_stockTag && tag < g_stockTag + 20) return static_cast<int>(tag - g_stockTag);
    return -1;
}

// A pen may carry either of two type codes, and Resolve accepts just one per call, so the second
// is tried when the first finds nothing.
Pen* PenOf(HPEN h) {
    Pen* p = Resolve<Pen>(h, OBJ_PEN);
    return p ? p : Resolve<Pen>(h, OBJ_EXTPEN);
}
Brush* BrushOf(HBRUSH h) { return Resolve<Brush>(h, OBJ_BRUSH); }
Font* FontOf(HFONT h) { return Resolve<Font>(h, OBJ_FONT); }
Bitmap* BitmapOf(HBITMAP h) { return Resolve<Bitmap>(h, OBJ_BITMAP); }
Palette* PaletteOf(HPALETTE h) { return Resolve<Palette>(h, OBJ_PAL); }

// Unlike Resolve this applies no type filter, so a caller has to look at Type() before casting, as
// GetObject does.
GdiObject* AnyObjectOf(const void* h) {
    auto* tag = static_cast<const char*>(h);
    if (tag >= g_stockTag && tag < g_stockTag + 20) return Stock().objs[tag - g_stockTag];
    return GdiObject::FromHandle(h);
}

}  // namespace morvalen::gdi

using namespace morvalen::gdi;

HPEN CreatePen(int style, int width, COLORREF color) {
    if (style < PS_SOLID || style > PS_INSIDEFRAME) return nullptr;
    auto* p = new Pen();
    p->style = static_cast<DWORD>(style);
    // A negative width becomes 0, and the high byte of the color is dropped so that only plain RGB
    // is stored.
    p->width = std::max(0, width);
    p->color = color & 0xFFFFFF;
    return p->Handle<HPEN>();
}

HPEN CreatePenIndirect(const LOGPEN* lp) {
    return lp ? CreatePen(static_cast<int>(lp->lopnStyle), lp->lopnWidth.x, lp->lopnColor) : nullptr;
}

HPEN ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH* brush, DWORD styleCount, const DWORD* styles) {
    if (!brush) return nullptr;
    DWORD kind = style & PS_STYLE_MASK;
    // A style array and PS_USERSTYLE go together: user styles need 1 to kMaxPenStyleEntries
    // entries, and any other style must come with a count of 0.
    if (kind == PS_USERSTYLE) {
        if (styleCount == 0 || styleCount > kMaxPenStyleEntries || !styles) return nullptr;
    } else if (styleCount != 0) {
        return nullptr;
    }
    if ((style & PS_TYPE_MASK) == PS_COSMETIC && width != 1) return nullptr;
    auto* p = new Pen();
    p->ext = true;
    p->style = style;
    // The cap of 1048576 is applied while the width is still unsigned, so a huge DWORD cannot turn
    // negative in the cast to int.
    p->width = static_cast<int>(std::min<DWORD>(width, 1u << 20));
    p->color = brush->lbStyle == BS_NULL ? 0 : (brush->lbColor & 0xFFFFFF);
    // A null brush makes the pen draw nothing: the line style is replaced by PS_NULL while the
    // type, cap and join bits are kept.
    if (brush->lbStyle == BS_NULL) p->style = (style & ~PS_STYLE_MASK) | PS_NULL;
    if (kind == PS_USERSTYLE) p->user.assign(styles, styles + styleCount);
    return p->Handle<HPEN>();
}

HBRUSH CreateSolidBrush(COLORREF color) {
    auto* b = new Brush();
    b->color = color & 0xFFFFFF;
    return b->Handle<HBRUSH>();
}

HBRUSH CreateHatchBrush(int hatch, COLORREF color) {
    if (hatch < HS_HORIZONTAL || hatch > HS_DIAGCROSS) return nullptr;
    auto* b = new Brush();
    b->style = BS_HATCHED;
    b->hatch = static_cast<ULONG>(hatch);
    b->color = color & 0xFFFFFF;
    return b->Handle<HBRUSH>();
}

HBRUSH CreatePatternBrush(HBITMAP bitmap) {
    Bitmap* bm = BitmapOf(bitmap);
    if (!bm) return nullptr;
    auto* b = new Brush();
    b->style = BS_PATTERN;
    b->pattern = bm->surf;
    return b->Handle<HBRUSH>();
}

// The meaning of lbHatch depends on the style: a hatch number for BS_HATCHED, a bitmap handle for
// BS_PATTERN. BS_NULL yields the shared stock brush, whereas the other accepted styles create a
// new object.
HBRUSH CreateBrushIndirect(const LOGBRUSH* lb) {
    if (!lb) return nullptr;
    switch (lb->lbStyle) {
    case BS_SOLID: return CreateSolidBrush(lb->lbColor);
    case BS_NULL: return reinterpret_cast<HBRUSH>(StockHandle(NULL_BRUSH));
    case BS_HATCHED: return CreateHatchBrush(static_cast<int>(lb->lbHatch), lb->lbColor);
    case BS_PATTERN: return CreatePatternBrush(reinterpret_cast<HBITMAP>(lb->lbHatch));
    default: return nullptr;
    }
}

HFONT CreateFontIndirect(const LOGFONT* lf) {
    if (!lf) return nullptr;
    auto* f = new Font();
    f->lf = *lf;
    // The caller's array may be filled to its last character, so the final one is overwritten to
    // guarantee a terminated name.
    f->lf.lfFaceName[LF_FACESIZE - 1] = 0;
    return f->Handle<HFONT>();
}

HFONT CreateFont(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                 DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                 DWORD quality, DWORD pitchAndFamily, LPCSTR face) {
    LOGFONT lf{};
    lf.lfHeight = height;
    lf.lfWidth = width;
    lf.lfEscapement = escapement;
    lf.lfOrientation = orientation;
    lf.lfWeight = weight;
    lf.lfItalic = static_cast<BYTE>(italic);
    lf.lfUnderline = static_cast<BYTE>(underline);
    lf.lfStrikeOut = static_cast<BYTE>(strikeOut);
    lf.lfCharSet = static_cast<BYTE>(charSet);
    lf.lfOutPrecision = static_cast<BYTE>(outPrecision);
    lf.lfClipPrecision = static_cast<BYTE>(clipPrecision);
    lf.lfQuality = static_cast<BYTE>(quality);
    lf.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
    // The structure starts zeroed and at most LF_FACESIZE - 1 characters are copied, so a long
    // name is truncated but still terminated. A null face leaves the name empty.
    if (face) std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    return CreateFontIndirect(&lf);
}

HPALETTE CreatePalette(const LOGPALETTE* lp) {
    if (!lp || lp->palNumEntries == 0) return nullptr;
    auto* p = new Palette();
    p->entries.assign(lp->palPalEntry, lp->palPalEntry + lp->palNumEntries);
    return p->Handle<HPALETTE>();
}

UINT GetPaletteEntries(HPALETTE pal, UINT start, UINT count, PALETTEENTRY* entries) {
    Palette* p = PaletteOf(pal);
    if (!p) return 0;
    // Without a buffer the call is a size query and ignores start and count.
    if (!entries) return static_cast<UINT>(p->entries.size());
    UINT n = 0;
    // Clipped to the palette: with 20 entries, start 18 and count 5 copy 2 entries and return 2.
    for (; n < count && start + n < p->entries.size(); ++n) entries[n] = p->entries[start + n];
    return n;
}

UINT SetPaletteEntries(HPALETTE pal, UINT start, UINT count, const PALETTEENTRY* entries) {
    Palette* p = PaletteOf(pal);
    // The default palette is shared by all its users, so writes to a stock handle are refused. The
    // loop below overwrites existing entries and never grows the palette.
    if (!p || !entries || StockIndexOf(pal) >= 0) return 0;
    UINT n = 0;
    for (; n < count && start + n < p->entries.size(); ++n) p->entries[start + n] = entries[n];
    return n;
}

HGDIOBJ GetStockObject(int index) { return StockHandle(index); }

int GetObject(const void* h, int size, void* out) {
    GdiObject* o = AnyObjectOf(h);
    if (!o || size < 0) return 0;
    // Shared reply rule: no buffer returns the size needed, a buffer that is too small returns 0
    // with nothing written, otherwise the whole structure is copied.
    auto give = [&](const void* data, int n) {
        if (!out) return n;
        if (size < n) return 0;
        std::memcpy(out, data, static_cast<size_t>(n));
        return n;
    };
    switch (o->Type()) {
    case OBJ_PEN: {
        auto* p = static_cast<Pen*>(o);
        if (p->ext) {
            EXTLOGPEN e{};
            e.elpPenStyle = p->style;
            e.elpWidth = static_cast<DWORD>(p->width);
            e.elpBrushStyle = BS_SOLID;
            e.elpColor = p->color;
            e.elpNumEntries = static_cast<DWORD>(p->user.size());
            for (size_t i = 0; i < p->user.size() && i < 16; ++i) e.elpStyleEntry[i] = p->user[i];
            return give(&e, static_cast<int>(sizeof(e)));
        }
        LOGPEN lp{p->style, {p->width, 0}, p->color};
        return give(&lp, static_cast<int>(sizeof(lp)));
    }
    case OBJ_BRUSH: {
        auto* b = static_cast<Brush*>(o);
        LOGBRUSH lb{b->style, b->color, b->hatch};
        return give(&lb, static_cast<int>(sizeof(lb)));
    }
    case OBJ_FONT: return give(&static_cast<Font*>(o)->lf, static_cast<int>(sizeof(LOGFONT)));
    case OBJ_PAL: {
        WORD n = static_cast<WORD>(static_cast<Palette*>(o)->entries.size());
        return give(&n, 2);
    }
    case OBJ_BITMAP: {
        auto* b = static_cast<Bitmap*>(o);
        // The pixel address is reported for DIB sections only. It points into the live bitmap
        // rather than at a copy, so it must not be used after the bitmap is gone.
        BITMAP bm{0, b->surf.width, b->surf.height, static_cast<LONG>(b->surf.stride), 1,
                  static_cast<WORD>(b->surf.bpp), b->surf.dibSection ? b->surf.bits.data() : nullptr};
        return give(&bm, static_cast<int>(sizeof(bm)));
    }
    default: return 0;
    }
}

int AddFontResourceEx(LPCSTR path, DWORD flags, void* reserved) {
    if (!path) return 0;
    FcConfig* cfg = FcConfigGetCurrent();
    if (!FcConfigAppFontAddFile(cfg, reinterpret_cast<const FcChar8*>(path))) return 0;
    PangoFontMap* map = pango_cairo_font_map_get_default();
    // The default font map may already have cached its view of the installed fonts. It has to be
    // told about the change before the added file can be found by name.
    if (PANGO_IS_FC_FONT_MAP(map)) pango_fc_font_map_config_changed(PANGO_FC_FONT_MAP(map));
    return 1;
}

// ---- Bitmaps ----

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
    if (planes != 1) return nullptr;
    auto* b = new Bitmap();
    if (!b->surf.Init(width, height, static_cast<int>(bitsPerPixel))) {
        delete b;
        return nullptr;
    }
    b->surf.topDown = true;
    if (bitsPerPixel == 8 || bitsPerPixel == 4) {
        // All 20 default palette entries are taken, even at 4 bpp, where ValueOf then searches
        // only the first 16. The fields are reordered because RGBQUAD starts with blue and
        // PALETTEENTRY with red.
        auto* pal = PaletteOf(reinterpret_cast<HPALETTE>(StockHandle(DEFAULT_PALETTE)));
        for (auto& e : pal->entries) b->surf.colors.push_back({e.peBlue, e.peGreen, e.peRed, 0});
    }
    if (bits) {
        // Rows of CreateBitmap data are WORD aligned.
        size_t src = ((static_cast<size_t>(width) * bitsPerPixel + 15) / 16) * 2;
        for (int y = 0; y < height; ++y)
            std::memcpy(b->surf.Row(y), static_cast<const uint8_t*>(bits) + src * y, std::min(src, b->surf.stride));
    }
    return b->Handle<HBITMAP>();
}

HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height) {
    Dc* d = DcFromHandle(dc);
    if (!d) return nullptr;
    int bpp = d->devBpp;
    // A memory DC passes on the format of the bitmap selected into it, or 1 bpp when it has none.
    // Other DCs use their device depth. For indexed formats the color table is taken over too, so
    // that equal indices mean equal colors.
    if (d->kind == DcKind::Memory) {
        Surface* t = d->Target();
        bpp = t ? t->bpp : 1;
        if (t && t->bpp <= 8) {
            HBITMAP h = CreateBitmap(width, height, 1, static_cast<UINT>(bpp), nullptr);
            if (Bitmap* b = BitmapOf(h)) {
                b->surf.colors = t->colors;
                b->surf.dibSection = t->dibSection;
            }
            return h;
        }
    }
    if (width == 0 || height == 0) {
        width = 1;
        height = 1;
        bpp = 1;
    }
    return CreateBitmap(width, height, 1, static_cast<UINT>(bpp), nullptr);
}

HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* bmi, UINT usage, void** bits, HANDLE section, DWORD offset) {
    // Cleared before any check, so the caller sees null after every failure.
    if (bits) *bits = nullptr;
    if (!bmi || section) return nullptr;
    const BITMAPINFOHEADER& h = bmi->bmiHeader;
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biPlanes != 1 || h.biCompression != BI_RGB) return nullptr;
    // The most negative LONG has no positive counterpart, so it must be refused before the height
    // is negated below.
    if (h.biHeight == std::numeric_limits<LONG>::min()) return nullptr;
    auto* b = new Bitmap();
    if (!b->surf.Init(h.biWidth, h.biHeight < 0 ? -h.biHeight : h.biHeight, h.biBitCount)) {
        delete b;
        return nullptr;
    }
    b->surf.topDown = h.biHeight < 0;
    b->surf.dibSection = true;
    if (h.biBitCount <= 8) {
        size_t n = DibColorCount(h);
        b->surf.colors.assign(bmi->bmiColors, bmi->bmiColors + n);
        // Here the table holds WORD indices into the palette selected in the DC, not colors. Each
        // is replaced by the palette's color; an index out of range, or a missing DC or palette,
        // gives black.
        if (usage == DIB_PAL_COLORS) {
            Dc* d = DcFromHandle(dc);
            Palette* pal = d ? PaletteOf(d->s.palette) : nullptr;
            const auto* idx = reinterpret_cast<const WORD*>(bmi->bmiColors);
            for (size_t i = 0; i < n; ++i) {
                PALETTEENTRY e = (pal && idx[i] < pal->entries.size()) ? pal->entries[idx[i]] : PALETTEENTRY{};
                b->surf.colors[i] = {e.peBlue, e.peGreen, e.peRed, 0};
            }
        }
    }
    if (bits) *bits = b->surf.bits.data();
    return b->Handle<HBITMAP>();
}

HBITMAP CreateDIBitmap(HDC dc, const BITMAPINFOHEADER* header, DWORD init, const void* bits,
                       const BITMAPINFO* bmi, UINT usage) {
    if (!header) return nullptr;
    LONG h = header->biHeight < 0 ? -header->biHeight : header->biHeight;
    HBITMAP hb = CreateCompatibleBitmap(dc ? dc : GetDC(nullptr), header->biWidth, h);
    // The header supplies only the size; the pixel format follows the DC. Without CBM_INIT, or
    // when bits or bmi is null, the new bitmap keeps its zeroed pixels.
    if (hb && (init & CBM_INIT) && bits && bmi) SetDIBits(dc, hb, 0, static_cast<UINT>(h), bits, bmi, usage);
    return hb;
}

namespace {
void FillHeader(const Surface& s, BITMAPINFO* bmi) {
    BITMAPINFOHEADER& h = bmi->bmiHeader;
    // A negative height asks for top-down rows, so the sign must be read before biHeight is
    // overwritten. A nonzero bit count is likewise the caller's choice and is kept.
    bool keepTopDown = h.biSize >= sizeof(BITMAPINFOHEADER) && h.biHeight < 0;
    h.biSize = sizeof(BITMAPINFOHEADER);
    h.biWidth = s.width;
    h.biHeight = keepTopDown ? -s.height : s.height;
    h.biPlanes = 1;
    if (h.biBitCount == 0) h.biBitCount = static_cast<WORD>(s.bpp);
    h.biCompression = BI_RGB;
    h.biSizeImage = static_cast<DWORD>(((static_cast<size_t>(s.width) * h.biBitCount + 31) / 32) * 4 * s.height);
    h.biClrUsed = 0;
    h.biClrImportant = 0;
}
}  // namespace

int GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* bmi, UINT usage) {
    Bitmap* b = BitmapOf(bitmap);
    if (!b || !bmi) return 0;
    const Surface& s = b->surf;
    BITMAPINFOHEADER& h = bmi->bmiHeader;
    if (h.biSize < sizeof(BITMAPINFOHEADER)) return 0;
    if (!bits) {
        // Saved because FillHeader replaces a 0 with the bitmap's depth. The color table is
        // written only if the caller asked with 0, so a caller that named a depth needs no room
        // for one here.
        WORD want = h.biBitCount;
        FillHeader(s, bmi);
        if (want == 0 && s.bpp <= 8) {
            for (size_t i = 0; i < (size_t{1} << s.bpp); ++i)
                bmi->bmiColors[i] = i < s.colors.size() ? s.colors[i] : RGBQUAD{};
        }
        return 1;
    }
    int bpp = h.biBitCount ? h.biBitCount : s.bpp;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return 0;
    bool topDown = h.biHeight < 0;
    FillHeader(s, bmi);
    h.biBitCount = static_cast<WORD>(bpp);
    h.biSizeImage = static_cast<DWORD>(((static_cast<size_t>(s.width) * bpp + 31) / 32) * 4 * s.height);
    // One-row scratch surface in the requested depth. Each line is converted in it and then copied
    // out, so its stride is also the row pitch of the caller's buffer.
    Surface out;
    out.Init(s.width, 1, bpp);
    if (bpp <= 8) {
        if (bpp == s.bpp) out.colors = s.colors;
        else if (bpp == 1) out.colors = {{0, 0, 0, 0}, {255, 255, 255, 0}};
        else {
            out.colors.clear();
            for (int i = 0; i < (1 << bpp); ++i) {
                // Evenly spaced grays from black to white: at 4 bpp, entry 5 is 5 * 255 / 15 = 85
                // and entry 15 is 255.
                BYTE v = static_cast<BYTE>(i * 255 / ((1 << bpp) - 1));
                out.colors.push_back({v, v, v, 0});
            }
        }
        // Padded to the full size for the depth, so the caller's bmiColors needs room for 2, 16 or
        // 256 entries.
        out.colors.resize(size_t{1} << bpp);
        for (size_t i = 0; i < out.colors.size(); ++i) bmi->bmiColors[i] = out.colors[i];
    }
    out.topDown = true;
    UINT done = 0;
    for (UINT i = 0; i < lines && start + i < static_cast<UINT>(s.height); ++i) {
        // Line i of the result counts from the bottom for a bottom-up request.
        int y = topDown ? static_cast<int>(start + i) : s.height - 1 - static_cast<int>(start + i);
        for (int x = 0; x < s.width; ++x) {
            uint32_t v = s.Get(x, y);
            // At equal depth the raw value is valid as it stands, because the table handed out is
            // the bitmap's own. Otherwise the pixel goes through its color to the nearest value in
            // the new format.
            out.Set(x, 0, (bpp == s.bpp) ? v : out.ValueOf(s.ColorOf(v)));
        }
        std::memcpy(static_cast<uint8_t*>(bits) + out.stride * i, out.bits.data(), out.stride);
        ++done;
    }
    return static_cast<int>(done);
}

int SetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, const void* bits, const BITMAPINFO* bmi, UINT usage) {
    Bitmap* b = BitmapOf(bitmap);
    if (!b || !bmi || !bits) return 0;
    const BITMAPINFOHEADER& h = bmi->bmiHeader;
    if (h.biHeight == std::numeric_limits<LONG>::min()) return 0;
    LONG hh = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    if (start >= static_cast<UINT>(hh)) return 0;
    // The check above guarantees start is below the height, so the subtraction cannot wrap. With
    // height 10 and start 7, a request for 8 lines becomes 3.
    lines = std::min<UINT>(lines, static_cast<UINT>(hh) - start);
    Surface src;
    size_t need = DibImageSize(h);
    if (!need || !SurfaceFromDib(bmi, bits, need, src)) return 0;
    Surface& d = b->surf;
    UINT done = 0;
    for (UINT i = 0; i < lines; ++i) {
        int sy = src.topDown ? static_cast<int>(start + i) : src.height - 1 - static_cast<int>(start + i);
        // Images of different heights are aligned at the first scan line: the top for top-down
        // data, the bottom otherwise. A 4-row bottom-up source in a 10-row bitmap puts its row 3
        // on 10 - 4 + 3 = 9. Rows that fall outside are skipped and not counted.
        int dy = src.topDown ? sy : d.height - src.height + sy;
        if (dy < 0 || dy >= d.height) continue;
        for (int x = 0; x < std::min(d.width, src.width); ++x) {
            uint32_t v = src.Get(x, sy);
            // Raw values are copied only if depth and table both match; with differing tables the
            // same index would show another color.
            d.Set(x, dy, (src.bpp == d.bpp && src.colors == d.colors) ? v : d.ValueOf(src.ColorOf(v)));
        }
        ++done;
    }
    return static_cast<int>(done);
}

UINT GetDIBColorTable(HDC dc, UINT start, UINT count, RGBQUAD* colors) {
    Dc* d = DcFromHandle(dc);
    Surface* s = d ? d->Target() : nullptr;
    if (!s || !colors || s->bpp > 8) return 0;
    UINT n = 0;
    for (; n < count && start + n < s->colors.size(); ++n) colors[n] = s->colors[start + n];
    return n;
}

// Pixels store indices, so a changed entry recolors everything already drawn with it. The table
// keeps its length, and entries past its end are ignored.
UINT SetDIBColorTable(HDC dc, UINT start, UINT count, const RGBQUAD* colors) {
    Dc* d = DcFromHandle(dc);
    Surface* s = d ? d->Target() : nullptr;
    if (!s || !colors || s->bpp > 8) return 0;
    UINT n = 0;
    for (; n < count && start + n < s->colors.size(); ++n) s->colors[start + n] = colors[n];
    return n;
}

LONG GetBitmapBits(HBITMAP bitmap, LONG count, void* bits) {
    Bitmap* b = BitmapOf(bitmap);
    if (!b || !bits || count <= 0) return 0;
    const Surface& s = b->surf;
    // Rows are WORD aligned here but DWORD aligned in the surface. Three pixels at 24 bpp take 10
    // bytes in the caller's buffer and 12 in the bitmap, so rows are copied one at a time.
    size_t row = ((static_cast<size_t>(s.width) * s.bpp + 15) / 16) * 2;
    size_t done = 0, want = static_cast<size_t>(count);
    for (int y = 0; y < s.height && done < want; ++y) {
        size_t n = std::min(row, want - done);
        std::memcpy(static_cast<uint8_t*>(bits) + done, s.Row(y), std::min(n, s.stride));
        done += n;
    }
    return static_cast<LONG>(done);
}

LONG SetBitmapBits(HBITMAP bitmap, DWORD count, const void* bits) {
    Bitmap* b = BitmapOf(bitmap);
    if (!b || !bits) return 0;
    Surface& s = b->surf;
    size_t row = ((static_cast<size_t>(s.width) * s.bpp + 15) / 16) * 2;
    size_t done = 0;
    // Only whole rows are accepted, unlike GetBitmapBits, which may stop in the middle of one.
    // With 10-byte rows, a count of 25 writes 2 rows and returns 20.
    for (int y = 0; y < s.height && done + row <= count; ++y) {
        std::memcpy(s.Row(y), static_cast<const uint8_t*>(bits) + done, std::min(row, s.stride));
        done += row;
    }
    return static_cast<LONG>(done);
}
