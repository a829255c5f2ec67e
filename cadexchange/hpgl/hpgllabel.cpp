// Labels (LB) drawn as text in "Arial" in the current pen's colour, and the
// label settings: size (SI, SR), direction (DI, DR), terminator (DT), origin
// (LO) and character-cell moves (CP).
#include <algorithm>
#include <cmath>

#include "cadexchange/hpgl/hpgl_impl.h"

namespace morvalen::hpgl {

namespace {

// (ux, uy) is the unit vector along the text, (nx, ny) the one three quarter turns on, towards the
// next line. For theta 0 they are (1, 0) and (0, -1), so a positive step along n goes down the
// page.
struct Axes {
    double theta, ux, uy, nx, ny;
};

// Adds the quarter turn of a rotated plot and brings the angle back into 0 to 2 pi. One correction
// is enough, as atan2 gives -pi to pi; the quadrant tests in DrawLabelRun count on this range.
Axes LabelAxes(double direction, bool rotated) {
    double t = direction + (rotated ? M_PI / 2 : 0);
    if (t > 2 * M_PI) t -= 2 * M_PI;
    if (t < 0) t += 2 * M_PI;
    double tp = t + 3 * M_PI / 2;
    if (tp > 2 * M_PI) tp -= 2 * M_PI;
    return {t, std::cos(t), std::sin(t), std::cos(tp), std::sin(tp)};
}

// Device units back to millimetres, for lengths: 600 give 25.4. It takes off no kDeviceOffset, so
// it does not undo Device().
double Mm(double device) { return device * 25.4 / 600; }

}  // namespace

void Converter::DoSI() {
    int64_t w, h;
    if (ParameterFollows() && ReadPair(w, h)) {
        // The pair is centimetres x 1000 and the cell size is kept in millimetres: SI 0.2 arrives
        // as 200 and gives 2 mm.
        charW_ = static_cast<double>(w) / 1000 * 10;
        charH_ = static_cast<double>(h) / 1000 * 10;
    }
    EndInstruction();
}

void Converter::DoSR() {
    // The spans below are taken from P1 and P2, so a plot size has to be set before they are read.
    if (!p1p2Set_) {
        SetPlotSize(kSmallLimitX, kSmallLimitY);
        p1p2Set_ = true;
    }
    // 40000 fixed-point units are one millimetre. With P2 - P1 = 10000000 the span is 250 mm, and
    // SR 1 (read as 1000) gives a width of 2.5 mm. The sign of the span is kept.
    double spanX = static_cast<double>(p2x_ - p1x_) / 40000, spanY = static_cast<double>(p2y_ - p1y_) / 40000;
    int64_t w, h;
    if (!ParameterFollows()) {
        charW_ = spanX * 0.0075;
        charH_ = spanY * 0.015;
    } else if (ReadPair(w, h)) {
        charW_ = spanX * static_cast<double>(w) / 100000;
        charH_ = spanY * static_cast<double>(h) / 100000;
    }
    EndInstruction();
}

// The ratio of rise to run decides the angle, so the factor 1000 in both cancels: DI 0,1 gives pi
// / 2. A pair that cannot be read leaves the direction as it was.
void Converter::DoDI() {
    int64_t run, rise;
    if (!ParameterFollows()) direction_ = 0;
    else if (ReadPair(run, rise)) direction_ = std::atan2(static_cast<double>(rise), static_cast<double>(run));
    EndInstruction();
}

// Rise and run are weighted with the P1-P2 spans before the angle is taken. With a span twice as
// wide as high, DR 1,1 becomes atan2(1, 2), about 26.6 degrees instead of 45.
void Converter::DoDR() {
    int64_t run, rise;
    double sx = static_cast<double>(p2x_ - p1x_), sy = static_cast<double>(p2y_ - p1y_);
    if (!ParameterFollows()) direction_ = std::atan2(0.0, sx);
    else if (ReadPair(run, rise)) direction_ = std::atan2(static_cast<double>(rise) * sy, static_cast<double>(run) * sx);
    if (!std::isfinite(direction_)) direction_ = 0;
    EndInstruction();
}

void Converter::DoDT() {
    // The character is taken raw from the lookahead, not parsed as a parameter. When the
    // instruction ends at once, kEtx is restored.
    if (la_ == ';' || la_ == '\n' || la_ == '\r' || la_ == -1) terminator_ = kEtx;
    else terminator_ = GetChar();
    EndInstruction();
}

void Converter::DoLO() {
    int64_t v;
    // Set before reading, so that a missing or unreadable number gives origin 1, while a number
    // outside 1 to 9 and 11 to 19 gives 3. Decimals are cut: 5900 / 1000 is 5.
    labelOrigin_ = 1;
    if (ParameterFollows() && ReadNumber(v)) {
        int64_t o = v / 1000;
        labelOrigin_ = (o >= 1 && o <= 9) || (o >= 11 && o <= 19) ? static_cast<int>(o) : 3;
    }
    EndInstruction();
}

// Moves the pen by s cells along the text and l lines across it; a missing l counts as 0, and
// without s the pen stays put.
void Converter::DoCP() {
    int64_t s, l = 0;
    if (!ParameterFollows() || !ReadNumber(s)) {
        EndInstruction();
        return;
    }
    if (ParameterFollows() && !ReadNumber(l)) l = 0;
    Axes ax = LabelAxes(direction_, rotated_);
    // The cell is first cut to whole device units and the product then rounded: a cell of 60 units
    // and CP 1.5 give 90.
    double dx = std::floor(static_cast<double>(s) / 1000 * DeviceLength(charW_) + 0.5);
    // A line is twice charH_ high. The minus sign turns positive l against the n axis, so with
    // direction 0 such a CP moves up.
    double dy = std::floor(-static_cast<double>(l) / 1000 * DeviceLength(2 * charH_) + 0.5);
    dx = Mm(dx);
    dy = Mm(dy);
    MmPoint c{cur_.x + dy * ax.nx + dx * ax.ux, cur_.y + dy * ax.ny + dx * ax.uy};
    MoveTo(c);
    SetPenFromMm(c);
    EndInstruction();
}

void Converter::DoLB() {
    // Each pass takes one run and draws it. DrawLabelRun moves the pen past the run, so the next
    // one starts where it left off.
    while (la_ != terminator_ && la_ != -1 && !failed_) {
        std::string run;
        bool lineFeed = false, carriageReturn = false;
        while (la_ != terminator_ && la_ != -1 && run.size() < 255) {
            if (la_ == '\n' || la_ == '\r') {
                // Adjacent CR and LF bytes in whatever order and number form one break: LF LF
                // still moves down by a single line. The run before it may be empty.
                while (la_ == '\n' || la_ == '\r') {
                    (la_ == '\n' ? lineFeed : carriageReturn) = true;
                    GetChar();
                }
                break;
            }
            int c = GetChar();
            if (c == 14 || c == 15) continue;  // SO and SI
            run.push_back(static_cast<char>(c));
        }
        DrawLabelRun(run, lineFeed, carriageReturn);
    }
    // At the end of the data there is no terminator to take.
    if (la_ == terminator_) GetChar();
    EndInstruction();
}

void Converter::DrawLabelRun(const std::string& run, bool lineFeed, bool carriageReturn) {
    // Beyond the recorded range the text would pile up at its edge: it is
    // clipped there, and the pen stays where it is (a label without a
    // terminator runs there and on to the end of the file).
    if (BeyondDevice(cur_)) return;
    if (!EnsurePage()) return;
    HDC dc = page_->m_hDC;
    Axes ax = LabelAxes(direction_, rotated_);
    // Label bytes are the 8-bit character set; each is one character.
    std::u16string text;
    for (unsigned char ch : run) text.push_back(static_cast<char16_t>(ch));
    // The same characters in two encodings: UTF-8 for measuring with DrawText, UTF-16 for drawing
    // with ExtTextOutW.
    std::string utf8 = CString::FromUtf16(text.data(), text.size()).str();

    COLORREF oldText = ::SetTextColor(dc, colours_[pen_]);
    int oldBk = ::SetBkMode(dc, TRANSPARENT);
    // GDI reads a negative height as the character height without internal leading.
    int height = -DeviceLength(1.4 * charH_), width = -DeviceLength(charW_);
    HFONT flat = CreateFont(height, width, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                            CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, "Arial");
    // GDI wants tenths of a degree: a quarter turn is 900.
    int escapement = static_cast<int>(ax.theta * 180 / M_PI * 10);
    HFONT turned = CreateFont(height, width, escapement, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                              CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, "Arial");
    POINT c = Device(cur_);
    // This first selection returns the font to restore at the end; the later one would return
    // flat.
    HFONT oldFont = ::SelectObject(dc, flat);
    // DT_CALCRECT draws nothing and resizes the rectangle, so 10 by 10 is just a start. The
    // unturned font gives W and H, the turned one the area for the bounds.
    RECT r1{c.x, c.y, c.x + 10, c.y + 10};
    ::DrawText(dc, utf8.c_str(), static_cast<int>(utf8.size()), &r1, DT_CALCRECT | DT_NOPREFIX);
    ::SelectObject(dc, turned);
    RECT r2{c.x, c.y, c.x + 10, c.y + 10};
    ::DrawText(dc, utf8.c_str(), static_cast<int>(utf8.size()), &r2, DT_CALCRECT | DT_NOPREFIX);
    double W = Mm(r1.right - r1.left), H = Mm(r1.bottom - r1.top);

    double t = ax.theta, ox, oy;
    if (std::fabs(t) <= 0.001) ox = 0, oy = 0;
    else if (t <= M_PI / 2) ox = 0, oy = -std::sin(t) * W;
    else if (t <= M_PI) ox = std::cos(t) * W, oy = -std::sin(t) * W + std::cos(t) * H;
    else if (t <= 3 * M_PI / 2) ox = std::cos(t) * W + std::sin(t) * H, oy = -(std::sin(t) + 1) * H;
    else ox = 1.4 * std::sin(t) * H, oy = 0;
    // Shares of W and H for the label origin: LO 5 takes half of both and centres the text on the
    // pen. The values 11 to 19 are placed like 1 to 9, and 3 adds nothing.
    double au = 0, an = 0;  // along the text (x W) and across it (x H)
    switch (labelOrigin_ > 10 ? labelOrigin_ - 10 : labelOrigin_) {
    case 1: an = 1; break;
    case 2: an = 0.5; break;
    case 4: au = 0.5, an = 1; break;
    case 5: au = 0.5, an = 0.5; break;
    case 6: au = 0.5; break;
    case 7: au = 1, an = 1; break;
    case 8: au = 1, an = 0.5; break;
    case 9: au = 1; break;
    default: break;
    }
    // The sum is subtracted from the pen position below. For direction 0 and LO 1 it is (0, -H),
    // so the cell's top lies H above the pen and the text stands on it.
    ox += au * W * ax.ux + an * H * ax.nx;
    oy += au * W * ax.uy + an * H * ax.ny;

    if (!text.empty()) {
        POINT at = Device({cur_.x - ox, cur_.y - oy});
        ::ExtTextOutW(dc, at.x, at.y, 0, nullptr, reinterpret_cast<LPCWSTR>(text.data()), static_cast<UINT>(text.size()),
                      nullptr);
        // The area the text covers once the page is turned, for the page's bounds.
        HGDIOBJ nullPen = GetStockObject(NULL_PEN);
        ::SelectObject(dc, nullPen);
        // The measured height laid off on the other side of the top: top 100 and bottom 160 give
        // 40. Worked out in 64 bits, then clamped.
        int zy = static_cast<int>(std::clamp<int64_t>(2 * int64_t{r2.top} - r2.bottom, -kDeviceLimit, kDeviceLimit));
        ::MoveToEx(dc, r2.left, zy, nullptr);
        ::LineTo(dc, r2.left, zy);
        // The calls above moved the GDI position without PageMoveTo, whose remembered point would
        // otherwise suppress a move that is needed.
        pagePointKnown_ = false;
        MarkDrawn();
    }
    ::SetTextColor(dc, oldText);
    ::SetBkMode(dc, oldBk);
    // The null pen and the turned font are still selected; both are replaced before the fonts are
    // deleted.
    if (gdiPen_) ::SelectObject(dc, gdiPen_);
    if (oldFont) ::SelectObject(dc, oldFont);
    DeleteObject(flat);
    DeleteObject(turned);

    // With W = 20, H = 5, direction 0 and the pen at (0, 0): no break gives (20, 0), LF alone (20,
    // -5), CR with LF (0, -5), and CR alone leaves (0, 0).
    MmPoint next = cur_;
    if (!lineFeed && !carriageReturn) next = {cur_.x + W * ax.ux, cur_.y + W * ax.uy};
    else if (lineFeed && !carriageReturn) next = {cur_.x + H * ax.nx + W * ax.ux, cur_.y + H * ax.ny + W * ax.uy};
    else if (lineFeed && carriageReturn) next = {cur_.x + H * ax.nx, cur_.y + H * ax.ny};
    MoveTo(next);
    SetPenFromMm(next);
}

}  // namespace morvalen::hpgl
