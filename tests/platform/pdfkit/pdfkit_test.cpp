#include "platform/pdfkit/pdfkit.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "afxstr.h"
#include "platform/gdi/gdidefs.h"
#include "tests/platform/pdfkit/pdfencrypt.h"
#include "tests/platform/pdfkit/pdfwrite.h"

namespace {

std::string TempDir() {
    char tmpl[] = "/tmp/pdfkit_test_XXXXXX";
    const char* d = mkdtemp(tmpl);
    return d ? d : "/tmp";
}

std::u16string Wide(const std::string& s) { return CString(s.c_str()).ToUtf16(); }

// A kit instance with a file loaded.
struct Loaded {
    int id = PdfKitCreateInstance();
    explicit Loaded(const std::string& bytes) {
        static const std::string dir = TempDir();
        static int n = 0;
        path = dir + "/f" + std::to_string(++n) + ".pdf";
        pdftest::WriteFile(path, bytes);
        ok = PdfKitLoadFromFile(id, Wide(path).c_str(), u"") != 0;
    }
    ~Loaded() { PdfKitReleaseInstance(id); }
    std::string path;
    bool ok = false;
};

// A 32-bit top-down DIB section of w × h pixels filled with grey (128), so that
// what a render leaves untouched can be told apart.
struct Canvas {
    int w, h;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bmp = nullptr, old = nullptr;
    uint8_t* bits = nullptr;
    Canvas(int width, int height) : w(width), h(height) {
        BITMAPINFO bmi{};
        bmi.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void* p = nullptr;
        bmp = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &p, nullptr, 0);
        bits = static_cast<uint8_t*>(p);
        std::memset(bits, 128, static_cast<size_t>(w) * h * 4);
        old = SelectObject(dc, bmp);
    }
    ~Canvas() {
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(bmp);
    }
    // 'k' black, 'w' white, 'g' untouched grey, '?' anything else.
    char At(int x, int y) const {
        const uint8_t* p = bits + (static_cast<size_t>(y) * w + x) * 4;
        if (p[0] < 40 && p[1] < 40 && p[2] < 40) return 'k';
        if (p[0] > 215 && p[1] > 215 && p[2] > 215) return 'w';
        if (p[0] == 128 && p[1] == 128 && p[2] == 128) return 'g';
        return '?';
    }
};

TEST(PdfKit, LoadRefusesMissingAndForeignFiles) {
    Loaded none("");
    const std::string dir = TempDir();
    int id = PdfKitCreateInstance();
    ASSERT_GT(id, 0);
    for (const std::string& bytes : {std::string("not a pdf at all"), std::string("%PDF-1.4\ntruncated")}) {
        const std::string path = dir + "/bad.pdf";
        ASSERT_TRUE(pdftest::WriteFile(path, bytes));
        EXPECT_EQ(PdfKitLoadFromFile(id, Wide(path).c_str(), u""), 0) << bytes;
        EXPECT_EQ(PdfKitLastErrorCode(id), PDFKIT_ERR_LOAD);
        EXPECT_EQ(PdfKitPageCount(id), 0);
    }
    EXPECT_EQ(PdfKitLoadFromFile(id, Wide(dir + "/missing.pdf").c_str(), u""), 0);
    EXPECT_EQ(PdfKitSelectPage(id, 1), 0);
    EXPECT_EQ(PdfKitLastErrorCode(id), PDFKIT_ERR_NO_DOCUMENT);
    EXPECT_EQ(PdfKitRenderPageToDC(id, 72, 1, nullptr), 0);
    EXPECT_EQ(PdfKitReleaseInstance(id), 1);
    EXPECT_EQ(PdfKitReleaseInstance(id), 0);
    EXPECT_EQ(PdfKitPageCount(id), 0);
    EXPECT_EQ(PdfKitLastErrorCode(id), PDFKIT_ERR_INSTANCE);
}

