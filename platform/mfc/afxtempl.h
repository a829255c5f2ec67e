// The framework's collection templates: CArray (index order), CList (doubly
// linked, POSITION iteration) and CMap (hash table with chained buckets).
//
// CMap keeps the iteration order of the framework, which callers that write
// maps out depend on: the table has 17 buckets unless InitHashTable says
// otherwise; a new key is put at the head of its bucket; GetStartPosition and
// GetNextAssoc walk the buckets from 0 upward and each bucket from its head.
// The bucket of a key is HashKey<ARG_KEY>(key) % table size. HashKey may be
// specialised for a key type (declare the specialisation before the map is
// used); the ones given here are those of the framework: integers and pointers
// `key >> 4` (of the 32-bit value; 64-bit integers xor both halves), strings
// `h = h * 33 + ch` over the characters.
//
// Bad indexes and positions throw CInvalidArgException; a failed allocation
// throws CMemoryException.
#pragma once

#include <cstring>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "afxarch.h"
#include "afxexcept.h"
#include "afxobj.h"
#include "afxstr.h"

// Opaque handle type: a POSITION is really a CNode pointer of a CList or a CAssoc pointer of a
// CMap, and is meaningful just to the container that gave it out.
struct MorvalenPosition;
using POSITION = MorvalenPosition*;
// Means "before the first entry" in a CMap walk. Null already stands for the end, so the start
// needs a value of its own; CList rejects it.
#define BEFORE_START_POSITION (reinterpret_cast<POSITION>(static_cast<intptr_t>(-1)))

// ---- element helpers ---------------------------------------------------------

template <class TYPE, class ARG_TYPE>
inline BOOL CompareElements(const TYPE* pElement1, const ARG_TYPE* pElement2) {
    // The two types may differ, as with a CString element and an LPCTSTR argument, but the pair
    // needs an operator==.
    return (*pElement1 == *pElement2) ? TRUE : FALSE;
}

// Callers name ARG_KEY explicitly, because deduction would drop the reference and miss the const
// CString& specialisation. The shift by 4 gives sixteen neighbouring integers the same hash: 32 to
// 47 all yield 2. The result is not yet reduced to the table size.
template <class ARG_KEY>
inline UINT HashKey(ARG_KEY key) {
    using K = std::remove_cv_t<std::remove_reference_t<ARG_KEY>>;
    if constexpr (std::is_pointer_v<K>) {
        return static_cast<UINT>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(key)) >> 4);
    } else if constexpr (std::is_enum_v<K>) {
        return static_cast<UINT>(static_cast<uint32_t>(static_cast<std::underlying_type_t<K>>(key)) >> 4);
    } else if constexpr (std::is_integral_v<K> && sizeof(K) > 4) {
        uint64_t v = static_cast<uint64_t>(key);
        // Both halves are shifted before the xor: 0x0000001000000020 gives 2 ^ 1, which is 3.
        return static_cast<UINT>((static_cast<uint32_t>(v) >> 4) ^ (static_cast<uint32_t>(v >> 32) >> 4));
    } else if constexpr (std::is_integral_v<K>) {
        // Going through uint32_t makes the shift fill with zeros for negative keys: -1 hashes to
        // 0x0FFFFFFF.
        return static_cast<UINT>(static_cast<uint32_t>(key) >> 4);
    } else {
        // The condition depends on K and is false in this branch, so the assertion fires when the
        // template is instantiated for an unsupported type, not when the header is parsed.
        static_assert(std::is_pointer_v<K>, "HashKey needs a specialisation for this key type");
        return 0;
    }
}

// The string hash. The text is hashed as the ANSI build saw it: as windows-1252
// bytes, each a signed char (so bytes from 0x80 count negative); pure ASCII
// text needs no conversion.
UINT MorvalenHashString(const char* psz, size_t n);
template <> inline UINT HashKey<LPCSTR>(LPCSTR key) { return MorvalenHashString(key, key ? std::strlen(key) : 0); }
template <> inline UINT HashKey<LPSTR>(LPSTR key) { return MorvalenHashString(key, key ? std::strlen(key) : 0); }
template <> inline UINT HashKey<const CString&>(const CString& key) { return MorvalenHashString(key.GetString(), key.str().size()); }
template <> inline UINT HashKey<CString>(CString key) { return MorvalenHashString(key.GetString(), key.str().size()); }

template <class TYPE>
inline void MorvalenConstructElements(TYPE* p, INT_PTR n) {
    // Placement new on raw storage, so the slots must not hold live objects. The parentheses in
    // TYPE() zero the plain types.
    for (INT_PTR i = 0; i < n; ++i) ::new (static_cast<void*>(p + i)) TYPE();
}
template <class TYPE>
inline void MorvalenDestroyElements(TYPE* p, INT_PTR n) {
    for (INT_PTR i = 0; i < n; ++i) p[i].~TYPE();
}

// ---- CArray -----------------------------------------------------------------

template <class TYPE, class ARG_TYPE = const TYPE&>
class CArray : public CObject {
public:
    CArray() = default;
    ~CArray() override { RemoveAll(); }

    INT_PTR GetSize() const { return m_nSize; }
    INT_PTR GetCount() const { return m_nSize; }
    BOOL IsEmpty() const { return m_nSize == 0; }
    INT_PTR GetUpperBound() const { return m_nSize - 1; }

    // New elements are value-initialised (numbers and pointers are 0). nGrowBy
    // is kept as a hint for later growth (-1 keeps the current one).
    void SetSize(INT_PTR nNewSize, INT_PTR nGrowBy = -1);
    void FreeExtra();
    void RemoveAll();

