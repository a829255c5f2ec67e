// The sheet grid of a print at a fixed scale: the print area cut into tiles
// of one sheet each, and the file names of sheets printed to raster files.
#pragma once

#include <vector>

#include "afxstr.h"
#include "wintypes.h"

struct CPrintTiles {
    CRect area;                    // world, grown so that the grid covers whole sheets centred
    long long columns = 1, rows = 1;
    long long Count() const { return columns * rows; }
    // The grid is this large only when the user agreed to print so many sheets.
    static constexpr long long kAskAbove = 100;
    // World rectangle of tile t (row by row).
    CRect Tile(long long t) const;
};

// The grid for the print area (world units) on sheets of the size in mm:
// fit (or a scale side not above 0, or an area without width or height)
// gives one fitted sheet; else numerator / denominator of the scale makes
// the area's size on paper, cut into whole sheets. Counted in 64 bits.
CPrintTiles ComputeTileGrid(const CRect& area, double sheetWidthMm, double sheetHeightMm, double numerator,
                            double denominator, BOOL fit);

// The files of pages printed to raster: the target itself for fewer than 2
// pages or one multi-page file, else folder + title + "_%03d" + extension
// per page (plan.tif: plan_001.tif, plan_002.tif ...).
std::vector<CString> RasterSheetFileNames(const CString& target, int pages, BOOL oneFile);
