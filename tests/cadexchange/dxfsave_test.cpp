// Saving drawings as DXF: the save-format table, Save As with its refusals
// and previews, the entity bridge, and the AutoCAD export writer checked by
// ezdxf (audit and a listing through tests/cadexchange/dxf_dump.py), by GDAL's
// ogrinfo and by reading the files back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>

#include "afxcoll.h"
#include "afxdlgs.h"
#include "cadexchange/ddentity.h"
#include "cadexchange/exportfilters.h"
#include "cadexchange/saveformats.h"
#include "cadexchange/tdwg.h"
#include "cadexchange/vecexportautocad.h"
#include "platform/gdi/emf.h"
#include "platform/mfc/win/winhooks.h"
#include "raster/traster.h"
#include "tests/cadexchange/exporttest.h"
#include "tests/platform/cadkit/cadkittest.h"
#include "tests/platform/cadkit/dwgbuild.h"
#include "vector/vglobals.h"

namespace {

using exporttest::Drive;
using exporttest::Layers;
using exporttest::ReadBytes;
using exporttest::RunTool;
using exporttest::ScratchFolder;
using exporttest::WriteBytes;

// Returns the tool's text rather than a verdict so that a failing test can print it. The exit code
// is not looked at: if the tool doesn't run, the text lacks the phrase AuditClean searches for.
// The path is put in single quotes for the shell and must not contain one.
std::string Audit(const std::string& path) {
    std::string out;
    RunTool("/usr/bin/python3 -m ezdxf audit '" + path + "'", out);
    return out;
}

bool AuditClean(const std::string& path) { return Audit(path).find("No errors found") != std::string::npos; }

// The listing of dxf_dump.py, one vector of words a line.
std::vector<std::vector<std::string>> Dump(const std::string& path) {
    std::string out;
    int rc = RunTool(std::string("/usr/bin/python3 '") + MORVALEN_TEST_DATA + "/../cadexchange/dxf_dump.py' '" + path +
                         "'",
                     out);
    // A failing script is reported here, but what it printed is still parsed and returned.
    EXPECT_EQ(rc, 0) << out;
    std::vector<std::vector<std::string>> lines;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        // Words are split at white space, so a text containing a space would shift the words after
        // it. The drawings listed here use one-word texts and layer names for that reason.
        std::istringstream w(line);
        std::vector<std::string> words;
        std::string s;
        while (w >> s) words.push_back(s);
        // Blank lines are dropped, which lets Of read the first word without a check.
        if (!words.empty()) lines.push_back(words);
    }
    return lines;
}

// Keeps the lines whose first word is the kind, in their order in the listing, so index 0 is the
// first such entity listed.
std::vector<std::vector<std::string>> Of(const std::vector<std::vector<std::string>>& dump, const std::string& kind) {
    std::vector<std::vector<std::string>> out;
    for (const auto& l : dump)
        if (l[0] == kind) out.push_back(l);
    return out;
}

// ogrinfo's features of every layer.
int OgrFeatures(const std::string& path, std::string* out = nullptr) {
    std::string text;
    // A failed run gives -1, which can't be confused with a file that has no features.
    if (RunTool("ogrinfo -ro -al -q '" + path + "'", text) != 0) return -1;
    int n = 0;
    for (size_t at = text.find("OGRFeature("); at != std::string::npos; at = text.find("OGRFeature(", at + 1)) ++n;
    if (out) *out = text;
    return n;
}

// Finds the variable's name, skips the rest of that line and the group code line after it, and
// takes six characters, such as AC1015. Without the variable the result is empty.
std::string Acadver(const std::string& path) {
    std::string t = ReadBytes(path);
    size_t at = t.find("$ACADVER");
    if (at == std::string::npos) return {};
    at = t.find("\n", t.find("\n", at) + 1) + 1;
    return t.substr(at, 6);
}

// A vector host whose program unit is given.
class UnitHost : public CExportFilterHost {
public:
    // Installs itself as the vector host for its lifetime and puts the previous one back. Tests
    // declare it before the exporter, so the exporter is destroyed while this host is still in
    // place.
    explicit UnitHost(const char* unit) : m_unit(unit) { m_previous = SetVectorHost(this); }
    ~UnitHost() override { SetVectorHost(m_previous); }
    CString GetUnit() override { return m_unit; }

private:
    CString m_unit;
    IVectorHost* m_previous = nullptr;
};

// --- the table ----------------------------------------------------------------------

TEST(SaveFormats, TableFilterAndLookup) {
    ASSERT_EQ(GetSaveFormats().size(), 19u);
    struct Case {
        // A web format code other than -1 decides by itself: 66136 finds row 18 with neither type
        // nor version, while 0 gives row 5 even with type 1 and version 23, the pair that is
        // otherwise written as AC1015.
        int type, version, dwf, row;
    } cases[] = {{1, 27, -1, 15}, {0, 30, -1, 5}, {0, 13, -1, 0}, {1, 31, -1, 17}, {-1, -1, 66136, 18}, {1, 23, 0, 5}};
    for (const auto& c : cases)
        EXPECT_EQ(CTDwg::FindSaveFormat(c.type, c.version, c.dwf), c.row) << c.type << " " << c.version;
    CString filter = CTDwg::GetSaveFilter();
    // The filter starts with row 0 and ends with row 18. The file dialog relies on this order,
    // because its filter index is the row plus one.
    EXPECT_EQ(filter.Find("AutoCAD R10 (*.dwg)|*.dwg|"), 0);
    const CString last = "Drawing Web Format 6.0 Binary(*.dwf)|*.dwf|";
    EXPECT_EQ(filter.Right(last.GetLength()), last);
    // 65536 + 600 = 66136, the code looked up in the cases above.
    EXPECT_EQ(GetSaveFormats()[18].nDwfCode, (1 << 16) | 600);
}

// --- the export of a drawing ------------------------------------------------------------

// Document units are 1/10000 mm.
constexpr int kMM = 10000;

// The shared drawing of these tests: four shapes that end up as polylines and two lines of text,
// six entities in all. It returns TRUE whatever the single calls return, so a shape that fails has
// to show up in the counts and listings. The colour -1 leaves the colour to the layer.
BOOL MustShowBody(CVecExport& x) {
    // A rectangle: a closed polyline of four lines.
    x.BeginPolyline(TRUE, FALSE, nullptr, COLORREF(-1), 0);
    x.Line(0, 0, 100 * kMM, 0, COLORREF(-1), 0);
    x.Line(100 * kMM, 0, 100 * kMM, 50 * kMM, COLORREF(-1), 0);
    x.Line(100 * kMM, 50 * kMM, 0, 50 * kMM, COLORREF(-1), 0);
    // Ends at the first point again. The closed flag covers that, so the polyline keeps four
    // vertices and not five.
    x.Line(0, 50 * kMM, 0, 0, COLORREF(-1), 0);
    x.EndPolyline();
    // An open polyline of two lines.
    x.BeginPolyline(FALSE, FALSE, nullptr, COLORREF(-1), 0);
    x.Line(10 * kMM, 60 * kMM, 20 * kMM, 60 * kMM, COLORREF(-1), 0);
    // Starts where the line before ended; the shared point is stored once, which makes three
    // vertices from two lines.
    x.Line(20 * kMM, 60 * kMM, 20 * kMM, 70 * kMM, COLORREF(-1), 0);
    x.EndPolyline();
    // A quarter arc inside a polyline, after a line (direction 2: on the
    // page clockwise from start to end).
    x.BeginPolyline(FALSE, FALSE, nullptr, COLORREF(-1), 0);
    x.Line(40 * kMM, 60 * kMM, 50 * kMM, 60 * kMM, COLORREF(-1), 0);
    // From (50, 60) to (60, 70) about (50, 70), in millimetres: a quarter circle of radius 10.
    x.Arc(50 * kMM, 60 * kMM, 60 * kMM, 70 * kMM, 50 * kMM, 70 * kMM, 2, COLORREF(-1), 0);
    x.EndPolyline();
    // A Bezier curve outside a polyline.
    POINT b[4] = {{0, 100 * kMM}, {10 * kMM, 80 * kMM}, {30 * kMM, 80 * kMM}, {40 * kMM, 100 * kMM}};
    x.Bezier(b, RGB(0, 128, 0), 1);
    // Two lines of text at 12 points.
    x.Text(10 * kMM, 20 * kMM, "AB\r\nCD", "Arial", 12, 0, 400, FALSE, COLORREF(-1), 1);
    return TRUE;
}

