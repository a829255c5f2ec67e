// The view drawn off screen: the PDF page layout, RenderToRaster, a scan
// saved through Save As as TIFF Group 4 read back by tiffinfo and compared
// by ImageMagick, the PDF file read back by pdfinfo and pdftoppm, "Save as
// file..." with its dialog and "Send as e-mail..." through a stand-in
// xdg-email.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "document/dialogs/savepages.h"
#include "document/foreign/saveascad.h"
#include "document/saveas.h"
#include "platform/gdi/crgn.h"
#include "tests/raster/dialogs/sizestest.h"
#include "tests/view/outputfixture.h"
#include "vector/entline.h"
#include "view/pdfdialog.h"

namespace fs = std::filesystem;

namespace {

// Width and height in points of page 1, from pdfinfo.
bool PdfPageSize(const std::string& pdf, double& w, double& h, int& pages) {
    const std::string info = Shell("pdfinfo '" + pdf + "' 2>/dev/null");
    const size_t at = info.find("Page size:");
    const size_t pc = info.find("Pages:");
    if (at == std::string::npos || pc == std::string::npos) return false;
    pages = std::atoi(info.c_str() + pc + 6);
    return std::sscanf(info.c_str() + at, "Page size: %lf x %lf", &w, &h) == 2;
}

// A grey page from pdftoppm (binary PGM).
struct Pgm {
    int w = 0, h = 0;
    std::string px;
    int At(int x, int y) const { return static_cast<unsigned char>(px[size_t(y) * w + x]); }
};
bool ReadPgm(const std::string& path, Pgm& out) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxv = 0;
    if (!(in >> magic >> out.w >> out.h >> maxv) || magic != "P5") return false;
    in.get();
    out.px.assign(size_t(out.w) * out.h, '\0');
    return bool(in.read(out.px.data(), std::streamsize(out.px.size())));
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

constexpr int kMmUnits = 10000;

}  // namespace

// --- the page layout ------------------------------------------------------------------

TEST(PdfPageLayout, DpiMarginTurnAndCap) {
    struct Case {
        const char* what;
        int dpi, margin;
        CSize drawing;
        int wantDpi, wantMargin;
        bool portrait, lowered;
    };
    const Case cases[] = {
        {"A4 landscape at 300 dpi", 300, 10, {297 * kMmUnits, 210 * kMmUnits}, 300, 118, false, false},
        {"1189 mm wide raises the dpi", 300, 10, {1189 * kMmUnits, 841 * kMmUnits}, 424, 167, false, false},
        {"841 mm wide keeps it", 300, 0, {841 * kMmUnits, 594 * kMmUnits}, 300, 0, false, false},
        {"portrait drawing turns the page", 300, 10, {210 * kMmUnits, 297 * kMmUnits}, 300, 118, true, false},
        {"10 m drawing is capped", 300, 10, {10000 * kMmUnits, 5000 * kMmUnits}, 0, -1, false, true},
        {"margin larger than the page is clamped", 300, 500, {297 * kMmUnits, 210 * kMmUnits}, 300, -1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CPdfOutputSettings s;
        s.m_nDpi = c.dpi;
        s.m_nMargin = c.margin;
        const CPdfPageLayout l = CPdfPageLayout::Compute(s, c.drawing, c.drawing);
        ASSERT_GT(l.page.cx, 0);
        ASSERT_GT(l.page.cy, 0);
        if (c.wantDpi) {
            EXPECT_EQ(l.dpi, c.wantDpi);
        }
        if (c.wantMargin >= 0) {
            EXPECT_EQ(l.margin, c.wantMargin);
        }
        EXPECT_EQ(l.page.cy > l.page.cx, c.portrait);
        EXPECT_EQ(l.requestedDpi > 0, c.lowered);
        EXPECT_LE(static_cast<long long>(l.page.cx) * l.page.cy, CQentXPView::kMaxPagePixels);
        EXPECT_GT(l.picture.cx, 0);
        EXPECT_GT(l.picture.cy, 0);
        // The picture keeps the drawing's aspect (a clamped margin leaves too
        // few pixels to tell).
        if (c.margin < 500) {
            EXPECT_NEAR(double(l.picture.cx) / l.picture.cy, double(c.drawing.cx) / c.drawing.cy, 0.01);
        }
    }
    // 10 m at auto size asks for 3567 dpi.
    CPdfOutputSettings s;
    EXPECT_EQ(CPdfPageLayout::Compute(s, {10000 * kMmUnits, 5000 * kMmUnits}, {10000 * kMmUnits, 5000 * kMmUnits})
                  .requestedDpi,
              3567);
    // Nothing drawn, or no page: no page raster.
    EXPECT_EQ(CPdfPageLayout::Compute(s, {0, 0}, {0, 0}).page, CSize(0, 0));
    s.m_nWidth = 0;
    EXPECT_EQ(CPdfPageLayout::Compute(s, {kMmUnits, kMmUnits}, {kMmUnits, kMmUnits}).page, CSize(0, 0));
}

// --- rendering into rasters and PDF ---------------------------------------------------

class RenderTest : public OutputTest {
protected:
    // A raster document, black all over, so that only the margins are white.
    CQentXPView* OpenBlack(int w, int h, int dpi) {
        CQentXPView* view = Open(w, h, dpi);
        CRgn all;
        all.CreateRectRgn(0, 0, w, h);
        doc.m_pRaster->FillRegion(&all, RGB(0, 0, 0));
        view->m_pdf = CPdfOutputSettings();
        view->m_pdf.m_bColor = 0;
        return view;
    }
};

TEST_F(RenderTest, RenderToRasterDrawsTheDrawingAtEightBitsFromTwentyFour) {
    CQentXPView* view = OpenBlack(200, 100, 100);
    CQentXPView::CRenderTarget target;
    target.width = 400;
    target.height = 200;
    target.dpi = 200;
    target.bits = 8;
    std::unique_ptr<CRaster> r(view->RenderToRaster(target));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->GetBitsPerPixel(), 8);
    EXPECT_EQ(r->GetSize(), CSize(400, 200));
    EXPECT_EQ(r->GetDpi(), 200);
    EXPECT_EQ(r->GetPixelColor(200, 100) & 0xFFFFFF, RGB(0, 0, 0));
    // The view's own state is back.
    EXPECT_FALSE(doc.m_bExporting);
    EXPECT_TRUE(view->m_rcPrintArea.IsRectEmpty());
    // A part of the drawing: its left half fills the raster, which stays black.
    target.bits = 24;
    target.world = RECT{0, 0, 254000, 254000};
    r.reset(view->RenderToRaster(target));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->GetBitsPerPixel(), 24);
    EXPECT_EQ(r->GetPixelColor(100, 100) & 0xFFFFFF, RGB(0, 0, 0));
    target.width = 0;
    EXPECT_EQ(view->RenderToRaster(target), nullptr);
}

