/*
 * Builds registry paths for the application's settings and moves one 32-bit integer between the
 * registry and memory. The constructor reads the value once and Write stores the current m_nValue;
 * both close the key they opened before returning.
 */
#include "app/regvalue.h"

#include "afxwin.h"
#include "winapi.h"


namespace {
constexpr DWORD kReadBufferBytes = 1024;
}

CString GetAppKeyPath(LPCTSTR pszSection) {
    if (CWinApp* app = AfxGetApp()) return app->GetRegistryKeyPath(pszSection);
    CString path = "Software\\Qentara\\Morvalen 7";
    if (pszSection && *pszSection) path += CString("\\") + pszSection;
    return path;
}

CRegValue::CRegValue(HKEY hRoot, LPCTSTR pszKey, LPCTSTR pszName, int nDefault)
    : m_nValue(nDefault), m_hRoot(hRoot), m_strKey(pszKey), m_strName(pszName) {
    HKEY key = nullptr;
    if (RegOpenKeyEx(m_hRoot, m_strKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return;
    BYTE buffer[kReadBufferBytes] = {};
    DWORD size = kReadBufferBytes;
    DWORD type = 0;
    // The bytes are widened to DWORD before shifting, so a high top byte cannot overflow a signed
    // int. For example, 2C 01 00 00 gives 0x2C + 0x100 = 300.
    if (RegQueryValueEx(key, m_strName, nullptr, &type, buffer, &size) == ERROR_SUCCESS)
        m_nValue = static_cast<int>(DWORD(buffer[0]) | DWORD(buffer[1]) << 8 | DWORD(buffer[2]) << 16 |
                                    DWORD(buffer[3]) << 24);
    RegCloseKey(key);
}

CRegValue::~CRegValue() = default;

BOOL CRegValue::Write() {
    HKEY key = nullptr;
    DWORD disposition = 0;
    if (RegCreateKeyEx(m_hRoot, m_strKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key,
                       &disposition) != ERROR_SUCCESS)
        return FALSE;
    const DWORD v = static_cast<DWORD>(m_nValue);
    // Splits the number lowest byte first, the order the constructor reassembles, so -1 is stored
    // as FF FF FF FF.
    const BYTE bytes[4] = {BYTE(v), BYTE(v >> 8), BYTE(v >> 16), BYTE(v >> 24)};
    LSTATUS r = RegSetValueEx(key, m_strName, 0, REG_DWORD, bytes, 4);
    RegCloseKey(key);
    return r == ERROR_SUCCESS;
}
