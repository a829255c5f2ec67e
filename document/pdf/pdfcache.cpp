/*
 * Keeps page numbers in order of use and frees the rasters of pages that drop out. Pages enter at
 * the front and leave from the back through Remove, which clears list and maps together. Add does
 * not look at the capacity, so MakeRoom has to run before it.
 */
#include "document/pdf/pdfcache.h"

#include <algorithm>

#include "raster/traster.h"

CTPdfPageCache::CTPdfPageCache(std::map<int, CTRaster*>& rasters, std::map<int, double>& resolutions, int capacity)
    : m_rasters(rasters), m_resolutions(resolutions), m_nCapacity(capacity) {}

void CTPdfPageCache::Add(int page, CTRaster* raster, double resolution) {
    m_pages.remove(page);
    m_pages.push_front(page);
    if (raster) {
        auto it = m_rasters.find(page);
        // Adding the raster already held must not free it; a different one replaces and deletes
        // the old.
        if (it != m_rasters.end() && it->second != raster) delete it->second;
        m_rasters[page] = raster;
        m_resolutions[page] = resolution;
    }
}

void CTPdfPageCache::MoveToFront(int page) {
    auto it = std::find(m_pages.begin(), m_pages.end(), page);
    if (it == m_pages.end()) return;
    m_pages.splice(m_pages.begin(), m_pages, it);
}

void CTPdfPageCache::MakeRoom() {
    // One page goes per call: at capacity 3, three pages become two.
    if (!m_pages.empty() && GetCount() >= m_nCapacity) Remove(m_pages.back());
}

void CTPdfPageCache::Remove(int page) {
    m_pages.remove(page);
    auto it = m_rasters.find(page);
    if (it != m_rasters.end()) {
        delete it->second;
        m_rasters.erase(it);
    }
    m_resolutions.erase(page);
}

void CTPdfPageCache::SetCapacity(int n) {
    m_nCapacity = n;
    while (!m_pages.empty() && GetCount() > std::max(n, 0)) Remove(m_pages.back());
}

BOOL CTPdfPageCache::Contains(int page) const {
    return std::find(m_pages.begin(), m_pages.end(), page) != m_pages.end();
}
