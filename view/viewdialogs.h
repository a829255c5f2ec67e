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

// The registered dialogs; never null (the default when none is set).
IViewDialogs& GetViewDialogs();
// Registers the dialogs (null restores the default); returns the previous ones.
IViewDialogs* SetViewDialogs(IViewDialogs* dialogs);
using ScopedViewDialogs = CScopedSetter<IViewDialogs*, &SetViewDialogs>;
