/*
 * Checks the record that carries a raster request between two programs, and the two ends that
 * exchange it. CRasterRequest writes its fields as bytes chosen by a code from 4 to 13 and reads
 * them back, refusing bytes that do not fit exactly. On the client side SendRasterRequest posts
 * the record, starts the server program and replaces the record with the reply; on the server side
 * CRequestServer takes the id from its command line, hands the record to a handler and posts the
 * answer. The semaphores WORKING, READY and OK, each named with the id, tell the client how far
 * the server has come. The time-outs are global, so the fixture that shortens them has to restore
 * them.
 */
#include "common/rasterrequest.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#include "common/commonhost.h"
#include "common/memmap.h"
#include "common/tsemaphore.h"
#include "winapi.h"

namespace {

// Builds a region block: a 32-byte header with its own size, type 1, the rectangle count and the
// byte count of the rectangles, then a bounding rectangle, then 16 bytes per rectangle. Two
// rectangles give 32 + 2 * 16 = 64 bytes. The bound is fixed at 0..100 and is not computed, so
// rectangles should lie inside it.
std::vector<BYTE> Region(std::initializer_list<RECT> rects) {
    std::vector<BYTE> r(32 + 16 * rects.size());
    DWORD hdr[4] = {32, 1, DWORD(rects.size()), DWORD(16 * rects.size())};
    std::memcpy(r.data(), hdr, 16);
    RECT bound{0, 0, 100, 100};
    std::memcpy(r.data() + 16, &bound, 16);
    size_t i = 0;
    for (const RECT& rc : rects) std::memcpy(r.data() + 32 + 16 * i++, &rc, 16);
    return r;
}

// A record of the code with every field of that code set to a telling value.
CRasterRequest Sample(int code, bool withRegion, const char* path) {
    // Codes 8 and 10 have no case below, because the raster path is the only field set for them
    // apart from a region.
    CRasterRequest r(code);
    r.m_strRaster = path;
    switch (code) {
    case 4:
        r.m_strDrawing = "/tmp/drawing.dwg";
        r.m_nFormat = 7;
        r.m_nDpi = 300;
        r.m_nWidth = 2480;
        r.m_nHeight = 3508;
        r.m_dUnitsPerMm = 1.0;
        r.m_ptInsert = {10.5, -20.25, 3};
        r.m_ptFar = {1, 2, 3};
        break;
    case 5:
        r.m_strDrawing = "/tmp/other.dwg";
        r.m_dUnitsPerMm = 0.03937;
        r.m_ptInsert = {-1, -2, -3};
        r.m_ptFar = {4, 5, 6};
        break;
    case 6:
        r.m_strFilter = "TIFF (*.tif)|*.tif||";
        r.m_nFilterIndex = CRasterRequest::kNotGiven;
        r.m_nFormatCode = 12;
        break;
    case 7:
        r.m_strTarget = "/tmp/target.png";
        r.m_nFormat = 3;
        break;
    case 9:
        r.m_nX = -5;
        r.m_nY = 1234567;
        r.m_bTransparent = true;
        break;
    case 11:
        r.m_dAngle = 0.7853981633974483;
        r.m_nX = 17;
        r.m_nY = 18;
        r.m_bTransparent = true;
        break;
    case 12:
        r.m_nMode = 1;
        r.m_nSize = 9;
        // Kept in step with the region attached at the end, so the flag and the data of code 12
        // agree.
        r.m_nUseRegion = withRegion ? 1 : 0;
        break;
    case 13:
        r.m_strDrawing = "/tmp/ents.dwg";
        r.m_strPenTable = "/tmp/pens.ctb";
        r.m_strFontFolder = "/usr/share/fonts";
        r.m_rcExtents = {{0, 0, 0}, {841, 594, 0}};
        r.m_nStatus = 0;
        break;
    default:
        break;
    }
    // Codes outside this list ignore withRegion. Loops can therefore ask for a region with every
    // code, without attaching one that the record would not carry.
    bool takesRegion = code == 7 || code == 8 || code == 11 || code == 12 || code == 13;
    if (withRegion && takesRegion) r.m_region = Region({{1, 2, 30, 40}, {5, 50, 60, 70}});
    return r;
}

// Compares all fields, not only those of the code, so a field the code does not carry has to stay
// at its default on both sides. A new field needs a line here, or the round-trip test will not
// notice its loss.
void ExpectSame(const CRasterRequest& a, const CRasterRequest& b) {
    EXPECT_EQ(a.m_nCode, b.m_nCode);
    EXPECT_EQ(a.m_strDrawing, b.m_strDrawing);
    EXPECT_EQ(a.m_strRaster, b.m_strRaster);
    EXPECT_EQ(a.m_strTarget, b.m_strTarget);
    EXPECT_EQ(a.m_strPenTable, b.m_strPenTable);
    EXPECT_EQ(a.m_strFontFolder, b.m_strFontFolder);
    EXPECT_EQ(a.m_nFormat, b.m_nFormat);
    EXPECT_EQ(a.m_strFilter, b.m_strFilter);
    EXPECT_EQ(a.m_nFilterIndex, b.m_nFilterIndex);
    EXPECT_EQ(a.m_nFormatCode, b.m_nFormatCode);
    EXPECT_EQ(a.m_nDpi, b.m_nDpi);
    EXPECT_EQ(a.m_nWidth, b.m_nWidth);
    EXPECT_EQ(a.m_nHeight, b.m_nHeight);
    // Doubles are compared exactly, since a value such as 0.03937 has to come back bit for bit.
    EXPECT_EQ(a.m_dUnitsPerMm, b.m_dUnitsPerMm);
    EXPECT_EQ(a.m_ptInsert, b.m_ptInsert);
    EXPECT_EQ(a.m_ptFar, b.m_ptFar);
    EXPECT_EQ(a.m_nX, b.m_nX);
    EXPECT_EQ(a.m_nY, b.m_nY);
    EXPECT_EQ(a.m_bTransparent, b.m_bTransparent);
    EXPECT_EQ(a.m_dAngle, b.m_dAngle);
    EXPECT_EQ(a.m_nMode, b.m_nMode);
    EXPECT_EQ(a.m_nSize, b.m_nSize);
    EXPECT_EQ(a.m_nUseRegion, b.m_nUseRegion);
    EXPECT_EQ(a.m_rcExtents, b.m_rcExtents);
    EXPECT_EQ(a.m_nStatus, b.m_nStatus);
    EXPECT_EQ(a.m_region, b.m_region);
}

// Searches the whole record, numbers included, so a sample must not contain FF FE FF in another
// field. Writing the bound as i + 2 < size avoids the wrap that size - 2 would have for very short
// records.
bool HasWideMarker(const std::vector<BYTE>& v) {
    for (size_t i = 0; i + 2 < v.size(); ++i)
        if (v[i] == 0xFF && v[i + 1] == 0xFE && v[i + 2] == 0xFF) return true;
    return false;
}

}  // namespace

