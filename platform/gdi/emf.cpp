// Enhanced metafiles: the recorder behind metafile DCs, the checked reader,
// enumeration with in-place edits, and the player.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "platform/gdi/emf.h"
#include "platform/gdi/gdi_impl.h"
#include "platform/winapi/clipboard.h"

namespace morvalen::gdi {

namespace {

// Holds one finished metafile as a single contiguous block, header first and EMR_EOF last. Blocks
// from outside get in through FromBits, edited ones only after IsValidEnhMetaFile, so the
// functions below read header offsets straight from bits. Anything new that stores bytes here has
// to keep to that.
class EnhMetaFile : public GdiObject {
public:
    EnhMetaFile() : GdiObject(OBJ_ENHMETAFILE) {}
    std::vector<uint8_t> bits;
};

EnhMetaFile* EmfOf(HENHMETAFILE h) { return static_cast<EnhMetaFile*>(GdiObject::FromHandle(h, OBJ_ENHMETAFILE)); }

// Copies the bytes because a record need not start on a 4-byte boundary; the value is read in host
// order, which takes a little-endian host for granted.
uint32_t U32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
int32_t I32(const uint8_t* p) { return static_cast<int32_t>(U32(p)); }
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
float F32(const uint8_t* p) {
    float f;
    std::memcpy(&f, p, 4);
    return f;
}
void Put32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

}  // namespace

// ---- recorder ----

Recorder::Recorder() = default;

// Appends one record: type, total size, then the body rounded up to a multiple of 4. A 5-byte body
// becomes n = 8 and size = 16, with the last 3 bytes zero. Body offsets therefore sit 8 lower than
// offsets in the finished record, and count feeds the record total written by CloseEnhMetaFile.
void Recorder::Emit(uint32_t type, const RecBuf& body) {
    const size_t n = (body.b.size() + 3) & ~size_t{3};
    const uint32_t size = static_cast<uint32_t>(8 + n);
    const uint8_t head[8] = {static_cast<uint8_t>(type),       static_cast<uint8_t>(type >> 8),
                             static_cast<uint8_t>(type >> 16), static_cast<uint8_t>(type >> 24),
                             static_cast<uint8_t>(size),       static_cast<uint8_t>(size >> 8),
                             static_cast<uint8_t>(size >> 16), static_cast<uint8_t>(size >> 24)};
    const size_t at = records.size();
    records.resize(at + size);  // the padding after the body stays zero
    std::memcpy(records.data() + at, head, 8);
    if (!body.b.empty()) std::memcpy(records.data() + at + 8, body.b.data(), body.b.size());
    ++count;
}

// Grows the picture's bounds by a rectangle whose edges are rounded outward, so partly covered
// pixels count: 1.2 to 3.1 becomes 1 to 4. Clamping to 2^29 either way keeps the cast to LONG
// defined and leaves room for the +1 that CloseEnhMetaFile adds.
void Recorder::AddBounds(double l, double t, double r, double b) {
    const double lim = 1 << 29;
    auto c = [&](double v) { return static_cast<LONG>(std::clamp(v, -lim, lim)); };
    RECT x{c(std::floor(l)), c(std::floor(t)), c(std::ceil(r)), c(std::ceil(b))};
    auto grow = [&](RECT& into) {
        // right < left marks a rectangle as still empty; the first addition replaces it instead of
        // merging with its placeholder edges.
        if (into.right < into.left) into = x;
        else {
            into.left = std::min(into.left, x.left);
            into.top = std::min(into.top, x.top);
            into.right = std::max(into.right, x.right);
            into.bottom = std::max(into.bottom, x.bottom);
        }
    };
    grow(bounds);
    grow(last_);
}

namespace {

// Builds the create record for an object, leaving out the table index that Select puts in front.
// Without the index the bytes depend only on the object's contents, so Select can also compare
// them to see whether an object has changed. On false, type and body are not to be used.
bool BodyOf(const void* h, uint32_t& type, RecBuf& body) {
    GdiObject* o = AnyObjectOf(h);
    if (!o) return false;
    switch (o->Type()) {
    case OBJ_PEN:
    case OBJ_EXTPEN: {
        auto* p = static_cast<Pen*>(o);
        if (!p->ext) {
            type = EMR_CREATEPEN;
            body.u32(p->style).i32(p->width).i32(0).u32(p->color);
        } else {
            type = EMR_EXTCREATEPEN;
            // Offset and size of a DIB header and of its bits, all zero: no bitmap goes with the
            // pen, which ValidDib accepts for this record.
            body.u32(0).u32(0).u32(0).u32(0);
            body.u32(p->style).u32(static_cast<uint32_t>(p->width))
                .u32(p->Kind() == PS_NULL ? BS_NULL : BS_SOLID).u32(p->color).u32(0)
                .u32(static_cast<uint32_t>(p->user.size()));
            for (DWORD e : p->user) body.u32(e);
        }
        return true;
    }
    case OBJ_BRUSH: {
        auto* b = static_cast<Brush*>(o);
        if (b->style == BS_PATTERN || b->style == BS_DIBPATTERNPT) {
            std::vector<uint8_t> hdr, bits;
            Surface s = b->pattern;
            // A 1-bit pattern that is not a DIB section gets an explicit black and white colour
            // table in the local copy, since the record is written as DIB_RGB_COLORS and has to
            // carry its own colours.
            if (s.bpp == 1 && !s.dibSection) s.colors = {{0, 0, 0, 0}, {255, 255, 255, 0}};
            SurfaceToDib(s, hdr, bits);
            type = EMR_CREATEDIBPATTERNBRUSHPT;
            // Offsets count from the start of the finished record: 8 bytes of head, 4 of table
            // index that Select adds, and these five values make 32. With a 48-byte header the
            // bits start at 80.
            body.u32(DIB_RGB_COLORS).u32(32).u32(static_cast<uint32_t>(hdr.size()))
                .u32(32 + static_cast<uint32_t>(hdr.size())).u32(static_cast<uint32_t>(bits.size()));
            body.bytes(hdr.data(), hdr.size()).bytes(bits.data(), bits.size());
            return true;
        }
        type = EMR_CREATEBRUSHINDIRECT;
        body.u32(b->style).u32(b->color).u32(b->hatch);
        return true;
    }
    case OBJ_FONT: {
        const LOGFONT& lf = static_cast<Font*>(o)->lf;
        type = EMR_EXTCREATEFONTINDIRECTW;
        body.i32(lf.lfHeight).i32(lf.lfWidth).i32(lf.lfEscapement).i32(lf.lfOrientation).i32(lf.lfWeight);
        uint8_t bytes[8] = {lf.lfItalic, lf.lfUnderline, lf.lfStrikeOut, lf.lfCharSet, lf.lfOutPrecision,
                            lf.lfClipPrecision, lf.lfQuality, lf.lfPitchAndFamily};
        body.bytes(bytes, 8);
        std::u16string face = Utf8ToUtf16(std::string(lf.lfFaceName, strnlen(lf.lfFaceName, LF_FACESIZE)));
        // The record has a fixed field of 32 UTF-16 units: short names are padded with zeros, long
        // ones cut, and the last unit is forced to NUL. That brings the whole record to the 104
        // bytes ValidRecord asks for.
        face.resize(32, 0);
        face[31] = 0;
        for (char16_t c : face) body.u16(c);
        return true;
    }
    default: return false;
    }
}

// Looks through the saved states as well as the current one, because a later RestoreDC can bring
// back an object that is not selected now. It compares handles only, not contents.
bool InUse(const Dc& dc, const void* h) {
    auto uses = [&](const DcState& s) {
        return s.pen == h || s.brush == h || s.font == h;
    };
    if (uses(dc.s)) return true;
    for (const DcState& s : dc.saved)
        if (uses(s)) return true;
    return false;
}

}  // namespace

// Records the selection of an object, writing its create record first if the metafile does not
// hold it yet. Stock objects need no table entry and are named by the high bit plus their index.
// Table slots are numbered from 1 in the file, so table[0] is index 1. Objects BodyOf cannot
// describe are left out silently.
void Recorder::Select(Dc& dc, const void* h) {
    int stock = StockIndexOf(h);
    if (stock >= 0) {
        EmitU32(EMR_SELECTOBJECT, 0x80000000u | static_cast<uint32_t>(stock));
        return;
    }
    uint32_t type = 0;
    RecBuf body;
    if (!BodyOf(h, type, body)) return;
    for (size_t i = 0; i < table.size(); ++i) {
        // The handle alone is not enough: an object may have been altered, or a new one may live
        // at the old address. Only when type and body match too can the earlier create record be
        // reused.
        if (table[i].h == h && table[i].type == type && table[i].body == body.b) {
            EmitU32(EMR_SELECTOBJECT, static_cast<uint32_t>(i + 1));
            return;
        }
    }
    // Free the entries of objects that are gone (or were replaced at the same
    // address) and no longer selected.
    for (size_t i = 0; i < table.size(); ++i) {
        Entry& e = table[i];
        if (!e.h) continue;
        // An entry under h itself is stale here, since the loop above found no match in contents.
        // InUse could not settle that case, because old and new object share one handle, so such
        // an entry is freed without asking.
        bool gone = !AnyObjectOf(e.h) || e.h == h;
        if (gone && (e.h == h || !InUse(dc, e.h))) {
            EmitU32(EMR_DELETEOBJECT, static_cast<uint32_t>(i + 1));
            e.h = nullptr;
            e.body.clear();
        }
    }
    // The first empty slot is taken again before the table grows. The table does not shrink here,
    // so its final size is the highest index used, which CloseEnhMetaFile needs for the handle
    // count.
    size_t slot = table.size();
    for (size_t i = 0; i < table.size(); ++i)
        if (!table[i].h) {
            slot = i;
            break;
        }
    if (slot == table.size()) table.push_back({});
    table[slot] = {h, body.b, type};
    RecBuf rec;
    // The index goes in front of the body, which completes the layout that the offsets in BodyOf
    // were computed for.
    rec.u32(static_cast<uint32_t>(slot + 1)).bytes(body.b.data(), body.b.size());
    Emit(type, rec);
    EmitU32(EMR_SELECTOBJECT, static_cast<uint32_t>(slot + 1));
}

// ---- validation ----

namespace {

// A DIB carried inside a record: header at offBmi (cbBmi bytes), bits at offBits.
bool ValidDib(const uint8_t* rec, size_t size, uint32_t offBmi, uint32_t cbBmi, uint32_t offBits, uint32_t cbBits,
              size_t fixed, bool allowNone) {
    // Both sizes zero means the record has no bitmap. The caller decides whether that is allowed:
    // yes for EMR_BITBLT, which may be a plain pattern fill, no for EMR_STRETCHDIBITS.
    if (cbBmi == 0 && cbBits == 0) return allowNone;
    if (offBmi < fixed || cbBmi < sizeof(BITMAPINFOHEADER)) return false;
    // The sums are made in 64 bits, as two 32-bit values near the top of their range would wrap to
    // a small number and pass.
    if (uint64_t{offBmi} + cbBmi > size || uint64_t{offBits} + cbBits > size) return false;
    if (offBits < fixed) return false;
    BITMAPINFOHEADER h;
    std::memcpy(&h, rec + offBmi, sizeof h);
    if (h.biSize < sizeof h || h.biSize > cbBmi) return false;
    // The colour table has to lie within the header block: a 40-byte header with 256 colours needs
    // cbBmi of at least 40 + 1024 = 1064.
    if (uint64_t{h.biSize} + 4 * uint64_t{DibColorCount(h)} > cbBmi) return false;
    size_t img = DibImageSize(h);
    // An image size of 0 counts as a header that cannot be used. Bits longer than needed are
    // accepted, shorter ones are not.
    if (h.biCompression == BI_RGB || h.biCompression == BI_BITFIELDS) return img != 0 && img <= cbBits;
    // Compressed forms (the private TIFF form among them) are kept as they are:
    // the header must still describe a bitmap.
    int64_t rows = h.biHeight < 0 ? -int64_t{h.biHeight} : h.biHeight;
    return h.biWidth > 0 && h.biWidth <= (1 << 20) && rows > 0 && rows <= (1 << 20) && h.biPlanes == 1 && cbBits > 0;
}

// Index 0 is reserved in a metafile's handle table and nHandles counts it, so nHandles = 3 allows
// 1 and 2.
bool ValidHandle(uint32_t ih, uint32_t nHandles) { return ih >= 1 && ih < nHandles; }

// Checks that the fields Player::Play reads for each type lie inside the record, as Play does not
// test them again. A new case in Play needs its minimum size here. Offsets count from the record
// start, whereas Play mostly counts from 8 bytes later: r + 24 here is b + 16 there. The caller
// has to make sure of the first 8 bytes.
bool ValidRecord(const uint8_t* r, size_t size, uint32_t nHandles) {
    uint32_t type = U32(r);
    auto atLeast = [&](size_t n) { return size >= n; };
    switch (type) {
    case EMR_HEADER: return false;  // only first
    case EMR_POLYBEZIER:
    case EMR_POLYGON:
    case EMR_POLYLINE:
    case EMR_POLYBEZIERTO:
    case EMR_POLYLINETO:
        // The points follow a 28-byte fixed part, 8 bytes each: 3 points need 28 + 24 = 52 bytes.
        // The 16-bit forms below use 4 bytes a point, so 40. Testing atLeast first keeps size - 28
        // from wrapping.
        return atLeast(28) && uint64_t{U32(r + 24)} * 8 <= size - 28;
    case EMR_POLYBEZIER16:
    case EMR_POLYGON16:
    case EMR_POLYLINE16:
    case EMR_POLYBEZIERTO16:
    case EMR_POLYLINETO16:
        return atLeast(28) && uint64_t{U32(r + 24)} * 4 <= size - 28;
    case EMR_POLYPOLYLINE:
    case EMR_POLYPOLYGON:
    case EMR_POLYPOLYLINE16:
    case EMR_POLYPOLYGON16: {
        if (!atLeast(32)) return false;
        uint64_t polys = U32(r + 24), total = U32(r + 28);
        uint64_t ptSize = (type == EMR_POLYPOLYLINE || type == EMR_POLYPOLYGON) ? 8 : 4;
        if (polys * 4 + total * ptSize > size - 32) return false;
        uint64_t sum = 0;
        for (uint64_t i = 0; i < polys; ++i) sum += U32(r + 32 + 4 * i);
        // The drawing calls walk the point array by the single counts, so these must add up to
        // exactly the number of points that Play reads.
        return sum == total;
    }
    case EMR_SETWINDOWEXTEX:
    case EMR_SETWINDOWORGEX:
    case EMR_SETVIEWPORTEXTEX:
    case EMR_SETVIEWPORTORGEX:
    case EMR_SETBRUSHORGEX:
    case EMR_MOVETOEX:
    case EMR_LINETO: return atLeast(16);
    case EMR_EOF: {
        if (!atLeast(20)) return false;
        // Palette entries, 4 bytes each, may stand between the fixed fields and the trailing size.
        // Recorder writes none of them, which gives the minimal 20-byte record.
        uint64_t n = U32(r + 8), off = U32(r + 12);
        return n == 0 || (off >= 16 && off + n * 4 <= size);
    }
    case EMR_SETPIXELV: return atLeast(20);
    case EMR_SETMAPPERFLAGS:
    case EMR_SETMAPMODE:
    case EMR_SETBKMODE:
    case EMR_SETPOLYFILLMODE:
    case EMR_SETROP2:
    case EMR_SETSTRETCHBLTMODE:
    case EMR_SETTEXTALIGN:
    case EMR_SETTEXTCOLOR:
    case EMR_SETBKCOLOR:
    case EMR_RESTOREDC:
    case EMR_SETARCDIRECTION: return atLeast(12);
    case EMR_EXCLUDECLIPRECT:
    case EMR_INTERSECTCLIPRECT:
    case EMR_ELLIPSE:
    case EMR_RECTANGLE:
    case EMR_FILLPATH:
    case EMR_STROKEANDFILLPATH:
    case EMR_STROKEPATH: return atLeast(24);
    case EMR_ROUNDRECT:
    case EMR_SETWORLDTRANSFORM: return atLeast(32);
    case EMR_MODIFYWORLDTRANSFORM: return atLeast(36);
    case EMR_SELECTOBJECT: {
        if (!atLeast(12)) return false;
        uint32_t ih = U32(r + 8);
        // With the high bit set the rest is a stock object index, accepted up to 19; otherwise it
        // is a slot of the table.
        return (ih & 0x80000000u) ? (ih & 0x7FFFFFFFu) <= 19 : ValidHandle(ih, nHandles);
    }
    case EMR_DELETEOBJECT:
    // A palette index is checked for presence only, because Play has no case for this record and
    // so never looks the index up.
    case EMR_SELECTPALETTE: return atLeast(12) && (type == EMR_SELECTPALETTE || ValidHandle(U32(r + 8), nHandles));
    case EMR_CREATEPEN: return atLeast(28) && ValidHandle(U32(r + 8), nHandles);
    case EMR_CREATEBRUSHINDIRECT: return atLeast(24) && ValidHandle(U32(r + 8), nHandles);
    case EMR_EXTCREATEFONTINDIRECTW: return atLeast(104) && ValidHandle(U32(r + 8), nHandles);
    case EMR_EXTCREATEPEN: {
        if (!atLeast(52) || !ValidHandle(U32(r + 8), nHandles)) return false;
        if (uint64_t{U32(r + 48)} * 4 > size - 52) return false;
        return ValidDib(r, size, U32(r + 12), U32(r + 16), U32(r + 20), U32(r + 24), 52, true);
    }
    case EMR_CREATEDIBPATTERNBRUSHPT:
    case 93:  // EMR_CREATEMONOBRUSH
        return atLeast(32) && ValidHandle(U32(r + 8), nHandles) &&
               ValidDib(r, size, U32(r + 16), U32(r + 20), U32(r + 24), U32(r + 28), 32, false);
    case EMR_ARC:
    case EMR_CHORD:
    case EMR_PIE: return atLeast(40);
    case EMR_GDICOMMENT: return atLeast(12) && U32(r + 8) <= size - 12;
    case EMR_EXTSELECTCLIPRGN: {
        if (!atLeast(16)) return false;
        uint64_t cb = U32(r + 8);
        if (cb > size - 16) return false;
        if (cb == 0) return true;
        if (cb < 32) return false;
        uint64_t n = U32(r + 16 + 8);
        // The region data is a 32-byte header and 16 bytes for each rectangle, so 2 rectangles
        // need cb of at least 64. Play reads the rectangles at a fixed distance, which is why the
        // header size must be exactly 32.
        return U32(r + 16) == 32 && 32 + n * 16 <= cb;
    }
    case EMR_BITBLT:
        return atLeast(100) && ValidDib(r, size, U32(r + 84), U32(r + 88), U32(r + 92), U32(r + 96), 100, true);
    case EMR_STRETCHBLT:
        return atLeast(108) && ValidDib(r, size, U32(r + 84), U32(r + 88), U32(r + 92), U32(r + 96), 108, true);
    case EMR_STRETCHDIBITS:
        return atLeast(80) && ValidDib(r, size, U32(r + 48), U32(r + 52), U32(r + 56), U32(r + 60), 80, false);
    case EMR_EXTTEXTOUTW:
    case 83: {  // EMR_EXTTEXTOUTA
        if (!atLeast(76)) return false;
        uint64_t n = U32(r + 44), off = U32(r + 48), offDx = U32(r + 72);
        uint64_t unit = type == EMR_EXTTEXTOUTW ? 2 : 1;
        // String and spacing must lie after the 76-byte fixed part. Ten UTF-16 units at offset 76
        // end at 96. An offDx of 0 means that the record has no spacing array.
        if (n > 0 && (off < 76 || off + n * unit > size)) return false;
        if (offDx != 0 && (offDx < 76 || offDx + n * 4 > size)) return false;
        return true;
    }
    default: return true;  // other records are skipped when played
    }
}

}  // namespace

// Record sizes are multiples of 4 in the documented format, but the program's
// own raster metafiles pad their TIFF bit-block record by the TIFF length
// modulo 4, which can leave it 1 or 3 bytes off; such a record is read as long
// as it lies inside the data.
bool CheckRecord(const uint8_t* r, size_t size, uint32_t nHandles) {
    // The 8-byte test comes first because the size field itself is at offset 4.
    if (size < 8 || U32(r + 4) != size) return false;
    return ValidRecord(r, size, nHandles);
}

}  // namespace morvalen::gdi

