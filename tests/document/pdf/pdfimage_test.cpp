// Single-image pages decoded from the file into the page raster.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>

#include "document/pdf/pdfparser.h"
#include "platform/imaging/imgkit.h"
#include "raster/traster.h"
#include "tests/document/pdf/pdfimages.h"
#include "tests/document/pdf/pdftestfile.h"

namespace {

using namespace pdftest;

// A file of the running test only: the tests run in parallel processes.
std::string TempPdf(const char* name) {
    // Calls with the same name inside one test give the same path, so the cases of a loop reuse a
    // single file.
    return ::testing::TempDir() + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" + name;
}

// Builds an image in memory and returns it as JPEG bytes. The tests pass 8 bits for grey and 24
// for colour.
std::string Jpeg(int width, int height, int bits) {
    ImgPageList pages;
    auto page = std::make_unique<ImgPage>();
    page->Create(width, height, bits);
    // The byte value rises by one every 8 bytes along a row and every 4 rows down, so byte 16 of
    // row 8 is 2 + 2 = 4. It wraps after 255.
    for (int y = 0; y < height; ++y) {
        BYTE* row = page->RowPtr(y);
        // A smooth gradient, so that the JPEG data is smaller than the pixels.
        for (size_t i = 0; i < ImgBytesPerLine(width, bits); ++i) row[i] = BYTE((i / 8 + size_t(y) / 4) & 0xFF);
    }
    // An 8-bit page stores palette indexes, so entry i is made the grey of level i and the index
    // equals the brightness.
    if (bits == 8) {
        RGBQUAD grey[256];
        for (int i = 0; i < 256; ++i) grey[i] = RGBQUAD{BYTE(i), BYTE(i), BYTE(i), 0};
        page->SetPalette(grey, 256);
    }
    // The list takes over the page; the local pointer is empty from here on.
    pages.Insert(std::move(page));
    std::vector<BYTE> out;
    // A fatal assertion needs a function returning void, so a failed save is only recorded here
    // and the string is returned all the same.
    EXPECT_EQ(ImgSaveMemory(out, pages, 10, 0, 0), IMG_SUCCESS);
    return std::string(out.begin(), out.end());
}

// One page (object 3) with the image as object 4; resources are extra members
// beside the XObject dictionary.
struct ImagePage {
    // 96 x 72 points are 4/3 x 1 inch, so a 400 x 300 image on the default page comes to 300 dpi
    // both ways.
    int pageWidth = 96, pageHeight = 72;  // points
    std::string imageMembers;             // members of the image dictionary
    std::string data;                     // its stream data
    std::string resources;
    // Names object 4, where Extract writes the image. A second entry can be appended to give the
    // page two images.
    std::string xobjects = "/Im0 4 0 R";
    std::string pageMembers;
    std::vector<std::pair<int, std::string>> streams;  // further stream objects (number, members+data)
};

// Keeps everything a parser needs alive with it. Members are destroyed in reverse order, so the
// parser goes before the owner it points to.
struct Extracted {
    PdfTestFile file;
    std::unique_ptr<PdfTestOwner> owner;
    std::unique_ptr<CTPdfParser> parser;
    BOOL ok = FALSE;
};

// Writes a one-page file around the image, opens it through a test owner and extracts page 0. The
// angle is handed to the owner, not written into the page. Entries in extra are complete object
// bodies, so a stream among them must bring its own dictionary and stream keywords.
Extracted Extract(const ImagePage& p, double angle = 0, const std::vector<std::pair<int, std::string>>& extra = {}) {
    Extracted e;
    PdfTestFile& f = e.file;
    f.Object(1, "<</Type /Catalog /Pages 2 0 R>>");
    f.Object(2, "<</Type /Pages /Kids [3 0 R] /Count 1>>");
    f.Object(3, "<</Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(p.pageWidth) + " " +
                    std::to_string(p.pageHeight) + "] /Resources <<" + p.resources + " /XObject <<" + p.xobjects +
                    ">> >>" + p.pageMembers + ">>");
    f.Stream(4, "/Type /XObject /Subtype /Image " + p.imageMembers, p.data);
    for (const auto& [n, body] : extra) f.Object(n, body);
    // The section comes after all the objects, since a classic cross-reference table lists the
    // byte offsets at which they start.
    f.ClassicSection("/Root 1 0 R");
    e.owner = std::make_unique<PdfTestOwner>(f, TempPdf("image.pdf"));
    // Set before the parser exists, so the parser can't see the owner without its angle.
    e.owner->m_angle = angle;
    e.parser = std::make_unique<CTPdfParser>(e.owner.get());
    EXPECT_TRUE(e.parser->HasPages());
    e.ok = e.parser->ExtractPageImage(0);
    // Checked for every file of these tests: a raster exists exactly when the extraction reported
    // success.
    EXPECT_EQ(e.ok, e.parser->GetPageRaster() != nullptr);
    return e;
}

// Ends with a space so that callers can append further members directly.
const std::string kGrey1 = "/Width 400 /Height 300 /BitsPerComponent 1 /ColorSpace /DeviceGray ";

}  // namespace

