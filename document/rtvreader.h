// The reader of "RTV1" markup overlays: polylines, circles, rectangles,
// filled rectangles, lines and texts in the coordinates of the drawing they
// belong to, turned into markup objects of a drawing-manager container and
// mapped into the world units of the document current in the program.
#pragma once

#include "afx.h"
#include "atltypes.h"

class CFile;
class CLvq;
class CQentXPDoc;

// How overlay coordinates map into world units.
struct CRtvFrame {
    enum Kind { NoDocument, Raster, Metafile, Drawing };
    Kind kind = NoDocument;
    double height = 0;         // Raster, Metafile: the page height in world units
    double minX = 0, minY = 0; // Drawing: the current layout's lower-left corner
    double extentHeight = 0;   // Drawing: the layout's height
    double factor = 0;         // Drawing: 10000000 / max(width, height)
};

// The frame of a document (null: none). Without a raster, metafile or a
// drawing with extents the mapping without a document is used.
CRtvFrame RtvFrameOf(CQentXPDoc* doc);

// The world point of an overlay point; values saturate to the int range.
CPoint MapRtvPoint(const CRtvFrame& frame, double x, double y);
// By the document current in the program.
CPoint MapRtvPoint(double x, double y);

// Reads the overlay in the file into the container: its header fields and
// one markup object per whole, valid record. FALSE (nothing added) when the
// file is no overlay, its header or section table is short, the table offset
// is 15 or less, or the file is larger than 64 MiB.
BOOL ReadRtvFile(CLvq& container, CFile& file, const CRtvFrame& frame);
BOOL ReadRtvFile(CLvq& container, CFile& file);
