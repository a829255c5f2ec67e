// The pixel comparison of two 1-bit rasters and the result it leaves for
// the new document.
#include "output/comparedrawings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "document/dochost.h"
#include "platform/gdi/emf.h"
#include "raster/craster.h"
#include "tests/output/comparetest.h"
#include "tests/platform/gdi/offscreen.h"
#include "vector/entwmf.h"
#include "vector/vdb.h"
#include "vector/vglobals.h"

namespace {

// Draws pairs of rasters, compares them and checks both the result document and what is left in
// the inputs. CompareDrawings works in its arguments: after a successful run the first raster
// holds only the deleted ink and the second only the added ink, so anything needed from them must
// be read before the call. The result's database lists four pictures, in the order unchanged,
// deleted, added and legend. The caller owns the returned package, and a null one means the
// rasters were refused.
constexpr int kW = 120, kH = 80;

// A white 1-bit raster with black vertical lines at the columns.
std::unique_ptr<CRaster> Lines(std::vector<int> columns, int w = kW, int h = kH) {
    auto r = std::make_unique<CRaster>(300, 0, w, h, 0, 0);
    // The raster lends its device context, which CDC only wraps for drawing. Detach must come
    // before ReleaseDC, or the CDC destructor would delete a context it does not own.
    HDC hdc = r->GetDC();
    CDC dc;
    dc.Attach(hdc);
    for (int x : columns) dc.FillSolidRect(x, 10, 1, h - 20, RGB(0, 0, 0));
    dc.Detach();
    r->ReleaseDC();
    return r;
}

// Each comparison with black adds 0 or 1. Two lines from Lines at the default height give 2 x 60 =
// 120, as each runs from row 10 to row 69.
int Ink(CTRaster& r) {
    int n = 0;
    for (int y = 0; y < r.GetSize().cy; ++y)
        for (int x = 0; x < r.GetSize().cx; ++x) n += r.GetPixelColor(x, y) == RGB(0, 0, 0);
    return n;
}

std::vector<CEntityWmf*> Pictures(CQZVdb* vdb) { return PicturesOf(vdb); }

class CompareDrawingsTest : public ::testing::Test {
protected:
    // Runs after each test, refused comparisons included, so a return path that leaves the undo
    // suspension raised fails here.
    void TearDown() override { EXPECT_EQ(g_nUndoSuspend, 0); }
};

TEST_F(CompareDrawingsTest, IdenticalDrawingsLeaveOnlyTheUnchangedPicture) {
    auto o = Lines({20, 60}), r = Lines({20, 60});
    // Counted before the call, which clears the common ink. Without a count above zero here the
    // zeros expected below would prove nothing.
    const int ink = Ink(*o);
    ASSERT_GT(ink, 0);
    std::unique_ptr<CDocPackage> result(CompareDrawings(o.get(), r.get(), kW, kH, 300, nullptr));
    ASSERT_TRUE(result);
    EXPECT_EQ(Ink(*o), 0) << "deleted ink";
    EXPECT_EQ(Ink(*r), 0) << "added ink";
    const auto pictures = Pictures(result->pVdb);
    ASSERT_EQ(pictures.size(), 4u);
    EXPECT_EQ(InkColumns(pictures[0]), std::vector<int>({20, 60}));
    EXPECT_TRUE(InkColumns(pictures[1]).empty());
    EXPECT_TRUE(InkColumns(pictures[2]).empty());
    // Colours, flags and page of the three classes.
    const COLORREF colours[3] = {RGB(32, 32, 32), RGB(255, 0, 0), RGB(0, 0, 255)};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(pictures[i]->m_crColor, colours[i]);
        // All three bits of the mask have to be set; other flags are left open.
        EXPECT_EQ(pictures[i]->m_nFlags & 0x91u, 0x91u);
        EXPECT_EQ(pictures[i]->m_nPage, 0);
        POINT start{};
        pictures[i]->GetStartPoint(&start);
        EXPECT_EQ(CPoint(start), CPoint(0, 0));
    }
    // The result document's blank raster and title.
    ASSERT_NE(result->pRaster, nullptr);
    EXPECT_EQ(result->pRaster->GetSize(), CSize(kW, kH));
    EXPECT_EQ(result->pRaster->GetDpi(), 300);
    EXPECT_EQ(result->strBaseName, CString("## Compare result ##"));
}