// Each codec gets the same kind of picture, and the raster must match the source rows bit for bit,
// not just in size and resolution. The resolution follows from the default page: 257 pixels over
// 4/3 inch are 192.75, rounded to 193 dpi.
TEST(PdfPageImage, OneBitImagesArePixelEqualToTheirSource) {
    struct Case {
        const char* name;
        int width, height, dpi;
        const char* filter;
        bool inverted = false;  // the code's white runs are the ink
    };
    // 257 pixels are 33 bytes a row: a buffer sized from the truncated row
    // length (32 bytes) would be too small to inflate into.
    const Case cases[] = {
        {"Flate", 400, 300, 300, "/Filter /FlateDecode"},
        {"Flate with a partial last byte", 257, 193, 193, "/Filter /FlateDecode"},
        {"CCITT Group 4", 400, 300, 300, "/Filter /CCITTFaxDecode /DecodeParms <</K -1 /Columns 400 /Rows 300>>"},
        {"CCITT Group 4 with BlackIs1", 400, 300, 300,
         "/Filter /CCITTFaxDecode /DecodeParms <</K -1 /Columns 400 /Rows 300 /BlackIs1 true>>", true},
        {"JBIG2 MMR region", 400, 300, 300, "/Filter /JBIG2Decode"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<ImgPage> picture = Picture(c.width, c.height);
        ImagePage p;
        p.imageMembers = "/Width " + std::to_string(c.width) + " /Height " + std::to_string(c.height) +
                         " /BitsPerComponent 1 /ColorSpace /DeviceGray " + c.filter;
        // The filter name decides how the picture is encoded, so a new row needs a filter
        // containing Flate or CCITT; anything else is encoded as JBIG2.
        const std::string filter = c.filter;
        if (filter.find("Flate") != std::string::npos)
            p.data = PdfTestFile::Deflate(Rows(*picture, true));  // PDF's 1-bit gray is 0 = black
        else if (filter.find("CCITT") != std::string::npos)
            p.data = G4(*picture);
        else
            p.data = Jbig2Mmr(*picture, uint32_t(c.width));
        Extracted e = Extract(p);
        ASSERT_TRUE(e.ok);
        CTRaster& r = *e.parser->GetPageRaster();
        EXPECT_EQ(r.GetSize(), CSize(c.width, c.height));
        EXPECT_EQ(r.GetDpi(), c.dpi);
        EXPECT_EQ(r.GetBitsPerPixel(), 1);
        // The two CCITT rows hold identical data; /BlackIs1 alone turns the expected rows around.
        // Comparing inside EXPECT_TRUE keeps a failure from printing both pixel buffers.
        EXPECT_TRUE(RasterRows(r) == Rows(*picture, c.inverted));
    }
}

// JBIG2 with global segments: the globals stream (here an extension segment
// of page 0, as a writer may put beside its symbol dictionaries) is read
// from the file and fed before the page; globals that cannot be read send
// the page to the kit.
TEST(PdfPageImage, Jbig2GlobalsAreReadBeforeThePage) {
    const std::unique_ptr<ImgPage> picture = Picture(400, 300);
    // The header is the segment number 7, the type 62, no referred segments, page 0 and a data
    // length of 8, followed by two 4-byte words as that data. This makes 11 + 8 = 19 bytes, which
    // is also the stream's /Length below.
    const std::string extension = Be32(7) + char(62) + char(0) + char(0) + Be32(8) + Be32(1) + Be32(0);
    const std::string globals = "<</Length " + std::to_string(extension.size()) + ">>\nstream\r\n" + extension +
                                "\nendstream";
    struct Case {
        const char* name;
        const char* parms;
        bool qualifies;
    };
    // Object 9 is never written, and object 6 is a plain dictionary with no stream. In both cases
    // the page data itself is good, so only the globals can cause the refusal.
    const Case cases[] = {
        {"globals in object 5", "/DecodeParms <</JBIG2Globals 5 0 R>>", true},
        {"globals naming a missing object", "/DecodeParms <</JBIG2Globals 9 0 R>>", false},
        {"globals naming an object without Length", "/DecodeParms <</JBIG2Globals 6 0 R>>", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImagePage p;
        p.imageMembers = kGrey1 + "/Filter /JBIG2Decode " + c.parms;
        p.data = Jbig2Mmr(*picture, 400);
        Extracted e = Extract(p, 0, {{5, globals}, {6, "<</Type /Other>>"}});
        ASSERT_EQ(bool(e.ok), c.qualifies);
        if (c.qualifies) {
            EXPECT_TRUE(RasterRows(*e.parser->GetPageRaster()) == Rows(*picture, false));
        }
    }
}

// Covers the images that aren't plain 1-bit ones, then the effect of the owner's angle, then JPEG
// data with and without reduction.
TEST(PdfPageImage, PaletteRotationJpegAndReduction) {
    // Indexed, hival 15: 16 entries from a hexadecimal lookup, 16 from a stream.
    std::string hex, rgb, pixels;
    // Builds the same palette twice, as hexadecimal text and as raw bytes. Entry 15 is f0f00f,
    // that is 240, 240, 15, and entry 0 is 0, 255, 0. Six digits and the terminator fit the
    // 8-character buffer.
    for (int i = 0; i < 16; ++i) {
        char entry[8];
        std::snprintf(entry, sizeof entry, "%02x%02x%02x", i * 16, 255 - i, i);
        hex += entry;
        rgb += std::string{char(i * 16), char(255 - i), char(i)};
    }
    // Two pixels share a byte, so 200 x 150 pixels need 15000 bytes. The high half comes first:
    // even columns show entry 0 and odd columns entry 15.
    for (int i = 0; i < 200 * 150 / 2; ++i) pixels += char(0x0F);  // entries 0 and 15
    const std::string indexed = "/Width 200 /Height 150 /BitsPerComponent 4 /Filter /FlateDecode /ColorSpace ";
    for (bool fromStream : {false, true}) {
        SCOPED_TRACE(fromStream ? "lookup stream" : "lookup string");
        ImagePage p;
        p.imageMembers = indexed + (fromStream ? "[/Indexed /DeviceRGB 15 5 0 R]" : "[/Indexed /DeviceRGB 15 <" + hex + ">]");
        p.data = PdfTestFile::Deflate(pixels);
        // The length 48 is 16 entries of 3 bytes. Object 5 is written in both passes, but the
        // string form doesn't refer to it.
        Extracted e = Extract(p, 0, {{5, "<</Length 48>>\nstream\r\n" + rgb + "\nendstream"}});
        ASSERT_TRUE(e.ok);
        CTRaster& r = *e.parser->GetPageRaster();
        // The raster stays a 4-bit palette image; the colours are not expanded to RGB.
        EXPECT_EQ(r.GetBitsPerPixel(), 4);
        EXPECT_EQ(r.GetColorCount(FALSE), 16);
        EXPECT_EQ(r.GetPaletteColor(15), RGB(240, 240, 15));
        EXPECT_EQ(r.GetPixelColor(1, 0), RGB(240, 240, 15));
        EXPECT_EQ(r.GetPixelColor(0, 0), RGB(0, 255, 0));
    }

    // A page rotated by 90 degrees gives a raster turned by pi/2.
    {
        const std::unique_ptr<ImgPage> picture = Picture(400, 300);
        ImagePage p;
        // /Rows is left out here, and the page must still qualify with the height from the image
        // dictionary.
        p.imageMembers = kGrey1 + "/Filter /CCITTFaxDecode /DecodeParms <</K -1 /Columns 400>>";
        p.data = G4(*picture);
        Extracted e = Extract(p, M_PI / 2);
        ASSERT_TRUE(e.ok);
        EXPECT_EQ(e.parser->GetPageRaster()->GetSize(), CSize(300, 400));
    }

    // JPEG data, inflated first or direct; a 24-bit one over 4000 pixels is
    // reduced to 150 dpi, an 8-bit one of the same size is not.
    struct Case {
        const char* name;
        int width, height, bits;
        bool flateFirst;
        CSize size;
        int dpi;
    };
    // The 24-bit image of 5000 x 3500 at 300 dpi is halved to 2500 x 1750, which gives 150 dpi on
    // the same page. The 8-bit one keeps every pixel.
    const Case cases[] = {
        {"Flate then DCT", 240, 180, 24, true, CSize(240, 180), 180},
        {"DCT 24 bits 5000 x 3500", 5000, 3500, 24, false, CSize(2500, 1750), 150},
        {"DCT 8 bits 5000 x 3500", 5000, 3500, 8, false, CSize(5000, 3500), 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string jpeg = Jpeg(c.width, c.height, c.bits);
        ImagePage p;
        // Sizes the page so that the image has the wanted resolution: 5000 * 72 / 300 = 1200
        // points, and 240 * 72 / 180 = 96. Multiplying first keeps the integer division exact for
        // these sizes.
        p.pageWidth = c.width * 72 / (c.flateFirst ? 180 : 300);
        p.pageHeight = c.height * 72 / (c.flateFirst ? 180 : 300);
        // /BitsPerComponent is 8 for both depths, because a 24-bit pixel is three components of 8
        // bits.
        p.imageMembers = "/Width " + std::to_string(c.width) + " /Height " + std::to_string(c.height) +
                         " /BitsPerComponent 8 /ColorSpace " + (c.bits == 24 ? "/DeviceRGB" : "/DeviceGray") +
                         (c.flateFirst ? " /Filter [/FlateDecode /DCTDecode]" : " /Filter /DCTDecode");
        // Filters are listed in decoding order, so with /FlateDecode first the finished JPEG has
        // to be deflated last.
        p.data = c.flateFirst ? PdfTestFile::Deflate(jpeg) : jpeg;
        Extracted e = Extract(p);
        ASSERT_TRUE(e.ok);
        CTRaster& r = *e.parser->GetPageRaster();
        EXPECT_EQ(r.GetSize(), c.size);
        EXPECT_EQ(r.GetDpi(), c.dpi);
        EXPECT_EQ(r.GetBitsPerPixel(), c.bits);
    }
}

// Starts every row from a page that qualifies and changes it in one respect. A refusal is an
// ordinary result here: extraction returns false and leaves no raster.
TEST(PdfPageImage, PagesThatQualifyOrFallBack) {
    const std::unique_ptr<ImgPage> picture = Picture(400, 300);
    const std::string flate = PdfTestFile::Deflate(Rows(*picture, true));
    const std::string g4 = G4(*picture);
    const std::string ccitt = kGrey1 + "/Filter /CCITTFaxDecode ";
    struct Case {
        const char* name;
        std::function<void(ImagePage&)> edit;
        bool qualifies;
    };
    // Rows that append a key already present, such as /Width 0, leave it twice in the dictionary,
    // so they pass only if the parser doesn't settle for the first value. The fonts and graphics
    // state of the first row name objects 7 and 8, which aren't in the file, and the page still
    // qualifies.
    const Case cases[] = {
        {"an invisible text layer still qualifies",
         [](ImagePage& p) { p.resources = "/Font <</F1 7 0 R>> /ProcSet [/PDF /Text] /ExtGState <</G 8 0 R>>"; },
         true},
        {"8 x 11 inch image on an 8.5 x 11 inch page",
         [](ImagePage& p) {
             // 80 pixels over 8.5 inches are about 9.4 dpi across, while 110 over 11 inches are 10
             // dpi down, so the image doesn't have the shape of the page. A row of 80 pixels is 10
             // bytes, so the data itself is complete.
             p.pageWidth = 612;
             p.pageHeight = 792;
             p.imageMembers = "/Width 80 /Height 110 /BitsPerComponent 1 /Filter /FlateDecode";
             p.data = PdfTestFile::Deflate(std::string(10 * 110, '\0'));
         },
         false},
        {"RGB Flate image does not fit the buffer",
         [](ImagePage& p) {
             // The data inflates to 400 * 300 * 3 = 360000 bytes, just what the dictionary
             // describes, so the refusal isn't caused by damaged data.
             p.imageMembers = "/Width 400 /Height 300 /BitsPerComponent 8 /ColorSpace /DeviceRGB /Filter /FlateDecode";
             p.data = PdfTestFile::Deflate(std::string(400 * 300 * 3, '\x40'));
         },
         false},
        {"BitsPerComponent 32", [](ImagePage& p) { p.imageMembers += " /BitsPerComponent 32"; }, false},
        {"Width 0", [](ImagePage& p) { p.imageMembers += " /Width 0"; }, false},
        {"Length 0", [](ImagePage& p) { p.data.clear(); }, false},
        {"sizes beyond the raster store's cap",
         [](ImagePage& p) { p.imageMembers += " /Width 2000000000 /Height 1500000000"; }, false},
        {"Decode", [](ImagePage& p) { p.imageMembers += " /Decode [1 0]"; }, false},
        {"SMask", [](ImagePage& p) { p.imageMembers += " /SMask 9 0 R"; }, false},
        {"ImageMask", [](ImagePage& p) { p.imageMembers += " /ImageMask true"; }, false},
        {"second filter other than DCT", [](ImagePage& p) { p.imageMembers += " /Filter [/FlateDecode /RunLengthDecode]"; },
         false},
        {"no Filter", [](ImagePage& p) { p.imageMembers = kGrey1; }, false},
        {"two XObjects", [](ImagePage& p) { p.xobjects += " /Im1 4 0 R"; }, false},
        {"other resources", [](ImagePage& p) { p.resources = "/Pattern <<>>"; }, false},
        {"damaged Flate data",
         [&](ImagePage& p) { p.data = flate.substr(0, flate.size() / 2) + std::string(flate.size() / 2, 'x'); },
         false},
        {"CCITT K 0 (Group 3)",
         [&](ImagePage& p) {
             // The data is the same valid Group 4 stream as in the passing tests; only /K differs.
             p.imageMembers = ccitt + "/DecodeParms <</K 0 /Columns 400>>";
             p.data = g4;
         },
         false},
        {"CCITT without DecodeParms",
         [&](ImagePage& p) {
             // Without parameters the PDF defaults apply, /K 0 and 1728 columns, and neither fits
             // this data.
             p.imageMembers = ccitt;
             p.data = g4;
         },
         false},
        {"CCITT Columns other than Width",
         [&](ImagePage& p) {
             p.imageMembers = ccitt + "/DecodeParms <</K -1 /Columns 800>>";
             p.data = g4;
         },
         false},
        {"JBIG2 wider than its page",
         [&](ImagePage& p) {
             p.imageMembers = kGrey1 + "/Filter /JBIG2Decode";
             // The JBIG2 data is built with a width of 800, while the dictionary says 400.
             p.data = Jbig2Mmr(*picture, 800);
         },
         false},
        {"JBIG2 garbage",
         [&](ImagePage& p) {
             p.imageMembers = kGrey1 + "/Filter /JBIG2Decode";
             p.data = std::string(500, '\x5A');
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImagePage p;
        p.imageMembers = kGrey1 + "/Filter /FlateDecode";
        p.data = flate;
        // Runs after the defaults are filled in, so an edit can either replace a member or add to
        // it.
        c.edit(p);
        Extracted e = Extract(p);
        EXPECT_EQ(bool(e.ok), c.qualifies);
    }
}

// The file has a single page, so 0 is the only valid index. One parser is used throughout, to show
// how a call affects the next.
TEST(PdfPageImage, PageIndexOutsideTheListAndRepeatedExtraction) {
    const std::unique_ptr<ImgPage> picture = Picture(400, 300);
    ImagePage p;
    p.imageMembers = kGrey1 + "/Filter /FlateDecode";
    p.data = PdfTestFile::Deflate(Rows(*picture, true));
    Extracted e = Extract(p);
    ASSERT_TRUE(e.ok);
    // Every extraction deletes the page raster first.
    EXPECT_FALSE(e.parser->ExtractPageImage(1));
    // The raster of the earlier success must not survive a failed call, or a caller could take it
    // for the page just asked for.
    EXPECT_EQ(e.parser->GetPageRaster(), nullptr);
    EXPECT_FALSE(e.parser->ExtractPageImage(-1));
    // Refused indexes leave the parser usable: the first page can be extracted again.
    EXPECT_TRUE(e.parser->ExtractPageImage(0));
}
