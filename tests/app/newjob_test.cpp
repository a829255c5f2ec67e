// The new-job dialog: paper formats, pixels and memory of the raster, the
// anchor layout and the kept placement.
#include "app/newjob.h"

#include <map>

#include "common/dialogs/dialogshost.h"
#include "common/tregvalue.h"
#include "platform/winapi/userlocale.h"
#include "raster/dialogs/papersize.h"
#include "tests/app/dialogs_fixture.h"

namespace {

// Fixture for tests that run the dialog modally. The number separators and the dialogs host are
// process-wide settings that point into this object, so they hold just for the length of one test.
class NewJob : public AppDialogTest {
protected:
    // The separators are fixed so that expected texts such as "2,124Kb" and "420.0 mm" don't
    // depend on the user's locale.
    void SetUp() override {
        AppDialogTest::SetUp();
        MorvalenSetLocaleOverride(&english);
        SetDialogsHost(&host);
    }
    // Undone in reverse order. Both pointers must be cleared here, because host and english die
    // with the fixture.
    void TearDown() override {
        SetDialogsHost(nullptr);
        MorvalenSetLocaleOverride(nullptr);
        AppDialogTest::TearDown();
    }
    // With id 0 this reads the placement of the dialog itself; any other id reads the subkey named
    // by that control number, for example "\1098" for the format list.
    static CString Stored(int id = 0) {
        CString key = CNewJob::PlacementKey();
        if (id) key.AppendFormat("\\%d", id);
        return CTRegValue(HKEY_CURRENT_USER, key, "", "").m_strValue;
    }
    // Writes to the same keys that Stored reads. The ASSERT leaves only this function when the
    // write fails, so the calling test carries on.
    static void Store(const CString& text, int id = 0) {
        CString key = CNewJob::PlacementKey();
        if (id) key.AppendFormat("\\%d", id);
        CTRegValue v(HKEY_CURRENT_USER, key, "", "");
        v.SetString(text);
        ASSERT_TRUE(v.Write());
    }
    // Stands in for the real host and counts the calls, so a test can tell that the dialog asked
    // to be placed.
    struct Recorder : IDialogsHost {
        int placed = 0;
        void EnsureDialogOnScreen(CWnd*) override { ++placed; }
    } host;
    const MorvalenNumberSeparators english{".", ","};
};

TEST_F(NewJob, OpensOnA3WithAOneBitRasterAtThreeHundredDpi) {
    CNewJob dlg;
    CString format, width, height, dpi, size;
    BOOL raster = FALSE;
    int depth = -1;
    // The steps are queued first and run inside DoModal. Control texts are copied to locals there,
    // since the controls are gone once DoModal has returned.
    DriveModal({[&](CWnd* d) {
        format = TextOf(d, 1098);
        width = TextOf(d, 1000);
        height = TextOf(d, 1002);
        dpi = TextOf(d, 1203);
        size = TextOf(d, 1007);
        raster = d->IsDlgButtonChecked(1004);
        depth = static_cast<CComboBox*>(d->GetDlgItem(1284))->GetCurSel();
        Click(d, IDOK);
    }});
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(format, "A3  (297 x 420 mm)");
    // The sheet opens lying down: the width is 420 although the format text names 297 first.
    EXPECT_EQ(width, "420.0 mm");
    EXPECT_EQ(height, "297.0 mm");
    EXPECT_TRUE(raster);
    EXPECT_EQ(depth, 0);
    EXPECT_EQ(dpi, "300");
    // 420 mm / 25.4 * 300 = 4960.6, rounded to 4961, and 297 mm gives 3508. At one bit per pixel
    // that is 4961 * 3508 / 8 / 1024 = 2124.4 Kb, with no padding of the rows.
    EXPECT_EQ(size, "4961 x 3508 pixel, 2,124Kb");
    // The paper size is kept in units of 1/10000 mm, so 420 mm is 4200000.
    EXPECT_EQ(dlg.GetPaperSize(), CSize(4200000, 2970000));
    EXPECT_EQ(dlg.m_nDpi, 300);
    EXPECT_EQ(host.placed, 1);   // put on a monitor before it is laid out
}

TEST_F(NewJob, TheFormatListIsThePaperTableAndSelectingARowTakesItsSize) {
    for (int i = 0; i < kPaperSizeCount; ++i) EXPECT_FALSE(CNewJob::FormatText(i).IsEmpty()) << i;
    EXPECT_EQ(CNewJob::FormatText(0), "A5  (148 x 210 mm)");
    EXPECT_EQ(CNewJob::FormatText(30), "ARCH E1 (30 x 42 in.)");
    // The rows run from 0 to 30; the index just past the last one gives an empty text instead of
    // failing.
    EXPECT_TRUE(CNewJob::FormatText(31).IsEmpty());
    CNewJob dlg;
    int items = 0;
    DriveModal({[&](CWnd* d) {
        items = static_cast<CComboBox*>(d->GetDlgItem(1098))->GetCount();
        AfxUserSelect(d->GetDlgItem(1098), 16);   // Letter
        Click(d, IDOK);
    }});
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(items, 31);
    EXPECT_EQ(dlg.GetPaperSize(), CSize(2159000, 2794000));
}

// A0 is 1189 mm long. At 1400 dpi that is 65535.4 pixels, just over the limit, so 1399 dpi with
// 65489 pixels is the highest that fits.
TEST_F(NewJob, AnA0RasterAtTwoThousandDpiIsLoweredToStayWithin65535Pixels) {
    CNewJob dlg;
    CString dpi, size;
    DriveModal({[&](CWnd* d) {
                    AfxUserSelect(d->GetDlgItem(1098), 13);
                    AfxUserFocus(d->GetDlgItem(1203));
                    AfxUserSetText(d->GetDlgItem(1203), "2000");
                    // Moving the focus to OK makes the edit lose it, and the corrected value is
                    // read back after that.
                    AfxUserFocus(d->GetDlgItem(IDOK));
                    dpi = TextOf(d, 1203);
                    size = TextOf(d, 1007);
                },
                [](CWnd* d) { Click(d, IDOK); }});
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dpi, "1399");
    EXPECT_EQ(dlg.m_nDpi, 1399);
    EXPECT_EQ(size.Left(20), "65489 x 46321 pixel,");
}

