// The print commands on a real print DC: a PDF file printer (read back with
// pdfinfo, pdftoppm and pdftotext) and a queue of a small IPP responder; the
// print dialog answered by a double; print all into one raster set.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "afxprint.h"
#include "platform/gdi/crgn.h"
#include "platform/gdi/printers.h"
#include "tests/platform/gdi/ippresponder.h"
#include "tests/view/outputfixture.h"
#include "tests/view/viewtest.h"
#include "view/printtiles.h"
#include "view/viewdialogs.h"
#include "vector/entline.h"

namespace fs = std::filesystem;

namespace {

// Paper and entity coordinates here are in ten-thousandths of a millimetre, so the 210 mm side of
// A4 is 2100000.
constexpr int kMm = 10000;

// Row 3 of the paper table stands for A4 landscape; stored settings are kept.
struct PrintHost : CTestViewHost {
    // A row other than 3 returns FALSE and leaves size untouched. The raster test below picks this
    // row with m_nRasterSize = 3.
    BOOL GetPaperSize(int index, CSize& size) override {
        if (index != 3) return FALSE;
        size = CSize(297 * kMm, 210 * kMm);
        return TRUE;
    }
    // The three overloads put their values as text into one map, so a test compares strings: the
    // int 0 is kept as "0", while a double goes through std::to_string and gets six decimals.
    void StoreSetting(LPCTSTR key, int value) override { stored[key] = std::to_string(value); }
    void StoreSetting(LPCTSTR key, const CString& value) override { stored[key] = value.GetString(); }
    void StoreSetting(LPCTSTR key, double value) override { stored[key] = std::to_string(value); }
    // Sums the steps, so a balanced print brings gate back to 0, whether it succeeds, fails or is
    // cancelled.
    void ChangePrintingGate(int step) override { gate += step; }
    std::map<std::string, std::string> stored;
    int gate = 0;
};

// The print dialog answered by a function of the test.
struct DialogDouble : IViewDialogs {
    // Left empty, it makes the dialog answer Cancel.
    std::function<int(CQentXPView*, CPrintDialogValues&)> print;
    std::vector<CPrintDialogValues> offered;
    int RunPrint(CQentXPView* view, CPrintDialogValues& values) override {
        // The copy is taken before the test's function edits the values, so offered holds what the
        // view proposed, not what was chosen.
        offered.push_back(values);
        return print ? print(view, values) : IDCANCEL;
    }
};

// Width and height are in points, 72 to the inch, as pdfinfo prints them.
struct PdfInfo {
    int pages = 0;
    double w = 0, h = 0;
};
// A missing or unreadable PDF gives no matching text, so the result keeps its zeros and the
// caller's page count check fails.
PdfInfo ReadPdfInfo(const std::string& pdf) {
    PdfInfo out;
    const std::string info = Shell("pdfinfo '" + pdf + "' 2>/dev/null");
    const size_t pc = info.find("Pages:"), at = info.find("Page size:");
    if (pc != std::string::npos) out.pages = std::atoi(info.c_str() + pc + 6);
    // A blank in the sscanf format matches a run of spaces of any length, so the column padding of
    // pdfinfo does no harm.
    if (at != std::string::npos) std::sscanf(info.c_str() + at, "Page size: %lf x %lf", &out.w, &out.h);
    return out;
}

// The first and last dark column of the middle row of a page rendered grey
// (binary PGM from pdftoppm); -1 when none.
struct DarkSpan {
    int first = -1, last = -1, width = 0;
};
// If the file can't be read, w and h stay 0, no column is looked at and both ends of the span stay
// -1.
DarkSpan DarkColumns(const std::string& pgm) {
    DarkSpan span;
    std::ifstream in(pgm, std::ios::binary);
    std::string magic;
    int w = 0, h = 0, max = 0;
    in >> magic >> w >> h >> max;
    // One whitespace byte stands between the header and the pixels. Left unread, it would shift
    // the whole picture by one pixel.
    in.get();
    std::string px(static_cast<size_t>(w) * h, '\0');
    in.read(px.data(), static_cast<std::streamsize>(px.size()));
    span.width = w;
    for (int x = 0; x < w; ++x)
        if (static_cast<unsigned char>(px[static_cast<size_t>(h / 2) * w + x]) < 128) {
            // The first dark column is set once, while last moves on with each further one, so
            // light gaps between them don't show in the span.
            if (span.first < 0) span.first = x;
            span.last = x;
        }
    return span;
}

// An application that records the files it is asked to open.
struct RecordingApp : CWinApp {
    using CWinApp::CWinApp;
    // The null return means no document is opened; only the path is noted.
    CDocument* OpenDocumentFile(LPCTSTR path) override {
        opened.push_back(path);
        return nullptr;
    }
    std::vector<std::string> opened;
};

} // namespace

