// CRasterCache: reduced copies of a 1-bit raster page that make a strongly
// reduced paint (the whole scan in a window) cost about one window of work
// instead of one pass over the page.
//
// Each level holds the ink counts of blocks of f x f page pixels (f = 2, 4,
// 8, ... 128), made by the raster's own greying scaler (RasterInkCounts) or,
// when the level one step finer is there, by adding its counts two by two. A
// paint sums the counts under each device pixel, weighting the blocks cut by
// the pixel's border by the part they share, and shades the pixel with the
// scaler's own shades for the paint's reduction, so that the picture keeps
// the scaler's grey levels.
//
// The levels go when the raster's change stamp moves (any change of pixels,
// palette, page or size), when another page or raster is painted and on
// Reset; a changed rectangle (DropChanged) drops the blocks under it, which
// are counted again from the page at the next paint.
#pragma once

#include <cstdint>
#include <vector>

#include "afxwin.h"

class CTRaster;

class CRasterCache {
public:
    // The smallest reduction (page pixels per device pixel on each axis)
    // painted from a level; below it the scaler reads the page itself.
    static constexpr int kMinReduction = 4;
    static constexpr int kMaxFactor = 128;

    // Paints the page pixels src (right and bottom exclusive) of the raster's
    // current page into dst of dc. FALSE (nothing painted) when the cache does
    // not serve this paint: not a 1-bit page, a drawing DC lent out, printing,
    // an enlargement or a reduction under kMinReduction, or no memory. With
    // a part (device rectangle) only the pixels of dst inside it are painted,
    // each as the paint of the whole of src into dst has it.
    BOOL Paint(CTRaster* raster, CDC* dc, const CRect& dst, const CRect& src, const CRect* part = nullptr);
    // Drops every level.
    void Reset();
    // A changed area of the page (pixels, right and bottom exclusive): the
    // blocks under it are counted again at the next paint.
    void DropChanged(const CRect& pixels);

    // The block size of each level held, finest first.
    std::vector<int> GetLevelFactors() const;
    // How many levels were made since the cache was created (each made from
    // the page or from a finer level).
    int GetBuildCount() const { return m_nBuilds; }

private:
    struct Level {
        int factor = 0;
        int width = 0, height = 0;
        std::vector<uint16_t> counts;
    };
    // The level of the block size, made when it is not there; null without memory.
    const Level* GetLevel(CTRaster* raster, int factor);
    // Drops the levels when they were made of another page or state.
    void Check(CTRaster* raster);
    // Counts the blocks under the changed rectangles again.
    void Refresh(CTRaster* raster);

    std::vector<Level> m_levels;   // finest first
    std::vector<CRect> m_changed;  // page pixels
    const void* m_pPage = nullptr;
    unsigned long long m_nStamp = 0;
    int m_nBuilds = 0;
};
