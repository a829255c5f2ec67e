// The module in the host: its load (commands, registration, toolbar, timer),
// a load the toolbar fails, the drawings' editor reactor, the unload (group
// gone, settings written under the plug-in's key, the private temporary
// folder removed and nothing else), the exported symbols.
#include "tests/acadplugin/plugintest.h"

#include "acadplugin/arxapp.h"
#include "afxext.h"
#include "platform/acadhost/aced.h"

#include <set>

namespace {

// The order matters: the load test compares this list index by index with the commands that the
// session reports.
const char* const kNames[22] = {"MORVALEN",    "MV6",          "QENT_PROP",   "QENT_ABOUT",    "QENT_NEW",
                                "QENT_OPEN",   "QENT_SAVEAS",  "QENT_SELRAS", "QENT_SELAREA",  "QENT_RASPEN",
                                "QENT_RASLINE", "QENT_RASERAS", "QENT_INVERT", "QENT_FLIPH",    "QENT_FLIPV",
                                "QENT_DESPEC", "QENT_FILL",    "QENT_CROP",   "QENT_CHANGE",   "QENT_RASPROP",
                                "QENT_ROTATE", "QENT_RASTERIZE"};

// The host's registration of the module lives under the first key, the plug-in's own settings
// under the second. The tests check the two separately.
const std::string kAppKey = "Software\\acadhost\\Applications\\MVACAD6";
const std::string kSettingsKey = "Software\\Qentara\\MVACAD6\\ProgramDefault";

// With the error code a folder that cannot be opened gives an empty list and no exception. The
// order of the names is unspecified, so callers must not rely on it.
std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec)) out.push_back(e.path().filename().string());
    return out;
}

TEST(PluginLoad, RegistersTheCommandsAndTheApplicationAndDocksTheToolbarAtTheBottom) {
    auto store = FreshStore();
    HeadlessHost host;
    ASSERT_TRUE(host.session.LoadModule(PluginModulePath(), true)) << host.session.History().back();
    std::vector<AcadCommandInfo> cmds = host.session.Commands();
    // Asserted and not just expected, because the loop below indexes 22 commands.
    ASSERT_EQ(cmds.size(), 22u);
    for (size_t i = 0; i < 22; ++i) {
        SCOPED_TRACE(kNames[i]);
        EXPECT_EQ(cmds[i].group, "MVACAD6");
        EXPECT_EQ(cmds[i].globalName, kNames[i]);
        EXPECT_EQ(cmds[i].localName, kNames[i]);
        EXPECT_EQ(cmds[i].flags, 76);
    }
    std::string module, desc;
    DWORD reason = 0;
    EXPECT_TRUE(store->GetString(kAppKey, "Module", &module));
    // The registration holds the path with links and relative parts resolved, so the expected path
    // has to be resolved in the same way.
    EXPECT_EQ(module, std::filesystem::weakly_canonical(PluginModulePath()).string());
    EXPECT_TRUE(store->GetString(kAppKey, "Description", &desc));
    EXPECT_EQ(desc, "MVACAD6");
    EXPECT_TRUE(store->GetInt(kAppKey, "LoadReason", &reason));
    EXPECT_EQ(reason, 6u);
    EXPECT_EQ(store->EnumValues(kAppKey + "\\Commands").size(), 22u);
    // The toolbar: docked at the bottom, shown, named.
    CToolBar* bar = PluginToolbar();
    ASSERT_NE(bar, nullptr);
    CString text;
    bar->GetWindowText(text);
    EXPECT_EQ(text, "MVACAD6");
    EXPECT_TRUE(bar->IsWindowVisible());
    EXPECT_EQ(bar->GetDlgCtrlID(), 0xE800);
    EXPECT_EQ(bar->GetCount(), 13);
    // The built-in image module is loaded with it.
    bool acismui = false;
    for (const auto& m : host.session.Modules()) acismui |= m.name == "ACISMUI";
    EXPECT_TRUE(acismui);
    // An existing registration keeps its load reason at the next load.
    EXPECT_TRUE(host.session.UnloadModule("MVACAD6_13_64", true));
    // The value is changed while the module is unloaded. A second load that wrote its default
    // again would bring back 6, so reading 4 proves that the existing value was kept.
    store->SetInt(kAppKey, "LoadReason", 4);
    ASSERT_TRUE(host.session.LoadModule(PluginModulePath(), true));
    EXPECT_TRUE(store->GetInt(kAppKey, "LoadReason", &reason));
    EXPECT_EQ(reason, 4u);
}

