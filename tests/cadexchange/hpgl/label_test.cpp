// Labels: where the text stands for each origin, runs and line breaks, the
// terminator, sizes and directions, character-cell moves.
#include <gtest/gtest.h>

#include "cadexchange/hpgl/hpgl_impl.h"
#include "tests/cadexchange/hpgl/hpgltest.h"

using morvalen::hpgl::Converter;
using namespace hpgltest;

namespace {

struct Text {
    int x, y;       // reference point: the text's left-top corner
    int w, h;       // size of its cell
    uint32_t chars;
};

std::vector<Text> Texts(const Page& p) {
    std::vector<Text> out;
    for (const Record* r : p.Of(EMR_EXTTEXTOUTW))
        out.push_back({r->I(36), r->I(40), std::abs(r->I(16) - r->I(8)), std::abs(r->I(20) - r->I(12)), r->U(44)});
    return out;
}

// A label between a zero-length line at the pen's start and a line down from
// where the label left the pen.
struct Labelled {
    Result r;
    Page::Seg start{}, after{};
    std::vector<Text> texts;
};

Labelled Label(const TempFolder& f, const std::string& setup, const std::string& label) {
    Labelled l;
    l.r = Convert(f, "IN;" + setup + "PU2000,2000;PD2000,2000;PU;LB" + label + "PD;PR0,-400;");
    if (l.r.pages.size() != 1) return l;
    auto lines = l.r.pages[0].Lines();
    if (lines.size() < 2) return l;
    l.start = lines.front();
    l.after = lines.back();
    l.texts = Texts(l.r.pages[0]);
    return l;
}

}  // namespace

TEST(HpglLabel, OriginsPlaceTheTextAroundThePen) {
    TempFolder f;
    struct Case {
        const char* lo;
        double dx, dy;  // the text's left-top corner from the pen, in cell widths and heights
    };
    const Case cases[] = {
        {"", 0, -1}, {"LO1;", 0, -1}, {"LO3;", 0, 0}, {"LO5;", -0.5, -0.5}, {"LO9;", -1, 0}, {"LO7;", -1, -1},
        {"LO14;", -0.5, -1}, {"LO42;", 0, 0},
    };
    for (const Case& k : cases) {
        Labelled l = Label(f, k.lo, "ABC\x03");
        ASSERT_EQ(l.texts.size(), 1u) << k.lo;
        const Text& t = l.texts[0];
        EXPECT_EQ(t.chars, 3u);
        EXPECT_NEAR(t.x, l.start.x0 + k.dx * t.w, 2) << k.lo;
        EXPECT_NEAR(t.y, l.start.y0 + k.dy * t.h, 2) << k.lo;
        // The pen ends the text's width to the right, on the same line.
        EXPECT_NEAR(l.after.x0, l.start.x0 + t.w, 2) << k.lo;
        EXPECT_EQ(l.after.y0, l.start.y0) << k.lo;
    }
}

TEST(HpglLabel, TheTextStandsOnThePenWhenPlayed) {
    TempFolder f;
    Labelled l = Label(f, "SI0.5,0.8;", "HHH\x03");
    ASSERT_EQ(l.texts.size(), 1u);
    Picture pic = Play(l.r.pages[0].bits, 600);
    int top = pic.height, bottom = -1, left = pic.width;
    for (int y = 0; y < pic.height; ++y)
        for (int x = 0; x < pic.width; ++x)
            if (pic.At(x, y) && x > l.start.x0 + 6 && x < l.after.x0 - 6) {
                top = std::min(top, y), bottom = std::max(bottom, y);
                left = std::min(left, x);
            }
    ASSERT_GE(bottom, 0);
    EXPECT_LE(bottom, l.start.y0 + 3) << "no ink below the pen";
    EXPECT_GT(bottom, l.start.y0 - l.texts[0].h / 2) << "the letters stand near the pen";
    EXPECT_LT(top, bottom);
}

TEST(HpglLabel, RunsAndLineBreaks) {
    TempFolder f;
    std::string many(300, 'x');
    many.push_back(3);
    Labelled longer = Label(f, "", many);
    ASSERT_EQ(longer.texts.size(), 2u);
    EXPECT_EQ(longer.texts[0].chars, 255u);
    EXPECT_EQ(longer.texts[1].chars, 45u);
    EXPECT_NEAR(longer.texts[1].x, longer.texts[0].x + longer.texts[0].w, 2);
    EXPECT_EQ(longer.texts[1].y, longer.texts[0].y);

    Labelled crlf = Label(f, "", "AB\r\nCD\x03");
    ASSERT_EQ(crlf.texts.size(), 2u);
    EXPECT_EQ(crlf.texts[1].x, crlf.texts[0].x) << "CR LF: back to where the run began";
    EXPECT_NEAR(crlf.texts[1].y, crlf.texts[0].y + crlf.texts[0].h, 2) << "one line lower";
    Labelled lf = Label(f, "", "AB\nCD\x03");
    ASSERT_EQ(lf.texts.size(), 2u);
    EXPECT_NEAR(lf.texts[1].x, lf.texts[0].x + lf.texts[0].w, 2) << "LF alone: on from the end of the run";
    EXPECT_NEAR(lf.texts[1].y, lf.texts[0].y + lf.texts[0].h, 2);
    Labelled cr = Label(f, "", "AB\rCD\x03");
    ASSERT_EQ(cr.texts.size(), 2u);
    EXPECT_EQ(cr.texts[1].x, cr.texts[0].x) << "CR alone: the same place";
    EXPECT_EQ(cr.texts[1].y, cr.texts[0].y);
    Labelled shift = Label(f, "", "A\x0e" "B\x0f\x03");
    ASSERT_EQ(shift.texts.size(), 1u);
    EXPECT_EQ(shift.texts[0].chars, 2u) << "SO and SI are dropped";
}