// An encrypted file needs its user password: without it the load fails with
// the password code (not as a damaged file), with it the page renders; a file
// with only an owner password opens without asking.
TEST(PdfKit, EncryptedFilesAskForTheirUserPassword) {
    const std::string dir = TempDir(), plain = pdftest::MakePdf({pdftest::Page{}});
    for (const auto& c : pdftest::kLocks) {
        SCOPED_TRACE(c.name);
        int id = PdfKitCreateInstance();
        const std::string path = dir + "/locked.pdf", open = dir + "/owner-only.pdf";
        ASSERT_TRUE(pdftest::WriteFile(path, pdftest::Encrypt(plain, c.lock, "user-pw", "owner-pw")));
        ASSERT_TRUE(pdftest::WriteFile(open, pdftest::Encrypt(plain, c.lock, "", "owner-pw")));
        EXPECT_EQ(PdfKitLoadFromFile(id, Wide(path).c_str(), u""), 0);
        EXPECT_EQ(PdfKitLastErrorCode(id), PDFKIT_ERR_PASSWORD);
        EXPECT_EQ(PdfKitLoadFromFile(id, Wide(path).c_str(), u"wrong"), 0);
        EXPECT_EQ(PdfKitLastErrorCode(id), PDFKIT_ERR_PASSWORD);
        EXPECT_EQ(PdfKitPageCount(id), 0);
        for (const auto& [file, password] : {std::pair{path, u"user-pw"}, std::pair{open, u""}}) {
            ASSERT_NE(PdfKitLoadFromFile(id, Wide(file).c_str(), password), 0) << file;
            EXPECT_EQ(PdfKitPageCount(id), 1);
            Canvas canvas(200, 100);
            ASSERT_NE(PdfKitRenderPageToDC(id, 72, 1, canvas.dc), 0);
            EXPECT_EQ(canvas.At(10, 10), 'k');  // the black square at the top left
            EXPECT_EQ(canvas.At(100, 50), 'w');
        }
        PdfKitReleaseInstance(id);
    }
}

TEST(PdfKit, StoppedKitMakesNoInstance) {
    ASSERT_TRUE(PdfKitLoader::Started());
    int kept = PdfKitCreateInstance();
    ASSERT_NE(PdfKitLibraryEntry(nullptr, 0, nullptr), 0);
    EXPECT_EQ(PdfKitCreateInstance(), 0);
    EXPECT_EQ(PdfKitPageCount(kept), 0);  // the stop released it
    ASSERT_NE(PdfKitLibraryEntry(nullptr, 1, nullptr), 0);
    EXPECT_GT(PdfKitCreateInstance(), 0);
}

TEST(PdfKit, PagesAnswerUnrotatedSizeAndOwnRotationUntilOneIsSet) {
    Loaded f(pdftest::MakePdf({{200, 100, 0}, {300, 150, 90}, {50, 60, 270}, {40, 40, -90}}));
    ASSERT_TRUE(f.ok);
    EXPECT_EQ(PdfKitPageCount(f.id), 4);
    struct Case {
        int page;
        double w, h;
        int rotation;
    } cases[] = {{1, 200, 100, 0}, {2, 300, 150, 90}, {3, 50, 60, 270}, {4, 40, 40, 270}};
    for (const Case& c : cases) {
        ASSERT_NE(PdfKitSelectPage(f.id, c.page), 0) << c.page;
        EXPECT_DOUBLE_EQ(PdfKitPageWidth(f.id), c.w) << c.page;
        EXPECT_DOUBLE_EQ(PdfKitPageHeight(f.id), c.h) << c.page;
        EXPECT_EQ(PdfKitPageRotation(f.id), c.rotation) << c.page;
    }
    for (int bad : {0, 5, -1}) {
        EXPECT_EQ(PdfKitSelectPage(f.id, bad), 0) << bad;
        EXPECT_EQ(PdfKitLastErrorCode(f.id), PDFKIT_ERR_PAGE);
    }
    // A set rotation belongs to its page; the size stays unrotated.
    ASSERT_NE(PdfKitSelectPage(f.id, 2), 0);
    EXPECT_NE(PdfKitSetPageRotation(f.id, 450), 0);
    EXPECT_EQ(PdfKitSetPageRotation(f.id, 45), 0);
    EXPECT_EQ(PdfKitPageRotation(f.id), 90);
    EXPECT_NE(PdfKitSetPageRotation(f.id, 180), 0);
    EXPECT_EQ(PdfKitPageRotation(f.id), 180);
    EXPECT_DOUBLE_EQ(PdfKitPageWidth(f.id), 300);
    ASSERT_NE(PdfKitSelectPage(f.id, 1), 0);
    EXPECT_EQ(PdfKitPageRotation(f.id), 0);
}