using namespace morvalen::gdi;

// Accepts a block only if its header and its whole chain of records agree. Bytes after the length
// stated in the header are tolerated and left for FromBits to cut. The 88-byte minimum admits the
// shorter header form without the later fields; larger headers are allowed as long as their size
// is a multiple of 4.
bool IsValidEnhMetaFile(const BYTE* data, size_t size) {
    if (!data || size < 88) return false;
    uint32_t hsize = U32(data + 4);
    if (U32(data) != EMR_HEADER || hsize < 88 || hsize % 4 || hsize > size) return false;
    if (U32(data + 40) != ENHMETA_SIGNATURE) return false;
    uint32_t nBytes = U32(data + 48), nRecords = U32(data + 52);
    uint32_t nHandles = U16(data + 56);
    // Room for the header and at least the 20-byte EMR_EOF record.
    if (nBytes > size || nBytes < hsize + 20) return false;
    if (nHandles < 1) return false;
    uint64_t nDesc = U32(data + 60), offDesc = U32(data + 64);
    // The description, counted in 2-byte units, has to lie inside the header and after its first
    // 88 bytes.
    if (nDesc && (offDesc < 88 || offDesc + nDesc * 2 > hsize)) return false;
    size_t off = hsize;
    // The header is itself a record and is counted in nRecords.
    uint32_t count = 1;
    bool eof = false;
    while (off < nBytes) {
        if (nBytes - off < 8) return false;
        uint32_t rs = U32(data + off + 4);
        // Compared with the bytes left rather than by adding to off, so a huge size cannot wrap.
        // The minimum of 8 also guarantees that the loop moves forward.
        if (rs < 8 || rs > nBytes - off) return false;
        if (!CheckRecord(data + off, rs, nHandles)) return false;
        ++count;
        off += rs;
        // off already points past the record just checked, hence the step back to read its type.
        if (U32(data + off - rs) == EMR_EOF) {
            eof = true;
            break;
        }
    }
    // EMR_EOF has to end exactly at the stated length, so a block with records behind it is
    // refused, as is one without it or with a wrong count.
    return eof && off == nBytes && count == nRecords;
}

