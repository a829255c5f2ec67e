// The area, length and text dialogs: values in the chosen unit, the keep box,
// the count line, the font settings read on opening and written only on OK.
#include "output/dialogs/measuredlg.h"

#include <map>
#include <string>

#include "document/qentxpdoc.h"
#include "output/dialogs/textingdlg.h"
#include "output/dialogs/tooldialogs.h"
#include "platform/winapi/userlocale.h"
#include "raster/dialogs/rasterops.h"
#include "tests/vectorize/dialogs/vdialogstest.h"
#include "tests/view/viewtest.h"
#include "vector/vdb.h"
#include "view/tools/tooldialogs.h"
#include "view/viewhost.h"

namespace {

// The decimal separator comes first, then the one for thousands. Fixing them keeps the expected
// texts the same under any locale of the machine.
const MorvalenNumberSeparators kPointComma{".", ","};

// The view tests' host, which also keeps what the dialogs store.
class SettingsHost : public CTestViewHost {
public:
    void StoreSetting(LPCTSTR key, int value) override { ints[key] = value; }
    void StoreSetting(LPCTSTR key, const CString& value) override { strings[key] = value.GetString(); }
};

// Runs each dialog on a host whose settings are plain maps: a test fills in what the dialog reads
// and looks there for what it wrote. The host is declared before the scope that points at it, so
// it is destroyed after it.
class MeasureDialogTest : public VDialogsTest {
protected:
    SettingsHost host;
    ScopedViewHost scope{&host};
    ScopedLocaleOverride locale{&kPointComma};
    static CString Text(CWnd* d, int id) {
        CString s;
        d->GetDlgItemText(id, s);
        return s;
    }
    static bool Visible(CWnd* d, int id) { return d->GetDlgItem(id)->IsWindowVisible() != FALSE; }
};

// A length is divided by the unit and an area by the unit's square. Unit 1 divides by 10, so
// 12345.6 is 1,234.56 as a length and, divided by 100, 123.46 as an area. Unit 4 divides by 25.4,
// so 645.16 gives 25.40 and 1.00. The bytes C2 B2 are the raised 2 in UTF-8.
TEST(MeasureText, AreaIsDividedOnceByTheUnitAndLengthsByIt) {
    ScopedLocaleOverride locale(&kPointComma);
    struct Case {
        double value;
        int unit;
        const char* area;
        const char* length;
    } cases[] = {
        {12345.6, 1, "123.46\xC2\xB2", "1,234.56"},
        {5000, 0, "5,000.00\xC2\xB2", "5,000.00"},
        {2000000, 2, "2.00\xC2\xB2", "2,000.00"},
        {645.16, 4, "1.00\xC2\xB2", "25.40"},
        {0, 7, "0.00\xC2\xB2", "0.00"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CDArea::AreaText(c.value, c.unit), c.area) << c.value << " unit " << c.unit;
        EXPECT_EQ(CDArea::LengthText(c.value, c.unit), c.length) << c.value << " unit " << c.unit;
    }
    // The user's separators, whatever they are.
    const MorvalenNumberSeparators commaPoint{",", "."};
    // The inner override counts until the end of the test; being declared later, it is undone
    // first, which puts the outer one back in force.
    ScopedLocaleOverride other(&commaPoint);
    EXPECT_EQ(CDArea::AreaText(12345.6, 1), "123,46\xC2\xB2");
    EXPECT_EQ(CDArea::LengthText(12345.6, 1), "1.234,56");
}

// The stored unit 1 only sets the unit the dialog opens with: 20000 / 100 shows as 200.00 and the
// perimeter 600 / 10 as 60.00. Choosing unit 0 rewrites the values from the members, not from the
// rounded texts.
TEST_F(MeasureDialogTest, AreaStartsAtDefUnitRedisplaysOnChangeAndDoesNotStoreIt) {
    host.ints["DefUnit"] = 1;
    CDArea dlg;
    dlg.m_dArea = 20000;
    dlg.m_dPerimeter = 600;
    dlg.m_dWidth = 200;
    dlg.m_dHeight = 100;
    DriveModal({[&](CWnd* d) {
        EXPECT_EQ(Text(d, CDArea::IDC_AREA), "200.00\xC2\xB2");
        EXPECT_EQ(Text(d, CDArea::IDC_PERIMETER), "60.00");
        EXPECT_EQ(Text(d, CDArea::IDC_WIDTH), "20.00");
        EXPECT_EQ(Text(d, CDArea::IDC_HEIGHT), "10.00");
        // Neither a count nor the keep box was asked for, so these controls are hidden rather than
        // shown empty.
        EXPECT_FALSE(Visible(d, CDArea::IDC_COUNT));
        EXPECT_FALSE(Visible(d, CDArea::IDC_COUNT_LABEL));
        EXPECT_FALSE(Visible(d, CDArea::IDC_KEEP));
        AfxUserSelect(d->GetDlgItem(CDArea::IDC_UNIT), 0);
        EXPECT_EQ(Text(d, CDArea::IDC_AREA), "20,000.00\xC2\xB2");
        EXPECT_EQ(Text(d, CDArea::IDC_WIDTH), "200.00");
        Click(d, IDOK);
    }});
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_FALSE(dlg.m_bKeep);
    // The setting still holds 1 although the dialog was closed with OK on another unit.
    EXPECT_EQ(host.ints["DefUnit"], 1);
}

TEST_F(MeasureDialogTest, KeepBoxIsOfferedUntickedAndGivesItsStateAndCountShowsWhenSet) {
    for (bool tick : {false, true}) {
        CDArea dlg;
        // The member works both ways: TRUE on entry offers the box, and after the dialog it tells
        // whether the box was ticked. A caller has to set it again before each use.
        dlg.m_bKeep = TRUE;
        dlg.m_nCount = 3;
        DriveModal({[&](CWnd* d) {
            EXPECT_TRUE(Visible(d, CDArea::IDC_KEEP));
            EXPECT_EQ(d->IsDlgButtonChecked(CDArea::IDC_KEEP), 0u);
            EXPECT_TRUE(Visible(d, CDArea::IDC_COUNT));
            EXPECT_EQ(Text(d, CDArea::IDC_COUNT), "3");
            if (tick) Click(d, CDArea::IDC_KEEP);
            Click(d, IDOK);
        }});
        dlg.DoModal();
        // In the run without a tick the member must fall from TRUE to FALSE; left as it was, it
        // would look like a request to keep.
        EXPECT_EQ(dlg.m_bKeep != FALSE, tick);
    }
}

TEST_F(MeasureDialogTest, LengthFollowsTheUnitCombo) {
    host.ints["DefUnit"] = 2;
    CDLength dlg;
    // In unit 2 this is 1609344 / 1000 = 1,609.34; unit 7 divides by 1609344 itself and gives
    // 1.00.
    dlg.m_dLength = 1609344;
    DriveModal({[&](CWnd* d) {
        EXPECT_EQ(Text(d, CDLength::IDC_LENGTH), "1,609.34");
        AfxUserSelect(d->GetDlgItem(CDLength::IDC_UNIT), 7);
        EXPECT_EQ(Text(d, CDLength::IDC_LENGTH), "1.00");
        Click(d, IDOK);
    }});
    dlg.DoModal();
    // The member follows the combo, so the caller can read the unit last chosen after the dialog
    // has closed.
    EXPECT_EQ(dlg.m_nUnit, 7);
}

// A font size is divided by 4 for millimetres and by 100 for inches: 10 gives 2.5 mm or 0.10 inch.
TEST(TextingSize, MillimetresOrTheProgramUnit) {
    EXPECT_EQ(CDTexting::SizeText(10, "mm"), "2.5 mm");
    EXPECT_EQ(CDTexting::SizeText(10, "inch"), "0.10 inch");
}

TEST_F(MeasureDialogTest, TextingReadsTheFontSettingsAndWritesThemOnlyOnOk) {
    host.ints = {{"FontSize", 10}, {"FontWeight", 700}, {"FontItalic", 1}};
    host.strings = {{"Font", "Courier"}, {"Unit", "mm"}};
    {
        CDTexting dlg;
        DriveModal({[&](CWnd* d) {
            EXPECT_EQ(Text(d, CDTexting::IDC_FONT), "Courier");
            EXPECT_EQ(Text(d, CDTexting::IDC_SIZE), "2.5 mm");
            // Changed behind the open dialog, which has already read 10: if Cancel wrote the font
            // back, this 99 would be lost.
            host.ints["FontSize"] = 99;  // Cancel must not write it back
            Click(d, IDCANCEL);
        }});
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
        EXPECT_EQ(host.ints["FontSize"], 99);
    }
    host.ints["FontSize"] = 12;
    // The font dialog answers Times, 20 points, regular.
    AfxSetCommonDialogHook([](CCommonDialog* d) -> INT_PTR {
        // The hook is called for any common dialog; one that is not the font dialog is answered
        // with Cancel.
        auto* f = dynamic_cast<CFontDialog*>(d);
        if (!f) return IDCANCEL;
        std::snprintf(f->m_lf.lfFaceName, LF_FACESIZE, "%s", "Times");
        f->m_lf.lfWeight = 400;
        f->m_lf.lfItalic = 0;
        // Point sizes are given in tenths here: 200 is 20 points, which is stored as 20 and shown
        // as 20 / 4 = 5.0 mm.
        f->m_cf.iPointSize = 200;
        return IDOK;
    });
    CString typed;
    // The dialogs in force are taken out and kept, so that registering puts the program's own in
    // their place; they are set back after the call, or later tests would run with the wrong ones.
    IToolDialogs* previous = SetToolDialogs(nullptr);
    RegisterToolDialogs();
    DriveModal({[&](CWnd* d) {
        AfxUserSetText(d->GetDlgItem(CDTexting::IDC_TEXT), "Room 12\r\nNorth");
        Click(d, CDTexting::IDC_CHOOSE);
        EXPECT_EQ(Text(d, CDTexting::IDC_FONT), "Times");
        EXPECT_EQ(Text(d, CDTexting::IDC_SIZE), "5.0 mm");
        Click(d, IDOK);
    }});
    // This goes through the tool's interface rather than the dialog class, so it also checks that
    // OK hands the typed text, line break included, back to the caller.
    EXPECT_TRUE(GetToolDialogs().ShowTexting(typed));
    SetToolDialogs(previous);
    EXPECT_EQ(typed, "Room 12\r\nNorth");
    EXPECT_EQ(host.ints["FontSize"], 20);
    EXPECT_EQ(host.strings["Font"], "Times");
    EXPECT_EQ(host.ints["FontWeight"], 400);
    EXPECT_EQ(host.ints["FontItalic"], 0);
}

// The scale tool's result in the program's dialogs: the document-scale
// dialog shows a scale of 50 as 1 : 50 and OK puts it on the document's page.
TEST_F(MeasureDialogTest, TheDocumentScaleShowsTheToolsScaleAsARatio) {
    CQentXPDoc doc;
    // The document lives on the stack, so the framework must not delete it by itself.
    doc.m_bAutoDelete = FALSE;
    doc.m_pVdb = new CQZVdb;
    *doc.GetPageScale() = 1;
    CString left, right;
    IToolDialogs* previous = SetToolDialogs(nullptr);
    RegisterToolDialogs(); // with the templates of the scale dialogs
    DriveModal({[&](CWnd* d) {
        left = Text(d, IDC_SCALE_LEFT);
        right = Text(d, IDC_SCALE_RIGHT);
        Click(d, IDOK);
    }});
    // The page scale was set to 1 above, so the 50 in the dialog can only come from this argument,
    // and the 50 on the page only from OK.
    GetToolDialogs().ShowDocumentScale(&doc, 50);
    SetToolDialogs(previous);
    EXPECT_EQ(left, "1");
    EXPECT_EQ(right, "50");
    EXPECT_DOUBLE_EQ(*doc.GetPageScale(), 50);
}

}  // namespace
