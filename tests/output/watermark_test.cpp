// The watermark list, its macros, its placement on a page and its drawing.
#include "output/watermark.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/txml.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/printers.h"
#include "raster/geometry.h"
#include "tests/platform/gdi/offscreen.h"
#include "vector/enttext.h"
#include "vector/tgraph.h"
#include "vector/vdb.h"
#include "vector/vglobals.h"

namespace {

// Checks the watermark list from its XML text to the marks on paper. A fixed clock stands in for
// the system time, so dates expanded from macros can be predicted. The list is read and written
// back first, then a layout turns its current mark into a text entity whose height, angle and
// bounds are compared with numbers worked out from the corners. The last tests draw that text into
// a memory page and onto file printers, and count pixels of one exact grey. Layouts also raise a
// global undo counter while they live, so the fixture sets it to 0 around each test.
class FixedClock : public IWaterMarkClock {
public:
    explicit FixedClock(time_t t) : t_(t) {}
    time_t Now() override { return t_; }
    time_t t_;
};

// The date the macro writes for a moment (the C locale in the tests).
CString DateOf(time_t t) {
    // Goes through the local time zone just as a local date macro must, so the expected text
    // follows the zone of the machine running the test instead of assuming UTC.
    struct tm parts {};
    localtime_r(&t, &parts);
    char buf[64];
    strftime(buf, sizeof buf, "%x", &parts);
    return CString(buf);
}

class WaterMarkTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("LC_ALL", "C", 1);
        // The layout test expects exactly 1 while a layout lives and 0 afterwards, which holds
        // only if the counter starts from 0 whatever an earlier test left behind.
        g_nUndoSuspend = 0;
    }
    void TearDown() override { g_nUndoSuspend = 0; }
    FixedClock clock{1700000000}; // 2023-11-14, mid-day in every time zone near UTC
    // Declared after clock because it is built from its address: members are built in this order
    // and destroyed in reverse, so the clock outlives the scope that points at it.
    ScopedWaterMarkClock scoped{&clock};
};

TEST_F(WaterMarkTest, TheDefaultReadsWithANewIdAndWritesBackInOrder) {
    CWaterMarks list;
    ASSERT_EQ(list.Read(kDefaultWaterMarks), 1);
    const CWaterMark& m = list[0];
    // An id is a GUID in braces: 36 characters with its hyphens, plus the two braces. The default
    // text carries no id, so reading has to make one.
    EXPECT_EQ(m.m_strId.GetLength(), 38);
    EXPECT_EQ(m.m_strId[0], '{');
    EXPECT_EQ(m.m_strText, "Internal use only");
    EXPECT_EQ(m.m_bInUse, 0);
    // Corners stand in the XML as whole thousandths of the page and in memory as fractions, so 872
    // becomes 0.872 and is written back as 872.
    EXPECT_DOUBLE_EQ(m.m_ur[0], 0.872);
    const CString xml = list.Write();
    // This fixes the attribute order, and that a mark not in use is written without an inuse
    // attribute. The search stops after ll, so whatever follows it is left open.
    const CString want = "<WaterMark id=\"" + m.m_strId +
                         "\" text=\"Internal use only\" font=\"Arial\" ul=\"76,556\" ur=\"872,174\" ll=\"122,781\"";
    EXPECT_GE(xml.Find(want), 0) << xml.GetString();
    // Read again: the same values, the id kept.
    CWaterMarks again;
    ASSERT_EQ(again.Read(xml), 1);
    EXPECT_EQ(again[0].m_strId, m.m_strId);
    EXPECT_EQ(again.Write(), xml);
    // A second read appends: two different ids.
    ASSERT_EQ(list.Read(kDefaultWaterMarks), 1);
    EXPECT_NE(list[1].m_strId, list[0].m_strId);
}

