// Foreign drawings opened as documents: PDF files of single-image pages,
// raster images with their page records and side-car markup, DXF through the DWG host, DGN designs through
// the DGN host, HP-GL plot files,
// files nobody reads; the CAD page-scale set-up and the load read-out.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>

#include "tests/document/doctest.h"
#include "tests/document/pdf/pdfimages.h"
#include "tests/document/pdf/pdftestfile.h"
#include "tests/platform/pdfkit/pdfencrypt.h"
#include "tests/platform/cadkit/dgnbuild.h"
#include "document/foreign/foreigncad.h"
#include "document/foreignchain.h"
#include "document/pdf/tpdf.h"
#include "document/qentxpdoc.h"
#include "raster/craster.h"
#include "raster/rasterhost.h"
#include "vector/entity.h"
#include "vector/vdb.h"
#include "vector/wmf.h"

namespace {

class CRecordingFrame : public IDocFrame {
public:
    void SetProgress(int percent) override { progress.push_back(percent); }
    std::vector<int> progress;
};

class CForeignHost : public CTestDocumentHost {
public:
    int GetInitialTool() override { return 7; }
    int GetProfileInt(LPCTSTR key, int def) override {
        auto it = ints.find(key);
        return it == ints.end() ? def : it->second;
    }
    CString ChooseFile(const CString& name, LPCTSTR) override {
        asked.push_back(name.GetString());
        return CString();
    }
    IDocFrame* GetFrame() override { return &frame; }
    std::map<std::string, int> ints;
    std::vector<std::string> asked;
    CRecordingFrame frame;
};

class ForeignTest : public DocTest {
protected:
    // A white 1-bit TIFF of the given pages (each 200 x 100 at 100 dpi).
    std::string MakeTiff(const std::string& name, int pages) {
        const std::string one = Path("one-" + name);
        CRaster page(100, 0, 200, 100, 0, 0);
        EXPECT_TRUE(page.SaveFile(one.c_str(), -1, nullptr, TRUE, ""));
        const std::string out = Path(name);
        std::string cmd = "tiffcp";
        for (int i = 0; i < pages; ++i) cmd += " '" + one + "'";
        cmd += " '" + out + "' 2>&1";
        Run(cmd);
        return out;
    }
    CForeignHost host;
    ScopedDocumentHost hostScope{&host};
    CForeignCadReaders readers;
    ScopedForeignReaders readersScope{&readers};
};

TEST_F(ForeignTest, TiffPagesGiveRecordsAndTheInitialTool) {
    struct Case {
        int pages;
        int tool;
    };
    for (const Case c : {Case{1, 7}, Case{3, 14}}) {
        SCOPED_TRACE(c.pages);
        const std::string tif = MakeTiff("scan" + std::to_string(c.pages) + ".tif", c.pages);
        CQentXPDoc doc;
        ASSERT_TRUE(doc.OnOpenDocument(tif.c_str()));
        EXPECT_EQ(doc.m_nKind, 2);
        EXPECT_EQ(doc.m_nPageCount, c.pages);
        EXPECT_EQ(doc.m_pVdb->m_aPages.GetSize(), c.pages);
        EXPECT_EQ(doc.m_nInitialTool, c.tool);
        EXPECT_TRUE(doc.m_bSideCar);
        EXPECT_EQ(doc.m_pRaster->GetSize(), CSize(200, 100));
        EXPECT_EQ(doc.m_pRasterSel, nullptr);
    }
}

// An opened scan is unmodified, and a change of its pixels marks it modified
// through the raster host, whichever reader made the raster.
TEST_F(ForeignTest, AChangeOfTheOpenedScansPixelsMarksTheDocumentModified) {
    struct CMarkingHost : IRasterHost {
        void MarkOwnerModified(CObject* owner) override {
            if (auto* d = dynamic_cast<CDocument*>(owner)) d->SetModifiedFlag(TRUE);
        }
    } marking;
    ScopedRasterHost rasterScope(&marking);
    const std::string tif = MakeTiff("pen.tif", 1);
    CQentXPDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(tif.c_str()));
    EXPECT_FALSE(doc.IsModified());
    doc.m_pRaster->PenMoveTo(50, 50);
    EXPECT_TRUE(doc.IsModified());
}

TEST_F(ForeignTest, SideCarWithFewerPagesIsFilledWithCopiesOfTheCurrentPage) {
    const std::string tif = MakeTiff("four.tif", 4);
    {
        CQZVdb markup;
        markup.GetPageScale(0) = 2.5;
        markup.GetPageUnit(0) = 4;
        markup.GetPageScale(1) = 7.0;
        ASSERT_EQ(markup.m_aPages.GetSize(), 2);
        ASSERT_TRUE(markup.Save("four.tif", (tif + ".QZJ").c_str(), TRUE, FALSE));
    }
    CQentXPDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(tif.c_str()));
    EXPECT_TRUE(host.messages.empty()) << host.messages[0];
    ASSERT_EQ(doc.m_pVdb->m_aPages.GetSize(), 4);
    EXPECT_DOUBLE_EQ(doc.m_pVdb->GetPageScale(1), 7.0);
    for (int p : {2, 3}) {
        EXPECT_DOUBLE_EQ(doc.m_pVdb->GetPageScale(p), 2.5) << p;
        EXPECT_EQ(doc.m_pVdb->GetPageUnit(p), 4) << p;
    }
}

TEST_F(ForeignTest, SideCarIsFoundBesideTheImageAndQzjComesBeforeLv5) {
    const std::string tif = MakeTiff("drawing.tif", 1);
    {
        CQZVdb markup;
        markup.GetPageScale(0) = 3.0;
        markup.AddLine(0, 0, 1000, 1000, FALSE, nullptr);
        ASSERT_TRUE(markup.Save("drawing.tif", (tif + ".QZJ").c_str(), TRUE, FALSE));
    }
    WriteAll(tif + ".LV5", "[LVQ]\r\nVersion=65\r\n[Page0]\r\nScale=9\r\n");
    const std::string qzj = tif + ".QZJ";
    const std::string before = ReadAll(qzj);
    // Opened by the image's name or by the side-car's, the image comes with its markup.
    for (const std::string& open : {tif, qzj}) {
        SCOPED_TRACE(open);
        CQentXPDoc doc;
        ASSERT_TRUE(doc.OnOpenDocument(open.c_str())) << doc.m_strReadError.GetString();
        EXPECT_EQ(doc.m_nKind, 2);
        EXPECT_EQ(doc.m_pRaster->GetSize(), CSize(200, 100));
        EXPECT_EQ(doc.m_pVdb->m_pEntities->GetCount(), 1);
        EXPECT_DOUBLE_EQ(doc.m_pVdb->GetPageScale(0), 3.0);
    }
    EXPECT_EQ(ReadAll(qzj), before);
    EXPECT_EQ(CQentXPDoc::FindSideCar(tif.c_str()), CString(qzj.c_str()));
    std::filesystem::remove(qzj);
    EXPECT_EQ(CQentXPDoc::FindSideCar(tif.c_str()), CString((tif + ".LV5").c_str()));
}

