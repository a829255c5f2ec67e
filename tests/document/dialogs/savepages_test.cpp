// The Save As pages: the raster page's nearest paper, colour and refused dpi,
// the DWG page's format by the document's extension, its "..." with the
// relative name and its two placements, the "Save raster" choice, "<< Back",
// and which page a document kind and file type get.
#include <filesystem>
#include <fstream>

#include "document/dialogs/savepages.h"
#include "document/qentxpdoc.h"
#include "document/saveas.h"
#include "raster/craster.h"
#include "tests/document/dialogs/savedlgtest.h"
#include "vector/entline.h"
#include "vector/vdb.h"

namespace {

using R = CDSaveToRaster;
using W = CDSaveToDwg;

// Runs the option pages that come before a Save As and checks the values they take in and hand
// back. The tests on this fixture build a page directly, set its members, queue clicks with
// DriveModal and read the members after DoModal. Message boxes and the file dialog take their
// replies from the inherited answers and chosenPath, which must be set before the click that needs
// them. The later fixture goes one level up: it makes a document of a given kind and lets
// RunSaveAsOptionPage pick the page and copy its results into a CSaveAsValues.
class SavePagesTest : public SaveDialogTest {};

// The distances in the table fit the mean of the two side differences. For 2000000 x 2900000
// against A4S at 2100000 x 2970000 that is (100000 + 70000) / 2 = 85000. With 0 x 0 the smallest
// paper is the nearest one.
TEST_F(SavePagesTest, TheRasterPageStartsOnTheNearestPaper) {
    struct Case {
        int width, height;
        const char* paper;
    } cases[] = {
            {2100000, 2970000, "A4S  (297 x 210 mm)"}, // distance 0
            {2000000, 2900000, "A4S  (297 x 210 mm)"}, // 85000, the nearest
            {8410000, 5940000, "A1  (594 x 841 mm)"},
            {2159000, 2794000, "Letter  (11 x 8 1/2 in.)"},
            {0, 0, "A5  (148 x 210 mm)"},
    };
    for (const Case& c : cases) {
        CDSaveToRaster page(29);
        page.m_nWidth = c.width;
        page.m_nHeight = c.height;
        DriveModal({[&](CWnd* d) {
            EXPECT_EQ(ComboText(d, R::IDC_SIZE), c.paper) << c.width << " x " << c.height;
            Click(d, IDCANCEL);
        }});
        EXPECT_EQ(page.DoModal(), IDCANCEL);
    }
}

// A refused dpi must leave the page open with its other entries intact, so the same run goes on to
// a good value and checks the whole result.
TEST_F(SavePagesTest, TheRasterPageTakesSizeDpiAndColourAndRefusesADpiThatIsNoWholeNumber) {
    const int colourFormat = 75; // PNG keeps colour
    CDSaveToRaster page(colourFormat);
    page.m_nWidth = 2100000;
    page.m_nHeight = 2970000;
    page.m_nDpi = 150;
    // The colour member is the index in the list: 2 is the 24-bit item here, and choosing item 1
    // below comes back as 1.
    page.m_nColor = 2;
    DriveModal({[&](CWnd* d) {
        EXPECT_EQ(ComboText(d, R::IDC_COLOR), "24-bit (color)");
        EXPECT_TRUE(Enabled(d, R::IDC_COLOR));
        EXPECT_EQ(TextOf(d, R::IDC_DPI), "150");
        // The text is searched for the number, not compared whole, so the check does not depend on
        // what stands around it.
        EXPECT_NE(TextOf(d, R::IDC_WIDTH).Find("210.0"), -1);
        // A3 from the list fills both sides.
        AfxUserSelect(d->GetDlgItem(R::IDC_SIZE), 3);
        EXPECT_NE(TextOf(d, R::IDC_WIDTH).Find("420.0"), -1);
        EXPECT_NE(TextOf(d, R::IDC_HEIGHT).Find("297.0"), -1);
        for (const char* bad : {"abc", "0", "-5", "12x"}) {
            AfxUserSetText(d->GetDlgItem(R::IDC_DPI), bad);
            Click(d, IDOK);
            EXPECT_TRUE(d->IsWindowVisible()) << bad; // still open
        }
        // Four bad texts, one message box each.
        EXPECT_EQ(boxes.size(), 4u);
        AfxUserSetText(d->GetDlgItem(R::IDC_DPI), "333");
        AfxUserSelect(d->GetDlgItem(R::IDC_COLOR), 1);
        Click(d, IDOK);
    }});
    EXPECT_EQ(page.DoModal(), IDOK);
    EXPECT_EQ(page.m_nDpi, 333);
    EXPECT_EQ(page.m_nColor, 1);
    // The sides come from the A3 chosen in the list, 420 x 297 mm, and no longer from the 210 mm
    // width set at the start.
    EXPECT_EQ(page.m_nWidth, 4200000);
    EXPECT_EQ(page.m_nHeight, 2970000);
}

// The page shows a side with one decimal, which is coarser than its value, so an untouched field
// must return the stored number instead of its text. The sizes come from pixels: 2481 / 300 x
// 254000 = 2100580, and 3509 / 300 x 254000 = 2970953 with the fraction dropped.
TEST_F(SavePagesTest, ASideLeftAsShownKeepsItsExactSize) {
    // 2481 x 3509 pixels at 300 dpi: shown as 210.1 x 297.1 mm, whose width
    // read back from the text would give 2482 pixels.
    struct Case {
        const char* what;
        const char* typedWidth; // nullptr: left as shown
        int width, height;
    } cases[] = {
            {"both left as shown", nullptr, 2100580, 2970953},
            {"the width typed", "100", 1000000, 2970953},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CDSaveToRaster page(29);
        page.m_nWidth = 2100580;
        page.m_nHeight = 2970953;
        DriveModal({[&](CWnd* d) {
            EXPECT_NE(TextOf(d, R::IDC_WIDTH).Find("210.1"), -1);
            // Typing 100 means 100 mm, which is 1000000 units; the height stays untouched in both
            // cases and must keep its exact value.
            if (c.typedWidth) AfxUserSetText(d->GetDlgItem(R::IDC_WIDTH), c.typedWidth);
            Click(d, IDOK);
        }});
        ASSERT_EQ(page.DoModal(), IDOK);
        EXPECT_EQ(page.m_nWidth, c.width);
        EXPECT_EQ(page.m_nHeight, c.height);
        EXPECT_EQ(SaveAsPixels(page.m_nHeight, 300), 3509);
        // The pixel count of the width holds only where the width was left as shown.
        if (!c.typedWidth) {
            EXPECT_EQ(SaveAsPixels(page.m_nWidth, 300), 2481);
        }
    }
}

// The preset 2 would be the 24-bit item; for this format the page shows the 1-bit item in a
// disabled list, and OK stores 0.
TEST_F(SavePagesTest, AFormatWithoutColourShowsOneBitAndKeepsIt) {
    CDSaveToRaster page(29);
    page.m_nColor = 2;
    page.m_nWidth = page.m_nHeight = 1000000;
    DriveModal({[&](CWnd* d) {
        EXPECT_EQ(ComboText(d, R::IDC_COLOR), "1-bit (black/white)");
        EXPECT_FALSE(Enabled(d, R::IDC_COLOR));
        Click(d, IDOK);
    }});
    EXPECT_EQ(page.DoModal(), IDOK);
    EXPECT_EQ(page.m_nColor, 0);
}

// The four pages go through a CDialog pointer and one shared button id, so the caller can treat
// the back result alike for them.
TEST_F(SavePagesTest, EveryPageGoesBackWithFour) {
    CDSaveToRaster raster(29);
    raster.m_nWidth = raster.m_nHeight = 1000000;
    CDSaveToDwg dwg("/d/a.tif", "/d/a.dxf");
    CDSaveOnlyVec onlyVec;
    CDRedlineToDwg redline;
    for (CDialog* page : std::initializer_list<CDialog*>{&raster, &dwg, &onlyVec, &redline}) {
        DriveModal({[&](CWnd* d) {
            EXPECT_EQ(TextOf(d, CSaveAsPage::IDC_BACK), "<< Back");
            Click(d, CSaveAsPage::IDC_BACK);
        }});
        EXPECT_EQ(page->DoModal(), kSaveAsBack);
    }
}

// The extension is compared without regard to case, and a name without one counts as TIFF. The
// raster's name is built from the drawing: /d/out/a1.dxf with a PNG document gives /d/out/a1.png,
// shown as a1.png because both lie in one folder.
TEST_F(SavePagesTest, TheDwgPageTakesItsFormatFromTheDocumentsExtension) {
    struct Case {
        const char* document;
        int format;
        const char* color;
        bool colorEnabled;
        const char* shown;
    } cases[] = {
            {"/d/scan.PNG", 2, "24-bit (color)", true, "a1.png"},
            {"/d/scan.tif", 0, "1-bit (black/white)", false, "a1.tif"},
            {"/d/scan.Cal", 1, "1-bit (black/white)", false, "a1.cal"},
            {"/d/scan", 0, "1-bit (black/white)", false, "a1.tif"},
    };
    for (const Case& c : cases) {
        CDSaveToDwg page(c.document, "/d/out/a1.dxf");
        EXPECT_EQ(page.m_nFormat, c.format) << c.document;
        DriveModal({[&](CWnd* d) {
            EXPECT_EQ(ComboText(d, W::IDC_COLOR), c.color) << c.document;
            EXPECT_EQ(Enabled(d, W::IDC_COLOR), c.colorEnabled) << c.document;
            EXPECT_EQ(TextOf(d, W::IDC_NAME), c.shown);
            EXPECT_EQ(ComboText(d, W::IDC_DPI), "300");
            EXPECT_TRUE(d->IsDlgButtonChecked(W::IDC_EXTERNAL));
            Click(d, IDCANCEL);
        }});
        EXPECT_EQ(page.DoModal(), IDCANCEL);
        // The member holds the full path although the page shows the short name, and it is filled
        // in even when the page is cancelled.
        EXPECT_EQ(page.m_strRasterPath, CString("/d/out/") + c.shown);
    }
}

TEST_F(SavePagesTest, BrowsingForCalsAfterPngResetsTheColourAndShowsTheNameRelativeToTheDrawing) {
    CDSaveToDwg page("/d/scan.PNG", "/d/out/a1.dxf");
    DriveModal({[&](CWnd* d) {
        // The file dialog hook reads these two members at the moment of the click, so they are set
        // inside the step, just before each Browse.
        chosenPath = "/d/out/rasters/a1.cal";
        chosenIndex = 2; // CALS Type 1
        Click(d, W::IDC_BROWSE);
        EXPECT_EQ(offeredName, "/d/out/a1.png");
        // File dialog filters count from 1 while m_nFormat counts from 0, so filter 3 is format 2.
        EXPECT_EQ(offeredIndex, 3u); // PNG
        EXPECT_NE(offeredFilter.find("CALS Type 1 (*.cal)"), std::string::npos);
        EXPECT_EQ(offeredFilter.find("CALS"), offeredFilter.find("|") + 1); // TIFF, CALS, PNG in order
        EXPECT_EQ(ComboText(d, W::IDC_COLOR), "1-bit (black/white)");
        EXPECT_FALSE(Enabled(d, W::IDC_COLOR));
        EXPECT_EQ(TextOf(d, W::IDC_NAME), "./rasters/a1.cal");
        // A file beside the parent folder, then one sharing no folder.
        chosenPath = "/d/a1.png";
        chosenIndex = 3;
        Click(d, W::IDC_BROWSE);
        // The name is relative to /d/out, the drawing's folder: one level up for a file in /d, and
        // the full path when no folder is shared.
        EXPECT_EQ(TextOf(d, W::IDC_NAME), "../a1.png");
        EXPECT_TRUE(Enabled(d, W::IDC_COLOR));
        chosenPath = "/mnt/other/a1.tif";
        chosenIndex = 1;
        Click(d, W::IDC_BROWSE);
        EXPECT_EQ(TextOf(d, W::IDC_NAME), "/mnt/other/a1.tif");
        // Cancel in the file dialog keeps the choice.
        chosenPath.clear();
        Click(d, W::IDC_BROWSE);
        EXPECT_EQ(TextOf(d, W::IDC_NAME), "/mnt/other/a1.tif");
        Click(d, IDOK);
    }});
    EXPECT_EQ(page.DoModal(), IDOK);
    // The last accepted choice was filter 1, which is format 0, a format without colour here; the
    // cancelled Browse after it changed nothing.
    EXPECT_EQ(page.m_nFormat, 0);
    EXPECT_EQ(page.m_nColor, 0);
    EXPECT_EQ(page.m_strRasterPath, "/mnt/other/a1.tif");
}

// The placement is switched to the picture, back to the external file and again to the picture, so
// both directions of the enabling are checked before OK.
TEST_F(SavePagesTest, TheEmbeddedPictureGreysTheFileControlsAndClearsThePath) {
    CDSaveToDwg page("/d/scan.png", "/d/a1.dxf");
    DriveModal({[&](CWnd* d) {
        Click(d, W::IDC_OLE);
        for (int id : {W::IDC_NAME_LABEL, W::IDC_NAME, W::IDC_BROWSE, W::IDC_DPI_LABEL, W::IDC_DPI, W::IDC_COLOR_LABEL,
                       W::IDC_COLOR})
            EXPECT_FALSE(Enabled(d, id)) << id;
        Click(d, W::IDC_EXTERNAL);
        EXPECT_TRUE(Enabled(d, W::IDC_BROWSE));
        EXPECT_TRUE(Enabled(d, W::IDC_COLOR)); // PNG
        Click(d, W::IDC_OLE);
        Click(d, IDOK);
    }});
    EXPECT_EQ(page.DoModal(), IDOK);
    // With the picture embedded there is no separate file to name, so OK leaves the path empty.
    EXPECT_EQ(page.m_nPlacement, 0);
    EXPECT_EQ(page.m_strRasterPath, "");
}

TEST_F(SavePagesTest, AnExistingRasterFileIsReplacedOnlyWhenTheUserAgrees) {
    char tmpl[] = "/tmp/mv-savepages-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string folder = tmpl;
    // The unnamed stream closes at the end of this statement, so the file is complete on disk
    // before the page looks for it.
    std::ofstream(folder + "/a1.tif") << "old";
    CDSaveToDwg page("/d/scan.tif", (folder + "/a1.dxf").c_str());
    // Replies are taken from the front: the first OK gets No and the page stays, the second step's
    // OK gets Yes and closes it.
    answers = {IDNO, IDYES};
    DriveModal({[&](CWnd* d) {
                    Click(d, IDOK);
                    EXPECT_TRUE(d->IsWindowVisible()); // No keeps the page
                },
                [&](CWnd* d) { Click(d, IDOK); }});
    EXPECT_EQ(page.DoModal(), IDOK);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0], "Should the existing raster file be replaced ?");
    EXPECT_EQ(page.m_strRasterPath, (folder + "/a1.tif").c_str());
    std::filesystem::remove_all(folder);
}

