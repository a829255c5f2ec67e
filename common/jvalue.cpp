/*
 * Builds, queries, copies and frees trees of JSON values and writes them as text; nothing here
 * parses JSON. Text is escaped once, when a CJString is made from it, so writing only adds quotes
 * and CJValueRef undoes the escaping on reading. Object keys are CJString values too, so hashing
 * and comparing work on escaped text. Containers own their children, and a NULL child counts as
 * null. Their destructors pass the children to a list kept per thread, which the outermost one
 * empties in a loop.
 */
#include "common/jvalue.h"

#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <climits>
#include <string>
#include <vector>

namespace {

// NULL stays NULL, so a string without text remains one when copied. The result must be released
// with delete[].
char* HeapCopy(const char* psz) {
    if (!psz) return nullptr;
    size_t n = std::strlen(psz);
    char* p = new char[n + 1];
    std::memcpy(p, psz, n + 1);
    return p;
}

// Truncation toward zero into the int range; out-of-range values saturate and
// NaN gives 0, instead of the undefined conversion.
int TruncToInt(double d) {
    // Tested first because NaN fails both comparisons below and would reach the cast.
    if (std::isnan(d)) return 0;
    if (d >= 2147483647.0) return INT_MAX;
    if (d <= -2147483648.0) return INT_MIN;
    return int(d);
}

CString ValueText(const CJValue* p) { return p ? p->ToString() : CString("null"); }

// Values waiting to be deleted by the outermost container destructor running on
// this thread. Nested containers hand their members here instead of deleting
// them recursively, so that destroying a deeply nested tree needs no deep stack.
thread_local std::vector<CJValue*>* t_pPendingDeletes = nullptr;

// The outermost call owns the list and loops over it; calls made from destructors inside that loop
// only append. For [[[1]]] the outer array queues the middle one, whose deletion queues the inner
// one, whose deletion queues the number, so the destructors never nest deeper than one level.
template <class Range>
void DeleteValues(const Range& values) {
    if (t_pPendingDeletes) {
        for (CJValue* p : values)
            if (p) t_pPendingDeletes->push_back(p);
        return;
    }
    std::vector<CJValue*> pending;
    for (CJValue* p : values)
        if (p) pending.push_back(p);
    t_pPendingDeletes = &pending;
    while (!pending.empty()) {
        CJValue* p = pending.back();
        // Taken off the list before the delete, since the destructor may append to the vector and
        // move its storage.
        pending.pop_back();
        delete p;
    }
    // The pointer refers to a local vector, so it must be cleared before that vector goes out of
    // scope.
    t_pPendingDeletes = nullptr;
}

}  // namespace

// ---------------------------------------------------------------- text

CString JsonEscape(const CString& strText) {
    // Works on single bytes. The bytes of a multi-byte UTF-8 character are all 0x80 or above,
    // match no case and pass through unchanged.
    std::string out;
    const std::string& s = strText.str();
    out.reserve(s.size() + 8);
    for (char c : s) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '/': out += "\\/"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: out += c; break;
        }
    }
    return CString(std::move(out));
}

CString JsonUnescape(const CString& strText) {
    std::string out;
    const std::string& s = strText.str();
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\') {
            out += s[i];
            continue;
        }
        if (i + 1 >= s.size()) break;  // a trailing backslash is dropped
        // Consumes the escaped character together with its backslash, so two backslashes followed
        // by n give one backslash and the letter n, not a line feed.
        char c = s[++i];
        switch (c) {
        case '"':
        case '/':
        case '\\': out += c; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        default: break;  // unknown escapes are removed with their backslash
        }
    }
    return CString(std::move(out));
}

// ---------------------------------------------------------------- CJValueRef

CString CJValueRef::AsString() const {
    switch (nType) {
    case CJValue::JNUMBER: {
        CString s;
        // Drops the fraction, so 3.9 gives "3" and -3.9 gives "-3"; CJNumber::ToString keeps it.
        s.Format("%d", TruncToInt(*static_cast<const double*>(pValue)));
        return s;
    }
    case CJValue::JBOOL: return *static_cast<const BYTE*>(pValue) ? "true" : "false";
    case CJValue::JSTRING: return pValue ? JsonUnescape(static_cast<const char*>(pValue)) : CString();
    default: return CString();
    }
}

