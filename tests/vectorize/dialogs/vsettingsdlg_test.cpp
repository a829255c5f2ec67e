// The trace settings sheet: its three pages over a private profile, the layer
// rule editor answered by the modal driver.
#include <algorithm>

#include "output/dialogs/setingslayer.h"
#include "vectorize/dialogs/vsettingsdlg.h"
#include "vectorize/tracesettings.h"
#include "tests/vectorize/dialogs/vdialogstest.h"

namespace {

using D1 = CVSettingsDlg1;
using D2 = CVSettingsDlg2;
using D3 = CVSettingsDlg3;

// Save and Delete of the default set must each show this exact text, since the test compares the
// whole list of boxes and not just their number.
const char kLocked[] = "The <Morvalen> setting can't be erased or changed.";

// Each test prepares caller, lets Run drive the sheet, copies what it needs from the open sheet
// into locals, and checks those and caller after the sheet has closed.
class VSettingsSheetTest : public VDialogsTest {
protected:
    void SetUp() override {
        VDialogsTest::SetUp();
        RegisterVectorizeBitmaps(MORVALEN_TEST_DATA "/../../res/vectorize");
        CVSettings factory;
        factory.InitDefaults();  // the nine factory sets; factory holds "<Morvalen>"
        ASSERT_EQ(factory.name, CVSettings::kDefaultName);
        // Tests that expect caller.name to be the default name afterwards rely on this starting
        // point.
        caller = factory;
    }
    // Runs a sheet on a copy of the caller's set; on OK the caller takes it back.
    INT_PTR Run(std::function<void(CVSettingsDlg&)> steps, int end = IDOK) {
        CVSettingsDlg sheet;
        *sheet.m_pSettings = caller;
        // The steps are queued before DoModal because that call blocks until the sheet closes.
        // They run inside its modal loop, and the click on the end button, OK unless the test says
        // otherwise, comes last and lets DoModal return.
        DriveModal({[&](CWnd* d) {
            steps(sheet);
            Click(d, end);
        }});
        const INT_PTR r = sheet.DoModal();
        // The sheet works on its own copy, so after Cancel caller keeps its values. What a page
        // has already saved to the profile lies outside this copy and is not undone.
        if (r == IDOK) caller = *sheet.m_pSettings;
        return r;
    }
    // Use this only from within the steps, because the page has child controls only while its
    // window exists.
    static CComboBox* Combo(CVSettingsDlg& s) { return static_cast<CComboBox*>(s.m_page1.GetDlgItem(D1::IDC_NAME)); }
    static bool Enabled(CWnd* page, int id) { return page->GetDlgItem(id)->IsWindowEnabled() != FALSE; }
    // Counts the entries instead of searching for one, since a search stops at the first match and
    // would not reveal a name listed twice.
    static int ComboCount(CVSettingsDlg& s, const char* name) {
        int n = 0;
        CString text;
        for (int i = 0; i < Combo(s)->GetCount(); ++i) {
            Combo(s)->GetLBText(i, text);
            if (text == name) ++n;
        }
        return n;
    }
    // The layer names of page 3's rows, top down.
    static std::vector<std::string> Rows(CVSettingsDlg& s) {
        // The texts are copied into strings, so the result stays usable after the list's window is
        // gone.
        std::vector<std::string> rows;
        for (int i = 0; i < s.m_page3.m_list.GetItemCount(); ++i) rows.push_back(s.m_page3.m_list.GetItemText(i, 0).GetString());
        return rows;
    }
    CVSettings caller;
};

TEST_F(VSettingsSheetTest, IsAnOutlookBarSheetOfThreePagesWithoutApply) {
    CVSettingsDlg sheet;
    EXPECT_EQ(sheet.m_strCaption, "Trace settings");
    EXPECT_EQ(sheet.m_look, CBCGPPropertySheet::PropSheetLook_OutlookBar);
    EXPECT_EQ(sheet.GetNavigationWidth(), 100);
    EXPECT_EQ(sheet.m_Icons.GetImageCount(), 3);
    CSize icon;
    ASSERT_TRUE(sheet.m_Icons.GetImageSize(&icon));
    EXPECT_EQ(icon, CSize(32, 32));
    ASSERT_EQ(sheet.GetPageCount(), 3);
    EXPECT_EQ(sheet.m_page1.GetCaption(), "Settings");
    EXPECT_EQ(sheet.m_page2.GetCaption(), "Adjustments");
    EXPECT_EQ(sheet.m_page3.GetCaption(), "Layer separation");
    // Starts as true so that the test fails if the driver step never runs.
    bool apply = true;
    DriveModal({[&](CWnd* d) {
        apply = d->GetDlgItem(ID_APPLY_NOW) != nullptr;
        Click(d, IDCANCEL);
    }});
    EXPECT_EQ(sheet.DoModal(), IDCANCEL);
    EXPECT_FALSE(apply);
}

TEST_F(VSettingsSheetTest, OutlineSetDisablesThicknessAndCenterlineWithoutSliderKeepsOutline) {
    caller.lwidth = 0;
    // The starting values are the opposite of the expected ones, or impossible ones like -1, so a
    // step that did not run cannot pass as success.
    bool widthControls[3] = {true, true, true}, afterCenterline = false;
    int method = -1;
    EXPECT_EQ(Run([&](CVSettingsDlg& s) {
                  method = s.m_page1.m_nMethod;
                  int k = 0;
                  for (int id : {D1::IDC_WIDTH_LABEL, D1::IDC_WIDTH_VALUE, D1::IDC_WIDTH}) widthControls[k++] = Enabled(&s.m_page1, id);
                  Click(&s.m_page1, D1::IDC_CENTERLINE);
                  afterCenterline = Enabled(&s.m_page1, D1::IDC_WIDTH);
              }),
              IDOK);
    EXPECT_EQ(method, 0);
    EXPECT_FALSE(widthControls[0] || widthControls[1] || widthControls[2]);
    EXPECT_TRUE(afterCenterline);
    // The click on Centerline enabled the slider but did not move it, so the thickness is still 0
    // and OK hands back an outline set.
    EXPECT_EQ(caller.lwidth, 0);

    // A centre-line set shows Centerline; Outline drops its thickness at once.
    caller.lwidth = 12;
    int lwidthAfterOutline = -1;
    Run([&](CVSettingsDlg& s) {
        method = s.m_page1.m_nMethod;
        Click(&s.m_page1, D1::IDC_OUTLINE);
        // Read while the sheet is open, to show that the click itself writes 0 into the sheet's
        // copy and does not wait for OK.
        lwidthAfterOutline = s.m_pSettings->lwidth;
    }, IDCANCEL);
    EXPECT_EQ(method, 1);
    EXPECT_EQ(lwidthAfterOutline, 0);
    EXPECT_EQ(caller.lwidth, 12);  // Cancel: the caller's set as it was
}

TEST_F(VSettingsSheetTest, SaveListsANameOnceAndRefusesTheDefaultAndUnusableNames) {
    const std::vector<std::string> before = Listed();
    int combo[3] = {};
    Run([&](CVSettingsDlg& s) {
        AfxUserSetText(Combo(s), "Mine");
        Click(&s.m_page1, D1::IDC_SAVE);
        Click(&s.m_page1, D1::IDC_SAVE);  // the same name again
        combo[0] = ComboCount(s, "Mine");
        AfxUserSetText(Combo(s), "Pump");  // an existing factory set
        Click(&s.m_page1, D1::IDC_SAVE);
        combo[1] = ComboCount(s, "Pump");
        AfxUserSetText(Combo(s), "");
        Click(&s.m_page1, D1::IDC_SAVE);
        AfxUserSetText(Combo(s), "a\\b");
        Click(&s.m_page1, D1::IDC_SAVE);
        // Taken after all five saves: only "Mine" is new, so the combo holds one entry more than
        // the profile listed at the start.
        combo[2] = Combo(s)->GetCount();
    }, IDCANCEL);
    EXPECT_EQ(combo[0], 1);
    EXPECT_EQ(combo[1], 1);
    EXPECT_EQ(combo[2], static_cast<int>(before.size()) + 1);
    // Pump and Mine once each, nothing for the refused names.
    const std::vector<std::string> after = Listed();
    EXPECT_EQ(after.size(), before.size() + 1);
    EXPECT_EQ(std::count(after.begin(), after.end(), "Pump"), 1);
    EXPECT_EQ(std::count(after.begin(), after.end(), "Mine"), 1);
    // Exactly two boxes also means that saving "Mine" a second time and overwriting "Pump" asked
    // nothing.
    ASSERT_EQ(boxes.size(), 2u);    // the empty name and the one with '\'
    CVSettings mine;
    EXPECT_TRUE(mine.Load("Mine"));  // saved at once, Cancel keeps it
    EXPECT_EQ(caller.name, CVSettings::kDefaultName);
}

TEST_F(VSettingsSheetTest, SaveAndDeleteOfTheDefaultChangeNothing) {
    CVSettings stored;
    ASSERT_TRUE(stored.Load(CVSettings::kDefaultName));
    // Moves the sheet's value away from the stored one, so a save that got through would show as a
    // difference of 7 in the final comparison.
    caller.details = stored.details + 7;
    const std::vector<std::string> before = Listed();
    Run([&](CVSettingsDlg& s) {
        Click(&s.m_page1, D1::IDC_SAVE);
        Click(&s.m_page1, D1::IDC_DELETE);
    }, IDCANCEL);
    EXPECT_EQ(boxes, (std::vector<std::string>{kLocked, kLocked}));
    EXPECT_EQ(Listed(), before);
    CVSettings after;
    ASSERT_TRUE(after.Load(CVSettings::kDefaultName));
    EXPECT_EQ(after.details, stored.details);
}

TEST_F(VSettingsSheetTest, DeleteAsksAndOnYesRemovesTheSetAndLoadsTheFirstListed) {
    const std::vector<std::string> before = Listed();
    // Enough sets must be listed for one to be left to load once "Pump" is gone.
    ASSERT_GE(before.size(), 3u);
    CString shownAfterNo, shownAfterYes;
    // The answers are used up in order: the first Delete gets No, the second gets Yes.
    answers = {IDNO, IDYES};
    Run([&](CVSettingsDlg& s) {
        AfxUserSelect(Combo(s), Combo(s)->FindStringExact(-1, "Pump"));
        Click(&s.m_page1, D1::IDC_DELETE);  // No
        shownAfterNo = TextOf(&s.m_page1, D1::IDC_NAME);
        Click(&s.m_page1, D1::IDC_DELETE);  // Yes
        shownAfterYes = TextOf(&s.m_page1, D1::IDC_NAME);
    });
    EXPECT_EQ(boxes, (std::vector<std::string>{"Delete the 'Pump' setting ?", "Delete the 'Pump' setting ?"}));
    EXPECT_EQ(shownAfterNo, "Pump");
    std::vector<std::string> expected;
    // Filtering the old list, instead of only comparing sizes, also checks that the remaining
    // names keep their order.
    for (const auto& n : before)
        if (n != "Pump") expected.push_back(n);
    EXPECT_EQ(Listed(), expected);
    CVSettings first;
    // Loaded after the deletion, so the index refers to the list without "Pump".
    ASSERT_TRUE(first.LoadFromList(1));
    EXPECT_EQ(shownAfterYes, first.name);
    EXPECT_EQ(caller.name, first.name);
    CVSettings gone;
    EXPECT_FALSE(gone.Load("Pump"));
}

TEST_F(VSettingsSheetTest, RestoreOnOkGivesTheFactoryValuesAndOnCancelNothing) {
    CVSettings factoryPump;
    ASSERT_TRUE(factoryPump.Load("Pump"));
    CVSettings changed = factoryPump;
    changed.nois += 3;
    // The copy still carries the name "Pump", so this overwrites the stored factory set with the
    // changed value.
    ASSERT_TRUE(changed.Save());
    answers = {IDCANCEL, IDOK};
    CVSettings afterCancel, afterOk;
    Run([&](CVSettingsDlg& s) {
        Click(&s.m_page1, D1::IDC_RESTORE);
        // The profile is read between the two clicks, which separates the effect of the first
        // answer, Cancel, from that of the second, OK.
        afterCancel.Load("Pump");
        Click(&s.m_page1, D1::IDC_RESTORE);
        afterOk.Load("Pump");
    });
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0], "The default settings will be restored");
    EXPECT_EQ(afterCancel.nois, factoryPump.nois + 3);
    EXPECT_EQ(afterOk.nois, factoryPump.nois);
    // The sheet closed with OK, yet the caller still has the default set: restoring does not
    // switch the sheet to another one.
    EXPECT_EQ(caller.name, CVSettings::kDefaultName);
}