TEST_F(NewJob, DpiIsClampedAndDepthsChangeTheMemory) {
    CNewJob dlg;
    CString low, high, deep;
    DriveModal({[&](CWnd* d) {
        AfxUserFocus(d->GetDlgItem(1203));
        AfxUserSetText(d->GetDlgItem(1203), "5");
        AfxUserFocus(d->GetDlgItem(IDOK));
        low = TextOf(d, 1203);
        AfxUserFocus(d->GetDlgItem(1203));
        // Too long for a 32-bit integer, so this also checks that the digits end at the upper
        // limit and don't wrap round.
        AfxUserSetText(d->GetDlgItem(1203), "99999999999999");
        AfxUserFocus(d->GetDlgItem(IDOK));
        high = TextOf(d, 1203);
        AfxUserFocus(d->GetDlgItem(1203));
        // Back to the lowest resolution, so that the memory text below is worked out at 20 dpi and
        // not at 3963.
        AfxUserSetText(d->GetDlgItem(1203), "5");
        AfxUserFocus(d->GetDlgItem(IDOK));
        AfxUserSelect(d->GetDlgItem(1284), 5);   // 32 bits
        deep = TextOf(d, 1007);
        Click(d, IDOK);
    }});
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(low, "20");
    EXPECT_EQ(high, "3963");   // clamped to 10000, then lowered to keep A3 within 65535 pixels
    // 331 x 234 pixels at 20 dpi, 4 bytes each.
    EXPECT_EQ(deep, "331 x 234 pixel, 303Kb");
    EXPECT_EQ(dlg.m_nDepth, 5);
}

