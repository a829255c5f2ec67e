// The dialogs and sheets the view's edit commands open. They live above the
// view (output/dialogs, app/ocr); the program registers them at start-up.
// Until then, and in tests, the default answers as each member says.
#pragma once

#include "afxmsg.h"
#include "afxstr.h"
#include "platform/winapi/hostslot.h"
#include "view/printsettings.h"
#include "wintypes.h"

class CQentXPDoc;
class CQentXPView;
class CRaster;

// What the print dialog edits: the view's print settings, the pages choice
// (0 current, 1 all; -1 when the document has fewer than two pages), whether
// the selected area is offered, and the all-documents mode of print all.
struct CPrintDialogValues {
    CPrintSettings settings;
    int pages = 0;
    BOOL selectedArea = FALSE;
    BOOL allDocuments = FALSE;
};

class IViewDialogs {
public:
    virtual ~IViewDialogs() = default;
    // The text recognition sheet for the view, modal; nothing by default.
    virtual void RunOcrSheet(CQentXPView* view) {}
    // "Select color": TRUE on OK, the raster's pen colour then being the one
    // chosen; FALSE (the default) when cancelled.
    virtual BOOL RunFillColor(CRaster* raster) { return FALSE; }
    // The paper-format pop-up: TRUE on OK with the chosen paper's width and
    // height in world units; FALSE (the default) when cancelled.
    virtual BOOL RunSelectFormat(CSize& paper) { return FALSE; }
    // The document-scale dialog: TRUE on OK (the page scale then set); FALSE
    // (the default) when cancelled.
    virtual BOOL RunDocumentScale(CQentXPDoc* doc) { return FALSE; }
    // The font and X-ref mapping of the document's DWG and DGN hosts; nothing
    // by default.
    virtual void RunFontXrefMapping(CQentXPDoc* doc) {}
    // "Rasterize": TRUE unless cancelled; FALSE (cancel) by default.
    virtual BOOL RunRasterize() { return FALSE; }
    // The layer property sheet for the view, modal; nothing by default.
    virtual void RunLayerList(CQentXPView* view) {}
    // The print dialog for the view: IDOK (print), IDCANCEL (the default) or
    // kPrintDialogPreview; the values come back edited in every case.
    static constexpr int kPrintDialogPreview = 1132;
    virtual int RunPrint(CQentXPView* view, CPrintDialogValues& values) { return IDCANCEL; }
    // The preview of the raster target's sheets, driving the view's print
    // loop itself: IDOK (print them) or IDCANCEL (the default).
    virtual int RunPreviewToFile(CQentXPView* view) { return IDCANCEL; }
};

// Dialogs registered in front of others: each member it does not override
// goes on to the dialogs registered before it (the defaults when none).
class CChainedViewDialogs : public IViewDialogs {
public:
    void RunOcrSheet(CQentXPView* view) override { Next().RunOcrSheet(view); }
    BOOL RunFillColor(CRaster* raster) override { return Next().RunFillColor(raster); }
    BOOL RunSelectFormat(CSize& paper) override { return Next().RunSelectFormat(paper); }
    BOOL RunDocumentScale(CQentXPDoc* doc) override { return Next().RunDocumentScale(doc); }
    void RunFontXrefMapping(CQentXPDoc* doc) override { Next().RunFontXrefMapping(doc); }
    BOOL RunRasterize() override { return Next().RunRasterize(); }
    void RunLayerList(CQentXPView* view) override { Next().RunLayerList(view); }
    int RunPrint(CQentXPView* view, CPrintDialogValues& values) override { return Next().RunPrint(view, values); }
    int RunPreviewToFile(CQentXPView* view) override { return Next().RunPreviewToFile(view); }

    IViewDialogs* m_pNext = nullptr;

protected:
    IViewDialogs& Next() { return m_pNext ? *m_pNext : m_defaults; }

private:
    IViewDialogs m_defaults;
};

// The registered dialogs; never null (the default when none is set).
IViewDialogs& GetViewDialogs();
// Registers the dialogs (null restores the default); returns the previous ones.
IViewDialogs* SetViewDialogs(IViewDialogs* dialogs);
using ScopedViewDialogs = CScopedSetter<IViewDialogs*, &SetViewDialogs>;
