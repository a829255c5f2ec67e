// The pictures a print makes: a 1-bit scan at 400 dpi with fine lines, dots,
// blocks and markup segments, printed at 1:1 to a two-page PDF (read back
// with pdftoppm) and to a 300 dpi Group 4 TIFF (read back with libtiff),
// compared pixel by pixel with the pictures kept in tests/data/view.
// MORVALEN_UPDATE_REFERENCE=1 writes the references anew.
#include <tiffio.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "afxprint.h"
#include "platform/gdi/printers.h"
#include "tests/view/outputfixture.h"
#include "vector/vdb.h"
#include "view/viewhost.h"

namespace {

constexpr int kW = 1000, kH = 700, kDpi = 400;
constexpr int kWorldPerPixel = 254000 / kDpi;

// Row 0 of the paper table: 70 x 50 mm, the drawing's sheet for the raster print.
struct SheetHost : IViewHost {
    BOOL GetPaperSize(int index, CSize& size) override {
        if (index != 0) return FALSE;
        size = CSize(700000, 500000);
        return TRUE;
    }
};

// A picture of one bit per pixel, 1 for ink.
struct Bits {
    int w = 0, h = 0;
    std::vector<unsigned char> ink;
    bool operator==(const Bits&) const = default;
};

// A binary PGM as pdftoppm writes it, ink where darker than half.
bool ReadPgm(const std::string& path, Bits& out) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int max = 0;
    in >> magic >> out.w >> out.h >> max;
    in.get();
    if (magic != "P5" || out.w <= 0 || out.h <= 0 || max != 255) return false;
    std::vector<unsigned char> grey(size_t(out.w) * size_t(out.h));
    if (!in.read(reinterpret_cast<char*>(grey.data()), std::streamsize(grey.size()))) return false;
    out.ink.resize(grey.size());
    for (size_t i = 0; i < grey.size(); ++i) out.ink[i] = grey[i] < 128;
    return true;
}

bool ReadTiff(const std::string& path, Bits& out) {
    TIFF* t = TIFFOpen(path.c_str(), "r");
    if (!t) return false;
    uint32_t w = 0, h = 0;
    uint16_t bps = 0, photometric = 0;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetField(t, TIFFTAG_BITSPERSAMPLE, &bps);
    TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photometric);
    bool ok = bps == 1 && w > 0 && h > 0;
    out.w = int(w);
    out.h = int(h);
    out.ink.assign(size_t(w) * h, 0);
    std::vector<unsigned char> line(size_t(TIFFScanlineSize(t)));
    for (uint32_t y = 0; ok && y < h; ++y) {
        ok = TIFFReadScanline(t, line.data(), y, 0) >= 0;
        for (uint32_t x = 0; ok && x < w; ++x) {
            const bool one = (line[x >> 3] >> (7 - (x & 7))) & 1;
            out.ink[size_t(y) * w + x] = one == (photometric == PHOTOMETRIC_MINISWHITE);
        }
    }
    TIFFClose(t);
    return ok;
}

// References are kept as binary PBM files (1 for ink).
bool ReadPbm(const std::string& path, Bits& out) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    in >> magic >> out.w >> out.h;
    in.get();
    if (magic != "P4" || out.w <= 0 || out.h <= 0) return false;
    const size_t stride = size_t(out.w + 7) / 8;
    std::vector<unsigned char> packed(stride * size_t(out.h));
    if (!in.read(reinterpret_cast<char*>(packed.data()), std::streamsize(packed.size()))) return false;
    out.ink.resize(size_t(out.w) * size_t(out.h));
    for (int y = 0; y < out.h; ++y)
        for (int x = 0; x < out.w; ++x)
            out.ink[size_t(y) * size_t(out.w) + size_t(x)] = (packed[size_t(y) * stride + size_t(x >> 3)] >> (7 - (x & 7))) & 1;
    return true;
}

bool WritePbm(const std::string& path, const Bits& b) {
    std::ofstream out(path, std::ios::binary);
    out << "P4\n" << b.w << " " << b.h << "\n";
    const size_t stride = size_t(b.w + 7) / 8;
    std::vector<unsigned char> packed(stride * size_t(b.h), 0);
    for (int y = 0; y < b.h; ++y)
        for (int x = 0; x < b.w; ++x)
            if (b.ink[size_t(y) * size_t(b.w) + size_t(x)]) packed[size_t(y) * stride + size_t(x >> 3)] |= 0x80 >> (x & 7);
    out.write(reinterpret_cast<const char*>(packed.data()), std::streamsize(packed.size()));
    return bool(out);
}

// The pixels in which two pictures of one size differ; -1 when the sizes differ.
long Differing(const Bits& a, const Bits& b) {
    if (a.w != b.w || a.h != b.h) return -1;
    long n = 0;
    for (size_t i = 0; i < a.ink.size(); ++i) n += a.ink[i] != b.ink[i];
    return n;
}

}  // namespace

