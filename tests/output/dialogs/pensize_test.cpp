// The pen width dialog: in-place width edits, reading and saving pen files,
// storing in the settings only on OK, and the pen colour images.
#include "output/dialogs/pensize.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "tests/vectorize/dialogs/vdialogstest.h"

namespace {

using D = CDPensize;

// File dialogs are answered by the hook with the current filePath, or with Cancel while it is
// empty. The path is looked up when a dialog opens, so a test can read one file and save to
// another without closing the pen dialog.
class PensizeTest : public VDialogsTest {
protected:
    void SetUp() override {
        VDialogsTest::SetUp();
        AfxSetCommonDialogHook([this](CCommonDialog* d) -> INT_PTR {
            auto* f = dynamic_cast<CFileDialog*>(d);
            if (!f || filePath.empty()) return IDCANCEL;
            f->m_selected = {filePath.c_str()};
            return IDOK;
        });
    }
    // The three stored strings as one value, with a bar between them so that text moving from one
    // to the next would also show as a change.
    CString Stored() {
        return App().GetProfileString("ProgramDefault", "Penlist11") + "|" +
               App().GetProfileString("ProgramDefault", "Penlist12") + "|" +
               App().GetProfileString("ProgramDefault", "Penlist13");
    }
    static CListCtrl* List(CWnd* d) { return static_cast<CListCtrl*>(d->GetDlgItem(D::IDC_LIST)); }
    // Edits the row's width as the user does: select, "Edit...", type, end.
    static void Type(CWnd* d, int row, LPCTSTR text) {
        // "Edit..." works on the selected row, so the selection has to come first; the typed text
        // then ends the edit that the button started.
        AfxUserSelect(List(d), row);
        Click(d, D::IDC_EDIT);
        AfxUserEndLabelEdit(List(d), text);
    }
    std::string filePath;
};

TEST_F(PensizeTest, TypedWidthsAreStoredInHundredthsAndOutOfRangeRefused) {
    struct Case {
        const char* typed;
        int stored;  // -1: refused, the row keeps 18
        const char* shown;
    } cases[] = {
        {"0.35", 35, "0.35 mm"}, {"0.29", 29, "0.29 mm"}, {"5", 500, "5.00 mm"}, {"0", 0, "0.00 mm"},
        {"abc", 0, "0.00 mm"},   {"5.01", -1, "0.18 mm"}, {"-1", -1, "0.18 mm"}, {"-0.001", -1, "0.18 mm"},
    };
    CDPensize dlg;
    DriveModal({[&](CWnd* d) {
        ASSERT_EQ(List(d)->GetItemCount(), 254);
        EXPECT_EQ(List(d)->GetItemText(0, 0), "0.18 mm");
        EXPECT_EQ(List(d)->GetItemText(253, 1), "254");
        // Each case edits its own row, so each starts from the untouched 18 that a refused value
        // must leave behind.
        for (size_t i = 0; i < std::size(cases); ++i) {
            // Boxes add up over the cases; the difference shows whether this one was refused.
            const size_t before = boxes.size();
            Type(d, static_cast<int>(i), cases[i].typed);
            EXPECT_EQ(List(d)->GetItemText(static_cast<int>(i), 0), cases[i].shown) << cases[i].typed;
            EXPECT_EQ(dlg.GetPenTable().m_nWidth[i], cases[i].stored < 0 ? 18 : cases[i].stored) << cases[i].typed;
            EXPECT_EQ(boxes.size() - before, cases[i].stored < 0 ? 1u : 0u) << cases[i].typed;
        }
        Click(d, IDOK);
    }});
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(boxes.front(), "To big value can't exceed 5mm");
    // OK stored the table: a new dialog shows it.
    CDPensize again;
    // Rows 0 and 2 had the first and third cases, "0.35" and "5"; the new dialog can know them
    // only from the settings.
    DriveModal({[&](CWnd* d) {
        EXPECT_EQ(List(d)->GetItemText(0, 0), "0.35 mm");
        EXPECT_EQ(List(d)->GetItemText(2, 0), "5.00 mm");
        Click(d, IDCANCEL);
    }});
    EXPECT_EQ(again.DoModal(), IDCANCEL);
}

TEST_F(PensizeTest, CancelAfterReadingLeavesTheSettingsAndSavingWritesTheFile) {
    {
        CDPensize first;  // store a known table
        DriveModal({[&](CWnd* d) {
            Type(d, 0, "0.5");
            Click(d, IDOK);
        }});
        ASSERT_EQ(first.DoModal(), IDOK);
    }
    // Taken after a table was stored by OK, so the comparison at the end is with real content and
    // not with empty settings.
    const CString stored = Stored();
    char name[] = "/tmp/mv-pens-XXXXXX";
    // Creates a file with a name nobody else uses; the file itself is closed at once, as the test
    // only needs the name to build its own two from.
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    close(fd);
    const std::string pen = std::string(name) + ".pen";
    {
        // The stream is a temporary, destroyed at the end of the statement, so the text is on disk
        // before the dialog reads it.
        std::ofstream(pen) << "70\n13\n";
    }
    filePath = pen;
    CDPensize dlg;
    DriveModal({[&](CWnd* d) {
        Click(d, D::IDC_READ);
        EXPECT_EQ(List(d)->GetItemText(0, 0), "0.70 mm");
        // The file has two lines for 254 pens: the last value, 13, is used for all the rows after
        // it.
        EXPECT_EQ(List(d)->GetItemText(253, 0), "0.13 mm");
        Type(d, 1, "1.25");
        filePath = std::string(name) + "-out.pen";
        Click(d, D::IDC_SAVE);
        Click(d, IDCANCEL);
    }});
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    // Reading a file, editing and saving to a file all leave the settings alone; only OK writes
    // them.
    EXPECT_EQ(Stored(), stored);
    std::ifstream out(filePath);
    std::stringstream text;
    text << out.rdbuf();
    EXPECT_EQ(text.str().substr(0, 12), "70\n125\n13\n");
    std::remove(name);
    std::remove(pen.c_str());
    std::remove(filePath.c_str());
}

TEST_F(PensizeTest, EditWithoutARowDoesNothingAndTheImagesShowThePenColours) {
    CDPensize dlg;
    DriveModal({[&](CWnd* d) {
        Click(d, D::IDC_EDIT);
        // With no row selected there is nothing to edit, so no edit control may appear.
        EXPECT_EQ(List(d)->GetEditControl(), nullptr);
        CImageList* images = List(d)->GetImageList(LVSIL_SMALL);
        ASSERT_NE(images, nullptr);
        ASSERT_EQ(images->GetImageCount(), 254);
        // The images are 16 x 16, so 8 * 16 + 8 = 136 is the pixel in the middle; the mask drops
        // the alpha byte.
        auto centre = [&](int i) { return (*images->GetImagePixels(i))[8 * 16 + 8] & 0xFFFFFF; };
        EXPECT_EQ(centre(0), 0xFF0000u);  // pen 1: red (BGRA read as 0xRRGGBB)
        EXPECT_EQ(centre(6), 0x000000u);  // pen 7: black
        // Alpha is the top byte, and 0 there lets the list's background show around the coloured
        // shape.
        EXPECT_EQ((*images->GetImagePixels(0))[0] >> 24, 0u);  // the corner is transparent
        Click(d, IDCANCEL);
    }});
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

}  // namespace
