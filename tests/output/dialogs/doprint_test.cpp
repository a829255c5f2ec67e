// The print dialog over a view double: opening, enabling rules, the page
// count, the destination switch, the printer line and print setup, the pen
// widths of open DWG drawings and the watermark's controls.
#include "output/dialogs/doprint.h"

#include <cstdlib>
#include <memory>

#include "afxprint.h"
#include "cadexchange/tdwg.h"
#include "output/dialogs/paperformat.h"
#include "output/dialogs/pensize.h"
#include "output/dialogs/printtoraster.h"
#include "output/dialogs/watermarkdlg.h"
#include "raster/dialogs/papersize.h"
#include "tests/platform/gdi/localcupsd.h"
#include "tests/vectorize/dialogs/vdialogstest.h"

namespace {

using D = CDoPrint;

// The answers come from public fields, so a test changes what the dialog sees by assigning them
// before it opens. The view holds bare pointers to the drawings and owns none of them; updated
// lists the drawings whose views were refreshed, in call order.
class CViewDouble : public IPrintTarget {
public:
    int GetDocumentKind() override { return kind; }
    CString GetDocumentPath() override { return path; }
    CRect GetPrintArea(int what, BOOL withPenWidths) override {
        lastWhat = what;
        return area;
    }
    void ReleaseSelectedArea() override { ++released; }
    CTDwg* GetDwg() override { return own; }
    std::vector<CTDwg*> GetOtherDwgs() override { return others; }
    void UpdateViewsOf(CTDwg* dwg) override { updated.push_back(dwg); }