class PrintPictureTest : public OutputTest {
protected:
    void SetUp() override {
        OutputTest::SetUp();
        setenv("CUPS_SERVER", (dir + "/nobody.sock").c_str(), 1);
        AfxResetAppPrinter();
        view = Open(kW, kH, kDpi);
        ImgPage& page = *doc.m_pRaster->GetPage();
        auto ink = [&](int x0, int y0, int x1, int y1) {
            for (int y = std::max(0, y0); y < std::min(kH, y1); ++y)
                for (int x = std::max(0, x0); x < std::min(kW, x1); ++x) page.RowPtr(y)[x >> 3] |= BYTE(0x80 >> (x & 7));
        };
        // A frame, lines of one to four pixels, a field of single dots, blocks.
        ink(10, 10, kW - 10, 14);
        ink(10, kH - 14, kW - 10, kH - 10);
        ink(10, 10, 14, kH - 10);
        ink(kW - 14, 10, kW - 10, kH - 10);
        for (int i = 0; i < 4; ++i) {
            ink(40, 40 + 20 * i, 600, 41 + 20 * i + i);
            ink(40 + 20 * i, 140, 41 + 20 * i + i, 660);
        }
        for (int y = 150; y < 300; y += 3)
            for (int x = 200; x < 400; x += 3) ink(x, y, x + 1, y + 1);
        std::mt19937 rng(7);
        for (int i = 0; i < 60; ++i) {
            const int x = int(rng() % (kW - 100)), y = int(rng() % (kH - 100));
            ink(x, y, x + 2 + int(rng() % 60), y + 2 + int(rng() % 60));
        }
        doc.m_pRaster->NoteChange();
        for (int i = 0; i < 80; ++i) {
            const int x1 = int(rng() % kW), y1 = int(rng() % kH), x2 = int(rng() % kW), y2 = int(rng() % kH);
            doc.m_pVdb->AddLine(x1 * kWorldPerPixel, y1 * kWorldPerPixel, x2 * kWorldPerPixel, y2 * kWorldPerPixel,
                                FALSE, nullptr);
        }
        doc.SetTitle("scan.tif");
        view->RedrawNow();
        view->m_print = CPrintSettings();
        view->m_print.m_bFit = 0;
    }
    void TearDown() override {
        AfxResetAppPrinter();
        unsetenv("CUPS_SERVER");
        OutputTest::TearDown();
    }
    // The picture against its reference, or the reference written anew.
    void ExpectLikeReference(const Bits& got, const std::string& name, long allowed) {
        const std::string reference = std::string(MORVALEN_TEST_DATA) + "/view/" + name;
        if (std::getenv("MORVALEN_UPDATE_REFERENCE")) {
            ASSERT_TRUE(WritePbm(reference, got));
        }
        Bits want;
        ASSERT_TRUE(ReadPbm(reference, want)) << reference;
        const long off = Differing(got, want);
        EXPECT_GE(off, 0) << name << ": " << got.w << " x " << got.h << " against " << want.w << " x " << want.h;
        EXPECT_LE(off, allowed) << name;
        if (off > allowed) WritePbm(std::string(MORVALEN_BINARY_DIR) + "/" + name, got);
    }
    CQentXPView* view = nullptr;
    SheetHost host;
    ScopedViewHost hostScope{&host};
};

// 1:1 on a PDF file printer whose 70 x 25 mm paper takes the 63.5 x 44.5 mm
// drawing on two sheets; the sheets read back at 400 dpi, the scan's own.
TEST_F(PrintPictureTest, TheTwoPdfSheetsShowTheScanAndItsSegmentsAsBefore) {
    PRINTERDEVICE printer;
    printer.name = kPdfFilePrinter;
    printer.port = kFilePort;
    printer.target = PrintTarget::Pdf;
    printer.paperWidth = 7000;
    printer.paperHeight = 2500;
    printer.margins = RECT{0, 0, 0, 0};
    printer.dpi = 300;
    AfxSetAppPrinter(printer);
    const std::string pdf = dir + "/scan.pdf";
    AfxSetCommonDialogHook([pdf](CCommonDialog* d) -> INT_PTR {
        auto* f = dynamic_cast<CFileDialog*>(d);
        if (!f) return IDCANCEL;
        f->m_selected = {pdf.c_str()};
        return IDOK;
    });
    ASSERT_TRUE(view->PrintToPrinter()) << messages;
    ASSERT_EQ(std::system(("pdftoppm -r 400 -gray '" + pdf + "' '" + dir + "/sheet'").c_str()), 0);
    for (const char* sheet : {"1", "2"}) {
        SCOPED_TRACE(sheet);
        Bits got;
        ASSERT_TRUE(ReadPgm(dir + "/sheet-" + sheet + ".pgm", got));
        // A few pixels on the edges of ink may fall to the other side of the
        // threshold where the renderer's smoothing differs.
        ExpectLikeReference(got, std::string("print_pdf_sheet") + sheet + ".pbm", got.w * got.h / 2000);
    }
    EXPECT_FALSE(std::ifstream(dir + "/sheet-3.pgm").good()) << "two sheets only";
}

// 1:1 to one 70 x 50 mm sheet at 300 dpi in black and white, Group 4: the
// scan's pixels reduced by four to three and the segments drawn on them.
TEST_F(PrintPictureTest, TheGroup4SheetHoldsThePixelsItHeldBefore) {
    CPrintSettings& p = view->m_print;
    p.m_strRasterName = (dir + "/sheet.tif").c_str();
    p.m_nRasterSize = 0;
    p.m_nRasterDpi = 300;
    p.m_nRasterColor = 0;
    p.m_nRasterFormat = -1;
    p.m_bRasterOpen = 0;
    ASSERT_TRUE(view->PrintToRasterFiles()) << messages;
    Bits got;
    ASSERT_TRUE(ReadTiff(dir + "/sheet.tif", got));
    ExpectLikeReference(got, "print_g4_sheet.pbm", 0);
}
