// The vector XML form of the database: WriteXml (inside the document),
// Save (the stand-alone vector file, a zip of one entry), ReadXml and LoadXml
// (all three forms: inside the document, stand-alone "QZJ", drawing-manager
// "LVQ").
//
// Element tree (children of the top element, in write order):
//   Status, CurLayer, CurColor, LayPrefix
//   Layers/Layer: Name, Status, Color, Number
//   Pages/Page: Unit, Scale, DwgSize, DwgPunit, DwgOrigoX, DwgOrigoY, Rotation
//   Linetypes/Linetype: attributes name, s0, s1, ...
//   Entities/Entity: the entity's property elements, "Type" first
//   WmfReffs/WmfReff (document only): base64 of the packed metafile bits
//
// Every layer is written with its number, so a drawing whose layer numbers
// have gaps reads back with each entity on its own layer; files without
// "Number" count the layers as they come.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <vector>

#include "afxwin.h"
#include "common/txml.h"
#include "common/tzip.h"
#include "document/docversion.h"
#include "document/privatefolder.h"
#include "document/vdbforms_impl.h"
#include "vector/entity.h"
#include "vector/entityset.h"
#include "vector/entwmf.h"
#include "vector/layer.h"
#include "vector/vdb.h"
#include "vector/vglobals.h"

