// Modules of the host: the entry point a module exports, the dynamic linker
// that loads and unloads them, the system registry of the host's services,
// and the settings record of a module loaded on demand.
//
// A module is a shared library named by an absolute path. It exports
//   extern "C" int acrxGetApiVersion();      // must answer ACRX_API_VERSION
//   extern "C" AcRx::AppRetCode acrxEntryPoint(AcRx::AppMsgCode msg, void* appId);
// and hears kInitAppMsg once, kLoadDwgMsg for each drawing open then or
// opened later, kUnloadDwgMsg for each drawing closed, kUnloadAppMsg at its
// unload and at the host's end. A module answering kRetError to kInitAppMsg
// is unloaded again (what it registered is removed).
#pragma once

#include <string>

#define ACRX_API_VERSION 19

namespace AcRx {
enum AppMsgCode { kNullMsg = 0, kInitAppMsg = 1, kUnloadAppMsg = 2, kLoadDwgMsg = 3, kUnloadDwgMsg = 4 };
enum AppRetCode { kRetOK = 0, kRetError = 3 };
}  // namespace AcRx

extern "C" {
using AcRxGetApiVersionFn = int (*)();
using AcRxEntryPointFn = AcRx::AppRetCode (*)(AcRx::AppMsgCode, void*);
}

class AcRxObject {
public:
    virtual ~AcRxObject() = default;
};

class AcRxDynamicLinker : public AcRxObject {
public:
    // Loads a module (see above); false with the reason in the history when
    // printit is set, always in lastError().
    virtual bool loadModule(const char* fileName, bool printit, bool asCmd = false) = 0;
    // By the module's name (its file name without folder and extension,
    // caseless) or its file; a locked module stays.
    virtual bool unloadModule(const char* nameOrFile, bool printit = false) = 0;
    // Modules are locked (cannot be unloaded) until they unlock themselves.
    virtual bool unlockApplication(void* appId) = 0;
    virtual bool lockApplication(void* appId) = 0;
    virtual bool isApplicationLocked(const char* name) const = 0;
    virtual bool registerAppMDIAware(void* appId) = 0;
    virtual const std::string& lastError() const = 0;
    static AcRxDynamicLinker* cast(AcRxObject* obj) { return dynamic_cast<AcRxDynamicLinker*>(obj); }
};

class AcRxDictionary : public AcRxObject {
public:
    // "DynamicLinker", "AcEditor", "ACAD_REGISTERED_COMMANDS"; nullptr for others.
    virtual AcRxObject* at(const char* key) const = 0;
};

AcRxDictionary* acrxSysRegistry();
AcRxDynamicLinker* acrxDynamicLinkerPtr();
#define acrxDynamicLinker acrxDynamicLinkerPtr()
inline bool acrxUnlockApplication(void* appId) { return acrxDynamicLinker && acrxDynamicLinker->unlockApplication(appId); }
inline bool acrxRegisterAppMDIAware(void* appId) { return acrxDynamicLinker && acrxDynamicLinker->registerAppMDIAware(appId); }

namespace AcadApp {
enum LoadReasons {
    kOnProxyDetection = 1,
    kOnAutoCADStartup = 2,
    kOnCommandInvocation = 4,
    kOnLoadRequest = 8,
    kLoadDisabled = 16,
    kTransparentlyLoadable = 32,
};
enum ErrorStatus { eOk = 0, eNoApplication = 1, eRegistryError = 2 };
}  // namespace AcadApp

// A module's demand-load record in the settings store:
// Software\acadhost\Applications\<name> with the values "Module",
// "Description", "LoadReason" and the sub-keys "Commands" (global name =
// local name) and "Groups".
class AcadAppInfo {
public:
    void setAppName(const char* name) { m_name = name ? name : ""; }
    void setModuleName(const char* path) { m_module = path ? path : ""; }
    void setAppDesc(const char* text) { m_desc = text ? text : ""; }
    void setLoadReason(AcadApp::LoadReasons reason) { m_reason = int(reason); }
    const char* appName() const { return m_name.c_str(); }
    const char* moduleName() const { return m_module.c_str(); }
    const char* appDesc() const { return m_desc.c_str(); }
    AcadApp::LoadReasons loadReason() const { return AcadApp::LoadReasons(m_reason); }
    // eNoApplication when the store has no record of the name.
    AcadApp::ErrorStatus readFromRegistry();
    AcadApp::ErrorStatus writeToRegistry();
    bool writeCommandNameToRegistry(const char* globalName, const char* localName);
    bool writeGroupNameToRegistry(const char* group);
    bool delFromRegistry();

private:
    std::string m_name, m_module, m_desc;
    int m_reason = 0;
};

// Loads a module by absolute path, or a module the host has built in
// ("ACISMUI"); RTNORM or RTERROR.
int acedArxLoad(const char* app);
int acedArxUnload(const char* app);
