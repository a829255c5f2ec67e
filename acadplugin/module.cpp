// The two functions the plug-in module exports to its host (the module's
// version script hides everything else).
#include "acadplugin/arxapp.h"

extern "C" __attribute__((visibility("default"))) int acrxGetApiVersion() { return ACRX_API_VERSION; }

extern "C" __attribute__((visibility("default"))) AcRx::AppRetCode acrxEntryPoint(AcRx::AppMsgCode msg, void* appId) {
    return ArxEntryPoint(msg, appId);
}
