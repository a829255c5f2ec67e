/*
 * Turns numbers, strings and linked objects into a byte stream over a CFile, and back. Both
 * directions share m_buf: while storing, m_cur counts bytes waiting to be written; while loading,
 * the unread bytes lie between m_cur and m_max. Above the buffer sit the scalar and string
 * formats, then object storage, which numbers classes and objects in one sequence and replaces
 * repeats with an index tag. Loading rebuilds that numbering in m_loadArray, so both sides must
 * register entries in the same order. Flush or Close must run before the file's own position or
 * contents can be relied on.
 */
#include "afxarch.h"

#include <bit>
#include <cstring>
#include <unordered_map>

#include "afxfile.h"

namespace {
constexpr WORD kNullTag = 0x0000;
constexpr WORD kNewClassTag = 0xFFFF;
constexpr WORD kClassTag = 0x8000;
constexpr WORD kBigObjectTag = 0x7FFF;
constexpr DWORD kBigClassTag = 0x80000000u;
// Keeps indices well below bit 31, which kBigClassTag uses to mark a class.
constexpr DWORD kMaxMapCount = 0x3FFFFFFEu;
constexpr WORD kMaxClassNameLength = 64;
}  // namespace

struct CArchive::Maps {
    // Objects and classes are keyed by address and share one index sequence. A stored object must
    // stay alive until the archive is done, since another one allocated at its address would be
    // written as a reference to the first.
    std::unordered_map<const void*, DWORD> store;
    // Holds only classes whose schema in the stream differs from the running one, so later short
    // tags for the class still report the stream's number.
    std::unordered_map<const CRuntimeClass*, UINT> schema;
};

CArchive::CArchive(CFile* pFile, UINT nMode, int nBufSize, void* lpBuf) : m_pFile(pFile), m_nMode(nMode) {
    (void)lpBuf;
    if (!pFile) AfxThrowInvalidArgException();
    // lpBuf is ignored and the archive keeps its own buffer, of at least 128 bytes.
    m_buf.resize(size_t(morvalen_max(nBufSize, 128)));
    m_strFileName = pFile->GetFilePath();
    // Slot 0 stands for the null object, so a tag of 0 resolves through the same lookup as other
    // references.
    m_loadArray.push_back({LoadEntry::kNull, nullptr});
    m_maps = new Maps;  // last: nothing after it throws, so the destructor always frees it
}

// A CException raised by the final flush is swallowed here, because a destructor must not throw. A
// caller that needs to know about write errors has to call Close itself. With bNoFlushOnDelete,
// pending bytes are dropped.
CArchive::~CArchive() {
    if (m_pFile && !(m_nMode & bNoFlushOnDelete)) {
        try {
            Close();
        } catch (CException* e) {
            e->Delete();
        }
    }
    Abort();
    delete m_maps;
}

// A closed or aborted archive fails here first, so the code behind this check may use m_pFile
// without testing it.
void CArchive::CheckLoading() const {
    if (!m_pFile) AfxThrowArchiveException(CArchiveException::genericException, m_strFileName);
    if (!IsLoading()) AfxThrowArchiveException(CArchiveException::writeOnly, m_strFileName);
}

void CArchive::CheckStoring() const {
    if (!m_pFile) AfxThrowArchiveException(CArchiveException::genericException, m_strFileName);
    if (!IsStoring()) AfxThrowArchiveException(CArchiveException::readOnly, m_strFileName);
}

BOOL CArchive::IsBufferEmpty() const {
    if (IsStoring()) return m_cur == 0;
    if (m_cur < m_max) return FALSE;
    return (!m_pFile || GetRemaining() == 0) ? TRUE : FALSE;
}

// The schema can be fetched once: reading it resets the field to UINT(-1), which a second call
// then returns.
UINT CArchive::GetObjectSchema() {
    UINT n = m_nObjectSchema;
    m_nObjectSchema = UINT(-1);
    return n;
}