TEST_F(WaterMarkTest, TheInUseMarkSurvivesWritingAndBadInputGivesEmptyOrZero) {
    CWaterMarks list;
    ASSERT_EQ(list.Read("<WaterMarks><WaterMark inuse=\"1\" id=\"{A}\" text=\"a&amp;b\" ul=\"x\" ur=\"5,6\"/>"
                        "<WaterMark inuse=\"yes\" id=\"{B}\"/></WaterMarks>"),
              2);
    // Just the value 1 counts as in use; "yes" on the second mark reads as 0.
    EXPECT_EQ(list[0].m_bInUse, 1);
    EXPECT_EQ(list[1].m_bInUse, 0);
    EXPECT_EQ(list[0].m_strText, "a&b");
    EXPECT_EQ(list[0].m_ul[0], 0); // "x" does not read: the corner stays 0
    EXPECT_DOUBLE_EQ(list[0].m_ur[1], 0.006);
    const CString xml = list.Write();
    // The inuse attribute comes first when it is set, and the mark with 0 goes straight from the
    // element name to its id.
    EXPECT_GE(xml.Find("<WaterMark inuse=\"1\" id=\"{A}\""), 0) << xml.GetString();
    EXPECT_GE(xml.Find("<WaterMark id=\"{B}\""), 0) << xml.GetString();
    CWaterMarks again;
    ASSERT_EQ(again.Read(xml), 2);
    EXPECT_EQ(again[0].m_bInUse, 1);
    // Four ways to fail: no text, text that is not XML, a foreign root holding a valid mark, and a
    // root that is not closed. They give a count of 0 and leave the list empty.
    for (const char* bad : {"", "not xml", "<Other><WaterMark text=\"a\"/></Other>", "<WaterMarks>"}) {
        CWaterMarks none;
        EXPECT_EQ(none.Read(bad), 0) << bad;
        EXPECT_EQ(none.GetSize(), 0) << bad;
    }
}

TEST_F(WaterMarkTest, MacrosExpandDateOffsetsTimeAndUser) {
    const CString today = DateOf(clock.t_);
    const CString week = DateOf(clock.t_ + 7 * 86400);
    const CString back = DateOf(clock.t_ - 86400);
    // A whole number in parentheses shifts the date by that many days and is swallowed with its
    // parentheses. Zero, a word or a missing ")" leaves today's date with the rest kept as plain
    // text, so "#DATE(0)" ends in "(0)". Huge counts are held at 100000 days in either direction
    // instead of overflowing.
    struct Case {
        const char* text;
        CString want;
    } cases[] = {
            {"#DATE(7)", week},
            {"#DATE(+7) end", week + " end"},
            {"#DATE(-1)", back},
            {"#DATE(0)", today + "(0)"},
            {"#DATE(x)", today + "(x)"},
            {"#DATE(", today + "("},
            {"a #DATE b #DATE", "a " + today + " b " + today},
            {"#DATE(7 (1)", week}, // up to the first ")"
            {"#DATE(99999999999999999999999)", DateOf(clock.t_ + 100000LL * 86400)},
            {"#DATE(-99999999999999999999999)", DateOf(clock.t_ - 100000LL * 86400)},
            {"no macro", "no macro"},
    };
    for (const Case& c : cases) EXPECT_EQ(ExpandWaterMarkMacros(c.text), c.want) << c.text;
    // The inserted text is not searched again: a user called "#USER" ends.
    const CString user = ExpandWaterMarkMacros("#USER");
    EXPECT_FALSE(user.IsEmpty());
    EXPECT_EQ(ExpandWaterMarkMacros("#USER/#USER"), user + "/" + user);
    struct tm parts {};
    localtime_r(&clock.t_, &parts);
    char buf[64];
    strftime(buf, sizeof buf, "%X", &parts);
    EXPECT_EQ(ExpandWaterMarkMacros("at #TIME"), CString("at ") + buf);
}

