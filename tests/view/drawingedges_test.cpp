// The edges of a drawing in its fitted picture: a closed polyline on the
// extent of a document of vectors and the border of a design written by
// GDAL's ogr2ogr keep every row and column of their strokes in the first fit
// and after Zoom All, whichever side the window's size limits.
#include <algorithm>
#include <string>
#include <vector>

#include "document/foreign/foreigncad.h"
#include "document/foreignchain.h"
#include "raster/craster.h"
#include "tests/platform/cadkit/dgnbuild.h"
#include "tests/platform/gdi/offscreen.h"
#include "tests/view/drawfixture.h"
#include "vector/entline.h"
#include "vector/entpoly.h"

namespace {

constexpr int kMm = 10000;

// Ink: a channel well below white and below the grey of the page frame and
// the empty background around a page.
bool Ink(COLORREF c) { return std::min({GetRValue(c), GetGValue(c), GetBValue(c)}) < 0x80; }

// The runs of ink along the middle column (top to bottom) or the
// middle row (left to right): first and last pixel of each.
std::vector<std::pair<int, int>> InkRuns(const COffscreen& out, bool column) {
    std::vector<std::pair<int, int>> runs;
    const int n = column ? out.Height() : out.Width();
    for (int i = 0; i < n; ++i) {
        const bool ink = Ink(column ? out.At(out.Width() / 2, i) : out.At(i, out.Height() / 2));
        if (!ink) continue;
        if (!runs.empty() && runs.back().second == i - 1) runs.back().second = i;
        else runs.push_back({i, i});
    }
    return runs;
}

// Two strokes across each middle line, each of the whole pen width in
// pixels (0: the stroke's own width is not known, the two are alike).
void ExpectFourWholeEdges(const COffscreen& out, int penPixels = 0) {
    for (bool column : {true, false}) {
        SCOPED_TRACE(column ? "the middle column (top and bottom edge)" : "the middle row (left and right edge)");
        const auto runs = InkRuns(out, column);
        ASSERT_EQ(runs.size(), 2u) << "an edge is missing";
        const int nearWidth = runs[0].second - runs[0].first + 1, farWidth = runs[1].second - runs[1].first + 1;
        EXPECT_NEAR(farWidth, nearWidth, 1) << "a stroke was cut";
        if (penPixels > 0) {
            EXPECT_NEAR(nearWidth, penPixels, 1) << "the near stroke was cut";
            EXPECT_NEAR(farWidth, penPixels, 1) << "the far stroke was cut";
        }
    }
}

class DrawingEdgesTest : public DrawTest {
protected:
    // A document of vectors only in a window of the size: a closed polyline
    // of the pen width (1/10 mm) around (0, 0) .. (width, height) mm.
    CQentXPView* OpenRectangle(int width, int height, int pen, CSize client) {
        CQentXPView* view = Open(10, 10, 300, client.cx, client.cy);
        delete doc.m_pRaster;
        doc.m_pRaster = new CRaster;
        doc.m_nKind = 1;
        CQZVdb* vdb = doc.m_pVdb;
        vdb->BeginPolyline(1, -2, 0, RGB(0, 0, 0), 0xFFFF, 0, static_cast<COLORREF>(-1), 0, 0);
        const CPoint c[4] = {{0, 0}, {width, 0}, {width, height}, {0, height}};
        for (int i = 0; i < 4; ++i) {
            const CPoint a = c[i], z = c[(i + 1) % 4];
            auto* line = new CEntityLine(a.x * kMm, a.y * kMm, z.x * kMm, z.y * kMm, static_cast<COLORREF>(-1), 0, 0);
            line->m_nLineWidth = pen;
            vdb->AddEntity(line, nullptr);
        }
        vdb->EndPolyline();
        static_cast<CEntity*>(vdb->GetEntityList()->GetTail())->m_nLineWidth = pen;
        return view;
    }
    // The pixels across a stroke of the pen at the view's scale.
    int PenPixels(int pen) const { return std::max(1, pen * 1000 / doc.m_pVdb->m_nUnitsPerPixel); }
};

TEST_F(DrawingEdgesTest, APolylineOnTheExtentKeepsItsWholeStrokeOnEverySideInTheFirstFitAndAfterZoomAll) {
    struct Case {
        const char* what;
        int width, height, pen;
    } cases[] = {
        {"wide: the width limits, the right edge at the last column", 180, 130, 0},
        {"tall: the height limits, the bottom edge at the last row", 130, 180, 0},
        {"wide with a 0.5 mm pen", 180, 130, 5},
        {"tall with a 0.5 mm pen", 130, 180, 5},
        {"tall with a 2 mm pen", 130, 180, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CQentXPView* view = OpenRectangle(c.width, c.height, c.pen, CSize(800, 600));
        {
            SCOPED_TRACE("first fit");
            COffscreen out(800, 600);
            view->OnDraw(out.DC());
            ExpectFourWholeEdges(out, PenPixels(c.pen));
        }
        {
            SCOPED_TRACE("zoom all");
            view->m_rcVisible = CRect(0, 0, 10 * kMm, 10 * kMm);
            view->UpdateScrollBars(FALSE);
            view->ZoomAll(FALSE);
            COffscreen out(800, 600);
            view->OnDraw(out.DC());
            ExpectFourWholeEdges(out, PenPixels(c.pen));
        }
        // The extent holds the whole stroke: half the pen beyond the edges
        // (the far ones one unit on, a line's bounds are never empty).
        const int half = c.pen * 500;
        EXPECT_EQ(doc.m_pVdb->GetExtent(0),
                  CRect(-half, -half, c.width * kMm + 1 + half, c.height * kMm + 1 + half));
        frame->DestroyWindow();
        frame = nullptr;
    }
}

TEST_F(DrawingEdgesTest, TheBorderOfADesignFromOgr2ogrIsDrawnWholeInTheFirstFitAndAfterZoomAll) {
    const char* json = R"({"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"Level":1,"ColorIndex":0,"Weight":0},"geometry":{"type":"Polygon","coordinates":[[[0,0],[100,0],[100,70],[0,70],[0,0]]]}},
{"type":"Feature","properties":{"Level":1,"ColorIndex":0,"Weight":0},"geometry":{"type":"LineString","coordinates":[[20,20],[40,30]]}}
]})";
    const std::string design = dgntest::GdalDesign("mm", false, json);
    ASSERT_FALSE(design.empty()) << "needs gdal-bin (ogr2ogr)";
    CForeignCadReaders readers;
    ScopedForeignReaders readersScope{&readers};
    doc.m_bAutoDelete = FALSE;
    ASSERT_TRUE(doc.OnOpenDocument(design.c_str())) << doc.m_strReadError.GetString();
    ASSERT_EQ(doc.m_nKind, 7);
    // 100 x 70 mm: the width limits in the first window, the height in the second.
    for (const CSize client : {CSize(800, 600), CSize(900, 500)}) {
        SCOPED_TRACE(client.cx);
        frame = new CFrameWnd;
        ASSERT_TRUE(frame->Create(nullptr, "View", WS_OVERLAPPEDWINDOW, CRect(0, 0, 1000, 800)));
        CCreateContext ctx;
        ctx.m_pNewViewClass = RUNTIME_CLASS(CQentXPView);
        ctx.m_pCurrentDoc = &doc;
        auto* view = dynamic_cast<CQentXPView*>(frame->CreateView(&ctx));
        ASSERT_NE(view, nullptr);
        view->MoveWindow(0, 0, client.cx, client.cy, FALSE);
        view->OnActivateView(TRUE, view, nullptr);
        view->m_bFirstPaint = 0;
        {
            SCOPED_TRACE("first fit");
            COffscreen out(client.cx, client.cy);
            view->OnDraw(out.DC());
            ExpectFourWholeEdges(out);
        }
        {
            SCOPED_TRACE("zoom all");
            view->ZoomAll(FALSE);
            COffscreen out(client.cx, client.cy);
            view->OnDraw(out.DC());
            ExpectFourWholeEdges(out);
        }
        frame->DestroyWindow();
        frame = nullptr;
    }
}

} // namespace
