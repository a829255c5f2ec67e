// The metafile holder: loading and refusing files, resolution and rotation,
// pages and the files it deletes, drawing through the graphics context; and
// the graphics context's chords recorded into a metafile.
#include <gtest/gtest.h>
#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/gdi/dc.h"
#include "raster/geometry.h"
#include "vector/tgraph.h"
#include "raster/traster.h"
#include "vector/wmf.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// A metafile of a device w x h pixels (wmm x hmm millimetres): white, the
// left half black. Header fields can be changed before it is written.
std::vector<BYTE> MakeEmf(int w, int h, int wmm, int hmm, void (*patch)(ENHMETAHEADER&) = nullptr) {
    // The frame is given in hundredths of a millimetre, hence the factor of 100.
    const RECT frame{0, 0, wmm * 100, hmm * 100};
    CMetaFileDC dc;
    EXPECT_TRUE(dc.CreateEnhanced(nullptr, nullptr, &frame, "test\0\0"));
    // White goes down over the whole area first and black over the left half after it; in the
    // other order the black would be covered.
    dc.FillSolidRect(0, 0, w, h, RGB(255, 255, 255));
    dc.FillSolidRect(0, 0, w / 2, h, RGB(0, 0, 0));
    HENHMETAFILE emf = dc.CloseEnhanced();
    // The first call, without a buffer, returns the size needed; the second fills the buffer.
    // After that the bytes stand on their own and the handle can be deleted.
    std::vector<BYTE> bits(GetEnhMetaFileBits(emf, 0, nullptr));
    GetEnhMetaFileBits(emf, UINT(bits.size()), bits.data());
    DeleteEnhMetaFile(emf);
    ENHMETAHEADER hdr;
    std::memcpy(&hdr, bits.data(), sizeof hdr);
    // The recorded device size is that of the reference device, so both fields are overwritten to
    // make the resolution depend on the arguments alone.
    hdr.szlDevice = SIZEL{w, h};
    hdr.szlMillimeters = SIZEL{wmm, hmm};
    // Runs last, so that a patch can also spoil the device fields set just above.
    if (patch) patch(hdr);
    std::memcpy(bits.data(), &hdr, sizeof hdr);
    return bits;
}

// A private temporary folder (also $TMPDIR while it lives) with files.
class WmfFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // An array and not a pointer to a literal, since mkdtemp writes the final name over the
        // six X characters.
        char tmpl[] = "/tmp/wmf_testXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        const char* old = getenv("TMPDIR");
        // Kept apart from oldTmp so that a variable that was not set can be told from one that was
        // empty, and TearDown can remove it again.
        hadTmp = old != nullptr;
        if (old) oldTmp = old;
        // Page files the holder makes for itself then land in this folder, where Files() can count
        // them.
        setenv("TMPDIR", dir.c_str(), 1);
    }
    void TearDown() override {
        if (hadTmp)
            setenv("TMPDIR", oldTmp.c_str(), 1);
        else
            unsetenv("TMPDIR");
        // The folder has to be emptied first, as rmdir only removes an empty one.
        for (const std::string& f : Files()) unlink((dir + "/" + f).c_str());
        rmdir(dir.c_str());
    }
    CString Write(const std::string& name, const std::vector<BYTE>& bytes) {
        const std::string p = dir + "/" + name;
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // before its path is returned.
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return CString(p.c_str());
    }
    std::vector<std::string> Files() const {
        std::vector<std::string> out;
        if (DIR* d = opendir(dir.c_str())) {
            // Names starting with a dot are left out, which drops the entries "." and "..". The
            // order readdir gives is not fixed, so tests should rely on the count or on names, not
            // on positions.
            while (dirent* e = readdir(d))
                if (e->d_name[0] != '.') out.push_back(e->d_name);
            closedir(d);
        }
        return out;
    }
    bool Exists(const CString& p) const { return access(p, F_OK) == 0; }
    std::string dir, oldTmp;
    bool hadTmp = false;
};

TEST_F(WmfFiles, OpensAndReportsSizeAndResolution) {
    CWmf wmf(Write("a4.emf", MakeEmf(2480, 3508, 210, 297)), false);
    ASSERT_TRUE(wmf.HasMetafile());
    EXPECT_EQ(wmf.GetPageCount(), 1);
    EXPECT_EQ(wmf.GetCurPage(), 0);
    EXPECT_EQ(wmf.GetDpi(), 300) << "299.96 rounded";
    // Worked out from the rounded resolution: 254000 / 300 = 846.67. The exact ratio 210 * 10000 /
    // 2480 would be 846.77, outside the tolerance.
    EXPECT_NEAR(wmf.GetUnitsPerPixel(), 846.67, 0.005);
    EXPECT_EQ(wmf.GetDeviceSize(FALSE), CSize(2480, 3508));
}

