#include "common/jvalue.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Counts its own destructions, to see who deletes what.
struct Probe : CJNumber {
    explicit Probe(int* pDeleted) : CJNumber(1), m_pDeleted(pDeleted) {}
    ~Probe() override { ++*m_pDeleted; }
    int* m_pDeleted;
};

TEST(Json, ScalarTexts) {
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {2.5, "2.500000000000"},  {3.0000000000001, "3"},     {-7.0, "-7"},
        {0.0, "0"},               {-0.25, "-0.250000000000"}, {2147483647.0, "2147483647"},
        {2147483648.0, "2147483648.000000000000"},            {-3000000000.0, "-3000000000.000000000000"},
    };
    for (const Case& c : cases) EXPECT_EQ(CJNumber(c.value).ToString(), c.text) << c.value;
    EXPECT_EQ(CJBool(true).ToString(), "true");
    EXPECT_EQ(CJBool(false).ToString(), "false");
    EXPECT_EQ(CJValue().ToString(), "null");
    EXPECT_EQ(CJString().ToString(), "\"\"");
    EXPECT_EQ(CJString().GetText(), nullptr);
    EXPECT_EQ(CJObject().ToString(), "{}");
    EXPECT_EQ(CJArray().ToString(), "[]");
}

TEST(Json, StringsAreKeptEscapedAndGivenBackUnescaped) {
    CString path = "C:\\dir/sub\\\"f\"\b\f\n\r\t\x01\xC3\xA9";
    CJString s(path);
    EXPECT_STREQ(s.GetText(), "C:\\\\dir\\/sub\\\\\\\"f\\\"\\b\\f\\n\\r\\t\x01\xC3\xA9");
    EXPECT_EQ(s.ToString(), CString("\"") + s.GetText() + "\"");
    EXPECT_EQ(s.GetRef().AsString(), path);
    EXPECT_EQ(s.GetRef().pValue, s.GetText());

    EXPECT_EQ(JsonUnescape("a\\qb\\"), "ab");           // unknown escape and trailing backslash dropped
    EXPECT_EQ(JsonUnescape("\\\\n"), "\\n");            // a produced backslash is not read again
    CJString copy(s), assigned;
    assigned = s;
    EXPECT_STREQ(copy.GetText(), s.GetText());
    EXPECT_STREQ(assigned.GetText(), s.GetText());
    assigned = CJString();
    EXPECT_EQ(assigned.GetText(), nullptr);
}

TEST(Json, ValueRefConversions) {
    struct Case {
        CJValue* value;
        const char* text;
        int number;
    } cases[] = {
        {new CJNumber(3.9), "3", 3},
        {new CJNumber(-3.9), "-3", -3},
        {new CJNumber(1e12), "2147483647", 2147483647},
        {new CJBool(true), "true", 1},
        {new CJString("42 apples"), "42 apples", 42},
        {new CJValue(), "", 0},
    };
    for (const Case& c : cases) {
        std::unique_ptr<CJValue> owner(c.value);
        EXPECT_EQ(c.value->GetRef().AsString(), c.text);
        EXPECT_EQ(c.value->GetRef().AsInt(), c.number) << c.text;
        EXPECT_EQ(c.value->GetRef().nType, c.value->GetType());
    }
}

// "ab" and "ba" have the same byte product and so share a bucket; "x" hashes to
// bucket 1, "ab" to 3 and "c" to 14.
TEST(Json, ObjectMembersComeOutInBucketOrderNewestFirst) {
    CJObject o;
    o.Set("ab", new CJNumber(1));
    o.Set("c", new CJBool(false));
    o.Set("ba", new CJString("t"));
    o.Set("x", new CJArray(2, new CJNumber(1.5), new CJValue()));
    EXPECT_EQ(o.ToString(), "{\"x\":[1.500000000000,null],\"ba\":\"t\",\"ab\":1,\"c\":false}");

    // The clone adds the keys in that order, so keys sharing a bucket swap.
    std::unique_ptr<CJValue> clone(o.Clone());
    EXPECT_EQ(clone->ToString(), "{\"x\":[1.500000000000,null],\"ab\":1,\"ba\":\"t\",\"c\":false}");

    // Setting a key again keeps its place and deletes the old value.
    int deleted = 0;
    o.Set("ab", new Probe(&deleted));
    o.Set("ab", new CJNumber(9));
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(o.ToString(), "{\"x\":[1.500000000000,null],\"ba\":\"t\",\"ab\":9,\"c\":false}");
    EXPECT_EQ(o.GetCount(), 4);
}

