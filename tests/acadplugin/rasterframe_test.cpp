// The frame timer's frames on the drawing view's surface: the raster's
// screen rectangle in blue and its selection in red, marching in opposite
// directions a pixel a tick; none in paper space (where the raster is
// dropped), none while a command runs, none around a selection of the whole
// image; the selection's screen region kept over pans of up to 2 pixels and
// built again after 3 or for a new shape in the same box.
#include "tests/acadplugin/rastertest.h"

#include <set>

#include "acadplugin/frametimer.h"
#include "acadplugin/plugres.h"
#include "acadplugin/tempmfc.h"
#include "afxwin.h"

namespace {

constexpr int kW = 200, kH = 100;

class BlankView : public CView {
public:
    void OnDraw(CDC*) override {}
};

// The headless host with a drawing view whose surface the tests read.
class ViewWindows : public CAcadHeadless {
public:
    using CAcadHeadless::CAcadHeadless;
    CView* DrawingView() override { return view; }
    CView* view = nullptr;
};

enum class Ink { None, Blue, Red, Other };

struct RasterFrames : RasterDrawing {
    ViewWindows windows{session};
    int tag = 0;  // its address stands for the plug-in module's handle
    HINSTANCE plugin = reinterpret_cast<HINSTANCE>(&tag);
    AcDbObjectId id;
    void SetUp() override {
        RasterDrawing::SetUp();
        ASSERT_TRUE(windows.Create());
        windows.view = new BlankView;
        ASSERT_TRUE(windows.view->Create(nullptr, "view", WS_CHILD | WS_VISIBLE, CRect(0, 0, kW, kH), windows.Frame(),
                                         AFX_IDW_PANE_FIRST));
        CTempMFC::Capture(plugin);
        RegisterPluginResources(plugin, CString(MORVALEN_BINARY_DIR) + "/platform/acadhost/acadplugin/");
        session.SetScreenSize(kW, kH);
        // 20 x 10 pixels of a drawing unit from the origin, 5 view pixels a
        // unit: on the view (50, 25)..(150, 75).
        session.SetView({10, 5, 0}, 20);
        id = AddImage(20, 10, 200, nullptr);
        g_pArxApp->m_pRaster = Wrap(id).release();
        g_pArxApp->m_pRaster->Close();
        SetCommandActive(false);
    }
    void TearDown() override {
        KillFrameTimer();  // also forgets the cached selection
        windows.view->DestroyWindow();
        windows.view = nullptr;
        windows.Destroy();
        ClearPluginResources(plugin);
        CTempMFC::ForceRestore();
        RasterDrawing::TearDown();
    }
    void Clear() {
        CClientDC dc(windows.view);
        dc.FillSolidRect(0, 0, kW, kH, RGB(255, 255, 255));
    }
    // One tick on a cleared view.
    void Tick() {
        Clear();
        FrameTimer(nullptr, WM_TIMER, 1, 0);
    }
    Ink At(int x, int y) const {
        CSize size;
        const BYTE* px = AfxGetSurface(windows.view->m_hWnd, &size);
        if (!px || x < 0 || y < 0 || x >= size.cx || y >= size.cy) return Ink::Other;
        const BYTE* p = px + (size_t(y) * size.cx + x) * 4;
        const int b = p[0], g = p[1], r = p[2];
        if (r > 240 && g > 240 && b > 240) return Ink::None;
        if (b >= 180 && r < 80 && g < 80) return Ink::Blue;
        if (r >= 180 && g < 80 && b < 80) return Ink::Red;
        return Ink::Other;
    }
    int Count(Ink ink) const {
        int n = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) n += At(x, y) == ink;
        return n;
    }
    // The x of the pixels of a colour in a view row, between x0 and x1.
    std::set<int> Row(int y, int x0, int x1, Ink ink) const {
        std::set<int> xs;
        for (int x = x0; x < x1; ++x)
            if (At(x, y) == ink) xs.insert(x);
        return xs;
    }
    std::set<int> Column(int x, int y0, int y1, Ink ink) const {
        std::set<int> ys;
        for (int y = y0; y < y1; ++y)
            if (At(x, y) == ink) ys.insert(y);
        return ys;
    }
    // The pixels of the selection's frame: its whole line in a view row.
    bool RedLine(int y, int x0, int x1) const {
        for (int x = x0; x < x1; ++x)
            if (At(x, y) != Ink::Red && At(x, y) != Ink::None) return false;
        return !Row(y, x0, x1, Ink::Red).empty() && Row(y, x0 - 3, x0, Ink::Red).empty();
    }
    void Select(std::initializer_list<RECT> rects) {
        CRgn* rgn = g_pArxApp->m_pRaster->GetSelection();
        rgn->SetRectRgn(0, 0, 0, 0);
        for (const RECT& r : rects) {
            CRgn part;
            part.CreateRectRgnIndirect(&r);
            rgn->CombineRgn(rgn, &part, RGN_OR);
        }
    }
    static std::set<int> Shifted(const std::set<int>& xs, int by) {
        std::set<int> out;
        for (int x : xs) out.insert(x + by);
        return out;
    }
};

