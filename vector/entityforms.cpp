// The file forms of the part every entity shares: the archive form of
// documents and the clipboard, the JSON form and the property form of named
// values (XML elements or named-value text, through the database).
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <unordered_set>
#include <vector>

#include "vector/entity.h"
#include "vector/enttext.h"
#include "common/jvalue.h"
#include "common/tguid.h"
#include "common/txml.h"
#include "vector/vdb.h"
#include "vector/vglobals.h"

namespace {

// Compares byte by byte, so one nonzero byte anywhere in the identifier is enough to make it count
// as real. Serialize uses this to tell a stored identity from the blank one of the clipboard form.
bool IsZeroGuid(const GUID& g) {
    const BYTE* b = reinterpret_cast<const BYTE*>(&g);
    for (size_t i = 0; i < sizeof(GUID); ++i)
        if (b[i]) return false;
    return true;
}

// Clears both mirror bits before setting them from the fields, so a stale bit cannot survive, and
// the other bits pass through unchanged. With flags 0x0B, transparent FALSE and frame TRUE, the
// clearing leaves 0x09 and the frame bit makes it 0x0D.
DWORD MirrorFlags(DWORD flags, BOOL transparent, BOOL frame) {
    flags &= ~(ENT_TRANSPARENT | ENT_FRAME);
    if (transparent) flags |= ENT_TRANSPARENT;
    if (frame) flags |= ENT_FRAME;
    return flags;
}

// Reads the two characters at positions at and at + 1 without a length check, so the caller must
// have made sure they exist. A bad digit counts as 0 and turns ok to false; ok is never set back
// to true, so one flag can cover several calls. "1F" gives 1 * 16 + 15 = 31.
int HexPair(const std::string& s, size_t at, bool& ok) {
    int v = 0;
    for (size_t i = at; i < at + 2; ++i) {
        char c = s[i];
        int d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
        if (d < 0) ok = false;
        v = v * 16 + (d < 0 ? 0 : d);
    }
    return v;
}

// The sets hold bare addresses and own nothing. depth counts the open scopes, so that nested ones
// share the sets of the outermost.
struct LoadState {
    int depth = 0;
    std::unordered_set<const CObject*> adopted, reading;
};
// One state per thread, so reads running on different threads do not see each other's objects.
thread_local LoadState t_load;

}  // namespace

// insert().second is true just when the object was not yet marked, which makes this guard the one
// responsible for removing the mark.
CEntityLoadScope::CReading::CReading(const CObject* o) : m_p(o), m_bAdded(t_load.reading.insert(o).second) {}

// Only the guard that marked the object unmarks it: a nested reader of the
// same object (a polyline's base part) leaves the outer mark in place.
CEntityLoadScope::CReading::~CReading() {
    if (m_bAdded) t_load.reading.erase(m_p);
}

CEntityLoadScope::CEntityLoadScope() {
    // Just the outermost scope empties the sets. If a nested one did so, as when an attribute text
    // is read inside its entity, the record of objects already adopted would be lost and a later
    // back reference could give one of them a second owner.
    if (t_load.depth++ == 0) {
        t_load.adopted.clear();
        t_load.reading.clear();
    }
}

CEntityLoadScope::~CEntityLoadScope() {
    // When the last scope closes the addresses are dropped, since memory freed later may be reused
    // for an unrelated object that would then seem to be owned already.
    if (--t_load.depth == 0) {
        t_load.adopted.clear();
        t_load.reading.clear();
    }
}

BOOL CEntityLoadScope::Adopt(const CObject* p) {
    // Null is refused like an owned object, so a caller that accepts null entries has to test for
    // them first, as Serialize does.
    if (!p || t_load.reading.count(p)) return FALSE;
    // The insertion is both test and claim: the first call for an object returns TRUE, and a
    // second call within the same outermost scope returns FALSE.
    return t_load.adopted.insert(p).second ? TRUE : FALSE;
}

// --- archive form ------------------------------------------------------------------

