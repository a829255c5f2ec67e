// Centre-line tracing: follows the middle of every line of a raster region
// instead of its outline.
//
// One pass over the rows computes, for every ink pixel, its chessboard
// distance to the nearest white pixel; pixels whose (2W + 1) square is all ink
// (W = 1 + lwidth * dpi / 508, half the thickest line of the set plus one)
// belong to areas, which are traced as outlines (type 3 and 1 records, as the
// outline tracer writes them). The rest is thinned to a one-pixel skeleton
// that keeps the ridge of the distance map and is recorded as chains, corners
// and intersection nodes; the chains are then assembled into centre-line
// records and the intersections cleaned up (close nodes fused, short spurs
// deleted, branches that continue each other joined). A centre-line record has
// type bit 2 when it is attached to a node and carries in bits 3..7 the
// rounded mean distance k along it: the line is about 2k - 1 pixels wide. Its
// second byte holds the line's width finer, in eighths of a pixel (0 when
// none is known, at most 255): the mean over its pixels of the product of the
// ink's row and column runs through the pixel over their hypotenuse (for a
// steep line the row run times the sine of the slope of the row runs around).
//
// One trace runs at a time, on the user-interface thread. Status text,
// progress and the Escape poll go through the vectorize host while it has a
// main frame.
#pragma once

#include <cstdint>

#include "vectorize/trace.h"

// Texts of the stages after the scan in the string table (the scan shows
// kCreatingContoursId, the area outlines kJoiningContoursId).
constexpr UINT kJoiningCentrelinesId = 17840;    // "Joining centerlines" (assembly)
constexpr UINT kJoiningIntersectionsId = 17841;  // "joining intersections" (node pass)
constexpr UINT kCollectingLinesId = 17842;       // "Collecting lines" (copy to the trace file)

// Traces the centre-lines and the thick areas of the region left, top, right,
// bottom (pixels, right and bottom exclusive; rows read one byte a pixel)
// and appends their records to traceFile; coordinates as TraceRasterRuns. 0;
// -4 out of memory; -1 the row reader failed; -2 Escape was pressed; -3 bad
// arguments, a broken skeleton or a coordinate outside int32; -1111, -2222,
// -3333 from the join pass. On every result but 0 nothing is appended.
int TraceRaster(CTMemFile* traceFile, CVSettings* settings, int left, int top, int right, int bottom,
                TRACEROWCONTEXT* rows, int rasterHeight, int xOffset, int yOffset);

// What the last centre-line trace's scan built: skeleton chain starts, chain
// records, values written and intersection nodes.
struct CentrelineCounts {
    int64_t starts = 0, chains = 0, values = 0, nodes = 0;
};
CentrelineCounts LastCentrelineCounts();

// The window half size W of a set (lwidth and dpi), at least 1 and at most 127
// (distance values are kept in 7 bits).
int CentrelineWindow(const CVSettings& settings);