TEST(RasterRequestRecord, EveryCodeRoundTripsNarrowAndWideWithAndWithoutRegion) {
    for (int code = 4; code <= 13; ++code) {
        for (bool region : {false, true}) {
            for (BOOL wide : {FALSE, TRUE}) {
                // The first path has a letter that windows-1252 contains, the second a Chinese
                // character that it does not.
                for (const char* path : {"/tmp/r\xC3\xA4ster.tif", "/tmp/\xE5\x9B\xBE.tif"}) {
                    SCOPED_TRACE(testing::Message() << "code " << code << " region " << region << " wide " << wide
                                                    << " path " << path);
                    CRasterRequest a = Sample(code, region, path);
                    std::vector<BYTE> bytes = a.Write(wide);
                    // Wide records carry the marker; narrow ones only for text
                    // outside windows-1252.
                    bool cjk = std::strstr(path, "\xE5") != nullptr;
                    EXPECT_EQ(HasWideMarker(bytes), wide || cjk);
                    CRasterRequest b;
                    ASSERT_TRUE(b.Read(bytes.data(), int(bytes.size())));
                    ExpectSame(a, b);
                }
            }
        }
    }
}

TEST(RasterRequestRecord, ByteLayoutOfAPasteRecord) {
    CRasterRequest r(9);
    r.m_strRaster = "a";
    r.m_nX = 1;
    r.m_nY = 2;
    r.m_bTransparent = true;
    std::vector<BYTE> narrow = r.Write(FALSE);
    // The narrow record is the 4-byte code, a length byte, the text, two 4-byte numbers with the
    // low byte first, and one byte for the bool: 15 bytes.
    std::vector<BYTE> expect = {9, 0, 0, 0, 1, 'a', 1, 0, 0, 0, 2, 0, 0, 0, 1};
    EXPECT_EQ(narrow, expect);
    std::vector<BYTE> wide = r.Write(TRUE);
    // FF FE FF announces 16-bit text. The length after it counts characters, not bytes, so "a" has
    // length 1 but takes two bytes.
    std::vector<BYTE> expectWide = {9, 0, 0, 0, 0xFF, 0xFE, 0xFF, 1, 'a', 0, 1, 0, 0, 0, 2, 0, 0, 0, 1};
    EXPECT_EQ(wide, expectWide);
    // A long string uses the 0xFF + 16-bit length prefix.
    r.m_strRaster = CString('x', 300);
    std::vector<BYTE> lng = r.Write(FALSE);
    EXPECT_EQ(lng[4], 0xFF);
    // 300 is 0x012C, stored as 2C 01 after the 0xFF.
    EXPECT_EQ(lng[5] | (lng[6] << 8), 300);
    CRasterRequest back;
    ASSERT_TRUE(back.Read(lng.data(), int(lng.size())));
    EXPECT_EQ(back.m_strRaster.GetLength(), 300);
}

