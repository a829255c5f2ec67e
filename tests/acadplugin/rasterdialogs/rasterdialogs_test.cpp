// The raster dialogs of the plug-in driven headless over a host session: the
// length fields in the drawing's units, the new-raster dialog's limits and
// refusals, the change-size dialog's paper rows and its result, and the
// properties tree.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "acadplugin/arxapp.h"
#include "acadplugin/dialogs/plugindialogs.h"
#include "acadplugin/dialogs/rasterdialogs.h"
#include "platform/acadhost/acadhost.h"
#include "platform/acadhost/aced.h"
#include "platform/mfc/win/winhooks.h"
#include "platform/winapi/userlocale.h"

namespace {

const CString kPictures = MORVALEN_TEST_DATA "/../../res/acadplugin";

// The address of a function-local static gives a handle that is non-null and the same on every
// call, so the resources registered under it in SetUp belong to the module that
// AfxSetResourceHandle then selects.
HINSTANCE PluginModule() {
    static int tag;
    return reinterpret_cast<HINSTANCE>(&tag);
}

// LUNITS decides how the length fields read and write: in these tests 2 gives millimetres, while 3
// and 4 give inches. The ASSERT leaves just this helper when it fails; the calling test runs on
// with the old setting.
void SetLunits(int value) {
    resbuf rb;
    rb.restype = RTSHORT;
    rb.resval.rint = short(value);
    ASSERT_EQ(acedSetVar("LUNITS", &rb), RTNORM);
}

std::string Text(CWnd& dlg, int id) {
    CString s;
    dlg.GetDlgItemText(id, s);
    return s.GetString();
}

// Types into a field and moves the focus on, as the user leaves it.
void Type(CWnd& dlg, int id, const char* text, int next) {
    // The field needs the focus before its text changes, because the dialogs store and reformat a
    // value when the focus leaves. Without the last step a test would read back the raw text, and
    // totals that depend on the field would still be the old ones.
    AfxUserFocus(dlg.GetDlgItem(id));
    AfxUserSetText(dlg.GetDlgItem(id), text);
    AfxUserFocus(dlg.GetDlgItem(next));
}

class RasterDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        // Drivers are queued ahead of DoModal, so a test that stopped in between could leave one
        // behind to be run by this test's first dialog.
        AfxClearModalDrivers();
        RegisterPluginDialogResources(AfxGetModuleResources(PluginModule()), kPictures);
        AfxSetResourceHandle(PluginModule());
        // The dialogs reach this object through the global: it supplies the folder where browsing
        // first starts and keeps the unit and scale between dialogs. The fixture owns it, so it
        // has to exist before a dialog is built and is deleted in TearDown.
        g_pArxApp = app = new CArxApp;
        app->m_strModuleFolder = "/opt/plugin/";
        // The browse folder is static and outlives any dialog and test. Emptying it makes the
        // first Browse start in the Examples folder below the module folder.
        CDNewRaster::SetBrowseFolder("");
        SetLunits(2);
        // Message boxes are answered with IDOK at once and their texts collected, so a refusal can
        // be checked without a window waiting for input.
        previousBox = AfxSetMessageBoxHook([this](CWnd*, const CString& text, const CString&, UINT) {
            messages.push_back(text.GetString());
            return IDOK;
        });
    }
    void TearDown() override {
        // The hook's lambda captures this fixture, which is about to be destroyed, so the earlier
        // hook must be put back here.
        AfxSetMessageBoxHook(previousBox);
        AfxSetCommonDialogHook(nullptr);
        g_pArxApp = nullptr;
        delete app;
        AfxSetResourceHandle(nullptr);
        AfxClearModalDrivers();
        // A leftover window is first reported as a failure and then destroyed, so that it does not
        // make the following tests fail as well.
        EXPECT_TRUE(AfxGetTopLevelWindows().empty()) << "a window outlived the test";
        for (HWND h : AfxGetTopLevelWindows()) CWnd::FromHandle(h)->DestroyWindow();
    }
    // "Browse..." answered with a path and the filter chosen (1 TIFF, 2 CALS).
    void AnswerBrowse(const CString& path, DWORD filter) {
        // The path and filter are captured by value because the hook runs long after this function
        // has returned. It stays installed until the next AnswerBrowse or TearDown, and the cast
        // below holds only while the common dialog being opened is a file dialog.
        AfxSetCommonDialogHook([this, path, filter](CCommonDialog* pDialog) -> INT_PTR {
            auto* file = static_cast<CFileDialog*>(pDialog);
            browseStart = file->m_ofn.strInitialDir.GetString();
            file->m_strFileName = path;
            file->m_selected = {path};
            file->m_ofn.nFilterIndex = filter;
            return IDOK;
        });
    }

    CAcadSession session;
    CArxApp* app = nullptr;
    AFX_MSGBOX_HOOK previousBox;
    std::vector<std::string> messages;
    std::string browseStart;
    // Fixed separators keep the expected texts independent of the machine's locale. They must be
    // declared before the override, which is initialised with their address.
    const MorvalenNumberSeparators separators{".", ",", ""};
    ScopedLocaleOverride locale{&separators};
};

