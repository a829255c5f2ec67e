// Bytes another program put on the clipboard, pasted in a view: a bitmap
// with the raster selection tool on a raster document (the paste tool takes
// it), a metafile or a vector package with the vector selection tool. The
// bytes come through the clipboard store's bridge as a foreign owner's, so
// that they pass every check a real paste passes. Built once per format.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "afxwin.h"
#include "document/qentxpdoc.h"
#include "platform/winapi/clipboard.h"
#include "raster/craster.h"
#include "vector/undo.h"
#include "vector/vclipboard.h"
#include "vector/vdb.h"
#include "vector/vglobals.h"
#include "view/qentxpview.h"
#include "view/tools/rasarrow.h"
#include "view/tools/tool.h"
#include "winapi.h"

namespace {

#if defined(PASTE_DIB)
const UINT kFormat = CF_DIB;
const int kTool = kToolRasArrow;
#elif defined(PASTE_EMF)
const UINT kFormat = CF_ENHMETAFILE;
const int kTool = kToolVecArrow;
#else
const UINT kFormat = RegisterClipboardFormat(kVectorPackageFormat);
const int kTool = kToolVecArrow;
#endif

struct Bytes : IClipboardBridge {
    std::vector<BYTE> bytes;
    BOOL FetchForeign(UINT format, std::vector<BYTE>& out) override {
        out = bytes;
        return format == kFormat;
    }
};

// One raster document in a headless view, made at the first input.
struct Scene {
    Scene() {
        doc.m_bAutoDelete = FALSE;
        doc.m_pVdb = new CQZVdb;
        doc.m_pRaster = new CRaster(300, 2, 400, 300, 0, 0);
        doc.m_nKind = 2;
        g_pActiveDoc = &doc;
        doc.m_pVdb->MakeActive();
        frame = new CFrameWnd;
        frame->Create(nullptr, "Paste", WS_OVERLAPPEDWINDOW, CRect(0, 0, 500, 400));
        CCreateContext ctx;
        ctx.m_pNewViewClass = RUNTIME_CLASS(CQentXPView);
        ctx.m_pCurrentDoc = &doc;
        view = dynamic_cast<CQentXPView*>(frame->CreateView(&ctx));
        view->MoveWindow(0, 0, 400, 300, FALSE);
        view->OnActivateView(TRUE, view, nullptr);
        view->m_bFirstPaint = 0;
        view->RedrawNow();
    }
    CQentXPDoc doc;
    CFrameWnd* frame = nullptr;
    CQentXPView* view = nullptr;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Scene* scene = new Scene;
    CQentXPView* view = scene->view;
    if (!view) return 0;
    Bytes bridge;
    bridge.bytes.assign(data, data + size);
    ScopedClipboardBridge scope(&bridge);
    MorvalenClipboardTakeForeign({kFormat});
    if (view->GetTool()->GetToolId() != kTool) view->SetTool(kTool);
    view->OnEditPaste();
    // Back to an empty drawing for the next input.
    view->SetTool(kToolPlain);
    ClearUndoList(&scene->doc);
    scene->doc.m_pVdb->ClearSelection();
    while (!scene->doc.m_pVdb->GetEntityList()->IsEmpty()) {
        CUndoSuspender suspend;
        scene->doc.m_pVdb->RemoveEntity(scene->doc.m_pVdb->GetEntityList()->GetHeadPosition());
    }
    MorvalenClipboardTakeForeign({});
    return 0;
}
