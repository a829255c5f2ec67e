// The real program on a display with a vectorised A0 sheet: a 400-dpi scan
// with 400 000 line entities in its side-car. Ten wheel steps and a pan with
// the right button, all real input, each end with the view painted again
// (the screen read back after each); the program keeps running and writes
// nothing to standard error.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>

#include "tests/app/apptest.h"
#include "tests/app/programrun.h"
#include "tests/app/xdotool.h"
#include "tests/platform/display/screenshot.h"
#include "vector/vdb.h"

namespace {

namespace fs = std::filesystem;

struct Area {
    int x, y, width, height;
};
constexpr Area kRibbon{0, 0, 700, 120};
constexpr Area kView{60, 140, 640, 560};

size_t Dark(const screenshot::Shot& s) {
    size_t n = 0;
    for (uint32_t p : s.px)
        if (((p >> 16) & 0xFF) < 64 && ((p >> 8) & 0xFF) < 64 && (p & 0xFF) < 64) ++n;
    return n;
}

// Pixels of the layer's blue: the vectors.
size_t Blue(const screenshot::Shot& s) {
    size_t n = 0;
    for (uint32_t p : s.px)
        if ((p & 0xFF) > 128 && ((p >> 16) & 0xFF) < 96 && ((p >> 8) & 0xFF) < 96) ++n;
    return n;
}

class VectorSheet : public programrun::ProgramOnDisplay {
protected:
    bool WaitForMainWindow() {
        bool shown = false;
        for (int i = 0; i < 600 && !shown; ++i) {
            screenshot::Shot s;
            shown = screenshot::Grab(kRibbon, &s) && s.px.size() - Dark(s) > 20000;
            if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return shown;
    }
    // The view once a shot of it stayed the same for half a second.
    screenshot::Shot Settled(int seconds) {
        screenshot::Shot last;
        screenshot::Grab(kView, &last);
        for (int i = 0; i < seconds * 2; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            screenshot::Shot now;
            screenshot::Grab(kView, &now);
            if (now.px == last.px) return now;
            last = now;
        }
        return last;
    }
    bool StillRuns() { return !WaitForEnd(0).has_value(); }
};

TEST_F(VectorSheet, TenWheelStepsAndARightButtonPanEachRepaintTheView) {
    constexpr int kW = 13244, kH = 18724, kUnit = 254000 / 400;
    const fs::path scan = env->Files() / "sheet.tif";
    apptest::WriteFramedScan(scan, kW, kH, 40);
    {
        // Short horizontal and vertical lines all over the sheet, as a
        // vectorisation leaves them.
        CQZVdb vdb;
        std::mt19937 rng(5);
        const int ww = kW * kUnit, wh = kH * kUnit;
        for (int i = 0; i < 400000; ++i) {
            const int x = int(rng() % unsigned(ww)), y = int(rng() % unsigned(wh));
            const int len = 2000 + int(rng() % 60000);
            const bool across = rng() & 1;
            vdb.AddLine(x, y, across ? std::min(ww, x + len) : x, across ? y : std::min(wh, y + len), FALSE, nullptr);
        }
        ASSERT_TRUE(vdb.Save(scan.string().c_str(), "", TRUE, FALSE));
    }
    ASSERT_TRUE(fs::exists(scan.string() + ".QZJ"));
    Start({scan.string()});
    ASSERT_TRUE(WaitForMainWindow()) << "no main window";
    screenshot::Shot shown = Settled(60);
    ASSERT_GT(Blue(shown), 1000u) << "the vectors are not shown";

    // The wheel at the middle of the view: each step zooms in and repaints.
    const int cx = kView.x + kView.width / 2, cy = kView.y + kView.height / 2;
    ASSERT_EQ(xdotest::Xdo({"mousemove", std::to_string(cx), std::to_string(cy)}), 0);
    for (int step = 0; step < 10; ++step) {
        ASSERT_EQ(xdotest::Xdo({"click", "4"}), 0);
        const screenshot::Shot now = Settled(30);
        ASSERT_TRUE(StillRuns()) << "after wheel step " << step << ": " << Stderr();
        EXPECT_NE(now.px, shown.px) << "wheel step " << step << " left the view as it was";
        EXPECT_GT(Blue(now), 100u) << "wheel step " << step << " shows no vectors";
        shown = now;
    }

    // A drag with the right button pans the drawing by the drag.
    std::vector<std::string> drag{"mousemove", std::to_string(cx), std::to_string(cy), "sleep", "0.2", "mousedown", "3"};
    for (int d = 10; d <= 150; d += 10)
        drag.insert(drag.end(), {"mousemove", std::to_string(cx - d), std::to_string(cy - d / 2), "sleep", "0.05"});
    drag.insert(drag.end(), {"mouseup", "3"});
    ASSERT_EQ(xdotest::Xdo(drag), 0);
    const screenshot::Shot panned = Settled(30);
    ASSERT_TRUE(StillRuns()) << Stderr();
    EXPECT_NE(panned.px, shown.px) << "the pan left the view as it was";
    EXPECT_GT(Blue(panned), 100u) << "the panned view shows no vectors";
    // What was at the middle is now up and to the left by the drag.
    size_t same = 0, compared = 0;
    for (int y = kView.y + 100; y < kView.y + kView.height - 100; y += 2)
        for (int x = kView.x + 200; x < kView.x + kView.width - 50; x += 2) {
            ++compared;
            same += shown.At(x, y) == panned.At(x - 150, y - 75);
        }
    EXPECT_GT(double(same) / double(compared), 0.9) << "the drawing did not move with the drag";
    EXPECT_EQ(Stderr(), "");
}

}  // namespace
