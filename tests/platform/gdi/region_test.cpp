/*
 * Checks region handles by reading their contents back as plain rectangles and comparing them with
 * hand-worked lists, areas and boxes. RectsOf turns a handle into that list through GetRegionData;
 * Area and SameRects work on its result, so the expected lists must follow the stored order, by
 * rows and then from left to right. Rgn deletes a handle when the test leaves its scope, also when
 * an ASSERT returns early. The later tests feed the exported bytes back through ExtCreateRegion,
 * first intact and then with damaged headers, and the last one goes through the CRgn wrapper.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/gdi/crgn.h"
#include "platform/gdi/region.h"

namespace {

// Asks twice: a null buffer gives the size needed, then the same size must come back from the real
// copy. The header is copied out of the byte buffer because the rectangles start right behind it,
// at sizeof hdr.
std::vector<RECT> RectsOf(HRGN h) {
    DWORD size = GetRegionData(h, 0, nullptr);
    std::vector<unsigned char> buf(size);
    EXPECT_EQ(GetRegionData(h, size, reinterpret_cast<RGNDATA*>(buf.data())), size);
    RGNDATAHEADER hdr;
    std::memcpy(&hdr, buf.data(), sizeof hdr);
    std::vector<RECT> rects(hdr.nCount);
    if (hdr.nCount) std::memcpy(rects.data(), buf.data() + sizeof hdr, hdr.nCount * sizeof(RECT));
    return rects;
}

// Order counts: the same rectangles listed differently compare as unequal. RECT is four 32-bit
// fields without padding, so comparing bytes is comparing values.
bool SameRects(const std::vector<RECT>& a, const std::vector<RECT>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::memcmp(&a[i], &b[i], sizeof(RECT)) != 0) return false;
    return true;
}

// The sum equals the pixel count as long as the rectangles do not overlap, so a wrong split into
// bands also shows up here. The width is widened before the multiplication, which would otherwise
// be done in 32 bits.
long long Area(HRGN h) {
    long long a = 0;
    for (const RECT& r : RectsOf(h)) a += (long long)(r.right - r.left) * (r.bottom - r.top);
    return a;
}

// Owns a handle for the length of a test.
struct Rgn {
    explicit Rgn(HRGN h) : h(h) {}
    ~Rgn() { DeleteObject(h); }
    // Lets an Rgn stand wherever a call takes an HRGN; ownership stays with the Rgn.
    operator HRGN() const { return h; }
    HRGN h;
};

}  // namespace

TEST(Region, PolygonCoversPixelsWhoseCentresAreInside) {
    // Centres on the hypotenuse (x + 0.5 == 3.5 in row 0, ...) are on a right
    // edge and so outside; centres on the left edge x = 0 are inside.
    POINT tri[] = {{0, 0}, {4, 0}, {0, 4}};
    // In row 0 the hypotenuse is crossed at 3.5, which leaves centres 0.5, 1.5 and 2.5, so the
    // span is 0 to 3. In row 3 it is crossed at 0.5, on the one centre left, so that row is empty
    // and the list ends after three rectangles.
    Rgn r(CreatePolygonRgn(tri, 3, ALTERNATE));
    ASSERT_TRUE(r.h);
    EXPECT_TRUE(SameRects(RectsOf(r), {{0, 0, 3, 1}, {0, 1, 2, 2}, {0, 2, 1, 3}}));

    // An axis-aligned polygon gives exactly the rectangle region.
    POINT sq[] = {{2, 3}, {12, 3}, {12, 8}, {2, 8}};
    Rgn p(CreatePolygonRgn(sq, 4, WINDING));
    // Both regions are half-open: column 12 and row 8 lie on the right and bottom edges and are
    // outside, while the corner (2, 3) is inside.
    Rgn q(CreateRectRgn(2, 3, 12, 8));
    EXPECT_TRUE(EqualRgn(p, q));
    EXPECT_FALSE(PtInRegion(p, 12, 5));
    EXPECT_FALSE(PtInRegion(p, 5, 8));
    EXPECT_TRUE(PtInRegion(p, 2, 3));
}

TEST(Region, FillModesDifferOnDoublyWoundAreas) {
    // The square walked round twice: winding number 2 inside.
    POINT twice[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}, {10, 0}, {10, 10}, {0, 10}};
    // A ray out of the square meets two edges at the same place. The even count means outside for
    // ALTERNATE, which leaves nothing, while the winding sum of 2 is not zero and keeps the
    // square.
    Rgn alt(CreatePolygonRgn(twice, 8, ALTERNATE));
    Rgn win(CreatePolygonRgn(twice, 8, WINDING));
    RECT box;
    EXPECT_EQ(GetRgnBox(alt, &box), NULLREGION);
    EXPECT_EQ(GetRgnBox(win, &box), SIMPLEREGION);
    EXPECT_EQ(box.right, 10);

    // A five-pointed star: its centre is inside under WINDING only.
    POINT star[] = {{50, 0}, {79, 90}, {2, 35}, {97, 35}, {21, 90}};
    // The vertices skip one point of the pentagon at a time, so the outline goes round the centre
    // twice. The tip at (50, 10) is wound once and belongs to both regions.
    Rgn sa(CreatePolygonRgn(star, 5, ALTERNATE));
    Rgn sw(CreatePolygonRgn(star, 5, WINDING));
    EXPECT_FALSE(PtInRegion(sa, 50, 50));
    EXPECT_TRUE(PtInRegion(sw, 50, 50));
    EXPECT_TRUE(PtInRegion(sa, 50, 10));
    // The one-row test must give the same answer as the region built from the same points, in both
    // fill modes.
    EXPECT_EQ(morvalen::gdi::PointInPolygonRow(star, 5, WINDING, 50, 50), true);
    EXPECT_EQ(morvalen::gdi::PointInPolygonRow(star, 5, ALTERNATE, 50, 50), false);
}

TEST(Region, PolygonRefusals) {
    POINT two[] = {{0, 0}, {5, 5}};
    EXPECT_EQ(CreatePolygonRgn(two, 1, WINDING), nullptr);
    EXPECT_EQ(CreatePolygonRgn(two, 2, 7), nullptr);
    EXPECT_EQ(CreatePolygonRgn(nullptr, 3, WINDING), nullptr);
    // Taller than the row limit: refused instead of allocating a band per row.
    POINT tall[] = {{0, -2000000000}, {10, 2000000000}, {0, 2000000000}};
    // The triangle spans 4,000,000,000 rows, so even its height does not fit a signed 32-bit
    // integer.
    EXPECT_EQ(CreatePolygonRgn(tall, 3, WINDING), nullptr);
    // The one-row test has no such limit.
    EXPECT_TRUE(morvalen::gdi::PointInPolygonRow(tall, 3, WINDING, 1, 1500000000));
}

TEST(Region, CombineModes) {
    Rgn a(CreateRectRgn(0, 0, 10, 10));
    Rgn b(CreateRectRgn(5, 5, 15, 15));
    // The two 10 by 10 squares share a 5 by 5 corner, which gives the areas: OR 100 + 100 - 25 =
    // 175, XOR 175 - 25 = 150, DIFF 100 - 25 = 75. The tops and bottoms at 5 and 10 cut the union
    // into three bands.
    struct Case {
        int mode;
        int kind;
        long long area;
        std::vector<RECT> rects;
    } cases[] = {
        {RGN_AND, SIMPLEREGION, 25, {{5, 5, 10, 10}}},
        {RGN_OR, COMPLEXREGION, 175, {{0, 0, 10, 5}, {0, 5, 15, 10}, {5, 10, 15, 15}}},
        {RGN_XOR, COMPLEXREGION, 150, {{0, 0, 10, 5}, {0, 5, 5, 10}, {10, 5, 15, 10}, {5, 10, 15, 15}}},
        {RGN_DIFF, COMPLEXREGION, 75, {{0, 0, 10, 5}, {0, 5, 5, 10}}},
        {RGN_COPY, SIMPLEREGION, 100, {{0, 0, 10, 10}}},
    };
    for (const Case& c : cases) {
        // CombineRgn writes into an existing region, so an empty one is made first. A new one for
        // each mode keeps an earlier result from passing as the current one.
        Rgn d(CreateRectRgn(0, 0, 0, 0));
        EXPECT_EQ(CombineRgn(d, a, b, c.mode), c.kind) << c.mode;
        EXPECT_EQ(Area(d), c.area) << c.mode;
        EXPECT_TRUE(SameRects(RectsOf(d), c.rects)) << c.mode;
    }
    Rgn far(CreateRectRgn(100, 100, 110, 110));
    Rgn d(CreateRectRgn(0, 0, 1, 1));
    // An empty intersection is a valid result, reported as NULLREGION; ERROR is for an unknown
    // mode or a missing source.
    EXPECT_EQ(CombineRgn(d, a, far, RGN_AND), NULLREGION);
    EXPECT_EQ(CombineRgn(d, a, far, 9), ERROR);
    EXPECT_EQ(CombineRgn(d, a, nullptr, RGN_OR), ERROR);
    // The destination may be one of the sources.
    EXPECT_EQ(CombineRgn(a, a, b, RGN_DIFF), COMPLEXREGION);
    EXPECT_EQ(Area(a), 75);
}

// The region kind is checked along with equality, because a union left in two pieces would cover
// the right pixels and still report COMPLEXREGION.
TEST(Region, ResultsAreInTheUniqueBandedForm) {
    Rgn l(CreateRectRgn(0, 0, 5, 10));
    Rgn r(CreateRectRgn(5, 0, 10, 10));
    Rgn d(CreateRectRgn(0, 0, 0, 0));
    EXPECT_EQ(CombineRgn(d, l, r, RGN_OR), SIMPLEREGION);  // touching spans merge
    Rgn whole(CreateRectRgn(0, 0, 10, 10));
    EXPECT_TRUE(EqualRgn(d, whole));
    Rgn top(CreateRectRgn(0, 0, 10, 4));
    Rgn bottom(CreateRectRgn(0, 4, 10, 10));
    EXPECT_EQ(CombineRgn(d, top, bottom, RGN_OR), SIMPLEREGION);  // equal bands merge
    EXPECT_TRUE(EqualRgn(d, whole));
    // Removing and adding back a hole gives the same region again.
    Rgn hole(CreateRectRgn(3, 3, 6, 6));
    // The hole leaves four rectangles in three bands. Filling it must first join the two spans of
    // the middle band and then merge three bands that have become equal.
    EXPECT_EQ(CombineRgn(d, whole, hole, RGN_DIFF), COMPLEXREGION);
    EXPECT_EQ(CombineRgn(d, d, hole, RGN_OR), SIMPLEREGION);
    EXPECT_TRUE(EqualRgn(d, whole));
    EXPECT_EQ(EqualRgn(d, nullptr), ERROR);
}

TEST(Region, OffsetBoxAndHitTests) {
    // The box becomes 0, 0, 10, 20, and after the offset by (5, -5) it is 5, -5, 15, 15. The hit
    // tests below probe the first pixel and the excluded right and bottom edges of that box.
    Rgn r(CreateRectRgn(10, 20, 0, 0));  // corners are normalised
    RECT box;
    EXPECT_EQ(GetRgnBox(r, &box), SIMPLEREGION);
    EXPECT_EQ(box.left, 0);
    EXPECT_EQ(box.bottom, 20);
    EXPECT_EQ(OffsetRgn(r, 5, -5), SIMPLEREGION);
    GetRgnBox(r, &box);
    EXPECT_EQ(box.left, 5);
    EXPECT_EQ(box.top, -5);
    EXPECT_TRUE(PtInRegion(r, 5, -5));
    EXPECT_FALSE(PtInRegion(r, 15, 0));
    EXPECT_FALSE(PtInRegion(r, 6, 15));
    // The first rectangle shares just the pixel (14, 14) with the region, the second begins on the
    // excluded edge at 15, and the third is the first with its corners swapped.
    RECT inside{14, 14, 100, 100}, touching{15, 0, 20, 5}, flipped{100, 100, 14, 14};
    EXPECT_TRUE(RectInRegion(r, &inside));
    EXPECT_FALSE(RectInRegion(r, &touching));
    EXPECT_TRUE(RectInRegion(r, &flipped));
    // An offset that would leave the coordinate range fails and moves nothing.
    EXPECT_EQ(OffsetRgn(r, 2147483640, 0), ERROR);
    // The left edge would still fit at 2147483645, but the right one, 15 + 2147483640, passes
    // 2147483647. The box must therefore be unmoved on both sides.
    GetRgnBox(r, &box);
    EXPECT_EQ(box.left, 5);
    // Zero width makes an empty region, whose box is all zeros and not the 3, 3, 3, 9 it was
    // created with.
    Rgn empty(CreateRectRgn(3, 3, 3, 9));
    EXPECT_EQ(GetRgnBox(empty, &box), NULLREGION);
    EXPECT_EQ(box.left | box.top | box.right | box.bottom, 0);
}

TEST(Region, RoundRectsAndEllipses) {
    // The pen's dot: a rectangle w + 1 wide gives w pixels.
    for (int w : {1, 2, 3, 5, 8}) {
        // Two thirds of the width, rounded to nearest: 1, 1, 2, 3 and 5 for the widths tested. The
        // cut corners must not shrink the dot's bounding box.
        int c = static_cast<int>(w / 1.5 + 0.5);
        Rgn dot(CreateRoundRectRgn(0, 0, w + 1, w + 1, c, c));
        RECT box;
        GetRgnBox(dot, &box);
        EXPECT_EQ(box.right - box.left, w) << w;
        EXPECT_EQ(box.bottom - box.top, w) << w;
    }
    // The right and bottom edges are left out, so a box of 21 gives pixels 0 to 19, and the mirror
    // image of x is 19 - x.
    Rgn e(CreateEllipticRgn(0, 0, 21, 21));
    RECT box;
    EXPECT_EQ(GetRgnBox(e, &box), COMPLEXREGION);
    EXPECT_EQ(box.left, 0);
    EXPECT_EQ(box.right, 20);
    EXPECT_TRUE(PtInRegion(e, 10, 10));
    EXPECT_FALSE(PtInRegion(e, 0, 0));
    EXPECT_FALSE(PtInRegion(e, 19, 19));
    // Symmetric about its centre.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) ASSERT_EQ(PtInRegion(e, x, y), PtInRegion(e, 19 - x, 19 - y)) << x << "," << y;
    // Taller than a region may be: refused rather than a band per row.
    EXPECT_EQ(CreateEllipticRgn(-2000000000, -2000000000, 2000000000, 2000000000), nullptr);
    // A corner ellipse of size zero cuts nothing off, yet the last row and column are still left
    // out, so 11 by 6 equals a plain rectangle of 10 by 5.
    Rgn flat(CreateRoundRectRgn(0, 0, 11, 6, 0, 0));
    Rgn rect(CreateRectRgn(0, 0, 10, 5));
    EXPECT_TRUE(EqualRgn(flat, rect));
}

TEST(RegionData, LayoutAndRoundTrip) {
    Rgn a(CreateRectRgn(0, 0, 10, 10));
    Rgn hole(CreateRectRgn(3, 3, 6, 6));
    CombineRgn(a, a, hole, RGN_DIFF);
    DWORD size = GetRegionData(a, 0, nullptr);
    // The hole splits the square into one rectangle above, two beside and one below: four of 16
    // bytes after a header of 32.
    EXPECT_EQ(size, 32u + 4 * 16);
    std::vector<unsigned char> buf(size);
    EXPECT_EQ(GetRegionData(a, size - 1, reinterpret_cast<RGNDATA*>(buf.data())), 0u);
    EXPECT_EQ(GetRegionData(a, size, reinterpret_cast<RGNDATA*>(buf.data())), size);
    // The header is read as bare words, so its byte layout is checked independently of the struct
    // declaration.
    DWORD words[8];
    std::memcpy(words, buf.data(), 32);
    EXPECT_EQ(words[0], 32u);  // dwSize
    EXPECT_EQ(words[1], 1u);   // RDH_RECTANGLES
    EXPECT_EQ(words[2], 4u);   // nCount
    EXPECT_EQ(words[3], 64u);  // nRgnSize
    EXPECT_EQ(words[6], 10u);  // rcBound.right
    LONG first[4];
    std::memcpy(first, buf.data() + 32, 16);
    // The first rectangle is the full-width band above the hole: right edge 10, bottom 3.
    EXPECT_EQ(first[2], 10);
    EXPECT_EQ(first[3], 3);
    Rgn back(ExtCreateRegion(nullptr, size, reinterpret_cast<RGNDATA*>(buf.data())));
    EXPECT_TRUE(EqualRgn(a, back));

    // A pure shift must give the same region as OffsetRgn with the same distances; the quarter
    // turn below is refused.
    XFORM move{1, 0, 0, 1, 100, 50};
    Rgn moved(ExtCreateRegion(&move, size, reinterpret_cast<RGNDATA*>(buf.data())));
    OffsetRgn(a, 100, 50);
    EXPECT_TRUE(EqualRgn(a, moved));
    XFORM turn{0, 1, -1, 0, 0, 0};
    EXPECT_EQ(ExtCreateRegion(&turn, size, reinterpret_cast<RGNDATA*>(buf.data())), nullptr);
}

TEST(RegionData, ImportChecksHeaderAndCounts) {
    // The count is written as given, whatever the number of rectangles that follow, so a header
    // can promise more than the buffer holds.
    auto make = [](DWORD dwSize, DWORD type, DWORD count, std::vector<RECT> rects) {
        std::vector<unsigned char> b(32 + rects.size() * 16);
        // The product is 32 bits wide: a count of 0x10000001 wraps to a size of 16, so the size
        // field looks harmless while the count is huge.
        RGNDATAHEADER h{dwSize, type, count, count * 16, {0, 0, 0, 0}};
        std::memcpy(b.data(), &h, 32);
        if (!rects.empty()) std::memcpy(b.data() + 32, rects.data(), rects.size() * 16);
        return b;
    };
    auto create = [](const std::vector<unsigned char>& b, DWORD size) {
        return ExtCreateRegion(nullptr, size, reinterpret_cast<const RGNDATA*>(b.data()));
    };
    std::vector<RECT> two = {{0, 0, 4, 4}, {2, 2, 8, 8}};
    // 32 + 2 * 16 = 64 bytes, so sizes of 31 and 63 each fall one byte short of a limit.
    auto good = make(32, 1, 2, two);
    struct Case {
        const char* what;
        std::vector<unsigned char> data;
        DWORD size;
    } refused[] = {
        {"count beyond the data", make(32, 1, 3, two), 64},
        {"huge count", make(32, 1, 0x10000001u, two), 64},
        {"size shorter than the header", good, 31},
        {"size shorter than the rectangles", good, 63},
        {"header size", make(24, 1, 2, two), 64},
        {"type", make(32, 2, 2, two), 64},
    };
    for (const Case& c : refused) {
        HRGN h = create(c.data, c.size);
        EXPECT_EQ(h, nullptr) << c.what;
        DeleteObject(h);
    }
    EXPECT_EQ(ExtCreateRegion(nullptr, 64, nullptr), nullptr);

    // Overlapping, unsorted and empty rectangles make their union.
    auto messy = make(32, 1, 3, {{2, 2, 8, 8}, {5, 5, 5, 9}, {0, 0, 4, 4}});
    Rgn m(create(messy, static_cast<DWORD>(messy.size())));
    ASSERT_TRUE(m.h);
    // The squares of 16 and 36 pixels share 2 by 2, and the rectangle of zero width adds nothing.
    EXPECT_EQ(Area(m), 16 + 36 - 4);
    EXPECT_TRUE(SameRects(RectsOf(m), {{0, 0, 4, 2}, {0, 2, 8, 4}, {2, 4, 8, 8}}));
    // Overlapping tall rectangles whose union would take quadratic work are refused.
    std::vector<RECT> stairs;
    // Each rectangle starts one row lower and all end at the same row, so the union is a single
    // rectangle. Listing the rectangles that cover each of the 6000 top rows would still take
    // about 18 million entries, so a small result does not make the input cheap.
    for (int i = 0; i < 6000; ++i) stairs.push_back(RECT{0, i, 10, 1000000});
    auto hostile = make(32, 1, DWORD(stairs.size()), stairs);
    EXPECT_EQ(create(hostile, DWORD(hostile.size())), nullptr);
    // A header with no rectangles is complete at 32 bytes and gives an empty region, not a
    // refusal.
    Rgn none(create(make(32, 1, 0, {}), 32));
    RECT box;
    EXPECT_EQ(GetRgnBox(none, &box), NULLREGION);
}

TEST(Region, HandlesAreChecked) {
    // Kept as a bare handle because the test deletes it itself; the calls after that use a handle
    // whose object is gone and must fail cleanly.
    HRGN h = CreateRectRgn(0, 0, 5, 5);
    EXPECT_EQ(GetObjectType(h), static_cast<DWORD>(OBJ_REGION));
    EXPECT_TRUE(DeleteObject(h));
    EXPECT_FALSE(DeleteObject(h));
    RECT box;
    EXPECT_EQ(GetRgnBox(h, &box), ERROR);
    EXPECT_FALSE(PtInRegion(h, 1, 1));
    EXPECT_EQ(OffsetRgn(h, 1, 1), ERROR);
}

TEST(CRgn, WrapsOneHandle) {
    CRgn a, b, c;
    EXPECT_TRUE(a.CreateRectRgn(0, 0, 10, 10));
    EXPECT_FALSE(a.CreateRectRgn(0, 0, 1, 1));  // already holds one
    POINT tri[] = {{0, 0}, {10, 0}, {0, 10}};
    EXPECT_TRUE(b.CreatePolygonRgn(tri, 3, ALTERNATE));
    EXPECT_TRUE(c.CreateRectRgn(0, 0, 0, 0));
    // The destination must already hold a region, hence the empty one above. The triangle takes
    // (1, 1) away, while (9, 9) lies beyond its hypotenuse and stays.
    EXPECT_EQ(c.CombineRgn(&a, &b, RGN_DIFF), COMPLEXREGION);
    EXPECT_FALSE(c.PtInRegion(1, 1));
    EXPECT_TRUE(c.PtInRegion(9, 9));
    CRgn d;
    std::vector<unsigned char> buf(c.GetRegionData(nullptr, 0));
    c.GetRegionData(reinterpret_cast<RGNDATA*>(buf.data()), static_cast<int>(buf.size()));
    EXPECT_TRUE(d.CreateFromData(nullptr, static_cast<int>(buf.size()), reinterpret_cast<RGNDATA*>(buf.data())));
    EXPECT_TRUE(d.EqualRgn(&c));
    // Detach hands the handle to the caller, who must then delete it, as the wrapper no longer
    // will.
    HGDIOBJ h = d.Detach();
    EXPECT_EQ(d.m_hObject, nullptr);
    EXPECT_TRUE(DeleteObject(h));
}
