// The vector model's globals and the default host.
#include "vector/vglobals.h"

CQZVdb* g_pActiveVdb = nullptr;
IUndoOwner* g_pActiveDoc = nullptr;
int g_nUndoSuspend = 0;
BYTE g_bHoverHighlight = 0;
BYTE g_bCloneSelection = 0;
int g_nSchemaVersion = kCurrentSchemaVersion;

namespace {
IVectorHost g_defaultHost;
IVectorHost* g_pHost = nullptr;
}  // namespace

IVectorHost& GetVectorHost() { return g_pHost ? *g_pHost : g_defaultHost; }

IVectorHost* SetVectorHost(IVectorHost* host) {
    IVectorHost* old = g_pHost;
    g_pHost = host;
    return old;
}

CString VecLoadString(UINT id, LPCTSTR fallback) {
    CString s;
    if (GetVectorHost().LoadString(id, s)) return s;
    return CString(fallback);
}