ULONGLONG CArchive::GetRemaining() const {
    ULONGLONG buffered = IsLoading() ? ULONGLONG(m_max - m_cur) : 0;
    if (!m_pFile) return buffered;
    ULONGLONG len = m_pFile->GetLength();
    ULONGLONG pos = m_pFile->GetPosition();
    // A file position beyond the end counts as nothing left instead of wrapping the unsigned
    // subtraction.
    return buffered + (len > pos ? len - pos : 0);
}

void CArchive::CheckRemaining(ULONGLONG nBytes) const {
    if (nBytes > GetRemaining()) AfxThrowArchiveException(CArchiveException::endOfFile, m_strFileName);
}

void CArchive::CheckRemaining(ULONGLONG nCount, ULONGLONG nMinBytes) const {
    if (nMinBytes == 0) nMinBytes = 1;
    // Dividing avoids the overflow that nCount * nMinBytes could have. With 100 bytes left and 2
    // bytes per element, 50 elements pass and 51 throw endOfFile.
    if (nCount > GetRemaining() / nMinBytes) AfxThrowArchiveException(CArchiveException::endOfFile, m_strFileName);
}

// ---- buffer -----------------------------------------------------------------------

void CArchive::FillAtLeast(size_t n) {
    if (m_max - m_cur >= n) return;
    if (n > m_buf.size()) m_buf.resize(n);
    if (m_cur > 0) {
        std::memmove(m_buf.data(), m_buf.data() + m_cur, m_max - m_cur);
        m_max -= m_cur;
        m_cur = 0;
    }
    while (m_max < n) {
        UINT got = m_pFile->Read(m_buf.data() + m_max, UINT(m_buf.size() - m_max));
        if (got == 0) AfxThrowArchiveException(CArchiveException::endOfFile, m_strFileName);
        m_max += got;
    }
}

void CArchive::FlushStore() {
    if (m_cur > 0) {
        size_t n = m_cur;
        // Reset before the write, so that if Write throws, a later Close or destructor does not
        // send the same bytes again.
        m_cur = 0;
        m_pFile->Write(m_buf.data(), UINT(n));
    }
}

// Drains the buffer first, then either reads a large remainder straight into the caller's memory
// or refills the buffer for a small one. At the end of the file it returns a short count instead
// of throwing, so callers must compare the result with nMax.
UINT CArchive::Read(void* lpBuf, UINT nMax) {
    CheckLoading();
    if (nMax == 0) return 0;
    if (!lpBuf) AfxThrowInvalidArgException();
    BYTE* out = static_cast<BYTE*>(lpBuf);
    size_t have = morvalen_min(size_t(nMax), m_max - m_cur);
    std::memcpy(out, m_buf.data() + m_cur, have);
    m_cur += have;
    UINT done = UINT(have);
    if (done == nMax) return done;
    // The buffer is used up here; both marks go to zero before the file is touched, so a throwing
    // read leaves an empty buffer, not stale bytes.
    m_cur = m_max = 0;
    if (nMax - done >= m_buf.size()) return done + m_pFile->Read(out + done, nMax - done);
    m_max = m_pFile->Read(m_buf.data(), UINT(m_buf.size()));
    size_t more = morvalen_min(size_t(nMax - done), m_max);
    std::memcpy(out + done, m_buf.data(), more);
    m_cur = more;
    return done + UINT(more);
}

void CArchive::Write(const void* lpBuf, UINT nMax) {
    CheckStoring();
    if (nMax == 0) return;
    if (!lpBuf) AfxThrowInvalidArgException();
    const BYTE* in = static_cast<const BYTE*>(lpBuf);
    if (m_cur + nMax <= m_buf.size()) {
        std::memcpy(m_buf.data() + m_cur, in, nMax);
        m_cur += nMax;
        return;
    }
    // Buffered bytes must reach the file before the new ones to keep the order. With a 128-byte
    // buffer holding 100, writing 50 flushes the 100 and leaves 50 buffered; writing 200 flushes
    // and then bypasses the buffer.
    FlushStore();
    if (nMax >= m_buf.size()) {
        m_pFile->Write(in, nMax);
        return;
    }
    std::memcpy(m_buf.data(), in, nMax);
    m_cur = nMax;
}

