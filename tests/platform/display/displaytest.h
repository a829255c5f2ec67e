// The fixture of the sample's display tests: the toolkit starts before the
// first test of the program and stops after the last one (display_test.cpp
// registers the stop).
#pragma once

#include <gtest/gtest.h>

#include "platform/display/display.h"
#include "tests/platform/display/xinput.h"

class DisplayTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Started() = MorvalenDisplayStart(0, nullptr); }
    void SetUp() override { ASSERT_TRUE(Started()) << "no display: run under xvfb-run"; }
    static bool& Started() {
        static bool started = false;
        return started;
    }
};

// A real drag: button 1 pressed at (fromX, fromY), moved to (toX, toY) in
// steps the toolkit follows (the loop runs stepMs after each), released.
inline void DragOnScreen(int fromX, int fromY, int toX, int toY, int steps = 6, DWORD stepMs = 60) {
    Display* x = xinput::Connection();
    if (!x) return;
    XTestFakeMotionEvent(x, -1, fromX, fromY, CurrentTime);
    XSync(x, False);
    MorvalenDisplayPump(100);
    XTestFakeButtonEvent(x, 1, True, CurrentTime);
    XSync(x, False);
    MorvalenDisplayPump(100);
    for (int i = 1; i <= steps; ++i) {
        XTestFakeMotionEvent(x, -1, fromX + (toX - fromX) * i / steps, fromY + (toY - fromY) * i / steps, CurrentTime);
        XSync(x, False);
        MorvalenDisplayPump(stepMs);
    }
    XTestFakeButtonEvent(x, 1, False, CurrentTime);
    XSync(x, False);
    MorvalenDisplayPump(300);
}
