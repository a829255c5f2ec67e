// Painting a raster: onto a device context (screen, printer, memory bitmap),
// in world coordinates through a view's graphics context, into new bitmaps
// and into an enhanced metafile.
//
// Reduced 1-bit pages and large colour pages go through the raster's own
// scaler, which greys each destination pixel by the share of ink it covers so
// that thin lines stay visible; everything else is stretched by the drawing
// layer. Rectangles are in pixels of the current page (right and bottom
// exclusive) and device units of the DC.
#pragma once

#include <cstdint>
#include <vector>

#include "atltypes.h"
#include "platform/gdi/emf.h"
#include "raster/traster.h"

class CDC;

// Paints the source rectangle of the current page into the destination
// rectangle. A source of (-1, -1, -1, -1) is the whole page, fitted into the
// destination with its aspect kept and centred. 0 when a rectangle is empty
// (or the raster has no pixels), else 1. While the DC prints, m_bGreyPrint
// paints through an 8-bit grey copy, in bands of about 10 MB.
int PaintRaster(CTRaster* raster, CDC* dc, CRect dst, CRect src);

// The own scaler: reduces src of page (null: the raster's current page) into
// dst. An enlargement, and a page that is neither 1 bit nor 24/32 bits, is
// handed to the plain stretch instead. 0 for empty rectangles, else 1. With a
// part (device rectangle) a 1-bit page paints only the pixels of dst inside
// it, each as the picture of the whole of src in dst has it.
int PaintRasterScaled(CTRaster* raster, CDC* dc, const CRect& dst, const CRect& src, const ImgPage* page = nullptr,
                      const CRect* part = nullptr);

// The ink counts of the own scaler for a 1-bit page in blocks of factor x
// factor pixels (1..128): width x height counts, row by row, the blocks at the
// right and bottom edges holding what of the page they cover. FALSE (nothing
// made) for another depth or when the memory is not there.
BOOL RasterInkCounts(const ImgPage& page, int factor, std::vector<uint16_t>& counts, int& width, int& height);
// The same for the blocks cells (block columns and rows, not negative) only,
// written into out at their places in rows of stride counts.
BOOL RasterInkCountsIn(const ImgPage& page, int factor, const CRect& cells, uint16_t* out, size_t stride);

// The grey shades of the own scaler for a ratio of source pixels per
// destination pixel: shades[0] white, shades[1..4] lighter to darker.
void RasterScalerShades(bool mono, int ratio, COLORREF shades[5]);
// The shade (0..4) of a destination pixel holding count ink pixels.
int RasterScalerLevel(int count, int ratio);

// What drawing in world coordinates needs of the view's graphics context;
// the vector model's CTGraph supplies it (CTGraph::DrawRaster).
class CRasterDrawTarget {
public:
    virtual ~CRasterDrawTarget() = default;
    virtual CDC* GetTargetDC() const = 0;
    virtual CPoint WorldToRasterPixel(int x, int y, BOOL clamp) const = 0;
    virtual CPoint RasterPixelToDevice(int px, int py) const = 0;
    virtual double GetRasterPixelZoom() const = 0;  // device pixels per raster pixel
    virtual void FillRasterPixel(int px, int py, COLORREF color) = 0;       // enlarged 1-bit pixel
    virtual void FillRasterPixelSolid(int px, int py, COLORREF color) = 0;  // enlarged colour pixel
};

// Paints the part of the raster under the world rectangle onto the target's
// device: enlarged pixel by pixel from a zoom of 8 on palette rasters (not on
// printers), else through PaintRaster.
void DrawRasterWorld(CTRaster* raster, CRasterDrawTarget& target, int x1, int y1, int x2, int y2);

// A new screen-compatible bitmap cx x cy, white, with the whole page stretched
// into it (no aspect fit). The caller owns it; null on failure.
HBITMAP MakeRasterBitmap(CTRaster* raster, int cx, int cy);
// A new screen-compatible bitmap of the pixels (x1, y1) .. (x2, y2) of the
// current page. The caller owns it; null when the rectangle holds no pixel.
HBITMAP MakeRasterRectBitmap(CTRaster* raster, int x1, int y1, int x2, int y2);

// A new enhanced metafile of the raster fitted into width x height pixels
// (aspect kept) at dpi; the caller owns it; null on failure. A 1-bit raster
// becomes one bit-block record whose bitmap is a Group 4 TIFF file (bitmap
// compression BI_TIFF_PRIVATE); deeper rasters an 8-bit bitmap.
HENHMETAFILE RasterToMetafile(CTRaster* raster, int width, int height, int dpi);
