// The comparison's choice dialog: the two radio columns of its list, the
// buttons that follow the chosen drawings, the results of both buttons and
// the hot row.
#include "output/dialogs/comparedlg.h"

#include "tests/vectorize/dialogs/vdialogstest.h"

namespace {

using D = CDCompare;

// Each test fills a dialog, hands DriveModal the steps to run and only then calls DoModal. The
// controls are inspected inside the steps, while the dialog is open; the chosen drawings and flags
// are read from the dialog object once DoModal has returned.
class CompareDialogTest : public VDialogsTest {
protected:
    // Stand-ins for documents: the dialog only hands the pointers back.
    CQentXPDoc* Doc(int i) { return reinterpret_cast<CQentXPDoc*>(&docs_[i]); }
    // Row i gets Doc(i) and the file name sheet<i>.dxf, and the flag at i says whether it counts
    // as a model space drawing. Whatever the entries held before is dropped, so row numbers and
    // Doc() indices agree. docs_ has four elements, so a test with more rows has to enlarge it
    // first.
    void Fill(CDCompare& dlg, std::vector<BOOL> modelSpaceDwg) {
        dlg.m_entries.clear();
        for (size_t i = 0; i < modelSpaceDwg.size(); ++i) {
            CString path;
            path.Format("/drawings/folder/sheet%zu.dxf", i);
            dlg.m_entries.push_back({Doc(static_cast<int>(i)), path, modelSpaceDwg[i]});
        }
    }
    static bool Enabled(CWnd* d, int id) { return d->GetDlgItem(id)->IsWindowEnabled() != FALSE; }
    static int Checked(CWnd* d, int id) { return static_cast<CButton*>(d->GetDlgItem(id))->GetCheck(); }
    static CDoubleRadioListBox& ListOf(CWnd* d) { return static_cast<CDCompare*>(d)->List(); }
    // A press on the row in the original (0) or revision (1) column.
    static void Press(CWnd* d, int row, int column) {
        // Rows are 16 pixels high and the press lands in the middle of one: row 2 gives y = 2 * 16
        // + 8 = 40. The x values 8 and 48 lie on the original and the revision radio.
        const int x = column == 0 ? 8 : 48;
        AfxUserMouse(&ListOf(d), WM_LBUTTONDOWN, CPoint(x, row * 16 + 8));
        AfxUserMouse(&ListOf(d), WM_LBUTTONUP, CPoint(x, row * 16 + 8));
    }
    static COLORREF Pixel(CWnd& w, int x, int y) {
        CSize size;
        const BYTE* px = AfxGetSurface(w.m_hWnd, &size);
        // CLR_INVALID stands for a missing surface or a point past its right or bottom edge, so a
        // comparison with a real colour fails instead of reading outside the buffer. Negative
        // coordinates are not checked.
        if (!px || x >= size.cx || y >= size.cy) return CLR_INVALID;
        // The surface holds four bytes a pixel, row after row, blue first and red third. With a
        // width of 100, the point (30, 24) starts at byte (24 * 100 + 30) * 4 = 9720.
        const BYTE* p = px + (static_cast<size_t>(y) * size.cx + x) * 4;
        return RGB(p[2], p[1], p[0]);
    }

private:
    // Only the addresses of these elements are used. They differ from each other, which lets a
    // test tell by pointer which row was chosen.
    int docs_[4] = {};
};

// The pair (original, revision) starts as (0, 1), becomes (1, 0) when row 1 is pressed as
// original, then (1, 2) when row 2 is pressed as revision. That last pair is what OK has to
// return.
TEST_F(CompareDialogTest, RasterDrawingsSwapRowsAndCompareWithoutFixOrigin) {
    CDCompare dlg;
    Fill(dlg, {FALSE, FALSE, FALSE});
    DriveModal({[](CWnd* d) {
                    CString caption;
                    d->GetWindowText(caption);
                    EXPECT_EQ(caption, "Compare drawings");
                    EXPECT_EQ(ListOf(d).GetCount(), 3);
                    EXPECT_EQ(ListOf(d).m_nOriginal, 0);
                    EXPECT_EQ(ListOf(d).m_nRevision, 1);
                    EXPECT_FALSE(Enabled(d, D::IDC_FIX_ORIGIN));
                    EXPECT_EQ(Checked(d, D::IDC_FIX_ORIGIN), BST_UNCHECKED);
                    EXPECT_TRUE(Enabled(d, D::IDC_MANUAL));
                    // The revision's row as original: the two swap.
                    Press(d, 1, 0);
                    EXPECT_EQ(ListOf(d).m_nOriginal, 1);
                    EXPECT_EQ(ListOf(d).m_nRevision, 0);
                    // Another row as revision leaves the original; a press outside the columns does nothing.
                    Press(d, 2, 1);
                    // x = 30 lies between the two radio columns and y = 8 in row 0, so a list that
                    // took the whole row as a target would change the pair here.
                    AfxUserMouse(&ListOf(d), WM_LBUTTONDOWN, CPoint(30, 8));
                    EXPECT_EQ(ListOf(d).m_nOriginal, 1);
                    EXPECT_EQ(ListOf(d).m_nRevision, 2);
                },
                [](CWnd* d) { Click(d, IDOK); }});
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.m_pOriginal, Doc(1));
    EXPECT_EQ(dlg.m_pRevision, Doc(2));
    EXPECT_FALSE(dlg.m_bFixOrigin);
    EXPECT_FALSE(dlg.m_bManual);
}

