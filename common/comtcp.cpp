/*
 * Carries messages as sequences of packets over a connected socket, for both the stream and the
 * message form described by CTFraming. Connect opens the socket, and Introduce exchanges
 * identities and starts the receive thread. Request sends the packets, waits for the ack and may
 * then read a reply; the receive thread picks up pushed messages between requests. Both use
 * RecvMessage and share the socket and the last error under m_lock. Close raises the stop flag,
 * shuts the socket down, joins the thread and then frees the descriptor, in that order.
 */
#include "common/comtcp.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/comclient.h"
#include "common/tzip.h"
#include "winapi.h"

namespace {

constexpr DWORD kThreadStartMs = 20000;
constexpr DWORD kCloseWaitMs = 2000;
// One limit for all clients of the process; atomic because receive threads read it while
// SetMaxMessage may change it.
std::atomic<int> g_maxMessage{256 * 1024 * 1024};

// Signed, so that a deadline already passed gives a negative difference, which WaitFd treats as no
// wait, rather than a huge unsigned one.
long long NowMs() { return static_cast<long long>(GetTickCount64()); }

// Waits for the events on fd up to ms (negative: no wait). >0 ready, 0 time-out, <0 error.
int WaitFd(int fd, short events, long long ms) {
    pollfd p{fd, events, 0};
    int r;
    do {
        // The cap of 1 << 30 keeps the value within poll's int. After a signal the wait starts
        // again with the full time. A hang-up counts as ready, so the following recv reports it.
        r = poll(&p, 1, ms < 0 ? 0 : static_cast<int>(std::min<long long>(ms, 1 << 30)));
    } while (r < 0 && errno == EINTR);
    if (r > 0 && (p.revents & POLLNVAL)) return -1;
    return r;
}

}  // namespace

void CTFramedClient::SetMaxMessage(int nBytes) { g_maxMessage = std::max(0, nBytes); }
int CTFramedClient::GetMaxMessage() { return g_maxMessage; }

CTFramedClient::CTFramedClient(const CTFraming& framing, DWORD dwTimeout, BOOL bCompress)
    : m_dwTimeout(dwTimeout), m_bCompress(bCompress ? 1 : 0), m_f(framing) {
    CoCreateGuid(&m_sessionGuid);
}

CTFramedClient::~CTFramedClient() { Shutdown(); }

// Without a text the earlier m_strError stays, so the text can belong to an older error than the
// code.
void CTFramedClient::SetError(int nCode, LPCTSTR pszText) {
    m_nLastError = nCode;
    if (pszText) m_strError = pszText;
}

// The TCP form also closes on a malformed packet: in a byte stream the start of the next packet is
// then lost.
bool CTFramedClient::IsClosing(int code) const {
    return code == m_f.closing[0] || code == m_f.closing[1] || code == m_f.closing[2];
}

// Used for the stream form, where one recv may return part of a packet. Running out of time counts
// as malformed, not as a time-out, because the caller has begun a packet and the position in the
// stream is lost.
bool CTFramedClient::ReadExact(BYTE* p, size_t n, long long deadlineMs) {
    size_t got = 0;
    while (got < n) {
        int w = WaitFd(m_fd, POLLIN, deadlineMs - NowMs());
        if (w < 0) {
            SetError(m_f.errClosed);
            return false;
        }
        if (w == 0) {
            SetError(m_f.errMalformed);   // incomplete packet
            return false;
        }
        ssize_t r = recv(m_fd, p + got, n - got, 0);
        if (r == 0) {
            SetError(m_f.errClosed);
            return false;
        }
        if (r < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            SetError(m_f.errClosed);
            return false;
        }
        got += static_cast<size_t>(r);
    }
    return true;
}