// The toolbar is created in the course of the load, so its failure has to undo what was already
// set up: the module, the image module loaded with it, the commands, the editor reactor and the
// timer.
TEST(PluginLoad, AToolbarTheHostRefusesFailsTheLoadAndLeavesNothingBehind) {
    FreshStore();
    CAcadSession s;  // no frame to put the toolbar in
    s.OpenDocument("");
    EXPECT_FALSE(s.LoadModule(PluginModulePath(), true));
    EXPECT_TRUE(HistoryHas(s, "Impossible to create toolbar.")) << s.History().back();
    EXPECT_NE(s.History().back().find("the module's initialisation failed; it was unloaded"), std::string::npos);
    EXPECT_TRUE(s.Modules().empty());  // neither the module nor "ACISMUI"
    EXPECT_TRUE(s.Commands().empty());
    EXPECT_EQ(s.EditorReactorCount(), 0);
    // INFINITE means that no timer is waiting, so none can later call into the module that was
    // unloaded.
    EXPECT_EQ(AfxNextTimerDue(), INFINITE);
}

// The reactor serves the whole editor and not a single drawing. The count therefore stays at 1
// after two more drawings and falls to 0 when the module goes.
TEST(PluginLoad, EachDrawingUnlocksItAgainAndOnlyTheFirstMakesTheEditorReactor) {
    FreshStore();
    HeadlessHost host;
    ASSERT_TRUE(host.session.LoadModule(PluginModulePath(), true));
    EXPECT_EQ(host.session.EditorReactorCount(), 1);
    host.session.OpenDocument("");
    host.session.OpenDocument("");
    EXPECT_EQ(host.session.EditorReactorCount(), 1);
    for (const auto& m : host.session.Modules()) {
        if (m.name == "MVACAD6_13_64") {
            EXPECT_FALSE(m.locked);
        }
    }
    EXPECT_TRUE(host.session.UnloadModule("MVACAD6_13_64", true));
    EXPECT_EQ(host.session.EditorReactorCount(), 0);
}

TEST(PluginUnload, RemovesTheGroupWritesTheDefaultsUnderItsOwnKeyAndRemovesOnlyItsPrivateFolder) {
    auto store = FreshStore();
    const std::string tmp = PluginScratch() + "/tmp";
    std::filesystem::remove_all(tmp);
    std::filesystem::create_directories(tmp);
    // This file's name also begins with MV, so a clean-up that went by the name alone would delete
    // it. It must survive the unload.
    std::ofstream(tmp + "/MVtemp.dwg") << "not the plug-in's";
    HeadlessHost host;
    ASSERT_TRUE(host.session.LoadModule(PluginModulePath(), true));
    // A private folder of the plug-in's, owner only.
    std::vector<std::string> during = Entries(tmp);
    ASSERT_EQ(during.size(), 2u);
    // The folder is listed in no fixed order, so the plug-in's entry is the one that is not the
    // file written above. The assertion before it makes both indexes valid.
    std::string own = during[0] == "MVtemp.dwg" ? during[1] : during[0];
    EXPECT_EQ(own.rfind("MV", 0), 0u);
    EXPECT_EQ(std::filesystem::status(tmp + "/" + own).permissions(), std::filesystem::perms::owner_all);
    // A file left inside makes the folder non-empty, so the unload has to remove the contents as
    // well as the folder.
    std::ofstream(tmp + "/" + own + "/MV1.tif") << "left by an exchange";
    EXPECT_TRUE(host.session.UnloadModule("MVACAD6", true)) << host.session.History().back();
    EXPECT_TRUE(host.session.Commands().empty());
    EXPECT_EQ(Entries(tmp), std::vector<std::string>{"MVtemp.dwg"});
    EXPECT_EQ(PluginToolbar(), nullptr);

    // The default for OCRDefNet is a path beside the module, so the expected text is built from
    // the module's resolved folder.
    const std::string folder = std::filesystem::path(std::filesystem::weakly_canonical(PluginModulePath())).parent_path().string() + "/";
    struct Value {
        const char* key;
        std::string text;  // for a text value
        DWORD number;
    };
    const Value values[] = {
        {"Setting", "<Morvalen>", 0}, {"EraseToolPixel", "", 5}, {"LineToolPixel", "", 2}, {"PenToolPixel", "", 2},
        {"Font", "Arial", 0}, {"FontSize", "", 10}, {"FontItalic", "", 0}, {"FontWeight", "", 400},
        {"Scanner", "", 0}, {"ScannerType", "", 0}, {"CISWPath", "", 0}, {"OCRDefNet", folder + "DefNet.ndb", 0},
        {"OCRScanMin", "", 15}, {"OCRScanMax", "", 100}, {"OCRScanSingel", "", 0}, {"OCRScanAlg", "", 0},
        {"OCRNetAlg", "", 5}, {"OCRTollerans", "", 60}, {"FlatToolbar", "", 1}, {"LTLoadOnStart", "", 1},
        {"m_ShowPreview", "", 1}, {"m_ShowToolbar", "", 1},
    };
    // Decides which member of a Value is compared: these four keys are read as text, all others as
    // numbers. Scanner, for example, is not listed and must be stored as the number 0.
    const std::set<std::string> texts = {"Setting", "Font", "CISWPath", "OCRDefNet"};
    EXPECT_EQ(store->EnumValues(kSettingsKey).size(), 22u);
    for (const Value& v : values) {
        SCOPED_TRACE(v.key);
        if (texts.count(v.key)) {
            std::string got;
            EXPECT_TRUE(store->GetString(kSettingsKey, v.key, &got));
            EXPECT_EQ(got, v.text);
        } else {
            // None of the expected numbers is 99, so a read that fails and leaves got alone cannot
            // pass for a stored 0.
            DWORD got = 99;
            EXPECT_TRUE(store->GetInt(kSettingsKey, v.key, &got));
            EXPECT_EQ(got, v.number);
        }
    }
    EXPECT_FALSE(store->KeyExists("Software\\acadhost\\ProgramDefault"));
    EXPECT_FALSE(store->KeyExists("Software\\ProgramDefault"));
}

