// Compiled shape files: the three kinds, the shape commands, and the limits.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/cadkit/ctb.h"
#include "platform/cadkit/shx.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Compiled fonts and a plot style table are built in memory, parsed, and compared with values
// worked out by hand. Put16 appends the low 16 bits of a value, low byte first, and ShapesFile
// uses it to lay out a whole font around the shape commands of a case. The parsed font turns
// commands into strokes, which Ends reduces to whole thousandths so that lists of them compare
// exactly. Damaged input is mostly made by cutting or overwriting a good file, and parse must then
// return an empty result.
void Put16(Bytes& b, unsigned v) {
    b.push_back(uint8_t(v & 255));
    b.push_back(uint8_t(v >> 8));
}

// A shapes 1.0 file: shape 0 (the font information) and the given shapes.
Bytes ShapesFile(const std::vector<std::pair<unsigned, Bytes>>& shapes, int above = 10) {
    std::string sig = "AutoCAD-86 shapes 1.0\r\n\x1a";
    Bytes b(sig.begin(), sig.end());
    std::vector<std::pair<unsigned, Bytes>> all;
    // The name "T" with its ending zero comes first, then the height above the baseline, by which
    // every stroke length is divided: with 10, a length of 4 becomes 0.4.
    Bytes info = {'T', 0, uint8_t(above), 2, 0, 0};
    all.emplace_back(0, info);
    for (const auto& [code, spec] : shapes) {
        // Each definition starts with a name and its ending zero, so the parser has to step over
        // "s" before the first command.
        Bytes def = {'s', 0};
        def.insert(def.end(), spec.begin(), spec.end());
        all.emplace_back(code, def);
    }
    Put16(b, 0);
    Put16(b, 255);
    // The count includes shape 0, so a file with one given shape says 2 here.
    Put16(b, unsigned(all.size()));
    // Index entries hold only a code and a length, no offset. The definitions must therefore
    // follow in the same order as the index, or each shape would get another's bytes.
    for (const auto& [code, def] : all) {
        Put16(b, code);
        Put16(b, unsigned(def.size()));
    }
    for (const auto& s : all) b.insert(b.end(), s.second.begin(), s.second.end());
    return b;
}

// The end points of the strokes, rounded to 1/1000 of a unit.
std::vector<std::pair<long, long>> Ends(const std::vector<std::vector<OdGePoint3d>>& strokes) {
    std::vector<std::pair<long, long>> out;
    // A stroke must hold at least one point, since its front and back are read unchecked.
    for (const auto& s : strokes) {
        out.emplace_back(std::lround(s.front().x * 1000), std::lround(s.front().y * 1000));
        out.emplace_back(std::lround(s.back().x * 1000), std::lround(s.back().y * 1000));
    }
    return out;
}

