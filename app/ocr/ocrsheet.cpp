/*
 * Builds the recognition sheet around one document and ties the lifetime of its page windows to
 * its own. Both constructors run Init, which registers the resources before it sets the icons and
 * adds the pages. The pages get the sheet's pointer and through it reach the document, graphics
 * context and settings.
 */
#include "app/ocr/ocrsheet.h"

#include "document/qentxpdoc.h"
#include "raster/craster.h"
#include "view/qentxpview.h"

IMPLEMENT_DYNAMIC(CDOcrPropertySheet, CBCGPPropertySheet)

BEGIN_MESSAGE_MAP(CDOcrPropertySheet, CBCGPPropertySheet)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CDOcrPropertySheet::CDOcrPropertySheet(CQentXPView* view, CDefault& settings, CWnd* parent)
    : CDOcrPropertySheet(view ? view->GetDocument() : nullptr, view ? view->m_pGraph : nullptr, settings, parent) {
    // Set in the body, since a delegating constructor takes no other initialisers; Init has
    // already run with a null view.
    m_pView = view;
}

CDOcrPropertySheet::CDOcrPropertySheet(CQentXPDoc* doc, CTGraph* graph, CDefault& settings, CWnd* parent)
    : CBCGPPropertySheet(AfxLoadStringOr(IDS_CAPTION, "Text recognition"), parent),
      m_pDoc(doc),
      m_pGraph(graph),
      m_settings(settings),
      m_page1(this),
      m_page2(this),
      m_page3(this) {
    Init();
}

void CDOcrPropertySheet::Init() {
    RegisterOcrResources();
    SetLook(PropSheetLook_OutlookBar, m_nNavigationWidth);
    SetIconsList(IDB_PAGES, 32, RGB(255, 0, 255));
    m_psh.dwFlags |= PSH_NOAPPLYNOW;
    AddPage(&m_page1);
    AddPage(&m_page2);
    AddPage(&m_page3);
}

CDOcrPropertySheet::~CDOcrPropertySheet() {
    // Destroyed here, while the page members still exist for OnDestroy.
    if (m_hWnd) DestroyWindow();
}

CRaster* CDOcrPropertySheet::GetRaster() const { return m_pDoc ? m_pDoc->m_pRaster : nullptr; }

void CDOcrPropertySheet::OnDestroy() {
    for (CPropertyPage* page : {static_cast<CPropertyPage*>(&m_page1), static_cast<CPropertyPage*>(&m_page2),
                                static_cast<CPropertyPage*>(&m_page3)})
        if (page->m_hWnd) page->DestroyWindow();
    CBCGPPropertySheet::OnDestroy();
}
