#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/gdi/crgn.h"
#include "raster/rasterclip.h"
#include "raster/rasterhost.h"
#include "raster/traster.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

std::vector<BYTE> PageBytes(CTRaster& r) {
    std::vector<BYTE> out;
    std::vector<BYTE> row(static_cast<size_t>(r.GetBytesPerLine()));
    for (int y = 0; y < r.GetSize().cy; ++y) {
        r.GetRow(y, row.data());
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

bool Ink(CTRaster& r, int x, int y) { return r.GetPixelColor(x, y) == 0x000000; }

void Dot(CTRaster& r, int x, int y) {
    r.SetPenColor(0);
    r.SetPenWidth(1);
    r.PenMoveTo(x, y);
}

int InkCount(CTRaster& r) {
    int n = 0;
    for (int y = 0; y < r.GetSize().cy; ++y)
        for (int x = 0; x < r.GetSize().cx; ++x) n += Ink(r, x, y);
    return n;
}

}  // namespace

TEST(RasterEdit, RegionPartAndCrop) {
    CTRaster r(300, 0, 50, 40);
    for (int x = 0; x < 50; ++x) Dot(r, x, 10);
    CRgn tri;
    POINT pts[] = {{10, 5}, {30, 5}, {10, 25}};
    tri.CreatePolygonRgn(pts, 3, WINDING);
    CTRaster part(&r, &tri);
    ASSERT_TRUE(part.IsLoaded());
    // Pixel centres on the hypotenuse are outside: 19 x 19 pixels.
    EXPECT_EQ(part.GetSize(), CSize(19, 19));
    EXPECT_EQ(part.GetPosition(), CPoint(0, 0));
    EXPECT_TRUE(Ink(part, 0, 5));    // (10, 10) is inside the triangle
    EXPECT_TRUE(Ink(part, 13, 5));   // (23, 10) too
    EXPECT_FALSE(Ink(part, 14, 5));  // (24, 10) is outside it: set to white
    EXPECT_EQ(part.GetDpi(), 300);

    // A region entirely outside the page: -2 and nothing changes.
    r.SetPath("/data/x.tif");
    const std::vector<BYTE> before = PageBytes(r);
    CRgn outside;
    outside.CreateRectRgn(100, 100, 120, 120);
    EXPECT_EQ(r.Crop(&outside), -2);
    EXPECT_EQ(r.GetSize(), CSize(50, 40));
    EXPECT_EQ(PageBytes(r), before);
    EXPECT_EQ(r.Crop(nullptr), -2);

    // A region half outside: cut to the page.
    CRgn half;
    half.CreateRectRgn(40, 30, 80, 90);
    EXPECT_EQ(r.Crop(&half), 0);
    EXPECT_EQ(r.GetSize(), CSize(10, 10));
    EXPECT_EQ(r.GetPath(), "/data/x.tif");
    EXPECT_TRUE(r.IsModified());
}

TEST(RasterEdit, FillRegionAndClipRegion) {
    CTRaster r(300, 0, 20, 20);
    CRgn box;
    box.CreateRectRgn(2, 2, 6, 6);
    r.FillRegion(&box, 0x000000);
    EXPECT_EQ(InkCount(r), 16);
    r.SetClipRegion(&box);  // only outside the box may change now
    CRgn all;
    all.CreateRectRgn(-5, -5, 100, 100);
    r.GetPage()->Fill(0xFFFFFF);
    EXPECT_EQ(InkCount(r), 16);
    r.ClearClipRegion();
    r.FillRegion(nullptr, 0xFFFFFF);
    EXPECT_EQ(InkCount(r), 0);
}

TEST(RasterEdit, TransparentPasteKeepsInkUnderWhite) {
    CTRaster target(300, 0, 16, 16);
    Dot(target, 5, 5);
    CTRaster src(300, 0, 8, 8);
    Dot(src, 1, 1);
    ASSERT_TRUE(target.Paste(&src, 4, 4, TRUE));
    EXPECT_TRUE(Ink(target, 5, 5));  // white source, target ink kept
    EXPECT_EQ(InkCount(target), 1);  // (4 + 1, 4 + 1) is the same pixel
    ASSERT_TRUE(target.Paste(&src, 0, 0, TRUE));
    EXPECT_TRUE(Ink(target, 1, 1));
    EXPECT_TRUE(Ink(target, 5, 5));
    // An opaque paste overwrites.
    ASSERT_TRUE(target.Paste(&src, 4, 4, FALSE));
    EXPECT_TRUE(Ink(target, 5, 5));
    ASSERT_TRUE(target.Paste(&src, 3, 3, FALSE));
    EXPECT_FALSE(Ink(target, 5, 5));
    // Off the page: nothing to do. Partly off: clipped.
    EXPECT_FALSE(target.Paste(&src, 16, 0, TRUE));
    EXPECT_FALSE(target.Paste(&src, -2147483647, 0, TRUE));
    ASSERT_TRUE(target.Paste(&src, -1, -1, TRUE));
    EXPECT_TRUE(Ink(target, 0, 0));

    // Into 8 bits "transparent" is a plain copy.
    CTRaster grey(300, 2, 8, 8);
    grey.SetPenColor(0);
    grey.PenMoveTo(1, 1);
    CTRaster white(300, 2, 4, 4);
    ASSERT_TRUE(grey.Paste(&white, 0, 0, TRUE));
    EXPECT_EQ(grey.GetPixelColor(1, 1), 0xFFFFFFu);
}

TEST(RasterEdit, PasteConvertsTheSourceDepth) {
    CTRaster mono(300, 0, 10, 10);
    CTRaster colour(300, 3, 4, 4);
    colour.SetPenColor(0x000000);
    colour.PenMoveTo(2, 2);
    ASSERT_TRUE(mono.Paste(&colour, 0, 0, FALSE));
    EXPECT_TRUE(Ink(mono, 2, 2));
    EXPECT_FALSE(Ink(mono, 0, 0));
    EXPECT_EQ(colour.GetBitsPerPixel(), 24);  // the caller's raster is untouched
    EXPECT_EQ(mono.GetPaletteColor(0), 0xFFFFFFu);
}

TEST(RasterEdit, ResizeLowersSpecialHeightsByOne) {
    struct Case {
        int from, to, rows;
    } cases[] = {{1000, 500, 499}, {1000, 501, 501}, {1000, 2000, 1999}, {999, 333, 332}, {1000, 250, 249},
                 {1000, 4000, 3999}, {1000, 700, 700}};
    for (const Case& c : cases) {
        CTRaster r(300, 2, 20, c.from);  // 8 bits: the kit's resize
        EXPECT_EQ(r.Resize(20, c.to, 0), 1);
        EXPECT_EQ(r.GetSize().cy, c.rows) << c.from << " -> " << c.to;
        CTRaster m(300, 0, 20, c.from);  // 1 bit: shrinking by the own reduction
        m.Resize(c.to <= c.from ? 20 : 40, c.to, 0);
        EXPECT_EQ(m.GetSize().cy, c.rows) << c.from << " -> " << c.to << " (1 bit)";
    }
    CTRaster r(300, 0, 10, 10);
    EXPECT_LT(r.Resize(0, 10, 0), 0);
    EXPECT_EQ(r.GetSize(), CSize(10, 10));
}

TEST(RasterEdit, ThinLinesSurviveAOneBitReduction) {
    CTRaster r(300, 0, 400, 400);
    CTRaster second(300, 3, 5, 5);
    r.InsertPage(&second, -1);
    r.SetPage(0);
    for (int x = 0; x < 400; ++x) Dot(r, x, 201);  // one row of ink
    for (int y = 0; y < 400; ++y) Dot(r, 37, y);   // one column of ink
    EXPECT_EQ(r.Resize(100, 101, 0), 1);
    ASSERT_EQ(r.GetSize(), CSize(100, 101));
    EXPECT_EQ(r.GetBitsPerPixel(), 1);
    EXPECT_EQ(r.GetPaletteColor(0), 0xFFFFFFu);
    // Source row 201 falls in destination row 51 (rows 201 .. 204), column 37
    // in destination column 9 (columns 36 .. 39).
    int rowInk = 0, colInk = 0;
    for (int x = 0; x < 100; ++x) rowInk += Ink(r, x, 51);
    for (int y = 0; y < 101; ++y) colInk += Ink(r, 9, y);
    EXPECT_EQ(rowInk, 100);
    EXPECT_EQ(colInk, 101);
    EXPECT_EQ(InkCount(r), 100 + 101 - 1);
    EXPECT_EQ(r.GetPageCount(), 2);  // the other page stays
}

TEST(RasterEdit, RotateReducesTheAngleOnce) {
    CTRaster ra(300, 0, 60, 40), rb(300, 0, 60, 40);
    for (CTRaster* r : {&ra, &rb}) {
        for (int x = 5; x < 50; ++x) Dot(*r, x, 12);
        for (int y = 3; y < 30; ++y) Dot(*r, 20, y);
    }
    const CRect t1 = ra.Rotate(2 * kPi + 0.1);
    const CRect t2 = rb.Rotate(0.1);
    EXPECT_EQ(t1, t2);
    EXPECT_EQ(ra.GetSize(), rb.GetSize());
    EXPECT_EQ(PageBytes(ra), PageBytes(rb));
    EXPECT_GT(ra.GetSize().cx, 60);
    EXPECT_EQ(t1, CRect(0, 0, ra.GetSize().cx, ra.GetSize().cy));
    EXPECT_EQ(ra.GetLastRotatedRect(), t1);

    CTRaster rc(300, 0, 60, 40), rd(300, 0, 60, 40);
    for (CTRaster* r : {&rc, &rd}) Dot(*r, 10, 10);
    rc.Rotate(-0.1);
    rd.Rotate(2 * kPi - 0.1);
    EXPECT_EQ(PageBytes(rc), PageBytes(rd));
}

TEST(RasterEdit, RotationsNearNoTurnAndAFullTurn) {
    auto drawing = [](CTRaster& r) {
        for (int x = 3; x < 290; ++x) Dot(r, x, 50 + x / 7);
        for (int y = 0; y < 200; ++y) Dot(r, 101, y);
    };
    // Under half a hundredth of a degree: no turn at all, same page.
    CTRaster still(300, 0, 300, 200), ref(300, 0, 300, 200);
    drawing(still);
    drawing(ref);
    EXPECT_EQ(still.Rotate(1e-5), CRect(0, 0, 300, 200));
    EXPECT_EQ(PageBytes(still), PageBytes(ref));
    // A hundredth of a degree either way of a full turn, from either side:
    // one pixel wider, ink where it was within a pixel.
    for (double angle : {1.7e-4, 2 * kPi + 1.7e-4, -1.7e-4, 2 * kPi - 1.7e-4}) {
        CTRaster r(300, 0, 300, 200);
        drawing(r);
        r.Rotate(angle);
        ASSERT_EQ(r.GetSize(), CSize(301, 201)) << angle;
        int ink = 0, far = 0;
        for (int y = 0; y < 201; ++y)
            for (int x = 0; x < 301; ++x) {
                if (!Ink(r, x, y)) continue;
                ++ink;
                bool near = false;
                for (int dy = -1; dy <= 0 && !near; ++dy)
                    for (int dx = -1; dx <= 0 && !near; ++dx)
                        near = x + dx >= 0 && y + dy >= 0 && x + dx < 300 && y + dy < 200 && Ink(ref, x + dx, y + dy);
                far += !near;
            }
        EXPECT_EQ(far, 0) << angle;
        EXPECT_NEAR(ink, InkCount(ref), 4) << angle;
    }
}

namespace {

// Distance from (x, y) to the segment a-b.
double SegmentDistance(double x, double y, double ax, double ay, double bx, double by) {
    const double dx = bx - ax, dy = by - ay;
    double t = ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy);
    t = std::min(1.0, std::max(0.0, t));
    return std::hypot(x - (ax + t * dx), y - (ay + t * dy));
}

}  // namespace

