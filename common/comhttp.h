// CTHttpClient: the request/response transport over HTTP POST to one site URL
// (libcurl). "?PostMessage" is appended to the URL's path. HTTPS is verified
// (peer certificate and host name); loopback hosts never go through a proxy.
//
// Message (body of every POST and every answer): int32 type, int32 total
// length including the header, 16-byte session GUID, payload. A payload of 11
// bytes or more travels as a one-entry zip (CTMemZip). Types:
//   15580 introduction (and its answer), 15581 poll, 15582 goodbye,
//   15583 data without reply (as a poll answer: pushed data),
//   15584 data with reply, 15585 error text made locally.
// A poll thread asks the server every poll interval for pushed messages.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "afxstr.h"
#include "wintypes.h"

class CTProgress;

class CTHttpClient {
public:
    enum {
        ErrSession = 1, ErrUnreachable = 2, ErrPollThread = 3, ErrRequestOpen = 4, ErrIntro = 6,
        ErrTooLarge = 10, ErrCurlBase = 12,
    };
    enum { MsgIntro = 15580, MsgPoll = 15581, MsgGoodbye = 15582, MsgData = 15583, MsgDataReply = 15584,
           MsgError = 15585 };
    static constexpr int kHeader = 24;

    // Connects at once. bAnonymous: the introduction carries a zero GUID and
    // no user name.
    CTHttpClient(LPCTSTR pszSite, int nPollMs = 1000, DWORD dwFlags = 0, BOOL bAnonymous = FALSE);
    virtual ~CTHttpClient();
    CTHttpClient(const CTHttpClient&) = delete;
    CTHttpClient& operator=(const CTHttpClient&) = delete;

    BOOL Connect(DWORD dwFlags);
    // With ppReply: sends a 15584 message and returns the answer's payload
    // (new[]); after a FALSE result the reply may hold an error text.
    // Without: a 15583 message.
    BOOL Request(const void* pData, int& nLength, BYTE** ppReply);
    // Stops the poll thread (from the poll thread itself without waiting for
    // it) and ends the session.
    void Close();
    BOOL IsConnected() const { return m_bConnected.load(); }
    int GetLastError() const { return m_nLastError; }
    void SetProgress(CTProgress* p) { m_pProgress = p; }
    const std::vector<BYTE>& GetRawHeaders() const { return m_headers; }

    // Called on the poll thread. Do not delete the client from them.
    virtual void OnReceive(const BYTE* pData, int nLength) {}
    virtual void OnClosed() {}

    // Trust settings for HTTPS: an extra CA bundle (PEM file) to verify
    // against; empty: the system's.
    static void SetCaFile(LPCTSTR pszPath);
    // Time limits of one exchange (connect, whole request) in ms.
    static void SetTimeouts(DWORD dwConnectMs, DWORD dwTotalMs);
    // Largest answer accepted (default 256 MiB).
    static void SetMaxAnswer(int nBytes);

    // The message of a type with its payload (compressed when 11 bytes or more).
    std::vector<BYTE> BuildMessage(int nType, const BYTE* pPayload, int nLength) const;

    GUID m_sessionGuid = {};
    CString m_strSite;
    CString m_strUrl;        // the site with "?PostMessage"
    int m_nPollMs;
    BYTE m_bSecure = FALSE;
    int m_nLastError = 0;
    int m_nCurlError = 0;
    GUID m_serverGuid = {};
    int m_nServerId = 0;
    CString m_strServerName;
    int m_nServerFlags = 0;
    BOOL m_bAnonymous;
    CString m_strVerb = "POST";

protected:
    // Closes from the most-derived destructor, before its part is gone.
    void Shutdown();

private:
    // Sends one message; with bReply evaluates the answer as a message into reply.
    BOOL Send(int nType, const BYTE* pPayload, int nLength, bool bReply, std::vector<BYTE>* pReply,
              int* pReplyType);
    void PollThread();

    void* m_curl = nullptr;
    std::timed_mutex m_lock;
    std::thread m_thread;
    std::atomic<bool> m_bStop{false};
    std::atomic<bool> m_bConnected{false};
    std::mutex m_startLock;
    std::condition_variable m_startCv;
    bool m_bStarted = false;
    CTProgress* m_pProgress = nullptr;
    std::vector<BYTE> m_headers;
};