namespace {

// The checked way in for bytes from a caller, a file or the clipboard. Returns null if they are
// not a well-formed metafile. Trailing bytes are cut to the length in the header, so bits.size()
// equals that field from then on.
HENHMETAFILE FromBits(std::vector<uint8_t> bits) {
    if (!IsValidEnhMetaFile(bits.data(), bits.size())) return nullptr;
    bits.resize(U32(bits.data() + 48));
    auto* e = new EnhMetaFile();
    e->bits = std::move(bits);
    return e->Handle<HENHMETAFILE>();
}

// Turns the two-part description into UTF-16 with its NULs kept, as the header counts them. "App",
// "Title" gives 3 + 1 + 5 + 1 + 1 = 11 units; a null pointer gives an empty string and no
// description.
std::u16string DescriptionOf(LPCSTR d) {
    std::u16string out;
    if (!d) return out;
    // application NUL title NUL NUL
    const char* p = d;
    for (int part = 0; part < 2; ++part) {
        size_t n = std::strlen(p);
        out += Utf8ToUtf16(std::string(p, n));
        out.push_back(0);
        p += n + 1;
        // An empty second part ends the list early. This looks at the byte after the first NUL, so
        // the caller's string must end in two NULs even if it has one part only.
        if (part == 0 && *p == 0) break;
    }
    out.push_back(0);
    return out;
}

}  // namespace

// Makes a DC that records instead of drawing, measured against ref or, without one, the screen.
// The caller ends it with CloseEnhMetaFile, which turns the recording into a metafile and deletes
// the DC.
HDC CreateEnhMetaFile(HDC ref, LPCSTR file, const RECT* frame, LPCSTR description) {
    Dc* rd = ref ? DcFromHandle(ref) : DcFromHandle(GetDC(nullptr));
    if (!rd) return nullptr;
    auto* d = new Dc(DcKind::Metafile);
    d->rec = std::make_unique<Recorder>();
    Recorder& r = *d->rec;
    HDC rh = rd->Handle<HDC>();
    // At least 1 for each measure, since CloseEnhMetaFile divides by the pixel sizes and Player by
    // the millimetres.
    r.refW = std::max(1, GetDeviceCaps(rh, HORZRES));
    r.refH = std::max(1, GetDeviceCaps(rh, VERTRES));
    r.refMmW = std::max(1, GetDeviceCaps(rh, HORZSIZE));
    r.refMmH = std::max(1, GetDeviceCaps(rh, VERTSIZE));
    d->dpiX = rd->dpiX;
    d->dpiY = rd->dpiY;
    d->devBpp = GetDeviceCaps(rh, BITSPIXEL);
    // An empty or inverted frame is treated like none; CloseEnhMetaFile then derives one from what
    // was drawn.
    if (frame && frame->right > frame->left && frame->bottom > frame->top) {
        r.frame = *frame;
        r.haveFrame = true;
    }
    if (file) r.file = file;
    r.description = DescriptionOf(description);
    return d->Handle<HDC>();
}

