/*
 * Renders a document's first view into a 1-bit raster and passes a comparison's result to the
 * application as a new document. Two DWG drawings can share one scale meanwhile; the object that
 * sets it restores the old scales in its destructor, so it must outlive the renders. The result
 * reaches New through the document host's pending package.
 */
#include "output/comparerender.h"

#include <cmath>

#include "afxwin.h"
#include "cadexchange/tdwg.h"
#include "document/dochost.h"
#include "document/qentxpdoc.h"
#include "output/comparedrawings.h"
#include "raster/craster.h"
#include "view/qentxpview.h"

// Adding 0.5 before trunc rounds lengths from 0 up to the nearest pixel: 100000 units give 118.11,
// so 118.
int WorldToComparePixels(long long world) {
    return static_cast<int>(std::trunc(world / kWorldPerInch * kCompareDpi + 0.5));
}

int WholeInchPixels(long long world) {
    const long long inches = static_cast<long long>(world / kWorldPerInch);
    return static_cast<int>(std::max<long long>(inches, 1) * kCompareDpi);
}

CTDwg* DwgOfDocument(CQentXPDoc* doc) {
    auto* dwg = doc && doc->m_nKind == 3 ? dynamic_cast<CTDwg*>(doc->m_pDwg) : nullptr;
    return dwg && dwg->IsOpen() ? dwg : nullptr;
}

CCompareDwgScales::CCompareDwgScales(CQentXPDoc* original, CQentXPDoc* revision) {
    m_pDwg[0] = DwgOfDocument(original);
    m_pDwg[1] = DwgOfDocument(revision);
    // One DWG host alone counts as none: both pointers are cleared, which turns SetBoth and the
    // destructor into no-ops.
    if (!IsActive()) {
        m_pDwg[0] = m_pDwg[1] = nullptr;
        return;
    }
    for (int i = 0; i < 2; ++i) m_saved[i] = m_pDwg[i]->LayoutScale(-1);
}

void CCompareDwgScales::SetBoth(double scale) {
    // Written as !(scale > 0) so that NaN is refused along with 0 and negative scales.
    if (!IsActive() || !(scale > 0) || !std::isfinite(scale)) return;
    for (CTDwg* dwg : m_pDwg) dwg->LayoutScale(-1) = scale;
    m_bChanged = TRUE;
}

CCompareDwgScales::~CCompareDwgScales() {
    if (!m_bChanged) return;
    // LayoutScale(-1) is looked up again here, so both drawings must still exist with the same
    // current layout.
    for (int i = 0; i < 2; ++i) m_pDwg[i]->LayoutScale(-1) = m_saved[i];
}

CRaster* RenderFirstView(CQentXPDoc* doc, int w, int h, const CRect& world, CString* error) {
    CQentXPView* view = nullptr;
    if (doc)
        for (POSITION pos = doc->GetFirstViewPosition(); pos && !view;) view = dynamic_cast<CQentXPView*>(doc->GetNextView(pos));
    CString reason;
    if (!view) {
        reason = "The drawing has no view to render.";
    } else {
        CQentXPView::CRenderTarget target;
        target.width = w;
        target.height = h;
        target.dpi = kCompareDpi;
        target.world = world;
        target.bits = 1;
        // A view that waits for its window's activation still draws off screen.
        const int suspended = view->m_bSuspended;
        view->m_bSuspended = 0;
        CRaster* raster = view->RenderToRaster(target);
        view->m_bSuspended = suspended;
        if (raster) return raster;
        // The raster's own reason when it cannot be made at that size.
        CRaster probe(kCompareDpi, -1, std::max(w, 1), std::max(h, 1), 0, 0);
        // If the probe raster loads, the size was not the obstacle, so the general message below
        // is used.
        reason = probe.IsLoaded() ? CString() : probe.GetErrorText();
        if (reason.IsEmpty()) reason.Format("The drawing could not be rendered at %d x %d pixels.", w, h);
    }
    if (error) *error = reason;
    return nullptr;
}

BOOL IsDocumentOpen(CQentXPDoc* doc) {
    // The pointer is only compared, not followed, so one to a document closed meanwhile may be
    // passed.
    CWinApp* app = AfxGetApp();
    if (!doc || !app) return FALSE;
    for (POSITION tp = app->GetFirstDocTemplatePosition(); tp;) {
        CDocTemplate* tpl = app->GetNextDocTemplate(tp);
        for (POSITION pos = tpl ? tpl->GetFirstDocPosition() : nullptr; pos;)
            if (tpl->GetNextDoc(pos) == doc) return TRUE;
    }
    return FALSE;
}

CDocPackage* CompareOnMainWindow(CTRaster* original, CTRaster* revision, int w, int h, int dpi) {
    CWnd* main = AfxGetMainWnd();
    std::unique_ptr<CClientDC> dc(main && main->m_hWnd ? new CClientDC(main) : nullptr);
    return CompareDrawings(original, revision, w, h, dpi, dc.get());
}

BOOL OpenComparisonResult(CTRaster* original, CTRaster* revision, int w, int h, int dpi) {
    CDocPackage* result = CompareOnMainWindow(original, revision, w, h, dpi);
    if (!result) return FALSE;
    CDocPackage*& pending = GetDocumentHost().PendingPackage();
    delete pending;
    // Stored before OnFileNew, because New picks the package up from the host.
    pending = result;
    if (CWinApp* app = AfxGetApp()) app->OnFileNew();
    return TRUE;
}
