// 3D views of a DWG drawing's model: standard views, the camera state and its
// way back into "*ACTIVE", the tiles of a printed 3D view, and OpenGL's
// pictures read back (hidden lines, shading, tiles equal to one pass).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>

#include "cadexchange/ddentity.h"
#include "cadexchange/ddviewstate.h"
#include "cadexchange/tdwg.h"
#include "tests/cadexchange/paperdrawing.h"
#include "tests/view/memcanvas.h"

namespace {

OdDbViewport* Active(CTDwg& dwg) {
    for (auto& v : dwg.database()->viewports)
        if (v.name == "*ACTIVE") return &v;
    return nullptr;
}

// A new drawing with a 100 x 40 rectangle of lines in the model.
std::unique_ptr<CTDwg> Model100x40() {
    auto dwg = std::make_unique<CTDwg>(CString(), CString(), nullptr, CString(), FALSE);
    const double p[5][2] = {{0, 0}, {100, 0}, {100, 40}, {0, 40}, {0, 0}};
    for (int i = 0; i < 4; ++i)
        CDDLine(dwg.get(), p[i][0], p[i][1], 0, p[i + 1][0], p[i + 1][1], 0, OdDbObjectId{}, COLORREF(-1),
                OdDbObjectId{});
    return dwg;
}

using Canvas = CMemCanvas;

TEST(View3D, StandardViewsLookAlongTheirDirections) {
    struct Case {
        int view, iso;
        OdGePoint3d direction;  // for a model 100 x 40: scaled by 40
        bool resetsPerspective;
    } cases[] = {
        {1, 0, {0, 0, 40}, true},   {2, 0, {0, 0, -40}, true},  {3, 0, {0, -40, 0}, true},
        {4, 0, {0, 40, 0}, true},   {5, 0, {-40, 0, 0}, true},  {6, 0, {40, 0, 0}, true},
        {1, 1, {-40, 40, 40}, false}, {1, 2, {40, 40, 40}, false}, {1, 3, {-40, -40, 40}, false},
        {1, 4, {40, -40, 40}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.view) + " " + std::to_string(c.iso));
        auto dwg = Model100x40();
        Active(*dwg)->perspective = true;
        Active(*dwg)->renderMode = 3;
        dwg->SetStandardView(c.view, c.iso);
        const OdDbViewport& vp = *Active(*dwg);
        EXPECT_NEAR(vp.direction.x, c.direction.x, 1e-9);
        EXPECT_NEAR(vp.direction.y, c.direction.y, 1e-9);
        EXPECT_NEAR(vp.direction.z, c.direction.z, 1e-9);
        EXPECT_EQ(vp.target, (OdGePoint3d{50, 20, 0}));
        EXPECT_EQ(vp.twist, 0);
        EXPECT_EQ(vp.perspective, !c.resetsPerspective);
        EXPECT_EQ(vp.renderMode, c.resetsPerspective ? 0 : 3);
        EXPECT_FALSE(dwg->GetDevice()->isOpenGL());
    }
    // "Top" keeps the plan's extents.
    auto dwg = Model100x40();
    dwg->SetStandardView(1, 0);
    C3DRect e = dwg->GetLayoutExtents(0);
    EXPECT_NEAR(e.p1.x, 0, 1e-9);
    EXPECT_NEAR(e.p2.x, 100, 1e-9);
    EXPECT_NEAR(e.p2.y, 40, 1e-9);
}

TEST(View3D, APaperLayoutIgnoresStandardViews) {
    // A drawing with a line in the model and one in its paper layout.
    char folder[] = "/tmp/view3d-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/paper.dxf";
    WritePaperDrawing(path);
    auto dwg = std::make_unique<CTDwg>(path.c_str(), CString(), nullptr, CString(), FALSE);
    std::filesystem::remove_all(folder);
    ASSERT_TRUE(dwg->SetActiveLayout("Layout1")) << dwg->GetErrorText();
    const OdDbViewport before = *Active(*dwg);
    dwg->SetStandardView(1, 1);
    EXPECT_EQ(Active(*dwg)->direction, before.direction);
    EXPECT_EQ(Active(*dwg)->target, before.target);
}

