/*
 * Checks what CArchive writes and reads, mostly byte for byte, along with the runtime class data
 * that object records depend on. Store runs a writer over an in-memory file and returns the bytes,
 * Hex turns a readable listing into the bytes expected, and Loader reads bytes back, so one test
 * can cover both directions. The small CObject classes supply graphs with shared, back-pointing,
 * versioned and nested objects. Classes and objects draw their indexes from one sequence in the
 * order they appear. The counter g_live is shared between tests, so a test that loads labels or
 * groups must also delete them.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "afx.h"
#include "tests/platform/mfc/mfc_test_util.h"

namespace {
using Bytes = std::vector<BYTE>;

// Collects digits in pairs: hi holds the first digit of a byte, or -1 between bytes. Characters
// that are not hex digits are skipped, so listings can be spaced by field, and a pair may even be
// split by a space. A last digit without a partner is dropped: "0A 1" gives the single byte 0x0A.
Bytes Hex(const char* s) {
    Bytes out;
    int hi = -1;
    for (; *s; ++s) {
        int v;
        if (*s >= '0' && *s <= '9') v = *s - '0';
        else if (*s >= 'A' && *s <= 'F') v = *s - 'A' + 10;
        else if (*s >= 'a' && *s <= 'f') v = *s - 'a' + 10;
        else continue;
        if (hi < 0) hi = v;
        else { out.push_back(BYTE(hi * 16 + v)); hi = -1; }
    }
    return out;
}

// Returns a copy, so the bytes outlive the file they came from.
Bytes Contents(const CMemFile& f) { return Bytes(f.GetBuffer(), f.GetBuffer() + f.GetLength()); }

// An exception from the writer passes out through Store, which the CNotSupportedException checks
// below rely on.
template <class F>
Bytes Store(F&& write) {
    CMemFile f;
    {
        // The inner block ends the archive's life before the file's, and Close pushes out what is
        // still buffered before Contents looks at the file.
        CArchive ar(&f, CArchive::store);
        write(ar);
        ar.Close();
    }
    return Contents(f);
}

// A loading archive over a copy of the bytes.
struct Loader {
    // The order of the members matters: file points into the storage of data and ar points at
    // file, so they have to be built in this order and destroyed in reverse. An empty input passes
    // a null pointer with size 0.
    explicit Loader(const Bytes& b) : data(b), file(data.empty() ? nullptr : data.data(), UINT(data.size())), ar(&file, CArchive::load) {}
    Bytes data;
    CMemFile file;
    CArchive ar;
};

// Only CTestGroup and CTestLabel change this count; the other test classes do not show up in it.
int g_live = 0;  // instances of the test classes alive

class CTestLabel;

// A container that owns its members, while the labels inside may point back at it. This gives the
// archive both a cycle and shared references to resolve.
class CTestGroup : public CObject {
    DECLARE_SERIAL(CTestGroup)
public:
    CTestGroup() { ++g_live; }
    ~CTestGroup() override {
        // The set reduces repeated pointers to one, so a member listed twice, as in the fixture,
        // is deleted once. Null members are harmless to delete.
        std::set<CObject*> owned(m_members.begin(), m_members.end());
        for (CObject* m : owned) delete m;
        --g_live;
    }
    void Serialize(CArchive& ar) override {
        if (ar.IsStoring()) {
            ar << m_name;
            // The loading branch has to read name, count and members in this same order, since the
            // stream holds no field names.
            ar.WriteCount(m_members.size());
            for (CObject* m : m_members) ar << m;
        } else {
            ar >> m_name;
            DWORD_PTR n = ar.ReadCount();
            // Two bytes is the size of the smallest object record, such as the 0000 of a null
            // pointer or a short back reference.
            ar.CheckRemaining(n, 2);
            for (DWORD_PTR i = 0; i < n; ++i) {
                CObject* m;
                ar >> m;
                // Stored at once, so when a later member fails to load, the destructor can still
                // free the members read before it.
                m_members.push_back(m);
            }
        }
    }
    CString m_name;
    std::vector<CObject*> m_members;  // owned; a member may appear more than once
};
// Schema 2 appears as 0200 in the class records below. Without the versionable flag, a record with
// another schema is refused as badSchema.
IMPLEMENT_SERIAL(CTestGroup, CObject, 2)

class CTestLabel : public CObject {
    DECLARE_SERIAL(CTestLabel)
public:
    CTestLabel() { ++g_live; }
    ~CTestLabel() override { --g_live; }
    void Serialize(CArchive& ar) override {
        if (ar.IsStoring()) {
            // The owner goes out as an object pointer, so an owner already in the archive costs
            // only a back reference.
            ar << m_text << m_x << m_owner;
        } else {
            CObject* owner;
            // In the fixture this resolves to a group whose own Serialize is still running, so the
            // pointer is valid but the group is not yet complete.
            ar >> m_text >> m_x >> owner;
            m_owner = owner;
        }
    }
    CString m_text;
    int m_x = 0;
    // Not owned: the group deletes its labels, so deleting the owner from here would free the
    // group twice.
    CObject* m_owner = nullptr;
};
IMPLEMENT_SERIAL(CTestLabel, CObject, 1)

// A class whose stored form changed: it reads schema 1 and 2.
class CTestVersioned : public CObject {
    DECLARE_SERIAL(CTestVersioned)
public:
    void Serialize(CArchive& ar) override {
        if (ar.IsStoring()) {
            ar << m_a << m_b;
        } else {
            // Kept in a member so that the test can see which schema the archive handed over.
            m_schema = ar.GetObjectSchema();
            ar >> m_a;
            // Schema 1 records end after m_a. Reading m_b there would eat into the next record;
            // skipping it leaves m_b at 0.
            if (m_schema >= 2) ar >> m_b;
        }
    }
    UINT m_schema = 0;
    int m_a = 0, m_b = 0;
};
// The flag lets records with an older schema reach Serialize instead of failing on the mismatch.
IMPLEMENT_SERIAL(CTestVersioned, CObject, VERSIONABLE_SCHEMA | 2)

class CTestDynamicOnly : public CObject {
    // Can be created by name but has no schema, so the archive has to refuse it both when storing
    // and when loading.
    DECLARE_DYNCREATE(CTestDynamicOnly)
};
IMPLEMENT_DYNCREATE(CTestDynamicOnly, CObject)

class CTestNest : public CObject {
    // Holds a single child of any CObject class, so a chain of these makes nesting as deep as a
    // test wants.
    DECLARE_SERIAL(CTestNest)
public:
    // Deleting the head runs down the chain, since a child of the same class deletes its own child
    // in turn.
    ~CTestNest() override { delete m_child; }
    void Serialize(CArchive& ar) override {
        if (ar.IsStoring()) ar << m_child;
        else ar >> m_child;
    }
    CObject* m_child = nullptr;
};
IMPLEMENT_SERIAL(CTestNest, CObject, 1)

// The hand-made fixture tests/data/mfc/archive_graph.bin, byte for byte (the
// file was written from this listing): a group "Sheet" holding three members:
// a label with a wide string that points back at the group, a label with a
// windows-1252 string and no owner, and the first label again.
const char* const kGraphListing =
    "FFFF 0200 0A00 43546573744772 6F7570"      // new class CTestGroup, schema 2: class 1
                                                // -> the group is object 2
    "05 5368656574"                             // name "Sheet"
    "0300"                                      // 3 members
    "FFFF 0100 0A00 43546573744C61 62656C"      // new class CTestLabel, schema 1: class 3
                                                // -> first label is object 4
    "FF FEFF 06 A903 2D00 4D00 6100 7200 6B00"  // wide text U+03A9 "-Mark"
    "78563412"                                  // x = 0x12345678
    "0200"                                      // owner: back reference to object 2
    "0380"                                      // class 3 again -> second label is object 5
    "04 436166E9"                               // "Caf\xE9" in windows-1252
    "FFFFFFFF"                                  // x = -1
    "0000"                                      // owner: null
    "0400";                                     // back reference to object 4
}  // namespace

// Classes are looked up by the string that also stands in an archive record, so a class that
// FromName cannot find could not be loaded either.
TEST(CRuntimeClass, NamesBasesAndCreation) {
    CRuntimeClass* c = CRuntimeClass::FromName("CTestLabel");
    ASSERT_EQ(c, RUNTIME_CLASS(CTestLabel));
    EXPECT_EQ(c->m_wSchema, 1u);
    EXPECT_EQ(c->m_nObjectSize, int(sizeof(CTestLabel)));
    EXPECT_EQ(c->m_pBaseClass, RUNTIME_CLASS(CObject));
    EXPECT_TRUE(c->IsDerivedFrom(RUNTIME_CLASS(CObject)));
    EXPECT_FALSE(c->IsDerivedFrom(RUNTIME_CLASS(CTestGroup)));
    CObject* o = c->CreateObject();
    ASSERT_NE(o, nullptr);
    EXPECT_TRUE(o->IsKindOf(RUNTIME_CLASS(CTestLabel)));
    EXPECT_TRUE(o->IsSerializable());
    // The object is a label, so the cast to the unrelated group class gives null instead of a
    // wrong pointer.
    EXPECT_EQ(DYNAMIC_DOWNCAST(CTestGroup, o), nullptr);
    EXPECT_NE(DYNAMIC_DOWNCAST(CTestLabel, o), nullptr);
    delete o;
    EXPECT_EQ(CRuntimeClass::FromName("NoSuchClass"), nullptr);
    EXPECT_EQ(CRuntimeClass::CreateObject("CException"), nullptr);  // dynamic only, not creatable
    CObject* d = CRuntimeClass::CreateObject("CTestDynamicOnly");
    ASSERT_NE(d, nullptr);
    EXPECT_FALSE(d->IsSerializable());
    delete d;
    EXPECT_TRUE(RUNTIME_CLASS(CFileException)->IsDerivedFrom(RUNTIME_CLASS(CException)));
}

// Pins the width and byte order of the basic types: WORD(0x0203) has to come out as 03 02, and
// LONG has to take four bytes whatever the platform's long is.
TEST(CArchive, PrimitivesAreLittleEndian) {
    Bytes b = Store([](CArchive& ar) {
        ar << BYTE(0x01) << 'A' << true << false << WORD(0x0203) << short(-2) << DWORD(0x04050607) << int(-3)
           << LONG(0x11223344) << LONGLONG(0x0102030405060708LL) << ULONGLONG(0xFFFFFFFFFFFFFFFEULL) << 1.5f << -2.0;
        // BOOL is stored as a four-byte integer, 01000000, whereas the C++ bool values above take
        // one byte.
        BOOL flag = TRUE;
        ar << flag;
        ar << CPoint(1, -1) << CRect(1, 2, 3, 4);
    });
    EXPECT_EQ(b, Hex("01 41 01 00 0302 FEFF 07060504 FDFFFFFF 44332211 0807060504030201 FEFFFFFFFFFFFFFF"
                     "0000C03F 00000000000000C0 01000000 01000000FFFFFFFF 01000000020000000300000004000000"));
    Loader l(b);
    BYTE by; char ch; bool t, f; WORD w; short sh; DWORD dw; int i; LONG lg; LONGLONG ll; ULONGLONG ull; float fl; double d; BOOL flag;
    CPoint pt; CRect rc;
    // Has to name the types in the order they were written; one wrong width would shift the values
    // after it.
    l.ar >> by >> ch >> t >> f >> w >> sh >> dw >> i >> lg >> ll >> ull >> fl >> d >> flag >> pt >> rc;
    EXPECT_EQ(by, 1); EXPECT_EQ(ch, 'A'); EXPECT_TRUE(t); EXPECT_FALSE(f);
    EXPECT_EQ(w, 0x0203); EXPECT_EQ(sh, -2); EXPECT_EQ(dw, 0x04050607u); EXPECT_EQ(i, -3); EXPECT_EQ(lg, 0x11223344);
    EXPECT_EQ(ll, 0x0102030405060708LL); EXPECT_EQ(ull, 0xFFFFFFFFFFFFFFFEULL); EXPECT_EQ(fl, 1.5f); EXPECT_EQ(d, -2.0);
    EXPECT_EQ(flag, TRUE); EXPECT_EQ(pt, CPoint(1, -1)); EXPECT_EQ(rc, CRect(1, 2, 3, 4));
    EXPECT_TRUE(l.ar.IsBufferEmpty());
    // The buffer is used up, so one more byte has to throw instead of leaving by with its old
    // value unnoticed.
    EXPECT_EQ(ThrownCause<CArchiveException>([&] { l.ar >> by; }), CArchiveException::endOfFile);
}

// A count takes a WORD up to 0xFFFE. The value 0xFFFF announces a DWORD, and a DWORD of 0xFFFFFFFF
// announces eight bytes. A count equal to a marker must therefore use the next form: 65535 is
// stored as FFFF FFFF0000, not as a bare FFFF.
TEST(CArchive, CountForms) {
    struct Case { ULONGLONG n; const char* hex; } cases[] = {
        {0, "0000"},
        {0xFFFE, "FEFF"},
        {0xFFFF, "FFFF FFFF0000"},
        {0x12345678, "FFFF 78563412"},
        {0xFFFFFFFEull, "FFFF FEFFFFFF"},
        {0xFFFFFFFFull, "FFFF FFFFFFFF FFFFFFFF00000000"},
        {0x123456789ull, "FFFF FFFFFFFF 8967452301000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        // The last case needs a 64-bit DWORD_PTR; a 32-bit one would cut 0x123456789 down to
        // 0x23456789.
        Bytes b = Store([&](CArchive& ar) { ar.WriteCount(DWORD_PTR(c.n)); });
        EXPECT_EQ(b, Hex(c.hex));
        Loader l(b);
        EXPECT_EQ(l.ar.ReadCount(), DWORD_PTR(c.n));
    }
}

// A length takes one byte up to 254, then FF and a WORD, then FF FFFF and a DWORD. The WORD form
// stops at 65533 because FF FEFF is the marker for wide text, so 65534 already needs the DWORD
// form: FF FFFF FEFF0000.
TEST(CArchive, StringLengthForms) {
    struct Case { size_t len; const char* prefix; } cases[] = {
        {0, "00"},
        {1, "01"},
        {254, "FE"},
        {255, "FF FF00"},
        {65533, "FF FDFF"},
        {65534, "FF FFFF FEFF0000"},
        {65535, "FF FFFF FFFF0000"},
        {70000, "FF FFFF 70110100"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.len);
        CString s(std::string(c.len, 'x'));
        Bytes b = Store([&](CArchive& ar) { ar << s; });
        Bytes prefix = Hex(c.prefix);
        // ASSERT, because the comparison below reads prefix.size() bytes from b and must not run
        // past a shorter result.
        ASSERT_EQ(b.size(), prefix.size() + c.len);
        EXPECT_TRUE(std::equal(prefix.begin(), prefix.end(), b.begin()));
        Loader l(b);
        CString back;
        l.ar >> back;
        EXPECT_EQ(back, s);
        // The same length in the wide form: the marker, the prefix, UTF-16LE.
        CString w = CString("\xE4\xB8\xAD") + CString(std::string(c.len ? c.len - 1 : 0, 'y'));
        // For length 0 the string w still holds its one leading character, so it would not match
        // the prefix for zero.
        if (c.len == 0) continue;
        Bytes bw = Store([&](CArchive& ar) { ar << w; });
        Bytes pw = Hex("FF FEFF");
        pw.insert(pw.end(), prefix.begin(), prefix.end());
        // The wide prefix counts 16-bit units, not bytes: length 254 gives FF FEFF FE followed by
        // 508 bytes.
        ASSERT_EQ(bw.size(), pw.size() + 2 * c.len);
        EXPECT_TRUE(std::equal(pw.begin(), pw.end(), bw.begin()));
        EXPECT_EQ(bw[pw.size()], 0x2D);  // U+4E2D
        EXPECT_EQ(bw[pw.size() + 1], 0x4E);
        Loader lw(bw);
        lw.ar >> back;
        EXPECT_EQ(back, w);
    }
}

TEST(CArchive, StringCodePages) {
    // Narrow strings are windows-1252: 0x80 is the euro sign; undefined bytes survive.
    Loader l(Hex("03 80E481  FF FEFF 02 4100 AC20  FF FEFF FF 0300 410042004300  FF FEFF 00"));
    CString a, b, c, d;
    l.ar >> a >> b >> c >> d;
    // In memory the text is UTF-8, so the bytes grow on loading: 80 becomes E2 82 AC, E4 becomes
    // C3 A4, and the undefined 81 becomes C2 81, which is U+0081.
    EXPECT_EQ(a, "\xE2\x82\xAC\xC3\xA4\xC2\x81");
    EXPECT_EQ(b, "A\xE2\x82\xAC");
    EXPECT_EQ(c, "ABC");  // a wide length in the WORD form
    EXPECT_EQ(d, "");
    // A string that windows-1252 holds is written narrow, others wide.
    EXPECT_EQ(Store([&](CArchive& ar) { ar << a << b; }), Hex("03 80E481 02 4180"));
    // U+1F600 lies outside the 16-bit range and is stored as the surrogate pair D83D DE00, so the
    // length is 2 for a single character.
    EXPECT_EQ(Store([&](CArchive& ar) { ar << CString("\xF0\x9F\x98\x80"); }), Hex("FF FEFF 02 3DD8 00DE"));
    // A plain literal is stored in the same form as a CString: a length byte, then the text.
    EXPECT_EQ(Store([&](CArchive& ar) { ar << "lit"; }), Hex("03 6C6974"));
}

// A length read from a file may be any number, so it has to be checked against the bytes left
// before memory is reserved for it. Cases cut short inside the prefix must end with the same
// cause.
TEST(CArchive, LengthsBeyondTheFileThrowBeforeAllocating) {
    const char* cases[] = {
        "05 4142",                                  // 5 bytes announced, 2 there
        "FF FFFF FFFFFFFF FFFFFFFFFFFFFF7F",        // 2^63 bytes
        "FF FEFF FF FFFF FEFFFFFF",                 // 4 G wide units
        "FF FEFF 02 41",                            // half a wide unit
        "FF FE",                                    // cut inside the prefix
        "",
    };
    for (const char* c : cases) {
        SCOPED_TRACE(c);
        Loader l(Hex(c));
        CString s;
        EXPECT_EQ(ThrownCause<CArchiveException>([&] { l.ar >> s; }), CArchiveException::endOfFile);
    }
    // The count runs through both markers to the eight-byte form and announces 0xFFFFFFFFF
    // elements, with four bytes of data behind it.
    Loader arr(Hex("FFFF FFFFFFFF FFFFFFFF0F000000 01000000"));
    CDWordArray d;
    EXPECT_EQ(ThrownCause<CArchiveException>([&] { d.Serialize(arr.ar); }), CArchiveException::endOfFile);
    // The failed load must not leave the array resized to the announced count.
    EXPECT_EQ(d.GetSize(), 0);
    // FEFF is still a plain WORD count, 65534 strings, but only one empty string follows.
    Loader list(Hex("FEFF 00"));
    CStringList sl;
    EXPECT_EQ(ThrownCause<CArchiveException>([&] { sl.Serialize(list.ar); }), CArchiveException::endOfFile);
}

TEST(CArchive, ObjectGraphFixtureReadsAndWritesBackTheSameBytes) {
    Bytes listing = Hex(kGraphListing);
    // The macro has to expand to a string literal, since it is joined to the path by standing next
    // to it.
    std::ifstream in(MORVALEN_TEST_DATA "/mfc/archive_graph.bin", std::ios::binary);
    Bytes file((std::istreambuf_iterator<char>(in)), {});
    // A file that cannot be opened leaves the vector empty; stopping here names that cause instead
    // of an archive error further down.
    ASSERT_EQ(file, listing);

    Loader l(file);
    CTestGroup* g = nullptr;
    l.ar >> g;
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->m_name, "Sheet");
    ASSERT_EQ(g->m_members.size(), 3u);
    auto* first = dynamic_cast<CTestLabel*>(g->m_members[0]);
    auto* second = dynamic_cast<CTestLabel*>(g->m_members[1]);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Comparing pointers, not contents: a loader that made a second, equal label would pass a
    // check of the fields but break sharing.
    EXPECT_EQ(g->m_members[2], first);  // the back reference is the same object
    EXPECT_EQ(first->m_text, "\xCE\xA9-Mark");
    EXPECT_EQ(first->m_x, 0x12345678);
    EXPECT_EQ(first->m_owner, g);
    EXPECT_EQ(second->m_text, "Caf\xC3\xA9");
    EXPECT_EQ(second->m_x, -1);
    EXPECT_EQ(second->m_owner, nullptr);
    EXPECT_TRUE(l.ar.IsBufferEmpty());

    // Equal bytes on the way back show that storing gives out the same indexes and makes the same
    // narrow or wide choice for both names.
    EXPECT_EQ(Store([&](CArchive& ar) { ar << g; }), listing);
    // Frees the group and both labels; the repeated first label is deleted once.
    delete g;
    EXPECT_EQ(g_live, 0);
}

TEST(CArchive, BadRecordsThrowTheirCause) {
    // On loading, this record makes CTestGroup class 1 and the group object 2. What a case appends
    // starts with the group's name (00 is empty), then the member count, then the members. In "00
    // 0100 0280" the single member 0280 is 0x8002: the high bit asks for class 2, but index 2 is
    // an object.
    const std::string group = "FFFF 0200 0A00 43546573744772 6F7570";
    struct Case { std::string hex; int cause; } cases[] = {
        {"FFFF 0100 0A00 43546573744772 6F7570 00 0000", CArchiveException::badSchema},     // schema 1, class has 2
        {"FFFF 0200 0700 556E6B6E6F776E", CArchiveException::badClass},                      // "Unknown"
        {"FFFF 0200 4000" + std::string(128, '4'), CArchiveException::badClass},             // name too long
        {"FFFF 0200 0300 410042", CArchiveException::badClass},                              // NUL inside the name
        {"FFFF 0100 1000 4354657374447966616D69634F6E6C79", CArchiveException::badClass},    // wrong: see below
        {"0900", CArchiveException::badIndex},                                              // object 9 was never stored
        {"0180", CArchiveException::badIndex},                                              // class 1 was never stored
        {group + "00 0100 0100", CArchiveException::badIndex},                               // object 1 is a class
        {group + "00 0100 0280", CArchiveException::badIndex},                               // class 2 is an object
        {"FF7F 09000000", CArchiveException::badIndex},                                     // big form, no object 9
        {group + "00 0200 FFFF 0200 0A00 43546573744C61 62656C", CArchiveException::badSchema},
        {group + "05 5368", CArchiveException::endOfFile},
        {group, CArchiveException::endOfFile},
        {"FF", CArchiveException::endOfFile},
    };
    // CTestDynamicOnly is known but cannot be serialised.
    cases[4].hex = "FFFF FFFF 1000 4354657374447966616D69634F6E6C79";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hex);
        Loader l(Hex(c.hex.c_str()));
        CObject* o = nullptr;
        EXPECT_EQ(ThrownCause<CArchiveException>([&] { l.ar >> o; }), c.cause);
        // Some cases fail only after the group exists, so a zero here depends on the loader
        // cleaning up and not merely on refusing the record.
        EXPECT_EQ(g_live, 0);  // a half-read object is deleted
    }
    // A stored object of the wrong class for the pointer read.
    Loader l(Hex((group + "00 0000").c_str()));
    // The record is a complete, empty group; only the pointer type asked for is wrong. The object
    // has already been built by then and must be freed again.
    CTestLabel* label = nullptr;
    EXPECT_EQ(ThrownCause<CArchiveException>([&] { l.ar >> label; }), CArchiveException::badClass);
    EXPECT_EQ(g_live, 0);
}

// Cuts the fixture after 0, 1, 2 and so on up to all but its last byte, so loading breaks off
// inside class names, prefixes, labels and the member list.
TEST(CArchive, EveryTruncationOfTheFixtureFailsCleanly) {
    Bytes full = Hex(kGraphListing);
    for (size_t n = 0; n < full.size(); ++n) {
        SCOPED_TRACE(n);
        Loader l(Bytes(full.begin(), full.begin() + long(n)));
        CObject* o = nullptr;
        EXPECT_EQ(ThrownCause<CArchiveException>([&] { l.ar >> o; }), CArchiveException::endOfFile);
    }
    // Checked once after the loop, since an object leaked in any round would still be counted
    // here.
    EXPECT_EQ(g_live, 0);
}

// Shows that a stored schema belongs to the class record. The second object is only a class
// reference, 0180, with no schema of its own, so the archive has to remember 1 from the first
// record.
TEST(CArchive, VersionableSchemaHandsTheStoredSchemaToSerialize) {
    // "CTestVersioned" stored with schema 1 (one int), then again by class reference.
    Loader l(Hex("FFFF 0100 0E00 43546573745665727369 6F6E6564 07000000  0180 08000000"));
    CObject* a = nullptr;
    CObject* b = nullptr;
    l.ar >> a >> b;
    auto* va = dynamic_cast<CTestVersioned*>(a);
    auto* vb = dynamic_cast<CTestVersioned*>(b);
    ASSERT_TRUE(va && vb);
    EXPECT_EQ(va->m_schema, 1u);
    EXPECT_EQ(va->m_a, 7);
    // Without the remembered schema, the second Serialize would look for m_b past the end of the
    // data.
    EXPECT_EQ(vb->m_schema, 1u);
    EXPECT_EQ(vb->m_a, 8);
    // Written with the current schema (the versionable bit is not stored).
    EXPECT_EQ(Store([&](CArchive& ar) { ar << va; }),
              Hex("FFFF 0200 0E00 43546573745665727369 6F6E6564 07000000 00000000"));
    delete a;
    delete b;
    // Serialising a class without a schema is not supported.
    CTestDynamicOnly dyn;
    EXPECT_THROWS_MFC(Store([&](CArchive& ar) { ar << &dyn; }), CNotSupportedException);
}

TEST(CArchive, BigIndexFormAndMapObject) {
    // Fill the index space to 0x7FFF with mapped objects, so that the next
    // class and objects get indexes that need the DWORD form.
    std::vector<CTestLabel> fillers(0x7FFE);
    CTestLabel extra;
    extra.m_x = 5;
    Bytes b = Store([&](CArchive& ar) {
        // Mapping gives an object an index without writing a byte, so the output starts with
        // extra.
        for (auto& f : fillers) ar.MapObject(&f);
        ar << &extra << &extra << &fillers[0];
        CTestLabel second;
        ar << &second;
    });
    Bytes expect = Hex("FFFF 0100 0A00 43546573744C61 62656C 00 05000000 0000"  // class 0x7FFF, object 0x8000
                       "FF7F 00800000"                                         // back reference, big form
                       "0100"                                                  // first filler
                       "FF7F FF7F0080 00 00000000 0000");                      // class 0x7FFF by reference
    EXPECT_EQ(b, expect);
    // The fillers and extra are alive here, so the check at the end compares with this baseline
    // and not with zero.
    int before = g_live;
    {
        Loader l(b);
        // The loading side has to map the same objects in the same order, or index 1 would not
        // mean the first filler and the class would not land on 0x7FFF.
        for (auto& f : fillers) l.ar.MapObject(&f);
        CObject *x, *y, *z, *w;
        l.ar >> x >> y >> z >> w;
        EXPECT_EQ(x, y);
        EXPECT_EQ(z, &fillers[0]);
        EXPECT_EQ(dynamic_cast<CTestLabel*>(x)->m_x, 5);
        EXPECT_NE(dynamic_cast<CTestLabel*>(w), nullptr);
        // x and y are one object and z belongs to the vector, so only x and w are deleted.
        delete x;
        delete w;
    }
    EXPECT_EQ(g_live, before);
}

TEST(CArchive, NestingDeeperThanTheLimitIsRefused) {
    std::string hex = "FFFF 0100 0900 43546573744E657374";  // "CTestNest"
    // A class reference 0180 opens another CTestNest inside the one before, so the chain is six
    // objects deeper than the limit. The closing 0000 makes the data complete, which leaves the
    // depth as the only reason to fail.
    for (int i = 0; i < CArchive::kMaxObjectDepth + 5; ++i) hex += "0180";
    hex += "0000";
    Loader l(Hex(hex.c_str()));
    CObject* o = nullptr;
    EXPECT_EQ(ThrownCause<CArchiveException>([&] { l.ar >> o; }), CArchiveException::genericException);

    // Three objects, one inside the other, with a null child at the end: the limit must not hit
    // ordinary nesting.
    std::string ok = "FFFF 0100 0900 43546573744E657374 0180 0180 0000";
    Loader l2(Hex(ok.c_str()));
    l2.ar >> o;
    ASSERT_NE(o, nullptr);
    delete o;  // frees the chain
}

// Calling Serialize directly writes only the contents of a collection, with no class record for
// the collection itself. The first class in the stream is therefore that of the label in the list.
TEST(CArchive, CollectionsSerializeCountThenElements) {
    CDWordArray d;
    d.Add(1);
    d.Add(0xFFFFFFFF);
    CStringArray sa;
    sa.Add("a");
    sa.Add("");
    CMapStringToString m;
    m["b"] = "2";
    m["a"] = "1";
    CWordArray w;
    w.Add(0x0102);
    CByteArray by;
    by.Add(9);
    CObList ol;
    // A local object can sit in the list twice because CObList does not delete what its pointers
    // refer to.
    CTestLabel lab;
    ol.AddTail(&lab);
    ol.AddTail(&lab);
    ol.AddTail(static_cast<CObject*>(nullptr));
    Bytes b = Store([&](CArchive& ar) {
        d.Serialize(ar);
        sa.Serialize(ar);
        // Key and value pairs follow the map's iteration order, not the order of insertion: "a"
        // falls in bucket 12 and "b" in bucket 13, so "a" is written first.
        m.Serialize(ar);
        w.Serialize(ar);
        by.Serialize(ar);
        ol.Serialize(ar);
    });
    EXPECT_EQ(b, Hex("0200 01000000 FFFFFFFF  0200 0161 00  0200 0161 0131 0162 0132  0100 0201  0100 09"
                     "0300 FFFF0100 0A00 43546573744C61 62656C 00 00000000 0000  0200  0000"));
    Loader l(b);
    CDWordArray d2;
    CStringArray sa2;
    CMapStringToString m2;
    CWordArray w2;
    CByteArray by2;
    CObList ol2;
    d2.Serialize(l.ar);
    sa2.Serialize(l.ar);
    m2.Serialize(l.ar);
    w2.Serialize(l.ar);
    by2.Serialize(l.ar);
    ol2.Serialize(l.ar);
    EXPECT_EQ(d2[1], 0xFFFFFFFFu);
    EXPECT_EQ(sa2.GetSize(), 2);
    EXPECT_EQ(sa2[0], "a");
    CString v;
    EXPECT_TRUE(m2.Lookup("b", v));
    EXPECT_EQ(v, "2");
    EXPECT_EQ(w2[0], 0x0102);
    EXPECT_EQ(by2[0], 9);
    ASSERT_EQ(ol2.GetCount(), 3);
    // The second entry was stored as 0200, a reference to object 2, and has to come back as the
    // same pointer as the head.
    EXPECT_EQ(ol2.GetHead(), ol2.GetAt(ol2.FindIndex(1)));
    EXPECT_EQ(ol2.GetTail(), nullptr);
    // One delete covers the first two entries, since they are the same label, and the third is
    // null.
    delete ol2.GetHead();
    // Raw pointers have no stored form, so the array has to refuse instead of writing addresses.
    CPtrArray pa;
    pa.Add(nullptr);
    EXPECT_THROWS_MFC(Store([&](CArchive& ar) { pa.Serialize(ar); }), CNotSupportedException);
}

TEST(CArchive, ModesPositionsAndTextLines) {
    CMemFile f;
    {
        CArchive ar(&f, CArchive::store);
        ar.WriteString("one\r\ntwo\n");
        ar.WriteString("three");
        CString s;
        // The mode is checked before anything happens; the length test below shows that the failed
        // call left nothing in the output.
        EXPECT_EQ(ThrownCause<CArchiveException>([&] { ar.ReadString(s); }), CArchiveException::writeOnly);
        EXPECT_EQ(ar.GetFile(), &f);
        EXPECT_TRUE(ar.IsStoring());
    }  // the destructor flushes
    // WriteString adds neither a length nor a terminator: 5 bytes for "one" with its line end, 4
    // for "two" and 5 for "three" make 14.
    EXPECT_EQ(f.GetLength(), 14u);
    f.SeekToBegin();
    {
        CArchive ar(&f, CArchive::load);
        EXPECT_EQ(ThrownCause<CArchiveException>([&] { ar << 1; }), CArchiveException::readOnly);
        CString a, b, c, d;
        EXPECT_TRUE(ar.ReadString(a));
        // The CString form strips the whole line end, the carriage return included, while the
        // buffer form below keeps the newline.
        EXPECT_EQ(a, "one");
        char buf[16];
        EXPECT_STREQ(ar.ReadString(buf, sizeof buf), "two\n");
        // A last line without a newline still counts as a line; only the call after it reports the
        // end.
        EXPECT_TRUE(ar.ReadString(c));
        EXPECT_EQ(c, "three");
        EXPECT_FALSE(ar.ReadString(d));
    }
    // Closing a loading archive gives unread bytes back to the file.
    f.SeekToBegin();
    {
        CArchive ar(&f, CArchive::load);
        BYTE x;
        ar >> x >> x;
        ar.Close();
        // The archive may have read further ahead into its buffer, but the position has to match
        // the two bytes actually consumed.
        EXPECT_EQ(f.GetPosition(), 2u);
    }
    // An archive over a disk file with a small buffer: large and small writes mix.
    char name[] = "/tmp/mfc_arch_XXXXXX";
    int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    close(fd);
    std::string big(1000, 'z');
    {
        CFile file(name, CFile::modeCreate | CFile::modeWrite);
        // The 100 integers fill the 128-byte buffer three times and leave 16 bytes in it, so the
        // long string meets a partly filled buffer. The archive is declared after the file, so it
        // is destroyed first and can still flush into the open file.
        CArchive ar(&file, CArchive::store, 128);
        for (int i = 0; i < 100; ++i) ar << i;
        ar << CString(big);
        ar.Write(big.data(), UINT(big.size()));
        // A small value after data larger than the buffer shows that buffering picks up again in
        // the right place.
        ar << WORD(7);
    }
    {
        CFile file(name, CFile::modeRead);
        CArchive ar(&file, CArchive::load, 128);
        int v;
        for (int i = 0; i < 100; ++i) {
            ar >> v;
            ASSERT_EQ(v, i);
        }
        CString s;
        ar >> s;
        EXPECT_EQ(s, CString(big));
        std::string raw(1000, '\0');
        EXPECT_EQ(ar.Read(raw.data(), 1000), 1000u);
        EXPECT_EQ(raw, big);
        WORD w;
        ar >> w;
        EXPECT_EQ(w, 7);
        EXPECT_TRUE(ar.IsBufferEmpty());
        // At the end of the data Read reports 0 bytes, whereas the >> operators throw endOfFile.
        EXPECT_EQ(ar.Read(raw.data(), 10), 0u);
    }
    std::remove(name);
}
