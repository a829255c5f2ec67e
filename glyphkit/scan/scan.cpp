/*
 * Picks a segmentation algorithm and forwards scans to it. Each constructor resolves the number
 * first and builds a raster only for a valid one, then hands it to the scanner. With an invalid
 * number the scanner stays null and Scan returns null.
 */
#include "glyphkit/scan/scan.h"

#include "platform/gdi/dc.h"
#include "glyphkit/config/glyphres.h"
#include "glyphkit/scan/scanner.h"
#include "glyphkit/scan/workraster.h"

namespace {

// Takes over the raster: the scanner owns it, or it is deleted here when no scanner matches.
CScanner* MakeScanner(int algorithm, glyphkit::CRaster* raster) {
    switch (algorithm) {
        case 0: return new CFirstScanner(raster);
        case 1: return new CSecondScanner(raster);
        case 2: return new CThirdScanner(raster);
        default: delete raster; return nullptr;
    }
}

}  // namespace

int CScan::ChooseAlgorithm(int algorithm) {
    CDLLResources scope;
    const int profile = scope.GetProfileInt(GLYPH_PROFILE_SECTION, GLYPH_PROFILE_SCAN_ALGORITHM, 0);
    // Only -1 defers to the profile, whose value must pass the same range check; a missing entry
    // gives 0.
    if (algorithm == -1) algorithm = profile;
    if (algorithm < 0 || algorithm > 2) {
        GlyphShowMessage(GLYPH_MSG_UNKNOWN_SCANNER);
        return -1;
    }
    return algorithm;
}

CScan::CScan(CBitmap& bitmap, CPalette& palette, int algorithm) {
    const int n = ChooseAlgorithm(algorithm);
    if (n >= 0) m_pScanner = MakeScanner(n, new glyphkit::CRaster(static_cast<HBITMAP>(bitmap), static_cast<HPALETTE>(palette)));
}

CScan::CScan(CString* imageFile, int algorithm) {
    const int n = ChooseAlgorithm(algorithm);
    // A null name is treated as an empty one.
    if (n >= 0) m_pScanner = MakeScanner(n, new glyphkit::CRaster(imageFile ? *imageFile : CString()));
}

CScan::CScan(BITMAPINFOHEADER* header, int algorithm) {
    const int n = ChooseAlgorithm(algorithm);
    if (n < 0) return;
    m_pScanner = MakeScanner(n, header ? new glyphkit::CRaster(*header) : new glyphkit::CRaster());
}

// Frees the scanner and its raster; pages already returned remain the caller's.
CScan::~CScan() { delete m_pScanner; }

CSegmentedPage* CScan::Scan(int maxHeight, int minHeight, int keepSingle, int (*progress)(void*, int), void* user) {
    return m_pScanner ? m_pScanner->Scan(maxHeight, minHeight, keepSingle, progress, user) : nullptr;
}
