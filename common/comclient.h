// CTComClient: the transport-independent request/response client. It reads a
// CTCom configuration (comconfig.h), creates the configured transport (TCP,
// HTTP or named pipe), and sends request buffers and receives reply buffers
// through it. Messages the server sends unasked, and the loss of the
// connection, arrive through OnReceive and OnClosed on the transport's thread.
//
// Chunked transfer (optional): a large payload goes as a start message and
// chunks of 300000 bytes, each an ordinary request beginning with the marker
// GUID {FCE04362-A0B5-41FF-A329-9C3AFE8487F7} and an int16 type:
//   14253 start (+ int64 total), 14254 chunk (more follow), 14255 last chunk,
//   14256 receiver asks for the next chunk.
//
// Reply buffers are allocated with new[]; the caller frees them with delete[].
#pragma once

#include <functional>

#include "afxstr.h"
#include "common/comconfig.h"
#include "wintypes.h"

// Progress of one transfer. The display is a callback (the window framework
// connects it to a progress bar); it is called only when the percentage grows.
class CTProgress {
public:
    virtual ~CTProgress() = default;
    void SetTotal(int nTotal);
    void Advance(int nBytes);
    // 0 resets: total 100, position 0.
    void SetPos(int nPos);
    int m_nDone = 0;
    int m_nPercent = 0;
    int m_nTotal = 0;
    std::function<void(int)> m_fnShow;
};

// The introduction every transport sends: GUID (16), id and flags (4), user
// name (zero-terminated, nNameBytes).
namespace ComIdentity {
// The client GUID: the value "LocalGuid" under HKEY_CURRENT_USER
// "Software\Qentara\Linkwell", drawn and stored when empty. No hardware
// profile id is ever used in its place.
GUID LocalGuid();
CString UserName();
// Writes 20 + nNameBytes bytes.
void Write(BYTE* pOut, int nNameBytes, const GUID& guid, DWORD dwIdFlags, LPCTSTR pszName);
// Reads what fits of nLength bytes; FALSE when fewer than 20 came.
BOOL Read(const BYTE* p, int nLength, int nNameBytes, GUID& guid, DWORD& dwIdFlags, CString& strName);
}  // namespace ComIdentity

class CTHttpClient;
class CTIPClient;
class CTPipeClient;

class CTComClient {
public:
    // Last-error codes.
    enum {
        ErrNone = 0,
        ErrConfig = 1,
        ErrHttpConnect = 2,
        ErrTcpConnect = 3,
        ErrPipeConnect = 4,
        ErrHttpNotConnected = 5,
        ErrTcpNotConnected = 6,
        ErrPipeNotConnected = 7,
        ErrChunkedReceive = 9,
    };
    static constexpr int kChunkBytes = 300000;
    static constexpr int kChunkLimit = 10000000;       // larger payloads go in chunks
    static constexpr int kChunkLimitHttp = 1000000;    // over HTTP
    static constexpr int kMemoryReceiveLimit = 10000000;   // larger chunked replies go to a file
    static const GUID kChunkMarker;
    enum { ChunkStart = 14253, ChunkMore = 14254, ChunkLast = 14255, ChunkNext = 14256 };

    // Connects at once when the configuration text is not empty. bAnonymous:
    // the introduction carries a zero GUID and no user name.
    CTComClient(LPCTSTR pszConfig = nullptr, DWORD dwTimeout = 90000, BOOL bCompress = TRUE,
                const GUID* pClientGuid = nullptr, DWORD dwFlags = 0, LPCTSTR pszClientName = nullptr,
                BOOL bChunked = FALSE, BOOL bAnonymous = FALSE);
    // Deletes the transport, which says goodbye to the server.
    virtual ~CTComClient();
    CTComClient(const CTComClient&) = delete;
    CTComClient& operator=(const CTComClient&) = delete;

    BOOL Connect(LPCTSTR pszConfig, const GUID* pClientGuid = nullptr, DWORD dwFlags = 0,
                 LPCTSTR pszClientName = nullptr, BOOL bChunked = FALSE);
    BOOL IsConnected();
    // Sends nLength bytes (a file when nLength is 0 and pData is a
    // zero-terminated path, with chunked transfer on). With ppReply the reply
    // comes back in *ppReply / nLength; a chunked reply that went to a file
    // comes back as its zero-terminated path with nLength 0 (the caller owns
    // the file). nTimeout -1: the client's.
    BOOL Request(const void* pData, int& nLength, BYTE** ppReply, int nTimeout = -1);
    void SetProgress(BOOL bAttach);

    // Called on the transport's thread.
    virtual BOOL OnReceive(const BYTE* pData, int nLength) { return FALSE; }
    virtual void OnClosed() {}

    int GetLastError() const { return m_nLastError; }
    int GetTransportError() const { return m_nTransportError; }
    CString GetTransportErrorText() const { return m_strTransportError; }
    BOOL IsChunked() const { return m_bChunked; }
    DWORD GetClientFlags() const { return m_dwClientFlags; }

    // The largest chunked payload accepted from a server.
    static void SetMaxChunkedTotal(long long nBytes);
    static long long GetMaxChunkedTotal();

    int m_nLastError = 0;
    int m_nTransportError = 0;
    CString m_strConfig;
    DWORD m_dwTimeout;
    BYTE m_bCompress;
    CTComConfig m_config;
    BYTE m_bChunked = FALSE;
    BYTE m_bReceivingChunks = FALSE;
    BYTE m_bAnonymous = FALSE;
    CTProgress* m_pProgressTarget = nullptr;

private:
    BOOL Transfer(const void* pData, int& nLength, BYTE** ppReply, int nTimeout);
    BOOL SendChunked(const void* pData, int nLength, BYTE** ppReply, int& nReplyLength, int nTimeout);
    BOOL ReceiveChunked(const BYTE* pStart, int nStart, BYTE** ppReply, int& nReplyLength, int nTimeout);
    void DeleteTransport();

    CTHttpClient* m_pHttp = nullptr;
    CTIPClient* m_pTcp = nullptr;
    CTPipeClient* m_pPipe = nullptr;
    DWORD m_dwClientFlags = 0;
    CString m_strTransportError;
};
