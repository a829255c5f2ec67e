#include "document/pdf/tpdf.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/ttimer.h"
#include "platform/mfc/win/winhooks.h"
#include "raster/traster.h"
#include "tests/document/pdf/pdfimages.h"
#include "tests/document/pdf/pdftestfile.h"
#include "tests/platform/pdfkit/pdfsheet.h"
#include "tests/platform/pdfkit/pdfwrite.h"

namespace {

std::string TempDir() {
    char tmpl[] = "/tmp/tpdf_test_XXXXXX";
    const char* d = mkdtemp(tmpl);
    return d ? d : "/tmp";
}

CString WritePdf(const std::vector<pdftest::Page>& pages) {
    static const std::string dir = TempDir();
    static int n = 0;
    const std::string path = dir + "/p" + std::to_string(++n) + ".pdf";
    pdftest::WriteFile(path, pdftest::MakePdf(pages));
    return CString(path.c_str());
}

constexpr int kUnits = 254000;  // world units a inch

int Extent(double points) { return static_cast<int>(points / 72 * kUnits + 0.5); }

class ManualClock : public ITimerClock {
public:
    LONGLONG NowMilliseconds() override { return now.load(); }
    std::atomic<LONGLONG> now{1000};
};

// Pixels of a 32-bit bitmap selected into a memory DC, read back.
struct Canvas {
    int w, h;
    CDC dc;
    CBitmap bitmap;
    CBitmap* old = nullptr;
    Canvas(int width, int height) : w(width), h(height) {
        HDC screen = ::GetDC(nullptr);
        dc.CreateCompatibleDC(CDC::FromHandle(screen));
        bitmap.CreateCompatibleBitmap(CDC::FromHandle(screen), w, h);
        ::ReleaseDC(nullptr, screen);
        old = dc.SelectObject(&bitmap);
        dc.FillSolidRect(0, 0, w, h, RGB(128, 128, 128));
    }
    ~Canvas() { dc.SelectObject(old); }
    COLORREF At(int x, int y) { return dc.GetPixel(x, y); }
};

bool Black(COLORREF c) { return GetRValue(c) < 40 && GetGValue(c) < 40 && GetBValue(c) < 40; }
bool White(COLORREF c) { return GetRValue(c) > 215 && GetGValue(c) > 215 && GetBValue(c) > 215; }

// The world corners of the page as shown, in points of the unrotated page,
// for every rotation; the way back gives the shown page's points.
TEST(PdfReader, ConversionsFollowTheRotation) {
    struct Case {
        int rotate;
        int w, h;  // extent in points
        double tlx, tly, brx, bry;
        double angle;
    } cases[] = {
        {0, 200, 100, 0, 100, 200, 0, 0},
        {90, 100, 200, 0, 0, 200, 100, M_PI / 2},
        {180, 200, 100, 200, 0, 0, 100, M_PI},
        {270, 100, 200, 200, 100, 0, 0, 3 * M_PI / 2},
    };
    for (const Case& c : cases) {
        CTPdf pdf(WritePdf({{200, 100, c.rotate}}));
        ASSERT_TRUE(pdf.IsOpened()) << c.rotate;
        EXPECT_EQ(pdf.GetRotation(), c.rotate);
        EXPECT_EQ(pdf.GetPageExtent(), CSize(Extent(c.w), Extent(c.h))) << c.rotate;
        EXPECT_DOUBLE_EQ(pdf.GetRotationAngle(), c.angle);
        const CSize e = pdf.GetPageExtent();
        const CTPdfPoint tl = pdf.WorldToPage(0, 0), br = pdf.WorldToPage(e.cx, e.cy);
        EXPECT_NEAR(tl.x, c.tlx, 1e-3) << c.rotate;
        EXPECT_NEAR(tl.y, c.tly, 1e-3) << c.rotate;
        EXPECT_NEAR(br.x, c.brx, 1e-3) << c.rotate;
        EXPECT_NEAR(br.y, c.bry, 1e-3) << c.rotate;
        const CTPdfBox box = pdf.WorldRectToPage(CRect(0, 0, e.cx, e.cy));
        EXPECT_NEAR(box.x2 - box.x1, 200, 1e-3);
        EXPECT_NEAR(box.y2 - box.y1, 100, 1e-3);
        // A point a quarter into the shown page comes back as that point of the shown page.
        const CTPdfPoint p = pdf.WorldToPage(e.cx / 4.0, e.cy / 4.0);
        const CTPdfPoint back = pdf.PageToWorld(p.x, p.y);
        EXPECT_NEAR(back.x, c.w / 4.0, 1e-3) << c.rotate;
        EXPECT_NEAR(back.y, c.h * 3 / 4.0, 1e-3) << c.rotate;
    }
}

TEST(PdfReader, RotateWrapsAndExchangesTheExtent) {
    CTPdf pdf(WritePdf({{200, 100, 270}}), 0);
    ASSERT_TRUE(pdf.IsOpened());
    EXPECT_EQ(pdf.GetPageSize(), CSize(2500, 5000));
    pdf.Rotate(90);
    EXPECT_EQ(pdf.GetRotation(), 0);
    EXPECT_EQ(pdf.GetPageExtent(), CSize(Extent(200), Extent(100)));
    EXPECT_EQ(pdf.GetPageSize(), CSize(5000, 2500));  // rendered anew
    pdf.Rotate(-90);
    EXPECT_EQ(pdf.GetRotation(), 270);
    EXPECT_EQ(pdf.GetPageExtent(), CSize(Extent(100), Extent(200)));
    pdf.Rotate(180);
    EXPECT_EQ(pdf.GetRotation(), 0);  // past 270 is 0
}

TEST(PdfReader, OpeningWithoutAPageRendersNothingWithOneAtOnce) {
    const CString path = WritePdf({{200, 100}, {100, 100}, {300, 100}, {200, 100}});
    {
        CTPdf pdf(path);
        ASSERT_TRUE(pdf.IsOpened());
        EXPECT_EQ(pdf.GetPageCount(), 4);
        EXPECT_EQ(pdf.GetCurrentPage(), 0);
        EXPECT_EQ(pdf.GetPageSize(), CSize(0, 0));
        EXPECT_EQ(pdf.GetPageDpi(), 0);
    }
    {
        CTPdf pdf(path, 2);
        ASSERT_TRUE(pdf.IsOpened());
        EXPECT_EQ(pdf.GetCurrentPage(), 2);
        EXPECT_EQ(pdf.GetPageSize(), CSize(5000, 1666));
        EXPECT_EQ(pdf.GetPageDpi(), 1200);  // 5000 pixels over 300 points
        EXPECT_FALSE(pdf.SelectPage(4, TRUE, FALSE));
        EXPECT_FALSE(pdf.SelectPage(-1, TRUE, FALSE));
        EXPECT_EQ(pdf.GetCurrentPage(), 2);
        EXPECT_TRUE(pdf.SelectPage(1, TRUE, FALSE));
        EXPECT_EQ(pdf.GetPageSize(), CSize(5000, 5000));
    }
    EXPECT_FALSE(CTPdf(path, 7).IsOpened());
    EXPECT_FALSE(CTPdf(CString("/nonexistent/file.pdf")).IsOpened());
}

// A file whose first page is one 400 x 300 1-bit image at 300 dpi, black in
// its left half, and whose second page is empty. Neither page has content to
// draw, so the kit renders them white: black comes only from the image.
std::string WriteImagePages() {
    static const std::string dir = TempDir();
    PdfTestFile f;
    f.Object(1, "<</Type /Catalog /Pages 2 0 R>>");
    f.Object(2, "<</Type /Pages /Kids [3 0 R 5 0 R] /Count 2>>");
    f.Object(3, "<</Type /Page /Parent 2 0 R /MediaBox [0 0 96 72] /Resources <</XObject <</Im0 4 0 R>> >>>>");
    std::string rows;
    for (int y = 0; y < 300; ++y) rows += std::string(25, '\0') + std::string(25, '\xFF');  // 0 is black
    f.Stream(4, "/Type /XObject /Subtype /Image /Width 400 /Height 300 /BitsPerComponent 1 /ColorSpace /DeviceGray "
                "/Filter /FlateDecode", PdfTestFile::Deflate(rows));
    f.Object(5, "<</Type /Page /Parent 2 0 R /MediaBox [0 0 96 72]>>");
    f.ClassicSection("/Root 1 0 R");
    return f.Write(dir + "/image.pdf");
}

TEST(PdfReader, SingleImagePageDrawsFromItsRaster) {
    CTPdf pdf(CString(WriteImagePages().c_str()), 0);
    ASSERT_TRUE(pdf.IsOpened());
    ASSERT_NE(pdf.GetPageRaster(), nullptr);
    EXPECT_EQ(pdf.GetPageSize(), CSize(400, 300));
    EXPECT_EQ(pdf.GetPageDpi(), 300);
    const CSize e = pdf.GetPageExtent();
    {
        Canvas c(200, 150);
        pdf.RenderPage(&c.dc, CRect(0, 0, 200, 150), CRect(0, 0, e.cx, e.cy));
        EXPECT_TRUE(Black(c.At(50, 75)));
        EXPECT_TRUE(White(c.At(150, 75)));
    }
    {
        // The right half of the page alone, on the screen path: all white.
        // Half the world past the page is left as it was (grey).
        Canvas c(200, 150);
        pdf.Draw(&c.dc, CRect(0, 0, 200, 150), CRect(e.cx / 2, 0, e.cx * 3 / 2, e.cy));
        EXPECT_TRUE(White(c.At(50, 75)));
        EXPECT_EQ(c.At(150, 75), RGB(128, 128, 128));
    }
    // The raster turns with the page: the black half comes to the top.
    pdf.Rotate(90);
    EXPECT_EQ(pdf.GetPageSize(), CSize(300, 400));
    EXPECT_EQ(pdf.GetPageExtent(), CSize(e.cy, e.cx));
    {
        Canvas c(150, 200);
        pdf.RenderPage(&c.dc, CRect(0, 0, 150, 200), CRect(0, 0, e.cy, e.cx));
        EXPECT_TRUE(Black(c.At(75, 50)));
        EXPECT_TRUE(White(c.At(75, 150)));
    }
    pdf.Rotate(-90);
    EXPECT_EQ(pdf.GetPageSize(), CSize(400, 300));
    // Selecting the empty page without rendering leaves it without the first
    // page's raster; rendering it goes through the kit.
    ASSERT_TRUE(pdf.SelectPage(1, FALSE, FALSE));
    EXPECT_EQ(pdf.GetPageRaster(), nullptr);
    EXPECT_EQ(pdf.GetPageSize(), CSize(0, 0));
    Canvas c(200, 150);
    pdf.RenderPage(&c.dc, CRect(0, 0, 200, 150), CRect(0, 0, e.cx, e.cy));
    EXPECT_TRUE(White(c.At(50, 75)));
}

// A min-is-black Group 4 scan through tiff2pdf (its image says /BlackIs1
// true) is shown from its own image at its own resolution, pixel for pixel
// the TIFF.
TEST(PdfReader, Tiff2pdfScanWithBlackIs1IsItsOwnImage) {
    if (std::system("(command -v tiff2pdf && command -v convert && command -v pdfimages) >/dev/null") != 0)
        GTEST_SKIP() << "needs tiff2pdf (libtiff-tools), convert (imagemagick) and pdfimages (poppler-utils)";
    const std::string dir = TempDir(), tif = dir + "/scan.tif", pdfPath = dir + "/scan.pdf";
    const std::string make = "convert -size 400x300 xc:white -fill black -draw 'rectangle 20,20 380,60' "
                             "-draw 'circle 200,180 240,220' -monochrome -compress Group4 "
                             "-define quantum:polarity=min-is-black -density 300 -units PixelsPerInch '" + tif +
                             "' && tiff2pdf -o '" + pdfPath + "' '" + tif + "'";
    ASSERT_EQ(std::system(make.c_str()), 0);
    // What the tools made: a min-is-black scan, a CCITT image with BlackIs1.
    std::string list;
    if (FILE* p = ::popen(("tiffinfo '" + tif + "' 2>/dev/null; pdfimages -list '" + pdfPath + "'").c_str(), "r")) {
        char buf[4096];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) list.append(buf, n);
        ::pclose(p);
    }
    ASSERT_NE(list.find("min-is-black"), std::string::npos) << list;
    ASSERT_NE(list.find("ccitt"), std::string::npos) << list;
    {
        std::FILE* f = std::fopen(pdfPath.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        std::string bytes(1 << 16, '\0');
        bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
        std::fclose(f);
        ASSERT_NE(bytes.find("/BlackIs1 true"), std::string::npos);
    }
    CTPdf pdf(CString(pdfPath.c_str()), 0);
    ASSERT_TRUE(pdf.IsOpened());
    CTRaster* page = pdf.GetPageRaster();
    ASSERT_NE(page, nullptr) << "the page was rendered instead of decoded";
    EXPECT_EQ(pdf.GetPageDpi(), 300);
    EXPECT_EQ(page->GetDpi(), 300);
    EXPECT_EQ(page->GetBitsPerPixel(), 1);
    CTRaster source(CString(tif.c_str()), nullptr, 0, 0, FALSE);
    ASSERT_TRUE(source.IsLoaded()) << source.GetErrorText().GetString();
    ASSERT_EQ(page->GetSize(), source.GetSize());
    int differing = 0, black = 0;
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x) {
            const COLORREF c = source.GetPixelColor(x, y);
            differing += page->GetPixelColor(x, y) != c;
            black += c == RGB(0, 0, 0);
        }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(black, 400 * 40);  // the bar and the disc are there to compare
    EXPECT_EQ(source.GetPixelColor(200, 40), RGB(0, 0, 0));
    EXPECT_EQ(source.GetPixelColor(5, 5), RGB(255, 255, 255));
}

