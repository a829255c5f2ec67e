// The layer description dialogs, the ".lst" writer and the layer edit dialog
// behind the layer sheet.
#include "output/dialogs/layerdesc.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "document/qentxpdoc.h"
#include "output/dialogs/editlayer.h"
#include "output/dialogs/setingslayer.h"
#include "output/dialogs/tooldialogs.h"
#include "tests/output/dialogs/viewframe.h"
#include "tests/vectorize/dialogs/vdialogstest.h"
#include "tests/view/viewtest.h"
#include "vector/layer.h"
#include "vector/vdb.h"
#include "vectorize/tracesettings.h"
#include "view/qentxpview.h"
#include "view/tools/tooldialogs.h"
#include "view/viewdialogs.h"
#include "view/viewhost.h"

namespace {

using D = CDDwgLayDesc;

// Exercises the layer dialogs through queued callbacks that act as the user, then compares the
// list rows, the description table, the file on disk and the stored setting. The description tests
// share a temporary folder and a host whose strings map holds the settings, so a path the dialog
// stores can be read back there. Callbacks are queued before the dialog opens, and a dialog opened
// from inside a callback takes the next one in the queue. The remaining tests cover the layer
// sheet with its edit dialog, and the rule dialog.
class SettingsHost : public CTestViewHost {
public:
    void StoreSetting(LPCTSTR key, const CString& value) override { strings[key] = value.GetString(); }
};

// Binary mode keeps the "\r\n" line ends, which the comparisons include. A file that cannot be
// opened gives an empty string.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs the block without root's power over permission bits, so that a
// read-only folder is read-only for the test too.
class ScopedUnprivileged {
public:
    // Only the effective user id changes, and only when the test runs as root; the real id stays
    // root, which lets the destructor switch back.
    ScopedUnprivileged() : was_(geteuid()) {
        if (was_ == 0) {
            EXPECT_EQ(seteuid(65534), 0);
        }
    }
    ~ScopedUnprivileged() {
        if (was_ == 0) {
            EXPECT_EQ(seteuid(0), 0);
        }
    }

private:
    uid_t was_;
};

class LayerDescTest : public VDialogsTest {
protected:
    void SetUp() override {
        VDialogsTest::SetUp();
        // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/mv-layerdesc-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        folder = tmpl;
        // The path the dialog shows when it opens, and the value a failed save must leave in
        // place.
        host.strings["DWGLayerDescFile"] = folder + "/Default.lst";
    }
    void TearDown() override {
        // Without this the last answer would stay installed for later tests.
        AfxSetCommonDialogHook(nullptr);
        // A test may leave the folder read-only, and its files could then not be removed by an
        // ordinary user.
        chmod(folder.c_str(), 0700);
        std::filesystem::remove_all(folder);
        VDialogsTest::TearDown();
    }
    // The save dialog answers with the path (empty: cancelled).
    void SaveAnswer(const std::string& path) {
        // The hook runs later, when the dialog asks for a file name, so it keeps its own copy of
        // the path. Any dialog other than a file dialog is cancelled.
        AfxSetCommonDialogHook([path](CCommonDialog* d) -> INT_PTR {
            auto* f = dynamic_cast<CFileDialog*>(d);
            if (!f || path.empty()) return IDCANCEL;
            f->m_strFileName = path.c_str();
            return IDOK;
        });
    }
    // Name and description of each row in display order, so comparing the result checks the order
    // as well.
    static std::vector<std::pair<std::string, std::string>> Rows(CDDwgLayDesc& dlg) {
        std::vector<std::pair<std::string, std::string>> rows;
        for (int i = 0; i < dlg.m_list.GetItemCount(); ++i)
            rows.emplace_back(dlg.m_list.GetItemText(i, 0).GetString(), dlg.m_list.GetItemText(i, 1).GetString());
        return rows;
    }
    // The search starts before row 0 and gives -1 when nothing is selected.
    static int Selected(CDDwgLayDesc& dlg) { return dlg.m_list.GetNextItem(-1, LVNI_SELECTED); }

