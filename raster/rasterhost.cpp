/*
 * Keeps one file-local slot that both registration and lookup go through, so they share state.
 */
#include "raster/rasterhost.h"

#include "raster/rasterclip.h"

namespace {
CHostSlot<IRasterHost> g_host;
}  // namespace

IRasterClipboard& IRasterHost::GetClipboard() { return LocalRasterClipboard(); }

IRasterHost& GetRasterHost() { return g_host.Get(); }
IRasterHost* SetRasterHost(IRasterHost* host) { return g_host.Set(host); }
