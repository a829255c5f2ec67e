// The credits control headless on the framework's timer clock: a static
// control of a plain window is subclassed, the clock is moved on in 10 ms
// steps, and the lines, the rain, the zoom and the painted surface are read
// back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "afxcmn.h"
#include "afxwin.h"
#include "app/matrixctrl.h"

namespace {

constexpr COLORREF kGreen = 0x00FF00;

class MatrixCtrlTest : public ::testing::Test {
protected:
    void SetUp() override {
        AfxAdvanceTimerClock(0); // the clock moves only when the test moves it
        // The closing picture, zoomed up to far beyond the control.
        AfxGetResources().AddImage(CMatrixCtrl::kPictureId, MORVALEN_TEST_DATA "/../../res/about/626.png");
        ASSERT_TRUE(host.CreateEx(0, nullptr, "host", WS_POPUP | WS_VISIBLE, CRect(0, 0, 600, 300), nullptr, 0));
    }
    void TearDown() override {
        if (credits) credits->UnsubclassWindow();
        credits.reset();
        host.DestroyWindow();
        AfxPumpAll();
    }
    // A static of the size subclassed by credits with the text (a fixed seed).
    void Start(const char* text, int cx, int cy) {
        CStatic made;
        ASSERT_TRUE(made.Create("", WS_CHILD | WS_VISIBLE | SS_BLACKFRAME, CRect(0, 0, cx, cy), &host, 1262));
        hPlace = made.Detach();
        credits = std::make_unique<CMatrixCtrl>();
        credits->Seed(1234);
        credits->SetText(text);
        ASSERT_TRUE(credits->SubclassWindow(hPlace));
        AfxPumpAll();
    }
    // Moves the clock on in steps of the fastest timer; each step calls see.
    template <class F>
    void Run(int ms, F see) {
        for (int t = 0; t < ms; t += 10) {
            AfxAdvanceTimerClock(10);
            AfxPumpAll();
            see();
        }
    }
    void Run(int ms) {
        Run(ms, [] {});
    }
    // Runs until the credits are done (at most ms); the lines shown, in order.
    std::vector<std::string> LinesUntilDone(int ms) {
        std::vector<std::string> shown;
        std::string last;
        Run(ms, [&] {
            const std::string now = credits->GetCurrentLine().GetString();
            if (credits->GetRainLine() != -1 && now != last && !now.empty()) shown.push_back(now);
            last = now;
        });
        return shown;
    }
    bool Visible() const {
        CWnd* w = CWnd::FromHandle(hPlace);
        return w && w->IsWindowVisible();
    }
    // Pixels of the control's surface of exactly the colour, in a band of rows.
    int CountPixels(COLORREF colour, int top, int bottom) {
        CSize size;
        const BYTE* px = AfxGetSurface(hPlace, &size);
        if (!px) return -1;
        int n = 0;
        for (int y = std::max(0, top); y < std::min<int>(bottom, size.cy); ++y)
            for (int x = 0; x < size.cx; ++x) {
                const BYTE* p = px + (static_cast<size_t>(y) * size.cx + x) * 4;
                if (RGB(p[2], p[1], p[0]) == colour) ++n;
            }
        return n;
    }