    const TYPE& GetAt(INT_PTR nIndex) const { Check(nIndex); return m_pData[nIndex]; }
    TYPE& GetAt(INT_PTR nIndex) { Check(nIndex); return m_pData[nIndex]; }
    void SetAt(INT_PTR nIndex, ARG_TYPE newElement) { Check(nIndex); m_pData[nIndex] = newElement; }
    const TYPE& ElementAt(INT_PTR nIndex) const { return GetAt(nIndex); }
    TYPE& ElementAt(INT_PTR nIndex) { return GetAt(nIndex); }
    const TYPE& operator[](INT_PTR nIndex) const { return GetAt(nIndex); }
    TYPE& operator[](INT_PTR nIndex) { return GetAt(nIndex); }
    // The pointer is null while the array has no storage, and goes stale when a later call
    // reallocates or frees the elements.
    const TYPE* GetData() const { return m_pData; }
    TYPE* GetData() { return m_pData; }

    void SetAtGrow(INT_PTR nIndex, ARG_TYPE newElement);
    INT_PTR Add(ARG_TYPE newElement) {
        INT_PTR nIndex = m_nSize;
        SetAtGrow(nIndex, newElement);
        return nIndex;
    }
    INT_PTR Append(const CArray& src);
    void Copy(const CArray& src);
    // Count, then the elements (SerializeElements).
    void Serialize(CArchive& ar) override;

    // Inserting at or past the end grows the array to hold the new elements.
    void InsertAt(INT_PTR nIndex, ARG_TYPE newElement, INT_PTR nCount = 1);
    void InsertAt(INT_PTR nStartIndex, const CArray* pNewArray);
    void RemoveAt(INT_PTR nIndex, INT_PTR nCount = 1);

    // Range-for support over the elements.
    TYPE* begin() { return m_pData; }
    TYPE* end() { return m_pData + m_nSize; }
    const TYPE* begin() const { return m_pData; }
    const TYPE* end() const { return m_pData + m_nSize; }

protected:
    void Check(INT_PTR nIndex) const {
        if (nIndex < 0 || nIndex >= m_nSize) AfxThrowInvalidArgException();
    }
    void Reserve(INT_PTR nMin);

    // Raw storage for m_nMaxSize elements, of which the first m_nSize are constructed. Slots
    // beyond them hold no objects and must be constructed before they are assigned.
    TYPE* m_pData = nullptr;
    INT_PTR m_nSize = 0;
    INT_PTR m_nMaxSize = 0;
    INT_PTR m_nGrowBy = 0;
};

// Makes room for at least nMin elements without changing m_nSize. The elements are moved to a new
// block, so pointers and references into the array go stale whenever this reallocates.
template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::Reserve(INT_PTR nMin) {
    if (nMin <= m_nMaxSize) return;
    INT_PTR grow = m_nGrowBy;
    // Without a hint the step is half the size, held between 4 and 1048576. A full array of 100
    // asked for 101 grows by 50 to 150; a full array of 4 grows to 8.
    if (grow <= 0) grow = morvalen_max<INT_PTR>(4, morvalen_min<INT_PTR>(1024 * 1024, m_nSize / 2));
    INT_PTR nNewMax = morvalen_max(nMin, m_nMaxSize + grow);
    // Tested before the multiplication below, so that the byte count fits in ptrdiff_t.
    if (nNewMax < 0 || size_t(nNewMax) > size_t(PTRDIFF_MAX) / sizeof(TYPE)) AfxThrowMemoryException();
    TYPE* pNew = nullptr;
    try {
        // Raw memory, so spare capacity costs no constructor calls. The aligned form of new has to
        // be paired with the aligned form of delete wherever the block is freed.
        pNew = static_cast<TYPE*>(::operator new(size_t(nNewMax) * sizeof(TYPE), std::align_val_t(alignof(TYPE))));
    } catch (const std::bad_alloc&) {
        AfxThrowMemoryException();
    }
    // Each source is destroyed right after its move, so the old block holds no objects when it is
    // freed.
    for (INT_PTR i = 0; i < m_nSize; ++i) {
        ::new (static_cast<void*>(pNew + i)) TYPE(std::move(m_pData[i]));
        m_pData[i].~TYPE();
    }
    if (m_pData) ::operator delete(m_pData, std::align_val_t(alignof(TYPE)));
    m_pData = pNew;
    m_nMaxSize = nNewMax;
}

// Shrinking destroys the elements past the new size but keeps the block; size 0 frees the block as
// well.
template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::SetSize(INT_PTR nNewSize, INT_PTR nGrowBy) {
    if (nNewSize < 0) AfxThrowInvalidArgException();
    if (nGrowBy >= 0) m_nGrowBy = nGrowBy;
    if (nNewSize == 0) {
        RemoveAll();
        return;
    }
    if (nNewSize > m_nMaxSize) {
        // An explicit size is taken exactly; growth beyond it follows m_nGrowBy.
        INT_PTR keep = m_nGrowBy;
        // With a step of 1, Reserve picks exactly nNewSize, since that is at least m_nMaxSize + 1.
        // The caller's hint is put back afterwards.
        m_nGrowBy = 1;
        Reserve(nNewSize);
        m_nGrowBy = keep;
    }
    if (nNewSize > m_nSize)
        MorvalenConstructElements(m_pData + m_nSize, nNewSize - m_nSize);
    else
        MorvalenDestroyElements(m_pData + nNewSize, m_nSize - nNewSize);
    m_nSize = nNewSize;
}

