// CVecExportEPS: the drawing as Encapsulated PostScript in the Adobe
// Illustrator 88 form (export code 9): comment header, the program's prolog,
// a body of path and text operators, trailer. Points are x / s and
// (bottom - y) / s with s = 254000 / 72 world units per point, "%.3lf".
// Ellipses come as closed Bezier paths; pictures are not written.
#pragma once

#include <memory>
#include <string>

#include "cadexchange/exportshapes.h"
#include "cadexchange/vecexportfile.h"

class CPenTable;

class CVecExportEPS : public CVecExportFile {
public:
    CVecExportEPS();
    ~CVecExportEPS() override;

    BOOL Open(const CString& path, const CString& target) override;
    BOOL WriteHeader(int left, int top, int right, int bottom) override;
    BOOL SetLayers(CMapWordToOb* layers) override;
    BOOL Close() override;
    BOOL Line(int x1, int y1, int x2, int y2, COLORREF color, int layer) override;
    BOOL Arc(int sx, int sy, int ex, int ey, int cx, int cy, int direction, COLORREF color, int layer) override;
    BOOL Circle(int cx, int cy, int radius, BOOL fill, COLORREF color, int layer) override;
    BOOL Bezier(const POINT* points4, COLORREF color, int layer) override;
    BOOL BeginPolyline(BOOL closed, BOOL fill, const int* smooth, COLORREF color, int layer) override;
    BOOL EndPolyline() override;
    BOOL Text(int x, int y, const CString& text, const CString& face, int height, int escapement, int weight,
              BOOL italic, COLORREF color, int layer) override;

    static constexpr double kScale = 254000.0 / 72.0;

private:
    BOOL StrokeStyle(COLORREF color, int layer);
    BOOL FillColor(COLORREF color, int layer);
    BOOL MoveIfPending(CPoint flipped);
    BOOL ArcPieces(CPoint s, CPoint e, CPoint c, bool increasing);
    CPoint Flip(int x, int y) const { return CPoint(x, m_nBottom - y); }

    std::unique_ptr<CPenTable> m_pens;
    CLayerColors m_layers;
    int m_nBottom = 0;
    std::string m_strPathEnd;
    BOOL m_bInPath = FALSE, m_bMovePending = FALSE;
};

// The colour as "c m y k" values, each 0..1, in that order.
void ColorToCmyk(COLORREF color, double cmyk[4]);
// A PostScript string literal (with its parentheses) of the text's
// windows-1252 bytes: "\", "(" and ")" escaped, bytes outside printable ASCII
// as three-digit octal escapes.
std::string PostScriptString(const CString& text);
