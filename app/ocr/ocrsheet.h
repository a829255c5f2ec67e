// CDOcrPropertySheet: the modal "Text recognition" sheet of a view's
// document, with the pages "Start" (recognition and review), "Settings" and
// "Training". The pages use the document's raster, selection and vector
// database, the view's graphics context and the program settings.
#pragma once

#include "app/ocr/ocrpage1.h"
#include "app/ocr/ocrpage2.h"
#include "app/ocr/ocrpage3.h"
#include "platform/uikit/uikit.h"

class CDefault;
class CQentXPDoc;
class CQentXPView;
class CRaster;
class CTGraph;

class CDOcrPropertySheet : public CBCGPPropertySheet {
    DECLARE_DYNAMIC(CDOcrPropertySheet)
public:
    static constexpr UINT IDS_CAPTION = 4912;  // "Text recognition"
    static constexpr UINT IDB_PAGES = 515;

    CDOcrPropertySheet(CQentXPView* view, CDefault& settings, CWnd* parent = nullptr);
    // The document and graphics context a view would give.
    CDOcrPropertySheet(CQentXPDoc* doc, CTGraph* graph, CDefault& settings, CWnd* parent = nullptr);
    ~CDOcrPropertySheet() override;

    CQentXPDoc* GetDoc() const { return m_pDoc; }
    CTGraph* GetGraph() const { return m_pGraph; }
    CRaster* GetRaster() const;
    CDefault& Settings() const { return m_settings; }
    int GetNavigationWidth() const { return m_nNavigationWidth; }

    CQentXPView* m_pView = nullptr;
    CQentXPDoc* m_pDoc = nullptr;
    CTGraph* m_pGraph = nullptr;
    CDefault& m_settings;
    // Declared in page order; destroyed 3, 2, 1.
    CDOcrPropertyPage1 m_page1;
    CDOcrPropertyPage2 m_page2;
    CDOcrPropertyPage3 m_page3;

protected:
    // The pages' windows go before the sheet's own.
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void Init();
    int m_nNavigationWidth = 100;
};
