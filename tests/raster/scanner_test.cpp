// Scan settings validation, and scanning from SANE's test backend through a
// private configuration that names no other backend.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "raster/craster.h"
#include "raster/rasterhost.h"
#include "raster/scanner.h"
#include "tests/raster/saneconfig.h"

namespace {

// In both kinds of list the first value is the current one and the second the default. An
// enumeration then lists the offered values, while a range has its minimum third and its maximum
// fifth. The flag tells the two apart, because their lengths can be equal.
CScanCapList Enum(std::vector<int> v) { return CScanCapList{std::move(v), true}; }
CScanCapList Range(std::vector<int> v) { return CScanCapList{std::move(v), false}; }

CScanCaps Caps() {
    CScanCaps c;
    // Types are tested as 1 << type, so 0xF sets the lowest four bits.
    c.pixelTypeMask = 0xF;
    c.maxWidth = 216;
    c.maxHeight = 297;
    // Current and default are both 200 here, and the offered values start at 100. Cases that must
    // tell current from default bring their own list.
    c.resolution = Enum({200, 200, 100, 150, 200, 300, 400, 600});
    c.brightness = Range({5, 0, -100, 0, 100});
    c.threshold = Range({128, 128, 0, 0, 255});
    return c;
}

// Plain function pointers suffice because the lambdas in the table capture nothing. request may
// change the capabilities as well as the settings; expect sees only the validated result.
struct ValidateCase {
    const char* name;
    void (*request)(CScanSettings&, CScanCaps&);
    void (*expect)(const CScanSettings&);
};

// Each case changes a baseline of 300 dpi grey and the lists from Caps. For the enumeration, 310
// is 10 away from 300 and goes there, while 350 is 50 away from both 300 and 400 and takes the
// earlier one.
const ValidateCase kCases[] = {
    {"enumeration picks the nearest", [](CScanSettings& r, CScanCaps&) { r.resolution = 310; },
     [](const CScanSettings& s) { EXPECT_EQ(s.resolution, 300); }},
    {"enumeration tie picks the first", [](CScanSettings& r, CScanCaps&) { r.resolution = 350; },
     [](const CScanSettings& s) { EXPECT_EQ(s.resolution, 300); }},
    {"enumeration far off picks the current",
     [](CScanSettings& r, CScanCaps&) { r.resolution = 20000; },
     [](const CScanSettings& s) { EXPECT_EQ(s.resolution, 200); }},
    {"enumeration holding a zero item is still an enumeration",
     [](CScanSettings& r, CScanCaps& c) {
         // Five values with a zero in fourth place look just like a range, so only the flag can
         // decide. Read as an enumeration, -40 is 39 away from -1, 40 from 0 and 41 from 1, which
         // gives -1.
         c.brightness = Enum({1, 1, -1, 0, 1});
         r.brightness = -40;
     },
     [](const CScanSettings& s) { EXPECT_EQ(s.brightness, -1); }},
    {"range keeps a value inside",
     [](CScanSettings& r, CScanCaps& c) {
         c.resolution = Range({200, 200, 75, 0, 1200});
         r.resolution = 310;
     },
     [](const CScanSettings& s) { EXPECT_EQ(s.resolution, 310); }},
    {"range gives the default outside",
     [](CScanSettings& r, CScanCaps& c) {
         // Current 150 and default 200 differ on purpose: 2000 lies above 1200, and the result of
         // 200 shows that the default is used, not the current value or the nearest limit.
         c.resolution = Range({150, 200, 75, 0, 1200});
         r.resolution = 2000;
     },
     [](const CScanSettings& s) { EXPECT_EQ(s.resolution, 200); }},
    {"resolution zero asks for the first offered", [](CScanSettings& r, CScanCaps&) { r.resolution = 0; },
     [](const CScanSettings& s) { EXPECT_EQ(s.resolution, 100); }},
    {"single value is taken",
     [](CScanSettings& r, CScanCaps& c) {
         // A list of one value leaves no choice, so 600 replaces the requested 300 even though the
         // list is not flagged as an enumeration.
         c.resolution = Range({600});
         r.resolution = 300;
     },
     [](const CScanSettings& s) { EXPECT_EQ(s.resolution, 600); }},
    {"black and white without it becomes grey",
     [](CScanSettings& r, CScanCaps& c) {
         // Both grey and RGB are on offer, so this also fixes the order in which substitutes are
         // tried.
         c.pixelTypeMask = (1 << kScanGrey) | (1 << kScanRgb);
         r.pixelType = kScanBlackWhite;
     },
     [](const CScanSettings& s) { EXPECT_EQ(s.pixelType, kScanGrey); }},
    {"grey without it becomes palette first",
     [](CScanSettings& r, CScanCaps& c) {
         c.pixelTypeMask = (1 << kScanPalette) | (1 << kScanRgb);
         r.pixelType = kScanGrey;
     },
     [](const CScanSettings& s) { EXPECT_EQ(s.pixelType, kScanPalette); }},
    {"nothing offered gives black and white",
     [](CScanSettings& r, CScanCaps& c) {
         // Black and white is the last resort even though the mask does not offer it, so the
         // result always names a type.
         c.pixelTypeMask = 0;
         r.pixelType = kScanRgb;
     },
     [](const CScanSettings& s) { EXPECT_EQ(s.pixelType, kScanBlackWhite); }},
    {"empty frame gives the scan bed", [](CScanSettings& r, CScanCaps&) { r.frame = RECT{0, 0, 0, 0}; },
     [](const CScanSettings& s) {
         // The bed size comes from maxWidth and maxHeight in Caps.
         EXPECT_EQ(s.frame.right, 216);
         EXPECT_EQ(s.frame.bottom, 297);
     }},
    {"frame inside is kept", [](CScanSettings& r, CScanCaps&) { r.frame = RECT{10, 20, 100, 200}; },
     [](const CScanSettings& s) {
         EXPECT_EQ(s.frame.left, 10);
         EXPECT_EQ(s.frame.bottom, 200);
     }},
    {"frame across the edge is cut", [](CScanSettings& r, CScanCaps&) { r.frame = RECT{100, 100, 400, 500}; },
     [](const CScanSettings& s) {
         // Each edge is limited separately: right 400 becomes 216 and bottom 500 becomes 297,
         // while left 100 stays.
         EXPECT_EQ(s.frame.left, 100);
         EXPECT_EQ(s.frame.right, 216);
         EXPECT_EQ(s.frame.bottom, 297);
     }},
    {"frame outside gives the bed", [](CScanSettings& r, CScanCaps&) { r.frame = RECT{300, 0, 400, 50}; },
     [](const CScanSettings& s) {
         // The frame starts at 300, beyond the 216 wide bed, so cutting it would leave nothing;
         // the whole bed is used instead.
         EXPECT_EQ(s.frame.left, 0);
         EXPECT_EQ(s.frame.right, 216);
     }},
    {"brightness current and threshold in range",
     [](CScanSettings& r, CScanCaps&) {
         // kCurrent stands for the device's own value, the first in the list, so brightness
         // becomes 5 and not the default 0. The threshold of 90 is inside 0 to 255 and is kept.
         r.brightness = CScanSettings::kCurrent;
         r.threshold = 90;
     },
     [](const CScanSettings& s) {
         EXPECT_EQ(s.brightness, 5);
         EXPECT_EQ(s.threshold, 90);
     }},
    {"brightness without a list is 0",
     [](CScanSettings& r, CScanCaps& c) {
         c.brightness = CScanCapList();
         r.brightness = 40;
     },
     [](const CScanSettings& s) { EXPECT_EQ(s.brightness, 0); }},
    {"more pages is copied", [](CScanSettings& r, CScanCaps&) { r.morePages = 1; },
     [](const CScanSettings& s) { EXPECT_EQ(s.morePages, 1); }},
};

TEST(ScanSettings, ValidatedAgainstTheCapabilities) {
    for (const ValidateCase& c : kCases) {
        SCOPED_TRACE(c.name);
        CScanSettings req;
        req.resolution = 300;
        req.pixelType = kScanGrey;
        // Built anew for each case, as a request may rewrite the lists and must not affect the
        // next one.
        CScanCaps caps = Caps();
        c.request(req, caps);
        c.expect(CScanSettings::Validate(req, caps));
    }
}

TEST(ScanSettings, BitsPerPixel) {
    EXPECT_EQ(ScanBitsPerPixel(kScanBlackWhite), 1);
    EXPECT_EQ(ScanBitsPerPixel(kScanGrey), 8);
    EXPECT_EQ(ScanBitsPerPixel(kScanRgb), 24);
    EXPECT_EQ(ScanBitsPerPixel(kScanPalette), 8);
}

TEST(ScanFrame, DeviceDescriptionsAreChecked) {
    // The fields of f are format, last frame, bytes per line, pixels per line, lines and depth. A
    // line must hold its pixels: 12 pixels at 1 bit need 2 bytes, and 4 RGB pixels at 16 bits need
    // 4 * 3 * 2 = 24. A line count of -1 means unknown and is accepted, but 1 << 20 lines are
    // refused.
    struct Case {
        ScanFrameInfo f;
        bool usable;
    };
    const Case cases[] = {
        {{0, true, 8, 8, -1, 8}, true},
        {{0, true, 2, 12, 5, 1}, true},
        {{1, true, 24, 4, 3, 16}, true},
        {{1, true, 12, 4, 3, 8}, true},
        {{2, true, 4, 4, 3, 8}, false},    // one colour of a three-pass scan
        {{0, false, 4, 4, 3, 8}, false},   // more frames follow
        {{1, true, 1, 4, 3, 1}, false},    // colour line art
        {{0, true, 3, 4, 3, 8}, false},    // line shorter than its pixels
        {{0, true, 4, 4, 3, 12}, false},   // depth
        {{0, true, 0, 0, 3, 8}, false},    // no pixels
        {{0, true, 8, 8, 1 << 20, 8}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsUsableScanFrame(c.f), c.usable) << c.f.format << " " << c.f.depth;
}

TEST(ScanFrame, PagesFromDeviceBytes) {
    // Line art: bit 1 is black; only whole lines count.
    const BYTE art[] = {0x80, 0x00, 0x01, 0x00, 0xFF};
    // Nine pixels take 2 bytes a line, so the 5 bytes make two lines and the odd last byte is
    // dropped. The line count is -1, so the height comes from the data alone.
    auto page = MakeScanPage(ScanFrameInfo{0, true, 2, 9, -1, 1}, art, sizeof art, 200, false);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->Height(), 2);
    EXPECT_EQ(page->XResolution(), 200);
    // On a page with a palette the pixel comes back as a marked index, not a colour, so the
    // palette is checked separately: entry 1 is black and entry 0 white.
    EXPECT_EQ(page->GetPixelColor(0, 0), COLORREF(IMG_PALETTE_INDEX | 1));
    EXPECT_EQ(page->Palette()[1].rgbBlue, 0);
    EXPECT_EQ(page->Palette()[0].rgbBlue, 255);
    // 16-bit grey keeps the high byte; the frame's line count caps the lines.
    const uint16_t grey[] = {0x1234, 0xABCD, 0xFFFF, 0x0000};
    // The 8 bytes would fill two lines of 4, but the frame announces one. Samples are in the
    // machine's byte order, which is why a uint16_t array is passed as bytes.
    page = MakeScanPage(ScanFrameInfo{0, true, 4, 2, 1, 16}, reinterpret_cast<const BYTE*>(grey), sizeof grey, 100,
                        false);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->Height(), 1);
    EXPECT_EQ(page->RowPtr(0)[0], 0x12);
    EXPECT_EQ(page->RowPtr(0)[1], 0xAB);
    // RGB comes out blue, green, red.
    const BYTE rgb[] = {10, 20, 30};
    page = MakeScanPage(ScanFrameInfo{1, true, 3, 1, 1, 8}, rgb, sizeof rgb, 100, false);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->RowPtr(0)[0], 30);
    EXPECT_EQ(page->RowPtr(0)[2], 10);
    EXPECT_FALSE(MakeScanPage(ScanFrameInfo{0, true, 4, 4, 3, 8}, rgb, 3, 100, false));  // no whole line
}