namespace {

// Turns the vector database into XML and back. WriteXml and Save share the head parts and the
// entities; WriteXml adds the metafile bits, while Save wraps its tree in a "QZJ" element and zips
// it. ReadXml restores layers, pages and line types, then metafiles, and entities last, because
// entities refer to what came before. The value readers and writers work through the database's
// m_pXml, which CXmlAttach sets for one operation. The global g_nSchemaVersion holds the file's
// version during a read, and FinishRead sets it back. The vdbforms helpers also serve the text
// reader.
CString DoubleText(double v) {
    CString s;
    s.Format("%.*lf", 6, v);
    return s;
}

// The XML pointer of the database for the time of one operation.
class CXmlAttach {
public:
    CXmlAttach(CQZVdb& db, CTXml* xml) : m_db(db) { m_db.m_pXml = xml; }
    // Clears the pointer on every way out, so it cannot outlive a CTXml that is local to Save or
    // LoadXml. It sets null instead of restoring an earlier value, so two attachments on one
    // database must not be nested.
    ~CXmlAttach() { m_db.m_pXml = nullptr; }
    CXmlAttach(const CXmlAttach&) = delete;
    CXmlAttach& operator=(const CXmlAttach&) = delete;

private:
    CQZVdb& m_db;
};

// Header, layers, pages and line types: the part that WriteXml and Save share.
void WriteHeadParts(CQZVdb& db, CTXml& x) {
    db.WriteValue("Status", static_cast<UINT>(db.m_nStatus));
    // The layer number is kept in a short but means 0..65535. Layer 40000 is held as -25536; the
    // WORD cast writes 40000, and the reader's cast to short gives -25536 again.
    db.WriteValue("CurLayer", static_cast<int>(static_cast<WORD>(db.m_nCurLayer)));
    db.WriteValue("CurColor", static_cast<UINT>(db.m_crCurColor));
    db.WriteValue("LayPrefix", db.m_strLayerPrefix.GetString());

    // The map hands out its keys in no useful order; sorting them makes the same layers always
    // come out in the same sequence.
    std::vector<WORD> numbers;
    for (POSITION p = db.m_pLayers->GetStartPosition(); p;) {
        WORD k;
        CObject* o;
        db.m_pLayers->GetNextAssoc(p, k, o);
        numbers.push_back(k);
    }
    std::sort(numbers.begin(), numbers.end());
    x.AddElem("Layers");
    x.IntoElem();
    for (WORD k : numbers) {
        CObject* o = nullptr;
        db.m_pLayers->Lookup(k, o);
        auto* layer = static_cast<CLayer*>(o);
        x.AddElem("Layer");
        x.IntoElem();
        db.WriteValue("Name", layer->GetName().GetString());
        db.WriteValue("Status", static_cast<UINT>(layer->GetStatus()));
        // While a pen table is loaded the layer's saved colour is written, so the colour GetColor
        // reports at that time does not reach the file.
        db.WriteValue("Color", static_cast<UINT>(db.m_bPenTableLoaded ? layer->m_crSaved : layer->GetColor()));
        db.WriteValue("Number", static_cast<int>(k));
        x.OutOfElem();
    }
    x.OutOfElem();

    x.AddElem("Pages");
    x.IntoElem();
    for (INT_PTR i = 0; i < db.m_aPages.GetSize(); ++i) {
        auto* page = static_cast<CQZVPage*>(db.m_aPages[i]);
        x.AddElem("Page");
        x.IntoElem();
        db.WriteValue("Unit", page->m_nUnit);
        db.WriteValue("Scale", DoubleText(page->m_dScale).GetString());
        db.WriteValue("DwgSize", DoubleText(page->m_dDwgSize).GetString());
        db.WriteValue("DwgPunit", DoubleText(page->m_dDwgPunit).GetString());
        db.WriteValue("DwgOrigoX", DoubleText(page->m_dOrigoX).GetString());
        db.WriteValue("DwgOrigoY", DoubleText(page->m_dOrigoY).GetString());
        db.WriteValue("Rotation", DoubleText(page->m_dRotation).GetString());
        x.OutOfElem();
    }
    x.OutOfElem();

    WriteLinetypes(db.m_aLinetypes, x);
}

void WriteEntities(CQZVdb& db, CTXml& x) {
    x.AddElem("Entities");
    x.IntoElem();
    int k = 0;
    for (POSITION p = db.m_pEntities->GetHeadPosition(); p; ++k) {
        auto* e = static_cast<CEntity*>(db.m_pEntities->GetNext(p));
        CString section;
        // The names match the sections of the text form ("Ent0", "Ent1"). ReadXml passes an empty
        // section instead, because there the current element identifies the entity.
        section.Format("Ent%d", k);
        x.AddElem("Entity");
        x.IntoElem();
        e->WriteProps(section, FALSE);
        x.OutOfElem();
    }
    x.OutOfElem();
}

void WriteWmfReffs(CQZVdb& db, CTXml& x) {
    // Collects each metafile id once, so a picture used by three entities is stored once. Ids
    // without a table entry are left out here, which is why the lookup in the second loop can rely
    // on finding its entry.
    std::set<ULONGLONG> ids;
    for (POSITION p = db.m_pEntities->GetHeadPosition(); p;) {
        auto* w = dynamic_cast<CEntityWmf*>(static_cast<CObject*>(db.m_pEntities->GetNext(p)));
        CWmfReffs* ref = nullptr;
        if (w && w->GetWmfId() && db.m_wmfRefs.Lookup(w->GetWmfId(), ref)) ids.insert(w->GetWmfId());
    }
    x.AddElem("WmfReffs");
    x.IntoElem();
    for (ULONGLONG id : ids) {
        CWmfReffs* ref = nullptr;
        db.m_wmfRefs.Lookup(id, ref);
        // The first call, with no buffer, only asks for the length. An entry without a handle
        // still gets an element, but the reader skips it because it yields no bits.
        UINT n = ref->m_hEmf ? GetEnhMetaFileBits(ref->m_hEmf, 0, nullptr) : 0;
        std::vector<BYTE> bits(n);
        if (n) GetEnhMetaFileBits(ref->m_hEmf, n, bits.data());
        CTMemZip packed(bits.data(), static_cast<int>(n));
        // Bits that do not pack are stored as they are; the reader takes data
        // without the zip signature unchanged.
        const BYTE* data = packed.GetData() ? packed.GetData() : bits.data();
        const int size = packed.GetData() ? packed.GetLength() : static_cast<int>(n);
        x.AddElem("WmfReff", CTXml::EncodeBase64(data, size));
        // This is the length of the stored bytes, not of the metafile: 10000 bytes packed to 3000
        // give "3000". DecodePackedPart compares it with the decoded base64 length and refuses a
        // mismatch.
        x.SetAttrib("size", size);
        CString idText;
        // The unsigned id is written as signed, so an id with all bits set becomes "-1";
        // ParseInt64 and the cast in ReadXml bring back the same 64 bits.
        idText.Format("%lld", static_cast<long long>(id));
        x.SetAttrib("id", idText);
        x.SetAttrib("format", "emf");
        x.SetAttrib("encoding", "base64");
        x.SetAttrib("compression", "pkzip");
    }
    x.OutOfElem();
}

// A plain decimal 64-bit integer (optional sign); FALSE for anything else.
bool ParseInt64(const CString& text, long long& value) {
    const char* s = text.GetString();
    // Needed because strtoll converts nothing in an empty text and stops at its end, which the
    // last test would accept as 0.
    if (!*s) return false;
    // strtoll sets errno on overflow but does not reset it on success, so an old error would make
    // a good number fail.
    errno = 0;
    char* end = nullptr;
    value = std::strtoll(s, &end, 10);
    return errno == 0 && end && *end == '\0';
}

}  // namespace