TEST(RasterRequestRecord, NoRegionForEveryCodeIncludingRasterize) {
    for (int code = 4; code <= 13; ++code) {
        CRasterRequest a = Sample(code, false, "/r.tif");
        std::vector<BYTE> bytes = a.Write();
        CRasterRequest b;
        ASSERT_TRUE(b.Read(bytes.data(), int(bytes.size()))) << code;
        EXPECT_TRUE(b.m_region.empty());
    }
}

TEST(RasterRequestRecord, EveryTruncationIsRefusedAndLeavesTheRecord) {
    for (int code = 4; code <= 13; ++code) {
        // Even codes are written wide and odd ones narrow, so both string forms are cut at each of
        // their bytes.
        std::vector<BYTE> bytes = Sample(code, true, "/tmp/x.tif").Write(code % 2 == 0);
        for (size_t n = 0; n < bytes.size(); ++n) {
            CRasterRequest b(99);
            // The marker shows that a failed read leaves the path alone, even when the cut comes
            // after the path's own bytes.
            b.m_strRaster = "kept";
            std::vector<BYTE> cut(bytes.begin(), bytes.begin() + long(n));   // own buffer: ASan sees overreads
            EXPECT_FALSE(b.Read(cut.data(), int(cut.size()))) << code << " " << n;
            EXPECT_EQ(b.m_strRaster, "kept");
        }
        std::vector<BYTE> longer = bytes;
        // One byte too many is refused as well: a record has to be used up exactly.
        longer.push_back(0);
        CRasterRequest b;
        EXPECT_FALSE(b.Read(longer.data(), int(longer.size()))) << code;
    }
}

