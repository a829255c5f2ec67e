// The text-recognition sheet: recognition of rows into texts, the review
// controls, the conversion into text entities and the settings page.
#include "app/ocr/ocrsheet.h"
#include "app/ocr/rawocrdata.h"
#include "app/ocr/showrbase.h"
#include "app/statusservices.h"
#include "tests/app/ocr/ocrtest.h"

#include "app/programdefault.h"
#include "document/qentxpdoc.h"
#include "glyphkit/net/net.h"
#include "glyphkit/page/segpage.h"
#include "raster/craster.h"
#include "vector/entity.h"
#include "vector/enttext.h"
#include "vector/tgraph.h"
#include "vector/undo.h"
#include "vector/vdb.h"
#include "platform/mfc/win/wndstate.h"
#include "raster/rasterhost.h"
#include "winapi.h"

#include <algorithm>
#include <cstring>

namespace {

// A 300-dpi 1-bit raster document whose rows of "characters" are solid
// blocks, with the view's graphics context and the program settings.
class OcrSheetTest : public OcrTest {
protected:
    void SetUp() override {
        OcrTest::SetUp();
        doc = std::make_unique<CQentXPDoc>();
        // The unique_ptr owns the document, so the framework must not delete it as well.
        doc->m_bAutoDelete = FALSE;
        doc->m_pVdb = new CQZVdb;
        doc->m_pRaster = new CRaster(300, 0, 1200, 600, 0, 0);
        doc->m_nKind = 2;
        graph = std::make_unique<CTGraph>(doc->m_pRaster);
        settings = std::make_unique<CDefault>();
        // No test creates this file, so a sheet starts without a net unless the test points the
        // setting to one it has trained.
        settings->m_strOCRDefNet = File("none.ndb").c_str();
        settings->m_nOCRScanSingel = 1;
    }
    void TearDown() override {
        // The graph was built on the document's raster and therefore goes before the document.
        settings.reset();
        graph.reset();
        doc.reset();
        OcrTest::TearDown();
    }
    void Block(int x, int y, int w, int h) {
        CRgn r;
        // A region leaves out its right and bottom edges, so exactly w x h pixels turn black.
        r.CreateRectRgn(x, y, x + w, y + h);
        doc->m_pRaster->FillRegion(&r, RGB(0, 0, 0));
    }
    // A row of blocks of the heights, 12 pixels wide and 8 apart, bottoms on baseline.
    void Row(int x, int baseline, std::initializer_list<int> heights) {
        for (int h : heights) {
            // The baseline is the first row below the block: height 30 on baseline 100 fills y 70
            // to 99.
            Block(x, baseline - h, 12, h);
            x += 20;
        }
    }
    CDOcrPropertyPage1* Page1(CDOcrPropertySheet& s) { return &s.m_page1; }

