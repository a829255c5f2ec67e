// The plug-in's module state around every entry into its code (commands,
// window procedures, reactor notifications, timers, dialogs): inside, the
// current resource handle is the plug-in's (dialogs, strings, pictures,
// menus load from its table) and the host application object's name,
// registry key and profile name are the plug-in's, so profile reads and
// writes go to "Software\Qentara\MVACAD6". Scopes nest by a counter; only
// the outermost one switches and restores.
#pragma once

#include "afxstr.h"
#include "wintypes.h"

class CTempMFC {
public:
    CTempMFC();
    ~CTempMFC();
    CTempMFC(const CTempMFC&) = delete;
    CTempMFC& operator=(const CTempMFC&) = delete;

    // The plug-in's values, taken once at load before the first scope.
    static void Capture(HINSTANCE plugin, LPCTSTR appName = "MVACAD6", LPCTSTR registryKey = "Qentara",
                        LPCTSTR profileName = "MVACAD6");
    // At unload: the counter back to 0 and the host's values restored.
    static void ForceRestore();
    static int Depth();
    static HINSTANCE PluginInstance();
};