// Returns 0 with the packet, or the error code (also kept as last error).
int CTFramedClient::RecvPacket(int nTimeout, WORD& wType, int& nLength, std::vector<BYTE>& data, int nExpect) {
    data.clear();
    if (m_fd < 0) {
        SetError(m_f.errClosed);
        return m_nLastError;
    }
    // A negative time-out means the client's own, and 0 just looks whether something is waiting.
    // This limits the wait for the first byte; ReadExact has its own deadline for the rest.
    long long wait = nTimeout < 0 ? static_cast<long long>(m_dwTimeout) : nTimeout;
    int w = WaitFd(m_fd, POLLIN, wait);
    if (w < 0) {
        SetError(m_f.errClosed);
        return m_nLastError;
    }
    if (w == 0) {
        SetError(m_f.errTimeout);
        return m_nLastError;
    }
    BYTE header[8] = {};
    if (m_f.bMessages) {
        BYTE buf[8 + kPacketData + 1];
        ssize_t r;
        do {
            // MSG_TRUNC makes recv return the real size of the message even if the buffer is
            // smaller, so the range check below refuses an oversized packet before its data is
            // copied.
            r = recv(m_fd, buf, sizeof buf, MSG_TRUNC);
        } while (r < 0 && errno == EINTR);
        if (r == 0) {
            SetError(m_f.errClosed);
            return m_nLastError;
        }
        if (r < 0) {
            SetError(errno == ECONNRESET || errno == EPIPE ? m_f.errClosed : m_f.errIoBase + int(errno));
            return m_nLastError;
        }
        if (r < m_f.nHeader || r > m_f.nHeader + kPacketData) {
            SetError(m_f.errMalformed);
            return m_nLastError;
        }
        std::memcpy(header, buf, static_cast<size_t>(m_f.nHeader));
        data.assign(buf + m_f.nHeader, buf + r);
    } else if (!ReadExact(header, static_cast<size_t>(m_f.nHeader), NowMs() + m_dwTimeout + 1000)) {
        return m_nLastError;
    }
    std::memcpy(&wType, header, 2);
    // The length is the last four header bytes: offset 2 in the 6-byte TCP header, offset 4 in the
    // 8-byte pipe header. Both fields are in the machine's byte order.
    std::memcpy(&nLength, header + m_f.nHeader - 4, 4);
    const bool isData = wType == m_f.wFirst + 4 || wType == m_f.wFirst + 5;
    // Checked before data is sized or read, so a bad length cannot cause a large allocation. The
    // maximum and nExpect apply to data packets alone.
    if (wType < m_f.wFirst || wType > m_f.wFirst + 5 || nLength < 0 ||
        (isData && (nLength > GetMaxMessage() || (nExpect >= 0 && nLength != nExpect)))) {
        SetError(m_f.errMalformed);
        return m_nLastError;
    }
    // The length may count bytes of later packets: 10000 means 4096 bytes here, while 1808 means
    // all 1808 are in this packet.
    size_t n = static_cast<size_t>(std::min(nLength, kPacketData));
    if (m_f.bMessages) {
        if (data.size() != n) {
            SetError(m_f.errMalformed);
            return m_nLastError;
        }
    } else {
        data.resize(n);
        if (n && !ReadExact(data.data(), n, NowMs() + m_dwTimeout + 1000)) return m_nLastError;
    }
    // A goodbye is returned as an error code, so that callers stop waiting instead of handling it
    // as a packet.
    if (wType == m_f.wFirst + 2) {   // goodbye
        SetError(m_f.errGoodbye);
        return m_nLastError;
    }
    if (wType == m_f.wFirst + 1) {   // introduction
        GUID g{};
        DWORD idFlags = 0;
        CString name;
        // The low 24 bits are the id and the top 8 the flags: 0x12ABCDEF gives 0xABCDEF and
        // 0x12000000. If Read fails, the earlier server data stays.
        if (ComIdentity::Read(data.data(), int(data.size()), m_f.nNameBytes, g, idFlags, name)) {
            m_serverGuid = g;
            m_nServerId = static_cast<int>(idFlags & 0x00FFFFFFu);
            m_nServerFlags = static_cast<int>(idFlags & 0xFF000000u);
            m_strServerName = name;
        }
    }
    return 0;
}