TEST(AutoCADExport, ADrawingAsDxf2000) {
    ScratchFolder f;
    const std::string path = f.Path("drawing.dxf");
    UnitHost unit("mm");
    Layers layers{{0, "Outline", RGB(255, 0, 0)}, {1, "Notes", RGB(0, 0, 255)}};
    CVecExportAutoCAD x(1, 23);
    ASSERT_TRUE(Drive(x, path, CRect(0, 0, 100 * kMM, 100 * kMM), &layers.map, MustShowBody)) << x.GetErrorText();
    EXPECT_EQ(Acadver(path), "AC1015");
    EXPECT_TRUE(AuditClean(path)) << Audit(path);

    auto dump = Dump(path);
    auto lw = Of(dump, "LWPOLYLINE");
    ASSERT_EQ(lw.size(), 4u);
    // Layer, closed, count, bulges.
    EXPECT_EQ(lw[0][1], "Outline");
    EXPECT_EQ(lw[0][2], "1");
    EXPECT_EQ(lw[0][3], "4");
    // Kind, layer, closed flag and count fill words 0 to 3, so the bulge of vertex i is word 4 +
    // i.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(std::stod(lw[0][size_t(4 + i)]), 0.0);
    EXPECT_EQ(lw[1][2], "0");
    EXPECT_EQ(lw[1][3], "3");
    EXPECT_EQ(lw[2][3], "3");
    // The arc starts at the second vertex, hence word 5. A bulge is the tangent of a quarter of
    // the arc's angle: 90 degrees gives tan 22.5 = 0.4142. The sign is left to the line width
    // test.
    EXPECT_NEAR(std::fabs(std::stod(lw[2][5])), std::tan(M_PI / 8), 1e-6);
    EXPECT_NEAR(std::fabs(std::stod(lw[2][5])), 0.4142, 1e-4);
    EXPECT_EQ(lw[3][1], "Notes");
    // The Bezier curve is flattened into 20 chords, which have 21 points.
    EXPECT_EQ(lw[3][3], "21");

    auto texts = Of(dump, "TEXT");
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0][6], "AB");
    EXPECT_EQ(texts[1][6], "CD");
    EXPECT_EQ(texts[0][5], "Arial");
    const double e = 42333 / 10000.0;  // 12 points in whole document units, in millimetres
    // The stored height is smaller than the type size: 4.2333 / 1.399449 is about 3.025 mm.
    EXPECT_NEAR(std::stod(texts[0][4]), e / 1.399449, 1e-6);
    EXPECT_NEAR(std::stod(texts[0][2]), std::stod(texts[1][2]), 1e-4);
    // The second line lies 1.12 type sizes lower: 1.12 x 4.2333 = 4.741 mm. Y grows upwards in the
    // drawing, so the first line has the larger value.
    EXPECT_NEAR(std::stod(texts[0][3]) - std::stod(texts[1][3]), 1.12 * e, 2e-4);
    // The first line's top is the text position: 80 mm above the bottom.
    EXPECT_NEAR(std::stod(texts[0][3]), 80 - 0.904 * e, 2e-4);

    std::map<std::string, std::vector<std::string>> layerRows;
    for (const auto& l : Of(dump, "LAYER")) layerRows[l[3]] = l;
    ASSERT_TRUE(layerRows.count("Outline"));
    ASSERT_TRUE(layerRows.count("Notes"));
    // Colour index 1 is red and 5 is blue, so the layers' RGB values were matched to the palette.
    EXPECT_EQ(layerRows["Outline"][1], "1");
    EXPECT_EQ(layerRows["Notes"][1], "5");
    auto styles = Of(dump, "STYLE");
    bool arial = false;
    for (const auto& s : styles) arial = arial || (s[1] == "Arial" && s[2] == "Arial");
    EXPECT_TRUE(arial);

    std::string listing;
    // Four polylines and two texts, counted by a reader that shares no code with ezdxf.
    EXPECT_EQ(OgrFeatures(path, &listing), 6) << listing;
    EXPECT_NE(listing.find("Layer (String) = Outline"), std::string::npos);
    EXPECT_NE(listing.find("Text (String) = CD"), std::string::npos);

    // The CAD host reads the same entities back.
    CTDwg back(path.c_str(), "", nullptr, "", FALSE);
    ASSERT_TRUE(back.IsOpen()) << back.GetErrorText();
    std::map<OdDbType, int> kinds;
    // A cursor with a null class stops at entities of each kind, so an unexpected one would enter
    // the map and break the size check below.
    for (CDDEntity c(&back, nullptr); c.GetEntity(); c.Next(nullptr)) kinds[c.GetEntity()->type]++;
    EXPECT_EQ(kinds[OdDbType::LwPolyline], 4);
    EXPECT_EQ(kinds[OdDbType::Text], 2);
    EXPECT_EQ(kinds.size(), 2u);
    CDDLayer outline(&back, "Outline");
    EXPECT_EQ(outline.GetColor(), RGB(255, 0, 0));
}

