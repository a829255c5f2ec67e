// CScan: glyphkit's entry to page segmentation. Create it over a 1-bit image
// and an algorithm number (0 baseline, 1 column bands, 2 density rows; -1
// takes "Scanner algorithm" of the profile section "Glyph kit"), call Scan
// once or more, and delete it. Each Scan returns a new CSegmentedPage that
// the caller owns, or null: stopped by the callback (algorithm 0), or no
// scanner. An unknown algorithm is reported through the host's message sink
// and leaves CScan without a scanner.
#pragma once

#include "afx.h"
#include "glyphkit/glyphkit_api.h"
#include "glyphkit/net/rbfcores.h"  // GLYPH_PROGRESS
#include "glyphkit/page/segpage.h"
#include "wintypes.h"

class CBitmap;
class CPalette;
class CScanner;

class GLYPHKIT_API CScan : public CObject {
public:
    // A 1-bit device-dependent bitmap with its palette.
    CScan(CBitmap& bitmap, CPalette& palette, int algorithm);
    // A 1-bit TIFF file; it is read here, so the caller may delete it as soon
    // as the constructor returns. A file that cannot be read gives empty pages.
    CScan(CString* imageFile, int algorithm);
    // A blank (white) image of the header's size, depth and resolution.
    CScan(BITMAPINFOHEADER* header, int algorithm);
    ~CScan() override;

    // maxHeight, minHeight: pixels; keepSingle: keep one-character words
    // (algorithm 0). progress(user, percent) returning 0 stops algorithm 0.
    CSegmentedPage* Scan(int maxHeight, int minHeight, int keepSingle, int (*progress)(void*, int), void* user);

private:
    // The algorithm to use (-1 resolved through the profile), or -1 after the
    // unknown-algorithm message.
    static int ChooseAlgorithm(int algorithm);

    CScanner* m_pScanner = nullptr;
};

#define GLYPH_MSG_UNKNOWN_SCANNER "Error: Trying to use an algorithm that doesn't exist for character segmentation!"
