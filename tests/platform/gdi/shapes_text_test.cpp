// Rounded rectangles (drawn, recorded into metafiles and played back) and the
// path ellipsis of DrawText.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/gdi/dc.h"
#include "platform/gdi/emf.h"
#include "tests/platform/gdi/offscreen.h"

namespace {

TEST(RoundRect, FillsInsideTheBoxAndLeavesTheCornersOut) {
    COffscreen out(100, 60, RGB(255, 255, 255));
    CBrush red(RGB(255, 0, 0));
    // Without an outline, the pixels next to the edge show the brush alone.
    CPen none(PS_NULL, 0, RGB(0, 0, 0));
    CBrush* oldBrush = out.DC()->SelectObject(&red);
    CPen* oldPen = out.DC()->SelectObject(&none);
    ASSERT_TRUE(out.DC()->RoundRect(10, 10, 90, 50, 25, 25));
    // The old objects go back before the pen and brush are destroyed at the end of the test, so
    // neither is deleted while still selected.
    out.DC()->SelectObject(oldPen);
    out.DC()->SelectObject(oldBrush);
    EXPECT_EQ(out.At(50, 30), RGB(255, 0, 0));
    EXPECT_EQ(out.At(50, 11), RGB(255, 0, 0)) << "edge middle";
    // The corner's radius is 12.5. The centre of this pixel is 11 away from the ellipse's centre
    // in both directions, about 15.6 in all, so it stays white.
    EXPECT_EQ(out.At(11, 11), RGB(255, 255, 255)) << "corner cut";
    EXPECT_EQ(out.At(95, 30), RGB(255, 255, 255)) << "outside";
}

TEST(RoundRect, RecordedInAMetafileAndPlayedBack) {
    const RECT frame{0, 0, 2000, 1000};
    HDC rec = CreateEnhMetaFile(nullptr, nullptr, &frame, "round\0");
    ASSERT_NE(rec, nullptr);
    CBrush blue(RGB(0, 0, 255));
    CDC dc;
    dc.Attach(rec);
    CBrush* old = dc.SelectObject(&blue);
    dc.RoundRect(0, 0, 80, 40, 20, 20);
    dc.SelectObject(old);
    // The wrapper merely borrows the recording context. Detaching keeps its destructor from
    // deleting the handle that CloseEnhMetaFile finishes.
    dc.Detach();
    HENHMETAFILE emf = CloseEnhMetaFile(rec);
    ASSERT_NE(emf, nullptr);
    // The record survives the metafile's own check (bits in, bits out).
    std::vector<BYTE> bits(GetEnhMetaFileBits(emf, 0, nullptr));
    GetEnhMetaFileBits(emf, UINT(bits.size()), bits.data());
    HENHMETAFILE again = SetEnhMetaFileBits(UINT(bits.size()), bits.data());
    ASSERT_NE(again, nullptr);
    COffscreen out(80, 40, RGB(255, 255, 255));
    ASSERT_TRUE(PlayEnhMetaFile(out.DC()->m_hDC, again, CRect(0, 0, 80, 40)));
    EXPECT_EQ(out.At(40, 20), RGB(0, 0, 255));
    EXPECT_EQ(out.At(1, 1), RGB(255, 255, 255));
    DeleteEnhMetaFile(again);
    DeleteEnhMetaFile(emf);
}

TEST(DrawText, PathEllipsisShortensTheMiddle) {
    COffscreen out(400, 40, RGB(255, 255, 255));
    CDC* dc = out.DC();
    const CString path = "/home/user/drawings/projects/2026/site/plan-final.dxf";
    const int full = dc->GetTextExtent(path).cx;
    // The widths cover a path that fits, one cut to half, and a rectangle with hardly more room
    // than the three dots.
    struct Case {
        int width;
        bool shortened;
    } cases[] = {{full + 10, false}, {full / 2, true}, {dc->GetTextExtent("...").cx + 2, true}};
    for (const Case& c : cases) {
        CRect r(0, 0, c.width, 20);
        // DT_CALCRECT draws nothing and writes the measured size into r, so the width read
        // afterwards is that of the shortened text.
        dc->DrawText(path, &r, DT_SINGLELINE | DT_PATH_ELLIPSIS | DT_CALCRECT);
        EXPECT_LE(r.Width(), std::max(c.width, 1)) << c.width;
        if (c.shortened) {
            EXPECT_LT(r.Width(), full) << c.width;
        } else {
            EXPECT_EQ(r.Width(), full) << c.width;
        }
    }
    // The file name stays when there is room for it.
    const int name = dc->GetTextExtent("...//plan-final.dxf").cx;
    // The spare 30 pixels leave room for the dots and the whole file name; a result narrower than
    // the name would mean that it had been cut.
    CRect r(0, 0, name + 30, 20);
    dc->DrawText(path, &r, DT_SINGLELINE | DT_PATH_ELLIPSIS | DT_CALCRECT);
    EXPECT_GE(r.Width(), dc->GetTextExtent("/plan-final.dxf").cx);
}

}  // namespace
