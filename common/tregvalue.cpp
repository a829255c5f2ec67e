/*
 * Reads one registry string into m_strValue at construction and stores that member again on
 * request, each time opening the key anew and closing it before returning, so that no key handle
 * outlives a call.
 */
#include "common/tregvalue.h"

#include "winapi.h"

#include <cstring>
#include <vector>

namespace {
constexpr DWORD kReadBufferBytes = 20000;
}

CTRegValue::CTRegValue(HKEY hRoot, LPCTSTR pszKey, LPCTSTR pszName, LPCTSTR pszDefault)
    : m_strValue(pszDefault), m_hRoot(hRoot), m_strKey(pszKey), m_strName(pszName) {
    HKEY key = nullptr;
    if (RegOpenKeyEx(m_hRoot, m_strKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return;
    std::vector<BYTE> buffer(kReadBufferBytes);
    DWORD size = kReadBufferBytes;
    DWORD type = 0;
    // size goes in as the room in the buffer and comes back as the number of bytes read, which
    // bounds the search for the zero below.
    if (RegQueryValueEx(key, m_strName, nullptr, &type, buffer.data(), &size) == ERROR_SUCCESS) {
        // Up to the first zero, and never past the bytes that were read.
        const char* text = reinterpret_cast<const char*>(buffer.data());
        m_strValue = CString(text, static_cast<int>(strnlen(text, size)));
    }
    RegCloseKey(key);
}

BOOL CTRegValue::Write() {
    HKEY key = nullptr;
    DWORD disposition = 0;
    if (RegCreateKeyEx(m_hRoot, m_strKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key,
                       &disposition) != ERROR_SUCCESS)
        return FALSE;
    DWORD type = m_strValue.Find('\n') >= 0 ? REG_MULTI_SZ : REG_SZ;
    // The added 1 stores the terminating zero as well: "abc" is written as 4 bytes.
    LSTATUS r = RegSetValueEx(key, m_strName, 0, type, reinterpret_cast<const BYTE*>(m_strValue.GetString()),
                              static_cast<DWORD>(m_strValue.GetLength() + 1));
    RegCloseKey(key);
    return r == ERROR_SUCCESS;
}
