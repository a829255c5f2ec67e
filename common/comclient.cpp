/*
 * Exchanges request and reply messages with a server over TCP, HTTP or a named pipe, whichever the
 * configuration text selects in Connect. Request is the way in: it passes ordinary messages to
 * Transfer and, when chunking is agreed with the server, sends large ones and files through
 * SendChunked and collects an announced large reply through ReceiveChunked. At most one of the
 * three transport pointers is set, and the methods choose their transport by testing them. Small
 * adapter classes hand pushed messages and the loss of the connection back to the owning client.
 * Progress percentages and the identity block of GUID, flags and name are handled here as well.
 */
#include "common/comclient.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/comhttp.h"
#include "common/compipe.h"
#include "common/comtcp.h"
#include "common/tguid.h"
#include "common/tregvalue.h"
#include "common/ttempfile.h"
#include "winapi.h"

// ---------------------------------------------------------------------------
// Progress

void CTProgress::SetTotal(int nTotal) {
    m_nTotal = nTotal;
    m_nDone = 0;
    m_nPercent = 0;
    if (m_fnShow) m_fnShow(0);
}

// The callback runs only when the whole percentage rises, so many small steps cause at most 100
// calls after the initial 0. A total of zero or less, or more bytes than announced, counts as 100.
void CTProgress::Advance(int nBytes) {
    m_nDone += nBytes;
    // The product is formed in 64 bits, as 100 times a count above about 21 million does not fit
    // an int. For example, 65536 of 200000 bytes gives 32.
    int pct = m_nTotal <= 0 || m_nDone > m_nTotal ? 100 : static_cast<int>(static_cast<long long>(m_nDone) * 100 / m_nTotal);
    if (pct > m_nPercent) {
        m_nPercent = pct;
        if (m_fnShow) m_fnShow(pct);
    }
}

// Only position 0 has an effect: it restarts the count with a total of 100. Other positions are
// ignored.
void CTProgress::SetPos(int nPos) {
    if (nPos == 0) {
        m_nTotal = 100;
        m_nDone = 0;
        m_nPercent = 0;
        if (m_fnShow) m_fnShow(0);
    }
}

// ---------------------------------------------------------------------------
// Identity

namespace ComIdentity {

// The GUID is made on first use and stored under the current user's key, so later calls return the
// same one.
GUID LocalGuid() {
    static const char kKey[] = "Software\\Qentara\\Linkwell";
    CTRegValue value(HKEY_CURRENT_USER, kKey, "LocalGuid", "");
    CTGuid guid;
    if (value.m_strValue.IsEmpty()) {
        CoCreateGuid(&guid);
        value.SetString(guid.ToString());
        value.Write();
    } else {
        guid.FromString(value.m_strValue.GetString());
    }
    return guid;
}

// The name belongs to the effective user, not the real one. getpwuid_r fills the local buffer
// instead of shared static storage; a user without an entry gives an empty string.
CString UserName() {
    passwd pw{};
    passwd* result = nullptr;
    std::vector<char> buf(16384);
    if (getpwuid_r(geteuid(), &pw, buf.data(), buf.size(), &result) == 0 && result && result->pw_name)
        return CString(result->pw_name);
    return CString();
}

// The block is 16 bytes of GUID, 4 of flags and a zero-padded name field, so pOut must hold 20 +
// nNameBytes bytes. nNameBytes must be at least 1, because one byte is kept for the closing zero:
// a field of 32 holds at most 31 characters. A null name leaves the field zero.
void Write(BYTE* pOut, int nNameBytes, const GUID& guid, DWORD dwIdFlags, LPCTSTR pszName) {
    std::memset(pOut, 0, static_cast<size_t>(20 + nNameBytes));
    std::memcpy(pOut, &guid, 16);
    std::memcpy(pOut + 16, &dwIdFlags, 4);
    size_t n = pszName ? std::min<size_t>(std::strlen(pszName), static_cast<size_t>(nNameBytes - 1)) : 0;
    if (n) std::memcpy(pOut + 20, pszName, n);
}

// Reads the layout that Write makes, but also accepts a block cut short within the name: the name
// ends at the first zero, the end of the field or the end of the data, whichever comes first.
// Below 20 bytes the outputs stay untouched.
BOOL Read(const BYTE* p, int nLength, int nNameBytes, GUID& guid, DWORD& dwIdFlags, CString& strName) {
    if (!p || nLength < 20) return FALSE;
    std::memcpy(&guid, p, 16);
    std::memcpy(&dwIdFlags, p + 16, 4);
    int room = std::min(nLength - 20, nNameBytes);
    const BYTE* name = p + 20;
    int n = 0;
    while (n < room && name[n]) ++n;
    strName = CString(reinterpret_cast<const char*>(name), n);
    return TRUE;
}

}  // namespace ComIdentity

