// The dialogs the measuring, text and scale tools open. They live above the
// view (output/dialogs); the program registers them at start-up. Until then,
// and in tests, the default answers as each member says.
#pragma once

#include "afxstr.h"
#include "platform/winapi/hostslot.h"
#include "wintypes.h"

class CQentXPDoc;

// What the area dialog shows: lengths in millimetres, the area in square
// millimetres. count 0 hides the count line. keep TRUE offers the unticked
// box "Save the area object"; afterwards it is the box's state.
struct CAreaReadout {
    double area = 0;
    double perimeter = 0;
    double width = 0;
    double height = 0;
    int count = 0;
    BOOL keep = FALSE;
};

class IToolDialogs {
public:
    virtual ~IToolDialogs() = default;
    // The area dialog; the default shows nothing and leaves the values.
    virtual void ShowArea(CAreaReadout& values) {}
    // The length dialog (millimetres); nothing by default.
    virtual void ShowLength(double millimetres) {}
    // The "Add text" dialog: TRUE on OK with the typed text (its font goes to
    // the settings); FALSE (the default) when cancelled.
    virtual BOOL ShowTexting(CString& text) { return FALSE; }
    // "Type in the distance between the 2 points": TRUE on OK with the
    // distance and its unit (0 millimeter .. 7 mile); FALSE by default.
    virtual BOOL ShowSetScale(double& distance, int& unit) { return FALSE; }
    // The document-scale dialog with the scale filled in; nothing by default.
    virtual void ShowDocumentScale(CQentXPDoc* doc, double scale) {}
};

// The registered dialogs; never null (the default when none is set).
IToolDialogs& GetToolDialogs();
// Registers the dialogs (null restores the default); returns the previous ones.
IToolDialogs* SetToolDialogs(IToolDialogs* dialogs);
using ScopedToolDialogs = CScopedSetter<IToolDialogs*, &SetToolDialogs>;
