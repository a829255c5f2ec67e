// The plug-in's request client against stand-in servers (short time-outs) and
// against the built main program serving one request.
#include "acadplugin/request/requestclient.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <tiffio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "common/memmap.h"
#include "common/tsemaphore.h"
#include "platform/mfc/win/winhooks.h"
#include "winapi.h"

namespace fs = std::filesystem;

// The ids the client draws come from getrandom: a test may queue the values
// the next four-byte draws give.
namespace {
// Guards g_draws, since getrandom can be called from any thread while a test fills or clears the
// queue.
std::mutex g_drawLock;
std::deque<DWORD> g_draws;
}  // namespace

// Defined in the executable, this takes the place of the C library's getrandom. A request of
// exactly four bytes takes the front of the queue; another length, or an empty queue, gets real
// random bytes from the kernel.
extern "C" ssize_t getrandom(void* buf, size_t len, unsigned flags) {
    {
        // The inner block releases the lock before the system call, which may block.
        std::lock_guard<std::mutex> g(g_drawLock);
        if (len == sizeof(DWORD) && !g_draws.empty()) {
            std::memcpy(buf, &g_draws.front(), sizeof(DWORD));
            g_draws.pop_front();
            return static_cast<ssize_t>(len);
        }
    }
    // Goes to the kernel directly, because calling getrandom by name would come back into this
    // function.
    return syscall(SYS_getrandom, buf, len, flags);
}

