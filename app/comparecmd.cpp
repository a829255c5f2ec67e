/*
 * Compares two chosen drawings and opens the outcome as a new document. Run asks for the choice
 * and passes it to Compare, which puts a package in the document host's pending slot and then runs
 * the application's New command. A manual comparison packs the two sources themselves; an
 * automatic one renders both to rasters of equal size, aligns them if asked and packs the
 * comparison's result.
 */
#include "app/comparecmd.h"

#include <algorithm>
#include <memory>

#include "app/qentxpapp.h"
#include "cadexchange/tdwg.h"
#include "document/dochost.h"
#include "document/qentxpdoc.h"
#include "output/comparedrawings.h"
#include "output/comparelegend.h"
#include "output/comparerender.h"
#include "output/dialogs/comparedlg.h"
#include "raster/craster.h"
#include "vector/vdb.h"
#include "view/tools/fixmantool.h"

// --- the application's comparison services -----------------------------------------------------

BOOL CQentXPApp::CompareDrawings(CTRaster* original, CTRaster* revision, int w, int h, int dpi) {
    return OpenComparisonResult(original, revision, w, h, dpi);
}

HENHMETAFILE CQentXPApp::MakeCompareLegend(const CString& settings) {
    CWnd* main = AfxGetMainWnd();
    // Without a main window the legend is made with a null device context.
    std::unique_ptr<CClientDC> dc(main && main->m_hWnd ? new CClientDC(main) : nullptr);
    return ::MakeCompareLegend(settings, dc.get());
}

// The leading :: reaches the free function; without it the method would call itself endlessly.
void CQentXPApp::DrawShadow(CDC* dc, const CRect& rect) { ::DrawShadow(dc, rect); }

// --- the command ---------------------------------------------------------------------------------

BOOL CCompareCommand::Choose(CCompareChoice& choice) {
    CDCompare dlg(AfxGetMainWnd());
    // An OK with either drawing missing counts as a cancel, so Compare gets two drawings from
    // here.
    if (dlg.DoModal() != IDOK || !dlg.m_pOriginal || !dlg.m_pRevision) return FALSE;
    choice.original = dlg.m_pOriginal;
    choice.revision = dlg.m_pRevision;
    choice.fixOrigin = dlg.m_bFixOrigin;
    choice.manual = dlg.m_bManual;
    return TRUE;
}

CRaster* CCompareCommand::Render(CQentXPDoc* doc, int w, int h, const CRect& world, CString* error) {
    return RenderFirstView(doc, w, h, world, error);
}

void CCompareCommand::ShowError(const CString& text) { AfxMessageBox(text, MB_ICONEXCLAMATION); }

void CCompareCommand::RunNew() {
    if (CWinApp* app = AfxGetApp()) app->OnFileNew();
}

void CCompareCommand::Run() {
    CCompareChoice choice;
    if (Choose(choice)) Compare(choice);
}

BOOL CCompareCommand::Compare(const CCompareChoice& choice) {
    if (!choice.original || !choice.revision) return FALSE;
    const CSize s1 = choice.original->GetDrawingSize(), s2 = choice.revision->GetDrawingSize();
    const int widest = std::max(s1.cx, s2.cx), highest = std::max(s1.cy, s2.cy);
    const int W = WholeInchPixels(widest), H = WholeInchPixels(highest);
    m_frame = CSize(W, H);
    // A reference to the host's own pointer: assigning to seed changes the pending package itself.
    // That is why the old package is deleted before each assignment.
    CDocPackage*& seed = GetDocumentHost().PendingPackage();

    if (choice.manual) {
        delete seed;
        seed = new CDocPackage;
        seed->pVdb = new CQZVdb(CString());
        seed->pRaster = new CRaster(W, H, kCompareDpi);
        seed->nKind = 1;
        seed->strBaseName = kManualAdjustmentTitle;
        seed->nInitialTool = kToolFixMan;
        seed->pSources[0] = choice.original;
        seed->pSources[1] = choice.revision;
        RunNew();
        return TRUE;
    }

    CWaitCursor wait;
    const CRect frame(0, 0, W, H);
    CRect r1, r2, fitted;
    std::unique_ptr<CRaster> original, revision;
    CString error1, error2;
    {
        CCompareDwgScales scales(choice.original, choice.revision);
        if (choice.fixOrigin && scales.IsActive()) {
            C3DRect u = scales.Dwg(0)->GetLayoutExtents(-1);
            const C3DRect b = scales.Dwg(1)->GetLayoutExtents(-1);
            // The union of both extents is the region shown from each drawing, so equal
            // coordinates fall on the same place in both pictures.
            u.Union(b.p1.x, b.p1.y, b.p1.z, b.p2.x, b.p2.y, b.p2.z);
            // One scale for both drawings: 3000 pixels across 150 units gives 20. A union without
            // width would divide by zero and leaves the scales alone.
            if (u.p2.x - u.p1.x > 0) scales.SetBoth(widest / (u.p2.x - u.p1.x));
            r1 = scales.Dwg(0)->DwgRectToDoc(u);
            r2 = scales.Dwg(1)->DwgRectToDoc(u);
            // The conversion may swap edges, for instance where the y axes run opposite ways; the
            // fit below takes left, top, right and bottom in order.
            r1.NormalizeRect();
            r2.NormalizeRect();
            const CExtentsFit f1(0, 0, W, H, r1.left, r1.top, r1.right, r1.bottom, TRUE);
            const CExtentsFit f2(0, 0, W, H, r2.left, r2.top, r2.right, r2.bottom, TRUE);
            fitted.UnionRect(&f1.m_rcDevice, &f2.m_rcDevice);
        } else {
            const CExtentsFit f1(0, 0, W, H, 0, 0, s1.cx, s1.cy, TRUE);
            const CExtentsFit f2(0, 0, W, H, 0, 0, s2.cx, s2.cy, TRUE);
            fitted.UnionRect(&f1.m_rcDevice, &f2.m_rcDevice);
            r1.SetRectEmpty();
            r2.SetRectEmpty();
        }
        // Both rasters get this one size, the union of the two fitted areas, and at least one
        // pixel each way even when that union is empty.
        const int w = std::max(1, fitted.Width()), h = std::max(1, fitted.Height());
        m_rendered = CSize(w, h);
        original.reset(Render(choice.original, w, h, r1, &error1));
        revision.reset(Render(choice.revision, w, h, r2, &error2));
        // The scales come back here, before the alignment.
    }
    const int w = m_rendered.cx, h = m_rendered.cy;
    if (!original || !revision) {
        // Both renderings have been tried by now; if both failed, only the original's message is
        // shown.
        ShowError(!original ? error1 : error2);
        return FALSE;
    }
    // Must come before the comparison, which alters both rasters. For 1000 x 800 pixels the last
    // three arguments are 500, 400 and 500.
    if (choice.fixOrigin) revision->AutoAlign(original.get(), 3, w / 2, h / 2, w / 2);
    // The comparison changes both rasters; they are deleted here.
    CDocPackage* result = CompareOnMainWindow(original.get(), revision.get(), w, h, kCompareDpi);
    // On failure the pending package is still untouched, and no new document is started.
    if (!result) return FALSE;
    delete seed;
    seed = result;
    RunNew();
    return TRUE;
}
