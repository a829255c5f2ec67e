// The command line: names, paper space, posted text, cancelling, Enter,
// acedCommand and the variables; document locks around write opens.
#include "tests/platform/acadhost/acadhosttest.h"

#include "platform/acadhost/acraster.h"

namespace {

// Drives a session's command line as a user and a loaded module would, and reads the results from
// its history. The fixture gives the session a scripted input, an empty document and the test
// module whose QENT_ commands print short lines. Typed lines run at once, while posted text waits
// in the session until the running command ends or RunPosted is called. Answers to a command's own
// prompts must therefore be queued in the input before the line that starts it. The later tests
// use the document, lock and reactor calls directly.
class Commands : public ::testing::Test {
protected:
    void SetUp() override {
        // Called for its side effect: the first call makes the scratch folder and points
        // XDG_CONFIG_HOME into it, so settings stay out of the user's own.
        AcadScratch();
        s.SetInput(&input);
        s.OpenDocument("");
        // A fatal failure here skips the test body, so no test runs without the module's commands.
        ASSERT_TRUE(s.LoadModule(TestModule("ok"), true));
    }
    CAcadSession s;
    ListedInput input;
};

TEST_F(Commands, RunByGlobalOrLocalNameInAnyCaseAndEnterRepeatsTheLast) {
    for (const char* typed : {"_QENT_HELLO", "qhello", "_qent_hello", "QENT_HELLO"}) {
        SCOPED_TRACE(typed);
        s.TypeLine(typed);
        EXPECT_EQ(s.History().back(), "hello ran");
    }
    s.TypeLine("_QHELLO");  // the local name is no global name
    EXPECT_EQ(s.History().back(), "Unknown command \"_QHELLO\".");
    s.TypeLine("qhello");
    s.TypeLine("");
    // Four runs from the loop, one from "qhello" and one from the empty line make six. The refused
    // name adds none.
    EXPECT_EQ(HistoryMatching(s, "hello ran").size(), 6u);
}

TEST_F(Commands, FlaggedNotForPaperSpaceAreRefusedAtTilemodeZeroAndRedrawAfterwards) {
    s.TypeLine("QENT_PAPER");
    EXPECT_EQ(s.History().back(), "paper ran");
    EXPECT_EQ(s.RedrawCount(), 1);
    resbuf rb;
    rb.restype = RTSHORT;
    // TILEMODE 0 is paper space. The first run of the command worked because a new document starts
    // in model space.
    rb.resval.rint = 0;
    ASSERT_EQ(acedSetVar("tilemode", &rb), RTNORM);
    s.TypeLine("QENT_PAPER");
    EXPECT_EQ(s.History().back(), "Command not allowed in paper space.");
    // The count stays at 1, which shows the command's body was not entered and not merely that a
    // message followed it.
    EXPECT_EQ(HistoryMatching(s, "paper ran").size(), 1u);
    s.TypeLine("QENT_HELLO");  // a command without the flag still runs
    EXPECT_EQ(s.History().back(), "hello ran");
}

TEST_F(Commands, PostedTextRunsAfterTheRunningCommandAndCancelCmdCancelsIt) {
    s.TypeLine("QENT_POST");
    // A copy of the history, so both iterators belong to one vector and can be compared for order.
    auto h = s.History();
    auto post = std::find(h.begin(), h.end(), "post ran");
    auto hello = std::find(h.begin(), h.end(), "hello ran");
    ASSERT_NE(post, h.end());
    ASSERT_NE(hello, h.end());
    EXPECT_LT(post, hello);
    EXPECT_EQ(std::count(h.begin(), h.end(), "Command: qent_hello"), 1);

    // A command waiting at its prompt hears CANCELCMD posted meanwhile
    // (as a toolbar click posts it), then the command posted after it runs.
    bool posted = false;
    input.onPrompt = [&](const std::string&) {
        // The hook runs at each prompt; the flag keeps it from posting the pair again at a later
        // one.
        if (posted) return;
        posted = true;
        acedPostCommand("CANCELCMD");
        // The trailing space ends the name as Enter would, so the command starts without a further
        // key.
        acedPostCommand("QENT_HELLO ");
    };
    input.lines.push_back({AcadInput::Idle, {}});  // the click, as the display's loop reports it
    input.Type("this input is never read");
    s.TypeLine("QENT_ASK");
    h = s.History();
    EXPECT_NE(std::find(h.begin(), h.end(), "ask got " + std::to_string(RTCAN)), h.end());
    EXPECT_EQ(h.back(), "hello ran");
}

TEST_F(Commands, TabAndBackspaceOnTheEmptyLineDoNothing) {
    acedPostCommand("\t");
    acedPostCommand("\b");
    s.RunPosted();
    size_t before = s.History().size();
    // The backspace takes away the x, the o completes qent_hello and the return runs it.
    acedPostCommand("qent_hellx\bo\r");
    s.RunPosted();
    // One line for the echoed command and one for what it prints; the earlier tab and backspace
    // must not have left characters that spoil the name.
    EXPECT_EQ(s.History().size(), before + 2);
    EXPECT_EQ(s.History().back(), "hello ran");
}

TEST_F(Commands, AcedCommandZoomsAWindowAtOnceAndVariablesReadBack) {
    s.SetScreenSize(800, 400);
    double p1[3] = {0, 0, 0}, p2[3] = {100, 20, 0};
    // Arguments come in pairs of type code and value, and RTNONE ends the list.
    ASSERT_EQ(acedCommand(RTSTR, "_zoom", RTSTR, "w", RTPOINT, p1, RTPOINT, p2, RTNONE), RTNORM);
    resbuf rb;
    ASSERT_EQ(acedGetVar("viewctr", &rb), RTNORM);
    EXPECT_EQ(rb.restype, RT3DPOINT);
    EXPECT_DOUBLE_EQ(rb.resval.rpoint[0], 50);
    EXPECT_DOUBLE_EQ(rb.resval.rpoint[1], 10);
    ASSERT_EQ(acedGetVar("VIEWSIZE", &rb), RTNORM);
    EXPECT_DOUBLE_EQ(rb.resval.rreal, 50);  // the width governs: 100 units over 800 pixels, 400 high
    ASSERT_EQ(acedGetVar("screensize", &rb), RTNORM);
    EXPECT_EQ(rb.resval.rpoint[0], 800);
    EXPECT_EQ(acedCommand(RTSTR, "regen", RTNONE), RTNORM);
    EXPECT_EQ(acedCommand(RTSTR, "nosuch", RTNONE), RTERROR);
    rb.restype = RTSHORT;
    for (const char* v : {"luprec", "lunits", "cmdecho"}) {
        rb.resval.rint = 1;
        EXPECT_EQ(acedSetVar(v, &rb), RTNORM) << v;
    }
    // LUPREC goes up to 8, so 9 is refused and the 1 set in the loop stays; the prompt checked at
    // the end still offers <1>.
    rb.resval.rint = 9;
    EXPECT_EQ(acedSetVar("luprec", &rb), RTERROR);
    EXPECT_EQ(acedSetVar("screensize", &rb), RTERROR);
    EXPECT_EQ(acedGetVar("nosuch", &rb), RTERROR);
    // A variable's name asks for its value.
    input.Type("3");
    s.TypeLine("luprec");
    ASSERT_EQ(acedGetVar("luprec", &rb), RTNORM);
    EXPECT_EQ(rb.resval.rint, 3);
    EXPECT_EQ(s.History()[s.History().size() - 1], "Enter new value for LUPREC <1>: 3");
}

TEST_F(Commands, AWriteOpenOutsideACommandNeedsTheLockAndASecondWriteOpenFails) {
    AcDbDatabase* db = acdbCurDwg();
    auto* img = new AcDbRasterImage();
    AcDbObjectId id;
    ASSERT_EQ(db->appendAcDbEntity(img, id), Acad::eOk);
    // Appending leaves the entity open. It is closed first so that the next open is judged by the
    // missing lock alone.
    img->close();
    AcDbObject* obj = nullptr;
    EXPECT_EQ(acdbOpenAcDbObject(obj, id, AcDb::kForWrite), Acad::eLockViolation);
    EXPECT_EQ(acdbOpenAcDbObject(obj, id, AcDb::kForRead), Acad::eOk);
    obj->close();
    AcApDocument* doc = acDocManager->curDocument();
    ASSERT_EQ(acDocManager->lockDocument(doc), Acad::eOk);
    ASSERT_EQ(acdbOpenAcDbObject(obj, id, AcDb::kForWrite), Acad::eOk);
    // A second pointer, so that the failed opens cannot disturb obj, which still has to be closed.
    AcDbObject* second = nullptr;
    EXPECT_EQ(acdbOpenAcDbObject(second, id, AcDb::kForWrite), Acad::eWasOpenedForWrite);
    EXPECT_EQ(acdbOpenAcDbObject(second, id, AcDb::kForRead), Acad::eWasOpenedForWrite);
    obj->close();
    EXPECT_EQ(acDocManager->unlockDocument(doc), Acad::eOk);
    // Locks are counted: the one lock is already given back, so another unlock has nothing to
    // release.
    EXPECT_EQ(acDocManager->unlockDocument(doc), Acad::eNotApplicable);
    EXPECT_EQ(acdbOpenAcDbObject(obj, id, AcDb::kForWrite), Acad::eLockViolation);
    // Erased objects open only when asked for.
    acDocManager->lockDocument(doc);
    acdbOpenAcDbObject(obj, id, AcDb::kForWrite);
    EXPECT_EQ(obj->erase(), Acad::eOk);
    obj->close();
    EXPECT_EQ(acdbOpenAcDbObject(obj, id, AcDb::kForRead), Acad::eWasErased);
    EXPECT_EQ(acdbOpenAcDbObject(obj, id, AcDb::kForRead, true), Acad::eOk);
    obj->close();
    acDocManager->unlockDocument(doc);
    ads_name name;
    EXPECT_EQ(acdbGetAdsName(name, id), Acad::eOk);
    AcDbObjectId back;
    EXPECT_EQ(acdbGetObjectId(back, name), Acad::eOk);
    EXPECT_EQ(back, id);
    // Spoils the second half of the name, which must be noticed instead of leading to some other
    // object.
    name[1] = 1000;
    EXPECT_EQ(acdbGetObjectId(back, name), Acad::eInvalidInput);
}

TEST_F(Commands, TheEditorsReactorsHearCommandsSavesAndDatabasesGoing) {
    struct Log : AcEditorReactor2 {
        std::vector<std::string> heard;
        void commandWillStart(const char* c) override { heard.push_back(std::string("start ") + c); }
        void commandEnded(const char* c) override { heard.push_back(std::string("end ") + c); }
        void commandCancelled(const char* c) override { heard.push_back(std::string("cancel ") + c); }
        void saveComplete(AcDbDatabase*, const char* path) override {
            // Keeps the file name only, since the scratch folder is named differently on each run.
            heard.push_back("saved " + std::filesystem::path(path).filename().string());
        }
        void databaseToBeDestroyed(AcDbDatabase*) override { heard.push_back("destroyed"); }
    } log;
    auto* editor = AcEditor::cast(acrxSysRegistry()->at("AcEditor"));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(AcEdCommandStack::cast(acrxSysRegistry()->at("ACAD_REGISTERED_COMMANDS")), acedRegCmds);
    EXPECT_EQ(AcRxDynamicLinker::cast(acrxSysRegistry()->at("DynamicLinker")), acrxDynamicLinker);
    EXPECT_EQ(acrxSysRegistry()->at("nosuch"), nullptr);
    editor->addReactor(&log);
    editor->addReactor(&log);  // once only
    s.TypeLine("qhello");
    input.Escape();
    s.TypeLine("QENT_ASK");
    // SAVEAS asks for its file through the input, so the path is queued before the command is
    // typed.
    input.Type(AcadScratch() + "/reactors.dxf");
    s.TypeLine("SAVEAS");
    s.CloseDocument(s.CurrentDocument());
    // log is local to this test while the session belongs to the fixture and lives longer, so the
    // reactor must be taken off before it goes. Doing it here also keeps the next document out of
    // the log.
    editor->removeReactor(&log);
    s.OpenDocument("");
    EXPECT_EQ(log.heard, (std::vector<std::string>{"start QENT_HELLO", "end QENT_HELLO", "start QENT_ASK",
                                                   "cancel QENT_ASK", "start SAVEAS", "saved reactors.dxf",
                                                   "end SAVEAS", "destroyed"}));
}

}  // namespace