namespace vdbforms {

bool DecodePackedPart(const CTXml& x, std::vector<BYTE>& out) {
    out.clear();
    long long size = 0;
    // The upper limit is there because the size is cast to int for the decoder and the unpacker
    // below.
    if (!ParseInt64(x.GetAttrib("size"), size) || size <= 0 || size > INT_MAX) return false;
    const CString text = x.GetData();
    // The reserve is an upper bound of the decoded length: a "size" above it
    // cannot be the length and is refused before anything is allocated.
    const int bound = CTXml::DecodeBase64(text, nullptr, 0);
    if (size > bound) return false;
    std::vector<BYTE> buf(static_cast<size_t>(size));
    // Decoding stops at the buffer: a text that holds more than "size" bytes
    // is refused (0), as is one that holds fewer.
    if (CTXml::DecodeBase64(text, buf.data(), static_cast<int>(size)) != size) return false;
    CTMemUnzip bits(buf.data(), static_cast<int>(size));
    if (!bits.GetData() || bits.GetLength() <= 0) return false;
    // Copied out because bits and buf both end with this call. On every failure above, out stays
    // empty.
    out.assign(bits.GetData(), bits.GetData() + bits.GetLength());
    return true;
}

// Pointer and length must be chosen by the same test, or "size" would describe the wrong bytes.
// The size is cast to int, so the data has to fit in one. The new element stays current, which is
// how the attributes land on it.
void AddPackedPart(CTXml& x, LPCTSTR name, const BYTE* data, size_t size, LPCTSTR format) {
    CTMemZip packed(data, static_cast<int>(size));
    const BYTE* bytes = packed.GetData() ? packed.GetData() : data;
    const int length = packed.GetData() ? packed.GetLength() : static_cast<int>(size);
    x.AddElem(name, CTXml::EncodeBase64(bytes, length));
    x.SetAttrib("size", length);
    x.SetAttrib("format", format);
    x.SetAttrib("encoding", "base64");
    x.SetAttrib("compression", "pkzip");
}

// The map holds plain pointers and its RemoveAll does not delete the objects, so they are deleted
// first. Afterwards the database has no layer at all until StoreLayer or FinishLayers adds one.
void RemoveAllLayers(CQZVdb& db) {
    for (POSITION p = db.m_pLayers->GetStartPosition(); p;) {
        WORD k;
        CObject* o;
        db.m_pLayers->GetNextAssoc(p, k, o);
        delete o;
    }
    db.m_pLayers->RemoveAll();
}

BOOL StoreLayer(CQZVdb& db, long long number, const CString& name, COLORREF color, int status) {
    // Tested before the cast to WORD, which would turn 65536 into 0 and claim the wrong layer.
    if (number < 0 || number > 0xFFFF) return FALSE;
    CObject* old = nullptr;
    // The first layer with a number wins. Refusing before the new object is made leaves nothing to
    // free.
    if (db.m_pLayers->Lookup(static_cast<WORD>(number), old)) return FALSE;
    auto* layer = new CLayer(name, color, 1);
    layer->SetStatus(status);
    db.m_pLayers->SetAt(static_cast<WORD>(number), layer);
    return TRUE;
}

// Call this after the last StoreLayer of a read: it judges the current layer by what is in the map
// at that moment. The cast to WORD undoes the negative form that numbers above 32767 have in the
// short.
void FinishLayers(CQZVdb& db) {
    if (db.m_pLayers->IsEmpty()) StoreLayer(db, 0, VecLoadString(17829, "Ground"), 0xFF0000, 1);
    CObject* o = nullptr;
    if (!db.m_pLayers->Lookup(static_cast<WORD>(db.m_nCurLayer), o)) db.m_nCurLayer = 0;
}

// Written so that a NaN fails the comparison too: 0, -2, 250000 and NaN all give 1.0, while 100000
// is kept.
double CheckedScale(double scale) { return scale > 0 && scale <= 100000 ? scale : 1.0; }

void ClampCurrentPage(CQZVdb& db) {
    const int pages = static_cast<int>(db.m_aPages.GetSize());
    // With 3 pages a stored 7 becomes 2. With no pages this gives -1, which the next line lifts to
    // 0, so the order of the two tests matters.
    if (db.m_nCurPage >= pages) db.m_nCurPage = pages - 1;
    if (db.m_nCurPage < 0) db.m_nCurPage = 0;
}

// The list takes over the entity. Its properties must have been read before, since its box is
// asked for here. The first box replaces the extent, so nothing from before the read stays in it.
void AppendEntity(CQZVdb& db, CEntity* e, bool& first) {
    db.m_pEntities->AddTail(e);
    RECT r{};
    e->GetBoundRect(&r, 0);
    if (first)
        db.m_rcExtent = r;
    else
        db.UniteExtent(r);
    first = false;
}

void FinishRead(CQZVdb& db) {
    db.ClearSelection();
    db.m_pCurrentEntity = nullptr;
    db.m_nUnitsPerPixel = 5000;
    db.m_nLoaded = 1;
    db.m_bPageDataLoaded = 1;
    // Must come before the next line, which overwrites the global with the current version; the
    // database would otherwise forget which version its file had.
    db.m_nSchemaVersion = g_nSchemaVersion;
    g_nSchemaVersion = ReadOldFileVersion(kCurrentFileHeader, sizeof kCurrentFileHeader - 1);
}

}  // namespace vdbforms

