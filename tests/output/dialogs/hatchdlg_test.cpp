// The fill pattern dialog: the entity's fill mode in and out, and the
// pictures beside the buttons.
#include "output/dialogs/hatchdlg.h"

#include <string>

#include "tests/vectorize/dialogs/vdialogstest.h"

namespace {

using D = CDHatch;

// Checks the pattern dialog in two ways: which button a fill mode selects and which mode a button
// gives back, then the pixels drawn for each pattern. The first part runs the modal dialog through
// queued callbacks; the second needs no dialog, as it draws into a memory bitmap and compares the
// result as text.
class HatchDialogTest : public VDialogsTest {
protected:
    // Returns the first checked button as an offset from IDC_SOLID, so the pattern buttons need
    // consecutive ids; -1 means that none is checked.
    static int Checked(CWnd* d) {
        for (int i = 0; i < D::kPatterns; ++i)
            if (d->IsDlgButtonChecked(D::IDC_SOLID + i) == BST_CHECKED) return i;
        return -1;
    }
};

TEST_F(HatchDialogTest, TheFillModeSelectsItsButtonAndTheChosenButtonGivesItsMode) {
    // A pattern is its fill mode plus one: mode 3 opens on button 4, and button 6 gives mode 5.
    // Solid is button 0, hence mode -1.
    struct Case {
        int fillMode;     // the entity's, in
        const char* shown;
        int choose;       // button pressed, -1 none
        int result;       // the fill mode, out
    } cases[] = {
        {-1, "&Solid", 6, 5},            // "Diagonal cross"
        {0, "&Horizontal", -1, 0},
        {3, "Diagonal &2", 0, -1},
        {5, "Diagonal cross", 2, 1},
        {9, "&Solid", -1, -1},           // outside the list: solid
    };
    for (const Case& c : cases) {
        CDHatch dlg(CDHatch::PatternOfFillMode(c.fillMode));
        CString shown;
        DriveModal({[&](CWnd* d) {
            const int checked = Checked(d);
            // With no button checked the text stays empty and the comparison after DoModal fails.
            if (checked >= 0) d->GetDlgItemText(D::IDC_SOLID + checked, shown);
            if (c.choose >= 0) Click(d, D::IDC_SOLID + c.choose);
            Click(d, IDOK);
        }});
        EXPECT_EQ(dlg.DoModal(), IDOK);
        EXPECT_EQ(shown, c.shown) << c.fillMode;
        EXPECT_EQ(CDHatch::FillModeOfPattern(dlg.m_nPattern), c.result) << c.fillMode;
    }
    CDHatch cancelled(2);
    DriveModal({[&](CWnd* d) {
        Click(d, D::IDC_SOLID + 5);
        Click(d, IDCANCEL);
    }});
    EXPECT_EQ(cancelled.DoModal(), IDCANCEL);
    EXPECT_EQ(cancelled.m_nPattern, 2);
}

TEST(HatchPictures, SolidIsFilledAndTheHatchesRunTheirWay) {
    CDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    CBitmap bmp;
    ASSERT_TRUE(bmp.CreateBitmap(18, 18, 1, 32, nullptr));
    CBitmap* old = dc.SelectObject(&bmp);
    // Samples pixels 1 to 16 each way, leaving out the outermost ring, which gives 16 rows of 16
    // characters.
    auto picture = [&](int pattern) {
        CDHatch::DrawPattern(dc, CRect(0, 0, 18, 18), pattern);
        std::string inside;
        for (int y = 1; y < 17; ++y)
            for (int x = 1; x < 17; ++x) inside += dc.GetPixel(x, y) == RGB(0, 0, 0) ? '#' : '.';
        return inside;
    };
    // Rows lie end to end in the string, so column 3 of row 2 is character 2 * 16 + 3 = 35.
    auto column = [](const std::string& p, int x) {
        std::string c;
        for (int y = 0; y < 16; ++y) c += p[static_cast<size_t>(y * 16 + x)];
        return c;
    };
    const std::string solid = picture(0), horizontal = picture(1), vertical = picture(2), cross = picture(5);
    EXPECT_EQ(solid, std::string(256, '#'));
    // Horizontal: whole rows of ink, every column alike; vertical the other way.
    EXPECT_NE(horizontal.find(std::string(16, '#')), std::string::npos);
    for (int x = 1; x < 16; ++x) EXPECT_EQ(column(horizontal, x), column(horizontal, 0));
    // A run of 16 could also straddle two rows; a remainder of 0 shows that it starts at a row's
    // left edge.
    EXPECT_EQ(horizontal.find(std::string(16, '#')) % 16, 0u);
    int fullColumns = 0;
    for (int x = 0; x < 16; ++x) fullColumns += column(vertical, x) == std::string(16, '#');
    EXPECT_GT(fullColumns, 0);
    EXPECT_EQ(vertical.find(std::string(16, '#')), std::string::npos) << "no whole row";
    EXPECT_NE(cross, horizontal);
    EXPECT_NE(picture(3), picture(4)) << "the two diagonals lean different ways";
    // bmp is destroyed before dc, so it must be deselected first.
    dc.SelectObject(old);
}

}  // namespace
