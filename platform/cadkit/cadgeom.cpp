/*
 * Walks the entities of one drawing block and turns them into polylines, fills, faces, text and
 * images on an OdGiSink; it also splits MTEXT strings into formatted runs. odWalkBlock builds a
 * Walker, whose block() hands the entities to entity(), and inserts and dimensions lead back into
 * block() with a combined matrix. entity() first resolves layer, colour and line type and sends
 * them to the sink, then flattens the shape in the entity's own coordinates; curves leave through
 * poly(), which applies the matrix and cuts dashes. Pattern, dash scale and thickness are members
 * set anew for the entity at hand, so they hold only until the next entity() call. The free
 * functions at the end flatten arcs, find sweep ends and decode text codes, and keep no state.
 */
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/cadkit/cadgeom.h"
#include "platform/cadkit/cadkit_impl.h"

namespace {

// Depth 0 is the block given to odWalkBlock and depth 16 is still walked. The limit also ends
// chains through external references, which the per-walker block stack cannot see.
constexpr int kMaxInsertDepth = 16;
// An insert array with more copies than this, say 200 columns by 100 rows, is drawn as a single
// copy.
constexpr long long kMaxArrayCopies = 10000;

double rad(double deg) { return deg * M_PI / 180.0; }

// Uniform B-spline evaluation by de Boor's algorithm; without usable knots
// the control polygon.
void splinePoints(const OdDbEntity& e, std::vector<OdGePoint3d>& out) {
    const auto& P = e.points;
    // The clamp keeps the degree usable as an index and as a vector size: 0 or a negative degree
    // becomes a polyline of degree 1.
    int p = std::clamp(e.degree, 1, 10);
    size_t n = P.size();
    if (n < 2) {
        out = P;
        return;
    }
    std::vector<double> k = e.knots;
    // A curve of n control points and degree p needs exactly n + p + 1 knots. With any other count
    // the stored knots are dropped and a vector is made; with too few points for the degree even
    // that is impossible, and the control polygon stands in.
    if (k.size() != n + size_t(p) + 1 || size_t(p) >= n) {
        if (size_t(p) >= n) {
            out = P;
            return;
        }
        // A clamped uniform knot vector.
        k.clear();
        // Example with p = 3 and n = 5: four zeros, then 1, then four times n - p = 2, which makes
        // the 9 knots that 5 + 3 + 1 asks for. Repeating the end knots p + 1 times makes the curve
        // start and end on its outer control points.
        for (int i = 0; i <= p; ++i) k.push_back(0);
        for (size_t i = 1; i + size_t(p) < n; ++i) k.push_back(double(i));
        for (int i = 0; i <= p; ++i) k.push_back(double(n - size_t(p)));
    }
    // Evaluation relies on knots that never decrease, both for the span search and for the sign of
    // the denominators, so a falling pair gives the control polygon.
    for (size_t i = 1; i < k.size(); ++i)
        if (k[i] < k[i - 1]) {
            out = P;
            return;
        }
    // Weights count only when there is one for each control point; otherwise all points weigh 1.
    bool rational = e.weights.size() == n;
    // The curve is defined only between knot p and knot n; outside that range fewer than p + 1
    // control points would act.
    double t0 = k[size_t(p)], t1 = k[n];
    if (!(t1 > t0)) {
        out = P;
        return;
    }
    // The same number of steps in every knot span, so that a short span
    // (closely spaced fit points) keeps its turns: 2000 steps at most.
    std::vector<double> ts;
    size_t spans = 0;
    for (size_t i = size_t(p); i < n; ++i) spans += k[i + 1] > k[i];
    // Ten spans give 2000 / 10 = 200, cut to 32 steps each, or 321 points with the end; a hundred
    // spans give 20 steps each, or 2001 points. The lower bound of 1 keeps the start of each
    // non-empty span.
    size_t per = std::clamp<size_t>(spans ? 2000 / spans : 16, 1, 32);
    if (spans == 1) per = std::max<size_t>(per, 16);
    for (size_t i = size_t(p); i < n; ++i)
        if (k[i + 1] > k[i])
            for (size_t s = 0; s < per; ++s) ts.push_back(k[i] + (k[i + 1] - k[i]) * double(s) / double(per));
    // The loop above adds the start of a span and points inside it, never its end, so the end of
    // the last span is added once here.
    ts.push_back(t1);
    std::vector<double> wx(size_t(p) + 1), wy(size_t(p) + 1), wz(size_t(p) + 1), ww(size_t(p) + 1);
    for (double t : ts) {
        // The search stops at n - 1 at the latest, so the end parameter is evaluated in the last
        // span and k[span + 1] and the control point indices stay in range.
        size_t span = size_t(p);
        while (span + 1 < n && k[span + 1] <= t) ++span;
        for (int j = 0; j <= p; ++j) {
            const OdGePoint3d& c = P[span - size_t(p) + size_t(j)];
            double w = rational ? e.weights[span - size_t(p) + size_t(j)] : 1.0;
            // Points are blended multiplied by their weights, with the weights alongside in ww;
            // dividing by the blended weight at the end gives the rational curve. With all weights
            // 1 that divisor stays 1.
            wx[size_t(j)] = c.x * w;
            wy[size_t(j)] = c.y * w;
            wz[size_t(j)] = c.z * w;
            ww[size_t(j)] = w;
        }
        for (int r = 1; r <= p; ++r)
            for (int j = p; j >= r; --j) {
                // j runs downwards because slot j needs slot j - 1 as the round before left it;
                // running upwards would read values already overwritten. After round p the curve
                // point is in slot p.
                size_t i = span - size_t(p) + size_t(j);
                double den = k[i + size_t(p) + 1 - size_t(r)] - k[i];
                // Repeated knots make the denominator 0; the factor 0 then takes the left point
                // instead of dividing by zero.
                double a = den > 0 ? (t - k[i]) / den : 0;
                wx[size_t(j)] = (1 - a) * wx[size_t(j) - 1] + a * wx[size_t(j)];
                wy[size_t(j)] = (1 - a) * wy[size_t(j) - 1] + a * wy[size_t(j)];
                wz[size_t(j)] = (1 - a) * wz[size_t(j) - 1] + a * wz[size_t(j)];
                ww[size_t(j)] = (1 - a) * ww[size_t(j) - 1] + a * ww[size_t(j)];
            }
        double w = ww[size_t(p)] != 0 ? ww[size_t(p)] : 1;
        out.push_back({wx[size_t(p)] / w, wy[size_t(p)] / w, wz[size_t(p)] / w});
    }
}

double distance(const OdGePoint3d& a, const OdGePoint3d& b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

// Fit-point curves: the cubic through the fit points that CAD programs build,
// by global interpolation with the end derivatives as constraints
// (chord-length parameters, the interior parameters as knots).
namespace fit {

struct V {
    double x = 0, y = 0, z = 0;
};
V operator+(V a, V b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V operator-(V a, V b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V operator*(double f, V a) { return {f * a.x, f * a.y, f * a.z}; }
double length(V a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }
// The length of the cross product grows with the turn between two vectors and is 0 when they are
// parallel, which is what estimateEnds uses as its measure of turning.
double crossLength(V a, V b) {
    return length({a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x});
}
V of(const OdGePoint3d& p) { return {p.x, p.y, p.z}; }

// The tangent directions at both ends estimated from five points: the
// chords beside each end, extended past it by reflection, weighted by how
// much the neighbouring chords turn.
void estimateEnds(const std::vector<V>& Q, V& start, V& end) {
    size_t n = Q.size();
    // q[k + 1] holds the chord q_k of k = -1 .. n + 1; q_k = Q[k] - Q[k-1].
    std::vector<V> q(n + 3);
    for (size_t k = 1; k < n; ++k) q[k + 1] = Q[k] - Q[k - 1];
    // The inner extension must come first, since the outer one two steps further is reflected from
    // it. For chords (1,0) and (1,1) the one before the start becomes 2(1,0) - (1,1) = (1,-1).
    q[1] = 2.0 * q[2] - q[3];
    q[n + 1] = 2.0 * q[n] - q[n - 1];
    q[n + 2] = 2.0 * q[n + 1] - q[n];
    q[0] = 2.0 * q[1] - q[2];
    auto at = [&](size_t k) {  // the tangent at fit point k
        double v1 = crossLength(q[k], q[k + 1]), v2 = crossLength(q[k + 2], q[k + 3]);
        // If the chords before the point run straight, v1 is 0 and the tangent follows the chord
        // arriving there; if those after it run straight, it follows the one leaving. With no turn
        // on either side the two are averaged.
        double a = v1 + v2 > 0 ? v1 / (v1 + v2) : 0.5;
        return (1 - a) * q[k + 1] + a * q[k + 2];
    };
    start = at(0);
    end = at(n - 1);
}

// The span of t in the knots of a curve of m control points and degree p.
size_t findSpan(const std::vector<double>& k, size_t m, int p, double t) {
    // The end parameter belongs to the last span. Without this case the search would still stop
    // there, but a value beyond the last knot is settled here as well.
    if (t >= k[m]) return m - 1;
    size_t span = size_t(p);
    while (span + 1 < m && k[span + 1] <= t) ++span;
    return span;
}

// The p + 1 basis functions that are not zero at t in the span.
void basis(const std::vector<double>& k, size_t span, int p, double t, double* N) {
    double left[8], right[8];
    N[0] = 1;
    for (int j = 1; j <= p; ++j) {
        left[j] = t - k[span + 1 - size_t(j)];
        right[j] = k[span + size_t(j)] - t;
        double saved = 0;
        for (int r = 0; r < j; ++r) {
            double den = right[r + 1] + left[j - r];
            double tmp = den != 0 ? N[r] / den : 0;
            N[r] = saved + right[r + 1] * tmp;
            saved = left[j - r] * tmp;
        }
        N[j] = saved;
    }
}

}  // namespace fit

// The control points and knots of the cubic through the entity's fit points
// into out; false when the points give no curve (fewer than two distinct).
bool fitPointCurve(const OdDbEntity& e, OdDbEntity& out) {
    using namespace fit;
    std::vector<V> Q;
    for (const auto& p : e.fitPoints) {
        V v = of(p);
        if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) return false;
        // A point equal to the one before it is dropped, as a chord of length 0 would give two
        // points the same parameter and make two rows of the system contradict or repeat each
        // other.
        if (Q.empty() || length(v - Q.back()) > 0) Q.push_back(v);
    }
    size_t n = Q.size();
    if (n < 2) return false;
    std::vector<double> t(n, 0);
    double total = 0;
    // Parameters grow with the distance travelled: chords of 3 and 1 give 0, 3 and 4, and after
    // the division 0, 0.75 and 1.
    for (size_t i = 1; i < n; ++i) t[i] = total += length(Q[i] - Q[i - 1]);
    if (!(total > 0) || !std::isfinite(total)) return false;
    for (auto& v : t) v /= total;
    // The end knots are written as exactly 1, and the last parameter has to meet them without a
    // rounding difference.
    t[n - 1] = 1;
    V d0, d1;
    // Tangents are taken only as a pair; if one is absent or has no length, both ends are
    // estimated.
    bool given = e.hasStartTangent && e.hasEndTangent && length(of(e.startTangent)) > 0 && length(of(e.endTangent)) > 0;
    if (given) {
        d0 = of(e.startTangent);
        d1 = of(e.endTangent);
    } else if (n >= 3) {
        estimateEnds(Q, d0, d1);
    } else {
        // Two points without tangents take the chord as direction at both ends, which yields a
        // straight segment.
        d0 = d1 = Q[1] - Q[0];
    }
    // Estimated chords can cancel to nothing, and the scaling below would then divide by zero.
    if (!(length(d0) > 0) || !(length(d1) > 0)) return false;
    // The derivatives at the ends are as long as the fit polygon.
    d0 = (total / length(d0)) * d0;
    d1 = (total / length(d1)) * d1;

    const int p = 3;
    // The n points give n conditions and the two end derivatives two more, so n + 2 control points
    // are determined exactly. The knots number 4 + (n - 2) + 4 = m + 4, as a cubic needs.
    size_t m = n + 2;  // control points
    std::vector<double> k(4, 0.0);
    for (size_t i = 1; i + 1 < n; ++i) k.push_back(t[i]);
    k.insert(k.end(), 4, 1.0);
    // The system, rows in curve order: Q0, start derivative, Q1 .. Qn-2, end
    // derivative, Qn-1; a band of three columns either side of the diagonal.
    constexpr int kBand = 3, kWidth = 2 * kBand + 1;
    // Only the band is stored, seven values to a row: column col of row r lies at offset col - r +
    // 3, so the diagonal sits at offset 3.
    std::vector<double> A(m * kWidth, 0.0);
    std::vector<V> rhs(m);
    // Refuses an entry outside the band, which would otherwise land in a neighbouring row;
    // fitPointCurve then gives up.
    auto put = [&](size_t row, size_t col, double v) {
        long off = long(col) - long(row) + kBand;
        if (off < 0 || off >= kWidth) return false;
        A[row * kWidth + size_t(off)] = v;
        return true;
    };
    // Unlike put, this does not check the band, so the loops below must keep the column within
    // three of the row.
    auto at = [&](size_t row, size_t col) -> double& { return A[row * kWidth + (col + kBand - row)]; };
    for (size_t i = 0; i < n; ++i) {
        // Rows 1 and m - 2 are left free for the derivatives. With 5 fit points m is 7: the points
        // go to rows 0, 2, 3, 4 and 6, the derivatives to 1 and 5.
        size_t row = i == 0 ? 0 : i == n - 1 ? m - 1 : i + 1;
        size_t span = findSpan(k, m, p, t[i]);
        double N[p + 1];
        basis(k, span, p, t[i], N);
        for (int j = 0; j <= p; ++j)
            if (N[j] != 0 && !put(row, span - size_t(p) + size_t(j), N[j])) return false;
        rhs[row] = Q[i];
    }
    // At a clamped end the derivative is p times the step between the first two control points,
    // divided by the first knot span. Solved for the step, this gives P1 - P0 = span / 3 * d0;
    // with a first span of 0.75 the step is 0.25 * d0.
    put(1, 0, -1);
    put(1, 1, 1);
    rhs[1] = (k[size_t(p) + 1] / p) * d0;
    put(m - 2, m - 2, -1);
    put(m - 2, m - 1, 1);
    // The index k.size() - p - 2 equals m - 1, the last knot before the four closing ones, so the
    // factor is the length of the final span over 3.
    rhs[m - 2] = ((1 - k[k.size() - size_t(p) - 2]) / p) * d1;
    // The collocation matrix of a B-spline is totally positive: elimination
    // needs no pivoting; a vanishing pivot means degenerate parameters.
    for (size_t i = 0; i < m; ++i) {
        double piv = at(i, i);
        // Written as a negated comparison so that a NaN pivot is refused too.
        if (!(std::fabs(piv) > 1e-12)) return false;
        for (size_t j = i + 1; j < std::min(m, i + kBand + 1); ++j) {
            // Rows further down than three have nothing in column i, so the work grows linearly
            // with the number of points.
            double f = at(j, i) / piv;
            if (f == 0) continue;
            for (size_t c = i; c < std::min(m, i + kBand + 1); ++c) at(j, c) -= f * at(i, c);
            rhs[j] = rhs[j] - f * rhs[i];
        }
    }
    std::vector<V> x(m);
    // Back substitution from the last row up; the test decrements an unsigned counter, so the body
    // sees m - 1 down to 0 and the loop ends without wrapping.
    for (size_t i = m; i-- > 0;) {
        V s = rhs[i];
        for (size_t c = i + 1; c < std::min(m, i + kBand + 1); ++c) s = s - at(i, c) * x[c];
        x[i] = (1 / at(i, i)) * s;
    }
    out.points.clear();
    for (const auto& v : x) {
        if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) return false;
        out.points.push_back({v.x, v.y, v.z});
    }
    out.knots = std::move(k);
    out.weights.clear();
    out.degree = p;
    return true;
}

// The drawing's global factor on line-type dashes ($LTSCALE), 1 when absent
// or unusable.
double globalLineTypeScale(const OdDbDatabase& db) {
    auto it = db.header.find("$LTSCALE");
    if (it == db.header.end()) return 1;
    char* end = nullptr;
    double v = std::strtod(it->second.c_str(), &end);
    return end != it->second.c_str() && std::isfinite(v) && v > 0 ? v : 1;
}

// Dashes of one curve at most; a pattern that would need more is drawn solid.
constexpr double kMaxDashes = 200000;

// Holds references to the database and the sink, so both must outlive it. It serves one database;
// entering an external reference takes a second Walker on the same sink.
class Walker {
public:
    Walker(const OdDbDatabase& db, OdGiSink& sink, bool all)
        : m_db(db), m_sink(sink), m_all(all), m_ltScale(globalLineTypeScale(db)) {}

    // A bad index, too deep a nesting or a block already being walked draws nothing and raises no
    // error. top is set just for the outermost block, so that nested content belongs to the
    // top-level entity opened last.
    void block(int b, const OdGeMatrix2d& m, const OdGiTraits* parent, int depth, bool top) {
        if (b < 0 || size_t(b) >= m_db.blocks.size() || depth > kMaxInsertDepth) return;
        // The stack holds the blocks now open. A block that inserts itself, directly or through
        // others, is cut here, while the same block inserted twice side by side is drawn twice
        // because it was popped in between.
        if (std::find(m_stack.begin(), m_stack.end(), b) != m_stack.end()) return;
        m_stack.push_back(b);
        const auto& ents = m_db.blocks[size_t(b)].entities;
        for (size_t i = 0; i < ents.size(); ++i) {
            if (ents[i].erased) continue;
            // The index counts erased entities as well, so it matches the position in the block's
            // entity list. It is announced before the visibility test, hence also for entities
            // that then draw nothing.
            if (top) m_sink.openDrawable(i);
            entity(ents[i], m, parent, depth);
        }
        m_stack.pop_back();
    }

private:
    // Set by entity() and read by poly(). A nested entity overwrites it along with the dash fields
    // below, so an entity that recurses must not draw curves of its own afterwards.
    double m_thickness = 0;  // of the entity being walked
    // The dashes of the entity being walked: its pattern (null: solid), the
    // factor on the pattern's lengths, half a device pixel in its units.
    const std::vector<double>* m_pattern = nullptr;
    double m_dashScale = 1;
    double m_localDev = 0;

    // Layer indices outside the table count as visible, and m_all overrides off and frozen layers.
    // It does not override the entity's own invisible flag, which entity() tests first.
    bool visible(int layer) const {
        if (m_all || layer < 0 || size_t(layer) >= m_db.layers.size()) return true;
        const OdDbLayer& l = m_db.layers[size_t(layer)];
        return !l.off && !l.frozen;
    }

    // parent holds the resolved traits of the enclosing insert or dimension, or null at the
    // outermost level and at the start of an external reference. Since those were resolved the
    // same way, inheritance passes down through several levels.
    OdGiTraits traitsOf(const OdDbEntity& e, const OdGiTraits* parent) const {
        OdGiTraits t;
        int layer = e.layer;
        // Entities of layer "0" inside a block take the layer of the insert.
        if (parent && layer >= 0 && size_t(layer) < m_db.layers.size() && m_db.layers[size_t(layer)].name == "0")
            layer = parent->layer;
        t.layer = layer;
        const OdDbLayer* l = layer >= 0 && size_t(layer) < m_db.layers.size() ? &m_db.layers[size_t(layer)] : nullptr;
        // An explicit RGB value wins, with the index kept beside it or set to 7. Next comes colour
        // 0, taken from the parent, then an index from 1 to 255, and last the layer. Colour 0
        // without a parent ends up with the layer.
        if (e.trueColor >= 0) {
            t.trueColor = e.trueColor;
            t.color = e.color >= 1 && e.color <= 255 ? e.color : 7;
        } else if (e.color == 0 && parent) {
            t.color = parent->color;
            t.trueColor = parent->trueColor;
        } else if (e.color >= 1 && e.color <= 255) {
            t.color = e.color;
        } else if (l) {
            t.color = std::clamp(l->color, 1, 255);
            t.trueColor = l->trueColor;
        }
        // Values from 0 up are the entity's own, -2 takes the parent's and -1 the layer's; in the
        // remaining cases the default of OdGiTraits stays.
        if (e.lineWeight >= 0) t.lineWeight = e.lineWeight;
        else if (e.lineWeight == -2 && parent) t.lineWeight = parent->lineWeight;
        else if (e.lineWeight == -1 && l) t.lineWeight = l->lineWeight;
        // lineType points at a string held by the layer, the entity or the parent's source.
        // Nothing is copied, so the traits are valid only while the database is unchanged.
        if ((e.lineType.empty() || cadkit::equalNoCase(e.lineType, "ByLayer")) && l)
            t.lineType = &l->lineType;
        else if (cadkit::equalNoCase(e.lineType, "ByBlock") && parent)
            t.lineType = parent->lineType;
        else
            t.lineType = &e.lineType;
        return t;
    }

    // The dash pattern of the traits' line type; null for a solid one.
    const std::vector<double>* patternOf(const OdGiTraits& t) const {
        if (!t.lineType || t.lineType->empty()) return nullptr;
        int i = m_db.findLineType(*t.lineType);
        if (i < 0) return nullptr;
        const std::vector<double>& pattern = m_db.lineTypes[size_t(i)].pattern;
        bool drawn = false, gap = false;
        for (double d : pattern) {
            if (!std::isfinite(d)) return nullptr;
            drawn = drawn || d >= 0;
            gap = gap || d < 0;
        }
        // A pattern counts as dashed only with both something drawn and a gap: without gaps it is
        // a solid line, and with gaps alone the curve would vanish.
        return drawn && gap ? &pattern : nullptr;
    }

    // Whether the curve is drawn in dashes: a pattern, not finer than about
    // four device pixels, and not so many dashes that drawing would crawl.
    bool dashes(const std::vector<OdGePoint3d>& pts, bool closed) const {
        if (!m_pattern || pts.size() < 2) return false;
        double period = 0;
        // Lengths are compared in the entity's own units, the same ones dashed() cuts in, since
        // pts has not been transformed yet.
        for (double d : *m_pattern) period += std::fabs(d) * m_dashScale;
        if (!(period > 0) || !std::isfinite(period)) return false;
        // m_localDev is half a device pixel, so 8 times it is four pixels. It is 0 when the sink
        // states no deviation, and the test is then skipped.
        if (m_localDev > 0 && period < 8 * m_localDev) return false;
        double length = 0;
        for (size_t i = 1; i < pts.size(); ++i) length += distance(pts[i], pts[i - 1]);
        if (closed) length += distance(pts.back(), pts.front());
        // Estimates the pattern elements to be stepped through: a length of 1000 with a period of
        // 2 and 4 elements gives 2000.
        return std::isfinite(length) && length / period * double(m_pattern->size()) < kMaxDashes;
    }

    // The curve as the pattern's dashes (positive lengths drawn, negative
    // gaps, 0 a dot), the pattern running on over the corners.
    void dashed(const std::vector<OdGePoint3d>& local, const OdGeMatrix2d& m, bool closed) {
        std::vector<OdGePoint3d> path = local;
        // The pieces go out as open polylines, so the closing segment has to be part of the path.
        if (closed) path.push_back(path.front());
        const std::vector<double>& pattern = *m_pattern;
        std::vector<OdGePoint3d> piece;
        auto emit = [&] {
            if (piece.size() < 2) return;
            for (auto& p : piece) p = m.apply(p);
            m_sink.polyline(piece, false);
        };
        // seg is the segment being travelled, at the position on it and k the next pattern
        // element. Pattern 0.5, -0.25 on a line of length 1 draws 0 to 0.5, skips to 0.75 and
        // draws 0.75 to 1, where the path ends and cuts the dash short.
        size_t seg = 0, k = 0;
        OdGePoint3d at = path[0];
        while (seg + 1 < path.size()) {
            double want = std::fabs(pattern[k]) * m_dashScale;
            bool draw = pattern[k] >= 0;
            k = (k + 1) % pattern.size();
            piece.clear();
            if (draw) piece.push_back(at);
            // A dot goes out as two equal points and uses up no path; the period being positive, a
            // later element moves on.
            if (want == 0) {
                if (draw) piece.push_back(at);
                emit();
                continue;
            }
            while (want > 0 && seg + 1 < path.size()) {
                const OdGePoint3d& b = path[seg + 1];
                double d = distance(at, b);
                // The element reaches the corner or passes it: the corner becomes part of the
                // piece and the rest of the length continues on the next segment, so one dash can
                // bend.
                if (d <= want) {
                    want -= d;
                    at = b;
                    ++seg;
                } else {
                    double f = want / d;
                    at = {at.x + (b.x - at.x) * f, at.y + (b.y - at.y) * f, at.z + (b.z - at.z) * f};
                    want = 0;
                }
                if (draw) piece.push_back(at);
            }
            if (draw) emit();
        }
    }

    // Multiline text laid out as ezdxf lays it out: lines from the top, each
    // as high as its highest run and 5/3 of that below the line before; runs
    // side by side on a common bottom (or middle or top), in the widths the
    // sink measures; a stack as its two parts centred one over the other,
    // 1.2 times their heights high ("/" with a line between them), or "#"
    // side by side across a slanted line. Underline, overline and strike
    // through are lines a fifth of the run's height off its box.
    void mtext(const OdDbEntity& e, const OdGeMatrix2d& m, const OdGiTraits& t, double ms) {
        const auto& P = e.points;
        double h = e.height > 0 && std::isfinite(e.height) ? e.height : 1;
        // A direction vector in the second point, if not zero, takes precedence over the rotation
        // angle.
        double angle = P.size() > 1 && (P[1].x != 0 || P[1].y != 0) ? std::atan2(P[1].y, P[1].x) : rad(e.rotation);
        const int style = m_db.findTextStyle(e.style.empty() ? "Standard" : e.style);
        // Maps the text's own frame, with the insertion point at the origin and x along the line,
        // to the world; the layout below works in that frame only.
        const OdGeMatrix2d place = m * OdGeMatrix2d::translation(P[0].x, P[0].y) * OdGeMatrix2d::rotation(angle);
        auto lines = odMTextRuns(e.text, h);
        // A run's text as the sink draws it, at the origin.
        auto textOf = [&](const OdMTextRun& r, const std::string& s) {
            OdGiText tx;
            tx.text = s;
            tx.style = style;
            tx.font = r.font;
            tx.shapeFont = r.shapeFont;
            tx.bold = r.bold;
            tx.italic = r.italic;
            return tx;
        };
        // The sink reports the advance for text of height 1, so height and width factor are
        // applied here. An unusable measurement counts as no width.
        auto width = [&](const OdMTextRun& r, const std::string& s) {
            if (s.empty()) return 0.0;
            OdGiText tx = textOf(r, s);
            double a = m_sink.textAdvance(tx);
            return std::isfinite(a) && a > 0 ? a * r.height * r.widthFactor : 0.0;
        };
        struct Cell {
            double w = 0, h = 0;
            double wUpper = 0, wLower = 0;
        };
        std::vector<std::vector<Cell>> cells(lines.size());
        std::vector<double> lineW(lines.size(), 0), lineH(lines.size(), 0);
        for (size_t i = 0; i < lines.size(); ++i) {
            for (const auto& r : lines[i]) {
                Cell c;
                if (r.stack) {
                    c.wUpper = width(r, r.text);
                    c.wLower = width(r, r.lower);
                    c.w = r.stack == '#' ? c.wUpper + c.wLower : std::max(c.wUpper, c.wLower);
                    // A stack has two parts, so its cell is 2.4 run heights high, or 2 when they
                    // stand beside a slanted line.
                    c.h = (r.stack == '#' ? 1.0 : 1.2) * 2 * r.height;
                } else {
                    c.w = width(r, r.text);
                    c.h = r.height;
                }
                cells[i].push_back(c);
                lineW[i] += c.w;
                lineH[i] = std::max(lineH[i], c.h);
            }
        }
        constexpr double kLeading = 1.667;
        double total = 0;
        // The last line adds only its own height: two lines of height 3 give 1.667 * 3 + 3 =
        // 8.001.
        for (size_t i = 0; i < lines.size(); ++i) total += i + 1 < lines.size() ? kLeading * lineH[i] : lineH[i];
        int attach = std::clamp(e.flags, 1, 9);
        // Attachment runs from 1 to 9 row by row: 6 gives column 2 and row 1, so lines end at the
        // insertion point and the block is centred on it vertically.
        int col = (attach - 1) % 3, row = (attach - 1) / 3;
        double top = row == 0 ? 0 : row == 1 ? total / 2 : total;
        OdGiTraits own = t;
        bool coloured = false;
        // Traits are sent when a run differs from the entity's colour, and once more for the run
        // after it so that the colour goes back. A run colour of 256 is outside the accepted range
        // and leaves the entity's own.
        auto colourOf = [&](const OdMTextRun& r) {
            OdGiTraits c = own;
            if (r.trueColor >= 0) c.trueColor = r.trueColor;
            else if (r.color >= 1 && r.color <= 255) c.color = r.color, c.trueColor = -1;
            bool differs = c.color != own.color || c.trueColor != own.trueColor;
            if (differs || coloured) m_sink.traits(c);
            coloured = differs;
        };
        auto line = [&](double x0, double y0, double x1, double y1) {
            m_sink.polyline({place.apply({x0, y0, 0}), place.apply({x1, y1, 0})}, false);
        };
        auto draw = [&](const OdMTextRun& r, const std::string& s, double x, double base) {
            if (s.empty()) return;
            OdGiText tx = textOf(r, s);
            double wf = r.widthFactor;
            // Read from right to left: unit-height text is scaled, slanted, moved to its place in
            // the line and then placed with the whole text. Slanting after scaling keeps the angle
            // independent of the width factor.
            tx.toWorld = place * OdGeMatrix2d::translation(x, base) *
                         OdGeMatrix2d{1, 0, std::tan(rad(r.oblique)), 1, 0, 0} *
                         OdGeMatrix2d::scaling(r.height * wf, r.height);
            tx.height = r.height * ms;
            m_sink.text(tx);
        };
        double y = top;  // the top of the line
        for (size_t i = 0; i < lines.size(); ++i) {
            // Shifts the line by 0, half or all of its width to the left, for left, centred and
            // right attachment.
            double x = -lineW[i] * col / 2;
            // A lower cell is fitted into H by its run's alignment: with H = 4 and a cell height
            // of 2, its top lies 2 below the line's top for alignment 0, 1 below for 1 and level
            // with it for 2.
            const double H = lineH[i];
            for (size_t k = 0; k < lines[i].size(); ++k) {
                const OdMTextRun& r = lines[i][k];
                const Cell& c = cells[i][k];
                // The cell's top in its line.
                double ct = r.align == 2 ? y : r.align == 1 ? y - (H - c.h) / 2 : y - (H - c.h);
                colourOf(r);
                if (!r.stack) {
                    draw(r, r.text, x, ct - c.h);
                    if (c.w > 0) {
                        double gap = c.h / 5;
                        if (r.underline) line(x, ct - c.h - gap, x + c.w, ct - c.h - gap);
                        if (r.strike) line(x, ct - c.h / 2, x + c.w, ct - c.h / 2);
                        if (r.overline) line(x, ct + gap, x + c.w, ct + gap);
                    }
                } else if (r.stack == '#') {
                    draw(r, r.text, x, ct - r.height);
                    draw(r, r.lower, x + c.w - c.wLower, ct - c.h);
                    // The slanted line passes through the point where the upper part ends and the
                    // lower begins, halfway down the cell, and is bounded by the smaller side of
                    // the cell.
                    double d = std::min(c.w, c.h) / 2, cx = x + c.wUpper, cy = ct - r.height;
                    line(cx - d, cy - d, cx + d, cy + d);
                } else {
                    // For run height h the upper part stands on ct - h and the lower one on ct -
                    // 2.4h with its top at ct - 1.4h. The dividing line at ct - 1.2h therefore
                    // lies in the middle of the gap.
                    double centre = x + c.w / 2;
                    draw(r, r.text, centre - c.wUpper / 2, ct - r.height);
                    draw(r, r.lower, centre - c.wLower / 2, ct - c.h);
                    if (r.stack == '/') line(x, ct - c.h / 2, x + c.w, ct - c.h / 2);
                }
                x += c.w;
            }
            y -= kLeading * H;
        }
        // Puts the entity's own colour back if the last run had changed it.
        if (coloured) m_sink.traits(own);
    }

    // Leaves pts in world coordinates whichever way the curve is drawn. Callers pass local points
    // and must not transform them again.
    void poly(std::vector<OdGePoint3d>& pts, const OdGeMatrix2d& m, bool closed) {
        if (dashes(pts, closed)) {
            dashed(pts, m, closed);
            // dashed() needed the local points; the faces below need the transformed ones.
            for (auto& p : pts) p = m.apply(p);
        } else {
            for (auto& p : pts) p = m.apply(p);
            m_sink.polyline(pts, closed);
        }
        if (m_thickness == 0 || !std::isfinite(m_thickness) || pts.size() < 2) return;
        // An extruded curve: a face along z for every segment (renderers that
        // draw in 3D take them; its top edges are theirs).
        size_t segs = closed ? pts.size() : pts.size() - 1;
        for (size_t i = 0; i < segs; ++i) {
            const OdGePoint3d& a = pts[i];
            const OdGePoint3d& b = pts[(i + 1) % pts.size()];
            m_sink.face({a, b, {b.x, b.y, b.z + m_thickness}, {a.x, a.y, a.z + m_thickness}});
        }
    }

    void entity(const OdDbEntity& e, const OdGeMatrix2d& m, const OdGiTraits* parent, int depth) {
        if (e.invisible) return;
        OdGiTraits t = traitsOf(e, parent);
        if (!visible(t.layer)) return;
        m_sink.traits(t);
        // Half a device pixel in world units; divided by the matrix scale it becomes the tolerance
        // in the entity's units. A deviation of 0.5 under a scale of 2 gives 0.25, so enlarged
        // arcs get more segments.
        double dev = m_sink.deviation();
        double ms = m.scale();
        double localDev = ms > 0 && dev > 0 ? dev / ms : 0;
        m_pattern = e.type == OdDbType::Point || !m_sink.wantsDashes() ? nullptr : patternOf(t);
        m_dashScale = m_ltScale * (std::isfinite(e.lineTypeScale) && e.lineTypeScale > 0 ? e.lineTypeScale : 1);
        m_localDev = localDev;
        std::vector<OdGePoint3d> pts;
        const auto& P = e.points;
        // Other types get 0, which also clears what the entity before left behind and keeps poly()
        // from adding faces.
        m_thickness = e.type == OdDbType::Line || e.type == OdDbType::Circle || e.type == OdDbType::Arc ||
                              e.type == OdDbType::LwPolyline || e.type == OdDbType::Polyline
                          ? e.thickness : 0;
        switch (e.type) {
        case OdDbType::Line:
            pts = {P[0], P[1]};
            poly(pts, m, false);
            break;
        case OdDbType::Point: {
            // A point goes out as a polyline of two equal points, the same form as a dot in a dash
            // pattern.
            pts = {P[0], P[0]};
            poly(pts, m, false);
            break;
        }
        case OdDbType::Circle:
            odArcPoints(pts, P[0], e.radius, e.radius, 0, 0, 2 * M_PI, localDev);
            poly(pts, m, true);
            break;
        case OdDbType::Arc: {
            double a0 = rad(e.start), a1 = rad(e.end);
            // Puts the end after the start, so that an arc from 350 to 10 degrees runs the short
            // way through 0 instead of backwards.
            a1 = odSweepEnd(a0, a1);
            odArcPoints(pts, P[0], e.radius, e.radius, 0, a0, a1, localDev);
            poly(pts, m, false);
            break;
        }
        case OdDbType::Ellipse: {
            // The second point is the major axis as a vector from the centre, and radius holds the
            // ratio of the minor axis to it. Start and end are used as radians here, unlike those
            // of an arc.
            double r = std::hypot(P[1].x, P[1].y);
            double a1 = e.end;
            a1 = odSweepEnd(e.start, a1);
            odArcPoints(pts, P[0], r, r * e.radius, std::atan2(P[1].y, P[1].x), e.start, a1, localDev);
            poly(pts, m, false);
            break;
        }
        case OdDbType::LwPolyline:
        case OdDbType::Polyline: {
            bool closed = (e.flags & 1) != 0;
            size_t n = P.size();
            if (!n) break;
            pts.push_back(P[0]);
            size_t segs = closed ? n : n - 1;
            for (size_t i = 0; i < segs; ++i) {
                const OdGePoint3d& q = P[(i + 1) % n];
                double b = i < e.bulges.size() ? e.bulges[i] : 0;
                if (std::fabs(b) > 1e-9) {
                    std::vector<OdGePoint3d> arc;
                    odBulgeArc(P[i], q, b, arc);
                    // The arc begins with the vertex already at the end of pts, so its first point
                    // is skipped.
                    pts.insert(pts.end(), arc.begin() + 1, arc.end());
                } else pts.push_back(q);
            }
            // The closing segment has added the first vertex again; poly() closes the outline
            // itself, so the repeat goes.
            if (closed && pts.size() > 1) pts.pop_back();
            if (e.width > 0 && n >= 2) {
                // Constant width: the outline filled, drawn as its centre line as well.
            }
            poly(pts, m, closed);
            break;
        }
        case OdDbType::Spline:
            // Control points take precedence; fit points are used only when there are fewer than
            // two of them. If no curve can be built, the fit points are joined by straight lines.
            if (P.size() < 2 && e.fitPoints.size() >= 2) {
                // Given by fit points only: the curve through them.
                OdDbEntity curve;
                if (fitPointCurve(e, curve)) splinePoints(curve, pts);
                else pts = e.fitPoints;
                poly(pts, m, false);
                break;
            }
            splinePoints(e, pts);
            poly(pts, m, (e.flags & 1) != 0);
            break;
        case OdDbType::Leader:
            pts = P;
            poly(pts, m, false);
            break;
        case OdDbType::Solid:
        case OdDbType::Trace: {
            std::vector<std::vector<OdGePoint3d>> loops(1);
            // The third and fourth corners are stored crosswise, so they are swapped to go round
            // the outline; in stored order the shape would be a bow tie.
            loops[0] = {m.apply(P[0]), m.apply(P[1]), m.apply(P[3]), m.apply(P[2])};
            m_sink.fill(loops);
            break;
        }
        case OdDbType::Face3d: {
            pts = {P[0], P[1], P[2], P[3]};
            if (P[3] == P[2]) pts.pop_back();
            // Copied before poly() moves pts into world coordinates; transforming pts once more
            // would apply the matrix twice.
            std::vector<OdGePoint3d> face = pts;
            poly(pts, m, true);
            for (auto& p : face) p = m.apply(p);
            m_sink.face(face);
            break;
        }
        case OdDbType::Hatch: {
            std::vector<std::vector<OdGePoint3d>> loops;
            for (const auto& l : e.loops) {
                if (l.points.size() < 2) continue;
                loops.emplace_back();
                // The boundaries are stored transformed, because both the fill and hatchLines()
                // expect world coordinates.
                for (const auto& p : l.points) loops.back().push_back(m.apply(p));
            }
            if (loops.empty()) break;
            if (e.solidFill) m_sink.fill(loops);
            else hatchLines(e, loops, m);
            break;
        }
        case OdDbType::Text:
        case OdDbType::Attrib: {
            if (e.type == OdDbType::Attrib && (e.flags & 1)) break;  // invisible attribute
            OdGiText tx;
            // Text with some alignment is placed by its second point. Horizontal modes 3 and 5 are
            // the exception: they are drawn from the first point as plain left-aligned text.
            bool aligned = (e.hAlign != 0 || e.vAlign != 0) && !(e.hAlign == 3 || e.hAlign == 5);
            OdGePoint3d at = aligned ? P[1] : P[0];
            double h = e.height > 0 ? e.height : 1;
            OdGeMatrix2d local = OdGeMatrix2d::translation(at.x, at.y) * OdGeMatrix2d::rotation(rad(e.rotation)) *
                                 OdGeMatrix2d{1, 0, std::tan(rad(e.oblique)), 1, 0, 0} *
                                 OdGeMatrix2d::scaling(h * (e.widthFactor > 0 ? e.widthFactor : 1), h);
            tx.toWorld = m * local;
            tx.text = odTextPlain(e.text);
            tx.style = m_db.findTextStyle(e.style.empty() ? "Standard" : e.style);
            tx.hAlign = aligned ? e.hAlign : 0;
            tx.vAlign = aligned ? e.vAlign : 0;
            tx.height = h * ms;
            m_sink.text(tx);
            break;
        }
        case OdDbType::MText:
            mtext(e, m, t, ms);
            break;
        case OdDbType::Insert: {
            if (e.block < 0 || size_t(e.block) >= m_db.blocks.size()) break;
            const OdDbBlock& b = m_db.blocks[size_t(e.block)];
            auto xref = m_db.xrefs.find(e.block);
            const OdDbDatabase* xdb = xref != m_db.xrefs.end() ? xref->second.get() : nullptr;
            // Multiplied as 64-bit values, since two large int counts could overflow; counts below
            // 1 count as one.
            long long copies = (long long)std::max(1, e.cols) * std::max(1, e.rows);
            int cols = e.cols, rows = e.rows;
            if (copies > kMaxArrayCopies) cols = rows = 1;
            for (int r = 0; r < std::max(1, rows); ++r)
                for (int c = 0; c < std::max(1, cols); ++c) {
                    // Read from right to left: the block's base point goes to the origin, then
                    // come scale, array step, rotation and the insertion point. The array is thus
                    // turned with the insert, but its spacing is not scaled.
                    OdGeMatrix2d local = OdGeMatrix2d::translation(P[0].x, P[0].y) *
                                         OdGeMatrix2d::rotation(rad(e.rotation)) *
                                         OdGeMatrix2d::translation(c * e.colSpacing, r * e.rowSpacing) *
                                         OdGeMatrix2d::scaling(e.scaleX, e.scaleY) *
                                         OdGeMatrix2d::translation(-b.base.x, -b.base.y);
                    if (xdb) {
                        // An external reference: the other drawing's model space.
                        Walker other(*xdb, m_sink, m_all);
                        // The other drawing has its own layer table and line type scale, so no
                        // parent traits are passed on. Its walker starts with an empty block
                        // stack, which leaves depth + 1 as the bound on drawings that refer to
                        // each other.
                        other.block(xdb->modelSpace(), m * local, nullptr, depth + 1, false);
                    } else {
                        block(e.block, m * local, &t, depth + 1, false);
                    }
                }
            // Attributes carry their own positions in the coordinates of the insert's owner. They
            // take m rather than the insert's matrix and are drawn once, not once for each array
            // copy.
            for (const auto& a : e.attribs) entity(a, m, &t, depth + 1);
            break;
        }
        case OdDbType::Dimension:
            // The dimension's block is drawn with the matrix unchanged, as its contents already
            // lie where the dimension is.
            block(e.block, m, &t, depth + 1, false);
            break;
        case OdDbType::Image:
            // The two edges are vectors, so only the linear part of the matrix is applied to them;
            // m.apply would add the translation.
            m_sink.image(e, m.apply(P[0]),
                         OdGePoint3d{m.a * P[1].x * e.scaleX + m.c * P[1].y * e.scaleX,
                                     m.b * P[1].x * e.scaleX + m.d * P[1].y * e.scaleX, 0},
                         OdGePoint3d{m.a * P[2].x * e.scaleY + m.c * P[2].y * e.scaleY,
                                     m.b * P[2].x * e.scaleY + m.d * P[2].y * e.scaleY, 0});
            break;
        case OdDbType::Viewport:
            m_sink.viewport(e, m);
            break;
        case OdDbType::Ole2Frame:
            m_sink.picture(e.data, m.apply(P[0]), m.apply(P[1]));
            break;
        case OdDbType::AttDef:
            break;  // the template of an insert's attributes: drawn through its ATTRIBs
        }
    }

    // Pattern lines clipped to the boundary by the even-odd rule.
    void hatchLines(const OdDbEntity& e, const std::vector<std::vector<OdGePoint3d>>& loops, const OdGeMatrix2d& m) {
        OdGeExtents3d ext;
        for (const auto& l : loops)
            for (const auto& p : l) ext.add(p);
        if (!ext.isValid()) return;
        std::vector<OdDbPatternLine> pattern = e.pattern;
        if (pattern.empty()) return;
        // One budget for all line families of the hatch; a family that does not fit is skipped
        // whole, and smaller ones after it can still be drawn.
        size_t budget = 20000;
        for (const auto& pl : pattern) {
            OdGePoint3d base = m.apply(pl.base);
            double a = rad(pl.angle);
            double dx = std::cos(a), dy = std::sin(a);
            OdGePoint3d off{m.a * pl.offset.x + m.c * pl.offset.y, m.b * pl.offset.x + m.d * pl.offset.y, 0};
            // The line family: base + k * offset, along (dx, dy); the spacing across it.
            double nx = -dy, ny = dx;
            double spacing = off.x * nx + off.y * ny;
            // With no distance across the lines they would all coincide, and the division below
            // would fail.
            if (std::fabs(spacing) < 1e-9) continue;
            double shiftAlong = off.x * dx + off.y * dy;
            double lo = 1e300, hi = -1e300;
            for (const auto& l : loops)
                for (const auto& p : l) {
                    // Signed distance of a boundary point across the family; lo and hi then bound
                    // the lines that can touch the boundary.
                    double d = (p.x - base.x) * nx + (p.y - base.y) * ny;
                    lo = std::min(lo, d);
                    hi = std::max(hi, d);
                }
            // For distances 0.5 to 9.2 and a spacing of 2, k runs from 0 to 5. With a spacing of
            // -2 the quotients give -1 and -4, which is why the ends may need swapping.
            double f0 = std::floor(lo / spacing), f1 = std::ceil(hi / spacing);
            if (f0 > f1) std::swap(f0, f1);
            // Lines beyond the budget (or counts out of any range) are not drawn.
            if (!(f1 - f0 <= double(budget)) || !(std::fabs(f0) < 1e15)) continue;
            long long k0 = (long long)f0, k1 = (long long)f1;
            budget -= size_t(k1 - k0);
            for (long long k = k0; k <= k1; ++k) {
                OdGePoint3d o{base.x + nx * spacing * double(k) + dx * shiftAlong * double(k),
                              base.y + ny * spacing * double(k) + dy * shiftAlong * double(k), 0};
                std::vector<double> ts;
                for (const auto& l : loops)
                    for (size_t i = 0; i < l.size(); ++i) {
                        const OdGePoint3d& p = l[i];
                        const OdGePoint3d& q = l[(i + 1) % l.size()];
                        double dp = (p.x - o.x) * nx + (p.y - o.y) * ny;
                        double dq = (q.x - o.x) * nx + (q.y - o.y) * ny;
                        // A point exactly on the line counts with the negative side, so a vertex
                        // where the boundary crosses is counted once and an edge lying on the line
                        // not at all. A closed loop then gives an even number of crossings.
                        if ((dp > 0) == (dq > 0)) continue;
                        // The signs differ, so the divisor is not 0: distances 3 and -1 put the
                        // crossing at 3 / 4 of the edge.
                        double s = dp / (dp - dq);
                        double x = p.x + (q.x - p.x) * s, y = p.y + (q.y - p.y) * s;
                        ts.push_back((x - o.x) * dx + (y - o.y) * dy);
                    }
                std::sort(ts.begin(), ts.end());
                // By the even-odd rule the line is inside between the first and second crossing,
                // outside up to the third, and so on.
                for (size_t i = 0; i + 1 < ts.size(); i += 2) {
                    std::vector<OdGePoint3d> seg{{o.x + dx * ts[i], o.y + dy * ts[i], 0},
                                                 {o.x + dx * ts[i + 1], o.y + dy * ts[i + 1], 0}};
                    m_sink.polyline(seg, false);
                }
            }
        }
    }

    const OdDbDatabase& m_db;
    OdGiSink& m_sink;
    bool m_all;
    double m_ltScale; // $LTSCALE
    // Blocks now being walked, outermost first; block() pushes and pops it evenly.
    std::vector<int> m_stack;
};

}  // namespace

// Appends n + 1 points to out without clearing it. Angles are parameters on the unrotated axes,
// and a1 below a0 runs the arc the other way. For a full turn the last point falls on the first.
void odArcPoints(std::vector<OdGePoint3d>& out, const OdGePoint3d& c, double rx, double ry, double rot, double a0,
                 double a1, double deviation) {
    double r = std::max(std::fabs(rx), std::fabs(ry));
    double span = a1 - a0;
    int n = 64;
    if (deviation > 0 && r > 0) {
        // A chord over the angle s departs from the arc by r * (1 - cos(s / 2)); solved for s this
        // is the step. Radius 10 and deviation 0.1 give about 0.283, so a full circle takes 23
        // segments.
        double step = deviation >= r ? M_PI / 2 : 2 * std::acos(1 - deviation / r);
        n = odToInt(std::ceil(std::fabs(span) / std::max(step, 1e-3)));
    } else {
        // Without a usable deviation the step is fixed, at 64 segments for a full turn.
        n = odToInt(std::ceil(std::fabs(span) / (M_PI / 32)));
    }
    // Bounds both tiny and huge counts; a NaN angle arrives as 0 from odToInt and becomes 4.
    n = std::clamp(n, 4, 2000);
    double cr = std::cos(rot), sr = std::sin(rot);
    for (int i = 0; i <= n; ++i) {
        double a = a0 + span * i / n;
        double x = rx * std::cos(a), y = ry * std::sin(a);
        out.push_back({c.x + x * cr - y * sr, c.y + x * sr + y * cr, c.z});
    }
}

// Returns the end angle above a0 by more than 0 and at most a full turn. From 350 to 10 degrees
// the difference -340 becomes 20 and the result 370; equal angles mean a full turn, as does input
// that is not finite.
double odSweepEnd(double a0, double a1) {
    double d = std::fmod(a1 - a0, 2 * M_PI);
    if (!std::isfinite(d)) return a0 + 2 * M_PI;
    if (d <= 0) d += 2 * M_PI;
    return a0 + d;
}

// Converting a double beyond the range of int is undefined in C++, so large values stop at the
// limits and NaN gives 0.
int odToInt(double v) {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return 2147483647;
    if (v <= -2147483648.0) return -2147483647 - 1;
    return int(v);
}

// Replaces the contents of out, unlike odArcPoints, and includes both end points. A negligible
// bulge or chord gives the straight segment, which also avoids dividing by a zero chord.
void odBulgeArc(const OdGePoint3d& p, const OdGePoint3d& q, double bulge, std::vector<OdGePoint3d>& out) {
    out.clear();
    double dx = q.x - p.x, dy = q.y - p.y;
    double chord = std::hypot(dx, dy);
    if (std::fabs(bulge) < 1e-9 || chord < 1e-12) {
        out = {p, q};
        return;
    }
    // The bulge is the tangent of a quarter of the included angle: 1 gives a half circle, and over
    // a chord of 2 the radius is then 2 / (2 * 1) = 1.
    double theta = 4 * std::atan(bulge);  // included angle, signed
    double r = chord / (2 * std::sin(std::fabs(theta) / 2));
    double mx = (p.x + q.x) / 2, my = (p.y + q.y) / 2;
    double h = r * std::cos(std::fabs(theta) / 2);  // centre distance from the chord
    double ux = -dy / chord, uy = dx / chord;       // left normal
    double sgn = (bulge > 0) == (std::fabs(theta) < M_PI) ? 1 : -1;
    OdGePoint3d c{mx + ux * h * sgn, my + uy * h * sgn, p.z};
    double a0 = std::atan2(p.y - c.y, p.x - c.x);
    int n = std::clamp(int(std::fabs(theta) / (M_PI / 32)) + 1, 2, 256);
    for (int i = 0; i <= n; ++i) {
        double a = a0 + theta * i / n;
        out.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a), p.z});
    }
    // The exact end points replace the computed ones, so that neighbouring segments meet without a
    // rounding gap.
    out.front() = p;
    out.back() = q;
}

