// The open dialog's preview off screen: thumbnails of the files a user meets
// (a scan, a PDF, a drawing with a small stored preview, a plot, a folder)
// painted into the pane the way the desktop's chooser shows it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/prevfiledia.h"
#include "app/programdefault.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/icon.h"
#include "raster/traster.h"
#include "tests/app/previewscan.h"
#include "tests/app/settings_fixture.h"
#include "tests/platform/pdfkit/pdfwrite.h"
#include "platform/mfc/win/winhooks.h"

namespace {

namespace fs = std::filesystem;

constexpr COLORREF kBlack = RGB(0, 0, 0), kWhite = RGB(255, 255, 255), kMarker = RGB(0, 200, 0);
constexpr COLORREF kIconColour = RGB(200, 30, 40);

COLORREF PixelOf(CBitmap& bitmap, int x, int y) {
    HDC mem = ::CreateCompatibleDC(nullptr);
    HBITMAP old = ::SelectObject(mem, static_cast<HBITMAP>(bitmap));
    const COLORREF c = ::GetPixel(mem, x, y);
    ::SelectObject(mem, old);
    ::DeleteDC(mem);
    return c;
}

// Colours within a small distance: a scaled-down scan's black is a dark grey.
testing::AssertionResult Near(COLORREF got, COLORREF want) {
    for (int shift : {0, 8, 16}) {
        const int a = static_cast<int>((got >> shift) & 0xFF), b = static_cast<int>((want >> shift) & 0xFF);
        if (std::abs(a - b) > 40)
            return testing::AssertionFailure() << std::hex << "0x" << got << " is not near 0x" << want;
    }
    return testing::AssertionSuccess();
}

// A memory surface of the pane's size, filled with a marker colour, that the
// dialog's WM_PAINT draws into.
class PaneSurface {
public:
    explicit PaneSurface(CSize size) : m_size(size) {
        HDC screen = ::GetDC(nullptr);
        m_dc = ::CreateCompatibleDC(screen);
        m_bitmap = ::CreateCompatibleBitmap(screen, size.cx, size.cy);
        ::ReleaseDC(nullptr, screen);
        m_old = ::SelectObject(m_dc, m_bitmap);
        CDC::FromHandle(m_dc)->FillSolidRect(0, 0, size.cx, size.cy, kMarker);
    }
    ~PaneSurface() {
        ::SelectObject(m_dc, m_old);
        ::DeleteDC(m_dc);
        ::DeleteObject(m_bitmap);
    }
    void Paint(CFileDialog& dlg) { dlg.OnPaneMessage(WM_PAINT, reinterpret_cast<WPARAM>(m_dc), 0); }
    COLORREF At(int x, int y) const { return ::GetPixel(m_dc, x, y); }
    CSize m_size;

private:
    HDC m_dc = nullptr;
    HBITMAP m_bitmap = nullptr;
    HBITMAP m_old = nullptr;
};

class PreviewTest : public PrivateSettingsTest {
protected:
    void SetUp() override {
        PrivateSettingsTest::SetUp();
        char tmpl[] = "/tmp/mv-preview-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_dir = tmpl;
        fs::create_directory(m_dir + "/tmp");
        const char* old = getenv("TMPDIR");
        m_hadTmp = old != nullptr;
        if (old) m_oldTmp = old;
        setenv("TMPDIR", (m_dir + "/tmp").c_str(), 1);
        // The desktop's icon of every type: one red 32 x 32 square.
        m_prevIconHook = AfxSetFileIconHook([](const CString&, int size) {
            return AfxCreateIconFromPixels(size, size, std::vector<DWORD>(size * size, 0xFF000000u | 0xC81E28u));
        });
    }
    void TearDown() override {
        AfxSetFileIconHook(m_prevIconHook);
        if (m_hadTmp) setenv("TMPDIR", m_oldTmp.c_str(), 1);
        else unsetenv("TMPDIR");
        fs::remove_all(m_dir);
        PrivateSettingsTest::TearDown();
    }
    std::string Path(const char* name) const { return m_dir + "/" + name; }

    std::string WriteScan() {
        const std::string path = Path("plan.tif");
        EXPECT_TRUE(WriteHalfBlackScan(path));
        return path;
    }

