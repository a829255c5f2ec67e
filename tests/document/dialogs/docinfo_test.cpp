// The document information dialogs: the font and x-ref mapping lists with
// their 30/70 columns through resizing and reopening, and the lines of the
// properties tree for raster, scanned, deep and vector documents.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "document/dialogs/docinfo.h"
#include "document/qentxpdoc.h"
#include "raster/craster.h"
#include "tests/app/settings_fixture.h"
#include "tests/raster/dialogs/sizestest.h"
#include "vector/vdb.h"

namespace {

// Runs dialogs against private settings, in which a dialog's size and place outlast the dialog.
// Modal drivers are cleared before and after a test, so a leftover one cannot act on a dialog of
// the next.
class DocInfo : public PrivateSettingsTest {
protected:
    void SetUp() override {
        PrivateSettingsTest::SetUp();
        AfxClearModalDrivers();
    }
    void TearDown() override {
        AfxPumpAll();
        AfxClearModalDrivers();
        // Closes windows that a failed test left open. The settings are given up last, after the
        // windows that use them are gone.
        for (HWND h : AfxGetTopLevelWindows()) CWnd::FromHandle(h)->DestroyWindow();
        PrivateSettingsTest::TearDown();
    }
    // Converts from screen to client coordinates of the dialog, so the result can be compared with
    // its client rectangle.
    static CRect RectOf(CWnd* d, int id) {
        CRect r;
        d->GetDlgItem(id)->GetWindowRect(&r);
        d->ScreenToClient(&r);
        return r;
    }
    // The two lists' widths and column widths.
    struct Lists {
        // Index 0 is the font list and 1 the x-ref list, in the order in which Read visits them.
        int width[2], col0[2], col1[2], rows[2];
    };
    static Lists Read(CWnd* d) {
        Lists l{};
        int i = 0;
        for (int id : {CDFontXref::IDC_FONTS, CDFontXref::IDC_XREFS}) {
            auto* list = static_cast<CListCtrl*>(d->GetDlgItem(id));
            CRect client;
            // The client width, without borders, is what the two columns divide between them.
            list->GetClientRect(&client);
            l.width[i] = client.Width();
            l.col0[i] = list->GetColumnWidth(0);
            l.col1[i] = list->GetColumnWidth(1);
            l.rows[i] = list->GetItemCount();
            ++i;
        }
        return l;
    }
};

TEST_F(DocInfo, ADrawingWithoutMissingFilesShowsTwoEmptyListsSplitThirtySeventy) {
    CDFontXref dlg({}, {});
    Lists shown{};
    int columns = 0;
    // The driver is queued before DoModal, which does not return until the dialog closes. What it
    // reads goes into locals, as the controls no longer exist for the checks afterwards.
    DriveModal({[&](CWnd* d) {
        shown = Read(d);
        columns = static_cast<CListCtrl*>(d->GetDlgItem(CDFontXref::IDC_FONTS))->GetColumnCount();
        Click(d, IDOK);
    }});
    dlg.DoModal();
    for (int i : {0, 1}) {
        EXPECT_EQ(shown.rows[i], 0);
        // The casts cut off fractions: a width of 305 gives 91 and 213 - 3 = 210, so the columns
        // together stay a little narrower than the list.
        EXPECT_EQ(shown.col0[i], int(shown.width[i] * 0.3));
        EXPECT_EQ(shown.col1[i], int(shown.width[i] * 0.7) - 3);
    }
    EXPECT_EQ(columns, 2);
}

TEST_F(DocInfo, WideningWidensBothListsKeepingTheSplitAndTheSizeIsKept) {
    CMappingRows fonts = {{"romans.shx", "/usr/share/fonts/romans.ttf"}, {"txt.shx", "built-in font"}};
    CMappingRows xrefs = {{"site.dwg", "/plans/site.dwg"}};
    Lists before{}, after{};
    CRect grown, client, label0, label1;
    CString firstFont, firstMapped;
    {
        CDFontXref dlg(fonts, xrefs);
        DriveModal({[&](CWnd* d) {
            before = Read(d);
            auto* list = static_cast<CListCtrl*>(d->GetDlgItem(CDFontXref::IDC_FONTS));
            firstFont = list->GetItemText(0, 0);
            firstMapped = list->GetItemText(0, 1);
            CRect w;
            d->GetWindowRect(&w);
            // The extra width must reach both lists in full, 100 pixels each; the extra height
            // moves the second label.
            d->MoveWindow(w.left, w.top, w.Width() + 100, w.Height() + 60);
            after = Read(d);
            d->GetWindowRect(&grown);
            d->GetClientRect(&client);
            label0 = RectOf(d, CDFontXref::IDC_FONT_LABEL);
            label1 = RectOf(d, CDFontXref::IDC_XREF_LABEL);
            Click(d, IDOK);
        }});
        dlg.DoModal();
    }
    EXPECT_EQ(firstFont, "romans.shx");
    EXPECT_EQ(firstMapped, "/usr/share/fonts/romans.ttf");
    EXPECT_EQ(before.rows[0], 2);
    EXPECT_EQ(before.rows[1], 1);
    for (int i : {0, 1}) {
        EXPECT_EQ(after.width[i], before.width[i] + 100) << i;
        EXPECT_EQ(after.col0[i], int(after.width[i] * 0.3)) << i;
        EXPECT_EQ(after.col1[i], int(after.width[i] * 0.7) - 3) << i;
    }
    // The second label stays centred between the first one and the bottom.
    EXPECT_NEAR((label1.top + label1.bottom) / 2, (label0.bottom + client.bottom) / 2, 1);

    // Reopened: at the size and place it was closed with.
    CDFontXref again(fonts, xrefs);
    CRect reopened;
    DriveModal({[&](CWnd* d) {
        d->GetWindowRect(&reopened);
        Click(d, IDOK);
    }});
    again.DoModal();
    // Both are window rectangles in screen coordinates, so equality covers the place as well as
    // the size.
    EXPECT_EQ(reopened, grown);
}

// --- the properties tree -----------------------------------------------------------------------

class DocProperties : public PrivateSettingsTest {
protected:
    void TearDown() override {
        doc.ResetContents();
        AfxClearModalDrivers();
        PrivateSettingsTest::TearDown();
    }
    // Puts an empty vector database and the given raster, which may be null, into the document.
    // The pointers are simply overwritten, so ResetContents has to run before a second call in the
    // same test.
    void Raster(CRaster* raster) {
        doc.m_bAutoDelete = FALSE;
        doc.m_pVdb = new CQZVdb;
        doc.m_pRaster = raster;
        doc.m_nKind = 2;
    }
    std::vector<std::string> Lines() {
        std::vector<std::string> out;
        for (const CPropertyLine& l : DescribeDocument(&doc, nullptr, "mm")) out.push_back(l.text.GetString());
        return out;
    }
    // Compares whole lines: "File size:" is not found in "File size: 0 bytes", which lets a test
    // tell a bare label from one with a value.
    static bool Has(const std::vector<std::string>& lines, const std::string& text) {
        return std::find(lines.begin(), lines.end(), text) != lines.end();
    }
    CQentXPDoc doc;
};

TEST_F(DocProperties, AOneBitRasterShowsItsColoursBytesAndMillimetres) {
    // Depth 0 means one bit per pixel: 2000 / 8 = 250 bytes a row, times 3000 rows, is 750000. At
    // 300 dpi, 2000 pixels are 2000 / 300 * 25.4 = 169.3 mm and 3000 are 254.0 mm.
    Raster(new CRaster(300, 0, 2000, 3000, 0, 0));
    const std::vector<std::string> lines = Lines();
    for (const char* expected :
         {"Raster properties", "Resolution: 300 dpi", "Number of colors: 2 (1 bit)", "Raster size: 750000 bytes",
          "Width: 169.3 mm", "Height: 254.0 mm", "Width: 2000 pixel", "Height: 3000 pixel"})
        EXPECT_TRUE(Has(lines, expected)) << expected;
    // A raster without a file: the size label alone, no type.
    EXPECT_TRUE(Has(lines, "File size:"));
    EXPECT_TRUE(Has(lines, "File type:"));
}

TEST_F(DocProperties, ScannedDeepAndDpiLessRastersAndVectorDocuments) {
    // The first two paths are recognised as scanner output by their names, with the extension in
    // either case, and show no size. The .jqv path gets "-" as type and 0 bytes. Depth 4 is 32
    // bits: 10 * 10 * 4 = 400 bytes and 2^32 colours.
    struct Case {
        int depth, dpi;
        const char* path;
        std::vector<std::string> present;
        int millimetreWidths; // the extent's, and the raster's with a dpi
    } cases[] = {
            {0, 200, "/tmp/TWAIN_3f2a.tmp", {"File type: TWAIN Source", "File size:"}, 2},
            {0, 200, "/tmp/SCAN0001.TMP", {"File type: TWAIN Source", "File size:"}, 2},
            {0, 200, "Clipboard", {"File type: Clipboard", "File size:"}, 2},
            {0, 200, "/data/page.jqv", {"File type: -", "File size: 0 bytes"}, 2},
            {4, 200, "", {"Number of colors: 4294967296 (32 bit)", "Raster size: 400 bytes"}, 2},
            {0, 0, "", {"Width: 10 pixel", "Resolution: 0 dpi"}, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.path);
        doc.ResetContents();
        // The raster is built with a stand-by value of 100 dpi, and the page's resolution is set
        // to 0 only afterwards.
        auto* raster = new CRaster(k.dpi > 0 ? k.dpi : 100, k.depth, 10, 10, 0, 0);
        if (k.dpi == 0) raster->GetPage()->SetResolution(0, 0); // as a file without one gives it
        raster->SetPath(k.path);
        Raster(raster);
        const std::vector<std::string> lines = Lines();
        for (const std::string& p : k.present) EXPECT_TRUE(Has(lines, p)) << p;
        // Counts only widths in millimetres, as the raster also has a "Width:" line in pixels.
        // Without a dpi the raster's millimetre line is missing and the extent's alone remains.
        EXPECT_EQ(std::count_if(
                          lines.begin(), lines.end(),
                          [](const std::string& l) { return l.rfind("Width:", 0) == 0 && l.find(" mm") != l.npos; }),
                  k.millimetreWidths);
    }
    // A vector document has no raster, DWG or DGN node.
    doc.ResetContents();
    Raster(nullptr);
    // Raster sets kind 2 in every call, so the kind of a vector document has to be set after it.
    doc.m_nKind = 1;
    const std::vector<std::string> lines = Lines();
    EXPECT_TRUE(Has(lines, "Entity properties"));
    EXPECT_TRUE(Has(lines, "Number of entities: 0"));
    EXPECT_FALSE(Has(lines, "Raster properties"));
    EXPECT_FALSE(Has(lines, "DWG properties"));
}

TEST_F(DocProperties, TheDialogShowsTheLinesAsATreeWithItsRootOpen) {
    Raster(new CRaster(300, 0, 200, 300, 0, 0));
    CDProperties dlg;
    dlg.m_pDoc = &doc;
    CString root, first;
    int children = 0;
    DriveModal({[&](CWnd* d) {
        auto* tree = static_cast<CTreeCtrl*>(d->GetDlgItem(CDProperties::IDC_TREE));
        HTREEITEM r = tree->GetRootItem();
        root = tree->GetItemText(r);
        HTREEITEM c = tree->GetChildItem(r);
        first = tree->GetItemText(c);
        // Walks the siblings only, so the lines nested under entities and raster are not counted.
        for (; c; c = tree->GetNextSiblingItem(c)) ++children;
        Click(d, IDOK);
    }});
    dlg.DoModal();
    EXPECT_EQ(root, "Current work");
    EXPECT_EQ(first, "File name:");
    EXPECT_EQ(children, 3); // file name, entities, raster
}

} // namespace