using namespace vdbforms;

// Adds its elements at the current position and opens no top element, so the caller must already
// have entered the one that is to hold them.
BOOL CQZVdb::WriteXml(CTXml* pXml) {
    MakeActive();
    CXmlAttach attach(*this, pXml);
    WriteHeadParts(*this, *pXml);
    WriteEntities(*this, *pXml);
    WriteWmfReffs(*this, *pXml);
    return TRUE;
}

// The name comes without extension: "/a/plan" with an empty path gives the zip "/a/plan.QZJ", the
// entry "plan.QZJ" and the filename attribute "plan". An empty name falls back to the layer
// prefix, then to "LVQ".
BOOL CQZVdb::Save(const CString& name, const CString& path, BOOL, BOOL) {
    MakeActive();
    CWaitCursor wait;
    CString base = name;
    if (base.IsEmpty()) base = m_strLayerPrefix.IsEmpty() ? CString("LVQ") : m_strLayerPrefix;
    const CString zipPath = path.IsEmpty() ? base + ".QZJ" : path;
    const CString entry = FileNameOf(zipPath);
    // The entry name is joined to the private folder's path below, so a name that is not a plain
    // file name is refused before anything is written.
    if (!IsPlainFileName(entry)) return FALSE;

    CTXml xml;
    {
        CXmlAttach attach(*this, &xml);
        xml.AddElem("QZJ");
        xml.SetAttrib("version", g_nSchemaVersion);
        xml.SetAttrib("filename", FileNameOf(base));
        xml.IntoElem();
        WriteHeadParts(*this, xml);
        WriteEntities(*this, xml);
        xml.OutOfElem();
    }
    // The XML goes to this save's own folder under the entry's name; the zip
    // is built beside its target and replaces it only when complete.
    CPrivateFolder folder;
    if (!folder.Ensure()) return FALSE;
    const CString text = CString(folder.Path().c_str()) + "/" + entry;
    if (!xml.Save(text)) return FALSE;
    m_strOutputPath = zipPath;
    CTZip zip(zipPath, TRUE);
    if (!zip.IsOpen()) return FALSE;
    if (!zip.Add(text, FALSE, "")) return FALSE;  // the unfinished zip is discarded
    // Finishing the zip can still fail, so the error is asked for after Close and decides the
    // result.
    zip.Close();
    return zip.GetLastError() == 0;
}