void CArchive::Flush() {
    if (!m_pFile) return;
    if (IsStoring()) {
        FlushStore();
    } else if (m_cur < m_max) {
        // Loading reads ahead, so the file is moved back to where the archive's reader stands:
        // with m_max 128 and m_cur 100, it seeks back 28 bytes.
        LONGLONG unread = LONGLONG(m_max - m_cur);
        m_cur = m_max = 0;
        m_pFile->Seek(-unread, CFile::current);
    } else {
        m_cur = m_max = 0;
    }
}

void CArchive::Close() {
    if (!m_pFile) return;
    // If the flush throws, m_pFile stays set and the archive still counts as open; Abort is the
    // way to detach without flushing.
    Flush();
    m_pFile = nullptr;
}

void CArchive::Abort() {
    m_pFile = nullptr;
    m_cur = m_max = 0;
}

// Writes the low n bytes, least significant first, whatever the host's byte order: 0x1234 with n =
// 2 becomes 34 12. n must not exceed 8, the size of b.
CArchive& CArchive::PutLE(ULONGLONG v, int n) {
    CheckStoring();
    BYTE b[8];
    for (int i = 0; i < n; ++i) b[i] = BYTE(v >> (8 * i));
    if (m_cur + size_t(n) <= m_buf.size()) {
        std::memcpy(m_buf.data() + m_cur, b, size_t(n));
        m_cur += size_t(n);
    } else {
        Write(b, UINT(n));
    }
    return *this;
}

ULONGLONG CArchive::GetLE(int n) {
    CheckLoading();
    // Fetches the whole value before m_cur moves, so a truncated number throws without being
    // partly consumed.
    FillAtLeast(size_t(n));
    ULONGLONG v = 0;
    for (int i = 0; i < n; ++i) v |= ULONGLONG(m_buf[m_cur + size_t(i)]) << (8 * i);
    m_cur += size_t(n);
    return v;
}

CArchive& CArchive::operator<<(float f) { return PutLE(std::bit_cast<uint32_t>(f), 4); }
CArchive& CArchive::operator<<(double d) { return PutLE(std::bit_cast<uint64_t>(d), 8); }
CArchive& CArchive::operator>>(float& f) {
    f = std::bit_cast<float>(static_cast<uint32_t>(GetLE(4)));
    return *this;
}
CArchive& CArchive::operator>>(double& d) {
    d = std::bit_cast<double>(static_cast<uint64_t>(GetLE(8)));
    return *this;
}

// ---- counts and strings ---------------------------------------------------------------

void CArchive::WriteCount(DWORD_PTR dwCount) {
    if (dwCount < 0xFFFF) {
        *this << WORD(dwCount);
        return;
    }
    *this << WORD(0xFFFF);
    if (dwCount < 0xFFFFFFFFu) {
        *this << DWORD(dwCount);
        return;
    }
    *this << DWORD(0xFFFFFFFFu);
    *this << ULONGLONG(dwCount);
}

DWORD_PTR CArchive::ReadCount() {
    WORD w;
    *this >> w;
    if (w != 0xFFFF) return w;
    DWORD dw;
    *this >> dw;
    if (dw != 0xFFFFFFFFu) return dw;
    ULONGLONG qw;
    *this >> qw;
    return DWORD_PTR(qw);
}

namespace {
// Lengths grow from BYTE to WORD to DWORD to ULONGLONG, with an all-ones value announcing the next
// width. Wide strings get the prefix FF, FFFE before the ordinary length. A narrow length of 300
// is written as FF, 012C.
void WriteStringLength(CArchive& ar, ULONGLONG n, bool wide) {
    if (wide) ar << BYTE(0xFF) << WORD(0xFFFE);
    if (n < 0xFF) {
        ar << BYTE(n);
        return;
    }
    ar << BYTE(0xFF);
    // 0xFFFE as a length must take the DWORD form, because as a WORD it would read back as the
    // wide marker.
    if (n < 0xFFFE) {
        ar << WORD(n);
        return;
    }
    ar << WORD(0xFFFF);
    if (n < 0xFFFFFFFFu) {
        ar << DWORD(n);
        return;
    }
    ar << DWORD(0xFFFFFFFFu) << ULONGLONG(n);
}

// The length in characters; wide is set for the UTF-16 form.
ULONGLONG ReadStringLength(CArchive& ar, bool& wide) {
    wide = false;
    BYTE b;
    ar >> b;
    if (b < 0xFF) return b;
    WORD w;
    ar >> w;
    if (w == 0xFFFE) {
        wide = true;
        ar >> b;
        if (b < 0xFF) return b;
        ar >> w;
    }
    if (w < 0xFFFF) return w;
    DWORD dw;
    ar >> dw;
    if (dw < 0xFFFFFFFFu) return dw;
    ULONGLONG qw;
    ar >> qw;
    return qw;
}
}  // namespace