TEST_F(RasterFrames, TheRasterFrameMarchesOnePixelATickAndTheSelectionTheOtherWay) {
    Select({{2, 2, 8, 6}});  // on the view (60, 35)..(90, 55)
    Tick();
    // The raster's frame: its four sides and nothing inside.
    EXPECT_FALSE(Row(25, 50, 150, Ink::Blue).empty());
    EXPECT_FALSE(Row(74, 50, 150, Ink::Blue).empty());
    EXPECT_EQ(At(100, 50), Ink::None);
    EXPECT_TRUE(Row(24, 0, kW, Ink::Blue).empty());
    EXPECT_TRUE(Row(25, 0, 50, Ink::Blue).empty());
    // The selection's frame: one pixel inside its box.
    EXPECT_FALSE(Row(35, 60, 90, Ink::Red).empty());
    EXPECT_TRUE(Row(35, 90, 150, Ink::Red).empty());
    EXPECT_TRUE(Row(36, 61, 89, Ink::Red).empty());
    EXPECT_EQ(Count(Ink::Other), 0);
    for (int tick = 0; tick < 9; ++tick) {
        SCOPED_TRACE(tick);
        const std::set<int> blue = Row(25, 58, 142, Ink::Blue), red = Row(35, 62, 88, Ink::Red);
        Tick();
        EXPECT_EQ(Row(25, 57, 141, Ink::Blue), Shifted(blue, -1));
        EXPECT_EQ(Row(35, 63, 89, Ink::Red), Shifted(red, 1));
    }
}

TEST_F(RasterFrames, NoFrameInPaperSpaceWhereTheRasterIsDroppedWhileACommandRunsOrAroundTheWholeImage) {
    struct Step {
        const char* name;
        std::function<void(RasterFrames&)> before;
        int blue;  // pixels of the raster's frame: 0 none, -1 some
        int red;
    };
    const Step steps[] = {
        {"a selection of the whole image", [](RasterFrames&) { g_pArxApp->m_pRaster->SelectAll(); }, -1, 0},
        {"a command running", [](RasterFrames&) { SetCommandActive(true); }, 0, 0},
        {"the command ended", [](RasterFrames&) { SetCommandActive(false); }, -1, 0},
        {"paper space", [](RasterFrames& t) { t.Db()->setTilemode(false); }, 0, 0},
        {"model space again: the raster is gone", [](RasterFrames& t) { t.Db()->setTilemode(true); }, 0, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        s.before(*this);
        Tick();
        if (s.blue) EXPECT_GT(Count(Ink::Blue), 0);
        else EXPECT_EQ(Count(Ink::Blue), 0);
        EXPECT_EQ(Count(Ink::Red), s.red);
    }
    EXPECT_EQ(g_pArxApp->m_pRaster, nullptr);
    EXPECT_TRUE(Loaded(id));
}

TEST_F(RasterFrames, ThePannedSelectionIsBuiltAgainAfterThreePixelsOrForANewShapeInTheSameBox) {
    Select({{2, 2, 8, 6}});
    Tick();
    ASSERT_TRUE(RedLine(35, 60, 90));
    struct Pan {
        int pixels;      // the view moved right by, from the start
        int selectionX;  // the selection frame's left edge seen on the view
    };
    // A view pixel is 0.2 units; the drawing moves left as the view moves right.
    const Pan pans[] = {{1, 60}, {2, 60}, {3, 57}, {4, 57}, {5, 57}, {6, 54}, {0, 60}};
    for (const Pan& p : pans) {
        SCOPED_TRACE(p.pixels);
        session.SetView({10 + 0.2 * p.pixels, 5, 0}, 20);
        Tick();
        // The raster's frame follows at once: its left side at 50 - pixels.
        EXPECT_FALSE(Column(50 - p.pixels, 25, 75, Ink::Blue).empty());
        EXPECT_TRUE(Column(49 - p.pixels, 25, 75, Ink::Blue).empty());
        EXPECT_TRUE(RedLine(35, p.selectionX, p.selectionX + 30));
    }
    // A notch at the top: the same box, the region's data larger.
    EXPECT_FALSE(Row(35, 71, 79, Ink::Red).empty());
    EXPECT_TRUE(Row(40, 71, 79, Ink::Red).empty());
    Select({{2, 3, 8, 6}, {2, 2, 4, 3}, {6, 2, 8, 3}});
    ASSERT_EQ(g_pArxApp->m_pRaster->GetSelectionBox(), CRect(2, 2, 8, 6));
    Tick();
    EXPECT_FALSE(Row(40, 71, 79, Ink::Red).empty());  // the notch's floor, 5 view pixels down
    EXPECT_TRUE(Row(35, 71, 79, Ink::Red).empty());
}

}  // namespace