int CJValueRef::AsInt() const {
    switch (nType) {
    case CJValue::JNUMBER: return TruncToInt(*static_cast<const double*>(pValue));
    case CJValue::JBOOL: return *static_cast<const BYTE*>(pValue) ? 1 : 0;
    // Converts the unescaped text; "12abc" gives 12 and text without a leading number gives 0.
    case CJValue::JSTRING: return pValue ? std::atoi(AsString().GetString()) : 0;
    default: return 0;
    }
}

// ---------------------------------------------------------------- null, bool, number

CJValue::~CJValue() = default;
CJValueRef CJValue::GetRef() const { return CJValueRef{nullptr, m_nType}; }
CString CJValue::ToString() const { return "null"; }
// Containers print a NULL child as null, so a tree cloned this way still writes the same null.
CJValue* CJValue::Clone() const { return nullptr; }

// The reference points into this object and must not be used after the value is deleted.
CJValueRef CJBool::GetRef() const { return CJValueRef{&m_bValue, m_nType}; }
CString CJBool::ToString() const { return m_bValue ? "true" : "false"; }
CJValue* CJBool::Clone() const { return new CJBool(m_bValue != 0); }

CJValueRef CJNumber::GetRef() const { return CJValueRef{&m_dValue, m_nType}; }

CString CJNumber::ToString() const {
    CString s;
    double a = std::fabs(m_dValue);
    // The range test keeps the int conversion defined. 5.0 is written as 5, 2.5 as 2.500000000000,
    // and 3000000000 takes the second branch, with twelve decimals, because it exceeds an int.
    if (a < 2147483648.0 && a - std::trunc(a) < 1e-12)
        s.Format("%d", int(m_dValue));
    else
        s.Format("%.12lf", m_dValue);
    return s;
}

CJValue* CJNumber::Clone() const { return new CJNumber(m_dValue); }

// ---------------------------------------------------------------- string

CJString::CJString(const CString& strText) : CJValue(JSTRING), m_pszText(HeapCopy(JsonEscape(strText))) {}

// Copies the escaped text as it is; passing it through JsonEscape again would double its
// backslashes.
CJString::CJString(const CJString& other) : CJValue(JSTRING), m_pszText(HeapCopy(other.m_pszText)) {}

CJString& CJString::operator=(const CJString& other) {
    if (this != &other) {
        // The copy is made before the old text is freed, so a failed allocation leaves this string
        // intact.
        char* p = HeapCopy(other.m_pszText);
        delete[] m_pszText;
        m_pszText = p;
    }
    return *this;
}

CJString::~CJString() { delete[] m_pszText; }

// Hands out the internal buffer, which assignment to this string or its destruction frees.
CJValueRef CJString::GetRef() const { return CJValueRef{m_pszText, m_nType}; }

CString CJString::ToString() const {
    CString s("\"");
    s += m_pszText ? m_pszText : "";
    s += '"';
    return s;
}

CJValue* CJString::Clone() const { return new CJString(*this); }

// A string without text equals an empty one. HashKey returns 0 for both, which keeps equal keys in
// the same bucket.
bool operator==(const CJString& a, const CJString& b) {
    return std::strcmp(a.m_pszText ? a.m_pszText : "", b.m_pszText ? b.m_pszText : "") == 0;
}

// The product of the key's bytes as unsigned values, in unsigned 32-bit
// arithmetic, starting from the first; the empty key hashes to 0.
template <>
UINT HashKey<const CJString&>(const CJString& key) {
    // For "ab" this is 97 * 98 = 9506, which is bucket 3 of 17. "ba" gives the same product, and
    // operator== tells them apart. Changing the hash changes the order in which members are
    // written.
    const char* p = key.GetText();
    if (!p || !*p) return 0;
    UINT h = static_cast<unsigned char>(*p);
    for (++p; *p; ++p) h *= static_cast<unsigned char>(*p);
    return h;
}

// ---------------------------------------------------------------- array

CJArray::CJArray(int nCount, ...) : CJValue(JARRAY) {
    // The argument list carries neither count nor types, so nCount must match the number of
    // CJValue pointers really passed.
    va_list args;
    va_start(args, nCount);
    for (int i = 0; i < nCount; ++i) m_aValues.Add(va_arg(args, CJValue*));
    va_end(args);
}