TEST_F(CompareDrawingsTest, ALineMovedOnePixelIsOneRedAndOneBlueLine) {
    auto o = Lines({20, 60}), r = Lines({20, 61});
    std::unique_ptr<CDocPackage> result(CompareDrawings(o.get(), r.get(), kW, kH, 300, nullptr));
    ASSERT_TRUE(result);
    const auto pictures = Pictures(result->pVdb);
    ASSERT_EQ(pictures.size(), 4u);
    // There is no tolerance for small shifts: column 20 is in both, 60 only in the original and 61
    // only in the revision.
    EXPECT_EQ(InkColumns(pictures[0]), std::vector<int>({20}));
    EXPECT_EQ(InkColumns(pictures[1]), std::vector<int>({60}));
    EXPECT_EQ(InkColumns(pictures[2]), std::vector<int>({61}));
}

TEST_F(CompareDrawingsTest, LegendIsScaledByTheLongerSide) {
    // Swapping width and height must give the same scale, as only the longer side counts.
    EXPECT_NEAR(CompareLegendScale(10000, 7000), 2.54, 1e-9);
    EXPECT_NEAR(CompareLegendScale(7000, 10000), 2.54, 1e-9);
    auto o = Lines({5}), r = Lines({5});
    std::unique_ptr<CDocPackage> result(CompareDrawings(o.get(), r.get(), kW, kH, 300, nullptr));
    ASSERT_TRUE(result);
    CEntityWmf* legend = Pictures(result->pVdb).back();
    ASSERT_NE(legend->GetMetafile(), nullptr);
    // Placed at (100000, 100000), then scaled about the origin.
    const double f = CompareLegendScale(kW, kH);
    RECT box{};
    legend->GetBoundRect(&box, 0);
    // min and abs keep the checks independent of which edge the rectangle names left. The 2 units
    // allow for rounding after the scaling.
    EXPECT_NEAR(std::min(box.left, box.right), 100000 * f, 2);
    EXPECT_NEAR(std::abs(box.right - box.left), legend->m_nFrameWidth * 100.0 * f, 2);
    EXPECT_EQ(legend->m_nPage, 0);
}

TEST_F(CompareDrawingsTest, RastersThatDoNotMatchGiveNoResult) {
    auto o = Lines({5}), r = Lines({5}), other = Lines({5}, kW + 1, kH);
    auto deep = std::make_unique<CRaster>(300, 2, kW, kH, 0, 0);
    // Each case departs from a valid call in one respect only: a missing raster, one extra column
    // or another depth.
    struct Case {
        const char* what;
        CTRaster* original;
        CTRaster* revision;
    } cases[] = {{"no original", nullptr, r.get()},
                 {"no revision", o.get(), nullptr},
                 {"other size", o.get(), other.get()},
                 {"8 bits", o.get(), deep.get()}};
    for (const Case& c : cases) {
        std::unique_ptr<CDocPackage> result(CompareDrawings(c.original, c.revision, kW, kH, 300, nullptr));
        EXPECT_FALSE(result) << c.what;
    }
    // A successful run would have emptied this raster, as both inputs have the same line. Ink
    // still there shows that the refusals came before anything was changed.
    EXPECT_GT(Ink(*o), 0) << "left as it was";
}

// FNV-1a of a metafile's bytes and of a raster's pixels, row by row.
uint64_t Fnv(const BYTE* p, size_t n, uint64_t h = 1469598103934665603ull) {
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}
uint64_t MetafileHash(CEntityWmf* picture) {
    HENHMETAFILE emf = picture->GetMetafile();
    // The first call, without a buffer, returns only the size; the second copies the bytes. The
    // header is hashed too, so a change of bounds or frame shows even if the pixels stay the same.
    std::vector<BYTE> bits(GetEnhMetaFileBits(emf, 0, nullptr));
    GetEnhMetaFileBits(emf, UINT(bits.size()), bits.data());
    return Fnv(bits.data(), bits.size());
}
uint64_t PixelHash(CTRaster& r) {
    uint64_t h = 1469598103934665603ull;
    for (int y = 0; y < r.GetSize().cy; ++y)
        for (int x = 0; x < r.GetSize().cx; ++x) {
            // One byte of 0 or 1 goes in for each pixel, so row padding and the way the raster
            // stores its bits do not affect the hash.
            const BYTE ink = r.GetPixelColor(x, y) == RGB(0, 0, 0);
            h = Fnv(&ink, 1, h);
        }
    return h;
}