BOOL CTFramedClient::RecvMessage(int nTimeout, std::vector<BYTE>& out) {
    out.clear();
    WORD type = 0;
    int length = 0;
    std::vector<BYTE> data;
    if (RecvPacket(nTimeout, type, length, data) != 0) return FALSE;
    const WORD tEmpty = m_f.wFirst, tIntro = m_f.wFirst + 1, tData = m_f.wFirst + 4, tReply = m_f.wFirst + 5;
    if (type == tIntro) return FALSE;
    if (type == tEmpty) return TRUE;
    if (type != tData && type != tReply) {
        SetError(m_f.errMalformed);
        return FALSE;
    }
    if (length > GetMaxMessage()) {
        SetError(m_f.errMalformed);
        return FALSE;
    }
    // Kept apart because each later packet overwrites length. A message of 10000 bytes arrives
    // with lengths 10000, 5904 and 1808, carrying 4096, 4096 and 1808 bytes.
    const size_t total = static_cast<size_t>(length);
    out.reserve(total);
    out.insert(out.end(), data.begin(), data.end());
    if (m_pProgress) {
        m_pProgress->SetTotal(length);
        m_pProgress->Advance(int(data.size()));
    }
    // A time-out of 0 holds for the first packet only. Once a message has begun, its remaining
    // packets get the client's time-out.
    int next = nTimeout == 0 ? -1 : nTimeout;
    while (out.size() < total) {
        if (RecvPacket(next, type, length, data, int(total - out.size())) != 0) {
            if (m_nLastError == m_f.errTimeout) SetError(m_f.errMalformed);   // message cut off
            return FALSE;
        }
        if ((type != tData && type != tReply) || static_cast<size_t>(length) != total - out.size()) {
            SetError(m_f.errMalformed);
            return FALSE;
        }
        out.insert(out.end(), data.begin(), data.end());
        if (m_pProgress) m_pProgress->Advance(int(data.size()));
    }
    // The ack goes out after the last packet and before unpacking, so it confirms receipt, not
    // that the content could be unpacked.
    if (!SendPacket(m_f.wFirst + 3, 0, nullptr, 0)) return FALSE;
    if (m_bCompress) {
        CTMemUnzip unzip(out.data(), int(out.size()));
        if (!out.empty() && !unzip.GetData()) {
            SetError(m_f.errMalformed);
            return FALSE;
        }
        out.assign(unzip.GetData(), unzip.GetData() + unzip.GetLength());
    }
    return TRUE;
}

BOOL CTFramedClient::SendPacket(WORD wType, int nLength, const BYTE* pData, int nData) {
    if (m_fd < 0) {
        SetError(m_f.errClosed);
        return FALSE;
    }
    // Header and data go into one buffer because on a pipe a packet must be one socket message.
    // The zero fill also sets the pipe header's reserved field. nLength is what remains of the
    // message, nData what this packet holds.
    std::vector<BYTE> buf(static_cast<size_t>(m_f.nHeader + nData), 0);
    std::memcpy(buf.data(), &wType, 2);
    std::memcpy(buf.data() + m_f.nHeader - 4, &nLength, 4);
    if (nData) std::memcpy(buf.data() + m_f.nHeader, pData, static_cast<size_t>(nData));
    size_t sent = 0;
    long long deadline = NowMs() + m_dwTimeout;
    while (sent < buf.size()) {
        // A stream socket may take part of the buffer, hence the loop. MSG_NOSIGNAL turns a broken
        // connection into an EPIPE error instead of a signal that would end the process.
        ssize_t r = send(m_fd, buf.data() + sent, buf.size() - sent, MSG_NOSIGNAL);
        if (r < 0 && (errno == EINTR || errno == EAGAIN)) {
            if (NowMs() > deadline) {
                SetError(m_f.errIoBase + ETIMEDOUT);
                return FALSE;
            }
            WaitFd(m_fd, POLLOUT, 10);
            continue;
        }
        if (r < 0) {
            SetError(m_f.errIoBase + int(errno));
            return FALSE;
        }
        sent += static_cast<size_t>(r);
    }
    return TRUE;
}