// Moves the elements into a block of exactly m_nSize slots, so pointers into the array go stale
// unless it was already full.
template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::FreeExtra() {
    if (m_nSize == m_nMaxSize) return;
    if (m_nSize == 0) {
        RemoveAll();
        return;
    }
    TYPE* pNew = nullptr;
    try {
        pNew = static_cast<TYPE*>(::operator new(size_t(m_nSize) * sizeof(TYPE), std::align_val_t(alignof(TYPE))));
    } catch (const std::bad_alloc&) {
        AfxThrowMemoryException();
    }
    for (INT_PTR i = 0; i < m_nSize; ++i) {
        ::new (static_cast<void*>(pNew + i)) TYPE(std::move(m_pData[i]));
        m_pData[i].~TYPE();
    }
    ::operator delete(m_pData, std::align_val_t(alignof(TYPE)));
    m_pData = pNew;
    m_nMaxSize = m_nSize;
}

// Gives the storage back along with the elements, so the next insertion allocates anew; m_nGrowBy
// survives. A repeated call finds a null m_pData and frees nothing.
template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::RemoveAll() {
    if (m_pData) {
        MorvalenDestroyElements(m_pData, m_nSize);
        ::operator delete(m_pData, std::align_val_t(alignof(TYPE)));
    }
    m_pData = nullptr;
    m_nSize = m_nMaxSize = 0;
}

// An index at or past the end grows the array, and the slots in between are value-initialised:
// with size 2, index 5 gives size 6 and fresh elements at 2 to 4.
template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::SetAtGrow(INT_PTR nIndex, ARG_TYPE newElement) {
    if (nIndex < 0) AfxThrowInvalidArgException();
    if (nIndex >= m_nSize) {
        TYPE copy(newElement);  // newElement may live inside this array
        Reserve(nIndex + 1);
        // The target slot is constructed too, because the move below is an assignment and needs a
        // live object there.
        MorvalenConstructElements(m_pData + m_nSize, nIndex + 1 - m_nSize);
        m_nSize = nIndex + 1;
        m_pData[nIndex] = std::move(copy);
        return;
    }
    m_pData[nIndex] = newElement;
}

// Returns the index where the first appended element landed, which is the old size.
template <class TYPE, class ARG_TYPE>
INT_PTR CArray<TYPE, ARG_TYPE>::Append(const CArray& src) {
    if (this == &src) AfxThrowInvalidArgException();
    INT_PTR nOldSize = m_nSize;
    Reserve(m_nSize + src.m_nSize);
    // Copy-constructs straight into raw slots. m_nSize is raised after the loop because the target
    // index counts from the old size.
    for (INT_PTR i = 0; i < src.m_nSize; ++i) ::new (static_cast<void*>(m_pData + m_nSize + i)) TYPE(src.m_pData[i]);
    m_nSize += src.m_nSize;
    return nOldSize;
}

template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::Copy(const CArray& src) {
    if (this == &src) return;
    SetSize(src.m_nSize);
    for (INT_PTR i = 0; i < m_nSize; ++i) m_pData[i] = src.m_pData[i];
}

// Inserting x twice at 1 into [a, b, c] makes the size 5, moves c to 4 and b to 3, then writes x
// to 1 and 2. Past the end there is nothing to shift, and SetSize fills the gap with
// value-initialised elements.
template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::InsertAt(INT_PTR nIndex, ARG_TYPE newElement, INT_PTR nCount) {
    if (nIndex < 0 || nCount < 0) AfxThrowInvalidArgException();
    if (nCount == 0) return;
    TYPE copy(newElement);  // newElement may live inside this array
    if (nIndex >= m_nSize) {
        SetSize(nIndex + nCount);
    } else {
        INT_PTR nOldSize = m_nSize;
        Reserve(m_nSize + nCount);
        MorvalenConstructElements(m_pData + m_nSize, nCount);
        m_nSize += nCount;
        // Runs backwards so that an element is not overwritten before it has itself been moved.
        for (INT_PTR i = nOldSize - 1; i >= nIndex; --i) m_pData[i + nCount] = std::move(m_pData[i]);
    }
    for (INT_PTR i = 0; i < nCount; ++i) m_pData[nIndex + i] = copy;
}

template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::InsertAt(INT_PTR nStartIndex, const CArray* pNewArray) {
    if (!pNewArray || nStartIndex < 0 || pNewArray == this) AfxThrowInvalidArgException();
    if (pNewArray->m_nSize == 0) return;
    // The first source element fills the whole gap, so the tail is shifted once; the loop then
    // overwrites the copies after the first with the real elements.
    InsertAt(nStartIndex, pNewArray->m_pData[0], pNewArray->m_nSize);
    for (INT_PTR i = 1; i < pNewArray->m_nSize; ++i) m_pData[nStartIndex + i] = pNewArray->m_pData[i];
}

template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::RemoveAt(INT_PTR nIndex, INT_PTR nCount) {
    // Subtracting rather than adding avoids overflow for a huge nCount. An nIndex beyond the size
    // makes the difference negative, so it throws even for a count of 0.
    if (nIndex < 0 || nCount < 0 || nCount > m_nSize - nIndex) AfxThrowInvalidArgException();
    if (nCount == 0) return;
    // Closes the gap from the left: RemoveAt(1, 2) on [a, b, c, d, e] moves d to 1 and e to 2,
    // then the last two slots are destroyed. The capacity stays.
    for (INT_PTR i = nIndex; i + nCount < m_nSize; ++i) m_pData[i] = std::move(m_pData[i + nCount]);
    MorvalenDestroyElements(m_pData + m_nSize - nCount, nCount);
    m_nSize -= nCount;
}