// Starts at depth 0 without parent traits and with top set, so the sink gets openDrawable() for
// the entities of this block only.
void odWalkBlock(const OdDbDatabase& db, int block, const OdGeMatrix2d& m, OdGiSink& sink, bool all) {
    Walker w(db, sink, all);
    w.block(block, m, nullptr, 0, true);
}

// Replaces the %% codes by UTF-8 characters: "45%%d" becomes 45 with a degree sign. The underline
// and overline switches are dropped, unknown codes stay as written, and a trailing "%%" with
// nothing after it is plain text.
std::string odTextPlain(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && s[i + 1] == '%') {
            char c = s[i + 2];
            if (c == 'd' || c == 'D') out += "\xC2\xB0";
            else if (c == 'p' || c == 'P') out += "\xC2\xB1";
            else if (c == 'c' || c == 'C') out += "\xC3\x98";
            else if (c == '%') out += '%';
            else if (c == 'u' || c == 'U' || c == 'o' || c == 'O') {
            } else {
                out += s.substr(i, 3);
            }
            // Together with the loop's own step this passes the three characters of the code.
            i += 2;
            continue;
        }
        out += s[i];
    }
    return out;
}

// A default estimate for text of height 1, at 0.6 for each character. Bytes of the form 10xxxxxx
// continue a UTF-8 character and are not counted, so 45 with a degree sign is 4 bytes but measures
// 1.8.
double OdGiSink::textAdvance(const OdGiText& t) {
    size_t chars = 0;
    for (unsigned char c : t.text)
        if ((c & 0xC0) != 0x80) ++chars;
    return 0.6 * double(chars);
}

