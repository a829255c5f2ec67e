/*
 * Splits paths, tests whether they exist, swaps window procedures and runs the file dialog.
 * CFilePath chooses the Windows or Linux rule from the look of the path; CFileDialogEx uses it to
 * turn the initial name into a start folder, then keeps the name field in step with the chosen
 * file type. CSubCwnd saves a window's procedure and user data before replacing them and puts both
 * back at its end, so several on one window must end in reverse order of creation.
 */
#include "common/dialogs/filepath.h"

#include <algorithm>

#include <sys/stat.h>

namespace {

bool WindowsForm(const CString& p) {
    // One backslash anywhere is enough, even in a Linux file name. Without one, "C:x" counts as
    // Windows form and "1:x" does not.
    if (p.Find('\\') >= 0) return true;
    const char c = p.GetLength() >= 2 ? p[0] : 0;
    return p.GetLength() >= 2 && p[1] == ':' && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'));
}

// Splits "name.ext" at its last dot.
void SplitName(const CString& name, CString* fname, CString* ext) {
    // The dot stays with the extension, so a name such as ".profile" has an empty fname and is all
    // extension.
    const int dot = name.ReverseFind('.');
    *fname = dot < 0 ? name : name.Left(dot);
    *ext = dot < 0 ? CString() : name.Mid(dot);
}

}  // namespace

CFilePath::CFilePath(LPCTSTR path) : fullpath(path ? path : "") {
    CString rest = fullpath;
    if (WindowsForm(rest)) {
        if (rest.GetLength() >= 2 && rest[1] == ':') {
            drive = rest.Left(2);
            rest = rest.Mid(2);
        }
        // Windows form accepts both separators. With neither, slash is -1, which leaves dir empty
        // and takes the whole rest as the name.
        const int slash = std::max(rest.ReverseFind('\\'), rest.ReverseFind('/'));
        dir = rest.Left(slash + 1);
        SplitName(rest.Mid(slash + 1), &fname, &ext);
        // For "\\srv\pub\a.txt" dir is "\\srv\pub\" here; the separators found at 5 and 9 make all
        // of it the drive and leave dir empty.
        if (dir.Left(2) == "\\\\") {
            const int server = dir.Find('\\', 2);
            const int share = server < 0 ? -1 : dir.Find('\\', server + 1);
            if (share >= 0) {
                drive = dir.Left(share + 1);
                dir = dir.Mid(share + 1);
            }
        }
    } else {
        const int slash = rest.ReverseFind('/');
        dir = rest.Left(slash + 1);
        SplitName(rest.Mid(slash + 1), &fname, &ext);
    }
    filename = fname + ext;
    folder = drive + dir;
}

CFileExists::CFileExists(LPCTSTR path, BOOL bDir) {
    struct stat st {};
    // stat follows symbolic links, so a link counts as its target and a dangling one as missing.
    if (!path || ::stat(path, &st) != 0) {
        m_bResult = FALSE;
        return;
    }
    const bool isDir = S_ISDIR(st.st_mode);
    // Comparing with FALSE first lets any nonzero bDir mean a folder.
    m_bResult = (bDir != FALSE) == isDir ? TRUE : FALSE;
}

// The old procedure and user data are read in the initializers, before the body overwrites them.
// With a nonzero mode the window holds a pointer to this object, which must therefore stay at its
// address.
CSubCwnd::CSubCwnd(HWND hWnd, WNDPROC proc, int mode)
    : m_hWnd(hWnd),
      m_pfnOld(reinterpret_cast<WNDPROC>(GetWindowLongPtr(hWnd, GWLP_WNDPROC))),
      m_oldUserData(GetWindowLongPtr(hWnd, GWLP_USERDATA)),
      m_nMode(mode) {
    SetWindowLongPtr(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc));
    SetWindowLongPtr(hWnd, GWLP_USERDATA,
                     mode ? reinterpret_cast<LONG_PTR>(this) : reinterpret_cast<LONG_PTR>(m_pfnOld));
}

CSubCwnd::~CSubCwnd() {
    // The window may be destroyed before this object; then there is nothing to restore.
    if (!IsWindow(m_hWnd)) return;
    SetWindowLongPtr(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnOld));
    SetWindowLongPtr(m_hWnd, GWLP_USERDATA, m_oldUserData);
}

// ---------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CFileDialogEx, CFileDialog)

CFileDialogEx::CFileDialogEx(BOOL bOpenFileDialog, LPCTSTR lpszDefExt, LPCTSTR lpszFileName, DWORD dwFlags,
                             LPCTSTR lpszFilter, CWnd* pParentWnd)
    : CFileDialog(bOpenFileDialog, lpszDefExt, lpszFileName, dwFlags | OFN_EXPLORER, lpszFilter, pParentWnd) {}

INT_PTR CFileDialogEx::DoModal() {
    if (!m_strFileName.IsEmpty()) {
        const CFilePath path(m_strFileName);
        // Only a trailing separator marks a folder: "/home/u/" opens there with no name, while
        // "/home/u" opens "/home/" with the name "u".
        if (!path.GetFolder().IsEmpty()) m_ofn.strInitialDir = path.GetFolder();
        if (path.GetFileName().IsEmpty()) m_strFileName.Empty();
    }
    m_strNameField = m_strFileName.Mid(m_strFileName.ReverseFind('/') + 1);
    return CFileDialog::DoModal();
}

CString CFileDialogEx::NameForPattern(const CString& name, const CString& pattern) {
    if (pattern.GetLength() < 3 || name.IsEmpty()) return name;
    // Drops the first two characters, normally "*.", without checking them. "*.*" leaves "*" and a
    // list such as "*.tif;*.tiff" leaves a ';', so both keep the name as it is.
    const CString ext = pattern.Mid(2);
    if (ext.FindOneOf("*?;/\\") >= 0) return name;
    const int slash = std::max(name.ReverseFind('/'), name.ReverseFind('\\'));
    const int dot = name.ReverseFind('.');
    // A dot before the last separator belongs to a folder: with "*.pdf", "a.b/c" becomes
    // "a.b/c.pdf", while "plan.tif" becomes "plan.pdf".
    if (dot <= slash) return name + "." + ext;
    return name.Left(dot + 1) + ext;
}

void CFileDialogEx::OnTypeChange() {
    const size_t index = m_ofn.nFilterIndex;
    // The filter index counts from 1; 0 or an index past the list leaves the name alone.
    if (index >= 1 && index <= m_filters.size())
        m_strNameField = NameForPattern(m_strNameField, m_filters[index - 1].patterns);
    CFileDialog::OnTypeChange();
}
