// The vectorisation parameter set in a document: its archive form (by schema
// version), its XML form, copying and comparing.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "afx.h"
#include "common/txml.h"
#include "raster/craster.h"
#include "vectorize/tracesettings.h"

namespace {

// A set with every parameter distinct and three rules.
CVSettings Sample() {
    CVSettings s;
    s.name = "Plan";
    int v = 1;
    // Numbers the parameters 1, 2, 3 and so on in the order of kParams, so that a swapped or
    // dropped one shows up as a wrong value.
    for (auto p : CVSettings::kParams) s.*p = v++;
    s.SetLayer("Thin", 0, 10, 0xFF0000);
    // The rules are added out of order by upto (0, 80, 45). A colour of -1 has all 32 bits set,
    // where signed and unsigned text differ.
    s.SetLayer("Wide", 80, 70, -1);
    s.SetLayer("Mid", 45, 35, 255);
    return s;
}

// Sets the global schema version, which decides the form the archive reader expects, and puts the
// former value back on every way out of the scope, a throw included.
class SchemaScope {
public:
    explicit SchemaScope(int schema) : m_saved(g_nSchemaVersion) { g_nSchemaVersion = schema; }
    ~SchemaScope() { g_nSchemaVersion = m_saved; }

private:
    int m_saved;
};

std::vector<BYTE> Bytes(CMemFile& f) {
    std::vector<BYTE> out(static_cast<size_t>(f.GetLength()));
    // Storing leaves the file position at the end, so without the rewind nothing would be read.
    f.SeekToBegin();
    f.Read(out.data(), static_cast<UINT>(out.size()));
    return out;
}

std::vector<BYTE> Store(const CVSettings& s) {
    CMemFile f;
    {
        // The inner block ends the archive first: CArchive buffers its output, and its destructor
        // flushes the rest into the file before Bytes reads it.
        CArchive ar(&f, CArchive::store);
        const_cast<CVSettings&>(s).Serialize(ar);
    }
    return Bytes(f);
}

// Loads the bytes into the set with a document schema; false when it threw.
bool Load(CVSettings& s, std::vector<BYTE> bytes, int schema, ULONGLONG* left = nullptr) {
    SchemaScope scope(schema);
    // The file works directly on this function's own copy of the bytes, which is why they are
    // passed by value; the vector outlives both file and archive.
    CMemFile f(bytes.data(), static_cast<UINT>(bytes.size()), 0);
    CArchive ar(&f, CArchive::load);
    try {
        s.Serialize(ar);
    } catch (CException* e) {
        // MFC exceptions are caught by pointer and freed with Delete. On this path left keeps its
        // old value.
        e->Delete();
        return false;
    }
    if (left) *left = ar.GetRemaining();
    return true;
}

std::vector<BYTE> Int(int v) {
    std::vector<BYTE> b(4);
    std::memcpy(b.data(), &v, 4);
    return b;
}
void Append(std::vector<BYTE>& to, const std::vector<BYTE>& more) { to.insert(to.end(), more.begin(), more.end()); }

TEST(VSettingsArchive, ASetWithoutRulesIsItsNameSeventeenIntegersAndACountOfZero) {
    CVSettings s = Sample();
    s.layers.clear();
    const std::vector<BYTE> bytes = Store(s);

    // A string is stored as a length byte and its characters, here 5 bytes; with 16 * 4 for the
    // parameters that makes 69 before the reserved integer.
    std::vector<BYTE> want = {4, 'P', 'l', 'a', 'n'};
    for (int v = 1; v <= 16; ++v) Append(want, Int(v));
    Append(want, Int(0));  // reserved
    Append(want, {0, 0});  // rule count
    EXPECT_EQ(bytes, want);

    CVSettings back;
    ULONGLONG left = 99;
    ASSERT_TRUE(Load(back, bytes, 65, &left));
    EXPECT_EQ(left, 0u);
    s.minradie = 0;  // never taken from an archive
    EXPECT_TRUE(back == s);

    // Documents before schema 31 have no reserved integer.
    std::vector<BYTE> old(bytes.begin(), bytes.begin() + 5 + 16 * 4);
    Append(old, {0, 0});
    CVSettings fromOld;
    ASSERT_TRUE(Load(fromOld, old, 30, &left));
    EXPECT_EQ(left, 0u);
    EXPECT_TRUE(fromOld == s);
    // Read as schema 31 the same bytes are short.
    CVSettings short31;
    // Only 2 bytes follow the 16 parameters, where schema 31 wants 4 for the reserved integer.
    EXPECT_FALSE(Load(short31, old, 31));
}

TEST(VSettingsArchive, RulesRoundTripAsObjectsAndTheDocumentReadsTheSetAsAnObject) {
    const CVSettings s = Sample();
    CMemFile f;
    {
        CArchive ar(&f, CArchive::store);
        // Written as an object, the set is preceded by its class name, and so are its rules; the
        // reader needs the names to create the right types.
        ar << static_cast<const CObject*>(&s);
    }
    const std::vector<BYTE> bytes = Bytes(f);
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_NE(text.find("CVSettings"), std::string::npos);
    EXPECT_NE(text.find("CVLayer"), std::string::npos);

    std::vector<BYTE> copy = bytes;
    CMemFile in(copy.data(), static_cast<UINT>(copy.size()), 0);
    CArchive ar(&in, CArchive::load);
    CVSettings* read = nullptr;
    ar >> read;
    // The archive creates the object and the caller has to free it, so it gets an owner before a
    // check can leave the test.
    std::unique_ptr<CVSettings> owned(read);
    ASSERT_NE(read, nullptr);
    CVSettings want = s;
    want.minradie = 0;
    EXPECT_TRUE(*read == want);
    EXPECT_EQ(read->GetLayersByUpto()[2].first, "Wide");
}

TEST(VSettingsArchive, AFailedReadLeavesTheSetUnchanged) {
    const std::vector<BYTE> good = Store(Sample());
    CVSettings target;
    target.name = "Mine";
    target.details = 77;
    target.SetLayer("keep", 1, 2, 3);
    const CVSettings before(target);

    // Every truncation of a sound stream.
    for (size_t n = 0; n < good.size(); ++n) {
        CVSettings t(before);
        EXPECT_FALSE(Load(t, std::vector<BYTE>(good.begin(), good.begin() + long(n)), 65)) << n;
        // Fails if the reader had already put the name or the first parameters into the set when
        // it ran out of bytes.
        EXPECT_TRUE(t == before) << n;
    }

    // A count far beyond the bytes left fails before anything is allocated.
    std::vector<BYTE> huge = {1, 'x'};
    for (int i = 0; i < 17; ++i) Append(huge, Int(0));
    // The word 0xFFFF announces a 32-bit count, here 0x7FFFFFFF: 2147483647 rules with 64 bytes to
    // come.
    Append(huge, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F});
    Append(huge, std::vector<BYTE>(64, 0));
    EXPECT_FALSE(Load(target, huge, 65));
    EXPECT_TRUE(target == before);