// Prints go to the PDF file printer in landscape unless a test sets another. The file dialog is
// answered from output, so a test steers it by that string: a path accepts, an empty one cancels.
class PrintCommandTest : public OutputTest {
protected:
    void SetUp() override {
        OutputTest::SetUp();
        // No scheduler of the machine is asked: nothing listens there.
        setenv("CUPS_SERVER", (dir + "/nobody.sock").c_str(), 1);
        // A printer chosen by an earlier test in the same process must not carry over into this
        // one.
        AfxResetAppPrinter();
        UsePdfPrinter(2);
        AfxSetCommonDialogHook([this](CCommonDialog* d) -> INT_PTR {
            auto* f = dynamic_cast<CFileDialog*>(d);
            if (!f || output.empty()) return IDCANCEL;
            // The proposed name has to be read before the answer replaces the selection, so that a
            // test can check it.
            offeredName = f->m_strFileName.GetString();
            f->m_selected = {output.c_str()};
            return IDOK;
        });
    }
    void TearDown() override {
        AfxResetAppPrinter();
        // The variable belongs to the whole process, so it is removed again, also when a test has
        // pointed it to its own responder.
        unsetenv("CUPS_SERVER");
        OutputTest::TearDown();
    }
    // Returns void because ASSERT_TRUE needs that. A failed assertion leaves this function but
    // doesn't stop its caller.
    static void UsePdfPrinter(int orientation) {
        PRINTERDEVICE p;
        ASSERT_TRUE(FindPrinterDevice(kPdfFilePrinter, &p));
        p.orientation = orientation;
        AfxSetAppPrinter(p);
    }
    // A 600 x 150 mm drawing at 50 dpi, black all over, at 1:1 with no head.
    CQentXPView* OpenDrawing() {
        // 1181 pixels at 50 dpi are 1181 / 50 x 25.4 = 599.9 mm, and 295 pixels are 149.9 mm.
        CQentXPView* view = Open(1181, 295, 50);
        CRgn all;
        all.CreateRectRgn(0, 0, 1181, 295);
        doc.m_pRaster->FillRegion(&all, RGB(0, 0, 0));
        doc.SetTitle("plan.tif");
        view->RedrawNow();
        view->m_print = CPrintSettings();
        // Fitting would shrink the drawing to one sheet, so it is off to let the scale count.
        view->m_print.m_bFit = 0;
        // Arms the file dialog. A test that wants it cancelled must clear output after this call.
        output = dir + "/out.pdf";
        return view;
    }
    std::string PdfText() { return Shell("pdftotext -layout '" + output + "' - 2>/dev/null"); }

    PrintHost host;
    // Members are destroyed in reverse order, so each scope goes before the object it points to.
    // Keep host and dialogs declared ahead of their scopes.
    ScopedViewHost hostScope{&host};
    DialogDouble dialogs;
    ScopedViewDialogs dialogsScope{&dialogs};
    std::string output, offeredName;
};