TEST_F(VSettingsSheetTest, AdjustmentSlidersReadTheirParametersAndTopRadiusReadsGreaterThan) {
    // 100 is the value shown with the ">" mark, while 99, scrolled to later, reads as a plain "99
    // mm".
    caller.maxradie = 100;
    caller.angdiff = 30;
    caller.minlink = 40;
    CString radius, angle, link;
    int pages[D2::kSliders] = {};
    Run([&](CVSettingsDlg& s) {
        s.SetActivePage(1);
        for (int i = 0; i < D2::kSliders; ++i) pages[i] = s.m_page2.m_sliders[i].GetPageSize();
        // Repaints the sliders and pumps the messages first, so that the texts below are read
        // after painting.
        for (CBuddySlider& b : s.m_page2.m_sliders) b.Invalidate();
        AfxPumpAll();
        radius = s.m_page2.m_sliders[2].GetText();
        angle = s.m_page2.m_sliders[4].GetText();
        link = s.m_page2.m_sliders[5].GetText();
        AfxUserScroll(s.m_page2.GetDlgItem(D2::IDC_NOIS), 17);
        AfxUserScroll(s.m_page2.GetDlgItem(D2::IDC_MAXRADIE), 99);
        s.m_page2.m_sliders[2].Invalidate();
        AfxPumpAll();
        EXPECT_EQ(s.m_page2.m_sliders[2].GetText(), "99 mm");
        EXPECT_EQ(s.m_page2.m_sliders[2].GetPos(), 99);  // the marking moves no thumb
    });
    EXPECT_EQ(radius, ">100 mm");
    EXPECT_EQ(angle, "30\xC2\xB0");
    // The link length counts in steps of 0.02 mm, so 40 reads as 0.80 mm.
    EXPECT_EQ(link, "0.80 mm");
    const int expectedPages[D2::kSliders] = {8, 8, 16, 8, 15, 16};
    for (int i = 0; i < D2::kSliders; ++i) EXPECT_EQ(pages[i], expectedPages[i]) << i;
    EXPECT_EQ(caller.nois, 17);
    EXPECT_EQ(caller.maxradie, 99);
}

