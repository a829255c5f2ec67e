/*
 * Exchanges framed messages with a server as HTTP request bodies over one reused libcurl handle.
 * Connect sends the introduction, keeps the server's identity and starts a poll thread; from then
 * on Request and that thread take turns on m_lock, which has to be held around Send because a curl
 * handle must not be used by two threads at once. Polling is how data the server sends unasked
 * reaches OnReceive, and a goodbye in answer to a poll leads to OnClosed. Close ends the thread
 * before it frees the handle, and Connect begins with it, so one object can connect repeatedly.
 */
#include "common/comhttp.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "common/comclient.h"
#include "common/tzip.h"
#include "winapi.h"

namespace {

constexpr DWORD kThreadStartMs = 20000;
constexpr size_t kMaxHeaders = 64 * 1024;

// Guards the CA path and both timeouts, which all clients share. Send copies them at its start, so
// a change takes effect with the next message, not the running one.
std::mutex g_settingsLock;
std::string g_caFile;
long g_connectMs = 20000;
long g_totalMs = 90000;
std::atomic<int> g_maxAnswer{256 * 1024 * 1024};

// curl_global_init has to run before any handle is made and may not be thread-safe, so clients
// connecting at the same time wait here for the first one.
void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Sink {
    std::vector<BYTE>* out;
    size_t limit;
    bool tooLarge = false;
};

// Returning less than was offered makes curl_easy_perform fail with CURLE_WRITE_ERROR, which Send
// reports as ErrCurlBase + 23. An answer of exactly the limit still passes.
size_t WriteBody(char* p, size_t size, size_t n, void* user) {
    Sink* s = static_cast<Sink*>(user);
    size_t bytes = size * n;
    if (s->out->size() + bytes > s->limit) {
        s->tooLarge = true;
        return 0;   // ends the transfer
    }
    s->out->insert(s->out->end(), p, p + bytes);
    return bytes;
}

size_t WriteHeaders(char* p, size_t size, size_t n, void* user) {
    auto* h = static_cast<std::vector<BYTE>*>(user);
    size_t bytes = size * n;
    // A header line that no longer fits is dropped, but its full size is still returned, so long
    // headers do not end the transfer.
    if (h->size() + bytes <= kMaxHeaders) h->insert(h->end(), p, p + bytes);
    return bytes;
}

// Tells a protocol message from other content, such as an HTML error page: the type must be in
// range and the total at offset 4 must equal the whole answer, header included.
bool IsMessage(const std::vector<BYTE>& a) {
    if (a.size() < static_cast<size_t>(CTHttpClient::kHeader)) return false;
    WORD type = static_cast<WORD>(a[0] | (a[1] << 8));
    if (type < 15579 || type > 15585) return false;
    int total = 0;
    std::memcpy(&total, a.data() + 4, 4);
    return total >= 0 && static_cast<size_t>(total) == a.size();
}

}  // namespace

void CTHttpClient::SetCaFile(LPCTSTR pszPath) {
    std::lock_guard<std::mutex> g(g_settingsLock);
    g_caFile = pszPath ? pszPath : "";
}

void CTHttpClient::SetTimeouts(DWORD dwConnectMs, DWORD dwTotalMs) {
    std::lock_guard<std::mutex> g(g_settingsLock);
    g_connectMs = static_cast<long>(dwConnectMs);
    g_totalMs = static_cast<long>(dwTotalMs);
}

// The limit never goes below kHeader, so a message without payload can still arrive.
void CTHttpClient::SetMaxAnswer(int nBytes) { g_maxAnswer = std::max(kHeader, nBytes); }

// Connects at once; a failure shows only in m_bConnected and m_nLastError. The session GUID is
// drawn here once, so it stays the same when Connect is called again.
CTHttpClient::CTHttpClient(LPCTSTR pszSite, int nPollMs, DWORD dwFlags, BOOL bAnonymous)
    : m_strSite(pszSite ? pszSite : ""), m_nPollMs(nPollMs), m_bAnonymous(bAnonymous) {
    CoCreateGuid(&m_sessionGuid);
    Connect(dwFlags);
}

