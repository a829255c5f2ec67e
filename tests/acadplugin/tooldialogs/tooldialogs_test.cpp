// The tool and operation dialogs driven headless over a host session: what
// each opens with from its inputs, what the user's input changes, and what
// the caller reads after OK; the rasterizing dialog's widths in its list, its
// pen table and the profile.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "acadplugin/dialogs/acadview.h"
#include "acadplugin/dialogs/plugindialogs.h"
#include "acadplugin/dialogs/tooldialogs.h"
#include "platform/mfc/win/winhooks.h"
#include "platform/winapi/userlocale.h"
#include "tests/acadplugin/plugintest.h"

namespace {

// Each test builds a dialog, sets its public members as the caller would, and hands the user's
// steps to Run, which plays them inside DoModal. The steps copy what the controls show into locals
// of the test, because the controls exist only while the dialog's window does; the expectations
// follow once DoModal has returned. The fixture sets up what the dialogs depend on: a host
// session, current plug-in resources, metric units and fixed number separators. The rasterizing
// tests also follow the widths on to the profile and to pen files, where a later dialog or load
// picks them up.
const CString kPictures = MORVALEN_TEST_DATA "/../../res/vectorize";

// The address of the static serves as a module handle: unlike other handles in use and the same on
// each call, so the table filled in SetUp is the one made current there.
HINSTANCE PluginModule() {
    static int tag;
    return reinterpret_cast<HINSTANCE>(&tag);
}

// A failed ASSERT leaves only this helper, not the test that called it; the test is marked failed
// but runs on.
void SetShort(const char* name, int value) {
    resbuf rb;
    rb.restype = RTSHORT;
    rb.resval.rint = short(value);
    ASSERT_EQ(acedSetVar(name, &rb), RTNORM);
}

std::string Text(CWnd& dlg, int id) {
    CString s;
    dlg.GetDlgItemText(id, s);
    return s.GetString();
}

class ToolDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        FreshStore();
        AfxClearModalDrivers();
        RegisterToolDialogResources(AfxGetModuleResources(PluginModule()), kPictures);
        // Stays set for the whole test, since the dialogs are constructed in the test bodies. The
        // resources are registered just before, so the table is filled when it becomes current.
        AfxSetResourceHandle(PluginModule());
        // With 2 the lengths come out in millimetres; the width test switches to 4 to get inches.
        SetShort("LUNITS", 2);
        SetShort("LUPREC", 4);
    }
    // Undoes the process-wide settings, so the next test does not inherit this one's resource
    // handle, drivers or file dialog hook. The hook holds references to locals of a test body that
    // has already ended.
    void TearDown() override {
        AfxSetResourceHandle(nullptr);
        AfxSetCommonDialogHook(nullptr);
        AfxClearModalDrivers();
        CPenTable::FreeDialogs();
    }
    // Runs the dialog with the steps of the user; the result of DoModal.
    static INT_PTR Run(CDialog& dlg, std::function<void()> user) {
        // Pushed before DoModal, which returns only when the dialog has ended. The driver holds
        // its own copy of the steps, but what they capture by reference belongs to the test, which
        // is still waiting in DoModal.
        AfxPushModalDriver([user](CWnd*) {
            user();
            return false;
        });
        return dlg.DoModal();
    }
    // A missing key reads as an empty string, which is how the cancel case recognises that nothing
    // was written.
    static std::string Profile(const char* key) {
        return AfxGetApp()->GetProfileString(CDRasterize::kSection, key, "").GetString();
    }

    // Members are built in this order and destroyed in reverse, so the host session exists before
    // the plug-in dialogs are installed and outlasts them.
    HeadlessHost host;
    CPluginDialogs installed;   // the value slider's lengths in the host's units
    // Declared before the override that takes its address, so it is initialised first and
    // destroyed last. Fixed separators keep texts such as "0.34 mm" independent of the machine's
    // locale.
    const MorvalenNumberSeparators sep{".", ",", ""};
    ScopedLocaleOverride locale{&sep};
};

