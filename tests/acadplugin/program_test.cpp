// The acadhost program with the real module beside it, without a display,
// under a settings store and a temporary folder of the test's own: the
// commands it registers, its registration and settings in the host's
// settings file, a clean temporary folder at the end, and a load on demand
// at the next start once the settings dialog has chosen it.
#include "tests/acadplugin/plugintest.h"

namespace {

struct HostRun {
    int rc = -1;
    std::string out;
};

// Runs the program on a script with the test's own settings and temporary folder.
HostRun RunHost(const std::string& config, const std::string& tmp, const std::string& script) {
    const std::string path = PluginScratch() + "/plugin.scr";
    std::ofstream(path) << script;
    HostRun r;
    r.rc = RunProgram("env -u DISPLAY XDG_CONFIG_HOME='" + config + "' TMPDIR='" + tmp + "' '" + AcadhostPath() +
                          "' --script '" + path + "' 2>'" + PluginScratch() + "/plugin.err'",
                      r.out);
    std::ifstream f(PluginScratch() + "/plugin.err");
    std::ostringstream err;
    err << f.rdbuf();
    EXPECT_EQ(err.str(), "") << "standard error";
    return r;
}

struct ProgramTest : ::testing::Test {
    std::string config = PluginScratch() + "/program-config";
    std::string tmp = PluginScratch() + "/program-tmp";
    void SetUp() override {
        std::filesystem::remove_all(config);
        std::filesystem::remove_all(tmp);
        std::filesystem::create_directories(tmp);
    }
    CSettingsStore Store() const { return CSettingsStore(config + "/Qentara/registry.txt"); }
};

TEST_F(ProgramTest, TheModuleBesideTheHostRegistersItsCommandsAndWritesItsSettingsUnderItsOwnKey) {
    HostRun r = RunHost(config, tmp, "ARX\nC\nARX U MVACAD6\n");
    ASSERT_EQ(r.rc, 0) << r.out;
    std::string commands;
    for (const char* name :
         {"MORVALEN", "MV6", "QENT_PROP", "QENT_ABOUT", "QENT_NEW", "QENT_OPEN", "QENT_SAVEAS", "QENT_SELRAS",
          "QENT_SELAREA", "QENT_RASPEN", "QENT_RASLINE", "QENT_RASERAS", "QENT_INVERT", "QENT_FLIPH", "QENT_FLIPV",
          "QENT_DESPEC", "QENT_FILL", "QENT_CROP", "QENT_CHANGE", "QENT_RASPROP", "QENT_ROTATE", "QENT_RASTERIZE"})
        commands += std::string("MVACAD6 ") + name + " " + name + " flags 76\n";
    EXPECT_NE(r.out.find("Enter an option [?/Load/Unload/Commands]: C\n" + commands + "Command: ARX"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("MVACAD6_13_64 unloaded.\n"), std::string::npos) << r.out;

    CSettingsStore store = Store();
    const std::string app = "Software\\acadhost\\Applications\\MVACAD6";
    std::string module, desc;
    DWORD reason = 0;
    EXPECT_TRUE(store.GetString(app, "Module", &module));
    EXPECT_EQ(module, std::filesystem::weakly_canonical(PluginModulePath()).string());
    EXPECT_TRUE(store.GetString(app, "Description", &desc));
    EXPECT_EQ(desc, "MVACAD6");
    EXPECT_TRUE(store.GetInt(app, "LoadReason", &reason));
    EXPECT_EQ(reason, 6u);
    EXPECT_EQ(store.EnumValues(app + "\\Commands").size(), 22u);
    EXPECT_EQ(store.EnumValues("Software\\Qentara\\MVACAD6\\ProgramDefault").size(), 22u);
    EXPECT_EQ(store.EnumKeys("Software\\acadhost"), std::vector<std::string>{"Applications"});
    // The private folder went with the unload.
    EXPECT_TRUE(std::filesystem::is_empty(tmp));
}

TEST_F(ProgramTest, ChosenOnDemandTheNextStartLoadsTheModuleOnlyWhenItsCommandIsTyped) {
    HostRun first = RunHost(config, tmp, "QENT_PROP\n!set 1001 1\n!press OK\n");
    ASSERT_EQ(first.rc, 0) << first.out;
    DWORD reason = 0;
    EXPECT_TRUE(Store().GetInt("Software\\acadhost\\Applications\\MVACAD6", "LoadReason", &reason));
    EXPECT_EQ(reason, 4u);
    HostRun next = RunHost(config, tmp, "ARX\n?\nQENT_ABOUT\n!press OK\nARX\n?\n");
    ASSERT_EQ(next.rc, 0) << next.out;
    const size_t typed = next.out.find("Command: QENT_ABOUT\n");
    ASSERT_NE(typed, std::string::npos) << next.out;
    const size_t listed = next.out.find(std::filesystem::weakly_canonical(PluginModulePath()).string());
    EXPECT_GT(listed, typed) << next.out;  // not in the first list, in the second
    EXPECT_NE(next.out.find("MVACAD6_13_64 loaded.\n", typed), std::string::npos) << next.out;
    EXPECT_TRUE(std::filesystem::is_empty(tmp));
}

}  // namespace