// Single-image pages the parser gives up on are shown by the kit: an 8 x 11
// inch image on an 8.5 x 11 inch page fails the aspect test, and a file whose
// "startxref" begins exactly 100 bytes before its end is not parsed at all.
// The page's content draws the image black over the left 8 inches.
TEST(PdfReader, PagesTheParserGivesUpOnRenderThroughTheKit) {
    static const std::string dir = TempDir();
    for (bool lateStartxref : {false, true}) {
        SCOPED_TRACE(lateStartxref ? "startxref 100 bytes before the end" : "8 x 11 inch image on a letter page");
        PdfTestFile f;
        f.Object(1, "<</Type /Catalog /Pages 2 0 R>>");
        f.Object(2, "<</Type /Pages /Kids [3 0 R] /Count 1>>");
        f.Object(3, "<</Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 5 0 R "
                    "/Resources <</XObject <</Im0 4 0 R>> >>>>");
        // At 10 dpi all black (0 is black): 80 x 110 pixels are 8 x 11
        // inches; 85 x 110 would fill the page and pass the aspect test.
        const int width = lateStartxref ? 85 : 80;
        f.Stream(4, "/Type /XObject /Subtype /Image /Width " + std::to_string(width) +
                        " /Height 110 /BitsPerComponent 1 /ColorSpace /DeviceGray /Filter /FlateDecode",
                 PdfTestFile::Deflate(std::string(size_t((width + 7) / 8 * 110), '\0')));
        f.Stream(5, "", "q " + std::to_string(width * 72 / 10) + " 0 0 792 0 0 cm /Im0 Do Q");
        f.ClassicSection("/Root 1 0 R");
        if (lateStartxref) {
            std::string& d = f.Data();
            const size_t at = d.rfind("startxref");
            std::string tail = d.substr(at);
            d.resize(at);
            tail.insert(tail.size() - 1, std::string(100 - tail.size(), ' '));
            d += tail;
        }
        const std::string path = f.Write(dir + "/kit.pdf");
        CTPdf pdf(CString(path.c_str()), 0);
        ASSERT_TRUE(pdf.IsOpened());
        EXPECT_EQ(pdf.GetPageRaster(), nullptr);
        EXPECT_EQ(pdf.GetPageExtent(), CSize(2159000, 2794000));
        const CSize e = pdf.GetPageExtent();
        Canvas c(170, 220);
        pdf.RenderPage(&c.dc, CRect(0, 0, 170, 220), CRect(0, 0, e.cx, e.cy));
        EXPECT_TRUE(Black(c.At(80, 110)));
        if (!lateStartxref) {
            EXPECT_TRUE(White(c.At(168, 110)));  // the half inch the image leaves
        }
    }
}