// Ctrl+S on a scan whose pixels were edited writes the whole document into
// its side-car; opening the scan again shows the edit with the markup, and a
// second save keeps it. A scan written after the side-car is shown as it is.
TEST_F(ForeignTest, AScansEditedRasterSavedIntoItsSideCarComesBackWithTheScan) {
    const std::string tif = MakeTiff("plan.tif", 2);
    const std::string scan = ReadAll(tif);
    const COLORREF white = [&] {
        CQentXPDoc doc;
        EXPECT_TRUE(doc.OnOpenDocument(tif.c_str()));
        return doc.m_pRaster->GetPixelColor(10, 10);
    }();
    {
        CQentXPDoc doc;
        ASSERT_TRUE(doc.OnOpenDocument(tif.c_str()));
        doc.m_pRaster->Invert();
        ASSERT_NE(doc.m_pRaster->GetPixelColor(10, 10), white);
        doc.m_pVdb->AddLine(0, 0, 1000, 1000, FALSE, nullptr);
        ASSERT_TRUE(doc.DoSave(doc.GetPathName(), TRUE));
    }
    for (int save = 0; save < 2; ++save) {
        SCOPED_TRACE(save == 0 ? "opened after the edit was saved" : "saved again and opened");
        CQentXPDoc doc;
        ASSERT_TRUE(doc.OnOpenDocument(tif.c_str())) << doc.m_strReadError.GetString();
        EXPECT_EQ(doc.m_nKind, 2);
        EXPECT_EQ(doc.m_nPageCount, 2);
        EXPECT_TRUE(doc.m_bSideCar);
        EXPECT_NE(doc.m_pRaster->GetPixelColor(10, 10), white) << "the edit of the raster was lost";
        EXPECT_EQ(doc.m_pVdb->m_pEntities->GetCount(), 1) << "the markup was lost";
        doc.SetPathName(tif.c_str(), FALSE);
        doc.m_pVdb->GetPageScale(0) = 2.0;
        ASSERT_TRUE(doc.DoSave(doc.GetPathName(), TRUE));
        EXPECT_EQ(doc.GetPathName(), CString(tif.c_str()));
    }
    EXPECT_EQ(ReadAll(tif), scan) << "the scan itself was written";
    // The scan replaced after the save: it is shown, with the side-car's markup.
    std::filesystem::last_write_time(tif, std::filesystem::last_write_time(tif + ".QZJ") + std::chrono::seconds(2));
    CQentXPDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(tif.c_str())) << doc.m_strReadError.GetString();
    EXPECT_EQ(doc.m_pRaster->GetPixelColor(10, 10), white);
    EXPECT_EQ(doc.m_pVdb->m_pEntities->GetCount(), 1);
    EXPECT_DOUBLE_EQ(doc.m_pVdb->GetPageScale(0), 2.0);
}

TEST_F(ForeignTest, UnreadableSideCarIsReportedAndTheImageOpensWithoutMarkup) {
    const std::string tif = MakeTiff("bad.tif", 2);
    WriteAll(tif + ".QZJ", "PK\x03\x04 broken");
    CQentXPDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(tif.c_str()));
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_NE(host.messages[0].find("Can't read the markup file"), std::string::npos);
    EXPECT_EQ(doc.m_pVdb->m_aPages.GetSize(), 2);
}

TEST_F(ForeignTest, AutoCropRectangleBecomesTheSelectionInPixels) {
    const std::string tif = MakeTiff("crop.tif", 1);
    struct Case {
        int setting;
        double fractions[4];  // left, right, top, bottom
        bool selects;
        CRect rect;
    };
    const Case cases[] = {
        {1, {0.1, 0.9, 0.25, 0.5}, true, CRect(20, 25, 180, 50)},
        {1, {0.0025, 0.5, 0.0, 1.0}, true, CRect(1, 0, 100, 100)},  // 0.5 rounds up
        {0, {0.1, 0.9, 0.25, 0.5}, false, CRect()},                 // the setting is off
        {1, {0.0, 0.0, 0.0, 0.0}, false, CRect()},                  // no rectangle
    };
    for (const Case& c : cases) {
        host.ints["AutoCrop"] = c.setting;
        std::copy(std::begin(c.fractions), std::end(c.fractions), g_adAutoCrop);
        CQentXPDoc doc;
        ASSERT_TRUE(doc.OnOpenDocument(tif.c_str()));
        if (!c.selects) {
            EXPECT_EQ(doc.m_pRasterSel, nullptr);
            continue;
        }
        ASSERT_NE(doc.m_pRasterSel, nullptr);
        CRect box;
        doc.m_pRasterSel->GetRgnBox(&box);
        EXPECT_EQ(box, c.rect);
    }
    std::fill(std::begin(g_adAutoCrop), std::end(g_adAutoCrop), 0.0);
}

// Three pages, each one 1-bit picture filling the page at 300 dpi, of
// different sizes and filters: 400 x 300 in CCITT Group 4, 300 x 600 in Flate
// (PDF's 0 = black) and 600 x 150 in JBIG2 (an MMR generic region).
struct ImagePdfPage {
    int width, height;
    const char* filter;
};
constexpr ImagePdfPage kThreePages[3] = {{400, 300, "/Filter /CCITTFaxDecode /DecodeParms <</K -1 /Columns 400>>"},
                                         {300, 600, "/Filter /FlateDecode"},
                                         {600, 150, "/Filter /JBIG2Decode"}};

std::string WriteThreeImagePages(const std::string& path, int rotate = 0) {
    PdfTestFile f;
    f.Object(1, "<</Type /Catalog /Pages 2 0 R>>");
    f.Object(2, "<</Type /Pages /Kids [3 0 R 5 0 R 7 0 R] /Count 3>>");
    for (int i = 0; i < 3; ++i) {
        const ImagePdfPage& p = kThreePages[i];
        const int page = 3 + 2 * i;
        const std::unique_ptr<ImgPage> picture = pdftest::Picture(p.width, p.height);
        const std::string filter = p.filter;
        const std::string data = filter.find("CCITT") != std::string::npos ? pdftest::G4(*picture)
                                 : filter.find("Flate") != std::string::npos
                                     ? PdfTestFile::Deflate(pdftest::Rows(*picture, true))
                                     : pdftest::Jbig2Mmr(*picture, uint32_t(p.width));
        f.Object(page, "<</Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(p.width * 72 / 300) + " " +
                           std::to_string(p.height * 72 / 300) + "] /Resources <</XObject <</Im0 " +
                           std::to_string(page + 1) + " 0 R>> >>" +
                           (rotate ? " /Rotate " + std::to_string(rotate) : std::string()) + ">>");
        f.Stream(page + 1,
                 "/Type /XObject /Subtype /Image /Width " + std::to_string(p.width) + " /Height " +
                     std::to_string(p.height) + " /BitsPerComponent 1 /ColorSpace /DeviceGray " + filter,
                 data);
    }
    f.ClassicSection("/Size 9 /Root 1 0 R");
    return f.Write(path);
}

CTPdf* PdfOf(CQentXPDoc& doc) { return dynamic_cast<CTPdf*>(doc.m_pPdf); }

TEST_F(ForeignTest, PdfOpensAsPdfDocumentWithAPageRecordPerPage) {
    const std::string pdf = WriteThreeImagePages(Path("sheets.pdf"));
    CQentXPDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(pdf.c_str())) << doc.m_strReadError.GetString();
    EXPECT_EQ(doc.m_nKind, 6);
    ASSERT_NE(PdfOf(doc), nullptr);
    EXPECT_EQ(doc.m_nPageCount, 3);
    EXPECT_EQ(doc.m_nCurPage, 0);
    EXPECT_EQ(doc.m_pVdb->m_aPages.GetSize(), 3);
    EXPECT_EQ(doc.m_nInitialTool, 14);
    EXPECT_NE(doc.GetInfoText(TRUE).Find("File type: PDF."), -1);
    auto extent = [](int pixels) { return static_cast<int>(pixels * 254000.0 / 300 + 0.5); };
    // Each page is decoded from its image, pixel for pixel (the Flate one
    // inverted to the raster's 0 = white, the others as they are); the
    // header-only raster has the page's pixels and resolution, and the
    // drawing is the page's extent.
    for (int page = 0; page < 3; ++page) {
        const ImagePdfPage& p = kThreePages[page];
        SCOPED_TRACE(p.filter);
        if (page > 0) {
            EXPECT_TRUE(doc.SetPage(page, nullptr, FALSE, 2));
        }
        EXPECT_EQ(doc.m_nCurPage, page);
        CTRaster* decoded = PdfOf(doc)->GetPageRaster();
        ASSERT_NE(decoded, nullptr);
        EXPECT_EQ(decoded->GetDpi(), 300);
        EXPECT_EQ(decoded->GetBitsPerPixel(), 1);
        EXPECT_TRUE(pdftest::RasterRows(*decoded) == pdftest::Rows(*pdftest::Picture(p.width, p.height), false));
        ASSERT_NE(doc.m_pRaster, nullptr);
        EXPECT_EQ(doc.m_pRaster->GetSize(), CSize(p.width, p.height));
        EXPECT_EQ(doc.m_pRaster->GetDpi(), 300);
        EXPECT_EQ(doc.GetDrawingSize(), CSize(extent(p.width), extent(p.height)));
    }
    // A page past the end leaves the document where it was.
    EXPECT_FALSE(doc.SetPage(3, nullptr, FALSE, 2));
    EXPECT_EQ(doc.m_nCurPage, 2);
    EXPECT_EQ(doc.m_pRaster->GetSize(), CSize(600, 150));
}