TEST(AutoCADExport, TextLinesEndAtCarriageReturns) {
    UnitHost unit("mm");
    struct Case {
        const char* text;
        // The rule behind the cases: a carriage return ends a line and takes one line feed
        // directly after it along. Two returns in a row leave an empty line between them, and a
        // return at the end leaves an empty last line.
        std::vector<std::string> lines;
    } cases[] = {
        {"AB\r\nCD", {"AB", "CD"}},
        {"AB\rCD", {"AB", "CD"}},  // no line feed: nothing else is skipped
        {"AB\r\r\nCD", {"AB", "", "CD"}},
        {"AB\r\nC\rD", {"AB", "C", "D"}},
        {"AB", {"AB"}},
        {"AB\r", {"AB", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        CTDwg* host = nullptr;
        CVecExportAutoCAD x(1, 23);
        // The drawing is read in memory through the exporter's host. Nothing is opened or closed,
        // so no file is written.
        host = x.GetHost();
        ASSERT_TRUE(x.WriteHeader(0, 0, 100 * kMM, 100 * kMM));
        ASSERT_TRUE(x.Text(kMM, kMM, c.text, "Arial", 10, 0, 400, FALSE, COLORREF(-1), 0));
        std::vector<std::string> got;
        std::vector<double> ys;
        for (CDDText t(host); t.GetEntity(); t.Next(nullptr)) {
            got.push_back(t.GetEntity()->text);
            ys.push_back(t.GetEntity()->points[0].y);
        }
        EXPECT_EQ(got, c.lines);
        // 10 points are 35278 document units, so the lines are 1.12 x 3.5278 = 3.951 mm apart. An
        // empty line has an entity of its own and takes up the same step.
        for (size_t i = 1; i < ys.size(); ++i) EXPECT_NEAR(ys[i - 1] - ys[i], 1.12 * 35278 / 10000.0, 2e-4);
    }
}

TEST(AutoCADExport, LineWidthsBecomeConstantWidthsOfPolylinesAndEndWithTheirShape) {
    UnitHost unit("mm");
    // Widths in 1/10 mm; each holds for the one shape after it.
    auto body = [](CVecExport& x) {
        x.SetLineWidth(5);
        // Width 5 is 0.5 mm. This line uses it up and becomes a polyline with a constant width;
        // the line after it has none and stays a LINE.
        x.Line(0, 0, 50 * kMM, 0, COLORREF(-1), 0);
        x.Line(0, 10 * kMM, 50 * kMM, 10 * kMM, COLORREF(-1), 0);
        x.SetLineWidth(3);
        x.Arc(50 * kMM, 60 * kMM, 60 * kMM, 70 * kMM, 50 * kMM, 70 * kMM, 2, COLORREF(-1), 0);
        x.SetLineWidth(10);
        // The wide circle becomes a closed polyline of two half circles: vertices at x = 70 + 10
        // and 70 - 10, each with bulge tan 45 = 1. The second circle has no width left and stays a
        // CIRCLE.
        x.Circle(70 * kMM, 30 * kMM, 10 * kMM, FALSE, COLORREF(-1), 1);
        x.Circle(70 * kMM, 30 * kMM, 5 * kMM, FALSE, COLORREF(-1), 1);
        x.SetLineWidth(6);
        x.BeginPolyline(FALSE, FALSE, nullptr, COLORREF(-1), 1);
        // The width is sent again before each line inside the polyline, but the shape still comes
        // out as one polyline of 0.6 mm.
        x.SetLineWidth(6);
        x.Line(10 * kMM, 60 * kMM, 20 * kMM, 60 * kMM, COLORREF(-1), 1);
        x.SetLineWidth(6);
        x.Line(20 * kMM, 60 * kMM, 20 * kMM, 70 * kMM, COLORREF(-1), 1);
        x.EndPolyline();
        x.SetLineWidth(4);
        // Text has no line width, yet it uses up the one just set. Otherwise the rectangle below
        // would come out 0.4 mm wide instead of 0.
        x.Text(10 * kMM, 20 * kMM, "AB", "Arial", 12, 0, 400, FALSE, COLORREF(-1), 1);
        // A rectangle sends no width of its own.
        x.BeginPolyline(TRUE, FALSE, nullptr, COLORREF(-1), 0);
        x.Line(0, 80 * kMM, 10 * kMM, 80 * kMM, COLORREF(-1), 0);
        x.Line(10 * kMM, 80 * kMM, 10 * kMM, 90 * kMM, COLORREF(-1), 0);
        x.Line(10 * kMM, 90 * kMM, 0, 80 * kMM, COLORREF(-1), 0);
        x.EndPolyline();
        return TRUE;
    };
    // ezdxf's reading: kind, closed, constant width (mm), then x and bulge of
    // every vertex; a POLYLINE's vertices and start and end widths count as
    // a lightweight polyline's.
    ScratchFolder f;
    const std::string script = f.Path("widths.py");
    WriteBytes(script,
               "import sys, ezdxf\n"
               "for e in ezdxf.readfile(sys.argv[1]).modelspace():\n"
               "    t = e.dxftype()\n"
               "    if t == 'LWPOLYLINE':\n"
               "        v, w = [(p[0], p[4]) for p in e.get_points()], e.dxf.const_width\n"
               "    elif t == 'POLYLINE':\n"
               "        w = e.dxf.default_start_width if e.dxf.default_end_width == e.dxf.default_start_width else -1\n"
               "        v, t = [(p.dxf.location[0], p.dxf.bulge) for p in e.vertices], 'LWPOLYLINE'\n"
               "    else:\n"
               "        v, w = [], 0\n"
               "    print(t, int(t == 'LWPOLYLINE' and e.is_closed), '%.3f' % w, *['%.3f %.6f' % p for p in v])\n");
    // The quarter arc turns clockwise on the page, and so in the drawing.
    char quarter[64];
    // A negative bulge means clockwise from start to end. The page's y is flipped along with the
    // whole picture, so the turn looks the same in the drawing.
    std::snprintf(quarter, sizeof quarter, "50.000 %.6f 60.000 0.000000", -std::tan(M_PI / 8));
    const std::vector<std::string> want = {
        "LWPOLYLINE 0 0.500 0.000 0.000000 50.000 0.000000",
        "LINE 0 0.000",
        std::string("LWPOLYLINE 0 0.300 ") + quarter,
        "LWPOLYLINE 1 1.000 80.000 1.000000 60.000 1.000000",  // the wide circle: two half circles
        "CIRCLE 0 0.000",
        "LWPOLYLINE 0 0.600 10.000 0.000000 20.000 0.000000 20.000 0.000000",
        "TEXT 0 0.000",
        "LWPOLYLINE 1 0.000 0.000 0.000000 10.000 0.000000 10.000 0.000000",
    };
    Layers layers{{0, "Outline", RGB(255, 0, 0)}, {1, "Notes", RGB(0, 0, 255)}};
    // Both versions are held against the same list, which works because the script prints a
    // POLYLINE under the name LWPOLYLINE.
    for (int version : {16, 21}) {  // R12 writes a POLYLINE with start and end widths, R14 a LWPOLYLINE
        SCOPED_TRACE(version);
        const std::string path = f.Path("widths.dxf");
        CVecExportAutoCAD x(1, version);
        ASSERT_TRUE(Drive(x, path, CRect(0, 0, 100 * kMM, 100 * kMM), &layers.map, body)) << x.GetErrorText();
        EXPECT_TRUE(AuditClean(path)) << Audit(path);
        std::string out;
        ASSERT_EQ(RunTool("/usr/bin/python3 '" + script + "' '" + path + "'", out), 0) << out;
        std::vector<std::string> got = exporttest::Lines(out);
        while (!got.empty() && got.back().empty()) got.pop_back();
        EXPECT_EQ(got, want);
    }
}

TEST(DxfSave, ANewDrawingAsksForItsFileAndFormat) {
    ScratchFolder f;
    const std::string path = f.Path("asked.dxf");
    struct Seen {
        DWORD flags = 0, filterIndex = 0;
        size_t filters = 0;
        // Starts as a value the dialog code wouldn't set, so finding it empty later proves that
        // the hook copied it.
        CString defExt = "unset";
    } seen;
    int answer = IDOK;
    DWORD chosen = 14;  // AutoCAD 2000-2002 (*.dxf), 1-based
    // Answers in place of the dialog and records how it was set up. It captures by reference, so
    // the test changes the answer and the chosen row between saves without installing it again.
    AfxSetCommonDialogHook([&](CCommonDialog* d) -> INT_PTR {
        auto* fd = dynamic_cast<CFileDialog*>(d);
        // A dialog other than a file dialog is cancelled, so an unexpected one can't pass for a
        // choice.
        if (!fd) return IDCANCEL;
        seen.flags = fd->m_ofn.Flags;
        seen.filterIndex = fd->m_ofn.nFilterIndex;
        seen.filters = fd->m_filters.size();
        seen.defExt = fd->m_ofn.strDefExt;
        fd->m_selected = {path.c_str()};
        fd->m_ofn.nFilterIndex = chosen;
        return answer;
    });
    {
        CTDwg dwg(CString(), CString(), nullptr, CString(), FALSE);
        CDDLine(&dwg, 0, 0, 0, 10, 10, 0, OdDbObjectId{}, COLORREF(-1), OdDbObjectId{});
        // Cancel: FALSE, nothing written, the error text as it was.
        answer = IDCANCEL;
        // An empty file name on a drawing that has none is what makes SaveAs ask.
        EXPECT_FALSE(dwg.SaveAs(CString(), 1, 27, -1));
        EXPECT_TRUE(dwg.GetErrorText().IsEmpty());
        EXPECT_FALSE(std::filesystem::exists(path));
        answer = IDOK;
        ASSERT_TRUE(dwg.SaveAs(CString(), 1, 27, -1)) << dwg.GetErrorText();
        EXPECT_EQ(seen.flags & 2054u, 2054u);
        // The row asked for is preselected: (1, 27) is row 15, and the dialog counts from 1.
        EXPECT_EQ(seen.filterIndex, 16u);  // the row of (1, 27) + 1
        EXPECT_EQ(seen.filters, 19u);
        EXPECT_TRUE(seen.defExt.IsEmpty());
        EXPECT_EQ(Acadver(path), "AC1015");  // the chosen row, not the asked version
        // A DWG row chosen in the dialog is refused like any other.
        chosen = 5;
        // The file of the successful save has to go first, or the check that the refused save
        // wrote nothing would find it.
        std::filesystem::remove(path);
        EXPECT_FALSE(dwg.SaveAs(CString(), 1, 27, -1));
        EXPECT_EQ(dwg.GetErrorText(), kDwgNotWritten);
        EXPECT_FALSE(std::filesystem::exists(path));
    }
    // The hook refers to local variables of this test and must not outlive them.
    AfxSetCommonDialogHook(nullptr);
}

TEST(AutoCADExport, TheProgramUnitIsTheDrawingUnit) {
    struct Case {
        const char* unit;
        double length;  // of a line of one inch
        // The expected $INSUNITS value: 4 stands for millimetres and 1 for inches.
        const char* insunits;
    } cases[] = {{"mm", 25.4, "4"}, {"inch", 1.0, "1"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.unit);
        UnitHost unit(c.unit);
        ScratchFolder f;
        const std::string path = f.Path("unit.dxf");
        Layers layers{{0, "0", RGB(0, 0, 0)}};
        CVecExportAutoCAD x(1, 23);
        ASSERT_TRUE(Drive(x, path, CRect(0, 0, 254000, 254000), &layers.map, [](CVecExport& v) {
            // 254000 document units are 25.4 mm or one inch, so the same line has length 25.4 in
            // one drawing and 1 in the other.
            return v.Line(0, 0, 254000, 0, COLORREF(-1), 0);
        }));
        auto lines = Of(Dump(path), "LINE");
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NEAR(std::stod(lines[0][2]), c.length, 1e-9);
        EXPECT_NE(ReadBytes(path).find(std::string("$INSUNITS\r\n 70\r\n") + c.insunits + "\r\n"), std::string::npos);
    }
}

TEST(AutoCADExport, WriteHeaderDropsAnOpenPolylineAndCloseReportsTheSave) {
    UnitHost unit("mm");
    ScratchFolder f;
    const std::string path = f.Path("dropped.dxf");
    Layers layers{{0, "0", RGB(0, 0, 0)}};
    CVecExportAutoCAD x(1, 23);
    // The calls are made by hand here because the order matters: a polyline is begun before the
    // header is written.
    ASSERT_TRUE(x.Open(path.c_str(), path.c_str()));
    x.BeginPolyline(FALSE, FALSE, nullptr, COLORREF(-1), 0);
    x.Line(0, 0, kMM, kMM, COLORREF(-1), 0);
    // Throws away the polyline begun above together with its line. If it stayed open, the line
    // drawn after the header would be collected into it instead of becoming a LINE.
    ASSERT_TRUE(x.WriteHeader(0, 0, 10 * kMM, 10 * kMM));
    ASSERT_TRUE(x.SetLayers(&layers.map));
    x.Line(0, 0, kMM, 0, COLORREF(-1), 0);
    // The drawing goes to disk at this point, so the listing can't be taken before it and the
    // result tells whether the save worked.
    ASSERT_TRUE(x.Close());
    auto dump = Dump(path);
    EXPECT_EQ(Of(dump, "LWPOLYLINE").size(), 0u);
    EXPECT_EQ(Of(dump, "LINE").size(), 1u);
}

// A metafile of a black square, 20 x 10 mm.
HENHMETAFILE SquareMetafile() {
    // The frame is given in hundredths of a millimetre: 2000 x 1000 is 20 x 10 mm.
    RECT frame{0, 0, 2000, 1000};
    HDC dc = CreateEnhMetaFile(nullptr, nullptr, &frame, nullptr);
    SelectObject(dc, GetStockObject(BLACK_BRUSH));
    Rectangle(dc, 0, 0, 38, 38);
    // Ownership of the handle passes to the caller, who has to release it with DeleteEnhMetaFile.
    return CloseEnhMetaFile(dc);
}

TEST(AutoCADExport, APictureBecomesAnOleFrame) {
    UnitHost unit("mm");
    ScratchFolder f;
    const std::string path = f.Path("picture.dxf");
    Layers layers{{0, "Pictures", RGB(0, 0, 0)}};
    HENHMETAFILE emf = SquareMetafile();
    CVecExportAutoCAD x(1, 23);
    ASSERT_TRUE(Drive(x, path, CRect(0, 0, 100 * kMM, 100 * kMM), &layers.map, [&](CVecExport& v) {
        // Corners run top left, top right, bottom right, bottom left on the page. The box is 20 x
        // 10 mm, the metafile's own size.
        const POINT corners[4] = {{10 * kMM, 10 * kMM}, {30 * kMM, 10 * kMM}, {30 * kMM, 20 * kMM}, {10 * kMM, 20 * kMM}};
        return v.Metafile(corners, emf, 0);
    })) << x.GetErrorText();
    // The first call, without a buffer, returns the size and the second fills the vector. This has
    // to happen before the handle is deleted.
    std::vector<unsigned char> original(GetEnhMetaFileBits(emf, 0, nullptr));
    GetEnhMetaFileBits(emf, UINT(original.size()), original.data());
    DeleteEnhMetaFile(emf);
    EXPECT_TRUE(AuditClean(path)) << Audit(path);
    auto frames = Of(Dump(path), "OLE2FRAME");
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0][1], "Pictures");
    EXPECT_GT(std::stoi(frames[0][2]), 1024);

    // ezdxf's bytes of the frame, listed by olefile, hold the metafile.
    const std::string emfPath = f.Path("original.emf");
    // The original goes to a file so that the script can look for its exact bytes inside the
    // presentation stream.
    WriteBytes(emfPath, std::string(original.begin(), original.end()));
    std::string out;
    ASSERT_EQ(RunTool("/usr/bin/python3 -c \"import ezdxf,olefile,io,sys; d=ezdxf.readfile(sys.argv[1]); "
                      "b=[e for e in d.modelspace() if e.dxftype()=='OLE2FRAME'][0].binary_data(); "
                      "o=olefile.OleFileIO(io.BytesIO(b)); print(sorted('/'.join(p) for p in o.listdir())); "
                      "print('emf', open(sys.argv[2],'rb').read() in o.openstream('\\x02OlePres000').read())\" '" +
                          path + "' '" + emfPath + "'",
                      out),
              0)
        << out;
    // The list is sorted and printed by Python, which shows the control characters at the start of
    // the stream names as escapes; the doubled backslashes here match that printed form.
    EXPECT_NE(out.find("['\\x01CompObj', '\\x01Ole', '\\x02OlePres000']"), std::string::npos) << out;
    EXPECT_NE(out.find("emf True"), std::string::npos) << out;

    // Reopened here: the frame's corners and the metafile it plays.
    CTDwg back(path.c_str(), "", nullptr, "", FALSE);
    ASSERT_TRUE(back.IsOpen());
    CDDEntity e(&back, OdRxClass::of(OdDbType::Ole2Frame));
    ASSERT_NE(e.GetEntity(), nullptr);
    EXPECT_NEAR(e.GetEntity()->points[0].x, 10, 1e-9);
    // The page is 100 mm high and y is flipped: the top at 10 becomes 90 and the bottom at 20
    // becomes 80. The frame keeps two opposite corners, top left and bottom right.
    EXPECT_NEAR(e.GetEntity()->points[0].y, 90, 1e-9);
    EXPECT_NEAR(e.GetEntity()->points[1].x, 30, 1e-9);
    EXPECT_NEAR(e.GetEntity()->points[1].y, 80, 1e-9);
    std::vector<unsigned char> played;
    ASSERT_TRUE(odOleReadPicture(e.GetEntity()->data.data(), e.GetEntity()->data.size(), played));
    // Byte for byte the same, so the picture is stored as it was and not drawn anew.
    EXPECT_EQ(played, original);
}