TEST(RasterEdit, RegionRotationTurnsTheInkAboutThePivot) {
    // An arm of 13 pixels from the pivot (40, 30) to the right, in a region
    // whose centre (45, 40) is elsewhere. Positive angles turn clockwise on
    // screen, so the arm's end goes to (40 + 12 cos a, 30 + 12 sin a).
    const int px = 40, py = 30, arm = 12;
    for (double angle : {kPi / 2, 0.3, 1.0, kPi, 2 * kPi - 0.5}) {
        for (BOOL transparent : {TRUE, FALSE}) {
            SCOPED_TRACE(testing::Message() << "angle " << angle << (transparent ? " transparent" : " opaque"));
            CTRaster r(300, 0, 100, 100);
            for (int d = 0; d <= arm; ++d) Dot(r, px + d, py);
            CRgn rgn;
            rgn.CreateRectRgn(20, 20, 70, 60);
            const CRect touched = r.Rotate(angle, &rgn, transparent, px, py);
            EXPECT_EQ(r.GetSize(), CSize(100, 100));
            const double ex = px + arm * std::cos(angle), ey = py + arm * std::sin(angle);
            // Every point of the rotated arm has ink within a pixel.
            for (int d = 0; d <= arm; ++d) {
                const double x = px + d * std::cos(angle), y = py + d * std::sin(angle);
                bool near = false;
                for (int yy = int(std::floor(y)) - 1; yy <= int(std::ceil(y)) + 1; ++yy)
                    for (int xx = int(std::floor(x)) - 1; xx <= int(std::ceil(x)) + 1; ++xx)
                        near |= std::hypot(xx - x, yy - y) <= 1.5 && Ink(r, xx, yy);
                EXPECT_TRUE(near) << "no ink near (" << x << ", " << y << ")";
            }
            // All ink lies on the rotated arm, or on the source arm when the
            // paste is transparent (the region is not cleared); the opaque
            // paste replaces the source arm wherever the rotated part covers it.
            int stray = 0;
            for (int y = 0; y < 100; ++y)
                for (int x = 0; x < 100; ++x) {
                    if (!Ink(r, x, y)) continue;
                    const bool onRotated = SegmentDistance(x, y, px, py, ex, ey) <= 1.5;
                    const bool onSource = SegmentDistance(x, y, px, py, px + arm, py) <= 0.5;
                    const bool sourceKept = transparent || !touched.PtInRect(CPoint(x, y));
                    stray += !onRotated && !(onSource && sourceKept);
                }
            EXPECT_EQ(stray, 0);
            EXPECT_TRUE(touched.PtInRect(CPoint(px, py)));
        }
    }
    // An empty region part returns the last rectangle unchanged.
    CTRaster r(300, 0, 10, 10);
    CRgn off;
    off.CreateRectRgn(50, 50, 60, 60);
    EXPECT_EQ(r.Rotate(0.5, &off, FALSE, 0, 0), CRect(0, 0, 0, 0));
}

