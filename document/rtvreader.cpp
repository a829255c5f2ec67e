/*
 * Turns an RTV overlay file into annotation objects of a CLvq. The whole file is held in memory,
 * the header and section table are checked, and each section's records then become freehands,
 * polygons, circles, rectangles, lines or texts. Coordinates pass through a frame taken from the
 * open raster, metafile or CAD drawing, which flips the y axis and, for a drawing, shifts and
 * scales to its extents. The frame must therefore be known before reading starts. A bad header
 * fails the read with the CLvq untouched, while damage in a section costs only records.
 */
#include "document/rtvreader.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "afxfile.h"
#include "document/lvq.h"
#include "document/qentxpdoc.h"
#include "platform/gdi/dc.h"
#include "raster/craster.h"
#include "vector/markup.h"
#include "vector/vdb.h"
#include "vector/vdbservices.h"
#include "vector/wmf.h"

namespace {

constexpr ULONGLONG kMaxOverlayBytes = 64ull << 20;
// The height y is flipped about when the frame names no raster, metafile or drawing.
constexpr double kNoDocumentHeight = 6000000;

// The overlay's bytes, held whole (the file is at most 64 MiB).
struct Bytes {
    std::vector<unsigned char> data;
    // Subtracting after the first test keeps a huge offset or size from wrapping round. The
    // readers below don't check bounds themselves, so a caller must have asked Has for their range
    // first.
    bool Has(uint64_t at, uint64_t n) const { return at <= data.size() && n <= data.size() - at; }
    int16_t I16(size_t at) const {
        int16_t v;
        // Copied bytewise because fields may lie at unaligned offsets, such as the double at 6.
        std::memcpy(&v, &data[at], 2);
        return v;
    }
    int32_t I32(size_t at) const {
        int32_t v;
        std::memcpy(&v, &data[at], 4);
        return v;
    }
    double F64(size_t at) const {
        double v;
        std::memcpy(&v, &data[at], 8);
        return v;
    }
    // A zero-terminated text of at most n bytes, windows-1252.
    CString Text(size_t at, size_t n) const {
        const char* p = reinterpret_cast<const char*>(&data[at]);
        size_t len = 0;
        while (len < n && p[len]) ++len;
        return CString::FromAnsi(p, len);
    }
};

// Casting NaN or an out-of-range double to int is undefined, so NaN becomes 0 and the rest is
// clamped. In-range values are cut toward zero.
int Saturate(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return 2147483647;
    if (v <= -2147483648.0) return -2147483647 - 1;
    return static_cast<int>(v);
}

// Taking long long lets two ints at opposite ends of the range be subtracted without overflow
// before clamping.
int SaturatedDifference(long long a, long long b) {
    const long long d = a - b;
    if (d > 2147483647LL) return 2147483647;
    if (d < -2147483648LL) return -2147483647 - 1;
    return static_cast<int>(d);
}

void Stamp(CAnnObj* o, const CPoint& at, int fill) {
    o->m_crColor = 255;
    o->m_nX = at.x;
    o->m_nY = at.y;
    o->m_nLayer = 0;
    o->m_nFillMode = fill;
    o->m_nLineWidth = 3;
    o->m_bFlagA = FALSE;
    o->m_bFrame = TRUE;
}

bool Finite(std::initializer_list<double> values) {
    for (double v : values)
        if (!std::isfinite(v)) return false;
    return true;
}

// Only the low 16 bits count. The results are document kinds: 3 DWG, 6 PDF, 7 DGN, and 0 for any
// other code.
WORD DocumentKindOf(int code) {
    switch (code & 0xFFFF) {
        case 0:
            return 3;
        case 2:
            return 6;
        case 3:
            return 7;
        default:
            return 0;
    }
}

} // namespace

// The first source that gives a usable height wins: raster, then metafile, then DWG host. If none
// does, the frame is returned as constructed.
CRtvFrame RtvFrameOf(CQentXPDoc* doc) {
    CRtvFrame f;
    if (!doc) return f;
    if (doc->m_pRaster && doc->m_pRaster->IsLoaded() && doc->m_pRaster->GetDpi() > 0) {
        f.kind = CRtvFrame::Raster;
        // Pixels to world units at 254000 per inch, rounded: 3000 rows at 300 dpi give 2540000.
        f.height = std::floor(doc->m_pRaster->GetSize().cy * 254000.0 / doc->m_pRaster->GetDpi() + 0.5);
        return f;
    }
    if (doc->m_pWmf && doc->m_pWmf->HasMetafile()) {
        const double h = doc->m_pWmf->GetDeviceSize(TRUE).cy * doc->m_pWmf->GetUnitsPerPixel();
        if (h > 0) {
            f.kind = CRtvFrame::Metafile;
            f.height = std::floor(h + 0.5);
            return f;
        }
    }
    if (doc->m_pVdb && doc->m_pVdb->m_pDwgHost) {
        const DwgExtents e = doc->m_pVdb->m_pDwgHost->GetLayoutExtents(-1);
        const double w = e.max.x - e.min.x, h = e.max.y - e.min.y;
        const double m = std::max(w, h);
        if (m > 0 && std::isfinite(m)) {
            f.kind = CRtvFrame::Drawing;
            f.minX = e.min.x;
            f.minY = e.min.y;
            f.extentHeight = h;
            // The longer side of the extents is scaled to 10000000 units, so a drawing 1000 by 500
            // gets the factor 10000.
            f.factor = 10000000.0 / m;
        }
    }
    return f;
}

