// The join pass at intersections, through the whole centre-line trace: what
// becomes of crossings, junctions, spurs, close nodes, rings and loops.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

#include "tests/raster/cleantest.h"
#include "tests/vectorize/centreline/centretest.h"
#include "vectorize/trace.h"

namespace {

constexpr int kDpi = 300;
constexpr int kSize = 200;
constexpr int kU = 254000 / kDpi;

struct Box {
    double left, top, right, bottom;
};
Box BoxOf(const std::vector<PathPoint>& p) {
    Box b{1e9, 1e9, -1e9, -1e9};
    for (const PathPoint& q : p) {
        b.left = std::min(b.left, q.x);
        b.right = std::max(b.right, q.x);
        b.top = std::min(b.top, q.y);
        b.bottom = std::max(b.bottom, q.y);
    }
    return b;
}
bool Near(const PathPoint& p, double x, double y, double d) { return std::hypot(p.x - x, p.y - y) <= d; }
// How far the record's points lie off the chord between its ends, at most.
double OffChord(const std::vector<PathPoint>& p) {
    const double dx = p.back().x - p.front().x, dy = p.back().y - p.front().y, len = std::hypot(dx, dy);
    double worst = 0;
    for (const PathPoint& q : p)
        worst = std::max(worst, std::fabs((q.x - p.front().x) * dy - (q.y - p.front().y) * dx) / len);
    return worst;
}
std::string Describe(const std::vector<Record>& rec) {
    std::string out;
    for (const Record& r : rec) {
        const auto p = PathOf(r, kU, kSize);
        char line[160];
        std::snprintf(line, sizeof line, "type %d (k %d, bits %d) %zu steps %.0f,%.0f -> %.0f,%.0f\n", r.type,
                      r.HalfWidth(), r.type & 7, r.codes.size(), p.front().x, p.front().y, p.back().x, p.back().y);
        out += line;
    }
    return out;
}

struct Case {
    const char* name;
    std::function<void(CTRaster&)> draw;
    std::function<void(const std::vector<Record>&)> check;
    int minlink = 26;  // intersection distance, 1/50 mm
};

TEST(Nodes, JoinPassCases) {
    RegisterRasterTracer();
    const Case cases[] = {
        {"X: two through lines, no spurs",
         [](CTRaster& r) {
             StrokeLine(r, 20, 100, 180, 100, 3);
             StrokeLine(r, 100, 20, 100, 180, 3);
         },
         [](const std::vector<Record>& rec) {
             ASSERT_EQ(rec.size(), 2u);
             int across = 0, down = 0;
             for (const Record& r : rec) {
                 const Box b = BoxOf(PathOf(r, kU, kSize));
                 across += b.right - b.left >= 150 && b.bottom - b.top <= 4;
                 down += b.bottom - b.top >= 150 && b.right - b.left <= 4;
                 EXPECT_EQ(r.type & 1, 0);
             }
             EXPECT_EQ(across, 1);
             EXPECT_EQ(down, 1);
         }},
        {"T: one through line, the stem extended to it",
         [](CTRaster& r) {
             StrokeLine(r, 20, 60, 180, 60, 3);
             StrokeLine(r, 100, 60, 100, 180, 3);
         },
         [](const std::vector<Record>& rec) {
             ASSERT_EQ(rec.size(), 2u);
             const Record& bar = PathOf(rec[0], kU, kSize).size() > PathOf(rec[1], kU, kSize).size() ? rec[0] : rec[1];
             const Record& stem = &bar == &rec[0] ? rec[1] : rec[0];
             const Box b = BoxOf(PathOf(bar, kU, kSize));
             EXPECT_GE(b.right - b.left, 150);
             const auto s = PathOf(stem, kU, kSize);
             const PathPoint top = s.front().y < s.back().y ? s.front() : s.back();
             // The end at the node lies on the bar's centre-line.
             EXPECT_NEAR(top.x, 100.5, 2);
             EXPECT_NEAR(top.y, (b.top + b.bottom) / 2, 1.5);
             EXPECT_EQ(stem.type & 4, 4);
         }},
        // No two of the lines continue each other: each ends where their
        // own lines meet (the corner), not at the mean of the skeletons'
        // ends, which lies inside the corner.
        {"a frame's corner with a hatch line ending in it: all three end at the corner",
         [](CTRaster& r) {
             StrokeLine(r, 40.5, 20, 40.5, 163, 5);
             StrokeLine(r, 38, 160.5, 180, 160.5, 5);
             StrokeLine(r, 40.5, 160.5, 160.5, 40.5, 2);
         },
         [](const std::vector<Record>& rec) {
             ASSERT_EQ(rec.size(), 3u);
             for (const Record& c : rec) {
                 const auto p = PathOf(c, kU, kSize);
                 const PathPoint& end = std::hypot(p.front().x - 40.5, p.front().y - 160.5) <
                                                std::hypot(p.back().x - 40.5, p.back().y - 160.5)
                                        ? p.front()
                                        : p.back();
                 EXPECT_TRUE(Near(end, 40.5, 160.5, 1.5)) << end.x << ", " << end.y;
                 EXPECT_LE(OffChord(p), 1.5);
             }
         }},
        // Where lines meet, the skeletons bend towards each other before the
        // node; the line through the junction must keep its own direction.
        {"T of a thin bar and a thick stem: the bar stays straight",
         [](CTRaster& r) {
             StrokeLine(r, 20, 60, 180, 100, 1);
             StrokeLine(r, 100, 80, 115, 190, 7);
         },
         [](const std::vector<Record>& rec) {
             ASSERT_EQ(rec.size(), 2u);
             const auto a = PathOf(rec[0], kU, kSize), b = PathOf(rec[1], kU, kSize);
             const auto& bar = BoxOf(a).right - BoxOf(a).left > BoxOf(b).right - BoxOf(b).left ? a : b;
             EXPECT_GE(BoxOf(bar).right - BoxOf(bar).left, 150);
             EXPECT_LE(OffChord(bar), 1.5);
         },
         60},
        {"a thin line crossing a thick one at a slant: two straight through lines",
         [](CTRaster& r) {
             StrokeLine(r, 20, 40, 180, 150, 1);
             StrokeLine(r, 60, 190, 150, 10, 5);
         },
         [](const std::vector<Record>& rec) {
             ASSERT_EQ(rec.size(), 2u);
             for (const Record& c : rec) {
                 const auto p = PathOf(c, kU, kSize);
                 EXPECT_GE(std::hypot(p.back().x - p.front().x, p.back().y - p.front().y), 180);
                 EXPECT_LE(OffChord(p), 1.5);
             }
         },
         60},
        // Hatch lines 25 pixels apart ending on a bar: the bar's pieces
        // between the junctions are so short that both cut ends of a pair
        // can lie on one side of where a hatch line meets the bar.
        {"hatch lines close together end where their own lines meet the bar",
         [](CTRaster& r) {
             StrokeLine(r, 10, 60, 190, 60, 3);
             for (double x : {80.0, 105.0, 130.0, 155.0}) StrokeLine(r, x, 60, x - 70, 130, 2);
         },
         [](const std::vector<Record>& rec) {
             int hatch = 0;
             for (const Record& c : rec) {
                 const auto p = PathOf(c, kU, kSize);
                 const PathPoint top = p.front().y < p.back().y ? p.front() : p.back();
                 if (BoxOf(p).bottom - BoxOf(p).top < 50) continue;
                 ++hatch;
                 // On the drawn hatch line x + y = x0 + 60, at the bar's centre.
                 const double x0 = top.x + top.y - 60;
                 EXPECT_NEAR(std::fmod(x0 + 1000, 25.0), 5.0, 1.5) << top.x << "," << top.y;
                 EXPECT_NEAR(top.y, 60, 1.5) << top.x << "," << top.y;
                 EXPECT_LE(OffChord(p), 1.5);
             }
             EXPECT_EQ(hatch, 4);
         }},
        {"spur shorter than minpath disappears",
         [](CTRaster& r) {
             StrokeLine(r, 20, 60, 180, 60, 3);
             FillBox(r, 99, 61, 3, 5);
         },
         [](const std::vector<Record>& rec) {
             ASSERT_EQ(rec.size(), 1u);
             const Box b = BoxOf(PathOf(rec[0], kU, kSize));
             EXPECT_GE(b.right - b.left, 150);
             EXPECT_LE(b.bottom - b.top, 3);
         }},
        {"two close nodes become one, their link goes",
         [](CTRaster& r) {
             StrokeLine(r, 20, 100, 180, 100, 3);
             StrokeLine(r, 98, 20, 98, 100, 3);
             StrokeLine(r, 102, 100, 102, 180, 3);
         },
         [](const std::vector<Record>& rec) {
             ASSERT_EQ(rec.size(), 2u);
             for (const Record& r : rec) EXPECT_GE(r.codes.size(), 150u);
         }},
        {"a node left with two branches joins them at any angle",
         [](CTRaster& r) {
             StrokeLine(r, 100, 100, 180, 100, 3);
             StrokeLine(r, 100, 100, 100, 180, 3);
             StrokeLine(r, 100, 100, 98, 98, 3);
         },
         [](const std::vector<Record>& rec) {
             ASSERT_EQ(rec.size(), 1u);
             const auto p = PathOf(rec[0], kU, kSize);
             const Box b = BoxOf(p);
             EXPECT_GE(b.right - b.left, 70);
             EXPECT_GE(b.bottom - b.top, 70);
         }},
        // The dashes of a bore's centre lines touch and cross its ring: the
        // ring's pieces between the close nodes are short, and the lines
        // fitted to them cross outside the ring; the ring must stay on it.
        {"a bore with dashed centre lines across it: the ring keeps to the ring",
         [](CTRaster& r) {
             StrokeCircle(r, 100, 100, 40, 3);
             for (double c = -11; c < 65; c += 30)
                 for (double sign : {-1.0, 1.0}) {
                     if (c < 0 && sign < 0) continue;
                     const double from = c < 0 ? -11 : sign * c, to = c < 0 ? 11 : sign * std::min(c + 22, 65.0);
                     StrokeLine(r, 100 + from, 100, 100 + to, 100, 2);
                     StrokeLine(r, 100, 100 + from, 100, 100 + to, 2);
                 }
         },
         [](const std::vector<Record>& rec) {
             for (const Record& c : rec)
                 for (const PathPoint& p : PathOf(c, kU, kSize)) {
                     // Pixel centres, y down.
                     const double x = p.x + 0.5, y = p.y - 0.5;
                     const double ring = std::fabs(std::hypot(x - 100, y - 100) - 40);
                     const double dash = std::min(std::fabs(x - 100), std::fabs(y - 100));
                     EXPECT_LE(std::min(ring, dash), 2.0) << x << ", " << y;
                 }
         }},
        {"ring without nodes: one closed record",
         [](CTRaster& r) { StrokeCircle(r, 100, 100, 50, 3); },
         [](const std::vector<Record>& rec) {
             ASSERT_EQ(rec.size(), 1u);
             EXPECT_EQ(rec[0].type & 7, 1);
             const auto p = PathOf(rec[0], kU, kSize);
             EXPECT_TRUE(Near(p.front(), p.back().x, p.back().y, 0));
         }},
        {"loop through a node is closed there",
         [](CTRaster& r) {
             // Large enough that the ring's two ends at the node point
             // within the angle divergence of each other.
             StrokeCircle(r, 100, 100, 70, 3);
             StrokeLine(r, 170, 100, 196, 100, 3);
         },
         [](const std::vector<Record>& rec) {
             ASSERT_EQ(rec.size(), 2u);
             int closed = 0;
             for (const Record& r : rec) {
                 const auto p = PathOf(r, kU, kSize);
                 if (r.type & 1) {
                     ++closed;
                     EXPECT_TRUE(Near(p.front(), p.back().x, p.back().y, 0));
                     EXPECT_GE(r.codes.size(), 500u);
                 }
             }
             EXPECT_EQ(closed, 1);
         }},
        {"a ring through nodes fused into one is closed, back to its start",
         [](CTRaster& r) { StrokeCircle(r, 100, 100, 75, 3); },
         [](const std::vector<Record>& rec) {
             ASSERT_EQ(rec.size(), 1u);
             EXPECT_EQ(rec[0].type & 1, 1);
             const auto p = PathOf(rec[0], kU, kSize);
             EXPECT_TRUE(Near(p.front(), p.back().x, p.back().y, 0));
             EXPECT_GE(rec[0].codes.size(), 550u);
         },
         // 14 px: the small nodes along the ring's staircase fuse.
         60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTRaster r(kDpi, 0, kSize, kSize);
        c.draw(r);
        CVSettings set = MorvalenSet(kDpi);
        set.minlink = c.minlink;
        const auto rec = Centrelines(TraceThrough(r, set));
        SCOPED_TRACE(Describe(rec));
        c.check(rec);
    }
}

TEST(Nodes, LongMeasurementsPairTheBranchesThatContinueEachOther) {
    RegisterRasterTracer();
    // compdist 2 cm: h = 236 px, so the squared sums of perpendicular
    // directions (about 2 h^2) are far beyond 16 bits.
    CTRaster r(kDpi, 0, 700, 700);
    StrokeLine(r, 20, 350, 680, 350, 3);
    StrokeLine(r, 350, 20, 350, 680, 3);
    CVSettings set = MorvalenSet(kDpi);
    set.compdist = 200;
    const auto rec = Centrelines(TraceThrough(r, set));
    ASSERT_EQ(rec.size(), 2u) << Describe(rec);
    int across = 0, down = 0;
    for (const Record& c : rec) {
        const Box b = BoxOf(PathOf(c, kU, 700));
        across += b.right - b.left >= 600 && b.bottom - b.top <= 4;
        down += b.bottom - b.top >= 600 && b.right - b.left <= 4;
    }
    EXPECT_EQ(across, 1) << Describe(rec);
    EXPECT_EQ(down, 1) << Describe(rec);
}

TEST(Nodes, AnglesOutsideZeroToNinetyDegreesActAsTheNearestEnd) {
    RegisterRasterTracer();
    // A "Y" of three lines 120 degrees apart: with a divergence of 0 no two
    // continue each other, with 90 two of them do.
    auto trace = [](int angdiff) {
        CTRaster r(kDpi, 0, kSize, kSize);
        for (double a : {90.0, 210.0, 330.0}) {
            const double rad = a * 3.14159265358979323846 / 180;
            StrokeLine(r, 100, 100, 100 + 90 * std::cos(rad), 100 + 90 * std::sin(rad), 3);
        }
        CVSettings set = MorvalenSet(kDpi);
        set.angdiff = angdiff;
        bool traced = false;
        const auto rec = Centrelines(TraceThrough(r, set, nullptr, &traced));
        EXPECT_TRUE(traced) << angdiff;
        return Describe(rec);
    };
    const std::string none = trace(0), all = trace(90);
    EXPECT_NE(none, all);
    EXPECT_EQ(trace(-45), none);  // tan = -1: the limit's divisor is 0
    EXPECT_EQ(trace(-200), none);
    EXPECT_EQ(trace(135), all);
    EXPECT_EQ(trace(1000), all);
}

}  // namespace
