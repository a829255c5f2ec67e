// The display tests of the desktop's file chooser: a fixture whose chooser
// keeps its settings in memory, and the chooser shown on the screen.
#pragma once

#include <gtk/gtk.h>

#include <cstdlib>

#include "tests/platform/display/displaytest.h"

class FileChooserTest : public DisplayTest {
protected:
    static void SetUpTestSuite() {
        // The chooser keeps its own settings; without a session bus they stay in memory.
        setenv("GSETTINGS_BACKEND", "memory", 1);
        DisplayTest::SetUpTestSuite();
    }
};

// The native file chooser on the screen, if one is shown.
inline GtkWidget* ShownChooser() {
    GtkWidget* found = nullptr;
    GList* all = gtk_window_list_toplevels();
    for (GList* i = all; i && !found; i = i->next)
        if (GTK_IS_FILE_CHOOSER(i->data) && gtk_widget_get_visible(GTK_WIDGET(i->data))) found = GTK_WIDGET(i->data);
    g_list_free(all);
    return found;
}