void CEntity::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        // The order and widths written here must match the reading half below: the count, then
        // each text with its two flag bytes, the identifier, and the style values.
        ar << static_cast<int>(m_aAttribs.GetSize());
        for (INT_PTR i = 0; i < m_aAttribs.GetSize(); ++i) {
            ar.WriteObject(m_aAttribs[i].pText);
            ar << m_aAttribs[i].bLocked << m_aAttribs[i].bVisible;
        }
        GUID id = m_id;
        // On the clipboard the identifier is written as zeros, which tells the reader to keep its
        // own.
        if (m_pVdb && m_pVdb->m_bClipboard) id = GUID{};
        ar.Write(&id, sizeof id);
        // The two BOOL fields are not stored themselves. They travel as bits of the flags, so the
        // bits are refreshed from the fields first; storing therefore also changes m_nFlags.
        m_nFlags = MirrorFlags(m_nFlags, m_bTransparent, m_bFrame);
        ar << m_nFlags << static_cast<short>(m_nLayer) << static_cast<int>(m_crColor) << m_nFillMode
           << static_cast<int>(m_crFill) << m_nLineWidth << m_nPage << m_nUser << m_nLinetype;
        return;
    }
    // For schemas below 40 nothing is taken from the archive here, and the entity keeps the values
    // it has.
    if (g_nSchemaVersion < 40) return;
    int count = 0;
    ar >> count;
    // A negative count must be stopped before the cast below, where -1 would turn into a huge
    // unsigned number.
    if (count < 0) AfxThrowArchiveException(CArchiveException::genericException, ar.m_strFileName);
    // An attribute takes at least an object tag and its two flag bytes.
    ar.CheckRemaining(static_cast<ULONGLONG>(count), 4);
    CEntityLoadScope scope;
    // Declared after the scope and so destroyed before it: the mark is removed while the sets are
    // still in use.
    CEntityLoadScope::CReading guard(this);
    // Holds the texts until the whole part has been read. Until then they belong to this function,
    // and the catch block frees them.
    std::vector<CEntAttrib> read;
    try {
        for (int i = 0; i < count; ++i) {
            CEntAttrib a;
            CObject* o = ar.ReadObject(RUNTIME_CLASS(CEntityText));
            // A back reference to an object that has an owner, or to this
            // entity or one of its containers, is refused.
            if (o && !CEntityLoadScope::Adopt(o))
                AfxThrowArchiveException(CArchiveException::badIndex, ar.m_strFileName);
            // Reached just for null or a newly adopted object. A refused object never enters the
            // list, so the catch block cannot delete something that has another owner.
            a.pText = static_cast<CEntityText*>(o);
            // Added before its flag bytes are read, so that the text is still freed if reading
            // those bytes throws.
            read.push_back(a);
            ar >> read.back().bLocked >> read.back().bVisible;
        }
        GUID id;
        if (ar.Read(&id, sizeof id) != sizeof id)
            AfxThrowArchiveException(CArchiveException::endOfFile, ar.m_strFileName);
        DWORD flags;
        short layer;
        int color, fillMode, fill, width, page, user, linetype = 0;
        ar >> flags >> layer >> color >> fillMode >> fill >> width >> page >> user;
        // Schemas up to 64 have no line type in the archive; it then stays 0, which is solid.
        if (g_nSchemaVersion > 64) ar >> linetype;
        // Everything is read: only now does the entity change.
        DeleteAttributes();
        // Null entries are dropped here, and the flag bytes are reduced to 0 or 1 whatever the
        // archive held.
        for (auto& a : read) {
            if (!a.pText) continue;
            a.bLocked = a.bLocked ? 1 : 0;
            a.bVisible = a.bVisible ? 1 : 0;
            a.pText->SetVdb(m_pVdb);
            m_aAttribs.Add(a);
        }
        // The texts now belong to m_aAttribs. Emptying the list keeps the catch block from
        // deleting them a second time.
        read.clear();
        // A zero identifier (the clipboard form) keeps the fresh one made at
        // construction, so that pasted entities never share an identity.
        if (!IsZeroGuid(id)) m_id = id;
        m_nFlags = flags;
        // Undoes the cast to short made when storing: layer 40000 is written as -25536 and becomes
        // 40000 again as a WORD.
        m_nLayer = static_cast<WORD>(layer);
        m_crColor = static_cast<COLORREF>(color);
        m_nFillMode = fillMode;
        m_crFill = static_cast<COLORREF>(fill);
        m_nLineWidth = width;
        m_nPage = page;
        m_nUser = user;
        m_nLinetype = linetype;
        m_bTransparent = (flags & ENT_TRANSPARENT) ? TRUE : FALSE;
        m_bFrame = (flags & ENT_FRAME) ? TRUE : FALSE;
    } catch (...) {
        // Frees the texts gathered so far, then passes the exception on to the caller.
        for (auto& a : read) delete a.pText;
        throw;
    }
}

