/*
 * Keeps the registered host in one slot shared by both functions.
 */
#include "cadexchange/cadexchangehost.h"

namespace {
CHostSlot<ICadExchangeHost> g_host;
}

ICadExchangeHost& GetCadExchangeHost() { return g_host.Get(); }
ICadExchangeHost* SetCadExchangeHost(ICadExchangeHost* host) { return g_host.Set(host); }
