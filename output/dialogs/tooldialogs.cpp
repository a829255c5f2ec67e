/*
 * Connects the view and its tools to the dialogs by implementing their interfaces and registering
 * one object for each. Most calls follow one path: copy the values into a dialog on the stack, run
 * it, and copy the results out when it ends with IDOK. Dialogs that work on a live document or
 * view get an adapter instead, which reads and changes it while the dialog is open.
 * RegisterToolDialogs has to run before the first of these dialogs is asked for.
 */
#include "output/dialogs/tooldialogs.h"

#include "cadexchange/ctdgn.h"
#include "cadexchange/ddentity.h"
#include "cadexchange/tdwg.h"
#include "document/qentxpdoc.h"
#include "output/dialogs/doprint.h"
#include "output/dialogs/editlayer.h"
#include "output/dialogs/fillcolor.h"
#include "output/dialogs/layerdesc.h"
#include "output/dialogs/measuredlg.h"
#include "output/dialogs/paperformat.h"
#include "output/dialogs/textingdlg.h"
#include "output/dialogs/viewprint.h"
#include "raster/craster.h"
#include "raster/dialogs/rasterops.h"
#include "vector/dialogs/layersheet.h"
#include "view/qentxpview.h"
#include "view/tools/tool.h"
#include "view/tools/tooldialogs.h"
#include "view/viewdialogs.h"
#include "view/viewhost.h"
#include "view/viewinfo.h"

namespace {

// The document as the document-scale dialog reads and writes it.
class CScaleDoc : public IRasterOpsDoc {
public:
    explicit CScaleDoc(CQentXPDoc* doc) : m_pDoc(doc) {}
    // Without a document the scale pointer is null, and the dialog must cope with that.
    double* GetPageScale() override { return m_pDoc ? m_pDoc->GetPageScale() : nullptr; }
    BOOL IsModified() override { return m_pDoc && m_pDoc->IsModified(); }
    void SetModifiedFlag(BOOL modified) override {
        if (m_pDoc) m_pDoc->SetModifiedFlag(modified);
    }
    void UpdateAllViews() override {
        // The qualified name runs the base class version even if CQentXPDoc has its own. The null
        // sender means that no view is left out of the update.
        if (m_pDoc) m_pDoc->CDocument::UpdateAllViews(nullptr);
    }

private:
    CQentXPDoc* m_pDoc;
};

// The view and its document as the layer sheet works on them, with the layer
// and description dialogs and the drawing's own layers (DWG) or levels (DGN).
class CViewLayerHost : public ILayerSheetHost {
public:
    // The view must not be null, as it is used at once; the document may be, and is checked in
    // each method that needs it.
    explicit CViewLayerHost(CQentXPView* view) : m_pView(view), m_pDoc(view->GetDocument()) {}
    int GetDocKind() const override { return m_pDoc ? m_pDoc->m_nKind : 0; }
    CQZVdb* GetVdb() override { return m_pDoc ? m_pDoc->m_pVdb : nullptr; }
    CTRaster* GetRaster() override { return m_pDoc ? m_pDoc->m_pRaster : nullptr; }
    int GetViewTool() override { return m_pView->GetTool()->GetToolId(); }
    void SetViewTool(int tool) override { m_pView->SetTool(tool); }
    void UpdateAllViews() override {
        if (m_pDoc) m_pDoc->CDocument::UpdateAllViews(nullptr);
    }
    void ResetSelectionInfo() override { GetViewHost().ResetSelectionInfo(); }
    // Returns a cursor already placed on the first layer or level, owned by the caller. Null means
    // that there is no loaded drawing or that it has no layers.
    std::unique_ptr<ICadLayerCursor> FirstCadLayer() override {
        if (CTDwg* dwg = Dwg()) {
            // An empty name seeks the first; FALSE when there is none.
            auto layer = std::make_unique<CDDLayer>(dwg, CString());
            if (layer->Seek(CString())) return layer;
        } else if (CTDgn* dgn = Dgn()) {
            auto level = std::make_unique<CDGLevel>(dgn, CString());
            if (level->Seek(CString())) return level;
        }
        return nullptr;
    }
    // The drawing is either DWG or DGN, never both, since both are chosen by the one m_nKind. With
    // neither, the rectangle is empty.
    CRect GetCadLayoutRect() override {
        if (CTDwg* dwg = Dwg()) return dwg->GetLayoutRect(dwg->GetLayoutIndex(CString()));
        if (CTDgn* dgn = Dgn()) return dgn->GetModelRect(dgn->GetModelIndex(CString()));
        return CRect();
    }
    void ResetCadViews() override {
        if (CTDwg* dwg = Dwg()) {
            dwg->ResetViews(-2, TRUE);
            dwg->SetActiveLayout(CString());
        } else if (CTDgn* dgn = Dgn()) {
            dgn->ResetViews(-2);
            dgn->SetActiveModel(CString());
        }
    }
    // The dialog edits copies, so name and colour keep their values unless it ends with IDOK.
    BOOL EditLayer(CString& name, COLORREF& color) override {
        CEditlayer dlg;
        dlg.m_strName = name;
        dlg.m_color = color;
        if (dlg.DoModal() != IDOK) return FALSE;
        name = dlg.m_strName;
        color = dlg.m_color;
        return TRUE;
    }
    // The dialog gets the caller's own object and its result is not looked at, so whatever it
    // changes there stays.
    void EditLayerDescriptions(CLayerDescriptions& descriptions) override {
        CDDwgLayDesc dlg(&descriptions);
        dlg.DoModal();
    }

private:
    // Gives the drawing only if the document kind is 3, the object really is a CTDwg and its
    // database is open. Callers thus need a single null check, and a drawing that is not loaded
    // counts as none.
    CTDwg* Dwg() {
        auto* dwg = m_pDoc && m_pDoc->m_nKind == 3 ? dynamic_cast<CTDwg*>(m_pDoc->m_pDwg) : nullptr;
        return dwg && dwg->database() ? dwg : nullptr;
    }
    // The same test for DGN, with kind 7 and IsLoaded.
    CTDgn* Dgn() {
        auto* dgn = m_pDoc && m_pDoc->m_nKind == 7 ? dynamic_cast<CTDgn*>(m_pDoc->m_pDgn) : nullptr;
        return dgn && dgn->IsLoaded() ? dgn : nullptr;
    }

