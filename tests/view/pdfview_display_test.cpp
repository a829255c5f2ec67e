// A PDF document in a real view on a display: the page painted where the
// view maps it, and after real wheel turns that magnify the page's cached
// raster, the stretched raster on the screen replaced by the reader's sharp
// render of the visible part, read back from the screen.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>

#include "common/ttimer.h"
#include "document/foreign/foreigncad.h"
#include "document/foreignchain.h"
#include "document/pdf/tpdf.h"
#include "tests/platform/pdfkit/pdfwrite.h"
#include "vector/tgraph.h"
// (the X headers last: their macros would rename the program's own names)
#include "tests/view/viewonscreen.h"

namespace {

class StopDisplay : public ::testing::Environment {
    void TearDown() override { MorvalenDisplayStop(); }
};
[[maybe_unused]] ::testing::Environment* const g_stopDisplay = ::testing::AddGlobalTestEnvironment(new StopDisplay);

// The clock of the reader's render delay: it stands until the test moves it.
class StandingClock : public ITimerClock {
public:
    LONGLONG NowMilliseconds() override { return now.load(); }
    std::atomic<LONGLONG> now{100000};
};

constexpr double kEdge = 50.013;  // points: the left edge of the black block
constexpr int kUnits = 254000;    // world units a inch

int World(double points) { return static_cast<int>(points / 72 * kUnits + 0.5); }

// Pixels of one screen row: white, black, or a shade between them (an edge
// spread over the pixels it covers in part).
struct RowShades {
    int white = 0, black = 0, shaded = 0;
};
RowShades Shades(const screenshot::Shot& shot, int x0, int x1, int y) {
    RowShades r;
    for (int x = x0; x < x1; ++x) {
        const uint32_t c = shot.At(x, y);
        const int g = static_cast<int>((c >> 8) & 0xFF);
        if (g > 225) ++r.white;
        else if (g < 30) ++r.black;
        else ++r.shaded;
    }
    return r;
}

class PdfViewOnScreen : public DocViewOnScreen {
protected:
    void SetUp() override {
        DocViewOnScreen::SetUp();
        ASSERT_TRUE(xinput::Available()) << "the X server has no test extension";
        // A 200 x 100 point page with a black block from kEdge to 150
        // points across and 20 to 80 down: its left edge falls a third into
        // a pixel of the cached raster (25 pixels a point).
        pdftest::Page page;
        page.x = kEdge;
        page.y = 20;
        page.w = 150 - kEdge;
        page.h = 60;
        char dir[] = "/tmp/pdfview_XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        folder = dir;
        path = folder + "/page.pdf";
        ASSERT_TRUE(pdftest::WriteFile(path, pdftest::MakePdf({page})));
        doc.m_bAutoDelete = FALSE;
        ASSERT_TRUE(doc.OnOpenDocument(path.c_str())) << doc.m_strReadError.GetString();
        ASSERT_EQ(doc.m_nKind, 6);
        ShowDocument("PDF");
    }
    void TearDown() override {
        DocViewOnScreen::TearDown();
        std::system(("rm -rf '" + folder + "'").c_str());
    }
    CPoint OnScreen(int worldX, int worldY) {
        const CPoint d = view->m_pGraph->WorldToDevice(worldX, worldY);
        const wxPoint o = native->GetScreenPosition();
        return CPoint(o.x + d.x, o.y + d.y);
    }

    StandingClock clock;
    ScopedTimerClock useClock{&clock};
    CForeignCadReaders readers;
    ScopedForeignReaders readersScope{&readers};
    std::string folder, path;
};

TEST_F(PdfViewOnScreen, TheSharpRenderReplacesTheStretchedPageAfterAZoom) {
    // The whole page: the view's extent is the page, its block is black on white.
    view->ZoomAll(TRUE);
    MorvalenDisplayPump(300);
    EXPECT_EQ(view->m_rcDocExtent, CRect(0, 0, World(200), World(100)));
    {
        xinput::MoveTo(1275, 1019);
        MorvalenDisplayPump(200);
        const screenshot::Shot shot = Grab();
        const CPoint inside = OnScreen(World(100), World(50)), outside = OnScreen(World(25), World(50));
        EXPECT_LT((shot.At(inside.x, inside.y) >> 8) & 0xFF, 30u);
        EXPECT_GT((shot.At(outside.x, outside.y) >> 8) & 0xFF, 225u);
    }

    // Real wheel turns about the block's left edge magnify the cached raster
    // many times; with the render delay's clock standing the view shows the
    // stretched raster, whose edge pixel spreads over many screen pixels.
    view->m_rcVisible = CRect(World(kEdge - 10), World(45), World(kEdge + 10), World(55));
    view->UpdateScrollBars(FALSE);
    view->RedrawNow();
    MorvalenDisplayPump(300);
    ASSERT_NE(xinput::Connection(), nullptr);
    for (int turn = 0; turn < 10; ++turn) {
        const CPoint at = OnScreen(World(kEdge), World(50));
        WheelAt(at.x, at.y, true);
        MorvalenDisplayPump(120);
    }
    const double pixelsPerPoint = view->m_pGraph->WorldToDevice(World(kEdge + 1), 0).x -
                                  static_cast<double>(view->m_pGraph->WorldToDevice(World(kEdge), 0).x);
    ASSERT_GT(pixelsPerPoint, 25 * 8) << "the wheel did not zoom in far enough";
    xinput::MoveTo(1275, 1019);
    MorvalenDisplayPump(300);
    CRect client;
    view->GetClientRect(&client);
    const wxPoint o = native->GetScreenPosition();
    const int row = OnScreen(0, World(50)).y;
    const RowShades stretched = Shades(Grab(), o.x, o.x + client.Width(), row);
    EXPECT_GT(stretched.black, 0);
    EXPECT_GT(stretched.white, 0);
    EXPECT_GE(stretched.shaded, 6) << "the stretched raster's edge";

    // The clock moves past the delay: within a second the screen shows the
    // sharp render, whose edge takes at most two pixels.
    clock.now += 1000;
    RowShades sharp;
    const auto start = std::chrono::steady_clock::now();
    do {
        MorvalenDisplayPump(30);
        sharp = Shades(Grab(), o.x, o.x + client.Width(), row);
    } while (sharp.shaded > 2 && std::chrono::steady_clock::now() - start < std::chrono::seconds(1));
    EXPECT_LE(sharp.shaded, 2) << "the sharp render did not come";
    EXPECT_GT(sharp.black, 0);
    EXPECT_GT(sharp.white, 0);
    // Its edge lies where the page puts it.
    const int edge = OnScreen(World(kEdge), 0).x - o.x;
    EXPECT_NEAR(sharp.white, edge, 2);
}

}  // namespace
