// The dialogs and sheets the view's edit commands open. They live above the
// view (output/dialogs, app/ocr); the program registers them at start-up.
// Until then, and in tests, the default answers as each member says.
#pragma once

#include "afxstr.h"
#include "platform/winapi/hostslot.h"
#include "wintypes.h"

class CQentXPDoc;
class CQentXPView;
class CRaster;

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
};

// The registered dialogs; never null (the default when none is set).
IViewDialogs& GetViewDialogs();
// Registers the dialogs (null restores the default); returns the previous ones.
IViewDialogs* SetViewDialogs(IViewDialogs* dialogs);
using ScopedViewDialogs = CScopedSetter<IViewDialogs*, &SetViewDialogs>;
