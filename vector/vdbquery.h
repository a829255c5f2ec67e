// Read-side services of a vector database: the entity under the cursor,
// selection by rectangle, the polyline enclosing an area, the extent,
// drawing, the pixel size, and hiding everything but a chosen set.
// Selections are new entity sets owned by the caller; an empty result is null.
#pragma once

#include <algorithm>
#include <climits>
#include <vector>

#include "afx.h"
#include "wintypes.h"

class CEntitySet;
class CEntityPolyline;
class CQZVdb;
class CTGraph;

// The nearest entity (ties go to the later, drawn on top); flags as
// CEntity::IsSelectable takes them.
CEntitySet* VdbHitTest(CQZVdb* vdb, int x, int y, int tolerance, CTGraph* pGraph, int flags);
// Every entity lying wholly inside the rectangle.
CEntitySet* VdbSelectInRect(CQZVdb* vdb, const RECT& rect, int flags);
// The first visible polyline whose outline encloses the polygon.
CEntityPolyline* VdbFindEnclosingPolyline(CQZVdb* vdb, const CArray<CPoint, CPoint>& points);
// The extent, recomputed from the entities when it is marked dirty.
CRect& VdbGetExtent(CQZVdb* vdb, int flags);
// Draws every entity whose bounds meet the clip rectangle, in list order:
// the entities near it come from the database's spatial index (made or
// brought up to date first), on the screen runs of plain lines of one layer go
// out as one stroke.
void VdbDraw(CQZVdb* vdb, CTGraph* pGraph, const RECT& clip, double factor);
void VdbSetPixelSize(CQZVdb* vdb, CTGraph* pGraph, double factor);
// hide TRUE: every visible entity outside the set moves to the hidden page
// -p - 10; hide FALSE: every hidden entity comes back.
void VdbHideOthers(CQZVdb* vdb, const CEntitySet* pKeep, BOOL hide);
// A page hidden as -p - 10, or a hidden one shown again (the same mapping);
// taken in 64 bits and kept in the int range, so pages from a damaged file
// near its ends cannot overflow.
inline int FlipPage(int page) {
    const long long flipped = -static_cast<long long>(page) - 10;
    return static_cast<int>(std::clamp<long long>(flipped, INT_MIN, INT_MAX));
}
// The page an entity really belongs to, also while it is hidden.
inline int RealPage(int page) { return page < 0 ? FlipPage(page) : page; }

// For the lifetime of the object every hidden entity of the database carries
// its real page, so that a writer stores real pages while others are hidden;
// the hidden pages come back when it ends (also when the writer throws).
class CVdbRealPages {
public:
    explicit CVdbRealPages(CQZVdb* vdb);
    ~CVdbRealPages();
    CVdbRealPages(const CVdbRealPages&) = delete;
    CVdbRealPages& operator=(const CVdbRealPages&) = delete;

private:
    CObList* m_pList = nullptr;
    std::vector<POSITION> m_aHidden;
};
