// Segmentation of generated pages by the three scanners.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tests/glyphkit/glyphtest.h"
#include "tests/glyphkit/pagefixture.h"
#include "glyphkit/scan/scan.h"

using namespace pagefixture;

namespace {

constexpr int kCell = 4;       // font pixel: characters are 20 x 28 pixels
constexpr int kSpacing = 4;    // between letters
constexpr int kWordSpace = 20; // between words
constexpr int kMaxHeight = 60;
constexpr int kMinHeight = 10;

bool ByTop(const RowBoxes& a, const RowBoxes& b) { return a.box.top < b.box.top; }

// Expects the found row to match the drawn one: same words, same characters, boxes within 1 pixel.
void ExpectRow(const RowBoxes& found, const RowBoxes& drawn) {
    EXPECT_TRUE(Near(found.box, drawn.box)) << Str(found.box) << " vs " << Str(drawn.box);
    ASSERT_EQ(found.words.size(), drawn.words.size()) << "row " << Str(drawn.box);
    for (size_t w = 0; w < drawn.words.size(); ++w) {
        EXPECT_TRUE(Near(found.words[w].box, drawn.words[w].box)) << Str(found.words[w].box) << " vs "
                                                                   << Str(drawn.words[w].box);
        ASSERT_EQ(found.words[w].characters.size(), drawn.words[w].characters.size());
        for (size_t c = 0; c < drawn.words[w].characters.size(); ++c)
            EXPECT_TRUE(Near(found.words[w].characters[c], drawn.words[w].characters[c]))
                << Str(found.words[w].characters[c]) << " vs " << Str(drawn.words[w].characters[c]);
    }
}

// Two text blocks and a tall vertical line.
struct TwoBlocks {
    Page page{640, 420};
    std::vector<RowBoxes> block1, block2;