    SettingsHost host;
    // Declared after host, so it is destroyed first, while the host it was given still exists.
    ScopedViewHost scope{&host};
    std::string folder;
};

constexpr const char kHeader[] =
    "; Created by Qent Lumivault/Morvalen, Qentara\r\n"
    "; ========================================================\r\n"
    ";\r\n"
    "; All rows beginning with a semi-colon (;) is a comment\r\n"
    "; Format:\r\n"
    "; Layername|Description\r\n"
    "; Before the description a minus (-) or plus (+) can be inserted, with the following meaning:\r\n"
    "; - = Hide layer, + = Show layer\r\n"
    "; If no plus or minus the layer is displayed in the way it is stored in the DWG file\r\n"
    ";\r\n";

TEST_F(LayerDescTest, SaveWritesTheCommentLinesAndTheRowsTopFirstAndReadsBackEqual) {
    CLayerDescriptions table{{"DOORS", "-Doors and windows"}, {"WALLS", "+Outer walls"}, {"TEXT", ""}};
    const std::string path = folder + "/plans.lst";
    SaveAnswer(path);
    CDDwgLayDesc dlg(&table);
    CString shownBefore, shownAfter;
    DriveModal({[&](CWnd* d) {
        shownBefore = TextOf(d, D::IDC_PATH);
        Click(d, D::IDC_NEW);  // on top of the map's order
        Click(d, D::IDC_SAVE);
        shownAfter = TextOf(d, D::IDC_PATH);
        Click(d, IDOK);
    }});
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(shownBefore, (folder + "/Default.lst").c_str());
    EXPECT_EQ(shownAfter, path.c_str());
    EXPECT_EQ(host.strings["DWGLayerDescFile"], path);
    // The file follows the list and not the map: NEW_LAYER comes first although it sorts between
    // DOORS and TEXT. An empty description still gets its separator, as in "TEXT|".
    EXPECT_EQ(Slurp(path), std::string(kHeader) +
                               "NEW_LAYER|Description\r\n"
                               "DOORS|-Doors and windows\r\n"
                               "TEXT|\r\n"
                               "WALLS|+Outer walls\r\n");
    CLayerDescriptions back;
    ASSERT_TRUE(ReadLayerDescriptionFile(path.c_str(), back));
    // The dialog works on the caller's table, so the row added by New is in both: three entries
    // plus one make four.
    EXPECT_EQ(back, table);
    EXPECT_EQ(table.size(), 4u);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(LayerDescTest, ASaveThatFailsKeepsTheOldFileAndTheSetting) {
    const std::string path = folder + "/plans.lst";
    { std::ofstream(path, std::ios::binary) << "OLD|file\r\n"; }
    chmod(path.c_str(), 0644);
    // No file can be created in the folder now, yet an ordinary user who owns plans.lst could
    // still write to it. A save that overwrote it in place would therefore lose the old text and
    // fail the check below.
    chmod(folder.c_str(), 0555);
    CLayerDescriptions table{{"WALLS", "+Outer walls"}};
    SaveAnswer(path);
    CDDwgLayDesc dlg(&table);
    CString shown;
    DriveModal({[&](CWnd* d) {
        {
            // Covers the save alone; the inner block restores the user id before the dialog is
            // used further.
            ScopedUnprivileged user;
            Click(d, D::IDC_SAVE);
        }
        shown = TextOf(d, D::IDC_PATH);
        Click(d, IDOK);
    }});
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(Slurp(path), "OLD|file\r\n");
    EXPECT_EQ(host.strings["DWGLayerDescFile"], folder + "/Default.lst");
    EXPECT_EQ(shown, (folder + "/Default.lst").c_str());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("could not be saved"), std::string::npos) << boxes[0];
    // Nothing but the old file is left in the folder.
    int files = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(folder)) ++files;
    EXPECT_EQ(files, 1);
    // A cancelled save dialog writes nothing either.
    chmod(folder.c_str(), 0700);
    // The folder is writable again, so only the cancelled answer can account for the unchanged
    // file.
    SaveAnswer("");
    CDDwgLayDesc again(&table);
    DriveModal({[&](CWnd* d) {
        Click(d, D::IDC_SAVE);
        Click(d, IDOK);
    }});
    again.DoModal();
    EXPECT_EQ(Slurp(path), "OLD|file\r\n");
}

