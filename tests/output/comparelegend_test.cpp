// The comparison legend: its layout from the settings text, the metafile it
// is drawn into and what an independent converter makes of it.
#include "output/comparelegend.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/gdi/emf.h"
#include "tests/platform/gdi/offscreen.h"

// Measures the comparison legend from ini-style settings, draws it into a metafile and checks that
// the two agree. MeasureCompareLegend fills a layout in pixels at 300 dpi, and MakeCompareLegend
// returns a metafile handle that the test must delete. Text sizes depend on the fonts at hand, so
// expected positions are built from the measured text sizes plus fixed margins and swatches. Some
// tests play the metafile into an offscreen bitmap and probe its colours, and the last one hands
// it to an external converter.
extern char** environ;

namespace {

// Settings with a header and the rows given as ini lines.
CString Settings(const std::string& main, const std::string& rows) {
    return CString(("[Main]\r\nHeaderFont=Arial\r\nHeaderSize=80\r\nSize=20;8\r\nMargins=3\r\nFrame=2\r\n"
                    "FrameColor=0;0;255\r\nBackgrColor=220;220;255\r\nFont=Arial\r\nFontSize=60\r\n" +
                    main + rows)
                       .c_str());
}

ENHMETAHEADER HeaderOf(HENHMETAFILE emf) {
    ENHMETAHEADER h{};
    GetEnhMetaFileHeader(emf, sizeof h, &h);
    return h;
}

CString DescriptionOf(HENHMETAFILE emf) {
    const UINT size = GetEnhMetaFileBits(emf, 0, nullptr);
    std::vector<BYTE> bits(size);
    GetEnhMetaFileBits(emf, size, bits.data());
    ENHMETAHEADER h;
    std::memcpy(&h, bits.data(), sizeof h);
    // Offset and length come from the metafile, and each character takes two bytes. A description
    // that is absent or runs past the end gives an empty string.
    if (!h.nDescription || h.offDescription + h.nDescription * 2 > size) return CString();
    std::string s;
    for (DWORD i = 0; i < h.nDescription; ++i) {
        // Only the low byte of each UTF-16 character is kept, which is enough for ASCII. The first
        // null ends the application name; a title may follow it.
        const char c = static_cast<char>(bits[h.offDescription + i * 2]);
        if (!c) break;
        s += c;
    }
    return CString(s.c_str());
}

TEST(CompareLegend, ComparisonLegendLayoutAndMetafile) {
    CCompareLegendLayout l;
    ASSERT_TRUE(MeasureCompareLegend(CompareLegendSettings(), nullptr, l));
    // Millimetres become pixels as mm x 300 / 25.4, rounded: 3 mm gives 35, 20 mm gives 236 and 8
    // mm gives 94.
    EXPECT_EQ(l.margin, 35);
    EXPECT_EQ(l.swatch, CSize(236, 94));
    EXPECT_EQ(l.headerCell, 94);
    EXPECT_EQ(l.rowCell, 71);
    EXPECT_EQ(l.columns, 3);
    EXPECT_EQ(l.header, CString("Information"));
    ASSERT_EQ(l.rows.size(), 3u);
    EXPECT_EQ(l.rows[0].text1, CString("Unchanged"));
    EXPECT_EQ(l.rows[1].color, RGB(255, 0, 0));
    EXPECT_EQ(l.rows[2].color, RGB(0, 0, 255));
    EXPECT_EQ(l.rows[0].color, RGB(32, 32, 32));
    // W: 3 margins and a swatch (29 mm) plus the widest text; H: 4 margins
    // and 3 swatches (36 mm) plus the header and a margin.
    EXPECT_EQ(l.width, std::max(343 + l.widestRow, static_cast<int>(l.headerSize.cx) + 70));
    EXPECT_EQ(l.height, 425 + l.headerSize.cy + 35);
    // Rows one swatch and a margin apart, below the header; swatches right of the texts.
    EXPECT_EQ(l.rows[0].swatch.top, l.headerSize.cy + 35 + 35);
    EXPECT_EQ(l.rows[1].swatch.top - l.rows[0].swatch.top, 94 + 35);
    EXPECT_EQ(l.rows[0].swatch.left, 70 + l.widestRow);

    HENHMETAFILE emf = MakeCompareLegend(CompareLegendSettings(), nullptr);
    ASSERT_NE(emf, nullptr);
    const ENHMETAHEADER h = HeaderOf(emf);
    EXPECT_EQ(CRect(h.rclBounds.left, h.rclBounds.top, h.rclBounds.right, h.rclBounds.bottom), CRect(0, 0, l.width, l.height));
    EXPECT_EQ(h.szlDevice.cx, l.width);
    EXPECT_EQ(h.szlDevice.cy, l.height);
    // The frame is in hundredths of a millimetre and is cut, not rounded, by the cast. The device
    // millimetres drop the remainder again and the micrometres follow from them: 600 pixels give
    // 5080, then 50, then 50000.
    EXPECT_EQ(h.rclFrame.right, static_cast<LONG>(l.width / 300.0 * 2540));
    EXPECT_EQ(h.szlMillimeters.cx, h.rclFrame.right / 100);
    EXPECT_EQ(h.szlMicrometers.cx, h.szlMillimeters.cx * 1000);
    EXPECT_EQ(DescriptionOf(emf), CString("ZOVLegend"));

    // Played back: the box's fill, the swatch colours inside their swatches.
    COffscreen out(l.width, l.height, RGB(255, 255, 255));
    ASSERT_TRUE(PlayEnhMetaFile(out.DC()->m_hDC, emf, CRect(0, 0, l.width, l.height)));
    // This point lies below the header and above the first swatch, which starts at the header
    // height plus 70.
    EXPECT_EQ(out.At(l.width / 2, 5 + l.headerSize.cy + 20), RGB(220, 220, 255));
    for (const CCompareLegendRow& row : l.rows) EXPECT_EQ(out.At(row.swatch.CenterPoint().x, row.swatch.CenterPoint().y), row.color);
    DeleteEnhMetaFile(emf);
}

TEST(CompareLegend, RowsHeaderAndColumnsFollowTheSettings) {
    CCompareLegendLayout plain, none, broken, second;
    const std::string row1 = "[Leg1]\r\nDescription=One\r\nColor=255;0;0\r\nFillType=-1\r\n";
    const std::string row2 = "[Leg2]\r\nDescription=Two\r\nColor=0;0;255\r\nFillType=-1\r\n";
    // The baseline layout that the variants below are compared with.
    ASSERT_TRUE(MeasureCompareLegend(Settings("Header=Info\r\nLegs=2\r\n", row1 + row2), nullptr, plain));

    // No rows: a box with the header only, one margin above and below it.
    ASSERT_TRUE(MeasureCompareLegend(Settings("Header=Info\r\nLegs=0\r\n", row1), nullptr, none));
    EXPECT_TRUE(none.rows.empty());
    // The text still has a [Leg1] section, but the Legs count decides how many rows there are. The
    // width keeps its minimum of 343, since the widest row is then 0.
    EXPECT_EQ(none.height, 35 + none.headerSize.cy + 35);
    EXPECT_EQ(none.width, std::max(static_cast<int>(none.headerSize.cx) + 70, 343));
    HENHMETAFILE emf = MakeCompareLegend(Settings("Header=Info\r\nLegs=0\r\n", row1), nullptr);
    ASSERT_NE(emf, nullptr);
    EXPECT_EQ(HeaderOf(emf).rclBounds.bottom, none.height);
    DeleteEnhMetaFile(emf);

    // One A5 A5 pair: the first row is two lines high, the second moves down by the extra line.
    const std::string twoLines = "[Leg1]\r\nDescription=One\xA5\xA5Line\r\nColor=255;0;0\r\nFillType=-1\r\n";
    ASSERT_TRUE(MeasureCompareLegend(Settings("Header=Info\r\nLegs=2\r\n", twoLines + row2), nullptr, broken));
    EXPECT_EQ(broken.rows[0].text1, CString("One\r\nLine"));
    EXPECT_EQ(broken.rows[1].extraHeight, 0);
    const int extra = broken.rows[0].extraHeight;
    // The height of a line depends on the font, so half a row cell of difference is allowed here;
    // the two checks after it use the measured value exactly.
    EXPECT_NEAR(extra, plain.rowCell, plain.rowCell / 2) << "about one text line";
    EXPECT_EQ(broken.rows[1].swatch.top, plain.rows[1].swatch.top + extra);
    EXPECT_EQ(broken.height, plain.height + extra);

    // A second text in one row: four margins across for every row.
    const std::string withSecond = "[Leg2]\r\nDescription=Two\r\nDescription2=Other\r\nColor=0;0;255\r\nFillType=-1\r\n";
    ASSERT_TRUE(MeasureCompareLegend(Settings("Header=Info\r\nLegs=2\r\n", row1 + withSecond), nullptr, second));
    EXPECT_EQ(second.columns, 4);
    // Left to right: margin, first text, margin, second text, margin, swatch. The first row has no
    // second text but its swatch lines up all the same.
    EXPECT_EQ(second.rows[0].swatch.left, 3 * 35 + second.widestRow);
    EXPECT_EQ(second.rows[1].text2At.x, second.widestText1 + 70);
    EXPECT_EQ(second.width, 378 + second.widestRow);   // 4 x 3 mm + 20 mm
    EXPECT_EQ(plain.width, 343 + plain.widestRow);     // 3 x 3 mm + 20 mm

    // A long first text over a long second text: every swatch follows the
    // second column's widest text, none covers "second".
    CCompareLegendLayout crossed;
    // The widest first text and the widest second text sit in different rows, so taking the widest
    // single row would put the swatches too far left.
    const std::string longFirst = "[Leg1]\r\nDescription=A much longer first text\r\nDescription2=x\r\nColor=255;0;0\r\nFillType=-1\r\n";
    const std::string longSecond = "[Leg2]\r\nDescription=y\r\nDescription2=second\r\nColor=0;0;255\r\nFillType=-1\r\n";
    ASSERT_TRUE(MeasureCompareLegend(Settings("Header=Info\r\nLegs=2\r\n", longFirst + longSecond), nullptr, crossed));
    ASSERT_GT(crossed.widestText2, 0);
    for (const CCompareLegendRow& row : crossed.rows)
        EXPECT_GE(row.swatch.left, crossed.rows[1].text2At.x + crossed.widestText2 + crossed.margin);
    EXPECT_LE(crossed.rows[0].swatch.right + 5, crossed.width);

    // Without a header the rows start at the top.
    CCompareLegendLayout headless;
    ASSERT_TRUE(MeasureCompareLegend(Settings("Legs=2\r\n", row1 + row2), nullptr, headless));
    // Without the header, its height and the margin below it both go, leaving only the top margin.
    EXPECT_EQ(headless.rows[0].swatch.top, 35);
    EXPECT_EQ(headless.height, plain.height - plain.headerSize.cy - 35);
}

TEST(CompareLegend, HatchedSwatchShowsTheRowColourOverWhite) {
    const std::string row = "[Leg1]\r\nDescription=Hatch\r\nColor=255;0;0\r\nFillType=2\r\n";
    const CString text = Settings("Legs=1\r\n", row);
    CCompareLegendLayout l;
    ASSERT_TRUE(MeasureCompareLegend(text, nullptr, l));
    HENHMETAFILE emf = MakeCompareLegend(text, nullptr);
    ASSERT_NE(emf, nullptr);
    // The backdrop is neither red nor white, so a pixel the swatch leaves unpainted counts as
    // other and fails the test.
    COffscreen out(l.width, l.height, RGB(1, 2, 3));
    ASSERT_TRUE(PlayEnhMetaFile(out.DC()->m_hDC, emf, CRect(0, 0, l.width, l.height)));
    CRect inner = l.rows[0].swatch;
    // Keeps the swatch's frame out of the count; a swatch of 236 x 94 leaves 206 x 64 pixels.
    inner.DeflateRect(15, 15);
    int red = 0, white = 0, other = 0;
    for (int y = inner.top; y < inner.bottom; ++y)
        for (int x = inner.left; x < inner.right; ++x) {
            const COLORREF c = out.At(x, y);
            if (c == RGB(255, 0, 0)) ++red;
            else if (c == RGB(255, 255, 255)) ++white;
            else ++other;
        }
    EXPECT_GT(red, 0);
    EXPECT_GT(white, red) << "a hatch, not a solid fill";
    EXPECT_EQ(other, 0);
    DeleteEnhMetaFile(emf);
}

TEST(CompareLegend, SettingsThatGiveNoDrawableLegend) {
    struct Case {
        const char* what;
        std::string text;
    } cases[] = {
        {"empty text", ""},
        {"too many rows", "[Main]\r\nSize=20;8\r\nMargins=3\r\nLegs=100000\r\n"},
        {"huge margins", "[Main]\r\nSize=20;8\r\nMargins=999999\r\nLegs=1\r\n"},
    };
    for (const Case& c : cases) {
        CCompareLegendLayout l;
        const CString text(c.text.c_str());
        // Either outcome is accepted here, but a layout that is reported as good must have a width
        // and stay within the height limit.
        if (MeasureCompareLegend(text, nullptr, l)) {
            EXPECT_GT(l.width, 0) << c.what;
            EXPECT_LE(l.height, kMaxLegendSide) << c.what;
        }
        HENHMETAFILE emf = MakeCompareLegend(text, nullptr);
        // A null handle is a valid answer for these settings; any other has to be deleted.
        if (emf) DeleteEnhMetaFile(emf);
    }
    CCompareLegendLayout l;
    // A margin of 999999 mm is about 11.8 million pixels, so this one must be refused outright.
    EXPECT_FALSE(MeasureCompareLegend("[Main]\r\nSize=20;8\r\nMargins=999999\r\nLegs=1\r\n", nullptr, l));
}

TEST(CompareLegend, Emf2SvgConvertsTheLegend) {
    if (!std::filesystem::exists("/usr/bin/emf2svg-conv")) GTEST_SKIP() << "emf2svg-conv is installed by scripts/install-deps";
    // mkdtemp replaces the X characters in place, so this has to be a writable array.
    char dir[] = "/tmp/legendXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string emfPath = std::string(dir) + "/legend.emf", svgPath = std::string(dir) + "/legend.svg";
    HENHMETAFILE emf = MakeCompareLegend(CompareLegendSettings(), nullptr);
    ASSERT_NE(emf, nullptr);
    // The copy is what writes the file. Deleting the handles afterwards frees them but leaves the
    // file for the converter.
    HENHMETAFILE copy = CopyEnhMetaFile(emf, emfPath.c_str());
    ASSERT_NE(copy, nullptr);
    DeleteEnhMetaFile(copy);
    DeleteEnhMetaFile(emf);
    // The list must end with a null pointer, and the path strings have to outlive the spawn call
    // since only their pointers are stored.
    const char* argv[] = {"emf2svg-conv", "-i", emfPath.c_str(), "-o", svgPath.c_str(), nullptr};
    pid_t pid = 0;
    // posix_spawn returns the error number itself, so 0 is success.
    ASSERT_EQ(posix_spawn(&pid, "/usr/bin/emf2svg-conv", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::ifstream svg(svgPath);
    const std::string content((std::istreambuf_iterator<char>(svg)), std::istreambuf_iterator<char>());
    EXPECT_NE(content.find("<svg"), std::string::npos);
    // The header must survive as readable text, not just as drawn shapes.
    EXPECT_NE(content.find("Information"), std::string::npos);
    std::filesystem::remove_all(dir);
}

}  // namespace
