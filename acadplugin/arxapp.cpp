// The plug-in's load and unload, and its entry point.
#include "acadplugin/arxapp.h"

#include <dlfcn.h>
#include <stdlib.h>

#include <filesystem>

#include "acadplugin/acraster.h"
#include "acadplugin/commands.h"
#include "acadplugin/dialogs/plugindialogs.h"
#include "acadplugin/dialogs/splash.h"
#include "acadplugin/frametimer.h"
#include "acadplugin/pendingrename.h"
#include "acadplugin/plugdefault.h"
#include "acadplugin/plugres.h"
#include "acadplugin/reactors.h"
#include "acadplugin/request/requestclient.h"
#include "acadplugin/settingsdlg.h"
#include "acadplugin/tempmfc.h"
#include "acadplugin/toolbar.h"
#include "afxext.h"
#include "platform/acadhost/acadhost.h"
#include "platform/acadhost/aced.h"
#include "winapi.h"


// Set before Initialise runs and cleared after the delete has finished, so code called from
// Initialise or from the destructor can still reach the object through it.
CArxApp* g_pArxApp = nullptr;

namespace {

AFX_EXTENSION_MODULE g_extension;

// The module this code lies in, found through its own address.
HINSTANCE PluginModule() {
    // dladdr gives the file that holds this function's code, so the lookup does not depend on the
    // file's name. The fixed name kModuleFile is the fallback.
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&PluginModule), &info) && info.dli_fname && *info.dli_fname)
        if (HMODULE h = GetModuleHandle(info.dli_fname)) return h;
    return GetModuleHandle(kModuleFile);
}

CString ModulePathOf(HINSTANCE module) {
    char buf[4096];
    DWORD n = GetModuleFileName(module, buf, sizeof buf);
    // A return equal to the buffer size means the path was cut off. That counts as failure, and
    // the result is empty rather than a wrong path.
    return n > 0 && n < sizeof buf ? CString(buf) : CString();
}

// A private folder (mode 0700) in the temporary folder; empty when none can be made.
CString MakePrivateFolder() {
    char base[4096];
    DWORD n = GetTempPath(sizeof base, base);
    if (n == 0 || n >= sizeof base) return CString();
    // mkdtemp needs a writable string ending in six X's and replaces them in place, so templ holds
    // the real folder name afterwards.
    std::string templ = std::string(base) + "MVXXXXXX";
    if (!mkdtemp(templ.data())) return CString();
    return CString(templ.c_str());
}

}  // namespace

CString RegisteredModulePath(const CString& modulePath) {
    CString path = modulePath;
    if (path.GetLength() >= 3) {
        // The upper-casing is done on a copy, so the rest of the path keeps its case: "/opt/a.ltx"
        // gives "/opt/a.ARX". Paths shorter than three characters, or with another ending, come
        // back unchanged.
        CString last = path.Right(3);
        last.MakeUpper();
        if (last == "LTX") path = path.Left(path.GetLength() - 3) + "ARX";
    }
    return path;
}

CArxApp::CArxApp() {
    // Programs share a registered clipboard format by its name, so this spelling has to stay
    // exactly as it is.
    m_nClipboardFormat = RegisterClipboardFormat("Morvalen Raster Pakage");
    m_strTempFolder = MakePrivateFolder();
}

