// The "Edit layer" dialog of a vectorisation layer rule.
#include "output/dialogs/setingslayer.h"
#include "tests/vectorize/dialogs/vdialogstest.h"
#include "vectorize/tracesettings.h"

namespace {

using D = CDSetingsLayer;

// Runs the layer dialog modally against a CVLayer that the test owns and lends through m_pLayer,
// with the name passed in m_strName. A test fills both, queues its user actions with DriveModal
// and then calls DoModal, which plays them. Slider and colour changes stay inside the dialog until
// an OK with a name writes them to the rule, so the checks compare the whole rule after each way
// out. The last test goes through CSetingsLayerEditor, which takes the name and the rule by
// reference.
class SetingsLayerTest : public VDialogsTest {};

TEST_F(SetingsLayerTest, ShowsTheRuleAsLengthsAndWritesItOnlyOnOkWithAName) {
    CVLayer rule(35, 180, static_cast<int>(RGB(10, 20, 30)));
    CString upto, width, name;
    CDSetingsLayer dlg;
    dlg.m_strName = "thin";
    dlg.m_pLayer = &rule;
    // Two steps are queued because the first OK is refused: the dialog keeps running and the
    // second step finds it still open.
    DriveModal({[&](CWnd* d) {
                    name = TextOf(d, D::IDC_NAME);
                    d->Invalidate();
                    AfxPumpAll();
                    upto = static_cast<CBuddySlider*>(d->GetDlgItem(D::IDC_UPTO))->GetText();
                    width = static_cast<CBuddySlider*>(d->GetDlgItem(D::IDC_WIDTH))->GetText();
                    AfxUserScroll(d->GetDlgItem(D::IDC_UPTO), 200);
                    TypeAndLeave(d, D::IDC_NAME, "");
                    Click(d, IDOK);  // no name: stays open, the rule unchanged
                },
                [&](CWnd* d) {
                    EXPECT_TRUE(d->IsWindowVisible());
                    // The slider already stands at 200 here, so an unchanged 35 shows that
                    // scrolling alone does not touch the rule.
                    EXPECT_EQ(rule, CVLayer(35, 180, static_cast<int>(RGB(10, 20, 30))));
                    TypeAndLeave(d, D::IDC_NAME, "wide");
                    Click(d, IDOK);
                }});
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(name, "thin");
    // Lengths are held in hundredths of a millimetre: 35 reads as 0.35 mm and 180 as 1.80 mm.
    EXPECT_EQ(upto, "0.35 mm");
    EXPECT_EQ(width, "1.80 mm");
    EXPECT_EQ(dlg.m_strName, "wide");
    EXPECT_EQ(rule, CVLayer(200, 180, static_cast<int>(RGB(10, 20, 30))));
}

TEST_F(SetingsLayerTest, CancelAndACancelledColourDialogChangeNothing) {
    CVLayer rule(35, 18, 0x123456);
    {
        CDSetingsLayer dlg;
        dlg.m_strName = "thin";
        dlg.m_pLayer = &rule;
        colorAnswer = RGB(1, 2, 3);
        DriveModal({[&](CWnd* d) {
            Click(d, D::IDC_CHANGE_COLOR);
            // The new colour is held by the dialog only; the rule still has 0x123456 after the
            // cancel.
            EXPECT_EQ(dlg.GetColor(), RGB(1, 2, 3));
            AfxUserScroll(d->GetDlgItem(D::IDC_WIDTH), 100);
            Click(d, IDCANCEL);
        }});
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
        EXPECT_EQ(dlg.m_strName, "thin");
    }
    EXPECT_EQ(rule, CVLayer(35, 18, 0x123456));
    CDSetingsLayer dlg;
    dlg.m_strName = "thin";
    dlg.m_pLayer = &rule;
    // CLR_INVALID makes the colour dialog count as cancelled, so the OK that follows has to write
    // back the old colour.
    colorAnswer = CLR_INVALID;
    DriveModal({[&](CWnd* d) {
        Click(d, D::IDC_CHANGE_COLOR);
        Click(d, IDOK);
    }});
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(rule, CVLayer(35, 18, 0x123456));
}

TEST_F(SetingsLayerTest, TheEditorOfTheVectorisationDialogsReportsOkAndCancel) {
    CSetingsLayerEditor editor;
    CVLayer rule(5, 6, 7);
    CString name = "a";
    DriveModal({[&](CWnd* d) { Click(d, IDCANCEL); }});
    EXPECT_FALSE(editor.EditLayerRule(nullptr, name, rule));
    DriveModal({[&](CWnd* d) {
        TypeAndLeave(d, D::IDC_NAME, "b");
        Click(d, IDOK);
    }});
    EXPECT_TRUE(editor.EditLayerRule(nullptr, name, rule));
    EXPECT_EQ(name, "b");
}

}  // namespace
