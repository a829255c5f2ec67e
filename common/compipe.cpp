/*
 * Opens a pipe by turning its path into that of a UNIX-domain socket and handing the connected
 * descriptor to the base class. Connect drops the old connection, splits the path into machine and
 * name, gets the socket path from LocalPipeSocketPath, connects with retries while the server is
 * busy, and checks which user the server runs as. Introduce then exchanges identities and starts
 * the receive thread. From there the base class carries the requests, with kFraming supplying
 * header size, packet types and error codes.
 */
#include "common/compipe.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "winapi.h"

namespace {

constexpr int kBadNetPath = 53;   // the platform's ERROR_BAD_NETPATH
constexpr int kPipeNotConnected = 233;

bool IsLocalMachine(const CString& machine) {
    if (machine == "." || machine.CompareNoCase("localhost") == 0) return true;
    char host[256] = {};
    // The buffer is zeroed and gethostname gets one byte less, so the name stays terminated even
    // when it is cut.
    if (gethostname(host, sizeof host - 1) == 0 && machine.CompareNoCase(host) == 0) return true;
    return false;
}

bool PrivateFolder(const std::string& dir, CString* pstrError) {
    // The result is ignored because the folder may already exist; the check below decides. lstat
    // does not follow a symbolic link, so a link fails S_ISDIR. A mode of 0755 is refused as well,
    // since 0755 & 077 is 055.
    mkdir(dir.c_str(), 0700);
    struct stat st {};
    if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() ||
        (st.st_mode & 077) != 0) {
        if (pstrError) pstrError->Format("The pipe folder '%s' is not private to this user", dir.c_str());
        return false;
    }
    return true;
}

}  // namespace

// ErrMalformed is not a closing code here: the socket keeps message boundaries, so the next packet
// can be read after a bad one. ErrBroken stands twice to fill the three slots.
const CTFraming CTPipeClient::kFraming = {
    8, 13579, 260,
    ErrGoodbye, ErrIntro, ErrNoAck, ErrMalformed, ErrBroken, ErrTimeout, ErrThread, ErrWindowsBase,
    {ErrGoodbye, ErrBroken, ErrBroken},
    true,
};

CString CTPipeClient::NormalisePath(LPCTSTR pszPath) {
    CString p = pszPath ? pszPath : "";
    if (p.Left(2) == "\\\\") return p;
    return "\\\\.\\pipe\\" + p;
}

CString CTPipeClient::LocalPipeSocketPath(LPCTSTR pszName, CString* pstrError) {
    CString name = pszName ? pszName : "";
    if (name.IsEmpty() || name == "." || name == ".." || name.FindOneOf("/\\") >= 0 || name.GetLength() > 63) {
        if (pstrError) pstrError->Format("'%s' is not a valid pipe name", name.GetString());
        return CString();
    }
    std::string dir;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/') {
        dir = std::string(runtime) + "/morvalen-pipes";
    } else {
        dir = "/tmp/mv" + std::to_string(geteuid()) + "-pipes";
    }
    if (!PrivateFolder(dir, pstrError)) return CString();
    std::string path = dir + "/" + name.GetString();
    // sun_path must also hold the terminating zero, hence >=: with 108 bytes, a path of 107 fits
    // and one of 108 is refused.
    if (path.size() >= sizeof(sockaddr_un{}.sun_path)) {
        if (pstrError) pstrError->Format("The pipe path '%s' is too long", path.c_str());
        return CString();
    }
    return CString(path.c_str());
}

CTPipeClient::CTPipeClient(LPCTSTR pszPath, DWORD dwTimeout, BOOL bCompress, const GUID* pClientGuid, DWORD dwFlags,
                           LPCTSTR pszClientName, BOOL bAnonymous)
    : CTFramedClient(kFraming, dwTimeout, bCompress), m_bAnonymous(bAnonymous) {
    static const GUID zero{};
    if (pClientGuid && std::memcmp(pClientGuid, &zero, sizeof zero) != 0) m_sessionGuid = *pClientGuid;
    if (pszPath && *pszPath) Connect(pszPath, pClientGuid, dwFlags, pszClientName);
}

