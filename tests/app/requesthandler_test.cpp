// The program's raster operations served to the plug-in's client: the built
// MVV6 without a display, with a private settings store and temporary folder,
// each request sent the way the plug-in sends it. A success is OK after
// WORKING and READY; a failure is READY without OK and every file as it was.
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/rasterrequest.h"
#include "platform/gdi/crgn.h"
#include "raster/traster.h"
#include "tests/app/apptest.h"
#include "tests/app/requesttest.h"

namespace {

namespace fs = std::filesystem;
using namespace requesttest;

std::string Shell(const std::string& cmd) {
    std::string out;
    if (FILE* p = popen((cmd + " 2>&1").c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
    }
    return out;
}

constexpr uid_t kNobody = 65534;

// Becomes the unprivileged user when running as root (root writes into
// read-only folders); false when the user could not be changed.
bool DropToNobody() {
    return geteuid() != 0 || (setgroups(0, nullptr) == 0 && setresgid(kNobody, kNobody, kNobody) == 0 &&
                              setresuid(kNobody, kNobody, kNobody) == 0);
}

// Whether the program can be run by the user SendUnprivileged becomes.
bool RunnableUnprivileged(const fs::path& program) {
    const pid_t pid = fork();
    if (pid == 0) _exit(DropToNobody() && access(program.c_str(), X_OK) == 0 ? 0 : 1);
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Sends the request through the program from a child process that first
// becomes an unprivileged user when it runs as root. 0: READY without OK; 1:
// OK; 2: no READY; 3: the user could not be changed.
int SendUnprivileged(const fs::path& program, const CRasterRequest& r) {
    const std::vector<BYTE> bytes = r.Write(TRUE);
    const pid_t pid = fork();
    if (pid == 0) {
        if (!DropToNobody()) _exit(3);
        std::vector<BYTE> reply;
        CString error;
        const BOOL ok = RunRequestServer(program.c_str(), bytes, 5000, 20000, reply, error);
        _exit(!error.IsEmpty() ? 2 : ok ? 1 : 0);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class RequestHandler : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(std::getenv("DISPLAY"), nullptr);
        fs::create_directories(env_.Store().parent_path());
        std::ofstream(env_.Store())
                << "MorvalenSettings 1\nkey \"Software\\\\Qentara\\\\Morvalen 7\\\\ProgramDefault\"\n"
                   "value \"Unit\" sz \"inch\"\n";
        store_ = apptest::ReadAll(env_.Store());
    }
    void TearDown() override {
        // Request mode only reads the store and leaves nothing in TMPDIR.
        EXPECT_EQ(apptest::ReadAll(env_.Store()), store_);
        EXPECT_TRUE(fs::is_empty(env_.Tmp()));
    }
    // Sends the request through the built MVV6; TRUE when OK came. READY
    // always comes (the error text is empty).
    BOOL Send(CRasterRequest& r) {
        const BOOL ok = SendRasterRequest(r, apptest::ProgramPath("MVV6").c_str());
        EXPECT_TRUE(GetLastRasterRequestError().IsEmpty()) << GetLastRasterRequestError().GetString();
        EXPECT_TRUE(r.m_region.empty());
        return ok;
    }
    // The same, keeping the reply even without OK.
    BOOL SendReadingTheReply(const CRasterRequest& r, CRasterRequest& answer) {
        std::vector<BYTE> reply;
        CString error;
        const BOOL ok =
                RunRequestServer(apptest::ProgramPath("MVV6").c_str(), r.Write(TRUE), 5000, 20000, reply, error);
        EXPECT_TRUE(error.IsEmpty()) << error.GetString();
        EXPECT_TRUE(answer.Read(reply.data(), static_cast<int>(reply.size())));
        return ok;
    }
    fs::path File(const char* name) const { return env_.Files() / name; }

    apptest::PrivateEnv env_;
    std::string store_;
};

TEST_F(RequestHandler, InvertKeepsGroup4SizeAndResolution) {
    const std::string page = WritePage(File("page.tif"), 240, 120, 300, {{10, 10, 30, 20}});
    CRasterRequest r(CRasterRequest::Invert);
    r.m_strRaster = page.c_str();
    ASSERT_TRUE(Send(r));
    auto back = Load(page);
    EXPECT_FALSE(IsInk(*back, 15, 15));
    EXPECT_TRUE(IsInk(*back, 100, 100));
    EXPECT_EQ(back->GetSize(), CSize(240, 120));
    const std::string info = Shell("tiffinfo " + page);
    EXPECT_NE(info.find("CCITT Group 4"), std::string::npos) << info;
    EXPECT_NE(info.find("Image Width: 240 Image Length: 120"), std::string::npos) << info;
    EXPECT_NE(info.find("Resolution: 300, 300 pixels/inch"), std::string::npos) << info;
    EXPECT_NE(info.find("Bits/Sample: 1"), std::string::npos) << info;
}

TEST_F(RequestHandler, SaveFilterGivesTheOwnRowAndTurnsAPositionIntoACode) {
    const std::string page = WritePage(File("page.tif"), 64, 64, 200, {});
    CRasterRequest r(CRasterRequest::GetSaveFilter);
    r.m_strRaster = page.c_str();
    r.m_nFilterIndex = 0; // FilterIndex only
    r.m_nFormatCode = CRasterRequest::kNotGiven;
    ASSERT_TRUE(Send(r));
    // The entry at that position of the filter's list is the Group 4 TIFF row.
    const std::string filter = r.m_strFilter.str();
    std::vector<std::string> entries;
    for (size_t at = 0; at < filter.size();) {
        const size_t bar = filter.find('|', filter.find('|', at) + 1);
        if (bar == std::string::npos || bar == at) break;
        entries.push_back(filter.substr(at, bar - at));
        at = bar + 1;
    }
    ASSERT_GE(r.m_nFilterIndex, 0);
    ASSERT_LT(r.m_nFilterIndex, int(entries.size())) << filter;
    const std::string& own = entries[size_t(r.m_nFilterIndex)];
    EXPECT_NE(own.find("(*.tif)"), std::string::npos) << own;
    EXPECT_NE(own.find("4"), std::string::npos) << own;
    const int tiff = r.m_nFilterIndex;

    // Both given: the code of that entry; past the list: -1 and no OK.
    CRasterRequest both(CRasterRequest::GetSaveFilter);
    both.m_strRaster = page.c_str();
    both.m_nFilterIndex = tiff;
    both.m_nFormatCode = 0;
    ASSERT_TRUE(Send(both));
    EXPECT_GT(both.m_nFormatCode, 0);
    both.m_nFilterIndex = 999;
    both.m_nFormatCode = 0;
    CRasterRequest answer;
    EXPECT_FALSE(SendReadingTheReply(both, answer));
    EXPECT_EQ(answer.m_nFormatCode, -1);
}

TEST_F(RequestHandler, SaveRegionWritesTheRegionsBox) {
    const std::string page = WritePage(File("page.tif"), 200, 150, 300, {{40, 30, 60, 50}});
    const std::string before = apptest::ReadAll(page);
    CRasterRequest r(CRasterRequest::SaveRegion);
    r.m_strRaster = page.c_str();
    r.m_strTarget = File("part.tif").c_str();
    r.m_nFormat = -1;
    r.m_region = RegionBytes({{40, 30, 100, 70}});
    ASSERT_TRUE(Send(r));
    auto part = Load(File("part.tif").string());
    EXPECT_EQ(part->GetSize(), CSize(60, 40));
    EXPECT_TRUE(IsInk(*part, 5, 5));
    EXPECT_FALSE(IsInk(*part, 30, 30));
    EXPECT_EQ(apptest::ReadAll(page), before);
}

TEST_F(RequestHandler, RotateTurnsTheRegionAboutThePoint) {
    // A bar right of the pivot (100, 100), inside the region around it.
    const std::string page = WritePage(File("page.tif"), 300, 300, 300, {{110, 98, 140, 102}, {250, 10, 260, 20}});
    CRasterRequest r(CRasterRequest::Rotate);
    r.m_strRaster = page.c_str();
    r.m_dAngle = M_PI / 2;
    r.m_nX = 100, r.m_nY = 100;
    r.m_region = RegionBytes({{50, 50, 150, 150}});
    ASSERT_TRUE(Send(r));
    auto back = Load(page);
    // Clockwise on screen: right of the pivot goes below it.
    EXPECT_FALSE(IsInk(*back, 125, 100));
    EXPECT_TRUE(IsInk(*back, 100, 125));
    EXPECT_TRUE(IsInk(*back, 255, 15)); // outside the region: untouched
}

TEST_F(RequestHandler, FillHolesOnlyInsideTheRegionAndDespeckleBySize) {
    // Two bars with a 2-pixel gap, once inside the region and once outside.
    const std::string page = WritePage(File("page.tif"), 300, 200, 300,
                                       {{20, 20, 40, 60}, {42, 20, 62, 60}, {220, 20, 240, 60}, {242, 20, 262, 60}});
    CRasterRequest fill(CRasterRequest::DespeckleFill);
    fill.m_strRaster = page.c_str();
    fill.m_nMode = 0;
    fill.m_nSize = 5;
    fill.m_region = RegionBytes({{0, 0, 150, 200}});
    ASSERT_TRUE(Send(fill));
    auto back = Load(page);
    EXPECT_TRUE(IsInk(*back, 40, 40));
    EXPECT_FALSE(IsInk(*back, 240, 40));

    // A 2-pixel speck goes, a 40-pixel blob stays (size 0.5 mm = 6 pixels).
    const std::string specks = WritePage(File("specks.tif"), 200, 200, 300, {{20, 20, 22, 22}, {100, 100, 140, 140}});
    CRasterRequest clean(CRasterRequest::DespeckleFill);
    clean.m_strRaster = specks.c_str();
    clean.m_nMode = 1;
    clean.m_nSize = 5;
    ASSERT_TRUE(Send(clean));
    back = Load(specks);
    EXPECT_FALSE(IsInk(*back, 20, 20));
    EXPECT_TRUE(IsInk(*back, 120, 120));
}

// The drawing as ezdxf reads it: its audit, then per IMAGE the file of its
// definition and its size in drawing units.
std::string DescribeDrawing(const fs::path& dxf) {
    return Shell(
            "/usr/bin/python3 -c \"import ezdxf,sys\n"
            "doc=ezdxf.readfile(sys.argv[1])\n"
            "a=doc.audit()\n"
            "print('errors', len(a.errors))\n"
            "for e in doc.modelspace().query('IMAGE'):\n"
            "  u=e.dxf.u_pixel; v=e.dxf.v_pixel; s=e.dxf.image_size\n"
            "  print('image', e.image_def.dxf.filename, round(u.magnitude*s.x,6), round(v.magnitude*s.y,6))\n"
            "\" " +
            dxf.string());
}

// A new-raster request (G4 TIFF) with its drawing.
CRasterRequest NewRasterRequest(const fs::path& dxf, const fs::path& tif, int dpi, int w, int h, double unitsPerMm) {
    CRasterRequest r(CRasterRequest::NewRaster);
    r.m_strDrawing = dxf.c_str();
    r.m_strRaster = tif.c_str();
    r.m_nFormat = -1;
    r.m_nDpi = dpi, r.m_nWidth = w, r.m_nHeight = h;
    r.m_dUnitsPerMm = unitsPerMm;
    return r;
}

TEST_F(RequestHandler, NewAndInsertedRasterGiveADxfWithOneImage) {
    CRasterRequest made = NewRasterRequest(File("new.dxf"), File("new.tif"), 200, 400, 300, 2);
    made.m_ptInsert = C3DPoint(10, 20, 0);
    CRasterRequest inserted(CRasterRequest::InsertRaster);
    inserted.m_strDrawing = File("inserted").c_str(); // no extension
    inserted.m_strRaster = WritePage(File("scan.tif"), 300, 600, 300, {}).c_str();
    inserted.m_dUnitsPerMm = 1;
    inserted.m_ptInsert = C3DPoint(0, 0, 0);
    struct Case {
        CRasterRequest* r;
        int w, h, dpi;
    };
    for (const Case& c : {Case{&made, 400, 300, 200}, Case{&inserted, 300, 600, 300}}) {
        CRasterRequest& r = *c.r;
        const C3DPoint at = r.m_ptInsert;
        ASSERT_TRUE(Send(r)) << r.m_nCode;
        const double w = c.w / double(c.dpi) * 25.4 * r.m_dUnitsPerMm, h = c.h / double(c.dpi) * 25.4 * r.m_dUnitsPerMm;
        EXPECT_NEAR(r.m_ptFar.x - at.x, w, 1e-9);
        EXPECT_NEAR(r.m_ptFar.y - at.y, h, 1e-9);
        const std::string info = Shell("tiffinfo " + r.m_strRaster.str());
        EXPECT_NE(info.find("Image Width: " + std::to_string(c.w) + " Image Length: " + std::to_string(c.h)),
                  std::string::npos)
                << info;
        EXPECT_NE(info.find("Resolution: " + std::to_string(c.dpi)), std::string::npos) << info;
        EXPECT_NE(info.find("Bits/Sample: 1"), std::string::npos) << info;
        std::ostringstream expect;
        expect << "errors 0\nimage " << r.m_strRaster.str() << ' ' << w << ' ' << h << '\n';
        EXPECT_EQ(DescribeDrawing(r.m_strDrawing.str()), expect.str());
        const std::string audit = Shell("/usr/bin/python3 -m ezdxf audit '" + r.m_strDrawing.str() + "'");
        EXPECT_NE(audit.find("No errors found."), std::string::npos) << audit;
    }

    // A DWG name is refused before anything is written.
    CRasterRequest dwg = made;
    dwg.m_strDrawing = File("new.dwg").c_str();
    dwg.m_strRaster = File("other.tif").c_str();
    EXPECT_FALSE(Send(dwg));
    EXPECT_FALSE(fs::exists(File("new.dwg")));
    EXPECT_FALSE(fs::exists(File("other.tif")));
}

// Ink within d pixels of (x, y).
bool InkNear(const CTRaster& r, int x, int y, int d = 3) {
    for (int dy = -d; dy <= d; ++dy)
        for (int dx = -d; dx <= d; ++dx)
            if (IsInk(r, x + dx, y + dy)) return true;
    return false;
}

TEST_F(RequestHandler, RasterizeDrawsTheDrawingInsideTheRegionOnly) {
    // A diagonal line from (0, 0) to (100, 100) written by ezdxf.
    const fs::path dxf = File("line.dxf");
    const std::string made =
            Shell("/usr/bin/python3 -c \"import ezdxf,sys\n"
                  "d=ezdxf.new('R2010')\n"
                  "d.modelspace().add_line((0,0),(100,100))\n"
                  "d.header['\\$EXTMIN']=(0,0,0)\n"
                  "d.header['\\$EXTMAX']=(100,100,0)\n"
                  "d.saveas(sys.argv[1])\n"
                  "\" " +
                  dxf.string());
    ASSERT_TRUE(fs::exists(dxf)) << made;
    auto request = [&](const std::string& page, double windowSize) {
        CRasterRequest r(CRasterRequest::Rasterize);
        r.m_strDrawing = dxf.c_str();
        r.m_strRaster = page.c_str();
        r.m_rcExtents = C3DRect{{0, 0, 0}, {windowSize, windowSize, 0}};
        return r;
    };
    // The line runs from the bottom-left to the top-right corner; the region
    // is the left half.
    const std::string half = WritePage(File("half.tif"), 200, 200, 100, {});
    CRasterRequest left = request(half, 100);
    left.m_region = RegionBytes({{0, 0, 100, 200}});
    ASSERT_TRUE(Send(left));
    EXPECT_EQ(left.m_nStatus, 0);
    auto back = Load(half);
    EXPECT_TRUE(InkNear(*back, 50, 150));
    EXPECT_TRUE(InkNear(*back, 90, 110));
    EXPECT_FALSE(InkNear(*back, 150, 50, 8));
    EXPECT_FALSE(InkNear(*back, 50, 50, 8));

    // Without a region the whole raster is drawn on.
    const std::string whole = WritePage(File("whole.tif"), 200, 200, 100, {});
    CRasterRequest all = request(whole, 100);
    ASSERT_TRUE(Send(all));
    back = Load(whole);
    EXPECT_TRUE(InkNear(*back, 50, 150));
    EXPECT_TRUE(InkNear(*back, 150, 50));

    // A wider window puts the drawing in the bottom-left quarter; a region at
    // the top right misses it: Result -1, the file unchanged.
    const std::string apart = WritePage(File("apart.tif"), 200, 200, 100, {});
    const std::string sum = Shell("sha256sum " + apart);
    CRasterRequest miss = request(apart, 400);
    miss.m_region = RegionBytes({{120, 0, 200, 80}});
    ASSERT_TRUE(Send(miss));
    EXPECT_EQ(miss.m_nStatus, -1);
    EXPECT_EQ(Shell("sha256sum " + apart), sum);

    // An empty window is refused.
    CRasterRequest empty = request(apart, 0);
    EXPECT_FALSE(Send(empty));
    EXPECT_EQ(Shell("sha256sum " + apart), sum);
}

TEST_F(RequestHandler, FailuresAnswerReadyWithoutOkAndChangeNoFile) {
    const std::string page = WritePage(File("page.tif"), 64, 64, 300, {{4, 4, 8, 8}});
    fs::create_directory(File("folder"));
    const std::string fifo = File("fifo.tif").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string before = apptest::ReadAll(page);
    struct Case {
        const char* what;
        CRasterRequest r;
    };
    auto with = [&](int code, const std::string& raster) {
        CRasterRequest r(code);
        r.m_strRaster = raster.c_str();
        return r;
    };
    std::vector<Case> cases;
    cases.push_back({"unknown code", with(99, page)});
    // The clipboard needs a display.
    cases.push_back({"copy without a display", with(CRasterRequest::CopyRegion, page)});
    cases.push_back({"paste without a display", with(CRasterRequest::PasteRaster, page)});
    cases.push_back({"missing raster", with(CRasterRequest::Invert, File("none.tif").string())});
    cases.push_back({"relative raster", with(CRasterRequest::Invert, "files/page.tif")});
    cases.push_back({"folder", with(CRasterRequest::Invert, File("folder").string())});
    cases.push_back({"FIFO", with(CRasterRequest::Invert, fifo)});
    CRasterRequest nan = with(CRasterRequest::Rotate, page);
    nan.m_dAngle = std::nan("");
    cases.push_back({"NaN angle", nan});
    CRasterRequest noFolder = with(CRasterRequest::SaveRegion, page);
    noFolder.m_strTarget = File("no/such/part.tif").c_str();
    noFolder.m_nFormat = -1;
    cases.push_back({"target folder missing", noFolder});
    CRasterRequest badFormat = with(CRasterRequest::SaveRegion, page);
    badFormat.m_strTarget = File("part.tif").c_str();
    badFormat.m_nFormat = 123456;
    cases.push_back({"format not in the table", badFormat});
    CRasterRequest negative = with(CRasterRequest::DespeckleFill, page);
    negative.m_nSize = -1;
    cases.push_back({"negative size", negative});
    const CRasterRequest newRaster = NewRasterRequest(File("part.dxf"), File("part.tif"), 300, 10, 10, 1);
    CRasterRequest dpi0 = newRaster;
    dpi0.m_nDpi = 0;
    cases.push_back({"Dpi 0", dpi0});
    CRasterRequest wide = newRaster;
    wide.m_nWidth = 70000;
    cases.push_back({"Width 70000", wide});
    CRasterRequest unit0 = newRaster;
    unit0.m_dUnitsPerMm = 0;
    cases.push_back({"UnitScale 0", unit0});
    for (Case& c : cases) {
        const int code = c.r.m_nCode;
        EXPECT_FALSE(Send(c.r)) << c.what;
        EXPECT_EQ(c.r.m_nCode, code) << c.what; // echoed
        EXPECT_EQ(apptest::ReadAll(page), before) << c.what;
        EXPECT_FALSE(fs::exists(File("part.tif"))) << c.what;
        EXPECT_FALSE(fs::exists(File("part.dxf"))) << c.what;
    }

    // Records that do not decode: a truncated one, a string past the end, a
    // region whose count runs past its bytes.
    CRasterRequest valid = with(CRasterRequest::Rotate, page);
    valid.m_region = RegionBytes({{0, 0, 8, 8}});
    std::vector<BYTE> good = valid.Write(TRUE);
    std::vector<BYTE> truncated(good.begin(), good.end() - 3);
    std::vector<BYTE> longString = good;
    longString[4] = 0xFE;
    std::vector<BYTE> pastRegion = good;
    const size_t regionAt = good.size() - valid.m_region.size();
    pastRegion[regionAt + 8] = 9; // nCount 9 of one rectangle's bytes
    for (const std::vector<BYTE>* bytes : {&truncated, &longString, &pastRegion}) {
        std::vector<BYTE> reply;
        CString error;
        EXPECT_FALSE(RunRequestServer(apptest::ProgramPath("MVV6").c_str(), *bytes, 5000, 20000, reply, error));
        EXPECT_TRUE(error.IsEmpty()) << error.GetString();
        EXPECT_EQ(apptest::ReadAll(page), before);
    }

    // A read-only folder: neither a raster in it is replaced (the save's
    // temporary file cannot be made beside it, although the file itself may
    // be written) nor a new file made there. The server runs as a user that
    // the folder's mode binds; a program in a folder that user cannot enter
    // (a checkout in root's home) runs from a copy in the private folder.
    fs::permissions(env_.root, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    fs::path program = apptest::ProgramPath("MVV6");
    if (!RunnableUnprivileged(program)) {
        const fs::path copy = env_.root / "program" / "MVV6";
        fs::create_directory(copy.parent_path());
        fs::copy_file(program, copy);
        program = copy;
        if (!RunnableUnprivileged(program))
            GTEST_SKIP() << "the unprivileged user (uid " << kNobody << ") cannot run " << program;
    }
    const fs::path locked = File("locked");
    fs::create_directory(locked);
    const std::string inLocked = WritePage(locked / "page.tif", 64, 64, 300, {{4, 4, 8, 8}});
    fs::permissions(inLocked,
                    fs::perms::all & ~(fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec));
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    const std::string lockedBefore = apptest::ReadAll(inLocked);
    CRasterRequest invertLocked = with(CRasterRequest::Invert, inLocked);
    CRasterRequest saveIntoLocked = with(CRasterRequest::SaveRegion, page);
    saveIntoLocked.m_strTarget = (locked / "part.tif").c_str();
    saveIntoLocked.m_nFormat = -1;
    for (const CRasterRequest* r : {&invertLocked, &saveIntoLocked}) {
        EXPECT_EQ(SendUnprivileged(program, *r), 0) << r->m_nCode;
        EXPECT_EQ(apptest::ReadAll(inLocked), lockedBefore);
        EXPECT_EQ(std::distance(fs::directory_iterator(locked), fs::directory_iterator()), 1);
    }
    // The same user inverts the raster once the folder is open to it.
    fs::permissions(locked, fs::perms::all);
    EXPECT_EQ(SendUnprivileged(program, invertLocked), 1);
    EXPECT_NE(apptest::ReadAll(inLocked), lockedBefore);
}

} // namespace
