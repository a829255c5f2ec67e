// The tools' cursors and the icon and cursor functions of the framework they
// are built on.
#include <unistd.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>

#include "tests/view/viewtest.h"
#include "view/tools/cursors.h"

namespace {

namespace fs = std::filesystem;

const char* const kCursorFolder = MORVALEN_TEST_DATA "/../../res/cursors";

// Picture ids of the fixtures (outside the icons' ranges).
constexpr UINT kPicture = 30500, kBadge = 30501, kOtherBadge = 30502;

// A scratch folder for fixture pictures, removed with the object.
class CScratch {
public:
    CScratch() : m_dir(fs::temp_directory_path() / ("mv_cursor_" + std::to_string(::getpid()))) {
        fs::create_directories(m_dir);
    }
    ~CScratch() {
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    CScratch(const CScratch&) = delete;
    CScratch& operator=(const CScratch&) = delete;
    // A 32 x 32 PNG of colour(x, y), entered in the resource table as id.
    void Picture(UINT id, const std::function<COLORREF(int, int)>& colour) {
        BITMAPINFO bmi{};
        bmi.bmiHeader = {sizeof(BITMAPINFOHEADER), 32, -32, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void* bits = nullptr;
        HBITMAP bmp = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
        CDC dc;
        dc.CreateCompatibleDC(nullptr);
        HBITMAP old = SelectObject(dc.m_hDC, bmp);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) dc.SetPixel(x, y, colour(x, y));
        SelectObject(dc.m_hDC, old);
        const std::string path = (m_dir / (std::to_string(id) + ".png")).string();
        EXPECT_TRUE(WriteBitmapPng(bmp, path.c_str()));
        DeleteObject(bmp);
        AfxGetResources().AddImage(id, path.c_str());
    }

private:
    fs::path m_dir;
};

// The AND and XOR planes of a monochrome 32 x 32 cursor (from GetIconInfo).
struct CPlanes {
    std::array<BYTE, 128> andBits{}, xorBits{};
    POINT hot{};
    BOOL icon = TRUE;
    bool And(int x, int y) const { return andBits[static_cast<size_t>(y) * 4 + x / 8] & (0x80 >> (x % 8)); }
    bool Xor(int x, int y) const { return xorBits[static_cast<size_t>(y) * 4 + x / 8] & (0x80 >> (x % 8)); }
};
bool ReadPlanes(HCURSOR cursor, CPlanes* out) {
    ICONINFO info{};
    if (!GetIconInfo(cursor, &info)) return false;
    std::array<BYTE, 256> both{};
    const bool ok = !info.hbmColor && GetBitmapBits(info.hbmMask, 256, both.data()) == 256;
    DeleteObject(info.hbmMask);
    if (info.hbmColor) DeleteObject(info.hbmColor);
    std::copy(both.begin(), both.begin() + 128, out->andBits.begin());
    std::copy(both.begin() + 128, both.end(), out->xorBits.begin());
    out->hot = POINT{static_cast<LONG>(info.xHotspot), static_cast<LONG>(info.yHotspot)};
    out->icon = info.fIcon;
    return ok;
}

// A pixel of a made cursor's look (BGRA), 0 when transparent.
DWORD LookAt(HCURSOR cursor, int x, int y) {
    AFX_ICONIMAGE image;
    if (!AfxGetIconImage(cursor, &image)) return 0xDEADBEEF;
    return image.pixels[static_cast<size_t>(y) * image.width + x];
}

class CursorTest : public ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        AfxGetResources().Clear();
        ::SetCursor(nullptr);
    }
    void TearDown() override { AfxGetResources().Clear(); }
    CScratch scratch;
};

// --- the framework's icons and cursors ---------------------------------------------------