TEST(PluginLoad, ACopyWhoseNameEndsInLtxIsRegisteredAsArx) {
    auto store = FreshStore();
    struct Case {
        std::string file, registered;
    };
    // The ending is matched whatever its case and replaced by ".ARX", while the rest of the name
    // stays: "X.LtX" becomes "X.ARX". The third case shows that another ending is left as it is.
    const Case cases[] = {{"X.LtX", "X.ARX"}, {"Y.ltx", "Y.ARX"}, {"Z.so", "Z.so"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Without this the registration of the previous case would still be there, and the path
        // read below might not come from this load.
        store->DeleteKey(kAppKey);
        const std::string copy = PluginScratch() + "/" + c.file;
        std::filesystem::copy_file(PluginModulePath(), copy, std::filesystem::copy_options::overwrite_existing);
        HeadlessHost host;
        ASSERT_TRUE(host.session.LoadModule(copy, true)) << host.session.History().back();
        std::string module;
        EXPECT_TRUE(store->GetString(kAppKey, "Module", &module));
        EXPECT_EQ(module, PluginScratch() + "/" + c.registered);
    }
}

// Reads the built module with nm. The first listing shows the dynamic symbols it defines; sorting
// makes the order fixed, so the whole output can be compared.
TEST(PluginModule, ExportsOnlyItsEntryPointAndApiVersionAndHoldsNoCopyOfTheFramework) {
    std::string out;
    ASSERT_EQ(RunProgram("nm -D --defined-only '" + PluginModulePath() + "' | awk '{print $3}' | sort", out), 0);
    EXPECT_EQ(out, "acrxEntryPoint\nacrxGetApiVersion\n");
    // The framework and the host are the shared library's, not the module's.
    ASSERT_EQ(RunProgram("nm -C --defined-only '" + PluginModulePath() +
                             "' | grep -c -e 'CWinApp::GetProfileInt' -e AfxSetResourceHandle -e AfxGetModuleResources "
                             "-e 'AcadAppInfo::writeToRegistry' -e 'CSettingsStore::' || true",
                         out),
              0);
    EXPECT_EQ(out, "0\n");
    // The counterpart of the check above: the module has to refer to AcadAppInfo as an undefined
    // symbol, which means that it is resolved from outside the module at load time.
    ASSERT_EQ(RunProgram("nm -D --undefined-only '" + PluginModulePath() + "' | grep -c 'AcadAppInfo' || true", out), 0);
    EXPECT_NE(out, "0\n");
}

}  // namespace
