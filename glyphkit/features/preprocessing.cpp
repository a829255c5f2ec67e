/*
 * Turns an ink grid into three kinds of feature vector. The bitmap and raw-sample forms of Compute
 * first build a CGlyphGrid and pass it to the grid form, which fills m_values for GetValues to
 * expose until the next Compute. The histogram and moment extractors take their centroid, line
 * sums and quadrant densities from GridMeasures, while the third one counts ink per block
 * directly.
 */
#include "glyphkit/features/preprocessing.h"

#include <cmath>

namespace {

constexpr int G = GLYPH_GRID;

// Measures shared by the histogram and moment extractors.
struct GridMeasures {
    int total = 0;
    int colSum[G] = {};
    int rowSum[G] = {};
    // These values stand when the grid has no ink, where dividing by total would be impossible.
    double cx = 25.0, cy = 25.0;  // centroid, pixel positions counted from 1
    double quadrant[4] = {};

    explicit GridMeasures(const CGlyphGrid& grid) {
        for (int y = 0; y < G; ++y)
            for (int x = 0; x < G; ++x)
                if (grid.ink[y][x]) {
                    ++colSum[x];
                    ++rowSum[y];
                    ++total;
                }
        if (total > 0) {
            double sx = 0, sy = 0;
            for (int i = 0; i < G; ++i) {
                sx += (i + 1.0) * colSum[i];
                sy += (i + 1.0) * rowSum[i];
            }
            cx = sx / total;
            cy = sy / total;
        }
        // Quadrants; the real centroid splits, the floor decides the lower and
        // right halves, so a line at the floor can count twice.
        const double fx = std::floor(cx), fy = std::floor(cy);
        // Order: upper right, upper left, lower left, lower right. With cx = 25.5, fx is 25, so an
        // upper pixel at x = 25 passes both x >= fx and x < cx and adds to q[0] and q[1]; the two
        // lower quadrants split at fx alone and share no column.
        int q[4] = {};
        for (int y = 0; y < G; ++y)
            for (int x = 0; x < G; ++x) {
                if (!grid.ink[y][x]) continue;
                if (y < cy && x >= fx) ++q[0];
                if (y < cy && x < cx) ++q[1];
                if (y >= fy && x < fx) ++q[2];
                if (y >= fy && x >= fx) ++q[3];
            }
        const double area[4] = {(50.0 - cx) * cy, cy * cx, (50.0 - cy) * cx, (50.0 - cy) * (50.0 - cx)};
        // All ink in the last column or row leaves a quadrant without area: its
        // density is 0 rather than infinite.
        for (int i = 0; i < 4; ++i) quadrant[i] = area[i] > 0.0 ? q[i] / area[i] : 0.0;
    }
};

// x^n for n >= 0 by repeated squaring.
double IntPower(double x, int n) {
    double result = 1.0;
    // For x = 3, n = 5 the result takes 3, x grows to 9 and then 81, and the last bit gives 3 * 81
    // = 243. With n = 0 the result is 1 even for x = 0, so an order of 0 leaves that axis out of a
    // moment.
    while (n > 0) {
        if (n & 1) result *= x;
        x *= x;
        n >>= 1;
    }
    return result;
}

// Pairs {p, q}: the power of the x distance, then of the y distance. Row k ends up in m_values[3 +
// k], so reordering rows reorders the feature vector.
constexpr int kMomentOrders[23][2] = {
    {2, 0}, {0, 2}, {3, 0}, {0, 3}, {4, 0}, {0, 4}, {5, 0}, {0, 5}, {2, 1}, {1, 2}, {3, 1}, {1, 3},
    {4, 1}, {1, 4}, {5, 1}, {1, 5}, {2, 2}, {3, 2}, {2, 3}, {4, 2}, {2, 4}, {20, 20}, {0, 19}};

}  // namespace