TEST_F(NewJob, SwitchingTheRasterOffClearsTheSizeTextAndDisablesItsControls) {
    CNewJob dlg;
    CString size;
    std::vector<BOOL> enabled;
    DriveModal({[&](CWnd* d) {
        // The raster is on when the dialog opens, so a single click switches it off.
        Click(d, 1004);
        size = TextOf(d, 1007);
        for (int id : {1284, 1203, 1007, 1012}) enabled.push_back(d->GetDlgItem(id)->IsWindowEnabled());
        Click(d, IDOK);
    }});
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(size, "");
    EXPECT_EQ(enabled, std::vector<BOOL>(4, FALSE));
    EXPECT_FALSE(dlg.m_bRaster);
}

TEST_F(NewJob, ASizeOutsideOneToFourHundredNinetyNineMillionUnitsIsIgnored) {
    CNewJob dlg;
    std::vector<CString> shown;
    DriveModal({[&](CWnd* d) {
        // The rejected entries come first, while 420.0 mm is still the value to fall back to. In
        // units, 50000 mm is 500000000 and one too many, 49999.9999 mm is 499999999 and the
        // largest taken, and 0.0001 mm is 1, the smallest.
        for (const char* typed : {"0", "-5", "50000", "abc", "49999.9999", "0.0001"}) {
            TypeAndLeave(d, 1000, typed);
            shown.push_back(TextOf(d, 1000));
        }
        Click(d, IDOK);
    }});
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(shown, std::vector<CString>({"420.0 mm", "420.0 mm", "420.0 mm", "420.0 mm", "50,000.0 mm", "0.0 mm"}));
    // The text shows one decimal, so "0.0 mm" hides the value; the stored width proves that the
    // single unit was kept.
    EXPECT_EQ(dlg.GetPaperSize().cx, 1);
}

TEST_F(NewJob, WideningStretchesTheListsAndKeepsTheButtonsAtTheRight) {
    CNewJob dlg;
    CRect client0, client1;
    std::map<int, CRect> before, after;
    const std::vector<int> ids = {1, 2, 1098, 1000, 1002, 1284, 1203, 1012, 1007, 1013, 59936};
    DriveModal({[&](CWnd* d) {
        d->GetClientRect(&client0);
        for (int id : ids) before[id] = RectOf(d, id);
        CRect w;
        d->GetWindowRect(&w);
        d->MoveWindow(w.left, w.top, w.Width() + 200, w.Height() + 60);
        d->GetClientRect(&client1);
        for (int id : ids) after[id] = RectOf(d, id);
        Click(d, IDCANCEL);
    }});
    ASSERT_EQ(dlg.DoModal(), IDCANCEL);
    // If the window did not take the full 200 pixels, the comparisons below would mean nothing, so
    // the test stops here.
    ASSERT_EQ(client1.Width(), client0.Width() + 200);
    const double grow = double(client1.Width()) / client0.Width();
    for (int id : {1098, 1000, 1002, 1284}) {
        EXPECT_EQ(after[id].left, before[id].left) << id;
        // The width grows in proportion to the client area; one pixel of tolerance allows for
        // rounding to whole pixels.
        EXPECT_NEAR(after[id].Width(), before[id].Width() * grow, 1.0) << id;
    }
    for (int id : {1, 2}) {
        EXPECT_EQ(client1.right - after[id].right, client0.right - before[id].right) << id;
        EXPECT_EQ(after[id].Size(), before[id].Size()) << id;
        EXPECT_EQ(after[id].top, before[id].top) << id;
    }
    EXPECT_EQ(after[1203].left - after[1012].right, before[1203].left - before[1012].right);   // "Dpi:" keeps its distance
    EXPECT_EQ(after[1012].Width(), before[1012].Width());
    EXPECT_EQ(client1.right - after[1203].right, client0.right - before[1203].right);
    EXPECT_EQ(client1.bottom - after[1007].bottom, client0.bottom - before[1007].bottom);     // the size text stays at the bottom
    EXPECT_EQ(client1.bottom - after[1013].bottom, client0.bottom - before[1013].bottom);
    EXPECT_EQ(after[59936].BottomRight(), client1.BottomRight());                             // the grip in the corner
    EXPECT_EQ(after[59936].Size(), before[59936].Size());
}

