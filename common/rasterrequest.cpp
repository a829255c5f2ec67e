/*
 * Turns raster requests into byte records and has them carried out by a separate server process.
 * The client posts the record under a random id, starts the program with that id as its argument
 * and follows three semaphores: WORKING when the server is up, OK when the request succeeded,
 * READY when the reply is posted. The server takes the record, lets a handler change it and posts
 * it back under the same id. Write and Read must agree field by field, as a record has no tags.
 * The time-outs, the last error and the attempt count are shared by the whole process.
 */
#include "common/rasterrequest.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "common/commonhost.h"
#include "common/memmap.h"
#include "common/sysutil.h"
#include "common/tsemaphore.h"
#include "winapi.h"

// ---------------------------------------------------------------------------
// Record encoding

namespace {

// Appends fields without padding, numbers in the host's byte order; Reader gets them back only by
// asking in the same order.
class Writer {
public:
    explicit Writer(bool wide) : wide_(wide) {}
    void Int(int v) { Raw(&v, 4); }
    void Double(double d) { Raw(&d, 8); }
    void Bool(bool b) { out.push_back(b ? 1 : 0); }
    void Point(const C3DPoint& p) {
        Double(p.x);
        Double(p.y);
        Double(p.z);
    }
    void String(const CString& s) {
        std::string ansi;
        // Text that can't be converted falls through to UTF-16 even in a narrow record, and the
        // reader tells the two apart by the FF FE FF mark. "AB" is 02 41 42 narrow and FF FE FF 02
        // 41 00 42 00 wide.
        if (!wide_ && s.TryToAnsi(ansi)) {
            Length(ansi.size());
            Raw(ansi.data(), ansi.size());
            return;
        }
        std::u16string w = s.ToUtf16();
        out.push_back(0xFF);
        out.push_back(0xFE);
        out.push_back(0xFF);
        // Counts 16-bit units, not bytes; the reader doubles it.
        Length(w.size());
        for (char16_t c : w) {
            out.push_back(static_cast<BYTE>(c & 0xFF));
            out.push_back(static_cast<BYTE>(c >> 8));
        }
    }
    void Region(const std::vector<BYTE>& r) {
        Int(static_cast<int>(r.size()));
        Raw(r.data(), r.size());
    }
    std::vector<BYTE> out;

private:
    void Raw(const void* p, size_t n) {
        const BYTE* b = static_cast<const BYTE*>(p);
        out.insert(out.end(), b, b + n);
    }
    // Takes 1, 3 or 7 bytes: 254 is FE, 300 is FF 2C 01 and 65534 is FF FF FF FE FF 00 00. 65534
    // already needs the long form, because FF FE FF at the start of a string means wide text.
    void Length(size_t n) {
        if (n < 0xFF) {
            out.push_back(static_cast<BYTE>(n));
        } else if (n < 0xFFFE) {
            out.push_back(0xFF);
            WORD w = static_cast<WORD>(n);
            Raw(&w, 2);
        } else {
            out.push_back(0xFF);
            WORD w = 0xFFFF;
            Raw(&w, 2);
            DWORD d = static_cast<DWORD>(n);
            Raw(&d, 4);
        }
    }
    bool wide_;
};

// Every read checks what is left; the first failure sticks.
class Reader {
public:
    // Borrows the bytes, which must outlive the reader.
    Reader(const BYTE* p, size_t n) : p_(p), n_(n) {}
    bool ok = true;
    size_t Left() const { return n_ - pos_; }
    bool Raw(void* dst, size_t n) {
        // Compares with what is left instead of adding to pos_, so a huge n can't wrap. A failed
        // read consumes nothing.
        if (!ok || n > Left()) return ok = false;
        if (n) std::memcpy(dst, p_ + pos_, n);
        pos_ += n;
        return true;
    }
    int Int() {
        // Stays 0 when the read fails, so CRasterRequest::Read can run through all fields of a
        // code and test ok once at the end.
        int v = 0;
        Raw(&v, 4);
        return v;
    }
    double Double() {
        double d = 0;
        Raw(&d, 8);
        return d;
    }
    bool Bool() {
        BYTE b = 0;
        Raw(&b, 1);
        // Writer makes only 0 and 1, so another value means the record is out of step or damaged.
        if (b > 1) ok = false;
        return b == 1;
    }
    C3DPoint Point() {
        C3DPoint p;
        p.x = Double();
        p.y = Double();
        p.z = Double();
        return p;
    }
    CString String() {
        bool wide = false;
        size_t len = 0;
        if (!Length(len, wide)) return CString();
        size_t bytes = wide ? len * 2 : len;
        // len is tested by itself too, so a doubled length that wrapped in a 32-bit size_t can't
        // pass.
        if (len > Left() || bytes > Left()) {
            ok = false;
            return CString();
        }
        const BYTE* s = p_ + pos_;
        pos_ += bytes;
        if (!wide) return CString::FromAnsi(reinterpret_cast<const char*>(s), len);
        std::u16string w(len, u'\0');
        // Built from single bytes, low one first, because the text can start at an odd address in
        // the record.
        for (size_t i = 0; i < len; ++i) w[i] = static_cast<char16_t>(s[2 * i] | (s[2 * i + 1] << 8));
        return CString::FromUtf16(w);
    }
    std::vector<BYTE> Region() {
        int n = Int();
        std::vector<BYTE> r;
        if (!ok) return r;
        if (n < 0 || static_cast<size_t>(n) > Left()) {
            ok = false;
            return r;
        }
        // An empty region is valid and has no header to check.
        if (n == 0) return r;
        if (!CRasterRequest::IsValidRegion(p_ + pos_, static_cast<size_t>(n))) {
            ok = false;
            return r;
        }
        r.assign(p_ + pos_, p_ + pos_ + n);
        pos_ += static_cast<size_t>(n);
        return r;
    }

private:
    // Undoes Writer::Length and spots the wide mark. FF FE FF 02 reads as FF, then the word
    // 0xFFFE, so wide is set and the length starts afresh with 02. After the mark, 300 units are
    // FF 2C 01.
    bool Length(size_t& len, bool& wide) {
        BYTE b = 0;
        if (!Raw(&b, 1)) return false;
        if (b < 0xFF) {
            len = b;
            return true;
        }
        WORD w = 0;
        if (!Raw(&w, 2)) return false;
        if (w == 0xFFFE) {
            wide = true;
            if (!Raw(&b, 1)) return false;
            if (b < 0xFF) {
                len = b;
                return true;
            }
            if (!Raw(&w, 2)) return false;
        }
        if (w < 0xFFFF) {
            len = w;
            return true;
        }
        DWORD d = 0;
        if (!Raw(&d, 4)) return false;
        if (d == 0xFFFFFFFF) return ok = false;   // 64-bit lengths never fit a record
        len = d;
        return true;
    }
    const BYTE* p_;
    size_t n_;
    size_t pos_ = 0;
};

}  // namespace