// ---------------------------------------------------------------------------
// Adapters: the transports tell their owner about pushed messages and loss.

namespace {

class CIntIPClient : public CTIPClient {
public:
    CIntIPClient(CTComClient* pOwner, DWORD dwTimeout, BOOL bCompress, BOOL bAnonymous)
        : CTIPClient(nullptr, nullptr, dwTimeout, bCompress, nullptr, 0, nullptr, bAnonymous), m_pOwner(pOwner) {}
    // Shutdown is called here, while the overrides still exist; once the base destructor runs,
    // virtual calls no longer reach this class. The two adapters below do the same.
    ~CIntIPClient() override { Shutdown(); }
    BOOL OnReceive(const BYTE* p, int n) override { return m_pOwner->OnReceive(p, n); }
    void OnClosed() override { m_pOwner->OnClosed(); }
    CTComClient* m_pOwner;
};

class CIntPipeClient : public CTPipeClient {
public:
    CIntPipeClient(CTComClient* pOwner, DWORD dwTimeout, BOOL bCompress, const GUID* pGuid, BOOL bAnonymous)
        : CTPipeClient(nullptr, dwTimeout, bCompress, pGuid, 0, nullptr, bAnonymous), m_pOwner(pOwner) {}
    ~CIntPipeClient() override { Shutdown(); }
    BOOL OnReceive(const BYTE* p, int n) override { return m_pOwner->OnReceive(p, n); }
    void OnClosed() override { m_pOwner->OnClosed(); }
    CTComClient* m_pOwner;
};

// Unlike the other adapters this one gets no separate Connect call; Connect of the client asks
// IsConnected straight after construction. Its OnReceive returns nothing, so the owner's answer is
// dropped.
class CIntHttpClient : public CTHttpClient {
public:
    CIntHttpClient(CTComClient* pOwner, LPCTSTR pszSite, DWORD dwFlags, BOOL bAnonymous)
        : CTHttpClient(pszSite, 1000, dwFlags, bAnonymous), m_pOwner(pOwner) {}
    ~CIntHttpClient() override { Shutdown(); }
    void OnReceive(const BYTE* p, int n) override { m_pOwner->OnReceive(p, n); }
    void OnClosed() override { m_pOwner->OnClosed(); }
    CTComClient* m_pOwner;
};

// The limit is shared by all clients in the process, and being atomic it may be changed while
// another thread receives.
std::atomic<long long> g_maxChunkedTotal{0x7FFFFFFFLL};

// The message is the 16-byte marker, a 2-byte type and n data bytes, 18 + n in all. p may be null
// when n is 0.
std::vector<BYTE> ChunkMessage(int nType, const BYTE* p, int n) {
    std::vector<BYTE> m(18 + static_cast<size_t>(n));
    std::memcpy(m.data(), &CTComClient::kChunkMarker, 16);
    short t = static_cast<short>(nType);
    std::memcpy(m.data() + 16, &t, 2);
    if (n) std::memcpy(m.data() + 18, p, static_cast<size_t>(n));
    return m;
}

// Requiring 18 bytes also guarantees that ChunkType can read the type after a positive answer.
bool StartsWithMarker(const BYTE* p, int n) {
    return p && n >= 18 && std::memcmp(p, &CTComClient::kChunkMarker, 16) == 0;
}

// The caller must have checked the length, normally with StartsWithMarker. Copying the bytes
// avoids a misaligned read.
int ChunkType(const BYTE* p) {
    short t;
    std::memcpy(&t, p + 16, 2);
    return t;
}

}  // namespace