// No item of the dpi list begins with 254, so the list starts with nothing chosen and OK is
// refused once, until an item is picked.
TEST_F(SavePagesTest, ThePresetDpiShowsWhenAnItemBeginsWithItAndIsRefusedOtherwise) {
    CDSaveToDwg page("/d/scan.tif", "/d/a1.dxf");
    page.m_nDpi = 254;
    DriveModal({[&](CWnd* d) {
                    EXPECT_EQ(ComboText(d, W::IDC_DPI), "");
                    Click(d, IDOK);
                    EXPECT_TRUE(d->IsWindowVisible());
                    AfxUserSelect(d->GetDlgItem(W::IDC_DPI), 9); // "500"
                },
                [&](CWnd* d) { Click(d, IDOK); }});
    EXPECT_EQ(page.DoModal(), IDOK);
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(page.m_nDpi, 500);
}

// The last argument tells whether the format can hold several pages. With FALSE a starting choice
// of 0, one file, falls back to the current page; with TRUE it stays on one file. Separate files
// come back as 2.
TEST_F(SavePagesTest, SaveRasterGreysOneFileForASinglePageFormatAndShowsTheExampleForSeparateFiles) {
    int choice = 0;
    DriveModal({[&](CWnd* d) {
        EXPECT_FALSE(Enabled(d, CDSaveRaster::IDC_ONE_FILE));
        EXPECT_TRUE(d->IsDlgButtonChecked(CDSaveRaster::IDC_CURRENT));
        EXPECT_FALSE(Enabled(d, CDSaveRaster::IDC_EXAMPLE));
        EXPECT_EQ(TextOf(d, CDSaveRaster::IDC_EXAMPLE), "plan_001.png...");
        Click(d, CDSaveRaster::IDC_SEPARATE);
        EXPECT_TRUE(Enabled(d, CDSaveRaster::IDC_EXAMPLE));
        Click(d, CDSaveRaster::IDC_CURRENT);
        EXPECT_FALSE(Enabled(d, CDSaveRaster::IDC_EXAMPLE));
        Click(d, CDSaveRaster::IDC_SEPARATE);
        Click(d, IDOK);
    }});
    EXPECT_TRUE(RunSaveRasterChoice(choice, "plan_001.png...", FALSE));
    EXPECT_EQ(choice, 2);

    choice = 0;
    DriveModal({[&](CWnd* d) {
        EXPECT_TRUE(Enabled(d, CDSaveRaster::IDC_ONE_FILE));
        EXPECT_TRUE(d->IsDlgButtonChecked(CDSaveRaster::IDC_ONE_FILE));
        Click(d, IDCANCEL);
    }});
    EXPECT_FALSE(RunSaveRasterChoice(choice, "plan_001.tif...", TRUE));
}

