// Inside of the drawing layer: the objects behind the handles and the device
// context state. Only the layer's own sources include this header.
#pragma once

#include <cairo.h>

#include <memory>
#include <string>
#include <vector>

#include "afxstr.h"
#include "platform/gdi/gdidefs.h"
#include "platform/winapi/atomicfile.h"

inline bool operator==(const RGBQUAD& a, const RGBQUAD& b) {
    return a.rgbBlue == b.rgbBlue && a.rgbGreen == b.rgbGreen && a.rgbRed == b.rgbRed;
}

namespace morvalen::gdi {

// Pixels of a bitmap: rows DWORD aligned, bottom-up unless topDown.
struct Surface {
    int width = 0, height = 0, bpp = 1;
    size_t stride = 0;
    bool topDown = false;
    bool dibSection = false;  // has its own colour table (else mono DDB rules apply)
    std::vector<uint8_t> bits;
    std::vector<RGBQUAD> colors;  // for bpp <= 8

    bool Init(int w, int h, int depth);  // false when the size is refused
    uint8_t* Row(int y) { return bits.data() + static_cast<size_t>(topDown ? y : height - 1 - y) * stride; }
    const uint8_t* Row(int y) const {
        return bits.data() + static_cast<size_t>(topDown ? y : height - 1 - y) * stride;
    }
    uint32_t Get(int x, int y) const;
    void Set(int x, int y, uint32_t v);
    // Pixel value of a colour (nearest palette entry for paletted surfaces).
    uint32_t ValueOf(COLORREF c) const;
    COLORREF ColorOf(uint32_t v) const;
    uint32_t Mask() const { return bpp >= 32 ? 0xFFFFFFFFu : ((1u << bpp) - 1u); }
};

class Pen : public GdiObject {
public:
    Pen() : GdiObject(OBJ_PEN) {}
    DWORD style = PS_SOLID;  // full style word, type and caps included
    int width = 0;           // logical units; 0 = one device pixel
    COLORREF color = 0;
    std::vector<DWORD> user;  // PS_USERSTYLE lengths
    bool ext = false;         // made with ExtCreatePen
    int Kind() const { return static_cast<int>(style & PS_STYLE_MASK); }
};

class Brush : public GdiObject {
public:
    Brush() : GdiObject(OBJ_BRUSH) {}
    UINT style = BS_SOLID;
    COLORREF color = 0;
    ULONG hatch = 0;
    Surface pattern;  // BS_PATTERN / BS_DIBPATTERNPT
};

class Font : public GdiObject {
public:
    Font() : GdiObject(OBJ_FONT) {}
    LOGFONT lf{};
};

class Palette : public GdiObject {
public:
    Palette() : GdiObject(OBJ_PAL) {}
    std::vector<PALETTEENTRY> entries;
};

class Bitmap : public GdiObject {
public:
    Bitmap() : GdiObject(OBJ_BITMAP) {}
    Surface surf;
    int selected = 0;  // DCs that hold it
};

// Affine transform, applied as x' = x*m11 + y*m21 + dx.
struct Xf {
    double m11 = 1, m12 = 0, m21 = 0, m22 = 1, dx = 0, dy = 0;
    void Apply(double x, double y, double& ox, double& oy) const {
        ox = x * m11 + y * m21 + dx;
        oy = x * m12 + y * m22 + dy;
    }
    // this followed by b.
    Xf Then(const Xf& b) const;
    bool Invert(Xf& out) const;
    bool AxisAligned() const { return m12 == 0 && m21 == 0; }
    double Scale() const;  // geometric mean of the axis scales
};
Xf FromXFORM(const XFORM& x);
XFORM ToXFORM(const Xf& x);

// Device path: figures of points, with flags for Bezier control points.
struct PathPt {
    double x, y;
    uint8_t kind;  // 0 move, 1 line, 2 bezier (three in a row), 3 close figure after this point
};
using DevPath = std::vector<PathPt>;

class VectorOut;
class Dc;

// Little-endian record body builder.
struct RecBuf {
    std::vector<uint8_t> b;
    // Room for the common records from the start: one allocation, not one
    // for every doubling.
    RecBuf() { b.reserve(64); }
    RecBuf& u32(uint32_t v) {
        const uint8_t bytes[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                                  static_cast<uint8_t>(v >> 24)};
        b.insert(b.end(), bytes, bytes + 4);
        return *this;
    }
    RecBuf& i32(int32_t v) { return u32(static_cast<uint32_t>(v)); }
    RecBuf& u16(uint16_t v) {
        b.push_back(static_cast<uint8_t>(v));
        b.push_back(static_cast<uint8_t>(v >> 8));
        return *this;
    }
    RecBuf& f32(float f);
    RecBuf& rect(const RECT& r) { return i32(r.left).i32(r.top).i32(r.right).i32(r.bottom); }
    RecBuf& bytes(const void* p, size_t n) {
        const auto* c = static_cast<const uint8_t*>(p);
        b.insert(b.end(), c, c + n);
        return *this;
    }
    RecBuf& pad4() {
        while (b.size() % 4) b.push_back(0);
        return *this;
    }
};

// Enhanced-metafile recorder behind a metafile DC (emf.cpp).
class Recorder {
public:
    Recorder();
    // Appends one record; body excludes the type and size words.
    void Emit(uint32_t type, const RecBuf& body);
    void Emit(uint32_t type) { Emit(type, RecBuf{}); }
    void EmitU32(uint32_t type, uint32_t v) { Emit(type, RecBuf().u32(v)); }
    void EmitPoint(uint32_t type, int x, int y) { Emit(type, RecBuf().i32(x).i32(y)); }
    // Emits the create record (when the object is not in the table yet) and the
    // select record of a pen, brush or font.
    void Select(Dc& dc, const void* h);
    void AddBounds(double l, double t, double r, double b);
    // Bounds of the last shape, for the records that carry them.
    RECT LastBounds() const { return last_; }
    void ResetLast() { last_ = {0, 0, -1, -1}; }