// Uses the ANSI form when the whole text converts, otherwise UTF-16 with the low byte first. The
// wide length counts 16-bit units, so a surrogate pair counts as two.
void CArchive::WriteCString(const CString& s) {
    CheckStoring();
    std::string ansi;
    if (s.TryToAnsi(ansi)) {
        WriteStringLength(*this, ansi.size(), false);
        if (!ansi.empty()) Write(ansi.data(), UINT(ansi.size()));
        return;
    }
    std::u16string w = s.ToUtf16();
    WriteStringLength(*this, w.size(), true);
    std::string bytes(w.size() * 2, '\0');
    for (size_t i = 0; i < w.size(); ++i) {
        bytes[2 * i] = char(w[i] & 0xFF);
        bytes[2 * i + 1] = char(w[i] >> 8);
    }
    if (!bytes.empty()) Write(bytes.data(), UINT(bytes.size()));
}

CString CArchive::ReadCString() {
    CheckLoading();
    bool wide;
    ULONGLONG n = ReadStringLength(*this, wide);
    // Tested before allocating, so a damaged length ends in endOfFile rather than a huge
    // allocation.
    CheckRemaining(n, wide ? 2 : 1);
    size_t bytes = size_t(n) * (wide ? 2 : 1);
    std::string raw(bytes, '\0');
    size_t done = 0;
    while (done < bytes) {
        // Read takes a UINT count, so long strings are fetched in pieces of at most 1 GB.
        UINT chunk = UINT(morvalen_min(bytes - done, size_t(1) << 30));
        if (Read(raw.data() + done, chunk) != chunk) AfxThrowArchiveException(CArchiveException::endOfFile, m_strFileName);
        done += chunk;
    }
    if (!wide) return CString::FromAnsi(raw);
    std::u16string w(size_t(n), u'\0');
    for (size_t i = 0; i < w.size(); ++i)
        w[i] = char16_t(BYTE(raw[2 * i]) | (char16_t(BYTE(raw[2 * i + 1])) << 8));
    return CString::FromUtf16(w);
}

CArchive& operator<<(CArchive& ar, const CString& s) {
    ar.WriteCString(s);
    return ar;
}

CArchive& operator>>(CArchive& ar, CString& s) {
    s = ar.ReadCString();
    return ar;
}

// Writes the bare characters with neither length nor terminator. The caller supplies any line
// break that ReadString is to stop at.
void CArchive::WriteString(LPCTSTR lpsz) {
    CheckStoring();
    if (!lpsz) AfxThrowInvalidArgException();
    Write(lpsz, UINT(std::strlen(lpsz)));
}

