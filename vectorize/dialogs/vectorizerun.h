// The vectorise road after the start dialog: the raster (or the part inside
// the region) is traced and vectorised into the vector database, in one pass
// or in one pass per chosen palette colour, each colour onto its own layer.
#pragma once

#include "afxcoll.h"

class CQZVdb;
class CRaster;
class CRgn;
class CVSettings;

struct CVectorizeRun {
    CRaster* raster = nullptr;
    CQZVdb* vdb = nullptr;
    CVSettings* settings = nullptr;
    // Only the pixels inside it are traced (the raster's row reader takes the
    // region's rectangles to the pixel); null traces the whole raster.
    CRgn* region = nullptr;
    // Layer name to palette index (the start dialog's choice); empty traces
    // the raster in one pass. Emptied by the run.
    CMapStringToPtr* colors = nullptr;
};

// Runs the passes. An earlier Escape press is dropped first. A colour pass
// makes its layer (found or added in the palette colour) current with the
// colour by layer, and traces with that colour alone as ink; laysep is off
// during colour passes. Laysep, palette and current layer are restored on
// every path. Each pass vectorises as its own undo step, so the entities of
// finished passes stay when a later one fails.
//
// Returns the number of entities created, or -1 when a pass failed or was
// cancelled (no trace data, or a negative result). The status shows "The
// tracing created N new entities" (17845) or "Operation cancelled by user"
// (17844).
int RunVectorize(const CVectorizeRun& run);
