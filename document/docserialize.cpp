// CQentXPDoc::Serialize: writing the native container and reading every form
// a document file can have.
//
// Written: a zip holding one entry, named like the target file, whose text is
// the XML document with root "QZJ" (version, doctype, filename): the
// vectorisation set, the vector database, "Raster", and by kind the embedded
// parts ("Metafiles"/"Metafile" for kinds 4 and 5), each a CTMemZip in
// base64. The zip is built in the document's private folder and its bytes go
// into the archive, whose file the framework makes exclusively beside the
// target and renames over it only when everything was written.
//
// Read, in this order: the path-less vector archive, the old header
// (versions 10 and 20 open empty; X-files go to the old-file reader), the zip
// or XML container, the side-car forms ("[LVQ]" named values, "LVQ" XML, a
// "QZJ" without embedded raster naming a drawing beside it), then the
// drawing-manager container and the foreign readers.
//
// Nothing read from the file decides where anything is written: the first
// entry is unpacked under a generated name into the private folder, and a
// drawing named by "filename" or "Filename" must be a plain file name in the
// document's own folder.
#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <vector>

#include "common/inidata.h"
#include "common/tguid.h"
#include "common/txml.h"
#include "common/tzip.h"
#include "document/docsave.h"
#include "document/dochost.h"
#include "document/lvq.h"
#include "document/docversion.h"
#include "document/qentxpdoc.h"
#include "document/vdbforms_impl.h"
#include "raster/craster.h"
#include "vector/vdb.h"
#include "vector/wmf.h"
#include "vectorize/tracesettings.h"