const GUID CTComClient::kChunkMarker = {0xFCE04362, 0xA0B5, 0x41FF, {0xA3, 0x29, 0x9C, 0x3A, 0xFE, 0x84, 0x87, 0xF7}};

// A negative limit becomes 0, which lets through only a chunked reply announced as empty.
void CTComClient::SetMaxChunkedTotal(long long nBytes) { g_maxChunkedTotal = std::max(0LL, nBytes); }
long long CTComClient::GetMaxChunkedTotal() { return g_maxChunkedTotal; }

CTComClient::CTComClient(LPCTSTR pszConfig, DWORD dwTimeout, BOOL bCompress, const GUID* pClientGuid, DWORD dwFlags,
                         LPCTSTR pszClientName, BOOL bChunked, BOOL bAnonymous)
    : m_dwTimeout(dwTimeout), m_bCompress(bCompress ? 1 : 0), m_bChunked(bChunked ? 1 : 0),
      m_bAnonymous(bAnonymous ? 1 : 0) {
    // A failed connection is not reported from here; the caller finds out through IsConnected and
    // the error code.
    if (pszConfig && *pszConfig) Connect(pszConfig, pClientGuid, dwFlags, pszClientName, bChunked);
}

CTComClient::~CTComClient() { DeleteTransport(); }

// The pointers are cleared so that Connect can run again on the same object and IsConnected
// answers FALSE in between.
void CTComClient::DeleteTransport() {
    delete m_pHttp;
    delete m_pTcp;
    delete m_pPipe;
    m_pHttp = nullptr;
    m_pTcp = nullptr;
    m_pPipe = nullptr;
}

BOOL CTComClient::Connect(LPCTSTR pszConfig, const GUID* pClientGuid, DWORD dwFlags, LPCTSTR pszClientName,
                          BOOL bChunked) {
    m_nLastError = 0;
    m_nTransportError = 0;
    m_strTransportError.Empty();
    // The old transport goes before the new configuration is read, so a failed Connect leaves the
    // client disconnected and not on its former server.
    DeleteTransport();
    m_strConfig = pszConfig ? pszConfig : "";
    if (!m_config.Load(m_strConfig)) {
        m_nLastError = ErrConfig;
        return FALSE;
    }
    // Flags without a top byte get one here: 0x00000005 becomes 0x11000005 with chunking and
    // 0x10000005 without. Flags that already have a top byte are sent as given.
    if (dwFlags < 0x01000000) dwFlags += bChunked ? 0x11000000 : 0x10000000;
    m_dwClientFlags = dwFlags;
    m_bChunked = bChunked ? 1 : 0;
    int serverFlags = 0;
    switch (m_config.m_nTransport) {
    case CTComConfig::TransportTcp: {
        auto* c = new CIntIPClient(this, m_dwTimeout, m_bCompress, m_bAnonymous);
        c->Connect(m_config.m_szAddress, m_config.m_szPort, pClientGuid, dwFlags, pszClientName);
        // The error details must be copied before the object is deleted. The member pointer is set
        // only after success, so it never holds a transport that failed to connect; the other two
        // cases keep the same order.
        if (!c->IsConnected()) {
            m_nTransportError = c->GetLastError();
            m_strTransportError = c->GetErrorText();
            delete c;
            m_nLastError = ErrTcpConnect;
            return FALSE;
        }
        serverFlags = c->m_nServerFlags;
        m_pTcp = c;
        break;
    }
    case CTComConfig::TransportHttp: {
        auto* c = new CIntHttpClient(this, m_config.m_szAddress, dwFlags, m_bAnonymous);
        if (!c->IsConnected()) {
            m_nTransportError = c->GetLastError();
            delete c;
            m_nLastError = ErrHttpConnect;
            return FALSE;
        }
        serverFlags = c->m_nServerFlags;
        m_pHttp = c;
        break;
    }
    case CTComConfig::TransportPipe: {
        // Address "host" and pipe name "work" give \\host\pipe\work.
        CString path = CString("\\\\") + m_config.m_szAddress + "\\pipe\\" + m_config.m_szPipeName;
        auto* c = new CIntPipeClient(this, m_dwTimeout, m_bCompress, pClientGuid, m_bAnonymous);
        c->Connect(path, pClientGuid, dwFlags, pszClientName);
        if (!c->IsConnected()) {
            m_nTransportError = c->GetLastError();
            m_strTransportError = c->GetErrorText();
            delete c;
            m_nLastError = ErrPipeConnect;
            return FALSE;
        }
        serverFlags = c->m_nServerFlags;
        m_pPipe = c;
        break;
    }
    default:
        m_nLastError = ErrConfig;
        return FALSE;
    }
    // Chunking needs both sides: it is turned off when the server's flags lack this bit, and
    // Request then sends messages of any size whole.
    if (m_bChunked && (static_cast<DWORD>(serverFlags) & 0x10000000u) == 0) m_bChunked = FALSE;
    return TRUE;
}