    int kind = 1;
    CString path = "/x/plan.tif";
    CRect area{0, 0, 5000000, 3000000};  // 500 x 300 mm
    int lastWhat = -1, released = 0;
    CTDwg* own = nullptr;
    std::vector<CTDwg*> others, updated;
};

class DoPrintTest : public VDialogsTest {
protected:
    // The base is set up first and torn down last. The scheduler address is set before the printer
    // is reset, because a lookup made after the reset must no longer find a real queue.
    void SetUp() override {
        VDialogsTest::SetUp();
        // No scheduler: the application's printer is the PDF file printer
        // (A4 portrait, 5 mm margins: 200 x 287 mm printable).
        setenv("CUPS_SERVER", "/nonexistent/morvalen-test.sock", 1);
        AfxResetAppPrinter();
    }
    void TearDown() override {
        AfxResetAppPrinter();
        unsetenv("CUPS_SERVER");
        VDialogsTest::TearDown();
    }
    // The item is used without a null check, so the id must belong to the open dialog.
    static BOOL Enabled(CWnd* d, int id) { return d->GetDlgItem(id)->IsWindowEnabled(); }
    static BOOL Visible(CWnd* d, int id) { return d->GetDlgItem(id)->IsWindowVisible(); }
    static BOOL Checked(CWnd* d, int id) { return d->IsDlgButtonChecked(id) == BST_CHECKED; }
    CViewDouble view;
};

// A count is columns times rows, each rounded up. 500 x 300 mm on 200 x 287 mm gives 3 * 2 = 6,
// and at 1 : 2 the drawing is 250 x 150 mm, so 2 * 1 = 2. A 420 x 297 mm drawing needs 3 * 2 = 6
// printable areas but only 2 * 1 = 2 physical pages of 210 x 297 mm. Cases without a usable scale,
// printer or area show 1.
TEST_F(DoPrintTest, ThePageCountFollowsScaleSheetAndMargins) {
    PRINTERDEVICE none;
    none.name = "broken";
    none.port = kFilePort;
    none.paperWidth = 0;  // no DC can be made
    struct Case {
        const char* what;
        int fit;
        double s1, s2;
        CRect area;
        int noMargins;
        bool printer;
        const char* want;
    } cases[] = {
        {"500 x 300 mm at 1 : 1", 0, 1, 1, CRect(0, 0, 5000000, 3000000), 0, true, "6"},
        {"fit to paper", 1, 1, 1, CRect(0, 0, 5000000, 3000000), 0, true, "1"},
        {"1 : 0", 0, 1, 0, CRect(0, 0, 5000000, 3000000), 0, true, "1"},
        {"-1 : 1", 0, -1, 1, CRect(0, 0, 5000000, 3000000), 0, true, "1"},
        {"no printer", 0, 1, 1, CRect(0, 0, 5000000, 3000000), 0, false, "1"},
        {"420 x 297 mm in the printable area", 0, 1, 1, CRect(0, 0, 4200000, 2970000), 0, true, "6"},
        {"420 x 297 mm on the physical page", 0, 1, 1, CRect(0, 0, 4200000, 2970000), 1, true, "2"},
        {"1 : 2 halves the drawing", 0, 1, 2, CRect(0, 0, 5000000, 3000000), 0, true, "2"},
        {"an empty area", 0, 1, 1, CRect(0, 0, 0, 0), 0, true, "1"},
        {"a huge area in 64 bits", 0, 1000, 1, CRect(-2000000000, -2000000000, 2000000000, 2000000000), 0, true,
         "1"},
    };
    for (const Case& c : cases) {
        // The printer is shared by the whole application, so each case sets its own; otherwise the
        // broken one would carry over into the cases after it.
        if (c.printer) AfxResetAppPrinter();
        else AfxSetAppPrinter(none);
        view.area = c.area;
        CDoPrint dlg(TRUE, &view);
        dlg.m_settings.m_bFit = c.fit;
        dlg.m_settings.m_dScale1 = c.s1;
        dlg.m_settings.m_dScale2 = c.s2;
        dlg.m_settings.m_bNoMargins = c.noMargins;
        CString shown;
        DriveModal({[&](CWnd* d) {
            // The text is copied out while the dialog is open, since the control can no longer be
            // asked after DoModal.
            shown = TextOf(d, D::IDC_PAGE_COUNT);
            Click(d, IDCANCEL);
        }});
        dlg.DoModal();
        EXPECT_EQ(shown, c.want) << c.what;
    }
    // 2^31 sheets and more show "1", not a wrapped count.
    EXPECT_EQ(D::CountSheets(CRect(-2000000000, -2000000000, 2000000000, 2000000000), 1000, 1, 1, 1), 1);
    EXPECT_EQ(D::CountSheets(CRect(0, 0, 5000000, 3000000), 1, 1, 200, 287), 6);
}

// The table shows the behaviour value winning over the stored choice: 1, 3 and 7 open checked
// although 0 is stored. Values 1 and 3 lock the check box, and 1 locks the properties button too.
// With 0 the stored choice decides and both controls stay usable.
TEST_F(DoPrintTest, OpeningRulesForPagesAreaColourAndWatermark) {
    struct Case {
        int behaviour, stored;
        bool checked, check, props;
    } marks[] = {{1, 0, true, false, false}, {7, 0, true, true, true}, {0, 0, false, true, true},
                 {0, 1, true, true, true}, {3, 0, true, false, true}};
    for (const Case& c : marks) {
        CDoPrint dlg(TRUE, &view);
        dlg.m_nWatermarkBehavior = c.behaviour;
        dlg.m_settings.m_bWaterMark = c.stored;
        DriveModal({[&](CWnd* d) {
            EXPECT_EQ(Checked(d, D::IDC_WATERMARK), c.checked) << c.behaviour;
            EXPECT_EQ(Enabled(d, D::IDC_WATERMARK), c.check) << c.behaviour;
            EXPECT_EQ(Enabled(d, D::IDC_WATERMARK_PROPS), c.props) << c.behaviour;
            Click(d, IDCANCEL);
        }});
        dlg.DoModal();
    }
    // One page: "All" disabled, "Current" chosen, the stored choice left alone.
    {
        CDoPrint dlg(TRUE, &view);
        // With -1 the dialog has to show "Current" while m_bAllPages keeps its 1. Writing the
        // shown state back on OK would lose the user's choice for the next document with several
        // pages.
        dlg.m_nPages = -1;
        dlg.m_settings.m_bAllPages = 1;
        DriveModal({[&](CWnd* d) {
            EXPECT_FALSE(Enabled(d, D::IDC_ALL));
            EXPECT_TRUE(Checked(d, D::IDC_CURRENT));
            Click(d, IDOK);
        }});
        EXPECT_EQ(dlg.DoModal(), IDOK);
        EXPECT_EQ(dlg.m_settings.m_bAllPages, 1);
    }
    // "All" forces the entire document even over a stored selected area.
    {
        CDoPrint dlg(TRUE, &view);
        // Unlike -1 above, the value 1 leaves "All" open to choice, and the area controls depend
        // on it: they are enabled only once "Current" is chosen.
        dlg.m_nPages = 1;
        dlg.m_bSelectedArea = TRUE;
        dlg.m_settings.m_nWhat = 2;
        DriveModal({[&](CWnd* d) {
            EXPECT_TRUE(Checked(d, D::IDC_ENTIRE));
            EXPECT_FALSE(Enabled(d, D::IDC_DISPLAYED));
            EXPECT_FALSE(Enabled(d, D::IDC_SELECTED));
            Click(d, D::IDC_CURRENT);
            EXPECT_TRUE(Enabled(d, D::IDC_DISPLAYED));
            EXPECT_TRUE(Enabled(d, D::IDC_SELECTED));
            // "Selected" is chosen first so that the following click on "All" has something to
            // override. The result must be m_nWhat 0, neither the stored nor the clicked 2.
            Click(d, D::IDC_SELECTED);
            Click(d, D::IDC_ALL);
            EXPECT_TRUE(Checked(d, D::IDC_ENTIRE));
            Click(d, IDOK);
        }});
        EXPECT_EQ(dlg.DoModal(), IDOK);
        EXPECT_EQ(dlg.m_settings.m_nWhat, 0);
        EXPECT_EQ(dlg.m_settings.m_bAllPages, 1);
    }
    // A raster document: "Color" forced, the pen controls disabled.
    view.kind = 2;
    CDoPrint dlg(TRUE, &view);
    // Black and white pens are stored on purpose: OK has to bring back 0, which shows that the
    // forced "Color" reaches the settings and not just the button.
    dlg.m_settings.m_bPenBW = 1;
    dlg.m_settings.m_bUsePenwidth = 1;
    DriveModal({[&](CWnd* d) {
        EXPECT_TRUE(Checked(d, D::IDC_COLOR));
        for (int id : {D::IDC_BW, D::IDC_COLOR, D::IDC_USE_PENWIDTH, D::IDC_PEN_WIDTH})
            EXPECT_FALSE(Enabled(d, id)) << id;
        Click(d, IDOK);
    }});
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.m_settings.m_bPenBW, 0);
}

