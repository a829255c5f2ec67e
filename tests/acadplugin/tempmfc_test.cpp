// The module-state switch: inside a scope the plug-in's resources and
// profile, nested scopes switching once, the host's values back afterwards.
#include "tests/acadplugin/plugintest.h"

#include "acadplugin/tempmfc.h"
#include "afxext.h"

namespace {

struct TempMfcTest : ::testing::Test {
    HeadlessHost host;
    int tag = 0;  // its address stands for the plug-in module's handle
    HINSTANCE plugin = reinterpret_cast<HINSTANCE>(&tag);
    void SetUp() override {
        FreshStore();
        CTempMFC::Capture(plugin);
        AfxGetModuleResources(nullptr).AddString(7001, "the host's text");
        AfxGetModuleResources(nullptr).AddString(7002, "only the host has it");
        AfxGetModuleResources(plugin).AddString(7001, "the plug-in's text");
    }
    void TearDown() override {
        CTempMFC::ForceRestore();
        AfxGetModuleResources(plugin).Clear();
    }
    static CString Text(UINT id) {
        CString s;
        AfxLoadString(id, s);
        return s;
    }
    // Where a profile write of the moment lands.
    static std::string WriteLandsUnder() {
        CSettingsStore::ForCurrentUser()->DeleteKey("Software");
        AfxGetApp()->WriteProfileInt("Probe", "Value", 1);
        for (const char* key : {"Software\\Qentara\\MVACAD6\\Probe", "Software\\acadhost\\Probe"})
            if (CSettingsStore::ForCurrentUser()->KeyExists(key)) return key;
        return "nowhere";
    }
};

TEST_F(TempMfcTest, InsideResourcesAndProfileAreThePluginsAndOutsideTheHostsAgain) {
    struct State {
        const char* where;
        int depth;
        const char* text7001;
        const char* appName;
        std::string profileKey;
    };
    const State outside{"outside", 0, "the host's text", "acadhost", "Software\\acadhost\\Probe"};
    const State inside{"inside", 1, "the plug-in's text", "MVACAD6", "Software\\Qentara\\MVACAD6\\Probe"};
    auto check = [](const State& st) {
        SCOPED_TRACE(st.where);
        EXPECT_EQ(CTempMFC::Depth(), st.depth);
        EXPECT_EQ(Text(7001), st.text7001);
        EXPECT_EQ(Text(7002), "only the host has it");  // the chain goes on to the host's table
        EXPECT_STREQ(AfxGetApp()->m_pszAppName, st.appName);
        EXPECT_EQ(WriteLandsUnder(), st.profileKey);
    };
    check(outside);
    {
        CTempMFC a;
        check(inside);
        EXPECT_EQ(AfxGetResourceHandle(), plugin);
        EXPECT_STREQ(AfxGetApp()->m_pszRegistryKey, "Qentara");
        EXPECT_STREQ(AfxGetApp()->m_pszProfileName, "MVACAD6");
        {
            CTempMFC b;  // nested: no second switch, and its end restores nothing
            EXPECT_EQ(CTempMFC::Depth(), 2);
        }
        State still = inside;
        still.where = "after the nested scope";
        check(still);
    }
    check(outside);
    EXPECT_STREQ(AfxGetApp()->m_pszRegistryKey, "");
    EXPECT_STREQ(AfxGetApp()->m_pszProfileName, "");
}

TEST_F(TempMfcTest, ForcedRestoreEndsEveryOpenScopeAtOnce) {
    auto* a = new CTempMFC;
    auto* b = new CTempMFC;
    CTempMFC::ForceRestore();
    EXPECT_EQ(CTempMFC::Depth(), 0);
    EXPECT_EQ(Text(7001), "the host's text");
    EXPECT_STREQ(AfxGetApp()->m_pszAppName, "acadhost");
    delete b;  // the scopes' own ends change nothing more
    delete a;
    EXPECT_EQ(CTempMFC::Depth(), 0);
    EXPECT_EQ(WriteLandsUnder(), "Software\\acadhost\\Probe");
}

}  // namespace