// A PDF document saved as a native document embeds its PDF; away from the
// PDF file the document brings it back from the container: its pages, the
// page it was on and that page's rotation.
TEST_F(ForeignTest, PdfDocumentStoredWithItsPdfOpensFromTheContainer) {
    const std::string original = WriteThreeImagePages(Path("sheets.pdf"));
    const std::string stored = Path("away") + "/plan.qzj";
    std::filesystem::create_directory(Path("away"));
    {
        CQentXPDoc doc;
        ASSERT_TRUE(doc.OnOpenDocument(original.c_str()));
        // The page turned a quarter, as the rotate command leaves it.
        PdfOf(doc)->Rotate(90);
        doc.PageRecord(0)->m_dRotation = M_PI / 2;
        ASSERT_TRUE(doc.OnSaveDocument(stored.c_str()));
    }
    const std::string xml = Run("unzip -p '" + stored + "'");
    EXPECT_NE(xml.find("<PDF size="), std::string::npos);
    EXPECT_NE(xml.find("format=\"pdf\" encoding=\"base64\" compression=\"pkzip\""), std::string::npos);

    CQentXPDoc back;
    ASSERT_TRUE(back.OnOpenDocument(stored.c_str())) << back.m_strReadError.GetString();
    EXPECT_EQ(back.m_nKind, 6);
    EXPECT_EQ(back.m_nPageCount, 3);
    EXPECT_EQ(back.m_nInitialTool, 14);
    CTPdf* pdf = PdfOf(back);
    ASSERT_NE(pdf, nullptr);
    // The reader reads the embedded copy, byte for byte the PDF, from the
    // document's own folder.
    EXPECT_NE(pdf->GetPath(), CString(original.c_str()));
    EXPECT_TRUE(ReadAll(pdf->GetPath().GetString()) == ReadAll(original));
    EXPECT_EQ(Run("pdfinfo '" + std::string(pdf->GetPath().GetString()) + "' 2>&1 | grep -c '^Pages: *3'"), "1\n");
    // Page 0, turned: its 400 x 300 image shows as 300 x 400.
    EXPECT_EQ(back.m_nCurPage, 0);
    EXPECT_EQ(pdf->GetRotation(), 90);
    EXPECT_EQ(back.m_pRaster->GetSize(), CSize(300, 400));
    EXPECT_EQ(pdf->GetPageRaster()->GetSize(), CSize(300, 400));
    EXPECT_NEAR(*back.GetPageRotation(), M_PI / 2, 1e-9);
    ASSERT_TRUE(back.SetPage(1, nullptr, FALSE, 2));
    EXPECT_TRUE(pdftest::RasterRows(*pdf->GetPageRaster()) == pdftest::Rows(*pdftest::Picture(300, 600), false));

    // A container whose PDF part is damaged keeps its markup as a vector document.
    std::string text = xml;
    const size_t part = text.find("<PDF size=");
    text.replace(text.find('>', part) + 1, 40, std::string(40, 'A'));
    const std::string damaged = Path("away") + "/damaged.qzj";
    WriteAll(Path("away") + "/damaged.qzj.xml", text);
    Run("cd '" + Path("away") + "' && cp damaged.qzj.xml damaged.qzj && zip -q -m damaged.zip damaged.qzj && mv damaged.zip damaged.qzj");
    CQentXPDoc vector;
    ASSERT_TRUE(vector.OnOpenDocument(damaged.c_str())) << vector.m_strReadError.GetString();
    EXPECT_EQ(vector.m_nKind, 1);
    EXPECT_EQ(vector.m_pPdf, nullptr);
}

// A page that turns by its own /Rotate is shown so and its record says so; a
// rotation kept in the side-car turns the reader to it when the PDF opens.
TEST_F(ForeignTest, PdfPagesOpenAtTheRotationTheirRecordsKeep) {
    {
        const std::string turned = WriteThreeImagePages(Path("turned.pdf"), 90);
        CQentXPDoc doc;
        ASSERT_TRUE(doc.OnOpenDocument(turned.c_str()));
        EXPECT_EQ(PdfOf(doc)->GetRotation(), 90);
        EXPECT_NEAR(*doc.GetPageRotation(), M_PI / 2, 1e-9);
        EXPECT_EQ(doc.m_pRaster->GetSize(), CSize(300, 400));
        EXPECT_EQ(PdfOf(doc)->GetPageRaster()->GetSize(), CSize(300, 400));
        EXPECT_EQ(doc.GetDrawingSize().cx, static_cast<int>(300 * 254000.0 / 300 + 0.5));
    }
    const std::string plain = WriteThreeImagePages(Path("plain.pdf"));
    {
        CQentXPDoc doc;
        ASSERT_TRUE(doc.OnOpenDocument(plain.c_str()));
        EXPECT_EQ(PdfOf(doc)->GetRotation(), 0);
        EXPECT_NEAR(*doc.GetPageRotation(), 0, 1e-9);
        // Turned three quarters and saved: the side-car beside the PDF.
        for (int i = 0; i < 3; ++i) PdfOf(doc)->Rotate(90);
        doc.PageRecord(0)->m_dRotation = 3 * M_PI / 2;
        ASSERT_TRUE(doc.DoSave(plain.c_str(), TRUE));
    }
    ASSERT_TRUE(std::filesystem::exists(plain + ".QZJ"));
    CQentXPDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(plain.c_str()));
    EXPECT_EQ(doc.m_nKind, 6);
    EXPECT_EQ(PdfOf(doc)->GetRotation(), 270);
    EXPECT_NEAR(*doc.GetPageRotation(), 3 * M_PI / 2, 1e-9);
    EXPECT_EQ(doc.m_pRaster->GetSize(), CSize(300, 400));
    EXPECT_EQ(doc.GetDrawingSize(), CSize(static_cast<int>(300 * 254000.0 / 300 + 0.5),
                                          static_cast<int>(400 * 254000.0 / 300 + 0.5)));
}

TEST_F(ForeignTest, DxfWrittenByEzdxfOpensAsDrawingWithItsLayouts) {
    const std::string dxf = Path("plan.dxf");
    const std::string script =
        "import ezdxf, sys\n"
        "doc = ezdxf.new('R2010')\n"
        "doc.layers.add('Walls')\n"
        "msp = doc.modelspace()\n"
        "msp.add_line((0, 0), (4000, 0), dxfattribs={'layer': 'Walls'})\n"
        "msp.add_line((4000, 0), (4000, 2000), dxfattribs={'layer': 'Walls'})\n"
        "msp.add_circle((2000, 1000), 300)\n"
        "lay = doc.layouts.new('Sheet')\n"
        "lay.add_line((0, 0), (100, 50))\n"
        "doc.saveas(sys.argv[1])\n";
    WriteAll(Path("make.py"), script);
    ASSERT_EQ(std::system(("/usr/bin/python3 '" + Path("make.py") + "' '" + dxf + "'").c_str()), 0)
        << "needs python3-ezdxf";
    CQentXPDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(dxf.c_str())) << doc.m_strReadError.GetString();
    EXPECT_EQ(doc.m_nKind, 3);
    auto* dwg = dynamic_cast<CTDwg*>(doc.m_pDwg);
    ASSERT_NE(dwg, nullptr);
    EXPECT_EQ(doc.m_nPageCount, dwg->GetLayoutCount());
    EXPECT_GE(doc.m_nPageCount, 2);  // the model and the sheet that holds a line
    EXPECT_EQ(doc.m_pVdb->m_aPages.GetSize(), doc.m_nPageCount);
    EXPECT_TRUE(doc.m_bNewCadMarkup);
    // The model's entities give its extents; the sheet is a layout of its own.
    const C3DRect model = dwg->GetLayoutExtents(0);
    EXPECT_NEAR(model.p1.x, 0, 1);
    EXPECT_NEAR(model.p2.x, 4000, 1);
    EXPECT_NEAR(model.p2.y, 2000, 1);
    const int sheet = dwg->GetLayoutIndex("Sheet");
    EXPECT_GE(sheet, 1);
    EXPECT_EQ(doc.m_nCurPage, 0);  // the model is current
    EXPECT_NE(doc.m_pVdb->m_pDwgHost, nullptr);
    // The page was set up once, with a scale from the standard numbers.
    EXPECT_EQ(*doc.PreparePageScale(), 1);
    EXPECT_GT(*doc.GetPageDwgSize(), 0);
    EXPECT_GT(*doc.GetPageScale(), 0);
    // The page raster is the layout's rectangle at 300 dpi.
    EXPECT_GT(doc.m_pRaster->GetSize().cx, 0);
    EXPECT_EQ(doc.m_pRaster->GetDpi(), 300);
    // Turning to the sheet makes it the current layout and sets its page up.
    const CSize model0 = doc.GetDrawingSize();
    EXPECT_GT(model0.cx, 0);
    EXPECT_FALSE(doc.SetPage(sheet, nullptr, FALSE, 2));
    EXPECT_EQ(doc.m_nCurPage, sheet);
    EXPECT_EQ(dwg->GetLayoutName(-1), "Sheet");
    EXPECT_EQ(doc.PageRecord(sheet)->m_bLayoutSynced, 1);
    const CSize sheetSize = doc.GetDrawingSize();
    EXPECT_EQ(doc.m_pRaster->GetSize().cx, static_cast<int>(sheetSize.cx / 254000.0 * 300 + 0.5));
    // Transparent markup takes its mixing mode from the drawing's background.
    EXPECT_FALSE(doc.HasBlackBackground());
    dwg->SetWhiteBackground(FALSE, FALSE);
    EXPECT_TRUE(doc.HasBlackBackground());
}