BOOL CQZVdb::ReadXml(CTXml* pXml) {
    MakeActive();
    CTXml& x = *pXml;
    x.ResetMainPos();
    // The drawing-manager form is looked for first, then the stand-alone one. With neither, the
    // read fails before any layer is removed or the schema version is changed.
    bool lvq = x.FindElem("LVQ");
    if (!lvq) {
        x.ResetMainPos();
        if (!x.FindElem("QZJ")) return FALSE;
    }
    CXmlAttach attach(*this, pXml);
    if (!lvq) {
        long long v = 0;
        // A version that is not a plain integer in int range goes to atoi, which takes the leading
        // digits: "65.2" gives 65 and "abc" gives 0.
        g_nSchemaVersion = ParseInt64(x.GetAttrib("version"), v) && v >= INT_MIN && v <= INT_MAX
                               ? static_cast<int>(v)
                               : std::atoi(x.GetAttrib("version"));
        if (x.GetAttrib("autoupdate") == "true") m_bAutoUpdate = 1;
    }
    x.IntoElem();
    // In this form the version is a child element, not an attribute, so it can only be read after
    // entering the top element.
    if (lvq) g_nSchemaVersion = ReadInt("Version", 0);

    m_nStatus = ReadInt("Status", 0);
    m_nCurLayer = static_cast<short>(ReadInt("CurLayer", 0));
    m_crCurColor = ReadUInt("CurColor", 0xFFFFFFFFu);
    m_strLayerPrefix = ReadValue("LayPrefix", "");
    // The default for pages that carry no "Rotation" of their own.
    const double docRotation = ReadDouble("DocRotation", 0.0, 6);
    // Taken as it stands for now; it can only be checked once the pages are read, by
    // ClampCurrentPage.
    m_nCurPage = ReadInt("CurPage", 0);

    RemoveAllLayers(*this);
    if (x.FindFirstElem("Layers") && x.IntoElem()) {
        long long n = 0;
        while (x.FindElem("Layer")) {
            // No OutOfElem on this path, since the element was never entered.
            if (!x.IntoElem()) continue;
            const CString layerName = ReadValue("Name", "");
            if (!layerName.IsEmpty()) {
                const COLORREF color = ReadUInt("Color", 0xFF0000);
                const int status = ReadInt("Status", 1);
                // Presence is tested first so that n is used only when "Number" is missing. As n
                // grows only with stored layers, three named layers without numbers become 0, 1
                // and 2, and a nameless one between them uses up no number.
                const long long number = x.FindFirstElem("Number") ? ReadInt("Number", -1) : n;
                if (StoreLayer(*this, number, layerName, color, status)) ++n;
            }
            x.OutOfElem();
        }
        x.OutOfElem();
    }
    FinishLayers(*this);

    if (x.FindFirstElem("Pages") && x.IntoElem()) {
        while (x.FindElem("Page")) {
            if (!x.IntoElem()) continue;
            const int unit = ReadInt("Unit", -1);
            // A page without "Unit" reads as -1 and is dropped. If no page remains, the default
            // added below keeps the list from being empty.
            if (unit != -1) {
                const double scale = CheckedScale(ReadDouble("Scale", 1.0, 6));
                const double dwgSize = ReadDouble("DwgSize", 0.0, 6);
                const double punit = ReadDouble("DwgPunit", -1.0, 6);
                const double ox = ReadDouble("DwgOrigoX", 0.0, 6);
                const double oy = ReadDouble("DwgOrigoY", 0.0, 6);
                const double rot = ReadDouble("Rotation", docRotation, 6);
                auto* page = new CQZVPage(scale, unit, punit, ox, oy, rot);
                page->m_dDwgSize = dwgSize;
                m_aPages.Add(page);
            }
            x.OutOfElem();
        }
        x.OutOfElem();
    }
    if (m_aPages.IsEmpty()) m_aPages.Add(new CQZVPage(1.0, 0, -1.0, 0.0, 0.0, 0.0));
    ClampCurrentPage(*this);

    ReadLinetypes(m_aLinetypes, x, 0);
    LoadLinetypes(m_aLinetypes, 1);

    // Written last but read before the entities, because they add their references to these
    // entries while they are read.
    if (!lvq && x.FindFirstElem("WmfReffs") && x.IntoElem()) {
        ReleaseAllWmf();
        while (x.FindElem("WmfReff")) {
            long long id = 0;
            // Id 0 means "no metafile" to the writer as well. A bad entry is skipped, and the ones
            // after it are still read.
            if (!ParseInt64(x.GetAttrib("id"), id) || id == 0) continue;
            std::vector<BYTE> bits;
            if (!DecodePackedPart(x, bits)) continue;
            HENHMETAFILE emf = SetEnhMetaFileBits(static_cast<UINT>(bits.size()), bits.data());
            if (!emf) continue;
            CWmfReffs* old = nullptr;
            // For a repeated id the last entry wins; the earlier one is deleted because SetAt only
            // replaces the pointer.
            if (m_wmfRefs.Lookup(static_cast<ULONGLONG>(id), old)) delete old;
            auto* ref = new CWmfReffs(emf);
            ref->m_nRefs = 0;  // the entities that use it add their references
            m_wmfRefs.SetAt(static_cast<ULONGLONG>(id), ref);
        }
        CreatePlaceholderWmf();
        x.OutOfElem();
    }

    m_rcExtent.SetRectEmpty();
    if (x.FindFirstElem("Entities") && x.IntoElem()) {
        bool first = true;
        while (x.FindElem("Entity")) {
            if (!x.IntoElem()) continue;
            const int type = ReadInt("Type", 0);
            // Type 0 or a type without a class skips this entity alone, whereas in the text form
            // type 0 ends the list.
            if (CEntity* e = type ? CreateEntity(static_cast<UINT>(type)) : nullptr) {
                // Owns the entity until the list takes it, so it is freed if reading its
                // properties throws.
                std::unique_ptr<CEntity> owned(e);
                e->SetVdb(this);
                e->ReadProps("");
                AppendEntity(*this, owned.release(), first);
            }
            x.OutOfElem();
        }
        x.OutOfElem();
    }
    x.OutOfElem();
    FinishRead(*this);
    return TRUE;
}

BOOL CQZVdb::LoadXml(const CString& textOrPath) {
    // Accepts either form: CQZVdb::Load passes a file path, the text constructor the XML itself.
    // The parsed tree lives only for this call, and ReadXml has detached it from the database by
    // the time it returns.
    CTXml xml(textOrPath);
    return ReadXml(&xml);
}
