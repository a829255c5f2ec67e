/*
 * Collects the font, x-ref and drawing facts of the CAD object behind a document and shows them in
 * modal dialogs. Two cast helpers decide whether the document holds a DWG or a DGN drawing. The
 * collecting functions ask them in that order, and the dialog functions pass on what was found.
 * The view's own command enters through the properties dialog.
 */
#include "view/viewinfo.h"

#include "cadexchange/ctdgn.h"
#include "cadexchange/tdwg.h"
#include "document/qentxpdoc.h"
#include "view/qentxpview.h"
#include "view/viewhost.h"

namespace {

template <class Map>
void CopyRows(const Map& map, CMappingRows& rows) {
    for (const auto& [key, value] : map) rows.emplace_back(CString(key.c_str()), CString(value.c_str()));
}

void CopyRows(const std::map<CString, CString>& map, CMappingRows& rows) {
    for (const auto& [key, value] : map) rows.emplace_back(key, value);
}

// Null for no document, another kind or an object of another class, so callers need only test the
// result.
CTDwg* DwgOf(CQentXPDoc* doc) { return doc && doc->m_nKind == 3 ? dynamic_cast<CTDwg*>(doc->m_pDwg) : nullptr; }
CTDgn* DgnOf(CQentXPDoc* doc) { return doc && doc->m_nKind == 7 ? dynamic_cast<CTDgn*>(doc->m_pDgn) : nullptr; }

} // namespace

void GetFontXrefRows(CQentXPDoc* doc, CMappingRows& fonts, CMappingRows& xrefs) {
    // Emptied first, so a document without a drawing does not keep the caller's old rows.
    fonts.clear();
    xrefs.clear();
    if (CTDwg* dwg = DwgOf(doc)) {
        CopyRows(dwg->FontTable(), fonts);
        CopyRows(dwg->FileTable(), xrefs);
    } else if (CTDgn* dgn = DgnOf(doc)) {
        CopyRows(dgn->FontCache(), fonts);
        CopyRows(dgn->FileCache(), xrefs);
    }
}

BOOL GetCadFacts(CQentXPDoc* doc, CCadFacts& facts) {
    if (CTDwg* dwg = DwgOf(doc); dwg && dwg->IsOpen()) {
        const int layout = doc->GetCurrentPage();
        const C3DRect units = dwg->GetLayoutExtents(layout);
        facts.title = "DWG properties";
        facts.path = dwg->GetFileName();
        facts.version = dwg->GetVersionName();
        facts.unitsWidth = units.p2.x - units.p1.x;
        facts.unitsHeight = units.p2.y - units.p1.y;
        facts.rect = dwg->GetLayoutRect(layout);
        return TRUE;
    }
    if (CTDgn* dgn = DgnOf(doc); dgn && dgn->IsLoaded()) {
        // A DGN is described by its model 0, whatever page is current.
        const C3DRect units = dgn->GetModelExtents(0);
        facts.title = "DGN properties";
        facts.path = dgn->GetFileName();
        facts.version = dgn->GetVersionText();
        facts.unitsWidth = units.p2.x - units.p1.x;
        facts.unitsHeight = units.p2.y - units.p1.y;
        facts.rect = dgn->GetModelRect(0);
        return TRUE;
    }
    return FALSE;
}

void ShowFontXrefMapping(CQentXPDoc* doc, CWnd* parent) {
    if (!doc) return;
    CMappingRows fonts, xrefs;
    GetFontXrefRows(doc, fonts, xrefs);
    CDFontXref dialog(fonts, xrefs, parent);
    dialog.DoModal();
}

void ShowDocumentProperties(CQentXPDoc* doc, CWnd* parent) {
    if (!doc) return;
    CCadFacts facts;
    const BOOL cad = GetCadFacts(doc, facts);
    CDProperties dialog(parent);
    dialog.m_pDoc = doc;
    // The dialog points at the local facts, which live until DoModal has returned.
    dialog.m_pCad = cad ? &facts : nullptr;
    // Stays "mm" when the host has no such setting, as GetSetting then leaves the value untouched.
    CString unit = "mm";
    GetViewHost().GetSetting("Unit", unit);
    dialog.m_strUnit = unit;
    dialog.DoModal();
}

void CQentXPView::OnDocumentProperties() { ShowDocumentProperties(GetDocument(), this); }
