// The fixture of the raster adjustment tool tests: a raster document in a
// real (headless) window of 800 x 600 pixels showing its whole page; the
// document records undo. The program settings and the raster dialogs' unit
// come from hosts the tests fill.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/mfc/win/winhooks.h"
#include "raster/craster.h"
#include "raster/dialogs/rasterops.h"
#include "raster/dialogs/rasteropshost.h"
#include "raster/dialogs/rastersize.h"
#include "tests/view/viewtest.h"
#include "vector/tgraph.h"
#include "vector/undo.h"
#include "vector/vdb.h"
#include "vector/vglobals.h"

// The unit settings the raster dialogs read and store.
class CUnitHost : public IRasterDialogsHost {
public:
    int GetDefUnit() override { return defUnit; }
    void SetDefUnit(int unit) override { defUnit = unit; }
    CString GetUnit() override { return unit; }
    void SetUnit(const CString& u) override { unit = u; }
    int defUnit = 0;
    CString unit = "mm";
};

class RasDocTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        RegisterRasterOpsResources();
        CDNewRaster::RegisterTemplate();
    }
    void TearDown() override {
        Close();
        AfxClearModalDrivers();
        AfxSetMessageBoxHook(nullptr);
    }
    void Close() {
        if (frame && ::IsWindow(frame->m_hWnd)) frame->DestroyWindow();
        frame = nullptr;
        view = nullptr;
        ClearUndoList(&doc);
        g_pActiveDoc = nullptr;
        doc.ResetContents();
        doc.m_mapLayouts.clear();
    }
    // A document of the kind over the raster (null: none), its page shown
    // whole when it has one.
    CQentXPView* Open(CRaster* raster, int kind = 2) {
        doc.m_bAutoDelete = FALSE;
        doc.m_pVdb = new CQZVdb;
        doc.m_pRaster = raster;
        if (raster) raster->m_pOwnerDoc = &doc;
        doc.m_nKind = kind;
        g_pActiveDoc = &doc;
        doc.m_pVdb->MakeActive();
        frame = new CFrameWnd;
        EXPECT_TRUE(frame->Create(nullptr, "View", WS_OVERLAPPEDWINDOW, CRect(0, 0, 900, 700)));
        CCreateContext ctx;
        ctx.m_pNewViewClass = RUNTIME_CLASS(CQentXPView);
        ctx.m_pCurrentDoc = &doc;
        view = dynamic_cast<CQentXPView*>(frame->CreateView(&ctx));
        EXPECT_NE(view, nullptr);
        view->MoveWindow(0, 0, 800, 600, FALSE);
        view->OnActivateView(TRUE, view, nullptr);
        view->m_bFirstPaint = 0;
        view->RedrawNow();
        if (raster) {
            EXPECT_NE(view->m_pGraph, nullptr);
        }
        if (raster && raster->GetDpi() > 0) {
            const double unit = 254000.0 / raster->GetDpi();
            const CSize size = raster->GetSize();
            view->m_rcVisible = CRect(0, 0, int(size.cx * unit), int(size.cy * unit));
            view->UpdateScrollBars(FALSE);
            view->RedrawNow();
        }
        return view;
    }
    // A white raster of the depth index with a black block (pixels) on it.
    static CRaster* Page(int dpi, int depth, int width, int height, CRect block = CRect()) {
        auto* raster = new CRaster(dpi, depth, width, height, 0, 0);
        if (!block.IsRectEmpty()) {
            HDC hdc = raster->GetDC();
            CDC* dc = CDC::FromHandle(hdc);
            CBrush black(RGB(0, 0, 0));
            dc->FillRect(&block, &black);
            raster->ReleaseDC();
        }
        return raster;
    }
    // A checksum of the raster's rows (FNV-1a).
    static uint64_t Checksum(CTRaster* raster) {
        uint64_t h = 1469598103934665603ULL;
        std::vector<BYTE> row(size_t(raster->GetBytesPerLine()));
        for (int y = 0; y < raster->GetSize().cy; ++y) {
            raster->GetRow(y, row.data());
            for (BYTE b : row) h = (h ^ b) * 1099511628211ULL;
        }
        return h ^ uint64_t(raster->GetSize().cx) << 32 ^ uint64_t(raster->GetSize().cy);
    }
    int Records() const {
        int n = 0;
        for (CUndo* u = doc.m_pUndo; u; u = u->m_pNext) ++n;
        return n;
    }
    CTool* Tool() const { return view->GetTool(); }
    CPoint Device(CPoint world) const { return view->m_pGraph->WorldToDevice(world); }
    // A drag with the left button from one device point to another.
    void Drag(CPoint from, CPoint to, UINT flags = 0) {
        Tool()->OnMouseMove(view, from.x, from.y, flags);
        Tool()->OnLButtonDown(view, from.x, from.y, MK_LBUTTON | flags);
        Tool()->OnMouseMove(view, to.x, to.y, MK_LBUTTON | flags);
        Tool()->OnLButtonUp(view, to.x, to.y, flags);
    }
    // The next modal dialog gets the clicks on its controls, then OK.
    static void AnswerDialog(std::vector<int> clicks, int button = IDOK) {
        AfxPushModalDriver([clicks, button](CWnd* d) {
            for (int id : clicks) AfxUserClick(d->GetDlgItem(id));
            AfxUserClick(d->GetDlgItem(button));
            return false;
        });
    }

    CTestViewHost host;
    ScopedViewHost hostScope{&host};
    CUnitHost units;
    ScopedRasterDialogsHost unitScope{&units};
    CQentXPDoc doc;
    CFrameWnd* frame = nullptr;
    CQentXPView* view = nullptr;
};
