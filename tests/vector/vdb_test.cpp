// The vector database: list operations, factory, layers, line types,
// metafile references, pages and value readers.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>

#include "platform/gdi/dc.h"
#include "platform/gdi/emf.h"
#include "vector/entityset.h"
#include "vector/entline.h"
#include "vector/entpoly.h"
#include "vector/enttext.h"
#include "common/inidata.h"
#include "common/txml.h"
#include "vector/layer.h"
#include "vector/tgraph.h"
#include "vector/vdbquery.h"
#include "vector/vecexport.h"
#include "tests/vector/vectortest.h"

namespace {

// Drives the vector database through its entity list, its layer, line type, metafile and page
// tables, its value readers and finally its archive form. The fixture supplies an open database
// and document; the archive tests derive from this class and add registered curve kinds and
// suspended undo. Value readers take their text from m_pIni or m_pXml, which a test sets itself
// and must clear again before its source goes away. Their results are checked against a second
// conversion written with the C library, fed with the same texts and defaults.
class VdbTest : public VectorFixture {};

TEST_F(VdbTest, AddingAppendsOrInsertsAfterAPosition) {
    POSITION a = vdb->AddEntity(new CTestLine(1, 0, 2, 0), nullptr);
    POSITION c = vdb->AddEntity(new CTestLine(3, 0, 4, 0), nullptr);
    // A null position appends, a given one inserts behind it: the list becomes 1, 2, 3 although 2
    // is added last. Positions a and c stay valid.
    POSITION b = vdb->AddEntity(new CTestLine(2, 0, 3, 0), a);
    CObList* list = vdb->GetEntityList();
    EXPECT_EQ(list->FindIndex(1), b);
    EXPECT_EQ(static_cast<CTestLine*>(vdb->GetEntityAt(a))->a.x, 1);
    EXPECT_EQ(static_cast<CTestLine*>(vdb->GetEntityAt(c))->a.x, 3);
    EXPECT_TRUE(doc.m_bModified);
    EXPECT_TRUE(ThrowsFramework<CInvalidArgException>([&] { vdb->RemoveEntity(nullptr); }));
}

TEST_F(VdbTest, MoveEntityAfter) {
    POSITION a = vdb->AddEntity(new CTestLine(1, 0, 2, 0), nullptr);
    vdb->AddEntity(new CTestLine(2, 0, 3, 0), nullptr);
    CEntity* last = vdb->GetEntityAt(vdb->AddEntity(new CTestLine(3, 0, 4, 0), nullptr));
    // Here null means the front, unlike in AddEntity where it means the end. The order goes from
    // 1, 2, 3 to 3, 1, 2, and the next move gives 1, 3, 2.
    vdb->MoveEntityAfter(last, nullptr);
    EXPECT_EQ(vdb->GetEntityList()->GetHead(), last);
    vdb->MoveEntityAfter(last, a);
    EXPECT_EQ(vdb->GetEntityAt(vdb->GetEntityList()->FindIndex(1)), last);
}

TEST_F(VdbTest, FactoryByTypeCode) {
    std::unique_ptr<CEntity> t(CQZVdb::CreateEntity(64));
    ASSERT_NE(dynamic_cast<CEntityText*>(t.get()), nullptr);
    std::unique_ptr<CEntity> t1(CQZVdb::CreateEntity(65));  // bit 0 ignored
    EXPECT_NE(dynamic_cast<CEntityText*>(t1.get()), nullptr);
    EXPECT_EQ(t->GetTypeCode(), 64u);
    // These codes give null, not a plain CEntity, so a caller has to test the result.
    EXPECT_EQ(CQZVdb::CreateEntity(4096), nullptr);
    EXPECT_EQ(CQZVdb::CreateEntity(2048), nullptr);
    std::unique_ptr<CEntity> l(CQZVdb::CreateEntity(CTestLine::kCode));
    EXPECT_NE(dynamic_cast<CTestLine*>(l.get()), nullptr);
    EXPECT_EQ(CEntity().GetTypeCode(), 0u);
}

TEST_F(VdbTest, LayersByName) {
    EXPECT_EQ(vdb->FindLayer("Ground"), 0);
    EXPECT_EQ(vdb->GetLayer(0)->GetColor(), 0xFF0000u);
    int k = vdb->FindOrAddLayer("Walls", 0x00FF00, 1);
    EXPECT_EQ(k, 1);
    // An existing name gives back its number, and the colour and status passed along are ignored:
    // the layer keeps 0x00FF00 and 1.
    EXPECT_EQ(vdb->FindOrAddLayer("Walls", 0x0000FF, 0), 1);
    EXPECT_EQ(vdb->GetLayer(1)->GetColor(), 0x00FF00u);
    EXPECT_EQ(vdb->GetLayer(1)->GetStatus(), 1);
    EXPECT_EQ(vdb->FindLayer("walls"), -1);  // case-sensitive
    EXPECT_NE(vdb->GetLayer(77), nullptr);   // a dangling number gives some layer
    // The lowest free number is taken.
    CObject* o = nullptr;
    // RemoveKey drops the map entry but not the object, so the pointer is fetched first and
    // deleted by hand. With 0 free and 1 still taken, the new layer gets 0.
    vdb->m_pLayers->Lookup(0, o);
    vdb->m_pLayers->RemoveKey(0);
    delete o;
    EXPECT_EQ(vdb->FindOrAddLayer("New", 0, 1), 0);
}

TEST_F(VdbTest, LayerArchiveStatusByteBeforeSchema52) {
    CMemFile f;
    {
        CArchive ar(&f, CArchive::store);
        // Name, colour and a single status byte, in the order in which the load below reads them.
        ar << CString("Old") << 0x123456 << static_cast<BYTE>(7);
    }
    f.SeekToBegin();
    // The version is a global that Serialize consults, so it is set back right after the load;
    // otherwise later loads in this process would read the old form too.
    g_nSchemaVersion = 51;
    CLayer l;
    {
        CArchive ar(&f, CArchive::load);
        l.Serialize(ar);
    }
    g_nSchemaVersion = kCurrentSchemaVersion;
    EXPECT_EQ(l.GetName(), "Old");
    // The stored 7 is not taken over as it stands but becomes 1.
    EXPECT_EQ(l.GetStatus(), 1);
    EXPECT_NE(l.GetPen(), nullptr);
    EXPECT_NE(l.GetHighlightPen(), nullptr);
}

TEST_F(VdbTest, RemoveLinetypeRenumbers) {
    for (int i = 0; i < 4; ++i) {
        CLinetype lt;
        lt.m_strName.Format("T%d", i);
        lt.m_aDashes.Add(10 + i);
        // An index past the end appends, so four calls with 99 give T0 to T3 at indexes 0 to 3.
        vdb->SetLinetype(99, lt);
    }
    ASSERT_EQ(vdb->m_aLinetypes.GetSize(), 4);
    // An entity's value is the table index plus one, with 0 for no entry. Removing index 1
    // therefore hits value 2, which becomes 0; 3 and 4 move down to 2 and 3; 1 and 0 stay.
    const int values[] = {1, 2, 3, 4, 0};
    std::vector<CEntity*> es;
    for (int v : values) {
        auto* e = new CTestLine(0, 0, 1, 1);
        e->m_nLinetype = v;
        vdb->AddEntity(e, nullptr);
        es.push_back(e);
    }
    const int before = doc.CountRecords();
    vdb->RemoveLinetype(1);
    EXPECT_EQ(vdb->m_aLinetypes.GetSize(), 3);
    EXPECT_EQ(vdb->m_aLinetypes[1].m_strName, "T2");
    const int expected[] = {1, 0, 2, 3, 0};
    for (size_t i = 0; i < es.size(); ++i) EXPECT_EQ(es[i]->GetLinetype(), expected[i]) << i;
    EXPECT_EQ(doc.CountRecords(), before + 3);  // one snapshot per changed entity
    vdb->RemoveLinetype(3);                    // past the end: ignored
    EXPECT_EQ(vdb->m_aLinetypes.GetSize(), 3);
}

TEST_F(VdbTest, LineTypesAreCopiedOutAndWrittenAsTheSettingsXml) {
    vdb->m_aLinetypes.RemoveAll();
    CLinetype dashed;
    // The ampersand has to be escaped in the XML and come back as a plain character.
    dashed.m_strName = "Dash & dot";
    for (int v : {50, 25, 10, 25}) dashed.m_aDashes.Add(v);
    vdb->SetLinetype(0, dashed);
    CLinetype copy = vdb->GetLinetype(0);
    copy.m_aDashes[0] = 1;
    EXPECT_EQ(vdb->m_aLinetypes[0].m_aDashes[0], 50) << "a copy";
    // An index past either end of the table gives an empty line type instead of failing.
    EXPECT_TRUE(vdb->GetLinetype(1).m_strName.IsEmpty());
    EXPECT_EQ(vdb->GetLinetype(1).GetCount(), 0);
    EXPECT_EQ(vdb->GetLinetype(-1).GetCount(), 0);
    CLinetype empty;
    empty.m_strName = "none";
    // A line type without dashes must survive the round trip as an entry of its own, or the
    // indexes behind it would shift.
    vdb->SetLinetype(1, empty);
    CTXml xml;
    ASSERT_TRUE(xml.SetDoc(LinetypesXml(vdb->m_aLinetypes)));
    CArray<CLinetype, const CLinetype&> back;
    ReadLinetypes(back, xml, 0);
    ASSERT_EQ(back.GetSize(), 2);
    EXPECT_EQ(back[0].m_strName, "Dash & dot");
    ASSERT_EQ(back[0].GetCount(), 4);
    EXPECT_EQ(back[0].m_aDashes[3], 25);
    EXPECT_EQ(back[1].m_strName, "none");
    EXPECT_EQ(back[1].GetCount(), 0);
}

// Equal sizes give equal bits, which lets a test add the same picture twice through two separate
// handles. CloseEnhMetaFile ends the recording context and returns the finished handle.
HENHMETAFILE MakeMetafile(int size) {
    RECT frame{0, 0, 1000, 1000};
    HDC dc = CreateEnhMetaFile(nullptr, nullptr, &frame, nullptr);
    MoveToEx(dc, 0, 0, nullptr);
    LineTo(dc, size, size);
    return CloseEnhMetaFile(dc);
}

TEST_F(VdbTest, MetafileReferencesAreCounted) {
    ULONGLONG key = vdb->AddWmf(MakeMetafile(40));
    ASSERT_NE(key, 0u);
    EXPECT_EQ(vdb->AddWmf(MakeMetafile(40)), key);  // same bits: one entry
    HENHMETAFILE stored = vdb->GetWmf(key);
    EXPECT_TRUE(vdb->ReleaseWmf(key));
    EXPECT_EQ(vdb->GetWmf(key), stored);  // one reference left
    // Two adds made two references, so the second release removes the entry. After that a further
    // release fails and AddWmfRef gives 0.
    EXPECT_TRUE(vdb->ReleaseWmf(key));
    EXPECT_FALSE(vdb->ReleaseWmf(key));
    EXPECT_EQ(vdb->AddWmfRef(key), 0u);
    // A missing key gives the placeholder.
    EXPECT_NE(vdb->GetWmf(key), nullptr);
    EXPECT_EQ(vdb->GetWmf(key), vdb->GetWmf(vdb->m_nPlaceholderKey));
}

TEST_F(VdbTest, PagesGrowOnAccess) {
    EXPECT_EQ(vdb->m_aPages.GetSize(), 0);
    // The accessor returns a reference and first grows the table to hold the page: asking for page
    // 2 makes three entries. The pages added on the way get the defaults checked below: scale 1,
    // punit -1 and unit 0.
    vdb->GetPageScale(2) = 2.5;
    EXPECT_EQ(vdb->m_aPages.GetSize(), 3);
    EXPECT_DOUBLE_EQ(vdb->GetPageScale(2), 2.5);
    EXPECT_DOUBLE_EQ(vdb->GetPageScale(0), 1.0);
    EXPECT_DOUBLE_EQ(vdb->GetPageDwgPunit(1), -1.0);
    EXPECT_EQ(vdb->GetPageUnit(1), 0);
}

TEST_F(VdbTest, NearestColorIndex) {
    EXPECT_EQ(CQZVdb::NearestColorIndex(RGB(255, 0, 0)), 1);
    // No exact match is needed: a colour off by 5, 5 and 3 from pure red still gets the index of
    // red.
    EXPECT_EQ(CQZVdb::NearestColorIndex(RGB(250, 5, 3)), 1);
    EXPECT_EQ(CQZVdb::NearestColorIndex(RGB(255, 255, 255)), 0);  // entry 0 is white
    EXPECT_EQ(CQZVdb::NearestColorIndex(RGB(0, 0, 0)), 7);  // before the grey of level 0 (250): the first wins
    EXPECT_EQ(CQZVdb::GetIndexColor(250), RGB(0, 0, 0));
    EXPECT_EQ(CQZVdb::GetIndexColor(254), RGB(183, 183, 183));
    EXPECT_EQ(CQZVdb::GetIndexColor(255), RGB(179, 179, 179));
}

TEST_F(VdbTest, ValueReaders) {
    vdb->m_pIni = new CIniData("[S]\r\nP=12;-7\r\nBad=x\r\nU=4294967295\r\n", FALSE, TRUE, CIniData::strictBuild);
    EXPECT_EQ(vdb->ReadPoint("P", 1, 2, "S"), CPoint(12, -7));
    // A missing key gives the caller's default, whereas a key whose text is no point gives (0, 0),
    // as the next line shows with the same default.
    EXPECT_EQ(vdb->ReadPoint("Missing", 1, 2), CPoint(1, 2));
    EXPECT_EQ(vdb->ReadPoint("Bad", 1, 2), CPoint(0, 0));
    EXPECT_EQ(vdb->ReadUInt("U", 0), 0xFFFFFFFFu);
    EXPECT_EQ(vdb->ReadInt("Missing", -3), -3);
    // The test owns the reader's source; the pointer is cleared so that the database does not keep
    // a dangling one.
    delete vdb->m_pIni;
    vdb->m_pIni = nullptr;
}

// The readers as they converted before: the default through its text form,
// the value text through the C library.
struct ReadBack {
    int i;
    UINT u;
    LONGLONG ll;
    CPoint pt;
    double d;
    bool operator==(const ReadBack& o) const {
        // NaN is unequal to itself, so two NaN results need the extra test to count as the same.
        return i == o.i && u == o.u && ll == o.ll && pt == o.pt && (d == o.d || (d != d && o.d != o.d));
    }
};

// Builds the expected results; a null text stands for a missing key. The defaults 5, 7, 9, (3, 4)
// and 1.23456 must match those in ByTheReaders, or the missing-key checks compare different
// things.
ReadBack ByTheCLibrary(const CString* text) {
    // Formats the default to text first, so that a default and a stored value go through the same
    // conversion.
    auto pick = [text](const char* fmt, auto def) {
        CString d;
        d.Format(fmt, def);
        return text ? *text : d;
    };
    ReadBack r;
    r.i = std::atoi(pick("%d", 5));
    const double v = std::atof(pick("%u", 7u));
    // Unsigned values go through double. "-1" lies in the int range and wraps to 4294967295,
    // "-2147483649" is below it and gives 0, "4294967296" is held at 4294967295. "1e3" gives 1000
    // here, while atoi above stops at the e and gives 1.
    r.u = !(v >= 0) ? (v < 0 && v >= -2147483648.0 ? static_cast<UINT>(static_cast<int>(v)) : 0)
          : v >= 4294967295.0 ? 0xFFFFFFFFu
                              : static_cast<UINT>(v);
    r.ll = std::atoll(pick("%lld", 9LL));
    CString p = text ? *text : CString("3;4");
    int x = 0, y = 0;
    // Both numbers must convert. "1;" fills x alone, so both are reset to 0, while "12;7x" gives
    // (12, 7) because text after the second number is not looked at.
    if (std::sscanf(p.GetString(), "%d;%d", &x, &y) != 2) x = y = 0;
    r.pt = CPoint(x, y);
    CString dd;
    // The double default is rounded to the requested digits before it is read back: 1.23456 with 3
    // digits becomes 1.235.
    dd.Format("%.*lf", 3, 1.23456);
    r.d = std::atof(text ? *text : dd);
    return r;
}

ReadBack ByTheReaders(CQZVdb* vdb, const char* key) {
    return {vdb->ReadInt(key, 5), vdb->ReadUInt(key, 7u), vdb->ReadInt64(key, 9), vdb->ReadPoint(key, 3, 4),
            vdb->ReadDouble(key, 1.23456, 3)};
}

TEST_F(VdbTest, ValueReadersConvertAsTheCLibraryDoes) {
    const char* texts[] = {"12", "-7", "0", "-0", "007", " 5", "+5", "5x", "", "999999999", "1234567890",
                           "2147483647", "2147483648", "-2147483648", "-2147483649", "99999999999", "4294967295",
                           "4294967296", "-1", "-4294967296", "1e3", "0x10", "1.5", "123456789012345",
                           "1234567890123456789", "99999999999999999999", "-", "12;-7", "12; -7", " 12;7", "12;7x",
                           "1;", ";1", "-;1", "99999999999;1", "1;99999999999", "1234567890;2", "-0;-0", "1;2;3",
                           "a&b", "<t>"};
    // In XML, each text as the value of its own element, escaped; one more is
    // a reference that decodes to "12".
    std::string doc = "<E>";
    // Elements are named K0, K1 and so on after the index in texts. Without escaping, "a&b" and
    // "<t>" would be taken as markup.
    for (size_t k = 0; k < std::size(texts); ++k)
        doc += "<K" + std::to_string(k) + ">" + CTXml::EscapeText(texts[k]).str() + "</K" + std::to_string(k) + ">";
    doc += "<R>&#49;2</R></E>";
    CTXml xml(doc);
    ASSERT_TRUE(xml.IsWellFormed());
    xml.FindElem("E");
    // The readers look up their keys at the cursor's level, so it has to stand among the children
    // of E.
    xml.IntoElem();
    vdb->m_pXml = &xml;
    for (size_t k = 0; k < std::size(texts); ++k) {
        const std::string key = "K" + std::to_string(k);
        const CString text(texts[k]);
        EXPECT_TRUE(ByTheReaders(vdb, key.c_str()) == ByTheCLibrary(&text)) << "xml: '" << texts[k] << "'";
    }
    const CString twelve("12");
    EXPECT_TRUE(ByTheReaders(vdb, "R") == ByTheCLibrary(&twelve));
    EXPECT_TRUE(ByTheReaders(vdb, "Missing") == ByTheCLibrary(nullptr));
    // xml is a local object, so the database must let go of it before the test ends.
    vdb->m_pXml = nullptr;

    // In named-value text, the texts as that text gives them back.
    std::string ini = "[S]\r\n";
    for (size_t k = 0; k < std::size(texts); ++k) ini += "K" + std::to_string(k) + "=" + texts[k] + "\r\n";
    vdb->m_pIni = new CIniData(ini.c_str(), FALSE, TRUE, CIniData::strictBuild);
    for (size_t k = 0; k < std::size(texts); ++k) {
        const std::string key = "K" + std::to_string(k);
        // The expected value is built from the text as the named-value source returns it, which
        // need not equal texts[k] byte for byte. The default "\x01" occurs in none of the texts,
        // so it tells a missing key from an empty value.
        const CString text = vdb->ReadValue(key.c_str(), "\x01", "S");
        ASSERT_NE(text, "\x01") << key;
        EXPECT_TRUE(ByTheReaders(vdb, key.c_str()) == ByTheCLibrary(&text)) << "ini: '" << texts[k] << "'";
    }
    EXPECT_TRUE(ByTheReaders(vdb, "Missing") == ByTheCLibrary(nullptr));
    delete vdb->m_pIni;
    vdb->m_pIni = nullptr;

    // Defaults at the ends of their ranges come back whole.
    EXPECT_EQ(vdb->ReadInt("Missing", INT_MIN), INT_MIN);
    EXPECT_EQ(vdb->ReadUInt("Missing", 0xFFFFFFFFu), 0xFFFFFFFFu);
    EXPECT_EQ(vdb->ReadInt64("Missing", LLONG_MIN), LLONG_MIN);
    EXPECT_EQ(vdb->ReadPoint("Missing", INT_MIN, INT_MAX), CPoint(INT_MIN, INT_MAX));
    // The digit count applies to the default as well: 1.23456789 with 2 digits comes back as 1.23.
    EXPECT_EQ(vdb->ReadDouble("Missing", 1.23456789, 2), 1.23);
}

TEST_F(VdbTest, ActiveDatabaseComesBackAfterDestruction) {
    CQZVdb* outer = g_pActiveVdb;
    {
        CQZVdb inner;
        // Constructing a database makes it the active one, and its destruction at the end of the
        // block brings back the one before. A local CQZVdb therefore changes global state for as
        // long as it lives.
        EXPECT_EQ(g_pActiveVdb, &inner);
    }
    EXPECT_EQ(g_pActiveVdb, outer);
}

// --- archive form of the whole database ------------------------------------------------

class VdbArchiveTest : public VdbTest {
protected:
    void SetUp() override {
        // The base must run first, as it sets up the database. Undo is held off so that building
        // the databases leaves no records.
        VdbTest::SetUp();
        RegisterCurveKinds();
        g_nUndoSuspend = 1;
    }
    // The database owns the line; the returned pointer is for changing fields or comparing after a
    // round trip.
    CEntityLine* AddLine(int x1, int y1, int x2, int y2) {
        return static_cast<CEntityLine*>(
            vdb->GetEntityAt(vdb->AddEntity(new CEntityLine(x1, y1, x2, y2, 0, 0, FALSE), nullptr)));
    }
    // Adds the polyline without giving it a segment, the state that the last test needs.
    CEntityPolyline* AddEmptyPolyline() {
        auto* p = new CEntityPolyline(1, -1, 0, 0, 0, 0, 0);
        vdb->AddEntity(p, nullptr);
        return p;
    }
    static std::vector<BYTE> Save(CQZVdb* db) {
        CMemFile f;
        {
            CArchive ar(&f, CArchive::store);
            // WriteObject also stores the class, which ReadObject in Load needs. The archive
            // closes with its block, so that its buffer is written out before the length is taken.
            ar.WriteObject(db);
        }
        std::vector<BYTE> out(static_cast<size_t>(f.GetLength()));
        f.SeekToBegin();
        f.Read(out.data(), static_cast<UINT>(out.size()));
        return out;
    }
    // The database read back by class, or null when the archive raised its exception.
    static std::unique_ptr<CQZVdb> Load(std::vector<BYTE> bytes) {
        // The file works directly on the vector's memory, which is why bytes is passed by value
        // and has to outlive the archive.
        CMemFile f(bytes.data(), static_cast<UINT>(bytes.size()), 0);
        try {
            CArchive ar(&f, CArchive::load);
            return std::unique_ptr<CQZVdb>(static_cast<CQZVdb*>(ar.ReadObject(RUNTIME_CLASS(CQZVdb))));
        } catch (CException* e) {
            // Framework exceptions are thrown as pointers, so the catcher has to release them.
            e->Delete();
            return nullptr;
        }
    }
};

TEST_F(VdbArchiveTest, RoundTripKeepsEntitiesLayersPagesAndAttributes) {
    CEntityLine* a = AddLine(10, 20, 30, 40);
    AddLine(-5, -6, 70, 80)->m_nPage = 2;
    const int walls = vdb->FindOrAddLayer("Walls", RGB(1, 2, 3), 1);
    // The entity stores a layer number, not a name; the check after loading follows that number to
    // "Walls" in the new database.
    a->m_nLayer = static_cast<WORD>(walls);
    vdb->GetPageScale(1) = 2.5;
    CLinetype lt;
    lt.m_strName = "Dash";
    lt.m_aDashes.Add(30);
    lt.m_aDashes.Add(10);
    vdb->SetLinetype(0, lt);
    CUser u;
    u.m_nId = 9;
    u.m_strName = "Ann";
    u.m_nFlags = 1;
    vdb->m_users.SetAt(9, u);
    vdb->m_nCurLayer = static_cast<short>(walls);
    vdb->m_crCurColor = RGB(7, 8, 9);
    vdb->m_nCurPage = 1;
    vdb->m_nStatus = 5;
    vdb->m_strLayerPrefix = "P_";

    std::unique_ptr<CQZVdb> back = Load(Save(vdb));
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->GetEntityList()->GetCount(), 2);
    POSITION pos;
    auto* la = dynamic_cast<CEntityLine*>(back->GetFirstEntity(pos));
    ASSERT_NE(la, nullptr);
    EXPECT_EQ(la->m_ptStart, CPoint(10, 20));
    EXPECT_EQ(la->m_ptEnd, CPoint(30, 40));
    EXPECT_TRUE(la->GetId() == a->GetId());
    // The entity must point to the database it was loaded into, not to the one it was saved from.
    EXPECT_EQ(la->GetVdb(), back.get());
    EXPECT_EQ(back->GetLayer(la->m_nLayer)->GetName(), "Walls");
    EXPECT_EQ(back->GetNextEntity(pos)->GetPage(), 2);
    EXPECT_DOUBLE_EQ(back->GetPageScale(1), 2.5);
    ASSERT_EQ(back->m_aLinetypes.GetSize(), vdb->m_aLinetypes.GetSize());
    EXPECT_EQ(back->GetLinetypeSegmentCount(0), 2);
    CUser got;
    ASSERT_TRUE(back->m_users.Lookup(9, got));
    EXPECT_EQ(got.m_strName, "Ann");
    EXPECT_EQ(back->m_nCurLayer, walls);
    EXPECT_EQ(back->m_crCurColor, RGB(7, 8, 9));
    EXPECT_EQ(back->m_nCurPage, 1);
    EXPECT_EQ(back->m_nStatus, 5);
    EXPECT_EQ(back->m_strLayerPrefix, "P_");
    EXPECT_EQ(back->m_rcExtent, vdb->m_rcExtent);
}