TEST(RasterEdit, InvertTwiceIsTheIdentityAtEveryDepth) {
    for (int depth : {0, 1, 2, 3, 4}) {
        CTRaster r(300, depth, 13, 7);
        r.SetPenColor(0x102030);
        r.SetPenWidth(3);
        r.PenMoveTo(6, 3);
        const std::vector<BYTE> before = PageBytes(r);
        RGBQUAD pal0[256];
        const int n = r.GetPaletteEntries(pal0);
        r.Invert();
        if (depth == 1 || depth == 2) {
            EXPECT_EQ(PageBytes(r), before);  // palette pages invert the palette
            EXPECT_EQ(r.GetPaletteColor(0), (~RGB(pal0[0].rgbRed, pal0[0].rgbGreen, pal0[0].rgbBlue)) & 0xFFFFFFu);
        } else {
            EXPECT_NE(PageBytes(r), before);
        }
        r.Invert();
        EXPECT_EQ(PageBytes(r), before) << depth;
        RGBQUAD pal1[256];
        ASSERT_EQ(r.GetPaletteEntries(pal1), n);
        EXPECT_EQ(std::memcmp(pal0, pal1, sizeof(RGBQUAD) * size_t(n)), 0);
    }
}

TEST(RasterEdit, FlipsExchangeSides) {
    CTRaster r(300, 0, 10, 6);
    Dot(r, 1, 0);
    r.FlipHorizontally();  // top and bottom
    EXPECT_TRUE(Ink(r, 1, 5));
    r.FlipVertically();  // left and right
    EXPECT_TRUE(Ink(r, 8, 5));
    EXPECT_EQ(InkCount(r), 1);
}

