// The generated trial page of the OCR tests and benchmark: rows of drawing
// text in one font each, drawn at 300 dpi by cairo and pango without
// antialiasing into a 1-bit raster, with each row's string, its ink box and
// the box of each of its characters.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "atltypes.h"

class CRaster;

struct OcrGenRow {
    std::string group;   // "osifont 3.5 mm", ...
    std::string text;    // UTF-8
    CRect box;           // ink box, right and bottom exclusive
    bool turned = false; // drawn turned by 90 degrees
    // One box per character of text (UTF-8 characters), blanks included
    // with an empty box.
    std::vector<CRect> chars;
};

struct OcrGenGroup {
    std::string name;
    std::string face;
    double capHeightMm;
    bool turned;
};

// The six groups of the trial: osifont at 3.5, 2.5 and 5 mm, Liberation Sans
// and DejaVu Sans Mono at 3.5 mm, osifont at 3.5 mm turned by 90 degrees.
std::vector<OcrGenGroup> OcrTrialGroups();
// The strings of drawing text the rows hold, in order.
const std::vector<std::string>& OcrTrialStrings();

struct OcrGenPage {
    int width = 0, height = 0;
    std::vector<unsigned char> ink;  // width x height, 1 = ink
    std::vector<OcrGenRow> rows;
    // A new 300-dpi 1-bit raster of the page (the caller owns it).
    CRaster* MakeRaster() const;
};

// Draws the groups' rows (each string once per group, up to perGroup
// strings) down a page of the width in pixels; the height follows.
OcrGenPage GenerateOcrPage(const std::vector<OcrGenGroup>& groups, int perGroup, int width);
// The same with strings of the caller's.
OcrGenPage GenerateOcrPage(const std::vector<OcrGenGroup>& groups, const std::vector<std::string>& strings, int width);

// Character accuracy of a read text against its string: 1 - edit distance /
// string length (UTF-8 characters), at least 0.
double OcrCharacterAccuracy(const std::string& reference, const std::string& read);
// The fraction of a's area that b covers.
double OcrOverlap(const CRect& a, const CRect& b);
