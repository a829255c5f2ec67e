// The HP-GL/1 writer: its commands for each element, and hp2xx drawing them.
#include "cadexchange/vecexporthpgl.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/cadexchange/exporttest.h"

namespace {

using exporttest::Count;
using exporttest::Drive;
using exporttest::HasTool;
using exporttest::Lines;
using exporttest::ReadBytes;
using exporttest::RunTool;
using exporttest::ScratchFolder;

// rfind with position 0 can match only at the very start, so this tests the prefix without
// searching the rest of s.
bool StartsWith(const std::string& s, const char* head) { return s.rfind(head, 0) == 0; }

class HpglTest : public ::testing::Test {
protected:
    // Exports to t.plt in the scratch folder and returns the file's lines. EXPECT reports a failed
    // export, since ASSERT cannot be used in a function that returns a value. path stays set so
    // that a test can hand the same file to a tool.
    std::vector<std::string> Write(CRect extents, const std::function<BOOL(CVecExport&)>& body) {
        CVecExportHPGL_1 x;
        path = folder.Path("t.plt");
        EXPECT_TRUE(Drive(x, path, extents, nullptr, body)) << x.GetErrorText().GetString();
        return Lines(ReadBytes(path));
    }
    ScratchFolder folder;
    std::string path;
};

// y runs down in the input and up in the plot, and 250 input units make one plotter unit: x 2500
// gives 10.00, and y 100000, the bottom of the box, gives 0.00. Lines of a path continue from the
// previous end, so three of them need one PU and three PD.
TEST_F(HpglTest, ElementsWriteOnePenUpAndTheirPenDowns) {
    const CRect box(0, 0, 100000, 100000);
    struct Case {
        const char* what;
        std::function<BOOL(CVecExport&)> body;
        int up, down;
        const char* firstMove;
    } cases[] = {
            {"empty", nullptr, 0, 0, nullptr},
            {"line", [](CVecExport& x) { return x.Line(2500, 100000, 5000, 0, 0, 0); }, 1, 1, "PU10.00,0.00;"},
            {"three-line path",
             [](CVecExport& x) {
                 return x.BeginPolyline(FALSE, FALSE, nullptr, 0, 0) && x.Line(0, 0, 1000, 0, 0, 0) &&
                        x.Line(1000, 0, 1000, 1000, 0, 0) && x.Line(1000, 1000, 0, 1000, 0, 0) && x.EndPolyline();
             },
             1, 3, "PU0.00,400.00;"},
            {"circle", [](CVecExport& x) { return x.Circle(50000, 50000, 25000, TRUE, 0, 0); }, 1, 40,
             "PU200.00,100.00;"},
            {"bezier",
             [](CVecExport& x) {
                 const POINT p[4] = {{0, 0}, {0, 1000}, {1000, 1000}, {1000, 0}};
                 return x.Bezier(p, 0, 0);
             },
             1, 20, "PU0.00,400.00;"},
            {"arc of 270 degrees", [](CVecExport& x) { return x.Arc(1000, 0, 0, -1000, 0, 0, 2, 0, 0); }, 1, 40,
             "PU4.00,400.00;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto lines = Write(box, c.body);
        // Even an empty drawing has three opening lines and a closing one; the indexing and the
        // slice below depend on them.
        ASSERT_GE(lines.size(), 4u);
        EXPECT_EQ(lines[0], "IN;");
        EXPECT_EQ(lines[1], "PA;");
        EXPECT_EQ(lines[2], "SP1;");
        EXPECT_EQ(lines.back(), "PU0,0;SP0;");
        // The closing line starts with PU as well, so it is cut off here or every case would count
        // one pen-up too many.
        const std::vector<std::string> body(lines.begin() + 3, lines.end() - 1);
        EXPECT_EQ(Count(body, [](const std::string& l) { return StartsWith(l, "PU"); }), c.up);
        EXPECT_EQ(Count(body, [](const std::string& l) { return StartsWith(l, "PD"); }), c.down);
        if (c.firstMove) {
            EXPECT_EQ(body.front(), c.firstMove);
        }
    }
}

// The circle is 40 chords. Its last PD stands just before the closing line, at size - 2, and the
// twentieth 20 lines earlier, at size - 22. The start is (50000, 75000): 50000 / 250 = 200 and
// (100000 - 75000) / 250 = 100.
TEST_F(HpglTest, CircleEndsWhereItStarted) {
    const auto lines = Write(CRect(0, 0, 100000, 100000),
                             [](CVecExport& x) { return x.Circle(50000, 50000, 25000, FALSE, 0, 0); });
    EXPECT_EQ(lines[3], "PU200.00,100.00;");
    EXPECT_EQ(lines[lines.size() - 2], "PD200.00,100.00;");
    EXPECT_EQ(lines[lines.size() - 22], "PD200.00,300.00;"); // half-way: the other pole
}

// hp2xx (an independent HP-GL reader) draws an L of two lines: ink along
// the bottom and the right side, none in the upper left.
TEST_F(HpglTest, Hp2xxPutsInkOnTheLines) {
    if (!HasTool("hp2xx")) GTEST_SKIP() << "hp2xx is not installed; scripts/install-deps installs it";
    Write(CRect(0, 0, 1000000, 1000000), [](CVecExport& x) {
        return x.BeginPolyline(FALSE, FALSE, nullptr, 0, 0) && x.Line(100000, 900000, 900000, 900000, 0, 0) &&
               x.Line(900000, 900000, 900000, 100000, 0, 0) && x.EndPolyline();
    });
    const std::string pbm = folder.Path("t.pbm");
    std::string out;
    ASSERT_EQ(RunTool("hp2xx -q -m pbm -f '" + pbm + "' '" + path + "'", out), 0) << out;
    const std::string img = ReadBytes(pbm);
    int w = 0, h = 0, header = 0;
    // %n stores the number of characters read and does not add to the result, so two numbers found
    // give 2.
    ASSERT_EQ(std::sscanf(img.c_str(), "P4 %d %d%n", &w, &h, &header), 2);
    ASSERT_GT(w, 50);
    ASSERT_GT(h, 50);
    // Each row of a P4 bitmap is padded to whole bytes: 50 pixels take 7.
    const size_t stride = static_cast<size_t>((w + 7) / 8);
    // A single whitespace character separates the header from the pixels.
    const size_t start = static_cast<size_t>(header) + 1;
    // With the size exact, ink stays inside the data for each x below w and y below h.
    ASSERT_EQ(img.size(), start + stride * static_cast<size_t>(h));
    // The leftmost pixel is the highest bit: x = 10 is in byte 1, shifted right by 5. A set bit is
    // black.
    auto ink = [&](int x, int y) {
        return (static_cast<unsigned char>(img[start + static_cast<size_t>(y) * stride + static_cast<size_t>(x / 8)]) >>
                (7 - x % 8)) &
               1;
    };
    // Rows and columns that carry ink along most of their length.
    auto rowInk = [&](int y) {
        int n = 0;
        for (int x = 0; x < w; ++x) n += ink(x, y);
        return n;
    };
    auto colInk = [&](int x) {
        int n = 0;
        for (int y = 0; y < h; ++y) n += ink(x, y);
        return n;
    };
    // The scans run inwards from the bottom and the right and stop at the first long run of ink.
    // If none is found, -1 remains and the checks below fail.
    int bottomRow = -1, rightCol = -1;
    for (int y = h - 1; y >= 0 && bottomRow < 0; --y)
        if (rowInk(y) > w * 8 / 10) bottomRow = y;
    for (int x = w - 1; x >= 0 && rightCol < 0; --x)
        if (colInk(x) > h * 8 / 10) rightCol = x;
    EXPECT_GT(bottomRow, h * 8 / 10);
    EXPECT_GT(rightCol, w * 8 / 10);
    int upperLeft = 0;
    for (int y = 0; y < h * 7 / 10; ++y)
        for (int x = 0; x < w * 7 / 10; ++x) upperLeft += ink(x, y);
    EXPECT_EQ(upperLeft, 0);
}

} // namespace
