// Reading and writing the parts of a net file. All numbers are little-endian:
// int32 for counts, codes and indices, 64-bit IEEE doubles for values. The class
// index lists, centres and widths of the CRBFN nets are tagged objects of the
// archive; everything else is written untagged.
//
// A net file comes from outside: every count is checked against the net type and
// against the size of the file before anything is allocated for it, and every
// class index against the class count. A check that fails throws
// CArchiveException, which the loader turns into an invalid net.
#include <bit>
#include <cstdint>
#include <cstring>

#include "glyphkit/net/rbfnets.h"

static_assert(std::endian::native == std::endian::little, "net files are read and written in host byte order");

IMPLEMENT_SERIAL(CVector, CObject, 1)
IMPLEMENT_SERIAL(CMatrice, CObject, 1)
IMPLEMENT_SERIAL(CMapping, CObject, 1)

namespace {

[[noreturn]] void Inconsistent() { AfxThrowArchiveException(CArchiveException::badIndex); }

void WriteInt(CArchive& ar, int v) {
    const int32_t x = v;
    ar.Write(&x, sizeof x);
}

int ReadInt(CArchive& ar) {
    int32_t x;
    if (ar.Read(&x, sizeof x) != sizeof x) AfxThrowArchiveException(CArchiveException::endOfFile);
    return x;
}

void WriteDoubles(CArchive& ar, const double* v, int n) {
    if (n > 0) ar.Write(v, static_cast<UINT>(sizeof(double) * static_cast<size_t>(n)));
}

void ReadDoubles(CArchive& ar, double* v, int n) {
    if (n <= 0) return;
    const UINT bytes = static_cast<UINT>(sizeof(double) * static_cast<size_t>(n));
    if (ar.Read(v, bytes) != bytes) AfxThrowArchiveException(CArchiveException::endOfFile);
}

// A count read from the file: not negative, and small enough that count elements
// of elementBytes each can be in the file.
int ReadCount(CArchive& ar, long long elementBytes) {
    const int n = ReadInt(ar);
    GlyphCheckArchiveCount(ar, n, elementBytes);
    return n;
}

// Reads one tagged object of class T. The archive may hand back an object it
// read before (a back reference); one that is already owned is refused, not
// taken twice.
template <class T>
std::unique_ptr<T> ReadTagged(CArchive& ar, const CRuntimeClass* cls, std::initializer_list<const CObject*> owned) {
    CObject* p = ar.ReadObject(cls);
    for (const CObject* o : owned)
        if (p == o) Inconsistent();
    std::unique_ptr<CObject> holder(p);
    if (!p || !p->IsKindOf(cls)) AfxThrowArchiveException(CArchiveException::badClass);
    holder.release();
    return std::unique_ptr<T>(static_cast<T*>(p));
}

}  // namespace

void GlyphCheckArchiveCount(CArchive& ar, long long count, long long elementBytes) {
    if (count < 0) Inconsistent();
    if (elementBytes > 0) ar.CheckRemaining(static_cast<ULONGLONG>(count), static_cast<ULONGLONG>(elementBytes));
}

// ---------------------------------------------------------------------------
// Helper classes

void CVector::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        WriteInt(ar, GetSize());
        WriteDoubles(ar, m_data.data(), GetSize());
    } else {
        const int n = ReadCount(ar, sizeof(double));
        m_data.assign(static_cast<size_t>(n), 0.0);
        ReadDoubles(ar, m_data.data(), n);
    }
}

void CMatrice::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        WriteInt(ar, m_rows);
        WriteInt(ar, m_cols);
        WriteDoubles(ar, m_data.data(), m_rows * m_cols);
    } else {
        const int rows = ReadCount(ar, 0);
        const int cols = ReadCount(ar, 0);
        GlyphCheckArchiveCount(ar, static_cast<long long>(rows) * cols, sizeof(double));
        SetSize(rows, cols);
        ReadDoubles(ar, m_data.data(), rows * cols);
    }
}

void CMapping::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        WriteInt(ar, GetSize());
        for (const auto& e : m_entries) WriteInt(ar, static_cast<int>(e.size()));
        for (const auto& e : m_entries)
            for (int k : e) WriteInt(ar, k);
    } else {
        const int n = ReadCount(ar, sizeof(int32_t));
        std::vector<int> lengths(static_cast<size_t>(n));
        long long total = 0;
        for (int& k : lengths) {
            k = ReadCount(ar, sizeof(int32_t));
            total += k;
        }
        GlyphCheckArchiveCount(ar, total, sizeof(int32_t));
        m_entries.assign(static_cast<size_t>(n), {});
        for (int i = 0; i < n; ++i) {
            auto& e = m_entries[static_cast<size_t>(i)];
            e.resize(static_cast<size_t>(lengths[static_cast<size_t>(i)]));
            for (int& k : e) k = ReadInt(ar);
        }
    }
}