// Zeroes the plain fields, so those that a code doesn't carry are 0 after a successful Read.
CRasterRequest::CRasterRequest(int nCode)
    : m_nCode(nCode),
      m_nFormat(0),
      m_nFilterIndex(0),
      m_nFormatCode(0),
      m_nDpi(0),
      m_nWidth(0),
      m_nHeight(0),
      m_dUnitsPerMm(0),
      m_nX(0),
      m_nY(0),
      m_bTransparent(false),
      m_dAngle(0),
      m_nMode(0),
      m_nSize(0),
      m_nUseRegion(0),
      m_nStatus(0) {}

BOOL CRasterRequest::IsValidRegion(const BYTE* p, size_t n) {
    if (!p || n < kRegionHeaderBytes) return FALSE;
    DWORD dwSize, iType, nCount;
    std::memcpy(&dwSize, p, 4);
    std::memcpy(&iType, p + 4, 4);
    std::memcpy(&nCount, p + 8, 4);
    if (dwSize != kRegionHeaderBytes || iType != 1) return FALSE;
    // Multiplied in 64 bits: a count of 0x10000000 times 16 would wrap to 0 in 32 bits and pass.
    // Three entries need 48 bytes after the header; spare bytes behind them are allowed.
    return static_cast<unsigned long long>(nCount) * 16 <= n - kRegionHeaderBytes ? TRUE : FALSE;
}

