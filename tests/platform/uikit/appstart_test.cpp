// What an application's start-up uses of the framework and the kit: the
// standard command-line parser, the shell command, and the kit's workspace
// and clean-up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/uikit/uikit.h"

namespace {

// Feeds argument lists to a CWinApp made on the test's own stack and checks what the parser, the
// shell command and the kit's shared state make of them. SetCommandLine stores the arguments,
// ParseCommandLine then fills a CCommandLineInfo from them, and ProcessShellCommand acts on such
// an info. The workspace test needs no arguments: it changes the process-wide tooltip manager and
// expects the clean-up to put it back.
struct ParsedCase {
    std::vector<std::string> args;
    BOOL splash;
    int command;
    const char* file;
};

TEST(CommandLineInfo, OnlyDashArgumentsAreSwitchesAndTwoOfThemTurnOffTheSplash) {
    for (const ParsedCase& c : {
             // A switch must match as a whole word: "-Embeddings" changes nothing, while a lone
             // "-" or a slash argument counts as a file name. With two files the first one stays,
             // and an empty argument is no file.
             ParsedCase{{}, TRUE, CCommandLineInfo::FileNew, ""},
             ParsedCase{{"-Embedding"}, FALSE, CCommandLineInfo::FileNew, ""},
             ParsedCase{{"-AUTOMATION"}, FALSE, CCommandLineInfo::FileNew, ""},
             ParsedCase{{"-Embeddings"}, TRUE, CCommandLineInfo::FileNew, ""},
             ParsedCase{{"/Embedding"}, TRUE, CCommandLineInfo::FileOpen, "/Embedding"},
             ParsedCase{{"/tmp/a.tif", "-Embedding", "b.tif"}, FALSE, CCommandLineInfo::FileOpen, "/tmp/a.tif"},
             ParsedCase{{"-"}, TRUE, CCommandLineInfo::FileOpen, "-"},
             ParsedCase{{""}, TRUE, CCommandLineInfo::FileNew, ""},
         }) {
        std::vector<std::string> all{"program"};
        all.insert(all.end(), c.args.begin(), c.args.end());
        std::vector<char*> argv;
        // argv points into the strings of all, so all must be complete before this loop; growing
        // it later could move them.
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        CWinApp app("test");
        app.SetCommandLine(static_cast<int>(all.size()), argv.data());
        CCommandLineInfo info;
        app.ParseCommandLine(info);
        const std::string shown = c.args.empty() ? std::string("(none)") : c.args.front();
        EXPECT_EQ(info.m_bShowSplash, c.splash) << shown;
        EXPECT_EQ(info.m_nShellCommand, c.command) << shown;
        EXPECT_EQ(info.m_strFileName, CString(c.file)) << shown;
        // The program name is left out of the count, but switches and empty arguments are in it.
        EXPECT_EQ(app.GetCommandLineArgs().size(), c.args.size()) << shown;
    }
}

TEST(CommandLineInfo, TheCommandLineTextJoinsTheArgumentsWithBlanks) {
    char p[] = "program", a[] = "a b.tif", b[] = "-x";
    char* argv[] = {p, a, b, nullptr};
    CWinApp app("test");
    app.SetCommandLine(3, argv);
    EXPECT_STREQ(app.m_lpCmdLine, "a b.tif -x");
}

TEST(CommandLineInfo, NothingToDoIsDoneWithoutATemplate) {
    CWinApp app("test");
    CCommandLineInfo info;
    info.m_nShellCommand = CCommandLineInfo::FileNothing;
    EXPECT_TRUE(app.ProcessShellCommand(info));
    // Opening needs a template: without one the command fails.
    info.m_nShellCommand = CCommandLineInfo::FileOpen;
    info.m_strFileName = "/tmp/none.tif";
    EXPECT_FALSE(app.ProcessShellCommand(info));
}

TEST(Workspace, KeepsItsSectionAndUserToolsAndTheCleanUpForgetsTheTooltips) {
    CBCGPWorkspace ws(TRUE);
    EXPECT_EQ(ws.GetRegistryBase(), CString("Workspace"));
    ws.SetRegistryBase("Settings");
    EXPECT_EQ(ws.GetRegistryBase(), CString("Settings"));
    // The range 20 to 10 runs backwards and is refused. The next call's range, 32937 to 32946,
    // holds ten ids.
    EXPECT_FALSE(ws.EnableUserTools(1, 20, 10));
    EXPECT_TRUE(ws.EnableUserTools(32936, 32937, 32946));
    EXPECT_EQ(ws.m_nUserToolLast - ws.m_nUserToolFirst + 1, 10u);

    CBCGPToolTipParams params;
    params.m_bVislManagerTheme = TRUE;
    CBCGPTooltipManager::Get().SetTooltipParams(BCGP_TOOLTIP_TYPE_ALL, RUNTIME_CLASS(CObject), &params);
    CBCGPTooltipManager::Get().AddTool(nullptr, 5, "tip");
    BCGCBProCleanUp();
    EXPECT_FALSE(CBCGPTooltipManager::Get().GetTool(nullptr, 5, nullptr));
    EXPECT_EQ(CBCGPTooltipManager::Get().m_pToolTipClass, nullptr);
    EXPECT_FALSE(CBCGPTooltipManager::Get().m_params.m_bVislManagerTheme);
}

}  // namespace
