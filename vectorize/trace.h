// Outline tracing: follows the boundaries between ink and white of a raster
// region (crack following on a 2 x 2 window) and writes every closed boundary
// as one record of the trace file.
//
// Trace file: records back to back, each a 16-byte header (type byte, three
// zero bytes, int32 start y, int32 start x, int32 step count n) and n step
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

// Status texts of the tracer.
constexpr UINT kCreatingContoursId = 17838;  // "Creating contour file"
constexpr UINT kJoiningContoursId = 17839;   // "Joining contours"

// Traces the outlines of the region left, top, right, bottom (pixels, right and
// bottom exclusive) read through ReadTraceRow from rows, and appends them to
// traceFile. rasterHeight, xOffset and yOffset place the pixels: a corner at
// region column p (p = 0 at the byte holding left) and region row r has
// x = xOffset + 8 * (left / 8) + p and y = rasterHeight - top + yOffset - r.
// 0, -1 when memory runs out, -2 when Escape was pressed (nothing is
// appended), -3 for bad arguments or when the row scan fails.
int TraceRasterRuns(CTMemFile* traceFile, CVSettings* settings, int left, int top, int right, int bottom,
                    TRACEROWCONTEXT* rows, int rasterHeight, int xOffset, int yOffset, UINT statusId);

// Writes, as TraceRasterRuns would and in its order, only the records of the ink
// outlines whose box (of their corners) is narrower and lower than maxSize
// pixels and that have fewer than maxSteps steps; outlines that outgrow either
// limit are not followed further. Results as TraceRasterRuns.
int TraceRasterSpecks(CTMemFile* traceFile, CVSettings* settings, int left, int top, int right, int bottom,
                      TRACEROWCONTEXT* rows, int rasterHeight, int xOffset, int yOffset, UINT statusId, int maxSize,
                      int maxSteps);

// Registers the outline tracer with the raster (despeckle and trace), once at
// start-up.
void RegisterRasterTracer();