TEST_F(ToolDialogs, TheWidthDialogsShowTheWidthInTheHostsUnitsAtTheClickPointAndFollowTheTypedWidth) {
    struct Case {
        bool pen;
        int lunits, dpi, width;
        const char* opened;
        const char* typed;
        const char* after;
        int result;
    };
    // The length is width / dpi inches: 10 / 300 x 25.4 = 0.847, shown as "0.85 mm"; at 254 dpi
    // one pixel is 1 / 254 = 0.0039 inch and 100 pixels are 0.3937. With 0 dpi there is nothing to
    // divide by: the length stays empty, yet the typed width 7 is still returned.
    const Case cases[] = {
        {false, 2, 300, 4, "0.34 mm", "10", "0.85 mm", 10},   // 25.4 / 300 x 4 = 0.3387
        {true, 2, 300, 4, "0.34 mm", "10", "0.85 mm", 10},
        {false, 4, 254, 1, "0.0039\"", "100", "0.3937\"", 100},
        {true, 2, 0, 3, "", "7", "", 7},   // no raster: no resolution to measure by
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.pen ? "pen " : "eraser ") << c.dpi << " dpi, width " << c.width);
        SetShort("LUNITS", c.lunits);
        CDErasPen eraser;
        CDRasPen pen;
        // Both objects exist in each round, but only the chosen one is shown. The pen dialog is
        // handled through its base class, so one set of steps covers both.
        CDErasPen& dlg = c.pen ? pen : eraser;
        dlg.m_nWidth = c.width;
        dlg.m_nDpi = c.dpi;
        dlg.m_nX = 120;
        dlg.m_nY = 90;
        std::string opened, after, width;
        CRect rc;
        // The start values are the opposite of what is expected, so the checks fail if the steps
        // did not run or the dialog left its initialising flag set.
        bool focusOnWidth = false, initialising = true;
        int lo = 0, hi = 0, pos = 0;
        const INT_PTR result = Run(dlg, [&] {
            opened = Text(dlg, CDErasPen::IDC_MM);
            width = Text(dlg, CDErasPen::IDC_WIDTH);
            dlg.GetWindowRect(&rc);
            focusOnWidth = CWnd::GetFocus() == dlg.GetDlgItem(CDErasPen::IDC_WIDTH);
            initialising = dlg.m_bInit;
            auto* spin = static_cast<CSpinButtonCtrl*>(dlg.GetDlgItem(CDErasPen::IDC_SPIN));
            spin->GetRange32(lo, hi);
            pos = spin->GetPos();
            // The length is read between typing and OK: it has to follow the edit at once, not
            // only when the dialog closes.
            AfxUserSetText(dlg.GetDlgItem(CDErasPen::IDC_WIDTH), c.typed);
            after = Text(dlg, CDErasPen::IDC_MM);
            AfxUserClick(dlg.GetDlgItem(IDOK));
        });
        EXPECT_EQ(result, IDOK);
        EXPECT_EQ(opened, c.opened);
        EXPECT_EQ(width, std::to_string(c.width));
        EXPECT_EQ(rc.TopLeft(), CPoint(120, 90));
        EXPECT_TRUE(focusOnWidth);
        EXPECT_FALSE(initialising);
        EXPECT_EQ(lo, 1);
        EXPECT_EQ(hi, 100);
        EXPECT_EQ(pos, c.width);
        EXPECT_EQ(after, c.after);
        EXPECT_EQ(dlg.m_nWidth, c.result);
    }
}

