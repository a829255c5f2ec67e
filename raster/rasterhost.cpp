#include "raster/rasterhost.h"

namespace {
CRasterHost g_defaultHost;
CRasterHost* g_host = &g_defaultHost;
}  // namespace

CRasterHost& GetRasterHost() { return *g_host; }

CRasterHost* SetRasterHost(CRasterHost* host) {
    CRasterHost* old = g_host == &g_defaultHost ? nullptr : g_host;
    g_host = host ? host : &g_defaultHost;
    return old;
}
