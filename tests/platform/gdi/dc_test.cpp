// Device contexts on bitmaps: raster operations, GDI pixel conventions,
// clipping, state, bitmaps and DIBs, text, print files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/gdi/dc.h"

namespace {

constexpr const char* kPinnedFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// A DIB section of the given depth with a colour table for 1 and 8 bits.
struct Dib {
    HBITMAP bmp = nullptr;
    HDC dc = nullptr;
    HBITMAP old = nullptr;
    uint8_t* bits = nullptr;
    size_t size = 0;

    Dib(int w, int h, int bpp) {
        std::vector<uint8_t> mem(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD));
        auto* bmi = reinterpret_cast<BITMAPINFO*>(mem.data());
        bmi->bmiHeader = {sizeof(BITMAPINFOHEADER), w, h, 1, static_cast<WORD>(bpp), BI_RGB, 0, 0, 0, 0, 0};
        if (bpp == 1) {
            bmi->bmiColors[0] = {0, 0, 0, 0};
            bmi->bmiColors[1] = {255, 255, 255, 0};
        } else if (bpp == 8) {
            for (int i = 0; i < 256; ++i) {
                BYTE v = static_cast<BYTE>(i);
                bmi->bmiColors[i] = {v, static_cast<BYTE>(255 - v), static_cast<BYTE>(v ^ 0x5A), 0};
            }
        }
        void* p = nullptr;
        bmp = CreateDIBSection(nullptr, bmi, DIB_RGB_COLORS, &p, nullptr, 0);
        bits = static_cast<uint8_t*>(p);
        size = ((static_cast<size_t>(w) * bpp + 31) / 32) * 4 * h;
        dc = CreateCompatibleDC(nullptr);
        old = SelectObject(dc, bmp);
    }
    ~Dib() {
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(bmp);
    }
    std::vector<uint8_t> Bytes() const { return {bits, bits + size}; }
};

void Noise(Dib& d, unsigned seed) {
    std::mt19937 rng(seed);
    for (size_t i = 0; i < d.size; ++i) d.bits[i] = static_cast<uint8_t>(rng());
}

// Every shape the feedback code draws, with the DC's current pen and brush.
void DrawShapes(HDC dc) {
    MoveToEx(dc, 3, 3, nullptr);
    LineTo(dc, 60, 41);
    LineTo(dc, 5, 50);
    POINT star[] = {{10, 10}, {50, 40}, {10, 40}, {50, 10}, {30, 55}};
    Polygon(dc, star, 5);
    POINT zig[] = {{0, 0}, {63, 63}, {0, 63}, {63, 0}, {0, 0}};
    Polyline(dc, zig, 5);
    Rectangle(dc, 8, 12, 40, 30);
    Ellipse(dc, 20, 5, 58, 60);
    Arc(dc, 2, 2, 62, 62, 60, 2, 2, 60);
    POINT bez[] = {{5, 60}, {20, 0}, {40, 64}, {60, 5}};
    PolyBezier(dc, bez, 4);
}

struct XorCase {
    int bpp;
    int rop2;
    int penStyle;
    int penWidth;
};

class XorFeedback : public ::testing::TestWithParam<XorCase> {};

TEST_P(XorFeedback, DrawingTwiceRestoresEveryPixel) {
    const XorCase c = GetParam();
    Dib d(64, 64, c.bpp);
    ASSERT_NE(d.bmp, nullptr);
    Noise(d, 7u + static_cast<unsigned>(c.bpp));
    std::vector<uint8_t> before = d.Bytes();
    HPEN pen = CreatePen(c.penStyle, c.penWidth, RGB(200, 30, 90));
    HBRUSH brush = CreateHatchBrush(HS_DIAGCROSS, RGB(10, 220, 40));
    SelectObject(d.dc, pen);
    SelectObject(d.dc, brush);
    SetROP2(d.dc, c.rop2);
    SetBkMode(d.dc, OPAQUE);
    SetBkColor(d.dc, RGB(90, 90, 250));
    DrawShapes(d.dc);
    EXPECT_NE(d.Bytes(), before) << "the first pass changes pixels";
    DrawShapes(d.dc);
    EXPECT_EQ(d.Bytes(), before);
    SelectObject(d.dc, reinterpret_cast<HPEN>(GetStockObject(BLACK_PEN)));
    SelectObject(d.dc, reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    DeleteObject(pen);
    DeleteObject(brush);
}

std::vector<XorCase> XorCases() {
    std::vector<XorCase> out;
    for (int bpp : {1, 8, 24, 32})
        for (int rop : {R2_XORPEN, R2_NOT, R2_NOTXORPEN})
            for (auto [style, width] : {std::pair{PS_SOLID, 1}, {PS_DOT, 1}, {PS_DASHDOT, 0}, {PS_SOLID, 5}})
                out.push_back({bpp, rop, style, width});
    return out;
}

INSTANTIATE_TEST_SUITE_P(Depths, XorFeedback, ::testing::ValuesIn(XorCases()), [](const auto& info) {
    const XorCase& c = info.param;
    return "bpp" + std::to_string(c.bpp) + "_rop" + std::to_string(c.rop2) + "_style" + std::to_string(c.penStyle) +
           "_w" + std::to_string(c.penWidth);
});

TEST(Rop2, TableOfBinaryOperationsOn24Bits) {
    const COLORREF dst = RGB(0xF0, 0x0F, 0xAA), pen = RGB(0xCC, 0x33, 0x0F);
    struct {
        int rop;
        COLORREF expect;
    } cases[] = {
        {R2_COPYPEN, pen},
        {R2_XORPEN, dst ^ pen},
        {R2_MASKPEN, dst & pen},
        {R2_MERGEPEN, dst | pen},
        {R2_NOT, ~dst & 0xFFFFFF},
        {R2_NOTXORPEN, ~(dst ^ pen) & 0xFFFFFF},
        {R2_MASKPENNOT, pen & ~dst & 0xFFFFFF},
        {R2_NOP, dst},
        {R2_BLACK, 0},
        {R2_WHITE, 0xFFFFFF},
    };
    for (auto& c : cases) {
        Dib d(8, 8, 24);
        SetPixel(d.dc, 4, 4, dst);
        HPEN p = CreatePen(PS_SOLID, 1, pen);
        SelectObject(d.dc, p);
        SetROP2(d.dc, c.rop);
        MoveToEx(d.dc, 4, 4, nullptr);
        LineTo(d.dc, 5, 4);
        EXPECT_EQ(GetPixel(d.dc, 4, 4), c.expect) << "rop2 " << c.rop;
        SelectObject(d.dc, reinterpret_cast<HPEN>(GetStockObject(BLACK_PEN)));
        DeleteObject(p);
    }
}

TEST(Rop3, TableOfBlitOperationsOn24Bits) {
    const COLORREF src = RGB(0x12, 0xF0, 0x5C), dst = RGB(0xA5, 0x3C, 0xFF), pat = RGB(0x0F, 0x77, 0xE1);
    struct {
        DWORD rop;
        COLORREF expect;
    } cases[] = {
        {SRCCOPY, src},
        {NOTSRCCOPY, ~src & 0xFFFFFF},
        {SRCAND, src & dst},
        {SRCPAINT, src | dst},
        {SRCINVERT, src ^ dst},
        {MERGEPAINT, (~src | dst) & 0xFFFFFF},
        {PATCOPY, pat},
        {DSTINVERT, ~dst & 0xFFFFFF},
        {BLACKNESS, 0},
        {WHITENESS, 0xFFFFFF},
        {MERGECOPY, src & pat},
        {PATINVERT, pat ^ dst},
    };
    for (auto& c : cases) {
        Dib s(4, 4, 24), d(4, 4, 24);
        SetPixel(s.dc, 1, 1, src);
        SetPixel(d.dc, 2, 2, dst);
        HBRUSH b = CreateSolidBrush(pat);
        SelectObject(d.dc, b);
        EXPECT_TRUE(BitBlt(d.dc, 2, 2, 1, 1, s.dc, 1, 1, c.rop));
        EXPECT_EQ(GetPixel(d.dc, 2, 2), c.expect) << std::hex << "rop " << c.rop;
        SelectObject(d.dc, reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        DeleteObject(b);
    }
}

TEST(Blit, PlainCopiesKeepTheClipTheOriginAndTheSourceEdges) {
    // 1:1 copies through a shifted origin into a clip of two rectangles, the
    // source rectangle running off the source: each pixel is the source pixel
    // under it, or stays as it was.
    for (int bpp : {8, 24, 32}) {
        const int w = 23, h = 17;
        Dib s(w, h, bpp), d(w, h, bpp);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                SetPixel(s.dc, x, y, RGB(x * 11, y * 13, (x ^ y) * 7));
                SetPixel(d.dc, x, y, RGB(1, 2, 3));
            }
        std::vector<COLORREF> srcPx, before;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                srcPx.push_back(GetPixel(s.dc, x, y));
                before.push_back(GetPixel(d.dc, x, y));
            }
        HRGN a = CreateRectRgn(0, 0, 10, 8), b = CreateRectRgn(12, 5, 23, 17);
        CombineRgn(a, a, b, RGN_OR);
        SelectClipRgn(d.dc, a);
        SetViewportOrgEx(d.dc, 3, 2, nullptr);
        // Logical (1, 1) is device (4, 3); source from (-2, 5), 20 x 15.
        EXPECT_TRUE(BitBlt(d.dc, 1, 1, 20, 15, s.dc, -2, 5, SRCCOPY));
        SetViewportOrgEx(d.dc, 0, 0, nullptr);
        SelectClipRgn(d.dc, nullptr);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const bool clip = (x < 10 && y < 8) || (x >= 12 && y >= 5);
                const int sx = x - 4 - 2, sy = y - 3 + 5;
                const bool inside = x >= 4 && x < 24 && y >= 3 && y < 18 && sx >= 0 && sx < w && sy >= 0 && sy < h;
                const COLORREF want = clip && inside ? srcPx[size_t(sy * w + sx)] : before[size_t(y * w + x)];
                ASSERT_EQ(GetPixel(d.dc, x, y), want) << bpp << " bits at " << x << ", " << y;
            }
        DeleteObject(a);
        DeleteObject(b);
    }
}