TEST_F(WmfFiles, RefusedFilesLeaveNoMetafile) {
    struct Case {
        const char* what;
        void (*patch)(ENHMETAHEADER&);
    } cases[] = {
        {"empty bounds", [](ENHMETAHEADER& h) { h.rclBounds = RECTL{0, 0, -1, -1}; }},
        {"zero-width bounds", [](ENHMETAHEADER& h) { h.rclBounds.right = h.rclBounds.left; }},
        {"zero millimetres", [](ENHMETAHEADER& h) { h.szlMillimeters.cx = 0; }},
        {"zero device", [](ENHMETAHEADER& h) { h.szlDevice = SIZEL{0, 0}; }},
    };
    for (const Case& c : cases) {
        // The same file is rewritten for each case, and the holder from the previous round is
        // already gone by then.
        CWmf wmf(Write("bad.emf", MakeEmf(100, 50, 10, 5, c.patch)), false);
        EXPECT_FALSE(wmf.HasMetafile()) << c.what;
        EXPECT_EQ(wmf.GetDpi(), 0) << c.what;
        EXPECT_EQ(wmf.GetUnitsPerPixel(), 0.0) << c.what;
    }
    CWmf missing(CString((dir + "/none.emf").c_str()), false);
    EXPECT_FALSE(missing.HasMetafile());
    // Longer than a metafile header, so the file has to be refused for what it contains and not
    // for its length.
    std::vector<BYTE> junk(300, 0x41);
    CWmf garbage(Write("junk.emf", junk), false);
    EXPECT_FALSE(garbage.HasMetafile());
}

TEST_F(WmfFiles, RotationAndDeviceSize) {
    CWmf wmf(Write("page.emf", MakeEmf(1000, 700, 100, 70)), false);
    ASSERT_TRUE(wmf.HasMetafile());
    struct Case {
        double angle;
        int turns;
    } cases[] = {{kPi / 2 + 0.009, 1}, {kPi / 2 + 0.02, 0}, {kPi, 2}, {3 * kPi / 2, 3}, {2 * kPi, 0}, {0, 0}, {1.0, 0}};
    for (const Case& c : cases) {
        EXPECT_TRUE(wmf.SetRotation(c.angle));
        EXPECT_EQ(wmf.GetQuarterTurns(), c.turns) << c.angle;
    }
    // The size swaps only when asked and on odd quarter turns.
    for (int turns = 0; turns < 4; ++turns) {
        wmf.SetRotation(turns * kPi / 2);
        const CSize odd(700, 1000), even(1000, 700);
        EXPECT_EQ(wmf.GetDeviceSize(TRUE), (turns & 1) ? odd : even) << turns;
        EXPECT_EQ(wmf.GetDeviceSize(FALSE), even) << turns;
    }
    // With the file gone, a holder that tried to load page 0 again would fail.
    unlink(wmf.GetPath());
    EXPECT_TRUE(wmf.SetPage(0)) << "a one-page holder answers without its file";
    EXPECT_FALSE(wmf.SetPage(1));
    EXPECT_FALSE(wmf.SetPage(-1));
}

TEST_F(WmfFiles, TakeMetafileMovesTheHandle) {
    CWmf a(Write("a.emf", MakeEmf(100, 50, 10, 5)), false);
    CWmf b;
    ASSERT_TRUE(a.HasMetafile());
    // Remembered before the move, so that the check below can show the same handle has changed
    // holders and was not copied.
    HENHMETAFILE h = a.GetMetafile();
    b.TakeMetafile(&a);
    EXPECT_FALSE(a.HasMetafile());
    EXPECT_EQ(b.GetMetafile(), h);
    EXPECT_EQ(b.GetDeviceSize(FALSE), CSize(100, 50));
    EXPECT_EQ(b.GetPageFileCount(), 0);
}