    std::unique_ptr<CQentXPDoc> doc;
    std::unique_ptr<CTGraph> graph;
    std::unique_ptr<CDefault> settings;
};

// Runs the sheet: steps on page 1, then the button that ends it.
template <class F>
INT_PTR RunPage1(CDOcrPropertySheet& sheet, F&& steps, int end = IDCANCEL) {
    // The steps are queued first because DoModal blocks until the sheet is closed. They may
    // capture the test's locals by reference, as they have run by the time this function returns.
    // Unless a test passes another button, the sheet is cancelled and converts nothing.
    DriveModal({[&](CWnd* d) {
        steps(&sheet.m_page1);
        Click(d, end);
    }});
    return sheet.DoModal();
}

std::string TextOf(CDOcrPropertyPage1* p, int row) {
    // Answers "(none)" for a row without a stored text, which a comparison can tell from a row
    // whose text is empty.
    const CNewTexts* t = p->StoredText(p->GetRow(row));
    return t ? t->m_strText.GetString() : "(none)";
}

// Returns a copy, so the box can still be compared after the sheet and its rows are gone.
CRect BoxOf(CDOcrPropertyPage1* p, int row) { return CRect(p->GetRow(row)->m_rcBox); }

TEST_F(OcrSheetTest, MeanHeightsRoundToHalfMillimetresAndGiveTheFontSize) {
    Row(100, 100, {26, 27, 26, 27});      // mean 26.5 px = 2.24 mm
    Row(100, 200, {26, 27, 27, 26, 27, 27});  // mean 26.67 px = 2.26 mm
    Row(100, 300, {30, 34, 6, 6});        // a dash and a dot: wider than half their height do not count
    CDOcrPropertySheet sheet(doc.get(), graph.get(), *settings);
    int rows = 0, sizes[3] = {}, errors = 0;
    double heights[3] = {};
    RunPage1(sheet, [&](CDOcrPropertyPage1* p) {
        Click(p, CDOcrPropertyPage1::IDC_START);
        rows = p->m_nRowCount;
        errors = p->CountErrorRows(rows);
        // The bound keeps a scan that finds more rows than expected from writing past the arrays;
        // the row count itself is checked after the sheet has closed.
        for (int i = 1; i <= std::min(rows, 3); ++i) {
            p->m_nCurrentRow = i;
            // Works on the row m_nCurrentRow names, so that has to be set first.
            p->RecognizeRow();
            heights[i - 1] = p->m_dTextHeight;
            sizes[i - 1] = p->StoredText(p->GetRow(i))->m_nSize;
        }
    });
    ASSERT_EQ(rows, 3);
    // 2.0 mm gives 9, 2.5 mm 11; a row shown again takes its height from its size.
    EXPECT_EQ(sizes[0], 9);
    // Both rows lie close to the 2.25 mm limit: 2.24 mm goes down to 2.0 and 2.26 mm up to 2.5,
    // which makes the sizes 9 and 11.
    EXPECT_EQ(sizes[1], 11);
    // The height comes back from the whole-number size, so it is not the rounded 2.0 mm again: 9 x
    // 25.4 / 72 / 1.5 is about 2.12 mm, and size 11 gives about 2.59 mm.
    EXPECT_DOUBLE_EQ(heights[0], 9 * 25.4 / 72 / 1.5);
    EXPECT_DOUBLE_EQ(heights[1], 11 * 25.4 / 72 / 1.5);
    // 30 and 34 px: 2.71 mm, rounded to 2.5 (the flat blocks left out; with them 1.5 mm).
    EXPECT_EQ(sizes[2], 11);
    // Without a net every character is '?' and every row an error row.
    EXPECT_EQ(errors, 3);
    EXPECT_EQ(sheet.m_page1.GetNet(), nullptr);
    EXPECT_TRUE(env.TempFiles().empty());
}

TEST(OcrHeights, RoundToHalfMillimetresAQuarterRoundingUp) {
    const struct {
        double pixels;
        int dpi;
        double mm;
    } cases[] = {
        {26.5, 300, 2.0},      // 2.24 mm
        {26.7, 300, 2.5},      // 2.26 mm
        {29.5276, 300, 2.5},   // 2.5 mm
        {32.481, 300, 3.0},    // 2.7501 mm: the quarter rounds up
        {32.479, 300, 2.5},    // 2.7499 mm
        {10, 100, 2.5},        // 2.54 mm at 100 dpi
    };
    // Exact comparison is fine here, as multiples of one half have an exact binary form.
    for (const auto& c : cases) EXPECT_EQ(OcrRoundedHeight(c.pixels, c.dpi), c.mm) << c.pixels << " px at " << c.dpi;
    // The size is the height times 1.5 in points of 1/72 inch, rounded: 2.5 x 1.5 x 72 / 25.4 =
    // 10.63 gives 11, 2.0 mm gives 8.50 and so 9, 3.5 mm gives 14.88 and so 15.
    EXPECT_EQ(OcrFontSize(2.5), 11);
    EXPECT_EQ(OcrFontSize(2.0), 9);
    EXPECT_EQ(OcrFontSize(3.5), 15);
    // Size to height and back must give the same size, or a row's size would drift each time it is
    // shown again.
    EXPECT_EQ(OcrFontSize(OcrTextHeight(11)), 11);
}

TEST_F(OcrSheetTest, LockKeepsTheTypedHeightForEveryRowAndTheHeightCannotBeEdited) {
    Row(100, 100, {26, 27, 26, 27});
    Row(100, 200, {40, 40, 40});
    CDOcrPropertySheet sheet(doc.get(), graph.get(), *settings);
    BOOL readOnly = FALSE;
    int sizes[2] = {};
    double heights[2] = {};
    RunPage1(sheet, [&](CDOcrPropertyPage1* p) {
        // The height is typed before the lock is pressed, because the lock makes the field
        // read-only.
        TypeAndLeave(p, CDOcrPropertyPage1::IDC_HEIGHT, "3.0 mm");
        Click(p, CDOcrPropertyPage1::IDC_LOCK);
        readOnly = (p->GetDlgItem(CDOcrPropertyPage1::IDC_HEIGHT)->GetStyle() & ES_READONLY) != 0;
        Click(p, CDOcrPropertyPage1::IDC_START);
        for (int i = 1; i <= 2; ++i) {
            p->m_nCurrentRow = i;
            p->RecognizeRow();
            heights[i - 1] = p->m_dTextHeight;
            sizes[i - 1] = p->StoredText(p->GetRow(i))->m_nSize;
        }
    });
    EXPECT_TRUE(readOnly);
    // 3.0 mm is 12.76 points and becomes size 13, which reads back as about 3.06 mm. Unlocked, the
    // rows of 26.5 and 40 pixels would get the sizes 9 and 15.
    EXPECT_DOUBLE_EQ(heights[0], 13 * 25.4 / 72 / 1.5);
    EXPECT_DOUBLE_EQ(heights[1], heights[0]);
    EXPECT_EQ(sizes[0], 13);
    EXPECT_EQ(sizes[1], 13);
}

// A net of two classes trained on the blocks of the document: 'I' for tall
// ones, 'O' for square ones.
std::string TrainBlockNet(CRaster* raster, const std::string& file) {
    COcrScanRequest q;
    q.raster = raster;
    // The same choice as the fixture's m_nOCRScanSingel, so that the training scan keeps the
    // single blocks the sheet will keep.
    q.keepSingle = 1;
    // The scan hands over a page that this function has to free; null means it gave none.
    std::unique_ptr<CSegmentedPage> page(OcrScan(q, nullptr));
    if (!page) return "no page";
    CNet net(200, 2, 5);
    CArray<int, int> classes;
    // One slot, overwritten for every character, since an example here belongs to a single class.
    classes.SetSize(1);
    int added = 0;
    // Walks areas, rows, words and characters. Each GetNext call returns the current element and
    // moves the position on, and the position becomes null after the last one.
    for (POSITION a = page->GetHeadPositionTextArea(); a;) {
        CTextArea* area = page->GetNextTextArea(a);
        for (POSITION r = area->GetHeadPositionRow(); r;) {
            CRow* row = area->GetNextRow(r);
            for (POSITION w = row->GetHeadPositionWord(); w;) {
                CWord* word = row->GetNextWord(w);
                for (POSITION c = word->GetHeadPositionCharacter(); c;) {
                    const RECT b = word->GetNextCharacter(c)->m_rcBox;
                    unsigned char bits[400];
                    double shape = 0;
                    // A character that cannot be normalised is left out of the training, as its
                    // bits and shape are not usable.
                    if (!NormaliseCharacter(raster, b, bits, &shape)) continue;
                    // The bars are 12 x 30, 2.5 times as high as wide, and the squares 20 x 20
                    // with a ratio of 1, so 1.5 separates them clearly.
                    classes[0] = shape > 1.5 ? 'I' : 'O';
                    added += net.AddExample(reinterpret_cast<const char*>(bits), shape, classes, 0);
                }
            }
        }
    }
    // The order matters: without examples nothing is trained, and a net whose training did not
    // return 1 is not saved. The text returned says which stage failed, and ASSERT_EQ against ""
    // prints it.
    if (added == 0 || net.Train(nullptr, nullptr) != 1 || !net.Save(file.c_str())) return "no net";
    return "";
}

TEST_F(OcrSheetTest, ATrainedNetReadsTheRowsAndToleranceZeroNeverGivesAQuestionMark) {
    Row(100, 100, {30, 30, 30});
    // The bars before it end at x = 152, so the square follows after the usual gap of 8 pixels. It
    // fills y 80 to 99 and shares their baseline.
    Block(160, 80, 20, 20);
    Row(100, 200, {30});
    Block(120, 180, 20, 20);
    Row(148, 200, {30});
    ASSERT_EQ(TrainBlockNet(doc->m_pRaster, File("blocks.ndb")), "");
    // Set before a sheet is built, so that the sheet starts out with this net.
    settings->m_strOCRDefNet = File("blocks.ndb").c_str();
    // Each tolerance gets a sheet of its own. The blocks look exactly like the training examples,
    // so the stricter value must give the same texts as zero.
    for (int tolerance : {0, 60}) {
        SCOPED_TRACE(tolerance);
        settings->m_nOCRTollerans = tolerance;
        CDOcrPropertySheet sheet(doc.get(), graph.get(), *settings);
        std::vector<std::string> texts;
        RunPage1(sheet, [&](CDOcrPropertyPage1* p) {
            Click(p, CDOcrPropertyPage1::IDC_START);
            for (int i = 1; i <= p->m_nRowCount; ++i) texts.push_back(TextOf(p, i));
        });
        // (The squares, two thirds of the bars' height, are small o's: the one
        // just after the first row's bars belongs to that row.)
        EXPECT_EQ(texts, (std::vector<std::string>{"IIIo", "IoI"}));
    }
}

TEST_F(OcrSheetTest, ASelectionIsScannedFromAByteBoundaryAndGivesRasterCoordinates) {
    Row(100, 100, {30, 30, 30});
    Row(100, 200, {30, 30, 30});
    CDOcrPropertySheet whole(doc.get(), graph.get(), *settings);
    CRect all[2];
    RunPage1(whole, [&](CDOcrPropertyPage1* p) {
        Click(p, CDOcrPropertyPage1::IDC_START);
        // A failed ASSERT returns from the lambda only; RunPage1 still closes the sheet and the
        // test goes on after it.
        ASSERT_EQ(p->m_nRowCount, 2);
        all[0] = BoxOf(p, 1);
        all[1] = BoxOf(p, 2);
    });
    // Only the second row, from x = 93 (scanned from 88): the same box.
    doc->m_pRasterSel = new CRgn;
    doc->m_pRasterSel->CreateRectRgn(93, 150, 2000, 240);
    COcrScanRequest q;
    q.raster = doc->m_pRaster;
    q.selection = doc->m_pRasterSel;
    q.onlySelected = TRUE;
    // The left edge goes down to a multiple of 8, from 93 to 88, where a byte of the 1-bit raster
    // begins. Only the left edge is rounded; the right one is cut from 2000 to the raster's 1200.
    EXPECT_EQ(OcrScanRect(q), CRect(88, 150, 1200, 240));  // clamped to the raster
    // This changes the document's own selection, because q.selection points to the same region. It
    // is therefore set back below, before the next sheet uses it.
    q.selection->SetRectRgn(13, -5, 60, 40);
    // 13 goes down to 8 and the top of -5 is raised to 0, while 60 and 40 stay as they are.
    EXPECT_EQ(OcrScanRect(q), CRect(8, 0, 60, 40));
    q.selection->SetRectRgn(93, 150, 2000, 240);
    CDOcrPropertySheet part(doc.get(), graph.get(), *settings);
    BOOL checked = FALSE;
    CRect box;
    int rows = 0;
    RunPage1(part, [&](CDOcrPropertyPage1* p) {
        // Read before anything is clicked: with a selection in the document, the box has to be
        // ticked from the start.
        checked = p->IsDlgButtonChecked(CDOcrPropertyPage1::IDC_ONLY_SELECTED);
        Click(p, CDOcrPropertyPage1::IDC_START);
        rows = p->m_nRowCount;
        if (rows) box = BoxOf(p, 1);
    });
    EXPECT_TRUE(checked);
    ASSERT_EQ(rows, 1);
    // Equal to the box from the whole scan, so the offset of the scanned part has been added back
    // to the coordinates.
    EXPECT_EQ(box, all[1]);
    // A selection of 8 pixel rows finds nothing and leaves the page in its first state.
    doc->m_pRasterSel->SetRectRgn(0, 95, 1200, 103);
    CDOcrPropertySheet thin(doc.get(), graph.get(), *settings);
    BOOL startShown = FALSE;
    RunPage1(thin, [&](CDOcrPropertyPage1* p) {
        // The strip covers y 95 to 102 and so cuts through the lowest five pixel rows of the first
        // row's blocks. There is ink in it, yet no text row may come of it.
        Click(p, CDOcrPropertyPage1::IDC_START);
        rows = p->m_nRowCount;
        startShown = p->GetDlgItem(CDOcrPropertyPage1::IDC_START)->IsWindowVisible();
    });
    EXPECT_EQ(rows, 0);
    EXPECT_TRUE(startShown);
    EXPECT_TRUE(env.TempFiles().empty());
}

TEST_F(OcrSheetTest, WhiteFirstAndBlackFirstPalettesGiveTheSameRows) {
    Row(100, 100, {30, 30, 30});
    Block(160, 80, 20, 20);
    // Trained once, on the white-first raster; the second pass reads the inverted raster with this
    // same net.
    ASSERT_EQ(TrainBlockNet(doc->m_pRaster, File("blocks.ndb")), "");
    settings->m_strOCRDefNet = File("blocks.ndb").c_str();
    std::vector<std::string> texts[2];
    std::vector<CRect> boxes2[2];
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1) {
            // The same picture with black as entry 0: pixels and palette inverted.
            doc->m_pRaster->GetPage()->Invert();
            static const RGBQUAD kBlackWhite[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
            // Has to go together with the inversion: either step alone would turn the picture into
            // white blocks on black.
            doc->m_pRaster->SetPaletteEntries(kBlackWhite);
            // The point (105, 90) lies inside the first bar, which fills x 100 to 111 and y 70 to
            // 99, and (5, 5) is paper. The two checks show that the colours came through
            // unchanged.
            ASSERT_EQ(doc->m_pRaster->GetPixelColor(105, 90), RGB(0, 0, 0));
            ASSERT_EQ(doc->m_pRaster->GetPixelColor(5, 5), RGB(255, 255, 255));
        }
        CDOcrPropertySheet sheet(doc.get(), graph.get(), *settings);
        RunPage1(sheet, [&](CDOcrPropertyPage1* p) {
            Click(p, CDOcrPropertyPage1::IDC_START);
            for (int i = 1; i <= p->m_nRowCount; ++i) {
                texts[pass].push_back(TextOf(p, i));
                boxes2[pass].push_back(BoxOf(p, i));
            }
        });
    }
    EXPECT_EQ(texts[0], (std::vector<std::string>{"IIIo"}));
    EXPECT_EQ(texts[1], texts[0]);
    // The boxes must match too, since equal texts alone would not show a shift of the rows.
    EXPECT_EQ(boxes2[1], boxes2[0]);
    // Black first and a selection that is no rectangle: the part of its box
    // outside it is paper, not ink.
    doc->m_pRasterSel = new CRgn;
    doc->m_pRasterSel->CreateRectRgn(90, 60, 200, 110);
    CRgn foot;
    foot.CreateRectRgn(90, 110, 400, 140);
    // The union is L-shaped: x 90 to 199 down to y 109, then x 90 to 399 down to y 139. Its box
    // also takes in x 200 to 399 above y 110, which is not selected. The raster still has the
    // black-first palette here, so zero bits in that corner would count as ink.
    doc->m_pRasterSel->CombineRgn(doc->m_pRasterSel, &foot, RGN_OR);
    CDOcrPropertySheet sheet(doc.get(), graph.get(), *settings);
    std::vector<std::string> selected;
    RunPage1(sheet, [&](CDOcrPropertyPage1* p) {
        Click(p, CDOcrPropertyPage1::IDC_START);
        for (int i = 1; i <= p->m_nRowCount; ++i) selected.push_back(TextOf(p, i));
    });
    EXPECT_EQ(selected, (std::vector<std::string>{"IIIo"}));
}

