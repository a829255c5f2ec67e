/*
 * Holds the view's dialogs in one global slot that both functions share.
 */
#include "view/viewdialogs.h"

namespace {
CHostSlot<IViewDialogs> g_dialogs;
}

IViewDialogs& GetViewDialogs() { return g_dialogs.Get(); }
IViewDialogs* SetViewDialogs(IViewDialogs* dialogs) { return g_dialogs.Set(dialogs); }
