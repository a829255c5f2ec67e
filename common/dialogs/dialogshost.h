// What the dialog toolkit asks of the program above it: the program's length
// unit, lengths as text, and keeping a dialog on a monitor. Start-up registers
// the program's (the unit setting "Unit" and FormatLength); the plug-in its
// own; tests register doubles.
#pragma once

#include "afxwin.h"
#include "platform/winapi/hostslot.h"

class IDialogsHost {
public:
    virtual ~IDialogsHost() = default;
    // The program unit as the setting "Unit" names it: "mm" millimetres, anything else inches.
    virtual CString GetUnit() { return "mm"; }
    // A length in millimetres in the program unit: the decimals and " mm", or inches with two
    // more decimals and '"'; the user's number format.
    virtual CString FormatLength(double millimetres, int decimals);
    // Moves a dialog fully onto a monitor when a corner lies off every screen; nothing by default.
    virtual void EnsureDialogOnScreen(CWnd* pDialog) {}
};

IDialogsHost& GetDialogsHost();
IDialogsHost* SetDialogsHost(IDialogsHost* pHost);
using ScopedDialogsHost = CScopedSetter<IDialogsHost*, &SetDialogsHost>;