TEST(CadkitShx, ShapeCommands) {
    struct Case {
        const char* what;
        // The high half of a vector byte is the length, the low half the direction: 0x40 goes 4
        // along x, 0x44 goes 4 up, ending at (4, 4) / 10, which is (400, 400). The octant arc has
        // radius 2 and runs four octants from octant 0, so its centre lies at (-2, 0) and it ends
        // at (-4, 0).
        Bytes spec;
        std::vector<std::pair<long, long>> ends;  // in units of 1/1000 of the height 10
        // The advance is the x where the pen ends, so it can be negative, as after the half
        // circle, or 0 once a pop has brought the pen back.
        long advance;
    } cases[] = {
        {"vector codes: length and direction", {0x40, 0x44, 0}, {{0, 0}, {400, 400}}, 400},
        {"pen up then down", {0x20, 2, 0x20, 1, 0x24, 0}, {{0, 0}, {200, 0}, {400, 0}, {400, 200}}, 400},
        {"x-y displacement", {8, 5, (unsigned char)-3, 0}, {{0, 0}, {500, -300}}, 500},
        {"multiple displacements", {9, 1, 0, 0, 1, 0, 0, 0}, {{0, 0}, {100, 100}}, 100},
        {"scale", {4, 2, 0x10, 3, 2, 0x10, 0}, {{0, 0}, {300, 0}}, 300},
        {"push and pop", {5, 0x30, 6, 0x34, 0}, {{0, 0}, {300, 0}, {0, 0}, {0, 300}}, 0},
        {"octant arc, a half circle", {10, 2, 0x04, 0}, {{0, 0}, {-400, 0}}, -400},
        {"bulge arc", {12, 4, 0, 127, 0}, {{0, 0}, {400, 0}}, 400},
        {"vertical-only command skipped", {14, 0x40, 0x10, 0}, {{0, 0}, {100, 0}}, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes spec = c.spec;
        // Both files are temporaries with equal contents and are gone after this statement, so the
        // checks below need a font that keeps no pointer into the bytes.
        auto font = OdShxFont::parse(ShapesFile({{65, spec}}).data(), ShapesFile({{65, spec}}).size());
        ASSERT_TRUE(font);
        EXPECT_EQ(font->kind(), OdShxFont::Kind::Shapes);
        EXPECT_EQ(font->above(), 10);
        std::vector<std::vector<OdGePoint3d>> strokes;
        double adv = font->strokeShape(65, strokes);
        // Connected draws form one stroke: compare its two ends.
        std::vector<std::pair<long, long>> ends;
        for (const auto& s : strokes) {
            ends.emplace_back(std::lround(s.front().x * 1000), std::lround(s.front().y * 1000));
            ends.emplace_back(std::lround(s.back().x * 1000), std::lround(s.back().y * 1000));
        }
        EXPECT_EQ(ends, c.ends);
        EXPECT_EQ(std::lround(adv * 1000), c.advance);
    }
}

TEST(CadkitShx, SubshapesAndLimits) {
    // Shape 66 draws 65 twice; 67 calls itself; 68 pushes 40 times; 69 pops an empty stack.
    Bytes s65 = {0x10, 0};
    Bytes s66 = {7, 65, 7, 65, 0};
    Bytes s67 = {0x10, 7, 67, 0};
    // The pushes come before the only vector, so a shape stopped at the limit leaves no stroke at
    // all.
    Bytes s68(40, 5);
    s68.push_back(0x10);
    s68.push_back(0);
    Bytes s69 = {0x10, 6, 0x10, 0};
    Bytes file = ShapesFile({{65, s65}, {66, s66}, {67, s67}, {68, s68}, {69, s69}});
    auto font = OdShxFont::parse(file.data(), file.size());
    ASSERT_TRUE(font);
    std::vector<std::vector<OdGePoint3d>> st;
    // The second call goes on from where the first left the pen: 0.1 + 0.1.
    EXPECT_DOUBLE_EQ(font->strokeShape(66, st), 0.2);
    st.clear();
    double adv = font->strokeShape(67, st);  // 9 levels: the outer one and 8 nested
    EXPECT_NEAR(adv, 0.9, 1e-9);
    st.clear();
    font->strokeShape(68, st);  // the 17th push stops the shape
    EXPECT_TRUE(st.empty());
    st.clear();
    font->strokeShape(69, st);  // the stroke before the bad pop stays
    EXPECT_EQ(Ends(st), (std::vector<std::pair<long, long>>{{0, 0}, {100, 0}}));
    // Text: missing characters advance by half a unit.
    st.clear();
    // A is code 65 and advances 0.1; z is not in the file.
    EXPECT_NEAR(font->strokeText("AzA", st), 0.1 + 0.5 + 0.1, 1e-9);
}

TEST(CadkitShx, DamagedFilesAreRefusedOrBounded) {
    // This file has 48 bytes: 24 of signature, 6 of counts, 8 of index and 10 of definitions. The
    // cut at 30 leaves the counts without an index; the cut at 46 leaves the last definition two
    // bytes short.
    Bytes good = ShapesFile({{65, {0x10, 0}}});
    struct Case {
        const char* what;
        Bytes bytes;
        bool parses;
    } cases[] = {
        {"not a shape file", Bytes{'x', 'y'}, false},
        {"cut in the index", Bytes(good.begin(), good.begin() + 30), false},
        {"cut in the shapes", Bytes(good.begin(), good.end() - 2), false},
        {"unifont with 2^31 shapes", [] {
             std::string sig = "AutoCAD-86 unifont 1.0\r\n\x1a";
             Bytes b(sig.begin(), sig.end());
             Put16(b, 0);
             // This is the high half of a 32-bit count, giving 0x80000000. The count has to be
             // held against the bytes that follow before memory is reserved for it.
             Put16(b, 0x8000);
             Put16(b, 4);
             Bytes info = {'u', 0, 9, 3};
             b.insert(b.end(), info.begin(), info.end());
             return b;
         }(), false},
        {"bigfont index past the end", [] {
             std::string sig = "AutoCAD-86 bigfont 1.0\r\n\x1a";
             Bytes b(sig.begin(), sig.end());
             Put16(b, 0);
             // The 65535 entries of 8 bytes would need 524280 bytes, and none follow.
             Put16(b, 0xFFFF);
             Put16(b, 0);
             return b;
         }(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(bool(OdShxFont::parse(c.bytes.data(), c.bytes.size())), c.parses);
    }
}

TEST(CadkitShx, UnifontWrittenAndReadBack) {
    // With a height of 4, the first shape moves 1 to the right with the pen up and then draws 4
    // upwards, so its stroke runs from (250, 0) to (250, 1000).
    std::vector<std::pair<uint32_t, std::vector<unsigned char>>> shapes = {{0x41, {2, 8, 1, 0, 1, 0x44, 0}},
                                                                            {0x20AC, {0x30, 0}}};
    Bytes bytes = odWriteUnifont("Test", 4, 1, shapes);
    auto font = OdShxFont::parse(bytes.data(), bytes.size());
    ASSERT_TRUE(font);
    EXPECT_EQ(font->kind(), OdShxFont::Kind::Unifont);
    EXPECT_EQ(font->name(), "Test");
    EXPECT_EQ(font->above(), 4);
    EXPECT_EQ(font->shapeCount(), 2u);
    std::vector<std::vector<OdGePoint3d>> st;
    // The text is UTF-8: these three bytes are the one character 0x20AC, whose vector of 3 gives 3
    // / 4.
    EXPECT_DOUBLE_EQ(font->strokeText("\xE2\x82\xAC", st), 0.75);
    st.clear();
    font->strokeShape(0x41, st);
    EXPECT_EQ(Ends(st), (std::vector<std::pair<long, long>>{{250, 0}, {250, 1000}}));
}

TEST(CadkitShx, BigFontShapesByTheirDoubleByteCodes) {
    std::string sig = "AutoCAD-86 bigfont 1.0\r\n\x1a";
    Bytes b(sig.begin(), sig.end());
    Put16(b, 0);
    Put16(b, 2);  // entries
    Put16(b, 1);  // ranges
    Put16(b, 0x81);
    Put16(b, 0xFE);
    Bytes info = {'B', 0, 9, 3, 0}, shape = {0, 0x94, 0};
    // Offsets count from the start of the file, and two index entries of 8 bytes are still to
    // come. This must be taken before entry makes b grow.
    size_t off = b.size() + 16;
    auto entry = [&](unsigned code, size_t len, size_t at) {
        Put16(b, code);
        Put16(b, unsigned(len));
        Put16(b, unsigned(at & 0xFFFF));
        Put16(b, unsigned(at >> 16));
    };
    entry(0, info.size(), off);
    entry(0x8140, shape.size(), off + info.size());
    b.insert(b.end(), info.begin(), info.end());
    b.insert(b.end(), shape.begin(), shape.end());
    auto font = OdShxFont::parse(b.data(), b.size());
    ASSERT_TRUE(font);
    EXPECT_EQ(font->kind(), OdShxFont::Kind::Bigfont);
    EXPECT_EQ(font->name(), "B");
    EXPECT_EQ(font->above(), 9);
    std::vector<std::vector<OdGePoint3d>> st;
    font->strokeShape(0x8140, st);
    EXPECT_EQ(Ends(st), (std::vector<std::pair<long, long>>{{0, 0}, {0, 1000}}));
}

TEST(CadkitCtb, TablesReadBackAndDamagedOnesAreRefused) {
    std::string text =
        "description=\"pens\"\nplot_style{\n 0{\n  color=-1023475712\n  lineweight=2\n }\n 6{\n  lineweight=9\n }\n}\n"
        "custom_lineweight_table{\n 0=0.0\n 1=0.05\n 2=0.35\n}\n";
    auto packed = OdPsPlotStyleTable::pack(text);
    auto t = OdPsPlotStyleTable::parse(packed.data(), packed.size());
    ASSERT_TRUE(t);
    EXPECT_EQ(t->description(), "pens");
    // Pens count from 1 and styles from 0: pen 1 takes style 0, whose lineweight 2 names the entry
    // 0.35.
    EXPECT_DOUBLE_EQ(t->lineWeight(1), 0.35);
    EXPECT_DOUBLE_EQ(t->lineWeight(7), -1);   // index 9 outside the table
    EXPECT_DOUBLE_EQ(t->lineWeight(2), -1);   // not given
    EXPECT_DOUBLE_EQ(t->lineWeight(0), -1);
    EXPECT_DOUBLE_EQ(t->lineWeight(256), -1);
    COLORREF c = 0;
    EXPECT_TRUE(t->colour(1, c));  // 0xC2FF0000: red
    // The file keeps red in the high byte of the three, a COLORREF in the lowest, so the value
    // must be rearranged and not just masked.
    EXPECT_EQ(c, RGB(255, 0, 0));
    EXPECT_FALSE(t->colour(2, c));
    // Cut, wrong signature, garbage stream.
    std::vector<std::vector<unsigned char>> bad = {
        std::vector<unsigned char>(packed.begin(), packed.begin() + 70),
        std::vector<unsigned char>(packed.begin(), packed.begin() + 40),
        [&] {
            auto b = packed;
            b[0] = 'X';
            return b;
        }(),
        [&] {
            auto b = packed;
            // The first 60 bytes stay as packed, so the refusal has to come from the stream behind
            // them.
            for (size_t i = 60; i < b.size(); ++i) b[i] = 0x55;
            return b;
        }(),
    };
    for (const auto& b : bad) EXPECT_FALSE(OdPsPlotStyleTable::parse(b.data(), b.size()));
}

}  // namespace
