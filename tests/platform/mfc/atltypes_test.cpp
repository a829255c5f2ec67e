/*
 * Pins the rectangle and point arithmetic, above all that the right and bottom edges lie outside
 * the rectangle, which decides hit tests, emptiness and intersections.
 */
#include <gtest/gtest.h>

#include "afx.h"

TEST(CRect, MeasuresAndHitTestsWithExclusiveFarEdges) {
    CRect r(10, 20, 30, 60);
    EXPECT_EQ(r.Width(), 20);
    EXPECT_EQ(r.Height(), 40);
    EXPECT_EQ(r.Size(), CSize(20, 40));
    EXPECT_EQ(r.CenterPoint(), CPoint(20, 40));
    EXPECT_TRUE(r.PtInRect(CPoint(10, 20)));
    EXPECT_TRUE(r.PtInRect(CPoint(29, 59)));
    EXPECT_FALSE(r.PtInRect(CPoint(30, 40)));
    EXPECT_FALSE(r.PtInRect(CPoint(20, 60)));
    // Both corners are returned by reference, so these lines edit r itself: the far corner (30,
    // 60) becomes (31, 61).
    r.TopLeft() = CPoint(0, 0);
    r.BottomRight() += CSize(1, 1);
    EXPECT_EQ(r, CRect(0, 0, 31, 61));
    EXPECT_TRUE(CRect(5, 5, 5, 9).IsRectEmpty());
    // Empty needs only a zero or negative width or height; null needs all four coordinates to be
    // zero.
    EXPECT_FALSE(CRect(5, 5, 5, 9).IsRectNull());
    EXPECT_TRUE(CRect().IsRectNull());
    LPCRECT p = r;
    EXPECT_EQ(p->right, 31);
}

TEST(CRect, EditsAndSetOperations) {
    CRect r(0, 0, 10, 10);
    r.InflateRect(2, 3);
    EXPECT_EQ(r, CRect(-2, -3, 12, 13));
    r.DeflateRect(2, 3);
    r.OffsetRect(5, -5);
    EXPECT_EQ(r, CRect(5, -5, 15, 5));
    CRect n(10, 10, 0, 0);
    EXPECT_TRUE(n.IsRectEmpty());
    n.NormalizeRect();
    EXPECT_EQ(n, CRect(0, 0, 10, 10));

    CRect a(0, 0, 10, 10), b(5, 5, 20, 20), c(30, 30, 40, 40);
    EXPECT_EQ(a & b, CRect(5, 5, 10, 10));
    EXPECT_EQ(a | b, CRect(0, 0, 20, 20));
    CRect i;
    EXPECT_FALSE(i.IntersectRect(&a, &c));
    // A failed intersection clears the result to zeros, so it holds no leftover coordinates.
    EXPECT_TRUE(i.IsRectNull());
    // Touching edges do not intersect (far edges are exclusive).
    CRect t(10, 0, 20, 10);
    EXPECT_TRUE((a & t).IsRectNull());
    // Empty rectangles take no part in a union.
    EXPECT_EQ(a | CRect(100, 100, 100, 200), a);
    CRect m = a + CPoint(1, 2);
    EXPECT_EQ(m, CRect(1, 2, 11, 12));
    m -= CSize(1, 2);
    EXPECT_EQ(m, a);
    EXPECT_NE(m, b);
    // Subtracting two points gives a distance, hence a CSize and not another point.
    EXPECT_EQ(CPoint(5, 7) - CPoint(2, 3), CSize(3, 4));
}