CTHttpClient::~CTHttpClient() { Shutdown(); }

void CTHttpClient::Shutdown() {
    {
        // The goodbye is given up if a running request holds the lock for more than 2 seconds. The
        // guard must be gone before Close, which takes the same non-recursive mutex.
        std::unique_lock<std::timed_mutex> g(m_lock, std::defer_lock);
        if (m_bConnected && g.try_lock_for(std::chrono::milliseconds(2000)))
            Send(MsgGoodbye, nullptr, 0, false, nullptr, nullptr);
    }
    Close();
}

std::vector<BYTE> CTHttpClient::BuildMessage(int nType, const BYTE* pPayload, int nLength) const {
    const BYTE* p = pPayload;
    int n = pPayload ? std::max(nLength, 0) : 0;
    // Payloads under 11 bytes go unpacked, as do those for which zip yields no data. p may point
    // into zip, so zip must live until the copy below, and the total counts the packed size.
    CTMemZip zip(n >= 11 ? p : nullptr, n >= 11 ? n : 0);
    if (n >= 11 && zip.GetData()) {
        p = zip.GetData();
        n = zip.GetLength();
    }
    std::vector<BYTE> msg(static_cast<size_t>(kHeader + n));
    int total = kHeader + n;
    std::memcpy(msg.data(), &nType, 4);
    std::memcpy(msg.data() + 4, &total, 4);
    std::memcpy(msg.data() + 8, &m_sessionGuid, 16);
    if (n) std::memcpy(msg.data() + kHeader, p, static_cast<size_t>(n));
    return msg;
}

// The caller holds m_lock. With bReply, TRUE means that a well-formed message came back and
// unpacked.
BOOL CTHttpClient::Send(int nType, const BYTE* pPayload, int nLength, bool bReply, std::vector<BYTE>* pReply,
                        int* pReplyType) {
    if (pReply) pReply->clear();
    if (pReplyType) *pReplyType = 0;
    m_nCurlError = 0;
    CURL* curl = static_cast<CURL*>(m_curl);
    if (!curl) {
        m_nLastError = ErrRequestOpen;
        return FALSE;
    }
    std::vector<BYTE> body = BuildMessage(nType, pPayload, nLength);
    std::vector<BYTE> answer;
    std::vector<BYTE> headers;
    Sink sink{&answer, static_cast<size_t>(g_maxAnswer.load())};
    std::string ca;
    long connectMs, totalMs;
    {
        std::lock_guard<std::mutex> g(g_settingsLock);
        ca = g_caFile;
        connectMs = g_connectMs;
        totalMs = g_totalMs;
    }
    // Clears the options but keeps open connections for reuse, so each option has to be set again
    // for every message.
    curl_easy_reset(curl);
    curl_slist* hdr = nullptr;
    hdr = curl_slist_append(hdr, "Content-Type: application/octet-stream");
    // An empty Expect header stops libcurl from asking for "100 Continue" and waiting for it
    // before larger bodies.
    hdr = curl_slist_append(hdr, "Expect:");
    curl_easy_setopt(curl, CURLOPT_URL, m_strUrl.GetString());
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, m_strVerb.GetString());
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    // libcurl keeps only the pointer, so body must outlive curl_easy_perform.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, reinterpret_cast<const char*>(body.data()));
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, hdr);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, WriteHeaders);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &headers);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "HttpSendRequestEx");
    // Keeps libcurl from using signals for timeouts, which would be unsafe in a process with
    // several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, connectMs);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, totalMs);
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!ca.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, ca.c_str());
    if (m_pProgress) m_pProgress->SetTotal(static_cast<int>(body.size()));
    CURLcode rc = curl_easy_perform(curl);
    curl_slist_free_all(hdr);
    m_headers = std::move(headers);
    if (rc != CURLE_OK) {
        m_nCurlError = static_cast<int>(rc);
        m_nLastError = ErrCurlBase + static_cast<int>(rc);
        return FALSE;
    }
    if (m_pProgress) m_pProgress->Advance(static_cast<int>(body.size()));
    if (bReply) {
        if (IsMessage(answer)) {
            int type = 0;
            std::memcpy(&type, answer.data(), 4);
            CTMemUnzip unzip(answer.data() + kHeader, static_cast<int>(answer.size()) - kHeader);
            // A message of just the header has no payload to unpack, so missing data is an error
            // only when bytes follow the header.
            if (answer.size() > static_cast<size_t>(kHeader) && !unzip.GetData()) {
                m_nLastError = ErrCurlBase;   // a payload that does not unpack
                return FALSE;
            }
            if (pReplyType) *pReplyType = type;
            if (pReply) pReply->assign(unzip.GetData(), unzip.GetData() + unzip.GetLength());
            return TRUE;
        }
        // Anything else is handed back as text, cut to 2047 bytes, with type MsgError. Request
        // passes this text on to its caller although the result is FALSE.
        std::string text(answer.begin(), answer.begin() + long(std::min<size_t>(answer.size(), 2047)));
        CString err;
        err.Format("Error in communication with Server\n'%s'", text.c_str());
        if (pReplyType) *pReplyType = MsgError;
        if (pReply) pReply->assign(err.GetString(), err.GetString() + err.GetLength());
        return FALSE;
    }
    if (answer.size() > 100) {
        // IIS answers 404.13 when a request body exceeds its configured limit. The 6 leaves out
        // the terminating zero.
        static const char kTooLarge[] = "404.13";
        if (std::search(answer.begin(), answer.end(), kTooLarge, kTooLarge + 6) != answer.end()) {
            m_nLastError = ErrTooLarge;
            return FALSE;
        }
    }
    return TRUE;
}

