// glyphkit::CRaster: the working raster of the scanners. A raster image
// (CTRaster) in the scanners' pixel form: 1 bit per pixel, rows most
// significant bit first, a 0 bit is ink and a 1 bit background. Images from a
// bitmap or a file are inverted once when the working raster is built, so the
// caller's ink arrives as 0 bits; a blank raster reads as background.
// Two row buffers serve row-wise work: A holds the row last read (ReadRow)
// and B is a work row to build an output row in (ClearWorkRow).
//
// It lives in namespace glyphkit: the document's raster class of the main
// program has the same name.
#pragma once

#include <vector>

#include "afxstr.h"
#include "raster/traster.h"
#include "wintypes.h"

namespace glyphkit {

class CRaster : public CTRaster {
public:
    CRaster();  // no image, no buffers
    // A device-dependent bitmap (300 dpi), its palette or null.
    CRaster(HBITMAP bitmap, HPALETTE palette);
    // Blank raster of the header's size, depth (biBitCount) and resolution
    // (biXPelsPerMeter; 300 dpi when not given). Pixels behind the header are
    // not read.
    explicit CRaster(const BITMAPINFOHEADER& header);
    // The first image of a 1-bit TIFF file. A file that cannot be read leaves
    // the raster without an image and the reason in the error text.
    explicit CRaster(const CString& imageFile);
    // A copy of the rectangle (right and bottom exclusive, clipped to the
    // source) of another working raster, already in working form.
    CRaster(const CRaster& source, const RECT& rect);
    ~CRaster() override;

    // Image size (0 without an image).
    int Width() const { return m_bmi.biWidth; }
    int Height() const { return m_bmi.biHeight; }
    const BITMAPINFOHEADER& GetInfo() const { return m_bmi; }
    size_t RowBytes() const { return m_rowA.size(); }

    // Copies the row into buffer A and returns it (zeros outside the image).
    BYTE* ReadRow(int row);
    // Fills buffer B with background (0xFF) and returns it.
    BYTE* ClearWorkRow();
    BYTE* WorkRow() { return m_rowB.data(); }
    // Writes buffer B, respectively A, back as the row.
    void WriteWorkRow(int row);
    void WriteRow(int row);

    BOOL SetDepth(int bitsPerPixel);
    BOOL ResizeTo(int width, int height);
    // Turns the image clockwise by hundredths of a degree (9000 a quarter turn).
    BOOL RotateBy(int hundredthsOfDegree);
    // A new palette of the image, owned by the caller; null without one.
    HPALETTE GetPaletteHandle() const;

private:
    // Keeps only 1-bit images (any other depth is refused: no image, error set),
    // with palette white, black (bit 1 = black).
    void KeepMonochrome();
    // Size in the bitmap-info block and both row buffers after a change.
    void Refresh();

    std::vector<BYTE> m_rowA;
    std::vector<BYTE> m_rowB;
    BITMAPINFOHEADER m_bmi{};
};

}  // namespace glyphkit
