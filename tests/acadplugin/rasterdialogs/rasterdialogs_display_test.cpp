// The raster dialogs on a real display over the host's window, driven by real
// input: "Browse..." opens the desktop's file chooser in "Examples" and the
// sample chosen there by typing its name enables OK, a scale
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

// The visible message box over the chooser (its question whether to replace
// a file that is there), if one is shown.
GtkWidget* ShownQuestion() {
    GtkWidget* found = nullptr;
    GList* all = gtk_window_list_toplevels();
    for (GList* i = all; i && !found; i = i->next)
        if (GTK_IS_MESSAGE_DIALOG(i->data) && gtk_widget_get_mapped(GTK_WIDGET(i->data))) found = GTK_WIDGET(i->data);
    g_list_free(all);
    return found;
}

// The screen point at the middle of a widget.
void WidgetCentre(GtkWidget* w, int* x, int* y) {
    GtkWidget* top = gtk_widget_get_toplevel(w);
    int ox = 0, oy = 0, wx = 0, wy = 0;
    gdk_window_get_origin(gtk_widget_get_window(top), &ox, &oy);
    gtk_widget_translate_coordinates(w, top, 0, 0, &wx, &wy);
    GtkAllocation a;
    gtk_widget_get_allocation(w, &a);
    *x = ox + wx + a.width / 2;
    *y = oy + wy + a.height / 2;
}

// Chooses a file as a user does: once the chooser is up, the pointer goes
// over it, the name is typed into its name field and Return pressed; the
// question whether to replace the file that is there is answered with a
// click on "Replace". Whatever is still open after some seconds is cancelled,
// so that a fault ends the test instead of leaving it waiting.
struct ChooserTyping {
    std::string name;
    std::string folderSeen;
    bool asked = false;
    int ticks = 0;
    enum { kWaitChooser, kPointed, kNamed, kTyped, kDone } step = kWaitChooser;
    static gboolean Tick(gpointer self) {
        auto* a = static_cast<ChooserTyping*>(self);
        GtkWidget* chooser = ShownChooser();
        GtkWidget* question = ShownQuestion();
        if (++a->ticks > 40) {   // 8 s
            if (question) gtk_dialog_response(GTK_DIALOG(question), GTK_RESPONSE_CANCEL);
            else if (chooser) gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
            return question || chooser ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
        }
        switch (a->step) {
        case kWaitChooser: {
            if (!chooser || !gtk_widget_get_mapped(chooser)) return G_SOURCE_CONTINUE;
            gchar* folder = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(chooser));
            a->folderSeen = folder ? folder : "";
            g_free(folder);
            int ox = 0, oy = 0;
            gdk_window_get_origin(gtk_widget_get_window(chooser), &ox, &oy);
            xinput::MoveTo(ox + 100, oy + 20);   // the keyboard follows the pointer
            a->step = kPointed;
            return G_SOURCE_CONTINUE;
        }
        case kPointed:
            xinput::Type(a->name);
            a->step = kNamed;
            return G_SOURCE_CONTINUE;
        case kNamed:
            // Return once the field has taken the name (it completes names as they are typed).
            xinput::Key(XK_Return);
            a->step = kTyped;
            return G_SOURCE_CONTINUE;
        case kTyped:
            if (question) {
                a->asked = true;
                int x = 0, y = 0;
                WidgetCentre(gtk_dialog_get_widget_for_response(GTK_DIALOG(question), GTK_RESPONSE_ACCEPT), &x, &y);
                xinput::Click(x, y);
                return G_SOURCE_CONTINUE;
            }
            if (chooser) return G_SOURCE_CONTINUE;
            a->step = kDone;
            return G_SOURCE_REMOVE;
        case kDone:
            break;
        }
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

TEST_F(RasterDialogsOnTheDisplay, BrowseChoosingTheSampleInExamplesThroughTheChooserEnablesOk) {
    const std::string examples = std::string(app->m_strModuleFolder.GetString()) + "Examples/";
    const std::string sample = examples + "acad-sample.tif";
    std::filesystem::copy_file(MORVALEN_TEST_DATA "/../../res/samples/acad-sample.tif", sample);
    const auto sampleSize = std::filesystem::file_size(sample);
    CDNewRaster dlg(window.Frame());
    ChooserTyping typing;
    typing.name = "acad-sample.tif";
    BOOL okBefore = TRUE, okAfter = FALSE;
    bool okRedrawn = false;
    std::string fileField;
    AfxPushModalDriver([&](CWnd*) {
        window.Wait(400);
        CWnd* ok = dlg.GetDlgItem(IDOK);
        okBefore = ok->IsWindowEnabled();
        const screenshot::Shot before = Grab(ok);
        g_timeout_add(200, &ChooserTyping::Tick, &typing);
        ClickOn(dlg.GetDlgItem(CDNewRaster::IDC_BROWSE));
        window.Wait(3000);
        okAfter = ok->IsWindowEnabled();
        okRedrawn = Grab(ok).px != before.px;
        CString s;
        dlg.GetDlgItemText(CDNewRaster::IDC_FILENAME, s);
        fileField = s.GetString();
        ClickOn(ok);
        window.Wait(300);
        EndIfOpen(dlg);
        return false;
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(typing.folderSeen + "/", examples);
    EXPECT_TRUE(typing.asked) << "the chooser did not ask before taking a file that is there";
    EXPECT_EQ(typing.step, ChooserTyping::kDone);
    EXPECT_FALSE(okBefore);
    EXPECT_TRUE(okAfter);
    EXPECT_TRUE(okRedrawn);
    EXPECT_EQ(fileField, sample);
    EXPECT_EQ(std::string(dlg.m_strFileName.GetString()), sample);
    EXPECT_EQ(dlg.m_nFileType, 0);
    EXPECT_EQ(std::string(CDNewRaster::GetBrowseFolder().GetString()), examples);
    // Choosing is not writing: the sample is as it was.
    EXPECT_EQ(std::filesystem::file_size(sample), sampleSize);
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