TEST(PdfReader, VectorPageRendersThroughTheKit) {
    CTPdf pdf(WritePdf({{200, 100}}), 0);
    ASSERT_TRUE(pdf.IsOpened());
    EXPECT_EQ(pdf.GetPageRaster(), nullptr);
    EXPECT_EQ(pdf.GetPageSize(), CSize(5000, 2500));  // the cached render
    const CSize e = pdf.GetPageExtent();
    Canvas c(200, 100);
    pdf.RenderPage(&c.dc, CRect(0, 0, 200, 100), CRect(0, 0, e.cx, e.cy));
    EXPECT_TRUE(Black(c.At(10, 10)));  // the page's black rectangle
    EXPECT_TRUE(White(c.At(100, 50)));
}

// A reader whose page bitmaps fail from a side on.
class FailingPdf : public CTPdf {
public:
    FailingPdf(const CString& path, int failFrom) : CTPdf(path), m_failFrom(failFrom) {}
    CBitmap* RenderPageBitmap(int page, int size) override {
        asked.push_back(size);
        if (size >= m_failFrom) return nullptr;
        return CTPdf::RenderPageBitmap(page, size);
    }
    std::vector<int> asked;
    int m_failFrom;
};

TEST(PdfReader, FailedPageBitmapsAreRetriedSmallerAndStaySmaller) {
    const CString path = WritePdf({{200, 100}, {200, 100}});
    struct Case {
        int failFrom;
        std::vector<int> asked;
        int largest;
        CSize size;
    } cases[] = {
        {5000, {5000, 5000, 4000}, 4000, CSize(4000, 2000)},
        {2500, {5000, 5000, 4000, 3000, 2000}, 2000, CSize(2000, 1000)},
        {1, {5000, 5000, 4000, 3000, 2000}, 1000, CSize(0, 0)},
    };
    // After all failed the side stays at 1000 (not raised to 4000 by a later failure).
    for (const Case& c : cases) {
        FailingPdf pdf(path, c.failFrom);
        ASSERT_TRUE(pdf.IsOpened());
        EXPECT_TRUE(pdf.SelectPage(0, TRUE, TRUE));
        EXPECT_EQ(pdf.asked, c.asked) << c.failFrom;
        EXPECT_EQ(pdf.GetLargestBitmapSide(), c.largest) << c.failFrom;
        EXPECT_EQ(pdf.GetPageSize(), c.size) << c.failFrom;
        // The next selection starts at the lowered side.
        pdf.asked.clear();
        EXPECT_TRUE(pdf.SelectPage(1, TRUE, FALSE));
        ASSERT_FALSE(pdf.asked.empty());
        EXPECT_EQ(pdf.asked.front(), c.largest) << c.failFrom;
        EXPECT_EQ(pdf.GetLargestBitmapSide(), c.largest) << c.failFrom;
    }
}

