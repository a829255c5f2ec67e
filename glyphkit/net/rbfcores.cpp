/*
 * Trains and evaluates two kinds of radial-basis-function core. Both merge examples with identical
 * features into one centre, derive squared widths from distances between centres, and score with
 * exp(-d2 / (2 * width)). CRBFNZ then solves a linear system per class for its weights, whereas
 * CRBFN keeps class lists and takes the strongest activation. Distances are computed on
 * m_centreRows, a row-wise copy of the centre matrix, so CacheCentres has to follow each change to
 * the centres.
 */
#include "glyphkit/net/rbfcores.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

namespace {

// Four running sums, so that the additions do not wait on each other (the
// evaluation of a net is mostly this loop); the order is fixed, so the result
// is the same on every run.
double SquaredDistance(const double* a, const double* b, int d) {
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    int i = 0;
    // With d = 6 this loop handles elements 0 to 3, and the loop below adds elements 4 and 5 to
    // s0.
    for (; i + 4 <= d; i += 4) {
        const double t0 = a[i] - b[i], t1 = a[i + 1] - b[i + 1], t2 = a[i + 2] - b[i + 2], t3 = a[i + 3] - b[i + 3];
        s0 += t0 * t0;
        s1 += t1 * t1;
        s2 += t2 * t2;
        s3 += t3 * t3;
    }
    for (; i < d; ++i) {
        const double t = a[i] - b[i];
        s0 += t * t;
    }
    return (s0 + s1) + (s2 + s3);
}

// Groups the first n examples by identical feature vectors; each group lists the
// original indices, the first one first, groups in order of first appearance.
std::vector<std::vector<int>> GroupIdentical(const std::vector<CVector>& x, int n) {
    // The hash only narrows the search and IsEqual decides. Different vectors may share a hash,
    // hence the multimap.
    std::unordered_multimap<size_t, int> seen;  // hash -> group
    std::vector<std::vector<int>> groups;
    for (int i = 0; i < n; ++i) {
        const CVector& v = x[static_cast<size_t>(i)];
        size_t h = 1469598103934665603ull;
        for (int k = 0; k < v.GetSize(); ++k) {
            double e = v[k];
            // IsEqual treats both zeros as equal but their bits differ. Without this step two
            // equal vectors could hash apart and end up in separate groups.
            if (e == 0.0) e = 0.0;  // -0 and +0 are the same feature
            unsigned long long bits;
            std::memcpy(&bits, &e, sizeof bits);
            h = (h ^ bits) * 1099511628211ull;
        }
        int found = -1;
        auto range = seen.equal_range(h);
        for (auto it = range.first; it != range.second; ++it)
            if (x[static_cast<size_t>(groups[static_cast<size_t>(it->second)][0])].IsEqual(v)) {
                found = it->second;
                break;
            }
        if (found < 0) {
            seen.emplace(h, static_cast<int>(groups.size()));
            groups.push_back({i});
        } else {
            groups[static_cast<size_t>(found)].push_back(i);
        }
    }
    return groups;
}

bool AllFinite(const CVector& v) {
    for (int i = 0; i < v.GetSize(); ++i)
        if (!std::isfinite(v[i])) return false;
    return true;
}

}  // namespace

void GlyphShapeTieBreak(CVector& scores, double s, const CVector& v) {
    const int c = scores.GetSize();
    if (c == 0) return;
    const int a = scores.ArgMax();
    // A class without a reference is infinitely far away, so it can keep the win as top scorer but
    // never take it from another class.
    auto ref = [&](int i) { return i < v.GetSize() ? v[i] : HUGE_VAL; };
    int best = a;
    double bd = std::fabs(s - ref(a));
    for (int i = 1; i < c; ++i) {
        if (i == a) continue;
        const double di = std::fabs(s - ref(i));
        if (scores[i] > scores[a] - 0.04 && di < bd) {
            best = i;
            bd = di;
        }
    }
    scores[best] += 0.04;
}

// ---------------------------------------------------------------------------
// CRBFNZ

CRBFNZ::CRBFNZ(int d, int c) : m_d(std::max(d, 0)), m_c(std::max(c, 0)) { Resize(0); }