namespace {

// Save As in the program: the option pages are the real ones and raster
// types are drawn by the document's view.
class CViewSaveAsHost : public CSaveAsCadHost {
public:
    CRaster* RenderToRaster(CQentXPDoc*, int width, int height, int dpi, int bits) override {
        CQentXPView::CRenderTarget target;
        target.width = width;
        target.height = height;
        target.dpi = dpi;
        target.bits = bits;
        return view ? view->RenderToRaster(target) : nullptr;
    }
    CQentXPView* view = nullptr;
};

// A number ImageMagick prints.
long Magick(const std::string& cmd) { return std::atol(Shell(cmd + " 2>&1").c_str()); }

} // namespace

class SaveScanTest : public OutputTest {
protected:
    void TearDown() override {
        AfxClearModalDrivers();
        OutputTest::TearDown();
    }
    // The scan opened as the document, shown in a view.
    CQentXPView* OpenScan(const std::string& path) {
        CQentXPView* view = Open(10, 10, 100);
        doc.ResetContents();
        EXPECT_TRUE(doc.OnOpenDocument(path.c_str())) << doc.m_strReadError.GetString();
        doc.m_bAutoDelete = FALSE;
        view->OnInitialUpdate();
        view->OnActivateView(TRUE, view, nullptr);
        host.view = view;
        return view;
    }
    // File, Save As: the offered type kept, the name typed, the raster page
    // saved as it opens or with the dpi typed.
    void SaveAs(const std::string& path, const char* dpi) {
        AfxSetCommonDialogHook([this, path](CCommonDialog* d) -> INT_PTR {
            auto* f = dynamic_cast<CFileDialog*>(d);
            if (!f) return IDCANCEL;
            const int type = static_cast<int>(f->m_ofn.nFilterIndex);
            if (type >= 1 && type <= static_cast<int>(f->m_filters.size()))
                offeredType = f->m_filters[size_t(type - 1)].name.GetString();
            f->m_selected = {path.c_str()};
            return IDOK;
        });
        DriveModal({[dpi](CWnd* page) {
            if (dpi) TypeAndLeave(page, CDSaveToRaster::IDC_DPI, dpi);
            Click(page, IDOK);
        }});
        doc.OnFileSaveAs();
        AfxSetCommonDialogHook(nullptr);
    }
    CViewSaveAsHost host;
    ScopedSaveAsHost scope{&host};
    std::string offeredType;
};