// --- JSON helpers ------------------------------------------------------------------

BOOL JsonGetInt(CJObject* o, LPCTSTR key, int& value) {
    CJValue* v = o ? o->Get(CString(key)) : nullptr;
    if (!v) return FALSE;
    CJValueRef r = v->GetRef();
    if (r.nType == CJValue::JSTRING) {
        // atol takes the leading digits and gives 0 if there are none: "12px" yields 12 and "abc"
        // yields 0, both with TRUE returned. The clamp matters where long is wider than int; there
        // "3000000000" becomes 2147483647.
        long l = std::atol(static_cast<const char*>(r.pValue) ? r.AsString().GetString() : "");
        value = static_cast<int>(std::clamp<long>(l, INT32_MIN, INT32_MAX));
    } else {
        value = r.AsInt();
    }
    return TRUE;
}

BOOL JsonGetString(CJObject* o, LPCTSTR key, CString& value) {
    CJValue* v = o ? o->Get(CString(key)) : nullptr;
    if (!v) return FALSE;
    value = v->GetRef().AsString();
    return TRUE;
}

// The return value tells whether the key exists, not what it holds. Just the exact text "true"
// counts as true among strings, a number is true when nonzero, and the remaining types give FALSE.
BOOL JsonGetBool(CJObject* o, LPCTSTR key, BOOL& value) {
    CJValue* v = o ? o->Get(CString(key)) : nullptr;
    if (!v) return FALSE;
    CJValueRef r = v->GetRef();
    switch (r.nType) {
        case CJValue::JSTRING: value = r.AsString() == "true"; break;
        case CJValue::JBOOL: value = *static_cast<const BYTE*>(r.pValue) ? TRUE : FALSE; break;
        case CJValue::JNUMBER: value = *static_cast<const double*>(r.pValue) != 0; break;
        default: value = FALSE; break;
    }
    return TRUE;
}

void JsonSetNumber(CJObject* o, LPCTSTR key, double value) { o->Set(CString(key), new CJNumber(value)); }
void JsonSetBool(CJObject* o, LPCTSTR key, BOOL value) { o->Set(CString(key), new CJBool(value != FALSE)); }

// A COLORREF keeps red in its lowest byte, so the text runs in the opposite order to the hex
// number: 0x00336699 becomes "#996633".
CString JsonColorText(COLORREF c) {
    CString s;
    s.Format("#%02X%02X%02X", GetRValue(c), GetGValue(c), GetBValue(c));
    return s;
}

BOOL JsonParseColor(const CString& text, COLORREF& color) {
    std::string s = text.str();
    // Doubles each digit of the short form: "#1AF" becomes "#11AAFF", which is RGB(17, 170, 255).
    if (s.size() == 4 && s[0] == '#') s = std::string("#") + s[1] + s[1] + s[2] + s[2] + s[3] + s[3];
    // Guarantees the six digits that the HexPair calls read. Characters after the seventh are
    // ignored.
    if (s.size() < 7 || s[0] != '#') return FALSE;
    bool ok = true;
    int r = HexPair(s, 1, ok), g = HexPair(s, 3, ok), b = HexPair(s, 5, ok);
    // color is assigned just after all three channels have parsed, so on failure the caller's
    // value stays.
    if (!ok) return FALSE;
    color = RGB(r, g, b);
    return TRUE;
}

// --- JSON form -------------------------------------------------------------------------

BOOL CEntity::WriteJson(CJObject* o, BOOL asAttribute) {
    JsonSetBool(o, "frame", m_bFrame);
    JsonSetBool(o, "trans", m_bTransparent);
    o->SetString("color", JsonColorText(m_crColor));
    // An attribute text gets no more than the three values above from this part; its locked and
    // visible marks are added by the owner in the loop below.
    if (asAttribute) return TRUE;
    if (!m_aAttribs.IsEmpty()) {
        auto* arr = new CJArray();
        o->Set(CString("attributes"), arr);
        for (INT_PTR i = 0; i < m_aAttribs.GetSize(); ++i) {
            if (!m_aAttribs[i].pText) continue;
            auto* a = new CJObject();
            arr->Add(a);
            m_aAttribs[i].pText->WriteJson(a, TRUE);
            JsonSetBool(a, "locked", m_aAttribs[i].bLocked);
            JsonSetBool(a, "visible", m_aAttribs[i].bVisible);
        }
    }
    o->SetString("id", CTGuid(m_id).ToString());
    JsonSetNumber(o, "layer", m_nLayer);
    JsonSetNumber(o, "filled", m_nFillMode);
    o->SetString("fillcolor", JsonColorText(m_crFill));
    JsonSetNumber(o, "lwidth", m_nLineWidth);
    JsonSetNumber(o, "page", m_nPage);
    JsonSetNumber(o, "ltype", m_nLinetype);
    return TRUE;
}

