// The raster dialogs on a real display over the host's window, driven by real
// input: "Browse..." opens the desktop's file chooser in "Examples", a scale
// typed into the insert dialog changes the size text, a DPI typed into the
// change-size dialog is the result, and the properties tree stands on the
// screen. The host's window and the framework are those of the host's shared
// library, as in the host's process.
#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "acadplugin/arxapp.h"
#include "acadplugin/dialogs/plugindialogs.h"
#include "acadplugin/dialogs/rasterdialogs.h"
#include "platform/acadhost/acwindow.h"
#include "platform/display/display.h"
#include "platform/mfc/win/winhooks.h"
#include "tests/platform/display/screenshot.h"
#include "tests/platform/display/xinput.h"

namespace {

const CString kPictures = MORVALEN_TEST_DATA "/../../res/acadplugin";

HINSTANCE PluginModule() {
    static int tag;
    return reinterpret_cast<HINSTANCE>(&tag);
}

struct Area {
    int x, y, width, height;
};

Area AreaOf(CWnd* w) {
    CRect rc;
    w->GetWindowRect(&rc);
    return Area{rc.left, rc.top, rc.Width(), rc.Height()};
}

screenshot::Shot Grab(CWnd* w) {
    screenshot::Shot shot;
    EXPECT_TRUE(screenshot::Grab(AreaOf(w), &shot));
    return shot;
}

void ClickOn(CWnd* w) {
    CRect rc;
    w->GetWindowRect(&rc);
    xinput::Click(rc.CenterPoint().x, rc.CenterPoint().y);
}

// Clicks into a field, empties it and types the text.
void TypeInto(CAcadHostWindow& window, CWnd* field, const std::string& text) {
    ClickOn(field);
    window.Wait(150);
    xinput::Key(XK_End);
    for (int i = 0; i < 24; ++i) xinput::Key(XK_BackSpace);
    xinput::Type(text);
    window.Wait(150);
}

// A dialog the input did not close ends cancelled, so that a failing test
// does not wait for the display for ever.
void EndIfOpen(CDialog& dlg) {
    if (dlg.m_hWnd && ::IsWindow(dlg.m_hWnd) && dlg.ContinueModal()) dlg.EndDialog(IDCANCEL);
}

// The native file chooser on the screen, if one is shown.
GtkWidget* ShownChooser() {
    GtkWidget* found = nullptr;
    GList* all = gtk_window_list_toplevels();
    for (GList* i = all; i && !found; i = i->next)
        if (GTK_IS_FILE_CHOOSER(i->data) && gtk_widget_get_visible(GTK_WIDGET(i->data))) found = GTK_WIDGET(i->data);
    g_list_free(all);
    return found;
}

// Notes the folder the chooser shows once it is up, then cancels it.
struct ChooserWatch {
    std::string folderSeen;
    bool seen = false;
    static gboolean Tick(gpointer self) {
        auto* a = static_cast<ChooserWatch*>(self);
        GtkWidget* shown = ShownChooser();
        if (!shown || !gtk_widget_get_mapped(shown)) return G_SOURCE_CONTINUE;
        gchar* folder = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(shown));
        a->folderSeen = folder ? folder : "";
        g_free(folder);
        a->seen = true;
        gtk_dialog_response(GTK_DIALOG(shown), GTK_RESPONSE_CANCEL);
        return G_SOURCE_REMOVE;
    }
};

// One host window for the suite: destroying the main frame ends the
// application's loop, which a later dialog would see.
class RasterDialogsOnTheDisplay : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("GSETTINGS_BACKEND", "memory", 1);   // the chooser's settings stay in memory
        ASSERT_TRUE(MorvalenDisplayStart(0, nullptr)) << "no display";
        s_session = new CAcadSession;
        s_window = new CAcadHostWindow(*s_session);
        ASSERT_TRUE(s_window->Create(640, 400));
        s_window->Wait(300);
    }
    static void TearDownTestSuite() {
        if (s_window) s_window->Destroy();
        delete s_window;
        delete s_session;
        s_window = nullptr;
        s_session = nullptr;
        MorvalenDisplayStop();
    }
    void SetUp() override {
        ASSERT_TRUE(xinput::Available());
        ASSERT_NE(s_window, nullptr);
        RegisterPluginDialogResources(AfxGetModuleResources(PluginModule()), kPictures);
        AfxSetResourceHandle(PluginModule());
        g_pArxApp = app = new CArxApp;
        app->m_strModuleFolder = (std::filesystem::temp_directory_path() /
                                  ("mv_rasterdlg_" + std::to_string(getpid())) / "").string().c_str();
        std::filesystem::create_directories(std::string(app->m_strModuleFolder.GetString()) + "Examples");
        CDNewRaster::SetBrowseFolder("");
    }
    void TearDown() override {
        std::filesystem::remove_all(app->m_strModuleFolder.GetString());
        g_pArxApp = nullptr;
        delete app;
        AfxSetResourceHandle(nullptr);
    }
    static CAcadSession* s_session;
    static CAcadHostWindow* s_window;
    CAcadHostWindow& window = *s_window;
    CArxApp* app = nullptr;
};
CAcadSession* RasterDialogsOnTheDisplay::s_session = nullptr;
CAcadHostWindow* RasterDialogsOnTheDisplay::s_window = nullptr;

