// The renderer's own stretch of a 1-bit picture: pixel for pixel what the
// graphics layer's StretchDIBits of the whole page paints, for reductions,
// enlargements, both raster operations, the stretch modes, palettes either
// way round, a clip and a shifted origin, and with kept rows reused at a
// pan; the cases it leaves to the stretch.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/cadkit/cadkit_impl.h"
#include "platform/cadkit/gs.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/gdidefs.h"
#include "platform/imaging/imgkit.h"

namespace {

constexpr int kW = 160, kH = 120;

// A 32-bit bitmap of kW x kH with a colour ramp in it (so that SRCAND shows).
struct Surface {
    HDC dc;
    HBITMAP bmp;
    HGDIOBJ old;
    explicit Surface(int bpp = 32) {
        dc = CreateCompatibleDC(nullptr);
        bmp = CreateBitmap(kW, kH, 1, UINT(bpp), nullptr);
        old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(bmp));
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) SetPixel(dc, x, y, RGB(255 - x % 64, 255 - y % 32, 200 + (x ^ y) % 56));
    }
    ~Surface() {
        SelectObject(dc, old);
        DeleteObject(reinterpret_cast<HGDIOBJ>(bmp));
        DeleteDC(dc);
    }
    std::vector<COLORREF> Pixels() const {
        std::vector<COLORREF> out;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) out.push_back(GetPixel(dc, x, y));
        return out;
    }
};

// A 1-bit page of w x h with lines and specks of ink (index 1).
ImgPage InkedPage(int w, int h, RGBQUAD ink, RGBQUAD paper) {
    ImgPage page;
    page.Create(w, h, 1);
    RGBQUAD pal[2] = {paper, ink};
    page.SetPalette(pal, 2);
    uint32_t seed = 12345;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            seed = seed * 1103515245u + 12345u;
            const bool on = x % 37 == 3 || y % 29 == 7 || (x + y) % 53 == 0 || (seed >> 16) % 97 == 0;
            if (on) page.PutPixelColor(x, y, IMG_PALETTE_INDEX | 1);
        }
    return page;
}

// The page stretched whole by the graphics layer.
void PlainStretch(HDC dc, const ImgPage& page, int x, int y, int cx, int cy, DWORD rop) {
    std::vector<unsigned char> info(sizeof(BITMAPINFOHEADER) + 2 * sizeof(RGBQUAD));
    auto* bmi = reinterpret_cast<BITMAPINFO*>(info.data());
    bmi->bmiHeader = {sizeof(BITMAPINFOHEADER), page.Width(), -page.Height(), 1, 1, BI_RGB, 0, 0, 0, 2, 0};
    bmi->bmiColors[0] = page.Palette()[0];
    bmi->bmiColors[1] = page.Palette()[1];
    ASSERT_EQ(page.Order(), ImgOrder::TopDown);
    StretchDIBits(dc, x, y, cx, cy, 0, 0, page.Width(), page.Height(), page.RowPtr(0), bmi, DIB_RGB_COLORS, rop);
}