namespace {

// One message box the client tried to show, as caught by the hook in SetUp. The type keeps the MB_
// flags, from which the tests mask out the icon.
struct Box {
    CString text;
    UINT type = 0;
};

// A file that does not exist gives an empty list, so a log no server wrote to reads as no starts.
std::vector<std::string> Lines(const fs::path& file) {
    std::vector<std::string> out;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// Returns what follows the head in each matching line: "start 412 99" with the head "start " gives
// "412 99".
std::vector<std::string> Starting(const std::vector<std::string>& lines, const std::string& head) {
    std::vector<std::string> out;
    for (const std::string& l : lines)
        if (l.rfind(head, 0) == 0) out.push_back(l.substr(head.size()));
    return out;
}

// The pids of the "start <pid> <id>" lines.
std::vector<pid_t> StartedPids(const std::vector<std::string>& lines) {
    std::vector<pid_t> out;
    // stoi stops at the space, so "412 99" gives the pid 412.
    for (const std::string& s : Starting(lines, "start ")) out.push_back(std::stoi(s));
    return out;
}

std::vector<DWORD> StartedIds(const std::vector<std::string>& lines) {
    std::vector<DWORD> out;
    // Skips the pid and its space, so "412 99" gives the id 99.
    for (const std::string& s : Starting(lines, "start ")) out.push_back(std::stoul(s.substr(s.find(' ') + 1)));
    return out;
}

// Signal 0 only asks whether the process exists. An ended child that has not been waited for still
// exists, so this also demands that the client reaped its server.
bool Gone(pid_t pid) { return kill(pid, 0) != 0 && errno == ESRCH; }

// The shared-memory files of this user whose names carry the id.
std::vector<std::string> ObjectsOf(DWORD id) {
    std::vector<std::string> out;
    // The prefix of this user's object names is found by asking for the path of an object "x",
    // dropping the leading slash here and the "x" on the next line.
    const std::string prefix = MorvalenKernelObjectPath("x").substr(1);
    const std::string own = prefix.substr(0, prefix.size() - 1);
    const std::string mark = "_" + std::to_string(id);
    for (const auto& e : fs::directory_iterator("/dev/shm")) {
        const std::string name = e.path().filename().string();
        if (name.rfind(own, 0) != 0) continue;
        const size_t at = name.find(mark);
        if (at == std::string::npos) continue;
        const size_t end = at + mark.size();
        // The id must end where the mark ends: for id 12, "WORKING_12" counts and "WORKING_123"
        // does not.
        if (end == name.size() || !std::isdigit(static_cast<unsigned char>(name[end]))) out.push_back(name);
    }
    return out;
}

// Sets (or, with null, removes) an environment variable for its lifetime.
class ScopedEnv {
public:
    // The old value is copied, because setenv may invalidate the pointer getenv gave. had_ tells a
    // variable that was unset from one that was set but empty.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        const char* old = std::getenv(name);
        had_ = old != nullptr;
        if (had_) old_ = old;
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    ~ScopedEnv() {
        if (had_) setenv(name_.c_str(), old_.c_str(), 1);
        else unsetenv(name_.c_str());
    }

private:
    std::string name_, old_;
    bool had_ = false;
};

class RequestClient : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name into this buffer, so it must be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/mv-requestclient-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root_ = tmpl;
        log_ = root_ / "log";
        // Copied before the reference below changes the process-wide values. TearDown restores
        // from it, and the test of the real program goes back to it for longer waits.
        saved_ = RasterRequestTimeouts();
        CRasterRequestTimeouts& t = RasterRequestTimeouts();
        t.message = 3000;
        t.startup = 3000;
        t.total = 600;
        t.poll = 20;
        t.quitWait = 300;
        t.retryWindow = 30000;
        setenv("MV_FAKE_LOG", log_.c_str(), 1);
        SetRequestServerPath(MORVALEN_FAKE_SERVER);
        // Answers IDOK at once so that no test waits for a user. The hook captures this fixture,
        // so it must be removed before the fixture is destroyed.
        AfxSetMessageBoxHook([this](CWnd*, const CString& text, const CString&, UINT type) {
            boxes_.push_back({text, type});
            return IDOK;
        });
    }
    void TearDown() override {
        AfxSetMessageBoxHook(nullptr);
        SetRequestServerPath(nullptr);
        RasterRequestTimeouts() = saved_;
        unsetenv("MV_FAKE_LOG");
        unsetenv("MV_FAKE_MODE");
        // Draws a test queued but did not use would otherwise set the ids of the next test.
        std::lock_guard<std::mutex> g(g_drawLock);
        g_draws.clear();
        // With an error code, remove_all reports a failure without throwing out of TearDown.
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    static CRasterRequest Invert(const char* raster = "/tmp/page.tif") {
        CRasterRequest r(CRasterRequest::Invert);
        r.m_strRaster = raster;
        return r;
    }

public:   // the cases of a table reach these
    fs::path root_, log_;
    CRasterRequestTimeouts saved_;
    std::vector<Box> boxes_;
};

// ---------------------------------------------------------------------------

TEST_F(RequestClient, EachWayAServerBehavesEndsTheRequestAsItShould) {
    // A server that signals WORKING and then fails is tried once more, hence two starts for crash,
    // noreply and hang. One that never signals WORKING is given up after the first start.
    struct Case {
        const char* mode;
        BOOL result;
        size_t starts;      // one, or a second attempt
        size_t quits;       // quit requests the server saw
        const char* error;  // the text after "ERROR: ", empty for no box
    } cases[] = {
        {"ok", TRUE, 1, 0, ""},
        {"never", FALSE, 1, 0, "The process '%s' never started up correctly"},
        {"crash", FALSE, 2, 0, "The process '%s' ended premature"},
        {"noreply", FALSE, 2, 0, ""},
        {"hang", FALSE, 2, 2, "The process '%s' timed out"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        setenv("MV_FAKE_MODE", c.mode, 1);
        // The servers append to the log, so it is removed to count this case's lines alone.
        fs::remove(log_);
        boxes_.clear();
        // This case waits out the whole startup time, so it is cut from 3000 to 1000 ms and set
        // back after the request.
        if (std::strcmp(c.mode, "never") == 0) RasterRequestTimeouts().startup = 1000;
        CRasterRequest r = Invert();
        const ULONGLONG begin = GetTickCount64();
        EXPECT_EQ(SendRasterRequest(r), c.result);
        const ULONGLONG spent = GetTickCount64() - begin;
        RasterRequestTimeouts().startup = 3000;
        const auto lines = Lines(log_);
        const auto pids = StartedPids(lines);
        EXPECT_EQ(pids.size(), c.starts);
        EXPECT_EQ(GetLastRasterRequestAttempts(), int(c.starts));
        for (pid_t pid : pids) EXPECT_TRUE(Gone(pid)) << "the server is not left running: " << pid;
        EXPECT_EQ(Starting(lines, "quit").size(), c.quits);
        if (c.quits) {
            // Each attempt takes the total time of 600 ms and then the 300 ms given after the quit
            // request, which this server ignores: at least 1800 ms for two attempts.
            EXPECT_GE(spent, c.starts * (600u + 300u)) << "killed only after the grace";
        }
        if (*c.error) {
            CString expect;
            // The expected text is itself the format, with %s filled by the server's path.
            expect.Format((std::string("ERROR: ") + c.error).c_str(), MORVALEN_FAKE_SERVER);
            // One box for the whole request, even where two attempts failed.
            ASSERT_EQ(boxes_.size(), 1u);
            EXPECT_EQ(boxes_[0].text, expect);
            EXPECT_EQ(boxes_[0].type & MB_ICONMASK, UINT(MB_ICONERROR));
        } else {
            // The message is only evaluated when the check fails, so boxes_[0] is not touched
            // while the list is empty.
            EXPECT_TRUE(boxes_.empty()) << boxes_[0].text.GetString();
        }
        // The caller's request keeps its raster name whether the request succeeded or failed.
        EXPECT_EQ(r.m_strRaster, "/tmp/page.tif");
    }
}

TEST_F(RequestClient, AServerThatEndsAfterItBeganIsNoticedAtOnce) {
    setenv("MV_FAKE_MODE", "crash", 1);
    // With a poll of 100 ms, the limit of 200 ms below allows less than two polls, far from the
    // 5000 ms passed as the last time-out.
    RasterRequestTimeouts().poll = 100;
    const std::vector<BYTE> bytes = Invert().Write(TRUE);
    ULONGLONG began = 0;
    CRequestResult result = RunRequestServer(MORVALEN_FAKE_SERVER, bytes.data(), int(bytes.size()), 3000, 5000, &began);
    const ULONGLONG noticed = GetTickCount64();
    // began stays 0 when the server never got going, and the difference below would then mean
    // nothing.
    ASSERT_NE(began, 0u);
    EXPECT_LT(noticed - began, 200u);
    EXPECT_FALSE(result.m_bSuccess);
    EXPECT_EQ(result.m_pReply, nullptr);
    EXPECT_FALSE(CTProcess::IsRunning(result.m_process));
}

TEST_F(RequestClient, NoServerBesideTheModuleCantStartAndNothingIsLookedUpInPath) {
    // A program of that name first on PATH, which must never run.
    const fs::path bin = root_ / "bin";
    fs::create_directory(bin);
    // The script creates this file when it runs, so its absence at the end proves that neither
    // server name led to it.
    const fs::path marker = root_ / "started";
    {
        // The block closes the script before it could be run, as Linux refuses to execute a file
        // that is open for writing.
        std::ofstream script(bin / "MVV6");
        script << "#!/bin/sh\ntouch '" << marker.string() << "'\n";
    }
    // Without the execute permission a PATH search would pass the script over, and the test would
    // prove nothing.
    fs::permissions(bin / "MVV6", fs::perms::owner_all);
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    ScopedEnv first("PATH", (bin.string() + ":" + path).c_str());
    const CString beside = GetModuleFolderFile(nullptr, "MVV6");
    // Precondition: a real program beside the test would start, and the failure expected below
    // would not come.
    ASSERT_FALSE(fs::exists(beside.GetString())) << beside.GetString();
    // First a full path where no file lies, then the bare name, which a PATH search would resolve
    // to the script.
    for (const CString& server : {beside, CString("MVV6")}) {
        SCOPED_TRACE(server.GetString());
        boxes_.clear();
        SetRequestServerPath(server);
        CRasterRequest r = Invert();
        EXPECT_FALSE(SendRasterRequest(r));
        ASSERT_EQ(boxes_.size(), 1u);
        EXPECT_EQ(boxes_[0].text, "ERROR: Can't start '" + server + "'");
        EXPECT_EQ(boxes_[0].type & MB_ICONMASK, UINT(MB_ICONERROR));
        // A server that cannot be started is also tried twice, yet only one box is shown.
        EXPECT_EQ(GetLastRasterRequestAttempts(), 2);
    }
    EXPECT_FALSE(fs::exists(marker));
}

// ---------------------------------------------------------------------------

TEST_F(RequestClient, NoOtherProcessCanTakePartInAnExchange) {
    // Each check gets the fixture by reference, since a lambda in the table is built without
    // capturing it. A failed ASSERT leaves only that lambda, so the remaining cases still run.
    struct Case {
        const char* what;
        const char* mode;
        std::function<void(RequestClient&)> check;
    };
    const Case cases[] = {
        {"the exchange's objects are the user's alone", "modes",
         [](RequestClient& t) {
             CRasterRequest r = Invert();
             EXPECT_TRUE(SendRasterRequest(r));
             const auto modes = Starting(Lines(t.log_), "mode ");
             ASSERT_EQ(modes.size(), 4u);
             for (const std::string& m : modes) EXPECT_EQ(m.substr(m.find(' ') + 1), "600") << m;
         }},
        {"an id whose WORKING exists is given up for a fresh one", "ok",
         [](RequestClient& t) {
             const DWORD taken = 0x5A17C0DE, fresh = 0x5A17C0DF;
             // Stands for an exchange already using that id. It has to exist before the request is
             // sent, and stay alive until the last check.
             CTSemaphore planted(("WORKING_" + std::to_string(taken)).c_str(), TRUE, TRUE);
             ASSERT_TRUE(planted.GetHandle());
             {
                 std::lock_guard<std::mutex> g(g_drawLock);
                 // The client draws the taken id first and must draw again. The log then holds one
                 // start, with the fresh id.
                 g_draws = {taken, fresh};
             }
             CRasterRequest r = Invert();
             EXPECT_TRUE(SendRasterRequest(r));
             EXPECT_EQ(StartedIds(Lines(t.log_)), std::vector<DWORD>{fresh});
             // A wait of 0 only polls: the semaphore planted here must still be unsignalled after
             // the exchange.
             EXPECT_NE(WaitForSingleObject(planted.GetHandle(), 0), WAIT_OBJECT_0) << "nobody signalled it";
         }},
        {"a request sent twice posts two ids", "ok",
         [](RequestClient& t) {
             CRasterRequest r = Invert();
             EXPECT_TRUE(SendRasterRequest(r));
             // The same request object is sent again, so a new id has to come from the sending and
             // not from the record.
             EXPECT_TRUE(SendRasterRequest(r));
             const auto ids = StartedIds(Lines(t.log_));
             ASSERT_EQ(ids.size(), 2u);
             EXPECT_NE(ids[0], ids[1]);
         }},
        {"a reply another process posts is not taken, OK or not", "other",
         [](RequestClient& t) {
             // RunRequestServer is called directly to see the two results apart: the server's OK
             // arrived, so m_bSuccess is TRUE, but the reply was not accepted, so m_pReply is
             // null. SendRasterRequest then turns the missing reply into a failure.
             const std::vector<BYTE> bytes = Invert().Write(TRUE);
             CRequestResult result =
                     RunRequestServer(MORVALEN_FAKE_SERVER, bytes.data(), int(bytes.size()), 3000, 3000);
             EXPECT_TRUE(result.m_bSuccess);
             EXPECT_EQ(result.m_pReply, nullptr);
             // Read before the next request, whose servers add "other" lines of their own to the
             // log.
             EXPECT_EQ(Starting(Lines(t.log_), "other ").size(), 1u) << "the other process did post";
             CRasterRequest r = Invert();
             EXPECT_FALSE(SendRasterRequest(r));
         }},
        {"a reply of another code is refused", "code",
         [](RequestClient&) {
             const std::vector<BYTE> bytes = Invert().Write(TRUE);
             CRequestResult result =
                     RunRequestServer(MORVALEN_FAKE_SERVER, bytes.data(), int(bytes.size()), 3000, 3000);
             EXPECT_TRUE(result.m_bSuccess);
             EXPECT_EQ(result.m_pReply, nullptr);
             CRasterRequest r = Invert();
             EXPECT_FALSE(SendRasterRequest(r));
             // The refused reply carried the code Rotate, and none of it may reach the caller's
             // request.
             EXPECT_EQ(r.m_nCode, CRasterRequest::Invert);
         }},
        {"a descriptor the host left inheritable does not reach the server", "fds",
         [](RequestClient& t) {
             const int fd = open("/dev/null", O_RDONLY);   // no O_CLOEXEC
             // Must lie above the standard streams 0 to 2, or it could not be told from them in
             // the server's list.
             ASSERT_GE(fd, 3);
             CRasterRequest r = Invert();
             EXPECT_TRUE(SendRasterRequest(r));
             close(fd);
             EXPECT_EQ(Starting(Lines(t.log_), "fd "), (std::vector<std::string>{"0", "1", "2"}));
         }},
        {"a file name of an exchange has no extension and no file, inside the private folder", "ok",
         [](RequestClient& t) {
             const fs::path exchange = t.root_ / "exchange";
             ASSERT_TRUE(fs::create_directory(exchange));
             fs::permissions(exchange, fs::perms::owner_all, fs::perm_options::replace);
             // No server runs in this case; it looks only at the name CTempFile makes up.
             CTempFile file(exchange.c_str(), "", "MV");
             const fs::path path(file.GetString());
             EXPECT_EQ(path.parent_path(), exchange);
             EXPECT_EQ(path.extension(), "");
             EXPECT_EQ(path.filename().string().rfind("MV", 0), 0u);
             EXPECT_FALSE(fs::exists(path));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setenv("MV_FAKE_MODE", c.mode, 1);
        fs::remove(log_);
        boxes_.clear();
        c.check(*this);
        // Holds for "other" and "code" too: their requests fail, but without a box.
        EXPECT_TRUE(boxes_.empty()) << "a server that answers shows nothing";
    }
}

TEST_F(RequestClient, TheFolderOfAModuleIsWhereItsFileLies) {
    const fs::path self = fs::read_symlink("/proc/self/exe");
    EXPECT_EQ(GetModuleFolderFile(nullptr, "MVV6"), (self.parent_path() / "MVV6").c_str());
    // A backslash in the name comes out as a slash, so Windows-style relative paths work.
    EXPECT_EQ(GetModuleFolderFile(GetModuleHandle(nullptr), "sub\\MVV6"), (self.parent_path() / "sub/MVV6").c_str());
    // A shared library by its handle: the folder of the file the loader mapped.
    HMODULE tiff = GetModuleHandle("libtiff.so.6");
    // The library is already loaded, because this test calls libtiff itself.
    ASSERT_NE(tiff, nullptr);
    char file[4096] = {};
    ASSERT_GT(GetModuleFileName(tiff, file, sizeof file), 0u);
    EXPECT_EQ(GetModuleFolderFile(tiff, "MVV6"), (fs::path(file).parent_path() / "MVV6").c_str());
    // A handle that belongs to no module gives an empty string instead of some default folder.
    EXPECT_EQ(GetModuleFolderFile(reinterpret_cast<HMODULE>(uintptr_t(0x10)), "MVV6"), "");
}

// ---------------------------------------------------------------------------
// The built main program as the server.

// A white 1-bit page with a black block, Group 4 compressed.
void WriteG4Page(const std::string& path, int w, int h) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tif, nullptr);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    // With this setting a 0 bit is white and a set bit is ink, so a zeroed row is a blank line.
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, h);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, 200.0f);
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, 200.0f);
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    // Rounded up to whole bytes: 64 pixels take 8 bytes, 65 would take 9.
    std::vector<unsigned char> row((w + 7) / 8);
    for (int y = 0; y < h; ++y) {
        std::fill(row.begin(), row.end(), 0);
        // The block covers rows 8 to 23 and columns 8 to 39. Off centre on the 64-pixel-wide page,
        // it would also show up a mirrored result.
        if (y >= 8 && y < 24)
            for (int x = 8; x < 40; ++x) row[x / 8] |= 0x80 >> (x % 8);   // ink on a white page
        TIFFWriteScanline(tif, row.data(), y, 0);
    }
    TIFFClose(tif);
}