TEST_F(VSettingsSheetTest, LayerRulesListByUptoAndNewNamesCountUp) {
    caller.RemoveAllLayers();
    caller.laysep = 1;
    // The rules go in with upto 150, 20 and 60. Neither this order, its reverse nor the alphabet
    // gives thin, mid, wide, so only sorting by upto can.
    caller.SetLayer("wide", 150, 70, RGB(255, 0, 0));
    caller.SetLayer("thin", 20, 18, RGB(0, 255, 0));
    caller.SetLayer("mid", 60, 35, RGB(0, 0, 255));
    std::vector<std::string> listed, afterNew;
    CString upto, width;
    int images = 0;
    Run([&](CVSettingsDlg& s) {
        s.SetActivePage(2);
        listed = Rows(s);
        upto = s.m_page3.m_list.GetItemText(0, 1);
        width = s.m_page3.m_list.GetItemText(0, 2);
        // Empties the sheet's copy behind the list's back. The rows read after the clicks on New
        // must therefore come from the set and not from the old rows.
        s.m_pSettings->RemoveAllLayers();
        for (int i = 0; i < 3; ++i) Click(&s.m_page3, D3::IDC_NEW);
        afterNew = Rows(s);
        images = s.m_page3.m_images.GetImageCount();
    });
    EXPECT_EQ(listed, (std::vector<std::string>{"thin", "mid", "wide"}));
    // Layer values count in hundredths of a millimetre: upto 20 reads as 0.20 mm and width 18 as
    // 0.18 mm.
    EXPECT_EQ(upto, "0.20 mm");
    EXPECT_EQ(width, "0.18 mm");
    // All three at upto 0: the list keeps the set's order for equal upto.
    EXPECT_EQ(afterNew, (std::vector<std::string>{"No name", "No name 1", "No name 2"}));
    EXPECT_EQ(images, 3);
    ASSERT_NE(caller.FindLayer("No name 2"), nullptr);
    // A new rule starts with upto 0, width 0 and colour 0xFF0000, which is blue in the COLORREF
    // byte order.
    EXPECT_EQ(*caller.FindLayer("No name 2"), CVLayer(0, 0, 0xFF0000));
}

