// The sheet grid of a print at a fixed scale: the print area cut into tiles
// of one sheet each, the file names of sheets printed to raster files, and
// the texts and scale bar of the paper head.
#pragma once

#include <ctime>
#include <vector>

#include "afxstr.h"
#include "view/printsettings.h"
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

// The paper head's scale: "No fixed scale." when fitted (or a side not above
// 0), else "Scale: a : b" with the smaller side 1, in millimetres with at
// most two decimals and no unit.
CString PaperHeadScaleText(double numerator, double denominator, BOOL fit);
// The time and long date of the paper head ("14:05:09 Thursday, 17 December 2026").
CString PaperHeadDateText(const std::tm& local);
// The head's text by its switches: title, then " " and the scale; a line
// break before the head text or date; the head text; "  -  " and the date.
// denominator is the print scale's times the document's page scale.
CString PaperHeadText(const CPrintSettings& settings, const CString& title, double denominator,
                      const CString& dateText);
// Whether the paper head is printed: its switch and at least one item.
BOOL PaperHeadShown(const CPrintSettings& settings);
// The length (mm) a scale bar shows when 50 mm of paper show h mm: the first
// step not above h of 200000, 199900 ... 100, 90 ... 10, 9 ... 1, 0.9 ... 0.1,
// 0.09 ... 0.02; 0 (no bar) below 0.02.
double ScaleBarLength(double h);