// With 5 mm margins a sheet prints 287 mm across. 600 / 287 is just over 2, hence three sheets,
// which offer 3 x 287 = 861 mm.
TEST_F(PrintCommandTest, SixHundredMillimetresAtOneToOneOnA4LandscapeAreThreeCentredSheets) {
    CQentXPView* view = OpenDrawing();
    const CRect visible = view->m_rcVisible;
    ASSERT_TRUE(view->PrintToPrinter()) << messages;
    EXPECT_EQ(offeredName, "plan");
    const PdfInfo info = ReadPdfInfo(output);
    EXPECT_EQ(info.pages, 3);
    // 297 / 25.4 x 72 = 841.89 points, and 210 mm give 595.28 in the same way.
    EXPECT_NEAR(info.w, 841.89, 0.5);
    EXPECT_NEAR(info.h, 595.28, 0.5);
    // At 20 dpi a pixel is 1.27 mm. Smoothing is off so that grey edge pixels don't blur the dark
    // threshold.
    ASSERT_EQ(std::system(("pdftoppm -r 20 -gray -aa no '" + output + "' '" + dir + "/sheet'").c_str()), 0);
    const DarkSpan first = DarkColumns(dir + "/sheet-1.pgm"), middle = DarkColumns(dir + "/sheet-2.pgm"),
                   last = DarkColumns(dir + "/sheet-3.pgm");
    // 861 mm of printable paper for 600 mm: 130.5 mm left blank on each
    // outer side (plus the 5 mm margin), the middle sheet black across.
    const double blank = (5 + 130.5) / 25.4 * 20;
    // The blank is 135.5 / 25.4 x 20 = 106.7 pixels; the tolerance of 3 pixels is about 3.8 mm.
    EXPECT_NEAR(first.first, blank, 3);
    EXPECT_NEAR(last.width - 1 - last.last, blank, 3);
    EXPECT_LE(middle.first, 5 / 25.4 * 20 + 2);
    EXPECT_NEAR(first.last, first.width - 1 - 5 / 25.4 * 20, 3);
    // The view is as it was, and the printing gate open again.
    EXPECT_EQ(view->m_rcVisible, visible);
    EXPECT_EQ(host.gate, 0);
    EXPECT_NE(std::find(host.status.begin(), host.status.end(), "3 / 3"), host.status.end());
}

// A scale side of zero or below prints one sheet instead of failing. 1:5 turns 600 mm into 120 mm,
// which fits into 287 mm, while 1:1 needs three sheets.
TEST_F(PrintCommandTest, ScalesThatPrintOneSheet) {
    struct Case {
        const char* what;
        double s1, s2;
        BOOL fit;
        int pages;
    };
    const Case cases[] = {
        {"PWscale2 0", 1, 0, FALSE, 1},
        {"PWscale1 0", 0, 1, FALSE, 1},
        {"a side below 0", -1, 1, FALSE, 1},
        {"fit to page", 1, 1, TRUE, 1},
        {"1:5", 1, 5, FALSE, 1},
        {"1:1", 1, 1, FALSE, 3},
    };
    CQentXPView* view = OpenDrawing();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The scale as the print dialog gives it back.
        dialogs.print = [&](CQentXPView*, CPrintDialogValues& v) {
            v.settings.m_dScale1 = c.s1;
            v.settings.m_dScale2 = c.s2;
            v.settings.m_bFit = c.fit;
            return IDOK;
        };
        // The last case's PDF must go, or its page count would pass for this one if nothing were
        // printed.
        fs::remove(output);
        view->OnFilePrint();
        EXPECT_EQ(ReadPdfInfo(output).pages, c.pages) << messages;
    }
}

TEST_F(PrintCommandTest, ThePaperHeadThroughThePrintDialog) {
    CQentXPView* view = OpenDrawing();
    // The dialog function holds choose by reference, so assigning it anew changes what the next
    // print is answered with.
    std::function<void(CPrintSettings&)> choose;
    dialogs.print = [&](CQentXPView*, CPrintDialogValues& v) {
        // At 1:50 the 600 mm drawing takes 12 mm of paper, so one page carries both the drawing
        // and the head.
        v.settings.m_dScale1 = 1;
        v.settings.m_dScale2 = 50;
        v.settings.m_bPaperHead = 1;
        v.settings.m_nXPos = v.settings.m_nYPos = 10;
        choose(v.settings);
        return IDOK;
    };

    // The head switch alone: switched off, nothing of a head printed.
    choose = [](CPrintSettings&) {};
    view->OnFilePrint();
    EXPECT_EQ(view->m_print.m_bPaperHead, 0);
    EXPECT_EQ(host.stored["PWbPaperHead"], "0");
    EXPECT_EQ(ReadPdfInfo(output).pages, 1);
    std::string text = PdfText();
    // pdftotext ends a page with a form feed, so blanks, line ends and form feeds count as no
    // text.
    EXPECT_EQ(text.find_first_not_of(" \n\f"), std::string::npos) << text;

    // File name, scale and date.
    choose = [](CPrintSettings& s) { s.m_bFileName = s.m_bScale = s.m_bTime = 1; };
    fs::remove(output);
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char date[64];
    // %d pads the day to two digits, so the fifth is expected as "05".
    std::strftime(date, sizeof date, "%A, %d %B %Y", &local);
    view->OnFilePrint();
    EXPECT_EQ(view->m_print.m_bPaperHead, 1);
    text = PdfText();
    EXPECT_NE(text.find("plan.tif"), std::string::npos) << text;
    EXPECT_NE(text.find("Scale: 1 : 50"), std::string::npos) << text;
    EXPECT_NE(text.find(date), std::string::npos) << text;
    // The scale bar's label: 50 mm of paper show 2500 mm, in the default unit.
    EXPECT_NE(text.find("2500 mm"), std::string::npos) << text;
}

