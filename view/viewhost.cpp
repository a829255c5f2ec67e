#include "view/viewhost.h"

namespace {
CHostSlot<IViewHost> g_host;
}

IViewHost& GetViewHost() { return g_host.Get(); }
IViewHost* SetViewHost(IViewHost* host) { return g_host.Set(host); }
