// The print loop into raster files: the sheets of a 1:1 print on A4, saved
// as separate Group 4 TIFF files or one multi-page file, and a batch of
// documents saved at its last one. Read back with tiffinfo.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/gdi/crgn.h"
#include "tests/view/outputfixture.h"
#include "view/viewhost.h"

namespace fs = std::filesystem;

namespace {

// Row 3 of the paper table stands for A4 landscape here.
struct PaperHost : IViewHost {
    void SetStatusText(const CString& text) override { status.push_back(text.GetString()); }
    std::vector<std::string> status;
    BOOL GetPaperSize(int index, CSize& size) override {
        if (index != 3) return FALSE;
        size = CSize(2970000, 2100000);
        return TRUE;
    }
};

}  // namespace

class PrintToRasterTest : public OutputTest {
protected:
    // A 600 x 200 mm drawing at 50 dpi, black all over, printed at 1:1 to
    // 100 dpi sheets of A4 landscape in black and white.
    CQentXPView* OpenDrawing() {
        CQentXPView* view = Open(1181, 394, 50);
        CRgn all;
        all.CreateRectRgn(0, 0, 1181, 394);
        doc.m_pRaster->FillRegion(&all, RGB(0, 0, 0));
        view->RedrawNow();
        CPrintSettings& p = view->m_print;
        p = CPrintSettings();
        p.m_strRasterName = (dir + "/plan.tif").c_str();
        p.m_nRasterSize = 3;
        p.m_nRasterDpi = 100;
        p.m_nRasterColor = 0;
        p.m_nRasterFormat = -1;
        p.m_bRasterMulti = 0;
        return view;
    }
    PaperHost host;
    ScopedViewHost hostScope{&host};
};

TEST_F(PrintToRasterTest, ThreeSheetsAsSeparateGroup4Files) {
    CQentXPView* view = OpenDrawing();
    const CRect visible = view->m_rcVisible;
    ASSERT_TRUE(view->PrintToRasterFiles()) << messages;
    EXPECT_EQ(view->m_nTileCols, 3);
    EXPECT_EQ(view->m_nTileRows, 1);
    for (const char* name : {"plan_001.tif", "plan_002.tif", "plan_003.tif"}) {
        SCOPED_TRACE(name);
        const std::string info = Shell("tiffinfo '" + dir + "/" + name + "' 2>&1");
        EXPECT_NE(info.find("Bits/Sample: 1"), std::string::npos) << info;
        EXPECT_NE(info.find("CCITT Group 4"), std::string::npos) << info;
        EXPECT_NE(info.find("Image Width: 1169 Image Length: 827"), std::string::npos) << info;
    }
    EXPECT_FALSE(fs::exists(dir + "/plan.tif"));
    EXPECT_FALSE(fs::exists(dir + "/plan_004.tif"));
    // The view is as it was.
    EXPECT_EQ(view->m_rcVisible, visible);
    EXPECT_TRUE(view->m_rcPrintArea.IsRectEmpty());
    EXPECT_EQ(view->m_bEmptyView, 0);
}

TEST_F(PrintToRasterTest, OneMultiPageFileAndABatchSavedAtItsLast) {
    CQentXPView* view = OpenDrawing();
    view->m_print.m_bRasterMulti = 1;
    ASSERT_TRUE(view->PrintToRasterFiles()) << messages;
    EXPECT_EQ(Shell("tiffinfo '" + dir + "/plan.tif' 2>/dev/null | grep -c 'TIFF Directory'"), "3\n");
    fs::remove(dir + "/plan.tif");

    // Two documents of a batch: the first keeps its sheets in the batch
    // raster, the last saves all six.
    view->m_print.m_bLastOfBatch = 0;
    ASSERT_TRUE(view->PrintToRasterFiles()) << messages;
    EXPECT_FALSE(fs::exists(dir + "/plan.tif"));
    ASSERT_NE(view->m_print.m_pBatchRaster, nullptr);
    EXPECT_EQ(view->m_print.m_pBatchRaster->GetPageCount(), 3);
    view->m_print.m_bLastOfBatch = 1;
    ASSERT_TRUE(view->PrintToRasterFiles()) << messages;
    EXPECT_EQ(view->m_print.m_pBatchRaster, nullptr);
    EXPECT_EQ(Shell("tiffinfo '" + dir + "/plan.tif' 2>/dev/null | grep -c 'TIFF Directory'"), "6\n");
}

