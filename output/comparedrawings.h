// The comparison of two drawings rendered into 1-bit rasters of one size:
// pixel by pixel into unchanged (ink in both), deleted (only in the
// original) and added (only in the revision), each class a tinted picture
// in the new database, with the legend that names them.
#pragma once

#include "afxstr.h"
#include "wintypes.h"

class CDC;
class CTRaster;
struct CDocPackage;

// The title of the result document before its number.
constexpr const char kCompareResultTitle[] = "## Compare result ##";
constexpr const char kManualAdjustmentTitle[] = "## Manual adjustment ##";
// Entity flags of the pictures: never hit, bitmap records only, tinted.
constexpr DWORD kComparePictureFlags = 0x91;
// The legend's corner before scaling, world units.
constexpr int kCompareLegendAt = 100000;
// The legend's scale for a comparison of w x h pixels: three times the longer
// side in metres at 300 dpi.
double CompareLegendScale(int w, int h);

class CQZVdb;
// A new empty database of one page of w x h pixels at dpi (world units).
CQZVdb* NewComparisonDatabase(int w, int h, int dpi);

class CEntityWmf;
// A picture of the metafile at (x, y) of the database, in the colour, its
// flags ORed with flags, on page 0; the database takes it over.
CEntityWmf* AddComparePicture(CQZVdb* vdb, HENHMETAFILE emf, COLORREF color, DWORD flags, int x = 0, int y = 0);

// The result of comparing original with revision (both 1-bit, w x h pixels,
// aligned): a new database holding, on page 0, the unchanged picture in
// RGB(32, 32, 32), the deleted in red, the added in blue and the legend
// (measured on the context, null: a screen context), a header-only raster
// of w x h at dpi and the result title. Both rasters are changed: the
// original then holds the deleted ink, the revision the added; the caller
// keeps and deletes them. Null when a raster is missing, not 1-bit or of
// another size.
CDocPackage* CompareDrawings(CTRaster* original, CTRaster* revision, int w, int h, int dpi, CDC* measure);
