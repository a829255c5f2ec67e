// The entry: where the HP-GL data starts, escape sequences, pages and their
// files, the pen tables in and out, and the errors.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "tests/cadexchange/hpgl/hpgltest.h"

using namespace hpgltest;

namespace {

// It is a std::string rather than a character array, so that "+" joins it with the literals in the
// case tables.
const std::string kEsc = "\x1b";

// The longest line drawn on the page, in device units.
int LongestLine(const Page& p) {
    // Adds the horizontal and vertical extent, which is the length only of a line along an axis; a
    // diagonal counts for more than its length. A page without lines gives 0.
    int best = 0;
    for (const auto& s : p.Lines()) best = std::max(best, std::abs(s.x1 - s.x0) + std::abs(s.y1 - s.y0));
    return best;
}

}  // namespace

TEST(HpglEntry, OneLineGivesOnePageAt600DpiOverTheDrawing) {
    TempFolder f;
    // A plotter unit is 0.025 mm, so 1016 units are 25.4 mm, one inch, and the line must measure
    // 600 device units. The other plots in these tests that expect 600 use the same length.
    Result r = Convert(f, "IN;SP1;PD0,0,1016,0;");
    ASSERT_EQ(r.error, 0);
    ASSERT_EQ(r.pages.size(), 1u);
    const Page& p = r.pages[0];
    const ENHMETAHEADER& h = p.Header();
    // Bounds from the origin over the line and its 0.23 mm pen (5 device units).
    EXPECT_EQ(h.rclBounds.left, 0);
    EXPECT_EQ(h.rclBounds.top, 0);
    EXPECT_NEAR(h.rclBounds.right, 605, 2);
    EXPECT_NEAR(h.rclBounds.bottom, 5, 2);
    // The frame counts hundredths of a millimetre: 2540 for the inch, and about 25 more for the
    // pen's width.
    EXPECT_NEAR(h.rclFrame.right, 2540 + 25, 15);
    EXPECT_EQ(h.szlDevice.cx, h.rclBounds.right);
    EXPECT_EQ(h.szlDevice.cy, h.rclBounds.bottom);
    // 600 dots per inch: device units over micrometres.
    EXPECT_NEAR(h.szlDevice.cx * 25400.0 / h.szlMicrometers.cx, 600, 3);
    EXPECT_NEAR(h.szlDevice.cy * 25400.0 / h.szlMicrometers.cy, 600, 150);  // 5 rows, frame truncated
    // Whole millimetres, with the fraction dropped: a frame of 2565 gives 25.
    EXPECT_EQ(h.szlMillimeters.cx, h.rclFrame.right / 100);
    EXPECT_EQ(LongestLine(p), 600);
    // The line lies along the top edge.
    for (const auto& s : p.Lines()) {
        EXPECT_LE(s.y0, 5);
        EXPECT_LE(s.y1, 5);
    }
    // The description: "Hpgl2Emf", NUL, the source path, NUL, NUL.
    std::u16string desc(reinterpret_cast<const char16_t*>(p.bits.data() + h.offDescription), h.nDescription);
    std::string path = f.Path() + "/plot.plt";
    std::u16string want = u"Hpgl2Emf";
    want.push_back(0);
    // Widening byte by byte gives correct UTF-16 because the temporary path is plain ASCII.
    for (char c : path) want.push_back(static_cast<char16_t>(c));
    want.push_back(0);
    want.push_back(0);
    EXPECT_EQ(desc, want);
    // The 4 further characters are "/H2E". The page lies in the test's folder because TempFolder
    // has pointed TMPDIR there.
    EXPECT_EQ(p.path.substr(0, f.Path().size() + 4), f.Path() + "/H2E");
}