TEST(HpglLabel, Terminators) {
    TempFolder f;
    Labelled hash = Label(f, "DT#;", "AB#");
    ASSERT_EQ(hash.texts.size(), 1u);
    EXPECT_EQ(hash.texts[0].chars, 2u);
    Labelled back = Label(f, "DT#;DT;", "A#B\x03");
    ASSERT_EQ(back.texts.size(), 1u);
    EXPECT_EQ(back.texts[0].chars, 3u);
    // Without a terminator the label runs to the end of the data and is drawn.
    Result open = Convert(f, "IN;LBno end");
    ASSERT_EQ(open.pages.size(), 1u);
    EXPECT_EQ(Texts(open.pages[0]).at(0).chars, 6u);
}

TEST(HpglLabel, FontsSizesAndDirections) {
    TempFolder f;
    struct Case {
        const char* setup;
        int height, width, escapement;
    };
    // Em height 1.4 x the character height; widths and heights in device units.
    const Case cases[] = {
        {"", -115, -49, 0},
        {"SI0.2,0.3;", -99, -47, 0},
        {"DI0,1;", -115, -49, 900},
        {"DI-1,0;", -115, -49, 1800},
        {"RO90;DI0,1;", -115, -49, 1800},
        {"RO90;", -115, -49, 900},
        {"SR;", -static_cast<int>(1.4 * 841 * 0.015 / 25.4 * 600), -static_cast<int>(1189 * 0.0075 / 25.4 * 600), 0},
    };
    for (const Case& k : cases) {
        Result r = Convert(f, std::string("IN;") + k.setup + "PU5000,5000;LBA\x03;");
        ASSERT_EQ(r.pages.size(), 1u) << k.setup;
        auto fonts = r.pages[0].Of(EMR_EXTCREATEFONTINDIRECTW);
        ASSERT_EQ(fonts.size(), 2u) << k.setup;
        for (const Record* font : fonts) {
            EXPECT_EQ(font->I(12), k.height) << k.setup;
            EXPECT_EQ(font->I(16), k.width) << k.setup;
            EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(font->data.data() + 40), 5), u"Arial");
        }
        EXPECT_EQ(fonts[0]->I(20), 0) << "the measuring font is flat";
        EXPECT_EQ(fonts[1]->I(20), k.escapement) << k.setup;
    }
}

TEST(HpglLabel, UpwardTextRunsUpThePage) {
    TempFolder f;
    Labelled up = Label(f, "DI0,1;", "ABCDEFGH\x03");
    ASSERT_EQ(up.texts.size(), 1u);
    // The pen ends above where it started, by the text's length.
    EXPECT_NEAR(up.after.x0, up.start.x0, 2);
    EXPECT_LT(up.after.y0, up.start.y0 - 100);
}

TEST(HpglLabel, CharacterPlotMovesByCells) {
    TempFolder folder;
    Converter c("plot", nullptr, nullptr, nullptr, false, false);
    std::string bytes = "CP3,1;";
    c.SetInput(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    c.StartState();
    c.RunInstructions();
    // Three 2.095 mm cells (49 device units each) along, two 3.5 mm heights up.
    EXPECT_NEAR(c.DevicePoint().x, 3 * 49 * 25.4 / 600, 1e-6);
    EXPECT_NEAR(c.DevicePoint().y, 165 * 25.4 / 600, 1e-6);
}

TEST(HpglLabel, TextRunningOffTheRecordedRangeIsClippedAndThePageFitsItsUnits) {
    // A 10 MB label without a terminator runs off the range, and so do the
    // coordinates of a huge scaling: each page's extent stays positive in every
    // unit of its header and in the documents' 254000 a inch.
    TempFolder f;
    std::string endless = "IN;LB";
    endless.append(10'000'000, 'W');
    const std::string cases[] = {endless, "IN;SC0,0.001,0,0.001;PD999999,999999;LBfar\x03;PU-999999,0;PD0,0;"};
    for (const std::string& bytes : cases) {
        SCOPED_TRACE(bytes.substr(0, 40));
        Result r = Convert(f, bytes);
        ASSERT_EQ(r.pages.size(), 1u);
        const ENHMETAHEADER& h = r.pages[0].Header();
        const int64_t w = h.rclBounds.right - h.rclBounds.left;
        EXPECT_GT(w, 1000000);
        EXPECT_LT(w, (int64_t{1} << 22) + 1000) << "the range and a pen's width";
        EXPECT_EQ(h.szlDevice.cx, w);
        EXPECT_GT(h.rclFrame.right, 0);
        EXPECT_GT(h.szlMicrometers.cx, 0);
        EXPECT_LT(w * 254000 / 600, int64_t{INT32_MAX});
        for (const Text& t : Texts(r.pages[0])) EXPECT_LE(t.x, w);
    }
}
