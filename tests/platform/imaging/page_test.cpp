// Pages: creation and size caps, rows and pixels, palettes, row order, copies,
// page lists, DIB conversion, the drawing context and the kept Group 4 strip.
#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/platform/imaging/imgtest_util.h"

// Exercises pages in memory, from creation through row, pixel and palette access to copies, lists,
// DIBs and drawing contexts, and then the Group 4 strip a page can keep beside its pixels. The
// earlier tests check exact bytes and error codes on small pages. The later ones encode random
// pages, and compare pages decoded on first use with the same pages decoded at once. The byte cap
// set by ImgSetMaxPageBytes belongs to no single page, so the tests that lower it save the old
// value and put it back.
TEST(ImgPage, CreatePadsRowsToFourBytesAtEveryDepth) {
    // The stride is the row's bits rounded up to whole 32-bit words: 33 bits take 2 words or 8
    // bytes, and 9933 bits take 311 words or 1244 bytes.
    struct Case {
        int width, bpp, stride;
    } cases[] = {{1, 1, 4}, {33, 1, 8}, {9933, 1, 1244}, {7, 4, 4}, {9, 4, 8},  {5, 8, 8},
                 {3, 16, 8}, {1, 24, 4}, {5, 24, 16},  {3, 32, 12}, {9933, 24, 29800}};
    for (const Case& c : cases) {
        ImgPage pg;
        ASSERT_EQ(pg.Create(c.width, 3, c.bpp), IMG_SUCCESS) << c.width << "x" << c.bpp;
        EXPECT_EQ(pg.BytesPerLine(), c.stride) << c.width << "x" << c.bpp;
        EXPECT_TRUE(pg.IsAllocated());
        EXPECT_EQ(pg.Order(), ImgOrder::TopDown);
    }
}

TEST(ImgPage, BadSizesAndDepthsAreRefused) {
    ImgPage pg;
    EXPECT_EQ(pg.Create(0, 5, 1), IMG_ERR_INV_PARAMETER);
    EXPECT_EQ(pg.Create(5, -1, 8), IMG_ERR_INV_PARAMETER);
    // A bad depth has its own code, apart from the one for a bad width or height.
    EXPECT_EQ(pg.Create(5, 5, 0), IMG_ERR_IMAGE_TYPE);
    EXPECT_EQ(pg.Create(5, 5, 2), IMG_ERR_IMAGE_TYPE);
    EXPECT_EQ(pg.Create(5, 5, 48), IMG_ERR_IMAGE_TYPE);
    EXPECT_FALSE(pg.IsAllocated());
}

TEST(ImgPage, OverflowingOrOversizedPagesGetTheOutOfMemoryCode) {
    ImgPage pg;
    // Rows of INT_MAX 32-bit pixels overflow 32-bit byte counts; height overflows the product.
    EXPECT_EQ(pg.Create(INT_MAX, 1, 32), IMG_ERR_NO_MEMORY);
    // A row of INT_MAX bits is 2^28 bytes, and about 2^31 such rows make 2^59 bytes, so the
    // product must be formed in 64 bits.
    EXPECT_EQ(pg.Create(INT_MAX, INT_MAX, 1), IMG_ERR_NO_MEMORY);
    EXPECT_EQ(pg.Create(100000, 100000, 24), IMG_ERR_NO_MEMORY);  // 30 GB
    // A header holds no pixels, yet a size that could not be allocated is refused here too.
    EXPECT_EQ(pg.CreateHeader(INT_MAX, 1, 32), IMG_ERR_NO_MEMORY);
    EXPECT_FALSE(pg.IsAllocated());

    const uint64_t saved = ImgGetMaxPageBytes();
    ImgSetMaxPageBytes(4096);
    // The cap is inclusive: 32 rows of 128 bytes are just 4096, and a 33rd row makes 4224.
    EXPECT_EQ(pg.Create(32, 32, 32), IMG_SUCCESS);     // exactly 4096 bytes
    EXPECT_EQ(pg.Create(32, 33, 32), IMG_ERR_NO_MEMORY);
    // A kept page is not lost when an operation's result would exceed the cap.
    ImgSetMaxPageBytes(2048);
    ASSERT_EQ(pg.Create(32, 32, 8), IMG_SUCCESS);
    // The page itself takes 1024 bytes. Doubling both sides needs 4096, the 45 degree turn 46 rows
    // of 48 bytes or 2208, and 32 bits per pixel 4096, each above the cap of 2048.
    EXPECT_EQ(pg.Resize(64, 64, IMG_SIZE_NORMAL), IMG_ERR_NO_MEMORY);
    EXPECT_EQ(pg.Rotate(4500, IMG_ROTATE_RESIZE, 0xFFFFFF), IMG_ERR_NO_MEMORY);
    EXPECT_EQ(pg.ColorRes(32, 0), IMG_ERR_NO_MEMORY);
    // Size, depth and pixels must survive the refusals, so a result has to be allocated before the
    // old page is given up.
    EXPECT_EQ(pg.Width(), 32);
    EXPECT_EQ(pg.BitsPerPixel(), 8);
    EXPECT_TRUE(pg.IsAllocated());
    ImgSetMaxPageBytes(saved);
    // 2^52 bytes would fit in 64 bits, yet the answer is 0. Callers have to take 0 as a refused
    // width and not as an empty row.
    EXPECT_EQ(ImgBytesPerLine(int64_t(1) << 50, 32), 0u);
}