TEST(HpglEntry, PageFilesAreMadeExclusivelyForTheOwnerOnly) {
    TempFolder f;
    std::string plot = f.Write("p.plt", "IN;PD0,0,100,100;");
    int error = -1;
    // Called directly because ConvertPath deletes the page files once it has read them, and here
    // the file itself is looked at. The list and its files belong to the caller, so both are
    // disposed of below.
    CStringArray* list = ConvertHpglToEmf(CString(plot.c_str()), &error, nullptr, nullptr, nullptr, 0, 0);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetSize(), 1);
    struct stat st {};
    ASSERT_EQ(stat(static_cast<LPCTSTR>(list->GetAt(0)), &st), 0);
    // The mask drops the file type bits, leaving read and write for the owner and nothing for
    // group or others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    HENHMETAFILE emf = GetEnhMetaFile(static_cast<LPCTSTR>(list->GetAt(0)));
    EXPECT_NE(emf, nullptr) << "the page is a well-formed metafile";
    DeleteEnhMetaFile(emf);
    // Must come before the list is deleted, since the path is taken from the list.
    unlink(static_cast<LPCTSTR>(list->GetAt(0)));
    delete list;
}

TEST(HpglEntry, StartsErrorsAndPageBreaks) {
    struct Case {
        const char* what;
        std::string bytes;
        int error;
        size_t pages;
        int longest;  // the longest line of the first page, -1: not looked at
    };
    // Error 13 goes with no pages in this table, and 0 with at least one. In the case with the
    // skipped PCL part, the line to 0,9999 would measure about 5905 device units, so a longest
    // line of 600 shows that it was not drawn.
    const Case cases[] = {
        {"empty", "", 13, 0, -1},
        {"moves and settings only", "IN;SP1;PU100,100;PA200,200;LT2;", 13, 0, -1},
        {"plain text", "Dear reader, this is a letter and no plot at all.", 13, 0, -1},
        {"PCL entry %-1B", kEsc + "%-1BPD0,0,1016,0;", 0, 1, 600},
        {"PCL entry %1B", kEsc + "E" + kEsc + "%1BPD0,0,1016,0;", 0, 1, 600},
        {"PCL entry %0B", kEsc + "%0BPD0,0,1016,0;", 0, 1, 600},
        {"PCL part skipped", "IN;PD0,0,1016,0;" + kEsc + "%1A junk PD0,0,0,9999; " + kEsc + "%0BPD1016,0,1016,1016;",
         0, 1, 600},
        {"IN starts at its semicolon", "IN;SP1;PD0,0,1016,0;", 0, 1, 600},
        {"SP1 before the first semicolon is not run", "SP0;PD0,0,1016,0;", 0, 1, 600},
        {"two PG make one break", "IN;PD0,0,1016,0;PG;PG;PU;PD0,0,0,1016;", 0, 2, 600},
        {"a trailing PG leaves no empty page", "IN;PD0,0,1016,0;PG;", 0, 1, 600},
        {"a page of only a label", "IN;LBABC\x03;", 0, 1, -1},
        {"a page of only an arc", "IN;PU1016,0;PD;AA0,0,90;", 0, 1, -1},
        {"a page of only a circle", "IN;PU500,500;CI300;", 0, 1, -1},
    };
    for (const Case& c : cases) {
        // A new folder for each case, so that a file left behind is reported under the case that
        // left it.
        TempFolder f;
        Result r = Convert(f, c.bytes);
        EXPECT_EQ(r.error, c.error) << c.what;
        EXPECT_EQ(r.pages.size(), c.pages) << c.what;
        // The checks above do not stop the test when they fail, so the page list may be empty here
        // although the table expects a page.
        if (c.longest >= 0 && !r.pages.empty()) {
            EXPECT_EQ(LongestLine(r.pages[0]), c.longest) << c.what;
        }
        // ConvertPath has removed the files the converter listed; what is found here would be a
        // file it made and did not report.
        EXPECT_TRUE(f.Files("H2E").empty()) << c.what << ": no page file stays behind";
    }
}