// A refused OK leaves the dialog open, and the next step handed to DriveModal then runs on that
// same dialog. This is how each second step below gets to correct the value.
TEST_F(DoPrintTest, PaperHeadControlsFollowTheirChecksAndBadValuesKeepTheDialogOpen) {
    CDoPrint dlg(TRUE, &view);
    DriveModal({[&](CWnd* d) {
                    for (int id : {D::IDC_SCALE_INFO, D::IDC_FILE_NAME, D::IDC_TIME, D::IDC_USER_TEXT, D::IDC_XPOS,
                                   D::IDC_TEXT})
                        EXPECT_FALSE(Enabled(d, id)) << id;
                    EXPECT_FALSE(Enabled(d, D::IDC_SCALE1));
                    Click(d, D::IDC_PAPER_HEAD);
                    EXPECT_TRUE(Enabled(d, D::IDC_XPOS));
                    // The text field needs two checks, the paper head and the user text; with the
                    // first alone it stays disabled.
                    EXPECT_FALSE(Enabled(d, D::IDC_TEXT));
                    Click(d, D::IDC_USER_TEXT);
                    EXPECT_TRUE(Enabled(d, D::IDC_TEXT));
                    Click(d, D::IDC_SCALE);
                    EXPECT_TRUE(Enabled(d, D::IDC_SCALE1));
                    // 2000 is the largest position accepted, so 2001 brings up one message box and
                    // 2000 in the next step passes.
                    TypeAndLeave(d, D::IDC_XPOS, "2001");
                    Click(d, IDOK);
                },
                [&](CWnd* d) {
                    EXPECT_TRUE(d->IsWindowVisible());
                    TypeAndLeave(d, D::IDC_XPOS, "2000");
                    Click(d, D::kPreview);  // exchanges, then ends with 1132
                }});
    EXPECT_EQ(dlg.DoModal(), D::kPreview);
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(dlg.m_settings.m_nXPos, 2000);
    EXPECT_EQ(dlg.m_settings.m_bFit, 0);
    EXPECT_EQ(dlg.m_settings.m_bPaperHead, 1);
    // The box list is shared by both dialogs of this test, so it is emptied for the second count
    // to start from zero.
    boxes.clear();
    // A stored text of 101 characters is refused on OK; typing stops at 100.
    CDoPrint text(TRUE, &view);
    text.m_settings.m_bPaperHead = text.m_settings.m_bText = 1;
    // Assigning the setting directly goes round the limit of the edit field, which is the way to
    // get 101 characters in front of the check made on OK.
    text.m_settings.m_strText = CString(std::string(101, 'a'));
    DriveModal({[&](CWnd* d) { Click(d, IDOK); },
                [&](CWnd* d) {
                    EXPECT_TRUE(d->IsWindowVisible());
                    TypeAndLeave(d, D::IDC_TEXT, std::string(101, 'b').c_str());
                    EXPECT_EQ(TextOf(d, D::IDC_TEXT).GetLength(), 100);
                    Click(d, IDOK);
                }});
    EXPECT_EQ(text.DoModal(), IDOK);
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(text.m_settings.m_strText.GetLength(), 100);
}