// Ends the recording: builds the header, puts the records behind it and deletes the DC. The DC is
// gone even if writing the file fails and null is returned, so the caller must not use its handle
// again.
HENHMETAFILE CloseEnhMetaFile(HDC h) {
    Dc* d = DcFromHandle(h);
    if (!d || d->kind != DcKind::Metafile) return nullptr;
    Recorder& r = *d->rec;
    // Emitted before the header is built, so that the sizes and the record count below include it.
    r.Emit(EMR_EOF, RecBuf().u32(0).u32(16).u32(20));
    RECT frame = r.frame;
    if (!r.haveFrame) {
        if (r.bounds.right >= r.bounds.left) {
            // Frames are in hundredths of a millimetre. On a device of 1280 pixels and 320 mm,
            // bounds of 0 to 99 give 0 and 100 * 100 * 320 / 1280 = 2500, or 25 mm. The +1 below
            // is there because bounds include their last pixel.
            auto mmx = [&](LONG v) { return Lim(std::floor(v * 100.0 * r.refMmW / r.refW)); };
            auto mmy = [&](LONG v) { return Lim(std::floor(v * 100.0 * r.refMmH / r.refH)); };
            frame = {mmx(r.bounds.left), mmy(r.bounds.top), mmx(r.bounds.right + 1), mmy(r.bounds.bottom + 1)};
        } else {
            // Nothing was drawn and no frame was given: a frame of negative extent, which makes
            // Player fall back to the bounds.
            frame = {0, 0, -1, -1};
        }
    }
    uint32_t descBytes = static_cast<uint32_t>(r.description.size() * 2);
    // 108 is the size of the fixed header written below, and the description follows at that
    // offset. 11 units take 22 bytes, padded to 24, so the first record starts at 132.
    uint32_t hsize = 108 + ((descBytes + 3) & ~3u);
    RecBuf hb;
    hb.u32(EMR_HEADER).u32(hsize).rect(r.bounds).rect(frame).u32(ENHMETA_SIGNATURE).u32(0x10000);
    uint32_t total = hsize + static_cast<uint32_t>(r.records.size());
    // One more record than the recorder counted, for the header, and one more handle than table
    // slots, for the reserved index 0. The handle field has 16 bits, hence the cap.
    hb.u32(total).u32(r.count + 1).u16(static_cast<uint16_t>(std::min<size_t>(r.table.size() + 1, 0xFFFF))).u16(0);
    hb.u32(static_cast<uint32_t>(r.description.size())).u32(r.description.empty() ? 0 : 108).u32(0);
    hb.i32(r.refW).i32(r.refH).i32(r.refMmW).i32(r.refMmH).u32(0).u32(0).u32(0);
    hb.i32(r.refMmW * 1000).i32(r.refMmH * 1000);
    for (char16_t c : r.description) hb.u16(c);
    hb.pad4();
    std::vector<uint8_t> bits = std::move(hb.b);
    bits.insert(bits.end(), r.records.begin(), r.records.end());
    // The recorder belongs to the DC, so the name is copied out before the DC is deleted; r is
    // dangling after that.
    std::string file = r.file;
    delete d;
    if (!file.empty() && !morvalen::winapi::WriteFileAtomic(file, bits.data(), bits.size()).Ok()) return nullptr;
    auto* e = new EnhMetaFile();
    e->bits = std::move(bits);
    return e->Handle<HENHMETAFILE>();
}

BOOL DeleteEnhMetaFile(HENHMETAFILE h) {
    EnhMetaFile* e = EmfOf(h);
    if (!e) return FALSE;
    delete e;
    return TRUE;
}

HENHMETAFILE SetEnhMetaFileBits(UINT size, const BYTE* data) {
    if (!data) return nullptr;
    return FromBits(std::vector<uint8_t>(data, data + size));
}

// Called with a null buffer it returns the size needed. A buffer that is too small gets nothing
// written and the result is 0.
UINT GetEnhMetaFileBits(HENHMETAFILE h, UINT size, LPBYTE data) {
    EnhMetaFile* e = EmfOf(h);
    if (!e) return 0;
    UINT n = static_cast<UINT>(e->bits.size());
    if (!data) return n;
    if (size < n) return 0;
    std::memcpy(data, e->bits.data(), n);
    return n;
}

// Returns the size of the full structure for a null header, else the number of bytes copied. A
// metafile with a shorter header leaves the later fields zero instead of filling them from the
// first record.
UINT GetEnhMetaFileHeader(HENHMETAFILE h, UINT size, ENHMETAHEADER* header) {
    EnhMetaFile* e = EmfOf(h);
    if (!e) return 0;
    UINT have = std::min<UINT>(U32(e->bits.data() + 4), sizeof(ENHMETAHEADER));
    if (!header) return sizeof(ENHMETAHEADER);
    if (size < 88) return 0;
    ENHMETAHEADER out{};
    std::memcpy(&out, e->bits.data(), have);
    UINT n = std::min<UINT>(size, sizeof out);
    std::memcpy(header, &out, n);
    return n;
}

HENHMETAFILE GetEnhMetaFile(LPCSTR file) {
    if (!file) return nullptr;
    FILE* f = std::fopen(file, "rb");
    if (!f) return nullptr;
    std::vector<uint8_t> data;
    uint8_t buf[65536];
    size_t n;
    // Reading stops with null once more than 1 GiB has come in, tested after each 64 KiB block, so
    // memory stays bounded whatever the file's length.
    const size_t limit = size_t{1} << 30;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        data.insert(data.end(), buf, buf + n);
        if (data.size() > limit) {
            std::fclose(f);
            return nullptr;
        }
    }
    std::fclose(f);
    return FromBits(std::move(data));
}

// Gives an independent copy with its own bytes. If a file is named it is written first, so a
// failed write returns null without creating a handle.
HENHMETAFILE CopyEnhMetaFile(HENHMETAFILE h, LPCSTR file) {
    EnhMetaFile* e = EmfOf(h);
    if (!e) return nullptr;
    if (file && !morvalen::winapi::WriteFileAtomic(file, e->bits.data(), e->bits.size()).Ok()) return nullptr;
    auto* c = new EnhMetaFile();
    c->bits = e->bits;
    return c->Handle<HENHMETAFILE>();
}

// ---- player ----

namespace morvalen::gdi {
namespace {

// Coordinates and sizes from records, limited to 27 bits as the platform
// limits them, so that sums of two stay inside int.
int32_t C32(const uint8_t* p) { return std::clamp<int32_t>(I32(p), -(1 << 27), 1 << 27); }

// The mapping set by the metafile's own records. It is kept apart from the target DC's mapping,
// which stays in force beneath it; Player::Apply joins the two.
struct PlayState {
    int mapMode = MM_TEXT;
    POINT winOrg{0, 0}, vpOrg{0, 0};
    SIZE winExt{1, 1}, vpExt{1, 1};
    Xf world;
};

// Plays the records of one metafile into a DC. The metafile's mapping modes, origins and extents
// are not set on the DC but folded into a single world transform, so the target's own page mapping
// remains as the caller left it. The DC has to outlive the player, whose destructor puts it back.
class Player {
public:
    Player(HDC hdc, Dc& dc, const uint8_t* header, const RECT& dest, uint32_t nHandles)
        : hdc_(hdc), dc_(dc), objects_(nHandles, nullptr) {
        ENHMETAHEADER h{};
        std::memcpy(&h, header, std::min<size_t>(U32(header + 4), sizeof h));
        devCx_ = h.szlDevice.cx > 0 ? h.szlDevice.cx : 1;
        devCy_ = h.szlDevice.cy > 0 ? h.szlDevice.cy : 1;
        mmCx_ = h.szlMillimeters.cx > 0 ? h.szlMillimeters.cx : 1;
        mmCy_ = h.szlMillimeters.cy > 0 ? h.szlMillimeters.cy : 1;
        // The micrometre size, where the header has it and it agrees with the
        // millimetres to the millimetre, is the finer statement of the
        // reference device's size.
        auto agrees = [](LONG um, LONG mm) { return um > 0 && mm >= 0 && std::fabs(um / 1000.0 - mm) < 1; };
        if (U32(header + 4) >= sizeof(ENHMETAHEADER) && agrees(h.szlMicrometers.cx, h.szlMillimeters.cx) &&
            agrees(h.szlMicrometers.cy, h.szlMillimeters.cy)) {
            mmCx_ = h.szlMicrometers.cx / 1000.0;
            mmCy_ = h.szlMicrometers.cy / 1000.0;
        }
        // Frame edges from hundredths of a millimetre to reference pixels, the reverse of
        // CloseEnhMetaFile: 2500 * 1280 / (320 * 100) = 100.
        double fl = h.rclFrame.left * devCx_ / (mmCx_ * 100.0), fr = h.rclFrame.right * devCx_ / (mmCx_ * 100.0);
        double ft = h.rclFrame.top * devCy_ / (mmCy_ * 100.0), fb = h.rclFrame.bottom * devCy_ / (mmCy_ * 100.0);
        // Without a usable frame the bounds stand in, with +1 because their right and bottom
        // pixels are included.
        if (fr - fl <= 0 || fb - ft <= 0) {
            fl = h.rclBounds.left;
            fr = h.rclBounds.right + 1.0;
            ft = h.rclBounds.top;
            fb = h.rclBounds.bottom + 1.0;
        }
        // A picture that still has no extent counts as one pixel, which keeps the divisions below
        // defined.
        if (fr - fl <= 0) fr = fl + 1;
        if (fb - ft <= 0) fb = ft + 1;
        // Maps the frame onto dest. For a frame of 0 to 100 and dest of 10 to 210, m11 is 2 and dx
        // is 10, so x = 50 lands on 110.
        base_.m11 = (dest.right - dest.left) / (fr - fl);
        base_.m22 = (dest.bottom - dest.top) / (fb - ft);
        base_.dx = dest.left - fl * base_.m11;
        base_.dy = dest.top - ft * base_.m22;
        // Saved before the graphics mode or the transform is touched, so that the destructor can
        // return to the state the caller had.
        saveLevel_ = SaveDC(hdc_);
        oldGm_ = dc_.s.graphicsMode;
        // A world transform counts only in advanced mode; in compatible mode identity is used. It
        // is kept because Apply overwrites the DC's world each time and must add the caller's part
        // again.
        destWorld_ = dc_.s.graphicsMode == GM_ADVANCED ? dc_.s.world : Xf{};
        dc_.s.graphicsMode = GM_ADVANCED;
        // The clip at the start is the outer limit for the picture: clip records reset to it and
        // intersect with it.
        initialClipped_ = dc_.s.clipped;
        initialClip_ = dc_.s.clip;
        Apply();
    }

