// The document raster's archive and XML forms, the page archive form of
// CTRaster and the clipboard constructor.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "afx.h"
#include "raster/craster.h"
#include "platform/imaging/imaging_errors.h"
#include "raster/rasterclip.h"
#include "raster/rasterhost.h"
#include "common/txml.h"
#include "tests/raster/rasterpattern.h"

namespace {

// A raster of pages at one depth (depth index as the blank constructor's).
CRaster* MakeRaster(int depth, int pages, int dpi) {
    // At 1 bit a width of 67 fills eight bytes and three bits of a ninth, so each row ends in a
    // partly used byte and errors in row padding can show.
    auto* r = new CRaster(dpi, depth, 67, 41, 0, 0);
    CTRaster extra(dpi, depth, 67, 41, 0, 0);
    // Counts from 1 because the constructor has already made the first page. The same blank page
    // goes in each time; the pattern is painted once all pages exist.
    for (int i = 1; i < pages; ++i) r->InsertPage(&extra, -1);
    PaintPattern(*r, depth);
    r->SetPage(0);
    return r;
}

// Moves both rasters to each page in turn and leaves them on the last one, so a caller that needs
// a certain page must set it again. The sizes are asserted before the pixel loops, which run over
// the size of the first raster alone. A failed ASSERT here ends only this helper; the calling test
// goes on.
void ExpectSamePixels(CTRaster& a, CTRaster& b) {
    ASSERT_EQ(a.GetPageCount(), b.GetPageCount());
    for (int p = 0; p < a.GetPageCount(); ++p) {
        ASSERT_TRUE(a.SetPage(p));
        ASSERT_TRUE(b.SetPage(p));
        ASSERT_EQ(a.GetBitsPerPixel(), b.GetBitsPerPixel()) << "page " << p;
        ASSERT_EQ(a.GetSize(), b.GetSize());
        ASSERT_EQ(a.GetDpi(), b.GetDpi());
        for (int y = 0; y < a.GetSize().cy; ++y)
            for (int x = 0; x < a.GetSize().cx; ++x)
                ASSERT_EQ(a.GetPixelColor(x, y), b.GetPixelColor(x, y)) << "page " << p << " at " << x << "," << y;
    }
}

// Sets the global schema version for one block, since Serialize takes no version argument. The
// destructor puts back 65 and not the value it found, so scopes must not be nested: the rest of an
// outer scope would run with 65.
struct SchemaScope {
    explicit SchemaScope(int v) { g_nSchemaVersion = v; }
    ~SchemaScope() { g_nSchemaVersion = 65; }
};

std::vector<BYTE> Store(CObject& r) {
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        r.Serialize(ar);
        // The archive buffers its output, so it has to be closed before the file's length and
        // contents are read.
        ar.Close();
    }
    std::vector<BYTE> out(size_t(file.GetLength()));
    file.SeekToBegin();
    file.Read(out.data(), UINT(out.size()));
    return out;
}

// Takes the bytes by value because the memory file works directly on the buffer it is given: the
// copy is writable, lives until the archive is done and leaves the caller's bytes as they were.
void Load(CObject& r, std::vector<BYTE> bytes) {
    CMemFile file(bytes.data(), UINT(bytes.size()));
    CArchive ar(&file, CArchive::load);
    r.Serialize(ar);
}

// The cause of the archive exception a load throws; 0 when none.
int LoadCause(std::vector<BYTE> bytes) {
    CRaster r;
    try {
        Load(r, std::move(bytes));
    } catch (CArchiveException* e) {
        // The exception is caught by pointer and belongs to this handler, so the cause is copied
        // out before Delete frees it.
        const int cause = e->m_cause;
        e->Delete();
        return cause;
    }
    return 0;
}

// Appends four bytes, lowest first, as the archive stores an int: 4242 is 0x1092 and becomes 92 10
// 00 00. The cast to unsigned gives negative values their two's complement bytes, so -1 becomes
// four times FF.
void PutInt(std::vector<BYTE>& b, int v) {
    for (int i = 0; i < 4; ++i) b.push_back(BYTE(unsigned(v) >> (8 * i)));
}