// Each of these would draw a line if read from its first ";" or "IN" on;
// only those that start as a plot file are taken.
TEST(HpglEntry, OnlyFilesThatStartAsPlotFilesAreTaken) {
    // Part of nearly all the cases, so that a file wrongly taken shows up as a drawn page and one
    // rightly taken has a line of 600 to measure.
    const std::string line = "PD0,0,1016,0;";
    struct Case {
        const char* what;
        std::string bytes;
        bool taken;
    };
    // The bytes with the PNG signature are given with their length, 10, because they end in two
    // NULs, at which a plain literal would be cut off.
    const Case cases[] = {
        {"IN and its terminator", "IN;SP1;" + line, true},
        {"IN without terminator before the next instruction", "INSP1PD0,0,1016,0", true},
        {"lower-case instructions", "in;sp1;pd0,0,1016,0;", true},
        {"blanks and a terminator before the first instruction", "\r\n ;SP1;" + line, true},
        {"instructions the reader skips", "BP;IN;LA1,1,2,2;NP8;" + line, true},
        {"a label holding any bytes", "IN;DT#;LB\xff\x01%?#;" + line, true},
        {"PCL switching to HP-GL/2", kEsc + "E" + kEsc + "&l1O" + kEsc + "%1BIN;" + line, true},
        {"a PJL header before PCL", kEsc + "%-12345X@PJL ENTER LANGUAGE=HPGL2\r\n" + kEsc + "E" + kEsc + "%-1BIN;" + line,
         true},
        {"HP-GL/1 device control first", kEsc + ".(;" + kEsc + ".I81;;17:" + kEsc + ".N;19:IN;" + line, true},
        {"binary bytes before the plot", std::string("\x89PNG\r\n\x1a\n\0\0", 10) + "IN;" + line, false},
        {"a letter that holds a plot", "Dear reader; " + line, false},
        {"a known instruction with bytes no parameter holds", "PA\xf3\x01;IN;" + line, false},
        {"mostly unknown instructions", "IN;" + line + "XQ;ZZ3;QQ;KK;JJ2;", false},
        {"PCL that never switches to HP-GL/2", kEsc + "E" + kEsc + "*t300R;IN;" + line, false},
        {"a PDF", "%PDF-1.4\n1 0 obj<</Type/Catalog>>endobj IN;" + line, false},
        {"DXF", "  0\nSECTION\n  2\nHEADER\n;IN;" + line, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder f;
        // Written once and then read by both functions: the quick test and the conversion have to
        // give the same verdict on the same file.
        const std::string path = f.Write("plot.plt", c.bytes);
        EXPECT_EQ(IsHpglPlotFile(CString(path.c_str())) != FALSE, c.taken);
        Result r = ConvertPath(path);
        EXPECT_EQ(r.error, c.taken ? 0 : 13);
        EXPECT_EQ(r.pages.size(), c.taken ? 1u : 0u);
        if (c.taken && !r.pages.empty()) {
            EXPECT_EQ(LongestLine(r.pages[0]), 600);
        }
    }
}

TEST(HpglEntry, TheFirstStartByteIsNotLost) {
    // With ESC "%1B" the byte after the sequence is the first instruction's.
    TempFolder f;
    // If the P were swallowed with the escape sequence, "D0,0,1016,0" would be left and the line
    // would be missing.
    Result r = Convert(f, kEsc + "%1BPD0,0,1016,0;PU;");
    ASSERT_EQ(r.error, 0);
    EXPECT_EQ(LongestLine(r.pages[0]), 600);
    // SP1 is run after IN's semicolon: pen 1 is black, pen 0 white.
    Result sp = Convert(f, "IN;SP1;PD0,0,1016,0;");
    ASSERT_EQ(sp.pages.size(), 1u);
    auto pens = sp.pages[0].Of(EMR_CREATEPEN);
    ASSERT_FALSE(pens.empty());
    // Offset 24 of a pen record is its colour: 8 bytes of type and size, 4 of handle, 4 of style
    // and 8 of width come before it. The last pen made is the one looked at.
    EXPECT_EQ(pens.back()->U(24), RGB(0, 0, 0));
}

TEST(HpglEntry, AMissingFileLeavesTheTablesUntouched) {
    TempFolder f;
    int widths[256];
    COLORREF colours[256];
    // The widths differ from one another, so an entry that was moved shows up as well as one that
    // was overwritten.
    for (int i = 0; i < 256; ++i) widths[i] = 1000 + i, colours[i] = 0xABCDEF;
    Options o;
    o.widths = widths;
    o.colours = colours;
    Result r = ConvertPath(f.Path() + "/missing.plt", o);
    EXPECT_EQ(r.error, 12);
    EXPECT_TRUE(r.pages.empty());
    for (int i = 0; i < 256; ++i) {
        // ConvertPath hands the converter copies of the tables, so the result's arrays are
        // compared and not the local ones.
        EXPECT_EQ(r.widths[i], 1000 + i);
        EXPECT_EQ(r.colours[i], 0xABCDEFu);
    }
    // A folder cannot be read as a file either.
    EXPECT_EQ(ConvertPath(f.Path()).error, 12);
    // Nor a file over 1 GiB (sparse: no data is written).
    std::string huge = f.Write("huge.plt", "IN;PD0,0,100,0;");
    // One byte over the limit. The file still begins with a good plot, so the error comes from its
    // size and not from its contents.
    ASSERT_EQ(truncate(huge.c_str(), (off_t{1} << 30) + 1), 0);
    EXPECT_EQ(ConvertPath(huge, o).error, 12);
    unlink(huge.c_str());
}

TEST(HpglEntry, TablesComeBackAtTheEndAlsoWithError13) {
    TempFolder f;
    int widths[256];
    COLORREF colours[256];
    for (int i = 0; i < 256; ++i) widths[i] = 30, colours[i] = RGB(0, 0, 0);
    Options o;
    o.widths = widths;
    o.colours = colours;
    Result r = Convert(f, "IN;PW0.5,3;PC4,10,20,30;", o);
    EXPECT_EQ(r.error, 13);
    // Widths are kept in hundredths of a millimetre: PW's 0.5 mm for pen 3 comes back as 50, while
    // pen 2 keeps the 30 it was given.
    EXPECT_EQ(r.widths[3], 50);
    EXPECT_EQ(r.widths[2], 30);
    EXPECT_EQ(r.colours[4], RGB(10, 20, 30));
    EXPECT_EQ(r.colours[5], RGB(0, 0, 0));
}

namespace {
// A global because the progress callback gets nothing but the percentage.
std::string g_elsewhere;
// Half-way through the file the temporary folder becomes one that does not exist.
int MoveTemporaryFolder(int percent) {
    if (percent >= 50) setenv("TMPDIR", g_elsewhere.c_str(), 1);
    return 0;
}
}  // namespace

TEST(HpglEntry, APageThatCannotBeWrittenIsError12AndNoFileStays) {
    TempFolder f;
    // The first page is written in the first half of the file; the second
    // one, at the end, has nowhere to go.
    std::string plot = "IN;PD0,0,100,0;PG;";
    while (plot.size() < 2000) plot += "PU0,0;";
    plot += "PD0,0,0,100;";
    std::string path = f.Write("p.plt", plot);
    // This folder is never created, so opening a file in it fails.
    g_elsewhere = f.Path() + "/gone";
    int error = -1;
    CStringArray* list = ConvertHpglToEmf(CString(path.c_str()), &error, MoveTemporaryFolder, nullptr, nullptr, 0, 0);
    // Put back before the second conversion below, which needs a folder it can write to.
    setenv("TMPDIR", f.Path().c_str(), 1);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(error, 12);
    EXPECT_TRUE(f.Files("H2E").empty()) << "the first page's file is deleted too";
    // The same plot with a folder to write to gives both pages.
    Result r = Convert(f, plot);
    EXPECT_EQ(r.error, 0);
    EXPECT_EQ(r.pages.size(), 2u);
}

namespace {
std::vector<int> g_progress;
int RecordProgress(int percent) {
    g_progress.push_back(percent);
    return 0;
}
}  // namespace

TEST(HpglEntry, ProgressAtHundredths) {
    TempFolder f;
    std::string plot = "IN;";
    while (plot.size() < 5000) plot += "PD10,10;";
    Options o;
    o.progress = RecordProgress;
    // The callback appends to a global, so it is emptied before each conversion whose reports are
    // counted.
    g_progress.clear();
    Convert(f, plot, o);
    ASSERT_FALSE(g_progress.empty());
    // At most one report for each value from 0 to 100. The sorted check after it would let a
    // repeated value pass, but this limit bounds the repeats.
    EXPECT_LE(g_progress.size(), 101u);
    EXPECT_TRUE(std::is_sorted(g_progress.begin(), g_progress.end()));
    // The last report may be 99, as the end of the file need not be reported as 100.
    EXPECT_GE(g_progress.back(), 99);
    // Short files report nothing.
    g_progress.clear();
    Convert(f, "IN;PD1,1;", o);
    EXPECT_TRUE(g_progress.empty());
}

TEST(HpglEntry, TheIndependentReaderDrawsOneHorizontalLineAtTheTopLeft) {
    if (!HaveTool("emf2svg-conv")) GTEST_SKIP() << "emf2svg-conv (Debian package emf2svg) is not installed";
    TempFolder f;
    Result r = Convert(f, "IN;SP1;PD0,0,1016,0;");
    ASSERT_EQ(r.pages.size(), 1u);
    std::string emf = f.Path() + "/page.emf", svg = f.Path() + "/page.svg";
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before the tool reads it.
    std::ofstream(emf, std::ios::binary).write(reinterpret_cast<const char*>(r.pages[0].bits.data()),
                                               static_cast<std::streamsize>(r.pages[0].bits.size()));
    // The namespace is needed: a test body is a member of a class derived from testing::Test,
    // whose own Run would be found first.
    hpgltest::Run("emf2svg-conv -i " + emf + " -o " + svg + " 2>&1");
    std::ifstream in(svg);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    ASSERT_FALSE(text.empty());
    // Every path of the picture: one line whose two ends share their y, near the top.
    std::vector<double> xs, ys;
    // The blank before the d keeps attributes such as id from matching; the 4 characters skipped
    // are the blank, d, the equals sign and the quote.
    for (size_t at = text.find(" d=\""); at != std::string::npos; at = text.find(" d=\"", at + 1)) {
        size_t end = text.find('"', at + 4);
        std::string d = text.substr(at + 4, end - at - 4);
        // Turns "M0,3L600,3Z" into " 0 3 600 3 ", which is read below as the points (0,3) and
        // (600,3). Any other path letter ends the reading of that path.
        for (char& c : d)
            if (c == 'M' || c == 'L' || c == 'Z' || c == ',') c = ' ';
        std::istringstream nums(d);
        double x, y;
        while (nums >> x >> y) xs.push_back(x), ys.push_back(y);
    }
    // Stops here if nothing was read, since the minimum and maximum of an empty list must not be
    // dereferenced.
    ASSERT_GE(xs.size(), 2u) << text;
    double minX = *std::min_element(xs.begin(), xs.end()), maxX = *std::max_element(xs.begin(), xs.end());
    double minY = *std::min_element(ys.begin(), ys.end()), maxY = *std::max_element(ys.begin(), ys.end());
    // The tolerances grow with the line's width because the scale of the SVG is the tool's choice.
    EXPECT_NEAR(minY, maxY, 0.01 * (maxX - minX)) << "horizontal";
    EXPECT_LT(minX, 0.02 * (maxX - minX) + 3) << "at the left";
    EXPECT_LT(minY, 0.02 * (maxX - minX) + 3) << "at the top";
    // Needed beside the checks above, which a single dot near the origin would pass.
    EXPECT_GT(maxX - minX, 0);
}