    // The DC is restored first, which takes the played objects out of it and also drops saved
    // states the metafile left open; only then are the table's objects deleted.
    ~Player() {
        RestoreDC(hdc_, saveLevel_);
        dc_.s.graphicsMode = oldGm_;
        for (HGDIOBJ o : objects_)
            if (o) DeleteObject(o);
    }

    // The object vector itself serves as the callback's handle table. It is not resized after
    // construction, so the address stays valid for the player's life and can be the key in
    // ActivePlayers.
    HANDLETABLE* Table() { return reinterpret_cast<HANDLETABLE*>(objects_.data()); }

    void Play(const uint8_t* r, size_t size);

private:
    // The metafile's window to viewport mapping. With winExt 1000, vpExt 500, winOrg 100 and vpOrg
    // 20 the scale is 0.5 and dx = 20 - 50 = -30, so x = 300 goes to 120. MM_TEXT ignores the
    // extents and only shifts.
    Xf Page() const {
        Xf p;
        if (st_.mapMode == MM_TEXT) {
            p.dx = st_.vpOrg.x - st_.winOrg.x;
            p.dy = st_.vpOrg.y - st_.winOrg.y;
            return p;
        }
        double sx = st_.winExt.cx ? static_cast<double>(st_.vpExt.cx) / st_.winExt.cx : 1;
        double sy = st_.winExt.cy ? static_cast<double>(st_.vpExt.cy) / st_.winExt.cy : 1;
        p.m11 = sx;
        p.m22 = sy;
        p.dx = st_.vpOrg.x - st_.winOrg.x * sx;
        p.dy = st_.vpOrg.y - st_.winOrg.y * sy;
        return p;
    }

    // Sets the extents that go with a mode, worked out from the reference device of the metafile
    // and not from the target. At 320 mm and 1280 pixels, MM_LOMETRIC gives 3200 units to 1280
    // pixels, 0.4 pixel a unit. The caller has to call Apply afterwards.
    void SetMapMode(int mode) {
        st_.mapMode = mode;
        auto metric = [&](double perMm) {
            st_.winExt = {static_cast<LONG>(mmCx_ * perMm), static_cast<LONG>(mmCy_ * perMm)};
            // The negative height makes y grow upward, as the metric and English modes require.
            st_.vpExt = {static_cast<LONG>(devCx_), static_cast<LONG>(-devCy_)};
        };
        switch (mode) {
        case MM_LOMETRIC: metric(10); break;
        case MM_HIMETRIC: metric(100); break;
        case MM_LOENGLISH: metric(100 / 25.4); break;
        case MM_HIENGLISH: metric(1000 / 25.4); break;
        case MM_TWIPS: metric(1440 / 25.4); break;
        // Isotropic starts with the MM_LOMETRIC extents, which later extent records may replace;
        // anisotropic starts at 1 to 1 through the default case.
        case MM_ISOTROPIC: metric(10); break;
        default: st_.winExt = st_.vpExt = {1, 1}; break;
        }
    }

    // Joins the mappings in the order a point passes them: the metafile's world, its page, the fit
    // into the destination, then the caller's world. It has to follow each change to st_. If the
    // result cannot be inverted, the DC keeps its old transform and valid_ makes Play skip what
    // depends on it.
    void Apply() {
        Xf w = st_.world.Then(Page()).Then(base_).Then(destWorld_);
        Xf inv;
        valid_ = w.Invert(inv);
        if (!valid_) return;
        if (dc_.rec) {
            XFORM x = ToXFORM(w);
            SetWorldTransform(hdc_, &x);
        } else {
            dc_.s.world = w;
        }
    }

