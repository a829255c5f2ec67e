// The symbol bar: a symbol library (a folder of ".emf" files) as pictures
// that the user drags into a drawing, a box that shows the library's folder,
// Change library (33119) and Paste symbol (33120).
#pragma once

#include <string>

#include "app/barlists.h"
#include "app/browserbar.h"

class CDefault;

// Writes the metafile to the path through a temporary file in its folder
// that replaces the path only when the whole metafile is written; on a
// failure the old file stays and *error says why. FALSE without a metafile.
BOOL WriteSymbolFile(const CString& path, HENHMETAFILE hEmf, std::string* error);

class CMySymbolBar : public CBCGPDockingControlBar {
    DECLARE_DYNAMIC(CMySymbolBar)
public:
    static constexpr UINT kLibraryBox = 33118, kCmdChangeLibrary = 33119, kCmdPasteSymbol = 33120;
    static constexpr int kMinBoxWidth = 50;

    CMySymbolBar() = default;
    // The folder from "SymbolPath", written back when the window is destroyed.
    void SetSettings(CDefault* pSettings);
    // The folder beside the program used when the library folder is missing.
    void SetDefaultFolder(const CString& folder) { m_strDefaultFolder = folder; }

    void OnChangeLibrary();
    void OnPasteSymbol();
    // The library (ending in '/') shown and listed.
    void LoadLibrary(const CString& folder);
    // The library box's text and width as the last layout made them.
    const CString& GetBoxText() const { return m_strBoxText; }
    int GetBoxWidth() const { return m_nBoxWidth; }

    CMyBCGPToolBar m_wndToolBar;
    CMyList m_wndList;
    CString m_strFolder;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnDestroy();
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnPaint();
    DECLARE_MESSAGE_MAP()

private:
    void ShowFolderInBox(const CString& folder);

    CDefault* m_pSettings = nullptr;
    CString m_strDefaultFolder;
    CString m_strBoxText;
    int m_nBoxLeft = 0, m_nBoxWidth = 180;
};