// A lost connection sets the error code of its transport. With no transport at all the last error
// is left alone, so the code from a failed Connect can still be read.
BOOL CTComClient::IsConnected() {
    if (m_pTcp) {
        if (m_pTcp->IsConnected()) return TRUE;
        m_nLastError = ErrTcpNotConnected;
    } else if (m_pHttp) {
        if (m_pHttp->IsConnected()) return TRUE;
        m_nLastError = ErrHttpNotConnected;
    } else if (m_pPipe) {
        if (m_pPipe->IsConnected()) return TRUE;
        m_nLastError = ErrPipeNotConnected;
    }
    return FALSE;
}

void CTComClient::SetProgress(BOOL bAttach) {
    CTProgress* p = bAttach ? m_pProgressTarget : nullptr;
    if (m_pTcp) m_pTcp->SetProgress(p);
    if (m_pHttp) m_pHttp->SetProgress(p);
    if (m_pPipe) m_pPipe->SetProgress(p);
}

// nLength carries the request length in and the reply length out. The HTTP transport takes no
// timeout, so nTimeout has no effect there. A failure sets only the transport error, not
// m_nLastError.
BOOL CTComClient::Transfer(const void* pData, int& nLength, BYTE** ppReply, int nTimeout) {
    BOOL ok = FALSE;
    if (m_pTcp) {
        ok = m_pTcp->Request(pData, nLength, ppReply, nTimeout);
        if (!ok) m_nTransportError = m_pTcp->GetLastError();
    } else if (m_pPipe) {
        ok = m_pPipe->Request(pData, nLength, ppReply, nTimeout);
        if (!ok) m_nTransportError = m_pPipe->GetLastError();
    } else if (m_pHttp) {
        ok = m_pHttp->Request(pData, nLength, ppReply);
        if (!ok) m_nTransportError = m_pHttp->GetLastError();
    }
    return ok;
}

