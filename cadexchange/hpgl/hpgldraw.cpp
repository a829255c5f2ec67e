// Drawing: plotting to points (PA, PR, PD, PU, PE) with the IW window, arcs
// and circles, Bezier curves, rectangles and wedges, polygon mode with its
// outline and fill, and the fill settings.
#include <algorithm>
#include <cmath>

#include "cadexchange/hpgl/hpgl_impl.h"

namespace morvalen::hpgl {

namespace {

// Handlers read their parameters, work out targets in thousandths of a user unit and hand them to
// PlotTo or LineTo, mostly ending with EndInstruction even after a bad parameter. The position is
// held twice: penX_ and penY_ in user units, cur_ in page millimetres, and code that changes one
// has to bring the other along. LineTo is the fork: in polygon mode it records an edge in poly_,
// otherwise it clips to the IW window and draws. EdgePolygon and FillPolygon replay poly_ without
// clearing it, so one polygon can be both filled and edged until PolygonModeOn empties it.
constexpr double kTwoPi = 2 * M_PI;

// Direction from a to b in 0..2pi; 0 for equal points.
double DirectionOf(const MmPoint& a, const MmPoint& b) {
    // Equal points are settled here, so a zero-length segment has the defined direction 0.
    if (a.x == b.x && a.y == b.y) return 0;
    double d = std::atan2(b.y - a.y, b.x - a.x);
    return d < 0 ? d + kTwoPi : d;
}

// The smaller angle between two directions, 0..pi.
double AngleDiff(double a, double b) {
    while (a > kTwoPi) a -= kTwoPi;
    while (b > kTwoPi) b -= kTwoPi;
    // Directions 0.1 and 6.2 differ by 6.1, more than half a turn, so the result is 2pi - 6.1,
    // about 0.18.
    double d = std::fabs(b - a);
    return d > M_PI ? kTwoPi - d : d;
}

int64_t AddSat(int64_t a, int64_t b) {
    const int64_t lim = int64_t{4} << 60;
    return std::clamp<int64_t>(a, -lim, lim) + std::clamp<int64_t>(b, -lim, lim);
}

// Rounds to the nearest integer with halves going up: 2.5 gives 3 and -2.5 gives -2. NaN and
// infinity become 0, and the clamp keeps the value inside the int64_t range, since casting a
// double outside it is undefined.
int64_t ToUser(double v) {
    if (!std::isfinite(v)) return 0;
    return static_cast<int64_t>(std::clamp(std::floor(v + 0.5), -4.0e18, 4.0e18));
}

}  // namespace

// Sets cur_ even when there is no page to move on, so the position stays right for later strokes.
// Resetting marker_ to 0 means the next polygon edge is recorded from this point.
void Converter::MoveTo(const MmPoint& p) {
    cur_ = p;
    marker_ = 0;
    if (EnsurePage()) PageMoveTo(p);
}

// Recomputes cur_ from penX_ and penY_, so a stroke starts at the user position and not at a point
// where LineTo clipped the last one. Callers rely on marker_ being 0 afterwards.
void Converter::PenDown() {
    penUp_ = false;
    cur_ = UserToMm(static_cast<double>(penX_), static_cast<double>(penY_));
    marker_ = 0;
}

// Entries go in as start and end pairs, which the replay loops depend on when they step by two.
// Once the buffer is full further edges are dropped whole, so a pair is never split. The pen state
// is kept with the edge for EdgePolygon.
void Converter::RecordEdge(const MmPoint& a, const MmPoint& b) {
    if (poly_.size() + 2 > kMaxPolygonEntries) return;
    poly_.push_back({a.x, a.y, 0, penUp_});
    poly_.push_back({b.x, b.y, 0, penUp_});
}

void Converter::LineTo(const MmPoint& t) {
    if (polyMode_) {
        // A marker_ of -1, left by CloseSubpath, means this point opens a new subpath: it becomes
        // cur_ and no edge joins it to the previous subpath.
        if (marker_ >= 0) RecordEdge(cur_, t);
        cur_ = t;
        marker_ = 0;
        return;
    }
    auto draw = [&](const MmPoint& a, const MmPoint& b) {
        if (!EnsurePage()) return;
        PageMoveTo(a);
        PageLineTo(b);
        MarkDrawn();
    };
    MmPoint end = t;
    if (!window_) {
        draw(cur_, t);
    } else {
        MmPoint w1 = UserToMm(static_cast<double>(winX1_), static_cast<double>(winY1_));
        MmPoint w2 = UserToMm(static_cast<double>(winX2_), static_cast<double>(winY2_));
        // The window corners may come in either order, or be swapped by the scaling, so the limits
        // are sorted before use.
        double xl = std::min(w1.x, w2.x), xh = std::max(w1.x, w2.x);
        double yl = std::min(w1.y, w2.y), yh = std::max(w1.y, w2.y);
        auto inside = [&](const MmPoint& p) { return p.x >= xl && p.x <= xh && p.y >= yl && p.y <= yh; };
        MmPoint c = cur_;
        if (inside(c) && inside(t) && marker_ == 0) {
            draw(c, t);
        } else {
            // The first corner is repeated so that corners[e] and corners[e + 1] give the four
            // sides without a wrap-around.
            const MmPoint corners[5] = {{xl, yl}, {xh, yl}, {xh, yh}, {xl, yh}, {xl, yl}};
            double segDir = DirectionOf(c, t);
            std::vector<MmPoint> hits;
            for (int e = 0; e < 4; ++e) {
                const MmPoint &a = corners[e], &b = corners[e + 1];
                double diff = AngleDiff(segDir, DirectionOf(a, b));
                // Sides nearly parallel to the segment, within 0.001 radian, are left out, as
                // their intersection would be far off or undefined.
                if (!(diff > 0.001 && diff < M_PI - 0.001)) continue;
                // Intersection of the two lines.
                double d1x = t.x - c.x, d1y = t.y - c.y, d2x = b.x - a.x, d2y = b.y - a.y;
                double den = d1x * d2y - d1y * d2x;
                if (den == 0) continue;
                double s = ((a.x - c.x) * d2y - (a.y - c.y) * d2x) / den;
                MmPoint p{c.x + s * d1x, c.y + s * d1y};
                // The sides are axis-parallel, so the box of a side has no width in one direction;
                // without this slack, rounding in p would lose true hits.
                const double eps = 1e-9;
                auto within = [&](const MmPoint& u, const MmPoint& v) {
                    return p.x >= std::min(u.x, v.x) - eps && p.x <= std::max(u.x, v.x) + eps &&
                           p.y >= std::min(u.y, v.y) - eps && p.y <= std::max(u.y, v.y) + eps;
                };
                if (within(c, t) && within(a, b)) hits.push_back(p);
            }
            auto dist = [&](const MmPoint& p) { return std::hypot(p.x - c.x, p.y - c.y); };
            // Hits are found in side order, not along the stroke. For a window 0..10 and a segment
            // from (-5,5) to (15,5), the right side gives (10,5) before the left gives (0,5);
            // sorting by distance from the start restores the drawing direction.
            std::sort(hits.begin(), hits.end(), [&](const MmPoint& a, const MmPoint& b) { return dist(a) < dist(b); });
            if (hits.size() >= 2) {
                draw(hits.front(), hits.back());
                end = hits.back();
            } else if (hits.size() == 1) {
                // With one crossing the stroke either leaves the window, and is cut at the
                // crossing, or enters it, and is drawn from the crossing to its target.
                if (inside(c)) {
                    draw(c, hits[0]);
                    end = hits[0];
                } else {
                    draw(hits[0], t);
                }
            }
        }
    }
    // After a stroke cut on its way out this is the border point, and the next LineTo starts
    // there. PlotTo then sets the full target through MoveTo.
    cur_ = end;
    marker_ = 0;
}

// In polygon mode a pen-up move still goes to LineTo, because such edges bound the fill. Outside
// it, line type 0 with the pen down only moves. penX_ and penY_ take the exact integers given, not
// values converted back from millimetres.
void Converter::PlotTo(int64_t x, int64_t y) {
    MmPoint t = UserToMm(static_cast<double>(x), static_cast<double>(y));
    if (polyMode_ || (!penUp_ && ltType_ != 0)) LineTo(t);
    penX_ = x;
    penY_ = y;
    MoveTo(t);
}

// The sweep is in ten-thousandths of a degree, so 3600000 is a full turn. The centre and radius
// are in user units, but a partial arc starts from cur_ and takes its radius from the distance in
// millimetres, not from r.
void Converter::DrawArc(int64_t cx, int64_t cy, int64_t r, int64_t sweep) {
    double x = static_cast<double>(cx), y = static_cast<double>(cy), rr = static_cast<double>(r);
    // GDI draws the whole ellipse when the start and end points of Arc are equal, so the centre is
    // passed for both. This path does not go through LineTo, with its window and polygon
    // recording, and leaves the pen position alone. A sweep of -3600000 takes the chord path
    // below.
    if (sweep == 3600000) {
        if (!EnsurePage()) return;
        POINT a = Device(UserToMm(x - rr, y - rr)), b = Device(UserToMm(x + rr, y + rr));
        POINT m = Device(UserToMm(x, y));
        ::Arc(page_->m_hDC, a.x, a.y, b.x, b.y, m.x, m.y, m.x, m.y);
        MarkDrawn();
        return;
    }
    MmPoint m = UserToMm(x, y);
    double sw = static_cast<double>(sweep) / 10000 * M_PI / 180;
    // When just one axis is mirrored, a counterclockwise arc in user units runs clockwise on the
    // page.
    if (sx_ * sy_ < 0) sw = -sw;
    double a0 = DirectionOf(m, cur_);
    double a1 = a0 + sw;
    double rho = std::hypot(cur_.x - m.x, cur_.y - m.y);
    // A NaN angle would keep the loop below running for ever, since its negated comparisons would
    // stay true.
    if (!std::isfinite(rho) || !std::isfinite(a0)) return;
    // Chords span 1/500 of a turn, 0.72 degrees. A sweep of 10 degrees gets 13 of them, up to 9.36
    // degrees, and the LineTo after the loop reaches the exact end.
    double step = sw < 0 ? -kTwoPi / 500 : kTwoPi / 500;
    double a = a0 + step;
    do {
        LineTo({m.x + rho * std::cos(a), m.y + rho * std::sin(a)});
        a += step;
    } while (sw < 0 ? !(a < a1) : !(a > a1));
    MmPoint end{m.x + rho * std::cos(a1), m.y + rho * std::sin(a1)};
    LineTo(end);
    SetPenFromMm(end);
}

// Serves AA and AR. AR offsets the centre by the pen position; the sweep is an angle in either
// case and is never offset.
void Converter::ArcHandler(bool relative) {
    int64_t x, y, sweep, chord;
    if (!ReadPair(x, y) || !ParameterFollows() || !(relative ? ReadInteger(sweep) : ReadNumber(sweep))) {
        EndInstruction();
        return;
    }
    if (ParameterFollows()) ReadNumber(chord);  // the chord angle is not used for arcs
    if (relative) {
        x = AddSat(x, penX_);
        y = AddSat(y, penY_);
    }
    // Parameters count thousandths of a degree and the arc code ten-thousandths: 90 degrees is
    // read as 90000 and becomes 900000. A sweep beyond a full turn in either direction becomes one
    // positive full turn.
    int64_t sweep10 = sweep > 360000 || sweep < -360000 ? 3600000 : sweep * 10;
    int64_t vx = std::clamp<int64_t>(penX_ - x, -(int64_t{1} << 61), int64_t{1} << 61);
    int64_t vy = std::clamp<int64_t>(penY_ - y, -(int64_t{1} << 61), int64_t{1} << 61);
    int64_t start = FixedAngle(vx, vy) % 3600000;
    int64_t r = FixedLength(vx, vy);
    // With the pen up nothing is drawn or recorded; the pen jumps to where the arc would end.
    // FixedCos and FixedSin are scaled by 10000, hence the division.
    if (penUp_) {
        int64_t a = start + sweep10;
        double px = static_cast<double>(x) + static_cast<double>(r) * static_cast<double>(FixedCos(a)) / 10000;
        double py = static_cast<double>(y) + static_cast<double>(r) * static_cast<double>(FixedSin(a)) / 10000;
        penX_ = ToUser(px);
        penY_ = ToUser(py);
        MoveTo(UserToMm(static_cast<double>(penX_), static_cast<double>(penY_)));
    } else {
        DrawArc(x, y, r, sweep10);
    }
    EndInstruction();
}

void Converter::DoAA() { ArcHandler(false); }
void Converter::DoAR() { ArcHandler(true); }

void Converter::DoCI() {
    int64_t r, chord;
    if (!ParameterFollows() || !ReadNumber(r)) {
        EndInstruction();
        return;
    }
    if (ParameterFollows()) ReadNumber(chord);
    // A circle is drawn whatever the pen state, and the pen state is put back afterwards. The
    // centre is the pen position, which a full circle does not move.
    bool wasDown = !penUp_;
    PenUp();
    DrawArc(penX_, penY_, r, 3600000);
    if (wasDown) PenDown();
    EndInstruction();
}

// Each run of three points makes one curve starting at the pen, and the pen moves to the third
// point, so further runs chain on. An incomplete run is dropped. The points are taken as absolute,
// whatever relative_ says.
void Converter::DoBZ() {
    while (ParameterFollows()) {
        int64_t p[6];
        bool complete = true;
        for (int i = 0; i < 3 && complete; ++i)
            complete = (i == 0 || ParameterFollows()) && ReadPair(p[2 * i], p[2 * i + 1]);
        if (!complete) break;
        MmPoint q[4] = {UserToMm(static_cast<double>(penX_), static_cast<double>(penY_)),
                        UserToMm(static_cast<double>(p[0]), static_cast<double>(p[1])),
                        UserToMm(static_cast<double>(p[2]), static_cast<double>(p[3])),
                        UserToMm(static_cast<double>(p[4]), static_cast<double>(p[5]))};
        if (!penUp_) {
            // The curve is drawn as five chords, with inner points at t = 0.2 to 0.8 found by
            // repeated interpolation. For x values 0, 0, 10, 10 and t = 0.2 the levels are 0, 2,
            // 10, then 0.4, 3.6, then 1.04.
            for (int k = 1; k <= 4; ++k) {
                double t = k / 5.0;
                MmPoint w[4] = {q[0], q[1], q[2], q[3]};
                for (int level = 3; level > 0; --level)
                    for (int i = 0; i < level; ++i) w[i] = {w[i].x + (w[i + 1].x - w[i].x) * t, w[i].y + (w[i + 1].y - w[i].y) * t};
                LineTo(w[0]);
            }
            LineTo(q[3]);
        }
        penX_ = p[4];
        penY_ = p[5];
        MoveTo(q[3]);
    }
    EndInstruction();
}

void Converter::Rectangle(bool relative, bool filled) {
    int64_t x, y;
    if (!ReadPair(x, y)) {
        EndInstruction();
        return;
    }
    int64_t px = penX_, py = penY_;
    int64_t cx = relative ? AddSat(px, x) : x, cy = relative ? AddSat(py, y) : y;
    bool wasUp = penUp_;
    // Must come before the first PlotTo: it sets cur_ to the corner and marker_ to 0, so the first
    // side is recorded too. PolygonModeOn does not do this.
    PenDown();
    if (filled) PolygonModeOn();
    PlotTo(px, cy);
    PlotTo(cx, cy);
    PlotTo(cx, py);
    PlotTo(px, py);
    if (filled) FillPolygon();
    if (wasUp) PenUp();
    // FillPolygon leaves marker_ at -1 through CloseSubpath; this move sets it back to 0 at the
    // starting corner.
    if (filled) MoveTo(UserToMm(static_cast<double>(px), static_cast<double>(py)));
    EndInstruction();
}

// Computes the outline in user units first, then plots it: the arc's start, its chord points and
// the centre, to which the pen returns. A negative radius puts the arc on the opposite side of the
// centre.
void Converter::Wedge(bool filled) {
    int64_t r, start, sweep, chord = 5000;
    if (!ReadNumber(r) || !ParameterFollows() || !ReadInteger(start) || !ParameterFollows() || !ReadInteger(sweep) ||
        (ParameterFollows() && !ReadNumber(chord))) {
        EndInstruction();
        return;
    }
    int64_t start10 = (start % 360000) * 10;
    int64_t sweep10 = sweep > 360000 || sweep < -360000 ? 3600000 : sweep * 10;
    int64_t chord10 = std::min<int64_t>(std::llabs(std::clamp<int64_t>(chord, -(int64_t{1} << 40), int64_t{1} << 40)) * 10,
                                        int64_t{1} << 40);
    // This has to precede the division by chord10 below.
    if (chord10 == 0) chord10 = 50000;  // a chord of 0 degrees counts as 5
    if (chord10 > 1200000) {            // "Chord angle out of range."
        EndInstruction();
        return;
    }
    int64_t cx = penX_, cy = penY_;
    auto at = [&](int64_t a, int64_t& ux, int64_t& uy) {
        ux = ToUser(static_cast<double>(cx) + static_cast<double>(r) * static_cast<double>(FixedCos(a)) / 10000);
        uy = ToUser(static_cast<double>(cy) + static_cast<double>(r) * static_cast<double>(FixedSin(a)) / 10000);
    };
    std::vector<std::pair<int64_t, int64_t>> outline;
    int64_t ux, uy;
    at(start10, ux, uy);
    outline.push_back({ux, uy});
    // Whole chords first, then a shorter one for the rest. A sweep of 92 degrees with 5-degree
    // chords gives 18 steps to 90 degrees, and the remainder adds a point at exactly 92.
    int64_t steps = std::llabs(sweep10 / chord10), sign = sweep10 < 0 ? -1 : 1;
    for (int64_t k = 1; k <= steps; ++k) {
        at(start10 + sign * k * chord10, ux, uy);
        outline.push_back({ux, uy});
    }
    if (sweep10 % chord10 != 0) {
        at(start10 + sweep10, ux, uy);
        outline.push_back({ux, uy});
    }
    outline.push_back({cx, cy});
    if (!filled) {
        bool wasUp = penUp_;
        PenDown();
        for (auto [x, y] : outline) PlotTo(x, y);
        if (wasUp) PenUp();
    } else {
        bool wasDown = !penUp_;
        PolygonModeOn();
        if (penUp_) MoveTo(UserToMm(static_cast<double>(cx), static_cast<double>(cy)));
        else PenUp();
        for (auto [x, y] : outline) PlotTo(x, y);
        FillPolygon();
        if (wasDown) PenDown();
    }
    EndInstruction();
}

// ---- polygon mode ----

void Converter::PolygonModeOn() {
    polyMode_ = true;
    poly_.clear();
    subpathStart_ = 0;
}

// Joins cur_ to the subpath's first point unless they already meet within 0.0001 mm. The closing
// edge takes the current pen state, so with the pen up it bounds the fill but is not outlined.
void Converter::CloseSubpath() {
    if (subpathStart_ < poly_.size()) {
        PolyEntry f = poly_[subpathStart_];
        if (std::fabs(cur_.x - f.x) > 0.0001 || std::fabs(cur_.y - f.y) > 0.0001) {
            MmPoint first{f.x, f.y};
            RecordEdge(cur_, first);
            cur_ = first;
            SetPenFromMm(first);
        }
    }
    // A pair whose second entry has z above 0 separates subpaths and is no edge. None is added to
    // an empty polygon or straight after another separator.
    if (!poly_.empty() && !(poly_.back().z > 0) && poly_.size() + 2 <= kMaxPolygonEntries) {
        poly_.push_back({0, 0, 0});
        poly_.push_back({0, 0, 10});
    }
    subpathStart_ = poly_.size();
    marker_ = -1;
}

// The mode is read in thousandths, so 1000 is PM1 and 2000 is PM2. Both do nothing outside polygon
// mode, and PM alone counts as PM0.
void Converter::DoPM() {
    int64_t mode = 0;
    if (ParameterFollows() && !ReadInteger(mode)) {
        EndInstruction();
        return;
    }
    if (mode == 0) {
        PolygonModeOn();
    } else if (mode == 1000 && polyMode_) {
        CloseSubpath();
    } else if (mode == 2000 && polyMode_) {
        CloseSubpath();
        polyMode_ = false;
    }
    EndInstruction();
}

void Converter::EdgePolygon() {
    if (polyMode_) {
        CloseSubpath();
        polyMode_ = false;
    }
    // Entries come in pairs, so this leaves out an empty polygon and a lone edge.
    if (poly_.size() < 3) return;
    bool fresh = true;
    for (size_t i = 0; i + 1 < poly_.size(); i += 2) {
        const PolyEntry &a = poly_[i], &b = poly_[i + 1];
        if (b.z > 0) {
            fresh = true;
            continue;
        }
        // Edges made with the pen up bound the polygon but are not drawn:
        // the next edge drawn starts with a move.
        if (a.penUp) {
            fresh = true;
            continue;
        }
        if (!EnsurePage()) return;
        if (fresh) PageMoveTo({a.x, a.y});
        fresh = false;
        PageLineTo({b.x, b.y});
    }
    MarkDrawn();
    // Replaying the edges moved the page position, so it is put back to cur_.
    if (page_) PageMoveTo(cur_);
}

// Turns the edge pairs into the point and count arrays of GDI: a subpath gives its first start and
// then the end of each edge, so a closed triangle has 4 points. All subpaths go out in one call,
// which lets inner ones cut holes.
void Converter::FillPolygon() {
    if (polyMode_) {
        CloseSubpath();
        polyMode_ = false;
    }
    if (poly_.empty()) return;
    std::vector<POINT> pts;
    std::vector<INT> counts;
    bool fresh = true;
    for (size_t i = 0; i + 1 < poly_.size(); i += 2) {
        const PolyEntry &a = poly_[i], &b = poly_[i + 1];
        if (b.z > 0) {
            fresh = true;
            continue;
        }
        if (fresh) {
            counts.push_back(1);
            pts.push_back(Device({a.x, a.y}));
            fresh = false;
        }
        pts.push_back(Device({b.x, b.y}));
        ++counts.back();
    }
    if (counts.empty() || !EnsurePage()) return;
    HDC dc = page_->m_hDC;
    COLORREF c = colours_[pen_];
    // Moves each channel towards white: at level 50 a channel of 0 becomes 127. The lower clamp on
    // the level keeps the product small, and the upper limit of 255 handles negative levels.
    if (fillLevel_ < 100) {
        int64_t level = std::max<int64_t>(fillLevel_, -100000);
        auto tint = [&](int v) {
            return static_cast<int>(std::min<int64_t>(v + (255 - v) * (100 - level) / 100, 255));
        };
        c = RGB(tint(GetRValue(c)), tint(GetGValue(c)), tint(GetBValue(c)));
    }
    HBRUSH brush = CreateSolidBrush(c);
    // The null pen keeps GDI from outlining the fill; the outline is left to EdgePolygon.
    HGDIOBJ oldPen = ::SelectObject(dc, GetStockObject(NULL_PEN));
    HBRUSH oldBrush = ::SelectObject(dc, brush);
    // Masking combines the tint with what is already on the page instead of covering it. The mode
    // chosen by MC is set again after the fill.
    if (fillLevel_ < 100 && transparent_) ::SetROP2(dc, R2_MASKPEN);
    if (counts.size() == 1) ::Polygon(dc, pts.data(), counts[0]);
    else ::PolyPolygon(dc, pts.data(), counts.data(), static_cast<int>(counts.size()));
    ::SetROP2(dc, mergeMask_ ? R2_MASKPEN : R2_COPYPEN);
    if (gdiPen_) ::SelectObject(dc, gdiPen_);
    else ::SelectObject(dc, oldPen);
    // The brush has to be out of the device context before DeleteObject, which fails on a selected
    // object.
    if (oldBrush) ::SelectObject(dc, oldBrush);
    DeleteObject(brush);
    MarkDrawn();
    PageMoveTo(cur_);
}

void Converter::DoEP() {
    EdgePolygon();
    EndInstruction();
}

void Converter::DoFP() {
    int64_t rule;
    if (ParameterFollows()) ReadNumber(rule);  // the fill rule is read and not used
    FillPolygon();
    EndInstruction();
}

// Resets the level to 100, so only type 10 yields a tint: its parameter is a percentage read in
// thousandths, 50 if absent. Of the values set here FillPolygon reads only fillLevel_.
void Converter::DoFT() {
    fillLevel_ = 100;
    int64_t type, v;
    if (!ParameterFollows()) {
        fillType_ = 10000;
    } else if (ReadInteger(type)) {
        fillType_ = type;
        if (type == 10000) {
            fillLevel_ = ParameterFollows() && ReadNumber(v) ? v / 1000 : 50;
        } else if (ParameterFollows() && ReadNumber(v)) {
            hatchSpacing_ = v;
            if (ParameterFollows() && ReadInteger(v)) hatchAngle_ = v;
        }
    }
    EndInstruction();
}

void Converter::DoTR() {
    int64_t mode = 1000;
    if (ParameterFollows() && !ReadInteger(mode)) mode = 1000;
    // TR without a parameter, or with an unreadable one, turns transparency on; a value other than
    // 1 turns it off.
    transparent_ = mode == 1000;
    EndInstruction();
}

void Converter::DoMC() {
    int64_t mode = 0;
    if (ParameterFollows() && !ReadInteger(mode)) mode = 0;
    // The mode is kept in mergeMask_ as well as set on the page, because FillPolygon changes the
    // raster mode and restores it from here.
    mergeMask_ = mode != 0;
    if (EnsurePage()) ::SetROP2(page_->m_hDC, mergeMask_ ? R2_MASKPEN : R2_COPYPEN);
    EndInstruction();
}

// ---- plotting ----

void Converter::PlotPairs() {
    while (ParameterFollows()) {
        int64_t x, y;
        if (!ReadPair(x, y)) break;  // an odd count drops the last number
        // PlotTo updates penX_ and penY_, so each relative pair counts from the one before it.
        if (relative_) {
            x = AddSat(x, penX_);
            y = AddSat(y, penY_);
        }
        PlotTo(x, y);
    }
    EndInstruction();
}

void Converter::DoPA() {
    relative_ = false;
    PlotPairs();
}
void Converter::DoPR() {
    relative_ = true;
    PlotPairs();
}
void Converter::DoPD() {
    PenDown();
    PlotPairs();
}
void Converter::DoPU() {
    PenUp();
    PlotPairs();
}

// Digits come lowest first, in base 32 or 64, and the last one is marked by its higher byte range.
// The lowest bit of the sum is the sign. In 8-bit mode the bytes 71 and 194 are digits 8 and 3: 8
// + 3 * 64 = 200, an even number, so +100, returned as 100000. On failure ended is set, which
// stops DoPE.
bool Converter::ReadEncoded(bool sevenBit, int fractionBits, double& value, bool& ended) {
    // Twelve digits of 6 bits make 72 bits, more than a 64-bit sum could hold.
    unsigned __int128 sum = 0;
    int shift = 0, digits = 0;
    while (true) {
        SkipSeparators();
        int c = la_;
        bool last;
        int worth;
        if (sevenBit) {
            if (c >= 63 && c <= 94) worth = c - 63, last = false;
            else if (c >= 95 && c <= 126) worth = c - 95, last = true;
            else break;
        } else {
            if (c >= 63 && c <= 126) worth = c - 63, last = false;
            else if (c >= 191 && c <= 254) worth = c - 191, last = true;
            else break;
        }
        GetChar();
        sum += static_cast<unsigned __int128>(worth) << shift;
        shift += sevenBit ? 5 : 6;
        ++digits;
        if (last) {
            double magnitude = static_cast<double>(sum >> 1);
            value = (sum & 1 ? -magnitude : magnitude) * 1000 / std::ldexp(1.0, fractionBits);
            return true;
        }
        if (digits >= 12) break;  // more digits than any coordinate has
    }
    ended = true;
    return false;
}

// The flag characters all lie below 63, the lowest digit, so they cannot be taken for coordinates.
// The switch to seven bits and the fraction bits last to the end of the instruction, while pen-up
// and absolute hold for one pair only.
void Converter::DoPE() {
    bool savedRelative = relative_;
    bool sevenBit = false, moveNext = false, absoluteNext = false, ended = false;
    int fractionBits = 0;
    while (!ended && la_ != ';' && la_ != -1) {
        SkipSeparators();
        if (la_ == ';' || la_ == -1) break;
        int c = la_;
        double v, w;
        if (c == '7') {
            GetChar();
            sevenBit = true;
        } else if (c == ':') {
            GetChar();
            // Pen numbers and fraction counts are read with 0 fraction bits, as the current
            // setting applies to coordinates alone.
            if (!ReadEncoded(sevenBit, 0, v, ended)) break;
            SelectPen(PenNumber(ToUser(std::clamp(v, -1e15, 1e15))));
        } else if (c == '<') {
            GetChar();
            PenUp();
            moveNext = true;
        } else if (c == '=') {
            GetChar();
            absoluteNext = true;
        } else if (c == '>') {
            GetChar();
            if (!ReadEncoded(sevenBit, 0, v, ended)) break;
            double n = v / 1000;
            if (n >= 0 && n <= 26) fractionBits = static_cast<int>(n);  // more fractional bits are ignored
        } else {
            if (!ReadEncoded(sevenBit, fractionBits, v, ended) || !ReadEncoded(sevenBit, fractionBits, w, ended)) break;
            int64_t x = ToUser(v), y = ToUser(w);
            // Pairs are relative unless flagged, whatever PA or PR set before.
            if (!absoluteNext) {
                x = AddSat(x, penX_);
                y = AddSat(y, penY_);
            }
            // The pen goes down for each pair not preceded by "<", so it stays down after the
            // instruction if the last pair was drawn.
            if (!moveNext) PenDown();
            PlotTo(x, y);
            absoluteNext = false;
            moveNext = false;
        }
    }
    relative_ = savedRelative;
    if (la_ == ';') EndInstruction();
}

}  // namespace morvalen::hpgl