    HDC hdc_;
    Dc& dc_;
    // Indexed by the numbers in the records. The player owns the entries made by create records
    // and deletes them when they are replaced, deleted by a record, or left over at the end.
    std::vector<HGDIOBJ> objects_;
    Xf base_, destWorld_;
    PlayState st_;
    // Grows and shrinks together with the states that the metafile's own EMR_SAVEDC puts on the
    // DC; the state saved by the constructor is not in here.
    std::vector<PlayState> stack_;
    int saveLevel_ = 0, oldGm_ = GM_COMPATIBLE;
    double devCx_ = 1, devCy_ = 1, mmCx_ = 1, mmCy_ = 1;
    bool valid_ = true;
    bool initialClipped_ = false;
    std::vector<RECT> initialClip_;
};

// Reads n points of either width. The 16-bit values are signed, so 0xFFFF becomes -1; the 32-bit
// ones go through the clamp in C32.
std::vector<POINT> Points(const uint8_t* p, size_t n, bool small) {
    std::vector<POINT> out(n);
    for (size_t i = 0; i < n; ++i) {
        if (small) out[i] = {static_cast<int16_t>(U16(p + 4 * i)), static_cast<int16_t>(U16(p + 4 * i + 2))};
        else out[i] = {C32(p + 8 * i), C32(p + 8 * i + 4)};
    }
    return out;
}

// Carries out one record that ValidRecord has accepted. The first switch keeps the mapping and the
// state stack up to date even while the transform is unusable; the second does the rest. Most
// fields are read from b, after the 8-byte head, but offsets stored in a record count from r.
void Player::Play(const uint8_t* r, size_t size) {
    uint32_t type = U32(r);
    const uint8_t* b = r + 8;
    // Takes ownership of h: stores it in the slot after deleting a previous occupant, or deletes
    // it at once if the index is outside the table.
    auto obj = [&](uint32_t ih, HGDIOBJ h) {
        if (ih >= objects_.size()) {
            if (h) DeleteObject(h);
            return;
        }
        if (objects_[ih]) DeleteObject(objects_[ih]);
        objects_[ih] = h;
    };
    switch (type) {
    case EMR_SETMAPMODE: SetMapMode(static_cast<int>(U32(b))); Apply(); return;
    case EMR_SETWINDOWEXTEX:
        // The fixed modes have set extents, so the record counts only in these two modes. A zero
        // extent is ignored, as it would leave no usable scale.
        if ((st_.mapMode == MM_ANISOTROPIC || st_.mapMode == MM_ISOTROPIC) && C32(b) && C32(b + 4))
            st_.winExt = {C32(b), C32(b + 4)};
        Apply();
        return;
    case EMR_SETVIEWPORTEXTEX:
        if ((st_.mapMode == MM_ANISOTROPIC || st_.mapMode == MM_ISOTROPIC) && C32(b) && C32(b + 4))
            st_.vpExt = {C32(b), C32(b + 4)};
        Apply();
        return;
    case EMR_SETWINDOWORGEX: st_.winOrg = {C32(b), C32(b + 4)}; Apply(); return;
    case EMR_SETVIEWPORTORGEX: st_.vpOrg = {C32(b), C32(b + 4)}; Apply(); return;
    case EMR_SETWORLDTRANSFORM: {
        Xf x{F32(b), F32(b + 4), F32(b + 8), F32(b + 12), F32(b + 16), F32(b + 20)}, inv;
        // One infinite or NaN member makes the sum non-finite, so a single test covers all six. A
        // matrix without an inverse is refused too, and the former world stays.
        if (std::isfinite(x.m11 + x.m12 + x.m21 + x.m22 + x.dx + x.dy) && x.Invert(inv)) st_.world = x;
        Apply();
        return;
    }
    case EMR_MODIFYWORLDTRANSFORM: {
        Xf x{F32(b), F32(b + 4), F32(b + 8), F32(b + 12), F32(b + 16), F32(b + 20)}, res, inv;
        if (!std::isfinite(x.m11 + x.m12 + x.m21 + x.m22 + x.dx + x.dy)) return;
        switch (U32(b + 24)) {
        case MWT_IDENTITY: res = Xf{}; break;
        // Left multiply applies the record's matrix before the current world, right multiply after
        // it. With a scale of 2 as x and a shift of 10 as world, a point at 5 goes to 20 in the
        // first case and to 30 in the second.
        case MWT_LEFTMULTIPLY: res = x.Then(st_.world); break;
        case MWT_RIGHTMULTIPLY: res = st_.world.Then(x); break;
        case MWT_SET: res = x; break;
        default: return;
        }
        if (res.Invert(inv)) st_.world = res;
        Apply();
        return;
    }
    case EMR_SAVEDC:
        stack_.push_back(st_);
        SaveDC(hdc_);
        return;
    case EMR_RESTOREDC: {
        int rel = C32(b);
        // Only relative levels within the metafile's own saves are followed, so a record cannot
        // pop the state the constructor saved or those of the caller. With 3 saved and rel = -2,
        // keep is 1: stack_[1] comes back and one entry remains.
        if (rel >= 0 || static_cast<size_t>(-static_cast<int64_t>(rel)) > stack_.size()) return;
        size_t keep = stack_.size() + static_cast<size_t>(rel);
        st_ = stack_[keep];
        stack_.resize(keep);
        RestoreDC(hdc_, rel);
        // RestoreDC changes the DC's transform behind the player's back, so it is set again from
        // the restored mapping.
        Apply();
        return;
    }
    case EMR_EOF: return;
    default: break;
    }
    // Without a usable transform nothing below is carried out. A destination of zero width has
    // this effect for the whole metafile, as base_.m11 is then 0.
    if (!valid_) return;
    switch (type) {
    case EMR_CREATEPEN: {
        DWORD style = U32(b + 4);
        int kind = static_cast<int>(style & PS_STYLE_MASK);
        HPEN pen = CreatePen(kind <= PS_INSIDEFRAME ? kind : PS_SOLID, C32(b + 8), U32(b + 16));
        // CreatePen was given only the plain line style, so end cap, join and type bits from the
        // record are put back here. Recorder writes the whole style into the same field.
        if (Pen* p = PenOf(pen)) p->style = style & (PS_STYLE_MASK | PS_ENDCAP_MASK | PS_JOIN_MASK | PS_TYPE_MASK);
        obj(U32(b), reinterpret_cast<HGDIOBJ>(pen));
        return;
    }
    case EMR_EXTCREATEPEN: {
        DWORD style = U32(b + 20), width = U32(b + 24), n = U32(b + 40);
        LOGBRUSH lb{U32(b + 28), U32(b + 32), 0};
        if (lb.lbStyle != BS_NULL) lb.lbStyle = BS_SOLID;
        std::vector<DWORD> styles;
        for (DWORD i = 0; i < n && i < kMaxPenStyleEntries; ++i) styles.push_back(U32(b + 44 + 4 * i));
        // Dash lengths go only with PS_USERSTYLE; for other styles ExtCreatePen expects none.
        // Likewise a cosmetic pen has to have width 1.
        if ((style & PS_STYLE_MASK) != PS_USERSTYLE) styles.clear();
        if ((style & PS_TYPE_MASK) == PS_COSMETIC) width = 1;
        HPEN p = ExtCreatePen(style, width, &lb, static_cast<DWORD>(styles.size()), styles.empty() ? nullptr : styles.data());
        // A plain pen in the record's colour takes the place of one that could not be made, so a
        // later select still finds something in this slot.
        if (!p) p = CreatePen(PS_SOLID, 0, lb.lbColor);
        obj(U32(b), reinterpret_cast<HGDIOBJ>(p));
        return;
    }
    case EMR_CREATEBRUSHINDIRECT: {
        LOGBRUSH lb{U32(b + 4), U32(b + 8), U32(b + 12)};
        // For BS_PATTERN the third field would be a bitmap handle, which means nothing in a stored
        // record, so the brush falls through to a solid one.
        HBRUSH br = lb.lbStyle == BS_PATTERN ? nullptr : CreateBrushIndirect(&lb);
        if (lb.lbStyle == BS_NULL) br = CreateBrushIndirect(&lb);
        if (!br) br = CreateSolidBrush(lb.lbColor);
        // A stock handle stands in for the null brush; keep the table entry distinct.
        if (StockIndexOf(br) >= 0) {
            auto* nb = new Brush();
            nb->style = BS_NULL;
            br = nb->Handle<HBRUSH>();
        }
        obj(U32(b), reinterpret_cast<HGDIOBJ>(br));
        return;
    }
    case EMR_CREATEDIBPATTERNBRUSHPT:
    case 93: {
        auto* nb = new Brush();
        nb->style = BS_DIBPATTERNPT;
        const auto* bmi = reinterpret_cast<const BITMAPINFO*>(r + U32(b + 8));
        // If the bitmap cannot be unpacked, the slot gets a solid black brush instead of staying
        // empty.
        if (!SurfaceFromDib(bmi, r + U32(b + 16), U32(b + 20), nb->pattern)) {
            nb->style = BS_SOLID;
            nb->color = 0;
        }
        obj(U32(b), nb->Handle<HGDIOBJ>());
        return;
    }
    case EMR_EXTCREATEFONTINDIRECTW: {
        LOGFONT lf{};
        lf.lfHeight = C32(b + 4);
        lf.lfWidth = C32(b + 8);
        lf.lfEscapement = C32(b + 12);
        lf.lfOrientation = C32(b + 16);
        lf.lfWeight = C32(b + 20);
        lf.lfItalic = b[24];
        lf.lfUnderline = b[25];
        lf.lfStrikeOut = b[26];
        lf.lfCharSet = b[27];
        lf.lfQuality = b[30];
        lf.lfPitchAndFamily = b[31];
        std::u16string face;
        for (int i = 0; i < 32; ++i) {
            char16_t c = U16(b + 32 + 2 * i);
            if (!c) break;
            face.push_back(c);
        }
        std::string f8 = Utf16ToUtf8(face.data(), face.size());
        // One byte less than the field is copied and lf starts zeroed, so the name stays
        // terminated; a UTF-8 name that is too long is cut.
        std::strncpy(lf.lfFaceName, f8.c_str(), LF_FACESIZE - 1);
        obj(U32(b), reinterpret_cast<HGDIOBJ>(CreateFontIndirect(&lf)));
        return;
    }
    case EMR_SELECTOBJECT: {
        uint32_t ih = U32(b);
        HGDIOBJ h = (ih & 0x80000000u) ? GetStockObject(static_cast<int>(ih & 0x7FFFFFFFu))
                                       : (ih < objects_.size() ? objects_[ih] : nullptr);
        // An empty slot leaves the current selection in place.
        if (h) SelectObject(hdc_, h);
        return;
    }
    case EMR_DELETEOBJECT: {
        uint32_t ih = U32(b);
        if (ih >= objects_.size() || !objects_[ih]) return;
        HGDIOBJ h = objects_[ih];
        // An object still selected is swapped for a stock one before it is deleted, so that the DC
        // does not keep the handle of a dead object.
        if (reinterpret_cast<HGDIOBJ>(dc_.s.pen) == h) SelectObject(hdc_, GetStockObject(BLACK_PEN));
        if (reinterpret_cast<HGDIOBJ>(dc_.s.brush) == h) SelectObject(hdc_, GetStockObject(WHITE_BRUSH));
        if (reinterpret_cast<HGDIOBJ>(dc_.s.font) == h) SelectObject(hdc_, GetStockObject(SYSTEM_FONT));
        // Saved states may still name it; they fall back to the stock objects.
        DeleteObject(h);
        objects_[ih] = nullptr;
        return;
    }
    case EMR_MOVETOEX: MoveToEx(hdc_, C32(b), C32(b + 4), nullptr); return;
    case EMR_LINETO: LineTo(hdc_, C32(b), C32(b + 4)); return;
    case EMR_POLYBEZIER:
    case EMR_POLYGON:
    case EMR_POLYLINE:
    case EMR_POLYBEZIERTO:
    case EMR_POLYLINETO:
    case EMR_POLYBEZIER16:
    case EMR_POLYGON16:
    case EMR_POLYLINE16:
    case EMR_POLYBEZIERTO16:
    case EMR_POLYLINETO16: {
        // The 16-bit types form a run in the same order as the 32-bit ones. EMR_POLYLINE16 is 87,
        // and 87 - 85 + 2 = 4 is EMR_POLYLINE, so one switch serves both.
        bool small = type >= EMR_POLYBEZIER16;
        uint32_t n = U32(b + 16);
        auto pts = Points(b + 20, n, small);
        uint32_t kind = small ? type - EMR_POLYBEZIER16 + EMR_POLYBEZIER : type;
        int cnt = static_cast<int>(std::min<uint32_t>(n, 1u << 30));
        switch (kind) {
        case EMR_POLYBEZIER: PolyBezier(hdc_, pts.data(), n); break;
        case EMR_POLYGON: ::Polygon(hdc_, pts.data(), cnt); break;
        case EMR_POLYLINE: ::Polyline(hdc_, pts.data(), cnt); break;
        case EMR_POLYBEZIERTO: PolyBezierTo(hdc_, pts.data(), n); break;
        default: PolylineTo(hdc_, pts.data(), n); break;
        }
        return;
    }
    case EMR_POLYPOLYLINE:
    case EMR_POLYPOLYGON:
    case EMR_POLYPOLYLINE16:
    case EMR_POLYPOLYGON16: {
        bool small = type >= EMR_POLYPOLYLINE16;
        uint32_t polys = U32(b + 16), total = U32(b + 20);
        std::vector<DWORD> counts(polys);
        for (uint32_t i = 0; i < polys; ++i) counts[i] = U32(b + 24 + 4 * i);
        // The points follow the array of counts, so their place depends on the number of polygons.
        auto pts = Points(b + 24 + 4 * polys, total, small);
        if (polys == 0) return;
        if (type == EMR_POLYPOLYGON || type == EMR_POLYPOLYGON16) {
            std::vector<INT> ic(counts.begin(), counts.end());
            PolyPolygon(hdc_, pts.data(), ic.data(), static_cast<int>(polys));
        } else {
            PolyPolyline(hdc_, pts.data(), counts.data(), polys);
        }
        return;
    }
    case EMR_RECTANGLE: ::Rectangle(hdc_, C32(b), C32(b + 4), C32(b + 8), C32(b + 12)); return;
    case EMR_ELLIPSE: ::Ellipse(hdc_, C32(b), C32(b + 4), C32(b + 8), C32(b + 12)); return;
    case EMR_ROUNDRECT:
        ::RoundRect(hdc_, C32(b), C32(b + 4), C32(b + 8), C32(b + 12), C32(b + 16), C32(b + 20));
        return;
    case EMR_ARC:
    case EMR_CHORD:
    case EMR_PIE: {
        auto f = type == EMR_ARC ? &::Arc : (type == EMR_CHORD ? &::Chord : &::Pie);
        f(hdc_, C32(b), C32(b + 4), C32(b + 8), C32(b + 12), C32(b + 16), C32(b + 20), C32(b + 24), C32(b + 28));
        return;
    }
    case EMR_SETPIXELV: ::SetPixel(hdc_, C32(b), C32(b + 4), U32(b + 8)); return;
    case EMR_SETBKMODE: SetBkMode(hdc_, static_cast<int>(U32(b))); return;
    case EMR_SETPOLYFILLMODE: SetPolyFillMode(hdc_, static_cast<int>(U32(b))); return;
    case EMR_SETROP2: SetROP2(hdc_, static_cast<int>(U32(b))); return;
    case EMR_SETSTRETCHBLTMODE: SetStretchBltMode(hdc_, static_cast<int>(U32(b))); return;
    case EMR_SETTEXTALIGN: SetTextAlign(hdc_, U32(b)); return;
    case EMR_SETTEXTCOLOR: SetTextColor(hdc_, U32(b)); return;
    case EMR_SETBKCOLOR: SetBkColor(hdc_, U32(b)); return;
    case EMR_SETARCDIRECTION: SetArcDirection(hdc_, static_cast<int>(U32(b))); return;
    case EMR_SETBRUSHORGEX: SetBrushOrgEx(hdc_, C32(b), C32(b + 4), nullptr); return;
    case EMR_INTERSECTCLIPRECT: IntersectClipRect(hdc_, C32(b), C32(b + 4), C32(b + 8), C32(b + 12)); return;
    case EMR_EXCLUDECLIPRECT: ExcludeClipRect(hdc_, C32(b), C32(b + 4), C32(b + 8), C32(b + 12)); return;
    // Replaces the metafile's clip, but never beyond the clip in force when playing began: that
    // one is put back first, and it is also the result of a record without region data. A
    // recording DC is left unchanged.
    case EMR_EXTSELECTCLIPRGN: {
        if (dc_.rec) return;
        uint32_t cb = U32(b);
        dc_.s.clipped = initialClipped_;
        dc_.s.clip = initialClip_;
        if (cb == 0) return;
        // Rectangles in reference-device units: map each one and intersect with
        // the clip the picture started with.
        uint32_t n = U32(b + 8 + 8);
        // The metafile's world and page mapping are left out here, because the rectangles are
        // already in the units base_ starts from.
        Xf m = base_.Then(destWorld_);
        Xf page;
        {
            // A scratch copy in compatible mode yields the target's page mapping without the world
            // transform that Apply has set, and dc_ itself is not disturbed.
            Dc tmp(DcKind::Info);
            tmp.s = dc_.s;
            tmp.s.graphicsMode = GM_COMPATIBLE;
            page = tmp.Transform();
        }
        m = m.Then(page);
        std::vector<RECT> rects;
        for (uint32_t i = 0; i < n; ++i) {
            const uint8_t* q = b + 8 + 32 + 16 * i;
            double x0, y0, x1, y1;
            m.Apply(I32(q), I32(q + 4), x0, y0);
            m.Apply(I32(q + 8), I32(q + 12), x1, y1);
            // Minimum and maximum put the corners in order again when the mapping mirrors an axis.
            RECT rr{Lim(std::round(std::min(x0, x1))), Lim(std::round(std::min(y0, y1))), Lim(std::round(std::max(x0, x1))),
                    Lim(std::round(std::max(y0, y1)))};
            if (!initialClipped_) {
                rects.push_back(rr);
                continue;
            }
            for (const RECT& c : initialClip_) {
                RECT x{std::max(c.left, rr.left), std::max(c.top, rr.top), std::min(c.right, rr.right),
                       std::min(c.bottom, rr.bottom)};
                // Each rectangle is cut by each part of the starting clip, and empty pieces are
                // dropped. If none remains, clipped is still set with an empty list, which is
                // different from having no clip.
                if (x.left < x.right && x.top < x.bottom) rects.push_back(x);
            }
        }
        dc_.s.clipped = true;
        dc_.s.clip = std::move(rects);
        return;
    }
    case EMR_BEGINPATH: BeginPath(hdc_); return;
    case EMR_ENDPATH: EndPath(hdc_); return;
    case EMR_ABORTPATH: AbortPath(hdc_); return;
    case EMR_CLOSEFIGURE: CloseFigure(hdc_); return;
    case EMR_FILLPATH: FillPath(hdc_); return;
    case EMR_STROKEPATH: StrokePath(hdc_); return;
    case EMR_STROKEANDFILLPATH: StrokeAndFillPath(hdc_); return;
    case EMR_EXTTEXTOUTW: {
        uint32_t n = U32(b + 36), off = U32(b + 40), opts = U32(b + 44), offDx = U32(b + 64);
        RECT rc{C32(b + 48), C32(b + 52), C32(b + 56), C32(b + 60)};
        std::u16string s(n, 0);
        for (uint32_t i = 0; i < n; ++i) s[i] = U16(r + off + 2 * i);
        std::vector<INT> dx;
        if (offDx)
            for (uint32_t i = 0; i < n; ++i) dx.push_back(I32(r + offDx + 4 * i));
        // An empty rectangle is passed as null, so opaque or clipped output has no rectangle to
        // work on.
        bool haveRect = rc.right > rc.left && rc.bottom > rc.top;
        ExtTextOutW(hdc_, C32(b + 28), C32(b + 32), opts & (ETO_OPAQUE | ETO_CLIPPED), haveRect ? &rc : nullptr,
                    s.data(), n, dx.empty() ? nullptr : dx.data());
        return;
    }
    case EMR_BITBLT:
    case EMR_STRETCHBLT: {
        int x = C32(b + 16), y = C32(b + 20), cx = C32(b + 24), cy = C32(b + 28);
        DWORD rop = U32(b + 32);
        uint32_t offBmi = U32(b + 76), cbBmi = U32(b + 80), offBits = U32(b + 84), cbBits = U32(b + 88);
        // No source bitmap: the raster operation needs only the destination and the brush.
        if (cbBmi == 0) {
            PatBlt(hdc_, x, y, cx, cy, rop);
            return;
        }
        int sx = C32(b + 36), sy = C32(b + 40);
        // EMR_BITBLT has no source extents, so source and destination have the same size; only
        // EMR_STRETCHBLT carries them.
        int scx = type == EMR_STRETCHBLT ? C32(b + 92) : cx, scy = type == EMR_STRETCHBLT ? C32(b + 96) : cy;
        const auto* bmi = reinterpret_cast<const BITMAPINFO*>(r + offBmi);
        const BITMAPINFOHEADER& h = bmi->bmiHeader;
        if (h.biCompression != BI_RGB && h.biCompression != BI_BITFIELDS) {
            // Compressed bits (the private TIFF form among them) are passed on
            // to a recording DC and not drawn elsewhere.
            if (dc_.rec) {
                int rows = h.biHeight < 0 ? -h.biHeight : h.biHeight;
                // The record counts source rows from the top, StretchDibBits from the bottom of a
                // bottom-up bitmap. With 100 rows, sy = 10 and scy = 20, dibY is 70.
                int dibY = h.biHeight < 0 ? sy : rows - sy - scy;
                StretchDibBits(hdc_, x, y, cx, cy, sx, dibY, scx, scy, r + offBits, cbBits, bmi, U32(b + 72), rop);
            }
            return;
        }
        Surface src;
        if (!SurfaceFromDib(bmi, r + offBits, cbBits, src)) return;
        if (dc_.rec) {
            int rows = src.height;
            int dibY = src.topDown ? sy : rows - sy - scy;
            StretchDibBits(hdc_, x, y, cx, cy, sx, dibY, scx, scy, r + offBits, cbBits, bmi, DIB_RGB_COLORS, rop);
            return;
        }
        Xf xs{F32(b + 44), F32(b + 48), F32(b + 52), F32(b + 56), F32(b + 60), F32(b + 64)};
        double fsx = sx, fsy = sy, fscx = scx, fscy = scy;
        // The record's source transform is applied to the source rectangle only if it is finite,
        // without rotation and without a zero scale; otherwise the plain coordinates stand. A
        // scale of 2 with no shift turns sx = 5, scx = 10 into 10 and 20.
        if (std::isfinite(xs.m11 + xs.m22 + xs.dx + xs.dy) && xs.AxisAligned() && xs.m11 != 0 && xs.m22 != 0) {
            xs.Apply(sx, sy, fsx, fsy);
            fscx = scx * xs.m11;
            fscy = scy * xs.m22;
        }
        BlitSurface(dc_, dc_.Transform(), x, y, cx, cy, &src, fsx, fsy, fscx, fscy, rop, U32(b + 68));
        return;
    }
    case EMR_STRETCHDIBITS: {
        const auto* bmi = reinterpret_cast<const BITMAPINFO*>(r + U32(b + 40));
        // The destination size stands at the end of the fixed part, apart from the destination
        // origin, which explains the order of the offsets.
        StretchDibBits(hdc_, C32(b + 16), C32(b + 20), C32(b + 64), C32(b + 68), C32(b + 24), C32(b + 28),
                       C32(b + 32), C32(b + 36), r + U32(b + 48), U32(b + 52), bmi, U32(b + 56), U32(b + 60));
        return;
    }
    default: return;  // records without an effect here
    }
    (void)size;
}

// Leads from a handle table back to its player, because PlayEnhMetaFileRecord is handed only the
// table. The map belongs to one thread, so a callback has to play its records on the thread that
// runs the enumeration.
std::map<const HANDLETABLE*, std::pair<Player*, uint32_t>>& ActivePlayers() {
    static thread_local std::map<const HANDLETABLE*, std::pair<Player*, uint32_t>> m;
    return m;
}

}  // namespace
}  // namespace morvalen::gdi