CTPipeClient::~CTPipeClient() { Shutdown(); }

BOOL CTPipeClient::Connect(LPCTSTR pszPath, const GUID* pClientGuid, DWORD dwFlags, LPCTSTR pszClientName) {
    Close();
    m_nLastError = 0;
    m_strError.Empty();
    // A null or empty path keeps the previous one, so the same pipe can be opened again. For
    // "\\.\pipe\abc" the steps below give machine ".", tail "\pipe\abc" and the name "abc".
    if (pszPath && *pszPath) m_strPath = NormalisePath(pszPath);
    // "\\machine\pipe\name"
    CString rest = m_strPath.Mid(2);
    int slash = rest.Find('\\');
    CString machine = slash >= 0 ? rest.Left(slash) : rest;
    CString tail = slash >= 0 ? rest.Mid(slash) : CString();
    if (tail.Left(6).CompareNoCase("\\pipe\\") != 0) {
        CString text;
        text.Format("'%s' is not a pipe path", m_strPath.GetString());
        SetError(ErrWindowsBase + ERROR_INVALID_NAME, text);
        return FALSE;
    }
    if (!IsLocalMachine(machine)) {
        CString text;
        text.Format("The pipe '%s' is on another machine; only pipes of this machine can be used",
                    m_strPath.GetString());
        SetError(ErrWindowsBase + kBadNetPath, text);
        return FALSE;
    }
    CString why;
    CString socketPath = LocalPipeSocketPath(tail.Mid(6), &why);
    if (socketPath.IsEmpty()) {
        SetError(ErrWindowsBase + ERROR_INVALID_NAME, why);
        return FALSE;
    }
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The terminating zero is not copied; it comes from the zeroed addr and the length check in
    // LocalPipeSocketPath.
    std::memcpy(addr.sun_path, socketPath.GetString(), size_t(socketPath.GetLength()));
    ULONGLONG deadline = GetTickCount64() + m_dwTimeout;
    int fd = -1;
    for (;;) {
        // SOCK_SEQPACKET keeps packet boundaries, which bMessages relies on. Being non-blocking,
        // connect returns EAGAIN on a full queue instead of waiting past the deadline.
        fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) {
            SetError(ErrWindowsBase + ERROR_GEN_FAILURE);
            return FALSE;
        }
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) break;
        int err = errno;
        ::close(fd);
        fd = -1;
        if (err == EAGAIN) {   // every instance busy: wait for one
            if (GetTickCount64() >= deadline) {
                SetError(ErrBusy);
                return FALSE;
            }
            Sleep(10);
            continue;
        }
        CString text;
        text.Format("The pipe '%s' cannot be opened: %s", m_strPath.GetString(), std::strerror(err));
        SetError(ErrWindowsBase + (err == ENOENT ? ERROR_FILE_NOT_FOUND
                                   : err == ECONNREFUSED ? kPipeNotConnected
                                   : err == EACCES ? ERROR_ACCESS_DENIED : ERROR_GEN_FAILURE),
                 text);
        return FALSE;
    }
    // The server must run as this user.
    ucred cred{};
    socklen_t len = sizeof cred;
    // The kernel supplies these credentials, not the peer. The check comes before Introduce, so no
    // identity is sent to another user's server.
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != geteuid()) {
        ::close(fd);
        SetError(ErrWindowsBase + ERROR_ACCESS_DENIED, "The pipe server runs as another user");
        return FALSE;
    }
    m_fd = fd;
    if (!Introduce(pClientGuid, dwFlags, pszClientName, m_bAnonymous)) {
        int err = m_nLastError;
        Close();
        m_nLastError = err;
        return FALSE;
    }
    return TRUE;
}
