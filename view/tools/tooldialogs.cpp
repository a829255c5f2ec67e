/*
 * Keeps one dialog slot for the program; both functions forward to it.
 */
#include "view/tools/tooldialogs.h"

namespace {
CHostSlot<IToolDialogs> g_dialogs;
}

IToolDialogs& GetToolDialogs() { return g_dialogs.Get(); }
IToolDialogs* SetToolDialogs(IToolDialogs* dialogs) { return g_dialogs.Set(dialogs); }
