// Outline tracing: follows the boundaries between ink and white of a raster
// region (crack following on a 2 x 2 window) and writes every closed boundary
// as one record of the trace file.
//
// Trace file: records back to back, each a 16-byte header (type byte, a byte
// 0 on outlines (a centre-line's fine width, centreline.h), two zero bytes,
// int32 start y, int32 start x, int32 step count n) and n step
// bytes in the 4-direction chain code 0 x + 1, 1 y + 1, 2 x - 1, 3 y - 1. The
// y axis points up; coordinates are world units (pixel * (254000 / dpi)).
// Type 3 is the outline of an ink area, type 1 the outline of a hole; both are
// closed and, with y up, run counter-clockwise from their topmost-left corner.
//
// One trace runs at a time, on the user-interface thread. Only while the
// vectorize host (vectorizehost.h) has a main frame does a trace show status
// text and progress through it and stop on Escape.
#pragma once

#include "afxstr.h"
#include "raster/rasterclean.h"
#include "vectorize/tracesettings.h"

class CTMemFile;

// Texts of the tracer in the string table.
constexpr UINT kTraceErrorId = 17837;        // "Trace error \"#%d\"" (the raster shows it)
constexpr UINT kCreatingContoursId = 17838;  // "Creating contour file"
constexpr UINT kJoiningContoursId = 17839;   // "Joining contours"

// Traces the outlines of the region left, top, right, bottom (pixels, right and
// bottom exclusive) read through ReadTraceRow from rows, and appends them to
// traceFile. rasterHeight, xOffset and yOffset place the pixels: a corner at
// region column p (p = 0 at the byte holding left) and region row r has
// x = xOffset + 8 * (left / 8) + p and y = rasterHeight - top + yOffset - r.
// 0, -1 when memory runs out, -2 when Escape was pressed (nothing is
// appended), -3 for bad arguments, when the row scan fails or when a world
// coordinate (pixel * u) leaves the int32 range.
int TraceRasterRuns(CTMemFile* traceFile, CVSettings* settings, int left, int top, int right, int bottom,
                    TRACEROWCONTEXT* rows, int rasterHeight, int xOffset, int yOffset, UINT statusId);

// Writes, as TraceRasterRuns would and in its order, only the records of the ink
// outlines whose box (of their corners) is narrower and lower than maxSize
// pixels and that have fewer than maxSteps steps; outlines that outgrow either
// limit are not followed further. Results as TraceRasterRuns.
int TraceRasterSpecks(CTMemFile* traceFile, CVSettings* settings, int left, int top, int right, int bottom,
                      TRACEROWCONTEXT* rows, int rasterHeight, int xOffset, int yOffset, UINT statusId, int maxSize,
                      int maxSteps);

// The contour state that TraceRasterRuns fills, for tracers that collect
// outlines row by row themselves (the thick areas of centre-line tracing).
// One state exists; BeginContours empties it (false when memory runs out),
// EndContours releases it.
bool BeginContours(int rowBytes);
void EndContours();
// Scans one row pair into the state: cur is the row at y (pixels, y up), prev
// the row above, both nBytes bytes of packed pixels (most significant bit
// first, 1 = ink) whose first and last bytes are zero borders; bit j of byte
// b lies at x = xBase + 8 * b + j. 0, -1 when memory runs out, -3 when the
// state is broken (too many open outlines).
int ScanContourRow(const BYTE* cur, const BYTE* prev, int nBytes, int y, int xBase);
// Appends every outline of the state not yet written to traceFile (status
// text statusId, 0 for 17839). 0, -2 when Escape was pressed, -3 when a start
// point's world coordinate leaves the int32 range; on -2 and -3 nothing is
// appended.
int WriteContourFile(CTMemFile* traceFile, const CVSettings* settings, UINT statusId);

// Registers the outline tracer with the raster (despeckle and trace), once at
// start-up.
void RegisterRasterTracer();
