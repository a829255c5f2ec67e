// The export factory, and whole exports of a vector database through it.
#include "cadexchange/exportfilters.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include <sys/stat.h>

#include "cadexchange/ddentity.h"
#include "cadexchange/pentable.h"
#include "cadexchange/vecexportautocad.h"
#include "cadexchange/vecexportdrw.h"
#include "cadexchange/vecexporteps.h"
#include "cadexchange/vecexporthpgl.h"
#include "cadexchange/vecexportiges.h"
#include "tests/cadexchange/exporttest.h"
#include "tests/vector/vectortest.h"
#include "vector/entline.h"
#include "vector/vdbservices.h"

namespace {

using exporttest::Count;
using exporttest::Lines;
using exporttest::ReadBytes;

// The dynamic type of each result tells which writer a code selects. The factory hands over
// ownership, so each writer sits in a temporary unique_ptr that lives until the comparison is
// done.
TEST(ExportFactory, CodesEightToElevenMakeTheWritersAndOthersNothing) {
    EXPECT_NE(dynamic_cast<CVecExportIGES_51*>(std::unique_ptr<CVecExport>(CreateExportFilter(8)).get()), nullptr);
    EXPECT_NE(dynamic_cast<CVecExportEPS*>(std::unique_ptr<CVecExport>(CreateExportFilter(9)).get()), nullptr);
    EXPECT_NE(dynamic_cast<CVecExportDRW*>(std::unique_ptr<CVecExport>(CreateExportFilter(10)).get()), nullptr);
    EXPECT_NE(dynamic_cast<CVecExportHPGL_1*>(std::unique_ptr<CVecExport>(CreateExportFilter(11)).get()), nullptr);
    // Codes 0 to 3 yield a writer here too; that they cannot produce a DWG shows only when an
    // export is run.
    for (int code = 0; code <= 7; ++code)
        EXPECT_NE(dynamic_cast<CVecExportAutoCAD*>(std::unique_ptr<CVecExport>(CreateExportFilter(code)).get()), nullptr)
            << code;
    for (int code : {-1, 12, 1000}) EXPECT_EQ(CreateExportFilter(code), nullptr) << code;
}

TEST(ExportFactory, RegisteredFiltersServeTheVectorModel) {
    // Installs the export host for the whole process and returns the one before it, which is put
    // back at the end so that later tests see the host they expect.
    IVectorHost* before = RegisterExportFilters();
    std::unique_ptr<CVecExport> eps(CVecExport::Create(9));
    EXPECT_NE(dynamic_cast<CVecExportEPS*>(eps.get()), nullptr);
    EXPECT_EQ(CVecExport::Create(12), nullptr);
    std::unique_ptr<IPenTable> pens(GetVectorHost().CreatePenTable(nullptr, "", 2.0));
    ASSERT_NE(pens, nullptr);
    // 36 is 18 times the 2.0 passed as the last argument.
    EXPECT_EQ(pens->GetWidth(3), 36);
    SetVectorHost(before);
}

// A drawing host that also holds plot style tables, as the CAD host does.
class PlotStyleDwg : public IDwgHost, public IPenTableOwner {
public:
    DwgExtents GetLayoutExtents(int) override { return {}; }
    int GetLayoutIndex(const CString&) override { return 0; }
    // Returned by reference, so the value has to live in a member that stays valid after the call.
    double& LayoutScale(int) override { return scale; }
    int& LayoutUnit(int) override { return unit; }
    CRect GetLayoutRect(int) override { return CRect(); }
    DwgPoint DocToDwg(double, double) override { return {}; }
    CPoint DwgToDoc(const DwgPoint&) override { return CPoint(); }
    void SetLayoutOffset(int, int, int) override {}
    void FitToSize(int, int) override {}
    CVecExport* CreateAutoCADExporter() override { return nullptr; }
    BOOL LoadPlotStyleTable(const CString&) override { return TRUE; }
    // Counted so that the test can see the pen table let go of its host.
    void ReleasePlotStyleTable() override { ++releases; }
    BOOL HasPlotStyleTable() const override { return TRUE; }
    // The same weight for every pen number, so a 0.7 read from the table can only have come from
    // this host.
    double GetPenLineWeight(int) const override { return 0.7; }
    double scale = 1;
    int unit = 0, releases = 0;
};

TEST(ExportFactory, PenTablesOfADrawingHostAreOwnedByIt) {
    CExportFilterHost host;
    // Declared before the pen table and so destroyed after it: the table still calls its host
    // while it is being deleted.
    PlotStyleDwg dwg;
    std::unique_ptr<IPenTable> pens(host.CreatePenTable(&dwg, "", 1.0));
    auto* table = dynamic_cast<CPenTable*>(pens.get());
    ASSERT_NE(table, nullptr);
    EXPECT_DOUBLE_EQ(table->GetWidthMM(3), 0.7);
    // Deleted by hand because the release count is read while the host is still in scope.
    pens.reset();
    // At least one release is required; the exact number is left open.
    EXPECT_GE(dwg.releases, 1);
}

// Fixture for exports of a real vector database. It registers the export host around each test,
// gives the database a fixed extent and writes into a scratch folder that is new for each test.
class DatabaseExport : public VectorFixture {
protected:
    void SetUp() override {
        // The base fixture goes first, since the extent below is set on its database.
        VectorFixture::SetUp();
        previous = RegisterExportFilters();
        RegisterCurveKinds();
        // At 254000 units to the inch this is a square of 10 inches, the page size that the
        // Ghostscript test counts its pixels from.
        vdb->m_rcExtent = CRect(0, 0, 2540000, 2540000);
    }
    void TearDown() override {
        // Undone in reverse order, so the earlier host is back before the base fixture takes its
        // own things down.
        SetVectorHost(previous);
        VectorFixture::TearDown();
    }
    std::string Export(int code, const char* name) {
        const std::string path = folder.Path(name);
        // EXPECT and not ASSERT, because ASSERT can only be used in functions returning void.
        // After a failed export the bytes read back are whatever is at the path, or an empty
        // string if nothing is.
        EXPECT_TRUE(vdb->Export(nullptr, path.c_str(), code)) << code;
        return ReadBytes(path);
    }
    IVectorHost* previous = nullptr;
    exporttest::ScratchFolder folder;
};

TEST_F(DatabaseExport, AFailedExportHandsBackTheWritersReason) {
    vdb->AddEllipse(500000, 500000, 1500000, 1000000, nullptr, RGB(0, 0, 0), -2, 0);
    const std::string target = folder.Path("locked.eps");
    exporttest::WriteBytes(target, "old");
    // Read-only target, so the export is refused and both the path and the system's reason must
    // come through the database to its caller.
    chmod(target.c_str(), 0444);
    CString error;
    EXPECT_FALSE(vdb->Export(nullptr, target.c_str(), 9, &error));
    EXPECT_NE(error.Find(target.c_str()), -1) << error.GetString();
    EXPECT_NE(error.Find("Permission denied"), -1) << error.GetString();
    EXPECT_EQ(ReadBytes(target), "old");
    // Emptied first, so the check at the end shows that a successful export adds no text of its
    // own.
    error.Empty();
    EXPECT_TRUE(vdb->Export(nullptr, folder.Path("fine.eps").c_str(), 9, &error));
    EXPECT_TRUE(error.IsEmpty());
}

TEST_F(DatabaseExport, TheAutoCADWriterWritesDxfAndIntoAnOpenDrawing) {
    vdb->AddLine(0, 0, 254000, 0, FALSE, nullptr);
    // Export code 7: DXF R14.
    const std::string dxf = Export(7, "line.dxf");
    // AC1014 is the version mark that DXF files of release 14 carry in their header.
    EXPECT_NE(dxf.find("AC1014"), std::string::npos);
    // The line ends on both sides make this match the entity name on a line of its own, not a
    // longer word that contains it.
    EXPECT_NE(dxf.find("\r\nLINE\r\n"), std::string::npos);
    // Codes 0-3 write no DWG.
    CString error;
    // The writer for code 3 exists, so the refusal comes from running the export; it must carry
    // this exact message and leave no file.
    EXPECT_FALSE(vdb->Export(nullptr, folder.Path("line.dwg").c_str(), 3, &error));
    EXPECT_EQ(error, "DWG drawings cannot be written by this build; choose a DXF format.");
    EXPECT_FALSE(std::filesystem::exists(folder.Path("line.dwg")));
    // Into an open drawing through the drawing host's exporter.
    CTDwg dwg(CString(), CString(), nullptr, CString(), FALSE);
    ASSERT_TRUE(vdb->ExportToDwg(dwg.GetDwgHost(), nullptr));
    int lines = 0;
    // Steps through the entities of class Line only and stops when GetEntity returns null, so
    // exactly the one line added above should be counted.
    for (CDDEntity e(&dwg, OdRxClass::of(OdDbType::Line)); e.GetEntity(); e.Next(OdRxClass::of(OdDbType::Line))) ++lines;
    EXPECT_EQ(lines, 1);
}

TEST_F(DatabaseExport, AnEmptyDrawingGetsHeaderAndTrailer) {
    const auto eps = Lines(Export(9, "e.eps"));
    EXPECT_EQ(eps.front(), "%!PS-Adobe-2.0 EPSF-1.2");
    EXPECT_EQ(eps.back(), "_E end");
    const auto plt = Lines(Export(11, "e.plt"));
    // With nothing drawn, the whole plot file is these four lines; the last one lifts the pen,
    // returns to the origin and puts the pen away.
    EXPECT_EQ(plt, (std::vector<std::string>{"IN;", "PA;", "SP1;", "PU0,0;SP0;"}));
    const auto igs = Lines(Export(8, "e.igs"));
    EXPECT_EQ(igs.front().substr(0, 20), " ***  IGES 5.1  *** ");
    // IGES lines are 80 columns wide and the last eight hold the section letter and a seven-digit
    // sequence number, so index 72 starts at that letter.
    EXPECT_EQ(igs.back().substr(72), "T0000001");
    const std::string drw = Export(10, "e.drw");
    EXPECT_EQ(drw.substr(0, 3), "\x01\xFF\x02");
    // The length is given because the first byte is zero; a plain literal would end there and
    // compare as an empty string.
    EXPECT_EQ(drw.substr(drw.size() - 2), std::string("\x00\xFE", 2));
}

TEST_F(DatabaseExport, AnEllipseIsAClosedPathOfFourCurvesInEveryFormat) {
    vdb->AddEllipse(500000, 500000, 1500000, 1000000, nullptr, RGB(0, 0, 0), -2, 0);
    const auto eps = Lines(Export(9, "e.eps"));
    EXPECT_EQ(Count(eps, [](const std::string& l) { return l.size() > 2 && l.substr(l.size() - 2) == " m"; }), 1);
    EXPECT_EQ(Count(eps, [](const std::string& l) { return l.size() > 2 && l.substr(l.size() - 2) == " c"; }), 4);
    EXPECT_EQ(Count(eps, [](const std::string& l) { return l == "s"; }), 1);

    const auto plt = Lines(Export(11, "e.plt"));
    // One pen-up moves to the start of the ellipse, the other is the closing PU0,0 line that an
    // empty drawing has as well.
    EXPECT_EQ(Count(plt, [](const std::string& l) { return l.rfind("PU", 0) == 0; }), 2); // and the last
    // 80 pen-down moves for four curves make 20 straight steps per curve.
    EXPECT_EQ(Count(plt, [](const std::string& l) { return l.rfind("PD", 0) == 0; }), 80);

    const auto igs = Lines(Export(8, "e.igs"));
    // Directory Entry lines of the curves: 126, subordinate 01; then the 102.
    EXPECT_EQ(Count(igs,
                    [](const std::string& l) {
                        // Each directory entry takes two lines that both repeat the type number.
                        // The status field stands on the first only, so asking for 01 in columns
                        // 67 and 68 counts each curve once.
                        return l.size() == 80 && l[72] == 'D' && l.substr(0, 8) == "     126" &&
                               l.substr(66, 2) == "01";
                    }),
              4);
    // The parameter line of the composite curve starts with its type 102 and then its member
    // count, here the four curves.
    EXPECT_EQ(Count(igs,
                    [](const std::string& l) { return l.size() == 80 && l[72] == 'P' && l.rfind("102,4,", 0) == 0; }),
              1);

    const std::string drw = Export(10, "e.drw");
    // The object record follows the header: type 7, its first data byte 24 (closed).
    const size_t at = drw.find(std::string("\x44\x07\x18", 3));
    ASSERT_NE(at, std::string::npos);
}

// What Ghostscript makes of an exported drawing: an open polyline (fill mode
// -3, not fillable) is a stroke, not a solid block; texts beyond ASCII show
// their own glyphs in the re-encoded font.
TEST_F(DatabaseExport, GhostscriptShowsOpenPolylinesUnfilledAndTextsWithTheirOwnCharacters) {
    if (!exporttest::HasTool("gs")) GTEST_SKIP() << "Ghostscript (gs) is not installed; scripts/install-deps installs it";
    // A "U" of three lines, 1 x 1 inch, open at the top.
    vdb->BeginPolyline(FALSE, -1, 0, RGB(0, 0, 0), 0xFFFF, 0, RGB(0, 0, 0), 0, 0);
    // The three lines share end points and run down the left side, along the bottom and up the
    // right, since y grows downwards here. No line joins the two top ends, which is what leaves
    // the shape open.
    vdb->AddEntity(new CEntityLine(254000, 254000, 254000, 508000, 0, 0, FALSE), nullptr);
    vdb->AddEntity(new CEntityLine(254000, 508000, 508000, 508000, 0, 0, FALSE), nullptr);
    vdb->AddEntity(new CEntityLine(508000, 508000, 508000, 254000, 0, 0, FALSE), nullptr);
    vdb->EndPolyline();
    // The text is UTF-8 with umlauts, a sharp s, a euro sign and an en dash; the quotes around x
    // are plain ASCII.
    vdb->AddText(254000, 1500000, CString("\xC3\xA4\xC3\xB6\xC3\xBC \xC3\x9F \xE2\x82\xAC \xE2\x80\x93 'x'"), "Helvetica",
                 24, 400, FALSE, nullptr);
    const std::string path = folder.Path("u.eps");
    Export(9, "u.eps");
    const std::string png = folder.Path("u.png");
    std::string out;
    // At 72 dots an inch the 10-inch page is 720 pixels wide, so one pixel is one PostScript point
    // and positions can be worked out directly.
    ASSERT_EQ(exporttest::RunTool("gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=pnggray -r72 -g720x720 -sOutputFile='" + png +
                                          "' '" + path + "'",
                                  out),
              0)
            << out;
    // Looks at the messages as well as the exit status, so an error that Ghostscript prints while
    // still ending with 0 is caught.
    EXPECT_EQ(out.find("Error"), std::string::npos) << out;
    // 72 pixels an inch, rows from the top of the 10-inch drawing: the U's
    // inside is around (108, 108), its left side at x 72.
    std::string inside, stroke;
    // The U spans 72 to 144 in both directions, as 254000 and 508000 units are one and two inches,
    // so 108 is its centre.
    ASSERT_EQ(exporttest::RunTool("convert '" + png + "' -format '%[fx:p{108,108}]' info:", inside), 0) << inside;
    // The crop covers columns 70 to 74 and rows 106 to 110 around the left side at 72. Taking the
    // darkest pixel finds a thin line even if it lands a pixel to one side.
    ASSERT_EQ(exporttest::RunTool("convert '" + png + "' -crop 5x5+70+106 -format '%[fx:minima.r]' info:", stroke), 0)
            << stroke;
    EXPECT_EQ(inside, "1") << "the inside of the open polyline stays white";
    // Brightness runs from 0 for black to 1 for white, so below 0.5 counts as drawn even when
    // smoothing has lightened the line.
    EXPECT_LT(std::atof(stroke.c_str()), 0.5) << "its left side is drawn";
    // The text as Ghostscript reads it back from the glyphs it showed.
    ASSERT_EQ(exporttest::RunTool("gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=txtwrite -sOutputFile=- '" + path + "'", out),
              0)
            << out;
    // The same bytes that went into AddText have to come back, so a glyph with the wrong character
    // behind it fails here even if the page looks right.
    EXPECT_NE(out.find("\xC3\xA4\xC3\xB6\xC3\xBC \xC3\x9F \xE2\x82\xAC \xE2\x80\x93 'x'"), std::string::npos) << out;
}

} // namespace