// A drawing saved as a document carries its DXF or DGN file: opened away
// from the drawing's own file, the document is a drawing again, with its
// markup, on its first page set up.
TEST_F(ForeignTest, DrawingsStoredInTheirContainerOpenFromItAwayFromTheirFiles) {
    const std::string dxf = Path("plan.dxf");
    WriteAll(Path("make.py"),
             "import ezdxf, sys\n"
             "doc = ezdxf.new('R2010')\n"
             "doc.modelspace().add_line((0, 0), (4000, 0))\n"
             "doc.layouts.new('Sheet').add_line((0, 0), (100, 50))\n"
             "doc.saveas(sys.argv[1])\n");
    ASSERT_EQ(std::system(("/usr/bin/python3 '" + Path("make.py") + "' '" + dxf + "'").c_str()), 0)
            << "needs python3-ezdxf";
    const std::string design = dgntest::GdalDesign("in", false);
    ASSERT_FALSE(design.empty()) << "needs gdal-bin (ogr2ogr)";
    const std::string dgn = Path("plan.dgn");
    std::filesystem::copy_file(design, dgn);
    std::filesystem::create_directory(Path("away"));
    struct Case {
        std::string original;
        int kind;
        const char* format;
    };
    for (const Case& c : {Case{dxf, 3, "dwg"}, Case{dgn, 7, "dgn"}}) {
        SCOPED_TRACE(c.original);
        const std::string stored = Path("away") + "/stored" + std::to_string(c.kind) + ".qzj";
        {
            CQentXPDoc doc;
            ASSERT_TRUE(doc.OnOpenDocument(c.original.c_str())) << doc.m_strReadError.GetString();
            doc.m_pVdb->AddLine(0, 0, 1000, 1000, FALSE, nullptr);
            ASSERT_TRUE(doc.OnSaveDocument(stored.c_str()));
        }
        const std::string xml = Run("unzip -p '" + stored + "'");
        EXPECT_NE(xml.find("<Drawing size="), std::string::npos) << "the drawing was not stored";
        EXPECT_NE(xml.find(std::string("format=\"") + c.format + "\""), std::string::npos);

        CQentXPDoc back;
        ASSERT_TRUE(back.OnOpenDocument(stored.c_str())) << back.m_strReadError.GetString();
        ASSERT_EQ(back.m_nKind, c.kind) << "the drawing did not open from the document";
        CString file;
        if (c.kind == 3) {
            auto* dwg = dynamic_cast<CTDwg*>(back.m_pDwg);
            ASSERT_NE(dwg, nullptr);
            file = dwg->GetFileName();
            EXPECT_EQ(dwg->GetLayoutIndex(dwg->GetLayoutName(-1)), 0);
            EXPECT_GE(dwg->GetLayoutCount(), 2);
            EXPECT_EQ(back.m_pVdb->m_pDwgHost, dwg->GetDwgHost());
        } else {
            auto* design = dynamic_cast<CTDgn*>(back.m_pDgn);
            ASSERT_NE(design, nullptr);
            file = design->GetFileName();
        }
        EXPECT_EQ(back.m_nCurPage, 0);
        EXPECT_EQ(back.PageRecord(0)->m_bLayoutSynced, 1);
        EXPECT_NE(file, CString(c.original.c_str()));
        EXPECT_TRUE(ReadAll(file.GetString()) == ReadAll(c.original)) << "the stored drawing is not the file";
        POSITION pos = nullptr;
        EXPECT_NE(back.m_pVdb->GetFirstEntity(pos), nullptr) << "the markup was lost";
        EXPECT_EQ(back.m_pRaster->GetSize().cx, static_cast<int>(back.GetDrawingSize().cx / 254000.0 * 300 + 0.5));
    }
}

TEST_F(ForeignTest, DgnWrittenByOgr2ogrOpensAsDesign) {
    const std::string design = dgntest::GdalDesign("in", false);
    ASSERT_FALSE(design.empty()) << "needs gdal-bin (ogr2ogr)";
    const std::string dgn = Path("plan.dgn");
    std::filesystem::copy_file(design, dgn);
    CQentXPDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(dgn.c_str())) << doc.m_strReadError.GetString();
    EXPECT_EQ(doc.m_nKind, 7);
    auto* dgnHost = dynamic_cast<CMyDgn*>(doc.m_pDgn);
    ASSERT_NE(dgnHost, nullptr);
    EXPECT_EQ(doc.m_pDwg, nullptr);
    EXPECT_EQ(doc.m_nPageCount, 1);
    EXPECT_EQ(doc.m_nCurPage, 0);
    EXPECT_EQ(doc.m_pVdb->m_aPages.GetSize(), 1);
    EXPECT_TRUE(doc.m_bNewCadMarkup);
    EXPECT_TRUE(doc.m_bSideCar);
    // The page takes the model's unit (inch) and was fitted once: the design
    // spans 100 x 50 inches, more than the model's rectangle, so the scale
    // is one of the standard numbers' ratios above 1.
    EXPECT_EQ(*doc.GetPageUnit(), 4);
    EXPECT_EQ(*doc.PreparePageScale(), 1);
    EXPECT_GT(*doc.GetPageDwgSize(), 0);
    EXPECT_GE(*doc.GetPageScale(), 1.0);
    EXPECT_DOUBLE_EQ(*doc.GetPageDwgPunit(), dgnHost->ModelScale(-1));
    const C3DRect extents = dgnHost->GetModelExtents(-1);
    EXPECT_DOUBLE_EQ(*doc.GetPageOrigoX(), extents.p1.x);
    EXPECT_DOUBLE_EQ(*doc.GetPageOrigoY(), extents.p2.y);
    // The page raster is the model's rectangle at 300 dpi; the drawing size
    // is that rectangle.
    const CSize size = doc.GetDrawingSize();
    EXPECT_EQ(size, CSize(dgnHost->GetModelRect(-1).Width(), dgnHost->GetModelRect(-1).Height()));
    EXPECT_EQ(doc.m_pRaster->GetDpi(), 300);
    EXPECT_EQ(doc.m_pRaster->GetSize().cx, static_cast<int>(size.cx / 254000.0 * 300 + 0.5));
    // The load read-out started at 1.
    ASSERT_FALSE(host.frame.progress.empty());
    EXPECT_EQ(host.frame.progress.front(), 1);
    // The information text names the design's version.
    EXPECT_NE(doc.GetInfoText(TRUE).Find("DGN 7.0"), -1) << doc.GetInfoText(TRUE).GetString();
    // Turning to the one model sets it up again as the current page.
    doc.PageRecord(0)->m_bLayoutSynced = 0;
    EXPECT_FALSE(doc.SetPage(0, nullptr, FALSE, 2));
    EXPECT_EQ(doc.m_nCurPage, 0);
    EXPECT_EQ(doc.PageRecord(0)->m_bLayoutSynced, 1);
    EXPECT_EQ(doc.m_pRaster->GetSize().cx, static_cast<int>(doc.GetDrawingSize().cx / 254000.0 * 300 + 0.5));
}

