// CTPipeClient: the packet transport of comtcp.h over a named pipe of this
// machine. A pipe is a UNIX-domain socket of message type in a folder private
// to the user (LocalPipeSocketPath); each packet is one socket message.
//
// Packet: int16 type, int16 reserved 0, int32 length, min(length, 4096) data
// bytes. Types: 13579 empty request, 13580 introduction, 13581 goodbye,
// 13582 ack, 13583 data, 13584 data awaiting a reply.
//
// Paths: "\\machine\pipe\name"; a path that does not begin with two
// backslashes names the local pipe "\\.\pipe\<path>". Only this machine ("."
// or "localhost" or its own host name) is served: a pipe on another machine is
// refused with error 9 + ERROR_BAD_NETPATH and a text saying so.
#pragma once

#include "common/comtcp.h"

class CTPipeClient : public CTFramedClient {
public:
    enum {
        ErrBusy = 1, ErrGoodbye = 2, ErrIntro = 3, ErrNoAck = 4, ErrBroken = 5, ErrTimeout = 6,
        ErrMalformed = 7, ErrThread = 8, ErrWindowsBase = 9,
    };
    static const CTFraming kFraming;

    // A non-zero client GUID becomes the session GUID. Connects when a path
    // is given.
    CTPipeClient(LPCTSTR pszPath = nullptr, DWORD dwTimeout = 90000, BOOL bCompress = TRUE,
                 const GUID* pClientGuid = nullptr, DWORD dwFlags = 0, LPCTSTR pszClientName = nullptr,
                 BOOL bAnonymous = FALSE);
    ~CTPipeClient() override;
    BOOL Connect(LPCTSTR pszPath, const GUID* pClientGuid = nullptr, DWORD dwFlags = 0,
                 LPCTSTR pszClientName = nullptr);

    // "\\.\pipe\<name>" for a name without two leading backslashes.
    static CString NormalisePath(LPCTSTR pszPath);
    // The socket of a local pipe name: a folder private to the user
    // ($XDG_RUNTIME_DIR/morvalen-pipes, else /tmp/mv<uid>-pipes, made 0700)
    // and the name. Empty for a name that cannot be a file name (empty, "." or
    // "..", slashes or backslashes, longer than 63 bytes) or when the folder is
    // not private; strError then says why.
    static CString LocalPipeSocketPath(LPCTSTR pszName, CString* pstrError = nullptr);

    CString m_strPath;
    BOOL m_bAnonymous;
};