TEST_F(ToolDialogs, ThePenDialogOffersTheRastersColoursAsBlackAndWhiteSwatches) {
    struct Case {
        int count, preset;
        std::vector<std::string> items;
        int chosen;   // chosen by the user, -1: none
        int result;
    };
    const Case cases[] = {
        {2, 1, {"0", "1"}, -1, 1},   // a 1-bit raster: 0 black, 1 white
        {2, -1, {"0", "1"}, 0, 0},
        {0, -1, {}, -1, -1},         // no palette (more than one bit, or no raster)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " colours, preset " << c.preset);
        CDRasPen dlg;
        dlg.m_nColorCount = c.count;
        dlg.m_nColor = c.preset;
        dlg.m_nDpi = 300;
        dlg.m_nWidth = 2;
        std::vector<std::string> items;
        // Not -1, because -1 is itself a valid answer here: no entry selected.
        int selected = -2;
        Run(dlg, [&] {
            auto* combo = static_cast<CComboBox*>(dlg.GetDlgItem(CDRasPen::IDC_COLOR));
            for (int i = 0; i < combo->GetCount(); ++i) {
                CString s;
                combo->GetLBText(i, s);
                items.push_back(s.GetString());
            }
            selected = combo->GetCurSel();
            // Without a choice by the user the preset must come back unchanged, also when it is -1
            // for an empty list.
            if (c.chosen >= 0) AfxUserSelect(combo, c.chosen);
            AfxUserClick(dlg.GetDlgItem(IDOK));
        });
        EXPECT_EQ(items, c.items);
        EXPECT_EQ(selected, c.preset);
        EXPECT_EQ(dlg.m_nColor, c.result);
    }

    // The rows: 12 pixels high; a whole row filled inside 3 pixels left and
    // right and 2 top and bottom, the focus a frame 1 pixel in from the sides.
    CDRasPen dlg;
    dlg.m_nColorCount = 2;
    // Created without a modal loop, so that the test can send the owner-draw messages to the
    // dialog itself and look at the pixels after each one.
    ASSERT_TRUE(dlg.Create(CDRasPen::IDD));
    MEASUREITEMSTRUCT mis;
    mis.CtlType = ODT_COMBOBOX;
    mis.CtlID = CDRasPen::IDC_COLOR;
    dlg.SendMessage(WM_MEASUREITEM, CDRasPen::IDC_COLOR, reinterpret_cast<LPARAM>(&mis));
    EXPECT_EQ(mis.itemHeight, 12u);
    struct Draw {
        UINT item, action, state;
        // Expected colours at three kinds of places: in the filled part, just outside it, and on
        // the focus frame. Grey means that the action must leave the background there untouched.
        COLORREF inside, left, frame;
    };
    constexpr COLORREF grey = RGB(128, 128, 128);
    // Only the drawing of an entire item fills the row. Gaining the focus draws the frame black
    // and losing it draws it white, both without touching the swatch; a change of selection draws
    // nothing.
    for (Draw d : {Draw{0, ODA_DRAWENTIRE, 0, RGB(0, 0, 0), grey, grey},
                   Draw{1, ODA_DRAWENTIRE, 0, RGB(255, 255, 255), grey, grey},
                   Draw{1, ODA_FOCUS, ODS_FOCUS, grey, grey, RGB(0, 0, 0)},
                   Draw{0, ODA_FOCUS, 0, grey, grey, RGB(255, 255, 255)},
                   Draw{0, ODA_SELECT, ODS_SELECTED, grey, grey, grey}}) {
        SCOPED_TRACE(testing::Message() << "item " << d.item << " action " << d.action);
        CDC mem;
        ASSERT_TRUE(mem.CreateCompatibleDC(nullptr));
        CBitmap bmp;
        ASSERT_TRUE(bmp.CreateBitmap(40, 12, 1, 32, nullptr));
        CBitmap* old = mem.SelectObject(&bmp);
        // Grey is neither of the swatch colours nor a frame colour, so a pixel that is still grey
        // was not drawn on.
        mem.FillSolidRect(0, 0, 40, 12, grey);
        DRAWITEMSTRUCT dis;
        dis.CtlType = ODT_COMBOBOX;
        dis.CtlID = CDRasPen::IDC_COLOR;
        dis.itemID = d.item;
        dis.itemAction = d.action;
        dis.itemState = d.state;
        dis.hDC = mem.GetSafeHdc();
        dis.hwndItem = dlg.GetDlgItem(CDRasPen::IDC_COLOR)->m_hWnd;
        dis.rcItem = CRect(0, 0, 40, 12);
        dlg.SendMessage(WM_DRAWITEM, CDRasPen::IDC_COLOR, reinterpret_cast<LPARAM>(&dis));
        EXPECT_EQ(mem.GetPixel(20, 6), d.inside);
        // The first filled pixel: with 3 pixels left free at the side and 2 at the top, the fill
        // begins at (3, 2), so (2, 6) and (20, 1) lie just outside it.
        EXPECT_EQ(mem.GetPixel(3, 2), d.inside);
        EXPECT_EQ(mem.GetPixel(2, 6), d.left);      // outside the filled part
        EXPECT_EQ(mem.GetPixel(20, 1), d.left);
        EXPECT_EQ(mem.GetPixel(1, 6), d.frame);     // the focus frame's left side
        EXPECT_EQ(mem.GetPixel(20, 0), d.frame);    // and its top
        EXPECT_EQ(mem.GetPixel(0, 6), grey);        // never the outer column
        // The bitmap was declared after the device context and is therefore destroyed first; GDI
        // does not delete a bitmap that is still selected into one, so the old one goes back in
        // before that.
        mem.SelectObject(old);
    }
    dlg.DestroyWindow();
}

