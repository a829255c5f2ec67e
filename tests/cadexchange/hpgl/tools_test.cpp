// Plot files written by independent programs: GNU plotutils' graph and
// pstoedit convert and play; HP-GL/1 pages match hp2xx's picture of the same
// file. Each test skips when its program is not installed.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/cadexchange/hpgl/hpgltest.h"

using namespace hpgltest;

namespace {

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// A P4 (binary) portable bitmap; ink is 1.
Picture ReadPbm(const std::string& path) {
    Picture p;
    std::string s = Slurp(path);
    std::istringstream in(s);
    std::string magic;
    in >> magic >> p.width >> p.height;
    if (magic != "P4" || p.width <= 0 || p.height <= 0) return {};
    in.get();
    size_t start = static_cast<size_t>(in.tellg()), row = (static_cast<size_t>(p.width) + 7) / 8;
    if (s.size() < start + row * p.height) return {};
    p.ink.resize(size_t(p.width) * p.height);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            p.ink[size_t(y) * p.width + x] = (s[start + y * row + x / 8] >> (7 - x % 8)) & 1;
    return p;
}

struct Box {
    int l = 1 << 30, t = 1 << 30, r = -1, b = -1;
};
Box InkBox(const Picture& p) {
    Box b;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            if (p.At(x, y)) b.l = std::min(b.l, x), b.t = std::min(b.t, y), b.r = std::max(b.r, x), b.b = std::max(b.b, y);
    return b;
}

// Ink pixels of a with no ink of b within one pixel, b shifted by (dx, dy).
int Unmatched(const Picture& a, const Picture& b, int dx, int dy) {
    int n = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            if (!a.At(x, y)) continue;
            bool near = false;
            for (int j = -1; j <= 1 && !near; ++j)
                for (int i = -1; i <= 1 && !near; ++i) near = b.At(x + i + dx, y + j + dy);
            n += !near;
        }
    return n;
}

void CompareWithHp2xx(const TempFolder& f, const std::string& plot, const char* what) {
    std::string file = f.Write("cmp.plt", plot), pbm = f.Path() + "/cmp.pbm";
    hpgltest::Run("hp2xx -q -t -m pbm -d 300 -p 22222222 -f " + pbm + " " + file + " 2>&1");
    Picture theirs = ReadPbm(pbm);
    ASSERT_GT(theirs.width, 0) << what << ": hp2xx made no picture";
    // hp2xx's pen size 2 (0.2 mm) strokes lines 5 pixels wide at 300 dots per
    // inch, as a pen of 0.42 mm: our pens take the width hp2xx draws.
    int widths[256];
    for (int& w : widths) w = 42;
    Options o;
    o.widths = widths;
    Result r = ConvertPath(file, o);
    ASSERT_EQ(r.error, 0) << what;
    ASSERT_EQ(r.pages.size(), 1u) << what;
    Picture ours = Play(r.pages[0].bits, 300);
    Box a = InkBox(ours), b = InkBox(theirs);
    ASSERT_GE(a.r, 0) << what;
    ASSERT_GE(b.r, 0) << what;
    EXPECT_NEAR(a.r - a.l, b.r - b.l, 3) << what << ": ink width";
    EXPECT_NEAR(a.b - a.t, b.b - b.t, 3) << what << ": ink height";
    int dx = b.l - a.l, dy = b.t - a.t;
    int inkA = ours.Count(), inkB = theirs.Count();
    int missA = Unmatched(ours, theirs, dx, dy), missB = Unmatched(theirs, ours, -dx, -dy);
    EXPECT_LE(missA + missB, (inkA + inkB) / 100) << what << ": " << missA << " of our " << inkA << " and " << missB
                                                 << " of hp2xx's " << inkB << " ink pixels have no match";
}

}  // namespace

