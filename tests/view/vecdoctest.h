// The fixture of the vector tool tests: a vector document over a white
// 300 dpi page of 200 x 150 mm in a real (headless) window of 800 x 600
// pixels, 2500 world units a pixel; the document records undo.
#pragma once

#include "raster/craster.h"
#include "tests/view/vectooltest.h"
#include "tests/view/viewtest.h"
#include "vector/tgraph.h"
#include "vector/undo.h"
#include "vector/vdb.h"
#include "vector/vglobals.h"

constexpr int kMm = 10000;  // world units per millimetre

class VecDocTest : public ::testing::Test {
protected:
    void SetUp() override {
        doc.m_bAutoDelete = FALSE;
        doc.m_pVdb = new CQZVdb;
        // A white 300 dpi page of 200 x 150 mm behind the vectors.
        doc.m_pRaster = new CRaster(300, 0, 2362, 1772, 0, 0);
        doc.m_nKind = 1;
        g_pActiveDoc = &doc;
        doc.m_pVdb->MakeActive();
        frame = new CFrameWnd;
        ASSERT_TRUE(frame->Create(nullptr, "View", WS_OVERLAPPEDWINDOW, CRect(0, 0, 900, 700)));
        CCreateContext ctx;
        ctx.m_pNewViewClass = RUNTIME_CLASS(CQentXPView);
        ctx.m_pCurrentDoc = &doc;
        view = dynamic_cast<CQentXPView*>(frame->CreateView(&ctx));
        ASSERT_NE(view, nullptr);
        view->MoveWindow(0, 0, 800, 600, FALSE);
        view->OnActivateView(TRUE, view, nullptr);
        view->m_bFirstPaint = 0;
        view->RedrawNow();
        ASSERT_NE(view->m_pGraph, nullptr);
        // 200 x 150 mm on 800 x 600 pixels: 2500 world units a pixel.
        view->m_rcVisible = CRect(0, 0, 200 * kMm, 150 * kMm);
        view->UpdateScrollBars(FALSE);
        view->RedrawNow();
    }
    void TearDown() override {
        if (frame && ::IsWindow(frame->m_hWnd)) frame->DestroyWindow();
        ClearUndoList(&doc);
        g_pActiveDoc = nullptr;
        doc.ResetContents();
    }
    CPoint Device(int xMm, int yMm) const { return view->m_pGraph->WorldToDevice(xMm * kMm, yMm * kMm); }
    void Click(int xMm, int yMm, UINT flags = 0) {
        const CPoint d = Device(xMm, yMm);
        Tool()->OnMouseMove(view, d.x, d.y, flags);
        Tool()->OnLButtonDown(view, d.x, d.y, MK_LBUTTON | flags);
        Tool()->OnLButtonUp(view, d.x, d.y, flags);
    }
    CTool* Tool() const { return view->GetTool(); }
    int Entities() const {
        return static_cast<int>(doc.m_pVdb->GetEntityList()->GetCount());
    }
    int Records() const {
        int n = 0;
        for (CUndo* u = doc.m_pUndo; u; u = u->m_pNext) ++n;
        return n;
    }

    CVecToolHost host;
    ScopedViewHost hostScope{&host};
    CQentXPDoc doc;
    CFrameWnd* frame = nullptr;
    CQentXPView* view = nullptr;
};