// Returns FALSE only if no byte was left; an empty line gives TRUE and an empty string, and a last
// line without a newline is still delivered. The line break is dropped, so "ab\r\n" yields "ab".
BOOL CArchive::ReadString(CString& rString) {
    CheckLoading();
    std::string line;
    bool any = false;
    for (;;) {
        if (m_cur >= m_max) {
            m_cur = m_max = 0;
            m_max = m_pFile->Read(m_buf.data(), UINT(m_buf.size()));
            if (m_max == 0) break;
        }
        any = true;
        char c = char(m_buf[m_cur++]);
        if (c == '\n') break;
        line += c;
    }
    if (!any) {
        rString.Empty();
        return FALSE;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The stream doesn't record the encoding of text lines: valid UTF-8 is taken as it is,
    // anything else is converted from ANSI.
    rString = CString::IsUtf8(line) ? CString(std::move(line)) : CString::FromAnsi(line);
    return TRUE;
}

// Unlike the CString overload, this keeps the newline. nMax includes the terminator, so a longer
// line is split and the next call continues it. It returns null when nothing was stored, which
// includes nMax of 1.
LPTSTR CArchive::ReadString(LPTSTR lpsz, UINT nMax) {
    CheckLoading();
    if (!lpsz || nMax == 0) AfxThrowInvalidArgException();
    UINT n = 0;
    while (n + 1 < nMax) {
        if (m_cur >= m_max) {
            m_cur = m_max = 0;
            m_max = m_pFile->Read(m_buf.data(), UINT(m_buf.size()));
            if (m_max == 0) break;
        }
        char c = char(m_buf[m_cur++]);
        lpsz[n++] = c;
        if (c == '\n') break;
    }
    lpsz[n] = 0;
    return n == 0 ? nullptr : lpsz;
}

// ---- classes and objects ----------------------------------------------------------------

void CRuntimeClass::Store(CArchive& ar) const {
    size_t len = std::strlen(m_lpszClassName);
    // Load rejects names of 64 characters or more, so they are refused here before anything is
    // written.
    if (len >= kMaxClassNameLength) AfxThrowNotSupportedException();
    ar << WORD(m_wSchema) << WORD(len);
    ar.Write(m_lpszClassName, UINT(len));
}

CRuntimeClass* CRuntimeClass::Load(CArchive& ar, UINT* pwSchemaNum) {
    WORD schema, len;
    ar >> schema >> len;
    if (pwSchemaNum) *pwSchemaNum = schema;
    // The length must leave room for the terminator in name, so 1 to 63 is accepted. ReadClass
    // turns a null result into badClass.
    if (len == 0 || len >= kMaxClassNameLength) return nullptr;
    char name[kMaxClassNameLength];
    if (ar.Read(name, len) != len) AfxThrowArchiveException(CArchiveException::endOfFile, ar.m_strFileName);
    name[len] = 0;
    // A zero byte inside the name would make the lookup match a shorter name.
    if (std::strlen(name) != len) return nullptr;
    return FromName(name);
}

DWORD CArchive::NextMapIndex() {
    if (m_nMapCount > kMaxMapCount) AfxThrowArchiveException(CArchiveException::badIndex, m_strFileName);
    return m_nMapCount++;
}

// Small indices fit one WORD: index 5 is 0x0005 for an object and 0x8005 for a class. From 0x7FFF
// on, that marker is followed by a DWORD. The limit also keeps a short class tag at 0xFFFE or
// below, clear of kNewClassTag.
void CArchive::WriteIndexTag(DWORD index, bool isClass) {
    if (index < kBigObjectTag) {
        *this << WORD(isClass ? (kClassTag | index) : index);
    } else {
        *this << kBigObjectTag << DWORD(isClass ? (kBigClassTag | index) : index);
    }
}

// Gives an object an index without writing or reading it, so that references to it from other
// objects resolve. Storing and loading code must call it at the same point in the sequence, or all
// later indices disagree.
void CArchive::MapObject(const CObject* pOb) {
    if (!pOb || !m_pFile) return;
    if (IsStoring()) {
        if (m_maps->store.find(pOb) == m_maps->store.end()) m_maps->store.emplace(pOb, NextMapIndex());
    } else {
        NextMapIndex();
        m_loadArray.push_back({LoadEntry::kObject, const_cast<CObject*>(pOb)});
    }
}

void CArchive::WriteClass(const CRuntimeClass* pClassRef) {
    CheckStoring();
    if (!pClassRef) AfxThrowInvalidArgException();
    // 0xFFFF is the schema of a class that does not support serialization.
    if ((pClassRef->m_wSchema & ~VERSIONABLE_SCHEMA) == 0xFFFF) AfxThrowNotSupportedException();
    auto it = m_maps->store.find(pClassRef);
    if (it != m_maps->store.end()) {
        WriteIndexTag(it->second, true);
        return;
    }
    *this << kNewClassTag;
    pClassRef->Store(*this);
    // The class takes its index after its description is written and before its object's, the
    // order in which ReadClass and ReadObject add slots.
    m_maps->store.emplace(pClassRef, NextMapIndex());
}

void CArchive::WriteObject(const CObject* pOb) {
    CheckStoring();
    if (!pOb) {
        *this << kNullTag;
        return;
    }
    auto it = m_maps->store.find(pOb);
    if (it != m_maps->store.end()) {
        WriteIndexTag(it->second, false);
        return;
    }
    WriteClass(pOb->GetRuntimeClass());
    // Registered before Serialize runs, so an object that refers back to itself, directly or
    // through others, meets an index tag instead of recursing without end.
    m_maps->store.emplace(pOb, NextMapIndex());
    if (m_depth >= kMaxObjectDepth) AfxThrowArchiveException(CArchiveException::genericException, m_strFileName);
    ++m_depth;
    try {
        const_cast<CObject*>(pOb)->Serialize(*this);
    } catch (...) {
        --m_depth;
        throw;
    }
    --m_depth;
}

// Reads one tag and yields either a class or, by returning null and setting *pObTag, an object
// index. The schema goes to pSchema if given, otherwise into m_nObjectSchema for GetObjectSchema.
CRuntimeClass* CArchive::ReadClass(const CRuntimeClass* pClassRefRequested, UINT* pSchema, DWORD* pObTag) {
    CheckLoading();
    if (pSchema) *pSchema = UINT(-1);
    if (pClassRefRequested && (pClassRefRequested->m_wSchema & ~VERSIONABLE_SCHEMA) == 0xFFFF)
        AfxThrowNotSupportedException();

    WORD wTag;
    *this >> wTag;
    DWORD obTag;
    if (wTag == kBigObjectTag)
        *this >> obTag;
    else
        obTag = (DWORD(wTag & kClassTag) << 16) | (wTag & ~kClassTag);

    if (!(obTag & kBigClassTag)) {
        // An object reference where a class is due.
        if (!pObTag) AfxThrowArchiveException(CArchiveException::badIndex, m_strFileName);
        *pObTag = obTag;
        return nullptr;
    }

    CRuntimeClass* pClassRef;
    UINT nSchema;
    if (wTag == kNewClassTag) {
        pClassRef = CRuntimeClass::Load(*this, &nSchema);
        if (!pClassRef) AfxThrowArchiveException(CArchiveException::badClass, m_strFileName);
        // If a versionable class now has schema 3 and the stream says 2, 2 is remembered and
        // passed on for Serialize to handle. A class that isn't versionable must match exactly.
        if ((pClassRef->m_wSchema & ~VERSIONABLE_SCHEMA) != nSchema) {
            if (!(pClassRef->m_wSchema & VERSIONABLE_SCHEMA))
                AfxThrowArchiveException(CArchiveException::badSchema, m_strFileName);
            m_maps->schema[pClassRef] = nSchema;
        }
        NextMapIndex();
        m_loadArray.push_back({LoadEntry::kClass, pClassRef});
    } else {
        DWORD nClassIndex = obTag & ~kBigClassTag;
        // The slot holds an untyped pointer, so its kind must be checked before the cast.
        if (nClassIndex == 0 || nClassIndex >= m_loadArray.size() || m_loadArray[nClassIndex].kind != LoadEntry::kClass)
            AfxThrowArchiveException(CArchiveException::badIndex, m_strFileName);
        pClassRef = static_cast<CRuntimeClass*>(m_loadArray[nClassIndex].p);
        auto it = m_maps->schema.find(pClassRef);
        nSchema = it != m_maps->schema.end() ? it->second : (pClassRef->m_wSchema & ~VERSIONABLE_SCHEMA);
    }

    if (pClassRefRequested && !pClassRef->IsDerivedFrom(pClassRefRequested))
        AfxThrowArchiveException(CArchiveException::badClass, m_strFileName);
    if (pSchema)
        *pSchema = nSchema;
    else
        m_nObjectSchema = nSchema;
    if (pObTag) *pObTag = obTag;
    return pClassRef;
}

void CArchive::SerializeClass(const CRuntimeClass* pClassRef) {
    if (IsStoring())
        WriteClass(pClassRef);
    else
        ReadClass(pClassRef);
}

// Returns a newly created object, or the existing pointer when the stream holds a reference.
// Several results may therefore be the same object, which must be deleted only once.
CObject* CArchive::ReadObject(const CRuntimeClass* pClassRefRequested) {
    CheckLoading();
    UINT nSchema;
    DWORD obTag;
    CRuntimeClass* pClassRef = ReadClass(pClassRefRequested, &nSchema, &obTag);

    if (!pClassRef) {
        if (obTag >= m_loadArray.size()) AfxThrowArchiveException(CArchiveException::badIndex, m_strFileName);
        const LoadEntry& e = m_loadArray[obTag];
        if (e.kind == LoadEntry::kClass) AfxThrowArchiveException(CArchiveException::badIndex, m_strFileName);
        CObject* pOb = static_cast<CObject*>(e.p);
        if (pOb && pClassRefRequested && !pOb->IsKindOf(pClassRefRequested))
            AfxThrowArchiveException(CArchiveException::badClass, m_strFileName);
        return pOb;
    }

    if (m_depth >= kMaxObjectDepth) AfxThrowArchiveException(CArchiveException::genericException, m_strFileName);
    if (!pClassRef->m_pfnCreateObject) AfxThrowArchiveException(CArchiveException::badClass, m_strFileName);
    CObject* pOb = pClassRef->CreateObject();
    if (!pOb) AfxThrowMemoryException();
    // Marks the first slot this object adds; everything from here on is blanked if its Serialize
    // throws.
    size_t slot = m_loadArray.size();
    try {
        NextMapIndex();
        // Registered before Serialize, so references back to this object resolve while it is still
        // being filled.
        m_loadArray.push_back({LoadEntry::kObject, pOb});
    } catch (...) {
        delete pOb;
        throw;
    }
    // Objects read inside Serialize set their own schema; saving and restoring lets the outer
    // object still obtain its own afterwards.
    UINT nSchemaSave = m_nObjectSchema;
    m_nObjectSchema = nSchema;
    ++m_depth;
    try {
        pOb->Serialize(*this);
    } catch (...) {
        --m_depth;
        m_nObjectSchema = nSchemaSave;
        // The object and whatever was read inside it (which its destructor may
        // free) can no longer be referred to.
        for (size_t i = slot; i < m_loadArray.size(); ++i)
            if (m_loadArray[i].kind == LoadEntry::kObject) m_loadArray[i].p = nullptr;
        delete pOb;
        throw;
    }
    --m_depth;
    m_nObjectSchema = nSchemaSave;
    return pOb;
}

CArchive& operator<<(CArchive& ar, const CObject* pOb) {
    ar.WriteObject(pOb);
    return ar;
}

CArchive& operator>>(CArchive& ar, CObject*& pOb) {
    // No class is requested, so any type is accepted and the caller must check what it received.
    pOb = ar.ReadObject(nullptr);
    return ar;
}

CArchive& operator>>(CArchive& ar, const CObject*& pOb) {
    pOb = ar.ReadObject(nullptr);
    return ar;
}

CArchive& operator<<(CArchive& ar, const POINT& pt) { return ar << int(pt.x) << int(pt.y); }
CArchive& operator<<(CArchive& ar, const SIZE& sz) { return ar << int(sz.cx) << int(sz.cy); }
// The field order is the format: the matching extraction has to read left, top, right and bottom
// in the same sequence.
CArchive& operator<<(CArchive& ar, const RECT& rc) { return ar << int(rc.left) << int(rc.top) << int(rc.right) << int(rc.bottom); }
CArchive& operator>>(CArchive& ar, POINT& pt) { return ar >> pt.x >> pt.y; }
CArchive& operator>>(CArchive& ar, SIZE& sz) { return ar >> sz.cx >> sz.cy; }
CArchive& operator>>(CArchive& ar, RECT& rc) { return ar >> rc.left >> rc.top >> rc.right >> rc.bottom; }
