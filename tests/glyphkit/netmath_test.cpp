// Numeric helpers of the nets.
#include <gtest/gtest.h>

#include <cmath>

#include "glyphkit/net/netmath.h"

namespace {

// Checks the matrix, vector, class code and class list helpers on cases small enough to work out
// by hand. Solve takes the right side in b and leaves the solution there, so b is filled anew
// before each call.
TEST(GlyphMatrice, SolveExchangesRowsForAZeroPivot) {
    CMatrice m(3, 3);
    const double a[3][3] = {{0, 2, 1}, {1, 1, 1}, {2, 1, 0}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) m.At(r, c) = a[r][c];
    CVector b(3);
    // x = (1, 2, 3)
    b[0] = 7;
    // Row 1 gives 1 + 2 + 3 = 6. Row 0 starts with 0 and cannot be the first pivot row, so
    // elimination has to exchange rows.
    b[1] = 6;
    b[2] = 4;
    ASSERT_TRUE(m.Solve(b));
    EXPECT_NEAR(b[0], 1.0, 1e-12);
    EXPECT_NEAR(b[1], 2.0, 1e-12);
    EXPECT_NEAR(b[2], 3.0, 1e-12);
}

TEST(GlyphMatrice, SolveRefusesSingularAndNonFiniteSystems) {
    CMatrice equalRows(2, 2);
    equalRows.Fill(0.5);  // two equal rows, as two equal examples give
    CVector b(2);
    b.Fill(1.0);
    EXPECT_FALSE(equalRows.Solve(b));

    CMatrice withNan(2, 2);
    withNan.At(0, 0) = 1;
    withNan.At(1, 1) = NAN;
    b.Fill(1.0);
    EXPECT_FALSE(withNan.Solve(b));

    CMatrice notSquare(2, 3);
    b.Fill(1.0);
    EXPECT_FALSE(notSquare.Solve(b));
}

TEST(GlyphVector, ArgMaxTakesTheFirstOfEqualValues) {
    CVector v(4);
    // A new vector holds zeros, so all values tie and the first index wins.
    EXPECT_EQ(v.ArgMax(), 0);
    v[1] = 3;
    v[3] = 3;
    EXPECT_EQ(v.ArgMax(), 1);
    CVector one(1);
    one[0] = -1;
    EXPECT_EQ(one.ArgMax(), 0);
    CVector none;
    EXPECT_EQ(none.ArgMax(), 0);
}

TEST(GlyphVector, RangesOutsideTheVectorAreIgnored) {
    CVector v(3);
    // The end is exclusive and 4 lies beyond the size of 3; the call is dropped whole, not cut to
    // fit.
    v.FillRange(1, 4, 9.0);
    v.FillRange(2, 1, 9.0);
    const double three[3] = {1, 2, 3};
    // SetRange takes a start and a count, so this would write up to index 3.
    v.SetRange(1, 3, three);
    EXPECT_EQ(v[0] + v[1] + v[2], 0.0);
    v.FillRange(1, 3, 5.0);
    v.SetRange(0, 1, three);
    EXPECT_EQ(v[0], 1.0);
    EXPECT_EQ(v[1], 5.0);
    EXPECT_EQ(v[2], 5.0);
}

TEST(GlyphAsciiMap, AddsCodesUpToItsCapacity) {
    CAsciiMap map(2);
    EXPECT_EQ(map.Add('a'), 0);
    EXPECT_EQ(map.Add('b'), 1);
    // A known code returns its index even when the map is full.
    EXPECT_EQ(map.Add('a'), 0);
    EXPECT_EQ(map.Add('c'), -1);
    EXPECT_EQ(map.GetCount(), 2);
    EXPECT_EQ(map.Find('b'), 1);
    EXPECT_EQ(map.Find('c'), -1);
    EXPECT_EQ(map.GetAt(1), 'b');
    EXPECT_EQ(map.GetAt(2), 0);
    EXPECT_EQ(map.GetAt(-1), 0);
}

TEST(GlyphMapping, ComparesClassListsInOrder) {
    CMapping m(3);
    m.SetClassCount(0, 2);
    m.At(0, 0) = 1;
    m.At(0, 1) = 2;
    m.SetClassCount(1, 2);
    m.At(1, 0) = 2;
    m.At(1, 1) = 1;
    EXPECT_FALSE(m.IsSameClasses(0, 1));
    m.SetClassCount(2, 2);
    m.At(2, 0) = 1;
    m.At(2, 1) = 2;
    EXPECT_TRUE(m.IsSameClasses(0, 2));
}

}  // namespace