// Black pixels of a 1-bit TIFF, row by row.
std::vector<std::vector<bool>> BlackPixels(const std::string& path, uint16_t* compression) {
    // Stays empty when the file cannot be opened or is not 1-bit, and ends early at a row that
    // cannot be read. Callers therefore check the number of rows before comparing.
    std::vector<std::vector<bool>> out;
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif) return out;
    uint32_t w = 0, h = 0;
    uint16_t bits = 0, photometric = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetField(tif, TIFFTAG_COMPRESSION, compression);
    if (bits == 1) {
        std::vector<unsigned char> row(TIFFScanlineSize(tif));
        for (uint32_t y = 0; y < h; ++y) {
            if (TIFFReadScanline(tif, row.data(), y, 0) < 0) break;
            std::vector<bool> line(w);
            for (uint32_t x = 0; x < w; ++x) {
                const bool set = row[x / 8] & (0x80 >> (x % 8));
                // Reads either bit meaning as black or not black, so a page saved with the
                // opposite photometric setting still compares by what is seen.
                line[x] = photometric == PHOTOMETRIC_MINISWHITE ? set : !set;
            }
            out.push_back(std::move(line));
        }
    }
    TIFFClose(tif);
    return out;
}

std::string TiffInfo(const std::string& path) {
    std::string out;
    // Error output is merged in, so a failure of tiffinfo appears in the text. The path is put in
    // single quotes for the shell and must not contain one itself.
    if (FILE* p = popen(("tiffinfo '" + path + "' 2>&1").c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
    }
    return out;
}

TEST_F(RequestClient, TheProgramInvertsAGroup4PageAndLeavesNoObjectOfTheExchange) {
    RasterRequestTimeouts() = saved_;
    for (const char* d : {"config", "tmp", "files", "runtime"}) fs::create_directory(root_ / d);
    // The XDG rules want the runtime folder to be accessible to its owner alone.
    fs::permissions(root_ / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    // The program runs headless with its own settings and temporary folder.
    ScopedEnv config("XDG_CONFIG_HOME", (root_ / "config").c_str());
    ScopedEnv runtime("XDG_RUNTIME_DIR", (root_ / "runtime").c_str());
    ScopedEnv tmp("TMPDIR", (root_ / "tmp").c_str());
    // Null removes DISPLAY, so the program has no X display to open.
    ScopedEnv display("DISPLAY", nullptr);

    const std::string page = (root_ / "files" / "page.tif").string();
    WriteG4Page(page, 64, 32);
    // Makes sure the page starts out as Group 4, so that the same check at the end shows the
    // compression was kept.
    EXPECT_NE(TiffInfo(page).find("CCITT Group 4"), std::string::npos);
    uint16_t compression = 0;
    const auto was = BlackPixels(page, &compression);
    ASSERT_EQ(was.size(), 32u);

    CRasterRequest r = Invert(page.c_str());
    const std::vector<BYTE> bytes = r.Write(TRUE);
    DWORD id = 0;
    {
        // The first inversion goes through RunRequestServer to get at the id and the raw reply.
        // The reply is read inside this block, while result is alive, and the id is copied out for
        // the search at the end.
        CRequestResult result = RunRequestServer(MORVALEN_MVV6, bytes.data(), int(bytes.size()), 30000, 120000);
        id = result.m_nId;
        EXPECT_TRUE(result.m_bSuccess) << result.m_strError.GetString();
        ASSERT_NE(result.m_pReply, nullptr);
        CRasterRequest answer;
        EXPECT_TRUE(answer.Read(result.m_pReply, result.m_nReply));
        EXPECT_EQ(answer.m_nCode, CRasterRequest::Invert);
    }
    SetRequestServerPath(MORVALEN_MVV6);
    CRasterRequest again = Invert(page.c_str());
    EXPECT_TRUE(SendRasterRequest(again));   // inverted twice: as it was
    // The third inversion in all, counting the direct one above. An odd number leaves the page
    // inverted.
    EXPECT_TRUE(SendRasterRequest(again));   // and once more: inverted

    const auto now = BlackPixels(page, &compression);
    ASSERT_EQ(now.size(), was.size());
    // Counts pixels that kept their colour. Of the 64 x 32 = 2048 pixels none may, so a page left
    // as it was would give 2048.
    size_t same = 0;
    for (size_t y = 0; y < now.size(); ++y)
        for (size_t x = 0; x < now[y].size(); ++x) same += now[y][x] == was[y][x];
    EXPECT_EQ(same, 0u) << "every pixel inverted";
    EXPECT_NE(TiffInfo(page).find("CCITT Group 4"), std::string::npos) << TiffInfo(page);
    EXPECT_TRUE(boxes_.empty());

    std::vector<std::string> left;
    // Looks up to 100 times, 20 ms apart, so objects that disappear within about two seconds of
    // the exchange still pass.
    for (int i = 0; i < 100; ++i) {
        left = ObjectsOf(id);
        if (left.empty()) break;
        Sleep(20);
    }
    EXPECT_TRUE(left.empty()) << left.front();
    // TMPDIR pointed here, so a temporary file the program left behind would show.
    EXPECT_TRUE(fs::is_empty(root_ / "tmp"));
}

}  // namespace