// ---- CList ------------------------------------------------------------------

template <class TYPE, class ARG_TYPE = const TYPE&>
class CList : public CObject {
protected:
    struct CNode {
        CNode* pNext;
        CNode* pPrev;
        TYPE data;
    };

public:
    // The block size is accepted and ignored: nodes are allocated one at a time, so an element
    // keeps its address until it is removed.
    explicit CList(INT_PTR nBlockSize = 10) { (void)nBlockSize; }
    ~CList() override { RemoveAll(); }

    INT_PTR GetCount() const { return m_nCount; }
    INT_PTR GetSize() const { return m_nCount; }
    BOOL IsEmpty() const { return m_nCount == 0; }

    TYPE& GetHead() { return NonEmpty(m_pNodeHead)->data; }
    const TYPE& GetHead() const { return NonEmpty(m_pNodeHead)->data; }
    TYPE& GetTail() { return NonEmpty(m_pNodeTail)->data; }
    const TYPE& GetTail() const { return NonEmpty(m_pNodeTail)->data; }

    TYPE RemoveHead() {
        // The value is moved out first because Unlink deletes the node. An empty list throws in
        // NonEmpty.
        CNode* p = NonEmpty(m_pNodeHead);
        TYPE v(std::move(p->data));
        Unlink(p);
        return v;
    }
    TYPE RemoveTail() {
        CNode* p = NonEmpty(m_pNodeTail);
        TYPE v(std::move(p->data));
        Unlink(p);
        return v;
    }

    POSITION AddHead(ARG_TYPE newElement) { return ToPos(Link(NewNode(newElement), nullptr, m_pNodeHead)); }
    POSITION AddTail(ARG_TYPE newElement) { return ToPos(Link(NewNode(newElement), m_pNodeTail, nullptr)); }
    void AddHead(const CList* pNewList) {
        if (!pNewList || pNewList == this) AfxThrowInvalidArgException();
        // Walking the source from its tail keeps its order: adding [1, 2] in front of [3] puts 2
        // there first, then 1, giving [1, 2, 3].
        for (CNode* p = pNewList->m_pNodeTail; p; p = p->pPrev) AddHead(p->data);
    }
    void AddTail(const CList* pNewList) {
        if (!pNewList || pNewList == this) AfxThrowInvalidArgException();
        for (CNode* p = pNewList->m_pNodeHead; p; p = p->pNext) AddTail(p->data);
    }
    void RemoveAll() {
        CNode* p = m_pNodeHead;
        while (p) {
            CNode* next = p->pNext;
            delete p;
            p = next;
        }
        m_pNodeHead = m_pNodeTail = nullptr;
        m_nCount = 0;
    }

    POSITION GetHeadPosition() const { return ToPos(m_pNodeHead); }
    POSITION GetTailPosition() const { return ToPos(m_pNodeTail); }
    // Returns the element at rPosition and moves rPosition on (null after the last).
    TYPE& GetNext(POSITION& rPosition) {
        // rPosition moves on before the element is returned, so a caller that saved the old
        // position may remove that element without disturbing the walk.
        CNode* p = FromPos(rPosition);
        rPosition = ToPos(p->pNext);
        return p->data;
    }
    const TYPE& GetNext(POSITION& rPosition) const {
        CNode* p = FromPos(rPosition);
        rPosition = ToPos(p->pNext);
        return p->data;
    }
    TYPE& GetPrev(POSITION& rPosition) {
        CNode* p = FromPos(rPosition);
        rPosition = ToPos(p->pPrev);
        return p->data;
    }
    const TYPE& GetPrev(POSITION& rPosition) const {
        CNode* p = FromPos(rPosition);
        rPosition = ToPos(p->pPrev);
        return p->data;
    }
    TYPE& GetAt(POSITION position) { return FromPos(position)->data; }
    const TYPE& GetAt(POSITION position) const { return FromPos(position)->data; }
    void SetAt(POSITION pos, ARG_TYPE newElement) { FromPos(pos)->data = newElement; }
    void RemoveAt(POSITION position) { Unlink(FromPos(position)); }

    // A null position inserts at the head (InsertBefore) or tail (InsertAfter).
    POSITION InsertBefore(POSITION position, ARG_TYPE newElement) {
        if (!position) return AddHead(newElement);
        CNode* at = FromPos(position);
        return ToPos(Link(NewNode(newElement), at->pPrev, at));
    }
    POSITION InsertAfter(POSITION position, ARG_TYPE newElement) {
        if (!position) return AddTail(newElement);
        CNode* at = FromPos(position);
        return ToPos(Link(NewNode(newElement), at, at->pNext));
    }

    // First element equal to searchValue after startAfter (from the head when null).
    POSITION Find(ARG_TYPE searchValue, POSITION startAfter = nullptr) const {
        // Starting behind startAfter lets a caller step through repeated matches by passing the
        // last result back in.
        CNode* p = startAfter ? FromPos(startAfter)->pNext : m_pNodeHead;
        for (; p; p = p->pNext)
            if (CompareElements<TYPE, std::remove_cv_t<std::remove_reference_t<ARG_TYPE>>>(&p->data, &searchValue))
                return ToPos(p);
        return nullptr;
    }
    // Position of the 0-based nIndex-th element; null when out of range.
    POSITION FindIndex(INT_PTR nIndex) const {
        if (nIndex < 0 || nIndex >= m_nCount) return nullptr;
        CNode* p = m_pNodeHead;
        while (nIndex--) p = p->pNext;
        return ToPos(p);
    }