TEST_F(SaveScanTest, AScanSavedAsGroupFourAtItsOwnSizeKeepsEveryPixelAndItsMarkupAsInk) {
    // Scans made by ImageMagick: a frame one pixel inside the page and a
    // diagonal; markup in a light colour, a line along a row or a column
    // (the column one crosses the rows the view draws markup in at a time).
    struct Case {
        const char* what;
        int width, height, dpi;
        COLORREF markup;
        bool row;             // a line along row at, else along column at
        int at, from, to;     // scan pixels
        const char* typedDpi; // nullptr: the page as it opens
    } cases[] = {
            {"331 x 217 at 300 dpi, light yellow", 331, 217, 300, RGB(255, 255, 160), true, 100, 20, 300, nullptr},
            {"1001 x 703 at 1200 dpi, light grey", 1001, 703, 1200, RGB(215, 215, 215), true, 351, 40, 960, nullptr},
            {"600 x 1100 at 96 dpi, light cyan down", 600, 1100, 96, RGB(170, 255, 255), false, 301, 30, 1070, nullptr},
            {"331 x 217 at 300 dpi saved at 150 dpi", 331, 217, 300, RGB(255, 255, 160), true, 100, 20, 300, "150"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string scan = dir + "/scan.tif", out = dir + "/copy.tif";
        std::filesystem::remove(out);
        char draw[400];
        std::snprintf(draw, sizeof draw,
                      "convert -size %dx%d xc:white +antialias -fill none -stroke black -draw 'rectangle 1,1 %d,%d' "
                      "-draw 'line 1,1 %d,%d' -threshold 50%% -type bilevel -density %d -units PixelsPerInch "
                      "-compress Group4 '%s'",
                      c.width, c.height, c.width - 2, c.height - 2, c.width - 2, c.height - 2, c.dpi, scan.c_str());
        ASSERT_EQ(std::system(draw), 0);
        OpenScan(scan);
        ASSERT_EQ(doc.m_pRaster->GetSize(), CSize(c.width, c.height));
        const double unit = 254000.0 / c.dpi;
        auto world = [unit](int px) { return static_cast<int>((px + 0.5) * unit); };
        doc.m_pVdb->AddEntity(
                c.row ? new CEntityLine(world(c.from), world(c.at), world(c.to), world(c.at), c.markup, 0, FALSE)
                      : new CEntityLine(world(c.at), world(c.from), world(c.at), world(c.to), c.markup, 0, FALSE),
                nullptr);
        SaveAs(out, c.typedDpi);
        EXPECT_EQ(offeredType, "TIFF, CCITT, Group 4, (multi)(*.tif)");
        EXPECT_EQ(messages, "");
        messages.clear();
        ASSERT_TRUE(std::filesystem::exists(out));
        const int dpi = c.typedDpi ? std::atoi(c.typedDpi) : c.dpi;
        const std::string info = Shell("tiffinfo '" + out + "' 2>&1");
        EXPECT_NE(info.find("Bits/Sample: 1\n"), std::string::npos) << info;
        EXPECT_NE(info.find("Compression Scheme: CCITT Group 4"), std::string::npos) << info;
        EXPECT_NE(info.find("Resolution: " + std::to_string(dpi) + ", " + std::to_string(dpi) + " pixels/inch"),
                  std::string::npos)
                << info;
        // The markup's band: 3 pixels either side of its line, in both files'
        // pixels.
        const double k = double(dpi) / c.dpi;
        const int at = static_cast<int>(c.at * k), from = static_cast<int>(c.from * k), to = static_cast<int>(c.to * k);
        char band[100];
        if (c.row)
            std::snprintf(band, sizeof band, "%dx7+0+%d", static_cast<int>(c.width * k), at - 3);
        else
            std::snprintf(band, sizeof band, "7x%d+%d+0", static_cast<int>(c.height * k), at - 3);
        // Light markup is ink on the 1-bit page: black on nearly all its
        // length beyond what the scan has there.
        auto blackIn = [&](const std::string& file, const std::string& scale) {
            return Magick("convert '" + file + "'" + scale + " -crop " + band +
                          " +repage -format '%[fx:round(w*h*(1-mean))]' info:");
        };
        const std::string scale = c.typedDpi ? " -sample " + std::to_string(int(100 * k)) + "%" : "";
        EXPECT_GE(blackIn(out, "") - blackIn(scan, scale), (to - from) * 9 / 10);
        if (c.typedDpi) continue;
        // Every pixel outside the band is the scan's.
        char hide[200];
        if (c.row)
            std::snprintf(hide, sizeof hide, "rectangle 0,%d %d,%d", c.at - 3, c.width, c.at + 3);
        else
            std::snprintf(hide, sizeof hide, "rectangle %d,0 %d,%d", c.at - 3, c.at + 3, c.height);
        const std::string masked = " -fill white -stroke none -draw '" + std::string(hide) + "'";
        ASSERT_EQ(std::system(("convert '" + scan + "'" + masked + " '" + dir + "/a.png' && convert '" + out + "'" +
                               masked + " '" + dir + "/b.png'")
                                      .c_str()),
                  0);
        EXPECT_EQ(Shell("compare -metric AE '" + dir + "/a.png' '" + dir + "/b.png' null: 2>&1"), "0");
    }
}

TEST_F(RenderTest, PdfPageHasItsMarginWhite) {
    // A4 landscape at 100 dpi, saved at 300 dpi with a 10 mm margin.
    CQentXPView* view = OpenBlack(1169, 827, 100);
    const std::string pdf = dir + "/land.pdf";
    ASSERT_TRUE(view->SavePagesAsRaster(pdf.c_str(), FALSE)) << messages;
    double w = 0, h = 0;
    int pages = 0;
    ASSERT_TRUE(PdfPageSize(pdf, w, h, pages));
    EXPECT_EQ(pages, 1);
    EXPECT_GT(w, h);
    ASSERT_EQ(std::system(("pdftoppm -r 300 -gray -aa no '" + pdf + "' '" + dir + "/land'").c_str()), 0);
    Pgm page;
    ASSERT_TRUE(ReadPgm(dir + "/land-1.pgm", page));
    int firstDark = -1, topDark = -1;
    for (int x = 0; x < page.w && firstDark < 0; ++x)
        if (page.At(x, page.h / 2) < 128) firstDark = x;
    for (int y = 0; y < page.h && topDark < 0; ++y)
        if (page.At(page.w / 2, y) < 128) topDark = y;
    EXPECT_NEAR(firstDark, 118, 1);
    EXPECT_NEAR(topDark, 118, 1);
    EXPECT_LT(page.At(page.w / 2, page.h / 2), 128);

}

TEST_F(RenderTest, PortraitDrawingGivesAPortraitPage) {
    CQentXPView* view = OpenBlack(827, 1169, 100);
    const std::string pdf = dir + "/tall.pdf";
    ASSERT_TRUE(view->SavePagesAsRaster(pdf.c_str(), FALSE)) << messages;
    double w = 0, h = 0;
    int pages = 0;
    ASSERT_TRUE(PdfPageSize(pdf, w, h, pages));
    EXPECT_LT(w, h);
}

TEST_F(RenderTest, FailedOrEmptyWriteIsReportedAndWritesNothing) {
    CQentXPView* view = OpenBlack(200, 100, 100);
    EXPECT_FALSE(view->SavePagesAsRaster((dir + "/missing/out.pdf").c_str(), FALSE));
    EXPECT_NE(messages.find("failed"), std::string::npos) << messages;
    EXPECT_FALSE(fs::exists(dir + "/missing/out.pdf"));
    messages.clear();
    // Nothing to draw: said so, nothing written.
    view->m_pdf.m_nWidth = 0;
    EXPECT_FALSE(view->SavePagesAsRaster((dir + "/none.pdf").c_str(), FALSE));
    EXPECT_NE(messages.find("nothing to save"), std::string::npos) << messages;
    EXPECT_FALSE(fs::exists(dir + "/none.pdf"));
}

TEST_F(RenderTest, HugeDrawingIsSavedAtALowerDpiWithAMessage) {
    // 10 m x 1 m at 10 dpi; auto size asks for 3567 dpi on an A4 page.
    CQentXPView* view = OpenBlack(3937, 394, 10);
    const std::string pdf = dir + "/huge.pdf";
    ASSERT_TRUE(view->SavePagesAsRaster(pdf.c_str(), FALSE)) << messages;
    EXPECT_NE(messages.find("3567 dpi"), std::string::npos) << messages;
    double w = 0, h = 0;
    int pages = 0;
    ASSERT_TRUE(PdfPageSize(pdf, w, h, pages));
    EXPECT_NEAR(w, 841.89, 1.0);   // still the A4 page
}

TEST_F(RenderTest, SaveAsFileOffersTheAreaBoxOnlyWithASelection) {
    CQentXPView* view = OpenBlack(200, 100, 100);
    doc.m_strSourcePath = "/somewhere/plan.tif";
    const std::string pdf = dir + "/chosen.pdf";
    CString offeredName;
    size_t boxes = 99;
    BOOL wantArea = FALSE;
    AfxSetCommonDialogHook([&](CCommonDialog* d) -> INT_PTR {
        auto* f = dynamic_cast<CFileDialogSavePdf*>(d);
        if (!f) return IDCANCEL;
        offeredName = f->m_strFileName;
        boxes = f->m_checks.size();
        for (auto& c : f->m_checks) c.checked = wantArea;
        f->m_selected = {pdf.c_str()};
        return IDOK;
    });
    view->OnSaveAsPdf();
    EXPECT_EQ(offeredName, "plan");
    EXPECT_EQ(boxes, 0u);
    double w = 0, h = 0;
    int pages = 0;
    ASSERT_TRUE(PdfPageSize(pdf, w, h, pages)) << messages;

    // With a selection of the left half, and the box checked: only that area,
    // a square page picture.
    auto* sel = new CRgn;
    sel->CreateRectRgn(0, 0, 100, 100);
    doc.m_pRasterSel = sel;
    wantArea = TRUE;
    fs::remove(pdf);
    view->OnSaveAsPdf();
    EXPECT_EQ(boxes, 1u);
    ASSERT_TRUE(PdfPageSize(pdf, w, h, pages)) << messages;
    EXPECT_NEAR(w / h, 1.0, 0.02);
    doc.m_pRasterSel = nullptr;
    delete sel;
}

class MailTest : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        const char* p = std::getenv("PATH");
        oldPath = p ? p : "";
    }
    void TearDown() override {
        setenv("PATH", oldPath.c_str(), 1);
        unsetenv("MAILLOG");
        RenderTest::TearDown();
    }
    // A stand-in xdg-email that writes its arguments, one a line.
    void InstallFakeMailer(int exitCode) {
        fs::create_directories(dir + "/bin");
        const std::string script = dir + "/bin/xdg-email";
        std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$MAILLOG\"\nexit " << exitCode << "\n";
        chmod(script.c_str(), 0755);
        setenv("PATH", (dir + "/bin:/usr/bin:/bin").c_str(), 1);
        setenv("MAILLOG", (dir + "/mail.log").c_str(), 1);
    }
    std::string oldPath;
};

