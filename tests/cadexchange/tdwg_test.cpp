// The DWG/DXF host: opening files of the independent writers, the layouts,
// version names, refusals, the file search tables, the layout arithmetic and
// the rendering (metafiles, the screen cache, aborts, switches, pen widths).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <sys/stat.h>

#include "cadexchange/tdwg.h"
#include "cadexchange/vecexportautocad.h"
#include "platform/cadkit/ctb.h"
#include "platform/cadkit/shx.h"
#include "platform/gdi/emf.h"
#include "tests/cadexchange/exporttest.h"
#include "tests/platform/cadkit/cadkittest.h"

namespace {

// Joins the name to the scratch folder as text and creates nothing. Tests that use the same name
// share one path, so a later write replaces the earlier file: the paper cases in EdgeCases all go
// through paper.dxf in turn.
std::string Scratch(const std::string& name) { return CadkitScratch() + "/" + name; }

// A DXF text with one model line (or none) and optionally one paper layout
// whose limits, extents, paper units and content are given.
struct PaperSpec {
    // Drawing writes these even when they are zero. EdgeCases leaves them zero so that the layout
    // falls back to its extents, while APaperLayoutShowsItsViewport sets them and leaves the
    // extents zero.
    double limW = 0, limH = 0;      // limits from (0, 0); 0: none
    double extW = 0, extH = 0;      // extents from (0, 0)
    int units = 1;                  // 0 inches, 1 mm
    // Written whenever a paper spec is passed. Left at their defaults they still give a LINE
    // entity, of no length, at the origin.
    OdGePoint3d a, b;               // a line in the paper block
    bool viewport = false;          // a viewport showing the model at (50, 50), 100 x 100
};

// Builds the whole DXF text in memory. The entities carry no colour of their own, so colour, the
// colour number of layer 0, decides how everything in the drawing appears. Without a paper spec
// the *Paper_Space block stays empty and no Layout1 object is written, which leaves the Model
// layout alone.
std::string Drawing(const std::vector<std::pair<OdGePoint3d, OdGePoint3d>>& modelLines, const PaperSpec* paper = nullptr,
                    int colour = 7) {
    DxfText t;
    t.Header("AC1015");
    t.Section("TABLES");
    t.Add(0, "TABLE").Add(2, "LAYER");
    t.Add(0, "LAYER").Add(2, "0").Add(70, "0").Add(62, std::to_string(colour)).Add(6, "CONTINUOUS");
    t.Add(0, "ENDTAB");
    t.Add(0, "TABLE").Add(2, "BLOCK_RECORD");
    // The handles 1F and 1E are the link between blocks and layouts: each LAYOUT object below
    // names its block through group 330. Changing a handle here means changing it there as well.
    t.Add(0, "BLOCK_RECORD").Add(5, "1F").Add(2, "*Model_Space");
    t.Add(0, "BLOCK_RECORD").Add(5, "1E").Add(2, "*Paper_Space");
    t.Add(0, "ENDTAB");
    t.EndSection();
    // std::to_string gives six decimals, so a coordinate such as 0.0000001 would be written as
    // 0.000000. The z of the points is not written, which makes each line flat.
    auto line = [&](const OdGePoint3d& a, const OdGePoint3d& b) {
        t.Add(0, "LINE").Add(8, "0").Add(10, std::to_string(a.x)).Add(20, std::to_string(a.y));
        t.Add(11, std::to_string(b.x)).Add(21, std::to_string(b.y));
    };
    t.Section("BLOCKS");
    // The model block is closed at once and stays empty here, because the model lines go to the
    // ENTITIES section. The paper content, in contrast, must stand between BLOCK and ENDBLK of its
    // own block.
    t.Add(0, "BLOCK").Add(2, "*Model_Space").Add(10, "0").Add(20, "0").Add(0, "ENDBLK");
    t.Add(0, "BLOCK").Add(2, "*Paper_Space").Add(10, "0").Add(20, "0");
    if (paper) {
        line(paper->a, paper->b);
        if (paper->viewport) {
            // Groups 10/20 and 40/41 place the viewport on the paper, 12/22 and 45 choose the
            // centre and height of the model view. 100 paper units show 100 model units, so the
            // scale is 1 and a model point lands on the same paper coordinates.
            t.Add(0, "VIEWPORT").Add(8, "0").Add(10, "50").Add(20, "50").Add(40, "100").Add(41, "100").Add(68, "1");
            t.Add(69, "2").Add(12, "50").Add(22, "50").Add(45, "100");
        }
    }
    t.Add(0, "ENDBLK");
    t.EndSection();
    t.Section("ENTITIES");
    for (const auto& [a, b] : modelLines) line(a, b);
    t.EndSection();
    t.Section("OBJECTS");
    t.Add(0, "LAYOUT").Add(5, "30").Add(100, "AcDbPlotSettings").Add(72, "1").Add(100, "AcDbLayout").Add(1, "Model");
    t.Add(71, "0").Add(330, "1F");
    if (paper) {
        // Group 72 counts as the paper units only inside the AcDbPlotSettings part. The 71 that
        // follows AcDbLayout is the tab order, 0 for Model and 1 for Layout1, so the 100 markers
        // have to stay in this order.
        t.Add(0, "LAYOUT").Add(5, "31").Add(100, "AcDbPlotSettings").Add(72, std::to_string(paper->units));
        t.Add(100, "AcDbLayout").Add(1, "Layout1").Add(71, "1");
        // Both rectangles start at (0, 0): groups 10 to 21 hold the limits, 14 to 25 the extents.
        // A test can therefore choose only their width and height.
        t.Add(10, "0").Add(20, "0").Add(11, std::to_string(paper->limW)).Add(21, std::to_string(paper->limH));
        t.Add(14, "0").Add(24, "0").Add(15, std::to_string(paper->extW)).Add(25, std::to_string(paper->extH));
        t.Add(330, "1E");
    }
    t.End();
    return t.Text();
}

// Replaces any file already at that path and returns the path, so the call can stand inside a
// CTDwg constructor call. The returned temporary lives until that constructor has finished, which
// keeps its c_str() pointer valid for the opening.
std::string WriteDrawing(const std::string& name, const std::string& text) {
    std::string p = Scratch(name);
    WriteWholeFile(p, text);
    return p;
}

// A host whose questions are counted and answered from fields.
class AskingDwg : public CTDwg {
public:
    using CTDwg::CTDwg;
    // Replaces the question to the user, so that no dialog waits during a test. With fontAnswer
    // left empty the lookup ends at the internal font, and the counter shows whether the host
    // asked again for a name it had already settled.
    CString AskForFontFile(const CString& name) override {
        ++fontAsks;
        lastFont = name;
        return fontAnswer;
    }
    // The path returned is always empty; an answer can come only through the substitute argument.
    // The two ways stay apart because a substitute is entered among the host's temporary files, as
    // the substitute test checks.
    CString AskForXrefFile(const CString& path, CString& substitute) override {
        ++xrefAsks;
        substitute = substituteAnswer;
        return CString();
    }
    int fontAsks = 0, xrefAsks = 0;
    CString lastFont, fontAnswer, substituteAnswer;
};

// Takes every waiting message of this thread off the queue without dispatching it. The abort tests
// depend on this: a mouse message left by an earlier step would stop the next opening or render
// for the wrong reason.
void DrainQueue() {
    MSG m;
    while (::PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
}

// A 32-bit memory DC of the given size, white.
struct Canvas {
    // The members are destroyed in reverse order, the bitmap before the DC. That is why the
    // destructor has to select the old bitmap first.
    CDC dc;
    CBitmap bmp;
    CBitmap* old = nullptr;
    Canvas(int w, int h) {
        CDC screen;
        // The screen DC is only borrowed. It must be detached again and given back with ReleaseDC,
        // otherwise the CDC destructor would delete a handle that came from GetDC.
        screen.Attach(::GetDC(nullptr));
        dc.CreateCompatibleDC(&screen);
        // Made compatible with the screen DC and not with dc: a new memory DC holds a monochrome
        // bitmap, and a bitmap compatible with it would lose the colours the tests read back.
        bmp.CreateCompatibleBitmap(&screen, w, h);
        ::ReleaseDC(nullptr, screen.Detach());
        old = dc.SelectObject(&bmp);
        dc.FillSolidRect(0, 0, w, h, RGB(255, 255, 255));
    }
    // GDI does not delete a bitmap that is still selected into a DC, so the original one goes back
    // in before bmp is destroyed.
    ~Canvas() { dc.SelectObject(old); }
    COLORREF At(int x, int y) { return dc.GetPixel(x, y); }
};

// All three channels must be below 128. Pure red (255, 0, 0) is therefore not dark, and tests that
// draw in red have to compare with that colour as well.
bool Dark(COLORREF c) { return GetRValue(c) < 128 && GetGValue(c) < 128 && GetBValue(c) < 128; }

TEST(TDwgOpen, FilesOfTheIndependentWriters) {
    const std::string& dir = CadkitFixtures();
    struct Case {
        const char* file;
        const char* version;
        int layouts;
    } cases[] = {
        {"layouts.dxf", "AutoCAD 2000-2002", 2},  // a model line, Layout1 with a line, Layout2 empty
        {"gdal.dxf", "AutoCAD 2004-2006", 1},
        {"R2018.dxf", "AutoCAD", 1},
        {"R12.dxf", "AutoCAD R11/12/LT2", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // The arguments after the path are the font folder, the progress object, the profile
        // section of the pen table and the switch that hides non-plottable layers. Here all of
        // them are switched off.
        CTDwg dwg((dir + "/" + c.file).c_str(), "", nullptr, "", FALSE);
        ASSERT_TRUE(dwg.IsOpen());
        EXPECT_EQ(dwg.GetErrorText(), "");
        EXPECT_EQ(dwg.GetVersionName(), c.version);
        EXPECT_EQ(dwg.GetLayoutCount(), c.layouts);
        EXPECT_EQ(dwg.GetLayoutName(0), "Model");
        EXPECT_EQ(dwg.GetFileName(), (dir + "/" + c.file).c_str());
    }
    CTDwg dwg((dir + "/layouts.dxf").c_str(), "", nullptr, "", FALSE);
    EXPECT_EQ(dwg.GetLayoutName(1), "Layout1");
    // Layout2 is present in the file but has nothing on it, so it is neither counted nor found by
    // name. The failed lookup returns -1 and leaves its reason in the error text.
    EXPECT_EQ(dwg.GetLayoutIndex("Layout2"), -1);
    EXPECT_EQ(dwg.GetErrorText(), "No Layout with that name");
    EXPECT_EQ(dwg.GetLayoutIndex("Layout1"), 1);
}

TEST(TDwgOpen, NonPlottableLayersHiddenOnRequest) {
    DxfText t;
    t.Header("AC1015");
    t.Section("TABLES");
    t.Add(0, "TABLE").Add(2, "LAYER");
    // Group 290 with 0 marks the layer as not plottable. Walls has no 290 at all, and the test
    // fixes that a missing group counts as plottable.
    t.Add(0, "LAYER").Add(2, "Notes").Add(70, "0").Add(62, "3").Add(290, "0");
    t.Add(0, "LAYER").Add(2, "Walls").Add(70, "0").Add(62, "1");
    t.Add(0, "ENDTAB");
    t.End();
    std::string path = WriteDrawing("plot.dxf", t.Text());
    for (BOOL hide : {FALSE, TRUE}) {
        CTDwg dwg(path.c_str(), "", nullptr, "", hide);
        const OdDbDatabase* db = dwg.database();
        const OdDbLayer& notes = db->layers[size_t(db->findLayer("Notes"))];
        const OdDbLayer& walls = db->layers[size_t(db->findLayer("Walls"))];
        // With hide set, both flags must be on. Without it, the check only says that they are not
        // both on.
        EXPECT_EQ(notes.off && notes.frozen, bool(hide));
        EXPECT_FALSE(walls.off || walls.frozen);
    }
}

// A host made with a pen section reads the section's table while it is
// constructed, which releases the host's plot style table: that table must
// already exist then and still exist when the pen table goes. The host is
// built in memory full of stale bytes, as the heap may hand it out.
TEST(TDwgOpen, PenTableFromTheProfileSection) {
    // Declared first and so destroyed last: the profile scope outlasts the saved table and the
    // host that reads from it.
    exporttest::ProfileScope profile;
    CPenTable saved(nullptr, "", 1.0);
    // The array counts from 0 and the pens from 1, in hundredths of a millimetre: index 0 is pen 1
    // with 0.70 mm, index 253 is pen 254 with 0.05 mm.
    saved.m_nWidth[0] = 70;
    saved.m_nWidth[253] = 5;
    saved.SaveToProfile("Pens");
    // Raw memory is taken first so that it can be filled before the constructor runs. With 0xA5 in
    // every byte, a pointer member used before its own construction is not null by luck, and the
    // mistake shows.
    void* storage = ::operator new(sizeof(CTDwg));
    std::memset(storage, 0xA5, sizeof(CTDwg));
    auto* dwg = new (storage) CTDwg((CadkitFixtures() + "/R2000.dxf").c_str(), "", nullptr, "Pens", FALSE);
    EXPECT_TRUE(dwg->IsOpen());
    EXPECT_EQ(dwg->GetPenTable().m_nWidth[0], 70);
    EXPECT_EQ(dwg->GetPenTable().m_nWidth[253], 5);
    EXPECT_FALSE(dwg->HasPlotStyleTable());
    // An object built by placement new needs its destructor called by hand, and the raw memory is
    // then freed separately. The checks above are EXPECT and not ASSERT, since an early return
    // would skip both steps.
    dwg->~CTDwg();
    ::operator delete(storage);
}

TEST(TDwgOpen, AecWarningAndVersionCodes) {
    CTDwg dwg("", "", nullptr, "", FALSE);
    EXPECT_EQ(dwg.GetAecWarning(30), "");
    // Delivers the message directly, in place of a drawing that would cause it. The same code 30
    // gives an empty text before this call and the notice after it. Codes 23 and 30 get the notice
    // and 31 does not, so the border lies between 30 and 31.
    dwg.warning("Something. Saving the drawing will update any AEC objects to the current version.");
    EXPECT_EQ(dwg.GetAecWarning(31), "");
    EXPECT_EQ(dwg.GetAecWarning(30), CTDwg::kAecNotice);
    EXPECT_EQ(dwg.GetAecWarning(23), CTDwg::kAecNotice);
    EXPECT_EQ(odVersionName(28), "AutoCAD");
}

TEST(TDwgOpen, FailuresAndTheirTexts) {
    std::string real = ReadWholeFile(CadkitFixtures() + "/R2000.dxf");
    // A folder whose name looks like a drawing's: the path exists, but it cannot be read as a
    // file.
    std::filesystem::create_directories(Scratch("afolder.dxf"));
    struct Case {
        // Empty bytes mean that nothing is written: missing.dxf has to stay absent and afolder.dxf
        // is already a folder.
        std::string name, bytes;
        bool opens;
        // Only the beginning of the error text, because the damage message goes on with a line
        // number that depends on the fixture. An empty text compares nothing, so the first two
        // cases only check that the opening fails.
        std::string text;
    } cases[] = {
        {"missing.dxf", "", false, ""},
        {"afolder.dxf", "", false, ""},
        {"plot.dwf", "(DWF V06.00)rest", false, "DWF files cannot be read by this build."},
        {"plot_as.dwg", "(DWF V06.00)rest", false, "DWF files cannot be read by this build."},
        {"old.dwg", std::string("AC1018\0\0\0\0\0\0", 12), false,
         "DWG drawings cannot be read by this build (AutoCAD 2004-2006). Save the drawing as DXF and open that."},
        {"garbage.dxf", "garbage\n\x01\x02 not a drawing\n", false, "The file is not a DXF file"},
        {"cut.dxf", real.substr(0, real.size() * 7 / 10), true, "Damaged DXF file at line "},
        {"cut before its entities.dxf", real.substr(0, real.size() * 3 / 10), false, "Damaged DXF file at line "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = Scratch(c.name);
        if (!c.bytes.empty()) WriteWholeFile(path, c.bytes);
        CTDwg dwg(path.c_str(), "", nullptr, "", FALSE);
        EXPECT_EQ(bool(dwg.IsOpen()), c.opens);
        EXPECT_EQ(std::string(dwg.GetErrorText().GetString()).substr(0, c.text.size()), c.text);
        if (!c.opens) {
            EXPECT_EQ(dwg.GetLayoutCount(), 0);
        }
    }
}

// A cut drawing opens with what was read up to the cut, the reader's text
// kept; one cut before anything drawn is refused with that text, never
// opened empty.
TEST(TDwgOpen, ACutDrawingOpensWithWhatWasReadOrIsRefusedWhenNothingWasDrawn) {
    // Covers the text form and the binary form of DXF, because a cut falls differently in each:
    // within a line of text or within a binary value.
    for (const char* name : {"R2000.dxf", "R12_bin.dxf"}) {
        std::string real = ReadWholeFile(CadkitFixtures() + "/" + name);
        int opened = 0, refused = 0;
        for (int tenth = 1; tenth < 10; ++tenth) {
            SCOPED_TRACE(std::string(name) + " at tenth " + std::to_string(tenth));
            std::string path = Scratch("cut_" + std::to_string(tenth) + ".dxf");
            // Multiplies before dividing, so that the integer division does not lose the fraction:
            // tenth 3 of 1005 bytes keeps 301 bytes.
            WriteWholeFile(path, real.substr(0, real.size() * size_t(tenth) / 10));
            CTDwg dwg(path.c_str(), "", nullptr, "", FALSE);
            // Opened or not, the reader's description is the text.
            EXPECT_EQ(std::string(dwg.GetErrorText().GetString()).rfind("Damaged DXF file", 0), 0u)
                << dwg.GetErrorText().GetString();
            if (dwg.IsOpen()) {
                ++opened;
                EXPECT_GE(dwg.GetLayoutCount(), 1);
                EXPECT_EQ(dwg.GetLayoutName(0), "Model");
                const OdDbDatabase* db = dwg.database();
                ASSERT_NE(db, nullptr);
                // An opened drawing must hold at least one model entity; opening with an empty
                // model would hide the damage from the user.
                EXPECT_GT(db->entityCount(db->modelSpace()), 0u);
            } else {
                ++refused;
                EXPECT_EQ(dwg.GetLayoutCount(), 0);
            }
        }
        // Both outcomes have to occur for each file. Otherwise one branch of the loop would never
        // run and its checks would pass without testing anything.
        EXPECT_GE(opened, 1) << name;
        EXPECT_GE(refused, 1) << name;
    }
}

TEST(TDwgOpen, ThumbnailAbortIsNotRecovered) {
    DrainQueue();
    ::PostMessage(nullptr, WM_LBUTTONDOWN, 0, 0);
    // The waiting click is noticed while the file is read. The result has to differ from a cut
    // file: what was read so far is not kept, and the error text names the abort and not damage.
    CTDwg dwg((CadkitFixtures() + "/R2000.dxf").c_str(), "", new CDDTumbProg, "", FALSE);
    EXPECT_FALSE(dwg.IsOpen());
    EXPECT_EQ(dwg.GetErrorText(), "Thumbnail creation aborted");
    // Removes the click if the aborted opening left it in the queue; the second opening would
    // otherwise stop for the same reason.
    DrainQueue();
    // Without the click it opens.
    CTDwg again((CadkitFixtures() + "/R2000.dxf").c_str(), "", new CDDTumbProg, "", FALSE);
    EXPECT_TRUE(again.IsOpen());
}

// A progress bar window that keeps the messages it is sent.
class BarWnd : public CWnd {
public:
    // Keeps only the two progress bar messages, set range (WM_USER + 1) and set position (WM_USER
    // + 2). Everything else, such as the messages of window creation, only passes through, so that
    // seen[0] is the first progress message.
    LRESULT WindowProc(UINT m, WPARAM w, LPARAM l) override {
        if (m == WM_USER + 1 || m == WM_USER + 2) seen.push_back({m, w, l});
        return CWnd::WindowProc(m, w, l);
    }
    struct Msg {
        UINT m;
        WPARAM w;
        LPARAM l;
    };
    std::vector<Msg> seen;
};

TEST(TDwgOpen, ReadingFeedsTheProgressBar) {
    BarWnd bar;
    ASSERT_TRUE(bar.CreateEx(0, nullptr, "bar", WS_POPUP, CRect(0, 0, 100, 10), nullptr, 0));
    CTDwg dwg((CadkitFixtures() + "/R2000.dxf").c_str(), "", new CDDProgress(&bar), "", FALSE);
    ASSERT_TRUE(dwg.IsOpen());
    // Fewer than three messages could not hold the range, one position and the final 0. The
    // assertion also protects the indexing below.
    ASSERT_GE(bar.seen.size(), 3u);
    // The range 0..100 first, then positions that only grow, up to 100, and 0 at the end.
    EXPECT_EQ(bar.seen[0].m, UINT(WM_USER + 1));
    EXPECT_EQ(bar.seen[0].l, LPARAM(MAKELONG(0, 100)));
    int last = -1;
    size_t positions = 0;
    // Leaves out the first message, the range, and the last one, the return to 0, which would
    // break the rule of growing positions.
    for (size_t i = 1; i + 1 < bar.seen.size(); ++i) {
        EXPECT_EQ(bar.seen[i].m, UINT(WM_USER + 2));
        int p = int(bar.seen[i].w);
        // A 0 directly after the range is allowed but not counted, because last still has to start
        // below the first real position.
        if (p == 0 && i == 1) continue;
        // Strictly greater, so a position is never sent twice. Reading reports whole percents only
        // when they change, and the number of messages stays bounded however long the file is.
        EXPECT_GT(p, last);
        last = p;
        ++positions;
    }
    EXPECT_EQ(last, 100);
    EXPECT_LE(positions, 101u);
    EXPECT_EQ(bar.seen.back().w, WPARAM(0));
    bar.DestroyWindow();
}

TEST(TDwgOpen, ProgressSteps) {
    // Records each reported percent and then passes it on, so the base class behaves as it would
    // without the recorder.
    struct Recorder : CDDProgress {
        std::vector<int> seen;
        void SetPercent(int p) override {
            seen.push_back(p);
            CDDProgress::SetPercent(p);
        }
    };
    Recorder r;
    // A limit of 0 must not lead to a division by zero: the first step reports 100 at once.
    r.m_nLimit = 0;
    r.Step();
    EXPECT_EQ(r.seen, std::vector<int>{100});
    Recorder s;
    s.m_nLimit = 3;
    // Five steps on a limit of 3 report 100/3 = 33, 200/3 = 66 and 100. The fourth and fifth go
    // past the limit and report nothing.
    for (int i = 0; i < 5; ++i) s.Step();
    EXPECT_EQ(s.seen, (std::vector<int>{33, 66, 100}));
}

TEST(TDwgHost, TheInternalFontLivesWithTheHosts) {
    // The font file is shared by all living hosts, so the test only makes sense when it starts
    // with none. A host left alive elsewhere in the program would fail it here.
    ASSERT_EQ(CTDwg::InstanceCount(), 0);
    std::string first;
    {
        CTDwg a;
        first = CTDwg::InternalFontPath().GetString();
        ASSERT_FALSE(first.empty());
        struct stat st {};
        ASSERT_EQ(::stat(first.c_str(), &st), 0);
        std::string folder = first.substr(0, first.rfind('/'));
        struct stat fs {};
        ASSERT_EQ(::stat(folder.c_str(), &fs), 0);
        // Only the owner may enter the folder. The host also deletes files from it, which makes it
        // matter that nobody else can put files there.
        EXPECT_EQ(fs.st_mode & 0777, 0700u);
        auto font = odLoadShxFont(first);
        ASSERT_TRUE(font);
        EXPECT_EQ(font->kind(), OdShxFont::Kind::Unifont);
        EXPECT_TRUE(font->hasShape('A'));
        {
            // The second host shares the file of the first. When it goes, the count falls from 2
            // to 1 and the file must stay, because a still needs it; only the last host takes away
            // the file and its folder.
            CTDwg b;
            EXPECT_EQ(CTDwg::InstanceCount(), 2);
            EXPECT_EQ(CTDwg::InternalFontPath().GetString(), first);
        }
        EXPECT_EQ(::stat(first.c_str(), &st), 0);
    }
    EXPECT_EQ(CTDwg::InstanceCount(), 0);
    struct stat st {};
    EXPECT_NE(::stat(first.c_str(), &st), 0);
    EXPECT_NE(::stat(first.substr(0, first.rfind('/')).c_str(), &st), 0);
    CTDwg later;
    // The path is asked for again and not compared with the first one: after the count has reached
    // 0 a new host sets the font up anew, and the place may differ.
    std::string second = CTDwg::InternalFontPath().GetString();
    EXPECT_EQ(::stat(second.c_str(), &st), 0);
}

TEST(TDwgHost, FindFileTables) {
    std::string dir = Scratch("refs");
    std::filesystem::create_directories(dir);
    std::string main = dir + "/main.dxf";
    WriteWholeFile(main, Drawing({{{0, 0, 0}, {1, 1, 0}}}));
    WriteWholeFile(dir + "/other.dxf", Drawing({}));
    std::filesystem::create_directories(dir + "/fonts");
    // The file name is in upper case while the case below asks for "romans". The host adds the
    // extension and turns the name to upper case, which finds this file even where file names are
    // case-sensitive.
    WriteWholeFile(dir + "/fonts/ROMANS.SHX", "x");
    AskingDwg dwg(main.c_str(), (dir + "/fonts/").c_str(), nullptr, "", FALSE);
    ASSERT_TRUE(dwg.IsOpen());
    const OdDbDatabase* db = dwg.database();
    std::string internal = CTDwg::InternalFontPath().GetString();
    struct Case {
        const char* name;
        OdFindFileHint hint;
        std::string result;
        // The key the result is remembered under, or null when the tables are not checked. Fonts
        // are kept under their upper-case name with extension, so "missing" and "missing.shx"
        // share one entry; other files keep the name as it was asked for.
        const char* key;
        std::string remembered;
    } cases[] = {
        {"missing", kFontFile, internal, "MISSING.SHX", "<Not found, using internal font>"},
        {"missing.shx", kFontFile, internal, "MISSING.SHX", "<Not found, using internal font>"},
        {"ARIAL.TTF", kFontFile, internal, "ARIAL.TTF", "<Not found, using internal font>"},
        {"romans", kFontFile, dir + "/fonts/ROMANS.SHX", "ROMANS.SHX", dir + "/fonts/ROMANS.SHX"},
        {"", kFontFile, "", nullptr, ""},
        {"ghost.png", kEmbeddedImageFile, "", "ghost.png", "<Not found>"},
        {"ghost.png", kEmbeddedImageFile, "", "ghost.png", "<Not found>"},
        {"other.dxf", kXRefDrawing, dir + "/other.dxf", nullptr, ""},
        {"main.dxf", kXRefDrawing, "", "main.dxf", "<Not found>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(dwg.findFile(c.name, db, c.hint), c.result);
        if (c.key) {
            // Fonts and other files have separate tables, chosen by the hint, so a font and an
            // image of the same name do not overwrite each other's result.
            const auto& table = c.hint == kFontFile ? dwg.FontTable() : dwg.FileTable();
            auto it = table.find(c.key);
            ASSERT_NE(it, table.end());
            EXPECT_EQ(it->second, c.remembered);
        }
    }
    // Each missing name was asked for once, with its upper-case name and extension.
    EXPECT_EQ(dwg.fontAsks, 2);  // MISSING.SHX and ARIAL.TTF
    // The second lookup of ghost.png is answered from the table without a question. main.dxf
    // exists but is the open drawing itself, so it is not accepted as its own reference and leads
    // to a question; other.dxf is found beside the drawing without one.
    EXPECT_EQ(dwg.xrefAsks, 2);  // ghost.png and main.dxf
    // Closing forgets the tables.
    dwg.CloseDrawing();
    EXPECT_TRUE(dwg.FontTable().empty());
    EXPECT_TRUE(dwg.FileTable().empty());
}

TEST(TDwgHost, SubstitutesAreDeletedOnlyInsideThePrivateFolder) {
    std::string main = WriteDrawing("sub.dxf", Drawing({{{0, 0, 0}, {1, 1, 0}}}));
    AskingDwg dwg(main.c_str(), "", nullptr, "", FALSE);
    std::string folder = CTDwg::InternalFontPath().GetString();
    // The folder that holds the internal font is the private one, so its path is taken from the
    // font's path.
    folder = folder.substr(0, folder.rfind('/'));
    std::string inside = folder + "/sub.png", outside = Scratch("keep.png");
    WriteWholeFile(inside, "x");
    WriteWholeFile(outside, "x");
    dwg.substituteAnswer = inside.c_str();
    EXPECT_EQ(dwg.findFile("a.png", dwg.database(), kEmbeddedImageFile), inside);
    dwg.substituteAnswer = outside.c_str();
    EXPECT_EQ(dwg.findFile("b.png", dwg.database(), kEmbeddedImageFile), outside);
    // Both substitutes are listed, the outside one too. The decision what may be deleted is made
    // only at closing and depends on the folder, so a user's own file survives.
    EXPECT_EQ(dwg.TempFiles().size(), 2u);
    dwg.CloseDrawing();
    EXPECT_FALSE(std::filesystem::exists(inside));
    EXPECT_TRUE(std::filesystem::exists(outside));
}

TEST(TDwgLayout, EdgeCases) {
    // The model: a 50 x 20 box; DwgToDoc truncates towards zero.
    {
        CTDwg dwg(WriteDrawing("m50.dxf", Drawing({{{0, 0, 0}, {50, 20, 0}}})).c_str(), "", nullptr, "", FALSE);
        C3DRect e = dwg.GetLayoutExtents(0);
        EXPECT_NEAR(e.p2.x - e.p1.x, 50, 1e-6);
        double s = dwg.LayoutScale(0);
        // The longer side fills 8410000 document units, so 50 drawing units give 168200 document
        // units for each one.
        EXPECT_NEAR(s, 8410000.0 / 50, 1e-6);
        EXPECT_EQ(dwg.DwgToDoc(e.p1.x, e.p2.y), CPoint(0, 0));
        // 0.7 of a document unit left of the origin gives -0.7, which truncates to 0. Rounding
        // down would give -1.
        EXPECT_EQ(dwg.DwgToDoc(e.p1.x - 0.7 / s, e.p2.y).x, 0);
        // Document y grows downwards from the top of the extents while drawing y grows upwards, so
        // the lowest drawing point has a positive y.
        EXPECT_GT(dwg.DwgToDoc(e.p1.x, e.p1.y).y, 0);
        C3DPoint back = dwg.DocToDwg(8410000, 0);
        EXPECT_NEAR(back.x, e.p2.x, 1e-9);
        // 1000 units over a width of 50 give 20. FitToSize returns the scale and also stores it,
        // which the next line reads back.
        EXPECT_DOUBLE_EQ(dwg.FitToSize(1000, 0), 20);
        EXPECT_DOUBLE_EQ(dwg.LayoutScale(0), 20);
        // On the model a change of unit leaves the scale alone. On a paper layout the same call
        // multiplies it by 25.4, as the paper cases below show.
        dwg.SetLayoutUnit(4, 0);
        EXPECT_DOUBLE_EQ(dwg.LayoutScale(0), 20);
        EXPECT_EQ(dwg.LayoutUnit(0), 4);
    }
    // A 1 x 1000 model is shown 10 x 1000.
    {
        CTDwg dwg(WriteDrawing("m1.dxf", Drawing({{{0, 0, 0}, {1, 1000, 0}}})).c_str(), "", nullptr, "", FALSE);
        C3DRect e = dwg.GetLayoutExtents(0);
        EXPECT_NEAR(e.p2.x - e.p1.x, 10, 1e-9);
        EXPECT_NEAR(e.p2.y - e.p1.y, 1000, 1e-9);
    }
    // An empty model: scale 1.0; FitToSize of zero extents keeps the scale.
    {
        CTDwg dwg("", "", nullptr, "", FALSE);
        EXPECT_DOUBLE_EQ(dwg.LayoutScale(0), 1.0);
        C3DRect zero;
        dwg.AddToExtents(zero, FALSE);
        // The extents have no width to divide by, so the stored scale of 1.0 is returned
        // unchanged.
        EXPECT_DOUBLE_EQ(dwg.FitToSize(1000, 0), 1.0);
    }
    // Paper layouts: limits zero take the extents; units and scale.
    struct PaperCase {
        // 400 inches give 10000 x 25.4 = 254000 document units for each inch. For the large sheet
        // the usual 10000 would turn 400000 into 4e9, more than a 32-bit coordinate holds; with
        // 100 it becomes 4e7.
        double w, h;
        int units;
        int unit;
        double scale;
    } papers[] = {
        {600, 400, 0, 0, 10000},      // "inches" wider than 500 are millimetres
        {400, 300, 0, 4, 254000},
        {200000, 400000, 1, 0, 100},  // 10000 x 200000 exceeds 1e9
    };
    for (const auto& p : papers) {
        SCOPED_TRACE(p.w);
        PaperSpec spec;
        spec.extW = p.w;
        spec.extH = p.h;
        spec.units = p.units;
        // The line keeps 2 percent away from each edge, so the extents checked below come from the
        // layout's own values and not from its content.
        spec.a = {p.w * 0.02, p.h * 0.02, 0};
        spec.b = {p.w * 0.98, p.h * 0.98, 0};
        CTDwg dwg(WriteDrawing("paper.dxf", Drawing({{{0, 0, 0}, {5, 5, 0}}}, &spec)).c_str(), "", nullptr, "", FALSE);
        ASSERT_EQ(dwg.GetLayoutCount(), 2);
        C3DRect e = dwg.GetLayoutExtents(1);
        EXPECT_NEAR(e.p2.x, p.w, 1e-9);
        EXPECT_EQ(dwg.LayoutUnit(1), p.unit);
        EXPECT_DOUBLE_EQ(dwg.LayoutScale(1), p.scale);
        if (p.unit == 0 && p.w < 1000) {
            dwg.SetLayoutUnit(4, 1);
            EXPECT_DOUBLE_EQ(dwg.LayoutScale(1), p.scale * 25.4);
        }
    }
    // Names and errors.
    CTDwg none;
    // A default-constructed host has no database at all. A host opened with an empty path, as
    // below, has an empty one, and its lookups fail with another text.
    EXPECT_EQ(none.GetLayoutName(0), "");
    EXPECT_EQ(none.GetErrorText(), "Dbptr invalid");
    EXPECT_EQ(none.GetLayoutIndex("Model"), -1);
    EXPECT_EQ(none.GetErrorText(), "Dbptr invalid");
    CTDwg dwg("", "", nullptr, "", FALSE);
    EXPECT_EQ(dwg.GetLayoutIndex("Nope"), -1);
    EXPECT_EQ(dwg.GetErrorText(), "No Layout with that name");
    EXPECT_FALSE(dwg.SetActiveLayout("Nope"));
    // An empty name is not an error: it stands for the first layout, the model.
    EXPECT_EQ(dwg.GetLayoutIndex(""), 0);
}

TEST(TDwgLayout, ValueTypes) {
    C3DPoint o;
    struct Case {
        // The angle is measured from the origin and lies from 0 up to, but not including, a full
        // turn: straight down is 3/2 pi and not -pi/2. A point on the origin itself has no
        // direction and gives 0.
        double x, y, angle;
    } cases[] = {{0, -1, 3 * M_PI / 2}, {-1, 0, M_PI}, {0, 0, 0}, {1, 0, 0}, {0, 1, M_PI / 2}, {-1, -1, 5 * M_PI / 4}};
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(o.AngleTo(c.x, c.y), c.angle) << c.x << "," << c.y;
    // The tolerance applies to each coordinate and not to the size: these corners lie 0.00018
    // apart and still count as null. Exactly 0.0001 is already too much, as the next line shows.
    EXPECT_TRUE((C3DRect{{0.00009, -0.00009, 0.00009}, {-0.00009, 0.00009, 0}}).IsNull());
    EXPECT_FALSE((C3DRect{{0.0001, 0, 0}, {0, 0, 0}}).IsNull());
    C3DRect r{{0, 0, 0}, {1, 1, 0}};
    // The six numbers are two corners, (-1, 0.5, 0) and (0.5, 2, 1). Only the sides they pass
    // move: x falls to -1, y rises to 2 and z to 1.
    r.Union(-1, 0.5, 0, 0.5, 2, 1);
    EXPECT_EQ(r, (C3DRect{{-1, 0, 0}, {1, 2, 1}}));
    // From (0, 0) over (1, 1) to (2, 0) is a half circle, whose bulge is tan(180/4 degrees) = 1,
    // negative because it runs clockwise. The two calls below have coinciding or nearly coinciding
    // points, which define no arc, and give 0.
    EXPECT_DOUBLE_EQ(CTDwg::GetBulge(0, 0, {1, 1, 0}, {2, 0, 0}), -1);
    EXPECT_DOUBLE_EQ(CTDwg::GetBulge(0, 0, {2, 0, 0}, {2, 0, 0}), 0);
    EXPECT_DOUBLE_EQ(CTDwg::GetBulge(0, 0, {1, 1, 0}, {0.000005, 0, 0}), 0);
}

TEST(TDwgRender, MetafilesOfTheModel) {
    CTDwg dwg(WriteDrawing("emf.dxf", Drawing({{{0, 0, 0}, {100, 50, 0}}})).c_str(), "", nullptr, "", FALSE);
    // With 10000 document units to the millimetre, 254000 are 25.4 mm or one inch. At the 300 dpi
    // passed to CreateEmf this makes the 300 pixels checked below, and 150 in height for a drawing
    // half as high as wide.
    dwg.FitToSize(254000, 0);
    HENHMETAFILE emf = dwg.CreateEmf(0, 0, CRect(0, 0, 0, 0), 300, 0);
    ASSERT_NE(emf, nullptr) << dwg.GetErrorText().GetString();
    ENHMETAHEADER h;
    GetEnhMetaFileHeader(emf, sizeof(h), &h);
    EXPECT_EQ(h.rclBounds.right - h.rclBounds.left, 300);
    EXPECT_EQ(h.szlDevice.cx, 300);
    // No rectangle covers the whole output; the background became a comment.
    std::vector<BYTE> bits(GetEnhMetaFileBits(emf, 0, nullptr));
    // The first call, with no buffer, only returned the size; this one fetches the bytes into a
    // buffer of that size.
    GetEnhMetaFileBits(emf, UINT(bits.size()), bits.data());
    bool comment = false, lines = false;
    // The walk starts behind the header, whose length is in nSize, and goes from record to record
    // by each one's stored size. Type and size take 8 bytes, which is why that many must remain.
    for (size_t pos = h.nSize; pos + 8 <= bits.size();) {
        uint32_t type, size;
        std::memcpy(&type, &bits[pos], 4);
        std::memcpy(&size, &bits[pos + 4], 4);
        if (type == EMR_RECTANGLE) {
            int32_t b[4];
            std::memcpy(b, &bits[pos + 8], 16);
            // The bounds of a rectangle record include both edges, so its width is right - left +
            // 1.
            EXPECT_FALSE(b[2] - b[0] + 1 >= 300 && b[3] - b[1] + 1 >= 150);
        }
        comment = comment || type == EMR_GDICOMMENT;
        lines = lines || type == EMR_POLYLINE || type == EMR_POLYLINE16;
        // A size below 8 cannot cover the record's own type and size, and a size of 0 would keep
        // the loop on the same spot for ever.
        if (size < 8) break;
        pos += size;
    }
    EXPECT_TRUE(comment);
    EXPECT_TRUE(lines);
    // CreateEmf hands the metafile to the caller, who has to delete it.
    DeleteEnhMetaFile(emf);
    // An empty layout gives none.
    CTDwg empty("", "", nullptr, "", FALSE);
    EXPECT_EQ(empty.CreateEmf(100, 100, CRect(0, 0, 1000, 1000), 300, 0), nullptr);
    EXPECT_EQ(empty.GetErrorText(), "Empty emf generated");
}

TEST(TDwgRender, AKnownLineOnItsPixels) {
    // Model 0..100 x 0..100 (a frame), a horizontal line at y 50; 300 x 300 pixels.
    CTDwg dwg(WriteDrawing("px.dxf", Drawing({{{0, 0, 0}, {100, 100, 0}}, {{10, 50, 0}, {90, 50, 0}}})).c_str(), "",
              nullptr, "", FALSE);
    // The device for the layout must exist before Render is called on it.
    ASSERT_TRUE(dwg.CreateDevice(0, FALSE));
    Canvas c(300, 300);
    ASSERT_TRUE(dwg.Render(&c.dc, CRect(0, 0, 300, 300), C3DRect{{0, 0, 0}, {100, 100, 0}}, 0));
    EXPECT_TRUE(Dark(c.At(150, 150)));
    // The first drawing line is a diagonal through the centre, so pixel (150, 150) belongs to both
    // lines. The pixels at x 40 and x 20 are off the diagonal and show where the horizontal line
    // alone is drawn and where it begins.
    EXPECT_TRUE(Dark(c.At(40, 150)));
    EXPECT_FALSE(Dark(c.At(150, 140)));
    EXPECT_FALSE(Dark(c.At(20, 150)));  // the line starts at x 10 = pixel 30
    // Black and white: a red layer draws black; in colour it is red.
    CTDwg red(WriteDrawing("red.dxf", Drawing({{{0, 0, 0}, {100, 100, 0}}, {{10, 50, 0}, {90, 50, 0}}}, nullptr, 1)).c_str(),
              "", nullptr, "", FALSE);
    ASSERT_TRUE(red.CreateDevice(0, FALSE));
    Canvas colour(300, 300), bw(300, 300);
    red.Render(&colour.dc, CRect(0, 0, 300, 300), C3DRect{{0, 0, 0}, {100, 100, 0}}, 0);
    EXPECT_EQ(colour.At(150, 150), RGB(255, 0, 0));
    red.SetBlackAndWhite(TRUE, TRUE);
    red.Render(&bw.dc, CRect(0, 0, 300, 300), C3DRect{{0, 0, 0}, {100, 100, 0}}, 0);
    EXPECT_EQ(bw.At(150, 150), RGB(0, 0, 0));
    // The dark palette: black background, colour 7 white.
    Canvas dark(300, 300);
    dwg.SetWhiteBackground(FALSE, TRUE);
    dwg.Render(&dark.dc, CRect(0, 0, 300, 300), C3DRect{{0, 0, 0}, {100, 100, 0}}, 0);
    EXPECT_EQ(dark.At(150, 150), RGB(255, 255, 255));
    // Row 100 meets the diagonal only at x 200, so this pixel shows the plain background.
    EXPECT_EQ(dark.At(150, 100), RGB(0, 0, 0));
}

TEST(TDwgRender, APendingRegenerationRendersOnce) {
    // A drawing saved with its line weights shown; the host shows none.
    std::string text = Drawing({{{0, 0, 0}, {100, 100, 0}}});
    // The first ENDSEC of the text closes the header, so the variable lands among the header
    // variables. It must be inserted in front of that marker, or it would not be read as one.
    text.insert(text.find("0\nENDSEC\n"), "9\n$LWDISPLAY\n290\n1\n");
    CTDwg dwg(WriteDrawing("lw.dxf", text).c_str(), "", nullptr, "", FALSE);
    dwg.InitLayout(0);
    EXPECT_TRUE(dwg.IsRegenPending());
    Canvas c(100, 100);
    // The counter is shared by all devices and keeps growing, so the test compares differences and
    // never absolute values.
    long long n = OdGsDevice::updateCount();
    // Asks for no forced drawing and still has to render, because the regeneration is pending.
    // Exactly one update shows that the regeneration and the drawing are not carried out one after
    // the other as two renders.
    dwg.Draw(&c.dc, 0, 0, 100, 100, 0, 0, 0, 0, FALSE);
    EXPECT_EQ(OdGsDevice::updateCount(), n + 1);
    EXPECT_FALSE(dwg.IsRegenPending());
    // Switching line weights on and off again sets it anew.
    dwg.ShowLineWeights(TRUE, TRUE);
    // The setting ends where it was, but each switch changes the view, so a regeneration stays
    // pending even though the values before and after agree.
    dwg.ShowLineWeights(FALSE, TRUE);
    EXPECT_TRUE(dwg.IsRegenPending());
}

TEST(TDwgRender, PenTableWidthsAndPlotStyleTables) {
    CTDwg dwg(WriteDrawing("pen.dxf", Drawing({{{0, 0, 0}, {100, 100, 0}}, {{10, 50, 0}, {90, 50, 0}}}, nullptr, 1)).c_str(),
              "", nullptr, "", FALSE);
    dwg.GetPenTable().m_nWidth[0] = 200;  // pen 1: 2 mm
    dwg.ShowLineWeights(TRUE, TRUE);
    ASSERT_TRUE(dwg.CreateDevice(0, FALSE));
    // 300 pixels for the model's 841 mm of document: 2 mm are about 0.7 pixels
    // at that scale; draw it so that 100 drawing units are 100 mm of document.
    dwg.LayoutScale(0) = 10000;
    // 100 mm / 25.4 x 300 = 1181 pixels, so one drawing unit is 1 mm and 11.81 pixels.
    Canvas c(1181, 1181);  // 100 mm at 300 dpi
    ASSERT_TRUE(dwg.Render(&c.dc, CRect(0, 0, 1181, 1181), C3DRect{{0, 0, 0}, {100, 100, 0}}, 0));
    int thick = 0;
    // Counts the painted pixels of column 300 around row 590, where the line at y 50 lies. The
    // diagonal crosses that column near row 881 and does not disturb the count. Red is asked for
    // separately because Dark does not accept it.
    for (int y = 560; y < 620; ++y) thick += Dark(c.At(300, y)) || c.At(300, y) == RGB(255, 0, 0) ? 1 : 0;
    // 2 / 25.4 x 300 = 23.6 pixels; the tolerance of 2 leaves room for rounding at both edges.
    EXPECT_NEAR(thick, 24, 2);  // 2 mm at 300 dpi
    // A plot style table: pen 1 0.5 mm, pen 25 left to the object (read as 25).
    std::string text =
        "description=\"test\"\naci_table_available=TRUE\nplot_style{\n 0{\n  name=\"Color_1\n  lineweight=3\n }\n"
        " 24{\n  name=\"Color_25\n  lineweight=0\n }\n}\ncustom_lineweight_table{\n 0=0.0\n 1=0.05\n 2=0.13\n 3=0.5\n}\n";
    auto packed = OdPsPlotStyleTable::pack(text);
    std::string ctb = Scratch("pens.ctb");
    // The packed table is binary and may contain zero bytes, so the string is built from the range
    // and not from a pointer.
    WriteWholeFile(ctb, std::string(packed.begin(), packed.end()));
    ASSERT_TRUE(dwg.GetPenTable().LoadFile(ctb.c_str()));
    // The style's lineweight=3 picks entry 3 of the custom table, 0.5 mm, stored as 50 hundredths.
    EXPECT_EQ(dwg.GetPenTable().m_nWidth[0], 50);
    EXPECT_EQ(dwg.GetPenTable().m_nWidth[24], 25);
    EXPECT_DOUBLE_EQ(dwg.GetPenLineWeight(1), 0.5);
    // -1 says that the object's own line weight applies. GetPenLineWeight counts pens from 1, so
    // pen 25 is the same one as index 24 above, whose stored width still reads 25.
    EXPECT_DOUBLE_EQ(dwg.GetPenLineWeight(25), -1);
    // Not a table: refused.
    WriteWholeFile(Scratch("bad.ctb"), "PIAFILEVERSION_2.0,CTBVER1,compress\r\npmzlibcodec" + std::string(40, 'x'));
    EXPECT_FALSE(dwg.LoadPlotStyleTable(Scratch("bad.ctb").c_str()));
}

TEST(TDwgRender, DrawCachesTheScreenImage) {
    CTDwg dwg(WriteDrawing("cache.dxf", Drawing({{{0, 0, 0}, {100, 100, 0}}})).c_str(), "", nullptr, "", FALSE);
    Canvas c(200, 200);
    CRect world = dwg.GetLayoutRect(0);
    // Renders the first image. The cases below are measured against it, so their order matters.
    ASSERT_TRUE(dwg.Draw(&c.dc, 0, 0, 200, 200, world.left, world.top, world.right, world.bottom, FALSE));
    long long n = OdGsDevice::updateCount();
    struct Case {
        // The shift is compared with the last rendered image, not with the last call: 9 is reused,
        // 10 renders although it is only 1 beyond the call before. After that the image stands at
        // 10, and a shift of 1 is again 9 away and reused.
        int shift;
        bool renders;
    } cases[] = {{0, false}, {9, false}, {10, true}, {10, false}, {-9 + 10, false}};
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.shift);
        dwg.Draw(&c.dc, 0, 0, 200, 200, world.left + cs.shift, world.top, world.right + cs.shift, world.bottom, FALSE);
        EXPECT_EQ(OdGsDevice::updateCount() > n, cs.renders);
        // Taken again after each call, so that every case sees only its own render.
        n = OdGsDevice::updateCount();
    }
    // Another window size renders; force renders.
    dwg.Draw(&c.dc, 0, 0, 150, 200, world.left, world.top, world.right, world.bottom, FALSE);
    EXPECT_GT(OdGsDevice::updateCount(), n);
    n = OdGsDevice::updateCount();
    dwg.Draw(&c.dc, 0, 0, 150, 200, world.left, world.top, world.right, world.bottom, TRUE);
    EXPECT_GT(OdGsDevice::updateCount(), n);
    // A world rectangle of another aspect than the window is cached as well.
    n = OdGsDevice::updateCount();
    // The model is square and the window 150 x 200, so the fitted rectangle is smaller than the
    // window. The image is still recognised by the sizes asked for and not rendered again.
    dwg.Draw(&c.dc, 0, 0, 150, 200, world.left, world.top, world.right, world.bottom, FALSE);
    EXPECT_EQ(OdGsDevice::updateCount(), n);
    // A fit of zero size draws nothing.
    n = OdGsDevice::updateCount();
    dwg.Draw(&c.dc, 0, 0, 0, 0, world.left, world.top, world.right, world.bottom, FALSE);
    // The window has a size here but the world rectangle has none; either one is enough to skip
    // the drawing.
    dwg.Draw(&c.dc, 0, 0, 150, 200, 10, 10, 10, 10, FALSE);
    EXPECT_EQ(OdGsDevice::updateCount(), n);
    // ResetViews of a layout without an image does nothing; of the model drops it.
    dwg.ResetViews(3);
    dwg.Draw(&c.dc, 0, 0, 150, 200, world.left, world.top, world.right, world.bottom, FALSE);
    EXPECT_EQ(OdGsDevice::updateCount(), n);
    dwg.ResetViews(0);
    dwg.Draw(&c.dc, 0, 0, 150, 200, world.left, world.top, world.right, world.bottom, FALSE);
    EXPECT_GT(OdGsDevice::updateCount(), n);
}

TEST(TDwgRender, AWaitingMouseMessageAbortsTheRender) {
    CTDwg dwg(WriteDrawing("abort.dxf", Drawing({{{0, 0, 0}, {100, 100, 0}}})).c_str(), "", nullptr, "", FALSE);
    dwg.SetRenderCallBack(new CDDRenderCallBack);
    ASSERT_TRUE(dwg.CreateDevice(0, FALSE));
    OdGsView* v = dwg.GetDevice()->viewAt(0);
    // Render moves the view to the requested box. The position and width are noted here to check
    // that they are restored after an aborted render as well as after a finished one.
    OdGePoint3d target = v->target();
    double fw = v->fieldWidth();
    Canvas c(100, 100);
    C3DRect box{{20, 20, 0}, {40, 40, 0}};
    struct Case {
        // The two mouse messages and 0x20E abort; the key press and WM_TIMER + 0x100, which is
        // 0x213, do not. The borders of the tested range are thereby checked from both sides.
        UINT message;
        bool aborts;
    } cases[] = {{WM_KEYDOWN, false}, {WM_MOUSEMOVE, true}, {0x20E, true}, {WM_TIMER + 0x100, false}, {WM_LBUTTONDOWN, true}};
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.message);
        DrainQueue();
        ::PostMessage(nullptr, cs.message, 0, 0);
        BOOL ok = dwg.Render(&c.dc, CRect(0, 0, 100, 100), box, 0.3);
        EXPECT_EQ(!ok, cs.aborts);
        if (cs.aborts) {
            EXPECT_EQ(dwg.GetErrorText(), "Render aborted by user");
        }
        EXPECT_EQ(v->target(), target);
        EXPECT_DOUBLE_EQ(v->fieldWidth(), fw);
        // The message stays in the queue for the view.
        MSG m;
        // Looks for exactly this message and removes it. It is found only if the render peeked at
        // the queue without taking the message away.
        EXPECT_TRUE(::PeekMessage(&m, nullptr, cs.message, cs.message, PM_REMOVE));
    }
    DrainQueue();
}

TEST(TDwgRender, ThumbnailRenderAbortsOnAClickOnly) {
    CTDwg dwg(WriteDrawing("thumb.dxf", Drawing({{{0, 0, 0}, {100, 100, 0}}})).c_str(), "", nullptr, "", FALSE);
    dwg.SetRenderCallBack(new CDDThumbRender);
    ASSERT_TRUE(dwg.CreateDevice(0, FALSE));
    Canvas c(50, 50);
    // A movement comes first and must let the render finish, in contrast to the callback of the
    // previous test; only the click stops it, and with the thumbnail's own text.
    for (UINT m : {UINT(WM_MOUSEMOVE), UINT(WM_LBUTTONDOWN)}) {
        DrainQueue();
        ::PostMessage(nullptr, m, 0, 0);
        BOOL ok = dwg.Render(&c.dc, CRect(0, 0, 50, 50), C3DRect{}, 0);
        EXPECT_EQ(ok, m == WM_MOUSEMOVE) << m;
        if (!ok) {
            EXPECT_EQ(dwg.GetErrorText(), "Thumbnail creation aborted");
        }
    }
    DrainQueue();
}

TEST(TDwgRender, ExtentsFit) {
    struct Case {
        CRect device, world;
        BOOL origin;
        CRect fitted;
        // World units for each device pixel, taken from the tighter direction: 1000 over 100
        // pixels of height gives 10, and the square then covers 100 of the 200 pixels.
        double scale;
    } cases[] = {
        {{0, 0, 200, 100}, {0, 0, 1000, 1000}, FALSE, {50, 0, 150, 100}, 10},
        {{0, 0, 200, 100}, {0, 0, 1000, 1000}, TRUE, {0, 0, 100, 100}, 10},
        {{10, 10, 110, 310}, {0, 0, 2000, 1000}, FALSE, {10, 135, 110, 185}, 20},
        {{0, 0, 300, 300}, {0, 0, 600, 600}, FALSE, {0, 0, 300, 300}, 2},
    };
    for (const auto& c : cases) {
        // Without the origin flag the fitted rectangle is centred: in the third case 2000 / 100 =
        // 20, the height is 1000 / 20 = 50 pixels, and the top is 10 + (300 - 50) / 2 = 135. With
        // the flag it stays at the upper left.
        CExtentsFit fit(c.device.left, c.device.top, c.device.right, c.device.bottom, c.world.left, c.world.top,
                        c.world.right, c.world.bottom, c.origin);
        EXPECT_EQ(fit.m_rcDevice, c.fitted);
        EXPECT_DOUBLE_EQ(fit.m_dScale, c.scale);
        EXPECT_EQ(fit.DeviceToWorld(fit.m_rcDevice.left, fit.m_rcDevice.top), c.world.TopLeft());
    }
}

// The 3D form: a box's x and y, in doubles; a box or rectangle without width
// or height keeps the rectangle and divides by nothing.
TEST(TDwgRender, ExtentsFitOfABox) {
    struct Case {
        const char* what;
        CRect device;
        C3DPoint lo, hi;
        CRect fitted;
        // Box units per pixel. When a side is missing, the scale is box width over device width:
        // 50 / 200 = 0.25 without height, 10 / 200 = 0.05 without device height, and 0 when the
        // box or the device has no width.
        double scale;
    } cases[] = {
        {"wide box", {0, 0, 200, 100}, {-5, 0, 3}, {15, 5, -3}, {0, 25, 200, 75}, 0.1},
        {"tall box", {10, 10, 110, 310}, {0, 0, 0}, {1, 2, 0}, {10, 60, 110, 260}, 0.01},
        {"same aspect", {0, 0, 300, 150}, {0, 0, 0}, {600, 300, 0}, {0, 0, 300, 150}, 2},
        {"a pixel each side", {0, 0, 102, 100}, {0, 0, 0}, {100, 100, 0}, {1, 0, 101, 100}, 1},
        {"no height", {0, 0, 200, 100}, {0, 7, 0}, {50, 7, 0}, {0, 0, 200, 100}, 0.25},
        {"no width", {0, 0, 200, 100}, {3, 0, 0}, {3, 50, 0}, {0, 0, 200, 100}, 0},
        {"empty box", {0, 0, 200, 100}, {1, 1, 1}, {1, 1, 1}, {0, 0, 200, 100}, 0},
        {"no device width", {5, 0, 5, 100}, {0, 0, 0}, {10, 10, 0}, {5, 0, 5, 100}, 0},
        {"no device height", {0, 0, 200, 0}, {0, 0, 0}, {10, 10, 0}, {0, 0, 200, 0}, 0.05},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const CExtentsFit fit(c.device, c.lo, c.hi);
        EXPECT_EQ(fit.m_rcDevice, c.fitted);
        EXPECT_DOUBLE_EQ(fit.m_dScale, c.scale);
        EXPECT_TRUE(std::isfinite(fit.m_dScale));
        EXPECT_EQ(fit.m_rcRequested, c.device);
        const double corners[6] = {c.lo.x, c.lo.y, c.lo.z, c.hi.x, c.hi.y, c.hi.z};
        // The corners are kept as they were given, low point first, and not sorted: the wide box
        // has z from 3 to -3 and must come back like that.
        for (int i = 0; i < 6; ++i) EXPECT_EQ(fit.m_dExtents[i], corners[i]);
    }
}

TEST(TDwgRender, APaperLayoutShowsItsViewport) {
    PaperSpec spec;
    spec.limW = 200;
    spec.limH = 200;
    // A line of one unit in the lower left corner, away from the pixels examined below, so that
    // what they show comes from the viewport or from nothing.
    spec.a = {0, 0, 0};
    spec.b = {0, 1, 0};
    spec.viewport = true;  // paper 0..100 x 0..100 shows model 0..100 x 0..100
    CTDwg dwg(WriteDrawing("vp.dxf", Drawing({{{0, 50, 0}, {100, 50, 0}}}, &spec)).c_str(), "", nullptr, "", FALSE);
    ASSERT_EQ(dwg.GetLayoutCount(), 2);
    ASSERT_TRUE(dwg.SetActiveLayout("Layout1"));
    Canvas c(200, 200);
    ASSERT_TRUE(dwg.Render(&c.dc, CRect(0, 0, 200, 200), C3DRect{{0, 0, 0}, {200, 200, 0}}, 0));
    // The model line at y 50 appears at paper y 50: pixel row 150.
    EXPECT_TRUE(Dark(c.At(50, 150)) || Dark(c.At(50, 149)));
    EXPECT_FALSE(Dark(c.At(150, 150)));  // outside the viewport
}

TEST(TDwgRender, TextsWithoutTheirFontUseTheInternalFont) {
    std::string text = Drawing({{{0, 0, 0}, {100, 100, 0}}});
    std::string entity = "0\nTEXT\n8\n0\n10\n10\n20\n40\n40\n20\n1\nHHHH\n";
    // The OBJECTS section follows ENTITIES directly, so this marker is the ENDSEC of the entities
    // and not that of an earlier section. The text is inserted in front of it.
    text.insert(text.find("0\nENDSEC\n0\nSECTION\n2\nOBJECTS"), entity);
    CTDwg dwg(WriteDrawing("text.dxf", text).c_str(), "", nullptr, "", FALSE);
    ASSERT_TRUE(dwg.CreateDevice(0, FALSE));
    Canvas c(100, 100);
    ASSERT_TRUE(dwg.Render(&c.dc, CRect(0, 0, 100, 100), C3DRect{{0, 0, 0}, {100, 100, 0}}, 0));
    int dark = 0;
    // Rows 40 to 59 are the text's height, y 40 to 60 counted from the bottom. The diagonal
    // crosses the searched area for about ten pixels only, so more than 20 dark ones prove that
    // letters were drawn.
    for (int y = 40; y < 60; ++y)
        for (int x = 10; x < 50; ++x) dark += Dark(c.At(x, y));
    EXPECT_GT(dark, 20);
    // The text names no style, and the font looked for is then txt, entered under its full
    // upper-case name.
    auto it = dwg.FontTable().find("TXT.SHX");
    ASSERT_NE(it, dwg.FontTable().end());
    EXPECT_EQ(it->second, "<Not found, using internal font>");
}

// A drawing with a line from (0, 0) to (1, 1) and an external reference to
// ref (inserted at x 10), or none.
std::string XrefDrawing(const std::string& ref) {
    DxfText t;
    t.Header("AC1015");
    t.Section("BLOCKS");
    if (!ref.empty()) {
        // Flag 4 in group 70 makes the block an external reference and group 1 gives its file. The
        // block is called REF in each drawing of a chain, so nested references all carry the same
        // name.
        t.Add(0, "BLOCK").Add(2, "REF").Add(70, "4").Add(10, "0").Add(20, "0").Add(1, ref);
        t.Add(0, "ENDBLK");
    }
    t.EndSection();
    t.Section("ENTITIES");
    t.Add(0, "LINE").Add(8, "0").Add(10, "0").Add(20, "0").Add(11, "1").Add(21, "1");
    if (!ref.empty()) t.Add(0, "INSERT").Add(8, "0").Add(2, "REF").Add(10, "10").Add(20, "0");
    t.End();
    return t.Text();
}

TEST(TDwgHost, ExternalReferencesLoadEightDeepWithoutCycles) {
    std::string dir = Scratch("xrefs");
    std::filesystem::create_directories(dir);
    // x0 -> x1 -> ... -> x11; each adds 10 to the right.
    for (int i = 0; i < 12; ++i)
        WriteWholeFile(dir + "/x" + std::to_string(i) + ".dxf",
                       XrefDrawing(i < 11 ? "x" + std::to_string(i + 1) + ".dxf" : std::string()));
    // A drawing that refers to itself, and a pair that refer to each other.
    WriteWholeFile(dir + "/self.dxf", XrefDrawing("self.dxf"));
    WriteWholeFile(dir + "/a.dxf", XrefDrawing("b.dxf"));
    WriteWholeFile(dir + "/b.dxf", XrefDrawing("a.dxf"));
    struct Case {
        const char* file;
        // Each drawing reaches to x 1 and places its reference at x 10, so n levels reach 10 n +
        // 1: one level gives 11, eight give 81. A drawing that refers to itself loads no level and
        // stays at 1.
        double maxX;
    } cases[] = {
        {"x10.dxf", 11},   // x10 and x11
        {"x0.dxf", 81},    // x0 and 8 levels of references: x1 .. x8
        {"self.dxf", 1},
        {"a.dxf", 11},     // a and b; b's reference back to a is skipped
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        CTDwg dwg((dir + "/" + c.file).c_str(), "", nullptr, "", FALSE);
        ASSERT_TRUE(dwg.IsOpen());
        OdGeExtents3d e = dwg.database()->blockExtents(dwg.database()->modelSpace());
        EXPECT_DOUBLE_EQ(e.max.x, c.maxX);
    }
}

// A 24-bit BMP of 2 x 2 pixels of one colour.
std::string Bmp(COLORREF c) {
    std::string b = "BM";
    // BMP numbers are stored with the lowest byte first, whatever the byte order of the machine.
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) b += char((v >> (8 * i)) & 255);
    };
    auto u16 = [&](uint16_t v) {
        b += char(v & 255);
        b += char(v >> 8);
    };
    // File size: 14 bytes of file header, 40 of picture header and 16 of pixels. The 54 below is
    // where the pixels begin, 14 + 40.
    u32(14 + 40 + 16);
    u32(0);
    u32(54);
    u32(40);
    u32(2);
    u32(2);
    u16(1);
    u16(24);
    u32(0);
    u32(16);
    u32(2835);
    u32(2835);
    u32(0);
    u32(0);
    for (int row = 0; row < 2; ++row) {
        for (int x = 0; x < 2; ++x) {
            // Pixels are stored as blue, green, red. Rows run from bottom to top, which does not
            // show here since all pixels are alike.
            b += char(GetBValue(c));
            b += char(GetGValue(c));
            b += char(GetRValue(c));
        }
        // Each row is filled up to a multiple of 4 bytes: 2 pixels take 6 bytes and 2 more make 8,
        // which gives the 16 for two rows.
        b += std::string(2, '\0');
    }
    return b;
}

