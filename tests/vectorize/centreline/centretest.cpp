/*
 * Gives the centre-line tests their drawing, tracing and record reading, and replaces the global
 * operator new and delete of the program it is linked into, so that allocations can be counted and
 * made to fail. A test paints ink into a raster, takes a factory set of settings and calls
 * TraceThrough, which runs the trace and cuts its memory file into records. PathOf turns a
 * record's step codes back into pixel positions. The failure countdown and the counter are
 * globals, so a test that arms them affects every later allocation until they are disarmed.
 */
#include "tests/vectorize/centreline/centretest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "common/tmemfile.h"
#include "raster/rasterclean.h"
#include "raster/rasterhost.h"
#include "tests/raster/cleantest.h"

namespace {
// Allocations left until one fails, counting that one; 0 means disarmed.
long g_failAfter = 0;
bool g_failOnce = false;
long g_allocations = 0;

void* Allocate(std::size_t n) {
    ++g_allocations;
    // Armed with 3, the countdown goes to 2, then 1, and the third request reaches 0 and throws.
    // Setting it back to 1 makes the next request fail as well, while 0 disarms it after this
    // single failure. Failed requests are counted too.
    if (g_failAfter > 0 && --g_failAfter == 0) {
        g_failAfter = g_failOnce ? 0 : 1;
        throw std::bad_alloc();
    }
    // malloc may return null for 0 bytes, which would pass for a lack of memory, so at least one
    // byte is requested.
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t n) { return Allocate(n); }
void* operator new[](std::size_t n) { return Allocate(n); }
// Goes through Allocate as well, so it is counted and can be made to fail, but reports the failure
// as null.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return Allocate(n);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t n, const std::nothrow_t& tag) noexcept { return operator new(n, tag); }
// Every form of delete calls free, because all memory from the operators above comes from malloc.
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

void FailAllocationsAfter(long n) {
    g_failAfter = n;
    g_failOnce = false;
}
void FailAllocationAt(long n) {
    g_failAfter = n;
    g_failOnce = true;
}
long AllocationCount() { return g_allocations; }
void ResetAllocationCount() { g_allocations = 0; }

std::vector<Record> Records(const CMemFile& f) {
    std::vector<Record> out;
    const BYTE* d = f.GetBuffer();
    const size_t n = size_t(f.GetLength());
    size_t pos = 0;
    // Each record has a header of four 32-bit values (type word, y, x and number of code bytes)
    // followed by its codes. A remainder too short for a header ends the loop and shows up in the
    // final check of pos.
    while (pos + 16 <= n) {
        int32_t h[4];
        std::memcpy(h, d + pos, 16);
        // The type byte, a centre-line's fine width (0 for outlines) and two
        // zero bytes.
        EXPECT_EQ(h[0] & ~0xFFFF, 0);
        if (!(h[0] & 0xF8)) {
            EXPECT_EQ(h[0] & 0xFF00, 0);
        }
        pos += 16;
        EXPECT_LE(pos + size_t(h[3]), n);
        // EXPECT_LE reports but does not stop, so this check keeps the copy below from reading
        // past the buffer.
        if (pos + size_t(h[3]) > n) break;
        // A first value of 0x0519 splits into type 0x19, which is half width 3 with low bits 1,
        // and fine width 5.
        out.push_back(Record{h[0] & 0xFF, h[1], h[2], std::vector<BYTE>(d + pos, d + pos + h[3]), (h[0] >> 8) & 0xFF});
        pos += size_t(h[3]);
    }
    EXPECT_EQ(pos, n);
    return out;
}

std::vector<Record> Centrelines(const std::vector<Record>& all) {
    std::vector<Record> out;
    for (const Record& r : all)
        if (r.Centreline()) out.push_back(r);
    return out;
}

// Codes 0 to 3 step one pixel right, up, left and down, with y growing upwards in the file. At
// height 200, a start at y = 100 is row 100 and code 1 leads to row 99. A record of n codes gives
// n + 1 points.
std::vector<PathPoint> PathOf(const Record& r, int u, int rasterHeight) {
    static const int dx[4] = {1, 0, -1, 0}, dy[4] = {0, 1, 0, -1};
    int x = r.x / u, y = r.y / u;
    std::vector<PathPoint> out{{double(x), double(rasterHeight - y)}};
    for (BYTE c : r.codes) {
        x += dx[c & 3];
        y += dy[c & 3];
        out.push_back({double(x), double(rasterHeight - y)});
    }
    return out;
}

namespace {
void SetRules(CVSettings& s, const char* const names[4], const int rules[4][3]) {
    for (int k = 0; k < 4; ++k) s.SetLayer(names[k], rules[k][0], rules[k][1], rules[k][2]);
}
void SetParams(CVSettings& s, const int p[14], int dpi) {
    // The order of this table is the order of the numbers in the p arrays of both sets; change
    // them together.
    int* fields[14] = {&s.details, &s.nois,   &s.lines,   &s.lwidth,   &s.segs,       &s.polarcbez, &s.laysep,
                       &s.penass,  &s.minpath, &s.minlink, &s.compdist, &s.angdiff, &s.widthadapt, &s.maxradie};
    for (int k = 0; k < 14; ++k) *fields[k] = p[k];
    s.dpi = dpi;
}
}  // namespace

CVSettings MorvalenSet(int dpi) {
    CVSettings s;
    s.name = "<Morvalen>";
    const int p[14] = {35, 2, 20, 12, 3, 0, 0, 0, 26, 26, 20, 25, 1, 100};
    SetParams(s, p, dpi);
    const char* const names[4] = {"Layer 1", "Layer 2", "Layer 3", "Layer 4"};
    const int rules[4][3] = {{0, 0, 0}, {45, 35, 255}, {80, 70, 65280}, {200, 100, 16711680}};
    SetRules(s, names, rules);
    return s;
}

CVSettings ContourSet(int dpi) {
    CVSettings s;
    s.name = "Contour";
    const int p[14] = {25, 2, 20, 12, 3, 2, 1, 0, 26, 10, 20, 25, 1, 100};
    SetParams(s, p, dpi);
    const char* const names[4] = {"Under", "1 meter", "5 meter", "Over"};
    const int rules[4][3] = {{0, 0, 0}, {45, 20, 16711680}, {80, 50, 255}, {200, 0, 0}};
    SetRules(s, names, rules);
    return s;
}

void StrokeLine(CTRaster& r, double x0, double y0, double x1, double y1, double width) {
    const CSize size = r.GetSize();
    const double dx = x1 - x0, dy = y1 - y0, l2 = dx * dx + dy * dy, half = width / 2;
    // Only the segment's bounding box, widened by half the width and one pixel, is visited.
    // Clamping it to the raster lets segments reach beyond the edges.
    const int left = std::max(0, int(std::floor(std::min(x0, x1) - half - 1)));
    const int right = std::min(int(size.cx), int(std::ceil(std::max(x0, x1) + half + 1)));
    const int top = std::max(0, int(std::floor(std::min(y0, y1) - half - 1)));
    const int bottom = std::min(int(size.cy), int(std::ceil(std::max(y0, y1) + half + 1)));
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) {
            const double px = x + 0.5, py = y + 0.5;
            // t is the pixel centre's position along the segment, 0 at the start and 1 at the end.
            // Skipping values outside that range cuts the ends square; a segment of length 0 has t
            // = 0 and becomes a disc.
            const double t = l2 > 0 ? ((px - x0) * dx + (py - y0) * dy) / l2 : 0;
            if (t < 0 || t > 1) continue;
            const double ex = x0 + t * dx - px, ey = y0 + t * dy - py;
            if (ex * ex + ey * ey <= half * half) SetInk(r, x, y, true);
        }
}

void StrokeCircle(CTRaster& r, double cx, double cy, double radius, double width) {
    const CSize size = r.GetSize();
    for (int y = 0; y < size.cy; ++y)
        for (int x = 0; x < size.cx; ++x) {
            // d is the distance from the circle line itself: radius 50 and width 3 ink the
            // distances 48.5 to 51.5 from the centre.
            const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy) - radius;
            if (std::fabs(d) <= width / 2) SetInk(r, x, y, true);
        }
}

namespace {
class ErrorHost : public IRasterHost {
public:
    // A later message replaces an earlier one, so the last error is what a test sees.
    void ShowError(const CString& text) override { error = text; }
    CString error;
};
}  // namespace

std::vector<Record> TraceThrough(CTRaster& r, CVSettings& set, CString* error, bool* traced) {
    ErrorHost host;
    ScopedRasterHost registered(&host);
    std::unique_ptr<CMemFile> f(RasterTrace(r, nullptr, &set));
    if (error) *error = host.error;
    // A failed trace and one without records both return an empty list; traced tells them apart.
    if (traced) *traced = f != nullptr;
    return f ? Records(*f) : std::vector<Record>{};
}
