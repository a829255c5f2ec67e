// The PDF settings dialog: Auto's fixed values, the size list over the
// paper table without B4, the dpi refused unless a whole number above 0,
// "Keep original size" taking the drawing's size, and the settings written.
#include <map>

#include "document/dialogs/pdfsettings.h"
#include "document/dochost.h"
#include "document/qentxpdoc.h"
#include "tests/document/dialogs/savedlgtest.h"
#include "vector/vdb.h"

namespace {

using P = CDPdfSettings;

// Runs the modal PDF settings dialog against a one-page document and checks what it shows, what it
// refuses and what it stores. A test sets the dialog's members, queues its clicks with DriveModal
// and then calls DoModal, so the queued steps act on the open dialog. Afterwards it compares the
// members with the integers the dialog wrote through the document host, which this class collects
// by key. The steps must be queued before DoModal, because the call returns after the dialog has
// closed.
class CSettingsHost : public IDocumentHost {
public:
    void WriteProfileInt(LPCTSTR key, int value) override { written[key] = value; }
    std::map<std::string, int> written;
};

class PdfSettingsTest : public SaveDialogTest {
protected:
    void SetUp() override {
        SaveDialogTest::SetUp();
        GiveOnePageDatabase(doc);
        // Sizes are in units of 0.1 micrometre, so the drawing is 600 x 400 mm, unlike any paper
        // size these tests expect in the list.
        doc.m_pVdb->GetExtent(0) = CRect(0, 0, 6000000, 4000000);
        doc.m_nKind = 1;
    }
    CQentXPDoc doc;
    CSettingsHost host;
    // Declared after the host it points to: members are destroyed in reverse order, so the scope
    // ends while the host still exists.
    ScopedDocumentHost scope{&host};
};

// The members start at values that differ from Auto's, so the expected texts prove that Auto
// overrides them in the dialog. Unchecking Auto enables the controls but does not bring back A3 or
// 150 dpi.
TEST_F(PdfSettingsTest, AutoShowsItsFixedValuesDisabledAndUncheckingKeepsThem) {
    CDPdfSettings dlg(&doc);
    dlg.m_bAuto = 1;
    dlg.m_nWidth = 4200000; // A3 in the settings
    dlg.m_nHeight = 2970000;
    dlg.m_nDpi = 150;
    dlg.m_bColor = 0;
    dlg.m_bAll = 0;
    dlg.m_nMargin = 3;
    DriveModal({[&](CWnd* d) {
        auto shows = [&](const char* what) {
            EXPECT_EQ(ComboText(d, P::IDC_SIZE), "A4  (297 x 210 mm)") << what;
            EXPECT_EQ(TextOf(d, P::IDC_DPI), "300") << what;
            EXPECT_TRUE(d->IsDlgButtonChecked(P::IDC_COLOR)) << what;
            EXPECT_TRUE(d->IsDlgButtonChecked(P::IDC_ALL)) << what;
            EXPECT_FALSE(d->IsDlgButtonChecked(P::IDC_ORIGIN)) << what;
            EXPECT_EQ(ComboText(d, P::IDC_MARGIN), "10 mm") << what;
        };
        shows("auto");
        for (int id : {P::IDC_SIZE, P::IDC_DPI, P::IDC_COLOR, P::IDC_ALL, P::IDC_MARGIN, P::IDC_ORIGIN})
            EXPECT_FALSE(Enabled(d, id)) << id;
        // Auto was on when the dialog opened, so this one click turns it off.
        Click(d, P::IDC_AUTO);
        shows("auto unchecked");
        for (int id : {P::IDC_SIZE, P::IDC_DPI, P::IDC_COLOR, P::IDC_ALL, P::IDC_MARGIN, P::IDC_ORIGIN})
            EXPECT_TRUE(Enabled(d, id)) << id;
        Click(d, IDOK);
    }});
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.m_bAuto, 0);
    EXPECT_EQ(dlg.m_nDpi, 300);
    EXPECT_EQ(dlg.m_nMargin, 10);
    // The map holds one entry per key, so this counts distinct settings, not calls.
    EXPECT_EQ(host.written.size(), 8u);
    EXPECT_EQ(host.written["PdfMargin"], 10);
    EXPECT_EQ(host.written["PdfXSize"], 2970000);
}