    // A DWG file that stores a w x h preview (24 bits, all blue) and holds
    // nothing else a reader could use.
    std::string WriteDwg(const char* name, int w, int h) {
        std::vector<BYTE> dib(40, 0);
        auto put32 = [](std::vector<BYTE>& v, size_t at, uint32_t x) {
            for (int i = 0; i < 4; ++i) v[at + i] = static_cast<BYTE>(x >> (8 * i));
        };
        put32(dib, 0, 40);
        put32(dib, 4, static_cast<uint32_t>(w));
        put32(dib, 8, static_cast<uint32_t>(h));
        dib[12] = 1;
        dib[14] = 24;
        const size_t stride = (static_cast<size_t>(w) * 3 + 3) / 4 * 4;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w * 3; ++x) dib.push_back(x % 3 == 0 ? 0xFF : 0);
        dib.resize(40 + stride * h, 0);
        // Header, the image seeker at 0x0D, at 0x20 the sentinel, the size,
        // one entry (code 2: the bitmap) and then the bitmap.
        std::vector<BYTE> file(0x20, 0);
        memcpy(file.data(), "AC1018", 6);
        put32(file, 0x0D, 0x20);
        const BYTE sentinel[16] = {0x1F, 0x25, 0x6D, 0x07, 0xD4, 0x36, 0x28, 0x28,
                                   0x9D, 0x57, 0xCA, 0x3F, 0x9D, 0x44, 0x10, 0x2B};
        file.insert(file.end(), sentinel, sentinel + 16);
        const size_t sizeAt = file.size();
        file.resize(file.size() + 4 + 1 + 9, 0);
        file[sizeAt + 4] = 1;
        file[sizeAt + 5] = 2;
        put32(file, sizeAt + 6, static_cast<uint32_t>(file.size()));
        put32(file, sizeAt + 10, static_cast<uint32_t>(dib.size()));
        put32(file, sizeAt, static_cast<uint32_t>(dib.size() + 14));
        file.insert(file.end(), dib.begin(), dib.end());
        const std::string path = Path(name);
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), file.size());
        return path;
    }

    std::string m_dir, m_oldTmp;
    bool m_hadTmp = false;
    AFX_FILEICON_HOOK m_prevIconHook;
};

// MakePreviewBitmap: each kind of file by the reader that takes it, at its
// fitted size (the longer side is the size asked for).
TEST_F(PreviewTest, EachKindOfFileGetsItsThumbnailAtTheFittedSize) {
    const std::string tif = WriteScan();
    const std::string pdf = Path("sheet.pdf");
    pdftest::Page page;   // 200 x 100 points, the left half black
    page.x = 0, page.y = 0, page.w = 100, page.h = 100;
    ASSERT_TRUE(pdftest::WriteFile(pdf, pdftest::MakePdf({page})));
    const std::string bigDwg = WriteDwg("large.dwg", 200, 150);
    const std::string smallDwg = WriteDwg("small.dwg", 64, 48);
    const std::string text = Path("notes.txt");
    std::ofstream(text) << "not a drawing\n";
    struct Case {
        const char* what;
        std::string path;
        CSize size;
        COLORREF left, right;   // a pixel a quarter in from each side, in the middle row
    } cases[] = {
        {"a TIFF scan: its pixels", tif, {240, 120}, kBlack, kWhite},
        {"a PDF: its first page", pdf, {240, 120}, kBlack, kWhite},
        {"a DWG's stored preview larger than half the size", bigDwg, {240, 180}, RGB(0, 0, 255), RGB(0, 0, 255)},
        {"a DWG's stored preview of 64 x 48: the type's icon", smallDwg, {240, 240}, kIconColour, kIconColour},
        {"a file no reader takes: the type's icon", text, {240, 240}, kIconColour, kIconColour},
    };
    for (const Case& c : cases) {
        std::unique_ptr<CBitmap> b(MakePreviewBitmap(c.path.c_str(), 240));
        ASSERT_TRUE(b) << c.what;
        const CSize s = b->GetBitmapDimension();
        EXPECT_EQ(s, c.size) << c.what;
        EXPECT_TRUE(Near(PixelOf(*b, s.cx / 4, s.cy / 2), c.left)) << c.what;
        EXPECT_TRUE(Near(PixelOf(*b, s.cx * 3 / 4, s.cy / 2), c.right)) << c.what;
    }
}

// A plot of three pages shows its first page and leaves none of its page
// files behind.
TEST_F(PreviewTest, APlotShowsItsFirstPageAndLeavesNoTemporaryFile) {
    const std::string plot = Path("three.plt");
    std::ofstream(plot) << "IN;SP1;PU0,0;PD4000,0,4000,2000,0,2000,0,0;PG;PU0,0;PD1000,1000;PG;PU0,0;PD500,2000;PG;";
    std::unique_ptr<CBitmap> b(MakePreviewBitmap(plot.c_str(), 240));
    ASSERT_TRUE(b);
    const CSize s = b->GetBitmapDimension();
    EXPECT_EQ(s.cx, 240);
    EXPECT_LT(s.cy, 240) << "the first page (wider than high) sets the shape";
    EXPECT_TRUE(fs::is_empty(m_dir + "/tmp")) << "a page file of the plot is left";
}

