// The document's container: the round trip of a drawing, the independent
// checks of the zip and the XML, the old headers, the path-less archive's
// layouts, and the refused files.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include "afxarch.h"
#include "platform/mfc/win/winhooks.h"
#include "common/jvalue.h"
#include "common/tguid.h"
#include "common/txml.h"
#include "common/tzip.h"
#include "tests/document/doctest.h"
#include "document/docversion.h"
#include "document/qentxpdoc.h"
#include "raster/craster.h"
#include "vector/entarc.h"
#include "vector/entbezier.h"
#include "vector/entcircle.h"
#include "vector/entellipse.h"
#include "vector/entline.h"
#include "vector/entpoly.h"
#include "vector/entrect.h"
#include "vector/entsymbol.h"
#include "vector/enttext.h"
#include "vector/entwmf.h"
#include "vector/layer.h"
#include "vector/vdb.h"

namespace {

// The frame is given in hundredths of a millimetre, so 1000 by 1000 is a 10 mm square. The null
// file name keeps the metafile in memory, and the returned handle belongs to the caller;
// FillDrawing passes it straight on to AddWmfEntity.
HENHMETAFILE SmallMetafile() {
    RECT frame{0, 0, 1000, 1000};
    HDC dc = CreateEnhMetaFile(nullptr, nullptr, &frame, nullptr);
    MoveToEx(dc, 0, 0, nullptr);
    LineTo(dc, 30, 40);
    return CloseEnhMetaFile(dc);
}

// Layers 0, 1 and 2 (2 named outside windows-1252), one entity of each kind
// that has a property form (angle and building height have none and the
// type factory makes neither) spread over them, and three pages with scale, unit and rotation.
void FillDrawing(CQZVdb& db) {
    RegisterCurveKinds();
    // The order of these two calls fixes the layer numbers the tests rely on: "Ebene" becomes 1
    // and "Слой 2" becomes 2. Swapping them would break the lookups by number in the test that
    // deletes layer 1.
    db.FindOrAddLayer("Ebene", 0x00FF00, 1);
    db.FindOrAddLayer("Слой 2", 0x0000FF, 3);
    std::vector<CEntity*> all = {
        new CEntityLine(0, 0, 100000, 50000, 0x0000FF, 0, TRUE),
        new CEntityArc(0, 0, CPoint(50000, 50000), 100000, 0, -1, 1),
        new CEntityCircle(10000, 10000, CPoint(30000, 30000), 50000, 10000, 0, 0x00FF00, 2),
        new CEntityBezier(0, 0, CPoint(20000, 40000), CPoint(60000, 40000), 80000, 0, 0xFF0000, 1),
        new CEntityRect(1000, 1000, 40000, 30000, 1, 0x112233, 2, 0x445566),
        new CEntityEllipse(5000, 5000, 45000, 25000, 0, 0x778899, 0, 0),
        new CEntitySymbols(2000, 2000, 22000, 12000, 1, 0, 0xAA0000, 1, 0),
        new CEntityText(30000, 30000, "Schnitt A-A äöü", "Arial", 350, 400, FALSE, 0, 2),
    };
    for (CEntity* e : all) db.AddEntity(e, nullptr);
    // The three segments run (0,0) to (10000,0) to (10000,10000) and back to (0,0), each starting
    // where the one before ended, so the polyline is a closed triangle. It gets its segments
    // before the database gets it.
    auto* poly = new CEntityPolyline(1, 0, 0x333333, 2, 0xCCCCCC, 0, 0);
    poly->AddSegment(new CEntityLine(0, 0, 10000, 0, 0x333333, 2, FALSE), 0, 0);
    poly->AddSegment(new CEntityLine(10000, 0, 10000, 10000, 0x333333, 2, FALSE), 0, 0);
    poly->AddSegment(new CEntityLine(10000, 10000, 0, 0, 0x333333, 2, FALSE), 0, 0);
    db.AddEntity(poly, nullptr);
    // AddWmfEntity is given no layer number, so the current layer is pinned first instead of being
    // left at whatever the calls above made it.
    db.m_nCurLayer = 0;
    db.AddWmfEntity(5000, 5000, SmallMetafile(), nullptr);
    db.m_aPages.Add(new CQZVPage(2.5, 4, -1.0, 0, 0, 0));
    // This page has a different value in every argument, so two fields exchanged by the writer or
    // the reader would show in the dump. The rotation is a quarter turn in radians; Dump prints it
    // as 1.570796, so pages are compared to six decimals.
    db.m_aPages.Add(new CQZVPage(100.0, 2, 12.5, 3.25, -4.5, 1.5707963));
    db.m_aPages.Add(new CQZVPage(0.5, 7, -1.0, 0, 0, 3.1415926));
}

// Everything a reader can see, as text: pages, layers, and each entity's
// type, layer and JSON form (its property elements where it has no JSON).
std::string Dump(CQZVdb& db) {
    std::string out;
    for (INT_PTR i = 0; i < db.m_aPages.GetSize(); ++i) {
        auto* p = static_cast<CQZVPage*>(db.m_aPages[i]);
        CString s;
        s.Format("page %.6f %d %.6f %.6f %.6f %.6f %.6f\n", p->m_dScale, p->m_nUnit, p->m_dDwgSize, p->m_dDwgPunit,
                 p->m_dOrigoX, p->m_dOrigoY, p->m_dRotation);
        out += s.GetString();
    }
    // Probing each possible WORD key in rising order, instead of walking the map, makes the layer
    // lines independent of the map's internal order. Two databases with the same layers therefore
    // give the same text, and a layer that changed its number gives a different one.
    for (int n = 0; n < 0x10000; ++n)
        if (CObject* o = nullptr; db.m_pLayers->Lookup(static_cast<WORD>(n), o)) {
            auto* l = static_cast<CLayer*>(o);
            CString s;
            s.Format("layer %d %s %06X %d\n", n, l->GetName().GetString(), l->GetColor(), l->GetStatus());
            out += s.GetString();
        }
    POSITION pos = nullptr;
    // A null position after a step means that there is no further entity, so GetNextEntity is not
    // called with it. Entities are printed in the database's own order, which makes a changed
    // stacking order count as a difference too.
    for (CEntity* e = db.GetFirstEntity(pos); e; e = pos ? db.GetNextEntity(pos) : nullptr) {
        CString s;
        s.Format("entity %u layer %d ", e->GetTypeCode(), e->GetLayer());
        out += s.GetString();
        CJObject json;
        // A false result means the entity has no JSON form, and whatever is in the local object is
        // ignored. The fallback below then takes the entity's property elements.
        if (e->WriteJson(&json, FALSE)) {
            out += json.ToString().GetString();
        } else {
            CTXml xml;
            // WriteProps gets no writer as an argument; its output is picked up from the one the
            // database points to. The pointer is cleared right afterwards because the local writer
            // dies at the end of this block. It is set to null and not to its former value, so
            // Dump must not run in the middle of a save.
            db.m_pXml = &xml;
            e->WriteProps("Ent", FALSE);
            db.m_pXml = nullptr;
            out += xml.GetDoc().GetString();
        }
        out += "\n";
    }
    return out;
}

// Adds a ready-made drawing to the DocTest fixture. Googletest builds a new fixture object for
// each test, but g_nSchemaVersion is a global that outlives them, which is why several tests check
// that it is back at 65.
class DocFileTest : public DocTest {
protected:
    // A new vector document of the drawing.
    std::unique_ptr<CQentXPDoc> NewDocument() {
        auto doc = std::make_unique<CQentXPDoc>();
        // The database is filled before the document takes it over. Nothing here deletes it, and
        // the tests reach the same drawing again through m_pVdb.
        auto* vdb = new CQZVdb;
        FillDrawing(*vdb);
        doc->TakeVectorDatabase(vdb);
        return doc;
    }
};

TEST_F(DocFileTest, RoundTripKeepsEverythingAndTheContainerIsOneEntryOfXml) {
    auto doc = NewDocument();
    // Taken before the save, so the comparison at the end also catches a save that changes the
    // drawing in memory and then writes the changed state.
    const std::string before = Dump(*doc->m_pVdb);
    const std::string path = Path("a.qzj");
    ASSERT_TRUE(doc->OnSaveDocument(path.c_str()));

    // unzip -Z1 prints one entry name per line, so comparing the whole output proves that there is
    // exactly one entry and that it bears the name of the saved file.
    const std::string listing = Run("unzip -Z1 '" + path + "'");
    EXPECT_EQ(listing, "a.qzj\n");
    // Python's parser gets raw bytes and has to find the encoding by itself. Index 2 under Layers
    // is the third layer, the one whose name needs Unicode, so a name written in a Windows code
    // page would fail here even if our own reader could take it back.
    const std::string root =
        Run("unzip -p '" + path + "' a.qzj | python3 -c \"import sys, xml.etree.ElementTree as E; "
            "r = E.fromstring(sys.stdin.buffer.read()); print(r.tag, r.get('version'), r.get('doctype'), "
            "r.get('filename'), [c.tag for c in r][:3], r.find('Layers')[2].find('Name').text)\"");
    EXPECT_EQ(root, "QZJ 65 1 a.qzj ['VSettings', 'Status', 'CurLayer'] Слой 2\n");

    CQentXPDoc back;
    ASSERT_TRUE(back.OnOpenDocument(path.c_str())) << (docHost.messages.empty() ? "" : docHost.messages[0]);
    EXPECT_EQ(back.m_nKind, 1);
    EXPECT_EQ(back.m_nPageCount, 3);
    ASSERT_NE(back.m_pRaster, nullptr);
    EXPECT_EQ(Dump(*back.m_pVdb), before);
    EXPECT_EQ(g_nSchemaVersion, 65);
    EXPECT_FALSE(back.IsModified());
}

TEST_F(DocFileTest, EntitiesAtTheEndsOfTheCoordinateRangeGiveAPageOfTheirSpan) {
    auto doc = std::make_unique<CQentXPDoc>();
    auto* vdb = new CQZVdb;
    vdb->FindOrAddLayer("far", 0, 1);
    // The line spans 2 * 2147480000 = 4294960000 units, about twice what a signed 32-bit int can
    // hold, though each end fits. A width computed in int would wrap. At 300 dpi the expected side
    // is 4294960000 * 300 / 254000, or about 5072787 pixels.
    vdb->AddEntity(new CEntityLine(-2147480000, -2147480000, 2147480000, 2147480000, 0, 0, FALSE), nullptr);
    doc->TakeVectorDatabase(vdb);
    const std::string path = Path("far.qzj");
    ASSERT_TRUE(doc->OnSaveDocument(path.c_str()));
    CQentXPDoc back;
    ASSERT_TRUE(back.OnOpenDocument(path.c_str())) << (docHost.messages.empty() ? "" : docHost.messages[0]);
    ASSERT_NE(back.m_pRaster, nullptr);
    // 2^32 units of 1/254000 inch at 300 dpi.
    EXPECT_NEAR(back.m_pRaster->GetSize().cx, 4294960000.0 * 300 / 254000, 2);
    EXPECT_NEAR(back.m_pRaster->GetSize().cy, 4294960000.0 * 300 / 254000, 2);
}

TEST_F(DocFileTest, AfterDeletingLayerOneTheEntitiesOfLayerTwoKeepIt) {
    auto doc = NewDocument();
    CObject* gone = nullptr;
    ASSERT_TRUE(doc->m_pVdb->m_pLayers->Lookup(1, gone));
    // Removing the key leaves the layer object alive, so the pointer fetched above is deleted by
    // hand. The remaining numbers now have a gap, 0 and 2. A writer or reader that numbered layers
    // by their position would bring layer 2 back as 1.
    doc->m_pVdb->m_pLayers->RemoveKey(1);
    delete gone;
    int onTwo = 0;
    POSITION pos = nullptr;
    for (CEntity* e = doc->m_pVdb->GetFirstEntity(pos); e; e = pos ? doc->m_pVdb->GetNextEntity(pos) : nullptr)
        onTwo += e->GetLayer() == 2;
    // Guards the comparison below: with no entity on layer 2 it would pass as 0 == 0 and prove
    // nothing.
    ASSERT_GT(onTwo, 0);
    const std::string path = Path("b.qzj");
    ASSERT_TRUE(doc->OnSaveDocument(path.c_str()));
    CQentXPDoc back;
    ASSERT_TRUE(back.OnOpenDocument(path.c_str()));
    int backOnTwo = 0;
    for (CEntity* e = back.m_pVdb->GetFirstEntity(pos); e; e = pos ? back.m_pVdb->GetNextEntity(pos) : nullptr)
        backOnTwo += e->GetLayer() == 2;
    EXPECT_EQ(backOnTwo, onTwo);
    CObject* two = nullptr;
    ASSERT_TRUE(back.m_pVdb->m_pLayers->Lookup(2, two));
    EXPECT_EQ(static_cast<CLayer*>(two)->GetName(), "Слой 2");
}

TEST_F(DocFileTest, OldHeadersGiveTheirVersions) {
    // The expected number is ten times the major version plus the minor one, so "5.2" gives 52.
    const std::pair<const char*, int> headers[] = {
        {"JQV-file, version 1.0", 10}, {"JQV-file, version 2.0", 20}, {"JQV-file, version 3.0", 30},
        {"JQV-file, version 3.1", 31}, {"JQV-file, version 4.0", 40}, {"JQV-file, version 5.2", 52},
        {"JQV-file, version 5.3", 53}, {"JQV-file, version 5.4", 54}, {"JQV-file, version 5.5", 55},
        {"QZJ-file, version 6.0", 60}, {"QZJ-file, version 6.1", 61}, {"QZJ-file, version 6.2", 62},
        {"QZJ-file, version 6.5", 65},
    };
    for (auto [text, version] : headers) {
        // Rebuilds the header as it stands at the start of an old file: 21 characters of text,
        // then CR, LF and the 0x1A end mark, which makes 24 bytes, padded with zeros to 30.
        std::string slot(text);
        slot += "\r\n\x1a";
        slot.resize(30, '\0');
        EXPECT_EQ(ReadOldFileVersion(slot.data(), slot.size()), version) << text;
    }
    // Zero means "not an old header". The zip signature must give it so that a container is not
    // taken for an old file. The second text stops at its 17th byte, right after the word
    // "version", with no digits left inside the given length; the third has a number too large for
    // a 32-bit int.
    EXPECT_EQ(ReadOldFileVersion("PK\x03\x04", 4), 0);
    EXPECT_EQ(ReadOldFileVersion("XYZ-file, version", 17), 0);
    EXPECT_EQ(ReadOldFileVersion("XYZ-file, version 9999999999", 28), 0);
}

TEST_F(DocFileTest, VersionTwoFileOpensEmptyAndXFilesGoToTheirReader) {
    std::string bytes = "JQV-file, version 2.0\r\n\x1a";
    bytes.resize(40, '\0');
    WriteAll(Path("old.jqv"), bytes);
    CQentXPDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(Path("old.jqv").c_str()));
    EXPECT_EQ(doc.m_pVdb->m_pEntities->GetCount(), 0);
    // The open succeeded on a version 20 file, yet the global schema version has to be 65 again
    // afterwards. The same check follows the failed open below, so both ways out of reading are
    // covered.
    EXPECT_EQ(g_nSchemaVersion, 65);