    // A null rule.
    std::vector<BYTE> null = {1, 'x'};
    for (int i = 0; i < 17; ++i) Append(null, Int(0));
    // The count 1 as a 16-bit word, the name as length and letter, then the tag 0, which stands
    // for a null object.
    Append(null, {1, 0, 1, 'a', 0, 0});
    EXPECT_FALSE(Load(target, null, 65));
    EXPECT_TRUE(target == before);

    // A rule of another class.
    CVSettings inner;
    CMemFile f;
    {
        CArchive ar(&f, CArchive::store);
        ar << CString("x");
        for (int i = 0; i < 17; ++i) ar << 0;
        ar.WriteCount(1);
        ar << CString("a");
        // A CVSettings stands where a CVLayer is due, so the read has to fail although the stream
        // itself is complete.
        ar.WriteObject(&inner);
    }
    EXPECT_FALSE(Load(target, Bytes(f), 65));
    EXPECT_TRUE(target == before);
}

TEST(VSettingsArchive, ARuleNamedTwiceOrReadBeforeGetsAnOwnCopy) {
    CVLayer shared(5, 6, 7);
    CVLayer later(8, 9, 10);
    CMemFile f;
    {
        CArchive ar(&f, CArchive::store);
        ar.WriteObject(&shared);  // read by someone else first
        ar << CString("x");
        for (int i = 0; i < 17; ++i) ar << 0;
        ar.WriteCount(3);
        ar << CString("a");
        // The archive writes an object in full once and refers back to it afterwards, so on
        // loading these rules resolve to the very object that first owns. A set that kept the
        // pointer would share it with that owner, and both would free it.
        ar.WriteObject(&shared);
        ar << CString("b");
        ar.WriteObject(&shared);
        ar << CString("a");  // the same name again: the later rule holds
        ar.WriteObject(&later);
    }
    std::vector<BYTE> bytes = Bytes(f);
    CMemFile in(bytes.data(), static_cast<UINT>(bytes.size()), 0);
    CArchive ar(&in, CArchive::load);
    // The reads follow the order of the writes within one archive, since back references count the
    // objects it has already loaded.
    std::unique_ptr<CObject> first(ar.ReadObject(RUNTIME_CLASS(CVLayer)));
    ASSERT_NE(first, nullptr);
    CVSettings s;
    s.Serialize(ar);
    // Three rules were stored, but the name a occurs twice, so 2 are left.
    ASSERT_EQ(s.layers.size(), 2u);
    EXPECT_NE(s.FindLayer("b"), first.get());
    EXPECT_TRUE(*s.FindLayer("b") == CVLayer(5, 6, 7));
    EXPECT_TRUE(*s.FindLayer("a") == CVLayer(8, 9, 10));
}