// A sheet of lines of several widths and boxes, the revision with every
// third vertical line moved and some boxes more; widths off the byte.
std::unique_ptr<CRaster> Drawing(int w, int h, bool revision) {
    auto r = std::make_unique<CRaster>(300, 0, w, h, 0, 0);
    HDC hdc = r->GetDC();
    CDC dc;
    dc.Attach(hdc);
    // Lines are 1, 2 and 3 pixels thick in turn. A sheet 40 high gets only the one at row 7, since
    // the next would be at 44.
    for (int y = 7, k = 0; y < h; y += 37, ++k) dc.FillSolidRect(0, y, w, 1 + k % 3, RGB(0, 0, 0));
    // For a width of 64 the lines start at 3, 32 and 61, and in the revision the first moves to 5.
    // The third is 3 wide and ends exactly at the right edge.
    for (int x = 3, k = 0; x < w; x += 29, ++k)
        dc.FillSolidRect(x + (revision && k % 3 == 0 ? 2 : 0), 0, 1 + k % 4, h, RGB(0, 0, 0));
    // The fixed seed and the wrapping unsigned arithmetic give the same sequence in each run, so
    // the first 50 boxes agree in both drawings and the last ten exist only in the revision.
    // Changing a constant here invalidates the recorded hashes.
    unsigned seed = 5;
    for (int i = 0; i < (revision ? 60 : 50); ++i) {
        seed = seed * 1103515245u + 12345u;
        const int x = int((seed >> 8) % unsigned(w)), y = int((seed >> 4) % unsigned(h));
        // Boxes are 3 to 42 wide and 2 to 16 high, and may reach over the right or bottom edge.
        dc.FillSolidRect(x, y, 3 + int(seed % 40), 2 + int((seed >> 3) % 15), RGB(0, 0, 0));
    }
    dc.Detach();
    r->ReleaseDC();
    return r;
}

TEST_F(CompareDrawingsTest, PicturesAndRastersKeepTheirBytesOnDrawingsOfManyWidths) {
    // The hashes of the pictures' metafiles and of the rasters left behind,
    // as the comparison made them when its pieces were separate steps.
    struct Case {
        int w, h;
        uint64_t pictures[3], deleted, added;
    };
    // 64 fills whole bytes, while 1003 and 333 leave 3 and 5 pixels in the last byte of a row,
    // where mistakes in masking would show.
    const Case cases[] = {
        {1003, 517, {9240915117871094966ull, 17418985422862306257ull, 395679963803039264ull},
         18356358147731490173ull, 6651357270524902320ull},
        {64, 40, {15515587153144483976ull, 6658686040927605438ull, 13548959292397041567ull},
         13210137080135402880ull, 4627881477222818075ull},
        {333, 1201, {10334510089984826683ull, 7817539373877297758ull, 12572226732740448144ull},
         579757781352440832ull, 9097007914952636342ull},
    };
    for (const Case& c : cases) {
        auto o = Drawing(c.w, c.h, false), r = Drawing(c.w, c.h, true);
        std::unique_ptr<CDocPackage> result(CompareDrawings(o.get(), r.get(), c.w, c.h, 300, nullptr));
        ASSERT_TRUE(result);
        const auto pictures = Pictures(result->pVdb);
        ASSERT_EQ(pictures.size(), 4u);
        // Only the three comparison pictures are hashed; the legend, fourth in the list, is left
        // out.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(MetafileHash(pictures[size_t(i)]), c.pictures[i]) << c.w << " x " << c.h << " picture " << i;
        EXPECT_EQ(PixelHash(*o), c.deleted) << c.w << " x " << c.h;
        EXPECT_EQ(PixelHash(*r), c.added) << c.w << " x " << c.h;
    }
}

}  // namespace
