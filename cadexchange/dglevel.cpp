// The level and reference-attachment cursors of the DGN host.
#include "cadexchange/ctdgn.h"

#include <string>

namespace {

// The index of the first item whose name (nameOf) is the given one, the first
// item for an empty name; -1 for none.
template <class Items, class NameOf>
int FindByName(const Items& items, const CString& name, NameOf nameOf) {
    // Of several equal names the first is found. An empty name gives index 0, or -1 when there are
    // no items.
    for (size_t i = 0; i < items.size(); ++i)
        if (name.IsEmpty() || nameOf(items[i]) == std::string(name.GetString())) return int(i);
    return -1;
}

}  // namespace

CDGLevel::CDGLevel(CTDgn* host, const CString& name) : m_pDb(host->GetDgDatabase()), m_pHost(host) { Seek(name); }

OdDgLevelTableRecord* CDGLevel::Current() const {
    // The other methods reach the level through this check, so an index outside the table reads as
    // no level. The pointer is into the table and must not be kept across changes to it.
    if (!m_pDb || m_nCurrent < 0 || size_t(m_nCurrent) >= m_pDb->levels.size()) return nullptr;
    return &m_pDb->levels[size_t(m_nCurrent)];
}

// A failed search drops the old position. An empty name rewinds to the first level, ready for
// Next.
BOOL CDGLevel::Seek(const CString& name) {
    m_nCurrent = -1;
    if (!m_pDb) return FALSE;
    m_nCurrent = FindByName(m_pDb->levels, name, [](const auto& l) { return l.name; });
    return m_nCurrent >= 0;
}

BOOL CDGLevel::Next() {
    if (!Current()) return FALSE;
    ++m_nCurrent;
    if (!Current()) {
        // Stepping past the last level clears the cursor, so further calls keep returning FALSE
        // until a new Seek.
        m_nCurrent = -1;
        return FALSE;
    }
    return TRUE;
}

CString CDGLevel::GetName() const {
    const auto* l = Current();
    return l ? CString(l->name.c_str()) : CString();
}

COLORREF CDGLevel::GetColor() const {
    const auto* l = Current();
    // The mask keeps the index within 256 entries: 257 reads entry 1. Without a current level the
    // result is pure blue, as COLORREF holds blue in its high byte.
    return l ? COLORREF(m_pHost->GetPalette()[size_t(l->colorIndex & 255)]) : COLORREF(0x00FF0000);
}

BOOL CDGLevel::IsVisible() const {
    const auto* l = Current();
    return l && l->display;
}

void CDGLevel::SetVisible(BOOL on) {
    if (auto* l = Current()) l->display = on != FALSE;
}

int CDGLevel::GetEntryId() const {
    const auto* l = Current();
    return l ? l->entryId : 1;
}

std::string DgnAttachmentName(const std::string& name) {
    size_t colon = name.find(':');
    // A colon at index 1 is taken as a drive letter, so "C:a.dgn" stays whole, while "ref:C:a.dgn"
    // becomes "C:a.dgn".
    return colon != std::string::npos && colon > 1 ? name.substr(colon + 1) : name;
}

CDGXref::CDGXref(CTDgn* host, const CString& name) : m_pHost(host) { Seek(name); }

OdDgReferenceAttachment* CDGXref::Current() const {
    // The database is fetched from the host on each call, unlike CDGLevel, which stores it.
    const auto& db = m_pHost->GetDgDatabase();
    if (!db || m_nCurrent < 0 || size_t(m_nCurrent) >= db->references.size()) return nullptr;
    return &db->references[size_t(m_nCurrent)];
}

BOOL CDGXref::Seek(const CString& name) {
    m_nCurrent = -1;
    m_bRaster = FALSE;
    const auto& db = m_pHost->GetDgDatabase();
    if (!db) return FALSE;
    // Matches the logical name, not the file name that GetFileName returns.
    m_nCurrent = FindByName(db->references, name, [](const auto& r) { return r.logicalName; });
    return m_nCurrent >= 0;
}

BOOL CDGXref::Next() {
    if (!Current()) return FALSE;
    ++m_nCurrent;
    if (!Current()) {
        m_nCurrent = -1;
        return FALSE;
    }
    return TRUE;
}

CString CDGXref::GetFileName() const {
    const auto* r = Current();
    if (!r) return CString();
    return CString(DgnAttachmentName(r->fileName).c_str());
}

BOOL CDGXref::IsDisplayed() const {
    const auto* r = Current();
    return r && r->display;
}

BOOL CDGXref::SetDisplayed(BOOL on) {
    auto* r = Current();
    if (!r) return FALSE;
    r->display = on != FALSE;
    return TRUE;
}

OdDgDatabasePtr CDGXref::GetDatabase() const {
    const auto* r = Current();
    // An attachment with no referenced database, or no current attachment, yields the host's own
    // database, so a non-null result does not prove that a reference was found.
    return r && r->referenced ? r->referenced : m_pHost->GetDgDatabase();
}
