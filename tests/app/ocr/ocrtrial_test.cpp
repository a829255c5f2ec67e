// The trial: a generated page of drawing text, a net trained on it through
// the training page, the page read back through the start page and
// converted into text entities.
#include "tests/app/ocr/ocrtest.h"
#include "tests/app/ocr/ocrtrial.h"

#include <chrono>
#include <cstdio>

#include "app/ocr/ocrcommon.h"
#include "app/ocr/ocrsheet.h"
#include "app/programdefault.h"
#include "document/qentxpdoc.h"
#include "raster/craster.h"
#include "vector/entity.h"
#include "vector/enttext.h"
#include "vector/tgraph.h"
#include "vector/undo.h"
#include "vector/vdb.h"

namespace {

class OcrTrialTest : public OcrTest {
protected:
    void Open(const OcrGenPage& page) {
        doc = std::make_unique<CQentXPDoc>();
        doc->m_bAutoDelete = FALSE;
        doc->m_pVdb = new CQZVdb;
        doc->m_pRaster = page.MakeRaster();
        doc->m_nKind = 2;
        graph = std::make_unique<CTGraph>(doc->m_pRaster);
        settings = std::make_unique<CDefault>();
        settings->m_nOCRScanSingel = 1;
    }
    void TearDown() override {
        settings.reset();
        graph.reset();
        doc.reset();
        OcrTest::TearDown();
    }
    std::unique_ptr<CQentXPDoc> doc;
    std::unique_ptr<CTGraph> graph;
    std::unique_ptr<CDefault> settings;
};

std::string Pixels(CTRaster* r) {
    std::string all;
    std::vector<BYTE> row(static_cast<size_t>(r->GetBytesPerLine()));
    for (int y = 0; y < r->GetSize().cy; ++y) {
        r->GetRow(y, row.data());
        all.append(reinterpret_cast<const char*>(row.data()), row.size());
    }
    return all;
}

TEST_F(OcrTrialTest, APageInTheTrainingFontReadsBackEveryRowAndConvertsIntoTexts) {
    // Rows whose words the segmentation keeps apart and whole (a lone digit
    // between words, "\xC2\xB1" and "\xC2\xB0" are not; the report below counts them).
    const OcrGenPage page = GenerateOcrPage({OcrTrialGroups()[0]},
                                            {"SCALE 1:50", "\xC3\x98" "25 H7", "DRAWN BY KL", "M12X1.5", "R0.5 TYP",
                                             "PART NO 4711", "DATE 2024-03-18", "MATERIAL S235", "TOLERANCE ISO 2768",
                                             "REV C", "CHECKED 17/06"},
                                            1400);
    Open(page);
    int samples = 0;
    ASSERT_EQ(OcrTrainThroughPage3(doc.get(), graph.get(), *settings, page, File("osifont.rdb"), File("osifont.ndb"),
                                   &samples),
              "");
    EXPECT_GT(samples, 100);
    ASSERT_TRUE(Exists(File("osifont.ndb")));
    EXPECT_TRUE(Exists(File("osifont.rdb")));
    settings->m_strOCRDefNet = File("osifont.ndb").c_str();
    const std::vector<OcrReadRow> read = OcrReadThroughPage1(doc.get(), graph.get(), *settings);
    ASSERT_EQ(read.size(), page.rows.size());
    for (const OcrGenRow& row : page.rows) {
        const OcrReadRow* best = nullptr;
        double most = 0;
        for (const OcrReadRow& r : read)
            if (OcrOverlap(row.box, r.box) > most) {
                most = OcrOverlap(row.box, r.box);
                best = &r;
            }
        ASSERT_NE(best, nullptr) << row.text;
        EXPECT_EQ(best->text, row.text);
    }
    EXPECT_TRUE(env.TempFiles().empty());

    // OK with "No": one text entity per row, the raster as it was.
    const std::string before = Pixels(doc->m_pRaster);
    OcrReadThroughPage1(doc.get(), graph.get(), *settings, true, IDNO);
    EXPECT_EQ(doc->m_pVdb->GetEntityList()->GetCount(), static_cast<INT_PTR>(page.rows.size()));
    EXPECT_TRUE(Pixels(doc->m_pRaster) == before);
    UndoLast(doc.get(), FALSE);
    EXPECT_EQ(doc->m_pVdb->GetEntityList()->GetCount(), 0);

    // "Yes": each row box and the pixel row above it white; one Undo takes
    // the raster and the texts back.
    const std::vector<OcrReadRow> rows = OcrReadThroughPage1(doc.get(), graph.get(), *settings, true, IDYES);
    EXPECT_EQ(doc->m_pVdb->GetEntityList()->GetCount(), static_cast<INT_PTR>(page.rows.size()));
    for (const OcrReadRow& r : rows)
        for (int y = r.box.top - 1; y < r.box.bottom; ++y)
            for (int x = r.box.left; x < r.box.right; x += 3)
                ASSERT_EQ(doc->m_pRaster->GetPixelColor(x, y), RGB(255, 255, 255)) << x << "," << y;
    UndoLast(doc.get(), FALSE);
    EXPECT_TRUE(Pixels(doc->m_pRaster) == before);
    EXPECT_EQ(doc->m_pVdb->GetEntityList()->GetCount(), 0);
    EXPECT_TRUE(env.TempFiles().empty());
}

TEST_F(OcrTrialTest, ReportOfTheSixGroups) {
    const OcrGenPage training = GenerateOcrPage({OcrTrialGroups()[0]}, 15, 1400);
    Open(training);
    ASSERT_EQ(OcrTrainThroughPage3(doc.get(), graph.get(), *settings, training, File("t.rdb"), File("t.ndb")), "");
    const OcrGenPage page = GenerateOcrPage(OcrTrialGroups(), 6, 1400);
    Open(page);
    settings->m_nOCRScanSingel = 1;
    settings->m_strOCRDefNet = File("t.ndb").c_str();
    const auto start = std::chrono::steady_clock::now();
    const std::vector<OcrReadRow> read = OcrReadThroughPage1(doc.get(), graph.get(), *settings);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const auto score = OcrScoreRows(page, read);
    std::printf("OCR trial, %d x %d px at 300 dpi, %zu rows; net trained on osifont 3.5 mm\n", page.width, page.height,
                page.rows.size());
    std::printf("%-26s %-8s %5s %8s\n", "group", "engine", "rows", "accuracy");
    for (const auto& g : OcrTrialGroups()) {
        const OcrGroupScore& s = score.at(g.name);
        std::printf("%-26s %-8s %2d/%-2d %7.1f %%\n", g.name.c_str(), "ours", s.matched, s.rows, 100 * s.accuracy);
    }
    std::printf("time (ours, page 1 recognition): %.0f ms\n", ms);
    EXPECT_GT(score.at("osifont 3.5 mm").accuracy, 0.95);
}

// The normalised image of a character is read straight from a 1-bit page's
// rows; it must be the image the drawing layer's stretch gives (the road a
// page of more bits takes), for characters shrunk and enlarged, at 2.5 to
// 7 mm, and the box at the page's edges.
TEST_F(OcrTrialTest, NormalisingOnAOneBitPageGivesTheImageOfTheDrawingLayersStretch) {
    const OcrGenPage gen = GenerateOcrPage({{"a", "osifont", 2.5, false},
                                            {"b", "DejaVu Sans Mono", 7, false},
                                            {"c", "Liberation Sans", 3.5, false}},
                                           {"Ra 3.2 (40) = 2x20", "WELD 45\xC2\xB0 ;,.", "Il1|/-"}, 2480);
    std::unique_ptr<CRaster> one(gen.MakeRaster());
    std::unique_ptr<CRaster> eight(gen.MakeRaster());
    ASSERT_EQ(one->GetBitsPerPixel(), 1);
    eight->ChangeColorDepth(8, nullptr, 0, FALSE, FALSE, TRUE);
    ASSERT_EQ(eight->GetBitsPerPixel(), 8);
    std::vector<RECT> boxes;
    for (const OcrGenRow& row : gen.rows)
        for (const CRect& c : row.chars)
            if (!c.IsRectEmpty()) boxes.push_back(RECT{c.left, c.top, c.right - 1, c.bottom - 1});
    const CSize size = one->GetSize();
    boxes.push_back(RECT{0, 0, size.cx - 1, 40});                        // wider than high, at the top edge
    boxes.push_back(RECT{size.cx - 3, size.cy - 120, size.cx - 1, size.cy - 1});  // three columns at the corner
    boxes.push_back(RECT{5, 5, 5, 5});                                   // one pixel
    ASSERT_GT(boxes.size(), 40u);
    for (const RECT& b : boxes) {
        SCOPED_TRACE(testing::Message() << b.left << "," << b.top << " - " << b.right << "," << b.bottom);
        unsigned char fast[400], drawn[400];
        double s1 = 0, s2 = 0;
        ASSERT_TRUE(NormaliseCharacter(one.get(), b, fast, &s1));
        ASSERT_TRUE(NormaliseCharacter(eight.get(), b, drawn, &s2));
        EXPECT_EQ(s1, s2);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(fast), 400), std::string(reinterpret_cast<char*>(drawn), 400));
    }
}

}  // namespace
