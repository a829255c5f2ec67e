// Reading an old X-file: after the 30-byte header, an object archive of the
// vectorisation set, the vector database and the raster; from version 5.2 on
// the document kind, then by kind the drawing (3, 7) or the metafile pages
// (4, 5). Drawing and metafile data of version 5.4 and up is a CTMemZip;
// that of 5.3 and earlier is in the old packing, which only the converter
// program beside this one unpacks. DGN data is always a CTMemZip.
//
// Every count and length is checked against the bytes left in the file
// before anything is allocated for it; a part that does not unpack, convert
// or open leaves a vector document (kind 1) with its markup and raster.
#include <algorithm>
#include <memory>
#include <vector>

#include "common/tzip.h"
#include "document/dochost.h"
#include "document/docversion.h"
#include "document/oldpacking.h"
#include "document/qentxpdoc.h"
#include "document/vdbforms_impl.h"
#include "raster/craster.h"
#include "vector/vdb.h"
#include "vector/wmf.h"
#include "vectorize/tracesettings.h"

namespace {

// The data packing changed after version 5.3.
constexpr int kLastOldPacking = 53;

// int32 n, then n bytes.
std::vector<BYTE> ReadBlock(CArchive& ar) {
    int n = 0;
    ar >> n;
    if (n < 0) AfxThrowArchiveException(CArchiveException::badIndex, ar.m_strFileName);
    ar.CheckRemaining(static_cast<ULONGLONG>(n));
    std::vector<BYTE> bytes(static_cast<size_t>(n));
    if (n > 0 && ar.Read(bytes.data(), static_cast<UINT>(n)) != static_cast<UINT>(n))
        AfxThrowArchiveException(CArchiveException::endOfFile, ar.m_strFileName);
    return bytes;
}

template <class T>
std::unique_ptr<T> ReadOne(CArchive& ar, CRuntimeClass* pClass) {
    std::unique_ptr<CObject> o(ar.ReadObject(pClass));
    auto* t = dynamic_cast<T*>(o.get());
    if (t) o.release();
    return std::unique_ptr<T>(t);
}

}  // namespace

CString CQentXPDoc::WritePartFile(const std::vector<BYTE>& bytes) {
    const CString name = NewTempFile();
    if (name.IsEmpty()) return CString();
    CFile out;
    if (!out.Open(name, CFile::modeCreate | CFile::modeWrite)) return CString();
    if (!bytes.empty()) out.Write(bytes.data(), static_cast<UINT>(bytes.size()));
    out.Close();
    return name;
}

BOOL CQentXPDoc::ReadOldXFile(CArchive& ar) {
    const int version = g_nSchemaVersion;
    SetProgress(10);
    if (auto settings = ReadOne<CVSettings>(ar, RUNTIME_CLASS(CVSettings))) {
        delete m_pVSettings;
        m_pVSettings = settings.release();
    }
    std::unique_ptr<CQZVdb> vdb = ReadOne<CQZVdb>(ar, RUNTIME_CLASS(CQZVdb));
    if (!vdb) return FALSE;
    SetProgress(55);
    std::unique_ptr<CRaster> raster = ReadOne<CRaster>(ar, RUNTIME_CLASS(CRaster));
    if (!raster) return FALSE;
    int kind = 2;
    if (version >= 52) ar >> kind;
    if (kind < 1 || kind > 7) AfxThrowArchiveException(CArchiveException::badSchema, ar.m_strFileName);

    // The kind's data, read whole before anything is made of it.
    std::vector<std::vector<BYTE>> parts;
    if (kind == 3 || kind == 7) {
        parts.push_back(ReadBlock(ar));
    } else if (kind == 4 || kind == 5) {
        int count = 0;
        ar >> count;
        if (count < 0) AfxThrowArchiveException(CArchiveException::badIndex, ar.m_strFileName);
        ar.CheckRemaining(static_cast<ULONGLONG>(count), 4);
        for (int i = 0; i < count; ++i) parts.push_back(ReadBlock(ar));
    }

    vdb->m_pDoc = this;
    delete m_pVdb;
    m_pVdb = vdb.release();
    vdbforms::ClampCurrentPage(*m_pVdb);
    m_nCurPage = m_pVdb->m_nCurPage;
    delete m_pRaster;
    m_pRaster = raster.release();
    m_pRaster->m_pOwnerDoc = this;
    m_nKind = kind == 6 ? 1 : kind;   // an X-file carries no PDF part

    // The plain file of a part: unpacked, or converted from the old packing;
    // "" when it is not to be had. The converter is asked once per document.
    bool converterFailed = false;
    auto plainFile = [&](const std::vector<BYTE>& packed, bool oldPacking) -> CString {
        std::vector<BYTE> plain;
        if (oldPacking) {
            if (converterFailed || !ConvertOldPacking(OldPackingConverter(), packed.data(), packed.size(), plain)) {
                converterFailed = true;
                return CString();
            }
        } else {
            CTMemUnzip unzip(packed.data(), static_cast<int>(packed.size()));
            if (!unzip.GetData() || unzip.GetLength() <= 0) return CString();
            plain.assign(unzip.GetData(), unzip.GetData() + unzip.GetLength());
        }
        return WritePartFile(plain);
    };
    const bool oldPacking = version <= kLastOldPacking;
    switch (m_nKind) {
    case 2:
        for (INT_PTR i = 0; i < m_pVdb->m_aPages.GetSize(); ++i)
            static_cast<CQZVPage*>(m_pVdb->m_aPages[i])->m_bLayoutSynced = 1;
        break;
    case 3:
    case 7: {
        const CString file = plainFile(parts[0], m_nKind == 3 && oldPacking);
        if (file.IsEmpty() || !GetDocumentHost().OpenCadDrawing(this, m_nKind, file)) m_nKind = 1;
        break;
    }
    case 4:
    case 5: {
        // Every page or none: a metafile with a page missing is not used.
        std::vector<CString> files;
        for (const std::vector<BYTE>& part : parts) {
            const CString file = plainFile(part, oldPacking);
            if (file.IsEmpty()) break;
            files.push_back(file);
        }
        std::unique_ptr<CWmf> wmf;
        if (!files.empty() && files.size() == parts.size()) {
            wmf = std::make_unique<CWmf>(files[0], false);
            if (wmf->HasMetafile()) {
                for (const CString& f : files) wmf->AddPageFile(f, FALSE);  // the document deletes its temporary files
                wmf->SetPageCount(static_cast<int>(files.size()));
            } else {
                wmf.reset();
            }
        }
        // No page (a stored count of 0 too) leaves no metafile to show.
        if (wmf) {
            delete m_pWmf;
            m_pWmf = wmf.release();
            TurnToRecordedRotation();
        } else {
            m_nKind = 1;
        }
        break;
    }
    default:
        break;
    }
    if (converterFailed)
        GetDocumentHost().MessageBox(
            "The drawing data of this document is in an old packing that only the converter 'Ageport' in the "
            "program's folder unpacks, and it is missing or failed. The document opens as a vector document "
            "with its markup and raster.",
            MB_ICONEXCLAMATION);
    SetProgress(100);
    SetProgress(0);
    m_pVdb->m_nSchemaVersion = version;
    g_nSchemaVersion = kCurrentSchemaVersion;
    m_nPageCount = std::max(1, static_cast<int>(m_pVdb->m_aPages.GetSize()));
    return TRUE;
}