int CArxApp::Initialise() {
    m_hInstance = PluginModule();
    m_strModulePath = ModulePathOf(m_hInstance);
    // The +1 keeps the slash: in "/opt/mv/x.so" the last one is at 7, and Left(8) gives
    // "/opt/mv/". Without a slash ReverseFind gives -1 and the folder is empty.
    m_strModuleFolder = m_strModulePath.Left(m_strModulePath.ReverseFind('/') + 1);
    CTempMFC::Capture(m_hInstance);
    RegisterPluginResources(m_hInstance, m_strModuleFolder + "acadplugin/");
    // An extension module in the framework's lookup chain; a failure is of no consequence.
    if (AfxInitExtensionModule(g_extension, m_hInstance)) new CDynLinkLibrary(g_extension);
    // Comes before the splash window and the dialogs, whose pictures and templates are registered
    // here.
    RegisterPluginDialogResources(AfxGetModuleResources(m_hInstance), m_strModuleFolder + "acadplugin/");
    {
        CTempMFC state;
        m_strServerPath = m_strModuleFolder + "MVV6";
        SetRequestServerPath(m_strServerPath);
        m_pDialogs = new CPluginDialogs;
    }
    {
        CTempMFC state;
        CSplashWnd::EnableSplashScreen(TRUE);
        CSplashWnd::ShowSplashScreen(acedGetAcadFrame());
    }
    // The demand-load registration; an existing one keeps its load reason.
    AcadAppInfo info;
    info.setAppName(kAppName);
    if (info.readFromRegistry() != AcadApp::eOk)
        info.setLoadReason(AcadApp::LoadReasons(AcadApp::kOnAutoCADStartup | AcadApp::kOnCommandInvocation));
    info.setModuleName(RegisteredModulePath(m_strModulePath));
    info.setAppDesc(kAppName);
    info.writeToRegistry();
    for (const PluginCommand& c : PluginCommands()) {
        // Without a host command stack the stack entry is skipped, but the name is still written
        // to the registration.
        if (acedRegCmds)
            acedRegCmds->addCommand(kAppName, c.name, c.name, kCommandFlags, c.handler, nullptr, -1, nullptr);
        info.writeCommandNameToRegistry(c.name, c.name);
    }
    m_bCommandsAdded = true;
    CTempMFC state;
    m_pDefault = new CDefault(m_strModuleFolder);
    auto* bar = new LaMfcToolbar;
    // The toolbar goes into m_pToolbar after Create has succeeded. On failure it is deleted here,
    // and the destructor, which the entry point then runs, finds null and does not delete it
    // twice.
    if (!bar->Create(m_pDefault->ShowToolbar())) {
        delete bar;
        return 0;
    }
    m_pToolbar = bar;
    m_bTimerStarted = StartFrameTimer();
    acedArxLoad("ACISMUI");
    return 1;
}

// Also runs after a failed Initialise, so each step has to cope with what was not made yet: flags
// guard the commands and the timer, and deleting a null pointer does nothing.
CArxApp::~CArxApp() {
    {
        CTempMFC state;
        if (m_bCommandsAdded && acedRegCmds) acedRegCmds->removeGroup(kAppName);
        // The deferred saves and the pending rename are handled while the settings, the toolbar
        // and the dialogs' host still exist.
        CSaveRaster::FlushAll(m_pSaveHead);
        ApplyPendingRenameAtUnload();
        delete m_pCheckDef;
        m_pCheckDef = nullptr;
        delete m_pDefault;  // writes the settings
        m_pDefault = nullptr;
        delete m_pToolbar;
        m_pToolbar = nullptr;
        DropCurrentRaster();
        if (m_bTimerStarted) KillFrameTimer();
        CSettings::KillPendingTimer();
        delete m_pDialogs;
        m_pDialogs = nullptr;
        // A splash still shown is a window of this module's code: it goes
        // before the module does.
        if (CSplashWnd* splash = CSplashWnd::GetCurrent()) splash->DestroyWindow();
        // The private folder with what the exchanges left in it; nothing else.
        if (!m_strTempFolder.IsEmpty()) {
            // The error_code form reports failure without throwing; an exception leaving a
            // destructor would end the host process.
            std::error_code ec;
            std::filesystem::remove_all(m_strTempFolder.GetString(), ec);
        }
    }
    AfxTermExtensionModule(g_extension);
    if (m_hInstance) ClearPluginResources(m_hInstance);
    // Stands outside the block above, so the CTempMFC object there has already been destroyed.
    CTempMFC::ForceRestore();
}

AcRx::AppRetCode ArxEntryPoint(AcRx::AppMsgCode msg, void* appId) {
    switch (msg) {
    case AcRx::kInitAppMsg:
        g_pArxApp = new CArxApp;
        if (!g_pArxApp->Initialise()) {
            delete g_pArxApp;
            g_pArxApp = nullptr;
            return AcRx::kRetError;
        }
        // The host keeps an application locked in memory by default; unlocking lets it be
        // unloaded. The second call declares that the plug-in can work with several open drawings.
        acrxUnlockApplication(appId);
        acrxRegisterAppMDIAware(appId);
        g_pArxApp->m_pAppId = appId;
        break;
    case AcRx::kUnloadAppMsg:
        // The raster goes while the application object is still whole, before its destructor
        // starts.
        DropCurrentRaster();
        delete g_pArxApp;
        g_pArxApp = nullptr;
        break;
    case AcRx::kLoadDwgMsg:
        if (g_pArxApp) {
            acrxUnlockApplication(g_pArxApp->m_pAppId);
            // This message comes for each drawing opened, so the null check keeps a single
            // CCheckDef for the whole session.
            if (!g_pArxApp->m_pCheckDef) g_pArxApp->m_pCheckDef = new CCheckDef;
        }
        break;
    case AcRx::kUnloadDwgMsg:
        // The current raster belongs to the drawing that closes.
        DropCurrentRaster();
        break;
    default: break;
    }
    return AcRx::kRetOK;
}
