/*
 * Converts between drawing coordinates and view pixels, formats lengths, and judges background
 * brightness. Both conversions read the host's view variables afresh on each call, so they follow
 * zooming and panning without any cached state. Failed reads leave defaults that keep the
 * arithmetic defined.
 */
#include "acadplugin/dialogs/acadview.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <string>

#include "platform/acadhost/aced.h"
#include "platform/winapi/userlocale.h"

namespace {

struct ViewVars {
    double width = 1, height = 1;   // whole pixels
    double cx = 0, cy = 0;
    double size = 1;                // drawing units the view's height shows
};

ViewVars ReadView() {
    ViewVars v;
    resbuf rb;
    if (acedGetVar("SCREENSIZE", &rb) == RTNORM) {
        // Whole pixels, at least one each way so that the scale stays finite.
        v.width = std::max(1.0, std::trunc(rb.resval.rpoint[0]));
        v.height = std::max(1.0, std::trunc(rb.resval.rpoint[1]));
    }
    if (acedGetVar("VIEWCTR", &rb) == RTNORM) v.cx = rb.resval.rpoint[0], v.cy = rb.resval.rpoint[1];
    // The size becomes the scale that WorldToScreen divides by, so zero, negative and infinite
    // values are refused and 1 stays.
    if (acedGetVar("VIEWSIZE", &rb) == RTNORM && rb.resval.rreal > 0 && std::isfinite(rb.resval.rreal))
        v.size = rb.resval.rreal;
    return v;
}

int HostShort(const char* name, int fallback) {
    resbuf rb;
    return acedGetVar(name, &rb) == RTNORM && rb.restype == RTSHORT ? rb.resval.rint : fallback;
}

// Adds 0.5 and truncates, kept inside the int range (NaN gives 0).
int RoundPixel(double v) {
    v += 0.5;
    if (!(v == v)) return 0;
    // Converting a double outside the int range is undefined in C++, so both ends are clamped
    // before the cast.
    if (v >= double(INT_MAX)) return INT_MAX;
    if (v <= double(INT_MIN)) return INT_MIN;
    return static_cast<int>(v);
}

}  // namespace

CPoint WorldToScreen(double x, double y) {
    const ViewVars v = ReadView();
    const double s = v.size / v.height;
    // Pixel y grows downwards, hence cy - y. With a 1000 x 800 view of size 400 centred on 0,0, s
    // is 0.5 and the point (100, 50) lands on pixel (700, 300).
    return CPoint(RoundPixel((x - v.cx) / s + v.width / 2), RoundPixel((v.cy - y) / s + v.height / 2));
}

AcGePoint3d ScreenToWorld(int px, int py) {
    const ViewVars v = ReadView();
    const double s = v.size / v.height;
    return AcGePoint3d(v.cx + s * (px - v.width / 2), v.cy + s * (v.height / 2 - py), 0);
}

CString FormatAcadLength(double value, int digits, BOOL showUnit, LPCTSTR prefix, LPCTSTR suffix) {
    const MorvalenNumberSeparators sep = MorvalenUserNumberSeparators();
    std::string thousand;
    CString unit;
    if (digits < 0) {
        digits = HostShort("LUPREC", 4);
    } else {
        if (HostShort("LUNITS", 2) > 2) {
            // With digits 1, 254 mm becomes 10 inches shown with three decimals.
            value /= 25.4;
            unit = "\"";
            digits += 2;
        } else {
            unit = " mm";
        }
        if (!showUnit) unit.Empty();
        thousand = sep.thousand;
    }
    digits = std::clamp(digits, 0, 9);
    if (!std::isfinite(value)) value = 0;
    // Six decimals as the number formatter's input, more when more are shown.
    char plain[400];
    std::snprintf(plain, sizeof plain, "%.*f", std::max(6, digits), value);
    // The C locale may print a decimal comma, but GetNumberFormat accepts only a point in its
    // input.
    for (char* p = plain; *p; ++p)
        if (*p == ',') *p = '.';
    // The fields after the digit count are a leading zero, groups of three, the two separators,
    // and a minus sign directly before the number. An empty thousands separator leaves the digits
    // ungrouped.
    NUMBERFMT fmt{static_cast<UINT>(digits), 1, 3, const_cast<LPSTR>(sep.decimal.c_str()),
                  const_cast<LPSTR>(thousand.c_str()), 1};
    char shown[600];
    const char* number = GetNumberFormat(LOCALE_USER_DEFAULT, 0, plain, &fmt, shown, sizeof shown) > 0 ? shown : plain;
    CString out(prefix ? prefix : "");
    out += number;
    out += unit;
    if (suffix) out += suffix;
    return out;
}

BOOL IsLightBackground(CDC* pDC, int x, int y) {
    if (!pDC) return FALSE;
    long sum = 0;
    for (int dy = 0; dy < 30; dy += 3)
        for (int dx = 0; dx < 30; dx += 3) {
            const COLORREF c = pDC->GetPixel(x + dx, y + dy);
            const int rgb = GetRValue(c) + GetGValue(c) + GetBValue(c);
            sum += (rgb + 1) / 3;   // rounded: the remainder 2 goes up
        }
    // The integer division drops the fraction, so the sum must reach 12900: a mean of 128.99 still
    // counts as dark.
    return sum / 100 > 128;
}