namespace {

// A code point as UTF-8.
void appendUtf8(std::string& out, unsigned long cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// The MTEXT codes of one value, read left to right.
class MTextReader {
public:
    MTextReader(const std::string& s, double height) : m_s(s) {
        m_cur.height = height;
        m_lines.emplace_back();
    }

    std::vector<std::vector<OdMTextRun>> read() {
        for (m_i = 0; m_i < m_s.size(); ++m_i) {
            char c = m_s[m_i];
            if (c == '{') {
                flush();
                m_groups.push_back(m_cur);
            } else if (c == '}') {
                // The text of the group has to become a run before the outer format returns, or it
                // would take that format. A closing brace without an opening one changes nothing.
                flush();
                if (!m_groups.empty()) {
                    m_cur = m_groups.back();
                    m_groups.pop_back();
                }
            } else if (c == '\\' && m_i + 1 < m_s.size()) {
                code(m_s[++m_i]);
            } else {
                m_text += c;
            }
        }
        flush();
        // An empty line still gets a run without text, so that it has a height in the layout;
        // code() does the same at a break.
        if (m_lines.back().empty()) m_lines.back().push_back(m_cur);
        // Moves the lines out, so a reader can be read only once.
        return std::move(m_lines);
    }

private:
    void code(char k) {
        switch (k) {
        case 'P':  // paragraph
        case 'X':  // the break of a dimension's text
        case 'N':  // column: shown as a break
            flush();
            if (m_lines.back().empty()) m_lines.back().push_back(m_cur);
            m_lines.emplace_back();
            return;
        case '~': m_text += ' '; return;
        case '\\':
        case '{':
        case '}': m_text += k; return;
        case 'L':
        // The text so far is flushed before the switch changes; in the other order it would
        // already show the new format. The same holds for the codes below that alter m_cur.
        case 'l': flush(), m_cur.underline = k == 'L'; return;
        case 'O':
        case 'o': flush(), m_cur.overline = k == 'O'; return;
        case 'K':
        case 'k': flush(), m_cur.strike = k == 'K'; return;
        case 'U':
            if (m_i + 5 < m_s.size() && m_s[m_i + 1] == '+') {
                char* end = nullptr;
                std::string hex = m_s.substr(m_i + 2, 4);
                unsigned long cp = std::strtoul(hex.c_str(), &end, 16);
                // All four digits must be hexadecimal, as in \U+00B0; otherwise the letter is kept
                // as text and reading goes on behind it.
                if (end == hex.c_str() + 4) {
                    appendUtf8(m_text, cp);
                    m_i += 5;
                    return;
                }
            }
            m_text += k;
            return;
        case 'H': flush(), m_cur.height = valueOrFactor(m_cur.height); return;
        case 'W': flush(), m_cur.widthFactor = valueOrFactor(m_cur.widthFactor); return;
        // The number is read only so that it does not appear as text.
        case 'T': valueOrFactor(1); return;  // tracking: not laid out
        case 'Q': {
            flush();
            double v = number(false);
            // Kept short of 90 degrees, where the tangent used for slanting grows without bound.
            if (std::isfinite(v)) m_cur.oblique = std::clamp(v, -85.0, 85.0);
            terminator();
            return;
        }
        case 'A': {
            flush();
            if (m_i + 1 < m_s.size() && m_s[m_i + 1] >= '0' && m_s[m_i + 1] <= '2') m_cur.align = m_s[++m_i] - '0';
            terminator();
            return;
        }
        case 'C':
        case 'c': {
            flush();
            double v = number(false);
            if (std::isfinite(v)) {
                // Clamped before the cast, so that a huge number cannot overflow; negative ones
                // end at -1 and are ignored below.
                long n = long(std::clamp(v, -1.0, double(0xFFFFFF)));
                if (k == 'C' && n >= 0 && n <= 256) {
                    m_cur.color = n == 0 ? 256 : int(n);  // by block reads as by layer here
                    // The layout prefers an RGB value over an index, so an earlier one must be
                    // removed for the index to show.
                    m_cur.trueColor = -1;
                } else if (k == 'c' && n >= 0) {
                    // Blue in the high byte, red in the low one.
                    m_cur.trueColor = int32_t(((n & 255) << 16) | (n & 0xFF00) | ((n >> 16) & 255));
                }
            }
            terminator();
            return;
        }
        case 'f':
        case 'F': {
            flush();
            std::string v = expression();
            std::vector<std::string> parts(1);
            for (char ch : v) {
                if (ch == '|') parts.emplace_back();
                else parts.back() += ch;
            }
            // In "name|b1|i0" the first part is the font and the others set bold and italic, which
            // are off unless given. An empty name leaves the whole format as it was.
            if (!parts[0].empty()) {
                m_cur.font = parts[0];
                m_cur.shapeFont = k == 'F';
                m_cur.bold = m_cur.italic = false;
                for (size_t p = 1; p < parts.size(); ++p) {
                    if (parts[p].rfind("b1", 0) == 0) m_cur.bold = true;
                    if (parts[p].rfind("i1", 0) == 0) m_cur.italic = true;
                }
            }
            return;
        }
        case 'p': expression(); return;  // paragraph indents and tabs: not laid out
        case 'S': stack(); return;
        default: m_text += k; return;
        }
    }

    // The run of text so far, in the current format.
    void flush() {
        if (m_text.empty()) return;
        // A copy of the current format, whose own text stays empty; that is why m_cur can also
        // serve as the run of an empty line.
        OdMTextRun r = m_cur;
        r.text = odTextPlain(m_text);
        m_lines.back().push_back(std::move(r));
        m_text.clear();
    }

    // A number after the code letter (with relative: a factor "2x" on the
    // current value), the ';' after it taken; NaN without one.
    double number(bool relative, bool* factor = nullptr) {
        const char* start = m_s.c_str() + m_i + 1;
        char* end = nullptr;
        double v = std::strtod(start, &end);
        if (end == start) {
            terminator();
            return NAN;
        }
        m_i += size_t(end - start);
        if (relative && m_i + 1 < m_s.size() && (m_s[m_i + 1] == 'x' || m_s[m_i + 1] == 'X')) {
            ++m_i;
            if (factor) *factor = true;
        }
        return v;
    }
    // With a current value of 2.5, "0.5x" gives 1.25 and "4" gives 4. The sign is ignored, and
    // zero, a missing number or a non-finite one keeps the current value.
    double valueOrFactor(double current) {
        bool factor = false;
        double v = std::fabs(number(true, &factor));
        terminator();
        double out = factor ? current * v : v;
        return std::isfinite(out) && out > 0 ? out : current;
    }
    void terminator() {
        if (m_i + 1 < m_s.size() && m_s[m_i + 1] == ';') ++m_i;
    }
    // The text after the code letter up to its ';' (or the end), taken.
    std::string expression() {
        size_t e = m_s.find(';', m_i + 1);
        // Without a ';' the rest of the string is taken, and read() then ends.
        if (e == std::string::npos) e = m_s.size();
        std::string v = m_s.substr(m_i + 1, e - m_i - 1);
        m_i = e;
        return v;
    }

    // \S upper ^ lower ; with "/" a line between and "#" slanted; "\" takes
    // the next character as it is.
    void stack() {
        flush();
        std::string upper, lower;
        char type = 0;
        size_t j = m_i + 1;
        for (; j < m_s.size() && m_s[j] != ';'; ++j) {
            char ch = m_s[j];
            // An escaped character skips the separator test, so it is kept as text even if it is
            // '/' or '#'.
            if (ch == '\\' && j + 1 < m_s.size()) ch = m_s[++j];
            else if (!type && (ch == '^' || ch == '/' || ch == '#')) {
                type = ch;
                continue;
            }
            if (static_cast<unsigned char>(ch) < 32) ch = ' ';
            (type ? lower : upper) += ch;
        }
        m_i = j;
        OdMTextRun r = m_cur;
        r.text = odTextPlain(upper);
        if (type) {
            r.stack = type;
            r.lower = odTextPlain(lower);
        }
        if (!r.text.empty() || !r.lower.empty()) m_lines.back().push_back(std::move(r));
    }

    const std::string& m_s;
    size_t m_i = 0;
    OdMTextRun m_cur;
    // Formats saved at the braces still open, innermost last.
    std::vector<OdMTextRun> m_groups;
    std::string m_text;
    std::vector<std::vector<OdMTextRun>> m_lines;
};

}  // namespace

// Gives at least one line, and at least one run in a line, even for an empty string; height is
// what relative height codes start from.
std::vector<std::vector<OdMTextRun>> odMTextRuns(const std::string& s, double height) {
    return MTextReader(s, height).read();
}

// Plain lines without any formatting, for use where only the words count; braces and format codes
// are left out.
std::vector<std::string> odMTextLines(const std::string& s) {
    std::vector<std::string> lines(1);
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '{' || c == '}') continue;
        if (c == '\\' && i + 1 < s.size()) {
            char k = s[i + 1];
            if (k == 'P') {
                lines.emplace_back();
                ++i;
            } else if (k == '~') {
                lines.back() += ' ';
                ++i;
            } else if (k == '\\' || k == '{' || k == '}') {
                lines.back() += k;
                ++i;
            } else if (k == 'L' || k == 'l' || k == 'O' || k == 'o' || k == 'K' || k == 'k' || k == 'X') {
                ++i;
            } else if (k == 'S') {
                // Stacked text a^b or a/b: written side by side.
                size_t e = s.find(';', i);
                if (e == std::string::npos) e = s.size();
                // Both '^' and '#' become '/', so "\S1^2;" reads 1/2.
                for (size_t j = i + 2; j < e; ++j) lines.back() += (s[j] == '^' || s[j] == '#') ? '/' : s[j];
                i = e;
            } else {
                // \f...; \H...; \C...; \A...; \W...; \Q...; \T...; take up to the ';'.
                size_t e = s.find(';', i);
                // A code that takes a value but has no ';' ends the reading, and the text after it
                // is left out.
                if (e == std::string::npos) break;
                i = e;
            }
            continue;
        }
        lines.back() += c;
    }
    // Done on whole lines, after the format codes are gone.
    for (auto& l : lines) l = odTextPlain(l);
    return lines;
}