// In the cases what0 is the stored choice of what to print, and whatOffered is what the dialog
// should show for it: 0 is the whole document, 2 the selection. For pages, -1 means that all pages
// aren't offered.
TEST_F(PrintCommandTest, TheDialogsOffersAndACancelThatStillKeepsTheValues) {
    CQentXPView* view = OpenDrawing();
    dialogs.print = [](CQentXPView*, CPrintDialogValues& v) {
        v.settings.m_strText = "Changed";
        return IDCANCEL;
    };
    struct Case {
        const char* what;
        int pageCount;
        BOOL selection;
        int what0;
        int pages, whatOffered;
        BOOL selectedArea;
    };
    const Case cases[] = {
            {"one page never offers all pages", 1, FALSE, 0, -1, 0, FALSE},
            {"two pages offer the stored choice", 2, FALSE, 0, 1, 0, FALSE},
            {"a selection is offered with a raster selection", 1, TRUE, 2, -1, 2, TRUE},
            {"the selection without a selection falls back to the whole document", 1, FALSE, 2, -1, 0, FALSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        doc.m_nPageCount = c.pageCount;
        // The selection of the previous case is freed and cleared first, so a case without one
        // really starts with none.
        delete doc.m_pRasterSel;
        doc.m_pRasterSel = nullptr;
        if (c.selection) {
            doc.m_pRasterSel = new CRgn;
            doc.m_pRasterSel->CreateRectRgn(0, 0, 100, 100);
        }
        // Set again in each pass, because even a cancelled dialog writes its values back to the
        // view.
        view->m_print.m_nWhat = c.what0;
        view->m_print.m_bAllPages = 1;
        dialogs.offered.clear();
        view->OnFilePrint();
        ASSERT_EQ(dialogs.offered.size(), 1u);
        EXPECT_EQ(dialogs.offered[0].pages, c.pages);
        EXPECT_EQ(dialogs.offered[0].settings.m_nWhat, c.whatOffered);
        EXPECT_EQ(dialogs.offered[0].selectedArea, c.selectedArea);
        EXPECT_FALSE(dialogs.offered[0].allDocuments);
        // Cancelled: the values are kept by the view and the program; nothing printed.
        EXPECT_EQ(view->m_print.m_strText, "Changed");
        EXPECT_EQ(host.stored["PWstrText"], "Changed");
        EXPECT_FALSE(fs::exists(output));
    }
    delete doc.m_pRasterSel;
    doc.m_pRasterSel = nullptr;
    doc.m_nPageCount = 1;
}

TEST_F(PrintCommandTest, AQueueGetsThePdfAndItsMediaAndARefusalIsShown) {
    IppResponder responder({{"office", "iso_a4_210x297mm", {500, 500, 500, 500}, IPP_ORIENT_LANDSCAPE, 300, true}},
                           "office");
    ASSERT_TRUE(responder.Ok());
    // Must come before the printer lookup, which is to find the responder's queue instead of the
    // dead socket of SetUp.
    setenv("CUPS_SERVER", responder.Socket().c_str(), 1);
    PRINTERDEVICE office;
    ASSERT_TRUE(FindPrinterDevice("office", &office));
    AfxSetAppPrinter(office);
    CQentXPView* view = OpenDrawing();
    // With output empty the hook cancels a file dialog, so a successful print also shows that none
    // was needed.
    output.clear(); // a queue asks for no file
    ASSERT_TRUE(view->PrintToPrinter()) << messages;
    std::vector<IppResponder::Job> jobs = responder.Jobs();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].name, "plan.tif");
    EXPECT_EQ(jobs[0].format, "application/pdf");
    EXPECT_EQ(jobs[0].media, "iso_a4_210x297mm");
    const std::string pdf = dir + "/job.pdf";
    // The temporary stream is closed at the end of this statement, so the file is complete when
    // pdfinfo reads it.
    std::ofstream(pdf, std::ios::binary) << jobs[0].data;
    const PdfInfo info = ReadPdfInfo(pdf);
    EXPECT_EQ(info.pages, 3);
    EXPECT_NEAR(info.w, 841.89, 0.5);

    responder.refuse = true;
    messages.clear();
    EXPECT_FALSE(view->PrintToPrinter());
    EXPECT_NE(messages.find(IppResponder::kRefusal), std::string::npos) << messages;
    // Still the one job from before: the refused print added none.
    EXPECT_EQ(responder.Jobs().size(), 1u);
    EXPECT_EQ(host.gate, 0);
}

