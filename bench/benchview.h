// The drawing of the view benchmarks: a raster document of the benchmark
// scan (benchsheet.h) with line segments of markup, shown in a view of
// viewWidth x viewHeight in a frame of its own, past its first paint.
#pragma once

#include <vector>

#include "bench/benchsegments.h"
#include "bench/benchsheet.h"
#include "document/qentxpdoc.h"
#include "raster/craster.h"
#include "vector/vdb.h"
#include "vector/vglobals.h"
#include "view/qentxpview.h"

struct BenchDrawing {
    CQentXPDoc doc;
    CFrameWnd* frame = nullptr;
    CQentXPView* view = nullptr;
    BenchDrawing(int width, int height, int dpi, const std::vector<BenchSegment>& segments, int viewWidth,
                 int viewHeight) {
        SuspendUndo();
        doc.m_bAutoDelete = FALSE;
        doc.m_nKind = 2;
        doc.m_pRaster = new CRaster(dpi, 0, width, height, 0, 0);
        DrawBenchSheet(*doc.m_pRaster->GetPage(), width, height);
        doc.m_pRaster->NoteChange();
        doc.m_pVdb = new CQZVdb;
        for (const BenchSegment& s : segments) doc.m_pVdb->AddLine(s.x1, s.y1, s.x2, s.y2, FALSE, nullptr);
        frame = new CFrameWnd;
        frame->Create(nullptr, "View", WS_OVERLAPPEDWINDOW, CRect(0, 0, viewWidth + 100, viewHeight + 100));
        CCreateContext ctx;
        ctx.m_pNewViewClass = RUNTIME_CLASS(CQentXPView);
        ctx.m_pCurrentDoc = &doc;
        view = dynamic_cast<CQentXPView*>(frame->CreateView(&ctx));
        view->MoveWindow(0, 0, viewWidth, viewHeight, FALSE);
        view->OnActivateView(TRUE, view, nullptr);
        view->m_bFirstPaint = 0;
    }
};