TEST_F(WaterMarkTest, TheDefaultOnALandscapeA4PageTurnsFromLowerLeftToUpperRight) {
    CString text = kDefaultWaterMarks;
    {
        // The inner block ends this layout's life before the counter is read again below, since it
        // is the layout's destructor that has to bring it back to 0.
        CWaterMarkLayout layout(&text);
        EXPECT_EQ(g_nUndoSuspend, 1);
        ASSERT_TRUE(layout.m_bHasWaterMark);
        // The default's single mark is not flagged in use, yet it becomes the current one.
        EXPECT_EQ(layout.m_nCurrent, 0);
        layout.MakeTextEntity(0, 0, 2970000, 2100000);
        ASSERT_NE(layout.m_pEntity, nullptr);
        CEntityText* t = layout.m_pEntity;
        // The height follows the distance from ul to ll. Here that is 136620 across and 472500
        // down, about 491855 units; times 72 / 254000 gives 139.4 points, and divided by 1.345 and
        // rounded gives 104.
        EXPECT_EQ(t->m_nHeight, 104);
        EXPECT_EQ(t->m_strFace, "Arial");
        EXPECT_EQ(t->GetColor(), RGB(230, 230, 230));
        EXPECT_TRUE(t->GetTransparent());
        // Turned about ul by the direction from ul to ur.
        const CPoint ul(225720, 1167600), ur(2589840, 365400);
        // The corner is the fraction times the page: 0.076 x 2970000 = 225720 and 0.556 x 2100000
        // = 1167600. Two units of slack cover rounding to whole coordinates.
        EXPECT_NEAR(t->m_nX, ul.x, 2);
        EXPECT_NEAR(t->m_nY, ul.y, 2);
        const CPoint tr = t->GetTopRight();
        const double want = GetAngle(ul, ur), got = GetAngle(ul, tr);
        // The text rotation keeps its escapement in tenths of a degree through a
        // point at radius 100: within about a degree.
        EXPECT_NEAR(GetAngleDiff(want, got), 0, 0.02);
        CRect b;
        t->GetBoundRect(&b, 0);
        EXPECT_TRUE(CRect(0, 0, 2970000, 2100000).PtInRect(b.TopLeft()));
        EXPECT_LE(b.right, 2970000);
        EXPECT_LE(b.bottom, 2100000);

        layout.m_list[0].m_strText = "Internal\r\nuse only";
        layout.MakeTextEntity(0, 0, 2970000, 2100000);
        // Two lines share the same ul to ll distance, so 103.66 / 2 rounds to 52. The entity is
        // fetched from the layout again because the second call may have replaced the one t points
        // at.
        EXPECT_EQ(layout.m_pEntity->m_nHeight, 52);
    }
    EXPECT_EQ(g_nUndoSuspend, 0);
    // An empty list: nothing current, nothing made.
    CString empty;
    CWaterMarkLayout none(&empty);
    EXPECT_FALSE(none.m_bHasWaterMark);
    EXPECT_EQ(none.m_nCurrent, -1);
    // With no current mark the call must return quietly and leave the entity pointer null.
    none.MakeTextEntity(0, 0, 100, 100);
    EXPECT_EQ(none.m_pEntity, nullptr);
}

TEST_F(WaterMarkTest, ATextLongerThanThePageIsCentredAndShrunkToFit) {
    CString text =
            "<WaterMarks><WaterMark text=\"This text is much too long for the small page it lies on\" "
            "font=\"Arial\" ul=\"100,300\" ur=\"900,300\" ll=\"100,700\"/></WaterMarks>";
    CWaterMarkLayout layout(&text);
    // The page starts at (1000, 2000), not at the origin, so a placement that forgets to add the
    // page's offset shows up in the bounds below. It measures 1000000 x 500000.
    const CRect page(1000, 2000, 1001000, 502000);
    layout.MakeTextEntity(page.left, page.top, page.right, page.bottom);
    ASSERT_NE(layout.m_pEntity, nullptr);
    CRect b;
    layout.m_pEntity->GetBoundRect(&b, 0);
    // Two percent of the width, 20000 units, since font heights come in whole steps and the text
    // cannot meet the page edge exactly.
    const int slack = page.Width() / 50;
    EXPECT_GE(b.left, page.left - slack);
    EXPECT_LE(b.right, page.right + slack);
    EXPECT_GE(b.top, page.top - slack);
    EXPECT_LE(b.bottom, page.bottom + slack);
    // Centred, and it fills the page in its limiting direction.
    EXPECT_NEAR(b.CenterPoint().x, page.CenterPoint().x, slack);
    EXPECT_NEAR(b.CenterPoint().y, page.CenterPoint().y, slack);
    // ul and ur share the same y, so the text runs level and the width is what limits it. Without
    // this check a text shrunk far too much would still pass.
    EXPECT_GT(b.Width(), page.Width() * 9 / 10);
}

TEST_F(WaterMarkTest, AFittingTextStickingOutIsShiftedInside) {
    // ul near the right edge: the text sticks out on the right only.
    CString text =
            "<WaterMarks><WaterMark text=\"ab\" font=\"Arial\" ul=\"950,100\" ur=\"1950,100\" "
            "ll=\"950,200\"/></WaterMarks>";
    CWaterMarkLayout layout(&text);
    const CRect page(0, 0, 2970000, 2100000);
    layout.MakeTextEntity(page.left, page.top, page.right, page.bottom);
    ASSERT_NE(layout.m_pEntity, nullptr);
    CRect b;
    layout.m_pEntity->GetBoundRect(&b, 0);
    // ul lies at 0.95 x 2970000 = 2821500, which leaves 148500 units to the edge. The shift moves
    // the text left just until its right side meets the edge. ur lies off the page at 1950 and
    // merely gives the direction.
    EXPECT_EQ(b.right, page.right);
    EXPECT_GE(b.top, 0);
    // The full height from the ul to ll distance of 210000, which works out as 44, shows the text
    // was moved and not shrunk.
    EXPECT_EQ(layout.m_pEntity->m_nHeight, static_cast<int>(std::trunc(210000.0 * 72 / 254000 / 1.345 + 0.5)));
}

