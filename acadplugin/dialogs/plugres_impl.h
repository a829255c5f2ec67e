// The plug-in's resources made current for a scope: the module whose table
// was current when a window of the plug-in was made stays its table while the
// window handles a message, whatever the host has made current meanwhile.
#pragma once

#include "afxext.h"

class CPluginResourceScope {
public:
    explicit CPluginResourceScope(HINSTANCE hResource) : m_hPrevious(AfxGetResourceHandle()) {
        AfxSetResourceHandle(hResource);
    }
    ~CPluginResourceScope() { AfxSetResourceHandle(m_hPrevious); }
    CPluginResourceScope(const CPluginResourceScope&) = delete;
    CPluginResourceScope& operator=(const CPluginResourceScope&) = delete;

private:
    HINSTANCE m_hPrevious;
};

// A picture of the current resource table (a PNG file) as a bitmap, or null.
HBITMAP LoadPluginPicture(UINT nID, CSize* pSize);
