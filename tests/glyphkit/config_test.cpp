// glyphkit's configuration: algorithm names and choices in the host's profile,
// the string table behind the resource scope, and the unknown algorithm.
#include <gtest/gtest.h>

#include <cstdlib>

#include "glyphkit/config/glyphres.h"
#include "tests/glyphkit/glyphtest.h"
#include "glyphkit/config/ocrconfig.h"
#include "tests/glyphkit/pagefixture.h"
#include "glyphkit/scan/scan.h"

namespace {

// Checks the algorithm names and choices, the scope that switches the resource handle, and what a
// scan returns for good, unknown and unreadable input. Choices are kept in the profile map of
// TestHost, so a value stored there, through COCRConfig or directly, is the one a CScan built with
// algorithm -1 picks up. The resource handle, the scope depth and the hosted state are shared by
// the whole process, so a test that changes them has to put them back or run in a child process.
// Scan gives a page that the caller owns, or null when the algorithm is unknown.
TEST(OcrConfig, AlgorithmNames) {
    COCRConfig config;
    EXPECT_EQ(config.GetScanAlgorithmCount(), 3);
    EXPECT_EQ(config.GetNetAlgorithmCount(), 6);
    struct Case {
        bool scanner;
        int n;
        const char* name;
    };
    // The first index past each list, 3 for scanners and 6 for nets, must give the fallback text;
    // -1 is tried for scanners only.
    const Case cases[] = {
        {true, 0, "Baseline algorithm (Fast)"},
        {true, 1, "New algorithm(1)"},
        {true, 2, "New algorithm(2)"},
        {true, 3, "Couldn't load name from string table!"},
        {true, -1, "Couldn't load name from string table!"},
        {false, 0, "RBFN with moments preprocessing"},
        {false, 1, "RBFN with histogram preprocessing"},
        {false, 2, "RBFN without preprocessing"},
        {false, 3, "RBFN (True) with moments preprocessing"},
        {false, 4, "RBFN (True) with histogram preprocessing"},
        {false, 5, "RBFN (True) without preprocessing"},
        {false, 6, "Couldn't load name from string table!"},
        {false, 14, "Couldn't load name from string table!"},  // the id of a scanner name
    };
    for (const Case& c : cases) {
        const CString name = c.scanner ? config.GetScanAlgorithmName(c.n) : config.GetNetAlgorithmName(c.n);
        EXPECT_STREQ(name.GetString(), c.name) << (c.scanner ? "scanner " : "net ") << c.n;
    }
}

TEST(OcrConfig, ChoicesLiveInTheHostsProfile) {
    glyphtest::TestHost host;
    COCRConfig config;
    EXPECT_EQ(config.GetScanAlgorithm(), 0);
    EXPECT_EQ(config.GetNetAlgorithm(), 0);
    // The setters return nonzero on success. 2 and 5 are the highest indexes the counts of 3 and 6
    // allow.
    EXPECT_NE(config.SetScanAlgorithm(2), 0);
    EXPECT_NE(config.SetNetAlgorithm(5), 0);
    EXPECT_EQ(host.profile["Glyph kit\\Scanner algorithm"], 2);
    EXPECT_EQ(host.profile["Glyph kit\\Net algorithm"], 5);
    EXPECT_EQ(config.GetScanAlgorithm(), 2);
    EXPECT_EQ(config.GetNetAlgorithm(), 5);
    // Out of range: 0, nothing written.
    EXPECT_EQ(config.SetNetAlgorithm(6), 0);
    EXPECT_EQ(config.SetNetAlgorithm(-1), 0);
    // 3 equals the scanner count, so a bound written as n <= count would fail here.
    EXPECT_EQ(config.SetScanAlgorithm(3), 0);
    // Refused calls must leave the earlier 2 and 5 as they were, neither reset nor clamped.
    EXPECT_EQ(host.profile["Glyph kit\\Scanner algorithm"], 2);
    EXPECT_EQ(host.profile["Glyph kit\\Net algorithm"], 5);
    // A stored value out of range is read as it is.
    host.profile["Glyph kit\\Scanner algorithm"] = 9;
    // The getter does not clamp, so its caller can receive an index that has no algorithm.
    EXPECT_EQ(config.GetScanAlgorithm(), 9);
}

TEST(ResourceScope, OnlyTheOutermostScopeSwitchesAndRestores) {
    CString text;
    // A made-up handle with no module behind it, good for comparing and for making a lookup fail.
    const HINSTANCE host = reinterpret_cast<HINSTANCE>(0x1234);
    GlyphSetResourceHandle(host);
    EXPECT_FALSE(GlyphLoadString(IDS_GLYPH_SCAN_BASELINE, text));  // the host's module has no such string
    {
        CDLLResources outer;
        EXPECT_EQ(GlyphGetResourceHandle(), GlyphModuleInstance());
        {
            // The nested scope raises the depth to 2 but leaves the handle alone. If its end
            // restored the handle, the rest of the outer scope would look for strings in the
            // host's module.
            CDLLResources inner;
            EXPECT_EQ(GlyphResourceScopeDepth(), 2);
            EXPECT_TRUE(GlyphLoadString(IDS_GLYPH_SCAN_BASELINE, text));
            EXPECT_STREQ(text.GetString(), "Baseline algorithm (Fast)");
        }
        EXPECT_EQ(GlyphGetResourceHandle(), GlyphModuleInstance());  // the inner exit left it alone
        // A name loaded inside the caller's scope keeps that scope open.
        EXPECT_STREQ(COCRConfig().GetScanAlgorithmName(1).GetString(), "New algorithm(1)");
        EXPECT_EQ(GlyphResourceScopeDepth(), 1);
        EXPECT_TRUE(GlyphLoadString(IDS_GLYPH_ERROR, text));
    }
    EXPECT_EQ(GlyphResourceScopeDepth(), 0);
    EXPECT_EQ(GlyphGetResourceHandle(), host);
    // The handle is process-wide, so the made-up value must not stay behind for later tests.
    GlyphSetResourceHandle(nullptr);
}

TEST(ScanAlgorithm, AnUnknownAlgorithmReachesTheMessageSinkAndGivesNoPage) {
    glyphtest::TestHost host;
    pagefixture::Page page(100, 60);
    page.Text("AH", 10, 10, 4, 4, 20);
    pagefixture::PageFile file(page);
    CString path = file.Path();
    // 3 is the first index past the valid ones, and -2 shows that not every negative number means
    // "use the profile".
    for (int algorithm : {3, -2, 100}) {
        // Messages pile up in the host; clearing them makes the count of 1 below belong to this
        // round.
        host.messages.clear();
        CScan scan(&path, algorithm);
        EXPECT_EQ(scan.Scan(60, 10, 1, nullptr, nullptr), nullptr);
        ASSERT_EQ(host.messages.size(), 1u) << algorithm;
        EXPECT_EQ(host.messages[0], "Error: Trying to use an algorithm that doesn't exist for character segmentation!");
    }
    // -1 takes the profile value; an unknown one there is reported the same way.
    host.messages.clear();
    // Stored straight into the map, because SetScanAlgorithm would refuse 7.
    host.profile["Glyph kit\\Scanner algorithm"] = 7;
    CScan fromProfile(&path, -1);
    EXPECT_EQ(fromProfile.Scan(60, 10, 1, nullptr, nullptr), nullptr);
    EXPECT_EQ(host.messages.size(), 1u);
}

TEST(ScanAlgorithm, MinusOneTakesTheProfileValue) {
    glyphtest::TestHost host;
    pagefixture::Page page(200, 60);
    page.Text("AHE 023", 10, 10, 4, 4, 20);
    pagefixture::PageFile file(page);
    CString path = file.Path();
    // Stored before the CScan is built, so the test holds whether the constructor or Scan reads
    // the profile.
    host.profile["Glyph kit\\Scanner algorithm"] = 1;
    CScan bands(&path, -1);
    std::unique_ptr<CSegmentedPage> result(bands.Scan(60, 10, 1, nullptr, nullptr));
    ASSERT_NE(result, nullptr);
    ASSERT_GT(result->GetCountTextArea(), 0);
    EXPECT_TRUE(result->GetHeadTextArea()->IsEmptyRow());  // column bands: areas without rows
    EXPECT_EQ(result->GetHeadTextArea()->m_rcBox.bottom, 60);
    EXPECT_TRUE(host.messages.empty());

    // The same page under algorithm 0 gives one area with one row instead of areas without rows,
    // which shows that the profile value really picked the algorithm.
    host.profile["Glyph kit\\Scanner algorithm"] = 0;
    CScan baseline(&path, -1);
    result.reset(baseline.Scan(60, 10, 1, nullptr, nullptr));
    ASSERT_NE(result, nullptr);
    ASSERT_EQ(result->GetCountTextArea(), 1);
    EXPECT_EQ(result->GetHeadTextArea()->GetCountRow(), 1);
}

TEST(ScanInput, AFileThatCannotBeReadGivesAnEmptyPage) {
    glyphtest::TestHost host;
    CString missing("/nonexistent/glyphkit/page.tif");
    CScan scan(&missing, 0);
    std::unique_ptr<CSegmentedPage> result(scan.Scan(60, 10, 1, nullptr, nullptr));
    // A file that cannot be read gives a page without text areas, not null; null is what an
    // unknown algorithm gives.
    ASSERT_NE(result, nullptr);
    EXPECT_TRUE(result->IsEmptyTextArea());
    // The cast selects the path constructor; a bare nullptr would fit the header pointer just as
    // well.
    CScan none(static_cast<CString*>(nullptr), 2);
    result.reset(none.Scan(60, 10, 1, nullptr, nullptr));
    ASSERT_NE(result, nullptr);
    // Either form of an empty result is accepted. The order matters: the head area is asked for
    // only when there is one.
    EXPECT_TRUE(result->IsEmptyTextArea() || result->GetHeadTextArea()->IsEmptyRow());
}

TEST(ScanInput, AHeaderGivesABlankPageOfItsSize) {
    glyphtest::TestHost host;
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = 300;
    header.biHeight = 40;
    header.biBitCount = 1;
    // 11811 pixels per metre x 0.0254 = 299.9994.
    header.biXPelsPerMeter = 11811;  // 300 dpi
    CScan scan(&header, 1);
    std::unique_ptr<CSegmentedPage> result(scan.Scan(60, 10, 1, nullptr, nullptr));
    ASSERT_NE(result, nullptr);
    EXPECT_TRUE(result->IsEmptyTextArea());  // white paper, no ink
}

}  // namespace

namespace {

// Hosted mode changes module-wide state for good, so it runs in a child process.
TEST(ResourceScopeDeathTest, AHostedLibraryStaysOnItsOwnResources) {
    // The threadsafe style starts the test binary afresh for the child instead of only forking.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child reports through its exit code, since a failed EXPECT inside it would not reach the
    // parent's results.
    EXPECT_EXIT(
        {
            auto* host = new glyphtest::TestHost;
            OCRAcadVark(host);
            GlyphSetResourceHandle(nullptr);
            { CDLLResources scope; }
            bool ok = GlyphIsHosted() && GlyphGetResourceHandle() == GlyphModuleInstance();
            ok = ok && COCRConfig().SetScanAlgorithm(2) != 0 && host->profile["Glyph kit\\Scanner algorithm"] == 2;
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