// Six rows of three blocks; without a net every row reads "???".
class OcrReviewTest : public OcrSheetTest {
protected:
    void SetUp() override {
        OcrSheetTest::SetUp();
        // The baselines run from 60 to 360, which leaves 30 empty pixel rows between one row of
        // blocks and the next.
        for (int r = 0; r < 6; ++r) Row(100, 60 + 60 * r, {30, 30, 30});
    }
    // Types the text into the row text and presses "Change".
    static void Correct(CDOcrPropertyPage1* p, const char* text) {
        // Setting the field stores nothing by itself; the text reaches the row with the click on
        // "Change", which stays on that row.
        p->SetDlgItemText(CDOcrPropertyPage1::IDC_ROW_TEXT, text);
        Click(p, CDOcrPropertyPage1::IDC_CHANGE);
    }
    static std::string Counters(CDOcrPropertyPage1* p) {
        // The leading :: picks the global helper that reads a control's text. The plain name would
        // find the TextOf above, which takes a row number and reads the stored text.
        return std::string(::TextOf(p, CDOcrPropertyPage1::IDC_ROW).GetString()) + " of " +
               ::TextOf(p, CDOcrPropertyPage1::IDC_ROW_COUNT).GetString();
    }
    // Rows 1, 3, 4 and 6 corrected: '?' is left in rows 2 and 5.
    static void CorrectAllBut2And5(CDOcrPropertyPage1* p) {
        Correct(p, "R1");
        Click(p, CDOcrPropertyPage1::IDC_NEXT);
        // Two steps, as "Change" does not move on: from row 1 past row 2 to row 3.
        Click(p, CDOcrPropertyPage1::IDC_NEXT);
        Correct(p, "R3");
        Click(p, CDOcrPropertyPage1::IDC_NEXT);
        Correct(p, "R4");
        Click(p, CDOcrPropertyPage1::IDC_LAST);
        Correct(p, "R6");
    }
};

TEST_F(OcrReviewTest, OnlyErrorsStepsThroughTheRowsWithQuestionMarksAndCountsThem) {
    CDOcrPropertySheet sheet(doc.get(), graph.get(), *settings);
    std::vector<std::string> seen;
    int rows = 0;
    RunPage1(sheet, [&](CDOcrPropertyPage1* p) {
        Click(p, CDOcrPropertyPage1::IDC_START);
        rows = p->m_nRowCount;
        CorrectAllBut2And5(p);
        seen.push_back(std::to_string(p->m_nCurrentRow) + ": " + Counters(p));  // filter off: 6 of 6
        // Row 6 has been corrected, so it drops out of the filter and the page jumps to row 2.
        // From here the counter gives the place among the error rows, while m_nCurrentRow remains
        // the number in the whole list.
        Click(p, CDOcrPropertyPage1::IDC_ONLY_ERRORS);
        seen.push_back(std::to_string(p->m_nCurrentRow) + ": " + Counters(p));
        Click(p, CDOcrPropertyPage1::IDC_NEXT);
        seen.push_back(std::to_string(p->m_nCurrentRow) + ": " + Counters(p));
        Click(p, CDOcrPropertyPage1::IDC_NEXT);  // no error row after 5: ">|", back to 5
        seen.push_back(std::to_string(p->m_nCurrentRow) + ": " + Counters(p));
        Click(p, CDOcrPropertyPage1::IDC_PREVIOUS);
        seen.push_back(std::to_string(p->m_nCurrentRow) + ": " + Counters(p));
        Click(p, CDOcrPropertyPage1::IDC_PREVIOUS);  // none before 2: "|<", the first error row
        seen.push_back(std::to_string(p->m_nCurrentRow) + ": " + Counters(p));
    });
    ASSERT_EQ(rows, 6);
    const std::vector<std::string> expected = {"6: 6 of 6", "2: 1 of 2", "5: 2 of 2", "5: 2 of 2", "2: 1 of 2",
                                               "2: 1 of 2"};
    EXPECT_EQ(seen, expected);
}

