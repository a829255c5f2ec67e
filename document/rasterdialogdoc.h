// The document as the raster dialogs see it: its raster, its page scale, its
// modified flag and its views.
#pragma once

#include "document/qentxpdoc.h"
#include "raster/craster.h"
#include "raster/dialogs/rasteropshost.h"

class CRasterDialogDoc : public IRasterOpsDoc {
public:
    explicit CRasterDialogDoc(CQentXPDoc* doc) : m_pDoc(doc) {}
    CTRaster* GetRaster() override { return m_pDoc->m_pRaster; }
    double* GetPageScale() override { return m_pDoc->GetPageScale(); }
    BOOL IsModified() override { return m_pDoc->IsModified(); }
    void SetModifiedFlag(BOOL modified) override { m_pDoc->SetModifiedFlag(modified); }
    void UpdateAllViews() override { m_pDoc->CDocument::UpdateAllViews(nullptr); }

private:
    CQentXPDoc* m_pDoc;
};