BOOL CTComClient::Request(const void* pData, int& nLength, BYTE** ppReply, int nTimeout) {
    if (ppReply) *ppReply = nullptr;
    m_nLastError = 0;
    if (!IsConnected()) return FALSE;
    // A length of 0 with a non-null pointer means that pData is the path of a file whose content
    // is to be sent.
    const bool isFile = nLength == 0 && pData != nullptr;
    if (m_bChunked && (isFile || nLength > kChunkLimit || (m_pHttp && nLength > kChunkLimitHttp))) {
        int nReply = 0;
        BOOL ok = SendChunked(pData, isFile ? 0 : nLength, ppReply, nReply, nTimeout);
        nLength = nReply;
        return ok;
    }
    if (!Transfer(pData, nLength, ppReply, nTimeout)) return FALSE;
    // A reply that begins with the marker is the announcement of a chunked reply, not the reply
    // itself. While m_bReceivingChunks is set, a nested Request returns such a message as it is
    // instead of starting a second collection.
    if (m_bChunked && ppReply && *ppReply && !m_bReceivingChunks && StartsWithMarker(*ppReply, nLength)) {
        // The announcement buffer is owned here from now on. *ppReply is cleared first, so a
        // failed collection does not leave the caller with a pointer to freed memory.
        BYTE* start = *ppReply;
        int nStart = nLength;
        *ppReply = nullptr;
        nLength = 0;
        m_bReceivingChunks = TRUE;
        BOOL ok = ReceiveChunked(start, nStart, ppReply, nLength, nTimeout);
        m_bReceivingChunks = FALSE;
        delete[] start;
        if (!ok) {
            m_nLastError = ErrChunkedReceive;
            return FALSE;
        }
    }
    return TRUE;
}

// Sends a ChunkStart message with the total, then the data as ChunkMore messages and one
// ChunkLast. A reply is asked for only with the last one. Length 0 means that pData is a file
// path, as in Request.
BOOL CTComClient::SendChunked(const void* pData, int nLength, BYTE** ppReply, int& nReplyLength, int nTimeout) {
    nReplyLength = 0;
    FILE* f = nullptr;
    long long total = nLength;
    if (nLength == 0) {
        f = std::fopen(static_cast<const char*>(pData), "rb");
        if (!f) return FALSE;
        // The size is taken once, before sending, because the start message must announce it.
        if (fseeko(f, 0, SEEK_END) != 0 || (total = ftello(f)) < 0 || fseeko(f, 0, SEEK_SET) != 0) {
            std::fclose(f);
            return FALSE;
        }
    }
    CTProgress progress;
    // A local counter borrows the target's callback, so the percentage covers the whole message
    // and the target's own counts stay unchanged.
    if (m_pProgressTarget) progress.m_fnShow = m_pProgressTarget->m_fnShow;
    // The progress total is an int, so larger files are clipped to its maximum; the announced
    // total keeps its 64 bits.
    progress.SetTotal(static_cast<int>(std::min<long long>(total, 0x7FFFFFFF)));
    BYTE start[10];
    std::memcpy(start, &total, 8);   // low 32 bits first
    std::vector<BYTE> msg = ChunkMessage(ChunkStart, start, 8);
    int n = int(msg.size());
    BOOL ok = Transfer(msg.data(), n, nullptr, nTimeout);
    std::vector<BYTE> chunk(kChunkBytes);
    long long done = 0;
    while (ok) {
        long long left = total - done;
        int take = static_cast<int>(std::min<long long>(left, kChunkBytes));
        const BYTE* p;
        if (f) {
            // A short read ends the transfer, for instance when the file has shrunk since it was
            // measured.
            if (take && std::fread(chunk.data(), 1, static_cast<size_t>(take), f) != static_cast<size_t>(take)) {
                ok = FALSE;
                break;
            }
            p = chunk.data();
        } else {
            p = static_cast<const BYTE*>(pData) + done;
        }
        // An exact multiple of kChunkBytes ends with a full ChunkLast and no empty one after it:
        // twice that size makes one ChunkMore and one ChunkLast. An empty file still sends a
        // single ChunkLast without data.
        bool last = left <= kChunkBytes;
        msg = ChunkMessage(last ? ChunkLast : ChunkMore, p, take);
        n = int(msg.size());
        // Transfer replaces n with the reply length, which is why it is set anew for each chunk
        // and read after the last.
        ok = Transfer(msg.data(), n, last ? ppReply : nullptr, nTimeout);
        done += take;
        progress.Advance(take);
        if (last) {
            if (ok) nReplyLength = n;
            break;
        }
    }
    if (f) std::fclose(f);
    return ok;
}