TEST(RasterPixelLimits, TheDpiIsLoweredForTheWidthThenTheHeightAndNeverDividesByZero) {
    struct Row { double width, height; UINT dpi, expected; };
    // 1189 mm is 46.81 inches, so 2000 dpi would give about 93622 pixels; the width brings it down
    // to 1399 dpi (65489 pixels). With a height of 841 mm, 33.11 inches, the second step lowers it
    // to 989 dpi (32746 pixels). A side of zero or less sets no limit, but the other side still
    // does.
    for (Row r : {Row{420, 297, 300, 300}, Row{1189, 0, 2000, 1399}, Row{1189, 841, 2000, 989},
                  Row{420, 594, 1500, 1401}, Row{0, 0, 300, 300}, Row{-5, 297, 0, 0}, Row{0, 841, 2000, 989},
                  Row{3e6, 10, 300, 1}}) {
        SCOPED_TRACE(std::to_string(r.width) + " x " + std::to_string(r.height));
        const UINT dpi = LimitRasterDpi(r.width, r.height, r.dpi);
        EXPECT_EQ(dpi, r.expected);
        // The 3e6 mm row is left out because the resolution stops at 1 dpi, where that width still
        // needs about 118110 pixels and cannot fit.
        if (r.width > 0 && r.width < 1e6) {
            EXPECT_LE(RasterPixels(r.width, dpi), kRasterMaxWidth);
        }
        if (r.height > 0) {
            EXPECT_LE(RasterPixels(r.height, dpi), kRasterMaxHeight);
        }
    }
}

