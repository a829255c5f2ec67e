// The plug-in's application object: one instance, made at initialisation
// and deleted at unload; every handler, reactor, timer and dialog of the
// plug-in reads it through g_pArxApp.
//
// Initialise runs the load in order: clipboard format and the private
// temporary folder (construction), the module handle and the module-state
// values, the server's path, the splash window, the demand-load
// registration, the 22 commands of group "MVACAD6", the settings, the
// toolbar; then the frame timer and "ACISMUI". A toolbar that cannot be
// made fails the load: Initialise gives 0 after the toolbar's alert, and the
// entry point deletes the object again, so no command, timer or "ACISMUI"
// is left behind.
//
// The destructor is the unload: the command group goes, the deferred saves
// are offered, a saved raster file still waiting to replace its original is
// tried once more, the editor reactor, the settings (written back), the
// toolbar and the current raster are deleted, the frame timer killed, the
// private temporary folder removed (nothing else: a file the plug-in did not
// make stays), the extension module ended and the host's module state
// restored.
#pragma once

#include "afxstr.h"
#include "platform/acadhost/acrx.h"
#include "wintypes.h"

class CAcraster;
class CCheckDef;
class CDefault;
class CPendingRename;
class CPluginDialogs;
class CSaveRaster;
class LaMfcToolbar;

// The module file of this build, and the command group and application name.
constexpr const char* kModuleFile = "MVACAD6_13_64.so";
constexpr const char* kAppName = "MVACAD6";

class CArxApp {
public:
    CArxApp();
    ~CArxApp();
    CArxApp(const CArxApp&) = delete;
    CArxApp& operator=(const CArxApp&) = delete;

    // 1 when loaded, 0 when the load failed (see above).
    int Initialise();

    LaMfcToolbar* m_pToolbar = nullptr;  // owned; null before it is made and after "Unload Morvalen now"
    HINSTANCE m_hInstance = nullptr;     // the plug-in module's
    UINT m_nClipboardFormat = 0;         // "Morvalen Raster Pakage"
    // The private folder (mode 0700) each exchange with the main program
    // makes its files in; made at construction, removed at unload. Empty
    // when it could not be made.
    CString m_strTempFolder;
    CString m_strModulePath;    // the module's file
    CString m_strModuleFolder;  // its folder, ending with '/'
    CString m_strServerPath;    // "MVV6" beside the module
    CAcraster* m_pRaster = nullptr;        // owned: the current raster, null when none
    CDefault* m_pDefault = nullptr;        // owned
    CPluginDialogs* m_pDialogs = nullptr;  // owned: the dialogs' host and background while loaded
    LONG m_nSuspended = 0;                 // while the current raster's objects are closed for a command
    CSaveRaster* m_pSaveHead = nullptr;    // the deferred saves, newest first
    CPendingRename* m_pPendingRename = nullptr;  // owned: a saved file waiting to replace its original
    CCheckDef* m_pCheckDef = nullptr;      // owned; made on the first drawing load
    void* m_pAppId = nullptr;              // what the host passed with the initialisation
    double m_dScale = 1.0;                 // the last scale of the new-raster and insert dialogs
    int m_nUnitIndex = 0;                  // and their drawing unit

private:
    bool m_bCommandsAdded = false;
    bool m_bTimerStarted = false;
};

extern CArxApp* g_pArxApp;

// What the exported entry point does (the module exports it under the
// host's name; tests call it here).
AcRx::AppRetCode ArxEntryPoint(AcRx::AppMsgCode msg, void* appId);

// The demand-load registration's module path: a file whose last three
// letters are "LTX" in any case is registered with "ARX" in their place.
CString RegisteredModulePath(const CString& modulePath);
