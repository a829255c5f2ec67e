/*
 * Draws the page watermark from the stored list or the default, lending the view's graph the
 * caller's device and restoring its former one afterwards.
 */
#include "output/watermarkview.h"

#include "output/watermark.h"
#include "vector/tgraph.h"
#include "view/viewhost.h"

IMPLEMENT_DYNCREATE(CWaterMarkView, CQentXPView)

void CWaterMarkView::OnDrawWatermark(CDC* dc, const CRect& world) {
    if (!m_pGraph || !dc) return;
    CString xml;
    if (!GetViewHost().GetSetting("WaterMarks", xml)) xml = kDefaultWaterMarks;
    CDC* before = m_pGraph->GetDC();
    m_pGraph->SetDC(dc);
    DrawPageWaterMark(xml, m_pGraph, world);
    m_pGraph->SetDC(before);
}