// --- versions -------------------------------------------------------------------------------

TEST(DxfSave, EveryDxfRowWritesItsVersion) {
    UnitHost unit("mm");
    struct Case {
        int row;
        const char* acadver;
        bool ezdxf;  // ezdxf reads R12 and 2000 on
    } cases[] = {{9, "AC1006", false}, {10, "AC1009", true}, {11, "AC1012", false}, {12, "AC1014", false},
                 {13, "AC1015", true}, {14, "AC1018", true},  {15, "AC1021", true},  {16, "AC1024", true},
                 {17, "AC1027", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.acadver);
        ScratchFolder f;
        const std::string path = f.Path("v.dxf");
        // File type and version come from the table row, so the row's own values are tested and
        // not a copy of them.
        const CSaveFormat& row = GetSaveFormats()[size_t(c.row)];
        Layers layers{{0, "Outline", RGB(255, 0, 0)}, {1, "Notes", RGB(0, 0, 255)}};
        CVecExportAutoCAD x(row.nFileType, row.nVersion);
        ASSERT_TRUE(Drive(x, path, CRect(0, 0, 100 * kMM, 100 * kMM), &layers.map, MustShowBody)) << x.GetErrorText();
        EXPECT_EQ(Acadver(path), c.acadver);
        EXPECT_EQ(OgrFeatures(path), 6);
        if (c.ezdxf) {
            EXPECT_TRUE(AuditClean(path)) << Audit(path);
        }
        CTDwg back(path.c_str(), "", nullptr, "", FALSE);
        ASSERT_TRUE(back.IsOpen()) << back.GetErrorText();
        int polylines = 0;
        // Filtering by curves leaves the texts out and doesn't depend on which kind of polyline a
        // version uses, so four is right for every row.
        for (CDDEntity e(&back, OdRxClass::curve()); e.GetEntity(); e.Next(OdRxClass::curve())) ++polylines;
        EXPECT_EQ(polylines, 4);
    }
}

