// Arcs as Bezier pieces, the line width of a colour and the layer colours.
#include "cadexchange/exportshapes.h"

#include <gtest/gtest.h>

#include <cmath>

#include "cadexchange/pentable.h"
#include "tests/cadexchange/exporttest.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// The point of a piece at parameter t.
void At(const BezierPiece& b, double t, double& x, double& y) {
    const double u = 1 - t;
    x = u * u * u * b[0].x + 3 * u * u * t * b[1].x + 3 * u * t * t * b[2].x + t * t * t * b[3].x;
    y = u * u * u * b[0].y + 3 * u * u * t * b[1].y + 3 * u * t * t * b[2].y + t * t * t * b[3].y;
}

TEST(SplitArc, PiecesFollowTheCircleAndNeverExceedHalfATurn) {
    const CPoint c(0, 0);
    const int r = 100000;
    struct Case {
        CPoint s, e;
        bool increasing;
        size_t pieces;
        double midAngle; // angle of the middle of the first piece
    } cases[] = {
            {{r, 0}, {0, -r}, true, 2, 270.0 / 4},  // 270 degrees growing: 2 x 135
            {{r, 0}, {-r, 0}, true, 1, 90},         // half circle: one piece
            {{r, 0}, {0, r}, true, 1, 45},          // quarter
            {{r, 0}, {0, r}, false, 2, -135.0 / 2}, // the same ends the other way round: 270
            {{0, r}, {0, -r}, false, 1, 0},         // half circle decreasing from 90 to -90
    };
    for (const Case& k : cases) {
        const auto pieces = SplitArcToBeziers(k.s, k.e, c, k.increasing);
        ASSERT_EQ(pieces.size(), k.pieces) << k.s.x << "," << k.s.y;
        EXPECT_EQ(pieces.front()[0], k.s);
        EXPECT_EQ(pieces.back()[3], k.e);
        for (size_t i = 1; i < pieces.size(); ++i) EXPECT_EQ(pieces[i][0], pieces[i - 1][3]);
        for (const BezierPiece& b : pieces)
            for (double t : {0.25, 0.5, 0.75}) {
                double x, y;
                At(b, t, x, y);
                // A cubic of half a turn strays up to 1.8 % of the radius.
                EXPECT_NEAR(std::hypot(x, y), r, r * 0.019) << t;
            }
        double x, y;
        At(pieces.front(), 0.5, x, y);
        const double want = k.midAngle * kPi / 180;
        EXPECT_NEAR(x, r * std::cos(want), r * 0.001);
        EXPECT_NEAR(y, r * std::sin(want), r * 0.001);
    }
}

TEST(SplitArc, PieceOf135DegreesHasTheStandardControlDistance) {
    const auto pieces = SplitArcToBeziers(CPoint(100000, 0), CPoint(0, -100000), CPoint(0, 0), true);
    ASSERT_EQ(pieces.size(), 2u);
    const double k = 4.0 / 3.0 * std::tan(0.75 * kPi / 4) * 100000;
    EXPECT_NEAR(std::hypot(pieces[0][1].x - 100000.0, pieces[0][1].y), k, 2);
    EXPECT_GT(pieces[0][1].y, 0); // growing angles start towards +y
}

TEST(PenWidthForColor, WidthOfThePenBeforeTheNearestPaletteEntry) {
    CPenTable pens(nullptr, "", 1.0);
    pens.m_nWidth[0] = 50;                                    // pen 1: red
    pens.m_nWidth[6] = 25;                                    // pen 7: black
    EXPECT_EQ(PenWidthForColor(RGB(255, 255, 255), pens), 0); // white is entry 0: no pen
    EXPECT_EQ(PenWidthForColor(RGB(250, 250, 250), pens), 0);
    EXPECT_EQ(PenWidthForColor(RGB(255, 0, 0), pens), 5000);
    EXPECT_EQ(PenWidthForColor(RGB(0, 0, 0), pens), 2500);
    EXPECT_EQ(PenWidthForColor(RGB(0, 0, 255), pens), 1800);
}

TEST(LayerColors, MinusOneTakesTheLayersColourAndUnknownLayersAreBlack) {
    exporttest::Layers layers{{0, "0", RGB(0, 0, 255)}, {7, "seven", RGB(1, 2, 3)}};
    CLayerColors colors;
    colors.Set(&layers.map);
    EXPECT_EQ(colors.Resolve(kLayerColor, 0), RGB(0, 0, 255));
    EXPECT_EQ(colors.Resolve(kLayerColor, 0x10007), RGB(1, 2, 3)); // low 16 bits
    EXPECT_EQ(colors.Resolve(kLayerColor, 9), RGB(0, 0, 0));
    EXPECT_EQ(colors.Resolve(RGB(9, 9, 9), 7), RGB(9, 9, 9));
    colors.Set(nullptr);
    EXPECT_EQ(colors.Resolve(kLayerColor, 0), RGB(0, 0, 0));
}

} // namespace
