// The spatial index of a vector database.
#include "vector/vdbindex.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "vector/entity.h"
#include "vector/vdb.h"

namespace {
// An entity filed in more cells than this goes to the list every query visits.
constexpr long long kMaxCellsPerItem = 64;
}  // namespace

// Compares the snapshot Build took without reading a single bound, so it is cheap enough to run on
// each drawing. A database without a list never matches.
bool CVdbIndex::IsCurrentFor(const CQZVdb& vdb) const {
    const CObList* list = vdb.GetEntityList();
    if (!list) return false;
    // Bounds that take pixels (grips) follow the pixel size; the pixel size
    // a pan step rounds differently is the same here (the drawing asks for
    // a margin of pixels more).
    const long long upp = vdb.m_nUnitsPerPixel;
    // The stored pixel size may differ by a hundredth: at 250 units a difference of 2 passes (200
    // <= 250) and 3 fails (300 > 250). Below 100 units the sizes must be equal.
    return m_nCount == list->GetCount() && m_nStamp == vdb.m_nChangeStamp &&
           std::abs(upp - m_nUnitsPerPixel) * 100 <= upp &&
           m_pFirst == (list->IsEmpty() ? nullptr : list->GetHead()) &&
           m_pLast == (list->IsEmpty() ? nullptr : list->GetTail());
}

// Coordinates outside the extent land in the edge column, so callers can pass any rectangle. Needs
// at least one column, which Build guarantees.
int CVdbIndex::Column(long long x) const {
    return static_cast<int>(std::clamp<long long>((x - m_x0) / m_nCell, 0, m_nColumns - 1));
}
int CVdbIndex::Row(long long y) const {
    return static_cast<int>(std::clamp<long long>((y - m_y0) / m_nCell, 0, m_nRows - 1));
}

void CVdbIndex::Build(const CQZVdb& vdb) {
    const CObList* list = vdb.GetEntityList();
    m_items.clear();
    m_cellItems.clear();
    m_wide.clear();
    // An index never built holds -1 here, which no list count equals; an empty list gives 0 and
    // can be current.
    m_nCount = list ? list->GetCount() : 0;
    m_nStamp = vdb.m_nChangeStamp;
    m_nUnitsPerPixel = vdb.m_nUnitsPerPixel;
    m_pFirst = list && !list->IsEmpty() ? list->GetHead() : nullptr;
    m_pLast = list && !list->IsEmpty() ? list->GetTail() : nullptr;
    if (list) m_items.reserve(static_cast<size_t>(list->GetCount()));
    bool any = false;
    for (POSITION pos = list ? list->GetHeadPosition() : nullptr; pos;) {
        auto* e = static_cast<CEntity*>(list->GetNext(pos));
        // Null list entries get no item, so m_items can be shorter than m_nCount. The currency
        // test therefore uses the list's count.
        if (!e) continue;
        Item it{e, {}};
        e->GetBoundRect(&it.bounds, 0);
        // The first bounds replace the old extent; otherwise the union would still include the
        // previous build.
        if (!any) m_extent = it.bounds;
        any = true;
        m_extent.left = std::min(m_extent.left, it.bounds.left);
        m_extent.top = std::min(m_extent.top, it.bounds.top);
        m_extent.right = std::max(m_extent.right, it.bounds.right);
        m_extent.bottom = std::max(m_extent.bottom, it.bounds.bottom);
        m_items.push_back(it);
    }
    // Query numbers start at 1, so 0 marks an item no query has taken yet.
    m_seen.assign(m_items.size(), 0);
    m_nQuery = 0;
    // About two entities a cell, the cells square.
    const long long w = static_cast<long long>(m_extent.right) - m_extent.left + 1;
    const long long h = static_cast<long long>(m_extent.bottom) - m_extent.top + 1;
    const double cells = std::clamp<double>(static_cast<double>(m_items.size()) / 2, 1, 1 << 20);
    // The side is the root of the area per cell. An extent of 1000 by 500 with 100 items wants 50
    // cells: sqrt(500000 / 50) = 100, which makes 10 columns and 5 rows.
    m_nCell = std::max<long long>(1, static_cast<long long>(std::ceil(std::sqrt(static_cast<double>(w) * h / cells))));
    m_x0 = m_extent.left;
    m_y0 = m_extent.top;
    m_nColumns = static_cast<int>(std::clamp<long long>((w + m_nCell - 1) / m_nCell, 1, 1 << 20));
    m_nRows = static_cast<int>(std::clamp<long long>((h + m_nCell - 1) / m_nCell, 1, 1 << 20));
    const size_t cellCount = static_cast<size_t>(m_nColumns) * static_cast<size_t>(m_nRows);
    // Two passes: the count of each cell, then the items into their places.
    std::vector<uint32_t> fill(cellCount + 1, 0);
    std::vector<char> wide(m_items.size(), 0);
    for (size_t i = 0; i < m_items.size(); ++i) {
        const RECT& r = m_items[i].bounds;
        const int c0 = Column(r.left), c1 = Column(r.right), r0 = Row(r.top), r1 = Row(r.bottom);
        if (static_cast<long long>(c1 - c0 + 1) * (r1 - r0 + 1) > kMaxCellsPerItem) {
            wide[i] = 1;
            m_wide.push_back(static_cast<uint32_t>(i));
            continue;
        }
        // Each count goes one slot to the right, so that the running sum below turns slot c into
        // the start of cell c: counts 2, 0, 3 are stored as 0, 2, 0, 3 and become 0, 2, 2, 5.
        for (int y = r0; y <= r1; ++y)
            for (int x = c0; x <= c1; ++x) ++fill[static_cast<size_t>(y) * m_nColumns + x + 1];
    }
    for (size_t c = 0; c < cellCount; ++c) fill[c + 1] += fill[c];
    // Copied before the second pass, which moves the offsets in fill forward as it writes.
    m_cellStart = fill;
    m_cellItems.resize(fill[cellCount]);
    for (size_t i = 0; i < m_items.size(); ++i) {
        if (wide[i]) continue;
        const RECT& r = m_items[i].bounds;
        const int c0 = Column(r.left), c1 = Column(r.right), r0 = Row(r.top), r1 = Row(r.bottom);
        for (int y = r0; y <= r1; ++y)
            for (int x = c0; x <= c1; ++x) m_cellItems[fill[static_cast<size_t>(y) * m_nColumns + x]++] = static_cast<uint32_t>(i);
    }
}

