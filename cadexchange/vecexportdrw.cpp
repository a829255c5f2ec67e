// The DRW writer.
#include "cadexchange/vecexportdrw.h"

#include <cmath>
#include <utility>

#include "cadexchange/pentable.h"
#include "raster/geometry.h"

namespace {

constexpr double kHalfPi = 1.57079632679489661923;

// Stores the low 16 bits, low byte first. Negative values keep their two's complement form: -2
// becomes FE FF.
void Put16(std::vector<uint8_t>& v, size_t at, int value) {
    v[at] = static_cast<uint8_t>(value & 0xFF);
    v[at + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}
void Put32(std::vector<uint8_t>& v, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) v[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}
std::vector<uint8_t> Bytes16(std::initializer_list<int> values) {
    std::vector<uint8_t> v(values.size() * 2);
    size_t at = 0;
    for (int x : values) Put16(v, at, x), at += 2;
    return v;
}
std::vector<uint8_t> Bytes32(uint32_t value) {
    std::vector<uint8_t> v(4);
    Put32(v, 0, value);
    return v;
}

} // namespace

// Builds a record as length, type and packed data. The length counts the data before packing, so
// it does not tell how many bytes follow in the file.
std::string EncodeDrwRecord(int type, const std::vector<uint8_t>& data) {
    std::string out;
    // Three bytes of length and type, and at most three for each data byte.
    out.reserve(3 + 3 * data.size());
    const size_t n = data.size();
    // Lengths under 255 take one byte. From 255 on, an FF mark and two bytes, low one first, are
    // written: 300 gives FF 2C 01.
    if (n < 255) {
        out += static_cast<char>(n);
    } else {
        out += static_cast<char>(0xFF);
        out += static_cast<char>(n & 0xFF);
        out += static_cast<char>((n >> 8) & 0xFF);
    }
    out += static_cast<char>(type);
    for (size_t i = 0; i < n;) {
        // A run stops at 255 because its count is one byte; 300 equal bytes become a run of 255
        // and one of 45.
        size_t run = 1;
        while (i + run < n && data[i + run] == data[i] && run < 255) ++run;
        const char b = static_cast<char>(data[i]);
        // A packed run costs three bytes, so shorter ones are written out as they are. Five zeros
        // become FF 05 00.
        if (run >= 3) {
            out += static_cast<char>(0xFF);
            out += static_cast<char>(run);
            out += b;
        } else {
            for (size_t k = 0; k < run; ++k) {
                // A plain FF would read as the start of a run, so it is written as a run of one:
                // FF 01 FF.
                if (data[i] == 0xFF) out += "\xFF\x01";
                out += b;
            }
        }
        i += run;
    }
    return out;
}

CVecExportDRW::CVecExportDRW() : m_pens(std::make_unique<CPenTable>(nullptr, "ProgramDefault", 1.0)) {}
CVecExportDRW::~CVecExportDRW() = default;

BOOL CVecExportDRW::Open(const CString& path, const CString& target) { return OpenFile(path, target); }

BOOL CVecExportDRW::WriteRecord(int type, const std::vector<uint8_t>& data) {
    // The length field has 16 bits, so a longer record could not be described.
    if (data.size() > 0xFFFF) return Fail("A DRW record holds at most 65535 bytes");
    return Put(EncodeDrwRecord(type, data));
}

BOOL CVecExportDRW::WriteHeader(int left, int top, int right, int bottom) {
    // The sheet is widened by 100 document units on each side, and its corner becomes the origin
    // that EndPolyline subtracts from the points.
    const CRect r(left - 100, top - 100, right + 100, bottom + 100);
    m_origin = CPoint(r.left, r.top);
    // 100000 document units make 200 sheet units, rounded to the nearest: a width of 2100000 gives
    // 4200. The subtraction is done in double so that far apart edges do not overflow int.
    const int width = MvTrunc((static_cast<double>(r.right) - r.left) / 100000 * 200 + 0.5);
    const int height = MvTrunc((static_cast<double>(r.bottom) - r.top) / 100000 * 200 + 0.5);
    if (width < 0 || width > 0xFFFF || height < 0 || height > 0xFFFF)
        return Fail("The drawing is larger than the 16-bit sheet of a DRW file (3.27 m)");
    WriteRecord(255, {2});
    WriteRecord(3, Bytes32(0x02020002));
    WriteRecord(33, Bytes16({2}));
    WriteRecord(1, Bytes32(0x00FFFFFF));
    WriteRecord(10, Bytes16({0}));
    WriteRecord(16, Bytes16({0}));
    WriteRecord(25, Bytes16({200}));
    WriteRecord(24, {4});
    WriteRecord(26, Bytes16({1, 10, 10, 1}));
    std::vector<uint8_t> sheet = Bytes16({width, height});
    // Only the first four of the record's twelve bytes carry the size; the rest stay zero.
    sheet.resize(12, 0);
    return WriteRecord(27, sheet);
}

BOOL CVecExportDRW::SetLayers(CMapWordToOb* layers) {
    m_layers.Set(layers);
    return !Failed();
}

BOOL CVecExportDRW::Close() {
    // The length is passed explicitly because the first byte is zero and would end a C string. The
    // two bytes form an empty record of type 254.
    Put("\x00\xFE", 2);
    return CloseFile();
}

// Scales an offset from the origin and cuts it towards zero. The result must fit a signed 16-bit
// field, as Put16 would silently keep only the low bits; the negated test rejects NaN too.
BOOL CVecExportDRW::ToDrw(double offset, int& out) {
    const double v = std::trunc(offset * kScale);
    if (!(v >= -32768 && v <= 32767))
        return Fail("A point lies more than 32767 DRW units (1.64 m) from the drawing's corner");
    out = static_cast<int>(v);
    return TRUE;
}

BOOL CVecExportDRW::Append(CPoint p) {
    if (Failed()) return FALSE;
    // Each point takes four bytes, so 16383 points fill 65532 bytes and still fit one record.
    if (m_points.size() >= kMaxPathPoints) return Fail("A DRW path holds at most 16383 points");
    m_points.push_back(p);
    // Control points count as well. A Bezier curve lies within the hull of its control points, so
    // the box surely encloses it, though perhaps loosely.
    m_bounds.left = std::min<LONG>(m_bounds.left, p.x);
    m_bounds.top = std::min<LONG>(m_bounds.top, p.y);
    m_bounds.right = std::max<LONG>(m_bounds.right, p.x);
    m_bounds.bottom = std::max<LONG>(m_bounds.bottom, p.y);
    return TRUE;
}

BOOL CVecExportDRW::BeginPolyline(BOOL closed, BOOL fill, const int*, COLORREF color, int layer) {
    m_bClosed = closed;
    m_bFill = fill;
    m_crColor = m_layers.Resolve(color, layer);
    // The box starts inside out, so the first point appended sets all four sides.
    m_bounds = CRect(2000000000, 2000000000, -2000000000, -2000000000);
    m_points.clear();
    m_bInPath = TRUE;
    return !Failed();
}

BOOL CVecExportDRW::EndPolyline() {
    m_bInPath = FALSE;
    // Segments leave their end in m_end, since the next one starts there. Adding it now completes
    // the list: n segments give 3n + 1 points.
    if (!Append(m_end)) return FALSE;
    std::vector<uint8_t> object(68, 0);
    object[0] = m_bClosed ? 24 : 23;
    object[1] = 128;
    int box[4];
    // The margin of 100 matches the one in WriteHeader, so a path that touches the drawing's left
    // edge gets a box that starts at 0.
    if (!ToDrw(static_cast<double>(m_bounds.left) - 100 - m_origin.x, box[0]) ||
        !ToDrw(static_cast<double>(m_bounds.top) - 100 - m_origin.y, box[1]) ||
        !ToDrw(static_cast<double>(m_bounds.right) + 100 - m_origin.x, box[2]) ||
        !ToDrw(static_cast<double>(m_bounds.bottom) + 100 - m_origin.y, box[3]))
        return FALSE;
    for (int i = 0; i < 4; ++i) Put16(object, 6 + 2 * static_cast<size_t>(i), box[i]);
    Put32(object, 20, m_crColor);
    object[34] = m_bFill ? 64 : 192;
    if (m_bFill) Put32(object, 35, m_crColor);
    Put16(object, 41, static_cast<int>(m_points.size()));
    Put32(object, 56, 0x00FFFFFF);
    // The pen width is set only for an unfilled path; for a filled one the field stays zero.
    if (!m_bFill) Put16(object, 60, MvTrunc(PenWidthForColor(m_crColor, *m_pens) * kScale));
    std::vector<uint8_t> points(m_points.size() * 4);
    for (size_t i = 0; i < m_points.size(); ++i) {
        int x = 0, y = 0;
        // The points are converted before anything is written, so one that is out of range leaves
        // neither of the two records in the file.
        if (!ToDrw(static_cast<double>(m_points[i].x) - m_origin.x, x) ||
            !ToDrw(static_cast<double>(m_points[i].y) - m_origin.y, y))
            return FALSE;
        Put16(points, 4 * i, x);
        Put16(points, 4 * i + 2, y);
    }
    m_points.clear();
    m_bClosed = m_bFill = FALSE;
    // The object record carries the point count and goes first; the point record is written only
    // if that succeeded.
    return WriteRecord(7, object) && WriteRecord(6, points);
}

BOOL CVecExportDRW::Line(int x1, int y1, int x2, int y2, COLORREF color, int layer) {
    const bool single = !m_bInPath;
    if (single) BeginPolyline(FALSE, FALSE, nullptr, color, layer);
    // Paths hold only cubic curves, so a line becomes one whose control points sit on its ends:
    // start, start, end, with the end itself kept in m_end. The chain stops at the first failure,
    // which the return below reports.
    Append(CPoint(x1, y1)) && Append(CPoint(x1, y1)) && Append(CPoint(x2, y2));
    m_end = CPoint(x2, y2);
    return single ? EndPolyline() : !Failed();
}

BOOL CVecExportDRW::Bezier(const POINT* p, COLORREF color, int layer) {
    const bool single = !m_bInPath;
    if (single) BeginPolyline(FALSE, FALSE, nullptr, color, layer);
    // The fourth point is not appended, as the next segment repeats it as its start.
    Append(p[0]) && Append(p[1]) && Append(p[2]);
    m_end = p[3];
    return single ? EndPolyline() : !Failed();
}

BOOL CVecExportDRW::Arc(int sx, int sy, int ex, int ey, int cx, int cy, int direction, COLORREF color, int layer) {
    // Read before BeginPolyline sets m_bInPath. The Bezier calls below then find an open path and
    // just add to it instead of each writing an object.
    const bool single = !m_bInPath;
    if (single) BeginPolyline(FALSE, FALSE, nullptr, color, layer);
    for (const BezierPiece& b : SplitArcToBeziers(CPoint(sx, sy), CPoint(ex, ey), CPoint(cx, cy), direction == 2)) {
        const POINT p[4] = {b[0], b[1], b[2], b[3]};
        Bezier(p, color, layer);
    }
    // The exact end replaces that of the last piece, so the next segment joins without a rounding
    // gap.
    m_end = CPoint(ex, ey);
    return single ? EndPolyline() : !Failed();
}

BOOL CVecExportDRW::Circle(int cx, int cy, int radius, BOOL fill, COLORREF color, int layer) {
    const CPoint c(cx, cy);
    // The circle is split at two opposite points because an arc whose start and end coincide does
    // not tell a full turn from none.
    const CPoint p1 = GetPolarPoint(c, kHalfPi, radius), p2 = GetPolarPoint(c, 3 * kHalfPi, radius);
    BeginPolyline(TRUE, fill, nullptr, color, layer);
    for (const auto& half : {std::pair(p1, p2), std::pair(p2, p1)})
        for (const BezierPiece& b : SplitArcToBeziers(half.first, half.second, c, true)) {
            const POINT p[4] = {b[0], b[1], b[2], b[3]};
            Bezier(p, color, layer);
        }
    // Ends the path exactly on its starting point.
    m_end = p1;
    return EndPolyline();
}