// Each code has its own fields in a fixed order that Read repeats, so a change here needs the same
// change there. An Invert record with the narrow name "AB" is 4 + 3 = 7 bytes; an unknown code
// gives its 4 bytes alone.
std::vector<BYTE> CRasterRequest::Write(BOOL bWide) const {
    Writer w(bWide != FALSE);
    w.Int(m_nCode);
    switch (m_nCode) {
    case NewRaster:
        w.String(m_strDrawing);
        w.String(m_strRaster);
        w.Int(m_nFormat);
        w.Int(m_nDpi);
        w.Int(m_nWidth);
        w.Int(m_nHeight);
        w.Double(m_dUnitsPerMm);
        w.Point(m_ptInsert);
        w.Point(m_ptFar);
        break;
    case InsertRaster:
        w.String(m_strDrawing);
        w.String(m_strRaster);
        w.Double(m_dUnitsPerMm);
        w.Point(m_ptInsert);
        w.Point(m_ptFar);
        break;
    case GetSaveFilter:
        w.String(m_strRaster);
        w.String(m_strFilter);
        w.Int(m_nFilterIndex);
        w.Int(m_nFormatCode);
        break;
    case SaveRegion:
        w.String(m_strRaster);
        w.String(m_strTarget);
        w.Int(m_nFormat);
        w.Region(m_region);
        break;
    case CopyRegion:
        w.String(m_strRaster);
        w.Region(m_region);
        break;
    case PasteRaster:
        w.String(m_strRaster);
        w.Int(m_nX);
        w.Int(m_nY);
        w.Bool(m_bTransparent);
        break;
    case Invert:
        w.String(m_strRaster);
        break;
    case Rotate:
        w.String(m_strRaster);
        w.Double(m_dAngle);
        w.Int(m_nX);
        w.Int(m_nY);
        w.Bool(m_bTransparent);
        w.Region(m_region);
        break;
    case DespeckleFill:
        w.String(m_strRaster);
        w.Int(m_nMode);
        w.Int(m_nSize);
        w.Int(m_nUseRegion);
        w.Region(m_region);
        break;
    case Rasterize:
        w.String(m_strDrawing);
        w.String(m_strPenTable);
        w.String(m_strRaster);
        w.String(m_strFontFolder);
        w.Point(m_rcExtents.p1);
        w.Point(m_rcExtents.p2);
        w.Int(m_nStatus);
        w.Region(m_region);
        break;
    default:
        break;
    }
    // A plain return would copy, since out is a member of a local and not a local itself.
    return std::move(w.out);
}

// The caller gets a block to free with delete[]. It holds at least the 4 bytes of the code; on
// FALSE pOut is null and nOut is 0.
BOOL CRasterRequest::Write(BYTE*& pOut, int& nOut, BOOL bWide) const {
    pOut = nullptr;
    nOut = 0;
    std::vector<BYTE> v = Write(bWide);
    if (v.size() > 0x7FFFFFFF) return FALSE;
    pOut = new BYTE[v.size()];
    std::memcpy(pOut, v.data(), v.size());
    nOut = static_cast<int>(v.size());
    return TRUE;
}

