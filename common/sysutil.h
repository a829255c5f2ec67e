// Small system helpers: the security of kernel objects and files beside the program.
#pragma once

#include "afxstr.h"
#include "wintypes.h"

// On the platform this opens a kernel object to every user. Here every named
// object is private to the user that made it, and this does nothing: 0 for a
// handle that is open, ERROR_INVALID_HANDLE otherwise.
DWORD SetNullDacl(HANDLE hObject);

// The full path of a file in the folder of the running program (the folder of
// /proc/self/exe, with its trailing '/'), followed by pszFile. Backslashes in
// pszFile are folder separators and become '/'. The file need not exist.
CString GetModuleFolderFile(LPCTSTR pszFile);