BOOL CEntity::ReadJson(CJObject* o) {
    if (!o) return FALSE;
    // A missing key, or one that is not an array, means no attributes. Texts found are appended to
    // those already held.
    if (CJValue* v = o->Get(CString("attributes")); v && v->GetType() == CJValue::JARRAY) {
        auto* arr = static_cast<CJArray*>(v);
        for (INT_PTR i = 0; i < arr->GetSize(); ++i) {
            CJValue* e = arr->GetAt(i);
            if (!e || e->GetType() != CJValue::JOBJECT) continue;
            auto* eo = static_cast<CJObject*>(e);
            // The unique_ptr frees the text if reading it throws; release() hands it over once its
            // flags are known.
            auto text = std::make_unique<CEntityText>();
            text->SetVdb(m_pVdb);
            text->ReadJson(eo);
            // These defaults apply when the keys are absent, and match those of CEntAttrib.
            BOOL locked = FALSE, visible = TRUE;
            JsonGetBool(eo, "locked", locked);
            JsonGetBool(eo, "visible", visible);
            CEntAttrib a;
            a.pText = text.release();
            a.bLocked = locked ? 1 : 0;
            a.bVisible = visible ? 1 : 0;
            m_aAttribs.Add(a);
        }
    }
    BOOL b = TRUE;
    m_bFrame = JsonGetBool(o, "frame", b) ? b : TRUE;
    // The previous call may have changed b, so the default is set again before the next key.
    b = TRUE;
    m_bTransparent = JsonGetBool(o, "trans", b) ? b : TRUE;
    int n;
    // Each number is taken over just when its key is present; otherwise the field keeps its value.
    if (JsonGetInt(o, "layer", n)) m_nLayer = static_cast<WORD>(n);
    if (JsonGetInt(o, "filled", n)) m_nFillMode = n;
    if (JsonGetInt(o, "lwidth", n)) m_nLineWidth = n;
    if (JsonGetInt(o, "ltype", n)) m_nLinetype = n;
    if (JsonGetInt(o, "page", n)) m_nPage = n;
    CString s;
    COLORREF c;
    // The field changes just when the key exists and its text parses as a colour.
    if (JsonGetString(o, "color", s) && JsonParseColor(s, c)) m_crColor = c;
    if (JsonGetString(o, "fillcolor", s) && JsonParseColor(s, c)) m_crFill = c;
    if (m_bTransparent) m_nFlags |= ENT_TRANSPARENT;
    if (m_bFrame) m_nFlags |= ENT_FRAME;
    return TRUE;
}

// --- property form ---------------------------------------------------------------------