TEST_F(RasterDialogs, LengthFieldsShowTheDrawingsUnitAndPlainFieldsStayPlainNumbers) {
    const MorvalenNumberSeparators comma{",", ".", ""};
    struct Row {
        int lunits;
        const MorvalenNumberSeparators* sep;
        int field;
        const char* typed;     // then the focus leaves the field
        const char* shown;     // the field's text afterwards
        double value;          // the member in mm (or the plain number)
    };
    // A null typed text checks what the field shows on opening. 210 mm is shown as 8.2677 inches,
    // but typing that same text stores 8.2677 x 25.4 = 209.99958 mm, so the rounding of the
    // display enters the member once the field is edited. The comma row swaps both separators and
    // also types the unit.
    const Row rows[] = {
        {4, &separators, CDNewRaster::IDC_WIDTH, nullptr, "8.2677\"", 210.0},
        {4, &separators, CDNewRaster::IDC_WIDTH, "8.2677\"", "8.2677\"", 209.99958},
        {2, &separators, CDNewRaster::IDC_WIDTH, nullptr, "210.00 mm", 210.0},
        {2, &separators, CDNewRaster::IDC_WIDTH, "1,234.5", "1,234.50 mm", 1234.5},
        {2, &comma, CDNewRaster::IDC_HEIGHT, "1.234,5 mm", "1.234,50 mm", 1234.5},
        {3, &separators, CDNewRaster::IDC_HEIGHT, "10", "10.0000\"", 254.0},
        // Scale and insertion point: the number as typed, in every unit.
        {4, &separators, CDNewRaster::IDC_SCALE, "2.5", "2.50", 2.5},
        {2, &separators, CDNewRaster::IDC_SCALE, "2.5", "2.50", 2.5},
        {4, &separators, CDNewRaster::IDC_X, "25.4", "25.4000", 25.4},
        {3, &separators, CDNewRaster::IDC_Y, "-1,000", "-1,000.0000", -1000.0},
        {2, &separators, CDNewRaster::IDC_Z, "7", "7.0000", 7.0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.typed ? r.typed : "(opened)") + " lunits " + std::to_string(r.lunits));
        SetLunits(r.lunits);
        // This override sits inside the fixture's and ends with the iteration. It comes before the
        // dialog, so it is in force for the dialog's whole life.
        ScopedLocaleOverride sep(r.sep);
        CDNewRaster dlg;
        dlg.m_nPaperIndex = 0;   // A5, 210 x 148 mm
        std::string shown;
        AfxPushModalDriver([&](CWnd*) {
            if (r.typed) Type(dlg, r.field, r.typed, CDNewRaster::IDC_DPI);
            shown = Text(dlg, r.field);
            return false;
        });
        // No button is clicked, so the dialog ends as cancelled. The members checked below were
        // therefore stored when the focus left the field, not by OK.
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
        EXPECT_EQ(shown, r.shown);
        // The last branch takes any field not named above it, so a row for a new field would be
        // compared with m_dZ unless a branch is added.
        const double value = r.field == CDNewRaster::IDC_WIDTH    ? dlg.m_dWidth
                             : r.field == CDNewRaster::IDC_HEIGHT ? dlg.m_dHeight
                             : r.field == CDNewRaster::IDC_SCALE  ? dlg.m_dScale
                             : r.field == CDNewRaster::IDC_X      ? dlg.m_dX
                             : r.field == CDNewRaster::IDC_Y      ? dlg.m_dY
                                                                  : dlg.m_dZ;
        // The tolerance is far below the 0.00042 mm between the first two rows, so it tells a
        // typed 8.2677 inches from an untouched 210 mm.
        EXPECT_NEAR(value, r.value, 1e-9);
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(RasterDialogs, TheNewRasterDialogKeepsItsPixelLimitsAndRefusesNoSizeAndNoDpi) {
    // A path longer than the old 259-character limit comes back whole.
    const CString longPath = "/tmp/" + CString(std::string(300, 'n').c_str()) + "/new.cal";
    struct Row {
        const char* name;
        int paper;
        const char* dpi;           // typed, or null
        const char* width;         // typed, or null
        INT_PTR result;
        const char* message;       // the range message, or null
        UINT dpiAfter;
        CSize pixels;
    };
    // Pixels are millimetres / 25.4 x dpi, rounded to the nearest: A3 at 300 dpi is 420 / 25.4 x
    // 300 = 4960.6, so 4961. In rows with a message the last two columns are not compared.
    const Row rows[] = {
        {"A3 at 300 dpi", 3, nullptr, nullptr, IDOK, nullptr, 300, CSize(4961, 3508)},
        {"1189 mm wide at 2000 dpi is lowered for the width", 6, "2000", nullptr, IDOK, nullptr, 1399,
         CSize(65489, 16358)},
        {"A0 at 2000 dpi is lowered for the width, then the height", 13, "2000", nullptr, IDOK, nullptr, 989,
         CSize(46296, 32746)},
        {"a height over the limit lowers it", 8, "1500", nullptr, IDOK, nullptr, 1401, CSize(23166, 32764)},
        {"DPI 0", 3, "0", nullptr, IDCANCEL, "Please enter an integer between 1 and 4294967295.", 0, CSize()},
        {"width 0", 3, nullptr, "0", IDCANCEL, "Please enter a number between 0.01 and 10000.", 300, CSize()},
        {"a negative width", 3, nullptr, "-5", IDCANCEL, "Please enter a number between 0.01 and 10000.", 300,
         CSize()},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        messages.clear();
        AnswerBrowse(longPath, 2);
        CDNewRaster dlg;
        dlg.m_nPaperIndex = r.paper;
        BOOL okBefore = TRUE, okAfter = FALSE;
        AfxPushModalDriver([&](CWnd*) {
            // OK is expected to stay disabled until Browse has supplied a file name. The early
            // click would otherwise end the dialog before the row's values are typed.
            okBefore = dlg.GetDlgItem(IDOK)->IsWindowEnabled();
            AfxUserClick(dlg.GetDlgItem(IDOK));   // disabled: nothing happens
            AfxUserClick(dlg.GetDlgItem(CDNewRaster::IDC_BROWSE));
            okAfter = dlg.GetDlgItem(IDOK)->IsWindowEnabled();
            if (r.dpi) Type(dlg, CDNewRaster::IDC_DPI, r.dpi, CDNewRaster::IDC_FILENAME);
            if (r.width) Type(dlg, CDNewRaster::IDC_WIDTH, r.width, CDNewRaster::IDC_FILENAME);
            // In the refused rows this click leaves the dialog open and the driver returns without
            // another, which is why those rows expect IDCANCEL from DoModal.
            AfxUserClick(dlg.GetDlgItem(IDOK));
            return false;
        });
        EXPECT_EQ(dlg.DoModal(), r.result);
        EXPECT_FALSE(okBefore);
        EXPECT_TRUE(okAfter);
        EXPECT_EQ(browseStart, "/opt/plugin/Examples/");
        EXPECT_EQ(dlg.m_strFileName, longPath);
        // The file dialog counts its filters from 1 and m_nFileType counts from 0, so filter 2
        // becomes type 1.
        EXPECT_EQ(dlg.m_nFileType, 1);
        if (r.message) {
            // Exactly one message is allowed for the whole run, so leaving the bad field must not
            // complain in addition to OK. ASSERT also keeps messages[0] from being read when the
            // list is empty.
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0], r.message);
        } else {
            EXPECT_TRUE(messages.empty());
            EXPECT_EQ(dlg.m_nDpi, r.dpiAfter);
            EXPECT_EQ(dlg.GetPixelSize(), r.pixels);
            EXPECT_LE(dlg.GetPixelSize().cx, kRasterMaxWidth);
            EXPECT_LE(dlg.GetPixelSize().cy, kRasterMaxHeight);
        }
        // Forgets the folder of longPath, so that the next row's Browse is again expected to start
        // in the Examples folder.
        CDNewRaster::SetBrowseFolder("");
    }
}