TEST(RasterEdit, ColourDepthChanges) {
    CTRaster r(300, 3, 16, 16);
    r.SetPenColor(0x000000);
    r.SetPenWidth(4);
    r.PenMoveTo(8, 8);
    ASSERT_EQ(r.ChangeColorDepth(1, nullptr, 0, FALSE, FALSE, TRUE), 0);
    EXPECT_EQ(r.GetBitsPerPixel(), 1);
    EXPECT_EQ(r.GetPaletteColor(0), 0xFFFFFFu);  // white first after conversion
    EXPECT_TRUE(Ink(r, 8, 8));
    EXPECT_FALSE(Ink(r, 0, 0));
    ASSERT_EQ(r.ChangeColorDepth(8, nullptr, 0, TRUE, FALSE, FALSE), 0);
    EXPECT_EQ(r.GetBitsPerPixel(), 8);
    EXPECT_EQ(r.GetColorCount(TRUE), 256);
    EXPECT_EQ(r.GetPixelColor(8, 8), 0x000000u);
    EXPECT_LT(r.ChangeColorDepth(7, nullptr, 0, FALSE, FALSE, FALSE), 0);
}

TEST(RasterEdit, AutoAlignFindsTheShift) {
    CTRaster ref(300, 0, 40, 40), moved(300, 0, 40, 40);
    for (int i = 10; i < 30; ++i) {
        Dot(ref, i, 20);
        Dot(ref, 20, i);
        Dot(moved, i + 2, 19);  // shifted by (+2, -1)
        Dot(moved, 22, i - 1);
    }
    CTRaster same(300, 0, 40, 40);
    same.Copy(&moved);
    same.AutoAlign(&ref, 1, 0, 0, 0);  // n = 1 tests (0, 0) only
    EXPECT_EQ(PageBytes(same), PageBytes(moved));
    moved.AutoAlign(&ref, 4, 0, 0, 0);
    for (int i = 12; i < 28; ++i) {
        EXPECT_TRUE(Ink(moved, i, 20)) << i;
        EXPECT_TRUE(Ink(moved, 20, i)) << i;
    }
}