CJArray::~CJArray() { DeleteValues(m_aValues); }

CJValueRef CJArray::GetRef() const { return CJValueRef{&m_aValues, m_nType}; }

CString CJArray::ToString() const {
    std::string out = "[";
    for (INT_PTR i = 0; i < m_aValues.GetSize(); ++i) {
        if (i) out += ',';
        out += ValueText(m_aValues[i]).str();
    }
    out += ']';
    return CString(std::move(out));
}

CJValue* CJArray::Clone() const {
    CJArray* p = new CJArray();
    for (const CJValue* v : m_aValues) p->m_aValues.Add(v ? v->Clone() : nullptr);
    return p;
}

CJValue* CJArray::GetAt(INT_PTR nIndex) const {
    if (nIndex < 0) AfxThrowInvalidArgException();
    // NULL can also be a stored null element; compare the index with GetSize to tell the two
    // apart.
    return nIndex < m_aValues.GetSize() ? m_aValues[nIndex] : nullptr;
}

// ---------------------------------------------------------------- object

CJObject::CJObject() : CJValue(JOBJECT), m_map(10) { m_map.InitHashTable(17); }

CJObject::~CJObject() { RemoveAll(); }

CJValueRef CJObject::GetRef() const { return CJValueRef{&m_map, m_nType}; }

CString CJObject::ToString() const {
    std::string out = "{";
    bool bFirst = true;
    for (const CJMap::CPair* p = m_map.PGetFirstAssoc(); p; p = m_map.PGetNextAssoc(p)) {
        if (!bFirst) out += ',';
        bFirst = false;
        out += p->key.ToString().str();
        out += ':';
        out += ValueText(p->value).str();
    }
    out += '}';
    return CString(std::move(out));
}

// Uses the Set overload taking a CJString, so keys are copied already escaped.
CJValue* CJObject::Clone() const {
    CJObject* pClone = new CJObject();
    for (const CJMap::CPair* p = m_map.PGetFirstAssoc(); p; p = m_map.PGetNextAssoc(p))
        pClone->Set(p->key, p->value ? p->value->Clone() : nullptr);
    return pClone;
}

// Making a CJString escapes the key, so a lookup of a/b finds the member stored as a\/b.
CJValue* CJObject::Get(const CString& strKey) const { return Get(CJString(strKey)); }

CJValue* CJObject::Get(const CJString& key) const {
    const CJMap::CPair* p = m_map.PLookup(key);
    // NULL means either no such member or a member stored as NULL.
    return p ? p->value : nullptr;
}

void CJObject::Set(const CString& strKey, CJValue* pValue) { Set(CJString(strKey), pValue); }

void CJObject::Set(const CJString& key, CJValue* pValue) {
    if (CJMap::CPair* p = m_map.PLookup(key)) {
        // The old value is deleted before the new one is stored, so pValue must not be a part of
        // the old value's tree.
        if (p->value != pValue) delete p->value;  // setting the stored value again keeps it
        p->value = pValue;
        return;
    }
    m_map[key] = pValue;
}

void CJObject::SetString(const CString& strKey, const CString& strValue) { Set(strKey, new CJString(strValue)); }

CString CJObject::GetText(const CString& strKey) const {
    const CJValue* p = Get(strKey);
    return p ? p->GetRef().AsString() : CString();
}

BOOL CJObject::Remove(const CString& strKey) {
    CJString key(strKey);
    CJMap::CPair* p = m_map.PLookup(key);
    if (!p) return FALSE;
    // Saved first, because the pair must not be read once RemoveKey has removed it.
    CJValue* pValue = p->value;
    m_map.RemoveKey(key);
    delete pValue;
    return TRUE;
}

void CJObject::RemoveAll() {
    // Detaches the values and empties the map before deleting anything, so no pair ever refers to
    // a deleted value.
    std::vector<CJValue*> values;
    values.reserve(size_t(m_map.GetCount()));
    for (CJMap::CPair* p = m_map.PGetFirstAssoc(); p; p = m_map.PGetNextAssoc(p)) {
        values.push_back(p->value);
        p->value = nullptr;
    }
    m_map.RemoveAll();
    DeleteValues(values);
}