TEST_F(PrintCommandTest, EscapeStopsAndNothingIsLeft) {
    CQentXPView* view = OpenDrawing();
    // The high bit of the key state means that the key is down.
    AfxSetKeyStateHook([](int key) -> SHORT { return key == VK_ESCAPE ? SHORT(0x8000) : SHORT(0); });
    EXPECT_FALSE(view->PrintToPrinter());
    AfxSetKeyStateHook(nullptr);
    EXPECT_FALSE(fs::exists(output));
    // A stop by the user is no error, so no message appears.
    EXPECT_EQ(messages, "");
    // A file dialog cancelled prints nothing either.
    output.clear();
    EXPECT_FALSE(view->PrintToPrinter());
    EXPECT_EQ(host.gate, 0);
}

TEST_F(PrintCommandTest, PrintAllToRasterWritesOneSetAtTheLastDocument) {
    CQentXPView* view = OpenDrawing();
    RecordingApp app("Morvalen 7");
    auto* tpl =
            new CMultiDocTemplate(129, RUNTIME_CLASS(CQentXPDoc), RUNTIME_CLASS(CFrameWnd), RUNTIME_CLASS(CQentXPView));
    app.AddDocTemplate(tpl);
    tpl->AddDocument(&doc);
    // A second document of 300 x 150 mm in a window of its own.
    CQentXPDoc second;
    // The document lives on the stack, so the framework must not delete it when its window closes.
    second.m_bAutoDelete = FALSE;
    second.m_pVdb = new CQZVdb;
    // 591 pixels at 50 dpi are 300.2 mm, a little wider than the 297 mm sheet, so this document
    // takes two sheets.
    second.m_pRaster = new CRaster(50, 0, 591, 295, 0, 0);
    second.m_nKind = 2;
    auto* frame2 = new CFrameWnd;
    ASSERT_TRUE(frame2->Create(nullptr, "Second", WS_OVERLAPPEDWINDOW, CRect(0, 0, 900, 700)));
    CCreateContext ctx;
    ctx.m_pNewViewClass = RUNTIME_CLASS(CQentXPView);
    ctx.m_pCurrentDoc = &second;
    auto* view2 = dynamic_cast<CQentXPView*>(frame2->CreateView(&ctx));
    ASSERT_NE(view2, nullptr);
    view2->MoveWindow(0, 0, 800, 600, FALSE);
    view2->OnActivateView(TRUE, view2, nullptr);
    view2->m_bFirstPaint = 0;
    view2->RedrawNow();
    tpl->AddDocument(&second);

    const std::string target = dir + "/plan.tif";
    dialogs.print = [&](CQentXPView*, CPrintDialogValues& v) {
        v.settings.m_strRasterName = target.c_str();
        v.settings.m_nRasterSize = 3;
        v.settings.m_nRasterDpi = 50;
        v.settings.m_nRasterColor = 0;
        v.settings.m_nRasterFormat = -1;
        v.settings.m_bRasterMulti = 1;
        v.settings.m_bRasterOpen = 1;
        return IDOK;
    };
    // One dialog answers for both documents, and their sheets collect in the batch raster until
    // the last document saves them.
    view->OnFilePrintAll();
    ASSERT_EQ(dialogs.offered.size(), 1u);
    EXPECT_TRUE(dialogs.offered[0].allDocuments);
    EXPECT_EQ(dialogs.offered[0].settings.m_nWhat, 0);
    // All pages are offered here even for a document of one page, where a plain print offers -1.
    EXPECT_EQ(dialogs.offered[0].pages, 1);
    // 3 sheets of the first and 2 of the second, in one file; nothing else.
    EXPECT_EQ(Shell("tiffinfo '" + target + "' 2>/dev/null | grep -c 'TIFF Directory'"), "5\n") << messages;
    std::vector<std::string> files;
    // Listing the whole directory also catches numbered page files or leftovers beside the target.
    for (const auto& e : fs::directory_iterator(dir)) files.push_back(e.path().filename().string());
    EXPECT_EQ(files, std::vector<std::string>{"plan.tif"});
    EXPECT_EQ(view->m_print.m_pBatchRaster, nullptr);
    EXPECT_EQ(view2->m_print.m_pBatchRaster, nullptr);
    // The choices made in the first view's dialog reach the second view's settings too.
    EXPECT_EQ(view2->m_print.m_strRasterName, target.c_str());
    // Opened afterwards as the settings ask: the one file, once.
    EXPECT_EQ(app.opened, std::vector<std::string>{target});

    // The template holds plain pointers to documents it doesn't own, so both are taken out before
    // second goes out of scope.
    tpl->RemoveDocument(&second);
    tpl->RemoveDocument(&doc);
    // The window goes while second still exists, since its view refers to that document.
    frame2->DestroyWindow();
}

