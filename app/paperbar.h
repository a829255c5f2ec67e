// The paper bar: the paper templates of one folder as pictures that the
// user drags onto a view to put a sheet frame with its texts into the
// drawing.
#pragma once

#include "app/barlists.h"
#include "platform/uikit/uikit.h"

class CDefault;

class CMyPaperBar : public CBCGPDockingControlBar {
    DECLARE_DYNAMIC(CMyPaperBar)
public:
    CMyPaperBar() = default;
    // The folder is written back to "PaperPath" when the window is destroyed.
    void SetSettings(CDefault* pSettings) { m_pSettings = pSettings; }
    // A folder given becomes the bar's; one that is no directory is
    // cleared; the list then loads the folder (an empty argument reloads,
    // dropping edits made to the templates' texts). TRUE when a folder is
    // listed.
    BOOL LoadFolder(const CString& strFolder);
    CString GetFolder() const { return m_strFolder; }

    CPaperList m_wndList;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnDestroy();
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnPaint();
    DECLARE_MESSAGE_MAP()

private:
    CString m_strFolder;
    CDefault* m_pSettings = nullptr;
};