// Runs with a private temporary folder, so that any "MV" file shows.
class CRasterFormsTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv("TMPDIR");
        // Copied at once, since a later setenv may invalidate the pointer from getenv. The flag
        // beside it tells an unset variable from an empty one, so that TearDown can restore either
        // state.
        m_oldTmp = old ? old : "";
        m_hadTmp = old != nullptr;
        // Worked out before TMPDIR is changed, because temp_directory_path itself looks at that
        // variable. The process id keeps test programs that run at the same time apart.
        m_tmp = std::filesystem::temp_directory_path() / ("craster_test_" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_tmp);
        setenv("TMPDIR", m_tmp.c_str(), 1);
    }
    void TearDown() override {
        // Has to come before remove_all, which would wipe out the evidence. It is an EXPECT so
        // that the environment is still restored after a failure.
        EXPECT_TRUE(std::filesystem::is_empty(m_tmp)) << "a temporary file was left behind";
        if (m_hadTmp) setenv("TMPDIR", m_oldTmp.c_str(), 1);
        else unsetenv("TMPDIR");
        std::filesystem::remove_all(m_tmp);
    }
    std::filesystem::path m_tmp;
    std::string m_oldTmp;
    bool m_hadTmp = false;
};

struct DepthCase {
    int depth;  // blank-constructor index
    int pages;
    int bits;
    const char* ext;
};
// The first number is the constructor's index, not the bit depth: index 2 means 8 bits. The
// extension is the format name the XML form must show, tif for 1 and 24 bits and pcx for 4 and 8.
// Each case has at least two pages, which the SetPage(1) below relies on.
const DepthCase kDepths[] = {{0, 3, 1, "tif"}, {1, 2, 4, "pcx"}, {2, 2, 8, "pcx"}, {3, 3, 24, "tif"}};

TEST_F(CRasterFormsTest, ArchiveRoundTripKeepsPagesPixelsAndDpi) {
    for (const DepthCase& c : kDepths) {
        SCOPED_TRACE(c.bits);
        std::unique_ptr<CRaster> src(MakeRaster(c.depth, c.pages, 200));
        // Stored while page 1 is current. The loaded raster must still hold all pages and start at
        // page 0, so the current page is neither a limit on what is stored nor part of it.
        src->SetPage(1);
        const std::vector<BYTE> bytes = Store(*src);
        CRaster back;
        Load(back, bytes);
        ASSERT_TRUE(back.IsLoaded()) << back.GetErrorText().GetString();
        EXPECT_EQ(back.GetCurrentPage(), 0);
        EXPECT_EQ(back.GetPosition(), CPoint(0, 0));
        EXPECT_FALSE(back.IsModified());
        ExpectSamePixels(*src, back);
        // Read through the object framework as the document does.
        CMemFile file;
        {
            CArchive ar(&file, CArchive::store);
            // The insertion operator writes the object's class along with its data, which
            // ReadObject needs to create the right object. Storing through Serialize alone, as
            // above, leaves the class out.
            ar << static_cast<const CObject*>(src.get());
            ar.Close();
        }
        file.SeekToBegin();
        CArchive in(&file, CArchive::load);
        std::unique_ptr<CObject> obj(in.ReadObject(RUNTIME_CLASS(CRaster)));
        ASSERT_NE(obj, nullptr);
        ExpectSamePixels(*src, *static_cast<CRaster*>(obj.get()));
    }
}

TEST_F(CRasterFormsTest, XmlRoundTripAndAttributes) {
    for (const DepthCase& c : kDepths) {
        SCOPED_TRACE(c.bits);
        std::unique_ptr<CRaster> src(MakeRaster(c.depth, c.pages, 150));
        CTXml xml;
        xml.AddElem("QZJ");
        xml.IntoElem();
        ASSERT_TRUE(src->WriteXml(&xml));
        xml.OutOfElem();
        const std::string doc = xml.GetDoc().GetString();
        const size_t at = doc.find("<Raster ");
        ASSERT_NE(at, std::string::npos);
        // Attributes in their fixed order.
        size_t last = at;
        for (const char* name : {"size=", "width=", "height=", "dpi=", "format=", "encoding="}) {
            // Each search starts at the element again, not at the last hit, so an attribute in the
            // wrong place is still found and is reported as out of order, not as absent.
            const size_t pos = doc.find(name, at);
            ASSERT_NE(pos, std::string::npos) << name;
            EXPECT_GT(pos, last) << name;
            last = pos;
        }

        CTXml in(xml.GetDoc());
        ASSERT_TRUE(in.FindElem("QZJ"));
        in.IntoElem();
        ASSERT_TRUE(in.FindElem("Raster"));
        EXPECT_STREQ(in.GetAttrib("format").GetString(), c.ext);
        EXPECT_STREQ(in.GetAttrib("encoding").GetString(), "base64");
        EXPECT_STREQ(in.GetAttrib("width").GetString(), "67");
        EXPECT_STREQ(in.GetAttrib("dpi").GetString(), "150");
        const int size = std::atoi(in.GetAttrib("size").GetString());
        // The call without a buffer only gives the length to reserve. The second call decodes, and
        // its result must equal the size attribute.
        std::vector<BYTE> decoded(size_t(CTXml::DecodeBase64(in.GetData(), nullptr, 0)));
        EXPECT_EQ(CTXml::DecodeBase64(in.GetData(), decoded.data(), int(decoded.size())), size);

        CRaster back;
        ASSERT_TRUE(back.ReadXml(&in)) << back.GetErrorText().GetString();
        ExpectSamePixels(*src, back);
    }
}

