// The frame timer: a thread timer of 50 ms run by the host's message loop,
// its phase cycling 0..7, idle while a command runs; and the editor reactor
// that keeps the command-active flag.
#include "tests/acadplugin/plugintest.h"

#include "acadplugin/frametimer.h"
#include "acadplugin/reactors.h"
#include "afxwin.h"

namespace {

// Runs the thread's messages over ms milliseconds of the timer clock.
void RunMessages(int ms) {
    for (int t = 0; t < ms; t += 10) {
        AfxAdvanceTimerClock(10);
        AfxPumpAll();
    }
}

TEST(FrameTimer, AdvancesItsPhaseEvery50MsThroughZeroToSevenAndRestsWhileACommandRuns) {
    ASSERT_TRUE(StartFrameTimer());
    const int start = FramePhase();
    struct Step {
        int ms;
        bool commandActive;
        int phaseAfter;  // relative to the start, mod 8
    };
    const Step steps[] = {
        {40, false, 0},    // not yet due
        {10, false, 1},
        {150, false, 4},
        {250, false, 9},   // past 7 it starts again at 0
        {500, true, 9},    // nothing while a command runs
        {50, false, 10},
    };
    for (const Step& s : steps) {
        SetCommandActive(s.commandActive);
        RunMessages(s.ms);
        EXPECT_EQ(FramePhase(), (start + s.phaseAfter) % 8) << s.ms << (s.commandActive ? " in a command" : "");
    }
    KillFrameTimer();
    EXPECT_EQ(FrameTimerId(), 0u);
    RunMessages(200);
    EXPECT_EQ(FramePhase(), (start + 10) % 8);
}

TEST(FrameTimer, TheEditorReactorSetsTheCommandFlagAtAStartAndClearsItAtEndCancelAndFailure) {
    HeadlessHost host;
    CCheckDef reactor;
    using Note = void (CCheckDef::*)(const char*);
    const std::pair<Note, const char*> ends[] = {{&CCheckDef::commandEnded, "end"},
                                                 {&CCheckDef::commandCancelled, "cancel"},
                                                 {&CCheckDef::commandFailed, "failure"}};
    for (const auto& [end, name] : ends) {
        SCOPED_TRACE(name);
        reactor.commandWillStart("ZOOM");
        EXPECT_TRUE(CommandActive());
        (reactor.*end)("ZOOM");
        EXPECT_FALSE(CommandActive());
    }
    // Through the host: a command typed sets it while it runs.
    bool during = false;
    ListedInputProbe probe([&] { during = CommandActive(); });
    host.session.SetInput(&probe);
    host.session.TypeLine("ZOOM");
    host.session.SetInput(nullptr);
    EXPECT_TRUE(during);
    EXPECT_FALSE(CommandActive());
}

}  // namespace