TEST_F(NewJob, ClosingKeepsThePlacementAndTheNextOpeningItsSize) {
    CRect grown, grownList;
    {
        CNewJob dlg;
        DriveModal({[&](CWnd* d) {
            CRect w;
            d->GetWindowRect(&w);
            d->MoveWindow(w.left, w.top, w.Width() + 120, w.Height() + 40);
            d->GetWindowRect(&grown);
            grownList = RectOf(d, 1098);
            // Cancel is used on purpose: the placement is kept even when the dialog's input is
            // dropped.
            Click(d, IDCANCEL);
        }});
        dlg.DoModal();
    }
    CString text;
    text.Format("%d,%d,%d,%d", grown.left, grown.top, grown.right, grown.bottom);
    EXPECT_EQ(Stored(), text);
    text.Format("%d,%d,%d,%d", grownList.left, grownList.top, grownList.right, grownList.bottom);
    EXPECT_EQ(Stored(1098), text);

    CNewJob again;
    CRect reopened, list;
    DriveModal({[&](CWnd* d) {
        d->GetWindowRect(&reopened);
        list = RectOf(d, 1098);
        Click(d, IDCANCEL);
    }});
    again.DoModal();
    EXPECT_EQ(reopened.Size(), grown.Size());   // centred again, with the kept size
    EXPECT_EQ(list, grownList);
}

TEST_F(NewJob, BrokenPlacementsChangeNothing) {
    CRect fresh;
    {
        CNewJob dlg;
        DriveModal({[&](CWnd* d) {
            d->GetWindowRect(&fresh);
            Click(d, IDCANCEL);
        }});
        dlg.DoModal();
    }
    for (const char* broken : {"10,10,5000000,400", "1,2,3", "a,b,c,d", "10,10,10,400", "0,0,100000,400",
                               "10, 10, 400, 300", "10,10,400,300,5", ""}) {
        // Written anew for each text, because closing the previous dialog has stored a valid
        // placement over it.
        Store(broken);
        Store(broken, 1098);
        CNewJob dlg;
        CRect r;
        DriveModal({[&](CWnd* d) {
            d->GetWindowRect(&r);
            Click(d, IDCANCEL);
        }});
        dlg.DoModal();
        EXPECT_EQ(r.Size(), fresh.Size()) << broken;
    }
}

TEST(NewJobPlacement, ParsedStrictly) {
    // A fixed screen makes the limits exact: a placement may be up to eight screens wide and high,
    // here 15360 by 8640.
    const CSize screen(1920, 1080);
    struct Case {
        const char* text;
        bool ok;
    } cases[] = {
        {"10,20,410,320", true},        {"-100,-50,300,200", true},     {"-1000000,0,-999000,100", true},
        {"0,0,15360,8640", true},       {"0,0,15361,100", false},        {"0,0,100,8641", false},
        {"-1000001,0,10,10", false},    {"10,10,10,20", false},          {"10,20,5,30", false},
        {" 10,20,410,320", false},      {"10,20,410,320 ", false},       {"10,20,410", false},
        {"10,20,410,320,1", false},     {"10;20;410;320", false},        {"+10,20,410,320", false},
        {"10,20,4e2,320", false},       {"", false},                     {"99999999999999999999,0,1,1", false},
    };
    for (const Case& c : cases) {
        // The marker value shows whether a rejected text left the caller's rectangle untouched.
        CRect r(-1, -1, -1, -1);
        EXPECT_EQ(CNewJob::ParsePlacement(c.text, screen, &r) != FALSE, c.ok) << c.text;
        if (!c.ok) {
            EXPECT_EQ(r, CRect(-1, -1, -1, -1)) << c.text;
        }
    }
    CRect r;
    ASSERT_TRUE(CNewJob::ParsePlacement("-100,-50,300,200", screen, &r));
    EXPECT_EQ(r, CRect(-100, -50, 300, 200));
}

}  // namespace
