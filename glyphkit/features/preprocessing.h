// Feature extractors: each turns a character image on the 50 x 50 grid into a
// fixed-length vector of doubles whose first element is the caller's shape value
// (box height / box width).
//   CPreprocessingHisto    27 values: shape, centroid, 10 column and 10 row bands, 4 quadrants
//   CPreprocessingMoments  30 values: shape, centroid, 23 central moments, 4 quadrants
//   CPreprocessingNone    101 values: shape, ink count of each 5 x 5 block
#pragma once

#include "glyphkit/features/glyphbitmap.h"
#include "glyphkit/glyphkit_api.h"

class GLYPHKIT_API CPreprocessingHisto {
public:
    static constexpr int Count = 27;
    void Compute(const CGlyphBitmap* bitmap, double shape);
    void Compute(const char* rawSample, double shape);
    void Compute(const CGlyphGrid& grid, double shape);
    const double* GetValues() const { return m_values; }

private:
    double m_values[Count] = {};
};

class GLYPHKIT_API CPreprocessingMoments {
public:
    static constexpr int Count = 30;
    void Compute(const CGlyphBitmap* bitmap, double shape);
    void Compute(const char* rawSample, double shape);
    void Compute(const CGlyphGrid& grid, double shape);
    const double* GetValues() const { return m_values; }

private:
    double m_values[Count] = {};
};

class GLYPHKIT_API CPreprocessingNone {
public:
    static constexpr int Count = 101;
    void Compute(const CGlyphBitmap* bitmap, double shape);
    void Compute(const char* rawSample, double shape);
    void Compute(const CGlyphGrid& grid, double shape);
    const double* GetValues() const { return m_values; }

private:
    double m_values[Count] = {};
};
