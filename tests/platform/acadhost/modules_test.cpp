// Modules of the host: what they hear and when, the loads it refuses, and
// the demand-load records that load them at start or when a command is typed.
#include "tests/platform/acadhost/acadhosttest.h"

#include "platform/acadhost/acrx.h"
#include "platform/winapi/settingsstore.h"

namespace {

TEST(Modules, HearTheirLoadEveryDrawingACloseAndTheirUnloadAtTheEnd) {
    // Two drawings open before the load, one opened after it, one closed;
    // the host's end closes the other two and unloads the module.
    AcadScratch();
    CAcadSession s;
    s.OpenDocument("");
    s.OpenDocument("");
    ASSERT_TRUE(s.LoadModule(TestModule("ok"), true)) << acrxDynamicLinker->lastError();
    s.OpenDocument("");
    s.CloseDocument(s.CurrentDocument());
    // Closed explicitly while the session object is still alive, so that its history can be read
    // afterwards.
    s.Close();
    // Message 1 comes with the load and message 3 once for each drawing, the two already open
    // included. Message 4 comes once for each closing, one by hand and two from Close, and message
    // 2 comes last, with the unload.
    EXPECT_EQ(HistoryMatching(s, "testmodule:"),
              (std::vector<std::string>{"testmodule: message 1", "testmodule: message 3", "testmodule: message 3",
                                        "testmodule: message 3", "testmodule: message 4", "testmodule: message 4",
                                        "testmodule: message 4", "testmodule: message 2"}));
    EXPECT_TRUE(s.Modules().empty());
}

TEST(Modules, AnsweringErrorToTheirInitialisationAreUnloadedWithWhatTheyRegistered) {
    AcadScratch();
    CAcadSession s;
    s.OpenDocument("");
    EXPECT_FALSE(s.LoadModule(TestModule("fail"), true));
    EXPECT_NE(acrxDynamicLinker->lastError().find("unloaded"), std::string::npos) << acrxDynamicLinker->lastError();
    EXPECT_TRUE(s.Modules().empty());
    s.TypeLine("QENT_HELLO");  // its command went with it
    EXPECT_EQ(s.History().back(), "Unknown command \"QENT_HELLO\".");
    // A module that fails its initialisation hears nothing more: no message 3 for the drawing
    // already open and no message 2 for its unloading.
    EXPECT_EQ(HistoryMatching(s, "testmodule:"), (std::vector<std::string>{"testmodule: message 1"}));
}

TEST(Modules, AreRefusedForARelativePathNoEntryPointOrAnotherApiVersionNamingTheFile) {
    AcadScratch();
    struct Case {
        std::string path;
        std::string reason;
    };
    const Case cases[] = {
        {"libacadhost_testmodule_ok.so", "absolute path"},
        {TestModule("noentry"), "no acrxEntryPoint"},
        {TestModule("api"), "API version 7"},
        {AcadScratch() + "/missing.so", "Cannot load"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // A new session for each case, so that the last history line and the empty module list
        // belong to this refusal alone.
        CAcadSession s;
        EXPECT_FALSE(s.LoadModule(c.path, true));
        const std::string& why = s.History().back();
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
        // The path has to be in the message too, so that a user who loads several modules can tell
        // which one was refused.
        EXPECT_NE(why.find(c.path), std::string::npos) << why;
        EXPECT_TRUE(s.Modules().empty());
    }
}

TEST(Modules, AreUnloadedByNameOnlyOnceUnlockedAndTheBuiltInOneIsNamedOnly) {
    AcadScratch();
    CAcadSession s;
    ASSERT_TRUE(s.LoadModule(TestModule("ok"), false));
    EXPECT_FALSE(acrxDynamicLinker->isApplicationLocked("libacadhost_testmodule_ok"));
    // The built-in module is accepted by its bare name and gets an entry in the list, while a
    // relative path is refused and adds none. That makes two entries, in the order of loading.
    EXPECT_EQ(acedArxLoad("ACISMUI"), RTNORM);
    EXPECT_EQ(acedArxLoad("relative.so"), RTERROR);
    ASSERT_EQ(s.Modules().size(), 2u);
    EXPECT_TRUE(s.Modules()[1].builtIn);
    EXPECT_TRUE(s.Modules()[0].mdiAware);
    s.TypeLine("ARX");
    // Without input the command ends at its prompt; the table lists both.
    EXPECT_TRUE(s.UnloadModule("LIBACADHOST_TESTMODULE_OK", true));
    // The upper-case name found the module, so names are compared without regard to case. The
    // entry that remains is the built-in one.
    EXPECT_EQ(HistoryMatching(s, "testmodule: message 2").size(), 1u);
    EXPECT_EQ(s.Modules().size(), 1u);
    EXPECT_FALSE(s.UnloadModule("libacadhost_testmodule_ok", true));
    EXPECT_NE(s.History().back().find("No module named"), std::string::npos);
}

TEST(Modules, AreNotUnloadedWhileTheirCodeRunsButByAPostedArxU) {
    AcadScratch();
    CAcadSession s;
    s.OpenDocument("");
    ASSERT_TRUE(s.LoadModule(TestModule("ok"), false));
    // The command asks for its own module to be unloaded while it is running. That is refused with
    // RTERROR, since the code it has to return to would be gone. The ARX U it posts runs after the
    // command has ended, and succeeds.
    s.TypeLine("QENT_QUIT");
    EXPECT_EQ(HistoryMatching(s, "quit: ").front(), "quit: " + std::to_string(RTERROR));
    EXPECT_EQ(HistoryMatching(s, "is running").size(), 1u);
    EXPECT_TRUE(s.Modules().empty());
    EXPECT_EQ(s.History().back(), "libacadhost_testmodule_ok unloaded.");
}

TEST(Modules, RegisteredForStartLoadAtTheNextStartAndForCommandsWhenOneIsTyped) {
    AcadScratch();
    auto store = CSettingsStore::ForCurrentUser();
    // The records outlast a session, so one left by an earlier run would make the first
    // readFromRegistry below succeed.
    store->DeleteKey("Software\\acadhost\\Applications");
    {
        // Each block stands for one run of the host: the session ends at the closing brace and
        // only the stored record carries over.
        CAcadSession s;
        AcadAppInfo info;
        info.setAppName("QENTTEST");
        EXPECT_EQ(info.readFromRegistry(), AcadApp::eNoApplication);
        info.setModuleName(TestModule("ok").c_str());
        info.setAppDesc("test module");
        info.setLoadReason(AcadApp::kOnAutoCADStartup);
        ASSERT_EQ(info.writeToRegistry(), AcadApp::eOk);
        EXPECT_TRUE(info.writeCommandNameToRegistry("QENT_HELLO", "QHELLO"));
        EXPECT_TRUE(info.writeGroupNameToRegistry("QENTTEST"));
        AcadAppInfo back;
        // Read back in lower case, which has to find the record written as QENTTEST.
        back.setAppName("qenttest");
        ASSERT_EQ(back.readFromRegistry(), AcadApp::eOk);
        EXPECT_EQ(std::string(back.moduleName()), TestModule("ok"));
        EXPECT_EQ(back.loadReason(), AcadApp::kOnAutoCADStartup);
    }
    {
        CAcadSession s;
        // Creating a session loads nothing by itself; the records are acted on by this call.
        s.LoadStartupModules();
        ASSERT_EQ(s.Modules().size(), 1u);
    }
    {
        AcadAppInfo info;
        info.setAppName("QENTTEST");
        // The record is read before it is changed, so the module's path is still there when it is
        // written back with another load reason.
        ASSERT_EQ(info.readFromRegistry(), AcadApp::eOk);
        info.setLoadReason(AcadApp::kOnCommandInvocation);
        info.writeToRegistry();
        CAcadSession s;
        s.LoadStartupModules();
        EXPECT_TRUE(s.Modules().empty());
        s.OpenDocument("");
        // One typed line does both: the record leads from the command's name, in whatever case, to
        // the module, which is loaded and then runs the command.
        s.TypeLine("qent_hello");
        EXPECT_EQ(s.Modules().size(), 1u);
        EXPECT_EQ(s.History().back(), "hello ran");
        // ARX U takes the application's name for the module its record names.
        s.TypeLine("ARX U QENTTEST");
        EXPECT_TRUE(s.Modules().empty());
        EXPECT_EQ(s.History().back(), "libacadhost_testmodule_ok unloaded.");
        // Without the record the command's name no longer loads anything and QENTTEST no longer
        // stands for a module, so ARX U finds none.
        EXPECT_TRUE(info.delFromRegistry());
        s.TypeLine("qent_hello");
        s.TypeLine("ARX U QENTTEST");
        EXPECT_EQ(s.History().back(), "No module named QENTTEST is loaded");
    }
}

}  // namespace