TEST(MonoStretch, PaintsWhatTheWholePageStretchedPaints) {
    const RGBQUAD white{255, 255, 255, 0}, black{0, 0, 0, 0}, yellow{0, 255, 255, 0}, red{0, 0, 255, 0};
    struct Case {
        const char* what;
        int pageW, pageH;
        RGBQUAD ink, paper;
        int x, y, cx, cy;
        DWORD rop;
        int mode;
        bool clip, shifted;
    };
    const Case cases[] = {
        {"reduced 7.3 times, off the left", 1021, 733, black, white, -9, 4, 140, 100, SRCCOPY, BLACKONWHITE, false, false},
        {"reduced, transparent", 1021, 733, black, white, 5, -3, 151, 109, SRCAND, BLACKONWHITE, false, false},
        {"white ink on black, reduced", 611, 487, white, black, 3, 2, 97, 113, SRCCOPY, BLACKONWHITE, false, false},
        {"reduced keeping white", 611, 487, black, white, 3, 2, 97, 113, SRCCOPY, WHITEONBLACK, false, false},
        {"reduced one pixel of each", 611, 487, black, white, 3, 2, 97, 113, SRCCOPY, COLORONCOLOR, false, false},
        {"reduced on one axis only", 300, 40, black, white, 0, 0, 150, 110, SRCCOPY, BLACKONWHITE, false, false},
        {"enlarged 2.6 times", 50, 40, black, white, 7, 1, 130, 104, SRCAND, BLACKONWHITE, false, false},
        {"red on yellow, reduced", 777, 555, red, yellow, 10, 10, 123, 87, SRCCOPY, BLACKONWHITE, false, false},
        {"clipped", 1021, 733, black, white, 2, 3, 150, 111, SRCAND, BLACKONWHITE, true, false},
        {"through a shifted origin", 1021, 733, black, white, -20, -6, 171, 123, SRCCOPY, BLACKONWHITE, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ImgPage page = InkedPage(c.pageW, c.pageH, c.ink, c.paper);
        Surface plain, ours;
        HRGN region = CreateRectRgn(10, 5, 70, 60), second = CreateRectRgn(90, 40, 150, 115);
        CombineRgn(region, region, second, RGN_OR);
        for (HDC dc : {plain.dc, ours.dc}) {
            SetStretchBltMode(dc, c.mode);
            if (c.clip) SelectClipRgn(dc, region);
            if (c.shifted) SetViewportOrgEx(dc, 7, -4, nullptr);
        }
        PlainStretch(plain.dc, page, c.x, c.y, c.cx, c.cy, c.rop);
        ASSERT_TRUE(odStretchMonoPage(ours.dc, page, c.x, c.y, c.cx, c.cy, c.rop, nullptr));
        for (HDC dc : {plain.dc, ours.dc}) {
            SetViewportOrgEx(dc, 0, 0, nullptr);
            SelectClipRgn(dc, nullptr);
        }
        EXPECT_EQ(ours.Pixels(), plain.Pixels());
        DeleteObject(region);
        DeleteObject(second);
    }
}

TEST(MonoStretch, RowsKeptFromOnePaintServeAPanAndAnotherSizeGetsItsOwn) {
    const ImgPage page = InkedPage(1021, 733, {0, 0, 0, 0}, {255, 255, 255, 0});
    OdGiImageReductions store;
    struct Step {
        int x, y, cx, cy;
    };
    // A paint, the same size panned (part of it off the surface, then back
    // over rows not made yet), another size, and the first size again.
    const Step steps[] = {{0, 30, 140, 100}, {-37, -50, 140, 100}, {25, 40, 140, 100}, {3, 3, 120, 86}, {0, 30, 140, 100}};
    for (const Step& s : steps) {
        SCOPED_TRACE(::testing::Message() << "at " << s.x << ", " << s.y << ", " << s.cx << " x " << s.cy);
        Surface plain, ours;
        PlainStretch(plain.dc, page, s.x, s.y, s.cx, s.cy, SRCAND);
        ASSERT_TRUE(odStretchMonoPage(ours.dc, page, s.x, s.y, s.cx, s.cy, SRCAND, &store));
        EXPECT_EQ(ours.Pixels(), plain.Pixels());
    }
    EXPECT_EQ(store.copies.size(), 2u);
}

TEST(MonoStretch, LeavesToTheStretchWhatItDoesNotServe) {
    const ImgPage bw = InkedPage(400, 300, {0, 0, 0, 0}, {255, 255, 255, 0});
    // Red and green ANDed give black, neither of the two.
    const ImgPage mixed = InkedPage(400, 300, {0, 0, 255, 0}, {0, 255, 0, 0});
    ImgPage grey;
    grey.Create(400, 300, 8);
    struct Case {
        const char* what;
        const ImgPage* page;
        int mode, bpp;
        bool turned;
    };
    const Case cases[] = {
        {"an 8-bit page", &grey, BLACKONWHITE, 32, false},
        {"colours whose mix is a third", &mixed, BLACKONWHITE, 32, false},
        {"averaged by HALFTONE", &bw, HALFTONE, 32, false},
        {"a surface of 8 bits", &bw, BLACKONWHITE, 8, false},
        {"a world transform", &bw, BLACKONWHITE, 32, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Surface s(c.bpp);
        SetStretchBltMode(s.dc, c.mode);
        if (c.turned) {
            SetGraphicsMode(s.dc, GM_ADVANCED);
            XFORM scale{2, 0, 0, 2, 0, 0};
            SetWorldTransform(s.dc, &scale);
        }
        const std::vector<COLORREF> before = s.Pixels();
        EXPECT_FALSE(odStretchMonoPage(s.dc, *c.page, 0, 0, 100, 75, SRCCOPY, nullptr));
        EXPECT_EQ(s.Pixels(), before);
    }
}

}  // namespace