    // Count, then the elements in order (SerializeElements).
    void Serialize(CArchive& ar) override;

protected:
    static POSITION ToPos(CNode* p) { return reinterpret_cast<POSITION>(p); }
    static CNode* FromPos(POSITION pos) {
        // Null and the CMap start marker are caught here. Other values must be live nodes of this
        // list, as they are cast without a further check.
        if (!pos || pos == BEFORE_START_POSITION) AfxThrowInvalidArgException();
        return reinterpret_cast<CNode*>(pos);
    }
    static CNode* NonEmpty(CNode* p) {
        if (!p) AfxThrowInvalidArgException();
        return p;
    }
    static CNode* NewNode(ARG_TYPE v) {
        try {
            // The links stay null until Link sets them. Copying v happens inside the try as well,
            // so a std::bad_alloc from the element's copy also becomes a CMemoryException.
            return new CNode{nullptr, nullptr, TYPE(v)};
        } catch (const std::bad_alloc&) {
            AfxThrowMemoryException();
        }
    }
    // A null prev makes p the head and a null next makes it the tail; in an empty list both happen
    // at once. When both are given they must be neighbours, or the nodes between them drop out of
    // the chain.
    CNode* Link(CNode* p, CNode* prev, CNode* next) {
        p->pPrev = prev;
        p->pNext = next;
        if (prev) prev->pNext = p; else m_pNodeHead = p;
        if (next) next->pPrev = p; else m_pNodeTail = p;
        ++m_nCount;
        return p;
    }
    // Undoes Link and also deletes the node, so callers must take what they need from p
    // beforehand.
    void Unlink(CNode* p) {
        if (p->pPrev) p->pPrev->pNext = p->pNext; else m_pNodeHead = p->pNext;
        if (p->pNext) p->pNext->pPrev = p->pPrev; else m_pNodeTail = p->pPrev;
        --m_nCount;
        delete p;
    }

    CNode* m_pNodeHead = nullptr;
    CNode* m_pNodeTail = nullptr;
    INT_PTR m_nCount = 0;
};

// ---- CMap -------------------------------------------------------------------

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
class CMap : public CObject {
public:
    using BASE_KEY = KEY;
    using BASE_ARG_KEY = ARG_KEY;
    using BASE_VALUE = VALUE;
    using BASE_ARG_VALUE = ARG_VALUE;

    struct CPair {
        // An entry sits in the bucket its key hashed to, so the key is const while the value may
        // be changed in place.
        const KEY key;
        VALUE value;
    };

protected:
    // Deriving from CPair lets PLookup hand out an entry as a pair and PGetNextAssoc cast that
    // pair back to the entry.
    struct CAssoc : CPair {
        CAssoc(ARG_KEY k, UINT h) : CPair{KEY(k), VALUE()}, pNext(nullptr), nHashValue(h) {}
        CAssoc* pNext;
        // The full hash, before the modulo. It lets InitHashTable and After find the bucket
        // without hashing the key again, and lets Find pass over entries with another hash before
        // comparing keys.
        UINT nHashValue;
    };

public:
    explicit CMap(INT_PTR nBlockSize = 10) { (void)nBlockSize; }
    ~CMap() override { Clear(); }

    INT_PTR GetCount() const { return m_nCount; }
    INT_PTR GetSize() const { return m_nCount; }
    BOOL IsEmpty() const { return m_nCount == 0; }

    BOOL Lookup(ARG_KEY key, VALUE& rValue) const {
        const CAssoc* a = Find(key);
        if (!a) return FALSE;
        rValue = a->value;
        return TRUE;
    }
    const CPair* PLookup(ARG_KEY key) const { return Find(key); }
    CPair* PLookup(ARG_KEY key) { return Find(key); }

    // The value of key, inserted (value-initialised) when missing.
    VALUE& operator[](ARG_KEY key) {
        // One hash serves both the lookup and the insertion. The returned reference outlives later
        // insertions and InitHashTable, since entries are relinked there rather than copied.
        UINT h = HashKey<ARG_KEY>(key);
        if (CAssoc* a = Find(key, h)) return a->value;
        // The table is allocated at the first insertion unless InitHashTable did so earlier. It
        // must exist before the bucket below is indexed.
        if (m_table.empty()) InitHashTable(m_nHashTableSize);
        CAssoc* a = nullptr;
        try {
            a = new CAssoc(key, h);
        } catch (const std::bad_alloc&) {
            AfxThrowMemoryException();
        }
        // An integer key 0x123 hashes to 18 and lands in bucket 1 of 17.
        UINT b = h % m_nHashTableSize;
        a->pNext = m_table[b];
        m_table[b] = a;
        ++m_nCount;
        return a->value;
    }
    void SetAt(ARG_KEY key, ARG_VALUE newValue) { (*this)[key] = newValue; }

    BOOL RemoveKey(ARG_KEY key) {
        if (m_table.empty()) return FALSE;
        UINT h = HashKey<ARG_KEY>(key);
        // pp points at the link that leads to an entry, be it the bucket head or a pNext, so
        // removing the first entry of a chain needs no special case.
        CAssoc** pp = &m_table[h % m_nHashTableSize];
        for (; *pp; pp = &(*pp)->pNext) {
            CAssoc* a = *pp;
            if (a->nHashValue == h && CompareElements<KEY, std::remove_cv_t<std::remove_reference_t<ARG_KEY>>>(&a->key, &key)) {
                *pp = a->pNext;
                delete a;
                --m_nCount;
                return TRUE;
            }
        }
        return FALSE;
    }
    // Empties the map; the table keeps its size.
    void RemoveAll() { Clear(); }