CPoint MapRtvPoint(const CRtvFrame& f, double x, double y) {
    switch (f.kind) {
        case CRtvFrame::Raster:
        case CRtvFrame::Metafile:
            return CPoint(Saturate(x), SaturatedDifference(Saturate(f.height), Saturate(y)));
        case CRtvFrame::Drawing:
            // With factor 10000, minY 100 and extent height 500, a y of 200 maps to 5000000 -
            // 1000000 = 4000000.
            return CPoint(
                    Saturate(f.factor * (x - f.minX)),
                    SaturatedDifference(Saturate(f.extentHeight * f.factor + 0.5), Saturate(f.factor * (y - f.minY))));
        default:
            return CPoint(Saturate(x), Saturate(kNoDocumentHeight - y));
    }
}

CPoint MapRtvPoint(double x, double y) { return MapRtvPoint(RtvFrameOf(GetActiveDocument()), x, y); }

BOOL ReadRtvFile(CLvq& c, CFile& file) { return ReadRtvFile(c, file, RtvFrameOf(GetActiveDocument())); }

BOOL ReadRtvFile(CLvq& c, CFile& file, const CRtvFrame& frame) {
    const ULONGLONG length = file.GetLength();
    // Tested before the buffer is sized; it also keeps the cast of the length to UINT lossless.
    if (length > kMaxOverlayBytes) return FALSE;
    Bytes b;
    b.data.resize(static_cast<size_t>(length));
    file.Seek(0, CFile::begin);
    if (file.Read(b.data.data(), static_cast<UINT>(length)) != length) return FALSE;
    if (!b.Has(0, 6) || std::memcmp(b.data.data(), "RTV1", 4) != 0) return FALSE;
    const int version = b.I16(4);
    int dpi = 300;
    double scale1 = 1.0, scale2 = 1.0;
    int kindCode = 0;
    CString name;
    int64_t table = 0;
    if (version == 1) {
        if (!b.Has(6, 16)) return FALSE;
        scale2 = b.F64(6);
        table = b.I32(14);
    } else {
        if (!b.Has(6, 50)) return FALSE;
        dpi = b.I32(6);
        if (dpi == 0) dpi = 300;
        scale1 = b.F64(14);
        scale2 = b.F64(22);
        kindCode = b.I32(30);
        name = b.Text(34, 14);
        table = b.I32(48);
    }
    // The table is six pairs of 32-bit count and offset, 48 bytes. Testing the lower bound first
    // rejects negative offsets before the unsigned cast.
    if (table <= 15 || !b.Has(uint64_t(table), 48)) return FALSE;
    // Zero, tiny and non-finite scales become 1.0: 0.0005 is replaced, -0.5 is kept.
    auto usable = [](double v) { return std::isfinite(v) && std::fabs(v) >= 0.001 ? v : 1.0; };
    c.m_nRtvDpi = dpi;
    c.m_dRtvScale1 = usable(scale1);
    c.m_dRtvScale2 = usable(scale2);
    // Version 1 carries no kind code, so its default of 0 gives kind 3.
    c.m_nRtvKind = DocumentKindOf(kindCode);
    if (version != 1) c.m_strRtvName = name;

    // The records of a section: count and offset, whole records only.
    auto section = [&](int index, uint64_t recordSize, auto&& read) {
        const int32_t count = b.I32(size_t(table) + 8 * size_t(index));
        const int32_t at = b.I32(size_t(table) + 8 * size_t(index) + 4);
        // An empty or invalid entry skips just this section; the others are still read.
        if (count <= 0 || at < 0) return;
        uint64_t pos = uint64_t(at);
        for (int32_t i = 0; i < count; ++i) {
            const uint64_t size = recordSize ? recordSize : 0;
            if (size) {
                // A record running past the end stops the section but keeps what was read: a count
                // of 10 with three whole records gives three.
                if (!b.Has(pos, size)) return;
                read(size_t(pos));
                pos += size;
            } else {
                // Polylines: the size follows from the point count.
                if (!b.Has(pos, 16)) return;
                const int n = b.I16(size_t(pos));
                // A count of -1 would make the size 0, and the loop would read the same place
                // again and again.
                if (n < 0) return;
                // A 16-byte head plus 16 bytes per point: three points take 64 bytes.
                const uint64_t whole = (uint64_t(n) + 1) * 16;
                if (!b.Has(pos, whole)) return;
                read(size_t(pos));
                pos += whole;
            }
        }
    };
    auto map = [&](double x, double y) { return MapRtvPoint(frame, x, y); };

    section(0, 0, [&](size_t at) {
        const int n = b.I16(at);
        const double closed = b.F64(at + 8);
        if (!std::isfinite(closed)) return;
        // All points are checked before anything is allocated, so a non-finite one drops the whole
        // polyline and the section goes on.
        for (int k = 0; k < n; ++k)
            if (!Finite({b.F64(at + 16 + 16 * size_t(k)), b.F64(at + 24 + 16 * size_t(k))})) return;
        CAnnObj* obj;
        CPolygon* poly;
        if (closed == 0) {
            auto* f = new CAnnFreehand;
            poly = &f->m_polygon;
            obj = f;
        } else {
            auto* p = new CAnnPolygon;
            poly = &p->m_polygon;
            obj = p;
        }
        const CPoint first = n > 0 ? map(b.F64(at + 16), b.F64(at + 24)) : CPoint(0, 0);
        Stamp(obj, first, closed == 0 ? -2 : 3);
        // The first point is the object's position; the others are stored as offsets from it,
        // hence the start at 1.
        for (int k = 1; k < n; ++k) {
            const CPoint p = map(b.F64(at + 16 + 16 * size_t(k)), b.F64(at + 24 + 16 * size_t(k)));
            poly->m_points.Add(CPoint(SaturatedDifference(p.x, first.x), SaturatedDifference(p.y, first.y)));
        }
        c.AddObject(obj);
    });
    // Two mapped corners of four doubles at the record's start; false when one is not finite.
    auto corners = [&](size_t at, CPoint& p, CPoint& q) {
        const double x1 = b.F64(at), y1 = b.F64(at + 8), x2 = b.F64(at + 16), y2 = b.F64(at + 24);
        if (!Finite({x1, y1, x2, y2})) return false;
        p = map(x1, y1), q = map(x2, y2);
        return true;
    };
    // The unnamed pointer only lets the compiler deduce T and is never dereferenced. Width and
    // height are signed differences of the mapped corners.
    auto boxes = [&]<class T>(int index, int fill, T*) {
        section(index, 32, [&](size_t at) {
            CPoint p, q;
            if (!corners(at, p, q)) return;
            auto* o = new T;
            Stamp(o, p, fill);
            o->m_nWidth = SaturatedDifference(q.x, p.x);
            o->m_nHeight = SaturatedDifference(q.y, p.y);
            c.AddObject(o);
        });
    };
    boxes(1, -2, static_cast<CAnnCircle*>(nullptr));
    boxes(2, -2, static_cast<CAnnRect*>(nullptr));
    boxes(3, 3, static_cast<CAnnRect*>(nullptr));
    // Only the first 32 bytes of each 64-byte record are used.
    section(4, 64, [&](size_t at) {
        CPoint p, q;
        if (!corners(at, p, q)) return;
        auto* o = new CAnnLine;
        Stamp(o, p, -2);
        o->m_nDx = SaturatedDifference(q.x, p.x);
        o->m_nDy = SaturatedDifference(q.y, p.y);
        c.AddObject(o);
    });
    section(5, 210, [&](size_t at) {
        CPoint pb, pa; // corners B and A
        if (!corners(at, pb, pa)) return;
        auto* o = new CAnnText;
        Stamp(o, pb, -2);
        o->m_strText = b.Text(at + 32, 128);
        int lines = 1;
        for (char ch : o->m_strText.str())
            if (ch == '\r') ++lines;
        // Box height in points, shared among the lines with a line spacing of 1.15. A box of
        // 254000 units with two lines gives 72 / 2 / 1.15, cut to 31. The negative divisor makes
        // the size positive when corner A has the smaller mapped y.
        o->m_nSize = Saturate((double(pa.y) - double(pb.y)) / -254000.0 * 72.0 / lines / 1.15);
        o->m_logFont.lfHeight = b.I16(at + 160);
        const std::string face = b.Text(at + 178, 32).ToAnsi();
        std::strncpy(o->m_logFont.lfFaceName, face.c_str(), sizeof o->m_logFont.lfFaceName - 1);
        o->m_pFont = new CFont();
        o->m_pFont->CreateFontIndirect(&o->m_logFont);
        c.AddObject(o);
    });

    // The overlay transform of the current document's drawing.
    c.m_dRtvFactor = frame.kind == CRtvFrame::Drawing ? frame.factor : 0;
    c.m_dRtvX = frame.kind == CRtvFrame::Drawing ? frame.minX : 0;
    c.m_dRtvY = frame.kind == CRtvFrame::Drawing ? frame.minY : 0;
    return TRUE;
}