TEST(ImgPage, WorkBuffersOfVeryWidePagesStayWithinTheCap) {
    // A 1-bit row of 2^30 pixels is 128 MiB; per-column work buffers would be
    // tens of GiB, so the operations refuse instead of exhausting memory.
    ImgPage pg;
    ASSERT_EQ(pg.Create(1 << 30, 1, 1), IMG_SUCCESS);
    // The results of this call and the next would take about 128 MiB and 512 MiB. Their code
    // differs from the one for the 24-bit page below, which would itself need 3 GiB.
    EXPECT_EQ(pg.Resize((1 << 30) - 8, 1, IMG_SIZE_FAVORBLACK), IMG_ERR_MEMORY_TOO_LOW);
    EXPECT_EQ(pg.ColorRes(4, 0), IMG_ERR_MEMORY_TOO_LOW);
    EXPECT_EQ(pg.ColorRes(24, 0), IMG_ERR_NO_MEMORY);
    // 100 is one degree, and 2^30 times its sine is about 18.7 million rows.
    EXPECT_EQ(pg.Rotate(100, IMG_ROTATE_RESIZE, 0xFFFFFF), IMG_ERR_NO_MEMORY);  // 18 million rows
    EXPECT_EQ(pg.Width(), 1 << 30);
    // Cheap whole-row operations still work.
    EXPECT_EQ(pg.Invert(), IMG_SUCCESS);
    // A new page is all index 0, so the last pixel reading 1 shows that the inversion reached the
    // end of the row.
    EXPECT_EQ(pg.GetPixelColor((1 << 30) - 1, 0), IMG_PALETTE_INDEX | 1u);
}

TEST(ImgPage, HeaderOnlyPageHasSizeButNoPixels) {
    ImgPage pg;
    ASSERT_EQ(pg.CreateHeader(640, 480, 1), IMG_SUCCESS);
    pg.SetResolution(200, 200);
    EXPECT_FALSE(pg.IsAllocated());
    EXPECT_EQ(pg.Width(), 640);
    EXPECT_EQ(pg.XResolution(), 200);
    // 80 bytes are a full row of 640 bits, so the refusal below comes from the missing pixels and
    // not from a short buffer.
    BYTE row[80];
    EXPECT_EQ(pg.GetRow(0, row, sizeof(row)), IMG_ERR_NO_BITMAP);
    EXPECT_EQ(pg.GetPixelColor(0, 0), IMG_PIXEL_ERROR);
    EXPECT_EQ(pg.Fill(0), IMG_ERR_NO_BITMAP);
    EXPECT_EQ(pg.Invert(), IMG_ERR_NO_BITMAP);
    int err = 0;
    // Create signals failure with a null pointer and gives the reason through err.
    EXPECT_EQ(ImgDC::Create(pg, &err), nullptr);
    EXPECT_EQ(err, IMG_ERR_NO_BITMAP);
}

TEST(ImgPage, PixelValuesUsePaletteIndexFlagOrColorref) {
    ImgPage p1;
    MakePage(p1, 10, 4, 1);
    EXPECT_EQ(p1.PutPixelColor(3, 2, IMG_PALETTE_INDEX | 1), IMG_SUCCESS);
    EXPECT_EQ(p1.GetPixelColor(3, 2), IMG_PALETTE_INDEX | 1u);
    EXPECT_EQ(p1.GetPixelColor(4, 2), IMG_PALETTE_INDEX | 0u);
    // The leftmost pixel is the top bit, so column 3 is 0x80 >> 3 = 0x10.
    EXPECT_EQ(p1.RowPtr(2)[0], 0x10);
    // A COLORREF on a palette page picks the nearest entry.
    EXPECT_EQ(p1.PutPixelColor(5, 2, RGB(20, 20, 20)), IMG_SUCCESS);
    // RGB(20, 20, 20) differs from black by 60 in total and from white by 705, so entry 1, black,
    // is taken.
    EXPECT_EQ(p1.GetPixelColor(5, 2), IMG_PALETTE_INDEX | 1u);

    ImgPage p24;
    ASSERT_EQ(p24.Create(4, 4, 24), IMG_SUCCESS);
    EXPECT_EQ(p24.PutPixelColor(1, 1, RGB(10, 20, 30)), IMG_SUCCESS);
    EXPECT_EQ(p24.GetPixelColor(1, 1), RGB(10, 20, 30));
    // Column 1 starts 3 bytes into the row at 24 bits.
    const BYTE* r = p24.RowPtr(1) + 3;
    EXPECT_EQ(r[0], 30);  // blue first
    EXPECT_EQ(r[2], 10);

    ImgPage p16;
    ASSERT_EQ(p16.Create(4, 4, 16), IMG_SUCCESS);
    // 16 bits cannot hold three full bytes, so the test keeps to channel values of 0 and 255,
    // which must come back unchanged.
    EXPECT_EQ(p16.PutPixelColor(0, 0, RGB(255, 0, 255)), IMG_SUCCESS);
    EXPECT_EQ(p16.GetPixelColor(0, 0), RGB(255, 0, 255));

    // Out of range reads fail with the error value, writes with a code.
    for (auto [x, y] : {std::pair{-1, 0}, {10, 0}, {0, -1}, {0, 4}, {INT_MIN, INT_MAX}}) {
        EXPECT_EQ(p1.GetPixelColor(x, y), IMG_PIXEL_ERROR);
        EXPECT_EQ(p1.PutPixelColor(x, y, 0), IMG_ERR_INV_RANGE);
    }
    // The page has entries 0 and 1, so index 2 is refused and not cut down to the bit that would
    // fit.
    EXPECT_EQ(p1.PutPixelColor(0, 0, IMG_PALETTE_INDEX | 2), IMG_ERR_INV_PARAMETER);
    // Extra high bits on a colour are refused here, not masked away.
    EXPECT_EQ(p24.PutPixelColor(0, 0, 0x7F000000), IMG_ERR_INV_PARAMETER);
}

