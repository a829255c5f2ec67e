// The fixture of the sample's display tests: the toolkit starts before the
// first test of the program and stops after the last one (display_test.cpp
// registers the stop).
#pragma once

#include <gtest/gtest.h>

#include "platform/display/display.h"

class DisplayTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Started() = MorvalenDisplayStart(0, nullptr); }
    void SetUp() override { ASSERT_TRUE(Started()) << "no display: run under xvfb-run"; }
    static bool& Started() {
        static bool started = false;
        return started;
    }
};
