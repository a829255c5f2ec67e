#include "app/ocr/ocrcommand.h"

#include "app/ocr/ocrsheet.h"
#include "view/viewdialogs.h"

namespace {

class COcrViewDialogs : public IViewDialogs {
public:
    void RunOcrSheet(CQentXPView* view) override {
        if (!m_pSettings || !view) return;
        CDOcrPropertySheet sheet(view, *m_pSettings);
        sheet.DoModal();
    }
    BOOL RunFillColor(CRaster* raster) override { return Next().RunFillColor(raster); }
    BOOL RunSelectFormat(CSize& paper) override { return Next().RunSelectFormat(paper); }
    BOOL RunDocumentScale(CQentXPDoc* doc) override { return Next().RunDocumentScale(doc); }
    void RunFontXrefMapping(CQentXPDoc* doc) override { Next().RunFontXrefMapping(doc); }
    BOOL RunRasterize() override { return Next().RunRasterize(); }
    void RunLayerList(CQentXPView* view) override { Next().RunLayerList(view); }

    CDefault* m_pSettings = nullptr;
    IViewDialogs* m_pNext = nullptr;  // null: the defaults

private:
    IViewDialogs& Next() { return m_pNext ? *m_pNext : m_defaults; }
    IViewDialogs m_defaults;
};

COcrViewDialogs g_ocr;
bool g_registered = false;

}  // namespace

void RegisterOcrSheet(CDefault* settings) {
    if (!settings) {
        if (g_registered) SetViewDialogs(g_ocr.m_pNext);
        g_registered = false;
        g_ocr.m_pSettings = nullptr;
        g_ocr.m_pNext = nullptr;
        return;
    }
    g_ocr.m_pSettings = settings;
    if (!g_registered) g_ocr.m_pNext = SetViewDialogs(&g_ocr);
    g_registered = true;
}