TEST(RasterRequestRecord, LyingLengthsAreRefused) {
    CRasterRequest r = Sample(7, true, "/tmp/src.tif");
    const std::vector<BYTE> good = r.Write(FALSE);
    struct Case {
        const char* what;
        size_t offset;
        std::vector<BYTE> bytes;
    };
    // Offsets: code 0..3, string length at 4.
    size_t regionCount = good.size() - r.m_region.size() - 4;
    // Each case overwrites only the bytes listed. A single {31} changes the low byte of the header
    // size from 32 to 31, and {3} claims a third rectangle in a block that has room for two.
    std::vector<Case> cases = {
        {"string longer than the record", 4, {0xFE}},
        {"16-bit string length", 4, {0xFF, 0xF0, 0xFF}},
        {"32-bit string length", 4, {0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x80}},
        {"64-bit string length", 4, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"region count past the end", regionCount, {0xFF, 0x00, 0x00, 0x00}},
        {"negative region count", regionCount, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"region header size", regionCount + 4, {31}},
        {"region type", regionCount + 8, {2}},
        {"rectangle count past the block", regionCount + 12, {3}},
        {"huge rectangle count", regionCount + 12, {0xFF, 0xFF, 0xFF, 0x7F}},
        {"region shorter than its header", regionCount, {8, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        std::vector<BYTE> bad = good;
        // Keeps the copy below inside the buffer, should a case be longer than what follows its
        // offset.
        ASSERT_LE(c.offset + c.bytes.size(), bad.size()) << c.what;
        std::copy(c.bytes.begin(), c.bytes.end(), bad.begin() + long(c.offset));
        CRasterRequest b;
        EXPECT_FALSE(b.Read(bad.data(), int(bad.size()))) << c.what;
    }
    // A wide string whose unit count would need twice the bytes left.
    CRasterRequest inv(10);
    inv.m_strRaster = "abcd";
    std::vector<BYTE> w = inv.Write(TRUE);   // code, FF FE FF, 4, 8 bytes
    // Index 7 is the character count, after 4 bytes of code and 3 of marker. Six characters would
    // need 12 bytes, but only 8 are left.
    w[7] = 6;
    CRasterRequest b;
    EXPECT_FALSE(b.Read(w.data(), int(w.size())));
    // A bool other than 0 or 1, and unknown codes.
    std::vector<BYTE> paste = Sample(9, false, "p").Write();
    // The transparency flag is the last byte of a code 9 record, so this changes the bool and
    // nothing else.
    paste.back() = 2;
    EXPECT_FALSE(b.Read(paste.data(), int(paste.size())));
    // 3 and 14 are the neighbours of the known range 4 to 13. Read stores such a code although it
    // returns FALSE, and Write gives back just the four bytes of the code.
    for (int code : {0, 3, 14, -1}) {
        std::vector<BYTE> only(4);
        std::memcpy(only.data(), &code, 4);
        EXPECT_FALSE(b.Read(only.data(), 4));
        EXPECT_EQ(b.m_nCode, code);
        EXPECT_EQ(CRasterRequest(code).Write(), only);   // written alone
    }
}

TEST(RasterRequestHandler, RasterizeIsHandedOnWithAndWithoutRegion) {
    struct Handler : CRasterRequestHandler {
        int calls = 0;
        // The comma operator counts the call and returns TRUE.
        BOOL OnRasterize(CRasterRequest&) override { return ++calls, TRUE; }
    } h;
    CRasterRequest r(13);
    EXPECT_TRUE(h.Dispatch(r));
    r.m_region = Region({{0, 0, 1, 1}});
    EXPECT_TRUE(h.Dispatch(r));
    EXPECT_EQ(h.calls, 2);
    // A code without a handler method is reported as FALSE and does not reach OnRasterize.
    CRasterRequest other(99);
    EXPECT_FALSE(h.Dispatch(other));
}

// ---------------------------------------------------------------------------
// The two ends, with short time-outs.

namespace {

class RequestProtocol : public testing::Test {
protected:
    void SetUp() override {
        // The time-outs are one global object shared by all tests in the program. The complete
        // object is saved here and put back in TearDown, as a later test depends on the default
        // replyLife.
        saved_ = RasterRequestTimeouts();
        CRasterRequestTimeouts& t = RasterRequestTimeouts();
        t.message = 8000;
        t.startup = 8000;
        t.total = 1500;
        t.poll = 20;
        t.quitWait = 500;
        // Longer than a failing attempt takes, so a failed request is tried a second time; a test
        // that wants a single attempt sets this to 0.
        t.retryWindow = 30000;
        pidFile_ = "/tmp/mv_harness_" + std::to_string(getpid()) + "_" +
                   testing::UnitTest::GetInstance()->current_test_info()->name();
        // Environment variables reach the server program because a child process inherits them.
        // This one tells it where to write its process id, and MV_HARNESS_MODE how to behave.
        setenv("MV_HARNESS_PIDFILE", pidFile_.c_str(), 1);
    }
    void TearDown() override {
        RasterRequestTimeouts() = saved_;
        unsetenv("MV_HARNESS_MODE");
        unsetenv("MV_HARNESS_PIDFILE");
        unlink(pidFile_.c_str());
    }
    // The protocol's message boxes.
    struct MessageLog : ICommonHost {
        std::vector<std::string> shown;
        void ShowMessage(LPCTSTR text) override { shown.push_back(text); }
    } messages;
    // Declared after messages, so it is destroyed first and the registered pointer does not
    // outlive the log.
    ScopedCommonHost registered{&messages};
    // Returns 0 when the file is missing or unreadable. Gone takes that as "not gone", so a server
    // that did not write its id fails the test instead of passing it.
    pid_t HarnessPid() const {
        std::ifstream f(pidFile_);
        int pid = 0;
        f >> pid;
        return pid;
    }
    // Signal 0 only asks whether the process exists. An ended child that nobody has waited for
    // still exists in this sense, so TRUE also shows that it has been reaped. The check for a
    // positive pid matters because kill with 0 addresses the caller's whole process group.
    static bool Gone(pid_t pid) { return pid > 0 && kill(pid, 0) != 0 && errno == ESRCH; }

    CRasterRequestTimeouts saved_;
    std::string pidFile_;
};

}  // namespace

TEST_F(RequestProtocol, ServerAnswersAndClientReadsTheReply) {
    setenv("MV_HARNESS_MODE", "ok", 1);
    CRasterRequest r = Sample(4, false, "/tmp/new.tif");
    r.m_nWidth = 1000;
    r.m_nHeight = 500;
    r.m_nDpi = 100;
    r.m_dUnitsPerMm = 2.0;
    r.m_ptInsert = {10, 20, 5};
    ASSERT_TRUE(SendRasterRequest(r, MORVALEN_COMM_HELPER)) << GetLastRasterRequestError();
    EXPECT_EQ(GetLastRasterRequestAttempts(), 1);
    // 1000 pixels at 100 dpi are 10 inches or 254 mm; at 2 units per mm that is 508, and with the
    // insertion point 518. The height gives 20 + 254 = 274 in the same way. The sample sets the
    // far point to 1, 2, 3, so these values can only come from the reply.
    EXPECT_DOUBLE_EQ(r.m_ptFar.x, 10 + 10 * 25.4 * 2);
    EXPECT_DOUBLE_EQ(r.m_ptFar.y, 20 + 5 * 25.4 * 2);
    EXPECT_DOUBLE_EQ(r.m_ptFar.z, 5);
    EXPECT_EQ(r.m_strRaster, "/tmp/new.tif");
    EXPECT_TRUE(messages.shown.empty());

    CRasterRequest save = Sample(6, false, "/tmp/\xE5\x9B\xBE.tif");
    ASSERT_TRUE(SendRasterRequest(save, MORVALEN_COMM_HELPER));
    // The path has a character outside windows-1252, so this also covers such text on the way out
    // and back.
    EXPECT_EQ(save.m_strFilter, "/tmp/\xE5\x9B\xBE.tif.saved");

    // Regions go out and come back empty; code 13 gets its status.
    CRasterRequest ras = Sample(13, true, "/tmp/ras.tif");
    ASSERT_TRUE(SendRasterRequest(ras, MORVALEN_COMM_HELPER));
    // The sample sends 0, so -1 shows that the status was taken from the reply.
    EXPECT_EQ(ras.m_nStatus, -1);
    EXPECT_TRUE(ras.m_region.empty());
}

TEST_F(RequestProtocol, FailedOperationReportsFailureWithoutText) {
    setenv("MV_HARNESS_MODE", "fail", 1);
    CRasterRequest r = Sample(10, false, "/tmp/inv.tif");
    EXPECT_FALSE(SendRasterRequest(r, MORVALEN_COMM_HELPER));
    // The server ran and reported that the operation failed. That is not a fault of the exchange,
    // so there is neither an error text nor a message box, although the request is still tried
    // twice.
    EXPECT_EQ(GetLastRasterRequestError(), "");
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(GetLastRasterRequestAttempts(), 2);
}

TEST_F(RequestProtocol, UnknownIdTimesOutAndTheServerIsStopped) {
    setenv("MV_HARNESS_MODE", "unknown", 1);
    RasterRequestTimeouts().retryWindow = 0;   // one attempt
    CRasterRequest r = Sample(10, false, "/tmp/inv.tif");
    EXPECT_FALSE(SendRasterRequest(r, MORVALEN_COMM_HELPER));
    CString expect;
    expect.Format("The process '%s' timed out", MORVALEN_COMM_HELPER);
    EXPECT_EQ(GetLastRasterRequestError(), expect);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0], expect.GetString());
    EXPECT_TRUE(Gone(HarnessPid()));
}