TEST_F(RasterDialogs, UnitAndScaleOfOkAreRememberedAndTheNextBrowseStartsInTheLastFolder) {
    AnswerBrowse("/data/scans/first.tif", 1);
    CDNewRaster dlg;
    AfxPushModalDriver([&](CWnd*) {
        AfxUserClick(dlg.GetDlgItem(CDNewRaster::IDC_BROWSE));
        AfxUserSelect(dlg.GetDlgItem(CDNewRaster::IDC_UNITS), 4);
        Type(dlg, CDNewRaster::IDC_SCALE, "2.5", CDNewRaster::IDC_X);
        AfxUserClick(dlg.GetDlgItem(IDOK));
        return false;
    });
    // Everything below relies on the values this OK stored in the application object, so the test
    // stops here if the dialog was not accepted.
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.m_nFileType, 0);
    EXPECT_EQ(dlg.m_strSize, "1050.0 , 742.5");   // A3 at scale 2.5
    EXPECT_EQ(app->m_nUnitIndex, 4);
    EXPECT_EQ(app->m_dScale, 2.5);

    // Cancel remembers nothing; the insert dialog starts from the remembered values.
    CDLTAttache insert;
    // The size text is the raster's size times the scale: 100 x 50 gives 250.0 , 125.0 at the
    // remembered 2.5, and 50.0 , 25.0 once 0.5 has been typed and the field left.
    insert.m_dRasterWidth = 100;
    insert.m_dRasterHeight = 50;
    std::string units, scale, size, sizeAfter;
    AfxPushModalDriver([&](CWnd*) {
        CString s;
        static_cast<CComboBox*>(insert.GetDlgItem(CDLTAttache::IDC_UNITS))->GetLBText(insert.m_nUnitIndex, s);
        units = s.GetString();
        scale = Text(insert, CDLTAttache::IDC_SCALE);
        size = Text(insert, CDLTAttache::IDC_SIZETEXT);
        Type(insert, CDLTAttache::IDC_SCALE, "0.5", CDLTAttache::IDC_X);
        sizeAfter = Text(insert, CDLTAttache::IDC_SIZETEXT);
        AfxUserClick(insert.GetDlgItem(IDCANCEL));
        return false;
    });
    EXPECT_EQ(insert.DoModal(), IDCANCEL);
    EXPECT_EQ(units, "Inch");
    EXPECT_EQ(scale, "2.50");
    EXPECT_EQ(size, "250.0 , 125.0");
    EXPECT_EQ(sizeAfter, "50.0 , 25.0");
    // The 0.5 typed before Cancel must not replace the 2.5 stored by the first dialog's OK.
    EXPECT_EQ(app->m_dScale, 2.5);

    CDNewRaster again;
    AnswerBrowse("/data/scans/second.tif", 1);
    AfxPushModalDriver([&](CWnd*) {
        AfxUserClick(again.GetDlgItem(CDNewRaster::IDC_BROWSE));
        return false;
    });
    // The result does not matter here; the dialog is run for the start folder the hook records and
    // the scale it opens with.
    again.DoModal();
    EXPECT_EQ(browseStart, "/data/scans/");
    EXPECT_EQ(again.m_dScale, 2.5);
}