CAsciiMap::CAsciiMap(CArchive& ar) {
    const int capacity = ReadCount(ar, sizeof(int32_t));
    const int count = ReadInt(ar);
    if (count < 0 || count > capacity) Inconsistent();
    m_codes.assign(static_cast<size_t>(capacity), 0);
    for (int& c : m_codes) c = ReadInt(ar);
    m_count = count;
}

void CAsciiMap::Store(CArchive& ar) const {
    WriteInt(ar, GetCapacity());
    WriteInt(ar, m_count);
    for (int c : m_codes) WriteInt(ar, c);
}

// ---------------------------------------------------------------------------
// Nets

void CRBFNNet::Store(CArchive& ar) {
    WriteInt(ar, m_c);
    m_codes->Store(ar);
    const CRBFN& core = *m_core;
    WriteInt(ar, core.GetD());
    WriteInt(ar, core.GetN());
    WriteInt(ar, core.GetC());
    ar.WriteObject(&core.Lists());
    ar.WriteObject(&core.Centres());
    ar.WriteObject(&core.Widths());
}

CRBFNNet::CRBFNNet(int type, CArchive& ar) : m_type(type) {
    m_c = ReadCount(ar, sizeof(int32_t));
    m_codes = std::make_unique<CAsciiMap>(ar);
    if (m_codes->GetCapacity() != m_c) Inconsistent();
    const int d = ReadInt(ar);
    const int n = ReadCount(ar, sizeof(double));
    const int c = ReadInt(ar);
    if (d != GlyphNetFeatureCount(type) || c != m_c) Inconsistent();

    auto lists = ReadTagged<CMapping>(ar, RUNTIME_CLASS(CMapping), {});
    if (lists->GetSize() != n) Inconsistent();
    for (int i = 0; i < n; ++i)
        for (int k : lists->Entry(i))
            if (k < 0 || k >= m_c) Inconsistent();
    auto centres = ReadTagged<CMatrice>(ar, RUNTIME_CLASS(CMatrice), {lists.get()});
    if (centres->GetRows() != d || centres->GetCols() != n) Inconsistent();
    auto widths = ReadTagged<CVector>(ar, RUNTIME_CLASS(CVector), {lists.get(), centres.get()});
    if (widths->GetSize() != n) Inconsistent();

    m_core = std::make_unique<CRBFN>(d, m_c);
    m_core->Assign(std::move(*lists), std::move(*centres), std::move(*widths));
}

void CRBFNZNet::Store(CArchive& ar) {
    WriteInt(ar, m_c);
    m_codes->Store(ar);
    CRBFNZ& core = *m_core;
    WriteInt(ar, core.GetD());
    WriteInt(ar, core.GetN());
    WriteInt(ar, core.GetC());
    const_cast<CMatrice&>(core.Weights()).Serialize(ar);
    const_cast<CMatrice&>(core.Centres()).Serialize(ar);
    const_cast<CVector&>(core.Widths()).Serialize(ar);
    if (HasShapeSums()) m_shapeSums.Serialize(ar);
}

CRBFNZNet::CRBFNZNet(int type, CArchive& ar) : m_type(type) {
    m_c = ReadCount(ar, sizeof(int32_t));
    m_codes = std::make_unique<CAsciiMap>(ar);
    if (m_codes->GetCapacity() != m_c) Inconsistent();
    const int d = ReadInt(ar);
    const int n = ReadCount(ar, sizeof(double));
    const int c = ReadInt(ar);
    if (d != GlyphNetFeatureCount(type) || c != m_c) Inconsistent();

    CMatrice weights, centres;
    CVector widths;
    weights.Serialize(ar);
    if (weights.GetRows() != n || weights.GetCols() != m_c) Inconsistent();
    centres.Serialize(ar);
    if (centres.GetRows() != d || centres.GetCols() != n) Inconsistent();
    widths.Serialize(ar);
    if (widths.GetSize() != n) Inconsistent();
    if (HasShapeSums()) {
        m_shapeSums.Serialize(ar);
        if (m_shapeSums.GetSize() != m_c) Inconsistent();
    }
    m_core = std::make_unique<CRBFNZ>(d, m_c);
    m_core->Assign(std::move(weights), std::move(centres), std::move(widths));
}