// Sizes all per-centre storage together, since the loops index every array with the same m_n.
void CRBFNZ::Resize(int n) {
    m_n = n;
    m_weights.SetSize(n, m_c);
    m_centres.SetSize(m_d, n);
    m_widths.SetSize(n);
    m_centreRows.assign(static_cast<size_t>(n) * static_cast<size_t>(m_d), 0.0);
}

// Leaves a core with no centres, which Evaluate answers with all-zero scores. Failed training ends
// here so that no half-built centres stay in use.
void CRBFNZ::Clear() {
    m_n = -1;  // forces Resize to make everything anew
    Resize(0);
}

// Transposes D x N into N x D, so that SquaredDistance can walk one centre through contiguous
// memory.
void CRBFNZ::CacheCentres() {
    m_centreRows.assign(static_cast<size_t>(m_n) * static_cast<size_t>(m_d), 0.0);
    for (int j = 0; j < m_d; ++j)
        for (int i = 0; i < m_n; ++i) m_centreRows[static_cast<size_t>(i) * m_d + j] = m_centres.At(j, i);
}

void CRBFNZ::Assign(CMatrice weights, CMatrice centres, CVector widths) {
    // The centre count comes from the matrix columns, while m_d stays as constructed. The matrix
    // therefore needs m_d rows, and the weights and widths need one row or entry per column.
    m_n = centres.GetCols();
    m_weights = std::move(weights);
    m_centres = std::move(centres);
    m_widths = std::move(widths);
    CacheCentres();
}

int CRBFNZ::Train(const std::vector<CVector>& x, const std::vector<CVector>& t, int n, GLYPH_PROGRESS progress,
                  void* user) {
    // Limits n to the shorter of the two lists, so each example used has a target.
    n = std::clamp(n, 0, static_cast<int>(std::min(x.size(), t.size())));
    const auto groups = GroupIdentical(x, n);
    const int N = static_cast<int>(groups.size());
    if (N == 0) {
        Clear();
        return GLYPH_TRAIN_FAILED;
    }
    auto report = [&](int percent) { return !progress || progress(user, percent) != 0; };

    // 1, 2: centres are the distinct examples; targets of merged examples combine.
    if (N != m_n) Resize(N);
    std::vector<CVector> targets(static_cast<size_t>(N));
    for (int i = 0; i < N; ++i) {
        const auto& g = groups[static_cast<size_t>(i)];
        const CVector& v = x[static_cast<size_t>(g[0])];
        // Vectors shorter than m_d are padded with zeros and longer ones are cut.
        for (int j = 0; j < m_d; ++j) m_centres.At(j, i) = j < v.GetSize() ? v[j] : 0.0;
        CVector& ti = targets[static_cast<size_t>(i)];
        ti.SetSize(m_c);
        // Taking the maximum unites the classes: targets (1, 0, 0) and (0, 0, 1) of one group give
        // (1, 0, 1).
        for (int e : g)
            for (int k = 0; k < m_c && k < t[static_cast<size_t>(e)].GetSize(); ++k)
                ti[k] = std::max(ti[k], t[static_cast<size_t>(e)][k]);
    }
    // Removes the weights of an earlier run, so a run stopped before step 6 leaves zero weights.
    m_weights.Fill(0.0);
    CacheCentres();
    const double* rows = m_centreRows.data();

    // 3: widths, the squared distance to the nearest other centre.
    for (int i = 0; i < N; ++i) {
        double w = GLYPH_NO_NEIGHBOUR_WIDTH;
        bool any = false;
        for (int j = 0; j < N; ++j) {
            if (j == i) continue;
            const double d2 = SquaredDistance(rows + static_cast<size_t>(i) * m_d, rows + static_cast<size_t>(j) * m_d, m_d);
            // The first distance is taken whatever its size, even above the starting constant.
            // That constant survives only when there is no other centre.
            if (!any || d2 < w) w = d2;
            any = true;
        }
        m_widths[i] = w;
        // Step 3 reports the first half of the range and step 4 the second. With N = 4 the values
        // are 0, 12, 25, 37 and then 50, 62, 75, 87.
        if (!report((100 * i) / (N + N))) return GLYPH_TRAIN_STOPPED;
    }

    // 4: activation of every centre for every example.
    CMatrice g(N, N);
    for (int e = 0; e < N; ++e) {
        double* row = g.Row(e);
        for (int c = 0; c < N; ++c) {
            const double d2 = SquaredDistance(rows + static_cast<size_t>(e) * m_d, rows + static_cast<size_t>(c) * m_d, m_d);
            row[c] = std::exp(-d2 / (2.0 * m_widths[c]));
        }
        if (!report(((e + N) * 100) / (N + N))) return GLYPH_TRAIN_STOPPED;
    }
    if (!report(0)) return GLYPH_TRAIN_STOPPED;

    // 6: one system per class, all sharing the factorised activation matrix.
    std::vector<int> pivots;
    // The costly factorisation happens once. Each class then needs only the two substitution
    // passes.
    if (!g.Factorize(pivots)) {
        Clear();
        return GLYPH_TRAIN_FAILED;
    }
    CVector b(N);
    for (int k = 0; k < m_c; ++k) {
        // Scaled by N because Evaluate divides by the number of centres. With N = 4 a target of 1
        // becomes 4 here, and the weighted sum of 4 is scored as 1 again.
        for (int e = 0; e < N; ++e) b[e] = N * targets[static_cast<size_t>(e)][k];
        g.SolveFactorized(pivots, b);
        if (!AllFinite(b)) {
            Clear();
            return GLYPH_TRAIN_FAILED;
        }
        for (int e = 0; e < N; ++e) m_weights.At(e, k) = b[e];
        // A stop here keeps the weights solved so far, while the remaining classes still have
        // weight 0.
        if (!report((100 * k) / m_c)) return GLYPH_TRAIN_STOPPED;
    }
    return GLYPH_TRAIN_FINISHED;
}

