/*
 * Checks that a handle is open and builds paths in the folder of the running program.
 */
#include "common/sysutil.h"

#include "winapi.h"

#include <climits>

DWORD SetNullDacl(HANDLE hObject) {
    DWORD flags = 0;
    if (!GetHandleInformation(hObject, &flags)) return ERROR_INVALID_HANDLE;
    return ERROR_SUCCESS;
}

CString GetModuleFolderFile(LPCTSTR pszFile) {
    char buf[PATH_MAX];
    DWORD n = GetModuleFileName(nullptr, buf, sizeof buf);
    CString path = n > 0 && n < sizeof buf ? CString(buf) : CString();
    if (path.Left(4) == "\\\\?\\") path = path.Mid(4);
    int slash = path.ReverseFind('/');
    int back = path.ReverseFind('\\');
    if (back > slash) slash = back;
    CString file(pszFile ? pszFile : "");
    file.Replace('\\', '/');
    // With no separator found, or no path at all, slash is -1, so Left(0) adds no folder and file
    // comes back alone.
    return path.Left(slash + 1) + file;
}