TEST_F(LayerDescTest, NewOnceDeleteTheSelectionAndEditRenamesInTableAndList) {
    CLayerDescriptions table{{"A", "first"}, {"B", "second"}, {"C", "third"}};
    CDDwgLayDesc dlg(&table);
    std::vector<std::pair<std::string, std::string>> afterNew, afterDelete, afterEdit, afterMerge;
    int selectedAfterSecondNew = -1;
    DriveModal({[&](CWnd* d) {
                    Click(d, D::IDC_DELETE);  // no selection: nothing
                    Click(d, D::IDC_NEW);
                    // Rows are now NEW_LAYER, A, B, C. Selecting B first makes it visible that the
                    // second New moves the selection back to row 0 and adds nothing.
                    AfxUserSelect(&dlg.m_list, 2);
                    Click(d, D::IDC_NEW);  // selects the one there is
                    selectedAfterSecondNew = Selected(dlg);
                    afterNew = Rows(dlg);
                    AfxUserSelect(&dlg.m_list, 0);
                    Click(d, D::IDC_DELETE);
                    afterDelete = Rows(dlg);
                    AfxUserSelect(&dlg.m_list, 1);  // "B"
                    // Opens the edit dialog inside this callback and returns after that dialog's
                    // own driver has clicked OK, so the rows can be read at once.
                    Click(d, D::IDC_EDIT);
                    afterEdit = Rows(dlg);
                    AfxUserSelect(&dlg.m_list, 2);  // "C" renamed to "A", which row 0 has
                    Click(d, D::IDC_EDIT);
                    afterMerge = Rows(dlg);
                }});
    // The nested dialogs take the next drivers, one each.
    DriveModal({[&](CWnd* d) {
                    EXPECT_EQ(TextOf(d, CDDEditlaydesc::IDC_NAME), "B");
                    EXPECT_EQ(TextOf(d, CDDEditlaydesc::IDC_DESCRIPTION), "second");
                    TypeAndLeave(d, CDDEditlaydesc::IDC_NAME, "BASE");
                    TypeAndLeave(d, CDDEditlaydesc::IDC_DESCRIPTION, "-hidden");
                    Click(d, IDOK);
                }});
    // Changes only the name, so "third" stays as the description. The edited row replaces the old
    // "A" and the list shrinks to two rows.
    DriveModal({[&](CWnd* d) {
                    TypeAndLeave(d, CDDEditlaydesc::IDC_NAME, "A");
                    Click(d, IDOK);
                }});
    dlg.DoModal();
    using R = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(selectedAfterSecondNew, 0);
    EXPECT_EQ(afterNew, (R{{"NEW_LAYER", "Description"}, {"A", "first"}, {"B", "second"}, {"C", "third"}}));
    EXPECT_EQ(afterDelete, (R{{"A", "first"}, {"B", "second"}, {"C", "third"}}));
    EXPECT_EQ(afterEdit, (R{{"A", "first"}, {"BASE", "-hidden"}, {"C", "third"}}));
    EXPECT_EQ(afterMerge, (R{{"BASE", "-hidden"}, {"A", "third"}}));
    EXPECT_EQ(table, (CLayerDescriptions{{"A", "third"}, {"BASE", "-hidden"}}));
}

// The colour inside the swatch's frame and the frame's top-left pixel, as painted.
std::pair<COLORREF, COLORREF> SwatchOf(CWnd* d, int id) {
    CWnd* swatch = d->GetDlgItem(id);
    // Forces a fresh paint, so that the surface read below shows the current colour.
    swatch->Invalidate();
    AfxPumpAll();
    CSize size;
    const BYTE* px = AfxGetSurface(swatch->m_hWnd, &size);
    // Below 3 pixels each way there is no inside distinct from the frame; the invalid pair then
    // fails the caller's comparison.
    if (!px || size.cx < 3 || size.cy < 3) return {CLR_INVALID, CLR_INVALID};
    auto at = [&](int x, int y) {
        // Four bytes a pixel, blue first, rows without padding: in a swatch 10 wide, pixel (3, 2)
        // starts at byte 92.
        const BYTE* p = px + (static_cast<size_t>(y) * size.cx + x) * 4;
        return RGB(p[2], p[1], p[0]);
    };
    return {at(size.cx / 2, size.cy / 2), at(0, 0)};
}