// --- the SANE test backend -----------------------------------------------------


class SaneTest : public CSaneFixture<::testing::Test, 2> {
protected:
    void TearDown() override {
        // A scanned raster's path is the prefix TWAIN_ followed by the file name, so Mid(6) gives
        // the file to delete.
        for (const CString& p : m_paths) std::remove(p.Mid(6));
    }
    // Scans and remembers the temporary file for removal.
    BOOL Scan(CTRaster& r, const CString& prompt, const CScanSettings* s) {
        // The path is recorded only on success; a failed scan adds nothing for TearDown to remove.
        const BOOL ok = ScanRaster(r, prompt, s);
        if (ok) m_paths.push_back(r.GetPath());
        return ok;
    }
    std::vector<CString> m_paths;
};


TEST_F(SaneTest, CapabilitiesOfTheTestSource) {
    CScanCaps caps;
    ASSERT_TRUE(QueryTwainCaps(caps));
    EXPECT_TRUE(caps.pixelTypeMask & (1 << kScanGrey));
    EXPECT_TRUE(caps.pixelTypeMask & (1 << kScanRgb));
    EXPECT_TRUE(caps.pixelTypeMask & (1 << kScanBlackWhite));
    EXPECT_GT(caps.maxWidth, 100);
    EXPECT_GT(caps.maxHeight, 100);
    // Has to be an ASSERT, since the checks below index the list up to element 4.
    ASSERT_EQ(caps.resolution.values.size(), 5u);  // a range
    EXPECT_FALSE(caps.resolution.enumeration);
    EXPECT_LE(caps.resolution.values[2], 100);
    EXPECT_GE(caps.resolution.values[4], 600);
}

