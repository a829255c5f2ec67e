// The virtual plotter: user units to plotter units to millimetres, the
// scaling points P1 and P2, user scaling (SC), the 90-degree rotation (RO),
// the plot size (PS), the clipping window (IW), the initial state (IN), the
// default state (DF), and the fixed-point angle functions.
#include <algorithm>
#include <cmath>

#include "cadexchange/hpgl/hpgl_impl.h"

namespace morvalen::hpgl {

namespace {

// 10000 x the function of the whole degrees 0..45, truncated.
struct Tables {
    // Both ends, 0 and 45, are looked up, hence 46 entries. The other angles are folded onto these
    // by SinDegrees and FoldedDegree.
    int64_t sine[46], cosine[46], tangent[46];
    Tables() {
        for (int d = 0; d <= 45; ++d) {
            double a = d * M_PI / 180;
            sine[d] = static_cast<int64_t>(10000 * std::sin(a));
            cosine[d] = static_cast<int64_t>(10000 * std::cos(a));
            tangent[d] = static_cast<int64_t>(10000 * std::tan(a));
        }
    }
};
const Tables& T() {
    // Built on the first call and shared by the functions below, so no angle function depends on
    // the order of static initialisation.
    static const Tables t;
    return t;
}

// Whole degrees 0..359 of an angle in degrees x 10000 (truncated toward zero).
int Degrees(int64_t angle) {
    // The remainder keeps the sign of the angle, so negative results are moved up one turn:
    // -450000 gives -45, then 315.
    int64_t d = (angle / 10000) % 360;
    return static_cast<int>(d < 0 ? d + 360 : d);
}

// Takes 0..359 only, since the degree indexes the tables directly. Sine and cosine swap roles
// about 45 and 90 degrees: 120 reads cosine[30]. Above 180 it calls itself once with 1..179 and
// negates, so 210 gives minus the sine of 30.
int64_t SinDegrees(int d) {
    const Tables& t = T();
    if (d <= 45) return t.sine[d];
    if (d <= 90) return t.cosine[90 - d];
    if (d <= 135) return t.cosine[d - 90];
    if (d <= 180) return t.sine[180 - d];
    return -SinDegrees(d - 180);
}

// Folds (x, y) into the first octant: the whole degree there and the longer side.
int FoldedDegree(int64_t x, int64_t y, bool& swapped, unsigned __int128& longer) {
    // Adding 1 before negating and again afterwards gives the magnitude of the lowest 64-bit value
    // too, whose plain negation would overflow.
    unsigned __int128 ax = x < 0 ? static_cast<unsigned __int128>(-(x + 1)) + 1 : static_cast<unsigned __int128>(x);
    unsigned __int128 ay = y < 0 ? static_cast<unsigned __int128>(-(y + 1)) + 1 : static_cast<unsigned __int128>(y);
    swapped = ay > ax;
    if (swapped) std::swap(ax, ay);
    longer = ax;
    if (ax == 0) return 0;
    // The shorter side over the longer lies in 0..10000, the range of the tangent table. The
    // product needs 128 bits for long sides, and the zero vector has already returned.
    unsigned __int128 ratio = ay * 10000 / ax;
    const Tables& t = T();
    int best = 0;
    unsigned __int128 bestDiff = ~static_cast<unsigned __int128>(0);
    for (int d = 0; d <= 45; ++d) {
        auto td = static_cast<unsigned __int128>(t.tangent[d]);
        // The values are unsigned, so the smaller is taken from the larger; a negative difference
        // would wrap to a huge one.
        unsigned __int128 diff = td > ratio ? td - ratio : ratio - td;
        // The strict comparison keeps the lower degree when two tangents are equally near.
        if (diff < bestDiff) {
            bestDiff = diff;
            best = d;
        }
    }
    return best;
}

// A computed user or plotter value as a 64-bit integer, rounded (+0.5,
// truncated) and kept far from the ends of the range.
int64_t Round64(double v) {
    // An infinity becomes plus or minus 2^62 and a NaN becomes 0, because converting either to an
    // integer is undefined.
    if (!std::isfinite(v)) return v > 0 ? int64_t{4} << 60 : (v < 0 ? -(int64_t{4} << 60) : 0);
    v = std::clamp(v + 0.5, -4.0e18, 4.0e18);
    return static_cast<int64_t>(v);
}

}  // namespace

int64_t FixedSin(int64_t angle) { return SinDegrees(Degrees(angle)); }
// Cosine is sine a quarter turn ahead; the remainder keeps the sum in range, so 300 degrees
// becomes 390 and then 30.
int64_t FixedCos(int64_t angle) { return SinDegrees((Degrees(angle) + 90) % 360); }

int64_t FixedAngle(int64_t x, int64_t y) {
    if (x == 0 && y == 0) return 0;
    bool swapped;
    unsigned __int128 longer;
    int a = FoldedDegree(x, y, swapped, longer);
    // The folded degree is measured from the nearer axis. When y was the longer side that is the y
    // axis, so the complement gives the angle from the x axis.
    if (swapped) a = 90 - a;
    if (x >= 0 && y >= 0) return a * int64_t{10000};
    if (x < 0 && y >= 0) return (180 - a) * int64_t{10000};
    if (x < 0) return (180 + a) * int64_t{10000};
    // Only x >= 0 with y < 0 gets here. A vector just below the x axis, such as (1000, -1), folds
    // to degree 0, and the remainder turns its 360 into 0.
    return ((360 - a) % 360) * int64_t{10000};
}

// The length through the folded angle, whose cosine is at least 0.7071, so
// that steep vectors keep the precision of flat ones.
int64_t FixedLength(int64_t x, int64_t y) {
    bool swapped;
    unsigned __int128 longer;
    int a = FoldedDegree(x, y, swapped, longer);
    // Longer side over cosine, in whole degrees, so the result is approximate: (3000, 4000) folds
    // to 37 degrees with cosine 7986 and gives 5008. A zero vector has degree 0 and cosine 10000,
    // so it gives 0 without a division by zero.
    unsigned __int128 len = longer * 10000 / static_cast<unsigned __int128>(T().cosine[a]);
    // The diagonal of two near-maximal sides exceeds 64 bits, so the length stops at 2^62.
    const unsigned __int128 cap = static_cast<unsigned __int128>(int64_t{4} << 60);
    return static_cast<int64_t>(len > cap ? cap : len);
}

// ---- mapping ----

double Converter::MapX(double x, double y, bool rotated) const {
    // Scaling comes first and rotation works on its result. PlotterToUserRotated undoes the two in
    // the opposite order, so a change here needs the matching change there.
    double ux = scaling_ ? x * sx_ + offX_ : x, uy = scaling_ ? y * sy_ + offY_ : y;
    if (!rotated) return ux;
    // The sign of the y factor chooses which axis is mirrored within rotLength_. MapY and
    // PlotterToUserRotated test the same sign and must stay in step.
    return sy_ >= 0 ? rotLength_ - uy : uy;
}

double Converter::MapY(double x, double y, bool rotated) const {
    double ux = scaling_ ? x * sx_ + offX_ : x, uy = scaling_ ? y * sy_ + offY_ : y;
    if (!rotated) return uy;
    return sy_ >= 0 ? ux : rotLength_ - ux;
}

double Converter::UserToPlotterX(double x, double y) const { return MapX(x, y, rotated_); }
double Converter::UserToPlotterY(double x, double y) const { return MapY(x, y, rotated_); }

// The inverse of MapX and MapY. Rotation is a parameter, not read from rotated_, so that
// EnterRotation and LeaveRotation can convert for either state.
void Converter::PlotterToUserRotated(double px, double py, bool rotated, int64_t& x, int64_t& y) const {
    double ux = px, uy = py;
    if (rotated) {
        if (sy_ >= 0) {
            uy = rotLength_ - px;
            ux = py;
        } else {
            uy = px;
            ux = rotLength_ - py;
        }
    }
    if (scaling_) {
        // A zero factor has no inverse; the coordinate becomes 0 instead of dividing by zero.
        ux = sx_ != 0 ? (ux - offX_) / sx_ : 0;
        uy = sy_ != 0 ? (uy - offY_) / sy_ : 0;
    }
    // User positions are whole numbers, so a trip to paper and back can shift the pen by a
    // fraction of a unit.
    x = Round64(ux);
    y = Round64(uy);
}

void Converter::PlotterToUser(double px, double py, int64_t& x, int64_t& y) const {
    PlotterToUserRotated(px, py, rotated_, x, y);
}

MmPoint Converter::UserToMm(double x, double y) const {
    return {UserToPlotterX(x, y) / 40000, UserToPlotterY(x, y) / 40000};
}

void Converter::MovePenTo(int64_t x, int64_t y) {
    penX_ = x;
    penY_ = y;
    // penX_ and penY_ hold user units and cur_ the same point in millimetres; both are set here so
    // that they agree.
    cur_ = UserToMm(static_cast<double>(x), static_cast<double>(y));
    marker_ = 0;
}

// Sets only the user position; cur_ is left as it is.
void Converter::SetPenFromMm(const MmPoint& p) { PlotterToUser(p.x * 40000, p.y * 40000, penX_, penY_); }

// ---- scaling points, scaling, plot size, rotation ----

void Converter::SetP1P2(int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
    // The paper position is taken before P1 and P2 change, since new factors would map the same
    // user position elsewhere.
    double px = UserToPlotterX(static_cast<double>(penX_), static_cast<double>(penY_));
    double py = UserToPlotterY(static_cast<double>(penX_), static_cast<double>(penY_));
    p1x_ = x1;
    p1y_ = y1;
    p2x_ = x2;
    p2y_ = y2;
    diag_ = FixedLength(std::clamp<int64_t>(x2 - x1, -(int64_t{1} << 60), int64_t{1} << 60),
                        std::clamp<int64_t>(y2 - y1, -(int64_t{1} << 60), int64_t{1} << 60));
    // Without scaling, user units are plotter units and do not depend on P1 and P2, so the pen
    // needs no conversion.
    if (scaling_) {
        RecomputeScale();
        PlotterToUser(px, py, penX_, penY_);
        cur_ = {px / 40000, py / 40000};
    }
    tickPlus_ = tickMinus_ = 500;
    // Relative dash patterns follow the new diagonal.
    bool down = !penUp_;
    // The pen is up while the dash pattern is replaced, and goes down again only if it was down
    // before.
    if (down) PenUp();
    // In mode 0 the pattern length is a share of the P1-P2 diagonal: ltLength_ 4000 with a
    // diagonal of 400000 gives 400. In other modes ltLength_ is used directly.
    double length = ltMode_ == 0 ? static_cast<double>(ltLength_) * static_cast<double>(diag_) / 10000 / 400
                                 : static_cast<double>(ltLength_);
    BuildDashes(ltType_, length);
    SelectPen(-1);
    if (down) PenDown();
}

void Converter::RecomputeScale() {
    if (!scaling_) return;
    // Read with the old factors, which are overwritten just below.
    double px = UserToPlotterX(static_cast<double>(penX_), static_cast<double>(penY_));
    double py = UserToPlotterY(static_cast<double>(penX_), static_cast<double>(penY_));
    double dx = static_cast<double>(xmax_) - static_cast<double>(xmin_);
    double dy = static_cast<double>(ymax_) - static_cast<double>(ymin_);
    // Plotter distance over user distance: P1 to P2 of 4000 across a user range of 100 gives 40.
    // An empty range gives 1 instead of dividing by zero.
    sx_ = dx != 0 ? (static_cast<double>(p2x_) - static_cast<double>(p1x_)) / dx : 1;
    sy_ = dy != 0 ? (static_cast<double>(p2y_) - static_cast<double>(p1y_)) / dy : 1;
    if (p2y_ < p1y_ && ymax_ < ymin_) sy_ = -sy_;
    // Chosen so that xmin lands on P1: with P1 at 1000, xmin 50 and factor 40 the offset is 1000 -
    // 2000 = -1000, and 50 x 40 - 1000 is 1000 again.
    offX_ = Round64(static_cast<double>(p1x_) - static_cast<double>(Round64(static_cast<double>(xmin_) * sx_)));
    offY_ = Round64(static_cast<double>(p1y_) - static_cast<double>(Round64(static_cast<double>(ymin_) * sy_)));
    PlotterToUser(px, py, penX_, penY_);
    cur_ = {px / 40000, py / 40000};
    marker_ = 0;
}

// Entering and leaving rotation keep the pen where it is on paper.
void Converter::EnterRotation() {
    if (rotated_) return;
    double px = MapX(static_cast<double>(penX_), static_cast<double>(penY_), false);
    double py = MapY(static_cast<double>(penX_), static_cast<double>(penY_), false);
    rotated_ = true;
    // Only the user numbers change. Unscaled, with rotLength_ 1000, a pen at (200, 300) becomes
    // (300, 800), which MapX and MapY take back to (200, 300).
    PlotterToUserRotated(px, py, true, penX_, penY_);
}

void Converter::LeaveRotation() {
    if (!rotated_) return;
    double px = MapX(static_cast<double>(penX_), static_cast<double>(penY_), true);
    double py = MapY(static_cast<double>(penX_), static_cast<double>(penY_), true);
    rotated_ = false;
    PlotterToUserRotated(px, py, false, penX_, penY_);
}

void Converter::SetPlotSize(int64_t length, int64_t width) {
    bool wasRotated = rotated_;
    // Rotation mirrors within rotLength_, so it is undone with the old length and entered again
    // with the new one. Changing the length while rotated would move the pen on paper.
    if (wasRotated) LeaveRotation();
    limitX_ = length;
    limitY_ = width != 0 ? width : kDefaultLimitY;
    rotLength_ = length;
    if (wasRotated) EnterRotation();
    window_ = false;
    SetP1P2(0, 0, LimitX(), LimitY());
}

void Converter::ResetState() {
    // Identity factors come first: scaling_ may still be set until DefaultState clears it, and
    // MovePenTo below must map (0, 0) to the paper origin.
    sx_ = sy_ = 1;
    offX_ = offY_ = 0;
    static const COLORREF palette[8] = {RGB(255, 255, 255), RGB(0, 0, 0),   RGB(255, 0, 0),   RGB(0, 255, 0),
                                        RGB(255, 255, 0),   RGB(0, 0, 255), RGB(255, 0, 255), RGB(0, 255, 255)};
    for (int i = 0; i < kPens; ++i) {
        // Widths and colours supplied from outside win over the built-in ones; without them, pens
        // from 8 up are black.
        widths_[i] = penWidthsIn_ ? penWidthsIn_[i] : 23;
        defaults_[i] = penColoursIn_ ? penColoursIn_[i] : (i < 8 ? palette[i] : RGB(0, 0, 0));
        colours_[i] = defaults_[i];
    }
    SelectPen(1);
    PenUp();
    LeaveRotation();
    MovePenTo(0, 0);
    rotated_ = false;
    limitX_ = kDefaultLimitX;
    limitY_ = kDefaultLimitY;
    rotLength_ = kDefaultLimitX;
    p1x_ = p1y_ = 0;
    p2x_ = limitX_;
    p2y_ = limitY_;
    diag_ = FixedLength(p2x_, p2y_);
    p1p2Set_ = false;
    window_ = false;
    // Runs last because it derives the hatch spacing from diag_, set just above.
    DefaultState();
}

// Leaves the plot size, P1 and P2, the rotation and the pen colours alone; ResetState resets those
// itself.
void Converter::DefaultState() {
    window_ = false;
    scaling_ = false;
    sx_ = sy_ = 1;
    offX_ = offY_ = 0;
    relative_ = false;
    ltType_ = 70000;
    ltLength_ = 4000;
    ltMode_ = 0;
    symbolChar_ = 0;
    mergeMask_ = false;
    if (page_) ::SetROP2(page_->m_hDC, R2_COPYPEN);
    fillType_ = 10000;
    fillLevel_ = 100;
    transparent_ = true;
    // One hundredth of the current P1-P2 diagonal.
    hatchSpacing_ = diag_ / 100;
    hatchAngle_ = 0;
    curWidthUm_ = 232;
    relativeWidth_ = false;
    tickPlus_ = tickMinus_ = 500;
    charW_ = 2.095;
    charH_ = 3.5;
    direction_ = 0;
    terminator_ = kEtx;
    labelOrigin_ = 1;
    polyMode_ = false;
    DefaultLineTypes();
}

void Converter::DefaultLineTypes() {
    // The entries before -1 add up to 100 in each row. The longest row has eight entries and its
    // -1, which fills the nine columns.
    static const int rows[8][9] = {
        {0, 100, -1},         {50, 50, -1},         {70, 30, -1},
        {80, 10, 0, 10, -1},  {70, 10, 10, 10, -1}, {50, 10, 10, 10, 10, 10, -1},
        {70, 10, 0, 10, 0, 10, -1}, {50, 10, 0, 10, 10, 10, 0, 10, -1},
    };
    // The whole table is cleared first so that no entry of a longer earlier pattern remains behind
    // a shorter default. The copy stops at -1 because C++ pads short rows with zeros, which are
    // also valid entries.
    for (int r = 0; r < 8; ++r)
        for (int i = 0; i < 9; ++i) ltTable_[r][i] = -1;
    for (int r = 0; r < 8; ++r)
        for (int i = 0; i < 9 && rows[r][i] != -1; ++i) ltTable_[r][i] = rows[r][i];
    dashes_.clear();
}

// ---- handlers ----

void Converter::DoIN() {
    ResetState();
    EndInstruction();
}

void Converter::DoDF() {
    DefaultState();
    EndInstruction();
}

void Converter::DoIP() {
    int64_t x1, y1, x2, y2;
    if (!ParameterFollows()) {
        SetP1P2(0, 0, LimitX(), LimitY());
        p1p2Set_ = true;
    } else if (ReadPair(x1, y1)) {
        if (ParameterFollows() && ReadPair(x2, y2)) SetP1P2(x1, y1, x2, y2);
        else SetP1P2(x1, y1, x1 + (p2x_ - p1x_), y1 + (p2y_ - p1y_));
        // Tells DoSC that it need not install its own small plot size.
        p1p2Set_ = true;
    }
    EndInstruction();
}

void Converter::DoIR() {
    int64_t x1, y1, x2, y2;
    auto pct = [](int64_t v, int64_t limit) {
        // 100000 stands for the whole limit, so 50000 of a limit of 8000 gives 4000.
        return static_cast<int64_t>(static_cast<double>(v) / 100000 * static_cast<double>(limit));
    };
    if (!ParameterFollows()) {
        SetP1P2(0, 0, LimitX(), LimitY());
    } else if (ReadPair(x1, y1)) {
        int64_t a = pct(x1, LimitX()), b = pct(y1, LimitY());
        if (ParameterFollows() && ReadPair(x2, y2)) SetP1P2(a, b, pct(x2, LimitX()), pct(y2, LimitY()));
        else SetP1P2(a, b, a + (p2x_ - p1x_), b + (p2y_ - p1y_));
    }
    EndInstruction();
}

void Converter::DoIW() {
    int64_t v[4];
    bool ok = ParameterFollows();
    for (int i = 0; ok && i < 4; ++i) ok = ReadInteger(v[i]);
    // All four values are needed; with none, or with one unreadable, the window is switched off.
    // The corners are stored in the order given, not sorted.
    window_ = ok;
    if (ok) {
        winX1_ = v[0];
        winY1_ = v[1];
        winX2_ = v[2];
        winY2_ = v[3];
    }
    EndInstruction();
}

void Converter::DoPS() {
    if (!ParameterFollows()) {
        // Must come before rotLength_ is reset, as the pen is converted with the old length.
        LeaveRotation();
        limitX_ = kDefaultLimitX;
        limitY_ = kDefaultLimitY;
        rotLength_ = limitX_;
        window_ = false;
        SetP1P2(0, 0, limitX_, limitY_);
        // The next SC may again choose the small plot size.
        p1p2Set_ = false;
        EndInstruction();
        return;
    }
    int64_t a, b = 0;
    if (ReadInteger(a)) {
        if (ParameterFollows() && !ReadInteger(b)) b = 0;
        // The order of the two values does not matter: 3000 and 5000 give length 5000 and width
        // 3000. A width of 0 makes SetPlotSize use its default.
        int64_t length = std::max(a, b), width = std::min(a, b);
        if (b == 0) {
            length = a;
            width = 0;
        }
        // A plot size of no length has no paper; it is ignored.
        if (length > 0 && width >= 0) {
            SetPlotSize(length, width);
            p1p2Set_ = true;
        }
    }
    EndInstruction();
}

void Converter::DoRO() {
    int64_t angle = 0;
    if (ParameterFollows() && !ReadNumber(angle)) {
        EndInstruction();
        return;
    }
    // The angle is in thousandths of a degree. No parameter counts as 0, and an unsupported angle
    // leaves the rotation as it was.
    if (angle == 0 || angle == 180000) LeaveRotation();
    else if (angle == 90000) EnterRotation();
    // Other angles: "Erroneous rotation angle."
    EndInstruction();
}

void Converter::DoSC() {
    if (!ParameterFollows()) {
        if (scaling_) {
            // SC without parameters ends scaling. The paper point is read while scaling_ is still
            // set, then stored in plotter units.
            double px = UserToPlotterX(static_cast<double>(penX_), static_cast<double>(penY_));
            double py = UserToPlotterY(static_cast<double>(penX_), static_cast<double>(penY_));
            scaling_ = false;
            PlotterToUser(px, py, penX_, penY_);
        }
        EndInstruction();
        return;
    }
    int64_t v[4];
    for (int i = 0; i < 4; ++i) {
        // A missing or unreadable value among the four ends the instruction with the old scaling
        // intact.
        if ((i > 0 && !ParameterFollows()) || !ReadNumber(v[i])) {
            EndInstruction();
            return;
        }
    }
    int64_t type = 0, extra;
    if (ParameterFollows() && ReadInteger(type) && type == 1000) {
        // Type 1000 may carry two more numbers; they are read and dropped.
        if (ParameterFollows() && ReadNumber(extra) && ParameterFollows()) ReadNumber(extra);
    }
    // Must precede the type 2000 branch, which divides p2x_ and p2y_.
    if (!p1p2Set_) {
        SetPlotSize(kSmallLimitX, kSmallLimitY);
        p1p2Set_ = true;
    }
    int64_t xmin = v[0], xmax = v[1], ymin = v[2], ymax = v[3];
    if (xmin == xmax || ymin == ymax) {  // "Invalid scale parameters."
        EndInstruction();
        return;
    }
    if (type == 2000) {
        // Point factors in the xmax and ymax places: user units per plotter unit.
        int64_t fx = xmax / 1000, fy = ymax / 1000;
        // Factors are in thousandths and truncated, so one below 1000 becomes 0 and would divide
        // by zero: 5000 gives 5, and 800 gives 0.
        if (fx == 0 || fy == 0) {
            EndInstruction();
            return;
        }
        xmax = p2x_ / fx;
        ymax = p2y_ / fy;
        // Checked again because the derived maxima can meet the minima even when the given values
        // did not.
        if (xmax == xmin || ymax == ymin) {
            EndInstruction();
            return;
        }
    } else if (type != 0 && type != 1000) {
        EndInstruction();
        return;
    }
    // Taken after the last check and before the ranges change, so it still uses the old scaling.
    double px = UserToPlotterX(static_cast<double>(penX_), static_cast<double>(penY_));
    double py = UserToPlotterY(static_cast<double>(penX_), static_cast<double>(penY_));
    xmin_ = xmin;
    xmax_ = xmax;
    ymin_ = ymin;
    ymax_ = ymax;
    // RecomputeScale returns at once unless this is set. With the identity factors below, it reads
    // the pen as the paper point.
    scaling_ = true;
    sx_ = sy_ = 1;
    offX_ = offY_ = 0;
    // The pen keeps its point on paper: take it through the identity first.
    int64_t ux, uy;
    PlotterToUser(px, py, ux, uy);
    penX_ = ux;
    penY_ = uy;
    RecomputeScale();
    // Repeated from the unrounded paper point, since RecomputeScale started from the rounded pen.
    PlotterToUser(px, py, penX_, penY_);
    EndInstruction();
}

}  // namespace morvalen::hpgl
