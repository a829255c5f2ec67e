// The module-state switch of the plug-in.
#include "acadplugin/tempmfc.h"

#include "afxext.h"

namespace {

struct Values {
    HINSTANCE resource = nullptr;
    CString appName, registryKey, profileName;
};

int g_depth = 0;
Values g_host;     // saved at the switch
Values g_plugin;   // captured at load
bool g_hostApp = false;  // whether the host had an application object at the switch

// Each m_psz pointer refers to the buffer of the CString beside it, and assigning the string can
// replace that buffer, so the pointer is set again right after.
void Apply(CWinApp* app, const Values& v) {
    app->m_strAppName = v.appName;
    app->m_pszAppName = app->m_strAppName;
    app->m_strRegistryKey = v.registryKey;
    app->m_pszRegistryKey = app->m_strRegistryKey;
    app->m_strProfileName = v.profileName;
    app->m_pszProfileName = app->m_strProfileName;
}

void SwitchIn() {
    g_host.resource = AfxGetResourceHandle();
    if (g_plugin.resource && g_plugin.resource != g_host.resource) AfxSetResourceHandle(g_plugin.resource);
    CWinApp* app = AfxGetApp();
    // Kept so that SwitchOut writes names back only if some were saved here; an application object
    // that appears later is left alone.
    g_hostApp = app != nullptr;
    if (!app) return;
    g_host.appName = app->m_strAppName;
    g_host.registryKey = app->m_strRegistryKey;
    g_host.profileName = app->m_strProfileName;
    Apply(app, g_plugin);
}

void SwitchOut() {
    AfxSetResourceHandle(g_host.resource);
    CWinApp* app = AfxGetApp();
    if (app && g_hostApp) Apply(app, g_host);
    g_hostApp = false;
}

}  // namespace

CTempMFC::CTempMFC() {
    // With two nested scopes the counter goes 0, 1, 2, 1, 0: the switch happens on the first step
    // and the restore on the last.
    if (g_depth++ == 0) SwitchIn();
}

CTempMFC::~CTempMFC() {
    // The test for a positive counter lets a scope still open during ForceRestore end without a
    // second restore or a negative count.
    if (g_depth > 0 && --g_depth == 0) SwitchOut();
}

void CTempMFC::Capture(HINSTANCE plugin, LPCTSTR appName, LPCTSTR registryKey, LPCTSTR profileName) {
    g_plugin.resource = plugin;
    g_plugin.appName = appName;
    g_plugin.registryKey = registryKey;
    g_plugin.profileName = profileName;
}

void CTempMFC::ForceRestore() {
    if (g_depth > 0) SwitchOut();
    g_depth = 0;
}

int CTempMFC::Depth() { return g_depth; }

HINSTANCE CTempMFC::PluginInstance() { return g_plugin.resource; }
