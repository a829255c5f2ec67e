// The explode dialog: the line count can be set only while the box is
// checked, and "Explode" gives both values back.
#include "output/dialogs/explodedlg.h"

#include "tests/vectorize/dialogs/vdialogstest.h"

namespace {

// Runs the dialog from both ends: opened with its default values and accepted, then opened with
// preset values and cancelled. DriveModal queues the callbacks first, because DoModal returns only
// once a callback has closed the dialog. The members are then compared to show what was copied
// back.
class ExplodeDialogTest : public VDialogsTest {
protected:
    static bool Enabled(CWnd* d, int id) { return d->GetDlgItem(id)->IsWindowEnabled() != FALSE; }
    // The cast is unchecked, so the control under this id has to be a slider.
    static CSliderCtrl* Slider(CWnd* d) { return static_cast<CSliderCtrl*>(d->GetDlgItem(CDExplode::IDC_LINES)); }
};

TEST_F(ExplodeDialogTest, TheLineCountFollowsTheBoxAndExplodeGivesBothBack) {
    CDExplode dlg;
    EXPECT_FALSE(dlg.m_bToLines);
    EXPECT_EQ(dlg.m_nLines, 20);
    DriveModal({[](CWnd* d) {
                    CString caption;
                    d->GetWindowText(caption);
                    EXPECT_EQ(caption, "Explode");
                    EXPECT_EQ(Slider(d)->GetPos(), 20);
                    EXPECT_EQ(Slider(d)->GetRangeMin(), 1);
                    EXPECT_EQ(Slider(d)->GetRangeMax(), 50);
                    EXPECT_FALSE(Enabled(d, CDExplode::IDC_LINES));
                    EXPECT_FALSE(Enabled(d, CDExplode::IDC_LINES_TEXT));
                    // The box starts unchecked, so one click checks it and has to enable both the
                    // slider and its text.
                    Click(d, CDExplode::IDC_TO_LINES);
                    EXPECT_TRUE(Enabled(d, CDExplode::IDC_LINES));
                    EXPECT_TRUE(Enabled(d, CDExplode::IDC_LINES_TEXT));
                    // Moves the slider only; m_nLines receives the 7 when the next callback clicks
                    // OK.
                    Slider(d)->SetPos(7);
                },
                [](CWnd* d) { Click(d, IDOK); }});
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_TRUE(dlg.m_bToLines);
    EXPECT_EQ(dlg.m_nLines, 7);

    // Unchecking disables the count again; Cancel gives nothing back.
    CDExplode other;
    other.m_bToLines = TRUE;
    other.m_nLines = 80;  // beyond the slider: shown at its end
    DriveModal({[](CWnd* d) {
                    EXPECT_TRUE(Enabled(d, CDExplode::IDC_LINES));
                    EXPECT_EQ(Slider(d)->GetPos(), 50);
                    Click(d, CDExplode::IDC_TO_LINES);
                    EXPECT_FALSE(Enabled(d, CDExplode::IDC_LINES));
                },
                [](CWnd* d) { Click(d, IDCANCEL); }});
    EXPECT_EQ(other.DoModal(), IDCANCEL);
    // The box was unchecked before Cancel, so TRUE here shows that the click never reached the
    // member.
    EXPECT_TRUE(other.m_bToLines);
}

}  // namespace
