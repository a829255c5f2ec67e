// CVdbIndex: the spatial index of a vector database. It keeps the entities in
// list order with their bounds and files them in a grid of square cells over
// their extent, so that drawing a part of the drawing visits the entities near
// that part only. It describes the database as it was when built: the
// database's change stamp, the entity count, the first and last entity and
// the pixel size (within a hundredth) tell whether it still does
// (CQZVdb::NoteChange).
#pragma once

#include <cstdint>
#include <vector>

#include "afx.h"
#include "wintypes.h"

class CEntity;
class CQZVdb;

class CVdbIndex {
public:
    bool IsCurrentFor(const CQZVdb& vdb) const;
    // Reads every entity's bounds (GetBoundRect without margin).
    void Build(const CQZVdb& vdb);
    // The entities whose indexed bounds meet the rectangle (edges count), in
    // list order.
    void Query(const RECT& area, std::vector<CEntity*>& out);
    size_t GetCount() const { return m_items.size(); }
    // The union of the indexed bounds (empty without entities).
    const RECT& GetExtent() const { return m_extent; }

private:
    struct Item {
        CEntity* entity;
        RECT bounds;
    };
    static bool Meets(const RECT& a, const RECT& b) {
        return !(a.left > b.right || a.right < b.left || a.top > b.bottom || a.bottom < b.top);
    }
    // The cell column or row of a world coordinate, kept in the grid.
    int Column(long long x) const;
    int Row(long long y) const;

    std::vector<Item> m_items;            // list order
    std::vector<uint32_t> m_cellStart;    // m_nColumns * m_nRows + 1 offsets into m_cellItems
    std::vector<uint32_t> m_cellItems;    // item numbers, ascending within a cell
    std::vector<uint32_t> m_wide;         // items over too many cells, visited by every query
    std::vector<uint32_t> m_seen;         // per item: the query that took it last
    uint32_t m_nQuery = 0;
    long long m_x0 = 0, m_y0 = 0, m_nCell = 1;
    int m_nColumns = 0, m_nRows = 0;
    RECT m_extent{0, 0, 0, 0};
    // What the index was built from.
    unsigned m_nStamp = 0;
    int m_nUnitsPerPixel = 0;
    INT_PTR m_nCount = -1;
    const CObject* m_pFirst = nullptr;
    const CObject* m_pLast = nullptr;
};
