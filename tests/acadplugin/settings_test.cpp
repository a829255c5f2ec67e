// The settings dialog worked as a user does: the load reason it writes, the
// unload it starts, the toolbar it hides, what Cancel and a locked module
// leave.
#include "tests/acadplugin/plugintest.h"

#include "platform/mfc/win/winhooks.h"

namespace {

// Types the command QENT_PROP into a headless host that has the plug-in loaded, and compares what
// the settings dialog leaves with a table of expected results. A modal driver, pushed before the
// command, plays the user from inside the dialog; the expectations run after the command has
// returned. The registration is read from the store while the module may still be loaded, the
// toolbar setting only after an unload. The second test keeps one store across three hosts, so
// each later start sees what the earlier dialog wrote.
const std::string kAppKey = "Software\\acadhost\\Applications\\MVACAD6";
const std::string kSettingsKey = "Software\\Qentara\\MVACAD6\\ProgramDefault";

// Reads the session's module list anew on each call, so the same test can ask before and after a
// load or an unload.
bool PluginLoaded(const CAcadSession& s) {
    for (const auto& m : s.Modules())
        if (m.name == "MVACAD6_13_64") return true;
    return false;
}

TEST(PluginSettings, TheDialogsChoicesAsTheyLandInTheRegistrationTheToolbarAndTheSettings) {
    struct Case {
        const char* name;
        std::vector<int> clicks;  // controls clicked, in order
        int button;               // then OK or Cancel
        bool locked;
        bool unloadEnabled;       // "Unload Morvalen now" when the dialog opened
        // 4 after the on-demand choice, 6 in the other rows; the second test shows that the
        // on-demand choice keeps the module out of the startup load.
        DWORD reason;             // the registration's load reason afterwards
        bool unloaded;            // the module gone 300 ms later
        bool shown;               // the toolbar then (when loaded)
        DWORD showToolbar;        // "m_ShowToolbar" written at the unload
    };
    // Control 1057 alone turns the written setting to 0, but together with 1002 it stays 1: the
    // unload does not take over the changed hide check. The Cancel row clicks all three controls
    // and must leave the values of the "OK unchanged" row.
    const Case cases[] = {
        {"on demand", {1001}, IDOK, false, true, 4, false, true, 1},
        {"unload now with the hide check changed", {1057, 1002}, IDOK, false, true, 6, true, false, 1},
        {"OK unchanged", {}, IDOK, false, true, 6, false, true, 1},
        {"hide toolbar", {1057}, IDOK, false, true, 6, false, false, 0},
        {"hide toolbar and back", {1057, 1057}, IDOK, false, true, 6, false, true, 1},
        {"a locked module", {}, IDCANCEL, true, false, 6, false, true, 1},
        {"Cancel", {1001, 1057, 1002}, IDCANCEL, false, true, 6, false, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new store for each case, made before the host loads the module: the first row leaves
        // reason 4, and the third expects 6.
        auto store = FreshStore();
        HeadlessHost host;
        ASSERT_TRUE(host.session.LoadModule(PluginModulePath(), true));
        if (c.locked) host.session.SetModuleLocked("MVACAD6_13_64", true);
        CToolBar* before = PluginToolbar();
        ASSERT_NE(before, nullptr);
        bool enabled = false, opened = false;
        // The driver has to be in place before the command is typed, because the dialog runs to
        // its end inside TypeLine. It captures locals by reference, so the drivers are cleared
        // before these go out of scope.
        AfxPushModalDriver([&](CWnd* dlg) {
            opened = true;
            CString caption;
            dlg->GetWindowText(caption);
            EXPECT_EQ(caption, "Settings");
            enabled = dlg->GetDlgItem(1002)->IsWindowEnabled();
            for (int id : c.clicks) AfxUserClick(dlg->GetDlgItem(id));
            AfxUserClick(dlg->GetDlgItem(c.button));
            return false;
        });
        host.session.TypeLine("QENT_PROP");
        AfxClearModalDrivers();
        ASSERT_TRUE(opened);
        EXPECT_EQ(enabled, c.unloadEnabled);
        // The unload is expected within this wait, not at the moment the dialog closes.
        host.windows.Wait(300);
        DWORD reason = 0;
        EXPECT_TRUE(store->GetInt(kAppKey, "LoadReason", &reason));
        EXPECT_EQ(reason, c.reason);
        EXPECT_EQ(PluginLoaded(host.session), !c.unloaded);
        if (!c.unloaded) {
            CToolBar* bar = PluginToolbar();
            ASSERT_EQ(bar, before);  // the same toolbar, shown or hidden
            EXPECT_EQ(bool(bar->IsWindowVisible()), c.shown);
            // The toolbar setting is written at the unload, so a module still loaded is unloaded
            // here before the setting is read. The lock is lifted first for the row that set it.
            host.session.SetModuleLocked("MVACAD6_13_64", false);
            EXPECT_TRUE(host.session.UnloadModule("MVACAD6_13_64", true));
        } else {
            EXPECT_EQ(PluginToolbar(), nullptr);
            EXPECT_TRUE(HistoryHas(host.session, "MVACAD6_13_64 unloaded."));
        }
        // 99 is neither of the expected values, so a read that leaves the variable alone cannot
        // pass for one.
        DWORD show = 99;
        EXPECT_TRUE(store->GetInt(kSettingsKey, "m_ShowToolbar", &show));
        EXPECT_EQ(show, c.showToolbar);
    }
}

TEST(PluginSettings, LoadedOnDemandTheNextStartLoadsItOnlyWhenOneOfItsCommandsIsTyped) {
    // Declared outside the blocks, so the store outlives each host while the blocks end one host
    // before the next starts.
    auto store = FreshStore();
    {
        HeadlessHost host;
        ASSERT_TRUE(host.session.LoadModule(PluginModulePath(), true));
        AfxPushModalDriver([](CWnd* dlg) {
            AfxUserClick(dlg->GetDlgItem(1001));
            AfxUserClick(dlg->GetDlgItem(IDOK));
            return false;
        });
        host.session.TypeLine("QENT_PROP");
        AfxClearModalDrivers();
    }
    {
        HeadlessHost next;
        next.session.LoadStartupModules();
        EXPECT_FALSE(PluginLoaded(next.session));
        // The command is typed while the module is absent; the host has to find and load it from
        // the registration alone.
        next.session.TypeLine("QENT_ABOUT");
        EXPECT_TRUE(PluginLoaded(next.session));
        // Loaded on start again once the dialog says so.
        AfxPushModalDriver([](CWnd* dlg) {
            AfxUserClick(dlg->GetDlgItem(1000));
            AfxUserClick(dlg->GetDlgItem(IDOK));
            return false;
        });
        next.session.TypeLine("QENT_PROP");
        AfxClearModalDrivers();
    }
    HeadlessHost third;
    third.session.LoadStartupModules();
    EXPECT_TRUE(PluginLoaded(third.session));
}

}  // namespace
