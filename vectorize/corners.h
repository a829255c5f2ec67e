// Corner search and vector creation: the two stages after tracing.
//
// SearchCorners reads every trace record (trace.h), drops noise, finds the
// corners of each path and writes it again as a short list of points, the
// corner file: 12-byte records of int32 x, y (pixels, y up) and flags
//   0x01 first point of a path, 0x02 last point, 0x04 corner (a piece ends and
//   the next begins; also on the first and the last point), 0x08 intermediate
//   point, 0x10 closed path, 0x20 outline of an ink area (these two and the
//   width on the first point only), bits 6..10 k: the line is about 2k - 1
//   pixels wide, bits 11..18 its fine width in eighths of a pixel, 0 when
//   it has none (centre-lines; both 0 for outlines).
// CreateVectors reads the corner file path by path and fits every piece
// (curvefit.h), all entities of one run inside one undo group.
//
// Both stages show status text and progress and stop on Escape only while the
// vectorize host has a main frame; one run at a time, on the UI thread.
#pragma once

#include <vector>

#include "atltypes.h"
#include "vector/vdbservices.h"
#include "wintypes.h"

class CMemFile;
class CQZVdb;
class CTMemFile;
class CVSettings;

// Texts of the stages in the string table.
constexpr UINT kSearchingCornersId = 17843;  // "Searching for corners"
constexpr UINT kCreatingVectorsId = 17846;   // "Creating vectors"

// The corner search's lengths in steps and limits, from the set.
struct CornerParameters {
    int noise = 0;    // v: shorter records not attached to a node are noise
    int window = 3;   // m
    double turn = 0;  // T1
    double keep = 0;  // T2
    int spacing = 2;  // q, between intermediate points
};
CornerParameters GetCornerParameters(const CVSettings& settings);

// Appends the corner file of every record of traceFile to cornerFile. 0, -2
// when Escape was pressed, -3 when the set has no usable dpi or a record does
// not fit the file (a negative count or more steps than bytes are left); on
// -2 and -3 nothing is appended.
int SearchCorners(CMemFile* traceFile, CTMemFile* cornerFile, const CVSettings* settings);

// Creates the entities of the corner file in vdb. rules (null: no layer
// separation) must be ascending by upto. rasterWidth 0 leaves circles limited
// by the height only. The number of entities created, -2 when Escape was
// pressed, -1 when memory runs out or a piece cannot be fitted; the undo
// group is closed on every exit and the entities made so far stay.
int CreateVectors(CQZVdb* vdb, CTMemFile* cornerFile, const CVSettings* settings,
                  const std::vector<VdbLayerRecord>* rules, int rasterHeight, int rasterWidth);

// The squared distance of two vectors.
long long PointDistanceSq(CPoint a, CPoint b);
// Where the line through a and b meets the line through c and d (rounded);
// for parallel lines the middle of b and d moved by |ab| along a -> b.
CPoint CornerPoint(CPoint a, CPoint b, CPoint c, CPoint d);