TEST(ImgPage, RowsAndRowPartsAreCheckedAndShifted) {
    ImgPage pg;
    MakePage(pg, 20, 3, 1);
    const BYTE in[4] = {0xF0, 0x0F, 0xA0, 0x00};
    // The return value is the number of bytes copied. 20 pixels fill 3 bytes, padded to 4.
    EXPECT_EQ(pg.PutRow(1, in, sizeof(in)), 4);
    BYTE out[16] = {};
    EXPECT_EQ(pg.GetRow(1, out, sizeof(out)), 4);  // never more than one row
    EXPECT_EQ(std::memcmp(in, out, 4), 0);
    EXPECT_EQ(pg.GetRow(3, out, sizeof(out)), IMG_ERR_INV_RANGE);
    EXPECT_EQ(pg.GetRow(-1, out, sizeof(out)), IMG_ERR_INV_RANGE);

    // 6 pixels from column 2: 110000 -> packed from the top bit.
    BYTE part[2] = {0xFF, 0xFF};
    EXPECT_EQ(pg.GetRowCol(1, 2, 6, part, sizeof(part)), 1);
    // Row 1 starts 1111 0000, so columns 2 to 7 are 110000, and the two unused low bits come out
    // as zeros: 1100 0000.
    EXPECT_EQ(part[0], 0xC0);
    // A part reaching past the right edge reads zeros there.
    EXPECT_EQ(pg.GetRowCol(1, 16, 8, part, sizeof(part)), 1);
    // Columns 16 to 19 are 1010, the top half of the stored 0xA0.
    EXPECT_EQ(part[0], 0xA0);
    // A part starting left of the page: leading zeros.
    EXPECT_EQ(pg.GetRowCol(1, -4, 8, part, sizeof(part)), 1);
    // Columns -4 to -1 give four zeros, and columns 0 to 3 the ones of 0xF0.
    EXPECT_EQ(part[0], 0x0F);
    // 20 pixels need 3 bytes and the caller offers 1.
    EXPECT_EQ(pg.GetRowCol(1, 0, 20, part, 1), IMG_ERR_INV_PARAMETER);  // buffer too small

    const BYTE ones = 0xFF;
    EXPECT_EQ(pg.PutRowCol(0, 18, 8, &ones, 1), 1);  // clipped at column 20
    // Only columns 18 and 19 are inside the page, and they are the bits 0x20 and 0x10 of the third
    // byte. The padding byte after it must stay untouched.
    EXPECT_EQ(pg.RowPtr(0)[2], 0x30);
    EXPECT_EQ(pg.RowPtr(0)[3], 0x00);
}

TEST(ImgPage, ChangeOrderKeepsThePictureAndMovesStorage) {
    ImgPage pg;
    MakePage(pg, 8, 3, 8);
    pg.PutPixelColor(0, 0, IMG_PALETTE_INDEX | 7);
    ASSERT_EQ(pg.ChangeOrder(ImgOrder::BottomUp), IMG_SUCCESS);
    EXPECT_EQ(pg.GetPixelColor(0, 0), IMG_PALETTE_INDEX | 7u);
    // With 3 rows of 8 bytes stored bottom-up, the top row begins at byte 16.
    EXPECT_EQ(pg.Buffer().bits[2 * 8], 7);  // top row stored last
    // Relabelling moves nothing: the stored first row becomes the top row.
    pg.SetOrder(ImgOrder::TopDown);
    EXPECT_EQ(pg.GetPixelColor(0, 2), IMG_PALETTE_INDEX | 7u);
}

TEST(ImgPage, PaletteLimitsAndNearestEntry) {
    ImgPage pg;
    MakePage(pg, 4, 4, 4);
    RGBQUAD many[17] = {};
    // 4 bits can address 16 entries. The refused call must leave the palette already set in place,
    // which the next line checks.
    EXPECT_EQ(pg.SetPalette(many, 17), IMG_ERR_INV_PARAMETER);
    EXPECT_EQ(pg.PaletteCount(), 16);
    EXPECT_EQ(pg.SetPaletteEntry(16, RGBQUAD{}), IMG_ERR_INV_RANGE);
    ImgPage deep;
    ASSERT_EQ(deep.Create(2, 2, 24), IMG_SUCCESS);
    EXPECT_EQ(deep.SetPalette(kWhiteBlack, 2), IMG_ERR_IMAGE_TYPE);
    // A page without a palette has no nearest entry, and -1 says so.
    EXPECT_EQ(deep.NearestIndex(0), -1);
    ImgPage bw;
    MakePage(bw, 2, 2, 1);
    // Sum of differences: pure red is 255 from black and 510 from white.
    EXPECT_EQ(bw.NearestIndex(RGB(255, 0, 0)), 1);
}

TEST(ImgPage, CopiesAreDeepAndRectCopiesClip) {
    ImgPage a;
    MakePage(a, 50, 40, 1);
    Scramble(a, 1);
    a.SetResolution(150, 150);
    a.SetRgnRect(RECT{1, 1, 5, 5}, ImgRgnMode::Set);
    ImgPage b;
    ASSERT_EQ(b.CopyFrom(a), IMG_SUCCESS);
    EXPECT_TRUE(SamePixels(a, b));
    EXPECT_TRUE(b.HasRegion());
    EXPECT_EQ(b.XResolution(), 150);
    // Changing the copy must not reach the original, which proves that the two have separate pixel
    // memory.
    b.Invert();
    EXPECT_FALSE(SamePixels(a, b));

    ImgPage c;
    ASSERT_EQ(c.CopyRectFrom(a, RECT{45, -10, 60, 7}), IMG_SUCCESS);
    // The rectangle is clipped to the 50 x 40 page: columns 45 to 49 leave 5, and rows 0 to 6
    // leave 7. The right and bottom edges are exclusive.
    EXPECT_EQ(c.Width(), 5);
    EXPECT_EQ(c.Height(), 7);
    EXPECT_FALSE(c.HasRegion());
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(c.GetPixelColor(x, y), a.GetPixelColor(45 + x, y));
    // The left edge equals the page width, so nothing is left after clipping.
    EXPECT_EQ(c.CopyRectFrom(a, RECT{50, 0, 60, 10}), IMG_ERR_INV_PARAMETER);
    // INT_MAX - INT_MIN does not fit in an int, so the rectangle must be clipped before its width
    // and height are taken.
    EXPECT_EQ(c.CopyRectFrom(a, RECT{INT_MIN, INT_MIN, INT_MAX, INT_MAX}), IMG_SUCCESS);
    EXPECT_TRUE(SamePixels(a, c));
    // Copying a rectangle of the page into itself.
    ASSERT_EQ(c.CopyRectFrom(c, RECT{10, 10, 20, 20}), IMG_SUCCESS);
    // Source and target are the same page, so the part must be read out before the old pixels are
    // replaced.
    EXPECT_EQ(c.Width(), 10);
    EXPECT_EQ(c.GetPixelColor(0, 0), a.GetPixelColor(10, 10));
}