TEST_F(RequestProtocol, ServerThatNeverSignalsIsStoppedToo) {
    setenv("MV_HARNESS_MODE", "silent", 1);
    RasterRequestTimeouts().startup = 3000;   // long enough for the harness to write its pid
    std::vector<BYTE> reply;
    CString err;
    // Calls the inner step directly, which returns its error text through err and makes a single
    // attempt.
    EXPECT_FALSE(RunRequestServer(MORVALEN_COMM_HELPER, Sample(10, false, "x").Write(), 2000, 1000, reply, err));
    CString expect;
    expect.Format("The process '%s' never started up correctly", MORVALEN_COMM_HELPER);
    EXPECT_EQ(err, expect);
    EXPECT_TRUE(Gone(HarnessPid()));
}

TEST_F(RequestProtocol, ServerThatEndsEarlyEndedPremature) {
    setenv("MV_HARNESS_MODE", "exit", 1);
    std::vector<BYTE> reply;
    CString err;
    ULONGLONG start = GetTickCount64();
    EXPECT_FALSE(RunRequestServer(MORVALEN_COMM_HELPER, Sample(10, false, "x").Write(), 2000, 1000, reply, err));
    CString expect;
    expect.Format("The process '%s' ended premature", MORVALEN_COMM_HELPER);
    EXPECT_EQ(err, expect);
    // The fixture allows 8000 ms for start-up, so staying under 6000 shows that the end of the
    // process was noticed while waiting.
    EXPECT_LT(GetTickCount64() - start, 6000u);   // not the whole start-up wait
}