CString OneElement(const CString& attributes, const CString& inner) {
    return "<Doc><VSettings " + attributes + ">" + inner + "</VSettings></Doc>";
}
CTXml AtRoot(const CString& text) {
    CTXml xml(text);
    EXPECT_TRUE(xml.FindElem("Doc"));
    EXPECT_TRUE(xml.IntoElem());
    return xml;
}

TEST(VSettingsXml, RoundTripKeepsEveryAttributeAndAnUnsignedColour) {
    CVSettings s = Sample();
    s.SetLayer("White", 200, 100, int(0xFFFFFFFFu));
    CTXml xml;
    ASSERT_TRUE(xml.AddElem("Doc"));
    ASSERT_TRUE(xml.IntoElem());
    ASSERT_TRUE(xml.AddElem("Before"));
    ASSERT_TRUE(s.WriteXml(&xml));
    // The new element is current: the next one follows it.
    ASSERT_TRUE(xml.AddElem("After"));
    const CString doc = xml.GetDoc();
    EXPECT_NE(doc.Find("color=\"4294967295\""), -1) << doc.GetString();
    EXPECT_EQ(doc.Find("widthadapt"), -1);
    EXPECT_LT(doc.Find("<Before"), doc.Find("<VSettings"));
    EXPECT_LT(doc.Find("</VSettings>"), doc.Find("<After"));

    CTXml in = AtRoot(doc);
    CVSettings back;
    // Set beforehand to tell an attribute that ReadXml leaves alone, which stays 42, from one it
    // reads as 0.
    back.widthadapt = 42;
    ASSERT_TRUE(back.ReadXml(&in));
    CVSettings want = s;
    want.widthadapt = 42;  // not in the XML form
    EXPECT_TRUE(back == want);
    EXPECT_EQ(back.FindLayer("White")->color, -1);
    EXPECT_EQ(back.minradie, 16);  // the XML form carries minradie
}