// A 200 × 100 point page with a 20-point black square at its top-left corner,
// rendered whole at 72 dpi: the square lands in the corner that rotation
// takes the top-left corner to, whether the file's /Rotate or a set one turns it.
TEST(PdfKit, RenderShowsThePageAtItsRotation) {
    struct Case {
        int own, set;  // set -1: none
        int w, h;
        int cx, cy;  // a pixel inside the square
    } cases[] = {
        {0, -1, 200, 100, 5, 5},   {0, 90, 100, 200, 95, 5},   {0, 180, 200, 100, 195, 95},
        {0, 270, 100, 200, 5, 195}, {90, -1, 100, 200, 95, 5}, {90, 0, 200, 100, 5, 5},
        {270, 180, 200, 100, 195, 95}, {180, -1, 200, 100, 195, 95},
    };
    for (const Case& c : cases) {
        pdftest::Page page{200, 100, c.own, 0, 80, 20, 20};
        Loaded f(pdftest::MakePdf({page}));
        ASSERT_TRUE(f.ok);
        ASSERT_NE(PdfKitSelectPage(f.id, 1), 0);
        if (c.set >= 0) {
            ASSERT_NE(PdfKitSetPageRotation(f.id, c.set), 0);
        }
        Canvas canvas(260, 260);
        ASSERT_NE(PdfKitRenderPageToDC(f.id, 72, 1, canvas.dc), 0) << c.own << " " << c.set;
        const std::string where = std::to_string(c.own) + "/" + std::to_string(c.set);
        EXPECT_EQ(canvas.At(c.cx, c.cy), 'k') << where;
        EXPECT_EQ(canvas.At(c.w - 1 - c.cx, c.h - 1 - c.cy), 'w') << where;  // the opposite corner
        EXPECT_EQ(canvas.At(c.w / 2, c.h / 2), 'w') << where;
        EXPECT_EQ(canvas.At(c.w, c.h / 2), 'g') << where;  // nothing right of the page's pixels
        EXPECT_EQ(canvas.At(c.w / 2, c.h), 'g') << where;
        EXPECT_NE(canvas.At(c.w - 1, c.h - 1), 'g') << where;
    }
}

// The page box picks a rectangle of the page; the scale multiplies the
// resolution; the offset moves the pixels in the DC.
TEST(PdfKit, RenderCoversExactlyThePageBoxAtTheOffset) {
    Loaded f(pdftest::MakePdf({{200, 100, 0, 100, 0, 100, 50}}));  // black lower-right quarter
    ASSERT_TRUE(f.ok);
    ASSERT_NE(PdfKitSetRenderScale(f.id, 0.0001), 0);
    ASSERT_NE(PdfKitSelectPage(f.id, 1), 0);
    // Box from (90, 60) to (110, 40): left 10 points white, right 10 black,
    // at 144 dpi 40 × 40 pixels, drawn at (7, 3).
    ASSERT_NE(PdfKitSetPageBox(f.id, 90, 60, 20, 20), 0);
    ASSERT_NE(PdfKitSetRenderDCOffset(f.id, 7, 3), 0);
    Canvas canvas(60, 60);
    ASSERT_NE(PdfKitRenderPageToDC(f.id, 1440000, 1, canvas.dc), 0);
    EXPECT_EQ(canvas.At(6, 10), 'g');
    EXPECT_EQ(canvas.At(7 + 5, 3 + 5), 'w');    // upper left: above and left of the square
    EXPECT_EQ(canvas.At(7 + 30, 3 + 10), 'w');  // upper right: above it
    EXPECT_EQ(canvas.At(7 + 5, 3 + 30), 'w');   // lower left: left of it
    EXPECT_EQ(canvas.At(7 + 30, 3 + 30), 'k');
    EXPECT_EQ(canvas.At(7 + 39, 3 + 39), 'k');
    EXPECT_EQ(canvas.At(7 + 40, 3 + 20), 'g');
    EXPECT_EQ(canvas.At(7 + 20, 3 + 40), 'g');
}

// With a detail factor a hairline is as thin as at the finer resolution (a
// render widens it to one pixel of that resolution), while the pixels, their
// size and the page's areas stay those of the render's resolution.
TEST(PdfKit, DetailKeepsHairlinesAsThinAsAtTheFinerResolution) {
    pdftest::Page page{200, 100};
    page.content = "0 0 0 RG 0.05 w 0 49.5 m 100 49.5 l S 0 0 0 rg 150 0 50 100 re f";
    Loaded f(pdftest::MakePdf({page}));
    ASSERT_TRUE(f.ok);
    ASSERT_NE(PdfKitSelectPage(f.id, 1), 0);
    const struct Case {
        double detail;
        int darkest, lightest;  // the hairline's row: bounds of its blue channel
    } cases[] = {{1, 0, 40}, {10, 200, 254}, {40, 230, 254}};
    for (const Case& c : cases) {
        ASSERT_NE(PdfKitSetRenderDetail(f.id, c.detail), 0);
        Canvas canvas(210, 110);
        ASSERT_NE(PdfKitRenderPageToDC(f.id, 72, 1, canvas.dc), 0) << c.detail;
        const int line = canvas.bits[(50 * canvas.w + 50) * 4];
        EXPECT_GE(line, c.darkest) << c.detail;
        EXPECT_LE(line, c.lightest) << c.detail;
        EXPECT_EQ(canvas.At(50, 45), 'w') << c.detail;
        EXPECT_EQ(canvas.At(149, 10), 'w') << c.detail;
        EXPECT_EQ(canvas.At(150, 10), 'k') << c.detail;
        EXPECT_EQ(canvas.At(199, 99), 'k') << c.detail;
        EXPECT_EQ(canvas.At(200, 50), 'g') << c.detail;
        EXPECT_EQ(canvas.At(100, 100), 'g') << c.detail;
    }
    for (double refused : {0.5, 0.0, -1.0, std::nan("")}) {
        EXPECT_EQ(PdfKitSetRenderDetail(f.id, refused), 0) << refused;
        EXPECT_EQ(PdfKitLastErrorCode(f.id), PDFKIT_ERR_ARGUMENT) << refused;
    }
}

