/*
 * Checks CTRaster, a raster image of one or more pages, through its public calls: making blank
 * pages, inserting and deleting them, copying, palettes, error texts and drawing through a device
 * context. Tests build small rasters and read them back with GetPixelColor, GetPaletteColor or raw
 * rows, so that stored bits and shown colours are checked apart. HostScope registers a recording
 * host for the tests that count notifications. The fixture at the end lends out the device context
 * of a 1-bit page, where calls to GetDC and ReleaseDC must balance before pages can change again.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/gdi/gdidefs.h"
#include "raster/rasterhost.h"
#include "raster/traster.h"

namespace {

// Joins the rows of the current page, padding bytes included, so two results are equal only if the
// padding agrees as well. The 37-pixel fixture row needs 5 bytes but takes 8, which gives 72 bytes
// for its 9 rows.
std::vector<BYTE> PageBytes(CTRaster& r) {
    std::vector<BYTE> out;
    const int bpl = r.GetBytesPerLine();
    std::vector<BYTE> row(static_cast<size_t>(bpl));
    for (int y = 0; y < r.GetSize().cy; ++y) {
        r.GetRow(y, row.data());
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

// Records what the raster tells the layers above it.
struct HostDouble : IRasterHost {
    // The counters add up over the life of the double, while owner and shown hold just the last
    // value received. The owner pointer is only compared, never freed.
    int modified = 0, keys = 0;
    CObject* owner = nullptr;
    CString shown;
    void MarkOwnerModified(CObject* o) override {
        ++modified;
        owner = o;
    }
    void RemovePendingKeyDown() override { ++keys; }
    void ShowError(const CString& text) override { shown = text; }
};

// Member order matters: host is built before registered takes its address, and registered is
// destroyed first, so the registration object never outlives the host it points to.
struct HostScope {
    HostDouble host;
    ScopedRasterHost registered{&host};
};

// Gives tests an owner whose address can be compared with the one the host was told.
class DummyDoc : public CObject {};

}  // namespace

TEST(CTRaster, BlankPagesByDepth) {
    struct Case {
        // Depths 0 to 4 are codes for 1, 4, 8, 24 and 32 bits, while a negative depth gives the
        // bit count itself, so -24 and 3 make the same kind of page.
        int depth;
        int bits;
    } cases[] = {{0, 1}, {1, 4}, {2, 8}, {3, 24}, {4, 32}, {-24, 24}, {-8, 8}, {-1, 1}};
    for (const Case& c : cases) {
        CTRaster r(300, c.depth, 40, 30, 5, 7);
        ASSERT_TRUE(r.IsLoaded()) << c.depth << " " << r.GetErrorText().GetString();
        EXPECT_EQ(r.GetBitsPerPixel(), c.bits) << c.depth;
        EXPECT_EQ(r.GetSize(), CSize(40, 30));
        EXPECT_EQ(r.GetDpi(), 300);
        EXPECT_EQ(r.GetPosition(), CPoint(5, 7));
        EXPECT_EQ(r.GetPageCount(), 1);
        EXPECT_FALSE(r.IsModified());
        // (39, 29) is the last pixel of a 40 by 30 page, so a fill that stopped short would show
        // here.
        EXPECT_EQ(r.GetPixelColor(39, 29), 0xFFFFFFu) << c.depth;
        EXPECT_EQ(r.GetPenColor(), 0xFFFFFFu);
        EXPECT_EQ(r.GetBackColor(), 0xFFFFFFu);
    }
    // Depth 0: white-first palette and all bits 0.
    CTRaster mono(200, 0, 17, 3);
    EXPECT_EQ(mono.GetColorCount(TRUE), 2);
    EXPECT_EQ(mono.GetPaletteColor(0), 0xFFFFFFu);
    EXPECT_EQ(mono.GetPaletteColor(1), 0x000000u);
    // With white at palette index 0, a blank page is made of zero bytes, not 0xFF.
    for (BYTE b : PageBytes(mono)) ASSERT_EQ(b, 0);
    // 17 pixels need 3 bytes; rows are padded to a multiple of four, hence 4.
    EXPECT_EQ(mono.GetBytesPerLine(), 4);
}

TEST(CTRaster, RefusedBlankPagesLeaveAnEmptyRaster) {
    struct Case {
        int depth, w, h;
        // Null means that the wording is not checked, only that some error text was set.
        const char* text;
    } cases[] = {
        {5, 10, 10, "Raster Error: Invalid parameter passed"},
        {0, 0, 10, "Raster Error: Invalid parameter passed"},
        {0, 10, -1, "Raster Error: Invalid parameter passed"},
        {3, 2000000000, 2000000000, "Raster Error: Not enough memory"},  // beyond the page cap
        {-10, 10, 10, nullptr},  // 0 bits: no such page
    };
    for (const Case& c : cases) {
        CTRaster r(300, c.depth, c.w, c.h);
        EXPECT_FALSE(r.IsLoaded()) << c.depth;
        EXPECT_EQ(r.GetPageCount(), 0);
        EXPECT_FALSE(r.GetErrorText().IsEmpty());
        if (c.text) {
            EXPECT_EQ(r.GetErrorText(), c.text);
        }
    }
    // The cap is a setting: a page just over it is refused with the memory text.
    const uint64_t old = ImgGetMaxPageBytes();
    // 1000 pixels of 4 bytes in 100 rows make 400000 bytes; the cap is set to 399999, one byte too
    // few.
    ImgSetMaxPageBytes(1000 * 4 * 100 - 1);
    CTRaster big(300, 4, 1000, 100);
    EXPECT_FALSE(big.IsLoaded());
    EXPECT_EQ(big.GetErrorText(), "Raster Error: Not enough memory");
    ImgSetMaxPageBytes(old);
}

TEST(CTRaster, LargeColourFlag) {
    struct Case {
        int depth, w, h;
        bool large;
    } cases[] = {{3, 4001, 10, true}, {3, 10, 4001, true}, {3, 4000, 4000, false}, {2, 5000, 5000, false},
                 {4, 4001, 10, false}};
    for (const Case& c : cases) {
        CTRaster r(300, c.depth, c.w, c.h);
        ASSERT_TRUE(r.IsLoaded());
        EXPECT_EQ(bool(r.IsLargeColorImage()), c.large) << c.w << "x" << c.h << " depth " << c.depth;
    }
}

TEST(CTRaster, HeaderOnlyRaster) {
    HostScope scope;
    // Three arguments are width, height and dpi, unlike the blank-page form, which starts with dpi
    // and depth. The raster then knows its size but holds no page.
    CTRaster r(1200, 800, 400);
    EXPECT_FALSE(r.IsLoaded());
    EXPECT_EQ(r.GetSize(), CSize(1200, 800));
    EXPECT_EQ(r.GetDpi(), 400);
    DummyDoc doc;
    // An owner is set first, so that the zero count below comes from the suspended notifications
    // and not from a missing owner.
    r.m_pOwnerDoc = &doc;
    r.SetModified(TRUE);  // notifications stay suspended
    EXPECT_FALSE(r.IsModified());
    EXPECT_EQ(scope.host.modified, 0);
    EXPECT_EQ(r.GetDC(), nullptr);

    CTRaster c;
    // With FALSE as fifth argument Create still succeeds but records only the size; the second
    // call, with TRUE, makes the page and lets SetModified through.
    EXPECT_TRUE(c.Create(300, 0, 50, 60, FALSE, 1, 2));
    EXPECT_FALSE(c.IsLoaded());
    EXPECT_EQ(c.GetSize(), CSize(50, 60));
    EXPECT_TRUE(c.Create(300, 0, 50, 60, TRUE));
    EXPECT_TRUE(c.IsLoaded());
    c.m_pOwnerDoc = &doc;
    c.SetModified(TRUE);
    EXPECT_TRUE(c.IsModified());
    // The host is shared with r above, whose call left the count at 0, so this one notification
    // belongs to c.
    EXPECT_EQ(scope.host.modified, 1);
    EXPECT_EQ(scope.host.owner, &doc);
}

TEST(CTRaster, PagesAndDeletion) {
    CTRaster r(300, 0, 10, 10);
    EXPECT_FALSE(r.DeletePage(0));  // the only page stays
    EXPECT_EQ(r.GetPageCount(), 1);
    // Every page gets its own bit depth (1, 24, 8 and 4), so GetBitsPerPixel tells later which
    // page is current.
    CTRaster wide(300, 3, 20, 5);
    CTRaster tall(300, 2, 5, 20);
    CTRaster small(300, 1, 3, 3);
    // InsertPage returns the index of the new page and makes it current. -1 and a position past
    // the end both append, 0 puts it in front, and anything below -1 is refused with -1.
    EXPECT_EQ(r.InsertPage(&wide, -1), 1);
    EXPECT_EQ(r.InsertPage(&tall, 99), 2);
    EXPECT_EQ(r.InsertPage(&small, 0), 0);  // before the first page
    EXPECT_EQ(r.GetPageCount(), 4);
    EXPECT_EQ(r.GetCurrentPage(), 0);
    EXPECT_EQ(r.GetSize(), CSize(3, 3));
    EXPECT_EQ(r.InsertPage(&small, -2), -1);
    EXPECT_FALSE(r.SetPage(4));
    EXPECT_FALSE(r.SetPage(-1));
    // Pages now: small, mono, wide, tall. Delete the current page 2 of 4.
    ASSERT_TRUE(r.SetPage(2));
    EXPECT_EQ(r.GetBitsPerPixel(), 24);
    // -1 deletes the current page, here the 24-bit one at index 2. The page before it becomes
    // current, so the index drops to 1 and the 1-bit page shows.
    EXPECT_TRUE(r.DeletePage(-1));
    EXPECT_EQ(r.GetPageCount(), 3);
    EXPECT_EQ(r.GetCurrentPage(), 1);
    EXPECT_EQ(r.GetBitsPerPixel(), 1);
    // A page before the current one: the index follows its page.
    ASSERT_TRUE(r.SetPage(2));
    // Left are small, mono and tall, with tall current at 2. Removing index 0 shifts tall to 1,
    // and it must stay current.
    EXPECT_TRUE(r.DeletePage(0));
    EXPECT_EQ(r.GetCurrentPage(), 1);
    EXPECT_EQ(r.GetBitsPerPixel(), 8);
    // The first page while current: page 0 becomes current.
    ASSERT_TRUE(r.SetPage(0));
    EXPECT_TRUE(r.DeletePage(0));
    EXPECT_EQ(r.GetCurrentPage(), 0);
    EXPECT_EQ(r.GetBitsPerPixel(), 8);
    EXPECT_FALSE(r.DeletePage(0));
}

TEST(CTRaster, CopyTakesPagesAndSomeFields) {
    CTRaster src(300, 2, 8, 8, 100, 200);
    CTRaster other(300, 3, 4, 4);
    src.InsertPage(&other, -1);
    src.SetPath("/data/a.tif");
    src.SetPenWidth(7);
    src.SetPenColor(0x000000);
    src.SetSourceFormat(29);
    // The target starts with a page, a resolution and a format of its own; Copy replaces its page,
    // which is why the count below is 2 and not 3.
    CTRaster dst(150, 0, 2, 2);
    dst.SetSourceFormat(10);
    const COLORREF pen = dst.GetPenColor();
    ASSERT_TRUE(dst.Copy(&src));
    EXPECT_EQ(dst.GetPageCount(), 2);
    EXPECT_EQ(dst.GetCurrentPage(), 1);
    EXPECT_EQ(dst.GetBitsPerPixel(), 24);
    EXPECT_EQ(dst.GetPosition(), CPoint(100, 200));
    EXPECT_EQ(dst.GetPath(), "/data/a.tif");
    EXPECT_EQ(dst.GetPenWidth(), 7);
    EXPECT_EQ(dst.GetPenColor(), pen);  // pen colour and source format stay
    EXPECT_EQ(dst.GetSourceFormat(), 10);
    // The pages are copies.
    dst.SetPage(0);
    dst.Invert();
    src.SetPage(0);
    EXPECT_NE(dst.GetPaletteColor(3), src.GetPaletteColor(3));
    ASSERT_TRUE(dst.CopyAt(&src, -5, -6));
    EXPECT_EQ(dst.GetPosition(), CPoint(-5, -6));
}

TEST(CTRaster, PaletteAccessClamps) {
    CTRaster pal(300, 2, 4, 4);
    RGBQUAD entries[256];
    ASSERT_EQ(pal.GetPaletteEntries(entries), 256);
    const COLORREF first = RGB(entries[0].rgbRed, entries[0].rgbGreen, entries[0].rgbBlue);
    const COLORREF last = RGB(entries[255].rgbRed, entries[255].rgbGreen, entries[255].rgbBlue);
    EXPECT_EQ(pal.GetPaletteColor(-5), first);
    EXPECT_EQ(pal.GetPaletteColor(1000), last);
    EXPECT_EQ(pal.GetColorCount(FALSE), 256);
    // The setter returns the colour it replaces. Index -1 is clamped to 0, so the old value is the
    // first entry and the new one is read back at 0.
    EXPECT_EQ(pal.SetPaletteColor(-1, 0x123456), first);
    EXPECT_EQ(pal.GetPaletteColor(0), 0x123456u);

    CTRaster deep(300, 3, 4, 4);
    // Without a palette the getter and setter answer white and the counts are 0, whatever the
    // index.
    EXPECT_EQ(deep.GetPaletteColor(-5), 0xFFFFFFu);
    EXPECT_EQ(deep.GetColorCount(FALSE), 0);
    EXPECT_EQ(deep.SetPaletteColor(0, 0), 0xFFFFFFu);
    EXPECT_EQ(deep.GetPaletteEntries(entries), 0);
    EXPECT_EQ(deep.CreatePalette(), nullptr);
    HPALETTE h = pal.CreatePalette();
    EXPECT_NE(h, nullptr);
    // The palette handle belongs to the caller, who has to delete it.
    DeleteObject(h);

    CTRaster mono(300, 0, 4, 4);
    EXPECT_EQ(mono.GetPaletteColor(7), 0x000000u);
    EXPECT_EQ(mono.GetPixelColor(-1, 0), 0xFFFFFFu);  // outside: the kit's error value gives white
    // Filled with a pattern beforehand, so zeros prove that GetRow wrote the buffer. Row 4 is one
    // past the last row of a 4-row page.
    std::vector<BYTE> row(size_t(mono.GetBytesPerLine()), 0xAB);
    mono.GetRow(4, row.data());
    for (BYTE b : row) EXPECT_EQ(b, 0);
}

TEST(CTRaster, ErrorTexts) {
    HostScope scope;
    struct Case {
        int code;
        const char* text;
    } cases[] = {{-14, "Raster Error: Can't open file"},     {-13, "Raster Error: Invalid parameter passed"},
                 {-10, "Raster Error: Can't find file"},     {-9, "Raster Error: Can't read file format"},
                 {-7, "Raster Error: Error reading file"},   {-3, "Raster Error: Not enough memory"},
                 {-1, "Raster Error: Not enough memory"},    {-12, "Raster Error: Internal error <-12>."},
                 {5, "Raster Error: Internal error <5>."}};
    CTRaster r;
    for (const Case& c : cases) {
        r.SetError(c.code);
        EXPECT_EQ(r.GetErrorText(), c.text);
    }
    r.SetError(-9);
    r.SetError(-29);  // an aborted load keeps the previous text
    r.SetError(-100);
    EXPECT_EQ(r.GetErrorText(), "Raster Error: Can't read file format");
    // Pending key presses are dropped on each SetError, also when the text is kept: nine table
    // codes and three more calls give 12.
    EXPECT_EQ(scope.host.keys, int(std::size(cases)) + 3);
    // TRUE also passes the text to the host, which recorded it in shown.
    EXPECT_EQ(r.GetErrorText(TRUE), scope.host.shown);
}

// A 1-bit page whose 37-pixel rows end inside a byte, so partly used bytes and padding take part
// in the byte comparisons.
class RasterDC : public ::testing::Test {
protected:
    CTRaster r{300, 0, 37, 9};
    void SetUp() override {
        // Some ink so that inversion shows in the bytes.
        r.SetPenColor(0);
        r.SetPenWidth(1);
        r.PenMoveTo(3, 4);
        r.PenMoveTo(36, 8);
    }
};

// The first GetDC flips the bits and swaps the palette together, which leaves the visible colours
// as they were. Further calls return the same handle and raise the count; only the release that
// brings it to 0 flips the page back.
TEST_F(RasterDC, NestedGetDCKeepsThePageInvertedUntilTheLastRelease) {
    const std::vector<BYTE> before = PageBytes(r);
    HDC a = r.GetDC();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(r.GetDC(), a);
    EXPECT_EQ(r.GetDCRefCount(), 2);
    r.ReleaseDC();
    // Still lent out: inverted with the black-first palette.
    EXPECT_EQ(r.GetPaletteColor(0), 0x000000u);
    EXPECT_EQ(r.GetPaletteColor(1), 0xFFFFFFu);
    std::vector<BYTE> inverted = PageBytes(r);
    ASSERT_EQ(inverted.size(), before.size());
    // The cast is needed because ~ works on int: ~0x00 is -1, which would not equal the byte 0xFF.
    for (size_t i = 0; i < before.size(); ++i) ASSERT_EQ(inverted[i], BYTE(~before[i])) << i;
    r.ReleaseDC();
    EXPECT_EQ(r.GetDCRefCount(), 0);
    EXPECT_EQ(PageBytes(r), before);
    EXPECT_EQ(r.GetPaletteColor(0), 0xFFFFFFu);
    r.ReleaseDC();  // nothing at 0
    EXPECT_EQ(PageBytes(r), before);
}

TEST_F(RasterDC, ALineDrawnThroughTheDCIsInk) {
    HDC dc = r.GetDC();
    ASSERT_NE(dc, nullptr);
    MoveToEx(dc, 0, 1, nullptr);
    LineTo(dc, 30, 1);  // the default pen is black
    r.ReleaseDC();
    // LineTo leaves out its end point, so pixels 0 to 29 are black and pixel 30 stays white.
    for (int x = 0; x < 30; ++x) EXPECT_EQ(r.GetPixelColor(x, 1), 0x000000u) << x;
    EXPECT_EQ(r.GetPixelColor(30, 1), 0xFFFFFFu);
    EXPECT_EQ(r.GetPixelColor(5, 0), 0xFFFFFFu);
    EXPECT_EQ(r.GetPixelColor(3, 4), 0x000000u);
}

TEST_F(RasterDC, PageChangesWaitForTheDC) {
    CTRaster other(300, 0, 5, 5);
    r.InsertPage(&other, -1);
    // The insertion left the new page current, so page 0 is chosen again before its context is
    // taken.
    r.SetPage(0);
    ASSERT_NE(r.GetDC(), nullptr);
    EXPECT_FALSE(r.SetPage(1));
    EXPECT_FALSE(r.DeletePage(0));
    EXPECT_EQ(r.InsertPage(&other, -1), -1);
    r.ReleaseDC();
    EXPECT_TRUE(r.SetPage(1));
}

TEST(CTRaster, FromDeviceBitmap) {
    // A monochrome bitmap (black first, bit 1 white) with one black pixel.
    std::vector<BYTE> bits(4 * 8, 0xFF);  // 8 rows of 32 pixels, rows padded to words
    // Row 2 starts at byte 8, and the highest bit of a byte is its leftmost pixel, so 0x7F clears
    // pixel 0 alone.
    bits[2 * 4] = 0x7F;  // row 2, pixel 0 is 0 = black
    HBITMAP mono = CreateBitmap(32, 8, 1, 1, nullptr);
    ASSERT_NE(mono, nullptr);
    // BITMAPINFO declares room for one colour only, while a 1-bit bitmap has two, so the block is
    // allocated as bytes and must be freed as bytes too.
    BITMAPINFO* bmi = reinterpret_cast<BITMAPINFO*>(new BYTE[sizeof(BITMAPINFOHEADER) + 2 * sizeof(RGBQUAD)]);
    // The negative height means top row first, so row 2 of the array is row 2 of the picture.
    bmi->bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 32, -8, 1, 1, BI_RGB, 0, 0, 0, 2, 0};
    bmi->bmiColors[0] = RGBQUAD{0, 0, 0, 0};
    reinterpret_cast<RGBQUAD*>(bmi->bmiColors)[1] = RGBQUAD{255, 255, 255, 0};
    HDC dc = CreateCompatibleDC(nullptr);
    ASSERT_EQ(SetDIBits(dc, mono, 0, 8, bits.data(), bmi, DIB_RGB_COLORS), 8);
    DeleteDC(dc);
    delete[] reinterpret_cast<BYTE*>(bmi);

    // A resolution of 0 falls back to 300 dpi.
    CTRaster r(mono, nullptr, 0);
    ASSERT_TRUE(r.IsLoaded()) << r.GetErrorText().GetString();
    EXPECT_EQ(r.GetSize(), CSize(32, 8));
    EXPECT_EQ(r.GetBitsPerPixel(), 1);
    EXPECT_EQ(r.GetDpi(), 300);
    // Normalised: white first, so bit 1 is the one ink pixel, and top row first.
    EXPECT_EQ(r.GetPaletteColor(0), 0xFFFFFFu);
    EXPECT_EQ(r.GetPixelColor(0, 2), 0x000000u);
    EXPECT_EQ(r.GetPixelColor(1, 2), 0xFFFFFFu);
    EXPECT_EQ(r.GetPixelColor(0, 5), 0xFFFFFFu);
    std::vector<BYTE> row(4);
    r.GetRow(2, row.data());
    // The source byte 0x7F comes out inverted as 0x80, since black is now bit 1.
    EXPECT_EQ(row[0], 0x80);
    DeleteObject(mono);

    // Created without bits, the bitmap has undefined contents, so only depth and resolution are
    // checked.
    HBITMAP colour = CreateBitmap(5, 3, 1, 24, nullptr);
    CTRaster c(colour, nullptr, 150);
    EXPECT_EQ(c.GetBitsPerPixel(), 24);
    EXPECT_EQ(c.GetDpi(), 150);
    DeleteObject(colour);

    // The address of a local vector is no GDI handle; the constructor must report that as an error
    // and stay empty.
    CTRaster bad(reinterpret_cast<HBITMAP>(&row), nullptr, 300);
    EXPECT_FALSE(bad.IsLoaded());
    EXPECT_EQ(bad.GetErrorText(), "Raster Error: Invalid parameter passed");
}