TEST(VSettingsXml, NumbersAndMissingParts) {
    struct Case {
        const char* text;
        int want;
    } numbers[] = {{"12", 12}, {"-3", -3}, {"12abc", 12}, {"abc", 0}, {"", 0},
                   {"99999999999", INT_MAX}, {"-99999999999", INT_MIN}, {" 7", 7}};
    for (const Case& c : numbers) {
        CTXml xml = AtRoot(OneElement(CString("details=\"") + c.text + "\"", "<Name>n</Name>"));
        CVSettings s;
        s.nois = 5;
        ASSERT_TRUE(s.ReadXml(&xml)) << c.text;
        // Reading stops at the first character that is not part of the number, and values beyond
        // the int range are held at its ends: 99999999999 becomes INT_MAX.
        EXPECT_EQ(s.details, c.want) << c.text;
        EXPECT_EQ(s.nois, 0) << "a missing attribute reads as 0";
    }
    struct Colour {
        const char* text;
        int want;
    } colours[] = {{"4294967295", -1}, {"-1", -1}, {"16711680", 0xFF0000}, {"99999999999", -1}, {"x", 0}};
    for (const Colour& c : colours) {
        CTXml xml = AtRoot(OneElement("", CString("<Name>n</Name><Layers><Layer upto=\"1\" color=\"") + c.text +
                                              "\">L</Layer></Layers>"));
        CVSettings s;
        ASSERT_TRUE(s.ReadXml(&xml)) << c.text;
        ASSERT_NE(s.FindLayer("L"), nullptr) << c.text;
        // Colours pass through an unsigned 32-bit value into an int: 4294967295 and the too large
        // 99999999999 both end as 0xFFFFFFFF, which is -1.
        EXPECT_EQ(s.FindLayer("L")->color, c.want) << c.text;
        EXPECT_EQ(s.FindLayer("L")->upto, 1);
    }

    // Without "Layers" the rules are cleared; the name is taken from "Name".
    CTXml noLayers = AtRoot(OneElement("details=\"3\"", "<Name>Plan</Name>"));
    CVSettings s = Sample();
    ASSERT_TRUE(s.ReadXml(&noLayers));
    EXPECT_TRUE(s.layers.empty());
    EXPECT_EQ(s.name, "Plan");
    EXPECT_EQ(s.details, 3);
    // The reader leaves "VSettings" current, at the level it started from.
    EXPECT_TRUE(noLayers.OutOfElem());
    EXPECT_TRUE(noLayers.FindFirstElem("Doc"));

    // Without "VSettings" the set stays as it was.
    CTXml none = AtRoot("<Doc><Other details=\"1\"/></Doc>");
    CVSettings t = Sample();
    const CVSettings before(t);
    EXPECT_FALSE(t.ReadXml(&none));
    EXPECT_TRUE(t == before);
    EXPECT_FALSE(t.ReadXml(nullptr));
}

TEST(VSettingsCopy, CopyIsDeepAndComparesEqual) {
    const CVSettings s = Sample();
    CVSettings c;
    c.SetLayer("gone", 1, 1, 1);
    c = s;
    EXPECT_TRUE(c == s);
    EXPECT_EQ(c.FindLayer("gone"), nullptr);
    ASSERT_NE(c.FindLayer("Thin"), s.FindLayer("Thin"));
    // The change must not reach the source, as it would if the two sets shared one CVLayer.
    c.FindLayer("Thin")->width = 99;
    EXPECT_EQ(s.FindLayer("Thin")->width, 10);
    EXPECT_FALSE(c == s);
    const CVSettings& alias = c;
    c = alias;  // self-assignment keeps the set
    // An assignment that cleared its own rules before copying would leave 0 here instead of 3.
    EXPECT_EQ(c.layers.size(), 3u);

    CVSettings d(s);
    d.dpi = 0;
    EXPECT_FALSE(d == s);
    CVSettings e(s);
    e.layers.erase("Mid");
    // The same numbers as the erased rule, so the two sets differ in a rule's name alone.
    e.SetLayer("Other", 45, 35, 255);
    EXPECT_FALSE(e == s);
}

}  // namespace