TEST(View3D, TilesOfAPrintedView) {
    struct Case {
        int w, h;
        size_t tiles;
        int mx, my;
    } cases[] = {{2500, 1200, 6, 8, 8}, {800, 600, 1, 0, 0}, {1000, 1000, 1, 0, 0}, {1001, 300, 2, 8, 0},
                 {-2500, 1200, 6, 8, 8}, {0, 500, 0, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        auto tiles = OpenGLTiles(c.w, c.h);
        ASSERT_EQ(tiles.size(), c.tiles);
        for (const auto& t : tiles) {
            EXPECT_EQ(t.marginX, c.mx);
            EXPECT_EQ(t.marginY, c.my);
            EXPECT_EQ(t.cell.Width(), 1000);
            EXPECT_EQ(t.cell.Height(), 1000);
        }
    }
    // Columns left to right, in each the rows from the bottom up.
    auto tiles = OpenGLTiles(2500, 1200);
    EXPECT_EQ(tiles[0].cell, CRect(0, 200, 1000, 1200));
    EXPECT_EQ(tiles[1].cell, CRect(0, -800, 1000, 200));
    EXPECT_EQ(tiles[2].cell, CRect(1000, 200, 2000, 1200));
    EXPECT_EQ(tiles[5].cell, CRect(2000, -800, 3000, 200));
}

TEST(View3D, TheCameraGoesBackIntoTheActiveViewport) {
    // Without OpenGL: a copy; deleting it changes nothing.
    {
        auto dwg = Model100x40();
        const OdDbViewport before = *Active(*dwg);
        const C3DRect ext = dwg->GetLayoutExtents(0);
        delete new CDDViewState(dwg.get(), FALSE);
        EXPECT_EQ(Active(*dwg)->direction, before.direction);
        EXPECT_EQ(Active(*dwg)->centre, before.centre);
        EXPECT_EQ(dwg->GetLayoutExtents(0), ext);
    }
    // With OpenGL: the camera turned, then written back on deletion.
    double widths[2] = {0, 0};
    for (bool perspective : {false, true}) {
        SCOPED_TRACE(perspective);
        auto dwg = Model100x40();
        auto* state = new CDDViewState(dwg.get(), TRUE);
        ASSERT_EQ(state->m_pHost, dwg.get());
        EXPECT_EQ(CDDViewState::s_pCurrent, state);
        EXPECT_TRUE(dwg->GetDevice()->isOpenGL());
        state->m_pView->setView({50, -80, 100}, {50, 20, 0}, {0, 0, 1}, 120, 60, perspective);
        state->m_pView->setMode(OdGsView::kHiddenLine);
        EXPECT_EQ(state->GetFromView(), int(OdGsView::kHiddenLine));
        delete state;
        EXPECT_EQ(CDDViewState::s_pCurrent, nullptr);
        const OdDbViewport& vp = *Active(*dwg);
        EXPECT_EQ(vp.direction, (OdGePoint3d{0, -100, 100}));
        EXPECT_EQ(vp.target, (OdGePoint3d{50, 20, 0}));
        EXPECT_EQ(vp.renderMode, int(OdGsView::kHiddenLine));
        EXPECT_EQ(vp.perspective, perspective);
        C3DRect e = dwg->GetLayoutExtents(0);
        widths[perspective] = e.p2.x - e.p1.x;
    }
    EXPECT_NEAR(widths[1], widths[0] * 1.25, 1e-9);
    EXPECT_NEAR(widths[0], 100, 1e-9);
}

// The tallest column of ink of a 2D render of the model.
int TallestColumn(CTDwg& dwg, int w, int h) {
    Canvas canvas(w, h);
    EXPECT_TRUE(dwg.CreateDevice(0, FALSE));
    EXPECT_TRUE(dwg.Render(&canvas.dc, CRect(0, 0, w, h), C3DRect{}, 0)) << dwg.GetErrorText();
    int tallest = 0;
    for (int x = 0; x < w; ++x) {
        int n = 0;
        for (int y = 0; y < h; ++y) n += canvas.At(x, y) != RGB(255, 255, 255);
        tallest = std::max(tallest, n);
    }
    return tallest;
}

TEST(View3D, TheNext2DDrawShowsThe3DView) {
    // An L standing in the x-z plane: from above only its foot shows.
    auto dwg = std::make_unique<CTDwg>(CString(), CString(), nullptr, CString(), FALSE);
    CDDLine(dwg.get(), 0, 0, 0, 100, 0, 0, OdDbObjectId{}, RGB(0, 0, 0), OdDbObjectId{});
    CDDLine(dwg.get(), 0, 0, 0, 0, 0, 50, OdDbObjectId{}, RGB(0, 0, 0), OdDbObjectId{});
    EXPECT_LT(TallestColumn(*dwg, 240, 120), 5);
    {
        CDDViewState state(dwg.get(), TRUE);
        ASSERT_NE(state.m_pHost, nullptr);
        state.m_pView->setView({50, -100, 25}, {50, 0, 25}, {0, 0, 1}, 100, 50);
        state.GetFromView();
    }
    // From the front the stem is 50 units of the picture's 50-unit height.
    C3DRect e = dwg->GetLayoutExtents(0);
    EXPECT_NEAR(e.p2.x - e.p1.x, 100, 1e-9);
    EXPECT_NEAR(e.p2.y - e.p1.y, 50, 1e-9);
    EXPECT_GT(TallestColumn(*dwg, 240, 120), 100);
}

// A red face over a blue line 10 units below it, seen from above.
std::unique_ptr<CTDwg> FaceOverLine() {
    auto dwg = std::make_unique<CTDwg>(CString(), CString(), nullptr, CString(), FALSE);
    CDDLine(dwg.get(), 0, 50, -10, 100, 50, -10, OdDbObjectId{}, RGB(0, 0, 255), OdDbObjectId{});
    OdDbEntity face;
    face.type = OdDbType::Face3d;
    face.points = {{20, 20, 0}, {80, 20, 0}, {80, 80, 0}, {20, 80, 0}};
    face.color = 1;
    face.trueColor = 0xFF0000;
    dwg->database()->blocks[size_t(dwg->database()->modelSpace())].entities.push_back(face);
    C3DRect all{{0, 0, 0}, {100, 100, 0}};
    dwg->AddToExtents(all, FALSE);
    return dwg;
}

TEST(View3D, HiddenLinesAndShadingReadBack) {
    struct Case {
        OdGsView::RenderMode mode;
        std::function<bool(COLORREF)> underFace;  // the pixel where the line runs below the face
    } cases[] = {
        {OdGsView::kWireframe, [](COLORREF c) { return c == RGB(0, 0, 255); }},
        {OdGsView::kHiddenLine, [](COLORREF c) { return c == RGB(255, 255, 255); }},
        {OdGsView::kFlatShaded, [](COLORREF c) { return GetRValue(c) > 150 && GetBValue(c) < 60 && GetGValue(c) < 60; }},
        {OdGsView::kGouraudShaded,
         [](COLORREF c) { return GetRValue(c) > 150 && GetBValue(c) < 60 && GetGValue(c) < 60; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.mode));
        auto dwg = FaceOverLine();
        CDDViewState state(dwg.get(), TRUE);
        ASSERT_NE(state.m_pHost, nullptr) << dwg->GetErrorText();
        state.m_pView->setView({50, 50, 100}, {50, 50, 0}, {0, 1, 0}, 100, 100);
        state.m_pView->setMode(c.mode);
        Canvas canvas(200, 200);
        ASSERT_TRUE(dwg->Draw3D(canvas.dc, 0, 0, 200, 200)) << dwg->GetErrorText();
        // The line at y 50 is the picture's row 100; x 100 lies under the face,
        // x 10 outside it.
        EXPECT_TRUE(c.underFace(canvas.At(100, 100))) << std::hex << canvas.At(100, 100);
        EXPECT_EQ(canvas.At(10, 100), RGB(0, 0, 255));
        EXPECT_EQ(canvas.At(100, 10), RGB(255, 255, 255));
        state.m_bOwnsOpenGL = FALSE;
    }
}

TEST(View3D, ExtrudedPolylinesAreFaces) {
    struct Case {
        OdGsView::RenderMode mode;
        bool filled;  // the middle of the square's front side
    } cases[] = {{OdGsView::kWireframe, false}, {OdGsView::kHiddenLine, false}, {OdGsView::kFlatShaded, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.mode));
        auto dwg = std::make_unique<CTDwg>(CString(), CString(), nullptr, CString(), FALSE);
        CArray<C3DPoint, const C3DPoint&> square;
        for (auto p : {C3DPoint{0, 0, 0}, C3DPoint{10, 0, 0}, C3DPoint{10, 10, 0}, C3DPoint{0, 10, 0}}) square.Add(p);
        CDDPLine pl(dwg.get(), square, TRUE, OdDbObjectId{}, RGB(0, 160, 0), 0, OdDbObjectId{});
        pl.GetEntity()->thickness = 10;
        EXPECT_EQ(dwg->database()->blockExtents(dwg->database()->modelSpace()).max.z, 10);
        CDDViewState state(dwg.get(), TRUE);
        ASSERT_NE(state.m_pHost, nullptr);
        // From the front: the side y = 0 fills the picture's middle.
        state.m_pView->setView({5, -50, 5}, {5, 5, 5}, {0, 0, 1}, 20, 20);
        state.m_pView->setMode(c.mode);
        state.m_bOwnsOpenGL = FALSE;
        Canvas canvas(100, 100);
        ASSERT_TRUE(dwg->Draw3D(canvas.dc, 0, 0, 100, 100)) << dwg->GetErrorText();
        COLORREF middle = canvas.At(40, 40);
        EXPECT_EQ(GetGValue(middle) > 60 && GetRValue(middle) < 60, c.filled) << std::hex << middle;
        // The square's edges are drawn in every mode: its left edge at x 25.
        int ink = 0;
        for (int x = 23; x <= 27; ++x) ink += canvas.At(x, 50) != RGB(255, 255, 255);
        EXPECT_GT(ink, 0);
        EXPECT_EQ(canvas.At(10, 50), RGB(255, 255, 255));
    }
}

