// Raster clean-up and the tracer's row feed: fill holes, despeckle and trace.
//
// Fill holes and despeckle work on 1-bit pages; trace on pages of 1, 4 or 8
// bits. All three work on the current page, on the whole page or only inside a
// region given in pixel coordinates; pixels outside the region never change.
// The callers record an undo snapshot before and refresh the views after.
//
// The contour tracer belongs to the vectoriser, a layer above the raster. It
// registers itself here at start-up (CRasterTracer); without a registered
// tracer despeckle and trace report a trace error and change nothing.
#pragma once

#include <vector>

#include "afxfile.h"
#include "platform/winapi/hostslot.h"
#include "raster/traster.h"

class CRgn;
class CVSettings;  // the vectoriser's parameter set, opaque to the raster

// Row feed of a trace: built by despeckle and trace, read by the tracer
// through ReadTraceRow only.
struct TRACEROWCONTEXT {
    // Optional progress: rows done and the last percentage reported.
    void (*progress)(int percent) = nullptr;
    int progressLast = 0;
    // The region (clipped to the page) as rectangles, sorted by top then left,
    // right and bottom exclusive; one rectangle, the page, without a region.
    std::vector<RECT> rects;
    RECT box{0, 0, 0, 0};    // bounding box of rects
    int rowCount = 0;        // rows to deliver (box height)
    int pixelShift = 3;      // 3 for 1-bit pages, 1 for 4-bit, 0 for 8-bit
    BYTE fillValue = 0;      // raw byte of the background outside the region
    int firstRow = 0;        // box.top
    const ImgPage* page = nullptr;
    int bytesPerLine = 0;    // of the page
    std::vector<BYTE> row;   // one box row of raw page pixels
    RGBQUAD palette[256]{};  // the page's palette
    int paletteCount = 0;
    int rowsDelivered = 0;
    int bytesPerBoxRow = 0;  // raw bytes from the byte holding box.left to the one holding box.right - 1
    size_t rectCursor = 0;   // first rectangle whose bottom lies below the current row

    // Packed bytes a tracer row needs: from the byte holding box.left to the
    // byte holding box.right - 1.
    int PackedBytes() const { return box.right > box.left ? int(((box.right - 1) >> 3) - (box.left >> 3) + 1) : 0; }
};

// Fills the context for the raster's current page (1, 4 or 8 bits) and the
// region (null: the whole page). FALSE when the page has another depth or the
// region holds no pixel of the page.
BOOL InitTraceRowContext(TRACEROWCONTEXT& context, const CTRaster& raster, CRgn* region);

// Delivers the next row of the context's box. packing 1: packed bits, eight
// pixels a byte, most significant bit first, 1 = ink; any other value: one
// byte a pixel, 1 ink, 0 white. A pixel is ink when the blue component of its
// palette entry is 0; pixels outside the region are background. destination
// holds PackedBytes() bytes for packing 1, box width bytes otherwise. TRUE
// when the row delivered was the last one (also once the box is exhausted).
BOOL ReadTraceRow(BYTE* destination, int packing, TRACEROWCONTEXT* context);

// The contour tracers of the vectoriser, as the raster calls them. Results:
// 0 success, -2 cancelled with Escape, other negative codes failures.
class CRasterTracer {
public:
    virtual ~CRasterTracer() = default;
    // A new, empty trace file (the vectoriser's memory file), owned by the caller.
    virtual CMemFile* NewTraceFile() = 0;
    // Sets the parameter set's resolution to dpi; returns its tracing method
    // (0 or less selects the outline tracer).
    virtual int PrepareSettings(CVSettings* settings, int dpi) = 0;
    // The outline tracer; statusId 0 shows its own status text.
    virtual int TraceOutlines(CMemFile* traceFile, CVSettings* settings, int left, int top, int right, int bottom,
                              TRACEROWCONTEXT* rows, int rasterHeight, int xOffset, int yOffset, UINT statusId) = 0;
    // The outlines despeckle erases: those of ink areas whose outline box is
    // narrower and lower than maxSize pixels and that have fewer than maxSteps
    // steps, in the records of TraceOutlines. Other records may come too (the
    // caller skips them); this default traces every outline.
    virtual int TraceSpecks(CMemFile* traceFile, CVSettings* settings, int left, int top, int right, int bottom,
                            TRACEROWCONTEXT* rows, int rasterHeight, int xOffset, int yOffset, UINT statusId,
                            int maxSize, int maxSteps) {
        (void)maxSize, (void)maxSteps;
        return TraceOutlines(traceFile, settings, left, top, right, bottom, rows, rasterHeight, xOffset, yOffset,
                             statusId);
    }
    // The other tracing method (centre lines); -3 when the vectoriser has none.
    virtual int TraceLines(CMemFile* traceFile, CVSettings* settings, int left, int top, int right, int bottom,
                           TRACEROWCONTEXT* rows, int rasterHeight, int xOffset, int yOffset) = 0;
    // The message for a failed trace (a result other than 0 and -2).
    virtual CString ErrorText(int code) { return ErrorTextDefault(code); }
    // "Trace error \"#<code>\"".
    static CString ErrorTextDefault(int code) {
        CString text;
        text.Format("Trace error \"#%d\"", code);
        return text;
    }
};

// Registers the tracer (null: none); returns the previous one. The caller
// keeps ownership.
CRasterTracer* SetRasterTracer(CRasterTracer* tracer);
CRasterTracer* GetRasterTracer();
// Registers a tracer for the lifetime of the object (tests).
using ScopedRasterTracer = CScopedSetter<CRasterTracer*, &SetRasterTracer>;

// Fills white gaps of up to size (1/10 mm) inside ink: a white pixel becomes
// ink when two ink pixels face each other across it within the radius,
// horizontally, vertically or on one of the two near-diagonals. Decisions look
// at the pixels as they were before. Progress goes to the raster host; Escape
// stops after the current row and the rows done stay filled. Pages other than
// 1 bit are left unchanged.
void RasterFillHoles(CTRaster& raster, int size, CRgn* region);

// Erases ink specks whose outline box is smaller than size (1/10 mm) both ways
// and whose outline has fewer than 4 x size steps; with blackSpecks FALSE white
// specks instead. Only 1-bit pages; a tracer failure is shown through the
// raster host and changes nothing, Escape (-2) changes nothing either.
void RasterDespeckle(CTRaster& raster, BOOL blackSpecks, int size, CRgn* region, CVSettings* settings);

// Traces the page (1, 4 or 8 bits) inside the region; the trace file, owned by
// the caller, or null when cancelled or failed (a failure is shown through the
// raster host).
CMemFile* RasterTrace(CTRaster& raster, CRgn* region, CVSettings* settings);

// The status texts despeckle hands to the tracer.
constexpr UINT kDespeckleStatusId = 32934;  // "Delete speckles"
constexpr UINT kFillWhiteStatusId = 32935;  // "Fill holes" (white specks)