BOOL CEntity::WriteProps(const CString& section, BOOL asAttribute) {
    // An entity that belongs to no database works through the active one; with neither, nothing is
    // written and FALSE is returned.
    CQZVdb* vdb = m_pVdb ? m_pVdb : g_pActiveVdb;
    if (!vdb) return FALSE;
    const bool xml = vdb->m_pXml != nullptr;
    if (xml) {
        // Each IntoElem needs its matching OutOfElem further down, or the values that follow would
        // land inside the wrong element.
        vdb->m_pXml->AddElem("Attributes");
        vdb->m_pXml->IntoElem();
    }
    for (INT_PTR i = 0; i < m_aAttribs.GetSize(); ++i) {
        if (!m_aAttribs[i].pText) continue;
        CString sub;
        // The name is built from the owner's section and the index, for example "E5-A-0" for the
        // first text of section "E5". ReadProps builds the same names, so the pattern must change
        // in both places.
        sub.Format("%s-A-%d", section.GetString(), static_cast<int>(i));
        if (xml) {
            vdb->m_pXml->AddElem("Attribute");
            vdb->m_pXml->IntoElem();
        }
        m_aAttribs[i].pText->WriteProps(sub, TRUE);
        vdb->WriteValue("Prop100", static_cast<int>(m_aAttribs[i].bLocked));
        vdb->WriteValue("Prop101", static_cast<int>(m_aAttribs[i].bVisible));
        if (xml) vdb->m_pXml->OutOfElem();
    }
    if (xml) vdb->m_pXml->OutOfElem();
    m_nFlags = MirrorFlags(m_nFlags, m_bTransparent, m_bFrame);
    // This call names the section and the calls after it do not, so it has to stay ahead of them.
    vdb->WriteValue("Entid", CTGuid(m_id).ToString(), section);
    vdb->WriteValue("Status", static_cast<UINT>(m_nFlags));
    vdb->WriteValue("Layer", static_cast<int>(m_nLayer));
    vdb->WriteValue("Color", static_cast<UINT>(m_crColor));
    vdb->WriteValue("Filled", m_nFillMode);
    vdb->WriteValue("Fillcolor", static_cast<UINT>(m_crFill));
    vdb->WriteValue("Linewidth", m_nLineWidth);
    vdb->WriteValue("Docside", m_nPage);
    vdb->WriteValue("Linetype", m_nLinetype);
    return TRUE;
}

BOOL CEntity::ReadProps(const CString& section) {
    CQZVdb* vdb = m_pVdb ? m_pVdb : g_pActiveVdb;
    if (!vdb) return FALSE;
    auto readOne = [&](const CString& sub) -> bool {
        // Type doubles as the test for existence: a missing value reads as 0, and false is
        // returned before anything is allocated. In the text form this ends the loop; in the XML
        // form that element is passed over.
        UINT type = vdb->ReadUInt("Type", 0, sub);
        if (type == 0) return false;
        auto text = std::make_unique<CEntityText>();
        text->SetVdb(vdb);
        text->ReadProps(sub);
        CEntAttrib a;
        a.bLocked = vdb->ReadInt("Prop100", 0, sub) ? 1 : 0;
        a.bVisible = vdb->ReadInt("Prop101", 1, sub) ? 1 : 0;
        a.pText = text.release();
        m_aAttribs.Add(a);
        return true;
    };
    if (CTXml* xml = vdb->m_pXml) {
        if (xml->FindFirstElem("Attributes") && xml->IntoElem()) {
            int i = 0;
            while (xml->FindElem("Attribute")) {
                if (!xml->IntoElem()) break;
                CString sub;
                sub.Format("%s-A-%d", section.GetString(), i++);
                readOne(sub);
                // Steps back out to the list so that the next FindElem looks for a sibling rather
                // than a child.
                xml->OutOfElem();
            }
            xml->OutOfElem();
        }
    } else {
        // At most as many attribute sections as the text can hold.
        for (int i = 0; i < 100000; ++i) {
            CString sub;
            sub.Format("%s-A-%d", section.GetString(), i);
            if (!readOne(sub)) break;
        }
    }
    CString id = vdb->ReadValue("Entid", "", section);
    // Without a stored identifier the entity keeps the one it has.
    if (!id.IsEmpty()) {
        CTGuid g(m_id);
        g.FromString(id);
        m_id = g;
    }
    m_nFlags = vdb->ReadUInt("Status", 0);
    m_nLayer = static_cast<WORD>(vdb->ReadInt("Layer", 0));
    // The default is -1 as a COLORREF, meaning the layer's colour.
    m_crColor = vdb->ReadUInt("Color", 0xFFFFFFFFu);
    m_nFillMode = vdb->ReadInt("Filled", -3);
    m_crFill = vdb->ReadUInt("Fillcolor", 0xFF0000u);
    m_nLineWidth = vdb->ReadInt("Linewidth", 0);
    m_nPage = vdb->ReadInt("Docside", 0);
    m_nLinetype = vdb->ReadInt("Linetype", 0);
    // The two fields are derived from Status, where WriteProps stored them as bits: a Status of 6
    // (2 + 4) sets both, and a missing one reads as 0 and sets neither.
    m_bTransparent = (m_nFlags & ENT_TRANSPARENT) ? TRUE : FALSE;
    m_bFrame = (m_nFlags & ENT_FRAME) ? TRUE : FALSE;
    return TRUE;
}
