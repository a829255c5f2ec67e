// Record-level work on the metafile of a picture: the checked bit-block
// records and their TIFF-coded bitmaps, the reduced drawing of 1-bit bitmaps
// with ink levels, quarter turns of decoded bitmaps, the black-and-white
// print copy and the re-recorded copy that vector exports receive.
#pragma once

#include <vector>

#include "wintypes.h"

class CEntityWmf;
class CTGraph;

// One EMR_BITBLT record whose bitmap header and bits lie inside the record.
struct WmfBitmapRecord {
    BITMAPINFOHEADER header{};
    std::vector<RGBQUAD> colors;  // the colour table (at most 256 entries)
    const BYTE* bits = nullptr;   // inside the record
    DWORD bitsSize = 0;
    bool tiff = false;            // compression 0xFF00: the bits are a TIFF file
};

// Parses a bit-block record; false (nothing to draw) when an offset or size
// lies outside the record or the header is not a bottom-up 1, 4, 8, 24 or 32
// bit bitmap with enough bits.
bool ParseBitmapRecord(const BYTE* record, size_t size, WmfBitmapRecord& out);
// Row stride of a bitmap of the header as the record says (biSizeImage / height).
DWORD BitmapStride(const BITMAPINFOHEADER& h);
// Decodes TIFF-coded bits into a bottom-up DIB of header.biSizeImage bytes:
// false unless the TIFF is one 1-bit page of the header's width and height
// and biSizeImage holds every row.
bool DecodeTiffBitmap(const WmfBitmapRecord& rec, std::vector<BYTE>& dib);

// Ink level 0..4 of a destination pixel whose block of d source pixels holds
// count ink pixels; any ink gives at least 1.
int ReductionLevel(unsigned count, unsigned d);
// The five level colours (white .. ink) for the reduction ratio d.
void ReductionColors(COLORREF ink, int d, COLORREF levels[5]);

// Quarter turn of a bottom-up DIB of 1 or 8 bits per pixel; clockwise on
// screen when cw. width and height are exchanged; false for other depths.
bool QuarterTurnBits(const std::vector<BYTE>& in, int width, int height, int bpp, bool cw, std::vector<BYTE>& out);

// Draws the bit-block records of the picture into its rectangle, clipped to
// the world rectangle clip.
void DrawBitmapRecords(CEntityWmf* entity, CTGraph* graph, const RECT& clip);
// Decodes (once) and turns the picture's bitmap by a quarter.
void TurnBitmapRecords(CEntityWmf* entity, bool cw);
// Fits the bitmap of width x height into r keeping its proportions.
RECT FitBitmap(const RECT& r, int width, int height);

// A copy of the metafile for printing: pens that are not white become black,
// brushes grey. The caller owns the copy.
HENHMETAFILE MakePrintCopy(HENHMETAFILE emf);
// The picture re-recorded turned by rotation (tenths of a degree) with a
// header whose frame gives the picture's resolution; frameWidth and
// frameHeight are the entity's frame (1/100 mm). The caller owns it.
HENHMETAFILE RecordExportCopy(HENHMETAFILE emf, int rotation, int frameWidth, int frameHeight);
