// The plotter state: scaling points, scaling, rotation, plot size; pens and
// line types.
#include <gtest/gtest.h>

#include "cadexchange/hpgl/hpgl_impl.h"
#include "tests/cadexchange/hpgl/hpgltest.h"

using morvalen::hpgl::Converter;
using namespace hpgltest;

namespace {

struct Direct {
    TempFolder folder;
    Converter c;
    Direct(const std::string& bytes, const int* widths = nullptr, COLORREF* colours = nullptr, bool keepWidths = false,
           bool keepColours = false)
        : c("plot", nullptr, const_cast<int*>(widths), colours, keepWidths, keepColours) {
        c.SetInput(std::vector<uint8_t>(bytes.begin(), bytes.end()));
        c.StartState();
        c.RunInstructions();
    }
    double PenMmX() const { return c.UserToPlotterX(double(c.PenX()), double(c.PenY())) / 40000; }
    double PenMmY() const { return c.UserToPlotterY(double(c.PenX()), double(c.PenY())) / 40000; }
};

}  // namespace

TEST(HpglState, UserScalingWithoutScalingPoints) {
    Direct d("SC0,100,0,100;PA100,100;");
    EXPECT_TRUE(d.c.Scaling());
    EXPECT_EQ(d.c.P1x(), 0);
    EXPECT_EQ(d.c.P1y(), 0);
    EXPECT_EQ(d.c.P2x(), 47560000);
    EXPECT_EQ(d.c.P2y(), 33640000);
    EXPECT_NEAR(d.PenMmX(), 1189, 0.01);
    EXPECT_NEAR(d.PenMmY(), 841, 0.01);
    // Scaling off again: the pen stays where it is on paper.
    Direct off("SC0,100,0,100;PA50,50;SC;");
    EXPECT_FALSE(off.c.Scaling());
    EXPECT_NEAR(off.PenMmX(), 594.5, 0.01);
    EXPECT_EQ(off.c.PenX(), 23780000);
}

TEST(HpglState, InvalidScalingChangesNothing) {
    for (const char* text : {"SC5,5,0,100;", "SC0,100,7,7;", "SC0,0.5,0,0.5,2;", "SC0,100,0;", "SC0,100,0,100,7;"}) {
        Direct d(std::string(text) + "PA100,100;");
        EXPECT_FALSE(d.c.Scaling()) << text;
        EXPECT_EQ(d.c.PenX(), 100000) << text;
    }
    // Type 2 takes its point factors from the xmax and ymax places.
    Direct t2("SC0,2,0,4,2;PA100,100;");
    EXPECT_TRUE(t2.c.Scaling());
    EXPECT_NEAR(t2.PenMmX(), 100 * 2 * 0.025, 0.01);
    EXPECT_NEAR(t2.PenMmY(), 100 * 4 * 0.025, 0.01);
}

TEST(HpglState, ScalingPoints) {
    Direct one("IP1000,1000;");
    EXPECT_EQ(one.c.P1x(), 1000000);
    EXPECT_EQ(one.c.P2x() - one.c.P1x(), 475600000);
    EXPECT_EQ(one.c.P2y() - one.c.P1y(), 336400000);
    Direct two("IP0,0,4000,2000;SC0,10,0,10;PA10,10;");
    EXPECT_NEAR(two.PenMmX(), 100, 0.01);
    EXPECT_NEAR(two.PenMmY(), 50, 0.01);
    // P1 and P2 in percent of the plot limits.
    Direct ir("IR10,20,60,70;");
    EXPECT_EQ(ir.c.P1x(), 47560000);
    EXPECT_EQ(ir.c.P1y(), 67280000);
    EXPECT_EQ(ir.c.P2x(), 285360000);
}

TEST(HpglState, RotationAndPlotSizeKeepThePenOnPaper) {
    Direct before("PA1000,2000;");
    Direct rotated("PA1000,2000;RO90;");
    EXPECT_NEAR(rotated.PenMmX(), before.PenMmX(), 0.001);
    EXPECT_NEAR(rotated.PenMmY(), before.PenMmY(), 0.001);
    // PS while rotated takes the pen out of the rotation and back in.
    Direct ps("RO90;PA1000,2000;PS475600,336400;");
    Direct nops("RO90;PA1000,2000;");
    EXPECT_NEAR(ps.PenMmX(), nops.PenMmX(), 0.001);
    EXPECT_NEAR(ps.PenMmY(), nops.PenMmY(), 0.001);
    // Rotated user axes: user X runs along the paper's Y.
    Direct axes("RO90;PA0,0;PD;PR100,0;");
    Direct origin("RO90;PA0,0;");
    EXPECT_NEAR(axes.PenMmX(), origin.PenMmX(), 0.001);
    EXPECT_NEAR(axes.PenMmY() - origin.PenMmY(), 2.5, 0.001);
    // A plot size of no length is no paper: nothing changes.
    Direct none("IP0,0,4000,4000;PS0;");
    EXPECT_EQ(none.c.P2x(), 4000000);
    // RO 45 is no rotation the plotter has.
    Direct bad("PA1000,2000;RO45;");
    EXPECT_NEAR(bad.PenMmX(), 25, 0.001);
}