TEST_F(WmfFiles, PagesLoadAndTheHolderDeletesExactlyItsFiles) {
    const CString first = Write("first.emf", MakeEmf(100, 50, 10, 5));
    const CString user = Write("user.emf", MakeEmf(300, 100, 30, 10));
    const CString handed = Write("handed.emf", MakeEmf(400, 100, 40, 10));
    // All zero bytes, so it exists as a file but cannot be loaded as a page.
    const CString broken = Write("broken.emf", std::vector<BYTE>(120, 0));
    {
        // The inner block ends the holder's life before the files are counted, because the
        // deletion happens when it is destroyed.
        CWmf wmf(first, false);
        ASSERT_TRUE(wmf.HasMetafile());
        const std::vector<BYTE> second = MakeEmf(200, 100, 20, 10);
        // The first 100 of the metafile's bytes. The count of 4 that follows is the four files
        // written above, so the refused data left nothing behind.
        EXPECT_FALSE(wmf.AddPageData(second.data(), 100)) << "a cut metafile is refused";
        EXPECT_EQ(Files().size(), 4u) << "and leaves no file";
        ASSERT_TRUE(wmf.AddPageData(second.data(), second.size()));
        // The second argument says whether the holder takes over the file: user.emf is lent and
        // must survive, handed.emf is given away and must be deleted.
        wmf.AddPageFile(user, FALSE);
        wmf.AddPageFile(handed, TRUE);
        wmf.AddPageFile(broken, FALSE);
        // The file it was opened from, even when handed over under another spelling.
        wmf.AddPageFile(CString((dir + "/./first.emf").c_str()), TRUE);
        // Adding pages does not set the page count by itself. The list now runs: 0 the page made
        // from data, 1 user, 2 handed, 3 broken, 4 the opened file.
        wmf.SetPageCount(wmf.GetPageFileCount());
        ASSERT_EQ(wmf.GetPageCount(), 5);
        const CString made = wmf.GetPageFile(0);
        EXPECT_EQ(std::string(made).rfind(dir + "/MV", 0), 0u) << std::string(made);
        EXPECT_TRUE(Exists(made));

        EXPECT_TRUE(wmf.SetPage(0));
        EXPECT_EQ(wmf.GetDeviceSize(FALSE), CSize(200, 100));
        EXPECT_TRUE(wmf.SetPage(2));
        EXPECT_EQ(wmf.GetCurPage(), 2);
        EXPECT_EQ(wmf.GetDeviceSize(FALSE), CSize(400, 100));
        // A page that fails to load must leave the current one in place: the page number stays 2,
        // and the size stays that of handed.emf.
        EXPECT_FALSE(wmf.SetPage(3)) << "an unreadable page file";
        EXPECT_EQ(wmf.GetCurPage(), 2);
        EXPECT_EQ(wmf.GetDeviceSize(FALSE), CSize(400, 100));
        EXPECT_TRUE(wmf.HasMetafile());
        EXPECT_FALSE(wmf.SetPage(5));
        // The count now says 7 while the list has 5 files, so index 6 passes the count but has no
        // file to load.
        wmf.SetPageCount(7);
        EXPECT_FALSE(wmf.SetPage(6)) << "a count beyond the list is refused";
    }
    EXPECT_TRUE(Exists(first)) << "the opened file stays";
    EXPECT_TRUE(Exists(user));
    EXPECT_TRUE(Exists(broken));
    EXPECT_FALSE(Exists(handed));
    // first, user and broken are left; handed.emf and the page made from data were deleted.
    EXPECT_EQ(Files().size(), 3u) << "the page the holder made is gone";
}

// A 32-bit bitmap DC filled red.
struct Canvas {
    CDC dc;
    CBitmap bmp;
    CBitmap* old;
    Canvas(int w, int h) {
        dc.CreateCompatibleDC(nullptr);
        bmp.CreateBitmap(w, h, 1, 32, nullptr);
        old = dc.SelectObject(&bmp);
        // Red appears nowhere in the black and white test pages, so a pixel that is still red was
        // not painted.
        dc.FillSolidRect(0, 0, w, h, RGB(255, 0, 0));
    }
    // The old bitmap goes back in first, because bmp is destroyed before dc and a bitmap should
    // not be deleted while it is selected.
    ~Canvas() { dc.SelectObject(old); }
    COLORREF At(int x, int y) const { return dc.GetPixel(x, y); }
};