TEST_F(WaterMarkTest, DrawingDarkensOnlyUnderTheGreyText) {
    // A 32-bit memory page, black on its left half, white on its right.
    COffscreen page(594, 420, RGB(255, 255, 255));
    CDC& dc = *page.DC();
    dc.FillSolidRect(0, 0, 40, 420, RGB(0, 0, 0));
    CTGraph graph;
    graph.SetDC(&dc);
    // 594 pixels over 2970000 units makes 5000 units to a pixel, the same in both directions, so
    // the scale is even.
    graph.FitWorldRect(0, 0, 594, 420, 0, 0, 2970000, 2100000, 1.0);
    CQZVdb vdb;
    EXPECT_TRUE(DrawPageWaterMark(kDefaultWaterMarks, &graph, CRect(0, 0, 2970000, 2100000)));
    int grey = 0, other = 0;
    for (int y = 0; y < 420; ++y)
        for (int x = 40; x < 594; ++x) {
            const COLORREF c = dc.GetPixel(x, y);
            // Counts the exact grey apart from the rest. Light neutral tones from 200 up are let
            // through, as smoothed letter edges may give them; a darker tone or one whose red and
            // green differ counts as a wrong colour.
            if (c == RGB(230, 230, 230))
                ++grey;
            else if (c != RGB(255, 255, 255) && (GetRValue(c) < 200 || GetRValue(c) != GetGValue(c)))
                ++other;
        }
    EXPECT_GT(grey, 500);
    EXPECT_EQ(other, 0);
    for (int y = 0; y < 420; y += 7) EXPECT_EQ(dc.GetPixel(10, y), RGB(0, 0, 0)) << y;
    // The text lies along the diagonal: grey near the centre, none in the corners.
    int corner = 0;
    // Looks at the upper right 60 x 60 pixels, beyond the point where the turned text ends.
    for (int y = 0; y < 60; ++y)
        for (int x = 534; x < 594; ++x) corner += dc.GetPixel(x, y) != RGB(255, 255, 255);
    EXPECT_EQ(corner, 0);
    EXPECT_FALSE(DrawPageWaterMark("", &graph, CRect(0, 0, 2970000, 2100000)));
}

} // namespace

namespace {

// A binary PPM (P6) as pdftoppm writes it.
struct Ppm {
    int w = 0, h = 0;
    std::vector<unsigned char> px;
    // Pixels lie row by row in three bytes, so pixel (1, 1) of a page 2 wide starts at byte 9. The
    // caller must keep x and y within the page, as nothing is checked here.
    COLORREF At(int x, int y) const {
        const size_t i = (static_cast<size_t>(y) * w + x) * 3;
        return RGB(px[i], px[i + 1], px[i + 2]);
    }
};
bool ReadPpm(const std::string& path, Ppm* out) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    int maxval = 0;
    // fgetc takes exactly the one white space after the maximum value. A blank at the end of the
    // fscanf format would also swallow leading pixel bytes that happen to look like white space.
    const bool ok =
            std::fscanf(f, "P6 %d %d %d", &out->w, &out->h, &maxval) == 3 && maxval == 255 && std::fgetc(f) != EOF;
    if (ok) {
        out->px.resize(static_cast<size_t>(out->w) * out->h * 3);
        // A short file is marked by width 0, which the return line below turns into false.
        if (std::fread(out->px.data(), 1, out->px.size(), f) != out->px.size()) out->w = 0;
    }
    std::fclose(f);
    return ok && out->w > 0;
}
// Collects what the command prints. If it cannot be started the result is an empty string, and its
// exit status is dropped.
std::string Shell(const std::string& cmd) {
    std::string out;
    if (FILE* f = popen(cmd.c_str(), "r")) {
        char buf[512];
        while (fgets(buf, sizeof buf, f)) out += buf;
        pclose(f);
    }
    return out;
}

