// Services that the raster needs from the layers above it (the document, the
// main window, the scan dialogs). Those layers register an implementation at
// start-up; until then, and in tests, the default does nothing and answers as
// each member says. Escape is polled through the platform's key state
// (GetAsyncKeyState), not through the host.
#pragma once

#include <vector>

#include "afxstr.h"
#include "platform/winapi/hostslot.h"

class CObject;
class CTRaster;
class IRasterClipboard;

class IRasterHost {
public:
    virtual ~IRasterHost() = default;
    // Progress of fill holes, 1 to 100, and 0 when it ends.
    virtual void SetProgress(int percent) {}
    // Picks the scan source among the names SANE lists: its index, or -1 for
    // none. The default picks the first.
    virtual int ChooseScanSource(const std::vector<CString>& names) { return 0; }
    // The Yes/No question asked before scanning another page; TRUE for Yes.
    // The default answers No.
    virtual BOOL AskForAnotherPage(const CString& prompt) { return FALSE; }
    // The clipboard (rasterclip.h); the default is the in-process store.
    virtual IRasterClipboard& GetClipboard();
    // The raster held by owner (its document) was changed: mark it modified.
    virtual void MarkOwnerModified(CObject* owner) {}
    // A raster dialog is about to change the current page of raster: keep the page
    // on the undo list of the active document, if one records undo.
    virtual void RecordRasterEdit(CTRaster* raster) {}
    // An error is being reported: drop one pending key-down message of the main
    // window, so that a key that started the failed operation does not repeat it.
    virtual void RemovePendingKeyDown() {}
    // Shows an error text in an OK message box.
    virtual void ShowError(const CString& text) {}
};

// The registered host; never null (the default when none is set).
IRasterHost& GetRasterHost();
// Registers a host (null restores the default); returns the previous one (null
// for the default). The caller keeps ownership.
IRasterHost* SetRasterHost(IRasterHost* host);
// Registers a host for the lifetime of the object (tests).
using ScopedRasterHost = CScopedSetter<IRasterHost*, &SetRasterHost>;