TEST_F(OcrReviewTest, AnEmptiedRowLeavesTheConversionAndTheLastFixedErrorEndsTheFilter) {
    CDOcrPropertySheet sheet(doc.get(), graph.get(), *settings);
    int errorsAfterEmpty = -1, textsAfterEmpty = -1;
    BOOL filterEnabled = TRUE, filterChecked = TRUE, enabledBefore = FALSE;
    RunPage1(sheet, [&](CDOcrPropertyPage1* p) {
        Click(p, CDOcrPropertyPage1::IDC_START);
        CorrectAllBut2And5(p);
        Click(p, CDOcrPropertyPage1::IDC_ONLY_ERRORS);  // on row 2
        enabledBefore = p->GetDlgItem(CDOcrPropertyPage1::IDC_ONLY_ERRORS)->IsWindowEnabled();
        // The row is fetched now so that its stored text can be looked up by the row itself,
        // whatever row is on show after the change.
        CRow* second = p->GetRow(2);
        Correct(p, "");
        // Rows 2 and 5 had question marks; the emptied row 2 no longer counts as an error, which
        // leaves one.
        errorsAfterEmpty = p->CountErrorRows(p->m_nRowCount);
        textsAfterEmpty = p->StoredText(second) ? 1 : 0;
        // While the filter is on, this button goes to the last error row and not to row 6.
        Click(p, CDOcrPropertyPage1::IDC_LAST);  // row 5, the last with '?'
        Correct(p, "R5");
        filterEnabled = p->GetDlgItem(CDOcrPropertyPage1::IDC_ONLY_ERRORS)->IsWindowEnabled();
        filterChecked = p->IsDlgButtonChecked(CDOcrPropertyPage1::IDC_ONLY_ERRORS);
        // With no error row left the filter must switch itself off, or the page would have nothing
        // to step through.
        EXPECT_EQ(p->m_bOnlyErrors, 0);
        // Six rows less the emptied one.
        EXPECT_EQ(p->StoredTextCount(), 5);
    });
    EXPECT_TRUE(enabledBefore);
    EXPECT_EQ(errorsAfterEmpty, 1);
    EXPECT_EQ(textsAfterEmpty, 0);
    EXPECT_FALSE(filterEnabled);
    EXPECT_FALSE(filterChecked);
}

TEST_F(OcrReviewTest, DeletingARowTakesItFromTheListAndGoesOn) {
    CDOcrPropertySheet sheet(doc.get(), graph.get(), *settings);
    CRect fourth, thirdAfter;
    int rows = 0, current = 0, texts = 0;
    RunPage1(sheet, [&](CDOcrPropertyPage1* p) {
        Click(p, CDOcrPropertyPage1::IDC_START);
        fourth = BoxOf(p, 4);
        Click(p, CDOcrPropertyPage1::IDC_NEXT);
        Click(p, CDOcrPropertyPage1::IDC_NEXT);
        Click(p, CDOcrPropertyPage1::IDC_DELETE);  // row 3
        rows = p->m_nRowCount;
        current = p->m_nCurrentRow;
        // The rows after the deleted one move up, so number 3 now names the former fourth row. Its
        // box, taken earlier, proves it is the same row and not just the same number.
        thirdAfter = BoxOf(p, 3);
        texts = p->StoredTextCount();
        // Down to no rows: both counters 0, the page stays in its second state.
        for (int i = 0; i < 5; ++i) {
            // Five rows are left, and each round deletes whichever is first by then.
            Click(p, CDOcrPropertyPage1::IDC_FIRST);
            Click(p, CDOcrPropertyPage1::IDC_DELETE);
        }
        EXPECT_EQ(p->m_nRowCount, 0);
        EXPECT_EQ(Counters(p), "0 of 0");
        EXPECT_FALSE(p->GetDlgItem(CDOcrPropertyPage1::IDC_START)->IsWindowVisible());
    });
    EXPECT_EQ(rows, 5);
    EXPECT_EQ(current, 3);  // the row after the deleted one
    EXPECT_EQ(thirdAfter, fourth);
    // The deleted row took its stored text with it, so nothing would be converted for it.
    EXPECT_EQ(texts, 5);
}

TEST_F(OcrReviewTest, TheFontDialogSetsTheFourFontSettings) {
    // Answers the font dialog in place of a user and must be set before the button is clicked.
    // Another common dialog is cancelled, so a wrong one cannot change the settings.
    AfxSetCommonDialogHook([](CCommonDialog* d) -> INT_PTR {
        auto* f = dynamic_cast<CFontDialog*>(d);
        if (!f) return IDCANCEL;
        // Blocks of 30 pixels are 2.54 mm, rounded to 2.5, which gives size 11 and so 110 tenths.
        // The setting of 10 points does not show up here.
        EXPECT_EQ(f->m_cf.iPointSize, 110);  // "FontSize" of the row on show (2.5 mm) in tenths
        EXPECT_EQ(CString(f->m_lf.lfFaceName), "Arial");
        EXPECT_EQ(f->m_cf.Flags & CF_EFFECTS, 0u);  // no effects part
        strcpy(f->m_lf.lfFaceName, "DejaVu Sans");
        f->m_lf.lfWeight = 700;
        f->m_lf.lfItalic = 1;
        // Also in tenths of a point: 140 has to arrive in the settings as 14.
        f->m_cf.iPointSize = 140;
        return IDOK;
    });
    settings->m_strFont = "Arial";
    settings->m_nFontSize = 10;
    CDOcrPropertySheet sheet(doc.get(), graph.get(), *settings);
    CString fontText;
    double height = 0;
    int storedSize = 0;
    RunPage1(sheet, [&](CDOcrPropertyPage1* p) {
        Click(p, CDOcrPropertyPage1::IDC_START);
        Click(p, CDOcrPropertyPage1::IDC_FONT);
        fontText = ::TextOf(p, CDOcrPropertyPage1::IDC_FONT_TEXT);
        height = p->m_dTextHeight;
        // The new size alters the height on the page at once, to about 3.29 mm, but the text
        // stored for the row still has size 11.
        storedSize = p->StoredText(p->GetRow(1))->m_nSize;  // kept until "Change"
    });
    EXPECT_EQ(settings->m_strFont, "DejaVu Sans");
    EXPECT_EQ(settings->m_nFontSize, 14);
    EXPECT_EQ(settings->m_nFontWeight, 700);
    EXPECT_EQ(settings->m_nFontItalic, 1);
    EXPECT_EQ(fontText, " DejaVu Sans");
    EXPECT_DOUBLE_EQ(height, 14 * 25.4 / 72 / 1.5);
    EXPECT_EQ(storedSize, 11);
}

// What the raster holds: one string of its rows' bytes.
std::string Pixels(CTRaster* r) {
    std::string all;
    // Takes whole lines with any padding at their end, so the result is good for comparing rasters
    // of the same size and format and for little else.
    std::vector<BYTE> row(static_cast<size_t>(r->GetBytesPerLine()));
    for (int y = 0; y < r->GetSize().cy; ++y) {
        r->GetRow(y, row.data());
        all.append(reinterpret_cast<const char*>(row.data()), row.size());
    }
    return all;
}