TEST_F(LayerDescTest, TheLayerSheetsEditOpensTheLayerDialogThatRenamesAndRecolours) {
    CQentXPDoc doc;
    // The document lives on the stack, so the framework must not delete it when its last view
    // goes.
    doc.m_bAutoDelete = FALSE;
    doc.m_pVdb = new CQZVdb;
    doc.m_nKind = 1;
    CFrameWnd* frame = nullptr;
    CQentXPView* view = ViewOf(doc, frame);
    ASSERT_NE(view, nullptr);
    RegisterToolDialogs();
    colorAnswer = RGB(200, 10, 20);
    CString first, second, shownName;
    int imageBefore = -1, imageAfter = -1, imageKept = -1;
    // Asks for the image index of row 0 alone; a changed index is how the test sees that the row's
    // colour picture was replaced.
    auto image = [](CListCtrl* list) {
        LVITEM it{};
        it.mask = LVIF_IMAGE;
        it.iItem = 0;
        list->GetItem(&it);
        return it.iImage;
    };
    CListCtrl* list = nullptr;
    DriveModal({[&](CWnd* d) {
                    auto* sheet = dynamic_cast<CPropertySheet*>(d);
                    CPropertyPage* page = sheet->GetActivePage();
                    list = dynamic_cast<CListCtrl*>(page->GetDlgItem(IDC_LAYER_LIST));
                    imageBefore = image(list);
                    AfxUserSelect(list, 0);
                    // The first Edit takes the second driver, which renames and recolours; the
                    // Edit further down takes the third, which empties the name. Texts and image
                    // indexes are copied out here because the list goes away with the sheet.
                    Click(page, CLayerPropertyPage1::IDC_EDIT);
                    first = list->GetItemText(0, 0);
                    imageAfter = image(list);
                    Click(page, CLayerPropertyPage1::IDC_EDIT);
                    second = list->GetItemText(0, 0);
                    imageKept = image(list);
                    d->SendMessage(WM_COMMAND, IDOK);
                }});
    DriveModal({[&](CWnd* d) {
                    shownName = TextOf(d, CEditlayer::IDC_NAME);
                    EXPECT_EQ(SwatchOf(d, CEditlayer::IDC_SWATCH).first, RGB(0, 0, 255)) << "layer 0's colour";
                    TypeAndLeave(d, CEditlayer::IDC_NAME, "Walls");
                    Click(d, CEditlayer::IDC_CHANGE_COLOR);
                    EXPECT_EQ(SwatchOf(d, CEditlayer::IDC_SWATCH),
                              std::make_pair(RGB(200, 10, 20), GetSysColor(COLOR_BTNSHADOW)));
                    Click(d, IDOK);
                }});
    DriveModal({[&](CWnd* d) {
                    TypeAndLeave(d, CEditlayer::IDC_NAME, "");
                    Click(d, IDOK);
                }});
    // Opens the sheet and returns after it has closed, so all three drivers have to be queued by
    // now.
    view->OnCmdMsg(32820, CN_COMMAND, nullptr, nullptr);
    EXPECT_EQ(shownName, "Ground");  // the new database's layer 0
    EXPECT_EQ(first, "Walls");
    EXPECT_NE(imageAfter, imageBefore);
    EXPECT_EQ(second, "Walls");  // an empty name keeps the row's
    // The second edit left the colour alone, so the picture has to stay the same too.
    EXPECT_EQ(imageKept, imageAfter);
    ASSERT_NE(doc.m_pVdb->GetLayer(0), nullptr);
    EXPECT_EQ(doc.m_pVdb->GetLayer(0)->GetName(), "Walls");
    EXPECT_EQ(doc.m_pVdb->GetLayer(0)->GetColor(), RGB(200, 10, 20));
    SetViewDialogs(nullptr);
    SetToolDialogs(nullptr);
    frame->DestroyWindow();
}

TEST_F(LayerDescTest, TheRuleDialogShowsHundredthsAsMillimetresBesideItsColourSwatch) {
    // The first two values are in hundredths of a millimetre: 150 is shown as "1.50 mm" and 0 as
    // "0.00 mm". The third is the colour the swatch must show inside its frame.
    CVLayer rule(150, 0, static_cast<int>(RGB(1, 2, 3)));
    CDSetingsLayer dlg;
    dlg.m_strName = "thick";
    dlg.m_pLayer = &rule;
    CString upto, width;
    std::pair<COLORREF, COLORREF> swatch;
    DriveModal({[&](CWnd* d) {
        // Lets the dialog paint before its texts are read.
        d->Invalidate();
        AfxPumpAll();
        upto = TextOf(d, CDSetingsLayer::IDC_UPTO_TEXT);
        width = TextOf(d, CDSetingsLayer::IDC_WIDTH_TEXT);
        swatch = SwatchOf(d, CDSetingsLayer::IDC_SWATCH);
        Click(d, IDCANCEL);
    }});
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(upto, "1.50 mm");
    EXPECT_EQ(width, "0.00 mm");
    EXPECT_EQ(swatch, std::make_pair(RGB(1, 2, 3), GetSysColor(COLOR_BTNSHADOW)));
}

}  // namespace