// A reader whose kit renders go in strips of a given budget.
class StripPdf : public CTPdf {
public:
    StripPdf(const CString& path, double bytes) : CTPdf(path), m_dBytes(bytes) {}
    double StripBytes() const override { return m_dBytes; }
    double m_dBytes;
};

// An A0 page with a black bar down its whole height: rendered whole in
// strips of 364 rows, they join without a gap; with a budget of one byte
// every strip is one row, and a 1-pixel-high rectangle renders too.
TEST(PdfReader, KitRendersInStripsThatJoin) {
    StripPdf pdf(WritePdf({{2384, 3370, 0, 1000, 0, 200, 3370}}), 4.0 * 1000 * 364);
    ASSERT_TRUE(pdf.IsOpened());
    const CSize e = pdf.GetPageExtent();
    Canvas canvas(1000, 1414);
    pdf.RenderPage(&canvas.dc, CRect(0, 0, 1000, 1414), CRect(0, 0, e.cx, e.cy));
    int black = 0;
    // Four strips of 1 000 x 364 pixels; the last row lies partly below the
    // page's edge.
    for (int y = 0; y < 1413; ++y) black += Black(canvas.At(460, y));
    EXPECT_EQ(black, 1413);
    EXPECT_NE(canvas.At(460, 1413), RGB(128, 128, 128));
    EXPECT_TRUE(White(canvas.At(100, 700)));
    EXPECT_TRUE(White(canvas.At(999, 1413)));

    pdf.m_dBytes = 1;
    Canvas row(1000, 3);
    pdf.RenderPage(&row.dc, CRect(0, 1, 1000, 2), CRect(0, e.cy / 2, e.cx, e.cy / 2 + e.cy / 1414));
    EXPECT_TRUE(Black(row.At(460, 1)));
    EXPECT_TRUE(White(row.At(100, 1)));
    EXPECT_EQ(row.At(100, 0), RGB(128, 128, 128));
    EXPECT_EQ(row.At(100, 2), RGB(128, 128, 128));

    // Zero-size rectangles render nothing.
    Canvas none(4, 4);
    pdf.RenderPage(&none.dc, CRect(0, 0, 4, 4), CRect(0, 0, 0, e.cy));
    pdf.RenderPage(&none.dc, CRect(0, 0, 0, 4), CRect(0, 0, e.cx, e.cy));
    EXPECT_EQ(none.At(1, 1), RGB(128, 128, 128));
}

