// The toolbar commands: MORVALEN and MV6 make the toolbar only when there is
// no toolbar object, and leave one that exists as it is, shown or hidden.
#include "tests/acadplugin/plugintest.h"

#include "platform/mfc/win/winhooks.h"

namespace {

void WorkSettings(CAcadSession& s, std::vector<int> clicks) {
    AfxPushModalDriver([clicks](CWnd* dlg) {
        for (int id : clicks) AfxUserClick(dlg->GetDlgItem(id));
        AfxUserClick(dlg->GetDlgItem(IDOK));
        return false;
    });
    s.TypeLine("QENT_PROP");
    AfxClearModalDrivers();
}

TEST(PluginCommands, MorvalenAndMv6MakeTheToolbarOnlyWhenThereIsNone) {
    struct Case {
        const char* name;
        std::vector<int> settings;  // clicked in the settings dialog first (none: not opened)
        const char* command;
        bool same;    // the toolbar before is the one after
        bool shown;
    };
    const Case cases[] = {
        {"shown", {}, "MORVALEN", true, true},
        {"hidden by the settings", {1057}, "MV6", true, false},
        {"deleted by unload now, before the unload", {1002}, "MV6", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FreshStore();
        HeadlessHost host;
        ASSERT_TRUE(host.session.LoadModule(PluginModulePath(), true));
        // The toolbar there before is marked (a new one may come at the same address).
        PluginToolbar()->SetWindowText("the one before");
        if (!c.settings.empty()) WorkSettings(host.session, c.settings);
        host.session.TypeLine(c.command);
        CToolBar* after = PluginToolbar();
        ASSERT_NE(after, nullptr);
        CString text;
        after->GetWindowText(text);
        EXPECT_EQ(text == "the one before", c.same) << text.GetString();
        EXPECT_EQ(bool(after->IsWindowVisible()), c.shown);
    }
}

TEST(PluginCommands, TheRasterCommandsRunAndDoNothingYet) {
    FreshStore();
    HeadlessHost host;
    ASSERT_TRUE(host.session.LoadModule(PluginModulePath(), true));
    for (const char* name : {"QENT_NEW", "QENT_OPEN", "QENT_SAVEAS", "QENT_SELRAS", "QENT_SELAREA", "QENT_RASPEN",
                             "QENT_RASLINE", "QENT_RASERAS", "QENT_INVERT", "QENT_FLIPH", "QENT_FLIPV", "QENT_DESPEC",
                             "QENT_FILL", "QENT_CROP", "QENT_CHANGE", "QENT_RASPROP", "QENT_ROTATE", "QENT_RASTERIZE"}) {
        SCOPED_TRACE(name);
        const size_t lines = host.session.History().size();
        host.session.TypeLine(name);
        ASSERT_EQ(host.session.History().size(), lines + 1);
        EXPECT_EQ(host.session.History().back(), std::string("Command: ") + name);
    }
}

}  // namespace