TEST(ImgPageList, OwnsPagesAndChecksIndices) {
    ImgPageList list;
    for (int i = 0; i < 3; ++i) {
        auto p = std::make_unique<ImgPage>();
        ASSERT_EQ(p->Create(10 + i, 10, 8), IMG_SUCCESS);
        // Without an index the page goes to the end, and the return value is its position.
        EXPECT_EQ(list.Insert(std::move(p)), i);
    }
    auto front = std::make_unique<ImgPage>();
    front->Create(99, 1, 1);
    EXPECT_EQ(list.Insert(std::move(front), 0), 0);
    EXPECT_EQ(list.Count(), 4);
    EXPECT_EQ(list.Get(0)->Width(), 99);
    // The insert at 0 moved the others up by one, so the page of width 12 is now at 3.
    EXPECT_EQ(list.Get(3)->Width(), 12);
    EXPECT_EQ(list.Get(4), nullptr);
    EXPECT_EQ(list.Get(-1), nullptr);
    EXPECT_EQ(list.Insert(nullptr), IMG_ERR_INV_PARAMETER);
    EXPECT_EQ(list.Delete(4), IMG_ERR_INV_RANGE);
    // Set replaces a page at an existing index; it does not grow the list.
    EXPECT_EQ(list.Set(7, std::make_unique<ImgPage>()), IMG_ERR_INV_RANGE);

    ImgPageList copy;
    ASSERT_EQ(copy.CopyFrom(list), IMG_SUCCESS);
    EXPECT_EQ(copy.Count(), 4);
    EXPECT_NE(copy.Get(1), list.Get(1));
    // Different page objects could still share pixels, so the row pointers are compared as well.
    EXPECT_NE(copy.Get(1)->RowPtr(0), list.Get(1)->RowPtr(0));

    EXPECT_EQ(list.Delete(0), IMG_SUCCESS);
    EXPECT_EQ(list.Get(0)->Width(), 10);
    // An index past the end appends: the list holds three pages after the delete, so the new one
    // becomes 3.
    EXPECT_EQ(list.InsertCopy(*copy.Get(0), 99), 3);
    EXPECT_EQ(list.Get(3)->Width(), 99);
    // Take removes the page from the list and hands its ownership to the caller.
    auto taken = list.Take(3);
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken->Width(), 99);
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(copy.Count(), 4);
}

TEST(ImgPageList, FailedCopyLeavesTheListUnchanged) {
    ImgPageList src, dst;
    // The empty page can be copied and the 40000-byte one after it cannot, so the copy fails
    // half-way. The target must therefore keep its old pages until the whole copy has succeeded.
    src.InsertCopy(ImgPage());
    auto big = std::make_unique<ImgPage>();
    ASSERT_EQ(big->Create(100, 100, 32), IMG_SUCCESS);
    src.Insert(std::move(big));
    auto mine = std::make_unique<ImgPage>();
    mine->Create(3, 3, 1);
    dst.Insert(std::move(mine));
    const uint64_t saved = ImgGetMaxPageBytes();
    // The cap is lowered only after the pages exist, so it affects the copying and not the setup.
    ImgSetMaxPageBytes(1000);
    EXPECT_EQ(dst.CopyFrom(src), IMG_ERR_NO_MEMORY);
    ImgSetMaxPageBytes(saved);
    ASSERT_EQ(dst.Count(), 1);
    EXPECT_EQ(dst.Get(0)->Width(), 3);
}

TEST(ImgPage, DibRoundTripKeepsPixelsPaletteAndOrder) {
    ImgPage a;
    MakePage(a, 13, 7, 4);
    Scramble(a, 7);
    a.SetResolution(300, 300);
    std::vector<BYTE> dib;
    ASSERT_EQ(a.ToDIB(dib), IMG_SUCCESS);
    BITMAPINFOHEADER h;
    std::memcpy(&h, dib.data(), sizeof(h));
    // A positive height in a DIB header means that the rows are stored bottom-up.
    EXPECT_EQ(h.biHeight, 7);
    EXPECT_EQ(h.biClrUsed, 16u);
    // 13 pixels of 4 bits are 52 bits, padded to 8 bytes a row.
    EXPECT_EQ(h.biSizeImage, 8u * 7u);
    const RGBQUAD* pal = reinterpret_cast<const RGBQUAD*>(dib.data() + sizeof(h));
    // The block is laid out as header, 16 palette entries, then the rows.
    const BYTE* bits = dib.data() + sizeof(h) + 16 * sizeof(RGBQUAD);
    ImgPage b;
    ASSERT_EQ(b.FromDIB(h, pal, 16, bits, h.biSizeImage), IMG_SUCCESS);
    EXPECT_EQ(b.Order(), ImgOrder::BottomUp);
    EXPECT_TRUE(SamePixels(a, b));
    // The resolution travels in the header as whole pixels per metre. 300 per inch is 11811.02,
    // stored as 11811, which converts back to just under 300 and so has to be rounded, not cut
    // off.
    EXPECT_EQ(b.XResolution(), 300);
    // Short bit data and bad headers are refused.
    EXPECT_EQ(b.FromDIB(h, pal, 16, bits, h.biSizeImage - 1), IMG_ERR_INV_PARAMETER);
    BITMAPINFOHEADER bad = h;
    bad.biWidth = INT_MAX;
    bad.biHeight = INT_MAX;
    EXPECT_NE(b.FromDIB(bad, pal, 16, bits, h.biSizeImage), IMG_SUCCESS);
    bad = h;
    // Negative heights mark top-down rows, but INT_MIN has no positive counterpart in an int and
    // must be caught before it is negated.
    bad.biHeight = INT_MIN;
    EXPECT_EQ(b.FromDIB(bad, pal, 16, bits, h.biSizeImage), IMG_ERR_INV_PARAMETER);
    EXPECT_EQ(b.FromDIB(h, pal, 17, bits, h.biSizeImage), IMG_ERR_INV_PARAMETER);
    // None of the refused calls may have touched the picture loaded before them.
    EXPECT_TRUE(SamePixels(a, b));
}

