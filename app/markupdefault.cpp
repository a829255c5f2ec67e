/*
 * Loads one kind's drawing defaults from the registry, writes them back and puts them on objects.
 * Load settles the key paths and picks the one key that is read; both constructors run it, so the
 * paths are set before any other method needs them. Save and ApplyTo then work from the public
 * members as they stand.
 */
#include "app/markupdefault.h"

#include "app/regvalue.h"
#include "platform/winapi/settingsstore.h"
#include "vector/entity.h"
#include "vector/entline.h"
#include "vector/entpoly.h"
#include "winapi.h"

namespace {
constexpr int kShortestDeletablePath = 41;
constexpr int kGreen = 0x00FF00;
}  // namespace

CMarkupDefault::CMarkupDefault(LPCTSTR pszKind) { Load(pszKind); }

CMarkupDefault::CMarkupDefault(CEntity* pEntity) {
    CString kind = KindOf(pEntity);
    Load(kind);
    m_strKind = kind;
}

CMarkupDefault::~CMarkupDefault() = default;

// The casts come first because an arrow and a plain line, or an area and an open polyline, differ
// in their flags only. Freehand wins when both polyline flags are set.
CString CMarkupDefault::KindOf(CEntity* pEntity) {
    if (!pEntity) return CString();
    if (auto* line = dynamic_cast<CEntityLine*>(pEntity)) return line->m_bArrow ? "Arrow" : "Line";
    if (auto* poly = dynamic_cast<CEntityPolyline*>(pEntity)) {
        if (poly->m_bFreehand) return "Freehand";
        if (poly->m_bArea) return "Area";
        return "Line";
    }
    switch (pEntity->GetTypeCode()) {
    case 4: return "Arc";
    case 8: return "Circle";
    case 16: return "Bezier";
    case 64: return "Text";
    case 128: return "Rect";
    case 512: return "Symbol";
    default: return CString();
    }
}

CString CMarkupDefault::KeyOfKind(LPCTSTR pszKind) const {
    if (!pszKind || !*pszKind) return m_strBaseKey;
    return m_strBaseKey + "\\" + pszKind;
}

void CMarkupDefault::Load(LPCTSTR pszKind) {
    m_strBaseKey = GetAppKeyPath("MarkupDefault");
    m_strKindKey = KeyOfKind(pszKind);
    CString readKey = m_strBaseKey;
    m_bHasOwnKey = CRegValue(HKEY_CURRENT_USER, m_strKindKey, "Frame", -1).m_nValue != -1;
    if (m_bHasOwnKey) readKey = m_strKindKey;
    // One key serves every read: a value missing from a kind's own key gets the default given
    // here, not the base key's value.
    auto read = [&readKey](LPCTSTR name, int def) { return CRegValue(HKEY_CURRENT_USER, readKey, name, def).m_nValue; };
    if (CString(pszKind ? pszKind : "") != "Area" || m_bHasOwnKey) {
        m_nColor = read("Color", -1);
        m_nFilled = read("Filled", -2);
        // A COLORREF is laid out 0xBBGGRR, so this default is blue.
        m_nFillcolor = read("Fillcolor", 0xFF0000);
    } else {
        m_nColor = kGreen;
        m_nFilled = 5;
        m_nFillcolor = kGreen;
    }
    m_nLinewidth = read("Linewidth", 0);
    m_nLinetype = read("Linetype", 0);
    m_nTransp = read("Transp", 0);
    m_nFrame = read("Frame", 1);
}

void CMarkupDefault::Save() {
    // Frame comes last because Load takes the key as the kind's own by that value. m_bHasOwnKey
    // keeps its state until the next Load.
    const std::pair<const char*, int> values[] = {
        {"Color", m_nColor},         {"Filled", m_nFilled}, {"Fillcolor", m_nFillcolor}, {"Linewidth", m_nLinewidth},
        {"Linetype", m_nLinetype},   {"Transp", m_nTransp}, {"Frame", m_nFrame},
    };
    for (const auto& [name, value] : values) {
        CRegValue carrier(HKEY_CURRENT_USER, m_strKindKey, name, value);
        carrier.m_nValue = value;   // what is written, whatever was stored
        carrier.Write();
    }
}

void CMarkupDefault::DeleteKindKey(LPCTSTR pszKind) {
    // The path comes from the argument, not from the loaded kind, and the members keep their
    // values after the deletion.
    CString key = KeyOfKind(pszKind);
    if (key.GetLength() < kShortestDeletablePath) return;
    CSettingsStore::ForCurrentUser()->DeleteKey(key.str());
}

void CMarkupDefault::ApplyTo(CEntity* pEntity) const {
    if (!pEntity) return;
    pEntity->SetColor(static_cast<COLORREF>(m_nColor));
    pEntity->SetFill(static_cast<COLORREF>(m_nFillcolor), m_nFilled);
    pEntity->SetLineWidth(m_nLinewidth);
    pEntity->SetLinetype(m_nLinetype);
    pEntity->SetTransparent(m_nTransp);
    pEntity->SetFrame(m_nFrame);
}