// The renders of a series draw from one recording of the page: each box, on
// the recording's pixel grid or off it, shows what a render of its own shows,
// and a render of another page or rotation within the series shows that one.
TEST(PdfKit, RendersOfASeriesShowWhatSingleRendersShow) {
    pdftest::Page first{200, 100};
    first.content = "0 0 0 rg 30 20 50 50 re f 0 0 0 RG 0.7 w 10 10 m 190 90 l S";
    Loaded f(pdftest::MakePdf({first, {200, 100, 0, 150, 0, 50, 100}}));
    ASSERT_TRUE(f.ok);
    ASSERT_NE(PdfKitSelectPage(f.id, 1), 0);
    const struct Case {
        int page, rotation;
        double top, height;  // the box: the page's full width
    } cases[] = {
        {1, 0, 100, 40}, {1, 0, 60, 40}, {1, 0, 20, 20}, {1, 0, 63.3, 30}, {2, 0, 100, 50}, {1, 90, 100, 100},
    };
    auto render = [&](const Case& c) {
        PdfKitSelectPage(f.id, c.page);
        PdfKitSetPageRotation(f.id, c.rotation);
        PdfKitSetPageBox(f.id, 0, c.top, 200, c.height);
        auto canvas = std::make_unique<Canvas>(210, 210);
        EXPECT_NE(PdfKitRenderPageToDC(f.id, 144, c.page, canvas->dc), 0) << c.page << " " << c.top;
        return canvas;
    };
    ASSERT_NE(PdfKitBeginRenderSeries(f.id), 0);
    std::vector<std::unique_ptr<Canvas>> series;
    for (const Case& c : cases) series.push_back(render(c));
    ASSERT_NE(PdfKitEndRenderSeries(f.id), 0);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto alone = render(cases[i]);
        EXPECT_EQ(std::memcmp(alone->bits, series[i]->bits, 210 * 210 * 4), 0)
            << "page " << cases[i].page << ", rotation " << cases[i].rotation << ", top " << cases[i].top;
    }
}

TEST(PdfKit, EmptyBoxRendersNothingAndOversizeFails) {
    Loaded f(pdftest::MakePdf({{200, 100}}));
    ASSERT_TRUE(f.ok);
    ASSERT_NE(PdfKitSelectPage(f.id, 1), 0);
    Canvas canvas(8, 8);
    for (auto box : {std::vector<double>{10, 50, 0, 20}, std::vector<double>{10, 50, 20, 0}}) {
        ASSERT_NE(PdfKitSetPageBox(f.id, box[0], box[1], box[2], box[3]), 0);
        EXPECT_NE(PdfKitRenderPageToDC(f.id, 72, 1, canvas.dc), 0);
        EXPECT_EQ(canvas.At(0, 0), 'g');
    }
    EXPECT_EQ(PdfKitSetPageBox(f.id, 0, 0, -1, 5), 0);
    EXPECT_EQ(PdfKitLastErrorCode(f.id), PDFKIT_ERR_ARGUMENT);
    // 200 points at 11 800 dpi are 32 778 pixels: more than a surface side.
    ASSERT_NE(PdfKitSetPageBox(f.id, 0, 100, 200, 1), 0);
    EXPECT_EQ(PdfKitRenderPageToDC(f.id, 11800, 1, canvas.dc), 0);
    EXPECT_EQ(PdfKitLastErrorCode(f.id), PDFKIT_ERR_SURFACE);
    EXPECT_EQ(PdfKitRenderPageToDC(f.id, 72, 2, canvas.dc), 0);
    EXPECT_EQ(PdfKitLastErrorCode(f.id), PDFKIT_ERR_PAGE);
    EXPECT_EQ(PdfKitRenderPageToDC(f.id, 0, 1, canvas.dc), 0);
    EXPECT_EQ(PdfKitLastErrorCode(f.id), PDFKIT_ERR_ARGUMENT);
}