TEST_F(WmfFiles, DrawsThePageThroughTheGraph) {
    CWmf wmf(Write("page.emf", MakeEmf(100, 50, 10, 5)), false);
    ASSERT_TRUE(wmf.HasMetafile());
    // 100 pixels over 10 mm give 100 / 10 * 25.4 = 254.
    ASSERT_EQ(wmf.GetDpi(), 254);
    // The header-only raster of the document: one metafile pixel per raster pixel.
    CTRaster raster(100, 50, wmf.GetDpi());
    CTGraph g(&raster);
    // With 1000 world units to a pixel, 100000 x 50000 units cover 100 x 50 pixels. With the
    // offset the page lies at x 10 to 110 and y 20 to 70, its black half ending at x 60.
    g.m_nScaleX = g.m_nScaleY = 1000;
    g.m_dScaleX = g.m_dScaleY = 1000;
    g.m_nOffsetX = 10;
    g.m_nOffsetY = 20;
    {
        Canvas c(200, 200);
        g.SetDC(&c.dc);
        wmf.Draw(&g, 0, 0, 100000, 50000);
        EXPECT_EQ(c.At(35, 45), 0u) << "left half black";
        EXPECT_EQ(c.At(85, 45), 0xFFFFFFu);
        EXPECT_EQ(c.At(5, 5), RGB(255, 0, 0));
        EXPECT_EQ(c.At(115, 45), RGB(255, 0, 0));
    }
    {
        // One quarter turn clockwise: the left half comes on top, the page
        // 50 wide and 100 high from the same corner.
        Canvas c(200, 200);
        g.SetDC(&c.dc);
        wmf.SetRotation(kPi / 2);
        wmf.Draw(&g, 0, 0, 100000, 50000);
        // The turned page covers x 10 to 60 and y 20 to 120, black down to y 70. So y 40 is black
        // and y 100 white, while x 85 and y 125 lie outside it.
        EXPECT_EQ(c.At(35, 40), 0u);
        EXPECT_EQ(c.At(35, 100), 0xFFFFFFu);
        EXPECT_EQ(c.At(85, 40), RGB(255, 0, 0));
        EXPECT_EQ(c.At(35, 125), RGB(255, 0, 0));
        // The holder keeps its rotation between calls, so it is reset for the upright drawing
        // below.
        wmf.SetRotation(0);
    }
    {
        // A visible rectangle one device column wide draws nothing.
        Canvas c(200, 200);
        g.SetDC(&c.dc);
        // 999 units at 1000 to a pixel do not reach a second column.
        wmf.Draw(&g, 0, 0, 999, 50000);
        EXPECT_EQ(c.At(35, 45), RGB(255, 0, 0));
        // This call takes device pixels, not world units: the page fills 20 x 20 pixels, black up
        // to x 10. It can use the same canvas because the call before left it red.
        wmf.DrawGdiPlus(&c.dc, 0, 0, 20, 20);
        EXPECT_EQ(c.At(5, 10), 0u);
        EXPECT_EQ(c.At(15, 10), 0xFFFFFFu);
    }
}

// Counts the records of a type in a metafile.
int CountRecords(HENHMETAFILE emf, DWORD type) {
    std::vector<BYTE> bits(GetEnhMetaFileBits(emf, 0, nullptr));
    GetEnhMetaFileBits(emf, UINT(bits.size()), bits.data());
    int n = 0;
    // Every record begins with its type and its size in bytes, four bytes each, so the walk goes
    // from one record to the next by adding the size. It stops when fewer than eight bytes are
    // left.
    for (size_t off = 0; off + 8 <= bits.size();) {
        DWORD t, s;
        std::memcpy(&t, bits.data() + off, 4);
        std::memcpy(&s, bits.data() + off + 4, 4);
        // A size smaller than the record's own two fields cannot be right, and a size of zero
        // would keep the loop on the same spot for ever.
        if (s < 8) break;
        n += t == type;
        off += s;
    }
    return n;
}

TEST(TGraphRecording, ChordsReachTheMetafileAsLines) {
    CMetaFileDC dc;
    ASSERT_TRUE(dc.CreateEnhanced(nullptr, nullptr, nullptr, nullptr));
    CTGraph g;
    g.SetDC(&dc);
    g.m_nScaleX = g.m_nScaleY = 1000;
    g.m_nOffsetX = g.m_nOffsetY = 200;
    g.WArcPolyline(0, 0, 100000, 100000, 0, 0, 100000, 0, 1000);  // a quarter circle: 16 chords
    g.WArcPolyline(0, 0, 100000, 100000, 0, 100000, 0, 0, 1000);  // start = end: a full circle
    HENHMETAFILE emf = dc.CloseEnhanced();
    ASSERT_NE(emf, nullptr);
    // One move for each of the two arcs; the chords after it run on from the current position.
    EXPECT_EQ(CountRecords(emf, EMR_MOVETOEX), 2);
    // A chord is about 10 pixels long. The full circle measures 628.3 pixels, and 62.83 + 0.5 is
    // cut to 63; the quarter's 15.7 + 0.5 gives the 16.
    EXPECT_EQ(CountRecords(emf, EMR_LINETO), 16 + MvTrunc(100000 * 2 * kPi / 1000 / 10 + 0.5));
    ENHMETAHEADER h{};
    GetEnhMetaFileHeader(emf, sizeof h, &h);
    // The centre is at 200 and the radius is 100 pixels, so the far side lies at 100; one pixel is
    // allowed for rounding.
    EXPECT_LE(h.rclBounds.left, 200 - 99) << "the full circle reaches the far side";
    DeleteEnhMetaFile(emf);
}

}  // namespace

