// The view and unit helpers over a host session: lengths as text in the
// host's units and the user's number format, drawing points and view pixels
// against what the host really paints, and the brightness test of a spot.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "acadplugin/dialogs/acadview.h"
#include "platform/acadhost/acadhost.h"
#include "platform/winapi/userlocale.h"

namespace {

void SetShort(const char* name, int value) {
    resbuf rb;
    rb.restype = RTSHORT;
    rb.resval.rint = short(value);
    ASSERT_EQ(acedSetVar(name, &rb), RTNORM) << name << " " << value;
}

struct LengthRow {
    int lunits, luprec;
    const char* decimal;
    const char* thousand;
    double value;
    int digits;
    BOOL unit;
    const char* prefix;
    const char* suffix;
    const char* expected;
};

TEST(FormatAcadLength, FollowsTheHostsUnitsAndPrecisionAndTheUsersSeparators) {
    CAcadSession session;
    const LengthRow rows[] = {
        // Decimal units: millimetres with " mm" and groups of three.
        {2, 4, ".", ",", 1234.567, 2, TRUE, "", "", "1,234.57 mm"},
        {2, 4, ".", ",", 1234567.5, 0, TRUE, "", "", "1,234,568 mm"},   // half away from zero
        {2, 4, ".", ",", 0.125, 2, TRUE, "", "", "0.13 mm"},
        {2, 4, ".", ",", -0.5, 1, TRUE, "", "", "-0.5 mm"},            // leading zero and minus
        {2, 4, ".", ",", 12.0, 1, FALSE, "", "", "12.0"},
        // Architectural units (and any above 2): inches, two more decimals, '"'.
        {4, 4, ".", ",", 25.4, 1, TRUE, "", "", "1.000\""},
        {4, 4, ".", ",", 2.0, 1, TRUE, "", "", "0.079\""},
        {4, 4, ".", ",", 25400.0, 0, TRUE, "", "", "1,000.00\""},
        {4, 4, ".", ",", 25.4, 0, FALSE, "", "", "1.00"},
        {3, 4, ".", ",", 25.4, 0, TRUE, "", "", "1.00\""},
        // digits -1: the host's precision, the value as it is, no unit, no groups.
        {2, 3, ".", ",", 1234.5678, -1, TRUE, "", "", "1234.568"},
        {4, 3, ".", ",", 1234.5678, -1, TRUE, "", "", "1234.568"},
        {2, 0, ".", ",", 2.5, -1, TRUE, "", "", "3"},
        {2, 8, ".", ",", 1.23456789, -1, TRUE, "", "", "1.23456789"},
        // Prefix and suffix around the number and its unit.
        {2, 4, ".", ",", 2.0, 1, TRUE, "R=", " (max)", "R=2.0 mm (max)"},
        {2, 2, ".", ",", 2.0, -1, TRUE, "<", ">", "<2.00>"},
        // Other user separators.
        {2, 4, ",", ".", 1234.567, 2, TRUE, "", "", "1.234,57 mm"},
        {2, 3, ",", ".", 1234.5678, -1, TRUE, "", "", "1234,568"},
        {4, 4, ",", " ", 25400.0, 0, TRUE, "", "", "1 000,00\""},
        {2, 4, ".", "", 1234.5, 1, TRUE, "", "", "1234.5 mm"},
        {2, 4, "'", "\xC2\xA0", 9876543.0, 0, FALSE, "", "", "9\xC2\xA0" "876\xC2\xA0" "543"},
    };
    for (const LengthRow& r : rows) {
        SCOPED_TRACE(r.expected);
        SetShort("LUNITS", r.lunits);
        SetShort("LUPREC", r.luprec);
        const MorvalenNumberSeparators sep{r.decimal, r.thousand, ""};
        ScopedLocaleOverride locale(&sep);
        EXPECT_EQ(std::string(FormatAcadLength(r.value, r.digits, r.unit, r.prefix, r.suffix).GetString()), r.expected);
    }
}

TEST(FormatAcadLength, GivesZeroForAValueThatIsNoNumberAndAtMostNineDecimals) {
    CAcadSession session;
    const MorvalenNumberSeparators sep{".", ",", ""};
    ScopedLocaleOverride locale(&sep);
    SetShort("LUNITS", 2);
    EXPECT_EQ(std::string(FormatAcadLength(std::nan(""), 1).GetString()), "0.0 mm");
    EXPECT_EQ(std::string(FormatAcadLength(HUGE_VAL, 0, FALSE).GetString()), "0");
    SetShort("LUNITS", 4);
    EXPECT_EQ(std::string(FormatAcadLength(25.4, 8, FALSE).GetString()), "1.000000000");
    // Without nulls for prefix and suffix the defaults are the number and its unit.
    EXPECT_EQ(std::string(FormatAcadLength(50.8, 0).GetString()), "2.00\"");
}

// A drawing with one vertical and one horizontal line through (x0, y0).
std::string CrossDrawing(double x0, double y0) {
    const std::string path = std::filesystem::temp_directory_path() / "acadview-cross.dxf";
    std::ofstream f(path);
    f.precision(17);
    auto line = [&](double ax, double ay, double bx, double by) {
        f << "0\nLINE\n8\n0\n10\n" << ax << "\n20\n" << ay << "\n30\n0\n11\n" << bx << "\n21\n" << by << "\n31\n0\n";
    };
    f << "0\nSECTION\n2\nENTITIES\n";
    line(x0, y0 - 1000, x0, y0 + 1000);
    line(x0 - 1000, y0, x0 + 1000, y0);
    f << "0\nENDSEC\n0\nEOF\n";
    return path;
}

struct ViewRow {
    int width, height;
    double cx, cy, size;
    double x0, y0;   // the lines' crossing, inside the view
};

// The columns and rows of the painted view that hold ink.
void InkAt(HDC dc, int w, int h, std::vector<int>& columns, std::vector<int>& rows) {
    std::vector<int> colInk(w), rowInk(h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (GetPixel(dc, x, y) != RGB(255, 255, 255)) ++colInk[x], ++rowInk[y];
    for (int x = 0; x < w; ++x)
        if (colInk[x] > h / 2) columns.push_back(x);
    for (int y = 0; y < h; ++y)
        if (rowInk[y] > w / 2) rows.push_back(y);
}

TEST(ViewHelpers, PixelsMeetWhatTheHostPaintsWithinOnePixelAndBothWaysAgree) {
    const ViewRow rows[] = {
        {800, 600, 100, 50, 60, 90.05, 62.3},
        {801, 601, -3.5, 1e4, 0.25, -3.55, 1e4 + 0.01},
        {320, 200, 0, 0, 1000, 250, -400},
    };
    for (const ViewRow& r : rows) {
        SCOPED_TRACE(r.width);
        CAcadSession session;
        session.SetScreenSize(r.width, r.height);
        ASSERT_TRUE(session.OpenDocument(CrossDrawing(r.x0, r.y0)));
        session.SetView({r.cx, r.cy, 0}, r.size);

        HDC screen = GetDC(nullptr);
        HDC dc = CreateCompatibleDC(screen);
        HBITMAP bitmap = CreateCompatibleBitmap(screen, r.width, r.height);
        HBITMAP old = SelectObject(dc, bitmap);
        ASSERT_TRUE(session.PaintView(dc, r.width, r.height));
        std::vector<int> columns, lines;
        InkAt(dc, r.width, r.height, columns, lines);
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
        ReleaseDC(nullptr, screen);

        ASSERT_FALSE(columns.empty());
        ASSERT_FALSE(lines.empty());
        const CPoint p = WorldToScreen(r.x0, r.y0);
        EXPECT_LE(std::abs(p.x - columns.front()), 1) << p.x << " vs " << columns.front();
        EXPECT_LE(std::abs(p.x - columns.back()), 1);
        EXPECT_LE(std::abs(p.y - lines.front()), 1) << p.y << " vs " << lines.front();
        EXPECT_LE(std::abs(p.y - lines.back()), 1);
        // The view's centre is the pixel of the middle; a pixel and back is the same pixel.
        EXPECT_EQ(WorldToScreen(r.cx, r.cy), CPoint(int(r.width / 2.0 + 0.5), int(r.height / 2.0 + 0.5)));
        for (CPoint q : {CPoint(0, 0), CPoint(r.width - 1, r.height - 1), CPoint(r.width / 3, r.height - 7)}) {
            const AcGePoint3d w = ScreenToWorld(q.x, q.y);
            EXPECT_EQ(w.z, 0.0);
            EXPECT_EQ(WorldToScreen(w.x, w.y), q);
        }
        const AcGePoint3d back = ScreenToWorld(p.x, p.y);
        const double pixel = r.size / r.height;
        EXPECT_LE(std::abs(back.x - r.x0), pixel);
        EXPECT_LE(std::abs(back.y - r.y0), pixel);
    }
}

TEST(ViewHelpers, RoundByAddingAHalfAndTruncatingAndStayInsideTheIntRange) {
    CAcadSession session;
    session.SetScreenSize(800, 600);
    ASSERT_TRUE(session.OpenDocument(""));
    session.SetView({0, 0, 0}, 60);   // 0.1 drawing units a pixel, the middle at (400, 300)
    EXPECT_EQ(WorldToScreen(0.06, -0.04), CPoint(401, 300));
    EXPECT_EQ(WorldToScreen(-40.06, 0), CPoint(0, 300));    // -0.1 truncates to 0, not down to -1
    EXPECT_EQ(WorldToScreen(-40.16, 0), CPoint(-1, 300));
    EXPECT_EQ(WorldToScreen(1e300, -1e300), CPoint(INT_MAX, INT_MAX));
    EXPECT_EQ(WorldToScreen(-1e300, 1e300), CPoint(INT_MIN, INT_MIN));
    const AcGePoint3d w = ScreenToWorld(500, 100);
    EXPECT_DOUBLE_EQ(w.x, 10.0);
    EXPECT_DOUBLE_EQ(w.y, 20.0);
}

struct SpotRow {
    COLORREF ground;        // the block's sampled pixels
    COLORREF between;       // the pixels no sample falls on
    bool light;
};

TEST(IsLightBackground, TakesTheRoundedMeanGreyOfEveryThirdPixelOfTheBlock) {
    const SpotRow rows[] = {
        {RGB(128, 128, 128), RGB(128, 128, 128), false},   // mean 128 is not above 128
        {RGB(129, 129, 129), RGB(129, 129, 129), true},
        {RGB(129, 129, 128), RGB(0, 0, 0), true},            // 128.67 rounds up to 129
        {RGB(128, 128, 129), RGB(255, 255, 255), false},     // 128.33 rounds down to 128
        {RGB(255, 0, 135), RGB(255, 255, 255), true},        // the grey of all three channels
        {RGB(0, 0, 255), RGB(255, 255, 255), false},
    };
    HDC screen = GetDC(nullptr);
    for (const SpotRow& r : rows) {
        SCOPED_TRACE(r.ground);
        CDC dc;
        dc.Attach(CreateCompatibleDC(screen));
        CBitmap bitmap;
        bitmap.Attach(reinterpret_cast<HGDIOBJ>(CreateCompatibleBitmap(screen, 80, 80)));
        CBitmap* old = dc.SelectObject(&bitmap);
        // Black round the block at (20, 10); inside it the samples on every third pixel.
        dc.FillSolidRect(0, 0, 80, 80, RGB(0, 0, 0));
        dc.FillSolidRect(20, 10, 30, 30, r.between);
        for (int y = 0; y < 30; y += 3)
            for (int x = 0; x < 30; x += 3) dc.SetPixel(20 + x, 10 + y, r.ground);
        EXPECT_EQ(IsLightBackground(&dc, 20, 10) != FALSE, r.light);
        EXPECT_FALSE(IsLightBackground(&dc, 21, 10) && r.between == RGB(0, 0, 0));
        dc.SelectObject(old);
        DeleteDC(dc.Detach());
    }
    ReleaseDC(nullptr, screen);
    EXPECT_FALSE(IsLightBackground(nullptr, 0, 0));
}

}  // namespace