// A page that would draw an image with a side beyond what a surface holds is
// refused before anything is drawn, wherever the image sits: on the page, in
// a form, as a soft mask, in an annotation's appearance. Pages of images
// within the bounds render.
TEST(PdfKit, PagesDrawingImagesTooLargeForASurfaceAreRefused) {
    const std::string draw = "q 200 0 0 100 0 0 cm /Im0 Do Q";
    // One page; objects from 5 on: 5 the image, 6 a form or mask.
    struct Case {
        const char* name;
        std::string resources, content, annots;
        std::vector<std::string> extra;
        bool refused;
    };
    const std::string onPage = "<< /XObject << /Im0 5 0 R >> >>";
    const std::string form = "<< /Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources " + onPage +
                             " /Length 7 >>\nstream\n/Im0 Do\nendstream";
    const Case cases[] = {
        {"100000 x 100000 on the page", onPage, draw, "", {pdftest::WhiteG4Image(100000, 100000)}, true},
        {"40000 x 20 on the page", onPage, draw, "", {pdftest::WhiteG4Image(40000, 20)}, true},
        {"20 x 40000 on the page", onPage, draw, "", {pdftest::WhiteG4Image(20, 40000)}, true},
        {"100000 x 100000 in a form", "<< /XObject << /Fm0 6 0 R >> >>", "/Fm0 Do", "",
         {pdftest::WhiteG4Image(100000, 100000), form}, true},
        {"a soft mask of 100000 x 100000", onPage, draw, "",
         {pdftest::WhiteG4Image(20, 10, " /SMask 6 0 R"), pdftest::WhiteG4Image(100000, 100000)}, true},
        {"100000 x 100000 in an annotation", "<< >>", "", " /Annots [7 0 R]",
         {pdftest::WhiteG4Image(100000, 100000), form,
          "<< /Type /Annot /Subtype /Stamp /Rect [0 0 200 100] /AP << /N 6 0 R >> >>"},
         true},
        {"32767 x 8 on the page", onPage, draw, "", {pdftest::WhiteG4Image(32767, 8)}, false},
        {"2000 x 1000 on the page", onPage, draw, "", {pdftest::WhiteG4Image(2000, 1000)}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pdftest::Page page;
        page.content = c.content.empty() ? " " : c.content;
        page.resources = c.resources + c.annots;
        Loaded f(pdftest::MakePdf({page}, c.extra));
        ASSERT_TRUE(f.ok);
        Canvas canvas(50, 25);
        for (int pass = 0; pass < 2; ++pass) {  // the answer is the same when asked again
            const int rendered = PdfKitRenderPageToDC(f.id, 18, 1, canvas.dc);
            EXPECT_EQ(rendered == 0, c.refused);
            EXPECT_EQ(PdfKitLastErrorCode(f.id), c.refused ? PDFKIT_ERR_IMAGE : PDFKIT_OK);
            EXPECT_EQ(canvas.At(25, 12), c.refused ? 'g' : 'w');
        }
    }
}

TEST(PdfKit, ObjectSourceBeginsWithTheValue) {
    Loaded f(pdftest::MakePdf({{200, 100}}, {"42", "[1 2 (x)]"}));
    ASSERT_TRUE(f.ok);
    const std::string catalog = PdfKitGetObjectSource(f.id, 1);
    EXPECT_EQ(catalog.rfind("<<", 0), 0u) << catalog;
    EXPECT_NE(catalog.find("/Pages 2 0 R"), std::string::npos) << catalog;
    const std::string stream = PdfKitGetObjectSource(f.id, 4);  // the page's contents
    EXPECT_EQ(stream.rfind("<<", 0), 0u) << stream;
    EXPECT_NE(stream.find("/Length"), std::string::npos) << stream;
    EXPECT_STREQ(PdfKitGetObjectSource(f.id, 5), "42");
    EXPECT_EQ(std::string(PdfKitGetObjectSource(f.id, 6)).rfind("[", 0), 0u);
    for (int missing : {0, 7, 1000, -3}) {
        EXPECT_STREQ(PdfKitGetObjectSource(f.id, missing), "") << missing;
        EXPECT_EQ(PdfKitLastErrorCode(f.id), PDFKIT_ERR_OBJECT);
    }
}

}  // namespace