TEST(DxfSave, RefusedRowsAndKindsWriteNothing) {
    UnitHost unit("mm");
    // Export codes 0-3 (DWG) and rows of DWG and DWF through Save As.
    for (int code = 0; code <= 3; ++code) {
        ScratchFolder f;
        Layers layers{{0, "0", RGB(0, 0, 0)}};
        std::unique_ptr<CVecExport> x(CreateExportFilter(code));
        EXPECT_FALSE(Drive(*x, f.Path("out.dwg"), CRect(0, 0, kMM, kMM), &layers.map, MustShowBody)) << code;
        EXPECT_EQ(x->GetErrorText(), kDwgNotWritten);
        // Nothing in the folder means neither the output nor a temporary file was left.
        EXPECT_TRUE(f.Names().empty());
    }
    struct Case {
        int row;
        int kind;  // 0 lines only, 1 an image, 2 a picture
        const char* text;
    } cases[] = {
        {0, 0, kDwgNotWritten},
        {4, 0, kDwgNotWritten},
        {8, 0, kDwgNotWritten},
        {18, 0, kDwfNotWritten},
        {9, 2,
         "OLE2FRAME entities cannot be saved as AutoCAD R10 (*.dxf); the first format that holds them is "
         "AutoCAD R13/LT95 (*.dxf)."},
        {10, 1,
         "IMAGE entities cannot be saved as AutoCAD R11/12/LT2 (*.dxf); the first format that holds them is "
         "AutoCAD R14/LT97/LT98 (*.dxf)."},
        {11, 1,
         "IMAGE entities cannot be saved as AutoCAD R13/LT95 (*.dxf); the first format that holds them is "
         "AutoCAD R14/LT97/LT98 (*.dxf)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        ScratchFolder f;
        CTDwg dwg(CString(), CString(), nullptr, CString(), FALSE);
        // Each drawing holds a line, so a refusal can't come from the drawing being empty.
        CDDLine(&dwg, 0, 0, 0, 1, 1, 0, OdDbObjectId{}, COLORREF(-1), OdDbObjectId{});
        // The image file doesn't exist; the refusal depends on the kind of entity and not on its
        // pixels.
        if (c.kind == 1) CDDRaster(&dwg, f.Path("missing.tif").c_str(), 0, 0, 0, 1, OdDbObjectId{}, COLORREF(-1));
        if (c.kind == 2) {
            HENHMETAFILE emf = SquareMetafile();
            CDDWmf w(&dwg, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}, {0, 0, 0}, emf, OdDbObjectId{});
            // The handle is released before the save, so the entity has to hold its own copy of
            // the picture by now.
            DeleteEnhMetaFile(emf);
            // A null id would mean no frame was added, and the refusal expected below would have
            // nothing to refuse.
            EXPECT_FALSE(w.GetId().isNull());
        }
        const CSaveFormat& row = GetSaveFormats()[size_t(c.row)];
        EXPECT_FALSE(dwg.SaveAs(f.Path("out").c_str(), row.nFileType, row.nVersion, row.nDwfCode));
        EXPECT_EQ(dwg.GetErrorText(), c.text);
        EXPECT_TRUE(f.Names().empty());
    }
}

TEST(DxfSave, ADrawingSavedWithoutArgumentsKeepsItsVersion) {
    ScratchFolder f;
    const std::string path = f.Path("r2013.dxf");
    std::string out;
    ASSERT_EQ(RunTool("/usr/bin/python3 -c \"import ezdxf,sys; d=ezdxf.new('R2013'); "
                      "d.modelspace().add_circle((5, 5), 2); d.saveas(sys.argv[1])\" '" + path + "'",
                      out),
              0)
        << out;
    CTDwg dwg(path.c_str(), "", nullptr, "", FALSE);
    ASSERT_TRUE(dwg.IsOpen());
    // With an empty name and -1 for type, version and web format, the drawing goes back to the
    // file it was opened from in the version it was read in. AC1027 is that of R2013.
    ASSERT_TRUE(dwg.SaveAs(CString(), -1, -1, -1)) << dwg.GetErrorText();
    EXPECT_EQ(Acadver(path), "AC1027");
    EXPECT_TRUE(AuditClean(path)) << Audit(path);
    EXPECT_EQ(Of(Dump(path), "CIRCLE").size(), 1u);
}