TEST(ImgDC, BufferDescribesThePagePixels) {
    ImgPage pg;
    MakePage(pg, 17, 5, 1);
    auto dc = ImgDC::Create(pg);
    ASSERT_NE(dc, nullptr);
    ImgBuffer b = dc->Buffer();
    EXPECT_EQ(b.width, 17);
    EXPECT_EQ(b.height, 5);
    EXPECT_EQ(b.stride, 4u);
    EXPECT_EQ(b.bitsPerPixel, 1);
    EXPECT_EQ(b.colors, 2);
    EXPECT_EQ(b.palette[0].rgbRed, 255);
    // Byte 4 is the start of the second row at a stride of 4, and its top bit is the pixel (0, 1).
    b.bits[4] = 0x80;  // drawing through the buffer reaches the page
    EXPECT_TRUE(IsInk(pg, 0, 1));
}

// --- the kept Group 4 source ------------------------------------------------------

// A random 1-bit page of w x h, coded as one Group 4 strip and decoded again.
void DecodedG4Page(int w, int h, unsigned seed, ImgPage& page, std::vector<BYTE>& strip) {
    // A failing ASSERT leaves this helper only, not the calling test, and needs a void function;
    // the results go out through the reference parameters.
    ImgPage src;
    MakePage(src, w, h, 1);
    Scramble(src, seed);
    ASSERT_EQ(ImgEncodeG4(src, strip), IMG_SUCCESS);
    ASSERT_EQ(ImgDecodeG4(strip.data(), strip.size(), w, h, page), IMG_SUCCESS);
}

// Flips a bit straight in the row memory, without a page method that could note the change. Column
// 10 is byte 1, bit 0x20. Columns past the width reach the padding, which the test below makes use
// of.
void Toggle(ImgPage& p, int x, int y) { p.RowPtr(y)[x >> 3] ^= BYTE(0x80 >> (x & 7)); }

TEST(ImgPage, KeptG4StripLastsExactlyWhileThePixelsAreItsPicture) {
    // Widths on and off multiples of 8 and 32, and one-pixel pages.
    for (auto [w, h] : {std::pair{1, 1}, {7, 5}, {8, 9}, {33, 17}, {64, 3}, {1, 40}, {259, 31}}) {
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        ImgPage page;
        std::vector<BYTE> strip;
        DecodedG4Page(w, h, unsigned(w * 100 + h), page, strip);
        // Toggle writes behind the page's back, and undoing it must bring the strip back. So
        // G4Source has to judge the pixels as they are when it is asked; a "changed" mark would
        // not do.
        ASSERT_NE(page.G4Source(), nullptr);
        EXPECT_EQ(*page.G4Source(), strip);
        // The bits beyond the width belong to no pixel.
        for (int y = 0; y < h; ++y)
            for (int x = w; x < page.BytesPerLine() * 8; ++x) Toggle(page, x, y);
        EXPECT_NE(page.G4Source(), nullptr);
        // Any one pixel changed drops it; put back, the page is the strip's picture again.
        for (auto [x, y] : {std::pair{0, 0}, {w - 1, h - 1}, {w / 2, h / 2}, {w - 1, 0}}) {
            // On the 1 x 1 page all four points are (0, 0), which does no harm since each one is
            // toggled twice.
            Toggle(page, x, y);
            EXPECT_EQ(page.G4Source(), nullptr) << x << "," << y;
            Toggle(page, x, y);
            EXPECT_NE(page.G4Source(), nullptr) << x << "," << y;
        }
    }
}

TEST(ImgPage, EveryKindOfChangeDropsTheKeptG4Strip) {
    ImgPage page;
    std::vector<BYTE> strip;
    // Random pixels matter here: a symmetric picture would look the same after a flip or turn and
    // would rightly keep its strip.
    DecodedG4Page(97, 61, 5, page, strip);
    ImgPage other;
    MakePage(other, 97, 61, 1);
    Scramble(other, 6);
    // Each change runs on a fresh copy, so no case depends on the one before it. A new case has to
    // alter the pixels, the size or the depth, or the strip will stay.
    struct Case {
        const char* what;
        std::function<void(ImgPage&)> change;
    } cases[] = {
        {"a pixel put", [](ImgPage& p) { p.PutPixelColor(40, 30, p.GetPixelColor(40, 30) ^ 1); }},
        {"a row put", [&](ImgPage& p) { p.PutRow(60, other.RowPtr(0), size_t(other.BytesPerLine())); }},
        {"written through the buffer", [](ImgPage& p) { p.Buffer().bits[p.Buffer().stride * 20 + 3] ^= 0x10; }},
        {"inverted", [](ImgPage& p) { p.Invert(); }},
        {"flipped", [](ImgPage& p) { p.Flip(); }},
        {"reversed", [](ImgPage& p) { p.Reverse(); }},
        {"turned half round", [](ImgPage& p) { p.Rotate(18000, 0, IMG_PALETTE_INDEX); }},
        {"turned a quarter", [](ImgPage& p) { p.Rotate(9000, IMG_ROTATE_RESIZE, IMG_PALETTE_INDEX); }},
        {"filled in a region", [](ImgPage& p) {
             // Filling with ink changes something only where a pixel was white, which random
             // pixels make all but certain inside this rectangle.
             p.SetRgnRect(RECT{10, 10, 30, 30}, ImgRgnMode::Set);
             p.Fill(IMG_PALETTE_INDEX | 1);
         }},
        {"combined", [&](ImgPage& p) { ImgCombine(p, 3, 2, 50, 40, other, 0, 0, ImgCombineOp::Xor); }},
        {"made 8 bits", [](ImgPage& p) { p.ColorRes(8, IMG_CRF_NODITHER); }},
        {"created again", [](ImgPage& p) { p.Create(97, 61, 1); }},
        {"freed", [](ImgPage& p) { p.Free(); }},
    };
    for (const Case& c : cases) {
        ImgPage copy;
        ASSERT_EQ(copy.CopyFrom(page), IMG_SUCCESS);
        // Without this check a case could pass simply because its copy never had a strip.
        ASSERT_NE(copy.G4Source(), nullptr) << "copies keep the strip";
        c.change(copy);
        EXPECT_EQ(copy.G4Source(), nullptr) << c.what;
    }
    // Moves keep it; a page of new pixels or another depth has none to keep.
    ImgPage moved(std::move(page));
    ASSERT_NE(moved.G4Source(), nullptr);
    EXPECT_EQ(*moved.G4Source(), strip);
    // The strip goes with the moved pixels, and the page moved from must not still offer it.
    EXPECT_EQ(page.G4Source(), nullptr);
    ImgPage part;
    // The rectangle covers the whole page, and still the strip is not carried over: CopyRectFrom
    // makes a page of new pixels.
    ASSERT_EQ(part.CopyRectFrom(moved, RECT{0, 0, 97, 61}), IMG_SUCCESS);
    EXPECT_EQ(part.G4Source(), nullptr);
    ImgPage grey;
    MakePage(grey, 97, 61, 8);
    // The call is harmless on an 8-bit page: nothing is kept, as the strip describes a 1-bit
    // picture.
    grey.KeepG4Source(strip);
    EXPECT_EQ(grey.G4Source(), nullptr);
    // KeepG4Source takes the pixels as they are for the strip's picture.
    other.KeepG4Source(strip);
    ASSERT_NE(other.G4Source(), nullptr);
    // This page was scrambled with another seed, so it never showed the strip's picture. One
    // changed pixel still drops the strip, so changes are measured against the pixels at the time
    // of KeepG4Source.
    Toggle(other, 5, 5);
    EXPECT_EQ(other.G4Source(), nullptr);
}