TEST(TDwgRender, ImagesThroughTheImagingKit) {
    std::string dir = Scratch("images");
    std::filesystem::create_directories(dir);
    WriteWholeFile(dir + "/green.bmp", Bmp(RGB(0, 200, 0)));
    auto drawing = [&](const std::string& file) {
        DxfText t;
        t.Header("AC1015");
        t.Section("ENTITIES");
        t.Add(0, "LINE").Add(8, "0").Add(10, "0").Add(20, "0").Add(11, "100").Add(21, "100");
        // 2 x 2 pixels of 20 units each at (10, 10).
        t.Add(0, "IMAGE").Add(8, "0").Add(10, "10").Add(20, "10").Add(11, "20").Add(21, "0").Add(12, "0").Add(22, "20");
        // 13 and 23 give the size in pixels, and 340 names the IMAGEDEF object with handle A1,
        // which holds the file name. Both handles must agree or the image has no file.
        t.Add(13, "2").Add(23, "2").Add(340, "A1");
        t.EndSection();
        t.Section("OBJECTS");
        t.Add(0, "IMAGEDEF").Add(5, "A1").Add(1, file);
        t.End();
        return t.Text();
    };
    struct Case {
        const char* file;
        bool shown;
    } cases[] = {{"green.bmp", true}, {"absent.bmp", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // The same file is rewritten for each case, so it must be written before the host is made.
        WriteWholeFile(dir + "/img.dxf", drawing(c.file));
        CTDwg dwg((dir + "/img.dxf").c_str(), "", nullptr, "", FALSE);
        ASSERT_TRUE(dwg.IsOpen());
        ASSERT_TRUE(dwg.CreateDevice(0, FALSE));
        Canvas canvas(100, 100);
        ASSERT_TRUE(dwg.Render(&canvas.dc, CRect(0, 0, 100, 100), C3DRect{{0, 0, 0}, {100, 100, 0}}, 0));
        // The picture covers x 10..50, y 10..50 of the drawing: pixels 10..50, rows 50..90.
        EXPECT_EQ(canvas.At(30, 75) == RGB(0, 200, 0), c.shown);
        if (!c.shown) {
            // A missing picture does not fail the render; it is left out and remembered as not
            // found.
            EXPECT_EQ(dwg.FileTable().at("absent.bmp"), "<Not found>");
        }
    }
}

TEST(TDwgRender, TrueTypeStylesDrawThroughTheGraphicsLayersFonts) {
    DxfText t;
    t.Header("AC1015");
    t.Section("TABLES");
    t.Add(0, "TABLE").Add(2, "STYLE");
    t.Add(0, "STYLE").Add(2, "TT").Add(70, "0").Add(40, "0").Add(41, "1").Add(3, "DejaVuSans.ttf");
    t.Add(0, "ENDTAB");
    t.EndSection();
    t.Section("ENTITIES");
    t.Add(0, "LINE").Add(8, "0").Add(10, "0").Add(20, "0").Add(11, "100").Add(21, "100");
    // Group 7 ties the text to the style TT and through it to the TrueType file. Without it the
    // text would use the default style, as in the internal font test.
    t.Add(0, "TEXT").Add(8, "0").Add(7, "TT").Add(10, "10").Add(20, "40").Add(40, "20").Add(1, "HHHH");
    t.End();
    CTDwg dwg(WriteDrawing("ttf.dxf", t.Text()).c_str(), "", nullptr, "", FALSE);
    ASSERT_TRUE(dwg.CreateDevice(0, FALSE));
    Canvas c(100, 100);
    ASSERT_TRUE(dwg.Render(&c.dc, CRect(0, 0, 100, 100), C3DRect{{0, 0, 0}, {100, 100, 0}}, 0));
    int dark = 0;
    // The diagonal passes through this area and adds about one pixel to each of the 20 rows, so
    // the limit of 60 can only be exceeded by the letters.
    for (int y = 40; y < 60; ++y)
        for (int x = 12; x < 80; ++x) dark += Dark(c.At(x, y));
    EXPECT_GT(dark, 60);
    // A TrueType font is the library's to find: no entry in the font table.
    EXPECT_EQ(dwg.FontTable().count("DEJAVUSANS.TTF"), 0u);
}

TEST(TDwgHost, TheVectorDatabasesViewOfTheHost) {
    CTDwg dwg(WriteDrawing("vdb.dxf", Drawing({{{0, 0, 0}, {50, 20, 0}}})).c_str(), "", nullptr, "", FALSE);
    // The interface refers to the same object, not to a copy: the scale set through
    // host->FitToSize below is the one the host then uses, 1000 / 50 = 20.
    IDwgHost* host = dwg.GetDwgHost();
    EXPECT_EQ(host->GetLayoutIndex("Model"), 0);
    DwgExtents e = host->GetLayoutExtents(0);
    EXPECT_NEAR(e.max.x - e.min.x, 50, 1e-6);
    EXPECT_EQ(host->DwgToDoc({e.min.x, e.max.y, 0}), CPoint(0, 0));
    host->FitToSize(1000, 0);
    EXPECT_DOUBLE_EQ(host->LayoutScale(0), 20);
    // The AutoCAD writer's form on this drawing, which stays the host's.
    std::unique_ptr<CVecExport> x(host->CreateAutoCADExporter());
    auto* acad = dynamic_cast<CVecExportAutoCAD*>(x.get());
    ASSERT_NE(acad, nullptr);
    EXPECT_EQ(acad->GetHost(), &dwg);
    // The exporter belongs to the caller, but it only borrows the host. Deleting it must leave the
    // drawing open.
    x.reset();
    EXPECT_TRUE(dwg.IsOpen());
    // The pen-table factory finds the host as the owner of plot style tables.
    EXPECT_NE(dynamic_cast<IPenTableOwner*>(host), nullptr);
}

}  // namespace