BOOL CRasterRequest::Read(const BYTE* pData, int nLength) {
    if (!pData || nLength < 4) return FALSE;
    Reader r(pData, static_cast<size_t>(nLength));
    // Fields go to a temporary, so a record that fails halfway leaves this object's other fields
    // alone. Only m_nCode takes the received value even then.
    CRasterRequest t(r.Int());
    m_nCode = t.m_nCode;
    switch (t.m_nCode) {
    case NewRaster:
        t.m_strDrawing = r.String();
        t.m_strRaster = r.String();
        t.m_nFormat = r.Int();
        t.m_nDpi = r.Int();
        t.m_nWidth = r.Int();
        t.m_nHeight = r.Int();
        t.m_dUnitsPerMm = r.Double();
        t.m_ptInsert = r.Point();
        t.m_ptFar = r.Point();
        break;
    case InsertRaster:
        t.m_strDrawing = r.String();
        t.m_strRaster = r.String();
        t.m_dUnitsPerMm = r.Double();
        t.m_ptInsert = r.Point();
        t.m_ptFar = r.Point();
        break;
    case GetSaveFilter:
        t.m_strRaster = r.String();
        t.m_strFilter = r.String();
        t.m_nFilterIndex = r.Int();
        t.m_nFormatCode = r.Int();
        break;
    case SaveRegion:
        t.m_strRaster = r.String();
        t.m_strTarget = r.String();
        t.m_nFormat = r.Int();
        t.m_region = r.Region();
        break;
    case CopyRegion:
        t.m_strRaster = r.String();
        t.m_region = r.Region();
        break;
    case PasteRaster:
        t.m_strRaster = r.String();
        t.m_nX = r.Int();
        t.m_nY = r.Int();
        t.m_bTransparent = r.Bool();
        break;
    case Invert:
        t.m_strRaster = r.String();
        break;
    case Rotate:
        t.m_strRaster = r.String();
        t.m_dAngle = r.Double();
        t.m_nX = r.Int();
        t.m_nY = r.Int();
        t.m_bTransparent = r.Bool();
        t.m_region = r.Region();
        break;
    case DespeckleFill:
        t.m_strRaster = r.String();
        t.m_nMode = r.Int();
        t.m_nSize = r.Int();
        t.m_nUseRegion = r.Int();
        t.m_region = r.Region();
        break;
    case Rasterize:
        t.m_strDrawing = r.String();
        t.m_strPenTable = r.String();
        t.m_strRaster = r.String();
        t.m_strFontFolder = r.String();
        t.m_rcExtents.p1 = r.Point();
        t.m_rcExtents.p2 = r.Point();
        t.m_nStatus = r.Int();
        t.m_region = r.Region();
        break;
    default:
        return FALSE;
    }
    // Leftover bytes fail as well: a record must fit the layout of its code to the last byte.
    if (!r.ok || r.Left() != 0) return FALSE;
    *this = std::move(t);
    return TRUE;
}

// The handler works on the request itself and the server sends that same object back, so results
// are returned by changing its fields. An unknown code gives FALSE and calls no handler.
BOOL CRasterRequestHandler::Dispatch(CRasterRequest& r) {
    switch (r.m_nCode) {
    case CRasterRequest::NewRaster: return OnNewRaster(r);
    case CRasterRequest::InsertRaster: return OnInsertRaster(r);
    case CRasterRequest::GetSaveFilter: return OnGetSaveFilter(r);
    case CRasterRequest::SaveRegion: return OnSaveRegion(r);
    case CRasterRequest::CopyRegion: return OnCopyRegion(r);
    case CRasterRequest::PasteRaster: return OnPasteRaster(r);
    case CRasterRequest::Invert: return OnInvert(r);
    case CRasterRequest::Rotate: return OnRotate(r);
    case CRasterRequest::DespeckleFill: return OnDespeckleFill(r);
    case CRasterRequest::Rasterize: return OnRasterize(r);   // without a region: the whole raster
    default: return FALSE;
    }
}

// ---------------------------------------------------------------------------
// Settings

namespace {

// Guards the two values below, which RunRasterRequest sets together at its end.
std::mutex g_errorLock;
CString g_lastError;
int g_lastAttempts = 0;

// Client and server must build the same names: base "READY" and id 70000 give "READY_70000".
CString SemName(LPCTSTR base, DWORD n) {
    CString s;
    s.Format("%s_%lu", base, static_cast<unsigned long>(n));
    return s;
}

// A wait of 0 ms that succeeds also takes the count, so a second call on the same semaphore gives
// false unless it was signalled again.
bool IsSignalled(HANDLE h) { return h && WaitForSingleObject(h, 0) == WAIT_OBJECT_0; }

int CodeOf(const BYTE* p, size_t n) {
    int code = 0;
    if (n >= 4) std::memcpy(&code, p, 4);
    return code;
}

}  // namespace

// One set for the whole process, returned by reference, so a change applies to later attempts. It
// has no lock of its own.
CRasterRequestTimeouts& RasterRequestTimeouts() {
    static CRasterRequestTimeouts t;
    return t;
}

