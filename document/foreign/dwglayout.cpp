/*
 * Forwards the layout calls of the size dialogs to one borrowed CTDwg, so that the dialogs can
 * work through IDwgLayout. RunDwgSizeOf builds the adapter on the stack for a single dialog run,
 * once it knows that the document holds an open DWG.
 */
#include "document/foreign/dwglayout.h"

#include "cadexchange/tdwg.h"
#include "document/qentxpdoc.h"

// A negative index from the host becomes 0, so callers can use the result as an index.
int CTDwgLayout::CurrentLayout() {
    const int layout = m_pDwg->GetLayoutIndex(CString());
    return layout < 0 ? 0 : layout;
}

C3DRect CTDwgLayout::GetLayoutExtents(int layout) { return m_pDwg->GetLayoutExtents(layout); }

CRect CTDwgLayout::GetLayoutRect(int layout) { return m_pDwg->GetLayoutRect(layout); }

void CTDwgLayout::FitToSize(double width, double height) { m_pDwg->FitToSize(width, height); }

int CTDwgLayout::GetLayoutUnit(int layout) { return m_pDwg->LayoutUnit(layout); }

void CTDwgLayout::SetLayoutUnitIndex(int layout, int unit) { m_pDwg->LayoutUnit(layout) = unit; }

void CTDwgLayout::SetLayoutUnit(int unit, int layout) { m_pDwg->SetLayoutUnit(unit, layout); }

double CTDwgLayout::GetLayoutScale(int layout) { return m_pDwg->LayoutScale(layout); }

CPoint CTDwgLayout::GetLayoutOffset(int layout) { return m_pDwg->GetLayoutOffset(layout); }

void CTDwgLayout::SetLayoutOffset(int x, int y, int layout) { m_pDwg->SetLayoutOffset(x, y, layout); }

void CTDwgLayout::ResetViews(int layout) { m_pDwg->ResetViews(layout); }

BOOL RunDwgSizeOf(CQentXPDoc* doc, const CString& numerator, const CString& denominator) {
    // The cast gives null for a null m_pDwg too.
    auto* dwg = doc && doc->m_nKind == 3 ? dynamic_cast<CTDwg*>(doc->m_pDwg) : nullptr;
    if (!dwg || !dwg->IsOpen()) return FALSE;
    CTDwgLayout layout(dwg);
    return RunDwgSize(doc, &layout, numerator, denominator);
}
