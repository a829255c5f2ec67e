// The default net as a new user meets it: no net of the user's, the settings
// as the program starts with them, the net beside the program; and the
// settings page's "allow single characters" reaching the scan.
#include "tests/app/ocr/ocrtest.h"
#include "tests/app/ocr/ocrtrial.h"

#include <algorithm>

#include "app/ocr/ocrcommon.h"
#include "app/ocr/ocrsheet.h"
#include "app/programdefault.h"
#include "document/qentxpdoc.h"
#include "glyphkit/net/net.h"
#include "glyphkit/page/segpage.h"
#include "platform/mfc/win/winhooks.h"
#include "raster/craster.h"
#include "vector/tgraph.h"
#include "vector/vdb.h"

namespace {

class DefaultNetTest : public OcrTest {
protected:
    void Open(const OcrGenPage& page) {
        doc = std::make_unique<CQentXPDoc>();
        doc->m_bAutoDelete = FALSE;
        doc->m_pVdb = new CQZVdb;
        doc->m_pRaster = page.MakeRaster();
        doc->m_nKind = 2;
        graph = std::make_unique<CTGraph>(doc->m_pRaster);
        settings = std::make_unique<CDefault>();
    }
    // Start on page 1 (after ticking "Allow single character" on page 2 when
    // single is set), then Cancel; the rows read, left to right within a line.
    std::vector<OcrReadRow> Read(bool single) {
        CDOcrPropertySheet sheet(doc.get(), graph.get(), *settings);
        std::vector<OcrReadRow> read;
        AfxPushModalDriver([&](CWnd* d) {
            if (single) {
                sheet.SetActivePage(1);
                AfxUserClick(sheet.m_page2.GetDlgItem(CDOcrPropertyPage2::IDC_SINGLE));
                sheet.SetActivePage(0);
            }
            CDOcrPropertyPage1* p = &sheet.m_page1;
            AfxUserClick(p->GetDlgItem(CDOcrPropertyPage1::IDC_START));
            for (int i = 1; i <= p->m_nRowCount; ++i) {
                CRow* row = p->GetRow(i);
                const CNewTexts* t = p->StoredText(row);
                read.push_back({CRect(row->m_rcBox.left, row->m_rcBox.top, row->m_rcBox.right + 1, row->m_rcBox.bottom + 1),
                                t ? std::string(t->m_strText.GetString()) : std::string()});
            }
            AfxUserClick(d->GetDlgItem(IDCANCEL));
            return false;
        });
        sheet.DoModal();
        return read;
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

// What was read of each generated row (every read row mostly inside it, left
// to right), and the number of characters wrong over the page.
int WrongCharacters(const OcrGenPage& page, const std::vector<OcrReadRow>& read, std::string* shown) {
    int right = 0, total = 0;
    for (const auto& [group, c] : OcrCountCharacters(page, read)) {
        right += c.right;
        total += c.total;
    }
    for (const OcrReadRow& r : read) *shown += r.text + " | ";
    return total - right;
}

TEST_F(DefaultNetTest, ATitleBlockReadsThroughTheNetBesideTheProgramWithoutAUserNet) {
    // Sixty characters of a title block in ISO lettering, 3.5 mm at 300 dpi.
    const std::vector<std::string> block = {"DRG No 4711-03", "SCALE 1:50", "MATERIAL S235JR", "DATE 2024-03-18",
                                            "REV C1"};
    int length = 0;
    for (const std::string& s : block) length += static_cast<int>(s.size());  // ASCII
    ASSERT_EQ(length, 60);
    const OcrGenPage page = GenerateOcrPage({{"title block", "osifont", 3.5, false}}, block, 1400);
    Open(page);
    ASSERT_TRUE(settings->m_strOCRDefNet.Right(10) == "DefNet.ndb");
    ASSERT_TRUE(Exists(settings->m_strOCRDefNet.GetString())) << settings->m_strOCRDefNet.GetString();
    const std::vector<OcrReadRow> read = Read(false);
    std::string shown;
    EXPECT_LE(WrongCharacters(page, read, &shown), 2) << shown;
    EXPECT_TRUE(std::find(boxes.begin(), boxes.end(), GLYPH_MSG_LOAD_FAILED) == boxes.end());
    EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : boxes.front());
}

TEST_F(DefaultNetTest, AllowSingleCharactersOnTheSettingsPageKeepsTheLoneDigitsOfARow) {
    // (The row's words are split by its mean gap: a line of longer words
    // keeps its lone digits apart as words of their own.)
    const OcrGenPage page = GenerateOcrPage({{"sheet", "Liberation Sans", 3.5, false}}, {"DRAWING SHEET 2 OF 4"}, 1400);
    Open(page);
    ASSERT_EQ(settings->m_nOCRScanSingel, 0);  // the program's default
    std::vector<OcrReadRow> read = Read(false);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].text, "DRAWING SHEET OF");
    read = Read(true);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].text, "DRAWING SHEET 2 OF 4");
}

TEST(OcrCase, LettersOfOneShapeInBothCasesTakeTheirCaseFromTheirHeight) {
    struct Case {
        int code, height, capital, expected;
    };
    for (const Case c : {
             Case{'X', 30, 42, 'x'},  // x-height against the row's capitals
             Case{'x', 40, 42, 'X'},  // as high as the capitals
             Case{'o', 36, 42, 'O'},  // 85 % and above: capital
             Case{'O', 35, 42, 'o'},  // just below
             Case{'S', 30, 0, 'S'},   // no capital height known: as read
             Case{'l', 30, 42, 'l'},  // other letters as read
             Case{'0', 30, 42, '0'},  // and digits
         })
        EXPECT_EQ(OcrCaseByHeight(c.code, c.height, c.capital), c.expected) << static_cast<char>(c.code) << c.height;
    EXPECT_TRUE(OcrHasCapitalHeight('H'));
    EXPECT_TRUE(OcrHasCapitalHeight('7'));
    EXPECT_FALSE(OcrHasCapitalHeight('O'));
    EXPECT_FALSE(OcrHasCapitalHeight('h'));
    EXPECT_FALSE(OcrHasCapitalHeight(-1));
}

TEST_F(DefaultNetTest, DimensionsKeepTheirSmallXBesideCapitalsAndDigits) {
    const OcrGenPage page = GenerateOcrPage({{"dimensions", "Liberation Sans", 3.5, false}}, {"PLATE 120x80x10"}, 1400);
    Open(page);
    const std::vector<OcrReadRow> read = Read(false);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].text, "PLATE 120x80x10");
}

}  // namespace