    bytes = "QZJ-file, version 6.2\r\n\x1a";
    bytes.resize(40, '\0');
    WriteAll(Path("x.qzj"), bytes);
    CQentXPDoc xfile;
    EXPECT_FALSE(xfile.OnOpenDocument(Path("x.qzj").c_str()));
    // The failed open reports once, and the message has to name the file, so that the user can
    // tell which one was meant.
    ASSERT_EQ(docHost.messages.size(), 1u);
    EXPECT_NE(docHost.messages[0].find("x.qzj"), std::string::npos) << docHost.messages[0];
    EXPECT_EQ(g_nSchemaVersion, 65);
}

TEST_F(DocFileTest, PathlessArchiveRebuildsTheLayouts) {
    CQentXPDoc doc;
    auto* vdb = new CQZVdb;
    vdb->m_aPages.Add(new CQZVPage(1.0, 0, 0, 0, 0, 0));
    vdb->m_aPages.Add(new CQZVPage(1.0, 0, 0, 0, 0, 0));
    vdb->m_aPages.Add(new CQZVPage(1.0, 0, 0, 0, 0, 0));
    doc.TakeVectorDatabase(vdb);
    // Set before the layouts are rebuilt, because the GUID in the string goes to the layout of the
    // current page. With page 1 current, layouts 0 and 2 keep a null GUID.
    doc.m_nCurPage = 1;
    // The pieces between the '#' signs are the GUID and then the layout names in page order. Page
    // 0 takes "Model" and page 1 takes "Layout1". The text after the last '#' is not taken as a
    // name, so page 2 falls back to "Layout " and its index, giving "Layout 2".
    vdb->m_strDwgLayouts = "DWG#{12345678-9ABC-DEF0-1234-56789ABCDEF0}#Model#Layout1#trailing";
    doc.RebuildLayouts();
    ASSERT_EQ(doc.m_mapLayouts.size(), 3u);
    EXPECT_EQ(doc.m_mapLayouts[0].strName, "Model");
    EXPECT_EQ(doc.m_mapLayouts[1].strName, "Layout1");
    EXPECT_EQ(doc.m_mapLayouts[2].strName, "Layout 2");
    EXPECT_EQ(CTGuid(doc.m_mapLayouts[1].id).ToString(), "{12345678-9ABC-DEF0-1234-56789ABCDEF0}");
    EXPECT_EQ(CTGuid(doc.m_mapLayouts[0].id).ToString(), CTGuid(GUID{}).ToString());
    EXPECT_EQ(CTGuid(doc.m_mapLayouts[2].id).ToString(), CTGuid(GUID{}).ToString());

    // The archive itself: a database read from a stream without a path.
    CMemFile mem;
    {
        CArchive ar(&mem, CArchive::store);
        CQZVdb source;
        source.FindOrAddLayer("stream", 0x10, 1);
        source.m_aPages.Add(new CQZVPage(1.0, 0, 0, 0, 0, 0));
        ar.WriteObject(&source);
        // The archive buffers its output, so it must be closed before the memory file is rewound
        // and read; otherwise the end of the stored database could still be missing from it.
        ar.Close();
    }
    mem.SeekToBegin();
    CQentXPDoc fromStream;
    CArchive in(&mem, CArchive::load);
    // No path is known on this way in, so the document has to set up its kind and its raster from
    // the database alone, which the checks below look at.
    fromStream.Serialize(in);
    ASSERT_NE(fromStream.m_pVdb, nullptr);
    ASSERT_NE(fromStream.m_pRaster, nullptr);
    EXPECT_EQ(fromStream.m_nKind, 1);
    EXPECT_EQ(fromStream.m_pVdb->FindLayer("stream"), 1);
}

