// CSymbols: the four built-in outline symbols that symbol entities show.
// Each symbol is one closed outline (points and their bounds). The library
// draws a symbol fitted into a rectangle and turned, as a filled polygon, and
// sends the same outline to a vector exporter as a closed path of lines.
// One instance lives for the whole program (GetSymbols).
#pragma once

#include <vector>

#include "wintypes.h"

class CDC;
class CVecExport;

struct CSymbolOutline {
    std::vector<POINT> points;
    // Bounds of the points, started at min 10000 and max -10000 on both axes.
    LONG minX = 10000, minY = 10000, maxX = -10000, maxY = -10000;
};

class CSymbols {
public:
    static constexpr int kCount = 4;
    CSymbols();
    virtual ~CSymbols() = default;

    // The outline of symbol index, or null for an index outside 0..3 or an
    // empty symbol.
    const CSymbolOutline* GetOutline(int index) const;
    // The outline's points fitted into the rectangle and turned by angle
    // (tenths of a degree) about its centre. FALSE (no points) for a missing
    // symbol or a degenerate outline, whose scale is undefined.
    BOOL MapSymbol(int index, int left, int top, int right, int bottom, int angle, std::vector<POINT>& out) const;
    // Draws the symbol as one polygon with the context's pen and brush.
    void DrawSymbol(CDC* dc, int index, int left, int top, int right, int bottom, int angle) const;
    // Sends the symbol as a closed path; FALSE when the symbol has no outline.
    BOOL ExportSymbol(CVecExport* exporter, int index, int left, int top, int right, int bottom, int angle,
                      COLORREF color, int layer) const;

private:
    CSymbolOutline m_outlines[kCount];
};

// The program's symbol library.
CSymbols& GetSymbols();