TEST_F(VSettingsSheetTest, ClearingLayerSeparationDisablesTheListAndItsButtons) {
    caller.laysep = 1;
    bool before = false, after = true;
    Run([&](CVSettingsDlg& s) {
        s.SetActivePage(2);
        before = Enabled(&s.m_page3, D3::IDC_LIST);
        Click(&s.m_page3, D3::IDC_LAYSEP);
        // One control that is still enabled turns the result false for good.
        for (int id : {D3::IDC_LIST, D3::IDC_NEW, D3::IDC_EDIT, D3::IDC_DELETE}) after = after && !Enabled(&s.m_page3, id);
    });
    EXPECT_TRUE(before);
    EXPECT_TRUE(after);
    EXPECT_EQ(caller.laysep, 0);
}

TEST_F(VSettingsSheetTest, EditRenamesAndChangesARuleThroughTheLayerDialog) {
    CSetingsLayerEditor editor;
    // The host refers to the editor, so the editor is declared first and outlives it. Both stay in
    // place for the whole run of the sheet.
    ScopedVectorizeDialogsHost host(&editor);
    caller.RemoveAllLayers();
    caller.laysep = 1;
    caller.SetLayer("a", 10, 10, RGB(1, 2, 3));
    caller.SetLayer("b", 50, 30, RGB(4, 5, 6));
    colorAnswer = RGB(200, 100, 50);
    bool stayedOpen = false;
    std::vector<std::string> rows;
    Run([&](CVSettingsDlg& s) {
        s.SetActivePage(2);
        // Queued from inside the running sheet and before the click on Edit, which blocks until
        // the layer dialog closes. The first step leaves the dialog open, so the second one works
        // on the same dialog.
        DriveModal({
            [&](CWnd* e) {
                AfxUserSetText(e->GetDlgItem(CDSetingsLayer::IDC_NAME), "");
                Click(e, IDOK);  // an empty name keeps the dialog open
                stayedOpen = e->m_hWnd != nullptr && e->IsWindowVisible();
            },
            [&](CWnd* e) {
                AfxUserSetText(e->GetDlgItem(CDSetingsLayer::IDC_NAME), "outline");
                AfxUserScroll(e->GetDlgItem(CDSetingsLayer::IDC_UPTO), 25);
                AfxUserScroll(e->GetDlgItem(CDSetingsLayer::IDC_WIDTH), 12);
                Click(e, CDSetingsLayer::IDC_CHANGE_COLOR);
                Click(e, IDOK);
            },
        });
        Click(&s.m_page3, D3::IDC_EDIT);  // the top row: "a"
        rows = Rows(s);
    });
    EXPECT_TRUE(stayedOpen);
    // The new upto of 25 is still below the 50 of "b", so the renamed rule stays on top.
    EXPECT_EQ(rows, (std::vector<std::string>{"outline", "b"}));
    EXPECT_EQ(caller.FindLayer("a"), nullptr);
    ASSERT_NE(caller.FindLayer("outline"), nullptr);
    EXPECT_EQ(*caller.FindLayer("outline"), CVLayer(25, 12, static_cast<int>(RGB(200, 100, 50))));
    // Still two rules: the rename replaced "a" and did not add a third.
    EXPECT_EQ(caller.layers.size(), 2u);
}

