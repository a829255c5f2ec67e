/*
 * Borrows one paper entity from the database's selection and passes bounds, corners, region and
 * drawing on to it; without an entity the calls give zeros or FALSE, or do nothing.
 */
#include "view/paperframe.h"

#include "platform/gdi/crgn.h"
#include "vector/entityset.h"
#include "vector/entwmf.h"
#include "vector/tgraph.h"
#include "vector/vdb.h"

CPaperFrame::CPaperFrame(CQZVdb* vdb) {
    CEntitySet* sel = vdb ? vdb->GetSelection() : nullptr;
    if (!sel || sel->GetCount() != 1) return;
    auto* wmf = dynamic_cast<CEntityWmf*>(sel->GetEntity(nullptr));
    if (!wmf || !(wmf->GetFlags() & WMF_PAPER)) return;
    m_pEntity = wmf;
    m_pEntity->SetSelected(0);
}

// No destructor does this, so the owner calls it before deleting the object. A second call finds
// null and does nothing.
void CPaperFrame::Release() {
    if (m_pEntity) m_pEntity->SetSelected(1);
    m_pEntity = nullptr;
}

RECT CPaperFrame::GetBoundRect() const {
    RECT r{0, 0, 0, 0};
    if (m_pEntity) m_pEntity->GetBoundRect(&r, 0);
    return r;
}

BOOL CPaperFrame::GetCorners(CTGraph* graph, POINT corners[4]) const {
    if (!m_pEntity || !graph) return FALSE;
    CPoint world[4];
    m_pEntity->Corners(world);
    // Valid for the graph's present mapping only; after a zoom the corners must be asked for
    // again.
    for (int i = 0; i < 4; ++i) corners[i] = graph->WorldToDevice(world[i]);
    return TRUE;
}

BOOL CPaperFrame::GetRegion(CTGraph* graph, CRgn& region) const {
    POINT corners[4];
    if (!GetCorners(graph, corners)) return FALSE;
    // A CRgn must give up its old handle before it can take a new one.
    region.DeleteObject();
    return region.CreatePolygonRgn(corners, 4, WINDING);
}

void CPaperFrame::Draw(CTGraph* graph) const {
    if (m_pEntity && graph) m_pEntity->Draw(graph);
}
