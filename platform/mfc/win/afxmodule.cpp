// Modules and their resource tables: the current resource handle, the
// extension modules in the lookup chain.
#include <algorithm>
#include <map>
#include <memory>

#include "afxext.h"
#include "winapi.h"

// Gives each module one resource table and sets the order in which tables are searched.
// CDynLinkLibrary objects enter a shared list when constructed and leave it when destroyed, so the
// chain built from that list follows their lifetimes.
IMPLEMENT_DYNAMIC(CDynLinkLibrary, CCmdTarget)

namespace {

HINSTANCE g_resourceHandle = nullptr;   // null: the program's

std::vector<CDynLinkLibrary*>& Libraries() {
    static std::vector<CDynLinkLibrary*> libs;
    return libs;
}

// The program goes by several names: null, its module handle, the application's instance.
HINSTANCE ModuleKey(HINSTANCE h) {
    // Folding all these names into null gives the program a single table, whichever handle a
    // caller passes.
    if (!h || h == GetModuleHandle(nullptr) || h == AfxGetInstanceHandle()) return nullptr;
    return h;
}

}  // namespace

HINSTANCE AfxGetResourceHandle() { return g_resourceHandle ? g_resourceHandle : AfxGetInstanceHandle(); }
void AfxSetResourceHandle(HINSTANCE h) { g_resourceHandle = ModuleKey(h); }

CResourceTable& AfxGetModuleResources(HINSTANCE hModule) {
    static std::map<HINSTANCE, std::unique_ptr<CResourceTable>> tables;
    auto& t = tables[ModuleKey(hModule)];
    // The first request for a module creates its table; entries are never erased, so returned
    // references stay valid.
    if (!t) t = std::make_unique<CResourceTable>();
    return *t;
}

CResourceTable& AfxGetResources() { return AfxGetModuleResources(g_resourceHandle); }

std::vector<const CResourceTable*> AfxResourceChain(const CResourceTable* start) {
    std::vector<const CResourceTable*> chain{start};
    // Tables are compared by address, so only the current one gets the fallbacks.
    if (start != &AfxGetResources()) return chain;   // a module's own table only
    auto add = [&chain](const CResourceTable* t) {
        // Skips tables already listed: if the program's table is current, it comes first and the
        // final add changes nothing.
        if (std::find(chain.begin(), chain.end(), t) == chain.end()) chain.push_back(t);
    };
    for (CDynLinkLibrary* lib : Libraries()) add(&AfxGetModuleResources(lib->m_hResource));
    add(&AfxGetModuleResources(nullptr));
    return chain;
}

BOOL AfxInitExtensionModule(AFX_EXTENSION_MODULE& state, HMODULE hModule) {
    // A null handle leaves the state untouched.
    if (!hModule) return FALSE;
    state.hModule = hModule;
    state.hResource = hModule;
    state.bInitialized = TRUE;
    return TRUE;
}

void AfxTermExtensionModule(AFX_EXTENSION_MODULE& state, BOOL) {
    // Collected first, because each delete erases from the list being walked.
    std::vector<CDynLinkLibrary*> mine;
    for (CDynLinkLibrary* lib : Libraries())
        if (lib->m_hModule == state.hModule) mine.push_back(lib);
    for (CDynLinkLibrary* lib : mine) delete lib;
    // Lookups return to the program's table if this module's was current.
    if (g_resourceHandle && g_resourceHandle == ModuleKey(state.hResource)) g_resourceHandle = nullptr;
    state.bInitialized = FALSE;
}

CDynLinkLibrary::CDynLinkLibrary(AFX_EXTENSION_MODULE& state, BOOL bSystem)
    : m_hModule(state.hModule), m_hResource(state.hResource), m_bSystem(bSystem) {
    Libraries().push_back(this);
}
CDynLinkLibrary::~CDynLinkLibrary() {
    auto& libs = Libraries();
    // Removal keeps the others in order, and so the lookup order.
    libs.erase(std::remove(libs.begin(), libs.end(), this), libs.end());
}

const std::vector<CDynLinkLibrary*>& AfxGetDynLinkLibraries() { return Libraries(); }
