// The layer property sheet driven as the user would, against a document double.
#include <cstdio>
#include <fstream>

#include "tests/vector/dialogs/layersheettest.h"

namespace {

// Exercises the layer property sheet from opening to OK or Cancel, comparing what its pages show
// with what ends up in the database or the drawing. A test fills a FakeLayerHost, builds the sheet
// on it and queues its steps with DriveModal before calling DoModal, because that call does not
// return until a step closes the sheet. The steps work on the live pages and lists, and the stored
// results are checked after DoModal. Edits are expected to reach the host on OK and to vanish on
// Cancel. The description parser is tested on its own, without a window.
CLayerPropertyPage1* Page1(CLayerProperty& s) { return s.m_pPage1.get(); }

// Takes column 0 in row order, so comparing the result checks the sorting as well as the names.
std::vector<CString> Names(CListCtrl& list) {
    std::vector<CString> out;
    for (int i = 0; i < list.GetItemCount(); ++i) out.push_back(list.GetItemText(i, 0));
    return out;
}

// Kind 3 adds the DWG tab and kind 7 the DGN tab, while kinds 1 and 2 add neither; a user in the
// database puts "User groups" at the end. host.cad stays empty here, so a CAD tab must depend on
// the kind and not on there being CAD layers.
TEST_F(LayerSheetTest, PagesFollowTheDocumentKindAndItsUsers) {
    struct Case {
        int kind;
        bool users;
        std::vector<CString> tabs;
    } cases[] = {
        {1, false, {"Markup layer"}},
        {3, false, {"Markup layer", "DWG layer"}},
        {7, true, {"Markup layer", "DGN Levels", "User groups"}},
        {2, true, {"Markup layer", "User groups"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // A fresh host per case, so that a user added for one kind cannot produce a tab in the
        // next.
        FakeLayerHost host;
        host.kind = c.kind;
        if (c.users) {
            CUser u;
            u.m_nId = 4;
            u.m_strName = "Reviewers";
            host.vdb.m_users.SetAt(4, u);
        }
        CLayerProperty sheet(&host);
        std::vector<CString> tabs;
        CString caption;
        // Caption and tabs are copied out while the sheet's windows exist. Cancel in the same step
        // then ends the modal loop in which DoModal is waiting.
        DriveModal({[&](CWnd* d) {
            d->GetWindowText(caption);
            CTabCtrl* tab = static_cast<CLayerProperty*>(d)->GetTabControl();
            for (int i = 0; i < tab->GetItemCount(); ++i) tabs.push_back(tab->GetItemText(i));
            AfxUserClick(d->GetDlgItem(IDCANCEL));
        }});
        EXPECT_EQ(sheet.DoModal(), IDCANCEL);
        EXPECT_EQ(caption, "Layer");
        EXPECT_EQ(tabs, c.tabs);
    }
}

TEST_F(LayerSheetTest, MarkupLayersAreListedByNumberWithTheCurrentOneMarked) {
    FakeLayerHost host;
    // The numbers go in as 3, 0, 1 and the rows are expected as 0, 1, 3, so current layer 1 is
    // also row 1. Status 0 is what makes "Three" hidden.
    host.SetLayers({{3, "Three", 0x0000FF, 0}, {0, "Ground", 0xFF0000, 1}, {1, "One", 0x00FF00, 1}});
    host.vdb.m_nCurLayer = 1;
    CLayerProperty sheet(&host);
    std::vector<CString> names;
    std::vector<int> states;
    int selected = -1;
    DriveModal({[&](CWnd* d) {
        CListCtrl& list = Page1(sheet)->m_list;
        names = Names(list);
        for (int i = 0; i < list.GetItemCount(); ++i) states.push_back(Page1(sheet)->GetState(i));
        selected = list.GetNextItem(-1, LVNI_SELECTED);
        AfxUserClick(d->GetDlgItem(IDCANCEL));
    }});
    EXPECT_EQ(sheet.DoModal(), IDCANCEL);
    EXPECT_EQ(names, (std::vector<CString>{"Ground", "One", "Three"}));
    EXPECT_EQ(states, (std::vector<int>{kLayerShown, kLayerShownCurrent, kLayerHidden}));
    EXPECT_EQ(selected, 1);
}

TEST_F(LayerSheetTest, NewLayersFillTheGapsAndTheCurrentMarkerFollowsTheirNumber) {
    FakeLayerHost host;
    host.SetLayers({{0, "Ground", 0xFF0000, 1}, {1, "One", 0x00FF00, 1}, {3, "Three", 0x0000FF, 1}});
    CLayerProperty sheet(&host);
    DriveModal({[&](CWnd*) {
                    CLayerPropertyPage1* p = Page1(sheet);
                    Press(p, CLayerPropertyPage1::IDC_CREATE);
                    Press(p, CLayerPropertyPage1::IDC_CREATE);
                    // A failed ASSERT leaves this lambda and not the test: the reads of row 4 are
                    // skipped, but the next step still presses OK and DoModal can return.
                    ASSERT_EQ(p->m_list.GetItemCount(), 5);
                    EXPECT_EQ(p->m_list.GetItemText(4, 0), "No name");
                    // A created layer has no number while the sheet is open; its record holds -1
                    // until the page is applied.
                    EXPECT_EQ(p->GetRecord(4)->number, -1);
                    EXPECT_EQ(p->GetRecord(4)->color, 0xFF0000u);
                    // The second new layer becomes the current one.
                    ClickState(p->m_list, 4, true);
                    EXPECT_EQ(p->GetCurrentItem(), 4);
                    EXPECT_EQ(p->GetState(0), kLayerShown);
                },
                [](CWnd* d) { PressOK(d); }});
    EXPECT_EQ(sheet.DoModal(), IDOK);
    CQZVdb& vdb = host.vdb;
    // Numbers 0, 1 and 3 are taken, so the two records with -1 receive 2 and then 4. The marker
    // was on the second of them, and m_nCurLayer must therefore become 4, a number that did not
    // exist when the marker was set.
    ASSERT_NE(vdb.GetLayer(2), nullptr);
    ASSERT_NE(vdb.GetLayer(4), nullptr);
    EXPECT_EQ(vdb.m_pLayers->GetCount(), 5);
    EXPECT_EQ(vdb.GetLayer(2)->GetName(), "No name");
    EXPECT_EQ(vdb.GetLayer(4)->GetName(), "No name");
    EXPECT_EQ(vdb.GetLayer(4)->GetColor(), 0xFF0000u);
    EXPECT_EQ(vdb.GetLayer(3)->GetName(), "Three");
    EXPECT_EQ(vdb.m_nCurLayer, 4);
    EXPECT_TRUE(vdb.m_nModified);
    // The document was refreshed once, after the only page applied.
    EXPECT_EQ(host.updates, 1);
    EXPECT_EQ(host.selectionResets, 1);
    EXPECT_EQ(sheet.m_nRefreshes, 1);
}

// The state combines two independent facts, visible and current. The left half of the image flips
// the first and the right half sets the second, so a layer can be hidden and current at once.
TEST_F(LayerSheetTest, StateImageHalvesToggleVisibilityOrMoveTheMarker) {
    FakeLayerHost host;
    host.SetLayers({{0, "Ground", 0xFF0000, 1}, {1, "One", 0x00FF00, 1}});
    host.vdb.m_nCurLayer = 0;
    CLayerProperty sheet(&host);
    DriveModal({[&](CWnd*) {
                    CLayerPropertyPage1* p = Page1(sheet);
                    // The right half of the current layer: still current, still shown.
                    ClickState(p->m_list, 0, true);
                    EXPECT_EQ(p->GetState(0), kLayerShownCurrent);
                    // The left half hides it and keeps it current.
                    ClickState(p->m_list, 0, false);
                    EXPECT_EQ(p->GetState(0), kLayerHiddenCurrent);
                    ClickState(p->m_list, 1, false);
                    EXPECT_EQ(p->GetState(1), kLayerHidden);
                    ClickState(p->m_list, 1, false);
                    EXPECT_EQ(p->GetState(1), kLayerShown);
                    // Hide all and Show all act on visibility alone: row 0 keeps its marker while
                    // it is hidden.
                    Press(p, IDC_LAYER_HIDEALL);
                    EXPECT_EQ(p->GetState(0), kLayerHiddenCurrent);
                    EXPECT_EQ(p->GetState(1), kLayerHidden);
                    Press(p, IDC_LAYER_SHOWALL);
                    EXPECT_EQ(p->GetState(1), kLayerShown);
                    // Hides "Ground" again after Show all, which is why its stored status is 0 at
                    // the end although it is still the current layer.
                    ClickState(p->m_list, 0, false);
                    // A label click outside the state image changes nothing.
                    CRect r;
                    // The label rectangle begins to the right of the state image, so a point 10
                    // pixels into it lands on the text.
                    p->m_list.GetItemRect(1, &r, LVIR_LABEL);
                    AfxUserListClick(&p->m_list, CPoint(r.left + 10, r.top + 2));
                    EXPECT_EQ(p->GetState(1), kLayerShown);
                },
                [](CWnd* d) { PressOK(d); }});
    EXPECT_EQ(sheet.DoModal(), IDOK);
    EXPECT_EQ(host.vdb.GetLayer(0)->GetStatus(), 0);
    EXPECT_EQ(host.vdb.GetLayer(1)->GetStatus(), 1);
    EXPECT_EQ(host.vdb.m_nCurLayer, 0);
}

TEST_F(LayerSheetTest, ALayerWithEntitiesIsNotDeleted) {
    FakeLayerHost host;
    host.SetLayers({{0, "Ground", 0xFF0000, 1}, {1, "Walls", 0x00FF00, 1}, {2, "Empty", 0x0000FF, 1}});
    host.vdb.m_nCurLayer = 2;
    // The line puts an entity on layer 1, which is what makes "Walls" refuse deletion while the
    // other two stay empty.
    host.vdb.AddEntity(new CEntityLine(0, 0, 100000, 0, 0, 1, FALSE), nullptr);
    CLayerProperty sheet(&host);
    DriveModal({[&](CWnd*) {
                    CLayerPropertyPage1* p = Page1(sheet);
                    AfxUserSelect(&p->m_list, 1);
                    Press(p, CLayerPropertyPage1::IDC_DELETE);
                    // The size must be certain before boxes[0] is read. The message box hook of
                    // the fixture records the text and answers OK, so the refusal does not block
                    // the step.
                    ASSERT_EQ(boxes.size(), 1u);
                    EXPECT_EQ(boxes[0], "The layer is not empty, and therefore it can not be deleted");
                    EXPECT_EQ(Names(p->m_list), (std::vector<CString>{"Ground", "Walls", "Empty"}));
                    // The empty current layer goes; the first becomes current, the one above selected.
                    AfxUserSelect(&p->m_list, 2);
                    Press(p, CLayerPropertyPage1::IDC_DELETE);
                    // Still one message in total: deleting the empty layer must not ask or
                    // complain.
                    EXPECT_EQ(boxes.size(), 1u);
                    EXPECT_EQ(Names(p->m_list), (std::vector<CString>{"Ground", "Walls"}));
                    EXPECT_EQ(p->GetCurrentItem(), 0);
                    // Row 2 of three was deleted, so the selection moves to row 1, while the
                    // current marker goes to row 0. The two are tracked separately.
                    EXPECT_EQ(p->m_list.GetNextItem(-1, LVNI_SELECTED), 1);
                },
                [](CWnd* d) { PressOK(d); }});
    EXPECT_EQ(sheet.DoModal(), IDOK);
    EXPECT_EQ(host.vdb.m_pLayers->GetCount(), 2);
    EXPECT_EQ(host.vdb.GetLayer(1)->GetName(), "Walls");
    EXPECT_EQ(host.vdb.m_nCurLayer, 0);
}

// SetLayers is not called, so the list shows the single layer that the database starts with. It is
// selected on opening, which gives the first Delete a target; what stops it is that no other layer
// would remain.
TEST_F(LayerSheetTest, DeletingTheOnlyLayerOrWithoutSelectionDoesNothing) {
    FakeLayerHost host;
    CLayerProperty sheet(&host);
    DriveModal({[&](CWnd*) {
                    CLayerPropertyPage1* p = Page1(sheet);
                    Press(p, CLayerPropertyPage1::IDC_DELETE);   // the only layer, selected as current
                    EXPECT_EQ(p->m_list.GetItemCount(), 1);
                    Press(p, CLayerPropertyPage1::IDC_CREATE);
                    // With two rows the rule about the last layer no longer applies, so the second
                    // Delete can be stopped only by the empty selection. This also relies on
                    // Create leaving the new row unselected.
                    p->m_list.SetItemState(0, 0, LVIS_SELECTED);
                    Press(p, CLayerPropertyPage1::IDC_DELETE);   // nothing selected
                    EXPECT_EQ(p->m_list.GetItemCount(), 2);
                },
                [](CWnd* d) { AfxUserClick(d->GetDlgItem(IDCANCEL)); }});
    EXPECT_EQ(sheet.DoModal(), IDCANCEL);
    EXPECT_TRUE(boxes.empty());
    // Cancel leaves the table as it was.
    EXPECT_EQ(host.vdb.m_pLayers->GetCount(), 1);
}

TEST_F(LayerSheetTest, RenameInPlaceAndTheEditDialog) {
    FakeLayerHost host;
    host.SetLayers({{0, "Ground", 0xFF0000, 1}, {5, "Old", 0x00FF00, 1}});
    // The host's EditLayer now reports OK and writes back both values. The page receives an empty
    // name together with a new colour and has to take the colour alone.
    host.editAnswer = TRUE;
    host.editName = "";          // an empty name keeps the old one
    host.editColor = 0x123456;
    CLayerProperty sheet(&host);
    DriveModal({[&](CWnd*) {
                    CLayerPropertyPage1* p = Page1(sheet);
                    p->m_list.EditLabel(0);
                    AfxUserEndLabelEdit(&p->m_list, "");         // refused
                    EXPECT_EQ(p->m_list.GetItemText(0, 0), "Ground");
                    // The refused edit is over, so renaming again needs a new EditLabel. The text
                    // has two leading blanks, and "Base" is what must reach the database.
                    p->m_list.EditLabel(0);
                    AfxUserEndLabelEdit(&p->m_list, "  Base");
                    AfxUserSelect(&p->m_list, 1);
                    Press(p, CLayerPropertyPage1::IDC_EDIT);
                    EXPECT_EQ(p->GetRecord(1)->color, 0x123456u);
                },
                [](CWnd* d) { PressOK(d); }});
    EXPECT_EQ(sheet.DoModal(), IDOK);
    EXPECT_EQ(host.vdb.GetLayer(0)->GetName(), "Base");   // leading blanks removed
    EXPECT_EQ(host.vdb.GetLayer(5)->GetName(), "Old");
    EXPECT_EQ(host.vdb.GetLayer(5)->GetColor(), 0x123456u);
}

// A line counts when it has a bar and is not a ";" comment. The name is the part before the first
// bar, the description runs to the next bar or the line end, and both "\r\n" and "\n" end a line.
// The last line has no line end and must still be read.
TEST(LayerDescriptions, LinesOfTheListFile) {
    const char text[] =
        "; layer descriptions\r\n"
        "Walls|+Outer walls|kept out\r\n"
        "Doors|-Doors and windows\n"
        "\n"
        "no bar here\n"
        "Plain|Just text\n"
        "Empty|\n"
        "Walls2|+";
    CLayerDescriptions d;
    // The length excludes the terminating zero of the literal, since the parser works on a byte
    // count.
    ParseLayerDescriptions(text, sizeof text - 1, d);
    // Eight lines give five entries: the comment, the blank line and the line without a bar drop
    // out. "Empty" counts, with an empty text. The "+" and "-" signs stay in the text here; the
    // DWG page interprets them later.
    EXPECT_EQ(d.size(), 5u);
    EXPECT_EQ(d["Walls"], "+Outer walls");
    EXPECT_EQ(d["Doors"], "-Doors and windows");
    EXPECT_EQ(d["Plain"], "Just text");
    EXPECT_EQ(d["Empty"], "");
    EXPECT_EQ(d["Walls2"], "+");
    // ANSI bytes become UTF-8.
    const char ansi[] = "Fl\xE4" "che|Gr\xFCn\n";
    ParseLayerDescriptions(ansi, sizeof ansi - 1, d);
    // Byte E4 becomes C3 A4 and FC becomes C3 BC. The literals are split before "che" because a
    // hex escape would otherwise take the "c" as a further digit.
    EXPECT_EQ(d["Fl\xC3\xA4" "che"], "Gr\xC3\xBCn");
    // A failed read reports FALSE and also drops the entries left from the parse above.
    EXPECT_FALSE(ReadLayerDescriptionFile("/nonexistent/layers.lst", d));
    EXPECT_TRUE(d.empty());
}

// Adds a DWG drawing with four layers and a real list file on disk. The layers cover a hidden one,
// one named with a bar, and "0", which the file does not mention.
class DwgPageTest : public LayerSheetTest {
protected:
    void SetUp() override {
        LayerSheetTest::SetUp();
        host.kind = 3;
        host.cad = {{"0", 0xFFFFFF, TRUE}, {"Walls", 0x0000FF, FALSE}, {"xref|Doors", 0x00FF00, TRUE}, {"Text", 0, TRUE}};
        char tmpl[] = "/tmp/mvlstXXXXXX";
        // mkstemp fills in the X's, so the name must be in a writable array. It also creates and
        // opens the file; the descriptor is closed because the stream reopens the file by name.
        const int fd = mkstemp(tmpl);
        ASSERT_GE(fd, 0);
        close(fd);
        path = tmpl;
        std::ofstream(path) << "Walls|+Outer walls|only the first part\nDoors|-Doors\nText|Notes\n";
    }
    void TearDown() override {
        std::remove(path.c_str());
        LayerSheetTest::TearDown();
    }
    // The tab has to be selected before the page is used, since a property page gets its window
    // when it is first activated.
    CLayerPropertyPage2* ShowPage2(CWnd* sheet) {
        auto* s = static_cast<CLayerProperty*>(sheet);
        AfxUserSelect(s->GetTabControl(), 1);
        return s->m_pPage2.get();
    }
    FakeLayerHost host;
    std::string path;
};

TEST_F(DwgPageTest, ListFileSwitchesLayersAndApplySwitchesTheDrawing) {
    host.layout = CRect(0, 0, 2540000, 1270000);   // 10 x 5 inches
    host.tool = 36;
    // Answers the file dialog of the read-in button with the temporary file and cancels other
    // common dialogs. The hook captures the fixture, whose TearDown removes it.
    AfxSetCommonDialogHook([this](CCommonDialog* d) -> INT_PTR {
        auto* f = dynamic_cast<CFileDialog*>(d);
        if (!f) return IDCANCEL;
        EXPECT_EQ(f->m_filters.size(), 1u);
        f->m_strFileName = path.c_str();
        return IDOK;
    });
    CLayerProperty sheet(&host);
    std::vector<int> before, after;
    std::vector<CString> descriptions;
    DriveModal({[&](CWnd* d) {
                    CLayerPropertyPage2* p = ShowPage2(d);
                    ASSERT_NE(p->m_hWnd, nullptr);
                    for (int i = 0; i < p->m_list.GetItemCount(); ++i) before.push_back(p->GetState(i));
                    Press(p, CLayerPropertyPage2::IDC_READIN);
                    for (int i = 0; i < p->m_list.GetItemCount(); ++i) {
                        after.push_back(p->GetState(i));
                        descriptions.push_back(p->m_list.GetItemText(i, 1));
                    }
                    EXPECT_TRUE(p->IsModified());
                },
                [](CWnd* d) { PressOK(d); }});
    EXPECT_EQ(sheet.DoModal(), IDOK);
    EXPECT_EQ(before, (std::vector<int>{kLayerShown, kLayerHidden, kLayerShown, kLayerShown}));
    // "+" switched Walls on, "-" Doors (named after the bar of its item) off.
    EXPECT_EQ(after, (std::vector<int>{kLayerShown, kLayerShown, kLayerHidden, kLayerShown}));
    // The sign is cut off for display, and "Text", which has none in the file, keeps its
    // visibility.
    EXPECT_EQ(descriptions, (std::vector<CString>{"", "Outer walls", "Doors", "Notes"}));
    EXPECT_EQ(CLayerPropertyPage2::s_strLastFile, path.c_str());
    EXPECT_TRUE(host.cad[1].visible);
    EXPECT_FALSE(host.cad[2].visible);
    // One entry per drawing layer: apply sets all four, including "0" and "Text", whose visibility
    // did not change.
    EXPECT_EQ(host.switched.size(), 4u);
    // The raster is a blank page of the layout at 300 dpi; the orbit tool gave way.
    EXPECT_EQ(host.raster.GetDpi(), 300);
    // 2540000 units for 10 inches make 254000 units per inch, so 10 x 5 inches at 300 dpi give
    // 3000 x 1500 pixels.
    EXPECT_EQ(host.raster.GetSize(), CSize(3000, 1500));
    EXPECT_EQ(host.raster.GetBitsPerPixel(), 1);
    EXPECT_EQ(host.tool, 0);
    EXPECT_EQ(host.resets, 1);
    // Both pages applied before the one refresh.
    EXPECT_EQ(sheet.m_nRefreshes, 1);
    EXPECT_EQ(host.updates, 1);
}

// The remembered path is static and outlives a sheet. Setting it beforehand acts like an earlier
// read-in, so the descriptions must be there without pressing the button.
TEST_F(DwgPageTest, TheLastListFileOfTheRunIsAppliedWhenThePageOpens) {
    CLayerPropertyPage2::s_strLastFile = path.c_str();
    host.editedDescriptions = {{"0", "-Base layer"}};
    CLayerProperty sheet(&host);
    std::vector<CString> opened, edited;
    DriveModal({[&](CWnd* d) {
                    CLayerPropertyPage2* p = ShowPage2(d);
                    for (int i = 0; i < p->m_list.GetItemCount(); ++i) opened.push_back(p->m_list.GetItemText(i, 1));
                    // The edited table replaces the old one as a whole, so the three layers it
                    // does not name lose their descriptions. The "-" before "Base layer" hides
                    // layer "0" at once, as a list file would.
                    Press(p, CLayerPropertyPage2::IDC_EDITDESC);
                    for (int i = 0; i < p->m_list.GetItemCount(); ++i) edited.push_back(p->m_list.GetItemText(i, 1));
                    EXPECT_EQ(p->GetState(0), kLayerHidden);
                    // A file that cannot be read empties the descriptions.
                    p->ReadLayerDescriptions("/nonexistent/x.lst");
                    EXPECT_TRUE(p->m_descriptions.empty());
                    EXPECT_EQ(p->m_list.GetItemText(1, 1), "");
                },
                [](CWnd* d) { AfxUserClick(d->GetDlgItem(IDCANCEL)); }});
    EXPECT_EQ(sheet.DoModal(), IDCANCEL);
    EXPECT_EQ(opened, (std::vector<CString>{"", "Outer walls", "Doors", "Notes"}));
    EXPECT_EQ(edited, (std::vector<CString>{"Base layer", "", "", ""}));
    EXPECT_TRUE(host.switched.empty());   // cancelled: the drawing is untouched
}

// The sheet leaves "Text" as the one visible layer, in row 3. After the swap "Text" is cad[0] and
// "0" is cad[3], so matching by row would show "0" and hide "Text".
TEST_F(DwgPageTest, ApplyMatchesDrawingLayersByNameWhenTheOrderChanged) {
    CLayerProperty sheet(&host);
    DriveModal({[&](CWnd* d) {
                    CLayerPropertyPage2* p = ShowPage2(d);
                    Press(p, IDC_LAYER_HIDEALL);
                    ClickState(p->m_list, 3, false);   // "Text" on
                    // The drawing's table order changes behind the sheet's back.
                    std::swap(host.cad[0], host.cad[3]);
                },
                [](CWnd* d) { PressOK(d); }});
    EXPECT_EQ(sheet.DoModal(), IDOK);
    EXPECT_EQ(host.cad[0].name, "Text");
    EXPECT_TRUE(host.cad[0].visible);
    EXPECT_FALSE(host.cad[3].visible);
    EXPECT_FALSE(host.cad[1].visible);
}

// The page shows bit 0 of the flags as visibility. The default kind has no CAD tab, which makes
// the user groups tab number 1 here.
TEST_F(LayerSheetTest, UserGroupsAreShownOrHiddenByTheirFlag) {
    FakeLayerHost host;
    CUser a, b;
    a.m_nId = 3;
    a.m_strName = "Checkers";
    a.m_nFlags = 1 | 4;
    b.m_nId = -2;
    b.m_strName = "Others";
    b.m_nFlags = 0;
    host.vdb.m_users.SetAt(3, a);
    host.vdb.m_users.SetAt(7, b);
    CLayerProperty sheet(&host);
    // Collected by name, so the test does not depend on the order in which the user map lists its
    // entries.
    std::map<CString, int> states, icons;
    DriveModal({[&](CWnd* d) {
                    auto* s = static_cast<CLayerProperty*>(d);
                    AfxUserSelect(s->GetTabControl(), 1);
                    CLayerPropertyPage3* p = s->m_pPage3.get();
                    for (int i = 0; i < p->m_list.GetItemCount(); ++i) {
                        LVITEM it;
                        it.mask = LVIF_IMAGE;
                        it.iItem = i;
                        p->m_list.GetItem(&it);
                        states[p->m_list.GetItemText(i, 0)] = p->GetState(i);
                        icons[p->m_list.GetItemText(i, 0)] = it.iImage;
                    }
                    // Runs after the loop above has recorded the initial states, and flips both
                    // groups: flags 5 become 4, and flags 0 become 1.
                    for (int i = 0; i < p->m_list.GetItemCount(); ++i) ClickState(p->m_list, i, false);
                },
                [](CWnd* d) { PressOK(d); }});
    EXPECT_EQ(sheet.DoModal(), IDOK);
    EXPECT_EQ(states["Checkers"], kLayerShown);
    EXPECT_EQ(states["Others"], kLayerHidden);
    EXPECT_EQ(icons["Checkers"], 1);
    EXPECT_EQ(icons["Others"], 0);
    CUser u;
    ASSERT_TRUE(host.vdb.m_users.Lookup(3, u));
    EXPECT_EQ(u.m_nFlags, 4);   // bit 0 cleared, the others kept
    ASSERT_TRUE(host.vdb.m_users.Lookup(7, u));
    EXPECT_EQ(u.m_nFlags, 1);
    EXPECT_EQ(sheet.m_nRefreshes, 1);
}

}  // namespace
