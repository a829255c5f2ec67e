// Drawn 1-bit sheets for the vectoriser's benchmark and quality test, made
// with cairo alone (no code of the program): no antialiasing, a fixed seed.
// Every shape is filled as a path, and the generator keeps that path
// flattened into polygons: the outlines it drew.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SheetPoint {
    double x, y;  // pixels, y down (rows)
};

struct SheetShape {
    enum Kind { Disc, Ring, Rect, Line, Arc, Text, Hatch, Arrow };
    Kind kind;
    double left, top, right, bottom;              // the box the shape lies in, pixels
    std::vector<std::vector<SheetPoint>> outlines;  // closed polygons
};

// A stroke of the centre-line sheet: its centre line (flattened) and width.
struct SheetStroke {
    enum Kind { Line, Arc, Circle };
    Kind kind;
    double width;                    // pixels
    bool axis;                       // a line along x or y
    std::vector<SheetPoint> centre;  // an open polyline (closed for a circle: last = first)
    bool alone = true;               // its ink touches no other ink
};

// A straight piece of the ink's boundary (the drawing sheet only), with the
// ink's thickness behind it (the stroke's width).
struct SheetEdge {
    SheetPoint a, b;
    double depth;
};

struct Sheet {
    int width = 0, height = 0, dpi = 0;
    int stride = 0;              // bytes of a row
    std::vector<uint8_t> bits;   // rows top-down, most significant bit first, 1 = ink
    std::vector<SheetShape> shapes;
    std::vector<SheetStroke> strokes;  // the centre-line and drawing sheets
    std::vector<SheetEdge> edges;      // the drawing sheet only
    bool Ink(int x, int y) const { return (bits[size_t(y) * size_t(stride) + size_t(x >> 3)] >> (7 - (x & 7))) & 1; }
};

// An A0 sheet at 400 dpi (13244 x 18724): lines 1 to 12 pixels wide, arcs,
// circles, filled areas, hatching and text all over it. Outlines are not kept.
Sheet DrawBenchSheet(unsigned seed = 1);
// An A3 sheet at 300 dpi (3508 x 4961) in cells that do not touch: filled
// rectangles, discs, rings, lines, arcs and text, with their outlines.
Sheet DrawQualitySheet(unsigned seed = 1);
// A sheet at 300 dpi (2400 x 2400) in cells that do not touch: strokes 1 to 9
// pixels wide (odd widths) along the axes and slanted, circles, arcs, lines
// crossing each other and lines ending on others, with their centre lines.
Sheet DrawCentrelineSheet(unsigned seed = 1);
// A mechanical drawing at 300 or 400 dpi (2400 x 2400 pixels at 300 dpi,
// scaled with the dpi; line widths are pixels at either dpi): lines 1 to 9
// pixels wide at 0, 20, 45 and 90 degrees, a plate framed by 5-pixel strokes
// with a hatched section and bores crossed by dashed centre lines, arcs,
// rings, dimension lines with filled arrowheads, and texts of 12 to 18 points
// with colons and dots. Keeps the strokes (centre lines, widths, whether
// they touch other ink), the outlines and the long straight edges of the ink.
Sheet DrawDrawingSheet(int dpi);
// Writes the sheet as a one-page G4 TIFF (black is 1); false on failure.
bool WriteSheetTiff(const Sheet& sheet, const std::string& path);