TEST_F(VdbArchiveTest, DamagedArchivesRaiseTheirExceptionAndLeaveTheDatabase) {
    AddLine(10, 20, 30, 40);
    AddLine(50, 60, 70, 80);
    const std::vector<BYTE> good = Save(vdb);
    // The cuts fall one byte before the end, in the middle and after 20 bytes, so the data runs
    // out at different stages of the load.
    for (size_t cut : {good.size() - 1, good.size() / 2, size_t{20}}) {
        std::vector<BYTE> part(good.begin(), good.begin() + static_cast<long>(cut));
        EXPECT_EQ(Load(part), nullptr) << cut;
    }
    // A failed load into a database keeps what it holds.
    CMemFile f;
    {
        CArchive ar(&f, CArchive::store);
        // Called directly, without the class data of WriteObject, so that the bytes can be read
        // into a database that already exists.
        vdb->Serialize(ar);
    }
    // Dropping just the last 4 bytes makes the load fail late, when nearly all the data has been
    // read. That is when a load that filled the target as it went would leave the most behind.
    std::vector<BYTE> bytes(static_cast<size_t>(f.GetLength()) - 4);
    f.SeekToBegin();
    f.Read(bytes.data(), static_cast<UINT>(bytes.size()));
    CQZVdb target;
    const int mine = target.FindOrAddLayer("Mine", 0, 1);
    CMemFile in(bytes.data(), static_cast<UINT>(bytes.size()), 0);
    CArchive ar(&in, CArchive::load);
    EXPECT_TRUE(ThrowsFramework<CArchiveException>([&] { target.Serialize(ar); }));
    EXPECT_EQ(target.FindLayer("Mine"), mine);
    // Neither of the two saved lines may appear in the target.
    EXPECT_EQ(target.GetEntityList()->GetCount(), 0);
    EXPECT_EQ(target.GetLayer(0)->GetName(), vdb->GetLayer(0)->GetName());
}