TEST_F(ForeignTest, DgnV8TheHostRefusesShowsTheHostsReasonUnderThePath) {
    const std::string dgn = Path("new.dgn");
    WriteAll(dgn, std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(504, '\0'));
    CQentXPDoc doc;
    EXPECT_FALSE(doc.OnOpenDocument(dgn.c_str()));
    const std::string text = doc.m_strReadError.GetString();
    const size_t at = text.find(dgn);
    ASSERT_NE(at, std::string::npos) << text;
    EXPECT_NE(text.find("DGN V8", at + dgn.size()), std::string::npos) << text;
    EXPECT_EQ(doc.m_pDgn, nullptr);
    EXPECT_EQ(doc.m_pVdb, nullptr);
}

constexpr char kTwoPagePlot[] = "IN;SP1;PU0,0;PD4000,0,4000,2000,0,2000,0,0;PG;SP1;PU0,0;PD1000,1000;PG;";

TEST_F(ForeignTest, HpglPlotOpensWithAPagePerPlotPage) {
    const std::string plt = Path("plot.plt");
    WriteAll(plt, kTwoPagePlot);
    CQentXPDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(plt.c_str())) << doc.m_strReadError.GetString();
    EXPECT_EQ(doc.m_nKind, 4);
    EXPECT_EQ(doc.m_nPageCount, 2);
    ASSERT_NE(doc.m_pWmf, nullptr);
    EXPECT_EQ(doc.m_pWmf->GetPageFileCount(), 2);
    EXPECT_EQ(doc.m_pWmf->GetPageCount(), 2);
    EXPECT_EQ(doc.m_pVdb->m_aPages.GetSize(), 2);
    EXPECT_EQ(doc.m_pRaster->GetSize(), doc.m_pWmf->GetDeviceSize(FALSE));
    const std::string first = doc.m_pWmf->GetPageFile(0).GetString();
    EXPECT_TRUE(std::filesystem::exists(first));
}

TEST_F(ForeignTest, TheProgressReadOutIsTakenAwayOnceAFileHasOpened) {
    // A plot long enough for the reader to show its progress.
    std::string plot = "IN;SP1;";
    for (int i = 0; i < 200; ++i) plot += "PU" + std::to_string(i * 20) + ",0;PD" + std::to_string(i * 20) + ",4000;";
    WriteAll(Path("plot.plt"), plot + "PG;");
    const std::string pdf = WriteThreeImagePages(Path("sheets.pdf"));
    const std::string tiff = MakeTiff("scan.tif", 2);
    for (const std::string& path : {Path("plot.plt"), pdf, tiff}) {
        SCOPED_TRACE(path);
        host.frame.progress.clear();
        CQentXPDoc doc;
        ASSERT_TRUE(doc.OnOpenDocument(path.c_str())) << doc.m_strReadError.GetString();
        std::string shown;
        for (int p : host.frame.progress) shown += std::to_string(p) + " ";
        // Whatever the reader showed, the read-out is gone at the end.
        ASSERT_FALSE(host.frame.progress.empty());
        EXPECT_EQ(host.frame.progress.back(), 0) << shown;
        if (path == Path("plot.plt")) {
            EXPECT_NE(std::find(host.frame.progress.begin(), host.frame.progress.end(), 50), host.frame.progress.end())
                << "the plot reader shows its progress: " << shown;
        }
    }
}

TEST_F(ForeignTest, HpglPageFilesGoWithTheDocument) {
    const std::string plt = Path("plot.plt");
    WriteAll(plt, kTwoPagePlot);
    std::vector<std::string> files;
    {
        CQentXPDoc doc;
        ASSERT_TRUE(doc.OnOpenDocument(plt.c_str()));
        for (int i = 0; i < doc.m_pWmf->GetPageFileCount(); ++i) files.push_back(doc.m_pWmf->GetPageFile(i).GetString());
    }
    ASSERT_EQ(files.size(), 2u);
    for (const std::string& f : files) EXPECT_FALSE(std::filesystem::exists(f)) << f;
}