BOOL CTFramedClient::Request(const void* pData, int& nLength, BYTE** ppReply, int nTimeout) {
    if (ppReply) *ppReply = nullptr;
    // Held until the reply is complete, so neither another request nor the receive thread can take
    // packets of this exchange.
    std::unique_lock<std::timed_mutex> g(m_lock);
    m_nLastError = 0;
    if (!m_bConnected) {
        SetError(m_f.errClosed);
        return FALSE;
    }
    // Drain what is waiting.
    for (;;) {
        WORD type;
        int length;
        std::vector<BYTE> data;
        // Waiting packets are read and dropped, so that an old one is not taken for this request's
        // ack or reply. errTimeout means nothing is left and is the normal way out; other errors
        // end the request.
        int r = RecvPacket(0, type, length, data);
        if (r == m_f.errTimeout) break;
        if (r != 0) return FALSE;
    }
    // Clears the time-out code that the drain loop leaves behind.
    m_nLastError = 0;
    if (nLength > 0 && pData) {
        const BYTE* p = static_cast<const BYTE*>(pData);
        int n = nLength;
        CTMemZip zip(m_bCompress ? pData : nullptr, m_bCompress ? nLength : 0);
        // The packed form is sent only when it is smaller; otherwise the original bytes go out.
        if (m_bCompress && zip.GetData() && zip.GetLength() < nLength) {
            p = zip.GetData();
            n = zip.GetLength();
        }
        if (m_pProgress) m_pProgress->SetTotal(n);
        WORD type = ppReply ? m_f.wFirst + 5 : m_f.wFirst + 4;
        for (int off = 0; off < n; off += kPacketData) {
            int chunk = std::min(n - off, kPacketData);
            // The length field counts down: for n = 10000 the packets carry 10000, 5904 and 1808.
            if (!SendPacket(type, n - off, p + off, chunk)) return FALSE;
            if (m_pProgress) m_pProgress->Advance(chunk);
        }
        WORD ack = 0;
        int length = 0;
        std::vector<BYTE> data;
        if (RecvPacket(-1, ack, length, data) != 0 || ack != m_f.wFirst + 3) {
            // Goodbye and closed are kept, since they tell that the connection has ended; other
            // failures, including a packet of the wrong type, become errNoAck.
            if (m_nLastError != m_f.errGoodbye && m_nLastError != m_f.errClosed) SetError(m_f.errNoAck);
            return FALSE;
        }
    } else if (!SendPacket(m_f.wFirst, 0, nullptr, 0)) {
        return FALSE;
    }
    // From here a failure leaves the caller with length 0; earlier failures leave nLength as
    // passed in.
    nLength = 0;
    if (!ppReply) return TRUE;
    std::vector<BYTE> reply;
    if (!RecvMessage(nTimeout, reply)) return FALSE;
    *ppReply = new BYTE[reply.size() + 1];
    // The buffer has one byte more than the reply, set to zero and not counted in nLength, so text
    // can be read as a C string. The caller frees it with delete[].
    if (!reply.empty()) std::memcpy(*ppReply, reply.data(), reply.size());
    (*ppReply)[reply.size()] = 0;
    nLength = static_cast<int>(reply.size());
    return TRUE;
}