void CPreprocessingHisto::Compute(const CGlyphGrid& grid, double shape) {
    const GridMeasures m(grid);
    m_values[0] = shape;
    m_values[1] = m.cx / 50.0;
    m_values[2] = m.cy / 50.0;
    for (int b = 0; b < 10; ++b) {
        int cols = 0, rows = 0;
        for (int i = 5 * b; i < 5 * b + 5; ++i) {
            cols += m.colSum[i];
            rows += m.rowSum[i];
        }
        // Five lines of 50 pixels hold 250, so each band is a fill ratio from 0 to 1.
        m_values[3 + b] = cols / 250.0;
        m_values[13 + b] = rows / 250.0;
    }
    for (int i = 0; i < 4; ++i) m_values[23 + i] = m.quadrant[i];
}

void CPreprocessingMoments::Compute(const CGlyphGrid& grid, double shape) {
    const GridMeasures m(grid);
    m_values[0] = shape;
    m_values[1] = m.cx / 50.0;
    m_values[2] = m.cy / 50.0;
    for (int k = 0; k < 23; ++k) {
        double value = 0.0;
        if (m.total > 0) {
            const int p = kMomentOrders[k][0], q = kMomentOrders[k][1];
            double px[G];
            // The x powers are the same for every row, so they are computed once per moment.
            for (int x = 0; x < G; ++x) px[x] = IntPower(x + 1 - m.cx, p);
            double sum = 0.0;
            for (int y = 0; y < G; ++y) {
                if (!m.rowSum[y]) continue;
                const double dy = IntPower(y + 1 - m.cy, q);
                for (int x = 0; x < G; ++x)
                    if (grid.ink[y][x]) sum += px[x] * dy;
            }
            // Dividing by this power of the ink count largely cancels character size. For {2, 0}
            // the exponent is 2: doubling a shape gives about 4 times the ink and 16 times the
            // sum, and 4^2 = 16 takes that out again.
            value = sum / std::pow(static_cast<double>(m.total), (p + q) / 2.0 + 1.0);
        }
        m_values[3 + k] = value;
    }
    for (int i = 0; i < 4; ++i) m_values[26 + i] = m.quadrant[i];
}

void CPreprocessingNone::Compute(const CGlyphGrid& grid, double shape) {
    m_values[0] = shape;
    for (int r = 0; r < 10; ++r)
        for (int c = 0; c < 10; ++c) {
            int n = 0;
            for (int y = 5 * r; y < 5 * r + 5; ++y)
                for (int x = 5 * c; x < 5 * c + 5; ++x) n += grid.ink[y][x];
            // A plain count from 0 to 25, not a ratio; block r = 2, c = 3 goes to element 1 + 20 +
            // 3 = 24.
            m_values[1 + 10 * r + c] = n;
        }
}

// Defines the two pointer forms of Compute for one class. A null source goes through a default
// CGlyphBitmap, which has no bits and is therefore unusable, so FromBitmap clears the otherwise
// uninitialised grid and the features are those of an empty image, with shape still stored.
#define GLYPH_SOURCE_FORMS(Class)                                   \
    void Class::Compute(const CGlyphBitmap* bitmap, double shape) { \
        CGlyphGrid grid;                                            \
        if (bitmap)                                                 \
            grid.FromBitmap(*bitmap);                               \
        else                                                        \
            grid.FromBitmap(CGlyphBitmap());                        \
        Compute(grid, shape);                                       \
    }                                                               \
    void Class::Compute(const char* rawSample, double shape) {      \
        CGlyphGrid grid;                                            \
        if (rawSample)                                              \
            grid.FromRaw(rawSample);                                \
        else                                                        \
            grid.FromBitmap(CGlyphBitmap());                        \
        Compute(grid, shape);                                       \
    }

GLYPH_SOURCE_FORMS(CPreprocessingHisto)
GLYPH_SOURCE_FORMS(CPreprocessingMoments)
GLYPH_SOURCE_FORMS(CPreprocessingNone)
