// The raster request protocol between the CAD plug-in (client) and the main
// program started as a one-request server.
//
// Record: an archive byte stream (little-endian): int32 request code, then the
// fields of that code (see CRasterRequest::Write). Strings are archive strings,
// narrow (windows-1252) or wide (marker FF FE FF, UTF-16LE); each side reads
// both. A region is an int32 byte count and that many bytes of an RGNDATA block
// (32-byte header, then 16-byte rectangles), 0 meaning no region.
//
// Signals for a request with message id N: the client posts the record as
// CMemMap message N and makes the semaphores "WORKING_N", "READY_N" and
// "OK_N"; the server signals WORKING, reads the record, posts the reply as
// message N, signals OK on success, then READY.
#pragma once

#include <vector>

#include "afxstr.h"
#include "common/c3d.h"
#include "common/tprocess.h"
#include "wintypes.h"

class CRasterRequest {
public:
    enum Code {
        NewRaster = 4,       // drawing, raster, format, dpi, width, height, units/mm, insertion -> far corner
        InsertRaster = 5,    // drawing, raster, units/mm, insertion -> far corner
        GetSaveFilter = 6,   // raster -> filter text; list index, format code (-1000 = not given)
        SaveRegion = 7,      // source, target, format, region
        CopyRegion = 8,      // raster, region
        PasteRaster = 9,     // raster, x, y, transparent
        Invert = 10,         // raster
        Rotate = 11,         // raster, angle, pivot x, y, transparent, region
        DespeckleFill = 12,  // raster, mode, size, use-region flag, region
        Rasterize = 13,      // drawing, pen table, raster, font folder, extents -> status, region
    };
    static constexpr int kNotGiven = -1000;
    static constexpr int kRegionHeaderBytes = 32;

    explicit CRasterRequest(int nCode = 0);

    // Encodes the record into a new buffer (free with delete[]). Strings are
    // written wide when bWide is set, else narrow; a string that windows-1252
    // cannot hold is written wide in either case. An unknown code is written
    // alone.
    BOOL Write(BYTE*& pOut, int& nOut, BOOL bWide = FALSE) const;
    std::vector<BYTE> Write(BOOL bWide = FALSE) const;
    // Decodes a record. Every length and count is checked against the buffer;
    // a record that does not fit exactly (short, lying lengths, a malformed
    // region, a bool other than 0 or 1, bytes left over, an unknown code) is
    // refused with FALSE. m_nCode holds the code when at least 4 bytes came.
    BOOL Read(const BYTE* pData, int nLength);

    static BOOL IsKnownCode(int nCode) { return nCode >= NewRaster && nCode <= Rasterize; }
    // TRUE for an RGNDATA block whose header and rectangle count fit its size.
    static BOOL IsValidRegion(const BYTE* p, size_t n);

    int m_nCode;
    CString m_strDrawing;     // codes 4, 5, 13
    CString m_strRaster;      // all codes; the source raster of code 7
    CString m_strTarget;      // 7: the target path
    CString m_strFilter;      // 6 (reply): the save-format filter text
    CString m_strPenTable;    // 13
    CString m_strFontFolder;  // 13
    int m_nFormat;            // 4, 7
    int m_nFilterIndex;       // 6: position in the filter list, kNotGiven when not asked
    int m_nFormatCode;        // 6: format code of that position, kNotGiven when not asked
    int m_nDpi;               // 4
    int m_nWidth, m_nHeight;  // 4, pixels
    double m_dUnitsPerMm;     // 4, 5
    C3DPoint m_ptInsert;      // 4, 5
    C3DPoint m_ptFar;         // 4, 5 (reply)
    int m_nX, m_nY;           // 9 position; 11 pivot (pixels)
    bool m_bTransparent;      // 9, 11
    double m_dAngle;          // 11, radians
    int m_nMode;              // 12: nonzero despeckle, 0 fill holes
    int m_nSize;              // 12
    int m_nUseRegion;         // 12, set by the client only
    C3DRect m_rcExtents;      // 13
    int m_nStatus;            // 13 (reply): -1 = the entities do not lie over the raster
    std::vector<BYTE> m_region;   // RGNDATA bytes; empty = no region
};

// Time-outs of the protocol in milliseconds; settable for tests.
struct CRasterRequestTimeouts {
    DWORD message = 30000;      // life of the request message
    DWORD startup = 30000;      // wait for WORKING
    DWORD total = 120000;       // whole exchange after WORKING
    DWORD poll = 100;           // READY polling
    DWORD quitWait = 5000;      // after asking the server to quit, before killing it
    DWORD retryWindow = 30000;  // no second attempt once this has passed
    DWORD replyLife = 10000;    // life of the reply message (server)
};
CRasterRequestTimeouts& RasterRequestTimeouts();

