// Regions: sets of pixels held as y-x banded rectangles.
//
// A region is a list of rectangles sorted by top, then left. Rectangles of one
// band share top and bottom, do not overlap and do not touch; bands do not
// overlap, and two touching bands never have the same spans (they are merged).
// That form is unique, so two regions are equal exactly when their lists are.
//
// Polygons are scan converted by pixel centres: pixel (x, y) belongs to the
// region when its centre (x + 0.5, y + 0.5) lies inside, where a centre on a
// left or top edge is inside and one on a right or bottom edge is outside.
// Rounded rectangles and ellipses cover the shape inscribed in
// (left, top, right - 1, bottom - 1), so CreateRoundRectRgn(0, 0, w + 1, w + 1,
// ...) makes a dot of w pixels.
#pragma once

#include <vector>

#include "platform/gdi/gdiobj.h"

// Region types returned by the region functions.
#define ERROR 0
#define NULLREGION 1
#define SIMPLEREGION 2
#define COMPLEXREGION 3
#define RGN_ERROR ERROR

// CombineRgn modes.
#define RGN_AND 1
#define RGN_OR 2
#define RGN_XOR 3
#define RGN_DIFF 4
#define RGN_COPY 5

// Polygon fill modes.
#define ALTERNATE 1
#define WINDING 2

#define RDH_RECTANGLES 1

struct RGNDATAHEADER {
    DWORD dwSize;    // 32
    DWORD iType;     // RDH_RECTANGLES
    DWORD nCount;    // number of rectangles
    DWORD nRgnSize;  // bytes of rectangles
    RECT rcBound;
};
struct RGNDATA {
    RGNDATAHEADER rdh;
    char Buffer[1];  // nCount RECTs
};
using LPRGNDATA = RGNDATA*;
static_assert(sizeof(RGNDATAHEADER) == 32);

struct XFORM {
    FLOAT eM11, eM12, eM21, eM22, eDx, eDy;
};

namespace morvalen::gdi {

// Polygons, rounded rectangles and ellipses taller than this many rows are
// refused (the region would need a band per row).
constexpr LONG kMaxPolygonRows = 1 << 21;
// Unsorted rectangle lists whose union would cost more than this many span
// visits, or give more rectangles than kMaxRects, are refused.
constexpr uint64_t kMaxUnionWork = uint64_t(1) << 24;
constexpr size_t kMaxRects = size_t(1) << 22;

class Region : public GdiObject {
public:
    Region() : GdiObject(OBJ_REGION) {}

    const std::vector<RECT>& Rects() const { return rects_; }
    // Bounding box; (0, 0, 0, 0) when empty.
    RECT Box() const;
    int Kind() const;  // NULLREGION, SIMPLEREGION or COMPLEXREGION
    bool Contains(LONG x, LONG y) const;
    bool Intersects(const RECT& r) const;

    void SetEmpty() { rects_.clear(); }
    void SetRect(LONG l, LONG t, LONG r, LONG b);
    // Scan conversions; false (region unchanged) when the shape is refused.
    bool SetPolygon(const POINT* pts, int count, int mode);
    bool SetRoundRect(LONG l, LONG t, LONG r, LONG b, LONG w, LONG h);
    // Any rectangles, in any order and overlapping: their union.
    bool SetRects(const RECT* rects, size_t count);
    void SetBanded(std::vector<RECT> rects) { rects_ = std::move(rects); }
    // Sets this region to a op b (RGN_AND .. RGN_COPY); this may be a or b.
    bool Combine(const Region& a, const Region* b, int mode);
    // false (unchanged) when a coordinate would leave the 32-bit range.
    bool Offset(LONG dx, LONG dy);

    // Checks the banded form; used for data taken from outside.
    static bool IsBanded(const RECT* rects, size_t count);

private:
    std::vector<RECT> rects_;
};

Region* RegionFromHandle(HRGN h);

// Whether (x, y) is inside the polygon under the given fill mode, by the same
// scan rule as CreatePolygonRgn but for one row only (no row limit).
bool PointInPolygonRow(const POINT* pts, int count, int mode, LONG x, LONG y);

}  // namespace morvalen::gdi

HRGN CreateRectRgn(int left, int top, int right, int bottom);
HRGN CreateRectRgnIndirect(const RECT* rect);
HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int width, int height);
HRGN CreateEllipticRgn(int left, int top, int right, int bottom);
HRGN CreateEllipticRgnIndirect(const RECT* rect);
HRGN CreatePolygonRgn(const POINT* points, int count, int mode);
BOOL SetRectRgn(HRGN rgn, int left, int top, int right, int bottom);
int CombineRgn(HRGN dest, HRGN src1, HRGN src2, int mode);
int OffsetRgn(HRGN rgn, int dx, int dy);
int GetRgnBox(HRGN rgn, LPRECT rect);
BOOL PtInRegion(HRGN rgn, int x, int y);
BOOL RectInRegion(HRGN rgn, const RECT* rect);
BOOL EqualRgn(HRGN a, HRGN b);
// Bytes needed when data is null; dwCount when it was large enough; 0 otherwise.
DWORD GetRegionData(HRGN rgn, DWORD dwCount, LPRGNDATA data);
// Region from RGNDATA of dwCount bytes. The header and counts are checked
// against dwCount; rectangles in any order are accepted. A transform may only
// scale and move.
HRGN ExtCreateRegion(const XFORM* xform, DWORD dwCount, const RGNDATA* data);