TEST(RasterEdit, PenColourAndStrokes) {
    CTRaster r(300, 0, 30, 30);
    EXPECT_EQ(r.SetPenColor(0x0000FF), 0xFFFFFFu);  // red: nearer black (255) than white (510)
    EXPECT_EQ(r.GetPenColor(), 0x000000u);
    EXPECT_EQ(r.SetPenWidth(5), 1);
    r.PenMoveTo(10, 10);
    EXPECT_EQ(r.GetPenPos(), CPoint(10, 10));
    int n = InkCount(r);
    EXPECT_GT(n, 15);
    EXPECT_LE(n, 25);
    for (int d = -2; d <= 2; ++d) {
        EXPECT_TRUE(Ink(r, 10 + d, 10)) << d;
        EXPECT_TRUE(Ink(r, 10, 10 + d)) << d;
    }
    EXPECT_FALSE(Ink(r, 13, 10));
    EXPECT_FALSE(Ink(r, 7, 10));
    // A line between two points covers the band between them.
    CTRaster l(300, 0, 40, 40);
    l.SetPenColor(0);
    l.SetPenWidth(3);
    l.SetPenPos(5, 5);
    l.PenLineTo(30, 20);
    EXPECT_EQ(l.GetPenPos(), CPoint(30, 20));
    for (int x = 5; x <= 30; ++x) EXPECT_TRUE(Ink(l, x, 5 + (x - 5) * 15 / 25)) << x;
    EXPECT_FALSE(Ink(l, 30, 5));
    // L = N paints the dot; a far-away line is cut to the page without failing.
    l.SetPenPos(2000000000, 2000000000);
    l.PenLineTo(-2000000000, -2000000000);
    EXPECT_TRUE(Ink(l, 20, 20));
    // A 24-bit page takes the colour as it is.
    CTRaster c(300, 3, 10, 10);
    c.SetPenColor(0x123456);
    EXPECT_EQ(c.GetPenColor(), 0x123456u);
    c.PenMoveTo(3, 3);
    EXPECT_EQ(c.GetPixelColor(3, 3), 0x123456u);
}

