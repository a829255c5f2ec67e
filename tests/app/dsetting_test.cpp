// The settings dialog: units, the font folder, saving at once, and the
// display switches re-applied to the open documents.
#include "app/dsetting.h"
#include "app/programdefault.h"
#include "common/dialogs/dlgcolor.h"
#include "tests/app/dialogs_fixture.h"

#include "afxdlgs.h"

namespace {

// Drives the settings dialog with scripted clicks and checks where its choices land: in the
// CDefault object it was given, in the stored settings as a fresh CDefault loads them, and in the
// open documents. DocDouble and Documents stand in for the application's documents; the doubles
// note the setters called on them as words in order, so a test compares both which calls came and
// their sequence. RunAndOk covers the usual path of one step and then OK, while the tests that
// cancel script the dialog themselves.
struct DocDouble : ISettingsDocument {
    // In open(open) the outer name is the member and the inner one the parameter.
    DocDouble(int k, BOOL open = TRUE) : kind(k), open(open) {}
    int GetKind() const override { return kind; }
    BOOL IsDrawingOpen() const override { return open; }
    void SetRasterFastPrint(BOOL b) override { calls.push_back(b ? "fast" : "slow"); }
    void SetWhiteBackground(BOOL b) override { calls.push_back(b ? "white" : "dark"); }
    void SetBlackAndWhite(BOOL b) override { calls.push_back(b ? "bw" : "colour"); }
    void LoadPenTable(LPCTSTR section) override { calls.push_back(std::string("pens ") + section); }
    void ShowLineWeights(BOOL b) override { calls.push_back(b ? "weights" : "no weights"); }
    void UpdateAllViews() override { calls.push_back("views"); }
    int kind;
    BOOL open;
    std::vector<std::string> calls;
};

struct Documents : ISettingsDocuments {
    // The pointers are borrowed from the test, and a null entry may be put in on purpose.
    std::vector<ISettingsDocument*> list;
    std::vector<ISettingsDocument*> GetOpenDocuments() override { return list; }
};

using Settings = AppDialogTest;

// The step and the OK click are two separate turns of the script, so the dialog has dealt with the
// step before it is closed. What the step captures by reference stays valid, since DoModal returns
// before this function does.
INT_PTR RunAndOk(CDSetting& dlg, std::function<void(CWnd*)> step) {
    DriveModal({std::move(step), [](CWnd* d) { Click(d, IDOK); }});
    return dlg.DoModal();
}

TEST_F(Settings, TheUnitStoresItsIndexAndMillimetresOrInches) {
    // The list index is stored as picked, while the unit text has two outcomes here: 0 and 3 give
    // "mm"; 4, 5 and 7 give "inch".
    struct Case {
        int item;
        const char* unit;
    } cases[] = {{5, "inch"}, {3, "mm"}, {0, "mm"}, {4, "inch"}, {7, "inch"}};
    for (const Case& c : cases) {
        // From the second round on this loads what the round before saved, and neighbouring cases
        // differ, so a dialog that stored nothing would fail.
        CDefault settings;
        CDSetting dlg(settings, nullptr);
        ASSERT_EQ(RunAndOk(dlg, [&](CWnd* d) { AfxUserSelect(d->GetDlgItem(1153), c.item); }), IDOK);
        EXPECT_EQ(settings.m_nDefUnit, c.item);
        EXPECT_EQ(settings.m_strUnit, c.unit) << c.item;
        CDefault stored;   // saved at once: a fresh load sees it
        EXPECT_EQ(stored.m_nDefUnit, c.item);
        EXPECT_EQ(stored.m_strUnit, c.unit);
    }
}

TEST_F(Settings, UntickingTheFontFolderEmptiesItAndCancelChangesNothing) {
    CDefault settings;
    settings.m_nUseSHXLib = 1;
    settings.m_strSHXLib = "/fonts/";
    settings.m_nUseLVQLib = 0;
    settings.m_strLvqLib = "/lvq/";
    // Both flags start at the opposite of what is expected, so a step that never ran fails the
    // checks below.
    BOOL enabledBefore = FALSE, enabledAfter = TRUE;
    CString shown;
    {
        const std::string before = FileText();
        CDSetting cancel(settings, nullptr);
        DriveModal({[](CWnd* d) {
            // Two switches are flipped before Cancel, which shows that edits stay in the dialog
            // until OK.
            Click(d, 1246);
            Click(d, 1250);
            Click(d, IDCANCEL);
        }});
        EXPECT_EQ(cancel.DoModal(), IDCANCEL);
        EXPECT_EQ(settings.m_strSHXLib, "/fonts/");
        EXPECT_EQ(settings.m_nUseSHXLib, 1);
        EXPECT_EQ(FileText(), before);   // nothing was written
    }
    CDSetting dlg(settings, nullptr);
    ASSERT_EQ(RunAndOk(dlg, [&](CWnd* d) {
                  shown = TextOf(d, 1172);
                  enabledBefore = d->GetDlgItem(1171)->IsWindowEnabled();
                  Click(d, 1246);
                  // Either control left enabled makes this true, so one check covers both the
                  // folder text and its button.
                  enabledAfter = d->GetDlgItem(1172)->IsWindowEnabled() || d->GetDlgItem(1171)->IsWindowEnabled();
              }),
              IDOK);
    EXPECT_EQ(shown, "/fonts/");
    EXPECT_TRUE(enabledBefore);
    EXPECT_FALSE(enabledAfter);
    EXPECT_EQ(settings.m_nUseSHXLib, 0);
    EXPECT_EQ(settings.m_strSHXLib, "");
    EXPECT_EQ(settings.m_strLvqLib, "");   // carried through: empty without "UseLVQLib"
    EXPECT_EQ(CDefault().m_strSHXLib, "");
}

TEST_F(Settings, APickedFolderComesBackWithASlash) {
    CString title;
    AfxSetCommonDialogHook([&](CCommonDialog* d) -> INT_PTR {
        // The cast holds because the folder is picked through a CFileDialog, whose m_selected is
        // filled here as the user's choice.
        auto* f = static_cast<CFileDialog*>(d);
        title = f->m_ofn.strTitle;
        f->m_selected = {"/usr/share/fonts"};
        return IDOK;
    });
    CString folder = "/old/";
    EXPECT_TRUE(CFolderBrowse("Font directory", folder));
    EXPECT_EQ(folder, "/usr/share/fonts/");
    EXPECT_EQ(title, "Font directory");
    // On Cancel the caller's string must keep the folder from the first pick.
    AfxSetCommonDialogHook([](CCommonDialog*) -> INT_PTR { return IDCANCEL; });
    EXPECT_FALSE(CFolderBrowse("Font directory", folder));
    EXPECT_EQ(folder, "/usr/share/fonts/");

    AfxSetCommonDialogHook([](CCommonDialog* d) -> INT_PTR {
        // This choice already ends in a slash, so the result shows that a second one is not added.
        static_cast<CFileDialog*>(d)->m_selected = {"/picked/"};
        return IDOK;
    });
    CDefault settings;
    settings.m_nUseSHXLib = 1;
    CDSetting dlg(settings, nullptr);
    CString shown;
    ASSERT_EQ(RunAndOk(dlg, [&](CWnd* d) {
                  Click(d, 1171);
                  shown = TextOf(d, 1172);
              }),
              IDOK);
    EXPECT_EQ(shown, "/picked/");
    EXPECT_EQ(settings.m_strSHXLib, "/picked/");
}

TEST_F(Settings, OnlyAChangedDrawingDisplayReachesTheOpenDocuments) {
    // Kinds 3 and 7 get the drawing settings, kind 2 the raster one, and kind 6 neither. The
    // closed double is of kind 3 too, so what it receives depends on IsDrawingOpen alone.
    DocDouble dwg(3), dgn(7), raster(2), closed(3, FALSE), pdf(6), afterEnd(3);
    Documents docs;
    docs.list = {&dwg, &raster, &closed, &dgn, &pdf, nullptr, &afterEnd};
    CDefault settings;
    settings.m_nDarkDWG = 0;
    settings.m_nBwDWG = 0;
    settings.m_nThickLinesDWG = 0;
    settings.m_nPrintFast = 1;
    {
        CDSetting hpgl(settings, &docs);
        ASSERT_EQ(RunAndOk(hpgl, [](CWnd* d) { Click(d, 1250); }), IDOK);
        EXPECT_EQ(settings.m_nHpglbw != 0, true);
        // Not even a redraw may be noted: a change that touches no drawing display leaves the
        // documents alone.
        for (DocDouble* d : {&dwg, &dgn, &raster, &closed, &pdf}) EXPECT_TRUE(d->calls.empty()) << d->kind;
    }
    CDSetting dark(settings, &docs);
    ASSERT_EQ(RunAndOk(dark, [](CWnd* d) {
                  Click(d, 1243);
                  Click(d, 1245);
              }),
              IDOK);
    // m_nDarkDWG going from 0 to 1 arrives as SetWhiteBackground(FALSE), noted as "dark". Black
    // and white was not touched and still comes as "colour", so the whole set is sent again, with
    // the redraw last.
    const std::vector<std::string> drawing = {"dark", "colour", "pens ProgramDefault", "weights", "views"};
    EXPECT_EQ(dwg.calls, drawing);
    EXPECT_EQ(dgn.calls, drawing);
    // The raster document gets "fast" from m_nPrintFast = 1, although that switch was not changed
    // here.
    EXPECT_EQ(raster.calls, std::vector<std::string>({"fast", "views"}));
    EXPECT_EQ(closed.calls, std::vector<std::string>({"views"}));
    EXPECT_EQ(pdf.calls, std::vector<std::string>({"views"}));
    EXPECT_TRUE(afterEnd.calls.empty());   // the walk stops at the first empty entry
    EXPECT_EQ(CDefault().m_nDarkDWG, 1);
}

TEST_F(Settings, PaintsInTheProgramsDialogBackgroundWithStaticsShowingItThrough) {
    SetDialogColorScheme(2);
    CDefault settings;
    CDSetting dlg(settings, nullptr);
    // The colours are read while the dialog's windows exist and compared after it has closed.
    COLORREF back = 0;
    AFX_CTLCOLOR label, check, edit;
    DriveModal({[&](CWnd* d) {
        back = AfxQueryBackgroundColor(d->m_hWnd);
        label = AfxQueryCtlColor(d->GetDlgItem(1172)->m_hWnd);
        check = AfxQueryCtlColor(d->GetDlgItem(1249)->m_hWnd);
        edit = AfxQueryCtlColor(d->GetDlgItem(1153)->m_hWnd);
        Click(d, IDCANCEL);
    }});
    dlg.DoModal();
    EXPECT_EQ(back, RGB(233, 237, 241));
    EXPECT_EQ(label.brush, static_cast<HBRUSH>(*GetDialogBackgroundBrush()));
    EXPECT_TRUE(label.transparent);
    EXPECT_TRUE(check.transparent);
    EXPECT_EQ(edit.brush, nullptr);   // the unit list keeps its own look
    // The scheme is set outside the dialog object, so it is put back for the tests that follow.
    SetDialogColorScheme(0);
}

}  // namespace