    TwoBlocks() {
        const char* lines1[] = {"AHE 0235 KX", "EXA 88 HK3", "K0 AE2 5X"};
        const char* lines2[] = {"HEX 3A0", "25K 8EA"};
        for (int i = 0; i < 3; ++i) block1.push_back(page.Text(lines1[i], 20, 20 + 44 * i, kCell, kSpacing, kWordSpace));
        for (int i = 0; i < 2; ++i) block2.push_back(page.Text(lines2[i], 40, 250 + 44 * i, kCell, kSpacing, kWordSpace));
        page.Fill(600, 10, 603, 400);  // a line 390 pixels tall
    }
    static RECT AreaOf(const std::vector<RowBoxes>& rows) {
        RECT box = rows[0].box;
        for (const auto& r : rows) box = Union(box, r.box);
        return box;
    }
};

TEST(BaselineScanner, TwoTextBlocksGiveTheirAreasRowsWordsAndCharacters) {
    glyphtest::TestHost host;
    TwoBlocks f;
    auto page = Segment(f.page, 0, kMaxHeight, kMinHeight, 0);
    ASSERT_NE(page, nullptr);
    auto areas = Boxes(*page);
    ASSERT_EQ(areas.size(), 2u);  // the tall line is no area of its own and in none of the two
    // Areas come top first.
    EXPECT_TRUE(Near(areas[0].box, TwoBlocks::AreaOf(f.block1))) << Str(areas[0].box);
    EXPECT_TRUE(Near(areas[1].box, TwoBlocks::AreaOf(f.block2))) << Str(areas[1].box);
    for (auto& a : areas) std::sort(a.rows.begin(), a.rows.end(), ByTop);
    ASSERT_EQ(areas[0].rows.size(), 3u);
    ASSERT_EQ(areas[1].rows.size(), 2u);
    for (size_t i = 0; i < 3; ++i) ExpectRow(areas[0].rows[i], f.block1[i]);
    for (size_t i = 0; i < 2; ++i) ExpectRow(areas[1].rows[i], f.block2[i]);
    EXPECT_LT(areas[0].box.right, 600);
}

TEST(BaselineScanner, ResultIsTheSameForEveryScanOfOneImage) {
    glyphtest::TestHost host;
    TwoBlocks f;
    PageFile file(f.page);
    CString path = file.Path();
    CScan scan(&path, 0);
    std::unique_ptr<CSegmentedPage> a(scan.Scan(kMaxHeight, kMinHeight, 0, nullptr, nullptr));
    std::unique_ptr<CSegmentedPage> b(scan.Scan(kMaxHeight, kMinHeight, 0, nullptr, nullptr));
    ASSERT_TRUE(a && b);
    auto ba = Boxes(*a), bb = Boxes(*b);
    ASSERT_EQ(ba.size(), bb.size());
    for (size_t i = 0; i < ba.size(); ++i) EXPECT_TRUE(Near(ba[i].box, bb[i].box, 0));
}

TEST(BaselineScanner, ALoneLetterIsDroppedUnlessSingleCharactersAreKept) {
    glyphtest::TestHost host;
    Page page(200, 120);
    const RECT letter = page.Glyph('A', 80, 40, kCell);
    auto dropped = Segment(page, 0, kMaxHeight, kMinHeight, 0);
    ASSERT_NE(dropped, nullptr);
    EXPECT_EQ(dropped->GetCountTextArea(), 0);

    auto kept = Segment(page, 0, kMaxHeight, kMinHeight, 1);
    ASSERT_NE(kept, nullptr);
    auto areas = Boxes(*kept);
    ASSERT_EQ(areas.size(), 1u);
    ASSERT_EQ(areas[0].rows.size(), 1u);
    ASSERT_EQ(areas[0].rows[0].words.size(), 1u);
    ASSERT_EQ(areas[0].rows[0].words[0].characters.size(), 1u);
    EXPECT_TRUE(Near(areas[0].rows[0].words[0].characters[0], letter, 0));
}

TEST(BaselineScanner, TheDotOfAnIJoinsItsStem) {
    glyphtest::TestHost host;
    Page page(300, 120);
    const RowBoxes drawn = page.Text("HiH", 40, 40, kCell, kSpacing, kWordSpace);
    auto result = Segment(page, 0, kMaxHeight, kMinHeight, 0);
    ASSERT_NE(result, nullptr);
    auto areas = Boxes(*result);
    ASSERT_EQ(areas.size(), 1u);
    ASSERT_EQ(areas[0].rows.size(), 1u);
    ExpectRow(areas[0].rows[0], drawn);
    // The i's box runs from the top of its dot to the foot of its stem.
    const RECT i = areas[0].rows[0].words[0].characters[1];
    EXPECT_EQ(i.top, 40);
    EXPECT_EQ(i.bottom, 40 + 7 * kCell - 1);
}

TEST(BaselineScanner, WordsFartherApartThanTheMeanGapAllowsStaySeparate) {
    glyphtest::TestHost host;
    // Five and two letters with gaps of 5 pixels and one wider gap between
    // them (wordSpace + 1 pixels). Gap 22: mean gap 7, 22 > 1.8 x 7, two words.
    // Gap 7: mean gap 5, 7 < 1.8 x 5, one word.
    struct Case {
        int wordSpace;
        size_t words;
    };
    for (const Case c : {Case{21, 2}, Case{6, 1}}) {
        Page page(400, 120);
        RowBoxes drawn = page.Text("AHEK0 23", 20, 40, kCell, kSpacing, c.wordSpace);
        if (c.words == 1) {
            drawn.words[0].box = drawn.box;
            drawn.words[0].characters.insert(drawn.words[0].characters.end(), drawn.words[1].characters.begin(),
                                             drawn.words[1].characters.end());
            drawn.words.pop_back();
        }
        auto result = Segment(page, 0, kMaxHeight, kMinHeight, 0);
        ASSERT_NE(result, nullptr);
        auto areas = Boxes(*result);
        ASSERT_EQ(areas.size(), 1u);
        ASSERT_EQ(areas[0].rows.size(), 1u);
        EXPECT_EQ(areas[0].rows[0].words.size(), c.words) << "word space " << c.wordSpace;
        ExpectRow(areas[0].rows[0], drawn);
    }
}

TEST(BaselineScanner, ShortWordsStaySeparateWhenTheirGapsAreMostOfTheRow) {
    glyphtest::TestHost host;
    // "A HE K 0": three word gaps of 21 and one letter gap of 5 make a mean
    // gap of 17, which would join every word; a gap of half the letters'
    // height (28) or more still parts them. A gap of 13 stays inside a word.
    struct Case {
        int wordSpace;
        size_t words;
    };
    for (const Case c : {Case{20, 4}, Case{12, 1}}) {
        Page page(400, 120);
        RowBoxes drawn = page.Text("A HE K 0", 20, 40, kCell, kSpacing, c.wordSpace);
        if (c.words == 1) {
            for (size_t w = 1; w < drawn.words.size(); ++w)
                drawn.words[0].characters.insert(drawn.words[0].characters.end(), drawn.words[w].characters.begin(),
                                                 drawn.words[w].characters.end());
            drawn.words.resize(1);
            drawn.words[0].box = drawn.box;
        }
        auto result = Segment(page, 0, kMaxHeight, kMinHeight, 1);
        ASSERT_NE(result, nullptr);
        auto areas = Boxes(*result);
        ASSERT_EQ(areas.size(), 1u);
        ASSERT_EQ(areas[0].rows.size(), 1u);
        EXPECT_EQ(areas[0].rows[0].words.size(), c.words) << "word space " << c.wordSpace;
        ExpectRow(areas[0].rows[0], drawn);
    }
}

TEST(BaselineScanner, AGapUnderAThirdOfTheLetterHeightStaysInsideTheWord) {
    glyphtest::TestHost host;
    // Letters 1 pixel apart and one gap of 7 (a quarter of their height 27):
    // the mean gap 2 alone would part the word there.
    Page page(400, 120);
    RowBoxes drawn = page.Text("AHE", 20, 40, kCell, 1, kWordSpace);
    const RowBoxes tail = page.Text("K0", drawn.box.right + 7, 40, kCell, 1, kWordSpace);
    drawn.words[0].characters.insert(drawn.words[0].characters.end(), tail.words[0].characters.begin(),
                                     tail.words[0].characters.end());
    drawn.box = Union(drawn.box, tail.box);
    drawn.words[0].box = drawn.box;
    auto result = Segment(page, 0, kMaxHeight, kMinHeight, 0);
    ASSERT_NE(result, nullptr);
    auto areas = Boxes(*result);
    ASSERT_EQ(areas.size(), 1u);
    ASSERT_EQ(areas[0].rows.size(), 1u);
    ExpectRow(areas[0].rows[0], drawn);
}

TEST(BaselineScanner, MarksBesideARowAndNarrowMarksInTheirCellsBelongToItsWords) {
    glyphtest::TestHost host;
    // Letters 20 x 28 at y = 40 (baseline row 67), marks drawn as boxes
    // (left, top, right, bottom exclusive), the smallest text height 16.
    // Expected: the characters of each word of the one row, left to right.
    struct Piece {
        const char* text;
        int x;
    };
    struct Mark {
        int l, t, r, b;
    };
    struct Case {
        const char* what;
        std::vector<Piece> text;
        std::vector<Mark> marks;
        std::vector<size_t> words;
    };
    const Case cases[] = {
        {"an equals sign between blanks, lower than the smallest text", {{"AH", 20}, {"K0", 120}},
         {{84, 48, 100, 52}, {84, 56, 100, 60}}, {2, 1, 2}},
        {"an equals sign a whole blank (35, above the letters' height) from its neighbours",
         {{"AH", 20}, {"K0", 148}}, {{98, 48, 114, 52}, {98, 56, 114, 60}}, {2, 1, 2}},
        {"a degree sign just after the last letter", {{"AH", 20}}, {{66, 40, 73, 47}}, {3}},
        {"a dot in the middle of its cell (gaps 15 and 16)", {{"A", 20}, {"H", 73}}, {{54, 64, 58, 68}}, {3}},
        {"a dot after a word's last letter and a blank", {{"A", 20}, {"H", 66}}, {{42, 64, 46, 68}}, {2, 1}},
        {"a speck beside the row", {{"AH", 20}}, {{70, 50, 71, 51}}, {2}},
        {"an equals sign far from any text", {{"AH", 20}}, {{200, 48, 216, 52}, {200, 56, 216, 60}}, {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Page page(400, 120);
        for (const Piece& p : c.text) page.Text(p.text, p.x, 40, kCell, kSpacing, kWordSpace);
        for (const Mark& m : c.marks) page.Fill(m.l, m.t, m.r, m.b);
        auto result = Segment(page, 0, kMaxHeight, 16, 1);
        ASSERT_NE(result, nullptr);
        size_t rows = 0;
        std::vector<size_t> words;
        for (const auto& a : Boxes(*result))
            for (const auto& r : a.rows) {
                ++rows;
                for (const auto& w : r.words) words.push_back(w.characters.size());
            }
        EXPECT_EQ(rows, 1u);
        EXPECT_EQ(words, c.words);
    }
}

TEST(BaselineScanner, TouchingLettersAreCutWhereOnlyTheirTouchHasInk) {
    glyphtest::TestHost host;
    // Two frames 20 x 28 (strokes 4) joined by a bridge one pixel high at
    // the baseline make one component 42 wide: it is cut at the bridge. A
    // frame 44 wide has the top and bottom strokes in every column and stays
    // whole; so does the pair when the bridge is four pixels high.
    auto frame = [](Page& page, int x, int w) {
        page.Fill(x, 40, x + w, 44);
        page.Fill(x, 64, x + w, 68);
        page.Fill(x, 40, x + 4, 68);
        page.Fill(x + w - 4, 40, x + w, 68);
    };
    struct Case {
        const char* what;
        int bridge;  // height of the bridge; 0: one wide frame
        size_t characters;
    };
    for (const Case c : {Case{"a bridge of one pixel", 1, 2}, Case{"a bridge of four pixels", 4, 1},
                         Case{"one wide frame", 0, 1}}) {
        SCOPED_TRACE(c.what);
        Page page(200, 120);
        if (c.bridge) {
            frame(page, 20, 20);
            frame(page, 42, 20);
            page.Fill(40, 68 - c.bridge, 42, 68);
        } else {
            frame(page, 20, 44);
        }
        auto result = Segment(page, 0, kMaxHeight, kMinHeight, 1);
        ASSERT_NE(result, nullptr);
        auto areas = Boxes(*result);
        ASSERT_EQ(areas.size(), 1u);
        ASSERT_EQ(areas[0].rows.size(), 1u);
        ASSERT_EQ(areas[0].rows[0].words.size(), 1u);
        const auto& chars = areas[0].rows[0].words[0].characters;
        ASSERT_EQ(chars.size(), c.characters);
        if (c.characters == 2) {
            EXPECT_TRUE(Near(chars[0], RECT{20, 40, 40, 67})) << Str(chars[0]);
            EXPECT_TRUE(Near(chars[1], RECT{41, 40, 61, 67})) << Str(chars[1]);
        }
    }
}

TEST(BaselineScanner, LinesOfTheWrongSizeAreNotText) {
    glyphtest::TestHost host;
    Page page(400, 200);
    page.Fill(20, 20, 380, 21);   // one pixel high: a word lower than minHeight
    page.Fill(200, 40, 203, 190); // taller than maxHeight
    auto result = Segment(page, 0, 100, kMinHeight, 1);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->GetCountTextArea(), 0);
}

// --- progress and cancellation ---------------------------------------------------------

struct Recorder {
    std::vector<int> calls;
    int stopAt = -1;  // index of the call that returns 0
    static int Callback(void* user, int percent) {
        auto* r = static_cast<Recorder*>(user);
        r->calls.push_back(percent);
        return static_cast<int>(r->calls.size()) - 1 == r->stopAt ? 0 : 1;
    }
};

TEST(BaselineScanner, ProgressOfAnEmptyPage) {
    glyphtest::TestHost host;
    struct Case {
        int height;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {100, {4, 8, 12, 16, 20, 24, 28, 32, 36, 40, 45, 55}},
        {7, {4, 8, 12, 16, 20, 24, 28, 45, 55}},  // fewer than 10 rows: a call every row
        {1, {4, 45, 55}},
    };
    for (const Case& c : cases) {
        Recorder rec;
        auto result = Segment(Page(50, c.height), 0, kMaxHeight, kMinHeight, 0, &Recorder::Callback, &rec);
        ASSERT_NE(result, nullptr) << c.height;
        EXPECT_EQ(result->GetCountTextArea(), 0);
        EXPECT_EQ(rec.calls, c.expected) << "height " << c.height;
    }
}

TEST(BaselineScanner, ProgressWithTextGoesOnPastTheGrouping) {
    glyphtest::TestHost host;
    TwoBlocks f;
    Recorder rec;
    auto result = Segment(f.page, 0, kMaxHeight, kMinHeight, 0, &Recorder::Callback, &rec);
    ASSERT_NE(result, nullptr);
    ASSERT_GE(rec.calls.size(), 13u);
    EXPECT_EQ(rec.calls[9], 40);  // 420 rows: a call every 42 rows while labelling
    EXPECT_EQ(rec.calls[10], 45);
    EXPECT_EQ(rec.calls[11], 55);
    EXPECT_GT(rec.calls.back(), 55);
    EXPECT_TRUE(std::is_sorted(rec.calls.begin(), rec.calls.end()));
}

TEST(BaselineScanner, ACallbackThatStopsGivesNoPage) {
    glyphtest::TestHost host;
    TwoBlocks f;
    // Stopped at the first call, during labelling, after it and during row building.
    for (int stopAt : {0, 5, 10, 11, 12}) {
        Recorder rec;
        rec.stopAt = stopAt;
        auto result = Segment(f.page, 0, kMaxHeight, kMinHeight, 0, &Recorder::Callback, &rec);
        EXPECT_EQ(result, nullptr) << "stopped at call " << stopAt;
        EXPECT_EQ(static_cast<int>(rec.calls.size()), stopAt + 1);
    }
}

// --- algorithm 1 -------------------------------------------------------------------------

TEST(ColumnBandScanner, BandsOfInkColumnsBecomeTextAreas) {
    glyphtest::TestHost host;
    Page split(200, 40);
    split.Fill(10, 5, 15, 20);   // 5 columns of 15 ink pixels: too narrow
    split.Fill(30, 5, 36, 20);   // 6 columns: a band
    split.Fill(50, 5, 58, 20);   // 20 columns split by column 58,
    split.Fill(58, 5, 59, 10);   // which holds exactly 5 ink pixels
    split.Fill(59, 5, 70, 20);
    split.Fill(100, 0, 140, 5);  // 40 columns of 5 ink pixels: no band
    // The heights and keepSingle make no difference.
    for (int max : {0, 50}) {
        auto result = Segment(split, 1, max, max / 5, max ? 1 : 0);
        ASSERT_NE(result, nullptr);
        auto areas = Boxes(*result);
        ASSERT_EQ(areas.size(), 3u);
        EXPECT_TRUE(Near(areas[0].box, RECT{30, 0, 36, 40}, 0)) << Str(areas[0].box);
        EXPECT_TRUE(Near(areas[1].box, RECT{50, 0, 58, 40}, 0)) << Str(areas[1].box);
        EXPECT_TRUE(Near(areas[2].box, RECT{59, 0, 70, 40}, 0)) << Str(areas[2].box);
        int id = 0;
        for (POSITION p = result->GetHeadPositionTextArea(); p;) {
            CTextArea* a = result->GetNextTextArea(p);
            EXPECT_EQ(a->m_nId, id++);
            EXPECT_TRUE(a->IsEmptyRow());
        }
    }
}

TEST(ColumnBandScanner, NeverReportsProgress) {
    glyphtest::TestHost host;
    TwoBlocks f;
    Recorder rec;
    auto result = Segment(f.page, 1, kMaxHeight, kMinHeight, 0, &Recorder::Callback, &rec);
    ASSERT_NE(result, nullptr);
    EXPECT_TRUE(rec.calls.empty());
    EXPECT_GT(result->GetCountTextArea(), 0);
}

// --- algorithm 2 --------------------------------------------------------------------------

TEST(DensityScanner, SolidInkAndSpecksGiveNoRows) {
    glyphtest::TestHost host;
    Page page(400, 200);
    page.Fill(20, 20, 180, 120);  // ink share 1.0
    for (int y = 30; y < 190; y += 15)
        for (int x = 200; x < 390; x += 15) page.Fill(x, y, x + 1, y + 1);  // ink share far below 0.2
    auto result = Segment(page, 2, 40, 10, 0);
    ASSERT_NE(result, nullptr);
    auto areas = Boxes(*result);
    ASSERT_EQ(areas.size(), 1u);
    EXPECT_TRUE(Near(areas[0].box, RECT{0, 0, 0, 0}, 0));
    EXPECT_TRUE(areas[0].rows.empty());
}

TEST(DensityScanner, ATextLineBecomesARowWithCharactersInsideIt) {
    glyphtest::TestHost host;
    Page page(500, 100);
    const RowBoxes drawn = page.Text("AHE 0235 KX", 20, 30, kCell, kSpacing, kWordSpace);
    auto result = Segment(page, 2, 40, 10, 0);
    ASSERT_NE(result, nullptr);
    auto areas = Boxes(*result);
    ASSERT_EQ(areas.size(), 1u);
    ASSERT_GE(areas[0].rows.size(), 1u);
    for (const RowBoxes& row : areas[0].rows) {
        // Rows lie on the text line; words carry the whole row image's box.
        EXPECT_GE(row.box.top, drawn.box.top - 1);
        EXPECT_LE(row.box.bottom, drawn.box.bottom + 1);
        for (const WordBoxes& w : row.words) {
            EXPECT_TRUE(Near(w.box, RECT{row.box.left, row.box.top, row.box.right + 1, row.box.bottom + 1}, 0));
            for (const RECT& c : w.characters) {
                EXPECT_GE(c.left, row.box.left);
                EXPECT_LE(c.right, row.box.right);
                EXPECT_GE(c.top, row.box.top);
                EXPECT_LE(c.bottom, row.box.bottom);
                // every character box holds ink at its edges
                bool inkTop = false;
                for (int x = c.left; x <= c.right; ++x) inkTop |= page.Ink(x, c.top);
                EXPECT_TRUE(inkTop) << Str(c);
            }
        }
    }
}

TEST(DensityScanner, HeightsBelowOneAreTakenAsOne) {
    glyphtest::TestHost host;
    Page page(100, 50);
    page.Text("AH", 10, 10, kCell, kSpacing, kWordSpace);
    auto result = Segment(page, 2, 0, -5, 0);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->GetCountTextArea(), 1);
}

}  // namespace