struct ScanCase {
    int pixelType;
    int resolution;
    int bits;
};

TEST_F(SaneTest, RasterHasTheAskedResolutionAndColour) {
    for (const ScanCase c : {ScanCase{kScanGrey, 100, 8}, ScanCase{kScanRgb, 75, 24},
                             ScanCase{kScanBlackWhite, 150, 1}, ScanCase{kScanPalette, 50, 8}}) {
        SCOPED_TRACE(c.pixelType);
        CScanSettings req;
        req.resolution = c.resolution;
        req.pixelType = c.pixelType;
        // The frame is in millimetres: 20 by 30 at 100 dpi gives about 78.7 by 118.1 pixels. The
        // tolerance of 1.5 used below leaves room for rounding to whole pixels and lines.
        req.frame = RECT{0, 0, 20, 30};
        const CScanSettings s(req, true);
        // Checked before scanning, so a resolution changed by validation is not mistaken for a
        // scanning error.
        EXPECT_EQ(s.resolution, c.resolution);
        CTRaster r;
        ASSERT_TRUE(Scan(r, CString(), &s));
        EXPECT_EQ(r.GetPageCount(), 1);
        EXPECT_EQ(r.GetDpi(), c.resolution);
        EXPECT_EQ(r.GetBitsPerPixel(), c.bits);
        const CSize size = r.GetSize();
        EXPECT_NEAR(size.cx, 20 * c.resolution / 25.4, 1.5);
        EXPECT_NEAR(size.cy, 30 * c.resolution / 25.4, 1.5);
        EXPECT_EQ(r.GetPath().Left(6), CString("TWAIN_"));
        EXPECT_TRUE(std::filesystem::exists(std::string(r.GetPath().Mid(6))));
    }
}

