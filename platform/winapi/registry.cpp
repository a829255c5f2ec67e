// Registry functions over the per-user settings store.
#include "platform/winapi/kernelobj.h"
#include "platform/winapi/settingsstore.h"
#include "winapi.h"

#include <cstring>

namespace morvalen::winapi {
namespace {

// Serves registry calls from CSettingsStore. Apart from RegCloseKey, the entry points turn an HKEY
// into a store and a backslash-separated path with Resolve, then pass the work to the store and
// return a status code. A key handle holds just that pair and does not pin the key: once the key
// is deleted, reads through the handle fail to find it and RegSetValueEx makes it again. The
// current-user and classes roots lead into the same store, while the local-machine and users roots
// are valid but empty.
class RegKeyObject : public KernelObject {
public:
    RegKeyObject(std::shared_ptr<CSettingsStore> store, std::string path)
        : store(std::move(store)), path(std::move(path)) {}
    std::shared_ptr<CSettingsStore> store;
    std::string path;
};

struct Resolved {
    std::shared_ptr<CSettingsStore> store;
    std::string path;
};

// The store and key path of a handle; no store for the roots that hold nothing.
bool Resolve(HKEY hKey, Resolved* out, bool* emptyRoot) {
    *emptyRoot = false;
    if (hKey == HKEY_CURRENT_USER) {
        *out = {CSettingsStore::ForCurrentUser(), ""};
        return true;
    }
    if (hKey == HKEY_CLASSES_ROOT) {
        *out = {CSettingsStore::ForCurrentUser(), "Software\\Classes"};
        return true;
    }
    if (hKey == HKEY_LOCAL_MACHINE || hKey == HKEY_USERS) {
        *emptyRoot = true;
        // False with *emptyRoot set means a valid root without content, for which callers choose
        // their own status: not found for reads, access denied for writes, no more items for
        // enumeration. False without it means a bad handle.
        return false;
    }
    auto k = LookupHandleAs<RegKeyObject>(reinterpret_cast<HANDLE>(hKey));
    if (!k) return false;
    *out = {k->store, k->path};
    return true;
}

// A null or empty sub names the base key itself. Under the root, whose path is empty, sub is taken
// alone, so no leading backslash appears.
std::string Join(const std::string& base, LPCSTR sub) {
    if (!sub || !*sub) return base;
    if (base.empty()) return sub;
    return base + "\\" + sub;
}

HKEY NewKey(const Resolved& r) {
    return reinterpret_cast<HKEY>(AddHandle(std::make_shared<RegKeyObject>(r.store, r.path)));
}

// Copies a name into a caller's buffer of *cch characters (with the zero).
LSTATUS CopyName(const std::string& name, LPSTR buffer, LPDWORD cch) {
    if (!buffer || !cch) return ERROR_INVALID_PARAMETER;
    // The zero must fit too: "abc" needs *cch of 4, and on success *cch becomes 3. When the buffer
    // is too small, *cch and the buffer stay as they were.
    if (name.size() + 1 > *cch) return ERROR_MORE_DATA;
    memcpy(buffer, name.c_str(), name.size() + 1);
    *cch = static_cast<DWORD>(name.size());
    return ERROR_SUCCESS;
}

// Without lpData this is a size query. Bytes go out as stored, with no terminator added, and the
// type is set even when the data does not fit.
LSTATUS CopyData(const CSettingsStore::Value& v, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
    if (lpType) *lpType = v.type;
    DWORD size = static_cast<DWORD>(v.data.size());
    if (!lpData) {
        if (lpcbData) *lpcbData = size;
        return ERROR_SUCCESS;
    }
    if (!lpcbData) return ERROR_INVALID_PARAMETER;
    // Unlike CopyName, this reports the needed size: 5 bytes for a buffer of 4 copy nothing and
    // set *lpcbData to 5.
    if (*lpcbData < size) {
        *lpcbData = size;
        return ERROR_MORE_DATA;
    }
    if (size) memcpy(lpData, v.data.data(), size);
    *lpcbData = size;
    return ERROR_SUCCESS;
}

}  // namespace
}  // namespace morvalen::winapi

using namespace morvalen::winapi;

LSTATUS RegOpenKeyEx(HKEY hKey, LPCSTR lpSubKey, DWORD, REGSAM, PHKEY phkResult) {
    if (!phkResult) return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    Resolved r;
    bool emptyRoot;
    if (!Resolve(hKey, &r, &emptyRoot)) return emptyRoot ? ERROR_FILE_NOT_FOUND : ERROR_INVALID_HANDLE;
    r.path = Join(r.path, lpSubKey);
    // An empty path is the store's root, which exists even when there is no file yet. A store that
    // cannot be read also ends here as not found.
    if (!r.store->KeyExists(r.path)) return ERROR_FILE_NOT_FOUND;
    *phkResult = NewKey(r);
    return ERROR_SUCCESS;
}

LSTATUS RegCreateKeyEx(HKEY hKey, LPCSTR lpSubKey, DWORD, LPSTR, DWORD, REGSAM, LPSECURITY_ATTRIBUTES,
                       PHKEY phkResult, LPDWORD lpdwDisposition) {
    if (!phkResult) return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    Resolved r;
    bool emptyRoot;
    if (!Resolve(hKey, &r, &emptyRoot)) return emptyRoot ? ERROR_ACCESS_DENIED : ERROR_INVALID_HANDLE;
    r.path = Join(r.path, lpSubKey);
    bool created = false;
    // Missing parent keys are made as well. The handle is added only after the store has accepted
    // the change, so a failure leaves *phkResult null.
    LONG e = r.store->CreateKey(r.path, &created);
    if (e != ERROR_SUCCESS) return e;
    if (lpdwDisposition) *lpdwDisposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    *phkResult = NewKey(r);
    return ERROR_SUCCESS;
}

