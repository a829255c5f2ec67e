// The sheet grid of a print, the names of sheets printed to raster files and
// the paper head's texts.
#include "view/printtiles.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "common/lengthfmt.h"

namespace {

constexpr double kUnitsPerMm = 10000.0;

// Rounds to the nearest unit and stops at the int limits instead of wrapping.
LONG ClampLong(double v) { return static_cast<LONG>(std::clamp(std::floor(v + 0.5), double(INT_MIN), double(INT_MAX))); }

// Whole sheets needed for a length on paper (world units), at least one.
long long SheetsFor(double paperLength, double sheetMm) {
    // The small amount taken off keeps rounding noise from adding a sheet. On sheets of 297 mm,
    // 5940000 units are 594 mm and give 2, while 595 mm gives 3. The cap on the next line keeps
    // the cast to 64 bits in range.
    const double sheets = std::ceil(paperLength / kUnitsPerMm / sheetMm - 1e-9);
    return std::max<long long>(1, static_cast<long long>(std::min(sheets, 9e15)));
}

}  // namespace

// Expects t from 0 to Count() - 1. With 3 columns, tile 4 is column 1 of row 1. Each edge is
// computed from the area's origin, so neighbouring tiles share the same rounded edge, without gaps
// or overlap.
CRect CPrintTiles::Tile(long long t) const {
    const long long col = t % columns, row = t / columns;
    const double w = double(area.Width()) / columns, h = double(area.Height()) / rows;
    return CRect(ClampLong(area.left + col * w), ClampLong(area.top + row * h), ClampLong(area.left + (col + 1) * w),
                 ClampLong(area.top + (row + 1) * h));
}

// At 1:1, an area of 4000000 x 2000000 units is 400 x 200 mm. On sheets of 210 x 297 mm that makes
// 2 columns and 1 row, and the area grows by 100000 units left and right and 485000 above and
// below.
CPrintTiles ComputeTileGrid(const CRect& area, double sheetWidthMm, double sheetHeightMm, double numerator,
                            double denominator, BOOL fit) {
    CPrintTiles out;
    out.area = area;
    const double aw = area.Width(), ah = area.Height();
    // Written as !(x > 0) so that a NaN is turned away as well. The result is then one tile with
    // the area unchanged.
    if (fit || !(numerator > 0) || !(denominator > 0) || !std::isfinite(numerator / denominator) || aw <= 0 ||
        ah <= 0 || !(sheetWidthMm > 0) || !(sheetHeightMm > 0))
        return out;
    const double k = numerator / denominator;
    const double lw = std::floor(aw * k + 0.5), lh = std::floor(ah * k + 0.5);
    // A very small scale can round the paper size to 0, by which the centring below would divide.
    if (lw <= 0 || lh <= 0) return out;
    out.columns = SheetsFor(lw, sheetWidthMm);
    out.rows = SheetsFor(lh, sheetHeightMm);
    // The area grows on both sides so that the drawing sits centred on the grid.
    const double dx = std::floor((sheetWidthMm * out.columns * kUnitsPerMm - lw) / lw * 0.5 * aw + 0.5);
    // The spare paper is divided by the paper size and multiplied by the area's, which turns it
    // back into world units; half goes to each side.
    const double dy = std::floor(ah * (sheetHeightMm * out.rows * kUnitsPerMm - lh) / lh * 0.5 + 0.5);
    out.area = CRect(ClampLong(area.left - dx), ClampLong(area.top - dy), ClampLong(area.right + dx),
                     ClampLong(area.bottom + dy));
    return out;
}

std::vector<CString> RasterSheetFileNames(const CString& target, int pages, BOOL oneFile) {
    if (pages < 2 || oneFile) return {target};
    // Without a separator this is -1, so the folder is empty and the name is the whole target.
    const int slash = std::max(target.ReverseFind('/'), target.ReverseFind('\\'));
    const CString folder = target.Left(slash + 1);
    CString name = target.Mid(slash + 1);
    const int dot = name.ReverseFind('.');
    // The dot is sought in the name alone, so one in a folder name does not count. A name that
    // starts with its only dot has no extension.
    const CString ext = dot > 0 ? name.Mid(dot) : CString();
    if (dot > 0) name = name.Left(dot);
    std::vector<CString> out;
    for (int i = 1; i <= pages; ++i) {
        CString one;
        one.Format("%s%s_%03d%s", folder.GetString(), name.GetString(), i, ext.GetString());
        out.push_back(one);
    }
    return out;
}

CString PaperHeadScaleText(double numerator, double denominator, BOOL fit) {
    if (fit || !(numerator > 0) || !(denominator > 0) || !std::isfinite(numerator) || !std::isfinite(denominator))
        return "No fixed scale.";
    // The smaller side becomes 1: 1 and 50 give 1 : 50, while 5 and 2 give 2.5 : 1.
    const double left = numerator < denominator ? 1.0 : numerator / denominator;
    const double right = numerator < denominator ? denominator / numerator : 1.0;
    // The program unit "mm" leaves the values as they are.
    return "Scale: " + FormatLength(left, -2, FALSE, "", "", -1, "mm") + " : " +
           FormatLength(right, -2, FALSE, "", "", -1, "mm");
}

CString PaperHeadDateText(const std::tm& local) {
    char time[64] = "", date[128] = "";
    // %X and the day and month names follow the program's C locale.
    std::strftime(time, sizeof time, "%X", &local);
    std::strftime(date, sizeof date, "%A, %d %B %Y", &local);
    CString out;
    out.Format("%s %s", time, date);
    return out;
}

CString PaperHeadText(const CPrintSettings& s, const CString& title, double denominator, const CString& dateText) {
    CString text;
    if (s.m_bFileName) text = title;
    if (s.m_bScale) text += " " + PaperHeadScaleText(s.m_dScale1, denominator, s.m_bFit);
    // The line break needs something before it. With only title and date on, the text is the
    // title, a break, then "  -  " and the date.
    if (!text.IsEmpty() && (s.m_bText || s.m_bTime)) text += "\r\n";
    if (s.m_bText) text += s.m_strText;
    if (s.m_bTime) text += "  -  " + dateText;
    return text;
}

BOOL PaperHeadShown(const CPrintSettings& s) {
    return s.m_bPaperHead && (s.m_bFileName || s.m_bTime || s.m_bScale || s.m_bText);
}

double ScaleBarLength(double h) {
    // The negated test also sends a NaN to 0.
    if (!(h >= 0.02)) return 0;
    // Below this the value is cut down to its decade's step: 347 gives 300, 47 gives 40 and 0.057
    // gives 0.05. The 1e-9 added there is for quotients such as 0.3 / 0.1, which come out just
    // under 3 and would otherwise drop to 0.2.
    if (h >= 200000) return 200000;
    // Whole steps of the decade h lies in (steps of 100 from 100 up).
    for (double step : {100.0, 10.0, 1.0, 0.1, 0.01})
        if (h >= step) return std::floor(h / step + 1e-9) * step;
    return 0.02;
}