// Plays a metafile from the record after the header up to EMR_EOF. The player lives for this call
// only, so the DC is back in its former state on return.
BOOL PlayEnhMetaFile(HDC hdc, HENHMETAFILE h, const RECT* rect) {
    Dc* dc = DcFromHandle(hdc);
    EnhMetaFile* e = EmfOf(h);
    if (!dc || !e || !rect) return FALSE;
    const std::vector<uint8_t>& bits = e->bits;
    uint32_t nHandles = U16(bits.data() + 56);
    Player player(hdc, *dc, bits.data(), *rect, nHandles);
    size_t off = U32(bits.data() + 4);
    while (off + 8 <= bits.size()) {
        uint32_t rs = U32(bits.data() + off + 4);
        if (rs < 8 || off + rs > bits.size()) break;
        if (U32(bits.data() + off) == EMR_EOF) break;
        player.Play(bits.data() + off, rs);
        off += rs;
    }
    return TRUE;
}

// Hands each record, header and EMR_EOF included, to the callback, which may edit it or play it
// with PlayEnhMetaFileRecord. Without a DC there is no player, and the table holds only nulls.
// With a DC, rect is required. Returns FALSE if the callback stopped the run.
BOOL EnumEnhMetaFile(HDC hdc, HENHMETAFILE h, ENHMFENUMPROC proc, void* data, const RECT* rect) {
    EnhMetaFile* e = EmfOf(h);
    if (!e || !proc) return FALSE;
    Dc* dc = hdc ? DcFromHandle(hdc) : nullptr;
    if (hdc && (!dc || !rect)) return FALSE;
    // The callback works on a copy, so its edits reach the metafile only after the check at the
    // end.
    std::vector<uint8_t> work = e->bits;
    uint32_t nHandles = U16(work.data() + 56);
    std::unique_ptr<Player> player;
    std::vector<HGDIOBJ> dummy(nHandles, nullptr);
    HANDLETABLE* table = reinterpret_cast<HANDLETABLE*>(dummy.data());
    if (dc) {
        player = std::make_unique<Player>(hdc, *dc, work.data(), *rect, nHandles);
        table = player->Table();
        // Registered before the first callback, since that one may already play a record.
        ActivePlayers()[table] = {player.get(), nHandles};
    }
    BOOL result = TRUE;
    size_t off = 0;
    while (off + 8 <= work.size()) {
        uint32_t type = U32(work.data() + off), rs = U32(work.data() + off + 4);
        if (rs < 8 || off + rs > work.size()) break;
        int go = proc(hdc, table, reinterpret_cast<const ENHMETARECORD*>(work.data() + off), static_cast<int>(nHandles),
                      reinterpret_cast<LPARAM>(data));
        // A record keeps its type and size whatever the callback wrote.
        Put32(work.data() + off, type);
        Put32(work.data() + off + 4, rs);
        off += rs;
        if (!go) {
            result = FALSE;
            break;
        }
        if (type == EMR_EOF) break;
    }
    // The table is the player's own storage, so its entry is removed before the player is
    // destroyed.
    if (dc) ActivePlayers().erase(table);
    player.reset();
    // Changes made by the callbacks stay, as long as the metafile stays well formed.
    if (IsValidEnhMetaFile(work.data(), work.size())) e->bits = std::move(work);
    return result;
}

