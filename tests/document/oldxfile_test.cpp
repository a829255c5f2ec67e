// Old X-files: the forms of versions 3.0 to 6.5 in one table, the drawing and
// metafile data packed or converted by the converter program (a stand-in of
// it is built beside this test program), and hostile archives.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "afx.h"
#include "common/tzip.h"
#include "document/docversion.h"
#include "document/oldpacking.h"
#include "document/qentxpdoc.h"
#include "raster/craster.h"
#include "tests/document/doctest.h"
#include "tests/document/xfilewriter.h"
#include "vector/vdb.h"
#include "vector/wmf.h"
#include "vectorize/tracesettings.h"

namespace {

using xfile::MakeXFile;
using xfile::Packed;
using xfile::XFile;
using xfile::XPage;

// Writes old X-files with known fields to a temporary folder, opens them as documents and compares
// what comes out with tables of expected values. OldXFileTest installs a recording host, and its
// Open method clears the records before each load, so messages, progress and CAD drawings belong
// to the last file opened. One table covers the fields of each format version, two cover drawing
// and metafile blocks, and another covers damaged files. The converter is also tested directly,
// without a document.
class CProgressFrame : public IDocFrame {
public:
    // Keeps the whole sequence instead of the last value, so that a test can compare the order of
    // the steps as well.
    void SetProgress(int percent) override { progress.push_back(percent); }
    std::vector<int> progress;
};

// Records the drawings handed to the CAD hosts and opens every one.
class COldFileHost : public CTestDocumentHost {
public:
    IDocFrame* GetFrame() override { return &frame; }
    // Reads the file during the call, so the recorded bytes don't depend on the path staying valid
    // afterwards. Returning TRUE tells the document that the drawing was opened.
    BOOL OpenCadDrawing(CQentXPDoc*, int kind, const CString& path) override {
        opened.push_back({kind, DocTest::ReadAll(path.GetString())});
        return TRUE;
    }
    CProgressFrame frame;
    std::vector<std::pair<int, std::string>> opened;
};

class OldXFileTest : public DocTest {
protected:
    COldFileHost host;
    // Declared after host, so it is destroyed first and the host outlives its registration.
    ScopedDocumentHost hostScope{&host};

