/*
 * Holds the one host slot that the getter and the setter share.
 */
#include "raster/dialogs/rasteropshost.h"

namespace {
CHostSlot<IRasterDialogsHost> g_host;
}  // namespace

IRasterDialogsHost& GetRasterDialogsHost() { return g_host.Get(); }
IRasterDialogsHost* SetRasterDialogsHost(IRasterDialogsHost* host) { return g_host.Set(host); }