TEST_F(VdbArchiveTest, PolylineWithoutSegmentsIsDroppedOnLoadAndHarmsNoQuery) {
    AddLine(10, 20, 30, 40);
    AddEmptyPolyline();
    AddLine(50, 60, 70, 80);
    // Nothing that walks the database stumbles over it.
    std::unique_ptr<CEntitySet> hit(vdb->HitTest(0, 0, -5, nullptr, 0));
    std::unique_ptr<CEntitySet> in(vdb->SelectInRect(CRect(-100, -100, 100, 100), 0));
    // Marks the stored extent as out of date, so that GetExtent has to walk the entities again.
    vdb->m_bExtentDirty = 1;
    vdb->GetExtent(0);
    CArray<CPoint, CPoint> square;
    for (CPoint p : {CPoint(0, 0), CPoint(5, 0), CPoint(5, 5)}) square.Add(p);
    // No polyline with segments exists, so none can enclose the three points and the search must
    // end with null.
    EXPECT_EQ(vdb->FindEnclosingPolyline(square), nullptr);
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(&dc, 50, 50);
    dc.SelectObject(&bitmap);
    CTGraph g;
    g.SetDC(&dc);
    // Maps the 200 by 200 world onto 50 by 50 pixels, 4 units per pixel, so both lines and the
    // origin lie inside the bitmap.
    g.FitWorldRect(0, 0, 50, 50, -100, -100, 100, 100, 1.0);
    vdb->Draw(&g, CRect(-1000, -1000, 1000, 1000), 1.0);
    CVecExport x;
    POSITION pos;
    for (CEntity* e = vdb->GetFirstEntity(pos); e; e = pos ? vdb->GetNextEntity(pos) : nullptr) e->ExportTo(&x);

    std::unique_ptr<CQZVdb> back = Load(Save(vdb));
    ASSERT_NE(back, nullptr);
    // Three entities were saved and two come back; the lines on either side of the dropped
    // polyline are kept.
    ASSERT_EQ(back->GetEntityList()->GetCount(), 2);
    for (CEntity* e = back->GetFirstEntity(pos); e; e = pos ? back->GetNextEntity(pos) : nullptr)
        EXPECT_EQ(dynamic_cast<CEntityPolyline*>(e), nullptr);
}

}  // namespace
