/*
 * Dense linear algebra and lookup tables over std::vector storage. A linear system goes through
 * Factorize, which leaves both triangular factors in the matrix and the row exchanges in a pivot
 * list, and then through SolveFactorized, which needs exactly that pair and can run again for
 * further right-hand sides. Size and range checks sit in the bulk operations, while element access
 * is unchecked.
 */
#include "glyphkit/net/netmath.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

void CVector::SetSize(int n) {
    if (n < 0) n = 0;
    // An unchanged length keeps the old values, so a caller that reuses a vector and needs zeros
    // must call Fill as well.
    if (n == GetSize()) return;
    m_data.assign(static_cast<size_t>(n), 0.0);
}

void CVector::Fill(double v) { std::fill(m_data.begin(), m_data.end(), v); }

void CVector::FillRange(int first, int end, double v) {
    if (first < 0 || end > GetSize() || first > end) return;
    std::fill(m_data.begin() + first, m_data.begin() + end, v);
}

void CVector::SetRange(int index, int n, const double* values) {
    // Subtracting n avoids the overflow that index + n could have. A range that fits only partly
    // copies nothing.
    if (index < 0 || n < 0 || index > GetSize() - n) return;
    if (n > 0) std::memcpy(m_data.data() + index, values, sizeof(double) * static_cast<size_t>(n));
}

int CVector::ArgMax() const {
    int best = 0;
    for (int i = 1; i < GetSize(); ++i)
        if (m_data[static_cast<size_t>(i)] > m_data[static_cast<size_t>(best)]) best = i;
    return best;
}

void CVector::Sort() {
    // NaN would break the ordering; the nets never hold one when they sort.
    std::sort(m_data.begin(), m_data.end(), [](double a, double b) { return a < b; });
}

void CMatrice::SetSize(int rows, int cols) {
    m_rows = std::max(rows, 0);
    m_cols = std::max(cols, 0);
    // Widened before multiplying, since 50000 x 50000 exceeds an int. Unlike CVector::SetSize,
    // this zeroes even at an unchanged size.
    m_data.assign(static_cast<size_t>(m_rows) * static_cast<size_t>(m_cols), 0.0);
}

void CMatrice::Fill(double v) { std::fill(m_data.begin(), m_data.end(), v); }

bool CMatrice::Factorize(std::vector<int>& pivots) {
    const int n = m_rows;
    if (m_cols != n) return false;
    pivots.assign(static_cast<size_t>(n), 0);
    double scale = 0.0;
    for (double v : m_data) {
        if (!std::isfinite(v)) return false;
        scale = std::max(scale, std::fabs(v));
    }
    // A pivot at rounding-noise level of the largest entry means the rows are
    // linearly dependent in working precision.
    const double tiny = scale * DBL_EPSILON * std::max(n, 1);
    for (int p = 0; p < n; ++p) {
        int best = p;
        double bestAbs = std::fabs(At(p, p));
        for (int r = p + 1; r < n; ++r) {
            const double a = std::fabs(At(r, p));
            if (a > bestAbs) { bestAbs = a; best = r; }
        }
        // Written negated so that a NaN pivot fails too. An all-zero matrix gives tiny = 0 and
        // also fails here.
        if (!(bestAbs > tiny)) return false;
        pivots[static_cast<size_t>(p)] = best;
        // Whole rows move, including the multipliers left of column p, because SolveFactorized
        // applies all exchanges before it uses any multiplier.
        if (best != p) std::swap_ranges(Row(p), Row(p) + n, Row(best));
        const double* prow = Row(p);
        const double pivot = prow[p];
        for (int r = p + 1; r < n; ++r) {
            double* row = Row(r);
            const double f = row[p] / pivot;
            // The multiplier takes the place of the eliminated entry. Rows (1 2), (4 4) become (4
            // 4), (0.25 1) with pivots {1, 1}.
            row[p] = f;
            if (f == 0.0) continue;
            for (int c = p + 1; c < n; ++c) row[c] -= f * prow[c];
        }
    }
    return true;
}

// Needs b to have as many entries as the matrix has rows. With the factors (4 4), (0.25 1) and b =
// (3, 8), the exchange gives (8, 3), the forward pass (8, 1) and the backward pass (1, 1).
void CMatrice::SolveFactorized(const std::vector<int>& pivots, CVector& b) const {
    const int n = m_rows;
    double* x = b.GetData();
    for (int p = 0; p < n; ++p) {
        const int s = pivots[static_cast<size_t>(p)];
        if (s != p) std::swap(x[p], x[s]);
    }
    for (int r = 1; r < n; ++r) {
        const double* row = Row(r);
        double sum = x[r];
        for (int c = 0; c < r; ++c) sum -= row[c] * x[c];
        x[r] = sum;
    }
    for (int r = n - 1; r >= 0; --r) {
        const double* row = Row(r);
        double sum = x[r];
        for (int c = r + 1; c < n; ++c) sum -= row[c] * x[c];
        x[r] = sum / row[r];
    }
}

bool CMatrice::Solve(CVector& b) {
    if (b.GetSize() != m_rows) return false;
    std::vector<int> pivots;
    if (!Factorize(pivots)) return false;
    SolveFactorized(pivots, b);
    // On failure here b already holds the unusable solution, not its input.
    for (int i = 0; i < b.GetSize(); ++i)
        if (!std::isfinite(b[i])) return false;
    return true;
}

void CMapping::SetSize(int n) {
    m_entries.assign(static_cast<size_t>(std::max(n, 0)), std::vector<int>(1, 0));
}

void CMapping::SetClassCount(int entry, int k) {
    m_entries[static_cast<size_t>(entry)].assign(static_cast<size_t>(std::max(k, 0)), 0);
}

CAsciiMap::CAsciiMap(int capacity) : m_codes(static_cast<size_t>(std::max(capacity, 0)), 0) {}

int CAsciiMap::Find(int code) const {
    // Only the used slots are searched, so the zeros filling the rest never match code 0.
    for (int i = 0; i < m_count; ++i)
        if (m_codes[static_cast<size_t>(i)] == code) return i;
    return -1;
}

int CAsciiMap::Add(int code) {
    const int i = Find(code);
    if (i >= 0) return i;
    if (m_count >= GetCapacity()) return -1;
    m_codes[static_cast<size_t>(m_count)] = code;
    return m_count++;
}

int CAsciiMap::GetAt(int index) const {
    if (index < 0 || index >= GetCapacity()) return 0;
    return m_codes[static_cast<size_t>(index)];
}