TEST_F(ToolDialogs, TheSizeDialogsRunFromOneToTwentyAndLetTheCheckOnlyWithASelection) {
    for (bool fill : {false, true})
        for (BOOL selection : {FALSE, TRUE}) {
            SCOPED_TRACE(testing::Message() << (fill ? "fill" : "despeckle") << ", selection " << selection);
            CDDespecle despeckle;
            CDFill holes;
            // The fill dialog is driven through the despeckle dialog it derives from; only the
            // caption is expected to differ.
            CDDespecle& dlg = fill ? holes : despeckle;
            dlg.m_bOnlySelected = selection;
            int lo = 0, hi = 0, pos = 0, line = 0, page = 0, checked = -1;
            // -1 is neither TRUE nor FALSE, so a value that was not read cannot match the expected
            // one.
            BOOL enabled = -1;
            std::string at20, at1, caption;
            Run(dlg, [&] {
                dlg.m_slider.GetRange(lo, hi);
                pos = dlg.m_slider.GetPos();
                line = dlg.m_slider.GetLineSize();
                page = dlg.m_slider.GetPageSize();
                CWnd* check = dlg.GetDlgItem(CDDespecle::IDC_ONLY_SELECTED);
                enabled = check->IsWindowEnabled();
                checked = static_cast<CButton*>(check)->GetCheck();
                CString s;
                dlg.GetWindowText(s);
                caption = s.GetString();
                AfxUserScroll(&dlg.m_slider, 1);
                // The label is read only after the pending messages have been handled, so an
                // update that is posted rather than made at once is seen as well.
                AfxPumpAll();
                at1 = dlg.m_slider.GetText().GetString();
                AfxUserScroll(&dlg.m_slider, 20);
                AfxPumpAll();
                at20 = dlg.m_slider.GetText().GetString();
                AfxUserClick(dlg.GetDlgItem(IDOK));
            });
            EXPECT_EQ(caption, fill ? "Fill" : "Despeckles");
            EXPECT_EQ(lo, 1);
            EXPECT_EQ(hi, 20);
            // The test sets no size, so 10 is the dialog's own starting value.
            EXPECT_EQ(pos, 10);
            EXPECT_EQ(line, 1);
            EXPECT_EQ(page, 3);
            EXPECT_EQ(enabled, selection);
            EXPECT_EQ(checked, selection ? 1 : 0);
            EXPECT_EQ(at1, "0.1 mm");
            EXPECT_EQ(at20, "2.0 mm");
            // The size counts tenths of a millimetre: slider position 20 is the label "2.0 mm" and
            // is returned as 20, position 1 is "0.1 mm".
            EXPECT_EQ(dlg.m_nSize, 20);
            EXPECT_EQ(dlg.m_bOnlySelected, selection);
        }
}