TEST_F(ForeignTest, FilesNobodyReadsFailWithTheirPathAndLeaveNoPageFile) {
    // The converter writes its page files ("H2E...") into the user's temporary folder.
    const std::filesystem::path temp = std::filesystem::temp_directory_path();
    auto pageFiles = [&] {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(temp))
            if (e.path().filename().string().rfind("H2E", 0) == 0) names.push_back(e.path().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::vector<std::string> before = pageFiles();
    struct Case {
        const char* name;
        std::string bytes;
        std::string reason;
    };
    const Case cases[] = {
        {"nothing.plt", "IN;SP1;PU100,100;", "The plot file draws nothing."},
        {"notes.txt", "just some words\n", kNoReaderText},
        {"empty.bin", "", kNoReaderText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteAll(Path(c.name), c.bytes);
        host.frame.progress.clear();
        host.cantRead.clear();
        host.messages.clear();
        CQentXPDoc doc;
        EXPECT_FALSE(doc.OnOpenDocument(Path(c.name).c_str()));
        EXPECT_NE(doc.m_strReadError.Find(Path(c.name).c_str()), -1) << doc.m_strReadError.GetString();
        // The cannot-read dialog with the path first, and no message besides.
        ASSERT_EQ(host.cantRead.size(), 1u);
        EXPECT_EQ(host.cantRead[0], Path(c.name) + "\n" + c.reason);
        EXPECT_TRUE(host.messages.empty()) << host.messages[0];
        ASSERT_FALSE(host.frame.progress.empty());
        EXPECT_EQ(host.frame.progress.back(), 0);
        EXPECT_EQ(doc.m_pVdb, nullptr);
    }
    EXPECT_EQ(pageFiles(), before);
}

// Malformed files made from what independent tools write: each is refused
// with the reason of the reader that recognised it by its signature, or with
// the one text for files nobody recognises; the name does not matter.
TEST_F(ForeignTest, MalformedFilesGetTheirRecognisingReadersReasonAndNoDocument) {
    for (const char* tool : {"convert", "tiff2pdf", "ogr2ogr"})
        if (Run(std::string("command -v ") + tool).empty()) GTEST_SKIP() << tool << " is not installed";
    if (std::system("/usr/bin/python3 -c 'import ezdxf' 2>/dev/null") != 0) GTEST_SKIP() << "needs python3-ezdxf";
    const std::string made = Path("made");
    std::filesystem::create_directories(made);
    Run("cd '" + made + "' && convert -size 400x300 xc:white -draw 'rectangle 20,20 380,280' -monochrome "
        "-compress Group4 scan.tif && tiff2pdf -o scan.pdf scan.tif && "
        "convert -size 60x40 xc:red -fill blue -draw 'rectangle 5,5 30,30' -type TrueColor BMP3:rgb.bmp && "
        "convert -size 200x100 xc:white -draw 'circle 50,50 60,60' png:shape.png 2>&1");
    WriteAll(made + "/make.py",
             "import ezdxf, sys\n"
             "d = ezdxf.new('R12')\n"
             "for i in range(50): d.modelspace().add_line((i, 0), (i, 100))\n"
             "d.saveas(sys.argv[1] + '/r12.dxf')\n"
             "d = ezdxf.new('R2000')\n"
             "d.modelspace().add_line((0, 0), (100, 0))\n"
             "d.saveas(sys.argv[1] + '/r2000.dxf')\n");
    ASSERT_EQ(std::system(("/usr/bin/python3 '" + made + "/make.py' '" + made + "'").c_str()), 0);
    const std::string dgn = dgntest::GdalDesign("in", false);
    ASSERT_FALSE(dgn.empty());
    auto bytesOf = [&](const std::string& name) {
        const std::string bytes = ReadAll(name.front() == '/' ? name : made + "/" + name);
        EXPECT_FALSE(bytes.empty()) << name;
        return bytes;
    };
    auto half = [](const std::string& b) { return b.substr(0, b.size() / 2); };
    auto flipped = [](std::string b, size_t at) {
        if (at < b.size()) b[at] = static_cast<char>(b[at] ^ 0xFF);
        return b;
    };
    std::mt19937 random(57);
    std::string noise(3000, '\0');
    for (char& c : noise) c = static_cast<char>(random());
    // The R2000 file with the group code of its first section's name broken
    // (ezdxf and ogrinfo refuse it too).
    std::string r2000 = bytesOf("r2000.dxf");
    r2000.replace(r2000.find("  2\nHEADER"), 3, "  r");

    const std::string tiff = half(bytesOf("scan.tif")), pdf = half(bytesOf("scan.pdf"));
    const std::string bmpSignature = flipped(bytesOf("rgb.bmp"), 1), bmpHeader = flipped(bytesOf("rgb.bmp"), 14);
    const std::string r12 = half(bytesOf("r12.dxf")), design = half(bytesOf(dgn)), png = half(bytesOf("shape.png"));
    const std::string tiffText = "Raster Error: Error reading file (TIFF", pdfText = "Damaged PDF file: ";
    const std::string bmpText = "Raster Error: Can't read file format (BMP header", dxfText = "Damaged DXF file at line ";
    const std::string dgnText = "Damaged design file at offset ";
    struct Case {
        std::string name;
        const std::string& bytes;
        std::string reason;  // the start of the reason under the path
    };
    const Case cases[] = {
        {"half scan.tif", tiff, tiffText},
        {"half scan.pdf", tiff, tiffText},
        {"half scan.dxf", tiff, tiffText},
        {"half plan.pdf", pdf, pdfText},
        {"half plan.tif", pdf, pdfText},
        {"noise.qzj", noise, kNoReaderText},
        {"noise.tif", noise, kNoReaderText},
        {"noise.dgn", noise, kNoReaderText},
        {"noise.pdf", noise, kNoReaderText},
        {"noise.plt", noise, kNoReaderText},
        {"noise.dxf", noise, kNoReaderText},
        {"signature flipped.bmp", bmpSignature, kNoReaderText},
        {"header flipped.bmp", bmpHeader, bmpText},
        {"header flipped.tif", bmpHeader, bmpText},
        {"half r12.dxf", r12, dxfText},
        {"half r12.dwg", r12, dxfText},
        {"flipped r2000.dxf", r2000, dxfText + "3: Invalid group code"},
        {"half design.dgn", design, dgnText},
        {"half design.dat", design, dgnText},
        {"half shape.png", png, "Raster Error: Error reading file (PNG"},
    };
    const std::filesystem::path temp = std::filesystem::temp_directory_path();
    auto pageFiles = [&] {
        size_t n = 0;
        for (const auto& e : std::filesystem::directory_iterator(temp)) n += e.path().filename().string().rfind("H2E", 0) == 0;
        return n;
    };
    const size_t pagesBefore = pageFiles();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Path(c.name);
        WriteAll(path, c.bytes);
        host.cantRead.clear();
        host.messages.clear();
        CQentXPDoc doc;
        EXPECT_FALSE(doc.OnOpenDocument(path.c_str()));
        EXPECT_EQ(doc.m_pVdb, nullptr);
        EXPECT_EQ(doc.m_pRaster, nullptr);
        EXPECT_EQ(doc.m_pDwg, nullptr);
        EXPECT_EQ(doc.m_pDgn, nullptr);
        EXPECT_EQ(doc.m_pPdf, nullptr);
        EXPECT_EQ(doc.m_pWmf, nullptr);
        EXPECT_TRUE(host.messages.empty()) << host.messages.front();
        ASSERT_EQ(host.cantRead.size(), 1u);
        const std::string shown = host.cantRead[0];
        EXPECT_EQ(shown.rfind(path + "\n" + c.reason, 0), 0u) << shown;
        EXPECT_EQ(std::count(shown.begin(), shown.end(), '\n'), 1) << shown;
    }
    EXPECT_EQ(pageFiles(), pagesBefore);
}

// A PDF that needs a password is said to be so and nothing opens: no other
// reader gets it (the plot reader took some of them for plots), whatever
// its name; one with only an owner password opens as a PDF.
TEST_F(ForeignTest, APdfProtectedByAPasswordIsSaidToBeSoAndNothingOpens) {
    const std::string plain = ReadAll(WriteThreeImagePages(Path("sheets.pdf")));
    ASSERT_FALSE(plain.empty());
    const std::filesystem::path temp = std::filesystem::temp_directory_path();
    auto pageFiles = [&] {
        size_t n = 0;
        for (const auto& e : std::filesystem::directory_iterator(temp)) n += e.path().filename().string().rfind("H2E", 0) == 0;
        return n;
    };
    const size_t pagesBefore = pageFiles();
    for (const auto& c : pdftest::kLocks) {
        SCOPED_TRACE(c.name);
        const std::string locked = pdftest::Encrypt(plain, c.lock, "secret", "owner");
        // A PDF may start anywhere in its first kilobyte: after a line the
        // plot reader would take for a plot.
        const std::string afterPlot = "IN;SP1;PU0,0;PD4000,3000;PD0,3000;PD0,0;PU;SP0;\n" + locked;
        for (const char* name : {"locked.pdf", "locked.plt", "locked.dxf", "locked", "after plot.pdf", "after plot.plt"}) {
            SCOPED_TRACE(name);
            const std::string path = Path(name);
            WriteAll(path, std::string(name).rfind("after", 0) == 0 ? afterPlot : locked);
            host.cantRead.clear();
            host.messages.clear();
            CQentXPDoc doc;
            EXPECT_FALSE(doc.OnOpenDocument(path.c_str()));
            EXPECT_EQ(doc.m_pVdb, nullptr);
            EXPECT_EQ(doc.m_pRaster, nullptr);
            EXPECT_EQ(doc.m_pDwg, nullptr);
            EXPECT_EQ(doc.m_pDgn, nullptr);
            EXPECT_EQ(doc.m_pPdf, nullptr);
            EXPECT_EQ(doc.m_pWmf, nullptr);
            EXPECT_EQ(doc.m_nKind, 0);
            EXPECT_TRUE(host.messages.empty());
            ASSERT_EQ(host.cantRead.size(), 1u);
            EXPECT_EQ(host.cantRead[0], path + "\nThe PDF file is protected by a password.");
        }
        const std::string path = Path("owner-only.pdf");
        WriteAll(path, pdftest::Encrypt(plain, c.lock, "", "owner"));
        CQentXPDoc doc;
        ASSERT_TRUE(doc.OnOpenDocument(path.c_str())) << doc.m_strReadError.GetString();
        EXPECT_EQ(doc.m_nKind, 6);
        EXPECT_EQ(doc.m_nPageCount, 3);
    }
    EXPECT_EQ(pageFiles(), pagesBefore);
}

TEST_F(ForeignTest, DwgTheHostRefusesShowsTheHostsReasonUnderThePath) {
    const std::string dwg = Path("old.dwg");
    WriteAll(dwg, std::string("AC1018") + std::string(200, '\0'));
    CQentXPDoc doc;
    EXPECT_FALSE(doc.OnOpenDocument(dwg.c_str()));
    const std::string text = doc.m_strReadError.GetString();
    const size_t at = text.find(dwg);
    ASSERT_NE(at, std::string::npos) << text;
    // The host's reason follows on a line of its own.
    const size_t line = text.find('\n', at);
    ASSERT_NE(line, std::string::npos) << text;
    EXPECT_GT(text.size(), line + 1) << text;
    // The dialog shows the same: the path, the reason on the next line.
    ASSERT_EQ(host.cantRead.size(), 1u);
    EXPECT_EQ(host.cantRead[0].rfind(dwg + "\n", 0), 0u) << host.cantRead[0];
    EXPECT_GT(host.cantRead[0].size(), dwg.size() + 1);
}

// --- the CAD page-scale set-up ---------------------------------------------------------------

class CFakeCadPage : public ICadPageHost {
public:
    bool IsDwg() const override { return dwg; }
    void GetExtents(double& a, double& b, double& c, double& d) override {
        a = minX, b = minY, c = maxX, d = maxY;
    }
    CRect GetRect() override { return rect; }
    void FitToSize(double w, double h) override {
        fitW = w, fitH = h;
        rect = CRect(0, 0, static_cast<int>(w), static_cast<int>(h));
        ++fits;
    }
    double GetUnitsFactor() override { return factor; }
    void SetUnitsFactor(double f) override { factor = f; }
    void SetUnit(int u) override { unit = u; }
    bool dwg = true;
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    CRect rect;
    double fitW = 0, fitH = 0;
    int fits = 0;
    int unit = -1;
    double factor = 0.5;
};

TEST(StandardScaleTest, NumbersAndTheMultiplesOf500Above) {
    const std::pair<double, double> cases[] = {{0.2, 1}, {1, 1}, {4, 5}, {5.01, 10}, {76, 100}, {999, 1000},
                                               {1000, 1000}, {1200, 1500}, {1249, 1500}, {1250, 1500}, {1001, 1500}};
    for (auto [x, n] : cases) EXPECT_DOUBLE_EQ(StandardScaleNumber(x), n) << x;
}

class PageScaleTest : public DocTest {
protected:
    void SetUp() override {
        DocTest::SetUp();
        doc.m_pVdb = new CQZVdb;
        doc.m_nKind = 3;
    }
    CQentXPDoc doc;
};

TEST_F(PageScaleTest, WidthDecidesAndTheDrawingIsFittedToTheStandardScale) {
    // 200 x 100 mm at 1/10000 mm: 2 000 000 x 1 000 000 world units into 500 000 x 400 000.
    CFakeCadPage cad;
    cad.minX = 10, cad.maxX = 210, cad.minY = -5, cad.maxY = 95;
    cad.rect = CRect(0, 0, 500000, 400000);
    *doc.GetPageUnit() = 0;
    BYTE* flag = PreparePageScaleWith(&doc, cad);
    EXPECT_EQ(*flag, 1);
    EXPECT_DOUBLE_EQ(*doc.GetPageScale(), 5.0);
    EXPECT_DOUBLE_EQ(cad.fitW, 400000);
    EXPECT_DOUBLE_EQ(cad.fitH, 200000);
    EXPECT_DOUBLE_EQ(*doc.GetPageDwgSize(), 400000);
    EXPECT_DOUBLE_EQ(*doc.GetPageDwgPunit(), 0.5);
    EXPECT_DOUBLE_EQ(*doc.GetPageOrigoX(), 10);
    EXPECT_DOUBLE_EQ(*doc.GetPageOrigoY(), 95);
    EXPECT_EQ(cad.unit, 0);
    // Once set up, the page is left alone.
    PreparePageScaleWith(&doc, cad);
    EXPECT_EQ(cad.fits, 1);
}

TEST_F(PageScaleTest, UnitsSmallDrawingsAndEmptyExtents) {
    struct Case {
        const char* what;
        bool dwg;
        double w, h;
        CRect rect;
        int unit;       // page unit after
        double scale;   // page scale after
        int fits;
    };
    const Case cases[] = {
        // 80 x 40 inch: 20 320 000 x 10 160 000 into 500 000 x 400 000, width decides, d 40.64: 1 : 50.
        {"80 units wide become inches", true, 80, 40, CRect(0, 0, 500000, 400000), 4, 50.0, 1},
        {"the DGN host keeps its unit", false, 80, 40, CRect(0, 0, 5000000, 4000000), 0, 1.0, 1},
        {"a smaller drawing gets scale 1", true, 150, 100, CRect(0, 0, 5000000, 4000000), 0, 1.0, 1},
        {"zero extents do not divide", true, 0, 0, CRect(0, 0, 500000, 400000), 4, 1.0, 0},
        {"an empty rectangle fits nothing", true, 200, 100, CRect(), 0, 1.0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CQentXPDoc d;
        d.m_pVdb = new CQZVdb;
        d.m_nKind = 3;
        *d.GetPageUnit() = 0;
        CFakeCadPage cad;
        cad.dwg = c.dwg;
        cad.maxX = c.w, cad.maxY = c.h;
        cad.rect = c.rect;
        PreparePageScaleWith(&d, cad);
        EXPECT_EQ(*d.GetPageUnit(), c.unit);
        EXPECT_DOUBLE_EQ(*d.GetPageScale(), c.scale);
        EXPECT_EQ(cad.fits, c.fits);
        EXPECT_TRUE(std::isfinite(*d.GetPageDwgSize()));
    }
}

TEST(LoadProgressTest, CreepsTowards98AndNeverReachesIt) {
    DWORD tick = 0;
    double p = 1.0;
    for (int i = 1; i <= 20; ++i) ASSERT_TRUE(CreepProgress(i * 101, tick, p));
    EXPECT_EQ(ShownPercent(p), 63);
    // Updates closer than 100 ms change nothing.
    EXPECT_FALSE(CreepProgress(tick + 100, tick, p));
    EXPECT_EQ(ShownPercent(p), 63);
    for (int i = 21; i <= 2000; ++i) CreepProgress(i * 101, tick, p);
    EXPECT_LT(p, 98.0);
    EXPECT_LE(ShownPercent(p), 98);
}

TEST_F(ForeignTest, MissingReferencesAskOnlyWhenTheSettingsSaySo) {
    struct Case {
        int askXref;
        int askShx;
        size_t asked;
    };
    for (const Case c : {Case{0, 0, 0}, Case{1, 0, 1}, Case{0, 1, 1}, Case{1, 1, 2}}) {
        host.ints["AskForXref"] = c.askXref;
        host.ints["AskForSHX"] = c.askShx;
        host.asked.clear();
        host.messages.clear();
        // Both CAD hosts ask alike.
        CMyDwg dwg(CString(), CString(), nullptr, "ProgramDefault", FALSE);
        CMyDgn dgn(CString(), CString(), nullptr, "ProgramDefault");
        CString substitute;
        EXPECT_TRUE(dwg.AskForXrefFile("/gone/ref.dwg", substitute).IsEmpty());
        EXPECT_TRUE(dwg.AskForFontFile("ROMANS.SHX").IsEmpty());
        EXPECT_TRUE(dgn.AskForXrefFile("/gone/ref.dgn", substitute).IsEmpty());
        EXPECT_TRUE(dgn.AskForFontFile("font.rsc").IsEmpty());
        EXPECT_EQ(host.asked.size(), 2 * c.asked);
        EXPECT_EQ(host.messages.size(), 2 * c.asked);
        if (c.askXref) {
            ASSERT_FALSE(host.messages.empty());
            EXPECT_NE(host.messages[0].find("Can't find the X-ref/Shape file '/gone/ref.dwg'!"), std::string::npos);
        }
    }
}

}  // namespace

// --- markup through the saves of a foreign drawing --------------------------------------------

namespace {

// Where the document shows a point of the drawing: the drawing's own
// coordinates through the CAD host, else a fraction of the page.
CPoint DocPointOf(CQentXPDoc& doc, double x, double y) {
    if (auto* dwg = dynamic_cast<CTDwg*>(doc.m_pDwg); dwg && doc.m_nKind == 3) return dwg->DwgToDoc(x, y);
    if (auto* dgn = dynamic_cast<CTDgn*>(doc.m_pDgn); dgn && doc.m_nKind == 7) return dgn->DgnToDoc(x, y);
    const CSize size = doc.GetDrawingSize();
    return CPoint(static_cast<int>(size.cx * x), static_cast<int>(size.cy * y));
}

std::vector<CPoint> MarkupLineOf(CQentXPDoc& doc) {
    POSITION pos = nullptr;
    CEntity* e = doc.m_pVdb ? doc.m_pVdb->GetFirstEntity(pos) : nullptr;
    if (!e) return {};
    POINT a{}, b{};
    e->GetStartPoint(&a);
    e->GetEndPoint(&b);
    return {CPoint(a), CPoint(b)};
}

}  // namespace

// A line of markup drawn over a DXF, DGN, PDF and HP-GL drawing, saved as a
// document beside the drawing, as a document in another folder and with
// Ctrl+S into the side-car: each reopened form shows the line on the same
// drawing points, with the drawing at the same size.
TEST_F(ForeignTest, MarkupStaysOnItsDrawingPointsThroughEverySaveAndReopen) {
    for (const char* tool : {"convert", "tiff2pdf", "ogr2ogr", "graph"})
        if (Run(std::string("command -v ") + tool).empty()) GTEST_SKIP() << tool << " is not installed";
    if (std::system("/usr/bin/python3 -c 'import ezdxf' 2>/dev/null") != 0) GTEST_SKIP() << "needs python3-ezdxf";
    const std::string made = Path("made");
    std::filesystem::create_directories(made);
    WriteAll(made + "/make.py",
             "import ezdxf, sys\n"
             "d = ezdxf.new('R2000')\n"
             "m = d.modelspace()\n"
             "m.add_lwpolyline([(0, 0), (100, 0), (100, 70), (0, 70)], close=True)\n"
             "m.add_circle((50, 35), 10)\n"
             "d.saveas(sys.argv[1] + '/plan.dxf')\n");
    ASSERT_EQ(std::system(("/usr/bin/python3 '" + made + "/make.py' '" + made + "'").c_str()), 0);
    Run("cd '" + made + "' && convert -size 800x600 xc:white -draw 'rectangle 40,40 760,560' -monochrome "
        "-density 100 -compress Group4 scan.tif && tiff2pdf -o plan.pdf scan.tif && "
        "printf '0 0\\n1 1\\n2 4\\n3 9\\n' | graph -T hpgl > plan.plt 2>&1");
    const std::string design = dgntest::GdalDesign("in", false);
    ASSERT_FALSE(design.empty());
    std::filesystem::copy_file(design, made + "/plan.dgn");

    struct Kind {
        const char* file;
        int kind;
        double x1, y1, x2, y2;  // the line's ends in the drawing's coordinates (CAD) or page fractions
    };
    const Kind kinds[] = {
        {"plan.dxf", 3, 0, 0, 100, 70},
        {"plan.dgn", 7, 0, 0, 50, 25},
        {"plan.pdf", 6, 0.25, 0.25, 0.75, 0.5},
        {"plan.plt", 4, 0.25, 0.25, 0.75, 0.5},
    };
    enum Form { kBeside, kAway, kCtrlS, kCtrlSOpenSideCar };
    const char* formNames[] = {"Save As .qzj beside", "Save As .qzj in another folder",
                               "Ctrl+S, the drawing reopened", "Ctrl+S, the side-car reopened"};
    for (const Kind& k : kinds) {
        for (Form form : {kBeside, kAway, kCtrlS, kCtrlSOpenSideCar}) {
            SCOPED_TRACE(std::string(k.file) + ": " + formNames[form]);
            const std::string here = Path(std::string(k.file) + "-" + std::to_string(form));
            std::filesystem::create_directories(here + "/away");
            const std::string drawing = here + "/" + k.file;
            std::filesystem::copy_file(made + "/" + k.file, drawing);
            std::string reopen;
            CSize size;
            std::vector<CPoint> line;
            {
                CQentXPDoc doc;
                ASSERT_TRUE(doc.OnOpenDocument(drawing.c_str())) << doc.m_strReadError.GetString();
                ASSERT_EQ(doc.m_nKind, k.kind);
                const CPoint a = DocPointOf(doc, k.x1, k.y1), b = DocPointOf(doc, k.x2, k.y2);
                doc.m_pVdb->AddLine(a.x, a.y, b.x, b.y, FALSE, nullptr);
                line = {a, b};
                size = doc.GetDrawingSize();
                switch (form) {
                    case kBeside:
                        reopen = here + "/plan.qzj";
                        ASSERT_TRUE(doc.OnSaveDocument(reopen.c_str()));
                        break;
                    case kAway:
                        reopen = here + "/away/plan.qzj";
                        ASSERT_TRUE(doc.OnSaveDocument(reopen.c_str()));
                        break;
                    case kCtrlS:
                    case kCtrlSOpenSideCar:
                        ASSERT_TRUE(doc.DoSave(doc.GetPathName(), TRUE));
                        ASSERT_TRUE(std::filesystem::exists(drawing + ".QZJ"));
                        reopen = form == kCtrlS ? drawing : drawing + ".QZJ";
                        break;
                }
            }
            CQentXPDoc back;
            ASSERT_TRUE(back.OnOpenDocument(reopen.c_str())) << back.m_strReadError.GetString();
            EXPECT_EQ(back.m_nKind, k.kind);
            const std::vector<CPoint> backLine = MarkupLineOf(back);
            EXPECT_EQ(backLine.size(), 2u) << "the markup was lost";
            EXPECT_EQ(back.GetDrawingSize(), size) << "the drawing changed its size";
            if (backLine.size() != 2) continue;
            EXPECT_EQ(backLine, line) << "the markup moved";
            EXPECT_EQ(DocPointOf(back, k.x1, k.y1), line[0]) << "the drawing moved under the markup";
            EXPECT_EQ(DocPointOf(back, k.x2, k.y2), line[1]) << "the drawing moved under the markup";
        }
    }
}

// Markup saved into a drawing's side-car stays on its drawing points when the
// drawing's extents change outside the program before it is opened again:
// grown past its top-left corner, shrunk away from it, or grown elsewhere.
TEST_F(ForeignTest, SideCarMarkupStaysOnItsDrawingPointsWhenTheDrawingsExtentsChangeOutside) {
    if (std::system("/usr/bin/python3 -c 'import ezdxf' 2>/dev/null") != 0) GTEST_SKIP() << "needs python3-ezdxf";
    const std::string script = Path("edit.py");
    WriteAll(script,
             "import ezdxf, sys\n"
             "path, change = sys.argv[1], sys.argv[2]\n"
             "if change == 'new':\n"
             "    d = ezdxf.new('R2000')\n"
             "    m = d.modelspace()\n"
             "    m.add_lwpolyline([(0, 0), (100, 0), (100, 70), (0, 70)], close=True)\n"
             "    m.add_circle((50, 35), 10)\n"
             "else:\n"
             "    d = ezdxf.readfile(path)\n"
             "    m = d.modelspace()\n"
             "    if change == 'grown past the top-left corner':\n"
             "        m.add_line((-40, 20), (30, 130))\n"
             "    elif change == 'shrunk away from the top-left corner':\n"
             "        m.delete_entity(m.query('LWPOLYLINE')[0])\n"
             "    elif change == 'grown right and down':\n"
             "        m.add_line((50, 35), (300, -100))\n"
             "d.saveas(path)\n");
    struct Point {
        double x, y;
    };
    const Point ends[2] = {{40, 30}, {60, 40}};  // the markup line, on the circle's box
    for (const char* change : {"grown past the top-left corner", "shrunk away from the top-left corner",
                               "grown right and down", "unchanged"}) {
        SCOPED_TRACE(change);
        const std::string drawing = Path(std::string(change) + ".dxf");
        auto edit = [&](const std::string& how) {
            return std::system(("/usr/bin/python3 '" + script + "' '" + drawing + "' '" + how + "'").c_str());
        };
        ASSERT_EQ(edit("new"), 0);
        std::vector<CPoint> line;
        {
            CQentXPDoc doc;
            ASSERT_TRUE(doc.OnOpenDocument(drawing.c_str())) << doc.m_strReadError.GetString();
            ASSERT_EQ(doc.m_nKind, 3);
            line = {DocPointOf(doc, ends[0].x, ends[0].y), DocPointOf(doc, ends[1].x, ends[1].y)};
            doc.m_pVdb->AddLine(line[0].x, line[0].y, line[1].x, line[1].y, FALSE, nullptr);
            ASSERT_TRUE(doc.DoSave(doc.GetPathName(), TRUE));
            ASSERT_TRUE(std::filesystem::exists(drawing + ".QZJ"));
        }
        ASSERT_EQ(edit(change), 0);
        for (int open = 0; open < 2; ++open) {  // and again after a save of the reopened drawing
            SCOPED_TRACE(open ? "second reopening" : "first reopening");
            CQentXPDoc back;
            ASSERT_TRUE(back.OnOpenDocument(drawing.c_str())) << back.m_strReadError.GetString();
            const std::vector<CPoint> backLine = MarkupLineOf(back);
            ASSERT_EQ(backLine.size(), 2u) << "the markup was lost";
            // Within the one document unit (a 254 000th of an inch) to which
            // the layout's offset and each drawing point are rounded.
            for (int i = 0; i < 2; ++i) {
                const CPoint shown = DocPointOf(back, ends[i].x, ends[i].y);
                EXPECT_LE(std::abs(backLine[i].x - shown.x), 1) << "the markup left its drawing point " << i;
                EXPECT_LE(std::abs(backLine[i].y - shown.y), 1) << "the markup left its drawing point " << i;
            }
            EXPECT_EQ(backLine[1] - backLine[0], line[1] - line[0]) << "the drawing changed its scale";
            back.SetModifiedFlag(TRUE);
            ASSERT_TRUE(back.DoSave(back.GetPathName(), TRUE));
        }
    }
}