TEST_F(CursorTest, MonochromeCursorPlanesComeBackAsGivenWithTheirLook) {
    std::array<BYTE, 128> andPlane{}, xorPlane{};
    // Row 0: opaque black at x 0, opaque white at x 1, screen kept at x 2,
    // screen inverted at x 3; the rest keeps the screen.
    andPlane.fill(0xFF);
    andPlane[0] = 0x3F;
    xorPlane[0] = 0x50;
    HCURSOR cursor = CreateCursor(nullptr, 3, 4, 32, 32, andPlane.data(), xorPlane.data());
    ASSERT_NE(cursor, nullptr);
    CPlanes planes;
    ASSERT_TRUE(ReadPlanes(cursor, &planes));
    EXPECT_EQ(planes.andBits, andPlane);
    EXPECT_EQ(planes.xorBits, xorPlane);
    EXPECT_EQ(planes.hot.x, 3);
    EXPECT_EQ(planes.hot.y, 4);
    EXPECT_FALSE(planes.icon);
    const DWORD look[] = {0xFF000000u, 0xFFFFFFFFu, 0u, 0xFFFFFFFFu};
    for (int x = 0; x < 4; ++x) EXPECT_EQ(LookAt(cursor, x, 0), look[x]) << x;
    EXPECT_TRUE(DestroyCursor(cursor));
    EXPECT_FALSE(DestroyCursor(cursor));   // gone
    ICONINFO info{};
    EXPECT_FALSE(GetIconInfo(cursor, &info));
    EXPECT_EQ(CreateCursor(nullptr, 0, 0, 0, 32, andPlane.data(), xorPlane.data()), nullptr);
}

TEST_F(CursorTest, ColourIconsFromMaskAndImage) {
    CBitmap mask, colour, small;
    ASSERT_TRUE(mask.CreateBitmap(4, 2, 1, 1, nullptr));
    ASSERT_TRUE(colour.CreateBitmap(4, 2, 1, 32, nullptr));
    ASSERT_TRUE(small.CreateBitmap(3, 2, 1, 32, nullptr));
    {
        CDC m, c;
        m.CreateCompatibleDC(nullptr);
        c.CreateCompatibleDC(nullptr);
        CBitmap* om = m.SelectObject(&mask);
        CBitmap* oc = c.SelectObject(&colour);
        m.SetPixel(0, 0, RGB(0, 0, 0));             // opaque red
        c.SetPixel(0, 0, RGB(255, 0, 0));
        m.SetPixel(1, 0, RGB(255, 255, 255));       // transparent
        c.SetPixel(1, 0, RGB(0, 0, 0));
        m.SetPixel(2, 0, RGB(255, 255, 255));       // inverts by green: shown green
        c.SetPixel(2, 0, RGB(0, 255, 0));
        m.SelectObject(om);
        c.SelectObject(oc);
    }
    ICONINFO in{FALSE, 1, 1, mask, colour};
    HICON icon = CreateIconIndirect(&in);
    ASSERT_NE(icon, nullptr);
    HCURSOR asCursor = reinterpret_cast<HCURSOR>(icon);
    EXPECT_EQ(LookAt(asCursor, 0, 0), 0xFFFF0000u);
    EXPECT_EQ(LookAt(asCursor, 1, 0), 0u);
    EXPECT_EQ(LookAt(asCursor, 2, 0), 0xFF00FF00u);
    // The caller's bitmaps were copied: drawing into them now changes nothing.
    {
        CDC c;
        c.CreateCompatibleDC(nullptr);
        CBitmap* oc = c.SelectObject(&colour);
        c.SetPixel(0, 0, RGB(0, 0, 255));
        c.SelectObject(oc);
    }
    EXPECT_EQ(LookAt(asCursor, 0, 0), 0xFFFF0000u);
    ICONINFO out{};
    ASSERT_TRUE(GetIconInfo(icon, &out));
    EXPECT_NE(out.hbmColor, nullptr);
    EXPECT_EQ(out.xHotspot, 1u);
    BITMAP bm{};
    GetObject(out.hbmMask, sizeof bm, &bm);
    EXPECT_EQ(bm.bmWidth, 4);
    EXPECT_EQ(bm.bmHeight, 2);   // with a colour image the mask is not doubled
    DeleteObject(out.hbmMask);
    DeleteObject(out.hbmColor);
    EXPECT_TRUE(DestroyIcon(icon));
    // Mask and image of different sizes, or no mask, make nothing.
    ICONINFO bad{FALSE, 0, 0, mask, small};
    EXPECT_EQ(CreateIconIndirect(&bad), nullptr);
    ICONINFO none{FALSE, 0, 0, nullptr, colour};
    EXPECT_EQ(CreateIconIndirect(&none), nullptr);
}

