// What the raster dialogs need from the layers above them. The document that
// the raster operation and colour separation dialogs work on (its raster, its
// page scale, its modified flag, its views) is handed to each dialog
// (IRasterOpsDoc). The program (its unit settings, which every raster dialog
// shows lengths in, and the screen) is the library's host, registered once at
// start-up; until then, and in tests, the default stands in.
#pragma once

#include "afxstr.h"
#include "platform/winapi/hostslot.h"
#include "wintypes.h"

class CTRaster;
class CWnd;

class IRasterOpsDoc {
public:
    virtual ~IRasterOpsDoc() = default;
    // The document raster (null when the document has none).
    virtual CTRaster* GetRaster() { return nullptr; }
    // The scale of the document's current page (null when there is none).
    virtual double* GetPageScale() { return nullptr; }
    virtual BOOL IsModified() { return FALSE; }
    virtual void SetModifiedFlag(BOOL modified) {}
    virtual void UpdateAllViews() {}
    // Repaints the document's active view (its raster's palette changed).
    virtual void RepaintView() { UpdateAllViews(); }
};

class IRasterDialogsHost {
public:
    virtual ~IRasterDialogsHost() = default;
    // Setting "DefUnit": the unit index 0 mm .. 7 mile of descriptions.
    virtual int GetDefUnit() { return 0; }
    virtual void SetDefUnit(int unit) {}
    // Setting "Unit": "mm", anything else meaning inches.
    virtual CString GetUnit() { return "mm"; }
    virtual void SetUnit(const CString& unit) {}
    // The colour shown on the screen at a screen point; FALSE when the
    // screen cannot be read.
    virtual BOOL GetScreenColor(POINT screenPt, COLORREF* color) { return FALSE; }
    // Holds the pointer for the window while it has the capture, so that
    // moves and presses anywhere on the screen reach it; nothing by default.
    virtual void HoldPointer(CWnd* window, BOOL hold) {}
};

// The registered host; never null (the default: millimetres, no screen).
IRasterDialogsHost& GetRasterDialogsHost();
// Registers a host (null restores the default); returns the previous one (null
// for the default). The caller keeps ownership.
IRasterDialogsHost* SetRasterDialogsHost(IRasterDialogsHost* host);
// Registers a host for the lifetime of the object (tests).
using ScopedRasterDialogsHost = CScopedSetter<IRasterDialogsHost*, &SetRasterDialogsHost>;
