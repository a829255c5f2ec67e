// The named-value text of a drawing ("[LVQ]" with "Lay%d", "Page%d",
// "Linetype%d" and "Ent%d" sections): CQZVdb::Load reads a drawing file
// (plain or the first entry of a zip), the text constructor builds a
// database from text in memory without entities. Both turn to the XML form
// when the text carries no version.
//
// A last line without CR LF is read like the others; keys and section names
// of 128 characters or more and values of 32768 or more are skipped (the
// named-value reader's limits); a line type keeps its first 99 dash entries.
#include <memory>
#include <string>

#include "afxwin.h"
#include "common/inidata.h"
#include "common/txml.h"
#include "common/tzip.h"
#include "document/privatefolder.h"
#include "document/vdbforms_impl.h"
#include "vector/entity.h"
#include "vector/vdb.h"
#include "vector/vglobals.h"

using namespace vdbforms;

namespace {

constexpr int kMaxDashes = 99;

// The named-value reader on a text; a text that does not end its last line
// gets the line end, so that the line is read.
CIniData* NewReader(CString text) {
    if (!text.IsEmpty() && text.Right(1) != "\n" && text.Right(1) != "\r") text += "\r\n";
    return new CIniData(text, FALSE, TRUE, CIniData::strictBuild);
}

// The text of a file in the program's string form: UTF-8 as it is, anything
// else read as windows-1252.
bool ReadFileText(const CString& path, CString& text) {
    CFile file;
    if (!file.Open(path, CFile::modeRead | CFile::shareDenyNone)) return false;
    const ULONGLONG n = file.GetLength();
    if (n > static_cast<ULONGLONG>(CTXml::kMaxDocLength)) return false;
    std::string bytes(static_cast<size_t>(n), '\0');
    if (n && file.Read(bytes.data(), static_cast<UINT>(n)) != n) return false;
    text = CString::IsUtf8(bytes) ? CString(bytes.c_str()) : CString::FromAnsi(bytes);
    return true;
}

// The named-value reader for the time of one read.
class CIniAttach {
public:
    CIniAttach(CQZVdb& db, CIniData* ini) : m_db(db) {
        delete m_db.m_pIni;
        m_db.m_pIni = ini;
    }
    ~CIniAttach() {
        delete m_db.m_pIni;
        m_db.m_pIni = nullptr;
    }
    CIniAttach(const CIniAttach&) = delete;
    CIniAttach& operator=(const CIniAttach&) = delete;

private:
    CQZVdb& m_db;
};

CString Section(LPCTSTR format, int n) {
    CString s;
    s.Format(format, n);
    return s;
}

// Header, layers, pages and line types (both readers, after the version).
void ReadCommon(CQZVdb& db, double defaultPunit) {
    db.m_nStatus = db.ReadInt("Status", 0, "LVQ");
    db.m_nCurLayer = static_cast<short>(db.ReadInt("CurLayer", 0, "LVQ"));
    db.m_crCurColor = db.ReadUInt("CurColor", 0xFFFFFFFFu, "LVQ");
    db.m_strLayerPrefix = db.ReadValue("LayPrefix", "", "LVQ");
    const double docRotation = db.ReadDouble("DocRotation", 0.0, 6, "LVQ");

    RemoveAllLayers(db);
    for (int n = 0; n <= 0xFFFF; ++n) {
        const CString sec = Section("Lay%d", n);
        const CString name = db.ReadValue("Name", "", sec);
        if (name.IsEmpty()) break;
        StoreLayer(db, n, name, db.ReadUInt("Color", 0xFF0000, sec), db.ReadInt("Status", 1, sec));
    }
    FinishLayers(db);

    for (int n = 0;; ++n) {
        const CString sec = Section("Page%d", n);
        const int unit = db.ReadInt("Unit", -1, sec);
        if (unit == -1) break;
        const double scale = CheckedScale(db.ReadDouble("Scale", 1.0, 6, sec));
        const double dwgSize = db.ReadDouble("DwgSize", 0.0, 6, sec);
        const double punit = db.ReadDouble("DwgPunit", -1.0, 6, sec);
        const double ox = db.ReadDouble("DwgOrigoX", 0.0, 6, sec);
        const double oy = db.ReadDouble("DwgOrigoY", 0.0, 6, sec);
        auto* page = new CQZVPage(scale, unit, punit, ox, oy, db.ReadDouble("Rotation", docRotation, 6, sec));
        page->m_dDwgSize = dwgSize;
        db.m_aPages.Add(page);
    }
    if (db.m_aPages.IsEmpty()) db.m_aPages.Add(new CQZVPage(1.0, 0, defaultPunit, 0.0, 0.0, 0.0));
    db.m_nCurPage = 0;

    if (g_nSchemaVersion >= 65) {
        db.m_aLinetypes.RemoveAll();
        for (int n = 0;; ++n) {
            const CString sec = Section("Linetype%d", n);
            CLinetype lt;
            lt.m_strName = db.ReadValue("Name", "", sec);
            if (lt.m_strName.IsEmpty()) break;
            for (int i = 0; i < kMaxDashes; ++i) {
                const int d = db.ReadInt(Section("S%d", i), -1, sec);
                if (d == -1) break;
                lt.m_aDashes.Add(d);
            }
            db.m_aLinetypes.Add(lt);
        }
    }
}

}  // namespace

BOOL CQZVdb::Load(const CString& path) {
    m_nLoaded = 0;
    CWaitCursor wait;
    // The first entry of a zip is unpacked into this load's own folder; its
    // name never leaves that folder and is not used afterwards.
    CPrivateFolder folder;
    CString file = ExtractFirstEntry(path, folder);
    if (file.IsEmpty()) file = path;
    CString text;
    if (!ReadFileText(file, text)) text.Empty();
    m_strCurSection = "LVQ";
    MakeActive();
    m_strOutputPath = path;
    CIniAttach attach(*this, NewReader(text));
    const int version = ReadInt("Version", 0, "LVQ");
    if (version == 0) {
        delete m_pIni;
        m_pIni = nullptr;
        return LoadXml(file);
    }
    g_nSchemaVersion = version;
    ReadCommon(*this, -1.0);

    m_rcExtent.SetRectEmpty();
    bool first = true;
    for (int n = 0;; ++n) {
        const CString sec = Section("Ent%d", n);
        const int type = ReadInt("Type", 0, sec);
        if (type == 0) break;
        CEntity* e = CreateEntity(static_cast<UINT>(type));
        if (!e) continue;  // a type without entity class: the next section
        std::unique_ptr<CEntity> owned(e);
        e->SetVdb(this);
        e->ReadProps(sec);
        AppendEntity(*this, owned.release(), first);
    }
    FinishRead(*this);
    return TRUE;
}

CQZVdb::CQZVdb(const CString& text) : CQZVdb() {
    m_strCurSection = "LVQ";
    m_nLoaded = 0;
    CIniAttach attach(*this, NewReader(text));
    g_nSchemaVersion = ReadInt("Version", 0, "LVQ");
    if (g_nSchemaVersion == 0) {
        // The value readers must look at the XML while it is read.
        delete m_pIni;
        m_pIni = nullptr;
        if (LoadXml(text)) {
            m_bXmlOrigin = 1;
            return;
        }
        m_pIni = NewReader(text);
    }
    ReadCommon(*this, 0.0);
    m_rcExtent.SetRectEmpty();
    FinishRead(*this);
    m_bPageDataLoaded = 0;
}