TEST(View3D, TilesEqualOnePass) {
    auto dwg = std::make_unique<CTDwg>(CString(), CString(), nullptr, CString(), FALSE);
    CDDLine(dwg.get(), 0, 0, 0, 2500, 1200, 0, OdDbObjectId{}, RGB(0, 0, 0), OdDbObjectId{});
    CDDViewState state(dwg.get(), TRUE);
    ASSERT_NE(state.m_pHost, nullptr);
    state.m_pView->setView({1250, 600, 10}, {1250, 600, 0}, {0, 1, 0}, 2500, 1200);
    state.GetFromView();
    state.m_bOwnsOpenGL = FALSE;
    Canvas tiled(2500, 1200), single(2500, 1200);
    ASSERT_TRUE(RenderOpenGLToDC(dwg.get(), tiled.dc, 0, 0, 2500, 1200, &state));
    ASSERT_TRUE(dwg->Draw3D(single.dc, 0, 0, 2500, 1200));
    // Column by column, the diagonal's ink lies within a pixel of the other's.
    int columns = 0;
    for (int x = 0; x < 2500; x += 7) {
        auto inkRow = [&](const Canvas& c) {
            for (int y = 0; y < 1200; ++y)
                if (c.At(x, y) != RGB(255, 255, 255)) return y;
            return -100;
        };
        int a = inkRow(tiled), b = inkRow(single);
        ASSERT_GE(b, 0) << x;
        EXPECT_LE(std::abs(a - b), 1) << "column " << x;
        ++columns;
    }
    EXPECT_GT(columns, 300);
    // Nothing is drawn outside the rectangle.
    Canvas wide(2600, 1300);
    ASSERT_TRUE(RenderOpenGLToDC(dwg.get(), wide.dc, 0, 0, 2500, 1200, &state));
    for (int x = 2500; x < 2600; x += 5)
        for (int y = 0; y < 1300; y += 5) ASSERT_EQ(wide.At(x, y), RGB(255, 255, 255)) << x << " " << y;
}

}  // namespace