TEST_F(OcrReviewTest, OkWithNoAddsOneMovedTextPerRowAndLeavesTheRaster) {
    const std::string before = Pixels(doc->m_pRaster);
    CDOcrPropertySheet sheet(doc.get(), graph.get(), *settings);
    std::vector<CPoint> corners;
    // Queued before the sheet runs, because the question comes up while OK is being handled,
    // inside DoModal.
    answers = {IDNO};
    RunPage1(
        sheet,
        [&](CDOcrPropertyPage1* p) {
            Click(p, CDOcrPropertyPage1::IDC_START);
            for (int i = 1; i <= p->m_nRowCount; ++i) corners.push_back(BoxOf(p, i).TopLeft());
        },
        IDOK);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Erase the raster under the converted text?");
    // The comparison is made inside EXPECT_TRUE, so a failure does not print two strings of at
    // least 90,000 bytes each.
    EXPECT_TRUE(Pixels(doc->m_pRaster) == before);
    CObList* list = doc->m_pVdb->GetEntityList();
    ASSERT_EQ(list->GetCount(), 6);
    std::vector<CPoint> found;
    for (POSITION pos = list->GetHeadPosition(); pos;) {
        // A null after the cast means that something other than a text was added to the drawing.
        auto* t = dynamic_cast<CEntityText*>(list->GetNext(pos));
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->GetText(), "???");
        RECT r{};
        t->GetBoundRect(&r, 0);
        const int h = r.bottom - r.top;
        ASSERT_GT(h, 0);
        // Each text is placed up and to the left of its row's corner, by 8 % of its height in x
        // and 15 % in y. The test adds the shift back, rounded: for a height of 40 that is 3 and 6
        // units.
        found.push_back(CPoint(t->m_nX + static_cast<int>(0.08 * h + 0.5), t->m_nY + static_cast<int>(0.15 * h + 0.5)));
    }
    std::vector<CPoint> expected;
    // Boxes are in raster pixels and texts in world units, so the corners go through the
    // document's graph before they are compared.
    for (const CPoint& c : corners) expected.push_back(graph->PixelToWorld(c.x, c.y));
    auto less = [](const CPoint& a, const CPoint& b) { return a.y < b.y || (a.y == b.y && a.x < b.x); };
    // Both lists are sorted by y and then x, so the test does not depend on the order in which the
    // texts were added.
    std::sort(found.begin(), found.end(), less);
    std::sort(expected.begin(), expected.end(), less);
    EXPECT_EQ(found, expected);
}

TEST_F(OcrReviewTest, OkWithYesWhitensEachRowAndOneUndoTakesEverythingBack) {
    const std::string before = Pixels(doc->m_pRaster);
    CDOcrPropertySheet sheet(doc.get(), graph.get(), *settings);
    std::vector<CRect> rowBoxes;
    answers = {IDYES};
    RunPage1(
        sheet,
        [&](CDOcrPropertyPage1* p) {
            Click(p, CDOcrPropertyPage1::IDC_START);
            for (int i = 1; i <= p->m_nRowCount; ++i) rowBoxes.push_back(BoxOf(p, i));
        },
        IDOK);
    // Guards what follows: with no rows found, nothing would be erased and the comparisons would
    // mean little.
    ASSERT_EQ(rowBoxes.size(), 6u);
    EXPECT_EQ(doc->m_pVdb->GetEntityList()->GetCount(), 6);
    // Every pixel of each box and of the row above it is white; the blocks
    // were all inside the boxes, so the whole raster is white now.
    CRaster blank(300, 0, 1200, 600, 0, 0);
    // Comparing with a fresh raster of the same size covers every pixel, so a leftover edge of a
    // block would be found.
    EXPECT_TRUE(Pixels(doc->m_pRaster) == Pixels(&blank));
    EXPECT_TRUE(doc->m_pRaster->IsModified());
    // A single call: erasing the raster and adding six texts must have been recorded as one step.
    UndoLast(doc.get(), FALSE);
    EXPECT_TRUE(Pixels(doc->m_pRaster) == before);
    EXPECT_EQ(doc->m_pVdb->GetEntityList()->GetCount(), 0);
    // Nothing is left to undo, so the conversion did not leave a second step behind.
    EXPECT_EQ(doc->m_pUndo, nullptr);
}

TEST_F(OcrReviewTest, CancelConvertsNothing) {
    CDOcrPropertySheet sheet(doc.get(), graph.get(), *settings);
    RunPage1(sheet, [&](CDOcrPropertyPage1* p) { Click(p, CDOcrPropertyPage1::IDC_START); });
    // Cancelling must not even ask the question about erasing the raster.
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(doc->m_pVdb->GetEntityList()->GetCount(), 0);
    EXPECT_EQ(doc->m_pUndo, nullptr);
}

TEST_F(OcrSheetTest, TheSheetHasThreePagesTheOutlookLookAndNoApply) {
    // Comes before the sheet is built, as the icons are already checked before the sheet is shown.
    RegisterOcrBitmaps(MORVALEN_TEST_DATA "/../../res/ocr");
    CDOcrPropertySheet sheet(doc.get(), graph.get(), *settings);
    EXPECT_EQ(sheet.m_Icons.GetImageCount(), 3);  // one 32-pixel icon per page from bitmap 515
    CSize icon;
    ASSERT_TRUE(sheet.m_Icons.GetImageSize(&icon));
    EXPECT_EQ(icon, CSize(32, 32));
    EXPECT_EQ(sheet.m_strCaption, "Text recognition");
    EXPECT_EQ(sheet.m_look, CBCGPPropertySheet::PropSheetLook_OutlookBar);
    EXPECT_EQ(sheet.GetNavigationWidth(), 100);
    ASSERT_EQ(sheet.GetPageCount(), 3);
    EXPECT_EQ(sheet.GetPage(0), &sheet.m_page1);
    EXPECT_EQ(sheet.GetPage(2), &sheet.m_page3);
    BOOL apply = TRUE;
    CString tip;
    DriveModal({[&](CWnd* d) {
        // The button has to be looked up while the sheet is open, because its window is gone after
        // DoModal.
        apply = d->GetDlgItem(ID_APPLY_NOW) != nullptr;
        // The text stays empty if the page has no control 1176, so the comparison below checks the
        // control and its string together.
        tip = sheet.m_page1.GetDlgItem(1176) ? AfxLoadStringOr(1176, "") : CString();
        Click(d, IDCANCEL);
    }});
    EXPECT_EQ(sheet.DoModal(), IDCANCEL);
    EXPECT_FALSE(apply);
    EXPECT_EQ(tip, "Find and add text rows from selected area\nor from the hole drawing");
}

TEST_F(OcrSheetTest, SettingsPageKeepsFromAtMostToAndSavesOnlyWhenShown) {
    settings->m_nOCRTollerans = 60;
    settings->m_nOCRScanMin = 15;
    settings->m_nOCRScanMax = 100;
    ASSERT_TRUE(settings->Save());
    // The saved settings as they are on disk; the sheet below must leave them exactly like this.
    const std::string stored = FileText();
    {
        // Not shown: OK changes no setting.
        CDOcrPropertySheet sheet(doc.get(), graph.get(), *settings);
        // OK without opening the second page, so its controls have nothing of the user's to store.
        DriveModal({[&](CWnd* d) { Click(d, IDOK); }});
        sheet.DoModal();
        EXPECT_TRUE(FileText() == stored);
    }
    const std::string net = env.MakeFile("other.ndb");
    fileAnswers = {net};
    CDOcrPropertySheet sheet(doc.get(), graph.get(), *settings);
    int fromAfter = 0, toAfter = 0, fromBack = 0;
    CString netShown;
    DriveModal({[&](CWnd* d) {
        // The page has to be opened first; the controls fetched next belong to its window.
        sheet.SetActivePage(1);
        CDOcrPropertyPage2* p = &sheet.m_page2;
        auto* from = static_cast<CSliderCtrl*>(p->GetDlgItem(CDOcrPropertyPage2::IDC_FROM));
        auto* to = static_cast<CSliderCtrl*>(p->GetDlgItem(CDOcrPropertyPage2::IDC_TO));
        // 150 is above the upper limit of 100, and the lower limit may not exceed the upper, so
        // the slider being moved pushes the other one along.
        AfxUserScroll(from, 150);  // above "To": "To" follows
        toAfter = to->GetPos();
        AfxUserScroll(to, 40);     // below "From": "From" follows
        // The lower slider stood at 150 and is pulled down to 40, which leaves both limits at 40,
        // as the reread settings show.
        fromBack = from->GetPos();
        fromAfter = from->GetPos();
        AfxUserScroll(static_cast<CSliderCtrl*>(p->GetDlgItem(CDOcrPropertyPage2::IDC_TOLERANCE)), 35);
        Click(p, CDOcrPropertyPage2::IDC_BROWSE);
        netShown = ::TextOf(p, CDOcrPropertyPage2::IDC_NET_FILE);
        Click(d, IDOK);
    }});
    EXPECT_EQ(sheet.DoModal(), IDOK);
    EXPECT_EQ(toAfter, 150);
    EXPECT_EQ(fromBack, 40);
    EXPECT_EQ(fromAfter, 40);
    EXPECT_EQ(netShown, CString(net.c_str()));
    EXPECT_EQ(lastFilter, "*.ndb");
    // New settings read from storage, so the values below prove that OK saved them and did not
    // just change them in memory.
    CDefault reread;
    EXPECT_EQ(reread.m_nOCRTollerans, 35);
    EXPECT_EQ(reread.m_nOCRScanMin, 40);
    EXPECT_EQ(reread.m_nOCRScanMax, 40);
    EXPECT_EQ(reread.m_strOCRDefNet, CString(net.c_str()));
}