TEST_F(RasterDialogsOnTheDisplay, BrowseOpensTheFileChooserInExamplesAndOkStaysOffWithoutAChoice) {
    CDNewRaster dlg(window.Frame());
    ChooserWatch watch;
    BOOL okBefore = TRUE, okAfter = TRUE;
    size_t okInk = 0, cancelInk = 0;
    std::string fileField = "?";
    AfxPushModalDriver([&](CWnd*) {
        window.Wait(400);
        CWnd* ok = dlg.GetDlgItem(IDOK);
        okBefore = ok->IsWindowEnabled();
        g_timeout_add(200, &ChooserWatch::Tick, &watch);
        ClickOn(dlg.GetDlgItem(CDNewRaster::IDC_BROWSE));
        window.Wait(2000);
        okAfter = ok->IsWindowEnabled();
        // The disabled OK is drawn apart from the enabled Cancel beside it.
        okInk = screenshot::Ink(Grab(ok));
        cancelInk = screenshot::Ink(Grab(dlg.GetDlgItem(IDCANCEL)));
        CString s;
        dlg.GetDlgItemText(CDNewRaster::IDC_FILENAME, s);
        fileField = s.GetString();
        ClickOn(ok);   // does nothing
        window.Wait(300);
        ClickOn(dlg.GetDlgItem(IDCANCEL));
        window.Wait(300);
        EndIfOpen(dlg);
        return false;
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    ASSERT_TRUE(watch.seen) << "no native file chooser was shown";
    EXPECT_EQ(watch.folderSeen, std::string(app->m_strModuleFolder.GetString()) + "Examples");
    EXPECT_FALSE(okBefore);
    EXPECT_FALSE(okAfter);
    EXPECT_NE(okInk, cancelInk);
    EXPECT_EQ(fileField, "");
}

TEST_F(RasterDialogsOnTheDisplay, AScaleTypedIntoTheInsertDialogChangesTheSizeTextWhenTheFieldIsLeft) {
    CDLTAttache dlg(window.Frame());
    dlg.m_dRasterWidth = 420;
    dlg.m_dRasterHeight = 297;
    std::string sizeBefore, sizeAfter;
    bool screenChanged = false;
    AfxPushModalDriver([&](CWnd*) {
        window.Wait(400);
        CWnd* size = dlg.GetDlgItem(CDLTAttache::IDC_SIZETEXT);
        const screenshot::Shot before = Grab(size);
        CString s;
        dlg.GetDlgItemText(CDLTAttache::IDC_SIZETEXT, s);
        sizeBefore = s.GetString();
        TypeInto(window, dlg.GetDlgItem(CDLTAttache::IDC_SCALE), "2.5");
        xinput::Key(XK_Tab);
        window.Wait(300);
        dlg.GetDlgItemText(CDLTAttache::IDC_SIZETEXT, s);
        sizeAfter = s.GetString();
        screenChanged = Grab(size).px != before.px;
        ClickOn(dlg.GetDlgItem(IDOK));
        window.Wait(300);
        EndIfOpen(dlg);
        return false;
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(sizeBefore, "420.0 , 297.0");
    EXPECT_EQ(sizeAfter, "1050.0 , 742.5");
    EXPECT_TRUE(screenChanged);
    EXPECT_EQ(dlg.m_dScale, 2.5);
    EXPECT_EQ(app->m_dScale, 2.5);
}

TEST_F(RasterDialogsOnTheDisplay, ADpiTypedIntoTheChangeSizeDialogIsItsResult) {
    CDChras dlg(window.Frame());
    dlg.m_nDpi = 300;
    dlg.m_sizePixels = CSize(3508, 2480);   // A4
    std::string format;
    AfxPushModalDriver([&](CWnd*) {
        window.Wait(400);
        CString s;
        dlg.GetDlgItemText(CDChras::IDC_FORMAT, s);
        format = s.GetString();
        TypeInto(window, dlg.GetDlgItem(CDChras::IDC_NEWDPI), "150");
        xinput::Key(XK_Return);
        window.Wait(400);
        EndIfOpen(dlg);
        return false;
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(format, "A4  ");
    EXPECT_TRUE(dlg.m_bResize);
    EXPECT_EQ(dlg.m_nNewDpi, 150u);
    EXPECT_EQ(dlg.GetNewPixelSize(), CSize(1754, 1240));
}

TEST_F(RasterDialogsOnTheDisplay, ThePropertiesTreeStandsOnTheScreenWithItsImages) {
    CDProperties dlg(window.Frame());
    dlg.m_strFilePath = "/nonexistent/plan.tif";
    dlg.m_nDpi = 300;
    dlg.m_nColorDepth = 1;
    dlg.m_sizePixels = CSize(3508, 2480);
    size_t ink = 0;
    int lines = 0;
    AfxPushModalDriver([&](CWnd*) {
        window.Wait(500);
        ink = screenshot::Ink(Grab(&dlg.m_tree));
        lines = int(dlg.m_tree.GetCount());
        ClickOn(dlg.GetDlgItem(IDOK));
        window.Wait(300);
        EndIfOpen(dlg);
        return false;
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(lines, 16);
    // The expanded tree's texts and images, not an empty pane.
    EXPECT_GT(ink, 500u);
}

}  // namespace