// The settings are read through dlg while it is still open, because the switch to raster fills
// them at once and not only on OK.
TEST_F(DoPrintTest, ToRasterMakesTheFileNameAndFirstSettingsAndBackEmptiesIt) {
    CDoPrint dlg(TRUE, &view);
    CString line, desc, printerLine;
    DriveModal({[&](CWnd* d) {
        printerLine = TextOf(d, D::IDC_PRINTER_LINE);
        EXPECT_TRUE(Visible(d, D::IDC_PORTRAIT));
        EXPECT_FALSE(Visible(d, D::IDC_LANDSCAPE));
        EXPECT_FALSE(Visible(d, D::IDC_RASTER_DESC));
        Click(d, D::IDC_TO_RASTER);
        line = TextOf(d, D::IDC_PRINTER_LINE);
        desc = TextOf(d, D::IDC_RASTER_DESC);
        EXPECT_TRUE(Visible(d, D::IDC_RASTER_DESC));
        EXPECT_FALSE(Visible(d, D::IDC_PORTRAIT));
        EXPECT_EQ(dlg.m_settings.m_nRasterFormat, 29);
        EXPECT_EQ(dlg.m_settings.m_nRasterSize, 2);
        EXPECT_EQ(dlg.m_settings.m_nRasterDpi, 300);
        EXPECT_EQ(dlg.m_settings.m_nRasterColor, 0);
        EXPECT_EQ(dlg.m_settings.m_bRasterOpen, 1);
        // A4S on a raster: 210 x 297 mm sheets.
        Click(d, D::IDC_SCALE);
        EXPECT_EQ(TextOf(d, D::IDC_PAGE_COUNT), "6");  // ceil(500 / 210) x ceil(300 / 297)
        Click(d, D::IDC_TO_PRINTER);
        // The emptied name is what marks the destination as the printer again, and the printer
        // line returns to the text saved at the start.
        EXPECT_TRUE(dlg.m_settings.m_strRasterName.IsEmpty());
        EXPECT_EQ(TextOf(d, D::IDC_PRINTER_LINE), printerLine);
        EXPECT_EQ(TextOf(d, D::IDC_ORIENTATION), "Orientation: ");
        Click(d, IDCANCEL);
    }});
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(printerLine, "Print to PDF file on FILE:");
    EXPECT_EQ(line, "/x/new_plan.tif");
    EXPECT_EQ(desc, "A4S  (210 x 297 mm), 300 dpi, 1-bit, multi page");
    // Settings already there keep their values; the name is made anew.
    CDoPrint again(TRUE, &view);
    again.m_settings.m_strRasterName = "/elsewhere/old.tif";
    again.m_settings.m_nRasterDpi = 150;
    again.m_settings.m_nRasterFormat = 29;
    // No click on "To Raster" is needed: the stored raster name is enough for the dialog to build
    // the name from the view's document, so the folder /elsewhere disappears while 150 dpi stays.
    DriveModal({[&](CWnd* d) { Click(d, IDOK); }});
    EXPECT_EQ(again.DoModal(), IDOK);
    EXPECT_EQ(again.m_settings.m_strRasterName, "/x/new_plan.tif");
    EXPECT_EQ(again.m_settings.m_nRasterDpi, 150);
}

