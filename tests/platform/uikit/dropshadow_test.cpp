// The drop shadow: a band right of and below the rectangle, darker near it,
// the rectangle itself and the far corner untouched.
#include "platform/uikit/dropshadow.h"

#include <gtest/gtest.h>

#include "platform/gdi/dc.h"
#include "tests/platform/gdi/offscreen.h"

TEST(DropShadow, ABandRightAndBelowFadingOutward) {
    COffscreen page(60, 60, RGB(255, 255, 255));
    CDC& dc = *page.DC();
    const CRect r(10, 10, 40, 40);
    BCGPDrawShadow(&dc, r, 5);
    const COLORREF near = dc.GetPixel(40, 25), far = dc.GetPixel(44, 25), below = dc.GetPixel(25, 40);
    EXPECT_LT(GetRValue(near), GetRValue(far));
    EXPECT_LT(GetRValue(far), 255);
    EXPECT_EQ(near, below);
    EXPECT_EQ(dc.GetPixel(45, 25), RGB(255, 255, 255)); // past the depth
    EXPECT_EQ(dc.GetPixel(41, 11), RGB(255, 255, 255)); // the band starts depth below the top
    EXPECT_EQ(dc.GetPixel(25, 25), RGB(255, 255, 255)); // inside untouched
    BCGPDrawShadow(&dc, CRect(), 5);                    // nothing for an empty rectangle
}