BOOL CTFramedClient::Introduce(const GUID* pGuid, DWORD dwFlags, LPCTSTR pszName, BOOL bAnonymous) {
    // 20 bytes for GUID and flags plus the name field: 277 bytes for TCP, 280 for a pipe, so the
    // introduction fits one packet.
    std::vector<BYTE> intro(static_cast<size_t>(20 + m_f.nNameBytes));
    if (pszName && *pszName) {
        ComIdentity::Write(intro.data(), m_f.nNameBytes, pGuid ? *pGuid : GUID{}, dwFlags, pszName);
    } else {
        // Without a given name the low 24 bits carry the calling thread's id and only the top 8
        // bits of dwFlags are used; with a name, dwFlags goes to Write unchanged.
        DWORD idFlags = (GetCurrentThreadId() & 0x00FFFFFFu) | (dwFlags & 0xFF000000u);
        GUID g = bAnonymous ? GUID{} : ComIdentity::LocalGuid();
        CString user = bAnonymous ? CString() : ComIdentity::UserName();
        ComIdentity::Write(intro.data(), m_f.nNameBytes, g, idFlags, user);
    }
    if (!SendPacket(m_f.wFirst + 1, int(intro.size()), intro.data(), int(intro.size()))) return FALSE;
    WORD type = 0;
    int length = 0;
    std::vector<BYTE> data;
    if (RecvPacket(-1, type, length, data) != 0) return FALSE;
    if (type != m_f.wFirst + 1) {
        SetError(m_f.errIntro);
        return FALSE;
    }
    // Must be reset before the thread starts: the Close at the beginning of Connect has set
    // m_bStop, and the new thread would end at once.
    m_bStop = false;
    m_bStarted = false;
    try {
        m_thread = std::thread(&CTFramedClient::ReceiveThread, this);
    } catch (const std::exception&) {
        Close();
        SetError(m_f.errThread);
        return FALSE;
    }
    std::unique_lock<std::mutex> g(m_startLock);
    if (!m_startCv.wait_for(g, std::chrono::milliseconds(kThreadStartMs), [&] { return m_bStarted; })) {
        // Close joins the thread, which needs m_startLock to set m_bStarted; holding the lock here
        // would deadlock.
        g.unlock();
        Close();
        SetError(m_f.errThread);
        return FALSE;
    }
    // Set last: until then the thread just sleeps in 10 ms steps and leaves the socket alone.
    m_bConnected = true;
    return TRUE;
}

void CTFramedClient::ReceiveThread() {
    {
        std::lock_guard<std::mutex> g(m_startLock);
        m_bStarted = true;
    }
    m_startCv.notify_all();
    while (!m_bStop) {
        if (!m_bConnected) {
            Sleep(10);
            continue;
        }
        // Waits without m_lock, so that requests can get in. An error falls through to
        // RecvMessage, which turns it into a code.
        if (WaitFd(m_fd, POLLIN, 10) == 0) continue;
        std::unique_lock<std::timed_mutex> g(m_lock, std::defer_lock);
        // Tries for 4 to 19 ms at a time and looks at the stop flag in between. If a request has
        // meanwhile taken the packet, RecvMessage(0) ends with a time-out, which is not a closing
        // code, and the loop goes on.
        while (!m_bStop && !g.try_lock_for(std::chrono::milliseconds((GetTickCount() % 16) + 4))) {
        }
        if (m_bStop) break;
        // The last error stays what the last request left.
        int saved = m_nLastError;
        std::vector<BYTE> msg;
        BOOL got = RecvMessage(0, msg);
        int err = m_nLastError;
        m_nLastError = saved;
        // Released before the callbacks, so that OnReceive can call Request; the mutex is not
        // recursive.
        g.unlock();
        if (got) {
            OnReceive(msg.data(), int(msg.size()));
        } else if (IsClosing(err)) {
            OnClosed();
            // On this thread Close sets the flags and shuts the socket down but returns before
            // freeing the descriptor. A later Close from another thread joins this one and does
            // that.
            Close();
            return;
        }
    }
}

