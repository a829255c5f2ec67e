// Enhanced metafiles of the CAD hosts: a render into a new metafile whose
// header gives the output size and resolution, and the bounds of the points
// a metafile draws.
#pragma once

#include <cstddef>
#include <functional>

#include "afxstr.h"
#include "afxwin.h"
#include "atltypes.h"

// Renders the world rectangle (document units, 1/10000 mm) into a new
// metafile of width x height pixels at the resolution (both 0: computed from
// the rectangle and the resolution). The frame is in 0.01 mm, the mapping
// mode MM_ANISOTROPIC, the fill mode WINDING; render draws into the DC's
// device rectangle. The header is rewritten to the output size; a rectangle
// record over the whole output becomes a comment. NULL with "Empty emf
// generated" in error when nothing was drawn.
HENHMETAFILE RenderToEmf(int width, int height, const CRect& world, int resolution,
                         const std::function<void(CDC*, const CRect&)>& render, CString& error);

// The rectangle holding every point of the point records of a metafile's
// bytes (polylines, polygons, poly-polygons, Béziers, 16 and 32 bit; set
// pixel, move-to, line-to). False when there is none; every count and
// offset is checked against the bytes.
bool EmfPointBounds(const unsigned char* bits, size_t size, RECT& bounds);