TEST(ImgPage, AG4StripWithFailedRowsIsNotKept) {
    ImgPage page;
    std::vector<BYTE> strip;
    DecodedG4Page(200, 100, 7, page, strip);
    // Half the strip is cut off, so the rows coded in the missing part cannot be decoded.
    strip.resize(strip.size() / 2);
    int failed = 0;
    ImgPage damaged;
    // The call still succeeds and reports the bad rows through failed. Such a page no longer
    // matches its strip, so the strip must not be offered for it.
    ASSERT_EQ(ImgDecodeG4(strip.data(), strip.size(), 200, 100, damaged, &failed, 100), IMG_SUCCESS);
    ASSERT_GT(failed, 0);
    EXPECT_EQ(damaged.G4Source(), nullptr);
}

// --- pages decoded on first use ----------------------------------------------------

// A file of four random Group 4 pages of odd sizes as the kit writes them
// (one strip each), and the pages it was made from.
std::vector<BYTE> FourG4Pages(ImgPageList& made) {
    std::vector<BYTE> bytes;
    // The sizes cover widths off and on byte and word boundaries, a single pixel, and a page
    // taller than it is wide.
    for (auto [w, h] : {std::pair{97, 61}, {1, 1}, {33, 200}, {256, 7}}) {
        auto p = std::make_unique<ImgPage>();
        MakePage(*p, w, h, 1);
        Scramble(*p, unsigned(w * 7 + h));
        p->SetResolution(200, 200);
        made.Insert(std::move(p));
    }
    // EXPECT is used because ASSERT cannot leave a function that returns a value. After a failure
    // the caller gets whatever bytes were written.
    EXPECT_EQ(ImgSaveMemory(bytes, made, 29, 0, 0), IMG_SUCCESS);
    return bytes;
}

TEST(ImgPage, PagesOfAMultiPageG4FileAreDecodedOnFirstUse) {
    ImgPageList made;
    const std::vector<BYTE> file = FourG4Pages(made);
    ImgPageList lazy;
    int reports = 0;
    ASSERT_EQ(ImgLoadMemory(file.data(), file.size(), lazy,
                            [&](ImgPage& p, int, int first, int rows) {
                                // The callback gets the first row and the number of rows; for an
                                // undecoded page that is the whole height in a single report.
                                EXPECT_EQ(first, 0);
                                EXPECT_EQ(rows, p.Height());
                                ++reports;
                                return IMG_SUCCESS;
                            }),
              IMG_SUCCESS);
    ASSERT_EQ(lazy.Count(), 4);
    EXPECT_EQ(reports, 4) << "each undecoded page is reported once, whole";
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE("page " + std::to_string(i));
        // The reference stays valid below, where the page's content is moved out and back, because
        // the page object itself remains in the list.
        const ImgPage& p = *lazy.Get(i);
        ImgPage eager;
        ASSERT_EQ(ImgLoadMemoryPage(file.data(), file.size(), i, eager), IMG_SUCCESS);
        EXPECT_TRUE(eager.IsDecoded()) << "a single page asked for is decoded at once";
        // From here to the strip checks nothing may read a pixel through p: size, resolution,
        // palette and strip must be available while the page is still undecoded.
        EXPECT_FALSE(p.IsDecoded());
        EXPECT_TRUE(p.IsAllocated());
        EXPECT_EQ(p.Width(), eager.Width());
        EXPECT_EQ(p.Height(), eager.Height());
        EXPECT_EQ(p.BitsPerPixel(), 1);
        EXPECT_EQ(p.BytesPerLine(), eager.BytesPerLine());
        EXPECT_EQ(p.XResolution(), 200);
        ASSERT_EQ(p.PaletteCount(), 2);
        EXPECT_EQ(std::memcmp(p.Palette(), eager.Palette(), 2 * sizeof(RGBQUAD)), 0);
        ASSERT_NE(p.G4Source(), nullptr);
        ASSERT_NE(eager.G4Source(), nullptr);
        EXPECT_EQ(*p.G4Source(), *eager.G4Source());
        EXPECT_FALSE(p.IsDecoded()) << "the strip is had without decoding";
        // Moves and copies stay undecoded, and decoding a copy leaves the original as it is.
        ImgPage moved(std::move(*lazy.Get(i)));
        EXPECT_FALSE(moved.IsDecoded());
        *lazy.Get(i) = std::move(moved);
        ImgPage copy;
        ASSERT_EQ(copy.CopyFrom(p), IMG_SUCCESS);
        EXPECT_FALSE(copy.IsDecoded());
        // Comparing reads the pixels and so decodes the copy. The next line makes sure that p was
        // not decoded along with it.
        EXPECT_TRUE(SamePixels(copy, eager));
        EXPECT_FALSE(p.IsDecoded());
        EXPECT_TRUE(SamePixels(p, eager));
        // p is a const reference, so even reading a const page can decode it and change its inner
        // state.
        EXPECT_TRUE(p.IsDecoded());
        EXPECT_TRUE(SamePixels(p, *made.Get(i)));
        EXPECT_NE(p.G4Source(), nullptr) << "reading the pixels keeps the strip";
        EXPECT_TRUE(p.DecodeWarning().empty());
    }
    // A file of one page is decoded while it is loaded.
    ImgPageList one, back;
    // InsertCopy returns the new page's index, or an error code, which is why success is tested as
    // 0 or more.
    ASSERT_GE(one.InsertCopy(*made.Get(0)), 0);
    std::vector<BYTE> single;
    ASSERT_EQ(ImgSaveMemory(single, one, 29, 0, 0), IMG_SUCCESS);
    ASSERT_EQ(ImgLoadMemory(single.data(), single.size(), back), IMG_SUCCESS);
    EXPECT_TRUE(back.Get(0)->IsDecoded());
    EXPECT_NE(back.Get(0)->G4Source(), nullptr);
}