TEST_F(SaneTest, ScannerConstructorsHoldTheScannedPages) {
    CScanSettings req;
    req.resolution = 100;
    req.pixelType = kScanGrey;
    req.frame = RECT{0, 0, 20, 30};
    const CScanSettings s(req, true);
    CTRaster plain(CString(), &s);
    CRaster document(CString(), &s);
    // Both constructors scan by themselves, so their paths are recorded here by hand instead of
    // through Scan.
    for (CTRaster* r : {&plain, static_cast<CTRaster*>(&document)}) {
        ASSERT_TRUE(r->IsLoaded());
        m_paths.push_back(r->GetPath());
        EXPECT_EQ(r->GetPageCount(), 1);
        EXPECT_EQ(r->GetDpi(), 100);
        EXPECT_EQ(r->GetBitsPerPixel(), 8);
        EXPECT_NEAR(r->GetSize().cy, 30 * 100 / 25.4, 1.5);
        EXPECT_EQ(r->GetPath().Left(6), CString("TWAIN_"));
    }
    // The fixture sets up two devices, so this name matches neither of them.
    SetTwainSource("test:9");  // no such source: nothing scanned
    CTRaster none(CString(), nullptr);
    CRaster noneDocument(CString(), nullptr);
    EXPECT_FALSE(none.IsLoaded());
    EXPECT_FALSE(noneDocument.IsLoaded());
    // The chosen source outlives the rasters, so it is set back to the first one.
    SetTwainSource(CString());
}