void CVdbIndex::Query(const RECT& area, std::vector<CEntity*>& out) {
    out.clear();
    if (m_items.empty() || !Meets(area, m_extent)) return;
    const int c0 = Column(area.left), c1 = Column(area.right), r0 = Row(area.top), r1 = Row(area.bottom);
    const long long cells = static_cast<long long>(c1 - c0 + 1) * (r1 - r0 + 1);
    // Over much of the grid the list itself is the quicker walk.
    if (cells * 4 >= static_cast<long long>(m_nColumns) * m_nRows) {
        for (const Item& it : m_items)
            if (Meets(it.bounds, area)) out.push_back(it.entity);
        return;
    }
    // A new number makes the old marks stale without clearing them. When the counter wraps to 0
    // the marks are cleared, or old ones could match again.
    if (++m_nQuery == 0) {
        std::fill(m_seen.begin(), m_seen.end(), 0);
        m_nQuery = 1;
    }
    std::vector<uint32_t> found;
    // An item filed in several cells is tested once, since it is marked even when its bounds miss
    // the area.
    auto take = [&](uint32_t i) {
        if (m_seen[i] == m_nQuery) return;
        m_seen[i] = m_nQuery;
        if (Meets(m_items[i].bounds, area)) found.push_back(i);
    };
    for (int y = r0; y <= r1; ++y)
        for (int x = c0; x <= c1; ++x) {
            const size_t c = static_cast<size_t>(y) * m_nColumns + x;
            for (uint32_t k = m_cellStart[c]; k < m_cellStart[c + 1]; ++k) take(m_cellItems[k]);
        }
    for (uint32_t i : m_wide) take(i);
    // Cells yield items in grid order; sorting the item numbers restores list order, which decides
    // what is drawn on top.
    std::sort(found.begin(), found.end());
    out.reserve(found.size());
    for (uint32_t i : found) out.push_back(m_items[i].entity);
}