TEST_F(MailTest, SendsThePdfAsAnAttachmentWithoutAShell) {
    CQentXPView* view = OpenBlack(200, 100, 100);
    // A title with shell characters reaches xdg-email as one argument.
    doc.m_strSourcePath = "/x/plan $(touch boom);.tif";
    InstallFakeMailer(0);
    view->OnSendAsMail();
    EXPECT_EQ(messages, "");
    const std::string log = ReadAll(dir + "/mail.log");
    ASSERT_EQ(log.rfind("--attach\n", 0), 0u) << log;
    const std::string attached = log.substr(9, log.size() - 10);
    EXPECT_EQ(fs::path(attached).filename().string(), "plan $(touch boom);.pdf");
    double w = 0, h = 0;
    int pages = 0;
    EXPECT_TRUE(PdfPageSize(attached, w, h, pages));
    EXPECT_FALSE(fs::exists("boom"));
}

TEST_F(MailTest, MissingOrFailingMailerAndFailedPdfAreReported) {
    CQentXPView* view = OpenBlack(200, 100, 100);
    // Not installed.
    fs::create_directories(dir + "/empty");
    setenv("PATH", (dir + "/empty").c_str(), 1);
    view->OnSendAsMail();
    EXPECT_NE(messages.find("xdg-email"), std::string::npos) << messages;
    EXPECT_NE(messages.find("not found"), std::string::npos) << messages;
    // Refused by the mailer.
    messages.clear();
    InstallFakeMailer(3);
    view->OnSendAsMail();
    EXPECT_NE(messages.find("exit status 3"), std::string::npos) << messages;
    // No PDF: no mail.
    messages.clear();
    fs::remove(dir + "/mail.log");
    InstallFakeMailer(0);
    view->m_pdf.m_nWidth = 0;
    view->OnSendAsMail();
    EXPECT_NE(messages.find("nothing to save"), std::string::npos) << messages;
    EXPECT_FALSE(fs::exists(dir + "/mail.log"));
}
