// The file dialog as the native chooser: choosing another file type in a save
// dialog changes the name in its name field to that type's extension.
#include <gtest/gtest.h>

#include <wx/wx.h>
#undef _T

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/dialogs/filepath.h"
#include "platform/display/display.h"
#include "tests/platform/display/filechooser.h"

namespace {

class StopDisplay : public ::testing::Environment {
    void TearDown() override { MorvalenDisplayStop(); }
};
// Registered during static initialisation, ahead of RUN_ALL_TESTS, so that TearDown runs once
// after the last test. googletest takes ownership of the object, so it must not be deleted here.
[[maybe_unused]] ::testing::Environment* const g_stopDisplay = ::testing::AddGlobalTestEnvironment(new StopDisplay);

using FileChooser = FileChooserTest;

TEST_F(FileChooser, TheNameFollowsTheChosenType) {
    const auto dir = std::filesystem::temp_directory_path() / ("mv_chooser_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    CFileDialogEx dlg(FALSE, "tif", (dir.string() + "/plan.tif").c_str(), OFN_OVERWRITEPROMPT,
                      "TIFF (*.tif)|*.tif|PDF (*.pdf)|*.pdf|All files (*)|*||");
    std::vector<std::string> names;
    bool seen = false;
    wxTimer act;
    // DoModal blocks until the dialog closes, so the test has to act from a timer that fires
    // inside the modal loop.
    act.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        GtkWidget* shown = ShownChooser();
        // A tick before the chooser is visible does nothing and waits for the next one. The flag
        // also stops a second run, since wxYield below can dispatch the timer again.
        if (!shown || seen) return;
        seen = true;
        auto* chooser = GTK_FILE_CHOOSER(shown);
        auto nameNow = [&] {
            gchar* n = gtk_file_chooser_get_current_name(chooser);
            names.push_back(n ? n : "");
            g_free(n);
        };
        nameNow();
        GSList* filters = gtk_file_chooser_list_filters(chooser);
        // Positions count from 0 in the order of the filter string: PDF, all files, then back to
        // TIFF.
        for (int i : {1, 2, 0}) {
            gtk_file_chooser_set_filter(chooser, GTK_FILE_FILTER(g_slist_nth_data(filters, static_cast<guint>(i))));
            wxYield();
            nameNow();
        }
        // The caller owns the list cells but not the filters in them, so only the list is freed.
        g_slist_free(filters);
        gtk_dialog_response(GTK_DIALOG(shown), GTK_RESPONSE_CANCEL);
    });
    act.Start(200);
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    act.Stop();
    ASSERT_TRUE(seen) << "no native file dialog was shown";
    // PDF takes its extension, "*" leaves the name, TIFF takes its own back.
    EXPECT_EQ(names, std::vector<std::string>({"plan.tif", "plan.pdf", "plan.pdf", "plan.tif"}));
    std::filesystem::remove_all(dir);
}

}  // namespace