    // Opens the bytes as a document file.
    bool Open(CQentXPDoc& doc, const std::string& bytes, const std::string& name = "old.qzj") {
        // The file has to be on disk before the records are cleared and the load starts. A second
        // call in the same test with the same name overwrites the earlier file.
        WriteAll(Path(name), bytes);
        host.messages.clear();
        host.opened.clear();
        host.frame.progress.clear();
        return doc.OnOpenDocument(Path(name).c_str()) != FALSE;
    }
    // Neither the index nor the type is checked here; the caller must first assert the size of the
    // page list.
    static const CQZVPage& Page(CQentXPDoc& doc, int i) { return *static_cast<CQZVPage*>(doc.m_pVdb->m_aPages[i]); }
};

// Each row writes one version and states what the document must hold after loading. Several rows
// also set fields which that version doesn't store, to show that the reader falls back to its
// default.
TEST_F(OldXFileTest, OldFormsInOneTable) {
    XPage p;
    // No two of these values are equal, so a field read from the wrong position fails its own
    // comparison.
    p.scale = 2.5, p.unit = 3, p.dwgSize = 7, p.punit = 0.25, p.ox = 11, p.oy = 12, p.rotation = 0.5;
    struct Case {
        const char* what;
        XFile file;
        int kind, pages;
        double scale;
        int curPage;
        BYTE xmlOrigin;
        XPage page;   // what page 0 reads as
        int linetypes;
    };
    XPage plain;   // scale 1, everything else 0
    // Version 5.2 keeps scale, unit, size and rotation, but the three members cleared here must
    // read as 0 although the file's page was given other values.
    XPage at52 = p;
    at52.punit = at52.ox = at52.oy = 0;
    // The last number of each file is its kind and the one before it the XML-origin flag. The 5.1
    // row asks for kind 5, page 2 and flag 1, yet expects kind 2, page 0 and flag 0. The 6.0 row
    // asks for current page 2 and expects 0, while 6.1 returns the 2.
    const Case cases[] = {
        {"5.1: no kind, one page of scale 1", {51, {p}, 0, 2, 1, 5}, 2, 1, 1.0, 0, 0, plain, 0},
        {"5.2: DwgPunit and origin 0", {52, {p}, 0, 0, 0, 2}, 2, 1, 2.5, 0, 0, at52, 0},
        {"5.3: all seven", {53, {p}, 0, 0, 0, 1}, 1, 1, 2.5, 0, 0, p, 0},
        {"6.0: no current page", {60, {p, p, p}, 0, 2, 1, 2}, 2, 3, 2.5, 0, 0, p, 0},
        {"6.1: the current page", {61, {p, p, p}, 0, 2, 1, 2}, 2, 3, 2.5, 2, 0, p, 0},
        {"6.2: the XML-origin flag", {62, {p, p, p}, 0, 2, 1, 2}, 2, 3, 2.5, 2, 1, p, 0},
        {"6.4: no line types", {64, {p}, 0, 0, 1, 2}, 2, 1, 2.5, 0, 1, p, 0},
        {"6.5: the line types", {65, {p}, 2, 0, 1, 2}, 2, 1, 2.5, 0, 1, p, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CQentXPDoc doc;
        ASSERT_TRUE(Open(doc, MakeXFile(c.file))) << (host.messages.empty() ? "" : host.messages[0]);
        EXPECT_EQ(doc.m_nKind, c.kind);
        EXPECT_EQ(doc.m_nPageCount, c.pages);
        ASSERT_EQ(doc.m_pVdb->m_aPages.GetSize(), c.pages);
        const CQZVPage& got = Page(doc, 0);
        EXPECT_DOUBLE_EQ(got.m_dScale, c.scale);
        // The 5.1 row is checked by its scale alone; these page fields are compared from 5.2 on.
        if (c.file.version >= 52) {
            EXPECT_EQ(got.m_nUnit, c.page.unit);
            EXPECT_DOUBLE_EQ(got.m_dDwgSize, c.page.dwgSize);
            EXPECT_DOUBLE_EQ(got.m_dDwgPunit, c.page.punit);
            EXPECT_DOUBLE_EQ(got.m_dOrigoX, c.page.ox);
            EXPECT_DOUBLE_EQ(got.m_dOrigoY, c.page.oy);
            EXPECT_DOUBLE_EQ(got.m_dRotation, c.page.rotation);
        }
        EXPECT_EQ(doc.m_nCurPage, c.curPage);
        EXPECT_EQ(doc.m_pVdb->m_bXmlOrigin, c.xmlOrigin);
        EXPECT_EQ(doc.m_pVdb->m_aLinetypes.GetSize(), c.linetypes);
        // The fields after the page list line up.
        EXPECT_EQ(doc.m_pVdb->m_rcExtent, CRect(0, 0, 2540000, 2540000));
        if (c.file.version >= 52) {
            EXPECT_EQ(doc.m_pVdb->m_strLayerPrefix, CString("L"));
        }
        ASSERT_NE(doc.m_pVSettings, nullptr);
        EXPECT_EQ(doc.m_pVSettings->name, CString("old set"));
        ASSERT_NE(doc.m_pRaster, nullptr);
        EXPECT_EQ(doc.m_pRaster->GetSize(), c.file.version >= 52 ? CSize(1000, 800) : CSize(1000, 1000));
        // The document remembers the version of its file, while the global one must read 65 after
        // the load, even when the file was 5.1.
        EXPECT_EQ(doc.m_pVdb->m_nSchemaVersion, c.file.version);
        EXPECT_EQ(g_nSchemaVersion, 65);
        // The closing 0 after 100 is part of the expected sequence.
        EXPECT_EQ(host.frame.progress, (std::vector<int>{10, 55, 100, 0}));
        EXPECT_TRUE(host.messages.empty()) << host.messages[0];
        if (c.kind == 2) {
            EXPECT_TRUE(got.m_bLayoutSynced);
        }
    }
}

// Drawing data: unpacked from version 5.4 on, converted by the converter
// beside the program up to 5.3; DGN data is always packed.
TEST_F(OldXFileTest, DrawingDataPackedOrConverted) {
    const std::string dwg = "AC1015 a drawing's bytes";
    struct Case {
        const char* what;
        int version, kind;
        std::string block;
        int kindAfter;
        std::string opened;   // what the CAD host got ("" none)
        size_t messages;
    };
    // A block beginning with OLDPACK: comes back from the converter without that prefix. Each row
    // whose data can't be recovered ends as kind 1 with nothing opened. Only the failed
    // conversions leave a message; the broken packed block is dropped silently.
    const Case cases[] = {
        {"5.4 DWG data unpacks", 54, 3, Packed(dwg), 3, dwg, 0},
        {"5.3 DWG data goes through the converter", 53, 3, "OLDPACK:" + dwg, 3, dwg, 0},
        {"5.3 DWG data the converter fails on", 53, 3, "FAIL and more", 1, "", 1},
        {"5.3 data the converter does not know", 53, 3, "something else", 1, "", 1},
        {"5.4 packed data that does not unpack", 54, 3, "PK\x03\x04 broken", 1, "", 0},
        {"6.2 DGN data unpacks", 62, 7, Packed("DGN bytes"), 7, "DGN bytes", 0},
        {"5.3 DGN data is packed too", 53, 7, Packed("DGN bytes"), 7, "DGN bytes", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        XFile x;
        x.version = c.version;
        x.kind = c.kind;
        x.blocks = {c.block};
        CQentXPDoc doc;
        // Opening succeeds in the failing rows too: losing the drawing data must not cost the user
        // the rest of the document.
        ASSERT_TRUE(Open(doc, MakeXFile(x)));
        EXPECT_EQ(doc.m_nKind, c.kindAfter);
        if (c.opened.empty()) {
            EXPECT_TRUE(host.opened.empty());
        } else {
            ASSERT_EQ(host.opened.size(), 1u);
            EXPECT_EQ(host.opened[0].first, c.kind);
            EXPECT_EQ(host.opened[0].second, c.opened);
        }
        // Asserted, not just expected, because the next check indexes the first message.
        ASSERT_EQ(host.messages.size(), c.messages);
        if (c.messages) {
            EXPECT_NE(host.messages[0].find("Ageport"), std::string::npos) << host.messages[0];
        }
        ASSERT_NE(doc.m_pVdb, nullptr);   // the markup and raster stay
        ASSERT_NE(doc.m_pRaster, nullptr);
    }
}

// One unusable page discards the whole metafile, including pages that were already converted.
TEST_F(OldXFileTest, MetafilePagesAllOrNone) {
    const std::string emfPath = Path("page.emf");
    // The frame is in hundredths of a millimetre, so 1000 is 10 mm a side.
    RECT frame{0, 0, 1000, 1000};
    HDC dc = CreateEnhMetaFile(nullptr, emfPath.c_str(), &frame, nullptr);
    MoveToEx(dc, 0, 0, nullptr);
    LineTo(dc, 30, 40);
    // Closing completes the file on disk, so it must come before the read. Deleting the handle
    // frees it but leaves the disk file in place.
    DeleteEnhMetaFile(CloseEnhMetaFile(dc));
    const std::string emf = ReadAll(emfPath);
    ASSERT_FALSE(emf.empty());
    struct Case {
        const char* what;
        int version;
        std::vector<std::string> blocks;
        int kind, pages;
        size_t messages;
    };
    // In the third row the first block is good, yet 0 pages are expected. The last row has nothing
    // to convert, so it gives no message.
    const Case cases[] = {
        {"two packed pages", 54, {Packed(emf), Packed(emf)}, 5, 2, 0},
        {"two converted pages", 53, {"OLDPACK:" + emf, "OLDPACK:" + emf}, 5, 2, 0},
        {"the second page fails to convert", 53, {"OLDPACK:" + emf, "FAIL"}, 1, 0, 1},
        {"no page", 54, {}, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        XFile x;
        x.version = c.version;
        x.kind = 5;
        x.blocks = c.blocks;
        CQentXPDoc doc;
        ASSERT_TRUE(Open(doc, MakeXFile(x)));
        EXPECT_EQ(doc.m_nKind, c.kind);
        if (c.pages) {
            ASSERT_NE(doc.m_pWmf, nullptr);
            EXPECT_EQ(doc.m_pWmf->GetPageFileCount(), c.pages);
        } else {
            EXPECT_EQ(doc.m_pWmf, nullptr);
        }
        EXPECT_EQ(host.messages.size(), c.messages);
    }
}

// The converter: only by absolute path, only when it is there, and only its
// answer after a clean end.
TEST(OldPacking, TheConverterBesideTheProgram) {
    const CString beside = OldPackingConverter();
    // The folder row below cuts these 8 characters off again, so it relies on this ending.
    ASSERT_EQ(beside.Right(8), CString("/Ageport"));
    std::vector<BYTE> out;
    const std::string good = "OLDPACK:plain";
    const auto* g = reinterpret_cast<const BYTE*>(good.data());
    ASSERT_TRUE(ConvertOldPacking(beside, g, good.size(), out));
    EXPECT_EQ(std::string(out.begin(), out.end()), "plain");
    struct Case {
        const char* what;
        CString converter;
        std::string data;
    };
    const Case cases[] = {
        {"absent", beside + "-missing", good},
        {"relative", "Ageport", good},
        {"a folder", beside.Left(beside.GetLength() - 8), good},
        {"failing", beside, "FAIL"},
        {"nothing to convert", beside, ""},
    };
    for (const Case& c : cases) {
        // Three leftover bytes go in before each call, so the emptiness check proves that a
        // refused conversion clears the output.
        out.assign(3, 1);
        EXPECT_FALSE(ConvertOldPacking(c.converter, reinterpret_cast<const BYTE*>(c.data.data()), c.data.size(), out))
            << c.what;
        EXPECT_TRUE(out.empty()) << c.what;
    }
}

// Counts and lengths beyond the file, an unknown class index and a kind out
// of range are refused before anything is allocated for them.
TEST_F(OldXFileTest, HostileArchivesCannotBeRead) {
    XFile dwg;
    dwg.version = 54;
    dwg.kind = 3;
    dwg.blocks = {Packed("x")};
    const std::string good = MakeXFile(dwg);
    // Works on a copy, so every row damages just one field of an otherwise good file.
    auto patchedInt = [&](const std::string& bytes, size_t at, int value) {
        std::string b = bytes;
        std::memcpy(&b[at], &value, 4);
        return b;
    };
    // The block length stands right before its bytes at the end.
    const size_t lengthAt = good.size() - Packed("x").size() - 4;
    XFile wmf;
    wmf.version = 54;
    wmf.kind = 5;
    // With no blocks written, the 4-byte page count is the last thing in the file, hence the
    // patches at size minus 4.
    const std::string noPages = MakeXFile(wmf);
    // The two bytes read as the little-endian word 0x8005: the high bit marks a reference to a
    // known class and the rest is the index 5.
    std::string unknownClass = good.substr(0, 30);
    unknownClass += std::string("\x05\x80", 2);   // a reference to class index 5, never defined
    struct Case {
        const char* what;
        std::string bytes;
    };
    // The kind is the 4-byte integer just before the block length, hence lengthAt - 4.
    const Case cases[] = {
        {"block length 2^31 - 1", patchedInt(good, lengthAt, 0x7FFFFFFF)},
        {"negative block length", patchedInt(good, lengthAt, -5)},
        {"block length one beyond the file", patchedInt(good, lengthAt, static_cast<int>(Packed("x").size()) + 1)},
        {"page count 2^31 - 1", patchedInt(noPages, noPages.size() - 4, 0x7FFFFFFF)},
        {"negative page count", patchedInt(noPages, noPages.size() - 4, -1)},
        {"kind 99", patchedInt(good, lengthAt - 4, 99)},
        {"unknown class index", unknownClass},
        {"cut after the header", good.substr(0, 34)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CQentXPDoc doc;
        // Unlike lost drawing data, these errors fail the whole load: no markup or raster remains,
        // and the user gets exactly one message.
        EXPECT_FALSE(Open(doc, c.bytes));
        EXPECT_EQ(doc.m_pVdb, nullptr);
        EXPECT_EQ(doc.m_pRaster, nullptr);
        EXPECT_EQ(host.messages.size(), 1u);
        EXPECT_TRUE(host.opened.empty());
        // A failed load of a 5.4 file must not leave its version behind in the global.
        EXPECT_EQ(g_nSchemaVersion, 65);
    }
}

}  // namespace