// Declared here because the training test needs it before its definition further down.
size_t CountIn(CWnd* w, const CRect& r, COLORREF colour);

// Page 3 on the document's blocks.
template <class F>
void RunPage3(CDOcrPropertySheet& sheet, F&& steps) {
    // Works like RunPage1 but opens the third page before the steps and always ends with Cancel.
    DriveModal({[&](CWnd* d) {
        sheet.SetActivePage(2);
        steps(&sheet.m_page3);
        Click(d, IDCANCEL);
    }});
    sheet.DoModal();
}

void Label(CDOcrPropertyPage3* p, const char* text) {
    p->SetDlgItemText(CDOcrPropertyPage3::IDC_CHARACTER_TEXT, text);
    // The click stores the character on show and moves to the next one, also when the text is
    // empty. On the last character it stays.
    Click(p, CDOcrPropertyPage3::IDC_SAVE_CHARACTER);
}

TEST_F(OcrSheetTest, TrainingStoresLabelledCharactersUnderTheirFirstLetter) {
    Row(100, 100, {30, 30, 30});
    Block(160, 80, 20, 20);
    CDOcrPropertySheet sheet(doc.get(), graph.get(), *settings);
    int count = 0, last = 0, examples = 0, examplesAfterEditor = 0;
    CString editorCodes;
    BOOL searchShown = TRUE;
    RunPage3(sheet, [&](CDOcrPropertyPage3* p) {
        // Nothing has been searched for yet, so there is no character to save.
        EXPECT_FALSE(p->GetDlgItem(CDOcrPropertyPage3::IDC_SAVE_CHARACTER)->IsWindowEnabled());
        Click(p, CDOcrPropertyPage3::IDC_SHOW_DATABASE);  // no samples: opens nothing
        Click(p, CDOcrPropertyPage3::IDC_SEARCH);
        count = p->m_nCount;
        searchShown = p->GetDlgItem(CDOcrPropertyPage3::IDC_SEARCH)->IsWindowVisible();
        // The preview shows the character on white paper (the palette is not changed here).
        p->Invalidate();
        p->UpdateWindow();
        const CRect area = RectOf(p, CDOcrPropertyPage3::IDC_PREVIEW);
        EXPECT_GT(CountIn(p, area, RGB(0, 0, 0)), 500u);
        EXPECT_GT(CountIn(p, area, RGB(255, 255, 255)), 500u);
        EXPECT_EQ(CountIn(p, area, RGB(0xAA, 0xAA, 0xAA)), 0u);
        Label(p, "Il");                 // two letters: stored under 'I'
        EXPECT_EQ(p->GetDatabase()->GetSampleCount('I'), 1);
        Label(p, "");                   // nothing stored, still moves on
        Label(p, "\xE2\x82\xAC");       // the euro sign is windows-1252 128
        // The beep count may not start at zero here, so the test looks at the difference.
        const int beeps = AfxGetBeepCount();
        Label(p, "\xE2\x84\x96");       // no windows-1252 code: a beep, nothing stored
        EXPECT_EQ(AfxGetBeepCount(), beeps + 1);
        // The fourth character was refused a moment ago. It is now labelled again, with the
        // diameter letter, which is 0xD8 in windows-1252.
        Click(p, CDOcrPropertyPage3::IDC_LAST);
        Label(p, "\xC3\x98");           // the last character: stays on it
        last = p->m_nCurrent;
        examples = p->m_nExamples;
        // "Show database..." opens the editor on the samples; a sample deleted
        // there is gone from the count.
        AfxPushModalDriver([&](CWnd* editor) {
            editorCodes = ::TextOf(editor, CDShowrbase::IDC_CODE_COUNTER);
            Click(editor, CDShowrbase::IDC_DELETE);
            Click(editor, IDOK);
            return false;
        });
        Click(p, CDOcrPropertyPage3::IDC_SHOW_DATABASE);
        examplesAfterEditor = p->m_nExamples;
        EXPECT_EQ(::TextOf(p, CDOcrPropertyPage3::IDC_EXAMPLES), "2");
        EXPECT_EQ(::TextOf(p, CDOcrPropertyPage3::IDC_CHARACTER_TEXT), "");
        CRawOCRData* db = p->GetDatabase();
        EXPECT_EQ(db->GetSampleCount('I'), 0);  // the editor's first code, deleted there
        EXPECT_EQ(db->GetSampleCount('l'), 0);
        EXPECT_EQ(db->GetSampleCount(128), 1);
        EXPECT_EQ(db->GetSampleCount(0xD8), 1);
        // Brings the number of unsaved changes to zero. The list of message boxes must be empty at
        // the end, so closing must have nothing to ask about.
        db->AddChanges(-db->GetChanges());
    });
    EXPECT_EQ(count, 4);
    EXPECT_FALSE(searchShown);
    EXPECT_EQ(last, 4);
    // Of five labels only "Il", the euro sign and the diameter letter were stored.
    EXPECT_EQ(examples, 3);
    // The editor counts codes and not samples; here each of the three codes holds one sample.
    EXPECT_EQ(editorCodes, "1 of 3");
    EXPECT_EQ(examplesAfterEditor, 2);
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(env.TempFiles().empty());
}

