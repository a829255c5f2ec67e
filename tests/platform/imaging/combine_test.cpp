// Combining a rectangle of one page into another, against a pixel-by-pixel model.
#include <climits>

#include "tests/platform/imaging/imgtest_util.h"

namespace {

COLORREF Model(COLORREF d, COLORREF s, ImgCombineOp op) {
    // Index values keep their flag; deep values combine bitwise.
    switch (op) {
    case ImgCombineOp::Copy: return s;
    case ImgCombineOp::Or: return d | s;
    case ImgCombineOp::And: return d & s;
    case ImgCombineOp::Xor: return ((d ^ s) & 0xFFFFFF) | (d & IMG_PALETTE_INDEX);
    }
    return 0;
}

}  // namespace

TEST(ImgCombine, EveryModeMatchesThePixelModelAtUnalignedOffsets) {
    const ImgCombineOp ops[] = {ImgCombineOp::Copy, ImgCombineOp::Or, ImgCombineOp::And, ImgCombineOp::Xor};
    struct Geo {
        int dx, dy, w, h, sx, sy;
    } geos[] = {{3, 2, 29, 9, 5, 1}, {0, 0, 64, 16, 0, 0}, {7, 0, 1, 1, 0, 0}, {-5, -3, 30, 30, 2, 4}, {60, 10, 30, 30, 0, 0}};
    for (int bpp : {1, 4, 8, 24, 32}) {
        for (ImgCombineOp op : ops) {
            for (const Geo& g : geos) {
                ImgPage dst, src, before;
                MakePage(dst, 64, 16, bpp);
                MakePage(src, 41, 13, bpp);
                Scramble(dst, 1);
                Scramble(src, 2);
                before.CopyFrom(dst);
                ASSERT_EQ(ImgCombine(dst, g.dx, g.dy, g.w, g.h, src, g.sx, g.sy, op), IMG_SUCCESS);
                for (int y = 0; y < 16; ++y)
                    for (int x = 0; x < 64; ++x) {
                        int u = x - g.dx + g.sx, v = y - g.dy + g.sy;
                        bool in = x >= g.dx && x < g.dx + g.w && y >= g.dy && y < g.dy + g.h && u >= g.sx &&
                                  v >= g.sy && u < src.Width() && v < src.Height();
                        COLORREF expect = before.GetPixelColor(x, y);
                        if (in) expect = Model(expect, src.GetPixelColor(u, v), op);
                        ASSERT_EQ(dst.GetPixelColor(x, y), expect)
                            << "bpp " << bpp << " op " << int(op) << " at " << x << "," << y << " geo " << g.dx;
                    }
            }
        }
    }
}

TEST(ImgCombine, OrOnOneBitIsATransparentPaste) {
    ImgPage dst, src;
    MakePage(dst, 16, 1, 1);
    MakePage(src, 16, 1, 1);
    dst.RowPtr(0)[0] = 0xF0;
    src.RowPtr(0)[0] = 0x0F;
    ASSERT_EQ(ImgCombine(dst, 0, 0, 16, 1, src, 0, 0, ImgCombineOp::Or), IMG_SUCCESS);
    EXPECT_EQ(dst.RowPtr(0)[0], 0xFF);  // ink of both, white added nothing
}

TEST(ImgCombine, SamePageAsSourceAndDestinationShifts) {
    ImgPage pg, orig;
    MakePage(pg, 40, 10, 1);
    Scramble(pg, 8);
    orig.CopyFrom(pg);
    ASSERT_EQ(ImgCombine(pg, 3, 1, 40, 10, pg, 0, 0, ImgCombineOp::Copy), IMG_SUCCESS);
    for (int y = 1; y < 10; ++y)
        for (int x = 3; x < 40; ++x) ASSERT_EQ(pg.GetPixelColor(x, y), orig.GetPixelColor(x - 3, y - 1));
    EXPECT_EQ(pg.GetPixelColor(0, 0), orig.GetPixelColor(0, 0));  // the uncovered strip keeps its content
}

TEST(ImgCombine, RefusesWhatCannotBeCombined) {
    ImgPage a, b, c;
    MakePage(a, 10, 10, 1);
    MakePage(b, 10, 10, 8);
    EXPECT_EQ(ImgCombine(a, 0, 0, 5, 5, b, 0, 0, ImgCombineOp::Copy), IMG_ERR_IMAGE_TYPE);
    EXPECT_EQ(ImgCombine(a, 0, 0, 5, 5, c, 0, 0, ImgCombineOp::Copy), IMG_ERR_NO_BITMAP);
    MakePage(c, 10, 10, 1);
    EXPECT_EQ(ImgCombine(a, 10, 0, 5, 5, c, 0, 0, ImgCombineOp::Copy), IMG_ERR_INV_PARAMETER);
    EXPECT_EQ(ImgCombine(a, 0, 0, 0, 5, c, 0, 0, ImgCombineOp::Copy), IMG_ERR_INV_PARAMETER);
    EXPECT_EQ(ImgCombine(a, INT_MAX, INT_MAX, INT_MAX, INT_MAX, c, INT_MIN, INT_MIN, ImgCombineOp::Xor),
              IMG_ERR_INV_PARAMETER);
    EXPECT_EQ(ImgCombine(a, INT_MIN, INT_MIN, INT_MAX, INT_MAX, c, 0, 0, ImgCombineOp::Xor), IMG_ERR_INV_PARAMETER);
}