TEST_F(RasterDialogs, TheChangeSizeDialogFindsThePaperRowAndAsksForAResizeOnlyOnAChange) {
    struct Row {
        const char* name;
        UINT dpi;
        CSize pixels;
        std::function<void(CDChras&)> act;   // before OK
        const char* format;
        int paper;
        INT_PTR result;
        const char* message;
        BOOL resize;
        UINT newDpi;
        CSize newPixels;
    };
    auto none = [](CDChras&) {};
    // The returned lambda keeps just the pointer to the text, which is fine for the string
    // literals passed below since they live as long as the program.
    auto typeDpi = [](const char* dpi) {
        return [dpi](CDChras& d) { Type(d, CDChras::IDC_NEWDPI, dpi, CDChras::IDC_NEWWIDTH); };
    };
    // 3030 pixels at 254 dpi are 303 mm, 6 mm off A4 and so "Altered". A new size is worked out
    // from the paper row, not from the old pixels: 600 dpi gives 297 / 25.4 x 600 = 7016, where
    // scaling 11701 would give 7021. A typed width of 20000 is cut to 10000 mm without a message,
    // and 10000 / 25.4 x 166 = 65354.
    const Row rows[] = {
        // 297.2 x 210.3 mm at 1000 dpi: A4 within 5 mm.
        {"A4 unchanged", 1000, CSize(11701, 8280), none, "A4  ", 1, IDOK, nullptr, FALSE, 1000, CSize()},
        {"303 x 210 unchanged", 254, CSize(3030, 2100), none, "Altered", -1, IDOK, nullptr, FALSE, 254, CSize()},
        {"DPI 10", 1000, CSize(11701, 8280), typeDpi("10"), "A4  ", 1, IDCANCEL,
         "Please enter an integer between 20 and 2000.", FALSE, 10, CSize()},
        {"DPI 600", 1000, CSize(11701, 8280), typeDpi("600"), "A4  ", 1, IDOK, nullptr, TRUE, 600,
         CSize(7016, 4961)},
        {"A0 chosen at 2000 dpi", 2000, CSize(23402, 16535),
         [](CDChras& d) { AfxUserSelect(d.GetDlgItem(CDChras::IDC_PAPER), 13); }, "A4  ", 1, IDOK, nullptr, TRUE,
         989, CSize(46296, 32746)},
        {"a width typed and confirmed with Enter is limited", 300, CSize(3508, 2480),
         [](CDChras& d) { AfxUserSetText(d.GetDlgItem(CDChras::IDC_NEWWIDTH), "20000"); }, "A4  ", 1, IDOK,
         nullptr, TRUE, 166, CSize(65354, 1372)},
        {"no raster", 0, CSize(), none, "Altered", -1, IDCANCEL, "Please enter an integer between 20 and 2000.",
         FALSE, 0, CSize()},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        messages.clear();
        CDChras dlg;
        dlg.m_nDpi = r.dpi;
        dlg.m_sizePixels = r.pixels;
        std::string format;
        // -2 is neither a row nor the -1 of an empty selection, so a driver that never ran cannot
        // pass for a result.
        int paper = -2;
        AfxPushModalDriver([&](CWnd*) {
            // The format and paper row are read before act changes anything, so they show what the
            // dialog worked out from the raster on opening.
            format = Text(dlg, CDChras::IDC_FORMAT);
            paper = static_cast<CComboBox*>(dlg.GetDlgItem(CDChras::IDC_PAPER))->GetCurSel();
            r.act(dlg);
            AfxUserClick(dlg.GetDlgItem(IDOK));
            return false;
        });
        EXPECT_EQ(dlg.DoModal(), r.result);
        EXPECT_EQ(format, r.format);
        EXPECT_EQ(paper, r.paper);
        EXPECT_EQ(dlg.m_bResize, r.resize);
        // The typed resolution is stored even when OK refuses it: the DPI 10 row ends with 10 here
        // while m_bResize stays FALSE.
        EXPECT_EQ(dlg.m_nNewDpi, r.newDpi);
        if (r.resize) {
            EXPECT_EQ(dlg.GetNewPixelSize(), r.newPixels);
        }
        if (r.message) {
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0], r.message);
        } else {
            EXPECT_TRUE(messages.empty());
        }
    }
}