// A document of the kind, with one line and with a loaded raster when asked.
class SavePagePickTest : public SaveDialogTest {
protected:
    // Puts the fixture's document into the state of one table row; it may be called again on the
    // same document.
    void Make(int kind, bool vectors, bool raster) {
        CQZVdb* vdb = GiveOnePageDatabase(doc);
        if (vectors) vdb->AddEntity(new CEntityLine(0, 0, 500000, 500000, 0xFF, 0, FALSE), nullptr);
        doc.m_pVdb->GetExtent(0) = CRect(0, 0, 2100000, 2970000);
        if (raster) {
            delete doc.m_pRaster;
            // 2480 x 3508 pixels at 300 dpi is about 210 x 297 mm, which matches the extent set
            // above.
            doc.m_pRaster = new CRaster(300, 1, 2480, 3508, 0, 0);
        }
        doc.m_nKind = kind;
    }
    CQentXPDoc doc;
};

// The page is recognised by its caption. A document of kind 1 saved as DWG gets a page only with a
// raster loaded, and one of kind 3 gets the markup page for DWG or DWF only when it has entities.
TEST_F(SavePagePickTest, TheDocumentKindAndTheFileTypeChooseThePage) {
    struct Case {
        int docKind;
        bool vectors, raster;
        int entryKind;
        const char* page; // "" for none
    } cases[] = {
            {1, true, false, kSaveAsRaster, "Save to raster"},
            {1, true, false, kSaveAsDwg, ""},
            {1, true, true, kSaveAsDwg, "Save as DWG/DXF"},
            {1, true, false, kSaveAsDwf, "Only vectors"},
            {1, true, false, kSaveAsNative, ""},
            {2, true, true, kSaveAsDwg, "Save as DWG/DXF"},
            {2, true, true, kSaveAsVector, "Only vectors"},
            {3, true, false, kSaveAsDwg, "Markup and vectors"},
            {3, false, false, kSaveAsDwg, ""},
            {3, true, false, kSaveAsDwf, "Markup and vectors"},
            {3, false, false, kSaveAsDwf, ""},
            {3, false, false, kSaveAsVector, "Only vectors"},
            {7, false, false, kSaveAsDwg, "Save as DWG/DXF"},
            {7, false, false, kSaveAsDgn, ""},
            {6, false, false, kSaveAsDwf, "Only vectors"},
    };
    for (const Case& c : cases) {
        Make(c.docKind, c.vectors, c.raster);
        CSaveAsFT entry("x", "x", c.entryKind, c.entryKind == kSaveAsRaster ? 29 : 0);
        CSaveAsValues values;
        // Stays empty when no page opens, because the step that fills it then does not run.
        std::string shown;
        DriveModal({[&](CWnd* d) {
            shown = Caption(d).GetString();
            Click(d, IDCANCEL);
        }});
        const int result = RunSaveAsOptionPage(&doc, entry, values, "/d/a.tif", "/d/a.dxf");
        // Drops the step left over from a row without a page, which would otherwise act on the
        // next row's page.
        AfxClearModalDrivers();
        EXPECT_EQ(shown, c.page) << c.docKind << " " << c.entryKind;
        // A save that needs no page returns IDOK, so the caller goes on as if a page had been
        // accepted.
        EXPECT_EQ(result, *c.page ? IDCANCEL : IDOK) << c.docKind << " " << c.entryKind;
    }
}