TEST_F(DoPrintTest, PrintSetupOkChangesThePrinterLineAndCancelNothing) {
    // The file printers offer the program's paper table, each row as it
    // reads: "A3  (297 x 420 mm)" is 420 mm wide and 297 mm high.
    SetFilePrinterPapers(PaperTableAsPrinterPapers());
    CDoPrint dlg(TRUE, &view);
    CString afterCancel, afterOk;
    BOOL landscape = FALSE;
    DriveModal({[&](CWnd* d) {
        // The steps for the setup dialog are handed over before the click on Properties, because
        // that click returns only when the inner dialog has closed. The line read right after it
        // therefore shows the finished result.
        DriveModal({[&](CWnd* s) {
            // Row 1 is the PostScript file printer. It is chosen in both rounds, so only the
            // button pressed at the end accounts for the different outcome.
            AfxUserSelect(s->GetDlgItem(CPrintDialog::IDC_PRINTER), 1);
            Click(s, IDCANCEL);
        }});
        Click(d, D::IDC_PROPERTIES);
        afterCancel = TextOf(d, D::IDC_PRINTER_LINE);
        DriveModal({[&](CWnd* s) {
            AfxUserSelect(s->GetDlgItem(CPrintDialog::IDC_PRINTER), 1);
            auto* papers = static_cast<CComboBox*>(s->GetDlgItem(CPrintDialog::IDC_PAPER));
            ASSERT_EQ(papers->GetCount(), kPaperSizeCount);
            AfxUserSelect(papers, papers->FindStringExact(-1, "A3  (297 x 420 mm)"));
            Click(s, CPrintDialog::IDC_LANDSCAPE);
            Click(s, IDOK);
        }});
        Click(d, D::IDC_PROPERTIES);
        afterOk = TextOf(d, D::IDC_PRINTER_LINE);
        landscape = Visible(d, D::IDC_LANDSCAPE) && !Visible(d, D::IDC_PORTRAIT);
        // Cancelling the print dialog does not take back the printer setup: the inner OK has
        // already changed the application's printer, as the checks on AfxGetAppPrinter show.
        Click(d, IDCANCEL);
    }});
    dlg.DoModal();
    EXPECT_EQ(afterCancel, "Print to PDF file on FILE:");
    EXPECT_EQ(afterOk, "Print to PostScript file on FILE:");
    EXPECT_TRUE(landscape);
    EXPECT_EQ(AfxGetAppPrinter().name, kPsFilePrinter);
    EXPECT_EQ(AfxGetAppPrinter().orientation, 2);
    // Sizes are in hundredths of a millimetre, so 42000 is 420 mm. Width and height stay as the
    // paper row gives them even though landscape is chosen; the turn is kept in orientation alone.
    EXPECT_EQ(AfxGetAppPrinter().paperWidth, 42000);
    EXPECT_EQ(AfxGetAppPrinter().paperHeight, 29700);
    SetFilePrinterPapers({});
    // The new printer's sheet counts: the A3 row turned, 287 x 410 mm printable.
    CDoPrint count(TRUE, &view);
    // Without fitting, the count depends on the sheet, which makes it a check that a new dialog
    // uses the printer set up before.
    count.m_settings.m_bFit = 0;
    CString pages;
    DriveModal({[&](CWnd* d) {
        pages = TextOf(d, D::IDC_PAGE_COUNT);
        Click(d, IDCANCEL);
    }});
    count.DoModal();
    EXPECT_EQ(pages, "2");  // ceil(500 / 287) x ceil(300 / 410)
}