TEST_F(RequestProtocol, MissingProgramCantStartAndIsTriedTwice) {
    CString missing;
    missing.Format("/nonexistent/%d/MVV6", int(getpid()));
    CRasterRequest r = Sample(10, false, "/tmp/inv.tif");
    RasterRequestTimeouts().message = 300;
    EXPECT_FALSE(SendRasterRequest(r, missing));
    EXPECT_EQ(GetLastRasterRequestAttempts(), 2);
    EXPECT_EQ(GetLastRasterRequestError(), "Can't start '" + missing + "'");
    // Two attempts, but only one message box: the failure is shown once, after the last attempt.
    ASSERT_EQ(messages.shown.size(), 1u);
}

TEST(RequestServer, IdIsTheWholeTextOfOneToTenDigits) {
    EXPECT_EQ(CRequestServer::ParseId("7"), 7u);
    EXPECT_EQ(CRequestServer::ParseId("0000000007"), 7u);
    EXPECT_EQ(CRequestServer::ParseId("4294967295"), 4294967295u);
    // 0 stands for "no id", so it is refused as an id itself. 4294967296 has ten digits but is one
    // more than 32 bits can hold, and the last text is a file name that merely starts with digits.
    for (const char* text : {"", "0", "+7", " 7", "7 ", "-1", "12abc", "4294967296", "00000000007", "2024 plan.tif"})
        EXPECT_EQ(CRequestServer::ParseId(text), 0u) << '"' << text << '"';
    EXPECT_EQ(CRequestServer::ParseId(nullptr), 0u);
}

