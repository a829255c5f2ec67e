// The drop shadow: a band right of and below the rectangle, darker near it,
// the rectangle itself and the far corner untouched.
#include "platform/uikit/dropshadow.h"

#include <gtest/gtest.h>

#include "platform/gdi/dc.h"

TEST(DropShadow, ABandRightAndBelowFadingOutward) {
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = 60;
    bmi.bmiHeader.biHeight = -60;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
    CDC dc;
    dc.Attach(CreateCompatibleDC(nullptr));
    HBITMAP old = SelectObject(dc.m_hDC, bmp);
    dc.FillSolidRect(0, 0, 60, 60, RGB(255, 255, 255));
    const CRect r(10, 10, 40, 40);
    BCGPDrawShadow(&dc, r, 5);
    const COLORREF near = dc.GetPixel(40, 25), far = dc.GetPixel(44, 25), below = dc.GetPixel(25, 40);
    EXPECT_LT(GetRValue(near), GetRValue(far));
    EXPECT_LT(GetRValue(far), 255);
    EXPECT_EQ(near, below);
    EXPECT_EQ(dc.GetPixel(45, 25), RGB(255, 255, 255));  // past the depth
    EXPECT_EQ(dc.GetPixel(41, 11), RGB(255, 255, 255));  // the band starts depth below the top
    EXPECT_EQ(dc.GetPixel(25, 25), RGB(255, 255, 255));  // inside untouched
    BCGPDrawShadow(&dc, CRect(), 5);  // nothing for an empty rectangle
    SelectObject(dc.m_hDC, old);
    DeleteObject(bmp);
    DeleteDC(dc.Detach());
}