// The box is usable only while both chosen rows are model space drawings, here rows 0 and 1, and
// while it is checked the manual button is disabled.
TEST_F(CompareDialogTest, FixOriginForTwoModelSpaceDrawingsExcludesManual) {
    CDCompare dlg;
    Fill(dlg, {TRUE, TRUE, FALSE});
    DriveModal({[](CWnd* d) {
                    EXPECT_TRUE(Enabled(d, D::IDC_FIX_ORIGIN));
                    EXPECT_TRUE(Enabled(d, D::IDC_MANUAL));
                    Click(d, D::IDC_FIX_ORIGIN);
                    EXPECT_FALSE(Enabled(d, D::IDC_MANUAL));
                    Click(d, D::IDC_FIX_ORIGIN);
                    EXPECT_TRUE(Enabled(d, D::IDC_MANUAL));
                    // A raster row as revision clears and disables the box.
                    Click(d, D::IDC_FIX_ORIGIN);
                    Press(d, 2, 1);
                    EXPECT_EQ(Checked(d, D::IDC_FIX_ORIGIN), BST_UNCHECKED);
                    EXPECT_FALSE(Enabled(d, D::IDC_FIX_ORIGIN));
                    EXPECT_TRUE(Enabled(d, D::IDC_MANUAL));
                    // Row 1 makes the pair eligible again, but the check lost to the raster row
                    // does not come back. The click two lines on has to set it anew for
                    // m_bFixOrigin to end as TRUE.
                    Press(d, 1, 1);
                    EXPECT_TRUE(Enabled(d, D::IDC_FIX_ORIGIN));
                    Click(d, D::IDC_FIX_ORIGIN);
                },
                [](CWnd* d) { Click(d, IDOK); }});
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.m_pOriginal, Doc(0));
    EXPECT_EQ(dlg.m_pRevision, Doc(1));
    EXPECT_TRUE(dlg.m_bFixOrigin);
    EXPECT_FALSE(dlg.m_bManual);

    // "Manual adjustment..." ends the dialog with OK, the manual flag and no fix.
    CDCompare manual;
    Fill(manual, {TRUE, TRUE});
    // A single step is enough, since the manual button closes the dialog itself and no OK click
    // follows.
    DriveModal({[](CWnd* d) { Click(d, D::IDC_MANUAL); }});
    EXPECT_EQ(manual.DoModal(), IDOK);
    EXPECT_TRUE(manual.m_bManual);
    EXPECT_FALSE(manual.m_bFixOrigin);
    EXPECT_EQ(manual.m_pRevision, Doc(1));
}

TEST_F(CompareDialogTest, FewerThanTwoDrawingsDisableBothWaysOn) {
    for (size_t n : {size_t(0), size_t(1)}) {
        CDCompare dlg;
        Fill(dlg, std::vector<BOOL>(n, FALSE));
        DriveModal({[](CWnd* d) {
                        EXPECT_FALSE(Enabled(d, IDOK));
                        EXPECT_FALSE(Enabled(d, D::IDC_MANUAL));
                        EXPECT_FALSE(Enabled(d, D::IDC_FIX_ORIGIN));
                        // With no drawings this press meets an empty list, with one drawing the
                        // row that is already there. Neither may end in a result: after Cancel
                        // m_pOriginal is still null.
                        Press(d, 0, 1);
                    },
                    [](CWnd* d) { Click(d, IDCANCEL); }});
        EXPECT_EQ(dlg.DoModal(), IDCANCEL) << n;
        EXPECT_EQ(dlg.m_pOriginal, nullptr);
    }
}

// Row 0 covers y 0 to 15 and row 1 y 16 to 31, so the sample points (30, 8) and (30, 24) lie in
// different rows, both between the radio columns where the plain row background shows.
TEST_F(CompareDialogTest, RowUnderThePointerIsDrawnLight) {
    CDCompare dlg;
    Fill(dlg, {FALSE, FALSE});
    DriveModal({[this](CWnd* d) {
                    CDoubleRadioListBox& list = ListOf(d);
                    AfxPumpAll();
                    EXPECT_EQ(Pixel(list, 30, 24), RGB(255, 255, 255));
                    AfxUserMouse(&list, WM_MOUSEMOVE, CPoint(30, 24));
                    // The pixels are read after pumping, so that the repaint asked for by the
                    // mouse move has been drawn. The hot item and column can be read without it,
                    // as the check after the move to x = 48 does.
                    AfxPumpAll();
                    EXPECT_EQ(list.GetHotItem(), 1);
                    EXPECT_EQ(list.GetHotColumn(), -1);
                    EXPECT_EQ(Pixel(list, 30, 24), RGB(240, 240, 255));
                    EXPECT_EQ(Pixel(list, 30, 8), RGB(255, 255, 255));
                    // Over the revision radio of the same row: that column is hot.
                    AfxUserMouse(&list, WM_MOUSEMOVE, CPoint(48, 24));
                    EXPECT_EQ(list.GetHotColumn(), 1);
                    // Moving up to row 0 has to repaint two rows: the one left goes back to white
                    // and the one entered turns light.
                    AfxUserMouse(&list, WM_MOUSEMOVE, CPoint(30, 8));
                    AfxPumpAll();
                    EXPECT_EQ(Pixel(list, 30, 24), RGB(255, 255, 255));
                    EXPECT_EQ(Pixel(list, 30, 8), RGB(240, 240, 255));
                },
                [](CWnd* d) { Click(d, IDCANCEL); }});
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

}  // namespace
