// Paths split into drive, folder, name and extension; a one-call existence
// test; window procedure replacement; the program's file dialog.
//
// CFilePath. A Linux path has no drive and its folders end in '/'
// ("/home/u/a.b.tif": dir "/home/u/", fname "a.b", ext ".tif"). A path in
// Windows form (a drive letter, a backslash or a UNC name, from a document or
// the plug-in) splits as the platform's path splitter does, then a UNC path
// "\\server\share\rest" takes "\\server\share\" as its drive and the rest as
// dir; "\\server\name" without a share keeps drive empty.
#pragma once

#include "afxdlgs.h"

class CFilePath {
public:
    explicit CFilePath(LPCTSTR path);
    CString GetFolder() const { return folder; }       // drive + dir
    CString GetFileName() const { return filename; }   // fname + ext
    CString GetTitle() const { return fname; }
    CString GetExtension() const { return ext; }

    CString drive, dir, fname, ext, filename, folder, fullpath;
};

// TRUE when the path exists and is a folder (bDir TRUE) or is not one (bDir
// FALSE); any failure to look at it counts as not existing.
class CFileExists {
public:
    CFileExists(LPCTSTR path, BOOL bDir);
    operator BOOL() const { return m_bResult; }

private:
    BOOL m_bResult;
};

// Replaces a window's procedure for the object's lifetime. Mode nonzero makes
// the window's user data this object, zero the previous procedure; the end of
// the object puts the previous procedure and user data back.
class CSubCwnd {
public:
    CSubCwnd(HWND hWnd, WNDPROC proc, int mode);
    ~CSubCwnd();
    CSubCwnd(const CSubCwnd&) = delete;
    CSubCwnd& operator=(const CSubCwnd&) = delete;
    WNDPROC PreviousProc() const { return m_pfnOld; }
    HWND m_hWnd;

private:
    WNDPROC m_pfnOld;
    LONG_PTR m_oldUserData;
    int m_nMode;
};

// The framework's file dialog with the program's rules: it opens in the
// folder of the initial name (a name that is a folder opens there with an
// empty name); any number of files may be chosen; when the user picks another
// file type whose pattern from its third character is a plain extension
// ("*.pdf": no '*', '?', ';' or separator), the name in the name field takes
// that extension. The native chooser keeps the desktop's look.
class CFileDialogEx : public CFileDialog {
    DECLARE_DYNAMIC(CFileDialogEx)
public:
    CFileDialogEx(BOOL bOpenFileDialog, LPCTSTR lpszDefExt = nullptr, LPCTSTR lpszFileName = nullptr,
                  DWORD dwFlags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCTSTR lpszFilter = nullptr,
                  CWnd* pParentWnd = nullptr);
    INT_PTR DoModal() override;
    void OnTypeChange() override;
    // The name with the extension of a filter pattern, or unchanged when the
    // pattern is no plain extension or the name is empty.
    static CString NameForPattern(const CString& name, const CString& pattern);
};