LSTATUS RegQueryValueEx(HKEY hKey, LPCSTR lpValueName, LPDWORD, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
    Resolved r;
    bool emptyRoot;
    if (!Resolve(hKey, &r, &emptyRoot)) return emptyRoot ? ERROR_FILE_NOT_FOUND : ERROR_INVALID_HANDLE;
    CSettingsStore::Value v;
    // A null name and an empty name mean the same value of the key.
    if (!r.store->GetValue(r.path, lpValueName ? lpValueName : "", &v)) return ERROR_FILE_NOT_FOUND;
    return CopyData(v, lpType, lpData, lpcbData);
}

LSTATUS RegSetValueEx(HKEY hKey, LPCSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData, DWORD cbData) {
    Resolved r;
    bool emptyRoot;
    if (!Resolve(hKey, &r, &emptyRoot)) return emptyRoot ? ERROR_ACCESS_DENIED : ERROR_INVALID_HANDLE;
    if (cbData && !lpData) return ERROR_INVALID_PARAMETER;
    return r.store->SetValue(r.path, lpValueName ? lpValueName : "", dwType, lpData, cbData);
}

LSTATUS RegDeleteValue(HKEY hKey, LPCSTR lpValueName) {
    Resolved r;
    bool emptyRoot;
    if (!Resolve(hKey, &r, &emptyRoot)) return emptyRoot ? ERROR_FILE_NOT_FOUND : ERROR_INVALID_HANDLE;
    return r.store->DeleteValue(r.path, lpValueName ? lpValueName : "");
}

LSTATUS RegDeleteKey(HKEY hKey, LPCSTR lpSubKey) {
    Resolved r;
    bool emptyRoot;
    if (!Resolve(hKey, &r, &emptyRoot)) return emptyRoot ? ERROR_FILE_NOT_FOUND : ERROR_INVALID_HANDLE;
    // The key behind the handle itself cannot be deleted this way; a subkey must be named. The
    // store then refuses a key that still has subkeys, but removes its values along with it.
    if (!lpSubKey || !*lpSubKey) return ERROR_INVALID_PARAMETER;
    return r.store->DeleteKey(Join(r.path, lpSubKey), true);
}

LSTATUS RegEnumKeyEx(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName, LPDWORD, LPSTR lpClass,
                     LPDWORD lpcchClass, FILETIME* lpftLastWriteTime) {
    Resolved r;
    bool emptyRoot;
    if (!Resolve(hKey, &r, &emptyRoot)) return emptyRoot ? ERROR_NO_MORE_ITEMS : ERROR_INVALID_HANDLE;
    // The list is built anew for each call, so an index holds only while the keys stay the same.
    // With A, B and C, deleting A at index 0 and going on to index 1 yields C and skips B.
    std::vector<std::string> names = r.store->EnumKeys(r.path);
    if (dwIndex >= names.size()) return ERROR_NO_MORE_ITEMS;
    if (lpClass && lpcchClass && *lpcchClass) {
        lpClass[0] = '\0';
        *lpcchClass = 0;
    }
    if (lpftLastWriteTime) *lpftLastWriteTime = FILETIME{0, 0};
    return CopyName(names[dwIndex], lpName, lpcchName);
}

LSTATUS RegEnumValue(HKEY hKey, DWORD dwIndex, LPSTR lpValueName, LPDWORD lpcchValueName, LPDWORD, LPDWORD lpType,
                     LPBYTE lpData, LPDWORD lpcbData) {
    Resolved r;
    bool emptyRoot;
    if (!Resolve(hKey, &r, &emptyRoot)) return emptyRoot ? ERROR_NO_MORE_ITEMS : ERROR_INVALID_HANDLE;
    std::vector<std::string> names = r.store->EnumValues(r.path);
    if (dwIndex >= names.size()) return ERROR_NO_MORE_ITEMS;
    // The name buffer is required and comes first: if the name does not fit, type and data are
    // left untouched.
    LSTATUS e = CopyName(names[dwIndex], lpValueName, lpcchValueName);
    if (e != ERROR_SUCCESS) return e;
    if (!lpType && !lpData && !lpcbData) return ERROR_SUCCESS;
    CSettingsStore::Value v;
    // The store's lock is released between listing and reading, so the value may have gone in the
    // meantime; the enumeration then ends.
    if (!r.store->GetValue(r.path, names[dwIndex], &v)) return ERROR_NO_MORE_ITEMS;
    return CopyData(v, lpType, lpData, lpcbData);
}

LSTATUS RegCloseKey(HKEY hKey) {
    if (hKey == HKEY_CURRENT_USER || hKey == HKEY_CLASSES_ROOT || hKey == HKEY_LOCAL_MACHINE || hKey == HKEY_USERS)
        return ERROR_SUCCESS;
    // The handle must belong to a registry key, so a process handle passed here is refused and
    // stays open.
    if (!LookupHandleAs<RegKeyObject>(reinterpret_cast<HANDLE>(hKey))) return ERROR_INVALID_HANDLE;
    CloseHandle(reinterpret_cast<HANDLE>(hKey));
    return ERROR_SUCCESS;
}
