/*
 * Holds the one slot through which dialog code reaches its host, and supplies the default length
 * text in the unit that host reports.
 */
#include "common/dialogs/dialogshost.h"

#include "common/lengthfmt.h"

namespace {
CHostSlot<IDialogsHost>& Slot() {
    static CHostSlot<IDialogsHost> slot;
    return slot;
}
}  // namespace

CString IDialogsHost::FormatLength(double millimetres, int decimals) {
    // The leading :: is needed: without it the name would find this member instead of the free
    // function.
    return ::FormatLength(millimetres, decimals, TRUE, "", "", -1, GetUnit());
}

IDialogsHost& GetDialogsHost() { return Slot().Get(); }
IDialogsHost* SetDialogsHost(IDialogsHost* pHost) { return Slot().Set(pHost); }
