// One 32-bit registry value with a default, and the key paths of the
// application's profile.
#pragma once

#include "afxstr.h"
#include "wintypes.h"

// The key of a section of the application's profile:
// "Software\<registry key>\<profile name>\<section>" of the running
// application, "Software\Qentara\Morvalen 7\<section>" while there is none.
// A null or empty section gives the application key itself.
CString GetAppKeyPath(LPCTSTR pszSection);

class CRegValue {
public:
    // Stores the four and reads the value: the key is opened under hRoot for
    // querying and the value read into a zeroed buffer of 1024 bytes; on
    // success m_nValue is its first four bytes as a little-endian number,
    // whatever the type (a value of under four bytes is zero-extended). A
    // missing key or value, or data over 1024 bytes, keeps the default.
    CRegValue(HKEY hRoot, LPCTSTR pszKey, LPCTSTR pszName, int nDefault);
    virtual ~CRegValue();

    // Creates or opens the key for writing and sets m_nValue as REG_DWORD of
    // four bytes; TRUE when written.
    BOOL Write();

    int m_nValue;
    HKEY m_hRoot;
    CString m_strKey;
    CString m_strName;
};