// The smaller ratio of paper to drawing limits. For 180 x 130 mm, 200 / 130 = 1.54 is below 287 /
// 180 = 1.59, so the height does; for 250 x 100 mm, 287 / 250 = 1.15 is below 2, so the width
// does.
TEST_F(PrintCommandTest, FittedToThePaperADrawingsEdgesAllHaveInkWhicheverSideLimits) {
    struct Case {
        const char* what;
        int width, height;   // mm, on 287 x 200 mm of printable A4 landscape
    } cases[] = {
        {"the height limits: the bottom edge on the last printable row", 180, 130},
        {"the width limits: the right edge on the last printable column", 250, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A document of vectors only: a closed polyline around its extent.
        CQentXPView* view = Open(10, 10, 300);
        delete doc.m_pRaster;
        doc.m_pRaster = new CRaster;
        doc.m_nKind = 1;
        CQZVdb* vdb = doc.m_pVdb;
        vdb->BeginPolyline(1, -2, 0, static_cast<COLORREF>(-1), 0xFFFF, 0, static_cast<COLORREF>(-1), 0, 0);
        const CPoint corner[4] = {{0, 0}, {c.width, 0}, {c.width, c.height}, {0, c.height}};
        // The modulo joins the last corner to the first, which closes the outline.
        for (int i = 0; i < 4; ++i) {
            const CPoint a = corner[i], z = corner[(i + 1) % 4];
            vdb->AddEntity(new CEntityLine(a.x * kMm, a.y * kMm, z.x * kMm, z.y * kMm, static_cast<COLORREF>(-1), 0, 0),
                           nullptr);
        }
        vdb->EndPolyline();
        doc.SetTitle("edges");
        view->RedrawNow();
        view->m_print = CPrintSettings();
        view->m_print.m_bFit = 1;
        output = dir + "/edges.pdf";
        ASSERT_TRUE(view->PrintToPrinter()) << messages;
        // Smoothing is off for vectors too, so a thin edge line is either ink or paper and can't
        // fade below the threshold.
        ASSERT_EQ(std::system(("pdftoppm -r 300 -gray -aa no -aaVector no '" + output + "' '" + dir + "/edges'").c_str()),
                  0);
        std::ifstream in(dir + "/edges-1.pgm", std::ios::binary);
        std::string magic;
        int w = 0, h = 0, max = 0;
        in >> magic >> w >> h >> max;
        in.get();
        std::string px(static_cast<size_t>(w) * h, '\0');
        in.read(px.data(), static_cast<std::streamsize>(px.size()));
        // Stops on a missing page before dark indexes into an empty buffer.
        ASSERT_GT(w, 0);
        auto dark = [&](int x, int y) { return static_cast<unsigned char>(px[static_cast<size_t>(y) * w + x]) < 128; };
        // Ink where the four edges cross the middle lines of the sheet.
        std::vector<int> rows, columns;   // where each run of ink starts
        // A run is counted where it starts, so an edge several pixels thick counts once. The test
        // for y == 0 keeps the look at the row above inside the picture. An edge cut off at the
        // margin would leave one run instead of two.
        for (int y = 0; y < h; ++y)
            if (dark(w / 2, y) && (y == 0 || !dark(w / 2, y - 1))) rows.push_back(y);
        for (int x = 0; x < w; ++x)
            if (dark(x, h / 2) && (x == 0 || !dark(x - 1, h / 2))) columns.push_back(x);
        EXPECT_EQ(rows.size(), 2u) << "the top and the bottom edge";
        EXPECT_EQ(columns.size(), 2u) << "the left and the right edge";
        // Each pass opens a window of its own, so this one is closed first, and the pointer is
        // cleared because it no longer refers to a live frame.
        frame->DestroyWindow();
        frame = nullptr;
    }
}
