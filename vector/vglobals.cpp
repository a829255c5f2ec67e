// The vector model's globals and the default host.
#include "vector/vglobals.h"

#include "vector/vclipboard.h"

// Defines the vector model's shared state and the slot holding its registered host, through which
// string lookups pass.
CQZVdb* g_pActiveVdb = nullptr;
IUndoOwner* g_pActiveDoc = nullptr;
int g_nUndoSuspend = 0;
BYTE g_bHoverHighlight = 0;
BYTE g_bCloneSelection = 0;

namespace {
CHostSlot<IVectorHost> g_host;
}  // namespace

IVectorClipboard& IVectorHost::GetClipboard() { return LocalVectorClipboard(); }

IVectorHost& GetVectorHost() { return g_host.Get(); }
IVectorHost* SetVectorHost(IVectorHost* host) { return g_host.Set(host); }

CString VecLoadString(UINT id, LPCTSTR fallback) {
    CString s;
    if (GetVectorHost().LoadString(id, s)) return s;
    // Reached for each id the host cannot supply, which with the default host is every id.
    return CString(fallback);
}