// Works only with the table of an enumeration running with a DC on this thread; other tables give
// FALSE. The handle count comes from the registered entry, not from the objects argument.
BOOL PlayEnhMetaFileRecord(HDC hdc, HANDLETABLE* table, const ENHMETARECORD* record, UINT objects) {
    if (!record || !table) return FALSE;
    auto it = ActivePlayers().find(table);
    if (it == ActivePlayers().end()) return FALSE;
    const auto* r = reinterpret_cast<const uint8_t*>(record);
    uint32_t size = U32(r + 4);
    if (U32(r) == EMR_HEADER) return TRUE;
    // Checked here again because the callback may have edited the record or built one of its own.
    if (!CheckRecord(r, size, it->second.second)) return FALSE;
    it->second.first->Play(r, size);
    return TRUE;
}

// ---- the clipboard's metafiles ----

namespace {

// Metafiles on the clipboard are blocks of their records; one from another
// program comes in through the checked reader. Registered as the program
// starts, for every program that makes or plays metafiles.
class CClipboardMetafiles : public IClipboardMetafiles {
public:
    CClipboardMetafiles() { MorvalenSetClipboardMetafiles(this); }
    ~CClipboardMetafiles() override { MorvalenSetClipboardMetafiles(nullptr); }
    BOOL GetBytes(HANDLE emf, std::vector<BYTE>& bytes) override {
        EnhMetaFile* e = EmfOf(reinterpret_cast<HENHMETAFILE>(emf));
        if (!e) return FALSE;
        bytes = e->bits;
        return TRUE;
    }
    HANDLE FromBytes(const std::vector<BYTE>& bytes) override {
        // Null when the bytes are not a well-formed metafile; otherwise a new metafile, to be
        // freed through Delete.
        return reinterpret_cast<HANDLE>(FromBits(bytes));
    }
    void Delete(HANDLE emf) override { DeleteEnhMetaFile(reinterpret_cast<HENHMETAFILE>(emf)); }
};
// Its constructor registers it during static initialisation and its destructor withdraws it at
// exit, so it needs no call from the program.
CClipboardMetafiles g_clipboardMetafiles;

}  // namespace
