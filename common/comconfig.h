// CTComConfig: the settings of one communication client, read from one XML
// element "CTCom" that comes as text or from a configuration file:
//   <CTCom type="IP" address="host" port="5000"/>      TCP
//   <CTCom type="Http" site="https://host/path"/>     HTTP
//   <CTCom type="Pipe" machine="." name="CTComServer"/> named pipe
// plus "logdir", "loglevel", "timeout" and "network" (kept, not used).
// Character fields hold at most their width minus one bytes; longer values
// are cut at a character boundary.
#pragma once

#include "afxstr.h"
#include "wintypes.h"

class CTComConfig {
public:
    enum Transport { TransportTcp = 0, TransportHttp = 1, TransportPipe = 2 };

    // With a path: keeps it and loads the file (Load with an empty text).
    explicit CTComConfig(LPCTSTR pszPath = nullptr);
    virtual ~CTComConfig() = default;

    // Writes pszText to the file path, replacing the file as a whole. FALSE
    // without a file path or when it cannot be written.
    virtual BOOL Save(LPCTSTR pszText);
    // Loads from the XML text, or from the file path when the text is empty
    // (FALSE and no change without one). Returns the valid flag: TRUE when a
    // usable transport was found (IP with a port that is not 0 modulo 65536,
    // Http with a site, Pipe always). Type names are case-sensitive.
    virtual BOOL Load(LPCTSTR pszText);
    // The XML text of the last load.
    virtual CString GetText() const;

    BYTE m_bValid = FALSE;
    char m_szFilePath[256] = {};
    char m_szText[4096] = {};
    int m_nTransport = TransportTcp;
    char m_szAddress[128] = {};   // TCP host, HTTP site URL, pipe machine
    char m_szPort[8] = {};
    char m_szPipeName[64] = {};
    char m_szLogFolder[256] = {};
    int m_nLogLevel = 1;
    int m_nTimeout = 90000;
    char m_szNetwork1[64] = {};
    char m_szNetwork2[64] = {};
    char m_szNetwork3[64] = {};
    GUID m_guid = {};
    DWORD m_nCreatorThread = 0;

    // Copies at most nSize - 1 bytes, never cutting a UTF-8 sequence.
    static void CopyField(char* pDst, size_t nSize, LPCTSTR pszSrc);
};
