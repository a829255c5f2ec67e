// CVecExportIGES_51: the drawing as an IGES 5.1 file, ASCII fixed form
// (export code 8): lines 110, arcs and circles 100, Beziers as parametric
// splines 112 or rational B-splines 126 (asked in Open), polylines as composite
// curves 102 over their segments, texts as general notes 212, colours 314 and
// layers as level names 406 form 3. Model units are millimetres when the
// program's unit is "mm", else inches; y is written as bottom - y. Every
// record stays in memory until Close writes the file.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "cadexchange/vecexportfile.h"

// The parametric spline of one cubic Bezier: n segments with breakpoints 0..n,
// segment i covering the Bezier's parameters i/n .. (i+1)/n; coefficients of
// X(s) = A + B s + C s^2 + D s^3 (s from 0 to 1 in each segment), and as the
// last set the values and derivatives (divided by 1!, 2!, 3!) at the end.
class CSpline {
public:
    CSpline(int n, const double (&points)[4][2]);
    int GetCount() const { return m_n; }
    std::vector<double> ax, bx, cx, dx, ay, by, cy, dy; // n + 1 each

private:
    int m_n;
};

class CVecExportIGES_51 : public CVecExportFile {
public:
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

    int GetCurveType() const { return m_nCurveType; }

private:
    struct Entry {
        int type, font, level, subordinate, use, color, form;
    };
    // Adds the entity (parameters without the closing ";"); its DE number
    // (0 once the export has failed).
    int AddEntity(const Entry& e, const std::string& parameters);
    int AddRecords(const Entry& e, const std::string& parameters);
    // The file's lines: the four sections and the Terminate line.
    std::string Sections() const;
    int ColorPointer(COLORREF color, int layer);
    int AddColor(COLORREF color);
    // The level, subordinate switch and colour of a curve entity.
    Entry CurveEntry(int type, COLORREF color, int layer);
    void AddCurve(int de);
    double X(int x) const { return x / m_dScale; }
    double Y(int y) const { return (static_cast<double>(m_nBottom) - y) / m_dScale; }

    CString m_strFileName;
    int m_nBottom = 0;
    double m_dScale = 10000;
    int m_nCurveType = 126;
    std::vector<std::string> m_start, m_global, m_directory, m_parameters;
    std::map<WORD, int> m_layerColor;
    BOOL m_bInPath = FALSE;
    int m_nPathLayer = 0;
    COLORREF m_crPathColor = 0;
    std::vector<int> m_segments;
};

// The IGES string form: count of windows-1252 bytes, "H", the bytes; an
// empty text is an empty field.
std::string Hollerith(const CString& text);
// A record cut into pieces of at most width characters, each cut just after
// the last parameter-ending comma of its run (commas inside Hollerith strings
// do not count), or the whole run when it has none.
std::vector<std::string> CutIgesRecord(const std::string& record, size_t width);