void CRBFNZ::Evaluate(const CVector& x, CVector& scores) const {
    scores.SetSize(m_c);
    // Needed because SetSize keeps the old scores when the length has not changed, and the loop
    // below adds to them.
    scores.Fill(0.0);
    // An input with too few features gets zero scores rather than a read past its end. Extra
    // features are ignored.
    if (m_n == 0 || x.GetSize() < m_d) return;
    std::vector<double> act(static_cast<size_t>(m_n));
    for (int c = 0; c < m_n; ++c) {
        const double d2 = SquaredDistance(x.GetData(), m_centreRows.data() + static_cast<size_t>(c) * m_d, m_d);
        act[static_cast<size_t>(c)] = std::exp(-d2 / (2.0 * m_widths[c]));
    }
    // The weighted sum over the centres, in the same order for every class
    // (the score rows do not overlap the weights, so the loop runs in vector
    // registers).
    double* __restrict s = scores.GetData();
    for (int c = 0; c < m_n; ++c) {
        const double a = act[static_cast<size_t>(c)];
        // Far centres underflow to exactly 0, so skipping them saves a pass over the classes.
        if (a == 0.0) continue;
        const double* __restrict w = m_weights.Row(c);
        for (int k = 0; k < m_c; ++k) s[k] += w[k] * a;
    }
    // Undoes the factor N that Train put into the right-hand sides.
    for (int k = 0; k < m_c; ++k) s[k] /= m_n;
}

// ---------------------------------------------------------------------------
// CRBFN

CRBFN::CRBFN(int d, int c) : m_d(std::max(d, 0)), m_c(std::max(c, 0)) { Resize(0); }

void CRBFN::Resize(int n) {
    m_n = n;
    m_lists.SetSize(n);
    m_centres.SetSize(m_d, n);
    m_widths.SetSize(n);
    m_centreRows.assign(static_cast<size_t>(n) * static_cast<size_t>(m_d), 0.0);
}

void CRBFN::Clear() {
    m_n = -1;
    Resize(0);
}

void CRBFN::CacheCentres() {
    m_centreRows.assign(static_cast<size_t>(m_n) * static_cast<size_t>(m_d), 0.0);
    for (int j = 0; j < m_d; ++j)
        for (int i = 0; i < m_n; ++i) m_centreRows[static_cast<size_t>(i) * m_d + j] = m_centres.At(j, i);
}

// As in CRBFNZ, the column count sets m_n. Evaluate reads one list and one width per column, so
// all three must agree in size.
void CRBFN::Assign(CMapping lists, CMatrice centres, CVector widths) {
    m_n = centres.GetCols();
    m_lists = std::move(lists);
    m_centres = std::move(centres);
    m_widths = std::move(widths);
    CacheCentres();
}