TEST_F(OcrSheetTest, AnUnreadableDatabaseLeavesThePageItsOwnAndSaysWhy) {
    const std::string bad = env.MakeFile("bad.rdb", "not a database");
    CRawOCRData good;
    good.AddSample('A', 1.0, std::vector<unsigned char>(400, 0x0F).data());
    ASSERT_TRUE(good.Save(File("good.rdb").c_str()));
    // Used up in this order: the broken file, the good one, the good one again for merging, and
    // last the name for saving.
    fileAnswers = {bad, File("good.rdb"), File("good.rdb"), File("merged.rdb")};
    // One answer for the error message and one for the question about merging; the second opening
    // asks nothing and uses none.
    answers = {IDOK, IDYES};
    CDOcrPropertySheet sheet(doc.get(), graph.get(), *settings);
    CString nameAfterBad, nameAfterOpen, nameAfterMerge, nameAfterSave;
    int examplesAfterMerge = 0, dialogsBeforeSave = 0;
    RunPage3(sheet, [&](CDOcrPropertyPage3* p) {
        Click(p, CDOcrPropertyPage3::IDC_OPEN);
        nameAfterBad = ::TextOf(p, CDOcrPropertyPage3::IDC_DATABASE_NAME);
        EXPECT_EQ(p->GetDatabase()->GetTotalCount(), 0);
        Click(p, CDOcrPropertyPage3::IDC_OPEN);  // an empty database: no question, replaced
        nameAfterOpen = ::TextOf(p, CDOcrPropertyPage3::IDC_DATABASE_NAME);
        // With this sample the database is no longer empty, so opening another has to ask before
        // it touches it.
        p->GetDatabase()->AddSample('B', 1.0, std::vector<unsigned char>(400, 0xF0).data());
        Click(p, CDOcrPropertyPage3::IDC_OPEN);  // Yes: merged
        nameAfterMerge = ::TextOf(p, CDOcrPropertyPage3::IDC_DATABASE_NAME);
        examplesAfterMerge = p->m_nExamples;
        dialogsBeforeSave = fileDialogs;
        Click(p, CDOcrPropertyPage3::IDC_SAVE);  // "<Unnamed>": asks for a file
        nameAfterSave = ::TextOf(p, CDOcrPropertyPage3::IDC_DATABASE_NAME);
    });
    ASSERT_GE(boxes.size(), 2u);
    EXPECT_NE(boxes[0].find("bad.rdb"), std::string::npos) << boxes[0];  // the archive error, shown
    EXPECT_EQ(boxes[1], "Add the database to the existing one?");
    EXPECT_EQ(nameAfterBad, "");
    EXPECT_EQ(nameAfterOpen, CString(File("good.rdb").c_str()));
    EXPECT_EQ(nameAfterMerge, "<Unnamed>");
    // The merged file brings the 'A' that is already there, and the duplicate is dropped: one 'A'
    // and one 'B' remain.
    EXPECT_EQ(examplesAfterMerge, 2);
    EXPECT_EQ(fileDialogs, dialogsBeforeSave + 1);
    EXPECT_EQ(nameAfterSave, CString(File("merged.rdb").c_str()));
    // 510 + 2 x 408 = 1326 bytes, so the file, too, holds two samples.
    EXPECT_EQ(std::filesystem::file_size(File("merged.rdb")), 510u + 2 * 408u);
}

TEST_F(OcrSheetTest, ANetCreatedOnTheTrainingPageIsLoadedByPageTwoAndReadsTheCharacters) {
    Row(100, 100, {30, 30, 30});
    Block(160, 80, 20, 20);
    Row(100, 200, {30});
    Block(120, 180, 20, 20);
    Row(148, 200, {30});
    // The database is saved first and the net is created after it, so the file names are queued in
    // that order.
    fileAnswers = {File("blocks.rdb"), File("blocks.ndb")};
    {
        CDOcrPropertySheet sheet(doc.get(), graph.get(), *settings);
        RunPage3(sheet, [&](CDOcrPropertyPage3* p) {
            Click(p, CDOcrPropertyPage3::IDC_SEARCH);
            // The labels below are typed blindly, one per character, so a different count would
            // put them on the wrong blocks.
            ASSERT_EQ(p->m_nCount, 7);
            // In reading order: three bars and a square in the first row, then bar, square, bar in
            // the second.
            for (const char* label : {"I", "I", "I", "O", "I", "O", "I"}) Label(p, label);
            Click(p, CDOcrPropertyPage3::IDC_SAVE);
            Click(p, CDOcrPropertyPage3::IDC_CREATE_NET);
        });
    }
    ASSERT_TRUE(Exists(File("blocks.ndb")));
    // The blocks of one kind are the same sample: one of each is kept.
    EXPECT_EQ(std::filesystem::file_size(File("blocks.rdb")), 510u + 408u * 2);
    fileAnswers = {File("blocks.ndb")};
    CDOcrPropertySheet sheet(doc.get(), graph.get(), *settings);
    std::vector<std::string> texts;
    DriveModal({[&](CWnd* d) {
        sheet.SetActivePage(1);
        // Choosing the file is enough: page 1 reads with this net although OK is not pressed.
        Click(&sheet.m_page2, CDOcrPropertyPage2::IDC_BROWSE);
        sheet.SetActivePage(0);
        CDOcrPropertyPage1* p = &sheet.m_page1;
        Click(p, CDOcrPropertyPage1::IDC_START);
        for (int i = 1; i <= p->m_nRowCount; ++i) texts.push_back(TextOf(p, i));
        Click(d, IDCANCEL);
    }});
    sheet.DoModal();
    EXPECT_EQ(texts, (std::vector<std::string>{"IIIo", "IoI"}));
}

TEST_F(OcrSheetTest, WithoutATemporaryFileNothingIsScannedAndTheUserIsTold) {
    Row(100, 100, {30, 30, 30});
    // Names a folder that is not there, so making a temporary file fails.
    setenv("TMPDIR", (env.root / "missing").c_str(), 1);  // PrivateEnv puts it back
    CDOcrPropertySheet sheet(doc.get(), graph.get(), *settings);
    // Starts at -1, so that a zero later shows the steps really ran and found no rows.
    int rows = -1;
    RunPage1(sheet, [&](CDOcrPropertyPage1* p) {
        Click(p, CDOcrPropertyPage1::IDC_START);
        rows = p->m_nRowCount;
    });
    EXPECT_EQ(rows, 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "No temporary file could be made for the text recognition.");
}

TEST_F(OcrSheetTest, EveryControlWithAStringHasItsTipInTabOrder) {
    CDOcrPropertySheet sheet(doc.get(), graph.get(), *settings);
    std::vector<int> ids;
    CString nextTip, shown;
    int width = 0, popDown = 0;
    RunPage1(sheet, [&](CDOcrPropertyPage1* p) {
        // The order is part of what is checked, so the ids are copied as they come and not sorted.
        for (const auto& t : p->Tips().Tools()) ids.push_back(t.first);
        nextTip = p->Tips().TipOf(CDOcrPropertyPage1::IDC_NEXT);
        width = p->Tips().Control().GetMaxTipWidth();
        popDown = p->Tips().Control().GetDelayTime(TTDT_AUTOPOP);
        // The mouse over ">" shows its tip.
        CWnd* next = p->GetDlgItem(CDOcrPropertyPage1::IDC_NEXT);
        MSG m{next->m_hWnd, WM_MOUSEMOVE, 0, 0, 0, {10, 10}};
        // Called through a CWnd pointer, but the function is virtual, so the page's own version
        // still runs.
        static_cast<CWnd*>(p)->PreTranslateMessage(&m);
        shown = p->Tips().Control().GetLabel();
    });
    const std::vector<int> expected = {1220, 1024, 1181, 1179, 1025, 1031, 1175, 1023, 1207, 1034, 1030, 1176, 1177};
    EXPECT_EQ(ids, expected);
    EXPECT_EQ(nextTip, "Go to the next text row");
    EXPECT_EQ(shown, "Go to the next text row");
    EXPECT_EQ(width, 32767);
    // In milliseconds: a tip stays up for ten seconds.
    EXPECT_EQ(popDown, 10000);
}

// Global because the key source is a plain function and has no object to keep the count in.
int g_escapePolls = 0;
SHORT EscapeInTraining(int vk) {
    // Polls: one clears the key, 255 in the duplicate pass; the training's come after.
    return vk == VK_ESCAPE && ++g_escapePolls > 256 ? static_cast<SHORT>(0x8000) : 0;
}

