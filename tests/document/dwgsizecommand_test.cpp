// "DWG size / unit..." and "PDF settings..." of the document, and the DWG
// size dialog over a drawing of the DWG host.
#include "cadexchange/tdwg.h"
#include "document/dialogs/dwgsize.h"
#include "document/foreign/dwglayout.h"
#include "document/foreign/saveascad.h"
#include "document/qentxpdoc.h"
#include "tests/document/dialogs/savedlgtest.h"
#include "tests/document/doctest.h"
#include "vector/vdb.h"

namespace {

class CCommandHost : public CTestDocumentHost {
public:
    BOOL RunDwgSize(CQentXPDoc*, const CString&, const CString&) override {
        ++dwgSize;
        return FALSE;
    }
    void RunPdfSettings(CQentXPDoc*) override { ++pdf; }
    int dwgSize = 0, pdf = 0;
};

class DwgSizeCommandTest : public SaveDialogTest {
protected:
    void SetUp() override {
        SaveDialogTest::SetUp();
        GiveOnePageDatabase(doc);
    }
    void TearDown() override {
        delete doc.m_pDwg;
        doc.m_pDwg = nullptr;
        SaveDialogTest::TearDown();
    }
    // A new drawing in millimetres of 841 x 594 as the document's model layout.
    void MakeDrawing() {
        auto* d = new CTDwg(CString(), CString(), nullptr, CString(), TRUE);
        d->LayoutScale(0) = 10000.0;
        C3DRect box{{0, 0, 0}, {841, 594, 0}};
        d->AddToExtents(box, FALSE);
        d->SetLayoutOffset(0, 0, 0);
        doc.m_pDwg = d;
        doc.m_nKind = 3;
    }
    CQentXPDoc doc;
    CCommandHost host;
    ScopedDocumentHost scope{&host};
};

TEST_F(DwgSizeCommandTest, TheCommandsGoToTheirDialogsAndDwgSizeOnlyForADwg) {
    doc.m_nKind = 1;
    doc.OnCmdMsg(32881, CN_COMMAND, nullptr, nullptr);
    EXPECT_EQ(host.dwgSize, 0);
    doc.m_nKind = 3;
    doc.OnCmdMsg(32881, CN_COMMAND, nullptr, nullptr);
    EXPECT_EQ(host.dwgSize, 1);
    doc.OnCmdMsg(33103, CN_COMMAND, nullptr, nullptr);
    EXPECT_EQ(host.pdf, 1);
    // Without a drawing there is nothing to size.
    EXPECT_FALSE(RunDwgSizeOf(&doc, "", ""));
}

TEST_F(DwgSizeCommandTest, ADrawingOfTheHostIsSizedToThePaperChosen) {
    MakeDrawing();
    auto* dwg = static_cast<CTDwg*>(doc.m_pDwg);
    const CRect before = dwg->GetLayoutRect(0);
    ASSERT_EQ(before.Width(), 8410000);
    DriveModal({[&](CWnd* d) {
        EXPECT_EQ(TextOf(d, CDDwgsize::IDC_DRAWING_WIDTH), "841.00 ");
        EXPECT_EQ(ComboText(d, CDDwgsize::IDC_PAPER), "A1  (841 x 594 mm)");
        AfxUserSelect(d->GetDlgItem(CDDwgsize::IDC_PAPER), 3); // A3
        EXPECT_EQ(TextOf(d, CDDwgsize::IDC_DENOMINATOR), "2");
        Click(d, IDOK);
    }});
    EXPECT_TRUE(RunDwgSizeOf(&doc, "", ""));
    EXPECT_EQ(dwg->GetLayoutRect(0).Width(), 4200000);
    EXPECT_DOUBLE_EQ(*doc.GetPageScale(), 2.0);
    EXPECT_DOUBLE_EQ(*doc.GetPageDwgSize(), 4200000.0);
    EXPECT_DOUBLE_EQ(*doc.GetPageDwgPunit(), dwg->LayoutScale(0));
}

TEST_F(DwgSizeCommandTest, TheIgesWriterAsksTheSettingsDialog) {
    CSaveAsCadQuestions questions;
    ScopedCadExchangeHost questionsScope{&questions};
    struct Case {
        int button, answer;
    } cases[] = {{CDExportIGES::IDC_PARAMETRIC, 112}, {CDExportIGES::IDC_RATIONAL, 126}, {IDCANCEL, 0}};
    for (const Case& c : cases) {
        DriveModal({[&](CWnd* d) {
            EXPECT_EQ(Caption(d), "Settings for IGES export");
            Click(d, c.button);
            if (c.button != IDCANCEL) Click(d, IDOK);
        }});
        EXPECT_EQ(GetCadExchangeHost().AskIgesCurveType(), c.answer);
    }
}

} // namespace
