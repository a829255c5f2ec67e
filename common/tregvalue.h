// One string value of the registry (the per-user settings store) with a
// default text. The value is read once, at construction.
#pragma once

#include "afxstr.h"
#include "wintypes.h"

class CTRegValue {
public:
    // Reads the value pszName of key pszKey under hRoot (HKEY_CURRENT_USER,
    // HKEY_CLASSES_ROOT or an opened key). A missing key or value, or data of
    // 20000 bytes or more, gives the default text; otherwise the value's text
    // up to its first zero byte. Nothing is reported.
    CTRegValue(HKEY hRoot, LPCTSTR pszKey, LPCTSTR pszName, LPCTSTR pszDefault = "");

    // Creates or opens the key and stores the text with a terminating zero, as
    // REG_MULTI_SZ when it holds a line feed, else REG_SZ. TRUE when stored.
    BOOL Write();
    void SetString(LPCTSTR pszValue) { m_strValue = pszValue; }

    CString m_strValue;

private:
    HKEY m_hRoot;
    CString m_strKey;
    CString m_strName;
};
