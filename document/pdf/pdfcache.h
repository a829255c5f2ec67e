// The recency list of a PDF reader's cached page rasters: page numbers, most
// recently used first, with a capacity. The rasters and their resolutions live
// in the reader's two maps, which the list keeps in step.
#pragma once

#include <list>
#include <map>

#include "wintypes.h"

class CTRaster;

class CTPdfPageCache {
public:
    CTPdfPageCache(std::map<int, CTRaster*>& rasters, std::map<int, double>& resolutions, int capacity = 1);
    CTPdfPageCache(const CTPdfPageCache&) = delete;
    CTPdfPageCache& operator=(const CTPdfPageCache&) = delete;

    // Puts page at the head; the map entries are set when raster is not null.
    void Add(int page, CTRaster* raster, double resolution);
    void MoveToFront(int page);
    // When the list holds capacity or more pages, removes the oldest.
    void MakeRoom();
    // Removes the page's list entry, deletes its raster and drops its resolution.
    void Remove(int page);
    // Removes the oldest pages until at most n remain.
    void SetCapacity(int n);

    BOOL Contains(int page) const;
    int GetCapacity() const { return m_nCapacity; }
    int GetCount() const { return static_cast<int>(m_pages.size()); }

private:
    std::list<int> m_pages;
    std::map<int, CTRaster*>& m_rasters;
    std::map<int, double>& m_resolutions;
    int m_nCapacity;
};