// The bucket hash multiplies the bytes as unsigned values. "\xC3\xA9" (an
// e-acute in UTF-8) gives 195 * 169 = 32955, bucket 9, behind "K" in bucket 7;
// five bytes of 0xFF wrap in 32 bits to 255^5 mod 2^32.
TEST(Json, BucketHashTakesBytesAsUnsigned) {
    EXPECT_EQ(HashKey<const CJString&>(CJString("\xC3\xA9")), 32955u);
    EXPECT_EQ(HashKey<const CJString&>(CJString("\xFF\xFF\xFF\xFF\xFF")), 167118079u);
    EXPECT_EQ(HashKey<const CJString&>(CJString("a\x80")), 97u * 128u);
    EXPECT_EQ(HashKey<const CJString&>(CJString()), 0u);
    CJObject o;
    o.Set("\xC3\xA9", new CJNumber(1));
    o.Set("K", new CJNumber(2));
    EXPECT_EQ(o.ToString(), "{\"K\":2,\"\xC3\xA9\":1}");
}

TEST(Json, ObjectOwnsItsMembers) {
    int deleted = 0;
    {
        CJObject o;
        Probe* p = new Probe(&deleted);
        o.Set("k/1", p);
        EXPECT_EQ(o.Get("k/1"), p);
        EXPECT_EQ(o.Get(CJString("k/1")), p);
        EXPECT_EQ(o.Get("k"), nullptr);
        o.Set("k/1", p);  // the stored value again: kept, not deleted
        EXPECT_EQ(deleted, 0);
        o.Set("m", nullptr);
        EXPECT_EQ(o.ToString(), "{\"m\":null,\"k\\/1\":1}");
        o.SetString("s", "v\"");
        EXPECT_EQ(o.GetText("s"), "v\"");
        EXPECT_EQ(o.GetText("k/1"), "1");
        EXPECT_EQ(o.GetText("none"), "");
        EXPECT_TRUE(o.Remove("s"));
        EXPECT_FALSE(o.Remove("s"));
        std::unique_ptr<CJValue> clone(o.Clone());
        EXPECT_EQ(clone->ToString(), o.ToString());
        o.Set("a", new CJArray(1, new Probe(&deleted)));
    }
    EXPECT_EQ(deleted, 2);  // the member and the array's element

    CJObject o;
    o.Set("x", new Probe(&deleted));
    o.RemoveAll();
    EXPECT_EQ(deleted, 3);
    EXPECT_EQ(o.ToString(), "{}");
    o.Set("x", new CJNumber(2));
    EXPECT_EQ(o.ToString(), "{\"x\":2}");
}

TEST(Json, ArrayElementsAndDeepClone) {
    CJObject* inner = new CJObject();
    inner->Set("k", new CJString("v"));
    CJArray a(3, new CJNumber(1), inner, new CJValue());
    a.Add(new CJBool(true));
    EXPECT_EQ(a.ToString(), "[1,{\"k\":\"v\"},null,true]");
    EXPECT_EQ(a.GetAt(1), inner);
    EXPECT_EQ(a.GetAt(4), nullptr);
    bool bThrown = false;
    try {
        a.GetAt(-1);
    } catch (CInvalidArgException* e) {
        bThrown = true;
        e->Delete();
    }
    EXPECT_TRUE(bThrown);

    std::unique_ptr<CJValue> clone(a.Clone());
    inner->Set("k", new CJString("changed"));
    EXPECT_EQ(clone->ToString(), "[1,{\"k\":\"v\"},null,true]");
    CJArray* c = static_cast<CJArray*>(clone.get());
    EXPECT_EQ(c->GetAt(2), nullptr);  // the null value clones to NULL, written "null"
    EXPECT_EQ(c->GetType(), CJValue::JARRAY);
}

TEST(Json, DeeplyNestedTreeIsDestroyedWithoutDeepRecursion) {
    CJValue* pTree = new CJNumber(0);
    for (int i = 0; i < 200000; ++i) {
        if (i % 2) {
            CJObject* o = new CJObject();
            o->Set("k", pTree);
            pTree = o;
        } else {
            pTree = new CJArray(1, pTree);
        }
    }
    delete pTree;
}

}  // namespace
