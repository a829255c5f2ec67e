/*
 * Serves strings from a built-in table, but only while the current resource handle is this
 * module's own. CDLLResources scopes put the handle there and also carry profile calls to the
 * host. Handle, depth and hosted flag are plain globals shared by all scopes, so each change
 * affects every open scope.
 */
#include "glyphkit/config/glyphres.h"

#include <dlfcn.h>

namespace {

struct StringEntry {
    UINT id;
    const char* text;
};

// glyphkit's string table.
constexpr StringEntry kStrings[] = {
    {1000, "RBFN with moments preprocessing"},
    {1001, "RBFN with histogram preprocessing"},
    {1002, "RBFN without preprocessing"},
    {1003, "RBFN (True) with moments preprocessing"},
    {1004, "RBFN (True) with histogram preprocessing"},
    {1005, "RBFN (True) without preprocessing"},
    {1014, "Baseline algorithm (Fast)"},
    {2000, "Error"},
    {2001, "Iteration"},
    {2015, "New algorithm(1)"},
    {3016, "New algorithm(2)"},
};

// Module-wide state of the library.
HINSTANCE g_hModule = nullptr;     // glyphkit's module
HINSTANCE g_hResource = nullptr;   // current resource handle (null: the host's module)
HINSTANCE g_hSavedResource = nullptr;
int g_nScopeDepth = 0;
BOOL g_bHosted = FALSE;
IGlyphkitHost* g_pHostApp = nullptr;  // recorded by OCRAcadVark

HINSTANCE FindModule() {
    Dl_info info{};
    // The address of a function in this library makes dladdr report the base of the module that
    // holds it.
    if (dladdr(reinterpret_cast<void*>(&GlyphModuleInstance), &info) && info.dli_fbase)
        return reinterpret_cast<HINSTANCE>(info.dli_fbase);
    return reinterpret_cast<HINSTANCE>(&g_hModule);  // any address unique to this module
}

// Library start-up and shutdown: remember the module; forget it on unload.
__attribute__((constructor)) void GlyphAttach() { g_hModule = FindModule(); }
__attribute__((destructor)) void GlyphDetach() { g_hModule = nullptr; }

}  // namespace

HINSTANCE GlyphModuleInstance() {
    // Covers a call made before GlyphAttach has run or after GlyphDetach has cleared the handle.
    if (!g_hModule) g_hModule = FindModule();
    return g_hModule;
}

HINSTANCE GlyphGetResourceHandle() { return g_hResource; }
void GlyphSetResourceHandle(HINSTANCE handle) { g_hResource = handle; }
int GlyphResourceScopeDepth() { return g_nScopeDepth; }

BOOL GlyphLoadString(UINT id, CString& text) {
    text.Empty();
    // The text is already emptied here, so a failed lookup leaves no earlier string in it.
    if (!g_hResource || g_hResource != GlyphModuleInstance()) return FALSE;
    for (const StringEntry& e : kStrings)
        if (e.id == id) {
            text = e.text;
            return TRUE;
        }
    return FALSE;
}

void OCRAcadVark(IGlyphkitHost* app) {
    // A null app clears the recorded host and restores the default one, yet the library still
    // counts as hosted.
    g_pHostApp = app;
    SetGlyphkitHost(app);
    g_bHosted = TRUE;
}

BOOL GlyphIsHosted() { return g_bHosted; }

// The host is fixed for the life of the scope, and one recorded by OCRAcadVark wins over one set
// later through SetGlyphkitHost.
CDLLResources::CDLLResources() : m_pApp(g_pHostApp ? g_pHostApp : &GetGlyphkitHost()) {
    if (g_nScopeDepth++ == 0) {
        if (!g_bHosted) g_hSavedResource = g_hResource;
        g_hResource = GlyphModuleInstance();
    }
}

CDLLResources::~CDLLResources() {
    // With two nested scopes the depth runs 1, 2, 1, 0, and the saved handle returns only at 0.
    if (g_nScopeDepth > 0 && --g_nScopeDepth == 0 && !g_bHosted) g_hResource = g_hSavedResource;
}

int CDLLResources::GetProfileInt(LPCTSTR section, LPCTSTR entry, int defaultValue) {
    return m_pApp->GetProfileInt(section, entry, defaultValue);
}

BOOL CDLLResources::WriteProfileInt(LPCTSTR section, LPCTSTR entry, int value) {
    return m_pApp->WriteProfileInt(section, entry, value);
}