TEST_F(CursorTest, TheToolIconsAreResourcesOfTheirOwnIds) {
    EXPECT_EQ(RegisterToolCursorIcons(kCursorFolder), 28 + 19 + 1 + 3 + 8);
    for (UINT id : {362u, 371u, 389u, 471u, 489u}) {
        HICON icon = LoadIcon(nullptr, MAKEINTRESOURCE(id));
        ASSERT_NE(icon, nullptr) << id;
        AFX_ICONIMAGE image;
        ASSERT_TRUE(AfxGetIconImage(icon, &image));
        EXPECT_EQ(image.width, 32) << id;
        EXPECT_EQ(image.height, 32) << id;
        int transparent = 0;
        for (DWORD p : image.pixels) transparent += p == 0;
        EXPECT_GT(transparent, 0) << id;
        EXPECT_LT(transparent, 32 * 32) << id;
        DestroyIcon(icon);
    }
    EXPECT_EQ(LoadIcon(nullptr, MAKEINTRESOURCE(390)), nullptr);
}

// --- CColorCursor ------------------------------------------------------------------------

class ColorCursorTest : public CursorTest {
protected:
    void SetUp() override {
        CursorTest::SetUp();
        ASSERT_EQ(RegisterToolCursorIcons(kCursorFolder), 59);
    }
};

TEST_F(ColorCursorTest, ShapesAreBuiltFromTheirIconsAtTheHotSpotAndNotShown) {
    CColorCursor cursor(371, 13, 12);
    EXPECT_EQ(::GetCursor(), nullptr);   // building shows nothing
    ASSERT_NE(cursor.GetShape(1), nullptr);
    for (int n : {2, 3, 4}) EXPECT_EQ(cursor.GetShape(n), nullptr) << n;
    EXPECT_EQ(cursor.GetCurrent(), cursor.GetShape(1));
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(cursor.GetShape(1), &info));
    EXPECT_FALSE(info.fIcon);
    EXPECT_EQ(info.xHotspot, 13u);
    EXPECT_EQ(info.yHotspot, 12u);
    DeleteObject(info.hbmMask);
    DeleteObject(info.hbmColor);
    // The look is the icon's.
    HICON icon = LoadIcon(nullptr, MAKEINTRESOURCE(371));
    AFX_ICONIMAGE want, got;
    ASSERT_TRUE(AfxGetIconImage(icon, &want));
    ASSERT_TRUE(AfxGetIconImage(cursor.GetShape(1), &got));
    EXPECT_EQ(got.pixels, want.pixels);
    DestroyIcon(icon);
}

TEST_F(ColorCursorTest, SetShapeSelectsExistingShapesAndFallsBackToShapeOne) {
    CColorCursor single(371, 13, 12);
    CColorCursor pair(472, 11, 11, 478);
    struct Case {
        CColorCursor* cursor;
        int n;
        int shown;   // the shape that is current and shown afterwards
    };
    const Case cases[] = {
        {&single, 3, 1}, {&single, 2, 1}, {&single, 4, 1}, {&single, 1, 1},
        {&pair, 2, 2},   {&pair, 0, 2},   {&pair, 7, 2},   {&pair, 3, 1}, {&pair, -1, 1},
    };
    for (const Case& c : cases) {
        ::SetCursor(nullptr);
        c.cursor->SetShape(c.n);
        EXPECT_EQ(c.cursor->GetCurrent(), c.cursor->GetShape(c.shown)) << c.n;
        EXPECT_EQ(::GetCursor(), c.cursor->GetShape(c.shown)) << c.n;
    }
}

TEST_F(ColorCursorTest, AMissingIconGivesANullShapeThatHidesTheCursor) {
    CColorCursor missing(390, 11, 11);
    EXPECT_EQ(missing.GetShape(1), nullptr);
    ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
    missing.SetShape(1);
    EXPECT_EQ(::GetCursor(), nullptr);
}