TEST_F(PrintToRasterTest, ExistingPageFilesAreReplacedOnlyAfterOneQuestion) {
    CQentXPView* view = OpenDrawing();
    auto write = [](const std::string& path) { std::FILE* f = std::fopen(path.c_str(), "wb"); std::fputs("old", f); std::fclose(f); };
    auto read = [](const std::string& path) {
        std::string s(16, '\0');
        std::FILE* f = std::fopen(path.c_str(), "rb");
        s.resize(f ? std::fread(s.data(), 1, s.size(), f) : 0);
        if (f) std::fclose(f);
        return s;
    };
    int asked = 0;
    int answer = IDNO;
    AfxSetMessageBoxHook([&](CWnd*, const CString& text, const CString&, UINT) {
        ++asked;
        messages += std::string(text.GetString()) + "\n";
        return answer;
    });
    struct Case {
        std::vector<const char*> existing;
        int answer;
        const char* question;  // "" when nothing is asked
    } cases[] = {
        {{"plan_002.tif"}, IDNO, "/plan_002.tif already exists.\nDo you want to replace it?"},
        {{"plan_001.tif", "plan_003.tif"}, IDNO, "/plan_001.tif and 1 more of the page files already exist."},
        {{"plan_002.tif"}, IDYES, "/plan_002.tif already exists."},
        {{}, IDNO, ""},
    };
    for (const Case& c : cases) {
        for (const auto& e : fs::directory_iterator(dir)) fs::remove(e.path());
        for (const char* name : c.existing) write(dir + "/" + name);
        asked = 0;
        answer = c.answer;
        messages.clear();
        const BOOL printed = view->PrintToRasterFiles();
        SCOPED_TRACE(c.question);
        EXPECT_EQ(asked, *c.question ? 1 : 0) << messages;
        EXPECT_NE(messages.find(c.question), std::string::npos) << messages;
        EXPECT_EQ(printed, c.answer == IDYES || !*c.question);
        for (const char* name : {"plan_001.tif", "plan_002.tif", "plan_003.tif"}) {
            const bool old = std::find_if(c.existing.begin(), c.existing.end(), [&](const char* e) {
                                 return std::string(e) == name;
                             }) != c.existing.end();
            const std::string bytes = read(dir + "/" + name);
            if (printed) EXPECT_EQ(bytes.substr(0, 2), "II") << name << ": a new TIFF";
            else if (old) EXPECT_EQ(bytes, "old") << name << ": kept";
            else EXPECT_FALSE(fs::exists(dir + "/" + name)) << name << ": nothing written";
        }
    }
}

TEST_F(PrintToRasterTest, NoPaperOrDpiIsRefused) {
    CQentXPView* view = OpenDrawing();
    view->m_print.m_nRasterDpi = 0;
    EXPECT_FALSE(view->PrintToRasterFiles());
    view->m_print.m_nRasterDpi = 100;
    view->m_print.m_nRasterSize = 7;
    EXPECT_FALSE(view->PrintToRasterFiles());
    EXPECT_NE(messages.find("paper size"), std::string::npos);
    EXPECT_TRUE(fs::is_empty(dir));
}

TEST_F(PrintToRasterTest, ProgressEscapeAndTheAskAboveAHundredSheets) {
    CQentXPView* view = OpenDrawing();
    ASSERT_TRUE(view->PrintToRasterFiles()) << messages;
    EXPECT_NE(std::find(host.status.begin(), host.status.end(), "1 / 3"), host.status.end());
    EXPECT_NE(std::find(host.status.begin(), host.status.end(), "3 / 3"), host.status.end());
    for (const char* name : {"plan_001.tif", "plan_002.tif", "plan_003.tif"}) fs::remove(dir + "/" + name);

    // Escape held: stopped before the first sheet, nothing saved.
    AfxSetKeyStateHook([](int key) -> SHORT { return key == VK_ESCAPE ? SHORT(0x8000) : SHORT(0); });
    EXPECT_FALSE(view->PrintToRasterFiles());
    AfxSetKeyStateHook(nullptr);
    EXPECT_TRUE(fs::is_empty(dir));

    // 10:1 makes 21 x 10 sheets: asked, and No prints nothing.
    view->m_print.m_dScale1 = 10;
    AfxSetMessageBoxHook([this](CWnd*, const CString& text, const CString&, UINT) {
        messages += std::string(text.GetString()) + "\n";
        return IDNO;
    });
    EXPECT_FALSE(view->PrintToRasterFiles());
    EXPECT_NE(messages.find("210 sheets"), std::string::npos) << messages;
    EXPECT_TRUE(fs::is_empty(dir));
}

TEST_F(PrintToRasterTest, ThePaperHeadIsAFramedBoxAtItsPositionOnTheSheet) {
    CQentXPView* view = OpenDrawing();
    doc.SetTitle("plan.tif");
    CPrintSettings& p = view->m_print;
    p.m_bFit = 1;
    p.m_bPaperHead = p.m_bFileName = 1;
    p.m_nXPos = 20;
    p.m_nYPos = 80;
    p.m_nRasterColor = 3;
    // Kept in the batch raster (not the last of a batch) to be read here.
    p.m_bLastOfBatch = 0;
    ASSERT_TRUE(view->PrintToRasterFiles()) << messages;
    CTRaster* sheet = p.m_pBatchRaster;
    ASSERT_NE(sheet, nullptr);
    // 100 dpi: the box's corner at 20 / 25.4 x 100 = 79, 80 / 25.4 x 100 = 315;
    // black frame, white inside, over the drawing (black, fitted: 99 mm high
    // from 55 mm down).
    const int left = 79, top = 315;
    EXPECT_EQ(sheet->GetPixelColor(left, top + 5), RGB(0, 0, 0));
    EXPECT_EQ(sheet->GetPixelColor(left + 5, top), RGB(0, 0, 0));
    EXPECT_EQ(sheet->GetPixelColor(left + 2, top + 2), RGB(255, 255, 255));
    EXPECT_EQ(sheet->GetPixelColor(left - 3, top + 5), RGB(0, 0, 0)) << "the drawing around the box";
    // A line of 8 points: the box is 4 mm (16 pixels) high.
    int bottom = top + 1;
    while (bottom < top + 40 && sheet->GetPixelColor(left + 2, bottom) != RGB(0, 0, 0)) ++bottom;
    EXPECT_NEAR(bottom - top, 16, 1);
    delete p.m_pBatchRaster;
    p.m_pBatchRaster = nullptr;
}
