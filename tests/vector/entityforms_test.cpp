// The base file forms of an entity: archive (by schema version), JSON and
// property form, and the colour helpers.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "vector/enttext.h"
#include "common/inidata.h"
#include "common/jvalue.h"
#include "common/txml.h"
#include "tests/vector/vectortest.h"

namespace {

// Calls Serialize directly, so no class record precedes the data and byte offsets in the result
// count from the attribute count. WriteObject, used further down, adds that record.
std::vector<BYTE> Store(CObject* o) {
    CMemFile f;
    {
        // The inner scope ends the archive, which flushes its buffer into f. Taking the length
        // while the archive is still open could miss the last bytes.
        CArchive ar(&f, CArchive::store);
        o->Serialize(ar);
    }
    std::vector<BYTE> out(static_cast<size_t>(f.GetLength()));
    f.SeekToBegin();
    f.Read(out.data(), static_cast<UINT>(out.size()));
    return out;
}

// Reads the bytes into the entity; returns the bytes left unread.
ULONGLONG Load(CObject* o, std::vector<BYTE> bytes, int schema) {
    // The schema version is a global that Serialize consults, so it is put back on the normal and
    // on the throwing path. Otherwise one failed load would make later tests read under the wrong
    // schema.
    const int saved = g_nSchemaVersion;
    g_nSchemaVersion = schema;
    // The file works on the vector's own memory with a grow size of 0 and does not free it. The
    // vector is a by-value parameter, so it outlives both the file and the archive.
    CMemFile f(bytes.data(), static_cast<UINT>(bytes.size()), 0);
    CArchive ar(&f, CArchive::load);
    try {
        o->Serialize(ar);
    } catch (...) {
        g_nSchemaVersion = saved;
        throw;
    }
    g_nSchemaVersion = saved;
    // Zero means the form was consumed to its last byte. A larger number shows how much the chosen
    // schema did not read.
    return ar.GetRemaining();
}

class FormsTest : public VectorFixture {
protected:
    // The caller owns the line. Fill mode 2 and a cleared frame differ from the -3 and TRUE that a
    // fresh entity is expected to hold, so a load that skips these fields shows up.
    CTestLine* Sample() {
        auto* l = new CTestLine(1, 2, 3, 4);
        l->m_nLayer = 3;
        l->m_crColor = 0x112233;
        l->m_nFillMode = 2;
        l->m_crFill = 0x445566;
        l->m_nLineWidth = 5;
        l->m_nPage = 1;
        l->m_nUser = 7;
        l->m_nLinetype = 2;
        l->m_bTransparent = TRUE;
        l->m_bFrame = FALSE;
        return l;
    }
};

TEST_F(FormsTest, ArchiveByVersion) {
    std::unique_ptr<CTestLine> src(Sample());
    std::vector<BYTE> base = Store(static_cast<CEntity*>(src.get()));
    // 4 (count) + 16 (id) + 4 + 2 + 6 * 4 + 4 (line type) + 16 (the two points).
    ASSERT_EQ(base.size(), 4u + 16 + 4 + 2 + 24 + 4 + 16);
    // Offset 20 is the first status byte, after the 4-byte count and the 16-byte id. The mask 6
    // picks bits 1 and 2, and the result 2 means that bit 1 is set and bit 2 is clear.
    EXPECT_EQ(base[20] & 6, 2);  // status: transparent mirrored, frame clear

    // Schema 65 reads everything back.
    CTestLine a;
    EXPECT_EQ(Load(&a, base, 65), 0u);
    EXPECT_EQ(a.GetId(), src->GetId());
    EXPECT_EQ(a.m_nLinetype, 2);
    EXPECT_EQ(a.m_crColor, 0x112233u);
    EXPECT_TRUE(a.m_bTransparent);
    EXPECT_FALSE(a.m_bFrame);
    EXPECT_EQ(a.b, CPoint(3, 4));

    // Schema 64 has no line-type field: the 4 bytes are the first point's x.
    std::vector<BYTE> old64(base);
    // The line type starts at 4 + 16 + 4 + 2 + 24 = 50 and fills bytes 50 to 53. Cutting it leaves
    // 66 bytes, with the first point directly behind the six 4-byte fields.
    old64.erase(old64.begin() + 50, old64.begin() + 54);
    CTestLine b;
    // The value 9 is planted so that the 0 expected below proves that loading resets the line
    // type, not that it was left alone.
    b.m_nLinetype = 9;
    EXPECT_EQ(Load(&b, old64, 64), 0u);
    EXPECT_EQ(b.m_nLinetype, 0);
    EXPECT_EQ(b.a, CPoint(1, 2));

    // Schema 39 reads no base bytes at all.
    CEntity c;
    // The id is noted before loading because schema 39 must leave the entity exactly as
    // constructed, with its own id, fill mode -3 and the frame on.
    const GUID id = c.GetId();
    EXPECT_EQ(Load(&c, base, 39), base.size());
    EXPECT_EQ(c.GetId(), id);
    EXPECT_EQ(c.m_nFillMode, -3);
    EXPECT_TRUE(c.m_bFrame);
}

TEST_F(FormsTest, ZeroIdentifierKeepsTheFreshOneAndTheClipboardWritesZeros) {
    std::unique_ptr<CTestLine> src(Sample());
    // The flag changes what Serialize writes, so it is raised for the store alone and lowered
    // before anything is loaded.
    vdb->m_bClipboard = 1;
    std::vector<BYTE> bytes = Store(static_cast<CEntity*>(src.get()));
    vdb->m_bClipboard = 0;
    // Bytes 4 to 19 are the id, right behind the 4-byte attribute count.
    EXPECT_TRUE(std::all_of(bytes.begin() + 4, bytes.begin() + 20, [](BYTE b) { return b == 0; }));
    CTestLine a, b;
    const GUID fresh = a.GetId();
    Load(&a, bytes, 65);
    Load(&b, bytes, 65);
    // A stored id of zeros does not replace the one the entity got when it was constructed. This
    // is why two loads of the same bytes end up with two different ids.
    EXPECT_EQ(a.GetId(), fresh);
    EXPECT_NE(a.GetId(), b.GetId());
    EXPECT_NE(a.GetId(), src->GetId());
}

TEST_F(FormsTest, AttributesTravelInTheArchive) {
    std::unique_ptr<CTestLine> src(Sample());
    // Locked is TRUE and visible is FALSE, so swapping the two flags in the archive would fail the
    // checks at the end.
    src->AddAttribute(new CEntityText(0, 0, "label", "DejaVu Sans", 8, 400, FALSE, 0, 0), TRUE, FALSE);
    CMemFile f;
    {
        CArchive ar(&f, CArchive::store);
        // WriteObject records the class along with the data. ReadObject needs that to build the
        // right type by itself, which the dynamic_cast then confirms.
        ar.WriteObject(src.get());
    }
    f.SeekToBegin();
    CArchive ar(&f, CArchive::load);
    std::unique_ptr<CObject> o(ar.ReadObject(nullptr));
    auto* l = dynamic_cast<CTestLine*>(o.get());
    ASSERT_NE(l, nullptr);
    ASSERT_EQ(l->GetAttributeCount(), 1);
    EXPECT_EQ(l->GetAttributeEntry(0).pText->GetText(), "label");
    EXPECT_EQ(l->GetAttributeEntry(0).bLocked, 1);
    EXPECT_EQ(l->GetAttributeEntry(0).bVisible, 0);
}

TEST_F(FormsTest, TruncatedOrHostileArchivesThrowAndLeakNothing) {
    std::unique_ptr<CTestLine> src(Sample());
    std::vector<BYTE> bytes = Store(static_cast<CEntity*>(src.get()));
    // The full form has 70 bytes, so the prefixes run 0, 3, 6 and so on up to 69. None of them is
    // complete, and each must throw.
    for (size_t n = 0; n < bytes.size(); n += 3) {
        CTestLine t;
        std::vector<BYTE> part(bytes.begin(), bytes.begin() + static_cast<long>(n));
        EXPECT_TRUE(ThrowsFramework<CArchiveException>([&] { Load(&t, part, 65); })) << n;
    }
    // A huge attribute count is refused before anything is allocated.
    std::vector<BYTE> huge(bytes);
    // The count is stored low byte first, so FF FF FF 7F is 0x7FFFFFFF, the largest positive int,
    // while only 66 bytes follow it.
    huge[0] = huge[1] = huge[2] = 0xFF;
    huge[3] = 0x7F;
    CTestLine t;
    try {
        Load(&t, huge, 65);
        ADD_FAILURE();
    } catch (CArchiveException* e) {
        // Framework exceptions are thrown as pointers, and whoever catches one must release it
        // with Delete.
        e->Delete();
    }
}

// A row sets at most one member, so the other expected values show what reading does when a member
// is absent.
struct JsonCase {
    const char* name;
    const char* key;  // member set before reading, or null
    const char* text;
    COLORREF color;     // expected colour
    BOOL frame, trans;  // expected flags
};

TEST_F(FormsTest, JsonReadingTable) {
    // A short colour doubles each digit, so #0a3 becomes 00, AA, 33. RGB keeps red in the low
    // byte, so #102030 is the COLORREF 0x302010.
    const JsonCase cases[] = {
        {"short colour", "color", "#0a3", RGB(0x00, 0xAA, 0x33), TRUE, TRUE},
        {"long colour", "color", "#102030", RGB(0x10, 0x20, 0x30), TRUE, TRUE},
        {"no colour keeps it", nullptr, nullptr, 0x123456, TRUE, TRUE},
        {"not a colour keeps it", "color", "red", 0x123456, TRUE, TRUE},
        {"frame false", "frame", "false", 0x123456, FALSE, TRUE},
        {"trans true text", "trans", "true", 0x123456, TRUE, TRUE},
    };
    for (const JsonCase& c : cases) {
        CEntity e;
        // The starting values tell two rules apart. An absent or unreadable colour keeps 0x123456,
        // while absent flags do not keep their FALSE but come back as TRUE.
        e.m_crColor = 0x123456;
        e.m_bFrame = FALSE;
        e.m_bTransparent = FALSE;
        CJObject o;
        if (c.key) {
            // The frame row passes a real JSON boolean instead of a string, so its text column is
            // only there for the reader.
            if (std::strcmp(c.key, "frame") == 0)
                o.Set(CString("frame"), new CJBool(false));
            else
                o.SetString(c.key, c.text);
        }
        ASSERT_TRUE(e.ReadJson(&o));
        EXPECT_EQ(e.m_crColor, c.color) << c.name;
        EXPECT_EQ(e.m_bFrame, c.frame) << c.name;
        EXPECT_EQ(e.m_bTransparent, c.trans) << c.name;
        // The frame is held twice, as m_bFrame and as a bit in m_nFlags, and reading must keep the
        // two in step.
        EXPECT_EQ((e.m_nFlags & ENT_FRAME) != 0, c.frame != FALSE) << c.name;
    }
}

TEST_F(FormsTest, JsonColourByLayerAndRoundTrip) {
    std::unique_ptr<CTestLine> src(Sample());
    // The marker -1 does not survive JSON. It is written as #FFFFFF and read back as the plain
    // colour 0xFFFFFF.
    src->m_crColor = static_cast<COLORREF>(-1);
    CJObject o;
    src->WriteJson(&o, FALSE);
    EXPECT_EQ(o.GetText("color"), "#FFFFFF");
    // The fill colour 0x445566 has red in its low byte, so the text puts 66 first and gives
    // #665544.
    EXPECT_EQ(o.GetText("fillcolor"), "#665544");
    CEntity back;
    back.ReadJson(&o);
    EXPECT_EQ(back.m_crColor, 0xFFFFFFu);
    EXPECT_EQ(back.m_nLayer, 3);
    EXPECT_EQ(back.m_nLinetype, 2);
    EXPECT_NE(back.GetId(), src->GetId());  // "id" is not read
    CJObject attr;
    // With TRUE the attribute form is written, which has no layer member.
    src->WriteJson(&attr, TRUE);
    EXPECT_EQ(attr.Get(CString("layer")), nullptr);
}

TEST_F(FormsTest, PropertyDefaultsTable) {
    // Everything is written, one key is dropped, and its default comes back.
    struct Expect {
        const char* omit;
        COLORREF color, fill;
        int filled;
    };
    // The first three rows give the value expected for a dropped key: colour -1, fill colour
    // 0xFF0000 and fill mode -3. The last row drops nothing and checks the whole trip.
    const Expect cases[] = {
        {"Color", 0xFFFFFFFFu, 0x445566, 2},
        {"Fillcolor", 0x112233, 0xFF0000, 2},
        {"Filled", 0x112233, 0x445566, -3},
        {nullptr, 0x112233, 0x445566, 2},
    };
    for (const Expect& c : cases) {
        std::unique_ptr<CTestLine> src(Sample());
        auto* ini = new CIniData("", TRUE, TRUE, CIniData::strictBuild);
        // WriteProps takes its target from the vdb, so the pointer is set just for the call and
        // cleared before the object is deleted.
        vdb->m_pIni = ini;
        src->WriteProps("E1", FALSE);
        // Emptying the value first leaves a line such as "Color=" whose text is known, so it can
        // be found and cut whatever was written there before.
        if (c.omit) ini->SetValue("E1", c.omit, "");
        vdb->m_pIni = nullptr;
        // Flush must come before GetFile is read, so that the text holds the values set above. The
        // bytes are copied out before ini is deleted.
        ini->Flush();
        CFile* f = ini->GetFile();
        std::string text(static_cast<size_t>(f->GetLength()), '\0');
        f->Read(text.data(), static_cast<UINT>(text.size()));
        delete ini;
        if (c.omit) {  // take the key out of the text
            const std::string key = std::string(c.omit) + "=\r\n";
            // The search respects case, so "Color=" cannot match inside "Fillcolor=".
            size_t at = text.find(key);
            ASSERT_NE(at, std::string::npos);
            text.erase(at, key.size());
        }
        vdb->m_pIni = new CIniData(text.c_str(), FALSE, TRUE, CIniData::strictBuild);
        CEntity e;
        e.SetVdb(vdb);
        e.ReadProps("E1");
        delete vdb->m_pIni;
        vdb->m_pIni = nullptr;
        const char* n = c.omit ? c.omit : "all";
        EXPECT_EQ(e.m_crColor, c.color) << n;
        EXPECT_EQ(e.m_crFill, c.fill) << n;
        EXPECT_EQ(e.m_nFillMode, c.filled) << n;
        // The property form restores the id, unlike the JSON form, which leaves the new entity
        // with its own.
        EXPECT_EQ(e.GetId(), src->GetId()) << n;
        EXPECT_TRUE(e.m_bTransparent) << n;
    }
}

TEST_F(FormsTest, PropertyFormInXmlKeepsTheElementOrder) {
    std::unique_ptr<CTestLine> src(Sample());
    src->AddAttribute(new CEntityText(0, 0, "A\r\nB", "DejaVu Sans", 8, 700, FALSE, 0, 0), FALSE, TRUE);
    CTXml xml;
    xml.AddElem("Entity");
    // The properties are added inside the current element, so Entity is entered before writing and
    // left afterwards. Reading below follows the same steps.
    xml.IntoElem();
    vdb->m_pXml = &xml;
    src->WriteProps("E", FALSE);
    vdb->m_pXml = nullptr;
    xml.OutOfElem();
    const CString doc = xml.GetDoc();
    const char* order[] = {"<Attributes", "<Attribute>", "<Prop100>", "<Entid>", "<Status>", "<Layer>", "<Color>",
                           "<Filled>", "<Fillcolor>", "<Linewidth>", "<Docside>", "<Linetype>"};
    int at = 0;
    for (const char* tag : order) {
        // Each search starts at the previous match, so a tag that comes too early in the document
        // is not found. The closing bracket in "<Attribute>" keeps it from matching "<Attributes".
        int i = doc.Find(tag, at);
        ASSERT_GE(i, 0) << tag;
        at = i;
    }
    CTXml in(doc);
    in.FindElem("Entity");
    in.IntoElem();
    vdb->m_pXml = &in;
    CEntity e;
    e.SetVdb(vdb);
    e.ReadProps("E");
    vdb->m_pXml = nullptr;
    ASSERT_EQ(e.GetAttributeCount(), 1);
    EXPECT_EQ(e.GetAttributeEntry(0).pText->GetText(), "A\r\nB");
    EXPECT_EQ(e.GetAttributeEntry(0).pText->m_nWeight, 700);
    EXPECT_EQ(e.m_nLinetype, 2);
}

// A negative percentage keeps that share of each channel: 255 * 0.70 = 178.5 rounds to 179, or
// 0xB3, and 255 * 0.85 = 216.75 gives 217, or 0xD9. A positive one brightens, so 50 lifts 0 to
// 0x80 and leaves 0xFF at the top. Zero gives black, not the unchanged colour.
TEST(ShadeColor, Values) {
    EXPECT_EQ(ShadeColor(0x0000FF, -70), 0x0000B3u);
    EXPECT_EQ(ShadeColor(0x0000FF, -85), 0x0000D9u);
    EXPECT_EQ(ShadeColor(0x000000, 50), 0x808080u);
    EXPECT_EQ(ShadeColor(0xFFFFFF, 50), 0xFFFFFFu);
    EXPECT_EQ(ShadeColor(0x808080, 0), 0x000000u);
}

// Mode -4 turns a fill mode of -2 into -1 but leaves 3 as it is. An entity at -3 stays at -3
// whatever mode is asked for here, yet it still takes the new fill colour.
TEST_F(FormsTest, SetFillRules) {
    CEntity e;
    e.m_nFillMode = -2;
    e.SetFill(5, -4);
    EXPECT_EQ(e.m_nFillMode, -1);
    e.m_nFillMode = 3;
    e.SetFill(5, -4);
    EXPECT_EQ(e.m_nFillMode, 3);
    e.m_nFillMode = -3;
    e.SetFill(7, -1);
    EXPECT_EQ(e.m_nFillMode, -3);
    EXPECT_EQ(e.m_crFill, 7u);
}

TEST_F(FormsTest, CloneKeepsIdentityButNotSelection) {
    std::unique_ptr<CTestLine> src(Sample());
    src->m_bSelected = TRUE;
    std::unique_ptr<CEntity> c(src->Clone());
    EXPECT_EQ(c->GetId(), src->GetId());
    EXPECT_EQ(c->GetLinetype(), 2);
    EXPECT_FALSE(c->m_bSelected);
    // The global is raised for one Clone call and lowered before the checks. The first clone was
    // made without it and so stays unselected.
    g_bCloneSelection = 1;
    std::unique_ptr<CEntity> d(src->Clone());
    g_bCloneSelection = 0;
    EXPECT_TRUE(d->m_bSelected);
    EXPECT_EQ(c->GetTypeCode(), CTestLine::kCode);
}

}  // namespace