    // Iteration: null for an empty map, else a start marker for GetNextAssoc.
    POSITION GetStartPosition() const { return m_nCount == 0 ? nullptr : BEFORE_START_POSITION; }
    // The following position is worked out before returning, so the entry just delivered may be
    // removed without breaking the walk. rNextPosition becomes null after the last entry, and
    // passing that null back in throws.
    void GetNextAssoc(POSITION& rNextPosition, KEY& rKey, VALUE& rValue) const {
        const CAssoc* a = Current(rNextPosition);
        rKey = a->key;
        rValue = a->value;
        rNextPosition = reinterpret_cast<POSITION>(const_cast<CAssoc*>(After(a)));
    }
    const CPair* PGetFirstAssoc() const { return First(); }
    CPair* PGetFirstAssoc() { return const_cast<CAssoc*>(First()); }
    const CPair* PGetNextAssoc(const CPair* pAssoc) const {
        if (!pAssoc) AfxThrowInvalidArgException();
        // pAssoc must be an entry of this map, because After reads the link and hash stored with
        // it and uses this map's buckets.
        return After(static_cast<const CAssoc*>(pAssoc));
    }
    CPair* PGetNextAssoc(const CPair* pAssoc) {
        if (!pAssoc) AfxThrowInvalidArgException();
        return const_cast<CAssoc*>(After(static_cast<const CAssoc*>(pAssoc)));
    }

    UINT GetHashTableSize() const { return m_nHashTableSize; }
    // Sets the number of buckets. Entries already in the map are moved to their
    // new buckets (walked in iteration order, each put at its new bucket's head).
    // Count, then key and value of each entry in iteration order; reading
    // enters them with SetAt.
    void Serialize(CArchive& ar) override;

    // With bAllocNow false and no table yet, just the size is recorded and operator[] allocates
    // later.
    void InitHashTable(UINT hashSize, BOOL bAllocNow = TRUE) {
        if (hashSize == 0) AfxThrowInvalidArgException();
        std::vector<CAssoc*> old;
        old.swap(m_table);
        m_nHashTableSize = hashSize;
        if (bAllocNow || !old.empty()) {
            try {
                m_table.assign(hashSize, nullptr);
            } catch (const std::bad_alloc&) {
                m_table.swap(old);
                m_nHashTableSize = UINT(m_table.size());
                AfxThrowMemoryException();
            }
        }
        // Entries are relinked, not copied, so pointers from PLookup stay valid. Hash 18 moves
        // from bucket 1 of 17 to bucket 3 of 5. Entries of one old chain that meet again in a new
        // bucket come out in reverse order, since each goes to the head.
        for (CAssoc* head : old) {
            for (CAssoc* a = head; a;) {
                CAssoc* next = a->pNext;
                UINT b = a->nHashValue % m_nHashTableSize;
                a->pNext = m_table[b];
                m_table[b] = a;
                a = next;
            }
        }
    }

protected:
    CAssoc* Find(ARG_KEY key, UINT h) const {
        if (m_table.empty()) return nullptr;
        for (CAssoc* a = m_table[h % m_nHashTableSize]; a; a = a->pNext)
            if (a->nHashValue == h && CompareElements<KEY, std::remove_cv_t<std::remove_reference_t<ARG_KEY>>>(&a->key, &key))
                return a;
        return nullptr;
    }
    CAssoc* Find(ARG_KEY key) const { return m_table.empty() ? nullptr : Find(key, HashKey<ARG_KEY>(key)); }
    const CAssoc* FirstFrom(size_t bucket) const {
        for (; bucket < m_table.size(); ++bucket)
            if (m_table[bucket]) return m_table[bucket];
        return nullptr;
    }
    const CAssoc* First() const { return FirstFrom(0); }
    // Follows the chain first, then scans the later buckets. For an entry with hash 18 in 17
    // buckets and no successor, the scan resumes at bucket 2. Null means that the walk is over.
    const CAssoc* After(const CAssoc* a) const {
        if (a->pNext) return a->pNext;
        return FirstFrom(size_t(a->nHashValue % m_nHashTableSize) + 1);
    }
    const CAssoc* Current(POSITION pos) const {
        if (pos == BEFORE_START_POSITION) {
            const CAssoc* a = First();
            // The map may have been emptied since GetStartPosition handed out the marker.
            if (!a) AfxThrowInvalidArgException();
            return a;
        }
        if (!pos) AfxThrowInvalidArgException();
        return reinterpret_cast<const CAssoc*>(pos);
    }
    // Deletes the entries but keeps the bucket vector. The heads are set to null so that later
    // lookups do not follow pointers to deleted entries.
    void Clear() {
        for (CAssoc*& head : m_table) {
            for (CAssoc* a = head; a;) {
                CAssoc* next = a->pNext;
                delete a;
                a = next;
            }
            head = nullptr;
        }
        m_nCount = 0;
    }

    // Either empty, when not yet allocated, or m_nHashTableSize chain heads. The map owns its
    // entries through these chains.
    std::vector<CAssoc*> m_table;
    UINT m_nHashTableSize = 17;
    INT_PTR m_nCount = 0;
};

// ---- typed pointer wrappers ----------------------------------------------------