// The client pulls the reply: it sends ChunkNext again and again until ChunkLast arrives. The
// result is either the data or, above kMemoryReceiveLimit, the path of a temporary file holding
// it.
BOOL CTComClient::ReceiveChunked(const BYTE* pStart, int nStart, BYTE** ppReply, int& nReplyLength, int nTimeout) {
    nReplyLength = 0;
    // 26 bytes are the 18 of the chunk header and the 8 of the total.
    if (nStart < 26 || ChunkType(pStart) != ChunkStart) return FALSE;
    long long total = 0;
    std::memcpy(&total, pStart + 18, 8);
    // The announced total is checked before anything is allocated: it must not be negative, must
    // fit 32 bits and must stay within the process-wide limit.
    if (total < 0 || (total >> 32) != 0 || total > GetMaxChunkedTotal()) return FALSE;
    const bool toFile = total > kMemoryReceiveLimit;
    std::vector<BYTE> memory;
    CTempFile* pFile = nullptr;
    FILE* f = nullptr;
    if (toFile) {
        pFile = new CTempFile(FALSE, "", "MV");
        if (pFile->IsEmpty() || !(f = std::fopen(pFile->GetString(), "wb"))) {
            delete pFile;
            return FALSE;
        }
    } else {
        memory.reserve(static_cast<size_t>(total));
    }
    long long got = 0;
    int wrong = 0;
    bool ok = false;
    std::vector<BYTE> ask = ChunkMessage(ChunkNext, nullptr, 0);
    for (;;) {
        int n = int(ask.size());
        BYTE* reply = nullptr;
        if (!Transfer(ask.data(), n, &reply, nTimeout)) {
            delete[] reply;
            break;
        }
        int type = StartsWithMarker(reply, n) ? ChunkType(reply) : 0;
        int len = n - 18;
        // An empty ChunkMore is treated as a wrong answer, since it would bring the transfer no
        // further; an empty ChunkLast is valid.
        if ((type == ChunkMore && len > 0) || type == ChunkLast) {
            // Checked before storing, so neither the memory nor the file grows past the announced
            // total.
            if (got + len > total) {   // more than announced
                delete[] reply;
                break;
            }
            if (f) {
                if (len && std::fwrite(reply + 18, 1, static_cast<size_t>(len), f) != static_cast<size_t>(len)) {
                    delete[] reply;
                    break;
                }
            } else {
                memory.insert(memory.end(), reply + 18, reply + 18 + len);
            }
            got += len;
            delete[] reply;
            if (type == ChunkLast) {
                // Fewer bytes than announced also fail, even though the server has marked the end.
                ok = got == total;
                break;
            }
            continue;
        }
        delete[] reply;
        // Wrong answers are counted over the whole transfer, not in a row, so the third one ends
        // it.
        if (++wrong >= 3) break;   // a server that keeps answering something else
    }
    // Buffered bytes may be written only at closing, so an error here makes the file incomplete
    // and the transfer a failure.
    if (f && std::fclose(f) != 0) ok = false;
    if (!ok) {
        delete pFile;   // removes a partial file
        return FALSE;
    }
    if (toFile) {
        // The file must outlive the CTempFile object, because the caller receives its path. Reply
        // length 0 with a non-null buffer tells the caller that it holds a zero-terminated path,
        // the same convention as for sending; removing the file is then up to the caller.
        pFile->m_bKeep = TRUE;
        int len = pFile->GetLength();
        *ppReply = new BYTE[static_cast<size_t>(len) + 1];
        std::memcpy(*ppReply, pFile->GetString(), static_cast<size_t>(len) + 1);
        nReplyLength = 0;
        delete pFile;
    } else {
        *ppReply = new BYTE[memory.size() + 1];
        if (!memory.empty()) std::memcpy(*ppReply, memory.data(), memory.size());
        (*ppReply)[memory.size()] = 0;
        // The closing zero byte is not part of the length. It also means that an empty reply still
        // gets a real buffer.
        nReplyLength = static_cast<int>(memory.size());
    }
    return TRUE;
}