TEST_F(ToolDialogs, TheRotationOpensAtNinetyDegreesAndReturnsTheChosenRadio) {
    struct Case {
        BOOL selection;
        int radio;   // clicked, 0 none
        bool untick;
        int choice;
        BOOL onlySelected;
    };
    // The result numbers the radios 0 for 90, 1 for minus 90, 2 for 180 and 3 for free. The last
    // row has a selection but clears the check, so the operation is told to take everything;
    // without a selection the check is disabled and comes back FALSE.
    for (Case c : {Case{FALSE, 0, false, 0, FALSE}, Case{FALSE, CDrotate::IDC_FREE, false, 3, FALSE},
                   Case{TRUE, CDrotate::IDC_180, false, 2, TRUE}, Case{TRUE, CDrotate::IDC_MINUS_90, true, 1, FALSE}}) {
        SCOPED_TRACE(testing::Message() << "selection " << c.selection << ", radio " << c.radio);
        CDrotate dlg;
        dlg.m_bOnlySelected = c.selection;
        int first = -1;
        BOOL enabled = -1;
        Run(dlg, [&] {
            first = static_cast<CButton*>(dlg.GetDlgItem(CDrotate::IDC_90))->GetCheck();
            enabled = dlg.GetDlgItem(CDrotate::IDC_ONLY_SELECTED)->IsWindowEnabled();
            if (c.radio) AfxUserClick(dlg.GetDlgItem(c.radio));
            if (c.untick) AfxUserClick(dlg.GetDlgItem(CDrotate::IDC_ONLY_SELECTED));
            AfxUserClick(dlg.GetDlgItem(IDOK));
        });
        EXPECT_EQ(first, 1);
        EXPECT_EQ(enabled, c.selection);
        EXPECT_EQ(dlg.m_nChoice, c.choice);
        EXPECT_EQ(dlg.m_bOnlySelected, c.onlySelected);
    }
}

TEST_F(ToolDialogs, TheRasterizingListShowsTheTablesWidthsWithTheIndexColoursSwatches) {
    CDRasterize dlg;
    int rows = 0, images = 0, columns = 0, width0 = 0, width1 = 0, listWidth = 0;
    std::vector<std::string> first, last;
    BOOL checkEnabled = -1, saveEnabled = -1;
    std::vector<DWORD> red, black;
    Run(dlg, [&] {
        rows = dlg.m_list.GetItemCount();
        columns = dlg.m_list.GetColumnCount();
        width0 = dlg.m_list.GetColumnWidth(0);
        width1 = dlg.m_list.GetColumnWidth(1);
        CRect rc;
        dlg.m_list.GetWindowRect(&rc);
        listWidth = rc.Width();
        first = {dlg.m_list.GetItemText(0, 0).GetString(), dlg.m_list.GetItemText(0, 1).GetString()};
        last = {dlg.m_list.GetItemText(253, 0).GetString(), dlg.m_list.GetItemText(253, 1).GetString()};
        images = dlg.m_list.GetImageList(LVSIL_SMALL) ? dlg.m_list.GetImageList(LVSIL_SMALL)->GetImageCount() : 0;
        // The pixel pointers are dereferenced, so they are asked for only when the image list is
        // complete. Otherwise the vectors stay empty and the ASSERT on the count below stops the
        // test.
        if (images == 254) {
            red = *dlg.m_images.GetImagePixels(0);
            black = *dlg.m_images.GetImagePixels(6);
        }
        checkEnabled = dlg.GetDlgItem(CDRasterize::IDC_ONLY_SELECTED)->IsWindowEnabled();
        saveEnabled = dlg.GetDlgItem(CDRasterize::IDC_SAVE)->IsWindowEnabled();
    });
    EXPECT_EQ(rows, 254);
    EXPECT_EQ(columns, 2);
    // Both products are cut to whole pixels before the 16 is taken off: a list 310 wide gives 204
    // and 105 - 16 = 89.
    EXPECT_EQ(width0, int(0.66 * listWidth));
    EXPECT_EQ(width1, int(0.34 * listWidth) - 16);
    EXPECT_EQ(first, (std::vector<std::string>{"0.18 mm", "1"}));
    // Rows count from 0 and colour indexes from 1, so row 253 carries index 254. The default width
    // 18 is in hundredths of a millimetre.
    EXPECT_EQ(last, (std::vector<std::string>{"0.18 mm", "254"}));
    EXPECT_FALSE(checkEnabled);
    EXPECT_FALSE(saveEnabled);
    ASSERT_EQ(images, 254);
    // 16 x 16 pixels, addressed below as row x 16 + column.
    ASSERT_EQ(red.size(), 256u);
    // BGRA: the surround transparent, the square's border black, its inside the colour.
    EXPECT_EQ(red[0] >> 24, 0u);
    EXPECT_EQ(red[1 * 16 + 1], 0xFF000000u);
    // A COLORREF keeps red in its lowest byte, the bitmap value in bits 16 to 23, hence the shift:
    // index 1 gives 0xFFFF0000.
    EXPECT_EQ(red[8 * 16 + 8], 0xFF000000u | (GetRValue(CDRasterize::IndexColor(1)) << 16));
    EXPECT_EQ(CDRasterize::IndexColor(1), RGB(255, 0, 0));
    EXPECT_EQ(black[8 * 16 + 8], 0xFF000000u);   // index 7 drawn black
    EXPECT_EQ(black[15 * 16 + 15] >> 24, 0u);
}