// What ezdxf reads of a file (tests/cadexchange/dxf_summary.py), one line a record.
std::vector<std::string> Summary(const std::string& path) {
    std::string out;
    EXPECT_EQ(RunTool(std::string("/usr/bin/python3 '") + MORVALEN_TEST_DATA + "/../cadexchange/dxf_summary.py' '" +
                          path + "'",
                      out),
              0)
        << out;
    std::vector<std::string> lines;
    std::istringstream in(out);
    // The order of the lines is kept, so comparing two summaries also compares the order of their
    // records.
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

// Drawings of ezdxf with the entities real drawings carry, opened and saved
// again in their version (2018 as the last version of the table): ezdxf's
// audit finds nothing, and entity counts by block and type, layers, blocks,
// header variables and the first ten model coordinates are the source's;
// GDAL lists as many features.
TEST(DxfSave, DrawingsOfEzdxfSaveWholeInTheirVersion) {
    ScratchFolder f;
    std::string out;
    // The script fills the folder with one source drawing per name listed below.
    ASSERT_EQ(RunTool(std::string("/usr/bin/python3 '") + MORVALEN_TEST_DATA + "/../cadexchange/make_roundtrip.py' '" +
                          f.Path("") + "'",
                      out),
              0)
        << out;
    struct Case {
        const char* name;
        int version;
        const char* acadver;
    } cases[] = {{"R12", 16, "AC1009"}, {"R2000", 23, "AC1015"}, {"R2010", 29, "AC1024"}, {"R2018", 31, "AC1027"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string source = f.Path(std::string(c.name) + ".dxf"), saved = f.Path(std::string(c.name) + "_saved.dxf");
        CTDwg dwg(source.c_str(), "", nullptr, "", FALSE);
        ASSERT_TRUE(dwg.IsOpen()) << dwg.GetErrorText();
        ASSERT_TRUE(dwg.SaveAs(saved.c_str(), -1, -1, -1)) << dwg.GetErrorText();
        EXPECT_EQ(Acadver(saved), c.acadver);
        EXPECT_TRUE(AuditClean(saved)) << Audit(saved);
        // Both summaries lose their $ACADVER line before the comparison, since a 2018 source is
        // written as AC1027. The version has already been checked on its own above.
        std::vector<std::string> want = Summary(source), got = Summary(saved);
        // The version a 2018 drawing is written in is the table's last.
        for (auto* lines : {&want, &got})
            std::erase_if(*lines, [](const std::string& l) { return l.rfind("HEADER $ACADVER ", 0) == 0; });
        // Makes sure the source summary really lists its model coordinates; two summaries without
        // them would compare equal and prove little.
        EXPECT_GE(std::count_if(want.begin(), want.end(), [](const std::string& l) { return l.rfind("POINT ", 0) == 0; }),
                  10);
        // The two lists serve the failure message alone. The comparison itself is stricter, as it
        // also notices changed order and repeated lines.
        std::string lost, added;
        for (const auto& l : want)
            if (std::find(got.begin(), got.end(), l) == got.end()) lost += "\n  " + l;
        for (const auto& l : got)
            if (std::find(want.begin(), want.end(), l) == want.end()) added += "\n  " + l;
        EXPECT_EQ(got, want) << "lost:" << lost << "\nadded:" << added;
        EXPECT_EQ(OgrFeatures(saved), OgrFeatures(source));
    }
}

// The host drops a drawing's empty paper layouts when it opens it; a save
// leaves no block record of theirs behind (ezdxf's audit and its recovering
// loader find nothing), keeps the layouts that hold entities with their
// lines, and gives the active paper block a layout of its own.
TEST(DxfSave, EmptyLayoutsTheHostDroppedLeaveNoBlockRecordBehind) {
    struct Case {
        const char* filled;   // the paper layouts given a line
        const char* layouts;  // the paper layouts of the saved file, with their lines
    } cases[] = {{"", "Layout1:0"}, {"Layout2", "Layout1:0 Layout2:1"}, {"Layout1", "Layout1:1"},
                 {"Layout1 Layout3", "Layout1:1 Layout3:1"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filled);
        ScratchFolder f;
        const std::string source = f.Path("sheets.dxf"), saved = f.Path("saved.dxf");
        std::string out;
        // A new ezdxf drawing already has Layout1; the script adds Layout2 and Layout3 and draws a
        // line in the ones named. With "Layout2" the saved file keeps Layout2 and an empty Layout1
        // for the active paper block, while Layout3 is gone.
        ASSERT_EQ(RunTool("/usr/bin/python3 -c \"import ezdxf, sys; d = ezdxf.new('R2000'); "
                          "d.modelspace().add_circle((5, 5), 2); [d.layouts.new(n) for n in ('Layout2', 'Layout3')]; "
                          "[d.layout(n).add_line((0, 0), (9, 9)) for n in sys.argv[2].split()]; d.saveas(sys.argv[1])\" '" +
                              source + "' '" + c.filled + "'",
                          out),
                  0)
            << out;
        CTDwg dwg(source.c_str(), "", nullptr, "", FALSE);
        ASSERT_TRUE(dwg.IsOpen()) << dwg.GetErrorText();
        ASSERT_TRUE(dwg.SaveAs(saved.c_str(), 1, 23, -1)) << dwg.GetErrorText();
        EXPECT_TRUE(AuditClean(saved)) << Audit(saved);
        // Messages about repairs and errors are printed ahead of the layout names, so the output
        // equals the expected text only if there were none. The last print adds no newline for the
        // same exact match.
        EXPECT_EQ(RunTool("/usr/bin/python3 -c \"import sys; from ezdxf import recover; d, a = recover.readfile(sys.argv[1]); "
                          "[print(e.message) for e in a.fixes + a.errors]; "
                          "print(*sorted('%s:%d' % (n, len(d.layout(n))) for n in d.layout_names() if n != 'Model'), end='')\" '" +
                              saved + "'",
                          out),
                  0);
        EXPECT_EQ(out, c.layouts);
    }
}

// --- previews ---------------------------------------------------------------------------------

// The width and height of a stored preview's information header.
std::pair<int, int> PreviewSize(const std::vector<unsigned char>& dib) {
    // Shorter than the 40-byte header: reported as 0 x 0 rather than read past the end.
    if (dib.size() < 40) return {0, 0};
    int32_t w = 0, h = 0;
    // Width and height sit at bytes 4 and 8 of the header. They are copied because the byte buffer
    // promises no alignment for an int.
    std::memcpy(&w, dib.data() + 4, 4);
    std::memcpy(&h, dib.data() + 8, 4);
    return {w, h};
}

TEST(DxfSave, PreviewsOfDisplayedAndUndisplayedDrawings) {
    ScratchFolder f;
    // A drawing of 200 x 100 with a stored preview of its own.
    OdDbHostAppServices services;
    OdDbDatabasePtr db = services.createDatabase(true);
    OdDbEntity line;
    line.type = OdDbType::Line;
    line.points = {{0, 0, 0}, {200, 100, 0}};
    db->blocks[0].entities.push_back(line);
    // 40 bytes of header and 256 colours of 4 bytes make 1064. The pixels follow: rows 3 wide are
    // padded to 4 bytes, and there are two of them.
    db->thumbnail.assign(1064 + 4 * 2, 0);
    db->thumbnail[0] = 40;
    db->thumbnail[4] = 3;
    db->thumbnail[8] = 2;
    // One pixel that isn't zero, so a preview rebuilt or blanked on the way would differ from this
    // one.
    db->thumbnail[1064] = 0xAB;
    const std::string source = f.Path("source.dxf");
    db->writeFile(source, 1, 23);

    {
        // Never displayed: the preview it was read with, byte for byte.
        CTDwg dwg(source.c_str(), "", nullptr, "", FALSE);
        ASSERT_TRUE(dwg.SaveAs(f.Path("kept.dxf").c_str(), 1, 23, -1)) << dwg.GetErrorText();
        EXPECT_EQ(services.readFile(f.Path("kept.dxf"))->thumbnail, db->thumbnail);
    }
    {
        // Displayed: a new preview of the fitted size, 8 bits a pixel.
        CTDwg dwg(source.c_str(), "", nullptr, "", FALSE);
        // Setting up a layout is what makes the drawing count as displayed; the save then renders
        // a preview instead of passing on the stored one.
        dwg.InitLayout(0);
        ASSERT_TRUE(dwg.SaveAs(f.Path("fresh.dxf").c_str(), 1, 23, -1)) << dwg.GetErrorText();
        std::vector<unsigned char> dib = services.readFile(f.Path("fresh.dxf"))->thumbnail;
        auto [w, h] = PreviewSize(dib);
        // The 200 x 100 drawing keeps its proportion of 2 to 1 at 180 x 90.
        EXPECT_EQ(w, 180);
        EXPECT_EQ(h, 90);
        // A row of 180 pixels is already a multiple of 4 bytes, so no padding is added.
        EXPECT_EQ(dib.size(), 1064u + 180u * 90u);
        EXPECT_EQ(dib[14], 8);
        // The line crosses the picture: some pixels are not white.
        int ink = 0;
        for (size_t i = 1064; i < dib.size(); ++i) ink += dib[i] != 0xFF;
        EXPECT_GT(ink, 100);
        // Fewer than 4050 of the 16200 pixels may be inked. This catches a preview with a filled
        // background, which the lower bound would let through.
        EXPECT_LT(ink, 180 * 90 / 4);
    }
}

TEST(DwgThumbnail, StoredPreviewsOnly) {
    using namespace dwgbuild;
    ScratchFolder f;
    OdDbHostAppServices services;
    services.createDatabase(true)->writeFile(f.Path("drawing.dxf"), 1, 23);
    std::string lying = MakeDib({});
    // Byte 32 of the header is the number of colours used; 8 bits a pixel allow at most 256.
    Put32(lying, 32, 5000);  // more colours than 8 bits hold
    struct Case {
        const char* what;
        std::string bytes;  // empty: the DXF above
        int width, height;  // 0: none
    } cases[] = {
        {"a DXF file", "", 0, 0},
        {"100 bytes starting AC1015", std::string("AC1015") + std::string(94, '\0'), 0, 0},
        {"an R2000 DWG with a 64 x 48 preview", MakeDwg(MakeDib({})), 64, 48},
        {"a 24-bit preview", MakeDwg(MakeDib({20, 10, 24})), 20, 10},
        {"a seeker past the end", MakeDwg(MakeDib({}), "AC1015", 0x7FFFFFF0), 0, 0},
        {"an entry past the end", MakeDwg(MakeDib({}), "AC1015", 0x40, -1, {{2, 0x40 + 30, 0x7FFFFFFF}}), 0, 0},
        {"a colour table that lies", MakeDwg(lying), 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = f.Path("drawing.dxf");
        if (!c.bytes.empty()) {
            path = f.Path("file.dwg");
            WriteBytes(path, c.bytes);
        }
        // The caller owns the returned bitmap, hence the smart pointer. Null means there is no
        // usable preview.
        std::unique_ptr<CBitmap> b(CreateDwgThumbnail(path.c_str()));
        EXPECT_EQ(b != nullptr, c.width != 0);
        if (b) {
            BITMAP bm{};
            b->GetBitmap(&bm);
            EXPECT_EQ(bm.bmWidth, c.width);
            EXPECT_EQ(bm.bmHeight, c.height);
        }
    }
    EXPECT_EQ(CreateDwgThumbnail(f.Path("missing.dwg").c_str()), nullptr);
    EXPECT_EQ(CreateDwgThumbnail(f.dir.c_str()), nullptr);
    EXPECT_FALSE(IsDwgFile(f.dir.c_str()));
    // This file is the one the last case wrote, with the false colour table: it still counts as a
    // DWG file although it yields no preview.
    EXPECT_TRUE(IsDwgFile(f.Path("file.dwg").c_str()));
    // No drawing object is alive at this point, so reading thumbnails leaves none behind.
    EXPECT_EQ(CTDwg::InstanceCount(), 0);
}

// --- the bridge ----------------------------------------------------------------------------------

// A new drawing; its model extents after the bridge's writers.
C3DRect Extents(CTDwg& dwg) { return dwg.GetLayoutExtents(0); }

TEST(EntityBridge, WritersGrowTheExtentsByTheirTrueBox) {
    struct Case {
        const char* what;
        std::function<void(CTDwg&)> write;
        // An arc reaches the full radius only where it passes an axis direction. From 0 to 3 pi /
        // 2 it passes all four, giving the whole circle's box; from pi / 4 to 3 pi / 4 it passes
        // the top alone, so the sides stay at 1 - 1.414 and 1 + 1.414 while the top is 2.
        C3DRect box;
    } cases[] = {
        {"circle of radius 5 at (10, 10)",
         [](CTDwg& d) { CDDCircle(&d, 10, 10, 0, 5, OdDbObjectId{}, COLORREF(-1), OdDbObjectId{}); },
         {{5, 5, 0}, {15, 15, 0}}},
        {"arc 0 to 3 pi / 2 of radius 1",
         [](CTDwg& d) { CDDArc(&d, 0, 0, 0, 0, 3 * M_PI / 2, 1, OdDbObjectId{}, COLORREF(-1), OdDbObjectId{}); },
         {{-1, -1, 0}, {1, 1, 0}}},
        {"arc pi / 4 to 3 pi / 4 of radius 2 at (1, 0)",
         [](CTDwg& d) { CDDArc(&d, 1, 0, 0, M_PI / 4, 3 * M_PI / 4, 2, OdDbObjectId{}, COLORREF(-1), OdDbObjectId{}); },
         {{1 - std::sqrt(2.0), std::sqrt(2.0), 0}, {1 + std::sqrt(2.0), 2, 0}}},
        {"arc across 0: 7 pi / 4 to pi / 4",
         [](CTDwg& d) { CDDArc(&d, 0, 0, 0, 7 * M_PI / 4, M_PI / 4, 1, OdDbObjectId{}, COLORREF(-1), OdDbObjectId{}); },
         {{std::sqrt(0.5), -std::sqrt(0.5), 0}, {1, std::sqrt(0.5), 0}}},
        {"text of 3 characters, height 2",
         [](CTDwg& d) {
             // The text's box is estimated from its length: 3 characters x height 2 x 0.8 = 4.8
             // wide, so it runs from x = 1 to 5.8 and from y = 1 to 3.
             CDDText(&d, 1, 1, 0, "abc", 2, "Arial", 0, 400, FALSE, OdDbObjectId{}, COLORREF(-1));
         },
         {{1, 1, 0}, {1 + 3 * 2 * 0.8, 3, 0}}},
        {"two lines",
         [](CTDwg& d) {
             CDDLine(&d, 0, 0, 0, 2, 1, 0, OdDbObjectId{}, COLORREF(-1), OdDbObjectId{});
             // Runs right to left and downwards, so the box has to sort its corners rather than
             // take start and end as they come.
             CDDLine(&d, -1, 3, 0, 0, 0, 0, OdDbObjectId{}, COLORREF(-1), OdDbObjectId{});
         },
         {{-1, 0, 0}, {2, 3, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh drawing for each case, since the extents grow and an earlier shape would widen
        // the box.
        CTDwg dwg(CString(), CString(), nullptr, CString(), FALSE);
        c.write(dwg);
        C3DRect r = Extents(dwg);
        EXPECT_NEAR(r.p1.x, c.box.p1.x, 1e-12);
        EXPECT_NEAR(r.p1.y, c.box.p1.y, 1e-12);
        EXPECT_NEAR(r.p2.x, c.box.p2.x, 1e-12);
        EXPECT_NEAR(r.p2.y, c.box.p2.y, 1e-12);
    }
}

TEST(EntityBridge, TextStylesByFaceWeightAndSlant) {
    CTDwg dwg(CString(), CString(), nullptr, CString(), FALSE);
    struct Case {
        int weight;
        BOOL italic;
        // Weights above 400 count as bold, which 401 pins down. The repeated first case makes sure
        // an existing style is found again.
        const char* style;
    } cases[] = {{400, FALSE, "Arial"}, {700, FALSE, "Arial_B"}, {400, FALSE, "Arial"}, {700, TRUE, "Arial_B_I"},
                 {401, FALSE, "Arial_B"}, {400, TRUE, "Arial_I"}};
    for (const auto& c : cases) {
        CDDText t(&dwg, 0, 0, 0, "x", 1, "Arial", 0, c.weight, c.italic, OdDbObjectId{}, COLORREF(-1));
        EXPECT_EQ(t.GetEntity()->style, c.style) << c.weight << " " << c.italic;
    }
    int arial = 0;
    for (const auto& s : dwg.database()->textStyles)
        if (s.name.rfind("Arial", 0) == 0) {
            ++arial;
            EXPECT_EQ(s.fontFile, "Arial.TTF");
            EXPECT_EQ(s.faceName, "Arial");
            EXPECT_EQ(s.bold, s.name.find("_B") != std::string::npos);
        }
    // Six texts share four styles: plain, bold, bold italic and italic.
    EXPECT_EQ(arial, 4);  // reused, not made again
}

TEST(EntityBridge, CursorsAndLayers) {
    ScratchFolder f;
    // Two paper layouts with a line each, the model empty.
    DxfText t;
    t.Header("AC1015");
    t.Section("TABLES");
    t.Add(0, "TABLE").Add(2, "LAYER");
    t.Add(0, "LAYER").Add(2, "0").Add(70, "0").Add(62, "7").Add(6, "CONTINUOUS");
    t.Add(0, "LAYER").Add(2, "Red").Add(70, "0").Add(62, "1").Add(6, "CONTINUOUS");
    t.Add(0, "ENDTAB");
    t.Add(0, "TABLE").Add(2, "BLOCK_RECORD");
    // The handles tie the file together: each LAYOUT below names its block record in group 330, 1E
    // for *Paper_Space and 1D for *Paper_Space0.
    t.Add(0, "BLOCK_RECORD").Add(5, "1F").Add(2, "*Model_Space");
    t.Add(0, "BLOCK_RECORD").Add(5, "1E").Add(2, "*Paper_Space");
    t.Add(0, "BLOCK_RECORD").Add(5, "1D").Add(2, "*Paper_Space0");
    t.Add(0, "ENDTAB");
    t.EndSection();
    t.Section("BLOCKS");
    t.Add(0, "BLOCK").Add(2, "*Model_Space").Add(10, "0").Add(20, "0").Add(0, "ENDBLK");
    t.Add(0, "BLOCK").Add(2, "*Paper_Space").Add(10, "0").Add(20, "0");
    t.Add(0, "LINE").Add(8, "0").Add(10, "1").Add(20, "1").Add(11, "2").Add(21, "2");
    t.Add(0, "ENDBLK");
    t.Add(0, "BLOCK").Add(2, "*Paper_Space0").Add(10, "0").Add(20, "0");
    t.Add(0, "CIRCLE").Add(8, "Red").Add(10, "5").Add(20, "5").Add(40, "1");
    t.Add(0, "ENDBLK");
    t.EndSection();
    t.Section("OBJECTS");
    t.Add(0, "LAYOUT").Add(5, "30").Add(100, "AcDbLayout").Add(1, "Layout1").Add(71, "1").Add(330, "1E");
    t.Add(0, "LAYOUT").Add(5, "31").Add(100, "AcDbLayout").Add(1, "Layout2").Add(71, "2").Add(330, "1D");
    t.End();
    const std::string path = f.Path("layouts.dxf");
    WriteBytes(path, t.Text());
    CTDwg dwg(path.c_str(), "", nullptr, "", FALSE);
    ASSERT_TRUE(dwg.IsOpen()) << dwg.GetErrorText();

    CDDEntity c(&dwg, nullptr);
    ASSERT_NE(c.GetEntity(), nullptr);
    EXPECT_EQ(c.GetEntity()->type, OdDbType::Line);
    // The model is empty, so the cursor moves straight on to the first paper layout; position 0 is
    // the model.
    EXPECT_EQ(c.GetLayoutPosition(), 1);
    ASSERT_TRUE(c.Next(nullptr));
    EXPECT_EQ(c.GetEntity()->type, OdDbType::Circle);
    EXPECT_EQ(c.GetLayoutPosition(), 2);
    // The last one: erased, and nothing after it.
    EXPECT_FALSE(c.EraseAndNext(nullptr));
    EXPECT_EQ(c.GetEntity(), nullptr);
    // Erasing again at the end is harmless for the caller: the spent cursor returns FALSE and
    // stays empty.
    EXPECT_FALSE(c.EraseAndNext(nullptr));
    CDDEntity circles(&dwg, OdRxClass::of(OdDbType::Circle));
    // The one circle has been erased, and a new cursor passes over erased entities.
    EXPECT_EQ(circles.GetEntity(), nullptr);
    CDDEntity none(nullptr, nullptr);
    EXPECT_EQ(none.GetEntity(), nullptr);

    // Layers: the first for an empty name, exact names, made with a colour.
    struct LayerCase {
        const char* name;
        bool exists;
        const char* found;
        COLORREF color;
    } layers[] = {{"", true, "0", RGB(0, 0, 0)},          // the foreground colour on white
                  {"Red", true, "Red", RGB(255, 0, 0)},
                  {"red", false, "", 0xFF0000},           // names are exact; nothing current
                  {"Nope", false, "", 0xFF0000}};
    for (const auto& l : layers) {
        SCOPED_TRACE(l.name);
        // Without a colour the constructor just looks the name up; a missing layer isn't made, and
        // the cursor has a null id and an empty name.
        CDDLayer layer(&dwg, l.name);
        EXPECT_EQ(layer.GetId().isNull(), !l.exists);
        EXPECT_EQ(layer.GetName(), l.found);
        EXPECT_EQ(layer.GetColor(), l.color);
    }
    dwg.SetWhiteBackground(FALSE, FALSE);
    // The same layer was black on a white background: colour 7 follows the background and isn't a
    // fixed RGB value.
    EXPECT_EQ(CDDLayer(&dwg, "0").GetColor(), RGB(255, 255, 255));
    dwg.SetWhiteBackground(TRUE, FALSE);
    CDDLayer made(&dwg, "Green", RGB(0, 200, 0));
    EXPECT_EQ(made.GetName(), "Green");
    EXPECT_EQ(made.GetColor(), RGB(0, 200, 0));
    // A colour given for a layer that already exists is ignored, so Red stays red.
    CDDLayer kept(&dwg, "Red", RGB(0, 0, 255));
    EXPECT_EQ(kept.GetColor(), RGB(255, 0, 0));
    // The cursor over all layers in table order, as the layer sheet walks it.
    std::vector<std::string> names;
    CDDLayer walk(&dwg, "");
    ICadLayerCursor& cursor = walk;
    // The cursor already stands on the first layer, so the name is taken before moving on; a plain
    // while loop would lose layer 0.
    do names.push_back(cursor.GetName().GetString());
    while (cursor.Next());
    EXPECT_EQ(names, (std::vector<std::string>{"0", "Red", "Green"}));
    walk.Seek("Red");
    walk.SetVisible(FALSE);
    EXPECT_FALSE(walk.IsVisible());
    // Hiding a layer through the cursor freezes it in the database. Red is index 1, after layer 0.
    EXPECT_TRUE(dwg.database()->layers[1].frozen);
    walk.SetVisible(TRUE);
    EXPECT_TRUE(walk.IsVisible());
}

TEST(EntityBridge, RasterImagesAndTheirPaths) {
    ScratchFolder f;
    std::filesystem::create_directories(f.dir / "scans");
    struct Case {
        const char* drawing;  // empty: a new drawing without a file name
        std::string raster;
        // A raster in the drawing's folder or below it is stored relative to that folder with a
        // leading "./". One in a neighbouring folder, or belonging to a drawing without a file
        // name, keeps its full path.
        std::string stored;
    } cases[] = {
        {"a/drawing.dxf", f.Path("a/name.tif"), "./name.tif"},
        {"a/drawing.dxf", f.Path("a/scans/deep/name.tif"), "./scans/deep/name.tif"},
        {"a/drawing.dxf", f.Path("b/name.tif"), f.Path("b/name.tif")},
        {"", f.Path("a/name.tif"), f.Path("a/name.tif")},
    };
    for (const auto& c : cases) {
        const CString drawing = *c.drawing ? CString(f.Path(c.drawing).c_str()) : CString();
        EXPECT_EQ(CDDRaster::SourcePath(drawing, c.raster.c_str()), c.stored.c_str()) << c.raster;
    }
    // A very long folder name is no limit.
    const std::string deep = f.Path(std::string(300, 'd') + "/x.tif");
    EXPECT_EQ(CDDRaster::SourcePath(f.Path("d.dxf").c_str(), deep.c_str()), ("./" + std::string(300, 'd') + "/x.tif").c_str());

    // Images with and without definition: the cursor skips the latter.
    CTDwg dwg(CString(), CString(), nullptr, CString(), FALSE);
    OdDbEntity bare;
    bare.type = OdDbType::Image;
    bare.points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    // Put into the database directly, past the writer that would give it a definition, and ahead
    // of the real image so that a cursor meets it first.
    dwg.database()->blocks[0].entities.push_back(bare);
    CTRaster picture(200, 0, 64, 48);
    ASSERT_TRUE(picture.SaveFile(f.Path("scan.tif").c_str(), -1, nullptr, FALSE, ""));
    CDDRaster image(&dwg, f.Path("scan.tif").c_str(), 2, 3, 0, 2.0, OdDbObjectId{}, COLORREF(-1));
    EXPECT_EQ(image.GetEntity()->imageFile, f.Path("scan.tif"));
    // 64 x 48 pixels at 200 dpi, two drawing units a millimetre.
    EXPECT_NEAR(image.GetOrientation().x, 64 / 200.0 * 25.4 * 2, 1e-9);
    // 48 pixels at 200 dpi are 6.096 mm, which is 12.192 units at scale 2. The width comes to
    // 16.256 in the same way.
    EXPECT_NEAR(image.GetOrientation().y, 48 / 200.0 * 25.4 * 2, 1e-9);
    ASSERT_EQ(dwg.database()->imageDefs.size(), 1u);
    // The definition is named after the file without its folder and extension.
    EXPECT_EQ(dwg.database()->imageDefs[0].name, "scan");
    EXPECT_EQ(dwg.database()->imageDefs[0].widthPixels, 64);
    C3DRect ext = dwg.GetLayoutExtents(0);
    // The image starts at x = 2, so its right edge lies at 2 + 16.256 = 18.256.
    EXPECT_NEAR(ext.p2.x, 2 + 64 / 200.0 * 25.4 * 2, 1e-9);
    CDDRaster cursor(&dwg);
    ASSERT_NE(cursor.GetEntity(), nullptr);
    EXPECT_EQ(cursor.GetId(), image.GetId());
    // The image without a definition comes earlier in the block and was passed over, so nothing
    // follows this one.
    EXPECT_FALSE(cursor.Next(nullptr));
    // A cursor that has run out gives a zero orientation instead of the last image's.
    EXPECT_EQ(cursor.GetOrientation().x, 0);
}

}  // namespace