    CWnd host;
    HWND hPlace = nullptr;
    std::unique_ptr<CMatrixCtrl> credits;
};

// Each credit line shows in turn, a line without a comma is the only one,
// and the rain carries the line being shown: then the credits are done.
TEST_F(MatrixCtrlTest, TheLinesShowOneAfterTheOther) {
    struct Case {
        const char* text;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
            {"Only line", {"Only line"}},
            {"Alpha,Beta,Gamma", {"Alpha", "Beta", "Gamma"}},
            {"First,,Third", {"First", "Third"}}, // an empty line shows nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Start(c.text, 120, 80);
        // A sweep a line crosses 120 + 60 pixels at one a 10 ms tick.
        const int sweeps = static_cast<int>(std::count(c.text, c.text + strlen(c.text), ',')) + 1;
        EXPECT_EQ(LinesUntilDone(sweeps * 1900 + 200), c.lines);
        EXPECT_EQ(credits->GetRainLine(), -1);
        TearDown();
        SetUp();
    }
}

TEST_F(MatrixCtrlTest, WithoutACommaTheRainCarriesTheOneLine) {
    const std::string line = "Only line";
    Start(line.c_str(), 200, 120);
    ASSERT_GT(credits->GetColumnCount(), 3);
    int carrying = 0;
    for (int c = 0; c < credits->GetColumnCount(); ++c) {
        const std::string cells = credits->GetColumnText(c);
        ASSERT_GE(cells.size(), 5u);
        ASSERT_LE(cells.size(), 15u);
        // The line runs down the column, shifted by some rows.
        const size_t first = cells.find_first_not_of(' ');
        if (first == std::string::npos) continue;
        const std::string rest = cells.substr(first, cells.find_last_not_of(' ') + 1 - first);
        EXPECT_EQ(line.compare(0, rest.size(), rest), 0) << "column " << c << ": \"" << cells << "\"";
        ++carrying;
    }
    EXPECT_GT(carrying, 0);
}

// The sweeps' random strings are 18 glyphs of the first 14 of the glyph set,
// whose bytes are characters of windows-1252.
TEST_F(MatrixCtrlTest, TheSweepDrawsItsGlyphsFromTheirWindows1252Bytes) {
    Start("Glyphs", 120, 80);
    const std::u16string allowed = u"\u00BFPA\u00A9\u00A2\u00AA\u00A3\u00A5\u00A7\u00A9B\u00FE\u00A7\u00BF";
    int seen = 0;
    Run(500, [&] {
        const std::u16string sweep = credits->GetSweepText().ToUtf16();
        if (sweep.empty()) return;
        ++seen;
        EXPECT_EQ(sweep.size(), 18u);
        for (char16_t ch : sweep) EXPECT_NE(allowed.find(ch), std::u16string::npos) << int(ch);
    });
    EXPECT_GT(seen, 0);
}

// After the last line the picture zooms by 1.2 a rain tick from 1.0: the
// factor first reaches 10000 at tick 51, where the rain stops.
TEST_F(MatrixCtrlTest, TheZoomFirstReaches10000AtTick51) {
    Start("One", 120, 80);
    // The zoom moves only once the credits are done: count its ticks.
    double zoom = credits->GetZoom(), before = zoom;
    int ticks = 0, endTick = 0;
    Run(12000, [&] {
        if (credits->GetZoom() == zoom) return;
        EXPECT_EQ(credits->GetRainLine(), -1);
        before = zoom;
        zoom = credits->GetZoom();
        if (++ticks == 1) {
            EXPECT_NEAR(zoom, 1.2, 1e-12);
        }
        if (zoom >= CMatrixCtrl::kZoomEnd && endTick == 0) endTick = ticks;
    });
    EXPECT_EQ(endTick, 51);
    EXPECT_EQ(ticks, 51); // the rain stopped there
    EXPECT_LT(before, CMatrixCtrl::kZoomEnd);
}

TEST_F(MatrixCtrlTest, TheEndShowsInGreenFor2000MsThenTheControlHides) {
    Start("One", 120, 80);
    int waited = 0;
    while (credits->GetZoom() < CMatrixCtrl::kZoomEnd && waited < 12000) {
        Run(10);
        waited += 10;
    }
    ASSERT_GE(credits->GetZoom(), CMatrixCtrl::kZoomEnd);
    // "The End!" in green across the middle row, on black.
    const int mid = 40;
    EXPECT_GT(CountPixels(kGreen, mid - 8, mid + 8), 20);
    EXPECT_EQ(CountPixels(kGreen, 0, mid - 12), 0);
    EXPECT_EQ(CountPixels(RGB(255, 255, 255), 0, 80), 0);
    Run(1990);
    EXPECT_TRUE(Visible());
    Run(10);
    EXPECT_FALSE(Visible());
}

// The rain: columns start with a white head and fall in green shades.
TEST_F(MatrixCtrlTest, ColumnsFallWithAWhiteHeadInGreenShades) {
    Start("Falling characters", 300, 150);
    Run(1500);
    EXPECT_GT(credits->GetActiveCount(), 0);
    CSize size;
    const BYTE* px = AfxGetSurface(hPlace, &size);
    ASSERT_NE(px, nullptr);
    int white = 0, shades = 0, other = 0;
    for (int i = 0; i < size.cx * size.cy; ++i) {
        const BYTE b = px[i * 4], g = px[i * 4 + 1], r = px[i * 4 + 2];
        if (r == 255 && g == 255 && b == 255)
            ++white;
        else if (r == 0 && b == 0 && g >= 75 && g <= 200)
            ++shades;
        else if (r != 0 || b != 0)
            ++other;
    }
    EXPECT_GT(white, 0);
    EXPECT_GT(shades, 0);
    EXPECT_EQ(other, 0); // black, green and white only
}

// A control narrower than one column has no rain, yet its credits still end;
// when every draw finds a falling column, none starts, so the count of
// falling columns never passes the columns there are.
TEST_F(MatrixCtrlTest, NoColumnMeansNoRainAndAFullControlStartsNone) {
    Start("x", 8, 40);
    EXPECT_EQ(credits->GetColumnCount(), 0);
    Run(12000);
    EXPECT_EQ(credits->GetActiveCount(), 0);
    EXPECT_GE(credits->GetZoom(), CMatrixCtrl::kZoomEnd);
    EXPECT_FALSE(Visible());
    TearDown();
    SetUp();

    // Three columns: with ten or fewer falling, finished columns wait, so all
    // three are soon falling and stay so.
    Start("abc", 60, 80);
    const int columns = credits->GetColumnCount();
    ASSERT_GE(columns, 1);
    ASSERT_LE(columns, 10);
    int most = 0;
    Run(6000, [&] { most = std::max(most, credits->GetActiveCount()); });
    EXPECT_EQ(most, columns);
    int falling = 0;
    for (int c = 0; c < columns; ++c) falling += credits->IsColumnActive(c) ? 1 : 0;
    EXPECT_EQ(falling, columns);
    EXPECT_EQ(credits->GetActiveCount(), columns);
}

} // namespace