TEST(HpglTools, PlotutilsGraphOutputConvertsAndPlays) {
    if (!HaveTool("graph")) GTEST_SKIP() << "graph (Debian package plotutils) is not installed";
    TempFolder f;
    std::string data = f.Write("data.txt", "0 0\n1 1\n2 4\n3 9\n4 16\n");
    struct Case {
        const char* what;
        std::string command;
    };
    const Case cases[] = {
        {"HP-GL/1", "HPGL_VERSION=1 graph -T hpgl "},
        {"HP-GL/2", "HPGL_VERSION=2 graph -T hpgl "},
        {"PCL 5", "graph -T pcl "},
    };
    for (const Case& c : cases) {
        std::string out = f.Path() + "/graph.out";
        hpgltest::Run(c.command + data + " > " + out + " 2>/dev/null");
        Result r = ConvertPath(out);
        EXPECT_EQ(r.error, 0) << c.what;
        ASSERT_EQ(r.pages.size(), 1u) << c.what;
        Picture pic = Play(r.pages[0].bits, 100);
        EXPECT_GT(pic.Count(), 200) << c.what;
        // The plot's frame of about 122 mm and its tick labels.
        EXPECT_GT(r.pages[0].Header().rclFrame.right / 100.0, 120) << c.what;
        EXPECT_LT(r.pages[0].Header().rclFrame.right / 100.0, 150) << c.what;
    }
}

TEST(HpglTools, PstoeditOutputConvertsAndPlays) {
    if (!HaveTool("pstoedit")) GTEST_SKIP() << "pstoedit is not installed";
    TempFolder f;
    std::string ps = f.Write("page.ps",
                             "%!PS\nnewpath 72 72 moveto 300 300 lineto 72 300 lineto closepath stroke\n"
                             "/Helvetica findfont 24 scalefont setfont 100 400 moveto (Hello) show\nshowpage\n");
    for (const char* format : {"hpgl", "hpgl:-hpgl2", "pcl"}) {
        std::string out = f.Path() + "/pstoedit.out";
        hpgltest::Run(std::string("pstoedit -q -f \"") + format + "\" " + ps + " " + out + " 2>/dev/null");
        Result r = ConvertPath(out);
        EXPECT_EQ(r.error, 0) << format;
        ASSERT_EQ(r.pages.size(), 1u) << format;
        EXPECT_EQ(r.pages[0].Of(EMR_EXTTEXTOUTW).size(), 1u) << format << ": the label";
        Picture pic = Play(r.pages[0].bits, 100);
        EXPECT_GT(pic.Count(), 200) << format;
    }
}

TEST(HpglTools, HpglOnePagesMatchHp2xx) {
    if (!HaveTool("hp2xx")) GTEST_SKIP() << "hp2xx is not installed";
    TempFolder f;
    CompareWithHp2xx(f,
                     "IN;SP1;PU1000,1000;PD3000,1000,3000,3000,1000,3000,1000,1000;PU2000,2000;CI800;"
                     "PU3000,2000;PD;AA2000,2000,90;PU;PA4000,1000;PD4000,3000,5000,1000;PU;"
                     "PA6000,1000;PD;PR500,300,500,-300,500,300;PU;SP0;",
                     "lines, a circle and an arc");
    if (HaveTool("graph")) {
        std::string data = f.Write("data.txt", "0 0\n1 1\n2 4\n3 9\n4 16\n");
        std::string out = f.Path() + "/graph.plt";
        hpgltest::Run("HPGL_VERSION=1 graph -T hpgl -N x -N y " + data + " > " + out + " 2>/dev/null");
        CompareWithHp2xx(f, Slurp(out), "graph's HP-GL/1 plot");
    }
}

TEST(HpglTools, PolygonModePagesMatchHp2xx) {
    if (!HaveTool("hp2xx")) GTEST_SKIP() << "hp2xx is not installed";
    if (!HaveTool("graph")) GTEST_SKIP() << "graph (Debian package plotutils) is not installed";
    TempFolder f;
    // graph's HP-GL/2 draws each polyline, axis and glyph in polygon mode:
    // "PM0;PD;PA...;PU;PM2;EP" for an open one, whose closing edge is made
    // with the pen up and so not edged.
    std::string data = f.Write("data.txt", "0 0\n1 1\n2 4\n3 9\n4 16\n");
    std::string out = f.Path() + "/graph2.plt";
    hpgltest::Run("HPGL_VERSION=2 graph -T hpgl -g 1 " + data + " > " + out + " 2>/dev/null");
    std::string plot = Slurp(out);
    ASSERT_NE(plot.find("PU;PM2;EP;"), std::string::npos) << "graph wrote no polygon-mode outlines";
    // Its pen widths (WU, PW) go: both sides then stroke with the same pen.
    for (const char* width : {"WU", "PW"})
        for (size_t at; (at = plot.find(width)) != std::string::npos;) plot.erase(at, plot.find(';', at) + 1 - at);
    CompareWithHp2xx(f, plot, "graph's HP-GL/2 plot");
}