    std::vector<uint8_t> records;  // every record after the header
    uint32_t count = 0;
    RECT bounds{0, 0, -1, -1};
    RECT frame{0, 0, -1, -1};  // 0.01 mm; empty = computed from the bounds
    bool haveFrame = false;
    std::u16string description;
    std::string file;
    int refW = 0, refH = 0, refMmW = 0, refMmH = 0;

    struct Entry {
        const void* h;
        std::vector<uint8_t> body;  // create record body without the index
        uint32_t type;
    };
    std::vector<Entry> table;  // index i + 1
private:
    RECT last_{0, 0, -1, -1};
};

struct DcState {
    HPEN pen = nullptr;
    HBRUSH brush = nullptr;
    HFONT font = nullptr;
    HBITMAP bitmap = nullptr;
    HPALETTE palette = nullptr;
    COLORREF text = 0, bk = 0xFFFFFF;
    int bkMode = OPAQUE, rop2 = R2_COPYPEN, fillMode = ALTERNATE, stretchMode = BLACKONWHITE;
    int mapMode = MM_TEXT, graphicsMode = GM_COMPATIBLE, arcDir = AD_COUNTERCLOCKWISE;
    UINT textAlign = 0;
    POINT cur{0, 0};
    POINT winOrg{0, 0}, vpOrg{0, 0};
    SIZE winExt{1, 1}, vpExt{1, 1};
    Xf world;
    POINT brushOrg{0, 0};
    bool clipped = false;
    std::vector<RECT> clip;  // device rectangles of the clip region (when clipped)
};

enum class DcKind { Memory, Info, Print, Metafile };

class Dc : public GdiObject {
public:
    explicit Dc(DcKind k);
    ~Dc() override;

    DcKind kind;
    DcState s;
    std::vector<DcState> saved;
    bool preview = false;
    // Device description.
    int devW = 1920, devH = 1080, dpiX = 96, dpiY = 96, devBpp = 32;
    int physW = 0, physH = 0, offX = 0, offY = 0;  // print paper and margins, device pixels
    // Path bracket.
    bool inPath = false, pathDone = false;
    DevPath path;
    DevPath segment;  // LineTo's device path, kept to be reused
    std::unique_ptr<Recorder> rec;
    std::unique_ptr<VectorOut> vec;