TEST_F(ColorCursorTest, TheApertureIsRebuiltOnlyWhenItChangesAndKeepsTheCurrentShape) {
    CColorCursor cursor(472, 11, 11, 478);
    cursor.SetShape(2);
    const HCURSOR first = cursor.GetShape(1), second = cursor.GetShape(2);
    // The values already built: nothing rebuilt, nothing shown.
    const HCURSOR arrow = ::LoadCursor(nullptr, IDC_ARROW);
    ::SetCursor(arrow);
    cursor.SetAperture(0, 0);
    EXPECT_EQ(cursor.GetShape(1), first);
    EXPECT_EQ(cursor.GetShape(2), second);
    EXPECT_EQ(::GetCursor(), arrow);
    // A new radius: both shapes rebuilt, shape 2 stays current and is shown.
    constexpr COLORREF red = RGB(255, 0, 0);
    cursor.SetAperture(5, red);
    EXPECT_NE(cursor.GetShape(1), first);
    EXPECT_NE(cursor.GetShape(2), second);
    EXPECT_EQ(cursor.GetCurrent(), cursor.GetShape(2));
    EXPECT_EQ(::GetCursor(), cursor.GetShape(2));
    EXPECT_EQ(cursor.GetRadius(), 5);
    // The square runs through hot spot +- 5 on every side, in the colour.
    for (auto [x, y] : {std::pair{6, 6}, {16, 6}, {16, 16}, {6, 16}, {11, 6}, {6, 11}})
        EXPECT_EQ(LookAt(cursor.GetShape(1), x, y), 0xFFFF0000u) << x << ", " << y;
    const HCURSOR built = cursor.GetShape(2);
    cursor.SetAperture(5, red);
    EXPECT_EQ(cursor.GetShape(2), built);
    cursor.SetAperture(5, RGB(0, 0, 255));   // another colour is a change
    EXPECT_NE(cursor.GetShape(2), built);
    EXPECT_EQ(LookAt(cursor.GetShape(2), 16, 11), 0xFF0000FFu);
}

TEST_F(ColorCursorTest, SuppressingTwiceRebuildsOnceAndANewApertureEndsIt) {
    CColorCursor cursor(377, 11, 11, 487);
    cursor.SetAperture(4, RGB(0, 128, 0));
    const HCURSOR framed = cursor.GetShape(1);
    cursor.SuppressAperture(TRUE);
    const HCURSOR plain = cursor.GetShape(1);
    EXPECT_NE(plain, framed);
    EXPECT_TRUE(cursor.IsSuppressed());
    EXPECT_EQ(cursor.GetRadius(), 0);
    cursor.SuppressAperture(TRUE);
    EXPECT_EQ(cursor.GetShape(1), plain);   // no second rebuild
    EXPECT_EQ(LookAt(plain, 15, 11), LookAt(cursor.GetShape(1), 15, 11));
    cursor.SetAperture(4, RGB(0, 128, 0));
    EXPECT_FALSE(cursor.IsSuppressed());
    cursor.SuppressAperture(FALSE);   // not suppressed: nothing to do
    EXPECT_EQ(cursor.GetRadius(), 4);
}

// --- CAppCursor --------------------------------------------------------------------------

// The picture of the CAppCursor fixtures: a cyan background, a black and
// white figure, and colours near cyan that are not cyan.
COLORREF Picture(int x, int y) {
    if (x == y || x == 31 - y) return RGB(0, 0, 0);
    if (x >= 4 && x < 12 && y >= 20 && y < 28) return RGB(255, 255, 255);
    if (y == 2) return RGB(0, 255, 254);    // almost cyan: light, opaque
    if (y == 3) return RGB(1, 255, 255);
    if (y == 30 && x < 16) return RGB(0, 0, 128);   // dark: opaque black
    return kCursorTransparent;
}

