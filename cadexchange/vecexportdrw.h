// CVecExportDRW: the drawing as a binary DRW file (export code 10): ten header
// records, then per path an object record (type 7) and a point record (type 6),
// then the end record. Every shape is a path of cubic Bezier pieces; texts
// are not written. A DRW unit is 0.05 mm (0.002 per world unit); points are
// 16-bit offsets from the widened extents' top-left corner, so a point more
// than 32767 units from it, or a path of more than 16383 points, fails the
// export with a text naming the limit.
//
// Record: the data length (one byte below 255, else 0xFF and 16 bits little-
// endian), the type byte, the data run-length coded: a run of 3..255 equal
// bytes is 0xFF, count, byte; other bytes stand for themselves except 0xFF,
// which is 0xFF 0x01 0xFF.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cadexchange/exportshapes.h"
#include "cadexchange/vecexportfile.h"

class CPenTable;

class CVecExportDRW : public CVecExportFile {
public:
    CVecExportDRW();
    ~CVecExportDRW() override;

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

    static constexpr double kScale = 0.002;
    static constexpr size_t kMaxPathPoints = 16383;

private:
    BOOL Append(CPoint p);
    BOOL WriteRecord(int type, const std::vector<uint8_t>& data);
    // A world offset from the origin in DRW units; FALSE when it has no 16 bits.
    BOOL ToDrw(double offset, int& out);

    std::unique_ptr<CPenTable> m_pens;
    CLayerColors m_layers;
    CPoint m_origin;
    BOOL m_bInPath = FALSE, m_bClosed = FALSE, m_bFill = FALSE;
    COLORREF m_crColor = 0;
    CRect m_bounds;
    CPoint m_end;
    std::vector<CPoint> m_points;
};

// The record bytes: length, type, the coded data.
std::string EncodeDrwRecord(int type, const std::vector<uint8_t>& data);