CString GetLastRasterRequestError() {
    std::lock_guard<std::mutex> g(g_errorLock);
    return g_lastError;
}

int GetLastRasterRequestAttempts() {
    std::lock_guard<std::mutex> g(g_errorLock);
    return g_lastAttempts;
}

// ---------------------------------------------------------------------------
// Client

void RunRequestAttempt(LPCTSTR pszProgram, const BYTE* pRequest, int nRequest, DWORD dwMessageTimeout,
                       DWORD dwStartupTimeout, DWORD dwTotalTimeout, CRequestAttempt& at) {
    // Runs one exchange and leaves the outcome in at, whose process stays open for the caller to
    // close. The message and the semaphores are made before the program starts, since the server
    // only opens them.
    const CRasterRequestTimeouts& to = RasterRequestTimeouts();
    // Must come before the reset below, which would forget the handles of an earlier attempt.
    CTProcess::Close(at.process);
    at = CRequestAttempt();
    const CString strProgram = pszProgram ? pszProgram : "";
    CString strCantStart;
    strCantStart.Format("Can't start '%s'", strProgram.GetString());
    if (!pRequest || nRequest < 4) {
        at.strError = strCantStart;
        return;
    }
    // The id is drawn until its message and all three semaphores are new: an
    // object that exists already was made by someone else, who could signal
    // or watch this exchange.
    CMemMap post;
    CTSemaphore working, ready, ok;
    bool bFresh = false;
    for (int attempt = 0; attempt < 8 && !bFresh; ++attempt) {
        // A failed post ends the search, as Post has already redrawn clashing ids itself.
        if (!post.Post(pRequest, nRequest, dwMessageTimeout, 0, FALSE)) break;
        const DWORD n = post.GetIdValue();
        bFresh = working.Open(SemName("WORKING", n), TRUE, FALSE, 0, 1) && !working.m_bExisted &&
                 ready.Open(SemName("READY", n), TRUE, FALSE, 0, 1) && !ready.m_bExisted &&
                 ok.Open(SemName("OK", n), TRUE, FALSE, 0, 1) && !ok.m_bExisted;
        if (!bFresh) {
            working.Open(nullptr);
            ready.Open(nullptr);
            ok.Open(nullptr);
            // Returns once the waiter has closed the section, so the next round starts with no
            // message of this one on offer.
            post.Withdraw();
        }
    }
    if (!bFresh) {
        at.strError = strCantStart;
        return;
    }
    at.nId = post.GetIdValue();

    CTProcess runner;
    // The decimal id is the program's argument, which the server turns back with ParseId.
    if (!runner.Start({strProgram.GetString(), std::to_string(at.nId)}, at.process)) {
        post.Withdraw();
        at.strError = strCantStart;
        return;
    }
    at.bStarted = TRUE;
    // WORKING is awaited in steps so that a program that ends at once is not
    // waited for in vain.
    {
        ULONGLONG begin = GetTickCount64();
        for (;;) {
            ULONGLONG spent = GetTickCount64() - begin;
            // The last step is cut to the time left: with 1000 ms allowed, 950 spent and a poll of
            // 100 it waits 50. At 0 the loop tests once more and ends.
            DWORD step = spent >= dwStartupTimeout ? 0 : DWORD(std::min<ULONGLONG>(dwStartupTimeout - spent, to.poll));
            if (WaitForSingleObject(working.GetHandle(), step) == WAIT_OBJECT_0) {
                at.bWorking = TRUE;
                break;
            }
            if (step == 0 || !CTProcess::IsRunning(at.process)) {
                // One last look, because the signal may have come between the wait above and the
                // end of the process.
                at.bWorking = IsSignalled(working.GetHandle());
                break;
            }
        }
    }
    // The total time-out counts from here, so the start-up wait is not charged to it.
    at.startTick = GetTickCount64();
    if (at.bWorking) {
        for (;;) {
            if (WaitForSingleObject(ready.GetHandle(), to.poll) == WAIT_OBJECT_0) {
                at.bReady = TRUE;
                break;
            }
            if (!CTProcess::IsRunning(at.process)) {
                // READY may have come just before the process ended.
                at.bReady = IsSignalled(ready.GetHandle());
                break;
            }
            if (GetTickCount64() - at.startTick > dwTotalTimeout) break;
        }
    }
    // Settled before Stop, which would make a program that timed out look as if it had ended by
    // itself.
    at.bEnded = !at.bReady && !CTProcess::IsRunning(at.process);
    // A program that has not answered is stopped, also one that never
    // signalled WORKING.
    if (!at.bReady) CTProcess::Stop(at.process, to.quitWait);
    // The server signals OK before READY, so once READY has been seen a missing OK means that the
    // request failed.
    at.bOk = IsSignalled(ok.GetHandle());
    if (at.bReady) {
        // One try is enough, as the server posts its reply before it signals READY. Taking the
        // reply also releases the server, which waits for that.
        CMemMap msg(at.nId, FALSE, 0);
        // Only the process that was started may answer, and only to this request.
        if (msg.GetLength() >= 4 && msg.GetSenderProcessId() == at.process.dwProcessId &&
            CodeOf(msg.GetData(), size_t(msg.GetLength())) == CodeOf(pRequest, size_t(nRequest)))
            at.reply.assign(msg.GetData(), msg.GetData() + msg.GetLength());
    } else if (at.bEnded) {
        at.strError.Format("The process '%s' ended premature", strProgram.GetString());
    } else if (at.bWorking) {
        at.strError.Format("The process '%s' timed out", strProgram.GetString());
    } else {
        at.strError.Format("The process '%s' never started up correctly", strProgram.GetString());
    }
    // A request that nobody took is of no use any more.
    post.Withdraw();
    // After READY the server ends by itself once its reply is taken; one that
    // stays past the quit wait is stopped, so that no process of the exchange
    // outlives it unwatched.
    if (at.bReady && !CTProcess::WaitForEnd(at.process, to.quitWait)) CTProcess::Stop(at.process, to.quitWait);
}

