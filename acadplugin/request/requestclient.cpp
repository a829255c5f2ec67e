/*
 * Runs the request server program and works out where its file lies. RunRequestServer makes one
 * attempt and hands the reply, the process and the error text over to a CRequestResult, which owns
 * the first two and releases them when it goes. SendRasterRequest sends a raster request to the
 * server at the current path and shows a failure to the user. That path is shared state behind a
 * lock; while none is set, the server is looked for in the folder of the module holding this code.
 */
#include "acadplugin/request/requestclient.h"

#include <cstring>
#include <mutex>
#include <utility>

#include <dlfcn.h>
#include <link.h>

#include "afxwin.h"
#include "winapi.h"

namespace {

std::mutex g_serverLock;
CString g_serverPath;

// The slash is kept, so "/a/b.so" gives "/a/" and a file name can be appended directly; a path
// without a slash gives an empty folder.
CString FolderOf(const CString& modulePath) {
    int slash = modulePath.ReverseFind('/');
    return slash < 0 ? CString() : modulePath.Left(slash + 1);
}

}  // namespace

CRequestResult::~CRequestResult() { Free(); }

// The assignment calls Free on this new object first, so the members' initial values must leave
// nothing to release.
CRequestResult::CRequestResult(CRequestResult&& other) noexcept { *this = std::move(other); }

CRequestResult& CRequestResult::operator=(CRequestResult&& other) noexcept {
    // Without this check a self-move would free the reply it is about to keep.
    if (this == &other) return *this;
    Free();
    // The source is left without reply and process, so its destructor does not release them a
    // second time.
    m_pReply = std::exchange(other.m_pReply, nullptr);
    m_nReply = std::exchange(other.m_nReply, 0);
    m_bSuccess = std::exchange(other.m_bSuccess, BYTE(FALSE));
    m_process = std::exchange(other.m_process, CProcessInfo());
    m_nId = std::exchange(other.m_nId, 0);
    m_strError = std::move(other.m_strError);
    return *this;
}

void CRequestResult::Free() {
    // Matches the array new in RunRequestServer; a reply set from elsewhere must be allocated the
    // same way.
    delete[] m_pReply;
    m_pReply = nullptr;
    m_nReply = 0;
    CTProcess::Close(m_process);
}

CRequestResult RunRequestServer(LPCTSTR pszProgram, const BYTE* pRequest, int nRequest, DWORD dwStartupTimeout,
                                DWORD dwTotalTimeout, ULONGLONG* pStartTick) {
    CRequestAttempt at;
    RunRequestAttempt(pszProgram, pRequest, nRequest, dwStartupTimeout, dwStartupTimeout, dwTotalTimeout, at);
    CRequestResult result;
    // Written only when the attempt got as far as working; otherwise the caller's value stays as
    // it was.
    if (at.bWorking && pStartTick) *pStartTick = at.startTick;
    if (!at.reply.empty()) {
        result.m_pReply = new BYTE[at.reply.size()];
        std::memcpy(result.m_pReply, at.reply.data(), at.reply.size());
        result.m_nReply = static_cast<int>(at.reply.size());
    }
    result.m_bSuccess = at.bOk ? TRUE : FALSE;
    // Emptying the attempt's copy leaves the result as the only owner of the process.
    result.m_process = std::exchange(at.process, CProcessInfo());
    result.m_nId = at.nId;
    result.m_strError = at.strError;
    return result;
}

BOOL SendRasterRequest(CRasterRequest& request) {
    CString strError;
    if (RunRasterRequest(request, GetRequestServerPath(), strError)) return TRUE;
    // A failure without error text is not shown; the caller sees only FALSE.
    if (!strError.IsEmpty()) AfxMessageBox(CString("ERROR: ") + strError, MB_OK | MB_ICONERROR);
    return FALSE;
}

void SetRequestServerPath(LPCTSTR pszPath) {
    std::lock_guard<std::mutex> g(g_serverLock);
    g_serverPath = pszPath ? pszPath : "";
}

CString GetRequestServerPath() {
    {
        // The inner block releases the lock before the module lookup, which does not need it.
        std::lock_guard<std::mutex> g(g_serverLock);
        if (!g_serverPath.IsEmpty()) return g_serverPath;
    }
    return GetModuleFolderFile(nullptr, "MVV6");
}

CString GetModuleFolderFile(HMODULE hModule, LPCTSTR pszFile) {
    CString path;
    const void* address = hModule ? static_cast<const void*>(hModule)
                                  : reinterpret_cast<const void*>(&GetModuleFolderFile);
    // A shared library's handle is its load address, where dladdr finds its
    // file. The program itself has no name in its link map (and the name
    // dladdr gives for it is only what it was started as): its file is the
    // executable's.
    Dl_info info{};
    link_map* map = nullptr;
    // The name counts only if it is an absolute path and, for a given handle, if the module found
    // is loaded at exactly that address.
    if (dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) && map && map->l_name &&
        map->l_name[0] == '/' && (!hModule || map->l_addr == reinterpret_cast<ElfW(Addr)>(hModule)))
        path = map->l_name;
    if (path.IsEmpty()) {
        char buf[4096];
        DWORD n = GetModuleFileName(hModule, buf, sizeof buf);
        // A length that fills the buffer may mean a cut-off name, so the result is empty rather
        // than a wrong path.
        if (n == 0 || n >= sizeof buf) return CString();
        path = buf;
    }
    // A null file name yields the folder alone, and "sub\a.dat" becomes "sub/a.dat".
    CString file(pszFile ? pszFile : "");
    file.Replace('\\', '/');
    return FolderOf(path) + file;
}
