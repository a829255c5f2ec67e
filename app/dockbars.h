// The main frame's three docking bars; the file browser bar is in
// app/browserbar.h.
#pragma once

#include "app/browserbar.h"
#include "platform/uikit/uikit.h"

// The symbol library bar (id 33117) with its own toolbar, whose box 33118
// shows the library's name.
class CMySymbolBar : public CBCGPDockingControlBar {
    DECLARE_DYNAMIC(CMySymbolBar)
public:
    CMySymbolBar() = default;
    CBCGPToolBar m_wndToolBar;
};

// The paper template bar (id 33209): the templates of one folder.
class CMyPaperBar : public CBCGPDockingControlBar {
    DECLARE_DYNAMIC(CMyPaperBar)
public:
    CMyPaperBar() = default;
    // The folder whose templates the bar lists; TRUE.
    BOOL LoadFolder(const CString& strFolder) {
        m_strFolder = strFolder;
        return TRUE;
    }
    CString GetFolder() const { return m_strFolder; }

private:
    CString m_strFolder;
};
