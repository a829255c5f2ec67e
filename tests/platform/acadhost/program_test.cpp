// The acadhost program without a display: a script's lines typed or run,
// the history on standard output, the exit codes and the script's limits; a
// plug-in's dialog worked by the lines after the one that opened it, its
// message boxes answered.
#include "tests/platform/acadhost/acadhosttest.h"

namespace {

// What one run of the program left behind. Output and errors are kept apart because the history
// goes to one and complaints about the script to the other; rc stays -1 until the program has run.
struct ScriptRun {
    int rc = -1;
    std::string out, err;
};

ScriptRun RunScript(const std::string& script, std::string args = "") {
    // Not the plug-in built beside the program: only the module a test names.
    if (args.find("--load") == std::string::npos) args += " --load ''";
    // The script and the error file have fixed names and are overwritten by each run, so runs must
    // follow one another and not overlap.
    std::string path = AcadScratch() + "/script.scr";
    std::ofstream(path) << script;
    ScriptRun r;
    std::string errFile = AcadScratch() + "/stderr.txt";
    // The parentheses make one command of it all, so that its errors go to the file while RunTool
    // collects the rest. Single quotes let the paths hold blanks, but not an apostrophe.
    r.rc = RunTool("(env -u DISPLAY '" + AcadhostProgram() + "' " + args + " --script '" + path + "' 2>'" + errFile + "')",
                   r.out);
    std::ifstream f(errFile);
    std::ostringstream s;
    s << f.rdbuf();
    r.err = s.str();
    return r;
}

TEST(AcadhostProgram, WithoutDisplayOrScriptEndsWith2) {
    std::string out;
    EXPECT_EQ(RunTool("env -u DISPLAY '" + AcadhostProgram() + "'", out), 2);
    EXPECT_NE(out.find("no display"), std::string::npos) << out;
    // DISPLAY is left as it is here: an unknown option has to end the program with 2 with or
    // without a display.
    EXPECT_EQ(RunTool("'" + AcadhostProgram() + "' --bogus", out), 2);
}

TEST(AcadhostProgram, RunsTheScriptAndPrintsTheHistoryWithTheModuleTable) {
    // The lines after each ARX answer its prompts. The zoom window from 0,0 to 80,60 has its
    // centre at 40,30, which viewctr then offers as its default, and the empty line accepts it.
    // The view of 800x600 has the window's own proportions.
    ScriptRun r = RunScript("ARX\n?\nARX\nC\nqent_hello\nzoom w 0,0 80,60\nviewctr\n\nCLOSE\n",
                      "--load '" + TestModule("ok") + "' --view 800x600");
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(r.err, "");
    for (const char* line : {"testmodule: message 1\n", "testmodule: message 3\n", "Command: ARX\n",
                             "Enter an option [?/Load/Unload/Commands]: ?\n", "QENTTEST QENT_HELLO QHELLO flags 0\nQENTTEST QENT_PAPER QENT_PAPER flags 68\n",
                             "hello ran\n", "Specify opposite corner: 80,60\n",
                             "Enter new value for VIEWCTR <40,30,0>: \n", "testmodule: message 4\n",
                             "testmodule: message 2\n"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
    EXPECT_NE(r.out.find(TestModule("ok") + "\n"), std::string::npos) << r.out;  // the table of modules
    // The drawing's closing has to be heard before the module is unloaded.
    EXPECT_LT(r.out.find("message 4"), r.out.find("message 2"));
}

TEST(AcadhostProgram, StopsAtABadLineNamingIt) {
    struct Case {
        std::string script;
        std::string reason;
    };
    // Several cases sit just past a limit: 5000 characters against 4096, or a wait of 600001
    // against 600000. The line named is the one that failed, not the command's first: the bad
    // point answers a zoom begun two lines earlier. !press is refused because no dialog is open.
    const Case cases[] = {
        {"zoom\n!nosuch\nqsave\n", "line 2: unknown directive !nosuch"},
        {std::string(5000, 'a') + "\n", "line 1: longer than 4 KiB"},
        {"!wait 600001\n", "line 1: !wait takes 0 to 600000"},
        {"!click 2e9 3\n", "line 1: !click: bad coordinates"},
        {"zoom\nw\n1e10,0\n", "line 3: coordinates beyond 1e9"},
        {"!press OK\n", "line 1: !press needs the display"},
        {"!drag 1 2 3\n", "line 1: !drag: bad coordinates"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        ScriptRun r = RunScript(c.script);
        EXPECT_EQ(r.rc, 1);
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
        // The first case has a qsave after its bad line, which must not be run.
        EXPECT_EQ(r.out.find("Command: qsave"), std::string::npos);
    }
}

TEST(AcadhostProgram, SavesUnderANameWithBlanksAndOpensItAgain) {
    std::string dir = AcadScratch() + "/with blanks";
    std::filesystem::create_directories(dir);
    // A name with blanks is taken whole, both on the command's own line and as the answer to its
    // prompt.
    ScriptRun r = RunScript("SAVEAS " + dir + "/a drawing.dxf\nOPEN\n" + dir + "/a drawing.dxf\nCLOSE\nSAVEAS\n" + dir +
                            "/refused.dwg\n");
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_TRUE(std::filesystem::exists(dir + "/a drawing.dxf"));
    EXPECT_NE(r.out.find("Enter name of drawing to open: " + dir + "/a drawing.dxf\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Cannot open"), std::string::npos) << r.out;
    // A refused format is no script error: the exit code stays 0 and only the history tells of it.
    EXPECT_NE(r.out.find("DWG drawings cannot be written by this build. Save as DXF.\n"), std::string::npos) << r.out;
    EXPECT_FALSE(std::filesystem::exists(dir + "/refused.dwg"));
}

TEST(AcadhostProgram, LinesWorkTheOpenDialogAndAnswerBoxes) {
    struct Case {
        std::string script;
        int rc;
        std::vector<std::string> lines;  // in the history, in order
    };
    // The dialog reports 1 for OK and 2 for Cancel, and Return and Escape do the same. One !answer
    // serves one box: the first qent_box gives 6, the Windows value for Yes, and the second, left
    // without an answer, gives 7, which is No.
    const Case cases[] = {
        {"qent_dlg\n!set 102 a name with blanks\n!set 104 1\n!press OK\nregen\n", 0,
         {"dlg: 1 a name with blanks 1", "Command: regen"}},
        {"qent_dlg\n!set 102 gone\n!key Escape\n", 0, {"dlg: 2  0"}},
        {"qent_dlg\n!press Cancel\nqent_dlg\n!key Return\n", 0, {"dlg: 2  0", "dlg: 1  0"}},
        {"!answer Yes\nqent_box\nqent_box\n", 0, {"Keep the raster?", "box: 6", "Keep the raster?", "box: 7"}},
        // Typed text has no prompt while the dialog is open: a bad line, the dialog cancelled.
        {"qent_dlg\nregen\nqent_box\n", 1, {"dlg: 2  0"}},
        {"qent_dlg\n!set 999 x\n", 1, {"dlg: 2  0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        ScriptRun r = RunScript(c.script, "--load '" + TestModule("ok") + "'");
        EXPECT_EQ(r.rc, c.rc) << r.err;
        // Each search starts where the last match ended, so the lines have to come in order and a
        // line listed twice has to be there twice.
        size_t at = 0;
        for (const auto& line : c.lines) {
            at = r.out.find(line + "\n", at);
            // ASSERT, because adding to npos would wrap round and start the next search near the
            // beginning.
            ASSERT_NE(at, std::string::npos) << line << "\n" << r.out;
            at += line.size();
        }
        if (c.rc == 1) {
            EXPECT_EQ(r.out.find("box:"), std::string::npos) << "the script went on after its bad line";
        }
    }
    // The loop looks at exit codes and history only; the reasons go to the error output and are
    // checked here.
    EXPECT_NE(RunScript("qent_dlg\nregen\n", "--load '" + TestModule("ok") + "'").err.find("line 2: a dialog is open"),
              std::string::npos);
    EXPECT_NE(RunScript("qent_dlg\n!set 999 x\n", "--load '" + TestModule("ok") + "'").err.find(
                  "line 2: !set: the dialog has no control 999"),
              std::string::npos);
}

TEST(AcadhostProgram, EscapeCancelsAPromptAndWaitsAndAnswersAreNoBadLines) {
    // Neither a wait of 0, the lowest allowed, nor an answer that no box asks for stops the
    // script.
    ScriptRun r = RunScript("zoom\n!key Escape\n!wait 0\n!answer Yes\nregen\n");
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_NE(r.out.find("Specify corner of window or [Extents/Window]: *Cancel*\nCommand: regen\n"), std::string::npos)
        << r.out;
}

TEST(AcadhostProgram, HeadlessGivesModulesAFrameToDockInAndRunsTheirThreadTimersWhileTheScriptWaits) {
    const std::string config = AcadScratch() + "/headless-config";
    const std::string script = AcadScratch() + "/headless.scr";
    struct Case {
        std::string script;
        std::string line;  // in the history
        bool ticked;       // the timer ran and its profile value is in the host's settings file
    };
    const Case cases[] = {
        {"qent_bar\n", "bar docked\n", false},
        // Without a wait the timer is not due before the script ends.
        {"qent_tick\n", "Command: qent_tick\n", false},
        {"qent_tick\n!wait 200\n", "tick ran\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        // The settings folder is emptied before each case, so a value written by an earlier case
        // cannot be mistaken for this one's.
        std::filesystem::remove_all(config);
        std::ofstream(script) << c.script;
        std::string out;
        int rc = RunTool("env -u DISPLAY XDG_CONFIG_HOME='" + config + "' '" + AcadhostProgram() + "' --load '" +
                             TestModule("ok") + "' --script '" + script + "'",
                         out);
        EXPECT_EQ(rc, 0) << out;
        EXPECT_NE(out.find(c.line), std::string::npos) << out;
        // Compared as two truth values, so the line has to be there when a tick is due and missing
        // when it is not.
        EXPECT_EQ(out.find("tick ran") != std::string::npos, c.ticked) << out;
        // If no settings file was written, nothing is read and the text stays empty, which counts
        // as no value.
        std::ifstream f(config + "/Qentara/registry.txt");
        std::ostringstream settings;
        settings << f.rdbuf();
        // The settings file doubles each backslash of a key, so the literal needs four for one.
        EXPECT_EQ(settings.str().find("key \"Software\\\\acadhost\\\\Test\"\nvalue \"Ticks\" dword 1\n") != std::string::npos,
                  c.ticked)
            << settings.str();
    }
}

}  // namespace
