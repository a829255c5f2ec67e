// The printer list and print jobs: the file printers always, the queues of a
// scheduler at CUPS_SERVER (a small IPP responder of the test, or nothing
// listening), and one job per printed document.
#include "platform/gdi/printers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "tests/platform/gdi/ippresponder.h"
#include "tests/platform/gdi/localcupsd.h"

namespace {

namespace fs = std::filesystem;

class PrintersTest : public ::testing::Test {
protected:
    void SetUp() override {
        char dir[] = "/tmp/mv-printers-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        tmp_ = dir;
        setenv("TMPDIR", tmp_.c_str(), 1);
        Point(tmp_ + "/nobody.sock");  // nothing listens there
    }
    void TearDown() override {
        responder.reset();
        unsetenv("CUPS_SERVER");
        unsetenv("TMPDIR");
        fs::remove_all(tmp_);
    }
    static void Point(const std::string& socket) { setenv("CUPS_SERVER", socket.c_str(), 1); }
    void Serve() {
        responder = std::make_unique<IppResponder>(
            std::vector<IppResponder::Queue>{
                {"office", "na_letter_8.5x11in", {635, 423, 635, 423}, IPP_ORIENT_PORTRAIT, 600, true},
                {"plotter", "iso_a3_297x420mm", {0, 0, 0, 0}, IPP_ORIENT_LANDSCAPE, 300, false}},
            "plotter");
        ASSERT_TRUE(responder->Ok());
        Point(responder->Socket());
    }
    // Prints one page with a box on the printer; the result of EndDoc.
    static int PrintPage(const PRINTERDEVICE& p, const char* output, bool abort = false) {
        HDC dc = CreatePrinterDeviceDC(p);
        if (!dc) return -100;
        DOCINFO di{sizeof(DOCINFO), "plan.tif", output, nullptr, 0};
        int r = StartDoc(dc, &di) == 1 && StartPage(dc) == 1 ? 1 : -101;
        Rectangle(dc, 100, 100, 1000, 800);
        EndPage(dc);
        if (abort) AbortDoc(dc);
        else r = r == 1 ? EndDoc(dc) : r;
        DeleteDC(dc);
        return r;
    }
    bool TmpEmpty() const { return fs::is_empty(tmp_); }
    static std::string Run(const std::string& cmd) {
        std::string out;
        if (FILE* f = popen(cmd.c_str(), "r")) {
            char buf[512];
            while (fgets(buf, sizeof buf, f)) out += buf;
            pclose(f);
        }
        return out;
    }

    std::string tmp_;
    std::unique_ptr<IppResponder> responder;
};

TEST_F(PrintersTest, WithoutASchedulerTheFilePrintersAreListedAndTheDefault) {
    const std::vector<PRINTERDEVICE> list = EnumPrinterDevices();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].name, kPdfFilePrinter);
    EXPECT_EQ(list[1].name, kPsFilePrinter);
    for (const PRINTERDEVICE& p : list) EXPECT_EQ(p.port, kFilePort);
    EXPECT_EQ(list[1].target, PrintTarget::PostScript);
    EXPECT_EQ(GetDefaultPrinterDevice().name, kPdfFilePrinter);
    // The file printer writes the file StartDoc names.
    const std::string pdf = tmp_ + "/out.pdf";
    EXPECT_EQ(PrintPage(list[0], pdf.c_str()), 1);
    EXPECT_NE(Run("pdfinfo '" + pdf + "'").find("595.276 x 841.89 pts (A4)"), std::string::npos);
}