// Whatever first uses an undecoded page sees, and leaves, what the same use
// of the decoded page gives: pixels, results, and whether the strip stays.
TEST(ImgPage, AnUndecodedPageActsAsItsDecodedPicture) {
    ImgPageList made;
    const std::vector<BYTE> file = FourG4Pages(made);
    ImgPage other;
    // Larger than every page in the file, so one of its rows is long enough to fill any page's
    // row.
    MakePage(other, 300, 300, 1);
    Scramble(other, 9);
    auto bytesOf = [](const void* p, size_t n) {
        return std::vector<BYTE>(static_cast<const BYTE*>(p), static_cast<const BYTE*>(p) + n);
    };
    // A use returns the bytes it reads or produces. Uses that only alter the page return nothing,
    // because the loop at the end compares the two pages afterwards.
    struct Case {
        const char* what;
        std::function<std::vector<BYTE>(ImgPage&)> use;  // what the use shows
    } cases[] = {
        {"a row read", [&](ImgPage& p) { return bytesOf(std::as_const(p).RowPtr(p.Height() - 1), size_t(p.BytesPerLine())); }},
        {"a row copied", [&](ImgPage& p) {
             std::vector<BYTE> row(size_t(p.BytesPerLine()));
             p.GetRow(0, row.data(), row.size());
             return row;
         }},
        {"pixels of a row part", [&](ImgPage& p) {
             // 40 pixels fill 5 of the 8 bytes. The vector starts as zeros, so the rest compares
             // equal too.
             std::vector<BYTE> part(8);
             p.GetRowCol(0, 3, 40, part.data(), part.size());
             return part;
         }},
        {"a pixel read", [](ImgPage& p) { return std::vector<BYTE>{BYTE(p.GetPixelColor(p.Width() - 1, 0) & 0xFF)}; }},
        {"a pixel put", [](ImgPage& p) {
             // The lowest bit of the value is the palette index, so this swaps 0 and 1 and keeps
             // the index flag.
             p.PutPixelColor(0, 0, p.GetPixelColor(0, 0) ^ 1);
             return std::vector<BYTE>{};
         }},
        {"a row put", [&](ImgPage& p) {
             p.PutRow(0, other.RowPtr(0), size_t(other.BytesPerLine()));
             return std::vector<BYTE>{};
         }},
        {"the buffer", [&](ImgPage& p) {
             const ImgBuffer b = p.Buffer();
             // Whole strides are compared, padding included, so decoding late must leave the same
             // spare bits as decoding at once.
             return bytesOf(b.bits, b.stride * size_t(b.height));
         }},
        {"a drawing context", [&](ImgPage& p) {
             auto dc = ImgDC::Create(p);
             const ImgBuffer b = dc->Buffer();
             // Writes to the page through the context; the pixel comparison at the end then shows
             // whether the write reached both pages.
             b.bits[0] ^= 0x80;
             return bytesOf(b.bits, b.stride * size_t(b.height));
         }},
        {"the histogram", [&](ImgPage& p) {
             DWORD h[256];
             p.GetHistogram(h);
             return bytesOf(h, sizeof h);
         }},
        {"a DIB", [](ImgPage& p) {
             std::vector<BYTE> dib;
             p.ToDIB(dib);
             return dib;
         }},
        {"grey test", [](ImgPage& p) { return std::vector<BYTE>{BYTE(p.IsGrayScale())}; }},
        {"inverted", [](ImgPage& p) { p.Invert(); return std::vector<BYTE>{}; }},
        {"flipped", [](ImgPage& p) { p.Flip(); return std::vector<BYTE>{}; }},
        {"reversed", [](ImgPage& p) { p.Reverse(); return std::vector<BYTE>{}; }},
        {"turned a quarter", [](ImgPage& p) { p.Rotate(9000, IMG_ROTATE_RESIZE, IMG_PALETTE_INDEX); return std::vector<BYTE>{}; }},
        {"turned half a degree", [](ImgPage& p) { p.Rotate(50, 0, IMG_PALETTE_INDEX); return std::vector<BYTE>{}; }},
        {"halved, ink kept", [](ImgPage& p) {
             // Rounding up keeps both sides at 1 or more, as a size of 0 is refused.
             p.Resize((p.Width() + 1) / 2, (p.Height() + 1) / 2, IMG_SIZE_FAVORBLACK);
             return std::vector<BYTE>{};
         }},
        {"filled in a region", [](ImgPage& p) {
             p.SetRgnRect(RECT{0, 0, 5, 5}, ImgRgnMode::Set);
             p.Fill(IMG_PALETTE_INDEX | 1);
             return std::vector<BYTE>{};
         }},
        {"combined into", [&](ImgPage& p) {
             ImgCombine(p, 0, 0, 50, 50, other, 1, 1, ImgCombineOp::Xor);
             return std::vector<BYTE>{};
         }},
        {"combined from", [&](ImgPage& p) {
             // Here the undecoded page is the source. It is placed from row 3 of the target, so
             // row 3 shows whether its pixels were really read.
             ImgPage target;
             target.CopyFrom(other);
             ImgCombine(target, 2, 3, 300, 300, p, 0, 0, ImgCombineOp::Or);
             return bytesOf(target.RowPtr(3), size_t(target.BytesPerLine()));
         }},
        {"rows reordered", [](ImgPage& p) { p.ChangeOrder(ImgOrder::BottomUp); return std::vector<BYTE>{}; }},
        {"marked bottom-up", [](ImgPage& p) { p.SetOrder(ImgOrder::BottomUp); return std::vector<BYTE>{}; }},
        {"a part copied", [](ImgPage& p) {
             ImgPage part;
             part.CopyRectFrom(p, RECT{1, 0, 40, 3});
             // The part takes the page's place, so the checks after the use look at the part.
             p = std::move(part);
             return std::vector<BYTE>{};
         }},
        {"made 8 bits", [](ImgPage& p) { p.ColorRes(8, IMG_CRF_NODITHER); return std::vector<BYTE>{}; }},
        {"coded again", [](ImgPage& p) {
             std::vector<BYTE> strip;
             ImgEncodeG4(p, strip);
             return strip;
         }},
        {"copied, the copy used", [](ImgPage& p) {
             ImgPage copy;
             copy.CopyFrom(p);
             // Noted before the inversion, which drops the strip: the copy must have had one at
             // this point.
             std::vector<BYTE> seen{BYTE(copy.G4Source() != nullptr)};
             copy.Invert();
             p = std::move(copy);
             return seen;
         }},
    };
    // Page 1 is left out: it is a single pixel, and the part copied from column 1 on would be
    // empty.
    for (int i : {0, 2, 3}) {
        ImgPage eagerPage;
        ASSERT_EQ(ImgLoadMemoryPage(file.data(), file.size(), i, eagerPage), IMG_SUCCESS);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", page " + std::to_string(i));
            ImgPageList lazy;
            // Loaded anew for each case, because a use decodes its page and the next case needs an
            // undecoded one.
            ASSERT_EQ(ImgLoadMemory(file.data(), file.size(), lazy), IMG_SUCCESS);
            ImgPage& p = *lazy.Get(i);
            ASSERT_FALSE(p.IsDecoded());
            ImgPage e;
            ASSERT_EQ(e.CopyFrom(eagerPage), IMG_SUCCESS);
            // The same use runs on the undecoded and on the decoded page, and both must show the
            // same bytes.
            EXPECT_EQ(c.use(p), c.use(e));
            // Every use in the table needs the pixels, so each must have decoded the page. A use
            // that works without them does not belong here.
            EXPECT_TRUE(p.IsDecoded());
            ASSERT_EQ(p.Width(), e.Width());
            ASSERT_EQ(p.Height(), e.Height());
            ASSERT_EQ(p.BitsPerPixel(), e.BitsPerPixel());
            EXPECT_EQ(p.Order(), e.Order());
            EXPECT_TRUE(SamePixels(p, e));
            // Whether the strip survives depends on the use: reading keeps it and changing pixels
            // drops it. What counts is that both pages agree.
            EXPECT_EQ(p.G4Source() != nullptr, e.G4Source() != nullptr);
        }
    }
}