    Surface* Target();  // the bitmap drawn into, or null
    Pen* CurPen();
    Brush* CurBrush();
    Font* CurFont();
    Xf Transform() const;  // logical -> device
    void Dev(double x, double y, double& ox, double& oy) const { Transform().Apply(x, y, ox, oy); }
    POINT DevPt(int x, int y) const;
    RECT DeviceBox() const;  // the drawable device area
    bool ClipContains(int x, int y) const;
    RECT ClipBounds() const;  // device area after clipping, may be empty
};

Dc* DcFromHandle(HDC h);
HGDIOBJ StockHandle(int index);
int StockIndexOf(const void* h);  // -1 for other handles
GdiObject* AnyObjectOf(const void* h);
Pen* PenOf(HPEN h);
Brush* BrushOf(HBRUSH h);
Font* FontOf(HFONT h);
Bitmap* BitmapOf(HBITMAP h);
Palette* PaletteOf(HPALETTE h);

// Rendering entry points shared by the drawing calls and the metafile player.
// fill and outline are device paths; outline may be empty; closed says whether
// the outline figures close.
void RenderShape(Dc& dc, const DevPath* fill, const DevPath* outline, bool useBrush, bool usePen);
void RenderRectFill(Dc& dc, const RECT& devRect, Brush* brush, int rop2);

// Pixel combination with raster operations.
uint32_t Rop2(int rop2, uint32_t pen, uint32_t dst);
uint32_t Rop3(DWORD rop, uint32_t pat, uint32_t src, uint32_t dst);

// Text helpers (text.cpp).
struct TextMetrics {
    double ascent = 0, descent = 0, em = 0, aveWidth = 0, maxWidth = 0;
};
void MeasureFont(const LOGFONT& lf, TextMetrics& tm);  // in logical units
double TextWidth(const LOGFONT& lf, const std::string& utf8);
std::vector<double> CharAdvances(const LOGFONT& lf, const std::u16string& text);
// Draws the UTF-8 text with its reference point (baseline left) at logical (x, y)
// under the DC's transform, rotated by the font's escapement.
void RenderText(Dc& dc, double x, double y, const std::string& utf8, const INT* dx, UINT count16,
                const RECT* clipLogical);
// UTF-16 and UTF-8 through the framework string's codec; invalid input becomes U+FFFD.
inline std::string Utf16ToUtf8(const char16_t* p, size_t n) { return CString::FromUtf16(p, n).str(); }
inline std::u16string Utf8ToUtf16(const std::string& s) { return CString(s).ToUtf16(); }

// Bitmap data conversions (blt.cpp).
// Size of the pixels of a DIB header, or 0 when the header is refused.
size_t DibImageSize(const BITMAPINFOHEADER& h);
// Number of colour-table entries a DIB header carries.
size_t DibColorCount(const BITMAPINFOHEADER& h);
// Builds a surface from a DIB (uncompressed only); false when refused.
bool SurfaceFromDib(const BITMAPINFO* bmi, const void* bits, size_t bitsSize, Surface& out);
// Writes a surface as a packed DIB header + colour table and bits.
void SurfaceToDib(const Surface& s, std::vector<uint8_t>& header, std::vector<uint8_t>& bits);
// Blit core: the logical rectangle (x, y, cx, cy) of dc, mapped through
// xf to device pixels, receives the source rectangle (sx, sy, scx, scy) of src
// (rows from the top; negative sizes mirror). src may be null for raster
// operations without a source. srcBk is the source DC's background colour.
void BlitSurface(Dc& dc, const Xf& xf, double x, double y, double cx, double cy, const Surface* src, double sx,
                 double sy, double scx, double scy, DWORD rop, COLORREF srcBk);
bool RopUsesSource(DWORD rop);
int StretchDibBits(HDC h, int x, int y, int cx, int cy, int sx, int sy, int scx, int scy, const void* bits,
                   size_t bitsSize, const BITMAPINFO* bmi, UINT usage, DWORD rop);
bool RopUsesPattern(DWORD rop);

// A computed coordinate as an integer, limited to 29 bits (NaN gives 0).
inline LONG Lim(double v) {
    if (!(v == v)) return 0;
    const double lim = 1 << 29;
    return static_cast<LONG>(v < -lim ? -lim : (v > lim ? lim : v));
}

// A cairo write function (cairo_*_for_stream) that appends to the AtomicFile
// given as closure.
inline cairo_status_t WriteToAtomicFile(void* closure, const unsigned char* data, unsigned int length) {
    return static_cast<morvalen::winapi::AtomicFile*>(closure)->Write(data, length) ? CAIRO_STATUS_SUCCESS
                                                                                     : CAIRO_STATUS_WRITE_ERROR;
}

// cairo image of a surface (ARGB32), for vector output and tests.
cairo_surface_t* SurfaceToCairo(const Surface& s);
// The part (left, top, width, height) of the surface, clamped to it.
cairo_surface_t* SurfaceToCairo(const Surface& s, int left, int top, int width, int height);

// Vector output (print.cpp).
class VectorOut {
public:
    virtual ~VectorOut() = default;
    virtual cairo_t* Cr() = 0;
};

}  // namespace morvalen::gdi