BOOL CTHttpClient::Connect(DWORD dwFlags) {
    if (m_bConnected) {
        {
            std::lock_guard<std::timed_mutex> g(m_lock);
            Send(MsgGoodbye, nullptr, 0, false, nullptr, nullptr);
        }
    }
    Close();   // also joins a poll thread that ended by itself
    m_bStop = false;
    m_nLastError = 0;
    CString lower = m_strSite;
    lower.MakeLower();
    bool https = lower.Left(8) == "https://";
    if (!https && lower.Left(7) != "http://") {
        m_nLastError = ErrUnreachable;
        return FALSE;
    }
    m_bSecure = https ? 1 : 0;
    m_strUrl = m_strSite + "?PostMessage";
    GlobalInit();
    {
        std::lock_guard<std::timed_mutex> g(m_lock);
        if (!m_curl) m_curl = curl_easy_init();
    }
    if (!m_curl) {
        m_nLastError = ErrSession;
        return FALSE;
    }
    // 20 bytes of GUID and flags plus 260 for the name; the size must match the 260 passed to
    // Write.
    BYTE intro[280];
    // The low 24 bits carry the thread id, the high 8 the caller's flags: thread 0x01234567 with
    // flags 0x80000001 gives 0x80234567.
    DWORD idFlags = (GetCurrentThreadId() & 0x00FFFFFFu) | (dwFlags & 0xFF000000u);
    ComIdentity::Write(intro, 260, m_bAnonymous ? GUID{} : ComIdentity::LocalGuid(), idFlags,
                       m_bAnonymous ? "" : ComIdentity::UserName().GetString());
    std::vector<BYTE> reply;
    int type = 0;
    BOOL ok;
    {
        std::lock_guard<std::timed_mutex> g(m_lock);
        ok = Send(MsgIntro, intro, sizeof intro, true, &reply, &type);
    }
    if (!ok) {
        int err = m_nLastError;
        // A refused connection or unknown host is reported like a bad URL scheme; other curl
        // failures keep their ErrCurlBase code.
        if (m_nCurlError == CURLE_COULDNT_CONNECT || m_nCurlError == CURLE_COULDNT_RESOLVE_HOST)
            err = ErrUnreachable;
        Close();
        m_nLastError = err;
        return FALSE;
    }
    if (type != MsgIntro) {
        Close();
        m_nLastError = ErrIntro;
        return FALSE;
    }
    GUID g{};
    DWORD serverFlags = 0;
    CString name;
    if (ComIdentity::Read(reply.data(), int(reply.size()), 260, g, serverFlags, name)) {
        m_serverGuid = g;
        m_nServerId = static_cast<int>(serverFlags & 0x00FFFFFFu);
        m_nServerFlags = static_cast<int>(serverFlags & 0xFF000000u);
        m_strServerName = name;
    }
    m_bStop = false;
    // Cleared before the thread exists, so the wait below cannot be satisfied by an earlier run.
    m_bStarted = false;
    try {
        m_thread = std::thread(&CTHttpClient::PollThread, this);
    } catch (const std::exception&) {
        Close();
        m_nLastError = ErrPollThread;
        return FALSE;
    }
    std::unique_lock<std::mutex> lk(m_startLock);
    if (!m_startCv.wait_for(lk, std::chrono::milliseconds(kThreadStartMs), [&] { return m_bStarted; })) {
        // Close joins the thread, which needs m_startLock to report its start; keeping the lock
        // here could block both for good.
        lk.unlock();
        Close();
        m_nLastError = ErrPollThread;
        return FALSE;
    }
    // Set last: until then the poll thread only sleeps, so no poll goes out before Connect has
    // succeeded.
    m_bConnected = true;
    return TRUE;
}