TEST_F(CRasterFormsTest, HeaderOnlyRasterInXmlAndArchive) {
    // This constructor takes width, height and dpi and makes no pixels. Such a raster must come
    // back with its measures but stay unloaded, and reading it counts as success.
    CRaster header(1234, 567, 400);
    CTXml xml;
    ASSERT_TRUE(header.WriteXml(&xml));
    const std::string doc = xml.GetDoc().GetString();
    EXPECT_NE(doc.find("size=\"0\" width=\"1234\" height=\"567\" dpi=\"400\" format=\"none\" encoding=\"none\""),
              std::string::npos)
        << doc;
    CTXml in(xml.GetDoc());
    ASSERT_TRUE(in.FindElem("Raster"));
    EXPECT_TRUE(in.GetData().IsEmpty());
    CRaster back;
    ASSERT_TRUE(back.ReadXml(&in));
    EXPECT_FALSE(back.IsLoaded());
    EXPECT_EQ(back.GetSize(), CSize(1234, 567));
    EXPECT_EQ(back.GetDpi(), 400);

    CRaster fromArchive;
    Load(fromArchive, Store(header));
    EXPECT_FALSE(fromArchive.IsLoaded());
    EXPECT_EQ(fromArchive.GetSize(), CSize(1234, 567));
    EXPECT_EQ(fromArchive.GetDpi(), 400);
}

TEST_F(CRasterFormsTest, SchemaThresholdOfTheHeaderOnlyRecord) {
    std::vector<BYTE> bytes;
    // A first field of -1 stands for a raster without an image. Schema 51 stops there and falls
    // back on 1000 by 1000 at 300 dpi, leaving 77 in the archive; schema 52 takes 77 as the width
    // and runs out of bytes.
    PutInt(bytes, -1);
    PutInt(bytes, 77);  // read as the next field of the document in schema 51
    {
        SchemaScope schema(51);
        CMemFile file(bytes.data(), UINT(bytes.size()));
        CArchive ar(&file, CArchive::load);
        CRaster r;
        r.Serialize(ar);
        EXPECT_EQ(r.GetSize(), CSize(1000, 1000));
        EXPECT_EQ(r.GetDpi(), 300);
        int next = 0;
        ar >> next;
        EXPECT_EQ(next, 77);
    }
    {
        // Schema 52 reads width, height and dpi: two of them are missing.
        SchemaScope schema(52);
        EXPECT_EQ(LoadCause(bytes), CArchiveException::endOfFile);
    }
}

TEST_F(CRasterFormsTest, SchemaFiftyOneTakesTheImageAtAFileOffset) {
    std::unique_ptr<CRaster> src(MakeRaster(0, 2, 300));
    std::vector<BYTE> image;
    ASSERT_TRUE(src->EncodeImage(image, nullptr));
    // The record: offset of the image, then the document's next field; the
    // image lies behind.
    std::vector<BYTE> doc;
    // The offset counts from the start of the file: two ints of four bytes lie before the image,
    // so it begins at byte 8.
    PutInt(doc, 8);
    PutInt(doc, 4242);
    doc.insert(doc.end(), image.begin(), image.end());
    SchemaScope schema(51);
    CMemFile file(doc.data(), UINT(doc.size()));
    CArchive ar(&file, CArchive::load);
    CRaster r;
    r.Serialize(ar);
    ASSERT_TRUE(r.IsLoaded()) << r.GetErrorText().GetString();
    EXPECT_EQ(r.GetPageCount(), 1);  // the first page of the stored image
    src->SetPage(0);
    int next = 0;
    // The image was read from further back in the file, yet the archive must go on directly behind
    // the offset. Otherwise the document's next field would be read from the wrong place.
    ar >> next;
    EXPECT_EQ(next, 4242);
    for (int y = 0; y < 41; ++y)
        for (int x = 0; x < 67; ++x) ASSERT_EQ(r.GetPixelColor(x, y), src->GetPixelColor(x, y));
}