TEST(RequestServer, CommandLinesThatAreNoRequest) {
    for (const char* cmd : {"", "0", "abc", "12 extra", "-5", "99999999999", "+7", " 7"}) {
        CRequestServer s(cmd, nullptr);
        EXPECT_FALSE(s.m_bServed) << cmd;
        EXPECT_EQ(s.m_nId, 0u) << cmd;
    }
}

TEST(RequestServer, RecordThatDoesNotFitIsAnsweredWithItsCodeAloneAndNoOk) {
    static std::atomic<DWORD> seq{0};
    // Ids made here start at 0x50000000, and the later tests use bases 0x51000000 and 0x52000000.
    // With at most 0xFFFF * 0x100 added for the process, the ranges stay apart from one another.
    DWORD id = 0x50000000u + DWORD(getpid() % 0x10000) * 0x100 + ++seq;
    CString idText;
    idText.Format("%lu", static_cast<unsigned long>(id));
    // The client's part is played by hand: the semaphores exist before the server starts, so that
    // it finds them when it signals.
    CTSemaphore working("WORKING_" + idText, TRUE), ready("READY_" + idText, TRUE), ok("OK_" + idText, TRUE);
    std::vector<BYTE> bad = Sample(7, true, "/tmp/a.tif").Write();
    bad[4] = 0xFE;   // string longer than the record
    CMemMap post;
    ASSERT_TRUE(post.Post(bad.data(), int(bad.size()), 5000, id));
    struct Handler : CRasterRequestHandler {
        int calls = 0;
        BOOL OnSaveRegion(CRasterRequest&) override { return ++calls, TRUE; }
    } h;
    // The server needs its own thread, because its constructor does not return while the reply is
    // waiting to be read. The receive further down is what releases it.
    std::thread server([&] {
        CRequestServer s(idText, &h);
        EXPECT_TRUE(s.m_bServed);
        EXPECT_FALSE(s.m_bResult);
    });
    EXPECT_EQ(WaitForSingleObject(working.GetHandle(), 5000), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(ready.GetHandle(), 5000), WAIT_OBJECT_0);
    // OK is checked without waiting, after READY has arrived. READY alone says that a reply is
    // there, not that the operation succeeded.
    EXPECT_NE(WaitForSingleObject(ok.GetHandle(), 0), WAIT_OBJECT_0);
    // A time-out of 0 is enough, since the reply is posted before READY is signalled.
    CMemMap reply(id, FALSE, 0);
    ASSERT_EQ(reply.GetLength(), 4);
    int code = 0;
    std::memcpy(&code, reply.GetData(), 4);
    EXPECT_EQ(code, 7);
    EXPECT_EQ(reply.GetSenderProcessId(), GetCurrentProcessId());
    server.join();
    EXPECT_EQ(h.calls, 0);
}