// Solves no system: after merging, the only quantity to find is the common width. A stop during
// step 3 returns before the widths are filled.
int CRBFN::Train(const std::vector<CVector>& x, const CMapping& lists, int n, GLYPH_PROGRESS progress, void* user) {
    n = std::clamp(n, 0, static_cast<int>(std::min(x.size(), static_cast<size_t>(lists.GetSize()))));
    const auto groups = GroupIdentical(x, n);
    const int N = static_cast<int>(groups.size());
    if (N == 0) {
        Clear();
        return GLYPH_TRAIN_FAILED;
    }
    // 1, 2: centres are the distinct examples; merged examples keep all their classes.
    if (N != m_n) Resize(N);
    for (int i = 0; i < N; ++i) {
        const auto& g = groups[static_cast<size_t>(i)];
        const CVector& v = x[static_cast<size_t>(g[0])];
        for (int j = 0; j < m_d; ++j) m_centres.At(j, i) = j < v.GetSize() ? v[j] : 0.0;
        // Starts with the list of the first example and appends only indices not yet present:
        // lists (2, 5) and (5, 7) become (2, 5, 7).
        std::vector<int> classes = lists.Entry(g[0]);
        for (size_t e = 1; e < g.size(); ++e)
            for (int k : lists.Entry(g[e]))
                if (std::find(classes.begin(), classes.end(), k) == classes.end()) classes.push_back(k);
        m_lists.SetEntry(i, std::move(classes));
    }
    CacheCentres();
    const double* rows = m_centreRows.data();

    // 3: distance of each centre to the nearest centre of another class list.
    CVector r(N);
    for (int i = 0; i < N; ++i) {
        double ri = GLYPH_NO_NEIGHBOUR_WIDTH;
        bool any = false;
        for (int j = 0; j < N; ++j) {
            // Centres with the same class list do not limit each other. If all lists are equal,
            // every entry of r keeps the constant.
            if (j == i || m_lists.IsSameClasses(i, j)) continue;
            const double d2 = SquaredDistance(rows + static_cast<size_t>(i) * m_d, rows + static_cast<size_t>(j) * m_d, m_d);
            if (!any || d2 < ri) ri = d2;
            any = true;
        }
        r[i] = ri;
        if (progress && progress(user, (100 * i) / N) == 0) return GLYPH_TRAIN_STOPPED;
    }
    // 4: one common width, the median.
    if (!AllFinite(r)) {
        Clear();
        return GLYPH_TRAIN_FAILED;
    }
    r.Sort();
    // For an even N this is the upper of the two middle values: 1, 2, 4, 9 gives 4.
    const double width = r[N / 2];
    // The width is a divisor in Evaluate, so a median of 0 cannot be used.
    if (!(width > 0.0)) {
        Clear();
        return GLYPH_TRAIN_FAILED;
    }
    m_widths.Fill(width);
    return GLYPH_TRAIN_FINISHED;
}

// Not const, because it records m_shape for ShapeTieBreak. A tie-break has to follow the Evaluate
// call that produced its scores, before another input overwrites the shapes.
void CRBFN::Evaluate(const CVector& x, CVector& scores) {
    scores.SetSize(m_c);
    scores.Fill(0.0);
    m_shape.SetSize(m_c);
    // A class no centre reaches has no shape; it can never win the tie-break.
    m_shape.Fill(HUGE_VAL);
    if (x.GetSize() < m_d) return;
    for (int i = 0; i < m_n; ++i) {
        const double* centre = m_centreRows.data() + static_cast<size_t>(i) * m_d;
        const double a = std::exp(-SquaredDistance(x.GetData(), centre, m_d) / (2.0 * m_widths[i]));
        for (int k : m_lists.Entry(i)) {
            // Indices outside the score vector are skipped, as lists come from the caller or
            // through Assign unchecked.
            if (k < 0 || k >= m_c) continue;
            // Strictly greater, so among equally strong centres the first one supplies the shape.
            // An activation of 0 leaves the shape at HUGE_VAL.
            if (a > scores[k]) {
                scores[k] = a;
                // The first feature of the centre serves as its shape value.
                m_shape[k] = m_d > 0 ? centre[0] : 0.0;
            }
        }
    }
}

void CRBFN::ShapeTieBreak(CVector& scores, double s) const { GlyphShapeTieBreak(scores, s, m_shape); }
