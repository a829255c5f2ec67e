// Packet transports of the communication client: CTFramedClient carries
// request/response messages over a connected socket in packets of at most
// 4096 data bytes; CTIPClient is its TCP form (this header), CTPipeClient its
// named-pipe form (compipe.h).
//
// TCP packet: int16 type, int32 length, min(length, 4096) data bytes. Types:
//   15937 empty request, 15938 introduction, 15939 goodbye, 15940 ack,
//   15941 data (no reply awaited), 15942 data (reply awaited).
// For data packets the length counts the message bytes from the packet's
// first data byte to the end of the message: the first packet's length is the
// message length, each later one must be exactly what remains.
//
// Reading is strict: an unknown type, a negative length, a first length above
// the configured maximum (SetMaxMessage) or a later length that is not what
// remains rejects the message with the transport's malformed-packet code.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "afxstr.h"
#include "wintypes.h"

class CTProgress;

struct CTFraming {
    int nHeader;          // bytes before the data
    WORD wFirst;          // empty request; intro, goodbye, ack, data, data-with-reply follow
    int nNameBytes;       // user name field of the introduction
    // Last-error codes of the transport.
    int errGoodbye, errIntro, errNoAck, errMalformed, errClosed, errTimeout, errThread, errIoBase;
    // Codes after which the receive thread ends the connection.
    int closing[3];
    bool bMessages;       // one packet per socket message (pipe)
};

class CTFramedClient {
public:
    static constexpr int kPacketData = 4096;
    virtual ~CTFramedClient();
    CTFramedClient(const CTFramedClient&) = delete;
    CTFramedClient& operator=(const CTFramedClient&) = delete;

    // Under the request lock: drains waiting packets, sends the message
    // (nLength 0: an empty request) and, with ppReply, receives the reply
    // (*ppReply new[]; nLength its size). nTimeout -1: the client's.
    BOOL Request(const void* pData, int& nLength, BYTE** ppReply, int nTimeout = -1);
    // Stops the receive thread (at most about 2000 ms; from the receive
    // thread itself without waiting for it) and closes the connection.
    void Close();
    BOOL IsConnected() const { return m_bConnected.load(); }
    int GetLastError() const { return m_nLastError; }
    CString GetErrorText() const { return m_strError; }
    void SetProgress(CTProgress* p) { m_pProgress = p; }

    // Called on the receive thread. Do not delete the client from them.
    virtual BOOL OnReceive(const BYTE* pData, int nLength) { return FALSE; }
    virtual void OnClosed() {}

    // Largest message accepted from a server (default 256 MiB).
    static void SetMaxMessage(int nBytes);
    static int GetMaxMessage();

    GUID m_sessionGuid = {};
    GUID m_serverGuid = {};
    int m_nServerId = 0;
    int m_nServerFlags = 0;
    CString m_strServerName;
    DWORD m_dwTimeout;
    BYTE m_bCompress;

protected:
    CTFramedClient(const CTFraming& framing, DWORD dwTimeout, BOOL bCompress);
    // On a connected socket: introduction, then the receive thread.
    BOOL Introduce(const GUID* pGuid, DWORD dwFlags, LPCTSTR pszName, BOOL bAnonymous);
    // Goodbye when connected, then Close. Each most-derived destructor calls it
    // so that the receive thread never sees a half-destroyed object.
    void Shutdown();
    void SetError(int nCode, LPCTSTR pszText = nullptr);

    int m_fd = -1;
    int m_nLastError = 0;
    CString m_strError;
    CTProgress* m_pProgress = nullptr;

private:
    // nExpect >= 0: a data packet must carry exactly that length (checked
    // before its data is read).
    int RecvPacket(int nTimeout, WORD& wType, int& nLength, std::vector<BYTE>& data, int nExpect = -1);
    BOOL RecvMessage(int nTimeout, std::vector<BYTE>& out);
    BOOL SendPacket(WORD wType, int nLength, const BYTE* pData, int nData);
    bool ReadExact(BYTE* p, size_t n, long long deadlineMs);
    void ReceiveThread();
    bool IsClosing(int code) const;

    CTFraming m_f;
    std::timed_mutex m_lock;
    std::thread m_thread;
    std::atomic<bool> m_bStop{false};
    std::atomic<bool> m_bConnected{false};
    std::mutex m_startLock;
    std::condition_variable m_startCv;
    bool m_bStarted = false;
};

class CTIPClient : public CTFramedClient {
public:
    enum {
        ErrResolve = 2, ErrConnect = 3, ErrGoodbye = 4, ErrIntro = 5, ErrNoAck = 6, ErrMalformed = 7,
        ErrSocket = 8, ErrTimeout = 9, ErrThread = 11, ErrSendBase = 12,
    };
    static const CTFraming kFraming;

    // Connects when address and port are given.
    CTIPClient(LPCTSTR pszAddress = nullptr, LPCTSTR pszPort = nullptr, DWORD dwTimeout = 90000,
               BOOL bCompress = TRUE, const GUID* pClientGuid = nullptr, DWORD dwFlags = 0,
               LPCTSTR pszClientName = nullptr, BOOL bAnonymous = FALSE);
    ~CTIPClient() override;
    BOOL Connect(LPCTSTR pszAddress, LPCTSTR pszPort, const GUID* pClientGuid = nullptr, DWORD dwFlags = 0,
                 LPCTSTR pszClientName = nullptr);

    CString m_strAddress;
    CString m_strPort;
    BOOL m_bAnonymous;
};