    // Both pointers are borrowed; the host lives on the stack of RunLayerList, for the time the
    // sheet is open.
    CQentXPView* m_pView;
    CQentXPDoc* m_pDoc;
};

class COutputToolDialogs : public IToolDialogs {
public:
    void ShowArea(CAreaReadout& values) override {
        CDArea dlg;
        dlg.m_dArea = values.area;
        dlg.m_dPerimeter = values.perimeter;
        dlg.m_dWidth = values.width;
        dlg.m_dHeight = values.height;
        dlg.m_nCount = values.count;
        dlg.m_bKeep = values.keep;
        dlg.DoModal();
        // Copied back however the dialog was closed; the measured values go in only.
        values.keep = dlg.m_bKeep;
    }
    void ShowLength(double millimetres) override {
        CDLength dlg;
        dlg.m_dLength = millimetres;
        dlg.DoModal();
    }
    BOOL ShowTexting(CString& text) override {
        CDTexting dlg;
        dlg.m_strText = text;
        if (dlg.DoModal() != IDOK) return FALSE;
        text = dlg.m_strText;
        return TRUE;
    }
    BOOL ShowSetScale(double& distance, int& unit) override {
        CDSetScale dlg;
        dlg.m_dDistance = distance;
        dlg.m_nUnit = unit;
        if (dlg.DoModal() != IDOK) return FALSE;
        distance = dlg.m_dDistance;
        unit = dlg.m_nUnit;
        return TRUE;
    }
    void ShowDocumentScale(CQentXPDoc* doc, double scale) override {
        // Declared before the dialog, which keeps its address, so that it is destroyed after it.
        CScaleDoc adapter(doc);
        CDScale dlg(&adapter);
        dlg.m_dScale = scale;
        dlg.DoModal();
    }
};

// The registration hands out this object's address, so it has to exist for the whole run of the
// program.
COutputToolDialogs g_dialogs;

// The dialogs of the view's edit commands.
class COutputViewDialogs : public IViewDialogs {
public:
    BOOL RunFillColor(CRaster* raster) override {
        CDFillColor dlg(raster);
        return dlg.DoModal() == IDOK;
    }
    BOOL RunSelectFormat(CSize& paper) override {
        CDSelectFormat dlg;
        if (dlg.DoModal() != IDOK) return FALSE;
        const PaperFormat* format = GetPaperFormat(dlg.m_nFormat);
        if (!format) return FALSE;
        // In the units of the paper table, 254000 to the inch, not in pixels.
        paper = CSize(format->x, format->y);
        return TRUE;
    }
    void RunLayerList(CQentXPView* view) override {
        // The host uses the view without checking it, and the sheet is shown only for a document
        // with vector data.
        if (!view || !view->GetDocument() || !view->GetDocument()->m_pVdb) return;
        CViewLayerHost host(view);
        CLayerProperty sheet(&host);
        sheet.DoModal();
    }
    BOOL RunRasterize() override {
        DRasterize dlg;
        // Any result but IDCANCEL counts as success, whereas RunFillColor and RunDocumentScale
        // insist on IDOK.
        return dlg.DoModal() != IDCANCEL;
    }
    BOOL RunDocumentScale(CQentXPDoc* doc) override {
        CScaleDoc adapter(doc);
        // No scale is passed in here, so the dialog starts from its own default, unlike in
        // ShowDocumentScale.
        CDScale dlg(&adapter);
        return dlg.DoModal() == IDOK;
    }
    int RunPrint(CQentXPView* view, CPrintDialogValues& values) override { return RunPrintDialogFor(view, values); }
    int RunPreviewToFile(CQentXPView* view) override { return RunPreviewToFileFor(view); }
    void RunFontXrefMapping(CQentXPDoc* doc) override { ShowFontXrefMapping(doc, AfxGetMainWnd()); }
};

COutputViewDialogs g_viewDialogs;

}  // namespace

void RegisterToolDialogs() {
    // The distance and document-scale dialogs are the raster operations'.
    RegisterRasterOpsResources();
    SetToolDialogs(&g_dialogs);
    SetViewDialogs(&g_viewDialogs);
}