TEST_F(ToolDialogs, TheRasterizingListKeepsAWidthOnlyBetweenZeroAndFiveAndShowsWhatItKeeps) {
    struct Case {
        const char* typed;
        int kept;                 // 1/100 mm, -1: the row unchanged
        const char* shown;
    };
    // Both limits are excluded and tested before rounding: "5" is refused, while 4.999 lies below
    // it and is then kept as 500, shown as "5.00 mm". "0.29" guards the rounding, since 0.29 x 100
    // is slightly under 29 in floating point and cutting it off would keep 28. A unit after the
    // number is accepted.
    const Case cases[] = {
        {"5", -1, "0.18 mm"},   {"0", -1, "0.18 mm"},      {"-1", -1, "0.18 mm"},
        {"abc", -1, "0.18 mm"}, {"4.999", 500, "5.00 mm"}, {"0.29", 29, "0.29 mm"},
        {"1.5 mm", 150, "1.50 mm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        CDRasterize dlg;
        std::string shown;
        BOOL saveEnabled = -1;
        Run(dlg, [&] {
            // F2 on the selected row starts its edit.
            AfxUserFocus(&dlg.m_list);
            AfxUserSelect(&dlg.m_list, 1);
            AfxUserKeyPress(&dlg.m_list, VK_F2);
            AfxUserEndLabelEdit(&dlg.m_list, c.typed);
            shown = dlg.m_list.GetItemText(1, 0).GetString();
            saveEnabled = dlg.GetDlgItem(CDRasterize::IDC_SAVE)->IsWindowEnabled();
        });
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(dlg.GetPenTable().m_nWidth[1], c.kept < 0 ? 18 : c.kept);
        EXPECT_EQ(dlg.GetPenTable().m_nWidth[0], 18);
        // Save becomes available only through an edit that was kept; a refused one leaves it
        // disabled.
        EXPECT_EQ(saveEnabled, c.kept >= 0);
    }
    // Without a selected row F2 starts nothing.
    CDRasterize dlg;
    std::string shown;
    Run(dlg, [&] {
        AfxUserFocus(&dlg.m_list);
        AfxUserKeyPress(&dlg.m_list, VK_F2);
        // Had an edit been open on row 0, this text would have made it "1.00 mm".
        AfxUserEndLabelEdit(&dlg.m_list, "1");
        shown = dlg.m_list.GetItemText(0, 0).GetString();
    });
    EXPECT_EQ(shown, "0.18 mm");
}

TEST_F(ToolDialogs, TheRasterizingProfileChangesOnSaveAndStartAndACancelKeepsWhatWasSaved) {
    // Row 0 edited to 1 mm, maybe saved, then row 1 edited to 2 mm, then the dialog ends.
    struct Case {
        const char* name;
        bool save;
        int end;
        // Three hexadecimal digits per width in hundredths of a millimetre: "064012" is 100 and
        // 18, so row 1 still has its default; "0640c8" is 100 and 200, so both edits arrived.
        std::string profile;   // the first two fields of "Penlist11", empty: none
    };
    const Case cases[] = {
        {"cancel", false, IDCANCEL, ""},
        {"save then cancel", true, IDCANCEL, "064012"},
        {"start", false, IDOK, "0640c8"},
        {"save then start", true, IDOK, "0640c8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The store from SetUp would serve all four cases together, and a width saved by one would
        // become the starting value of the next.
        FreshStore();
        CDRasterize dlg;
        BOOL saveAfter = -1;
        const INT_PTR result = Run(dlg, [&] {
            auto edit = [&](int row, const char* text) {
                AfxUserSelect(&dlg.m_list, row);
                dlg.m_list.EditLabel(row);
                AfxUserEndLabelEdit(&dlg.m_list, text);
            };
            edit(0, "1");
            if (c.save) {
                AfxUserClick(dlg.GetDlgItem(CDRasterize::IDC_SAVE));
                // Saving has to disable the button again, as there is nothing new to save until
                // the next edit.
                saveAfter = dlg.GetDlgItem(CDRasterize::IDC_SAVE)->IsWindowEnabled();
            }
            // This edit comes after the save, so it shows what the end of the dialog does: Start
            // writes it as well, Cancel drops it and keeps the saved row 0.
            edit(1, "2");
            AfxUserClick(dlg.GetDlgItem(c.end));
        });
        EXPECT_EQ(result, c.end);
        EXPECT_EQ(Profile("Penlist11").substr(0, 6), c.profile);
        if (c.save) {
            EXPECT_FALSE(saveAfter);
        }
        // A new dialog reads what the profile holds.
        CDRasterize next;
        // The dialog is not run: its pen table already holds the profile's widths after
        // construction.
        EXPECT_EQ(next.GetPenTable().m_nWidth[0], c.profile.empty() ? 18 : 100);
    }
}

TEST_F(ToolDialogs, TheRasterizingFilesGoThroughThePenTablesDialogs) {
    const std::string folder = PluginScratch() + "/pens";
    std::filesystem::create_directories(folder);
    const std::string out = folder + "/out.pen", in = folder + "/in.pen";
    {
        // Two lines for 254 rows: the first goes to row 0, and the last value read, 40, fills the
        // remaining rows. The block closes the stream, so the content is on disk before the dialog
        // reads it.
        std::ofstream f(in);
        f << "25\n40\n";
    }
    std::vector<std::string> answers = {out, in};
    size_t asked = 0;
    // Hands out the file names in the order of the clicks below, save first and load second. A
    // further request finds no answer left and is cancelled, which the third click relies on.
    AfxSetCommonDialogHook([&](CCommonDialog* d) -> INT_PTR {
        auto* fd = dynamic_cast<CFileDialog*>(d);
        if (!fd || asked >= answers.size()) return IDCANCEL;
        fd->m_strFileName = answers[asked++].c_str();
        return IDOK;
    });
    CDRasterize dlg;
    std::vector<std::string> rows;
    BOOL saveEnabled = -1;
    const INT_PTR result = Run(dlg, [&] {
        dlg.m_list.EditLabel(0);
        AfxUserEndLabelEdit(&dlg.m_list, "4.999");
        // Without this the edit would have left Save enabled already, and its state after the load
        // would prove nothing.
        AfxUserClick(dlg.GetDlgItem(CDRasterize::IDC_SAVE));   // Save off again
        AfxUserClick(dlg.GetDlgItem(CDRasterize::IDC_TO_FILE));
        AfxUserClick(dlg.GetDlgItem(CDRasterize::IDC_FROM_FILE));
        for (int i : {0, 1, 253}) rows.push_back(dlg.m_list.GetItemText(i, 0).GetString());
        // Loading a file counts as a change not yet saved, so Save has to be available again. It
        // is read before the cancelled request that follows.
        saveEnabled = dlg.GetDlgItem(CDRasterize::IDC_SAVE)->IsWindowEnabled();
        AfxUserClick(dlg.GetDlgItem(CDRasterize::IDC_FROM_FILE));   // cancelled: nothing changes
        AfxUserClick(dlg.GetDlgItem(IDCANCEL));
    });
    EXPECT_EQ(result, IDCANCEL);
    std::ifstream f(out);
    std::stringstream written;
    written << f.rdbuf();
    // The list is written shortened: 500 for the edited row, then a single 18 for the 253 equal
    // rows after it, the same form as the input file.
    EXPECT_EQ(written.str(), "500\n18\n");
    EXPECT_EQ(rows, (std::vector<std::string>{"0.25 mm", "0.40 mm", "0.40 mm"}));
    EXPECT_TRUE(saveEnabled);
    // The cancelled load came after the successful one, so 40 here shows that it left the table
    // alone.
    EXPECT_EQ(dlg.GetPenTable().m_nWidth[1], 40);
}

}  // namespace
