// The steps the comparison command and the manual adjustment share: the
// pixel size of a world length at 300 dpi, the rendering of a document's
// first view into a 1-bit raster, the common drawing scale of two DWG
// drawings in model space (put back on every way out), and opening the
// comparison's result as a new document.
#pragma once

#include <memory>

#include "afxstr.h"
#include "atltypes.h"

class CDC;
class CQentXPDoc;
class CRaster;
class CTDwg;
class CTRaster;

constexpr int kCompareDpi = 300;
constexpr double kWorldPerInch = 254000.0;

// trunc(world / 254000 x 300 + 0.5).
int WorldToComparePixels(long long world);
// Whole inches at 300 dpi, at least one inch: 11.7 inches give 3300.
int WholeInchPixels(long long world);

// The DWG host of a document that holds one, else null.
CTDwg* DwgOfDocument(CQentXPDoc* doc);

// Both drawings at one drawing-to-document scale while it lives; the scales
// they had come back when it ends (also when a render fails). Without two
// DWG hosts it does nothing.
class CCompareDwgScales {
public:
    CCompareDwgScales(CQentXPDoc* original, CQentXPDoc* revision);
    ~CCompareDwgScales();
    CCompareDwgScales(const CCompareDwgScales&) = delete;
    CCompareDwgScales& operator=(const CCompareDwgScales&) = delete;
    BOOL IsActive() const { return m_pDwg[0] && m_pDwg[1]; }
    // Sets both current-layout scales to scale.
    void SetBoth(double scale);
    CTDwg* Dwg(int i) const { return m_pDwg[i]; }

private:
    CTDwg* m_pDwg[2] = {};
    double m_saved[2] = {};
    BOOL m_bChanged = FALSE;
};

// The document's first view drawn over world (empty: the whole drawing) into
// a new 1-bit raster of w x h at 300 dpi; null with the reason in *error.
CRaster* RenderFirstView(CQentXPDoc* doc, int w, int h, const CRect& world, CString* error);

// Whether the document is still open (one of the application's documents).
BOOL IsDocumentOpen(CQentXPDoc* doc);

struct CDocPackage;
// CompareDrawings with the legend measured on the main window's context.
CDocPackage* CompareOnMainWindow(CTRaster* original, CTRaster* revision, int w, int h, int dpi);

// Compares the two rasters (CompareDrawings) and opens the result: it
// becomes the pending package (an earlier one is deleted) and the
// application's New makes the document. Text is measured on the main
// window's context. FALSE when there is no result.
BOOL OpenComparisonResult(CTRaster* original, CTRaster* revision, int w, int h, int dpi);