// Waits for the render thread in real time.
template <class F>
bool Within(F done) {
    // Up to 15 s: the render thread is slow on a loaded machine and under the
    // sanitizers; a result that comes sooner ends the wait at once.
    for (int i = 0; i < 1500; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

struct Window {
    CWnd wnd;
    Window() { wnd.Create(nullptr, "pdf", WS_CHILD | WS_VISIBLE, CRect(0, 0, 400, 300), nullptr, 0); }
    ~Window() { wnd.DestroyWindow(); }
};

TEST(PdfReader, MagnifiedDrawIsRenderedSharpAfterTheDelay) {
    ManualClock clock;
    ScopedTimerClock useClock(&clock);
    Window window;
    ASSERT_NE(window.wnd.GetSafeHwnd(), nullptr);
    CTPdf pdf(WritePdf({{200, 100, 0, 0, 80, 20, 20}, {200, 100, 0, 150, 0, 20, 20}}), 0);
    ASSERT_TRUE(pdf.IsOpened());
    const CSize e = pdf.GetPageExtent();
    CClientDC dc(&window.wnd);

    // The whole page into 400 × 200 pixels shrinks the 5000-pixel raster: no request.
    pdf.Draw(&dc, CRect(0, 0, 400, 200), CRect(0, 0, e.cx, e.cy));
    EXPECT_FALSE(pdf.HasPendingRequest());

    // A tenth of the page into 400 × 200 magnifies it.
    const CRect device(0, 0, 400, 200), world(0, 0, e.cx / 40, e.cy / 40);
    pdf.Draw(&dc, device, world);
    EXPECT_TRUE(pdf.HasPendingRequest());
    clock.now = 1200;  // not more than 200 ms yet
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    EXPECT_FALSE(pdf.HasDoneRequest());
    clock.now = 1201;
    ASSERT_TRUE(Within([&] { return pdf.HasDoneRequest(); }));
    EXPECT_FALSE(pdf.HasPendingRequest());
    MSG msg{};
    ASSERT_TRUE(::PeekMessage(&msg, window.wnd.GetSafeHwnd(), CTPdf::kRenderedMessage, CTPdf::kRenderedMessage,
                              PM_REMOVE));
    EXPECT_EQ(CTPdf::UnpackRendered(msg.lParam), device);

    // The same rectangles show the render and keep it; others drop it.
    pdf.Draw(&dc, device, world);
    EXPECT_TRUE(pdf.HasDoneRequest());
    EXPECT_TRUE(Black(dc.GetPixel(200, 100)));  // inside the black square at the corner
    pdf.Draw(&dc, CRect(0, 0, 400, 200), CRect(0, 0, e.cx, e.cy));
    EXPECT_FALSE(pdf.HasDoneRequest());

    // A newer request deactivates the older; switching pages before it is
    // rendered leaves it unshown.
    pdf.Draw(&dc, device, world);
    pdf.Draw(&dc, CRect(0, 0, 400, 220), world);
    EXPECT_TRUE(pdf.HasPendingRequest());
    ASSERT_TRUE(pdf.SelectPage(1, TRUE, FALSE));
    clock.now = 5000;
    ASSERT_TRUE(Within([&] { return !pdf.HasPendingRequest(); }));
    EXPECT_FALSE(pdf.HasDoneRequest());
    // Drawing page 1 with page 0's rectangles never shows page 0's render.
    pdf.Draw(&dc, device, world);
    EXPECT_TRUE(White(dc.GetPixel(200, 100)));
}

// The peak resident size of this process in KiB (the kernel's high-water mark).
long PeakKiB() {
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return 0;
    char line[256];
    long kib = 0;
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1) break;
    std::fclose(f);
    return kib;
}

// Damaged and hostile files open through the kit alone, or are refused,
// each in a process of its own that ends within 10 s and grows by less than
// 500 MB past what it shares with the test program.
TEST(PdfReader, HostileFilesOpenThroughTheKitOrAreRefusedInBoundedTimeAndMemory) {
    static const std::string dir = TempDir();
    const std::unique_ptr<ImgPage> picture = pdftest::Picture(400, 300);
    const std::string flate = PdfTestFile::Deflate(pdftest::Rows(*picture, true));
    const std::string grey = "/Type /XObject /Subtype /Image /Width 400 /Height 300 /BitsPerComponent 1 "
                             "/ColorSpace /DeviceGray ";
    // A single-image page; image members and data as given, then a classic table.
    auto imagePage = [&](PdfTestFile& f, const std::string& members, const std::string& data) {
        f.Object(1, "<</Type /Catalog /Pages 2 0 R>>");
        f.Object(2, "<</Type /Pages /Kids [3 0 R] /Count 1>>");
        f.Object(3, "<</Type /Page /Parent 2 0 R /MediaBox [0 0 96 72] /Resources <</XObject <</Im0 4 0 R>> >>>>");
        f.Stream(4, members, data);
    };
    const std::string bomb = PdfTestFile::Deflate(std::string(CTPdfParser::MAX_INFLATE + 4096, '\0'));
    struct Case {
        const char* name;
        std::function<void(PdfTestFile&)> build;
        bool decoded = false;  // the page still comes from its own image
    };
    const Case cases[] = {
        {"the page unharmed",
         [&](PdfTestFile& f) {
             imagePage(f, grey + "/Filter /FlateDecode", flate);
             f.ClassicSection("/Root 1 0 R");
         },
         true},
        {"Prev cycle",
         [&](PdfTestFile& f) {
             imagePage(f, grey + "/Filter /FlateDecode", flate);
             f.ClassicSection("/Root 1 0 R");
             std::string& d = f.Data();
             const size_t at = d.rfind("\nxref\n") + 1;
             d.replace(d.find("/Root 1 0 R", at), 11, "/Root 1 0 R /Prev " + std::to_string(at));
         }},
        {"page-tree cycle",
         [&](PdfTestFile& f) {
             f.Object(1, "<</Type /Catalog /Pages 2 0 R>>");
             f.Object(2, "<</Type /Pages /Kids [3 0 R] /Count 9>>");
             f.Object(3, "<</Type /Pages /Kids [2 0 R] /Count 9>>");
             f.ClassicSection("/Root 1 0 R");
         }},
        {"W [0 0 0]",
         [&](PdfTestFile& f) {
             imagePage(f, grey + "/Filter /FlateDecode", flate);
             f.StreamSection(20, "/Root 1 0 R", PdfTestFile::XrefRows({{0, 0}, {1, 15}, {1, 60}, {1, 120}}));
             f.Data().replace(f.Data().rfind("/W [1 4 2]"), 10, "/W [0 0 0]");
         }},
        {"Length 0",
         [&](PdfTestFile& f) {
             imagePage(f, grey + "/Filter /FlateDecode", "");
             f.ClassicSection("/Root 1 0 R");
         }},
        {"a cross-reference stream inflating past the cap",
         [&](PdfTestFile& f) {
             imagePage(f, grey + "/Filter /FlateDecode", flate);
             f.Data() += "30 0 obj\n<</Type /XRef /W [1 4 2] /Filter /FlateDecode /Root 1 0 R /Length " +
                         std::to_string(bomb.size()) + ">>\nstream\r\n" + bomb + "\nendstream\nendobj\n";
             const size_t at = f.Data().rfind("30 0 obj");
             f.Data() += "startxref\n" + std::to_string(at) + "\n%%EOF\n";
         }},
        {"startxref past the end",
         [&](PdfTestFile& f) {
             imagePage(f, grey + "/Filter /FlateDecode", flate);
             f.ClassicSection("/Root 1 0 R");
             std::string& d = f.Data();
             d.replace(d.rfind("startxref\n") + 10, std::string::npos, "99999999\n%%EOF\n");
         }},
        {"truncated file",
         [&](PdfTestFile& f) {
             imagePage(f, grey + "/Filter /FlateDecode", flate);
             f.ClassicSection("/Root 1 0 R");
             f.Data().resize(f.Data().size() / 2);
         }},
        {"300-digit number",
         [&](PdfTestFile& f) {
             imagePage(f, grey + "/Filter /FlateDecode", flate);
             f.ClassicSection("/Root 1 0 R /Prev " + std::string(300, '4'));
         }},
        {"hex string past the window",
         [&](PdfTestFile& f) {
             imagePage(f, grey + "/Filter /FlateDecode /Junk <" + std::string(12000, 'A'), flate);
             f.ClassicSection("/Root 1 0 R");
         }},
        {"BitsPerComponent 32",
         [&](PdfTestFile& f) {
             imagePage(f, "/Type /XObject /Subtype /Image /Width 400 /Height 300 /BitsPerComponent 32 /Filter /FlateDecode",
                       flate);
             f.ClassicSection("/Root 1 0 R");
         }},
        {"JBIG2 wider than its page",
         [&](PdfTestFile& f) {
             imagePage(f, grey + "/Filter /JBIG2Decode", pdftest::Jbig2Mmr(*picture, 800));
             f.ClassicSection("/Root 1 0 R");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PdfTestFile f;
        c.build(f);
        const std::string path = f.Write(dir + "/hostile.pdf");
        const auto start = std::chrono::steady_clock::now();
        const pid_t pid = fork();
        if (pid == 0) {
            // 0 refused; 1 opened and rendered through the kit; 2 opened with
            // the page decoded from its image; 8 added when the peak grew by
            // 500 MB or more past what the process shared with its parent.
            const long before = PeakKiB();
            int result = 0;
            {
                CTPdf pdf(CString(path.c_str()), 0);
                if (pdf.IsOpened()) {
                    const CSize e = pdf.GetPageExtent();
                    Canvas canvas(200, 150);
                    pdf.RenderPage(&canvas.dc, CRect(0, 0, 200, 150), CRect(0, 0, e.cx, e.cy));
                    result = pdf.GetPageRaster() ? 2 : 1;
                }
            }
            _exit(result | ((PeakKiB() - before) / 1024 >= 500 ? 8 : 0));
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        const auto took = std::chrono::steady_clock::now() - start;
        ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
        EXPECT_EQ((WEXITSTATUS(status) & 7) == 2, c.decoded) << WEXITSTATUS(status);
        EXPECT_EQ(WEXITSTATUS(status) & 8, 0) << "500 MB or more";
        EXPECT_LT(took, std::chrono::seconds(10));
    }
}

// A page drawing an image no render can hold (100 000 pixels a side, a few
// kilobytes of Group 4) opens, but its renders are refused, the first with a
// message that says why, and the page shows nothing.
TEST(PdfReader, APageWithAnImageTooLargeToDrawIsRefusedWithItsReason) {
    static const std::string dir = TempDir();
    pdftest::Page page;
    page.width = 96;
    page.height = 72;
    page.content = "q 96 0 0 72 0 0 cm /Im0 Do Q";
    page.resources = "<< /XObject << /Im0 5 0 R >> >>";
    const std::string path = dir + "/huge-image.pdf";
    ASSERT_TRUE(pdftest::WriteFile(path, pdftest::MakePdf({page}, {pdftest::WhiteG4Image(100000, 100000)})));
    std::vector<std::string> boxes;
    AfxSetMessageBoxHook([&](CWnd*, const CString& text, const CString&, UINT) {
        boxes.push_back(text.GetString());
        return IDOK;
    });
    {
        CTPdf pdf(CString(path.c_str()), 0);
        ASSERT_TRUE(pdf.IsOpened()) << pdf.GetOpenError().GetString();
        EXPECT_EQ(pdf.GetPageRaster(), nullptr);
        const CSize e = pdf.GetPageExtent();
        Canvas canvas(200, 150);
        for (int again = 0; again < 2; ++again) {
            pdf.RenderPage(&canvas.dc, CRect(0, 0, 200, 150), CRect(0, 0, e.cx, e.cy));
            EXPECT_EQ(canvas.At(100, 75), RGB(128, 128, 128));
        }
    }
    AfxSetMessageBoxHook(nullptr);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Page 1 of the PDF file holds an image too large to be drawn.");
}

TEST(PdfReader, DestroyedWhileRenderingWaitsForTheRender) {
    ManualClock clock;
    ScopedTimerClock useClock(&clock);
    Window window;
    CClientDC dc(&window.wnd);
    for (int round = 0; round < 5; ++round) {
        auto* pdf = new CTPdf(WritePdf({{2384, 3370}}), 0);
        ASSERT_TRUE(pdf->IsOpened());
        const CSize e = pdf->GetPageExtent();
        pdf->Draw(&dc, CRect(0, 0, 400, 300), CRect(0, 0, e.cx / 50, e.cy / 50));
        ASSERT_TRUE(pdf->HasPendingRequest());
        clock.now += 1000;
        std::this_thread::sleep_for(std::chrono::milliseconds(5 * round));
        delete pdf;
    }
}

}  // namespace

namespace {

// The vector sheet at 150 dpi through the reader and through pdftocairo (the
// same back end, run as its own program): at most 0.5 % of the pixels differ.
TEST(PdfReader, VectorSheetMatchesPdftocairo) {
    if (std::system("pdftocairo -v >/dev/null 2>&1") != 0) GTEST_SKIP() << "pdftocairo is not installed";
    const std::string dir = TempDir();
    const std::string pdfPath = dir + "/sheet.pdf";
    ASSERT_TRUE(pdftest::WriteVectorSheet(pdfPath, 20000));
    ASSERT_EQ(std::system(("pdftocairo -r 150 -png -singlefile '" + pdfPath + "' '" + dir + "/peer'").c_str()), 0);
    cairo_surface_t* peer = cairo_image_surface_create_from_png((dir + "/peer.png").c_str());
    ASSERT_EQ(cairo_surface_status(peer), CAIRO_STATUS_SUCCESS);
    const int pw = cairo_image_surface_get_width(peer), ph = cairo_image_surface_get_height(peer);

    CTPdf pdf(CString(pdfPath.c_str()));
    ASSERT_TRUE(pdf.IsOpened());
    const CSize e = pdf.GetPageExtent();
    const int w = static_cast<int>(std::lround(e.cx / 254000.0 * 150)), h = static_cast<int>(std::lround(e.cy / 254000.0 * 150));
    EXPECT_LE(std::abs(w - pw), 1);
    EXPECT_LE(std::abs(h - ph), 1);
    Canvas ours(w, h);
    // The world rectangle of exactly 150 dpi over the device pixels (a little
    // past the page's edge, as the peer's last pixels are).
    pdf.RenderPage(&ours.dc, CRect(0, 0, w, h),
                   CRect(0, 0, static_cast<int>(std::lround(w * 254000.0 / 150)),
                         static_cast<int>(std::lround(h * 254000.0 / 150))));
    BITMAPINFO bmi{};
    bmi.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    std::vector<uint32_t> px(static_cast<size_t>(w) * h);
    ours.dc.SelectObject(ours.old);
    ASSERT_EQ(GetDIBits(ours.dc, ours.bitmap, 0, static_cast<UINT>(h), px.data(), &bmi, DIB_RGB_COLORS), h);
    ours.old = ours.dc.SelectObject(&ours.bitmap);

    const unsigned char* pp = cairo_image_surface_get_data(peer);
    const int stride = cairo_image_surface_get_stride(peer);
    long long differ = 0, ink = 0;
    const int cw = std::min(w, pw), ch = std::min(h, ph);
    for (int y = 0; y < ch; ++y) {
        const auto* prow = reinterpret_cast<const uint32_t*>(pp + static_cast<size_t>(y) * stride);
        for (int x = 0; x < cw; ++x) {
            const uint32_t a = px[static_cast<size_t>(y) * w + x], b = prow[x];
            int most = 0;
            for (int shift = 0; shift < 24; shift += 8)
                most = std::max(most, std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
            differ += most > 32;
            ink += (b & 0xFF) < 128;
        }
    }
    cairo_surface_destroy(peer);
    EXPECT_GT(ink, static_cast<long long>(cw) * ch / 100);  // the sheet is not blank
    EXPECT_LE(differ, static_cast<long long>(cw) * ch / 200) << differ << " of " << static_cast<long long>(cw) * ch;
    std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