BOOL CTHttpClient::Request(const void* pData, int& nLength, BYTE** ppReply) {
    if (ppReply) *ppReply = nullptr;
    std::unique_lock<std::timed_mutex> g(m_lock);
    m_nLastError = 0;
    std::vector<BYTE> reply;
    int type = 0;
    BOOL ok = Send(ppReply ? MsgDataReply : MsgData, static_cast<const BYTE*>(pData), pData ? nLength : 0,
                   ppReply != nullptr, &reply, &type);
    nLength = 0;
    // The buffer gets one zero byte more than nLength counts, so a text reply can be read as a
    // string.
    if (ppReply && !reply.empty()) {
        *ppReply = new BYTE[reply.size() + 1];
        std::memcpy(*ppReply, reply.data(), reply.size());
        (*ppReply)[reply.size()] = 0;
        nLength = static_cast<int>(reply.size());
    }
    return ok;
}

void CTHttpClient::PollThread() {
    {
        std::lock_guard<std::mutex> g(m_startLock);
        m_bStarted = true;
    }
    m_startCv.notify_all();
    ULONGLONG last = GetTickCount64();
    while (!m_bStop) {
        Sleep(10);
        if (m_bStop || !m_bConnected) continue;
        if (GetTickCount64() - last <= static_cast<ULONGLONG>(std::max(m_nPollMs, 0))) continue;
        // A request in progress makes the thread skip this round and try again about 10 ms later,
        // instead of queuing behind it.
        std::unique_lock<std::timed_mutex> g(m_lock, std::try_to_lock);
        if (!g.owns_lock()) continue;
        std::vector<BYTE> reply;
        int type = 0;
        BOOL ok = Send(MsgPoll, nullptr, 0, true, &reply, &type);
        // Released before the callbacks, so that OnReceive can call Request on this thread without
        // blocking on its own lock.
        g.unlock();
        last = GetTickCount64();
        if (!ok) continue;
        if (type == MsgGoodbye) {
            OnClosed();
            Close();
            return;
        }
        if (type == MsgData) OnReceive(reply.data(), static_cast<int>(reply.size()));
    }
}

// Must be called without m_lock. The join comes first because a running poll still uses the
// handle; the lock then waits for a running Request.
void CTHttpClient::Close() {
    m_bStop = true;
    m_bConnected = false;
    if (m_thread.joinable()) {
        // A thread cannot join itself, so after a server goodbye only the flags change; the handle
        // and the thread object wait for the next Close from another thread, as in Shutdown or
        // Connect.
        if (m_thread.get_id() == std::this_thread::get_id()) return;   // the poll thread ends by itself
        m_thread.join();
    }
    std::lock_guard<std::timed_mutex> g(m_lock);
    if (m_curl) {
        curl_easy_cleanup(static_cast<CURL*>(m_curl));
        m_curl = nullptr;
    }
}