namespace {

TEST(TGraphRaster, DrawRasterEnlargesFromZoomEightAndPaintsBelow) {
    CTRaster raster(254, 0, 16, 16);  // 1000 world units per pixel
    // A single black pixel at column 3, row 2 of a white 16 x 16 raster.
    raster.GetPage()->PutPixelColor(3, 2, IMG_PALETTE_INDEX | 1);
    CTGraph g(&raster);
    Canvas c(200, 200);
    g.SetDC(&c.dc);
    // 1000 / 125 = 8 device pixels for each raster pixel, so the black one takes up x 24 to 31 and
    // y 16 to 23, and the whole raster 128 x 128.
    g.m_nScaleX = g.m_nScaleY = 125;  // zoom 8
    g.DrawRaster(&raster, 0, 0, 16000, 16000);
    EXPECT_EQ(c.At(3 * 8 + 3, 2 * 8 + 3), 0u);
    EXPECT_EQ(c.At(3 * 8 + 7, 2 * 8 + 3), 0xFFFFFFu) << "the square leaves its last column";
    EXPECT_EQ(c.At(150, 150), RGB(255, 0, 0)) << "outside the raster";
    Canvas d(200, 200);
    g.SetDC(&d.dc);
    // The raster now covers only 16 x 16 device pixels, so (20, 20) is already outside it.
    g.m_nScaleX = g.m_nScaleY = 1000;  // zoom 1: painted
    g.DrawRaster(&raster, 0, 0, 16000, 16000);
    EXPECT_EQ(d.At(3, 2), 0x202020u) << "the scaler's darkest shade at 1:1";
    EXPECT_EQ(d.At(4, 2), 0xFFFFFFu);
    EXPECT_EQ(d.At(20, 20), RGB(255, 0, 0));
}

}  // namespace

namespace {

TEST(TGraphRecording, FarOutlinesAreClampedAndStillFillTheVisiblePart) {
    CMetaFileDC dc;
    const RECT frame{0, 0, 1000, 1000};
    ASSERT_TRUE(dc.CreateEnhanced(nullptr, nullptr, &frame, nullptr));
    CBrush blue(RGB(0, 0, 255));
    // Selected while recording, so that the metafile carries the brush and the playback fills with
    // blue.
    dc.SelectObject(&blue);
    CTGraph g;
    g.SetDC(&dc);
    g.m_bMetafile = TRUE;
    CTGraphFill f(g);
    // A triangle whose far corners lie millions of pixels away.
    f.MoveTo(0, 0);
    f.LineTo(5000000, 0);
    f.LineTo(0, 5000000);
    f.LineTo(0, 0);
    // The coordinates of five million are held at 32767, the largest signed 16-bit value. The near
    // corner stays at 0, so the edges that meet there keep their directions.
    EXPECT_EQ(f.m_points[1].x, 32767);
    EXPECT_EQ(f.m_points[2].y, 32767);
    f.Fill();
    HENHMETAFILE emf = dc.CloseEnhanced();
    ASSERT_NE(emf, nullptr);
    Canvas c(40, 40);
    ENHMETAHEADER h{};
    GetEnhMetaFileHeader(emf, sizeof h, &h);
    // Played at its own device scale, the visible corner is filled.
    const RECT whole{h.rclBounds.left, h.rclBounds.top, h.rclBounds.right + 1, h.rclBounds.bottom + 1};
    // Makes sure the far corners are really in the recording, so that the fill below is not that
    // of a small shape.
    ASSERT_GT(whole.right, 1000);
    EnumEnhMetaFile(c.dc.m_hDC, emf, [](HDC d, HANDLETABLE* t, const ENHMETARECORD* r, int n, LPARAM) {
        // Each record is played one by one into the canvas. Returning 1 asks for the next record;
        // 0 would end the playback early.
        PlayEnhMetaFileRecord(d, t, r, UINT(n));
        return 1;
    }, nullptr, &whole);
    DeleteEnhMetaFile(emf);
    // Close to the right angle at (0, 0), well inside the triangle and inside the 40 x 40 canvas.
    EXPECT_EQ(c.At(10, 10), RGB(0, 0, 255));
}

}  // namespace