TEST(Blit, OneBitCopiesAtOneToOneTakeThePaletteThroughTheRopInsideTheClipAndTheSource) {
    // A 1-bit DIB (top-down and bottom-up, two tinted colours) copied 1:1
    // through a shifted origin into a clip of two rectangles, the source
    // rectangle running off the source: each pixel is the rop of its source
    // pixel's colour and what was there, or stays as it was.
    const int w = 29, h = 19;
    const COLORREF c0 = RGB(250, 240, 10), c1 = RGB(20, 60, 200);
    auto ink = [](int x, int y) { return (x * 7 + y * 3) % 5 < 2; };
    struct Case {
        DWORD rop;
        int bpp;
        bool topDown;
    };
    std::vector<Case> cases;
    for (DWORD rop : {DWORD(SRCCOPY), DWORD(SRCAND), DWORD(SRCPAINT), DWORD(SRCINVERT), DWORD(NOTSRCCOPY)})
        for (int bpp : {24, 32}) cases.push_back({rop, bpp, rop == SRCAND});
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << "rop " << c.rop << std::dec << ", " << c.bpp << " bits"
                                          << (c.topDown ? ", top-down" : ""));
        struct {
            BITMAPINFOHEADER h;
            RGBQUAD c[2];
        } bmi{{sizeof(BITMAPINFOHEADER), w, c.topDown ? -h : h, 1, 1, BI_RGB, 0, 0, 0, 0, 0},
              {{GetBValue(c0), GetGValue(c0), GetRValue(c0), 0}, {GetBValue(c1), GetGValue(c1), GetRValue(c1), 0}}};
        const size_t stride = (w + 31) / 32 * 4;
        std::vector<uint8_t> bits(stride * h, 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (ink(x, y)) bits[size_t(c.topDown ? y : h - 1 - y) * stride + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
        Dib d(w, h, c.bpp);
        std::vector<COLORREF> before;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                SetPixel(d.dc, x, y, RGB(x * 8, y * 13, (x ^ y) * 5));
                before.push_back(GetPixel(d.dc, x, y));
            }
        HRGN a = CreateRectRgn(0, 0, 12, 9), b = CreateRectRgn(14, 6, 27, 18);
        CombineRgn(a, a, b, RGN_OR);
        SelectClipRgn(d.dc, a);
        SetViewportOrgEx(d.dc, 3, 2, nullptr);
        // Logical (1, 1) is device (4, 3); source rows from the top at 4, columns from -2, 24 x 15.
        StretchDIBits(d.dc, 1, 1, 24, 15, -2, c.topDown ? 4 : h - 4 - 15, 24, 15, bits.data(),
                      reinterpret_cast<BITMAPINFO*>(&bmi), DIB_RGB_COLORS, c.rop);
        SetViewportOrgEx(d.dc, 0, 0, nullptr);
        SelectClipRgn(d.dc, nullptr);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const bool clip = (x < 12 && y < 9) || (x >= 14 && x < 27 && y >= 6 && y < 18);
                const int sx = x - 4 - 2, sy = y - 3 + 4;
                const bool inside = x >= 4 && x < 28 && y >= 3 && y < 18 && sx >= 0 && sx < w && sy >= 0 && sy < h;
                const COLORREF was = before[size_t(y * w + x)];
                COLORREF want = was;
                if (clip && inside) {
                    const COLORREF s = ink(sx, sy) ? c1 : c0;
                    want = c.rop == SRCCOPY    ? s
                           : c.rop == SRCAND   ? s & was
                           : c.rop == SRCPAINT ? s | was
                           : c.rop == SRCINVERT ? s ^ was
                                                : ~s & 0xFFFFFF;
                }
                ASSERT_EQ(GetPixel(d.dc, x, y), want) << "at " << x << ", " << y;
            }
        DeleteObject(a);
        DeleteObject(b);
    }
}