// The pane: a scan is fitted into the area, centred, inside the sunken
// frame; a folder shows the empty area in the menu colour.
TEST_F(PreviewTest, ThePaneFitsTheScanIntoTheSunkenFrameAndAFolderShowsTheEmptyArea) {
    CDefault settings;
    CPrevFileDia dlg(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, "All files (*.*)|*.*||", nullptr,
                     &settings);
    dlg.OnPaneMessage(WM_INITDIALOG, 0, 0);
    ASSERT_TRUE(dlg.m_bPaneChecked);
    PaneSurface pane(dlg.m_sizePane);
    const int W = pane.m_size.cx, H = pane.m_size.cy;
    ASSERT_GT(W, H) << "the area of template 520 is wider than high";

    dlg.SetCurrentFile(WriteScan().c_str());
    EXPECT_EQ(dlg.m_nPaneInvalidations, 1);
    pane.Paint(dlg);
    // The scan (2 : 1) takes the area's width; its height W / 2 is centred.
    const int h = W / 2, top = (H - h) / 2;
    EXPECT_EQ(pane.At(W / 2, top - 1), kMarker) << "painted above the fitted area";
    EXPECT_EQ(pane.At(W / 2, top), GetSysColor(COLOR_BTNSHADOW)) << "the frame's top";
    EXPECT_EQ(pane.At(0, H / 2), GetSysColor(COLOR_BTNSHADOW)) << "the frame's left";
    EXPECT_EQ(pane.At(W - 1, H / 2), GetSysColor(COLOR_BTNHIGHLIGHT)) << "the frame's right";
    EXPECT_EQ(pane.At(W / 2, top + h - 1), GetSysColor(COLOR_BTNHIGHLIGHT)) << "the frame's bottom";
    EXPECT_TRUE(Near(pane.At(W / 4, H / 2), kBlack));
    EXPECT_TRUE(Near(pane.At(W * 3 / 4, H / 2), kWhite));
    EXPECT_EQ(pane.At(W / 2, top + h), kMarker) << "painted below the fitted area";

    // The same path again repaints nothing; a folder shows the empty area.
    dlg.SetCurrentFile(Path("plan.tif").c_str());
    EXPECT_EQ(dlg.m_nPaneInvalidations, 1);
    dlg.SetCurrentFile(m_dir.c_str());
    EXPECT_EQ(dlg.m_nPaneInvalidations, 2);
    pane.Paint(dlg);
    EXPECT_EQ(pane.At(0, 0), GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(pane.At(W - 1, H - 1), GetSysColor(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(pane.At(W / 4, H / 2), GetSysColor(COLOR_MENU));
}

// Unchecking "Preview image" clears the area at once, and the next start
// opens the dialog with the box unchecked.
TEST_F(PreviewTest, UncheckingClearsAtOnceAndStaysSoAfterARestart) {
    const std::string tif = WriteScan();
    {
        CDefault settings;
        CPrevFileDia dlg(TRUE, nullptr, nullptr, 0, nullptr, nullptr, &settings);
        dlg.SetCurrentFile(tif.c_str());
        PaneSurface pane(dlg.m_sizePane);
        dlg.m_bPaneChecked = FALSE;   // the user's click
        const int before = dlg.m_nPaneInvalidations;
        EXPECT_EQ(dlg.OnPaneMessage(WM_COMMAND, MAKEWPARAM(CPrevFileDia::IDC_PREVIEW, BN_CLICKED), 0), 1);
        EXPECT_FALSE(dlg.m_bPreview);
        EXPECT_EQ(dlg.m_nPaneInvalidations, before + 1) << "the area is not repainted at once";
        pane.Paint(dlg);
        EXPECT_EQ(pane.At(pane.m_size.cx / 4, pane.m_size.cy / 2), GetSysColor(COLOR_MENU));
    }   // the dialog goes first, then the settings are saved
    CDefault restarted;
    EXPECT_EQ(restarted.m_nShowPreview, 0);
    CPrevFileDia again(TRUE, nullptr, nullptr, 0, nullptr, nullptr, &restarted);
    again.OnPaneMessage(WM_INITDIALOG, 0, 0);
    EXPECT_FALSE(again.m_bPreview);
    EXPECT_FALSE(again.m_bPaneChecked);
}

}  // namespace
