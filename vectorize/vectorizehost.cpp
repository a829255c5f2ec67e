/*
 * Keeps the registered host in one program-wide slot that both functions use.
 */
#include "vectorize/vectorizehost.h"

namespace {
CHostSlot<IVectorizeHost> g_host;
}  // namespace

IVectorizeHost& GetVectorizeHost() { return g_host.Get(); }
IVectorizeHost* SetVectorizeHost(IVectorizeHost* host) { return g_host.Set(host); }