namespace {

DWORD FreshId(DWORD base) {
    static std::atomic<DWORD> seq{0};
    return base + DWORD(getpid() % 0x10000) * 0x100 + ++seq;
}

CString IdText(DWORD id) {
    CString s;
    // The cast matches the argument to %lu, whatever type DWORD is on the platform.
    s.Format("%lu", static_cast<unsigned long>(id));
    return s;
}

}  // namespace

TEST(RequestServer, AReplyNobodyReadsKeepsTheServerForItsLifeOnly) {
    const DWORD id = FreshId(0x51000000u);
    const CString idText = IdText(id);
    CTSemaphore working("WORKING_" + idText, TRUE), ready("READY_" + idText, TRUE), ok("OK_" + idText, TRUE);
    // Code 99 is known to no handler, but it still gets a reply, so the server counts as having
    // served the request.
    std::vector<BYTE> request = CRasterRequest(99).Write();
    CMemMap post;
    ASSERT_TRUE(post.Post(request.data(), int(request.size()), 5000, id));
    // The limits below are derived from this default, so a changed or unrestored value should stop
    // the test here.
    ASSERT_EQ(RasterRequestTimeouts().replyLife, 10000u);
    std::atomic<ULONGLONG> ended{0};
    std::thread server([&] {
        CRequestServer s(idText, nullptr);
        ended = GetTickCount64();
        EXPECT_TRUE(s.m_bServed);
    });
    ASSERT_EQ(WaitForSingleObject(ready.GetHandle(), 5000), WAIT_OBJECT_0);
    const ULONGLONG posted = GetTickCount64();
    server.join();
    const long long waited = static_cast<long long>(ended - posted);
    // About 10 seconds are expected, with 1.5 seconds of tolerance either way for the scheduler
    // and for the moment between posting and READY.
    EXPECT_GE(waited, 8500);
    EXPECT_LE(waited, 11500);
}

TEST(RequestServer, AMessageOfAnotherUserIsNotRead) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to post as another user";
    const DWORD id = FreshId(0x52000000u);
    const CString idText = IdText(id);
    CTSemaphore working("WORKING_" + idText, TRUE);
    // The pipe lets the parent wait until the other user's message has been posted, or has failed
    // to be, before it starts the server.
    int toParent[2];
    ASSERT_EQ(pipe(toParent), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Another user posts a request under the same id.
        close(toParent[0]);
        char result = 'n';
        // The group has to change first: once the user id is no longer root, the process may not
        // change its group.
        if (setgid(65534) == 0 && setuid(65534) == 0) {
            std::vector<BYTE> request = CRasterRequest(10).Write();
            CMemMap post;
            if (post.Post(request.data(), int(request.size()), 20000, id)) result = 'y';
        }
        (void)!write(toParent[1], &result, 1);
        // The child stays alive because a sender's objects disappear when it exits, and the server
        // has to meet a message that is really there.
        pause();
        _exit(0);
    }
    // With the parent's copy of the write end closed, the read below returns 0 instead of blocking
    // if the child dies before it writes.
    close(toParent[1]);
    char result = 0;
    ASSERT_EQ(read(toParent[0], &result, 1), 1);
    close(toParent[0]);
    struct Handler : CRasterRequestHandler {
        int calls = 0;
        BOOL OnInvert(CRasterRequest&) override { return ++calls, TRUE; }
    } h;
    CRequestServer s(idText, &h);
    // The child is ended and collected before the checks, so a failing ASSERT cannot leave it
    // paused for good.
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    ASSERT_EQ(result, 'y') << "the other user could not post";
    // WORKING came, nothing was read: start-up goes on to the editor.
    EXPECT_EQ(WaitForSingleObject(working.GetHandle(), 0), DWORD(WAIT_OBJECT_0));
    EXPECT_FALSE(s.m_bServed);
    EXPECT_EQ(h.calls, 0);
}