template <class BASE_CLASS, class TYPE>
class CTypedPtrArray : public BASE_CLASS {
public:
    // The base class stores a more general pointer type. The static_cast does no run-time check,
    // so the elements put in must really be of TYPE.
    TYPE GetAt(INT_PTR nIndex) const { return static_cast<TYPE>(BASE_CLASS::GetAt(nIndex)); }
    // Treats the stored pointer itself as a TYPE, so that assigning through the reference changes
    // the array. This relies on both pointer types representing an object by the same address.
    TYPE& ElementAt(INT_PTR nIndex) { return reinterpret_cast<TYPE&>(BASE_CLASS::ElementAt(nIndex)); }
    void SetAt(INT_PTR nIndex, TYPE ptr) { BASE_CLASS::SetAt(nIndex, ptr); }
    void SetAtGrow(INT_PTR nIndex, TYPE newElement) { BASE_CLASS::SetAtGrow(nIndex, newElement); }
    INT_PTR Add(TYPE newElement) { return BASE_CLASS::Add(newElement); }
    void InsertAt(INT_PTR nIndex, TYPE newElement, INT_PTR nCount = 1) { BASE_CLASS::InsertAt(nIndex, newElement, nCount); }
    TYPE operator[](INT_PTR nIndex) const { return GetAt(nIndex); }
    TYPE& operator[](INT_PTR nIndex) { return ElementAt(nIndex); }
};

template <class BASE_CLASS, class TYPE>
class CTypedPtrList : public BASE_CLASS {
public:
    explicit CTypedPtrList(INT_PTR nBlockSize = 10) : BASE_CLASS(nBlockSize) {}
    // As with CTypedPtrArray, the non-const forms refer to the stored pointer itself, while the
    // const ones return a converted copy.
    TYPE& GetHead() { return reinterpret_cast<TYPE&>(BASE_CLASS::GetHead()); }
    TYPE GetHead() const { return static_cast<TYPE>(BASE_CLASS::GetHead()); }
    TYPE& GetTail() { return reinterpret_cast<TYPE&>(BASE_CLASS::GetTail()); }
    TYPE GetTail() const { return static_cast<TYPE>(BASE_CLASS::GetTail()); }
    TYPE RemoveHead() { return static_cast<TYPE>(BASE_CLASS::RemoveHead()); }
    TYPE RemoveTail() { return static_cast<TYPE>(BASE_CLASS::RemoveTail()); }
    TYPE& GetNext(POSITION& rPosition) { return reinterpret_cast<TYPE&>(BASE_CLASS::GetNext(rPosition)); }
    TYPE GetNext(POSITION& rPosition) const { return static_cast<TYPE>(BASE_CLASS::GetNext(rPosition)); }
    TYPE& GetPrev(POSITION& rPosition) { return reinterpret_cast<TYPE&>(BASE_CLASS::GetPrev(rPosition)); }
    TYPE GetPrev(POSITION& rPosition) const { return static_cast<TYPE>(BASE_CLASS::GetPrev(rPosition)); }
    TYPE& GetAt(POSITION position) { return reinterpret_cast<TYPE&>(BASE_CLASS::GetAt(position)); }
    TYPE GetAt(POSITION position) const { return static_cast<TYPE>(BASE_CLASS::GetAt(position)); }
    void SetAt(POSITION pos, TYPE newElement) { BASE_CLASS::SetAt(pos, newElement); }
    POSITION AddHead(TYPE newElement) { return BASE_CLASS::AddHead(newElement); }
    POSITION AddTail(TYPE newElement) { return BASE_CLASS::AddTail(newElement); }
    void AddHead(CTypedPtrList* pNewList) { BASE_CLASS::AddHead(pNewList); }
    void AddTail(CTypedPtrList* pNewList) { BASE_CLASS::AddTail(pNewList); }
};

template <class BASE_CLASS, class KEY, class VALUE>
class CTypedPtrMap : public BASE_CLASS {
public:
    explicit CTypedPtrMap(INT_PTR nBlockSize = 10) : BASE_CLASS(nBlockSize) {}
    BOOL Lookup(typename BASE_CLASS::BASE_ARG_KEY key, VALUE& rValue) const {
        // The base fills a value of its own type, which is converted on a hit; on a miss rValue
        // keeps what it had.
        typename BASE_CLASS::BASE_VALUE v{};
        if (!BASE_CLASS::Lookup(key, v)) return FALSE;
        rValue = static_cast<VALUE>(v);
        return TRUE;
    }
    VALUE& operator[](typename BASE_CLASS::BASE_ARG_KEY key) { return reinterpret_cast<VALUE&>(BASE_CLASS::operator[](key)); }
    void SetAt(KEY key, VALUE newValue) { BASE_CLASS::SetAt(key, newValue); }
    BOOL RemoveKey(KEY key) { return BASE_CLASS::RemoveKey(key); }
    void GetNextAssoc(POSITION& rPosition, KEY& rKey, VALUE& rValue) const {
        // The base writes its own key and value types, so they pass through locals before the
        // conversion to KEY and VALUE.
        typename BASE_CLASS::BASE_KEY k{};
        typename BASE_CLASS::BASE_VALUE v{};
        BASE_CLASS::GetNextAssoc(rPosition, k, v);
        rKey = static_cast<KEY>(k);
        rValue = static_cast<VALUE>(v);
    }
};

// ---- serialisation of elements ---------------------------------------------------
//
// SerializeElements writes or reads nCount elements. The forms given here:
// CString in the archive string form; pointers to CObject classes as object
// records (WriteObject/ReadObject); other trivially copyable types as their
// bytes, as the framework does (little-endian on this machine). Other element
// types need a specialisation, e.g.
//     template <> void SerializeElements<CPolygon>(CArchive& ar, CPolygon* p, INT_PTR n);
// without one, serialising them throws CNotSupportedException.