TEST_F(RasterDialogs, ThePropertiesTreeShowsTheFileColoursAndSizesInSixtyFourBits) {
    const std::string file = testing::TempDir() + "props.tif";
    std::FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(std::string(1234, 'x').data(), 1, 1234, f);
    std::fclose(f);
    struct Row {
        const char* path;
        int depth;
        const char* fileSize;
        const char* colours;
        const char* bytes;
    };
    // The raster has 70000 x 40000 = 2.8e9 pixels. At 8 bits that many bytes no longer fit a
    // signed 32-bit number, and the 8.4e9 bytes at 24 bits do not fit an unsigned one either; at 1
    // bit it is an eighth, 350000000. The missing file must show 0 bytes and still let the dialog
    // open.
    const Row rows[] = {
        {file.c_str(), 1, "File size: 1234 bytes", "Number of colors: 2 (1 bit)", "Raster size: 350000000 bytes"},
        {file.c_str(), 8, "File size: 1234 bytes", "Number of colors: 256 (8 bit)",
         "Raster size: 2800000000 bytes"},
        {"/nonexistent/raster.tif", 24, "File size: 0 bytes", "Number of colors: 16777216 (24 bit)",
         "Raster size: 8400000000 bytes"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.colours);
        CDProperties dlg;
        dlg.m_strFilePath = r.path;
        dlg.m_nDpi = 400;
        dlg.m_nColorDepth = r.depth;
        dlg.m_sizePixels = CSize(70000, 40000);
        dlg.m_ptOrigin = AcGePoint3d(10, 20.5, 0);
        dlg.m_vU = AcGeVector3d(4445, 0, 0);
        dlg.m_vV = AcGeVector3d(0, 2540, 0);
        std::vector<std::string> lines;
        int images = 0;
        BOOL expanded = FALSE;
        AfxPushModalDriver([&](CWnd*) {
            // Goes through the siblings in a loop and into children by recursion, indenting two
            // spaces a level, so the lines come out in the order the tree shows them. It is a
            // std::function because the lambda has to call itself by name.
            std::function<void(HTREEITEM, int)> walk = [&](HTREEITEM item, int level) {
                for (; item; item = dlg.m_tree.GetNextSiblingItem(item)) {
                    lines.push_back(std::string(size_t(level) * 2, ' ') + dlg.m_tree.GetItemText(item).GetString());
                    walk(dlg.m_tree.GetChildItem(item), level + 1);
                }
            };
            walk(dlg.m_tree.GetRootItem(), 0);
            expanded = (dlg.m_tree.GetItemState(dlg.m_tree.GetRootItem(), TVIS_EXPANDED) & TVIS_EXPANDED) != 0;
            images = dlg.m_images.GetImageCount();
            // The tree and image list are read before this click, while the dialog's controls
            // still exist.
            AfxUserClick(dlg.GetDlgItem(IDOK));
            return false;
        });
        EXPECT_EQ(dlg.DoModal(), IDOK);
        // The document size comes from pixels and resolution, 70000 / 400 x 25.4 = 4445 mm and
        // 40000 / 400 x 25.4 = 2540 mm, while the size in drawing units comes from the two
        // vectors, chosen here to give the same figures. The file type stays empty as the test
        // sets none.
        const std::vector<std::string> expected = {
            "Current raster",
            std::string("  File name: ") + r.path,
            std::string("  ") + r.fileSize,
            "  File type: ",
            "  Resolution: 400 dpi",
            std::string("  ") + r.colours,
            std::string("  ") + r.bytes,
            "  Size in DWG units",
            "    Insertion point: 10.00:20.50",
            "    Width: 4,445.00",
            "    Height: 2,540.00",
            "  Document size",
            "    Width: 4,445 mm",
            "    Height: 2,540 mm",
            "    Width: 70000 pixel",
            "    Height: 40000 pixel",
        };
        EXPECT_EQ(lines, expected);
        EXPECT_TRUE(expanded);
        EXPECT_EQ(images, 3);
    }
    // The loop uses EXPECT throughout, so a failed comparison still gets here and the temporary
    // file is removed.
    std::remove(file.c_str());
}

}  // namespace
