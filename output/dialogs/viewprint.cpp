#include "output/dialogs/viewprint.h"

#include "cadexchange/tdwg.h"
#include "document/qentxpdoc.h"
#include "output/dialogs/doprint.h"
#include "output/dialogs/printtoraster.h"
#include "view/paperframe.h"
#include "view/qentxpview.h"
#include "view/viewdialogs.h"
#include "view/viewhost.h"

namespace {

// The print dialog's questions answered by the view.
class CViewPrintTarget : public IPrintTarget {
public:
    explicit CViewPrintTarget(CQentXPView* view) : m_view(view) {}
    int GetDocumentKind() override { return Doc() ? Doc()->m_nKind : 0; }
    CString GetDocumentPath() override { return Doc() ? Doc()->GetPathName() : CString(); }
    CRect GetPrintArea(int what, BOOL withPenWidths) override { return m_view->GetPrintArea(what, withPenWidths); }
    void ReleaseSelectedArea() override {
        if (!m_view->m_pPaperFrame) return;
        m_view->m_pPaperFrame->Release();
        delete m_view->m_pPaperFrame;
        m_view->m_pPaperFrame = nullptr;
    }
    CTDwg* GetDwg() override { return DwgOf(Doc()); }
    // The drawings of the other open documents of the first template.
    std::vector<CTDwg*> GetOtherDwgs() override {
        std::vector<CTDwg*> others;
        CWinApp* app = AfxGetApp();
        POSITION tp = app ? app->GetFirstDocTemplatePosition() : nullptr;
        CDocTemplate* tpl = tp ? app->GetNextDocTemplate(tp) : nullptr;
        for (POSITION dp = tpl ? tpl->GetFirstDocPosition() : nullptr; dp;) {
            auto* doc = dynamic_cast<CQentXPDoc*>(tpl->GetNextDoc(dp));
            if (doc == Doc()) continue;
            if (CTDwg* dwg = DwgOf(doc)) others.push_back(dwg);
        }
        return others;
    }
    void UpdateViewsOf(CTDwg* dwg) override {
        CWinApp* app = AfxGetApp();
        POSITION tp = app ? app->GetFirstDocTemplatePosition() : nullptr;
        CDocTemplate* tpl = tp ? app->GetNextDocTemplate(tp) : nullptr;
        for (POSITION dp = tpl ? tpl->GetFirstDocPosition() : nullptr; dp;) {
            auto* doc = dynamic_cast<CQentXPDoc*>(tpl->GetNextDoc(dp));
            if (dwg && DwgOf(doc) == dwg) doc->CDocument::UpdateAllViews(nullptr);
        }
    }

private:
    static CTDwg* DwgOf(CQentXPDoc* doc) {
        return doc && doc->m_nKind == 3 ? dynamic_cast<CTDwg*>(doc->m_pDwg) : nullptr;
    }
    CQentXPDoc* Doc() { return m_view->GetDocument(); }
    CQentXPView* m_view;
};

// The raster preview drives the view's print loop; the view behind shows its
// empty background meanwhile.
class CViewPreviewTarget : public IPreviewTarget {
public:
    explicit CViewPreviewTarget(CQentXPView* view) : m_view(view) {}
    CRect GetClientScreenRect() override {
        CRect r;
        if (!m_view->m_hWnd) return r;
        m_view->GetClientRect(&r);
        m_view->ClientToScreen(&r);
        return r;
    }
    void SetPreviewRect(const CRect& page) override { m_view->m_rcRasterPage = page; }
    void BeginPrinting(CPrintInfo* info) override { m_view->OnBeginPrinting(nullptr, info); }
    void PrintPage(CDC* dc, CPrintInfo* info) override {
        dc->m_bPrinting = TRUE;
        m_view->m_bEmptyView = 0;
        m_view->OnPrint(dc, info);
        m_view->m_bEmptyView = 1;
        dc->m_bPrinting = FALSE;
    }
    void EndPrinting(CPrintInfo* info) override { m_view->OnEndPrinting(nullptr, info); }
    void SetPreviewMode(BOOL on) override { m_view->m_bCustomPaper = on ? 1 : 0; }

private:
    CQentXPView* m_view;
};

} // namespace

int RunPrintDialogFor(CQentXPView* view, CPrintDialogValues& values) {
    if (!view) return IDCANCEL;
    CViewPrintTarget target(view);
    CDoPrint dlg(!values.allDocuments, &target, view->GetParentFrame());
    dlg.m_settings = values.settings;
    dlg.m_nPages = values.pages;
    dlg.m_bSelectedArea = values.selectedArea;
    GetViewHost().GetSetting("WatermarkBehavior", dlg.m_nWatermarkBehavior);
    const int result = static_cast<int>(dlg.DoModal());
    values.settings = dlg.m_settings;
    values.selectedArea = dlg.m_bSelectedArea;
    return result;
}

int RunPreviewToFileFor(CQentXPView* view) {
    if (!view) return IDCANCEL;
    CViewPreviewTarget target(view);
    CDPreviewToFile dlg(&target, view->m_print.m_nRasterSize, view->m_print.m_nRasterDpi, view->GetParentFrame());
    view->m_pPreviewDlg = &dlg;
    const int result = static_cast<int>(dlg.DoModal());
    view->m_pPreviewDlg = nullptr;
    view->m_bCustomPaper = 0;
    return result;
}