// One attempt of the client, as it went.
struct CRequestAttempt {
    DWORD nId = 0;              // the message id of the attempt
    BOOL bStarted = FALSE;      // the program was started
    BOOL bWorking = FALSE;      // it signalled WORKING
    BOOL bReady = FALSE;        // it signalled READY
    BOOL bOk = FALSE;           // it signalled OK
    BOOL bEnded = FALSE;        // it ended before READY
    ULONGLONG startTick = 0;    // when WORKING came (GetTickCount64)
    std::vector<BYTE> reply;    // the reply, only from the started process and of the request's code
    CString strError;           // why READY never came; empty when it came
    CProcessInfo process;       // the started program, held until the owner closes it (CTProcess)
};

// Client, one attempt: posts the request bytes under a fresh random id whose
// three semaphores did not exist before (an id whose objects exist is given
// up and another drawn), starts the program by its path with the id as its
// only argument and waits for the signals. A program that never signals
// WORKING within dwStartupTimeout, or runs past dwTotalTimeout after it, is
// asked to quit and killed after the quit wait. After READY the reply is taken
// and the program is given the quit wait to end by itself, then stopped.
void RunRequestAttempt(LPCTSTR pszProgram, const BYTE* pRequest, int nRequest, DWORD dwMessageTimeout,
                       DWORD dwStartupTimeout, DWORD dwTotalTimeout, CRequestAttempt& attempt);

// One attempt as a whole: TRUE when OK was signalled and a reply arrived; the
// reply bytes are in reply. strError gets the error text when READY never
// came (empty when the server answered without OK). The start-up wait is the
// settable one.
BOOL RunRequestServer(LPCTSTR pszProgram, const std::vector<BYTE>& request, DWORD dwMessageTimeout,
                      DWORD dwTotalTimeout, std::vector<BYTE>& reply, CString& strError);

// Client, whole request, showing nothing: writes the record (wide strings),
// runs up to two attempts and reads the reply into the same record. A second
// attempt is made only within the retry window, and not after a program that
// never signalled WORKING. strError gets the error text of the last attempt
// (empty on success and when the server answered without OK). The program
// defaults to "MVV6" beside the running program when pszProgram is empty.
BOOL RunRasterRequest(CRasterRequest& request, LPCTSTR pszProgram, CString& strError);
// The same; an error text is shown through the common host's ShowMessage and
// kept for GetLastRasterRequestError.
BOOL SendRasterRequest(CRasterRequest& request, LPCTSTR pszProgram);
CString GetLastRasterRequestError();
// How many attempts the last request made (1 or 2).
int GetLastRasterRequestAttempts();

// The operations of the server, one per request code. Each returns TRUE on
// success and fills the output fields; the base returns FALSE for all.
class CRasterRequestHandler {
public:
    virtual ~CRasterRequestHandler() = default;
    virtual BOOL OnNewRaster(CRasterRequest&) { return FALSE; }
    virtual BOOL OnInsertRaster(CRasterRequest&) { return FALSE; }
    virtual BOOL OnGetSaveFilter(CRasterRequest&) { return FALSE; }
    virtual BOOL OnSaveRegion(CRasterRequest&) { return FALSE; }
    virtual BOOL OnCopyRegion(CRasterRequest&) { return FALSE; }
    virtual BOOL OnPasteRaster(CRasterRequest&) { return FALSE; }
    virtual BOOL OnInvert(CRasterRequest&) { return FALSE; }
    virtual BOOL OnRotate(CRasterRequest&) { return FALSE; }
    virtual BOOL OnDespeckleFill(CRasterRequest&) { return FALSE; }
    virtual BOOL OnRasterize(CRasterRequest&) { return FALSE; }
    // Calls the operation of the record's code; FALSE for an unknown code.
    BOOL Dispatch(CRasterRequest& r);
};

// The server of one request. The constructor reads the message id from the
// command line (ParseId; 0: not a request, nothing happens), signals
// WORKING, receives the record, runs the operation through the handler, posts
// the reply (regions cleared), signals OK on success and READY, and waits until
// the reply has been taken or has expired. A record that does not decode is
// answered with its code alone and no OK.
class CRequestServer {
public:
    CRequestServer(LPCTSTR pszCommandLine, CRasterRequestHandler* pHandler);
    // The message id the text is: the whole text, 1 to 10 ASCII digits, a
    // value from 1 to 4294967295; 0 for anything else.
    static DWORD ParseId(LPCTSTR pszText);
    BOOL m_bServed = FALSE;   // a request was read and answered
    DWORD m_nId = 0;
    BOOL m_bResult = FALSE;   // what the operation returned
};