BOOL RunRequestServer(LPCTSTR pszProgram, const std::vector<BYTE>& request, DWORD dwMessageTimeout,
                      DWORD dwTotalTimeout, std::vector<BYTE>& reply, CString& strError) {
    // A single attempt without a retry. The reply is handed on unparsed, even when the result is
    // FALSE because OK was missing.
    CRequestAttempt at;
    RunRequestAttempt(pszProgram, request.data(), static_cast<int>(request.size()), dwMessageTimeout,
                      RasterRequestTimeouts().startup, dwTotalTimeout, at);
    CTProcess::Close(at.process);
    strError = at.strError;
    reply = std::move(at.reply);
    return at.bOk && !reply.empty() ? TRUE : FALSE;
}

BOOL RunRasterRequest(CRasterRequest& request, LPCTSTR pszProgram, CString& strError) {
    const CRasterRequestTimeouts& to = RasterRequestTimeouts();
    CString strProgram = pszProgram && *pszProgram ? CString(pszProgram) : GetModuleFolderFile("MVV6");
    // Wide text keeps the strings as UTF-16 on the way to the server; the answer may use either
    // form, as Read tells them apart for each string.
    std::vector<BYTE> bytes = request.Write(TRUE);
    strError.Empty();
    ULONGLONG first = GetTickCount64();
    BOOL bResult = FALSE;
    int attempts = 0;
    for (int attempt = 0; attempt < 2; ++attempt) {
        // A second attempt is made only if the first failed soon enough; the window counts from
        // the start of the first.
        if (attempt > 0 && GetTickCount64() - first > to.retryWindow) break;
        ++attempts;
        CRequestAttempt at;
        RunRequestAttempt(strProgram, bytes.data(), static_cast<int>(bytes.size()), to.message, to.startup, to.total,
                          at);
        CTProcess::Close(at.process);
        strError = at.strError;
        if (at.bOk && !at.reply.empty()) {
            CRasterRequest answer;
            // An answer that can't be read or carries another code leaves request as it was and
            // counts as a failed attempt.
            if (answer.Read(at.reply.data(), static_cast<int>(at.reply.size())) && answer.m_nCode == request.m_nCode) {
                // The whole request is replaced, so a region the server cleared is empty
                // afterwards.
                request = std::move(answer);
                bResult = TRUE;
                break;
            }
        }
        // A program that never came up has had the whole start-up wait.
        if (at.bStarted && !at.bWorking && !at.bEnded) break;
    }
    // Locked only for the two assignments, so the getters never wait for a running exchange.
    std::lock_guard<std::mutex> g(g_errorLock);
    g_lastError = strError;
    g_lastAttempts = attempts;
    return bResult;
}