template <class TYPE>
constexpr ULONGLONG MorvalenMinStoredBytes() {
    // Pointers are tested first because they are trivially copyable too and would otherwise be
    // counted by sizeof, although they are stored as object records and not as addresses.
    if constexpr (std::is_pointer_v<TYPE>) return 2;
    else if constexpr (std::is_same_v<TYPE, CString>) return 1;
    else if constexpr (std::is_trivially_copyable_v<TYPE>) return sizeof(TYPE);
    else return 1;
}

template <class TYPE>
inline void SerializeElements(CArchive& ar, TYPE* pElements, INT_PTR nCount) {
    // An empty CArray arrives here with a null m_pData and a count of 0.
    if (nCount <= 0 || !pElements) return;
    if constexpr (std::is_same_v<TYPE, CString>) {
        for (INT_PTR i = 0; i < nCount; ++i) {
            if (ar.IsStoring()) ar << pElements[i];
            else ar >> pElements[i];
        }
    } else if constexpr (std::is_pointer_v<TYPE>) {
        using P = std::remove_cv_t<std::remove_pointer_t<TYPE>>;
        if constexpr (std::is_base_of_v<CObject, P>) {
            for (INT_PTR i = 0; i < nCount; ++i) {
                if (ar.IsStoring()) {
                    ar.WriteObject(pElements[i]);
                } else {
                    CObject* pOb = ar.ReadObject(nullptr);
                    TYPE p = dynamic_cast<TYPE>(pOb);
                    // A null object stays null in the element; an object of another class fails
                    // the dynamic_cast and is refused here.
                    if (pOb && !p) AfxThrowArchiveException(CArchiveException::badClass, ar.m_strFileName);
                    pElements[i] = p;
                }
            }
        } else {
            AfxThrowNotSupportedException();
        }
    } else if constexpr (std::is_trivially_copyable_v<TYPE>) {
        size_t bytes = size_t(nCount) * sizeof(TYPE);
        char* p = reinterpret_cast<char*>(pElements);
        for (size_t done = 0; done < bytes;) {
            // Read and Write are given a UINT count, which a large array can exceed, so the bytes
            // go in pieces of at most 1 GiB: 2.5 GiB takes three.
            UINT chunk = UINT(morvalen_min(bytes - done, size_t(1) << 30));
            if (ar.IsStoring()) ar.Write(p + done, chunk);
            else if (ar.Read(p + done, chunk) != chunk) AfxThrowArchiveException(CArchiveException::endOfFile, ar.m_strFileName);
            done += chunk;
        }
    } else {
        AfxThrowNotSupportedException();
    }
}

template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::Serialize(CArchive& ar) {
    CObject::Serialize(ar);
    if (ar.IsStoring()) {
        ar.WriteCount(DWORD_PTR(m_nSize));
    } else {
        DWORD_PTR n = ar.ReadCount();
        // The count comes from the archive, so it goes through CheckRemaining before SetSize
        // allocates for it.
        ar.CheckRemaining(n, MorvalenMinStoredBytes<TYPE>());
        // Must precede SerializeElements, which fills m_pData in place. Elements that were there
        // before are cut off or overwritten, so loading replaces the content; the -1 keeps the
        // growth hint.
        SetSize(INT_PTR(n), -1);
    }
    SerializeElements<TYPE>(ar, m_pData, m_nSize);
}

template <class TYPE, class ARG_TYPE>
void CList<TYPE, ARG_TYPE>::Serialize(CArchive& ar) {
    CObject::Serialize(ar);
    if (ar.IsStoring()) {
        ar.WriteCount(DWORD_PTR(m_nCount));
        // Nodes are not contiguous, so the elements go one at a time, in the same layout that a
        // CArray of this type writes.
        for (CNode* p = m_pNodeHead; p; p = p->pNext) SerializeElements<TYPE>(ar, &p->data, 1);
    } else {
        DWORD_PTR n = ar.ReadCount();
        ar.CheckRemaining(n, MorvalenMinStoredBytes<TYPE>());
        while (n--) {
            TYPE v{};
            SerializeElements<TYPE>(ar, &v, 1);
            // Appends to what the list already holds, so a caller that wants a replacement empties
            // it first.
            AddTail(v);
        }
    }
}

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
void CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>::Serialize(CArchive& ar) {
    CObject::Serialize(ar);
    if (ar.IsStoring()) {
        ar.WriteCount(DWORD_PTR(m_nCount));
        for (const CAssoc* a = First(); a; a = After(a)) {
            // SerializeElements takes a non-const pointer because it serves both directions; when
            // storing, the key is just a source.
            SerializeElements<KEY>(ar, const_cast<KEY*>(&a->key), 1);
            SerializeElements<VALUE>(ar, const_cast<VALUE*>(&a->value), 1);
        }
    } else {
        DWORD_PTR n = ar.ReadCount();
        ar.CheckRemaining(n, MorvalenMinStoredBytes<KEY>() + MorvalenMinStoredBytes<VALUE>());
        while (n--) {
            KEY k{};
            VALUE v{};
            SerializeElements<KEY>(ar, &k, 1);
            SerializeElements<VALUE>(ar, &v, 1);
            // Entries already in the map stay, and an equal key gets the new value. Each new key
            // goes to the head of its bucket, so two entries of one bucket written as b, a are
            // walked as a, b after loading into an empty map of the same table size.
            SetAt(k, v);
        }
    }
}