// Print setup on a cups-pdf queue of the test's own scheduler: the paper list
// is the queue's supported media, starting on its default; the file printers
// list the program's paper table.
TEST_F(DoPrintTest, PrintSetupListsTheQueuesMediaAndTheFilePrintersTable) {
    LocalCupsd cups("morvalen-pdf");
    // Where the scheduler cannot be started the test is skipped with the reason instead of
    // failing.
    if (!cups.Ok()) GTEST_SKIP() << cups.Reason();
    // This replaces the dead address from SetUp, and the printer is reset after it so that the
    // queue is found. TearDown removes the variable again.
    setenv("CUPS_SERVER", cups.Socket().c_str(), 1);
    AfxResetAppPrinter();
    SetFilePrinterPapers(PaperTableAsPrinterPapers());
    auto text = [](CComboBox* box) {
        CString t;
        // Without a selection the index is negative and no text is fetched, so the result is an
        // empty string.
        if (box->GetCurSel() >= 0) box->GetLBText(box->GetCurSel(), t);
        return std::string(t.GetString());
    };
    CPrintDialog dlg(TRUE, PD_NOSELECTION | PD_NOPAGENUMS | PD_USEDEVMODECOPIESANDCOLLATE | PD_HIDEPRINTTOFILE);
    std::string queue, queuePaper, filePaper;
    int fileCount = 0;
    std::vector<int> large;
    DriveModal({[&](CWnd* s) {
        auto* printers = static_cast<CComboBox*>(s->GetDlgItem(CPrintDialog::IDC_PRINTER));
        auto* papers = static_cast<CComboBox*>(s->GetDlgItem(CPrintDialog::IDC_PAPER));
        queue = text(printers);
        queuePaper = text(papers);
        // The PDF file printer, then back to the queue.
        AfxUserSelect(printers, printers->FindStringExact(-1, kPdfFilePrinter));
        fileCount = papers->GetCount();
        filePaper = text(papers);
        AfxUserSelect(printers, printers->FindStringExact(-1, "morvalen-pdf"));
        // The labels are looked up after the switch back, so finding them shows that the paper
        // list was filled again for the queue. A missing label gives a negative index, which is
        // checked once the dialog has closed.
        for (const char* size : {"A2  (420 x 594 mm)", "A1  (594 x 841 mm)", "A0  (841 x 1189 mm)"})
            large.push_back(papers->FindStringExact(-1, size));
        // The last index stored is that of A0, whose 841 x 1189 mm must come back as 84100 x
        // 118900.
        AfxUserSelect(papers, large.back());
        Click(s, IDOK);
    }});
    EXPECT_EQ(dlg.DoModal(), IDOK);
    SetFilePrinterPapers({});
    EXPECT_EQ(queue, "morvalen-pdf") << "the scheduler's default queue";
    EXPECT_EQ(queuePaper, "A4  (210 x 297 mm)") << "the queue's default medium";
    EXPECT_EQ(fileCount, kPaperSizeCount);
    EXPECT_EQ(filePaper, "A4S  (297 x 210 mm)") << "A4 portrait, the file printers' default";
    for (int at : large) EXPECT_GE(at, 0);
    EXPECT_EQ(dlg.m_printer.name, "morvalen-pdf");
    EXPECT_EQ(dlg.m_printer.paper, "iso_a0_841x1189mm");
    EXPECT_EQ(dlg.m_printer.paperWidth, 84100);
    EXPECT_EQ(dlg.m_printer.paperHeight, 118900);
}