TEST_F(PrintersTest, TheSchedulersQueuesAndDefaultAreListedWithTheirMedia) {
    Serve();
    const std::vector<PRINTERDEVICE> list = EnumPrinterDevices();
    ASSERT_EQ(list.size(), 4u);
    const PRINTERDEVICE& office = list[2];
    EXPECT_EQ(office.name, "office");
    EXPECT_EQ(office.port, kQueuePort);
    EXPECT_EQ(office.paperWidth, 21590);
    EXPECT_EQ(office.paperHeight, 27940);
    EXPECT_EQ(office.margins.left, 635);
    EXPECT_EQ(office.margins.top, 423);
    EXPECT_EQ(office.orientation, 1);
    EXPECT_EQ(office.dpi, 600);
    EXPECT_EQ(office.target, PrintTarget::Pdf);
    const PRINTERDEVICE& plotter = list[3];
    EXPECT_EQ(plotter.paperWidth, 29700);
    EXPECT_EQ(plotter.orientation, 2);
    EXPECT_EQ(plotter.target, PrintTarget::PostScript);  // it takes no PDF
    for (const PRINTERDEVICE& p : list)
        for (const std::string& s : {p.name, p.port, p.paper}) EXPECT_EQ(s.find("secret"), std::string::npos);
    EXPECT_EQ(GetDefaultPrinterDevice().name, "plotter");
    // Landscape turns the sheet: the DC's page is wider than high.
    HDC dc = CreatePrinterDeviceDC(plotter);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(GetDeviceCaps(dc, HORZSIZE), 420);
    EXPECT_EQ(GetDeviceCaps(dc, VERTSIZE), 297);
    DeleteDC(dc);
}

TEST_F(PrintersTest, APageArrivesAsOneJobAndNothingStaysBehind) {
    Serve();
    PRINTERDEVICE office, plotter;
    ASSERT_TRUE(FindPrinterDevice("office", &office));
    ASSERT_TRUE(FindPrinterDevice("plotter", &plotter));
    ASSERT_EQ(PrintPage(office, nullptr), 1);
    EXPECT_TRUE(TmpEmpty());
    ASSERT_EQ(PrintPage(plotter, nullptr), 1);
    const std::vector<IppResponder::Job> jobs = responder->Jobs();
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(jobs[0].queue, "office");
    EXPECT_EQ(jobs[0].name, "plan.tif");
    EXPECT_EQ(jobs[0].format, "application/pdf");
    EXPECT_FALSE(jobs[0].user.empty());
    EXPECT_TRUE(jobs[0].sent);
    // Each job names the paper its pages were laid out on.
    EXPECT_EQ(jobs[0].media, "na_letter_8.5x11in");
    EXPECT_EQ(jobs[1].media, "iso_a3_297x420mm");
    const std::string pdf = tmp_ + "/../" + fs::path(tmp_).filename().string() + "-job.pdf";
    {
        std::ofstream(pdf, std::ios::binary) << jobs[0].data;
    }
    const std::string info = Run("pdfinfo '" + pdf + "'");
    std::remove(pdf.c_str());
    EXPECT_NE(info.find("612 x 792 pts (letter)"), std::string::npos) << info;
    EXPECT_EQ(jobs[1].format, "application/postscript");
    EXPECT_EQ(jobs[1].data.substr(0, 4), "%!PS");
    EXPECT_TRUE(TmpEmpty());
    EXPECT_EQ(GetPrintErrorText(), "");
}

TEST_F(PrintersTest, ARefusedJobFailsWithTheSchedulersTextAndAbortSendsNothing) {
    Serve();
    PRINTERDEVICE office;
    ASSERT_TRUE(FindPrinterDevice("office", &office));
    responder->refuse = true;
    EXPECT_LE(PrintPage(office, nullptr), 0);
    EXPECT_EQ(GetPrintErrorText(), IppResponder::kRefusal);
    EXPECT_TRUE(TmpEmpty());
    responder->refuse = false;
    // A DC that never starts a document (the print dialog's page count) spools nothing.
    DeleteDC(CreatePrinterDeviceDC(office));
    EXPECT_TRUE(TmpEmpty());
    EXPECT_EQ(PrintPage(office, nullptr, true), 1);
    EXPECT_TRUE(responder->Jobs().empty());
    EXPECT_TRUE(TmpEmpty());
    // The scheduler gone: the job fails, nothing stays behind.
    responder.reset();
    EXPECT_LE(PrintPage(office, nullptr), 0);
    EXPECT_FALSE(GetPrintErrorText().empty());
    EXPECT_TRUE(TmpEmpty());
}