TEST_F(CursorTest, AnAppCursorWithoutApertureIsThePictureWithExactlyItsCyanTransparent) {
    scratch.Picture(kPicture, Picture);
    CAppCursor cursor(kPicture, kCursorTransparent, 15, 15);
    ASSERT_NE(cursor.GetCursor(), nullptr);
    EXPECT_EQ(::GetCursor(), cursor.GetCursor());   // built and shown at once
    EXPECT_EQ(cursor.GetLastAperture(), 0);
    CPlanes planes;
    ASSERT_TRUE(ReadPlanes(cursor.GetCursor(), &planes));
    EXPECT_EQ(planes.hot.x, 15);
    EXPECT_EQ(planes.hot.y, 15);
    std::array<BYTE, 128> wantAnd{}, wantXor{};
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const COLORREF c = Picture(x, y);
            const BYTE bit = static_cast<BYTE>(0x80 >> (x % 8));
            const size_t at = static_cast<size_t>(y) * 4 + x / 8;
            if (c == kCursorTransparent) wantAnd[at] |= bit;
            else if (GetRValue(c) + GetGValue(c) + GetBValue(c) >= 384) wantXor[at] |= bit;
        }
    EXPECT_EQ(planes.andBits, wantAnd);
    EXPECT_EQ(planes.xorBits, wantXor);
}

TEST_F(CursorTest, AnAppCursorApertureIsABlackSquareInsideAWhiteOneAndTheBadgeIsNotCompared) {
    scratch.Picture(kPicture, Picture);
    scratch.Picture(kBadge, [](int x, int y) { return x < 4 ? RGB(0, 0, 0) : RGB(255, 255, 255); });
    scratch.Picture(kOtherBadge, [](int, int) { return RGB(0, 0, 0); });
    CAppCursor cursor(kPicture, kCursorTransparent, 15, 15);
    const HCURSOR plain = cursor.GetCursor();
    cursor.SetAperture(0, kBadge, TRUE);   // the same radius: the old picture stays
    EXPECT_EQ(cursor.GetCursor(), plain);
    ::SetCursor(nullptr);
    cursor.SetAperture(3, kBadge, FALSE);
    const HCURSOR framed = cursor.GetCursor();
    EXPECT_NE(framed, plain);
    EXPECT_EQ(::GetCursor(), nullptr);   // not shown when not asked
    CPlanes planes;
    ASSERT_TRUE(ReadPlanes(framed, &planes));
    struct Probe {
        int x, y;
        bool andBit, xorBit;
    };
    const Probe probes[] = {
        {12, 15, false, false}, {18, 15, false, false}, {15, 12, false, false},   // black square, radius 3
        {11, 15, false, true},  {19, 15, false, true},  {15, 19, false, true},    // white square just outside
        {10, 15, true, false},  {14, 14, false, false},                           // cyan outside; the figure inside
        {24, 0, false, false},  {27, 0, false, false},  {28, 0, false, true}, {31, 15, false, true},   // the badge
        {31, 16, true, false},                                                    // below the badge: the picture
    };
    for (const Probe& p : probes) {
        EXPECT_EQ(planes.And(p.x, p.y), p.andBit) << p.x << ", " << p.y;
        EXPECT_EQ(planes.Xor(p.x, p.y), p.xorBit) << p.x << ", " << p.y;
    }
    cursor.SetAperture(3, kOtherBadge, TRUE);   // another badge alone rebuilds nothing
    EXPECT_EQ(cursor.GetCursor(), framed);
    EXPECT_EQ(::GetCursor(), nullptr);
    cursor.Show();
    EXPECT_EQ(::GetCursor(), framed);
}