namespace {
// A clipboard that can refuse to open; it keeps the last bitmap.
struct EditClip : IRasterClipboard {
    BOOL open = TRUE;
    std::vector<BYTE> dib;
    BOOL Open() override { return open; }
    void Close() override {}
    BOOL IsFormatAvailable(const CString&) override { return FALSE; }
    BOOL GetDib(std::vector<BYTE>& out) override {
        out = dib;
        return !dib.empty();
    }
    BOOL SetDib(const std::vector<BYTE>& in) override {
        dib = in;
        return TRUE;
    }
    BOOL SetPackageSignal() override { return TRUE; }
    CString GetPackagePath() override { return CString(); }
};
struct EditClipHost : IRasterHost {
    EditClip clip;
    IRasterClipboard& GetClipboard() override { return clip; }
};
}  // namespace

TEST(RasterEdit, CopyAndCutToTheClipboard) {
    EditClipHost host;
    ScopedRasterHost registered(&host);
    EditClip& clip = host.clip;
    CTRaster r(300, 0, 40, 30);
    for (int x = 0; x < 40; ++x) Dot(r, x, 12);
    const int ink = InkCount(r);

    // The whole page, copied: the bitmap holds the page, nothing changes.
    r.SetModified(FALSE);
    ASSERT_EQ(r.CopyToClipboard(nullptr, FALSE), 0);
    BITMAPINFOHEADER h{};
    ASSERT_GE(clip.dib.size(), sizeof h);
    std::memcpy(&h, clip.dib.data(), sizeof h);
    EXPECT_EQ(h.biWidth, 40);
    EXPECT_EQ(h.biHeight, 30);
    EXPECT_EQ(InkCount(r), ink);
    EXPECT_FALSE(r.IsModified());

    // A region, cut: the bitmap is the region's box, the region turns white.
    CRgn box;
    box.CreateRectRgn(5, 10, 15, 20);
    ASSERT_EQ(r.CopyToClipboard(&box, TRUE), 0);
    std::memcpy(&h, clip.dib.data(), sizeof h);
    EXPECT_EQ(h.biWidth, 10);
    EXPECT_EQ(h.biHeight, 10);
    EXPECT_EQ(InkCount(r), ink - 10);
    EXPECT_TRUE(r.IsModified());

    // A clipboard that cannot be opened: an error, and nothing is cut.
    clip.open = FALSE;
    CRgn rest;
    rest.CreateRectRgn(20, 10, 30, 20);
    EXPECT_EQ(r.CopyToClipboard(&rest, TRUE), -1);
    EXPECT_FALSE(r.GetErrorText().IsEmpty());
    EXPECT_EQ(InkCount(r), ink - 10);
}