// --- refused files --------------------------------------------------------------------------------

// A zip of one entry of any name, made by Python's zipfile (an independent writer).
std::string ZipOf(const std::string& folder, const std::string& entry, const std::string& text) {
    // The working files have fixed names, so two archives made in the same folder would overwrite
    // each other; callers pass a folder for each. Those folders lie beside "work", not in it, and
    // so do not disturb the listing that the test takes there.
    std::filesystem::create_directories(folder);
    const std::string zip = folder + "/made.zip", src = folder + "/text";
    // The temporary stream is closed at the end of this statement, so the text is complete on disk
    // before Python reads it.
    std::ofstream(src, std::ios::binary) << text;
    const std::string cmd = "python3 -c \"import sys, zipfile; z = zipfile.ZipFile(sys.argv[1], 'w', "
                            "zipfile.ZIP_DEFLATED); z.writestr(sys.argv[2], open(sys.argv[3], 'rb').read()); "
                            "z.close()\" '" + zip + "' '" + entry + "' '" + src + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    std::ifstream in(zip, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A zip of the one entry "bomb.qzj": 1 GiB of blanks deflated into about 1 MB
// (one deflated MiB repeated, each ending in a full flush), declaring
// `declared` bytes.
std::string InflatingToAGibibyte(uint32_t declared) {
    constexpr uInt kChunk = 1u << 20;
    const std::string blanks(kChunk, ' ');
    std::string block(kChunk, '\0'), last(64, '\0');
    z_stream zs{};
    // Negative window bits make zlib write a raw deflate stream without its own header and
    // checksum, which is the form a zip entry holds.
    EXPECT_EQ(deflateInit2(&zs, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY), Z_OK);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(blanks.data()));
    zs.avail_in = kChunk;
    zs.next_out = reinterpret_cast<Bytef*>(block.data());
    zs.avail_out = kChunk;
    // A full flush ends the output on a byte boundary and resets the compressor's window. The
    // block therefore refers to nothing before it, and can be repeated 1024 times in a row and
    // still form one valid stream.
    EXPECT_EQ(deflate(&zs, Z_FULL_FLUSH), Z_OK);
    block.resize(kChunk - zs.avail_out);
    zs.next_out = reinterpret_cast<Bytef*>(last.data());
    zs.avail_out = uInt(last.size());
    // No input is left at this point, so this yields just the closing part of the stream. It is
    // kept apart from the block because it may stand only once, after the last repetition.
    EXPECT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
    last.resize(last.size() - zs.avail_out);
    deflateEnd(&zs);
    uLong crc = crc32(0, nullptr, 0);
    // Chains the checksum over the unpacked text one MiB at a time, 1024 times, so the value for
    // the full 1 GiB is found without holding it in memory.
    for (int i = 0; i < 1024; ++i) crc = crc32(crc, reinterpret_cast<const Bytef*>(blanks.data()), kChunk);
    std::string data;
    for (int i = 0; i < 1024; ++i) data += block;
    data += last;

    // Zip numbers are stored lowest byte first. For example, 1024 (0x400) as a 32-bit value comes
    // out as the bytes 00 04 00 00.
    auto u16 = [](std::string& s, uint32_t v) { s.push_back(char(v & 255)), s.push_back(char(v >> 8 & 255)); };
    auto u32 = [&](std::string& s, uint32_t v) { u16(s, v & 0xFFFF), u16(s, v >> 16); };
    const std::string name = "bomb.qzj";
    // These 26 bytes are the same in the local header and in the central directory, so the
    // declared size agrees in both places. The central record merely has one more 16-bit field in
    // front and its own fields behind.
    auto common = [&](std::string& s) {
        u16(s, 20), u16(s, 0), u16(s, 8), u16(s, 0), u16(s, 0x21);  // version, flags, deflated, time, date
        u32(s, uint32_t(crc)), u32(s, uint32_t(data.size())), u32(s, declared);
        u16(s, uint16_t(name.size())), u16(s, 0);
    };
    std::string zip = std::string("PK\x03\x04", 4);
    common(zip);
    zip += name + data;
    // The directory starts after the 30-byte local header, the 8-byte name and the data. Its
    // length below comes to 54 bytes, 46 fixed ones and the name, and the end record needs both
    // numbers to lead a reader to it.
    const size_t cd = zip.size();
    zip += std::string("PK\x01\x02", 4);
    u16(zip, 20);
    common(zip);
    u16(zip, 0), u16(zip, 0), u16(zip, 0), u32(zip, 0), u32(zip, 0);  // comment, disk, attributes, offset
    zip += name;
    const size_t cdSize = zip.size() - cd;
    zip += std::string("PK\x05\x06", 4);
    u16(zip, 0), u16(zip, 0), u16(zip, 1), u16(zip, 1), u32(zip, uint32_t(cdSize)), u32(zip, uint32_t(cd)), u16(zip, 0);
    return zip;
}

TEST_F(DocFileTest, HostileFilesAreRefusedAndWriteNothingOutside) {
    const std::string work = Path("work");
    std::filesystem::create_directories(work + "/sub");
    // Left without its closing tag so that each case can put its own elements in before "</QZJ>".
    // The doctype is 5, the metafile kind, so a document that comes out as kind 1 shows that no
    // metafile was accepted.
    const std::string minimal = "<?xml version=\"1.0\"?><QZJ version=\"65\" doctype=\"5\"><Layers/>";
    struct Case {
        const char* what;
        std::string bytes;
        bool opens;  // opens as a document (the hostile part refused)
    };
    // A 2 KiB text decodes to 1.5 KiB: "size" 2^31 must be refused before it is allocated.
    const std::string shortText(2048, 'A');
    // The limits sit at the edges: 2147483647 is the largest signed 32-bit int and 2147483648 is
    // one more. The 16 base64 characters stand for 12 bytes against a declared size of 4. Forty
    // bytes of the truncated zip cover the local header and little more, so its directory is gone.
    // The empty zip is a bare end record of 22 bytes.
    const std::vector<Case> cases = {
        {"entry ../../evil", ZipOf(Path("z1"), "../../evil", minimal + "</QZJ>"), true},
        {"filename ../../x", "<?xml version=\"1.0\"?><QZJ version=\"65\" doctype=\"1\" filename=\"../../x\"/>", false},
        {"size 2^31 with a short text",
         minimal + "<Metafiles><Metafile size=\"2147483648\">" + shortText + "</Metafile></Metafiles></QZJ>", true},
        {"size 2^31-1 with a short text",
         minimal + "<Metafiles><Metafile size=\"2147483647\">" + shortText + "</Metafile></Metafiles></QZJ>", true},
        {"base64 longer than size",
         minimal + "<Metafiles><Metafile size=\"4\">QUJDREVGR0hJSktM</Metafile></Metafiles></QZJ>", true},
        {"truncated zip", ZipOf(Path("z2"), "t.qzj", minimal + "</QZJ>").substr(0, 40), false},
        {"empty zip", std::string("PK\x05\x06", 4) + std::string(18, '\0'), false},
        // Read whole once unpacked: refused above what an embedded part may unpack
        // to, and stopped where the inflating passes the size declared.
        {"1 MB inflating to the 1 GiB it declares", InflatingToAGibibyte(1u << 30), false},
        {"1 MB inflating to 1 GiB, declaring 1 KiB", InflatingToAGibibyte(1024), false},
        {"current page 2^31-1",
         "<?xml version=\"1.0\"?><QZJ version=\"65\" doctype=\"1\"><CurPage>2147483647</CurPage></QZJ>", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The host collects reports across the whole loop, so both lists are emptied for each
        // case; the count of exactly one report below depends on it.
        docHost.messages.clear();
        docHost.cantRead.clear();
        // Two folders deep on purpose: an entry "../../evil" unpacked relative to the document
        // would land at Path("evil"), still within reach of the checks below.
        const std::string path = work + "/sub/doc.qzj";
        WriteAll(path, c.bytes);
        CQentXPDoc doc;
        const BOOL ok = doc.OnOpenDocument(path.c_str());
        EXPECT_EQ(ok != FALSE, c.opens);
        if (ok) {
            EXPECT_EQ(doc.m_nKind, 1);  // no metafile part survived
            EXPECT_EQ(doc.m_nCurPage, 0);
            EXPECT_GE(doc.m_pVdb->m_aPages.GetSize(), 1);
        } else {
            // One report: a message, or the cannot-read dialog when no reader took the file.
            EXPECT_EQ(docHost.messages.size() + docHost.cantRead.size(), 1u);
            // For the two large archives the reason matters as well. The blanks are not XML, so an
            // open that unpacked them fully would fail too, but with a different report.
            if (std::string(c.what).find("GiB") != std::string::npos) {
                ASSERT_EQ(docHost.messages.size(), 1u);
                EXPECT_NE(docHost.messages[0].find(": The document's container cannot be unpacked."), std::string::npos)
                    << docHost.messages[0];
            }
        }
        EXPECT_EQ(g_nSchemaVersion, 65);
        // Nothing appeared beside or above the document.
        std::vector<std::string> names;
        for (const auto& it : std::filesystem::recursive_directory_iterator(work))
            names.push_back(it.path().lexically_relative(work).string());
        // Each folder holds a single item, so the order of the walk is fixed and the list can be
        // compared directly. One extra file anywhere under "work" makes it differ.
        EXPECT_EQ(names, (std::vector<std::string>{"sub", "sub/doc.qzj"}));
        EXPECT_FALSE(std::filesystem::exists(Path("evil")));
        EXPECT_FALSE(std::filesystem::exists(dir + "/../evil"));
    }
}

TEST_F(DocFileTest, FilenameWithSeparatorsIsRefusedWithAClearError) {
    // The name "a/b.tif" does not even leave the document's folder; the separator alone is enough
    // for the refusal.
    WriteAll(Path("doc.qzj"), "<?xml version=\"1.0\"?><QZJ version=\"65\" doctype=\"1\" filename=\"a/b.tif\"/>");
    CQentXPDoc doc;
    EXPECT_FALSE(doc.OnOpenDocument(Path("doc.qzj").c_str()));
    ASSERT_EQ(docHost.messages.size(), 1u);
    EXPECT_NE(docHost.messages[0].find("not a file of its own folder"), std::string::npos);
}

// --- saving failures -------------------------------------------------------------------------------

TEST_F(DocFileTest, SaveIntoAReadOnlyFolderOrCutShortReportsAndKeepsTheFile) {
    auto doc = NewDocument();
    const std::string path = Path("a.qzj");
    ASSERT_TRUE(doc->OnSaveDocument(path.c_str()));
    const std::string original = ReadAll(path);
    // A bigger drawing, so that the new container is well above 4 KiB.
    for (int i = 0; i < 400; ++i) doc->m_pVdb->AddEntity(new CEntityLine(i, 0, i, 1000, 0, 0, FALSE), nullptr);

    std::vector<std::string> boxes;
    // The hook answers each box with IDOK, so no dialog waits for a user, and keeps the text for
    // the checks. It refers to the local list, which is why the former hook is put back before the
    // test ends.
    AFX_MSGBOX_HOOK old = AfxSetMessageBoxHook([&](CWnd*, const CString& text, const CString&, UINT) {
        boxes.push_back(text.GetString());
        return IDOK;
    });
    // A folder nobody may write into: as root the save runs in a child that
    // has given up root.
    ::chmod(dir.c_str(), 0555);
    if (::geteuid() != 0) {
        EXPECT_FALSE(doc->OnSaveDocument(path.c_str()));
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].find("denied"), std::string::npos) << boxes[0];
    } else {
        // Root is not held back by the folder's mode, so the save has to run under another user.
        // The child works on a copy of the memory, its list of boxes included, so the outcome can
        // come back only through the exit status: 0 as expected, 1 a wrong result, 2 privileges
        // not dropped.
        const pid_t child = ::fork();
        if (child == 0) {
            // The group goes first, since after giving up the root user the process could no
            // longer change it. Leaving through _exit skips destructors and exit handlers, so the
            // child does not tear down the fixture that the parent still uses.
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
            doc->m_folder.Remove();  // the child's own private folder, not root's
            boxes.clear();
            const BOOL ok = doc->OnSaveDocument(path.c_str());
            ::_exit(!ok && boxes.size() == 1 && boxes[0].find("denied") != std::string::npos ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    ::chmod(dir.c_str(), 0700);
    EXPECT_EQ(ReadAll(path), original);
    // A child limited to 4 KiB of file size saves and reports what it saw.
    const pid_t child = ::fork();
    if (child == 0) {
        // A write past the limit normally raises SIGXFSZ, which ends the process. With the signal
        // ignored the write fails with an error instead, and the save gets the chance to report
        // it. The 400 added lines make sure that 4096 bytes are not enough.
        rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::signal(SIGXFSZ, SIG_IGN);
        boxes.clear();
        const BOOL ok = doc->OnSaveDocument(path.c_str());
        ::_exit(!ok && boxes.size() == 1 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(ReadAll(path), original);
    AfxSetMessageBoxHook(old);
    // No temporary file is left beside it.
    int files = 0;
    // Counts regular files after both failed saves, the children's included; the one expected is
    // a.qzj itself.
    for (const auto& it : std::filesystem::directory_iterator(dir)) files += it.is_regular_file();
    EXPECT_EQ(files, 1);
}

}  // namespace

namespace {

TEST_F(DocFileTest, CommittedSampleOpensWithItsRasterAndMarkupLayers) {
    CQentXPDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(MORVALEN_TEST_DATA "/../../res/samples/sample.qzj"));
    EXPECT_EQ(doc.m_nKind, 2);
    ASSERT_TRUE(doc.m_pRaster->IsLoaded());
    // At 300 dpi this is an A3 sheet in landscape: 420 mm / 25.4 * 300 is about 4961 and 297 mm
    // gives about 3508.
    EXPECT_EQ(doc.m_pRaster->GetSize(), CSize(4961, 3508));
    EXPECT_EQ(doc.m_pRaster->GetDpi(), 300);
    EXPECT_EQ(doc.m_pRaster->GetBitsPerPixel(), 1);
    EXPECT_EQ(doc.m_pVdb->FindLayer("Review"), 1);
    EXPECT_EQ(doc.m_pVdb->FindLayer("Notes"), 2);
    EXPECT_EQ(doc.m_pVdb->m_pEntities->GetCount(), 5);
    // The frame's top line (10 mm from the top) is ink across the sheet; the
    // margin above it is blank.
    const size_t n = static_cast<size_t>(doc.m_pRaster->GetBytesPerLine());
    std::vector<BYTE> blank(n), frame(n);
    // Row 20 lies about 1.7 mm from the top, inside the margin; 10 mm is 118.1 pixels at 300 dpi,
    // hence row 118 for the frame line. The first byte of the blank row serves as the pattern for
    // "no ink", so the test does not depend on which bit value means black. The line need cover
    // just four fifths of the row's bytes, which leaves room for the side margins.
    doc.m_pRaster->GetRow(20, blank.data());
    doc.m_pRaster->GetRow(118, frame.data());
    size_t inked = 0;
    for (size_t i = 0; i < n; ++i) inked += frame[i] != blank[0];
    EXPECT_EQ(std::count(blank.begin(), blank.end(), blank[0]), static_cast<long>(n));
    EXPECT_GT(inked, n * 8 / 10);
}

}  // namespace

#include "platform/gdi/emf.h"
#include "vector/wmf.h"

namespace {

// Keeps each reported percentage in order, so a test can compare the complete sequence and not
// just the final value.
class CProgressFrame : public IDocFrame {
public:
    void SetProgress(int percent) override { steps.push_back(percent); }
    std::vector<int> steps;
};

// The test host with a frame added. GetFrame hands out a pointer to a member, so the host has to
// outlive its use as the current one; the test declares it ahead of the scope object, which is
// therefore destroyed first.
class CFrameHost : public CTestDocumentHost {
public:
    IDocFrame* GetFrame() override { return &frame; }
    CProgressFrame frame;
};

TEST_F(DocFileTest, MetafileDocumentKeepsItsPagesAndReportsProgress) {
    // Two metafile pages on disk, as the foreign reader leaves a WMF document.
    std::vector<std::string> pages;
    for (int i = 0; i < 2; ++i) {
        const std::string file = Path("page" + std::to_string(i) + ".emf");
        RECT frame{0, 0, 2000, 1000};
        HDC dc = CreateEnhMetaFile(nullptr, file.c_str(), &frame, nullptr);
        MoveToEx(dc, 0, 0, nullptr);
        // The end point differs per page, x = 100 and then 200, so the two files differ and pages
        // written back in the wrong order would be noticed.
        LineTo(dc, 100 * (i + 1), 50);
        // Deleting the handle frees the metafile object but leaves the file on disk, which is what
        // the page list needs.
        DeleteEnhMetaFile(CloseEnhMetaFile(dc));
        pages.push_back(file);
    }
    CFrameHost host;
    ScopedDocumentHost scope(&host);
    auto doc = NewDocument();
    doc->m_pWmf = new CWmf(pages[0].c_str(), false);
    ASSERT_TRUE(doc->m_pWmf->HasMetafile());
    // The first file is used twice, as the loaded metafile above and as page 0 here. The count
    // after reopening is still 2, because pages are counted from this list.
    for (const std::string& p : pages) doc->m_pWmf->AddPageFile(p.c_str(), FALSE);
    // Set by hand, because NewDocument builds a plain drawing; kind 5 makes the save treat it as a
    // metafile document, and the reopened one must report the same kind.
    doc->m_nKind = 5;
    const std::string path = Path("m.qzj");
    ASSERT_TRUE(doc->OnSaveDocument(path.c_str()));
    EXPECT_EQ(host.frame.steps, (std::vector<int>{25, 75, 100, 0}));

    // The same frame serves both directions, so the steps of the save are dropped before the load
    // is measured.
    host.frame.steps.clear();
    CQentXPDoc back;
    ASSERT_TRUE(back.OnOpenDocument(path.c_str()));
    EXPECT_EQ(back.m_nKind, 5);
    ASSERT_NE(back.m_pWmf, nullptr);
    EXPECT_EQ(back.m_pWmf->GetPageCount(), 2);
    EXPECT_EQ(host.frame.steps, (std::vector<int>{100, 0}));
    // The unpacked pages are the document's temporary files, in its own folder.
    ASSERT_EQ(back.m_aTempFiles.GetSize(), 2);
    EXPECT_EQ(std::filesystem::path(back.m_aTempFiles[0].GetString()).parent_path().string(), back.m_folder.Path());
    // Comparing the second page byte for byte shows that the embedded copy is unchanged and that
    // the order was kept.
    EXPECT_EQ(ReadAll(back.m_aTempFiles[1].GetString()), ReadAll(pages[1]));
}

}  // namespace

namespace {

TEST_F(DocFileTest, QzjWithoutEmbeddedRasterIsTheSideCarOfTheDrawingItNames) {
    // Its content is no usable drawing. What counts is that the file exists, as the missing
    // "gone.tif" further down shows by leading to the opposite result.
    WriteAll(Path("drawing.tif"), "II*");
    const std::string markup = "<?xml version=\"1.0\"?><QZJ version=\"65\" filename=\"drawing.tif\"><Layers/></QZJ>";
    const std::string headerOnly = "<?xml version=\"1.0\"?><QZJ version=\"65\" doctype=\"2\" filename=\"drawing.tif\">"
                                   "<Raster size=\"0\" width=\"10\" height=\"10\" dpi=\"300\"/></QZJ>";
    // The first text has no doctype; the second claims a raster document, but its raster has size
    // 0. Neither carries an image, so both must lead to the drawing they name, and the host's list
    // records which path was handed on.
    for (const std::string& text : {markup, headerOnly}) {
        docHost.foreign.clear();
        WriteAll(Path("drawing.tif.QZJ"), text);
        CQentXPDoc doc;
        EXPECT_FALSE(doc.OnOpenDocument(Path("drawing.tif.QZJ").c_str()));  // the test host reads no TIFF
        EXPECT_EQ(docHost.foreign, (std::vector<std::string>{Path("drawing.tif")}));
    }
    // A document that names itself, or a drawing that is not there, opens as it is.
    WriteAll(Path("self.xml"), "<?xml version=\"1.0\"?><QZJ version=\"65\" doctype=\"1\" filename=\"self.xml\"/>");
    WriteAll(Path("gone.QZJ"), "<?xml version=\"1.0\"?><QZJ version=\"65\" doctype=\"1\" filename=\"gone.tif\"/>");
    // Following the name in "self.xml" would lead back to the same document, so it is opened as it
    // stands. The same holds where the named drawing is missing: both end as vector documents of
    // kind 1.
    for (const char* name : {"self.xml", "gone.QZJ"}) {
        CQentXPDoc doc;
        EXPECT_TRUE(doc.OnOpenDocument(Path(name).c_str())) << name;
        EXPECT_EQ(doc.m_nKind, 1) << name;
    }
}

}  // namespace

namespace {

TEST_F(DocFileTest, SideCarFormsByVersionAndDrawing) {
    WriteAll(Path("drawing.tif"), "II*");
    struct Case {
        const char* what;
        std::string text;
        bool opens;               // opens here (vector only)
        std::string foreign;      // the file handed to the foreign readers ("" none)
    };
    // The file is called side.lv5 in each case, so the form is told from the content and not from
    // the extension. A version of 40 or more leads to the drawing named inside, if it is there;
    // version 30 hands on the file itself instead.
    const std::vector<Case> cases = {
        {"named values, drawing missing: vector only",
         "[LVQ]\r\nVersion=65\r\nFilename=missing.tif\r\n[Ent0]\r\nType=2\r\n", true, ""},
        {"named values naming the drawing", "[LVQ]\r\nVersion=65\r\nFilename=drawing.tif\r\n", false,
         Path("drawing.tif")},
        {"drawing-manager XML naming the drawing",
         "<?xml version=\"1.0\"?><LVQ><Version>50</Version><Filename>drawing.tif</Filename></LVQ>", false,
         Path("drawing.tif")},
        {"below version 40: the container reader, then the file itself", "[LVQ]\r\nVersion=30\r\n", false,
         Path("side.lv5")},
        {"a name with a folder is refused", "[LVQ]\r\nVersion=65\r\nFilename=../drawing.tif\r\n", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        docHost.foreign.clear();
        docHost.messages.clear();
        docHost.cantRead.clear();
        WriteAll(Path("side.lv5"), c.text);
        CQentXPDoc doc;
        EXPECT_EQ(doc.OnOpenDocument(Path("side.lv5").c_str()) != FALSE, c.opens);
        // An empty string in the table means that no foreign reader may be asked. This matters for
        // the refused name: "../drawing.tif" must not reach one.
        EXPECT_EQ(docHost.foreign, c.foreign.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.foreign});
        if (c.opens) {
            EXPECT_EQ(doc.m_nKind, 1);
            // The one case that opens has a single [Ent0] section, hence one entity.
            EXPECT_EQ(doc.m_pVdb->m_pEntities->GetCount(), 1);
        } else {
            EXPECT_EQ(docHost.messages.size() + docHost.cantRead.size(), 1u);
        }
    }
}

}  // namespace