// A file handed to the loader is held by the undecoded pages for their strips,
// which are then no copies, while the strips are most of it; a file that is
// mostly something else is let go of, the pages keeping copies.
TEST(ImgPage, UndecodedPagesHoldAHandedOverFileOnlyWhileTheirStripsAreMostOfIt) {
    ImgPageList made;
    const std::vector<BYTE> g4 = FourG4Pages(made);
    // Bytes after the last directory belong to no page.
    std::vector<BYTE> padded = g4;
    // The file is three times as long afterwards, so the strips can be a third of it at most.
    padded.resize(g4.size() * 3, 0x55);
    struct Case {
        const char* what;
        const std::vector<BYTE>& bytes;
        bool held;
    } cases[] = {{"strips and directories", g4, true}, {"mostly bytes of no page", padded, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // This pointer is the only owner before the load, so a count above 1 afterwards means that
        // the pages hold on to the file.
        auto file = std::make_shared<const std::vector<BYTE>>(c.bytes);
        ImgPageList pages;
        ASSERT_EQ(ImgLoadMemory(file, pages), IMG_SUCCESS) << ImgGetLastError();
        EXPECT_EQ(file.use_count() > 1, c.held);
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE("page " + std::to_string(i));
            const ImgPage& p = *pages.Get(i);
            ImgPage eager;
            // A page decoded at once supplies the expected strip and pixels, independent of how
            // the undecoded page stores its strip.
            ASSERT_EQ(ImgLoadMemoryPage(c.bytes.data(), c.bytes.size(), i, eager), IMG_SUCCESS);
            ASSERT_NE(eager.G4Source(), nullptr);
            const std::vector<BYTE>& strip = *eager.G4Source();
            EXPECT_FALSE(p.IsDecoded());
            // G4Strip gives an address and a size, so the test can see where the bytes lie.
            const ImgBytes b = p.G4Strip();
            ASSERT_EQ(b.size, strip.size());
            EXPECT_EQ(std::memcmp(b.data, strip.data(), b.size), 0);
            // An address within the file's own bytes means that the strip was not copied; outside
            // them the page has its own copy.
            const bool inFile = b.data >= file->data() && b.data < file->data() + file->size();
            EXPECT_EQ(inFile, c.held) << "the strip is a part of the file itself";
            ASSERT_NE(p.G4Source(), nullptr);
            EXPECT_EQ(*p.G4Source(), strip);
            EXPECT_TRUE(SamePixels(p, eager));
            EXPECT_EQ(p.G4Strip().data, b.data) << "decoding keeps the strip where it is";
        }
        pages.Clear();
        // Once the pages are gone, the file has just this one owner again in both cases, so
        // nothing else still holds it.
        EXPECT_EQ(file.use_count(), 1);
    }
}
