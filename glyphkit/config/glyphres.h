// glyphkit's resources and resource scope.
//
// The library carries its own string table. Strings are looked up in the
// module whose handle is the current resource handle, as in the framework:
// outside a resource scope that is the host's handle (glyphkit finds none of
// its strings there), inside one it is glyphkit's own module. Every exported
// entry that loads a string or uses the profile opens a CDLLResources scope.
// Scopes nest; only the outermost one switches the handle and puts the saved
// one back. glyphkit is used from the host's user-interface thread only.
#pragma once

#include "afx.h"
#include "glyphkit/config/glyphhost.h"
#include "glyphkit/glyphkit_api.h"
#include "wintypes.h"

// glyphkit's module handle (set when the library is loaded).
GLYPHKIT_API HINSTANCE GlyphModuleInstance();
// The current resource handle; null stands for the host program's module.
GLYPHKIT_API HINSTANCE GlyphGetResourceHandle();
GLYPHKIT_API void GlyphSetResourceHandle(HINSTANCE handle);
// Depth of the open resource scopes.
GLYPHKIT_API int GlyphResourceScopeDepth();

// Loads string id from the module of the current resource handle; FALSE (text
// emptied) when that module has no such string.
GLYPHKIT_API BOOL GlyphLoadString(UINT id, CString& text);

// Records the host whose profile and message sink glyphkit uses and marks the
// library as hosted: the outermost scope then leaves the resource handle on
// glyphkit's module when it closes. For hosts whose application glyphkit
// cannot find on its own.
GLYPHKIT_API void OCRAcadVark(IGlyphkitHost* app);
// TRUE once OCRAcadVark has been called.
GLYPHKIT_API BOOL GlyphIsHosted();

class GLYPHKIT_API CDLLResources : public CObject {
public:
    CDLLResources();
    ~CDLLResources() override;
    CDLLResources(const CDLLResources&) = delete;
    CDLLResources& operator=(const CDLLResources&) = delete;

    int GetProfileInt(LPCTSTR section, LPCTSTR entry, int defaultValue);
    BOOL WriteProfileInt(LPCTSTR section, LPCTSTR entry, int value);

private:
    IGlyphkitHost* m_pApp;  // whose profile the scope uses
};

// String ids of glyphkit's string table.
#define IDS_GLYPH_NET_NAME_FIRST 1000  // 1000 + net type 0..5
#define IDS_GLYPH_SCAN_BASELINE 1014
#define IDS_GLYPH_SCAN_BANDS 2015
#define IDS_GLYPH_SCAN_DENSITY 3016
#define IDS_GLYPH_ERROR 2000
#define IDS_GLYPH_ITERATION 2001
