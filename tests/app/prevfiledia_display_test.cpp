// The open dialog's preview on a real display: the user moves onto a scan
// in the desktop's file chooser and its pane shows the scan's pixels.
#include <gtest/gtest.h>

#include <wx/wx.h>
#undef _T

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/prevfiledia.h"
#include "platform/display/display.h"
#include "tests/app/previewscan.h"
#include "tests/platform/display/filechooser.h"
#include "tests/platform/display/screenshot.h"

namespace {

class StopDisplay : public ::testing::Environment {
    void TearDown() override { MorvalenDisplayStop(); }
};
[[maybe_unused]] ::testing::Environment* const g_stopDisplay = ::testing::AddGlobalTestEnvironment(new StopDisplay);

using PreviewOnScreen = FileChooserTest;

struct ScreenRect {
    int x, y, width, height;
};

// The preview widget's rectangle on the screen.
bool PreviewRect(GtkWidget* chooser, ScreenRect* r) {
    GtkWidget* area = gtk_file_chooser_get_preview_widget(GTK_FILE_CHOOSER(chooser));
    if (!area || !gtk_widget_get_mapped(area)) return false;
    GtkAllocation a;
    gtk_widget_get_allocation(area, &a);
    int ox = 0, oy = 0, x = 0, y = 0;
    gdk_window_get_origin(gtk_widget_get_window(chooser), &ox, &oy);
    if (!gtk_widget_translate_coordinates(area, chooser, 0, 0, &x, &y)) return false;
    *r = {ox + x, oy + y, a.width, a.height};
    return a.width > 0 && a.height > 0;
}

bool Dark(uint32_t p) { return ((p >> 16) & 0xFF) < 90 && ((p >> 8) & 0xFF) < 90 && (p & 0xFF) < 90; }
bool Light(uint32_t p) { return ((p >> 16) & 0xFF) > 200 && ((p >> 8) & 0xFF) > 200 && (p & 0xFF) > 200; }

TEST_F(PreviewOnScreen, TheOpenDialogsPreviewShowsTheTiffsPixels) {
    const auto dir = std::filesystem::temp_directory_path() / ("mv_preview_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string tif = (dir / "plan.tif").string();
    ASSERT_TRUE(WriteHalfBlackScan(tif));

    CPrevFileDia dlg(TRUE, nullptr, (dir.string() + "/").c_str(), OFN_HIDEREADONLY | OFN_FILEMUSTEXIST,
                     "TIFF (*.tif)|*.tif|All files (*)|*||", nullptr, nullptr);
    screenshot::Shot shot;
    ScreenRect rect{};
    bool shown = false, grabbed = false;
    int turns = 0, settled = 0;
    wxTimer act;
    act.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        GtkWidget* chooser = ShownChooser();
        if (!chooser) return;
        if (!shown) {
            // The whole chooser on the screen.
            gtk_window_resize(GTK_WINDOW(chooser), 1000, 640);
            gtk_window_move(GTK_WINDOW(chooser), 0, 0);
        }
        shown = true;
        ++turns;
        // The user goes to the list's first file with the keyboard.
        if (dlg.m_strCurrentPath.IsEmpty() && turns < 30) {
            xinput::Key(turns % 2 ? XK_Home : XK_Down);
            return;
        }
        // Two more turns for the pane to be painted, then the screen is read.
        if (++settled < 3) return;
        if (PreviewRect(chooser, &rect)) grabbed = screenshot::Grab(rect, &shot);
        gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
    });
    act.Start(300);
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    act.Stop();
    ASSERT_TRUE(shown) << "no native file dialog was shown";
    EXPECT_EQ(dlg.m_strCurrentPath, tif.c_str()) << "the scan did not come under the cursor";
    ASSERT_TRUE(grabbed) << "the preview pane is not on the screen";
    EXPECT_EQ(rect.width, dlg.m_sizePane.cx);
    EXPECT_EQ(rect.height, dlg.m_sizePane.cy);
    // The 2 : 1 scan fills the pane's width, centred in its height: its left
    // half dark, its right half light, the sunken frame above it.
    const int W = rect.width, H = rect.height, top = (H - W / 2) / 2;
    EXPECT_TRUE(Dark(shot.At(rect.x + W / 4, rect.y + H / 2))) << std::hex << shot.At(rect.x + W / 4, rect.y + H / 2);
    EXPECT_TRUE(Light(shot.At(rect.x + W * 3 / 4, rect.y + H / 2)));
    EXPECT_EQ(shot.At(rect.x + W / 2, rect.y + top), 0xA0A0A0u) << "no frame at the scan's top";
    EXPECT_FALSE(Dark(shot.At(rect.x + W / 4, rect.y + top / 2))) << "painted above the scan";
    std::filesystem::remove_all(dir);
}

}  // namespace