TEST_F(CRasterFormsTest, LyingArchivesAreRefused) {
    struct Case {
        const char* what;
        int schema;
        std::vector<int> ints;
        int cause;  // 0: no exception, an empty raster
    };
    // Under schema 65 the first int is the length of the image and the rest are its bytes: {9, 1,
    // 2} promises nine bytes and brings eight. Under schema 51 the first int is an offset. A wrong
    // length or offset must throw, while a block of the right length that does not decode must
    // only leave an empty raster with an error text.
    const Case cases[] = {
        {"length far beyond the bytes", 65, {1000000000, 1, 2}, CArchiveException::endOfFile},
        {"length one beyond the bytes", 65, {9, 1, 2}, CArchiveException::endOfFile},
        {"negative length", 65, {-7}, CArchiveException::badIndex},
        {"nothing at all", 65, {}, CArchiveException::endOfFile},
        {"offset beyond the file", 51, {1 << 30}, CArchiveException::endOfFile},
        {"negative offset", 51, {-9}, CArchiveException::badIndex},
        {"bytes that are no image", 65, {8, 0x01020304, 0x05060708}, 0},
        {"empty image", 65, {0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemaScope schema(c.schema);
        std::vector<BYTE> bytes;
        for (int v : c.ints) PutInt(bytes, v);
        EXPECT_EQ(LoadCause(bytes), c.cause);
        if (c.cause == 0) {
            // LoadCause throws its raster away, so the cases that load without an exception are
            // loaded again to look at the raster itself.
            CRaster r;
            Load(r, bytes);
            EXPECT_FALSE(r.IsLoaded());
            EXPECT_FALSE(r.GetErrorText().IsEmpty());
        }
    }
    // A valid image cut short.
    std::unique_ptr<CRaster> src(MakeRaster(3, 2, 300));
    std::vector<BYTE> bytes = Store(*src);
    // The record is a four-byte length followed by the image. The cuts therefore lose the last
    // image byte, about half the record, and all but one byte of the image.
    for (size_t keep : {bytes.size() - 1, bytes.size() / 2, size_t(5)}) {
        std::vector<BYTE> cut(bytes.begin(), bytes.begin() + std::ptrdiff_t(keep));
        EXPECT_EQ(LoadCause(cut), CArchiveException::endOfFile) << keep;
    }
}

TEST_F(CRasterFormsTest, LyingXmlIsRefused) {
    std::unique_ptr<CRaster> src(MakeRaster(2, 1, 300));
    CTXml good;
    ASSERT_TRUE(src->WriteXml(&good));
    CTXml probe(good.GetDoc());
    ASSERT_TRUE(probe.FindElem("Raster"));
    const std::string text = probe.GetData().GetString();
    const int size = std::atoi(probe.GetAttrib("size").GetString());
    auto element = [](const std::string& attrs, const std::string& body) {
        return "<Raster " + attrs + ">" + body + "</Raster>";
    };
    const std::string dims = " width=\"67\" height=\"41\" dpi=\"300\" format=\"pcx\" encoding=\"base64\"";
    // The first seven have valid measures and spoil the size or the text: size + 1 asks for one
    // byte more than the text decodes to, and "12abc" shows that a number with a tail is not
    // accepted. The next two have size 0, which needs no image but still needs a usable width. The
    // last is well formed under the wrong element name.
    const std::string cases[] = {
        element("size=\"" + std::to_string(size + 1) + "\"" + dims, text),
        element("size=\"2000000000\"" + dims, text),
        element("size=\"" + std::to_string(size) + "\"" + dims, text.substr(0, text.size() / 2)),
        element("size=\"-4\"" + dims, text),
        element("size=\"12abc\"" + dims, text),
        element("size=\"\"" + dims, text),
        element("size=\"12\"" + dims, "QUJDREVGR0hJSktM"),  // 12 bytes that are no image
        element("size=\"0\" width=\"0\" height=\"41\" dpi=\"300\"", ""),
        element("size=\"0\" width=\"x\" height=\"41\" dpi=\"300\"", ""),
        "<Other size=\"0\" width=\"5\" height=\"5\" dpi=\"300\"/>",
    };
    for (const std::string& doc : cases) {
        SCOPED_TRACE(doc.substr(0, 80));
        CTXml xml(doc.c_str());
        CRaster r;
        EXPECT_FALSE(r.ReadXml(&xml));
        EXPECT_FALSE(r.IsLoaded());
    }
}

TEST_F(CRasterFormsTest, PageArchiveFormHoldsTheCurrentPage) {
    std::unique_ptr<CRaster> src(MakeRaster(2, 3, 250));
    src->SetPage(2);
    CTRaster plain;
    // The source stays on page 2 from here on, so the pixel comparison further down reads the very
    // page that was copied.
    ASSERT_TRUE(plain.Copy(src.get()));
    CTRaster back;
    Load(back, Store(plain));
    ASSERT_TRUE(back.IsLoaded()) << back.GetErrorText().GetString();
    EXPECT_EQ(back.GetPageCount(), 1);
    EXPECT_EQ(back.GetDpi(), 250);
    for (int y = 0; y < 41; ++y)
        for (int x = 0; x < 67; ++x) ASSERT_EQ(back.GetPixelColor(x, y), src->GetPixelColor(x, y));

    CTRaster header(10, 20, 96);
    CTRaster headerBack;
    Load(headerBack, Store(header));
    EXPECT_EQ(headerBack.GetSize(), CSize(10, 20));
    EXPECT_EQ(headerBack.GetDpi(), 96);

    std::vector<BYTE> lying;
    // Promises 500 bytes of image where only the four of the next int follow, so the load must
    // throw. Reaching the line after Load is itself a failure.
    PutInt(lying, 500);
    PutInt(lying, 1);
    CTRaster r;
    try {
        Load(r, lying);
        ADD_FAILURE() << "no exception";
    } catch (CArchiveException* e) {
        EXPECT_EQ(e->m_cause, CArchiveException::endOfFile);
        e->Delete();
    }
}

// A clipboard double with a package file and a bitmap.
struct ClipDouble : IRasterClipboard {
    // The tests set these members directly to choose what the clipboard offers; package stands for
    // the signal that a package file is waiting at path.
    BOOL open = TRUE, package = FALSE;
    std::vector<BYTE> dib;
    CString path;
    BOOL Open() override { return open; }
    void Close() override {}
    BOOL IsFormatAvailable(const CString& f) override { return package && f == kRasterPackageFormat; }
    BOOL GetDib(std::vector<BYTE>& out) override {
        // An empty block stands for a clipboard without a bitmap; the caller's buffer is then left
        // untouched.
        if (dib.empty()) return FALSE;
        out = dib;
        return TRUE;
    }
    BOOL SetDib(const std::vector<BYTE>& in) override {
        dib = in;
        return TRUE;
    }
    BOOL SetPackageSignal() override {
        package = TRUE;
        return TRUE;
    }
    CString GetPackagePath() override { return path; }
};
struct ClipHost : IRasterHost {
    ClipDouble clip;
    IRasterClipboard& GetClipboard() override { return clip; }
};

TEST(CRasterClipboardTest, PackageSignalBitmapAndClosedClipboard) {
    ClipHost host;
    // The clipboard constructor takes no clipboard argument and reaches the double through the
    // registered host. Declared after the host, the registration is also destroyed before it.
    ScopedRasterHost registered(&host);
    ClipDouble& clip = host.clip;
    std::unique_ptr<CRaster> src(MakeRaster(0, 2, 300));
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("craster_pkg_" + std::to_string(::getpid()) + ".tif");
    ASSERT_TRUE(src->SaveFile(file.c_str(), 29, nullptr, FALSE, ""));
    clip.path = file.c_str();
    clip.package = TRUE;
    {
        CRaster r(CRasterSource::Clipboard);
        ASSERT_TRUE(r.IsLoaded()) << r.GetErrorText().GetString();
        EXPECT_STREQ(r.GetPath().GetString(), "Clipboard");
        ExpectSamePixels(*src, r);
    }
    std::filesystem::remove(file);

    // Without the signal the bitmap is taken.
    clip.package = FALSE;
    // A bitmap carries a single page, so page 1 is made current both for the conversion and for
    // the comparison below.
    src->SetPage(1);
    ASSERT_EQ(src->GetPage()->ToDIB(clip.dib), IMG_SUCCESS);
    {
        CRaster r(CRasterSource::Clipboard);
        ASSERT_TRUE(r.IsLoaded()) << r.GetErrorText().GetString();
        EXPECT_EQ(r.GetPageCount(), 1);
        EXPECT_STREQ(r.GetPath().GetString(), "Clipboard");
        for (int y = 0; y < 41; ++y)
            for (int x = 0; x < 67; ++x) ASSERT_EQ(r.GetPixelColor(x, y), src->GetPixelColor(x, y));
    }
    // A cut bitmap is refused.
    clip.dib.resize(clip.dib.size() / 2);
    EXPECT_FALSE(CRaster(CRasterSource::Clipboard).IsLoaded());
    clip.open = FALSE;
    EXPECT_FALSE(CRaster(CRasterSource::Clipboard).IsLoaded());
}

// What the clipboard holds comes from outside: a package path is read only
// when it names a regular file, a bitmap only when its header, colour table
// and rows fit its block.
TEST(CRasterClipboardTest, OutsideDataIsTakenOnlyWhenItHoldsTogether) {
    ClipHost host;
    ScopedRasterHost registered(&host);
    ClipDouble& clip = host.clip;
    clip.package = TRUE;
    // The four paths are empty, missing, a folder and a device. The last can be opened like a file
    // but never ends, so a reader that only tried to open it would not come back.
    for (const char* path : {"", "/nonexistent/plan.tif", "/tmp", "/dev/zero"}) {
        clip.path = path;
        CRaster r(CRasterSource::Clipboard);
        EXPECT_FALSE(r.IsLoaded()) << path;
    }
    clip.package = FALSE;
    std::unique_ptr<CRaster> src(MakeRaster(3, 1, 300));   // 24 bits
    std::vector<BYTE> dib;
    ASSERT_EQ(src->GetPage()->ToDIB(dib), IMG_SUCCESS);
    // A 24-bit bitmap with a colour table of two entries before its rows.
    std::vector<BYTE> hinted = dib;
    BITMAPINFOHEADER h;
    // Copied in and out with memcpy because a byte vector promises no alignment for the header's
    // fields.
    std::memcpy(&h, hinted.data(), sizeof h);
    h.biClrUsed = 2;
    std::memcpy(hinted.data(), &h, sizeof h);
    // Two colour entries of four bytes make the 8 bytes put in behind the 40-byte header, so the
    // rows now start at byte 48. A reader that ignored biClrUsed at 24 bits would take the table
    // for pixels and shift the picture.
    hinted.insert(hinted.begin() + sizeof h, 8, BYTE(0x55));
    clip.dib = hinted;
    {
        CRaster r(CRasterSource::Clipboard);
        ASSERT_TRUE(r.IsLoaded()) << r.GetErrorText().GetString();
        ExpectSamePixels(*src, r);
    }
    struct Bad {
        const char* what;
        std::function<void(std::vector<BYTE>&, BITMAPINFOHEADER&)> spoil;
    };
    // Each entry spoils one thing in the block or in a copy of its header. The large values also
    // test the arithmetic: 0x40000000 colour entries of four bytes are 2^32 bytes, which is 0 in
    // 32 bits and would seem to fit.
    const Bad bad[] = {
        {"header cut", [](std::vector<BYTE>& b, BITMAPINFOHEADER&) { b.resize(20); }},
        {"header size past the block", [](std::vector<BYTE>& b, BITMAPINFOHEADER& hh) { hh.biSize = DWORD(b.size() + 1); }},
        {"colour table past the block", [](std::vector<BYTE>&, BITMAPINFOHEADER& hh) { hh.biClrUsed = 0x40000000; }},
        {"rows cut", [](std::vector<BYTE>& b, BITMAPINFOHEADER&) { b.resize(b.size() - 3); }},
        {"a size whose rows the block cannot hold", [](std::vector<BYTE>&, BITMAPINFOHEADER& hh) { hh.biWidth = hh.biHeight = 0x7FFFFFF; }},
        {"bit fields", [](std::vector<BYTE>&, BITMAPINFOHEADER& hh) { hh.biCompression = 3; }},
    };
    for (const Bad& b : bad) {
        std::vector<BYTE> block = dib;
        BITMAPINFOHEADER hh;
        std::memcpy(&hh, block.data(), sizeof hh);
        b.spoil(block, hh);
        // The changed header goes back only if the block can still hold it; the case cut to 20
        // bytes would be written past its end.
        if (block.size() >= sizeof hh) std::memcpy(block.data(), &hh, sizeof hh);
        clip.dib = block;
        EXPECT_FALSE(CRaster(CRasterSource::Clipboard).IsLoaded()) << b.what;
    }
}

}  // namespace