TEST_F(PrintersTest, PapersAreTheQueuesSupportedMediaAndTheFilePrintersTable) {
    responder = std::make_unique<IppResponder>(
        std::vector<IppResponder::Queue>{
            {"office", "na_letter_8.5x11in", {0, 0, 0, 0}, IPP_ORIENT_PORTRAIT, 600, true,
             {"na_letter_8.5x11in", "custom_min_3x5in", "iso_a4_210x297mm", "custom_max_17x24in",
              "iso_a0_841x1189mm", "custom_16x20in_16x20in", "iso_a4_210x297mm"}},
            {"plotter", "iso_a3_297x420mm", {0, 0, 0, 0}, IPP_ORIENT_PORTRAIT, 300, false, {"iso_a0_841x1189mm"}}},
        "office");
    ASSERT_TRUE(responder->Ok());
    Point(responder->Socket());
    PRINTERDEVICE office, plotter;
    ASSERT_TRUE(FindPrinterDevice("office", &office));
    ASSERT_TRUE(FindPrinterDevice("plotter", &plotter));
    struct Row {
        std::string name, label;
        int width, height;
    };
    auto rows = [](const PRINTERDEVICE& p) {
        std::vector<Row> out;
        for (const PRINTERPAPER& q : p.papers) out.push_back({q.name, q.label, q.width, q.height});
        return out;
    };
    auto same = [](const std::vector<Row>& a, const std::vector<Row>& b) {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const Row& x, const Row& y) {
                   return x.name == y.name && x.label == y.label && x.width == y.width && x.height == y.height;
               });
    };
    // The range ends and the repeated A4 go; a custom size is named by its size.
    EXPECT_TRUE(same(rows(office), {{"na_letter_8.5x11in", "Letter  (8.5 x 11 in)", 21590, 27940},
                                    {"iso_a4_210x297mm", "A4  (210 x 297 mm)", 21000, 29700},
                                    {"iso_a0_841x1189mm", "A0  (841 x 1189 mm)", 84100, 118900},
                                    {"custom_16x20in_16x20in", "16 x 20 in", 40640, 50800}}));
    // A default the queue does not list comes first.
    EXPECT_TRUE(same(rows(plotter), {{"iso_a3_297x420mm", "A3  (297 x 420 mm)", 29700, 42000},
                                     {"iso_a0_841x1189mm", "A0  (841 x 1189 mm)", 84100, 118900}}));

    // The file printers: A4 until the program gives its table, then the
    // table's rows in its order, each with a media name of its own.
    EXPECT_TRUE(same(rows(EnumPrinterDevices()[0]), {{"iso_a4_210x297mm", "A4  (210 x 297 mm)", 21000, 29700}}));
    SetFilePrinterPapers({{"", "A4  (210 x 297 mm)", 29700, 21000}, {"", "A4S  (297 x 210 mm)", 21000, 29700}});
    for (const PRINTERDEVICE& p : EnumPrinterDevices()) {
        if (p.port != kFilePort) continue;
        EXPECT_TRUE(same(rows(p), {{"custom_297x210mm_297x210mm", "A4  (210 x 297 mm)", 29700, 21000},
                                   {"iso_a4_210x297mm", "A4S  (297 x 210 mm)", 21000, 29700}}))
                << p.name;
        EXPECT_EQ(p.paper, "iso_a4_210x297mm");
    }
    SetFilePrinterPapers({});
}

// The same through a real scheduler: a cups-pdf queue of the test's own cupsd.
TEST_F(PrintersTest, ACupsPdfQueueOffersItsLargeSheetsAndItsDefault) {
    LocalCupsd cups("morvalen-pdf");
    if (!cups.Ok()) GTEST_SKIP() << cups.Reason();
    Point(cups.Socket());
    PRINTERDEVICE q;
    ASSERT_TRUE(FindPrinterDevice("morvalen-pdf", &q));
    EXPECT_EQ(GetDefaultPrinterDevice().name, "morvalen-pdf");
    EXPECT_EQ(q.paper, "iso_a4_210x297mm");
    EXPECT_NEAR(q.paperWidth, 21000, 20);  // its driver gives A4 in whole points
    std::vector<std::string> labels;
    for (const PRINTERPAPER& p : q.papers) labels.push_back(p.label);
    for (const char* want : {"A4  (210 x 297 mm)", "A3  (297 x 420 mm)", "A2  (420 x 594 mm)", "A1  (594 x 841 mm)",
                             "A0  (841 x 1189 mm)", "Letter  (8.5 x 11 in)"})
        EXPECT_NE(std::find(labels.begin(), labels.end(), want), labels.end()) << want;
    for (const PRINTERPAPER& p : q.papers) {
        EXPECT_EQ(p.name.find("custom_min"), std::string::npos);
        EXPECT_EQ(p.name.find("custom_max"), std::string::npos);
        EXPECT_GT(p.width, 0) << p.name;
    }
}

}  // namespace