TEST_F(SavePagePickTest, ThePagesHandTheirValuesBack) {
    Make(2, true, true);
    CSaveAsFT raster("PNG", "png", kSaveAsRaster, 75);
    CSaveAsValues values;
    values.nWidth = 2100000;
    values.nHeight = 2970000;
    values.nDpi = 200;
    // The caller's values hold bits per pixel while the page holds a list index: 8 bits selects
    // item 1, and choosing item 2 returns 24.
    values.nBitsPerPixel = 8;
    DriveModal({[&](CWnd* d) {
        EXPECT_EQ(TextOf(d, R::IDC_DPI), "200");
        EXPECT_EQ(ComboText(d, R::IDC_COLOR), "8-bit (color)");
        AfxUserSelect(d->GetDlgItem(R::IDC_COLOR), 2);
        Click(d, IDOK);
    }});
    EXPECT_EQ(RunSaveAsOptionPage(&doc, raster, values, "/d/a.tif", "/d/a.png"), IDOK);
    EXPECT_EQ(values.nBitsPerPixel, 24);
    EXPECT_EQ(values.nDpi, 200);

    // The DWG page of a raster document starts at the raster's dpi.
    CSaveAsFT dxf("AutoCAD 2000-2002 ", "dxf", kSaveAsDwg, 1023);
    // Starts the second page from default values, so nothing of the PNG run can pass for its
    // result.
    values = CSaveAsValues();
    values.nDpi = 400;
    DriveModal({[&](CWnd* d) {
        EXPECT_EQ(ComboText(d, W::IDC_DPI), "400");
        Click(d, IDOK);
    }});
    EXPECT_EQ(RunSaveAsOptionPage(&doc, dxf, values, "/d/a.cal", "/d/a1.dxf"), IDOK);
    // The folder and base name come from the drawing, the extension from the .cal document.
    EXPECT_EQ(values.strRasterRef, "/d/a1.cal");
    EXPECT_EQ(values.nRasterRefFormat, 50);
    EXPECT_EQ(values.nDpi, 400);
    EXPECT_FALSE(values.bOle);
    EXPECT_EQ(values.nWidth, doc.GetDrawingSize().cx);
}

} // namespace
