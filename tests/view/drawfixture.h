// The view in a real window with a raster document, and an off-screen DC
// whose pixels the tests read back.
#pragma once

#include "raster/craster.h"
#include "tests/platform/gdi/offscreen.h"
#include "tests/view/viewtest.h"
#include "vector/tgraph.h"
#include "vector/vdb.h"

constexpr COLORREF kFrame = CQentXPView::kPageFrameColor;
constexpr COLORREF kBackground = RGB(0xF0, 0xF0, 0xF0);
constexpr COLORREF kWhite = RGB(255, 255, 255);

class DrawTest : public ViewTest {
protected:
    void TearDown() override {
        if (frame && ::IsWindow(frame->m_hWnd)) frame->DestroyWindow();
        g_bDrawingInProgress = 0;
    }
    // A raster document (a white page of the size at dpi) in a view (of the
    // class) whose client area is width x height, activated and past its
    // first paint.
    CQentXPView* Open(int pxWidth, int pxHeight, int dpi, int width = 800, int height = 600,
                      CRuntimeClass* viewClass = RUNTIME_CLASS(CQentXPView), int depth = 0) {
        doc.m_bAutoDelete = FALSE;
        if (frame && ::IsWindow(frame->m_hWnd)) frame->DestroyWindow(); // of an earlier Open in the same test
        delete doc.m_pVdb;
        delete doc.m_pRaster;
        doc.m_pVdb = new CQZVdb;
        doc.m_pRaster = new CRaster(dpi, depth, pxWidth, pxHeight, 0, 0);
        doc.m_nKind = 2;
        frame = new CFrameWnd;
        EXPECT_TRUE(frame->Create(nullptr, "View", WS_OVERLAPPEDWINDOW, CRect(0, 0, width + 100, height + 100)));
        CCreateContext ctx;
        ctx.m_pNewViewClass = viewClass;
        ctx.m_pCurrentDoc = &doc;
        auto* view = dynamic_cast<CQentXPView*>(frame->CreateView(&ctx));
        EXPECT_NE(view, nullptr);
        view->MoveWindow(0, 0, width, height, FALSE);
        view->OnActivateView(TRUE, view, nullptr);
        view->m_bFirstPaint = 0;
        return view;
    }
    CRect DevicePage(CQentXPView* view) {
        const CRect w = view->GetRasterWorldRect();
        return CRect(view->m_pGraph->WorldToDevice(w.left, w.top), view->m_pGraph->WorldToDevice(w.right, w.bottom));
    }
    // Shows the world rectangle at a scale of its own.
    static void Show(CQentXPView* view, const CRect& world) {
        view->m_rcVisible = world;
        view->UpdateScrollBars(FALSE);
    }
    CQentXPDoc doc;
    CFrameWnd* frame = nullptr;
};