// Blanks around the number are accepted, as in " 96 ", while a trailing letter, a sign, zero or an
// empty text is refused with one message box and the dialog stays open.
TEST_F(PdfSettingsTest, TheDpiIsTakenAsAWholeNumberAboveZero) {
    struct Case {
        const char* typed;
        int dpi; // 0: refused, the dialog stays open
    } cases[] = {{"333", 333}, {" 96 ", 96}, {"abc", 0}, {"0", 0}, {"-300", 0}, {"300x", 0}, {"", 0}};
    for (const Case& c : cases) {
        CDPdfSettings dlg(&doc);
        dlg.m_bAuto = 0;
        // The fixture lives through the whole loop, so the records of the case before are dropped
        // first.
        boxes.clear();
        host.written.clear();
        DriveModal({[&](CWnd* d) {
                        AfxUserSetText(d->GetDlgItem(P::IDC_DPI), c.typed);
                        Click(d, IDOK);
                        if (c.dpi == 0) {
                            EXPECT_TRUE(d->IsWindowVisible()) << c.typed;
                            Click(d, IDCANCEL);
                        }
                    },
                    [&](CWnd* d) { Click(d, IDCANCEL); }});
        const INT_PTR result = dlg.DoModal();
        // An accepted number closes the dialog in the first step; clearing the drivers keeps the
        // second from reaching the next case's dialog.
        AfxClearModalDrivers();
        if (c.dpi) {
            EXPECT_EQ(result, IDOK) << c.typed;
            EXPECT_EQ(dlg.m_nDpi, c.dpi);
            EXPECT_EQ(host.written["PdfDpi"], c.dpi);
            EXPECT_TRUE(boxes.empty());
        } else {
            EXPECT_EQ(result, IDCANCEL) << c.typed;
            EXPECT_EQ(boxes.size(), 1u) << c.typed;
            EXPECT_TRUE(host.written.empty()) << c.typed; // Cancel changes nothing
        }
    }
}

// A size that matches no offered paper shows A4 instead. Inches convert at 254000 units each:
// Letter is 8.5 x 254000 = 2159000 by 11 x 254000 = 2794000.
TEST_F(PdfSettingsTest, TheSizeListOffersThePaperTableWithoutB4) {
    struct Case {
        int width, height;
        const char* shown;
    } cases[] = {
            {2159000, 2794000, "Letter  (8 1/2 x 11 in.)"},
            {3640000, 2570000, "A4  (297 x 210 mm)"}, // B4 is not offered
            {1234567, 7654321, "A4  (297 x 210 mm)"},
            {10668000, 7620000, "ARCH E1 (42 x 30 in.)"},
    };
    for (const Case& c : cases) {
        CDPdfSettings dlg(&doc);
        dlg.m_bAuto = 0;
        dlg.m_nWidth = c.width;
        dlg.m_nHeight = c.height;
        DriveModal({[&](CWnd* d) {
            EXPECT_EQ(static_cast<CComboBox*>(d->GetDlgItem(P::IDC_SIZE))->GetCount(), 30);
            EXPECT_EQ(ComboText(d, P::IDC_SIZE), c.shown) << c.width;
            Click(d, IDCANCEL);
        }});
        dlg.DoModal();
    }
    // Choosing Letter stores 8.5 x 11 inches.
    CDPdfSettings dlg(&doc);
    dlg.m_bAuto = 0;
    DriveModal({[&](CWnd* d) {
        // The index counts from 0 and depends on the order of the paper table; a paper inserted
        // before Letter would shift it.
        AfxUserSelect(d->GetDlgItem(P::IDC_SIZE), 15);
        Click(d, IDOK);
    }});
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.m_nWidth, 2159000);
    EXPECT_EQ(dlg.m_nHeight, 2794000);
    EXPECT_EQ(host.written["PdfYSize"], 2794000);
}

// Checking the box blanks and disables the paper list, and unchecking it brings A4 back. The
// extent changes after the last click on the box, so the 7000000 x 5000000 result proves that the
// size is read when OK is pressed.
TEST_F(PdfSettingsTest, KeepOriginalSizeTakesTheDrawingSizeWhenOkIsPressed) {
    CDPdfSettings dlg(&doc);
    dlg.m_bAuto = 0;
    DriveModal({[&](CWnd* d) {
        Click(d, P::IDC_ORIGIN);
        EXPECT_FALSE(Enabled(d, P::IDC_SIZE));
        EXPECT_EQ(ComboText(d, P::IDC_SIZE), "");
        Click(d, P::IDC_ORIGIN);
        EXPECT_TRUE(Enabled(d, P::IDC_SIZE));
        EXPECT_EQ(ComboText(d, P::IDC_SIZE), "A4  (297 x 210 mm)");
        Click(d, P::IDC_ORIGIN);
        doc.m_pVdb->GetExtent(0) = CRect(0, 0, 7000000, 5000000); // changed while open
        Click(d, IDOK);
    }});
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.m_bOrigin, 1);
    EXPECT_EQ(dlg.m_nWidth, 7000000);
    EXPECT_EQ(dlg.m_nHeight, 5000000);
    EXPECT_EQ(host.written["PdfOrigin"], 1);

    // Reopened with the size kept: no paper chosen.
    DriveModal({[&](CWnd* d) {
        // The same dialog object runs again with m_bOrigin still 1 from the first run.
        EXPECT_EQ(ComboText(d, P::IDC_SIZE), "");
        EXPECT_FALSE(Enabled(d, P::IDC_SIZE));
        Click(d, IDCANCEL);
    }});
    dlg.DoModal();
}

} // namespace
