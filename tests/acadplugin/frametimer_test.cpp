// The frame timer: a thread timer of 50 ms run by the host's message loop,
// its phase cycling 0..7, idle while a command runs; and the editor reactor
// that keeps the command-active flag.
#include "tests/acadplugin/plugintest.h"

#include "acadplugin/frametimer.h"
#include "acadplugin/reactors.h"
#include "afxwin.h"
#include "winapi.h"

namespace {

TEST(FrameTimer, IsAThreadTimerOf50MsThatTheMessageLoopRuns) {
    ASSERT_TRUE(StartFrameTimer());
    const DWORD due = AfxNextTimerDue();
    EXPECT_LE(due, 50u);
    EXPECT_GT(due, 30u);
    const int start = FramePhase();
    // The thread's loop for a while: at least one tick, at most one per 50 ms.
    const ULONGLONG begin = GetTickCount64();
    while (GetTickCount64() - begin < 180) {
        AfxPumpAll();
        Sleep(5);
    }
    const int ticks = (FramePhase() - start + 8) % 8;
    EXPECT_GE(ticks, 1);
    EXPECT_LE(ticks, 4);
    KillFrameTimer();
    EXPECT_EQ(FrameTimerId(), 0u);
    EXPECT_EQ(AfxNextTimerDue(), INFINITE);
}

TEST(FrameTimer, EachTickAdvancesThePhaseThroughZeroToSevenAndNoneWhileACommandRuns) {
    struct Step {
        bool commandActive;
        int ticks;
        int phaseAfter;  // relative to the start, mod 8
    };
    const Step steps[] = {{false, 1, 1}, {false, 6, 7}, {false, 1, 8}, {true, 5, 8}, {false, 3, 11}};
    const int start = FramePhase();
    for (const Step& s : steps) {
        SetCommandActive(s.commandActive);
        for (int i = 0; i < s.ticks; ++i) {
            FrameTimer(nullptr, WM_TIMER, 1, 0);
            EXPECT_GE(FramePhase(), 0);
            EXPECT_LE(FramePhase(), 7);
        }
        EXPECT_EQ(FramePhase(), (start + s.phaseAfter) % 8) << s.ticks << (s.commandActive ? " in a command" : "");
    }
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
