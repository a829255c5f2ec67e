// Services the raster needs from the layers above it (the document, the main
// window). Those layers register an implementation at start-up; until then, and
// in tests, the default does nothing.
#pragma once

#include "afxstr.h"

class CObject;
class CTRaster;

class CRasterHost {
public:
    virtual ~CRasterHost() = default;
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

// The registered host; never null (the do-nothing default when none is set).
CRasterHost& GetRasterHost();
// Registers a host (null restores the default); returns the previous one. The
// caller keeps ownership.
CRasterHost* SetRasterHost(CRasterHost* host);