void CTFramedClient::Close() {
    m_bStop = true;
    m_bConnected = false;
    // Wakes a poll or recv in progress but keeps the descriptor number valid for the thread still
    // using it.
    if (m_fd >= 0) shutdown(m_fd, SHUT_RDWR);
    if (m_thread.joinable()) {
        if (m_thread.get_id() == std::this_thread::get_id()) return;   // the thread ends by itself
        // The thread looks at the stop flag every 10 ms; the socket is shut
        // down, so no read keeps it longer than that.
        (void)kCloseWaitMs;
        m_thread.join();
    }
    // Waits for a running request to leave before the number is freed, as the system could give it
    // to another file. Setting m_fd to -1 makes a repeated Close harmless.
    std::lock_guard<std::timed_mutex> g(m_lock);
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

void CTFramedClient::Shutdown() {
    if (m_bConnected) {
        std::unique_lock<std::timed_mutex> g(m_lock, std::defer_lock);
        // The goodbye is a courtesy: if a request holds the lock for more than a second, it is
        // skipped and Close breaks the connection.
        if (g.try_lock_for(std::chrono::milliseconds(1000))) SendPacket(m_f.wFirst + 2, 0, nullptr, 0);
    }
    Close();
}

// ---------------------------------------------------------------------------
// TCP

const CTFraming CTIPClient::kFraming = {
    6, 15937, 257,
    ErrGoodbye, ErrIntro, ErrNoAck, ErrMalformed, ErrSocket, ErrTimeout, ErrThread, ErrSendBase,
    {ErrGoodbye, ErrMalformed, ErrSocket},
    false,
};

CTIPClient::CTIPClient(LPCTSTR pszAddress, LPCTSTR pszPort, DWORD dwTimeout, BOOL bCompress, const GUID* pClientGuid,
                       DWORD dwFlags, LPCTSTR pszClientName, BOOL bAnonymous)
    : CTFramedClient(kFraming, dwTimeout, bCompress), m_bAnonymous(bAnonymous) {
    // A failed connect is not thrown; the caller finds out through IsConnected and GetLastError.
    if (pszAddress && *pszAddress && pszPort && *pszPort)
        Connect(pszAddress, pszPort, pClientGuid, dwFlags, pszClientName);
}

CTIPClient::~CTIPClient() { Shutdown(); }

BOOL CTIPClient::Connect(LPCTSTR pszAddress, LPCTSTR pszPort, const GUID* pClientGuid, DWORD dwFlags,
                         LPCTSTR pszClientName) {
    Close();
    m_nLastError = 0;
    m_strError.Empty();
    // An empty address or port keeps the previous one, so Connect can be repeated with nulls.
    if (pszAddress && *pszAddress) m_strAddress = pszAddress;
    if (pszPort && *pszPort) m_strPort = pszPort;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* res = nullptr;
    if (getaddrinfo(m_strAddress, m_strPort, &hints, &res) != 0 || !res) {
        SetError(ErrResolve);
        return FALSE;
    }
    // The first address found is the one tried. The socket starts non-blocking so that
    // m_dwTimeout, not the system, limits the connect.
    int fd = socket(res->ai_family, res->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, res->ai_protocol);
    if (fd < 0) {
        freeaddrinfo(res);
        SetError(ErrConnect);
        return FALSE;
    }
    int r = ::connect(fd, res->ai_addr, res->ai_addrlen);
    freeaddrinfo(res);
    if (r != 0 && errno == EINPROGRESS) {
        int err = 0;
        socklen_t len = sizeof err;
        // A failed connect also makes the socket writable, so SO_ERROR has to tell success from
        // failure.
        if (WaitFd(fd, POLLOUT, m_dwTimeout) > 0 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0)
            r = 0;
    }
    if (r != 0) {
        ::close(fd);
        SetError(ErrConnect);
        return FALSE;
    }
    // Back to blocking mode, so a send waits in the system when the buffer is full; reads are
    // preceded by WaitFd.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    int one = 1;
    // Sends small packets such as acks at once instead of holding them back to join them with
    // later data.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    m_fd = fd;
    if (!Introduce(pClientGuid, dwFlags, pszClientName, m_bAnonymous)) {
        int err = m_nLastError;
        Close();
        m_nLastError = err;
        return FALSE;
    }
    return TRUE;
}
