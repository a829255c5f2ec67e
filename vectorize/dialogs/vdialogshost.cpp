/*
 * Keeps the process-wide slot through which the vectorisation dialogs find the registered host.
 */
#include "vectorize/dialogs/vdialogshost.h"

namespace {
CHostSlot<IVectorizeDialogsHost> g_host;
}  // namespace

IVectorizeDialogsHost& GetVectorizeDialogsHost() { return g_host.Get(); }
IVectorizeDialogsHost* SetVectorizeDialogsHost(IVectorizeDialogsHost* host) { return g_host.Set(host); }