TEST_F(DoPrintTest, PenWidthsGoToOtherDwgDocumentsAfterOneQuestion) {
    view.kind = 3;
    auto make = [] { return std::make_unique<CTDwg>(CString(), CString(), nullptr, CString(), FALSE); };
    std::unique_ptr<CTDwg> a = make(), b = make();
    // The view gets bare pointers while a and b keep ownership, so both drawings have to outlive
    // every dialog opened in the loop.
    view.others = {a.get(), b.get()};
    // "No" has to come first. Both drawings are kept through the loop, and after "Yes" their width
    // is 70, so a later "No" could not be told by the untouched 18.
    for (int answer : {IDNO, IDYES}) {
        boxes.clear();
        view.updated.clear();
        answers = {answer};
        CDoPrint dlg(TRUE, &view);
        dlg.m_settings.m_bUsePenwidth = 1;
        DriveModal({[&](CWnd* d) {
            EXPECT_TRUE(Enabled(d, D::IDC_PEN_WIDTH));
            // The inner steps edit the first pen and confirm. The question about the other
            // drawings is then answered from answers, which is filled anew for each round.
            DriveModal({[&](CWnd* p) {
                auto* list = static_cast<CListCtrl*>(p->GetDlgItem(CDPensize::IDC_LIST));
                AfxUserSelect(list, 0);
                Click(p, CDPensize::IDC_EDIT);
                AfxUserEndLabelEdit(list, "0.7");
                Click(p, IDOK);
            }});
            Click(d, D::IDC_PEN_WIDTH);
            // The print dialog itself is cancelled, yet the widths reach the drawings: they are
            // passed on when the pen dialog is confirmed.
            Click(d, IDCANCEL);
        }});
        dlg.DoModal();
        ASSERT_EQ(boxes.size(), 1u) << answer;
        EXPECT_EQ(boxes[0], "Should all pen files for all opened document be updated ?");
        // Widths are stored in hundredths of the typed value: 0.7 becomes 70. The 18 is the width
        // a new drawing starts with.
        const int want = answer == IDYES ? 70 : 18;
        EXPECT_EQ(a->GetPenTable().m_nWidth[0], want) << answer;
        EXPECT_EQ(b->GetPenTable().m_nWidth[0], want) << answer;
        EXPECT_EQ(view.updated.size(), answer == IDYES ? 2u : 0u);
    }
}

// x holds the second number of the label and y the first, in units of 10,000 a millimetre: A5, 148
// x 210 mm, has x = 2100000 and y = 1480000. Inches are converted, so 8 1/2 in. is 215.9 mm or
// 2159000. Labels are compared character by character, spacing included.
TEST(PaperFormats, LabelsAsListedOverTheProgramsSizes) {
    struct Case {
        int index;
        const char* label;
        int x, y;
    } cases[] = {{0, "A5  (148 x 210 mm)", 2100000, 1480000},
                 {2, "A4S  (297 x 210 mm)", 2100000, 2970000},
                 {15, "B4  (257 x 364 mm)", 3640000, 2570000},
                 {19, "ANSI A (8 1/2 x 11 x  in.)", 2794000, 2159000},
                 {30, "ARCH E1 (30 x 42 in.)", 10668000, 7620000}};
    for (const Case& c : cases) {
        const PaperFormat* f = GetPaperFormat(c.index);
        // A null entry ends the test here, before the fields are read through the pointer.
        ASSERT_NE(f, nullptr);
        EXPECT_STREQ(f->label, c.label);
        EXPECT_EQ(f->x, c.x) << c.label;
        EXPECT_EQ(f->y, c.y) << c.label;
    }
    // Indices run from 0 to 30; the neighbours on both sides must give null rather than a row
    // outside the table.
    EXPECT_EQ(GetPaperFormat(-1), nullptr);
    EXPECT_EQ(GetPaperFormat(31), nullptr);
}

}  // namespace