// Answers Yes to the first two questions for another page.
struct AskingHost : IRasterHost {
    int asked = 0;
    BOOL AskForAnotherPage(const CString& text) override {
        EXPECT_EQ(text, CString("Another page?"));
        // The first two calls return Yes and the third No, so a scan that gives one page a round
        // ends with three pages and three questions.
        return ++asked < 3;
    }
};

TEST_F(SaneTest, MorePagesFromTheFeederOrByAsking) {
    AskingHost host;
    // Declared after host, so it is destroyed first and the host outlives its registration.
    ScopedRasterHost registered(&host);
    CScanSettings req;
    req.resolution = 50;
    req.pixelType = kScanGrey;
    req.morePages = 1;
    req.frame = RECT{0, 0, 10, 10};
    CScanSettings s(req, true);
    s.morePages = 0;  // flat bed, and no question without more pages
    CTRaster one;
    ASSERT_TRUE(Scan(one, "Another page?", &s));
    EXPECT_EQ(one.GetPageCount(), 1);
    EXPECT_EQ(host.asked, 0);
    // The test source's feeder gives several pages in one round: no question.
    s.morePages = 1;
    CTRaster fed;
    ASSERT_TRUE(Scan(fed, "Another page?", &s));
    // How many pages the feeder holds is up to the backend, so only more than one is required.
    EXPECT_GT(fed.GetPageCount(), 1);
    EXPECT_EQ(host.asked, 0);
    // Without settings the flat bed gives one page a round, and the question
    // follows each until it is answered No.
    CTRaster asked;
    ASSERT_TRUE(Scan(asked, "Another page?", nullptr));
    // The count was still 0 after the two scans above, so all three questions belong to this one.
    EXPECT_EQ(host.asked, 3);
    EXPECT_EQ(asked.GetPageCount(), 3);
}

// Picks the source at a fixed index.
struct ChoosingHost : IRasterHost {
    int pick = 0;
    int ChooseScanSource(const std::vector<CString>& names) override {
        EXPECT_GE(names.size(), 2u);
        return pick;
    }
};

TEST_F(SaneTest, SelectedSourceIsUsed) {
    {
        // The inner block ends the host's registration before the scans that follow.
        ChoosingHost host;
        ScopedRasterHost registered(&host);
        host.pick = 1;
        EXPECT_EQ(SelectTwainSource(), 1);
        EXPECT_EQ(GetTwainSource(), CString("test:1"));
        host.pick = -1;
        // A negative pick stands for no choice, and 0 reports that nothing was selected.
        EXPECT_EQ(SelectTwainSource(), 0);
    }
    CTRaster r;
    EXPECT_TRUE(Scan(r, CString(), nullptr));  // the source's own settings
    SetTwainSource("test:9");
    CTRaster none;
    // Calls ScanRaster directly, since a failure is expected and there is no file to remember.
    EXPECT_FALSE(ScanRaster(none, CString(), nullptr));
    EXPECT_FALSE(none.IsLoaded());
    SetTwainSource(CString());
}

}  // namespace