BOOL SendRasterRequest(CRasterRequest& request, LPCTSTR pszProgram) {
    CString strError;
    const BOOL bResult = RunRasterRequest(request, pszProgram, strError);
    // A server that signalled READY without OK leaves no error text, so that failure is returned
    // without a message.
    if (!bResult && !strError.IsEmpty()) GetCommonHost().ShowMessage(strError);
    return bResult;
}

// ---------------------------------------------------------------------------
// Server

DWORD CRequestServer::ParseId(LPCTSTR pszText) {
    if (!pszText) return 0;
    // The whole text: 1 to 10 ASCII digits, no blank, sign or anything after.
    const size_t n = std::strlen(pszText);
    // With ten digits v can't exceed 9999999999, so the 64-bit sum below needs no overflow test.
    if (n == 0 || n > 10) return 0;
    unsigned long long v = 0;
    for (size_t i = 0; i < n; ++i) {
        if (pszText[i] < '0' || pszText[i] > '9') return 0;
        v = v * 10 + static_cast<unsigned>(pszText[i] - '0');
    }
    // 4294967295 passes and 4294967296 gives 0. The text "0" gives 0 too, which the constructor
    // treats as no id.
    return v <= 0xFFFFFFFFull ? static_cast<DWORD>(v) : 0;
}

// Serves one request from start to end inside the constructor, and the client relies on the order
// of its steps. Without a valid id or a waiting message it returns early and m_bServed is not set.
CRequestServer::CRequestServer(LPCTSTR pszCommandLine, CRasterRequestHandler* pHandler) {
    const DWORD id = ParseId(pszCommandLine);
    if (id == 0) return;
    m_nId = id;
    const CRasterRequestTimeouts& to = RasterRequestTimeouts();

    CTSemaphore working(SemName("WORKING", m_nId), FALSE);
    // Sent before the request is read, because it ends the client's start-up wait. If the
    // semaphore can't be opened the server goes on.
    if (working.GetHandle()) working.Signal();

    // Taking the message also waits for the client's waiter to close the section, which frees the
    // id for the reply below.
    CMemMap msg(m_nId, FALSE, 0);
    if (!msg.GetData()) return;
    m_bServed = TRUE;
    CRasterRequest record;
    std::vector<BYTE> bytes;
    if (record.Read(msg.GetData(), msg.GetLength())) {
        // Without a handler the request is still answered, but as failed.
        m_bResult = pHandler ? pHandler->Dispatch(record) : FALSE;
        // The region is not sent back; records that have the field carry a length of 0 for it.
        record.m_region.clear();
        bytes = record.Write(FALSE);
    } else {
        // Not a record of this protocol: answered with its code alone (0 when
        // not even that came) and no OK.
        int code = 0;
        if (msg.GetLength() >= 4) std::memcpy(&code, msg.GetData(), 4);
        bytes.resize(4);
        std::memcpy(bytes.data(), &code, 4);
        m_bResult = FALSE;
    }
    CMemMap reply;
    // Posted under the request's own id, which is where the client looks after READY.
    reply.Post(bytes.data(), static_cast<int>(bytes.size()), to.replyLife, m_nId, FALSE);
    if (m_bResult) {
        // Must come before READY, since the client looks at OK just once, after its wait for READY
        // is over.
        CTSemaphore ok(SemName("OK", m_nId), FALSE);
        if (ok.GetHandle()) ok.Signal();
    }
    CTSemaphore ready(SemName("READY", m_nId), FALSE);
    if (ready.GetHandle()) ready.Signal();
    // The reply lives only as long as its waiter thread in this process, so the constructor stays
    // until the reply is taken or its time-out has passed.
    reply.WaitForWaiter(INFINITE);
}