// A landscape A4 page on a file printer: a black bar across its lower left
// under the watermark, then the watermark as printing draws it.
bool PrintMarkedPage(const PRINTERDEVICE& printer, const std::string& path) {
    HDC h = CreatePrinterDeviceDC(printer);
    if (!h) return false;
    CDC dc;
    dc.Attach(h);
    DOCINFO di{sizeof(DOCINFO), "marked", path.c_str(), nullptr, 0};
    bool ok = StartDoc(h, &di) == 1 && StartPage(h) == 1;
    const int w = dc.GetDeviceCaps(HORZRES), hh = dc.GetDeviceCaps(VERTRES);
    CTGraph graph;
    graph.SetDC(&dc);
    const CRect world(0, 0, 2970000, 2100000);
    graph.FitWorldRect(0, 0, w, hh, world.left, world.top, world.right, world.bottom, 1.0);
    // The bar is 1000000 x 200000 units, which is 100 x 20 mm, placed through the same mapping as
    // the watermark so that both scale with the printer's resolution.
    const CPoint a = graph.WorldToDevice(0, 1300000), b = graph.WorldToDevice(1000000, 1500000);
    dc.FillSolidRect(a.x, a.y, b.x - a.x, b.y - a.y, RGB(0, 0, 0));
    {
        CQZVdb vdb;
        ok = DrawPageWaterMark(kDefaultWaterMarks, &graph, world) && ok;
    }
    // The calls stand before ok so that the page and document are closed even after an earlier
    // failure.
    ok = EndPage(h) == 1 && EndDoc(h) == 1 && ok;
    // The handle is taken out of dc before it is deleted, so dc no longer holds it when it goes
    // out of scope.
    DeleteDC(dc.Detach());
    return ok;
}

TEST_F(WaterMarkTest, APrintedPageCarriesTheGreyWatermarkOverTheDrawing) {
    char dir[] = "/tmp/mv-wmprint-XXXXXX";
    // mkdtemp writes the chosen name into dir itself, so the paths can be built only after it.
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string pdf = std::string(dir) + "/page.pdf", ps = std::string(dir) + "/page.ps";
    PRINTERDEVICE printer;
    printer.name = kPdfFilePrinter;
    printer.port = kFilePort;
    printer.orientation = 2;
    // Without margins the drawing's origin lies at the sheet's corner, and the pixel positions
    // tested below match world positions.
    printer.margins = RECT{0, 0, 0, 0};
    ASSERT_TRUE(PrintMarkedPage(printer, pdf));
    EXPECT_NE(Shell("pdfinfo '" + pdf + "'").find("841.89 x 595.276 pts (A4)"), std::string::npos);
    // 297 x 210 mm at 10 pixels per mm (254 dpi).
    ASSERT_EQ(std::system(("pdftoppm -r 254 -aa no -aaVector no '" + pdf + "' '" + dir + "/page'").c_str()), 0);
    Ppm page;
    ASSERT_TRUE(ReadPpm(std::string(dir) + "/page-1.ppm", &page));
    ASSERT_NEAR(page.w, 2970, 2);
    int grey = 0, blackUnder = 0, greyOnBar = 0;
    for (int y = 0; y < page.h; ++y)
        for (int x = 0; x < page.w; ++x) {
            const COLORREF c = page.At(x, y);
            // The bar in pixels: at 10 per mm its 100 x 20 mm cover x below 1000 and y from 1300
            // up to 1500. Smoothing was turned off in the conversion, so colours can be compared
            // exactly.
            const bool onBar = x < 1000 && y >= 1300 && y < 1500;
            if (c == RGB(230, 230, 230)) (onBar ? greyOnBar : grey)++;
            if (onBar && c == RGB(0, 0, 0)) ++blackUnder;
        }
    EXPECT_GT(grey, 2000);         // the text where only the watermark lies
    EXPECT_EQ(greyOnBar, 0);       // the drawing stays black under it
    EXPECT_GT(blackUnder, 190000); // (the bar: 1000 x 200)
    EXPECT_EQ(page.At(page.w - 5, 5), RGB(255, 255, 255));
    // The PostScript printer's file is sound PostScript.
    printer.name = kPsFilePrinter;
    printer.target = PrintTarget::PostScript;
    ASSERT_TRUE(PrintMarkedPage(printer, ps));
    // The nullpage device runs the whole file without producing a page, so a PostScript error
    // shows up as a non-zero exit code.
    EXPECT_EQ(std::system(("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=nullpage '" + ps + "' >/dev/null 2>&1").c_str()),
              0);
    std::filesystem::remove_all(dir);
}

} // namespace
