// Shared pieces of the centre-line tests: drawn rasters, the factory sets the
// tests use, the trace records of a file and an allocator that can be made to
// fail.
#pragma once

#include <cstdint>
#include <vector>

#include "raster/traster.h"
#include "vectorize/tracesettings.h"
#include "wintypes.h"

class CMemFile;

struct Record {
    int type = 0, y = 0, x = 0;
    std::vector<BYTE> codes;
    int fine = 0;  // a centre-line's fine width, eighths of a pixel
    bool Centreline() const { return (type >> 3) != 0; }
    int HalfWidth() const { return type >> 3; }
};
// The records of a trace file (checks that they fill it exactly).
std::vector<Record> Records(const CMemFile& f);
std::vector<Record> Centrelines(const std::vector<Record>& all);

struct PathPoint {
    double x, y;  // pixels, y down (rows), like the raster
};
// The points of a record in pixels of a raster of the given height at u world
// units a pixel, y turned down.
std::vector<PathPoint> PathOf(const Record& r, int u, int rasterHeight);

// The factory sets "<Morvalen>" and "Contour" with their layer rules, at dpi.
CVSettings MorvalenSet(int dpi);
CVSettings ContourSet(int dpi);

// Ink where the pixel centre lies within width / 2 of the segment (pixels, y
// down); round ends when round, else square cut at the ends.
void StrokeLine(CTRaster& r, double x0, double y0, double x1, double y1, double width);
// Ink where the pixel centre lies within width / 2 of the circle.
void StrokeCircle(CTRaster& r, double cx, double cy, double radius, double width);

// Traces the raster with the set through the raster's trace operation; the
// records, and the error text the raster showed (empty when none) in error.
std::vector<Record> TraceThrough(CTRaster& r, CVSettings& set, CString* error = nullptr, bool* traced = nullptr);

// Allocations through the throwing operator new fail while armed: the n-th one
// from now (1 = the next) and every one after it; 0 disarms. The count of
// allocations since the last reset goes to AllocationCount.
void FailAllocationsAfter(long n);
// Only the n-th allocation from now fails.
void FailAllocationAt(long n);
long AllocationCount();
void ResetAllocationCount();