TEST(Shapes, OnTrueColourSurfacesPaintTheSamePixelsWithOrWithoutAClipAroundThem) {
    // Unclipped, the plain pen and brush are written straight into the
    // pixels; a clip as large as the surface takes the pixel-by-pixel path.
    for (int bpp : {24, 32})
        for (auto [style, width] : {std::pair{PS_SOLID, 1}, {PS_DASH, 1}, {PS_SOLID, 6}}) {
            SCOPED_TRACE(::testing::Message() << bpp << " bits, pen " << style << " width " << width);
            Dib plain(64, 64, bpp), clipped(64, 64, bpp);
            Noise(plain, 3);
            Noise(clipped, 3);
            HRGN all = CreateRectRgn(0, 0, 64, 64);
            SelectClipRgn(clipped.dc, all);
            HPEN pen = CreatePen(style, width, RGB(200, 30, 90));
            HBRUSH brush = CreateSolidBrush(RGB(10, 220, 40));
            for (Dib* d : {&plain, &clipped}) {
                SelectObject(d->dc, pen);
                SelectObject(d->dc, brush);
                SetBkMode(d->dc, OPAQUE);
                SetBkColor(d->dc, RGB(90, 90, 250));
                DrawShapes(d->dc);
                SelectObject(d->dc, reinterpret_cast<HPEN>(GetStockObject(BLACK_PEN)));
                SelectObject(d->dc, reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
            }
            EXPECT_EQ(plain.Bytes(), clipped.Bytes());
            std::vector<uint8_t> noise = plain.Bytes();
            Noise(plain, 3);
            EXPECT_NE(noise, plain.Bytes()) << "the shapes were drawn";
            SelectClipRgn(clipped.dc, nullptr);
            DeleteObject(all);
            DeleteObject(pen);
            DeleteObject(brush);
        }
}

TEST(Blit, MonochromeBitmapTakesTextAndBackgroundColours) {
    HDC mono = CreateCompatibleDC(nullptr);
    HBITMAP mb = CreateBitmap(2, 1, 1, 1, nullptr);  // monochrome device bitmap
    HBITMAP old = SelectObject(mono, mb);
    SetPixel(mono, 0, 0, RGB(0, 0, 0));
    SetPixel(mono, 1, 0, RGB(255, 255, 255));
    Dib d(2, 1, 24);
    SetTextColor(d.dc, RGB(255, 0, 0));
    SetBkColor(d.dc, RGB(0, 0, 255));
    BitBlt(d.dc, 0, 0, 2, 1, mono, 0, 0, SRCCOPY);
    EXPECT_EQ(GetPixel(d.dc, 0, 0), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(d.dc, 1, 0), RGB(0, 0, 255));
    // Colour to monochrome: the source's background colour becomes white.
    SetBkColor(d.dc, RGB(0, 0, 255));
    BitBlt(mono, 0, 0, 2, 1, d.dc, 0, 0, SRCCOPY);
    EXPECT_EQ(GetPixel(mono, 0, 0), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(mono, 1, 0), RGB(255, 255, 255));
    SelectObject(mono, old);
    DeleteObject(mb);
    DeleteDC(mono);
}

TEST(Blit, TintedOneBitBitmapThroughInvertedMergePaint) {
    // destination AND bitmap: white bitmap pixels keep the destination, ink
    // pixels take the tint (the inverted copy, MERGEPAINT, inverted copy back).
    Dib d(4, 1, 24);
    for (int x = 0; x < 4; ++x) SetPixel(d.dc, x, 0, RGB(200, 200, 200));
    struct {
        BITMAPINFOHEADER h;
        RGBQUAD c[2];
    } bmi{{sizeof(BITMAPINFOHEADER), 4, 1, 1, 1, BI_RGB, 0, 0, 0, 0, 0}, {{255, 255, 255, 0}, {0, 0, 255, 0}}};
    uint8_t bits[4] = {0x50, 0, 0, 0};  // pixels 1 and 3 are ink (index 1, red tint)
    HDC mem = CreateCompatibleDC(d.dc);
    HBITMAP tmp = CreateCompatibleBitmap(d.dc, 4, 1);
    HBITMAP old = SelectObject(mem, tmp);
    BitBlt(mem, 0, 0, 4, 1, d.dc, 0, 0, NOTSRCCOPY);
    StretchDIBits(mem, 0, 0, 4, 1, 0, 0, 4, 1, bits, reinterpret_cast<BITMAPINFO*>(&bmi), DIB_RGB_COLORS, MERGEPAINT);
    BitBlt(d.dc, 0, 0, 4, 1, mem, 0, 0, NOTSRCCOPY);
    EXPECT_EQ(GetPixel(d.dc, 0, 0), RGB(200, 200, 200));
    EXPECT_EQ(GetPixel(d.dc, 1, 0), RGB(200, 0, 0));
    EXPECT_EQ(GetPixel(d.dc, 2, 0), RGB(200, 200, 200));
    EXPECT_EQ(GetPixel(d.dc, 3, 0), RGB(200, 0, 0));
    SelectObject(mem, old);
    DeleteObject(tmp);
    DeleteDC(mem);
}

TEST(Blit, ReductionKeepsThinLinesByStretchMode) {
    // One black pixel in eight white ones, reduced to two pixels.
    struct {
        BITMAPINFOHEADER h;
        RGBQUAD c[2];
    } bmi{{sizeof(BITMAPINFOHEADER), 8, 1, 1, 1, BI_RGB, 0, 0, 0, 0, 0}, {{0, 0, 0, 0}, {255, 255, 255, 0}}};
    uint8_t bits[4] = {0xEF, 0, 0, 0};  // pixel 3 is black
    struct {
        int mode;
        COLORREF left;
    } cases[] = {{BLACKONWHITE, 0}, {HALFTONE, RGB(191, 191, 191)}, {COLORONCOLOR, RGB(255, 255, 255)}};
    for (auto& c : cases) {
        Dib d(2, 1, 24);
        EXPECT_EQ(GetStretchBltMode(d.dc), BLACKONWHITE) << "the default";
        SetStretchBltMode(d.dc, c.mode);
        StretchDIBits(d.dc, 0, 0, 2, 1, 0, 0, 8, 1, bits, reinterpret_cast<BITMAPINFO*>(&bmi), DIB_RGB_COLORS, SRCCOPY);
        EXPECT_EQ(GetPixel(d.dc, 0, 0), c.left) << "mode " << c.mode;
        EXPECT_EQ(GetPixel(d.dc, 1, 0), RGB(255, 255, 255));
    }
}

// A 1-bit picture of two colours reduced with HALFTONE: copied (SRCCOPY) it
// gives each pixel what ANDing it onto white gives, over scales, mirrored,
// from a part, through a clip, onto 24 and 32 bits, and from a mono bitmap
// whose colours are the DC's text and background.
TEST(Blit, HalftoneReductionOfAOneBitPictureCopiesWhatItCombines) {
    constexpr int kW = 97, kH = 71;
    struct {
        BITMAPINFOHEADER h;
        RGBQUAD c[2];
    } bmi{{sizeof(BITMAPINFOHEADER), kW, kH, 1, 1, BI_RGB, 0, 0, 0, 2, 0}, {{200, 40, 10, 0}, {0, 180, 250, 0}}};
    const int stride = ((kW + 31) / 32) * 4;
    std::vector<uint8_t> bits(size_t(stride) * kH);
    std::mt19937 rng(3);
    for (auto& b : bits) b = static_cast<uint8_t>(rng());
    // The same rows top-down and word-aligned for a mono bitmap.
    const int ddbStride = ((kW + 15) / 16) * 2;
    std::vector<uint8_t> ddb(size_t(ddbStride) * kH);
    for (int y = 0; y < kH; ++y) std::memcpy(&ddb[size_t(y) * ddbStride], &bits[size_t(kH - 1 - y) * stride], size_t(ddbStride));
    struct Case {
        const char* what;
        int x, y, cx, cy, sx, sy, scx, scy;
        int bpp;
        bool clipped, mono;
    };
    const Case cases[] = {
        {"four to three", 0, 0, 72, 53, 0, 0, kW, kH, 24, false, false},
        {"three to one", 2, 1, 32, 23, 0, 0, kW, kH, 24, false, false},
        {"seven to five mirrored", 69, 50, -69, -50, 0, 0, kW, kH, 32, false, false},
        {"a part shrunk across, stretched down", 3, 4, 40, 60, 13, 9, 77, 30, 24, false, false},
        {"through a clip", 0, 0, 72, 53, 5, 3, 90, 66, 32, true, false},
        {"from a mono bitmap", 1, 2, 50, 40, 0, 0, kW, kH, 24, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Dib copied(80, 70, c.bpp), anded(80, 70, c.bpp);
        RECT all{0, 0, 80, 70};
        HBITMAP mono = c.mono ? CreateBitmap(kW, kH, 1, 1, ddb.data()) : nullptr;
        HDC mem = c.mono ? CreateCompatibleDC(nullptr) : nullptr;
        HBITMAP oldMono = c.mono ? SelectObject(mem, mono) : nullptr;
        for (Dib* d : {&copied, &anded}) {
            FillRect(d->dc, &all, reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
            SetStretchBltMode(d->dc, HALFTONE);
            SetTextColor(d->dc, RGB(30, 90, 160));
            SetBkColor(d->dc, RGB(240, 220, 20));
            if (c.clipped) {
                HRGN a = CreateRectRgn(4, 6, 30, 40), b = CreateRectRgn(20, 30, 66, 52);
                CombineRgn(a, a, b, RGN_OR);
                SelectClipRgn(d->dc, a);
                DeleteObject(a);
                DeleteObject(b);
            }
            const DWORD rop = d == &copied ? SRCCOPY : SRCAND;
            if (c.mono)
                StretchBlt(d->dc, c.x, c.y, c.cx, c.cy, mem, c.sx, c.sy, c.scx, c.scy, rop);
            else
                StretchDIBits(d->dc, c.x, c.y, c.cx, c.cy, c.sx, kH - c.sy - c.scy, c.scx, c.scy, bits.data(),
                              reinterpret_cast<BITMAPINFO*>(&bmi), DIB_RGB_COLORS, rop);
            SelectClipRgn(d->dc, nullptr);  // the pixels outside it read back too
        }
        int differ = 0, grey = 0;
        for (int y = 0; y < 70; ++y)
            for (int x = 0; x < 80; ++x) {
                const COLORREF a = GetPixel(copied.dc, x, y), b = GetPixel(anded.dc, x, y);
                differ += a != b;
                grey += a != RGB(255, 255, 255) && a != RGB(10, 40, 200) && a != RGB(250, 180, 0);
            }
        EXPECT_EQ(differ, 0);
        EXPECT_GT(grey, 100) << "the reduction mixes the two colours";
        if (c.mono) {
            SelectObject(mem, oldMono);
            DeleteDC(mem);
            DeleteObject(mono);
        }
    }
}

std::string Picture(HDC dc, int w, int h) {
    std::string s;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            COLORREF c = GetPixel(dc, x, y);
            s += c == 0 ? '#' : (c == 0xFFFFFF ? '.' : 'o');
        }
        s += '\n';
    }
    return s;
}

TEST(Geometry, PixelConventionsOfLinesAndRectangles) {
    Dib d(7, 6, 24);
    RECT all{0, 0, 7, 6};
    FillRect(d.dc, &all, reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    HBRUSH grey = CreateSolidBrush(RGB(128, 128, 128));
    SelectObject(d.dc, grey);
    Rectangle(d.dc, 0, 0, 4, 4);  // outline on 0..3, inside 1..2
    MoveToEx(d.dc, 4, 5, nullptr);
    LineTo(d.dc, 7, 5);  // the end point stays out
    SelectObject(d.dc, reinterpret_cast<HPEN>(GetStockObject(NULL_PEN)));
    Rectangle(d.dc, 4, 0, 7, 3);  // without a pen: one pixel short, 4..5 x 0..1
    EXPECT_EQ(Picture(d.dc, 7, 6),
              "####oo.\n"
              "#oo#oo.\n"
              "#oo#...\n"
              "####...\n"
              ".......\n"
              "....###\n");
    SelectObject(d.dc, reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    DeleteObject(grey);
}

TEST(Geometry, DashedCosmeticPenFollowsItsPattern) {
    Dib d(40, 1, 24);
    RECT all{0, 0, 40, 1};
    FillRect(d.dc, &all, reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    HPEN pen = CreatePen(PS_DOT, 1, 0);
    SelectObject(d.dc, pen);
    SetBkMode(d.dc, TRANSPARENT);
    MoveToEx(d.dc, 0, 0, nullptr);
    LineTo(d.dc, 12, 0);
    EXPECT_EQ(Picture(d.dc, 13, 1), "###...###....\n");
    SelectObject(d.dc, reinterpret_cast<HPEN>(GetStockObject(BLACK_PEN)));
    DeleteObject(pen);
}

// A geometric user style holds up to 100 dash and gap lengths, which it
// draws in the pen's width; more are refused.
TEST(Geometry, UserStylePensOfUpToAHundredEntries) {
    LOGBRUSH blue{BS_SOLID, RGB(0, 0, 255), 0};
    std::vector<DWORD> many(kMaxPenStyleEntries, 4);
    many[0] = 6;
    HPEN most = ExtCreatePen(PS_GEOMETRIC | PS_USERSTYLE | PS_ENDCAP_FLAT, 3, &blue, kMaxPenStyleEntries, many.data());
    ASSERT_NE(most, nullptr);
    many.push_back(4);
    EXPECT_EQ(ExtCreatePen(PS_GEOMETRIC | PS_USERSTYLE, 3, &blue, kMaxPenStyleEntries + 1, many.data()), nullptr);
    Dib d(40, 5, 24);
    RECT all{0, 0, 40, 5};
    FillRect(d.dc, &all, reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    SelectObject(d.dc, most);
    MoveToEx(d.dc, 0, 2, nullptr);
    LineTo(d.dc, 40, 2);
    std::string row;
    int rows = 0;
    for (int y = 0; y < 5; ++y) {
        std::string r;
        for (int x = 0; x < 30; ++x) r += GetPixel(d.dc, x, y) == RGB(0, 0, 255) ? '#' : '.';
        if (r.find('#') != std::string::npos) {
            ++rows;
            row = r;
        }
    }
    EXPECT_EQ(rows, 3) << "three pixels wide";
    EXPECT_EQ(row, "######....####....####....####");
    SelectObject(d.dc, reinterpret_cast<HPEN>(GetStockObject(BLACK_PEN)));
    DeleteObject(most);
}

TEST(Clip, IntersectAndRegionKeepOutsidePixels) {
    Dib d(10, 10, 24);
    RECT all{0, 0, 10, 10};
    FillRect(d.dc, &all, reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    CRgn rgn;
    ASSERT_TRUE(rgn.CreateRectRgn(2, 2, 8, 8));
    EXPECT_EQ(SelectClipRgn(d.dc, rgn), SIMPLEREGION);
    EXPECT_EQ(IntersectClipRect(d.dc, 0, 0, 5, 10), SIMPLEREGION);
    FillRect(d.dc, &all, reinterpret_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    RECT box;
    GetClipBox(d.dc, &box);
    EXPECT_EQ(box.left, 2);
    EXPECT_EQ(box.right, 5);
    EXPECT_EQ(GetPixel(d.dc, 2, 2), 0u);
    EXPECT_EQ(GetPixel(d.dc, 4, 7), 0u);
    SelectClipRgn(d.dc, nullptr);
    EXPECT_EQ(GetPixel(d.dc, 5, 5), 0xFFFFFFu);
    EXPECT_EQ(GetPixel(d.dc, 1, 1), 0xFFFFFFu);
    EXPECT_EQ(GetPixel(d.dc, 3, 8), 0xFFFFFFu);
}

TEST(State, SaveAndRestoreBringBackPenColoursAndMapping) {
    Dib d(4, 4, 24);
    HPEN red = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    int level = SaveDC(d.dc);
    EXPECT_EQ(level, 1);
    HPEN before = SelectObject(d.dc, red);
    SetTextColor(d.dc, RGB(1, 2, 3));
    SetViewportOrgEx(d.dc, 2, 2, nullptr);
    SaveDC(d.dc);
    SetTextColor(d.dc, RGB(4, 5, 6));
    EXPECT_TRUE(RestoreDC(d.dc, -1));
    EXPECT_EQ(GetTextColor(d.dc), RGB(1, 2, 3));
    EXPECT_TRUE(RestoreDC(d.dc, level));
    EXPECT_EQ(GetTextColor(d.dc), 0u);
    EXPECT_EQ(GetCurrentObject(d.dc, OBJ_PEN), reinterpret_cast<HGDIOBJ>(before));
    POINT p{0, 0};
    LPtoDP(d.dc, &p, 1);
    EXPECT_EQ(p.x, 0);
    EXPECT_FALSE(RestoreDC(d.dc, 1)) << "nothing saved any more";
    DeleteObject(red);
}

TEST(State, WorldTransformNeedsAdvancedModeAndMapsPoints) {
    Dib d(4, 4, 24);
    XFORM turn{0, 1, -1, 0, 100, 0};  // a quarter turn, then 100 to the right
    EXPECT_FALSE(SetWorldTransform(d.dc, &turn));
    SetGraphicsMode(d.dc, GM_ADVANCED);
    EXPECT_TRUE(SetWorldTransform(d.dc, &turn));
    POINT p{10, 0};
    LPtoDP(d.dc, &p, 1);
    EXPECT_EQ(p.x, 100);
    EXPECT_EQ(p.y, 10);
    XFORM singular{0, 0, 0, 0, 0, 0};
    EXPECT_FALSE(SetWorldTransform(d.dc, &singular));
    EXPECT_EQ(SetGraphicsMode(d.dc, GM_COMPATIBLE), 0) << "only with the identity transform";
    ModifyWorldTransform(d.dc, nullptr, MWT_IDENTITY);
    EXPECT_EQ(SetGraphicsMode(d.dc, GM_COMPATIBLE), GM_ADVANCED);
}

TEST(State, AnisotropicMappingScalesAndMovesTheOrigin) {
    Dib d(4, 4, 24);
    SetMapMode(d.dc, MM_ANISOTROPIC);
    SetWindowExtEx(d.dc, 1000, 1000, nullptr);
    SetViewportExtEx(d.dc, 100, -100, nullptr);
    SetViewportOrgEx(d.dc, 0, 100, nullptr);
    POINT p{500, 250};
    LPtoDP(d.dc, &p, 1);
    EXPECT_EQ(p.x, 50);
    EXPECT_EQ(p.y, 75);
    DPtoLP(d.dc, &p, 1);
    EXPECT_EQ(p.x, 500);
    EXPECT_EQ(p.y, 250);
}

TEST(Bitmaps, DibSectionBitsAreBottomUpAndRoundTripThroughGetDIBits) {
    Dib d(3, 2, 8);
    SetPixel(d.dc, 0, 0, RGB(0x10 ^ 0x5A, 0xEF, 0x10));  // colour-table entry 0x10
    EXPECT_EQ(d.bits[4 + 0], 0x10) << "top row is the last row in memory";
    struct {
        BITMAPINFOHEADER h;
        RGBQUAD c[256];
    } info{};
    info.h.biSize = sizeof(BITMAPINFOHEADER);
    info.h.biBitCount = 8;
    uint8_t out[8] = {};
    EXPECT_EQ(GetDIBits(d.dc, d.bmp, 0, 2, out, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS), 2);
    EXPECT_EQ(out[4], 0x10);
    EXPECT_EQ(info.c[0x10].rgbBlue, 0x10);
    // Into a 24-bit bitmap through the colour table.
    HBITMAP b24 = CreateBitmap(3, 2, 1, 24, nullptr);
    EXPECT_EQ(SetDIBits(nullptr, b24, 0, 2, out, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS), 2);
    HDC m = CreateCompatibleDC(nullptr);
    HBITMAP old = SelectObject(m, b24);
    EXPECT_EQ(GetPixel(m, 0, 0), RGB(0x10 ^ 0x5A, 0xEF, 0x10));
    SelectObject(m, old);
    DeleteDC(m);
    DeleteObject(b24);
}

TEST(Bitmaps, RawBitsHaveWordAlignedRowsFromTheTop) {
    HBITMAP b = CreateBitmap(3, 2, 1, 8, nullptr);
    const uint8_t in[8] = {1, 2, 3, 0, 4, 5, 6, 0};
    EXPECT_EQ(SetBitmapBits(b, sizeof in, in), 8);
    HDC m = CreateCompatibleDC(nullptr);
    HBITMAP old = SelectObject(m, b);
    RGBQUAD c[8];
    GetDIBColorTable(m, 0, 8, c);
    EXPECT_EQ(GetPixel(m, 0, 1), RGB(c[4].rgbRed, c[4].rgbGreen, c[4].rgbBlue));
    uint8_t out[8] = {};
    EXPECT_EQ(GetBitmapBits(b, sizeof out, out), 8);
    EXPECT_EQ(out[5], 5);
    EXPECT_EQ(SetBitmapBits(b, 3, in), 0) << "not even one row";
    SelectObject(m, old);
    DeleteDC(m);
    DeleteObject(b);
}

TEST(Bitmaps, ABitmapLivesInOneDcAtATimeAndRefusedSizes) {
    HBITMAP b = CreateBitmap(4, 4, 1, 32, nullptr);
    HDC a = CreateCompatibleDC(nullptr), c = CreateCompatibleDC(nullptr);
    HBITMAP old = SelectObject(a, b);
    EXPECT_NE(old, nullptr);
    EXPECT_EQ(SelectObject(c, b), nullptr);
    SelectObject(a, old);
    EXPECT_NE(SelectObject(c, b), nullptr);
    DeleteDC(a);
    DeleteDC(c);
    DeleteObject(b);
    EXPECT_EQ(CreateBitmap(0, 4, 1, 32, nullptr), nullptr);
    EXPECT_EQ(CreateBitmap(4, 4, 1, 7, nullptr), nullptr);
    EXPECT_EQ(CreateBitmap(1 << 21, 1, 1, 1, nullptr), nullptr);
}

TEST(Stock, StockObjectsSurviveDeleteObject) {
    HGDIOBJ pen = GetStockObject(BLACK_PEN);
    DeleteObject(pen);
    LOGPEN lp{};
    EXPECT_EQ(GetObject(pen, sizeof lp, &lp), static_cast<int>(sizeof lp));
    EXPECT_EQ(lp.lopnColor, 0u);
}

class Text : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(AddFontResourceEx(kPinnedFont, FR_PRIVATE, nullptr), 1); }
    static HFONT Font(const char* face, int height, int weight = FW_NORMAL, int escapement = 0) {
        LOGFONT lf{};
        lf.lfHeight = height;
        lf.lfWeight = weight;
        lf.lfEscapement = escapement;
        std::snprintf(lf.lfFaceName, LF_FACESIZE, "%s", face);
        return CreateFontIndirect(&lf);
    }
};

TEST_F(Text, ExtentsAndMetricsFollowTheHeight) {
    Dib d(8, 8, 24);
    HFONT f = Font("DejaVu Sans", -20);
    SelectObject(d.dc, f);
    TEXTMETRIC tm{};
    ASSERT_TRUE(GetTextMetrics(d.dc, &tm));
    EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
    EXPECT_NEAR(tm.tmHeight, 23, 1);  // DejaVu Sans: ascent + descent = 1.164 em
    SIZE one{}, two{};
    GetTextExtentPoint32(d.dc, "Hello", 5, &one);
    GetTextExtentPoint32(d.dc, "HelloHello", 10, &two);
    EXPECT_GT(one.cx, 40);
    EXPECT_NEAR(two.cx, 2 * one.cx, 1);
    EXPECT_EQ(one.cy, tm.tmHeight);
    // A positive height is the cell height.
    HFONT cell = Font("DejaVu Sans", 23);
    SelectObject(d.dc, cell);
    GetTextMetrics(d.dc, &tm);
    EXPECT_NEAR(tm.tmHeight, 23, 1);
    SelectObject(d.dc, reinterpret_cast<HFONT>(GetStockObject(SYSTEM_FONT)));
    DeleteObject(f);
    DeleteObject(cell);
}

TEST_F(Text, ArialIsMatchedToAMetricCompatibleFace) {
    Dib d(8, 8, 24);
    HFONT arial = Font("Arial", -40), liberation = Font("Liberation Sans", -40);
    SIZE a{}, l{};
    SelectObject(d.dc, arial);
    GetTextExtentPoint32(d.dc, "Drawing 1234", 12, &a);
    SelectObject(d.dc, liberation);
    GetTextExtentPoint32(d.dc, "Drawing 1234", 12, &l);
    EXPECT_EQ(a.cx, l.cx);
    SelectObject(d.dc, reinterpret_cast<HFONT>(GetStockObject(SYSTEM_FONT)));
    DeleteObject(arial);
    DeleteObject(liberation);
}

TEST_F(Text, TextIsDrawnInTheTextColourInsideItsCell) {
    Dib d(120, 40, 24);
    RECT all{0, 0, 120, 40};
    FillRect(d.dc, &all, reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    HFONT f = Font("DejaVu Sans", -20, FW_BOLD);
    SelectObject(d.dc, f);
    SetTextColor(d.dc, RGB(0, 0, 255));
    SetBkMode(d.dc, TRANSPARENT);
    SetROP2(d.dc, R2_XORPEN);  // text ignores the pen mode
    TextOut(d.dc, 10, 5, "Ww", 2);
    SIZE s{};
    GetTextExtentPoint32(d.dc, "Ww", 2, &s);
    int blue = 0, outside = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 120; ++x) {
            COLORREF c = GetPixel(d.dc, x, y);
            if (c == RGB(0, 0, 255)) {
                ++blue;
                if (x < 9 || x > 10 + s.cx + 1 || y < 5 || y > 5 + s.cy) ++outside;
            } else {
                EXPECT_EQ(c, 0xFFFFFFu) << "no blended pixels";
            }
        }
    EXPECT_GT(blue, 60);
    EXPECT_EQ(outside, 0);
    SelectObject(d.dc, reinterpret_cast<HFONT>(GetStockObject(SYSTEM_FONT)));
    DeleteObject(f);
}

TEST_F(Text, DrawTextCalcRectAndAlignment) {
    Dib d(200, 100, 24);
    HFONT f = Font("DejaVu Sans", -12);
    SelectObject(d.dc, f);
    TEXTMETRIC tm{};
    GetTextMetrics(d.dc, &tm);
    RECT r{0, 0, 60, 0};
    int h = DrawText(d.dc, "one two three four", -1, &r, DT_CALCRECT | DT_WORDBREAK);
    EXPECT_GE(h, 2 * tm.tmHeight) << "wrapped into several lines";
    EXPECT_EQ(r.bottom, h);
    RECT single{0, 0, 10, 0};
    DrawText(d.dc, "a&&b", -1, &single, DT_CALCRECT | DT_SINGLELINE);
    SIZE ab{};
    GetTextExtentPoint32(d.dc, "a&b", 3, &ab);
    EXPECT_EQ(single.right, ab.cx) << "&& shows one ampersand";
    EXPECT_EQ(single.bottom, tm.tmHeight);
    // Right-aligned, vertically centred: ink ends near the right edge.
    RECT all{0, 0, 200, 100};
    FillRect(d.dc, &all, reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    SetBkMode(d.dc, TRANSPARENT);
    RECT box{0, 0, 200, 100};
    DrawText(d.dc, "IIII", -1, &box, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
    int minX = 200, minY = 100, maxY = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x)
            if (GetPixel(d.dc, x, y) == 0) {
                minX = std::min(minX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
    EXPECT_GT(minX, 150);
    EXPECT_NEAR((minY + maxY) / 2.0, 50, 6);
    SelectObject(d.dc, reinterpret_cast<HFONT>(GetStockObject(SYSTEM_FONT)));
    DeleteObject(f);
}

// A carriage return, a line feed or both end a line alike, in the measure and
// in the drawing: each line's ink lies in its own band (a lone carriage
// return once stayed in the line and the text drew over the next one).
TEST_F(Text, EveryKindOfLineBreakEndsALine) {
    Dib d(300, 120, 24);
    HFONT f = Font("DejaVu Sans", -12);
    SelectObject(d.dc, f);
    SetBkMode(d.dc, TRANSPARENT);
    TEXTMETRIC tm{};
    GetTextMetrics(d.dc, &tm);
    for (const char* text : {"IIII\rIIII", "IIII\nIIII", "IIII\r\nIIII"}) {
        RECT r{0, 0, 300, 0};
        EXPECT_EQ(DrawText(d.dc, text, -1, &r, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX), 2 * tm.tmHeight) << text;
        RECT all{0, 0, 300, 120};
        FillRect(d.dc, &all, reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        DrawText(d.dc, text, -1, &all, DT_WORDBREAK | DT_NOPREFIX);
        int rowsWithInk = 0, maxX = 0;
        for (int y = 0; y < 120; ++y) {
            bool ink = false;
            for (int x = 0; x < 300; ++x)
                if (GetPixel(d.dc, x, y) == 0) {
                    ink = true;
                    maxX = std::max(maxX, x);
                }
            rowsWithInk += ink;
        }
        EXPECT_GT(rowsWithInk, tm.tmAscent) << text << ": two lines of ink";
        SIZE one{};
        GetTextExtentPoint32(d.dc, "IIII", 4, &one);
        EXPECT_LE(maxX, one.cx + 1) << text << ": no line is longer than IIII";
    }
    SelectObject(d.dc, reinterpret_cast<HFONT>(GetStockObject(SYSTEM_FONT)));
    DeleteObject(f);
}

// A line too wide for its box is drawn shortened: the end ellipsis keeps its
// start, the path ellipsis its last path component. The box is as wide as the
// expected text, so the same pixels as drawing that text show it was chosen.
TEST_F(Text, EllipsesShortenALineToItsBox) {
    struct Case {
        const char* text;
        UINT format;
        const char* shown;
    } cases[] = {
        {"Layer descriptions", DT_END_ELLIPSIS, "Layer des..."},
        {"C:\\drawings\\plans\\house.lst", DT_PATH_ELLIPSIS, "C:\\drawi...\\house.lst"},
        {"/home/user/plans/house.lst", DT_PATH_ELLIPSIS, "/home/us.../house.lst"},
        {"/a/very_long_component.lst", DT_PATH_ELLIPSIS, ".../very_lo..."},
        {"no path at all here", DT_PATH_ELLIPSIS, "no path a..."},
        {"short", DT_END_ELLIPSIS | DT_PATH_ELLIPSIS, "short"},
    };
    HFONT f = Font("DejaVu Sans", -12);
    for (const Case& c : cases) {
        Dib got(300, 20, 24), want(300, 20, 24);
        SIZE s{};
        SelectObject(want.dc, f);
        GetTextExtentPoint32(want.dc, c.shown, static_cast<int>(std::strlen(c.shown)), &s);
        // The plain text fits the box only when it is the one shown.
        RECT box{0, 0, s.cx + (std::strcmp(c.text, c.shown) == 0 ? 0 : 1), 20};
        for (Dib* d : {&got, &want}) {
            RECT all{0, 0, 300, 20};
            FillRect(d->dc, &all, reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
            SelectObject(d->dc, f);
            SetBkMode(d->dc, TRANSPARENT);
        }
        DrawText(got.dc, c.text, -1, &box, c.format | DT_SINGLELINE | DT_NOPREFIX);
        RECT wide{0, 0, 300, 20};
        DrawText(want.dc, c.shown, -1, &wide, DT_SINGLELINE | DT_NOPREFIX);
        EXPECT_EQ(got.Bytes(), want.Bytes()) << c.text << " should show " << c.shown;
        for (Dib* d : {&got, &want}) SelectObject(d->dc, reinterpret_cast<HFONT>(GetStockObject(SYSTEM_FONT)));
    }
    DeleteObject(f);
}

TEST_F(Text, EscapementTurnsTheTextCounterClockwise) {
    Dib d(100, 100, 24);
    RECT all{0, 0, 100, 100};
    FillRect(d.dc, &all, reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    HFONT f = Font("DejaVu Sans", -16, FW_NORMAL, 900);
    SelectObject(d.dc, f);
    SetBkMode(d.dc, TRANSPARENT);
    SetTextAlign(d.dc, TA_BASELINE | TA_LEFT);
    TextOut(d.dc, 50, 90, "HHHHH", 5);
    int minY = 100, maxX = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            if (GetPixel(d.dc, x, y) == 0) {
                minY = std::min(minY, y);
                maxX = std::max(maxX, x);
            }
    EXPECT_LT(minY, 50) << "the text runs upwards";
    EXPECT_LE(maxX, 51) << "glyphs stand left of the baseline";
    SelectObject(d.dc, reinterpret_cast<HFONT>(GetStockObject(SYSTEM_FONT)));
    DeleteObject(f);
}

TEST_F(Text, MeasuredAndDrawnOnTwoThreadsAtOnce) {
    // A render thread draws into its own bitmap while the user-interface
    // thread measures text.
    auto work = [](LONG* width) {
        Dib d(64, 32, 32);
        HFONT f = Font("DejaVu Sans", -14);
        SelectObject(d.dc, f);
        for (int i = 0; i < 50; ++i) {
            SIZE s{};
            GetTextExtentPoint32(d.dc, "Thread", 6, &s);
            TextOut(d.dc, 0, 0, "Thread", 6);
            *width = s.cx;
        }
        SelectObject(d.dc, reinterpret_cast<HFONT>(GetStockObject(SYSTEM_FONT)));
        DeleteObject(f);
    };
    LONG a = 0, b = 0;
    std::thread t(work, &a);
    work(&b);
    t.join();
    EXPECT_GT(a, 0);
    EXPECT_EQ(a, b);
}

TEST(Caps, MemoryAndPrintDevices) {
    Dib d(30, 20, 8);
    EXPECT_EQ(GetDeviceCaps(d.dc, HORZRES), 30);
    EXPECT_EQ(GetDeviceCaps(d.dc, BITSPIXEL), 8);
    EXPECT_FALSE(IsPrintingDC(d.dc));
    RECT margins{500, 500, 500, 500};
    HDC p = CreatePrintDC(PrintTarget::Pdf, 21000, 29700, 300, &margins);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(IsPrintingDC(p));
    EXPECT_EQ(GetDeviceCaps(p, PHYSICALWIDTH), 2480);
    EXPECT_EQ(GetDeviceCaps(p, PHYSICALHEIGHT), 3508);
    EXPECT_EQ(GetDeviceCaps(p, PHYSICALOFFSETX), 59);
    EXPECT_EQ(GetDeviceCaps(p, HORZRES), 2480 - 118);
    EXPECT_EQ(GetDeviceCaps(p, LOGPIXELSX), 300);
    EXPECT_EQ(GetDeviceCaps(p, TECHNOLOGY), DT_RASPRINTER);
    DeleteDC(p);
    SetPrintPreviewDC(d.dc, TRUE);
    EXPECT_TRUE(IsPrintingDC(d.dc));
    EXPECT_TRUE(IsPrintPreviewDC(d.dc));
}

TEST(Print, FilesAppearOnlyWhenTheDocumentEnds) {
    auto dir = std::filesystem::temp_directory_path() / ("mvgdi_print_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    struct {
        PrintTarget t;
        const char* name;
        const char* magic;
    } targets[] = {{PrintTarget::Pdf, "out.pdf", "%PDF"}, {PrintTarget::PostScript, "out.ps", "%!PS"},
                   {PrintTarget::Svg, "out.svg", "<?xml"}};
    for (auto& t : targets) {
        std::string path = (dir / t.name).string();
        HDC p = CreatePrintDC(t.t, 21000, 29700, 300);
        DOCINFO di{sizeof(DOCINFO), "test", path.c_str(), nullptr, 0};
        ASSERT_EQ(StartDoc(p, &di), 1);
        ASSERT_EQ(StartPage(p), 1);
        Rectangle(p, 100, 100, 1000, 800);
        TextOut(p, 200, 200, "Print", 5);
        EXPECT_FALSE(std::filesystem::exists(path));
        EXPECT_EQ(EndPage(p), 1);
        EXPECT_EQ(EndDoc(p), 1);
        DeleteDC(p);
        std::ifstream in(path, std::ios::binary);
        std::string head(5, '\0');
        in.read(head.data(), 5);
        EXPECT_EQ(head.substr(0, std::strlen(t.magic)), t.magic) << t.name;
    }
    // An aborted document leaves nothing behind.
    std::string path = (dir / "aborted.pdf").string();
    HDC p = CreatePrintDC(PrintTarget::Pdf, 21000, 29700, 300);
    DOCINFO di{sizeof(DOCINFO), "test", path.c_str(), nullptr, 0};
    StartDoc(p, &di);
    AbortDoc(p);
    DeleteDC(p);
    size_t files = 0;
    for (auto& e : std::filesystem::directory_iterator(dir)) {
        (void)e;
        ++files;
    }
    EXPECT_EQ(files, 3u);
    std::filesystem::remove_all(dir);
}

TEST(Wrappers, SelectObjectHandsBackThePreviousWrapper) {
    CDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    CBitmap bmp;
    ASSERT_TRUE(bmp.CreateBitmap(8, 8, 1, 24, nullptr));
    CBitmap* oldBmp = dc.SelectObject(&bmp);
    ASSERT_NE(oldBmp, nullptr);
    CPen red(PS_SOLID, 1, RGB(255, 0, 0)), blue(PS_SOLID, 1, RGB(0, 0, 255));
    CPen* stock = dc.SelectObject(&red);
    EXPECT_EQ(dc.SelectObject(&blue), &red);
    EXPECT_EQ(dc.SelectObject(stock), &blue);
    dc.FillSolidRect(0, 0, 8, 8, RGB(10, 20, 30));
    EXPECT_EQ(dc.GetPixel(7, 7), RGB(10, 20, 30));
    CRect r(1, 1, 3, 3);
    dc.SelectObject(&red);
    dc.Rectangle(r);
    EXPECT_EQ(dc.GetPixel(1, 1), RGB(255, 0, 0));
    dc.SelectObject(stock);
    dc.SelectObject(oldBmp);
}

// A solid round pen strokes the points within half its width of the line:
// the same stroke on a 1-bit and a 32-bit bitmap, across and past the ends.
TEST(WidePens, SolidRoundPenStrokesWithinHalfItsWidth) {
    for (int bpp : {1, 32}) {
        CDC dc;
        dc.CreateCompatibleDC(nullptr);
        CBitmap bmp;
        bmp.CreateBitmap(100, 60, 1, bpp, nullptr);
        CBitmap* oldBmp = dc.SelectObject(&bmp);
        dc.FillSolidRect(0, 0, 100, 60, RGB(255, 255, 255));
        CPen pen(PS_SOLID, 9, RGB(0, 0, 0));
        CPen* oldPen = dc.SelectObject(&pen);
        dc.MoveTo(20, 30);
        dc.LineTo(80, 30);
        dc.MoveTo(20, 50);
        dc.LineTo(21, 51);
        auto ink = [&](int x, int y) { return dc.GetPixel(x, y) == RGB(0, 0, 0); };
        int rows = 0;
        for (int y = 0; y < 45; ++y) rows += ink(50, y);
        EXPECT_EQ(rows, 9) << bpp << " bits";
        EXPECT_TRUE(ink(50, 26) && ink(50, 34) && !ink(50, 25) && !ink(50, 35)) << bpp;
        // Round ends: 4 pixels past each end on the line, not at the corners.
        EXPECT_TRUE(ink(16, 30) && ink(84, 30)) << bpp;
        EXPECT_FALSE(ink(15, 30) || ink(85, 30)) << bpp;
        EXPECT_FALSE(ink(16, 26) || ink(84, 34)) << bpp;
        // A dot-long segment is a disc.
        EXPECT_TRUE(ink(20, 46) && ink(17, 50) && !ink(16, 46)) << bpp;
        dc.SelectObject(oldPen);
        dc.SelectObject(oldBmp);
    }
}

}  // namespace

namespace {

// A binary PPM as pdftoppm writes it: width, height and RGB bytes.
struct Ppm {
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;
    COLORREF At(int x, int y) const {
        const size_t i = 3 * (static_cast<size_t>(y) * w + x);
        return RGB(rgb[i], rgb[i + 1], rgb[i + 2]);
    }
};
bool ReadPpm(const std::string& path, Ppm& out) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxval = 0;
    in >> magic >> out.w >> out.h >> maxval;
    in.get();
    if (magic != "P6" || out.w <= 0 || out.h <= 0 || maxval != 255) return false;
    out.rgb.resize(3 * static_cast<size_t>(out.w) * out.h);
    return static_cast<bool>(in.read(reinterpret_cast<char*>(out.rgb.data()), static_cast<std::streamsize>(out.rgb.size())));
}

}  // namespace

// A part of a bitmap of every depth copied 1:1 onto a printed page lands with
// its own pixels at the place asked (pdftoppm reads the page back at the
// page's resolution): the copy takes the part, not the bitmap from its corner.
TEST(Print, APartOfABitmapOfEveryDepthLandsWithItsPixels) {
    auto dir = std::filesystem::temp_directory_path() / ("mvgdi_part_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    for (int depth : {1, 4, 8, 24, 32}) {
        SCOPED_TRACE(depth);
        constexpr int kW = 120, kH = 90, kSx = 37, kSy = 21, kCx = 50, kCy = 40, kDx = 100, kDy = 80;
        std::vector<unsigned char> info(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD));
        auto* bmi = reinterpret_cast<BITMAPINFO*>(info.data());
        bmi->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bmi->bmiHeader.biWidth = kW;
        bmi->bmiHeader.biHeight = -kH;
        bmi->bmiHeader.biPlanes = 1;
        bmi->bmiHeader.biBitCount = static_cast<WORD>(depth);
        if (depth <= 8)
            for (int i = 0; i < (1 << depth); ++i) {
                const int v = depth == 1 ? i * 255 : i * 255 / ((1 << depth) - 1);
                bmi->bmiColors[i] = RGBQUAD{static_cast<BYTE>(v), static_cast<BYTE>(255 - v), static_cast<BYTE>((v * 7) & 255), 0};
            }
        // The colour each pixel is meant to have: blocks of 8 x 8 pixels, so
        // that the page's resampling keeps the middle of each block.
        auto index = [&](int x, int y) {
            const int bx = x / 8, by = y / 8;
            return depth == 1 ? ((bx + by) & 1) : depth == 4 ? ((bx + 3 * by) & 15) : ((bx * 11 + by * 37) & 255);
        };
        auto expected = [&](int x, int y) -> COLORREF {
            if (depth > 8) return RGB((x / 8 * 40) & 255, (y / 8 * 70) & 255, ((x / 8 + y / 8) * 30) & 255);
            const int n = index(x, y);
            const RGBQUAD q = bmi->bmiColors[n];
            return RGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
        };
        void* bits = nullptr;
        HBITMAP bmp = CreateDIBSection(nullptr, bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
        ASSERT_NE(bmp, nullptr);
        HDC mem = CreateCompatibleDC(nullptr);
        auto old = SelectObject(mem, bmp);
        if (depth > 8) {
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x) SetPixel(mem, x, y, expected(x, y));
        } else {
            const int stride = ((kW * depth + 31) / 32) * 4;
            auto* row0 = static_cast<unsigned char*>(bits);
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x) {
                    const int n = index(x, y);
                    unsigned char* b = row0 + static_cast<size_t>(y) * stride;
                    if (depth == 8) b[x] = static_cast<unsigned char>(n);
                    else if (depth == 4) b[x / 2] = static_cast<unsigned char>(x & 1 ? (b[x / 2] & 0xF0) | n : (b[x / 2] & 0x0F) | (n << 4));
                    else if (n) b[x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
                    else b[x / 8] &= static_cast<unsigned char>(~(0x80 >> (x % 8)));
                }
        }
        const std::string path = (dir / ("part" + std::to_string(depth) + ".pdf")).string();
        HDC p = CreatePrintDC(PrintTarget::Pdf, 21000, 29700, 300);
        DOCINFO di{sizeof(DOCINFO), "part", path.c_str(), nullptr, 0};
        ASSERT_EQ(StartDoc(p, &di), 1);
        ASSERT_EQ(StartPage(p), 1);
        ASSERT_TRUE(StretchBlt(p, kDx, kDy, kCx, kCy, mem, kSx, kSy, kCx, kCy, SRCCOPY));
        EndPage(p);
        EndDoc(p);
        DeleteDC(p);
        SelectObject(mem, old);
        DeleteDC(mem);
        DeleteObject(bmp);
        const std::string out = (dir / ("part" + std::to_string(depth))).string();
        ASSERT_EQ(std::system(("pdftoppm -r 300 -aa no -aaVector no -singlefile '" + path + "' '" + out + "'").c_str()), 0);
        Ppm page;
        ASSERT_TRUE(ReadPpm(out + ".ppm", page));
        // The middle of every block of the part holds the part's own colour.
        int wrong = 0, checked = 0;
        for (int y = 0; y < kCy; ++y)
            for (int x = 0; x < kCx; ++x) {
                if ((kSx + x) % 8 != 4 || (kSy + y) % 8 != 4) continue;
                const COLORREF got = page.At(kDx + x, kDy + y), want = expected(kSx + x, kSy + y);
                ++checked;
                wrong += std::abs(GetRValue(got) - GetRValue(want)) > 6 || std::abs(GetGValue(got) - GetGValue(want)) > 6 ||
                         std::abs(GetBValue(got) - GetBValue(want)) > 6;
            }
        EXPECT_GT(checked, 20);
        EXPECT_EQ(wrong, 0);
    }
    std::filesystem::remove_all(dir);
}

// A 1-bit bitmap of two colours copied and inverted onto a printed page, also
// mirrored and from a column inside a byte: each block shows its colour of the
// table, or that colour's inverse, where the copy puts it (every pixel not on
// the edge of a block is checked).
TEST(Print, AOneBitBitmapCopiedInvertedAndMirroredKeepsItsColours) {
    auto dir = std::filesystem::temp_directory_path() / ("mvgdi_mono_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    constexpr int kW = 77, kH = 45, kDx = 60, kDy = 50;
    std::vector<unsigned char> info(sizeof(BITMAPINFOHEADER) + 2 * sizeof(RGBQUAD));
    auto* bmi = reinterpret_cast<BITMAPINFO*>(info.data());
    bmi->bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), kW, kH, 1, 1, BI_RGB, 0, 0, 0, 2, 0};
    bmi->bmiColors[0] = RGBQUAD{200, 40, 10, 0};  // blue 200, green 40, red 10
    bmi->bmiColors[1] = RGBQUAD{0, 180, 250, 0};
    const int stride = ((kW + 31) / 32) * 4;
    std::vector<unsigned char> bits(size_t(stride) * kH, 0);
    // Blocks of 5 x 5 across the bytes, in a pattern that is not symmetric;
    // rows bottom-up.
    auto one = [](int x, int y) { return ((x / 5) * 3 + (y / 5)) % 4 == 0 || (x / 5 == 0 && y / 5 == 0); };
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            if (one(x, y)) bits[size_t(kH - 1 - y) * stride + size_t(x / 8)] |= static_cast<unsigned char>(0x80 >> (x % 8));
    struct Case {
        const char* what;
        DWORD rop;
        bool mirrored;
        int sx;  // the first column copied
    };
    const Case cases[] = {
        {"copied", SRCCOPY, false, 0},
        {"inverted", NOTSRCCOPY, false, 0},
        {"copied mirrored", SRCCOPY, true, 0},
        {"inverted mirrored", NOTSRCCOPY, true, 0},
        {"copied from column 13", SRCCOPY, false, 13},
        {"inverted mirrored from column 29", NOTSRCCOPY, true, 29},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = (dir / "mono.pdf").string();
        HDC p = CreatePrintDC(PrintTarget::Pdf, 5000, 5000, 300);
        DOCINFO di{sizeof(DOCINFO), "mono", path.c_str(), nullptr, 0};
        ASSERT_EQ(StartDoc(p, &di), 1);
        ASSERT_EQ(StartPage(p), 1);
        const int w = kW - c.sx, dx = c.mirrored ? kDx + w : kDx, cx = c.mirrored ? -w : w;
        ASSERT_NE(StretchDIBits(p, dx, kDy, cx, kH, c.sx, 0, w, kH, bits.data(), bmi, DIB_RGB_COLORS, c.rop), 0);
        EndPage(p);
        EndDoc(p);
        DeleteDC(p);
        const std::string out = (dir / "mono").string();
        ASSERT_EQ(std::system(("pdftoppm -r 300 -aa no -aaVector no -singlefile '" + path + "' '" + out + "'").c_str()), 0);
        Ppm page;
        ASSERT_TRUE(ReadPpm(out + ".ppm", page));
        int wrong = 0, checked = 0;
        auto inside = [&](int x, int y) {
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if (one(x + dx, y + dy) != one(x, y)) return false;
            return true;
        };
        for (int y = 1; y < kH - 1; ++y)
            for (int x = c.sx + 1; x < kW - 1; ++x) {
                if (!inside(x, y)) continue;
                const RGBQUAD q = bmi->bmiColors[one(x, y) ? 1 : 0];
                COLORREF want = RGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
                if (c.rop == NOTSRCCOPY) want = RGB(255 - q.rgbRed, 255 - q.rgbGreen, 255 - q.rgbBlue);
                const int at = x - c.sx;
                const COLORREF got = page.At(c.mirrored ? kDx + w - 1 - at : kDx + at, kDy + y);
                ++checked;
                wrong += std::abs(GetRValue(got) - GetRValue(want)) > 6 || std::abs(GetGValue(got) - GetGValue(want)) > 6 ||
                         std::abs(GetBValue(got) - GetBValue(want)) > 6;
            }
        EXPECT_GE(checked, 1000);
        EXPECT_EQ(wrong, 0);
        // Outside the copy the page stays white.
        EXPECT_EQ(page.At(kDx - 3, kDy + 20), RGB(255, 255, 255));
        EXPECT_EQ(page.At(kDx + w + 2, kDy + 20), RGB(255, 255, 255));
    }
    std::filesystem::remove_all(dir);
}