TEST_F(VSettingsSheetTest, RenamingOntoAnotherRulesNameIsRefusedAndNoRuleIsLost) {
    CSetingsLayerEditor editor;
    ScopedVectorizeDialogsHost host(&editor);
    caller.RemoveAllLayers();
    caller.laysep = 1;
    caller.SetLayer("a", 10, 10, 1);
    caller.SetLayer("b", 50, 30, 2);
    std::vector<std::string> afterF2, afterEdit, afterEmpty, afterGood;
    Run([&](CVSettingsDlg& s) {
        s.SetActivePage(2);
        CListCtrl& list = s.m_page3.m_list;
        // The key press that starts the label edit is meant for the list, so the list needs the
        // focus first.
        AfxUserFocus(&list);
        AfxUserKeyPress(&list, VK_F1 + 1);  // F2 on the top row "a"
        AfxUserEndLabelEdit(&list, "b");
        afterF2 = Rows(s);
        DriveModal({[&](CWnd* e) {
            AfxUserSetText(e->GetDlgItem(CDSetingsLayer::IDC_NAME), "b");
            // Changed together with the refused name, to tell apart what the editor drops and what
            // it keeps.
            AfxUserScroll(e->GetDlgItem(CDSetingsLayer::IDC_UPTO), 11);
            Click(e, IDOK);
        }});
        Click(&s.m_page3, D3::IDC_EDIT);
        afterEdit = Rows(s);
        // The editor gave the focus back to the sheet's control that had it; the list takes it again.
        AfxUserFocus(&list);
        AfxUserKeyPress(&list, VK_F1 + 1);
        AfxUserEndLabelEdit(&list, "");
        afterEmpty = Rows(s);
        AfxUserKeyPress(&list, VK_F1 + 1);
        AfxUserEndLabelEdit(&list, "c");
        afterGood = Rows(s);
    });
    EXPECT_EQ(afterF2, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(afterEdit, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(afterEmpty, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(afterGood, (std::vector<std::string>{"c", "b"}));
    ASSERT_EQ(caller.layers.size(), 2u);
    // Upto 11 comes from the editor, while width 10 and colour 1 are those "a" had from the start,
    // now under the name "c".
    EXPECT_EQ(*caller.FindLayer("c"), CVLayer(11, 10, 1));  // the refused rename kept the edited values
    EXPECT_EQ(*caller.FindLayer("b"), CVLayer(50, 30, 2));
}

TEST_F(VSettingsSheetTest, DeleteRemovesTheSelectedRuleAndCancelLeavesTheCallersSet) {
    caller.RemoveAllLayers();
    caller.laysep = 1;
    caller.SetLayer("a", 10, 10, 1);
    caller.SetLayer("b", 50, 30, 2);
    // A full copy for comparing the whole set after Cancel, not just its layers.
    const CVSettings before = caller;
    std::vector<std::string> rows;
    EXPECT_EQ(Run([&](CVSettingsDlg& s) {
                  s.SetActivePage(2);
                  // No row is selected beforehand; the expected result needs the top row, "a", to
                  // be the selected one when the page opens.
                  Click(&s.m_page3, D3::IDC_DELETE);
                  rows = Rows(s);
                  s.SetActivePage(0);
                  AfxUserSetText(Combo(s), "Kept");
                  Click(&s.m_page1, D1::IDC_SAVE);
              },
              IDCANCEL),
              IDCANCEL);
    EXPECT_EQ(rows, (std::vector<std::string>{"b"}));
    EXPECT_TRUE(caller == before);
    CVSettings kept;
    ASSERT_TRUE(kept.Load("Kept"));  // the profile change stays
    // "Kept" was saved from the sheet's copy after the deletion, so it holds only "b", while the
    // caller's set still has both rules.
    EXPECT_EQ(kept.layers.size(), 1u);
}

}  // namespace
