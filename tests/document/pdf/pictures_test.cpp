// The reader's pictures on the benchmarks' kinds of page, compared with
// reference pictures: the open dialog's thumbnail of a vector sheet and of a
// scanned page, and renders of both cut into strips. MORVALEN_UPDATE_REFERENCE
// writes the references anew; every run leaves its pictures beside the build.
#include <cairo-pdf.h>
#include <cairo.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "document/pdf/tpdf.h"
#include "tests/platform/pdfkit/pdfsheet.h"

namespace {

constexpr double kMm = 72.0 / 25.4;

std::string Scratch() {
    static const std::string dir = [] {
        char tmpl[] = "/tmp/pdfpictures_XXXXXX";
        const char* d = mkdtemp(tmpl);
        return std::string(d ? d : "/tmp");
    }();
    return dir;
}

// A page of 60 x 80 mm filled by one RGB image at 150 dpi: lines on a
// shaded background, as a scanned sheet drawn by cairo's PDF surface.
std::string ScanPage() {
    const std::string path = Scratch() + "/scan.pdf";
    if (std::filesystem::exists(path)) return path;
    const int iw = static_cast<int>(60 / 25.4 * 150), ih = static_cast<int>(80 / 25.4 * 150);
    cairo_surface_t* img = cairo_image_surface_create(CAIRO_FORMAT_RGB24, iw, ih);
    unsigned char* px = cairo_image_surface_get_data(img);
    const int stride = cairo_image_surface_get_stride(img);
    for (int y = 0; y < ih; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(px + static_cast<size_t>(y) * stride);
        for (int x = 0; x < iw; ++x) {
            const bool ink = x % 37 < 3 || y % 41 < 2 || (x + 2 * y) % 113 < 2;
            const uint32_t v = ink ? 20 : 200 + (x / 4 + y / 8) % 40;
            row[x] = v << 16 | (ink ? v : 255 - v / 4) << 8 | v;
        }
    }
    cairo_surface_mark_dirty(img);
    const double w = 60 * kMm, h = 80 * kMm;
    cairo_surface_t* s = cairo_pdf_surface_create(path.c_str(), w, h);
    cairo_t* cr = cairo_create(s);
    cairo_scale(cr, w / iw, h / ih);
    cairo_set_source_surface(cr, img, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_finish(s);
    cairo_surface_destroy(s);
    cairo_surface_destroy(img);
    return path;
}

// An A1 sheet of lines and text.
std::string VectorSheet(int lines) {
    const std::string path = Scratch() + "/sheet" + std::to_string(lines) + ".pdf";
    if (!std::filesystem::exists(path)) pdftest::WriteVectorSheet(path, lines);
    return path;
}

// A reader whose kit renders go in strips of a given budget.
class StripPdf : public CTPdf {
public:
    StripPdf(const CString& path, double bytes) : CTPdf(path), m_dBytes(bytes) {}
    double StripBytes() const override { return m_dBytes; }
    double m_dBytes;
};

// The whole page rendered at dpi into a screen bitmap, in strips of rows rows.
HBITMAP RenderInStrips(const std::string& path, int dpi, int rows) {
    const CSize e = CTPdf(CString(path.c_str())).GetPageExtent();
    const int w = static_cast<int>(e.cx / 254000.0 * dpi + 0.5), h = static_cast<int>(e.cy / 254000.0 * dpi + 0.5);
    StripPdf pdf(CString(path.c_str()), 4.0 * w * rows);
    if (!pdf.IsOpened()) return nullptr;
    HDC screen = ::GetDC(nullptr);
    CDC mem;
    CBitmap bitmap;
    mem.CreateCompatibleDC(CDC::FromHandle(screen));
    bitmap.CreateCompatibleBitmap(CDC::FromHandle(screen), w, h);
    ::ReleaseDC(nullptr, screen);
    CBitmap* old = mem.SelectObject(&bitmap);
    mem.FillSolidRect(0, 0, w, h, RGB(128, 128, 128));
    pdf.RenderPage(&mem, CRect(0, 0, w, h), CRect(0, 0, e.cx, e.cy));
    mem.SelectObject(old);
    return reinterpret_cast<HBITMAP>(bitmap.Detach());
}

HBITMAP Thumbnail(const std::string& path, int size) {
    CTPdf pdf(CString(path.c_str()));
    std::unique_ptr<CBitmap> b(pdf.IsOpened() ? pdf.RenderPageBitmap(0, size) : nullptr);
    return b ? reinterpret_cast<HBITMAP>(b->Detach()) : nullptr;
}

struct Difference {
    int changed = 0;  // pixels that differ at all
    int off = 0;      // pixels with a channel more than 24 apart
    int worst = 0;  // largest channel difference
    double mean = 0;  // mean channel difference
};

Difference Compare(HBITMAP a, HBITMAP b, CSize& sa, CSize& sb) {
    HDC da = CreateCompatibleDC(nullptr), db = CreateCompatibleDC(nullptr);
    HBITMAP oa = SelectObject(da, a), ob = SelectObject(db, b);
    sa = CSize(GetDeviceCaps(da, HORZRES), GetDeviceCaps(da, VERTRES));
    sb = CSize(GetDeviceCaps(db, HORZRES), GetDeviceCaps(db, VERTRES));
    Difference d;
    if (sa == sb) {
        double sum = 0;
        for (int y = 0; y < sa.cy; ++y)
            for (int x = 0; x < sa.cx; ++x) {
                const COLORREF p = GetPixel(da, x, y), q = GetPixel(db, x, y);
                const int c = std::max({std::abs(int(GetRValue(p)) - int(GetRValue(q))),
                                        std::abs(int(GetGValue(p)) - int(GetGValue(q))),
                                        std::abs(int(GetBValue(p)) - int(GetBValue(q)))});
                d.worst = std::max(d.worst, c);
                sum += c;
                if (c > 24) ++d.off;
            }
        d.mean = sum / (static_cast<double>(sa.cx) * sa.cy);
    }
    SelectObject(da, oa);
    SelectObject(db, ob);
    DeleteDC(da);
    DeleteDC(db);
    return d;
}

}  // namespace

// Each picture against its reference. The thumbnails are rendered at twice
// their size with the detail of the large render and reduced, where the
// reference is the large render reduced: the greys of thin lines may differ
// (a channel by up to 100, on average by up to 15; a thumbnail of lines
// widened to a pixel each, as a render at its own size without the detail
// shows them, is black, 180 on average). The strips of a render are
// drawn from one recording of the page, where the reference rendered each
// strip anew, its box placed to a fraction of a pixel: a few edge pixels of
// the strips after the first may differ by antialiasing (at most 0.5 % of the
// pixels, a channel by up to 24).
TEST(PdfPictures, ThumbnailsAndStripRendersMatchTheirReferences) {
    const struct Case {
        const char* name;
        std::function<HBITMAP()> make;
        int worst;      // largest channel difference allowed
        double mean;    // mean channel difference allowed
        double changed; // share of the pixels allowed to differ at all
    } cases[] = {
        {"thumbnail_sheet", [] { return Thumbnail(VectorSheet(20000), 240); }, 100, 15.0, 1.0},
        {"thumbnail_scan", [] { return Thumbnail(ScanPage(), 240); }, 100, 15.0, 1.0},
        {"strips_scan_300dpi", [] { return RenderInStrips(ScanPage(), 300, 320); }, 24, 0.01, 0.005},
        {"strips_sheet_40dpi", [] { return RenderInStrips(VectorSheet(3000), 40, 450); }, 24, 0.01, 0.005},
    };
    for (const Case& c : cases) {
        const std::string reference = std::string(MORVALEN_TEST_DATA) + "/pdf/" + c.name + ".png";
        const std::string out = std::string(MORVALEN_BINARY_DIR) + "/pdf_" + c.name + ".png";
        HBITMAP got = c.make();
        ASSERT_NE(got, nullptr) << c.name;
        ASSERT_TRUE(WriteBitmapPng(got, out.c_str())) << out;
        if (std::getenv("MORVALEN_UPDATE_REFERENCE")) {
            ASSERT_TRUE(WriteBitmapPng(got, reference.c_str()));
        }
        HBITMAP want = ReadBitmapPng(reference.c_str());
        ASSERT_NE(want, nullptr) << reference;
        CSize sg, sw;
        const Difference d = Compare(got, want, sg, sw);
        EXPECT_EQ(sg, sw) << c.name;
        EXPECT_LE(d.worst, c.worst) << c.name << ": " << d.off << " pixels more than 24 apart, mean " << d.mean
                                    << "; picture in " << out;
        EXPECT_LE(d.mean, c.mean) << c.name << "; picture in " << out;
        EXPECT_LE(d.changed, c.changed * sg.cx * sg.cy) << c.name << "; picture in " << out;
        DeleteObject(got);
        DeleteObject(want);
    }
    std::filesystem::remove_all(Scratch());
}