TEST_F(OcrSheetTest, EscapeDuringTheTrainingWritesNoNetFile) {
    Row(100, 100, {30, 30, 30});
    Block(160, 80, 20, 20);
    // The reverse of the order in the earlier test: the net file is asked for first, then the
    // database, which has not been saved yet.
    fileAnswers = {File("esc.ndb"), File("esc.rdb")};
    // Reset so that the count starts from zero on every run of this test within one process.
    g_escapePolls = 0;
    ScopedKeyStateSource keys(&EscapeInTraining);
    CDOcrPropertySheet sheet(doc.get(), graph.get(), *settings);
    RunPage3(sheet, [&](CDOcrPropertyPage3* p) {
        Click(p, CDOcrPropertyPage3::IDC_SEARCH);
        Label(p, "I");
        Click(p, CDOcrPropertyPage3::IDC_LAST);
        Label(p, "O");
        Click(p, CDOcrPropertyPage3::IDC_CREATE_NET);  // asks for the net file, then saves the database
        // Clears the count of unsaved changes before the sheet is closed.
        p->GetDatabase()->AddChanges(-p->GetDatabase()->GetChanges());
    });
    // Shows that the key was reported as held at least once. Otherwise the net file could be
    // missing for some other reason.
    EXPECT_GT(g_escapePolls, 256);
    EXPECT_FALSE(Exists(File("esc.ndb")));
    // The database is written before the training starts, so breaking off does not lose the
    // samples.
    EXPECT_TRUE(Exists(File("esc.rdb")));
}

// Counts pixels of the colour in the window's painted surface inside the rectangle.
size_t CountIn(CWnd* w, const CRect& r, COLORREF colour) {
    AFX_WNDSTATE* st = AfxGetWndState(w->m_hWnd);
    // A window that has not been painted has no pixels to look at and counts as zero.
    if (!st || !st->surfaceBits) return 0;
    const auto* px = static_cast<const uint32_t*>(st->surfaceBits);
    // A COLORREF keeps red in its lowest byte, the surface keeps blue there, so the parts are put
    // together anew: RGB(0xAA, 0x88, 0x88) becomes 0xAA8888. The top byte of a pixel is masked off
    // in the comparison.
    const uint32_t want = (GetRValue(colour) << 16) | (GetGValue(colour) << 8) | GetBValue(colour);
    size_t n = 0;
    // The rectangle is cut to the surface, so a control reaching past the edge of the window does
    // not read outside the pixels.
    for (int y = std::max(0L, static_cast<long>(r.top)); y < std::min(static_cast<long>(r.bottom), static_cast<long>(st->surfaceSize.cy)); ++y)
        for (int x = std::max(0L, static_cast<long>(r.left)); x < std::min(static_cast<long>(r.right), static_cast<long>(st->surfaceSize.cx)); ++x)
            n += (px[static_cast<size_t>(y) * st->surfaceSize.cx + x] & 0xFFFFFF) == want;
    return n;
}

class CountingRasterHost : public IRasterHost {
public:
    // Counts the reports and passes nothing on, so a test can require that there were none.
    void MarkOwnerModified(CObject*) override { ++marks; }
    int marks = 0;
};

TEST_F(OcrSheetTest, ThePreviewShowsPaperGreyAndTheTextInLightRedWithoutChangingTheRaster) {
    Row(100, 100, {30, 30, 30, 30, 30});
    CountingRasterHost host;
    ScopedRasterHost useHost(&host);
    // Gives the raster an owner to report; without one, a count of zero would say little.
    doc->m_pRaster->m_pOwnerDoc = doc.get();
    // Drawing the blocks has changed the raster, so the flag is cleared to make the check at the
    // end meaningful.
    doc->m_pRaster->SetModified(FALSE);
    CDOcrPropertySheet sheet(doc.get(), graph.get(), *settings);
    size_t grey = 0, red = 0, ink = 0, inkZoomedOut = 0, greyBefore = 0;
    RunPage1(sheet, [&](CDOcrPropertyPage1* p) {
        const CRect area = RectOf(p, CDOcrPropertyPage1::IDC_PREVIEW);
        p->Invalidate();
        p->UpdateWindow();
        greyBefore = CountIn(p, area, RGB(0xAA, 0xAA, 0xAA));  // no rows: nothing painted
        Click(p, CDOcrPropertyPage1::IDC_START);
        p->SetDlgItemText(CDOcrPropertyPage1::IDC_ROW_TEXT, "HHHHH");
        Click(p, CDOcrPropertyPage1::IDC_CHANGE);
        p->Invalidate();
        p->UpdateWindow();
        grey = CountIn(p, area, RGB(0xAA, 0xAA, 0xAA));
        // ANDing 255 with 0xAA leaves 0xAA, and 200, which is 0xC8, leaves 0x88. A text merely
        // painted over the row would not give this colour.
        red = CountIn(p, area, RGB(0xAA, 0x88, 0x88));  // RGB(255, 200, 200) AND the grey paper
        ink = CountIn(p, area, RGB(0, 0, 0));
        AfxUserScroll(static_cast<CSliderCtrl*>(p->GetDlgItem(CDOcrPropertyPage1::IDC_ZOOM)), 8);
        EXPECT_EQ(p->m_nZoom, 8);
        inkZoomedOut = CountIn(p, area, RGB(0, 0, 0));
    });
    EXPECT_EQ(greyBefore, 0u);
    EXPECT_GT(grey, 1000u);
    EXPECT_GT(red, 50u);
    EXPECT_GT(ink, 1000u);
    EXPECT_LT(inkZoomedOut, ink / 4) << "zoom 8 shows the row smaller";
    // Grey paper must come from the way the row is drawn. Had the raster's palette been changed
    // for it, the flag, the count of reports or palette entry 0 would show it.
    EXPECT_FALSE(doc->m_pRaster->IsModified());
    EXPECT_EQ(host.marks, 0);
    EXPECT_EQ(doc->m_pRaster->GetPaletteColor(0), RGB(255, 255, 255));
}

TEST_F(OcrSheetTest, OnlyTheCurrentPageIsRead) {
    Row(100, 100, {30, 30, 30});  // on page 1
    CRaster blank(300, 0, 1200, 600, 0, 0);
    ASSERT_EQ(doc->m_pRaster->InsertPage(&blank, -1), 1);  // page 2, blank, current
    int rows[2] = {-1, -1};
    // The page number also indexes the result, so rows[1] is the blank page and rows[0] the one
    // with the blocks, although page 1 is read first.
    for (int page : {1, 0}) {
        doc->m_pRaster->SetPage(page);
        CDOcrPropertySheet sheet(doc.get(), graph.get(), *settings);
        RunPage1(sheet, [&](CDOcrPropertyPage1* p) {
            Click(p, CDOcrPropertyPage1::IDC_START);
            rows[page] = p->m_nRowCount;
        });
    }
    EXPECT_EQ(rows[1], 0);
    EXPECT_EQ(rows[0], 1);
    EXPECT_TRUE(env.TempFiles().empty());
}

// The status services of the main window, recording what is shown.
class RecordedProgress : public CStatusServices {
public:
    void SetProgress(int percent) override { shown.push_back(percent); }
    std::vector<int> shown;
};

TEST_F(OcrSheetTest, RecognitionProgressFillsTheBarInTwoHalvesAndRemovesIt) {
    for (int r = 0; r < 4; ++r) Row(100, 60 + 60 * r, {30, 30, 30});
    RecordedProgress progress;
    // The previous services are kept and put back right after the run, since progress is a local
    // that nothing may use after the test.
    CStatusServices* previous = RegisterStatusServices(&progress);
    CDOcrPropertySheet sheet(doc.get(), graph.get(), *settings);
    RunPage1(sheet, [&](CDOcrPropertyPage1* p) { Click(p, CDOcrPropertyPage1::IDC_START); });
    RegisterStatusServices(previous);
    const std::vector<int>& v = progress.shown;
    ASSERT_GE(v.size(), 6u);
    // The scan's values stay below 50, so the first 50 marks where the reading of the rows begins.
    const auto fifty = std::find(v.begin(), v.end(), 50);
    ASSERT_NE(fifty, v.end());
    // The scan's part stays below 50; then 50 + i / count x 50 for the rows.
    for (auto it = v.begin(); it != fifty; ++it) EXPECT_LT(*it, 50);
    // Four rows give 62.5, 75, 87.5 and 100 with the halves rounded up; the final 0 clears the
    // bar.
    EXPECT_EQ(std::vector<int>(fifty, v.end()), (std::vector<int>{50, 63, 75, 88, 100, 0}));
}

}  // namespace
