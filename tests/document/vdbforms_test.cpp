// The vector database's XML and named-value forms: reading defaults, the
// layer numbers, the stand-alone vector file.
#include <unistd.h>

#include "common/txml.h"
#include "common/tzip.h"
#include "tests/document/doctest.h"
#include "raster/craster.h"
#include "vector/entline.h"
#include "vector/layer.h"
#include "vector/vdb.h"

namespace {

// Wraps a body in the XML head and the QZJ top element. Passing attrs replaces the default
// altogether, so a caller that adds an attribute has to repeat the version.
CString Xml(const std::string& body, const std::string& attrs = "version=\"65\"") {
    return CString(("<?xml version=\"1.0\"?>\r\n<QZJ " + attrs + ">\r\n" + body + "</QZJ>\r\n").c_str());
}

// No range check here; the cases assert the page count before they ask for a page by index.
CQZVPage* Page(CQZVdb& db, int n) { return static_cast<CQZVPage*>(db.m_aPages[n]); }

// Lists the layers as "number:name". All possible keys are tried in rising order, so the result
// does not depend on the order in which the map keeps them.
std::vector<std::string> LayerNames(CQZVdb& db) {
    std::vector<std::string> out;
    // The counter is an int because a WORD would wrap from 65535 to 0 and the loop would never
    // end.
    for (int n = 0; n < 0x10000; ++n)
        if (CObject* o = nullptr; db.m_pLayers->Lookup(static_cast<WORD>(n), o))
            out.push_back(std::to_string(n) + ":" + static_cast<CLayer*>(o)->GetName().GetString());
    return out;
}

class FormsTest : public DocTest {};

// Each case loads a small body into a new database and checks what is filled in for values that
// are missing or out of range.
TEST_F(FormsTest, XmlReadingDefaults) {
    struct Case {
        const char* what;
        std::string body;
        std::function<void(CQZVdb&)> check;
    };
    const std::vector<Case> cases = {
        {"scale 0, -3 and 250000 read 1.0",
         "<Pages><Page><Unit>0</Unit><Scale>0</Scale></Page><Page><Unit>1</Unit><Scale>-3</Scale></Page>"
         "<Page><Unit>2</Unit><Scale>250000</Scale></Page><Page><Unit>0</Unit><Scale>2.5</Scale></Page></Pages>",
         [](CQZVdb& db) {
             ASSERT_EQ(db.m_aPages.GetSize(), 4);
             // Zero, negative and far too large scales all fall back to 1.0, while the page itself
             // and its unit are kept.
             for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(Page(db, i)->m_dScale, 1.0) << i;
             EXPECT_DOUBLE_EQ(Page(db, 3)->m_dScale, 2.5);
             EXPECT_EQ(Page(db, 2)->m_nUnit, 2);
         }},
        {"a page without Unit is skipped",
         "<Pages><Page><Scale>3</Scale></Page><Page><Unit>4</Unit></Page></Pages>",
         [](CQZVdb& db) {
             // The page with a scale but no unit is dropped, so the second page moves up to index
             // 0.
             ASSERT_EQ(db.m_aPages.GetSize(), 1);
             EXPECT_EQ(Page(db, 0)->m_nUnit, 4);
             EXPECT_DOUBLE_EQ(Page(db, 0)->m_dDwgPunit, -1.0);
         }},
        {"no Pages gives one page with DwgPunit -1.0", "",
         [](CQZVdb& db) {
             ASSERT_EQ(db.m_aPages.GetSize(), 1);
             // In XML a missing value reads -1.0; the named-value form below gives 0.0 for the
             // same lack.
             EXPECT_DOUBLE_EQ(Page(db, 0)->m_dDwgPunit, -1.0);
             EXPECT_DOUBLE_EQ(Page(db, 0)->m_dScale, 1.0);
         }},
        {"CurLayer 7 of three layers reads 0",
         "<CurLayer>7</CurLayer><Layers><Layer><Name>a</Name></Layer><Layer><Name>b</Name></Layer>"
         "<Layer><Name>c</Name></Layer></Layers>",
         [](CQZVdb& db) {
             // Only the layers 0 to 2 exist, so 7 names none of them and the current layer falls
             // back to 0. Without Number elements the layers are counted in the order they stand
             // in.
             EXPECT_EQ(db.m_nCurLayer, 0);
             EXPECT_EQ(LayerNames(db), (std::vector<std::string>{"0:a", "1:b", "2:c"}));
         }},
        {"s0=30, s1=0, s2=50 is one dash",
         "<Linetypes><Linetype name=\"dash\" s0=\"30\" s1=\"0\" s2=\"50\"/></Linetypes>",
         [](CQZVdb& db) {
             ASSERT_GE(db.m_aLinetypes.GetSize(), 1);
             EXPECT_EQ(db.m_aLinetypes[0].m_strName, "dash");
             // The first zero ends the pattern: s0 = 30 is kept, s1 = 0 stops the reading and s2 =
             // 50 is never reached.
             ASSERT_EQ(db.m_aLinetypes[0].GetCount(), 1);
             EXPECT_EQ(db.m_aLinetypes[0].m_aDashes[0], 30);
         }},
        {"no Layers gives Main 0xFF0000", "<CurColor>255</CurColor>",
         [](CQZVdb& db) {
             // A database without layers would have nothing to put entities on, so one layer Main
             // is made with a fixed colour. The CurColor of the file does not affect that colour.
             EXPECT_EQ(LayerNames(db), (std::vector<std::string>{"0:Main"}));
             EXPECT_EQ(db.GetLayer(0)->GetColor(), 0xFF0000u);
             EXPECT_EQ(db.m_crCurColor, 255u);
         }},
        {"an empty Name between two layers is skipped",
         "<Layers><Layer><Name>a</Name></Layer><Layer><Name></Name></Layer><Layer><Name>c</Name></Layer></Layers>",
         [](CQZVdb& db) { EXPECT_EQ(LayerNames(db), (std::vector<std::string>{"0:a", "1:c"})); }},
        {"Number is honoured, so a gap keeps its layers",
         "<CurLayer>5</CurLayer><Layers><Layer><Name>a</Name><Number>0</Number></Layer>"
         "<Layer><Name>c</Name><Number>5</Number></Layer><Layer><Name>dup</Name><Number>5</Number></Layer>"
         "<Layer><Name>far</Name><Number>70000</Number></Layer></Layers>",
         [](CQZVdb& db) {
             // The first layer with number 5 wins and "dup" is dropped. 70000 does not fit the
             // 16-bit key; cut down it would turn up as layer 4464, and the list shows that it
             // does not.
             EXPECT_EQ(LayerNames(db), (std::vector<std::string>{"0:a", "5:c"}));
             // What counts is that layer 5 exists, not how many layers there are: with two layers
             // a test against the count would have turned 5 into 0.
             EXPECT_EQ(db.m_nCurLayer, 5);
         }},
        {"a stored current page is clamped to the pages",
         "<CurPage>2147483647</CurPage><Pages><Page><Unit>0</Unit></Page><Page><Unit>0</Unit></Page></Pages>",
         [](CQZVdb& db) { EXPECT_EQ(db.m_nCurPage, 1); }},
        {"a negative current page reads 0", "<CurPage>-5</CurPage>", [](CQZVdb& db) { EXPECT_EQ(db.m_nCurPage, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new database for each case, so no value from the case before can pass for a default.
        CQZVdb db;
        ASSERT_TRUE(db.LoadXml(Xml(c.body)));
        c.check(db);
        EXPECT_EQ(db.m_nSchemaVersion, 65);
        // Loading also sets the global version, which the archive code reads when it decides on
        // the fields of a page.
        EXPECT_EQ(g_nSchemaVersion, 65);
    }
}

TEST_F(FormsTest, AutoupdateOnlyForExactlyTrue) {
    // The comparison is exact: other capitals or a 1 leave the flag off. Only the first pair
    // spells out its type, and the others convert to it.
    for (auto [value, expected] : {std::pair{"true", 1}, {"TRUE", 0}, {"1", 0}}) {
        CQZVdb db;
        ASSERT_TRUE(db.LoadXml(Xml("", std::string("version=\"65\" autoupdate=\"") + value + "\"")));
        EXPECT_EQ(db.m_bAutoUpdate, expected) << value;
    }
}

TEST_F(FormsTest, NeitherTopElementLeavesTheDatabase) {
    CQZVdb db;
    // A value the document does not contain, so a load that touched the database before refusing
    // it would show.
    db.m_nStatus = 9;
    EXPECT_FALSE(db.LoadXml("<other><Status>1</Status></other>"));
    EXPECT_EQ(db.m_nStatus, 9);
    // The text is well-formed XML and only its top element is wrong; even so, no parsed document
    // may stay behind after the failure.
    EXPECT_EQ(db.m_pXml, nullptr);
}

TEST_F(FormsTest, DrawingManagerXmlTakesItsVersionAndNoMetafiles) {
    CQZVdb db;
    // With the LVQ top element the version comes from a child element and not from an attribute.
    ASSERT_TRUE(db.LoadXml("<LVQ><Version>40</Version><Status>3</Status><WmfReffs><WmfReff size=\"1\" id=\"5\">QQ==</WmfReff>"
                           "</WmfReffs></LVQ>"));
    EXPECT_EQ(db.m_nSchemaVersion, 40);
    EXPECT_EQ(db.m_nStatus, 3);
    // The metafile with id 5 in the text is not taken over, so asking for it gives the same handle
    // as the placeholder.
    EXPECT_EQ(db.GetWmf(5), db.GetWmf(db.m_nPlaceholderKey));
}

// Layer numbers are what entities refer to, so a gap in them must survive writing and reading.
TEST_F(FormsTest, WrittenLayersCarryNumbersAndReadBackAfterAGap) {
    CQZVdb db;
    db.FindOrAddLayer("one", 0x00FF00, 1);
    const int two = db.FindOrAddLayer("two", 0x0000FF, 1);
    auto* line = new CEntityLine(0, 0, 1000, 1000, 0, two, FALSE);
    db.AddEntity(line, nullptr);
    // The gap is made by hand. RemoveKey only takes the entry out of the map, so the layer object
    // is fetched first and deleted here.
    CObject* gone = nullptr;
    ASSERT_TRUE(db.m_pLayers->Lookup(1, gone));
    db.m_pLayers->RemoveKey(1);
    delete gone;
    CTXml xml;
    xml.AddElem("QZJ");
    xml.SetAttrib("version", 65);
    // WriteXml adds its elements at the current position, so the position has to be inside QZJ
    // before the call and back at the top element before ReadXml.
    xml.IntoElem();
    db.WriteXml(&xml);
    xml.OutOfElem();
    CQZVdb back;
    ASSERT_TRUE(back.ReadXml(&xml));
    // If the layers were counted by position, "two" would come back as 1 and the line, which still
    // says 2, would have no layer.
    EXPECT_EQ(LayerNames(back), (std::vector<std::string>{"0:Main", "2:two"}));
    POSITION pos = nullptr;
    CEntity* e = back.GetFirstEntity(pos);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->GetLayer(), 2);
}

TEST_F(FormsTest, SaveWithoutNameOrPrefixWritesLvqQzjHoldingItself) {
    char old[4096];
    // With neither name nor prefix the file lands in the working directory, so the test moves into
    // its own folder for the save and remembers the old one.
    ASSERT_NE(::getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(::chdir(dir.c_str()), 0);
    CQZVdb db;
    db.m_strLayerPrefix.Empty();
    const BOOL ok = db.Save("", "", TRUE, FALSE);
    // Moved back before the result is checked; an ASSERT on ok placed earlier would leave the
    // whole test process in the temporary folder.
    ASSERT_EQ(::chdir(old), 0);
    ASSERT_TRUE(ok);
    CTZip zip(Path("LVQ.QZJ").c_str(), FALSE);
    CStringArray entries;
    ASSERT_TRUE(zip.GetEntries(entries));
    ASSERT_EQ(entries.GetSize(), 1);
    // The single entry in the archive bears the same name as the archive itself.
    EXPECT_EQ(entries[0], "LVQ.QZJ");
    // Nothing else is left in the folder: the XML was written in the save's own folder.
    int files = 0;
    for (const auto& it : std::filesystem::directory_iterator(dir)) files += it.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1);
}

TEST_F(FormsTest, SaveReplacesOnlyWhenCompleteAndFailsIntoAMissingFolder) {
    CQZVdb db;
    const std::string target = Path("drawing.tif.QZJ");
    WriteAll(target, "old");
    // Save appends ".QZJ" to the name it is given, so "drawing.tif" ends up in the target prepared
    // above.
    ASSERT_TRUE(db.Save(Path("drawing.tif"), "", TRUE, FALSE));
    // Zip files begin with "PK", so the old text has been replaced by an archive.
    EXPECT_EQ(ReadAll(target).substr(0, 2), "PK");
    EXPECT_FALSE(db.Save(Path("missing/drawing.tif"), "", TRUE, FALSE));
}

// --- named values ---------------------------------------------------------------------------------

class ConfiguredLinetypes : public CTestVectorHost {
public:
    // "dash" also occurs in the files that the tests read, but with a different length, so the
    // dash value shows which side won.
    CString GetLinetypesXml() override {
        return "<Linetypes><Linetype name=\"configured\" s0=\"10\"/><Linetype name=\"dash\" s0=\"1\"/></Linetypes>";
    }
};


// The same kind of table for the older text form, which the constructor reads. Sections are
// numbered, and for layers and pages the first missing number ends the list.
TEST_F(FormsTest, NamedValueReadingTable) {
    struct Case {
        const char* what;
        std::string text;
        std::function<void(CQZVdb&)> check;
    };
    const std::vector<Case> cases = {
        {"Lay0, Lay1 and Lay3 give two layers",
         "[LVQ]\r\nVersion=65\r\n[Lay0]\r\nName=a\r\n[Lay1]\r\nName=b\r\nColor=255\r\n[Lay3]\r\nName=d\r\n",
         [](CQZVdb& db) {
             // Lay2 is missing, so reading stops there and Lay3 is never looked at.
             EXPECT_EQ(LayerNames(db), (std::vector<std::string>{"0:a", "1:b"}));
             EXPECT_EQ(db.GetLayer(1)->GetColor(), 255u);
         }},
        {"Page0 with Unit 2 and Scale 0 gives 1.0; no Page1 ends the pages",
         "[LVQ]\r\nVersion=65\r\n[Page0]\r\nUnit=2\r\nScale=0\r\n[Page2]\r\nUnit=1\r\n",
         [](CQZVdb& db) {
             // Page2 is ignored because there is no Page1.
             ASSERT_EQ(db.m_aPages.GetSize(), 1);
             EXPECT_EQ(Page(db, 0)->m_nUnit, 2);
             EXPECT_DOUBLE_EQ(Page(db, 0)->m_dScale, 1.0);
         }},
        {"S0=30, S1=20 give (30, 20)",
         "[LVQ]\r\nVersion=65\r\n[Linetype0]\r\nName=dash\r\nS0=30\r\nS1=20\r\n",
         [](CQZVdb& db) {
             // From version 65 the file's own line types are used, and in this form the configured
             // ones are not added to them.
             ASSERT_EQ(db.m_aLinetypes.GetSize(), 1);
             ASSERT_EQ(db.m_aLinetypes[0].GetCount(), 2);
             EXPECT_EQ(db.m_aLinetypes[0].m_aDashes[0], 30);
             EXPECT_EQ(db.m_aLinetypes[0].m_aDashes[1], 20);
         }},
        {"Version 64 keeps the configured line types",
         "[LVQ]\r\nVersion=64\r\n[Linetype0]\r\nName=dash\r\nS0=30\r\n",
         [](CQZVdb& db) {
             // Before version 65 the file's line types are passed over: both configured ones are
             // there, and "dash" has the configured 1 and not the file's 30.
             ASSERT_EQ(db.m_aLinetypes.GetSize(), 2);
             EXPECT_EQ(db.m_aLinetypes[0].m_strName, "configured");
             EXPECT_EQ(db.m_aLinetypes[1].m_aDashes[0], 1);
         }},
        {"empty text gives Main and DwgPunit 0.0", "",
         [](CQZVdb& db) {
             EXPECT_EQ(LayerNames(db), (std::vector<std::string>{"0:Main"}));
             ASSERT_EQ(db.m_aPages.GetSize(), 1);
             EXPECT_DOUBLE_EQ(Page(db, 0)->m_dDwgPunit, 0.0);
             EXPECT_EQ(db.m_pEntities->GetCount(), 0);
         }},
        {"no CurColor reads 4294967295", "[LVQ]\r\nVersion=65\r\n",
         [](CQZVdb& db) { EXPECT_EQ(db.m_crCurColor, 4294967295u); }},
        {"CurLayer 5 with two layers reads 0",
         "[LVQ]\r\nVersion=65\r\nCurLayer=5\r\n[Lay0]\r\nName=a\r\n[Lay1]\r\nName=b\r\n",
         [](CQZVdb& db) { EXPECT_EQ(db.m_nCurLayer, 0); }},
        {"a last line without CR LF is read", "[LVQ]\r\nVersion=65\r\n[Lay0]\r\nName=last",
         [](CQZVdb& db) { EXPECT_EQ(LayerNames(db), (std::vector<std::string>{"0:last"})); }},
        {"over-long keys and values are skipped",
         "[LVQ]\r\nVersion=65\r\n[Lay0]\r\nName=a\r\n" + std::string(200, 'k') + "=1\r\nColor=" +
             std::string(40000, '7') + "\r\n",
         [](CQZVdb& db) { EXPECT_EQ(db.GetLayer(0)->GetColor(), 0xFF0000u); }},
        {"a line type keeps its first 99 entries",
         [] {
             // Builds S0=1 up to S149=150, so entry i holds i + 1. The lambda is called at once to
             // give the case its text.
             std::string t = "[LVQ]\r\nVersion=65\r\n[Linetype0]\r\nName=long\r\n";
             for (int i = 0; i < 150; ++i) t += "S" + std::to_string(i) + "=" + std::to_string(i + 1) + "\r\n";
             return t;
         }(),
         [](CQZVdb& db) {
             ASSERT_EQ(db.m_aLinetypes.GetSize(), 1);
             EXPECT_EQ(db.m_aLinetypes[0].GetCount(), 99);
             // The last entry kept is S98, which holds 99.
             EXPECT_EQ(db.m_aLinetypes[0].m_aDashes[98], 99);
         }},
    };
    // Installed for the whole table, so every case runs with configured line types at hand.
    ConfiguredLinetypes host;
    ScopedVectorHost scope(&host);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CQZVdb db(CString(c.text.c_str()));
        c.check(db);
        // This holds for the case with version 64 and for the empty text as well: after reading,
        // the global is at the current version again.
        EXPECT_EQ(g_nSchemaVersion, 65);
    }
}

// The XML form merges the two sources. The file's "dash" keeps its 30, the configured type of the
// same name is left out, and only "configured" is added behind it.
TEST_F(FormsTest, FileLinetypesKeepTheirDashesAndConfiguredOnesAreAppended) {
    ConfiguredLinetypes host;
    ScopedVectorHost scope(&host);
    CQZVdb db;
    ASSERT_TRUE(db.LoadXml(Xml("<Linetypes><Linetype name=\"dash\" s0=\"30\"/></Linetypes>")));
    ASSERT_EQ(db.m_aLinetypes.GetSize(), 2);
    EXPECT_EQ(db.m_aLinetypes[0].m_strName, "dash");
    EXPECT_EQ(db.m_aLinetypes[0].m_aDashes[0], 30);
    EXPECT_EQ(db.m_aLinetypes[1].m_strName, "configured");
}

TEST_F(FormsTest, LoadReadsNamedValuesWithEntitiesAndAZipOfXml) {
    const std::string text = Path("drawing.lv5");
    // Ent1 has a type number without a class. It must be skipped without ending the list, unlike a
    // missing number among layers or pages, or Ent2 would be lost.
    WriteAll(text, "[LVQ]\r\nVersion=65\r\n[Ent0]\r\nType=2\r\n[Ent1]\r\nType=1048576\r\n[Ent2]\r\nType=2\r\n");
    CQZVdb named;
    ASSERT_TRUE(named.Load(text.c_str()));
    EXPECT_EQ(named.m_pEntities->GetCount(), 2);  // the type without class is skipped

    // A zip whose first entry is XML with top element "QZJ" reads through ReadXml.
    CQZVdb source;
    source.FindOrAddLayer("markup", 0x123456, 1);
    ASSERT_TRUE(source.Save(Path("scan.tif").c_str(), "", TRUE, FALSE));
    CQZVdb back;
    ASSERT_TRUE(back.Load(Path("scan.tif.QZJ").c_str()));
    EXPECT_EQ(LayerNames(back), (std::vector<std::string>{"0:Main", "1:markup"}));

    // Built through c_str, so the text stops at the first zero byte of the archive. What is left
    // has no section to read, and the defaults apply.
    CQZVdb fromText(CString(ReadAll(Path("scan.tif.QZJ")).c_str()));  // not text: an empty database
    EXPECT_EQ(LayerNames(fromText), (std::vector<std::string>{"0:Main"}));
}

}  // namespace

#include "afxarch.h"
#include "document/docversion.h"
#include "platform/gdi/emf.h"
#include "platform/gdi/gdidefs.h"
#include "vector/entwmf.h"

namespace {

// A page has more fields in newer schemas. The test writes the bytes of each schema by hand and
// lets the page read them back.
TEST_F(FormsTest, PageArchiveFormFollowsTheSchema) {
    struct Case {
        int schema;
        double punit, rotation;
    };
    // The schemas on either side of each change: 52 brings the rotation, 53 the three values
    // before it. 65 is the current form.
    for (const Case c : {Case{51, 0.0, 0.0}, Case{52, 0.0, 1.5}, Case{53, -2.0, 1.5}, Case{65, -2.0, 1.5}}) {
        CMemFile mem;
        {
            CArchive ar(&mem, CArchive::store);
            // Every schema starts with these 20 bytes, two doubles and an int. Schema 52 adds 8
            // for the rotation, and 53 adds another 24 in front of it.
            ar << 2.0 << 3 << 7.0;
            if (c.schema > 52) ar << -2.0 << 4.0 << 5.0;
            if (c.schema >= 52) ar << 1.5;
            ar << 123;  // what follows the page
            ar.Close();
        }
        mem.SeekToBegin();
        // Taken before the global is changed, since the other tests read the same variable.
        CSchemaVersionGuard guard;
        g_nSchemaVersion = c.schema;
        CArchive in(&mem, CArchive::load);
        CQZVPage page;
        page.Serialize(in);
        int after = 0;
        in >> after;
        // One field too many or too few would shift the reading, and 123 would not come out here.
        EXPECT_EQ(after, 123) << c.schema;
        // For the schemas without the field the page reads 0.0, not the -1.0 that the XML form
        // uses.
        EXPECT_DOUBLE_EQ(page.m_dDwgPunit, c.punit) << c.schema;
        EXPECT_DOUBLE_EQ(page.m_dRotation, c.rotation) << c.schema;
        EXPECT_DOUBLE_EQ(page.m_dDwgSize, 7.0);
    }
}

// Two entities share one stored metafile. After a trip through an archive the table must hold it
// once, with both users counted.
TEST_F(FormsTest, StoredMetafilesTravelPackedAndCountTheirUsers) {
    RECT frame{0, 0, 1000, 1000};
    HDC dc = CreateEnhMetaFile(nullptr, nullptr, &frame, nullptr);
    MoveToEx(dc, 0, 0, nullptr);
    LineTo(dc, 70, 20);
    HENHMETAFILE emf = CloseEnhMetaFile(dc);
    CMemFile mem;
    ULONGLONG id = 0;
    {
        // The source ends with this block, so the database read back cannot lean on handles that
        // the first one owned.
        CQZVdb source;
        source.AddWmfEntity(0, 0, emf, nullptr);
        POSITION pos = nullptr;
        id = static_cast<CEntityWmf*>(source.GetFirstEntity(pos))->GetWmfId();
        // The clone carries the same metafile id, which makes it the second user.
        source.AddEntity(source.GetFirstEntity(pos)->Clone(), nullptr);
        CArchive ar(&mem, CArchive::store);
        source.Serialize(ar);
        ar.Close();
    }
    // Writing left the file position at the end, so it must be rewound before the archive can
    // load.
    mem.SeekToBegin();
    CQZVdb back;
    CArchive in(&mem, CArchive::load);
    back.Serialize(in);
    CWmfReffs* ref = nullptr;
    // Looked up under the id noted before saving, so the ids have to survive the archive
    // unchanged.
    ASSERT_TRUE(back.m_wmfRefs.Lookup(id, ref));
    EXPECT_EQ(ref->m_nRefs, 2);
    ASSERT_NE(ref->m_hEmf, nullptr);
    POSITION pos = nullptr;
    // The entity must draw from the table's handle and not from a copy of its own.
    EXPECT_EQ(static_cast<CEntityWmf*>(back.GetFirstEntity(pos))->GetMetafile(), ref->m_hEmf);
}

}  // namespace
