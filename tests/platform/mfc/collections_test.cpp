/*
 * Pins the behaviour of the array, list and map templates that other code can come to depend on:
 * growth, positions, failure on bad indexes and above all the iteration order of maps. That order
 * follows from the hash function, the number of buckets and the order of insertion, so the map
 * tests work it out by hand and compare whole key sequences. KeysInOrder collects such a sequence.
 * The last test checks that typed wrappers and runtime classes work on the same collections.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "afx.h"
#include "tests/platform/mfc/mfc_test_util.h"

namespace {
// MAP, K and V are given by the caller, since K and V cannot be deduced from the argument.
// GetNextAssoc fills both variables and moves pos on, setting it to null after the last entry.
template <class MAP, class K, class V>
std::vector<K> KeysInOrder(const MAP& m) {
    std::vector<K> keys;
    POSITION pos = m.GetStartPosition();
    while (pos) {
        K k;
        V v;
        m.GetNextAssoc(pos, k, v);
        keys.push_back(k);
    }
    return keys;
}
}  // namespace

TEST(CArray, GrowsInsertsAndRemovesByIndex) {
    CArray<int, int> a;
    EXPECT_EQ(a.GetUpperBound(), -1);
    // Add returns the index of the new element, so the results count up from 0.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(a.Add(i * 10), i);
    // The values 0, 10, 20, 30, 40 become 0, 7, 7, 10, 20, 30, 40, and removing index 0 leaves the
    // six compared below.
    a.InsertAt(1, 7, 2);
    a.RemoveAt(0);
    std::vector<int> got(a.begin(), a.end());
    EXPECT_EQ(got, (std::vector<int>{7, 7, 10, 20, 30, 40}));
    a.SetAtGrow(8, 99);
    EXPECT_EQ(a.GetSize(), 9);
    EXPECT_EQ(a[6], 0);  // the gap is value-initialised
    EXPECT_EQ(a[8], 99);
    a.InsertAt(12, 5);  // past the end: grows
    EXPECT_EQ(a.GetCount(), 13);
    EXPECT_EQ(a[12], 5);
    a.SetSize(2);
    EXPECT_EQ(a.GetData()[1], 7);
    a.ElementAt(1) = 3;
    CArray<int, int> b;
    b.Copy(a);
    // Append returns the index of the first element added, which is the old size.
    EXPECT_EQ(b.Append(a), 2);
    EXPECT_EQ(b.GetSize(), 4);
    EXPECT_EQ(b[3], 3);
    // Inserts the whole of a, here 7 and 3, into 7, 3, 7, 3 after its first element.
    b.InsertAt(1, &a);
    EXPECT_EQ((std::vector<int>(b.begin(), b.end())), (std::vector<int>{7, 7, 3, 3, 7, 3}));
}

TEST(CArray, BadIndexesThrowInvalidArgument) {
    CArray<int, int> a;
    a.SetSize(3);
    EXPECT_THROWS_MFC(a[3], CInvalidArgException);
    EXPECT_THROWS_MFC(a.GetAt(-1), CInvalidArgException);
    EXPECT_THROWS_MFC(a.SetAt(5, 1), CInvalidArgException);
    EXPECT_THROWS_MFC(a.RemoveAt(2, 2), CInvalidArgException);
    EXPECT_THROWS_MFC(a.RemoveAt(-1), CInvalidArgException);
    EXPECT_THROWS_MFC(a.SetSize(-1), CInvalidArgException);
    EXPECT_THROWS_MFC(a.InsertAt(-1, 0), CInvalidArgException);
    // None of the refused calls may have changed the array halfway.
    EXPECT_EQ(a.GetSize(), 3);
}

TEST(CArray, AddingAnElementOfItselfSurvivesReallocation) {
    CStringArray a;
    a.Add(CString(std::string(100, 'x')));
    // a[0] is a reference into the array's own storage. When adding makes the storage move, the
    // element must be copied before the old block goes, or the new one would be built from freed
    // memory.
    for (int i = 0; i < 200; ++i) a.Add(a[0]);
    // The source sits behind the insertion point, so it is itself shifted while three copies of it
    // are made.
    a.InsertAt(0, a[5], 3);
    EXPECT_EQ(a.GetSize(), 204);
    for (const CString& s : a) EXPECT_EQ(s.GetLength(), 100);
    a.RemoveAt(1, 200);
    EXPECT_EQ(a.GetSize(), 4);
    a.FreeExtra();
    EXPECT_EQ(a[3], CString(std::string(100, 'x')));
}

TEST(CList, KeepsOrderThroughPositions) {
    CStringList l;
    POSITION b = l.AddTail("b");
    l.AddHead("a");
    POSITION d = l.AddTail("d");
    l.InsertBefore(d, "c");
    l.InsertAfter(d, "e");
    // A null position means the head of the list for InsertBefore.
    l.InsertBefore(nullptr, "0");
    std::string fwd, back;
    for (POSITION p = l.GetHeadPosition(); p;) fwd += l.GetNext(p).str();
    for (POSITION p = l.GetTailPosition(); p;) back += l.GetPrev(p).str();
    EXPECT_EQ(fwd, "0abcde");
    EXPECT_EQ(back, "edcba0");
    EXPECT_EQ(l.Find("c"), l.FindIndex(3));
    // The search starts after the given position, so the only "b", at that position itself, is not
    // found.
    EXPECT_EQ(l.Find("b", b), nullptr);
    EXPECT_EQ(l.FindIndex(6), nullptr);
    l.RemoveAt(b);
    EXPECT_EQ(l.RemoveHead(), "0");
    EXPECT_EQ(l.RemoveTail(), "e");
    EXPECT_EQ(l.GetCount(), 3);
    EXPECT_EQ(l.GetHead(), "a");
    EXPECT_EQ(l.GetTail(), "d");
    l.RemoveAll();
    EXPECT_TRUE(l.IsEmpty());
    EXPECT_THROWS_MFC(l.GetHead(), CInvalidArgException);
    EXPECT_THROWS_MFC(l.RemoveTail(), CInvalidArgException);
    // GetNext takes the position by reference to move it on, so a variable is needed here.
    POSITION none = nullptr;
    EXPECT_THROWS_MFC(l.GetNext(none), CInvalidArgException);
}

// The framework's iteration order: buckets 0.. upward, newest key first within a
// bucket. With 17 buckets and the hash key >> 4, keys 0..15 share bucket 0,
// 16..31 bucket 1, 300 (18) bucket 1 and 272 (17) bucket 0 again.
TEST(CMap, IteratesBucketsUpwardNewestFirst) {
    CMap<int, int, int, int> m;
    EXPECT_EQ(m.GetHashTableSize(), 17u);
    EXPECT_EQ(m.GetStartPosition(), nullptr);
    for (int k : {16, 1, 272, 2, 300, 17}) m[k] = k * 2;
    // Bucket 0 received 1, 272, 2 and bucket 1 received 16, 300, 17; reading each backwards gives
    // this sequence.
    EXPECT_EQ((KeysInOrder<decltype(m), int, int>(m)), (std::vector<int>{2, 272, 1, 17, 300, 16}));
    m.SetAt(1, 5);  // an existing key keeps its place
    EXPECT_EQ((KeysInOrder<decltype(m), int, int>(m)), (std::vector<int>{2, 272, 1, 17, 300, 16}));
    int v = 0;
    EXPECT_TRUE(m.Lookup(1, v));
    EXPECT_EQ(v, 5);
    EXPECT_TRUE(m.RemoveKey(272));
    EXPECT_FALSE(m.RemoveKey(272));
    EXPECT_FALSE(m.Lookup(272, v));
    EXPECT_EQ(m.GetCount(), 5);

    // Removing the key just returned while iterating is safe.
    POSITION pos = m.GetStartPosition();
    int seen = 0;
    while (pos) {
        int k, val;
        m.GetNextAssoc(pos, k, val);
        // pos already refers to the following entry, so removing k does not pull it away.
        m.RemoveKey(k);
        ++seen;
    }
    EXPECT_EQ(seen, 5);
    EXPECT_TRUE(m.IsEmpty());
}

TEST(CMap, StringKeysHashLikeTheFramework) {
    // h = h*33 + ch: "a" = 97 (bucket 12), "b" = 98 (13), "ab" = 97*33+98 = 3299 (1),
    // "ba" = 3331 (16), "" = 0 (0), "q" = 113 (11).
    CMapStringToString m;
    for (const char* k : {"b", "ba", "a", "", "ab", "q"}) m.SetAt(k, CString(k) + "!");
    EXPECT_EQ((KeysInOrder<CMapStringToString, CString, CString>(m)),
              (std::vector<CString>{"", "ab", "q", "a", "b", "ba"}));
    CString v;
    EXPECT_TRUE(m.Lookup("ba", v));
    EXPECT_EQ(v, "ba!");
    EXPECT_EQ(HashKey<LPCTSTR>("ab"), 3299u);
    // Text beyond ASCII is hashed as its windows-1252 bytes, each a signed char:
    // "\xE4" (a-umlaut, 0xE4) adds -28.
    EXPECT_EQ(HashKey<LPCTSTR>("\xC3\xA4"), static_cast<UINT>(-28));
    EXPECT_EQ(HashKey<LPCTSTR>("a\xC3\xA4"), 97u * 33u + static_cast<UINT>(-28));
}

TEST(CMap, InitHashTableChangesTheBucketsAndKeepsEntries) {
    CMapWordToPtr m;
    m.InitHashTable(3);
    // key >> 4: 0x10 -> 1, 0x20 -> 2, 0x30 -> 3 % 3 = 0, 0x40 -> 4 % 3 = 1.
    for (WORD k : {0x10, 0x20, 0x30, 0x40}) m[k] = reinterpret_cast<void*>(uintptr_t(k));
    // 0x10 and 0x40 share bucket 1, and the newer 0x40 comes first.
    EXPECT_EQ((KeysInOrder<CMapWordToPtr, WORD, void*>(m)), (std::vector<WORD>{0x30, 0x40, 0x10, 0x20}));
    m.InitHashTable(17);
    // With 17 buckets the four keys no longer collide, so they come out by bucket number alone.
    EXPECT_EQ((KeysInOrder<CMapWordToPtr, WORD, void*>(m)), (std::vector<WORD>{0x10, 0x20, 0x30, 0x40}));
    EXPECT_EQ(m.GetCount(), 4);
    EXPECT_THROWS_MFC(m.InitHashTable(0), CInvalidArgException);
    m.RemoveAll();
    // RemoveAll drops the entries but keeps the chosen number of buckets.
    EXPECT_EQ(m.GetHashTableSize(), 17u);
    EXPECT_EQ(m.GetStartPosition(), nullptr);
}

TEST(CMap, PairInterfaceWalksTheSameOrder) {
    CMap<CString, const CString&, int, int> m;
    for (const char* k : {"b", "ba", "a", "", "ab", "q"}) m[k] = 1;
    std::vector<CString> keys;
    for (auto* p = m.PGetFirstAssoc(); p; p = m.PGetNextAssoc(p)) keys.push_back(p->key);
    EXPECT_EQ(keys, (std::vector<CString>{"", "ab", "q", "a", "b", "ba"}));
    ASSERT_NE(m.PLookup("q"), nullptr);
    // PLookup returns the entry inside the map, not a copy, so writing to its value changes the
    // map.
    m.PLookup("q")->value = 4;
    EXPECT_EQ(m["q"], 4);
    EXPECT_EQ(m.PLookup("zz"), nullptr);
}

TEST(TypedCollections, ElementTypesAndRuntimeClasses) {
    CDWordArray d;
    d.Add(0xFFFFFFFFu);
    CByteArray by;
    by.SetSize(3);
    // Elements added by SetSize start at zero.
    EXPECT_EQ(by[2], 0);
    CObList ol;
    CDWordArray* member = &d;
    // The arrays derive from CObject themselves, so an object list can hold one. Only the address
    // is stored, which is why the local d can sit in several collections.
    ol.AddTail(member);
    EXPECT_EQ(ol.Find(member), ol.GetHeadPosition());
    EXPECT_TRUE(d.IsKindOf(RUNTIME_CLASS(CDWordArray)));
    EXPECT_TRUE(d.IsKindOf(RUNTIME_CLASS(CObject)));
    EXPECT_FALSE(d.IsKindOf(RUNTIME_CLASS(CByteArray)));
    CMapStringToOb so;
    so["x"] = &d;
    CObject* got = nullptr;
    EXPECT_TRUE(so.Lookup("x", got));
    EXPECT_EQ(got, &d);
    CMapPtrToWord pw;
    pw[&d] = 7;
    EXPECT_EQ(pw[&d], 7);
    CTypedPtrList<CObList, CDWordArray*> tl;
    tl.AddTail(&d);
    // The typed wrapper returns the derived pointer, so GetAt can be called without a cast.
    EXPECT_EQ(tl.GetHead()->GetAt(0), 0xFFFFFFFFu);
    CTypedPtrMap<CMapWordToOb, WORD, CDWordArray*> tm;
    tm.SetAt(3, &d);
    CDWordArray* pd = nullptr;
    EXPECT_TRUE(tm.Lookup(3, pd));
    EXPECT_EQ(pd, &d);
}
