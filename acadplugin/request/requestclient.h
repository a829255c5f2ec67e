// The plug-in's client of the raster request protocol: every raster edit that
// the plug-in cannot do in the CAD host is sent to the main program, started
// from the plug-in's folder as "MVV6" to serve one request. The exchange
// itself is the common client (common/rasterrequest.h); this adds the result
// of one attempt as the plug-in holds it, the server path, the error box and
// the module folder lookup. CTProcess (common/tprocess.h) starts and stops the
// server; CTempFile (common/ttempfile.h) names the files of an exchange.
#pragma once

#include "common/rasterrequest.h"
#include "common/tprocess.h"
#include "common/ttempfile.h"

// One attempt's outcome, owned by the caller of RunRequestServer.
class CRequestResult {
public:
    CRequestResult() = default;
    // Frees the reply and closes the process information of the server.
    ~CRequestResult();
    CRequestResult(CRequestResult&& other) noexcept;
    CRequestResult& operator=(CRequestResult&& other) noexcept;
    CRequestResult(const CRequestResult&) = delete;
    CRequestResult& operator=(const CRequestResult&) = delete;

    BYTE* m_pReply = nullptr;   // the reply bytes (owned); null when no reply was taken
    int m_nReply = 0;
    BYTE m_bSuccess = FALSE;    // the server signalled OK
    CProcessInfo m_process;     // the started server
    DWORD m_nId = 0;            // the message id of the attempt
    CString m_strError;         // why the server never answered; empty when it did

private:
    void Free();
};

// One attempt: posts the request, starts pszProgram with the message id and
// waits up to dwStartupTimeout ms for it to begin (also the life of the posted
// message) and dwTotalTimeout ms after that for its answer. The start tick
// (when the server began) goes to *pStartTick when given.
CRequestResult RunRequestServer(LPCTSTR pszProgram, const BYTE* pRequest, int nRequest, DWORD dwStartupTimeout,
                                DWORD dwTotalTimeout, ULONGLONG* pStartTick = nullptr);

// Sends the request to the server (GetRequestServerPath) in up to two attempts
// and reads the reply into the same record: TRUE then. Otherwise FALSE with the
// record as it was; when the server could not be started or never answered,
// "ERROR: " and the error text are shown in a message box with the error icon
// (a server that answered without success shows nothing; the sender tells).
BOOL SendRasterRequest(CRasterRequest& request);

// The server program, kept once the plug-in knows its folder; until then
// "MVV6" in the folder of the module that holds this code.
void SetRequestServerPath(LPCTSTR pszPath);
CString GetRequestServerPath();

// The full path of pszFile in the folder of the module hModule (its file found
// through dladdr on the handle, the program's from its executable); a null
// handle stands for the module that holds this code. Backslashes in pszFile
// are folder separators. The file need not exist; empty when the module is
// not loaded.
CString GetModuleFolderFile(HMODULE hModule, LPCTSTR pszFile);