namespace {

TEST_F(DoPrintTest, RasterPropertiesAndTheWatermarkEditorTakeTheirResultsBack) {
    CString marks = "<WaterMarks><WaterMark id=\"{1}\" text=\"one\" font=\"Arial\"/></WaterMarks>";
    CDoPrint dlg(TRUE, &view);
    // The dialog works on the caller's string through this pointer, so marks has to outlive it and
    // shows the editor's result directly.
    dlg.m_pWaterMarks = &marks;
    CString line, orientation;
    DriveModal({[&](CWnd* d) {
        Click(d, D::IDC_TO_RASTER);
        DriveModal({[&](CWnd* r) {
            // The row number is also what is stored: row 3 comes back as m_nRasterSize 3, and the
            // description is built anew for A3.
            AfxUserSelect(r->GetDlgItem(CDPrintToRaster::IDC_SIZE), 3);  // A3
            Click(r, IDOK);
        }});
        Click(d, D::IDC_PROPERTIES);
        line = TextOf(d, D::IDC_PRINTER_LINE);
        orientation = TextOf(d, D::IDC_ORIENTATION);
        // The editor cancelled leaves the text; deleting and saving empties it.
        DriveModal({[&](CWnd* w) {
            // A watermark is added and then thrown away by Cancel. Had it been kept, the single
            // deletion in the next round would leave one behind and marks would not end empty.
            Click(w, CDWaterMark::IDC_NEW);
            Click(w, IDCANCEL);
        }});
        Click(d, D::IDC_WATERMARK_PROPS);
        DriveModal({[&](CWnd* w) {
            Click(w, CDWaterMark::IDC_DELETE);
            Click(w, IDOK);
        }});
        Click(d, D::IDC_WATERMARK_PROPS);
        Click(d, IDOK);
    }});
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(line, "/x/new_plan.tif");
    // With a raster destination the orientation field shows the file format instead.
    EXPECT_EQ(orientation, "TIFF, CCITT, Group 4, (multi)");
    EXPECT_EQ(dlg.m_settings.m_nRasterSize, 3);
    EXPECT_EQ(dlg.m_settings.m_strRasterDesc, "A3  (297 x 420 mm), 300 dpi, 1-bit (black/white), multi page");
    EXPECT_EQ(marks, "");  // the only watermark was deleted and saved
}

TEST_F(DoPrintTest, ThePaperFormatPopUpClosesOnTheFirstChoice) {
    CDSelectFormat pick;
    DriveModal({[&](CWnd* d) {
        auto* combo = static_cast<CComboBox*>(d->GetDlgItem(CDSelectFormat::IDC_FORMATS));
        EXPECT_EQ(combo->GetCount(), kPaperFormatCount);
        // The selection alone has to close the dialog with IDOK, so no button is clicked; the row
        // number 7 is the result.
        AfxUserSelect(combo, 7);
    }});
    EXPECT_EQ(pick.DoModal(), IDOK);
    EXPECT_EQ(pick.m_nFormat, 7);
    CDSelectFormat none;
    // The cancel command is sent to the dialog directly, without a button, and leaves the format
    // at 0.
    DriveModal({[&](CWnd* d) { d->SendMessage(WM_COMMAND, IDCANCEL, 0); }});
    none.DoModal();
    EXPECT_EQ(none.m_nFormat, 0);
}

}  // namespace