TEST(HpglPens, Widths) {
    struct Case {
        const char* text;
        int pen, width;
    };
    const Case cases[] = {
        {"PW20;", 1, 23},         // above 10 mm: the default 232 um
        {"PW0.01;", 1, 6},        // below 64 um: 64 um
        {"PW0.5,3;", 3, 50},      {"PW0.5,3;", 1, 23},
        {"PW1,400;", 144, 100},   // pen numbers wrap around the 256 pens
        {"PW1,-3;", 0, 100},
        {"WU1;PW0.01;", 1, 145},  // relative: 0.01 % of the 14.5 m diagonal
        {"WU1;PW1;", 1, 1451},    // 1 % is above 10 mm: the relative default, 0.1 %
    };
    for (const Case& k : cases) {
        Direct d(k.text);
        EXPECT_EQ(d.c.Widths()[k.pen], k.width) << k.text << " pen " << k.pen;
    }
    int widths[256];
    for (int& w : widths) w = 40;
    Direct kept("PW0.5;WU1;PW2,7;", widths, nullptr, true, false);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(kept.c.Widths()[i], 40);
}

TEST(HpglPens, Colours) {
    struct Case {
        const char* text;
        int pen;
        COLORREF colour;
    };
    const Case cases[] = {
        {"PC1,255,0,0;", 1, RGB(255, 0, 0)},  {"PC1,255,0,0;PC1;", 1, RGB(0, 0, 0)},
        {"PC1,255,0;", 1, RGB(0, 0, 0)},      {"PC1,256,0,0;", 1, RGB(0, 0, 0)},
        {"PC2,0,0,255;PC;", 2, RGB(255, 0, 0)}, {"PC999,255,0,0;", 231, RGB(255, 0, 0)},
        {"PC3,12.7,300,-1;", 3, RGB(12, 44, 255)},
    };
    for (const Case& k : cases) {
        Direct d(k.text);
        EXPECT_EQ(d.c.Colours()[k.pen], k.colour) << k.text;
    }
    struct Sel {
        const char* text;
        int pen;
    };
    for (Sel s : {Sel{"SP3;", 3}, Sel{"SP;", 0}, Sel{"SP300;", 44}, Sel{"SP-5;", 0}, Sel{"SP2.9;", 2}}) {
        Direct d(s.text);
        EXPECT_EQ(d.c.CurrentPen(), s.pen) << s.text;
    }
}

TEST(HpglPens, ABlackTableKeptDrawsBlackWhateverPcSays) {
    TempFolder f;
    COLORREF black[256] = {};
    Options o;
    o.colours = black;
    o.keepColours = true;
    Result r = Convert(f, "IN;SP2;PC2,255,0,0;PD0,0,500,0;SP5;PD0,500;", o);
    ASSERT_EQ(r.pages.size(), 1u);
    auto pens = r.pages[0].Of(EMR_CREATEPEN);
    ASSERT_FALSE(pens.empty());
    for (const Record* p : pens) EXPECT_EQ(p->U(24), RGB(0, 0, 0));
    EXPECT_EQ(r.colours[2], RGB(0, 0, 0));
}

TEST(HpglPens, LineTypes) {
    // LT 2 twice: the pattern does not restart; LT 2,2 halves the pattern.
    TempFolder f;
    Result r = Convert(f, "IN;PD0,0,1000,0;LT2;PA2000,0;LT2;PA3000,0;LT2,2;PA4000,0;");
    ASSERT_EQ(r.pages.size(), 1u);
    auto pens = r.pages[0].Of(EMR_EXTCREATEPEN);
    ASSERT_EQ(pens.size(), 2u);
    // Entries: the style count at 48 and the first dash at 52.
    EXPECT_EQ(pens[0]->U(48), 2u);
    EXPECT_NEAR(pens[0]->I(52), 2 * pens[1]->I(52), 1);
    // The dash of LT 2 is half of 4 % of the diagonal (14516 mm).
    EXPECT_NEAR(pens[0]->I(52), 0.04 * 14516 / 2 / 25.4 * 600, 3);

    Direct ul("LT2;UL2,30,20;");
    ASSERT_EQ(ul.c.Dashes().size(), 2u);
    EXPECT_EQ(ul.c.Dashes()[0], ul.c.Dashes()[1]) << "UL acts only at the next LT 2";
    Direct ul2("UL2,30,20;LT2;");
    ASSERT_EQ(ul2.c.Dashes().size(), 2u);
    EXPECT_NEAR(ul2.c.Dashes()[0] * 20.0, ul2.c.Dashes()[1] * 30.0, 30);
    // Types and indexes the table does not have leave everything as it was.
    Direct lt99("LT3;LT99;");
    EXPECT_EQ(lt99.c.LineType(), 3000);
    Direct ul20("UL20,1,2;LT2;");
    EXPECT_EQ(ul20.c.Dashes()[0], ul20.c.Dashes()[1]);
    Direct solid("LT3;LT;");
    EXPECT_TRUE(solid.c.Dashes().empty());
}

TEST(HpglPens, LineTypeZeroDrawsNothingButMoves) {
    TempFolder f;
    Result r = Convert(f, "IN;LT0;PD0,0,1000,0;LT;PD1000,1000;");
    ASSERT_EQ(r.pages.size(), 1u);
    auto lines = r.pages[0].Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].x0, lines[0].x1) << "only the vertical line from where LT 0 moved the pen";
}