// The program's monochrome pictures: each builds a cursor with a black
// figure on a transparent ground at its hot spot; the move-side arrows lie
// along (8 - k) x 22.5 degrees, clockwise on the screen, for 30024 + k; the
// polyline key fills the badge's area.
TEST_F(CursorTest, TheProgramsCursorPicturesBuildTheirCursors) {
    ASSERT_EQ(RegisterToolCursorIcons(kCursorFolder), 59);
    struct Case {
        UINT bitmap;
        int hotX, hotY;
        double degrees;   // the arrow's direction, or -1 for no arrow
    } cases[] = {
        {218, 11, 20, -1}, {231, 0, 0, -1}, {232, 11, 11, -1}, {233, 11, 11, -1},
        {30024, 15, 15, 180}, {30025, 15, 15, 157.5}, {30026, 15, 15, 135}, {30027, 15, 15, 112.5},
        {30028, 15, 15, 90}, {30029, 15, 15, 67.5}, {30030, 15, 15, 45}, {30031, 15, 15, 22.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bitmap);
        CAppCursor cursor(c.bitmap, kCursorTransparent, c.hotX, c.hotY);
        ASSERT_NE(cursor.GetCursor(), nullptr);
        CPlanes planes;
        ASSERT_TRUE(ReadPlanes(cursor.GetCursor(), &planes));
        int black = 0, clear = 0;
        double mx = 0, my = 0, mxx = 0, myy = 0, mxy = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                if (planes.And(x, y)) {
                    ++clear;
                    EXPECT_FALSE(planes.Xor(x, y));
                    continue;
                }
                if (planes.Xor(x, y)) continue;   // white edge
                ++black;
                mx += x, my += y, mxx += x * x, myy += y * y, mxy += x * y;
            }
        EXPECT_GT(black, 8);
        EXPECT_GT(clear, 32 * 32 / 2);
        if (c.bitmap == 231) {
            // The key lies within the 8 x 16 pixels the badge takes.
            for (int y = 0; y < 32; ++y)
                for (int x = 0; x < 32; ++x) {
                    if (!planes.And(x, y)) {
                        EXPECT_TRUE(x < 8 && y < 16) << x << ", " << y;
                    }
                }
        } else {
            EXPECT_FALSE(planes.And(c.hotX, c.hotY)) << "the hot spot is on the figure";
        }
        if (c.degrees < 0) continue;
        // The figure's main axis through its centre of gravity, the hot spot.
        mx /= black, my /= black;
        EXPECT_NEAR(mx, c.hotX, 1.0);
        EXPECT_NEAR(my, c.hotY, 1.0);
        const double sxx = mxx / black - mx * mx, syy = myy / black - my * my, sxy = mxy / black - mx * my;
        double axis = 0.5 * std::atan2(2 * sxy, sxx - syy) * 180 / M_PI;
        if (axis <= 0) axis += 180;
        EXPECT_NEAR(axis, c.degrees, 6);
    }
}

TEST_F(CursorTest, AnAppCursorWithoutItsPictureHasNoCursor) {
    CAppCursor cursor(kPicture, kCursorTransparent, 1, 1);
    EXPECT_EQ(cursor.GetCursor(), nullptr);
    EXPECT_EQ(cursor.GetLastAperture(), -1);   // built as soon as it can be
    cursor.Show();
    EXPECT_EQ(::GetCursor(), nullptr);
}

TEST_F(CursorTest, DrawFrameClosesTheOutlineAndRestoresThePen) {
    CBitmap bmp;
    ASSERT_TRUE(bmp.CreateBitmap(8, 8, 1, 32, nullptr));
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CBitmap* old = dc.SelectObject(&bmp);
    dc.FillSolidRect(0, 0, 8, 8, RGB(255, 255, 255));
    CPen mine(PS_SOLID, 0, RGB(255, 0, 0));
    CPen* before = dc.SelectObject(&mine);
    CPen frame(PS_SOLID, 0, RGB(0, 0, 255));
    CAppCursor::DrawFrame(&dc, &frame, 1, 2, 5, 6);
    int blue = 0;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const bool edge = (x >= 1 && x <= 5 && (y == 2 || y == 6)) || (y >= 2 && y <= 6 && (x == 1 || x == 5));
            blue += dc.GetPixel(x, y) == RGB(0, 0, 255);
            EXPECT_EQ(dc.GetPixel(x, y) == RGB(0, 0, 255), edge) << x << ", " << y;
        }
    EXPECT_EQ(blue, 16);
    EXPECT_EQ(dc.SelectObject(before), &mine);   // the pen selected before is back
    dc.SelectObject(old);
}

}  // namespace