namespace {

bool IsRegularFile(const CString& path) {
    struct stat st {};
    return !path.IsEmpty() && ::stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

bool ReadBytes(const CString& path, std::vector<BYTE>& out) {
    CFile file;
    if (!file.Open(path, CFile::modeRead | CFile::shareDenyNone)) return false;
    const ULONGLONG n = file.GetLength();
    if (n > 0x7FF00000ull) return false;
    out.resize(static_cast<size_t>(n));
    return n == 0 || file.Read(out.data(), static_cast<UINT>(n)) == n;
}

// The upper-case extension of the file name of a path (".QZJ"), "" without one.
CString UpperExtension(const CString& path) {
    const CString name = FileNameOf(path);
    const int dot = name.ReverseFind('.');
    if (dot <= 0) return CString();
    CString ext = name.Mid(dot);
    ext.MakeUpper();
    return ext;
}

// TRUE when the file begins (after blanks) with '<' or '[', or with a
// byte-order mark: XML or named-value text.
bool LooksLikeText(const CString& path) {
    CFile file;
    if (!file.Open(path, CFile::modeRead | CFile::shareDenyNone)) return false;
    unsigned char head[64] = {};
    const UINT n = file.Read(head, sizeof head);
    if (n >= 2 && ((head[0] == 0xFF && head[1] == 0xFE) || (head[0] == 0xFE && head[1] == 0xFF))) return true;
    if (n >= 3 && head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF) return true;
    for (UINT i = 0; i < n; ++i) {
        if (head[i] == '<' || head[i] == '[') return true;
        if (head[i] != ' ' && head[i] != '\t' && head[i] != '\r' && head[i] != '\n') return false;
    }
    return false;
}

// The XML of the side-car beside a drawing when it holds a whole document
// with the drawing's pixels embedded ("Raster" not of "size" 0) and names the
// drawing: a scan whose raster was edited and saved with its markup. "" when
// there is none, or when the drawing was written after the side-car (the scan
// was replaced since, and it is the scan that is shown).
CString WholeSideCarText(const CString& drawing, CPrivateFolder& folder) {
    const CString sideCar = drawing + ".QZJ";
    struct stat d {}, c {};
    if (::stat(drawing, &d) != 0 || ::stat(sideCar, &c) != 0 || !S_ISREG(c.st_mode)) return CString();
    if (d.st_mtim.tv_sec > c.st_mtim.tv_sec ||
        (d.st_mtim.tv_sec == c.st_mtim.tv_sec && d.st_mtim.tv_nsec > c.st_mtim.tv_nsec))
        return CString();
    CString inspect = ExtractFirstEntry(sideCar, folder);
    if (inspect.IsEmpty()) inspect = sideCar;
    CString text;
    if (!LooksLikeText(inspect) || !CTXml::ReadTextFile(inspect, text)) return CString();
    CTXml xml;
    if (!xml.SetDoc(text)) return CString();
    xml.ResetMainPos();
    if (!xml.FindElem("QZJ") || xml.GetAttrib("filename") != FileNameOf(drawing) || !xml.IntoElem()) return CString();
    if (!xml.FindFirstElem("Raster") || xml.GetAttrib("size") == "0") return CString();
    return text;
}

}  // namespace

void CQentXPDoc::Serialize(CArchive& ar) {
    if (ar.IsStoring())
        StoreContainer(ar);
    else
        LoadDocument(ar);
}

// --- writing ------------------------------------------------------------------------------------

void CQentXPDoc::StoreContainer(CArchive& ar) {
    const CString target = ar.GetFile() ? ar.GetFile()->GetFilePath() : CString();
    const CString entry = FileNameOf(target);
    if (!IsPlainFileName(entry) || !m_pVdb || !m_pRaster)
        AfxThrowArchiveException(CArchiveException::genericException, target);
    CTXml xml;
    xml.AddElem("QZJ");
    xml.SetAttrib("version", g_nSchemaVersion);
    xml.SetAttrib("doctype", m_nKind);
    // A side-car names the foreign file it belongs to; a native document itself.
    xml.SetAttrib("filename", m_bSideCar && !GetPathName().IsEmpty() ? FileNameOf(GetPathName()) : entry);
    xml.IntoElem();
    if (m_pVSettings) m_pVSettings->WriteXml(&xml);
    SetProgress(25);
    m_pVdb->WriteXml(&xml);
    SetProgress(75);
    // A document is never written without its pixels.
    if (!m_pRaster->WriteXml(&xml)) AfxThrowArchiveException(CArchiveException::genericException, target);
    // The embedded file of the kind.
    auto addFile = [&](LPCTSTR element, const CString& file, LPCTSTR format) {
        std::vector<BYTE> bytes;
        if (!ReadBytes(file, bytes)) AfxThrowArchiveException(CArchiveException::genericException, target);
        vdbforms::AddPackedPart(xml, element, bytes.data(), bytes.size(), format);
    };
    if (m_nKind == 3 || m_nKind == 6 || m_nKind == 7) {
        const CString file = GetDocumentHost().GetPartFile(this);
        if (!file.IsEmpty()) addFile(m_nKind == 6 ? "PDF" : "Drawing", file, m_nKind == 3 ? "dwg" : m_nKind == 7 ? "dgn" : "pdf");
    }
    if ((m_nKind == 4 || m_nKind == 5) && m_pWmf) {
        xml.AddElem("Metafiles");
        xml.IntoElem();
        std::vector<CString> files;
        if (m_pWmf->GetPageFileCount() > 0)
            for (int i = 0; i < m_pWmf->GetPageFileCount(); ++i) files.push_back(m_pWmf->GetPageFile(i));
        else
            files.push_back(m_pWmf->GetPath());
        for (const CString& f : files) addFile("Metafile", f, "emf");
        xml.OutOfElem();
    }
    xml.OutOfElem();
    SetProgress(100);

    // The XML under the entry's name and the zip around it, both in the
    // document's own folder; the zip's bytes are the archive's.
    const CString folder = m_folder.NewSubFolder();
    if (folder.IsEmpty()) AfxThrowArchiveException(CArchiveException::genericException, target);
    const CString text = folder + "/" + entry;
    const CString zipPath = folder + "/container.zip";
    std::vector<BYTE> bytes;
    bool ok = xml.Save(text) != FALSE;
    if (ok) {
        CTZip zip(zipPath, TRUE);
        ok = zip.IsOpen() && zip.Add(text, FALSE, "");
        zip.Close();
        ok = ok && zip.GetLastError() == 0 && ReadBytes(zipPath, bytes);
    }
    std::error_code ec;
    std::filesystem::remove_all(folder.GetString(), ec);
    if (!ok) AfxThrowArchiveException(CArchiveException::genericException, target);
    ar.Write(bytes.data(), static_cast<UINT>(bytes.size()));
    SetProgress(0);
}

// --- reading ------------------------------------------------------------------------------------

void CQentXPDoc::MakePageRaster() {
    delete m_pRaster;
    const CRect& extent = m_pVdb->GetExtent(0);
    // In 64 bits: entities anywhere in the int range span up to 2^32 units.
    const long long spanX = static_cast<long long>(extent.right) - extent.left;
    const long long spanY = static_cast<long long>(extent.bottom) - extent.top;
    const int w = static_cast<int>(spanX * 300 / 254000);
    const int h = static_cast<int>(spanY * 300 / 254000);
    m_pRaster = new CRaster(w > 0 ? w : 1, h > 0 ? h : 1, 300);
    m_pRaster->m_pOwnerDoc = this;
}

void CQentXPDoc::TakeVectorDatabase(CQZVdb* pVdb) {
    delete m_pVdb;
    m_pVdb = pVdb;
    m_pVdb->m_pDoc = this;
    m_nKind = 1;
    m_nPageCount = static_cast<int>(m_pVdb->m_aPages.GetSize());
    if (m_nPageCount < 1) m_nPageCount = 1;
    MakePageRaster();
}

void CQentXPDoc::LoadDocument(CArchive& ar) {
    CFile* file = ar.GetFile();
    const CString path = file ? file->GetFilePath() : CString();
    if (path.IsEmpty()) {
        LoadPathless(ar);
        return;
    }
    char head[30] = {};
    const UINT got = ar.Read(head, sizeof head);
    g_nSchemaVersion = ReadOldFileVersion(head, got);
    if (g_nSchemaVersion == 0) {
        CDisableArcive closed(ar);
        LoadContainer(path);
        return;
    }
    if (g_nSchemaVersion < 30) {
        // The oldest documents hold nothing the program reads.
        SetProgress(20);
        m_pVdb = new CQZVdb;
        m_pVdb->m_pDoc = this;
        m_pVdb->m_aPages.Add(new CQZVPage(1.0, 0, 0.0, 0.0, 0.0, 0.0));
        m_nKind = 1;
        SetProgress(100);
        m_pRaster = new CRaster(1, 1, 300);
        m_pRaster->m_pOwnerDoc = this;
        SetProgress(0);
        m_strSourcePath = path;
        return;
    }
    if (!ReadOldXFile(ar)) m_strReadError = "The document's vector data or raster cannot be read.";
    m_strSourcePath = path;
}

void CQentXPDoc::LoadPathless(CArchive& ar) {
    g_nSchemaVersion = kCurrentSchemaVersion;
    CObject* o = ar.ReadObject(RUNTIME_CLASS(CQZVdb));
    auto* vdb = dynamic_cast<CQZVdb*>(o);
    if (!vdb) {
        delete o;
        return;
    }
    vdb->m_strFileName.Empty();
    TakeVectorDatabase(vdb);
    vdbforms::ClampCurrentPage(*vdb);
    m_nCurPage = vdb->m_nCurPage;
    if (vdb->m_strDwgLayouts.Left(4) == "DWG#") RebuildLayouts();
}

void CQentXPDoc::RebuildLayouts() {
    m_mapLayouts.clear();
    const CString text = m_pVdb ? m_pVdb->m_strDwgLayouts : CString();
    if (text.Left(4) != "DWG#") return;
    CTGuid current = CTGuid::Generate();
    std::vector<CString> fields;
    int start = 4;
    for (int end; (end = text.Find('#', start)) >= 0; start = end + 1) fields.push_back(text.Mid(start, end - start));
    size_t index = 0;
    if (!fields.empty()) {
        current.FromString(fields[0]);
        index = 1;
    }
    int n = 0;
    for (; index < fields.size() && n <= 0xFFFF; ++index, ++n)
        m_mapLayouts[n] = CLayoutEntry{fields[index], n == m_nCurPage ? GUID(current) : GUID{}};
    for (; n < m_nPageCount; ++n) {
        CString name;
        if (n == 0)
            name = "Model";
        else
            name.Format("Layout %d", n);
        m_mapLayouts[n] = CLayoutEntry{name, n == m_nCurPage ? GUID(current) : GUID{}};
    }
}

BOOL CQentXPDoc::LoadContainer(const CString& path) {
    CWaitCursor wait;
    m_strSourcePath = path;
    const CString folder = FolderOf(path);

    // The text to look at: the first entry of a zip, or the file itself.
    BOOL listed = FALSE;
    CString inspect = ExtractFirstEntry(path, m_folder, &listed);
    if (listed && inspect.IsEmpty()) {
        m_strReadError = "The document's container cannot be unpacked.";
        return FALSE;
    }
    if (inspect.IsEmpty()) inspect = path;
    // Only text is looked into; a foreign file (an image, a PDF) goes to its
    // readers without being read as text first.
    CString text;
    if (LooksLikeText(inspect) && !CTXml::ReadTextFile(inspect, text)) text.Empty();

    int version = 0;
    CString drawingName;
    CString toOpen = path;
    bool named = false;
    {
        CString iniText = text;
        if (!iniText.IsEmpty() && iniText.Right(1) != "\n") iniText += "\r\n";
        CIniData ini(iniText, FALSE, TRUE, CIniData::strictBuild);
        CString v;
        if (ini.GetValue("LVQ", "Version", v)) {
            version = std::atoi(v);
            ini.GetValue("LVQ", "Filename", drawingName);
            named = true;
        }
    }
    if (!named) {
        CTXml xml;
        if (xml.SetDoc(text)) {
            xml.ResetMainPos();
            if (xml.FindElem("LVQ")) {
                xml.IntoElem();
                if (xml.FindFirstElem("Version")) version = std::atoi(xml.GetData());
                if (xml.FindFirstElem("Filename")) drawingName = xml.GetData();
                named = true;
            } else {
                xml.ResetMainPos();
                if (xml.FindElem("QZJ")) {
                    const CString filename = xml.GetAttrib("filename");
                    if (!filename.IsEmpty() && !IsPlainFileName(filename)) {
                        m_strReadError = "The document names the file \"" + filename +
                                         "\", which is not a file of its own folder.";
                        return FALSE;
                    }
                    const CString drawing = folder + filename;
                    xml.IntoElem();
                    // A raster counts as embedded unless the element says "size" 0;
                    // a document without "Raster" is the markup of a drawing.
                    const bool hasRaster = xml.FindFirstElem("Raster");
                    const bool embedded = hasRaster && xml.GetAttrib("size") != "0";
                    // A document that names itself is no side-car either, nor
                    // is a whole document saved under a name of its own beside
                    // its drawing: the side-car of a drawing is always named
                    // like it with ".QZJ" added, and only markup without a
                    // raster serves under any name.
                    const bool sideCarName = FileNameOf(path).CompareNoCase(filename + ".QZJ") == 0;
                    std::error_code ec;
                    if (embedded || (hasRaster && !sideCarName) || filename.IsEmpty() ||
                        UpperExtension(drawing) == ".QZJ" || !IsRegularFile(drawing) ||
                        std::filesystem::equivalent(drawing.GetString(), path.GetString(), ec))
                        return ReadXmlDocument(text);
                    toOpen = drawing;
                    m_strSourcePath = drawing;
                    named = false;
                    version = 0;
                }
            }
        }
    }
    if (named && !drawingName.IsEmpty() && !IsPlainFileName(drawingName)) {
        m_strReadError = "The document names the file \"" + drawingName + "\", which is not a file of its own folder.";
        return FALSE;
    }
    if (version < 40) {
        CString raster;
        CQZVdb* vdb = nullptr;
        if (OpenLvqContainer(toOpen, raster, vdb)) {
            if (vdb) {
                TakeVectorDatabase(vdb);
                return TRUE;
            }
            if (!raster.IsEmpty() && IsPlainFileName(raster)) {
                const CString rasterPath = FolderOf(toOpen) + raster;
                if (IsRegularFile(rasterPath)) {
                    toOpen = rasterPath;
                    m_strSourcePath = rasterPath;
                }
            }
        }
    } else {
        const CString drawing = folder + drawingName;
        if (drawingName.IsEmpty() || !IsRegularFile(drawing)) {
            auto vdb = std::make_unique<CQZVdb>();
            vdb->Load(path);
            TakeVectorDatabase(vdb.release());
            return TRUE;
        }
        toOpen = drawing;
        m_strSourcePath = drawing;
    }
    // A scan saved with its edited raster into its side-car opens from the
    // side-car, so that the edit is shown and the next save keeps it; the
    // document stays the scan's, saved into its side-car again.
    const CString whole = WholeSideCarText(toOpen, m_folder);
    if (!whole.IsEmpty()) {
        if (ReadXmlDocument(whole)) {
            m_bSideCar = TRUE;
            m_strSourcePath = toOpen;
            return TRUE;
        }
        m_strReadError.Empty();
    }
    if (OpenForeignFile(toOpen)) return TRUE;
    if (m_strReadError.IsEmpty()) m_strReadError = "The file \"" + toOpen + "\" cannot be read.";
    return FALSE;
}

BOOL CQentXPDoc::ReadXmlDocument(const CString& text) {
    CTXml xml;
    if (!xml.SetDoc(text)) {
        m_strReadError = "The document's XML is not well formed: " + xml.GetError();
        return FALSE;
    }
    xml.ResetMainPos();
    if (!xml.FindElem("QZJ")) return FALSE;
    int kind = std::atoi(xml.GetAttrib("doctype"));
    if (kind < 1 || kind > 7) kind = 1;
    xml.IntoElem();
    if (m_pVSettings) m_pVSettings->ReadXml(&xml);
    xml.OutOfElem();

    auto vdb = std::make_unique<CQZVdb>();
    vdb->m_pDoc = this;
    if (!vdb->ReadXml(&xml)) {
        m_strReadError = "The document holds no vector data.";
        return FALSE;
    }
    delete m_pVdb;
    m_pVdb = vdb.release();
    m_nKind = kind;
    m_nPageCount = static_cast<int>(m_pVdb->m_aPages.GetSize());
    m_nCurPage = m_pVdb->m_nCurPage;

    xml.ResetMainPos();
    xml.FindElem("QZJ");
    xml.IntoElem();
    auto raster = std::make_unique<CRaster>();
    if (raster->ReadXml(&xml)) {
        delete m_pRaster;
        m_pRaster = raster.release();
        m_pRaster->m_pOwnerDoc = this;
    } else {
        MakePageRaster();
    }

    // The embedded parts of the kind, each unpacked into a temporary file.
    auto partFile = [&](std::vector<BYTE>& bytes) -> CString {
        return vdbforms::DecodePackedPart(xml, bytes) ? WritePartFile(bytes) : CString();
    };
    switch (m_nKind) {
    case 4:
    case 5: {
        std::unique_ptr<CWmf> wmf;
        if (xml.FindFirstElem("Metafiles") && xml.IntoElem()) {
            while (xml.FindElem("Metafile")) {
                std::vector<BYTE> bytes;
                const CString file = partFile(bytes);
                if (file.IsEmpty()) continue;
                if (!wmf) {
                    wmf = std::make_unique<CWmf>(file, false);
                    if (!wmf->HasMetafile()) {
                        wmf.reset();
                        continue;
                    }
                }
                wmf->AddPageFile(file, FALSE);  // the document deletes its temporary files
            }
            xml.OutOfElem();
        }
        if (wmf) {
            wmf->SetPageCount(wmf->GetPageFileCount());
            m_pWmf = wmf.release();
            TurnToRecordedRotation();
        } else {
            m_nKind = 1;
        }
        break;
    }
    case 6: {
        bool opened = false;
        if (xml.FindFirstElem("PDF")) {
            std::vector<BYTE> bytes;
            const CString file = partFile(bytes);
            opened = !file.IsEmpty() && GetDocumentHost().OpenPdf(this, file);
        }
        if (!opened)
            m_nKind = 1;
        else if (m_nPageCount > 1)
            m_nInitialTool = 14;
        break;
    }
    case 3:
    case 7: {
        // A drawing that does not open leaves a vector document with its
        // markup and raster.
        bool opened = false;
        if (xml.FindFirstElem("Drawing")) {
            std::vector<BYTE> bytes;
            const CString file = partFile(bytes);
            opened = !file.IsEmpty() && GetDocumentHost().OpenCadDrawing(this, m_nKind, file);
        }
        if (!opened) m_nKind = 1;
        break;
    }
    default:
        for (INT_PTR i = 0; i < m_pVdb->m_aPages.GetSize(); ++i)
            static_cast<CQZVPage*>(m_pVdb->m_aPages[i])->m_bLayoutSynced = 1;
        break;
    }
    SetProgress(100);
    m_strSourcePath = GetPathName();
    SetProgress(0);
    return TRUE;
}
